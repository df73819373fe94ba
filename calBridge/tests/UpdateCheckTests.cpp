// The daily update check with a signed test launcher installed as addin_Starter.exe beside an
// add-in that lives in an "x64" subfolder.

#include <gtest/gtest.h>
#include <win/prefix.h>
#include <win/registry.h>
#include <win/utf.h>
#include <win/window.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include "TestSupport.h"
#include "common/FileSignature.h"
#include "common/ProcessIdentity.h"
#include "common/ProcessLaunch.h"
#include "common/RegSettings.h"
#include "events/ExpEvents.h"
#include "jvxtest/Files.h"
#include "jvxtest/TestCa.h"
#include "ribbon/ToviExp.h"

using W = Jvx::CStringT<char16_t>;
namespace fs = std::filesystem;

namespace calbridgetest {
namespace {

// Drives the update check end to end: the fixture fixes the clock, the module path and the user's
// identity, then a real child process writes its working directory and arguments to a file that
// the tests poll. What passes between checks is the registry value lastCheckVersionTime, so tests
// set it before a call and read it back after. Refusals are seen through the recorded message
// boxes instead. The tests at the end need no launcher: they cover path helpers, the error message
// table and the time zone lookup.
int64_t g_llNow = 0;
// Takes no context, so the time it returns lives at namespace scope and not in the fixture.
int64_t FixedNow() {
  return g_llNow;
}

class UpdateCheckTest : public GlobalStateTest {
 protected:
  void SetUp() override {
    GlobalStateTest::SetUp();
    g_llNow = 1800000000;
    calbridge::CGlobalInfo::SetClockForTesting(&FixedNow);
    // The parent folder's name begins with "x64" on purpose: cutting the path at the first "x64"
    // found would give the wrong launcher folder.
    m_install = prefix() / "x64tools" / "Tovi Plugin";
    fs::create_directories(m_install / "x64");
    // Only the folder exists, no DLL is placed there; the path serves as text from which the
    // launcher's folder is worked out.
    m_pGlobal->SetModuleFileForTesting(
        W(Wide((m_install / "x64" / "calBridge64.dll").string()).c_str()));
    m_record = prefix() / "launcher.txt";
    // A child process inherits the environment, so this has to be set before any launch.
    setenv("JVX_LAUNCHER_RECORD", m_record.c_str(), 1);
    // Tests expect an exact number of boxes, so ones left from before must go.
    jvxwin::ClearMessageBoxHistory();
    m_pGlobal->GetResDll();
    BeUser(false, 1);
  }

  // Plays a user of the add-in's process: an administrator or not, with a token type.
  static void BeUser(bool bAdmin, int nElevationType) {
    jvxwin::SetSettingBool("isSystem", false);
    jvxwin::SetSettingBool("isAdmin", bAdmin);
    jvxwin::SetSettingInt("elevationType", nElevationType);
    // Must follow the three settings: an identity cached earlier would otherwise still be used.
    // The types are those of TOKEN_ELEVATION_TYPE: 1 default, 2 full, 3 limited.
    ResetProcessIdentityCache();
  }
  void TearDown() override {
    unsetenv("JVX_LAUNCHER_RECORD");
    ResetProcessIdentityCache();
    GlobalStateTest::TearDown();
  }

  // Puts the launcher beside the x64 folder, not in it. Without bSigned the copy stays as built,
  // which the refusal test relies on.
  void InstallLauncher(bool bSigned) {
    const fs::path exe = m_install / "addin_Starter.exe";
    fs::copy_file(CALBRIDGE_TEST_LAUNCHER, exe, fs::copy_options::overwrite_existing);
    if (bSigned) {
      auto ca = jvxtest::CTestCa::Create("Jvx Test DigiCert Root CA");
      ASSERT_TRUE(jvxtest::CTestCa::SignFile(exe, ca.Issue("Tovi Communications, Inc.")));
    }
  }

  // Writes the time as eight bytes, lowest first, whatever the host's byte order: 1800000000 is
  // 0x6B49D200 and is stored as 00 D2 49 6B 00 00 00 00. It returns void because ASSERT_TRUE needs
  // that.
  void StoreTime(int64_t llTime) {
    BYTE bytes[8];
    for (int i = 0; i < 8; ++i) {
      bytes[i] = static_cast<BYTE>(static_cast<uint64_t>(llTime) >> (8 * i));
    }
    ASSERT_TRUE(
        RegWriteBinary(HKEY_CURRENT_USER, PluginRegistryKey(), u"lastCheckVersionTime", bytes, 8));
  }
  // The inverse of StoreTime. The read's result is not looked at: the buffer starts as zeros, so a
  // read that leaves it untouched gives 0.
  int64_t StoredTime() {
    BYTE bytes[8] = {};
    RegReadBinary(HKEY_CURRENT_USER, PluginRegistryKey(), u"lastCheckVersionTime", bytes, 8);
    uint64_t n = 0;
    // Goes from the highest byte down, so each shift makes room for the next lower one.
    for (int i = 7; i >= 0; --i) {
      n = (n << 8) | bytes[i];
    }
    return static_cast<int64_t>(n);
  }

  // The launcher's record once it has written its last line (bounded wait).
  std::string WaitForRecord() {
    // The steady clock keeps the 20 second limit unaffected by changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      if (fs::exists(m_record)) {
        const std::string s = jvxtest::ReadFileBytes(m_record);
        // The file can be seen while it is still being written; waiting for the last line keeps a
        // partial record from being compared.
        if (s.find("end\n") != std::string::npos) {
          return s;
        }
      }
      std::this_thread::yield();
    }
    // Returned as text so that the caller's EXPECT_EQ fails and shows this in its message.
    return "(no record)";
  }

  // The whole record is compared, so an extra argument, another order or another working directory
  // fails too. The directory expected is the install folder, not its x64 subfolder.
  std::string Expected(const std::vector<std::string>& vecArgs) {
    std::string s = "cwd=" + m_install.string() + "\n";
    for (const std::string& a : vecArgs) {
      s += "arg=" + a + "\n";
    }
    return s + "end\n";
  }

  fs::path m_install;
  fs::path m_record;
};

TEST_F(UpdateCheckTest, ADayExactlyStartsNothingOneSecondMoreDoes) {
  InstallLauncher(true);
  StoreTime(g_llNow - 86400);
  m_pGlobal->CheckForUpdateIfDue();
  EXPECT_EQ(StoredTime(), g_llNow - 86400);  // nothing started: the time was not rewritten
  // With the clock at 1800000000 this stores 1799913599, one second past the limit, and the check
  // then replaces it with the current time.
  StoreTime(g_llNow - 86401);
  m_pGlobal->CheckForUpdateIfDue();
  EXPECT_EQ(StoredTime(), g_llNow);
  // A standard user without the three values: automatic update is off, so the check is forced.
  EXPECT_EQ(WaitForRecord(), Expected({"/CheckForceUpdate"}));
}

// The elapsed time is -1000 seconds, which must count as not due; the unchanged value shows that
// no check took place.
TEST_F(UpdateCheckTest, AStoredTimeInTheFuturePostpones) {
  InstallLauncher(true);
  StoreTime(g_llNow + 1000);
  m_pGlobal->CheckForUpdateIfDue();
  EXPECT_EQ(StoredTime(), g_llNow + 1000);
}

TEST_F(UpdateCheckTest, TheRibbonCommandPromptsAndStartsTheParentFoldersLauncher) {
  InstallLauncher(true);
  m_pGlobal->LaunchCheckForUpdateProcess(true, false);
  EXPECT_EQ(WaitForRecord(), Expected({"/CheckForUpdate", "/PromptUpToDate"}));
  EXPECT_TRUE(jvxwin::MessageBoxHistory().empty());
}

TEST_F(UpdateCheckTest, TheExplorersUpdateCommandStartsTheLauncherWithThePrompt) {
  InstallLauncher(true);
  jvxwin::CComObject<calbridge::CToviExp>* p = nullptr;
  ASSERT_EQ(jvxwin::CComObject<calbridge::CToviExp>::CreateInstance(&p), S_OK);
  // As in ATL, a new object starts without a reference; this pointer takes the first one and
  // destroys the object at the end of the test.
  jvxwin::CComPtr<ICustCtrl> spCtrl(static_cast<ICustCtrl*>(p));
  EXPECT_EQ(spCtrl->OnDefaultAction(jvxwin::CComBSTR(u"tvExpCmdCheckForUpdate")), S_OK);
  EXPECT_EQ(WaitForRecord(), Expected({"/CheckForUpdate", "/PromptUpToDate"}));
}

// Message 5207 is for nothing at the path; 5208 is for something there that is not accepted,
// including a folder with the launcher's name.
TEST_F(UpdateCheckTest, AMissingLauncherIsToldAsMissingAndAnUnsignedOneAsRefused) {
  // Each stores the time: a refused or missing launcher counts as a check too.
  const struct {
    const char* szName;
    std::function<void()> fnPlace;
    UINT nMessage;
  } cases[] = {
      {"missing", [] {}, 5207},
      {"unsigned", [this] { InstallLauncher(false); }, 5208},
      {"a_folder", [this] { fs::create_directory(m_install / "addin_Starter.exe"); }, 5208},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szName);
    std::error_code ec;
    // Clears what the previous case placed, be it a file or a folder.
    fs::remove_all(m_install / "addin_Starter.exe", ec);
    c.fnPlace();
    jvxwin::ClearMessageBoxHistory();
    // Reset for each case, so that finding g_llNow afterwards proves this call stored it and not
    // the one before.
    StoreTime(0);
    m_pGlobal->LaunchCheckForUpdateProcess(false, false);
    EXPECT_EQ(StoredTime(), g_llNow);
    const auto history = jvxwin::MessageBoxHistory();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(W(history[0].strText.c_str()), m_pGlobal->GetResourceLoader().GetString(c.nMessage));
    EXPECT_EQ(W(history[0].strCaption.c_str()), m_pGlobal->GetResourceLoader().GetString(5101));
    EXPECT_FALSE(history[0].strText.empty());
    EXPECT_FALSE(fs::exists(m_record));
  }
}

// -1: the value is missing.
void SetPolicy(HKEY hRoot, const char16_t* szName, int nValue) {
  // Removal matters because the matrix reuses the same keys: a value left by one case would leak
  // into the next.
  if (nValue < 0) {
    RegRemoveValue(hRoot, PluginRegistryKey(), szName);
  } else {
    ASSERT_TRUE(RegWriteDWORD(hRoot, PluginRegistryKey(), szName, static_cast<DWORD>(nValue)));
  }
}

// A zero in either autoUpdate value turns updates off for everyone. With both missing or nonzero
// an administrator has them on, whatever standardUserUpdate says, as in {true, 2, 1, 1, 0, true}.
// A standard user also needs standardUserUpdate present and nonzero; 5, 7 and 9 count the same as
// 1.
TEST_F(UpdateCheckTest, AdministratorAndStandardUserMatrix) {
  struct Case {
    bool bAdmin;
    int nElevation;
    int nMachine;
    int nUser;
    int nStandard;
    bool bEnabled;
  } kCases[] = {
      {true, 2, -1, -1, -1, true}, {true, 3, -1, -1, -1, true}, {true, 2, 0, -1, -1, false},
      {true, 3, -1, 0, 1, false},  {true, 2, 1, 1, 0, true},    {false, 1, -1, -1, -1, false},
      {false, 1, -1, -1, 1, true}, {false, 1, 0, -1, 1, false}, {false, 1, -1, 0, 1, false},
      {false, 1, 5, 7, 9, true},
  };
  for (const Case& c : kCases) {
    // The machine's policy is written by an elevated administrator.
    BeUser(true, 2);
    SetPolicy(HKEY_LOCAL_MACHINE, u"autoUpdate", c.nMachine);
    SetPolicy(HKEY_CURRENT_USER, u"autoUpdate", c.nUser);
    SetPolicy(HKEY_LOCAL_MACHINE, u"standardUserUpdate", c.nStandard);
    // Switched only after the policies are written, so that the question is asked as the case's
    // own user.
    BeUser(c.bAdmin, c.nElevation);
    EXPECT_EQ(m_pGlobal->IsAutoUpdateEnabled(), c.bEnabled)
        << c.bAdmin << c.nElevation << " " << c.nMachine << " " << c.nUser << " " << c.nStandard;
  }
}

// The counterpart of the standard user's forced check: here automatic update is on, so the plain
// argument is expected.
TEST_F(UpdateCheckTest, ADueCheckWithAutoUpdateOnAsksForAnUpdate) {
  InstallLauncher(true);
  BeUser(true, 3);
  m_pGlobal->CheckForUpdateIfDue();  // no stored time: due
  EXPECT_EQ(WaitForRecord(), Expected({"/CheckForUpdate"}));
}

TEST_F(UpdateCheckTest, TheLastExplorerClosingRunsADueCheck) {
  InstallLauncher(true);
  BeUser(true, 3);
  m_pGlobal->Init();
  jvxwin::CComObject<calbridge::CExpEventsMan>* p = nullptr;
  ASSERT_EQ(jvxwin::CComObject<calbridge::CExpEventsMan>::CreateInstance(&p), S_OK);
  // Keeps the object alive while the raw pointer p is used below.
  jvxwin::CComPtr<IExpEventsMan> spMan(static_cast<IExpEventsMan*>(p));
  // No explorer is left open: the state is ended and the due check runs.
  EXPECT_EQ(p->OnExplorerClose(nullptr), S_OK);
  EXPECT_EQ(m_pGlobal->GetProfileProxy(), nullptr);
  EXPECT_EQ(WaitForRecord(), Expected({"/CheckForUpdate"}));
}

TEST_F(UpdateCheckTest, ALauncherReplacedDuringTheCheckIsNotStarted) {
  InstallLauncher(true);
  static fs::path s_exe;
  // Assigned apart from the declaration because a static's initializer runs only once, while a
  // repeated test may have another folder. It is static so that the hook, which captures nothing,
  // can reach it.
  s_exe = m_install / "addin_Starter.exe";
  SetSignatureCheckHookForTesting([](bool bChecked) {
    if (!bChecked) {
      // Another file takes the launcher's name while the signed one is being checked.
      fs::remove(s_exe);
      jvxtest::WriteFileBytes(s_exe, "#!/bin/sh\nexit 0\n");
    }
  });
  m_pGlobal->LaunchCheckForUpdateProcess(false, false);
  // Removed before the assertions, so that a failing one cannot leave the hook set for later
  // tests.
  SetSignatureCheckHookForTesting(nullptr);
  EXPECT_FALSE(fs::exists(m_record));
  ASSERT_EQ(jvxwin::MessageBoxHistory().size(), 1u);
  EXPECT_EQ(W(jvxwin::MessageBoxHistory()[0].strText.c_str()),
            m_pGlobal->GetResourceLoader().GetString(5208));
}

// Only the last folder is looked at, and its case does not matter: "X64" is dropped, while
// "x64tools" and the x64 in the middle of "/opt/x64/tovi" stay.
TEST(LauncherFolder, OneTrailingX64ElementIsRemoved) {
  struct Case {
    const char16_t* szModule;
    const char16_t* szFolder;
  } kCases[] = {
      {u"C:\\Program Files\\Tovi\\x64\\calBridge64.dll", u"C:\\Program Files\\Tovi"},
      {u"C:\\x64tools\\Tovi\\X64\\calBridge64.dll", u"C:\\x64tools\\Tovi"},
      {u"C:\\x64tools\\Tovi\\calBridge64.dll", u"C:\\x64tools\\Tovi"},
      {u"/opt/x64/tovi/calBridge64.dll", u"/opt/x64/tovi"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(std::u16string(calbridge::LauncherFolderOf(W(c.szModule)).c_str()), c.szFolder);
  }
}

// Slashes of both kinds are stripped from the end of the path and the start of the element before
// one backslash is put between them. A null element leaves the path as it was.
TEST(AppendPathElement, OneBackslashBetween) {
  struct Case {
    const char16_t* szPath;
    const char16_t* szElement;
    const char16_t* szResult;
  } kCases[] = {
      {u"C:\\a\\", u"\\b.exe", u"C:\\a\\b.exe"},
      {u"C:\\a", u"b.exe", u"C:\\a\\b.exe"},
      {u"C:\\a//", u"//\\b", u"C:\\a\\b"},
  };
  for (const Case& c : kCases) {
    W s(c.szPath);
    AppendPathElement(s, c.szElement);
    EXPECT_EQ(std::u16string(s.c_str()), c.szResult);
  }
  W s(u"C:\\a");
  AppendPathElement(s, nullptr);
  EXPECT_EQ(std::u16string(s.c_str()), u"C:\\a");
}

// An id of 0 means there is nothing to show, as for codes 0 and 5; PopupError(0) accordingly opens
// no box. Different codes may share a message: 5003 and 100006000 both give 5119.
TEST_F(GlobalStateTest, PopupErrorTable) {
  const std::pair<int, UINT> kTable[] = {{1, 5107},    {2, 5105},         {3, 5106},   {4, 5108},
                                         {6, 5112},    {7, 5208},         {8, 5306},   {9, 5207},
                                         {10, 5327},   {777, 5104},       {999, 5109}, {3001, 5110},
                                         {5003, 5119}, {100006000, 5119}, {0, 0},      {5, 0}};
  for (const auto& [nCode, nId] : kTable) {
    EXPECT_EQ(calbridge::CGlobalInfo::ErrorMessageId(nCode), nId) << nCode;
  }
  m_pGlobal->GetResDll();
  jvxwin::ClearMessageBoxHistory();
  m_pGlobal->PopupError(0);
  EXPECT_TRUE(jvxwin::MessageBoxHistory().empty());
  m_pGlobal->PopupError(3001);
  const auto history = jvxwin::MessageBoxHistory();
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(W(history[0].strCaption.c_str()), m_pGlobal->GetResourceLoader().GetString(5101));
  EXPECT_EQ(W(history[0].strText.c_str()), m_pGlobal->GetResourceLoader().GetString(5110));
}

TEST_F(GlobalStateTest, TimeZonesByKeyName) {
  // Loaded first, since the lookups below search by registry key name, not by display name.
  m_pGlobal->LoadTimeZones();
  DYNAMIC_TIME_ZONE_INFORMATION tzi{};
  ASSERT_TRUE(m_pGlobal->FindTimeZone(W(u"W. Europe Standard Time"), tzi));
  EXPECT_EQ(std::u16string(tzi.TimeZoneKeyName), u"W. Europe Standard Time");
  EXPECT_FALSE(m_pGlobal->FindTimeZone(W(u"Nowhere Time"), tzi));
}

}  // namespace
}  // namespace calbridgetest
