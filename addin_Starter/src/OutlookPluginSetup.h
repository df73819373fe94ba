#pragma once
// Installing and removing the add-in: the installer library beside the launcher does the work,
// told the launcher's folder.

#include "jvxkit/JvxString.h"

#if defined(__i386__)
#define SETUPHOOKS_CALL __attribute__((stdcall))
#else
#define SETUPHOOKS_CALL
#endif

// The exports of "SetupHooks.dll": the launcher's folder without a trailing separator.
using PFN_GreenOutlookPlugin = void(SETUPHOOKS_CALL*)(const char16_t* szFolder);

int RunOutlookPluginInstall();
int RunOutlookPluginUninstall();
// The launcher's own path with its file name replaced by "SetupHooks.dll"; false when the
// launcher's path cannot be had.
bool GetSetupHooksPath(Jvx::CStringT<char16_t>& strPath);
// The launcher's folder with its trailing separator; false when its path cannot be had.
bool GetLauncherFolder(Jvx::CStringT<char16_t>& strFolder);
// For tests that run the launcher's jobs in their own process: the folder GetLauncherFolder
// answers instead of the program's (with its trailing separator); null goes back to the program's.
void SetLauncherFolderForTesting(const char16_t* szFolder);
