#pragma once
// The launcher's entry: start-up, the one job its command line names, shut-down.

#include <win/types.h>

#include "jvxkit/JvxString.h"

// The jobs Run chooses from. A job this build does not carry is null: its verb is still taken
// (so a later verb cannot run instead) and ends with 0.
struct CLauncherJobs {
  int (*pfnCheckForUpdate)(const Jvx::CStringT<char16_t>& strCmdLine) = nullptr;
  int (*pfnLyncCheckForUpdate)() = nullptr;
  int (*pfnLyncInvite)(const Jvx::CStringT<char16_t>& strCmdLine) = nullptr;
  int (*pfnInstall)() = nullptr;
  int (*pfnUninstall)() = nullptr;
  int (*pfnRegisterSipHandler)() = nullptr;
  int (*pfnUnregisterSipHandler)() = nullptr;
  int (*pfnHandleSipUrl)(const Jvx::CStringT<char16_t>& strCmdLine) = nullptr;
};

// The jobs of this build.
CLauncherJobs LauncherJobs();

int Run(const Jvx::CStringT<char16_t>& strCmdLine, const CLauncherJobs& jobs);
int Run(const Jvx::CStringT<char16_t>& strCmdLine);

class CResourceLoader;

// The resource library of the process, published at start-up; null when it is not loaded.
HMODULE LauncherResourceModule();
const CResourceLoader* LauncherResources();

// Start-up steps 6 and 7: the resource library from the folder (null: the program's own), the
// string bank on it and the resource language; and its release at shut-down.
bool StartLauncherResources(const char16_t* szFolder);
void StopLauncherResources();

int wWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPWSTR lpCmdLine, int nShowCmd);

// The text behind the program name of a Windows command line, by the Windows rules (a quoted
// name runs to its closing quote, else to the first space or tab; the blanks after it go).
Jvx::CStringT<char16_t> CommandLineAfterProgram(const char16_t* szCommandLine);
