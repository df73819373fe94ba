// The list-menu element's drawing, read from the drawing log of a test host window.

#include <win/gdi.h>

#include "ControlHostSupport.h"
#include "DialogTestSupport.h"
#include "dialogs/ListMenuElement.h"

namespace dialogtest {
namespace {

// Checks how a menu list's rows paint by building a list in a host window and reading back the
// drawing calls the window logs. SetUp adds four rows in a fixed order: a heading, a text row with
// no font set, a separator, and an ordinary label row that serves as the comparison. The tests
// pick rows by index, position or text, and take their evidence from a fresh repaint through Paint
// or TextOf.
class ListMenuElement : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    ASSERT_NE(m_host.Open(), nullptr);
    m_host.Manager().AddFont(3, u"Segoe UI", 18, true, false, false);
    m_host.Manager().AddFont(5, u"Segoe UI", 10, false, false, false);
    m_pList = new DuiLib::CListUI;
    // Each state has its own colour, so a wrong value in the log tells which state reached a row's
    // text.
    for (const auto& [szName, szValue] :
         {std::pair{u"itemfont", u"3"}, std::pair{u"itemtextcolor", u"#FF111111"},
          std::pair{u"itemhottextcolor", u"#FF222222"},
          std::pair{u"itemselectedtextcolor", u"#FF333333"},
          std::pair{u"itemdisabledtextcolor", u"#FF444444"}}) {
      m_pList->SetAttribute(szName, szValue);
    }
    m_host.Root()->Add(m_pList);
    m_pHeading = new CListMenuElementUI(true);
    m_pHeading->SetText(u"Heading");
    m_pHeading->SetFont(5);
    m_pHeading->SetTextColor(0xFF72727B);
    m_pHeading->SetFixedHeight(24);
    // SetFont is left out on purpose of the comparison in FontMinusOneIsTheListsFont: this row has
    // to fall back to the list's itemfont.
    m_pPlainFont = new CListMenuElementUI(true);
    m_pPlainFont->SetText(u"Own colour");
    m_pPlainFont->SetTextColor(0xFF0000AA);
    m_pPlainFont->SetFixedHeight(24);
    m_pSeparator = new CListMenuElementUI(false);
    m_pSeparator->SetFixedHeight(20);
    m_pSeparator->SetEnabled(false);
    m_pOrdinary = new DuiLib::CListLabelElementUI;
    m_pOrdinary->SetText(u"Ordinary");
    m_pOrdinary->SetFixedHeight(24);
    // This order fixes the indexes passed to SelectItem: the heading is 0 and the ordinary row is
    // 3.
    for (DuiLib::CControlUI* p : {static_cast<DuiLib::CControlUI*>(m_pHeading),
                                  static_cast<DuiLib::CControlUI*>(m_pPlainFont),
                                  static_cast<DuiLib::CControlUI*>(m_pSeparator),
                                  static_cast<DuiLib::CControlUI*>(m_pOrdinary)}) {
      m_pList->Add(p);
    }
    // The tests read GetPos straight after SetUp, so the rows must have been laid out by the end
    // of this call.
    Pump();
  }
  void TearDown() override {
    ::DestroyWindow(m_host.GetHWND());
    DialogTest::TearDown();
  }
  // Clearing the log first limits the result to this one repaint. The log is read after Pump
  // because invalidating only marks the window for painting.
  std::vector<jvxwin::DrawRecord> Paint() {
    jvxwin::ClearDrawingLog(m_host.GetHWND());
    ::InvalidateRect(m_host.GetHWND(), nullptr, FALSE);
    Pump();
    return jvxwin::DrawingLog(m_host.GetHWND());
  }
  // Repaints on each call and returns the first text drawn that matches exactly. Without a match
  // it records a failure and returns an empty record, so the caller's comparisons still run.
  jvxwin::DrawRecord TextOf(const char16_t* szText) {
    for (const jvxwin::DrawRecord& r : Paint()) {
      if (r.strOp == "DrawText" && r.strText == szText) {
        return r;
      }
    }
    ADD_FAILURE() << "no text drawn";
    return {};
  }

  CControlHostWnd m_host;
  DuiLib::CListUI* m_pList = nullptr;
  CListMenuElementUI* m_pHeading = nullptr;
  CListMenuElementUI* m_pPlainFont = nullptr;
  CListMenuElementUI* m_pSeparator = nullptr;
  DuiLib::CListLabelElementUI* m_pOrdinary = nullptr;
};

TEST_F(ListMenuElement, ATextItemKeepsItsOwnColourInEveryState) {
  const RECT rc = m_pHeading->GetPos();
  const char* szStates[] = {"plain", "hot", "selected", "disabled"};
  // The loop undoes no state between rounds, so the heading is disabled on top of having been
  // selected.
  for (const char* szState : szStates) {
    SCOPED_TRACE(szState);
    const std::string strState(szState);
    if (strState == "hot") {
      ::SendMessageW(m_host.GetHWND(), WM_MOUSEMOVE, 0,
                     MAKELONG((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2));
      ASSERT_TRUE(m_pHeading->IsHot());
    } else if (strState == "selected") {
      ASSERT_TRUE(m_pList->SelectItem(0));
    } else if (strState == "disabled") {
      m_pHeading->SetEnabled(false);
    }
    const jvxwin::DrawRecord r = TextOf(u"Heading");
    EXPECT_EQ(r.nColor, 0xFF72727Bu);
    EXPECT_EQ(r.nFontHeight, 10);
  }
  // An ordinary row beside it does take the state colours.
  ASSERT_TRUE(m_pList->SelectItem(3));
  EXPECT_EQ(TextOf(u"Ordinary").nColor, 0xFF333333u);
}

TEST_F(ListMenuElement, FontMinusOneIsTheListsFont) {
  const jvxwin::DrawRecord own = TextOf(u"Own colour");
  const jvxwin::DrawRecord ordinary = TextOf(u"Ordinary");
  // The list's itemfont is 3, which SetUp adds with height 18; font 5, used by the heading, has
  // height 10.
  EXPECT_EQ(own.nFontHeight, 18);
  EXPECT_EQ(own.nFontHeight, ordinary.nFontHeight);
  EXPECT_EQ(own.nFontWeight, ordinary.nFontWeight);
  EXPECT_EQ(own.nColor, 0xFF0000AAu);
}

TEST_F(ListMenuElement, ASeparatorDrawsItsLineAcrossTheMiddleWithoutText) {
  const RECT rc = m_pSeparator->GetPos();
  std::vector<jvxwin::DrawRecord> vecLines;
  for (const jvxwin::DrawRecord& r : Paint()) {
    // Keeps horizontal lines strictly inside the separator's row, so a line on its top or bottom
    // edge is not counted.
    if (r.strOp == "DrawLine" && r.rc.top == r.rc.bottom && r.rc.top > rc.top &&
        r.rc.top < rc.bottom) {
      vecLines.push_back(r);
    }
    EXPECT_FALSE(r.strOp == "DrawText" && r.strText.empty());
  }
  // This check is fatal because the lines below read element 0.
  ASSERT_EQ(vecLines.size(), 1u);
  // With a fixed height of 20, a row from 48 to 68 expects its line at 48 + 10 = 58.
  EXPECT_EQ(vecLines[0].rc.top, rc.top + (rc.bottom - rc.top) / 2);
  EXPECT_EQ(vecLines[0].rc.left, rc.left);
  EXPECT_EQ(vecLines[0].rc.right, rc.right);
  EXPECT_EQ(vecLines[0].nColor, 0xFFBABACCu);
}

}  // namespace
}  // namespace dialogtest
