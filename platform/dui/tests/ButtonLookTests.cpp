// A button fills with the colour of its state: disabled first, then focused, then hot.

#include <UIlib.h>
#include <win/gdi.h>
#include <win/utf.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "TestWindow.h"
#include "jvxtest/Cases.h"

namespace duitest {
namespace {

// Puts a button into a state, paints the window and reads from the drawing log which colour filled
// the button's rectangle. In the layout, "all" has a different colour for each look, so the fill
// tells which state won, while "plain" has bkcolor alone. Each case names a button, a state and
// the one fill expected. The fixture builds the window, the test brings about the state, and
// FillsOver turns one paint into a list of colours.
inline const char16_t* kButtonLookLayout =
    uR"(<?xml version="1.0" encoding="utf-8"?>
<Window size="300,100">
  <Font id="0" name="Segoe UI" size="12" default="true"/>
  <VerticalLayout name="root" inset="10,10,10,10">
    <RoundButton name="all" text="Save" height="24" bkcolor="#FF0E71EB" hotbkcolor="#FF1060C0"
                 focusedbkcolor="#FF2050A0" disabledbkcolor="#FF9CC3F5"/>
    <Button name="plain" text="Plain" height="24" bkcolor="#FF0E71EB"/>
    <Control name="away" height="20"/>
  </VerticalLayout>
</Window>)";

// Both disabled states compete with another one: kDisabled is reached with the mouse over the
// button, kDisabledFocusedBefore with the focus set on it.
enum class ButtonState { kNormal, kHot, kFocused, kDisabled, kDisabledFocusedBefore };

struct ButtonLookCase {
  std::string name;
  const char16_t* button;
  ButtonState state;
  // Alpha first, as in the layout: #FF1060C0 is 0xFF1060C0.
  uint32_t fill;
};
std::ostream& operator<<(std::ostream& os, const ButtonLookCase& c) {
  return os << c.name;
}

class ButtonLook : public DuiTest, public ::testing::WithParamInterface<ButtonLookCase> {
 protected:
  void SetUp() override {
    DuiTest::SetUp();
    m_hWnd = m_wnd.CreatePopup();
    ASSERT_NE(m_hWnd, nullptr) << m_wnd.m_strBuildError;
    SetWindowPos(m_hWnd, nullptr, 0, 0, 300, 100, SWP_NOZORDER | SWP_NOMOVE);
    // Positions have to be settled before a test hovers over a button or compares fills with
    // GetPos.
    m_wnd.m_pm.UpdateLayout();
  }
  void TearDown() override {
    // TearDown also runs after a failed SetUp; the handle is then null and IsWindow gives false.
    if (IsWindow(m_hWnd)) {
      DestroyWindow(m_hWnd);
    }
    DuiTest::TearDown();
  }
  // The fills painted over exactly the control's rectangle.
  std::vector<uint32_t> FillsOver(CControlUI* p) {
    jvxwin::ClearDrawingLog(m_hWnd);
    // SendMessageW returns after the paint has been handled, so the log can be read straight away.
    SendMessageW(m_hWnd, WM_PAINT, 0, 0);
    const RECT rc = p->GetPos();
    std::vector<uint32_t> v;
    for (const auto& r : jvxwin::DrawingLog(m_hWnd)) {
      // All four edges have to match, which leaves out the fills of the background and of other
      // controls. A fill over only part of the button is not counted either.
      if (r.strOp == "FillRectangle" && r.rc.left == rc.left && r.rc.top == rc.top &&
          r.rc.right == rc.right && r.rc.bottom == rc.bottom) {
        v.push_back(r.nColor);
      }
    }
    return v;
  }

  CTestWindow m_wnd{u"JvxDuiButtonLookWnd", kButtonLookLayout};
  HWND m_hWnd = nullptr;
};

TEST_P(ButtonLook, FillsWithTheColourOfItsState) {
  const auto& c = GetParam();
  CControlUI* p = m_wnd.m_pm.FindControl(c.button);
  ASSERT_NE(p, nullptr);
  Automation::CSession s(m_hWnd);
  switch (c.state) {
    case ButtonState::kNormal:
      break;
    case ButtonState::kHot:
      ASSERT_TRUE(s.Hover(jvxwin::Utf16ToUtf8(c.button).c_str()));
      break;
    case ButtonState::kFocused:
      m_wnd.m_pm.SetFocus(p);
      ASSERT_TRUE(p->IsFocused());
      break;
    case ButtonState::kDisabled:
      // Hovered first and disabled afterwards, so that the hot colour would show if it were ranked
      // above the disabled one.
      ASSERT_TRUE(s.Hover(jvxwin::Utf16ToUtf8(c.button).c_str()));
      p->SetEnabled(false);
      break;
    case ButtonState::kDisabledFocusedBefore:
      m_wnd.m_pm.SetFocus(p);
      p->SetEnabled(false);
      break;
  }
  // The expected list has one element, so painting the normal colour and then the state's colour
  // over it fails as well.
  EXPECT_EQ(FillsOver(p), std::vector<uint32_t>{c.fill});
}

// The plain cases expect 0xFF0E71EB when hot, focused and disabled: without a colour for the
// state, the button keeps its bkcolor.
INSTANTIATE_TEST_SUITE_P(
    States,
    ButtonLook,
    ::testing::Values(
        ButtonLookCase{"normal", u"all", ButtonState::kNormal, 0xFF0E71EBu},
        ButtonLookCase{"hot", u"all", ButtonState::kHot, 0xFF1060C0u},
        ButtonLookCase{"focused", u"all", ButtonState::kFocused, 0xFF2050A0u},
        ButtonLookCase{"disabled_under_the_mouse", u"all", ButtonState::kDisabled, 0xFF9CC3F5u},
        ButtonLookCase{"disabled_after_focus", u"all", ButtonState::kDisabledFocusedBefore,
                       0xFF9CC3F5u},
        ButtonLookCase{"plain_hot", u"plain", ButtonState::kHot, 0xFF0E71EBu},
        ButtonLookCase{"plain_focused", u"plain", ButtonState::kFocused, 0xFF0E71EBu},
        ButtonLookCase{"plain_disabled", u"plain", ButtonState::kDisabled, 0xFF0E71EBu}),
    jvxtest::CaseName());

}  // namespace
}  // namespace duitest
