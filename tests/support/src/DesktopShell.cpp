/*
 * Copies a program into a prefix as its explorer.exe and runs it as a test's desktop shell.
 * Install has to come first, since Start refuses an empty path; Start then waits for the shell's
 * tray window, and Stop ends the process and clears the handle so that Start can run again.
 */
#include "jvxtest/DesktopShell.h"

#include <win/utf.h>
#include <windows.h>

#include <string>
#include <system_error>

namespace jvxtest {

bool CDesktopShell::Install(const std::filesystem::path& prefix,
                            const std::filesystem::path& program) {
  m_path = prefix / "Windows" / "explorer.exe";
  std::error_code ec;
  std::filesystem::create_directories(m_path.parent_path(), ec);
  // A copy, not a link: the shell's process must run the prefix's own explorer.
  return !ec && std::filesystem::copy_file(program, m_path, ec) && !ec;
}

bool CDesktopShell::Start() {
  if (m_hProcess || m_path.empty()) {
    return false;
  }
  std::u16string cmd = u"explorer.exe";
  const std::u16string app = jvxwin::Utf8ToUtf16(m_path.string());
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(app.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                      &pi)) {
    return false;
  }
  CloseHandle(pi.hThread);
  m_hProcess = pi.hProcess;
  m_dwPid = pi.dwProcessId;
  // Polls for about 10 seconds (1000 times 10 ms). On a timeout Start returns false but keeps the
  // process handle, so Stop is still needed.
  for (int i = 0; i < 1000 && !FindWindowW(u"Shell_TrayWnd", nullptr); ++i) {
    Sleep(10);
  }
  return FindWindowW(u"Shell_TrayWnd", nullptr) != nullptr;
}

void CDesktopShell::Stop() {
  if (m_hProcess) {
    TerminateProcess(m_hProcess, 0);
    WaitForSingleObject(m_hProcess, 10000);
    CloseHandle(m_hProcess);
    m_hProcess = nullptr;
    m_dwPid = 0;
  }
}

}  // namespace jvxtest
