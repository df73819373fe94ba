// Windows across the processes of one prefix. Each top-level window is published as a small JSON
// file in the desktop's memory (windows/"<handle>.json"); each process that publishes windows
// listens on windows/<pid>.sock there, where WM_COPYDATA for its windows arrives. Entries of
// processes that are gone (pid not running, or running but started at another time) are removed
// when seen.

#include <win/json.h>
#include <win/prefix.h>
#include <win/unixaddr.h>
#include <win/utf.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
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
#include <ctime>
#include <fstream>
#include <list>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "Settled.h"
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
  return bCreate ? DesktopPath("windows", true) : DesktopPathAsNamed("windows");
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
  // The folder is opened once for the process: looking for windows asks this every time.
  static const int dir = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int fd =
      dir < 0 ? -1 : openat(dir, (std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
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
  // Wakes the thread that waits on a socket still open; it closes the socket as it ends.
  void ShutdownSocket(int fd) {
    std::lock_guard<std::mutex> lk(m_lock);
    if (m_sockets.count(fd)) {
      shutdown(fd, SHUT_RDWR);
    }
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
  // Run folders this process listens in, with the listening socket (-1: none could be made).
  std::map<std::string, int> dirs;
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
  // A process that moves to another desktop (a test to a new prefix) stops listening in a run
  // folder that is gone, so its accepting thread ends instead of waiting for good.
  for (auto it = e.dirs.begin(); it != e.dirs.end();) {
    struct stat st;
    if (stat(it->first.c_str(), &st) != 0 && errno == ENOENT) {
      if (it->second >= 0) {
        CChannelThreads::Get().ShutdownSocket(it->second);
      }
      it = e.dirs.erase(it);
    } else {
      ++it;
    }
  }
  RemoveStaleReplacementFiles(dir, std::string());  // entries a killed publisher was writing
  const std::string path = SocketPath(dir, SelfPid());
  const CUnixAddress addr(path);
  if (!addr.Valid()) {
    std::fprintf(stderr, "jvxwin: window endpoint path too long, no WM_COPYDATA from others: %s\n",
                 path.c_str());
    e.dirs.emplace(dir, -1);
    return;
  }
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    std::fprintf(stderr, "jvxwin: window endpoint socket: %s\n", std::strerror(errno));
    return;
  }
  unlink(path.c_str());  // left by a dead process of the same pid
  if (bind(fd, addr.Get(), addr.Size()) != 0 || chmod(path.c_str(), 0600) != 0 ||
      listen(fd, 64) != 0) {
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
  e.dirs.emplace(dir, fd);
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

// Entries as read, with the file's identity then (looks without a watch of the folder): an entry
// is written to a new file and renamed into place, so an unchanged identity is an unchanged entry.
struct CReadEntry {
  ino_t ino = 0;
  off_t size = 0;
  timespec ctime{};
  CRemoteWindow rw;
  uint64_t start = 0;
};
struct CReadEntries {
  std::mutex lock;
  std::map<std::string, CReadEntry> entries;
};
CReadEntries& ReadEntries() {
  static auto* entries = new CReadEntries;
  return *entries;
}

// What a look takes in, in one set of this process: the watch of the run folder, where the
// kernel queues the report of each name made, renamed into place, written or removed within the
// very call that does it, and a process descriptor of each owner of windows found alive, which
// names that one process (never another that reuses the id) and turns readable once it has
// ended. A look asks the set once: while it reports nothing, the folder's listing, the entries
// and the handle table read since stand as they are, and every watched owner still runs.
// Without a set the watch is read and each owner's descriptor asked at every look; without a
// watch (none can be set, or the folder is missing) the folder and its files are looked at.
struct CWatch {
  std::mutex lock;
  pid_t owner = 0;  // the process that made the descriptors: a forked child makes its own
  int ep = -1;      // the set
  std::string strDir;
  int fd = -1;                                // the watch of strDir
  uint64_t reports = 0;                       // counts the reports read, for entries read meanwhile
  uint64_t tableChanges = 0;                  // counts the handle table's changes (and new watches)
  std::set<std::string> foreign;              // other processes' entries
  std::map<std::string, CReadEntry> entries;  // by file name, as read since the watch was set
  std::map<std::pair<DWORD, uint64_t>, int> owners;  // (pid, start ticks) -> process descriptor
};
CWatch& Watch() {
  static auto* watch = new CWatch;
  return *watch;
}

// The functions below are called with w.lock held.

// A forked child holds copies of its parent's descriptors: it closes its copies, which leaves
// the parent's set and watch as they are (nothing is taken out of them), and starts afresh.
void OwnWatch(CWatch& w) {
  const pid_t self = static_cast<pid_t>(SelfPid());
  if (w.owner == self) {
    return;
  }
  if (w.owner != 0) {
    for (const auto& [key, fd] : w.owners) {
      close(fd);
    }
    if (w.fd >= 0) {
      close(w.fd);
    }
    if (w.ep >= 0) {
      close(w.ep);
    }
  }
  w.owners.clear();
  w.fd = -1;
  w.strDir.clear();
  w.foreign.clear();
  w.entries.clear();
  ++w.tableChanges;
  w.owner = self;
  w.ep = epoll_create1(EPOLL_CLOEXEC);
}

bool AddToSet(CWatch& w, int fd) {
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.fd = fd;
  return w.ep < 0 || epoll_ctl(w.ep, EPOLL_CTL_ADD, fd, &ev) == 0;
}

void CloseInSet(CWatch& w, int fd) {
  if (w.ep >= 0) {
    epoll_ctl(w.ep, EPOLL_CTL_DEL, fd, nullptr);
  }
  close(fd);
}

void DropFolderWatch(CWatch& w) {
  if (w.fd >= 0) {
    CloseInSet(w, w.fd);
  }
  w.fd = -1;
  w.strDir.clear();
  w.foreign.clear();
  w.entries.clear();
  ++w.tableChanges;
}

void DropOwner(CWatch& w, std::map<std::pair<DWORD, uint64_t>, int>::iterator it) {
  CloseInSet(w, it->second);
  w.owners.erase(it);
}

bool IsEntryName(const char* szName) {
  char* end = nullptr;
  std::strtoull(szName, &end, 10);
  return end != szName && end && std::strcmp(end, ".json") == 0;
}

bool IsForeignEntryName(const char* szName, const std::string& strTable) {
  char* end = nullptr;
  const unsigned long long value = std::strtoull(szName, &end, 10);
  if (end == szName || !end || std::strcmp(end, ".json") != 0) {
    return false;
  }
  // Most entries are this process's own windows: known by their handle, never read.
  return !IsOwnWindowHandle(reinterpret_cast<HWND>(static_cast<uintptr_t>(value)), strTable);
}

// Takes in the watch's queued reports; drops the watch when it was lost.
void ReadReports(CWatch& w) {
  std::string strTable;  // looked up only for a report of an entry made
  alignas(inotify_event) char buf[8192];
  for (;;) {
    const ssize_t n = read(w.fd, buf, sizeof buf);
    if (n < 0 && errno == EAGAIN) {
      return;
    }
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      DropFolderWatch(w);
      return;
    }
    ++w.reports;
    for (ssize_t off = 0; off < n;) {
      const auto* ev = reinterpret_cast<const inotify_event*>(buf + off);
      off += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
      if (ev->mask & (IN_Q_OVERFLOW | IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
        DropFolderWatch(w);
        return;
      }
      if (ev->len == 0) {
        continue;
      }
      if (std::strcmp(ev->name, kHandleTableName) == 0) {
        ++w.tableChanges;
        continue;
      }
      if (!IsEntryName(ev->name)) {
        continue;
      }
      const std::string name(ev->name);
      w.entries.erase(name);
      if (ev->mask & (IN_DELETE | IN_MOVED_FROM)) {
        w.foreign.erase(name);
      } else if (ev->mask & (IN_CREATE | IN_MOVED_TO)) {
        if (strTable.empty()) {
          strTable = WindowHandleTable();
        }
        if (IsForeignEntryName(ev->name, strTable)) {
          w.foreign.insert(name);
        }
      }
    }
  }
}

// Set before the folder is listed, so that nothing made after the listing goes unreported.
void SetFolderWatch(CWatch& w, const std::string& dir) {
  const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) {
    return;
  }
  if (inotify_add_watch(fd, dir.c_str(),
                        IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_MODIFY |
                            IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF |
                            IN_ONLYDIR) < 0 ||
      !AddToSet(w, fd)) {
    close(fd);
    return;
  }
  DIR* d = opendir(dir.c_str());
  if (!d) {
    CloseInSet(w, fd);
    return;
  }
  w.fd = fd;
  w.strDir = dir;
  ++w.reports;
  ++w.tableChanges;
  const std::string strTable = WindowHandleTable();
  while (dirent* e = readdir(d)) {
    if (IsForeignEntryName(e->d_name, strTable)) {
      w.foreign.insert(e->d_name);
    }
  }
  closedir(d);
}

struct CCaughtUp {
  bool bFolder = false;  // the watch of the folder stands and its reports are taken in
  bool bOwners = false;  // every watched owner that ended is known to have ended
};

// Takes in what the set reported since the last look.
CCaughtUp CatchUp(CWatch& w, const std::string& dir) {
  OwnWatch(w);
  if (w.fd >= 0 && w.strDir != dir) {
    DropFolderWatch(w);
  }
  CCaughtUp out;
  bool bReports = w.fd >= 0;
  if (w.ep >= 0) {
    epoll_event evs[16];
    int n = 0;
    bReports = false;
    do {
      n = epoll_wait(w.ep, evs, 16, 0);
      for (int i = 0; i < n; ++i) {
        if (evs[i].data.fd == w.fd) {
          bReports = true;
          continue;
        }
        auto it = std::find_if(w.owners.begin(), w.owners.end(),
                               [&](const auto& o) { return o.second == evs[i].data.fd; });
        if (it != w.owners.end()) {
          DropOwner(w, it);  // ended
        }
      }
    } while (n == 16 || (n < 0 && errno == EINTR));
    out.bOwners = n >= 0;
    if (n < 0) {
      bReports = w.fd >= 0;
    }
  }
  if (bReports) {
    ReadReports(w);
  }
  if (w.fd < 0) {
    SetFolderWatch(w, dir);
  }
  out.bFolder = w.fd >= 0;
  return out;
}

bool AliveByStat(DWORD pid, uint64_t start) {
  if (kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM) {
    return false;
  }
  const uint64_t now = ProcessStartTicks(pid);
  return now != 0 && now == start;
}

// Whether an entry's owner runs. Right after a look's catch-up of the owners a watched owner
// does; otherwise its descriptor is asked. An owner found alive is watched from then on.
bool Alive(DWORD pid, uint64_t start, bool bCaughtUp) {
  CWatch& w = Watch();
  const auto key = std::make_pair(pid, start);
  {
    std::lock_guard<std::mutex> guard(w.lock);
    OwnWatch(w);
    auto it = w.owners.find(key);
    if (it != w.owners.end()) {
      if (bCaughtUp) {
        return true;
      }
      pollfd p{it->second, POLLIN, 0};
      if (poll(&p, 1, 0) == 0) {
        return true;
      }
      DropOwner(w, it);
      return false;
    }
  }
  if (!AliveByStat(pid, start)) {
    return false;
  }
  const int fd = static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
  if (fd < 0) {
    return true;  // no process descriptors here: the stat is read each time
  }
  // The descriptor may name a process that took the id meanwhile: keep it only for the one seen.
  if (!AliveByStat(pid, start)) {
    close(fd);
    return false;
  }
  std::lock_guard<std::mutex> guard(w.lock);
  OwnWatch(w);
  if (w.owners.size() >= 64) {
    while (!w.owners.empty()) {
      DropOwner(w, w.owners.begin());
    }
  }
  if (w.owners.count(key) || !AddToSet(w, fd)) {
    close(fd);
    return true;
  }
  w.owners.emplace(key, fd);
  return true;
}

void RemoveStale(const std::string& dir, const std::string& file, DWORD pid) {
  unlink((dir + "/" + file).c_str());
  // The socket goes only when no live process could own it.
  if (ProcessStartTicks(pid) == 0) {
    unlink(SocketPath(dir, pid).c_str());
  }
}

// Reads one entry of the watched folder, and keeps it when no report came in since the look
// that counted nReports (one might be about this entry). False when it is unreadable.
bool ReadWatchedEntry(const std::string& dir,
                      const std::string& file,
                      uint64_t nReports,
                      CRemoteWindow* out,
                      uint64_t* pStart) {
  std::string text;
  if (!ReadSmallFile(dir + "/" + file, &text) || !ParseEntry(text, out, pStart)) {
    return false;
  }
  CWatch& w = Watch();
  std::lock_guard<std::mutex> guard(w.lock);
  if (CatchUp(w, dir).bFolder && w.reports == nReports) {
    if (w.entries.size() > 4096) {
      w.entries.clear();
    }
    CReadEntry& kept = w.entries[file];
    kept.rw = *out;
    kept.start = *pStart;
  }
  return true;
}

// Reads one entry of a folder without a watch, known by the file's identity.
bool ReadEntry(const std::string& path, CRemoteWindow* out, uint64_t* pStart) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    return false;
  }
  CReadEntries& cache = ReadEntries();
  {
    std::lock_guard<std::mutex> guard(cache.lock);
    auto it = cache.entries.find(path);
    if (it != cache.entries.end() && it->second.ino == st.st_ino && it->second.size == st.st_size &&
        it->second.ctime.tv_sec == st.st_ctim.tv_sec &&
        it->second.ctime.tv_nsec == st.st_ctim.tv_nsec) {
      *out = it->second.rw;
      *pStart = it->second.start;
      return true;
    }
  }
  const bool bSettled = ChangeSettled(st.st_ctim);
  std::string text;
  if (!ReadSmallFile(path, &text) || !ParseEntry(text, out, pStart)) {
    return false;
  }
  struct stat after;
  if (!bSettled || stat(path.c_str(), &after) != 0 || after.st_ino != st.st_ino) {
    return true;  // replaced while being read, or too new to be told from a next one: not kept
  }
  std::lock_guard<std::mutex> guard(cache.lock);
  if (cache.entries.size() > 4096) {
    cache.entries.clear();
  }
  cache.entries[path] = {st.st_ino, st.st_size, st.st_ctim, *out, *pStart};
  return true;
}

// An entry read (or kept) as a window: false when it is not another live process's.
bool TakeEntry(const std::string& dir,
               const std::string& file,
               CRemoteWindow& rw,
               uint64_t start,
               bool bCaughtUp) {
  if (file != jvxwin::HandleToDecimal(rw.h) + ".json") {
    return false;
  }
  if (rw.pid == SelfPid()) {
    return false;  // our own windows are known without files
  }
  if (!Alive(rw.pid, start, bCaughtUp)) {
    RemoveStale(dir, file, rw.pid);
    return false;
  }
  rw.strEndpoint = SocketPath(dir, rw.pid);
  return true;
}
}  // namespace

bool Publish(CWnd& w) {
  const std::string dir = RunDir(true);
  if (dir.empty()) {
    return false;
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
  // Not flushed to the disk: an entry means nothing once the machine went down with its process.
  if (!WriteFileAtomic(path, Json::writeString(writer, root) + "\n", false)) {
    // The desktop's own list of windows could not be written: said as that, with its cause, so
    // that no program's missing window passes for a missing program.
    const int err = errno;
    std::fprintf(stderr,
                 "jvxwin: the desktop cannot list window %s, its folder %s cannot be written: %s\n",
                 HandleToDecimal(w.h).c_str(), dir.c_str(), std::strerror(err));
    errno = err;
    return false;
  }
  CState& st = State();
  std::lock_guard<std::mutex> lk(st.lock);
  if (w.bGone || w.bDestroying) {
    unlink(path.c_str());  // destroyed while we were writing
    return true;
  }
  w.strPublished = path;
  return true;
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

namespace {

// The entries of other processes in a run folder without a watch, as last listed: while the
// folder is not changed (entries are made, replaced and removed by names in it), its listing
// stays the same.
struct CListedFolder {
  std::mutex lock;
  std::string strDir;
  ino_t ino = 0;
  timespec ctime{};
  std::vector<std::string> files;
};
CListedFolder& ListedFolder() {
  static auto* listed = new CListedFolder;
  return *listed;
}

std::vector<std::string> ListedForeignEntries(const std::string& dir) {
  struct stat st;
  if (stat(dir.c_str(), &st) != 0) {
    return {};
  }
  CListedFolder& listed = ListedFolder();
  {
    std::lock_guard<std::mutex> guard(listed.lock);
    if (listed.strDir == dir && listed.ino == st.st_ino &&
        listed.ctime.tv_sec == st.st_ctim.tv_sec && listed.ctime.tv_nsec == st.st_ctim.tv_nsec) {
      return listed.files;
    }
  }
  const bool bSettled = ChangeSettled(st.st_ctim);
  DIR* d = opendir(dir.c_str());
  if (!d) {
    return {};
  }
  std::vector<std::string> files;
  const std::string strTable = WindowHandleTable();
  while (dirent* e = readdir(d)) {
    if (IsForeignEntryName(e->d_name, strTable)) {
      files.emplace_back(e->d_name);
    }
  }
  closedir(d);
  struct stat after;
  std::lock_guard<std::mutex> guard(listed.lock);
  if (bSettled && stat(dir.c_str(), &after) == 0 && after.st_ino == st.st_ino &&
      after.st_ctim.tv_sec == st.st_ctim.tv_sec && after.st_ctim.tv_nsec == st.st_ctim.tv_nsec) {
    listed.strDir = dir;
    listed.ino = st.st_ino;
    listed.ctime = st.st_ctim;
    listed.files = files;
  } else {
    listed.strDir.clear();
  }
  return files;
}

}  // namespace

bool SeenTableChanges(uint64_t* pnChanges) {
  CWatch& w = Watch();
  std::lock_guard<std::mutex> guard(w.lock);
  if (!CatchUp(w, RunDir(false)).bFolder) {
    return false;
  }
  *pnChanges = w.tableChanges;
  return true;
}

std::vector<CRemoteWindow> RemoteWindows() {
  const std::string dir = RunDir(false);
  CWatch& w = Watch();
  CCaughtUp caught;
  uint64_t nReports = 0;
  std::vector<std::pair<std::string, CReadEntry>> kept;
  std::vector<std::string> unread;
  {
    std::lock_guard<std::mutex> guard(w.lock);
    caught = CatchUp(w, dir);
    if (caught.bFolder) {
      nReports = w.reports;
      for (const std::string& name : w.foreign) {
        auto it = w.entries.find(name);
        if (it != w.entries.end()) {
          kept.emplace_back(name, it->second);
        } else {
          unread.push_back(name);
        }
      }
    }
  }
  if (!caught.bFolder) {
    unread = ListedForeignEntries(dir);
  }
  std::vector<CRemoteWindow> out;
  for (auto& [name, entry] : kept) {
    if (TakeEntry(dir, name, entry.rw, entry.start, caught.bOwners)) {
      out.push_back(std::move(entry.rw));
    }
  }
  for (const std::string& name : unread) {
    CRemoteWindow rw;
    uint64_t start = 0;
    const bool bRead = caught.bFolder ? ReadWatchedEntry(dir, name, nReports, &rw, &start)
                                      : ReadEntry(dir + "/" + name, &rw, &start);
    if (bRead && TakeEntry(dir, name, rw, start, caught.bOwners)) {
      out.push_back(std::move(rw));
    }
  }
  std::sort(out.begin(), out.end(), [](const CRemoteWindow& a, const CRemoteWindow& b) {
    return reinterpret_cast<uintptr_t>(a.h) < reinterpret_cast<uintptr_t>(b.h);
  });
  return out;
}

bool FindRemote(HWND h, CRemoteWindow* out) {
  if (!h || IsOwnHandle(h)) {
    return false;
  }
  const std::string dir = RunDir(false);
  const std::string file = HandleToDecimal(h) + ".json";
  CWatch& w = Watch();
  CCaughtUp caught;
  uint64_t nReports = 0;
  uint64_t nTableChanges = 0;
  CRemoteWindow rw;
  uint64_t start = 0;
  bool bKept = false;
  {
    std::lock_guard<std::mutex> guard(w.lock);
    caught = CatchUp(w, dir);
    if (caught.bFolder) {
      nReports = w.reports;
      nTableChanges = w.tableChanges;
      auto it = w.entries.find(file);
      if (it != w.entries.end()) {
        rw = it->second.rw;
        start = it->second.start;
        bKept = true;
      }
    }
  }
  const DWORD dwOwner = caught.bFolder
                            ? PidOfHandleSeen(h, dir + "/" + kHandleTableName, nTableChanges)
                            : PidOfHandle(h);
  if (dwOwner == SelfPid() || dwOwner == 0) {
    return false;
  }
  if (!bKept && !(caught.bFolder ? ReadWatchedEntry(dir, file, nReports, &rw, &start)
                                 : ReadEntry(dir + "/" + file, &rw, &start))) {
    return false;
  }
  if (!TakeEntry(dir, file, rw, start, caught.bOwners)) {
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
  const CUnixAddress addr(target.strEndpoint);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || !addr.Valid() || connect(fd, addr.Get(), addr.Size()) != 0) {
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
