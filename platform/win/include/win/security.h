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
  TokenElevationType = 18,
  TokenElevation = 20,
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

#define SECURITY_NT_AUTHORITY \
  { 0, 0, 0, 0, 0, 5 }
#define SECURITY_LOCAL_SYSTEM_RID 0x00000012L
#define SECURITY_BUILTIN_DOMAIN_RID 0x00000020L
#define DOMAIN_ALIAS_RID_ADMINS 0x00000220L
#define ERROR_NO_TOKEN 1008L
#define ERROR_NONE_MAPPED 1332L
#define ERROR_BAD_TOKEN_TYPE 1349L

extern "C" {

JVXWIN_API BOOL WINAPI OpenProcessToken(HANDLE ProcessHandle,
                                        DWORD DesiredAccess,
                                        PHANDLE TokenHandle);
// TokenUser (a TOKEN_USER followed by its SID), TokenElevationType, TokenElevation.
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
