// The module-load guard of the launcher started as its own process: a library planted beside a
// launcher outside Program Files, one loaded later, the sharing service's elevated start, the
// machine's crypto providers, and the cases in which the guard stays off or asks no one.

#include <gtest/gtest.h>

#include <cstdlib>

#include <win/folders.h>
#include <win/process.h>
#include <windows.h>

#include "DllHackCheck.h"
#include "LauncherProcessFixture.h"

namespace launchertest {
namespace {

constexpr char kPrompt[] =
    " from an unknown publisher. Are you sure you want to run this software?";

class GuardProcess : public LauncherProcess {
 protected:
  void TearDown() override {
    unsetenv("JVX_DUI_SCRIPT");
    LauncherProcess::TearDown();
  }

  // This build's installer library (its bitness is the launcher's).
  fs::path HooksLibrary() const {
    const LauncherBuild& b = GetParam();
    return (b.nBits == 32 ? b.folder / "hosts" / "setuphooks"
                          : fs::path(JVX_HOSTS_OUT_DIR) / "setuphooks") /
           "SetupHooks.dll";
  }

  // The launcher and its resources, signed by the maker, in a folder outside Program Files.
  fs::path InstallOutside(bool bHooks, bool bSignHooks) {
    const fs::path dir = prefix() / "Apps" / "Tovi Meetings";
    fs::create_directories(dir);
    fs::copy_file(GetParam().folder / "addin_Starter.exe", dir / "addin_Starter.exe");
    fs::copy_file(fs::path(LAUNCHER_KOPRC_DIR) / "koprc.dll", dir / "koprc.dll");
    EXPECT_TRUE(jvxtest::CTestCa::SignFile(dir / "addin_Starter.exe", m_maker));
    EXPECT_TRUE(jvxtest::CTestCa::SignFile(dir / "koprc.dll", m_maker));
    if (bHooks) {
      fs::copy_file(HooksLibrary(), dir / "SetupHooks.dll");
      if (bSignHooks) {
        EXPECT_TRUE(jvxtest::CTestCa::SignFile(dir / "SetupHooks.dll", m_maker));
      }
    }
    return dir;
  }

  // An unsigned copy of a library the launcher links, which its folder's search finds first.
  void PlantBeside(const fs::path& dir) {
    fs::copy_file(GetParam().folder / "libstrbank.so", dir / "libstrbank.so");
  }

  void Answer(const char* szAnswer) {
    const fs::path script = prefix() / "guard-script.json";
    WriteFile(script, std::string(R"({"messageBoxes": [")") + szAnswer + "\"]}");
    setenv("JVX_DUI_SCRIPT", script.c_str(), 1);
  }

  // A machine value in both registry views, so a launcher of either bitness reads it.
  void MachineValue(const char16_t* szKey,
                    const char16_t* szName,
                    DWORD dwType,
                    const void* pData,
                    DWORD cb) {
    for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
      HKEY hKey = nullptr;
      ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, szKey, 0, nullptr, 0,
                                               KEY_ALL_ACCESS | view, nullptr, &hKey, nullptr));
      ASSERT_EQ(ERROR_SUCCESS,
                RegSetValueExW(hKey, szName, 0, dwType, static_cast<const BYTE*>(pData), cb));
      RegCloseKey(hKey);
    }
  }
  void MachineDword(const char16_t* szKey, const char16_t* szName, DWORD dwValue) {
    MachineValue(szKey, szName, REG_DWORD, &dwValue, sizeof(dwValue));
  }
  // A crypto provider the machine names by absolute path.
  fs::path AddCryptoProvider() {
    const fs::path path = prefix() / "Temp" / "provider.so";
    fs::create_directories(path.parent_path());
    fs::copy_file(HooksLibrary(), path);
    const std::u16string strPath = jvxwin::Utf8ToUtf16(path.string());
    MachineValue(u"SOFTWARE\\Microsoft\\Cryptography\\Defaults\\Provider\\Test Provider",
                 u"Image Path", REG_SZ, strPath.c_str(),
                 static_cast<DWORD>((strPath.size() + 1) * sizeof(char16_t)));
    return path;
  }

  std::vector<Json::Value> Boxes() const {
    std::vector<Json::Value> boxes;
    for (const Json::Value& line : Transcript("duidriver.log")) {
      if (line["kind"].asString() == "messagebox") {
        boxes.push_back(line);
      }
    }
    return boxes;
  }
  size_t InstallCalls() const {
    size_t n = 0;
    for (const Json::Value& call : Transcript("setuphooks.log")) {
      n += call["call"].asString() == "GreenInstallOutlookPlugin" ? 1 : 0;
    }
    return n;
  }
  std::string LogText() const {
    const std::string bytes =
        ReadFile(fs::path(jvxwin::NativePath(HackCheckLogFolder())) / "appsafecheck.txt");
    std::string text;  // the lines are ASCII here: every second byte is 0
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
      EXPECT_EQ(0, bytes[i + 1]);
      text += bytes[i];
    }
    return text;
  }

  // Starts the launcher through the sharing service.
  int StartThroughSharingService(const fs::path& sharesvc,
                                 const fs::path& dir,
                                 const std::u16string& strArgs) {
    return RunLine(u"\"" + jvxwin::Utf8ToUtf16(sharesvc.string()) + u"\" \"" +
                   jvxwin::Utf8ToUtf16((dir / "addin_Starter.exe").string()) + u"\" " + strArgs);
  }
  fs::path InstallSharingService(bool bSigned) {
    const fs::path path = prefix() / "Program Files" / "Tovi" / "Sharing" / "ShareSvc.exe";
    fs::create_directories(path.parent_path());
    fs::copy_file(SHARESVC_PROGRAM, path, fs::copy_options::overwrite_existing);
    fs::remove(path.string() + ".p7s");
    if (bSigned) {
      EXPECT_TRUE(jvxtest::CTestCa::SignFile(path, m_maker));
    }
    return path;
  }
};

TEST_P(GuardProcess, APlantedLibraryAtStartUpIsPromptedAndNoEndsTheLauncher) {
  const fs::path dir = InstallOutside(true, true);
  PlantBeside(dir);
  Answer("no");
  EXPECT_EQ(0, Start(dir, u"/OutlookPluginInstall"));
  const std::vector<Json::Value> boxes = Boxes();
  ASSERT_EQ(1u, boxes.size());
  EXPECT_EQ(std::string("addin_Starter.exe is using libstrbank.so") + kPrompt,
            boxes[0]["text"].asString());
  EXPECT_EQ("Tovi Meetings", boxes[0]["caption"].asString());
  EXPECT_EQ(IDNO, boxes[0]["answer"].asInt());
  EXPECT_EQ(0u, InstallCalls());  // the job never ran
  EXPECT_EQ("", LogText());

  // Yes lets it run; the maker's signed library then installs.
  Answer("yes");
  EXPECT_EQ(0, Start(dir, u"/OutlookPluginInstall"));
  EXPECT_EQ(2u, Boxes().size());
  EXPECT_EQ(1u, InstallCalls());
}

TEST_P(GuardProcess, AnUnsignedLibraryLoadedLaterFailsAndIsLoggedWithoutAPrompt) {
  const fs::path dir = InstallOutside(true, false);
  EXPECT_EQ(0, Start(dir, u"/OutlookPluginInstall"));
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(0u, InstallCalls());
  const std::string log = LogText();
  const std::string head = (dir / "SetupHooks.dll").string() + " loaded by " +
                           (fs::canonical(dir) / "addin_Starter.exe").string() + "(";
  EXPECT_EQ(0u, log.find(head)) << log;
  const std::string tail = ") didn't pass the verification, error code 2148204800\n";
  ASSERT_GT(log.size(), head.size() + tail.size()) << log;
  EXPECT_EQ(tail, log.substr(log.size() - tail.size())) << log;
  const std::string pid = log.substr(head.size(), log.size() - head.size() - tail.size());
  EXPECT_EQ(std::string::npos, pid.find_first_not_of("0123456789")) << log;
  // The next start empties the log.
  fs::remove(dir / "SetupHooks.dll");
  EXPECT_EQ(0, Start(dir, u"/OutlookPluginInstall"));
  EXPECT_EQ("", LogText());
}

TEST_P(GuardProcess, UnderProgramFilesAnUnsignedLibraryIsAccepted) {
  const fs::path dir = Install(1);  // unsigned launcher and library under Program Files
  PlantBeside(dir);
  EXPECT_EQ(0, Start(dir, u"/OutlookPluginInstall"));
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(1u, InstallCalls());
  EXPECT_EQ("", LogText());
}

TEST_P(GuardProcess, OnWindows7TheGuardIsOffAndWithoutADesktopNoOneIsAsked) {
  const fs::path dir = InstallOutside(true, false);
  PlantBeside(dir);
  const char16_t* szVersion = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
  MachineDword(szVersion, u"CurrentMajorVersionNumber", 6);
  MachineDword(szVersion, u"CurrentMinorVersionNumber", 1);
  EXPECT_EQ(0, Start(dir, u"/OutlookPluginInstall"));
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(1u, InstallCalls());  // nothing checked, the unsigned library ran

  // Windows 8: armed. A non-interactive station ends the launcher at the planted library.
  MachineDword(szVersion, u"CurrentMinorVersionNumber", 2);
  ASSERT_TRUE(jvxwin::SetSettingBool("interactiveStation", false));
  Answer("yes");
  EXPECT_EQ(0, Start(dir, u"/OutlookPluginInstall"));
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(1u, InstallCalls());
}

TEST_P(GuardProcess, TheSharingServicesElevatedLauncherRefusesAnUnsignedProvider) {
  const fs::path dir = Install(1);
  const fs::path provider = AddCryptoProvider();
  ASSERT_TRUE(jvxwin::SetSettingInt("elevationType", 2));
  // Not started by the service: an unsigned library from elsewhere is accepted.
  EXPECT_EQ(0, Start(dir, u"/OutlookPluginInstall"));
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(1u, InstallCalls());
  // A service that is not the maker's counts as none.
  EXPECT_EQ(
      0, StartThroughSharingService(InstallSharingService(false), dir, u"/OutlookPluginInstall"));
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(2u, InstallCalls());

  // The signed service: the provider, loaded before the watch began, is asked about at start-up
  // (never refused through the notification), and No ends the launcher.
  Answer("no");
  const fs::path sharesvc = InstallSharingService(true);
  EXPECT_EQ(0, StartThroughSharingService(sharesvc, dir, u"/OutlookPluginInstall"));
  const std::vector<Json::Value> boxes = Boxes();
  ASSERT_EQ(1u, boxes.size());
  EXPECT_EQ(std::string("addin_Starter.exe is using provider.so") + kPrompt,
            boxes[0]["text"].asString());
  EXPECT_EQ(2u, InstallCalls());
  EXPECT_EQ("", LogText());

  // The machine's policy turns the check off.
  MachineDword(u"SOFTWARE\\Policies\\Tovi\\Tovi Meetings\\General", u"Disable3rdModuleVerify", 1);
  EXPECT_EQ(0, StartThroughSharingService(sharesvc, dir, u"/OutlookPluginInstall"));
  EXPECT_EQ(1u, Boxes().size());
  EXPECT_EQ(3u, InstallCalls());
}

INSTANTIATE_TEST_SUITE_P(Builds,
                         GuardProcess,
                         ::testing::ValuesIn(LauncherBuilds()),
                         [](const ::testing::TestParamInfo<LauncherBuild>& info) {
                           return info.param.name;
                         });

}  // namespace
}  // namespace launchertest
