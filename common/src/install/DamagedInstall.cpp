/*
 * Reports a broken installation to the user: TellDamagedInstallation logs the fault, then shows an
 * error box that holds the caller until it is dismissed. Its texts are compiled in, so they need
 * no resource library.
 */
#include "common/DamagedInstall.h"

#include <windows.h>

#include "common/AutoFunTrace.h"
#include "common/WLog.h"

const char16_t* DamagedInstallationCaption() {
  return u"Tovi Meetings";
}

const char16_t* DamagedInstallationText() {
  return u"Some files of Tovi Meetings for Outlook are damaged or missing, so it cannot work. "
         u"Please repair or reinstall Tovi Meetings for Outlook.";
}

void TellDamagedInstallation(HWND hOwner) {
  CAutoFunTrace trace(u"TellDamagedInstallation");
  CONSOLE_LOG(0) << u"the installation is damaged: its resource library cannot be read";
  MessageBoxW(hOwner, DamagedInstallationText(), DamagedInstallationCaption(),
              MB_OK | MB_ICONERROR);
}
