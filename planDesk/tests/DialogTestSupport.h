#pragma once
// What the dialog tests share: a prefix with the resource package, the global state with a
// profile of the test's choosing, the virtual clock and no drivers left over.

#include <UIlib.h>
#include <common/ResourceLoader.h>
#include <gtest/gtest.h>
#include <strbank/strbank.h>
#include <win/gdi.h>
#include <win/prefix.h>
#include <win/utf.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "dialogs/ScreenUtils.h"
#include "jvxkit/JvxStringConvert.h"
#include "jvxtest/HighContrast.h"
#include "jvxtest/Layout.h"
#include "jvxtest/TempDir.h"
#include "scheduler/CoreSeams.h"
#include "scheduler/GlobalInfo.h"

namespace dialogtest {

using W = Jvx::CStringT<char16_t>;
using namespace DuiLib::Automation;

inline std::string U8(const std::u16string& s) {
  return jvxwin::Utf16ToUtf8(s);
}
inline W Res(UINT nId) {
  return LoadResStringEx(nId);
}

class DialogTest : public jvxtest::PrefixTest {
 protected:
  // Tests force the window library's high-contrast mode; each test's forcing ends with it.
  jvxtest::HighContrastGuard m_highContrast;
  void SetUp() override {
    jvxwin::UseVirtualClock(true);
    // A limited user: links go to the shell of this process (run/shell.log).
    jvxwin::SetSettingInt("elevationType", 3);
    ClearDrivers();
    ResetPreferredFontCheckForTesting();
    DuiLib::CAccessibility::ClearEvents();
    DuiLib::CAccessibility::ResetSupportedForTesting();
    m_pGlobal = std::make_unique<CGlobalInfo>();
    const std::filesystem::path package(KOPRC_PACKAGE);
    ASSERT_TRUE(m_pGlobal->LoadFromFolder(
        jvxwin::Utf8ToUtf16(package.parent_path().string()).c_str(), u"koprc.dll"));
    m_pGlobal->InitDuiResource();
    ASSERT_NE(0, StrbankStartup(m_pGlobal->GetResDll(), 5000));
  }
  void TearDown() override {
    ClearDrivers();
    // The core's seams back at their defaults for the next test.
    SetWarningDialogFactory(nullptr);
    SetWarningShouldShow(nullptr);
    SetAboutDialogFactory(nullptr);
    SetTemplateCheckWindowFactory(nullptr);
    SetAccNotifyCenterStatics({});
    m_pGlobal.reset();
    if (m_hRes) {
      FreeLibrary(m_hRes);
    }
    DuiLib::CAccessibility::ResetSupportedForTesting();
    jvxwin::UseVirtualClock(false);
  }
  // No global information object: the resource package stays, through a module of the test.
  void DropGlobal() {
    m_pGlobal.reset();
    m_hRes = LoadLibraryExW(jvxwin::Utf8ToUtf16(KOPRC_PACKAGE).c_str(), nullptr,
                            LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(m_hRes, nullptr);
    DuiLib::CPaintManagerUI::SetResourceDll(reinterpret_cast<HINSTANCE>(m_hRes));
    ASSERT_NE(0, StrbankStartup(m_hRes, 5000));
  }
  // The signed-in user's profile from JSON text.
  void SetProfile(const std::string& strJson) {
    m_pGlobal->UpdateProfile(Jvx::A2BT<65001, char, char16_t>(strJson));
  }
  // A visible top-level window of a class of the test's naming.
  static HWND MakeWindow(const char16_t* szClass, RECT rc, DWORD dwStyle = WS_POPUP | WS_VISIBLE) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = szClass;
    RegisterClassExW(&wc);
    return CreateWindowExW(0, szClass, u"owner", dwStyle, rc.left, rc.top, rc.right - rc.left,
                           rc.bottom - rc.top, nullptr, nullptr, nullptr, nullptr);
  }
  static void Pump() { jvxwin::Advance(0); }
  // Saves a window's picture into the prefix; with JVX_KEEP_PICTURES set, a copy goes to that
  // folder too (with its layout report), for a person to look at after the prefix is gone.
  static bool Picture(HWND hWnd, const std::string& strName) {
    if (!SavePicture(hWnd, strName)) {
      return false;
    }
    if (const char* szKeep = std::getenv("JVX_KEEP_PICTURES")) {
      for (const char* szKind : {".svg", ".layout.txt"}) {
        std::error_code ec;
        std::filesystem::copy_file(jvxwin::PrefixPath("run/pictures/" + strName + szKind),
                                   std::filesystem::path(szKeep) / (strName + szKind),
                                   std::filesystem::copy_options::overwrite_existing, ec);
      }
    }
    return true;
  }

  // The window painted afresh, then its picture.
  static bool FreshPicture(HWND hWnd, const std::string& strName) {
    ::InvalidateRect(hWnd, nullptr, FALSE);
    Pump();
    return Picture(hWnd, strName);
  }

  std::unique_ptr<CGlobalInfo> m_pGlobal;
  HMODULE m_hRes = nullptr;
};

}  // namespace dialogtest
