// The appointment ribbon object with its two schedulers over an in-memory appointment, the
// audio-conference account scheduler, and the location the bridge writes.

#include <gtest/gtest.h>
#include <win/window.h>

#include "BridgeTestSupport.h"
#include "common/JsonText.h"
#include "ribbon/ToviAppt.h"

using calbridge::CToviAppt;
using calbridge::CToviSchedulerProxy;
using W = Jvx::CStringT<char16_t>;
using jvxwin::CComBSTR;

namespace calbridgetest {
namespace {

// The ribbon's control ids carry an 8-character prefix.
CComBSTR Control(const char16_t* szName) {
  // Control(u"Add") gives "tovi.ctlAdd": the eight characters come first, and the tests name the
  // controls by what follows them.
  return CComBSTR((std::u16string(u"tovi.ctl") + szName).c_str());
}

// m_spAppt owns the ribbon object and m_pAppt is a plain pointer to the same one, for the methods
// the interface lacks. TearDown unadvises before it releases, and does both before the base class
// takes its part of the setup down.
class ToviAppt : public BridgeTest {
 protected:
  void TearDown() override {
    if (m_pAppt) {
      m_pAppt->UnAdvise();
    }
    m_spAppt.Release();
    m_pAppt = nullptr;
    BridgeTest::TearDown();
  }
  // Makes a fresh object at each call, after detaching the former one. A test changes the profile
  // or the service's data first and then calls this again to have them read anew.
  void Advise() {
    if (m_pAppt) {
      m_pAppt->UnAdvise();
    }
    jvxwin::CComObject<CToviAppt>* p = nullptr;
    ASSERT_EQ(jvxwin::CComObject<CToviAppt>::CreateInstance(&p), S_OK);
    // As in ATL, CreateInstance hands out an object that nobody has a reference to yet; this
    // assignment takes the first one and lets go of the object from an earlier call.
    m_spAppt = static_cast<ICustAdviser*>(p);
    m_pAppt = p;
    ASSERT_EQ(m_pAppt->Advise(static_cast<IAppointmentService*>(m_pService)), S_OK);
  }
  bool Visible(const char16_t* szName) {
    // Starts as true, so a hidden result has to come from the object writing the value; an
    // untouched out parameter would show up as visible.
    VARIANT_BOOL b = VARIANT_TRUE;
    EXPECT_EQ(m_pAppt->OnGetVisible(Control(szName), &b), S_OK);
    return b == VARIANT_TRUE;
  }
  // The control states as "name=0/1" in the table's order.
  std::string States() {
    std::string s;
    for (const char16_t* szName :
         {u"Group", u"Add", u"Setting", u"Cancel", u"pac1", u"pac2", u"PAC"}) {
      s += (s.empty() ? "" : " ") + U8(szName) + "=" + (Visible(szName) ? "1" : "0");
    }
    return s;
  }
  CToviAppt* m_pAppt = nullptr;
  jvxwin::CComPtr<ICustAdviser> m_spAppt;
};

TEST_F(ToviAppt, StatusTableWithTwoAccountsAndAScheduleForOwner) {
  SetProfile(SProfileOptions{}, sch::SamplePacResponseText());
  Advise();
  // Status 1 is an appointment without a meeting: Add is offered, Setting and Cancel are not.
  EXPECT_EQ(m_pAppt->GetStatus(), 1);
  EXPECT_EQ(States(), "Group=1 Add=1 Setting=0 Cancel=0 pac1=1 pac2=1 PAC=1");
  EXPECT_GE(m_pService->m_nRefresh, 1);

  SProfileOptions o;
  o.strBosses = "[{\"email\":\"boss@example.com\",\"displayName\":\"Boss\",\"pmi\":\"1\"}]";
  SetProfile(o, sch::SamplePacResponseText());
  // The owner's address equals the boss's in the profile, so the account controls disappear
  // although the pac text still has its accounts; Add stays.
  m_pService->m_strOwner = u"[{\"smtp\":\"boss@example.com\"}]";
  Advise();
  EXPECT_EQ(States(), "Group=1 Add=1 Setting=0 Cancel=0 pac1=0 pac2=0 PAC=0");

  // A stored meeting key makes the status 2 on the next Advise, and Add gives way to Setting and
  // Cancel.
  m_pService->m_mapStore[u"toviMeetingKey"] = u"9384756123";
  Advise();
  EXPECT_EQ(m_pAppt->GetStatus(), 2);
  EXPECT_EQ(States(), "Group=1 Add=0 Setting=1 Cancel=1 pac1=0 pac2=0 PAC=0");

  // The owner is still the boss, yet the account controls come back: status 0 hides the meeting
  // controls and shows the accounts regardless of the owner.
  m_pAppt->UpdateStatus(0);
  EXPECT_EQ(States(), "Group=0 Add=0 Setting=0 Cancel=0 pac1=1 pac2=1 PAC=1");
  // A name not in the table is hidden; a null out pointer is refused.
  EXPECT_FALSE(Visible(u"pacDefault"));
  EXPECT_EQ(m_pAppt->OnGetVisible(Control(u"Add"), nullptr), E_INVALIDARG);
}

TEST_F(ToviAppt, AnIgnoredOccurrenceGetsStatusZero) {
  m_pService->m_strApptInfo = ApptInfo("Review", "1767603600", "45", "", "occurrence");
  // The key stands in the parent's store and not in the occurrence's own, and the result is 0, not
  // the 2 that a key of its own would give.
  m_pService->m_mapParentStore[u"toviMeetingKey"] = u"11";
  Advise();
  EXPECT_EQ(m_pAppt->GetStatus(), 0);
}

TEST_F(ToviAppt, PreCommandsInAnyLetterCase) {
  Advise();
  // S_FALSE passes SUCCEEDED, so a test with that macro in place of a comparison with S_OK would
  // raise the status to 2 here.
  m_pFake->SetSchedulerResults(S_OK, S_OK, S_FALSE);
  EXPECT_EQ(m_pAppt->ExecutePreCommand(CComBSTR(u"TOTOVIMEETING")), S_FALSE);
  EXPECT_EQ(m_pAppt->GetStatus(), 1);  // only exactly S_OK makes it a meeting
  m_pFake->SetSchedulerResults(S_OK, S_OK);
  m_pFake->ResetScheduler();
  SetMeeting(Meeting());
  EXPECT_EQ(m_pAppt->ExecutePreCommand(CComBSTR(u"totovimeeting")), S_OK);
  EXPECT_EQ(m_pAppt->GetStatus(), 2);
  // The log was reset before the command, so index 2 is its third call. The second argument tells
  // the two ways in apart: "3" for this pre-command, "1" for the Setting control.
  EXPECT_EQ(m_pFake->SchedulerCalls()[2].vecArgs[1], u"3");
  // Saving reaches the bridge; the cancellation pre-command deletes in status 2.
  m_pFake->ResetScheduler();
  EXPECT_EQ(m_pAppt->ExecutePreCommand(CComBSTR(u"outlooksavingorsending")), S_OK);
  EXPECT_EQ(m_pAppt->ExecutePreCommand(CComBSTR(u"OUTLOOKCANCELLATION")), S_OK);
  EXPECT_EQ(m_pFake->SchedulerCallNames(), "SetMeetingInfo,Delete");
  // Empty and unknown names answer S_OK as well, so the return value does not tell whether a
  // command was recognised.
  EXPECT_EQ(m_pAppt->ExecutePreCommand(CComBSTR(u"")), S_OK);
  EXPECT_EQ(m_pAppt->ExecutePreCommand(CComBSTR(u"somethingElse")), S_OK);
}

TEST_F(ToviAppt, CancellationInStatusOneDoesNothing) {
  m_pService->m_mapStore[u"toviMeetingKey"] = u"9";
  Advise();
  // The stored key alone would give status 2. Forcing 1 while the key stays shows that the
  // cancellation goes by the status and not by the store.
  m_pAppt->UpdateStatus(1);
  EXPECT_EQ(m_pAppt->ExecutePreCommand(CComBSTR(u"OutlookCancellation")), S_OK);
  EXPECT_EQ(m_pFake->SchedulerCallNames(), "");
  EXPECT_EQ(m_pService->Value(u"toviMeetingKey"), u"9");
}

TEST_F(ToviAppt, CommandsInAnyLetterCase) {
  Advise();
  EXPECT_EQ(m_pAppt->OnDefaultAction(Control(u"ADD")), S_OK);
  EXPECT_EQ(m_pAppt->GetStatus(), 2);
  m_pFake->ResetScheduler();
  SetMeeting(Meeting());
  EXPECT_EQ(m_pAppt->OnDefaultAction(Control(u"Setting")), S_OK);
  EXPECT_EQ(m_pFake->SchedulerCalls()[2].vecArgs[1], u"1");  // the settings window anyway
  m_pFake->ResetScheduler();
  // The command answers S_OK even when the deletion fails; the failure shows in the status staying
  // 2, which keeps Cancel on offer for the second try below.
  m_pFake->SetSchedulerResults(S_OK, E_FAIL);
  EXPECT_EQ(m_pAppt->OnDefaultAction(Control(u"cancel")), S_OK);
  EXPECT_EQ(m_pAppt->GetStatus(), 2);  // the deletion failed
  m_pFake->SetSchedulerResults(S_OK, S_OK);
  EXPECT_EQ(m_pAppt->OnDefaultAction(Control(u"CANCEL")), S_OK);
  EXPECT_EQ(m_pAppt->GetStatus(), 1);
  EXPECT_FALSE(m_pService->Has(u"toviMeetingKey"));
}

TEST_F(ToviAppt, NothingHappensAfterUnAdvise) {
  Advise();
  // TearDown calls UnAdvise on this object once more, so it has to bear being called twice.
  m_pAppt->UnAdvise();
  EXPECT_EQ(m_pAppt->OnDefaultAction(Control(u"add")), S_OK);
  EXPECT_EQ(m_pAppt->ExecutePreCommand(CComBSTR(u"toToviMeeting")), S_OK);
  EXPECT_EQ(m_pFake->SchedulerCallNames(), "");
  EXPECT_EQ(m_pAppt->GetStatus(), 1);
}

// The account scheduler.
TEST_F(ToviAppt, AccountCommandsWriteTheAccountsInvitationAndLocation) {
  SetProfile(SProfileOptions{}, sch::SamplePacResponseText());
  Advise();
  EXPECT_EQ(m_pAppt->OnDefaultAction(Control(u"pacDefault")), S_OK);
  ASSERT_EQ(m_pService->m_vecSegments.size(), 1u);
  EXPECT_EQ(m_pService->m_vecOldIds[0], u"");
  const std::u16string strLocation = m_pService->m_strLocation;
  EXPECT_FALSE(strLocation.empty());
  // A second attach writes a second segment but not the location again.
  EXPECT_EQ(m_pAppt->ExecutePreCommand(CComBSTR(u"SchedulePAC1")), S_OK);
  EXPECT_EQ(m_pService->m_vecSegments.size(), 2u);
  EXPECT_EQ(m_pService->m_strLocation, strLocation);
  // An account leaves nothing in the appointment's store, so there is no toviMeetingKey that would
  // make it a meeting at the next Advise.
  EXPECT_TRUE(m_pService->m_mapStore.empty());
  EXPECT_TRUE(jvxwin::MessageBoxHistory().empty());
}

TEST_F(ToviAppt, AccountWithoutLocationTextGivesItsDialInText) {
  sch::pb::Response pac = sch::SamplePacResponse();
  // Without these two fields the first account has no location text of its own, which the
  // assertion on GetLocationText(0) confirms before the fallback is tested.
  pac.mutable_pacinfo()->mutable_accounts(0)->clear_location();
  pac.mutable_pacinfo()->mutable_accounts(0)->clear_dedicateddailinnumber();
  SetProfile(SProfileOptions{}, sch::ToBase64(pac));
  Advise();
  ASSERT_EQ(m_pAppt->GetPACScheduler().OnAttach(0), S_OK);
  const CPacAccountList* pList = m_pGlobal->GetPacAccountList();
  ASSERT_NE(pList, nullptr);
  ASSERT_TRUE(pList->GetLocationText(0).IsEmpty());
  // The fallback order is the alternative location text, then the dial-in text. The check below
  // that the result is not empty keeps two empty strings from comparing equal and passing.
  const W strExpected = pList->GetAltLocationText(0).IsEmpty() ? pList->GetDialInText(0)
                                                               : pList->GetAltLocationText(0);
  EXPECT_FALSE(strExpected.IsEmpty());
  EXPECT_EQ(W(m_pService->m_strLocation.c_str()), strExpected);
}

TEST_F(ToviAppt, AccountPastTheLastShowsMessage5118) {
  sch::pb::Response pac = sch::SamplePacResponse();
  // Removes one account at index 1, so index 0 is the last and OnAttach(1) asks for one past it.
  // The call still returns S_OK: the message box is the whole report.
  pac.mutable_pacinfo()->mutable_accounts()->DeleteSubrange(1, 1);
  SetProfile(SProfileOptions{}, sch::ToBase64(pac));
  Advise();
  EXPECT_EQ(m_pAppt->GetPACScheduler().OnAttach(1), S_OK);
  const auto boxes = jvxwin::MessageBoxHistory();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(W(boxes[0].strText.c_str()), m_pGlobal->GetResourceLoader().GetString(5118));
  EXPECT_EQ(W(boxes[0].strCaption.c_str()), m_pGlobal->GetResourceLoader().GetString(5101));
  EXPECT_TRUE(m_pService->m_vecSegments.empty());
}

TEST_F(ToviAppt, FailingRefreshGivesEFailAndNothing) {
  SetProfile(SProfileOptions{}, sch::SamplePacResponseText());
  Advise();
  // Set after Advise, so the object starts up normally and the failure hits the refresh that
  // OnAttach makes. The error goes back to the caller without a message box.
  m_pFake->SetStartGetResult(E_FAIL);
  EXPECT_EQ(m_pAppt->GetPACScheduler().OnAttach(0), E_FAIL);
  EXPECT_TRUE(m_pService->m_vecSegments.empty());
  EXPECT_TRUE(jvxwin::MessageBoxHistory().empty());
  EXPECT_EQ(m_pAppt->GetPACScheduler().OnCommit(), S_FALSE);
}

TEST_F(ToviAppt, AppendToLocation) {
  Advise();
  calbridge::CPACMeetingScheduler& pac = m_pAppt->GetPACScheduler();
  // The trailing blanks are cut before the separator is added, which gives "Room 1; Dial 555" and
  // not "Room 1  ; Dial 555".
  m_pService->m_strLocation = u"Room 1  ";
  pac.AppendToLocation(W(u"Dial 555"));
  EXPECT_EQ(m_pService->m_strLocation, u"Room 1; Dial 555");
  // A text that is already in the location is not added again, and an empty one adds nothing, not
  // even a separator.
  pac.AppendToLocation(W(u"Dial 555"));
  EXPECT_EQ(m_pService->m_strLocation, u"Room 1; Dial 555");
  pac.AppendToLocation(W());
  EXPECT_EQ(m_pService->m_strLocation, u"Room 1; Dial 555");
  m_pService->m_strLocation = u"";
  pac.AppendToLocation(W(u"Dial 555"));
  EXPECT_EQ(m_pService->m_strLocation, u"Dial 555");
  // The first argument is empty, so its key is left out of the object; the line break at the end
  // is part of the segment.
  EXPECT_EQ(U8(calbridge::CPACMeetingScheduler::ComposeMailSegment(W(), W(u"t")).c_str()),
            "{\"txt\":\"t\"}\n");
}

// The location.
struct SCompose {
  const char16_t* szCurrent;
  const char16_t* szOld;
  const char16_t* szLink;
  std::vector<std::u16string> names;
  const char16_t* szExpected;
};

TEST(ComposeLocation, Examples) {
  // The old link is taken out wherever it stands and the new one goes to the end: "old; Lunch;
  // old;" loses both and becomes "Lunch; new". A room that is missing from the text is not put in:
  // "Room B" with the names Room A and Room B gives "Room B; L". Blanks alone count as empty, so
  // no separator precedes the link. With no old and no new link the text comes back as it was,
  // even the loose semicolon of "Lunch;".
  const SCompose kCases[] = {
      {u"Room A; old-link", u"old-link", u"new-link", {u"Room A"}, u"Room A; new-link"},
      {u"Lunch; Room A; Room B", u"", u"L", {u"Room A", u"Room B"}, u"Lunch; Room A; Room B; L"},
      {u"Room B", u"", u"L", {u"Room A", u"Room B"}, u"Room B; L"},
      {u"", u"", u"L", {}, u"L"},
      {u"  ", u"old", u"L", {u"Room A"}, u"L"},
      {u"Lunch; Room A; old", u"old", u"", {u"Room A"}, u"Lunch; Room A"},
      {u"old; Lunch; old;", u"old", u"new", {}, u"Lunch; new"},
      {u"Lunch", u"", u"", {}, u"Lunch"},
      {u"Lunch; old", u"old", u"", {}, u"Lunch"},
      {u"Lunch;", u"", u"", {}, u"Lunch;"},
  };
  for (const SCompose& c : kCases) {
    std::vector<W> names;
    for (const auto& n : c.names) {
      names.emplace_back(n.c_str());
    }
    EXPECT_EQ(
        U8(CToviSchedulerProxy::ComposeLocation(W(c.szCurrent), W(c.szOld), W(c.szLink), names)
               .c_str()),
        U8(c.szExpected))
        << U8(c.szCurrent);
  }
  // An object in place of the array gives no names. In the array, an entry whose displayName is a
  // number is skipped and the others are kept: three entries, two names.
  EXPECT_EQ(CToviSchedulerProxy::GetRoomNames(W(u"{\"displayName\":\"x\"}")).size(), 0u);
  EXPECT_EQ(CToviSchedulerProxy::GetRoomNames(W(u"[{\"displayName\":\"A\"},{\"displayName\":1},"
                                                u"{\"displayName\":\"B\"}]"))
                .size(),
            2u);
}

class Location : public BridgeTest {};

TEST_F(Location, SettingOffLeavesALocationWithoutTheLinkAlone) {
  SProfileOptions o;
  // The setting stops the link from being added to a text that lacks it; it does not stop an
  // existing link from being brought up to date.
  o.bAddLinkToLocation = false;
  SetProfile(o);
  m_pService->m_mapStore[u"toviMeeingLink"] = u"https://old/j/1";
  m_pService->m_strLocation = u"Lunch";
  StartBridge();
  ASSERT_EQ(m_pBridge->OnAttach(0), S_OK);
  EXPECT_EQ(m_pService->m_strLocation, u"Lunch");
  // The saved link keeps its old value as well, and that is what lets the next attach recognise
  // the link in the text.
  EXPECT_EQ(m_pService->Value(u"toviMeeingLink"), u"https://old/j/1");
  // Where the bridge's own link stands, it is replaced.
  m_pService->m_strLocation = u"Lunch; https://old/j/1";
  ASSERT_EQ(m_pBridge->OnAttach(0), S_OK);
  EXPECT_EQ(m_pService->m_strLocation, u"Lunch; " + kJoinUrl);
  EXPECT_EQ(m_pService->Value(u"toviMeeingLink"), kJoinUrl);
}

TEST_F(Location, DeleteTakesTheLinkOutAndKeepsRoomsAndText) {
  m_pService->m_strRooms = u"[{\"displayName\":\"Room A\"}]";
  m_pService->m_strLocation = u"Lunch; Room A";
  StartBridge();
  ASSERT_EQ(m_pBridge->OnAttach(0), S_OK);
  EXPECT_EQ(m_pService->m_strLocation, u"Lunch; Room A; " + kJoinUrl);
  // Takes out the link together with its separator, so no "; " is left behind Room A, and then the
  // saved link goes from the store too.
  ASSERT_EQ(m_pBridge->OnDetach(), S_OK);
  EXPECT_EQ(m_pService->m_strLocation, u"Lunch; Room A");
  EXPECT_FALSE(m_pService->Has(u"toviMeeingLink"));
}

TEST_F(Location, PersonalLinkOfTheUsersOwnPmiMeetingCountsAsLinked) {
  sch::pb::MeetingProto m = Meeting();
  // The same host id is given to the scheduler below and usepmi is set; with both, the personal
  // link in the location stands for the join link.
  m.set_hostid("user-42");
  m.set_usepmi(1);
  SetMeeting(m);
  m_pFake->SetSchedulerTexts(U16(sch::ToBase64(m)), u"", u"user-42");
  m_pService->m_strLocation = u"Lunch; https://tovi.com/my/dana";
  m_pService->m_mapStore[u"toviMeeingLink"] = kJoinUrl;
  StartBridge();
  ASSERT_EQ(m_pBridge->OnAttach(0), S_OK);
  EXPECT_EQ(m_pService->m_strLocation, u"Lunch; https://tovi.com/my/dana");
  // Without the saved link the location is rewritten and the personal link taken out.
  m_pService->m_mapStore.erase(u"toviMeeingLink");
  ASSERT_EQ(m_pBridge->OnAttach(0), S_OK);
  EXPECT_EQ(m_pService->m_strLocation, u"Lunch; " + kJoinUrl);
}

TEST(UCCapabilities, NewUpdatedForeignAndBroken) {
  std::string strOut;
  // Empty input gives a new document with an XML declaration and the CiscoOI root.
  ASSERT_TRUE(calbridge::ComposeUCCapabilities("", "a@sip", strOut));
  EXPECT_EQ(strOut,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CiscoOI>\n    "
            "<ExternalSIPUrl>a@sip</ExternalSIPUrl>\n</CiscoOI>\n");
  // The root is matched in any letter case and keeps its spelling; the other elements stay, and no
  // declaration is added.
  ASSERT_TRUE(calbridge::ComposeUCCapabilities("<ciscooi><Other/></ciscooi>", "b@sip", strOut));
  EXPECT_EQ(strOut,
            "<ciscooi>\n    <Other/>\n    <ExternalSIPUrl>b@sip</ExternalSIPUrl>\n</ciscooi>\n");
  // A filled output string shows that a refused input leaves the caller's text as it was.
  strOut = "kept";
  EXPECT_FALSE(calbridge::ComposeUCCapabilities("<Root><x>1</x></Root>", "b@sip", strOut));
  EXPECT_EQ(strOut, "kept");
  // Text before a CiscoOI root parses, but would not print back readable.
  EXPECT_FALSE(calbridge::ComposeUCCapabilities("t><CiscoOI/>'</Root>", "b@sip", strOut));
  // Text that does not parse and a document without a root element are refused like a foreign
  // root.
  EXPECT_FALSE(calbridge::ComposeUCCapabilities("<broken", "b@sip", strOut));
  EXPECT_FALSE(calbridge::ComposeUCCapabilities("<!-- only -->", "b@sip", strOut));
}

}  // namespace
}  // namespace calbridgetest
