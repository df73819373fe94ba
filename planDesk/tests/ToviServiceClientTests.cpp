// The request service against the meeting client in a process of its own: both channels, a
// client the request starts, a service made again, and an answer that comes inside the send.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include <common/WLog.h>
#include <win/prefix.h>

#include "ServiceTestSupport.h"

namespace servicetest {
namespace {

using W = Jvx::CStringT<char16_t>;
using namespace toviclient::testing;

class ServiceClient : public ServiceTest {
 protected:
  bool WaitForFeedback(const CRecorder& rec, size_t n = 1) {
    return WaitUntil([&] { return rec.m_got.size() >= n; });
  }
  // Until the first request was sent (or handed to the client it starts) and waits.
  static bool WaitUntilTheFirstRequestWaits() {
    return WaitUntil([] {
      return !g_pToviService->Requests().empty() &&
             g_pToviService->Requests()[0]->GetState() == CRequestNeedFeedback::kSentWaiting;
    });
  }
  // A running client whose answer to the pac request (9) has the fault, and the service's
  // channel to it up: WM_COPYDATA for product type 2, the named channel for 0.
  void StartClientWith(int nProductType, const char* szFault, const Json::Value& value) {
    SetPluginProductType(nProductType);
    Install();
    Json::Value scenario(Json::objectValue);
    scenario["faults"]["9"][szFault] = value;
    WriteScenario(scenario);
    ASSERT_TRUE(m_client.Start(m_install.strProgram));
    StartService();
    ASSERT_TRUE(WaitUntil([] {
      const int n = GetWinMsgChannel()->GetChannelType();
      return n == 1 || n == 2;
    }));
  }
  // The request goes out on a tick, never inside SendRequest.
  void SendAndCheckNotYetSent(int nType, const char16_t* szPayload, CRecorder* pRec) {
    const size_t nIn = TranscriptLines("in").size();
    g_pToviService->SendRequest(nType, W(szPayload), pRec);
    ASSERT_FALSE(g_pToviService->Requests().empty());
    EXPECT_EQ(CRequestNeedFeedback::kToBeSent, g_pToviService->Requests().back()->GetState());
    EXPECT_EQ(nIn, TranscriptLines("in").size());
  }
  // One pass of the service's timer, run here and not from the message loop: the request that
  // starts the client waits for it with a ticket. That state passes as soon as the client is
  // up, which a poll can miss on a loaded machine; right after the pass it always holds.
  void SendOnOneTick() {
    BOOL bHandled = TRUE;
    g_pToviService->OnTimer(WM_TIMER, CToviService::kTimerId, 0, bHandled);
    ASSERT_EQ(1u, g_pToviService->Requests().size());
    EXPECT_EQ(CRequestNeedFeedback::kSentWaiting, g_pToviService->Requests()[0]->GetState());
    EXPECT_NE(0u, g_pToviService->Requests()[0]->GetWaitingTicket());
  }
};

struct RoadRow {
  const char* name;
  int nProductType;  // 2: no named channel, so WM_COPYDATA carries the answer
  const char* szVia;
};
std::ostream& operator<<(std::ostream& os, const RoadRow& r) {
  return os << r.name;
}

class ServiceRoads : public ServiceClient, public ::testing::WithParamInterface<RoadRow> {};

TEST_P(ServiceRoads, AnAnswerReachesTheFeedbackOnTheUiThreadAndTheTimerStops) {
  SetPluginProductType(GetParam().nProductType);
  Install();
  ASSERT_TRUE(m_client.Start(m_install.strProgram));
  StartService();
  ASSERT_TRUE(WaitUntil([] {
    const int n = GetWinMsgChannel()->GetChannelType();
    return n == 1 || n == 2;
  }));
  CRecorder rec;
  SendAndCheckNotYetSent(2, u"ignored", &rec);
  ASSERT_TRUE(WaitForFeedback(rec));
  EXPECT_EQ(9, rec.m_got[0].nAction);
  EXPECT_EQ(std::this_thread::get_id(), rec.m_got[0].thread);
  ASSERT_TRUE(WaitUntil([] { return !g_pToviService->IsTimerRunning(); }));
  EXPECT_TRUE(g_pToviService->Requests().empty());
  EXPECT_EQ(1u, rec.m_got.size());
  const auto in = TranscriptLines("in");
  ASSERT_EQ(1u, in.size());
  EXPECT_EQ(GetParam().szVia, in[0]["via"].asString());
  EXPECT_EQ(9u, in[0]["action"].asUInt());
}

INSTANTIATE_TEST_SUITE_P(Channels,
                         ServiceRoads,
                         ::testing::Values(RoadRow{"copyData", 2, "copydata"},
                                           RoadRow{"namedChannel", 0, "ipc"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ServiceClient, ARequestStartsAClientThatIsNotRunningAndItsCommandLineCarriesNoPayload) {
  Install();
  StartService();
  CRecorder rec;
  g_pToviService->SendRequest(1, W(u"6;;"), &rec);
  ASSERT_TRUE(WaitForFeedback(rec));
  EXPECT_EQ(6, rec.m_got[0].nAction);
  for (const Json::Value& line : TranscriptLines("in")) {
    if (line["via"].asString() == "launch") {
      EXPECT_EQ(std::string::npos, line["text"].asString().find("uname")) << line["text"];
    }
  }
}

TEST_F(ServiceClient, ARemovedRequestThatWaitsForTheClientItStartedIsNeverSent) {
  Install();
  StartService();
  CRecorder rec;
  g_pToviService->SendRequest(1, W(u"6;;"), &rec);
  // The tick that sends it starts the client; the request waits for it with a ticket.
  ASSERT_NO_FATAL_FAILURE(SendOnOneTick());
  const uint64_t nTicket = g_pToviService->Requests()[0]->GetWaitingTicket();
  ASSERT_NE(0u, nTicket);
  g_pToviService->RemoveRequest(&rec);
  EXPECT_FALSE(WithdrawQueuedRequest(nTicket));  // already withdrawn by the removal
  ASSERT_TRUE(WaitUntil([] { return IsToviClientWindowPresent(); }));
  WaitUntil([] { return false; }, std::chrono::milliseconds(500));
  for (const Json::Value& line : TranscriptLines("in")) {
    EXPECT_EQ(std::string::npos, line["text"].asString().find("uname=6%3b%3b")) << line["text"];
  }
  EXPECT_TRUE(rec.m_got.empty());
}

TEST_F(ServiceClient, AServiceMadeAgainGetsItsAnswers) {
  SetPluginProductType(2);
  Install();
  ASSERT_TRUE(m_client.Start(m_install.strProgram));
  for (int nRound = 0; nRound < 2; ++nRound) {
    StartService();
    CRecorder rec;
    g_pToviService->SendRequest(2, W(u""), &rec);
    ASSERT_TRUE(WaitForFeedback(rec)) << "round " << nRound;
    EXPECT_EQ(9, rec.m_got[0].nAction) << "round " << nRound;
    StopService();
    EXPECT_EQ(3, GetWinMsgChannel()->GetChannelType());
  }
}

TEST_F(ServiceClient, AnAnswerInsideTheSendLeavesTheRecordAnswered) {
  ASSERT_NO_FATAL_FAILURE(StartClientWith(2, "inSend", true));
  ASSERT_EQ(1, GetWinMsgChannel()->GetChannelType());
  CRecorder rec;
  g_pToviService->SendRequest(2, W(u""), &rec);
  CRequestNeedFeedback* pRecord = g_pToviService->Requests()[0].get();
  // Send by hand, as the pass does: the answer is matched before the send returns.
  pRecord->Send(pRecord->GetExpectedAction());
  EXPECT_EQ(CRequestNeedFeedback::kAnswered, pRecord->GetState());
  EXPECT_TRUE(pRecord->IsAnswered());
  ASSERT_TRUE(WaitForFeedback(rec));
  EXPECT_EQ(9, rec.m_got[0].nAction);
  bool bNote = false;
  for (const Json::Value& line : TranscriptLines("note")) {
    bNote = bNote || line["note"].asString() == "answered inside the send";
  }
  EXPECT_TRUE(bNote);
}

// A request sent over WM_COPYDATA, whose answer is still on its way when the named channel comes
// up: the client answers to the window the request named, so that window stays until the
// request is answered, and goes then.
TEST_F(ServiceClient, TheCopyDataWindowStaysForTheAnswerOfARequestSentOverIt) {
  ASSERT_NO_FATAL_FAILURE(StartClientWith(2, "delayMs", 2000));
  ASSERT_EQ(1, GetWinMsgChannel()->GetChannelType());
  CRecorder rec;
  g_pToviService->SendRequest(2, W(u""), &rec);
  ASSERT_TRUE(WaitUntil([] { return !TranscriptLines("in").empty(); }));
  EXPECT_EQ("copydata", TranscriptLines("in")[0]["via"].asString());
  // The named channel comes up while the client holds the answer.
  GetWinMsgChannel()->CreateIPCAgent(GetWinMsgChannel()->GetSink());
  ASSERT_EQ(2, GetWinMsgChannel()->GetChannelType());
  ASSERT_TRUE(WaitForFeedback(rec));
  ASSERT_EQ(1u, rec.m_got.size());
  EXPECT_EQ(9, rec.m_got[0].nAction);
  ASSERT_TRUE(WaitUntil([] { return GetWinMsgChannel()->GetMsgWindow() == nullptr; }));
  EXPECT_EQ(1u, TranscriptLines("in").size());
}

// A client that takes a request and then ends, on either channel: the request is answered as a
// failed send (999) instead of waiting for ever, and the queue empties.
class ServiceClientLost : public ServiceClient, public ::testing::WithParamInterface<RoadRow> {
 protected:
  // A running client with the fault on the request it is sent, its channel up.
  void StartClientWithFault(const char* szFault) {
    StartClientWith(GetParam().nProductType, szFault, true);
  }
};

TEST_P(ServiceClientLost, ARequestWhoseClientEndsIsAnsweredAsUnreachable) {
  StartClientWithFault("neverAnswer");
  if (HasFatalFailure()) {
    return;
  }
  CRecorder rec;
  g_pToviService->SendRequest(2, W(u""), &rec);
  ASSERT_TRUE(WaitUntil([] {
    for (const Json::Value& line : TranscriptLines("note")) {
      if (line["note"].asString() == "withheld") {
        return true;
      }
    }
    return false;
  }));
  ASSERT_EQ(CRequestNeedFeedback::kSentWaiting, g_pToviService->Requests()[0]->GetState());
  EXPECT_TRUE(rec.m_got.empty());
  EXPECT_EQ(GetParam().szVia, TranscriptLines("in")[0]["via"].asString());
  m_client.Stop();
  ASSERT_TRUE(WaitForFeedback(rec));
  ASSERT_EQ(1u, rec.m_got.size());
  EXPECT_EQ(kToviActionSendFailed, rec.m_got[0].nAction);
  EXPECT_EQ(u"999", rec.m_got[0].strText);
  ASSERT_TRUE(WaitUntil([] { return g_pToviService->Requests().empty(); }));
}

INSTANTIATE_TEST_SUITE_P(Channels,
                         ServiceClientLost,
                         ::testing::Values(RoadRow{"copyData", 2, "copydata"},
                                           RoadRow{"namedChannel", 0, "ipc"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A running client that ends on the request it is sent, on either channel: the channel may
// break before the send has returned, and that break is the request's own.
TEST_P(ServiceClientLost, ARequestWhoseClientEndsOnItAtOnceIsAnsweredAsUnreachable) {
  StartClientWithFault("crash");
  if (HasFatalFailure()) {
    return;
  }
  CRecorder rec;
  g_pToviService->SendRequest(2, W(u""), &rec);
  ASSERT_TRUE(WaitForFeedback(rec));
  ASSERT_EQ(1u, rec.m_got.size());
  EXPECT_EQ(kToviActionSendFailed, rec.m_got[0].nAction);
  EXPECT_EQ(u"999", rec.m_got[0].strText);
  EXPECT_EQ(GetParam().szVia, TranscriptLines("in")[0]["via"].asString());
  ASSERT_TRUE(WaitUntil([] { return g_pToviService->Requests().empty(); }));
}

// A request that starts the client, whose client then ends on it before answering: it is
// answered as a failed send (999) once that client is gone, for every kind of request that
// waits for the client it started.
struct StartedClientRow {
  const char* name;
  int nType;
  const char16_t* szPayload;
  const char* szFault;  // the answer action the client ends on
};
std::ostream& operator<<(std::ostream& os, const StartedClientRow& r) {
  return os << r.name;
}

class ServiceStartedClientLost : public ServiceClient,
                                 public ::testing::WithParamInterface<StartedClientRow> {};

TEST_P(ServiceStartedClientLost, ARequestWhoseStartedClientEndsIsAnsweredAsUnreachable) {
  const StartedClientRow& r = GetParam();
  Install();
  Json::Value scenario(Json::objectValue);
  scenario["faults"][r.szFault]["crash"] = true;
  WriteScenario(scenario);
  StartService();
  CRecorder rec;
  g_pToviService->SendRequest(r.nType, W(r.szPayload), &rec);
  ASSERT_NO_FATAL_FAILURE(SendOnOneTick());
  ASSERT_TRUE(WaitForFeedback(rec));
  ASSERT_EQ(1u, rec.m_got.size());
  EXPECT_EQ(kToviActionSendFailed, rec.m_got[0].nAction);
  EXPECT_EQ(u"999", rec.m_got[0].strText);
  bool bCrashed = false;
  for (const Json::Value& line : TranscriptLines("note")) {
    bCrashed = bCrashed || line["note"].asString() == "crash";
  }
  EXPECT_TRUE(bCrashed);
  ASSERT_TRUE(WaitUntil([] { return g_pToviService->Requests().empty(); }));
}

const StartedClientRow kStartedClientRows[] = {
    {"profile", 1, u"6;;", "6"},
    {"create", 0, u"1;;;;;;;;;;;;;{}", "1"},
    {"update", 0, u"2;8150000001;;;;;;;;;;;;{}", "2"},
    {"remove", 0, u"3;8150000001;msOutlook;", "3"},
    {"fetch", 0, u"4;8150000001;msOutlook;0;en;", "4"},
};

INSTANTIATE_TEST_SUITE_P(Kinds,
                         ServiceStartedClientLost,
                         ::testing::ValuesIn(kStartedClientRows),
                         [](const auto& info) { return std::string(info.param.name); });

// A request that waited for the client it started, whose hand-over to that client fails (here
// the client's window is not taken for a verified client's): the client never got it, so it is
// answered as unreachable (999) rather than left waiting for an answer that cannot come.
class ServiceStartedClientNotReached : public ServiceClient,
                                       public ::testing::WithParamInterface<StartedClientRow> {
 protected:
  void TearDown() override {
    SetClientProcessCheckForTesting(nullptr);
    ServiceClient::TearDown();
  }
};

TEST_P(ServiceStartedClientNotReached, AsUnreachable) {
  SetPluginProductType(2);  // the window channel: a send to an unverified window fails
  Install();
  SetClientProcessCheckForTesting([](DWORD) { return false; });
  StartService();
  CRecorder rec;
  g_pToviService->SendRequest(GetParam().nType, W(GetParam().szPayload), &rec);
  ASSERT_NO_FATAL_FAILURE(SendOnOneTick());
  ASSERT_TRUE(WaitUntil([] { return !GetPluginImpHelper()->HasWaitingRequests(); }));
  ASSERT_TRUE(WaitForFeedback(rec));
  ASSERT_EQ(1u, rec.m_got.size());
  EXPECT_EQ(kToviActionSendFailed, rec.m_got[0].nAction);
  EXPECT_EQ(u"999", rec.m_got[0].strText);
  EXPECT_TRUE(TranscriptLines("in").empty() ||
              TranscriptLines("in")[0]["via"].asString() == "launch");
  ASSERT_TRUE(WaitUntil([] { return g_pToviService->Requests().empty(); }));
}

INSTANTIATE_TEST_SUITE_P(Kinds,
                         ServiceStartedClientNotReached,
                         ::testing::ValuesIn(kStartedClientRows),
                         [](const auto& info) { return std::string(info.param.name); });

// A client the request starts that never comes up: not executable, one that ends at its start.
// The request ends as soon as that is known,
// as for a client that ended inside a request, not when the user gives up: as unreachable (999),
// or for a program that cannot be run as a start that failed (its own code, whose text says that
// reinstalling mends it).
struct NeverUpRow {
  const char* name;
  int nShape;  // 0 not executable, 1 ends at its start
};
std::ostream& operator<<(std::ostream& os, const NeverUpRow& r) {
  return os << r.name;
}

class ServiceClientNeverUp : public ServiceClient,
                             public ::testing::WithParamInterface<NeverUpRow> {
 protected:
  void TearDown() override {
    unsetenv("JVX_FULL_DISK");
    ServiceClient::TearDown();
  }
};

TEST_P(ServiceClientNeverUp, TheRequestEndsAsUnreachableAtOnce) {
  const NeverUpRow& r = GetParam();
  toviclient::CInstallOptions options;
  if (r.nShape == 1) {
    options.strProgram = "/usr/bin/false";  // a signed program that ends at once
  }
  Install(toviclient::testing::kTestSignerName, true, options);
  if (r.nShape == 0) {
    std::filesystem::permissions(m_install.strProgram, std::filesystem::perms::owner_read |
                                                           std::filesystem::perms::owner_write);
  }
  StartService();
  CRecorder rec;
  g_pToviService->SendRequest(1, W(u"6;;"), &rec);
  ASSERT_TRUE(WaitForFeedback(rec));
  ASSERT_EQ(1u, rec.m_got.size());
  EXPECT_EQ(kToviActionSendFailed, rec.m_got[0].nAction);
  EXPECT_EQ(r.nShape == 0 ? u"10" : u"999", rec.m_got[0].strText);
  if (r.nShape == 0) {
    EXPECT_EQ(5327u, CToviService::ErrorStringOf(10));
  }
  EXPECT_FALSE(GetPluginImpHelper()->HasWaitingRequests());
  EXPECT_FALSE(IsToviClientWindowPresent());
  ASSERT_TRUE(WaitUntil([] { return g_pToviService->Requests().empty(); }));
}

INSTANTIATE_TEST_SUITE_P(Shapes,
                         ServiceClientNeverUp,
                         ::testing::Values(NeverUpRow{"notExecutable", 0},
                                           NeverUpRow{"endsAtItsStart", 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// A full disk hides no window: the client the request starts on it comes up and answers, as on a
// disk with room.
class ServiceClientOnAFullDisk : public ServiceClient {
 protected:
  void TearDown() override {
    unsetenv("JVX_FULL_DISK");
    ServiceClient::TearDown();
  }
};

TEST_F(ServiceClientOnAFullDisk, AClientStartedOnItComesUpAndAnswers) {
  Install();
  StartService();
  CRecorder rec;
  g_pToviService->SendRequest(1, W(u"6;;"), &rec);
  // Inherited by the client the request starts.
  setenv("JVX_FULL_DISK", jvxwin::PrefixRoot().c_str(), 1);
  ASSERT_TRUE(WaitForFeedback(rec));
  ASSERT_EQ(1u, rec.m_got.size());
  EXPECT_EQ(6, rec.m_got[0].nAction);
  EXPECT_TRUE(IsToviClientWindowPresent());
}

ULONGLONG g_nNeverUpNow = 0;
std::vector<std::u16string> g_vecNeverUpLines;

// A started client that is still starting when the bound has passed (it waits for the desktop's
// client start lock here): the timer ends its request, with the channel down and no window.
TEST_F(ServiceClient, ARequestWhoseStartedClientIsNotUpInTimeEndsAsUnreachable) {
  g_nNeverUpNow = 1000;
  g_vecNeverUpLines.clear();
  SetWaitingRequestClockForTesting([] { return g_nNeverUpNow; });
  SetConsoleLineObserverForTesting(
      [](const std::u16string& strLine) { g_vecNeverUpLines.push_back(strLine); });
  Install();
  const std::string strLock = jvxwin::DesktopPath("", true) + "/ToviRXApp_HostWindow.lock";
  const int fd = open(strLock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(0, flock(fd, LOCK_EX | LOCK_NB));
  StartService();
  CRecorder rec;
  g_pToviService->SendRequest(1, W(u"6;;"), &rec);
  ASSERT_TRUE(WaitUntilTheFirstRequestWaits());
  EXPECT_TRUE(rec.m_got.empty());
  g_nNeverUpNow += kMaxClientStartWaitMs + 1;
  const bool bEnded = WaitForFeedback(rec);
  close(fd);
  SetWaitingRequestClockForTesting(nullptr);
  SetConsoleLineObserverForTesting(nullptr);
  ASSERT_TRUE(bEnded);
  EXPECT_EQ(kToviActionSendFailed, rec.m_got[0].nAction);
  EXPECT_EQ(u"999", rec.m_got[0].strText);
  bool bBound = false;
  for (const std::u16string& strLine : g_vecNeverUpLines) {
    bBound = bBound || strLine.find(u"did not come up within") != std::u16string::npos;
  }
  EXPECT_TRUE(bBound);
}

}  // namespace
}  // namespace servicetest
