// Lists, their rows, and combos.

#include <dui/Controls.h>
#include <dui/PaintManager.h>
#include <dui/Render.h>

#include <algorithm>
#include <functional>

namespace DuiLib {

namespace {

// GetInterface returns an untyped pointer, so each class that answers to "ListItem" must cast
// itself to IListItemUI* before returning. With several base classes that subobject may sit at
// another address than the object itself, and the cast here can't correct it. A null control, or
// one that doesn't answer to the name, gives null.
IListItemUI* AsListItem(CControlUI* p) {
  return p ? static_cast<IListItemUI*>(p->GetInterface(_T("ListItem"))) : nullptr;
}

// A combo's rows are internally hidden (they live in its drop-down): only their own visibility
// counts there.
bool IsSelectable(CControlUI* p, bool bOwnVisibility) {
  // The AsListItem test keeps plain controls placed among the rows from being selected; they still
  // take up an index.
  return p && (bOwnVisibility ? p->IsOwnVisible() : p->IsVisible()) && p->IsEnabled() &&
         AsListItem(p);
}

// Looks for a selectable row from iIndex on, iIndex included, without wrapping round; -1 when
// there is none in that direction.
int FindSelectableIn(const IContainerUI& c, int iIndex, bool bForward, bool bOwnVisibility) {
  const int n = c.GetCount();
  // std::clamp needs a low bound not above the high one, so an empty container has to leave before
  // the bounds become 0 and -1.
  if (n == 0) {
    return -1;
  }
  // Callers pass the selection plus or minus one and rely on this clamp. With 3 rows and row 2
  // selected, Down asks for 3, gets 2 and finds the same row again, so the selection stays put at
  // the end.
  iIndex = std::clamp(iIndex, 0, n - 1);
  for (int i = iIndex; bForward ? i < n : i >= 0; i += bForward ? 1 : -1) {
    if (IsSelectable(c.GetItemAt(i), bOwnVisibility)) {
      return i;
    }
  }
  return -1;
}

// Every row learns its index anew after an insertion or a removal.
void ReindexRows(const IContainerUI& c) {
  for (int i = 0; i < c.GetCount(); ++i) {
    if (IListItemUI* it = AsListItem(c.GetItemAt(i))) {
      it->SetIndex(i);
    }
  }
}

// The selection stays on its row when rows come or go before it, and is dropped with its row.
int SelectionAfterInsert(int iCurSel, int iIndex) {
  // With row 2 selected, inserting at 2 or before moves the selection to 3, and inserting at 3
  // leaves it at 2. No selection (-1) stays -1 for an insertion at 0 or later.
  return iCurSel >= iIndex ? iCurSel + 1 : iCurSel;
}

// With row 4 selected, removing row 1 gives 3, removing row 4 gives -1 and removing row 6 leaves
// 4.
int SelectionAfterRemove(int iCurSel, int iIndex) {
  if (iIndex == iCurSel) {
    return -1;
  }
  return iIndex < iCurSel ? iCurSel - 1 : iCurSel;
}

// Searches depth first: a child that is itself a container is searched through its own children
// before the next sibling, and the loop stops at the first text that isn't empty. A null control
// has an empty text.
CDuiString ItemText(CControlUI* p) {
  if (!p) {
    return CDuiString();
  }
  CDuiString s = p->GetText();
  if (s.IsEmpty()) {
    // A container row shows the text of its first labelled child.
    if (auto* c = static_cast<CContainerUI*>(p->GetInterface(_T("Container")))) {
      for (int i = 0; i < c->GetCount() && s.IsEmpty(); ++i) {
        s = ItemText(c->GetItemAt(i));
      }
    }
  }
  return s;
}

// Moves the selection of a list's or a combo's rows to iIndex (-1: none): the old row is
// unselected, the new one selected when it can be (false, with nothing selected, when not).
// fnSelected runs for the new row before "itemselect" is sent.
bool MoveRowSelection(CControlUI& owner,
                      const IContainerUI& rows,
                      int& iCurSel,
                      int iIndex,
                      bool bOwnVisibility,
                      bool bTriggerEvent,
                      const std::function<void(CControlUI*)>& fnSelected) {
  // This test also ends the mutual calls between owner and row. A row's Select calls the owner's
  // SelectItem, which calls the row's Select again; whichever side has already stored the new
  // state returns at once.
  if (iIndex == iCurSel) {
    return true;
  }
  // Kept because iCurSel is overwritten below, while "itemselect" still has to report the former
  // row.
  const int iOld = iCurSel;
  if (iOld >= 0) {
    if (IListItemUI* it = AsListItem(rows.GetItemAt(iOld))) {
      iCurSel = -1;
      it->Select(false, false);
    }
  }
  // Clearing the selection counts as success and sends no "itemselect".
  if (iIndex < 0) {
    iCurSel = -1;
    return true;
  }
  CControlUI* p = rows.GetItemAt(iIndex);
  if (!IsSelectable(p, bOwnVisibility)) {
    iCurSel = -1;
    return false;
  }
  // Must be stored before the row is told: Select(true) calls back into the owner's SelectItem
  // with this same index, which then finds nothing to do. Stored later, that inner call would
  // start the whole move a second time.
  iCurSel = iIndex;
  AsListItem(p)->Select(true, false);
  fnSelected(p);
  if (bTriggerEvent && owner.GetManager()) {
    // Carries the new index in wParam and the old one in lParam: a move from row 1 to row 3 sends
    // 3 and 1, a first selection of row 3 sends 3 and -1.
    owner.GetManager()->SendNotify(&owner, DUI_MSGTYPE_ITEMSELECT, static_cast<WPARAM>(iIndex),
                                   static_cast<LPARAM>(iOld));
  }
  return true;
}

}  // namespace

// Rows -----------------------------------------------------------------------------------------

LPVOID CListContainerElementUI::GetInterface(LPCTSTR pstrName) {
  // Each name yields a pointer to a different base subobject, so a caller must cast the result
  // back to exactly the type that belongs to the name it asked for.
  const CDuiString name(pstrName);
  if (name == _T("ListItem")) {
    return static_cast<IListItemUI*>(this);
  }
  if (name == _T("ListContainerElement")) {
    return static_cast<CListContainerElementUI*>(this);
  }
  if (name == _T("AccListItemContainer")) {
    return static_cast<IAccListItemContainerImpl*>(this);
  }
  return CHorizontalLayoutUI::GetInterface(pstrName);
}

// Row accessibility -----------------------------------------------------------------------------

IAccListItemContainerImpl::~IAccListItemContainerImpl() = default;

// The proxy is made on first use and kept for later calls. While accessibility isn't supported the
// result is null and nothing is cached, so a later call tries again. The caller gets a plain
// pointer; the proxy stays owned here.
CAccListItemContainerProxy* IAccListItemContainerImpl::GetAccListItemProxy() {
  if (!m_pAccListItemProxy && CAccessibility::IsSupported()) {
    m_pAccListItemProxy = CreateAccListItemProxy();
  }
  return m_pAccListItemProxy.get();
}

std::unique_ptr<CAccListItemContainerProxy> IAccListItemContainerImpl::CreateAccListItemProxy() {
  return std::make_unique<CAccListItemContainerProxy>(GetAccListItemControl(), this);
}

CDuiString CAccListItemContainerProxy::GetName() const {
  CControlUI* pRow = GetOwnerControl();
  CDuiString name = m_pImpl ? m_pImpl->GetAccListItemName() : CDuiString();
  // A row without an accessible name of its own falls back on the name of its control's accessible
  // object, and that one gets no prefix or suffix.
  if (name.IsEmpty()) {
    return pRow ? pRow->GetAccObject()->GetName() : CDuiString();
  }
  return GetPrefix() + name + GetSuffix();
}

DWORD CAccListItemContainerProxy::GetState() const {
  CControlUI* pRow = GetOwnerControl();
  if (!pRow) {
    return 0;
  }
  DWORD dw = 0;
  auto* pItem = AsListItem(pRow);
  IListOwnerUI* pOwner = pItem ? pItem->GetOwner() : nullptr;
  // The index must be at least 0 because -1 also means "no selection": a row without a place would
  // otherwise count as selected in a list where nothing is.
  if (pItem && pOwner && pOwner->GetCurSel() == pItem->GetIndex() && pItem->GetIndex() >= 0) {
    dw |= STATE_SYSTEM_SELECTED | STATE_SYSTEM_FOCUSED;
  }
  if (!pRow->IsVisible()) {
    dw |= STATE_SYSTEM_INVISIBLE;
  }
  if (!pRow->IsEnabled()) {
    dw |= STATE_SYSTEM_UNAVAILABLE;
  }
  return dw;
}

bool CHighContrastStateProvider::IsHighContrastState() const {
  return CPaintManagerUI::IsHighContrast();
}

// Outside high contrast the caller's color comes back unchanged. Inside it dwNormal is ignored,
// and being disabled takes precedence over being selected.
DWORD CHighContrastStateProvider::GetHighContrastTextColor(DWORD dwNormal,
                                                           bool bSelected,
                                                           bool bEnabled) const {
  if (!IsHighContrastState()) {
    return dwNormal;
  }
  return CPaintManagerUI::GetHighContrastColor(!bEnabled ? 3 : bSelected ? 7 : 0);
}

// A result of 0 means there is no color to impose, and PaintBkColor then goes on to its other
// sources.
DWORD CHighContrastStateProvider::GetHighContrastBkColor(bool bSelected) const {
  return IsHighContrastState() && bSelected ? CPaintManagerUI::GetHighContrastColor(6) : 0;
}

// The owner is found through its "IListOwner" interface, so lists and combos both qualify. A
// control that doesn't offer it leaves the row without an owner.
void CListContainerElementUI::SetOwner(CControlUI* pOwner) {
  m_pOwner = pOwner ? static_cast<IListOwnerUI*>(pOwner->GetInterface(_T("IListOwner"))) : nullptr;
}

bool CListContainerElementUI::Select(bool bSelect, bool bTriggerEvent) {
  // Only selecting is refused on a disabled row; a row disabled while selected can still be
  // unselected.
  if (!IsEnabled() && bSelect) {
    return false;
  }
  if (bSelect == m_bSelected) {
    return true;
  }
  // Set before the owner is called, since the owner calls Select(true) on this row again and that
  // call has to end at the test above. Unselecting isn't passed on to the owner.
  m_bSelected = bSelect;
  if (bSelect && m_pOwner) {
    m_pOwner->SelectItem(m_iIndex, false, bTriggerEvent);
  }
  Invalidate();
  return true;
}

bool CListContainerElementUI::Activate() {
  if (!CControlUI::Activate()) {
    return false;
  }
  if (m_pManager) {
    m_pManager->SendNotify(this, DUI_MSGTYPE_ITEMACTIVATE);
  }
  return true;
}

void CListContainerElementUI::DoEvent(TEventUI& event) {
  // A row closed to the mouse hands mouse events to its owner, which then handles them as its own;
  // without an owner they get the base class's handling.
  if (!IsMouseEnabled() && event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND) {
    if (m_pOwner) {
      m_pOwner->DoEvent(event);
    } else {
      CHorizontalLayoutUI::DoEvent(event);
    }
    return;
  }
  switch (event.Type) {
    case UIEVENT_DBLCLICK:
      if (IsEnabled()) {
        Activate();
      }
      return;
    case UIEVENT_BUTTONDOWN:
      if (IsEnabled()) {
        if (m_pManager) {
          // Sent before Select, so a handler of the click still finds the previous selection.
          m_pManager->SendNotify(this, DUI_MSGTYPE_ITEMCLICK);
        }
        Select();
      }
      return;
    case UIEVENT_KEYDOWN:
      if (IsEnabled() && event.chKey == VK_RETURN) {
        Activate();
        return;
      }
      break;
    case UIEVENT_MOUSEENTER:
    case UIEVENT_MOUSELEAVE:
      // A disabled row never turns hot, but leaving clears the flag whether the row is enabled or
      // not.
      m_bHot = event.Type == UIEVENT_MOUSEENTER && IsEnabled();
      Invalidate();
      return;
    // The button press has already done the selecting, so the release ends here and reaches
    // neither the owner nor the base class.
    case UIEVENT_BUTTONUP:
      return;
    default:
      break;
  }
  // CListUI::SelectItem can give the focus to the row itself, so the arrow keys may arrive here.
  // Passing them on is what lets the list move its selection.
  if (m_pOwner && event.Type > UIEVENT__KEYBEGIN && event.Type < UIEVENT__KEYEND) {
    m_pOwner->DoEvent(event);
    return;
  }
  CHorizontalLayoutUI::DoEvent(event);
}

void CListContainerElementUI::SetVisible(bool bVisible) {
  CHorizontalLayoutUI::SetVisible(bVisible);
  // Asked after the base call, so it sees the new state. The row clears its own flag first; the
  // owner then drops its index, and its Select(false) on this row finds nothing left to change. No
  // "itemselect" goes out.
  if (!IsVisible() && m_bSelected) {
    m_bSelected = false;
    if (m_pOwner) {
      m_pOwner->SelectItem(-1, false, false);
    }
  }
}

void CListContainerElementUI::PaintBkColor(HDC hDC) {
  DWORD dwColor = 0;
  if (m_bSelected) {
    dwColor = GetHighContrastBkColor(true);
  }
  const TListInfoUI* pInfo = m_pOwner ? m_pOwner->GetListInfo() : nullptr;
  // The list's own colors apply only outside high contrast, with selected going before hot. A high
  // contrast color found above is kept.
  if (dwColor == 0 && pInfo && !IsHighContrastState()) {
    dwColor = m_bSelected ? pInfo->dwSelectedBkColor : m_bHot ? pInfo->dwHotBkColor : 0;
  }
  // The top byte is the alpha: 0x00FFFFFF counts as no color and leaves the background to the base
  // class, while 0xFFFFFFFF is drawn over the whole row.
  if ((dwColor >> 24) == 0) {
    CHorizontalLayoutUI::PaintBkColor(hDC);
    return;
  }
  CRenderEngine::DrawColor(hDC, m_rcItem, dwColor);
}

void CListContainerElementUI::DescribeState(std::vector<std::string>& vecParts) const {
  if (m_bSelected) {
    vecParts.emplace_back("selected");
  }
}

LPVOID CListLabelElementUI::GetInterface(LPCTSTR pstrName) {
  const CDuiString name(pstrName);
  if (name == _T("ListItem")) {
    return static_cast<IListItemUI*>(this);
  }
  if (name == _T("ListLabelElement")) {
    return static_cast<CListLabelElementUI*>(this);
  }
  return CControlUI::GetInterface(pstrName);
}

void CListLabelElementUI::SetOwner(CControlUI* pOwner) {
  m_pOwner = pOwner ? static_cast<IListOwnerUI*>(pOwner->GetInterface(_T("IListOwner"))) : nullptr;
}

// Follows the same protocol as CListContainerElementUI::Select: the flag changes before the owner
// is called, so the owner's call back into this method returns early.
bool CListLabelElementUI::Select(bool bSelect, bool bTriggerEvent) {
  if (!IsEnabled() && bSelect) {
    return false;
  }
  if (bSelect == m_bSelected) {
    return true;
  }
  m_bSelected = bSelect;
  if (bSelect && m_pOwner) {
    m_pOwner->SelectItem(m_iIndex, false, bTriggerEvent);
  }
  Invalidate();
  return true;
}

bool CListLabelElementUI::Activate() {
  if (!CControlUI::Activate()) {
    return false;
  }
  if (m_pManager) {
    m_pManager->SendNotify(this, DUI_MSGTYPE_ITEMACTIVATE);
  }
  return true;
}

void CListLabelElementUI::DoEvent(TEventUI& event) {
  switch (event.Type) {
    case UIEVENT_DBLCLICK:
      if (IsEnabled()) {
        Activate();
      }
      return;
    case UIEVENT_BUTTONDOWN:
      if (IsEnabled()) {
        if (m_pManager) {
          m_pManager->SendNotify(this, DUI_MSGTYPE_ITEMCLICK);
        }
        Select();
      }
      return;
    case UIEVENT_MOUSEENTER:
    case UIEVENT_MOUSELEAVE:
      m_bHot = event.Type == UIEVENT_MOUSEENTER && IsEnabled();
      Invalidate();
      return;
    case UIEVENT_BUTTONUP:
      return;
    default:
      break;
  }
  // Return has no case of its own in this row type, so it goes to the owner along with the other
  // keys.
  if (m_pOwner && event.Type > UIEVENT__KEYBEGIN && event.Type < UIEVENT__KEYEND) {
    m_pOwner->DoEvent(event);
    return;
  }
  CControlUI::DoEvent(event);
}

void CListLabelElementUI::PaintText(HDC hDC) {
  DrawItemText(hDC, m_rcItem, false);
}

// Draws the text into any rectangle, not just the row's own, which lets a combo show its chosen
// row in its own area. bPlain leaves out the hot and selected colors. Font, colors and padding
// come from the owner, so nothing is drawn without one.
void CListLabelElementUI::DrawItemText(HDC hDC, const RECT& rcItem, bool bPlain) {
  if (m_sText.IsEmpty() || !m_pOwner) {
    return;
  }
  const TListInfoUI* pInfo = m_pOwner->GetListInfo();
  DWORD dwColor = pInfo->dwTextColor;
  // A hot or selected color of 0 counts as not set and keeps the color found so far. Selected is
  // tested after hot and so wins over it; disabled comes last and overrides both, even with
  // bPlain.
  if (!bPlain && m_bHot && pInfo->dwHotTextColor) {
    dwColor = pInfo->dwHotTextColor;
  }
  if (!bPlain && m_bSelected && pInfo->dwSelectedTextColor) {
    dwColor = pInfo->dwSelectedTextColor;
  }
  if (!IsEnabled()) {
    dwColor = pInfo->dwDisabledTextColor;
  }
  const RECT pad = DpiScale(pInfo->rcTextPadding);
  RECT rc{rcItem.left + pad.left, rcItem.top + pad.top, rcItem.right - pad.right,
          rcItem.bottom - pad.bottom};
  if (pInfo->bShowHtml) {
    int nLinks = 0;
    CRenderEngine::DrawHtmlText(hDC, m_pManager, rc, m_sText, dwColor, nullptr, nullptr, nLinks,
                                pInfo->uTextStyle | DT_SINGLELINE, pInfo->iFont);
    return;
  }
  CRenderEngine::DrawText(hDC, m_pManager, rc, m_sText, dwColor, pInfo->iFont,
                          pInfo->uTextStyle | DT_SINGLELINE);
}

SIZE CListLabelElementUI::EstimateSize(SIZE szAvailable) {
  (void)szAvailable;
  // Measured as the row paints: in its owner's item font, inside the item padding.
  const TListInfoUI* pInfo = m_pOwner ? m_pOwner->GetListInfo() : nullptr;
  const int iFont = pInfo ? pInfo->iFont : m_iFont;
  const RECT rcPad = pInfo ? DpiScale(pInfo->rcTextPadding) : GetTextPadding();
  // An unknown font index falls back on the manager's default font, and without a manager a
  // default-constructed TFontInfo is measured.
  const TFontInfo* f = m_pManager ? m_pManager->GetFontInfo(iFont) : nullptr;
  const TFontInfo font = f ? *f : (m_pManager ? m_pManager->GetDefaultFontInfo() : TFontInfo{});
  // Each axis is decided separately: a fixed width or height above 0 is used as it is, and only
  // the other one is measured.
  SIZE sz = DpiScale(m_cxyFixed);
  if (sz.cx <= 0) {
    // Tags aren't painted when the row shows HTML, so they mustn't add to its width.
    const CDuiString sText =
        pInfo && pInfo->bShowHtml ? CRenderEngine::StripMarkup(m_sText) : m_sText;
    const RECT rcRoom{0, 0, 9999, 9999};
    sz.cx = CRenderEngine::MeasureText(font, rcRoom, sText, DT_SINGLELINE).cx + rcPad.left +
            rcPad.right;
  }
  if (sz.cy <= 0) {
    // With a line height of 16, padding of 2 above and below and no scaling, the row becomes 16 +
    // 2 + 2 + 6 = 26 high.
    sz.cy = CRenderEngine::LineHeight(font) + rcPad.top + rcPad.bottom + DpiScale(6);
  }
  return sz;
}

void CListLabelElementUI::DescribeState(std::vector<std::string>& vecParts) const {
  if (m_bSelected) {
    vecParts.emplace_back("selected");
  }
}

// List -----------------------------------------------------------------------------------------

// Rows fill the list's width, however short their text.
CListUI::CListUI() {
  m_bFillAcross = true;
}

LPVOID CListUI::GetInterface(LPCTSTR pstrName) {
  const CDuiString name(pstrName);
  if (name == _T("List")) {
    return static_cast<CListUI*>(this);
  }
  // Rows look for this name in SetOwner; without it they would have neither colors nor anyone to
  // report a selection to.
  if (name == _T("IListOwner")) {
    return static_cast<IListOwnerUI*>(this);
  }
  return CVerticalLayoutUI::GetInterface(pstrName);
}

void CListUI::Reindex() {
  ReindexRows(*this);
}

bool CListUI::Add(CControlUI* pControl) {
  return AddAt(pControl, GetCount());
}

// The base class goes first because it may refuse the control, and then neither owner nor
// selection may change. A control that isn't a row is accepted too, just without an owner.
bool CListUI::AddAt(CControlUI* pControl, int iIndex) {
  if (!CVerticalLayoutUI::AddAt(pControl, iIndex)) {
    return false;
  }
  if (IListItemUI* it = AsListItem(pControl)) {
    it->SetOwner(this);
  }
  m_iCurSel = SelectionAfterInsert(m_iCurSel, iIndex);
  // Rows pass their stored index to the owner when clicked, so an index left stale would select
  // the wrong row.
  Reindex();
  return true;
}

bool CListUI::Remove(CControlUI* pControl, bool bDoNotDestroy) {
  // A control that isn't in the list gives a negative index and the call fails without touching
  // anything.
  const int i = GetItemIndex(pControl);
  return i >= 0 && RemoveAt(i, bDoNotDestroy);
}

bool CListUI::RemoveAt(int iIndex, bool bDoNotDestroy) {
  if (!CVerticalLayoutUI::RemoveAt(iIndex, bDoNotDestroy)) {
    return false;
  }
  m_iCurSel = SelectionAfterRemove(m_iCurSel, iIndex);
  Reindex();
  return true;
}

void CListUI::RemoveAll() {
  // Cleared before the rows go, so that code running during the removal doesn't find an index to a
  // row that is gone.
  m_iCurSel = -1;
  CVerticalLayoutUI::RemoveAll();
}

// The callback scrolls and sets the focus before "itemselect" is sent. Selecting the current row
// again returns early, so it neither scrolls nor moves the focus.
bool CListUI::SelectItem(int iIndex, bool bTakeFocus, bool bTriggerEvent) {
  return MoveRowSelection(*this, *this, m_iCurSel, iIndex, false, bTriggerEvent,
                          [&](CControlUI* p) {
                            EnsureVisible(iIndex);
                            if (bTakeFocus && m_pManager) {
                              m_pManager->SetFocus(p);
                            }
                          });
}

int CListUI::FindSelectable(int iIndex, bool bForward) const {
  const int n = GetCount();
  if (!m_bLoop || n == 0) {
    return FindSelectableIn(*this, iIndex, bForward, false);
  }
  // The remainder of a negative number is negative in C++, hence the added n. With 5 rows, Up from
  // row 0 asks for -1 and starts at (-1 + 5) % 5 = 4; Down from row 4 asks for 5 and starts at 0.
  const int nStart = ((iIndex % n) + n) % n;
  // Takes exactly n steps, so each row is tried once and the search ends even when none can be
  // selected.
  for (int k = 0; k < n; ++k) {
    const int i = bForward ? (nStart + k) % n : (nStart - k + n) % n;
    if (IsSelectable(GetItemAt(i), false)) {
      return i;
    }
  }
  return -1;
}

// Scrolls by the smallest distance that brings the row in. In an area from 0 to 100, a row at 120
// to 140 adds 40 to the scroll position and one at -20 to 0 takes 20 off. A row already inside
// causes no scrolling.
void CListUI::EnsureVisible(int iIndex) {
  CControlUI* p = GetItemAt(iIndex);
  if (!p || !m_pVerticalScrollBar) {
    return;
  }
  const RECT inner = InnerRect();
  const RECT rc = p->GetPos();
  SIZE pos = GetScrollPos();
  if (rc.top < inner.top) {
    pos.cy -= inner.top - rc.top;
  } else if (rc.bottom > inner.bottom) {
    pos.cy += rc.bottom - inner.bottom;
  } else {
    return;
  }
  SetScrollPos(pos);
}

void CListUI::DoEvent(TEventUI& event) {
  if (event.Type == UIEVENT_KEYDOWN) {
    switch (event.chKey) {
      case VK_UP: {
        // With nothing selected this asks for -2, which a list that doesn't loop clamps to row 0.
        const int i = FindSelectable(m_iCurSel - 1, false);
        if (i >= 0) {
          SelectItem(i, true);
        }
        // The key is used up even when no row was found, so the layout below doesn't act on it as
        // well.
        return;
      }
      case VK_DOWN: {
        const int i = FindSelectable(m_iCurSel + 1, true);
        if (i >= 0) {
          SelectItem(i, true);
        }
        return;
      }
      default:
        break;
    }
  }
  CVerticalLayoutUI::DoEvent(event);
}

// The row attributes lists and combos share; false for any other name.
static bool SetListInfoAttribute(TListInfoUI& info, const CDuiString& name, LPCTSTR pstrValue) {
  RECT rc{0, 0, 0, 0};
  if (name == _T("itemfont")) {
    info.iFont = ParseInt(pstrValue);
  } else if (name == _T("itemtextpadding")) {
    // A value that can't be parsed keeps the earlier padding, yet the name still counts as handled
    // and isn't passed to the base class.
    if (ParseRect(pstrValue, rc)) {
      info.rcTextPadding = rc;
    }
  } else if (name == _T("itemtextcolor")) {
    info.dwTextColor = ParseColor(pstrValue);
  } else if (name == _T("itemhottextcolor")) {
    info.dwHotTextColor = ParseColor(pstrValue);
  } else if (name == _T("itemselectedtextcolor")) {
    info.dwSelectedTextColor = ParseColor(pstrValue);
  } else if (name == _T("itemselectedbkcolor")) {
    info.dwSelectedBkColor = ParseColor(pstrValue);
  } else if (name == _T("itemhotbkcolor")) {
    info.dwHotBkColor = ParseColor(pstrValue);
  } else if (name == _T("itemdisabledtextcolor")) {
    info.dwDisabledTextColor = ParseColor(pstrValue);
  } else if (name == _T("itemshowhtml")) {
    info.bShowHtml = ParseBool(pstrValue);
  } else {
    return false;
  }
  return true;
}

void CListUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  if (CDuiString(pstrName) == _T("loop")) {
    // Looping changes only how FindSelectable searches; SelectItem takes the index it is given.
    SetLoop(ParseBool(pstrValue));
  } else if (!SetListInfoAttribute(m_ListInfo, CDuiString(pstrName), pstrValue)) {
    CVerticalLayoutUI::SetAttribute(pstrName, pstrValue);
  }
}

void CListUI::DescribeState(std::vector<std::string>& vecParts) const {
  vecParts.push_back("sel=" + std::to_string(m_iCurSel));
  // The scroll part appears only when there is something to scroll, as in "sel=2" followed by
  // "scroll=40/300".
  if (m_pVerticalScrollBar && m_pVerticalScrollBar->GetScrollRange() > 0) {
    vecParts.push_back("scroll=" + std::to_string(m_pVerticalScrollBar->GetScrollPos()) + "/" +
                       std::to_string(m_pVerticalScrollBar->GetScrollRange()));
  }
}

// Combo ----------------------------------------------------------------------------------------

CComboUI::CComboUI() {
  m_uTextStyle = DT_VCENTER | DT_SINGLELINE;
}

LPVOID CComboUI::GetInterface(LPCTSTR pstrName) {
  const CDuiString name(pstrName);
  if (name == _T("Combo")) {
    return static_cast<CComboUI*>(this);
  }
  if (name == _T("IListOwner")) {
    return static_cast<IListOwnerUI*>(this);
  }
  return CContainerUI::GetInterface(pstrName);
}

// The edit's text goes first, then the selected row's, and the combo's own text is used only when
// there is neither.
CDuiString CComboUI::GetText() const {
  if (m_bEditable && m_pEdit) {
    return m_pEdit->GetText();
  }
  if (m_iCurSel >= 0) {
    return ItemText(GetItemAt(m_iCurSel));
  }
  return m_sText;
}

// Without an active edit the text goes to the base class, but GetText keeps returning the selected
// row's text for as long as there is a selection.
void CComboUI::SetText(LPCTSTR pstrText) {
  if (m_bEditable && m_pEdit) {
    m_pEdit->SetText(pstrText);
  } else {
    CContainerUI::SetText(pstrText);
  }
}

// The edit is created once and kept when editing is switched off again, which is why other methods
// test m_bEditable together with m_pEdit.
void CComboUI::SetEditable(bool bEditable) {
  m_bEditable = bEditable;
  if (m_bEditable && !m_pEdit) {
    m_pEdit = std::make_unique<CRichEditUI>();
    m_pEdit->SetMultiLine(false);
    // The temporary string from ItemText lives until the end of this statement, so its buffer is
    // valid during the call but must not be stored in a pointer for later.
    m_pEdit->SetText(m_iCurSel >= 0 ? ItemText(GetItemAt(m_iCurSel)).GetData() : m_sText.GetData());
    if (m_pManager) {
      m_pEdit->SetManager(m_pManager, this, true);
    }
  }
}

void CComboUI::SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit) {
  CContainerUI::SetManager(pManager, pParent, bInit);
  // The edit isn't one of the combo's items, so it has to be given the manager, its position and
  // its painting by hand. One created before the combo had a manager gets it here.
  if (m_pEdit) {
    m_pEdit->SetManager(pManager, this, bInit);
  }
}

void CComboUI::Reindex() {
  ReindexRows(*this);
}

bool CComboUI::Add(CControlUI* pControl) {
  return AddAt(pControl, GetCount());
}

bool CComboUI::AddAt(CControlUI* pControl, int iIndex) {
  if (!CContainerUI::AddAt(pControl, iIndex)) {
    return false;
  }
  if (IListItemUI* it = AsListItem(pControl)) {
    it->SetOwner(this);
  }
  // The rows live in the drop-down list, never laid out in the combo itself.
  pControl->SetInternVisible(false);
  m_iCurSel = SelectionAfterInsert(m_iCurSel, iIndex);
  Reindex();
  return true;
}

bool CComboUI::Remove(CControlUI* pControl, bool bDoNotDestroy) {
  const int i = GetItemIndex(pControl);
  return i >= 0 && RemoveAt(i, bDoNotDestroy);
}

bool CComboUI::RemoveAt(int iIndex, bool bDoNotDestroy) {
  if (!CContainerUI::RemoveAt(iIndex, bDoNotDestroy)) {
    return false;
  }
  m_iCurSel = SelectionAfterRemove(m_iCurSel, iIndex);
  Reindex();
  return true;
}

void CComboUI::RemoveAll() {
  m_iCurSel = -1;
  CContainerUI::RemoveAll();
}

// Judges rows by their own visibility, as they are all internally hidden. The focus goes to the
// combo rather than to the row, and an existing edit takes over the row's text before "itemselect"
// is sent.
bool CComboUI::SelectItem(int iIndex, bool bTakeFocus, bool bTriggerEvent) {
  return MoveRowSelection(*this, *this, m_iCurSel, iIndex, true, bTriggerEvent, [&](CControlUI* p) {
    if (m_pEdit) {
      m_pEdit->SetText(ItemText(p).GetData());
    }
    if (bTakeFocus && m_pManager) {
      m_pManager->SetFocus(this);
    }
    Invalidate();
  });
}

bool CComboUI::SelectItemWithoutNotify(int iIndex, bool bTakeFocus, bool bUnused) {
  (void)bUnused;
  // The third argument is ignored, so even a caller passing true gets no "itemselect".
  return SelectItem(iIndex, bTakeFocus, false);
}

int CComboUI::FindSelectable(int iIndex, bool bForward) const {
  return FindSelectableIn(*this, iIndex, bForward, true);
}

// Plays through opening the list, choosing a row and closing it. The checks come first, so a row
// that can't be chosen causes no messages. Handlers see "predropdown", "dropdown", "itemselect"
// and "dropdownclosed" in that order; "itemselect" is left out when the row was already selected.
bool CComboUI::ChooseItem(int iIndex) {
  if (!IsVisible() || !IsEnabled() || !m_pManager) {
    return false;
  }
  CControlUI* p = GetItemAt(iIndex);
  if (!IsSelectable(p, true)) {
    return false;
  }
  m_pManager->SendNotify(this, DUI_MSGTYPE_PREDROPDOWN);
  m_bDropped = true;
  m_pManager->SendNotify(this, DUI_MSGTYPE_DROPDOWN);
  SelectItem(iIndex, false, true);
  // Reset before the last message, so its handlers already find the combo closed.
  m_bDropped = false;
  m_pManager->SendNotify(this, DUI_MSGTYPE_DROPDOWNCLOSED);
  return true;
}

bool CComboUI::Activate() {
  if (!CControlUI::Activate() || !m_pManager) {
    return false;
  }
  // Opening and closing the list without a choice.
  m_pManager->SendNotify(this, DUI_MSGTYPE_PREDROPDOWN);
  m_pManager->SendNotify(this, DUI_MSGTYPE_DROPDOWN);
  m_pManager->SendNotify(this, DUI_MSGTYPE_DROPDOWNCLOSED);
  return true;
}

void CComboUI::SetPos(RECT rc, bool bNeedInvalidate) {
  // The rows are laid out by the drop-down list, not inside the combo; the edit fills the combo
  // within its text padding.
  CControlUI::SetPos(rc, bNeedInvalidate);
  if (m_pEdit) {
    m_pEdit->SetPos(
        RECT{m_rcItem.left + GetTextPadding().left, m_rcItem.top + GetTextPadding().top,
             m_rcItem.right - GetTextPadding().right, m_rcItem.bottom - GetTextPadding().bottom},
        bNeedInvalidate);
  }
}

void CComboUI::PaintStatusImage(HDC hDC) {
  // The edit is a control of its own and can hold the focus in the combo's place; the combo still
  // shows its focused image then.
  PaintStatusImages(hDC, this, IsFocused() || (m_pEdit && m_pEdit->IsFocused()));
}

void CComboUI::PaintText(HDC hDC) {
  if (m_bEditable && m_pEdit) {
    m_pEdit->PaintText(hDC);
    return;
  }
  CControlUI* pRow = m_iCurSel >= 0 ? GetItemAt(m_iCurSel) : nullptr;
  // With no selection pRow is null and so is the result, which leads on to the combo's own text
  // below.
  if (IListItemUI* it = AsListItem(pRow)) {
    const RECT pad = GetTextPadding();
    const RECT rc{m_rcItem.left + pad.left, m_rcItem.top + pad.top, m_rcItem.right - pad.right,
                  m_rcItem.bottom - pad.bottom};
    // The row adds its item padding to the combo's text padding already taken off here. Drawing it
    // plain keeps the row's hot and selected colors out of the closed combo.
    it->DrawItemText(hDC, rc, true);
    return;
  }
  CContainerUI::PaintText(hDC);
}

void CComboUI::DoEvent(TEventUI& event) {
  // Runs before the early returns below, so the hot state is also kept up for events that end
  // there.
  TrackStatusHot(event, this);
  // Opening happens on release; the press only takes the focus.
  if (event.Type == UIEVENT_BUTTONUP && IsEnabled()) {
    Activate();
    return;
  }
  if (event.Type == UIEVENT_BUTTONDOWN) {
    if (IsEnabled() && m_pManager) {
      m_pManager->SetFocus(this);
    }
    return;
  }
  if (event.Type == UIEVENT_KEYDOWN && IsEnabled()) {
    if (event.chKey == VK_UP) {
      // Works as in the list but never wraps round: at row 0 this asks for -1, is clamped to 0 and
      // changes nothing.
      const int i = FindSelectable(m_iCurSel - 1, false);
      if (i >= 0) {
        SelectItem(i);
      }
      return;
    }
    if (event.chKey == VK_DOWN) {
      const int i = FindSelectable(m_iCurSel + 1, true);
      if (i >= 0) {
        SelectItem(i);
      }
      return;
    }
  }
  CContainerUI::DoEvent(event);
}

void CComboUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  const CDuiString name(pstrName);
  SIZE sz{0, 0};
  // A status image is also kept as given, so GetAttribute reads it back.
  if (SetStatusImageAttribute(name, pstrValue)) {
    CContainerUI::SetAttribute(pstrName, pstrValue);
  } else if (name == _T("editable") || name == _T("edit")) {
    SetEditable(ParseBool(pstrValue));
  } else if (name == _T("dropbox")) {
    m_sDropBoxAttributes = pstrValue;
  } else if (name == _T("dropboxsize")) {
    // A size that can't be parsed leaves the former one in place.
    if (ParseSize(pstrValue, sz)) {
      m_szDropBox = sz;
    }
  } else if (SetListInfoAttribute(m_ListInfo, name, pstrValue)) {
    return;
  } else {
    CContainerUI::SetAttribute(pstrName, pstrValue);
  }
}

SIZE CComboUI::EstimateSize(SIZE szAvailable) {
  // Goes straight to the plain control's sizing and bypasses the container's, as the rows live in
  // the drop-down list.
  return CControlUI::EstimateSize(szAvailable);
}

// Two rows, the first selected and the second disabled, give "sel=0" and
// "items=[Red|Green(disabled)]".
void CComboUI::DescribeState(std::vector<std::string>& vecParts) const {
  vecParts.push_back("sel=" + std::to_string(m_iCurSel));
  std::string items = "items=[";
  for (int i = 0; i < GetCount(); ++i) {
    if (i) {
      items += "|";
    }
    CControlUI* p = GetItemAt(i);
    items += ToUtf8(ItemText(p).str());
    if (p && !p->IsEnabled()) {
      items += "(disabled)";
    }
  }
  vecParts.push_back(items + "]");
}

}  // namespace DuiLib
