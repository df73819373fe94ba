/*
 * Answers which user, elevation and administrator rights apply to the process and to the calling
 * thread. Process-wide answers look first at the token in the environment, then at whether the
 * program is the desktop shell's, and last at the prefix's settings. An impersonated name is kept
 * per thread and changes just the thread's user name and its administrator answer.
 */
#include "Identity.h"

#include <pthread.h>
#include <pwd.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

#include <win/prefix.h>

namespace jvxwin::detail {

namespace {
thread_local std::string t_strImpersonated;

// Zero means not asked yet. Relaxed order is enough, as racing threads store the same id.
std::atomic<pid_t> g_selfPid{0};

// Set when the library loads, before any fork that could copy a kept id into a child.
[[maybe_unused]] const int g_forgetPidInChild =
    pthread_atfork(nullptr, nullptr, [] { g_selfPid.store(0, std::memory_order_relaxed); });

// A process started with another user's token (CreateProcessWithTokenW) finds that token in its
// environment; the desktop shell's program runs as the shell's user with a filtered token.
const char* TokenEnv(const char* szName) {
  const char* v = std::getenv(szName);
  // An empty variable counts as unset, so the settings still decide.
  return v && *v ? v : nullptr;
}

bool IsShellProgram() {
  static const bool s_bShell = [] {
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    // readlink adds no terminator, so the length bounds the string; on failure the path is empty
    // and matches no program.
    const std::string p = n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
    const size_t slash = p.rfind('/');
    return (slash == std::string::npos ? p : p.substr(slash + 1)) == "explorer.exe";
  }();
  return s_bShell;
}

std::string LoginName() {
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_name && *pw->pw_name) {
    return pw->pw_name;
  }
  if (const char* user = std::getenv("USER"); user && *user) {
    return user;
  }
  return "user";
}
}  // namespace

DWORD SelfPid() {
  pid_t pid = g_selfPid.load(std::memory_order_relaxed);
  if (pid == 0) {
    pid = getpid();
    g_selfPid.store(pid, std::memory_order_relaxed);
  }
  return static_cast<DWORD>(pid);
}

bool IsSystemProcess() {
  if (const char* user = TokenEnv("JVX_USER")) {
    return std::string(user) == "SYSTEM";
  }
  // The shell is ruled out first, so "isSystem" cannot turn it into the System account.
  return !IsShellProgram() && SettingBool("isSystem", false);
}

std::string ProcessUserName() {
  if (const char* user = TokenEnv("JVX_USER")) {
    return user;
  }
  if (IsShellProgram()) {
    return ShellUserName();
  }
  if (IsSystemProcess()) {
    return "SYSTEM";
  }
  return SettingString("userName", LoginName());
}

std::string ShellUserName() {
  return SettingString("shellUserName", SettingString("userName", LoginName()));
}

std::string ThreadUserName() {
  return t_strImpersonated.empty() ? ProcessUserName() : t_strImpersonated;
}

void SetThreadImpersonation(const std::string& strUser) {
  t_strImpersonated = strUser;
}

int ElevationType() {
  if (const char* e = TokenEnv("JVX_ELEVATION")) {
    // Just a single digit 1 to 3 is taken: "2" gives 2, while "4" or "12" gives 3, the limited
    // type.
    return e[0] >= '1' && e[0] <= '3' && !e[1] ? e[0] - '0' : 3;
  }
  if (IsShellProgram()) {
    return 3;
  }
  const int64_t v = SettingInt("elevationType", 1);
  return v >= 1 && v <= 3 ? static_cast<int>(v) : 1;
}

bool TokenIsAdmin() {
  if (!t_strImpersonated.empty()) {
    // The shell's token is the signed-in user's ordinary, filtered token.
    return false;
  }
  if (IsSystemProcess()) {
    return true;
  }
  if (ElevationType() == 3) {
    return false;
  }
  // Reached with type 1 or 2 only; a value other than "1" denies even type 2.
  if (const char* admin = TokenEnv("JVX_ADMIN")) {
    return std::string(admin) == "1";
  }
  return ElevationType() == 2 || SettingBool("isAdmin", true);
}

std::string SafeUserFolder(const std::string& strUser) {
  std::string out;
  for (const char c : strUser) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '-' || c == '_' || static_cast<unsigned char>(c) >= 0x80;
    out += ok ? c : '_';
  }
  // An empty name becomes "_" and ".." becomes "_..", so the result never names the parent folder.
  if (out.empty() || out == "." || out == "..") {
    out = "_" + out;
  }
  return out;
}

}  // namespace jvxwin::detail
