// The library's string, the text model, image descriptions and attribute values.

#include "ReferenceText.h"
#include "TestWindow.h"

namespace duitest {
namespace {

// Pins down how the library treats text: string operations, printf-style formatting, measuring
// with word wrap, markup, image descriptions and attribute values. The larger groups are tables
// whose rows run as separate tests named after the row, so a new case is a new row with a unique
// name. Expected text sizes are worked out with the jvxtextref helpers for each line a row lists,
// not written down as pixels.
TEST(DuiString, NullIsEmptyAndComparisonsFollowCodeUnits) {
  CDuiString s(static_cast<LPCTSTR>(nullptr));
  EXPECT_TRUE(s.IsEmpty());
  EXPECT_TRUE(s == static_cast<LPCTSTR>(nullptr));
  CDuiString a(u"Apple");
  EXPECT_EQ(0, a.CompareNoCase(u"aPPLE"));
  EXPECT_EQ(-1, a.Compare(u"apple"));  // 'A' < 'a'
  // A string sorts after its own prefix. The comparisons must give exactly -1, 0 or 1, not just
  // the right sign.
  EXPECT_EQ(1, a.CompareNoCase(u"App"));
  EXPECT_EQ(u"pl", a.Mid(2, 2).str());
  // A negative start counts as 0, so the whole string comes back.
  EXPECT_EQ(u"Apple", a.Mid(-3).str());
  EXPECT_EQ(u"le", a.Right(2).str());
  EXPECT_EQ(3, a.Find(u"le"));
  EXPECT_EQ(-1, a.Find(u"x"));
  // A start past the end of the five characters finds nothing and reads nothing beyond them.
  EXPECT_EQ(-1, a.Find(u'p', 9));
  CDuiString r(u"a-b-c");
  // The result is the number of replacements. Inserted text is not searched again; otherwise
  // replacing "-" with "--" would never end.
  EXPECT_EQ(2, r.Replace(u"-", u"--"));
  EXPECT_EQ(u"a--b--c", r.str());
  EXPECT_EQ(u"\u00c4PPLE", CDuiString(u"\u00c4pple").MakeUpper().str());  // ASCII letters only
}

struct FormatCase {
  const char* name;
  std::u16string expected;
  // Format takes variable arguments, which a table cannot hold, so each row carries a function
  // that makes the call when its test runs.
  std::function<CDuiString()> make;
};
std::ostream& operator<<(std::ostream& os, const FormatCase& c) {
  return os << c.name;
}

class FormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatTest, Formats) {
  EXPECT_EQ(GetParam().expected, GetParam().make().str());
}

const FormatCase kFormats[] = {
    {"Text", u"{a https://x.test}Help{/a}",
     [] {
       CDuiString s;
       s.Format(u"{a %s}%s{/a}", u"https://x.test", u"Help");
       return s;
     }},
    {"Numbers", u"7|-3|   42|2a|FF|100%",
     [] {
       CDuiString s;
       // %5d pads 42 on the left to five places, the case of the x chooses that of the hex digits,
       // and %% gives one percent sign.
       s.Format(u"%d|%i|%5d|%x|%X|%u%%", 7, -3, 42, 42, 255, 100u);
       return s;
     }},
    {"WideNumbers", u"9000000000|18446744073709551615",
     [] {
       CDuiString s;
       // Both values need 64 bits; the second is 2^64 - 1, the largest an unsigned one can hold.
       s.Format(u"%lld|%llu", 9000000000LL, 18446744073709551615ULL);
       return s;
     }},
    {"PaddedText", u"[ab   ][   ab]",
     [] {
       CDuiString s;
       s.Format(u"[%-5s][%5s]", u"ab", u"ab");
       return s;
     }},
    {"NullText", u"(null)",
     [] {
       CDuiString s;
       s.Format(u"%s", static_cast<LPCTSTR>(nullptr));
       return s;
     }},
    {"CharAndPrecision", u"x|abc",
     [] {
       CDuiString s;
       // The precision cuts the text to its first three characters.
       s.Format(u"%c|%.3s", u'x', u"abcdef");
       return s;
     }},
};
INSTANTIATE_TEST_SUITE_P(Formats, FormatTest, ::testing::ValuesIn(kFormats), [](const auto& info) {
  return std::string(info.param.name);
});

struct MeasureCase {
  const char* name;
  std::u16string text;
  UINT style;
  // Empty gives the width 0, used here only with DT_SINGLELINE, where nothing wraps.
  std::u16string limit;  // the wrap width: this text's width (measured directly) and 2 more
  int bold;              // the font: 0 default (12), 1 bold 14
  std::vector<std::u16string> lines;  // the lines it is laid out in
  const char* file;                   // their face's file when not the UI face's
};
std::ostream& operator<<(std::ostream& os, const MeasureCase& c) {
  return os << c.name;
}

class MeasureTest : public ::testing::TestWithParam<MeasureCase> {};

// Measures the text in one call and compares it with the listed lines: the width is that of the
// widest line, the height one line pitch for each. A wrong break shows up in one or both.
TEST_P(MeasureTest, IsTheWidestLineShapedInItsFontAndALinePitchEach) {
  CPaintManagerUI pm;
  pm.AddFont(1, u"Segoe UI", 14, true, false, false);
  const auto& c = GetParam();
  const int size = c.bold ? 14 : 12;
  // The 2 extra pixels let the limit text itself fit on a line while leaving no room for another
  // letter.
  const int width = c.limit.empty() ? 0 : jvxtextref::UiWidth(c.limit, size, c.bold) + 2;
  // Font 1 is the bold one added above; -1 asks for the default font.
  const SIZE sz = CRenderEngine::NewGetTextSize(nullptr, &pm, RECT{0, 0, width, 9999},
                                                c.text.c_str(), c.bold ? 1 : -1, c.style);
  int widest = 0;
  for (const std::u16string& line : c.lines) {
    widest = std::max(widest, c.file ? jvxtextref::FileWidth(c.file, line, size)
                                     : jvxtextref::UiWidth(line, size, c.bold));
  }
  EXPECT_EQ(widest, sz.cx);
  // Empty lines count too: "a\nbb\n" is three lines high, and an empty text still has the height
  // of one.
  EXPECT_EQ(jvxtextref::LineHeight(size) * static_cast<int>(c.lines.size()), sz.cy);
}

// In "aaa bbb ccc", limited to the width of "aaa bbb", the blank at the break belongs to neither
// line. A word with no blank in it is broken between letters, as "abcdefghij" is after five.
const MeasureCase kMeasures[] = {
    {"SingleLine", u"abc", DT_SINGLELINE, u"", 0, {u"abc"}, nullptr},
    {"Empty", u"", DT_WORDBREAK, u"abc", 0, {u""}, nullptr},
    {"WrapsAtBlanks", u"aaa bbb ccc", DT_WORDBREAK, u"aaa bbb", 0, {u"aaa bbb", u"ccc"}, nullptr},
    {"FitsExactly", u"aaa bbb", DT_WORDBREAK, u"aaa bbb", 0, {u"aaa bbb"}, nullptr},
    // Each blank of a run counts, as the line shows them all.
    {"EachBlankOfARunCounts", u"aaa  bbb", DT_WORDBREAK, u"aaa bbb", 0, {u"aaa", u"bbb"}, nullptr},
    {"BreaksLongWord", u"abcdefghij", DT_WORDBREAK, u"abcde", 0, {u"abcde", u"fghij"}, nullptr},
    {"LineBreaks", u"a\nbb\n", DT_WORDBREAK, u"aaaaaaaaaa", 0, {u"a", u"bb", u""}, nullptr},
    {"SingleLineIgnoresBreaks", u"a\nbb", DT_SINGLELINE, u"", 0, {u"abb"}, nullptr},
    {"Bold", u"ab", DT_SINGLELINE, u"", 1, {u"ab"}, nullptr},
    {"WideCharacters",
     u"\u4f1a\u8bae",
     DT_SINGLELINE,
     u"",
     0,
     {u"\u4f1a\u8bae"},
     "droid/DroidSansFallbackFull.ttf"},
};
INSTANTIATE_TEST_SUITE_P(Texts, MeasureTest, ::testing::ValuesIn(kMeasures), [](const auto& info) {
  return std::string(info.param.name);
});

// The tags for font, link and colour vanish with their closing forms, and {n} becomes a line
// break. Braces that form no tag stay, as in "{json}" and a lone "{".
TEST(Markup, StripsTheLibraryTagsOnly) {
  EXPECT_EQ(u"Go there now", CRenderEngine::StripMarkup(
                                 u"{f 1}Go {a https://x.test}{c #0C63CE}there{/c}{/a}{/f} now")
                                 .str());
  EXPECT_EQ(u"line1\nline2", CRenderEngine::StripMarkup(u"line1{n}line2").str());
  EXPECT_EQ(u"{json} and {", CRenderEngine::StripMarkup(u"{json} and {").str());
}

struct ImageCase {
  const char* name;
  std::u16string desc;
  bool ok;
  // The image name after parsing; for a description that fails it is the name set beforehand.
  std::u16string image;
  std::u16string type;
  RECT corner;
  RECT dest;
};
std::ostream& operator<<(std::ostream& os, const ImageCase& c) {
  return os << c.name;
}

class ImageTest : public ::testing::TestWithParam<ImageCase> {};

TEST_P(ImageTest, Parses) {
  TDrawInfo di;
  // Set beforehand so that a failed parse can be seen to leave the old name in place.
  di.sImageName = u"before";
  const auto& c = GetParam();
  EXPECT_EQ(c.ok, di.Parse(c.desc.c_str()));
  EXPECT_EQ(c.image, di.sImageName.str());
  EXPECT_EQ(c.type, di.sResType.str());
  // Only these sides are compared, so a row with other values in the remaining ones would not have
  // them tested.
  EXPECT_EQ(c.corner.left, di.rcCorner.left);
  EXPECT_EQ(c.corner.bottom, di.rcCorner.bottom);
  EXPECT_EQ(c.dest.right, di.rcDest.right);
}

// A description without keys is the image's name itself. Single and double quotes both work, and
// res beats file even when file comes first. In BadRect the valid res stands before the bad
// corner, yet the name stays "before": a failure takes over no part of it.
const ImageCase kImages[] = {
    {"PlainName", u"popup.png", true, u"popup.png", u"", {}, {}},
    {"Resource",
     u"res='dockvideoframe_selected.png' restype='KPIMGRES' corner='10,10,10,10'",
     true,
     u"dockvideoframe_selected.png",
     u"KPIMGRES",
     {10, 10, 10, 10},
     {}},
    {"FileWithDest",
     u"file=\"a.png\" dest='0,0,16,16' fade='128'",
     true,
     u"a.png",
     u"",
     {},
     {0, 0, 16, 16}},
    {"ResWinsOverFile", u"file='a.png' res='b.png'", true, u"b.png", u"", {}, {}},
    {"UnclosedQuote", u"file='a.png", false, u"before", u"", {}, {}},
    {"BadRect", u"res='a.png' corner='1,2'", false, u"before", u"", {}, {}},
};
INSTANTIATE_TEST_SUITE_P(Images, ImageTest, ::testing::ValuesIn(kImages), [](const auto& info) {
  return std::string(info.param.name);
});

TEST(Attributes, ValuesParse) {
  RECT rc{};
  EXPECT_TRUE(ParseRect(u"4,13,13,13", rc));
  EXPECT_EQ(13, rc.top);
  // Blanks after the commas and negative numbers are accepted. The order is left, top, right,
  // bottom.
  EXPECT_TRUE(ParseRect(u"-1, 2, 3, 4", rc));
  EXPECT_EQ(-1, rc.left);
  EXPECT_FALSE(ParseRect(u"1,2,x,4", rc));
  EXPECT_FALSE(ParseRect(nullptr, rc));
  // Six digits get full alpha; eight bring their own in the first two. The prefix may be # or 0x.
  EXPECT_EQ(0xFF0C63CEu, ParseColor(u"#0C63CE"));
  EXPECT_EQ(0x800C63CEu, ParseColor(u"#800C63CE"));
  EXPECT_EQ(0xFFBABACCu, ParseColor(u"0xFFBABACC"));
  EXPECT_TRUE(ParseBool(u"TRUE"));
  // Only the word counts, in any case; a number does not mean true.
  EXPECT_FALSE(ParseBool(u"1"));
}

TEST(Attributes, ListAppliesAndUnknownNamesAreKept) {
  CButtonUI b;
  // A backslash keeps a double quote inside a quoted value, and values may stand in single quotes
  // too.
  b.ApplyAttributeList(u"name=\"b1\" text=\"Say \\\"hi\\\"\" width='30' normalimage=\"n.png\"");
  EXPECT_EQ(u"b1", b.GetName().str());
  EXPECT_EQ(u"Say \"hi\"", b.GetText().str());
  EXPECT_EQ(30, b.GetFixedWidth());
  // The value can be read back as text under its name. A name that was not in the list gives an
  // empty string.
  EXPECT_EQ(u"n.png", b.GetAttribute(u"normalimage").str());
  EXPECT_EQ(u"", b.GetAttribute(u"hotimage").str());
}

}  // namespace
}  // namespace duitest
