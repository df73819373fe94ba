// The model predicates that read the window's controls, on bound controls: join before host,
// the meeting chat with the personal meeting id, and the replaced authentication choice.
#include <UIlib.h>

#include <memory>
#include <string>

#include "SettingTestSupport.h"

namespace settingcontrolpredicates {

using namespace settingtest;
using namespace DuiLib;

namespace {

// Puts hand-made controls into a window's control pointers and checks the yes-or-no answers the
// window derives from them, its model and the account profile. Each test walks a table: a new
// window is made for the row, the controls get the row's state, raw pointers are bound and the
// predicate is compared. The fixture owns the controls and reuses them from row to row, so a row
// has to set each state its result depends on.
class SettingControlPredicates : public SettingTest {
 protected:
  // The controls outlive the window, which only forgets them.
  std::unique_ptr<CCheckBoxUI> m_pJbh = std::make_unique<CCheckBoxUI>();
  std::unique_ptr<COptionUI> m_pPmi = std::make_unique<COptionUI>();
  std::unique_ptr<CCheckBoxUI> m_pSignedIn = std::make_unique<CCheckBoxUI>();
  std::unique_ptr<CComboUI> m_pAuths = std::make_unique<CComboUI>();
};

struct JbhCase {
  const char* szWhat;
  bool bNewFlow;
  bool bBound;
  bool bChecked;
  bool bModel;  // m_bEnableJBH
  bool bExpected;
};

// The box outranks the model: in row two the model says true, but the unchecked box gives false.
// The model decides when no box is bound, and under the new flow even a checked box with a true
// model gives false.
TEST_F(SettingControlPredicates, JoinBeforeHostCheckedReadsTheBoxUnlessTheNewFlowHasNone) {
  const JbhCase kCases[] = {
      {"checked box", false, true, true, false, true},
      {"unchecked box over the model", false, true, false, true, false},
      {"no box: the model", false, false, false, true, true},
      {"new waiting-room flow", true, true, true, true, false},
  };
  for (const JbhCase& c : kCases) {
    SCOPED_TRACE(c.szWhat);
    Load(HostProfileBuilder().Key("isSupportNewWaitingRoomJoinFlow", c.bNewFlow));
    auto wnd = NewWindow();
    wnd->m_bEnableJBH = c.bModel;
    // The second argument is false, so the state changes without raising the selection event and
    // no handler can alter the model before the predicate reads it.
    m_pJbh->SetCheck(c.bChecked, false);
    wnd->m_pChkJoinBeforeHost = c.bBound ? m_pJbh.get() : nullptr;
    EXPECT_EQ(wnd->IsJbhChecked(), c.bExpected);
  }
}

struct JbhTimeCase {
  const char* szWhat;
  bool bLocked;
  bool bOccurrenceLock;
  bool bChecked;
  bool bExpected;
};

// Either lock is enough on its own: rows three and four keep the box checked and set one lock
// each, and both expect false.
TEST_F(SettingControlPredicates, JoinBeforeHostTimeNeedsACheckedBoxAndNoLock) {
  const JbhTimeCase kCases[] = {
      {"checked, no lock", false, false, true, true},
      {"unchecked", false, false, false, false},
      {"locked by the account", true, false, true, false},
      {"one occurrence of a series", false, true, true, false},
  };
  for (const JbhTimeCase& c : kCases) {
    SCOPED_TRACE(c.szWhat);
    Load(HostProfileBuilder().Bit("IsJoinBeforeHostLocked", c.bLocked));
    auto wnd = NewWindow();
    wnd->m_bLockOccurrenceOrException = c.bOccurrenceLock;
    m_pJbh->SetCheck(c.bChecked, false);
    wnd->m_pChkJoinBeforeHost = m_pJbh.get();
    EXPECT_EQ(wnd->IsJbhTimeEnable(), c.bExpected);
  }
}

struct ChatCase {
  const char* szWhat;
  bool bPmiSelected;
  bool bJbhChecked;
  bool bWithPmi;     // the account's isSupportPMIWithCMC
  bool bWithPmiJbh;  // the account's isSupportJBHPMIWithCMC
  bool bAllowedWithPmi;
  bool bAllowedWithPmiAndJbh;
};

// The two account keys are read independently. In row four the first answer is false and the
// second true, so neither implies the other. The second denies only when the personal id and join
// before host are both on and its key is off, as in row five.
TEST_F(SettingControlPredicates, MeetingChatWithThePersonalMeetingIdFollowsTheAccount) {
  const ChatCase kCases[] = {
      {"new meeting id", false, true, false, false, true, true},
      {"personal id, account allows it", true, false, true, false, true, true},
      {"personal id, account does not", true, false, false, true, false, true},
      {"personal id and join before host, allowed", true, true, false, true, false, true},
      {"personal id and join before host, not allowed", true, true, true, false, true, false},
  };
  for (const ChatCase& c : kCases) {
    SCOPED_TRACE(c.szWhat);
    Load(HostProfileBuilder()
             .Key("isSupportPMIWithCMC", c.bWithPmi)
             .Key("isSupportJBHPMIWithCMC", c.bWithPmiJbh));
    auto wnd = NewWindow();
    m_pPmi->Selected(c.bPmiSelected, false);
    m_pJbh->SetCheck(c.bJbhChecked, false);
    wnd->m_pPersonalMeetingId = m_pPmi.get();
    wnd->m_pChkJoinBeforeHost = m_pJbh.get();
    EXPECT_EQ(wnd->IsMeetingCMCAllowedWithPMI(), c.bAllowedWithPmi);
    EXPECT_EQ(wnd->IsMeetingCMCAllowedWithPMIAndJBH(), c.bAllowedWithPmiAndJbh);
  }
}

struct AuthCase {
  const char* szWhat;
  int nSelected;  // -1: nothing selected
  const char16_t* szStored;
  bool bSignedInChecked;
  bool bExpected;
};

// Ids are compared without regard to case, so a stored "A1" still matches the chosen "a1" and
// nothing counts as replaced.
TEST_F(SettingControlPredicates, TheStoredAuthenticationIsReplacedWhenAnotherIsChosen) {
  const AuthCase kCases[] = {
      {"another option chosen", 1, u"a1", true, true},
      {"the same option, other case", 0, u"A1", true, false},
      {"nothing selected", -1, u"a1", true, false},
      {"no stored option", 1, u"", true, false},
      {"signed-in users off", 1, u"a1", false, false},
  };
  // The combo items keep the addresses of these records in their tags, so the array has to live
  // across all rows of the loop.
  MeetingAuthOption records[2];
  records[0].authId = u"a1";
  records[1].authId = u"b2";
  Load(HostProfileBuilder());
  for (const AuthCase& c : kCases) {
    SCOPED_TRACE(c.szWhat);
    auto wnd = NewWindow();
    // The combo is shared by the rows: without this, row two would hold four items, and the row
    // with nothing selected could inherit a selection.
    m_pAuths->RemoveAll();
    for (MeetingAuthOption& record : records) {
      auto* pItem = new CListLabelElementUI;
      pItem->SetTag(reinterpret_cast<UINT_PTR>(&record));
      m_pAuths->Add(pItem);
    }
    if (c.nSelected >= 0) {
      m_pAuths->SelectItem(c.nSelected, false, false);
    }
    m_pSignedIn->SetCheck(c.bSignedInChecked, false);
    wnd->m_pComboAuthList = m_pAuths.get();
    wnd->m_pChkSignedInUser = m_pSignedIn.get();
    wnd->m_strStoredAuthId = c.szStored;
    EXPECT_EQ(wnd->IsStoredAuthOptionReplaced(), c.bExpected);
  }
  // The combo belongs to the fixture and outlives the local records, so its items go before their
  // tags would dangle.
  m_pAuths->RemoveAll();
}

}  // namespace
}  // namespace settingcontrolpredicates
