#pragma once
// The stand-in desktop's shell ("explorer.exe") for a test: installed into the test's prefix,
// where the desktop keeps its shell, and run as a process of its own until Stop or the end of
// the object.

#include <win/types.h>

#include <filesystem>

namespace jvxtest {

class CDesktopShell {
 public:
  CDesktopShell() = default;
  CDesktopShell(const CDesktopShell&) = delete;
  CDesktopShell& operator=(const CDesktopShell&) = delete;
  ~CDesktopShell() { Stop(); }

  // Copies the built program to <prefix>/Windows/explorer.exe; false when that fails.
  bool Install(const std::filesystem::path& prefix, const std::filesystem::path& program);
  // Starts the installed shell and waits (up to 10 s) for its taskbar window.
  bool Start();
  void Stop();

  const std::filesystem::path& Path() const { return m_path; }
  DWORD Pid() const { return m_dwPid; }

 private:
  std::filesystem::path m_path;
  HANDLE m_hProcess = nullptr;
  DWORD m_dwPid = 0;
};

}  // namespace jvxtest
