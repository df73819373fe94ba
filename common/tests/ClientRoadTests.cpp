// The plug-in's road to a meeting client running in a process of its own: finding it, starting
// it, both channels, answers reaching the sink on the UI thread, refused peers.
#include <gtest/gtest.h>
#include <win/utf.h>
#include <windows.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <win/prefix.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include "common/ClientRequests.h"
#include "common/FileSignature.h"
#include "common/HostInfo.h"
#include "common/PluginImpHelper.h"
#include "common/WLog.h"
#include "common/WinMsgChannel.h"
#include "jvxtest/Cases.h"
#include "jvxtest/TempDir.h"
#include "meetingclient/TestClient.h"

namespace {

namespace fs = std::filesystem;
using namespace toviclient;
using namespace toviclient::testing;

// The thread id is taken inside the callback, so a test can compare it with its own thread and
// prove where the answer was delivered.
struct CReceived {
  uint32_t nAction;
  std::u16string strText;
  bool bNull;
  std::thread::id thread;
};

class CRoadSink : public IToviOutlookPluginIPCSink {
 public:
  void IPCActionReceived(uint32_t nAction, const char16_t* szText) override {
    m_got.push_back(
        {nAction, szText != nullptr ? szText : u"", szText == nullptr, std::this_thread::get_id()});
  }
  std::vector<CReceived> m_got;
};

class ClientRoad : public jvxtest::PrefixTest {
 protected:
  void SetUp() override { ResetVerifiedClientProcesses(); }
  // The channel is closed before the clients go away. Clients that the plug-in started itself
  // belong to neither m_client nor m_second, so they are found by the path of the installed
  // program. The rest resets state shared by the whole process: queued requests, the clock, the
  // line observer and the product type.
  void TearDown() override {
    TermIPCChannel();
    m_client.Stop();
    m_second.Stop();
    if (!m_install.strProgram.empty()) {
      EndClientsStartedFrom(m_install.strProgram);
    }
    GetPluginImpHelper()->ClearWaitingRequests();
    TakeQueuedRequestTicket();  // a request the test left queued names a cleared one
    SetWaitingRequestClockForTesting(nullptr);
    SetConsoleLineObserverForTesting(nullptr);
    SetPluginProductType(0);
  }
  // With a signer other than the default the client is installed just the same, but the plug-in
  // refuses to start it; the BadSignature row depends on that.
  void Install(const std::string& strSigner = kTestSignerName) {
    m_install = InstallSignedClient({}, strSigner);
    ASSERT_TRUE(m_install.bOk);
  }
  // The channel as the request service opens it; an earlier test's channel object is reused.
  void OpenChannel() {
    if (CWinMsgChannel* pChannel = GetWinMsgChannel()) {
      // Type 3 stands for no channel, so a reused object starts from the same state as a new one
      // before Init looks for a client.
      pChannel->SetChannelType(3);
      pChannel->Init(&m_sink, nullptr);
    } else {
      ASSERT_EQ(InitIPCChannel(&m_sink, nullptr), 0u);
    }
  }
  // One tick of the request service's timer.
  void Tick() {
    // The order matters. A window left beside a working named channel (type 2) is closed first,
    // then the agent gets its chance to connect, and the window channel is tried last. A tick that
    // starts at type 3 can therefore end at type 2 while the client's named channel is available.
    CWinMsgChannel* pChannel = GetWinMsgChannel();
    if (pChannel->GetChannelType() == 2) {
      pChannel->CloseMsgWindow();
    }
    if (CQVOutlookPluginIPCAgent* pAgent = pChannel->GetIPCAgent()) {
      pAgent->ConnectChannel();
    }
    pChannel->AllocateWnd(&m_sink, nullptr);
  }
  // Ticks on every round, so it also brings up a channel that is not there yet. It is satisfied by
  // n or more answers; a test that needs an exact number has to check the size itself.
  bool WaitForAnswers(size_t n) {
    return WaitUntil([&] {
      Tick();
      return m_sink.m_got.size() >= n;
    });
  }
  int Type() const { return GetWinMsgChannel()->GetChannelType(); }

  CInstallResult m_install;
  CClientProcess m_client;
  CClientProcess m_second;
  CRoadSink m_sink;
};

// Product type 2 leaves only the window channel, so the type is 1. The two requests are answered
// in the order they were sent, with the actions 9 and 6.
TEST_F(ClientRoad, CopyDataAnswersReachTheSinkOnTheUiThread) {
  SetPluginProductType(2);  // a host without the named channel
  Install();
  ASSERT_TRUE(m_client.Start(m_install.strProgram));
  OpenChannel();
  ASSERT_EQ(Type(), 1);
  // The id "0" is what the channel reports when it is closed, so any other value shows that the
  // message window exists.
  const std::string strSender = GetWinMsgChannel()->GetSenderId();
  EXPECT_NE(strSender, "0");
  EXPECT_EQ(SendGetPacRequestToClient(1), 0u);
  EXPECT_EQ(SendProfileRequestToClient(u"6;;", 1), 0u);
  ASSERT_TRUE(WaitForAnswers(2));
  EXPECT_EQ(m_sink.m_got[0].nAction, 9u);
  EXPECT_EQ(m_sink.m_got[1].nAction, 6u);
  EXPECT_NE(m_sink.m_got[1].strText.find(u"\"proto\""), std::u16string::npos);
  for (const CReceived& got : m_sink.m_got) {
    EXPECT_EQ(got.thread, std::this_thread::get_id());
  }
  const auto in = TranscriptLines("in");
  ASSERT_EQ(in.size(), 2u);
  EXPECT_EQ(in[0]["text"].asString(), strSender);  // the sender id, never the core's text
  EXPECT_EQ(in[1]["action"].asUInt(), 6u);
  // The request text is percent-encoded on its way into the command line: ";" becomes "%3b", so
  // "6;;" arrives as "6%3b%3b".
  EXPECT_NE(in[1]["text"].asString().find("--uname=6%3b%3b"), std::string::npos);
}

// The scenario gives the client one boss to report, so the answer to action 13 has a known
// content. The thread check matters most here, since the agent takes its messages on the channel's
// own thread.
TEST_F(ClientRoad, IpcAnswersAreHandedToTheUiThread) {
  Install();
  Json::Value scenario(Json::objectValue);
  Json::Value boss(Json::objectValue);
  boss["hostId"] = "h1";
  scenario["bosses"].append(boss);
  WriteScenario(scenario);
  ASSERT_TRUE(m_client.Start(m_install.strProgram));
  OpenChannel();
  ASSERT_EQ(Type(), 2);
  EXPECT_EQ(SendBossSettingRequestToClient(2, Jvx::CStringT<char16_t>(u"13;h1")), 0u);
  ASSERT_TRUE(WaitForAnswers(1));
  EXPECT_EQ(m_sink.m_got[0].nAction, 13u);
  EXPECT_NE(m_sink.m_got[0].strText.find(u"\"hostId\":\"h1\""), std::u16string::npos);
  EXPECT_EQ(m_sink.m_got[0].thread, std::this_thread::get_id());
  EXPECT_EQ(TranscriptLines("in").at(0)["via"].asString(), "ipc");
}

TEST_F(ClientRoad, AChannelErrorGives999AndTheNextTickReconnects) {
  Install();
  ASSERT_TRUE(m_client.Start(m_install.strProgram));
  OpenChannel();
  ASSERT_EQ(Type(), 2);
  m_client.Stop();
  // The loss of the client is noticed some time after the process has ended, so the type is polled
  // until it falls from 2 back to 3.
  ASSERT_TRUE(WaitUntil([&] { return Type() == 3; }));
  // One client per desktop: the next one can come up only once the first has gone.
  ASSERT_TRUE(m_second.Start(m_install.strProgram));
  const Jvx::CStringT<char16_t> strQuery(u"meetingNumber=&lang=en");
  // The second client is already up, but nothing has connected to it yet, so the request fails
  // with 999. A single tick is then enough: the type is 2 again and the same query goes through.
  EXPECT_EQ(SendWebServiceRequestToClient(Type(), strQuery), 999u);
  Tick();
  ASSERT_EQ(Type(), 2);
  EXPECT_EQ(SendWebServiceRequestToClient(Type(), strQuery), 0u);
  ASSERT_TRUE(WaitForAnswers(1));
  EXPECT_EQ(m_sink.m_got[0].nAction, 16u);
}

TEST_F(ClientRoad, AForgedSenderIsRefused) {
  SetPluginProductType(2);
  Install();
  Json::Value scenario(Json::objectValue);
  // The fault is keyed by action number: 9 is the action of the PAC request sent below, so it is
  // that answer which comes from a forged sender.
  scenario["faults"]["9"]["forgedSender"] = true;
  WriteScenario(scenario);
  ASSERT_TRUE(m_client.Start(m_install.strProgram));
  OpenChannel();
  ASSERT_EQ(SendGetPacRequestToClient(1), 0u);
  // Waiting for the "forged" line proves that the answer really was sent; without it an empty sink
  // could just mean that the client had not answered yet.
  ASSERT_TRUE(WaitUntil([] {
    for (const Json::Value& line : TranscriptLines("out")) {
      if (line["via"].asString() == "forged") {
        return true;
      }
    }
    return false;
  }));
  // The condition is never true, so this is a plain 200 ms wait in which a wrongly accepted answer
  // would have time to show up in the sink.
  WaitUntil([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_TRUE(m_sink.m_got.empty());
  // With the fault taken out, the same request on the same channel is answered. That rules out a
  // dead channel as the reason for the silence before.
  WriteScenario(Json::Value(Json::objectValue));
  ASSERT_EQ(SendGetPacRequestToClient(1), 0u);
  ASSERT_TRUE(WaitForAnswers(1));
  EXPECT_EQ(m_sink.m_got[0].nAction, 9u);
}

TEST_F(ClientRoad, AnUnsignedProgramGetsNeitherChannelNorRequests) {
  Install();
  // The built program carries no signature: it runs as "Tovi.exe" but is no meeting client.
  ASSERT_TRUE(m_client.Start(BuiltClientProgram()));
  OpenChannel();
  EXPECT_NE(Type(), 2);
  EXPECT_EQ(SendScheduleForListRequestToClient(Type(), Jvx::CStringT<char16_t>(u"ScheduleFor")),
            0u);
  EXPECT_EQ(GetWinMsgChannel()->SendCopyData(9, "0", 2), 5u);
  // Gives a request that did get through time to be written to the transcript before it is checked
  // to be empty.
  WaitUntil([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_TRUE(TranscriptLines("in").empty());
}

TEST_F(ClientRoad, AClientThatIsNotRunningIsStartedAndGetsThePayloadOverTheChannel) {
  Install();
  OpenChannel();
  // No client runs yet, so the result 0 means that one was started and the payload is waiting for
  // it, not that the request was delivered.
  EXPECT_EQ(SendProfileRequestToClient(u"6;;", Type()), 0u);
  ASSERT_TRUE(WaitUntil([] { return IsToviClientWindowPresent(); }));
  // Only the named channel is brought up: the client's window comes before its channel, and a
  // tick in between would hand the payload over the window channel.
  ASSERT_TRUE(WaitUntil([&] {
    GetWinMsgChannel()->GetIPCAgent()->ConnectChannel();
    return m_sink.m_got.size() >= 1;
  }));
  EXPECT_EQ(m_sink.m_got[0].nAction, 6u);
  const auto in = TranscriptLines("in");
  // The launch URL carries just the action; the text of the request follows over the channel as a
  // second line. The started client logs both, in that order.
  ASSERT_GE(in.size(), 2u);
  EXPECT_EQ(in[0]["via"].asString(), "launch");
  EXPECT_EQ(in[0]["text"].asString(), "tovilaunch://win.launch?action=profile&");
  EXPECT_NE(in[1]["text"].asString().find("--uname=6%3b%3b"), std::string::npos);
  EXPECT_EQ(in[1]["via"].asString(), "ipc");  // the started client's own channel was found
}

// Holds the desktop's client start lock: a client the plug-in starts meanwhile waits (up to 10 s)
// and comes up only once the hold ends, so every request made during the hold has to wait for it.
class CHeldClientStart {
 public:
  // LOCK_NB makes the attempt fail at once if another process has the lock, and Held() then
  // reports false instead of the test hanging. O_CLOEXEC is needed because a flock lives as long
  // as any copy of its descriptor: a client started during the hold would inherit it and keep the
  // lock after Release.
  CHeldClientStart() {
    const std::string strPath = jvxwin::DesktopPath("", true) + "/ToviRXApp_HostWindow.lock";
    m_fd = open(strPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    m_bHeld = m_fd >= 0 && flock(m_fd, LOCK_EX | LOCK_NB) == 0;
  }
  ~CHeldClientStart() { Release(); }
  CHeldClientStart(const CHeldClientStart&) = delete;
  CHeldClientStart& operator=(const CHeldClientStart&) = delete;
  bool Held() const { return m_bHeld; }
  // Closing the descriptor gives up the lock. Setting it to -1 makes a second call do nothing, so
  // the destructor can run after an explicit Release without closing a number that has since been
  // given to another file.
  void Release() {
    if (m_fd >= 0) {
      close(m_fd);
      m_fd = -1;
    }
  }

 private:
  int m_fd = -1;
  bool m_bHeld = false;
};

// The payloads the client took over a channel (not its launch URLs), in the order it took them.
std::vector<std::string> ChannelPayloads() {
  std::vector<std::string> out;
  for (const Json::Value& line : TranscriptLines("in")) {
    if (line["via"].asString() != "launch") {
      out.push_back(line["text"].asString());
    }
  }
  return out;
}

// The space after the value is part of the search, so "6%3b%3b" does not match a longer value that
// merely starts with it. It also means that another option has to follow --uname in the payload.
bool HasUname(const std::string& strText, const char* szEncoded) {
  return strText.find(std::string("--uname=") + szEncoded + " ") != std::string::npos;
}

struct WaitingRow {
  const char* name;
  int nProductType;  // 2: a host without the named channel
  const char* szVia;
};

std::ostream& operator<<(std::ostream& os, const WaitingRow& row) {
  return os << row.name;
}

class WaitingRequests : public ClientRoad, public ::testing::WithParamInterface<WaitingRow> {
 protected:
  // A tick that brings up only the row's channel: with both, the window channel can come up
  // first and be closed again while an answer to it is still on its way.
  bool WaitOnRowChannel(const std::function<bool()>& fnDone) {
    // The agent exists only on hosts with the named channel, so its presence picks the branch: the
    // NamedChannel row connects the agent, the CopyData row makes the window.
    return WaitUntil([&] {
      CWinMsgChannel* pChannel = GetWinMsgChannel();
      if (CQVOutlookPluginIPCAgent* pAgent = pChannel->GetIPCAgent()) {
        pAgent->ConnectChannel();
      } else {
        pChannel->AllocateWnd(&m_sink, nullptr);
      }
      return fnDone();
    });
  }
};

// Three requests are queued while the client is held back, and the middle one is withdrawn. After
// the hold the client must receive the first and the third, once each and in the order they were
// made.
TEST_P(WaitingRequests, ReachTheLateClientOnceInOrderAndAWithdrawnOneNever) {
  SetPluginProductType(GetParam().nProductType);
  Install();
  OpenChannel();
  CHeldClientStart hold;
  ASSERT_TRUE(hold.Held());
  // 0 means that no request was queued. Checking this first shows that the ticket read below
  // belongs to this test's own request.
  EXPECT_EQ(TakeQueuedRequestTicket(), 0u);
  ASSERT_EQ(SendProfileRequestToClient(u"6;;", Type()), 0u);
  // The ticket is fetched straight after its request, because reading it also clears it and the
  // next queued request sets a new one.
  const uint64_t nFirst = TakeQueuedRequestTicket();
  EXPECT_EQ(TakeQueuedRequestTicket(), 0u);  // read once
  ASSERT_EQ(SendScheduleRequestToClient(u"3;8150000001;msOutlook;0;;", Type(), 3), 0u);
  const uint64_t nWithdrawn = TakeQueuedRequestTicket();
  ASSERT_EQ(SendScheduleRequestToClient(u"4;8150000002;msOutlook;0;;", Type(), 4), 0u);
  const uint64_t nLast = TakeQueuedRequestTicket();
  EXPECT_NE(nFirst, 0u);
  EXPECT_NE(nWithdrawn, 0u);
  EXPECT_NE(nLast, 0u);
  EXPECT_NE(nFirst, nWithdrawn);
  EXPECT_NE(nWithdrawn, nLast);
  // A ticket can be withdrawn once: the second attempt finds nothing, and 0 names no request at
  // all.
  EXPECT_TRUE(WithdrawQueuedRequest(nWithdrawn));
  EXPECT_FALSE(WithdrawQueuedRequest(nWithdrawn));
  EXPECT_FALSE(WithdrawQueuedRequest(0));
  EXPECT_FALSE(IsToviClientWindowPresent());
  EXPECT_TRUE(ChannelPayloads().empty());

  hold.Release();
  // Two separate waits are needed. The queue is empty as soon as the requests have been sent,
  // while their answers come back later.
  ASSERT_TRUE(WaitOnRowChannel([] { return !GetPluginImpHelper()->HasWaitingRequests(); }));
  ASSERT_TRUE(WaitOnRowChannel([&] { return m_sink.m_got.size() >= 2; }));
  EXPECT_FALSE(WithdrawQueuedRequest(nLast));  // sent: too late to withdraw
  const std::vector<std::string> payloads = ChannelPayloads();
  // Two payloads out of three requests: the one with 8150000001 was withdrawn and must not appear.
  ASSERT_EQ(payloads.size(), 2u);
  EXPECT_TRUE(HasUname(payloads[0], "6%3b%3b")) << payloads[0];
  EXPECT_TRUE(HasUname(payloads[1], "4%3b8150000002%3bmsOutlook%3b0%3b%3b")) << payloads[1];
  for (const Json::Value& line : TranscriptLines("in")) {
    if (line["via"].asString() != "launch") {
      EXPECT_EQ(line["via"].asString(), GetParam().szVia);
    }
  }
  EXPECT_EQ(m_sink.m_got[0].nAction, 6u);
  EXPECT_EQ(m_sink.m_got[1].nAction, 4u);
}

TEST_F(ClientRoad, ClosingTheChannelDropsTheWaitingRequests) {
  Install();
  OpenChannel();
  CHeldClientStart hold;
  ASSERT_TRUE(hold.Held());
  ASSERT_EQ(SendProfileRequestToClient(u"6;;", Type()), 0u);
  const uint64_t nTicket = TakeQueuedRequestTicket();
  ASSERT_NE(nTicket, 0u);
  // The hold is still in place, so the client cannot have taken the request; closing the channel
  // is what empties the queue. The ticket is then as good as unknown, and withdrawing it returns
  // false.
  EXPECT_EQ(TermIPCChannel(), 0u);
  EXPECT_FALSE(GetPluginImpHelper()->HasWaitingRequests());
  EXPECT_FALSE(WithdrawQueuedRequest(nTicket));
}

INSTANTIATE_TEST_SUITE_P(Channels,
                         WaitingRequests,
                         ::testing::Values(WaitingRow{"NamedChannel", 0, "ipc"},
                                           WaitingRow{"CopyData", 2, "copydata"}),
                         jvxtest::CaseName());

// The tests below install lambdas without captures, so the time and the collected lines have to be
// globals.
ULONGLONG g_nFakeNow = 0;
// Guards g_lines, since a line can be logged on the channel's thread while the test reads or
// clears the list.
std::mutex g_linesLock;
std::vector<std::u16string> g_lines;

TEST_F(ClientRoad, ARequestThatWaitedTooLongIsDroppedAndLogged) {
  g_nFakeNow = 50000;
  SetWaitingRequestClockForTesting([] { return g_nFakeNow; });
  {
    std::lock_guard<std::mutex> guard(g_linesLock);
    g_lines.clear();
  }
  SetConsoleLineObserverForTesting([](const std::u16string& strLine) {
    std::lock_guard<std::mutex> guard(g_linesLock);
    g_lines.push_back(strLine);
  });
  SetPluginProductType(2);  // the window channel only
  Install();
  OpenChannel();
  CHeldClientStart hold;
  ASSERT_TRUE(hold.Held());
  ASSERT_EQ(SendScheduleRequestToClient(u"4;8150000001;msOutlook;0;;", Type(), 4), 0u);
  const uint64_t nOld = TakeQueuedRequestTicket();
  // The clock moves by one so that the two requests fall on either side of the bound. Queued at
  // 50000 and 50001 and sent at 50001 + kMaxClientStartWaitMs, the first has waited one
  // millisecond more than the bound and the second exactly the bound.
  g_nFakeNow += 1;
  ASSERT_EQ(SendProfileRequestToClient(u"6;;", Type()), 0u);
  const uint64_t nKept = TakeQueuedRequestTicket();
  // The profile request has waited exactly the bound: it is kept; the older one is past it.
  g_nFakeNow += kMaxClientStartWaitMs;
  hold.Release();
  ASSERT_TRUE(WaitUntil([&] {
    Tick();
    return !GetPluginImpHelper()->HasWaitingRequests();
  }));
  ASSERT_TRUE(WaitForAnswers(1));
  // Neither ticket can be withdrawn any more, for different reasons: the old request was dropped,
  // the other one was sent.
  EXPECT_FALSE(WithdrawQueuedRequest(nOld));
  EXPECT_FALSE(WithdrawQueuedRequest(nKept));
  const std::vector<std::string> payloads = ChannelPayloads();
  ASSERT_EQ(payloads.size(), 1u);
  EXPECT_TRUE(HasUname(payloads[0], "6%3b%3b")) << payloads[0];
  std::vector<std::u16string> dropped;
  {
    std::lock_guard<std::mutex> guard(g_linesLock);
    for (const std::u16string& strLine : g_lines) {
      if (strLine.find(u"dropped request") != std::u16string::npos) {
        dropped.push_back(strLine);
      }
    }
  }
  // One line for the one request dropped; the request that was kept must not be reported.
  ASSERT_EQ(dropped.size(), 1u);
  EXPECT_NE(dropped[0].find(u" ERROR: "), std::u16string::npos);
  // The log line is UTF-16. A ticket printed in decimal is plain ASCII, so widening it character
  // by character is enough.
  const std::string strTicket = std::to_string(nOld);
  EXPECT_NE(dropped[0].find(u"request " + std::u16string(strTicket.begin(), strTicket.end()) +
                            u" (action 4)"),
            std::u16string::npos);
}

// The agent's lines name each message's type and length and an answer's action, as information;
// neither the request's text nor the answer's reaches a line.
TEST_F(ClientRoad, ChannelLinesCarryActionsAndLengthsNeverTexts) {
  {
    std::lock_guard<std::mutex> guard(g_linesLock);
    g_lines.clear();
  }
  SetConsoleLineObserverForTesting([](const std::u16string& strLine) {
    std::lock_guard<std::mutex> guard(g_linesLock);
    g_lines.push_back(strLine);
  });
  Install();
  Json::Value scenario(Json::objectValue);
  Json::Value boss(Json::objectValue);
  // The same marker goes into the client's answer and into the request text, so one search at the
  // end covers both directions.
  boss["hostId"] = "h1secret";
  scenario["bosses"].append(boss);
  WriteScenario(scenario);
  ASSERT_TRUE(m_client.Start(m_install.strProgram));
  OpenChannel();
  ASSERT_EQ(Type(), 2);
  EXPECT_EQ(SendBossSettingRequestToClient(2, Jvx::CStringT<char16_t>(u"13;h1secret")), 0u);
  ASSERT_TRUE(WaitForAnswers(1));
  std::vector<std::u16string> lines;
  {
    std::lock_guard<std::mutex> guard(g_linesLock);
    // Copied under the lock, so the searches below work on a fixed list even if the agent goes on
    // logging.
    lines = g_lines;
  }
  // Returns the first line that contains the part, or an empty string. A missing line therefore
  // fails the " INFO: " check below, while for the secret text the empty string is the result that
  // is wanted.
  const auto find = [&](const std::u16string& strPart) {
    for (const std::u16string& strLine : lines) {
      if (strLine.find(strPart) != std::u16string::npos) {
        return strLine;
      }
    }
    return std::u16string();
  };
  const std::u16string kHeads[] = {
      u"[CQVOutlookPluginIPCAgent::SendOutlookRequestMessage] actionID:13 length:",
      u"[CQVOutlookPluginIPCAgent::OnMessageReceived] type:40361 length:",
      u"[CQVOutlookPluginIPCAgent::Handle_ResponseMessage] ipcAction:13"};
  for (const std::u16string& strHead : kHeads) {
    const std::u16string strLine = find(strHead);
    EXPECT_NE(strLine.find(u" INFO: "), std::u16string::npos)
        << jvxwin::Utf16ToUtf8(strHead) << " in: " << jvxwin::Utf16ToUtf8(strLine);
  }
  EXPECT_EQ(find(u"h1secret"), u"");
}

// The result of each request kind by the state of the client.
enum class EState { NotInstalled, BadSignature, RunningNoChannel, RunningCopyData, Launched };

// One client state with the result expected for each of the seven request kinds; the index into
// expected is the nKind passed to Send.
struct ResultRow {
  const char* name;
  EState state;
  uint32_t expected[7];  // schedule, profile, getpac, list, start, boss, web
};
std::ostream& operator<<(std::ostream& os, const ResultRow& c) {
  return os << c.name;
}

class ResultCodes : public ClientRoad, public ::testing::WithParamInterface<ResultRow> {
 protected:
  // The case order is tied to the columns of ResultRow::expected and to the list of actions
  // checked for the RunningCopyData row, so a new kind has to be added in all three places.
  uint32_t Send(int nKind, int nChannel) {
    switch (nKind) {
      case 0:
        return SendScheduleRequestToClient(u"4;8150000001;msOutlook;0;;", nChannel, 4);
      case 1:
        return SendProfileRequestToClient(u"6;;", nChannel);
      case 2:
        return SendGetPacRequestToClient(nChannel);
      case 3:
        return SendScheduleForListRequestToClient(nChannel,
                                                  Jvx::CStringT<char16_t>(u"ScheduleFor"));
      case 4:
        return StartMeetingWithClient(3, nChannel);
      case 5:
        return SendBossSettingRequestToClient(nChannel, Jvx::CStringT<char16_t>(u"13;h1"));
      default:
        return SendWebServiceRequestToClient(nChannel, Jvx::CStringT<char16_t>(u"q=1"));
    }
  }
};

TEST_P(ResultCodes, ByKindAndClientState) {
  const ResultRow& row = GetParam();
  // Without the named channel the type can be only 1 or 3, which are the two values passed to Send
  // below.
  SetPluginProductType(2);
  if (row.state == EState::BadSignature) {
    Install("Elsewhere Software Ltd");
  } else if (row.state != EState::NotInstalled) {
    Install();
  }
  // The other states have no client running at this point: none is installed, its signature is
  // refused, or the requests themselves are to start it.
  if (row.state == EState::RunningNoChannel || row.state == EState::RunningCopyData) {
    ASSERT_TRUE(m_client.Start(m_install.strProgram));
  }
  OpenChannel();
  jvxwin::ClearMessageBoxHistory();
  const int nChannel = row.state == EState::RunningCopyData ? 1 : 3;
  if (row.state == EState::RunningNoChannel) {
    // OpenChannel has found the running client, so the type is forced back to 3 to get a client
    // that runs but has no channel.
    GetWinMsgChannel()->SetChannelType(3);
  }
  for (int nKind = 0; nKind < 7; ++nKind) {
    EXPECT_EQ(Send(nKind, nChannel), row.expected[nKind]) << "kind " << nKind;
    // Only a schedule or profile request that started the client waits for it.
    const bool bQueued = row.state == EState::Launched && nKind <= 1;
    EXPECT_EQ(TakeQueuedRequestTicket() != 0, bQueued) << "kind " << nKind;
    if (row.state == EState::Launched) {
      // Each kind meets a client that is not running.
      EndClientsStartedFrom(m_install.strProgram);
      // The window has to be gone before the next kind is sent, or that request would find a
      // client still running and not start one.
      ASSERT_TRUE(WaitUntil([] { return !IsToviClientWindowPresent(); }));
      // The client that this request waited for has been ended, so the request is dropped here and
      // cannot reach the client started for the next kind.
      GetPluginImpHelper()->ClearWaitingRequests();
    }
  }
  if (row.state == EState::RunningCopyData) {
    std::vector<uint32_t> actions;
    for (const Json::Value& line : TranscriptLines("in")) {
      actions.push_back(line["action"].asUInt());
    }
    // One action per kind, in the order sent: 4 schedule, 6 profile, 9 PAC, 11 list, 2 start, 13
    // boss, 16 web. The start request passes 3 and goes out as action 2 with the launch type
    // groupVideo.
    EXPECT_EQ(actions, (std::vector<uint32_t>{4, 6, 9, 11, 2, 13, 16}));
    const std::string strSender = GetWinMsgChannel()->GetSenderId();
    const auto in = TranscriptLines("in");
    // List and boss requests carry the sender id in front of their own text, separated by ";".
    EXPECT_EQ(in.at(3)["text"].asString(), strSender + ";ScheduleFor");
    EXPECT_EQ(in.at(5)["text"].asString(), strSender + ";13;h1");
    EXPECT_NE(in.at(4)["text"].asString().find("--launchtype=groupVideo"), std::string::npos);
  }
  if (row.state == EState::BadSignature) {
    // Each refused start told the user, with an OK box.
    const auto boxes = jvxwin::MessageBoxHistory();
    // Four of the seven kinds try to start a client: schedule, profile, PAC and start, the ones
    // that give 0 in the Launched row. List, boss and web give 5 in both rows and bring up no box.
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_EQ(boxes[0].vecButtons, std::vector<int>{IDOK});
    EXPECT_FALSE(IsToviClientWindowPresent());
  }
}

// Read across the rows, the same request fails differently by cause: 2 when nothing is installed,
// and 999 for all kinds when the client runs without a channel. After a refused signature the
// result depends on the kind: 8 for profile and start, 999 for schedule and PAC, 5 for the rest.
INSTANTIATE_TEST_SUITE_P(
    Table,
    ResultCodes,
    ::testing::Values(ResultRow{"NotInstalled", EState::NotInstalled, {2, 2, 2, 2, 2, 2, 2}},
                      ResultRow{"BadSignature", EState::BadSignature, {999, 8, 999, 5, 8, 5, 5}},
                      ResultRow{"RunningNoChannel",
                                EState::RunningNoChannel,
                                {999, 999, 999, 999, 999, 999, 999}},
                      ResultRow{"RunningCopyData", EState::RunningCopyData, {0, 0, 0, 0, 0, 0, 0}},
                      ResultRow{"Launched", EState::Launched, {0, 0, 0, 5, 0, 5, 5}}),
    jvxtest::CaseName());

TEST_F(ClientRoad, AJoinReachesTheRunningClientOverTheChannelOrStartsIt) {
  // Has to come before Install: the result 2 is that of a machine without the client, even though
  // the caller names channel 1.
  EXPECT_EQ(JoinMeetingWithClient("123456789", 1), 2u);  // no client installed
  SetPluginProductType(2);
  Install();
  // A null and an empty number are both turned down with 1, and no client is started for them, so
  // the join below still meets one that is not running.
  EXPECT_EQ(JoinMeetingWithClient(nullptr, 1), 1u);
  EXPECT_EQ(JoinMeetingWithClient("", 1), 1u);
  // Not running: the client starts with the join on its command line.
  EXPECT_EQ(JoinMeetingWithClient("123456789", 3), 0u);
  ASSERT_TRUE(WaitUntil([] { return IsToviClientWindowPresent(); }));
  // Reads the client's notes of the meetings it joined, not the messages it received, so a number
  // in the list shows that the join was carried out.
  auto joins = [] {
    std::vector<std::string> numbers;
    for (const Json::Value& line : TranscriptLines("note")) {
      if (line["note"].asString() == "join") {
        numbers.push_back(line["text"].asString());
      }
    }
    return numbers;
  };
  ASSERT_TRUE(WaitUntil([&] { return joins().size() == 1; }));
  EXPECT_EQ(TranscriptLines("in").at(0)["text"].asString(),
            "tovilaunch://win.launch?action=join&confno=123456789&");
  // Running: over the channel, and the joined meeting is the one an invite answers.
  OpenChannel();
  ASSERT_EQ(Type(), 1);
  EXPECT_EQ(JoinMeetingWithClient("555000111", 1), 0u);
  ASSERT_TRUE(WaitUntil([&] { return joins().size() == 2; }));
  EXPECT_EQ(joins()[1], "555000111");
  // The invite request names no meeting. The answer has to contain 555000111, the second join, and
  // not the number the client was started with.
  EXPECT_EQ(SendInviteRequestToClient(1), 0u);
  ASSERT_TRUE(WaitForAnswers(1));
  EXPECT_EQ(m_sink.m_got[0].nAction, 8u);
  EXPECT_NE(m_sink.m_got[0].strText.find(u"555000111"), std::u16string::npos);
  EndClientsStartedFrom(m_install.strProgram);
}

TEST_F(ClientRoad, EmptyAndOversizedRequestTexts) {
  Install();
  OpenChannel();
  EXPECT_EQ(SendScheduleRequestToClient(u"", 3, 4), 998u);
  EXPECT_EQ(SendProfileRequestToClient(u"", 3), 998u);
  // Each u'x' takes one byte in UTF-8, so this text is exactly one byte over the limit.
  const std::u16string strHuge(CPluginImpHelper::kMaxValueBytes + 1, u'x');
  EXPECT_EQ(SendScheduleRequestToClient(strHuge.c_str(), 3, 1), 999u);
  EXPECT_EQ(SendBossSettingRequestToClient(3, Jvx::CStringT<char16_t>(strHuge.c_str())), 5u);
  EXPECT_FALSE(IsToviClientWindowPresent());  // nothing was started for them
}

TEST_F(ClientRoad, ChannelEntryPoints) {
  // Whether a channel object exists here depends on the tests that ran before, so the check ties
  // the two together: 999 exactly when there is none.
  EXPECT_EQ(TermIPCChannel() == 999u, GetWinMsgChannel() == nullptr);
  OpenChannel();
  CRoadSink other;
  // A second Init replaces the sink while the channel stays open; no closing call is needed in
  // between.
  EXPECT_EQ(InitIPCChannel(&other, nullptr), 0u);
  EXPECT_EQ(GetWinMsgChannel()->GetSink(), &other);
  EXPECT_EQ(TermIPCChannel(), 0u);
  // Closing leaves the channel object in place but empties it: no sink, no agent, and the sender
  // id back at "0". The sink must be let go here, because other is a local that dies with the
  // test.
  EXPECT_EQ(GetWinMsgChannel()->GetSink(), nullptr);
  EXPECT_EQ(GetWinMsgChannel()->GetIPCAgent(), nullptr);
  EXPECT_EQ(GetWinMsgChannel()->GetSenderId(), "0");
}

}  // namespace
