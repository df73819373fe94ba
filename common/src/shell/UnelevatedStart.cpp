/*
 * Starts a command line with the rights of the user's desktop shell, even from an elevated
 * process. RunUnelevated asks IsAdministratorsMember first: if not a member, a plain
 * CreateProcessW will do. Otherwise GetShellProcessToken copies the explorer's token and
 * CreateProcessWithShellToken starts the program under it. If no such token can be had, the start
 * fails rather than running elevated.
 */
#include "common/UnelevatedStart.h"

#include <atomic>
#include <string>

#include <windows.h>

namespace {

typedef BOOL(WINAPI* PFN_CreateProcessWithTokenW)(HANDLE hToken,
                                                  DWORD dwLogonFlags,
                                                  LPCWSTR lpApplicationName,
                                                  LPWSTR lpCommandLine,
                                                  DWORD dwCreationFlags,
                                                  LPVOID lpEnvironment,
                                                  LPCWSTR lpCurrentDirectory,
                                                  LPSTARTUPINFOW lpStartupInfo,
                                                  LPPROCESS_INFORMATION lpProcessInformation);

// Loaded once and never freed; two first calls at once load the same library twice, harmlessly.
std::atomic<HMODULE> g_hAdvapi{nullptr};

HMODULE Advapi() {
  HMODULE h = g_hAdvapi.load();
  if (!h) {
    h = LoadLibraryExW(u"ADVAPI32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!h) {
      h = LoadLibraryW(u"ADVAPI32.dll");
    }
    // A failed load stores null, so the next call tries again.
    g_hAdvapi.store(h);
  }
  return h;
}

}  // namespace

bool IsAdministratorsMember() {
  SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
  PSID pAdmins = nullptr;
  if (!AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID,
                                DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, &pAdmins)) {
    return false;
  }
  BOOL bMember = FALSE;
  // A null token means the caller's own. Only an enabled group counts, so an administrator running
  // un-elevated under UAC is not a member here.
  if (!CheckTokenMembership(nullptr, pAdmins, &bMember)) {
    bMember = FALSE;
  }
  FreeSid(pAdmins);
  return bMember != FALSE;
}

// Returns null when no taskbar window exists, as when the explorer is not running. The caller must
// close the token it gets.
HANDLE GetShellProcessToken() {
  HWND hTray = FindWindowW(u"Shell_TrayWnd", nullptr);
  if (!hTray) {
    return nullptr;
  }
  DWORD dwPid = 0;
  GetWindowThreadProcessId(hTray, &dwPid);
  if (!dwPid) {
    return nullptr;
  }
  HANDLE hProcess = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, dwPid);
  if (!hProcess) {
    return nullptr;
  }
  HANDLE hToken = nullptr;
  const BOOL bOpened = OpenProcessToken(hProcess, TOKEN_DUPLICATE, &hToken);
  CloseHandle(hProcess);
  if (!bOpened) {
    return nullptr;
  }
  HANDLE hPrimary = nullptr;
  // CreateProcessWithTokenW needs a primary token, so the shell's is duplicated as one;
  // TOKEN_DUPLICATE is all the source handle needs for that.
  if (!DuplicateTokenEx(hToken, TOKEN_ALL_ACCESS, nullptr, SecurityImpersonation, TokenPrimary,
                        &hPrimary)) {
    hPrimary = nullptr;
  }
  CloseHandle(hToken);
  return hPrimary;
}

bool CreateProcessWithShellToken(const char16_t* szCommandLine, HANDLE hToken) {
  if (!szCommandLine || !hToken) {
    return false;
  }
  // The call may write into its command line.
  std::u16string buffer(szCommandLine);
  HMODULE hAdvapi = Advapi();
  if (!hAdvapi) {
    return false;
  }
  auto pfnCreate = JvxProcAddress<PFN_CreateProcessWithTokenW>(hAdvapi, "CreateProcessWithTokenW");
  if (!pfnCreate) {
    return false;
  }
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION pi{};
  // With no application name given, the program is taken from the start of the command line, so a
  // path with spaces must come quoted. The token stays the caller's.
  if (!pfnCreate(hToken, LOGON_WITH_PROFILE, nullptr, buffer.data(), NORMAL_PRIORITY_CLASS, nullptr,
                 nullptr, &si, &pi)) {
    return false;
  }
  // Closing these handles does not end the program; nothing here waits for it.
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  return true;
}

bool RunUnelevated(const char16_t* szCommandLine) {
  if (!szCommandLine) {
    return false;
  }
  if (IsAdministratorsMember()) {
    HANDLE hToken = GetShellProcessToken();
    if (!hToken) {
      return false;
    }
    const bool bStarted = CreateProcessWithShellToken(szCommandLine, hToken);
    CloseHandle(hToken);
    return bStarted;
  }
  // CreateProcessW may also write into its command line, hence the copy.
  std::u16string buffer(szCommandLine);
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, buffer.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS,
                      nullptr, nullptr, &si, &pi)) {
    return false;
  }
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  return true;
}
