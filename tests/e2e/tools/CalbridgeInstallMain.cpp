// calbridge-install [--modules=DIR] [--scenario=FILE] [--client-version=a.b.c.d]
// Installs the mail add-in into $JVX_PREFIX as an installation does, with the meeting client
// beside it; prints the installed add-in and client. DIR defaults to the folder of the built
// modules. `calbridge-install --dll-install=DLL` registers one module for the user (the step
// the installation runs in a process of its own).
#include <win/prefix.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "CalbridgeInstall.h"

int main(int argc, char** argv) {
  e2etest::CCalbridgeInstallOptions options;
  options.strModules = JVX_OUT_X64_DIR;
  options.strRegistrar = "/proc/self/exe";
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.rfind("--dll-install=", 0) == 0) {
      const long hr = e2etest::RegisterModuleForUser(std::string(arg.substr(14)));
      if (hr != 0) {
        std::fprintf(stderr, "calbridge-install: DllInstall failed: 0x%08lX\n",
                     static_cast<unsigned long>(hr) & 0xFFFFFFFFul);
        return 1;
      }
      return 0;
    }
    if (arg.rfind("--modules=", 0) == 0) {
      options.strModules = std::string(arg.substr(10));
    } else if (arg.rfind("--scenario=", 0) == 0) {
      options.strScenario = std::string(arg.substr(11));
    } else if (arg.rfind("--client-version=", 0) == 0) {
      options.strClientVersion = std::string(arg.substr(17));
    } else {
      std::fprintf(stderr, "calbridge-install: unknown argument %s\n", argv[i]);
      return 2;
    }
  }
  if (jvxwin::PrefixRoot().empty()) {
    std::fprintf(stderr, "calbridge-install: JVX_PREFIX is not set\n");
    return 2;
  }
  const e2etest::CCalbridgeInstallResult result = e2etest::InstallCalbridge(options);
  if (!result.bOk) {
    std::fprintf(stderr, "calbridge-install: %s\n", result.strError.c_str());
    return 1;
  }
  std::printf("add-in: %s\nmeeting client: %s\nthe desktop's time zone: %s\n",
              result.strAddin.c_str(), result.strClientProgram.c_str(),
              jvxwin::SettingString("timeZone", "").c_str());
  return 0;
}
