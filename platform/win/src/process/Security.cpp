// Tokens of the stand-in desktop: who a process runs as, from the prefix settings and, for other
// processes, from their JVX_USER environment.

#include <win/security.h>

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <win/process.h>
#include <win/utf.h>

#include "Identity.h"
#include "process/Emulator.h"
#include "process/Handles.h"

namespace jvxwin::detail {
namespace {

// A SID as the stand-in keeps it: an authority with its relative ids, or an account by name.
struct CSid {
  // IsSid tests this tag against the same literal before any other field is used, so the two
  // constants must change together.
  DWORD dwMagic = 0x53494431;  // "SID1"
  // Both flags are derived by Set from the ids. GetTokenInformation sets bSystem by hand for a SID
  // that holds only a name, because Set does not run there.
  bool bAdmins = false;
  bool bSystem = false;
  BYTE authority = 5;
  BYTE count = 0;
  DWORD sub[8] = {};
  char szUser[128] = {};  // no owned memory: a SID may sit in a caller's buffer
  // Copies at most 127 bytes, so the last byte of the zeroed field stays as terminator; a longer
  // name is cut.
  void SetUser(const std::string& user) { std::strncpy(szUser, user.c_str(), sizeof szUser - 1); }
  // There is no bounds check here: n must not exceed the 8 entries of sub.
  // AllocateAndInitializeSid checks its count first, and the other callers pass one or two ids.
  // The flags are recomputed on each call; authority 5 with the builtin domain and administrators
  // ids gives count 2 and bAdmins true.
  void Set(BYTE auth, const DWORD* ids, size_t n) {
    authority = auth;
    count = static_cast<BYTE>(n);
    std::copy(ids, ids + n, sub);
    bAdmins = auth == 5 && count == 2 && sub[0] == SECURITY_BUILTIN_DOMAIN_RID &&
              sub[1] == DOMAIN_ALIAS_RID_ADMINS;
    bSystem = auth == 5 && count == 1 && sub[0] == SECURITY_LOCAL_SYSTEM_RID;
  }
  void Set(BYTE auth, std::initializer_list<DWORD> ids) { Set(auth, ids.begin(), ids.size()); }
  // A name on either side makes the names decide, so a named SID and a purely numeric one are
  // never equal. For numeric SIDs the counts are compared before the ids, which limits std::equal
  // to the entries in use.
  bool Equals(const CSid& o) const {
    if (szUser[0] || o.szUser[0]) {
      return std::strcmp(szUser, o.szUser) == 0;
    }
    return authority == o.authority && count == o.count && std::equal(sub, sub + count, o.sub);
  }
};

CSid GroupSid(BYTE authority, std::initializer_list<DWORD> ids) {
  CSid sid;
  sid.Set(authority, ids);
  return sid;
}

struct CGroup {
  CSid sid;
  DWORD dwAttributes;
};

// Includes SE_GROUP_ENABLED, the bit EnabledAdmins looks for; a deny-only group lacks it.
constexpr DWORD kGroupEnabled = SE_GROUP_MANDATORY | SE_GROUP_ENABLED_BY_DEFAULT | SE_GROUP_ENABLED;
constexpr DWORD kSeChangeNotify = 23;
constexpr DWORD kLocalAccountRid = 113;
constexpr DWORD kLocalAccountAndAdminRid = 114;

// The object behind a token handle. It is a plain value apart from its base, so duplicating,
// restricting and impersonating all work on copies, and a later change to one token does not reach
// the others.
class CToken : public CKernelObject {
 public:
  std::string strUser;
  // Uses the TOKEN_ELEVATION_TYPE values: 1 default, 2 full, 3 limited. GetTokenInformation hands
  // the number out unchanged.
  int nElevation = 1;
  bool bAdmin = false;
  bool bPrimary = true;
  std::vector<CGroup> groups;
  std::vector<LUID_AND_ATTRIBUTES> privileges;
  DWORD dwIntegrity = SECURITY_MANDATORY_MEDIUM_RID;
};

// The groups, privileges and level a token of that kind carries: an elevated administrator has
// the administrator groups enabled and the administrative privileges; a filtered token has the
// administrator groups deny-only, change-notify alone and medium integrity.
void FillRights(CToken& t) {
  // The lists are appended to, not cleared, so this must run once per token, after strUser,
  // nElevation and bAdmin are set, since the rest is derived from them.
  t.groups.push_back(
      {GroupSid(5, {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_USERS}), kGroupEnabled});
  t.groups.push_back({GroupSid(5, {kLocalAccountRid}), kGroupEnabled});
  // Separates a filtered administrator from a plain user: type 3 without bAdmin gets the
  // administrator groups as deny-only, while type 1 without bAdmin gets no administrator group at
  // all.
  const bool bFiltered = !t.bAdmin && t.nElevation == 3;
  if (t.bAdmin || bFiltered) {
    const DWORD attrs = t.bAdmin ? kGroupEnabled : SE_GROUP_USE_FOR_DENY_ONLY;
    t.groups.push_back(
        {GroupSid(5, {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS}), attrs});
    t.groups.push_back({GroupSid(5, {kLocalAccountAndAdminRid}), attrs});
  }
  t.privileges.push_back(
      {{kSeChangeNotify, 0}, SE_PRIVILEGE_ENABLED_BY_DEFAULT | SE_PRIVILEGE_ENABLED});
  if (t.bAdmin) {
    // Attributes 0 means the privilege is held but not enabled, unlike change-notify above.
    for (const DWORD luid : {17u /* backup */, 20u /* debug */, 29u /* impersonate */}) {
      t.privileges.push_back({{luid, 0}, 0});
    }
  }
  // The SYSTEM name is tested first, so such a token gets the system level whatever bAdmin says;
  // otherwise bAdmin decides between high and medium.
  t.dwIntegrity = t.strUser == "SYSTEM" ? SECURITY_MANDATORY_SYSTEM_RID
                  : t.bAdmin            ? SECURITY_MANDATORY_HIGH_RID
                                        : SECURITY_MANDATORY_MEDIUM_RID;
}

// Goes by the group list rather than t.bAdmin, so it notices an administrators group that
// CreateRestrictedToken has turned deny-only. The local-account-and-administrator group does not
// count, as its SID leaves bAdmins false.
bool EnabledAdmins(const CToken& t) {
  for (const CGroup& g : t.groups) {
    if (g.sid.bAdmins && (g.dwAttributes & SE_GROUP_ENABLED)) {
      return true;
    }
  }
  return false;
}

// The token the calling thread impersonates, if any.
thread_local std::unique_ptr<CToken> t_pImpersonation;

// Null gives false. Callers rely on the short circuit of this test before they read other fields
// of the SID.
bool IsSid(PSID p) {
  return p && static_cast<const CSid*>(p)->dwMagic == 0x53494431;
}

// Entries in /proc/<pid>/environ end in a NUL byte. Matching the name together with "=" at
// position 0 keeps a longer variable name with the same beginning from matching. An unreadable
// file, an unset variable and an empty value all return an empty string.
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
  const std::string p = ImagePathOf(pid);
  const size_t slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

// Returns a new object owned by the caller; OpenProcessToken passes it straight to RegisterObject.
// The calling process is described by its own identity functions, any other by its environment.
CToken* NewToken(pid_t pid) {
  auto* t = new CToken;
  if (pid == static_cast<pid_t>(SelfPid())) {
    t->strUser = ProcessUserName();
    t->nElevation = IsSystemProcess() ? 1 : ElevationType();
    t->bAdmin = TokenIsAdmin();
    FillRights(*t);
    return t;
  }
  t->strUser = EnvOf(pid, "JVX_USER");
  if (t->strUser.empty()) {
    // Without a JVX_USER entry, explorer.exe is taken to run as the shell user and other programs
    // as the user of the calling process.
    t->strUser = ExeName(pid) == "explorer.exe" ? ShellUserName() : ProcessUserName();
  }
  // A program started with a token carries its elevation; other desktop programs run with the
  // user's filtered token.
  const std::string elevation = EnvOf(pid, "JVX_ELEVATION");
  t->nElevation = elevation == "1" || elevation == "2" ? elevation[0] - '0' : 3;
  // Type 3 rules out bAdmin even if JVX_ADMIN is "1", so FillRights sees such a token as filtered.
  // With elevation "2" and JVX_ADMIN "1" the result is type 2 and an administrator.
  t->bAdmin = t->nElevation != 3 && EnvOf(pid, "JVX_ADMIN") == "1";
  FillRights(*t);
  return t;
}

// Stays null when the handle names an object of another kind, which callers report as
// ERROR_INVALID_HANDLE. The pointer is borrowed: callers copy or edit the token but do not delete
// it.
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
                        // The caller's struct may already hold a name; clearing it makes the
                        // emptiness test below fail for a handle that is not a token.
                        identity.strUser.clear();
                      }
                    }) &&
         !identity.strUser.empty();
}

}  // namespace jvxwin::detail

using namespace jvxwin::detail;

extern "C" {

// Each call builds a new token from the process state, so an integrity level lowered through one
// handle does not show in a token opened later.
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

// Works in two passes: the first switch computes the size, which is reported even when the buffer
// is missing or too small, and the second fills the buffer. A caller can therefore ask with a null
// buffer first.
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
  // TOKEN_GROUPS and TOKEN_PRIVILEGES already contain one array element, so sizes are counted from
  // the offset of the array instead of from sizeof.
  const size_t nGroupsHead = offsetof(TOKEN_GROUPS, Groups);
  const size_t nPrivilegesHead = offsetof(TOKEN_PRIVILEGES, Privileges);
  size_t need = 0;
  switch (TokenInformationClass) {
    case TokenUser:
      need = sizeof(TOKEN_USER) + sizeof(CSid);
      break;
    case TokenGroups:
      // Each group needs an entry and a SID: two groups take the head plus two entries plus two
      // CSid.
      need = std::max(sizeof(TOKEN_GROUPS),
                      nGroupsHead + t->groups.size() * (sizeof(SID_AND_ATTRIBUTES) + sizeof(CSid)));
      break;
    case TokenPrivileges:
      // The list can be empty once CreateRestrictedToken has removed privileges; the maximum still
      // asks for room for the whole structure.
      need = std::max(sizeof(TOKEN_PRIVILEGES),
                      nPrivilegesHead + t->privileges.size() * sizeof(LUID_AND_ATTRIBUTES));
      break;
    case TokenElevationType:
      need = sizeof(DWORD);
      break;
    case TokenElevation:
      need = sizeof(TOKEN_ELEVATION);
      break;
    case TokenIntegrityLevel:
      need = sizeof(TOKEN_MANDATORY_LABEL) + sizeof(CSid);
      break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
  }
  if (ReturnLength) {
    *ReturnLength = static_cast<DWORD>(need);
  }
  if (!TokenInformation || TokenInformationLength < need) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  // SIDs live in the caller's buffer right after the structures, as on Windows; a name text is
  // kept in a fixed field so that the buffer owns no memory.
  auto* bytes = static_cast<unsigned char*>(TokenInformation);
  switch (TokenInformationClass) {
    case TokenUser: {
      auto* user = static_cast<TOKEN_USER*>(TokenInformation);
      auto* sid = new (bytes + sizeof(TOKEN_USER)) CSid;
      // This SID has a name but no ids, so the flag is set here for CheckTokenMembership and
      // LookupAccountSidW, which branch on it.
      sid->bSystem = t->strUser == "SYSTEM";
      sid->SetUser(t->strUser);
      user->User.Sid = sid;
      user->User.Attributes = 0;
      break;
    }
    case TokenGroups: {
      auto* groups = static_cast<TOKEN_GROUPS*>(TokenInformation);
      groups->GroupCount = static_cast<DWORD>(t->groups.size());
      auto* entries = reinterpret_cast<SID_AND_ATTRIBUTES*>(bytes + nGroupsHead);
      // All entries come first and the SIDs follow as a packed array, SID i at i * sizeof(CSid).
      // The entries point into this same buffer, so a byte copy of it would still refer to the
      // original.
      unsigned char* sids = bytes + nGroupsHead + t->groups.size() * sizeof(SID_AND_ATTRIBUTES);
      for (size_t i = 0; i < t->groups.size(); ++i) {
        entries[i].Sid = new (sids + i * sizeof(CSid)) CSid(t->groups[i].sid);
        entries[i].Attributes = t->groups[i].dwAttributes;
      }
      break;
    }
    case TokenPrivileges: {
      auto* privileges = static_cast<TOKEN_PRIVILEGES*>(TokenInformation);
      privileges->PrivilegeCount = static_cast<DWORD>(t->privileges.size());
      auto* entries = reinterpret_cast<LUID_AND_ATTRIBUTES*>(bytes + nPrivilegesHead);
      std::copy(t->privileges.begin(), t->privileges.end(), entries);
      break;
    }
    case TokenElevationType:
      *static_cast<DWORD*>(TokenInformation) = static_cast<DWORD>(t->nElevation);
      break;
    case TokenElevation:
      // Follows bAdmin, not the elevation type: an administrator token of type 1 also reports as
      // elevated.
      static_cast<TOKEN_ELEVATION*>(TokenInformation)->TokenIsElevated = t->bAdmin ? 1 : 0;
      break;
    // Only TokenIntegrityLevel gets here, as the first switch rejects unknown classes. A class
    // added there needs its own case here too, or it would be written as a label.
    default: {
      auto* label = static_cast<TOKEN_MANDATORY_LABEL*>(TokenInformation);
      auto* sid = new (bytes + sizeof(TOKEN_MANDATORY_LABEL)) CSid;
      sid->Set(16, {t->dwIntegrity});
      label->Label.Sid = sid;
      label->Label.Attributes = SE_GROUP_INTEGRITY;
      break;
    }
  }
  return TRUE;
}

BOOL WINAPI SetTokenInformation(HANDLE TokenHandle,
                                TOKEN_INFORMATION_CLASS TokenInformationClass,
                                LPVOID TokenInformation,
                                DWORD TokenInformationLength) {
  CToken* t = TokenOf(TokenHandle);
  if (!t) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (TokenInformationClass != TokenIntegrityLevel || !TokenInformation ||
      TokenInformationLength < sizeof(TOKEN_MANDATORY_LABEL)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const auto* label = static_cast<const TOKEN_MANDATORY_LABEL*>(TokenInformation);
  const auto* sid = static_cast<const CSid*>(label->Label.Sid);
  // IsSid must come first, since the other tests read through the pointer. An integrity label has
  // authority 16 and exactly one id, the level.
  if (!IsSid(label->Label.Sid) || sid->authority != 16 || sid->count != 1) {
    SetLastError(ERROR_INVALID_SID);
    return FALSE;
  }
  // An equal or lower level is accepted: a medium token can stay medium or drop, but asking for
  // high fails.
  if (sid->sub[0] > t->dwIntegrity) {
    SetLastError(ERROR_PRIVILEGE_NOT_HELD);  // raising the level needs a privilege
    return FALSE;
  }
  t->dwIntegrity = sid->sub[0];
  return TRUE;
}

BOOL WINAPI CreateRestrictedToken(HANDLE ExistingTokenHandle,
                                  DWORD Flags,
                                  DWORD DisableSidCount,
                                  SID_AND_ATTRIBUTES* SidsToDisable,
                                  DWORD DeletePrivilegeCount,
                                  LUID_AND_ATTRIBUTES* PrivilegesToDelete,
                                  DWORD RestrictedSidCount,
                                  SID_AND_ATTRIBUTES* SidsToRestrict,
                                  PHANDLE NewTokenHandle) {
  (void)RestrictedSidCount;
  (void)SidsToRestrict;
  CToken* t = TokenOf(ExistingTokenHandle);
  if (!t || !NewTokenHandle || (DisableSidCount && !SidsToDisable) ||
      (DeletePrivilegeCount && !PrivilegesToDelete)) {
    // A missing token takes precedence over bad arguments when the error is chosen.
    SetLastError(t ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // All SIDs are checked before the copy is made, so a bad one fails the call without a
  // half-restricted token.
  for (DWORD i = 0; i < DisableSidCount; ++i) {
    if (!IsSid(SidsToDisable[i].Sid)) {
      SetLastError(ERROR_INVALID_SID);
      return FALSE;
    }
  }
  auto copy = std::make_unique<CToken>(*t);
  for (DWORD i = 0; i < DisableSidCount; ++i) {
    const auto* sid = static_cast<const CSid*>(SidsToDisable[i].Sid);
    for (CGroup& g : copy->groups) {
      if (g.sid.Equals(*sid)) {
        // Assigned, not or-ed in, so the enabled bit is lost. The group stays in the list and can
        // still be seen by TokenGroups.
        g.dwAttributes = SE_GROUP_USE_FOR_DENY_ONLY;
      }
    }
  }
  if (Flags & DISABLE_MAX_PRIVILEGE) {
    copy->privileges.clear();
  }
  for (DWORD i = 0; i < DeletePrivilegeCount; ++i) {
    std::erase_if(copy->privileges, [&](const LUID_AND_ATTRIBUTES& p) {
      return p.Luid.LowPart == PrivilegesToDelete[i].Luid.LowPart &&
             p.Luid.HighPart == PrivilegesToDelete[i].Luid.HighPart;
    });
  }
  // Can only turn the flag off: disabling the administrators group ends administrator status. The
  // elevation type and integrity level remain those of the source token.
  copy->bAdmin = copy->bAdmin && EnabledAdmins(*copy);
  *NewTokenHandle = RegisterObject(copy.release());
  return TRUE;
}

// A pseudo handle that is not registered anywhere; OpenThreadToken recognises it by value and
// accepts no other thread handle.
HANDLE WINAPI GetCurrentThread() {
  return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2));
}

BOOL WINAPI OpenThreadToken(HANDLE ThreadHandle,
                            DWORD DesiredAccess,
                            BOOL OpenAsSelf,
                            PHANDLE TokenHandle) {
  (void)DesiredAccess;
  (void)OpenAsSelf;
  if (ThreadHandle != GetCurrentThread() || !TokenHandle) {
    SetLastError(ThreadHandle != GetCurrentThread() ? ERROR_INVALID_HANDLE
                                                    : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A thread that does not impersonate has no token of its own; the caller can then turn to
  // OpenProcessToken.
  if (!t_pImpersonation) {
    SetLastError(ERROR_NO_TOKEN);
    return FALSE;
  }
  *TokenHandle = RegisterObject(new CToken(*t_pImpersonation));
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
  // The thread keeps its own copy, so later changes through hToken do not affect it.
  t_pImpersonation = std::make_unique<CToken>(*t);
  t_pImpersonation->bPrimary = false;
  // An empty name, the same value RevertToSelf passes, is used when the token matches the process
  // in both user and administrator status. The same user with a different administrator status
  // still passes the name.
  SetThreadImpersonation(
      t->strUser == ProcessUserName() && t->bAdmin == TokenIsAdmin() ? std::string() : t->strUser);
  return TRUE;
}

BOOL WINAPI RevertToSelf() {
  // The thread's token and the name given to SetThreadImpersonation describe one state and must be
  // reset together.
  t_pImpersonation.reset();
  SetThreadImpersonation(std::string());
  return TRUE;
}

BOOL WINAPI AllocateAndInitializeSid(PSID_IDENTIFIER_AUTHORITY pIdentifierAuthority,
                                     BYTE nSubAuthorityCount,
                                     DWORD nSubAuthority0,
                                     DWORD nSubAuthority1,
                                     DWORD nSubAuthority2,
                                     DWORD nSubAuthority3,
                                     DWORD nSubAuthority4,
                                     DWORD nSubAuthority5,
                                     DWORD nSubAuthority6,
                                     DWORD nSubAuthority7,
                                     PSID* pSid) {
  if (!pIdentifierAuthority || !pSid || nSubAuthorityCount == 0 || nSubAuthorityCount > 8) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const DWORD ids[8] = {nSubAuthority0, nSubAuthority1, nSubAuthority2, nSubAuthority3,
                        nSubAuthority4, nSubAuthority5, nSubAuthority6, nSubAuthority7};
  auto* sid = new CSid;
  // Only the last of the six authority bytes is kept, and ids beyond nSubAuthorityCount are
  // ignored.
  sid->Set(pIdentifierAuthority->Value[5], ids, nSubAuthorityCount);
  *pSid = sid;
  return TRUE;
}

LPVOID WINAPI FreeSid(PSID pSid) {
  if (IsSid(pSid)) {
    // Only for SIDs from AllocateAndInitializeSid. One that CreateWellKnownSid or
    // GetTokenInformation placed in a caller's buffer also passes IsSid but must not be given to
    // delete.
    delete static_cast<CSid*>(pSid);
  }
  return nullptr;
}

BOOL WINAPI CreateWellKnownSid(WELL_KNOWN_SID_TYPE WellKnownSidType,
                               PSID DomainSid,
                               PSID pSid,
                               DWORD* cbSid) {
  (void)DomainSid;
  CSid sid;
  switch (WellKnownSidType) {
    case WinBuiltinAdministratorsSid:
      sid.Set(5, {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS});
      break;
    case WinBuiltinUsersSid:
      sid.Set(5, {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_USERS});
      break;
    case WinMediumLabelSid:
      sid.Set(16, {SECURITY_MANDATORY_MEDIUM_RID});
      break;
    case WinHighLabelSid:
      sid.Set(16, {SECURITY_MANDATORY_HIGH_RID});
      break;
    case WinLocalAccountSid:
      sid.Set(5, {kLocalAccountRid});
      break;
    case WinLocalAccountAndAdministratorSid:
      sid.Set(5, {kLocalAccountAndAdminRid});
      break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
  }
  if (!cbSid) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A null or short buffer gets the needed size back, so the caller can allocate and call again.
  if (!pSid || *cbSid < sizeof(CSid)) {
    *cbSid = sizeof(CSid);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  new (pSid) CSid(sid);
  *cbSid = sizeof(CSid);
  return TRUE;
}

DWORD WINAPI GetLengthSid(PSID pSid) {
  // The size is fixed and does not depend on how many ids are in use.
  return IsSid(pSid) ? static_cast<DWORD>(sizeof(CSid)) : 0;
}

BOOL WINAPI EqualSid(PSID pSid1, PSID pSid2) {
  if (!IsSid(pSid1) || !IsSid(pSid2)) {
    SetLastError(ERROR_INVALID_SID);
    return FALSE;
  }
  // Clears the last error so that FALSE for two different SIDs can be told from FALSE for an
  // invalid one.
  SetLastError(ERROR_SUCCESS);
  return static_cast<const CSid*>(pSid1)->Equals(*static_cast<const CSid*>(pSid2)) ? TRUE : FALSE;
}

BOOL WINAPI IsValidSid(PSID pSid) {
  return IsSid(pSid) ? TRUE : FALSE;
}

DWORD* WINAPI GetSidSubAuthority(PSID pSid, DWORD nSubAuthority) {
  // Bounded by the ids in use, not by the array: an integrity label has count 1, so index 0 is
  // valid and index 1 gives null. The result points into the SID and lives only as long as it
  // does.
  if (!IsSid(pSid) || nSubAuthority >= static_cast<CSid*>(pSid)->count) {
    return nullptr;
  }
  return &static_cast<CSid*>(pSid)->sub[nSubAuthority];
}

BYTE* WINAPI GetSidSubAuthorityCount(PSID pSid) {
  return IsSid(pSid) ? &static_cast<CSid*>(pSid)->count : nullptr;
}

BOOL WINAPI CheckTokenMembership(HANDLE TokenHandle, PSID SidToCheck, LPBOOL IsMember) {
  if (!IsSid(SidToCheck) || !IsMember) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const auto* sid = static_cast<const CSid*>(SidToCheck);
  bool admin = TokenIsAdmin();
  std::string user = ThreadUserName();
  // A null handle means the thread's impersonation token; if there is none, the values read above
  // stand. A handle that was given but is not a token is an error, not a fallback.
  const CToken* t = TokenHandle ? TokenOf(TokenHandle) : t_pImpersonation.get();
  if (TokenHandle && !t) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (t) {
    // A deny-only group never grants membership.
    admin = t->bAdmin && EnabledAdmins(*t);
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
  // The sizes must leave room for the terminator. "SYSTEM" has 6 characters, so a buffer of 6
  // fails and 7 is reported; on success the count returned is 6, without the terminator. Both
  // sizes are written even if only one buffer was short.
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
  // Unlike LookupAccountSidW, the count includes the terminator on success as well: "SYSTEM"
  // reports 7 either way.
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
