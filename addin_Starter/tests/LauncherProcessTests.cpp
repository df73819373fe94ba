// The launcher as the add-in starts it: its own process on the test's prefix, installed with the
// resource package and the installer library beside it. Each case runs with every launcher build
// the test is given: this tree's, and the 32-bit one whose folder JVX_LAUNCHER32_DIR names.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>

#include <win/folders.h>
#include <win/process.h>
#include <windows.h>

#include "LauncherProcessFixture.h"

namespace launchertest {
namespace {

TEST_P(LauncherProcess, InstallAndRemovalCallTheLibraryWithTheLaunchersFolder) {
  const fs::path dir = Install(1);
  EXPECT_EQ(0, Start(dir, u"/OutlookPluginInstall"));
  EXPECT_EQ(0, Start(dir, u"/OutlookPluginUninstall"));
  const std::vector<Json::Value> calls = Transcript("setuphooks.log");
  ASSERT_EQ(2u, calls.size());
  EXPECT_EQ("GreenInstallOutlookPlugin", calls[0]["call"].asString());
  EXPECT_EQ("GreenUninstallOutlookPlugin", calls[1]["call"].asString());
  for (const Json::Value& call : calls) {
    EXPECT_EQ(dir.string(), call["folder"].asString());  // no trailing separator
    EXPECT_EQ(GetParam().nBits, call["bits"].asInt());
    EXPECT_NE(static_cast<Json::Int64>(GetCurrentProcessId()), call["pid"].asInt64());
  }
}

TEST_P(LauncherProcess, WithoutTheLibraryOrItsExportsNothingIsCalled) {
  for (int nHooks : {0, 2}) {
    const fs::path dir = Install(nHooks);
    EXPECT_EQ(0, Start(dir, u"/OutlookPluginInstall")) << nHooks;
    EXPECT_EQ(0, Start(dir, u"OutlookPluginUninstall")) << nHooks;
  }
  for (const Json::Value& call : Transcript("setuphooks.log")) {
    EXPECT_NE("GreenInstallOutlookPlugin", call["call"].asString());
    EXPECT_NE("GreenUninstallOutlookPlugin", call["call"].asString());
  }
}

TEST_P(LauncherProcess, AnUnattendedCheckInstallsTheVerifiedPackageWithTheSystemsInstaller) {
  const fs::path dir = Install(0);
  char16_t szSystem[MAX_PATH] = {};
  ASSERT_GT(GetSystemDirectoryW(szSystem, MAX_PATH), 0u);
  const fs::path system = jvxwin::NativePath(szSystem);
  fs::create_directories(system);
  fs::copy_file(JVX_HOSTS_OUT_DIR "/msiexec/msiexec.exe", system / "msiexec.exe");
  fs::copy_file(JVX_HOSTS_OUT_DIR "/msiexec/msiexec.exe", Folder() / "msiexec.exe");
  AddPackage("5.17.11.msi");
  AddPackage("5.17.9.msi");
  WriteVersionJson(R"({"version":"5.17.11","installer":"5.17.11.msi"})");
  // No driver: the window takes its default button, the install.
  EXPECT_EQ(1, Start(dir, u"/CheckForUpdate"));
  EXPECT_FALSE(Has("5.17.9.msi"));
  const std::vector<Json::Value> runs = WaitForTranscript("msiexec.log");
  ASSERT_EQ(1u, runs.size());
  EXPECT_EQ((system / "msiexec.exe").string(), runs[0]["program"].asString());
  EXPECT_TRUE(runs[0]["opened"].asBool());
  // The launcher has ended by now: the installer holds the sealed copy it was given itself.
  EXPECT_TRUE(runs[0]["sealed"].asBool());
  // Up to date now: a second check offers nothing and asks no one.
  RegisterAddin("5.17.11.0");
  EXPECT_EQ(0, Start(dir, u"/CheckForUpdate"));
  EXPECT_EQ(1u, Transcript("msiexec.log").size());
}

INSTANTIATE_TEST_SUITE_P(Builds,
                         LauncherProcess,
                         ::testing::ValuesIn(LauncherBuilds()),
                         [](const ::testing::TestParamInfo<LauncherBuild>& info) {
                           return info.param.name;
                         });

}  // namespace
}  // namespace launchertest
