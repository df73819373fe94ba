// A process that exits while a template icon download runs: the arguments are the icons'
// https addresses. Exits 0 from inside the download; 2 when the download never began; 5 when a
// thread started after main began still runs when the exit reaches its last handler.

#include <unistd.h>
#include <win/utf.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

#include "jvxtest/Wait.h"
#include "settings/SummaryTemplates.h"

namespace {

typedef Jvx::CStringT<char16_t> W;

std::filesystem::path NativePath(const W& path) {
  std::string s = jvxwin::Utf16ToUtf8(path.c_str());
  for (auto& ch : s) {
    if (ch == '\\') {
      ch = '/';
    }
  }
  return s;
}

// A file is being written: its download folder exists beside the cache files.
bool DownloadFolderExists(const std::filesystem::path& folder) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    if (entry.path().filename().string().rfind(".part-", 0) == 0) {
      return true;
    }
  }
  return false;
}

size_t ThreadCount() {
  size_t n = 0;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator("/proc/self/task", ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    ++n;
  }
  return n;
}

size_t g_nThreadsAtStart = 0;

// Registered before anything else of main, so the exit runs it after every later handler and
// destructor: by then no download thread may be left.
void CheckNoThreadIsLeft() {
  if (ThreadCount() > g_nThreadsAtStart) {
    constexpr char kText[] = "a download thread still runs at the end of the exit\n";
    (void)!write(2, kText, sizeof kText - 1);
    _exit(5);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // A first thread, joined at once: a sanitizer's helper thread that comes with the process's
  // first thread is then part of the count.
  std::thread([] {}).join();
  g_nThreadsAtStart = ThreadCount();
  std::atexit(CheckNoThreadIsLeft);
  // Held by a global, as a window of the module would be: the exit destroys it.
  static std::shared_ptr<CTemplateIconDownloader> s_pDownloader =
      std::make_shared<CTemplateIconDownloader>();
  const W folder = GetTemplateIconCacheFolder();
  if (folder.IsEmpty() || !CreateFolderPath(folder)) {
    return 3;
  }
  auto job = std::make_unique<TemplateIconDownloadJob>();
  job->nBatchId = 1;
  for (int i = 1; i < argc; ++i) {
    job->vecItems.emplace_back(
        W(jvxwin::Utf8ToUtf16(argv[i]).c_str()),
        folder + jvxwin::Utf8ToUtf16("icon" + std::to_string(i) + ".png").c_str());
  }
  s_pDownloader->SetCurrentBatch(1);
  if (!s_pDownloader->Start(std::move(job))) {
    return 4;
  }
  if (!jvxtest::WaitUntil([&] { return DownloadFolderExists(NativePath(folder)); })) {
    return 2;
  }
  std::exit(0);
}
