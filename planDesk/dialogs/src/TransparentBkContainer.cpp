// The transparent container: the pop-up's bubble behind the children.

#include "dialogs/TransparentBkContainer.h"

#include <common/AutoFunTrace.h>

#include <algorithm>

namespace {

// Paints a container's children over a background drawn by its owner. DoPaint limits the update
// area to the control, lets m_pOwner draw the background, and then puts the children, the scroll
// bars and the focus frame on top, in that order. In high contrast or without an owner, the
// standard container painting does it all. Intersect reports whether two rectangles share an area;
// ones that merely touch do not.
bool Intersect(const RECT& a, const RECT& b, RECT& out) {
  out = RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
             std::min(a.bottom, b.bottom)};
  return out.left < out.right && out.top < out.bottom;
}

}  // namespace

LPVOID CTransparentBkContainer::GetInterface(LPCTSTR pstrName) {
  if (pstrName && DuiLib::CDuiString(pstrName) == DuiLib::CDuiString(u"TransparentContainer")) {
    return this;
  }
  return CVerticalLayoutUI::GetInterface(pstrName);
}

void CTransparentBkContainer::DoPaint(HDC hDC, const RECT& rcPaint) {
  CAutoFunTrace trace(u"CTransparentBkContainer::DoPaint");
  RECT rcTemp{};
  if (!Intersect(rcPaint, m_rcItem, rcTemp)) {
    return;
  }
  if (DuiLib::CPaintManagerUI::IsHighContrast() || !m_pOwner) {
    CContainerUI::DoPaint(hDC, rcPaint);
    return;
  }
  m_pOwner->PaintTransparent(hDC);
  // The inner area: the position less the inset and less the visible scroll bars.
  RECT rcInner{m_rcItem.left + m_rcInset.left, m_rcItem.top + m_rcInset.top,
               m_rcItem.right - m_rcInset.right, m_rcItem.bottom - m_rcInset.bottom};
  if (m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible()) {
    rcInner.right -= m_pVerticalScrollBar->GetFixedWidth();
  }
  if (m_pHorizontalScrollBar && m_pHorizontalScrollBar->IsVisible()) {
    rcInner.bottom -= m_pHorizontalScrollBar->GetFixedHeight();
  }
  for (DuiLib::CControlUI* p : m_items) {
    if (!p->IsVisible()) {
      continue;
    }
    RECT rcClip{};
    RECT rcChild{};
    // Floating children may use the whole control, the others only the inner area. With a right
    // edge at 200, an inset of 10 and a bar 12 wide, the inner area ends at 178, so a child at
    // 180–195 is painted only if it floats.
    if (!Intersect(rcTemp, p->IsFloat() ? m_rcItem : rcInner, rcClip) ||
        !Intersect(rcClip, p->GetPos(), rcChild)) {
      continue;
    }
    p->DoPaint(hDC, rcClip);
  }
  for (DuiLib::CScrollBarUI* pBar : {m_pVerticalScrollBar, m_pHorizontalScrollBar}) {
    if (pBar && pBar->IsVisible()) {
      // The bars lie outside the inner area, so they are clipped to the control instead.
      pBar->DoPaint(hDC, rcTemp);
    }
  }
  if (IsOutlineFocus() && IsFocused() && IsEnabled()) {
    PaintFocusFrame(hDC);
  }
}
