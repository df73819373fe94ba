// A skin is laid out at its window's dpi: every logical size of the layout times dpi / 96.

#include <UIlib.h>
#include <win/gdi.h>
#include <win/utf.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "ReferenceText.h"
#include "TestWindow.h"
#include "jvxtest/Dpi.h"
#include "jvxtest/Svg.h"

namespace duitest {
namespace {

// The picture is one solid 16 by 16 square, so the nine parts it is cut into look alike. The tests
// therefore compare coordinates and never pixels. Its width of 16 is also the last entry of
// kSource in the nine-grid test, and the two must change together.
const char kTileSvg[] =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\" viewBox=\"0 0 16 16\">"
    "<rect x=\"0\" y=\"0\" width=\"16\" height=\"16\" fill=\"#0E71EB\"/></svg>";

// The root stacks its children from the inset down. At 96 dpi the title fills 4 to 24, then its
// bottom padding of 4 and the child padding of 4 put the row at 32. The row ends at 56 and the
// combo starts at 60: the floating control between them takes no room in the flow. Moving or
// resizing any of these shifts the rectangles below it in kDpiSkinExpected.
inline const char16_t* kDpiSkinLayout =
    uR"(<?xml version="1.0" encoding="utf-8"?>
<Window size="200,160" mininfo="100,50" maxinfo="400,300" caption="0,0,0,20" roundcorner="4,4">
  <Font id="0" name="Segoe UI" size="12" default="true"/>
  <Font id="1" name="Segoe UI" size="16" bold="true"/>
  <VerticalLayout name="root" inset="8,4,8,4" childpadding="4">
    <Label name="title" text="Title" height="20" font="1" textpadding="4,2,4,2" padding="0,0,0,4"
           bordersize="1" bordercolor="#FF000000" borderround="6,6"/>
    <HorizontalLayout name="row" height="24" childpadding="8">
      <Button name="ok" text="OK" width="60" minwidth="40" maxwidth="80"
              bkimage="file='tile.svg' dest='2,2,18,18' corner='4,4,4,4'"/>
      <Control name="rest"/>
    </HorizontalLayout>
    <Control name="floater" float="true" pos="10,50,50,70"/>
    <Combo name="combo" height="24" itemfont="0" itemtextpadding="10,2,6,3">
      <ListLabelElement name="row0" text="Abc"/>
    </Combo>
    <TileLayout name="tiles" height="40" itemsize="50,20" childpadding="2">
      <Control name="t0"/>
      <Control name="t1"/>
    </TileLayout>
  </VerticalLayout>
</Window>)";

// What each dpi gives, worked out by hand: every logical value times 1, 1.25, 1.5 or 2,
// rounded toward zero.
struct DpiSkinExpected {
  // The key ExpectedAt looks for. The tests also compare it with their parameter, since a failed
  // lookup still returns a row.
  int dpi;
  SIZE client;
  SIZE minInfo;
  LONG nCaptionBottom;
  RECT title;
  RECT row;
  RECT ok;
  RECT rest;
  RECT floater;
  RECT combo;
  RECT t1;
  int nTitleFont;
  // A border of 1 stays 1 at 120 and 144 dpi, because 1.25 and 1.5 are cut to 1, and becomes 2
  // only at 192.
  int nBorder;
  LONG nRound;
  // Where the button's image lands in the window: the button's left and top plus the scaled dest.
  // At 120 dpi dest 2,2,18,18 becomes 2,2,22,22, and with the button at 10,40 that gives
  // 12,42,32,62.
  RECT image;
  // The text the drawing log gives for the image's corners. It names the dpi except at 96, where
  // the sizes are the logical ones.
  const char16_t* szCorner;
  LONG nGridCorner;  // the image's corner of 4 as drawn
  SIZE row0;         // the combo row's own estimate: "Abc" and the item padding in the item font
};

// Sizes are cut one by one before they are added up, so a sum can be less than the scaled total.
// At 120 dpi the second tile starts at 10 + 62 + 2 = 74, from an inset of 10, a tile of 62.5 cut
// to 62 and a gap of 2.5 cut to 2. Scaling the 96 dpi edge of 60 as a whole would give 75.
const DpiSkinExpected kDpiSkinExpected[] = {
    {96, SIZE{200, 160}, SIZE{100, 50}, 20, RECT{8, 4, 192, 24}, RECT{8, 32, 192, 56},
     RECT{8, 32, 68, 56}, RECT{76, 32, 192, 56}, RECT{10, 50, 50, 70}, RECT{8, 60, 192, 84},
     RECT{60, 88, 110, 108}, 16, 1, 6, RECT{10, 34, 26, 50}, u"corner 4,4,4,4", 4,
     SIZE{jvxtextref::UiWidth(u"Abc", 12) + 10 + 6, 17 + 2 + 3 + 6}},
    {120, SIZE{250, 200}, SIZE{125, 62}, 25, RECT{10, 5, 240, 30}, RECT{10, 40, 240, 70},
     RECT{10, 40, 85, 70}, RECT{95, 40, 240, 70}, RECT{12, 62, 62, 87}, RECT{10, 75, 240, 105},
     RECT{74, 110, 136, 135}, 20, 1, 7, RECT{12, 42, 32, 62}, u"corner 5,5,5,5 at 120", 5,
     SIZE{jvxtextref::UiWidth(u"Abc", 15) + 12 + 7, 21 + 2 + 3 + 7}},
    {144, SIZE{300, 240}, SIZE{150, 75}, 30, RECT{12, 6, 288, 36}, RECT{12, 48, 288, 84},
     RECT{12, 48, 102, 84}, RECT{114, 48, 288, 84}, RECT{15, 75, 75, 105}, RECT{12, 90, 288, 126},
     RECT{90, 132, 165, 162}, 24, 1, 9, RECT{15, 51, 39, 75}, u"corner 6,6,6,6 at 144", 6,
     SIZE{jvxtextref::UiWidth(u"Abc", 18) + 15 + 9, 25 + 3 + 4 + 9}},
    {192, SIZE{400, 320}, SIZE{200, 100}, 40, RECT{16, 8, 384, 48}, RECT{16, 64, 384, 112},
     RECT{16, 64, 136, 112}, RECT{152, 64, 384, 112}, RECT{20, 100, 100, 140},
     RECT{16, 120, 384, 168}, RECT{120, 176, 220, 216}, 32, 2, 12, RECT{20, 68, 52, 100},
     u"corner 8,8,8,8 at 192", 8, SIZE{jvxtextref::UiWidth(u"Abc", 24) + 20 + 12, 33 + 4 + 6 + 12}},
};

// Falls back to the 96 dpi row for a dpi the table lacks, so a caller must check the dpi of the
// row it gets.
const DpiSkinExpected& ExpectedAt(int dpi) {
  for (const auto& e : kDpiSkinExpected) {
    if (e.dpi == dpi) {
      return e;
    }
  }
  return kDpiSkinExpected[0];
}

// Rectangles are compared as text, which gives one check for four edges and a failure message that
// shows both rectangles.
std::string Text(const RECT& rc) {
  return std::to_string(rc.left) + "," + std::to_string(rc.top) + " " + std::to_string(rc.right) +
         "," + std::to_string(rc.bottom);
}

// The window object is made with the fixture, but its window is created in the test body by
// CreatePopup, after the test has set the dpi.
class DpiSkin : public DuiTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    DuiTest::SetUp();
    {
      // The inner block closes the stream, so the picture is complete on disk before a window can
      // load it.
      std::ofstream f(m_dir.str() + "/tile.svg", std::ios::binary);
      f << kTileSvg;
    }
    // The resource path is a static setting shared by all windows of the process. It is remembered
    // here and put back in TearDown, so later tests find their own resources.
    m_strOldPath = CPaintManagerUI::GetResourcePath();
    CPaintManagerUI::SetResourcePath(CDuiString(jvxwin::Utf8ToUtf16(m_dir.str())));
  }
  void TearDown() override {
    // The handle is null when a test stopped before creating its window. The window goes first,
    // while the resource path it was built with is still set.
    if (m_hWnd && IsWindow(m_hWnd)) {
      DestroyWindow(m_hWnd);
    }
    CPaintManagerUI::SetResourcePath(m_strOldPath);
    DuiTest::TearDown();
  }
  RECT PosOf(const char16_t* szName) {
    CControlUI* p = m_wnd.m_pm.FindControl(szName);
    // A control that isn't found gives a rectangle of -1s, which no expected row holds, so the
    // comparison fails under the control's name and the loop goes on to the next.
    return p ? p->GetPos() : RECT{-1, -1, -1, -1};
  }

  jvxtest::TempDir m_dir{"duidpi"};
  CDuiString m_strOldPath;
  CTestWindow m_wnd{u"JvxDuiDpiSkinWnd", kDpiSkinLayout};
  HWND m_hWnd = nullptr;
};

TEST_P(DpiSkin, EveryLogicalSizeIsScaledByTheWindowsDpi) {
  // The guard has to come before CreatePopup, since the layout's sizes are scaled for the dpi the
  // window is created at. It lasts to the end of the test body.
  jvxtest::DpiGuard dpi(GetParam());
  ASSERT_TRUE(dpi.IsSet());
  const DpiSkinExpected& e = ExpectedAt(GetParam());
  // Catches a dpi that has no row in the table, for which ExpectedAt would have returned the 96
  // dpi row.
  ASSERT_EQ(GetParam(), e.dpi);
  m_hWnd = m_wnd.CreatePopup();
  ASSERT_NE(m_hWnd, nullptr) << m_wnd.m_strBuildError;
  m_wnd.m_pm.UpdateLayout();
  EXPECT_EQ(static_cast<UINT>(GetParam()), m_wnd.m_pm.GetDpi());

  RECT rcClient{};
  GetClientRect(m_hWnd, &rcClient);
  EXPECT_EQ(e.client.cx, rcClient.right - rcClient.left);
  EXPECT_EQ(e.client.cy, rcClient.bottom - rcClient.top);
  EXPECT_EQ(e.minInfo.cx, m_wnd.m_pm.GetMinInfo().cx);
  EXPECT_EQ(e.minInfo.cy, m_wnd.m_pm.GetMinInfo().cy);
  EXPECT_EQ(e.nCaptionBottom, m_wnd.m_pm.GetCaptionRect().bottom);

  const std::pair<const char16_t*, RECT> kRects[] = {
      {u"title", e.title},     {u"row", e.row},     {u"ok", e.ok}, {u"rest", e.rest},
      {u"floater", e.floater}, {u"combo", e.combo}, {u"t1", e.t1}};
  for (const auto& [name, rc] : kRects) {
    EXPECT_EQ(Text(rc), Text(PosOf(name))) << jvxwin::Utf16ToUtf8(name);
  }
  CControlUI* pTitle = m_wnd.m_pm.FindControl(u"title");
  ASSERT_NE(pTitle, nullptr);
  EXPECT_EQ(e.nBorder, pTitle->GetBorderSize());
  EXPECT_EQ(e.nRound, pTitle->GetBorderRound().cx);
  // The test never opens the combo, so the row is asked for its size directly and not for a
  // position. The width offered, 1000, leaves ample room for three letters.
  const SIZE row0 = m_wnd.m_pm.FindControl(u"row0")->EstimateSize(SIZE{1000, 100});
  EXPECT_EQ(e.row0.cx, row0.cx);
  EXPECT_EQ(e.row0.cy, row0.cy);

  // Emptied so that the log holds this one paint. Records of an earlier one would add to the
  // border lines counted below.
  jvxwin::ClearDrawingLog(m_hWnd);
  // SendMessageW returns after the window has handled the message, so the log is complete when the
  // loop reads it.
  SendMessageW(m_hWnd, WM_PAINT, 0, 0);
  bool bTitle = false;
  bool bImage = false;
  int nBorderLines = 0;
  for (const auto& r : jvxwin::DrawingLog(m_hWnd)) {
    if (r.strOp == "DrawText" && r.strText == u"Title") {
      bTitle = true;
      EXPECT_EQ(e.nTitleFont, r.nFontHeight);
    }
    if (r.strOp == "DrawImage" && r.strImage == u"tile.svg") {
      bImage = true;
      EXPECT_EQ(Text(e.image), Text(r.rc));
      EXPECT_EQ(std::u16string(e.szCorner), r.strText);
    }
    // Opaque black is the title's border colour and no other control in the layout names it, so
    // the colour alone picks out the border's lines. For these records nValue is the line's
    // thickness.
    if (r.strOp == "DrawLine" && r.nColor == 0xFF000000u) {
      ++nBorderLines;
      EXPECT_EQ(e.nBorder, r.nValue);
    }
  }
  // The checks inside the loop run only for matching records. Without these flags a paint that
  // drew neither the title nor the image would pass.
  EXPECT_TRUE(bTitle);
  EXPECT_TRUE(bImage);
  EXPECT_EQ(4, nBorderLines);
}

// The picture draws the image as a nine-grid: each corner its 4 image pixels at their size
// scaled by the dpi, the middle stretched.
TEST_P(DpiSkin, ThePictureKeepsTheNineGridCornersAtTheirScaledSize) {
  jvxtest::DpiGuard dpi(GetParam());
  ASSERT_TRUE(dpi.IsSet());
  const DpiSkinExpected& e = ExpectedAt(GetParam());
  m_hWnd = m_wnd.CreatePopup();
  ASSERT_NE(m_hWnd, nullptr) << m_wnd.m_strBuildError;
  m_wnd.m_pm.UpdateLayout();
  SendMessageW(m_hWnd, WM_PAINT, 0, 0);
  const jvxtest::SvgPicture svg =
      jvxtest::ParseSvg("<svg>" + Automation::DumpSvg(&m_wnd.m_pm) + "</svg>");
  ASSERT_TRUE(svg.bParsed) << svg.strError;
  const LONG c = e.nGridCorner;
  // The grid lines of the drawn image, from its outer edges inwards by one corner. At 120 dpi the
  // corner is 5 and the image spans 12 to 32, so the columns begin and end at 12, 17, 27 and 32.
  const LONG x[4] = {e.image.left, e.image.left + c, e.image.right - c, e.image.right};
  const LONG y[4] = {e.image.top, e.image.top + c, e.image.bottom - c, e.image.bottom};
  // The same grid lines in the image's own pixels. They do not depend on the dpi: 16 pixels with a
  // corner of 4 at either end.
  const int kSource[4] = {0, 4, 12, 16};
  std::vector<std::string> vecExpected;
  // The parts are listed row by row, left to right, and the vectors are compared in order, so the
  // order of drawing is checked too. At 120 dpi the first part reads "12 42 5 5 / 0 0 4 4" and the
  // middle one "17 47 10 10 / 4 4 8 8".
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      vecExpected.push_back(std::to_string(x[col]) + " " + std::to_string(y[row]) + " " +
                            std::to_string(x[col + 1] - x[col]) + " " +
                            std::to_string(y[row + 1] - y[row]) + " / " +
                            std::to_string(kSource[col]) + " " + std::to_string(kSource[row]) +
                            " " + std::to_string(kSource[col + 1] - kSource[col]) + " " +
                            std::to_string(kSource[row + 1] - kSource[row]));
    }
  }
  std::vector<std::string> vecParts;
  // A part is a nested svg element: its position and size say where it is drawn, and its viewBox
  // which pixels of the image it shows.
  for (const jvxtest::SvgElement* p : svg.All("svg", "image")) {
    vecParts.push_back(p->Attr("x") + " " + p->Attr("y") + " " + p->Attr("width") + " " +
                       p->Attr("height") + " / " + p->Attr("viewBox"));
  }
  EXPECT_EQ(vecExpected, vecParts);
}

// The dpi values come from the shared helper. One added there needs a row in kDpiSkinExpected, or
// both tests stop at their dpi check.
INSTANTIATE_TEST_SUITE_P(Dpi, DpiSkin, jvxtest::DpiValues(), jvxtest::DpiName());

}  // namespace
}  // namespace duitest

namespace duitest {
namespace {

// Both controls are selected, so the radio button has its dot to draw. They stand in rows of their
// own, which lets the test tell their marks apart by height alone.
inline const char16_t* kDpiMarksLayout =
    uR"(<?xml version="1.0" encoding="utf-8"?>
<Window size="200,80">
  <Font id="0" name="Segoe UI" size="12" default="true"/>
  <VerticalLayout name="root">
    <CheckBox name="chk" height="24" text="Box" selected="true"/>
    <Option name="opt" height="24" group="g" text="Radio" selected="true"/>
  </VerticalLayout>
</Window>)";

// The marks of a check box and a radio button at each dpi, worked out by hand: the box's side
// (13 times dpi / 96, rounded toward zero) and the circle's width (the side less one).
struct DpiMarksExpected {
  // Also gives the test its name, so it must differ from row to row.
  int dpi;
  LONG nBox;
  LONG nCircle;
};
// Without this operator a failing case would be printed as the bytes of the struct.
std::ostream& operator<<(std::ostream& os, const DpiMarksExpected& c) {
  return os << c.dpi << " dpi";
}

// At 144 dpi, for example, 13 times 1.5 is 19.5, cut to a box of 19, and the circle is 18.
const DpiMarksExpected kDpiMarksExpected[] = {{96, 13, 12},
                                              {120, 16, 15},
                                              {144, 19, 18},
                                              {192, 26, 25}};

// Here the parameter is the expected row itself, so no lookup by dpi is needed.
class DpiMarks : public DuiTest, public ::testing::WithParamInterface<DpiMarksExpected> {
 protected:
  void TearDown() override {
    if (m_hWnd && IsWindow(m_hWnd)) {
      DestroyWindow(m_hWnd);
    }
    DuiTest::TearDown();
  }
  CTestWindow m_wnd{u"JvxDuiDpiMarksWnd", kDpiMarksLayout};
  HWND m_hWnd = nullptr;
};

TEST_P(DpiMarks, ACheckBoxAndARadioButtonDrawTheirMarksAtTheWindowsDpi) {
  const DpiMarksExpected& e = GetParam();
  jvxtest::DpiGuard dpi(e.dpi);
  ASSERT_TRUE(dpi.IsSet());
  m_hWnd = m_wnd.CreatePopup();
  ASSERT_NE(m_hWnd, nullptr) << m_wnd.m_strBuildError;
  m_wnd.m_pm.UpdateLayout();
  const RECT rcChk = m_wnd.m_pm.FindControl(u"chk")->GetPos();
  const RECT rcOpt = m_wnd.m_pm.FindControl(u"opt")->GetPos();
  // Drops what creating the window may have recorded, leaving one paint for both searches below.
  jvxwin::ClearDrawingLog(m_hWnd);
  SendMessageW(m_hWnd, WM_PAINT, 0, 0);
  // How far the lines drawn inside a control's rows reach, left to right and top to bottom.
  const auto log = jvxwin::DrawingLog(m_hWnd);
  // The rectangle starts inside out, so the first matching line sets all four edges. A line may be
  // recorded from either end, which is why both ends enter each minimum and maximum.
  auto Span = [&](const RECT& rcRow) {
    RECT span{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (const auto& r : log) {
      if (r.strOp == "DrawLine" && std::min(r.rc.top, r.rc.bottom) >= rcRow.top &&
          std::max(r.rc.top, r.rc.bottom) <= rcRow.bottom) {
        span.left = std::min({span.left, r.rc.left, r.rc.right});
        span.right = std::max({span.right, r.rc.left, r.rc.right});
        span.top = std::min({span.top, r.rc.top, r.rc.bottom});
        span.bottom = std::max({span.bottom, r.rc.top, r.rc.bottom});
      }
    }
    return span;
  };
  // The box is filled white inside its frame; the circle is its chords, with the dot's rows
  // inside it.
  bool bBox = false;
  for (const auto& r : log) {
    // The fill is told from other drawing by its colour and by lying wholly within the check box's
    // rows.
    if (r.strOp == "FillRectangle" && r.nColor == 0xFFFFFFFFu && r.rc.top >= rcChk.top &&
        r.rc.bottom <= rcChk.bottom) {
      bBox = true;
      EXPECT_EQ(e.nBox, r.rc.right - r.rc.left);
      EXPECT_EQ(e.nBox, r.rc.bottom - r.rc.top);
    }
  }
  EXPECT_TRUE(bBox);
  const RECT circle = Span(rcOpt);
  // One pixel either way is accepted: at 120 dpi a width of 14, 15 or 16 passes.
  EXPECT_NEAR(e.nCircle, circle.right - circle.left, 1);
  EXPECT_NEAR(e.nCircle, circle.bottom - circle.top, 1);
}

// The names become "Dpi96", "Dpi120" and so on. GoogleTest accepts only unique names of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Dpi,
                         DpiMarks,
                         ::testing::ValuesIn(kDpiMarksExpected),
                         [](const ::testing::TestParamInfo<DpiMarksExpected>& info) {
                           return "Dpi" + std::to_string(info.param.dpi);
                         });

}  // namespace
}  // namespace duitest
