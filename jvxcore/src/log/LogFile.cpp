// Log records and their files: the ring of numbered files and its index file, the opening,
// writing and closing on the writer thread, the size test, and the process-wide log-file lock.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include <win/prefix.h>
#include <win/process.h>
#include <win/security.h>
#include <win/utf.h>

#include "jvxkit/JvxDir.h"
#include "jvxkit/JvxFile.h"
#include "jvxkit/JvxLogFile.h"
#include "jvxkit/JvxPathString.h"
#include "jvxkit/JvxTime.h"
#include "log/LogFileInternal.h"
#include "log/LogInternal.h"

namespace logging {

namespace {

// Keeps a log's ring of numbered files on disk and opens, fills and closes them. PrepareLogFile
// picks the file from the index file and sizes, SetLogFileName stores the path, and
// InitializeLogFileHandle queues the open on the record's logging thread, which calls back
// WriteLogLine and NeedNewFileTest. SwitchToFile changes files in the order close, rename, open,
// under the log-file lock. That lock pairs a recursive mutex for threads with an flock for
// processes, and file work for another process's user runs inside CRestrictedToken.
std::atomic<ILogFileStream*> g_pEncryptedStream{nullptr};
// Called by CRestrictedToken on the impersonating thread, just after impersonation has begun; null
// means no call.
std::atomic<internal::RestrictedFileOperationProbe> g_pfnRestrictedProbe{nullptr};

// The HANDLE carries the descriptor number itself as its value, so it may only go back through
// here and to POSIX calls, not to CloseHandle.
int FdOf(HANDLE h) {
  return static_cast<int>(reinterpret_cast<intptr_t>(h));
}

HANDLE HandleOf(int fd) {
  return reinterpret_cast<HANDLE>(static_cast<intptr_t>(fd));
}

std::string Native(const Jvx::CStringW& path) {
  return jvxwin::NativePath(std::u16string_view(path.c_str(), path.GetLength()));
}

// The ring's index file holds one number; another program of the user can leave a pipe or a
// device in its place, which the bounded reader never waits on nor reads whole.
constexpr size_t kMaxIndexFileBytes = 64;

// Any result but Ok is a plain failure, so callers treat a missing and a rejected index file
// alike.
bool ReadIndexFile(const Jvx::CStringW& path, std::string& out) {
  return Jvx::ReadBoundedFile(path.c_str(), kMaxIndexFileBytes, out) == Jvx::EBoundedRead::Ok;
}

Jvx::CStringW Widen(const std::string& s) {
  return Jvx::CStringW(jvxwin::Utf8ToUtf16(s));
}

// Files the library has open as logs, by device and inode: the cleanups never delete them.
std::mutex g_openFilesLock;
std::vector<std::pair<dev_t, ino_t>> g_openFiles;  // a few at most: one per open log

// Takes the identity from the descriptor, not from a path, so a file renamed since it was opened
// is still recognised. The descriptor must still be open: removal has to come before the close.
void RegisterOpenFile(int fd, bool bAdd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    return;
  }
  std::lock_guard<std::mutex> lock(g_openFilesLock);
  if (bAdd) {
    g_openFiles.emplace_back(st.st_dev, st.st_ino);
    return;
  }
  // Removes one entry only. When two records have the same file open there are two equal entries,
  // and the file stays protected until both are closed.
  for (auto it = g_openFiles.begin(); it != g_openFiles.end(); ++it) {
    if (it->first == st.st_dev && it->second == st.st_ino) {
      g_openFiles.erase(it);
      return;
    }
  }
}

// The calling thread acts as the user of another process, with the administrator groups
// deny-only, no privileges and medium integrity, while one file operation runs: a file the
// library creates for that user must not carry an elevated helper's rights.
class CRestrictedToken {
 public:
  // Process id 0 asks for no restriction and succeeds at once without impersonating. For any other
  // id a failing step leaves Ok() false, and callers then skip the file operation rather than run
  // it with this process's own rights.
  explicit CRestrictedToken(uint32_t dwProcessId) {
    if (dwProcessId == 0) {
      m_bOk = true;
      return;
    }
    HANDLE hRestricted = Restrict(dwProcessId);
    if (!hRestricted) {
      return;
    }
    // The token is kept for the destructor only once impersonation has succeeded; otherwise it is
    // closed here.
    if (ImpersonateLoggedOnUser(hRestricted)) {
      m_hToken = hRestricted;
      m_bOk = true;
      m_bImpersonating = true;
      if (internal::RestrictedFileOperationProbe probe = g_pfnRestrictedProbe.load()) {
        probe();
      }
    } else {
      CloseHandle(hRestricted);
    }
  }
  // Going back to the thread's own identity is tied to the scope, so the object must live exactly
  // as long as the file operation and be destroyed on the thread that created it.
  ~CRestrictedToken() {
    if (m_bImpersonating) {
      RevertToSelf();
    }
    if (m_hToken) {
      CloseHandle(m_hToken);
    }
  }
  CRestrictedToken(const CRestrictedToken&) = delete;
  CRestrictedToken& operator=(const CRestrictedToken&) = delete;
  bool Ok() const { return m_bOk; }

 private:
  // The restricted copy of the process's token, or null.
  static HANDLE Restrict(uint32_t dwProcessId) {
    HANDLE hProcess = OpenProcess(PROCESS_ALL_ACCESS, FALSE, dwProcessId);
    if (!hProcess) {
      return nullptr;
    }
    HANDLE hToken = nullptr;
    HANDLE hDuplicate = nullptr;
    HANDLE hRestricted = nullptr;
    // If the first call fails the second is skipped, and the handles left null tell the cleanup
    // below what there is to close.
    if (OpenProcessToken(hProcess, TOKEN_DUPLICATE, &hToken) &&
        DuplicateTokenEx(hToken, MAXIMUM_ALLOWED, nullptr, SecurityImpersonation,
                         TokenImpersonation, &hDuplicate)) {
      SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
      PSID pAdmins = nullptr;
      if (AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID,
                                   DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, &pAdmins)) {
        // Slot 0 is the Administrators group; slot 1 is filled only if the next lookup succeeds,
        // so dwDisable ends as 1 or 2.
        SID_AND_ATTRIBUTES disable[2] = {{pAdmins, 0}, {nullptr, 0}};
        DWORD dwDisable = 1;
        // The local administrator account's group, where the system knows it.
        DWORD cbLocalAdmin = 0;
        std::vector<unsigned char> localAdmin;
        // The first call has no buffer and only asks for the size; a size still 0 means the system
        // offers no such SID, and the group is left out.
        CreateWellKnownSid(WinLocalAccountAndAdministratorSid, nullptr, nullptr, &cbLocalAdmin);
        if (cbLocalAdmin) {
          localAdmin.resize(cbLocalAdmin);
          if (CreateWellKnownSid(WinLocalAccountAndAdministratorSid, nullptr, localAdmin.data(),
                                 &cbLocalAdmin)) {
            // The array keeps a pointer into localAdmin, so the vector must stay alive and
            // unresized until CreateRestrictedToken has returned.
            disable[dwDisable++].Sid = localAdmin.data();
          }
        }
        // A token that could not be lowered to medium integrity is dropped, so the caller gets a
        // fully restricted token or null.
        if (CreateRestrictedToken(hDuplicate, DISABLE_MAX_PRIVILEGE, dwDisable, disable, 0, nullptr,
                                  0, nullptr, &hRestricted) &&
            !SetMediumIntegrity(hRestricted)) {
          CloseHandle(hRestricted);
          hRestricted = nullptr;
        }
        FreeSid(pAdmins);
      }
    }
    if (hDuplicate) {
      CloseHandle(hDuplicate);
    }
    if (hToken) {
      CloseHandle(hToken);
    }
    CloseHandle(hProcess);
    return hRestricted;
  }

  static bool SetMediumIntegrity(HANDLE hToken) {
    SID_IDENTIFIER_AUTHORITY labelAuthority = SECURITY_MANDATORY_LABEL_AUTHORITY;
    PSID pMedium = nullptr;
    if (!AllocateAndInitializeSid(&labelAuthority, 1, SECURITY_MANDATORY_MEDIUM_RID, 0, 0, 0, 0, 0,
                                  0, 0, &pMedium)) {
      return false;
    }
    TOKEN_MANDATORY_LABEL label{};
    label.Label.Sid = pMedium;
    label.Label.Attributes = SE_GROUP_INTEGRITY;
    // The length covers the label structure plus the SID it points to.
    const bool bOk = SetTokenInformation(hToken, TokenIntegrityLevel, &label,
                                         sizeof(label) + GetLengthSid(pMedium)) != FALSE;
    FreeSid(pMedium);
    return bOk;
  }

  // Differs from m_bImpersonating when no restriction was asked for: the operation may go ahead,
  // yet there is nothing to revert.
  bool m_bOk = false;
  bool m_bImpersonating = false;
  HANDLE m_hToken = nullptr;
};

// Writes all of text to fd under an exclusive advisory lock of the file, so that processes
// appending one file interleave whole pieces only.
void AppendLocked(int fd, const char* data, size_t size) {
  // A signal can interrupt the wait, so EINTR asks for the lock again.
  while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  // write may take only part of the data. If 60 of 100 bytes go out, the next round writes the
  // remaining 40 from offset 60, still under the same lock.
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      break;
    }
    done += static_cast<size_t>(n);
  }
  flock(fd, LOCK_UN);
}

// A file that is missing or cannot be examined counts as 0 bytes, which makes PrepareLogFile treat
// a ring file not yet created as one with room left.
int64_t SizeOnDisk(const Jvx::CStringW& path) {
  struct stat st {};
  return stat(Native(path).c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
}

// Returns false if the token cannot be had, and also if the file does not exist, so false does not
// prove that a file is still there.
bool DeleteLogFile(const Jvx::CStringW& path, uint32_t dwTokenProcessId) {
  CRestrictedToken token(dwTokenProcessId);
  if (!token.Ok()) {
    return false;
  }
  return ::unlink(Native(path).c_str()) == 0;
}

// The eight component words of the VDI host product.
bool IsComponentWord(const Jvx::CStringW& word) {
  static const char16_t* const kWords[] = {u"vdi-agent",   u"vdi-media", u"vdi-plugin",
                                           u"vdi-share",   u"vdi-audio", u"vdi-video",
                                           u"vdi-service", u"vdi-helper"};
  for (const char16_t* w : kWords) {
    if (word == w) {
      return true;
    }
  }
  return false;
}

// The result points into a static map and stays valid for the life of the process; null means the
// word is not in the map.
const char16_t* PlatformWord(const Jvx::CStringW& first) {
  static const std::map<std::u16string, std::u16string> kMap = {
      {u"citrix", u"plugin"}, {u"vmware", u"plugin"}, {u"wvd", u"plugin"},
      {u"msrdp", u"plugin"},  {u"aws", u"plugin"},    {u"mqtt", u"plugin"}};
  auto it = kMap.find(std::u16string(first.c_str(), first.GetLength()));
  return it == kMap.end() ? nullptr : it->second.c_str();
}

// Empty pieces are kept and the result has at least one piece: "a__b" gives "a", "" and "b", and
// "" gives one empty piece. InitLogFileName relies on this when it calls front() and back().
std::vector<std::u16string> SplitWhole(const std::u16string& text, char16_t sep) {
  std::vector<std::u16string> pieces;
  size_t start = 0;
  for (;;) {
    const size_t pos = text.find(sep, start);
    pieces.push_back(text.substr(start, pos == std::u16string::npos ? pos : pos - start));
    if (pos == std::u16string::npos) {
      return pieces;
    }
    start = pos + 1;
  }
}

// An empty string passes too.
bool LettersOnly(const std::u16string& s) {
  for (char16_t c : s) {
    if (!((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'))) {
      return false;
    }
  }
  return true;
}

Jvx::CStringW Decimal(int64_t value) {
  return Widen(std::to_string(value));
}

// Pads with a zero, 7 becoming "07", so that dates and times in file names have a fixed width and
// sort in order.
Jvx::CStringW TwoDigits(int value) {
  char sz[8];
  std::snprintf(sz, sizeof(sz), "%02d", value);
  return Widen(sz);
}

// The process-wide log-file lock.
struct FileLock {
  std::recursive_mutex mutex;
  // Read without a mutex as the quick test; set only after the mode and descriptor are in place.
  std::atomic<bool> bSetUp{false};
  LogLockingState eMode = LOCK_LOG_FILE;
  int fdLock = -1;  // the advisory lock file of mode 0
  int nDepth = 0;   // under mutex
  // Guards the set-up only. Where both are needed it is taken before mutex, and any new code must
  // keep that order.
  std::mutex setupMutex;
  std::u16string strName;  // what the lock file of mode 0 is named after
};

// The lock's name source as the set-up takes it: the given name, or the per-process default.
std::u16string LockNameSource(const char16_t* name_source) {
  std::u16string name;
  if (name_source && *name_source) {
    name = name_source;
  } else {
    // The default path is joined with the process id, so processes that give no name do not end up
    // sharing one lock.
    Jvx::CStringW def = DefaultLogFilePath();
    name.assign(def.c_str(), def.GetLength());
    name += u"_PID" + jvxwin::Utf8ToUtf16(std::to_string(Jvx::JvxCurrentProcessId()));
  }
  // Both spellings of a path separator must lead to the same lock file, or two processes naming
  // one ring differently would not exclude each other.
  for (char16_t& c : name) {
    if (c == u'\\') {
      c = u'/';
    }
  }
  return name;
}

// O_NOFOLLOW refuses a symbolic link in the file's place, and O_CLOEXEC keeps programs started by
// exec from inheriting the descriptor and with it the lock. Returns -1 on failure.
int OpenLockFile(const std::u16string& name) {
  const std::string path = internal::LockFilePath(name);
  return ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

void TakeFileLock(int fd) {
  while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
}

FileLock& TheLock() {
  static FileLock* s_pLock = new FileLock();  // used by statics until the very end
  return *s_pLock;
}

// Mixes in each byte by XOR and a multiplication that wraps at 64 bits. The value becomes part of
// lock file names, so processes sharing a lock must compute it identically; changing a constant
// separates old and new builds.
uint64_t Fnv1a(const std::string& s) {
  uint64_t h = 1469598103934665603ULL;
  for (unsigned char c : s) {
    h = (h ^ c) * 1099511628211ULL;
  }
  return h;
}

}  // namespace

namespace internal {

// Compares device and inode, so another path or a hard link to an open log is recognised as well.
// A path that cannot be examined is reported as not open.
bool IsOpenLogFile(const std::string& strNativePath) {
  struct stat st {};
  if (stat(strNativePath.c_str(), &st) != 0) {
    return false;
  }
  std::lock_guard<std::mutex> lock(g_openFilesLock);
  for (const auto& [dev, ino] : g_openFiles) {
    if (dev == st.st_dev && ino == st.st_ino) {
      return true;
    }
  }
  return false;
}

// "C:/logs/app" becomes "Global_C__logs_app", an underscore, 16 hex digits and ".lock". The hash
// is taken over the unchanged name, which keeps "a/b" and "a_b" apart although they read the same
// after the replacement.
std::string LockFilePath(const std::u16string& strName) {
  // The name with separators unified, as the named mutex's was, made a file name.
  std::string name = "Global_" + jvxwin::Utf16ToUtf8(strName);
  for (char& c : name) {
    if (c == '/' || c == '\\' || c == ':') {
      c = '_';
    }
  }
  // Bounds the file name: 160 bytes, 17 for the hash part and 5 for ".lock" make at most 182.
  // Names that differ only after the cut are still told apart by the hash.
  if (name.size() > 160) {
    name.resize(160);
  }
  char szHash[24];
  std::snprintf(szHash, sizeof(szHash), "_%016llx",
                static_cast<unsigned long long>(Fnv1a(jvxwin::Utf16ToUtf8(strName))));
  return jvxwin::PrefixPath("run/locks", true) + "/" + name + szHash + ".lock";
}

void SetRestrictedFileOperationProbe(RestrictedFileOperationProbe pfnProbe) {
  g_pfnRestrictedProbe.store(pfnProbe);
}

}  // namespace internal

void SetEncryptedLogStream(ILogFileStream* stream) {
  g_pEncryptedStream.store(stream);
}

ILogFileStream* GetEncryptedLogStream() {
  return g_pEncryptedStream.load();
}

Jvx::CStringW DefaultLogFilePath() {
  Jvx::CStringW path = internal::ExecutableFolder();
  path += u"debug.log";
  return path;
}

// Lock.

void SetupLogFileLock(LogLockingState mode, const char16_t* name_source) {
  // Once set up, further calls return here without waiting. The test is repeated under setupMutex
  // because another thread may have finished the set-up in between.
  FileLock& lock = TheLock();
  if (lock.bSetUp.load()) {
    return;
  }
  std::lock_guard<std::mutex> setup(lock.setupMutex);
  if (lock.bSetUp.load()) {
    return;
  }
  lock.eMode = mode;
  // Modes other than LOCK_LOG_FILE use no lock file, so storing the mode completes the set-up.
  if (mode != LOCK_LOG_FILE || lock.fdLock >= 0) {
    lock.bSetUp.store(true);
    return;
  }
  const std::u16string name = LockNameSource(name_source);
  const int fd = OpenLockFile(name);
  if (fd >= 0) {
    lock.fdLock = fd;
    lock.strName = name;
    lock.bSetUp.store(true);
  }
  // Without a lock file the next set-up tries again.
}

void SetupRingLogFileLock(LogLockingState mode, const char16_t* ring_name) {
  FileLock& lock = TheLock();
  if (!lock.bSetUp.load()) {
    SetupLogFileLock(mode, ring_name);
    return;
  }
  // Set up before for another ring: the processes writing this ring share its own lock.
  std::lock_guard<std::mutex> setup(lock.setupMutex);
  const std::u16string name = LockNameSource(ring_name);
  std::lock_guard<std::recursive_mutex> inProcess(lock.mutex);
  // The mutex is recursive, so this very thread may already be inside LockLogFile. With nDepth
  // above 0 the flock is held on the old descriptor, and replacing that now would make
  // UnlockLogFile release the wrong file.
  if (lock.eMode != LOCK_LOG_FILE || lock.nDepth != 0 || name == lock.strName) {
    return;
  }
  // The new file is opened before the old one is closed, so a failure leaves a working lock.
  const int fd = OpenLockFile(name);
  if (fd < 0) {
    return;  // the old lock still serialises this process
  }
  if (lock.fdLock >= 0) {
    ::close(lock.fdLock);
  }
  lock.fdLock = fd;
  lock.strName = name;
}

bool IsLogFileLockSetUp() {
  return TheLock().bSetUp.load();
}

// The mutex comes first because an flock belongs to the open file, which all threads here share:
// it keeps out other processes but not other threads. Each call needs one UnlockLogFile on the
// same thread.
void LockLogFile() {
  FileLock& lock = TheLock();
  lock.mutex.lock();
  // Only the outermost call takes the flock. Two nested calls move nDepth from 0 to 1 to 2, and
  // the flock goes when the second unlock brings it back to 0.
  if (lock.nDepth++ == 0 && lock.eMode == LOCK_LOG_FILE && lock.fdLock >= 0) {
    TakeFileLock(lock.fdLock);
  }
}

// The flock is released before the mutex. The other way round, another thread could enter and
// count on the shared flock just as this one drops it.
void UnlockLogFile() {
  FileLock& lock = TheLock();
  if (--lock.nDepth == 0 && lock.eMode == LOCK_LOG_FILE && lock.fdLock >= 0) {
    flock(lock.fdLock, LOCK_UN);
  }
  lock.mutex.unlock();
}

// File state.

klog_file_props_s::klog_file_props_s() : log_thread(std::make_unique<Jvx::CJvxLoggingThread>()) {}

klog_file_props_s::~klog_file_props_s() {
  // The thread's last lines and tasks still find the file open.
  log_thread.reset();
  if (file_handle) {
    // Needs the descriptor still open to find the entry, hence before the close.
    RegisterOpenFile(FdOf(file_handle), false);
    ::close(FdOf(file_handle));
    file_handle = nullptr;
  }
  if (ring_lock_fd >= 0) {
    ::close(ring_lock_fd);
  }
}

// Directory "C:\logs" and name "app" give "C:\logs\app_0.log". Empty if either is unset, which
// LockRing reports as failure.
Jvx::CStringW klog_file_props_s::RingLockName() const {
  if (!log_dir || !log_name) {
    return Jvx::CStringW();
  }
  // The ring's first file in its index-only form: the same whatever the ring's position or date.
  Jvx::CStringW name = *log_dir;
  name += u"\\";
  name += *log_name;
  name += u"_0.log";
  return name;
}

// Opens the ring's lock file on first use and keeps the descriptor for later calls. False means
// that no lock is held; otherwise the call waits until other holders have let go.
bool klog_file_props_s::LockRing() {
  if (ring_lock_fd < 0) {
    const Jvx::CStringW name = RingLockName();
    if (name.IsEmpty()) {
      return false;
    }
    ring_lock_fd = OpenLockFile(LockNameSource(name.c_str()));
    if (ring_lock_fd < 0) {
      return false;
    }
  }
  TakeFileLock(ring_lock_fd);
  return true;
}

// Leaves the descriptor open, so the next LockRing only has to take the lock again.
void klog_file_props_s::UnlockRing() {
  if (ring_lock_fd >= 0) {
    flock(ring_lock_fd, LOCK_UN);
  }
}

// Stores the ring's names and limits, then loads its position. A count of 0 or less becomes 2, and
// a size below kMinLogFileSize is raised to it.
void klog_file_props_s::InitLogFileName(const char16_t* dir,
                                        const char16_t* name,
                                        int max_count,
                                        int max_size) {
  if (!log_dir) {
    log_dir = std::make_unique<Jvx::CStringW>();
  }
  if (!log_name) {
    log_name = std::make_unique<Jvx::CStringW>();
  }
  *log_dir = dir;
  *log_name = name;
  max_file_count = max_count > 0 ? max_count : 2;
  max_file_size = max_size > kMinLogFileSize ? max_size : kMinLogFileSize;

  // Derives the product word, with a platform name at the front taking precedence: "citrix_main"
  // gives "plugin", "host_vdi-agent" gives "vdi-agent". "host_7" has no usable last piece, so the
  // word is "host" and the base name grows to "host_7_host", which keeps the word at the name's
  // end for the slot search in BuildLogFileName.
  if (GetLogProductType() == LOG_PRODUCT_VDI) {
    const std::u16string base(log_name->c_str(), log_name->GetLength());
    std::vector<std::u16string> pieces = SplitWhole(base, u'_');
    // Hyphens separate only where there is no underscore, so a component word such as "vdi-agent"
    // after an underscore stays whole.
    if (pieces.size() < 2) {
      pieces = SplitWhole(base, u'-');
    }
    std::u16string first;
    for (char16_t c : pieces.front()) {
      if (c != u'\\') {
        first.push_back(c);
      }
    }
    const std::u16string& last = pieces.back();
    if (const char16_t* mapped = PlatformWord(Jvx::CStringW(first))) {
      product_word = mapped;
    } else if (IsComponentWord(Jvx::CStringW(last)) || LettersOnly(last)) {
      product_word = Jvx::CStringW(last);
    } else {
      product_word = Jvx::CStringW(first);
      *log_name += u"_";
      *log_name += product_word;
    }
  }
  file_index = 0;
  written_size = 0;
  ReadLastLogFileId();
  // The stored index may stem from a larger ring: with 3 files the valid values are 0 to 2, so a
  // stored 5 restarts at 0 and the index file is corrected.
  if (file_index >= max_file_count) {
    file_index = 0;
    WriteLastLogFileId();
  }
}

// log_dir and log_name must be set; the callers check this. For the VDI product the file is named
// after the product word, so logs in one directory with the same word share one index.
Jvx::CStringW klog_file_props_s::IndexFilePath() const {
  Jvx::CStringW path = *log_dir;
  path += u"\\";
  path += GetLogProductType() == LOG_PRODUCT_VDI ? product_word : *log_name;
  path += u"_last_log_file_id.txt";
  return path;
}

void klog_file_props_s::ReadLastLogFileId() {
  if (!log_dir || !log_name) {
    return;
  }
  std::string s;
  if (!ReadIndexFile(IndexFilePath(), s)) {
    if (!IsPlainText() || GetLogProductType() == LOG_PRODUCT_VDI) {
      // These logs start a new file on each PrepareLogFile, which advances first: -1 makes that
      // first file number 0. Other plain logs keep the 0 set by InitLogFileName.
      file_index = -1;
    }
    return;
  }
  if (!s.empty()) {
    char* end = nullptr;
    errno = 0;
    // "12" followed by a newline reads as 12, whereas "abc", "-3" and an overflowing number all
    // give 0.
    const long v = std::strtol(s.c_str(), &end, 10);
    // A damaged index restarts the ring rather than naming a file outside it.
    file_index =
        (errno == 0 && end != s.c_str() && v >= 0 && v <= INT32_MAX) ? static_cast<int32_t>(v) : 0;
  }
}

void klog_file_props_s::WriteLastLogFileId() {
  if (!log_dir || !log_name) {
    return;
  }
  // Without the token the index file is left as it was.
  CRestrictedToken token(token_process_id);
  if (!token.Ok()) {
    return;
  }
  jvxwin::WriteFileAtomic(Native(IndexFilePath()), std::to_string(file_index), false);
}

// With 3 files the index runs 0, 1, 2, 0; the -1 of a ring without an index file becomes 0.
void klog_file_props_s::AdvanceIndex() {
  file_index = file_index + 1 >= max_file_count ? 0 : file_index + 1;
}

// Builds directory, base name, optional date part and index: "app_3.log", or with the daily suffix
// "app_", the date and "_3.log". For the VDI product it also deletes the slot's earlier files, so
// it must be called only when that slot is really to be started anew.
bool klog_file_props_s::BuildLogFileName(Jvx::CStringW& path) {
  if (!log_dir || !log_name) {
    return false;
  }
  const bool bVdi = GetLogProductType() == LOG_PRODUCT_VDI;
  Jvx::CStringW name = *log_dir;
  name += u"\\";
  name += *log_name;
  name += u"_";
  if (suffix_policy == LOG_SUFFIX_DAILY) {
    Jvx::Time::Exploded t{};
    Jvx::Time::Now().LocalExplode(&t);
    name += Decimal(t.year);
    name += TwoDigits(t.month);
    name += TwoDigits(t.day_of_month);
    if (bVdi) {
      name += u"_";
      name += TwoDigits(t.hour);
      name += TwoDigits(t.minute);
      name += TwoDigits(t.second);
      name += u"_";
      name += Decimal(Jvx::JvxCurrentProcessId());
      name += u"_";
      name += product_word;
    }
    name += u"_";
  }
  if (bVdi) {
    // Earlier files of this ring slot, whatever their date: the name's end singles the slot out.
    Jvx::CStringW slot = u"_";
    slot += product_word;
    slot += u"_";
    slot += Decimal(file_index);
    slot += u".log";
    const std::u16string strSlot(slot.c_str(), slot.GetLength());
    JvxDir dir{INVALID_HANDLE_VALUE, {}};
    for (int more = jvx_fs_find_first(&dir, log_dir->c_str()); more;
         more = jvx_fs_find_next(&dir)) {
      // Only the end of the name is compared. "_plugin_1.log" matches slot 1 under any date but
      // not "_plugin_11.log", because the underscore before the index is part of the pattern.
      const std::u16string entry = dir.data.cFileName;
      if (jvx_fs_find_is_dir(&dir) || entry.size() < strSlot.size() ||
          entry.compare(entry.size() - strSlot.size(), strSlot.size(), strSlot) != 0) {
        continue;
      }
      Jvx::CStringW stale = log_dir->IsEmpty() ? Jvx::CStringW() : *log_dir + u"\\";
      stale += Jvx::CStringW(entry);
      if (jvx_safe_path(stale.c_str())) {
        DeleteLogFile(stale, token_process_id);
      }
    }
    jvx_fs_find_close(&dir);
  }
  name += Decimal(file_index);
  name += u".log";
  path = name;
  return true;
}

// A plain log outside the VDI product goes on with the current file while it has room, and is_new
// stays false. Otherwise the ring moves one slot on and is_new is true. Only the index in memory
// changes; SwitchToFile with bDelete writes it to disk.
bool klog_file_props_s::PrepareLogFile(Jvx::CStringW& path,
                                       const char16_t* dir,
                                       const char16_t* name,
                                       int max_count,
                                       int max_size,
                                       bool& is_new) {
  if (!dir || !name) {
    return false;
  }
  is_new = false;
  InitLogFileName(dir, name, max_count, max_size);
  if (IsPlainText() && GetLogProductType() != LOG_PRODUCT_VDI) {
    if (!BuildLogFileName(path)) {
      return false;
    }
    const int64_t size = SizeOnDisk(path);
    // A file exactly at the limit counts as full. Below it the size fits the 32-bit counter, as
    // the limit itself does.
    if (size < max_file_size) {
      written_size = static_cast<int32_t>(size);
      return true;
    }
  }
  AdvanceIndex();
  if (!BuildLogFileName(path)) {
    return false;
  }
  is_new = true;
  return true;
}

// Moves the ring on only when the logging thread has asked for a new file; path is left alone
// otherwise.
bool klog_file_props_s::NewLogFileIfNeeded(Jvx::CStringW& path) {
  if (!log_thread->IsNeedNewFile()) {
    return false;
  }
  AdvanceIndex();
  return BuildLogFileName(path);
}

// Joins the file that another process sharing the ring has moved to. If this process is at 1 and
// the index file says 2 in a ring of 3, file_index becomes 2 and path names that file. An
// unreadable, out-of-range or unchanged index means there is nothing to follow.
bool klog_file_props_s::FollowMovedRing(Jvx::CStringW& path) {
  if (!log_dir || !log_name || max_file_count <= 0 || GetLogProductType() == LOG_PRODUCT_VDI) {
    return false;
  }
  std::string s;
  if (!ReadIndexFile(IndexFilePath(), s) || s.empty()) {
    return false;
  }
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(s.c_str(), &end, 10);
  if (errno != 0 || end == s.c_str() || v < 0 || v >= max_file_count || v == file_index) {
    return false;
  }
  const int32_t old = file_index;
  file_index = static_cast<int32_t>(v);
  if (!BuildLogFileName(path)) {
    // Without a path the record stays on its old file, so its index must go back too.
    file_index = old;
    return false;
  }
  return true;
}

// With bDelete the old file of the slot is removed first, since OpenLogFileTask appends without
// truncating and would otherwise continue behind the old contents. A failed deletion is only
// reported to the debug output.
void klog_file_props_s::SetLogFileName(const char16_t* path, bool bDelete) {
  if (!log_file_name) {
    log_file_name = std::make_unique<Jvx::CStringW>();
  }
  *log_file_name = path;
  if (bDelete && !DeleteLogFile(*log_file_name, token_process_id)) {
    internal::DebugOutput("DeleteFilePath failed for file:");
    internal::DebugOutput(jvxwin::Utf16ToUtf8(std::u16string_view(log_file_name->c_str())));
  }
}

// Queues the close instead of doing it here, so that it runs in turn with the thread's other
// tasks. Clearing open_posted lets the next InitializeLogFileHandle count as a first open again.
void klog_file_props_s::CloseLogFile() {
  open_posted.store(false);
  log_thread->HoldLinesUntilOpen();
  log_thread->PushPendingTask(
      Jvx::ActionType_ClosedLogFile,
      [this] {
        if (!file_handle) {
          return;
        }
        // The encrypting stream has to finish its output while the descriptor is still open.
        if (!IsPlainText()) {
          if (ILogFileStream* stream = GetEncryptedLogStream()) {
            stream->EndToDumpLog(file_handle);
          }
        }
        RegisterOpenFile(FdOf(file_handle), false);
        ::close(FdOf(file_handle));
        file_handle = nullptr;
      },
      0);
}

// Record.

klog_props_s::klog_props_s() = default;

klog_props_s::~klog_props_s() = default;

// The exchange lets exactly one caller start the thread, however many arrive together. Both
// callbacks hold this, so the record must outlive the thread's work.
void klog_props_s::TryAndCheckLogThread() {
  bool expected = false;
  if (log_thread_started.compare_exchange_strong(expected, true)) {
    file_props.log_thread->StartWork([this](const std::string& text) { WriteLogLine(text); },
                                     [this](uint64_t n) { return NeedNewFileTest(n); });
  }
}

// True means only that the open was queued; a failure shows later as a null file_handle. Repeated
// calls before a close are posted as ActionType_Other and find the file already open.
bool klog_props_s::InitializeLogFileHandle() {
  TryAndCheckLogThread();
  const bool bFirst = !file_props.open_posted.exchange(true);
  file_props.log_thread->PushPendingTask(
      bFirst ? Jvx::ActionType_OpenedLogFile : Jvx::ActionType_Other, [this] { OpenLogFileTask(); },
      0);
  return true;
}

void klog_props_s::OpenLogFileTask() {
  klog_file_props_s& f = file_props;
  if (f.file_handle) {
    return;
  }
  if (!f.log_file_name) {
    f.log_file_name = std::make_unique<Jvx::CStringW>(DefaultLogFilePath());
  }
  f.file_size = 0;
  if (log_destination == LOG_TO_FILE || log_destination == LOG_TO_BOTH_FILE_AND_SYSTEM_DEBUG_LOG) {
    // The restriction covers the opening alone and ends with this block; later writes use the
    // descriptor, whose access was settled when it was opened.
    CRestrictedToken token(f.token_process_id);
    if (token.Ok()) {
      // The second path is tried only if the first cannot be opened.
      for (const Jvx::CStringW& candidate : {*f.log_file_name, Jvx::CStringW(u".\\debug.log")}) {
        const int fd =
            ::open(Native(candidate).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd >= 0) {
          f.file_handle = HandleOf(fd);
          RegisterOpenFile(fd, true);
          break;
        }
      }
    }
  }
  if (f.log_file_name) {
    f.file_size = static_cast<int32_t>(SizeOnDisk(*f.log_file_name));
  }
  // Lines gathered before the open are written as one piece. They are taken out even when no file
  // could be opened, and are then dropped.
  const std::string pending = TakePendingLines();
  if (!pending.empty() && f.file_handle) {
    WriteLogLine(pending);
  }
}

void klog_props_s::WriteLogLine(const std::string& text) {
  klog_file_props_s& f = file_props;
  if (!f.file_handle) {
    return;
  }
  if (f.IsPlainText()) {
    AppendLocked(FdOf(f.file_handle), text.data(), text.size());
  } else if (ILogFileStream* stream = GetEncryptedLogStream()) {
    stream->FeedLogLine(f.file_handle, text.data(), text.size());
  } else {
    return;  // encryption asked for and not available: nothing in clear
  }
  f.written_size += static_cast<int32_t>(text.size());
  f.file_size += static_cast<int32_t>(text.size());
}

// Tells whether n more bytes would pass the limit. A -1 in either size switches the test off.
bool klog_props_s::NeedNewFileTest(uint64_t n) {
  const klog_file_props_s& f = file_props;
  if (!f.file_handle || f.file_size == -1 || f.max_file_size == -1) {
    return false;
  }
  const int64_t add = static_cast<int64_t>(n);
  // A plain file takes every process's lines straight away: its size on disk counts them all,
  // so no process goes on writing a file that another has already filled and left.
  if (f.IsPlainText() || GetLogProductType() == LOG_PRODUCT_VDI) {
    struct stat st {};
    const int64_t onDisk = fstat(FdOf(f.file_handle), &st) == 0 ? st.st_size : 0;
    // Filling the file exactly is allowed: were the limit 1000, 990 bytes on disk and 10 more
    // would stay, while 11 more would need a new file.
    return f.max_file_size < onDisk + add;
  }
  // Encrypted output is measured by the text handed to the stream, as counted in WriteLogLine.
  return f.max_file_size < static_cast<int64_t>(f.file_size) + add;
}

// Plain text goes straight to write, so there is nothing held back to flush.
void klog_props_s::ForceFlush() {
  if (file_props.IsPlainText()) {
    return;
  }
  file_props.log_thread->PushPendingTask(
      Jvx::ActionType_Other,
      [this] {
        // Stream and file are looked up when the task runs, not when it is queued, because either
        // may have changed by then.
        ILogFileStream* stream = GetEncryptedLogStream();
        if (stream && file_props.file_handle) {
          stream->ForceFlushTarget(file_props.file_handle);
        }
      },
      500);
}

// Ends the stream's output but, unlike CloseLogFile, leaves the file open and registered.
void klog_props_s::EndToDumpLog() {
  if (file_props.IsPlainText()) {
    return;
  }
  file_props.log_thread->PushPendingTask(
      Jvx::ActionType_Other,
      [this] {
        ILogFileStream* stream = GetEncryptedLogStream();
        if (stream && file_props.file_handle) {
          stream->EndToDumpLog(file_props.file_handle);
        }
      },
      500);
}

// Starts the thread on first use. A return of 0 means the thread refused the line, which is then
// written on the calling thread.
void klog_props_s::PrintLogLine(std::string&& line) {
  TryAndCheckLogThread();
  if (file_props.log_thread->PushLogLine(std::move(line)) == 0) {
    WriteLogLine(line);  // PushLogLine leaves a refused line untouched
  }
}

// Returns false, keeping nothing of the line, once max_pending_lines have been accepted.
bool klog_props_s::AppendPendingLine(const std::string& line) {
  std::lock_guard<std::mutex> lock(pending_lines_lock);
  if (pending_line_count >= max_pending_lines) {
    return false;
  }
  ++pending_line_count;
  // Grows by at least 4096 bytes so that many short lines do not each reallocate: with capacity
  // 100, 90 used and a line of 20, the new capacity is at least 4196.
  if (pending_lines.capacity() - pending_lines.size() < line.size()) {
    pending_lines.reserve(pending_lines.capacity() + std::max<size_t>(line.size(), 4096));
  }
  pending_lines += line;
  return true;
}

// The swap empties the buffer in one step under the lock, so no line is taken twice and nothing is
// copied.
std::string klog_props_s::TakePendingLines() {
  std::lock_guard<std::mutex> lock(pending_lines_lock);
  std::string taken;
  taken.swap(pending_lines);
  return taken;
}

// The close must be queued before the open, or OpenLogFileTask would find the old file still open
// and return without doing anything. bDelete is true for a slot this process has moved on to and
// false for one it joins.
void klog_props_s::SwitchToFile(const Jvx::CStringW& path, bool bDelete) {
  LogFileLockGuard guard;  // re-entrant for the emitting thread that holds it already
  file_props.CloseLogFile();
  file_props.SetLogFileName(path.c_str(), bDelete);
  InitializeLogFileHandle();
  if (bDelete) {
    file_props.WriteLastLogFileId();  // a joined file is the one the index names already
  }
}

}  // namespace logging
