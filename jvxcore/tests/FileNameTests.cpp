// Jvx::CFileName: pieces of the name, the platform folders, module paths, the disk-space test,
// the whole-folder move and the file-location policy record.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <jvxtest/Cases.h>
#include <jvxtest/Files.h>
#include <jvxtest/TempDir.h>
#include <win/folders.h>
#include <win/module.h>
#include <win/utf.h>

#include "jvxkit/JvxFileName.h"

namespace {

namespace fs = std::filesystem;
using Jvx::CFileName;
using Jvx::CFnRangeT;

// Takes both ends because a piece has no terminator of its own: the path of "D:\a\b.txt" is
// followed directly by "\b.txt".
std::u16string Text(CFnRangeT<char16_t> r) {
  return std::u16string(r.begin, r.end);
}

CFileName Name(const char16_t* text) {
  CFileName name;
  name = text;
  return name;
}

// One input text with the expected result of each getter. The fields come in pairs where the
// getter takes a flag: 1 keeps the dot or separator at the cut, 0 leaves it out.
struct PieceCase {
  std::string name;
  const char16_t* text;
  const char16_t* nameOut;
  const char16_t* extDot;
  const char16_t* ext;
  // The body ends at the first dot of the name but pathBody ends at the last one: "a\b.tar.gz"
  // gives "b" here and "a\b.tar" there.
  const char16_t* body;
  const char16_t* path;
  const char16_t* pathSep;
  const char16_t* pathBody;
  const char16_t* pathBodyDot;
};
// Lets a failing test print the case by its name.
std::ostream& operator<<(std::ostream& os, const PieceCase& c) {
  return os << c.name;
}

class FileNamePieceTest : public ::testing::TestWithParam<PieceCase> {};

TEST_P(FileNamePieceTest, CutsTheText) {
  const PieceCase& c = GetParam();
  const CFileName name = Name(c.text);
  // The name and the extension run to the end of the text, so a terminated pointer is enough for
  // them. The other pieces can stop earlier and come as ranges.
  EXPECT_EQ(std::u16string(name.GetName()), c.nameOut);
  EXPECT_EQ(std::u16string(name.GetExt(1)), c.extDot);
  EXPECT_EQ(std::u16string(name.GetExt(0)), c.ext);
  EXPECT_EQ(Text(name.GetBody()), c.body);
  EXPECT_EQ(Text(name.GetPath(0)), c.path);
  EXPECT_EQ(Text(name.GetPath(1)), c.pathSep);
  EXPECT_EQ(Text(name.GetPathBody(0)), c.pathBody);
  EXPECT_EQ(Text(name.GetPathBody(1)), c.pathBodyDot);
  // Pointers lie inside the name's own text.
  EXPECT_GE(name.GetName(), name.c_str());
  // Without an extension the pointer may stand on the terminator, hence less-or-equal.
  EXPECT_LE(name.GetExt(0), name.c_str() + name.GetLength());
}

// The search for a dot stays behind the last separator, so "x.d\file" has no extension. A leading
// dot counts as the start of the extension, which leaves ".profile" with an empty body. With no
// file name, as in "D:\a\", the path body keeps its trailing separator.
INSTANTIATE_TEST_SUITE_P(
    FileName,
    FileNamePieceTest,
    ::testing::Values(PieceCase{"full", u"D:\\a\\b.txt", u"b.txt", u".txt", u"txt", u"b", u"D:\\a",
                                u"D:\\a\\", u"D:\\a\\b", u"D:\\a\\b."},
                      PieceCase{"two_dots", u"a\\b.tar.gz", u"b.tar.gz", u".gz", u"gz", u"b", u"a",
                                u"a\\", u"a\\b.tar", u"a\\b.tar."},
                      PieceCase{"bare", u"b.txt", u"b.txt", u".txt", u"txt", u"b", u"", u"", u"b",
                                u"b."},
                      PieceCase{"folder_only", u"D:\\a\\", u"", u"", u"", u"", u"D:\\a", u"D:\\a\\",
                                u"D:\\a\\", u"D:\\a\\"},
                      PieceCase{"dot_in_folder", u"x.d\\file", u"file", u"", u"", u"file", u"x.d",
                                u"x.d\\", u"x.d\\file", u"x.d\\file"},
                      PieceCase{"trailing_dot", u"file.", u"file.", u".", u"", u"file", u"", u"",
                                u"file", u"file."},
                      PieceCase{"dot_file", u"D:\\d\\.profile", u".profile", u".profile",
                                u"profile", u"", u"D:\\d", u"D:\\d\\", u"D:\\d\\", u"D:\\d\\."},
                      PieceCase{"forward", u"/srv/x/y.z", u"y.z", u".z", u"z", u"y", u"/srv/x",
                                u"/srv/x/", u"/srv/x/y", u"/srv/x/y."},
                      PieceCase{"empty", u"", u"", u"", u"", u"", u"", u"", u"", u""}),
    jvxtest::CaseName());

TEST(FileName, ValueSemanticsAndSlash) {
  CFileName a = Name(u"D:\\x");
  CFileName copy(a);
  EXPECT_EQ(copy.GetCData(), u"D:\\x");
  CFileName moved(std::move(a));
  EXPECT_EQ(moved.GetCData(), u"D:\\x");
  EXPECT_TRUE(a.IsEmpty());  // NOLINT: the moved-from name is empty by contract
  const CFileName& same = copy;
  copy = same;
  EXPECT_EQ(copy.GetCData(), u"D:\\x");
  copy.MakeSlash();
  EXPECT_EQ(copy.GetCData(), u"D:\\x\\");
  // A second call must not add another separator.
  copy.MakeSlash();
  EXPECT_EQ(copy.GetCData(), u"D:\\x\\");
  CFileName empty;
  // An empty name stays empty, since a lone separator would turn it into the root folder.
  empty.MakeSlash();
  EXPECT_TRUE(empty.IsEmpty());
  // Deleting through the base pointer is defined behavior only while the base destructor is
  // virtual, so this guards that property.
  Jvx::CStringT<char16_t>* base = new CFileName(Name(u"destroyed through the base"));
  delete base;
  EXPECT_EQ(CFileName::GetToviRoomsLogCount(), 5);
}

class FileNameFolderTest : public jvxtest::PrefixTest {};

TEST_F(FileNameFolderTest, PlatformFolders) {
  CFileName name;
  name.GetTempPathW();
  ASSERT_FALSE(name.IsEmpty());
  // The temporary folder ends in a separator, so a file name can be appended directly. The module
  // folder tested below has none.
  EXPECT_TRUE(name.GetCData().back() == u'/' || name.GetCData().back() == u'\\');
  name.GetWindowsDirectoryW();
  EXPECT_EQ(jvxwin::Utf16ToUtf8(name.GetCData()), jvxwin::CsidlPath(CSIDL_WINDOWS));
  name.GetSystemDirectoryW();
  EXPECT_EQ(jvxwin::Utf16ToUtf8(name.GetCData()), jvxwin::CsidlPath(CSIDL_SYSTEM));
  EXPECT_EQ(name.IsExists(), 1);
  name = u"/no/such/thing/here";
  EXPECT_EQ(name.IsExists(), 0);
}

TEST_F(FileNameFolderTest, CurrentAndFullPaths) {
  // The current folder belongs to the whole process, so it is saved here and put back before the
  // test ends; otherwise later tests would resolve relative paths from the wrong place.
  const fs::path before = fs::current_path();
  jvxtest::TempDir dir("jvxcwd");
  CFileName name;
  name = jvxwin::Utf8ToUtf16(dir.str());
  ASSERT_EQ(name.SetCurrentDirectoryW(), 1);
  CFileName cwd;
  cwd.GetCurrentDirectoryW();
  // The system reports the current folder with links resolved, so the expected path is made
  // canonical too.
  EXPECT_EQ(fs::path(jvxwin::NativePath(cwd.GetCData())), fs::canonical(dir.path()));
  CFileName full;
  // The relative text is joined to the current folder and its backslash becomes a forward slash.
  full.GetFullPathNameW(u"sub\\f.txt");
  EXPECT_EQ(full.GetCData(), cwd.GetCData() + u"/sub/f.txt");

  // A current folder that does not fit 260 units leaves the name empty.
  fs::path deep = dir.path();
  // Each round adds 61 characters, a separator and a 60-character name, so the path passes the
  // limit while its single names stay short enough for the file system.
  while (deep.string().size() < 300) {
    deep /= std::string(60, 'd');
  }
  fs::create_directories(deep);
  ASSERT_EQ(::chdir(deep.c_str()), 0);
  // The old text proves that a failed call clears the name and does not just leave it alone.
  cwd = u"old";
  cwd.GetCurrentDirectoryW();
  EXPECT_TRUE(cwd.IsEmpty());
  // A relative name needs the current folder, so the same limit makes this fail as well.
  full.GetFullPathNameW(u"x");
  EXPECT_TRUE(full.IsEmpty());
  fs::current_path(before);
  EXPECT_EQ(Name(u"/no/such/folder").SetCurrentDirectoryW(), 0);
}

TEST_F(FileNameFolderTest, ModulePaths) {
  CFileName exe;
  exe.GetExecutablePath();
  ASSERT_FALSE(exe.IsEmpty());
  // On Linux this entry is a link to the running program, which gives an expected path independent
  // of the class under test.
  EXPECT_EQ(fs::path(jvxwin::NativePath(exe.GetCData())), fs::canonical("/proc/self/exe"));

  CFileName file;
  // A null module stands for the executable while the default policy is in force.
  file.GetModuleFileNameW(nullptr);
  EXPECT_EQ(file.GetCData(), exe.GetCData());

  CFileName folder;
  folder.GetModuleFilePath(nullptr);
  const std::u16string exeText = exe.GetCData();
  // The folder is the text before the last separator of either kind, without that separator.
  EXPECT_EQ(folder.GetCData(), exeText.substr(0, exeText.find_last_of(u"\\/")));
  CFileName cert;
  cert.GetAppPubCertPath();
  EXPECT_EQ(cert.GetCData(), folder.GetCData());

  CFileName sibling;
  sibling.GetSiblingModuleFileName(u"y.dll", nullptr);
  EXPECT_EQ(sibling.GetCData(), folder.GetCData() + u"/y.dll");

  // With the library module chosen, the folder is that of libjvxcore.
  Jvx::FileLocationPolicy policy;
  // The policy is shared by the whole process. It is set for one call and the default goes back
  // before the result is checked, so the tests that follow do not inherit it.
  policy.useLibraryModule = 1;
  Jvx::SetFileLocationPolicy(policy);
  folder.GetModuleFilePath(nullptr);
  Jvx::SetFileLocationPolicy(Jvx::FileLocationPolicy());
  EXPECT_TRUE(fs::exists(fs::path(jvxwin::NativePath(folder.GetCData())) / "libjvxcore.so"))
      << jvxwin::Utf16ToUtf8(folder.GetCData());
}

TEST_F(FileNameFolderTest, DiskSpace) {
  const std::u16string file = jvxwin::Utf8ToUtf16((prefix() / "f.txt").string());
  // An empty path is refused even when no bytes are asked for.
  EXPECT_FALSE(CFileName::HasEnoughDiskSpace(Jvx::CStringW(), 0));
  EXPECT_TRUE(CFileName::HasEnoughDiskSpace(Jvx::CStringW(file.c_str()), 1));
  // This is the largest 64-bit value, more than a real volume has free. The unreadable volume
  // below gets the same size, so its true result cannot come from a comparison of sizes.
  EXPECT_FALSE(CFileName::HasEnoughDiskSpace(Jvx::CStringW(file.c_str()), ~uint64_t{0}));
  // A volume that cannot be read is assumed to have room.
  EXPECT_TRUE(CFileName::HasEnoughDiskSpace(Jvx::CStringW(u"/no/such/volume/f"), ~uint64_t{0}));
}

TEST_F(FileNameFolderTest, MoveFolder) {
  const fs::path src = prefix() / "src";
  fs::create_directories(src / "inner");
  jvxtest::WriteFileBytes(src / "inner" / "f.txt", "payload");
  const Jvx::CStringW from(jvxwin::Utf8ToUtf16(src.string()).c_str());
  const Jvx::CStringW to(jvxwin::Utf8ToUtf16((prefix() / "dst").string()).c_str());
  // The destination does not exist yet, so the folder takes that name: "src" becomes "dst" with
  // its tree intact.
  ASSERT_TRUE(CFileName::MoveFolder(from, to));
  EXPECT_FALSE(fs::exists(src));
  EXPECT_EQ(jvxtest::ReadFileBytes(prefix() / "dst" / "inner" / "f.txt"), "payload");

  // Into an existing folder it goes under its own name; an item already there is not replaced.
  fs::create_directories(src);
  fs::create_directories(prefix() / "box" / "src");
  // The file makes the occupied target recognizable: it would be lost if the move replaced the
  // folder.
  jvxtest::WriteFileBytes(prefix() / "box" / "src" / "keep", "k");
  const Jvx::CStringW box(jvxwin::Utf8ToUtf16((prefix() / "box").string()).c_str());
  // Since "box" exists, the real target is "box/src", which is taken. The call must fail with
  // source and target both unchanged.
  EXPECT_FALSE(CFileName::MoveFolder(from, box));
  EXPECT_TRUE(fs::exists(src));
  EXPECT_EQ(jvxtest::ReadFileBytes(prefix() / "box" / "src" / "keep"), "k");
  // With the name free again, the identical call succeeds, so the earlier failure came from the
  // collision alone.
  fs::remove_all(prefix() / "box" / "src");
  EXPECT_TRUE(CFileName::MoveFolder(from, box));
  EXPECT_TRUE(fs::is_directory(prefix() / "box" / "src"));

  const std::u16string tooLong(511, u'a');
  EXPECT_FALSE(CFileName::MoveFolder(Jvx::CStringW(tooLong.c_str()), to));
  EXPECT_FALSE(CFileName::MoveFolder(Jvx::CStringW(u"/no/such/source"), to));
}

TEST(FileLocationPolicy, DefaultsAndCopy) {
  const Jvx::FileLocationPolicy defaults;
  EXPECT_EQ(defaults.productFolderName, "Tovi");
  EXPECT_EQ(defaults.configVendorKey, "ToviUMX");
  EXPECT_EQ(defaults.configInstallKey, "PerInstall");
  EXPECT_EQ(defaults.extraText2, ".tovisdk");
  EXPECT_EQ(defaults.extraInt1, 3);
  EXPECT_EQ(defaults.extraInt2, 2);

  Jvx::FileLocationPolicy changed;
  changed.productFolderName = "P";
  changed.localDataMode = 1;
  changed.extraText3 = "kept";
  Jvx::SetFileLocationPolicy(changed);
  EXPECT_EQ(Jvx::GetFileLocationPolicy().productFolderName, "P");
  EXPECT_EQ(Jvx::GetFileLocationPolicy().localDataMode, 1);
  EXPECT_EQ(Jvx::GetFileLocationPolicy().extraText3, "kept");
  // Hands the current record back to its own setter. If the getter returns a reference to the
  // stored record, this is a self-assignment, and the text must survive it.
  Jvx::SetFileLocationPolicy(Jvx::GetFileLocationPolicy());
  EXPECT_EQ(Jvx::GetFileLocationPolicy().productFolderName, "P");
  // Restores the defaults for the rest of the process.
  Jvx::SetFileLocationPolicy(defaults);
  EXPECT_EQ(Jvx::GetFileLocationPolicy().productFolderName, "Tovi");
}

}  // namespace

namespace {

// A folder on another volume than the temporary folders, when the machine has one.
class OtherVolumeTest : public jvxtest::PrefixTest {
 protected:
  // Two paths lie on different volumes when their st_dev values differ. The test is skipped if the
  // second folder is missing, cannot be examined or shares the volume, because a plain rename
  // would then do and the copying path would go untested.
  void SetUp() override {
    std::error_code ec;
    const fs::path shm = "/dev/shm";
    struct stat a {};
    struct stat b {};
    if (!fs::is_directory(shm, ec) || ::stat(shm.c_str(), &a) != 0 ||
        ::stat(prefix().c_str(), &b) != 0 || a.st_dev == b.st_dev) {
      GTEST_SKIP() << "no second volume";
    }
    // mkdtemp writes the final name over the six X characters, so this must be a writable array
    // and not a pointer to a literal.
    char name[] = "/dev/shm/jvxvolXXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    m_other = name;
  }
  // GoogleTest calls this even when SetUp skipped the test, and m_other is then still empty. The
  // error_code overload reports a failed removal without throwing.
  void TearDown() override {
    std::error_code ec;
    if (!m_other.empty()) {
      fs::remove_all(m_other, ec);
    }
  }
  fs::path m_other;
};

// A rename cannot cross volumes, so the move has to copy the tree and then delete the source. One
// file at the top and one in a subfolder show that the copy goes down the tree.
TEST_F(OtherVolumeTest, MoveFolderAcrossVolumes) {
  const fs::path src = prefix() / "src";
  fs::create_directories(src / "inner");
  jvxtest::WriteFileBytes(src / "inner" / "f.txt", "payload");
  jvxtest::WriteFileBytes(src / "top.txt", "top");
  const fs::path dst = m_other / "dst";
  ASSERT_TRUE(CFileName::MoveFolder(Jvx::CStringW(jvxwin::Utf8ToUtf16(src.string()).c_str()),
                                    Jvx::CStringW(jvxwin::Utf8ToUtf16(dst.string()).c_str())));
  EXPECT_FALSE(fs::exists(src));
  EXPECT_EQ(jvxtest::ReadFileBytes(dst / "inner" / "f.txt"), "payload");
  EXPECT_EQ(jvxtest::ReadFileBytes(dst / "top.txt"), "top");

  // A link in the tree stays behind with its folder: the move is not complete, nothing is lost.
  fs::create_directories(src);
  jvxtest::WriteFileBytes(src / "a.txt", "a");
  fs::create_symlink(prefix(), src / "link");
  const fs::path dst2 = m_other / "dst2";
  EXPECT_FALSE(CFileName::MoveFolder(Jvx::CStringW(jvxwin::Utf8ToUtf16(src.string()).c_str()),
                                     Jvx::CStringW(jvxwin::Utf8ToUtf16(dst2.string()).c_str())));
  EXPECT_TRUE(fs::is_symlink(src / "link"));
  // A false result therefore does not mean that nothing happened: the plain file has already
  // reached the destination.
  EXPECT_EQ(jvxtest::ReadFileBytes(dst2 / "a.txt"), "a");
}

}  // namespace
