// Deterministic layout: fixed sizes, paddings, child padding, stretching, floats, scrolling.

#include <algorithm>
#include <string>
#include <vector>

#include "ReferenceText.h"
#include "TestWindow.h"

namespace duitest {
namespace {

using LayoutTest = DuiTest;

struct Expected {
  const char* name;
  RECT rc;
};

template <size_t N>
void ExpectRects(CTestWindow& w, const Expected (&kRects)[N]) {
  for (const auto& e : kRects) {
    CControlUI* p = w.m_pm.FindControl(FromUtf8(e.name));
    ASSERT_NE(nullptr, p) << e.name;
    const RECT& rc = p->GetPos();
    EXPECT_EQ(e.rc.left, rc.left) << e.name;
    EXPECT_EQ(e.rc.top, rc.top) << e.name;
    EXPECT_EQ(e.rc.right, rc.right) << e.name;
    EXPECT_EQ(e.rc.bottom, rc.bottom) << e.name;
  }
}

TEST_F(LayoutTest, FixtureControlsSitWhereTheirAttributesAsk) {
  CTestWindow w;
  ASSERT_NE(nullptr, w.CreatePopup());
  w.m_pm.UpdateLayout();
  // Client 400x300, inset 10, child padding 4: eight fixed rows take 182 + 4 (the check box's
  // padding) + 8 x 4 between them; the spacer stretches over the remaining 62.
  const Expected kRects[] = {
      {"root", {0, 0, 400, 300}},
      {"title", {10, 10, 390, 30}},
      {"row_name", {10, 34, 390, 58}},
      {"lb_name", {10, 34, 70, 58}},
      {"edit_name", {76, 34, 390, 58}},     // stretches: 380 - 60 - 6
      {"chk_password", {30, 64, 390, 84}},  // padding 20,2,0,2
      {"row_video", {10, 90, 390, 110}},
      {"opt_video_on", {10, 90, 70, 110}},
      {"opt_video_off", {70, 90, 130, 110}},
      {"combo_lang", {10, 114, 170, 138}},
      {"txt_link", {10, 142, 390, 162}},
      {"chips", {10, 166, 390, 196}},
      {"spacer", {10, 200, 390, 262}},
      {"row_buttons", {10, 266, 390, 290}},
      {"btn_ok", {222, 266, 302, 290}},
      {"btn_cancel", {310, 266, 390, 290}},
  };
  ExpectRects(w, kRects);
  DestroyWindow(w.GetHWND());
}

TEST_F(LayoutTest, HidingARowGivesItsSpaceToTheStretchingChild) {
  CTestWindow w;
  ASSERT_NE(nullptr, w.CreatePopup());
  w.m_pm.FindControl(u"chips")->SetVisible(false);
  w.m_pm.UpdateLayout();
  // 30 for the row and 4 of child padding come back to the spacer.
  const RECT& rc = w.m_pm.FindControl(u"spacer")->GetPos();
  EXPECT_EQ(166, rc.top);
  EXPECT_EQ(262, rc.bottom);
  EXPECT_FALSE(w.m_pm.FindControl(u"chips")->IsVisible());
  DestroyWindow(w.GetHWND());
}

TEST_F(LayoutTest, FloatSitsAtItsPositionFromTheParentCorner) {
  CTestWindow w;
  ASSERT_NE(nullptr, w.CreatePopup());
  CControlUI* f = w.m_pm.FindControl(u"btn_float");
  f->SetVisible(true);
  w.m_pm.UpdateLayout();
  const RECT& rc = f->GetPos();
  EXPECT_EQ(10, rc.left);
  EXPECT_EQ(266, rc.top);
  EXPECT_EQ(20, rc.right);
  EXPECT_EQ(276, rc.bottom);
  // A float takes no room from its siblings.
  EXPECT_EQ(222, w.m_pm.FindControl(u"btn_ok")->GetPos().left);
  DestroyWindow(w.GetHWND());
}

const char16_t kScrollLayout[] =
    uR"(<Window size="100,60">
  <VerticalLayout name="list" vscrollbar="true">
    <Label name="a" height="30"/><Label name="b" height="30"/><Label name="c" height="30"/>
  </VerticalLayout>
</Window>)";

TEST_F(LayoutTest, ScrollingMovesTheContentWithinItsRange) {
  CTestWindow w(u"JvxDuiScrollWnd", kScrollLayout);
  ASSERT_NE(nullptr, w.CreatePopup());
  w.m_pm.UpdateLayout();
  auto* list = static_cast<CContainerUI*>(w.m_pm.FindControl(u"list")->GetInterface(u"Container"));
  EXPECT_EQ(30, list->GetScrollRange().cy);
  list->SetScrollPos(SIZE{0, 100});  // clamped to the range
  EXPECT_EQ(30, list->GetScrollPos().cy);
  EXPECT_EQ(-30, w.m_pm.FindControl(u"a")->GetPos().top);
  EXPECT_EQ(30, w.m_pm.FindControl(u"c")->GetPos().top);
  DestroyWindow(w.GetHWND());
}

const char16_t kAutoLayout[] =
    uR"(<Window size="300,200">
  <VerticalLayout>
    <Label name="auto" autocalcwidth="true" autocalcheight="true" maxwidth="100"
           textpadding="2,1,2,1" multiline="true" text="one two three four five six"/>
    <HorizontalLayout name="tiles_row" height="40">
      <TileLayout name="tiles" columns="3" childpadding="5">
        <Control name="t0" height="10"/><Control name="t1" height="10"/>
        <Control name="t2" height="10"/><Control name="t3" height="10"/>
      </TileLayout>
    </HorizontalLayout>
  </VerticalLayout>
</Window>)";

TEST_F(LayoutTest, AutoSizedLabelWrapsWithinItsMaximumWidth) {
  CTestWindow w(u"JvxDuiAutoWnd", kAutoLayout);
  ASSERT_NE(nullptr, w.CreatePopup());
  w.m_pm.UpdateLayout();
  // 96 pixels of text width, the words shaped: as wide as its widest line.
  const std::vector<std::u16string> lines =
      jvxtextref::WrapWords(u"one two three four five six", 96);
  int widest = 0;
  for (const std::u16string& line : lines) {
    widest = std::max(widest, jvxtextref::UiWidth(line));
  }
  const RECT& rc = w.m_pm.FindControl(u"auto")->GetPos();
  EXPECT_EQ(widest + 4, rc.right - rc.left);
  EXPECT_EQ(static_cast<int>(lines.size()) * 17 + 2, rc.bottom - rc.top);
  // Three cells of (300 - 2 x 5) / 3 = 96 a row; the fourth starts the next row.
  const RECT& t1 = w.m_pm.FindControl(u"t1")->GetPos();
  const RECT& t3 = w.m_pm.FindControl(u"t3")->GetPos();
  EXPECT_EQ(101, t1.left);
  EXPECT_EQ(197, t1.right);
  EXPECT_EQ(0, t3.left);
  EXPECT_EQ(t1.bottom + 5, t3.top);
  DestroyWindow(w.GetHWND());
}

const char16_t kWideLayout[] =
    uR"(<Window size="200,100">
  <VerticalLayout name="column" inset="10,0,10,0">
    <Label name="wide" width="400" height="20" padding="15,0,5,0"/>
    <Label name="narrow" width="50" height="20" padding="15,0,5,0"/>
    <Label name="held" width="400" minwidth="250" height="20"/>
    <HorizontalLayout name="line" height="20">
      <Label name="tall" width="30" height="60" padding="0,3,0,2"/>
    </HorizontalLayout>
  </VerticalLayout>
</Window>)";

// A child that asks for more than its line has across is held inside it, less its padding, as a
// text's own width would otherwise run past the line's edge; a minimum size still holds.
TEST_F(LayoutTest, AChildWiderThanItsLineIsHeldInsideItLessItsPadding) {
  CTestWindow w(u"JvxDuiWideWnd", kWideLayout);
  ASSERT_NE(nullptr, w.CreatePopup());
  w.m_pm.UpdateLayout();
  const Expected kRects[] = {
      {"wide", {25, 0, 185, 20}},    // 180 of room less 15 + 5
      {"narrow", {25, 20, 75, 40}},  // asks for less: keeps its width
      {"held", {10, 40, 260, 60}},   // its minimum width wins
      {"tall", {10, 63, 40, 78}},    // 20 of the line less 3 + 2
  };
  ExpectRects(w, kRects);
  DestroyWindow(w.GetHWND());
}

}  // namespace
}  // namespace duitest
