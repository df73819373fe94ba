// The desktop shell program and what reaches it: the shell automation proxies, folder-and-select,
// and programs started with another process's token.
#include <win/atl.h>
#include <win/prefix.h>
#include <win/security.h>
#include <win/shellobj.h>
#include <win/utf.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "jvxtest/DesktopShell.h"
#include "jvxtest/Files.h"
#include "jvxtest/TempDir.h"

namespace fs = std::filesystem;

using jvxwin::CComBSTR;
using jvxwin::CComPtr;
using jvxwin::CComVariant;

namespace {

std::u16string Wide(const std::string& s) {
  return jvxwin::Utf8ToUtf16(s);
}

// Takes over the handle and closes it. If the process is still running after 30 seconds, the wait
// check fails and the code returned is STILL_ACTIVE, so a caller expecting 0 or 1 fails as well.
DWORD WaitExit(HANDLE hProcess) {
  DWORD code = STILL_ACTIVE;
  EXPECT_EQ(WaitForSingleObject(hProcess, 30000), static_cast<DWORD>(WAIT_OBJECT_0));
  GetExitCodeProcess(hProcess, &code);
  CloseHandle(hProcess);
  return code;
}

// An elevated host ("host_admin") on a desktop whose shell belongs to "alice".
class DesktopShell : public jvxtest::PrefixTest {
 protected:
  // Sets up the users and installs the shell program but does not start it, so a test can first
  // check the desktop without a shell or change settings. Elevation type 2 is the full token of an
  // elevated user.
  void SetUp() override {
    ASSERT_TRUE(jvxwin::SetSettingString("userName", "host_admin"));
    ASSERT_TRUE(jvxwin::SetSettingString("shellUserName", "alice"));
    ASSERT_TRUE(jvxwin::SetSettingInt("elevationType", 2));
    ASSERT_TRUE(m_shell.Install(prefix(), JVXWIN_EXPLORER));
    jvxtest::WriteFileBytes(prefix() / "notes.txt", "x");
  }
  // A failed ASSERT returns from this helper only, and the calling test goes on with its next
  // line.
  void StartShell() { ASSERT_TRUE(m_shell.Start()); }

  // The shell's automation object by the desktop's view, or null.
  static CComPtr<IShellDispatch2> ShellDispatch() {
    CComPtr<IShellWindows> spWindows;
    CComPtr<IDispatch> spDesktop;
    CComPtr<IServiceProvider> spProvider;
    CComPtr<IShellBrowser> spBrowser;
    CComPtr<IShellView> spView;
    CComPtr<IShellFolderViewDual> spFolder;
    CComPtr<IDispatch> spApp;
    CComPtr<IShellDispatch2> spShell;
    CComVariant vLoc(0);
    CComVariant vRoot;
    LONG hwnd = 0;
    // Walks from the shell windows to the desktop's dispatch object, its top-level browser, the
    // active view, the view's background object and finally the application. Each step uses the
    // pointer the one before it filled, and the || chain stops at the first failure, so no null
    // pointer is followed. FindWindowSW is compared with S_OK because it answers S_FALSE, a
    // success code, when there is no desktop window; FAILED would let that through.
    if (FAILED(
            CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_ALL, IID_PPV_ARGS(&spWindows))) ||
        spWindows->FindWindowSW(&vLoc, &vRoot, SWC_DESKTOP, &hwnd, SWFO_NEEDDISPATCH, &spDesktop) !=
            S_OK ||
        FAILED(spDesktop.QueryInterface(&spProvider)) ||
        FAILED(spProvider->QueryService(SID_STopLevelBrowser, IID_PPV_ARGS(&spBrowser))) ||
        FAILED(spBrowser->QueryActiveShellView(&spView)) ||
        FAILED(spView->GetItemObject(SVGIO_BACKGROUND, IID_PPV_ARGS(&spFolder))) ||
        FAILED(spFolder->get_Application(&spApp)) || FAILED(spApp.QueryInterface(&spShell))) {
      return nullptr;
    }
    return spShell;
  }

  // A primary token of the shell's process, or of this one.
  HANDLE TokenOf(DWORD dwPid) {
    // The current process needs no opening, as GetCurrentProcess gives a pseudo handle. For
    // another process, query access is what OpenProcessToken requires.
    HANDLE hProcess = dwPid == GetCurrentProcessId()
                          ? GetCurrentProcess()
                          : OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, dwPid);
    HANDLE hToken = nullptr;
    HANDLE hPrimary = nullptr;
    EXPECT_TRUE(OpenProcessToken(hProcess, TOKEN_DUPLICATE, &hToken));
    CloseHandle(hProcess);
    // The copy must be of the primary type, as CreateProcessWithTokenW refuses an impersonation
    // token. The caller closes the returned handle.
    EXPECT_TRUE(DuplicateTokenEx(hToken, TOKEN_ALL_ACCESS, nullptr, SecurityImpersonation,
                                 TokenPrimary, &hPrimary));
    CloseHandle(hToken);
    return hPrimary;
  }

  std::string Native(const char* rel) const { return (prefix() / rel).string(); }

  jvxtest::CDesktopShell m_shell;
};

TEST_F(DesktopShell, AutomationOpensInTheShellsProcessAsItsUser) {
  CComPtr<IShellWindows> spWindows;
  EXPECT_EQ(CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_ALL, IID_PPV_ARGS(&spWindows)),
            REGDB_E_CLASSNOTREG);  // no shell, no class
  StartShell();
  CComPtr<IShellDispatch2> spShell = ShellDispatch();
  ASSERT_TRUE(spShell);
  EXPECT_EQ(spShell->ShellExecute(CComBSTR(u"https://tovi.us/a"), CComVariant(u""),
                                  CComVariant(u""), CComVariant(u"open"), CComVariant(1)),
            S_OK);
  EXPECT_EQ(spShell->Explore(CComVariant(Wide(prefix().string()).c_str())), S_OK);
  // A missing file fails in the shell; the failure comes back to the caller.
  EXPECT_TRUE(
      FAILED(spShell->ShellExecute(CComBSTR(Wide(Native("none.txt")).c_str()), CComVariant(),
                                   CComVariant(), CComVariant(u"open"), CComVariant(1))));
  // A number is not accepted as a folder. Like the missing file above, this call leaves no record.
  EXPECT_EQ(spShell->Explore(CComVariant(7)), E_INVALIDARG);

  const std::vector<jvxwin::ShellLogRecord> records = jvxwin::ShellLogRecords();
  // Four calls were made and two failed, so two records remain. The assertion guards the indexing
  // below.
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].strVerb, "open");
  EXPECT_EQ(records[0].strFile, "https://tovi.us/a");
  EXPECT_EQ(records[1].strVerb, "explore");
  EXPECT_EQ(records[1].strFile, prefix().string());
  // The process id, the user and the missing elevation together show that the work was done in the
  // shell's process and not in the elevated host that made the calls.
  for (const auto& r : records) {
    EXPECT_EQ(r.dwPid, m_shell.Pid());
    EXPECT_EQ(r.strUser, "alice");
    EXPECT_FALSE(r.bElevated);
  }
  // The readers of the plain lines see the four fields they always did.
  EXPECT_EQ(jvxwin::ShellLog()[0], "open\thttps://tovi.us/a\t\t");
}

TEST_F(DesktopShell, NoDesktopViewNoDesktopWindow) {
  // Set before the start, so the shell comes up without a desktop view. Its class is still
  // registered, which sets this state apart from having no shell at all.
  ASSERT_TRUE(jvxwin::SetSettingBool("shellDesktopView", false));
  StartShell();
  CComPtr<IShellWindows> spWindows;
  ASSERT_EQ(CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_ALL, IID_PPV_ARGS(&spWindows)),
            S_OK);
  CComVariant vLoc(0);
  CComVariant vRoot;
  // Starts at 1, so the zero expected below shows that the call cleared it.
  LONG hwnd = 1;
  CComPtr<IDispatch> spDesktop;
  EXPECT_EQ(
      spWindows->FindWindowSW(&vLoc, &vRoot, SWC_DESKTOP, &hwnd, SWFO_NEEDDISPATCH, &spDesktop),
      S_FALSE);
  EXPECT_FALSE(spDesktop);
  EXPECT_EQ(hwnd, 0);
  // The shell is not restarted, so the running one has to pick up the changed setting.
  ASSERT_TRUE(jvxwin::SetSettingBool("shellDesktopView", true));
  EXPECT_TRUE(ShellDispatch());
}

// The relative "notes.txt" is refused as an argument although a file of that name exists under the
// prefix. A well-formed absolute path to nothing gives file-not-found instead.
TEST_F(DesktopShell, ParseDisplayNameTakesExistingAbsoluteItemsAndUrls) {
  const struct {
    std::u16string strName;
    HRESULT hr;
  } kCases[] = {
      {Wide(Native("notes.txt")), S_OK},
      {Wide(prefix().string()), S_OK},
      {u"https://tovi.us/a", S_OK},
      {u"notes.txt", E_INVALIDARG},
      {u"", E_INVALIDARG},
      {Wide(Native("none.txt")), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
  };
  for (const auto& c : kCases) {
    PIDLIST_ABSOLUTE pidl = nullptr;
    EXPECT_EQ(SHParseDisplayName(c.strName.c_str(), nullptr, &pidl, 0, nullptr), c.hr)
        << jvxwin::Utf16ToUtf8(c.strName);
    // A list comes back exactly when the call succeeds. ILFree accepts the null left by a failed
    // one.
    EXPECT_EQ(pidl != nullptr, c.hr == S_OK);
    ILFree(pidl);
  }
  BYTE notOurs[8] = {4, 0, 1, 2, 0, 0, 0, 0};
  // An ID list that did not come from SHParseDisplayName is refused, and the empty log below shows
  // that nothing was opened.
  EXPECT_EQ(SHOpenFolderAndSelectItems(reinterpret_cast<PCIDLIST_ABSOLUTE>(notOurs), 0, nullptr, 0),
            E_INVALIDARG);
  EXPECT_TRUE(jvxwin::ShellLog().empty());
}

TEST_F(DesktopShell, SelectGoesToTheShellWhenItRuns) {
  const std::string file = Native("notes.txt");
  // The order matters: the pass without a shell has to come first, since the shell keeps running
  // once started. The log grows over both passes, from one record to two, so back() is the record
  // of the current pass.
  for (const bool bShell : {false, true}) {
    if (bShell) {
      StartShell();
    }
    PIDLIST_ABSOLUTE pidl = nullptr;
    ASSERT_EQ(SHParseDisplayName(Wide(file).c_str(), nullptr, &pidl, 0, nullptr), S_OK);
    EXPECT_EQ(SHOpenFolderAndSelectItems(pidl, 0, nullptr, 0), S_OK);
    ILFree(pidl);
    const auto records = jvxwin::ShellLogRecords();
    ASSERT_EQ(records.size(), bShell ? 2u : 1u);
    const jvxwin::ShellLogRecord& r = records.back();
    EXPECT_EQ(r.strVerb, "select");
    EXPECT_EQ(r.strFile, file);
    EXPECT_EQ(r.strDirectory, prefix().string());
    // Without a shell the calling process does the work itself, so the record carries its own id,
    // its user "host_admin" and its elevation. With a shell all three change to the shell's.
    EXPECT_EQ(r.dwPid, bShell ? m_shell.Pid() : GetCurrentProcessId());
    EXPECT_EQ(r.strUser, bShell ? "alice" : "host_admin");
    EXPECT_EQ(r.bElevated, !bShell);
  }
}

TEST_F(DesktopShell, ProgramStartedWithATokenRunsAsItsUser) {
  StartShell();
  struct Case {
    DWORD dwPid;
    std::string strExpected;
  };
  // Built after StartShell, so that Pid() names the running shell. Elevation 3 is the limited type
  // and 2 the full one, matching the type given to the host in SetUp.
  const Case kCases[] = {
      {m_shell.Pid(), "user=alice\nadmin=0\nelevation=3\n"},
      {GetCurrentProcessId(), "user=host_admin\nadmin=1\nelevation=2\n"},
  };
  for (const Case& c : kCases) {
    const std::string out = Native("who.txt");
    HANDLE hToken = TokenOf(c.dwPid);
    ASSERT_NE(hToken, nullptr);
    // The command line is kept in a string of its own because the process functions take a
    // writable buffer.
    std::u16string cmd = jvxwin::JoinCommandLine({Wide(JVXWIN_WHOAMI), Wide(out)});
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessWithTokenW(hToken, LOGON_WITH_PROFILE, nullptr, cmd.data(),
                                        NORMAL_PRIORITY_CLASS, nullptr, nullptr, &si, &pi));
    CloseHandle(hToken);
    CloseHandle(pi.hThread);
    // The wait must come before the file is read, since the child writes it. Both passes use the
    // same file, so the second result has to replace the first.
    EXPECT_EQ(WaitExit(pi.hProcess), 0u);
    EXPECT_EQ(jvxtest::ReadFileBytes(out), c.strExpected);
  }
}

// An impersonation token is a valid handle of the wrong type, while null is no handle at all, and
// the two give different errors. The absent output file shows that neither call ran the program.
TEST_F(DesktopShell, CreateProcessWithTokenRefusesWhatIsNoPrimaryToken) {
  HANDLE hToken = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_DUPLICATE, &hToken));
  HANDLE hImpersonation = nullptr;
  ASSERT_TRUE(DuplicateTokenEx(hToken, TOKEN_ALL_ACCESS, nullptr, SecurityImpersonation,
                               TokenImpersonation, &hImpersonation));
  CloseHandle(hToken);
  std::u16string cmd = jvxwin::JoinCommandLine({Wide(JVXWIN_WHOAMI), Wide(Native("who.txt"))});
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  EXPECT_FALSE(CreateProcessWithTokenW(hImpersonation, 0, nullptr, cmd.data(), 0, nullptr, nullptr,
                                       &si, &pi));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_TOKEN_TYPE));
  CloseHandle(hImpersonation);
  EXPECT_FALSE(
      CreateProcessWithTokenW(nullptr, 0, nullptr, cmd.data(), 0, nullptr, nullptr, &si, &pi));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(fs::exists(Native("who.txt")));
}

TEST_F(DesktopShell, ExplorerWithAnArgumentOpensItAsTheShellUser) {
  const std::string file = Native("notes.txt");
  // Both forms must log the bare path: "/select," changes the verb from "open" to "select" and is
  // not part of the file name.
  for (const std::string& arg : {file, "/select," + file}) {
    std::u16string cmd = jvxwin::JoinCommandLine({Wide(m_shell.Path().string()), Wide(arg)});
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               &si, &pi));
    CloseHandle(pi.hThread);
    EXPECT_EQ(WaitExit(pi.hProcess), 0u) << arg;
  }
  const auto records = jvxwin::ShellLogRecords();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].strVerb, "open");
  EXPECT_EQ(records[1].strVerb, "select");
  // The host starts the program with its own elevated identity, yet the records name "alice"
  // without elevation.
  for (const auto& r : records) {
    EXPECT_EQ(r.strFile, file);
    EXPECT_EQ(r.strUser, "alice");
    EXPECT_FALSE(r.bElevated);
  }
  // A second shell on the same desktop does not start.
  StartShell();
  // With no argument the program tries to become the shell itself. One is already running, so it
  // exits with 1.
  std::u16string cmd = u"explorer.exe";
  const std::u16string app = Wide(m_shell.Path().string());
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessW(app.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             &si, &pi));
  CloseHandle(pi.hThread);
  EXPECT_EQ(WaitExit(pi.hProcess), 1u);
}

}  // namespace
