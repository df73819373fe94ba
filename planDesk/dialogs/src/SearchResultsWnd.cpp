// The search-result pop-ups of the chip boxes.

#include "dialogs/SearchResultsWnd.h"

#include <common/AutoFunTrace.h>

using W = Jvx::CStringT<char16_t>;

// Rows -------------------------------------------------------------------------------------------

CSearchedRowBase::CSearchedRowBase(DuiLib::CPaintManagerUI* pManager,
                                   DuiLib::IDialogBuilderCallback* pCallback) {
  // The skin's controls are built into this row, which is why DoInit can look them up by name
  // below it.
  DuiLib::CDialogBuilder builder;
  builder.Create(DuiLib::STRINGorID(kSkinId), DuiLib::STRINGorID(u"XML"), pCallback, pManager,
                 this);
  // Logical units: the control scales them for the DPI.
  SetFixedHeight(static_cast<int>(kRowHeight));
  // The row takes the mouse itself, so entering its label is entering the row.
  SetMouseChildEnabled(false);
}

// Either control may be missing from the skin. The pointer is then null, and the methods that use
// it test it first.
void CSearchedRowBase::DoInit() {
  m_pItem = FindSubControl(u"item_searched");
  DuiLib::CControlUI* pName = FindSubControl(u"lb_name");
  // GetInterface confirms that the control is a label before the cast; a control of another kind
  // under this name gives null.
  m_pName = pName ? static_cast<DuiLib::CLabelUI*>(pName->GetInterface(u"Label")) : nullptr;
}

// The base handles the event first; then a press reports the row, and entering it selects it. A
// row whose mouse is disabled leaves mouse events to the base alone.
void CSearchedRowBase::DoEvent(DuiLib::TEventUI& event) {
  if (!IsMouseEnabled() && event.Type > DuiLib::UIEVENT__MOUSEBEGIN &&
      event.Type < DuiLib::UIEVENT__MOUSEEND) {
    DuiLib::CListContainerElementUI::DoEvent(event);
    return;
  }
  // The first press may have refilled the list, so this row can now show another result than the
  // one pressed. The second half of the double click is then dropped before the base sees it.
  if (event.Type == DuiLib::UIEVENT_DBLCLICK && m_bRefilledSincePress) {
    return;
  }
  DuiLib::CListContainerElementUI::DoEvent(event);
  const RECT& rc = GetPos();
  switch (event.Type) {
    case DuiLib::UIEVENT_BUTTONDOWN:
      if (event.ptMouse.x >= rc.left && event.ptMouse.x < rc.right && event.ptMouse.y >= rc.top &&
          event.ptMouse.y < rc.bottom) {
        // Cleared before Report, not after: the report can run a new search that refills the rows
        // at once, and FillRows' mark must survive until the double click arrives.
        m_bRefilledSincePress = false;
        Report();
      }
      break;
    case DuiLib::UIEVENT_MOUSEENTER:
      if (IsEnabled() && m_pOwner) {
        // The mouse and the arrow keys share one selection.
        m_pOwner->SelectItem(GetIndex(), false, false);
      }
      UpdateSelectionColor();
      break;
    case DuiLib::UIEVENT_MOUSELEAVE:
      if (IsEnabled()) {
        UpdateSelectionColor();
      }
      break;
    default:
      break;
  }
}

// The colours are set after the base has changed the state, because UpdateSelectionColor reads
// IsSelected().
bool CSearchedRowBase::Select(bool bSelect, bool bTriggerEvent) {
  const bool bResult = DuiLib::CListContainerElementUI::Select(bSelect, bTriggerEvent);
  UpdateSelectionColor();
  return bResult;
}

// The way in from the keyboard: HandleKey calls it for Return. The base still works on this row
// after the report, so the row has to outlive it; ShowRows therefore hides the window instead of
// deleting it while a report is running.
bool CSearchedRowBase::Activate() {
  Report();
  return DuiLib::CListContainerElementUI::Activate();
}

// Empty when the skin has no name label or the label is hidden.
W CSearchedRowBase::GetAccName() const {
  return m_pName && m_pName->IsVisible() ? W(m_pName->GetText().GetData()) : W();
}

CSearchedItem::CSearchedItem(DuiLib::CPaintManagerUI* pManager,
                             DuiLib::IDialogBuilderCallback* pCallback,
                             ISearchedItemSink* pSink)
    : CSearchedRowBase(pManager, pCallback), m_pSink(pSink) {}

void CSearchedItem::UpdateContent() {
  SetEnabled(true);
  if (!m_pName) {
    return;
  }
  W strText = m_strName;
  // The key is added when it tells more than the name. Name "Ann" with key "k1" shows "Ann <k1>";
  // name "K1" with key "k1" shows "K1" alone, as the comparison ignores case.
  if (m_strName.CompareNoCase(m_strKey) != 0) {
    strText += W(u" <") + m_strKey + u">";
  }
  m_pName->SetText(strText.c_str());
  UpdateSelectionColor();
  // Comes after SetText, since GetAccName reads the label's text.
  GetAccObject()->SetDisplayName(GetAccName().c_str());
}

void CSearchedItem::UpdateSelectionColor() {
  // In high contrast the rows lie on the palette's ground: they take its colours, as the other
  // pop-up's rows do.
  const bool bContrast = DuiLib::CPaintManagerUI::IsHighContrast();
  const DWORD dwSelBk = bContrast ? DuiLib::CPaintManagerUI::GetHighContrastColor(6) : 0xFFD5EDFF;
  const DWORD dwSelText = bContrast ? DuiLib::CPaintManagerUI::GetHighContrastColor(7) : 0xFF666666;
  const DWORD dwText = bContrast ? DuiLib::CPaintManagerUI::GetHighContrastColor(0) : 0xFF666666;
  if (m_pItem) {
    // Colour 0 leaves the item without a ground of its own, so what lies beneath shows through.
    m_pItem->SetBkColor(IsSelected() ? dwSelBk : 0);
  }
  if (m_pName) {
    m_pName->SetTextColor(IsSelected() ? dwSelText : dwText);
  }
}

// Hands over the key alone. The sink is the pop-up window, which passes it on to the select
// handler together with its box.
void CSearchedItem::Report() {
  if (m_pSink) {
    m_pSink->OnSearchedItemClicked(m_strKey);
  }
}

CScheduleSearchedListItem::CScheduleSearchedListItem(DuiLib::CPaintManagerUI* pManager,
                                                     DuiLib::IDialogBuilderCallback* pCallback,
                                                     IScheduleSearchedItemSink* pSink)
    : CSearchedRowBase(pManager, pCallback), m_pSink(pSink) {}

void CScheduleSearchedListItem::UpdateContent() {
  SetEnabled(true);
  if (!m_pName) {
    return;
  }
  // The row shows the first half of the pair; the second half travels along unseen and goes out
  // with Report.
  m_pName->SetText(m_data.first.c_str());
  // A starting colour: FillRows calls UpdateSelectionColor after this method, and that sets the
  // colour for the selection and the contrast mode.
  m_pName->SetTextColor(0xFF232333);
  GetAccObject()->SetDisplayName(GetAccName().c_str());
}

void CScheduleSearchedListItem::UpdateSelectionColor() {
  const bool bContrast = DuiLib::CPaintManagerUI::IsHighContrast();
  const DWORD dwSelBk = bContrast ? DuiLib::CPaintManagerUI::GetHighContrastColor(6) : 0xFF0E71EB;
  const DWORD dwSelText = bContrast ? DuiLib::CPaintManagerUI::GetHighContrastColor(7) : 0xFFFFFFFF;
  const DWORD dwText = bContrast ? DuiLib::CPaintManagerUI::GetHighContrastColor(0) : 0xFF232333;
  if (m_pItem) {
    m_pItem->SetBkColor(IsSelected() ? dwSelBk : 0);
  }
  if (m_pName) {
    // Text and ground change together: outside high contrast a selected row has white text, which
    // needs the dark ground set above.
    m_pName->SetTextColor(IsSelected() ? dwSelText : dwText);
  }
}

bool CScheduleSearchedListItem::Select(bool bSelect, bool bTriggerEvent) {
  // Read before the base call, which changes it.
  const bool bWas = IsSelected();
  const bool bResult = CSearchedRowBase::Select(bSelect, bTriggerEvent);
  // Screen readers are told when the row goes from unselected to selected; selecting the selected
  // row again stays silent.
  if (bSelect && !bWas && IsSelected()) {
    DuiLib::CAccessibility::NotifyFocus(this);
  }
  return bResult;
}

void CScheduleSearchedListItem::Report() {
  if (m_pSink) {
    // The whole pair goes out, because the chip built from it needs both the shown text and the
    // value behind it.
    m_pSink->OnSearchedItemClicked(m_data);
  }
}

// Window -----------------------------------------------------------------------------------------

void CSearchResultsWndBase::GetShadowImage(W& strImage, RECT& rcNineGrid, RECT& rcExtent) {
  strImage = u"editdefaultbk_new.png";
  rcNineGrid = RECT{3, 3, 3, 3};
  // The extent of 3 on each side matches ShowAt, which shifts the window by 3 and narrows it by 6.
  // Change them together.
  rcExtent = RECT{3, 3, 3, 3};
}

LRESULT CSearchResultsWndBase::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  LRESULT lShadow = 0;
  // The shadow code sees each message before the switch, and its result is not used: the switch
  // alone decides what is returned.
  ProcessWindowMessage(m_hWnd, uMsg, wParam, lParam, lShadow);
  switch (uMsg) {
    case WM_CREATE: {
      // The controls must exist before FindControl is asked for the list and the panel.
      CreateContent();
      DuiLib::CControlUI* pList =
          m_pPaintManager ? m_pPaintManager->FindControl(u"list_searched_public_groups") : nullptr;
      // Stays null if the skin has no such list. Filling, measuring and key handling then do
      // nothing.
      m_pList = pList ? static_cast<DuiLib::CListUI*>(pList->GetInterface(u"List")) : nullptr;
      // In high contrast the rows' text takes the mode's window text: the panel under them takes
      // the mode's window colour and frame, as the passcode tip does.
      if (DuiLib::CPaintManagerUI::IsHighContrast() && m_pPaintManager) {
        if (DuiLib::CControlUI* pPanel = m_pPaintManager->FindControl(u"panel_search_results")) {
          pPanel->SetBkColor(DuiLib::CPaintManagerUI::GetHighContrastColor(2));
          pPanel->SetBorderColor(DuiLib::CPaintManagerUI::GetHighContrastColor(5));
        }
      }
      return 0;
    }
    case WM_MOUSEACTIVATE:
      // A click never activates the pop-up nor takes the focus from the box's input.
      return MA_NOACTIVATE;
    default:
      return CKUIWindowBaseImpl::HandleMessage(uMsg, wParam, lParam);
  }
}

// Null when the index names no row or an item of another kind, so HandleKey can pass the current
// selection without testing it.
CSearchedRowBase* CSearchResultsWndBase::RowAt(int i) const {
  return m_pList ? dynamic_cast<CSearchedRowBase*>(m_pList->GetItemAt(i)) : nullptr;
}

// Fills the list from the top and reuses the rows it already has; rows are made when the list is
// too short and are hidden, not deleted, when it is too long. An empty result returns at once and
// leaves the old rows in place, so the caller hides or destroys the window itself, as ShowRows
// does.
template <class TRow, class FnMake, class FnFill>
void CSearchResultsWndBase::FillRows(size_t nCount,
                                     bool bSelectFirst,
                                     bool bHaveSink,
                                     FnMake fnMake,
                                     FnFill fnFill) {
  if (!m_pList || nCount == 0) {
    return;
  }
  // Read before the rows are hidden, in case hiding them moves the selection.
  const int nOldSel = m_pList->GetCurSel();
  for (int i = 0; i < m_pList->GetCount(); ++i) {
    // Rows left over from a longer result must not show: after 8 results and then 3, rows 3 to 7
    // stay hidden.
    m_pList->GetItemAt(i)->SetVisible(false);
  }
  m_nRowsInUse = 0;
  int nFilled = 0;
  for (size_t n = 0; n < nCount; ++n) {
    // m_nRowsInUse is the index of the next row to use. Past the end of the list the cast gives
    // null and a new row is appended at that index.
    TRow* pRow = dynamic_cast<TRow*>(m_pList->GetItemAt(m_nRowsInUse));
    if (!pRow) {
      pRow = fnMake();
      m_pList->Add(pRow);
    }
    ++m_nRowsInUse;
    if (bHaveSink) {
      // The order matters: the data goes in first, then UpdateContent turns it into text. The mark
      // makes DoEvent drop a double click that began on the old content.
      fnFill(*pRow, n);
      pRow->MarkRefilled();
      pRow->UpdateContent();
      pRow->SetVisible(true);
      pRow->UpdateSelectionColor();
      // Results beyond kMaxFilledRows are left out without notice, which bounds the number of
      // controls.
      if (++nFilled >= kMaxFilledRows) {
        break;
      }
    }
  }
  // Searches forward from the first row or from the old selection, so the selection lands on a row
  // that can take it.
  const int nSel = m_pList->FindSelectable(bSelectFirst ? 0 : nOldSel, true);
  m_pList->SelectItem(nSel, false, false);
}

// The height of the list in logical units, up to m_nMaxVisibleRows rows. With rows of 30 and a
// limit of 5, 3 rows give 90 and 8 rows give 150; the rest is reached by scrolling.
int CSearchResultsWndBase::ListHeight() const {
  if (!m_pList) {
    return 0;
  }
  int nVisible = 0;
  int nSum = 0;
  for (int i = 0; i < m_pList->GetCount(); ++i) {
    const DuiLib::CControlUI* pRow = m_pList->GetItemAt(i);
    if (pRow->IsOwnVisible()) {
      ++nVisible;
      nSum += pRow->GetFixedHeight();
    }
  }
  if (nVisible == 0) {
    return 0;
  }
  if (nVisible < m_nMaxVisibleRows) {
    return DuiLib::CHighDpi::ToLogical(nSum);
  }
  // Takes the first row's height for each row; the rows share kRowHeight. Row 0 exists here, since
  // at least one visible row was counted.
  return DuiLib::CHighDpi::ToLogical(m_pList->GetItemAt(0)->GetFixedHeight()) * m_nMaxVisibleRows;
}

// Sizes the window from the rows as they are now, so the results and the row limit must be set
// before it is called.
void CSearchResultsWndBase::ShowAt(POINT pt, int nWidth) {
  CAutoFunTrace trace(u"CSearchResultsWndBase::ShowAt");
  if (!IsWindow()) {
    return;
  }
  // With pt.x = 100 and nWidth = 200 the list is 194 wide and spans 103 to 297, which leaves 3 on
  // either side.
  m_nListWidth = nWidth - 6;
  // The offsets and the narrowing leave room for the shadow around the window.
  const RECT rc{pt.x + 3, pt.y + 3, pt.x + 3 + m_nListWidth, pt.y + 3 + ListHeight()};
  SetWindowRect(nullptr, rc, SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOOWNERZORDER);
  // Shown without activation, so typing goes on in the box's input.
  ShowWindow(SW_SHOWNOACTIVATE);
}

// Up and Down move the selection and wrap round at the ends; Return activates the selected row.
// Other keys do nothing here.
void CSearchResultsWndBase::HandleKey(WPARAM vk) {
  if (!m_pList) {
    return;
  }
  if (vk == VK_UP || vk == VK_DOWN) {
    const bool bDown = vk == VK_DOWN;
    const int nLast = m_pList->GetCount() - 1;
    // With nothing selected the current index is -1: Down then starts at row 0, and Up gives -2,
    // which becomes the last row.
    int nStart = m_pList->GetCurSel() + (bDown ? 1 : -1);
    if (nStart > nLast) {
      nStart = 0;
    } else if (nStart < 0) {
      nStart = nLast;
    }
    int nFound = m_pList->FindSelectable(nStart, bDown);
    // A result on the far side of the start, or -1, means that no selectable row was left in this
    // direction, so the search begins again from the other end. With rows 0 to 2 shown and 3 to 7
    // hidden, Down from row 2 starts at 3, gets an index below 3 and wraps to row 0.
    if (!bDown && (nFound > nStart || nFound < 0)) {
      nFound = m_pList->FindSelectable(nLast, false);
    } else if (bDown && nFound < nStart) {
      nFound = m_pList->FindSelectable(0, true);
    }
    m_pList->SelectItem(nFound, false, false);
    return;
  }
  if (vk == VK_RETURN && IsWindow() && IsWindowVisible()) {
    if (CSearchedRowBase* pRow = RowAt(m_pList->GetCurSel())) {
      // Nothing of this window is touched after the report: the owner may close it.
      pRow->Activate();
    }
  }
}

// Takes keys alone; the name for each is fetched from the sink while its row is filled.
void CSearchResultsWnd::SetResults(const std::vector<W>& vecKeys, bool bSelectFirst) {
  CAutoFunTrace trace(u"CSearchResultsWnd::SetResults");
  FillRows<CSearchedItem>(
      vecKeys.size(), bSelectFirst, m_pSink != nullptr,
      [this] { return new CSearchedItem(m_pPaintManager, this, this); },
      [&](CSearchedItem& row, size_t n) {
        // A fresh pair for each row, so a key the sink does not know cannot take over the name of
        // the row before.
        StringPair pair;
        // The sink needs no test here: FillRows calls this function just when there is one.
        m_pSink->GetCandidate(vecKeys[n], pair);
        row.SetKey(pair.second);
        row.SetName(pair.first);
      });
}

void CSearchResultsWnd::OnSearchedItemClicked(const W& strKey) {
  if (m_pSink) {
    // The box goes along so that the handler can tell a report about its own box from one about
    // another.
    m_pSink->OnSearchResultSelected(strKey, m_pBox);
  }
}

// The pairs arrive complete, so unlike the people pop-up nothing is looked up in the sink. The
// sink must still be set beforehand, or no row is filled.
void CScheduleSearchResultsWnd::SetResults(const std::vector<StringPair>& vecResults,
                                           bool bSelectFirst) {
  CAutoFunTrace trace(u"CScheduleSearchResultsWnd::SetResults");
  FillRows<CScheduleSearchedListItem>(
      vecResults.size(), bSelectFirst, m_pSink != nullptr,
      [this] { return new CScheduleSearchedListItem(m_pPaintManager, this, this); },
      [&](CScheduleSearchedListItem& row, size_t n) { row.SetData(vecResults[n]); });
}

void CScheduleSearchResultsWnd::OnSearchedItemClicked(const StringPair& pair) {
  if (m_pSink) {
    m_pSink->OnSearchResultSelected(pair, m_pBox);
  }
}
