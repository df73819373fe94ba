#include <win/prefix.h>

#include <win/json.h>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <json/json.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <sstream>
#include <utility>
#include <vector>

#include "Settled.h"

namespace jvxwin {

namespace {

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) {
    return home;
  }
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) {
    return pw->pw_dir;
  }
  return "/tmp";
}

bool MakeFolders(const std::string& strPath) {
  std::string cur;
  size_t pos = 0;
  while (pos <= strPath.size()) {
    const size_t next = strPath.find('/', pos);
    cur = strPath.substr(0, next == std::string::npos ? strPath.size() : next);
    if (!cur.empty() && mkdir(cur.c_str(), 0700) != 0 && errno != EEXIST) {
      return false;
    }
    if (next == std::string::npos) {
      break;
    }
    pos = next + 1;
  }
  struct stat st;
  return stat(strPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A path inside a folder; with bCreateDir its folders are made.
std::string PathIn(const std::string& strDir, const std::string& strRelative, bool bCreateDir) {
  std::string path = strDir;
  if (!strRelative.empty()) {
    path += '/';
    path += strRelative;
  }
  if (bCreateDir) {
    MakeFolders(path);
  }
  return path;
}

// The prefix's folder as named, without making it.
std::string PrefixRootName() {
  const char* env = std::getenv("JVX_PREFIX");
  std::string root = env && *env ? env : HomeFolder() + "/.jvx";
  while (root.size() > 1 && root.back() == '/') {
    root.pop_back();
  }
  return root;
}

// Cached settings of one prefix; reloaded when the prefix or the file changes. While a watch of
// the prefix's folder reports nothing, nothing in it changed and the file is not looked at:
// locale and code-page lookups ask for a setting on every call.
struct SettingsCache {
  std::mutex lock;
  std::string strFile;
  ino_t ino = 0;
  off_t size = -1;
  timespec ctime{};
  bool bSettled = false;  // the file's last change was 100 ms old when it was read
  Json::Value root{Json::objectValue};
  int watchFd = -1;
  std::string strWatchedFile;
};

void ForgetWatch(SettingsCache& c) {
  if (c.watchFd >= 0) {
    close(c.watchFd);
  }
  c.watchFd = -1;
  c.strWatchedFile.clear();
}

SettingsCache& Cache() {
  static SettingsCache* cache = [] {
    auto* c = new SettingsCache;  // outlives every static destructor
    // A forked child would share the watch and take its reports from the parent.
    pthread_atfork(nullptr, nullptr, [] {
      SettingsCache& child = Cache();
      child.watchFd = -1;  // the parent's; the child's copy closes at its exit or exec
      child.strWatchedFile.clear();
    });
    return c;
  }();
  return *cache;
}

// True when the watch of the file's folder stands and has reported no change since it was set.
bool Unchanged(SettingsCache& c, const std::string& file) {
  if (c.watchFd < 0 || c.strWatchedFile != file) {
    return false;
  }
  alignas(inotify_event) char buf[4096];
  if (read(c.watchFd, buf, sizeof buf) < 0 && errno == EAGAIN) {
    return true;
  }
  ForgetWatch(c);  // a change, or a broken watch: set it again before the file is read
  return false;
}

// Set before the file is read, so that a change made after the read is always reported.
void Watch(SettingsCache& c, const std::string& root, const std::string& file) {
  ForgetWatch(c);
  const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) {
    return;
  }
  if (inotify_add_watch(fd, root.c_str(),
                        IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO |
                            IN_CREATE | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF) < 0) {
    close(fd);
    return;
  }
  c.watchFd = fd;
  c.strWatchedFile = file;
}

std::string SettingsFile() {
  return PrefixRoot() + "/settings.json";
}

Json::Value ParseSettings(const std::string& strText) {
  Json::Value root;
  std::string errs;
  if (!ParseJson(strText, root, JsonMode::Default, &errs) || !root.isObject()) {
    std::fprintf(stderr, "jvxwin: settings.json is not a JSON object; using defaults (%s)\n",
                 errs.c_str());
    return Json::Value(Json::objectValue);
  }
  return root;
}

std::string ReadWhole(int fd) {
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) {
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

// Returns a copy of one member of the current settings (null when absent), reloading them when
// the file changed. Copying only the member keeps a read cheap: locale and code-page lookups
// ask for a setting on every call.
Json::Value CurrentSetting(const char* szName) {
  SettingsCache& c = Cache();
  const std::string root = PrefixRootName();
  const std::string file = root + "/settings.json";
  std::lock_guard<std::mutex> guard(c.lock);
  if (c.strFile == file && Unchanged(c, file)) {
    const Json::Value* v = c.root.find(szName, szName + std::strlen(szName));
    return v ? *v : Json::Value();
  }
  Watch(c, root, file);
  struct stat st;
  if (stat(file.c_str(), &st) != 0) {
    c.strFile = file;
    c.size = -1;
    c.bSettled = false;
    c.root = Json::Value(Json::objectValue);
    return Json::Value();
  }
  if (file != c.strFile || !c.bSettled || st.st_ino != c.ino || st.st_size != c.size ||
      st.st_ctim.tv_sec != c.ctime.tv_sec || st.st_ctim.tv_nsec != c.ctime.tv_nsec) {
    c.bSettled = detail::ChangeSettled(st.st_ctim);
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    c.root = fd >= 0 ? ParseSettings(ReadWhole(fd)) : Json::Value(Json::objectValue);
    if (fd >= 0) {
      close(fd);
    }
    c.strFile = file;
    c.ino = st.st_ino;
    c.size = st.st_size;
    c.ctime = st.st_ctim;
  }
  const Json::Value* v = c.root.find(szName, szName + std::strlen(szName));
  return v ? *v : Json::Value();
}

// Writes through the settings API, counted for every process of the user in one shared page:
// a counter per prefix, chosen by a hash of the prefix's name. Two prefixes that share a counter
// only read their files again more often. The page is outside the prefixes, so a prefix removed
// and made again under its name keeps its counter, and a reader makes no file in a prefix.
// 32- and 64-bit processes share the page: a counter is eight bytes aligned to eight in both, so
// every update is one lock-free instruction (a plain uint64_t is aligned to four in 32-bit code,
// where the compiler may leave its atomics to a library call).
using WriteCounter = std::atomic<uint64_t>;
static_assert(__atomic_always_lock_free(sizeof(WriteCounter), 0) && sizeof(WriteCounter) == 8 &&
                  alignof(WriteCounter) == 8,
              "the write counters are shared between processes");
constexpr size_t kWriteCounters = 512;

WriteCounter* WriteCounters() {
  static WriteCounter* counters = []() -> WriteCounter* {
    const std::string path = "/dev/shm/jvxwin-settings-" + std::to_string(geteuid());
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      return nullptr;
    }
    constexpr off_t kBytes = kWriteCounters * sizeof(WriteCounter);
    void* p = MAP_FAILED;
    struct stat st;
    // Only a page of this user's that no other user can write is trusted.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
        (st.st_mode & 022) == 0 && (st.st_size >= kBytes || ftruncate(fd, kBytes) == 0)) {
      p = mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    }
    close(fd);
    return p == MAP_FAILED ? nullptr : static_cast<WriteCounter*>(p);
  }();
  return counters;
}

WriteCounter* WriteCounterOf(const std::string& strRoot) {
  WriteCounter* counters = WriteCounters();
  if (!counters) {
    return nullptr;
  }
  uint64_t h = 14695981039346656037ull;  // FNV-1a
  for (const char c : strRoot) {
    h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  }
  return counters + (h % kWriteCounters);
}

uint64_t WritesSoFar(const WriteCounter* pCounter) {
  return pCounter->load(std::memory_order_acquire);
}

// Counted once the file is in place, so a reader that sees the count reads the new file.
void CountWrite() {
  if (WriteCounter* counter = WriteCounterOf(PrefixRootName())) {
    counter->fetch_add(1, std::memory_order_acq_rel);
  }
}

template <class Fn>
bool UpdateSettings(Fn&& change) {
  const std::string file = SettingsFile();
  const std::string lockFile = file + ".lock";
  const int lockFd = open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lockFd < 0) {
    return false;
  }
  flock(lockFd, LOCK_EX);
  Json::Value root(Json::objectValue);
  if (const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
    root = ParseSettings(ReadWhole(fd));
    close(fd);
  }
  change(root);
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "  ";
  const bool ok = WriteFileAtomic(file, Json::writeString(writer, root) + "\n");
  CountWrite();
  flock(lockFd, LOCK_UN);
  close(lockFd);
  return ok;
}

}  // namespace

std::string PrefixRoot() {
  std::string root = PrefixRootName();
  // The folder chain is made once per root a thread sees; later calls only check the root is
  // still there (a test may remove its prefix and use the name again).
  thread_local std::string t_strMade;
  struct stat st;
  if (root != t_strMade || stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    t_strMade = MakeFolders(root) ? root : std::string();
  }
  return root;
}

std::string PrefixPath(const std::string& strRelative, bool bCreateDir) {
  return PathIn(PrefixRoot(), strRelative, bCreateDir);
}

std::string PrefixPathAsNamed(const std::string& strRelative) {
  return PathIn(PrefixRootName(), strRelative, false);
}

namespace {

constexpr char kDesktopBase[] = "/dev/shm";
constexpr char kDesktopIdentityFile[] = "prefix";

// The same name in every process of the prefix, whatever its width or build.
uint64_t PathHash(const std::string& strPath) {
  uint64_t h = 14695981039346656037ull;
  for (const unsigned char c : strPath) {
    h = (h ^ c) * 1099511628211ull;
  }
  return h;
}

std::string DesktopPrefixOfName() {
  return std::string(kDesktopBase) + "/jvx-desktop-" + std::to_string(getuid()) + "-";
}

bool DesktopBaseUsable() {
  static const bool bUsable = access(kDesktopBase, W_OK | X_OK) == 0;
  return bUsable;
}

std::string DesktopRootOf(const std::string& strRoot) {
  if (!DesktopBaseUsable()) {
    return strRoot + "/run/desktop";
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(PathHash(strRoot)));
  return DesktopPrefixOfName() + hex;
}

// Names this prefix, not an earlier folder at its path: its identity on the disk and its birth.
std::string PrefixIdentity(const std::string& strRoot) {
  struct statx stx {};
  if (statx(AT_FDCWD, strRoot.c_str(), 0, STATX_INO | STATX_BTIME, &stx) != 0) {
    return std::string();
  }
  const unsigned long long nBirth =
      (stx.stx_mask & STATX_BTIME)
          ? static_cast<unsigned long long>(stx.stx_btime.tv_sec) * 1000000000ull +
                stx.stx_btime.tv_nsec
          : 0ull;
  return strRoot + "\n" + std::to_string(makedev(stx.stx_dev_major, stx.stx_dev_minor)) + ":" +
         std::to_string(stx.stx_ino) + ":" + std::to_string(nBirth) + "\n";
}

// The folder exists, is a folder (not a link) of this user, and no one else may enter it.
bool IsOwnPrivateFolder(const std::string& strDir) {
  struct stat st;
  if (lstat(strDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) {
    return false;
  }
  return (st.st_mode & 077) == 0 || chmod(strDir.c_str(), 0700) == 0;
}

// Made and claimed for the prefix; what a former prefix of the same path left is cleared, under
// a lock of the folder so that two first users of a new prefix clear it once.
bool ClaimDesktop(const std::string& strDir, const std::string& strIdentity) {
  if (mkdir(strDir.c_str(), 0700) != 0 && errno != EEXIST) {
    return false;
  }
  if (!IsOwnPrivateFolder(strDir)) {
    std::fprintf(stderr, "jvxwin: the desktop's memory %s is not this user's alone: not used\n",
                 strDir.c_str());
    return false;
  }
  const std::string strFile = strDir + "/" + kDesktopIdentityFile;
  std::string strSeen;
  if (ReadRegularFile(strFile, 4096, strSeen) == EFileRead::Ok && strSeen == strIdentity) {
    return true;
  }
  const int fd = open(strDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    return false;
  }
  while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  bool bOk = true;
  if (ReadRegularFile(strFile, 4096, strSeen) != EFileRead::Ok || strSeen != strIdentity) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(strDir, ec)) {
      std::error_code ecEntry;
      std::filesystem::remove_all(entry.path(), ecEntry);
    }
    bOk = WriteFileAtomic(strFile, strIdentity, false);
  }
  close(fd);
  return bOk;
}

}  // namespace

std::string DesktopPathAsNamed(const std::string& strRelative) {
  return PathIn(DesktopRootOf(PrefixRootName()), strRelative, false);
}

std::string DesktopPath(const std::string& strRelative, bool bCreateDir) {
  const std::string strRoot = PrefixRoot();
  const std::string strDir = DesktopRootOf(strRoot);
  if (DesktopBaseUsable()) {
    // Checked once per prefix a thread sees (a prefix made again at its path is another one).
    thread_local std::string t_strClaimed;
    const std::string strIdentity = PrefixIdentity(strRoot);
    if (strIdentity.empty() ? !IsOwnPrivateFolder(strDir)
                            : (t_strClaimed != strIdentity || !IsOwnPrivateFolder(strDir))) {
      if (strIdentity.empty() || !ClaimDesktop(strDir, strIdentity)) {
        t_strClaimed.clear();
        return std::string();
      }
      t_strClaimed = strIdentity;
    }
  }
  return PathIn(strDir, strRelative, bCreateDir);
}

void RemoveDesktopsUnder(const std::string& strFolder) {
  std::string strTop = strFolder;
  while (strTop.size() > 1 && strTop.back() == '/') {
    strTop.pop_back();
  }
  if (strTop.empty() || !DesktopBaseUsable()) {
    return;  // a desktop in the prefix goes with it
  }
  const std::string strName = DesktopPrefixOfName().substr(sizeof kDesktopBase);
  DIR* d = opendir(kDesktopBase);
  if (!d) {
    return;
  }
  std::vector<std::string> gone;
  while (dirent* e = readdir(d)) {
    if (std::strncmp(e->d_name, strName.c_str(), strName.size()) != 0) {
      continue;
    }
    const std::string strDir = std::string(kDesktopBase) + "/" + e->d_name;
    std::string strIdentity;
    if (!IsOwnPrivateFolder(strDir) ||
        ReadRegularFile(strDir + "/" + kDesktopIdentityFile, 4096, strIdentity) != EFileRead::Ok) {
      continue;
    }
    const std::string strRoot = strIdentity.substr(0, strIdentity.find('\n'));
    if (strRoot == strTop || strRoot.rfind(strTop + "/", 0) == 0) {
      gone.push_back(strDir);
    }
  }
  closedir(d);
  for (const std::string& strDir : gone) {
    std::error_code ec;
    std::filesystem::remove_all(strDir, ec);
  }
}

int64_t SettingInt(const char* szName, int64_t nDefault) {
  const Json::Value v = CurrentSetting(szName);
  return v.isIntegral() ? v.asInt64() : nDefault;
}

bool SettingBool(const char* szName, bool bDefault) {
  const Json::Value v = CurrentSetting(szName);
  return v.isBool() ? v.asBool() : bDefault;
}

std::string SettingString(const char* szName, const std::string& strDefault) {
  const Json::Value v = CurrentSetting(szName);
  return v.isString() ? v.asString() : strDefault;
}

namespace {

// Which prefix $JVX_PREFIX (or, without it, $HOME) names now, told without making a string.
struct PrefixSource {
  char kind;  // 'P': $JVX_PREFIX, 'H': $HOME, 'U': the user's home folder
  const char* text;
};

// As getenv would find the two, in one pass over the environment.
PrefixSource ScanPrefixSource(char** env) {
  const char* prefix = nullptr;
  const char* home = nullptr;
  for (char** e = env; e && *e; ++e) {
    const char* entry = *e;
    if (entry[0] == 'J' && std::strncmp(entry, "JVX_PREFIX=", 11) == 0) {
      prefix = entry + 11;
      break;
    }
    if (!home && entry[0] == 'H' && std::strncmp(entry, "HOME=", 5) == 0) {
      home = entry + 5;
    }
  }
  if (prefix && *prefix) {
    return {'P', prefix};
  }
  if (home && *home) {
    return {'H', home};
  }
  return {'U', ""};
}

// The environment's entries as a thread last scanned them. Asked on every locale call, so the
// scan is taken again only when the table of entries changed: setenv and unsetenv put, move or
// drop entries in it, and never change an entry's text in place. Plain data, as below.
struct SeenEnvironment {
  char** env;
  size_t count;  // entries, without the closing null
  char* entries[128];
  PrefixSource source;
};

thread_local SeenEnvironment t_environment{};

// True when env holds the seen entries, in order, and ends after them; read only up to its
// closing null. Kept out of line, and not copied for one caller: given the thread's table as a
// known address, the compiler may take it from the thread's storage again at every entry, a
// call each.
#if defined(__clang__)
__attribute__((noinline))
#elif defined(__GNUC__)
__attribute__((noinline, noclone))
#endif
bool SameEntries(char* const* env, char* const* seen, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (env[i] != seen[i]) {
      return false;
    }
  }
  return env[count] == nullptr;
}

PrefixSource CurrentPrefixSource() {
  SeenEnvironment& seen = t_environment;
  char** const env = environ;
  if (env && env == seen.env && SameEntries(env, seen.entries, seen.count)) {
    return seen.source;
  }
  size_t count = 0;
  while (env && env[count]) {
    ++count;
  }
  const PrefixSource source = ScanPrefixSource(env);
  seen.env = nullptr;
  if (env && count < std::size(seen.entries)) {
    std::memcpy(seen.entries, env, (count + 1) * sizeof(char*));
    seen.env = env;
    seen.count = count;
    seen.source = source;
  }
  return source;
}

// One thread's kept values, with the prefix and the count of writes they were read at. Plain
// data, so that it needs no destructor: a static destructor may still ask for the locale.
struct SessionValues {
  struct Kept {
    char szName[24];
    int64_t nDefault;
    uint64_t nWrites;
    int64_t nValue;
    bool bRead;
  };
  char kind;  // 0 when no prefix is known
  char szSource[1024];
  WriteCounter* pCounter;
  Kept values[4];
  size_t nValues;
};

thread_local SessionValues t_session{};

}  // namespace

int64_t SessionSettingInt(const char* szName, int64_t nDefault) {
  SessionValues& s = t_session;
  const PrefixSource source = CurrentPrefixSource();
  if (s.kind != source.kind || std::strcmp(s.szSource, source.text) != 0) {
    const size_t n = std::strlen(source.text);
    s.kind = 0;
    if (n >= sizeof s.szSource) {
      return SettingInt(szName, nDefault);  // too long a name to keep: every call reads
    }
    std::memcpy(s.szSource, source.text, n + 1);
    s.pCounter = WriteCounterOf(PrefixRootName());
    for (size_t i = 0; i < s.nValues; ++i) {
      s.values[i].bRead = false;
    }
    s.kind = source.kind;
  }
  if (!s.pCounter) {
    return SettingInt(szName, nDefault);  // no shared counters: every call reads
  }
  SessionValues::Kept* kept = nullptr;
  for (size_t i = 0; i < s.nValues; ++i) {
    if (s.values[i].nDefault == nDefault && std::strcmp(s.values[i].szName, szName) == 0) {
      kept = &s.values[i];
      break;
    }
  }
  if (!kept) {
    const size_t n = std::strlen(szName);
    if (s.nValues == std::size(s.values) || n >= sizeof(SessionValues::Kept::szName)) {
      return SettingInt(szName, nDefault);
    }
    kept = &s.values[s.nValues++];
    std::memcpy(kept->szName, szName, n + 1);
    kept->nDefault = nDefault;
    kept->bRead = false;
  }
  const uint64_t nWrites = WritesSoFar(s.pCounter);
  if (kept->bRead && nWrites == kept->nWrites) {
    return kept->nValue;
  }
  // The count is taken before the read: a write after this point is seen at the next call.
  kept->nWrites = nWrites;
  kept->nValue = SettingInt(szName, nDefault);
  kept->bRead = true;
  return kept->nValue;
}

bool SetSettingInt(const char* szName, int64_t nValue) {
  return UpdateSettings([&](Json::Value& root) { root[szName] = Json::Int64(nValue); });
}

bool SetSettingBool(const char* szName, bool bValue) {
  return UpdateSettings([&](Json::Value& root) { root[szName] = bValue; });
}

bool SetSettingString(const char* szName, const std::string& strValue) {
  return UpdateSettings([&](Json::Value& root) { root[szName] = strValue; });
}

namespace {

bool IsTempSuffix(const std::string& strName, size_t nFrom) {
  if (strName.size() != nFrom + 6) {
    return false;
  }
  for (size_t i = nFrom; i < strName.size(); ++i) {
    const char c = strName[i];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) {
      return false;
    }
  }
  return true;
}

// Removes one candidate when nobody holds it: a writer locks its file before it writes and keeps
// the lock until the file has its final name, so an unlocked one belongs to a dead writer.
void RemoveIfUnheld(const std::string& strPath) {
  const int fd = open(strPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    return;
  }
  struct stat held {};
  struct stat named {};
  if (fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
      lstat(strPath.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
      named.st_ino == held.st_ino) {
    unlink(strPath.c_str());
  }
  close(fd);
}

std::pair<std::string, std::string> SplitFolder(const std::string& strPath) {
  const size_t slash = strPath.rfind('/');
  if (slash == std::string::npos) {
    return {".", strPath};
  }
  return {slash == 0 ? "/" : strPath.substr(0, slash), strPath.substr(slash + 1)};
}

}  // namespace

void RemoveStaleReplacementFiles(const std::string& strFolder,
                                 const std::string& strBase,
                                 const char* szMarker) {
  const std::string marker = szMarker ? szMarker : "";
  if (marker.empty()) {
    return;
  }
  DIR* d = opendir(strFolder.c_str());
  if (!d) {
    return;
  }
  std::vector<std::string> stale;
  while (const dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name.size() < marker.size() + 6) {
      continue;
    }
    const size_t at = name.size() - 6 - marker.size();
    if (name.compare(at, marker.size(), marker) != 0 || !IsTempSuffix(name, at + marker.size())) {
      continue;
    }
    if (strBase.empty() ? at > 0 : (at == strBase.size() && name.compare(0, at, strBase) == 0)) {
      stale.push_back(strFolder + "/" + name);
    }
  }
  closedir(d);
  for (const auto& path : stale) {
    RemoveIfUnheld(path);
  }
}

namespace {

bool IsUnder(const std::string& strFolder, const std::string& strTop) {
  return !strTop.empty() && (strFolder == strTop || strFolder.rfind(strTop + "/", 0) == 0);
}

}  // namespace

bool IsOnFullDisk(const std::string& strFolder) {
  // A folder whose disk is full, for tests of what a full disk is told as: nothing is made under
  // JVX_FULL_DISK, in this process and in every one it starts. The desktop's memory, kept in
  // the prefix where no memory folder can be had, is on no disk.
  const char* szFull = std::getenv("JVX_FULL_DISK");
  return szFull != nullptr && IsUnder(strFolder, szFull) &&
         !IsUnder(strFolder, DesktopPathAsNamed(""));
}

int CreateNewFile(const std::string& strPath, mode_t nMode) {
  if (IsOnFullDisk(SplitFolder(strPath).first)) {
    errno = ENOSPC;
    return -1;
  }
  return open(strPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, nMode);
}

int CreateReplacementFile(const std::string& strTarget,
                          const char* szMarker,
                          std::string& strTemp) {
  strTemp.clear();
  const auto [dir, base] = SplitFolder(strTarget);
  if (IsOnFullDisk(dir)) {
    errno = ENOSPC;
    return -1;
  }
  RemoveStaleReplacementFiles(dir, base, szMarker);
  // Another writer's clean-up may take the file between its creation and the lock; then the name
  // is gone and a new one is made.
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::string name = strTarget + szMarker + "XXXXXX";
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
      return -1;
    }
    // On a file system without locks this fails; the clean-up cannot lock either and then keeps
    // every such file.
    while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    struct stat st {};
    if (fstat(fd, &st) == 0 && st.st_nlink > 0) {
      strTemp = std::move(name);
      return fd;
    }
    close(fd);
  }
  errno = EEXIST;
  return -1;
}

EFileRead ReadRegularFile(const std::string& strPath, size_t nMaxBytes, std::string& out) {
  out.clear();
  const int fd = open(strPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    return errno == ENOENT || errno == ENOTDIR ? EFileRead::Missing
           : errno == ENXIO                    ? EFileRead::NotAFile
                                               : EFileRead::Unreadable;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    close(fd);
    return EFileRead::Unreadable;
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    return EFileRead::NotAFile;
  }
  if (static_cast<uint64_t>(st.st_size) > nMaxBytes) {
    close(fd);
    return EFileRead::TooLarge;
  }
  // The size taken may change while reading: the bound holds whatever the file does meanwhile.
  std::string data(static_cast<size_t>(st.st_size) + 1, '\0');
  size_t got = 0;
  EFileRead result = EFileRead::Ok;
  for (;;) {
    if (got == data.size()) {
      if (data.size() > nMaxBytes) {
        result = EFileRead::TooLarge;
        break;
      }
      data.resize(std::min(data.size() + 4096, nMaxBytes + 1));
    }
    const ssize_t n = read(fd, data.data() + got, data.size() - got);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      result = EFileRead::Unreadable;
      break;
    }
    if (n == 0) {
      break;
    }
    got += static_cast<size_t>(n);
  }
  close(fd);
  if (result == EFileRead::Ok) {
    data.resize(got);
    out.swap(data);
  }
  return result;
}

bool WriteFileAtomic(const std::string& strPath, const std::string& strBytes, bool bDurable) {
  const std::string dir = SplitFolder(strPath).first;
  std::string tmpl;
  const int fd = CreateReplacementFile(strPath, ".tmp-", tmpl);
  if (fd < 0) {
    return false;
  }
  size_t done = 0;
  bool ok = true;
  while (done < strBytes.size()) {
    const ssize_t n = write(fd, strBytes.data() + done, strBytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  ok = ok && (!bDurable || fsync(fd) == 0);
  // Renamed while still locked, so that no clean-up takes it for a dead writer's.
  if (!ok || rename(tmpl.c_str(), strPath.c_str()) != 0) {
    const int err = errno;  // the caller tells the write's cause, not the clean-up's
    unlink(tmpl.c_str());
    close(fd);
    errno = err;
    return false;
  }
  close(fd);
  // Make the rename itself durable.
  if (!bDurable) {
    return true;
  }
  if (const int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
  return true;
}

}  // namespace jvxwin
