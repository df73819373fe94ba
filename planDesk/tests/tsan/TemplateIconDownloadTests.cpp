// The icon download thread ends with its owner: a settings window that is destroyed while its
// icons download, and a process that exits while a download runs, against the local HTTPS server
// in slow-body mode.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <win/utf.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "jvxtest/LocalHttpsServer.h"
#include "jvxtest/TempDir.h"
#include "jvxtest/TestCa.h"
#include "scheduler/GlobalInfo.h"
#include "settings/DuiSettingWnd.h"
#include "settings/SummaryTemplates.h"

extern char** environ;

namespace {

typedef Jvx::CStringT<char16_t> W;

// Enough slow icons that a batch is still running whenever the test acts on it.
constexpr int kSlowIcons = 20;
constexpr size_t kSlowIconBytes = 200000;

std::string SlowIconUrl(int i) {
  return "https://icons.tovicdn.com/slow" + std::to_string(i) + ".png";
}

class TemplateIconDownload : public jvxtest::PrefixTest {
 protected:
  void SetUp() override {
    m_ca = std::make_unique<jvxtest::CTestCa>(jvxtest::CTestCa::Create());
    m_server = std::make_unique<jvxtest::CLocalHttpsServer>(
        *m_ca, std::vector<std::string>{"icons.tovicdn.com"});
    jvxtest::CLocalHttpsServer::SRoute slow{200, {}, std::string(kSlowIconBytes, 'i')};
    slow.mode = jvxtest::CLocalHttpsServer::EBodyMode::Slow;
    for (int i = 0; i < kSlowIcons; ++i) {
      m_server->SetRoute("/slow" + std::to_string(i) + ".png", slow);
    }
  }

  // The template-list answer of kSlowIcons templates, each with its slow icon.
  static W SlowTemplates() {
    std::string json = R"({"status":true,"templates":[)";
    for (int i = 0; i < kSlowIcons; ++i) {
      json += (i ? "," : "") + std::string(R"({"id":"t)") + std::to_string(i) +
              R"(","name":"T","iconUrl":")" + SlowIconUrl(i) + R"("})";
    }
    json += "]}";
    return W(jvxwin::Utf8ToUtf16(json).c_str());
  }

  std::unique_ptr<jvxtest::CTestCa> m_ca;
  std::unique_ptr<jvxtest::CLocalHttpsServer> m_server;
};

TEST_F(TemplateIconDownload, AClosedWindowStopsItsDownload) {
  auto pGlobal = std::make_unique<CGlobalInfo>();
  auto wnd = std::make_unique<CDuiSettingWnd>(W(), W(u"123"), HostInfo(), 0);
  wnd->m_bMeetingSummaryTemplateSupported = true;
  wnd->m_bAutoMeetingSummarySupported = true;
  wnd->ToviFeedback(16, SlowTemplates().c_str());
  const std::weak_ptr<CTemplateIconDownloader> downloader = wnd->IconDownloader();
  ASSERT_TRUE(m_server->WaitForRequests(1));
  ASSERT_TRUE(downloader.lock()->IsRunning());

  wnd.reset();

  // The thread has been joined within the stop's wait, and it let go of the downloader.
  EXPECT_EQ(UnjoinedTemplateIconThreads(), 0u);
  EXPECT_TRUE(downloader.expired());
  // The batch was stopped on its way, not waited for to its end.
  EXPECT_LT(m_server->Requests().size(), static_cast<size_t>(kSlowIcons));
}

TEST_F(TemplateIconDownload, AStoppedDownloaderRefusesNewBatches) {
  auto downloader = std::make_shared<CTemplateIconDownloader>();
  EXPECT_TRUE(downloader->Stop());
  auto job = std::make_unique<TemplateIconDownloadJob>();
  job->vecItems.emplace_back(W(jvxwin::Utf8ToUtf16(SlowIconUrl(0)).c_str()),
                             GetTemplateIconCacheFolder() + u"t0.png");
  EXPECT_FALSE(downloader->Start(std::move(job)));
  EXPECT_EQ(downloader->ThreadsStarted(), 0);
  EXPECT_TRUE(m_server->Requests().empty());
}

// The child is a program of its own (TEMPLATE_ICON_EXIT_CHILD): it starts a download of the slow
// icons from this server, waits until the first file is being written, and calls exit(0).
TEST_F(TemplateIconDownload, ExitWhileDownloadingIsClean) {
  const std::filesystem::path err = prefix() / "exit-child.err";
  std::vector<std::string> args{TEMPLATE_ICON_EXIT_CHILD};
  for (int i = 0; i < kSlowIcons; ++i) {
    args.push_back(SlowIconUrl(i));
  }
  std::vector<char*> argv;
  for (std::string& a : args) {
    argv.push_back(a.data());
  }
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  ASSERT_EQ(rc, 0);
  int nStatus = 0;
  ASSERT_EQ(waitpid(pid, &nStatus, 0), pid);
  std::ifstream in(err);
  const std::string strErr((std::istreambuf_iterator<char>(in)), {});
  ASSERT_TRUE(WIFEXITED(nStatus)) << "signal " << WTERMSIG(nStatus) << "\n" << strErr;
  EXPECT_EQ(WEXITSTATUS(nStatus), 0) << strErr;
  EXPECT_EQ(strErr.find("Sanitizer"), std::string::npos) << strErr;
  // The child was downloading when it exited.
  EXPECT_GE(m_server->Requests().size(), 1u);
}

}  // namespace
