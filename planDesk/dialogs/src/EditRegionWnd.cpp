// The join-region editor.

#include "dialogs/EditRegionWnd.h"

#include <win/nls.h>

#include <common/AutoFunTrace.h>
#include <common/ResourceLoader.h>

#include <algorithm>

using W = Jvx::CStringT<char16_t>;

namespace {

// Edits a list of regions that are either allowed or blocked. InitWindow attaches the controls and
// creates the handler of the select box; InitData has to come after it and brings the policy and
// the countries, which FillFromPolicy turns into named entries. One list is kept per mode, so
// switching the option swaps the box's content without losing the other list. Save collects the
// codes and the mode, passes them to the sink and closes the window.
std::string ToAnsi(const W& str) {
  // The first call only asks for the size. The length is passed explicitly, so no terminating zero
  // is counted, and a result of 0, as for empty text, ends in an empty string.
  const int n = WideCharToMultiByte(CP_ACP, 0, str.c_str(), static_cast<int>(str.GetLength()),
                                    nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(std::max(n, 0)), '\0');
  if (n > 0) {
    WideCharToMultiByte(CP_ACP, 0, str.c_str(), static_cast<int>(str.GetLength()), out.data(), n,
                        nullptr, nullptr);
  }
  return out;
}

}  // namespace

CEditRegionWnd::CEditRegionWnd(IRegionsEditDoneSink* pSink) : m_pSink(pSink) {}

CEditRegionWnd::~CEditRegionWnd() {
  // The handler detaches from the box, which lives as long as the window's tree.
  m_pHandler.reset();
}

DuiLib::CControlUI* CEditRegionWnd::CreateControl(LPCTSTR pstrClass) {
  const DuiLib::CDuiString name(pstrClass);
  if (name == u"ScheduleRegionSelectBox" || name == u"ScheduleRegionSelectBoxElementUI") {
    return CreateSelectBoxControl(pstrClass);
  }
  return nullptr;
}

void CEditRegionWnd::SortCountries(std::vector<StringPair>& vecCountries) {
  // A stable sort, so names that convert to equal bytes keep the order they came in.
  std::stable_sort(vecCountries.begin(), vecCountries.end(),
                   [](const StringPair& a, const StringPair& b) {
                     const std::string sa = ToAnsi(a.first);
                     const std::string sb = ToAnsi(b.first);
                     return std::lexicographical_compare(
                         sa.begin(), sa.end(), sb.begin(), sb.end(), [](char x, char y) {
                           // Where char is signed, a byte such as 0xC4 would be negative without
                           // the casts and sort ahead of the ASCII letters.
                           return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
                         });
                   });
}

void CEditRegionWnd::InitWindow() {
  CAutoFunTrace trace(u"CEditRegionWnd::InitWindow");
  // Has its counterpart in WM_DESTROY, where the filter is removed before the window goes away.
  m_pPaintManager->AddPreMessageFilter(this);
  SetAccWindowTitle(LoadResStringEx(5427).c_str());
  m_pLabelApproveOrBlock = Attach<DuiLib::CLabelUI>(u"label_approve_or_block", u"Label");
  m_pChkAllow = Attach<DuiLib::COptionUI>(u"chk_allow_region", u"Option");
  m_pChkBlock = Attach<DuiLib::COptionUI>(u"chk_block_region", u"Option");
  m_pLabelOfEdit = Attach<DuiLib::CLabelUI>(u"label_of_edit", u"Label");
  m_pSelectBox =
      Attach<CScheduleRegionSelectBoxUI>(u"selectbox_region", u"ScheduleRegionSelectBox");
  m_pEditView = Attach<DuiLib::CRichEditUI>(u"edit_region_view", u"RichEdit");
  m_pBtnSave = Attach<DuiLib::CButtonUI>(u"button_save", u"Button");
  m_pBtnCancel = Attach<DuiLib::CButtonUI>(u"button_cancel", u"Button");
  m_pPanelRegion = Attach<DuiLib::CContainerUI>(u"panel_alternateregion", u"Container");
  const std::pair<DuiLib::CControlUI*, UINT> texts[] = {
      {m_pLabelApproveOrBlock, 5427}, {m_pChkAllow, 5428}, {m_pChkBlock, 5429},
      {m_pLabelOfEdit, 5430},         {m_pBtnSave, 5252},  {m_pBtnCancel, 5253}};
  for (const auto& [pControl, nId] : texts) {
    if (pControl) {
      pControl->SetText(LoadResStringEx(nId).c_str());
    }
  }
  if (m_pLabelApproveOrBlock) {
    m_pLabelApproveOrBlock->SetFocus();
  }
  m_pHandler = std::make_unique<CScheduleRegionSelectHandler>(m_pPaintManager, this);
  if (m_pSelectBox) {
    m_pHandler->SetSelectBox(m_pSelectBox);
    m_pSelectBox->SetLayoutOwner(m_pPanelRegion);
    m_pHandler->m_nMaxVisibleRows = kMaxVisibleRows;
    m_pInput = m_pSelectBox->GetInput();
    m_pInput->SetEventMask(static_cast<DWORD>(m_pInput->GetEventMask()) | ENM_CHANGE);
    if (m_pLabelOfEdit) {
      m_pInput->GetAccObject()->SetPrefix((W(m_pLabelOfEdit->GetText().GetData()) + u" ").c_str());
    }
  }
  // Both lists start empty, because FillFromPolicy fills only the one that matches the policy's
  // mode.
  m_vecAllow.clear();
  m_vecBlock.clear();
  FillFromPolicy();
  SetWindowIcons();
}

void CEditRegionWnd::ForgetControls() {
  m_pLabelApproveOrBlock = nullptr;
  m_pChkAllow = nullptr;
  m_pChkBlock = nullptr;
  m_pLabelOfEdit = nullptr;
  m_pSelectBox = nullptr;
  m_pEditView = nullptr;
  m_pBtnSave = nullptr;
  m_pBtnCancel = nullptr;
  m_pPanelRegion = nullptr;
  m_pInput = nullptr;
}

void CEditRegionWnd::InitData(const RegionPolicy& policy,
                              const std::vector<StringPair>& vecCountries,
                              bool bReadOnly) {
  CAutoFunTrace trace(u"CEditRegionWnd::InitData");
  // A call before InitWindow finds no controls and is dropped whole: the policy is not kept for
  // later.
  if (!m_pLabelApproveOrBlock || !m_pChkAllow || !m_pChkBlock || !m_pLabelOfEdit || !m_pSelectBox ||
      !m_pEditView || !m_pBtnSave || !m_pBtnCancel || !m_pPanelRegion) {
    return;
  }
  m_policy = policy;
  m_vecCountries = vecCountries;
  SortCountries(m_vecCountries);
  m_pHandler->SetCandidates(m_vecCountries);
  FillFromPolicy();
  if (bReadOnly) {
    m_pChkAllow->SetVisible(false);
    m_pChkBlock->SetVisible(false);
    m_pLabelOfEdit->SetVisible(false);
    m_pSelectBox->SetVisible(false);
    m_pBtnSave->SetVisible(false);
    m_pLabelApproveOrBlock->SetText(LoadResStringEx(m_policy.bBlockMode ? 5429 : 5428).c_str());
    m_pEditView->SetVisible(true);
    m_pBtnCancel->SetText(LoadResStringEx(5256).c_str());
    RECT rc{};
    GetWindowRect(&rc);
    // Position and width stay as they are; only the height shrinks or grows to the read-only one.
    SetWindowPos(nullptr, rc.left, rc.top, rc.right - rc.left, kReadOnlyHeight,
                 SWP_NOZORDER | SWP_NOOWNERZORDER);
  }
  // Set last: until then OnNotify does not copy the box's content into the lists, so filling it
  // from code cannot overwrite them.
  m_bDataGiven = true;
}

void CEditRegionWnd::FillFromPolicy() {
  CAutoFunTrace trace(u"CEditRegionWnd::FillFromPolicy");
  std::vector<StringPair> vecEntries;
  W strNames;
  for (const W& strCode : m_policy.vecCodes) {
    // The code stands in for the name when no country matches. With ("Germany", "DE") known, the
    // codes "de" and "XX" show as "Germany, XX", and the first entry keeps its code as "de".
    W strName = strCode;
    for (const StringPair& country : m_vecCountries) {
      if (country.second.CompareNoCase(strCode) == 0) {
        strName = country.first;
        break;
      }
    }
    if (!strNames.IsEmpty()) {
      strNames += u", ";
    }
    strNames += strName;
    vecEntries.emplace_back(strName, strCode);
  }
  if (m_policy.bBlockMode) {
    // The list is filled before its option is selected, since the selection notification makes
    // OnNotify load the box from that list.
    m_vecBlock = vecEntries;
    if (m_pChkBlock) {
      m_pChkBlock->Selected(true);
    }
  } else {
    m_vecAllow = vecEntries;
    if (m_pChkAllow) {
      m_pChkAllow->Selected(true);
    }
  }
  if (m_pSelectBox) {
    m_pSelectBox->SetItems(std::vector<StringPair>(vecEntries));
  }
  // An empty last code would leave "Germany, " with its separator hanging; trimming cuts it.
  strNames.Trim(u", ");
  if (m_pEditView) {
    m_pEditView->SetText(strNames.c_str());
  }
}

void CEditRegionWnd::OnNotify(DuiLib::TNotifyUI& msg) {
  CAutoFunTrace trace(u"CEditRegionWnd::OnNotify");
  if (!m_pPaintManager) {
    return;
  }
  if (msg.sType == DUI_MSGTYPE_CLICK) {
    if (m_pBtnSave && msg.pSender == m_pBtnSave) {
      Save();
    } else if (m_pBtnCancel && msg.pSender == m_pBtnCancel) {
      PostMessage(WM_CLOSE);
    }
  } else if (msg.sType == DUI_MSGTYPE_VALUECHANGED) {
    if (m_pSelectBox && msg.pSender == m_pSelectBox) {
      if (m_bDataGiven) {
        // The box holds the entries of one mode at a time, so a change goes to the list of the
        // option selected now.
        const bool bAllow = m_pChkAllow && m_pChkAllow->IsSelected();
        (bAllow ? m_vecAllow : m_vecBlock) = m_pSelectBox->GetItems();
      }
      if (m_pBtnSave) {
        m_pBtnSave->SetEnabled(m_pSelectBox->GetElementCount() > 0);
      }
    }
  } else if (msg.sType == DUI_MSGTYPE_SELECTCHANGED && m_pSelectBox) {
    // Only the option that became selected hands its list to the box.
    if (m_pChkAllow && msg.pSender == m_pChkAllow && m_pChkAllow->IsSelected()) {
      // A copy is handed over, so the stored list keeps its entries even if a change notification
      // rewrites it meanwhile.
      m_pSelectBox->SetItems(std::vector<StringPair>(m_vecAllow));
    } else if (m_pChkBlock && msg.pSender == m_pChkBlock && m_pChkBlock->IsSelected()) {
      m_pSelectBox->SetItems(std::vector<StringPair>(m_vecBlock));
    }
  }
}

void CEditRegionWnd::Save() {
  CAutoFunTrace trace(u"CEditRegionWnd::Save");
  if (!m_pSelectBox) {
    return;
  }
  m_bSaved = true;
  RegionsEditResult result;
  // Anything but a selected allow option counts as block mode, including a missing control.
  result.bBlockMode = !(m_pChkAllow && m_pChkAllow->IsSelected());
  for (const StringPair& item : m_pSelectBox->GetItems()) {
    result.vecCodes.push_back(item.second);
  }
  if (m_pSink) {
    // The sink is told before Close, and only here; cancelling leaves it without a call.
    m_pSink->OnRegionsEditDone(result);
  }
  Close(1);
}

LRESULT CEditRegionWnd::MessageHandler(UINT, WPARAM, LPARAM, bool&) {
  // The filter leaves its last argument untouched and does no work of its own.
  return 0;
}

LRESULT CEditRegionWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_KEYDOWN:
      if (wParam == VK_ESCAPE && IsWindow() && IsWindowVisible()) {
        PostMessage(WM_CLOSE);
        return 0;
      }
      break;
    case WM_LBUTTONDOWN:
      if (m_pSelectBox && m_pHandler) {
        // The halves of lParam are signed: 0xFFFF means -1, just left of the window, and not
        // 65535. The point and the box are both converted to logical units, so they can be
        // compared.
        const POINT pt = DuiLib::CHighDpi::ToLogical(
            POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
        const RECT rcBox = DuiLib::CHighDpi::ToLogical(m_pSelectBox->GetPos());
        // The right and bottom edges already count as outside. The click is not swallowed: the
        // break passes it on to the base class.
        if (pt.x < rcBox.left || pt.x >= rcBox.right || pt.y < rcBox.top || pt.y >= rcBox.bottom) {
          m_pHandler->DestroyResultsWnd();
          if (m_pLabelApproveOrBlock) {
            m_pLabelApproveOrBlock->SetFocus();
          }
        }
      }
      break;
    case WM_NCLBUTTONDOWN:
      // A press on the title bar or frame arrives as this message, so the pop-up has to be closed
      // here as well.
      if (m_pHandler) {
        m_pHandler->DestroyResultsWnd();
      }
      break;
    case WM_DESTROY:
      // The handler lets go of the box and its pop-up while both still exist.
      m_pHandler.reset();
      if (m_pPaintManager) {
        m_pPaintManager->RemovePreMessageFilter(this);
      }
      // Comes after the handler is gone, as its release still needs the box these pointers refer
      // to.
      ForgetControls();
      m_bSaved = false;
      return 0;
    default:
      break;
  }
  return CKUIWindowBaseImpl::HandleMessage(uMsg, wParam, lParam);
}
