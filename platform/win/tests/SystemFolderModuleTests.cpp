// System libraries loaded by their full path in the system folder, as careful callers do.
#include <gtest/gtest.h>
#include <win/folders.h>
#include <win/module.h>
#include <win/utf.h>
#include <win/version.h>

#include <string>

#include "jvxtest/TempDir.h"

namespace {

class SystemFolderModules : public jvxtest::PrefixTest {};

// Joins the system folder and version.dll with a backslash, a slash and a doubled slash; the three
// spellings must lead to the same module.
TEST_F(SystemFolderModules, ASystemLibraryInTheSystemFolderIsTheStandIn) {
  char16_t szSystem[1024] = {};
  ASSERT_GT(GetSystemDirectoryW(szSystem, 1024), 0u);
  for (const char16_t* szSep : {u"\\", u"/", u"//"}) {
    const std::u16string strPath = std::u16string(szSystem) + szSep + u"version.dll";
    HMODULE h = LoadLibraryExW(strPath.c_str(), nullptr, 0);
    ASSERT_NE(h, nullptr) << jvxwin::NativePath(strPath);
    // Equal addresses show that the loaded module hands out the very function this program is
    // linked with, not a second implementation.
    EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(h, "GetFileVersionInfoSizeW")),
              reinterpret_cast<void*>(&GetFileVersionInfoSizeW));
    EXPECT_EQ(h, GetModuleHandleW(u"version.dll"));
    // Balances the load of this round, so the next spelling starts from the same state.
    EXPECT_TRUE(FreeLibrary(h));
  }
}

// The right name in another folder fails, and so does another name in the right folder: both parts
// of the path have to match.
TEST_F(SystemFolderModules, OtherFoldersAndOtherNamesAreNot) {
  char16_t szSystem[1024] = {};
  ASSERT_GT(GetSystemDirectoryW(szSystem, 1024), 0u);
  jvxtest::TempDir dir;
  const std::u16string strElsewhere = jvxwin::Utf8ToUtf16(dir.str()) + u"/version.dll";
  EXPECT_EQ(LoadLibraryExW(strElsewhere.c_str(), nullptr, 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  const std::u16string strOther = std::u16string(szSystem) + u"\\planDesk64.dll";
  EXPECT_EQ(LoadLibraryExW(strOther.c_str(), nullptr, 0), nullptr);
}

}  // namespace
