// The chip select boxes, their chips and their search handlers.

#include "dialogs/SelectBox.h"

#include <common/AutoFunTrace.h>
#include <common/ResourceLoader.h>

#include <algorithm>

#include "scheduler/CoreSeams.h"

using W = Jvx::CStringT<char16_t>;
using DuiLib::CControlUI;

namespace {

const char16_t kSelectedChipImage[] =
    u"res='dockvideoframe_selected.png' restype='KPIMGRES' corner='10,10,10,10'";

// A height in the box's pixels in the logical units the setters take, rounded up.
int ToLayoutUnits(const CControlUI* pControl, int nPixels) {
  const DuiLib::CPaintManagerUI* pManager = pControl->GetManager();
  const int nDpi = pManager ? static_cast<int>(pManager->GetDpi()) : USER_DEFAULT_SCREEN_DPI;
  // At the default DPI both units are the same; an unusable DPI or a height of zero or less is
  // passed through too.
  if (nDpi <= 0 || nDpi == USER_DEFAULT_SCREEN_DPI || nPixels <= 0) {
    return nPixels;
  }
  // 31 pixels at 120 DPI give (2976 + 119) / 120 = 25, where the exact value is 24.8. Rounding
  // down would make the box a little too short for its rows.
  return (nPixels * USER_DEFAULT_SCREEN_DPI + nDpi - 1) / nDpi;
}

// Rectangle values of the box's attributes: four integers, each followed by one separator.
RECT ParseElementRect(LPCTSTR pstrValue) {
  RECT rc{0, 0, 0, 0};
  DuiLib::ParseRect(pstrValue, rc);
  return rc;
}

void Announce(const W& strText, bool bToFront) {
  // Without a notification centre the text is dropped quietly.
  if (IAccNotifyCenter* pCenter = AccNotifyCenterGetInstance()) {
    pCenter->AccNotify(strText, bToFront);
  }
}

// Builds a chip layout with a callback that knows the chip tags besides the host's own.
class CChipBuilderCallback : public DuiLib::IDialogBuilderCallback {
 public:
  explicit CChipBuilderCallback(DuiLib::IDialogBuilderCallback* pHost) : m_pHost(pHost) {}
  CControlUI* CreateControl(LPCTSTR pstrClass) override {
    // The host is asked first, so it may supply its own control for a chip tag; the box's own
    // factory fills in where the host returns null.
    CControlUI* p = m_pHost ? m_pHost->CreateControl(pstrClass) : nullptr;
    return p ? p : CreateSelectBoxControl(pstrClass);
  }

 private:
  DuiLib::IDialogBuilderCallback* m_pHost;
};

// The built control belongs to no container yet: the caller has to add it to one or delete it. It
// is null when the layout cannot be built. The callback lives on the stack, for the length of
// Create.
CControlUI* BuildChip(UINT nLayout,
                      DuiLib::IDialogBuilderCallback* pCallback,
                      DuiLib::CPaintManagerUI* pManager) {
  CChipBuilderCallback callback(pCallback);
  DuiLib::CDialogBuilder builder;
  return builder.Create(DuiLib::STRINGorID(nLayout), DuiLib::STRINGorID(u"XML"), &callback,
                        pManager);
}

// Where the pop-up opens: at the caret, or under the box's left edge; screen, logical units.
POINT AnchorPoint(CSelectBoxBaseUI* pBox, bool bFollowCaret) {
  const RECT rc = DuiLib::CHighDpi::ToLogical(pBox->GetPos());
  // Works in logical client units first and turns them into screen units at the end. A box with
  // left 20 and bottom 60 gives (20, 62); with the caret at 95 it gives (90, 60).
  POINT pt{rc.left, rc.bottom + 2};
  if (bFollowCaret && pBox->GetInput()) {
    pt = POINT{DuiLib::CHighDpi::ToLogical(pBox->GetInput()->GetCaretPos()).x - 5, rc.bottom};
  }
  if (pBox->GetManager()) {
    DuiLib::CHighDpi::ClientToScreenHdpi(pBox->GetManager()->GetPaintWindow(), &pt);
  }
  return pt;
}

// The object and its window are made in separate steps, because the object can remain after its
// window is gone. A new window is then made for the old object.
template <class TWnd>
TWnd* EnsureResultsWnd(TWnd*& pWnd, CSelectBoxBaseUI* pBox) {
  if (!pWnd) {
    pWnd = new TWnd;
  }
  if (!pWnd->IsWindow()) {
    HWND hOwner = pBox->GetManager() ? pBox->GetManager()->GetPaintWindow() : nullptr;
    // Created with no size: ShowAt places it once the rows are known. The no-activate style keeps
    // the focus in the box's input.
    pWnd->Create(hOwner, W(), WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                 WS_EX_NOACTIVATE | WS_EX_WINDOWEDGE, 0, 0, 0, 0);
  }
  return pWnd;
}

// The window goes before the object, since its last messages are still handled by that object. The
// caller's pointer is set to null, so a second call does nothing and EnsureResultsWnd starts
// afresh.
template <class TWnd>
void DestroyResults(TWnd*& pWnd) {
  if (!pWnd) {
    return;
  }
  if (pWnd->IsWindow()) {
    pWnd->DestroyWindow();
  }
  delete pWnd;
  pWnd = nullptr;
}

}  // namespace

// Makes the boxes and chips for their layout tags. Null means that the tag is not one of these and
// lets the caller try elsewhere.
CControlUI* CreateSelectBoxControl(LPCTSTR pstrClass) {
  const DuiLib::CDuiString name(pstrClass ? pstrClass : u"");
  if (name == u"BuddySelectBox") {
    return new CBuddySelectBoxUI;
  }
  if (name == u"BuddySelectBoxElement") {
    return new CBuddySelectBoxElementUI;
  }
  if (name == u"ScheduleRegionSelectBox") {
    return new CScheduleRegionSelectBoxUI;
  }
  if (name == u"ScheduleRegionSelectBoxElementUI") {
    return new CBuddyRegionSelectBoxElementUI;
  }
  return nullptr;
}

// Common box ------------------------------------------------------------------------------------

CSelectBoxBaseUI::CSelectBoxBaseUI() : m_pInput(new DuiLib::CRichEditUI) {}

CSelectBoxBaseUI::~CSelectBoxBaseUI() {
  OnSize -= DuiLib::MakeDelegate(this, &CSelectBoxBaseUI::OnBoxSize);
  m_pInput->OnNotify -= DuiLib::MakeDelegate(this, &CSelectBoxBaseUI::OnInputNotify);
  if (m_pManager) {
    m_pManager->RemoveMessageFilter(this);
  }
  // The container frees its items itself when it destroys them automatically.
  if (!m_bInputAdded || !IsAutoDestroy() || GetItemIndex(m_pInput) < 0) {
    // The input is deleted here, so it must leave the item list first; otherwise the container
    // would be left with a pointer to freed memory. It is erased directly, because Remove refuses
    // the input and also notifies.
    if (GetItemIndex(m_pInput) >= 0) {
      m_items.erase(std::find(m_items.begin(), m_items.end(), m_pInput));
    }
    delete m_pInput;
  }
}

// The box's text is the text of its input; the chips are not part of it.
void CSelectBoxBaseUI::SetText(LPCTSTR pstrText) {
  m_pInput->SetText(pstrText);
}

// The message filter lets MessageHandler see the keys, and the two delegates bring the layout up
// to date when the text or the size changes. The destructor takes all three back.
void CSelectBoxBaseUI::DoInit() {
  if (m_pManager) {
    m_pManager->AddMessageFilter(this);
  }
  // Keeps a second DoInit from adding the same input again.
  if (!m_bInputAdded) {
    m_bInputAdded = true;
    // The container's own AddAt is called, because the box's AddAt takes its argument for a chip:
    // it would refuse the input or clear the box for it.
    DuiLib::CContainerUI::AddAt(m_pInput, 0);
  }
  m_pInput->OnNotify += DuiLib::MakeDelegate(this, &CSelectBoxBaseUI::OnInputNotify);
  OnSize += DuiLib::MakeDelegate(this, &CSelectBoxBaseUI::OnBoxSize);
}

void CSelectBoxBaseUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  const W strName(pstrName ? pstrName : u"");
  // An attribute that begins with "richedit", in any case, goes to the input without the prefix:
  // "richeditfont" sets the input's "font". The bare word is no longer than the prefix and falls
  // through to the box.
  if (strName.GetLength() > 8 && W(strName.Left(8)).CompareNoCase(u"richedit") == 0) {
    m_pInput->SetAttribute(strName.c_str(8), pstrValue);
    return;
  }
  const DuiLib::CDuiString name(pstrName);
  const DuiLib::CDuiString value(pstrValue);
  if (name == u"elementheight") {
    m_nElementHeight = DuiLib::ParseInt(pstrValue);
  } else if (name == u"elementfont") {
    m_nElementFont = DuiLib::ParseInt(pstrValue);
  } else if (name == u"elementpadding") {
    m_rcElementPadding = ParseElementRect(pstrValue);
  } else if (name == u"elementtextpadding") {
    m_rcElementTextPadding = ParseElementRect(pstrValue);
  } else if (name == u"multielements") {
    // Exactly "true" switches it on; other values, "TRUE" included, switch it off.
    m_bMultiElements = value == u"true";
  } else if (name == u"singleline") {
    m_bSingleLine = value == u"true";
  } else {
    DuiLib::CContainerUI::SetAttribute(pstrName, pstrValue);
  }
}

// The input is one of the items, so fewer than two items means no chip. The input may stand first
// or last: [input, A, B] gives B, and [A, input] gives A.
CControlUI* CSelectBoxBaseUI::GetLastElement() const {
  if (GetCount() < 2) {
    return nullptr;
  }
  CControlUI* pLast = GetItemAt(GetCount() - 1);
  return pLast == m_pInput ? GetItemAt(GetCount() - 2) : pLast;
}

void CSelectBoxBaseUI::StyleElement(CControlUI* pControl) {
  pControl->SetFixedHeight(m_nElementHeight);
  pControl->SetFont(m_nElementFont);
  pControl->SetTextPadding(m_rcElementTextPadding);
  pControl->SetPadding(m_rcElementPadding);
}

// Both ways of adding end here; a negative index appends. A box of several elements takes its own
// kind of chip and styles it. A box of one element drops what it had and takes the control
// unstyled. After a refusal the control still belongs to the caller.
bool CSelectBoxBaseUI::AddElementAt(CControlUI* pControl, int iIndex) {
  if (!pControl) {
    return false;
  }
  if (m_bMultiElements) {
    if (!IsOwnElement(pControl)) {
      return false;
    }
    StyleElement(pControl);
  } else {
    ClearElements();
  }
  // The container's own methods are named on purpose: the boxes' overrides lead back to this one
  // and would recurse.
  const bool bAdded = iIndex < 0 ? DuiLib::CContainerUI::Add(pControl)
                                 : DuiLib::CContainerUI::AddAt(pControl, iIndex);
  // A box of one element shows either the element or the input. RestoreInputIfEmpty brings the
  // input back once the element is gone.
  if (!m_bMultiElements && GetCount() > 1) {
    m_pInput->SetVisible(false);
  }
  // Sent after the element has joined, so a listener that reads the box finds it there.
  SendValueChanged();
  RequestLayout();
  return bAdded;
}

// Drops the chips and keeps the input. It neither notifies nor asks for a layout, so callers that
// replace the content can do both once at the end.
void CSelectBoxBaseUI::ClearElements() {
  if (IsAutoDestroy()) {
    for (CControlUI* pItem : m_items) {
      if (pItem == m_pInput) {
        continue;
      }
      // A chip may be cleared from inside its own event. With delayed destruction it is just
      // hidden, and the manager frees it later.
      if (IsDelayedDestroy() && m_pManager) {
        pItem->SetVisible(false);
        m_pManager->AddDelayedCleanup(pItem);
      } else {
        delete pItem;
      }
    }
  }
  m_items.clear();
  if (m_bInputAdded) {
    // The input was skipped above, so it goes back into the emptied list as the first item.
    m_items.push_back(m_pInput);
  }
}

// A layout owner takes its own height from the box, so the update starts there when one is set.
void CSelectBoxBaseUI::RequestLayout() {
  if (m_pLayoutOwner) {
    m_pLayoutOwner->NeedUpdate();
  } else {
    NeedUpdate();
  }
}

void CSelectBoxBaseUI::SendValueChanged() {
  if (m_pManager) {
    m_pManager->SendNotify(this, DUI_MSGTYPE_VALUECHANGED);
  }
}

void CSelectBoxBaseUI::RestoreInputIfEmpty() {
  // One item left means the input alone. A box of several elements does not hide its input when
  // chips are added, so it needs nothing here.
  if (!m_bMultiElements && GetCount() <= 1) {
    m_pInput->SetVisible(true);
    m_pInput->SetFocus();
  }
}

// Takes a chip out and tells the window. The input cannot be removed this way. The notifications
// go out, and true is returned, even if nothing was removed.
bool CSelectBoxBaseUI::Remove(CControlUI* pControl, bool bDoNotDestroy) {
  if (pControl && pControl != m_pInput && GetItemIndex(pControl) >= 0) {
    // The container's own removal by index: the box's RemoveAt would tell the owner twice.
    DuiLib::CContainerUI::RemoveAt(GetItemIndex(pControl), bDoNotDestroy);
  }
  RestoreInputIfEmpty();
  if (m_pManager) {
    m_pManager->SendNotify(this, DUI_MSGTYPE_VALUECHANGED);
    // This click has the box as its sender. It stands in for the chip's own click, whose sender
    // OnChipNotify clears, and it also follows a removal by key.
    m_pManager->SendNotify(this, DUI_MSGTYPE_CLICK);
  }
  RequestLayout();
  return true;
}

// Like Remove, but by index and without the click notification. An index that names the input or
// no item removes nothing.
bool CSelectBoxBaseUI::RemoveAt(int iIndex, bool bDoNotDestroy) {
  CControlUI* pControl = GetItemAt(iIndex);
  if (pControl && pControl != m_pInput) {
    DuiLib::CContainerUI::RemoveAt(iIndex, bDoNotDestroy);
  }
  RestoreInputIfEmpty();
  SendValueChanged();
  RequestLayout();
  return true;
}

// The chips go in one step, so the window hears of one change instead of one for each chip.
void CSelectBoxBaseUI::RemoveAll() {
  ClearElements();
  RestoreInputIfEmpty();
  SendValueChanged();
  RequestLayout();
}

// A chip height of 24 with paddings of 2 above and below gives rows of 28. A box of one element
// has a single row as high as its inner area.
int CSelectBoxBaseUI::RowHeight() const {
  const RECT rcInner = GetPos();
  const RECT rcInset = GetInset();
  const RECT rcPad = GetElementPadding();
  return m_bMultiElements ? GetElementHeight() + rcPad.top + rcPad.bottom
                          : rcInner.bottom - rcInner.top - rcInset.top - rcInset.bottom;
}

int CSelectBoxBaseUI::InputNeededWidth() const {
  // Measured with bounds far larger than a box, so that the present width does not limit the
  // answer.
  const int nWidth = m_pInput->GetNaturalSize(9999, 9999).cx;
  // std::clamp needs an upper bound no smaller than the lower one; the inner max ensures it even
  // if the maximum width is set below the minimum.
  return std::clamp(nWidth, m_pInput->GetMinWidth(),
                    std::max(m_pInput->GetMinWidth(), m_pInput->GetMaxWidth()));
}

// The size a chip gets in a row. SetPos and ChipEstimate both ask here, so the chip that is placed
// has the width that was counted.
SIZE CSelectBoxBaseUI::ChipSize(CControlUI* pItem, int nAvail, int nRowHeight) const {
  SIZE sz = pItem->EstimateSize(SIZE{nAvail, nRowHeight});
  // No wider than a row of the box: a longer chip is cut at its edge.
  if (!m_bSingleLine) {
    sz.cx = std::min<LONG>(sz.cx, std::max<LONG>(0, nAvail - pItem->GetPadding().left));
  }
  // An item that asks for no size in a box of single elements takes the whole row.
  if (!m_bMultiElements && sz.cx == 0 && sz.cy == 0) {
    sz = SIZE{nAvail, nRowHeight};
  }
  return sz;
}

// The first chip of a row never wraps, however wide, or it would leave an empty row behind. A slot
// that fills the row exactly wraps as well: with 200 available and 120 used, a slot of 79 stays
// and one of 80 starts a new row.
bool CSelectBoxBaseUI::StartsARow(int nRunning, int nSlot, int nAvail) const {
  return nRunning > 0 && nRunning + nSlot >= nAvail && !m_bSingleLine;
}

// The whole width the input takes in a row: its outer padding, its text padding and the width its
// text needs.
int CSelectBoxBaseUI::InputSlot() const {
  const RECT rcPad = m_pInput->GetPadding();
  const RECT rcInset = m_pInput->GetTextPadding();
  return rcPad.left + rcPad.right + rcInset.left + rcInset.right + InputNeededWidth();
}

// Places the chips from left to right, row by row, and puts the input after the last one. The
// control's SetPos is called instead of the container's, because the box lays out its items
// itself. ChipEstimate repeats the same walk to count the rows, so a change to the wrapping here
// has to be made there too.
void CSelectBoxBaseUI::SetPos(RECT rc, bool bNeedInvalidate) {
  CControlUI::SetPos(rc, bNeedInvalidate);
  // Read back, since the base call may have settled on another rectangle.
  rc = GetPos();
  const RECT rcInset = GetInset();
  RECT rcContent{rc.left + rcInset.left, rc.top + rcInset.top, rc.right - rcInset.right,
                 rc.bottom - rcInset.bottom};
  DuiLib::CScrollBarUI* pV = GetVerticalScrollBar();
  DuiLib::CScrollBarUI* pH = GetHorizontalScrollBar();
  const bool bV = pV && pV->IsVisible();
  const bool bH = pH && pH->IsVisible();
  if (bV) {
    // A shown scroll bar takes its width from the rows, and ChipEstimate subtracts it in the same
    // way.
    rcContent.right -= pV->GetThickness();
  }
  if (bH) {
    rcContent.bottom -= pH->GetThickness();
  }
  if (m_items.empty()) {
    return;
  }
  const RECT rcInputPad = m_pInput->GetPadding();
  const RECT rcInputInset = m_pInput->GetTextPadding();
  // With a horizontal bar the row is as long as the view plus the scroll range.
  const int nAvail = (rcContent.right - rcContent.left) + (bH ? GetScrollRange().cx : 0);
  const int nRowHeight =
      m_bMultiElements ? GetElementHeight() + GetElementPadding().top + GetElementPadding().bottom
                       : rcContent.bottom - rcContent.top;
  // A lone input fills the whole content area and is the one place where the prompt shows in full
  // width; there is nothing to scroll.
  if (GetCount() == 1 && m_items[0] == m_pInput) {
    ProcessScrollBar(rc, 0, 0);
    m_pInput->SetPromptText(m_sPromptText);
    m_pInput->SetPos(rcContent, false);
    return;
  }
  // Scrolling down moves the rows up, so the scroll position is taken off the top of the first
  // row.
  const int nRowTop = rcContent.top - (bV ? GetScrollPos().cy : 0);
  int nRow = 0;
  int nRunning = 0;
  for (CControlUI* pItem : m_items) {
    // Hidden and floating items take no room in the rows. The input is placed after the loop,
    // wherever it stands in the list.
    if (pItem == m_pInput || !pItem->IsVisible() || pItem->IsFloat()) {
      continue;
    }
    const SIZE sz = ChipSize(pItem, nAvail, nRowHeight);
    const RECT rcPad = pItem->GetPadding();
    const int nSlot = rcPad.left + sz.cx + rcPad.right;
    if (StartsARow(nRunning, nSlot, nAvail)) {
      ++nRow;
      nRunning = 0;
    }
    const int nLeft = rcContent.left + rcPad.left + nRunning;
    // In rows of 28 the third row (nRow = 2) starts 56 below the first.
    const int nTop = nRowTop + rcPad.top + nRow * nRowHeight;
    pItem->SetPos(RECT{nLeft, nTop, nLeft + sz.cx, nTop + sz.cy}, false);
    nRunning += nSlot;
  }
  if (m_pInput->IsVisible()) {
    const bool bNoChip = GetCount() < 2;
    m_pInput->SetPromptText(bNoChip ? m_sPromptText.GetData() : u"");
    if (bNoChip) {
      const int nLeft = rcContent.left + rcInputPad.left;
      const int nTop = nRowTop + rcInputPad.top;
      m_pInput->SetPos(RECT{nLeft, nTop, rcContent.left + nAvail - rcInputPad.right,
                            nRowTop + nRowHeight - rcInputPad.bottom},
                       false);
    } else {
      const int nNeeded = InputNeededWidth();
      bool bOverflow = false;
      // The same test as StartsARow, except that a box of one line cannot wrap. There the input
      // runs on past the edge, and KeepInputVisible then brings it into view.
      if (nRunning > 0 && InputSlot() + nRunning >= nAvail) {
        if (m_bSingleLine) {
          bOverflow = true;
        } else {
          ++nRow;
          nRunning = 0;
        }
      }
      const int nLeft = rcContent.left + rcInputPad.left + nRunning;
      const int nRowY = nRowTop + nRow * nRowHeight;
      // On overflow the input gets just the width it needs; otherwise it stretches to the end of
      // the row, so a click in the free space meets it.
      const int nRight = bOverflow ? nLeft + rcInputInset.left + rcInputInset.right + nNeeded
                                   : rcContent.left + nAvail - rcInputPad.right;
      // The max keeps the right edge from falling left of the left one when little room remains.
      m_pInput->SetPos(RECT{nLeft, nRowY + rcInputPad.top, std::max(nLeft, nRight),
                            nRowY + nRowHeight - rcInputPad.bottom},
                       false);
    }
  }
  // nRow is an index, so the number of rows is one more: nRow = 2 in rows of 28 gives a content
  // height of 84.
  ProcessScrollBar(rc, 0, (nRow + 1) * nRowHeight);
  KeepInputVisible();
}

// Moves or scrolls the content so that the input lies in the view. It runs at the end of each
// layout that places chips and when the input gets the focus.
void CSelectBoxBaseUI::KeepInputVisible() {
  if (!m_pInput->IsVisible()) {
    return;
  }
  const RECT& rc = GetPos();
  const RECT rcBoxInset = GetInset();
  const RECT rcView{rc.left + rcBoxInset.left, rc.top + rcBoxInset.top, rc.right - rcBoxInset.right,
                    rc.bottom - rcBoxInset.bottom};
  const RECT rcInput = m_pInput->GetPos();
  if (m_bSingleLine) {
    const RECT rcInset = m_pInput->GetTextPadding();
    const int nNeededRight = rcInput.left + rcInset.left + rcInset.right +
                             m_pInput->GetPadding().right + InputNeededWidth();
    // How far the input reaches past the view. If it needs to end at 230 and the view ends at 200,
    // d is 30, and without a scroll bar the visible items move 30 to the left.
    const int d = nNeededRight - rcView.right;
    if (d > 0) {
      DuiLib::CScrollBarUI* pH = GetHorizontalScrollBar();
      if (!pH) {
        for (CControlUI* pItem : m_items) {
          if (pItem->IsVisible() && !pItem->IsFloat()) {
            pItem->Move(SIZE{-d, 0}, false);
          }
        }
      } else {
        SIZE sz = GetScrollPos();
        sz.cx -= d;
        SetScrollPos(sz);
      }
    }
    return;
  }
  SIZE sz = GetScrollPos();
  // Scrolls back when the input lies above the view and forward when it lies below. With a view
  // from 0 to 56 and an input from 60 to 84 the position grows by 28.
  if (rcInput.top < rcView.top) {
    sz.cy -= rcView.top - rcInput.top;
  }
  // Starts again from the present position, so it replaces the step above when the input sticks
  // out at both ends.
  if (rcInput.bottom > rcView.bottom) {
    sz.cy = GetScrollPos().cy + (rcInput.bottom - rcView.bottom);
  }
  if (sz.cy != GetScrollPos().cy && GetVerticalScrollBar()) {
    SetScrollPos(sz);
  }
}

// Counts the rows the chips and the input need and turns them into a height. The size offered by
// the parent is not used.
SIZE CSelectBoxBaseUI::ChipEstimate(SIZE szAvailable) {
  (void)szAvailable;
  const int nRowHeight = RowHeight();
  // Without a fixed width the box measures against the width it has.
  const int nWidth = GetFixedWidth() > 0 ? GetFixedWidth() : GetWidth();
  const RECT rcBoxInset = GetInset();
  // Rows are counted in the width SetPos places them in: inside the inset and beside a shown
  // scroll bar, with the same wrapping rule, so the height counted is the height used.
  int nAvail = nWidth - rcBoxInset.left - rcBoxInset.right;
  if (DuiLib::CScrollBarUI* pV = GetVerticalScrollBar(); pV && pV->IsVisible()) {
    nAvail -= pV->GetThickness();
  }
  int nRows = 0;
  int nRunning = 0;
  for (CControlUI* pItem : m_items) {
    if (pItem == m_pInput || !pItem->IsVisible() || pItem->IsFloat()) {
      continue;
    }
    const SIZE sz = ChipSize(pItem, nAvail, nRowHeight);
    const RECT rcPad = pItem->GetPadding();
    const int nSlot = rcPad.left + sz.cx + rcPad.right;
    if (StartsARow(nRunning, nSlot, nAvail)) {
      ++nRows;
      nRunning = 0;
    }
    nRunning += nSlot;
  }
  // The input follows the last chip under the same wrapping rule. Without chips it sits in the
  // first row and adds none.
  if (GetCount() > 1 && m_pInput->IsVisible() && StartsARow(nRunning, InputSlot(), nAvail)) {
    ++nRows;
  }
  // nRows counts the breaks, so one row is added: two breaks, rows of 28 and insets of 3 above and
  // below give 3 * 28 + 6 = 90.
  int nHeight = (nRows + 1) * nRowHeight + rcBoxInset.top + rcBoxInset.bottom;
  nHeight = std::max(nHeight, GetMinHeight());
  // Applied after the minimum, so the maximum wins if the two conflict. Rows beyond it have to be
  // scrolled to.
  nHeight = std::min(nHeight, GetMaxHeight());
  return SIZE{GetFixedWidth(), nHeight};
}

// Where the chip count is not wanted, the container's own measuring is used.
SIZE CSelectBoxBaseUI::EstimateSize(SIZE szAvailable) {
  if (!UsesChipEstimate()) {
    return DuiLib::CContainerUI::EstimateSize(szAvailable);
  }
  return ChipEstimate(szAvailable);
}

void CSelectBoxBaseUI::DoEvent(DuiLib::TEventUI& event) {
  if (!IsMouseEnabled() && event.Type > DuiLib::UIEVENT__MOUSEBEGIN &&
      event.Type < DuiLib::UIEVENT__MOUSEEND) {
    // A box that ignores the mouse hands mouse events to its parent instead of swallowing them.
    if (m_pParent) {
      m_pParent->DoEvent(event);
    }
    return;
  }
  // A press anywhere in the box leads to typing. The input may be hidden behind a single element,
  // and then it must not take the focus.
  if (event.Type == DuiLib::UIEVENT_BUTTONDOWN && m_pInput->IsVisible()) {
    m_pInput->SetFocus();
  }
  DuiLib::CContainerUI::DoEvent(event);
}

// Longer text may need another row, so a text change asks for a layout. True is returned in each
// case, because the select handler listens to the same input and a false would keep the event from
// later listeners.
bool CSelectBoxBaseUI::OnInputNotify(DuiLib::TNotifyUI* pMsg) {
  if (!pMsg || pMsg->pSender != m_pInput) {
    return true;
  }
  if (pMsg->sType == DUI_MSGTYPE_TEXTCHANGED) {
    RequestLayout();
  } else if (pMsg->sType == DUI_MSGTYPE_SETFOCUS) {
    KeepInputVisible();
  }
  return true;
}

LRESULT CSelectBoxBaseUI::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM, bool& bHandled) {
  (void)bHandled;
  // The filter sees the keys of the whole window, hence the focus test. Backspace takes the last
  // chip away just when there is no text left to delete. The key is not marked as handled.
  if (uMsg == WM_KEYDOWN && wParam == VK_BACK && m_pInput->IsFocused() &&
      m_pInput->GetText().IsEmpty()) {
    if (CControlUI* pLast = GetLastElement()) {
      Remove(pLast);
    }
  }
  return 0;
}

// People box -------------------------------------------------------------------------------------

CBuddySelectBoxElementUI::~CBuddySelectBoxElementUI() {
  OnNotify -= DuiLib::MakeDelegate(this, &CBuddySelectBoxElementUI::OnChipNotify);
}

LPVOID CBuddySelectBoxElementUI::GetInterface(LPCTSTR pstrName) {
  if (DuiLib::CDuiString(pstrName) == u"BuddySelectBoxElement") {
    // Callers turn the void pointer into this interface, and with several base classes its address
    // can differ from that of the chip itself, so the cast has to come first.
    return static_cast<IBuddySelectBoxElementUI*>(this);
  }
  return DuiLib::CButtonUI::GetInterface(pstrName);
}

void CBuddySelectBoxElementUI::DoInit() {
  OnNotify += DuiLib::MakeDelegate(this, &CBuddySelectBoxElementUI::OnChipNotify);
  SetAutoCalcWidth(true);
  // A chip wider than its box is cut to the box and ends with an ellipsis.
  SetTextStyle(GetTextStyle() | DT_END_ELLIPSIS);
}

bool CBuddySelectBoxElementUI::OnChipNotify(DuiLib::TNotifyUI* pMsg) {
  if (pMsg && pMsg->sType == DUI_MSGTYPE_CLICK && pMsg->pSender == this && m_pOwner) {
    // The chip is on its way out: the window hears the click without a sender.
    pMsg->pSender = nullptr;
    // May end the chip's life, so nothing of the chip is used after it.
    m_pOwner->Remove(this);
  }
  return true;
}

LPVOID CBuddySelectBoxUI::GetInterface(LPCTSTR pstrName) {
  if (DuiLib::CDuiString(pstrName) == u"BuddySelectBox") {
    return this;
  }
  return CSelectBoxBaseUI::GetInterface(pstrName);
}

void CBuddySelectBoxUI::DoInit() {
  CSelectBoxBaseUI::DoInit();
  // Without this flag the rich edit does not report changes of its text, and the search and the
  // layout both depend on them. The other flags are kept.
  m_pInput->SetEventMask(static_cast<DWORD>(m_pInput->GetEventMask()) | ENM_CHANGE);
}

// AddElementAt asks this before it styles a chip; that is what makes the unchecked cast in
// StyleElement valid.
bool CBuddySelectBoxUI::IsOwnElement(CControlUI* pControl) const {
  return dynamic_cast<CBuddySelectBoxElementUI*>(pControl) != nullptr;
}

void CBuddySelectBoxUI::StyleElement(CControlUI* pControl) {
  CSelectBoxBaseUI::StyleElement(pControl);
  // The chip needs its owner to take itself out when it is clicked.
  static_cast<CBuddySelectBoxElementUI*>(pControl)->SetOwner(this);
}

bool CBuddySelectBoxUI::Add(CControlUI* pControl) {
  return AddElementAt(pControl, -1);
}

bool CBuddySelectBoxUI::AddAt(CControlUI* pControl, int iIndex) {
  return AddElementAt(pControl, iIndex);
}

// Adds the chips' keys, not their shown texts, to a set that the caller supplies and that is not
// emptied first. Chips without a key are passed over.
void CBuddySelectBoxUI::CollectElementTexts(std::set<W>& setKeys) const {
  for (CControlUI* pItem : m_items) {
    auto* pChip = dynamic_cast<CBuddySelectBoxElementUI*>(pItem);
    if (pChip && !pChip->GetValue().IsEmpty()) {
      setKeys.insert(pChip->GetValue());
    }
  }
}

// Fits the box's fixed height to its rows, but just when a layout owner is set.
void CBuddySelectBoxUI::ReMeasure(bool bNotify) {
  if (!m_pLayoutOwner) {
    return;
  }
  const SIZE sz = EstimateSize(SIZE{GetWidth(), GetHeight()});
  // The owner's inset above and below is added to the height; an owner that is not a container
  // counts as having none.
  const RECT rcOwnerInset =
      m_pLayoutOwner->GetInterface(u"Container")
          ? static_cast<DuiLib::CContainerUI*>(m_pLayoutOwner->GetInterface(u"Container"))
                ->GetInset()
          : RECT{0, 0, 0, 0};
  // The estimate is in pixels, while SetFixedHeight takes logical units.
  SetFixedHeight(ToLayoutUnits(this, sz.cy + rcOwnerInset.top + rcOwnerInset.bottom));
  if (bNotify) {
    // A size change tells the window, which may have to follow it. AdjustHeight is called from
    // outside and stays silent.
    SendValueChanged();
  }
}

void CBuddySelectBoxUI::AdjustHeight() {
  ReMeasure(false);
}

bool CBuddySelectBoxUI::OnBoxSize(void*) {
  ReMeasure(true);
  return true;
}

// Takes the list over from the caller: first is the name, second the key. The results on show do
// not change until the next search.
void CBuddySelectHandler::SetCandidates(std::vector<StringPair>&& vecCandidates) {
  m_vecCandidates = std::move(vecCandidates);
}

// Collects the keys of the candidates whose name or key contains the typed text, in ascending
// order and without repeats. Case is ignored.
void CBuddySelectHandler::Search() {
  m_vecResults.clear();
  W strText(m_pBox->GetInput()->GetText().GetData());
  strText.Trim();
  strText.MakeLower();
  for (const StringPair& candidate : m_vecCandidates) {
    // With nothing typed there is no filter, so each candidate that has a key is offered.
    if (!strText.IsEmpty()) {
      W strMail = candidate.second;
      W strName = candidate.first;
      strMail.MakeLower();
      strName.MakeLower();
      if (strMail.find(strText) == W::npos && strName.find(strText) == W::npos) {
        continue;
      }
    }
    const W& strKey = candidate.second;
    if (strKey.IsEmpty()) {
      continue;
    }
    auto it = m_vecResults.begin();
    bool bDuplicate = false;
    // Walks to the first key that is greater and inserts there. With [a, c] and a new "b" the walk
    // stops at "c" and gives [a, b, c]; a "C" compares equal to "c" and is dropped.
    for (; it != m_vecResults.end(); ++it) {
      const int nCmp = it->CompareNoCase(strKey);
      if (nCmp == 0) {
        bDuplicate = true;
        break;
      }
      if (nCmp > 0) {
        break;
      }
    }
    if (!bDuplicate) {
      // If no key was greater, the iterator stands at the end and the key is appended.
      m_vecResults.insert(it, strKey);
    }
  }
}

void CBuddySelectHandler::BindSink(CSearchResultsWnd* pWnd) {
  pWnd->m_pSink = this;
}

// Searches, leaves out the keys that already have a chip, and shows the rest. m_vecResults keeps
// the full result; the shorter list is just for display.
void CBuddySelectHandler::SearchAndShow() {
  Search();
  std::set<W> setChosen;
  m_pBox->CollectElementTexts(setChosen);
  std::vector<W> vecShown;
  for (const W& strKey : m_vecResults) {
    if (!setChosen.count(strKey)) {
      vecShown.push_back(strKey);
    }
  }
  ShowRows(vecShown);
}

// Turns a chosen row into a chip, empties the input and searches again, so that the chosen key
// leaves the list.
void CBuddySelectHandler::OnSearchResultSelected(const W& strKey, CBuddySelectBoxUI* pBox) {
  CAutoFunTrace trace(u"CBuddySelectHandler::OnSearchResultSelected");
  // A report that names another box than the present one is ignored.
  if (!pBox || pBox != m_pBox || !m_pBox->GetInput()) {
    return;
  }
  // While this count is above zero the results window is hidden rather than deleted, because one
  // of its rows is still running the report. It is raised before SetFocus, since the focus
  // notification already starts a search of its own. Each way out below this line must lower it
  // again.
  ++m_nReporting;
  m_pBox->GetInput()->SetFocus();
  std::set<W> setChosen;
  m_pBox->CollectElementTexts(setChosen);
  if (!setChosen.count(strKey) && m_pBox->IsMultiElements()) {
    CControlUI* pBuilt = BuildChip(CBuddySelectBoxUI::kElementLayoutId, m_pCallback, m_pManager);
    if (auto* pChip = dynamic_cast<CBuddySelectBoxElementUI*>(pBuilt)) {
      // Stays empty when the key is no longer among the candidates; the chip then shows the key as
      // its text.
      StringPair pair;
      GetCandidate(strKey, pair);
      // The key is set before the chip joins, so the owner reads it in "valuechanged".
      pChip->SetText(pair.first.IsEmpty() ? strKey.c_str() : pair.first.c_str());
      pChip->SetValue(strKey);
      m_pBox->Add(pChip);
    } else {
      // The layout gave another kind of control, or none. It joined no container, so it is freed
      // here.
      delete pBuilt;
    }
    m_pBox->GetInput()->SetText(u"");
    SearchAndShow();
  }
  --m_nReporting;
}

// The key has to match exactly. If none does, the pair is left untouched, so callers pass in an
// empty one.
void CBuddySelectHandler::GetCandidate(const W& strKey, StringPair& pair) {
  for (const StringPair& candidate : m_vecCandidates) {
    if (candidate.second == strKey) {
      pair = candidate;
      return;
    }
  }
}

LRESULT CBuddySelectHandler::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM, bool& bHandled) {
  if (uMsg == WM_KEYDOWN) {
    // True hands Left and Right to an open list too, so they do not move the caret while it is
    // shown.
    FilterKey(wParam, true, bHandled);
  }
  return 0;
}

// Region box -------------------------------------------------------------------------------------

CBuddyRegionSelectBoxElementUI::~CBuddyRegionSelectBoxElementUI() {
  OnNotify -= DuiLib::MakeDelegate(this, &CBuddyRegionSelectBoxElementUI::OnChipNotify);
}

LPVOID CBuddyRegionSelectBoxElementUI::GetInterface(LPCTSTR pstrName) {
  if (DuiLib::CDuiString(pstrName) == u"ScheduleRegionSelectBoxElementUI") {
    // Converted first for the same reason as in the people chip: the caller casts the void pointer
    // straight to the interface.
    return static_cast<IScheduleRegionSelectBoxElementUI*>(this);
  }
  return DuiLib::CButtonUI::GetInterface(pstrName);
}

void CBuddyRegionSelectBoxElementUI::DoInit() {
  OnNotify += DuiLib::MakeDelegate(this, &CBuddyRegionSelectBoxElementUI::OnChipNotify);
  SetAutoCalcWidth(true);
}

// The mark is kept in the chip alone. That no more than one chip carries it is seen to by
// SelectElement, so select through that method.
void CBuddyRegionSelectBoxElementUI::SetSelected(bool bSelected) {
  m_bSelected = bSelected;
  SetBkImage(bSelected ? kSelectedChipImage : u"");
}

bool CBuddyRegionSelectBoxElementUI::OnChipNotify(DuiLib::TNotifyUI* pMsg) {
  if (pMsg && pMsg->sType == DUI_MSGTYPE_CLICK && pMsg->pSender == this && m_pOwner) {
    // Cleared as in the people chip; the box sends its own click from Remove.
    pMsg->pSender = nullptr;
    m_pOwner->Remove(this);
  }
  return true;
}

LPVOID CScheduleRegionSelectBoxUI::GetInterface(LPCTSTR pstrName) {
  if (DuiLib::CDuiString(pstrName) == u"ScheduleRegionSelectBox") {
    return this;
  }
  return CSelectBoxBaseUI::GetInterface(pstrName);
}

bool CScheduleRegionSelectBoxUI::IsOwnElement(CControlUI* pControl) const {
  return dynamic_cast<CBuddyRegionSelectBoxElementUI*>(pControl) != nullptr;
}

void CScheduleRegionSelectBoxUI::StyleElement(CControlUI* pControl) {
  CSelectBoxBaseUI::StyleElement(pControl);
  auto* pChip = static_cast<CBuddyRegionSelectBoxElementUI*>(pControl);
  pChip->SetOwner(this);
  // The label comes from the chip's data, so SetData has to be called before the chip is styled.
  pChip->SetText(pChip->GetData().first.c_str());
}

bool CScheduleRegionSelectBoxUI::AddAt(CControlUI* pControl, int iIndex) {
  return AddElementAt(pControl, iIndex);
}

// Returns a styled chip that belongs to the caller until it is added, or null if the layout gives
// no such chip.
CBuddyRegionSelectBoxElementUI* CScheduleRegionSelectBoxUI::BuildElement(const StringPair& pair) {
  CControlUI* pBuilt = BuildChip(CBuddyRegionSelectBoxElementUI::kLayoutId, nullptr, m_pManager);
  auto* pChip = dynamic_cast<CBuddyRegionSelectBoxElementUI*>(pBuilt);
  if (!pChip) {
    delete pBuilt;
    return nullptr;
  }
  pChip->SetData(pair);
  // Done here as well as in AddElementAt, because a box of one element adds its chip without
  // styling it.
  StyleElement(pChip);
  return pChip;
}

bool CScheduleRegionSelectBoxUI::AppendElement(CBuddyRegionSelectBoxElementUI* pChip) {
  return AddElementAt(pChip, -1);
}

// Replaces the content. It adds the chips through the container itself, so the window hears of one
// change at the end instead of one for each chip. Pairs without a first half are skipped, and the
// caller's vector is emptied.
void CScheduleRegionSelectBoxUI::SetItems(std::vector<StringPair>&& vecItems) {
  CAutoFunTrace trace(u"CScheduleRegionSelectBoxUI::SetItems");
  ClearElements();
  m_pInput->SetText(u"");
  for (const StringPair& pair : vecItems) {
    if (pair.first.IsEmpty()) {
      continue;
    }
    CBuddyRegionSelectBoxElementUI* pChip = BuildElement(pair);
    if (!pChip) {
      continue;
    }
    if (!m_bMultiElements) {
      // In a box of one element each chip replaces the one before it, so the last usable pair
      // remains.
      ClearElements();
    }
    DuiLib::CContainerUI::Add(pChip);
    if (!m_bMultiElements) {
      m_pInput->SetVisible(false);
    }
  }
  vecItems.clear();
  SendValueChanged();
  RequestLayout();
}

// Builds the list anew from the chips at each call and returns a reference to the member. The next
// call overwrites it, so copy it if it has to last.
const std::vector<StringPair>& CScheduleRegionSelectBoxUI::GetItems() {
  m_vecItems.clear();
  for (int i = 0; i < GetCount(); ++i) {
    if (CBuddyRegionSelectBoxElementUI* pChip = ElementAt(i)) {
      m_vecItems.push_back(pChip->GetData());
    }
  }
  return m_vecItems;
}

// Null for the input and for an index outside the list. The key handling relies on this to find
// the ends of the row of chips.
CBuddyRegionSelectBoxElementUI* CScheduleRegionSelectBoxUI::ElementAt(int iIndex) const {
  return dynamic_cast<CBuddyRegionSelectBoxElementUI*>(GetItemAt(iIndex));
}

CBuddyRegionSelectBoxElementUI* CScheduleRegionSelectBoxUI::GetSelectedElement() const {
  for (int i = 0; i < GetCount(); ++i) {
    CBuddyRegionSelectBoxElementUI* pChip = ElementAt(i);
    if (pChip && pChip->IsSelected()) {
      return pChip;
    }
  }
  return nullptr;
}

// Selects one chip and clears the others; null clears the selection. The chip is then scrolled
// into view and read out.
void CScheduleRegionSelectBoxUI::SelectElement(CBuddyRegionSelectBoxElementUI* pChip) {
  for (int i = 0; i < GetCount(); ++i) {
    if (CBuddyRegionSelectBoxElementUI* pOther = ElementAt(i); pOther && pOther != pChip) {
      pOther->SetSelected(false);
    }
  }
  if (!pChip) {
    return;
  }
  pChip->SetSelected(true);
  if (GetVerticalScrollBar()) {
    const int nMargin = DuiLib::CHighDpi::ToPhysical(5);
    const RECT& rcChip = pChip->GetPos();
    const RECT& rcBox = GetPos();
    SIZE sz = GetScrollPos();
    // Keeps a small margin between the chip and the edge. With the box's top at 100, the chip's at
    // 90 and a margin of 5, the position goes back by 100 - 85 = 15.
    if (rcChip.top - nMargin < rcBox.top) {
      sz.cy -= rcBox.top - (rcChip.top - nMargin);
    } else if (rcChip.bottom + nMargin > rcBox.bottom) {
      sz.cy += rcChip.bottom + nMargin - rcBox.bottom;
    }
    SetScrollPos(sz);
  }
  Announce(FormatResString(5437, "s", IsolateInserted(pChip->GetText().GetData()).c_str()), true);
}

// Measures again and fixes the height. Unlike the people box it needs no layout owner and adds no
// owner's inset.
void CScheduleRegionSelectBoxUI::AdjustHeight() {
  const SIZE sz = EstimateSize(SIZE{GetWidth(), GetMaxHeight()});
  SetFixedHeight(ToLayoutUnits(this, sz.cy));
}

bool CScheduleRegionSelectBoxUI::OnBoxSize(void*) {
  AdjustHeight();
  return true;
}

// Keys for the chips while the input has the focus: Left and Right walk along them, Return or
// Space removes the selected one, and Backspace follows the common rule of the base.
LRESULT CScheduleRegionSelectBoxUI::MessageHandler(UINT uMsg,
                                                   WPARAM wParam,
                                                   LPARAM lParam,
                                                   bool& bHandled) {
  if (uMsg != WM_KEYDOWN || !m_pInput->IsFocused()) {
    return 0;
  }
  CBuddyRegionSelectBoxElementUI* pSelected = GetSelectedElement();
  if (wParam == VK_BACK) {
    return CSelectBoxBaseUI::MessageHandler(uMsg, wParam, lParam, bHandled);
  }
  if ((wParam == VK_RETURN || wParam == VK_SPACE) && pSelected) {
    // Read before the removal: afterwards the chip may be gone, and the next one has moved up to
    // this index.
    const int iIndex = GetItemIndex(pSelected);
    Remove(pSelected);
    CBuddyRegionSelectBoxElementUI* pNext = ElementAt(iIndex);
    // Without a next chip the one before is taken. In [input, A, B] the removal of B at index 2
    // finds nothing there and selects A at 1. Once A goes as well, index 0 is the input, which
    // gives null and ends the selection.
    SelectElement(pNext ? pNext : ElementAt(iIndex - 1));
    bHandled = true;
    return 0;
  }
  if ((wParam == VK_LEFT || wParam == VK_RIGHT) && pSelected) {
    const int iIndex = GetItemIndex(pSelected);
    if (wParam == VK_LEFT) {
      CBuddyRegionSelectBoxElementUI* pPrev = ElementAt(iIndex - 1);
      // Left on the first chip finds no chip before it and stays there.
      SelectElement(pPrev ? pPrev : pSelected);
    } else {
      // Right on the last chip gives null: the selection ends and the keys go to the text again.
      SelectElement(ElementAt(iIndex + 1));
    }
    bHandled = true;
    return 0;
  }
  if (wParam == VK_LEFT && !pSelected) {
    long nStart = 0;
    long nEnd = 0;
    m_pInput->GetSel(nStart, nEnd);
    // With the caret at the very start Left has nowhere to go in the text, so it steps to the last
    // chip. A selected range of text leads there too.
    if ((nStart == 0 && nEnd == 0) || nStart != nEnd) {
      SelectElement(dynamic_cast<CBuddyRegionSelectBoxElementUI*>(GetLastElement()));
    }
  }
  return 0;
}

// Matches the start of the shown text, ignoring case, and keeps the candidates' order. "par" finds
// "Paris" but not "Le Parc". With nothing typed each candidate that has a text is taken.
void CScheduleRegionSelectHandler::Search() {
  m_vecResults.clear();
  W strText(m_pBox->GetInput()->GetText().GetData());
  strText.Trim();
  for (const StringPair& candidate : m_vecCandidates) {
    if (candidate.first.IsEmpty()) {
      continue;
    }
    if (!strText.IsEmpty() &&
        (candidate.first.GetLength() < strText.GetLength() ||
         W(candidate.first.Left(strText.GetLength())).CompareNoCase(strText) != 0)) {
      continue;
    }
    m_vecResults.push_back(candidate);
  }
}

void CScheduleRegionSelectHandler::BindSink(CScheduleSearchResultsWnd* pWnd) {
  pWnd->m_pSink = this;
}

void CScheduleRegionSelectHandler::SearchAndShow() {
  Search();
  // A copy, because GetItems rebuilds the list it returns at each call.
  std::vector<StringPair> vecChosen = m_pBox->GetItems();
  std::vector<StringPair> vecShown;
  for (const StringPair& result : m_vecResults) {
    // A region counts as chosen by the second half of its pair, ignoring case; the shown text
    // plays no part.
    const bool bChosen = std::any_of(
        vecChosen.begin(), vecChosen.end(),
        [&](const StringPair& chosen) { return chosen.second.CompareNoCase(result.second) == 0; });
    if (!bChosen) {
      vecShown.push_back(result);
    }
  }
  ShowRows(vecShown);
  W strText(m_pBox->GetInput()->GetText().GetData());
  strText.Trim();
  // Says how many matches there are once something is typed; a search started by the focus alone
  // stays silent.
  if (!strText.IsEmpty()) {
    Announce(vecShown.empty() ? FormatResString(5436, "s", IsolateInserted(strText).c_str())
                              : FormatResString(5435, "sd", IsolateInserted(strText).c_str(),
                                                static_cast<int>(vecShown.size())),
             false);
  }
}

// Runs like its counterpart for people, except that the chip is built from the reported pair
// itself and no candidate is looked up.
void CScheduleRegionSelectHandler::OnSearchResultSelected(const StringPair& pair,
                                                          CScheduleRegionSelectBoxUI* pBox) {
  CAutoFunTrace trace(u"CScheduleRegionSelectHandler::OnSearchResultSelected");
  if (!pBox || pBox != m_pBox || !m_pBox->GetInput()) {
    return;
  }
  // Held above zero until the end, so that the searches started below hide the results window and
  // do not delete it under the reporting row.
  ++m_nReporting;
  m_pBox->GetInput()->SetFocus();
  // A reference will do here: the test is finished before SearchAndShow calls GetItems again and
  // rebuilds the list.
  const std::vector<StringPair>& vecChosen = m_pBox->GetItems();
  const bool bChosen = std::any_of(vecChosen.begin(), vecChosen.end(), [&](const StringPair& c) {
    return c.second.CompareNoCase(pair.second) == 0;
  });
  if (!bChosen && m_pBox->IsMultiElements()) {
    if (CBuddyRegionSelectBoxElementUI* pChip = m_pBox->BuildElement(pair)) {
      m_pBox->AppendElement(pChip);
    }
    m_pBox->GetInput()->SetText(u"");
    SearchAndShow();
  }
  --m_nReporting;
}

LRESULT CScheduleRegionSelectHandler::MessageHandler(UINT uMsg,
                                                     WPARAM wParam,
                                                     LPARAM,
                                                     bool& bHandled) {
  if (uMsg == WM_KEYDOWN) {
    // False leaves Left and Right to the box, which uses them to walk along its chips.
    FilterKey(wParam, false, bHandled);
  }
  return 0;
}

// Handlers ---------------------------------------------------------------------------------------

template <class TBox, class TWnd>
CSelectHandlerBase<TBox, TWnd>::~CSelectHandlerBase() {
  // The window goes first, because it holds this handler as its sink.
  DestroyResults(m_pResultsWnd);
  // Takes the delegate and the filter back from the box, so the box must still exist at this point
  // or have been unset before.
  SetSelectBox(nullptr);
}

template <class TBox, class TWnd>
void CSelectHandlerBase<TBox, TWnd>::SetSelectBox(TBox* pBox) {
  // The old box is unhooked before the new one is hooked up, so a handler listens to one box at a
  // time; null just unhooks.
  if (m_pBox) {
    m_pBox->GetInput()->OnNotify -= DuiLib::MakeDelegate(this, &CSelectHandlerBase::OnEditNotify);
    if (m_pBox->GetManager()) {
      m_pBox->GetManager()->RemovePreMessageFilter(this);
    }
  }
  m_pBox = pBox;
  if (m_pBox && m_pBox->GetInput()) {
    m_pBox->GetInput()->OnNotify += DuiLib::MakeDelegate(this, &CSelectHandlerBase::OnEditNotify);
    if (m_pBox->GetManager()) {
      // Pre-message filters run before the ordinary ones the boxes use. An open list thus gets
      // Return before the region box could remove a chip with it.
      m_pBox->GetManager()->AddPreMessageFilter(this);
    }
  }
}

template <class TBox, class TWnd>
void CSelectHandlerBase<TBox, TWnd>::DestroyResultsWnd() {
  DestroyResults(m_pResultsWnd);
}

// Tests the object, its window and its visibility in turn, since ShowRows may leave a hidden
// window behind.
template <class TBox, class TWnd>
bool CSelectHandlerBase<TBox, TWnd>::IsResultsWndVisible() const {
  return m_pResultsWnd && m_pResultsWnd->IsWindow() && m_pResultsWnd->IsWindowVisible();
}

template <class TBox, class TWnd>
bool CSelectHandlerBase<TBox, TWnd>::OnEditNotify(DuiLib::TNotifyUI* pMsg) {
  if (!pMsg || !m_pBox || pMsg->pSender != m_pBox->GetInput()) {
    return true;
  }
  // The focus alone also starts a search, so entering an empty input opens the full list.
  if (pMsg->sType == DUI_MSGTYPE_TEXTCHANGED || pMsg->sType == DUI_MSGTYPE_SETFOCUS) {
    SearchAndShow();
  } else if (pMsg->sType == DUI_MSGTYPE_KILLFOCUS && !m_pBox->GetInput()->IsFocused() &&
             m_nReporting == 0) {
    DestroyResults(m_pResultsWnd);
  }
  return true;
}

// Puts the rows on the screen, or closes the window if there are none. During a report it is
// hidden instead, and the next result opens it again.
template <class TBox, class TWnd>
template <class TData>
void CSelectHandlerBase<TBox, TWnd>::ShowRows(const std::vector<TData>& vecShown) {
  if (vecShown.empty()) {
    if (m_nReporting == 0) {
      DestroyResults(m_pResultsWnd);
    } else if (m_pResultsWnd && m_pResultsWnd->IsWindow()) {
      m_pResultsWnd->ShowWindow(SW_HIDE);
    }
    return;
  }
  const POINT pt = AnchorPoint(m_pBox, m_bFollowCaret);
  TWnd* pWnd = EnsureResultsWnd(m_pResultsWnd, m_pBox);
  // Comes before SetResults, because rows are filled just when the window has a sink.
  BindSink(pWnd);
  pWnd->m_pBox = m_pBox;
  pWnd->SetResults(vecShown, true);
  // Comes before ShowAt, which works out the height from the rows and this limit.
  pWnd->SetMaxVisibleRows(m_nMaxVisibleRows);
  pWnd->ShowAt(pt,
               m_nResultsWidth ? m_nResultsWidth : DuiLib::CHighDpi::ToLogical(m_pBox->GetWidth()));
}

// Sends keys to the list while it is shown. Otherwise they pass untouched to the box and its
// input.
template <class TBox, class TWnd>
void CSelectHandlerBase<TBox, TWnd>::FilterKey(WPARAM vk, bool bArrows, bool& bHandled) {
  if (!IsResultsWndVisible()) {
    return;
  }
  if (vk == VK_RETURN || vk == VK_UP || vk == VK_DOWN ||
      (bArrows && (vk == VK_LEFT || vk == VK_RIGHT))) {
    // Return can report a row from inside HandleKey, so the window must not be deleted until the
    // call is back.
    ++m_nReporting;
    m_pResultsWnd->HandleKey(vk);
    --m_nReporting;
    bHandled = true;
  } else if (vk == VK_ESCAPE) {
    // Escape closes the list alone; marking the key as handled keeps it from going further.
    DestroyResults(m_pResultsWnd);
    bHandled = true;
  }
}

// The template's methods are defined in this source file, so the two handlers' versions have to be
// instantiated here for other files to link against them.
template class CSelectHandlerBase<CBuddySelectBoxUI, CSearchResultsWnd>;
template class CSelectHandlerBase<CScheduleRegionSelectBoxUI, CScheduleSearchResultsWnd>;
