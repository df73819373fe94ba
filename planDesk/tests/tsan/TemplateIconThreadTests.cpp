// The template icons' download thread under ThreadSanitizer: batches started from the
// user-interface thread while one runs, raised batch ids that stop a running batch, and the
// files the threads write, all against a local HTTPS server.

#include <gtest/gtest.h>
#include <win/utf.h>
#include <windows.h>

#include <filesystem>
#include <fstream>

#include "jvxtest/LocalHttpsServer.h"
#include "jvxtest/TempDir.h"
#include "jvxtest/TestCa.h"
#include "settings/SummaryTemplates.h"

namespace {

// Runs the icon downloader against a local HTTPS server and checks what its thread leaves in the
// cache folder. SetUp prepares the server and the folder, and Job builds a batch whose files go
// there. A test sets slow routes, makes the batch id current, starts the batch and waits for the
// downloader to be idle before it looks at the files; looking earlier would race with the thread.
typedef Jvx::CStringT<char16_t> W;

// Turns "cache\icon0.png" into "cache/icon0.png" for std::filesystem. Going byte by byte is sound
// in UTF-8, where a backslash byte is never part of a longer character.
std::filesystem::path Native(const W& path) {
  std::string s = jvxwin::Utf16ToUtf8(path.c_str());
  for (auto& ch : s) {
    if (ch == '\\') {
      ch = '/';
    }
  }
  return s;
}

class TemplateIconThread : public jvxtest::PrefixTest {
 protected:
  void SetUp() override {
    m_ca = std::make_unique<jvxtest::CTestCa>(jvxtest::CTestCa::Create());
    m_server = std::make_unique<jvxtest::CLocalHttpsServer>(
        *m_ca, std::vector<std::string>{"icons.tovicdn.com"});
    m_folder = GetTemplateIconCacheFolder();
    ASSERT_FALSE(m_folder.IsEmpty());
    ASSERT_TRUE(CreateFolderPath(m_folder));
  }
  // Names start again at icon0 for each job, so successive batches aim at the same addresses and
  // the same files.
  std::unique_ptr<TemplateIconDownloadJob> Job(uint32_t nBatch, int nIcons) {
    auto job = std::make_unique<TemplateIconDownloadJob>();
    job->nBatchId = nBatch;
    for (int i = 0; i < nIcons; ++i) {
      const std::string name = "icon" + std::to_string(i);
      job->vecItems.emplace_back(
          jvxwin::Utf8ToUtf16("https://icons.tovicdn.com/" + name + ".png").c_str(),
          m_folder + jvxwin::Utf8ToUtf16(name + ".png").c_str());
    }
    return job;
  }

  // Declared before the server, which is built from it, so the server is destroyed first.
  std::unique_ptr<jvxtest::CTestCa> m_ca;
  std::unique_ptr<jvxtest::CLocalHttpsServer> m_server;
  W m_folder;
};

TEST_F(TemplateIconThread, BatchesRunOneAtATimeAndLandWhole) {
  jvxtest::CLocalHttpsServer::SRoute slow{200, {}, std::string(50000, 'i')};
  slow.mode = jvxtest::CLocalHttpsServer::EBodyMode::Slow;
  for (int i = 0; i < 4; ++i) {
    m_server->SetRoute("/icon" + std::to_string(i) + ".png", slow);
  }
  auto downloader = std::make_shared<CTemplateIconDownloader>();
  // Raising the id before Start makes the new batch the current one while an earlier one may still
  // run. Five batches share four files, so two threads at once would show in MostAtOnce.
  for (uint32_t batch = 1; batch <= 5; ++batch) {
    downloader->SetCurrentBatch(batch);
    ASSERT_TRUE(downloader->Start(Job(batch, 4)));
  }
  ASSERT_TRUE(downloader->WaitIdle(std::chrono::minutes(1)));
  EXPECT_EQ(downloader->MostAtOnce(), 1);
  for (int i = 0; i < 4; ++i) {
    const W path = m_folder + jvxwin::Utf8ToUtf16("icon" + std::to_string(i) + ".png").c_str();
    // Ends the test on a missing file, because file_size would throw for it.
    ASSERT_TRUE(IsExistingFile(path)) << i;
    EXPECT_EQ(std::filesystem::file_size(Native(path)), 50000u);
  }
}

TEST_F(TemplateIconThread, ARaisedBatchStopsTheRunningOne) {
  jvxtest::CLocalHttpsServer::SRoute slow{200, {}, std::string(200000, 'i')};
  slow.mode = jvxtest::CLocalHttpsServer::EBodyMode::Slow;
  for (int i = 0; i < 3; ++i) {
    m_server->SetRoute("/icon" + std::to_string(i) + ".png", slow);
  }
  auto downloader = std::make_shared<CTemplateIconDownloader>();
  downloader->SetCurrentBatch(1);
  ASSERT_TRUE(downloader->Start(Job(1, 3)));
  // Makes sure batch 1 has really begun; otherwise the raised id might stop it before its first
  // request. No batch 2 is started, so only the id can cut the work short.
  ASSERT_TRUE(m_server->WaitForRequests(1));
  downloader->SetCurrentBatch(2);
  ASSERT_TRUE(downloader->WaitIdle(std::chrono::minutes(1)));
  // However far the batch got, what it left in the cache is whole: no partial file, no
  // download folder.

  for (const auto& entry : std::filesystem::directory_iterator(Native(m_folder))) {
    // An empty folder passes too, as the batch may stop before its first file is complete.
    ASSERT_TRUE(entry.is_regular_file()) << entry.path();
    EXPECT_EQ(entry.file_size(), 200000u) << entry.path();
  }
}

}  // namespace
