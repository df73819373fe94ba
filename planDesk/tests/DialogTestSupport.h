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
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <regex>
#include <string>

#include "common/JsonText.h"
#include "dialogs/DialogFactories.h"
#include "dialogs/PluginAccNotifyWnd.h"
#include "dialogs/ScreenUtils.h"
#include "jvxkit/JvxStringConvert.h"
#include "jvxtest/Cases.h"
#include "jvxtest/Dpi.h"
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

// A dialog's shape at a dpi: one row of a picture table.
struct ShapeAtDpi {
  const char* szShape;
  int nDpi;
  // "chosen72-dpi144", the picture's name after the dialog's.
  std::string Name() const { return std::string(szShape) + "-dpi" + std::to_string(nDpi); }
};

inline std::ostream& operator<<(std::ostream& os, const ShapeAtDpi& c) {
  return os << c.Name();
}

// Every shape at every dpi, 100 %, 125 % and 150 % unless given.
inline std::vector<ShapeAtDpi> ShapesAtDpis(std::initializer_list<const char*> shapes,
                                            std::initializer_list<int> dpis = {96, 120, 144}) {
  std::vector<ShapeAtDpi> vec;
  for (const char* szShape : shapes) {
    for (int nDpi : dpis) {
      vec.push_back(ShapeAtDpi{szShape, nDpi});
    }
  }
  return vec;
}

struct ShapeAtDpiName {
  std::string operator()(const ::testing::TestParamInfo<ShapeAtDpi>& info) const {
    return jvxtest::SanitizeCaseName(info.param.Name());
  }
};

// A known layout fault of some rows of a picture table; nDpi 0 is every dpi.
struct KnownLayoutFault {
  const char* szShape;
  int nDpi;
  const char* szFault;
};

inline std::vector<std::string> KnownFaultsOf(const std::vector<KnownLayoutFault>& vecTable,
                                              const ShapeAtDpi& c) {
  std::vector<std::string> vec;
  for (const KnownLayoutFault& f : vecTable) {
    if (std::string(f.szShape) == c.szShape && (f.nDpi == 0 || f.nDpi == c.nDpi)) {
      vec.push_back(f.szFault);
    }
  }
  return vec;
}

// The pixels of a logical size at a dpi.
inline int AtDpi(int nLogical, int nDpi) {
  return nLogical * nDpi / 96;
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
  // Saves a window's picture into the prefix (JVX_KEEP_PICTURES keeps a copy once the test ends).
  static bool Picture(HWND hWnd, const std::string& strName) { return SavePicture(hWnd, strName); }

  // The window painted afresh, then its picture.
  static bool FreshPicture(HWND hWnd, const std::string& strName) {
    ::InvalidateRect(hWnd, nullptr, FALSE);
    Pump();
    return Picture(hWnd, strName);
  }

  // The lines of text the window painted itself, as its picture shows them: each line's text,
  // followed by " [bold]" when its font is bold. bRepaint paints it afresh first (not from a
  // driver's step, where the modal loop runs the messages).
  static std::vector<std::string> PaintedTexts(HWND hWnd, bool bRepaint = true) {
    if (bRepaint) {
      ::InvalidateRect(hWnd, nullptr, FALSE);
      Pump();
    }
    const std::string strSvg = DumpSvg(DuiLib::CPaintManagerUI::FromWindow(hWnd));
    std::vector<std::string> vecTexts;
    // Only the drawing names its fonts; the outline of the controls before it does not.
    static const std::regex kText(
        R"re(<text [^>]*font-family="[^"]*"[^>]*font-weight="([0-9]+)"[^>]*>([^<]*)</text>)re");
    for (std::sregex_iterator it(strSvg.begin(), strSvg.end(), kText), end; it != end; ++it) {
      std::string strText = (*it)[2].str();
      for (const auto& [szEntity, szChar] : {std::pair{"&apos;", "'"},
                                             {"&quot;", "\""},
                                             {"&lt;", "<"},
                                             {"&gt;", ">"},
                                             {"&amp;", "&"}}) {
        for (size_t at = strText.find(szEntity); at != std::string::npos;
             at = strText.find(szEntity, at + 1)) {
          strText.replace(at, std::strlen(szEntity), szChar);
        }
      }
      vecTexts.push_back(strText + (std::stoi((*it)[1].str()) >= 700 ? " [bold]" : ""));
    }
    return vecTexts;
  }
  // Whether some painted line holds the text.
  static bool Painted(HWND hWnd, const std::string& strText, bool bRepaint = true) {
    for (const std::string& strLine : PaintedTexts(hWnd, bRepaint)) {
      if (strLine.find(strText) != std::string::npos) {
        return true;
      }
    }
    return false;
  }

  // One row of a picture table: the window's size (logical, at the row's dpi; a zero height is
  // not checked), its picture and the layout faults the table knows for the row.
  // bRepaint paints it afresh first (not from a driver's step).
  static void ExpectPictureAtDpi(HWND hWnd,
                                 const std::string& strDialog,
                                 const ShapeAtDpi& c,
                                 SIZE szLogical,
                                 const std::vector<KnownLayoutFault>& vecFaults,
                                 bool bRepaint = true) {
    RECT rc{};
    ::GetWindowRect(hWnd, &rc);
    if (szLogical.cx) {
      EXPECT_EQ(rc.right - rc.left, AtDpi(szLogical.cx, c.nDpi));
    }
    if (szLogical.cy) {
      EXPECT_EQ(rc.bottom - rc.top, AtDpi(szLogical.cy, c.nDpi));
    }
    const std::string strName = strDialog + "-" + c.Name();
    EXPECT_TRUE(bRepaint ? FreshPicture(hWnd, strName) : Picture(hWnd, strName));
    EXPECT_LAYOUT(hWnd, KnownFaultsOf(vecFaults, c));
  }

  // The text runs the window paints afresh, each with its rectangle in client coordinates.
  static std::vector<jvxwin::DrawRecord> PaintedRuns(HWND hWnd) {
    ::InvalidateRect(hWnd, nullptr, FALSE);
    jvxwin::ClearDrawingLog(hWnd);
    Pump();
    std::vector<jvxwin::DrawRecord> vecRuns;
    for (const jvxwin::DrawRecord& r : jvxwin::DrawingLog(hWnd)) {
      if (r.strOp == "DrawText") {
        vecRuns.push_back(r);
      }
    }
    return vecRuns;
  }
  // Whether a painted run holds the text and lies wholly inside rc.
  static bool PaintedInside(HWND hWnd, const std::u16string& strText, const RECT& rc) {
    for (const jvxwin::DrawRecord& r : PaintedRuns(hWnd)) {
      if (r.strText.find(strText) != std::u16string::npos && r.rc.top >= rc.top &&
          r.rc.bottom <= rc.bottom && r.rc.left >= rc.left && r.rc.right <= rc.right) {
        return true;
      }
    }
    return false;
  }
  // The packaged country list (resource 607): (name, code) in its order.
  std::vector<std::pair<W, W>> PackagedCountries() const {
    std::vector<std::pair<W, W>> vec;
    Json::Value root;
    if (!m_pGlobal || !ParseJsonTextW(m_pGlobal->GetResourceText(607, "JSON"), root) ||
        !root.isArray()) {
      return vec;
    }
    for (const Json::Value& e : root) {
      for (const std::string& strKey : e.getMemberNames()) {
        vec.emplace_back(W(jvxwin::Utf8ToUtf16(e[strKey].asString()).c_str()),
                         W(jvxwin::Utf8ToUtf16(strKey).c_str()));
      }
    }
    return vec;
  }

  std::unique_ptr<CGlobalInfo> m_pGlobal;
  HMODULE m_hRes = nullptr;
};

// A dialog test with the dialogs' factories and announcer installed and an owner window for the
// dialogs it opens, all gone at its end.
class OwnedDialogTest : public DialogTest {
 protected:
  explicit OwnedDialogTest(const char16_t* szOwnerClass) : m_szOwnerClass(szOwnerClass) {}
  void SetUp() override {
    DialogTest::SetUp();
    InstallDialogFactories();
    ASSERT_NE(GetInstance(), nullptr);
    m_hOwner = MakeWindow(m_szOwnerClass, RECT{100, 100, 900, 700});
  }
  void TearDown() override {
    DestroyInstance();
    ::DestroyWindow(m_hOwner);
    DialogTest::TearDown();
  }
  const char16_t* m_szOwnerClass;
  HWND m_hOwner = nullptr;
};

}  // namespace dialogtest
