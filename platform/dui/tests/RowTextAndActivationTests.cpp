// List rows draw their text through DrawItemText in the state colours of their list, and a
// driver click offers the activation to the clicked window first.

#include <UIlib.h>
#include <win/gdi.h>
#include <win/window.h>

#include <gtest/gtest.h>

#include "TestWindow.h"

namespace duitest {
namespace {

inline const char16_t* kRowsLayout =
    uR"(<?xml version="1.0" encoding="utf-8"?>
<Window size="200,100">
  <Font id="0" name="Segoe UI" size="12" default="true"/>
  <VerticalLayout name="root">
    <List name="list" itemtextcolor="#FF111111" itemhottextcolor="#FF222222"
          itemselectedtextcolor="#FF333333" itemdisabledtextcolor="#FF444444"
          itemtextpadding="4,0,0,0">
      <ListLabelElement name="row0" text="Zero" height="20"/>
      <ListLabelElement name="row1" text="One" height="20"/>
    </List>
  </VerticalLayout>
</Window>)";

// A window that declines the activation on a click, as a pop-up that keeps the keyboard where
// it is does.
class CNoActivateWindow : public CTestWindow {
 public:
  using CTestWindow::CTestWindow;
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override {
    if (uMsg == WM_MOUSEACTIVATE && m_bDecline) {
      return MA_NOACTIVATE;
    }
    return CTestWindow::HandleMessage(uMsg, wParam, lParam);
  }
  bool m_bDecline = true;
};

class RowText : public DuiTest {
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
  DWORD ColourOf(const std::u16string& strText) {
    jvxwin::ClearDrawingLog(m_hWnd);
    SendMessageW(m_hWnd, WM_PAINT, 0, 0);
    for (const auto& r : jvxwin::DrawingLog(m_hWnd)) {
      if (r.strOp == "DrawText" && r.strText == strText) {
        return r.nColor;
      }
    }
    return 0;
  }
  CListLabelElementUI* Row(const char16_t* szName) {
    return static_cast<CListLabelElementUI*>(m_wnd.m_pm.FindControl(szName));
  }

  CNoActivateWindow m_wnd{u"JvxDuiRowTextWnd", kRowsLayout};
  CTestWindow m_other{u"JvxDuiOtherWnd", kRowsLayout};
  HWND m_hWnd = nullptr;
};

TEST_F(RowText, RowsTakeTheirListsStateColoursUnlessDrawnPlain) {
  EXPECT_EQ(ColourOf(u"Zero"), 0xFF111111u);
  Automation::CSession s(m_hWnd);
  ASSERT_TRUE(s.Hover("row1"));
  EXPECT_TRUE(Row(u"row1")->IsHot());
  EXPECT_FALSE(s.Hover("no_such_row"));
  EXPECT_EQ(ColourOf(u"One"), 0xFF222222u);
  auto* pList = static_cast<CListUI*>(m_wnd.m_pm.FindControl(u"list"));
  ASSERT_TRUE(pList->SelectItem(0));
  EXPECT_EQ(ColourOf(u"Zero"), 0xFF333333u);
  Row(u"row0")->SetEnabled(false);
  EXPECT_EQ(ColourOf(u"Zero"), 0xFF444444u);
  // Moving on leaves the row that was hot.
  ASSERT_TRUE(s.Hover("row0"));
  EXPECT_FALSE(Row(u"row1")->IsHot());
  // Plain: the hot and selected colours are not applied; the text keeps the list's padding.
  ASSERT_TRUE(pList->SelectItem(1));
  HDC hdc = GetDC(m_hWnd);
  jvxwin::ClearDrawingLog(m_hWnd);
  Row(u"row1")->DrawItemText(hdc, Row(u"row1")->GetPos(), true);
  ReleaseDC(m_hWnd, hdc);
  bool bFound = false;
  for (const auto& r : jvxwin::DrawingLog(m_hWnd)) {
    if (r.strOp == "DrawText" && r.strText == u"One") {
      bFound = true;
      EXPECT_EQ(r.nColor, 0xFF111111u);
      EXPECT_GE(r.rc.left, Row(u"row1")->GetPos().left + 4);
    }
  }
  EXPECT_TRUE(bFound);
  EXPECT_EQ(pList->GetListInfo()->bShowHtml, false);
  pList->SetAttribute(u"itemshowhtml", u"true");
  EXPECT_TRUE(pList->GetListInfo()->bShowHtml);
}

TEST_F(RowText, AClickActivatesItsWindowUnlessTheWindowDeclines) {
  HWND hOther = m_other.CreatePopup();
  ASSERT_NE(hOther, nullptr);
  ShowWindow(hOther, SW_SHOW);
  for (bool bDecline : {true, false}) {
    SCOPED_TRACE(bDecline);
    m_wnd.m_bDecline = bDecline;
    SetActiveWindow(hOther);
    ASSERT_EQ(GetActiveWindow(), hOther);
    Automation::CSession s(m_hWnd);
    ASSERT_TRUE(s.Click("row1"));
    // The click itself goes through either way.
    EXPECT_EQ(static_cast<CListUI*>(m_wnd.m_pm.FindControl(u"list"))->GetCurSel(), 1);
    EXPECT_EQ(GetActiveWindow(), bDecline ? hOther : m_hWnd);
    static_cast<CListUI*>(m_wnd.m_pm.FindControl(u"list"))->SelectItem(-1);
  }
  DestroyWindow(hOther);
}

}  // namespace
}  // namespace duitest
