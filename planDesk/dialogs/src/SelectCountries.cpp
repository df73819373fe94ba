// The dial-in country selection.

#include "dialogs/SelectCountries.h"
#include "dialogs/ScreenUtils.h"

#include <win/gdi.h>
#include <win/nls.h>

#include <common/AutoFunTrace.h>
#include <common/ResourceLoader.h>

#include <algorithm>

#include "dialogs/CountryCollation.h"
#include "scheduler/CoreSeams.h"

using W = Jvx::CStringT<char16_t>;

// The border size acts as the on/off switch for the focus frame: CSelectCountries::OnNotify sets
// it to 1 when the search box gains focus and to 0 when it loses it.
void CVerticalLayoutUIWithFocusBorder::PaintBorder(HDC hDC) {
  if (GetBorderSize() > 0) {
    PaintFocusFrame(hDC);
  }
}

// Row --------------------------------------------------------------------------------------------

CSelectCountryItem::CSelectCountryItem(IOnClickCountrySink* pSink,
                                       const W& strCode,
                                       const W& strName,
                                       bool bChecked)
    : m_pSink(pSink), m_strCode(strCode), m_strName(strName), m_bInitChecked(bChecked) {
  SetFixedHeight(kHeight);
}

// Loads the row's content from the skin as children of this row, then looks up the check box
// inside it. Without a manager or a matching control m_pCheck stays null, and the row's other
// methods then leave the box alone.
void CSelectCountryItem::Build(DuiLib::CPaintManagerUI* pManager) {
  CAutoFunTrace trace(u"CSelectCountryItem::Build");
  DuiLib::CDialogBuilder builder;
  DuiLib::CControlUI* pContent = builder.Create(
      DuiLib::STRINGorID(kSkinId), DuiLib::STRINGorID(u"xml"), nullptr, pManager, this);
  // Each row is built from the same skin and so holds its own chk_country; the lookup is limited
  // to this row's children so that it can't return another row's box.
  DuiLib::CControlUI* pCheck =
      pContent && pManager ? pManager->FindSubControlByName(this, u"chk_country") : nullptr;
  m_pCheck =
      pCheck ? static_cast<DuiLib::CCheckBoxUI*>(pCheck->GetInterface(u"CheckBox")) : nullptr;
  if (!m_pCheck) {
    return;
  }
  // The false argument sets the mark without raising a selection change, so filling a row is not
  // taken for a user's choice.
  m_pCheck->SetCheck(m_bInitChecked, false);
  m_pCheck->SetText(m_strName.c_str());
  m_pCheck->OnNotify += DuiLib::MakeDelegate(this, &CSelectCountryItem::OnCheckNotify);
  // The skin's colour is kept before any selection recolours the text; ApplyNameColor returns to
  // it when the row is no longer selected.
  m_dwCheckTextColor = m_pCheck->GetTextColor();
  GetAccObject()->SetDisplayName(m_strName.c_str());
  SetAccListItemName(m_strName.c_str());
}

// The caller owns the proxy, while the proxy keeps only a plain pointer back to the row.
std::unique_ptr<DuiLib::CAccListItemContainerProxy> CSelectCountryItem::CreateAccListItemProxy() {
  return std::make_unique<CSelectCountryItemProxy>(this);
}

CSelectCountryItemProxy::CSelectCountryItemProxy(CSelectCountryItem* pRow)
    : DuiLib::CAccListItemContainerProxy(pRow, pRow), m_pItem(pRow) {}

// Adds the checked flag to the base state, read live from the box. It goes with the "checkbutton"
// role that FillList gives the row, so assistive tools meet the row as a check box with a state.
DWORD CSelectCountryItemProxy::GetState() const {
  DWORD dw = DuiLib::CAccListItemContainerProxy::GetState();
  if (m_pItem && m_pItem->GetCheckBox() && m_pItem->GetCheckBox()->GetCheck()) {
    dw |= STATE_SYSTEM_CHECKED;
  }
  return dw;
}

// Passes a change of the box on to the sink as the country's code and its new mark. The row keeps
// no record of the choice; the window does, and writes the mark back through SyncRows.
bool CSelectCountryItem::OnCheckNotify(DuiLib::TNotifyUI* pMsg) {
  if (pMsg && pMsg->sType == DUI_MSGTYPE_SELECTCHANGED && m_pSink && m_pCheck) {
    m_pSink->OnCountryChecked(m_strCode, m_pCheck->GetCheck());
  }
  return true;
}

// The base call comes first because ApplyNameColor reads IsSelected() to pick the colour.
bool CSelectCountryItem::Select(bool bSelect, bool bTriggerEvent) {
  const bool bDone = DuiLib::CListContainerElementUI::Select(bSelect, bTriggerEvent);
  ApplyNameColor();
  return bDone;
}

void CSelectCountryItem::DoPaint(HDC hDC, const RECT& rcPaint) {
  // The user may switch high contrast while the row is current: its colour is the mode's as the
  // row is painted.
  ApplyNameColor();
  DuiLib::CListContainerElementUI::DoPaint(hDC, rcPaint);
}

void CSelectCountryItem::ApplyNameColor() {
  if (!m_pCheck) {
    return;
  }
  // White stands on the selection's blue; in high contrast the selection is the mode's
  // highlight, under its highlighted text.
  const DWORD dwColor =
      IsSelected() ? GetHighContrastTextColor(0xFFFFFFFF, true, true) : m_dwCheckTextColor;
  // This runs on each paint through DoPaint, so the setter is called only for a real change; a
  // setter that asks for a repaint would otherwise keep the row painting.
  if (m_pCheck->GetTextColor() != dwColor) {
    m_pCheck->SetTextColor(dwColor);
  }
}

// Only the check box is switched; the row's own enabled state is not touched here.
void CSelectCountryItem::SetEnabled(bool bEnable) {
  if (m_pCheck) {
    m_pCheck->SetEnabled(bEnable);
  }
}

// Window -----------------------------------------------------------------------------------------

CSelectCountries::CSelectCountries(const CountryCatalogue* pCatalogue,
                                   ICountrySelectionDoneSink* pSink)
    : m_pCatalogue(pCatalogue), m_pSink(pSink) {}

// Supplies the one custom class the layout can name; null leaves other class names to the library.
// InitWindow's dynamic_cast of panel_selector depends on this class being created here.
DuiLib::CControlUI* CSelectCountries::CreateControl(LPCTSTR pstrClass) {
  if (DuiLib::CDuiString(pstrClass) == u"VerticalLayoutUIWithFocusBorder") {
    return new CVerticalLayoutUIWithFocusBorder;
  }
  return nullptr;
}

// Collects the controls from the layout and sets their fixed texts. A control that isn't found
// stays null and its setup is skipped. This has to run before SetData, because FillList does
// nothing without the list.
void CSelectCountries::InitWindow() {
  CAutoFunTrace trace(u"CSelectCountries::InitWindow");
  SetAccWindowTitle((LoadResStringEx(5142) + u"," + LoadResStringEx(5143)).c_str());
  m_pLbIntroduction = Attach<DuiLib::CLabelUI>(u"lb_introduction", u"Label");
  m_pEditSearch = Attach<DuiLib::CEditUI>(u"edit_search", u"Edit");
  m_pLbSelectedTitle = Attach<DuiLib::CLabelUI>(u"lb_selected_title", u"Label");
  m_pTxtSelected = Attach<DuiLib::CTextUI>(u"txt_selected", u"Text");
  m_pChkTollFree = Attach<DuiLib::CCheckBoxUI>(u"chk_toll_free", u"CheckBox");
  m_pBtnDone = Attach<DuiLib::CButtonUI>(u"btn_done", u"Button");
  m_pBtnCancel = Attach<DuiLib::CButtonUI>(u"btn_cancel", u"Button");
  m_pListCountries = Attach<DuiLib::CListUI>(u"list_countries", u"List");
  DuiLib::CControlUI* pSelector =
      m_pPaintManager ? m_pPaintManager->FindControl(u"panel_selector") : nullptr;
  m_pPanelSelector = dynamic_cast<CVerticalLayoutUIWithFocusBorder*>(pSelector);
  m_pBtnSelectAll = Attach<DuiLib::CButtonUI>(u"btn_select_all", u"Button");
  m_pLbEmptySele = Attach<DuiLib::CLabelUI>(u"lb_empty_sele", u"Label");
  if (m_pLbIntroduction) {
    m_pLbIntroduction->SetText(LoadResStringEx(5143).c_str());
  }
  if (m_pEditSearch) {
    m_pEditSearch->SetPromptText(LoadResStringEx(5147).c_str());
    // A rich edit reports changes of its text only when ENM_CHANGE is in its event mask, and
    // OnNotify starts the search from that report. The flag is added to the existing mask so that
    // the other events are kept.
    if (auto* pRich = static_cast<DuiLib::CRichEditUI*>(m_pEditSearch->GetInterface(u"RichEdit"))) {
      pRich->SetEventMask(static_cast<DWORD>(pRich->GetEventMask()) | ENM_CHANGE);
    }
    // Registers this window to see key messages ahead of the focused control, which is how
    // MessageHandler is reached. HandleMessage takes the registration back on WM_DESTROY.
    m_pPaintManager->AddPreMessageFilter(this);
    m_pEditSearch->GetAccObject()->SetSuffix(LoadResStringEx(5175).c_str());
  }
  if (m_pTxtSelected) {
    m_pTxtSelected->GetAccObject()->SetPrefix(LoadResStringEx(5176).c_str());
    m_pTxtSelected->SetOutlineFocus(true);
  }
  const std::pair<DuiLib::CControlUI*, UINT> texts[] = {{m_pBtnDone, 5252},
                                                        {m_pBtnCancel, 5232},
                                                        {m_pChkTollFree, 5146},
                                                        {m_pBtnSelectAll, 5320},
                                                        {m_pLbEmptySele, 5322}};
  for (const auto& [pControl, nId] : texts) {
    if (pControl) {
      pControl->SetText(LoadResStringEx(nId).c_str());
    }
  }
}

// The pointers are borrowed from the layout and nothing is deleted here. A control attached in
// InitWindow needs its line here too, or its pointer would outlive the control.
void CSelectCountries::ForgetControls() {
  m_pLbIntroduction = nullptr;
  m_pEditSearch = nullptr;
  m_pLbSelectedTitle = nullptr;
  m_pTxtSelected = nullptr;
  m_pChkTollFree = nullptr;
  m_pBtnDone = nullptr;
  m_pBtnCancel = nullptr;
  m_pListCountries = nullptr;
  m_pPanelSelector = nullptr;
  m_pBtnSelectAll = nullptr;
  m_pLbEmptySele = nullptr;
}

// On destruction the filter is removed before the base class handles the message, so the manager
// isn't left with a pointer to a window that is going away.
LRESULT CSelectCountries::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (uMsg == WM_DESTROY) {
    if (m_pPaintManager) {
      m_pPaintManager->RemovePreMessageFilter(this);
    }
    m_strSearch.clear();
    m_vecEntries.clear();
  }
  return CKUIWindowBaseImpl::HandleMessage(uMsg, wParam, lParam);
}

// Gives an empty string when there is no catalogue or the code isn't in it, so callers need no
// check of their own.
W CSelectCountries::NameOf(const W& strCode) const {
  if (!m_pCatalogue) {
    return W();
  }
  const auto it = m_pCatalogue->find(strCode);
  return it == m_pCatalogue->end() ? W() : it->second;
}

// Null when the list is missing, has no item at that index, or holds an item of another class.
// Callers test the result before using it.
CSelectCountryItem* CSelectCountries::RowAt(int i) const {
  return m_pListCountries ? dynamic_cast<CSelectCountryItem*>(m_pListCountries->GetItemAt(i))
                          : nullptr;
}

// Takes the initial choice and the available countries. The selected codes are copied as given,
// without a check against the available ones, so a chosen code that has no row still counts in the
// title and is handed back by Finish.
void CSelectCountries::SetData(const TelephonyCountries& data) {
  CAutoFunTrace trace(u"CSelectCountries::SetData");
  m_vecChosen = data.vecSelected;
  m_vecEntries.clear();
  for (const W& strCode : data.vecAvailable) {
    m_vecEntries.emplace_back(strCode, NameOf(strCode));
  }
  // Sorting has to come before FillList, which creates the rows in the order of m_vecEntries.
  SortCountryEntries(m_vecEntries);
  m_bTollFreeOffered = data.bTollFreeOffered;
  m_bTollFree = data.bTollFree;
  if (m_pBtnSelectAll) {
    m_pBtnSelectAll->SetText(LoadResStringEx(5321).c_str());
  }
  FillList();
}

// Creates the rows while the list is empty, then shows or hides them by the search text and ends
// in SyncRows. Later calls, such as one for each change of the search, reuse the rows and change
// only their visibility, so a hidden country keeps its place in the choice.
void CSelectCountries::FillList() {
  CAutoFunTrace trace(u"CSelectCountries::FillList");
  if (!m_pListCountries) {
    return;
  }
  if (m_pListCountries->GetCount() == 0) {
    for (const auto& [strCode, strName] : m_vecEntries) {
      auto* pRow = new CSelectCountryItem(this, strCode, NameOf(strCode), false);
      pRow->GetAccObject()->SetRole(u"checkbutton");
      // The list owns the row from here on. New rows start unchecked, and SyncRows at the end of
      // this method sets the real marks.
      m_pListCountries->Add(pRow);
      pRow->Build(m_pPaintManager);
    }
  }
  m_nMatchCount = 0;
  const LCID lcid = GetUserDefaultLCID();
  for (int i = 0; i < m_pListCountries->GetCount(); ++i) {
    CSelectCountryItem* pRow = RowAt(i);
    if (!pRow) {
      continue;
    }
    bool bShow = true;
    if (!m_strSearch.IsEmpty()) {
      const W& strName = pRow->GetCountryName();
      const int nLength = static_cast<int>(m_strSearch.GetLength());
      // A case-insensitive match on the start of the name, by the user's locale. For "ger" nLength
      // is 3: "Germany" is compared as "Ger" and shown, "Algeria" as "Alg" and hidden. The length
      // test comes first so that a name shorter than the search text is never read past its end.
      bShow = strName.GetLength() >= m_strSearch.GetLength() &&
              CompareStringW(lcid, NORM_IGNORECASE, strName.c_str(), nLength, m_strSearch.c_str(),
                             nLength) == CSTR_EQUAL;
      // Counted only while there is search text; with an empty search every row is shown and the
      // count stays 0.
      m_nMatchCount += bShow ? 1 : 0;
    }
    pRow->SetVisible(bShow);
  }
  if (m_pChkTollFree) {
    m_pChkTollFree->SetVisible(m_bTollFreeOffered);
    if (m_bTollFreeOffered) {
      m_pChkTollFree->SetCheck(m_bTollFree, false);
    }
  }
  SyncRows();
}

// Brings the rows, the names, the title and the Done button into line with m_vecChosen, which is
// the one record of the choice. Code that changes m_vecChosen has to call this afterwards.
void CSelectCountries::SyncRows() {
  CAutoFunTrace trace(u"CSelectCountries::SyncRows");
  if (m_pListCountries) {
    for (int i = 0; i < m_pListCountries->GetCount(); ++i) {
      CSelectCountryItem* pRow = RowAt(i);
      if (!pRow || !pRow->GetCheckBox()) {
        continue;
      }
      const bool bChosen =
          std::find(m_vecChosen.begin(), m_vecChosen.end(), pRow->GetCode()) != m_vecChosen.end();
      // Set without a notification: otherwise each mark written here would come back through
      // OnCheckNotify and OnCountryChecked into this method again.
      pRow->GetCheckBox()->SetCheck(bChosen, false);
      if (!pRow->GetCheckBox()->IsEnabled()) {
        pRow->SetEnabled(true);
      }
    }
  }
  // One name per line, in the order in which the countries were chosen rather than in the list's
  // order.
  W strNames;
  for (const W& strCode : m_vecChosen) {
    if (!strNames.IsEmpty()) {
      strNames += u"\r\n";
    }
    strNames += NameOf(strCode);
  }
  if (m_pTxtSelected) {
    m_pTxtSelected->SetText(strNames.c_str());
    // Has to follow SetText, since it measures the text the control holds now.
    FitSelectedNames();
  }
  if (m_pLbSelectedTitle) {
    m_pLbSelectedTitle->SetText(
        FormatResString(5144, "d", static_cast<int>(m_vecChosen.size())).c_str());
  }
  // With nothing chosen, Done is disabled and the title and names give way to the lb_empty_sele
  // note.
  const bool bAny = !m_vecChosen.empty();
  if (m_pBtnDone) {
    m_pBtnDone->SetEnabled(bAny);
  }
  if (m_pTxtSelected) {
    m_pTxtSelected->SetVisible(bAny);
    // An empty scrolling panel would push the note below it to the column's foot.
    DuiLib::CControlUI* pPanel = m_pTxtSelected->GetParent();
    if (pPanel && pPanel->GetName() == DuiLib::CDuiString(u"panel_selected")) {
      pPanel->SetVisible(bAny);
    }
  }
  if (m_pLbSelectedTitle) {
    m_pLbSelectedTitle->SetVisible(bAny);
  }
  if (m_pLbEmptySele) {
    m_pLbEmptySele->SetVisible(!bAny);
  }
}

// Both a click on a box and the Space or Enter key end up here. Adding a code already chosen or
// removing one that isn't changes nothing, so m_vecChosen gains no duplicates.
void CSelectCountries::OnCountryChecked(const W& strCode, bool bChecked) {
  CAutoFunTrace trace(u"CSelectCountries::OnCountryChecked");
  const auto it = std::find(m_vecChosen.begin(), m_vecChosen.end(), strCode);
  if (bChecked && it == m_vecChosen.end()) {
    m_vecChosen.push_back(strCode);
  } else if (!bChecked && it != m_vecChosen.end()) {
    m_vecChosen.erase(it);
  }
  SyncRows();
}

void CSelectCountries::OnNotify(DuiLib::TNotifyUI& msg) {
  CAutoFunTrace trace(u"CSelectCountries::OnNotify");
  if (!m_pPaintManager || !msg.pSender) {
    return;
  }
  if (msg.sType == DUI_MSGTYPE_CLICK) {
    if (msg.pSender == m_pBtnDone) {
      Finish();
    } else if (msg.pSender == m_pBtnCancel) {
      PostMessage(WM_CLOSE);
    } else if (msg.pSender == m_pBtnSelectAll) {
      ToggleSelectAll();
    }
  } else if (msg.sType == DUI_MSGTYPE_SELECTCHANGED && msg.pSender == m_pChkTollFree) {
    m_bTollFree = m_pChkTollFree->GetCheck();
  } else if (msg.sType == DUI_MSGTYPE_TEXTCHANGED && msg.pSender == m_pEditSearch) {
    // Runs on each edit of the search box, so the list narrows as the user types.
    Search();
  } else if (msg.sType == DUI_MSGTYPE_SETFOCUS && msg.pSender == m_pEditSearch &&
             m_pPanelSelector && m_pPaintManager->IsShowFocusIndicators()) {
    // The dotted frame is drawn around the whole selector panel in place of the edit alone, and
    // only while the window shows focus indicators. A border size above 0 is what makes
    // PaintBorder draw it.
    m_pPanelSelector->SetBorderSize(1);
    m_pPanelSelector->SetBorderColor(0xFFBBBBBB);
    m_pPanelSelector->SetBorderStyle(PS_DOT);
    m_pPanelSelector->Invalidate();
  } else if (msg.sType == DUI_MSGTYPE_KILLFOCUS && msg.pSender == m_pEditSearch &&
             m_pPanelSelector) {
    m_pPanelSelector->SetBorderSize(0);
  }
}

// Takes over the edit's text, filters the rows, then announces the outcome to assistive tools.
// FillList has to run first because it refreshes m_nMatchCount, which decides between the two
// messages.
void CSelectCountries::Search() {
  CAutoFunTrace trace(u"CSelectCountries::Search");
  if (!m_pEditSearch) {
    return;
  }
  m_strSearch = W(m_pEditSearch->GetText().GetData());
  FillList();
  if (AccNotifyCenterHasInstance()) {
    const W strText = m_nMatchCount > 0
                          ? FormatResString(5192, "sd", IsolateInserted(m_strSearch).c_str(),
                                            static_cast<int>(m_nMatchCount))
                          : FormatResString(5191, "s", IsolateInserted(m_strSearch).c_str());
    AccNotifyCenterGetInstance()->AccNotify(strText, true);
  }
}

// The button's caption is the toggle's only state: with text 5320 a click chooses all, otherwise
// it clears all. InitWindow and SetData also write the caption, and so decide what the next click
// does.
void CSelectCountries::ToggleSelectAll() {
  CAutoFunTrace trace(u"CSelectCountries::ToggleSelectAll");
  if (!m_pBtnSelectAll) {
    return;
  }
  const bool bHasRows = m_pListCountries && m_pListCountries->GetCount() > 0;
  if (W(m_pBtnSelectAll->GetText().GetData()) == LoadResStringEx(5320)) {
    m_pBtnSelectAll->SetText(LoadResStringEx(5321).c_str());
    if (bHasRows) {
      // Goes over all available countries, including those hidden by a search. Codes already
      // chosen are skipped, so they keep their place: with US chosen and DE, FR, US available the
      // result is US, DE, FR.
      for (const auto& entry : m_vecEntries) {
        if (std::find(m_vecChosen.begin(), m_vecChosen.end(), entry.first) == m_vecChosen.end()) {
          m_vecChosen.push_back(entry.first);
        }
      }
      SyncRows();
    }
  } else {
    m_pBtnSelectAll->SetText(LoadResStringEx(5320).c_str());
    if (bHasRows) {
      m_vecChosen.clear();
      SyncRows();
    }
  }
  m_pBtnSelectAll->GetAccObject()->NotifyAccNameChanged();
}

// Sets the height of the names' control from its wrapped text. It acts only when the parent is
// panel_selected, and the caller must have checked m_pTxtSelected, which is used here without a
// test.
void CSelectCountries::FitSelectedNames() {
  CAutoFunTrace trace(u"CSelectCountries::FitSelectedNames");
  // In a scrolling panel the names take the height of their lines, so the last one is reached.
  DuiLib::CControlUI* pPanel = m_pTxtSelected->GetParent();
  if (!pPanel || !m_pPaintManager || pPanel->GetName() != DuiLib::CDuiString(u"panel_selected")) {
    return;
  }
  int nWidth = pPanel->GetWidth();
  // A panel that has not been laid out yet has no width, so its fixed width stands in.
  if (nWidth <= 0) {
    nWidth = pPanel->GetFixedWidth();
  }
  if (auto* pContainer = dynamic_cast<DuiLib::CContainerUI*>(pPanel)) {
    if (DuiLib::CScrollBarUI* pBar = pContainer->GetVerticalScrollBar()) {
      // The bar's thickness: without a width of its own it has the library's.
      nWidth -= pBar->GetThickness();
    }
  }
  if (nWidth <= 0) {
    return;
  }
  // The padding narrows the space for text and is added back to the height. With 190 left after
  // the scroll bar and 4 of padding on each side, the text wraps at 182; 60 of text with 2 above
  // and below gives 64. The 99999 only leaves the height unbounded for measuring.
  const RECT rcPad = m_pTxtSelected->GetTextPadding();
  const SIZE sz = DuiLib::CRenderEngine::NewGetTextSize(
      m_pPaintManager->GetPaintDC(), m_pPaintManager,
      RECT{0, 0, nWidth - rcPad.left - rcPad.right, 99999}, m_pTxtSelected->GetText(),
      m_pTxtSelected->GetFont(), m_pTxtSelected->GetTextStyle());
  // Measured in the window's pixels; the setter takes the logical height.
  m_pTxtSelected->SetFixedHeight(PixelsToLogical(static_cast<int>(sz.cy + rcPad.top + rcPad.bottom),
                                                 m_pPaintManager->GetDpi()));
}

// Hands over the result before asking the window to close. WM_CLOSE is posted, not sent, so the
// window still exists while the button's handler returns. Cancel posts the same message without
// calling the sink.
void CSelectCountries::Finish() {
  CAutoFunTrace trace(u"CSelectCountries::Finish");
  if (m_pSink) {
    m_pSink->OnCountrySelectionDone(m_vecChosen, m_bTollFree);
  }
  PostMessage(WM_CLOSE);
}

// Sees keys before the focused control does. Space and Enter toggle the current row and the arrows
// move it even while focus is elsewhere, for example in the search box. Setting bHandled keeps a
// key from going further; the other paths leave it as it was.
LRESULT CSelectCountries::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) {
  (void)lParam;
  if (uMsg != WM_KEYDOWN || !m_pListCountries || !m_pBtnDone || !m_pChkTollFree ||
      !m_pPaintManager) {
    return 0;
  }
  DuiLib::CControlUI* pFocus = m_pPaintManager->GetFocus();
  // Cancel keeps its keys as done and the toll-free box do: Space there presses it.
  if (pFocus == m_pBtnDone || pFocus == m_pChkTollFree || pFocus == m_pBtnCancel) {
    return 0;
  }
  const int nCur = m_pListCountries->GetCurSel();
  if (wParam == VK_RETURN || wParam == VK_SPACE) {
    // Keys typed into the search box are the search's, and a focused select-all button takes
    // its own Space and Enter.
    if (pFocus && (pFocus == m_pEditSearch || pFocus == m_pBtnSelectAll)) {
      return 0;
    }
    // With no current row the lookup gives null, and the key goes on to the focused control
    // unhandled.
    CSelectCountryItem* pRow = RowAt(nCur);
    if (pRow && pRow->GetCheckBox()) {
      // The mark follows the choice: the toggle goes through OnCountryChecked as a click does.
      OnCountryChecked(pRow->GetCode(), !pRow->GetCheckBox()->GetCheck());
      // The mark was changed by code and not by the control's own input, so assistive tools are
      // told of the new state here.
      pRow->GetAccObject()->NotifyAccStateChanged();
      bHandled = true;
    }
    return 0;
  }
  if (wParam == VK_UP || wParam == VK_DOWN) {
    // The focused list moves its own row: moving it here as well would skip one.
    for (DuiLib::CControlUI* p = pFocus; p; p = p->GetParent()) {
      if (p == m_pListCountries) {
        return 0;
      }
    }
    const bool bDown = wParam == VK_DOWN;
    // Looks from the neighbouring row onwards in the key's direction and passes over rows the
    // search has hidden. At either end it can give back the current row or -1, and the test below
    // then leaves the selection as it is.
    const int nNext = m_pListCountries->FindSelectable(nCur + (bDown ? 1 : -1), bDown);
    if (nNext >= 0 && nNext != nCur) {
      m_pListCountries->SelectItem(nNext, false, false);
      if (CSelectCountryItem* pRow = RowAt(nNext)) {
        // Keyboard focus stays where it was, so the new current row is reported as focused for a
        // screen reader to read it out.
        DuiLib::CAccessibility::NotifyFocus(pRow);
      }
    }
  }
  return 0;
}
