// The sign-in domain editor.

#include "dialogs/EditDomainsWnd.h"
#include "dialogs/ScreenUtils.h"

#include <common/AutoFunTrace.h>
#include <common/ResourceLoader.h>

#include "ProfileLinks.h"
#include "scheduler/CoreSeams.h"
#include "scheduler/GlobalInfo.h"

using W = Jvx::CStringT<char16_t>;

namespace {

// Lets the user edit a list of domains and hands the checked list to a sink. The text comes in
// through the constructor or SetData, and Refresh puts it on screen once InitWindow has attached
// the controls. Save runs ValidateDomains, which tints invalid entries in the edit and explains
// blocked ones in a panel with a link. Only an acceptable list reaches the sink and closes the
// window. The window's height follows the visible rows of the main panel.
const char16_t kNormalImage[] =
    u"res='input_box_normal.png' restype='KPIMGRES' corner='10,10,10,10'";
const char16_t kErrorImage[] = u"res='input_box_error.png' restype='KPIMGRES' corner='10,10,10,10'";
constexpr COLORREF kPlainBack = 0xFFFFFF;
constexpr COLORREF kInvalidBack = RGB(255, 232, 232);

// Works through the edit's selection, so the range stays selected afterwards and the caller has to
// reset it. A range of 0 to -1 covers the whole text.
void TintSelection(DuiLib::CRichEditUI* pEdit, long nStart, long nEnd, COLORREF cr) {
  CHARFORMAT2 cf{};
  cf.cbSize = sizeof cf;
  cf.dwMask = CFM_BACKCOLOR;
  cf.crBackColor = cr;
  pEdit->SetSel(nStart, nEnd);
  pEdit->SetSelectionCharFormat(cf);
}

}  // namespace

CEditDomainsWnd::CEditDomainsWnd(const W& strDomains, IDomainsEditDoneSink* pSink)
    : m_pSink(pSink), m_strDomainText(strDomains) {}

// Before the controls exist this only stores the values, and InitWindow shows them later through
// its own Refresh. The error mode is read at the window-init notification, so it has to be set by
// then to have an effect.
void CEditDomainsWnd::SetData(const W& strUserId,
                              const W& strDomains,
                              bool bLocked,
                              bool bErrorMode) {
  CAutoFunTrace trace(u"CEditDomainsWnd::SetData");
  m_strUserId = strUserId;
  m_strDomainText = strDomains;
  m_bLocked = bLocked;
  m_bErrorMode = bErrorMode;
  Refresh();
}

void CEditDomainsWnd::InitWindow() {
  CAutoFunTrace trace(u"CEditDomainsWnd::InitWindow");
  m_pPanelMain = Attach<DuiLib::CVerticalLayoutUI>(u"panel_main", u"VerticalLayout");
  m_pLinkDomainErr = Attach<DuiLib::CTextUI>(u"link_domain_err", u"Text");
  m_pPanelConflictErr = Attach<DuiLib::CVerticalLayoutUI>(u"panel_conflict_err", u"VerticalLayout");
  m_pLabelTitle = Attach<DuiLib::CLabelUI>(u"label_edit_domain_title", u"Label");
  m_pLabelSignIn = Attach<DuiLib::CLabelUI>(u"label_sign_in", u"Label");
  m_pEditDomainList = Attach<DuiLib::CRichEditUI>(u"edit_domain_list", u"RichEdit");
  m_pLabelErrorInfo = Attach<DuiLib::CLabelUI>(u"label_domain_error_info", u"Label");
  m_pBtnSave = Attach<DuiLib::CButtonUI>(u"button_save", u"Button");
  m_pBtnCancel = Attach<DuiLib::CButtonUI>(u"button_cancel", u"Button");
  if (m_pLabelTitle) {
    m_pLabelTitle->SetText(LoadResStringEx(5250).c_str());
  }
  if (m_pLabelSignIn) {
    m_pLabelSignIn->SetText(LoadResStringEx(5251).c_str());
  }
  if (m_pLabelErrorInfo) {
    m_pLabelErrorInfo->SetText(LoadResStringEx(5254).c_str());
  }
  if (m_pBtnSave) {
    m_pBtnSave->SetText(LoadResStringEx(5252).c_str());
  }
  if (m_pBtnCancel) {
    m_pBtnCancel->SetText(LoadResStringEx(5253).c_str());
  }
  if (m_pEditDomainList) {
    // ENM_CHANGE makes the rich edit report changes, on which OnNotify switches the Save button.
    // It is added to the current mask so that events already asked for stay on.
    m_pEditDomainList->SetEventMask(static_cast<DWORD>(m_pEditDomainList->GetEventMask()) |
                                    ENM_CHANGE);
    m_pEditDomainList->GetAccObject()->SetPrefix(LoadResStringEx(5251).c_str());
  }
  Refresh();
}

void CEditDomainsWnd::ForgetControls() {
  m_pLabelTitle = nullptr;
  m_pLabelSignIn = nullptr;
  m_pEditDomainList = nullptr;
  m_pLabelErrorInfo = nullptr;
  m_pBtnSave = nullptr;
  m_pBtnCancel = nullptr;
  // The panels and the link go with the tree too; nothing may reach them afterwards.
  m_pPanelMain = nullptr;
  m_pLinkDomainErr = nullptr;
  m_pPanelConflictErr = nullptr;
}

void CEditDomainsWnd::Refresh() {
  CAutoFunTrace trace(u"CEditDomainsWnd::Refresh");
  if (!m_pEditDomainList || !m_pBtnSave || !m_pBtnCancel) {
    return;
  }
  m_pEditDomainList->SetText(m_strDomainText.c_str());
  // A locked list can be read but not changed, so Save disappears and the remaining button takes
  // text 5256 instead of 5253.
  m_pBtnSave->SetVisible(!m_bLocked);
  m_pEditDomainList->SetEnabled(!m_bLocked);
  m_pBtnCancel->SetText(LoadResStringEx(m_bLocked ? 5256 : 5253).c_str());
}

LRESULT CEditDomainsWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (uMsg == WM_TIMER && wParam == kFocusTitleTimer) {
    // The timer serves once; left running, it would pull the focus back to the title every 100 ms.
    KillTimer(kFocusTitleTimer);
    if (m_pLabelTitle) {
      m_pLabelTitle->SetFocus();
    }
    return 0;
  }
  if (uMsg == WM_KEYDOWN && wParam == VK_ESCAPE && IsWindow() && IsWindowVisible()) {
    PostMessage(WM_CLOSE);
    return 0;
  }
  return CKUIWindowBaseImpl::HandleMessage(uMsg, wParam, lParam);
}

void CEditDomainsWnd::OnNotify(DuiLib::TNotifyUI& msg) {
  CAutoFunTrace trace(u"CEditDomainsWnd::OnNotify");
  if (!m_pPaintManager) {
    return;
  }
  if (msg.sType == DUI_MSGTYPE_CLICK) {
    if (m_pBtnSave && msg.pSender == m_pBtnSave) {
      ValidateDomains();
    } else if (m_pBtnCancel && msg.pSender == m_pBtnCancel) {
      PostMessage(WM_CLOSE);
    }
  } else if (msg.sType == DUI_MSGTYPE_TEXTCHANGED) {
    if (m_pEditDomainList && msg.pSender == m_pEditDomainList && m_pBtnSave) {
      m_pBtnSave->SetEnabled(!m_pEditDomainList->GetText().IsEmpty());
    }
  } else if (msg.sType == DUI_MSGTYPE_LINK) {
    if (m_pLinkDomainErr && msg.pSender == m_pLinkDomainErr) {
      const DuiLib::CDuiString* pTarget = m_pLinkDomainErr->GetLinkContent(0);
      if (pTarget) {
        // The address comes from the profile: only one the profile rules accept is opened.
        OpenProfileWebLink(W(pTarget->GetData()), u"CEditDomainsWnd");
      }
    }
  } else if (msg.sType == DUI_MSGTYPE_WINDOWINIT) {
    ResizeToPanel();
    if (m_bErrorMode) {
      ShowErrorText();
      SetTimer(kFocusTitleTimer, 100);
    }
  }
}

// Adds the visible rows, with their padding, to a base of 32. Two rows of 50 pixels with 5 above
// and below each make 120 pixels, which are 60 logical units at 192 DPI, so the result is 92.
int CEditDomainsWnd::PanelHeight() const {
  int nHeight = 32;
  if (!m_pPanelMain) {
    return nHeight;
  }
  // The rows' getters give pixels; the window is sized in logical units.
  int nPixels = 0;
  for (int i = 0; i < m_pPanelMain->GetCount(); ++i) {
    const DuiLib::CControlUI* pChild = m_pPanelMain->GetItemAt(i);
    if (pChild && pChild->IsVisible()) {
      const RECT rcPadding = pChild->GetPadding();
      nPixels += pChild->GetFixedHeight() + rcPadding.top + rcPadding.bottom;
    }
  }
  return nHeight + PixelsToLogical(nPixels, m_pPaintManager ? m_pPaintManager->GetDpi()
                                                            : USER_DEFAULT_SCREEN_DPI);
}

void CEditDomainsWnd::ResizeToPanel() {
  SetWindowPos(nullptr, 0, 0, kWidth, PanelHeight(), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CEditDomainsWnd::FitConflictPanel() {
  if (!m_pLinkDomainErr || !m_pPanelConflictErr) {
    return;
  }
  // The text keeps its distance from the panel's edges as its own padding, so the estimated
  // height is all room for the text.
  const RECT rcText = m_pLinkDomainErr->GetPadding();
  // The text wraps at what the side padding leaves: a panel 300 wide with 10 on each side wraps at
  // 280. If the text then measures 40 high with 6 above and below, the link gets 40 and the panel
  // 52, before conversion to logical units.
  const RECT rcWrap{0, 0, m_pPanelConflictErr->GetFixedWidth() - rcText.left - rcText.right, 9999};
  const SIZE sz = DuiLib::CRenderEngine::NewGetTextSize(
      m_pPaintManager ? m_pPaintManager->GetPaintDC() : nullptr, m_pPaintManager, rcWrap,
      m_pLinkDomainErr->GetPlainText().GetData(), m_pLinkDomainErr->GetFont(), DT_WORDBREAK);
  // Measured in pixels, set as the logical heights the setters take.
  const UINT nDpi = m_pPaintManager ? m_pPaintManager->GetDpi() : USER_DEFAULT_SCREEN_DPI;
  m_pLinkDomainErr->SetFixedHeight(PixelsToLogical(sz.cy, nDpi));
  m_pPanelConflictErr->SetFixedHeight(PixelsToLogical(sz.cy + rcText.top + rcText.bottom, nDpi));
  // Made visible before the resize, because PanelHeight skips hidden rows.
  m_pPanelConflictErr->SetVisible(true);
  ResizeToPanel();
}

void CEditDomainsWnd::ShowErrorText() {
  CAutoFunTrace trace(u"CEditDomainsWnd::ShowErrorText");
  if (!m_pLinkDomainErr) {
    return;
  }
  // The text is wrapped in DuiLib font markup; FitConflictPanel measures the plain text, so the
  // tags take no room.
  m_pLinkDomainErr->SetText((W(u"{f 1}") + m_strErrorText + u"{/f}").c_str());
  FitConflictPanel();
}

// Relies on the caller having checked the edit, as ValidateDomains does. Both attributes get the
// same picture, so the look does not change when the edit gains focus.
void CEditDomainsWnd::SetEditImages(LPCTSTR pstrImage) {
  m_pEditDomainList->SetAttribute(u"normalimage", pstrImage);
  m_pEditDomainList->SetAttribute(u"focusedimage", pstrImage);
}

bool CEditDomainsWnd::IsBlockedDomain(const W& strEntry) const {
  // Without the global object or a profile for this user, no entry counts as blocked.
  CUserProfile* pProfile = g_pGlobalInfo ? g_pGlobalInfo->GetUserProfile(m_strUserId) : nullptr;
  return pProfile && IsBlockedByList(strEntry, pProfile->GetAuthBlockList());
}

void CEditDomainsWnd::ValidateDomains() {
  CAutoFunTrace trace(u"CEditDomainsWnd::ValidateDomains");
  if (!m_pEditDomainList || !m_pLabelErrorInfo || !m_pPanelConflictErr) {
    return;
  }
  // Results of the previous check are hidden first, so a corrected entry does not leave its old
  // message on screen.
  m_pLabelErrorInfo->SetVisible(false);
  m_pPanelConflictErr->SetVisible(false);
  const W strText(m_pEditDomainList->GetText().GetData());
  CUserProfile* pProfile = g_pGlobalInfo ? g_pGlobalInfo->GetUserProfile(m_strUserId) : nullptr;
  const CDomainListCheck check =
      CheckDomainList(strText, pProfile ? pProfile->GetAuthBlockList() : W());

  TintSelection(m_pEditDomainList, 0, -1, kPlainBack);
  if (!check.vecInvalid.empty()) {
    m_pLabelErrorInfo->SetVisible(true);
    SetEditImages(kErrorImage);
    if (AccNotifyCenterHasInstance()) {
      AccNotifyCenterGetInstance()->AccNotify(W(m_pLabelErrorInfo->GetText().GetData()), false);
    }
    for (const InvalidDomainEntry& entry : check.vecInvalid) {
      // The search starts at the entry's own offset. In "abc.com;ab" the invalid "ab" with nStart
      // 8 is found at 8 and tints 8 to 10; a search from 0 would stop inside "abc.com".
      const size_t nAt =
          strText.GetCData().find(entry.strText.GetCData(), static_cast<size_t>(entry.nStart));
      if (nAt != std::u16string::npos) {
        TintSelection(m_pEditDomainList, static_cast<long>(nAt),
                      static_cast<long>(nAt + entry.strText.GetLength()), kInvalidBack);
      }
    }
    // Resets the selection that the last tinting left behind.
    m_pEditDomainList->SetSel(-1, 0);
  }
  if (!check.vecBlocked.empty()) {
    CUserProfile* pOwn = g_pGlobalInfo ? g_pGlobalInfo->GetUserProfile(W()) : nullptr;
    if (!pOwn) {
      return;
    }
    if (m_pLinkDomainErr) {
      // The first insert names the blocked entries, the second is the address that OnNotify later
      // reads back as link 0.
      m_pLinkDomainErr->SetText(FormatResString(5447, "ss",
                                                IsolateInserted(check.QuoteBlocked()).c_str(),
                                                pOwn->GetProfileSettingURL().c_str())
                                    .c_str());
    }
    FitConflictPanel();
  }
  if (!check.IsAcceptable()) {
    // The error label or the panel may have changed visibility above, so the height is worked out
    // again.
    ResizeToPanel();
    return;
  }
  SetEditImages(kNormalImage);
  m_strDomainText = check.JoinValid();
  if (m_pSink) {
    // The sink gets the joined list before the close is posted. The window does not own it, so it
    // has to outlive the window's use of it.
    m_pSink->OnDomainsEditDone(m_strDomainText);
  }
  PostMessage(WM_CLOSE);
}
