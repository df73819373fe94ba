#pragma once
// Meeting-summary templates of the settings window: one template as the window keeps it, the
// icon cache under the user's temporary folder, and the worker that downloads icons into it.

#include <windows.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "common/PathApi.h"  // CreateFolderPath
#include "jvxkit/JvxString.h"

struct SummaryTemplateInfo {
  Jvx::CStringT<char16_t> id;
  Jvx::CStringT<char16_t> name;
  Jvx::CStringT<char16_t> description;
  Jvx::CStringT<char16_t> iconUrl;
  Jvx::CStringT<char16_t> localIconPath;
  bool isDefault = false;
};

// Posted by the download thread to the settings window with the batch id in WPARAM.
constexpr UINT WM_TEMPLATE_ICONS_DOWNLOADED = 0xB046;
constexpr uint32_t kTemplateIconByteLimit = 0x40000;
constexpr size_t kMaxSummaryTemplates = 64;
constexpr size_t kMaxSummaryTemplateIdLength = 128;
// How long a stop waits for the download thread: a stopped batch ends at its next read.
constexpr std::chrono::milliseconds kTemplateIconStopWait{3000};

class CTemplateIconDownloader;

// The work of one batch, allocated by the window and freed by the thread.
struct TemplateIconDownloadJob {
  HWND hWnd = nullptr;
  uint32_t nBatchId = 0;
  std::vector<std::pair<Jvx::CStringT<char16_t>, Jvx::CStringT<char16_t>>> vecItems;
  // The window's downloader: its current batch id stops a stale batch at its next read, and it
  // hands the thread the batch that was started while this one ran.
  std::shared_ptr<CTemplateIconDownloader> pDownloader;
};

// At most one download thread per window. A batch started while one runs waits as the pending
// one (a newer start replaces it); the running thread takes it when it has ended. Batches whose
// id is no longer the current one stop at their next read. The thread is joined by Stop, by the
// next Start once it has ended, or by StopAllTemplateIconDownloads (the module's stop and the
// process's exit); one that does not end within the wait is kept, never detached, and joined
// later by StopAllTemplateIconDownloads.
class CTemplateIconDownloader : public std::enable_shared_from_this<CTemplateIconDownloader> {
 public:
  CTemplateIconDownloader() = default;
  ~CTemplateIconDownloader();
  CTemplateIconDownloader(const CTemplateIconDownloader&) = delete;
  CTemplateIconDownloader& operator=(const CTemplateIconDownloader&) = delete;

  // Sets the current batch id (the window's m_nIconBatchId).
  void SetCurrentBatch(uint32_t nBatchId) { m_nCurrentBatch.store(nBatchId); }
  // A batch is stale when its id is no longer the current one, or once the downloader stopped.
  bool IsStale(uint32_t nBatchId) const {
    return m_bStopped.load() || m_nCurrentBatch.load() != nBatchId;
  }
  bool IsStopped() const { return m_bStopped.load(); }
  // Starts the job on the thread, or queues it when the thread runs. False when no thread could
  // be started or the downloader has stopped (the job is then freed).
  bool Start(std::unique_ptr<TemplateIconDownloadJob> pJob);
  // Marks the running batch stale, drops the pending one, wakes the waiters and joins the thread
  // when it ends within limit. True when no thread of this downloader runs any more. Later
  // starts are refused.
  bool Stop(std::chrono::milliseconds limit = kTemplateIconStopWait);
  // For tests: waits (bounded) until no thread runs.
  bool WaitIdle(std::chrono::milliseconds limit);
  bool IsRunning() const;
  // How many download threads have been started, and the most that ever ran at once.
  int ThreadsStarted() const;
  int MostAtOnce() const;

  // The running thread's next job, null when none waits (the thread then ends).
  std::unique_ptr<TemplateIconDownloadJob> TakePending();

 private:
  std::atomic<uint32_t> m_nCurrentBatch{0};
  std::atomic<bool> m_bStopped{false};
  mutable std::mutex m_mutex;
  std::condition_variable m_cvIdle;
  bool m_bRunning = false;
  int m_nThreadsStarted = 0;
  int m_nActive = 0;
  int m_nMostAtOnce = 0;
  std::unique_ptr<TemplateIconDownloadJob> m_pPending;
  // The last thread started, and the flag it sets as its last step; joined once it has ended.
  std::thread m_thread;
  std::shared_ptr<std::atomic<bool>> m_pThreadEnded;

  friend uint32_t DownloadTemplateIconsThread(TemplateIconDownloadJob* pJob);
};

// Stops every downloader of the process and joins their threads, all within one wait of limit;
// a thread still running then is kept for a later call. True when no download thread runs.
// Called by the module's stop, and at the process's exit.
bool StopAllTemplateIconDownloads(std::chrono::milliseconds limit = kTemplateIconStopWait);
// How many download threads of the process have not been joined yet (for tests).
size_t UnjoinedTemplateIconThreads();

// The thread procedure: downloads the job's icons, posts WM_TEMPLATE_ICONS_DOWNLOADED, frees the
// job, then runs the pending job of its downloader, if any. Returns 0.
uint32_t DownloadTemplateIconsThread(TemplateIconDownloadJob* pJob);
// Downloads one https address into one file: into a temporary file in the file's folder, moved
// to its name (never replacing a file there) only when complete, non-empty and within nLimit.
// fnStop, when set, is asked before each read. True when the file now exists at strPath.
bool DownloadFileToPath(const Jvx::CStringT<char16_t>& strUrl,
                        const Jvx::CStringT<char16_t>& strPath,
                        uint32_t nLimit,
                        const std::function<bool()>& fnStop = {});

Jvx::CStringT<char16_t> GetTemplateIconCacheFolder();
Jvx::CStringT<char16_t> GetTemplateIconCachePath(const Jvx::CStringT<char16_t>& strId,
                                                 const Jvx::CStringT<char16_t>& strIconUrl);
Jvx::CStringT<char16_t> MakeTemplateFileName(const Jvx::CStringT<char16_t>& strId);
Jvx::CStringT<char16_t> GetTemplateIconExtension(const Jvx::CStringT<char16_t>& strUrl);
bool GetHttpsUrlHost(const Jvx::CStringT<char16_t>& strUrl, Jvx::CStringT<char16_t>& strHost);
bool IsAllowedTemplateUrl(const Jvx::CStringT<char16_t>& strUrl);
bool IsExistingFile(const Jvx::CStringT<char16_t>& strPath);
