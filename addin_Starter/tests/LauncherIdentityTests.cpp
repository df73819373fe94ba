// The launcher's build of the settings: run elevated or as the System account, every current-user
// access, reads too, is the signed-in user's ("alice", who owns the desktop shell).

#include <gtest/gtest.h>

#include <dui/Automation.h>

#include <win/prefix.h>
#include <win/process.h>
#include <win/registry.h>
#include <windows.h>

#include "LauncherFixture.h"
#include "LauncherRun.h"
#include "UpdateCheck.h"
#include "common/ProcessIdentity.h"
#include "common/RegSettings.h"
#include "jvxtest/TempDir.h"

namespace launchertest {
namespace {

// Checks whose registry hive the launcher's settings code touches when host_admin runs the process
// and alice owns the shell. SetUp names both users to the simulator and starts a process for the
// shell lookup to find. Be sets the identity the launcher code sees, while SetRaw and Raw switch
// the simulated user to reach one hive directly. Tests therefore call SetRaw before Be, and Raw
// only after the launcher code has run.
constexpr char16_t kKey[] = u"SOFTWARE\\Tovi\\OutlookPlugin";

class LauncherIdentity : public jvxtest::PrefixTest {
 protected:
  void SetUp() override {
    jvxwin::SetSettingString("userName", "host_admin");
    jvxwin::SetSettingString("shellUserName", "alice");
    ResetProcessIdentityCache();
    // A program named explorer.exe in this desktop's session plays the shell.
    const fs::path exe = m_dir.path() / "explorer.exe";
    fs::copy_file("/bin/sleep", exe, fs::copy_options::overwrite_existing);
    std::u16string cmd = u"explorer.exe 60";
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    const std::u16string path = jvxwin::Utf8ToUtf16(exe.string());
    ASSERT_TRUE(CreateProcessW(path.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &si, &pi));
    CloseHandle(pi.hThread);
    m_hShell = pi.hProcess;
    // The new process may not be found at once, so the lookup is polled for up to 500 rounds of 10
    // ms, about five seconds.
    for (int i = 0; i < 500 && GetExplorerProcessID(true) != pi.dwProcessId; ++i) {
      Sleep(10);
    }
    ASSERT_EQ(GetExplorerProcessID(false), pi.dwProcessId);
  }
  void TearDown() override {
    DuiLib::Automation::ClearDrivers();
    // Null if SetUp failed before the start, since GoogleTest calls TearDown even then. The wait
    // lets the program end before m_dir, which holds its executable, is destroyed.
    if (m_hShell) {
      TerminateProcess(m_hShell, 0);
      WaitForSingleObject(m_hShell, 5000);
      CloseHandle(m_hShell);
    }
    ResetProcessIdentityCache();
  }
  static void Be(bool bSystem, int nElevation, bool bAdmin) {
    jvxwin::SetSettingBool("isSystem", bSystem);
    jvxwin::SetSettingInt("elevationType", nElevation);
    jvxwin::SetSettingBool("isAdmin", bAdmin);
    // SetRaw leaves another user name behind, so it is set again here; the cache is dropped last,
    // once all the values are in place.
    jvxwin::SetSettingString("userName", "host_admin");
    ResetProcessIdentityCache();
  }
  // The value in a user's own hive.
  static DWORD Raw(const std::string& strUser, const char16_t* szName) {
    jvxwin::SetSettingBool("isSystem", false);
    jvxwin::SetSettingString("userName", strUser);
    DWORD value = 0;
    DWORD cb = sizeof(value);
    if (RegGetValueW(HKEY_CURRENT_USER, kKey, szName, RRF_RT_REG_DWORD, nullptr, &value, &cb) !=
        ERROR_SUCCESS) {
      // Marks a value that could not be read, so that it differs from a stored 0.
      value = 0xDEAD;
    }
    return value;
  }
  static void SetRaw(const std::string& strUser, const char16_t* szName, DWORD value) {
    jvxwin::SetSettingBool("isSystem", false);
    jvxwin::SetSettingString("userName", strUser);
    ASSERT_EQ(ERROR_SUCCESS,
              RegSetKeyValueW(HKEY_CURRENT_USER, kKey, szName, REG_DWORD, &value, sizeof(value)));
  }

  jvxtest::TempDir m_dir;
  HANDLE m_hShell = nullptr;
};

// Elevation type 2, a full token, must read alice's 0; type 3, a limited one, must read
// host_admin's own 5.
TEST_F(LauncherIdentity, ReadsFollowTheSignedInUserWhenElevated) {
  SetRaw("alice", u"autoUpdate", 0);
  SetRaw("host_admin", u"autoUpdate", 5);
  struct {
    const char* szName;
    bool bSystem;
    int nElevation;
    DWORD dwExpected;
  } const cases[] = {
      {"elevated", false, 2, 0},
      {"limited", false, 3, 5},
  };
  for (const auto& c : cases) {
    Be(c.bSystem, c.nElevation, true);
    EXPECT_EQ(c.dwExpected, ReadAutoUpdateSetting()) << c.szName;
  }
}

TEST_F(LauncherIdentity, AnElevatedLyncCheckWritesTheChoiceIntoTheSignedInUsersHive) {
  Be(false, 2, true);
  ASSERT_TRUE(StartLauncherResources(u"" LAUNCHER_KOPRC_DIR));
  RegisterLyncPlugin(prefix(), "5.17.10.0");
  const fs::path folder =
      jvxwin::NativePath(std::u16string_view(GetLyncPluginUpdateFolder().c_str()));
  WriteFile(folder / "5.17.11.msi", "lync package");
  WriteFile(folder / "version.json", R"({"version":"5.17.11","installer":"5.17.11.msi"})");
  // The window opens inside the check below, so its driver has to be registered first.
  DuiLib::Automation::RegisterDriver(
      "DuiUpdateConfirm", DuiLib::Automation::Script({[](DuiLib::Automation::CSession& s) {
        s.Check("chk_notshowagain");
        s.Click("btn_cancel");
      }}));
  EXPECT_EQ(2, RunLyncPluginCheckForUpdate());
  StopLauncherResources();
  // The ticked box stored 0 for alice although the window was cancelled; host_admin has no value,
  // which Raw reports as 0xDEAD.
  EXPECT_EQ(0u, Raw("alice", u"autoUpdate"));
  EXPECT_EQ(0xDEADu, Raw("host_admin", u"autoUpdate"));
}

}  // namespace
}  // namespace launchertest
