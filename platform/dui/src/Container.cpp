// Containers, the vertical, horizontal, tile and tab layouts, and scroll bars.

#include <dui/Container.h>
#include <dui/PaintManager.h>
#include <dui/Render.h>

#include <algorithm>

#include "Internal.h"

namespace DuiLib {

namespace {

// When the limits contradict each other the lower one wins, so a minimum of 50 with a maximum of
// 30 gives 50. std::clamp itself has undefined behaviour if hi is below lo.
int Clamp(int v, int lo, int hi) {
  if (hi < lo) {
    hi = lo;
  }
  return std::clamp(v, lo, hi);
}

}  // namespace

CContainerUI::CContainerUI() = default;

CContainerUI::~CContainerUI() {
  // Children go first, while the container can still answer them.
  std::vector<CControlUI*> items;
  // The list is emptied before the first delete, so a child that calls back while being destroyed
  // finds no half-deleted siblings in it.
  items.swap(m_items);
  // Without m_bAutoDestroy the children belong to somebody else and outlive the container. The
  // scroll bars are not in m_items and belong to the container in either case.
  if (m_bAutoDestroy) {
    for (CControlUI* p : items) {
      delete p;
    }
  }
  delete m_pVerticalScrollBar;
  delete m_pHorizontalScrollBar;
}

LPVOID CContainerUI::GetInterface(LPCTSTR pstrName) {
  const CDuiString name(pstrName);
  // The pointer travels as void*, so it has to be cast to the named type first: the IContainerUI
  // part may lie at another address than the object. A caller must cast back to exactly the type
  // that belongs to the name.
  if (name == _T("IContainer")) {
    return static_cast<IContainerUI*>(this);
  }
  if (name == _T("Container")) {
    return static_cast<CContainerUI*>(this);
  }
  return CControlUI::GetInterface(pstrName);
}

CControlUI* CContainerUI::GetItemAt(int iIndex) const {
  if (iIndex < 0 || iIndex >= GetCount()) {
    return nullptr;
  }
  return m_items[static_cast<size_t>(iIndex)];
}

int CContainerUI::GetItemIndex(CControlUI* pControl) const {
  auto it = std::find(m_items.begin(), m_items.end(), pControl);
  return it == m_items.end() ? -1 : static_cast<int>(it - m_items.begin());
}

// iIndex is the position after the move, with the control already taken out: moving A to 2 in [A,
// B, C] gives [B, C, A]. An index equal to the count is therefore refused, unlike in AddAt.
bool CContainerUI::SetItemIndex(CControlUI* pControl, int iIndex) {
  const int iOld = GetItemIndex(pControl);
  if (iOld < 0 || iIndex < 0 || iIndex >= GetCount()) {
    return false;
  }
  m_items.erase(m_items.begin() + iOld);
  m_items.insert(m_items.begin() + iIndex, pControl);
  NeedUpdate();
  return true;
}

bool CContainerUI::Add(CControlUI* pControl) {
  return AddAt(pControl, GetCount());
}

// Refuses null, a position out of range and a control that is already a child, which would
// otherwise be deleted twice. After a false the container holds no pointer to the control, so it
// stays with the caller.
bool CContainerUI::AddAt(CControlUI* pControl, int iIndex) {
  if (!pControl || iIndex < 0 || iIndex > GetCount() || GetItemIndex(pControl) >= 0) {
    return false;
  }
  m_items.insert(m_items.begin() + iIndex, pControl);
  if (m_pManager) {
    m_pManager->InitControls(pControl, this);
  } else {
    // Without a manager just the parent is set for now; SetManager passes the manager on to the
    // children once the container gets one.
    pControl->SetManager(nullptr, this, false);
  }
  // The child takes over the container's visibility, so one added to a hidden container doesn't
  // count as shown.
  pControl->SetInternVisible(IsVisible());
  NeedUpdate();
  return true;
}

// The manager is told first, while pControl still exists. With delayed destruction the manager
// receives the control instead of it being deleted here, which matters when the control is still
// handling the event that removes it. Without a manager it is deleted at once.
void CContainerUI::DestroyItem(CControlUI* pControl) {
  if (m_pManager) {
    m_pManager->ReapObjects(pControl);
  }
  if (m_bDelayedDestroy && m_pManager) {
    m_pManager->AddDelayedCleanup(pControl);
  } else {
    delete pControl;
  }
}

bool CContainerUI::Remove(CControlUI* pControl, bool bDoNotDestroy) {
  const int i = GetItemIndex(pControl);
  if (i < 0) {
    return false;
  }
  return RemoveAt(i, bDoNotDestroy);
}

// The child leaves the list before it is destroyed, so lookups made meanwhile don't find it. With
// bDoNotDestroy, or without m_bAutoDestroy, the control lives on and the caller has to look after
// it; the manager still gets ReapObjects for it.
bool CContainerUI::RemoveAt(int iIndex, bool bDoNotDestroy) {
  CControlUI* p = GetItemAt(iIndex);
  if (!p) {
    return false;
  }
  m_items.erase(m_items.begin() + iIndex);
  if (m_bAutoDestroy && !bDoNotDestroy) {
    DestroyItem(p);
  } else if (m_pManager) {
    m_pManager->ReapObjects(p);
  }
  NeedUpdate();
  return true;
}

void CContainerUI::RemoveAll() {
  std::vector<CControlUI*> items;
  // As in the destructor, the list is emptied first, so callbacks from dying children see an empty
  // container.
  items.swap(m_items);
  for (CControlUI* p : items) {
    if (m_bAutoDestroy) {
      DestroyItem(p);
    } else if (m_pManager) {
      m_pManager->ReapObjects(p);
    }
  }
  if (m_pVerticalScrollBar) {
    m_pVerticalScrollBar->SetScrollPos(0);
  }
  if (m_pHorizontalScrollBar) {
    m_pHorizontalScrollBar->SetScrollPos(0);
  }
  NeedUpdate();
}

void CContainerUI::SetInset(RECT rcInset) {
  m_rcInset = rcInset;
  NeedUpdate();
}

void CContainerUI::SetChildPadding(int iPadding) {
  m_iChildPadding = iPadding;
  NeedUpdate();
}

SIZE CContainerUI::GetScrollPos() const {
  return SIZE{m_pHorizontalScrollBar ? m_pHorizontalScrollBar->GetScrollPos() : 0,
              m_pVerticalScrollBar ? m_pVerticalScrollBar->GetScrollPos() : 0};
}

SIZE CContainerUI::GetScrollRange() const {
  return SIZE{m_pHorizontalScrollBar ? m_pHorizontalScrollBar->GetScrollRange() : 0,
              m_pVerticalScrollBar ? m_pVerticalScrollBar->GetScrollRange() : 0};
}

// The bars clamp the wanted position, so the positions before and after are compared instead of
// testing szPos. A request beyond the end that moves nothing causes neither a layout nor a
// notification.
void CContainerUI::SetScrollPos(SIZE szPos) {
  const SIZE old = GetScrollPos();
  if (m_pVerticalScrollBar) {
    m_pVerticalScrollBar->SetScrollPos(szPos.cy);
  }
  if (m_pHorizontalScrollBar) {
    m_pHorizontalScrollBar->SetScrollPos(szPos.cx);
  }
  const SIZE now = GetScrollPos();
  if (now.cx != old.cx || now.cy != old.cy) {
    // Scrolling is a layout over the same rectangle: the line and tile layouts subtract the scroll
    // position when they place their children.
    SetPos(m_rcItem, true);
    if (m_pManager) {
      m_pManager->SendNotify(this, DUI_MSGTYPE_SCROLL, 0, 0);
    }
  }
}

void CContainerUI::LineUp() {
  if (m_pVerticalScrollBar) {
    const SIZE sz = GetScrollPos();
    // No check against the top is needed, since the bar clamps: from 10 with a line of 20 the
    // request is -10 and the position becomes 0.
    SetScrollPos(SIZE{sz.cx, sz.cy - m_pVerticalScrollBar->GetLineSize()});
  }
}

void CContainerUI::LineDown() {
  if (m_pVerticalScrollBar) {
    const SIZE sz = GetScrollPos();
    SetScrollPos(SIZE{sz.cx, sz.cy + m_pVerticalScrollBar->GetLineSize()});
  }
}

// A bar that is already there is kept with its position, so repeating a call changes nothing about
// it. The bars get no parent but know the container through SetOwner; since they are not in
// m_items, the container has to manage, paint and delete them itself.
void CContainerUI::EnableScrollBar(bool bEnableVertical, bool bEnableHorizontal) {
  if (bEnableVertical && !m_pVerticalScrollBar) {
    m_pVerticalScrollBar = new CScrollBarUI;
    m_pVerticalScrollBar->SetOwner(this);
    m_pVerticalScrollBar->SetManager(m_pManager, nullptr, false);
  } else if (!bEnableVertical && m_pVerticalScrollBar) {
    delete m_pVerticalScrollBar;
    m_pVerticalScrollBar = nullptr;
  }
  if (bEnableHorizontal && !m_pHorizontalScrollBar) {
    m_pHorizontalScrollBar = new CScrollBarUI;
    m_pHorizontalScrollBar->SetHorizontal(true);
    m_pHorizontalScrollBar->SetOwner(this);
    m_pHorizontalScrollBar->SetManager(m_pManager, nullptr, false);
  } else if (!bEnableHorizontal && m_pHorizontalScrollBar) {
    delete m_pHorizontalScrollBar;
    m_pHorizontalScrollBar = nullptr;
  }
  NeedUpdate();
}

// Turns the size the content needs into the ranges of the bars. Content 500 high in a room of 300
// gives a range of 200, while 0 for a direction gives range 0 and so hides that bar. Both rooms
// are worked out before the first range is set, because setting a range may change a bar's
// visibility.
void CContainerUI::ProcessScrollBar(RECT rc, int cxRequired, int cyRequired) {
  // The room of the content as the bars now show; a bar coming or going makes its layout run
  // again (SetPos of the layouts).
  const RECT inset = GetInset();
  RECT inner{rc.left + inset.left, rc.top + inset.top, rc.right - inset.right,
             rc.bottom - inset.bottom};
  if (m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible()) {
    inner.right -= m_pVerticalScrollBar->GetThickness();
  }
  if (m_pHorizontalScrollBar && m_pHorizontalScrollBar->IsVisible()) {
    inner.bottom -= m_pHorizontalScrollBar->GetThickness();
  }
  if (m_pVerticalScrollBar) {
    m_pVerticalScrollBar->SetScrollRange(std::max(0, cyRequired - (inner.bottom - inner.top)));
  }
  if (m_pHorizontalScrollBar) {
    m_pHorizontalScrollBar->SetScrollRange(std::max(0, cxRequired - (inner.right - inner.left)));
  }
}

// The rectangle left for children after the inset and the visible bars. A bar thicker than the
// room that is left shrinks it to zero width or height, not below.
RECT CContainerUI::InnerRect() const {
  const RECT inset = GetInset();
  RECT rc{m_rcItem.left + inset.left, m_rcItem.top + inset.top, m_rcItem.right - inset.right,
          m_rcItem.bottom - inset.bottom};
  if (m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible()) {
    rc.right = std::max(rc.left, rc.right - m_pVerticalScrollBar->GetThickness());
  }
  if (m_pHorizontalScrollBar && m_pHorizontalScrollBar->IsVisible()) {
    rc.bottom = std::max(rc.top, rc.bottom - m_pHorizontalScrollBar->GetThickness());
  }
  return rc;
}

// One bit for each bar, 1 for the vertical and 2 for the horizontal one, so that one bar replacing
// the other also counts as a change.
int CContainerUI::VisibleScrollBars() const {
  return (m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible() ? 1 : 0) |
         (m_pHorizontalScrollBar && m_pHorizontalScrollBar->IsVisible() ? 2 : 0);
}

// The bars sit just outside InnerRect, which already leaves their room free. This has to run after
// the last layout pass, when it is settled which bars show.
void CContainerUI::PlaceScrollBars() {
  const RECT inner = InnerRect();
  if (m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible()) {
    m_pVerticalScrollBar->SetPos(
        RECT{inner.right, inner.top, inner.right + m_pVerticalScrollBar->GetThickness(),
             inner.bottom},
        false);
  }
  if (m_pHorizontalScrollBar && m_pHorizontalScrollBar->IsVisible()) {
    m_pHorizontalScrollBar->SetPos(RECT{inner.left, inner.bottom, inner.right,
                                        inner.bottom + m_pHorizontalScrollBar->GetThickness()},
                                   false);
  }
}

void CContainerUI::SetVisible(bool bVisible) {
  if (m_bVisible == bVisible) {
    return;
  }
  // The base goes first, so that IsVisible below already answers with the new state.
  CControlUI::SetVisible(bVisible);
  for (CControlUI* p : m_items) {
    p->SetInternVisible(IsVisible());
  }
}

void CContainerUI::SetInternVisible(bool bVisible) {
  CControlUI::SetInternVisible(bVisible);
  for (CControlUI* p : m_items) {
    p->SetInternVisible(IsVisible());
  }
}

void CContainerUI::SetEnabled(bool bEnable) {
  CControlUI::SetEnabled(bEnable);
}

// A floating child is placed from the container's outer corner, without inset or scroll position.
// A size of 0 stretches it to the container's right or bottom edge: at x 20 in a container 200
// wide it becomes 180 wide.
void CContainerUI::SetFloatPos(int iIndex) {
  CControlUI* p = GetItemAt(iIndex);
  if (!p || !p->IsVisible()) {
    return;
  }
  const SIZE xy = p->GetFixedXY();
  const SIZE sz =
      p->EstimateSize(SIZE{m_rcItem.right - m_rcItem.left, m_rcItem.bottom - m_rcItem.top});
  RECT rc{m_rcItem.left + xy.cx, m_rcItem.top + xy.cy, 0, 0};
  rc.right = sz.cx > 0 ? rc.left + sz.cx : m_rcItem.right;
  rc.bottom = sz.cy > 0 ? rc.top + sz.cy : m_rcItem.bottom;
  p->SetPos(rc, false);
}

// The plain container doesn't line its children up: each visible one that doesn't float gets the
// same inner rectangle less its own padding, so they lie on top of one another. A size the child
// asks for is clamped to its limits and starts at the top left.
void CContainerUI::SetPos(RECT rc, bool bNeedInvalidate) {
  CControlUI::SetPos(rc, bNeedInvalidate);
  const RECT inner = InnerRect();
  for (int i = 0; i < GetCount(); ++i) {
    CControlUI* p = m_items[static_cast<size_t>(i)];
    if (!p->IsVisible()) {
      continue;
    }
    if (p->IsFloat()) {
      SetFloatPos(i);
      continue;
    }
    const RECT pad = p->GetPadding();
    const SIZE avail{inner.right - inner.left, inner.bottom - inner.top};
    SIZE sz = p->EstimateSize(avail);
    RECT rcChild{inner.left + pad.left, inner.top + pad.top, inner.right - pad.right,
                 inner.bottom - pad.bottom};
    if (sz.cx > 0) {
      rcChild.right = rcChild.left + Clamp(sz.cx, p->GetMinWidth(), p->GetMaxWidth());
    }
    if (sz.cy > 0) {
      rcChild.bottom = rcChild.top + Clamp(sz.cy, p->GetMinHeight(), p->GetMaxHeight());
    }
    p->SetPos(rcChild, false);
  }
}

void CContainerUI::Move(SIZE szOffset, bool bNeedInvalidate) {
  CControlUI::Move(szOffset, bNeedInvalidate);
  for (CControlUI* p : m_items) {
    if (p->IsVisible()) {
      p->Move(szOffset, false);
    }
  }
}

void CContainerUI::SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit) {
  for (CControlUI* p : m_items) {
    p->SetManager(pManager, this, bInit);
  }
  if (m_pVerticalScrollBar) {
    m_pVerticalScrollBar->SetManager(pManager, nullptr, false);
  }
  if (m_pHorizontalScrollBar) {
    m_pHorizontalScrollBar->SetManager(pManager, nullptr, false);
  }
  CControlUI::SetManager(pManager, pParent, bInit);
}

// Filters first, then searches the container and its children in the order the flags ask for. A
// container that fails the visible, enabled or hit test hides its whole subtree from the search.
CControlUI* CContainerUI::FindControl(FINDCONTROLPROC Proc, LPVOID pData, UINT uFlags) {
  if ((uFlags & UIFIND_VISIBLE) && !IsVisible()) {
    return nullptr;
  }
  if ((uFlags & UIFIND_ENABLED) && !IsEnabled()) {
    return nullptr;
  }
  if (uFlags & UIFIND_HITTEST) {
    const POINT* pt = static_cast<const POINT*>(pData);
    // The right and bottom edges don't belong to the control, so a point on the border of two
    // neighbours hits just one of them.
    if (!pt || pt->x < m_rcItem.left || pt->x >= m_rcItem.right || pt->y < m_rcItem.top ||
        pt->y >= m_rcItem.bottom) {
      return nullptr;
    }
    // With the mouse switched off for children the container answers in their place, or not at all
    // if it takes no mouse input itself.
    if (!m_bMouseChildEnabled) {
      return m_bMouseEnabled ? Proc(this, pData) : nullptr;
    }
  }
  if (uFlags & UIFIND_ME_FIRST) {
    if (CControlUI* p = CControlUI::FindControl(Proc, pData, uFlags)) {
      return p;
    }
  }
  if (uFlags & UIFIND_TOP_FIRST) {
    // Backwards, because DoPaint draws later children over earlier ones and the topmost should be
    // found first.
    for (auto it = m_items.rbegin(); it != m_items.rend(); ++it) {
      if (CControlUI* p = (*it)->FindControl(Proc, pData, uFlags)) {
        return p;
      }
    }
  } else {
    for (CControlUI* item : m_items) {
      if (CControlUI* p = item->FindControl(Proc, pData, uFlags)) {
        return p;
      }
    }
  }
  if (!(uFlags & UIFIND_ME_FIRST)) {
    return CControlUI::FindControl(Proc, pData, uFlags);
  }
  return nullptr;
}

void CContainerUI::DoEvent(TEventUI& event) {
  // The wheel is used up here when there is something to scroll; otherwise the event goes on to
  // the base class.
  if (event.Type == UIEVENT_SCROLLWHEEL && m_pVerticalScrollBar &&
      m_pVerticalScrollBar->GetScrollRange() > 0) {
    if (LOWORD(event.wParam) == 0) {  // SB_LINEUP
      LineUp();
    } else {
      LineDown();
    }
    return;
  }
  CControlUI::DoEvent(event);
}

void CContainerUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  const CDuiString name(pstrName);
  RECT rc{0, 0, 0, 0};
  if (name == _T("inset")) {
    if (ParseRect(pstrValue, rc)) {
      SetInset(rc);
    }
  } else if (name == _T("childpadding")) {
    SetChildPadding(ParseInt(pstrValue));
  } else if (name == _T("mousechild")) {
    SetMouseChildEnabled(ParseBool(pstrValue));
  } else if (name == _T("vscrollbar")) {
    // EnableScrollBar sets both bars at once, so the present state of the other one is passed
    // along to keep it.
    EnableScrollBar(ParseBool(pstrValue), m_pHorizontalScrollBar != nullptr);
  } else if (name == _T("hscrollbar")) {
    EnableScrollBar(m_pVerticalScrollBar != nullptr, ParseBool(pstrValue));
  } else if (name == _T("autodestroy")) {
    SetAutoDestroy(ParseBool(pstrValue));
  } else if (name == _T("delayeddestroy")) {
    SetDelayedDestroy(ParseBool(pstrValue));
  } else {
    CControlUI::SetAttribute(pstrName, pstrValue);
  }
}

// Searches depth first: a child's whole subtree comes before its next sibling, and the first match
// wins if a name occurs twice.
CControlUI* CContainerUI::FindSubControl(LPCTSTR pstrSubControlName) {
  const CDuiString name(pstrSubControlName);
  for (CControlUI* p : m_items) {
    if (p->GetName() == name) {
      return p;
    }
    // Asking for "Container" instead of casting blindly leaves out controls without children. The
    // cast is right because GetInterface returns a CContainerUI pointer for that name.
    if (auto* c = static_cast<CContainerUI*>(p->GetInterface(_T("Container")))) {
      if (CControlUI* f = c->FindSubControl(pstrSubControlName)) {
        return f;
      }
    }
  }
  return nullptr;
}

namespace {

// One direction of a line layout: along it the children follow one another, across it each
// fills the inner rectangle unless it asks for less.
struct CLineAxis {
  // True makes the height run along the line and the width across it. Along and Across return
  // references into the caller's SIZE, so LayoutInLine can assign through them.
  bool bVertical;
  LONG& Along(SIZE& sz) const { return bVertical ? sz.cy : sz.cx; }
  LONG& Across(SIZE& sz) const { return bVertical ? sz.cx : sz.cy; }
  LONG PadAlong(const RECT& rc) const {
    return bVertical ? rc.top + rc.bottom : rc.left + rc.right;
  }
  LONG PadAcross(const RECT& rc) const {
    return bVertical ? rc.left + rc.right : rc.top + rc.bottom;
  }
  int ClampAlong(const CControlUI* p, int n) const {
    return bVertical ? Clamp(n, p->GetMinHeight(), p->GetMaxHeight())
                     : Clamp(n, p->GetMinWidth(), p->GetMaxWidth());
  }
  int ClampAcross(const CControlUI* p, int n) const {
    return bVertical ? Clamp(n, p->GetMinWidth(), p->GetMaxWidth())
                     : Clamp(n, p->GetMinHeight(), p->GetMaxHeight());
  }
};

}  // namespace

// Lays the children out in two passes: the first adds up fixed sizes, padding and gaps and counts
// the children that stretch, the second shares out the rest and places them. Hidden children take
// no room, and floating ones are placed by SetFloatPos without counting in the line.
void CContainerUI::LayoutInLine(RECT rc, bool bNeedInvalidate, bool bVertical) {
  CControlUI::SetPos(rc, bNeedInvalidate);
  const CLineAxis ax{bVertical};
  const RECT inner = InnerRect();
  SIZE avail{inner.right - inner.left, inner.bottom - inner.top};

  int nAdjustables = 0;
  int nFixed = 0;
  int nCounted = 0;
  for (CControlUI* p : m_items) {
    if (!p->IsVisible() || p->IsFloat()) {
      continue;
    }
    SIZE sz = p->EstimateSize(avail);
    // A size of 0 along the line marks a child that stretches; in this pass it adds just its
    // padding to nFixed.
    if (ax.Along(sz) == 0) {
      ++nAdjustables;
    } else {
      ax.Along(sz) = ax.ClampAlong(p, ax.Along(sz));
    }
    nFixed += ax.Along(sz) + ax.PadAlong(p->GetPadding());
    ++nCounted;
  }
  if (nCounted > 1) {
    nFixed += (nCounted - 1) * GetChildPadding();
  }
  // Three stretching children in a free room of 100 get 33, 33 and 34, as the last one also takes
  // the remainder of the division. If the fixed parts alone exceed the room, nLeft is 0 instead of
  // negative.
  const int nLeft = std::max(0, static_cast<int>(ax.Along(avail)) - nFixed);
  const int nExpand = nAdjustables > 0 ? nLeft / nAdjustables : 0;
  // With a stretching child the need is at least the whole room, so a line that fits gives range
  // 0. Without one it is the plain sum.
  const int nNeeded = nFixed + (nAdjustables > 0 ? nLeft : 0);
  ProcessScrollBar(rc, bVertical ? 0 : nNeeded, bVertical ? nNeeded : 0);
  // Read after ProcessScrollBar, because a smaller range may just have pulled the position back.
  const SIZE scroll = GetScrollPos();

  int nAt = bVertical ? inner.top - scroll.cy : inner.left - scroll.cx;
  int nAdjusted = 0;
  for (int i = 0; i < GetCount(); ++i) {
    CControlUI* p = m_items[static_cast<size_t>(i)];
    if (!p->IsVisible()) {
      continue;
    }
    if (p->IsFloat()) {
      SetFloatPos(i);
      continue;
    }
    const RECT pad = p->GetPadding();
    // Estimated again with the same room, since the first pass doesn't keep its sizes.
    SIZE sz = p->EstimateSize(avail);
    if (ax.Along(sz) == 0) {
      ++nAdjusted;
      // the last stretching child takes what the equal shares leave
      ax.Along(sz) = nAdjusted == nAdjustables ? nLeft - nExpand * (nAdjustables - 1) : nExpand;
    }
    ax.Along(sz) = ax.ClampAlong(p, ax.Along(sz));
    // Across, a child takes at most the line's room less its padding: one that asks for more
    // (a text as wide as it is long) would reach past the line's edge, which clips it.
    const LONG nRoom = std::max<LONG>(0, ax.Across(avail) - ax.PadAcross(pad));
    if (ax.Across(sz) == 0 || ax.Across(sz) > nRoom || (m_bFillAcross && ax.Across(sz) < nRoom)) {
      ax.Across(sz) = nRoom;
    }
    // The child's own limits come last, so a minimum size prevails over the cap above.
    ax.Across(sz) = ax.ClampAcross(p, ax.Across(sz));
    const LONG x = bVertical ? inner.left - scroll.cx : nAt;
    const LONG y = bVertical ? nAt : inner.top - scroll.cy;
    p->SetPos(RECT{x + pad.left, y + pad.top, x + pad.left + sz.cx, y + pad.top + sz.cy}, false);
    nAt += ax.Along(sz) + ax.PadAlong(pad) + GetChildPadding();
  }
}

// Vertical layout ------------------------------------------------------------------------------

LPVOID CVerticalLayoutUI::GetInterface(LPCTSTR pstrName) {
  if (CDuiString(pstrName) == _T("VerticalLayout")) {
    return static_cast<CVerticalLayoutUI*>(this);
  }
  return CContainerUI::GetInterface(pstrName);
}

// Content of 320 in a room of 300 makes the vertical bar appear in the first pass, so the second
// lays out in the width that is left beside it. There is at most one repeat, so a bar that would
// go again can't cause an endless loop.
void CVerticalLayoutUI::SetPos(RECT rc, bool bNeedInvalidate) {
  // A scroll bar that came or went changed the room of the content: once more with it.
  const int nBars = VisibleScrollBars();
  LayoutOnce(rc, bNeedInvalidate);
  if (VisibleScrollBars() != nBars) {
    LayoutOnce(rc, false);
  }
  PlaceScrollBars();
}

void CVerticalLayoutUI::LayoutOnce(RECT rc, bool bNeedInvalidate) {
  LayoutInLine(rc, bNeedInvalidate, true);
}

SIZE CVerticalLayoutUI::EstimateSize(SIZE szAvailable) {
  return CContainerUI::EstimateSize(szAvailable);
}

// Horizontal layout ----------------------------------------------------------------------------

LPVOID CHorizontalLayoutUI::GetInterface(LPCTSTR pstrName) {
  if (CDuiString(pstrName) == _T("HorizontalLayout")) {
    return static_cast<CHorizontalLayoutUI*>(this);
  }
  return CContainerUI::GetInterface(pstrName);
}

void CHorizontalLayoutUI::SetPos(RECT rc, bool bNeedInvalidate) {
  // A scroll bar that came or went changed the room of the content: once more with it.
  const int nBars = VisibleScrollBars();
  LayoutOnce(rc, bNeedInvalidate);
  if (VisibleScrollBars() != nBars) {
    LayoutOnce(rc, false);
  }
  PlaceScrollBars();
}

void CHorizontalLayoutUI::LayoutOnce(RECT rc, bool bNeedInvalidate) {
  LayoutInLine(rc, bNeedInvalidate, false);
}

SIZE CHorizontalLayoutUI::EstimateSize(SIZE szAvailable) {
  return CContainerUI::EstimateSize(szAvailable);
}

// Tile layout ----------------------------------------------------------------------------------

LPVOID CTileLayoutUI::GetInterface(LPCTSTR pstrName) {
  if (CDuiString(pstrName) == _T("TileLayout")) {
    return static_cast<CTileLayoutUI*>(this);
  }
  return CContainerUI::GetInterface(pstrName);
}

// Zero or less is ignored, which keeps it out of the division by the number of columns in
// LayoutOnce.
void CTileLayoutUI::SetColumns(int nCols) {
  if (nCols <= 0) {
    return;
  }
  m_nColumns = nCols;
  NeedUpdate();
}

void CTileLayoutUI::SetItemSize(SIZE szItem) {
  m_szItem = szItem;
  NeedUpdate();
}

void CTileLayoutUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  const CDuiString name(pstrName);
  SIZE sz{0, 0};
  if (name == _T("columns")) {
    SetColumns(ParseInt(pstrValue));
  } else if (name == _T("itemsize")) {
    if (ParseSize(pstrValue, sz)) {
      SetItemSize(sz);
    }
  } else {
    CContainerUI::SetAttribute(pstrName, pstrValue);
  }
}

void CTileLayoutUI::SetPos(RECT rc, bool bNeedInvalidate) {
  // A scroll bar that came or went changed the room of the content: once more with it.
  const int nBars = VisibleScrollBars();
  LayoutOnce(rc, bNeedInvalidate);
  if (VisibleScrollBars() != nBars) {
    LayoutOnce(rc, false);
  }
  PlaceScrollBars();
}

void CTileLayoutUI::LayoutOnce(RECT rc, bool bNeedInvalidate) {
  CControlUI::SetPos(rc, bNeedInvalidate);
  const RECT inner = InnerRect();
  const int width = inner.right - inner.left;
  const SIZE szItem = DpiScale(m_szItem);
  const int nGap = GetChildPadding();
  int nCols = m_nColumns;
  // With a fixed item width the columns follow from the room, and m_nColumns is not used. Adding
  // one gap to the width allows for the last column having none behind it: width 320, items of 100
  // and gaps of 10 give 330 / 110 = 3 columns.
  if (szItem.cx > 0) {
    nCols = std::max(1, (width + nGap) / (szItem.cx + nGap));
  }
  // Without an item width the columns share what the gaps leave: (320 - 2 * 10) / 3 = 100.
  const int cellW = szItem.cx > 0 ? szItem.cx : (width - (nCols - 1) * nGap) / nCols;
  int col = 0;
  int y = inner.top - GetScrollPos().cy;
  int rowHeight = 0;
  int nVisible = 0;
  for (int i = 0; i < GetCount(); ++i) {
    CControlUI* p = m_items[static_cast<size_t>(i)];
    if (!p->IsVisible()) {
      continue;
    }
    // A floating child takes no cell, so the children after it move up in the grid.
    if (p->IsFloat()) {
      SetFloatPos(i);
      continue;
    }
    ++nVisible;
    const RECT pad = p->GetPadding();
    const SIZE est = p->EstimateSize(SIZE{cellW, inner.bottom - inner.top});
    int cellH = szItem.cy > 0 ? szItem.cy : est.cy;
    if (cellH == 0) {
      cellH = est.cy;
    }
    const int x = inner.left + col * (cellW + nGap);
    const int cx =
        est.cx > 0 ? std::min(est.cx, cellW - pad.left - pad.right) : cellW - pad.left - pad.right;
    const int cy = szItem.cy > 0 ? cellH - pad.top - pad.bottom : est.cy;
    p->SetPos(RECT{x + pad.left, y + pad.top, x + pad.left + cx, y + pad.top + cy}, false);
    // A row is as high as its tallest child with padding, so the next row starts below that one
    // even if the children differ in height.
    rowHeight = std::max(rowHeight, cy + pad.top + pad.bottom);
    if (++col >= nCols) {
      col = 0;
      y += rowHeight + nGap;
      rowHeight = 0;
    }
  }
  const int rows = nVisible == 0 ? 0 : (nVisible + nCols - 1) / nCols;
  (void)rows;
  // y started out reduced by the scroll position; adding it back makes the content height the same
  // wherever the view is scrolled to.
  ProcessScrollBar(rc, 0, y + rowHeight - inner.top + GetScrollPos().cy);
}

// Tab layout -----------------------------------------------------------------------------------

LPVOID CTabLayoutUI::GetInterface(LPCTSTR pstrName) {
  if (CDuiString(pstrName) == _T("TabLayout")) {
    return static_cast<CTabLayoutUI*>(this);
  }
  return CContainerUI::GetInterface(pstrName);
}

bool CTabLayoutUI::Add(CControlUI* pControl) {
  return AddAt(pControl, GetCount());
}

// Keeps m_iCurSel on the same page: with page 1 selected, an insertion at 1 moves the selection to
// 2 and the new page is hidden. The first page added to an empty tab becomes the selected one,
// without a notification from here.
bool CTabLayoutUI::AddAt(CControlUI* pControl, int iIndex) {
  if (!CContainerUI::AddAt(pControl, iIndex)) {
    return false;
  }
  if (m_iCurSel < 0) {
    m_iCurSel = iIndex;
  } else if (iIndex <= m_iCurSel) {
    ++m_iCurSel;
  }
  pControl->SetVisible(m_iCurSel == iIndex);
  return true;
}

bool CTabLayoutUI::Remove(CControlUI* pControl, bool bDoNotDestroy) {
  const int i = GetItemIndex(pControl);
  if (i < 0) {
    return false;
  }
  const bool bWasSel = i == m_iCurSel;
  if (!CContainerUI::RemoveAt(i, bDoNotDestroy)) {
    return false;
  }
  if (bWasSel) {
    // SelectItem returns early for the index that is already selected, and the page that moves up
    // may have that same index. Clearing the selection first makes sure it is shown.
    m_iCurSel = -1;
    // The page that follows takes over, or the one before if the last was removed. With no pages
    // left the index is -1, which SelectItem refuses, so nothing stays selected.
    SelectItem(std::min(i, GetCount() - 1));
  } else if (i < m_iCurSel) {
    --m_iCurSel;
  }
  return true;
}

void CTabLayoutUI::RemoveAll() {
  // Cleared so that the next page added is selected again.
  m_iCurSel = -1;
  CContainerUI::RemoveAll();
}

// Shows the chosen page and hides the others. Selecting the current page succeeds without a
// notification; the listener otherwise gets the new index in wParam and the old one, possibly -1,
// in lParam.
bool CTabLayoutUI::SelectItem(int iIndex) {
  if (iIndex < 0 || iIndex >= GetCount()) {
    return false;
  }
  if (iIndex == m_iCurSel) {
    return true;
  }
  const int iOld = m_iCurSel;
  // Set before the notification, so a listener that asks for the selection gets the new one.
  m_iCurSel = iIndex;
  for (int i = 0; i < GetCount(); ++i) {
    GetItemAt(i)->SetVisible(i == iIndex);
  }
  NeedUpdate();
  if (m_pManager) {
    m_pManager->SendNotify(this, DUI_MSGTYPE_SELECTCHANGED, static_cast<WPARAM>(m_iCurSel),
                           static_cast<LPARAM>(iOld));
  }
  return true;
}

void CTabLayoutUI::SetPos(RECT rc, bool bNeedInvalidate) {
  CContainerUI::SetPos(rc, bNeedInvalidate);
}

void CTabLayoutUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  if (CDuiString(pstrName) == _T("selectedid")) {
    // The value is an index, and one without a page is ignored, so the pages have to be added
    // before this attribute is applied.
    SelectItem(ParseInt(pstrValue));
  } else {
    CContainerUI::SetAttribute(pstrName, pstrValue);
  }
}

// Scroll bar -----------------------------------------------------------------------------------

LPVOID CScrollBarUI::GetInterface(LPCTSTR pstrName) {
  if (CDuiString(pstrName) == _T("ScrollBar")) {
    return static_cast<CScrollBarUI*>(this);
  }
  return CControlUI::GetInterface(pstrName);
}

CScrollBarUI::CScrollBarUI() {
  // Hidden until SetScrollRange reports something to scroll.
  m_bVisible = false;
}

void CScrollBarUI::SetHorizontal(bool bHorizontal) {
  m_bHorizontal = bHorizontal;
}

// The thickness runs across the bar: the height of a horizontal one, the width of a vertical one.
// kDefaultSize stands in when no fixed size is set.
int CScrollBarUI::GetThickness() const {
  const int n = m_bHorizontal ? GetFixedHeight() : GetFixedWidth();
  return n > 0 ? n : kDefaultSize;
}

// The range is the largest scroll position, not the content size. The position is pulled back into
// a smaller range, and the bar shows exactly when the range is above 0; the layouts notice that
// through VisibleScrollBars.
void CScrollBarUI::SetScrollRange(int nRange) {
  m_nRange = std::max(0, nRange);
  m_nScrollPos = std::clamp(m_nScrollPos, 0, m_nRange);
  m_bVisible = m_nRange > 0;
}

void CScrollBarUI::DoPaint(HDC hDC, const RECT& rcPaint) {
  const RECT& rc = m_rcItem;
  if (!IsVisible() || rc.right <= rc.left || rc.bottom <= rc.top || rc.right <= rcPaint.left ||
      rc.left >= rcPaint.right || rc.bottom <= rcPaint.top || rc.top >= rcPaint.bottom) {
    return;
  }
  CRenderEngine::DrawColor(hDC, rc, 0xFFF0F0F0u);
  const int nLength = m_bHorizontal ? rc.right - rc.left : rc.bottom - rc.top;
  // The page is the bar's own length: the bar spans what the content shows.
  const int nThumb =
      std::max(std::min(nLength, 8), static_cast<int>(static_cast<long long>(nLength) * nLength /
                                                      (nLength + std::max(m_nRange, 0))));
  // The thumb travels over what it leaves free: position 100 of 200 gives (300 - 180) * 100 / 200
  // = 60, and position 200 gives 120, where the thumb touches the end.
  const int nOffset =
      m_nRange > 0
          ? static_cast<int>(static_cast<long long>(nLength - nThumb) * m_nScrollPos / m_nRange)
          : 0;
  const RECT rcThumb =
      m_bHorizontal ? RECT{rc.left + nOffset, rc.top + 2, rc.left + nOffset + nThumb, rc.bottom - 2}
                    : RECT{rc.left + 2, rc.top + nOffset, rc.right - 2, rc.top + nOffset + nThumb};
  CRenderEngine::DrawColor(hDC, rcThumb, 0xFFC1C1C1u);
}

// Stores the clamped position and nothing more. To move the content, go through SetScrollPos of
// the container, which also runs the layout.
void CScrollBarUI::SetScrollPos(int nPos) {
  m_nScrollPos = std::clamp(nPos, 0, m_nRange);
}

void CScrollBarUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  const CDuiString name(pstrName);
  if (name == _T("hor")) {
    SetHorizontal(ParseBool(pstrValue));
  } else if (name == _T("linesize")) {
    SetLineSize(ParseInt(pstrValue));
  } else if (name == _T("range")) {
    SetScrollRange(ParseInt(pstrValue));
  } else if (name == _T("value")) {
    // Clamped to the range known at this moment, so "range" has to be applied before "value"; with
    // a range of 0 a value of 50 is stored as 0.
    SetScrollPos(ParseInt(pstrValue));
  } else {
    CControlUI::SetAttribute(pstrName, pstrValue);
  }
}

// Paints the container itself, then its children in list order, and the bars last. The area is cut
// down step by step, so a child is given no more than what lies inside both the paint area and its
// own bound.
void CContainerUI::DoPaint(HDC hDC, const RECT& rcPaint) {
  RECT rcTemp{std::max(rcPaint.left, m_rcItem.left), std::max(rcPaint.top, m_rcItem.top),
              std::min(rcPaint.right, m_rcItem.right), std::min(rcPaint.bottom, m_rcItem.bottom)};
  if (rcTemp.left >= rcTemp.right || rcTemp.top >= rcTemp.bottom) {
    return;
  }
  // Nothing of the container or its children shows outside what it may paint.
  const detail::CPaintClip clip(hDC, rcTemp);
  CControlUI::DoPaint(hDC, rcTemp);
  const RECT rcInner = detail::ChildArea(this);
  for (CControlUI* p : m_items) {
    if (!p->IsVisible()) {
      continue;
    }
    // Children paint within what is left of the paint area inside the container.
    const RECT& rcBound = p->IsFloat() ? m_rcItem : rcInner;
    const RECT rcClip{std::max(rcTemp.left, rcBound.left), std::max(rcTemp.top, rcBound.top),
                      std::min(rcTemp.right, rcBound.right),
                      std::min(rcTemp.bottom, rcBound.bottom)};
    const RECT& rcChild = p->GetPos();
    // Skips a child whose clip is empty or that lies wholly outside it, such as rows scrolled out
    // of view.
    if (rcClip.left >= rcClip.right || rcClip.top >= rcClip.bottom ||
        rcChild.left >= rcClip.right || rcClip.left >= rcChild.right ||
        rcChild.top >= rcClip.bottom || rcClip.top >= rcChild.bottom) {
      continue;
    }
    const detail::CPaintClip childClip(hDC, rcClip);
    p->DoPaint(hDC, rcClip);
  }
  for (CScrollBarUI* pBar : {m_pVerticalScrollBar, m_pHorizontalScrollBar}) {
    if (pBar && pBar->IsVisible()) {
      // The bars lie outside rcInner, so they are painted with the container's own area.
      pBar->DoPaint(hDC, rcTemp);
    }
  }
}

namespace detail {

// Follows the same steps as InnerRect but doesn't stop at zero size: a bar thicker than the room
// gives a right edge left of the left one. DoPaint copes with that through its test for an empty
// clip.
RECT ChildArea(CContainerUI* c) {
  const RECT& rc = c->GetPos();
  const RECT rcInset = c->GetInset();
  RECT r{rc.left + rcInset.left, rc.top + rcInset.top, rc.right - rcInset.right,
         rc.bottom - rcInset.bottom};
  // Scroll bars keep their room.
  if (CScrollBarUI* bar = c->GetVerticalScrollBar(); bar && bar->IsVisible()) {
    r.right -= bar->GetThickness();
  }
  if (CScrollBarUI* bar = c->GetHorizontalScrollBar(); bar && bar->IsVisible()) {
    r.bottom -= bar->GetThickness();
  }
  return r;
}

}  // namespace detail

}  // namespace DuiLib
