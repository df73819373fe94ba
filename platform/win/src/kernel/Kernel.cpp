/*
 * Implements a part of the Win32 kernel API over POSIX descriptors: events, files, process bitness
 * and common control flags. An event name is a file in the desktop's events folder; its text is
 * the owner's user name, and a shared flock kept by every open handle shows that the name is in
 * use. Creating or opening a name runs in a fixed order under CNamesLock: probe, owner check, then
 * hold. CreateFileW wraps a descriptor in a registered object, which ReadFile and the jvxwin
 * accessors reach again through WithFd.
 */
#include <win/kernel.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>

#include <win/prefix.h>
#include <win/process.h>
#include <win/utf.h>

#include "Identity.h"
#include "process/Emulator.h"
#include "process/Handles.h"

using jvxwin::detail::CKernelObject;

namespace {

// A descriptor closed with the object; an event's descriptor carries the shared lock that keeps
// its name alive.
class CFdObject : public CKernelObject {
 public:
  // Takes over the descriptor and closes it on destruction; -1 stands for none, as with unnamed
  // events.
  CFdObject(int fd, std::string strPath, DWORD dwShare)
      : m_fd(fd), m_strPath(std::move(strPath)), m_dwShare(dwShare) {}
  ~CFdObject() override {
    if (m_fd >= 0) {
      close(m_fd);
    }
  }
  // A copy would close the same descriptor twice.
  CFdObject(const CFdObject&) = delete;
  CFdObject& operator=(const CFdObject&) = delete;
  int Fd() const { return m_fd; }
  const std::string& Path() const { return m_strPath; }
  DWORD Share() const { return m_dwShare; }

 private:
  int m_fd;
  std::string m_strPath;
  DWORD m_dwShare;
};

// A type apart from CFileObject, so that the cast in WithFd tells them apart: an event handle
// given to ReadFile yields no descriptor.
class CEventObject : public CFdObject {
 public:
  using CFdObject::CFdObject;
};

class CFileObject : public CFdObject {
 public:
  using CFdObject::CFdObject;
};

// Writes two hex digits for each byte, so slashes and dots in an event name cannot act as path
// parts. "A/b" becomes "412f62".
std::string HexName(const std::string& strUtf8) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : strUtf8) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

// Creation and opening of names are serialised across the prefix by one lock file, so a probe
// and the lock taken after it cannot be split by another process.
class CNamesLock {
 public:
  // An empty folder name leaves the descriptor at -1, which callers must check through ok() before
  // they touch a name.
  explicit CNamesLock(const std::string& strFolder) {
    m_fd = strFolder.empty()
               ? -1
               : open((strFolder + "/.lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    if (m_fd >= 0) {
      while (flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  ~CNamesLock() {
    // Closing the descriptor also releases the flock.
    if (m_fd >= 0) {
      close(m_fd);
    }
  }
  CNamesLock(const CNamesLock&) = delete;
  CNamesLock& operator=(const CNamesLock&) = delete;
  bool ok() const { return m_fd >= 0; }

 private:
  int m_fd = -1;
};

// Whether some open handle holds the name: its holders keep a shared lock on the file.
bool NameHeld(const std::string& strPath) {
  const int fd = open(strPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  // A flock belongs to one opening of the file, so a handle held by this same process conflicts as
  // well. If the exclusive lock is granted, the close below drops it at once.
  const bool bHeld = flock(fd, LOCK_EX | LOCK_NB) != 0;
  close(fd);
  return bHeld;
}

// A file that cannot be opened gives an empty string, with no separate error.
std::string ReadOwner(const std::string& strPath) {
  std::string out;
  if (FILE* f = std::fopen(strPath.c_str(), "rb")) {
    char buf[256];
    size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) {
      out.append(buf, n);
    }
    std::fclose(f);
  }
  return out;
}

// Also hands back the folder, which the caller needs for CNamesLock. When the folder is empty that
// lock fails, so the empty path returned here goes unused.
std::string EventPath(LPCWSTR lpName, std::string& strFolder) {
  strFolder = jvxwin::DesktopPath("events", true);
  if (strFolder.empty()) {
    return std::string();
  }
  return strFolder + "/" + HexName(jvxwin::Utf16ToUtf8(jvxwin::View(lpName)));
}

// Call this under CNamesLock: the brief exclusive lock of a NameHeld probe elsewhere could
// otherwise make the shared one fail. Shared locks coexist, so several handles may hold one name,
// and the new object owns the descriptor.
HANDLE HoldName(const std::string& strPath) {
  const int fd = open(strPath.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0 || flock(fd, LOCK_SH | LOCK_NB) != 0) {
    if (fd >= 0) {
      close(fd);
    }
    return nullptr;
  }
  return jvxwin::detail::RegisterObject(new CEventObject(fd, strPath, 0));
}

std::atomic<DWORD> g_dwCommonControls{0};

// fn is skipped when the object is of another kind, so callers set a fallback result beforehand.
template <class T, class F>
bool WithFd(HANDLE h, F fn) {
  return jvxwin::detail::WithObject(h, [&](CKernelObject& o) {
    if (auto* p = dynamic_cast<T*>(&o)) {
      fn(*p);
    }
  });
}

}  // namespace

extern "C" {

// The reset mode and initial state are ignored: the object carries a name and no signal state.
HANDLE WINAPI CreateEventW(LPSECURITY_ATTRIBUTES lpEventAttributes,
                           BOOL bManualReset,
                           BOOL bInitialState,
                           LPCWSTR lpName) {
  (void)lpEventAttributes;
  (void)bManualReset;
  (void)bInitialState;
  // An unnamed event needs no file, lock or owner.
  if (!lpName || !*lpName) {
    SetLastError(0);
    return jvxwin::detail::RegisterObject(new CEventObject(-1, std::string(), 0));
  }
  std::string strFolder;
  const std::string strPath = EventPath(lpName, strFolder);
  CNamesLock lock(strFolder);
  if (!lock.ok()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  const std::string strUser = jvxwin::detail::ProcessUserName();
  const bool bExists = NameHeld(strPath);
  // The owner counts just while the name is held; the text of a leftover file is overwritten
  // below.
  if (bExists && ReadOwner(strPath) != strUser) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  if (!bExists) {
    // A stale file of an ended holder is taken over with the new owner.
    const int fd = open(strPath.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0600);
    // A short write is a failure too, since a cut-off user name would not match its owner later.
    if (fd < 0 ||
        write(fd, strUser.data(), strUser.size()) != static_cast<ssize_t>(strUser.size())) {
      if (fd >= 0) {
        close(fd);
      }
      SetLastError(ERROR_ACCESS_DENIED);
      return nullptr;
    }
    // HoldName opens the file anew for its lock; the names lock covers the gap in between.
    close(fd);
  }
  HANDLE h = HoldName(strPath);
  if (!h) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  // The last error is set on success too, as that is how the caller learns whether the event was
  // already there.
  SetLastError(bExists ? ERROR_ALREADY_EXISTS : 0);
  return h;
}

HANDLE WINAPI OpenEventW(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCWSTR lpName) {
  (void)dwDesiredAccess;
  (void)bInheritHandle;
  if (!lpName || !*lpName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::string strFolder;
  const std::string strPath = EventPath(lpName, strFolder);
  CNamesLock lock(strFolder);
  // A file without a holder is a leftover, so it is reported as not found before its owner is
  // read.
  if (!lock.ok() || !NameHeld(strPath)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  if (ReadOwner(strPath) != jvxwin::detail::ProcessUserName()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  HANDLE h = HoldName(strPath);
  if (!h) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  SetLastError(0);
  return h;
}

// The share mode is recorded on the object for FileHandleShareMode and plays no part in the open
// itself.
HANDLE WINAPI CreateFileW(LPCWSTR lpFileName,
                          DWORD dwDesiredAccess,
                          DWORD dwShareMode,
                          LPSECURITY_ATTRIBUTES lpSecurityAttributes,
                          DWORD dwCreationDisposition,
                          DWORD dwFlagsAndAttributes,
                          HANDLE hTemplateFile) {
  (void)lpSecurityAttributes;
  (void)dwFlagsAndAttributes;
  (void)hTemplateFile;
  if (!lpFileName || !*lpFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  const bool bRead = dwDesiredAccess & GENERIC_READ;
  const bool bWrite = dwDesiredAccess & GENERIC_WRITE;
  // Asking for neither generic right gives a read-only descriptor.
  int flags = O_CLOEXEC | (bRead && bWrite ? O_RDWR : bWrite ? O_WRONLY : O_RDONLY);
  switch (dwCreationDisposition) {
    case CREATE_NEW:
      // O_EXCL makes an existing file fail with EEXIST, which becomes ERROR_FILE_EXISTS below.
      flags |= O_CREAT | O_EXCL;
      break;
    case CREATE_ALWAYS:
      flags |= O_CREAT | O_TRUNC;
      break;
    case OPEN_EXISTING:
      break;
    case OPEN_ALWAYS:
      flags |= O_CREAT;
      break;
    case TRUNCATE_EXISTING:
      // Without O_CREAT a missing file is still an error here.
      flags |= O_TRUNC;
      break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return INVALID_HANDLE_VALUE;
  }
  const std::string strPath = jvxwin::NativePath(jvxwin::View(lpFileName));
  struct stat st {};
  // Tested before the open, because a read-only open of a folder succeeds on POSIX.
  if (stat(strPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  // Never waits in the open: a pipe without a writer would hold the caller for ever.
  const int fd = open(strPath.c_str(), flags | O_NONBLOCK | O_NOCTTY, 0644);
  if (fd < 0) {
    // Saved before a further call can change errno.
    const int e = errno;
    // ENXIO is what a non-blocking, write-only open of a pipe without a reader gives. It gets the
    // same error as a pipe that does open and is refused further down.
    SetLastError(e == ENOENT || e == ENOTDIR ? ERROR_FILE_NOT_FOUND
                 : e == EEXIST               ? ERROR_FILE_EXISTS
                 : e == ENXIO                ? ERROR_SHARING_VIOLATION
                                             : ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  // A folder of the desktop this stands in for holds files only: a pipe, a device or a socket
  // found at the path is refused as a file in use by another program, and a folder (one put
  // there after the check above) as one that cannot be opened.
  const bool bStat = fstat(fd, &st) == 0;
  // A failed fstat leaves the kind unknown and is answered as a sharing violation.
  if (!bStat || !S_ISREG(st.st_mode)) {
    const bool bFolder = bStat && S_ISDIR(st.st_mode);
    close(fd);
    SetLastError(bFolder ? ERROR_ACCESS_DENIED : ERROR_SHARING_VIOLATION);
    return INVALID_HANDLE_VALUE;
  }
  // Reads and writes of a regular file never wait anyway; the flag goes for what reads the
  // descriptor later.
  const int nFlags = fcntl(fd, F_GETFL);
  if (nFlags < 0 || fcntl(fd, F_SETFL, nFlags & ~O_NONBLOCK) != 0) {
    close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  SetLastError(0);
  return jvxwin::detail::RegisterObject(new CFileObject(fd, strPath, dwShareMode));
}

BOOL WINAPI ReadFile(HANDLE hFile,
                     LPVOID lpBuffer,
                     DWORD nNumberOfBytesToRead,
                     LPDWORD lpNumberOfBytesRead,
                     LPVOID lpOverlapped) {
  (void)lpOverlapped;
  // Cleared first, so the count is 0 on the failure paths too.
  if (lpNumberOfBytesRead) {
    *lpNumberOfBytesRead = 0;
  }
  const int fd = jvxwin::FileHandleDescriptor(hFile);
  // A null buffer is accepted when no bytes are asked for.
  if (fd < 0 || (!lpBuffer && nNumberOfBytesToRead)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  ssize_t n = 0;
  do {
    n = read(fd, lpBuffer, nNumberOfBytesToRead);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (lpNumberOfBytesRead) {
    *lpNumberOfBytesRead = static_cast<DWORD>(n);
  }
  // End of file is a success with a count of 0; callers must look at the count to notice it.
  return TRUE;
}

BOOL WINAPI DeleteFileW(LPCWSTR lpFileName) {
  if (!lpFileName || !*lpFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::string strPath = jvxwin::NativePath(jvxwin::View(lpFileName));
  struct stat st {};
  // lstat looks at a link itself, so a link whose target is gone can still be deleted, and unlink
  // removes the link rather than its target.
  if (lstat(strPath.c_str(), &st) != 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  if (S_ISDIR(st.st_mode) || unlink(strPath.c_str()) != 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return TRUE;
}

// Answers for the calling process from its own pointer size and for others from the header of
// their program file. The result is TRUE for a 32-bit program.
BOOL WINAPI IsWow64Process(HANDLE hProcess, LPBOOL Wow64Process) {
  if (!Wow64Process) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (hProcess == GetCurrentProcess()) {
    *Wow64Process = sizeof(void*) == 4 ? TRUE : FALSE;
    return TRUE;
  }
  const DWORD dwPid = GetProcessId(hProcess);
  if (!dwPid) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // The ELF class of the running image: 1 is a 32-bit program.
  unsigned char ident[5] = {};
  const std::string strImage = jvxwin::detail::ImagePathOf(static_cast<pid_t>(dwPid));
  FILE* f = strImage.empty() ? nullptr : std::fopen(strImage.c_str(), "rb");
  // Byte 4 is the class, so all five bytes must arrive: 7f 45 4c 46 01 gives TRUE, and the same
  // with 02 gives FALSE.
  const bool bRead = f && std::fread(ident, 1, sizeof(ident), f) == sizeof(ident);
  if (f) {
    std::fclose(f);
  }
  if (!bRead || ident[0] != 0x7f || ident[1] != 'E') {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  *Wow64Process = ident[4] == 1 ? TRUE : FALSE;
  return TRUE;
}

BOOL WINAPI InitCommonControlsEx(const INITCOMMONCONTROLSEX* picce) {
  if (!picce || picce->dwSize != sizeof(INITCOMMONCONTROLSEX)) {
    return FALSE;
  }
  // Flags add up over calls: 0x1 followed by 0x4 leaves 0x5.
  g_dwCommonControls.fetch_or(picce->dwICC);
  return TRUE;
}

}  // extern "C"

namespace jvxwin {

DWORD FileHandleShareMode(HANDLE hFile) {
  // Marks a handle that is not a file; 0 would not do, as it is a valid share mode.
  DWORD dw = 0xFFFFFFFFu;
  WithFd<CFileObject>(hFile, [&](CFileObject& o) { dw = o.Share(); });
  return dw;
}

// The descriptor stays the property of the handle's object, so the caller must not close it or use
// it after the handle is closed.
int FileHandleDescriptor(HANDLE hFile) {
  int fd = -1;
  WithFd<CFileObject>(hFile, [&](CFileObject& o) { fd = o.Fd(); });
  return fd;
}

// Gives the native path that CreateFileW opened, or an empty string for a handle that is not a
// file.
std::string FileHandlePath(HANDLE hFile) {
  std::string s;
  WithFd<CFileObject>(hFile, [&](CFileObject& o) { s = o.Path(); });
  return s;
}

DWORD InitializedCommonControls() {
  return g_dwCommonControls.load();
}

}  // namespace jvxwin
