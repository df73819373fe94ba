/*
 * Gives each test a service in g_pToviService, driven by a virtual clock instead of real time.
 * SetUp loads the resource package and starts the string bank from it. A test may then install a
 * signed client, start the service and step it with Ticks. TearDown stops the service before the
 * clients, and frees the package last.
 */
#pragma once
// What the request service's tests share: a prefix with the resource package's strings, a
// service of their own and a feedback object that records what reaches it.

#include <common/ClientRequests.h>
#include <common/FileSignature.h>
#include <common/HostInfo.h>
#include <common/PluginImpHelper.h>
#include <common/ResourceLoader.h>
#include <common/WinMsgChannel.h>
#include <gtest/gtest.h>
#include <strbank/strbank.h>
#include <win/utf.h>
#include <windows.h>

#include <string>
#include <thread>
#include <vector>

#include "ToviService.h"
#include "jvxtest/HighContrast.h"
#include "jvxtest/TempDir.h"
#include "meetingclient/TestClient.h"

namespace servicetest {

struct CFeedback {
  int nAction;
  std::u16string strText;
  std::thread::id thread;
};

class CRecorder : public IToviServiceCallback {
 public:
  // Stores the entry before calling m_fnOnFeedback, so the hook can already read it in m_got. A
  // null text is stored as an empty one.
  void ToviFeedback(int nAction, const char16_t* szText) override {
    m_got.push_back({nAction, szText ? szText : u"", std::this_thread::get_id()});
    if (m_fnOnFeedback) {
      m_fnOnFeedback();
    }
  }
  std::vector<CFeedback> m_got;
  std::function<void()> m_fnOnFeedback;
};

class ServiceTest : public jvxtest::PrefixTest {
 protected:
  // Tests force the window library's high-contrast mode; each test's forcing ends with it.
  jvxtest::HighContrastGuard m_highContrast;
  void SetUp() override {
    // Verified processes are remembered beyond a single test, so each test starts without them.
    ResetVerifiedClientProcesses();
    const std::u16string path = jvxwin::Utf8ToUtf16(KOPRC_PACKAGE);
    // Loaded as data only: its resources can be read, but none of its code runs.
    m_hRes = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(nullptr, m_hRes);
    ASSERT_NE(0, StrbankStartup(m_hRes, 5000));
    jvxwin::ClearMessageBoxHistory();
  }
  void TearDown() override {
    StopService();
    m_client.Stop();
    // An empty path means the test never installed a client.
    if (!m_install.strProgram.empty()) {
      toviclient::testing::EndClientsStartedFrom(m_install.strProgram);
    }
    GetPluginImpHelper()->ClearWaitingRequests();
    SetPluginProductType(0);
    jvxwin::SetMessageBoxHook({});
    jvxwin::UseVirtualClock(false);
    if (m_hRes) {
      FreeLibrary(m_hRes);
    }
  }
  void StartService() {
    ASSERT_EQ(nullptr, g_pToviService);
    g_pToviService = new CToviService;
  }
  // Also fine without a service, as deleting null does nothing; TearDown relies on that.
  void StopService() {
    delete g_pToviService;
    g_pToviService = nullptr;
  }
  void Install(const std::string& strSigner = toviclient::testing::kTestSignerName,
               bool bTrusted = true,
               toviclient::CInstallOptions options = {}) {
    m_install = toviclient::testing::InstallSignedClient(
        options, strSigner, toviclient::testing::kTestRootName, bTrusted);
    ASSERT_TRUE(m_install.bOk) << m_install.strError;
  }
  // Ticks of the service on the virtual clock.
  static void Ticks(int n) {
    // Advances one timer period at a time, so the service gets n separate ticks instead of one
    // long jump.
    for (int i = 0; i < n; ++i) {
      jvxwin::Advance(CToviService::kTimerMs);
    }
  }
  // Slots in the list can be null and are not counted. Needs a started service.
  static size_t Queued() {
    size_t n = 0;
    for (const auto& p : g_pToviService->Requests()) {
      n += p ? 1 : 0;
    }
    return n;
  }

  HMODULE m_hRes = nullptr;
  toviclient::CInstallResult m_install;
  toviclient::testing::CClientProcess m_client;
};

}  // namespace servicetest
