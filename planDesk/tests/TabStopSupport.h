#pragma once
// The controls of a window that Tab should stop at, for the tests that walk a window by Tab, and
// the checks the property tests make of them: Tab reaches each and Shift+Tab goes back the same
// way, and each, scrolled into view, takes a click.

#include <UIlib.h>
#include <dui/Automation.h>
#include <win/utf.h>

#include <algorithm>
#include <set>
#include <string>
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

inline std::string ControlName(const DuiLib::CControlUI* p) {
  const std::u16string strName(p->GetName().GetData());
  return strName.empty() ? jvxwin::Utf16ToUtf8(p->GetClass()) : jvxwin::Utf16ToUtf8(strName);
}

// The names of the Tab stops that Tab, from the first around the window, does not focus; then,
// where Shift+Tab does not retrace Tab's way back, the step it takes instead.
inline std::vector<std::string> UntabbedStops(DuiLib::Automation::CSession& s) {
  std::vector<DuiLib::CControlUI*> vecStops;
  CollectTabStops(s.GetManager()->GetRoot(), vecStops);
  std::vector<DuiLib::CControlUI*> vecWay;
  if (!vecStops.empty()) {
    s.GetManager()->SetFocus(vecStops.front());
    for (size_t i = 0; i < vecStops.size() + 2; ++i) {
      vecWay.push_back(s.GetManager()->GetFocus());
      s.Key(VK_TAB);
    }
  }
  std::vector<std::string> vecMissed;
  const std::set<DuiLib::CControlUI*> setSeen(vecWay.begin(), vecWay.end());
  for (DuiLib::CControlUI* p : vecStops) {
    if (setSeen.count(p) == 0) {
      vecMissed.push_back(ControlName(p));
    }
  }
  if (vecWay.size() > 1 && vecMissed.empty()) {
    s.GetManager()->SetFocus(vecWay.back());
    for (size_t i = vecWay.size() - 1; i > 0; --i) {
      s.Key(VK_TAB, MOD_SHIFT);
      DuiLib::CControlUI* pNow = s.GetManager()->GetFocus();
      if (pNow != vecWay[i - 1]) {
        const auto name = [](DuiLib::CControlUI* p) { return p ? ControlName(p) : "nothing"; };
        vecMissed.push_back("Shift+Tab from " + name(vecWay[i]) + " to " + name(pNow) +
                            ", not back to " + name(vecWay[i - 1]));
        break;
      }
    }
  }
  return vecMissed;
}

// Scrolls each container around the control that scrolls, innermost first, as far as it takes
// to show the control in the container's shown part, as a user drags the bars.
inline void ScrollIntoView(DuiLib::CControlUI* pControl) {
  for (DuiLib::CControlUI* p = pControl->GetParent(); p; p = p->GetParent()) {
    auto* pContainer = static_cast<DuiLib::CContainerUI*>(p->GetInterface(u"Container"));
    DuiLib::CScrollBarUI* pBar = pContainer ? pContainer->GetVerticalScrollBar() : nullptr;
    if (!pBar || !pBar->IsVisible()) {
      continue;
    }
    const RECT rcBox = pContainer->GetPos();
    const RECT rcInset = pContainer->GetInset();
    const LONG nTop = rcBox.top + rcInset.top;
    const LONG nBottom = rcBox.bottom - rcInset.bottom;
    const RECT rc = pControl->GetPos();
    SIZE szPos = pContainer->GetScrollPos();
    if (rc.bottom > nBottom) {
      szPos.cy += std::min(rc.bottom - nBottom, rc.top - nTop);
    } else if (rc.top < nTop) {
      szPos.cy -= nTop - rc.top;
    } else {
      continue;
    }
    pContainer->SetScrollPos(szPos);
  }
}

// Scrolled into view, the control is on the window and a click at its centre lands on it.
inline bool TakesAClickInView(DuiLib::Automation::CSession& s, DuiLib::CControlUI* pControl) {
  ScrollIntoView(pControl);
  const RECT rc = pControl->GetPos();
  if (rc.right <= rc.left || rc.bottom <= rc.top) {
    return false;
  }
  RECT rcClient{};
  ::GetClientRect(s.GetHWND(), &rcClient);
  const POINT pt{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
  if (pt.x < rcClient.left || pt.x >= rcClient.right || pt.y < rcClient.top ||
      pt.y >= rcClient.bottom) {
    return false;
  }
  for (DuiLib::CControlUI* pHit = s.GetManager()->FindControl(pt); pHit; pHit = pHit->GetParent()) {
    if (pHit == pControl) {
      return true;
    }
  }
  return false;
}

// A double click on the control, as the system sends one: a click, then the second press at the
// same point as a double click, and its release.
inline bool DoubleClickControl(DuiLib::Automation::CSession& s, DuiLib::CControlUI* pControl) {
  const RECT rc = pControl->GetPos();
  const LPARAM lPoint = MAKELONG((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
  if (!s.ClickControl(pControl)) {
    return false;
  }
  if (::IsWindow(s.GetHWND())) {
    ::SendMessageW(s.GetHWND(), WM_LBUTTONDBLCLK, 0x0001 /* the left button held */, lPoint);
    ::SendMessageW(s.GetHWND(), WM_LBUTTONUP, 0, lPoint);
  }
  return true;
}

// The names of the Tab stops that, scrolled into view, a click does not reach.
inline std::vector<std::string> UnclickableStops(DuiLib::Automation::CSession& s) {
  std::vector<DuiLib::CControlUI*> vecStops;
  CollectTabStops(s.GetManager()->GetRoot(), vecStops);
  std::vector<std::string> vecMissed;
  for (DuiLib::CControlUI* p : vecStops) {
    if (!TakesAClickInView(s, p)) {
      vecMissed.push_back(ControlName(p));
    }
  }
  return vecMissed;
}

}  // namespace dialogtest
