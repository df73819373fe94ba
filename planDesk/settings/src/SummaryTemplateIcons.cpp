// The icon cache of the meeting-summary templates and its download thread. The thread touches
// only its job, its files and the window handle; everything it learns reaches the window as
// WM_TEMPLATE_ICONS_DOWNLOADED, after which the window looks at the files itself.
#include <unistd.h>
#include <windows.h>

#include <win/fileapi.h>
#include <win/wininet.h>

#include <atomic>
#include <cstdlib>
#include <list>
#include <new>
#include <thread>

#include "common/AutoFunTrace.h"
#include "common/ServiceUrl.h"
#include "common/WLog.h"
#include "jvxkit/JvxFile.h"
#include "jvxkit/JvxFileSystemOP.h"
#include "settings/SummaryTemplates.h"

namespace {

typedef Jvx::CStringT<char16_t> W;

constexpr size_t kMaxUrlLength = 2048;
constexpr size_t kMaxFileNameLength = 80;
constexpr DWORD kReadBlock = 4096;
constexpr DWORD kOpenFlags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE |
                             INTERNET_FLAG_SECURE | INTERNET_FLAG_NO_AUTO_REDIRECT |
                             INTERNET_FLAG_NO_COOKIES;

bool IsSeparator(char16_t c) {
  return c == u'\\' || c == u'/';
}

char16_t LowerAscii(char16_t c) {
  return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

bool EqualsNoCaseAscii(const W& a, const W& b) {
  if (a.GetLength() != b.GetLength()) {
    return false;
  }
  for (size_t i = 0; i < a.GetLength(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) {
      return false;
    }
  }
  return true;
}

bool StartsWithNoCase(const W& text, const W& prefix) {
  return text.GetLength() >= prefix.GetLength() &&
         EqualsNoCaseAscii(W(text, prefix.GetLength()), prefix);
}

class CInternetHandle {
 public:
  explicit CInternetHandle(HINTERNET h) : m_h(h) {}
  ~CInternetHandle() {
    if (m_h) {
      InternetCloseHandle(m_h);
    }
  }
  CInternetHandle(const CInternetHandle&) = delete;
  CInternetHandle& operator=(const CInternetHandle&) = delete;
  HINTERNET get() const { return m_h; }

 private:
  HINTERNET m_h;
};

bool QueryNumber(HINTERNET h, DWORD nLevel, DWORD& nValue) {
  DWORD nSize = sizeof nValue;
  return HttpQueryInfoW(h, nLevel | HTTP_QUERY_FLAG_NUMBER, &nValue, &nSize, nullptr) == TRUE;
}

// Reads the body into the open file; false on a failed read or write, a stop request, or a body
// beyond the limit. nTotal is the number of bytes written.
bool Transfer(HINTERNET hUrl,
              Jvx::CFile& file,
              uint32_t nLimit,
              const std::function<bool()>& fnStop,
              uint64_t& nTotal) {
  char buffer[kReadBlock];
  for (;;) {
    if (fnStop && fnStop()) {
      return false;
    }
    DWORD nRead = 0;
    if (!InternetReadFile(hUrl, buffer, sizeof buffer, &nRead)) {
      return false;
    }
    if (nRead == 0) {
      return true;
    }
    if (nTotal + nRead > nLimit) {
      return false;
    }
    if (file.Write(buffer, nRead) != nRead) {
      return false;
    }
    nTotal += nRead;
  }
}

}  // namespace

bool GetHttpsUrlHost(const W& strUrl, W& strHost) {
  CAutoFunTrace trace(u"GetHttpsUrlHost");
  strHost.clear();
  const W scheme(u"https://");
  if (strUrl.GetLength() > kMaxUrlLength || !StartsWithNoCase(strUrl, scheme)) {
    return false;
  }
  const size_t nStart = scheme.GetLength();
  size_t nEnd = strUrl.find(u'/', nStart);
  if (nEnd == W::npos) {
    nEnd = strUrl.GetLength();
  }
  const W authority(strUrl.c_str(nStart), nEnd - nStart);
  if (authority.IsEmpty() || authority.find(u'@') != W::npos) {
    return false;
  }
  W host = authority;
  const size_t nColon = authority.find(u':');
  if (nColon != W::npos) {
    if (W(authority.c_str(nColon + 1)) != u"443") {
      return false;
    }
    host = W(authority, nColon);
  }
  if (host.IsEmpty() || host.find(u'[') != W::npos) {
    return false;
  }
  strHost = host;
  return true;
}

bool IsAllowedTemplateUrl(const W& strUrl) {
  W host;
  return GetHttpsUrlHost(strUrl, host) && IsAllowedServiceUrl(host);
}

bool IsExistingFile(const W& strPath) {
  if (strPath.IsEmpty()) {
    return false;
  }
  const DWORD attrs = GetFileAttributesW(strPath.c_str());
  return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

W GetTemplateIconCacheFolder() {
  CAutoFunTrace trace(u"GetTemplateIconCacheFolder");
  char16_t buffer[MAX_PATH] = {};
  const DWORD n = GetTempPathW(MAX_PATH, buffer);
  if (n == 0 || n > MAX_PATH - 1) {
    return W();
  }
  W folder(buffer, n);
  if (folder.IsEmpty() || folder[folder.GetLength() - 1] != u'\\') {
    folder += u'\\';
  }
  folder += u"CalBridge\\SummaryTemplateIcons\\";
  return folder;
}

W MakeTemplateFileName(const W& strId) {
  W out;
  for (size_t i = 0; i < strId.GetLength(); ++i) {
    const char16_t c = strId[i];
    const bool keep = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') ||
                      (c >= u'0' && c <= u'9') || c == u'-' || c == u'_';
    out += keep ? c : u'_';
  }
  if (out.IsEmpty()) {
    return W(u"template");
  }
  if (out.GetLength() > kMaxFileNameLength) {
    out = W(out, kMaxFileNameLength);
  }
  return out;
}

W GetTemplateIconExtension(const W& strUrl) {
  W path = strUrl;
  const size_t nQuery = path.rfind(u'?');
  if (nQuery != W::npos) {
    path = W(path, nQuery);
  }
  const size_t nDot = path.rfind(u'.');
  if (nDot == W::npos || path.find(u'/', nDot) != W::npos) {
    return W(u".png");
  }
  const W ext(path.c_str(nDot));
  for (const char16_t* known : {u".png", u".jpg", u".jpeg", u".gif", u".webp", u".svg"}) {
    if (EqualsNoCaseAscii(ext, known)) {
      return ext;
    }
  }
  return W(u".png");
}

W GetTemplateIconCachePath(const W& strId, const W& strIconUrl) {
  CAutoFunTrace trace(u"GetTemplateIconCachePath");
  if (strId.IsEmpty() || !IsAllowedTemplateUrl(strIconUrl)) {
    return W();
  }
  const W folder = GetTemplateIconCacheFolder();
  if (folder.IsEmpty()) {
    return W();
  }
  const W path = folder + MakeTemplateFileName(strId) + GetTemplateIconExtension(strIconUrl);
  if (path.GetLength() <= folder.GetLength() || !StartsWithNoCase(path, folder)) {
    return W();
  }
  return path;
}

bool DownloadFileToPath(const W& strUrl,
                        const W& strPath,
                        uint32_t nLimit,
                        const std::function<bool()>& fnStop) {
  CAutoFunTrace trace(u"DownloadFileToPath");
  if (!IsAllowedTemplateUrl(strUrl) || strPath.IsEmpty() || nLimit == 0) {
    return false;
  }
  size_t nSep = strPath.GetLength();
  while (nSep > 0 && !IsSeparator(strPath[nSep - 1])) {
    --nSep;
  }
  if (nSep == 0 || nSep == strPath.GetLength()) {
    return false;
  }
  const W folder(strPath, nSep);
  const W fileName(strPath.c_str(nSep));

  CInternetHandle session(
      InternetOpenW(u"CalBridge", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
  if (!session.get()) {
    CONSOLE_LOG(0) << u"[DownloadFileToPath] InternetOpenW failed, error=" << GetLastError();
    return false;
  }
  CInternetHandle url(InternetOpenUrlW(session.get(), strUrl.c_str(), nullptr, 0, kOpenFlags, 0));
  if (!url.get()) {
    CONSOLE_LOG(0) << u"[DownloadFileToPath] InternetOpenUrlW failed, error=" << GetLastError();
    return false;
  }
  DWORD nStatus = 0;
  if (!QueryNumber(url.get(), HTTP_QUERY_STATUS_CODE, nStatus) || nStatus != 200) {
    CONSOLE_LOG(0) << u"[DownloadFileToPath] status=" << nStatus;
    return false;
  }
  DWORD nLength = 0;
  if (QueryNumber(url.get(), HTTP_QUERY_CONTENT_LENGTH, nLength) &&
      (nLength == 0 || nLength > nLimit)) {
    CONSOLE_LOG(0) << u"[DownloadFileToPath] content length=" << nLength;
    return false;
  }

  // The body goes to a folder of its own beside the cache file, so that no partial file is ever
  // seen under a cache name; the finished file is moved to its name without replacing one.
  static std::atomic<uint32_t> s_nCounter{0};
  W staging;
  staging.Format(u"%s.part-%u-%u\\", folder.c_str(), GetCurrentProcessId(),
                 static_cast<unsigned>(++s_nCounter));
  if (!Jvx::JvxFileSystemOP::MakeDir(staging)) {
    CONSOLE_LOG(0) << u"[DownloadFileToPath] cannot create the download folder";
    return false;
  }
  const W partial = staging + fileName;
  uint64_t nTotal = 0;
  bool ok = false;
  {
    Jvx::CFile file;
    file.CreateNew(partial.c_str(), Jvx::CFile::AccessWrite);
    if (file.IsOpened()) {
      ok = Transfer(url.get(), file, nLimit, fnStop, nTotal);
      file.Close();
    }
  }
  if (ok && nTotal > 0) {
    // Another batch may have put the file there first; it is complete too and stays.
    Jvx::JvxMoveFile(partial, folder);
  }
  Jvx::JvxDeleteFileOrFolder(staging);
  const bool done = ok && nTotal > 0 && IsExistingFile(strPath);
  // A stopped download logs nothing: the process may be ending.
  if (!done && !(fnStop && fnStop())) {
    CONSOLE_LOG(0) << u"[DownloadFileToPath] transfer failed after " << nTotal << u" bytes";
  }
  return done;
}

namespace {

// The download threads of the process that have not been joined: those of a downloader, and
// those kept because they did not end within a stop's wait. Made once and never destroyed, so
// that neither the exit's own work nor a thread still ending reads freed state.
class CTemplateIconThreads {
 public:
  static CTemplateIconThreads& Get() {
    // In static storage rather than on the heap: an unloaded module leaves no allocation behind.
    alignas(CTemplateIconThreads) static unsigned char s_storage[sizeof(CTemplateIconThreads)];
    static CTemplateIconThreads* s_pThreads = new (s_storage) CTemplateIconThreads;
    return *s_pThreads;
  }

  // Before the first thread: the network library is started first, so that its own exit
  // handlers run after the stop that the exit runs here.
  void StopAtExit() {
    std::call_once(m_once, [] {
      if (HINTERNET h =
              InternetOpenW(u"CalBridge", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0)) {
        InternetCloseHandle(h);
      }
      std::atexit([] {
        // A forked child has none of its parent's threads to stop.
        if (getpid() == Get().m_owner) {
          StopAllTemplateIconDownloads();
        }
      });
    });
  }

  void Add(const std::shared_ptr<CTemplateIconDownloader>& pDownloader) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_live.remove_if([&](const auto& w) {
      return w.expired() || (!w.owner_before(pDownloader) && !pDownloader.owner_before(w));
    });
    m_live.push_back(pDownloader);
    ++m_nUnjoined;
  }
  std::vector<std::shared_ptr<CTemplateIconDownloader>> Live() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_live.remove_if([](const auto& w) { return w.expired(); });
    std::vector<std::shared_ptr<CTemplateIconDownloader>> live;
    for (const auto& w : m_live) {
      if (auto p = w.lock()) {
        live.push_back(std::move(p));
      }
    }
    return live;
  }

  void Joined() {
    std::lock_guard<std::mutex> lock(m_mutex);
    --m_nUnjoined;
  }
  // A thread that did not end in time (or whose downloader ended on it): joined by Reap.
  void Keep(std::thread thread, std::shared_ptr<std::atomic<bool>> pEnded) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_kept.push_back({std::move(thread), std::move(pEnded)});
  }
  // Called by each thread as its very last step.
  void Ended() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_cvEnded.notify_all();
  }
  // Joins the kept threads that end before the deadline (none is waited for when it is now).
  void Reap(std::chrono::steady_clock::time_point deadline) {
    std::list<SKept> ended;
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_cvEnded.wait_until(lock, deadline, [this] {
        for (const SKept& k : m_kept) {
          if (!k.pEnded->load() && k.thread.get_id() != std::this_thread::get_id()) {
            return false;
          }
        }
        return true;
      });
      for (auto it = m_kept.begin(); it != m_kept.end();) {
        if (it->pEnded->load() && it->thread.get_id() != std::this_thread::get_id()) {
          ended.splice(ended.end(), m_kept, it++);
        } else {
          ++it;
        }
      }
    }
    for (SKept& k : ended) {
      k.thread.join();
      Joined();
    }
  }
  size_t Unjoined() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nUnjoined;
  }

 private:
  struct SKept {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> pEnded;
  };

  const pid_t m_owner = getpid();
  std::once_flag m_once;
  std::mutex m_mutex;
  std::condition_variable m_cvEnded;
  std::list<std::weak_ptr<CTemplateIconDownloader>> m_live;
  std::list<SKept> m_kept;
  size_t m_nUnjoined = 0;
};

}  // namespace

CTemplateIconDownloader::~CTemplateIconDownloader() {
  std::thread thread;
  std::shared_ptr<std::atomic<bool>> pEnded;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    thread = std::move(m_thread);
    pEnded = std::move(m_pThreadEnded);
  }
  if (!thread.joinable()) {
    return;
  }
  if (thread.get_id() == std::this_thread::get_id()) {
    // The thread let go of the last reference: it is returning and is joined later.
    CTemplateIconThreads::Get().Keep(std::move(thread), std::move(pEnded));
    return;
  }
  // No reference of the thread is left, so it is past its work.
  thread.join();
  CTemplateIconThreads::Get().Joined();
}

bool CTemplateIconDownloader::Start(std::unique_ptr<TemplateIconDownloadJob> pJob) {
  CAutoFunTrace trace(u"CTemplateIconDownloader::Start");
  if (!pJob || m_bStopped.load()) {
    return false;
  }
  std::thread ended;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_bRunning) {
      // The running thread takes it when it has ended; an older pending batch is dropped.
      m_pPending = std::move(pJob);
      return true;
    }
    m_bRunning = true;
    ++m_nThreadsStarted;
    m_nMostAtOnce = std::max(m_nMostAtOnce, ++m_nActive);
    ended = std::move(m_thread);
    m_pThreadEnded.reset();
  }
  CTemplateIconThreads& threads = CTemplateIconThreads::Get();
  if (ended.joinable()) {
    // The previous thread found nothing pending: it only returns.
    ended.join();
    threads.Joined();
  }
  threads.StopAtExit();
  threads.Reap(std::chrono::steady_clock::now());
  pJob->pDownloader = shared_from_this();
  TemplateIconDownloadJob* raw = pJob.release();
  auto pEnded = std::make_shared<std::atomic<bool>>(false);
  threads.Add(shared_from_this());
  try {
    std::thread thread([raw, pEnded] {
      DownloadTemplateIconsThread(raw);
      pEnded->store(true);
      CTemplateIconThreads::Get().Ended();
    });
    std::lock_guard<std::mutex> lock(m_mutex);
    m_thread = std::move(thread);
    m_pThreadEnded = std::move(pEnded);
  } catch (const std::system_error&) {
    delete raw;
    threads.Joined();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bRunning = false;
    --m_nActive;
    m_cvIdle.notify_all();
    return false;
  }
  return true;
}

bool CTemplateIconDownloader::Stop(std::chrono::milliseconds limit) {
  CAutoFunTrace trace(u"CTemplateIconDownloader::Stop");
  m_bStopped.store(true);
  std::thread thread;
  std::shared_ptr<std::atomic<bool>> pEnded;
  bool bIdle = false;
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_pPending.reset();
    m_cvIdle.notify_all();
    bIdle = m_cvIdle.wait_for(lock, limit, [this] { return !m_bRunning; });
    if (bIdle || m_thread.get_id() == std::this_thread::get_id()) {
      thread = std::move(m_thread);
      pEnded = std::move(m_pThreadEnded);
    }
  }
  if (!thread.joinable()) {
    return bIdle;
  }
  if (thread.get_id() == std::this_thread::get_id()) {
    CTemplateIconThreads::Get().Keep(std::move(thread), std::move(pEnded));
    return false;
  }
  // The thread found nothing pending: it only returns.
  thread.join();
  CTemplateIconThreads::Get().Joined();
  return true;
}

std::unique_ptr<TemplateIconDownloadJob> CTemplateIconDownloader::TakePending() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_pPending && !m_bStopped.load()) {
    std::unique_ptr<TemplateIconDownloadJob> next = std::move(m_pPending);
    next->pDownloader = shared_from_this();
    return next;
  }
  m_pPending.reset();
  m_bRunning = false;
  --m_nActive;
  m_cvIdle.notify_all();
  return nullptr;
}

bool StopAllTemplateIconDownloads(std::chrono::milliseconds limit) {
  CAutoFunTrace trace(u"StopAllTemplateIconDownloads");
  const auto deadline = std::chrono::steady_clock::now() + limit;
  CTemplateIconThreads& threads = CTemplateIconThreads::Get();
  for (const auto& pDownloader : threads.Live()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pDownloader->Stop(std::max(left, std::chrono::milliseconds(0)));
  }
  threads.Reap(deadline);
  return threads.Unjoined() == 0;
}

size_t UnjoinedTemplateIconThreads() {
  return CTemplateIconThreads::Get().Unjoined();
}

bool CTemplateIconDownloader::WaitIdle(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(m_mutex);
  return m_cvIdle.wait_for(lock, limit, [this] { return !m_bRunning; });
}

bool CTemplateIconDownloader::IsRunning() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_bRunning;
}

int CTemplateIconDownloader::ThreadsStarted() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_nThreadsStarted;
}

int CTemplateIconDownloader::MostAtOnce() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_nMostAtOnce;
}

uint32_t DownloadTemplateIconsThread(TemplateIconDownloadJob* pJob) {
  std::unique_ptr<TemplateIconDownloadJob> job(pJob);
  std::shared_ptr<CTemplateIconDownloader> downloader = job ? job->pDownloader : nullptr;
  while (job) {
    const uint32_t nBatch = job->nBatchId;
    auto stale = [&downloader, nBatch] { return downloader && downloader->IsStale(nBatch); };
    for (const auto& [url, path] : job->vecItems) {
      if (stale()) {
        break;
      }
      // A failed download leaves nothing at the path, and a file that is there came complete
      // from another batch: nothing is deleted here.
      if (IsAllowedTemplateUrl(url) && !path.IsEmpty() && !IsExistingFile(path)) {
        DownloadFileToPath(url, path, kTemplateIconByteLimit, stale);
      }
    }
    // A stopped downloader's window may be gone, and the process may be ending.
    if ((!downloader || !downloader->IsStopped()) && job->hWnd && IsWindow(job->hWnd)) {
      PostMessageW(job->hWnd, WM_TEMPLATE_ICONS_DOWNLOADED, nBatch, 0);
    }
    job.reset();
    if (downloader) {
      job = downloader->TakePending();
    }
  }
  return 0;
}
