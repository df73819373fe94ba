// The commit action: the reading of the client's error answers, and the commit against the
// meeting client with its follow-up fetch, its announcements and its failures.

#include <schema/SchemaSamples.h>

#include <fstream>

#include "ActionTestSupport.h"
#include "TickCommitMeet.h"
#include "common/Base64Decode.h"
#include "jvxtest/Layout.h"
#include "scheduler/CommitPayload.h"

namespace actiontest {
namespace {

namespace pb = ::com::vandrel::webapp::proto;
using DuiLib::Automation::CSession;

// The numbers are JSON strings, not JSON numbers, and startTime is in seconds. The occurrence used
// in the update test starts 86,400 seconds, one day, after it.
const W kAppt(
    u"{\"duration\":\"45\",\"startTime\":\"1767225600\",\"subject\":\"Design review\","
    u"\"timezone\":\"UTC\"}");

// Only the name and email vary. In the cases below an empty name stands for the user's own
// meeting, although the id is filled in either way.
HostInfo Host(const char16_t* szName, const char16_t* szEmail) {
  HostInfo host;
  host.hostId = u"u-jo-lee";
  host.displayName = szName;
  host.email = szEmail;
  return host;
}

// A row pairs an error text with the message and the kind it must give. The kind is returned
// beside the message, so two errors that both show the client's text can still differ, as 3113 (3)
// and 9999 (0) do.
struct ErrorRow {
  const char* name;
  const char16_t* szError;
  UINT nString;  // 0: empty; 1: the text itself; else the string
  int nKind;
};
std::ostream& operator<<(std::ostream& os, const ErrorRow& r) {
  return os << r.name;
}

class ErrorReply : public ActionTest, public ::testing::WithParamInterface<ErrorRow> {};

// The message starts as "untouched" and the kind as -1, values no row expects. A row with no
// message, such as 4503, therefore passes only if the parser really clears the text.
TEST_P(ErrorReply, TheFirstRowThatFitsGivesTheMessageAndKind) {
  const ErrorRow& r = GetParam();
  CTickCommitMeet commit;
  W strMessage(u"untouched");
  int nKind = -1;
  commit.ParseErrorReply(W(r.szError), strMessage, nKind);
  const std::string strWanted = r.nString == 0   ? std::string()
                                : r.nString == 1 ? U8(W(r.szError))
                                                 : Res(r.nString);
  EXPECT_EQ(strWanted, U8(strMessage));
  EXPECT_EQ(r.nKind, nKind);
}

// The order of the rules decides, not the order in the text: "Error 3113 Error 3402" gives the
// message and kind of 3402. The service code 100006000 comes before all and may stand anywhere in
// the text, while "error 2" has to be the whole text and ignores case. The four-digit codes mind
// their case, so "error 3068" is passed on as it is.
INSTANTIATE_TEST_SUITE_P(
    Table,
    ErrorReply,
    ::testing::Values(ErrorRow{"serviceCode", u"Error 100006000 busy", 5119, 0},
                      ErrorRow{"isError2AnyCase", u"error 2", 5119, 0},
                      ErrorRow{"isError5003", u"ERROR 5003", 5119, 0},
                      ErrorRow{"error2IsAWholeText", u"Error 2 now", 1, 0},
                      ErrorRow{"e3068", u"Error 3068", 5137, 0},
                      ErrorRow{"e3003", u"x Error 3003 y", 5158, 0},
                      ErrorRow{"e3070", u"Error 3070", 5159, 0},
                      ErrorRow{"e3190", u"Error 3190", 5478, 0},
                      ErrorRow{"e3402", u"Error 3402", 5266, 1},
                      ErrorRow{"e3403", u"Error 3403", 5293, 2},
                      ErrorRow{"e3113", u"Error 3113;the client's own words", 1, 3},
                      ErrorRow{"e1113WithoutList", u"Error 1113", 1, 0},
                      ErrorRow{"e1203WithoutDomains", u"Error 1203", 0, 0},
                      ErrorRow{"e3161", u"Error 3161", 5459, 0},
                      ErrorRow{"e4503", u"Error 4503", 0, 6},
                      ErrorRow{"other", u"Error 9999 unknown", 1, 0},
                      ErrorRow{"caseMatters", u"error 3068", 1, 0},
                      ErrorRow{"twoRowsFirstWins", u"Error 3068 Error 3003", 5137, 0},
                      ErrorRow{"twoRowsKindOfTheFirst", u"Error 3113 Error 3402", 5266, 1},
                      ErrorRow{"serviceCodeBeforeAll", u"Error 3161 100006000", 5119, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ActionTest, BlockedListsAndDomainsAreFormattedFromTheTextAfterTheFirstSemicolon) {
  CTickCommitMeet commit;
  W strMessage;
  int nKind = -1;
  // The trailing blanks are taken off the lead text because the expected strings add one blank
  // before each name themselves.
  std::string strLead = Res(5138);
  while (!strLead.empty() && strLead.back() == ' ') {
    strLead.pop_back();
  }
  // The list is cut at the commas and each entry at its #: "Ann Lee#12" leaves "Ann Lee". The
  // names are then joined by blanks.
  commit.ParseErrorReply(W(u"Error 1114;Ann Lee#12,Bo Chan#34"), strMessage, nKind);
  EXPECT_EQ(strLead + " Ann Lee Bo Chan", U8(strMessage));
  EXPECT_EQ(0, nKind);
  // Empty pieces are dropped on both levels. "Cy#" gives Cy, and "#9" gives 9 because the first
  // piece that is not empty counts, not whatever stands before the #.
  commit.ParseErrorReply(W(u"Error 1115;,Cy#,#9,"), strMessage, nKind);
  EXPECT_EQ(strLead + " Cy 9", U8(strMessage));
  // Domains are not split: everything after the first semicolon is one argument, further
  // semicolons included.
  commit.ParseErrorReply(W(u"Error 1203;example.org;b.example"), strMessage, nKind);
  EXPECT_EQ(U8(FormatResString(5448, "s", u"example.org;b.example")), U8(strMessage));
  EXPECT_EQ(5, nKind);
  // The client's text is an argument, never the format.
  commit.ParseErrorReply(W(u"Error 1203;%s%n%d"), strMessage, nKind);
  EXPECT_EQ(U8(FormatResString(5448, "s", u"%s%n%d")), U8(strMessage));
  // Error 1110 carries no name, so the label comes from the host set here. Without this call there
  // would be no host to name.
  commit.SetApptFields(Host(u"Jo Lee", u"jo.lee@example.com"), W());
  commit.ParseErrorReply(W(u"Error 1110"), strMessage, nKind);
  EXPECT_EQ(U8(FormatResString(5449, "s", u"Jo Lee (jo.lee@example.com)")), U8(strMessage));
}

// nLastAction is the action the answer arrives under, 1 for a new meeting and 2 for an update. It
// matters only when the user has the meeting for himself and there is no commit text.
struct MeetingIdCase {
  const char* name;
  const char16_t* szHostName;
  const char16_t* szCommitText;
  int nLastAction;
  const char* szWanted;  // "5284:<label>" or "5285:<label>", "@5238" and "@5241" for the strings
};
std::ostream& operator<<(std::ostream& os, const MeetingIdCase& c) {
  return os << c.name;
}

class MeetingIdError : public ActionTest, public ::testing::WithParamInterface<MeetingIdCase> {};

TEST_P(MeetingIdError, TheLabelComesFromTheCommitTextTheActionOrThePersonalId) {
  const MeetingIdCase& c = GetParam();
  // The personal id is read from the profile and formatted into string 5241, so it has to be
  // stored before the error is turned into a message.
  m_pGlobal->UpdateProfile(W(u"{\"roomMeetingId\":\"5551234567\"}"));
  CTickCommitMeet commit;
  commit.SetApptFields(Host(c.szHostName, u"jo.lee@example.com"), W(c.szCommitText));
  // Outside a dialog the answer only sets the last action.
  commit.ToviFeedback(c.nLastAction, u"0;Error 3105");
  W strMeeting;
  W strMessage;
  int nKind = -1;
  // The result is there as soon as one answer has come, even an error; before that the call
  // returns false.
  ASSERT_TRUE(commit.GetCommitResult(strMeeting, strMessage, nKind));
  const std::string strWanted(c.szWanted);
  // The wanted text is cut by position: "5284:" takes five characters, so the label starts at
  // index 5 and the first four digits choose the string.
  W strLabel = Wide(strWanted.substr(5));
  if (strWanted.substr(5) == "@5238") {
    strLabel = LoadResStringEx(5238);
  } else if (strWanted.substr(5) == "@5241") {
    strLabel = FormatResString(5241, "s", u"5551234567");
  }
  // String 5284 takes the label alone; 5285, for a meeting held for someone else, takes the host's
  // name first and then the label.
  const W strExpected =
      strWanted.substr(0, 4) == "5284"
          ? FormatResString(5284, "s", strLabel.c_str())
          : FormatResString(5285, "ss", W(c.szHostName).c_str(), strLabel.c_str());
  EXPECT_EQ(U8(strExpected), U8(strMessage));
  EXPECT_EQ(0, nKind);
  EXPECT_TRUE(strMeeting.IsEmpty());
}

// A commit text wins over everything else. Without one, only an update of the user's own meeting
// shows the personal id; a new meeting, or any meeting for another host, falls back to string
// 5238.
INSTANTIATE_TEST_SUITE_P(
    Cases,
    MeetingIdError,
    ::testing::Values(
        MeetingIdCase{"ownWithText", u"", u"Use 555 123 4567", 2, "5284:Use 555 123 4567"},
        MeetingIdCase{"ownNewWithoutText", u"", u"", 1, "5284:@5238"},
        MeetingIdCase{"ownUpdateWithoutText", u"", u"", 2, "5284:@5241"},
        MeetingIdCase{"hostWithoutText", u"Jo Lee", u"", 2, "5285:@5238"},
        MeetingIdCase{"hostWithText", u"Jo Lee", u"Personal ID", 1, "5285:Personal ID"}),
    [](const auto& info) { return std::string(info.param.name); });

// The fetch payload keeps its last semicolon when no original start time is set, so the number of
// fields is the same for a whole meeting and for one occurrence.
TEST_F(ActionTest, TheFollowUpFetchAndTheResultsBeforeAndAfterAnswers) {
  CTickCommitMeet commit;
  commit.SetMeetInfo(W(), kAppt, W(u"{}"), W(u"de"));
  EXPECT_EQ("4;123;msOutlook;0;de;", U8(commit.FetchPayload(W(u"123"))));
  commit.SetOriginalStartTime(1767225600);
  EXPECT_EQ("4;123;msOutlook;0;de;1767225600", U8(commit.FetchPayload(W(u"123"))));
  W strMeeting;
  W strMessage;
  int nKind = 0;
  // With no answer yet the call returns false, which lets a caller tell "nothing came" from "an
  // answer came without a message".
  EXPECT_FALSE(commit.GetCommitResult(strMeeting, strMessage, nKind));
  EXPECT_TRUE(commit.GetMeetingNumber().IsEmpty());
}

// A commit answer whose first field is not the decimal number of a meeting key is malformed:
// no meeting number, no fetch, an end with 7 and no message of its own (the scheduler object
// then says the meeting could not be saved).
TEST_F(ActionTest, ACommitAnswerWithoutAMeetingNumberIsMalformed) {
  // The number must be followed by a semicolon, so "42" alone is refused, and it must lie between
  // 1 and 9223372036854775807, the largest signed 64-bit value. One more is refused, as are signs,
  // letters and "00".
  struct {
    const char16_t* szAnswer;
    const char* szNumber;  // the meeting number read, empty for a malformed answer
  } cases[] = {
      {u"garbage", ""},
      {u"abc;https://meet.example/j/1", ""},
      {u"-1;https://meet.example/j/1", ""},
      {u"+5;x", ""},
      {u"12345678901234567890123456;x", ""},
      {u"9223372036854775808;x", ""},
      {u"00;x", ""},
      {u"1 2x;x", ""},
      {u"42", ""},
      {u" 8150000001 ", ""},
      {u"9223372036854775807;x", "9223372036854775807"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(U8(W(c.szAnswer)));
    CTickCommitMeet commit;
    commit.SetMeetInfo(W(), kAppt, W(u"{}"), W(u"en"));
    // All rows end with kEndNoResult, the last one too although its number is valid, so the number
    // checked next is what tells them apart.
    EXPECT_EQ(CTickDlg::kEndNoResult, AnswerDialog(commit, 1, c.szAnswer));
    EXPECT_EQ(c.szNumber, U8(commit.GetMeetingNumber()));
    CCommitAnswer answer;
    W strMessage;
    // This form fills the parts of the answer; the one below returns the meeting text and the
    // kind. Both have to agree that there is no message.
    commit.GetCommitResult(answer, strMessage);
    EXPECT_EQ(c.szNumber, U8(answer.strMeetingNumber));
    EXPECT_TRUE(strMessage.IsEmpty());
    W strMeeting;
    int nKind = -1;
    ASSERT_TRUE(commit.GetCommitResult(strMeeting, strMessage, nKind));
    EXPECT_TRUE(strMessage.IsEmpty());
    EXPECT_TRUE(strMeeting.IsEmpty());
    // Even the valid number is not announced here, so reading a number is not by itself enough for
    // the user to be told of a saved meeting.
    EXPECT_TRUE(m_announcer.m_got.empty());
    EXPECT_TRUE(jvxwin::MessageBoxHistory().empty());
  }
}

// The two texts are the 12th and 13th fields, and both are taken or neither: with only twelve
// fields the 12th is left out too. A 14th field changes neither text.
TEST_F(ActionTest, AFetchAnswerOfThirteenOrFourteenFieldsFillsTheTwoTexts) {
  struct {
    const char16_t* szFetch;
    const char* szText1;
    const char* szText2;
  } cases[] = {{u"1;2;3;4;5;6;7;8;9;10;11;twelve;thirteen;14", "twelve", "thirteen"},
               {u"1;2;3;4;5;6;7;8;9;10;11;twelve;thirteen", "twelve", "thirteen"},
               {u"1;2;3;4;5;6;7;8;9;10;11;12", "", ""}};
  for (const auto& c : cases) {
    CTickCommitMeet commit;
    // The commit answer has to come before the fetch answer. It is split at its first semicolon
    // into the number and the remainder, and the fetch answer must leave both as they are.
    commit.ToviFeedback(1, u"123;link");
    commit.ToviFeedback(4, c.szFetch);
    CCommitAnswer answer;
    W strMessage;
    commit.GetCommitResult(answer, strMessage);
    EXPECT_EQ("123", U8(answer.strMeetingNumber));
    EXPECT_EQ("link", U8(answer.strRemainder));
    EXPECT_EQ(c.szText1, U8(answer.strText1));
    EXPECT_EQ(c.szText2, U8(answer.strText2));
    // The plain numbered fields give texts but no meeting record, so the key and the encoded
    // meeting stay empty.
    EXPECT_TRUE(answer.meeting.m_strMeetingKey.IsEmpty());
    EXPECT_TRUE(commit.GetMeetingPBString().IsEmpty());
  }
}

// ---------------------------------------------------------------------------------------------
// Against the meeting client.

class CommitAction : public ActionTest {
 protected:
  // This tells a driver that the commit has moved on from saving to fetching. Entries in the queue
  // may be null and are skipped; rfind from position 0 tests only the start of the payload.
  static bool FetchQueued() {
    for (const auto& p : g_pToviService->Requests()) {
      if (p && U8(p->GetPayload()).rfind("4;", 0) == 0) {
        return true;
      }
    }
    return false;
  }
  // The meeting requests received whose first field is the action.
  static std::vector<std::string> ReceivedTexts(unsigned nAction) {
    std::vector<std::string> out;
    // The semicolon belongs to the prefix: without it action 1 would also match texts of action
    // 13.
    const std::string strPrefix = std::to_string(nAction) + ";";
    for (const auto& [n, strText] : Received()) {
      if (strText.rfind(strPrefix, 0) == 0) {
        out.push_back(strText);
      }
    }
    return out;
  }
};

TEST_F(CommitAction, ANewMeetingIsAnnouncedFetchedAndItsRecordReturned) {
  Json::Value scenario(Json::objectValue);
  // The fetch answer is held back for 400 ms so that the driver has time to see the dialog while
  // the fetch is waiting.
  scenario["faults"]["4"]["delayMs"] = 400;
  RunClient("7.2.0.0", scenario);
  CTickCommitMeet commit;
  commit.SetMeetInfo(W(), kAppt, W(u"{\"meetingPassword\":\"8642\"}"), W(u"en"));
  bool bSaved = false;
  DuiLib::Automation::DriverFn patient = PatientUser();
  // The driver is called repeatedly. The first time it finds the fetch queued it takes the picture
  // and checks the layout; at all other times the patient user takes over. If the picture cannot
  // be saved, bSaved stays false and the next call tries again.
  DuiLib::Automation::RegisterDriver("#32770/300", [&](CSession& s) {
    if (!bSaved && FetchQueued()) {
      bSaved = DuiLib::Automation::SavePicture(s.GetHWND(), "commit-wait");
      EXPECT_LAYOUT(s.GetHWND());
      // Nothing is clicked in this call, so it is marked as acted on by hand.
      s.MarkActed();
      return;
    }
    patient(s);
  });
  ASSERT_EQ(CTickDlg::kEndSucceeded, commit.Action(nullptr));
  EXPECT_TRUE(bSaved);
  const std::string strNumber = U8(commit.GetMeetingNumber());
  ASSERT_FALSE(strNumber.empty());
  ASSERT_EQ(1u, ReceivedTexts(1).size());
  const auto fetches = ReceivedTexts(4);
  ASSERT_EQ(1u, fetches.size());
  EXPECT_NE(std::string::npos, fetches[0].find("4;" + strNumber + ";msOutlook;0;en;"))
      << fetches[0];
  // Saving and fetching are two requests but one announcement. String 5194 is for a new meeting;
  // an update uses 5195.
  ASSERT_EQ(1u, m_announcer.m_got.size());
  EXPECT_EQ(Res(5194), m_announcer.m_got[0].strText);
  EXPECT_TRUE(m_announcer.m_got[0].bTopmost);
  W strMeeting;
  W strMessage;
  int nKind = -1;
  ASSERT_TRUE(commit.GetCommitResult(strMeeting, strMessage, nKind));
  EXPECT_TRUE(strMessage.IsEmpty());
  pb::MeetingProto meeting;
  // The result is a MeetingProto, serialized and then encoded as Base64, so it has to be decoded
  // to bytes before it can be parsed.
  const std::string strBytes = Base64DecodeToBytes(U8(strMeeting));
  ASSERT_TRUE(meeting.ParseFromString(strBytes));
  EXPECT_EQ(strNumber, meeting.id());
  EXPECT_EQ("Design review", meeting.topic());
  // The password was given in the options of SetMeetInfo, so finding it here shows that they went
  // to the client and came back in the fetched record.
  EXPECT_EQ("8642", meeting.password());
  EXPECT_TRUE(jvxwin::MessageBoxHistory().empty());
  // The picture of the dialog while the fetch waits.
  std::ifstream f(jvxwin::PrefixPath("run/pictures") + "/commit-wait.svg");
  const std::string svg((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // The waiting text, wrapped at words inside its control: its first and last words there.
  const std::string strText = Res(5131);
  // The search is limited to the group of control 301, since the same words could stand elsewhere
  // in the picture.
  const size_t nText = svg.find("<g class=\"control\" id=\"c301\">");
  ASSERT_NE(std::string::npos, nText) << svg;
  const std::string strPart = svg.substr(nText, svg.find("</g>", nText) - nText);
  // The wrapped text is spread over several lines, so it cannot be searched for in one piece. The
  // first word must open a line and the last word must close one, which shows that neither end was
  // cut off.
  EXPECT_NE(std::string::npos, strPart.find(">" + strText.substr(0, strText.find(' ')) + " "))
      << strPart;
  EXPECT_NE(std::string::npos, strPart.find(" " + strText.substr(strText.rfind(' ') + 1) + "<"))
      << strPart;
}

TEST_F(CommitAction, AnUpdateIsAnnouncedAsUpdatedAndAnOccurrenceFetchedWithItsStart) {
  RunClient("3.4.9.0");  // the version 1 record
  // Version 1 clients give no profile; the stored meeting is made by a record of its own.
  servicetest::CRecorder rec;
  // The recorder is passed by address and the answer is written to it later, so it must stay alive
  // until the wait below has ended.
  g_pToviService->SendRequest(kToviRequestMeeting, FormatCommitRecord(W(), kAppt, W(u"{}")), &rec);
  ASSERT_TRUE(WaitUntil([&] { return !rec.m_got.empty(); }));
  const std::string strNumber =
      U8(rec.m_got[0].strText).substr(0, U8(rec.m_got[0].strText).find(';'));
  CTickCommitMeet commit;
  commit.SetMeetInfo(Wide(strNumber), kAppt, W(u"{}"), W(u"fr"));
  commit.SetOriginalStartTime(1767312000);
  // A filled meeting number makes the commit an update, action 2, where an empty one makes it
  // action 1. The length compared is the number plus three: the digit 2 and two semicolons.
  EXPECT_EQ("2;" + strNumber + ";", U8(commit.GetPayload()).substr(0, strNumber.size() + 3));
  ASSERT_EQ(CTickDlg::kEndSucceeded, commit.Action(nullptr));
  ASSERT_EQ(1u, m_announcer.m_got.size());
  EXPECT_EQ(Res(5195), m_announcer.m_got[0].strText);
  const auto fetches = ReceivedTexts(4);
  ASSERT_EQ(1u, fetches.size());
  EXPECT_NE(std::string::npos, fetches[0].find("4;" + strNumber + ";msOutlook;0;fr;1767312000"))
      << fetches[0];
}

TEST_F(CommitAction, ANumberWithBlanksIsReadWithoutThem) {
  RunClient();
  // The meeting is created while the client still answers normally. The scenario written
  // afterwards returns that same number, so the fetch has a real meeting to find.
  const std::string strNumber = CreateMeeting("Kept");
  ASSERT_GE(strNumber.size(), 3u);
  std::string strSpaced = " ";
  // A blank goes before, between and after the digits: 815 would become " 8 1 5 ".
  for (char c : strNumber) {
    strSpaced += c;
    strSpaced += ' ';
  }
  Json::Value scenario(Json::objectValue);
  // The fault text replaces the client's whole answer to action 1, and here it is a success with a
  // number and a link rather than an error.
  scenario["faults"]["1"]["errorText"] = strSpaced + ";https://meet.tovi.example/j/" + strNumber;
  WriteScenario(scenario);
  CTickCommitMeet commit;
  commit.SetMeetInfo(W(), kAppt, W(u"{}"), W(u"en"));
  ASSERT_EQ(CTickDlg::kEndSucceeded, commit.Action(nullptr));
  EXPECT_EQ(strNumber, U8(commit.GetMeetingNumber()));
  // With at(0) a missing fetch fails the test with an exception instead of reading past the end of
  // the vector.
  EXPECT_NE(std::string::npos, ReceivedTexts(4).at(0).find("4;" + strNumber + ";"));
}

// The action shows no box for such an error. It ends with kEndNoResult and keeps the answer, and
// the caller asks for the message and kind afterwards. No fetch and no announcement may follow.
TEST_F(CommitAction, AnErrorAnswerEndsWithSevenAndItsMessageIsReadLater) {
  Json::Value scenario(Json::objectValue);
  scenario["faults"]["1"]["errorText"] = "0;Error 3402";
  RunClient("7.2.0.0", scenario);
  CTickCommitMeet commit;
  commit.SetMeetInfo(W(), kAppt, W(u"{}"), W(u"en"));
  EXPECT_EQ(CTickDlg::kEndNoResult, commit.Action(nullptr));
  W strMeeting;
  W strMessage;
  int nKind = -1;
  ASSERT_TRUE(commit.GetCommitResult(strMeeting, strMessage, nKind));
  EXPECT_EQ(Res(5266), U8(strMessage));
  EXPECT_EQ(1, nKind);
  EXPECT_TRUE(strMeeting.IsEmpty());
  EXPECT_TRUE(ReceivedTexts(4).empty());
  EXPECT_TRUE(m_announcer.m_got.empty());
  EXPECT_TRUE(jvxwin::MessageBoxHistory().empty());
}

TEST_F(CommitAction, AnswersToPayloadsTheClientCannotReadEndWithTwoAfterMessage998) {
  Json::Value scenario(Json::objectValue);
  scenario["faults"]["1"]["errorText"] = "0; Invaid Parameters";
  RunClient("7.2.0.0", scenario);
  // Both ways of getting here, the client's refusal and the service's own, must show the same box
  // with the number 998.
  const std::string strBox = U8(FormatResString(5460, "d", 998));
  {
    CTickCommitMeet commit;
    commit.SetMeetInfo(W(), kAppt, W(u"{}"), W(u"en"));
    EXPECT_EQ(CTickDlg::kEndFailed, commit.Action(nullptr));
    EXPECT_EQ(std::vector<std::string>{strBox}, BoxTexts());
  }
  // The boxes are cleared between the two parts so that the second one is compared with its own
  // box alone.
  jvxwin::ClearMessageBoxHistory();
  {
    // No payload at all: the service answers it with 998 itself.
    CTickCommitMeet commit;
    EXPECT_EQ(CTickDlg::kEndFailed, commit.Action(nullptr));
    EXPECT_EQ(std::vector<std::string>{strBox}, BoxTexts());
  }
}

TEST_F(CommitAction, ASendFailureEndsWithTwoAfterItsMessage) {
  SetPluginProductType(2);
  Install(toviclient::testing::kTestSignerName, false);  // its program fails the check
  StartService();
  CTickCommitMeet commit;
  commit.SetMeetInfo(W(), kAppt, W(u"{}"), W(u"en"));
  // An empty payload would also end with kEndFailed, but through 998, so the test first makes sure
  // that there is something to send.
  ASSERT_FALSE(commit.GetPayload().IsEmpty());
  EXPECT_EQ(CTickDlg::kEndFailed, commit.Action(nullptr));
  // The launch refuses the program (its own box), then the failed send's message.
  const auto boxes = jvxwin::MessageBoxHistory();
  ASSERT_EQ(2u, boxes.size());
  EXPECT_EQ(Res(5306), U8(boxes[0].strText));
  // The expected string is found through the service's own mapping of 999, so this check follows a
  // change to that table.
  EXPECT_EQ(Res(CToviService::ErrorStringOf(999)), U8(boxes[1].strText));
  EXPECT_EQ(Res(5101), U8(boxes[1].strCaption));
  EXPECT_TRUE(Received().empty());
  EXPECT_TRUE(m_announcer.m_got.empty());
}

TEST_F(CommitAction, CancelWhileTheFetchWaitsLeavesNoRecordInTheQueue) {
  Json::Value scenario(Json::objectValue);
  // The commit itself is answered and only the fetch is left open, so the driver can cancel at
  // exactly that stage.
  scenario["faults"]["4"]["neverAnswer"] = true;
  RunClient("7.2.0.0", scenario);
  CTickCommitMeet commit;
  commit.SetMeetInfo(W(), kAppt, W(u"{}"), W(u"en"));
  DuiLib::Automation::DriverFn patient = PatientUser();
  DuiLib::Automation::RegisterDriver("#32770/300", [&](CSession& s) {
    // Cancelling only once the fetch is queued matters: a click during the first request would
    // test a meeting that has no number yet.
    if (FetchQueued()) {
      s.Click("2");
      return;
    }
    patient(s);
  });
  EXPECT_EQ(IDCANCEL, commit.Action(nullptr));
  // The queued fetch must be taken out when the dialog ends, because a late answer would otherwise
  // go to a commit object that may be gone.
  EXPECT_EQ(0u, Queued());
  // The meeting was already saved when the user cancelled, so its number stays readable.
  EXPECT_FALSE(commit.GetMeetingNumber().IsEmpty());
}

}  // namespace
}  // namespace actiontest
