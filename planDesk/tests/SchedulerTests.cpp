// The scheduler object: the parsing of the add-in's texts, the change detection, the warnings,
// the deletion and the commit flow against the meeting client, with a scripted settings window.

#include <common/ClientRequests.h>
#include <common/PathApi.h>
#include <dui/PaintManager.h>
#include <gtest/gtest.h>
#include <schema/SchemaSamples.h>
#include <win/atl.h>
#include <win/prefix.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ActionTestSupport.h"
#include "SchedulerTestSupport.h"
#include "ToviService.h"
#include "meetingclient/ClientInstall.h"
#include "scheduler/CoreSeams.h"
#include "scheduler/MeetingInfo.h"
#include "scheduler/SharedFunctions.h"
#include "scheduler/ToviScheduler.h"

namespace actiontest {
namespace {

namespace pb = ::com::vandrel::webapp::proto;

// ---- SetMeetingInfo ----

struct MeetingInfoRow {
  const char* name;
  const char16_t* szTovi;  // null: not given
  const char16_t* szAppt;
  const char* szKey;
  const char* szAppt_;  // the stored appointment, or null when unchanged ("")
  const char* szInvitees;
  int64_t nOriginalStart;
};
std::ostream& operator<<(std::ostream& os, const MeetingInfoRow& r) {
  return os << r.name;
}

class SetMeetingInfo : public SchedulerTest,
                       public ::testing::WithParamInterface<MeetingInfoRow> {};

TEST_P(SetMeetingInfo, ReadsTheKeyAndTheAppointment) {
  const MeetingInfoRow& r = GetParam();
  ASSERT_EQ(S_OK, m_pScheduler->SetMeetingInfo(CComBSTR(u"{\"meetingKey\":\"old\"}"), nullptr));
  ASSERT_EQ(S_OK, m_pScheduler->SetMeetingInfo(r.szTovi ? CComBSTR(r.szTovi).m_str : nullptr,
                                               r.szAppt ? CComBSTR(r.szAppt).m_str : nullptr));
  EXPECT_EQ(r.szKey, U8(m_pScheduler->MeetingKey()));
  EXPECT_EQ(r.szAppt_, U8(m_pScheduler->ApptInfo()));
  EXPECT_EQ(r.szInvitees, U8(m_pScheduler->Invitees()));
  EXPECT_EQ(r.nOriginalStart, m_pScheduler->OriginalStartTime());
}

INSTANTIATE_TEST_SUITE_P(
    Table,
    SetMeetingInfo,
    ::testing::Values(
        MeetingInfoRow{"stringKey", u"{\"meetingKey\":\"k1\"}", nullptr, "k1", "", "[]", 0},
        MeetingInfoRow{"numericKeyKeepsTheOld", u"{\"meetingKey\":123}", nullptr, "old", "", "[]",
                       0},
        MeetingInfoRow{"missingKey", u"{}", nullptr, "old", "", "[]", 0},
        MeetingInfoRow{"emptyToviInfo", u"", nullptr, "old", "", "[]", 0},
        MeetingInfoRow{"notJson", u"{", u"[", "old", "", "[]", 0},
        MeetingInfoRow{"ownerAndInviteesTakenOut", nullptr,
                       u"{\"owner\":\"a@x.com\",\"invitees\":[\"b@x.com\"],\"subject\":\"S\","
                       u"\"PreScheduleFlag\":true}",
                       "old", "{\"PreScheduleFlag\":true,\"subject\":\"S\"}\n", "[\"b@x.com\"]\n",
                       0},
        MeetingInfoRow{"missingSubjectIsNull", nullptr, u"{\"duration\":\"30\"}", "old",
                       "{\"duration\":\"30\",\"subject\":null}\n", "[]", 0},
        MeetingInfoRow{"originalStartTime", nullptr,
                       u"{\"subject\":\"S\",\"originalStartTime\":1767312000}", "old",
                       "{\"originalStartTime\":1767312000,\"subject\":\"S\"}\n", "[]", 1767312000}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SchedulerTest, ALongSubjectIsCutTo200UnitsAndNeverInsideASurrogatePair) {
  for (size_t nLead : {size_t(201), size_t(199)}) {
    std::u16string subject(nLead, u'a');
    subject += u"\U0001F600\U0001F600";  // a pair at units 200 and 201 for nLead 199
    const std::string strAppt = "{\"subject\":\"" + jvxwin::Utf16ToUtf8(subject) + "\"}";
    ASSERT_EQ(S_OK, m_pScheduler->SetMeetingInfo(nullptr, CComBSTR(Wide(strAppt).c_str())));
    Json::Value stored;
    ASSERT_TRUE(ParseJsonTextW(m_pScheduler->ApptInfo(), stored));
    const std::u16string cut = jvxwin::Utf8ToUtf16(stored["subject"].asString());
    EXPECT_EQ(nLead == 201 ? 200u : 199u, cut.size());
    EXPECT_EQ(subject.substr(0, cut.size()), cut);
  }
}

// ---- change detection ----

struct ChangeRow {
  const char* name;
  const char* szPrevious;
  const char* szCurrent;
  bool bWholeText;
  bool bChanged;
};
std::ostream& operator<<(std::ostream& os, const ChangeRow& r) {
  return os << r.name;
}

class ChangeDetection : public SchedulerTest, public ::testing::WithParamInterface<ChangeRow> {};

TEST_P(ChangeDetection, ComparesTheMembersAMeetingDependsOn) {
  const ChangeRow& r = GetParam();
  // Bit 32 of the second option word selects the member-by-member comparison.
  g_pGlobalInfo->UpdateProfile(r.bWholeText ? W(u"{}") : W(u"{\"userOption2\":4294967296}"));
  EXPECT_EQ(r.bChanged, m_pScheduler->LogAppointmentChange(Wide(r.szPrevious), Wide(r.szCurrent)));
}

INSTANTIATE_TEST_SUITE_P(
    Table,
    ChangeDetection,
    ::testing::Values(
        ChangeRow{"emptyPrevious", "", "{}", false, true},
        ChangeRow{"same", "{\"duration\":\"30\"}", "{\"duration\":\"30\"}", false, false},
        ChangeRow{"duration", "{\"duration\":\"30\"}", "{\"duration\":\"45\"}", false, true},
        ChangeRow{"subjectOnly", "{\"subject\":\"a\"}", "{\"subject\":\"b\"}", false, false},
        ChangeRow{"subjectOnlyWholeText", "{\"subject\":\"a\"}", "{\"subject\":\"b\"}", true, true},
        ChangeRow{"newTimezone", "{\"startTime\":\"1\"}",
                  "{\"startTime\":\"1\",\"timezone\":\"UTC\"}", false, false},
        ChangeRow{"privateFlag", "{\"privateFlag\":false}", "{\"privateFlag\":true}", false, true},
        // The add-in writes the flag as the number 1 or 0.
        ChangeRow{"privateFlagNumberSet", "{\"privateFlag\":0,\"duration\":\"30\"}",
                  "{\"privateFlag\":1,\"duration\":\"30\"}", false, true},
        ChangeRow{"privateFlagNumberCleared", "{\"privateFlag\":1}", "{\"privateFlag\":0}", false,
                  true},
        ChangeRow{"privateFlagNumberSame", "{\"privateFlag\":1}", "{\"privateFlag\":1}", false,
                  false},
        ChangeRow{"privateFlagAnyNonZeroIsSet", "{\"privateFlag\":2}", "{\"privateFlag\":1}", false,
                  false},
        ChangeRow{"privateFlagNumberAndBoolean", "{\"privateFlag\":true}", "{\"privateFlag\":1}",
                  false, false},
        ChangeRow{"privateFlagZeroAndFalse", "{\"privateFlag\":false}", "{\"privateFlag\":0}",
                  false, false},
        ChangeRow{"attendeesReordered",
                  "{\"attendees\":[{\"name\":\"A\",\"email\":\"a@x\"},{\"name\":\"B\",\"email\":"
                  "\"b@x\"}]}",
                  "{\"attendees\":[{\"name\":\"B\",\"email\":\"b@x\"},{\"name\":\"A\",\"email\":"
                  "\"a@x\"}]}",
                  false, false},
        ChangeRow{"attendeeEmailCase", "{\"attendees\":[{\"name\":\"A\",\"email\":\"a@x\"}]}",
                  "{\"attendees\":[{\"name\":\"A\",\"email\":\"A@x\"}]}", false, true},
        ChangeRow{"attendeesAdded", "{}", "{\"attendees\":[]}", false, true},
        ChangeRow{"notJson", "{", "{}", false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the appointment checks ----

struct CheckRow {
  const char* name;
  const char* szAppt;
  const char* szSetting;
  bool bCheckPMI;
  int nWeeklyLimit;
  bool bDecline;           // the user declines every warning
  bool bSilenced;          // the warnings are switched off
  std::vector<int> asked;  // the warnings shown
  bool bResult;
  const char* szApptAfter;  // "" when unchanged
};
std::ostream& operator<<(std::ostream& os, const CheckRow& r) {
  return os << r.name;
}

class ApptChecks : public SchedulerTest, public ::testing::WithParamInterface<CheckRow> {};

TEST_P(ApptChecks, RulesWarnAndConvert) {
  const CheckRow& r = GetParam();
  RunClient();  // every capability, recurring meetings among them
  g_pGlobalInfo->UpdateProfile(
      Wide("{\"userOption6\":8388608,\"maxOccurrenceLimit\":{\"maxWeekly\":" +
           std::to_string(r.nWeeklyLimit) + "}}"));
  ASSERT_TRUE(g_pGlobalInfo->IsSupportToviRecurrence());
  std::vector<int> asked;
  std::map<int, int> limitShown;  // the occurrence limit each warning was given at its showing
  WarningDialogFactory old = SetWarningDialogFactory([&](int nId) {
    struct CDlg : IWarningDialog {
      int nAnswer = 1;
      int nId = 0;
      std::map<int, int>* pShown = nullptr;
      void SetMaxOccurrenceNum(int n) override { (*pShown)[nId] = n; }
      int DoModal() override { return nAnswer; }
    };
    asked.push_back(nId);
    auto d = std::make_unique<CDlg>();
    d->nAnswer = r.bDecline ? 2 : 1;
    d->nId = nId;
    d->pShown = &limitShown;
    return d;
  });
  CSeamRestore restore{[&] { SetWarningDialogFactory(old); }};
  for (int nId : {5472, 5473, 5476, 5479}) {
    m_mapShouldShow[nId] = !r.bSilenced;
  }
  const W strAppt = Wide(r.szAppt);
  m_pScheduler->SetState(strAppt, W(), Wide(r.szSetting), W());
  EXPECT_EQ(r.bResult, m_pScheduler->CheckComposeApptInfo(r.bCheckPMI));
  EXPECT_EQ(r.asked, asked);
  if (std::find(r.asked.begin(), r.asked.end(), 5473) != r.asked.end()) {
    ASSERT_EQ(1u, limitShown.count(5473));
    EXPECT_EQ(r.nWeeklyLimit, limitShown[5473]);  // the warning names the account's limit
  }
  EXPECT_EQ(*r.szApptAfter ? std::string(r.szApptAfter) : std::string(r.szAppt),
            U8(m_pScheduler->ApptInfo()));
}

#define RULE(type, extra) \
  "{\"recurrence\":true,\"recurrenceRule\":{\"ruleType\":\"" type "\"" extra "}}"
const char* const kConverted = "{\"recurrence\":true,\"recurrenceType\":null}\n";

INSTANTIATE_TEST_SUITE_P(
    Table,
    ApptChecks,
    ::testing::Values(
        CheckRow{"notRecurring",
                 "{\"recurrence\":false}",
                 "{}",
                 false,
                 50,
                 false,
                 false,
                 {},
                 true,
                 ""},
        CheckRow{"yearlyAccepted",
                 RULE("yearly", ""),
                 "{}",
                 false,
                 50,
                 false,
                 false,
                 {5476},
                 true,
                 kConverted},
        CheckRow{"yearlyDeclined",
                 RULE("YEARLY", ""),
                 "{}",
                 false,
                 50,
                 true,
                 false,
                 {5476},
                 false,
                 ""},
        CheckRow{"yearlySilenced",
                 RULE("YEARLY", ""),
                 "{}",
                 false,
                 50,
                 false,
                 true,
                 {},
                 true,
                 kConverted},
        CheckRow{"monthlyOneDay",
                 RULE("MONTHLY",
                      ",\"ruleItems\":[{\"ruleItemType\":\"BYDAY\","
                      "\"ruleItemValue\":\"MO\"}]"),
                 "{}",
                 false,
                 50,
                 false,
                 false,
                 {},
                 true,
                 "{\"recurrence\":true,\"recurrenceRule\":{\"ruleItems\":[{\"ruleItemType\":"
                 "\"BYDAY\",\"ruleItemValue\":\"MO\"}],\"ruleType\":\"MONTHLY\"}}\n"},
        CheckRow{"monthlyTwoDays",
                 RULE("MONTHLY",
                      ",\"ruleItems\":[{\"ruleItemType\":\"BYDAY\","
                      "\"ruleItemValue\":\"MO,TU\"}]"),
                 "{}",
                 false,
                 50,
                 false,
                 false,
                 {5479},
                 true,
                 kConverted},
        CheckRow{"monthlyItemWithoutType",
                 RULE("MONTHLY", ",\"ruleItems\":[{\"ruleItemValue\":\"1,15\"}]"),
                 "{}",
                 false,
                 50,
                 false,
                 false,
                 {5479},
                 true,
                 kConverted},
        CheckRow{"sixtyWeeklyOverFifty",
                 RULE("WEEKLY", ",\"times\":60"),
                 "{}",
                 false,
                 50,
                 false,
                 false,
                 {5473},
                 true,
                 kConverted},
        CheckRow{"thirtyOneWeeklyOverThirty",
                 RULE("WEEKLY", ",\"times\":31"),
                 "{}",
                 false,
                 30,
                 false,
                 false,
                 {5473},
                 true,
                 kConverted},
        CheckRow{"sixtyWeeklyNoLimit",
                 RULE("WEEKLY", ",\"times\":60"),
                 "{}",
                 false,
                 0,
                 false,
                 false,
                 {},
                 true,
                 "{\"recurrence\":true,\"recurrenceRule\":{\"ruleType\":\"WEEKLY\","
                 "\"times\":60}}\n"},
        CheckRow{"noEndDateFalseIsRemoved",
                 "{\"noEndDate\":false,\"recurrence\":true}",
                 "{}",
                 false,
                 50,
                 false,
                 false,
                 {},
                 true,
                 "{\"recurrence\":true}\n"},
        CheckRow{"noEndDateTrue",
                 "{\"noEndDate\":true,\"recurrence\":true}",
                 "{}",
                 false,
                 50,
                 false,
                 false,
                 {5472},
                 true,
                 "{\"recurrence\":true,\"recurrenceType\":null}\n"},
        CheckRow{"usePmiAfterTheWindow",
                 RULE("YEARLY", ""),
                 "{\"usePMI\":true}",
                 true,
                 50,
                 false,
                 false,
                 {},
                 true,
                 kConverted},
        CheckRow{"usePmiBeforeTheWindow",
                 RULE("YEARLY", ""),
                 "{\"usePMI\":true}",
                 false,
                 50,
                 false,
                 false,
                 {5476},
                 true,
                 kConverted},
        CheckRow{"usePmiFalse",
                 RULE("YEARLY", ""),
                 "{\"usePMI\":false}",
                 true,
                 50,
                 true,
                 false,
                 {5476},
                 false,
                 ""}),
    [](const auto& info) { return std::string(info.param.name); });
#undef RULE

// ---- the small methods ----

// The scheduler turns on the window library's support for the system's high-contrast mode: its
// windows are drawn in the high-contrast palette only while the system uses it.
TEST_F(SchedulerTest, WindowsFollowTheSystemsHighContrastMode) {
  EXPECT_FALSE(DuiLib::CPaintManagerUI::IsHighContrast());
  ASSERT_TRUE(jvxwin::SetSettingBool("highContrast", true));
  EXPECT_TRUE(DuiLib::CPaintManagerUI::IsHighContrast());
}

TEST_F(SchedulerTest, NullPointersGetNothingWrittenAndAnInvalidArgument) {
  EXPECT_EQ(E_INVALIDARG, m_pScheduler->GetMeetingInfo(0, nullptr));
  EXPECT_EQ(S_OK, m_pScheduler->GetActionError(nullptr));
  EXPECT_EQ(S_OK, m_pScheduler->IsPutInvitationAtTheTop(nullptr));
  EXPECT_EQ(S_OK, m_pScheduler->GetInvitationLangeuage(nullptr));
  EXPECT_EQ(S_OK, m_pScheduler->SetInvitationLanguage(CComBSTR(u"de")));
  CComBSTR lang;
  EXPECT_EQ(S_OK, m_pScheduler->GetInvitationLangeuage(&lang));
  EXPECT_TRUE(lang == u"de");
  signed char bTop = 7;
  EXPECT_EQ(S_OK, m_pScheduler->IsPutInvitationAtTheTop(&bTop));
  EXPECT_EQ(0, bTop);
}

TEST_F(SchedulerTest, TheLongMeetingWarningOnceAcceptedIsNotAskedAgainUntilCleared) {
  int nAsked = 0;
  std::deque<int> answers{1, 2};
  WarningDialogFactory old = SetWarningDialogFactory([&](int nId) {
    struct CDlg : IWarningDialog {
      std::deque<int>* p;
      void SetMaxOccurrenceNum(int) override {}
      int DoModal() override {
        const int n = p->front();
        p->pop_front();
        return n;
      }
    };
    EXPECT_EQ(5151, nId);
    ++nAsked;
    auto d = std::make_unique<CDlg>();
    d->p = &answers;
    return d;
  });
  EXPECT_EQ(S_OK, m_pScheduler->WarningAsNeeded(5151));
  EXPECT_EQ(S_OK, m_pScheduler->WarningAsNeeded(5151));
  EXPECT_EQ(1, nAsked);
  EXPECT_EQ(S_OK, m_pScheduler->ClearMeetingInfo());
  EXPECT_EQ(S_FALSE, m_pScheduler->WarningAsNeeded(5151));
  EXPECT_EQ(2, nAsked);
  m_mapShouldShow[5151] = false;
  EXPECT_EQ(S_OK, m_pScheduler->WarningAsNeeded(5151));
  EXPECT_EQ(2, nAsked);
  SetWarningDialogFactory(old);
}

TEST_F(SchedulerTest, DeleteWithoutAKeySendsNothing) {
  RunClient();
  EXPECT_EQ(S_OK, m_pScheduler->Delete(0));
  EXPECT_TRUE(CommitsReceived().empty());
}

TEST_F(SchedulerTest, ACommittedMeetingIsDeletedAndForgotten) {
  RunClient();
  ASSERT_EQ(S_OK, m_pScheduler->SetMeetingInfo(
                      nullptr, CComBSTR(u"{\"duration\":\"30\",\"subject\":\"S\"}")));
  ASSERT_EQ(S_OK, m_pScheduler->Commit(0, NOT_SHOW_SETTING));
  const std::string strKey = U8(m_pScheduler->MeetingKey());
  ASSERT_FALSE(strKey.empty());
  EXPECT_EQ(S_OK, m_pScheduler->Delete(0));
  const std::vector<std::string> sent = CommitsReceived();
  ASSERT_EQ(2u, sent.size());
  EXPECT_EQ("3;" + strKey + ";msOutlook;", sent[1].substr(0, strKey.size() + 13)) << sent[1];
  EXPECT_TRUE(m_pScheduler->MeetingKey().IsEmpty());
  EXPECT_TRUE(m_pScheduler->MeetingPB().IsEmpty());
  EXPECT_TRUE(m_pScheduler->JsonSetting().IsEmpty());
}

TEST_F(SchedulerTest, AnAccountOfTypeFourIsToldAndNothingIsDeleted) {
  RunClient();
  pb::UserProfile profile;
  profile.set_value10(4);
  g_pGlobalInfo->UpdateProfile(Wide("{\"proto\":\"" + jvxtest::schema::ToBase64(profile) + "\"}"));
  ASSERT_EQ(S_OK,
            m_pScheduler->SetMeetingInfo(CComBSTR(u"{\"meetingKey\":\"987654321\"}"), nullptr));
  jvxwin::ClearMessageBoxHistory();
  EXPECT_EQ(S_OK, m_pScheduler->Delete(0));
  EXPECT_EQ(std::vector<std::string>{Res(5459)}, BoxTexts());
  EXPECT_TRUE(CommitsReceived().empty());
  EXPECT_EQ("987654321", U8(m_pScheduler->MeetingKey()));
}

// Answers that do not name the meeting as deleted: the user is told it was not, the key
// stays, and the deleted-meeting notice is not asked for.
TEST_F(SchedulerTest, ADeletionTheAnswerDoesNotConfirmKeepsTheMeeting) {
  RunClient();
  for (const char* szAnswer : {"garbage", "424242;Meeting deleted", "0;"}) {
    SCOPED_TRACE(szAnswer);
    Json::Value scenario(Json::objectValue);
    scenario["faults"]["3"]["errorText"] = szAnswer;
    WriteScenario(scenario);
    jvxwin::CComPtr<jvxwin::CComObject<CToviScheduler>> pScheduler = NewScheduler();
    ASSERT_EQ(S_OK,
              pScheduler->SetMeetingInfo(CComBSTR(u"{\"meetingKey\":\"987654321\"}"), nullptr));
    jvxwin::ClearMessageBoxHistory();
    m_vecShouldShowAsked.clear();
    EXPECT_EQ(E_FAIL, pScheduler->Delete(0));
    EXPECT_EQ(std::vector<std::string>{Res(5196)}, BoxTexts());
    EXPECT_EQ("987654321", U8(pScheduler->MeetingKey()));
    EXPECT_EQ(m_vecShouldShowAsked.end(),
              std::find(m_vecShouldShowAsked.begin(), m_vecShouldShowAsked.end(), 5257));
  }
}

// A commit the client carried out whose record could not be fetched: the key of the meeting is
// kept and told to the sink, and the next commit fetches that meeting and updates it rather
// than making a second one.
TEST_F(SchedulerTest, ACommittedMeetingWhoseFetchFailsKeepsItsKey) {
  const struct {
    const char* szName;
    const char* szFetchAnswer;  // null: the client ends on the fetch
    HRESULT hr;
    UINT nActionError;
    UINT nBox;
  } cases[] = {
      {"garbage", "4;garbage;msOutlook", E_FAIL, 5106, 0},
      {"tooFewFields", "1;2;3;4;5;6;7;8;9;10;11", E_FAIL, 5106, 0},
      {"badBase64", "1;2;3;4;5;6;7;8;9;10;11;12;13;14;@@@@", E_FAIL, 5106, 0},
      {"clientEnds", nullptr, E_ABORT, 0, 5109},
  };
  // One client for the cases; the last one ends it.
  RunClient();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szName);
    Json::Value scenario(Json::objectValue);
    if (c.szFetchAnswer) {
      scenario["faults"]["4"]["errorText"] = c.szFetchAnswer;
    } else {
      scenario["faults"]["4"]["crash"] = true;
    }
    WriteScenario(scenario);
    jvxwin::CComPtr<jvxwin::CComObject<CToviScheduler>> pScheduler = NewScheduler();
    CKeptKeySink sink;
    ASSERT_EQ(S_OK, pScheduler->Advise(&sink));
    ASSERT_EQ(S_OK, pScheduler->SetMeetingInfo(
                        nullptr, CComBSTR(u"{\"duration\":\"30\",\"subject\":\"S\"}")));
    jvxwin::ClearMessageBoxHistory();
    const size_t nCommitsBefore = CommitsReceived().size();
    EXPECT_EQ(c.hr, pScheduler->Commit(0, NOT_SHOW_SETTING));
    const std::vector<std::string> commits = CommitsReceived();
    ASSERT_EQ(nCommitsBefore + 1, commits.size());
    EXPECT_EQ(0u, commits.back().rfind("1;", 0));
    // The key the scheduler kept is the meeting the client made: the one it was asked for.
    const std::string strKey = U8(pScheduler->MeetingKey());
    ASSERT_FALSE(strKey.empty());
    size_t nFetches = 0;
    for (const auto& [n, strText] : Received()) {
      nFetches += strText.rfind("4;" + strKey + ";", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(1u, nFetches);
    EXPECT_EQ((std::vector<std::pair<int, std::string>>{{MEETING_KEY_KEPT, strKey}}), sink.m_got);
    EXPECT_TRUE(pScheduler->MeetingPB().IsEmpty());
    EXPECT_TRUE(pScheduler->JsonSetting().IsEmpty());
    CComBSTR error;
    ASSERT_EQ(S_OK, pScheduler->GetActionError(&error));
    EXPECT_EQ(c.nActionError ? Res(c.nActionError) : std::string(),
              jvxwin::Utf16ToUtf8(error.m_str ? error.m_str : u""));
    EXPECT_EQ(c.nBox ? std::vector<std::string>{Res(c.nBox)} : std::vector<std::string>{},
              BoxTexts());
    EXPECT_EQ(S_OK, pScheduler->UnAdvise());
    EXPECT_EQ(0u, sink.m_nRef);
    if (!c.szFetchAnswer) {
      continue;
    }
    // The next save, with the client answering again: the meeting is fetched, then updated.
    WriteScenario(Json::Value(Json::objectValue));
    const std::string strInfo = "{\"meetingKey\":\"" + strKey + "\"}";
    ASSERT_EQ(S_OK,
              pScheduler->SetMeetingInfo(CComBSTR(Wide(strInfo).c_str()),
                                         CComBSTR(u"{\"duration\":\"45\",\"subject\":\"S\"}")));
    EXPECT_EQ(S_OK, pScheduler->Commit(0, NOT_SHOW_SETTING));
    const std::vector<std::string> after = CommitsReceived();
    ASSERT_EQ(commits.size() + 1, after.size());
    EXPECT_EQ(0u, after.back().rfind("2;", 0)) << after.back();
    EXPECT_NE(std::string::npos, after.back().find("\"" + strKey + "\"")) << after.back();
    EXPECT_EQ(strKey, U8(pScheduler->MeetingKey()));
    EXPECT_FALSE(pScheduler->MeetingPB().IsEmpty());
  }
}

TEST_F(SchedulerTest, AFailedDeletionShowsItsTextAndKeepsTheMeeting) {
  Json::Value scenario(Json::objectValue);
  scenario["faults"]["3"]["errorText"] = "0;Error 9999 the meeting is locked";
  RunClient("7.2.0.0", scenario);
  ASSERT_EQ(S_OK,
            m_pScheduler->SetMeetingInfo(CComBSTR(u"{\"meetingKey\":\"987654321\"}"), nullptr));
  jvxwin::ClearMessageBoxHistory();
  EXPECT_EQ(E_FAIL, m_pScheduler->Delete(0));
  EXPECT_EQ(1u, CommitsReceived().size());
  EXPECT_EQ(1u, BoxTexts().size());
  EXPECT_EQ("987654321", U8(m_pScheduler->MeetingKey()));
}

TEST_F(SchedulerTest, ADeletionCancelledInItsWaitDialogForgetsTheMeetingAndFails) {
  Json::Value scenario(Json::objectValue);
  scenario["faults"]["3"]["neverAnswer"] = true;
  RunClient("7.2.0.0", scenario);
  ASSERT_EQ(S_OK, m_pScheduler->SetMeetingInfo(
                      nullptr, CComBSTR(u"{\"duration\":\"30\",\"subject\":\"S\"}")));
  ASSERT_EQ(S_OK, m_pScheduler->Commit(0, NOT_SHOW_SETTING));
  const std::string strKey = U8(m_pScheduler->MeetingKey());
  ASSERT_FALSE(strKey.empty());
  // The user waits until the client holds the request, which it never answers, and cancels.
  DuiLib::Automation::DriverFn patient = PatientUser();
  DuiLib::Automation::RegisterDriver("#32770/300", [&](DuiLib::Automation::CSession& s) {
    if (CommitsReceived().size() == 2) {
      s.Click("2");
      return;
    }
    patient(s);
  });
  m_mapShouldShow[5257] = false;  // it would not be shown either
  m_vecShouldShowAsked.clear();
  jvxwin::ClearMessageBoxHistory();
  EXPECT_EQ(E_FAIL, m_pScheduler->Delete(0));
  const std::vector<std::string> sent = CommitsReceived();
  ASSERT_EQ(2u, sent.size());
  EXPECT_EQ("3;" + strKey + ";", sent[1].substr(0, strKey.size() + 3)) << sent[1];
  EXPECT_TRUE(BoxTexts().empty());
  EXPECT_TRUE(m_pScheduler->MeetingKey().IsEmpty());
  EXPECT_TRUE(m_pScheduler->MeetingPB().IsEmpty());
  EXPECT_TRUE(m_pScheduler->JsonSetting().IsEmpty());
  // The client has capability bit 22, but nothing was deleted: the notice that the meeting was
  // deleted is not asked for.
  EXPECT_EQ(m_vecShouldShowAsked.end(),
            std::find(m_vecShouldShowAsked.begin(), m_vecShouldShowAsked.end(), 5257));
  // Forgotten: another Delete has nothing to send.
  EXPECT_EQ(S_OK, m_pScheduler->Delete(0));
  EXPECT_EQ(2u, CommitsReceived().size());
}

// ---- the commit flow against the meeting client ----

TEST_F(SchedulerTest, ANewMeetingIsCommittedOnceAndAnUnchangedOneSendsNothing) {
  RunClient();
  ASSERT_EQ(S_OK, m_pScheduler->SetInvitationLanguage(CComBSTR(u"en")));
  ASSERT_EQ(S_OK,
            m_pScheduler->SetMeetingInfo(
                CComBSTR(u"{\"meetingKey\":null}"),
                CComBSTR(u"{\"owner\":\"jo@x.com\",\"invitees\":[\"b@x.com\"],\"attendees\":[],"
                         u"\"subject\":\"Design review\",\"startTime\":\"1767225600\","
                         u"\"duration\":\"30\",\"timezone\":\"UTC\"}")));
  ASSERT_EQ(S_OK, m_pScheduler->Commit(0, NOT_SHOW_SETTING));
  std::vector<std::string> commits = CommitsReceived();
  ASSERT_EQ(1u, commits.size());
  EXPECT_EQ("1;;;;;;;;;;;;;", commits[0].substr(0, 14)) << commits[0];
  Json::Value payload;
  ASSERT_TRUE(ParseJsonText(commits[0].substr(14), payload)) << commits[0];
  EXPECT_FALSE(payload["apptInfo"].isMember("owner"));
  EXPECT_FALSE(payload["apptInfo"].isMember("invitees"));
  EXPECT_EQ("8642", payload["setting"]["meetingPassword"].asString());
  // The window was made for the defaults and for the one pass, and never shown.
  EXPECT_EQ(std::vector<int>({0, 0, 0}), m_window.reasons);
  EXPECT_EQ(0, std::count(m_window.calls.begin(), m_window.calls.end(), "ShowModal"));
  EXPECT_FALSE(m_pScheduler->MeetingKey().IsEmpty());
  CComBSTR meeting;
  ASSERT_EQ(S_OK, m_pScheduler->GetMeetingInfo(0, &meeting));
  EXPECT_FALSE(!meeting);
  CComBSTR error;
  ASSERT_EQ(S_OK, m_pScheduler->GetActionError(&error));
  EXPECT_EQ(0u, error.Length());
  // Nothing changed: no second request.
  ASSERT_EQ(S_OK, m_pScheduler->Commit(0, NOT_SHOW_SETTING));
  EXPECT_EQ(1u, CommitsReceived().size());
}

// The add-in writes "privateFlag" as a number: making a committed meeting private is an update.
TEST_F(SchedulerTest, MakingAMeetingPrivateSendsAnUpdate) {
  Json::Value scenario(Json::objectValue);
  scenario["account"]["userOption2"] = Json::UInt64(4294967296);  // member by member
  RunClient("7.2.0.0", scenario);
  ASSERT_EQ(S_OK, m_pScheduler->SetMeetingInfo(
                      nullptr, CComBSTR(u"{\"duration\":\"30\",\"privateFlag\":0}")));
  ASSERT_EQ(S_OK, m_pScheduler->Commit(0, NOT_SHOW_SETTING));
  ASSERT_EQ(1u, CommitsReceived().size());
  ASSERT_FALSE(m_pScheduler->MeetingKey().IsEmpty());
  // The subject is no member the comparison reads: alone it sends nothing.
  ASSERT_EQ(S_OK,
            m_pScheduler->SetMeetingInfo(
                nullptr, CComBSTR(u"{\"duration\":\"30\",\"privateFlag\":0,\"subject\":\"x\"}")));
  ASSERT_EQ(S_OK, m_pScheduler->Commit(0, NOT_SHOW_SETTING));
  ASSERT_EQ(1u, CommitsReceived().size());
  ASSERT_EQ(S_OK, m_pScheduler->SetMeetingInfo(
                      nullptr, CComBSTR(u"{\"duration\":\"30\",\"privateFlag\":1}")));
  EXPECT_EQ(S_OK, m_pScheduler->Commit(0, NOT_SHOW_SETTING));
  const std::vector<std::string> sent = CommitsReceived();
  ASSERT_EQ(2u, sent.size());
  EXPECT_EQ("2;", sent[1].substr(0, 2)) << sent[1];
}

// An update answered with the number of another meeting: the scheduler keeps the meeting it
// asked to change, fetches that one and tells no other key.
TEST_F(SchedulerTest, AnUpdateAnsweredWithAnotherMeetingsNumberKeepsItsOwn) {
  RunClient();
  jvxwin::CComPtr<jvxwin::CComObject<CToviScheduler>> pScheduler = NewScheduler();
  CKeptKeySink sink;
  ASSERT_EQ(S_OK, pScheduler->Advise(&sink));
  ASSERT_EQ(S_OK, pScheduler->SetMeetingInfo(nullptr,
                                             CComBSTR(u"{\"duration\":\"30\",\"subject\":\"S\"}")));
  ASSERT_EQ(S_OK, pScheduler->Commit(0, NOT_SHOW_SETTING));
  const std::string strKey = U8(pScheduler->MeetingKey());
  ASSERT_FALSE(strKey.empty());
  ASSERT_NE("8150000999", strKey);
  Json::Value scenario(Json::objectValue);
  scenario["faults"]["2"]["errorText"] =
      "8150000999;https://acme.tovi.com/launch/edl?muid=mu8150000999";
  WriteScenario(scenario);
  const std::string strInfo = "{\"meetingKey\":\"" + strKey + "\"}";
  ASSERT_EQ(S_OK, pScheduler->SetMeetingInfo(CComBSTR(Wide(strInfo).c_str()),
                                             CComBSTR(u"{\"duration\":\"45\",\"subject\":\"S\"}")));
  EXPECT_EQ(S_OK, pScheduler->Commit(0, NOT_SHOW_SETTING));
  EXPECT_EQ(0u, CommitsReceived().back().rfind("2;", 0));
  EXPECT_EQ(strKey, U8(pScheduler->MeetingKey()));
  EXPECT_FALSE(pScheduler->MeetingPB().IsEmpty());
  for (const auto& [n, strText] : Received()) {
    EXPECT_NE(0u, strText.rfind("4;8150000999;", 0)) << strText;
  }
  EXPECT_TRUE(sink.m_got.empty());
  EXPECT_EQ(S_OK, pScheduler->UnAdvise());
}

// A commit whose fetch failed leaves its message; the next commit, whose fetch of the settings
// fails before any request, has only that fetch's own message and none of the last commit's.
TEST_F(SchedulerTest, ACommitThatEndsBeforeItsRequestLeavesNoEarlierMessage) {
  Json::Value scenario(Json::objectValue);
  scenario["faults"]["4"]["errorText"] = "0;Error 3001";
  RunClient("7.2.0.0", scenario);
  jvxwin::CComPtr<jvxwin::CComObject<CToviScheduler>> pScheduler = NewScheduler();
  ASSERT_EQ(S_OK, pScheduler->SetMeetingInfo(nullptr,
                                             CComBSTR(u"{\"duration\":\"30\",\"subject\":\"S\"}")));
  EXPECT_EQ(E_FAIL, pScheduler->Commit(0, NOT_SHOW_SETTING));
  CComBSTR first;
  ASSERT_EQ(S_OK, pScheduler->GetActionError(&first));
  ASSERT_EQ(Res(5106), jvxwin::Utf16ToUtf8(first.m_str ? first.m_str : u""));
  const std::string strKey = U8(pScheduler->MeetingKey());
  ASSERT_FALSE(strKey.empty());
  const std::string strInfo = "{\"meetingKey\":\"" + strKey + "\"}";
  ASSERT_EQ(S_OK, pScheduler->SetMeetingInfo(CComBSTR(Wide(strInfo).c_str()),
                                             CComBSTR(u"{\"duration\":\"45\",\"subject\":\"S\"}")));
  const size_t nCommits = CommitsReceived().size();
  EXPECT_EQ(E_FAIL, pScheduler->Commit(0, NOT_SHOW_SETTING));
  EXPECT_EQ(nCommits, CommitsReceived().size());
  CComBSTR second;
  ASSERT_EQ(S_OK, pScheduler->GetActionError(&second));
  EXPECT_EQ("", jvxwin::Utf16ToUtf8(second.m_str ? second.m_str : u""));
}

// What a commit the client refuses leads to.
struct ReplyRow {
  const char* name;
  const char* szError;
  std::vector<UINT> endCodes;  // of the windows shown after the refusal
  HRESULT hr;
  std::vector<int> reasons;  // of the windows of the passes
  size_t nCommits;
  UINT nActionError;  // 0: empty, 1: a text of the client's reply
  int nWarning;       // asked of ShouldShow, 0: none
};
std::ostream& operator<<(std::ostream& os, const ReplyRow& r) {
  return os << r.name;
}

class CommitReply : public SchedulerTest, public ::testing::WithParamInterface<ReplyRow> {};

TEST_P(CommitReply, TheFlowFollowsTheClientsAnswer) {
  const ReplyRow& r = GetParam();
  Json::Value scenario(Json::objectValue);
  scenario["faults"]["1"]["errorText"] = r.szError;
  RunClient("7.2.0.0", scenario);
  // The user mends the settings in the window: the client then takes the commit.
  m_window.onShow = [] {
    Json::Value mended(Json::objectValue);
    Json::Value account(Json::objectValue);
    account["dialInCode"] = "4455667";
    mended["pacAccounts"].append(account);
    WriteScenario(mended);
  };
  m_window.endCodes.assign(r.endCodes.begin(), r.endCodes.end());
  ASSERT_EQ(S_OK, m_pScheduler->SetMeetingInfo(
                      nullptr, CComBSTR(u"{\"duration\":\"30\",\"subject\":\"S\"}")));
  m_vecShouldShowAsked.clear();
  EXPECT_EQ(r.hr, m_pScheduler->Commit(0, NOT_SHOW_SETTING));
  // The first two windows are the look at the defaults and the personal-meeting question.
  std::vector<int> passes(m_window.reasons.begin() + 2, m_window.reasons.end());
  EXPECT_EQ(r.reasons, passes);
  EXPECT_EQ(r.nCommits, CommitsReceived().size());
  CComBSTR error;
  ASSERT_EQ(S_OK, m_pScheduler->GetActionError(&error));
  const std::string strError = jvxwin::Utf16ToUtf8(error.m_str ? error.m_str : u"");
  if (r.nActionError == 1) {
    EXPECT_FALSE(strError.empty());
  } else {
    EXPECT_EQ(r.nActionError ? Res(r.nActionError) : std::string(), strError);
  }
  if (std::find(r.reasons.begin(), r.reasons.end(), 5) != r.reasons.end()) {
    EXPECT_NE(m_window.calls.end(),
              std::find(m_window.calls.begin(), m_window.calls.end(), "SetReasonText:" + strError));
  }
  if (r.nWarning) {
    EXPECT_NE(m_vecShouldShowAsked.end(),
              std::find(m_vecShouldShowAsked.begin(), m_vecShouldShowAsked.end(), r.nWarning));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table,
    CommitReply,
    ::testing::Values(
        ReplyRow{"passcodeReasonReopensAndOkCommitsAgain",
                 "0;Error 3402",
                 {1},
                 S_OK,
                 {0, 1},
                 2,
                 0,
                 0},
        ReplyRow{"reasonThenCancel", "0;Error 3402", {2}, E_ABORT, {0, 1}, 1, 5266, 0},
        ReplyRow{"error3113ReopensWithReasonThree", "0;Error 3113", {1}, S_OK, {0, 3}, 2, 0, 0},
        ReplyRow{"reasonFiveHandsTheTextOver", "0;Error 1203;x.com", {2}, E_ABORT, {0, 5}, 1, 1, 0},
        ReplyRow{"refusalWithoutWordsFailsWith5102", "0;Error 1203", {}, E_FAIL, {0}, 1, 5102, 0},
        ReplyRow{"error3068Fails", "0;Error 3068", {}, E_FAIL, {0}, 1, 5137, 0},
        ReplyRow{"error4503WarnsAndSucceeds", "0;Error 4503", {}, S_OK, {0}, 1, 0, 5492},
        // A first field that is no meeting number is a malformed answer, not a meeting.
        ReplyRow{"garbageFailsWith5102", "garbage", {}, E_FAIL, {0}, 1, 5102, 0},
        // The number alone, without its join link, is no commit answer either.
        ReplyRow{"bareNumberFailsWith5102", "42", {}, E_FAIL, {0}, 1, 5102, 0},
        ReplyRow{"lettersFailWith5102",
                 "abc;https://meet.example/j/1",
                 {},
                 E_FAIL,
                 {0},
                 1,
                 5102,
                 0},
        ReplyRow{"negativeFailsWith5102",
                 "-1;https://meet.example/j/1",
                 {},
                 E_FAIL,
                 {0},
                 1,
                 5102,
                 0},
        ReplyRow{"twentySixDigitsFailWith5102",
                 "12345678901234567890123456;x",
                 {},
                 E_FAIL,
                 {0},
                 1,
                 5102,
                 0},
        ReplyRow{"pastTheKeyTypeFailsWith5102",
                 "9223372036854775808;x",
                 {},
                 E_FAIL,
                 {0},
                 1,
                 5102,
                 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The client removed (ended and uninstalled) under an object: before its first commit the
// profile refresh cannot reach it; between two commits the changed meeting's send fails.
TEST_F(SchedulerTest, ARemovedClientEndsTheCommitAfterItsMessage) {
  const struct {
    const char* szName;
    bool bCommittedBefore;
    HRESULT hr;
  } cases[] = {{"beforeTheFirstCommit", false, E_FAIL}, {"betweenTwoCommits", true, E_ABORT}};
  EXPECT_EQ(Res(5105), Res(CToviService::ErrorStringOf(2)));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szName);
    StopService();
    RunClient();
    jvxwin::CComPtr<jvxwin::CComObject<CToviScheduler>> pScheduler;
    ASSERT_EQ(S_OK, jvxwin::CComObject<CToviScheduler>::CreateInstance(&pScheduler.p));
    pScheduler->AddRef();
    ASSERT_EQ(S_OK, pScheduler->SetMeetingInfo(
                        nullptr, CComBSTR(u"{\"duration\":\"30\",\"subject\":\"S\"}")));
    if (c.bCommittedBefore) {
      ASSERT_EQ(S_OK, pScheduler->Commit(0, NOT_SHOW_SETTING));
    }
    m_client.Stop();
    EndClientsStartedFrom(m_install.strProgram);
    toviclient::RemoveMeetingClientRegistration();
    std::error_code ec;
    std::filesystem::remove_all(m_install.strFolder, ec);
    ASSERT_FALSE(std::filesystem::exists(m_install.strFolder));
    ASSERT_EQ(S_OK, pScheduler->SetMeetingInfo(
                        nullptr, CComBSTR(u"{\"duration\":\"45\",\"subject\":\"S\"}")));
    const size_t nSent = CommitsReceived().size();
    jvxwin::ClearMessageBoxHistory();
    EXPECT_EQ(c.hr, pScheduler->Commit(0, NOT_SHOW_SETTING));
    EXPECT_EQ(std::vector<std::string>{Res(5105)}, BoxTexts());
    EXPECT_EQ(nSent, CommitsReceived().size());
  }
}

// The window's own checks after an OK: a failed one opens the window again with its reason.
struct WindowCheckRow {
  const char* name;
  std::vector<int> passcodeReasons;
  std::vector<bool> trackingSet;
  std::vector<int> reasons;  // of the windows of the passes
};
std::ostream& operator<<(std::ostream& os, const WindowCheckRow& r) {
  return os << r.name;
}

class WindowChecks : public SchedulerTest, public ::testing::WithParamInterface<WindowCheckRow> {};

TEST_P(WindowChecks, AFailedCheckReopensTheWindowWithItsReason) {
  const WindowCheckRow& r = GetParam();
  RunClient();
  m_window.passcodeReasons.assign(r.passcodeReasons.begin(), r.passcodeReasons.end());
  m_window.trackingSet.assign(r.trackingSet.begin(), r.trackingSet.end());
  m_window.endCodes = {1};
  ASSERT_EQ(S_OK, m_pScheduler->SetMeetingInfo(
                      nullptr, CComBSTR(u"{\"duration\":\"30\",\"subject\":\"S\"}")));
  EXPECT_EQ(S_OK, m_pScheduler->Commit(0, NOT_SHOW_SETTING));
  // The first two windows are the look at the defaults and the personal-meeting question.
  std::vector<int> passes(m_window.reasons.begin() + 2, m_window.reasons.end());
  EXPECT_EQ(r.reasons, passes);
  EXPECT_EQ(static_cast<long>(r.reasons.size() - 1),
            std::count(m_window.calls.begin(), m_window.calls.end(), "ShowModal"));
  EXPECT_EQ(1u, CommitsReceived().size());
}

INSTANTIATE_TEST_SUITE_P(
    Table,
    WindowChecks,
    ::testing::Values(WindowCheckRow{"allSet", {}, {}, {0}},
                      WindowCheckRow{"passcodeRequired", {1}, {}, {0, 1}},
                      // A failure that names no reason does not hold the commit.
                      WindowCheckRow{"passcodeWithoutReason", {0}, {}, {0}},
                      WindowCheckRow{"trackingFieldMissing", {}, {false}, {0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// Show type 3 shows the window only while the user's stored "showSetting" asks for it.
TEST_F(SchedulerTest, ShowTypeThreeFollowsTheStoredShowSetting) {
  RunClient();
  SetPluginProductType(0);  // the mail client keeps the preference (the channel stays as made)
  for (const bool bOn : {true, false}) {
    SCOPED_TRACE(bOn);
    SetShowSettingFlag(bOn);
    ASSERT_EQ(bOn, GetShowSettingFlag());
    m_window = CWindowScript();
    m_window.endCodes = {1};
    const size_t nBefore = CommitsReceived().size();
    jvxwin::CComPtr<jvxwin::CComObject<CToviScheduler>> pScheduler = NewScheduler();
    ASSERT_TRUE(pScheduler);
    ASSERT_EQ(S_OK, pScheduler->SetMeetingInfo(nullptr, CComBSTR(u"{\"duration\":\"30\"}")));
    EXPECT_EQ(S_OK, pScheduler->Commit(0, SHOW_SETTING_AS_NEEDED));
    EXPECT_EQ(bOn ? 1 : 0, ShowModalCount());
    // With the flag off the waiting-room defaults stand in for the user's look.
    EXPECT_EQ(!bOn, std::find(m_window.calls.begin(), m_window.calls.end(),
                              "ApplyWaitingRoomDefault") != m_window.calls.end());
    EXPECT_EQ(nBefore + 1, CommitsReceived().size());
  }
}

// The user cancels the commit's wait dialog while the client holds the request.
TEST_F(SchedulerTest, ACancelledCommitWaitAbortsAndStoresNothing) {
  Json::Value scenario(Json::objectValue);
  scenario["faults"]["1"]["neverAnswer"] = true;
  RunClient("7.2.0.0", scenario);
  m_window.strModel = "{\"meetingPassword\":\"8642\",\"alternateHosts\":[\"alt@x.com\"]}\n";
  DuiLib::Automation::DriverFn patient = PatientUser();
  DuiLib::Automation::RegisterDriver("#32770/300", [&](DuiLib::Automation::CSession& s) {
    if (CommitsReceived().size() == 1) {
      s.Click("2");
      return;
    }
    patient(s);
  });
  ASSERT_EQ(S_OK, m_pScheduler->SetMeetingInfo(
                      nullptr, CComBSTR(u"{\"duration\":\"30\",\"subject\":\"S\"}")));
  EXPECT_EQ(E_ABORT, m_pScheduler->Commit(0, NOT_SHOW_SETTING));
  EXPECT_EQ(1u, CommitsReceived().size());
  EXPECT_TRUE(m_pScheduler->MeetingKey().IsEmpty());
  EXPECT_TRUE(m_pScheduler->MeetingPB().IsEmpty());
  CComBSTR meeting;
  EXPECT_EQ(S_OK, m_pScheduler->GetMeetingInfo(0, &meeting));
  EXPECT_EQ(0u, meeting.Length());
  char16_t szPath[MAX_PATH] = {0};
  ASSERT_NE(0, GetPluginAppDataPath(u"alternateHosts.json", szPath));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(U8(W(szPath)))));
  // Nothing was taken as committed: the next commit sends the meeting again, as a new one. The
  // first create is still with the client, so the meeting the commit ends on is updated after.
  DuiLib::Automation::RegisterDriver("#32770/300", PatientUser());
  WriteScenario(Json::Value(Json::objectValue));
  EXPECT_EQ(S_OK, m_pScheduler->Commit(0, NOT_SHOW_SETTING));
  const std::vector<std::string> sent = CommitsReceived();
  ASSERT_EQ(3u, sent.size());
  EXPECT_EQ("1;", sent[1].substr(0, 2));
  EXPECT_EQ("2;", sent[2].substr(0, 2));
  EXPECT_NE(std::string::npos, sent[2].find(U8(m_pScheduler->MeetingKey())));
}

// The order in which the client answers two creates of one item: the first one's answer first,
// or the second one's first.
struct CreateAnswerOrder {
  const char* name;
  bool bSecondFirst;
};
std::ostream& operator<<(std::ostream& os, const CreateAnswerOrder& r) {
  return os << r.name;
}

class LateCreateAnswer : public SchedulerTest,
                         public ::testing::WithParamInterface<CreateAnswerOrder> {};

// The user cancels a slow create, changes the appointment and saves again; the client answers
// both creates while the second waits, in either order. An action-1 answer names no request, so
// the second commit may take either meeting; whichever it ends on holds the item's data, nobody
// is told the other's key, and it stays the client's.
TEST_P(LateCreateAnswer, TheItemsMeetingHoldsTheDataOfTheSaveTheUserKept) {
  Json::Value scenario(Json::objectValue);
  scenario["faults"]["1"]["neverAnswer"] = true;
  RunClient("7.2.0.0", scenario);
  m_window.strModel = "{\"meetingPassword\":\"8642\"}\n";
  // The client withholds both answers; the user's second wait gives them in its name, the
  // later one once the earlier has reached its feedback object. The pass between the two is run
  // at once, so the later answer comes while the save still waits, however fast the client
  // answers the fetch that pass sends.
  const size_t nFirst = GetParam().bSecondFirst ? 1 : 0;
  bool bCancelled = false;
  size_t nDelivered = 0;
  DuiLib::Automation::DriverFn patient = PatientUser();
  DuiLib::Automation::RegisterDriver("#32770/300", [&](DuiLib::Automation::CSession& s) {
    const std::vector<std::string> withheld = WithheldCreateAnswers();
    if (!bCancelled && withheld.size() == 1) {
      bCancelled = true;
      s.Click("2");
      return;
    }
    if (bCancelled && nDelivered == 0 && withheld.size() == 2) {
      g_pToviService->IPCActionReceived(1, Wide(withheld[nFirst]).c_str());
      nDelivered = 1;
      BOOL bHandled = TRUE;
      g_pToviService->OnTimer(WM_TIMER, CToviService::kTimerId, 0, bHandled);
    }
    if (nDelivered == 1 && std::none_of(g_pToviService->Requests().begin(),
                                        g_pToviService->Requests().end(), [](const auto& pRequest) {
                                          return pRequest && pRequest->GetState() ==
                                                                 CRequestNeedFeedback::kAnswered;
                                        })) {
      g_pToviService->IPCActionReceived(1, Wide(withheld[1 - nFirst]).c_str());
      nDelivered = 2;
    }
    patient(s);
  });
  CKeptKeySink sink;
  ASSERT_EQ(S_OK, m_pScheduler->Advise(&sink));
  ASSERT_EQ(S_OK, m_pScheduler->SetMeetingInfo(
                      nullptr, CComBSTR(u"{\"duration\":\"60\",\"subject\":\"First\"}")));
  EXPECT_EQ(E_ABORT, m_pScheduler->Commit(0, NOT_SHOW_SETTING));
  ASSERT_TRUE(m_pScheduler->MeetingKey().IsEmpty());
  ASSERT_EQ(S_OK, m_pScheduler->SetMeetingInfo(
                      nullptr, CComBSTR(u"{\"duration\":\"90\",\"subject\":\"Second\"}")));
  EXPECT_EQ(S_OK, m_pScheduler->Commit(0, NOT_SHOW_SETTING));
  EXPECT_EQ(2u, nDelivered);

  const Json::Value meetings = ClientMeetings();
  ASSERT_EQ(2u, meetings.size());
  const std::string strKey = U8(m_pScheduler->MeetingKey());
  ASSERT_TRUE(meetings.isMember(strKey)) << strKey;
  EXPECT_EQ("Second", meetings[strKey]["topic"].asString());
  EXPECT_EQ("90", meetings[strKey]["duration"].asString());
  CMeetingInfo shown;
  ASSERT_TRUE(shown.ParseFromPBString(m_pScheduler->MeetingPB()));
  EXPECT_EQ(strKey, U8(shown.m_strMeetingKey));
  EXPECT_EQ("Second", U8(shown.m_strSubject));
  EXPECT_TRUE(sink.m_got.empty()) << sink.m_got.front().second;
  // A save of the unchanged item sends nothing more: the meeting is right already.
  const size_t nSent = CommitsReceived().size();
  EXPECT_EQ(S_OK, m_pScheduler->Commit(0, NOT_SHOW_SETTING));
  EXPECT_EQ(nSent, CommitsReceived().size());
  EXPECT_EQ(S_OK, m_pScheduler->UnAdvise());
}

INSTANTIATE_TEST_SUITE_P(Orders,
                         LateCreateAnswer,
                         ::testing::Values(CreateAnswerOrder{"firstAnsweredFirst", false},
                                           CreateAnswerOrder{"secondAnsweredFirst", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- several open items over one service ----

// Open items, each with its own scheduler object, over the one service; the client withholds
// every create answer, which the items' waits give in its name in the order a row says.
class SeveralItems : public SchedulerTest {
 protected:
  struct CItem {
    jvxwin::CComPtr<jvxwin::CComObject<CToviScheduler>> p;
    CKeptKeySink sink;
  };
  void SetUp() override {
    SchedulerTest::SetUp();
    Json::Value scenario(Json::objectValue);
    scenario["faults"]["1"]["neverAnswer"] = true;
    RunClient("7.2.0.0", scenario);
  }
  // An item in its window: its subject and duration.
  static std::unique_ptr<CItem> OpenItem(const char* szSubject, const char* szDuration) {
    auto pItem = std::make_unique<CItem>();
    pItem->p = NewScheduler();
    if (pItem->p) {
      pItem->p->Advise(&pItem->sink);
      const std::string strAppt = std::string("{\"duration\":\"") + szDuration +
                                  "\",\"startTime\":\"1767225600\",\"subject\":\"" + szSubject +
                                  "\"}";
      pItem->p->SetMeetingInfo(CComBSTR(u"{\"meetingKey\":null}"), CComBSTR(Wide(strAppt).c_str()));
    }
    return pItem;
  }
  // A save whose wait the user cancels once the client holds its create.
  HRESULT SaveAndCancel(CItem& item) {
    const size_t nHeld = WithheldCreateAnswers().size();
    DuiLib::Automation::DriverFn patient = PatientUser();
    DuiLib::Automation::RegisterDriver("#32770/300", [&, nHeld](DuiLib::Automation::CSession& s) {
      if (WithheldCreateAnswers().size() > nHeld) {
        s.Click("2");
        return;
      }
      patient(s);
    });
    m_window.endCodes = {1};
    const HRESULT hr = item.p->Commit(0, NOT_SHOW_SETTING);
    DuiLib::Automation::RegisterDriver("#32770/300", PatientUser());
    return hr;
  }
  // A save during whose wait, once the client holds this save's create, the withheld answers
  // are given in the order of vecOrder (their places among all withheld); each group of one
  // step comes in one pass of the service, the next group once the queue holds only the
  // records still waiting. The pass between two groups is run at once, so every group comes
  // while this save still waits, however fast the client answers what that pass sends. The
  // user waits; a wait that outlives every answer is cancelled and the test fails.
  HRESULT SaveAnswering(CItem& item, const std::vector<std::vector<size_t>>& vecOrder) {
    const size_t nHeld = WithheldCreateAnswers().size();
    size_t nStep = 0;
    uint32_t nIdleLooks = 0;
    DuiLib::Automation::RegisterDriver("#32770/300", [&, nHeld](DuiLib::Automation::CSession& s) {
      const std::vector<std::string> withheld = WithheldCreateAnswers();
      // The next group once the answers of the last have reached their feedback objects.
      auto noneAnswered = [] {
        return std::none_of(g_pToviService->Requests().begin(), g_pToviService->Requests().end(),
                            [](const auto& pRequest) {
                              return pRequest &&
                                     pRequest->GetState() == CRequestNeedFeedback::kAnswered;
                            });
      };
      if (nStep < vecOrder.size() && (nStep == 0 ? withheld.size() > nHeld : noneAnswered())) {
        while (nStep < vecOrder.size()) {
          for (size_t n : vecOrder[nStep]) {
            g_pToviService->IPCActionReceived(1, Wide(withheld.at(n)).c_str());
          }
          ++nStep;
          if (nStep == vecOrder.size()) {
            break;
          }
          BOOL bHandled = TRUE;
          g_pToviService->OnTimer(WM_TIMER, CToviService::kTimerId, 0, bHandled);
          if (!noneAnswered()) {
            break;  // the next group on a later look
          }
        }
        nIdleLooks = 0;
      } else if (nStep == vecOrder.size() && ++nIdleLooks > 2000) {
        ADD_FAILURE() << "the wait outlived every answer";
        s.Click("2");
        return;
      }
      s.Wait(10);
    });
    m_window.endCodes = {1};
    const HRESULT hr = item.p->Commit(0, NOT_SHOW_SETTING);
    DuiLib::Automation::RegisterDriver("#32770/300", PatientUser());
    EXPECT_EQ(vecOrder.size(), nStep);
    return hr;
  }
  // The item names a meeting of the client that holds its subject and duration, and its
  // meeting record names that meeting.
  static void ExpectOnMeetingWithData(CItem& item, const char* szSubject, const char* szDuration) {
    const std::string strKey = U8(item.p->MeetingKey());
    const Json::Value meetings = ClientMeetings();
    ASSERT_TRUE(meetings.isMember(strKey)) << strKey;
    EXPECT_EQ(szSubject, meetings[strKey]["topic"].asString()) << strKey;
    EXPECT_EQ(szDuration, meetings[strKey]["duration"].asString()) << strKey;
    CMeetingInfo shown;
    ASSERT_TRUE(shown.ParseFromPBString(item.p->MeetingPB()));
    EXPECT_EQ(strKey, U8(shown.m_strMeetingKey));
    EXPECT_EQ(szSubject, U8(shown.m_strSubject));
  }
  static bool ToldAKey(const CItem& item) {
    return std::any_of(item.sink.m_got.begin(), item.sink.m_got.end(),
                       [](const auto& got) { return got.first == MEETING_KEY_KEPT; });
  }
};

// Window 1 schedules, the client is slow and the user cancels the wait with the window left
// open; window 2 schedules and the client answers 2's create first, then 1's. Item 2 ends on a
// meeting that holds its own data, and item 1 is never told the meeting of item 2.
TEST_F(SeveralItems, TwoOpenItemsAnsweredOutOfOrderKeepApart) {
  std::unique_ptr<CItem> p1 = OpenItem("Design review", "60");
  std::unique_ptr<CItem> p2 = OpenItem("Budget", "90");
  ASSERT_TRUE(p1->p && p2->p);
  EXPECT_EQ(E_ABORT, SaveAndCancel(*p1));
  EXPECT_EQ(S_OK, SaveAnswering(*p2, {{1}, {0}}));
  ExpectOnMeetingWithData(*p2, "Budget", "90");
  EXPECT_FALSE(ToldAKey(*p1));
  EXPECT_NE(p1->p->MeetingKey(), p2->p->MeetingKey());
  // Item 1's next save, answered at once, leaves Budget's meeting as it was.
  WriteScenario(Json::Value(Json::objectValue));
  EXPECT_EQ(S_OK, p1->p->Commit(0, NOT_SHOW_SETTING));
  ExpectOnMeetingWithData(*p1, "Design review", "60");
  ExpectOnMeetingWithData(*p2, "Budget", "90");
  EXPECT_NE(p1->p->MeetingKey(), p2->p->MeetingKey());
}

// The same two windows, the client answering 1's create first, then 2's: item 2 ends on a
// meeting with its own data; item 1, whose wait had ended, keeps neither.
TEST_F(SeveralItems, TwoOpenItemsAnsweredInOrderKeepApart) {
  std::unique_ptr<CItem> p1 = OpenItem("Design review", "60");
  std::unique_ptr<CItem> p2 = OpenItem("Budget", "90");
  ASSERT_TRUE(p1->p && p2->p);
  EXPECT_EQ(E_ABORT, SaveAndCancel(*p1));
  EXPECT_EQ(S_OK, SaveAnswering(*p2, {{0}, {1}}));
  ExpectOnMeetingWithData(*p2, "Budget", "90");
  EXPECT_FALSE(ToldAKey(*p1));
  EXPECT_TRUE(p1->p->MeetingKey().IsEmpty());
}

// Window 1's slow create is never answered: window 2's save ends on the answer to its own.
TEST_F(SeveralItems, ASaveEndsOnItsAnswerWhileAnEarlierCreateIsNeverAnswered) {
  std::unique_ptr<CItem> p1 = OpenItem("Design review", "60");
  std::unique_ptr<CItem> p2 = OpenItem("Budget", "90");
  ASSERT_TRUE(p1->p && p2->p);
  EXPECT_EQ(E_ABORT, SaveAndCancel(*p1));
  EXPECT_EQ(S_OK, SaveAnswering(*p2, {{1}}));
  ExpectOnMeetingWithData(*p2, "Budget", "90");
  EXPECT_FALSE(ToldAKey(*p1));
}

// A schedules, cancels and closes its window; B schedules and is answered; C schedules and A's
// old answer comes before C's own. C ends on a meeting that holds C's data.
TEST_F(SeveralItems, ARemovedCreateIsCountedDownOnlyByItsOwnAnswer) {
  std::unique_ptr<CItem> pA = OpenItem("Design review", "60");
  ASSERT_TRUE(pA->p);
  EXPECT_EQ(E_ABORT, SaveAndCancel(*pA));
  pA.reset();  // the window closes: nobody takes A's answer any more
  std::unique_ptr<CItem> pB = OpenItem("Budget", "90");
  ASSERT_TRUE(pB->p);
  EXPECT_EQ(S_OK, SaveAnswering(*pB, {{1}}));
  ExpectOnMeetingWithData(*pB, "Budget", "90");
  std::unique_ptr<CItem> pC = OpenItem("Retro", "30");
  ASSERT_TRUE(pC->p);
  EXPECT_EQ(S_OK, SaveAnswering(*pC, {{0}}));
  ExpectOnMeetingWithData(*pC, "Retro", "30");
  ExpectOnMeetingWithData(*pB, "Budget", "90");
  EXPECT_NE(pB->p->MeetingKey(), pC->p->MeetingKey());
}

// After a cancelled create (the window open) the user saves again, and the client, stuck on the
// first, answers both creates back to back, in one pass of the service: the save ends without
// the user's Cancel, on a meeting that holds the item's data.
TEST_F(SeveralItems, TwoAnswersInOnePassEndTheWaitingSave) {
  std::unique_ptr<CItem> p = OpenItem("Design review", "60");
  ASSERT_TRUE(p->p);
  EXPECT_EQ(E_ABORT, SaveAndCancel(*p));
  p->p->SetMeetingInfo(nullptr, CComBSTR(u"{\"duration\":\"90\",\"startTime\":\"1767225600\","
                                         u"\"subject\":\"Design review\"}"));
  EXPECT_EQ(S_OK, SaveAnswering(*p, {{0, 1}}));
  ExpectOnMeetingWithData(*p, "Design review", "90");
}

// A refused new meeting whose error names two of its three alternate hosts keeps the third.
TEST_F(SchedulerTest, AnErrorNamingTwoAlternateHostsKeepsTheThird) {
  Json::Value scenario(Json::objectValue);
  scenario["faults"]["1"]["errorText"] = "0;Error 1203;a@x.com,b@x.com";
  RunClient("7.2.0.0", scenario);
  m_window.strModel =
      "{\"alternateHosts\":[\"a@x.com\",\"b@x.com\",\"c@x.com\"],\"meetingPassword\":\"8642\"}\n";
  ASSERT_EQ(S_OK, m_pScheduler->SetMeetingInfo(nullptr, CComBSTR(u"{\"duration\":\"30\"}")));
  EXPECT_EQ(E_ABORT, m_pScheduler->Commit(0, NOT_SHOW_SETTING));  // reopened, then cancelled
  Json::Value setting;
  ASSERT_TRUE(ParseJsonTextW(m_pScheduler->JsonSetting(), setting));
  Json::Value kept(Json::arrayValue);
  kept.append("c@x.com");
  EXPECT_EQ(kept, setting["alternateHosts"]) << U8(m_pScheduler->JsonSetting());
  EXPECT_EQ("8642", setting["meetingPassword"].asString());
}

struct AlternateRow {
  const char* name;
  const char* szKey;
  const char* szSetting;
  const char* szError;
  const char* szAfter;
};
std::ostream& operator<<(std::ostream& os, const AlternateRow& r) {
  return os << r.name;
}

class FailedAlternateHosts : public SchedulerTest,
                             public ::testing::WithParamInterface<AlternateRow> {};

TEST_P(FailedAlternateHosts, OnlyThoseTheErrorDoesNotNameStay) {
  const AlternateRow& r = GetParam();
  if (*r.szKey) {
    ASSERT_EQ(S_OK, m_pScheduler->SetMeetingInfo(
                        CComBSTR(Wide(std::string("{\"meetingKey\":\"") + r.szKey + "\"}").c_str()),
                        nullptr));
  }
  m_pScheduler->SetState(W(), W(), Wide(r.szSetting), W());
  m_pScheduler->RemoveFailedAlternateHosts(Wide(r.szError));
  EXPECT_EQ(r.szAfter, U8(m_pScheduler->JsonSetting()));
}

INSTANTIATE_TEST_SUITE_P(
    Table,
    FailedAlternateHosts,
    ::testing::Values(
        AlternateRow{"twoOfThreeNamed", "", "{\"alternateHosts\":[\"a@x\",\"b@x\",\"c@x\"]}",
                     "0;Error 1203;b@x,a@x", "{\"alternateHosts\":[\"c@x\"]}\n"},
        AlternateRow{"emptyEntriesGo", "", "{\"alternateHosts\":[\"\",\"c@x\",\"d@x\"]}", "x",
                     "{\"alternateHosts\":[\"c@x\",\"d@x\"]}\n"},
        AlternateRow{"noListIsWrittenBackCompactly", "", "{ \"a\" : 1 }", "x", "{\"a\":1}\n"},
        AlternateRow{"notJsonIsLeftAlone", "", "{", "x", "{"},
        AlternateRow{"anExistingMeetingIsLeftAlone", "815", "{\"alternateHosts\":[\"a@x\"]}", "a@x",
                     "{\"alternateHosts\":[\"a@x\"]}"}),
    [](const auto& info) { return std::string(info.param.name); });

// A basic user's 41-minute meeting, committed without the window: the notes host asks the
// long-meeting warning (declined: nothing is sent); the mail client's host does not ask it.
TEST_F(SchedulerTest, ABasicUsersLongMeetingAsks5151OnlyInTheNotesHost) {
  Json::Value scenario(Json::objectValue);
  scenario["account"]["accountType"] = 1;  // a basic account
  RunClient("7.2.0.0", scenario);
  std::vector<int> asked;
  WarningDialogFactory old = SetWarningDialogFactory([&](int nId) {
    struct CDlg : IWarningDialog {
      void SetMaxOccurrenceNum(int) override {}
      int DoModal() override { return 2; }  // declined
    };
    asked.push_back(nId);
    return std::make_unique<CDlg>();
  });
  CSeamRestore restore{[&] { SetWarningDialogFactory(old); }};
  const struct {
    int nHost;
    const char16_t* szDuration;
    std::vector<int> asked;
    HRESULT hr;
    size_t nCommits;
  } cases[] = {{1, u"41", {5151}, E_ABORT, 0}, {1, u"40", {}, S_OK, 1}, {0, u"41", {}, S_OK, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nHost);
    SetPluginProductType(c.nHost);
    asked.clear();
    jvxwin::CComPtr<jvxwin::CComObject<CToviScheduler>> pScheduler = NewScheduler();
    ASSERT_TRUE(pScheduler);
    const W strAppt = W(u"{\"duration\":\"") + c.szDuration + u"\"}";
    ASSERT_EQ(S_OK, pScheduler->SetMeetingInfo(nullptr, CComBSTR(strAppt.c_str())));
    EXPECT_TRUE(pScheduler->Commit(0, NOT_SHOW_SETTING) == c.hr);
    EXPECT_EQ(c.asked, asked);
    EXPECT_EQ(c.nCommits, CommitsReceived().size());
  }
}

// The template check runs before a commit without the window: "change" (1) opens the window with
// reason 4, "clear" (7) takes the template out and commits at once.
TEST_F(SchedulerTest, TheTemplateCheckChangesOrClearsTheTemplate) {
  RunClient();
  std::vector<std::string> checked;
  std::deque<UINT> checkEnds;
  TemplateCheckWindowFactory old = SetTemplateCheckWindowFactory([&](const W& strName) {
    struct CCheck : IInfoWindow {
      UINT nEnd = 0;
      HWND Create(HWND, const W&, DWORD, DWORD, int, int, int, int) override {
        return reinterpret_cast<HWND>(static_cast<intptr_t>(1));
      }
      void CenterWindow() override {}
      UINT ShowModal() override { return nEnd; }
    };
    checked.push_back(U8(strName));
    auto p = std::make_unique<CCheck>();
    p->nEnd = checkEnds.front();
    checkEnds.pop_front();
    return p;
  });
  CSeamRestore restore{[&] { SetTemplateCheckWindowFactory(old); }};
  const struct {
    UINT nCheckEnd;
    std::vector<UINT> windowEnds;
    HRESULT hr;
    const char* szCall;  // made on the settings window
    long nShown;
    size_t nCommits;
  } cases[] = {{1, {1}, S_OK, "SetOpenReason:4", 1, 1},
               {1, {2}, E_ABORT, "SetOpenReason:4", 1, 1},
               {7, {}, S_OK, "ClearMeetingTemplate", 0, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nCheckEnd);
    m_window = CWindowScript();
    m_window.strTemplate = "Board meeting";
    m_window.endCodes.assign(c.windowEnds.begin(), c.windowEnds.end());
    checkEnds = {c.nCheckEnd};
    checked.clear();
    jvxwin::CComPtr<jvxwin::CComObject<CToviScheduler>> pScheduler = NewScheduler();
    ASSERT_TRUE(pScheduler);
    ASSERT_EQ(S_OK, pScheduler->SetMeetingInfo(nullptr, CComBSTR(u"{\"duration\":\"30\"}")));
    EXPECT_EQ(c.hr, pScheduler->Commit(0, NOT_SHOW_SETTING));
    EXPECT_EQ(std::vector<std::string>{"Board meeting"}, checked);
    EXPECT_NE(m_window.calls.end(),
              std::find(m_window.calls.begin(), m_window.calls.end(), c.szCall));
    EXPECT_EQ(c.nShown, ShowModalCount());
    EXPECT_EQ(c.nCommits, CommitsReceived().size());
  }
}

// A new meeting whose window is not shown by default and whose defaults use the personal meeting
// takes its settings from that meeting: the owner's, when the owner is a user scheduled for with a
// personal meeting id (a mode-1 fetch), else the signed-in user's own.
TEST_F(SchedulerTest, TheSilentPersonalMeetingRoadFetchesThePersonalMeeting) {
  RunClient();
  SetPluginProductType(0);  // the mail client keeps "showSetting" (the channel stays as made)
  SetShowSettingFlag(false);
  const std::string strOwnRoom = CreateMeeting("Own room");
  const std::string strBossRoom = CreateMeeting("Jo's room");
  ASSERT_FALSE(strOwnRoom.empty());
  ASSERT_FALSE(strBossRoom.empty());
  const struct {
    const char* szName;
    bool bUsePmi;
    const char16_t* szOwner;
    const char* szFetch;  // the fetch the client received; empty: none
  } cases[] = {{"theOwnersPersonalMeeting", true, u"[{\"smtp\":\"jo@x.com\"}]", "boss"},
               {"theUsersOwnPersonalMeeting", true, u"[{\"smtp\":\"me@x.com\"}]", "own"},
               {"notThePersonalMeeting", false, u"[{\"smtp\":\"jo@x.com\"}]", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szName);
    Json::Value scenario(Json::objectValue);
    scenario["account"]["roomMeetingId"] = strOwnRoom;
    Json::Value boss(Json::objectValue);
    boss["hostId"] = "u-jo";
    boss["email"] = "jo@x.com";
    boss["displayName"] = "Jo";
    boss["pmi"] = strBossRoom;
    scenario["account"]["bosses"].append(boss);
    Json::Value bossProfile(Json::objectValue);
    bossProfile["hostId"] = "u-jo";
    scenario["bosses"].append(bossProfile);
    WriteScenario(scenario);
    m_window = CWindowScript();
    m_window.bUsePmi = c.bUsePmi;
    const size_t nBefore = Received().size();
    jvxwin::CComPtr<jvxwin::CComObject<CToviScheduler>> pScheduler = NewScheduler();
    ASSERT_TRUE(pScheduler);
    const W strAppt = W(u"{\"duration\":\"30\",\"owner\":") + c.szOwner + u"}";
    ASSERT_EQ(S_OK, pScheduler->SetMeetingInfo(nullptr, CComBSTR(strAppt.c_str())));
    EXPECT_EQ(S_OK, pScheduler->Commit(0, NOT_SHOW_SETTING));
    EXPECT_EQ(0, ShowModalCount());
    // The fetches before the commit (after it the commit action fetches the new meeting).
    std::vector<std::string> fetches;
    const auto received = Received();
    for (size_t i = nBefore; i < received.size() && received[i].second.rfind("1;", 0) != 0; ++i) {
      if (received[i].second.rfind("4;", 0) == 0) {
        fetches.push_back(received[i].second);
      }
    }
    const std::string strKind = c.szFetch;
    if (strKind.empty()) {
      EXPECT_TRUE(fetches.empty()) << fetches[0];
    } else {
      const std::string strWanted = strKind == "boss" ? "4;" + strBossRoom + ";msOutlook;1;"
                                                      : "4;" + strOwnRoom + ";msOutlook;0;";
      ASSERT_EQ(1u, fetches.size());
      EXPECT_EQ(strWanted, fetches[0].substr(0, strWanted.size())) << fetches[0];
    }
    // The pass's window was given the fetched meeting's settings, not the defaults.
    ASSERT_FALSE(m_window.loaded.empty());
    Json::Value loaded;
    EXPECT_TRUE(ParseJsonText(m_window.loaded.back(), loaded) && loaded.isObject());
    EXPECT_EQ(strKind.empty(), m_window.loaded.back() == m_window.strModel)
        << m_window.loaded.back();
    EXPECT_FALSE(pScheduler->MeetingKey().IsEmpty());
  }
}

// Without a settings window (no factory installed) the window cannot be shown: the user's
// answer is taken as a cancel.
TEST_F(SchedulerTest, ShowTypeOneWithTheDefaultWindowFactoryAborts) {
  RunClient();
  SetSettingWndFactory(nullptr);
  ASSERT_EQ(S_OK, m_pScheduler->SetMeetingInfo(nullptr, CComBSTR(u"{\"duration\":\"30\"}")));
  EXPECT_EQ(E_ABORT, m_pScheduler->Commit(0, SHOW_SETTING_ANYWAY));
  EXPECT_TRUE(CommitsReceived().empty());
  EXPECT_EQ(0, m_window.nMade);
}

TEST_F(SchedulerTest, ShowTypeOneShowsTheWindowAndItsCancelAborts) {
  RunClient();
  ASSERT_EQ(S_OK, m_pScheduler->SetMeetingInfo(nullptr, CComBSTR(u"{\"duration\":\"30\"}")));
  m_window.endCodes = {2};
  EXPECT_EQ(E_ABORT, m_pScheduler->Commit(0, SHOW_SETTING_ANYWAY));
  EXPECT_TRUE(CommitsReceived().empty());
  const std::vector<std::string> wanted = {"SaveDataToJson",  // the defaults of a new meeting
                                           "SetInvitationLanguage", "GetDataFromJson",
                                           "LoadSavedSettings",     "LoadAlternateHosts",
                                           "LoadApptInfo",          "ShowModal"};
  std::vector<std::string> calls;
  for (const std::string& c : m_window.calls) {
    if (c != "ApplyWaitingRoomDefault") {
      calls.push_back(c);
    }
  }
  EXPECT_EQ(wanted, calls);
}

}  // namespace
}  // namespace actiontest
