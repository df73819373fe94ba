// Native windows of the library: centring, control timers and the DPI helpers.

#include <win/prefix.h>

#include "TestWindow.h"

namespace duitest {
namespace {

using WindowTest = DuiTest;

RECT WindowRect(HWND h) {
  RECT rc{};
  GetWindowRect(h, &rc);
  return rc;
}

TEST_F(WindowTest, CentresOnAVisibleOwnerElseOnTheWorkArea) {
  CTestWindow owner(u"JvxDuiOwnerWnd");
  ASSERT_NE(nullptr, owner.CreatePopup());
  SetWindowPos(owner.GetHWND(), nullptr, 100, 200, 600, 400, SWP_NOZORDER);
  ShowWindow(owner.GetHWND(), SW_SHOW);
  CTestWindow w;
  ASSERT_NE(nullptr, w.CreatePopup(owner.GetHWND()));
  // The expected corner comes from the owner's rectangle: left is 100 + (600 - 400) / 2 = 200, top
  // is 200 + (400 - 300) / 2 = 250.
  w.CenterWindow();  // 400x300 in the middle of (100,200)-(700,600)
  EXPECT_EQ(200, WindowRect(w.GetHWND()).left);
  EXPECT_EQ(250, WindowRect(w.GetHWND()).top);
  // A window that would pass the work area's right edge is moved inside it.
  SetWindowPos(owner.GetHWND(), nullptr, 1700, 200, 200, 100, SWP_NOZORDER);
  w.CenterWindow();
  // The owner's centre is now at x = 1800, so plain centring would span 1600 to 2000. That passes
  // 1920, and the left edge is pulled back to 1520.
  EXPECT_EQ(1920 - 400, WindowRect(w.GetHWND()).left);
  // A hidden owner: the work area (1920 x 1040 above the task bar) is the centre.
  ShowWindow(owner.GetHWND(), SW_HIDE);
  w.CenterWindow();
  // (1920 - 400) / 2 = 760 and (1040 - 300) / 2 = 370.
  EXPECT_EQ(760, WindowRect(w.GetHWND()).left);
  EXPECT_EQ(370, WindowRect(w.GetHWND()).top);
  DestroyWindow(w.GetHWND());
  DestroyWindow(owner.GetHWND());
}

// Records the wParam of each timer event, which the test expects to be the timer's id, in order of
// arrival. Other events still go to the base class.
class CTicker : public CControlUI {
 public:
  std::vector<WPARAM> ticks;
  void DoEvent(TEventUI& e) override {
    if (e.Type == UIEVENT_TIMER) {
      ticks.push_back(e.wParam);
      return;
    }
    CControlUI::DoEvent(e);
  }
};

TEST_F(WindowTest, ControlTimersFireAsEventsUntilKilledOrRemoved) {
  CTestWindow w;
  ASSERT_NE(nullptr, w.CreatePopup());
  auto* ticker = new CTicker;
  auto* root = static_cast<CContainerUI*>(w.m_pm.GetRoot()->GetInterface(u"Container"));
  root->Add(ticker);
  ASSERT_TRUE(w.m_pm.SetTimer(ticker, 7, 50));
  ASSERT_TRUE(w.m_pm.SetTimer(ticker, 8, 120));
  jvxwin::Advance(130);
  // Within 130 ms timer 7 is due at 50 and 100, and timer 8 at 120, hence 7, 7, 8.
  EXPECT_EQ((std::vector<WPARAM>{7, 7, 8}), ticker->ticks);
  EXPECT_TRUE(w.m_pm.KillTimer(ticker, 7));
  EXPECT_FALSE(w.m_pm.KillTimer(ticker, 7));
  jvxwin::Advance(120);
  // The clock now stands at 250. Timer 8 was due once more, at 240, while timer 7 would have added
  // ticks at 150, 200 and 250 had it survived.
  EXPECT_EQ((std::vector<WPARAM>{7, 7, 8, 8}), ticker->ticks);
  root->Remove(ticker);  // its timers go with it
  // Long enough for timer 8 to come due at 360, 480, 600 and 720 if it were still registered.
  jvxwin::Advance(500);
  DestroyWindow(w.GetHWND());
}

// One row of the table: scale is a percentage of 96 dpi, so 144 dpi gives 150, and physicalOf100
// is what 100 logical units become in pixels.
struct DpiCase {
  int dpi;
  int scale;
  int physicalOf100;
};
std::ostream& operator<<(std::ostream& os, const DpiCase& c) {
  return os << c.dpi << " dpi, scale " << c.scale;
}

class DpiTest : public DuiTest, public ::testing::WithParamInterface<DpiCase> {};

TEST_P(DpiTest, LogicalUnitsFollowTheSystemDpi) {
  ASSERT_TRUE(jvxwin::SetSettingInt("dpi", GetParam().dpi));
  EXPECT_EQ(GetParam().scale, CHighDpi::GetScaleFactor());
  EXPECT_EQ(GetParam().physicalOf100, CHighDpi::ToPhysical(100));
  EXPECT_EQ(100, CHighDpi::ToLogical(GetParam().physicalOf100));
  CTestWindow w;
  ASSERT_NE(nullptr, w.CreatePopup());
  // Position and size go in as logical units and are read back the same way; the last check uses
  // plain GetWindowRect to see the real pixels, 150 wide at 144 dpi.
  ASSERT_TRUE(CHighDpi::SetWindowPosHdpi(w.GetHWND(), nullptr, 10, 20, 100, 50, SWP_NOZORDER));
  RECT rc{};
  ASSERT_TRUE(CHighDpi::GetWindowRectHdpi(w.GetHWND(), &rc));
  EXPECT_EQ(10, rc.left);
  EXPECT_EQ(100, rc.right - rc.left);
  EXPECT_EQ(GetParam().physicalOf100, WindowRect(w.GetHWND()).right - WindowRect(w.GetHWND()).left);
  DestroyWindow(w.GetHWND());
}

INSTANTIATE_TEST_SUITE_P(Dpi,
                         DpiTest,
                         ::testing::Values(DpiCase{96, 100, 100},
                                           DpiCase{144, 150, 150},
                                           DpiCase{192, 200, 200}),
                         [](const auto& info) { return "Dpi" + std::to_string(info.param.dpi); });

}  // namespace
}  // namespace duitest
