// A scrolled view's children are painted under its clip: each record keeps the view's room as
// its clip, and the picture shows nothing of them outside the view, over the title bar or over
// the control below.

#include <UIlib.h>
#include <win/gdi.h>
#include <win/window.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "TestWindow.h"
#include "jvxtest/Dpi.h"
#include "jvxtest/Layout.h"
#include "jvxtest/Svg.h"

namespace duitest {
namespace {

// A view of 40 (inset 2) over three rows of 30: scrolled by 10, the first runs over its top, the
// second past its bottom over "lb_below", the third lies wholly below it.
inline const char16_t* kScrollClipLayout =
    uR"(<?xml version="1.0" encoding="utf-8"?>
<Window size="200,100">
  <Font id="0" name="Segoe UI" size="12" default="true"/>
  <VerticalLayout name="root" bkcolor="#FFFFFFFF">
    <VerticalLayout name="view" height="40" inset="2,2,2,2" vscrollbar="true">
      <Label name="lb_one" text="One" height="30" bkcolor="#FFDDEEFF"/>
      <Label name="lb_two" text="Two" height="30" bkcolor="#FFDDEEFF"/>
      <Label name="lb_three" text="Three" height="30" bkcolor="#FFDDEEFF"/>
    </VerticalLayout>
    <Label name="lb_below" text="Below" height="30" bkcolor="#FFFFEEDD"/>
  </VerticalLayout>
</Window>)";

constexpr uint32_t kRowFill = 0xFFDDEEFFu;

class ScrollClip : public DuiTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    DuiTest::SetUp();
    m_pDpi = std::make_unique<jvxtest::DpiGuard>(GetParam());
    ASSERT_TRUE(m_pDpi->IsSet());
    m_pWnd = std::make_unique<CTestWindow>(u"JvxDuiScrollClipWnd", kScrollClipLayout);
    m_hWnd = m_pWnd->CreatePopup();
    ASSERT_NE(m_hWnd, nullptr) << m_pWnd->m_strBuildError;
    CPaintManagerUI& pm = m_pWnd->m_pm;
    SetWindowPos(m_hWnd, nullptr, 0, 0, pm.ScaleForDpi(200), pm.ScaleForDpi(140),
                 SWP_NOZORDER | SWP_NOMOVE);
    pm.UpdateLayout();
    m_pView = static_cast<CContainerUI*>(pm.FindControl(_T("view")));
    ASSERT_NE(m_pView, nullptr);
    m_pView->SetScrollPos(SIZE{0, pm.ScaleForDpi(10)});
    pm.UpdateLayout();
    ShowWindow(m_hWnd, SW_SHOW);
    jvxwin::ClearDrawingLog(m_hWnd);
    SendMessageW(m_hWnd, WM_PAINT, 0, 0);
  }
  void TearDown() override {
    if (IsWindow(m_hWnd)) {
      DestroyWindow(m_hWnd);
    }
    m_pWnd.reset();
    m_pDpi.reset();
    DuiTest::TearDown();
  }
  int Px(int n) const { return n * GetParam() / 96; }
  // The view's room for its rows: inside its inset, left of its bar.
  RECT Room() const {
    const RECT& rc = m_pView->GetPos();
    return RECT{rc.left + Px(2), rc.top + Px(2),
                rc.right - Px(2) - m_pView->GetVerticalScrollBar()->GetThickness(),
                rc.bottom - Px(2)};
  }

  std::unique_ptr<jvxtest::DpiGuard> m_pDpi;
  std::unique_ptr<CTestWindow> m_pWnd;
  HWND m_hWnd = nullptr;
  CContainerUI* m_pView = nullptr;
};

TEST_P(ScrollClip, RowsAreDrawnUnderTheViewsClip) {
  ASSERT_TRUE(m_pView->GetVerticalScrollBar()->IsVisible());
  const RECT rcRoom = Room();
  // The rows run past the view at both ends.
  const RECT& rcOne = m_pWnd->m_pm.FindControl(_T("lb_one"))->GetPos();
  const RECT& rcTwo = m_pWnd->m_pm.FindControl(_T("lb_two"))->GetPos();
  ASSERT_LT(rcOne.top, rcRoom.top);
  ASSERT_GT(rcTwo.bottom, rcRoom.bottom);
  int nRows = 0;
  for (const jvxwin::DrawRecord& r : jvxwin::DrawingLog(m_hWnd)) {
    const bool bRow = (r.strOp == "FillRectangle" && r.nColor == kRowFill) ||
                      (r.strOp == "DrawText" && (r.strText == u"One" || r.strText == u"Two"));
    if (!bRow) {
      continue;
    }
    ++nRows;
    ASSERT_TRUE(r.bClip) << r.strOp;
    EXPECT_EQ(r.rcClip.left, rcRoom.left);
    EXPECT_EQ(r.rcClip.top, rcRoom.top);
    EXPECT_EQ(r.rcClip.right, rcRoom.right);
    EXPECT_EQ(r.rcClip.bottom, rcRoom.bottom);
  }
  EXPECT_EQ(nRows, 4);  // two rows shown in part, each a fill and a text; the third not painted
}

TEST_P(ScrollClip, ThePictureShowsNothingOfTheRowsOutsideTheView) {
  const std::string strName = "dui-scroll-clip-" + std::to_string(GetParam());
  ASSERT_TRUE(Automation::SavePicture(m_hWnd, strName));
  const jvxtest::SvgPicture svg =
      jvxtest::ReadSvg((prefix() / "run/pictures" / (strName + ".svg")).string());
  ASSERT_TRUE(svg.bParsed) << svg.strError;
  // Where the client area lies in the picture, below its title bar.
  const std::vector<const jvxtest::SvgElement*> client = svg.All("rect", "client");
  ASSERT_FALSE(client.empty());
  const double fX = client[0]->fOriginX;
  const double fY = client[0]->fOriginY;
  ASSERT_GE(fY, 0);
  const RECT& rcView = m_pView->GetPos();
  const double l = fX + rcView.left;
  const double t = fY + rcView.top;
  const double r = fX + rcView.right;
  const double b = fY + rcView.bottom;
  int nShown = 0;
  for (const jvxtest::SvgElement& e : svg.vecElements) {
    const bool bRowFill = e.strTag == "rect" && e.Attr("fill") == "#DDEEFF";
    const bool bRowText =
        e.strTag == "text" && (e.strText == "One" || e.strText == "Two" || e.strText == "Three");
    if (!bRowFill && !bRowText) {
      continue;
    }
    // A fill as its rectangle, a text as the point it starts at.
    double el = e.PictureX();
    double et = e.PictureY();
    double er = bRowFill ? el + e.Number("width") : el + 1;
    double eb = bRowFill ? et + e.Number("height") : et + 1;
    for (const jvxtest::SvgBox& c : e.vecClips) {
      el = std::max(el, c.fX);
      et = std::max(et, c.fY);
      er = std::min(er, c.fX + c.fWidth);
      eb = std::min(eb, c.fY + c.fHeight);
    }
    if (el >= er || et >= eb) {
      continue;  // hidden by its clip
    }
    ++nShown;
    EXPECT_GE(el, l) << e.strTag << " " << e.strText;
    EXPECT_GE(et, t) << e.strTag << " " << e.strText;
    EXPECT_LE(er, r) << e.strTag << " " << e.strText;
    EXPECT_LE(eb, b) << e.strTag << " " << e.strText;
  }
  EXPECT_GE(nShown, 3);  // the two rows' fills, and a text at least
  EXPECT_LAYOUT(m_hWnd);
}

INSTANTIATE_TEST_SUITE_P(Dpi, ScrollClip, ::testing::Values(96, 144), jvxtest::DpiName());

}  // namespace
}  // namespace duitest
