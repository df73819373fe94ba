// A looping list: the search for a selectable row and the arrow keys wrap at both ends.

#include <gtest/gtest.h>

#include <dui/Controls.h>

namespace {

using namespace DuiLib;

// Four enabled rows go into a bare list, with no window behind it, and each test starts from a
// fresh copy of that list. One test asks the search for a row directly, with looping off and then
// on; the other sends key-down events through DoEvent and reads the selection back.
class ListLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 4; ++i) {
      auto* p = new CListLabelElementUI;
      p->SetText(u"row");
      ASSERT_TRUE(m_list.Add(p));
    }
  }
  void Press(WPARAM vk) {
    TEventUI event{};
    event.Type = UIEVENT_KEYDOWN;
    event.chKey = static_cast<TCHAR>(vk);
    m_list.DoEvent(event);
  }
  CListUI m_list;
};

TEST_F(ListLoop, FindSelectableWrapsOnlyWhenTheListLoops) {
  struct Case {
    int iIndex;
    bool bForward;
    int nPlain;   // without the loop
    int nLooped;  // with it
  };
  m_list.GetItemAt(0)->SetEnabled(false);
  // Row 0 is disabled, so only rows 1 to 3 qualify. From 4 forward, the plain search settles on
  // row 3, while the looped one wraps to 0, skips it and gives 1.
  for (const Case& c : {Case{4, true, 3, 1}, Case{-1, false, -1, 3}, Case{0, false, -1, 3},
                        Case{2, true, 2, 2}, Case{3, true, 3, 3}, Case{0, true, 1, 1}}) {
    SCOPED_TRACE(std::to_string(c.iIndex) + (c.bForward ? " forward" : " backward"));
    m_list.SetLoop(false);
    EXPECT_EQ(m_list.FindSelectable(c.iIndex, c.bForward), c.nPlain);
    m_list.SetLoop(true);
    EXPECT_EQ(m_list.FindSelectable(c.iIndex, c.bForward), c.nLooped);
  }
  // Looping is still on from the last case, so the search must also stop after finding nothing.
  for (int i = 0; i < 4; ++i) {
    m_list.GetItemAt(i)->SetEnabled(false);
  }
  EXPECT_EQ(m_list.FindSelectable(2, true), -1);  // nothing selectable anywhere
}

TEST_F(ListLoop, ArrowsWrapFromTheLastRowToTheFirstAndBack) {
  m_list.SetAttribute(u"loop", u"true");
  EXPECT_TRUE(m_list.IsLoop());
  ASSERT_TRUE(m_list.SelectItem(3, false, false));
  Press(VK_DOWN);
  EXPECT_EQ(m_list.GetCurSel(), 0);
  Press(VK_UP);
  EXPECT_EQ(m_list.GetCurSel(), 3);
  m_list.SetAttribute(u"loop", u"false");
  Press(VK_DOWN);
  EXPECT_EQ(m_list.GetCurSel(), 3);  // stays on the last row
}

}  // namespace
