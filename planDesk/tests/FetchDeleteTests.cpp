// The fetch and delete actions: their requests, the ordered reading of their answers, and both
// against the meeting client's store, with the host's settings fetched for another's meeting.

#include <schema/SchemaSamples.h>

#include "ActionTestSupport.h"
#include "TickGetMeeting.h"

namespace actiontest {
namespace {

namespace pb = ::com::vandrel::webapp::proto;

// The own profile as the client gives it: its host id is in the message.
W OwnProfileText(const char* szHostId) {
  // Only the id is set. The message travels as base64 in the "proto" member, the form in which
  // UpdateProfile reads it, and the fetch compares this id with the host of the meeting.
  pb::UserProfile profile;
  profile.set_id(szHostId);
  return Wide("{\"proto\":\"" + jvxtest::schema::ToBase64(profile) + "\"}");
}

class FetchDelete : public ActionTest {};

// The request is a line of fields: action 4, the key, the client kind, the mode, an empty field
// and the start time. A start of 1767225600 is written as it stands, while 0 and -5 both leave the
// last field empty. With product type 1 the kind changes to ibmNotes, and an empty key still keeps
// its field, so the later ones do not move.
TEST_F(FetchDelete, TheFetchRequestByKeyModeAndOccurrence) {
  struct {
    const char16_t* szKey;
    int nMode;
    int64_t llStart;
    int nProductType;
    const char* szPayload;
  } cases[] = {
      {u"123456789", 0, 0, 0, "4;123456789;msOutlook;0;;"},
      {u"123456789", 1, 0, 0, "4;123456789;msOutlook;1;;"},
      {u"123456789", 0, 1767225600, 0, "4;123456789;msOutlook;0;;1767225600"},
      {u"123456789", 0, -5, 0, "4;123456789;msOutlook;0;;"},
      {u"", 1, 0, 1, "4;;ibmNotes;1;;"},
  };
  for (const auto& c : cases) {
    // Set before the fetch is built and on every pass, so no row depends on the product type an
    // earlier row left behind.
    SetPluginProductType(c.nProductType);
    CTickGetMeeting fetch;
    fetch.SetMeetingKey(W(c.szKey));
    fetch.SetMode(c.nMode);
    fetch.SetOriginalStartTime(c.llStart);
    // The language is set although no expected payload holds "de": a request that began to carry
    // it would fail all the rows.
    fetch.SetInvitationLanguage(W(u"de"));
    EXPECT_EQ(c.szPayload, U8(fetch.GetPayload()));
  }
}

// The two 4.3 rows sit on either side of a boundary. Build 39696 gets msOutlook in the third
// field, build 39695 gets that field empty but with both separators, so the start time stays in
// fourth place for either client.
TEST_F(FetchDelete, TheDeleteRequestNamesTheClientKindOnlyWhenTheClientReadsIt) {
  struct {
    const char* szVersion;
    int64_t llStart;
    const char* szPayload;
  } cases[] = {
      {"4.3.39696.0", 0, "3;987654321;msOutlook;"},
      {"4.3.39695.0", 0, "3;987654321;;"},
      {"7.2.0.0", 1767225600, "3;987654321;msOutlook;1767225600"},
  };
  for (const auto& c : cases) {
    toviclient::CInstallOptions options;
    options.strClientVersion = c.szVersion;
    // The payload depends on the version of the installed client, so the client must be installed
    // before GetPayload is called.
    Install(toviclient::testing::kTestSignerName, true, options);
    CTickDeleteMeet del;
    del.SetMeetingKey(W(u"987654321"));
    del.SetOriginalStartTime(c.llStart);
    EXPECT_EQ(c.szPayload, U8(del.GetPayload())) << c.szVersion;
  }
}

// Fourteen numbered fields, each closed by a semicolon, and then the given last one. Fields15("")
// therefore ends in a semicolon and still counts as fifteen fields, the last of them empty.
std::string Fields15(const char* szLast) {
  return std::string("1;2;3;4;5;6;7;8;9;10;11;12;13;14;") + szLast;
}

struct FeedbackCase {
  const char* name;
  // 4 is the number that opens the fetch request itself. The row with 9 shows that an answer to
  // another action is not taken as the fetch's own.
  int nAction;
  std::string strText;
  // 6 is the value of kEndSucceeded: the test after the table gives the same fifteen-field answer
  // and compares with that name.
  int nEnd;
  UINT nBoxString;  // 0: no box; 1: the text itself
  // What GetResult must return afterwards. The text is kept for the fifteen-field answer alone;
  // errors, the empty answer and another action's answer leave it empty.
  const char* szKept;
};
// GoogleTest prints a failing parameter through this operator; without it the report would show
// the bytes of the struct.
std::ostream& operator<<(std::ostream& os, const FeedbackCase& c) {
  return os << c.name;
}

class FetchFeedback : public ActionTest, public ::testing::WithParamInterface<FeedbackCase> {};

TEST_P(FetchFeedback, TheFirstRuleThatFitsDecides) {
  const FeedbackCase& c = GetParam();
  CTickGetMeeting fetch;
  const W strText = Wide(c.strText);
  EXPECT_EQ(c.nEnd, AnswerDialog(fetch, c.nAction, strText.c_str()));
  const auto boxes = BoxTexts();
  if (c.nBoxString == 0) {
    EXPECT_TRUE(boxes.empty()) << boxes.size();
  } else {
    // ASSERT rather than EXPECT, because boxes[0] is read next and an empty list must end the test
    // here.
    ASSERT_EQ(1u, boxes.size());
    // The expected text has three sources: the answer itself for 1, the formatted string with the
    // number 998 for 5460, and the plain resource string for any other id. The 998 is expected
    // even for the "Invaid Parameters" row, whose answer holds no number.
    EXPECT_EQ(c.nBoxString == 1      ? c.strText
              : c.nBoxString == 5460 ? U8(FormatResString(5460, "d", 998))
                                     : Res(c.nBoxString),
              boxes[0]);
  }
  EXPECT_EQ(c.szKept, U8(fetch.GetResult()));
}

// Several rows fit two rules and so pin their order. "0;Error 3001 Error code : 998" must give
// 5460 and not the 5110 of a missing meeting; "0;Error 3161 Error 206" must give 5446 and not
// 5459. "0;Error 3001;more" shows that text after the code takes the answer out of the 5110 rule,
// so it is shown as it stands. When adding a rule, add a row that also fits its neighbour.
INSTANTIATE_TEST_SUITE_P(
    Rules,
    FetchFeedback,
    ::testing::Values(
        FeedbackCase{"sendFailed", kToviActionSendFailed, "999", 2, 5109, ""},
        FeedbackCase{"emptyPayload", 4, "Error code : 998", 2, 5460, ""},
        FeedbackCase{"invalidParameters", 4, "0; Invaid Parameters", 2, 5460, ""},
        FeedbackCase{"invalidBeforeNotFound", 4, "0;Error 3001 Error code : 998", 2, 5460, ""},
        FeedbackCase{"notFoundAnyCase", 4, "0;error 3001", 2, 5110, ""},
        FeedbackCase{"notAllowed", 4, "0;Error 3003", 2, 5158, ""},
        FeedbackCase{"unavailable", 4, "0;Error 5003", 2, 5119, ""},
        FeedbackCase{"region", 4, "0;Error 2061", 2, 5446, ""},
        FeedbackCase{"regionBeforeOtherErrors", 4, "0;Error 3161 Error 206", 2, 5446, ""},
        FeedbackCase{"gone", 4, "0;Error 3161", 2, 5459, ""},
        FeedbackCase{"otherErrorShownAsItStands", 4, "0;Error 3001;more", 2, 1, ""},
        FeedbackCase{"fifteenFieldsEmptyLast", 4, Fields15(""), 6, 0,
                     "1;2;3;4;5;6;7;8;9;10;11;12;13;14;"},
        FeedbackCase{"emptyAnswer", 4, "", 7, 0, ""},
        FeedbackCase{"anotherActionKeepsNothing", 9, "text", 7, 0, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// An empty meeting record is not a failure: the dialog ends as succeeded and both forms of the
// record are empty. Callers therefore have to look at the record and not just at the end code.
TEST_F(FetchDelete, AReplyOfFifteenFieldsWithAnEmptyLastOneHasNoMeetingRecord) {
  CTickGetMeeting fetch;
  const W strText = Wide(Fields15(""));
  ASSERT_EQ(CTickDlg::kEndSucceeded, AnswerDialog(fetch, 4, strText.c_str()));
  EXPECT_TRUE(fetch.GetPBMeetingInfo().IsEmpty());
  EXPECT_TRUE(fetch.GetJsonMeetingInfo().IsEmpty());
  // One field fewer than above: thirteen semicolons, so there is no fifteenth field at all. The
  // result is the same, success without a record.
  CTickGetMeeting short14;
  const W str14 = Wide("1;2;3;4;5;6;7;8;9;10;11;12;13;14");
  ASSERT_EQ(CTickDlg::kEndSucceeded, AnswerDialog(short14, 4, str14.c_str()));
  EXPECT_TRUE(short14.GetPBMeetingInfo().IsEmpty());
}

// Nothing in this test starts a client, in contrast to the FetchByHost test, where the same call
// with a null argument succeeds after RunClient.
TEST_F(FetchDelete, WithoutAServiceTheFetchEndsAtOnce) {
  CTickGetMeeting fetch;
  EXPECT_EQ(CTickDlg::kEndFailed, fetch.Action(nullptr));
}

// Empty text, text outside the base64 alphabet and a valid message without a host id all give an
// empty string, so a caller cannot tell a damaged record from one that names no host.
TEST_F(FetchDelete, DecodeMeetingProtoReadsTheHostIdOrNothing) {
  EXPECT_EQ(jvxtest::schema::SampleMeeting().hostid(),
            U8(CTickGetMeeting::DecodeMeetingProto(Wide(jvxtest::schema::SampleMeetingText()))));
  EXPECT_TRUE(CTickGetMeeting::DecodeMeetingProto(W(u"")).IsEmpty());
  EXPECT_TRUE(CTickGetMeeting::DecodeMeetingProto(W(u"!!!!")).IsEmpty());
  pb::MeetingProto noHost;
  noHost.set_topic("no host");
  EXPECT_TRUE(
      CTickGetMeeting::DecodeMeetingProto(Wide(jvxtest::schema::ToBase64(noHost))).IsEmpty());
}

// Another host's meeting fetches that host's settings first; the own host's does not.
struct HostCase {
  const char* name;
  const char* szMeetingHost;
  // Whether a request with action 13 must reach the client before the meeting is read.
  bool bBossRequest;
};
std::ostream& operator<<(std::ostream& os, const HostCase& c) {
  return os << c.name;
}

class FetchByHost : public ActionTest, public ::testing::WithParamInterface<HostCase> {};

// The scenario makes szMeetingHost the client's account, and CreateMeeting runs under it. The
// profile given to the global state afterwards names u-alex-morgan, so the meeting belongs to
// another host in the first case and to the own host in the second.
TEST_P(FetchByHost, AnotherHostsSettingsAreFetchedBeforeItsMeetingIsRead) {
  Json::Value scenario(Json::objectValue);
  scenario["account"]["id"] = GetParam().szMeetingHost;
  scenario["bosses"].append(Json::Value(Json::objectValue));
  scenario["bosses"][0]["hostId"] = "u-jo-lee";
  scenario["bosses"][0]["email"] = "jo.lee@example.com";
  RunClient("7.2.0.0", scenario);
  const std::string strNumber = CreateMeeting("Budget review");
  ASSERT_FALSE(strNumber.empty());
  // Set after the meeting is made, so that the account that made it and the own profile can
  // differ. The next line checks this precondition; the empty id asks for the own profile.
  m_pGlobal->UpdateProfile(OwnProfileText("u-alex-morgan"));
  ASSERT_EQ("u-alex-morgan", U8(m_pGlobal->GetUserProfile(W())->GetHostId()));
  CTickGetMeeting fetch;
  fetch.SetMeetingKey(Wide(strNumber));
  ASSERT_EQ(CTickDlg::kEndSucceeded, fetch.Action(nullptr));
  const std::string strJson = U8(fetch.GetJsonMeetingInfo());
  EXPECT_NE(std::string::npos, strJson.find("Budget review")) << strJson;
  std::vector<std::string> bossRequests;
  // Received() gives pairs of action number and request text. Other requests arrive as well, the
  // fetch among them, so those with action 13 are picked out before they are counted.
  for (const auto& [nAction, strText] : Received()) {
    if (nAction == 13) {
      bossRequests.push_back(strText);
    }
  }
  if (GetParam().bBossRequest) {
    ASSERT_EQ(1u, bossRequests.size());
    EXPECT_NE(std::string::npos, bossRequests[0].find("13;u-jo-lee")) << bossRequests[0];
    // The fetched settings must also end up in the map under the host's id. In the own-host case
    // the map has to stay empty, which shows that nothing was stored under the own id either.
    EXPECT_EQ(1u, m_pGlobal->GetBossProfileMap().count(W(u"u-jo-lee")));
  } else {
    EXPECT_TRUE(bossRequests.empty());
    EXPECT_TRUE(m_pGlobal->GetBossProfileMap().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Hosts,
                         FetchByHost,
                         ::testing::Values(HostCase{"anotherHost", "u-jo-lee", true},
                                           HostCase{"ownHost", "u-alex-morgan", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Both ends are checked: the service has recorded no request and the client has received none. The
// calls return nothing, so a refusal can be seen only by the absence of requests.
TEST_F(FetchDelete, AClientWithoutCapability31FetchesNoHostSettings) {
  RunClient("5.6.5.0");
  CTickGetMeeting::FetchBossProfile(nullptr, W(u"u-jo-lee"));
  CTickGetMeeting::FetchBossProfile(nullptr, W());
  EXPECT_TRUE(g_pToviService->Requests().empty());
  EXPECT_TRUE(Received().empty());
}

// ---------------------------------------------------------------------------------------------

struct DeleteCase {
  const char* name;
  int nAction;
  // May be null, as in the nullText row, which must be answered like any other text that does not
  // name the meeting.
  const char16_t* szText;
  int nEnd;
  UINT nMessage;  // 0: none; 1: "the rest"
};
std::ostream& operator<<(std::ostream& os, const DeleteCase& c) {
  return os << c.name;
}

class DeleteFeedback : public ActionTest, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(DeleteFeedback, TheFirstRuleThatFitsDecides) {
  const DeleteCase& c = GetParam();
  CTickDeleteMeet del;
  // The rows of the table depend on this key: " 123 456 789 " has to match it with the spaces
  // taken out, and 1234567890, the key with one more digit, must not.
  del.SetMeetingKey(u"123456789");
  EXPECT_EQ(c.nEnd, AnswerDialog(del, c.nAction, c.szText));
  const std::string strMessage = U8(del.GetErrorText());
  if (c.nMessage == 0) {
    EXPECT_EQ("", strMessage);
  } else if (c.nMessage == 1) {
    EXPECT_EQ("Something else", strMessage);
  } else {
    EXPECT_EQ(Res(c.nMessage), strMessage);
  }
  const size_t nBoxes = c.nEnd == CTickDlg::kEndFailed ? 1 : 0;  // only PopupError shows
  EXPECT_EQ(nBoxes, jvxwin::MessageBoxHistory().size());
}

// The rules are tried in order and the text can outweigh the action: a failed send whose text
// holds "Error 3002" ends with 7 and message 5160, whereas one with "999" ends with 2. In "0;Error
// 3003 Error 3161" the first code decides, giving 5158 and not 5459. A meeting that is already
// gone, 3001 or 3018, ends with 6 as a deleted one does.
INSTANTIATE_TEST_SUITE_P(
    Rules,
    DeleteFeedback,
    ::testing::Values(DeleteCase{"gone", 3, u"0;Error 3001", 6, 0},
                      DeleteCase{"goneAnyCase", 3, u"0;error 3018", 6, 0},
                      DeleteCase{"notAllowed", 3, u"0;Error 3002", 7, 5160},
                      DeleteCase{"notAllowedBeforeSendFailure", kToviActionSendFailed,
                                 u"Error 3002", 7, 5160},
                      DeleteCase{"sendFailed", kToviActionSendFailed, u"999", 2, 0},
                      DeleteCase{"deleted", 3, u" 123 456 789 ;Meeting deleted", 6, 0},
                      DeleteCase{"zeroIsNoNumber", 3, u" 0 ;Error 3003", 7, 5158},
                      DeleteCase{"noRights", 3, u";Error 3161", 6, 5459},
                      DeleteCase{"firstRuleWins", 3, u"0;Error 3003 Error 3161", 7, 5158},
                      DeleteCase{"theRest", 3, u"0;Something else", 7, 1},
                      // Answers that do not name the meeting asked for: not deleted.
                      DeleteCase{"nullText", 3, nullptr, 7, 5196},
                      DeleteCase{"anotherAction", 5, u"5;x", 7, 5196},
                      DeleteCase{"garbage", 3, u"garbage", 7, 5196},
                      DeleteCase{"anotherMeeting", 3, u"987654321;Meeting deleted", 7, 5196},
                      DeleteCase{"keyWithMore", 3, u"1234567890;Meeting deleted", 7, 5196},
                      DeleteCase{"noNumberNoText", 3, u"0;", 7, 5196},
                      DeleteCase{"emptyText", 3, u"", 7, 5196}),
    [](const auto& info) { return std::string(info.param.name); });

struct AnnounceCase {
  const char* name;
  // The answer given when the delete asks whether the warning with id 5257 should be shown; false
  // means the user has silenced it.
  bool bShouldShow;
  bool bAnnouncerExists;
  bool bAnnounced;
};
std::ostream& operator<<(std::ostream& os, const AnnounceCase& c) {
  return os << c.name;
}

class DeleteAnnounce : public ActionTest, public ::testing::WithParamInterface<AnnounceCase> {};

TEST_P(DeleteAnnounce, ADeletedMeetingIsAnnouncedOnlyWhenItsWarningIsSilenced) {
  RunClient();
  const std::string strNumber = CreateMeeting("Retro");
  ASSERT_FALSE(strNumber.empty());
  // Both answers are set before Action, since the question is asked and the announcer looked for
  // while it runs.
  m_mapShouldShow[5257] = GetParam().bShouldShow;
  m_bAnnouncerExists = GetParam().bAnnouncerExists;
  CTickDeleteMeet del;
  del.SetMeetingKey(Wide(strNumber));
  EXPECT_EQ(CTickDlg::kEndSucceeded, del.Action(nullptr));
  // Asked once in each case, also where no announcer exists. The list is compared before the
  // second delete, which would otherwise have a part in it.
  EXPECT_EQ(std::vector<int>{5257}, m_vecShouldShowAsked);
  if (GetParam().bAnnounced) {
    ASSERT_EQ(1u, m_announcer.m_got.size());
    EXPECT_EQ(Res(5193), m_announcer.m_got[0].strText);
    EXPECT_TRUE(m_announcer.m_got[0].bTopmost);
  } else {
    EXPECT_TRUE(m_announcer.m_got.empty());
  }
  // Deleted again: the client no longer has it, which counts as done, without a word.
  CTickDeleteMeet again;
  again.SetMeetingKey(Wide(strNumber));
  EXPECT_EQ(CTickDlg::kEndSucceeded, again.Action(nullptr));
  EXPECT_TRUE(again.GetErrorText().IsEmpty());
}

// An announcement needs both a silenced warning and an announcer. The second row lacks the first
// condition and the third row the second one.
INSTANTIATE_TEST_SUITE_P(Cases,
                         DeleteAnnounce,
                         ::testing::Values(AnnounceCase{"warningSilenced", false, true, true},
                                           AnnounceCase{"warningShown", true, true, false},
                                           AnnounceCase{"noAnnouncer", false, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace actiontest
