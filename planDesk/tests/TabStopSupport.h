#pragma once
// The controls of a window that Tab should stop at, for the tests that walk a window by Tab.

#include <UIlib.h>

#include <vector>

namespace dialogtest {

// The enabled, visible controls Tab stops at, in the tree's order.
inline void CollectTabStops(DuiLib::CControlUI* p, std::vector<DuiLib::CControlUI*>& vec) {
  if (!p || !p->IsVisible()) {
    return;
  }
  if (p->IsEnabled() && p->IsTabStop()) {
    vec.push_back(p);
  }
  if (auto* pContainer = static_cast<DuiLib::CContainerUI*>(p->GetInterface(u"Container"))) {
    for (int i = 0; i < pContainer->GetCount(); ++i) {
      CollectTabStops(pContainer->GetItemAt(i), vec);
    }
  }
}

}  // namespace dialogtest
