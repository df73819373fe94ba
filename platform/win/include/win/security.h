#pragma once
// Tokens, elevation and impersonation on the stand-in desktop. The answers come from the prefix
// settings (so that tests can play every case):
//   "userName"       the process's user          "shellUserName"  the desktop shell's user
//   "isSystem"       runs as the System account  "isAdmin"        the user is an administrator
//   "elevationType"  1 default, 2 full, 3 limited
// Another process runs as the user its JVX_USER environment names; a program named
// "explorer.exe" (the desktop shell) runs as "shellUserName" with a limited token. A program
// started with CreateProcessWithTokenW finds the token's user and elevation in its environment
// (JVX_USER, JVX_ELEVATION, JVX_ADMIN) and runs as that token, whatever the settings say.

#include <win/process.h>
#include <win/types.h>

#define TOKEN_ASSIGN_PRIMARY 0x0001
#define TOKEN_DUPLICATE 0x0002
#define TOKEN_IMPERSONATE 0x0004
#define TOKEN_QUERY 0x0008
#define TOKEN_ADJUST_DEFAULT 0x0080
#define TOKEN_ALL_ACCESS 0x000F01FF

#define MAXIMUM_ALLOWED 0x02000000L
#define LOGON_WITH_PROFILE 0x00000001

typedef void* PSID;
typedef HANDLE* PHANDLE;

enum TOKEN_INFORMATION_CLASS {
  TokenUser = 1,
  TokenGroups = 2,
  TokenPrivileges = 3,
  TokenElevationType = 18,
  TokenElevation = 20,
  TokenIntegrityLevel = 25,
};
enum TOKEN_ELEVATION_TYPE {
  TokenElevationTypeDefault = 1,
  TokenElevationTypeFull = 2,
  TokenElevationTypeLimited = 3,
};
enum SECURITY_IMPERSONATION_LEVEL {
  SecurityAnonymous,
  SecurityIdentification,
  SecurityImpersonation,
  SecurityDelegation,
};
enum TOKEN_TYPE {
  TokenPrimary = 1,
  TokenImpersonation,
};
enum SID_NAME_USE {
  SidTypeUser = 1,
  SidTypeGroup,
  SidTypeDomain,
  SidTypeAlias,
  SidTypeWellKnownGroup,
};

struct TOKEN_ELEVATION {
  DWORD TokenIsElevated;
};
struct SID_AND_ATTRIBUTES {
  PSID Sid;
  DWORD Attributes;
};
struct TOKEN_USER {
  SID_AND_ATTRIBUTES User;
};
struct SID_IDENTIFIER_AUTHORITY {
  BYTE Value[6];
};
typedef SID_IDENTIFIER_AUTHORITY* PSID_IDENTIFIER_AUTHORITY;

struct TOKEN_GROUPS {
  DWORD GroupCount;
  SID_AND_ATTRIBUTES Groups[1];  // GroupCount entries
};
struct LUID {
  DWORD LowPart;
  LONG HighPart;
};
struct LUID_AND_ATTRIBUTES {
  LUID Luid;
  DWORD Attributes;
};
struct TOKEN_PRIVILEGES {
  DWORD PrivilegeCount;
  LUID_AND_ATTRIBUTES Privileges[1];  // PrivilegeCount entries
};
struct TOKEN_MANDATORY_LABEL {
  SID_AND_ATTRIBUTES Label;
};

enum WELL_KNOWN_SID_TYPE {
  WinBuiltinAdministratorsSid = 26,
  WinBuiltinUsersSid = 27,
  WinMediumLabelSid = 67,
  WinHighLabelSid = 68,
  WinLocalAccountSid = 113,
  WinLocalAccountAndAdministratorSid = 114,
};

#define SE_GROUP_MANDATORY 0x00000001L
#define SE_GROUP_ENABLED_BY_DEFAULT 0x00000002L
#define SE_GROUP_ENABLED 0x00000004L
#define SE_GROUP_USE_FOR_DENY_ONLY 0x00000010L
#define SE_GROUP_INTEGRITY 0x00000020L
#define SE_PRIVILEGE_ENABLED_BY_DEFAULT 0x00000001L
#define SE_PRIVILEGE_ENABLED 0x00000002L

#define DISABLE_MAX_PRIVILEGE 0x1
#define SANDBOX_INERT 0x2

#define SECURITY_NT_AUTHORITY \
  { 0, 0, 0, 0, 0, 5 }
#define SECURITY_MANDATORY_LABEL_AUTHORITY \
  { 0, 0, 0, 0, 0, 16 }
#define SECURITY_LOCAL_SYSTEM_RID 0x00000012L
#define SECURITY_MANDATORY_LOW_RID 0x00001000L
#define SECURITY_MANDATORY_MEDIUM_RID 0x00002000L
#define SECURITY_MANDATORY_HIGH_RID 0x00003000L
#define SECURITY_MANDATORY_SYSTEM_RID 0x00004000L
#define DOMAIN_ALIAS_RID_USERS 0x00000221L
#define SECURITY_BUILTIN_DOMAIN_RID 0x00000020L
#define DOMAIN_ALIAS_RID_ADMINS 0x00000220L
#define ERROR_NO_TOKEN 1008L
#define ERROR_PRIVILEGE_NOT_HELD 1314L
#define ERROR_NONE_MAPPED 1332L
#define ERROR_INVALID_SID 1337L
#define ERROR_BAD_TOKEN_TYPE 1349L

extern "C" {

JVXWIN_API BOOL WINAPI OpenProcessToken(HANDLE ProcessHandle,
                                        DWORD DesiredAccess,
                                        PHANDLE TokenHandle);
// TokenUser (a TOKEN_USER followed by its SID), TokenGroups and TokenPrivileges (the structure
// with its entries, the SIDs after them), TokenElevationType, TokenElevation, TokenIntegrityLevel
// (a TOKEN_MANDATORY_LABEL followed by its SID).
JVXWIN_API BOOL WINAPI GetTokenInformation(HANDLE TokenHandle,
                                           TOKEN_INFORMATION_CLASS TokenInformationClass,
                                           LPVOID TokenInformation,
                                           DWORD TokenInformationLength,
                                           LPDWORD ReturnLength);
JVXWIN_API BOOL WINAPI DuplicateTokenEx(HANDLE hExistingToken,
                                        DWORD dwDesiredAccess,
                                        LPSECURITY_ATTRIBUTES lpTokenAttributes,
                                        SECURITY_IMPERSONATION_LEVEL ImpersonationLevel,
                                        TOKEN_TYPE TokenType,
                                        PHANDLE phNewToken);
// Only the integrity level can be set: a label SID of the mandatory-label authority whose level
// is not above the token's.
JVXWIN_API BOOL WINAPI SetTokenInformation(HANDLE TokenHandle,
                                           TOKEN_INFORMATION_CLASS TokenInformationClass,
                                           LPVOID TokenInformation,
                                           DWORD TokenInformationLength);
// A new token of the same user: privileges removed (DISABLE_MAX_PRIVILEGE removes all of them)
// and the groups named in SidsToDisable made deny-only. Restricting SIDs are not kept.
JVXWIN_API BOOL WINAPI CreateRestrictedToken(HANDLE ExistingTokenHandle,
                                             DWORD Flags,
                                             DWORD DisableSidCount,
                                             SID_AND_ATTRIBUTES* SidsToDisable,
                                             DWORD DeletePrivilegeCount,
                                             LUID_AND_ATTRIBUTES* PrivilegesToDelete,
                                             DWORD RestrictedSidCount,
                                             SID_AND_ATTRIBUTES* SidsToRestrict,
                                             PHANDLE NewTokenHandle);
// The pseudo handle of the calling thread.
JVXWIN_API HANDLE WINAPI GetCurrentThread();
// The calling thread's impersonation token (a copy); ERROR_NO_TOKEN when it impersonates none.
JVXWIN_API BOOL WINAPI OpenThreadToken(HANDLE ThreadHandle,
                                       DWORD DesiredAccess,
                                       BOOL OpenAsSelf,
                                       PHANDLE TokenHandle);
// The calling thread acts as the token's user (RegOpenCurrentUser, known folders) until
// RevertToSelf.
JVXWIN_API BOOL WINAPI ImpersonateLoggedOnUser(HANDLE hToken);
JVXWIN_API BOOL WINAPI RevertToSelf();

JVXWIN_API BOOL WINAPI AllocateAndInitializeSid(PSID_IDENTIFIER_AUTHORITY pIdentifierAuthority,
                                                BYTE nSubAuthorityCount,
                                                DWORD nSubAuthority0,
                                                DWORD nSubAuthority1,
                                                DWORD nSubAuthority2,
                                                DWORD nSubAuthority3,
                                                DWORD nSubAuthority4,
                                                DWORD nSubAuthority5,
                                                DWORD nSubAuthority6,
                                                DWORD nSubAuthority7,
                                                PSID* pSid);
JVXWIN_API LPVOID WINAPI FreeSid(PSID pSid);
// Writes the SID into the caller's buffer; ERROR_INSUFFICIENT_BUFFER with the size needed in
// *cbSid when it is too small. The domain SID is not used by the types the stand-in knows.
JVXWIN_API BOOL WINAPI CreateWellKnownSid(WELL_KNOWN_SID_TYPE WellKnownSidType,
                                          PSID DomainSid,
                                          PSID pSid,
                                          DWORD* cbSid);
JVXWIN_API DWORD WINAPI GetLengthSid(PSID pSid);
JVXWIN_API BOOL WINAPI EqualSid(PSID pSid1, PSID pSid2);
JVXWIN_API BOOL WINAPI IsValidSid(PSID pSid);
// The relative id at an index (the last one is the level of a label SID).
JVXWIN_API DWORD* WINAPI GetSidSubAuthority(PSID pSid, DWORD nSubAuthority);
JVXWIN_API BYTE* WINAPI GetSidSubAuthorityCount(PSID pSid);
// A null token: the thread's impersonation token, else the process's.
JVXWIN_API BOOL WINAPI CheckTokenMembership(HANDLE TokenHandle, PSID SidToCheck, LPBOOL IsMember);
JVXWIN_API BOOL WINAPI LookupAccountSidW(LPCWSTR lpSystemName,
                                         PSID Sid,
                                         LPWSTR Name,
                                         LPDWORD cchName,
                                         LPWSTR ReferencedDomainName,
                                         LPDWORD cchReferencedDomainName,
                                         SID_NAME_USE* peUse);
JVXWIN_API BOOL WINAPI IsUserAnAdmin();

// Starts a program as CreateProcessW does (the command line split by the Windows rules, never by
// a shell), running as the primary token's user with its elevation. With no environment block
// the program gets this process's environment (the desktop's prefix with it).
// ERROR_BAD_TOKEN_TYPE for an impersonation token.
JVXWIN_API BOOL WINAPI CreateProcessWithTokenW(HANDLE hToken,
                                               DWORD dwLogonFlags,
                                               LPCWSTR lpApplicationName,
                                               LPWSTR lpCommandLine,
                                               DWORD dwCreationFlags,
                                               LPVOID lpEnvironment,
                                               LPCWSTR lpCurrentDirectory,
                                               LPSTARTUPINFOW lpStartupInfo,
                                               LPPROCESS_INFORMATION lpProcessInformation);
JVXWIN_API BOOL WINAPI GetUserNameW(LPWSTR lpBuffer, LPDWORD pcbBuffer);

}  // extern "C"
