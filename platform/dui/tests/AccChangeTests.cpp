// Name and state changes a control raises for assistive technology.

#include "TestWindow.h"

namespace duitest {
namespace {

// Checks the log of events that CAccessibility keeps when a control's accessibility object is told
// of a change. The fixture builds the popup and empties the log; the test then changes texts,
// notifies and reads the entries back in order. An entry must hold the text of the moment of its
// call, so the first still says "Select all" after the button has become "Clear all".
class AccChangeTest : public DuiTest {
 protected:
  void SetUp() override {
    DuiTest::SetUp();
    ASSERT_NE(nullptr, w.CreatePopup());
    Pump();
    // The test counts exactly three entries and indexes them from 0, so anything logged while the
    // window was being built has to go first.
    CAccessibility::ClearEvents();
  }
  void TearDown() override {
    if (IsWindow(w.GetHWND())) {
      DestroyWindow(w.GetHWND());
    }
    DuiTest::TearDown();
  }
  CTestWindow w;
};

TEST_F(AccChangeTest, NameAndStateChangesAreRecordedWithTheNameAtThatMoment) {
  CControlUI* pButton = w.m_pm.FindControl(u"btn_ok");
  ASSERT_NE(pButton, nullptr);
  pButton->SetText(u"Select all");
  pButton->GetAccObject()->NotifyAccNameChanged();
  pButton->SetText(u"Clear all");
  pButton->GetAccObject()->NotifyAccNameChanged();
  w.m_pm.FindControl(u"chk_password")->GetAccObject()->NotifyAccStateChanged();
  const auto ev = CAccessibility::GetEvents();
  ASSERT_EQ(ev.size(), 3u);
  EXPECT_EQ(ev[0].sKind.str(), u"event");
  EXPECT_EQ(ev[0].dwFlags, static_cast<DWORD>(EVENT_OBJECT_NAMECHANGE));
  EXPECT_EQ(ev[0].sText.str(), u"Select all");
  EXPECT_EQ(ev[0].pControl, pButton);
  EXPECT_EQ(ev[1].sText.str(), u"Clear all");
  EXPECT_EQ(ev[2].dwFlags, static_cast<DWORD>(EVENT_OBJECT_STATECHANGE));
  EXPECT_EQ(ev[2].sText.str(), u"Passcode");
}

}  // namespace
}  // namespace duitest
