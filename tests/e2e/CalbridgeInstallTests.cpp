// calbridge-install's set-up refuses what it cannot install with a reason, and registers the add-in
// for the user as the mail client finds it.

#include <gtest/gtest.h>
#include <win/registry.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "CalbridgeInstall.h"
#include "jvxtest/TempDir.h"

namespace {

namespace fs = std::filesystem;

class CalbridgeInstall : public jvxtest::PrefixTest {
 protected:
  // Returned by value, so a case can spoil one field and leave the others usable.
  e2etest::CCalbridgeInstallOptions Options() const {
    e2etest::CCalbridgeInstallOptions options;
    options.strModules = JVX_OUT_X64_DIR;
    options.strRegistrar = CALBRIDGE_INSTALL_EXE;
    return options;
  }
  // True only if LoadBehavior exists as a DWORD and equals 3, that is connected (1) plus load at
  // start-up (2). A missing key, another value type or another number all give false.
  static bool AddinListed() {
    DWORD dwLoad = 0;
    DWORD cb = sizeof(dwLoad);
    return RegGetValueW(HKEY_CURRENT_USER,
                        u"Software\\Microsoft\\Office\\Outlook\\Addins\\CalBridge.OutlookConnector",
                        u"LoadBehavior", RRF_RT_REG_DWORD, nullptr, &dwLoad,
                        &cb) == ERROR_SUCCESS &&
           dwLoad == 3;
  }
};

TEST_F(CalbridgeInstall, RegistersTheAddinToLoadAtStart) {
  const e2etest::CCalbridgeInstallResult result = e2etest::InstallCalbridge(Options());
  ASSERT_TRUE(result.bOk) << result.strError;
  EXPECT_TRUE(fs::exists(result.strAddin));
  // The parent folder's own name is compared, so the add-in must lie directly in x64, with
  // planDesk64.dll beside it.
  EXPECT_EQ("x64", fs::path(result.strAddin).parent_path().filename());
  EXPECT_TRUE(fs::exists(fs::path(result.strAddin).parent_path() / "planDesk64.dll"));
  EXPECT_TRUE(fs::exists(result.strClientProgram));
  EXPECT_TRUE(AddinListed());
}

TEST_F(CalbridgeInstall, RefusesWhatItCannotInstallWithAReason) {
  struct Case {
    const char* szName;
    bool bNoModules;
    const char* szScenario;  // written into the prefix when not null
    // Only a fragment of strError, found by substring search.
    const char* szReason;
  };
  // "[1, 2]" parses as JSON but its root is an array, so it must meet the same refusal as the
  // broken text.
  const Case kCases[] = {
      {"no modules", true, nullptr, "cannot copy"},
      {"a scenario that is no JSON", false, "{ not json", "is no JSON object"},
      {"a scenario that is no object", false, "[1, 2]", "is no JSON object"},
  };
  for (const Case& c : kCases) {
    // Fresh options for each case, so one case's fault does not reach the next.
    e2etest::CCalbridgeInstallOptions options = Options();
    if (c.bNoModules) {
      options.strModules = (prefix() / "nothing here").string();
    }
    if (c.szScenario) {
      options.strScenario = (prefix() / "scenario.json").string();
      // The temporary stream closes at the end of this statement, so the text is on file before
      // the set-up runs.
      std::ofstream(options.strScenario) << c.szScenario;
    }
    const e2etest::CCalbridgeInstallResult result = e2etest::InstallCalbridge(options);
    EXPECT_FALSE(result.bOk) << c.szName;
    EXPECT_NE(std::string::npos, result.strError.find(c.szReason))
        << c.szName << ": " << result.strError;
    // The case without modules runs first, so no earlier case of this test can have listed the
    // add-in.
    if (c.bNoModules) {
      EXPECT_FALSE(AddinListed()) << "a set-up without modules lists nothing";
    }
  }
}

}  // namespace
