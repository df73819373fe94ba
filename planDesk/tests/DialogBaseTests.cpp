// The small windows' base class: routing of notifications, the creation sequence, centring,
// icons, the font fallback and the screen utilities.

#include "DialogTestSupport.h"
#include "dialogs/KUIWindowBaseImpl.h"

namespace dialogtest {
namespace {

// A window on the warning's skin that records what reaches its handlers and what it posts.
class CRoutingWnd : public CKUIWindowBaseImpl {
 public:
  LPCTSTR GetWindowClassName() const override { return u"JvxRoutingWnd"; }
  UINT GetSkinResourceId() const override { return 411; }
  void InitWindow() override { m_vecSeen.push_back("InitWindow"); }
  void OnNotify(DuiLib::TNotifyUI& msg) override {
    m_vecSeen.push_back("OnNotify:" + U8(msg.sType.str()));
  }
  void OnOK() override { m_vecSeen.push_back("OnOK"); }
  void OnCancel() override { m_vecSeen.push_back("OnCancel"); }
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override {
    if (uMsg == kClickPosted || uMsg == kLinkPosted) {
      m_vecPosted.push_back({uMsg, wParam});
      return 0;
    }
    return CKUIWindowBaseImpl::HandleMessage(uMsg, wParam, lParam);
  }
  HWND CreatePopup(HWND hOwner = nullptr) {
    return Create(hOwner, W(u"routing"), WS_POPUP | WS_CAPTION | WS_SYSMENU, WS_EX_WINDOWEDGE, 0, 0,
                  0, 0);
  }
  std::vector<std::string> m_vecSeen;
  std::vector<std::pair<UINT, WPARAM>> m_vecPosted;
};

struct RouteCase {
  const char16_t* szType;
  std::vector<std::string> vecSeen;
  UINT nPosted;  // 0: nothing posted
};

class DialogBase : public DialogTest {};

TEST_F(DialogBase, RoutingByNotificationType) {
  const RouteCase kCases[] = {
      {u"dialogidok", {"OnOK"}, 0},
      {u"dialogidcancel", {"OnCancel"}, 0},
      {u"click", {"OnNotify:click"}, CKUIWindowBaseImpl::kClickPosted},
      {u"link", {"OnNotify:link"}, CKUIWindowBaseImpl::kLinkPosted},
      {u"selectchanged", {"OnNotify:selectchanged"}, 0},
  };
  for (const RouteCase& c : kCases) {
    SCOPED_TRACE(U8(c.szType));
    CRoutingWnd wnd;
    ASSERT_NE(wnd.CreatePopup(), nullptr);
    Pump();  // "windowinit" and whatever the start posts
    wnd.m_vecSeen.clear();
    wnd.m_vecPosted.clear();
    DuiLib::CControlUI* pSender = wnd.GetUiPaintManager()->FindControl(u"btn_ok");
    ASSERT_NE(pSender, nullptr);
    wnd.GetUiPaintManager()->SendNotify(pSender, c.szType);
    Pump();
    EXPECT_EQ(wnd.m_vecSeen, c.vecSeen);
    if (c.nPosted) {
      ASSERT_EQ(wnd.m_vecPosted.size(), 1u);
      EXPECT_EQ(wnd.m_vecPosted[0].first, c.nPosted);
      EXPECT_EQ(wnd.m_vecPosted[0].second, reinterpret_cast<WPARAM>(pSender));
    } else {
      EXPECT_TRUE(wnd.m_vecPosted.empty());
    }
    wnd.DestroyWindow();
  }
}

TEST_F(DialogBase, CreationBuildsTheSkinWithIconsAndRecreatesCleanly) {
  CRoutingWnd wnd;
  ASSERT_NE(wnd.CreatePopup(), nullptr);
  EXPECT_EQ(wnd.m_vecSeen, std::vector<std::string>{"InitWindow"});
  ASSERT_NE(wnd.GetUiPaintManager(), nullptr);
  EXPECT_NE(wnd.GetUiPaintManager()->FindControl(u"chk_notshowagain"), nullptr);
  EXPECT_NE(wnd.GetSmallIcon(), nullptr);
  EXPECT_NE(wnd.GetBigIcon(), nullptr);
  RECT rc{};
  ASSERT_TRUE(wnd.GetWindowRect(&rc));
  EXPECT_EQ(rc.right - rc.left, 550);  // the skin's size
  wnd.SetAccWindowTitle(u"Spoken title");
  EXPECT_EQ(wnd.GetUiPaintManager()->GetRoot()->GetAccObject()->GetCustomWindowTitle(),
            DuiLib::CDuiString(u"Spoken title"));
  wnd.DestroyWindow();
  Pump();
  EXPECT_EQ(wnd.GetUiPaintManager(), nullptr);  // gone with the window
  wnd.SetAccWindowTitle(u"no manager");         // nothing to do, no crash
  // The object can make its window again.
  ASSERT_NE(wnd.CreatePopup(), nullptr);
  EXPECT_NE(wnd.GetUiPaintManager()->FindControl(u"btn_ok"), nullptr);
  wnd.DestroyWindow();
}

TEST_F(DialogBase, CentringKeepsTheWindowInsideTheWorkArea) {
  // Work area 0,0 - 1920,1040; the owner's centre is 100 pixels from its right edge.
  HWND hOwner = MakeWindow(u"JvxCenterOwner", RECT{1620, 300, 1820, 500});
  CRoutingWnd wnd;
  ASSERT_NE(wnd.CreatePopup(hOwner), nullptr);
  ASSERT_TRUE(wnd.CenterWindow(nullptr));
  RECT rc{};
  ::GetWindowRect(wnd.GetHWND(), &rc);
  EXPECT_EQ(rc.right, 1920);
  EXPECT_EQ(rc.right - rc.left, 550);
  EXPECT_EQ((rc.top + rc.bottom) / 2, 400);
  wnd.DestroyWindow();

  // A minimised owner: the work area of the monitor nearest to the window itself.
  ::ShowWindow(hOwner, SW_MINIMIZE);
  CRoutingWnd other;
  ASSERT_NE(other.CreatePopup(hOwner), nullptr);
  ASSERT_TRUE(other.CenterWindow(nullptr));
  ::GetWindowRect(other.GetHWND(), &rc);
  EXPECT_EQ((rc.left + rc.right) / 2, 960);
  EXPECT_EQ(rc.top, (1040 - (rc.bottom - rc.top)) / 2);
  other.DestroyWindow();
  ::DestroyWindow(hOwner);
}

TEST_F(DialogBase, CentringBetweenTwoMonitorsUsesTheNearest) {
  ASSERT_TRUE(jvxwin::SetSettingString("monitors", "0,0,1920,1080,0,0,1920,1040;1920,0,3200,1024"));
  // Most of the owner lies on the right monitor: the window centres on it, inside its area.
  HWND hOwner = MakeWindow(u"JvxTwoOwner", RECT{1900, 300, 3000, 500});
  CRoutingWnd wnd;
  ASSERT_NE(wnd.CreatePopup(hOwner), nullptr);
  ASSERT_TRUE(wnd.CenterWindow(nullptr));
  RECT rc{};
  ::GetWindowRect(wnd.GetHWND(), &rc);
  EXPECT_EQ(rc.left, 2450 - 275);
  EXPECT_LE(rc.right, 3200);
  wnd.DestroyWindow();
  ::DestroyWindow(hOwner);
}

TEST_F(DialogBase, CentringWithoutAMonitorLeavesTheWindow) {
  CRoutingWnd wnd;
  ASSERT_NE(wnd.CreatePopup(), nullptr);
  ::SetWindowPos(wnd.GetHWND(), nullptr, 33, 44, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  ASSERT_TRUE(jvxwin::SetSettingString("monitors", ""));
  EXPECT_FALSE(wnd.CenterWindow(nullptr));
  RECT rc{};
  ::GetWindowRect(wnd.GetHWND(), &rc);
  EXPECT_EQ(rc.left, 33);
  EXPECT_EQ(rc.top, 44);
  RECT rcOut{1, 2, 3, 4};
  EXPECT_FALSE(GetMonitorRectForRect(RECT{0, 0, 10, 10}, rcOut, true));
  EXPECT_EQ(rcOut.left, 1);  // unchanged
  wnd.DestroyWindow();
}

TEST_F(DialogBase, CentringOnTheTopLeftCornerStopsAtTheWorkArea) {
  HWND hOwner = MakeWindow(u"JvxCornerOwner", RECT{0, 0, 100, 60});
  CRoutingWnd wnd;
  ASSERT_NE(wnd.CreatePopup(hOwner), nullptr);
  ASSERT_TRUE(wnd.CenterWindow(hOwner));
  RECT rc{};
  ::GetWindowRect(wnd.GetHWND(), &rc);
  EXPECT_EQ(rc.left, 0);
  EXPECT_EQ(rc.top, 0);
  wnd.DestroyWindow();
  ::DestroyWindow(hOwner);
}

// Skin fonts named "Segoe UI" become "Arial" only on a system without "Segoe UI".
TEST_F(DialogBase, FontFallbackFollowsTheInstalledFamilies) {
  struct Case {
    std::vector<std::u16string> vecFonts;
    const char16_t* szExpected;
    bool bInstalled;
  };
  const Case kCases[] = {
      {{u"Segoe UI", u"Arial"}, u"Segoe UI", true},
      {{u"Arial", u"Tahoma"}, u"Arial", false},
      {{}, u"Arial", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(U8(c.szExpected));
    ASSERT_TRUE(jvxwin::SetInstalledFontFamilies(c.vecFonts));
    ResetPreferredFontCheckForTesting();
    EXPECT_FALSE(IsPreferredFontInstalled());  // nothing checked yet
    CRoutingWnd wnd;
    ASSERT_NE(wnd.CreatePopup(), nullptr);
    EXPECT_EQ(IsPreferredFontInstalled(), c.bInstalled);
    EXPECT_EQ(GetPreferredFontFamily(), W(c.szExpected));
    const DuiLib::TFontInfo* pFont = wnd.GetUiPaintManager()->GetFontInfo(0);
    ASSERT_NE(pFont, nullptr);
    EXPECT_EQ(pFont->sFontName, DuiLib::CDuiString(c.szExpected));
    wnd.DestroyWindow();
  }
}

TEST_F(DialogBase, PreferredFontIsCheckedOncePerProcess) {
  ASSERT_TRUE(jvxwin::SetInstalledFontFamilies({u"Arial"}));
  EXPECT_EQ(GetPreferredFontFamily(), W(u"Arial"));
  ASSERT_TRUE(jvxwin::SetInstalledFontFamilies({u"Segoe UI"}));
  EXPECT_EQ(GetPreferredFontFamily(), W(u"Arial"));  // the first answer stays
}

TEST_F(DialogBase, MonitorRectForRect) {
  RECT rcOut{1, 2, 3, 4};
  ASSERT_TRUE(GetMonitorRectForRect(RECT{100, 100, 200, 200}, rcOut, true));
  EXPECT_EQ(rcOut.right, 1920);
  EXPECT_EQ(rcOut.bottom, 1040);
  ASSERT_TRUE(GetMonitorRectForRect(RECT{5000, 5000, 5100, 5100}, rcOut, false));
  EXPECT_EQ(rcOut.bottom, 1080);  // off every screen: still the nearest, full area
}

struct FitCase {
  RECT rcIn;
  bool bLookup;
  bool bWhole;
  RECT rcOut;
};

TEST_F(DialogBase, FitRectToScreen) {
  // The lookup flag picks the work area (0,0 - 1920,1040) over the whole monitor (1920 x 1080).
  const FitCase kCases[] = {
      {{1800, 1000, 2000, 1100}, true, true, {1720, 940, 1920, 1040}},  // past bottom-right
      {{1800, 1000, 2000, 1100}, false, true, {1720, 980, 1920, 1080}},
      {{-50, -20, 150, 80}, true, true, {0, 0, 200, 100}},         // past top-left
      {{-10, -10, 3000, 2000}, true, true, {0, 0, 3010, 2010}},    // larger: top-left wins
      {{100, 100, 300, 200}, false, false, {100, 100, 300, 200}},  // on screen: unchanged
      {{1800, 1000, 2000, 1100}, true, false, {1720, 940, 1920, 1040}},
      {{-50, -20, 150, 80}, true, false, {0, 0, 200, 100}},
      {{10, 10, 10, 50}, true, true, {10, 10, 10, 50}},  // empty: left alone
  };
  for (const FitCase& c : kCases) {
    RECT rc = c.rcIn;
    FitRectToScreen(rc, c.bLookup, c.bWhole);
    EXPECT_EQ(rc.left, c.rcOut.left) << c.rcIn.left << "," << c.rcIn.top;
    EXPECT_EQ(rc.top, c.rcOut.top) << c.rcIn.left << "," << c.rcIn.top;
    EXPECT_EQ(rc.right, c.rcOut.right) << c.rcIn.left << "," << c.rcIn.top;
    EXPECT_EQ(rc.bottom, c.rcOut.bottom) << c.rcIn.left << "," << c.rcIn.top;
  }
}

// The editors' Save buttons: disabled, each has the pale blue of a button that cannot be clicked
// and white text, readable on it, as the region editor's has.
struct PaleSaveCase {
  UINT nLayout;
  const char16_t* szButton;
};
std::ostream& operator<<(std::ostream& os, const PaleSaveCase& c) {
  return os << c.nLayout;
}

TEST_F(DialogBase, ADisabledSaveOfEachEditorIsPale) {
  const PaleSaveCase kCases[] = {{403, u"btn_done"}, {406, u"button_save"}, {412, u"button_save"}};
  for (const PaleSaveCase& c : kCases) {
    SCOPED_TRACE(::testing::PrintToString(c));
    const HWND h = MakeWindow(u"PaleSaveHostForTest", RECT{0, 0, 560, 480});
    {
      DuiLib::CPaintManagerUI pm;
      pm.Init(h);
      DuiLib::CDialogBuilder builder;
      DuiLib::CControlUI* pRoot =
          builder.Create(DuiLib::STRINGorID(c.nLayout), DuiLib::STRINGorID(u"XML"), nullptr, &pm);
      ASSERT_NE(pRoot, nullptr);
      pm.AttachDialog(pRoot);
      auto* pSave = dynamic_cast<DuiLib::CButtonUI*>(pm.FindControl(c.szButton));
      ASSERT_NE(pSave, nullptr);
      EXPECT_EQ(pSave->GetDisabledBkColor(), 0xFF9CC3F5u);
      EXPECT_EQ(pSave->GetBkColor(), 0xFF0E71EBu);
      // White on the pale blue: pale, and still readable (1.8:1).
      EXPECT_EQ(pSave->GetDisabledTextColor(), 0xFFFFFFFFu);
    }
    ::DestroyWindow(h);
  }
}

}  // namespace
}  // namespace dialogtest
