/*
 * Pins down the launcher's path, prefix, folder and Windows version helpers, largely through
 * tables of inputs that sit on their edges: empty, null, trailing separator, full buffer. The
 * tests that depend on the registry open a temporary prefix first, write the values the helper
 * reads into its machine key, and then call the helper. The last test stands apart and checks only
 * the width of the time type.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include <win/registry.h>
#include <windows.h>

#include "LauncherFixture.h"
#include "ToviWindowsUtil.h"
#include "jvxtest/TempDir.h"

namespace {

using namespace tovi_windows_util;

// The result is the index of the separator: in "C:\a\b.txt" the last one is at 4. One at the very
// end is skipped, so "C:\a\b\" also gives 4 and not 6. 0 stands for none found, which is also the
// answer for a lone separator.
TEST(FindLastSeparator, IgnoresATrailingSeparator) {
  struct {
    const char16_t* szPath;
    size_t nExpected;
  } const cases[] = {
      {u"C:\\a\\b.txt", 4}, {u"C:\\a\\b\\", 4}, {u"C:/a/b/", 4}, {u"name", 0},
      {u"\\", 0},           {u"", 0},           {u"a\\", 0},     {u"a/b\\c", 3},
  };
  for (const auto& c : cases) {
    const std::u16string s(c.szPath);
    EXPECT_EQ(c.nExpected, FindLastSeparator(s.c_str(), s.size())) << s.size();
  }
  // A null pointer gives 0 even with a length that claims characters.
  EXPECT_EQ(0u, FindLastSeparator(nullptr, 4));
}

TEST(GetDirectoryPart, KeepsTheSeparator) {
  char16_t buffer[kPathBufferSize] = u"C:\\Program Files\\Tovi\\addin_Starter.exe";
  // The buffer is cut in place. 21 is the index of the separator that is kept, one less than the
  // 22 characters that remain.
  EXPECT_EQ(21u, GetDirectoryPart(buffer));
  EXPECT_EQ(std::u16string(u"C:\\Program Files\\Tovi\\"), buffer);
  const std::u16string strName(u"C:\\x\\y.dll");
  EXPECT_EQ(std::u16string(u"y.dll"), GetFileNamePart(strName.c_str(), strName.size()));
  // Without a separator the whole text is the file name.
  EXPECT_EQ(std::u16string(u"plain"), GetFileNamePart(u"plain", 5));
}

TEST(AppendDataFolderName, StopsAtTheBufferLimit) {
  // nLength counts the trailing separator where there is one. The buffer must also hold the
  // terminating null, so 1999 characters are the most a result may have.
  struct {
    size_t nLength;
    bool bTrailing;
    bool bExpected;
  } const cases[] = {
      {10, false, true},    {10, true, true}, {1993, false, true},  // + "\Tovi\" = 1999
      {1994, false, false},                                         // would be 2000
      {1994, true, true},  // the separator is there: + "Tovi\" = 1999
      {1995, true, false},
  };
  for (const auto& c : cases) {
    // The zero fill supplies the terminator, since std::copy below brings none.
    char16_t buffer[kPathBufferSize] = {};
    // One letter fewer when a separator follows, so that the total stays nLength.
    std::u16string s(c.nLength - (c.bTrailing ? 1 : 0), u'a');
    if (c.bTrailing) {
      s += u'\\';
    }
    std::copy(s.begin(), s.end(), buffer);
    EXPECT_EQ(c.bExpected, AppendDataFolderName(buffer)) << c.nLength;
    const std::u16string after(buffer);
    if (c.bExpected) {
      EXPECT_EQ(s + (c.bTrailing ? u"" : u"\\") + u"Tovi\\", after);
      EXPECT_LE(after.size(), kPathBufferSize - 1);
    } else {
      // A refused append leaves the text as it was, with no partial folder name.
      EXPECT_EQ(s, after);
    }
  }
}

TEST(StartsWithNoCase, ComparesUpperCased) {
  const std::u16string strText(u"C:\\Program Files (x86)\\Tovi");
  EXPECT_TRUE(StartsWithNoCase(strText.c_str(), strText.size(), u"c:\\PROGRAM files"));
  EXPECT_TRUE(StartsWithNoCase(strText.c_str(), strText.size(), u""));
  // Differs only at index 10, where the text has a space and the prefix an s.
  EXPECT_FALSE(StartsWithNoCase(strText.c_str(), strText.size(), u"C:\\Programs"));
  EXPECT_FALSE(StartsWithNoCase(strText.c_str(), 4, u"C:\\Program"));  // shorter than the prefix
  // A null text or a length of 0 matches no prefix but must not be read either.
  EXPECT_FALSE(StartsWithNoCase(nullptr, 4, u"C"));
  EXPECT_FALSE(StartsWithNoCase(strText.c_str(), 0, u"C"));
}

TEST(GetProgramFolders, The64BitFolderFollowsTheBitness) {
  jvxtest::TempPrefix prefix;
  launchertest::ProgramFoldersGuard folders;
  HKEY hKey = nullptr;
  // Both builds must write the 64-bit view; a 32-bit one would otherwise store the value where the
  // 64-bit folder isn't kept.
  ASSERT_EQ(ERROR_SUCCESS,
            RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion", 0,
                            nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &hKey, nullptr));
  const std::u16string strDir(u"C:\\Program Files");
  // The size is in bytes and includes the terminator, as REG_SZ asks: (16 + 1) * 2 = 34. The value
  // has no trailing backslash, while the helper's result below has one.
  ASSERT_EQ(ERROR_SUCCESS,
            RegSetValueExW(hKey, u"ProgramFilesDir", 0, REG_SZ,
                           reinterpret_cast<const BYTE*>(strDir.c_str()),
                           static_cast<DWORD>((strDir.size() + 1) * sizeof(char16_t))));
  RegCloseKey(hKey);
  // Both builds run on this 64-bit machine: the 32-bit one through WOW64.
  EXPECT_EQ(u"C:\\Program Files\\", GetProgramFiles64Folder());
  const Jvx::CStringT<char16_t>& x86 = GetProgramFilesX86Folder();
  // Fatal, because the next line would index at -1 in an empty string.
  ASSERT_FALSE(x86.IsEmpty());
  EXPECT_EQ(u'\\', x86[x86.GetLength() - 1]);
}

// The running Windows's version as the prefix's machine records it.
struct WindowsVersionCase {
  DWORD dwMajor;
  DWORD dwMinor;
  bool bWindows7;
  bool bOlderThanVista;
};

TEST(WindowsVersion, SevenIsExactlySixOneAndOlderThanVistaIsBeforeSixZero) {
  const WindowsVersionCase cases[] = {
      {10, 0, false, false}, {6, 3, false, false}, {6, 2, false, false}, {6, 1, true, false},
      {6, 0, false, false},  {5, 2, false, true},  {5, 1, false, true},
  };
  jvxtest::TempPrefix prefix;
  // Asked before the test writes a version, so these two show the default.
  EXPECT_FALSE(IsWindows7());  // the stand-in's own Windows is 10.0
  EXPECT_FALSE(IsOlderThanVista());
  HKEY hKey = nullptr;
  ASSERT_EQ(
      ERROR_SUCCESS,
      RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", 0,
                      nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &hKey, nullptr));
  for (const WindowsVersionCase& c : cases) {
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(hKey, u"CurrentMajorVersionNumber", 0, REG_DWORD,
                                            reinterpret_cast<const BYTE*>(&c.dwMajor), 4));
    // Both numbers must be in place before either helper is asked: between the two writes the key
    // holds the new major with the former minor. As the rows share one key, the helpers have to
    // read it afresh on every call.
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(hKey, u"CurrentMinorVersionNumber", 0, REG_DWORD,
                                            reinterpret_cast<const BYTE*>(&c.dwMinor), 4));
    EXPECT_EQ(c.bWindows7, IsWindows7()) << c.dwMajor << "." << c.dwMinor;
    EXPECT_EQ(c.bOlderThanVista, IsOlderThanVista()) << c.dwMajor << "." << c.dwMinor;
  }
  RegCloseKey(hKey);
}

}  // namespace

namespace {

// Both builds keep a 64-bit time: the 32-bit one through _TIME_BITS=64, so no time passes 2038
// differently in the launcher.
TEST(TimeWidth, TimeIs64BitsInEveryBuild) {
  EXPECT_EQ(8u, sizeof(time_t));
  // The value needs more than 31 bits; in a signed 32-bit time it would wrap to -192522496 and
  // fail the comparison below.
  const time_t tAfter2038 = static_cast<time_t>(4102444800LL);  // 2100-01-01
  EXPECT_GT(tAfter2038, static_cast<time_t>(2147483647LL));
}

}  // namespace
