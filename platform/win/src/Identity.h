#pragma once
// Who the process (and the calling thread) runs as on the stand-in desktop. The answers come from
// the prefix's settings so that tests can play an elevated host, a limited one or the System
// account:
//   "userName"       the process's user (default: the login name of this Linux account)
//   "shellUserName"  the user who owns the desktop shell (default: "userName")
//   "isSystem"       the process runs as the System account (default false)
//   "isAdmin"        the user is an administrator (default true)
//   "elevationType"  1 default, 2 full, 3 limited (default 1)
// A process started with a token (CreateProcessWithTokenW) has it in its environment instead:
// JVX_USER, JVX_ELEVATION (1..3) and JVX_ADMIN (0 or 1). The desktop shell's program
// ("explorer.exe") runs as "shellUserName" with a limited token.

#include <string>
#include <vector>

#include <win/types.h>

namespace jvxwin::detail {

// This process's id, asked of the system once and again in a forked child: looking for windows
// asks it many times a call.
DWORD SelfPid();

std::string ProcessUserName();
std::string ShellUserName();
// The impersonated user of the calling thread, or the process's user.
std::string ThreadUserName();
void SetThreadImpersonation(const std::string& strUser);  // empty: revert to self
bool IsSystemProcess();
int ElevationType();
// Membership of the effective token in the Administrators group: a limited token is filtered.
bool TokenIsAdmin();

// A file-name-safe form of a user name (hive and folder names).
std::string SafeUserFolder(const std::string& strUser);

}  // namespace jvxwin::detail

namespace jvxwin::detail {
// What a token handle stands for; false for a handle that is no token.
struct CTokenIdentity {
  std::string strUser;
  int nElevation = 1;
  bool bAdmin = false;
  bool bPrimary = true;
};
bool TokenIdentityOf(HANDLE hToken, CTokenIdentity& identity);

// The environment a started program gets: this process's, with the changes made through
// SetEnvironmentVariableW.
std::vector<std::string> ChildEnvironment();
}  // namespace jvxwin::detail
