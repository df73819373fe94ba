#pragma once
// The launcher as the add-in starts it: its own process on the test's prefix, installed with the
// resource package (and the installer library) beside it, once per launcher build: this tree's,
// and the 32-bit one whose folder JVX_LAUNCHER32_DIR names.

#include <cstdlib>
#include <ostream>

#include <win/folders.h>
#include <win/process.h>
#include <windows.h>

#include "LauncherFixture.h"

namespace launchertest {

struct LauncherBuild {
  std::string name;
  fs::path folder;  // holds addin_Starter.exe and SetupHooks.dll of the build
  int nBits;
};

inline void PrintTo(const LauncherBuild& build, std::ostream* os) {
  *os << build.name;
}

// The same cases whatever the environment, since ctest lists them once: the 32-bit launcher's
// are skipped when no folder is named.
inline std::vector<LauncherBuild> LauncherBuilds() {
  const char* sz = std::getenv("JVX_LAUNCHER32_DIR");
  return {{"native", fs::path(LAUNCHER_PROGRAM).parent_path(), static_cast<int>(sizeof(void*) * 8)},
          {"i386", sz ? sz : "", 32}};
}

class LauncherProcess : public LauncherPrefixTest,
                        public ::testing::WithParamInterface<LauncherBuild> {
 protected:
  void SetUp() override {
    if (GetParam().folder.empty()) {
      GTEST_SKIP() << "no 32-bit launcher named (JVX_LAUNCHER32_DIR)";
    }
    LauncherPrefixTest::SetUp();
  }

  // The launcher installed as the product ships it; bHooks: 0 none, 1 the library, 2 one without
  // the exports.
  fs::path Install(int nHooks) {
    const LauncherBuild& b = GetParam();
    const fs::path dir = prefix() / "Program Files (x86)" / "Tovi Meetings";
    fs::create_directories(dir);
    fs::copy_file(b.folder / "addin_Starter.exe", dir / "addin_Starter.exe",
                  fs::copy_options::overwrite_existing);
    fs::copy_file(fs::path(LAUNCHER_KOPRC_DIR) / "koprc.dll", dir / "koprc.dll",
                  fs::copy_options::overwrite_existing);
    fs::remove(dir / "SetupHooks.dll");
    const fs::path hooks = b.nBits == 32 ? b.folder / "hosts" / "setuphooks"
                                         : fs::path(JVX_HOSTS_OUT_DIR) / "setuphooks";
    if (nHooks == 1) {
      fs::copy_file(hooks / "SetupHooks.dll", dir / "SetupHooks.dll");
    } else if (nHooks == 2) {
      fs::copy_file(hooks / "noexport" / "SetupHooks.dll", dir / "SetupHooks.dll");
    }
    return dir;
  }

  // Starts the launcher from another working directory and waits (bounded) for its exit code.
  int Start(const fs::path& dir, const std::u16string& strArgs) {
    return RunLine(u"\"" + jvxwin::Utf8ToUtf16((dir / "addin_Starter.exe").string()) + u"\" " +
                   strArgs);
  }

  // Starts a command line from another working directory and waits (bounded) for its exit code.
  int RunLine(std::u16string strLine) {
    const fs::path cwd = prefix() / "elsewhere";
    fs::create_directories(cwd);
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    const std::u16string strCwd = jvxwin::Utf8ToUtf16(cwd.string());
    if (!CreateProcessW(nullptr, strLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        strCwd.c_str(), &si, &pi)) {
      ADD_FAILURE() << "not started: " << GetLastError();
      return -100;
    }
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(pi.hProcess, 60000));
    DWORD dwCode = 0;
    GetExitCodeProcess(pi.hProcess, &dwCode);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return static_cast<int>(dwCode);
  }
};

}  // namespace launchertest
