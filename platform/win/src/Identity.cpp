#include "Identity.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include <win/prefix.h>

namespace jvxwin::detail {

namespace {
thread_local std::string t_strImpersonated;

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

bool IsSystemProcess() {
  return SettingBool("isSystem", false);
}

std::string ProcessUserName() {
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
  return ElevationType() == 2 || SettingBool("isAdmin", true);
}

std::string SafeUserFolder(const std::string& strUser) {
  std::string out;
  for (const char c : strUser) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '-' || c == '_' || static_cast<unsigned char>(c) >= 0x80;
    out += ok ? c : '_';
  }
  if (out.empty() || out == "." || out == "..") {
    out = "_" + out;
  }
  return out;
}

}  // namespace jvxwin::detail
