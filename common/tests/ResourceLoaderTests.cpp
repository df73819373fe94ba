/*
 * Checks how resource text is found by id and interface language, decoded from its bytes, and
 * formatted. A source tree is written once for a suite, an external builder turns it into
 * koprc.dll, and each fixture test loads that package into its own loader. The loader adds a
 * language offset to the id and falls back to the id itself, while the string bank keeps the id
 * and switches to a language's table, with table 5000 behind it. The bank is started from the
 * loader's module and shut down after each test. The name, language, format and one-line tests
 * need no package.
 */
#include "common/ResourceLoader.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include <windows.h>

#include "WideText.h"
#include "common/HostInfo.h"
#include "jvxkit/JvxStringConvert.h"
#include "jvxtest/Cases.h"
#include "jvxtest/Files.h"
#include "jvxtest/TempDir.h"
#include "strbank/strbank.h"

// POSIX leaves this declaration to the program. It is handed to posix_spawn so that the builder
// inherits this process's environment.
extern char** environ;

namespace fs = std::filesystem;

namespace {

using commontest::U8;
using commontest::W;
using commontest::Wide;

// Runs the builder and waits for it. True means that it ended by itself with code 0; a failed
// start, a failed wait or death by a signal all give false.
bool RunBuilder(const fs::path& src, const fs::path& out) {
  // Local copies, because argv takes writable char pointers, which the strings keep alive until
  // the spawn returns.
  std::string prog = KOPRC_BUILDER, s = src.string(), o = out.string();
  char* argv[] = {prog.data(), s.data(), o.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, prog.c_str(), nullptr, nullptr, argv, environ) != 0) {
    return false;
  }
  int status = 0;
  // The order matters: status is filled only when waitpid succeeds, and WEXITSTATUS has a meaning
  // only after WIFEXITED.
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// One package for the whole suite: strings and typed resources placed to show which id a lookup
// took, and the byte-order cases of typed text.
class ResourceLoaderTest : public jvxtest::PrefixTest {
 protected:
  // The fixtures derived from this class are suites of their own and inherit this pair of
  // functions, so each of them builds a package and removes it again, using the same static
  // members in turn.
  static void SetUpTestSuite() {
    s_pDir = new jvxtest::TempDir("koprc");
    const fs::path src = s_pDir->path() / "src";
    fs::create_directories(src / "STRING");
    fs::create_directories(src / "XML");
    fs::create_directories(src / "JSON");
    const std::string strLong(600, 'L');
    // Each text names the id it belongs to. French adds 200 and German 400, so 900 is the French
    // partner of 700, 1100 the German one, 5298 the French one of 5098. 600 has no partner at 800.
    // 799 and 5299 exist on purpose, to show that 599 and 5099 do not use them.
    jvxtest::WriteFileBytes(src / "STRING" / "5000.txt",
                            "599=base599\n799=base799\n600=base600\n700=base700\n900=french900\n"
                            "1100=german1100\n5098=base5098\n5298=french5298\n5099=base5099\n"
                            "5299=french5299\n610=" +
                                strLong + "\n5460=error %d here\n5461=error %s here\n");
    // The language tables hold id 700 alone, so any other id has to come from the base table.
    WriteTable(src, "5001.txt", "700=table5001\n");
    WriteTable(src, "5004.txt", "700=table5004\n");
    jvxtest::WriteFileBytes(src / "XML" / "405.xml", "<x405/>");
    jvxtest::WriteFileBytes(src / "XML" / "605.xml", "<x605/>");
    jvxtest::WriteFileBytes(src / "XML" / "601.xml", "<x601/>");
    // The German partner of 601, at 601 + 400. For 605 there is none at 1005, and for 405 none at
    // 805.
    jvxtest::WriteFileBytes(src / "XML" / "1001.xml", "<x1001/>");
    // No JSON resource stands at any of these ids plus a language offset, the smallest of which is
    // 200, so the lookup ends at the id itself whatever the language.
    const struct {
      int nId;
      const char* szHex;
    } kJson[] = {
        {620, "ef bb bf"},                       // a mark alone
        {621, "41 e9"},                          // two bytes: ANSI
        {622, "ff fe 7b 00 e9 00 00 00 41 00"},  // UTF-16LE, ends at the null
        {623, "fe ff 00 41"},                    // big-endian mark: ANSI up to the zero byte
        {624, "ef bb 41 e9"},                    // half a UTF-8 mark: ANSI from the first byte
        {625, "ef bb bf 7b c3 a9 7d"},           // UTF-8 after its mark
        {626, "7b 22 61 22 7d"},                 // plain ASCII
    };
    for (const auto& j : kJson) {
      jvxtest::WriteFileBytes(src / "JSON" / (std::to_string(j.nId) + ".json"),
                              jvxtest::FromHex(j.szHex));
    }
    // Creates "out" for the builder and, inside it, an "x64" folder without a package, which the
    // parent search needs.
    fs::create_directories(s_pDir->path() / "out" / "x64");
    // Only recorded here; SetUp asserts it, so a failed build fails each test instead of passing
    // unnoticed.
    s_bBuilt = RunBuilder(src, s_pDir->path() / "out" / "koprc.dll");
  }
  static void WriteTable(const fs::path& src, const char* name, const std::string& text) {
    jvxtest::WriteFileBytes(src / "STRING" / name, text);
  }
  static void TearDownTestSuite() {
    delete s_pDir;
    // Cleared because the next derived suite sets the same pointer again.
    s_pDir = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(s_bBuilt);
    // Loads from "out" itself, so that only the tests about folders depend on the search in a
    // parent folder.
    ASSERT_TRUE(m_loader.LoadFromFolder(Wide(PackageFolder().string()), u"koprc.dll"));
  }

  static fs::path PackageFolder() { return s_pDir->path() / "out"; }
  // A loaded loader follows the change at its next lookup: one test below goes from German to
  // English on the same loader.
  static void UseLanguage(LANGID w) { jvxwin::SetSettingInt("uiLanguage", w); }

  // gtest makes a new fixture object for each test, so this starts without a module each time.
  CResourceLoader m_loader;

 private:
  static inline jvxtest::TempDir* s_pDir = nullptr;
  static inline bool s_bBuilt = false;
};

TEST_F(ResourceLoaderTest, FrenchOffsetAppliesFrom600To5098) {
  UseLanguage(0x040C);
  // 700 + 200 = 900, which exists and wins over the text at 700 itself.
  EXPECT_EQ(U8(m_loader.GetString(700)), "french900");
  EXPECT_EQ(U8(m_loader.GetString(600)), "base600");  // 800 is absent: the id itself
  // The last id that is shifted: 5098 + 200 = 5298.
  EXPECT_EQ(U8(m_loader.GetString(5098)), "french5298");
  // 5299 exists, so the base text proves that 5099 is not shifted at all, and not merely that its
  // partner is absent. The same holds for 599 and 799 on the next line.
  EXPECT_EQ(U8(m_loader.GetString(5099)), "base5099");
  EXPECT_EQ(U8(m_loader.GetString(599)), "base599");
  // Neither 4200 nor 4000 exists: an unknown id gives an empty string and no error.
  EXPECT_TRUE(m_loader.GetString(4000).IsEmpty());
}

TEST_F(ResourceLoaderTest, EnglishHasNoOffset) {
  UseLanguage(0x0409);
  EXPECT_EQ(U8(m_loader.GetString(700)), "base700");
  // Asked for directly, 900 is an ordinary id; "french" is only part of its text.
  EXPECT_EQ(U8(m_loader.GetString(900)), "french900");
}

TEST_F(ResourceLoaderTest, LongStringsAreCutTo511) {
  // The stored text has 600 letters. No string stands at a shifted 610, so this one is found in
  // any language.
  EXPECT_EQ(m_loader.GetString(610).GetLength(), 511u);
}

TEST_F(ResourceLoaderTest, TypedResourcesOffsetFrom600Up) {
  UseLanguage(0x0407);
  // 601 + 400 = 1001 exists and is taken before 601.
  EXPECT_EQ(U8(m_loader.GetResourceText(601, "XML")), "<x1001/>");
  EXPECT_EQ(U8(m_loader.GetResourceText(405, "XML")), "<x405/>");  // 805 never asked
  EXPECT_EQ(U8(m_loader.GetResourceText(605, "XML")), "<x605/>");  // 1005 is absent
  EXPECT_TRUE(m_loader.GetResourceText(602, "XML").IsEmpty());
  // 601 exists as XML only: the type is part of the lookup, and no other type is tried.
  EXPECT_TRUE(m_loader.GetResourceText(601, "JSON").IsEmpty());
  EXPECT_TRUE(m_loader.GetResourceText(601, nullptr).IsEmpty());
  UseLanguage(0x0409);
  EXPECT_EQ(U8(m_loader.GetResourceText(601, "XML")), "<x601/>");
}

struct MarkCase {
  std::string name;
  int nId;
  std::u16string strText;
};
// gtest prints a parameter with this, so a report shows the row's name and not its bytes.
std::ostream& operator<<(std::ostream& os, const MarkCase& c) {
  return os << c.name;
}

class ResourceMarkTest : public ResourceLoaderTest,
                         public ::testing::WithParamInterface<MarkCase> {};

TEST_P(ResourceMarkTest, DecodesByByteOrderMark) {
  const W text = m_loader.GetResourceText(GetParam().nId, "JSON");
  // Built with the reported length instead of up to the first null, so a null kept inside the text
  // would make the comparison fail.
  EXPECT_EQ(std::u16string(text.c_str(), text.GetLength()), GetParam().strText);
}

// In utf16le the bytes after the mark are 7b 00 and e9 00, then 00 00 ends the text, so the 41 00
// behind it is dropped. In big_endian_is_ansi the mark itself is read as two ANSI characters,
// U+00FE and U+00FF, and the zero byte ends the text before 41. In half_utf8_mark the third byte
// is not bf, so ef and bb are kept as characters too.
INSTANTIATE_TEST_SUITE_P(Marks,
                         ResourceMarkTest,
                         ::testing::Values(MarkCase{"mark_only", 620, u""},
                                           MarkCase{"two_bytes_ansi", 621, u"A\u00e9"},
                                           MarkCase{"utf16le", 622, u"{\u00e9"},
                                           MarkCase{"big_endian_is_ansi", 623, u"\u00fe\u00ff"},
                                           MarkCase{"half_utf8_mark", 624, u"\u00ef\u00bbA\u00e9"},
                                           MarkCase{"utf8", 625, u"{\u00e9}"},
                                           MarkCase{"plain", 626, u"{\"a\"}"}),
                         jvxtest::CaseName());

TEST_F(ResourceLoaderTest, LoadKeepsTheFirstLibraryAndTheEmptyLoaderFindsNothing) {
  // True although the folder does not exist: a loader that has its library keeps it and reports
  // success.
  EXPECT_TRUE(m_loader.LoadFromFolder(u"/nonexistent", u"other.dll"));
  EXPECT_NE(m_loader.GetModule(), nullptr);
  CResourceLoader empty;
  EXPECT_EQ(empty.GetModule(), nullptr);
  EXPECT_TRUE(empty.GetString(700).IsEmpty());
  EXPECT_TRUE(empty.GetResourceText(601, "XML").IsEmpty());
  EXPECT_FALSE(empty.LoadFromFolder(Wide(PackageFolder().string()), u"missing.dll"));
  // A failed load leaves the loader empty, as it was before.
  EXPECT_EQ(empty.GetModule(), nullptr);
}

TEST_F(ResourceLoaderTest, PluginInX64FolderFindsTheLibraryInTheParent) {
  CResourceLoader loader;
  // "x64" holds no package, so success means that the one in its parent was found.
  EXPECT_TRUE(loader.LoadFromFolder(Wide((PackageFolder() / "x64").string()), u"koprc.dll"));
  EXPECT_NE(loader.GetModule(), nullptr);
  // A folder merely ending in those letters is not "x64": its parent is not searched.
  fs::create_directories(PackageFolder() / "box");
  CResourceLoader other;
  EXPECT_FALSE(other.LoadFromFolder(Wide((PackageFolder() / "box").string()), u"koprc.dll"));
  fs::create_directories(PackageFolder() / "X64");
  CResourceLoader upper;
  // The folder name is recognised in capitals and after a backslash as well.
  EXPECT_TRUE(upper.LoadFromFolder(Wide(PackageFolder().string() + "\\X64"), u"koprc.dll"));
}

TEST_F(ResourceLoaderTest, LoadLooksBesideThisModule) {
  CResourceLoader loader;
  // No package beside the test program and its folder is no "x64" folder.
  EXPECT_FALSE(loader.Load(u"koprc-not-here.dll"));
  EXPECT_EQ(loader.GetModule(), nullptr);
}

TEST(ResourceLibraryName, FollowsTheHost) {
  EXPECT_EQ(std::u16string(ResourceLibraryName()), u"koprc.dll");
  SetPluginProductType(1);
  EXPECT_EQ(std::u16string(ResourceLibraryName()), u"knprc.dll");
  // Process-wide state again, put back for later tests.
  SetPluginProductType(0);
}

// An offset of 0 means that ids are not shifted; a table of 0 means that the language has none of
// its own.
struct LanguageCase {
  std::string name;
  LANGID wLanguage;
  int nOffset;
  int nTable;
};
std::ostream& operator<<(std::ostream& os, const LanguageCase& c) {
  return os << c.name;
}

class LanguageTablesTest : public ::testing::TestWithParam<LanguageCase> {};

TEST_P(LanguageTablesTest, OffsetAndStrbankTable) {
  EXPECT_EQ(UILanguageOffsetOf(GetParam().wLanguage), GetParam().nOffset);
  EXPECT_EQ(StrbankLanguageTableOf(GetParam().wLanguage), GetParam().nTable);
}

// The two numbers are independent: 0x7C04 has table 5001 but no offset. The Chinese ids are told
// apart by the whole language id, while both Portuguese ones share a row's values. The offsets do
// not grow evenly, going from 2600 to 2700 and 2800 after steps of 200, so each has to be listed.
INSTANTIATE_TEST_SUITE_P(Languages,
                         LanguageTablesTest,
                         ::testing::Values(LanguageCase{"english", 0x0409, 0, 0},
                                           LanguageCase{"chinese_prc", 0x0804, 1000, 5001},
                                           LanguageCase{"chinese_traditional_neutral", 0x7C04, 0,
                                                        5001},
                                           LanguageCase{"chinese_taiwan", 0x0404, 0, 0},
                                           LanguageCase{"chinese_hong_kong", 0x0C04, 0, 0},
                                           LanguageCase{"french_canada", 0x0C0C, 200, 5004},
                                           LanguageCase{"german", 0x0407, 400, 5005},
                                           LanguageCase{"italian", 0x0410, 600, 5009},
                                           LanguageCase{"spanish", 0x0C0A, 800, 5003},
                                           LanguageCase{"japanese", 0x0411, 1200, 5002},
                                           LanguageCase{"russian", 0x0419, 1400, 5007},
                                           LanguageCase{"portuguese_brazil", 0x0416, 1600, 5006},
                                           LanguageCase{"portuguese", 0x0816, 1600, 5006},
                                           LanguageCase{"korean", 0x0412, 1800, 5008},
                                           LanguageCase{"vietnamese", 0x042A, 2000, 5010},
                                           LanguageCase{"polish", 0x0415, 2200, 5011},
                                           LanguageCase{"turkish", 0x041F, 2400, 5012},
                                           LanguageCase{"indonesian", 0x0421, 2600, 5013},
                                           LanguageCase{"dutch", 0x0413, 2700, 5014},
                                           LanguageCase{"swedish", 0x041D, 2800, 5015}),
                         jvxtest::CaseName());

// The string bank is one per process: each test starts it from the suite's package.
class StrbankTest : public ResourceLoaderTest {
 protected:
  void SetUp() override {
    // The base goes first, because the bank is started from the module that it loads into
    // m_loader.
    ResourceLoaderTest::SetUp();
    ASSERT_NE(StrbankStartup(m_loader.GetModule(), 5000), 0);
  }
  // Runs before the fixture and its m_loader are destroyed, so the bank is shut down while the
  // loader it was started from still exists.
  void TearDown() override { StrbankShutdown(); }
};

TEST_F(StrbankTest, LanguageTableFollowsTheInterfaceLanguage) {
  const struct {
    LANGID wLanguage;
    const char* szExpected;
  } kCases[] = {
      {0x0409, "base700"},   {0x040C, "table5004"}, {0x7C04, "table5001"},
      {0x0804, "table5001"}, {0x0404, "base700"},
  };
  for (const auto& c : kCases) {
    // Started anew in each round, so that a table chosen for an earlier language cannot answer.
    // The last case needs this most: it expects the base text right after two that use table 5001.
    ASSERT_NE(StrbankStartup(m_loader.GetModule(), 5000), 0);
    UseLanguage(c.wLanguage);
    EXPECT_TRUE(SelectResourceLanguage());
    EXPECT_EQ(U8(LoadResStringEx(700)), c.szExpected) << std::hex << c.wLanguage;
  }
}

TEST_F(StrbankTest, LoadResStringExHasNoOffsetAndNoCut) {
  UseLanguage(0x040C);
  SelectResourceLanguage();
  // The French table has no 600, so the text comes from table 5000.
  EXPECT_EQ(U8(LoadResStringEx(600)), "base600");
  // The whole text, where GetString stops at 511.
  EXPECT_EQ(LoadResStringEx(610).GetLength(), 600u);
  EXPECT_TRUE(LoadResStringEx(4321).IsEmpty());
}

TEST_F(StrbankTest, FormatsOnlyWithMatchingConversions) {
  EXPECT_EQ(U8(FormatResString(5460, "d", 17)), "error 17 here");
  // A translation that asks for a text where the caller passes a number stays unformatted.
  EXPECT_EQ(U8(FormatResString(5461, "d", 17)), "error %s here");
  // An empty list says that no argument is passed, so the %d stays in the text and the 17 is
  // ignored.
  EXPECT_EQ(U8(FormatResString(5460, "", 17)), "error %d here");
  EXPECT_TRUE(FormatResString(4321, "d", 1).IsEmpty());
}

// strConversions lists what printf would take from its arguments, in order, or is "!" for a format
// that is not accepted.
struct ConversionCase {
  std::string name;
  const char16_t* szFormat;
  std::string strConversions;
};
std::ostream& operator<<(std::ostream& os, const ConversionCase& c) {
  return os << c.name;
}

class FormatConversionsTest : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(FormatConversionsTest, ReadAsPrintfReadsThem) {
  EXPECT_EQ(FormatConversionsOf(GetParam().szFormat), GetParam().strConversions);
}

// Flags, digits and %% take no argument and are left out, while length modifiers stay with their
// letter: "%d of %-5.2f%% and %ls / %I64d" gives d, f, ls, I64d. A '*' takes an int of its own, so
// "%-*.*f" gives "**f" and "%.*s" gives "*s". An unknown letter, a percent sign at the end, a
// positional argument or a star after digits turns the whole result into "!".
INSTANTIATE_TEST_SUITE_P(
    Formats,
    FormatConversionsTest,
    ::testing::Values(ConversionCase{"none", u"100%% done", ""},
                      ConversionCase{"mixed", u"%d of %-5.2f%% and %ls / %I64d", "dflsI64d"},
                      ConversionCase{"wide_and_narrow", u"%s %S", "sS"},
                      ConversionCase{"trailing_percent", u"trailing %", "!"},
                      ConversionCase{"unknown", u"%y", "!"},
                      ConversionCase{"star_width", u"%*d", "*d"},
                      ConversionCase{"star_width_and_precision", u"%-*.*f|%.*s", "**f*s"},
                      ConversionCase{"length_modifiers", u"%lld %hhx %zu %hs", "lldhhxzuhs"},
                      ConversionCase{"positional", u"%1$d", "!"},
                      ConversionCase{"star_after_width", u"%5*d", "!"}),
    jvxtest::CaseName());

TEST(FormatResText, MismatchGivesTheTextUnformatted) {
  EXPECT_EQ(U8(FormatResText(u"%s and %d", "sd", u"a", 2)), "a and 2");
  EXPECT_EQ(U8(FormatResText(u"%s and %d", "d", 2)), "%s and %d");
  // Refused although the caller's list names it: %n makes printf write through an argument instead
  // of reading it.
  EXPECT_EQ(U8(FormatResText(u"%n", "n", 2)), "%n");
  // A null list stands for no arguments, which suits a text without conversions.
  EXPECT_EQ(U8(FormatResText(u"plain", nullptr)), "plain");
}

// A '*' and a length modifier change what printf reads: a text whose conversions differ from
// what the caller passes is refused, however close it is.
TEST(FormatResText, StarsAndLengthModifiersMustMatchToo) {
  EXPECT_EQ(U8(FormatResText(u"%*d", "d", 7)), "%*d");
  // The star takes 3 as the width, so 7 is padded with two blanks.
  EXPECT_EQ(U8(FormatResText(u"[%*d]", "*d", 3, 7)), "[  7]");
  // "%.*s" would take an int for the precision before the text, so a caller who passes the text
  // alone does not match.
  EXPECT_EQ(U8(FormatResText(u"%.*s", "s", u"abc")), "%.*s");
  EXPECT_EQ(U8(FormatResText(u"%lld", "d", 7)), "%lld");
  EXPECT_EQ(U8(FormatResText(u"%lld", "lld", 7LL)), "7");
  // The mismatch counts in both directions: a wider argument for %d is refused just like an int
  // for %lld above.
  EXPECT_EQ(U8(FormatResText(u"%d", "lld", 7LL)), "%d");
}

// An outside text inside a sentence of ours keeps the sentence's lines: each run of line breaks
// and tabs is one blank; everything else, its own blanks too, stays as it was.
TEST(OnOneLine, EachRunOfLineBreaksAndTabsIsOneBlank) {
  struct Row {
    const char16_t* szIn;
    const char* szOut;
  };
  // The run "\r\r\n\n\t" becomes one blank. In "a  \n  b" only the line break is replaced, so two
  // blanks, the new one and two more make five. U+2028, U+2029, U+0085, \v and \f count as breaks
  // as well, and a text made up of breaks alone still gives one blank.
  for (const Row& r : {Row{u"a\r\nb", "a b"}, Row{u"a\nb\rc", "a b c"}, Row{u"a\r\r\n\n\tb", "a b"},
                       Row{u"a  \n  b", "a     b"}, Row{u"a\u2028b\u2029c\u0085d", "a b c d"},
                       Row{u"a\tb\vc\fd", "a b c d"}, Row{u"\r\n", " "}, Row{u"", ""},
                       Row{u"5.16 \u05d0\u202e\U0001f600", "5.16 \u05d0\u202e\U0001f600"}}) {
    EXPECT_EQ(U8(OnOneLine(r.szIn)), r.szOut) << r.szOut;
  }
}

}  // namespace
