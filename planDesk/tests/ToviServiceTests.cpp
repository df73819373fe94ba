// The request service and its records: expected actions, send results turned into feedback,
// answer matching on the virtual clock, removal, and the error boxes.

#include <common/WLog.h>

#include "ServiceTestSupport.h"
#include "jvxtest/Cases.h"

namespace servicetest {
namespace {

using W = Jvx::CStringT<char16_t>;

// One row of the table below: a request type and its payload, with the action number the answer to
// it must carry. The name becomes the name of the test case.
struct ExpectedActionRow {
  const char* name;
  int nType;
  const char16_t* szPayload;
  int nExpected;
};
// gtest prints a parameter through this operator, so a failing row shows its name.
std::ostream& operator<<(std::ostream& os, const ExpectedActionRow& r) {
  return os << r.name;
}

class ExpectedAction : public ::testing::TestWithParam<ExpectedActionRow> {};

TEST_P(ExpectedAction, FollowsTheTypeAndTheFirstField) {
  const ExpectedActionRow& r = GetParam();
  // The expected action is settled from the type and the payload when the record is made: no
  // service runs here, nothing is sent, and a null callback does no harm.
  CRequestNeedFeedback rec(r.nType, 3, W(r.szPayload), nullptr, nullptr);
  EXPECT_EQ(r.nExpected, rec.GetExpectedAction());
  EXPECT_EQ(CRequestNeedFeedback::kToBeSent, rec.GetState());
  EXPECT_FALSE(rec.IsAnswered());
}

// For type 0 the number before the first semicolon decides: "  +4;x" gives 4, since blanks and a
// sign are taken, while "abc;4" and ";4" give 0 because the second field is not looked at. Type 2
// gives 9 although its payload starts with 17, and the unknown type 9 gives 0 although its payload
// starts with 1.
INSTANTIATE_TEST_SUITE_P(Records,
                         ExpectedAction,
                         ::testing::Values(ExpectedActionRow{"create", 0, u"1;payload", 1},
                                           ExpectedActionRow{"delete", 0, u"3;8150000001", 3},
                                           ExpectedActionRow{"blanksAndSign", 0, u"  +4;x", 4},
                                           ExpectedActionRow{"notANumber", 0, u"abc;4", 0},
                                           ExpectedActionRow{"noFirstField", 0, u";4", 0},
                                           ExpectedActionRow{"empty", 0, u"", 0},
                                           ExpectedActionRow{"profile", 1, u"6;;", 6},
                                           ExpectedActionRow{"pacWhateverItsPayload", 2, u"17;x",
                                                             9},
                                           ExpectedActionRow{"scheduleFor", 3, u"", 11},
                                           ExpectedActionRow{"startMeeting", 4, u"groupVideo", 12},
                                           ExpectedActionRow{"bossSetting", 5, u"13;h1", 13},
                                           ExpectedActionRow{"webService", 6, u"q", 16},
                                           ExpectedActionRow{"unknown", 9, u"1;x", 0}),
                         jvxtest::CaseName());

TEST(Records, LaunchTypeOfAStartMeetingPayloadIsExact) {
  // The comparison minds case: "groupVideo" gives 3 and "groupShare" gives 4, while "GroupVideo",
  // the empty text and an unrelated word all fall to 6.
  const std::pair<const char16_t*, int> cases[] = {{u"groupVideo", 3}, {u"groupShare", 4},
                                                   {u"GroupVideo", 6}, {u"GROUPSHARE", 6},
                                                   {u"", 6},           {u"audio", 6}};
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(expected, CRequestNeedFeedback::LaunchTypeOf(W(text)));
  }
}

TEST(Records, SetFeedbackTakesOnlyTheExpectedAction) {
  CRequestNeedFeedback rec(0, 3, W(u"4;m"), nullptr, nullptr);
  // The payload "4;m" makes the record expect 4, so an answer with action 2 is refused with 0 and
  // must leave the state as it was.
  EXPECT_EQ(0, rec.SetFeedback(2, u"no"));
  EXPECT_EQ(CRequestNeedFeedback::kToBeSent, rec.GetState());
  // The matching action is taken although the record was never sent. The tests of answer matching
  // further down rely on this when they give answers before the first tick.
  EXPECT_EQ(1, rec.SetFeedback(4, u"yes"));
  EXPECT_EQ(CRequestNeedFeedback::kAnswered, rec.GetState());
  EXPECT_EQ(W(u"yes"), rec.GetReply());
  EXPECT_EQ(1, rec.HandleFeedback());  // no callback: finished without a call
  EXPECT_EQ(CRequestNeedFeedback::kFinished, rec.GetState());
}

// ---------------------------------------------------------------------------------------------
// Send results with real client states (no process runs unless a row starts one).

enum class EFixture { NotInstalled, NotRunning, ProgramLeftOut, Untrusted };

// One send that cannot succeed. The fixture is the state of the installation before the service
// starts; nAction and szText are compared when bFeedback is true and ignored otherwise.
struct SendRow {
  const char* name;
  EFixture fixture;
  int nType;
  const char16_t* szPayload;
  bool bFeedback;
  int nAction;
  const char16_t* szText;
};
std::ostream& operator<<(std::ostream& os, const SendRow& r) {
  return os << r.name;
}

class SendResults : public ServiceTest, public ::testing::WithParamInterface<SendRow> {};

// Follows one request through the passes of the timer: the first tick sends it, the second gives
// the failure to the callback, the third removes the record, and the fourth finds an empty queue
// and stops the timer. The failure takes the same way as an answer, so a caller is not called back
// from within the send.
TEST_P(SendResults, BecomeTheFeedbackOfTheRecord) {
  const SendRow& r = GetParam();
  SetPluginProductType(2);  // no named channel: nothing but the installation decides
  // Set before the service starts, so that its timer runs on the virtual clock and each tick below
  // is a pass whose effect can be checked by itself.
  jvxwin::UseVirtualClock(true);
  // A box that a row raises is answered with OK at once, so the test does not wait for a user.
  jvxwin::SetMessageBoxHook([](const jvxwin::MessageBoxRecord&) { return IDOK; });
  switch (r.fixture) {
    case EFixture::NotInstalled:
      break;
    case EFixture::NotRunning:
      Install();
      break;
    case EFixture::ProgramLeftOut: {
      toviclient::CInstallOptions options;
      // The installation is there but its program file is missing. The row expects the same result
      // as with no installation at all, 753 with the text "2".
      options.vecOmit = {"Tovi.exe"};
      Install(toviclient::testing::kTestSignerName, true, options);
      break;
    }
    case EFixture::Untrusted:
      // Differs from the plain Install() in its second argument, and the row expects another
      // action for it: 754 with an empty text, not 753.
      Install(toviclient::testing::kTestSignerName, false);
      break;
  }
  StartService();
  CRecorder rec;
  g_pToviService->SendRequest(r.nType, W(r.szPayload), &rec);
  // Queuing a request is enough to start the timer; the service needs no other call to begin its
  // passes.
  EXPECT_TRUE(g_pToviService->IsTimerRunning());
  Ticks(1);  // sent
  EXPECT_TRUE(rec.m_got.empty());
  Ticks(1);  // feedback
  if (r.bFeedback) {
    ASSERT_EQ(1u, rec.m_got.size());
    EXPECT_EQ(r.nAction, rec.m_got[0].nAction);
    EXPECT_EQ(std::u16string(r.szText), rec.m_got[0].strText);
  } else {
    EXPECT_TRUE(rec.m_got.empty());
  }
  // Two passes are needed: the one that empties the queue leaves the timer running, and the next
  // one stops it.
  Ticks(2);  // removed, then the timer stops
  EXPECT_EQ(0u, Queued());
  EXPECT_FALSE(g_pToviService->IsTimerRunning());
  // No row may have brought up a client, also not the rows with a complete installation.
  EXPECT_FALSE(IsToviClientWindowPresent());
}

// With a client installed but not running, types 3, 5 and 6 end with "5" instead of starting it.
// The empty payloads of types 0 and 1 end with 998 on the same installation, before a client is
// started. That reply carries the expected action of the record (0 or 6) and not 753, and its
// wording differs between the two types. The start-meeting row has no feedback even though its
// send fails.
INSTANTIATE_TEST_SUITE_P(
    Service,
    SendResults,
    ::testing::Values(
        SendRow{"noClientMeeting", EFixture::NotInstalled, 0, u"4;m;msOutlook;0;", true, 753, u"2"},
        SendRow{"noClientProfile", EFixture::NotInstalled, 1, u"6;;", true, 753, u"2"},
        SendRow{"noClientPac", EFixture::NotInstalled, 2, u"", true, 753, u"2"},
        SendRow{"noClientWeb", EFixture::NotInstalled, 6, u"q=1", true, 753, u"2"},
        SendRow{"noClientStartMeeting", EFixture::NotInstalled, 4, u"groupVideo", false, 0, u""},
        SendRow{"notRunningScheduleFor", EFixture::NotRunning, 3, u"ScheduleFor", true, 753, u"5"},
        SendRow{"notRunningBoss", EFixture::NotRunning, 5, u"13;h1", true, 753, u"5"},
        SendRow{"notRunningWeb", EFixture::NotRunning, 6, u"q=1", true, 753, u"5"},
        SendRow{"programLeftOut", EFixture::ProgramLeftOut, 1, u"6;;", true, 753, u"2"},
        SendRow{"untrustedProfile", EFixture::Untrusted, 1, u"6;;", true, 754, u""},
        SendRow{"emptyMeetingPayload", EFixture::NotRunning, 0, u"", true, 0, u"Error code : 998"},
        SendRow{"emptyProfilePayload", EFixture::NotRunning, 1, u"", true, 6, u"998"}),
    jvxtest::CaseName());

// Both records expect action 0. If the 998 reply were matched through the queue by its action, it
// would meet the earlier record, which is still queued, and the empty request would get nothing.
TEST_F(ServiceTest, The998ReplyIsTheRecordsOwnBehindAnEarlierRecordOfThatAction) {
  SetPluginProductType(2);
  jvxwin::UseVirtualClock(true);
  Install();
  StartService();
  CRecorder earlier;
  CRecorder empty;
  g_pToviService->SendRequest(0, W(u"x;first field is no number"), &earlier);  // expects 0 too
  g_pToviService->SendRequest(0, W(u""), &empty);
  // Goes to the first record alone, as the two payloads differ.
  g_pToviService->IPCActionReceived(0, u"for the earlier one");  // answered, never sent
  // The first tick gives the earlier record its feedback and sends the empty one, which fails with
  // 998; the second tick delivers that reply.
  Ticks(2);
  ASSERT_EQ(1u, earlier.m_got.size());
  EXPECT_EQ(u"for the earlier one", earlier.m_got[0].strText);
  ASSERT_EQ(1u, empty.m_got.size());
  EXPECT_EQ(0, empty.m_got[0].nAction);
  EXPECT_EQ(u"Error code : 998", empty.m_got[0].strText);
}

// ---------------------------------------------------------------------------------------------
// Answer matching, with answers given through the service's sink before the first send.

// The service's log lines while it lives, at information level; the level and the observer are
// given back.
std::u16string* s_pServiceLogText = nullptr;
// The observer is a plain function with no object of its own, so it finds the text through the
// static pointer and drops the line when no collector lives.
void KeepServiceLogLine(const std::u16string& strLine) {
  if (s_pServiceLogText) {
    *s_pServiceLogText += strLine;
  }
}
// Use one at a time: the static pointer has room for one collector, and the end of an inner one
// would clear it for the outer one too.
class CServiceLogLines {
 public:
  // The old level and observer are read in the initializer list, before the body replaces them.
  // The pointer is set before the observer, so the first line that comes already has a place to
  // go.
  CServiceLogLines() : m_nOldLevel(LogReportingLevel()), m_fnOld(ConsoleLineObserverForTesting()) {
    SetLogReportingLevel(2);
    s_pServiceLogText = &m_strText;
    SetConsoleLineObserverForTesting(&KeepServiceLogLine);
  }
  ~CServiceLogLines() {
    // The reverse of the constructor: the observer goes first, then the pointer, and the text is
    // destroyed after both, so no line can be written into a dead string.
    SetConsoleLineObserverForTesting(m_fnOld);
    s_pServiceLogText = nullptr;
    SetLogReportingLevel(m_nOldLevel);
  }
  // A copy would give the level and the observer back a second time, and the static pointer would
  // still name the text of the first object.
  CServiceLogLines(const CServiceLogLines&) = delete;
  CServiceLogLines& operator=(const CServiceLogLines&) = delete;
  const std::u16string& Text() const { return m_strText; }

 private:
  int m_nOldLevel;
  ConsoleLineObserver m_fnOld;
  std::u16string m_strText;
};

// Fixture for matching without a client. Nothing is installed unless a test does so, so a record
// that is sent without an answer ends as a failed send with the text "2"; the tests use this to
// tell such a record from an answered one.
class Matching : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    jvxwin::UseVirtualClock(true);
    StartService();
  }
};

// Two equal fetches can share a result, so one answer completes both. As they are answered before
// the first tick, nothing is sent: the first tick calls back, the second removes the records and
// the third stops the timer.
TEST_F(Matching, TwoIdenticalRequestsOfTwoCallersCompleteOnOneAnswer) {
  CRecorder a;
  CRecorder b;
  g_pToviService->SendRequest(0, W(u"4;8150000001;msOutlook;0;"), &a);
  g_pToviService->SendRequest(0, W(u"4;8150000001;msOutlook;0;"), &b);
  g_pToviService->IPCActionReceived(4, u"the meeting");
  Ticks(1);
  for (CRecorder* p : {&a, &b}) {
    ASSERT_EQ(1u, p->m_got.size());
    EXPECT_EQ(4, p->m_got[0].nAction);
    EXPECT_EQ(u"the meeting", p->m_got[0].strText);
    EXPECT_EQ(std::this_thread::get_id(), p->m_got[0].thread);
  }
  Ticks(1);
  EXPECT_EQ(0u, Queued());
  EXPECT_TRUE(g_pToviService->IsTimerRunning());
  Ticks(1);
  EXPECT_FALSE(g_pToviService->IsTimerRunning());
  // Further ticks must not bring a second feedback.
  Ticks(3);
  EXPECT_EQ(1u, a.m_got.size());
  EXPECT_EQ(1u, b.m_got.size());
}

TEST_F(Matching, ASecondAnswerWhileTheFirstRecordIsQueuedIsNotGivenToTheNext) {
  CRecorder a;
  CRecorder b;
  g_pToviService->SendRequest(0, W(u"4;A"), &a);
  g_pToviService->SendRequest(0, W(u"4;B"), &b);
  g_pToviService->IPCActionReceived(4, u"answer for A");
  g_pToviService->IPCActionReceived(4, u"answer for B");  // anchored on A, still queued
  ASSERT_EQ(2u, Queued());
  // These references point into records the service owns, so they are read before the ticks below,
  // which remove records.
  const CRequestNeedFeedback& recA = *g_pToviService->Requests()[0];
  const CRequestNeedFeedback& recB = *g_pToviService->Requests()[1];
  EXPECT_EQ(W(u"answer for A"), recA.GetReply());  // its first reply is kept
  EXPECT_FALSE(recB.IsAnswered());
  EXPECT_EQ(CRequestNeedFeedback::kToBeSent, recB.GetState());
  EXPECT_TRUE(recB.GetReply().IsEmpty());
  // The first tick gives A its feedback and sends B; the second delivers B's failed send.
  Ticks(2);
  ASSERT_EQ(1u, a.m_got.size());
  EXPECT_EQ(4, a.m_got[0].nAction);
  EXPECT_EQ(u"answer for A", a.m_got[0].strText);
  // B's only feedback is its own failed send (no client installed), never an answer of A's.
  ASSERT_EQ(1u, b.m_got.size());
  EXPECT_EQ(kToviActionSendFailed, b.m_got[0].nAction);
  EXPECT_EQ(u"2", b.m_got[0].strText);
}

TEST_F(Matching, AnotherPayloadBetweenTwoOfTheSameGetsNeitherAnswer) {
  CRecorder a;
  CRecorder b;
  CRecorder c;
  CRecorder a2;
  g_pToviService->SendRequest(0, W(u"4;P"), &a);
  g_pToviService->SendRequest(0, W(u"4;Q"), &b);
  g_pToviService->SendRequest(0, W(u"4;other"), &c);
  g_pToviService->SendRequest(0, W(u"4;P"), &a2);
  g_pToviService->IPCActionReceived(4, u"first");
  // An answer looks for the first queued record with its action, answered or not, and goes to the
  // records with that record's payload. Here that is record 0 and, past the two others, record 3;
  // both keep "first".
  g_pToviService->IPCActionReceived(4, u"second");  // anchored on A again: A and A2 keep theirs
  ASSERT_EQ(4u, Queued());
  const auto& records = g_pToviService->Requests();
  EXPECT_EQ(W(u"first"), records[0]->GetReply());
  EXPECT_EQ(W(u"first"), records[3]->GetReply());
  for (size_t i : {size_t(1), size_t(2)}) {
    EXPECT_FALSE(records[i]->IsAnswered()) << i;
    EXPECT_TRUE(records[i]->GetReply().IsEmpty()) << i;
    EXPECT_EQ(CRequestNeedFeedback::kToBeSent, records[i]->GetState()) << i;
  }
  Ticks(2);
  for (CRecorder* p : {&a, &a2}) {
    ASSERT_EQ(1u, p->m_got.size());
    EXPECT_EQ(4, p->m_got[0].nAction);
    EXPECT_EQ(u"first", p->m_got[0].strText);
  }
  for (CRecorder* p : {&b, &c}) {
    ASSERT_EQ(1u, p->m_got.size());
    EXPECT_EQ(kToviActionSendFailed, p->m_got[0].nAction);  // their own send, no answer
  }
}

// A create answer names no request, only the meeting it made: two creates answered back to
// back, before either record's feedback ran, each take one of the two meetings; the same
// meeting's answer again reaches neither.
TEST_F(Matching, TwoCreateAnswersInOnePassReachTwoCreatesAndARepeatNeither) {
  CRecorder a;
  CRecorder b;
  g_pToviService->SendRequest(0, W(u"1;;;;A"), &a);
  g_pToviService->SendRequest(0, W(u"1;;;;B"), &b);
  // Goes to A. The repeat on the next line must not pass on to B, or B would report meeting
  // 8150000001 and the answer for 8150000002 would find no record left.
  g_pToviService->IPCActionReceived(1, u"8150000001;https://x/1");
  g_pToviService->IPCActionReceived(1, u"8150000001;https://x/1");
  g_pToviService->IPCActionReceived(1, u"8150000002;https://x/2");
  g_pToviService->IPCActionReceived(1, u"8150000002;https://x/2");
  Ticks(2);
  ASSERT_EQ(1u, a.m_got.size());
  EXPECT_EQ(1, a.m_got[0].nAction);
  EXPECT_EQ(u"8150000001;https://x/1", a.m_got[0].strText);
  ASSERT_EQ(1u, b.m_got.size());
  EXPECT_EQ(1, b.m_got[0].nAction);
  EXPECT_EQ(u"8150000002;https://x/2", b.m_got[0].strText);
}

// Two identical creates make two meetings: one create answer reaches the first only.
TEST_F(Matching, OneCreateAnswerReachesOneOfTwoIdenticalCreates) {
  CRecorder a;
  CRecorder b;
  g_pToviService->SendRequest(0, W(u"1;;;;same"), &a);
  g_pToviService->SendRequest(0, W(u"1;;;;same"), &b);
  // Unlike the two equal fetches above, equal payloads do not share this answer, since B would
  // then report a meeting that was made for A.
  g_pToviService->IPCActionReceived(1, u"8150000003;https://x/3");
  ASSERT_EQ(2u, Queued());
  EXPECT_TRUE(g_pToviService->Requests()[0]->IsAnswered());
  EXPECT_FALSE(g_pToviService->Requests()[1]->IsAnswered());
  Ticks(2);
  ASSERT_EQ(1u, a.m_got.size());
  EXPECT_EQ(u"8150000003;https://x/3", a.m_got[0].strText);
  // B's only feedback is its own failed send (no client installed).
  ASSERT_EQ(1u, b.m_got.size());
  EXPECT_EQ(kToviActionSendFailed, b.m_got[0].nAction);
}

// A start-meeting record is finished when it is sent: it keeps no feedback object (its action
// does not outlive Action) and takes no answer, also one that comes before the send.
TEST_F(Matching, AStartMeetingRecordTakesNoAnswerAndCallsNobody) {
  CRecorder start;
  CRecorder other;
  g_pToviService->SendRequest(kToviRequestStartMeeting, W(u"groupVideo"), &start);
  g_pToviService->SendRequest(kToviRequestPac, W(), &other);
  ASSERT_EQ(2u, Queued());
  // The service queues the record but drops the callback given to it. A request that comes with a
  // null callback is another case and is not queued at all.
  EXPECT_EQ(nullptr, g_pToviService->Requests()[0]->GetCallback());
  // 12 is the action this type of record expects, so the refusal comes from the type and not from
  // a mismatch.
  g_pToviService->IPCActionReceived(12, u"x");
  EXPECT_FALSE(g_pToviService->Requests()[0]->IsAnswered());
  EXPECT_EQ(CRequestNeedFeedback::kToBeSent, g_pToviService->Requests()[0]->GetState());
  // The first tick sends both records, which finishes the start-meeting one; the second delivers
  // the pac request's failure and the third empties the queue.
  Ticks(3);
  EXPECT_TRUE(start.m_got.empty());
  ASSERT_EQ(1u, other.m_got.size());  // the pac request's own failed send (no client)
  EXPECT_EQ(kToviActionSendFailed, other.m_got[0].nAction);
  EXPECT_EQ(0u, Queued());
}

// A request type the record does not know is logged, never sent and dropped without feedback, so
// that it neither holds the queue (and its timer) nor reaches a client.
TEST_F(Matching, AnUnknownRequestTypeIsLoggedNeverSentAndDropped) {
  SetPluginProductType(2);
  // With a client installed, a request that was wrongly sent would start it and show up in the
  // checks below, instead of ending as a missing installation.
  Install();
  CRecorder rec;
  g_pToviService->SendRequest(9, W(u"1;x"), &rec);
  ASSERT_EQ(1u, Queued());
  {
    // Collects just the lines of the tick that would send the request.
    CServiceLogLines log;
    Ticks(1);
    EXPECT_NE(std::u16string::npos, log.Text().find(u"Unknown request type"));
  }
  EXPECT_FALSE(GetPluginImpHelper()->HasWaitingRequests());
  Ticks(2);
  EXPECT_TRUE(rec.m_got.empty());
  EXPECT_EQ(0u, Queued());
  EXPECT_FALSE(g_pToviService->IsTimerRunning());
  EXPECT_FALSE(IsToviClientWindowPresent());
}

// A profile answer the strict reading refuses ends its requests (both of one payload) as ones
// whose answer could not be read; an answer it takes reaches them as it came.
TEST_F(Matching, AProfileAnswerTheStrictReadingRefusesEndsItsRequestsAsUnreadable) {
  // Each round opens an array and an object and closes neither, which makes 100000 open levels.
  // The reading must refuse this without throwing or running out of stack.
  std::u16string strDeep;
  for (int i = 0; i < 50000; ++i) {
    strDeep += u"[{\"\":";
  }
  const std::u16string kRefused[] = {
      u"garbage",
      u"{not json",
      strDeep,
      u"{\"proto\":\"\"} // note",
      u"{\"proto\":\"\",}",
      u"{\"proto\":\"\"} {}",
      u"\"proto\"",
      u"[1,]",
      u"",
      u"{'proto':''}",
      u"[\"a\"\x01]",
  };
  for (const std::u16string& strText : kRefused) {
    // The deep text has 250000 characters, so the trace shows a short word in its place.
    SCOPED_TRACE(strText.size() > 40 ? std::string("deep") : jvxwin::Utf16ToUtf8(strText));
    CRecorder a;
    CRecorder b;
    g_pToviService->SendRequest(1, W(u"6;;"), &a);
    g_pToviService->SendRequest(1, W(u"6;;"), &b);
    EXPECT_NO_THROW(g_pToviService->IPCActionReceived(6, strText.c_str()));
    Ticks(1);
    for (const CRecorder* pRec : {&a, &b}) {
      ASSERT_EQ(1u, pRec->m_got.size());
      EXPECT_EQ(kToviActionSendFailed, pRec->m_got[0].nAction);
      EXPECT_EQ(u"3", pRec->m_got[0].strText);
    }
    // Removes both records before the next text. If they stayed queued, the next answer would be
    // matched to them and not to the new requests.
    Ticks(1);
    EXPECT_EQ(0u, Queued());
  }
  // Blanks around the value are allowed, and the callback gets them too: the text is checked but
  // not rewritten.
  for (const char16_t* szTaken : {u"{\"proto\":\"\"}", u" {\"proto\": \"\"}\n"}) {
    CRecorder a;
    g_pToviService->SendRequest(1, W(u"6;;"), &a);
    g_pToviService->IPCActionReceived(6, szTaken);
    Ticks(1);
    ASSERT_EQ(1u, a.m_got.size());
    EXPECT_EQ(6, a.m_got[0].nAction);
    EXPECT_EQ(szTaken, a.m_got[0].strText);
    Ticks(1);
  }
}

TEST_F(Matching, ARemovedCallbacksLateAnswerIsDroppedAndOthersKeepTheirOrder) {
  CRecorder gone;
  CRecorder kept;
  g_pToviService->SendRequest(0, W(u"1;commit"), &gone);
  g_pToviService->SendRequest(0, W(u"2;update"), &kept);
  g_pToviService->SendRequest(0, W(u"4;fetch"), &gone);
  // One call removes both records of this callback, the first and the last of the three, and
  // leaves the one between them.
  g_pToviService->RemoveRequest(&gone);
  ASSERT_EQ(1u, g_pToviService->Requests().size());
  EXPECT_EQ(&kept, g_pToviService->Requests()[0]->GetCallback());
  // The record left in the queue expects action 2, so neither 1 nor 4 finds a taker.
  g_pToviService->IPCActionReceived(1, u"late");
  g_pToviService->IPCActionReceived(4, u"late too");
  g_pToviService->RemoveRequest(&gone);  // none left: nothing happens
  Ticks(3);
  EXPECT_TRUE(gone.m_got.empty());
}

TEST_F(Matching, RemoveRequestFromInsideAFeedbacksNestedLoop) {
  CRecorder first;
  CRecorder second;
  CRecorder third;
  // The first feedback runs a nested loop in which the second's dialog goes away.
  first.m_fnOnFeedback = [&] {
    // Moves the clock on while the pass is still inside this feedback. The second record is
    // already answered, but its callback must not be called from here, as the check after the tick
    // shows.
    jvxwin::Advance(100);
    g_pToviService->RemoveRequest(&second);
    // The pass has to bear that the record whose feedback it is running, and the one after it,
    // leave the queue before the call returns.
    g_pToviService->RemoveRequest(&first);  // its own record, while its feedback runs
    g_pToviService->SendRequest(0, W(u"3;follow-up"), &third);
    g_pToviService->IPCActionReceived(3, u"three");
  };
  g_pToviService->SendRequest(0, W(u"1;a"), &first);
  g_pToviService->SendRequest(0, W(u"2;b"), &second);
  g_pToviService->IPCActionReceived(1, u"one");
  g_pToviService->IPCActionReceived(2, u"two");
  // An answer is not kept for later: the follow-up, queued during the tick, gets the one given
  // inside the feedback.
  g_pToviService->IPCActionReceived(3, u"three");  // nobody waits yet: dropped
  Ticks(1);
  EXPECT_EQ(1u, first.m_got.size());
  EXPECT_TRUE(second.m_got.empty());
  // The follow-up appended during the pass was handled in it.
  ASSERT_EQ(1u, third.m_got.size());
  EXPECT_EQ(u"three", third.m_got[0].strText);
  // Only the follow-up is left. It had its feedback in this pass, and the next one removes it.
  ASSERT_EQ(1u, Queued());
  EXPECT_EQ(&third, g_pToviService->Requests()[0]->GetCallback());
  Ticks(1);
  EXPECT_EQ(0u, Queued());
  EXPECT_EQ(1u, first.m_got.size());
}

// Nobody could take the answer, so the request is dropped at once instead of being queued.
TEST_F(Matching, ANullCallbackQueuesNothing) {
  g_pToviService->SendRequest(0, W(u"4;x"), nullptr);
  EXPECT_EQ(0u, g_pToviService->Requests().size());
}

// ---------------------------------------------------------------------------------------------
// The error boxes.

class Popup : public ServiceTest {};

TEST_F(Popup, CaptionAndTextOfEachCode) {
  // Pairs of an error code and the string resource its box must show. Codes may share a text, as
  // 5003 and 100006000 do with 5119.
  const std::pair<int, UINT> table[] = {
      {1, 5107},   {2, 5105},    {3, 5106},    {4, 5108},    {6, 5112},    {777, 5104},
      {999, 5109}, {3001, 5110}, {3003, 5158}, {3161, 5459}, {5003, 5119}, {100006000, 5119}};
  for (const auto& [code, id] : table) {
    // Cleared for each code, so that the single box found below is the one this code raised.
    jvxwin::ClearMessageBoxHistory();
    CToviService::PopupError(code);  // a static member: no service needed
    const auto boxes = jvxwin::MessageBoxHistory();
    ASSERT_EQ(1u, boxes.size()) << code;
    EXPECT_EQ(LoadResStringEx(5101).c_str(), boxes[0].strCaption) << code;
    // Without this check a missing string would pass unseen, as the next line would compare one
    // empty text with another.
    EXPECT_FALSE(LoadResStringEx(id).IsEmpty()) << id;
    EXPECT_EQ(LoadResStringEx(id).c_str(), boxes[0].strText) << code;
    EXPECT_EQ(std::vector<int>{IDOK}, boxes[0].vecButtons);
  }
  jvxwin::ClearMessageBoxHistory();
  // Code 0 raises no box at all, while code 5 below raises one with an empty text.
  CToviService::PopupError(0);
  EXPECT_TRUE(jvxwin::MessageBoxHistory().empty());
  CToviService::PopupError(5);
  const auto boxes = jvxwin::MessageBoxHistory();
  ASSERT_EQ(1u, boxes.size());
  EXPECT_EQ(u"", boxes[0].strText);
  // The text must not be used as a format: the "%d" has to arrive as it is. The history also holds
  // the box of code 5, hence the look at the last entry.
  CToviService::PopupUnknownError(W(u"verbatim %d text"));
  EXPECT_EQ(u"verbatim %d text", jvxwin::MessageBoxHistory().back().strText);
}

}  // namespace
}  // namespace servicetest
