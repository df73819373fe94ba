#pragma once
// Who the plug-in's process runs as: the System account, an elevated administrator, a limited
// token, a standard user; and the desktop shell's process, whose user is the signed-in user.

#include <win/types.h>

#include "jvxkit/JvxString.h"

enum EElevationType {
  kElevationUnknown = 0,   // the token could not be read; asked again next time
  kElevationSystem = 1,    // runs as the account named "System"
  kElevationFull = 2,      // elevated, or a default token of an administrator
  kElevationLimited = 3,   // an administrator's filtered token
  kElevationStandard = 4,  // a default token of a user who is no administrator
};

// The elevation of the process, cached once known.
int GetElevationType();
// The id of the "explorer.exe" of this session (cached; bRefresh looks again); 0 when none.
DWORD GetExplorerProcessID(bool bRefresh);
// A primary token of the shell's process, or null; the caller closes it.
HANDLE GetExplorerToken();
// The account name of the process's user (cached once read); empty when it cannot be read.
Jvx::CStringT<char16_t> GetProcessUserName();
bool IsSystemAccount();
bool IsVistaOrLater();
// Forgets the cached shell id, elevation and user name (a changed desktop, or a test).
void ResetProcessIdentityCache();
