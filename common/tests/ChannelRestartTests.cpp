// The client channel after its user is terminated: a second sink initialises it again as the
// first did, so its answers are not lost.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "common/ClientRequests.h"
#include "common/FileSignature.h"
#include "common/HostInfo.h"
#include "common/PluginImpHelper.h"
#include "common/WinMsgChannel.h"
#include "jvxtest/TempDir.h"
#include "meetingclient/TestClient.h"

namespace {

using namespace toviclient::testing;

// Records the action numbers alone, which is enough to tell which of two sinks an answer reached.
class CCountingSink : public IToviOutlookPluginIPCSink {
 public:
  void IPCActionReceived(uint32_t nAction, const char16_t*) override {
    m_vecActions.push_back(nAction);
  }
  std::vector<uint32_t> m_vecActions;
};

class ChannelRestart : public jvxtest::PrefixTest {
 protected:
  void SetUp() override { ResetVerifiedClientProcesses(); }
  void TearDown() override {
    TermIPCChannel();
    m_client.Stop();
    GetPluginImpHelper()->ClearWaitingRequests();
    // The rows set the product type for the whole process, so it goes back to 0 for the tests that
    // follow.
    SetPluginProductType(0);
  }
  CClientProcess m_client;
};

struct RestartRow {
  const char* name;
  int nProductType;
};
std::ostream& operator<<(std::ostream& os, const RestartRow& c) {
  return os << c.name;
}

class ChannelRestartRows : public ChannelRestart,
                           public ::testing::WithParamInterface<RestartRow> {};

TEST_P(ChannelRestartRows, ASecondSinkGetsAChannelAndItsAnswers) {
  SetPluginProductType(GetParam().nProductType);
  const toviclient::CInstallResult install = InstallSignedClient();
  ASSERT_TRUE(install.bOk);
  ASSERT_TRUE(m_client.Start(install.strProgram));
  CCountingSink first;
  ASSERT_EQ(0u, InitIPCChannel(&first, nullptr));
  // Ending the channel keeps the channel object: pChannel is fetched after this call and stays in
  // use for the second sink.
  ASSERT_EQ(0u, TermIPCChannel());
  CWinMsgChannel* pChannel = GetWinMsgChannel();
  ASSERT_NE(nullptr, pChannel);
  EXPECT_EQ(3, pChannel->GetChannelType());  // terminated: no channel is up
  EXPECT_EQ(nullptr, pChannel->GetIPCAgent());

  CCountingSink second;
  ASSERT_EQ(0u, InitIPCChannel(&second, nullptr));
  EXPECT_EQ(&second, pChannel->GetSink());
  // Product type 2 has no named channel and therefore no agent; type 0 must get a new agent, since
  // the terminated channel had none.
  EXPECT_EQ(GetParam().nProductType == 2, pChannel->GetIPCAgent() == nullptr);
  // Both channels are tried on each round because the row decides which can come up: 1 is the
  // window channel, 2 the named one. The agent is null in the copyData row, hence the check.
  ASSERT_TRUE(WaitUntil([&] {
    if (CQVOutlookPluginIPCAgent* pAgent = pChannel->GetIPCAgent()) {
      pAgent->ConnectChannel();
    }
    pChannel->AllocateWnd(&second, nullptr);
    const int n = pChannel->GetChannelType();
    return n == 1 || n == 2;
  }));
  EXPECT_EQ(0u, SendGetPacRequestToClient(pChannel->GetChannelType()));
  // The answer arrives some time after the request returns, so the first entry may be read only
  // after this wait.
  ASSERT_TRUE(WaitUntil([&] { return !second.m_vecActions.empty(); }));
  EXPECT_EQ(9u, second.m_vecActions[0]);
  // An answer here would mean that the channel still held the sink it was first initialised with.
  EXPECT_TRUE(first.m_vecActions.empty());
}

INSTANTIATE_TEST_SUITE_P(Hosts,
                         ChannelRestartRows,
                         ::testing::Values(RestartRow{"copyData", 2},
                                           RestartRow{"namedChannel", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
