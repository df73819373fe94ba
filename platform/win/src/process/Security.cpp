// Tokens of the stand-in desktop: who a process runs as, from the prefix settings and, for other
// processes, from their JVX_USER environment.

#include <win/security.h>

#include <unistd.h>

#include <cstring>
#include <fstream>
#include <new>
#include <string>

#include <win/process.h>
#include <win/utf.h>

#include "Identity.h"
#include "process/Handles.h"

namespace jvxwin::detail {
namespace {

class CToken : public CKernelObject {
 public:
  std::string strUser;
  int nElevation = 1;
  bool bAdmin = false;
  bool bPrimary = true;
};

// A SID as the stand-in keeps it: an account name or the Administrators group.
struct CSid {
  DWORD dwMagic = 0x53494431;  // "SID1"
  bool bAdmins = false;
  bool bSystem = false;
  char szUser[128] = {};  // no owned memory: a SID may sit in a caller's buffer
  void SetUser(const std::string& user) { std::strncpy(szUser, user.c_str(), sizeof szUser - 1); }
};

bool IsSid(PSID p) {
  return p && static_cast<const CSid*>(p)->dwMagic == 0x53494431;
}

std::string EnvOf(pid_t pid, const std::string& name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
  std::string entry;
  while (std::getline(in, entry, '\0')) {
    if (entry.rfind(name + "=", 0) == 0) {
      return entry.substr(name.size() + 1);
    }
  }
  return {};
}

std::string ExeName(pid_t pid) {
  char buf[4096];
  const ssize_t n =
      readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), buf, sizeof buf - 1);
  std::string p = n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
  const size_t slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

CToken* NewToken(pid_t pid) {
  auto* t = new CToken;
  if (pid == getpid()) {
    t->strUser = ProcessUserName();
    t->nElevation = IsSystemProcess() ? 1 : ElevationType();
    t->bAdmin = TokenIsAdmin();
    return t;
  }
  t->strUser = EnvOf(pid, "JVX_USER");
  if (t->strUser.empty()) {
    t->strUser = ExeName(pid) == "explorer.exe" ? ShellUserName() : ProcessUserName();
  }
  // A program started with a token carries its elevation; other desktop programs run with the
  // user's filtered token.
  const std::string elevation = EnvOf(pid, "JVX_ELEVATION");
  t->nElevation = elevation == "1" || elevation == "2" ? elevation[0] - '0' : 3;
  t->bAdmin = t->nElevation != 3 && EnvOf(pid, "JVX_ADMIN") == "1";
  return t;
}

CToken* TokenOf(HANDLE h) {
  CToken* out = nullptr;
  WithObject(h, [&](CKernelObject& o) { out = dynamic_cast<CToken*>(&o); });
  return out;
}

}  // namespace

bool TokenIdentityOf(HANDLE hToken, CTokenIdentity& identity) {
  return WithObject(hToken,
                    [&](CKernelObject& o) {
                      if (auto* t = dynamic_cast<CToken*>(&o)) {
                        identity.strUser = t->strUser;
                        identity.nElevation = t->nElevation;
                        identity.bAdmin = t->bAdmin;
                        identity.bPrimary = t->bPrimary;
                      } else {
                        identity.strUser.clear();
                      }
                    }) &&
         !identity.strUser.empty();
}

}  // namespace jvxwin::detail

using namespace jvxwin::detail;

extern "C" {

BOOL WINAPI OpenProcessToken(HANDLE ProcessHandle, DWORD DesiredAccess, PHANDLE TokenHandle) {
  (void)DesiredAccess;
  if (!TokenHandle) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const DWORD pid = GetProcessId(ProcessHandle);
  if (!pid) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *TokenHandle = RegisterObject(NewToken(static_cast<pid_t>(pid)));
  return TRUE;
}

BOOL WINAPI GetTokenInformation(HANDLE TokenHandle,
                                TOKEN_INFORMATION_CLASS TokenInformationClass,
                                LPVOID TokenInformation,
                                DWORD TokenInformationLength,
                                LPDWORD ReturnLength) {
  CToken* t = TokenOf(TokenHandle);
  if (!t) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  DWORD need = 0;
  switch (TokenInformationClass) {
    case TokenUser:
      need = sizeof(TOKEN_USER) + sizeof(CSid);
      break;
    case TokenElevationType:
      need = sizeof(DWORD);
      break;
    case TokenElevation:
      need = sizeof(TOKEN_ELEVATION);
      break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
  }
  if (ReturnLength) {
    *ReturnLength = need;
  }
  if (!TokenInformation || TokenInformationLength < need) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  if (TokenInformationClass == TokenUser) {
    auto* user = static_cast<TOKEN_USER*>(TokenInformation);
    // The SID lives in the caller's buffer right after the structure, as on Windows; its name
    // text is kept in a fixed field so that the buffer owns no memory.
    auto* sid = reinterpret_cast<CSid*>(user + 1);
    new (sid) CSid;
    sid->bSystem = t->strUser == "SYSTEM";
    sid->SetUser(t->strUser);
    user->User.Sid = sid;
    user->User.Attributes = 0;
  } else if (TokenInformationClass == TokenElevationType) {
    *static_cast<DWORD*>(TokenInformation) = static_cast<DWORD>(t->nElevation);
  } else {
    static_cast<TOKEN_ELEVATION*>(TokenInformation)->TokenIsElevated = t->bAdmin ? 1 : 0;
  }
  return TRUE;
}

BOOL WINAPI DuplicateTokenEx(HANDLE hExistingToken,
                             DWORD dwDesiredAccess,
                             LPSECURITY_ATTRIBUTES lpTokenAttributes,
                             SECURITY_IMPERSONATION_LEVEL ImpersonationLevel,
                             TOKEN_TYPE TokenType,
                             PHANDLE phNewToken) {
  (void)dwDesiredAccess;
  (void)lpTokenAttributes;
  (void)ImpersonationLevel;
  CToken* t = TokenOf(hExistingToken);
  if (!t || !phNewToken) {
    SetLastError(t ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  auto* copy = new CToken(*t);
  copy->bPrimary = TokenType == TokenPrimary;
  *phNewToken = RegisterObject(copy);
  return TRUE;
}

BOOL WINAPI ImpersonateLoggedOnUser(HANDLE hToken) {
  CToken* t = TokenOf(hToken);
  if (!t) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  SetThreadImpersonation(
      t->strUser == ProcessUserName() && t->bAdmin == TokenIsAdmin() ? std::string() : t->strUser);
  return TRUE;
}

BOOL WINAPI RevertToSelf() {
  SetThreadImpersonation(std::string());
  return TRUE;
}

BOOL WINAPI AllocateAndInitializeSid(PSID_IDENTIFIER_AUTHORITY pIdentifierAuthority,
                                     BYTE nSubAuthorityCount,
                                     DWORD nSubAuthority0,
                                     DWORD nSubAuthority1,
                                     DWORD,
                                     DWORD,
                                     DWORD,
                                     DWORD,
                                     DWORD,
                                     DWORD,
                                     PSID* pSid) {
  if (!pIdentifierAuthority || !pSid || nSubAuthorityCount == 0 || nSubAuthorityCount > 8) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const bool nt = pIdentifierAuthority->Value[5] == 5;
  auto* sid = new CSid;
  sid->bAdmins = nt && nSubAuthorityCount == 2 && nSubAuthority0 == SECURITY_BUILTIN_DOMAIN_RID &&
                 nSubAuthority1 == DOMAIN_ALIAS_RID_ADMINS;
  sid->bSystem = nt && nSubAuthorityCount == 1 && nSubAuthority0 == SECURITY_LOCAL_SYSTEM_RID;
  *pSid = sid;
  return TRUE;
}

LPVOID WINAPI FreeSid(PSID pSid) {
  if (IsSid(pSid)) {
    delete static_cast<CSid*>(pSid);
  }
  return nullptr;
}

BOOL WINAPI CheckTokenMembership(HANDLE TokenHandle, PSID SidToCheck, LPBOOL IsMember) {
  if (!IsSid(SidToCheck) || !IsMember) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const auto* sid = static_cast<const CSid*>(SidToCheck);
  bool admin = TokenIsAdmin();
  std::string user = ThreadUserName();
  if (TokenHandle) {
    CToken* t = TokenOf(TokenHandle);
    if (!t) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    admin = t->bAdmin;
    user = t->strUser;
  }
  *IsMember = (sid->bAdmins && admin) || (sid->bSystem && user == "SYSTEM") ||
                      (!sid->bAdmins && !sid->bSystem && user == sid->szUser)
                  ? TRUE
                  : FALSE;
  return TRUE;
}

BOOL WINAPI LookupAccountSidW(LPCWSTR lpSystemName,
                              PSID Sid,
                              LPWSTR Name,
                              LPDWORD cchName,
                              LPWSTR ReferencedDomainName,
                              LPDWORD cchReferencedDomainName,
                              SID_NAME_USE* peUse) {
  (void)lpSystemName;
  if (!IsSid(Sid) || !cchName || !cchReferencedDomainName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const auto* sid = static_cast<const CSid*>(Sid);
  const std::u16string name = jvxwin::Utf8ToUtf16(
      sid->bAdmins ? "Administrators" : (sid->bSystem ? "SYSTEM" : sid->szUser));
  const std::u16string domain =
      sid->bAdmins ? u"BUILTIN" : (sid->bSystem ? u"NT AUTHORITY" : u"JVX");
  if (!Name || !ReferencedDomainName || *cchName <= name.size() ||
      *cchReferencedDomainName <= domain.size()) {
    *cchName = static_cast<DWORD>(name.size() + 1);
    *cchReferencedDomainName = static_cast<DWORD>(domain.size() + 1);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(Name, name.c_str(), (name.size() + 1) * sizeof(char16_t));
  std::memcpy(ReferencedDomainName, domain.c_str(), (domain.size() + 1) * sizeof(char16_t));
  *cchName = static_cast<DWORD>(name.size());
  *cchReferencedDomainName = static_cast<DWORD>(domain.size());
  if (peUse) {
    *peUse = sid->bAdmins ? SidTypeAlias : (sid->bSystem ? SidTypeWellKnownGroup : SidTypeUser);
  }
  return TRUE;
}

BOOL WINAPI IsUserAnAdmin() {
  return TokenIsAdmin() ? TRUE : FALSE;
}

BOOL WINAPI GetUserNameW(LPWSTR lpBuffer, LPDWORD pcbBuffer) {
  if (!pcbBuffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::u16string name = jvxwin::Utf8ToUtf16(ThreadUserName());
  if (!lpBuffer || *pcbBuffer <= name.size()) {
    *pcbBuffer = static_cast<DWORD>(name.size() + 1);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(lpBuffer, name.c_str(), (name.size() + 1) * sizeof(char16_t));
  *pcbBuffer = static_cast<DWORD>(name.size() + 1);
  return TRUE;
}

}  // extern "C"
