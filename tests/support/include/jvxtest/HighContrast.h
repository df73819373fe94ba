#pragma once
// For test programs over the window library (platform/dui) only.

#include <dui/PaintManager.h>
#include <win/window.h>

#include "jvxtest/Restore.h"

namespace jvxtest {

// The window library's high-contrast mode (forced or following the system) and its support,
// set back as they were when the guard goes.
struct HighContrastGuard {
  using Manager = DuiLib::CPaintManagerUI;
  ScopedRestore<decltype(&Manager::GetHighContrastForce), decltype(&Manager::SetHighContrastForce)>
      force{&Manager::GetHighContrastForce, &Manager::SetHighContrastForce};
  ScopedRestore<decltype(&Manager::IsHighContrastSupport),
                decltype(&Manager::SetHighContrastSupport)>
      support{&Manager::IsHighContrastSupport, &Manager::SetHighContrastSupport};
};

// The user turns the system's high contrast on or off while windows are open: the system's
// setting changes and every window is told, as the system tells them.
inline bool SwitchSystemHighContrast(bool bOn) {
  HIGHCONTRASTW hc{sizeof(HIGHCONTRASTW), bOn ? HCF_HIGHCONTRASTON : 0u, nullptr};
  return ::SystemParametersInfoW(SPI_SETHIGHCONTRAST, sizeof(hc), &hc,
                                 SPIF_UPDATEINIFILE | SPIF_SENDCHANGE) != FALSE;
}

}  // namespace jvxtest
