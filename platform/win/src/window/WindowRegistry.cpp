// Windows across the processes of one prefix. Each top-level window is published as a small JSON
// file in run/windows/ ("<handle>.json"); each process that publishes windows listens on
// run/windows/<pid>.sock, where WM_COPYDATA for its windows arrives. Entries of processes that
// are gone (pid not running, or running but started at another time) are removed when seen.

#include <win/json.h>
#include <win/prefix.h>
#include <win/utf.h>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <json/json.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <list>
#include <set>
#include <sstream>
#include <thread>

#include "window/WindowState.h"

namespace jvxwin::detail {

namespace {

constexpr uint32_t kMagic = 0x5758564Au;  // "JVXW"
constexpr uint32_t kVersion = 1;
constexpr uint32_t kMaxCopyData = 64u << 20;
constexpr size_t kMaxEntryFile = 64u << 10;

struct CRequest {
  uint32_t magic;
  uint32_t version;
  uint64_t target;
  uint64_t wParam;
  uint64_t dwData;
  uint32_t cbData;
  uint32_t reserved;
};
struct CReply {
  uint32_t magic;
  uint32_t status;  // 0 answered, 1 no such window, 2 refused
  int64_t result;
};
// A 32-bit and a 64-bit process speak the same bytes: fixed widths, no padding of their own.
static_assert(sizeof(CRequest) == 40 && offsetof(CRequest, target) == 8 &&
              offsetof(CRequest, cbData) == 32);
static_assert(sizeof(CReply) == 16 && offsetof(CReply, result) == 8);

std::string RunDir(bool bCreate) {
  return PrefixPath("run/windows", bCreate);
}

std::string SocketPath(const std::string& dir, DWORD pid) {
  return dir + "/" + std::to_string(pid) + ".sock";
}

}  // namespace

// Start time of a process in clock ticks since boot (field 22 of /proc/<pid>/stat); 0 when the
// process does not exist or is a zombie.
uint64_t ProcessStartTicks(DWORD pid) {
  // Read relative to /proc: a user-mode emulator fakes its own process's "/proc/<pid>/stat"
  // (without the start time), not a file opened below a /proc handle.
  const int dir = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int fd =
      dir < 0 ? -1 : openat(dir, (std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
  if (dir >= 0) {
    close(dir);
  }
  if (fd < 0) {
    return 0;
  }
  std::string line;
  char buf[1024];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) {
    line.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  line = line.substr(0, line.find('\n'));
  if (line.empty()) {
    return 0;
  }
  const size_t close = line.rfind(')');
  if (close == std::string::npos) {
    return 0;
  }
  std::istringstream rest(line.substr(close + 1));
  std::string field;
  uint64_t ticks = 0;
  for (int i = 3; i <= 22 && rest >> field; ++i) {
    if (i == 3 && (field == "Z" || field == "X")) {
      return 0;
    }
    if (i == 22) {
      ticks = std::strtoull(field.c_str(), nullptr, 10);
    }
  }
  return ticks;
}

namespace {

uint64_t SelfStartTicks() {
  static const uint64_t ticks = ProcessStartTicks(SelfPid());
  return ticks;
}

bool WriteAll(int fd, const void* p, size_t n) {
  const char* c = static_cast<const char*>(p);
  while (n) {
    const ssize_t k = send(fd, c, n, MSG_NOSIGNAL);
    if (k < 0 && errno == EINTR) {
      continue;
    }
    if (k <= 0) {
      return false;
    }
    c += k;
    n -= static_cast<size_t>(k);
  }
  return true;
}

bool ReadAll(int fd, void* p, size_t n) {
  char* c = static_cast<char*>(p);
  while (n) {
    const ssize_t k = recv(fd, c, n, 0);
    if (k < 0 && errno == EINTR) {
      continue;
    }
    if (k <= 0) {
      return false;
    }
    c += k;
    n -= static_cast<size_t>(k);
  }
  return true;
}

void SetRecvTimeout(int fd, DWORD ms) {
  timeval tv{static_cast<time_t>(ms / 1000), static_cast<suseconds_t>((ms % 1000) * 1000)};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

bool FillAddress(const std::string& path, sockaddr_un* addr) {
  std::memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  if (path.size() >= sizeof addr->sun_path) {
    return false;
  }
  std::memcpy(addr->sun_path, path.c_str(), path.size() + 1);
  return true;
}

// The channel's threads end and are joined when the process exits: a thread still running into
// the exit races the exit's own work (the leak checker stops every thread it finds, and one ending
// meanwhile has crashed it). At exit the listeners and open connections are shut down and sends
// still queued for this process's windows are answered as failed, so that every thread ends.
class CChannelThreads {
 public:
  static constexpr char kThreadName[] = "jvx-window-io";

  static CChannelThreads& Get() {
    static CChannelThreads* p = [] {
      auto* t = new CChannelThreads;
      std::atexit([] { Get().StopAll(); });
      return t;
    }();
    return *p;
  }

  // Runs fn on a thread of its own; false (fn not run) once the process is exiting.
  bool Start(std::function<void()> fn) {
    std::lock_guard<std::mutex> lk(m_lock);
    if (m_bStopping) {
      return false;
    }
    ReapLocked();
    auto done = std::make_shared<bool>(false);
    m_threads.push_back({std::thread([this, fn = std::move(fn), done] {
                           pthread_setname_np(pthread_self(), kThreadName);
                           fn();
                           std::lock_guard<std::mutex> lk2(m_lock);
                           *done = true;
                           m_cv.notify_all();
                         }),
                         done});
    return true;
  }

  // A socket the exit shuts down; taken off before it is closed, so the exit never touches a
  // descriptor number that has been reused.
  void AddSocket(int fd) {
    std::lock_guard<std::mutex> lk(m_lock);
    m_sockets.insert(fd);
  }
  void CloseSocket(int fd) {
    {
      std::lock_guard<std::mutex> lk(m_lock);
      m_sockets.erase(fd);
    }
    close(fd);
  }

  // A send from another process waiting in a queue of this one.
  void AddQueued(const std::shared_ptr<CSent>& sent, const std::shared_ptr<CQueue>& target) {
    std::lock_guard<std::mutex> lk(m_lock);
    m_queued.push_back({sent, target});
  }
  void RemoveQueued(const std::shared_ptr<CSent>& sent) {
    std::lock_guard<std::mutex> lk(m_lock);
    m_queued.remove_if([&](const CQueuedSend& q) { return q.sent == sent; });
  }

 private:
  struct CEntry {
    std::thread thread;
    std::shared_ptr<bool> done;
  };
  struct CQueuedSend {
    std::shared_ptr<CSent> sent;
    std::shared_ptr<CQueue> target;
  };

  void ReapLocked() {
    for (auto it = m_threads.begin(); it != m_threads.end();) {
      if (*it->done) {
        it->thread.join();
        it = m_threads.erase(it);
      } else {
        ++it;
      }
    }
  }

  void StopAll() {
    if (getpid() != m_owner) {
      return;  // a forked child: the threads are its parent's
    }
    std::list<CQueuedSend> queued;
    {
      std::lock_guard<std::mutex> lk(m_lock);
      m_bStopping = true;
      for (int fd : m_sockets) {
        shutdown(fd, SHUT_RDWR);
      }
      queued = m_queued;
    }
    {
      // A send not yet taken by its window's thread is refused; one being answered finishes.
      CState& st = State();
      std::lock_guard<std::mutex> lk(st.lock);
      for (const CQueuedSend& q : queued) {
        auto& sends = q.target->sends;
        auto it = std::find(sends.begin(), sends.end(), q.sent);
        if (it != sends.end()) {
          sends.erase(it);
          CompleteSentLocked(*q.sent, 0, true);
        }
      }
    }
    // A window procedure that never returns must not hold the exit: such a thread is let go.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::unique_lock<std::mutex> lk(m_lock);
    for (CEntry& e : m_threads) {
      if (e.thread.get_id() != std::this_thread::get_id()) {
        m_cv.wait_until(lk, deadline, [&] { return *e.done; });
      }
      if (*e.done) {
        e.thread.join();
      } else {
        e.thread.detach();
      }
    }
    m_threads.clear();
  }

  const pid_t m_owner = getpid();
  std::mutex m_lock;
  std::condition_variable m_cv;
  bool m_bStopping = false;
  std::list<CEntry> m_threads;
  std::set<int> m_sockets;
  std::list<CQueuedSend> m_queued;
};

// One WM_COPYDATA from another process: the sender is who the kernel says it is.
void Serve(int fd) {
  SetRecvTimeout(fd, 10000);  // a peer that connects and stalls does not hold the thread
  ucred cred{};
  socklen_t len = sizeof cred;
  CReply reply{kMagic, 2, 0};
  CRequest req{};
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != geteuid()) {
    WriteAll(fd, &reply, sizeof reply);  // another user's process gets nothing delivered
    CChannelThreads::Get().CloseSocket(fd);
    return;
  }
  if (!ReadAll(fd, &req, sizeof req) || req.magic != kMagic || req.version != kVersion ||
      req.cbData > kMaxCopyData) {
    CChannelThreads::Get().CloseSocket(fd);
    return;
  }
  std::vector<uint8_t> bytes(req.cbData);
  if (req.cbData && !ReadAll(fd, bytes.data(), bytes.size())) {
    CChannelThreads::Get().CloseSocket(fd);
    return;
  }
  HWND h = reinterpret_cast<HWND>(static_cast<uintptr_t>(req.target));
  std::shared_ptr<CQueue> target;
  {
    CState& st = State();
    std::lock_guard<std::mutex> lk(st.lock);
    auto w = FindLocked(st, h);
    if (w) {
      target = QueueOfLocked(st, w->tid);
    }
  }
  reply.status = 1;
  if (target) {
    COPYDATASTRUCT cds{static_cast<ULONG_PTR>(req.dwData), req.cbData,
                       req.cbData ? bytes.data() : nullptr};
    auto sent = std::make_shared<CSent>();
    sent->h = h;
    sent->msg = WM_COPYDATA;
    sent->wParam = static_cast<WPARAM>(req.wParam);
    sent->lParam = reinterpret_cast<LPARAM>(&cds);
    sent->senderPid = static_cast<DWORD>(cred.pid);
    // The answering thread writes the reply itself: once its window procedure returned it may
    // end the process (a quit request) before this thread would run again.
    bool bReplied = false;
    sent->onAnswered = [fd, &bReplied](const CSent& s) {
      const CReply answer{kMagic, s.bFailed ? 1u : 0u, s.bFailed ? 0 : s.result};
      WriteAll(fd, &answer, sizeof answer);
      bReplied = true;
    };
    CChannelThreads::Get().AddQueued(sent, target);
    const bool bAnswered = SendAndWait(sent, target, INFINITE, nullptr);
    CChannelThreads::Get().RemoveQueued(sent);
    {
      std::lock_guard<std::mutex> lk(State().lock);
      sent->onAnswered = nullptr;
      if (bReplied) {
        CChannelThreads::Get().CloseSocket(fd);
        return;
      }
    }
    if (bAnswered) {
      reply.status = 0;
      reply.result = sent->result;
    }
  }
  WriteAll(fd, &reply, sizeof reply);
  CChannelThreads::Get().CloseSocket(fd);
}

void AcceptLoop(int listenFd) {
  for (;;) {
    const int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED || errno == EMFILE || errno == ENFILE) {
        if (errno != EINTR && errno != ECONNABORTED) {
          usleep(10000);
        }
        continue;
      }
      break;
    }
    CChannelThreads& threads = CChannelThreads::Get();
    threads.AddSocket(fd);
    if (!threads.Start([fd] { Serve(fd); })) {
      threads.CloseSocket(fd);
    }
  }
  CChannelThreads::Get().CloseSocket(listenFd);
}

struct CEndpoints {
  std::mutex lock;
  std::set<std::string> dirs;  // run folders this process listens in
};

CEndpoints& Endpoints() {
  static CEndpoints* e = new CEndpoints;
  return *e;
}

void EnsureEndpoint(const std::string& dir) {
  CEndpoints& e = Endpoints();
  std::lock_guard<std::mutex> lk(e.lock);
  if (e.dirs.count(dir)) {
    return;
  }
  const std::string path = SocketPath(dir, SelfPid());
  sockaddr_un addr;
  if (!FillAddress(path, &addr)) {
    std::fprintf(stderr, "jvxwin: window endpoint path too long, no WM_COPYDATA from others: %s\n",
                 path.c_str());
    e.dirs.insert(dir);
    return;
  }
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    std::fprintf(stderr, "jvxwin: window endpoint socket: %s\n", std::strerror(errno));
    return;
  }
  unlink(path.c_str());  // left by a dead process of the same pid
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      chmod(path.c_str(), 0600) != 0 || listen(fd, 64) != 0) {
    std::fprintf(stderr, "jvxwin: window endpoint %s: %s\n", path.c_str(), std::strerror(errno));
    close(fd);
    return;
  }
  CChannelThreads& threads = CChannelThreads::Get();
  threads.AddSocket(fd);
  if (!threads.Start([fd] { AcceptLoop(fd); })) {
    threads.CloseSocket(fd);
    return;
  }
  e.dirs.insert(dir);
}

bool ReadSmallFile(const std::string& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return false;
  }
  // Entries are read every few milliseconds by whoever looks for a window: read what is there,
  // never a zero-filled buffer of the largest size.
  out->clear();
  char buf[4096];
  while (in.read(buf, sizeof(buf)) || in.gcount() > 0) {
    out->append(buf, static_cast<size_t>(in.gcount()));
    if (out->size() > kMaxEntryFile) {
      return false;
    }
  }
  return true;
}

// Reads one entry; false when it is unreadable or inconsistent (it is then ignored, not trusted).
bool ParseEntry(const std::string& text, CRemoteWindow* out, uint64_t* pStart) {
  Json::Value root;
  if (!jvxwin::ParseJson(text, root) || !root.isObject()) {
    return false;
  }
  const Json::Value& hwnd = root["hwnd"];
  const Json::Value& pid = root["pid"];
  const Json::Value& tid = root["tid"];
  const Json::Value& start = root["start"];
  const Json::Value& cls = root["class"];
  const Json::Value& title = root["title"];
  if (!hwnd.isString() || !pid.isUInt() || !tid.isUInt() || !start.isUInt64() || !cls.isString() ||
      !title.isString()) {
    return false;
  }
  HWND h = jvxwin::HandleFromDecimal(hwnd.asString());
  if (!h || PidOfHandle(h) != pid.asUInt() || pid.asUInt() == 0) {
    return false;
  }
  out->h = h;
  out->pid = pid.asUInt();
  out->tid = tid.asUInt();
  out->strClass = jvxwin::Utf8ToUtf16(cls.asString());
  out->strTitle = jvxwin::Utf8ToUtf16(title.asString());
  out->bMessageOnly = root["messageOnly"].isBool() && root["messageOnly"].asBool();
  *pStart = start.asUInt64();
  return true;
}

bool Alive(DWORD pid, uint64_t start) {
  if (kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM) {
    return false;
  }
  const uint64_t now = ProcessStartTicks(pid);
  return now != 0 && now == start;
}

void RemoveStale(const std::string& dir, const std::string& file, DWORD pid) {
  unlink((dir + "/" + file).c_str());
  // The socket goes only when no live process could own it.
  if (ProcessStartTicks(pid) == 0) {
    unlink(SocketPath(dir, pid).c_str());
  }
}

// Reads the entry of one handle in one run folder.
bool LoadEntry(const std::string& dir, const std::string& file, CRemoteWindow* out) {
  std::string text;
  uint64_t start = 0;
  if (!ReadSmallFile(dir + "/" + file, &text) || !ParseEntry(text, out, &start)) {
    return false;
  }
  if (file != jvxwin::HandleToDecimal(out->h) + ".json") {
    return false;
  }
  if (out->pid == SelfPid()) {
    return false;  // our own windows are known without files
  }
  if (!Alive(out->pid, start)) {
    RemoveStale(dir, file, out->pid);
    return false;
  }
  out->strEndpoint = SocketPath(dir, out->pid);
  return true;
}

}  // namespace

void Publish(CWnd& w) {
  const std::string dir = RunDir(true);
  if (dir.empty()) {
    return;
  }
  EnsureEndpoint(dir);
  Json::Value root(Json::objectValue);
  std::string title;
  std::string cls;
  {
    CState& st = State();
    std::lock_guard<std::mutex> lk(st.lock);
    title = Utf16ToUtf8(w.strTitle);
    cls = Utf16ToUtf8(w.cls->strName);
  }
  root["hwnd"] = HandleToDecimal(w.h);
  root["class"] = cls;
  root["title"] = title;
  root["pid"] = Json::UInt(SelfPid());
  root["tid"] = Json::UInt(w.tid);
  root["start"] = Json::UInt64(SelfStartTicks());
  root["messageOnly"] = w.bMessageOnly;
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  const std::string path = dir + "/" + HandleToDecimal(w.h) + ".json";
  if (!WriteFileAtomic(path, Json::writeString(writer, root) + "\n")) {
    std::fprintf(stderr, "jvxwin: cannot publish window %s in %s\n", HandleToDecimal(w.h).c_str(),
                 dir.c_str());
    return;
  }
  CState& st = State();
  std::lock_guard<std::mutex> lk(st.lock);
  if (w.bGone || w.bDestroying) {
    unlink(path.c_str());  // destroyed while we were writing
    return;
  }
  w.strPublished = path;
}

void Unpublish(CWnd& w) {
  std::string path;
  {
    CState& st = State();
    std::lock_guard<std::mutex> lk(st.lock);
    path.swap(w.strPublished);
  }
  if (!path.empty()) {
    unlink(path.c_str());
  }
}

std::vector<CRemoteWindow> RemoteWindows() {
  std::vector<CRemoteWindow> out;
  const std::string dir = RunDir(false);
  DIR* d = opendir(dir.c_str());
  if (!d) {
    return out;
  }
  std::vector<std::string> files;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name.size() > 5 && name.compare(name.size() - 5, 5, ".json") == 0) {
      files.push_back(name);
    }
  }
  closedir(d);
  for (const auto& f : files) {
    CRemoteWindow rw;
    if (LoadEntry(dir, f, &rw)) {
      out.push_back(std::move(rw));
    }
  }
  std::sort(out.begin(), out.end(), [](const CRemoteWindow& a, const CRemoteWindow& b) {
    return reinterpret_cast<uintptr_t>(a.h) < reinterpret_cast<uintptr_t>(b.h);
  });
  return out;
}

bool FindRemote(HWND h, CRemoteWindow* out) {
  CRemoteWindow rw;
  if (!h || PidOfHandle(h) == SelfPid() || PidOfHandle(h) == 0) {
    return false;
  }
  if (!LoadEntry(RunDir(false), HandleToDecimal(h) + ".json", &rw)) {
    return false;
  }
  if (out) {
    *out = std::move(rw);
  }
  return true;
}

bool SendRemoteCopyData(const CRemoteWindow& target,
                        WPARAM wParam,
                        const COPYDATASTRUCT* cds,
                        DWORD nTimeoutMs,
                        LRESULT* pResult) {
  if (cds->cbData > kMaxCopyData || (cds->cbData && !cds->lpData)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  sockaddr_un addr;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || !FillAddress(target.strEndpoint, &addr) ||
      connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    if (fd >= 0) {
      close(fd);
    }
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  std::vector<uint8_t> buf(sizeof(CRequest) + cds->cbData);
  const CRequest req{kMagic,
                     kVersion,
                     static_cast<uint64_t>(reinterpret_cast<uintptr_t>(target.h)),
                     static_cast<uint64_t>(wParam),
                     static_cast<uint64_t>(cds->dwData),
                     cds->cbData,
                     0};
  std::memcpy(buf.data(), &req, sizeof req);
  if (cds->cbData) {
    std::memcpy(buf.data() + sizeof req, cds->lpData, cds->cbData);
  }
  if (nTimeoutMs != INFINITE) {
    SetRecvTimeout(fd, nTimeoutMs + 1000);  // the I/O thread ends on its own after a timeout
  }
  auto sent = std::make_shared<CSent>();
  sent->replyTo = CurrentQueue();
  // The exchange runs on its own thread so that this one keeps answering messages sent to it
  // meanwhile (the receiver may send back before it returns).
  CChannelThreads& threads = CChannelThreads::Get();
  threads.AddSocket(fd);
  const bool bStarted = threads.Start([fd, buf = std::move(buf), sent]() {
    CReply reply{};
    const bool ok = WriteAll(fd, buf.data(), buf.size()) && ReadAll(fd, &reply, sizeof reply) &&
                    reply.magic == kMagic && reply.status == 0;
    CChannelThreads::Get().CloseSocket(fd);
    CState& st = State();
    std::lock_guard<std::mutex> lk(st.lock);
    CompleteSentLocked(*sent, ok ? static_cast<LRESULT>(reply.result) : 0, !ok);
  });
  if (!bStarted) {
    threads.CloseSocket(fd);
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  bool bTimedOut = false;
  if (!WaitForReply(sent, nTimeoutMs, &bTimedOut)) {
    SetLastError(bTimedOut ? ERROR_TIMEOUT : ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  *pResult = sent->result;
  return true;
}

}  // namespace jvxwin::detail
