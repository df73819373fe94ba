// Background colours of a rich edit's text ranges, set through the selection.

#include "TestWindow.h"

namespace duitest {
namespace {

// Drives a rich edit inside a real popup window and checks which background colours its text
// ranges report. Each test fills the control with text, colours ranges through Tint, then compares
// the whole run list, flattened to one string by Runs. Tint works through the control's selection,
// so it moves whatever selection a test had set.
class RichEditColorTest : public DuiTest {
 protected:
  void SetUp() override {
    DuiTest::SetUp();
    ASSERT_NE(nullptr, w.CreatePopup());
    Pump();
    m_pEdit = new CRichEditUI;
    m_pEdit->SetName(u"re");
    m_pEdit->SetFixedHeight(20);
    static_cast<CContainerUI*>(w.m_pm.FindControl(u"root")->GetInterface(u"Container"))
        ->AddAt(m_pEdit, 1);
  }
  void TearDown() override {
    if (IsWindow(w.GetHWND())) {
      DestroyWindow(w.GetHWND());
    }
    DuiTest::TearDown();
  }
  // Only the background is in the mask. With bAuto the effect flag asks for the automatic colour,
  // and cr is then irrelevant.
  void Tint(long nStart, long nEnd, DWORD cr, bool bAuto = false) {
    CHARFORMAT2 cf{};
    cf.cbSize = sizeof cf;
    cf.dwMask = CFM_BACKCOLOR;
    cf.dwEffects = bAuto ? CFE_AUTOBACKCOLOR : 0;
    cf.crBackColor = cr;
    m_pEdit->SetSel(nStart, nEnd);
    EXPECT_TRUE(m_pEdit->SetSelectionCharFormat(cf));
  }
  // Runs are half-open and each ends in a space, so expected strings need the trailing one; no
  // runs give "".
  std::string Runs() const {
    std::string str;
    for (const auto& run : m_pEdit->GetBkColorRuns()) {
      char buf[48];
      std::snprintf(buf, sizeof buf, "[%ld,%ld)%06X ", run.nStart, run.nEnd,
                    static_cast<unsigned>(run.crBack));
      str += buf;
    }
    return str;
  }

  CTestWindow w;
  CRichEditUI* m_pEdit = nullptr;
};

TEST_F(RichEditColorTest, RangesPaintOverTheWholeText) {
  m_pEdit->SetText(u"Bad.test, ok.test, Bad.test");
  Tint(0, -1, 0xFFFFFF);  // select all
  Tint(0, 8, 0xE8E8FF);
  Tint(19, 27, 0xE8E8FF);
  m_pEdit->SetSel(-1, 0);
  // The later tints split the white run over all 27 characters, leaving it only 8 to 19.
  EXPECT_EQ(Runs(), "[0,8)E8E8FF [8,19)FFFFFF [19,27)E8E8FF ");
  EXPECT_EQ(m_pEdit->GetBkColorAt(3), 0xE8E8FFu);
  EXPECT_EQ(m_pEdit->GetBkColorAt(10), 0xFFFFFFu);
  EXPECT_EQ(m_pEdit->GetBkColorAt(27), CRichEditUI::kNoBkColor);
  EXPECT_NE(Automation::DumpTree(&w.m_pm).find("bk[0,8)=E8E8FF"), std::string::npos);
}

TEST_F(RichEditColorTest, AnEmptySelectionOrAnotherMaskChangesNothing) {
  m_pEdit->SetText(u"abc");
  Tint(1, 1, 0x0000FF);
  CHARFORMAT2 cf{};
  cf.dwMask = 0;
  cf.crBackColor = 0x00FF00;
  m_pEdit->SetSel(0, -1);
  EXPECT_TRUE(m_pEdit->SetSelectionCharFormat(cf));
  // Both calls succeed yet leave no run: the first had no characters, the second no mask bit for
  // its colour.
  EXPECT_EQ(Runs(), "");
  Tint(0, 3, 0x0000FF);
  Tint(1, 2, 0, true);  // automatic colour: none
  EXPECT_EQ(Runs(), "[0,1)0000FF [2,3)0000FF ");
}

TEST_F(RichEditColorTest, TypingKeepsTheColoursOfTheUntouchedTextAndSetTextClears) {
  m_pEdit->SetText(u"abcdef");
  Tint(0, 2, 0x111111);
  Tint(4, 6, 0x222222);
  m_pEdit->SetSel(3, 3);
  m_pEdit->ReplaceSel(u"XY");  // "abcXYdef"
  // Two characters inserted at 3 move the run at 4 to 6.
  EXPECT_EQ(Runs(), "[0,2)111111 [6,8)222222 ");
  m_pEdit->SetSel(0, 1);
  m_pEdit->ReplaceSel(u"");  // "bcXYdef"
  // Deleting character 0 shortens the first run and moves the second back by one.
  EXPECT_EQ(Runs(), "[0,1)111111 [5,7)222222 ");
  m_pEdit->SetText(u"new");
  EXPECT_EQ(Runs(), "");
}

}  // namespace
}  // namespace duitest
