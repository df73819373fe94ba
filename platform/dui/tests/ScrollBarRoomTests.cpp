// Scroll bars take room from the content while they show, and the layouts lay their content out
// again when a bar comes or goes.

#include <UIlib.h>
#include <win/gdi.h>
#include <win/window.h>

#include <gtest/gtest.h>

#include <string>

#include "TestWindow.h"
#include "jvxtest/Layout.h"

namespace duitest {
namespace {

inline const char16_t* kScrollRoomLayout =
    uR"(<?xml version="1.0" encoding="utf-8"?>
<Window size="200,100">
  <Font id="0" name="Segoe UI" size="12" default="true"/>
  <VerticalLayout name="root">
    <VerticalLayout name="panel" vscrollbar="true" inset="4,2,6,2" height="100">
      <Control name="first" height="40"/>
      <Control name="second" height="40"/>
      <Control name="third" height="40" visible="false"/>
    </VerticalLayout>
  </VerticalLayout>
</Window>)";

class ScrollBarRoom : public DuiTest {
 protected:
  void SetUp() override {
    DuiTest::SetUp();
    m_hWnd = m_wnd.CreatePopup();
    ASSERT_NE(m_hWnd, nullptr) << m_wnd.m_strBuildError;
    SetWindowPos(m_hWnd, nullptr, 0, 0, 200, 100, SWP_NOZORDER | SWP_NOMOVE);
    ShowWindow(m_hWnd, SW_SHOW);
    m_wnd.m_pm.UpdateLayout();
  }
  void TearDown() override {
    if (IsWindow(m_hWnd)) {
      DestroyWindow(m_hWnd);
    }
    DuiTest::TearDown();
  }
  CContainerUI* Panel() { return static_cast<CContainerUI*>(m_wnd.m_pm.FindControl(u"panel")); }
  RECT PosOf(const char16_t* sz) { return m_wnd.m_pm.FindControl(sz)->GetPos(); }

  CTestWindow m_wnd{u"JvxDuiScrollRoomWnd", kScrollRoomLayout};
  HWND m_hWnd = nullptr;
};

TEST_F(ScrollBarRoom, ABarThatComesNarrowsTheContentAndOneThatGoesWidensIt) {
  CScrollBarUI* pBar = Panel()->GetVerticalScrollBar();
  ASSERT_NE(pBar, nullptr);
  // 80 of content in 96: no bar, the whole inner width.
  EXPECT_FALSE(pBar->IsVisible());
  EXPECT_EQ(PosOf(u"first").left, 4);
  EXPECT_EQ(PosOf(u"first").right, 194);
  // 120 in 96: the bar shows at the right of the inner rectangle, the content gives it room.
  m_wnd.m_pm.FindControl(u"third")->SetVisible(true);
  m_wnd.m_pm.UpdateLayout();
  ASSERT_TRUE(pBar->IsVisible());
  EXPECT_EQ(pBar->GetScrollRange(), 24);
  EXPECT_EQ(pBar->GetThickness(), CScrollBarUI::kDefaultSize);
  for (const char16_t* sz : {u"first", u"second", u"third"}) {
    EXPECT_EQ(PosOf(sz).right, 194 - CScrollBarUI::kDefaultSize);
  }
  const RECT rcBar = pBar->GetPos();
  EXPECT_EQ(rcBar.left, 194 - CScrollBarUI::kDefaultSize);
  EXPECT_EQ(rcBar.right, 194);
  EXPECT_EQ(rcBar.top, 2);
  EXPECT_EQ(rcBar.bottom, 98);
  // Scrolled to the end, the last child ends at the inner bottom.
  Panel()->SetScrollPos(SIZE{0, 24});
  EXPECT_EQ(PosOf(u"third").bottom, 98);
  // A bar of its own width.
  pBar->SetFixedWidth(10);
  Panel()->NeedUpdate();
  m_wnd.m_pm.UpdateLayout();
  EXPECT_EQ(PosOf(u"first").right, 184);
  // Back to 80: the bar goes and the content has the whole width again.
  m_wnd.m_pm.FindControl(u"third")->SetVisible(false);
  m_wnd.m_pm.UpdateLayout();
  EXPECT_FALSE(pBar->IsVisible());
  EXPECT_EQ(pBar->GetScrollPos(), 0);
  EXPECT_EQ(PosOf(u"first").top, 2);
  EXPECT_EQ(PosOf(u"first").right, 194);
}

TEST_F(ScrollBarRoom, TheBarIsPaintedOverItsRoomAndTheContentIsNot) {
  m_wnd.m_pm.FindControl(u"third")->SetVisible(true);
  m_wnd.m_pm.FindControl(u"third")->SetBkColor(0xFF336699u);
  m_wnd.m_pm.UpdateLayout();
  Panel()->SetScrollPos(SIZE{0, 24});
  jvxwin::ClearDrawingLog(m_hWnd);
  SendMessageW(m_hWnd, WM_PAINT, 0, 0);
  const RECT rcBar = Panel()->GetVerticalScrollBar()->GetPos();
  bool bTrack = false;
  bool bThumb = false;
  for (const auto& r : jvxwin::DrawingLog(m_hWnd)) {
    if (r.strOp != "FillRectangle") {
      continue;
    }
    if (r.nColor == 0xFF336699u) {
      EXPECT_LE(r.rc.right, rcBar.left);  // the child stays out of the bar
    }
    if (r.rc.left == rcBar.left && r.rc.right == rcBar.right && r.rc.top == rcBar.top &&
        r.rc.bottom == rcBar.bottom) {
      bTrack = true;
    }
    if (r.rc.left == rcBar.left + 2 && r.rc.right == rcBar.right - 2) {
      bThumb = true;
      // Scrolled to the end: the thumb ends at the bottom; its length is the visible share.
      EXPECT_EQ(r.rc.bottom, rcBar.bottom);
      EXPECT_EQ(r.rc.bottom - r.rc.top, 96 * 96 / (96 + 24));
    }
  }
  EXPECT_TRUE(bTrack);
  EXPECT_TRUE(bThumb);
  ASSERT_TRUE(Automation::SavePicture(m_hWnd, "dui-scroll-room"));
  EXPECT_LAYOUT(m_hWnd);
}

}  // namespace
}  // namespace duitest
