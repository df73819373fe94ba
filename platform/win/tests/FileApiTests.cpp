/*
 * Runs the wide-character file calls of the Windows layer against a real file system: attributes,
 * full path names, drive types and the relative-path test. The attribute test and the relative
 * part of the path test work inside a temporary directory, and the drive test inside a temporary
 * prefix whose settings it changes; the remaining cases only compare strings. Where the kind of
 * failure matters, GetLastError is read straight after the failing call, before another call can
 * replace the code.
 */
#include <win/fileapi.h>
#include <win/prefix.h>
#include <windows.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "jvxtest/Files.h"
#include "jvxtest/TempDir.h"

namespace fs = std::filesystem;

namespace {
// Copies each byte into one UTF-16 unit, so the conversion is right only for ASCII text.
std::u16string W(const std::string& s) {
  return std::u16string(s.begin(), s.end());
}

// On success the call returns the length without the NUL, but for a short buffer it returns the
// size needed. So 0 and anything from 512 up both mean that buf holds no path, and a marker that
// no case expects comes back.
std::u16string FullPath(const std::u16string& name) {
  char16_t buf[512];
  const DWORD n = GetFullPathNameW(name.c_str(), 512, buf, nullptr);
  return n == 0 || n >= 512 ? u"<fail>" : std::u16string(buf, n);
}
}  // namespace

TEST(FileApi, AttributesOfFilesFoldersLinksAndMissingItems) {
  jvxtest::TempDir dir;
  jvxtest::WriteFileBytes(dir.path() / "f.txt", "x");
  fs::create_directory(dir.path() / "d");
  fs::create_symlink(dir.path() / "d", dir.path() / "link");

  EXPECT_EQ(GetFileAttributesW(W(dir.str() + "/f.txt").c_str()), FILE_ATTRIBUTE_ARCHIVE);
  // '\' is a separator at the file-system boundary.
  EXPECT_EQ(GetFileAttributesW(W(dir.str() + "\\d").c_str()), FILE_ATTRIBUTE_DIRECTORY);
  // A link to a folder carries the directory bit of its target along with the reparse bit.
  EXPECT_EQ(GetFileAttributesW(W(dir.str() + "/link").c_str()),
            FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT);

  EXPECT_EQ(GetFileAttributesW(W(dir.str() + "/missing").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // f.txt is a regular file, so the path breaks before its last element, which gives a different
  // error from a last element that is merely missing.
  EXPECT_EQ(GetFileAttributesW(W(dir.str() + "/f.txt/x").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(GetFileAttributesW(u""), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesW(nullptr), INVALID_FILE_ATTRIBUTES);
}

TEST(FileApi, FullPathNames) {
  struct Case {
    std::u16string in, out;
  } cases[] = {
      {u"C:\\a\\.\\b\\..\\c", u"C:\\a\\c"},
      {u"C:/a/b/", u"C:\\a\\b\\"},
      {u"C:", u"C:\\"},
      {u"C:\\..\\..", u"C:\\"},
      {u"\\\\srv\\share\\x\\..\\y", u"\\\\srv\\share\\y"},
      {u"/tmp/./a/../b", u"/tmp/b"},
      {u"\\tmp\\b", u"/tmp/b"},
      {u"\\\\?\\C:\\a\\..", u"\\\\?\\C:\\a\\.."},
      // The last element loses its trailing dots and blanks; the ones before keep theirs.
      {u"C:\\a\\b.", u"C:\\a\\b"},
      {u"C:\\a\\b. . ", u"C:\\a\\b"},
      {u"C:\\a. \\b.txt", u"C:\\a. \\b.txt"},
      {u"C:\\a\\b \\", u"C:\\a\\b \\"},  // a trailing separator keeps the blank
      {u"/tmp/b..", u"/tmp/b"},
      {u"\\\\?\\C:\\a\\b.", u"\\\\?\\C:\\a\\b."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FullPath(c.in), c.out) << std::string(c.in.begin(), c.in.end());
  }
  jvxtest::TempDir dir;
  const fs::path old = fs::current_path();
  fs::current_path(dir.path());
  // Read back from the system because the temporary path may run through a link, while the current
  // directory is reported resolved.
  const std::string cwd = fs::current_path().string();
  EXPECT_EQ(FullPath(u"x\\..\\y.txt"), W(cwd + "/y.txt"));
  fs::current_path(old);
}

TEST(FileApi, FullPathBufferSizesAndFilePart) {
  char16_t small[4];
  EXPECT_EQ(GetFullPathNameW(u"C:\\abc", 4, small, nullptr), 7u);  // needed, with the NUL
  char16_t buf[16];
  LPWSTR part = nullptr;
  // Fifteen characters and the NUL fill buf exactly; the returned count leaves the NUL out.
  EXPECT_EQ(GetFullPathNameW(u"C:\\dir\\file.txt", 16, buf, &part), 15u);
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(std::u16string(part), u"file.txt");
  EXPECT_EQ(GetFullPathNameW(u"", 16, buf, nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));
}

TEST(FileApi, DriveTypesComeFromThePrefix) {
  jvxtest::TempPrefix prefix;
  EXPECT_EQ(GetDriveTypeW(u"C:/"), static_cast<UINT>(DRIVE_FIXED));
  EXPECT_EQ(GetDriveTypeW(u"c:\\"), static_cast<UINT>(DRIVE_FIXED));
  EXPECT_EQ(GetDriveTypeW(u"Q:/"), static_cast<UINT>(DRIVE_NO_ROOT_DIR));
  // The setting is a list of drive letters, and the same query for Q changes its answer at once.
  ASSERT_TRUE(jvxwin::SetSettingString("drives", "CQ"));
  EXPECT_EQ(GetDriveTypeW(u"Q:/"), static_cast<UINT>(DRIVE_FIXED));
  EXPECT_EQ(GetDriveTypeW(u"/"), static_cast<UINT>(DRIVE_FIXED));
  EXPECT_EQ(GetDriveTypeW(u"/no/such/folder"), static_cast<UINT>(DRIVE_NO_ROOT_DIR));
}

TEST(FileApi, PathIsRelative) {
  EXPECT_TRUE(PathIsRelativeW(u"a\\b"));
  EXPECT_TRUE(PathIsRelativeW(u""));
  EXPECT_TRUE(PathIsRelativeW(nullptr));
  // A digit is no drive letter, so this is relative, while D:a is not, even without a separator
  // after the colon.
  EXPECT_TRUE(PathIsRelativeW(u"1:x"));
  EXPECT_FALSE(PathIsRelativeW(u"\\a"));
  EXPECT_FALSE(PathIsRelativeW(u"/a"));
  EXPECT_FALSE(PathIsRelativeW(u"\\\\srv\\share"));
  EXPECT_FALSE(PathIsRelativeW(u"D:a"));
}
