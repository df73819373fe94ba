#include <win/prefix.h>

#include <win/json.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <json/json.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>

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

// Cached settings of one prefix; reloaded when the prefix or the file changes.
struct SettingsCache {
  std::mutex lock;
  std::string strFile;
  off_t size = -1;
  timespec mtime{};
  Json::Value root{Json::objectValue};
};

SettingsCache& Cache() {
  static SettingsCache* cache = new SettingsCache;  // outlives every static destructor
  return *cache;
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
  const std::string file = SettingsFile();
  std::lock_guard<std::mutex> guard(c.lock);
  struct stat st;
  if (stat(file.c_str(), &st) != 0) {
    c.strFile = file;
    c.size = -1;
    c.root = Json::Value(Json::objectValue);
    return Json::Value();
  }
  if (file != c.strFile || st.st_size != c.size || st.st_mtim.tv_sec != c.mtime.tv_sec ||
      st.st_mtim.tv_nsec != c.mtime.tv_nsec) {
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    c.root = fd >= 0 ? ParseSettings(ReadWhole(fd)) : Json::Value(Json::objectValue);
    if (fd >= 0) {
      close(fd);
    }
    c.strFile = file;
    c.size = st.st_size;
    c.mtime = st.st_mtim;
  }
  const Json::Value* v = c.root.find(szName, szName + std::strlen(szName));
  return v ? *v : Json::Value();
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
  flock(lockFd, LOCK_UN);
  close(lockFd);
  return ok;
}

}  // namespace

std::string PrefixRoot() {
  const char* env = std::getenv("JVX_PREFIX");
  std::string root = env && *env ? env : HomeFolder() + "/.jvx";
  while (root.size() > 1 && root.back() == '/') {
    root.pop_back();
  }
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
  std::string path = PrefixRoot();
  if (!strRelative.empty()) {
    path += '/';
    path += strRelative;
  }
  if (bCreateDir) {
    MakeFolders(path);
  }
  return path;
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

bool SetSettingInt(const char* szName, int64_t nValue) {
  return UpdateSettings([&](Json::Value& root) { root[szName] = Json::Int64(nValue); });
}

bool SetSettingBool(const char* szName, bool bValue) {
  return UpdateSettings([&](Json::Value& root) { root[szName] = bValue; });
}

bool SetSettingString(const char* szName, const std::string& strValue) {
  return UpdateSettings([&](Json::Value& root) { root[szName] = strValue; });
}

bool WriteFileAtomic(const std::string& strPath, const std::string& strBytes, bool bDurable) {
  const size_t slash = strPath.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : strPath.substr(0, slash);
  std::string tmpl = strPath + ".tmp-XXXXXX";
  const int fd = mkostemp(tmpl.data(), O_CLOEXEC);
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
  ok = close(fd) == 0 && ok;
  if (!ok || rename(tmpl.c_str(), strPath.c_str()) != 0) {
    unlink(tmpl.c_str());
    return false;
  }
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
