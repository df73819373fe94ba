// The scheduler bridge over an in-memory appointment and the scripted scheduler objects: the
// commit sequence and its failure roads, the invitation and save roads, change detection,
// deletion, occurrences and the adoption of foreign meetings.

#include <gtest/gtest.h>
#include <win/utf.h>
#include <win/window.h>

#include <memory>
#include <ostream>
#include <string>

#include "BridgeTestSupport.h"
#include "appointment/WebAddInNames.h"
#include "common/JsonText.h"
#include "global/MeetingInfo.h"

using calbridge::CToviSchedulerProxy;
using W = Jvx::CStringT<char16_t>;

namespace calbridgetest {
namespace {

// A text that does not parse is recorded as a failure together with the text, but the test goes on
// with whatever value the parser left.
Json::Value ParseU16(const std::u16string& s) {
  Json::Value v;
  EXPECT_TRUE(ParseJsonText(U8(s), v)) << U8(s);
  return v;
}

class Bridge : public BridgeTest {
 protected:
  // A first commit through the pre-command of the explorer's schedule command.
  HRESULT FirstCommit() {
    // Each call starts a fresh bridge, so the appointment texts a test wants the bridge to begin
    // with must be set before.
    StartBridge();
    return m_pBridge->ExecutePreCommand(W(u"toToviMeeting"));
  }
  // The item as an existing meeting of the add-in, committed once by this bridge.
  void CommittedMeeting() {
    // The assertion only leaves this helper; a test that calls it carries on after the failure.
    // What the commit stored on the item stays in m_mapStore, while the recorded calls, segments
    // and old ids are cleared, so that later checks count only what the test itself causes.
    ASSERT_EQ(FirstCommit(), S_OK);
    m_pFake->ResetScheduler();
    SetMeeting(Meeting());
    m_pService->m_vecCalls.clear();
    m_pService->m_vecSegments.clear();
    m_pService->m_vecOldIds.clear();
  }
  // Runs one save on the running bridge and returns its result and the scheduler calls as one
  // text. "0:" therefore means S_OK with the scheduler never called. The reset also drops results
  // scripted before, so a failure set for an earlier save does not reach this one.
  std::string Saved() {
    m_pFake->ResetScheduler();
    SetMeeting(Meeting());
    const HRESULT hr = m_pBridge->ExecutePreCommand(W(u"OutlookSavingOrSending"));
    return std::to_string(hr) + ":" + m_pFake->SchedulerCallNames();
  }
  std::map<std::u16string, std::u16string> m_mapBefore;
};

TEST_F(Bridge, FirstCommitTellsTheSchedulerTheAppointmentAndWritesTheMeetingIntoTheItem) {
  // A subject of blanks only counts as empty, so the commit replaces it with the meeting's topic.
  // The scheduler still hears "Review" below, because that subject comes from the appointment
  // information and not from this field.
  m_pService->m_strSubject = u"  ";
  ASSERT_EQ(FirstCommit(), S_OK);
  const auto calls = m_pFake->SchedulerCalls();
  ASSERT_EQ(m_pFake->SchedulerCallNames(),
            "SetInvitationLanguage,SetMeetingInfo,Commit,GetMeetingInfo");
  // The first argument names the meeting to update. With no key on the item it is a JSON null,
  // which makes this commit create a meeting; a later commit sends {"meetingKey":"9384756123"}
  // instead.
  EXPECT_EQ(calls[1].vecArgs[0], u"null\n");
  // The second argument is the appointment information with the owner and the invitees merged in
  // from the service's two other texts.
  const Json::Value appt = ParseU16(calls[1].vecArgs[1]);
  EXPECT_EQ(appt["subject"].asString(), "Review");
  EXPECT_EQ(appt["owner"][0]["smtp"].asString(), "dana.whitfield@example.com");
  EXPECT_EQ(appt["invitees"][0]["email"].asString(), "lee@example.com");
  EXPECT_FALSE(appt.isMember("PreScheduleFlag"));  // no client with pre-scheduling
  EXPECT_EQ(calls[2].vecArgs[0], U16(jvxwin::HandleToDecimal(GetActiveWindow())));
  // The schedule command passes 3 here, where the update command and a save of a committed meeting
  // pass 2.
  EXPECT_EQ(calls[2].vecArgs[1], u"3");

  EXPECT_EQ(m_pService->m_strSubject, U16(sch::SampleMeetingValues::kTopic));
  ASSERT_EQ(m_pService->m_vecSegments.size(), 1u);
  const Json::Value segment = ParseU16(m_pService->m_vecSegments[0]);
  EXPECT_NE(segment["txt"].asString().find("9384756123"), std::string::npos);
  EXPECT_TRUE(segment.isMember("html"));
  // An empty old id tells the body that there is no earlier invitation to replace.
  EXPECT_EQ(m_pService->m_vecOldIds[0], u"");
  // The location was empty, so it becomes the link alone, without the "; " that separates the link
  // from other text. The link is the one from Meeting() with "&from=plugin" added.
  EXPECT_EQ(m_pService->m_strLocation, kJoinUrl);
  EXPECT_NE(kJoinUrl.find(u"&from=plugin"), std::u16string::npos);
  EXPECT_EQ(m_pService->Value(u"toviMeeingLink"), kJoinUrl);
  EXPECT_EQ(m_pService->Value(u"toviMeetingKey"), u"9384756123");
  EXPECT_EQ(m_pService->Value(u"qvMeetingUnifyID"), u"un_7c1f0e4b9a");
  EXPECT_FALSE(m_pService->Has(u"toviRecurringType"));  // no recurrence support
  // The record merges two sources: the id of the segment written into the body (bookmark, html,
  // htmlMd5) and the meeting's values. The topic is the one the scheduler returned, not the
  // appointment's "Review", and the start is in seconds. Later saves compare the appointment with
  // this record.
  EXPECT_EQ(U8(m_pService->Value(u"toviInfo")),
            "{\"bookmark\":\"VerAvBookmark_k1\",\"html\":\"<p>\",\"htmlMd5\":\"md5-1\","
            "\"meetingDuration\":\"45\","
            "\"meetingStartTime\":\"1767603600\",\"meetingTopic\":\"Quarterly planning: roadmap "
            "review\",\"toviInvitationLanguage\":\"en\",\"type\":\"tovi\"}\n");
  EXPECT_EQ(U8(m_pService->Value(u"UCCapabilities")),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CiscoOI>\n    "
            "<ExternalSIPUrl>9384756123@sip.example.com</ExternalSIPUrl>\n</CiscoOI>\n");
  EXPECT_TRUE(m_pBridge->HasMeetingKey());
  EXPECT_TRUE(jvxwin::MessageBoxHistory().empty());
}

// Support needs both the profile's switch and an installed client; the test of the first commit
// has neither and finds no recurring type on the item.
TEST_F(Bridge, RecurringTypeIsStoredOnlyWithRecurrenceSupport) {
  SProfileOptions o;
  o.bRecurrenceSwitch = true;
  SetProfile(o);
  InstallClient("5.10.0.100");
  ASSERT_EQ(FirstCommit(), S_OK);
  EXPECT_EQ(m_pService->Value(u"toviRecurringType"), u"1");
}

// A pre-scheduled meeting costs one extra commit. The first commit sends the flag as true, the
// next save commits although nothing was edited, and the save after that calls nothing.
TEST_F(Bridge, PreScheduleFlagFollowsTheClientsCapability) {
  InstallClient("6.4.5.0");
  ASSERT_EQ(FirstCommit(), S_OK);
  const auto calls = m_pFake->SchedulerCalls();
  EXPECT_TRUE(ParseU16(calls[1].vecArgs[1])["PreScheduleFlag"].asBool());
  // The next save of the new meeting commits once more, as an update, and then no more.
  EXPECT_EQ(Saved(), "0:SetInvitationLanguage,SetMeetingInfo,Commit,GetMeetingInfo");
  // The flag is sent as false and not left out, since the client still has the capability; without
  // such a client the member is absent.
  EXPECT_FALSE(ParseU16(m_pFake->SchedulerCalls()[1].vecArgs[1])["PreScheduleFlag"].asBool());
  EXPECT_EQ(m_pFake->SchedulerCalls()[1].vecArgs[0], u"{\"meetingKey\":\"9384756123\"}\n");
  EXPECT_EQ(Saved(), "0:");
}

// The owner is what triggers the merge. Without it the text is passed on character for character,
// so it is compared as text and not as parsed JSON.
TEST_F(Bridge, WithoutOwnerTheAppointmentInformationGoesUnchanged) {
  m_pService->m_strOwner = u"";
  ASSERT_EQ(FirstCommit(), S_OK);
  EXPECT_EQ(m_pFake->SchedulerCalls()[1].vecArgs[1], m_pService->m_strApptInfo);
}

// What a failing commit leaves: the item as it was, and the message shown.
struct SFailure {
  // Also names the test case, so it has to be unique and a valid identifier.
  const char* szName;
  // What the scheduler answers to Commit; hrGet is the answer to the GetMeetingInfo that follows a
  // successful commit.
  HRESULT hrCommit;
  HRESULT hrGet;
  const char16_t* szMeeting;  // null: the sample
  // The error text the scheduler offers, whether or not the bridge is expected to show it.
  const char16_t* szError;
  // What the pre-command returns, which may differ from hrCommit: a commit that answers S_OK
  // without a usable meeting ends as E_FAIL.
  HRESULT hrExpected;
  const char* szBoxText;  // empty: no message box
};

std::ostream& operator<<(std::ostream& os, const SFailure& c) {
  return os << c.szName;
}

class BridgeFailure : public Bridge, public ::testing::WithParamInterface<SFailure> {};

// The bridge must have the whole meeting in hand before it writes anything. Subject and location
// start with values of their own, so that a partial write would show.
TEST_P(BridgeFailure, TouchesNothingOnTheItem) {
  const SFailure& c = GetParam();
  m_pService->m_strLocation = u"Room 1";
  m_pService->m_strSubject = u"Mine";
  // The three results are those of commit, delete and fetch, in this order; the delete plays no
  // part here.
  m_pFake->SetSchedulerResults(c.hrCommit, S_OK, c.hrGet);
  m_pFake->SetSchedulerTexts(c.szMeeting ? c.szMeeting : U16(sch::ToBase64(Meeting())), c.szError);
  EXPECT_EQ(FirstCommit(), c.hrExpected);
  EXPECT_TRUE(m_pService->m_vecSegments.empty());
  EXPECT_EQ(m_pService->m_strLocation, u"Room 1");
  EXPECT_EQ(m_pService->m_strSubject, u"Mine");
  EXPECT_FALSE(m_pService->Has(u"toviMeetingKey"));
  EXPECT_FALSE(m_pService->Has(u"toviInfo"));
  EXPECT_FALSE(m_pBridge->HasMeetingKey());
  const auto boxes = jvxwin::MessageBoxHistory();
  // Compared as text, because an empty szBoxText is a valid pointer and would be true as a
  // condition.
  if (std::string(c.szBoxText).empty()) {
    EXPECT_TRUE(boxes.empty());
  } else {
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(U8(boxes[0].strText), c.szBoxText);
    EXPECT_EQ(U8(boxes[0].strCaption), "Tovi Meetings");
  }
}

// An abort is silent even when the scheduler offers a text, as "ignored" shows. A failed commit
// shows the scheduler's own text, or nothing if that is empty. The last three rows have a commit
// that answers S_OK but a meeting that is empty, cannot be decoded or cannot be fetched; these
// become E_FAIL with the bridge's own message.
INSTANTIATE_TEST_SUITE_P(
    Cases,
    BridgeFailure,
    ::testing::Values(
        SFailure{"Aborted", E_ABORT, S_OK, nullptr, u"ignored", E_ABORT, ""},
        SFailure{"FailedWithText", E_FAIL, S_OK, nullptr, u"The client refused it.", E_FAIL,
                 "The client refused it."},
        SFailure{"FailedWithoutText", E_FAIL, S_OK, nullptr, u"", E_FAIL, ""},
        SFailure{"EmptyMeeting", S_OK, S_OK, u"", u"", E_FAIL,
                 "Tovi Meetings could not reach the Tovi Meetings program. Please make sure it "
                 "is running and try again."},
        SFailure{"UndecodableMeeting", S_OK, S_OK, u"%%%not base64", u"", E_FAIL,
                 "Tovi Meetings could not reach the Tovi Meetings program. Please make sure it "
                 "is running and try again."},
        SFailure{"FetchFailed", S_OK, E_FAIL, nullptr, u"", E_FAIL,
                 "Tovi Meetings could not reach the Tovi Meetings program. Please make sure it "
                 "is running and try again."}),
    [](const auto& info) { return std::string(info.param.szName); });

// A commit the client carried out whose record did not come: the scheduler tells the key it
// keeps, the item stores it and the next save sends it, so the meeting is updated, not made again.
class BridgeKeptKey : public Bridge, public ::testing::WithParamInterface<HRESULT> {};

TEST_P(BridgeKeptKey, IsStoredOnTheItemAndSentWithTheNextSave) {
  // Only commit and delete are given, so the failure comes from the commit itself and the
  // parameter is also the result the caller must see.
  m_pFake->SetSchedulerResults(GetParam(), S_OK);
  m_pFake->SetSchedulerTexts(u"", u"");
  m_pFake->SetSchedulerKeptKey(u"8150000042");
  EXPECT_EQ(FirstCommit(), GetParam());
  EXPECT_TRUE(m_pService->m_vecSegments.empty());
  // Only the key reaches the item. No segment is written, because there is no meeting record to
  // build an invitation from.
  EXPECT_EQ(m_pService->Value(u"toviMeetingKey"), u"8150000042");
  EXPECT_TRUE(m_pBridge->HasMeetingKey());
  // The next save tells the scheduler that meeting.
  m_pFake->ResetScheduler();
  SetMeeting(Meeting());
  EXPECT_EQ(m_pBridge->ExecutePreCommand(W(u"OutlookSavingOrSending")), S_OK);
  bool bSent = false;
  for (const auto& call : m_pFake->SchedulerCalls()) {
    if (call.strName == "SetMeetingInfo" && !call.vecArgs.empty()) {
      // Each SetMeetingInfo call overwrites the answer, so the last one decides.
      bSent = ParseU16(call.vecArgs[0])["meetingKey"].asString() == "8150000042";
    }
  }
  EXPECT_TRUE(bSent) << m_pFake->SchedulerCallNames();
}

// The item reopened: a new bridge knows the record is missing from the item alone, so the
// first unchanged save still commits and writes the invitation.
TEST_P(BridgeKeptKey, IsCommittedByTheNextSaveAfterTheItemWasReopened) {
  m_pFake->SetSchedulerResults(GetParam(), S_OK);
  m_pFake->SetSchedulerTexts(u"", u"");
  m_pFake->SetSchedulerKeptKey(u"8150000042");
  EXPECT_EQ(FirstCommit(), GetParam());
  ASSERT_EQ(m_pService->Value(u"toviMeetingKey"), u"8150000042");
  // The key without toviInfo is the state under test: it is all a bridge started later has to tell
  // that the record never came.
  ASSERT_FALSE(m_pService->Has(u"toviInfo"));
  m_pFake->ResetScheduler();
  SetMeeting(Meeting());
  // The first bridge is uninitialised here and its memory of the failed commit goes with it. The
  // appointment is left unedited, so a commit below can only come from what the item stores.
  StartBridge();
  EXPECT_EQ(m_pBridge->ExecutePreCommand(W(u"OutlookSavingOrSending")), S_OK);
  EXPECT_NE(m_pFake->SchedulerCallNames().find("Commit"), std::string::npos)
      << m_pFake->SchedulerCallNames();
  EXPECT_EQ(m_pService->m_vecSegments.size(), 1u);
  EXPECT_TRUE(m_pService->Has(u"toviInfo"));
}

// Both ends of a commit, aborted and failed, have to keep the key, although a plain abort or
// failure without a kept key stores nothing.
INSTANTIATE_TEST_SUITE_P(Ends,
                         BridgeKeptKey,
                         ::testing::Values(E_ABORT, E_FAIL),
                         [](const auto& info) {
                           return std::string(info.param == E_ABORT ? "aborted" : "failed");
                         });

// An update's kept key that names another meeting never moves the item onto that meeting.
TEST_F(Bridge, AKeptKeyOfAnotherMeetingLeavesTheItemsOwnKey) {
  CommittedMeeting();
  const std::u16string strKey = m_pService->Value(u"toviMeetingKey");
  ASSERT_FALSE(strKey.empty());
  // Guards the test itself: if the item's key were already the foreign one, the last check would
  // prove nothing.
  ASSERT_NE(strKey, u"8150000999");
  m_pFake->SetSchedulerResults(E_FAIL, S_OK);
  m_pFake->SetSchedulerTexts(u"", u"");
  m_pFake->SetSchedulerKeptKey(u"8150000999");
  // A new time zone makes the save commit at all; an unchanged save would never reach the scripted
  // failure.
  m_pService->m_strApptInfo = ApptInfo("Review", "1767603600", "45", "", "notRecurring", "UTC");
  EXPECT_EQ(m_pBridge->ExecutePreCommand(W(u"OutlookSavingOrSending")), E_FAIL);
  EXPECT_EQ(m_pService->Value(u"toviMeetingKey"), strKey);
}

// An update the scheduler could not confirm marks the item, so that its next save commits even
// with nothing changed; a save that goes through drops the mark. A mark for another meeting
// than the item's is refused.
struct UnconfirmedRow {
  // Becomes the suffix of the test's name.
  const char* name;
  // True when the unconfirmed key is the item's own; this also decides whether the mark is set and
  // whether the next save commits.
  bool bOwnMeeting;
};
std::ostream& operator<<(std::ostream& os, const UnconfirmedRow& r) {
  return os << r.name;
}

class BridgeUnconfirmedUpdate : public Bridge,
                                public ::testing::WithParamInterface<UnconfirmedRow> {};

// Two saves are traced. The first changes the zone to UTC and is aborted; the second returns to
// the committed text. For the item's own key the mark forces a commit although nothing differs any
// more. For another key there is no mark and the result is "0:", which also shows that the aborted
// update did not become the state to compare with, since UTC against the old zone would count as a
// change.
TEST_P(BridgeUnconfirmedUpdate, MarksTheItemUntilASaveGoesThrough) {
  CommittedMeeting();
  const std::u16string strKey = m_pService->Value(u"toviMeetingKey");
  ASSERT_FALSE(strKey.empty());
  const std::u16string strCommitted = m_pService->m_strApptInfo;
  m_pFake->SetSchedulerResults(E_ABORT, S_OK);
  m_pFake->SetSchedulerUnconfirmedKey(GetParam().bOwnMeeting ? strKey : u"8150000999");
  m_pService->m_strApptInfo = ApptInfo("Review", "1767603600", "45", "", "notRecurring", "UTC");
  EXPECT_EQ(m_pBridge->ExecutePreCommand(W(u"OutlookSavingOrSending")), E_ABORT);
  EXPECT_EQ(GetParam().bOwnMeeting, m_pService->Has(u"toviUpdatePending"));
  // Back at what the last confirmed update said.
  m_pService->m_strApptInfo = strCommitted;
  const std::string strSaved = Saved();
  EXPECT_EQ(GetParam().bOwnMeeting, strSaved.find("Commit") != std::string::npos) << strSaved;
  // rfind with position 0 can match only at the start, so this tests that the save returned S_OK,
  // whatever calls follow the colon.
  EXPECT_EQ(0u, strSaved.rfind("0:", 0)) << strSaved;
  EXPECT_FALSE(m_pService->Has(u"toviUpdatePending"));
}

INSTANTIATE_TEST_SUITE_P(Meetings,
                         BridgeUnconfirmedUpdate,
                         ::testing::Values(UnconfirmedRow{"own", true},
                                           UnconfirmedRow{"another", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Key, link and location are set as a committed item has them. A delete that went on regardless
// would strip the location to "Room" and remove the key, so the checks below would notice any step
// taken after the failure.
TEST_F(Bridge, WithoutSchedulerObjectCommitsFailAndAKeyedDeleteChangesNothing) {
  m_pFake->SetSchedulerCreateFails(true);
  m_pService->m_mapStore[u"toviMeetingKey"] = u"777";
  m_pService->m_strLocation = u"Room; link";
  m_pService->m_mapStore[u"toviMeeingLink"] = u"link";
  StartBridge();
  EXPECT_FALSE(m_pBridge->HasScheduler());
  EXPECT_EQ(m_pBridge->OnAttach(0), E_FAIL);
  EXPECT_EQ(m_pBridge->ExecutePreCommand(W(u"updateToviMeeting")), E_FAIL);
  EXPECT_EQ(m_pBridge->OnDetach(), E_FAIL);
  EXPECT_EQ(m_pService->Value(u"toviMeetingKey"), u"777");
  EXPECT_EQ(m_pService->m_strLocation, u"Room; link");
  EXPECT_TRUE(m_pService->m_vecSegments.empty());
  EXPECT_TRUE(m_pBridge->HasMeetingKey());
}

// An update has no meeting to act on without a key. It returns S_OK without calling the scheduler,
// and the command stays stored, unlike after a completed save, which clears it.
TEST_F(Bridge, UpdateWithoutKeyCommitsNothing) {
  StartBridge();
  EXPECT_EQ(m_pBridge->ExecutePreCommand(W(u"updateToviMeeting")), S_OK);
  EXPECT_EQ(m_pFake->SchedulerCallNames(), "");
  EXPECT_EQ(std::u16string(m_pBridge->GetPreCommand().c_str()), u"updateToviMeeting");
}

// The changed time zone makes the save commit; m_bInviteChanged says the user edited the
// invitation. The old segment is put on the clipboard, so the user's text can be recovered after
// the new one is written, and the warning follows as the last scheduler call.
TEST_F(Bridge, InvitationChangedByHandGoesToTheClipboardWithWarning5136) {
  CommittedMeeting();
  m_pService->m_bInviteChanged = true;
  m_pService->m_strApptInfo = ApptInfo("Review", "1767603600", "45", "", "notRecurring", "UTC");
  EXPECT_EQ(m_pBridge->ExecutePreCommand(W(u"OutlookSavingOrSending")), S_OK);
  const auto calls = m_pFake->SchedulerCalls();
  EXPECT_EQ(m_pFake->SchedulerCallNames(),
            "SetInvitationLanguage,SetMeetingInfo,Commit,GetMeetingInfo,WarningAsNeeded");
  EXPECT_EQ(calls.back().vecArgs[0], u"5136");
  EXPECT_EQ(m_pService->m_strClipboard, u"segment " + m_pService->m_vecOldIds.back());
  EXPECT_EQ(calls[2].vecArgs[1], u"2");  // no settings window on save
  // The segment is not identified: no clipboard and no warning.
  m_pService->m_bCanIdentify = false;
  m_pService->m_strClipboard.clear();
  // The previous save committed UTC, so a third zone is needed for this one to count as a change.
  m_pService->m_strApptInfo = ApptInfo("Review", "1767603600", "45", "", "notRecurring", "GMT");
  EXPECT_EQ(Saved(), "0:SetInvitationLanguage,SetMeetingInfo,Commit,GetMeetingInfo");
  EXPECT_EQ(m_pService->m_strClipboard, u"");
}

// The item carries only the Mac plug-in's data, which the bridge reports as source type 2. Its
// invitation cannot be located in the body, so there is no single segment to save and the whole
// body goes to the clipboard. After the commit the foreign data is gone and the meeting counts as
// the add-in's own, type 0.
TEST_F(Bridge, ForeignBodyThatCannotBeFoundGoesWholeToTheClipboardWithWarning5135) {
  m_pService->m_mapStore[u"UCInband"] = u"{\"meetingKey\":\"555\",\"joinUrl\":\"https://x/j/555\"}";
  m_pService->m_bForeignBodyFound = false;
  StartBridge();
  EXPECT_EQ(m_pBridge->GetMeetingSourceType(), 2);
  EXPECT_EQ(m_pBridge->OnChangeSetting(), S_OK);
  EXPECT_EQ(m_pFake->SchedulerCalls().back().strName, "WarningAsNeeded");
  EXPECT_EQ(m_pFake->SchedulerCalls().back().vecArgs[0], u"5135");
  EXPECT_EQ(m_pService->m_strClipboard, u"all");
  EXPECT_FALSE(m_pService->Has(u"UCInband"));
  EXPECT_EQ(m_pBridge->GetMeetingSourceType(), 0);
  // The service is told the foreign type first and type 0 at the end; the body needs the former
  // while the old invitation is being looked for.
  EXPECT_EQ(m_pService->m_vecSourceTypes.front(), 2u);
  EXPECT_EQ(m_pService->m_vecSourceTypes.back(), 0u);
}

TEST_F(Bridge, FirstCommitOnSaveWithPlainBodyWritesTheInvitation) {
  StartBridge();
  m_pBridge->ExecutePreCommand(W(u"OutlookSavingOrSending"));  // no meeting: stays pending
  EXPECT_EQ(m_pBridge->OnAttach(0), S_OK);
  // One segment over both calls: the save alone must not add a second invitation. It also shows
  // that a plain body does not stop a first invitation, while the next test has it stop a rewrite.
  EXPECT_EQ(m_pService->m_vecSegments.size(), 1u);
}

// With no Word editor a rewrite would turn an HTML invitation into plain text. So a change of time
// alone, here one hour from 1767603600 to 1767607200, is committed and recorded, but the body and
// the location stay as they are.
TEST_F(Bridge, SaveWithOnlyTheTimeChangedKeepsAnHtmlInvitationInAPlainBody) {
  CommittedMeeting();
  const std::u16string strLocation = m_pService->m_strLocation;
  m_pService->m_strApptInfo = ApptInfo("Review", "1767607200");
  sch::pb::MeetingProto m = Meeting();
  // The returned meeting follows the appointment's new start, so that the two agree once the save
  // is done.
  m.set_starttime(1767607200);
  SetMeeting(m);
  m_pFake->ResetScheduler();
  SetMeeting(m);
  EXPECT_EQ(m_pBridge->ExecutePreCommand(W(u"OutlookSavingOrSending")), S_OK);
  EXPECT_EQ(m_pFake->SchedulerCallNames(),
            "SetInvitationLanguage,SetMeetingInfo,Commit,GetMeetingInfo");
  EXPECT_TRUE(m_pService->m_vecSegments.empty());
  EXPECT_EQ(m_pService->m_strLocation, strLocation);
  const Json::Value info = ParseU16(m_pService->Value(u"toviInfo"));
  // The record takes the new start but keeps the id of the invitation that is still in the body.
  EXPECT_EQ(info["meetingStartTime"].asString(), "1767607200");
  EXPECT_EQ(info["htmlMd5"].asString(), "md5-1");
  // With a Word editor it is rewritten.
  m_pService->m_bHasWordEditor = true;
  // Another hour later, because the start committed last would not count as a change.
  m_pService->m_strApptInfo = ApptInfo("Review", "1767610800");
  m.set_starttime(1767610800);
  m_pFake->ResetScheduler();
  SetMeeting(m);
  EXPECT_EQ(m_pBridge->ExecutePreCommand(W(u"OutlookSavingOrSending")), S_OK);
  EXPECT_EQ(m_pService->m_vecSegments.size(), 1u);
}

// A plain invitation written after an HTML one: the stored record names it alone, so the body
// editor does not take it for HTML.
TEST_F(Bridge, ANewInvitationReplacesEveryMemberOfTheOldOnesId) {
  CommittedMeeting();
  ASSERT_EQ(ParseU16(m_pService->Value(u"toviInfo"))["htmlMd5"].asString(), "md5-1");
  // The Word editor is what allows the rewrite; without it the HTML invitation would be kept and
  // no new id stored.
  m_pService->m_bHasWordEditor = true;
  // The id the fake returns for the next written segment. It has txt and txtMd5 but neither html
  // nor htmlMd5, so if the record were merged member by member the old pair would survive beside
  // it.
  m_pService->m_strNextSegmentId =
      u"{\"bookmark\":\"VerAvBookmark_k1\",\"category\":\"plainText\",\"pattern\":[],"
      u"\"txt\":\"Join\",\"txtMd5\":\"x\",\"type\":\"bookmark\"}\n";
  m_pService->m_strApptInfo = ApptInfo("Review", "1767607200");
  sch::pb::MeetingProto m = Meeting();
  m.set_starttime(1767607200);
  m_pFake->ResetScheduler();
  SetMeeting(m);
  ASSERT_EQ(m_pBridge->ExecutePreCommand(W(u"OutlookSavingOrSending")), S_OK);
  ASSERT_EQ(m_pService->m_vecSegments.size(), 1u);
  const Json::Value info = ParseU16(m_pService->Value(u"toviInfo"));
  EXPECT_FALSE(info.isMember("html")) << WriteCompactJson(info);
  EXPECT_FALSE(info.isMember("htmlMd5")) << WriteCompactJson(info);
  EXPECT_EQ(info["txt"].asString(), "Join");
  EXPECT_EQ(info["category"].asString(), "plainText");
  // The meeting's values are not part of the segment's id and are stored again beside the new one.
  EXPECT_EQ(info["meetingStartTime"].asString(), "1767607200");
}

// The explicit update command sets the mark, and the bridge remembers that for its later commits.
// The first commit by the schedule command does not set it.
TEST_F(Bridge, UpdateCommandAndEveryLaterCommitMarkTheItemClientScheduled) {
  CommittedMeeting();
  EXPECT_FALSE(m_pService->m_bClientSchedule);
  EXPECT_EQ(m_pBridge->ExecutePreCommand(W(u"updateToviMeeting")), S_OK);
  EXPECT_EQ(m_pFake->SchedulerCalls()[2].vecArgs[1], u"2");
  EXPECT_TRUE(m_pService->m_bClientSchedule);
  // Cleared by hand, so that the last check sees a mark set by the save and not one left over from
  // the update.
  m_pService->m_bClientSchedule = false;
  m_pService->m_strApptInfo = ApptInfo("Review", "1767603600", "45", "", "notRecurring", "UTC");
  EXPECT_EQ(Saved(), "0:SetInvitationLanguage,SetMeetingInfo,Commit,GetMeetingInfo");
  EXPECT_TRUE(m_pService->m_bClientSchedule);
}

// The limit is 40 minutes: 41 warns and 40 does not. A paid profile or feature bit 3 lifts it, so
// 90 minutes pass there without a question.
TEST_F(Bridge, BasicUsersLongMeetingWarnsOnSave) {
  struct Case {
    bool bPaid;
    bool bBit3;
    const char* szDuration;
    // The answer to the warning: S_FALSE declines and stops the save before any commit, S_OK lets
    // it go on. Rows that expect no warning also use S_FALSE, so that one asked by mistake would
    // make them fail.
    HRESULT hrWarning;
    // The form Saved() returns. -2147467260 is E_ABORT (0x80004004) as a signed number.
    const char* szExpected;
  } kCases[] = {
      {false, false, "41", S_FALSE, "-2147467260:WarningAsNeeded"},
      {false, false, "41", S_OK,
       "0:WarningAsNeeded,SetInvitationLanguage,SetMeetingInfo,Commit,GetMeetingInfo"},
      {false, false, "40", S_FALSE, "0:SetInvitationLanguage,SetMeetingInfo,Commit,GetMeetingInfo"},
      {true, false, "90", S_FALSE, "0:SetInvitationLanguage,SetMeetingInfo,Commit,GetMeetingInfo"},
      {false, true, "90", S_FALSE, "0:SetInvitationLanguage,SetMeetingInfo,Commit,GetMeetingInfo"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.szDuration);
    SProfileOptions o;
    o.bPaid = c.bPaid;
    o.bFeatureBit3 = c.bBit3;
    SetProfile(o);
    m_pService->m_strApptInfo = ApptInfo("Review", "1767603600", c.szDuration);
    // Each row starts from an item without a meeting; otherwise the key of the row before would
    // turn this first commit into an update.
    m_pService->m_mapStore.clear();
    CommittedMeeting();
    // Only the time zone differs from what was committed, which is enough for the save to reach
    // the duration check and the commit.
    m_pService->m_strApptInfo =
        ApptInfo("Review", "1767603600", c.szDuration, "", "notRecurring", "Pacific Standard Time");
    // Saved() is not used here, because it would reset the scheduler after the warning's answer
    // had been set.
    m_pFake->ResetScheduler();
    SetMeeting(Meeting());
    m_pFake->SetWarning(5151, c.hrWarning);
    const HRESULT hr = m_pBridge->ExecutePreCommand(W(u"OutlookSavingOrSending"));
    EXPECT_EQ(std::to_string(hr) + ":" + m_pFake->SchedulerCallNames(), c.szExpected);
  }
}

// The change test on save, as a table over the appointment's edits.
struct SChange {
  const char* szName;
  // The profile's setting that makes any edit count, even of the subject or of the attendees'
  // order.
  bool bAnyChangeFlag;
  std::u16string strNew;  // the appointment information after the edit
  // The rooms after the edit; they come from the service apart from the appointment information.
  std::u16string strRooms;
  // Whether the save is expected to go beyond "0:".
  bool bCommits;
};
std::ostream& operator<<(std::ostream& os, const SChange& c) {
  return os << c.szName;
}

// The committed attendee list. The variants below differ from it in one respect each, so that a
// row isolates one rule.
const std::string kTwo =
    "{\"name\":\"Ann\",\"email\":\"ann@example.com\"},{\"name\":\"Bob\",\"email\":\"bob@example."
    "com\"}";
const std::string kTwoSwapped =
    "{\"name\":\"Bob\",\"email\":\"bob@example.com\"},{\"name\":\"Ann\",\"email\":\"ann@example."
    "com\"}";
// Only Ann's address differs, .org in place of .com; names and order stay.
const std::string kTwoChanged =
    "{\"name\":\"Ann\",\"email\":\"ann@example.org\"},{\"name\":\"Bob\",\"email\":\"bob@example."
    "com\"}";
const std::u16string kRooms = u"[{\"displayName\":\"Room A\"}]";
// Two recipients without display names, in both orders.
const std::string kTwoUnnamed =
    "{\"name\":\"\",\"email\":\"ann@example.com\"},{\"name\":\"\",\"email\":\"bob@example.com\"}";
const std::string kTwoUnnamedSwapped =
    "{\"name\":\"\",\"email\":\"bob@example.com\"},{\"name\":\"\",\"email\":\"ann@example.com\"}";

// The committed appointment's information with one piece of its text replaced.
std::u16string EditedInfo(const std::string& strFrom, const std::string& strTo) {
  std::string s =
      U8(W(BridgeTest::ApptInfo("Quarterly planning: roadmap review", "1767603600", "45", kTwo)));
  const size_t at = s.find(strFrom);
  EXPECT_NE(at, std::string::npos) << strFrom;
  if (at != std::string::npos) {
    s.replace(at, strFrom.size(), strTo);
  }
  return U16(s);
}

class BridgeChange : public Bridge, public ::testing::WithParamInterface<SChange> {};

TEST_P(BridgeChange, SaveCommitsOnlyForChangesThatCount) {
  const SChange& c = GetParam();
  SProfileOptions o;
  o.bAnyChangeCommits = c.bAnyChangeFlag;
  // The profile must be in place before the bridge starts and commits.
  SetProfile(o);
  // The subject equals the topic of the sample meeting, so that appointment and stored record
  // agree before the edit and only the row's own edit can count.
  m_pService->m_strApptInfo =
      ApptInfo("Quarterly planning: roadmap review", "1767603600", "45", kTwo);
  m_pService->m_strRooms = kRooms;
  CommittedMeeting();
  // Set behind the running bridge's back, as a user's edit would be; the bridge reads both texts
  // again at the save.
  m_pService->m_strApptInfo = c.strNew;
  m_pService->m_strRooms = c.strRooms;
  const std::string strResult = Saved();
  EXPECT_EQ(strResult != "0:", c.bCommits) << strResult;
}

// With the flag off, an edited subject, attendees in another order and a room name in other case
// commit nothing. Start, duration, zone, privacy, recurrence, an address and a removed attendee or
// room do. With the flag on, subject and order count too. Information that does not parse, or that
// lacks the attendees, counts as changed, so in doubt the meeting is updated.
INSTANTIATE_TEST_SUITE_P(
    Cases,
    BridgeChange,
    ::testing::Values(
        SChange{
            "Nothing", false,
            BridgeTest::ApptInfo("Quarterly planning: roadmap review", "1767603600", "45", kTwo),
            kRooms, false},
        SChange{"AttendeeOrderOnly", false,
                BridgeTest::ApptInfo("Quarterly planning: roadmap review",
                                     "1767603600",
                                     "45",
                                     kTwoSwapped),
                kRooms, false},
        SChange{"AddressChanged", false,
                BridgeTest::ApptInfo("Quarterly planning: roadmap review",
                                     "1767603600",
                                     "45",
                                     kTwoChanged),
                kRooms, true},
        SChange{"SubjectWithFlagOff", false,
                BridgeTest::ApptInfo("Another topic", "1767603600", "45", kTwo), kRooms, false},
        SChange{"SubjectWithFlagOn", true,
                BridgeTest::ApptInfo("Another topic", "1767603600", "45", kTwo), kRooms, true},
        SChange{"OrderWithFlagOn", true,
                BridgeTest::ApptInfo("Quarterly planning: roadmap review",
                                     "1767603600",
                                     "45",
                                     kTwoSwapped),
                kRooms, true},
        SChange{
            "StartMoved", false,
            BridgeTest::ApptInfo("Quarterly planning: roadmap review", "1767607200", "45", kTwo),
            kRooms, true},
        SChange{
            "DurationChanged", false,
            BridgeTest::ApptInfo("Quarterly planning: roadmap review", "1767603600", "60", kTwo),
            kRooms, true},
        SChange{"TimeZoneChanged", false,
                BridgeTest::ApptInfo("Quarterly planning: roadmap review",
                                     "1767603600",
                                     "45",
                                     kTwo,
                                     "notRecurring",
                                     "UTC"),
                kRooms, true},
        SChange{
            "RoomRemoved", false,
            BridgeTest::ApptInfo("Quarterly planning: roadmap review", "1767603600", "45", kTwo),
            u"[]", true},
        SChange{
            "RoomsInOtherCase", false,
            BridgeTest::ApptInfo("Quarterly planning: roadmap review", "1767603600", "45", kTwo),
            u"[{\"displayName\":\"ROOM A\"}]", false},
        SChange{"Unparsable", false, u"{not json", kRooms, true},
        SChange{"MadePrivate", false, EditedInfo("\"privateFlag\":0", "\"privateFlag\":1"), kRooms,
                true},
        SChange{"MadeRecurring", false, EditedInfo("\"recurrence\":false", "\"recurrence\":true"),
                kRooms, true},
        SChange{
            "RecurrenceStateChanged", false,
            EditedInfo("\"recurrenceState\":\"notRecurring\"", "\"recurrenceState\":\"master\""),
            kRooms, true},
        SChange{"AttendeeRemoved", false,
                BridgeTest::ApptInfo("Quarterly planning: roadmap review",
                                     "1767603600",
                                     "45",
                                     "{\"name\":\"Ann\",\"email\":\"ann@example.com\"}"),
                kRooms, true},
        SChange{"AttendeesMissing", false, EditedInfo(",\"attendees\":[" + kTwo + "]", ""), kRooms,
                true}),
    [](const auto& info) { return std::string(info.param.szName); });

// The appointment still says 1767603600, as it did at the commit, but the stored record is moved
// one hour back to 1767600000. Comparing the old and the new appointment alone would find nothing,
// so the save must also compare with the record on the item.
TEST_F(Bridge, StoredStartThatDiffersCountsAsChangeAlthoughOldAndNewAgree) {
  CommittedMeeting();
  Json::Value info = ParseU16(m_pService->Value(u"toviInfo"));
  info["meetingStartTime"] = "1767600000";
  m_pService->m_mapStore[u"toviInfo"] = U16(WriteCompactJson(info));
  EXPECT_NE(Saved(), "0:");
}

TEST_F(Bridge, StoredDurationThatDiffersCountsAsChangeAlthoughOldAndNewAgree) {
  CommittedMeeting();
  Json::Value info = ParseU16(m_pService->Value(u"toviInfo"));
  // Makes sure the member is there, so that the next line changes a value and does not add one.
  ASSERT_TRUE(info.isMember("meetingDuration"));
  // The appointment still says 45, before and after; only the record disagrees.
  info["meetingDuration"] = "90";
  m_pService->m_mapStore[u"toviInfo"] = U16(WriteCompactJson(info));
  EXPECT_NE(Saved(), "0:");
}

// With empty names the attendees can be told apart by address alone. Pairing them by name would
// set Ann's address against Bob's and report a change that is only one of order.
TEST_F(Bridge, RecipientsWithoutNamesInAnotherOrderCommitNothing) {
  m_pService->m_strApptInfo =
      ApptInfo("Quarterly planning: roadmap review", "1767603600", "45", kTwoUnnamed);
  CommittedMeeting();
  m_pService->m_strApptInfo =
      ApptInfo("Quarterly planning: roadmap review", "1767603600", "45", kTwoUnnamedSwapped);
  EXPECT_EQ(Saved(), "0:");
  // A changed address still counts.
  m_pService->m_strApptInfo =
      ApptInfo("Quarterly planning: roadmap review", "1767603600", "45",
               "{\"name\":\"\",\"email\":\"bob@example.com\"},{\"name\":\"\","
               "\"email\":\"cat@example.com\"}");
  // Bob is in both lists but Ann has given way to Cat, so two lists of equal length still differ.
  EXPECT_NE(Saved(), "0:");
}

// The user deletes the link from the location and saves with nothing else changed. The bridge puts
// "Lunch; " and the link back from what the item stores, without calling the scheduler, and clears
// the pre-command at the end.
TEST_F(Bridge, UnchangedSaveRepairsARemovedLinkAndClearsTheCommand) {
  m_pService->m_strLocation = u"Lunch";
  CommittedMeeting();
  const std::u16string strWritten = m_pService->m_strLocation;
  EXPECT_EQ(strWritten, u"Lunch; " + kJoinUrl);
  m_pService->m_strLocation = u"Lunch";
  EXPECT_EQ(Saved(), "0:");
  EXPECT_EQ(m_pService->m_strLocation, strWritten);
  EXPECT_EQ(m_pBridge->GetPreCommand(), W());
}

TEST_F(Bridge, CancelDeletesTheMeetingAndClearsTheItem) {
  m_pService->m_strLocation = u"Lunch";
  m_pService->m_strRooms = kRooms;
  // The location holds the user's text and a room's name. After the delete both must remain and
  // only the link with its separator may go.
  m_pService->m_strLocation = u"Lunch; Room A";
  CommittedMeeting();
  ASSERT_EQ(m_pService->m_strLocation, u"Lunch; Room A; " + kJoinUrl);
  // Set by hand, because without recurrence support the first commit does not store a recurring
  // type.
  m_pService->m_mapStore[u"toviRecurringType"] = u"1";
  EXPECT_EQ(m_pBridge->OnDetach(), S_OK);
  // The scheduler has to be told the key first, since it deletes the meeting set by
  // SetMeetingInfo.
  EXPECT_EQ(m_pFake->SchedulerCallNames(), "SetMeetingInfo,Delete");
  EXPECT_EQ(m_pFake->SchedulerCalls()[0].vecArgs[0], u"{\"meetingKey\":\"9384756123\"}\n");
  ASSERT_EQ(m_pService->m_vecSegments.size(), 1u);
  // An empty segment with the stored id of the old one removes the invitation from the body.
  EXPECT_EQ(m_pService->m_vecSegments[0], u"");
  EXPECT_EQ(U8(m_pService->m_vecOldIds[0]).find("md5-1") != std::string::npos, true);
  for (const char16_t* szName : {u"toviMeetingKey", u"toviInfo", u"UCCapabilities",
                                 u"toviRecurringType", u"toviMeeingLink"}) {
    EXPECT_FALSE(m_pService->Has(szName)) << U8(szName);
  }
  // This one value outlives the delete, unlike the names checked above.
  EXPECT_TRUE(m_pService->Has(u"qvMeetingUnifyID"));
  EXPECT_EQ(m_pService->m_strLocation, u"Lunch; Room A");
  EXPECT_FALSE(m_pBridge->HasMeetingKey());
}

// A cancellation sent by the host takes the link out of the location and has the service reset its
// key, but the stored values stay. That sets it apart from OnDetach, which removes most of them.
TEST_F(Bridge, CancellationPreCommandOnlyResetsTheKey) {
  CommittedMeeting();
  m_pService->m_mapStore[u"toviRecurringType"] = u"1";
  EXPECT_EQ(m_pBridge->ExecutePreCommand(W(u"OutlookCancellation")), S_OK);
  EXPECT_NE(m_pService->Calls().find("ResetMeetingKey"), std::string::npos);
  for (const char16_t* szName : {u"toviMeetingKey", u"toviInfo", u"toviRecurringType",
                                 u"qvMeetingUnifyID", u"toviMeeingLink"}) {
    EXPECT_TRUE(m_pService->Has(szName)) << U8(szName);
  }
  // The location held nothing but the link, so it ends up empty.
  EXPECT_EQ(m_pService->m_strLocation, u"");
  EXPECT_EQ(m_pBridge->GetPreCommand(), W());
}

// The scheduler's delete comes before any change to the item. If it fails, the key has to survive,
// or the meeting could no longer be reached from the item.
TEST_F(Bridge, FailingDeleteChangesNothing) {
  CommittedMeeting();
  // A copy of the whole store, so that the comparison catches added values as well as removed
  // ones.
  const auto before = m_pService->m_mapStore;
  const std::u16string strLocation = m_pService->m_strLocation;
  m_pFake->SetSchedulerResults(S_OK, E_FAIL);
  EXPECT_EQ(m_pBridge->OnDetach(), E_FAIL);
  EXPECT_EQ(m_pService->m_mapStore, before);
  EXPECT_EQ(m_pService->m_strLocation, strLocation);
  EXPECT_TRUE(m_pService->m_vecSegments.empty());
  EXPECT_TRUE(m_pBridge->HasMeetingKey());
}

// The recurring type describes the series and not the one occurrence, so it stays here, while
// deleting a meeting that is no occurrence removes it.
TEST_F(Bridge, DeletingAnOccurrenceKeepsTheSeriesRecurringType) {
  SProfileOptions o;
  o.bRecurrenceSwitch = true;
  SetProfile(o);
  InstallClient("5.10.0.100");
  m_pService->m_strApptInfo = ApptInfo("Review", "1767603600", "45", "", "occurrence");
  m_pService->m_strOccurrenceKey = u"9384756123";
  m_pService->m_strParentKey = u"9384756123";
  m_pService->m_mapStore[u"toviRecurringType"] = u"1";
  StartBridge();
  ASSERT_TRUE(m_pBridge->HasMeetingKey());
  EXPECT_EQ(m_pBridge->OnDetach(), S_OK);
  EXPECT_EQ(m_pService->Value(u"toviRecurringType"), u"1");
}

// Which occurrences the bridge ignores and which key it takes.
struct SOccurrence {
  // Sets the profile's recurrence switch; the client installed by the test is the same for all
  // rows.
  bool bSupport;
  const char16_t* szRecurringType;  // the series'
  // The key stored on the occurrence itself; szParentKey is the one on its series.
  const char16_t* szOwnKey;
  const char16_t* szParentKey;
  // An ignored occurrence reports an empty key, so the bridge treats it as having no meeting.
  bool bIgnored;
  const char16_t* szKey;
};
std::ostream& operator<<(std::ostream& os, const SOccurrence& c) {
  return os << "key " << (c.szKey ? jvxwin::Utf16ToUtf8(c.szKey) : "null") << ", series "
            << (c.szRecurringType ? jvxwin::Utf16ToUtf8(c.szRecurringType) : "null");
}

class BridgeOccurrence : public Bridge, public ::testing::WithParamInterface<SOccurrence> {};

TEST_P(BridgeOccurrence, IgnoreCaseAndKey) {
  const SOccurrence& c = GetParam();
  SProfileOptions o;
  o.bRecurrenceSwitch = c.bSupport;
  SetProfile(o);
  InstallClient("5.10.0.100");
  m_pService->m_strApptInfo = ApptInfo("Review", "1767603600", "45", "", "occurrence");
  m_pService->m_mapParentStore[u"toviRecurringType"] = c.szRecurringType;
  m_pService->m_strOccurrenceKey = c.szOwnKey;
  m_pService->m_strParentKey = c.szParentKey;
  // An empty parent key leaves the value out of the series' store, so that the row means a series
  // without a meeting and not one with an empty key.
  if (*c.szParentKey) {
    m_pService->m_mapParentStore[u"toviMeetingKey"] = c.szParentKey;
  }
  StartBridge();
  EXPECT_EQ(m_pBridge->IsIgnoreCase(), c.bIgnored);
  EXPECT_EQ(std::u16string(m_pBridge->GetMeetingKey().c_str()), c.szKey);
}

// With support, an occurrence follows its series only if the type is 1; type 2 and the non-number
// "x" are ignored. If the series has no key, the type does not matter and the occurrence's own key
// 11 stands. Without support, any key on the series makes the occurrence ignored, even type 1, and
// with no key on either side there is nothing to ignore.
INSTANTIATE_TEST_SUITE_P(Cases,
                         BridgeOccurrence,
                         ::testing::Values(SOccurrence{true, u"1", u"11", u"11", false, u"11"},
                                           SOccurrence{true, u"2", u"11", u"11", true, u""},
                                           SOccurrence{true, u"x", u"11", u"11", true, u""},
                                           SOccurrence{true, u"2", u"11", u"", false, u"11"},
                                           SOccurrence{true, u"2", u"", u"", false, u""},
                                           SOccurrence{false, u"1", u"", u"11", true, u""},
                                           SOccurrence{false, u"1", u"", u"", false, u""}));

// The saving check of an occurrence of a fixed-time series.
struct SOccurrenceSave {
  const char* szName;
  const char* szSubject;
  const char* szZone;
  // True sets the profile so that these warnings are not asked at all.
  bool bNoEndTime;
  // The user's answer to the topic warning, 5474; the zone warning, 5475, is always answered with
  // S_OK.
  HRESULT hrTopicAnswer;
  // The ids of the warnings expected, in the order asked and separated by commas.
  const char* szWarnings;
  HRESULT hrExpected;
};
std::ostream& operator<<(std::ostream& os, const SOccurrenceSave& c) {
  return os << c.szName;
}

class BridgeOccurrenceSave : public Bridge,
                             public ::testing::WithParamInterface<SOccurrenceSave> {};

// An occurrence of a fixed-time series cannot carry a topic or a time zone of its own, so a save
// that changes one asks first. The topic is asked before the zone, and only a declined question
// stops the save.
TEST_P(BridgeOccurrenceSave, WarnsForTopicAndTimeZone) {
  const SOccurrenceSave& c = GetParam();
  SProfileOptions o;
  o.bRecurrenceSwitch = true;
  o.bNoEndTime = c.bNoEndTime;
  o.bAnyChangeCommits = true;  // so that a changed topic alone commits
  SetProfile(o);
  InstallClient("5.10.0.100");
  m_pService->m_strApptInfo = ApptInfo("Review", "1767603600", "45", "", "exception");
  m_pService->m_mapParentStore[u"toviRecurringType"] = u"1";
  m_pService->m_strOccurrenceKey = u"11";
  m_pService->m_strParentKey = u"11";
  // The bridge takes "Review" and the default zone as its starting state here; the edit below has
  // to come afterwards to be seen as one.
  StartBridge();
  m_pService->m_strApptInfo = ApptInfo(c.szSubject, "1767603600", "45", "", "exception", c.szZone);
  m_pFake->SetWarning(5474, c.hrTopicAnswer);
  m_pFake->SetWarning(5475, S_OK);
  EXPECT_EQ(m_pBridge->ExecutePreCommand(W(u"OutlookSavingOrSending")), c.hrExpected);
  std::string strWarnings;
  for (const auto& call : m_pFake->SchedulerCalls()) {
    if (call.strName == "WarningAsNeeded") {
      strWarnings += (strWarnings.empty() ? "" : ",") + U8(call.vecArgs[0]);
    }
  }
  EXPECT_EQ(strWarnings, c.szWarnings);
}

// "TopicDeclined" ends with E_ABORT after its one warning. "Both" asks 5474 and then 5475.
// "NoEndTimeAllowed" edits topic and zone as well but asks nothing, so its S_FALSE answer is never
// used and the save returns S_OK.
INSTANTIATE_TEST_SUITE_P(
    Cases,
    BridgeOccurrenceSave,
    ::testing::Values(SOccurrenceSave{"TopicDeclined", "Other", "W. Europe Standard Time", false,
                                      S_FALSE, "5474", E_ABORT},
                      SOccurrenceSave{"TopicAccepted", "Other", "W. Europe Standard Time", false,
                                      S_OK, "5474", S_OK},
                      SOccurrenceSave{"ZoneOnly", "Review", "UTC", false, S_OK, "5475", S_OK},
                      SOccurrenceSave{"Both", "Other", "UTC", false, S_OK, "5474,5475", S_OK},
                      SOccurrenceSave{"NoEndTimeAllowed", "Other", "UTC", true, S_FALSE, "", S_OK}),
    [](const auto& info) { return std::string(info.param.szName); });

// A value that is not a number must not be taken for type 1. The second half changes the store
// under the same bridge, so the value is read from the item at each question and not kept from the
// start.
TEST_F(Bridge, RecurringTypeThatIsNoNumberIsNotFixedTime) {
  m_pService->m_mapStore[u"toviRecurringType"] = u"fixed";
  StartBridge();
  EXPECT_FALSE(m_pBridge->IsRecurringFixedTimeMeeting());
  m_pService->m_mapStore[u"toviRecurringType"] = u"1";
  EXPECT_TRUE(m_pBridge->IsRecurringFixedTimeMeeting());
}

// Adoption of the web add-in's and the Mac plug-in's meetings.
std::u16string WebAddInValue(const std::string& strMeeting) {
  Json::Value root(Json::objectValue);
  root["kwopInfo"] = strMeeting;
  return U16(WriteCompactJson(root));
}

// The web add-in's key wins over the item's own 123. Its numbers are converted on the way: the
// start 1767603600999 in milliseconds is cut to 1767603600 seconds, the duration 30 becomes text,
// and the language ko-KR becomes ko-KO.
TEST_F(Bridge, WebAddInMeetingIsAdoptedAndWinsOverTheOwnKey) {
  m_pService->m_mapStore[calbridge::O365_ADDIN_MAPI_MAME_2] = WebAddInValue(
      "{\"meetingKey\":4455667788,\"joinUrl\":\"https://w/j/44\",\"startTime\":1767603600999,"
      "\"duration\":30,\"topic\":\"Web\",\"selectedLanguage\":\"ko-KR\","
      "\"mapi_toviRecurringType\":1}");
  m_pService->m_mapStore[u"toviMeetingKey"] = u"123";
  StartBridge();
  EXPECT_EQ(std::u16string(m_pBridge->GetMeetingKey().c_str()), u"4455667788");
  EXPECT_EQ(m_pBridge->GetMeetingSourceType(), 1);
  EXPECT_EQ(m_pService->Value(u"toviMeeingLink"), u"https://w/j/44");
  EXPECT_EQ(U8(m_pService->Value(u"toviInfo")),
            "{\"meetingDuration\":\"30\",\"meetingStartTime\":\"1767603600\",\"meetingTopic\":"
            "\"Web\",\"toviInvitationLanguage\":\"ko-KO\"}\n");
  EXPECT_TRUE(m_pBridge->IsRecurringFixedTimeMeeting());
  // The first commit replaces the foreign invitation in place and clears the foreign data.
  EXPECT_EQ(m_pBridge->OnAttach(0), S_OK);
  EXPECT_EQ(m_pService->m_vecSourceTypes.front(), 1u);
  EXPECT_FALSE(m_pService->Has(calbridge::O365_ADDIN_MAPI_MAME_2));
  EXPECT_EQ(m_pBridge->GetMeetingSourceType(), 0);
  // The adopted language goes to the scheduler before the meeting does.
  EXPECT_EQ(m_pFake->SchedulerCalls()[0].vecArgs[0], u"ko-KO");
  // The adopted key is sent, so the web add-in's meeting is updated and no second one is created.
  EXPECT_EQ(m_pFake->SchedulerCalls()[1].vecArgs[0], u"{\"meetingKey\":\"4455667788\"}\n");
}

// The table rewrites some codes, such as ko-KR to ko-KO, and answers an empty code for English,
// whatever the region or the case of the letters.
TEST_F(Bridge, WebAddInLanguagesAndForeignForms) {
  EXPECT_EQ(calbridge::WebAddInLanguageCode(W(u"ko-KR")), W(u"ko-KO"));
  EXPECT_EQ(calbridge::WebAddInLanguageCode(W(u"en-GB")), W());
  EXPECT_EQ(calbridge::WebAddInLanguageCode(W(u"EN-US")), W());
  EXPECT_EQ(calbridge::WebAddInLanguageCode(W(u"pt-PT")), W(u"pt-pt"));
  // A text meeting key adopts nothing.
  m_pService->m_mapStore[calbridge::O365_ADDIN_MAPI_MAME] =
      WebAddInValue("{\"meetingKey\":\"4455\",\"selectedLanguage\":\"en-GB\"}");
  StartBridge();
  EXPECT_FALSE(m_pBridge->HasMeetingKey());
  EXPECT_EQ(m_pBridge->GetMeetingSourceType(), 0);
  EXPECT_EQ(U8(m_pService->Value(u"toviInfo")), "{\"toviInvitationLanguage\":\"\"}\n");
  Json::Value meeting;
  // Neither a kwopInfo that is a number nor one whose text is an array instead of an object is a
  // meeting.
  EXPECT_FALSE(calbridge::ParseWebAddInMeeting(W(u"{\"kwopInfo\":42}"), meeting));
  EXPECT_FALSE(calbridge::ParseWebAddInMeeting(W(u"{\"kwopInfo\":\"[1]\"}"), meeting));
}

TEST_F(Bridge, WebAddInDataThatAdoptsNothingKeepsTheItemsOwnMeetingRecord) {
  // Three ways to name no meeting: a key given as text, no key at all, and 9223372036854775808,
  // which is 2^63 and so one more than a signed 64-bit number can hold.
  for (const char* szMeeting : {"{\"meetingKey\":\"4455\",\"topic\":\"Web\"}",
                                "{\"topic\":\"Web\",\"joinUrl\":\"https://w/j/44\"}",
                                "{\"meetingKey\":9223372036854775808,\"topic\":\"Web\"}"}) {
    SCOPED_TRACE(szMeeting);
    const std::u16string strOwnInfo =
        u"{\"meetingDuration\":\"45\",\"meetingStartTime\":\"1767603600\",\"meetingTopic\":"
        u"\"Review\",\"txt\":\"Join\\nBye\"}";
    // All values are set again for each text, so that no round depends on what the bridge of the
    // round before left on the item.
    m_pService->m_mapStore[u"toviMeetingKey"] = u"9384756123";
    m_pService->m_mapStore[u"toviInfo"] = strOwnInfo;
    m_pService->m_mapStore[u"toviMeeingLink"] = u"https://own/j/1";
    m_pService->m_mapStore[calbridge::O365_ADDIN_MAPI_MAME] = WebAddInValue(szMeeting);
    StartBridge();
    EXPECT_EQ(std::u16string(m_pBridge->GetMeetingKey().c_str()), u"9384756123");
    EXPECT_EQ(m_pBridge->GetMeetingSourceType(), 0);
    // Compared character for character. The bridge ends the records it writes with a line break
    // and this text has none, so even rewriting the same values would show.
    EXPECT_EQ(m_pService->Value(u"toviInfo"), strOwnInfo);
    EXPECT_EQ(m_pService->Value(u"toviMeeingLink"), u"https://own/j/1");
  }
}

// An occurrence of the add-in's own series whose data of the web add-in names no meeting: the
// series' record stays the one the occurrence reads, so its invitation is found and updated.
TEST_F(Bridge, AnOccurrenceOfAnOwnSeriesKeepsTheSeriesRecordBesideKeylessWebAddInData) {
  SProfileOptions o;
  o.bRecurrenceSwitch = true;
  SetProfile(o);
  InstallClient("5.10.0.100");
  const std::u16string strSeriesInfo =
      u"{\"bookmark\":\"VerAvBookmark_k1\",\"category\":\"plainText\",\"meetingDuration\":\"45\","
      u"\"meetingStartTime\":\"1767603600\",\"meetingTopic\":\"Review\",\"pattern\":[],\"txt\":"
      u"\"Join\\nBye\",\"txtMd5\":\"x\",\"type\":\"bookmark\"}";
  // The item is an occurrence and has no record of its own; key, type and record sit in the
  // parent's store.
  m_pService->m_strApptInfo = ApptInfo("Review", "1767603600", "45", "", "occurrence");
  m_pService->m_mapParentStore[u"toviRecurringType"] = u"1";
  m_pService->m_mapParentStore[u"toviMeetingKey"] = u"9384756123";
  m_pService->m_mapParentStore[u"toviInfo"] = strSeriesInfo;
  m_pService->m_strOccurrenceKey = u"9384756123";
  m_pService->m_strParentKey = u"9384756123";
  m_pService->m_mapStore[calbridge::O365_ADDIN_MAPI_MAME] = WebAddInValue(
      "{\"topic\":\"Web\",\"joinUrl\":\"https://w/j/44\",\"selectedLanguage\":"
      "\"en-GB\"}");
  StartBridge();
  EXPECT_EQ(std::u16string(m_pBridge->GetMeetingKey().c_str()), u"9384756123");
  // A toviInfo on the occurrence, even one holding only a language, would hide the series' record
  // from the occurrence.
  EXPECT_FALSE(m_pService->Has(u"toviInfo")) << U8(m_pService->Value(u"toviInfo"));
  ASSERT_EQ(m_pBridge->ExecutePreCommand(W(u"updateToviMeeting")), S_OK);
  ASSERT_EQ(m_pService->m_vecOldIds.size(), 1u);
  // The old id is the series' record, which is what lets the body find the existing invitation and
  // replace it.
  EXPECT_EQ(m_pService->m_vecOldIds[0], strSeriesInfo);
}

// Keyless data of the web add-in names no invitation: the first add writes one afresh, with no
// old id that the body could take for a lost invitation.
TEST_F(Bridge, KeylessWebAddInValuesAreNoOldInvitationAtTheFirstAdd) {
  m_pService->m_mapStore[calbridge::O365_ADDIN_MAPI_MAME] = WebAddInValue(
      "{\"topic\":\"Web\",\"startTime\":1767603600000,\"duration\":30,\"selectedLanguage\":"
      "\"en-GB\"}");
  ASSERT_EQ(FirstCommit(), S_OK);
  ASSERT_EQ(m_pService->m_vecOldIds.size(), 1u);
  // An id made from topic, start and duration would send the body looking for a segment that never
  // existed.
  EXPECT_EQ(m_pService->m_vecOldIds[0], u"");
}

TEST_F(Bridge, OccurrenceOfAWebAddInSeriesTakesTheKeyButNotTheSeriesTimes) {
  SProfileOptions o;
  o.bRecurrenceSwitch = true;
  SetProfile(o);
  InstallClient("5.10.0.100");
  m_pService->m_strApptInfo = ApptInfo("Review", "1767603600", "45", "", "occurrence");
  // The series' start, duration and topic would be wrong for a single occurrence. The key 77 is
  // adopted, but the record written on the occurrence stays an empty object.
  m_pService->m_mapParentStore[calbridge::O365_ADDIN_MAPI_MAME] = WebAddInValue(
      "{\"meetingKey\":77,\"startTime\":1000,\"duration\":30,\"topic\":\"Series\","
      "\"mapi_toviRecurringType\":1}");
  StartBridge();
  EXPECT_EQ(std::u16string(m_pBridge->GetMeetingKey().c_str()), u"77");
  EXPECT_EQ(U8(m_pService->Value(u"toviInfo")), "{}\n");
}

// Here startTime is already in seconds and is stored undivided, unlike the web add-in's
// milliseconds, and the duration is already text. Link and values are kept, but with no key the
// source type stays 0.
TEST_F(Bridge, MacPluginDataWithoutKeyStoresLinkAndValuesButAdoptsNothing) {
  m_pService->m_mapStore[u"UCInband"] =
      u"{\"joinUrl\":\"https://m/j/1\",\"startTime\":1767603600,\"duration\":\"30\","
      u"\"subject\":\"Mac\"}";
  StartBridge();
  EXPECT_FALSE(m_pBridge->HasMeetingKey());
  EXPECT_EQ(m_pBridge->GetMeetingSourceType(), 0);
  EXPECT_EQ(m_pService->Value(u"toviMeeingLink"), u"https://m/j/1");
  EXPECT_EQ(U8(m_pService->Value(u"toviInfo")),
            "{\"meetingDuration\":\"30\",\"meetingStartTime\":\"1767603600\",\"meetingTopic\":"
            "\"Mac\"}\n");
}

// The scheduler's modal windows run a nested loop of the host's events; in one of them the item
// is let go: its bridge is uninitialised and its owner's last reference released.
struct SLetGo {
  // Not owned. It is valid only as long as the reference in pHolder or one taken by the running
  // call lasts.
  CToviSchedulerProxy* pBridge = nullptr;
  // Points at the test's own smart pointer, so releasing through it also sets that pointer to
  // null.
  jvxwin::CComPtr<IToviSchedulerProxy>* pHolder = nullptr;
};

LRESULT CALLBACK LetGoProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam) {
  if (nMsg == WM_APP) {
    auto* p = reinterpret_cast<SLetGo*>(GetWindowLongPtrW(hWnd, GWLP_USERDATA));
    // Uninit has to come first, because the release gives up the owner's last reference and the
    // raw pointer must not be used after it.
    p->pBridge->Uninit();
    p->pHolder->Release();
    // Ends the modal loop that is waiting on this window.
    DestroyWindow(hWnd);
    return 0;
  }
  return DefWindowProcW(hWnd, nMsg, wParam, lParam);
}

void NestedLoopLettingGo(void* pContext) {
  // The hook runs twice in the test, once for the commit and once for the delete. Registering the
  // same class name a second time would fail, so the static keeps the first result.
  static const bool bRegistered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = LetGoProc;
    wc.lpszClassName = u"BridgeTestModal";
    return RegisterClassExW(&wc) != 0;
  }();
  ASSERT_TRUE(bRegistered);
  HWND hWnd = CreateWindowExW(0, u"BridgeTestModal", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                              nullptr, nullptr);
  ASSERT_NE(hWnd, nullptr);
  // The context has to be attached before the message is posted, since the window procedure reads
  // it from there.
  SetWindowLongPtrW(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(pContext));
  // Posted and not sent, so that it is handled inside the nested loop below and the bridge goes
  // away while its own call is still on the stack.
  PostMessageW(hWnd, WM_APP, 0, 0);
  jvxwin::RunModal(hWnd);
}

// After the nested loop returns, the bridge has been uninitialised in the middle of OnAttach or
// OnDetach. Both must notice this, return E_FAIL and leave the item alone, even though the
// scheduler's call itself came back. No message box may appear either, as there is no item left to
// report on.
TEST_F(Bridge, LetGoDuringCommitOrDeleteStopsWithoutTouchingTheItem) {
  StartBridge();
  // std::addressof yields the smart pointer's own address; the overloaded & of an ATL-style
  // CComPtr is meant for receiving a new interface pointer.
  SLetGo letGo{m_pBridge, std::addressof(m_spBridge)};
  // The first hook runs in the commit and the second in the delete; the last argument is the
  // context both receive.
  m_pFake->SetSchedulerHooks(NestedLoopLettingGo, nullptr, &letGo);
  EXPECT_EQ(m_pBridge->OnAttach(0), E_FAIL);
  // Without this, StartBridge and TearDown would call Uninit through a dangling pointer.
  m_pBridge = nullptr;  // gone with its last reference
  EXPECT_EQ(m_spBridge, nullptr);
  EXPECT_TRUE(m_pService->m_vecSegments.empty());
  EXPECT_TRUE(m_pService->m_mapStore.empty());
  EXPECT_EQ(m_pService->m_strLocation, u"");
  EXPECT_TRUE(jvxwin::MessageBoxHistory().empty());

  m_pFake->SetSchedulerHooks(nullptr, nullptr, nullptr);
  // The delete is reached only with a key on the item, so one is stored before the new bridge
  // starts.
  m_pService->m_mapStore[u"toviMeetingKey"] = u"9";
  StartBridge();
  // The old context points at the destroyed bridge, so it is filled again with the new one.
  letGo = SLetGo{m_pBridge, std::addressof(m_spBridge)};
  m_pFake->SetSchedulerHooks(nullptr, NestedLoopLettingGo, &letGo);
  EXPECT_EQ(m_pBridge->OnDetach(), E_FAIL);
  m_pBridge = nullptr;
  EXPECT_EQ(m_pService->Value(u"toviMeetingKey"), u"9");
  EXPECT_TRUE(m_pService->m_vecSegments.empty());
  // letGo lives on this test's stack, so the hooks that point at it are removed before it goes out
  // of scope.
  m_pFake->SetSchedulerHooks(nullptr, nullptr, nullptr);
}

// The bridge answers this notification with an error code and needs no data for it, so a null
// pointer is passed.
TEST_F(Bridge, NotifyIsNotImplemented) {
  StartBridge();
  EXPECT_EQ(m_pBridge->Notify(GET_USER_PROFILE_DONE, nullptr), E_NOTIMPL);
}

}  // namespace
}  // namespace calbridgetest
