/*
 * Checks path functions on UTF-16 text: joining and trimming, absolute paths, free numbered names,
 * two separate safety tests and the internal component functions. Inputs are written as narrow
 * strings, widened by U, and results are narrowed by Ascii before they are compared. Output
 * parameters that a failing call must leave alone are preloaded with a marker text. The tests that
 * look at real files work in a temporary directory, while the SafePath table needs its drive
 * letters set before a path is judged.
 */
#include <gtest/gtest.h>
#include <win/prefix.h>

#include <filesystem>
#include <string>

#include "StringTestUtil.h"
#include "jvxkit/JvxPathString.h"
#include "jvxtest/Cases.h"
#include "jvxtest/Files.h"
#include "jvxtest/TempDir.h"
#include "path/PathInternal.h"

namespace fs = std::filesystem;
typedef Jvx::CStringT<char16_t> WText;
using jvxtest::Ascii;

namespace {

// Each char becomes one char16_t without decoding, so the input must be ASCII; a two-byte UTF-8
// letter would turn into two wrong units.
WText U(const std::string& s) {
  return WText(std::u16string(s.begin(), s.end()));
}

// Runs an in-place editing function on a copy of the text and gives back the edited text. Any
// result of the function is dropped, which is why JvxRemoveLastPath has its own table below.
template <typename Fn>
std::string Edited(const char* in, Fn fn) {
  WText s = U(in);
  fn(s);
  return Ascii(s);
}

}  // namespace

TEST(PathString, JoiningAndTrimming) {
  // A separator of either kind at the end of the folder is enough, but one at the start of the
  // name is never removed: "a" plus "\b" still gets a separator and ends as "a\\b".
  const struct {
    const char *folder, *name, *out;
  } joins[] = {{"", "b", "b"},     {"a", "b", "a\\b"},     {"a\\", "b", "a\\b"},
               {"a/", "b", "a/b"}, {"a", "\\b", "a\\\\b"}, {"a\\", "\\b", "a\\\\b"}};
  for (const auto& c : joins) {
    EXPECT_EQ(Ascii(Jvx::JvxAppendPath(U(c.folder), U(c.name))), c.out);
  }
  // One call takes off one separator, so two at the end leave one, and a text that is only a
  // separator stays as it is.
  EXPECT_EQ(Edited("a\\", Jvx::JvxRemovePathSlash), "a");
  EXPECT_EQ(Edited("a\\\\", Jvx::JvxRemovePathSlash), "a\\");
  EXPECT_EQ(Edited("\\", Jvx::JvxRemovePathSlash), "\\");
  // The cut falls behind the last separator, which stays; without a separator the text is left
  // whole.
  EXPECT_EQ(Edited("a\\b.txt", Jvx::JvxRemoveFileSpec), "a\\");
  EXPECT_EQ(Edited("a\\", Jvx::JvxRemoveFileSpec), "a\\");
  EXPECT_EQ(Edited("ab", Jvx::JvxRemoveFileSpec), "ab");
  EXPECT_EQ(Edited("\\a", Jvx::JvxRemoveFileSpec), "\\");

  // A separator at the very end is passed over and the text is cut behind the one before it:
  // "a\b\" becomes "a\". With no earlier separator, as in "a\", the answer is false and the text
  // stays.
  const struct {
    const char *in, *out;
    bool result;
  } lasts[] = {{"a\\b\\", "a\\", true}, {"\\a", "\\", true},    {"a\\", "a\\", false},
               {"ab", "ab", false},     {"a\\\\", "a\\", true}, {"x", "x", false}};
  for (const auto& c : lasts) {
    WText s = U(c.in);
    EXPECT_EQ(Jvx::JvxRemoveLastPath(s), c.result) << c.in;
    EXPECT_EQ(Ascii(s), c.out) << c.in;
  }
  EXPECT_EQ(Ascii(Jvx::JvxGetLongPathForWindows(U("D:\\x"))), "\\\\?\\D:\\x");
  // The prefix is not added a second time.
  EXPECT_EQ(Ascii(Jvx::JvxGetLongPathForWindows(U("\\\\?\\D:\\x"))), "\\\\?\\D:\\x");
}

TEST(PathString, AbsolutePathsAndUniqueNumbers) {
  WText out = U("untouched");
  ASSERT_TRUE(Jvx::JvxGetAbsolutePath(U("C:\\a\\..\\b"), out));
  EXPECT_EQ(Ascii(out), "C:\\b");
  out = U("untouched");
  EXPECT_FALSE(Jvx::JvxGetAbsolutePath(WText(), out));
  EXPECT_EQ(Ascii(out), "untouched");
  // A long relative name below a deep current folder still gives its whole full path.
  jvxtest::TempDir dir;
  // The current folder belongs to the whole process, so it is kept here and put back before the
  // temporary directory goes away.
  const fs::path old = fs::current_path();
  fs::path deep = dir.path();
  // Thirty levels of 20 letters and a separator add 630 characters, well past the classic Windows
  // limit of 260.
  for (int i = 0; i < 30; ++i) {
    deep /= std::string(20, 'd');
  }
  fs::create_directories(deep);
  fs::current_path(deep);
  ASSERT_TRUE(Jvx::JvxGetAbsolutePath(U("x.txt"), out));
  // The folder is asked for again because the system may spell it differently from deep, for
  // example with links resolved.
  EXPECT_EQ(Ascii(out), fs::current_path().string() + "/x.txt");
  fs::current_path(old);

  const std::string base = dir.str();
  out = U("untouched");
  // Zero means that the wanted name itself is free; the output is then not written.
  EXPECT_EQ(Jvx::JvxGetUniquePathNumber(U(base + "/file.txt"), out), 0);
  EXPECT_EQ(Ascii(out), "untouched");
  jvxtest::WriteFileBytes(dir.path() / "file.txt", "x");
  jvxtest::WriteFileBytes(dir.path() / "file (1).txt", "x");
  // The plain name and number 1 are taken, so 2 is the first free one.
  EXPECT_EQ(Jvx::JvxGetUniquePathNumber(U(base + "/file.txt"), out), 2);
  EXPECT_EQ(Ascii(out), base + "/file (2).txt");
  fs::create_directory(dir.path() / "x");
  // A folder blocks a name just as a file does, and without an extension the number goes at the
  // end.
  EXPECT_EQ(Jvx::JvxGetUniquePathNumber(U(base + "/x"), out), 1);
  EXPECT_EQ(Ascii(out), base + "/x (1)");
  // With 1 already there, this takes all numbers up to 100. The search then gives up with -1
  // although 101 would be free.
  for (int n = 2; n <= 100; ++n) {
    jvxtest::WriteFileBytes(dir.path() / ("file (" + std::to_string(n) + ").txt"), "x");
  }
  out = U("untouched");
  EXPECT_EQ(Jvx::JvxGetUniquePathNumber(U(base + "/file.txt"), out), -1);
  EXPECT_EQ(Ascii(out), "untouched");
}

TEST(PathString, RelativeTest) {
  // The true cases here contain a parent step, so the answer is about ".." and not about a missing
  // drive.
  EXPECT_TRUE(Jvx::JvxIsRelativePath(U("a\\..\\b"), false));
  EXPECT_TRUE(Jvx::JvxIsRelativePath(U("../x"), false));
  // Decoded, this reads "a/..\b". Undecoded, it holds no separator and hence no step.
  EXPECT_TRUE(Jvx::JvxIsRelativePath(U("a%2f%2e%2e%5Cb"), true));
  EXPECT_FALSE(Jvx::JvxIsRelativePath(U("a%2f%2e%2e%5Cb"), false));
  // The two dots must be a whole component.
  EXPECT_FALSE(Jvx::JvxIsRelativePath(U("..x"), false));
  EXPECT_FALSE(Jvx::JvxIsRelativePath(U("D:\\x"), false));
}

struct SafeCase {
  std::string name;
  std::string path;
  bool decode;
  bool safe;
  // Prints the path, so that a failure shows the text that was judged.
  friend std::ostream& operator<<(std::ostream& os, const SafeCase& c) { return os << c.path; }
};

class SafePath : public ::testing::TestWithParam<SafeCase> {
 protected:
  jvxtest::TempPrefix m_prefix;  // drive letters come from the prefix: "C" and "D" exist
  // A fatal assertion needs a function without a result, so the drives are set here and not in a
  // constructor.
  void SetUp() override { ASSERT_TRUE(jvxwin::SetSettingString("drives", "CD")); }
};

TEST_P(SafePath, Table) {
  EXPECT_EQ(Jvx::JvxIsSafeFilePath(U(GetParam().path), GetParam().decode), GetParam().safe);
}

// Two dots are refused even inside a name, and escapes count only when decoding is asked for:
// "a%20" then ends in a blank and fails. A length of 4096 passes and 4097 does not.
INSTANTIATE_TEST_SUITE_P(
    Hostile,
    SafePath,
    ::testing::Values(SafeCase{"plain", "D:\\dir\\file.txt", false, true},
                      SafeCase{"relative", "dir/file.txt", false, true},
                      SafeCase{"no_such_drive", "Q:\\dir\\file.txt", false, false},
                      SafeCase{"dotdot", "D:\\a\\..\\b", false, false},
                      SafeCase{"dotdot_in_name", "D:\\a..b", false, false},
                      SafeCase{"unc", "\\\\srv\\share", false, false},
                      SafeCase{"double_sep", "D:\\a\\\\b", false, false},
                      SafeCase{"mixed_double_sep", "D:\\a/\\b", false, false},
                      SafeCase{"leading_blank", "D:\\a\\ b", false, false},
                      SafeCase{"trailing_blank", "D:\\a\\b ", false, false},
                      SafeCase{"trailing_dot", "D:\\a\\evil.exe.", false, false},
                      SafeCase{"stream", "D:\\a\\b:x", false, false},
                      SafeCase{"wildcard", "D:\\a*b", false, false},
                      SafeCase{"question", "D:\\a?b", false, false},
                      SafeCase{"pipe", "a|b", false, false},
                      SafeCase{"quote", "a\"b", false, false},
                      SafeCase{"encoded_dots", "D:%5Ca%2e%2eb", true, false},
                      SafeCase{"encoded_dots_upper", "D:%5Ca%2E%2Eb", true, false},
                      SafeCase{"encoded_not_decoded", "a%2e%2eb", false, true},
                      SafeCase{"encoded_blank", "a%20", true, false},
                      SafeCase{"encoded_unc", "%5c%5csrv%5cshare", true, false},
                      SafeCase{"empty", "", false, false},
                      SafeCase{"overlong", std::string(4097, 'a'), false, false},
                      SafeCase{"longest", std::string(4096, 'a'), false, true}),
    jvxtest::CaseName());

TEST(SafePathFile, NeedsAnExistingFileAndNoParentStep) {
  for (const char16_t* bad : {u"..\\x", u"x\\..\\y", u"x/../y", u"x\\..", u"..", u"a*b"}) {
    EXPECT_EQ(jvx_safe_path(bad), 0) << Ascii(WText(bad));
  }
  EXPECT_EQ(jvx_safe_path(nullptr), 0);
  EXPECT_EQ(jvx_safe_path(u""), 0);
  jvxtest::TempDir dir;
  jvxtest::WriteFileBytes(dir.path() / "a..b", "x");
  // Here dots inside a name are allowed, unlike in JvxIsSafeFilePath, which refuses "D:\a..b".
  EXPECT_EQ(jvx_safe_path(U(dir.str() + "/a..b").c_str()), 1);
  EXPECT_EQ(jvx_safe_path(U(dir.str()).c_str()), 0);  // a folder
  EXPECT_EQ(jvx_safe_path(U(dir.str() + "/missing").c_str()), 0);
}

TEST(PathInternal, ComponentsJoinAndNormalize) {
  EXPECT_EQ(Ascii(Jvx::LastPathComponent(U("a\\b/c"))), "c");
  EXPECT_EQ(Ascii(Jvx::LastPathComponent(U("abc"))), "abc");
  EXPECT_EQ(Ascii(Jvx::LastPathComponent(U("a\\"))), "");
  // Empty components are skipped, so they leave no doubled or trailing separator.
  EXPECT_EQ(Ascii(Jvx::JoinPathComponents({U("a"), U(""), U("b"), U("")})), "a\\b");
  EXPECT_EQ(Ascii(Jvx::JoinPathComponents({})), "");
  EXPECT_EQ(Ascii(Jvx::NormalizePath(U("a\\.\\b\\..\\e"))), "a\\e");
  EXPECT_EQ(Ascii(Jvx::NormalizePath(U("..\\..\\a"))), "..\\..\\a");
  // The first parent step cancels "a"; the second has nothing left to cancel and is kept.
  EXPECT_EQ(Ascii(Jvx::NormalizePath(U("a\\..\\..\\b"))), "..\\b");
  // A drive is an ordinary component here, so a parent step removes it too.
  EXPECT_EQ(Ascii(Jvx::NormalizePath(U("D:\\..\\x"))), "x");
  EXPECT_EQ(Ascii(Jvx::JoinFolderAndName(U("a\\"), U("\\b"))), "a\\\\b");
  EXPECT_EQ(Ascii(Jvx::JoinFolderAndName(U("a"), U("b"))), "a\\b");
  EXPECT_EQ(Ascii(Jvx::JoinFolderAndName(U(""), U("b"))), "b");
}

TEST(PathInternal, MakeRelativePath) {
  // A start that is a file counts from its folder: from D:\a\b\x.txt one step up leads to
  // "..\d\y.txt". A target folder gets a closing separator. Letter case is ignored, so the same
  // folder gives an empty text and still succeeds, while different drives or a start without a
  // drive fail.
  const struct {
    const char* from;
    bool fromFolder;
    const char* to;
    bool toFolder;
    bool ok;
    const char* out;
  } cases[] = {
      {"D:\\a\\b", true, "D:\\a\\b\\g\\f.txt", false, true, "g\\f.txt"},
      {"D:\\a\\b\\x.txt", false, "D:\\a\\d\\y.txt", false, true, "..\\d\\y.txt"},
      {"D:\\a\\b", true, "D:\\a\\e", true, true, "..\\e\\"},
      {"d:\\A\\b", true, "D:\\a\\B", true, true, ""},
      {"D:\\a", true, "E:\\b", true, false, ""},
      {"a\\b", true, "D:\\a", true, false, ""},
      {"", true, "D:\\a", true, false, ""},
  };
  for (const auto& c : cases) {
    WText out = U("untouched");
    EXPECT_EQ(Jvx::MakeRelativePath(U(c.from), c.fromFolder, U(c.to), c.toFolder, out), c.ok)
        << c.from << " -> " << c.to;
    EXPECT_EQ(Ascii(out), c.ok ? c.out : "untouched") << c.from << " -> " << c.to;
  }
}
