// The text engine against FreeType and HarfBuzz called directly: widths of Latin and other
// scripts, the font each character is drawn from, caret stops, wrapping and the fonts it reads.

#include <text/TextEngine.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "ReferenceText.h"
#include "jvxtest/Cases.h"
#include "jvxtest/TempDir.h"

namespace {

using jvxtext::CTextEngine;
using jvxtext::TTextFont;

// The root is the one the reference code uses, and the result is compared as text with what
// FileFor returns, so both must spell a path alike: the root, one slash, then the relative path.
std::string Packaged(const char* relative) {
  return std::string(jvxtextref::kFontRoot) + "/" + relative;
}

// One text at one size. The stream operator lets a failing case print as "Hebrew at 15" instead of
// as raw bytes.
struct TScriptCase {
  const char* name;
  std::u16string text;
  const char* file;  // the packaged file that has every character of the text
  int nSize;
  friend std::ostream& operator<<(std::ostream& os, const TScriptCase& c) {
    return os << c.name << " at " << c.nSize;
  }
};

// Crosses the twelve texts with three sizes into 36 cases. A text's name repeats once per size, so
// the size must be part of the test name to keep it unique.
std::vector<TScriptCase> ScriptCases() {
  const struct {
    const char* name;
    std::u16string text;
    const char* file;
  } kTexts[] = {
      {"iiii", u"iiii", "open-sans/OpenSans-Regular.ttf"},
      {"WWWW", u"WWWW", "open-sans/OpenSans-Regular.ttf"},
      {"it_dot", u"it.", "open-sans/OpenSans-Regular.ttf"},
      {"OK", u"OK", "open-sans/OpenSans-Regular.ttf"},
      {"Cyrillic", u"\u0412\u0441\u0442\u0440\u0435\u0447\u0430", "open-sans/OpenSans-Regular.ttf"},
      {"Hebrew", u"\u05e4\u05d2\u05d9\u05e9\u05d4", "dejavu/DejaVuSans.ttf"},
      {"Devanagari", u"\u092c\u0948\u0920\u0915", "noto/NotoSansDevanagariUI-Regular.ttf"},
      {"CJK", u"\u4f1a\u8bae\u8bbe\u7f6e", "droid/DroidSansFallbackFull.ttf"},
      {"Hangul", u"\ud68c\uc758\uc124\uc815", "nanum/NanumGothic.ttf"},
      {"Thai", u"\u0e01\u0e32\u0e23\u0e1b\u0e23\u0e30\u0e0a\u0e38\u0e21",
       "noto/NotoSansThaiUI-Regular.ttf"},
      {"Arabic", u"\u0627\u062c\u062a\u0645\u0627\u0639", "dejavu/DejaVuSans.ttf"},
      {"Emoji", u"\U0001F4C5\U0001F44D", "ancient-scripts/Symbola_hint.ttf"},
  };
  std::vector<TScriptCase> cases;
  for (int size : {12, 15, 18}) {
    for (const auto& t : kTexts) {
      cases.push_back(TScriptCase{t.name, t.text, t.file, size});
    }
  }
  return cases;
}

class ScriptWidthTest : public ::testing::TestWithParam<TScriptCase> {};

TEST_P(ScriptWidthTest, IsTheShapedWidthOfTheFontThatHasItsGlyphs) {
  const TScriptCase& c = GetParam();
  const std::string file = Packaged(c.file);
  // A character the file lacks would still be shaped, as the missing-glyph box, and the width
  // compared below would then say nothing about the script.
  ASSERT_TRUE(jvxtextref::HasGlyphs(file, c.text)) << file;
  TTextFont font;
  // The same face is asked for in every case, whatever the script, so any other file can only be
  // reached by the engine's own fallback.
  font.strFace = u"Segoe UI";
  font.nSize = c.nSize;
  const int nExpected = jvxtextref::ShapedWidth(file, jvxtextref::Em64(c.nSize), c.text);
  // Without this, a reference and an engine that both fail with 0 would agree.
  ASSERT_GT(nExpected, 0);
  EXPECT_EQ(nExpected, CTextEngine::Default().Width(font, c.text));
  // Each character is drawn from that file.
  for (size_t i = 0; i < c.text.size(); ++i) {
    char32_t ch = c.text[i];
    if (ch >= 0xD800 && ch <= 0xDBFF) {
      // Joins a surrogate pair: U+1F4C5 is D83D DCC5, so 0x10000 + (0x3D << 10) + 0xC5 = 0x1F4C5.
      // The ++i also steps over the low half, which must not be looked up as a character of its
      // own.
      ch = 0x10000 + ((ch - 0xD800) << 10) + (c.text[++i] - 0xDC00);
    }
    EXPECT_EQ(file, CTextEngine::Default().FileFor(font, ch)) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Scripts,
                         ScriptWidthTest,
                         ::testing::ValuesIn(ScriptCases()),
                         [](const ::testing::TestParamInfo<TScriptCase>& info) {
                           return jvxtest::SanitizeCaseName(std::string(info.param.name) + "_" +
                                                            std::to_string(info.param.nSize));
                         });

TEST(TextEngineTest, NarrowAndWideLettersDiffer) {
  TTextFont font;
  CTextEngine& e = CTextEngine::Default();
  // Both texts have four letters, so an estimate that gives each letter the same width would fail
  // here.
  EXPECT_LT(2 * e.Width(font, u"iiii"), e.Width(font, u"WWWW"));
  TTextFont bold = font;
  bold.bBold = true;
  EXPECT_EQ(jvxtextref::UiWidth(u"Meeting", 12, true), e.Width(bold, u"Meeting"));
  EXPECT_GT(e.Width(bold, u"Meeting"), e.Width(font, u"Meeting"));
}

TEST(TextEngineTest, MixedScriptsAddTheirRuns) {
  TTextFont font;
  const long em = jvxtextref::Em64(12);
  // Each reference width is already a whole number. Parts of 30.4 and 20.4, for example, give 30 +
  // 20 = 50, while their sum of 50.8 rounds to 51; hence the tolerance of 1 below.
  const int latin = jvxtextref::ShapedWidth(jvxtextref::UiFile(), em, u"Room ");
  const int hebrew =
      jvxtextref::ShapedWidth(Packaged("dejavu/DejaVuSans.ttf"), em, u"\u05d7\u05d3\u05e8");
  // The runs are summed before one rounding.
  EXPECT_NEAR(latin + hebrew, CTextEngine::Default().Width(font, u"Room \u05d7\u05d3\u05e8"), 1);
}

TEST(TextEngineTest, CaretStopsRiseAndSkipTheInsideOfAPair) {
  TTextFont font;
  // Four UTF-16 units: the letter, the two halves of the pair, the letter. There is one stop
  // before each unit and one at the end of the text, five in all.
  const std::u16string text = u"a\U0001F600b";
  const std::vector<int> stops = CTextEngine::Default().CaretStops(font, text);
  ASSERT_EQ(text.size() + 1, stops.size());
  EXPECT_EQ(0, stops[0]);
  EXPECT_EQ(stops[1], stops[2]);  // inside the pair: where the pair starts
  EXPECT_LT(stops[2], stops[3]);
  EXPECT_LT(stops[3], stops[4]);
  EXPECT_EQ(CTextEngine::Default().Width(font, text), stops.back());
  EXPECT_TRUE(CTextEngine::Default().CaretStops(font, u"") == std::vector<int>{0});
  const std::vector<bool> starts = CTextEngine::Default().ClusterStarts(font, text);
  // The flags too have one entry more than the text, and the end counts as a start. The extra
  // parentheses keep the commas inside the braces from splitting the macro's argument.
  EXPECT_TRUE((starts == std::vector<bool>{true, true, false, true, true})) << starts.size();
  // A mark is drawn with its letter.
  const std::vector<bool> marked = CTextEngine::Default().ClusterStarts(font, u"e\u0301x");
  EXPECT_TRUE((marked == std::vector<bool>{true, false, true, true}));
}

TEST(TextEngineTest, LineMetricsKeepThePitchAndHoldTheFace) {
  for (int size : {9, 12, 15, 18, 23}) {
    TTextFont font;
    font.nSize = size;
    const jvxtext::TLineMetrics m = CTextEngine::Default().Metrics(font);
    // The pitch is worked out in whole numbers: 12 gives 12 + 4 + 1 = 17, and 23 gives 23 + 7 + 1
    // = 31.
    EXPECT_EQ(size + size / 3 + 1, m.nLineHeight) << size;
    EXPECT_GT(m.nAscent, m.nDescent) << size;
    EXPECT_LT(m.nAscent, m.nLineHeight) << size;
  }
}

TEST(TextEngineTest, FitPrefixEndsBetweenClustersWithinTheLimit) {
  TTextFont font;
  CTextEngine& e = CTextEngine::Default();
  const std::u16string text = u"Scheduling options";
  const size_t n = e.FitPrefix(font, text, 40);
  ASSERT_GT(n, 0u);
  // The limit must really cut the text: with n at the full length, substr(0, n + 1) below would be
  // the whole text again and not one letter more.
  ASSERT_LT(n, text.size());
  EXPECT_LE(e.Width(font, text.substr(0, n)), 40);
  EXPECT_GT(e.Width(font, text.substr(0, n + 1)), 40);
  EXPECT_EQ(text.size(), e.FitPrefix(font, text, 10000));
  // Here a limit of 0 lets nothing fit, whereas Wrap takes 0 as no limit (the "no_limit" case
  // below).
  EXPECT_EQ(0u, e.FitPrefix(font, text, 0));
  EXPECT_EQ(2u, e.FitPrefix(font, u"\U0001F600", 100));  // a pair is one cluster
  // Too narrow for the pair, the limit gives 0 units and not 1, which would cut the pair in half.
  EXPECT_EQ(0u, e.FitPrefix(font, u"\U0001F600", 1));
}

struct TWrapCase {
  const char* name;
  std::u16string text;
  int nLimit;  // in widths of "x" of the UI face at 12
  std::vector<std::u16string> lines;
  friend std::ostream& operator<<(std::ostream& os, const TWrapCase& c) { return os << c.name; }
};

class WrapTest : public ::testing::TestWithParam<TWrapCase> {};

TEST_P(WrapTest, BreaksWhereTheLineIsFull) {
  const TWrapCase& c = GetParam();
  TTextFont font;
  CTextEngine& e = CTextEngine::Default();
  // Widths are rounded after summing, so n letters can be wider than n times the rounded width of
  // one. If "x" were 6.4, ten would take 64 but 10 * 6 only allows 60; the added half pixel per
  // letter makes it 65. A limit of 0 stays 0.
  const int nLimit = c.nLimit * jvxtextref::UiWidth(u"x", 12) + c.nLimit / 2;
  std::vector<std::u16string> got;
  for (const jvxtext::TLine& l : e.Wrap(font, c.text, nLimit)) {
    // A line is a half-open range of units in the text. Blanks and line breaks dropped at a break
    // lie between two ranges, so they are missing from the pieces compared here.
    got.push_back(c.text.substr(l.nStart, l.nEnd - l.nStart));
  }
  EXPECT_EQ(c.lines, got);
}

// Empty text still gives one empty line. Blanks inside a line are kept and those at its end
// dropped, "\r\n" is a single break, and a word too long for any line starts on a new one before
// it is cut.
INSTANTIATE_TEST_SUITE_P(
    Cases,
    WrapTest,
    ::testing::Values(
        TWrapCase{"empty", u"", 10, {u""}},
        TWrapCase{"no_limit", u"xx xx xx", 0, {u"xx xx xx"}},
        TWrapCase{"fits", u"xx xx", 10, {u"xx xx"}},
        TWrapCase{"at_blanks", u"xxx  xxx xxx", 8, {u"xxx  xxx", u"xxx"}},
        TWrapCase{"line_breaks", u"xx\r\nxx\n\nx", 10, {u"xx", u"xx", u"", u"x"}},
        TWrapCase{"trailing_blanks", u"xx   ", 10, {u"xx"}},
        TWrapCase{"long_word", u"xxxxxxxx", 3, {u"xxx", u"xxx", u"xx"}},
        TWrapCase{"long_word_after_word", u"x xxxxxxxx", 3, {u"x", u"xxx", u"xxx", u"xx"}},
        // A letter wider than the line alone ends its word: the blanks after it are the break's.
        TWrapCase{"blanks_after_a_cut_word", u"WWW    x", 1, {u"W", u"W", u"W", u"x"}},
        TWrapCase{"trailing_blanks_after_a_cut_word", u"W  ", 1, {u"W"}},
        TWrapCase{"cjk_between_characters",
                  u"\u4f1a\u8bae\u8bbe\u7f6e\u4f1a\u8bae",
                  5,
                  {u"\u4f1a\u8bae", u"\u8bbe\u7f6e", u"\u4f1a\u8bae"}}),
    jvxtest::CaseName());

// The index is that of the unit that would start the new line. In "ab cd" that is 3, the "c", and
// not 2, the blank, so a blank stays with the line before it. Index 0 is no break, as nothing
// precedes it.
TEST(TextEngineTest, BreaksAtBlanksAndAroundWideCharacters) {
  EXPECT_TRUE(jvxtext::IsBreakBefore(u"ab cd", 3));
  EXPECT_FALSE(jvxtext::IsBreakBefore(u"ab cd", 2));
  EXPECT_FALSE(jvxtext::IsBreakBefore(u"abcd", 2));
  EXPECT_TRUE(jvxtext::IsBreakBefore(u"a\u4f1a", 1));
  EXPECT_TRUE(jvxtext::IsBreakBefore(u"\u4f1a\u8bae", 1));
  EXPECT_FALSE(jvxtext::IsBreakBefore(u"\U00020000\U00020001", 1));  // inside a pair
  EXPECT_FALSE(jvxtext::IsBreakBefore(u"ab", 0));
}

// The engine reads the packaged files only: a font of the folder that is not one of them draws
// nothing and its going changes no width, and a character only such a font has is drawn by none.
TEST(TextEngineTest, AFontThatIsNotPackagedIsNeverRead) {
  jvxtest::TempDir dir("jvxtext");
  namespace fs = std::filesystem;
  for (const char* f : {"open-sans/OpenSans-Regular.ttf", "droid/DroidSansFallbackFull.ttf"}) {
    fs::create_directories(dir.path() / fs::path(f).parent_path());
    // The links repeat the relative paths of the packaged files. FileFor is expected below to name
    // the path in this folder, not the target of the link.
    fs::create_symlink(Packaged(f), dir.path() / f);
  }
  // DejaVu Serif has Hebrew, which neither packaged file of the folder has.
  fs::create_directories(dir.path() / "dejavu");
  const fs::path foreign = dir.path() / "dejavu" / "DejaVuSerif.ttf";
  fs::create_symlink(Packaged("dejavu/DejaVuSerif.ttf"), foreign);
  const std::u16string text = u"Room \u05d7\u05d3\u05e8 \u4f1a\u8bae";
  TTextFont font;
  int nWith = 0;
  {
    // This engine ends with its block, and the second one is built only once the foreign font is
    // gone, so the two widths come from separate engines.
    CTextEngine e(dir.str());
    nWith = e.Width(font, text);
    // An empty path means that no font draws the character, although DejaVuSerif.ttf lies in the
    // folder.
    EXPECT_EQ("", e.FileFor(font, U'\u05d7'));
    EXPECT_EQ(dir.str() + "/droid/DroidSansFallbackFull.ttf", e.FileFor(font, U'\u4f1a'));
  }
  // Removes the link alone; the packaged file it points to stays.
  fs::remove(foreign);
  CTextEngine e(dir.str());
  // Had the first engine drawn the Hebrew from the foreign font, its width would have counted
  // those letters and this one could not.
  EXPECT_EQ(nWith, e.Width(font, text));
  // With every packaged font, the same text is drawn in full.
  EXPECT_NE("", CTextEngine::Default().FileFor(font, U'\u05d7'));
}

TEST(TextEngineTest, TheProductsFacesMapToPackagedFaces) {
  TTextFont font;
  font.strFace = u"Segoe UI";
  // The family is a CSS font list: names with blanks are quoted, and a generic family ends it.
  EXPECT_EQ("'Open Sans', sans-serif", CTextEngine::PictureFamily(font));
  font.strFace = u"Microsoft YaHei";
  EXPECT_EQ("'Droid Sans Fallback', sans-serif", CTextEngine::PictureFamily(font));
  EXPECT_EQ(Packaged("droid/DroidSansFallbackFull.ttf"),
            CTextEngine::Default().FileFor(font, U'\u4f1a'));
  // The CJK face has no Latin: its letters come from the UI face.
  EXPECT_EQ(jvxtextref::UiFile(), CTextEngine::Default().FileFor(font, U'A'));
  // The paths in the table are relative to the font root. A listed file that is not installed
  // fails here by name.
  for (const jvxtext::TFontFile& f : CTextEngine::PackagedFiles()) {
    EXPECT_TRUE(std::filesystem::is_regular_file(Packaged(f.strPath.c_str()))) << f.strPath;
  }
}

}  // namespace
