// Processes: started with posix_spawn from the argument vector of their Windows command line,
// waited on through their handles, listed from /proc.

#include <win/process.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include <win/folders.h>
#include <win/message.h>
#include <win/prefix.h>
#include <win/shell.h>
#include <win/utf.h>

#include "Identity.h"
#include "process/Emulator.h"
#include "process/Handles.h"

namespace jvxwin::detail {

namespace {

// Emulates the Windows process calls on Linux: a command line becomes a posix_spawn, and handles,
// waits, exit codes and snapshots rest on waitpid, pidfds and /proc. CreateProcessW finds the
// program, StartProgram spawns it and records a shared child state, and the handles given out are
// objects in a live set that the other calls reach through WithObject. This one mutex guards both
// the live set and the map of children. It is not recursive, so a function passed to WithObject
// must not register, close or look up a handle. Snapshots are filled from /proc before they are
// registered, then walked by a cursor they carry themselves.
std::mutex g_handleLock;
std::set<CKernelObject*>& Objects() {
  // Allocated once and never freed, so handles can still be checked while static objects are being
  // destroyed at exit.
  static auto* objects = new std::set<CKernelObject*>;
  return *objects;
}

// One state per child, shared by every handle to it, so that whichever handle reaps it the
// exit code stays known to all.
struct CChildState {
  // In this file the state of a started child is read and changed with g_handleLock held, since
  // Signalled, ExitCode and Terminate are reached through WithObject.
  pid_t pid = 0;
  bool bExited = false;
  DWORD dwExitCode = STILL_ACTIVE;
  // Set by Terminate before the kill, so that the reaping wait reports the caller's code instead
  // of the signal's.
  bool bTerminated = false;
  DWORD dwTerminateCode = 0;
  std::string strSealedProgram;  // the program a sealed copy it was started from stands for
};
// Holds weak references: the handles own the state, and once the last one is closed the entry
// stays behind but locks to null.
std::map<pid_t, std::weak_ptr<CChildState>>& Children() {
  static auto* children = new std::map<pid_t, std::weak_ptr<CChildState>>;
  return *children;
}

// A process behind a handle, in one of two modes. With a child state it is reaped by waitpid and
// has a real exit code; without one it can only be watched for its end.
class CProcessObject : public CKernelObject {
 public:
  CProcessObject(pid_t pid, std::shared_ptr<CChildState> child)
      : m_pid(pid), m_child(std::move(child)) {
    // Another program's process is followed through a descriptor of it: one poll tells whether
    // it has ended (a zombie has), and a later process given the same id is not taken for it.
    if (!m_child && pid > 0) {
      // The call gives -1 when it fails, for instance on a kernel without pidfds; Signalled then
      // falls back to kill and /proc.
      m_pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    }
  }
  ~CProcessObject() override {
    if (m_pidfd >= 0) {
      close(m_pidfd);
    }
  }
  // The object owns its pidfd, and a copy would close the same descriptor twice.
  CProcessObject(const CProcessObject&) = delete;
  CProcessObject& operator=(const CProcessObject&) = delete;
  pid_t Pid() const { return m_pid; }
  bool IsChild() const { return static_cast<bool>(m_child); }

  // For a child this is also where reaping happens: the first call after its end collects the
  // status, and later calls answer from the shared state. Nothing here blocks, so it can run under
  // the handle lock.
  bool Signalled() override {
    if (m_child) {
      std::lock_guard<std::mutex> guard(m_lockChild());
      // A reaped id may be given to another process, so waitpid must not be called again once the
      // end is recorded.
      if (!m_child->bExited) {
        int status = 0;
        // WNOHANG makes this return 0 while the child still runs, which leaves the state as it
        // was.
        const pid_t r = waitpid(m_pid, &status, WNOHANG);
        if (r == m_pid) {
          m_child->bExited = true;
          // Tested before the status, because a process ended by Terminate died of SIGKILL and
          // would otherwise report 128 + 9 = 137 instead of the code the caller chose.
          if (m_child->bTerminated) {
            m_child->dwExitCode = m_child->dwTerminateCode;
          } else if (WIFEXITED(status)) {
            m_child->dwExitCode = static_cast<DWORD>(WEXITSTATUS(status));
          } else if (WIFSIGNALED(status)) {
            // Follows the shell's convention: a child killed by SIGSEGV (11) reports 139.
            m_child->dwExitCode = 128u + static_cast<DWORD>(WTERMSIG(status));
          }
        } else if (r < 0 && errno == ECHILD) {
          m_child->bExited = true;  // reaped elsewhere; the code is lost
          m_child->dwExitCode = 0;
        }
      }
      return m_child->bExited;
    }
    if (m_pidfd >= 0) {
      // A pidfd becomes readable when its process ends, and the zero timeout makes this a test,
      // not a wait.
      pollfd pfd{m_pidfd, POLLIN, 0};
      return poll(&pfd, 1, 0) == 1 && (pfd.revents & (POLLIN | POLLHUP | POLLERR));
    }
    // Only ESRCH proves the process is gone; EPERM means it exists but belongs to someone else.
    if (kill(m_pid, 0) != 0 && errno == ESRCH) {
      return true;
    }
    // A zombie has ended too.
    std::ifstream stat("/proc/" + std::to_string(m_pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The short name stands in parentheses and may itself hold spaces or ')', so the last ')' is
    // the sure landmark. In "42 (a) b) Z 1" the state letter is two characters after it.
    const size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
  }

  // Signalled runs first because it is what collects the status, so a caller gets the code without
  // having waited. For a process that is not a child an ended one reports 0, as the kernel hands
  // the status only to the parent.
  DWORD ExitCode() {
    if (!Signalled()) {
      return STILL_ACTIVE;
    }
    return m_child ? m_child->dwExitCode : 0;
  }

  bool Terminate(UINT code) {
    if (m_child) {
      std::lock_guard<std::mutex> guard(m_lockChild());
      // After the reaping the id may name a different process, so no signal is sent to it.
      if (m_child->bExited) {
        return false;
      }
      m_child->bTerminated = true;
      m_child->dwTerminateCode = code;
    }
    return kill(m_pid, SIGKILL) == 0;
  }

  std::shared_ptr<CChildState> Child() const { return m_child; }

 private:
  // One lock for all children: several objects can share one state, so a lock inside each object
  // would not protect it.
  static std::mutex& m_lockChild() {
    static auto* lock = new std::mutex;
    return *lock;
  }
  pid_t m_pid;
  std::shared_ptr<CChildState> m_child;
  int m_pidfd = -1;
};

}  // namespace

// Takes ownership: the object must come from new and lives until CloseObject deletes it. The base
// pointer is what becomes the handle, so WithObject can cast the address straight back.
HANDLE RegisterObject(CKernelObject* pObject) {
  std::lock_guard<std::mutex> guard(g_handleLock);
  Objects().insert(pObject);
  return pObject;
}

// The lock is held while fn runs, which keeps another thread from deleting the object in the
// middle of it. It also means that fn should be short, as every other handle call waits for it.
bool WithObject(HANDLE h, const std::function<void(CKernelObject&)>& fn) {
  std::lock_guard<std::mutex> guard(g_handleLock);
  auto* o = static_cast<CKernelObject*>(h);
  // Only the pointer's value is compared here; it is not followed until it has been found in the
  // live set.
  if (!h || !Objects().count(o)) {
    return false;
  }
  fn(*o);
  return true;
}

bool CloseObject(HANDLE h) {
  CKernelObject* o = nullptr;
  {
    std::lock_guard<std::mutex> guard(g_handleLock);
    o = static_cast<CKernelObject*>(h);
    // Erasing under the lock decides which of two racing closes wins; the other finds nothing and
    // returns false.
    if (!h || !Objects().erase(o)) {
      return false;
    }
  }
  // The object has left the set, so no other thread can reach it, and its destructor runs without
  // the lock.
  delete o;
  return true;
}

// Takes g_handleLock itself, so it must not be called from within a WithObject function.
std::string StartedProgramOf(pid_t pid) {
  std::lock_guard<std::mutex> guard(g_handleLock);
  const auto it = Children().find(pid);
  const std::shared_ptr<CChildState> child =
      it != Children().end() ? it->second.lock() : std::shared_ptr<CChildState>();
  // An ended child's id may be another process's by now.
  return child && !child->bExited ? child->strSealedProgram : std::string();
}

namespace {

// Gives a further object for the same process. A child whose state is still held by some handle
// shares it, so its exit code is known here too; otherwise the state is null and the process is
// followed like a foreign one.
HANDLE NewProcessHandle(pid_t pid) {
  std::shared_ptr<CChildState> child;
  {
    // The scope ends before RegisterObject, which locks the same mutex.
    std::lock_guard<std::mutex> guard(g_handleLock);
    if (auto it = Children().find(pid); it != Children().end()) {
      child = it->second.lock();
    }
  }
  return RegisterObject(new CProcessObject(pid, child));
}

// The message wait's view of kernel handles: a live handle whose object is signalled.
bool ProbeKernelObject(HANDLE h) {
  bool on = false;
  if (h && h != GetCurrentProcess()) {
    WithObject(h, [&](CKernelObject& o) { on = o.Signalled(); });
  }
  return on;
}

// Installed when the library loads, so MsgWaitForMultipleObjects sees process handles.
[[maybe_unused]] const HandleProbe g_probeBefore = SetHandleProbe(&ProbeKernelObject);

// Null for a live handle of another kind, such as a snapshot, which callers then treat as an
// invalid handle.
CProcessObject* AsProcess(CKernelObject& o) {
  return dynamic_cast<CProcessObject*>(&o);
}

// Despite its name it tests only for a regular file, following links. The execute permission is
// checked later by CreateProcessW, so that a file without it gives a different error from a
// missing one.
bool IsExecutableFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// "/opt/a" gives "/opt", "/a" gives "/", and a bare "a" gives ".".
std::string Dirname(const std::string& p) {
  const size_t slash = p.rfind('/');
  return slash == std::string::npos ? "." : (slash == 0 ? "/" : p.substr(0, slash));
}

std::string SelfExe() {
  return SelfProgramPath();
}

// The file of the path's folder whose name equals the path's file name but for the letter case
// of ASCII letters; empty when there is none (or more than one: no guess between them).
std::string FindInFolderIgnoringCase(const std::string& path) {
  // Only the last part of the path is matched loosely; the folder must exist exactly as written.
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    return {};
  }
  const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
  const std::string wanted = path.substr(slash + 1);
  auto lower = [](std::string s) {
    for (char& c : s) {
      // Bytes of UTF-8 sequences lie outside this range and pass unchanged, so the folding cannot
      // break a name apart.
      if (c >= 'A' && c <= 'Z') {
        c = static_cast<char>(c - 'A' + 'a');
      }
    }
    return s;
  };
  const std::string wantedLower = lower(wanted);
  std::string found;
  DIR* dir = opendir(folder.c_str());
  if (!dir) {
    return {};
  }
  while (const dirent* entry = readdir(dir)) {
    const std::string entryName = entry->d_name;
    if (lower(entryName) != wantedLower) {
      continue;
    }
    // In the root folder the folder text is dropped, or the result would begin with two slashes.
    const std::string candidate = (slash == 0 ? "" : folder) + "/" + entryName;
    if (IsExecutableFile(candidate)) {
      // A second match makes the name ambiguous, so the first is given up as well.
      if (!found.empty()) {
        found.clear();
        break;
      }
      found = candidate;
    }
  }
  closedir(dir);
  return found;
}

// The program a command names: a path as it stands, a bare name searched for as Windows does.
std::string FindProgram(const std::string& name, const std::string& cwd) {
  auto candidates = [&](const std::string& base) {
    std::vector<std::string> out{base};
    const size_t dot = base.rfind('.');
    // The extension test looks only at the last path part: "/opt/v1.2/tool" has a slash after its
    // dot and so also gets "tool.exe" tried, while "tool.bin" is tried only as it stands.
    if (dot == std::string::npos || base.find('/', dot) != std::string::npos) {
      out.push_back(base + ".exe");
    }
    return out;
  };
  if (name.find('/') != std::string::npos) {
    // A relative path is taken from the folder the child will start in when one is given,
    // otherwise from this process's own.
    const std::string full = name[0] == '/' || cwd.empty() ? name : cwd + "/" + name;
    // The exact spellings all go first, so a file that matches exactly wins over one that differs
    // in case and no folder is read in the common case.
    for (const std::string& c : candidates(full)) {
      if (IsExecutableFile(c)) {
        return c;
      }
    }
    // Windows file names ignore letter case: "addin_starter.exe" names "addin_Starter.exe".
    for (const std::string& c : candidates(full)) {
      if (std::string found = FindInFolderIgnoringCase(c); !found.empty()) {
        return found;
      }
    }
    return {};
  }
  // The order of this list is the search order: this program's own folder, the current folder, the
  // system and Windows folders, then PATH. The first hit wins.
  std::vector<std::string> dirs{Dirname(SelfExe())};
  char here[4096];
  if (getcwd(here, sizeof here)) {
    dirs.emplace_back(here);
  }
  dirs.push_back(KnownFolderPath(FOLDERID_System, false));
  dirs.push_back(KnownFolderPath(FOLDERID_Windows, false));
  if (const char* path = std::getenv("PATH")) {
    std::stringstream ss(path);
    std::string d;
    while (std::getline(ss, d, ':')) {
      // An empty PATH entry would otherwise turn into "/name" and search the root folder.
      if (!d.empty()) {
        dirs.push_back(d);
      }
    }
  }
  for (const std::string& d : dirs) {
    // Both spellings are tried in one folder before the next, so "tool.exe" in an earlier folder
    // beats "tool" in a later one.
    for (const std::string& c : candidates(d + "/" + name)) {
      if (IsExecutableFile(c)) {
        return c;
      }
    }
  }
  return {};
}

// Splits a Windows environment block, where each entry ends in a NUL and an empty entry ends the
// block: "A=1\0B=2\0\0" gives two strings. The flag must match the block's real character width,
// because it decides how the terminators are found.
std::vector<std::string> EnvironmentBlock(LPVOID block, bool bUnicode) {
  std::vector<std::string> out;
  if (bUnicode) {
    const auto* p = static_cast<const char16_t*>(block);
    while (*p) {
      const std::u16string_view entry(p);
      out.push_back(Utf16ToUtf8(entry));
      p += entry.size() + 1;
    }
  } else {
    const auto* p = static_cast<const char*>(block);
    while (*p) {
      out.emplace_back(p);
      p += std::strlen(p) + 1;
    }
  }
  return out;
}

// Takes the error number posix_spawn returns, not errno.
DWORD SpawnError(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
      return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
      return ERROR_ACCESS_DENIED;
    case ENOEXEC:
    case ELIBBAD:
      return ERROR_BAD_EXE_FORMAT;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    default:
      return ERROR_INVALID_FUNCTION;
  }
}

}  // namespace

// Spawns the program and records its child state. On failure only dwError is meaningful; on
// success the caller must keep state alive by putting it into a handle, as the map holds it
// weakly.
bool StartProgram(const std::string& strProgram,
                  const std::vector<std::u16string>& args,
                  const std::vector<std::string>& env,
                  const std::string& strCwd,
                  pid_t& pid,
                  std::shared_ptr<CChildState>& state,
                  DWORD& dwError) {
  std::vector<std::string> argv8;
  for (const std::u16string& a : args) {
    argv8.push_back(Utf16ToUtf8(a));
  }
  std::vector<std::string> envCopy = env;
  // These markers describe one process only. Left in, a child of an emulated program would be
  // taken for that program itself.
  std::erase_if(envCopy, [](const std::string& e) {
    return e.rfind(kEmulatedImageVar, 0) == 0 || e.rfind(kSealedImageVar, 0) == 0;
  });
  // A 32-bit program starts through the emulator when one is named (see Emulator.h).
  std::string strImage = strProgram;
  if (std::vector<std::string> emulated = EmulatedArguments(strProgram, argv8); !emulated.empty()) {
    argv8 = std::move(emulated);
    // From here on strImage differs from strProgram exactly when the emulator is used, and the
    // steps below tell the two cases apart by that.
    strImage = argv8[0];
    envCopy.push_back(kEmulatedImageVar + KnownProgramPath(strProgram));
  }
  std::string strSealed;
  if (strImage == strProgram) {
    // For an ordinary path the known name equals the given one and no marker is added.
    if (const std::string strKnown = KnownProgramPath(strProgram); strKnown != strProgram) {
      strSealed = strKnown;
      envCopy.push_back(kSealedImageVar + strKnown);  // the program a sealed copy stands for
    }
  }
  // These arrays point into the strings of argv8 and envCopy, so neither vector may change between
  // here and the spawn. Both arrays must end in a null pointer.
  std::vector<char*> argv;
  for (std::string& a : argv8) {
    argv.push_back(a.data());
  }
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& e : envCopy) {
    envp.push_back(e.data());
  }
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!strCwd.empty()) {
    // Applied in the child before the program starts, so this process keeps its own working
    // folder.
    posix_spawn_file_actions_addchdir_np(&actions, strCwd.c_str());
  }
  // The emulator is a command found by the search path; a program is started by its path.
  const int rc =
      strImage == strProgram
          ? posix_spawn(&pid, strImage.c_str(), &actions, nullptr, argv.data(), envp.data())
          : posix_spawnp(&pid, strImage.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    dwError = SpawnError(rc);
    return false;
  }
  state = std::make_shared<CChildState>();
  state->pid = pid;
  state->strSealedProgram = std::move(strSealed);
  std::lock_guard<std::mutex> guard(g_handleLock);
  // Assignment, not insertion: the kernel may reuse an id, and the new child must replace the old
  // entry.
  Children()[pid] = state;  // OpenProcess of the child shares the state while a handle holds it
  return true;
}

// A snapshot of the processes (or of one process's modules) taken at creation.
struct CProcessRow {
  DWORD dwPid = 0;
  DWORD dwParent = 0;
  std::shared_ptr<const std::u16string> pName;
};
// The two cursors belong to the snapshot, so everyone who walks one handle shares one position.
// They move only inside WithObject and are guarded by its lock. Signalled is inherited and stays
// false, so a wait on a snapshot does not succeed.
class CSnapshot : public CKernelObject {
 public:
  std::vector<CProcessRow> processes;  // made into entries as they are walked
  std::vector<MODULEENTRY32W> modules;
  size_t nextProcess = 0;
  size_t nextModule = 0;
};

// Here cap counts characters, including the terminator, and must be at least 1. A longer name is
// cut to cap - 1.
void CopyName(WCHAR* dst, size_t cap, const std::string& src) {
  const std::u16string w = Utf8ToUtf16(src);
  const size_t n = std::min(w.size(), cap - 1);
  std::memcpy(dst, w.data(), n * sizeof(char16_t));
  dst[n] = u'\0';
}

std::string BaseName(const std::string& p) {
  const size_t slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

// A small /proc file read whole into buf (NUL-terminated); its length, or -1.
ssize_t ReadProcFile(const char* szPath, char* buf, size_t cap) {
  const int fd = open(szPath, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return -1;
  }
  size_t n = 0;
  // A read may return less than was asked for, so it is repeated until the end of the file, an
  // error or a full buffer. One byte is kept back for the terminator, and content beyond cap - 1
  // is dropped.
  while (n + 1 < cap) {
    const ssize_t got = read(fd, buf + n, cap - 1 - n);
    if (got <= 0) {
      break;
    }
    n += static_cast<size_t>(got);
  }
  close(fd);
  buf[n] = '\0';
  return static_cast<ssize_t>(n);
}

// The program's file name as Windows lists it: the executable's name, else argv[0]'s, else
// the kernel's short name.
std::string ListedNameOf(pid_t pid, const std::string& strComm) {
  std::string exe = BaseName(ImagePathOf(pid));
  // Kernel threads have neither an executable nor a command line, so they end up with the short
  // name.
  if (exe.empty()) {
    std::ifstream cmd("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    std::string arg0;
    std::getline(cmd, arg0, '\0');
    exe = BaseName(arg0);
  }
  return exe.empty() ? strComm : exe;
}

// What a snapshot lists of a process, kept for as long as the process lives: as on Windows, a
// process's image name and parent stay those it was created with. A process is known again by
// its id and the inode of its /proc folder (a new one for each process that takes the id), both
// given by the listing itself, so a snapshot opens nothing of a process it has seen before.
struct CListedProcess {
  // Zero marks an entry that must be read afresh next time.
  ino_t ino = 0;
  DWORD dwParent = 0;
  std::shared_ptr<const std::u16string> pName;
};
// FillProcesses holds this for its whole walk, so snapshots taken at the same time by several
// threads are made one after the other.
std::mutex g_listedLock;
std::map<pid_t, CListedProcess>& ListedProcesses() {
  static auto* listed = new std::map<pid_t, CListedProcess>;
  return *listed;
}

constexpr unsigned long kForkedNotExecuted = 0x40;   // the kernel's PF_FORKNOEXEC
constexpr unsigned long kKernelThread = 0x00200000;  // PF_KTHREAD: never starts a program

// Reads a process's entry from its stat file; false when it is gone. bFinal is false while the
// process still runs the program of the parent it was forked from (it may yet start another).
bool ReadListedProcess(pid_t pid, CListedProcess& out, bool& bFinal) {
  char szPath[64];
  char stat[1024];
  std::snprintf(szPath, sizeof szPath, "/proc/%d/stat", static_cast<int>(pid));
  const ssize_t n = ReadProcFile(szPath, stat, sizeof stat);
  // The first '(' and the last ')' enclose the short name whatever it contains: "42 (my (x) app) S
  // 7 ..." gives "my (x) app", with the field loop starting at "S" and reading 7 as the parent.
  const char* open = n > 0 ? std::strchr(stat, '(') : nullptr;
  const char* close = n > 0 ? std::strrchr(stat, ')') : nullptr;
  if (!open || !close || close < open || close[1] != ' ') {
    return false;
  }
  // After the short name: the state (field 3), the parent (4) ... the flags (9).
  long ppid = 0;
  unsigned long ulFlags = 0;
  const char* p = close + 2;
  for (int field = 3; field <= 9 && p; ++field) {
    if (field == 4) {
      ppid = std::strtol(p, nullptr, 10);
    } else if (field == 9) {
      ulFlags = std::strtoul(p, nullptr, 10);
    }
    // If the text ends early p becomes null and the loop stops, leaving the values not yet reached
    // at 0.
    p = std::strchr(p, ' ');
    p = p ? p + 1 : nullptr;
  }
  out.dwParent = static_cast<DWORD>(ppid);
  out.pName = std::make_shared<const std::u16string>(
      Utf8ToUtf16(ListedNameOf(pid, std::string(open + 1, close))));
  // A forked process that has not executed anything has flag 0x40 set and is not final. Kernel
  // threads can carry that flag too, but with 0x200000 beside it (0x200040), and count as final
  // because their name will not change by a start.
  bFinal = (ulFlags & kForkedNotExecuted) == 0 || (ulFlags & kKernelThread) != 0;
  return true;
}

void FillProcesses(CSnapshot& snap) {
  DIR* dir = opendir("/proc");
  if (!dir) {
    return;
  }
  std::lock_guard<std::mutex> guard(g_listedLock);
  std::map<pid_t, CListedProcess>& listed = ListedProcesses();
  std::map<pid_t, CListedProcess> seen;
  snap.processes.reserve(listed.size() + 64);
  while (dirent* e = readdir(dir)) {
    char* end = nullptr;
    const long value = std::strtol(e->d_name, &end, 10);
    // Keeps only the folders named entirely by a number: "self" fails at once and "12x" leaves a
    // rest.
    if (!end || *end || value <= 0) {
      continue;
    }
    const pid_t pid = static_cast<pid_t>(value);
    // An inode of 1 is what the listing gives when it could not look the process up.
    const bool bKnowable = e->d_ino > 1;
    CListedProcess entry;
    auto it = listed.find(pid);
    // The id alone is not enough, since it may have been reused; the inode must agree as well. The
    // entry is moved out, which is fine because the old map is dropped after the walk.
    if (bKnowable && it != listed.end() && it->second.ino == e->d_ino) {
      entry = std::move(it->second);
    } else {
      bool bFinal = false;
      if (!ReadListedProcess(pid, entry, bFinal)) {
        // The process ended between the listing and the read, so it is left out.
        continue;
      }
      // An entry that may still change, or cannot be recognised again, appears in this snapshot
      // but is not cached.
      entry.ino = bKnowable && bFinal ? e->d_ino : 0;
    }
    // Must come before the entry is moved into seen, which would leave its name pointer empty.
    snap.processes.push_back({static_cast<DWORD>(pid), entry.dwParent, entry.pName});
    if (entry.ino != 0) {
      seen.emplace(pid, std::move(entry));
    }
  }
  closedir(dir);
  // Only processes still running are kept.
  listed.swap(seen);
}

// Builds the module list from the files mapped into the process. If its maps file cannot be opened
// the list stays empty, and the first walk reports that there are no entries.
void FillModules(CSnapshot& snap, pid_t pid) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::string line;
  std::set<std::string> seen;
  while (std::getline(maps, line)) {
    // The address, permission, offset, device and inode columns hold no slash, so the first one
    // begins the path. Anonymous memory and entries like "[heap]" have none and are skipped.
    const size_t slash = line.find('/');
    if (slash == std::string::npos) {
      continue;
    }
    const std::string path = line.substr(slash);
    // A library is mapped in several pieces. The kernel lists them by rising address, so the first
    // line kept for a path gives its lowest address, which serves as the base.
    if (!seen.insert(path).second) {
      continue;
    }
    MODULEENTRY32W me{};
    me.dwSize = sizeof me;
    me.th32ModuleID = 1;
    me.th32ProcessID = static_cast<DWORD>(pid);
    me.GlblcntUsage = me.ProccntUsage = 0xFFFF;
    // The line begins with a range such as "7f12a000-7f12b000"; the hexadecimal parse stops at the
    // dash and yields its start.
    me.modBaseAddr = reinterpret_cast<BYTE*>(std::strtoull(line.c_str(), nullptr, 16));
    CopyName(me.szModule, MAX_MODULE_NAME32 + 1, BaseName(path));
    CopyName(me.szExePath, MAX_PATH, path);
    snap.modules.push_back(me);
  }
}

}  // namespace jvxwin::detail

using namespace jvxwin::detail;

namespace {
// Shared body of the four walking calls. The caller must set dwSize beforehand, as on Windows, and
// pick copies one entry out while the handle lock is held.
template <class Entry, class Pick>
BOOL NextEntry(HANDLE hSnapshot, Entry* out, bool bFirst, Pick pick) {
  if (!out || out->dwSize < sizeof(Entry)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Two flags keep the failures apart: a handle that is not a snapshot, and a snapshot with
  // nothing left.
  bool valid = false;
  bool found = false;
  WithObject(hSnapshot, [&](CKernelObject& o) {
    auto* snap = dynamic_cast<CSnapshot*>(&o);
    if (!snap) {
      return;
    }
    valid = true;
    found = pick(*snap, bFirst, *out);
  });
  if (!valid) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!found) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  return TRUE;
}

bool PickProcess(CSnapshot& s, bool bFirst, PROCESSENTRY32W& out) {
  // Asking for the first entry rewinds, so one snapshot can be walked repeatedly with the same
  // result.
  if (bFirst) {
    s.nextProcess = 0;
  }
  if (s.nextProcess >= s.processes.size()) {
    return false;
  }
  const CProcessRow& row = s.processes[s.nextProcess++];
  // Clears whatever the caller's structure held, including dwSize, which is therefore set again
  // for the next call.
  out = PROCESSENTRY32W{};
  out.dwSize = sizeof out;
  out.th32ProcessID = row.dwPid;
  out.th32ParentProcessID = row.dwParent;
  // Fixed values, not read from the process.
  out.cntThreads = 1;
  out.pcPriClassBase = 8;
  const size_t n = std::min<size_t>(row.pName->size(), MAX_PATH - 1);
  std::memcpy(out.szExeFile, row.pName->data(), n * sizeof(char16_t));
  out.szExeFile[n] = u'\0';
  return true;
}

bool PickModule(CSnapshot& s, bool bFirst, MODULEENTRY32W& out) {
  if (bFirst) {
    s.nextModule = 0;
  }
  if (s.nextModule >= s.modules.size()) {
    return false;
  }
  out = s.modules[s.nextModule++];
  return true;
}
}  // namespace

extern "C" {

namespace {
// The '=' is part of the prefix so that a variable with a longer name does not match.
// GetCommandLineW looks up the same name without it, so the two must be changed together.
constexpr char kCommandLineVar[] = "JVX_COMMAND_LINE=";
}  // namespace

// Resolves the program, builds its arguments and environment, and hands them to StartProgram. The
// security attributes, handle inheritance and startup information are ignored, and of the creation
// flags only the one for a Unicode environment counts.
BOOL WINAPI CreateProcessW(LPCWSTR lpApplicationName,
                           LPWSTR lpCommandLine,
                           LPSECURITY_ATTRIBUTES lpProcessAttributes,
                           LPSECURITY_ATTRIBUTES lpThreadAttributes,
                           BOOL bInheritHandles,
                           DWORD dwCreationFlags,
                           LPVOID lpEnvironment,
                           LPCWSTR lpCurrentDirectory,
                           LPSTARTUPINFOW lpStartupInfo,
                           LPPROCESS_INFORMATION lpProcessInformation) {
  (void)lpProcessAttributes;
  (void)lpThreadAttributes;
  (void)bInheritHandles;
  (void)lpStartupInfo;
  if (!lpProcessInformation ||
      ((!lpApplicationName || !*lpApplicationName) && (!lpCommandLine || !*lpCommandLine))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::vector<std::u16string> args;
  if (lpCommandLine && *lpCommandLine) {
    // The arguments come from the command line even when an application name is given; that name
    // only chooses the file, and the child's argv[0] is the line's first word.
    args = jvxwin::SplitCommandLine(jvxwin::View(lpCommandLine));
  } else {
    args.emplace_back(jvxwin::View(lpApplicationName));
  }
  const std::string cwd =
      lpCurrentDirectory ? jvxwin::NativePath(jvxwin::View(lpCurrentDirectory)) : std::string();
  const std::u16string name = lpApplicationName && *lpApplicationName
                                  ? std::u16string(jvxwin::View(lpApplicationName))
                                  : args[0];
  const std::string program = FindProgram(jvxwin::NativePath(name), cwd);
  if (program.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  // The file exists at this point, so a missing execute permission is reported as a bad program,
  // not as a missing one.
  if (access(program.c_str(), X_OK) != 0) {
    SetLastError(ERROR_BAD_EXE_FORMAT);
    return FALSE;
  }
  std::vector<std::string> env =
      lpEnvironment ? EnvironmentBlock(lpEnvironment, dwCreationFlags & CREATE_UNICODE_ENVIRONMENT)
                    : ChildEnvironment();
  // The child's GetCommandLineW gives the line as its starter wrote it, quotes and all.
  std::erase_if(env, [](const std::string& e) { return e.rfind(kCommandLineVar, 0) == 0; });
  // Without a command line no variable is passed, and the child's GetCommandLineW joins its
  // arguments instead.
  if (lpCommandLine && *lpCommandLine) {
    env.push_back(std::string(kCommandLineVar) + jvxwin::Utf16ToUtf8(jvxwin::View(lpCommandLine)));
  }
  pid_t pid = 0;
  DWORD err = 0;
  std::shared_ptr<CChildState> state;
  if (!StartProgram(program, args, env, cwd, pid, state, err)) {
    SetLastError(err);
    return FALSE;
  }
  // Two separate objects, because the caller closes each handle on its own. Both stand for the
  // process and share its state, so waiting on the thread handle waits for the process to end.
  lpProcessInformation->hProcess = RegisterObject(new CProcessObject(pid, state));
  lpProcessInformation->hThread = RegisterObject(new CProcessObject(pid, state));
  lpProcessInformation->dwProcessId = static_cast<DWORD>(pid);
  lpProcessInformation->dwThreadId = static_cast<DWORD>(pid);
  return TRUE;
}

BOOL WINAPI CloseHandle(HANDLE hObject) {
  if (hObject == GetCurrentProcess()) {
    return TRUE;
  }
  if (!CloseObject(hObject)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

// Makes a new object for the same process instead of a second reference, so each handle is closed
// independently. Only process handles can be duplicated; a snapshot handle is refused as invalid.
BOOL WINAPI DuplicateHandle(HANDLE hSourceProcessHandle,
                            HANDLE hSourceHandle,
                            HANDLE hTargetProcessHandle,
                            LPHANDLE lpTargetHandle,
                            DWORD dwDesiredAccess,
                            BOOL bInheritHandle,
                            DWORD dwOptions) {
  (void)hSourceProcessHandle;
  (void)hTargetProcessHandle;
  (void)dwDesiredAccess;
  (void)bInheritHandle;
  (void)dwOptions;
  if (!lpTargetHandle) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  pid_t pid = -1;
  if (hSourceHandle == GetCurrentProcess()) {
    pid = static_cast<pid_t>(SelfPid());
  } else {
    // Only the id is taken out under the lock. NewProcessHandle locks the same mutex, and calling
    // it in here would deadlock.
    WithObject(hSourceHandle, [&](CKernelObject& o) {
      if (CProcessObject* p = AsProcess(o)) {
        pid = p->Pid();
      }
    });
  }
  if (pid < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *lpTargetHandle = NewProcessHandle(pid);
  return TRUE;
}

// Waits by polling, with the lock released between rounds. Each round asks all the objects, which
// also reaps any child among them that has ended.
DWORD WINAPI WaitForMultipleObjects(DWORD nCount,
                                    const HANDLE* lpHandles,
                                    BOOL bWaitAll,
                                    DWORD dwMilliseconds) {
  if (!nCount || !lpHandles || nCount > 64) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  const auto start = std::chrono::steady_clock::now();
  auto sleepFor = std::chrono::milliseconds(1);
  for (;;) {
    DWORD signalled = 0;
    DWORD first = nCount;
    for (DWORD i = 0; i < nCount; ++i) {
      bool valid = false;
      bool on = false;
      // The current-process handle is valid but counts as not signalled, since the process asking
      // is still running.
      if (lpHandles[i] != GetCurrentProcess()) {
        valid = WithObject(lpHandles[i], [&](CKernelObject& o) { on = o.Signalled(); });
      } else {
        valid = true;
      }
      // Checked in every round, so a handle closed by another thread during the wait ends it with
      // an error.
      if (!valid) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
      }
      if (on) {
        ++signalled;
        first = std::min(first, i);
      }
    }
    if (bWaitAll ? signalled == nCount : signalled > 0) {
      // Waiting for any returns the lowest signalled index: with handles 1 and 2 ended,
      // WAIT_OBJECT_0 + 1.
      return WAIT_OBJECT_0 + (bWaitAll ? 0 : first);
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // The time is checked after the objects, so a timeout of 0 still tests them once.
    if (dwMilliseconds != INFINITE && elapsed >= std::chrono::milliseconds(dwMilliseconds)) {
      return WAIT_TIMEOUT;
    }
    std::this_thread::sleep_for(sleepFor);
    // The pauses grow as 1, 2, 4, 8, 16 and then 20 ms: short waits end quickly and long ones cost
    // little. A timeout is noticed only after a pause, so one of 10 ms returns after about 15 (1 +
    // 2 + 4 + 8).
    sleepFor = std::min(sleepFor * 2, std::chrono::milliseconds(20));
  }
}

DWORD WINAPI WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
  return WaitForMultipleObjects(1, &hHandle, TRUE, dwMilliseconds);
}

BOOL WINAPI GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode) {
  if (!lpExitCode) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (hProcess == GetCurrentProcess()) {
    *lpExitCode = STILL_ACTIVE;
    return TRUE;
  }
  bool ok = false;
  WithObject(hProcess, [&](CKernelObject& o) {
    if (CProcessObject* p = AsProcess(o)) {
      *lpExitCode = p->ExitCode();
      ok = true;
    }
  });
  if (!ok) {
    SetLastError(ERROR_INVALID_HANDLE);
  }
  return ok ? TRUE : FALSE;
}

BOOL WINAPI TerminateProcess(HANDLE hProcess, UINT uExitCode) {
  if (hProcess == GetCurrentProcess()) {
    // Ends at once, without exit handlers or destructors of static objects.
    std::_Exit(static_cast<int>(uExitCode));
  }
  bool found = false;
  bool ok = false;
  WithObject(hProcess, [&](CKernelObject& o) {
    if (CProcessObject* p = AsProcess(o)) {
      found = true;
      ok = p->Terminate(uExitCode);
    }
  });
  if (!ok) {
    // A process that was found but could not be ended, including a child already reaped, reports
    // access denied; anything that is not a process handle is invalid.
    SetLastError(found ? ERROR_ACCESS_DENIED : ERROR_INVALID_HANDLE);
  }
  return ok ? TRUE : FALSE;
}

// The pseudo handle -1 is not in the live set, so functions that accept it must compare for it
// before they call WithObject.
HANDLE WINAPI GetCurrentProcess() {
  return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1));
}

DWORD WINAPI GetCurrentProcessId() {
  return SelfPid();
}

DWORD WINAPI GetProcessId(HANDLE Process) {
  if (Process == GetCurrentProcess()) {
    return GetCurrentProcessId();
  }
  DWORD pid = 0;
  WithObject(Process, [&](CKernelObject& o) {
    if (CProcessObject* p = AsProcess(o)) {
      pid = static_cast<DWORD>(p->Pid());
    }
  });
  if (!pid) {
    SetLastError(ERROR_INVALID_HANDLE);
  }
  return pid;
}

HANDLE WINAPI OpenProcess(DWORD dwDesiredAccess, BOOL bInheritHandle, DWORD dwProcessId) {
  (void)dwDesiredAccess;
  (void)bInheritHandle;
  const pid_t pid = static_cast<pid_t>(dwProcessId);
  // Signal 0 only tests for existence, and EPERM counts as existing. Ids of 0 or below are refused
  // first because kill would take them for process groups; a DWORD above 2147483647 turns negative
  // and is caught here too.
  if (pid <= 0 || (kill(pid, 0) != 0 && errno == ESRCH)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return NewProcessHandle(pid);
}

BOOL WINAPI ProcessIdToSessionId(DWORD dwProcessId, DWORD* pSessionId) {
  if (!pSessionId) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const pid_t pid = static_cast<pid_t>(dwProcessId);
  if (pid == static_cast<pid_t>(SelfPid())) {
    *pSessionId = 1;
    return TRUE;
  }
  // Processes on this prefix share this desktop's session; others are in session 0.
  std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
  if (!in) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string entry;
  std::string prefix;
  while (std::getline(in, entry, '\0')) {
    if (entry.rfind("JVX_PREFIX=", 0) == 0) {
      // Skips the 11 characters of "JVX_PREFIX=".
      prefix = entry.substr(11);
    }
  }
  // The comparison is on plain text, so "/home/p//" is first cut to "/home/p"; a lone "/" is kept.
  while (prefix.size() > 1 && prefix.back() == '/') {
    prefix.pop_back();
  }
  *pSessionId = !prefix.empty() && prefix == jvxwin::PrefixRoot() ? 1 : 0;
  return TRUE;
}

BOOL WINAPI QueryFullProcessImageNameW(HANDLE hProcess,
                                       DWORD dwFlags,
                                       LPWSTR lpExeName,
                                       LPDWORD lpdwSize) {
  (void)dwFlags;
  if (!lpExeName || !lpdwSize) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const DWORD pid = GetProcessId(hProcess);
  const std::string exe = pid ? ImagePathOf(static_cast<pid_t>(pid)) : std::string();
  if (exe.empty()) {
    SetLastError(pid ? ERROR_ACCESS_DENIED : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  const std::u16string wide = jvxwin::Utf8ToUtf16(exe);
  // The size must also cover the terminator: a path of 10 characters needs room for 11. On success
  // the size handed back leaves the terminator out.
  if (*lpdwSize <= wide.size()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(lpExeName, wide.c_str(), (wide.size() + 1) * sizeof(char16_t));
  *lpdwSize = static_cast<DWORD>(wide.size());
  return TRUE;
}

// Answers only for the main program, so a module handle is refused. A path too long is cut rather
// than rejected: "/bin/x" with nSize 5 yields "/bin", returns 4 and sets
// ERROR_INSUFFICIENT_BUFFER, so the return value alone does not reveal the cut.
DWORD WINAPI GetModuleFileNameExW(HANDLE hProcess,
                                  HMODULE hModule,
                                  LPWSTR lpFilename,
                                  DWORD nSize) {
  if (hModule || !lpFilename || !nSize) {
    SetLastError(hModule ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
    return 0;
  }
  const DWORD pid = GetProcessId(hProcess);
  const std::string exe = pid ? ImagePathOf(static_cast<pid_t>(pid)) : std::string();
  if (exe.empty()) {
    SetLastError(pid ? ERROR_PARTIAL_COPY : ERROR_INVALID_HANDLE);
    return 0;
  }
  const std::u16string wide = jvxwin::Utf8ToUtf16(exe);
  const size_t n = std::min<size_t>(wide.size(), nSize - 1);
  std::memcpy(lpFilename, wide.data(), n * sizeof(char16_t));
  lpFilename[n] = u'\0';
  if (n < wide.size()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
  }
  return static_cast<DWORD>(n);
}

LPWSTR WINAPI GetCommandLineW() {
  // Built once, on the first call, and never freed, so the returned pointer stays valid for the
  // life of the process.
  static std::u16string* line = [] {
    std::vector<std::u16string> args;
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string arg;
    while (std::getline(in, arg, '\0')) {
      args.push_back(jvxwin::Utf8ToUtf16(arg));
    }
    // The starter's own line, when it is the line of this argument vector (a variable inherited
    // by a program started some other way names another line).
    if (const char* szLine = std::getenv("JVX_COMMAND_LINE")) {
      std::u16string strLine = jvxwin::Utf8ToUtf16(szLine);
      std::vector<std::u16string> split = jvxwin::SplitCommandLine(strLine);
      // The first word is left out of the comparison. A line with nothing after it would match any
      // program started without arguments, so at least one argument is required before the
      // variable is believed.
      if (split.size() == args.size() && split.size() > 1 &&
          std::equal(split.begin() + 1, split.end(), args.begin() + 1)) {
        return new std::u16string(std::move(strLine));
      }
    }
    return new std::u16string(jvxwin::JoinCommandLine(args));
  }();
  return line->data();
}

// Fills the snapshot before registering it, so /proc is read without the handle lock and no other
// thread sees a half-filled list. Both kinds may be asked for together, and a process id of 0
// means this process's modules. The caller ends it with CloseHandle.
HANDLE WINAPI CreateToolhelp32Snapshot(DWORD dwFlags, DWORD th32ProcessID) {
  auto* snap = new CSnapshot;
  if (dwFlags & TH32CS_SNAPPROCESS) {
    FillProcesses(*snap);
  }
  if (dwFlags & (TH32CS_SNAPMODULE | TH32CS_SNAPMODULE32)) {
    FillModules(*snap,
                th32ProcessID ? static_cast<pid_t>(th32ProcessID) : static_cast<pid_t>(SelfPid()));
  }
  return RegisterObject(snap);
}

BOOL WINAPI Process32FirstW(HANDLE hSnapshot, LPPROCESSENTRY32W lppe) {
  return NextEntry(hSnapshot, lppe, true, PickProcess);
}

BOOL WINAPI Process32NextW(HANDLE hSnapshot, LPPROCESSENTRY32W lppe) {
  return NextEntry(hSnapshot, lppe, false, PickProcess);
}

BOOL WINAPI Module32FirstW(HANDLE hSnapshot, LPMODULEENTRY32W lpme) {
  return NextEntry(hSnapshot, lpme, true, PickModule);
}

BOOL WINAPI Module32NextW(HANDLE hSnapshot, LPMODULEENTRY32W lpme) {
  return NextEntry(hSnapshot, lpme, false, PickModule);
}

void WINAPI Sleep(DWORD dwMilliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(dwMilliseconds));
}

}  // extern "C"
