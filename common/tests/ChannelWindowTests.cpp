// The plug-in's message window and the IPC agent's listener, driven in-process.
#include <gtest/gtest.h>
#include <windows.h>
#include <wqt_ipc/OutlookMessages.h>

#include <thread>

#include "common/ClientRequests.h"
#include "common/FileSignature.h"
#include "common/HostInfo.h"
#include "common/WinMsgChannel.h"
#include "jvxtest/TempDir.h"
#include "meetingclient/TestClient.h"

namespace {

// A null text and an empty one are both stored as u"", so bNull keeps the difference that the
// tests ask for.
struct CGot {
  uint32_t nAction;
  bool bNull;
  std::u16string strText;
};

class CSink : public IToviOutlookPluginIPCSink {
 public:
  void IPCActionReceived(uint32_t nAction, const char16_t* szText) override {
    m_got.push_back({nAction, szText == nullptr, szText != nullptr ? szText : u""});
  }
  std::vector<CGot> m_got;
};

// Read by TrustForTest on each check, so a test can turn a sender from accepted to refused without
// installing another check.
bool g_bTrustEveryone = true;
bool TrustForTest(DWORD) {
  return g_bTrustEveryone;
}

class ChannelWindow : public jvxtest::PrefixTest {
 protected:
  void SetUp() override {
    // The check is replaced before the channel is opened, because the client started below is the
    // bare built program and the messages come from the test itself.
    SetClientProcessCheckForTesting(&TrustForTest);
    g_bTrustEveryone = true;
    SetPluginProductType(2);
    // The window is made only while a client window exists.
    ASSERT_TRUE(m_client.Start(toviclient::testing::BuiltClientProgram()));
    // The channel object outlives a test. If an earlier one left it behind, it is set back to type
    // 3, no channel, and initialised with this test's sink; otherwise InitIPCChannel makes it.
    if (CWinMsgChannel* pChannel = GetWinMsgChannel()) {
      pChannel->SetChannelType(3);
      pChannel->Init(&m_sink, nullptr);
    } else {
      InitIPCChannel(&m_sink, nullptr);
    }
    m_hWnd = GetWinMsgChannel()->GetMsgWindow();
    ASSERT_NE(m_hWnd, nullptr);
  }
  void TearDown() override {
    TermIPCChannel();
    // The check and the product type belong to the process, not to the fixture, so both are put
    // back for later tests.
    SetClientProcessCheckForTesting(nullptr);
    SetPluginProductType(0);
  }
  // SendMessageW returns only after the window has handled the message, so the local struct and
  // pData live long enough and the result is the window's own: 0 for a message taken, 1 for one
  // refused.
  LRESULT Deliver(ULONG_PTR nAction, const void* pData, DWORD cbData) {
    COPYDATASTRUCT cds{nAction, cbData, const_cast<void*>(pData)};
    return SendMessageW(m_hWnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
  }

  toviclient::testing::CClientProcess m_client;
  CSink m_sink;
  HWND m_hWnd = nullptr;
};

// A number outside the accepted ones is not dropped: the sink is still called with the text, and
// only the action becomes 0. So 8 arrives as 8, while 7 and 999 arrive as 0.
TEST_F(ChannelWindow, ActionsOutsideTheListArriveAsZero) {
  struct {
    ULONG_PTR nData;
    uint32_t nExpected;
  } cases[] = {{1, 1},  {4, 4},  {6, 6},  {8, 8},  {16, 16}, {7, 0},
               {10, 0}, {12, 0}, {14, 0}, {15, 0}, {17, 0},  {999, 0}};
  for (const auto& c : cases) {
    m_sink.m_got.clear();
    EXPECT_EQ(Deliver(c.nData, "answer", 7), 0);
    ASSERT_EQ(m_sink.m_got.size(), 1u) << c.nData;
    EXPECT_EQ(m_sink.m_got[0].nAction, c.nExpected) << c.nData;
    EXPECT_EQ(m_sink.m_got[0].strText, u"answer");
  }
}

TEST_F(ChannelWindow, TextsUpToTheirNulAndEmptyOnesAsNull) {
  // The 11 bytes are five of UTF-8 text, a NUL, the four of "tail" and the closing NUL. The text
  // ends at the first NUL, so three characters arrive and "tail" does not.
  EXPECT_EQ(Deliver(9, "\xc3\xa9t\xc3\xa9\0tail", 11), 0);
  EXPECT_EQ(Deliver(9, "", 1), 0);
  EXPECT_EQ(Deliver(9, nullptr, 0), 0);
  ASSERT_EQ(m_sink.m_got.size(), 3u);
  EXPECT_EQ(m_sink.m_got[0].strText, u"\u00e9t\u00e9");
  EXPECT_TRUE(m_sink.m_got[1].bNull);
  EXPECT_TRUE(m_sink.m_got[2].bNull);
}

TEST_F(ChannelWindow, RefusedSendersAndAClearedSinkReachNobody) {
  g_bTrustEveryone = false;
  EXPECT_EQ(Deliver(9, "forged", 7), 1);
  g_bTrustEveryone = true;
  // Trust is restored first, so the second refusal can come only from the missing sink.
  GetWinMsgChannel()->SetSink(nullptr);
  EXPECT_EQ(Deliver(9, "late", 5), 1);
  EXPECT_TRUE(m_sink.m_got.empty());
}

TEST(IpcAgentListener, ResponsesGoToTheSinkOnlyThroughTheUiThreadsQueue) {
  jvxtest::TempPrefix prefix;
  CSink sink;
  CQVOutlookPluginIPCAgent agent;  // no client: no channel, but the hand-over window
  agent.SetSink(&sink);
  EXPECT_EQ(agent.SendOutlookRequestMessage(u"x", 9), 999u);
  EXPECT_EQ(agent.SendStartMeetingRequestMessage(u"x"), 999u);

  CWQMBMessage_OutlookResponse response;
  response.SetIPCAction(13);
  response.SetResponseInfo("{\"bosses\":[]}");
  std::unique_ptr<Jvx::JvxMQ_Msg> good(response.MakeMsg());
  Jvx::JvxMQ_Msg broken(CWQMBMessage_OutlookResponse::kMsgType, "\x01");
  Jvx::JvxMQ_Msg hello(wqt_ipc::kMsgTypeHello, std::string(4, '\0'));
  std::thread channelThread([&] {
    // Three of the four messages must vanish without a sink call: a response whose body cannot be
    // read, a message of another type, and a null pointer. The good one comes last, so its arrival
    // shows that the others did not stop the agent.
    agent.OnMessageReceived(&broken, broken.GetType());
    agent.OnMessageReceived(&hello, hello.GetType());
    agent.OnMessageReceived(nullptr, CWQMBMessage_OutlookResponse::kMsgType);
    agent.OnMessageReceived(good.get(), good->GetType());
  });
  // Joining first means that all four calls are over when the sink is checked, and that the sink
  // is not read while another thread could write to it.
  channelThread.join();
  EXPECT_TRUE(sink.m_got.empty());  // nothing reaches the sink on the channel's thread
  // The hand-over completes only while this thread waits here, which is why the sink was still
  // empty right after the join.
  ASSERT_TRUE(toviclient::testing::WaitUntil([&] { return !sink.m_got.empty(); }));
  ASSERT_EQ(sink.m_got.size(), 1u);
  EXPECT_EQ(sink.m_got[0].nAction, 13u);
  EXPECT_EQ(sink.m_got[0].strText, u"{\"bosses\":[]}");
}

}  // namespace
