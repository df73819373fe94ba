#pragma once
// For test programs over the window library (platform/dui) only.

#include <dui/PaintManager.h>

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

}  // namespace jvxtest
