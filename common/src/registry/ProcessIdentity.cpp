/*
 * Tells which account and elevation this process runs with, and fetches the token of the desktop
 * shell's user. GetElevationType first rules out the system account by name, then asks the process
 * token; GetExplorerToken works from the ID that GetExplorerProcessID finds. The elevation, the
 * shell's ID and the user name are cached in shared state, and ResetProcessIdentityCache empties
 * all three.
 */
#include "common/ProcessIdentity.h"

#include <atomic>
#include <mutex>

#include <windows.h>

#include "common/DebugOutput.h"

namespace {

std::atomic<DWORD> g_dwExplorerPid{0};
std::atomic<int> g_nElevationType{kElevationUnknown};

std::mutex& UserNameLock() {
  static std::mutex s_lock;
  return s_lock;
}

Jvx::CStringT<char16_t>& CachedUserName() {
  static Jvx::CStringT<char16_t> s_strName;
  return s_strName;
}

bool IsAdministratorUser() {
  return IsUserAnAdmin() != FALSE;
}

int ReadElevationType() {
  if (IsSystemAccount()) {
    return kElevationSystem;
  }
  if (!IsVistaOrLater()) {
    return IsAdministratorUser() ? kElevationFull : kElevationStandard;
  }
  HANDLE hToken = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &hToken)) {
    return kElevationUnknown;
  }
  DWORD dwType = 0;
  DWORD cb = 0;
  // The result is kept in bRead so that the token is closed on success and failure alike.
  const BOOL bRead = GetTokenInformation(hToken, TokenElevationType, &dwType, sizeof(dwType), &cb);
  CloseHandle(hToken);
  if (!bRead) {
    return kElevationUnknown;
  }
  switch (dwType) {
    // The account has no split token in this case, so administrator membership decides.
    case TokenElevationTypeDefault:
      return IsAdministratorUser() ? kElevationFull : kElevationStandard;
    case TokenElevationTypeFull:
      return kElevationFull;
    case TokenElevationTypeLimited:
      return kElevationLimited;
    default:
      return kElevationUnknown;
  }
}

HANDLE OpenProcessAllAccess(DWORD dwPid) {
  return dwPid ? OpenProcess(PROCESS_ALL_ACCESS, FALSE, dwPid) : nullptr;
}

}  // namespace

// kElevationUnknown doubles as the mark of an empty cache, so a failed read is repeated by the
// next call.
int GetElevationType() {
  int nType = g_nElevationType.load();
  if (nType != kElevationUnknown) {
    return nType;
  }
  nType = ReadElevationType();
  g_nElevationType.store(nType);
  return nType;
}

// Searches this process's own session, because other signed-in users have a shell of their own.
// When the search fails, the earlier ID is returned, or 0 if there was none.
DWORD GetExplorerProcessID(bool bRefresh) {
  const DWORD dwCached = g_dwExplorerPid.load();
  if (dwCached && !bRefresh) {
    return dwCached;
  }
  CDebugOutputLine() << u"---GetExplorerProcessID---";
  DWORD dwOwnSession = 0;
  if (!ProcessIdToSessionId(GetCurrentProcessId(), &dwOwnSession)) {
    return dwCached;
  }
  HANDLE hSnapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (hSnapshot == INVALID_HANDLE_VALUE) {
    return dwCached;
  }
  DWORD dwFound = 0;
  PROCESSENTRY32W entry{};
  // Process32FirstW fails unless the size is set beforehand.
  entry.dwSize = sizeof(entry);
  for (BOOL bMore = Process32FirstW(hSnapshot, &entry); bMore && !dwFound;
       bMore = Process32NextW(hSnapshot, &entry)) {
    DWORD dwSession = 0;
    if (std::u16string_view(entry.szExeFile) == u"explorer.exe" &&
        ProcessIdToSessionId(entry.th32ProcessID, &dwSession) && dwSession == dwOwnSession) {
      dwFound = entry.th32ProcessID;
    }
  }
  CloseHandle(hSnapshot);
  if (!dwFound) {
    return dwCached;
  }
  g_dwExplorerPid.store(dwFound);
  return dwFound;
}

// Returns a primary token that the caller must close, or null when the shell's process or its
// token cannot be had.
HANDLE GetExplorerToken() {
  HANDLE hProcess = OpenProcessAllAccess(GetExplorerProcessID(false));
  if (!hProcess) {
    // The cached ID may belong to a shell that has ended since, so a failed open leads to one
    // fresh search.
    hProcess = OpenProcessAllAccess(GetExplorerProcessID(true));
  }
  if (!hProcess) {
    return nullptr;
  }
  HANDLE hToken = nullptr;
  HANDLE hPrimary = nullptr;
  if (OpenProcessToken(hProcess, TOKEN_ALL_ACCESS, &hToken)) {
    if (!DuplicateTokenEx(hToken, TOKEN_ALL_ACCESS, nullptr, SecurityIdentification, TokenPrimary,
                          &hPrimary)) {
      hPrimary = nullptr;
    }
    CloseHandle(hToken);
  }
  CloseHandle(hProcess);
  return hPrimary;
}

Jvx::CStringT<char16_t> GetProcessUserName() {
  std::lock_guard<std::mutex> lock(UserNameLock());
  Jvx::CStringT<char16_t>& strName = CachedUserName();
  // An empty name means it was not read yet, so a failed lookup is tried again next time. The lock
  // is held from this test until the result is copied.
  if (strName.IsEmpty()) {
    HANDLE hToken = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &hToken)) {
      alignas(TOKEN_USER) BYTE buffer[300] = {};
      DWORD cb = 0;
      if (GetTokenInformation(hToken, TokenUser, buffer, sizeof(buffer), &cb)) {
        const TOKEN_USER* pUser = reinterpret_cast<const TOKEN_USER*>(buffer);
        char16_t szName[300] = {};
        char16_t szDomain[300] = {};
        DWORD cchName = 300;
        DWORD cchDomain = 300;
        SID_NAME_USE use = SidTypeUser;
        if (LookupAccountSidW(nullptr, pUser->User.Sid, szName, &cchName, szDomain, &cchDomain,
                              &use)) {
          strName = szName;
        }
      }
      CloseHandle(hToken);
    }
  }
  return strName;
}

bool IsSystemAccount() {
  return GetProcessUserName().CompareNoCase(u"System") == 0;
}

bool IsVistaOrLater() {
  // The stand-in desktop is a current NT system.
  return true;
}

void ResetProcessIdentityCache() {
  g_dwExplorerPid.store(0);
  g_nElevationType.store(kElevationUnknown);
  std::lock_guard<std::mutex> lock(UserNameLock());
  CachedUserName().clear();
}
