// A list row asks for the room its text takes in its owner's item font and item padding, as it
// paints.

#include <UIlib.h>

#include <gtest/gtest.h>

#include <ostream>

#include <string>
#include "ReferenceText.h"

#include "ReferenceText.h"
#include "TestWindow.h"
#include "jvxtest/Cases.h"

namespace duitest {
namespace {

// Font 0 (12 px): an advance of 6, lines of 17. Font 1 (14 px, bold): an advance of 8, lines
// of 19. The rows' own font and padding differ from their owner's item font and padding.
inline const char16_t* kRowSizeLayout =
    uR"(<?xml version="1.0" encoding="utf-8"?>
<Window size="400,300">
  <Font id="0" name="Segoe UI" size="12" default="true"/>
  <Font id="1" name="Segoe UI" size="14" bold="true"/>
  <VerticalLayout name="root">
    <Combo name="combo" height="24" itemfont="1" itemtextpadding="10,2,6,3">
      <ListLabelElement name="telephone" text="Telephone" textpadding="1,1,1,1"/>
      <ListLabelElement name="tall" text="Tall" height="40"/>
      <ListLabelElement name="wide" text="Wide" width="150"/>
    </Combo>
    <List name="list" itemtextpadding="4,0,4,0">
      <ListLabelElement name="plain" text="Plain row" font="1"/>
    </List>
  </VerticalLayout>
</Window>)";

struct RowSizeCase {
  std::string name;
  const char16_t* row;
  SIZE size;
};
std::ostream& operator<<(std::ostream& os, const RowSizeCase& c) {
  return os << c.name;
}

class RowSize : public DuiTest, public ::testing::WithParamInterface<RowSizeCase> {
 protected:
  void SetUp() override {
    DuiTest::SetUp();
    m_hWnd = m_wnd.CreatePopup();
    ASSERT_NE(m_hWnd, nullptr) << m_wnd.m_strBuildError;
  }
  void TearDown() override {
    if (IsWindow(m_hWnd)) {
      DestroyWindow(m_hWnd);
    }
    DuiTest::TearDown();
  }
  CTestWindow m_wnd{u"JvxDuiRowSizeWnd", kRowSizeLayout};
  HWND m_hWnd = nullptr;
};

TEST_P(RowSize, IsItsTextPlusTheItemPaddingInTheItemFont) {
  CControlUI* p = m_wnd.m_pm.FindControl(GetParam().row);
  ASSERT_NE(p, nullptr);
  const SIZE sz = p->EstimateSize(SIZE{1000, 100});
  EXPECT_EQ(GetParam().size.cx, sz.cx);
  EXPECT_EQ(GetParam().size.cy, sz.cy);
}

INSTANTIATE_TEST_SUITE_P(
    Rows,
    RowSize,
    ::testing::Values(
        // "Telephone" in bold 14 + 10 + 6; a line of 19 + 2 + 3 and the row's 6.
        RowSizeCase{"combo_row", u"telephone",
                    SIZE{jvxtextref::UiWidth(u"Telephone", 14, true) + 10 + 6, 19 + 2 + 3 + 6}},
        // A fixed height holds; the width is still the text's.
        RowSizeCase{"fixed_height", u"tall",
                    SIZE{jvxtextref::UiWidth(u"Tall", 14, true) + 10 + 6, 40}},
        // A fixed width holds; the height is still the line's.
        RowSizeCase{"fixed_width", u"wide", SIZE{150, 19 + 2 + 3 + 6}},
        // The list's item font is the default one (12 px), whatever the row's own says.
        RowSizeCase{"list_row", u"plain", SIZE{jvxtextref::UiWidth(u"Plain row") + 4 + 4, 17 + 6}}),
    jvxtest::CaseName());

}  // namespace
}  // namespace duitest
