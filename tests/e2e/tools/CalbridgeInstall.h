#pragma once
// Sets up the current prefix ($JVX_PREFIX) the way an installation of the mail add-in leaves a
// desktop: the add-in, the scheduling server and the resource library in the "x64" folder of a
// program folder, the add-in registered for the user by its own DllInstall (run in a process of
// its own) and listed to load at the mail client's start, the desktop's time zone, the daily
// update check not due, and the meeting client installed and signed (not started) with the
// scenario it answers by.

#include <string>

namespace e2etest {

struct CCalbridgeInstallOptions {
  // The folder holding the built "calBridge64.dll", "planDesk64.dll" and "koprc.dll".
  std::string strModules;
  // The meeting client's scenario (a JSON file); empty: none written.
  std::string strScenario;
  // The meeting client's version; one that knows pre-scheduling.
  std::string strClientVersion = "7.2.0.0";
  // The program that registers the add-in in its own process: run as `PROGRAM --dll-install=DLL`
  // (calbridge-install itself).
  std::string strRegistrar;
};

struct CCalbridgeInstallResult {
  bool bOk = false;
  std::string strError;
  std::string strAddin;          // the installed calBridge64.dll
  std::string strClientProgram;  // the installed meeting client
};

CCalbridgeInstallResult InstallCalbridge(const CCalbridgeInstallOptions& options);

// Loads the module and calls its DllInstall(TRUE, "user") in this process; its HRESULT, or
// E_FAIL when the module or the entry point cannot be found.
long RegisterModuleForUser(const std::string& strDll);

}  // namespace e2etest
