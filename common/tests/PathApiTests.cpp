/*
 * Checks the path and file helpers: cutting and normalizing path text, building the plug-in's data
 * path, reading text files, and testing for the Program Files folders. Pure text functions run
 * from tables of input and expected output, while the rest work on real files in temporary folders
 * or under the test prefix. Paths are built as UTF-8, widened for the call, and the results
 * narrowed again so that failures print readably. The product type is shared state that steers the
 * data path, so the tests which set it rely on the fixture to put it back to 0.
 */
#include "common/PathApi.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include <windows.h>

#include "WideText.h"
#include "common/HostInfo.h"
#include "jvxkit/JvxStringConvert.h"
#include "jvxtest/Cases.h"
#include "jvxtest/Files.h"
#include "jvxtest/TempDir.h"

namespace fs = std::filesystem;

namespace {

using commontest::U8;
using commontest::W;
using commontest::Wide;

struct PathCase {
  std::string name;
  const char16_t* szIn;
  const char16_t* szOut;
};
std::ostream& operator<<(std::ostream& os, const PathCase& c) {
  return os << c.name;
}

class RemoveFileSpecTest : public ::testing::TestWithParam<PathCase> {};

// The function shortens the text in place, so each case works on its own copy.
TEST_P(RemoveFileSpecTest, DropsTheLastElement) {
  W path(GetParam().szIn);
  CPathApi::RemoveFileSpec(path);
  EXPECT_EQ(U8(path), U8(GetParam().szOut));
}

// Both kinds of slash separate, and the last one of either kind decides: "/opt\x64/lib.dll" loses
// only "lib.dll". A trailing separator goes together with the element before it. A root keeps its
// slash, so "C:\a" becomes "C:\" and not "C:", and a bare share name is left whole.
INSTANTIATE_TEST_SUITE_P(Paths,
                         RemoveFileSpecTest,
                         ::testing::Values(PathCase{"file_in_folder", u"C:\\a\\b.txt", u"C:\\a"},
                                           PathCase{"trailing_separator", u"C:\\a\\b\\", u"C:\\a"},
                                           PathCase{"drive_root", u"C:\\a", u"C:\\"},
                                           PathCase{"root_stays", u"C:\\", u"C:\\"},
                                           PathCase{"posix", u"/opt/jvx/x64", u"/opt/jvx"},
                                           PathCase{"posix_root", u"/opt", u"/"},
                                           PathCase{"mixed", u"/opt\\x64/lib.dll", u"/opt\\x64"},
                                           PathCase{"bare_name", u"name", u""},
                                           PathCase{"unc_share_stays", u"\\\\srv\\share",
                                                    u"\\\\srv\\share"},
                                           PathCase{"empty_stays", u"", u""}),
                         jvxtest::CaseName());

struct ExtensionCase {
  std::string name;
  const char16_t* szPath;
  const char16_t* szExtension;
};
std::ostream& operator<<(std::ostream& os, const ExtensionCase& c) {
  return os << c.name;
}

class ExtensionTest : public ::testing::TestWithParam<ExtensionCase> {};

TEST_P(ExtensionTest, LastElementOnly) {
  EXPECT_EQ(U8(GetExtensionOf(GetParam().szPath)), U8(GetParam().szExtension));
}

// The dot is part of the result and the letter case is kept. Only the last element counts, so the
// dot in "C:\v1.2\file" gives no extension, and of two dots the later one wins.
INSTANTIATE_TEST_SUITE_P(Paths,
                         ExtensionTest,
                         ::testing::Values(ExtensionCase{"lower", u"C:\\img\\wait.gif", u".gif"},
                                           ExtensionCase{"capitals", u"WAIT.GIF", u".GIF"},
                                           ExtensionCase{"two_dots", u"a.tar.gz", u".gz"},
                                           ExtensionCase{"dot_in_folder_only", u"C:\\v1.2\\file",
                                                         u""},
                                           ExtensionCase{"posix_dot_folder", u"/a.b/c", u""},
                                           ExtensionCase{"none", u"README", u""}),
                         jvxtest::CaseName());

TEST(Extension, NullPathHasNone) {
  EXPECT_TRUE(GetExtensionOf(nullptr).IsEmpty());
}

class PluginPathTest : public jvxtest::PrefixTest {
 protected:
  // The product type outlives a test, so without this reset a later one could build its path for
  // the wrong host.
  void TearDown() override { SetPluginProductType(0); }
};

// The return value is the length of the folder part without the separator that follows it. The
// text before n is therefore the folder, and the text from n on starts with the backslash.
TEST_F(PluginPathTest, RoamingFolderThenPluginFolderThenSubPath) {
  char16_t buffer[MAX_PATH] = {};
  const int n = GetPluginAppDataPath(u"userSetting.json", buffer);
  const fs::path roaming(jvxwin::KnownFolderPath(FOLDERID_RoamingAppData, false));
  const std::string full = U8(W(buffer));
  const fs::path folder = roaming / "Tovi Plugin";
  ASSERT_GT(n, 0);
  EXPECT_EQ(full.substr(0, static_cast<size_t>(n)),
            U8(PathJoin(Wide(roaming.string()), u"Tovi Plugin")));
  EXPECT_EQ(full.substr(static_cast<size_t>(n)), "\\userSetting.json");
  // The call leaves the folder ready on disk but does not create the file, which is up to the
  // caller.
  EXPECT_TRUE(fs::is_directory(folder)) << folder;
  EXPECT_FALSE(fs::exists(folder / "userSetting.json"));
}

// The plug-in folder as found: a link out of the roaming folder is not used (no path), a link to
// a folder beside it is, and one others can write is made the user's alone.
TEST_F(PluginPathTest, AFolderFoundLinkedOutOrOpenToOthersIsNotTrusted) {
  const fs::path roaming(jvxwin::KnownFolderPath(FOLDERID_RoamingAppData, true));
  const fs::path folder = roaming / "Tovi Plugin";
  // A sibling of the roaming folder, hence outside it; the folder named below lies inside. That
  // difference alone decides whether a link is followed.
  const fs::path outside = roaming.parent_path() / "elsewhere";
  const fs::path beside = roaming / "Tovi Plugin.real";
  fs::create_directories(outside);
  fs::create_directories(beside);
  struct Case {
    const char* name;
    std::function<void()> fnMake;
    bool bUsed;
  };
  const Case kCases[] = {
      {"linkOut", [&] { fs::create_directory_symlink(outside, folder); }, false},
      {"linkBeside", [&] { fs::create_directory_symlink(beside, folder); }, true},
      {"openToOthers",
       [&] {
         fs::create_directory(folder);
         // Set in a separate step because the umask would remove some of these rights from a newly
         // created folder.
         fs::permissions(folder, fs::perms::all);
       },
       true},
  };
  for (const Case& c : kCases) {
    // Clears the previous case. For a link this removes the link and not its target; a real folder
    // goes only if it is empty, which holds since the call writes no file into it.
    fs::remove(folder);
    c.fnMake();
    char16_t buffer[MAX_PATH] = {};
    const int n = GetPluginAppDataPath(u"userSetting.json", buffer);
    EXPECT_EQ(c.bUsed, n > 0) << c.name;
    // A refusal shows in the buffer as well as in the result, so a caller who looks at only one of
    // them still gets no path.
    EXPECT_EQ(c.bUsed, buffer[0] != u'\0') << c.name;
    if (c.bUsed) {
      // Status follows links, so for linkBeside this checks the folder the link leads to. Of the
      // nine permission bits only the owner's three may remain.
      EXPECT_EQ(fs::perms::owner_all, fs::status(folder).permissions() & fs::perms::all) << c.name;
    }
  }
  fs::remove(folder);
}

// Product type 1 leads to the same folder as type 0, so both hosts see the same files.
TEST_F(PluginPathTest, NotesHostSharesThePluginFolder) {
  SetPluginProductType(1);
  char16_t buffer[MAX_PATH] = {};
  ASSERT_GT(GetPluginAppDataPath(u"x.json", buffer), 0);
  EXPECT_NE(U8(W(buffer)).find("Tovi Plugin\\x.json"), std::string::npos);
}

// A type without a folder of its own still gives a path, with the file name but no plug-in folder
// in it.
TEST_F(PluginPathTest, UnknownHostTypeLeavesThePluginFolderOut) {
  SetPluginProductType(5);
  char16_t buffer[MAX_PATH] = {};
  GetPluginAppDataPath(u"x.json", buffer);
  const std::string full = U8(W(buffer));
  EXPECT_EQ(full.find("Tovi Plugin"), std::string::npos);
  EXPECT_NE(full.find("x.json"), std::string::npos);
}

TEST_F(PluginPathTest, RefusesNullArgumentsAndPathsThatDoNotFit) {
  char16_t buffer[MAX_PATH] = {};
  EXPECT_EQ(GetPluginAppDataPath(nullptr, buffer), 0);
  EXPECT_EQ(GetPluginAppDataPath(u"a", nullptr), 0);
  // The name alone is as long as the whole buffer, so no room is left for the folder or even for
  // the NUL.
  const std::u16string longName(MAX_PATH, u'n');
  EXPECT_EQ(GetPluginAppDataPath(longName.c_str(), buffer), 0);
  EXPECT_EQ(buffer[0], u'\0') << "no cut path is left behind";
}

// The helper must give the module its code is linked into, here the test program itself, which is
// why the file name is looked up and compared.
TEST(ModuleHandle, IsTheModuleOfThisCode) {
  HMODULE h = GetCurrentModuleHandle();
  ASSERT_NE(h, nullptr);
  char16_t path[1024] = {};
  ASSERT_GT(GetModuleFileNameW(h, path, 1024), 0u);
  EXPECT_NE(U8(W(path)).find("common_tests"), std::string::npos) << U8(W(path));
}

struct FileCase {
  std::string name;
  std::string strHexBytes;
  std::u16string strText;
};
std::ostream& operator<<(std::ostream& os, const FileCase& c) {
  return os << c.name;
}

class ReadTextFileTest : public ::testing::TestWithParam<FileCase> {};

TEST_P(ReadTextFileTest, DecodesByMark) {
  jvxtest::TempDir dir;
  const fs::path file = dir.path() / "t.txt";
  jvxtest::WriteFileBytes(file, jvxtest::FromHex(GetParam().strHexBytes));
  // Preset to a value the case does not expect, so Ok can only come from the call.
  ETextFileRead result = ETextFileRead::Missing;
  const W text = ReadTextFileToString(Wide(file.string()).c_str(), &result);
  // Built with the explicit length, so a stray null inside the text would make the comparison fail
  // instead of cutting it short.
  EXPECT_EQ(std::u16string(text.c_str(), text.GetLength()), GetParam().strText);
  EXPECT_EQ(result, ETextFileRead::Ok);
}

// Only the mark FF FE selects UTF-16; everything else is read as UTF-8. The bytes 3D D8 00 DE are
// the units D83D DE00, one character. A single last byte 42 still counts as 'B'. The UTF-8 mark is
// not removed and arrives as U+FEFF, so parsers must expect it. FE and FF are not valid in UTF-8,
// and each becomes U+FFFD.
INSTANTIATE_TEST_SUITE_P(
    Encodings,
    ReadTextFileTest,
    ::testing::Values(FileCase{"utf16le_bom", "ff fe 41 00 e9 00 3d d8 00 de",
                               u"A\u00e9\U0001F600"},
                      FileCase{"utf16le_stops_at_null", "ff fe 41 00 00 00 42 00", u"A"},
                      FileCase{"utf16le_odd_last_byte", "ff fe 41 00 42", u"AB"},
                      FileCase{"utf8_no_bom", "7b 7d c3 a9", u"{}\u00e9"},
                      FileCase{"utf8_bom_kept", "ef bb bf 61", u"\ufeffa"},
                      FileCase{"utf8_stops_at_zero", "61 62 00 63", u"ab"},
                      FileCase{"big_endian_mark_is_not_utf16", "fe ff 41", u"\ufffd\ufffdA"}),
    jvxtest::CaseName());

// The text is empty in all four calls, so only the result tells them apart. The same variable
// serves throughout, and each expected value differs from the one before it, so a call that forgot
// to set it would fail.
TEST(ReadTextFile, TellsEmptyFromMissingFromUnreadable) {
  jvxtest::TempDir dir;
  const fs::path empty = dir.path() / "empty.json";
  jvxtest::WriteFileBytes(empty, "");
  ETextFileRead result = ETextFileRead::Ok;
  EXPECT_TRUE(ReadTextFileToString(Wide(empty.string()).c_str(), &result).IsEmpty());
  EXPECT_EQ(result, ETextFileRead::Empty);

  EXPECT_TRUE(
      ReadTextFileToString(Wide((dir.path() / "none").string()).c_str(), &result).IsEmpty());
  EXPECT_EQ(result, ETextFileRead::Missing);

  // A folder exists but cannot be read as a file.
  EXPECT_TRUE(ReadTextFileToString(Wide(dir.str()).c_str(), &result).IsEmpty());
  EXPECT_EQ(result, ETextFileRead::Unreadable);

  EXPECT_TRUE(ReadTextFileToString(nullptr, &result).IsEmpty());
  EXPECT_EQ(result, ETextFileRead::Missing);
}

TEST(ReadTextFile, APipeADeviceOrAFilePastTheBoundIsUnreadable) {
  jvxtest::TempDir dir;
  const fs::path fifo = dir.path() / "fifo.json";
  // Opening a pipe for reading normally waits for a writer, and none ever comes here. A reader
  // that opened it like a plain file would hang this test.
  ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
  const fs::path zero = dir.path() / "zero.json";
  // This device never ends, so reading until the end would not finish.
  fs::create_symlink("/dev/zero", zero);
  const fs::path past = dir.path() / "past.json";
  jvxtest::WriteFileBytes(past, std::string(kMaxDataFileBytes + 1, 'a'));
  for (const fs::path& file : {fifo, zero, past}) {
    ETextFileRead result = ETextFileRead::Ok;
    EXPECT_TRUE(ReadTextFileToString(Wide(file.string()).c_str(), &result).IsEmpty()) << file;
    EXPECT_EQ(result, ETextFileRead::Unreadable) << file;
  }
  // The bound itself is still allowed. Each 'a' is one byte and one UTF-16 unit, so the text
  // length must equal the byte count.
  const fs::path at = dir.path() / "at.json";
  jvxtest::WriteFileBytes(at, std::string(kMaxDataFileBytes, 'a'));
  ETextFileRead result = ETextFileRead::Missing;
  EXPECT_EQ(
      kMaxDataFileBytes,
      static_cast<size_t>(ReadTextFileToString(Wide(at.string()).c_str(), &result).GetLength()));
  EXPECT_EQ(result, ETextFileRead::Ok);
}

// On disk the separator is a slash, so the reader has to translate the backslash before opening.
// The result argument may be left out.
TEST(ReadTextFile, BackslashPathsReachTheFile) {
  jvxtest::TempDir dir;
  jvxtest::WriteFileBytes(dir.path() / "a.txt", "ok");
  std::string path = dir.str() + "\\a.txt";
  EXPECT_EQ(ReadTextFileToString(Wide(path).c_str()), u"ok");
}

struct NormalCase {
  std::string name;
  const char16_t* szIn;
  const char16_t* szOut;
};
std::ostream& operator<<(std::ostream& os, const NormalCase& c) {
  return os << c.name;
}

class NormalizePathTest : public ::testing::TestWithParam<NormalCase> {};

TEST_P(NormalizePathTest, ResolvesDotsAndSeparators) {
  EXPECT_EQ(U8(NormalizePathText(GetParam().szIn)), U8(GetParam().szOut));
}

// The work is done on the text alone, and backslashes come out as slashes. In "/a/./b/../c" the
// dot vanishes and ".." takes "b" away, leaving "/a/c". A ".." at the root has nothing to remove
// and is dropped, so "/../../etc" is "/etc". Double and trailing slashes go too.
INSTANTIATE_TEST_SUITE_P(Paths,
                         NormalizePathTest,
                         ::testing::Values(NormalCase{"dots", u"/a/./b/../c", u"/a/c"},
                                           NormalCase{"backslashes", u"C:\\a\\b\\..\\c", u"C:/a/c"},
                                           NormalCase{"above_root", u"/../../etc", u"/etc"},
                                           NormalCase{"doubled", u"/a//b/", u"/a/b"}),
                         jvxtest::CaseName());

class ProgramFilesTest : public jvxtest::PrefixTest {};

// The path must be resolved before it is compared. "/Tovi/../Other" stays below the folder and
// counts, but "/../Users" climbs out although its text begins with the folder. A name that merely
// goes on after the folder's, as with the added "X", does not count, nor does the folder itself.
TEST_F(ProgramFilesTest, BelowEitherProgramFilesFolder) {
  const std::string x64 = jvxwin::KnownFolderPath(FOLDERID_ProgramFilesX64, false);
  const std::string x86 = jvxwin::KnownFolderPath(FOLDERID_ProgramFilesX86, false);
  ASSERT_FALSE(x64.empty());
  ASSERT_FALSE(x86.empty());
  struct {
    std::string path;
    bool bUnder;
  } cases[] = {
      {x64 + "/Tovi/Tovi.exe", true},
      {x86 + "\\Tovi\\addin_Starter.exe", true},
      {x86 + "/Tovi/../Other/a.exe", true},
      {x64 + "/../Users/evil.exe", false},
      {x64 + "X/a.exe", false},
      {x64, false},
      {"relative/a.exe", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsUnderProgramFiles(Wide(c.path).c_str()), c.bUnder) << c.path;
  }
  // Letter case does not matter.
  std::string upper = x64 + "/Tovi/T.exe";
  for (char& ch : upper) {
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char holding a non-ASCII byte can have.
    ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
  }
  EXPECT_TRUE(IsUnderProgramFiles(Wide(upper).c_str()));
  EXPECT_FALSE(IsUnderProgramFiles(nullptr));
}

}  // namespace
