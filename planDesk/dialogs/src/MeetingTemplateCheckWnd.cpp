// The meeting-template check.

#include "dialogs/MeetingTemplateCheckWnd.h"

#include <common/AutoFunTrace.h>
#include <common/ResourceLoader.h>

using W = Jvx::CStringT<char16_t>;

LRESULT CMeetingTemplateCheckWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  LRESULT lShadow = 0;
  if (ProcessWindowMessage(m_hWnd, uMsg, wParam, lParam, lShadow)) {
    return lShadow;
  }
  if (uMsg == WM_NCHITTEST) {
    return HitTest(lParam);
  }
  return CKUIWindowBaseImpl::HandleMessage(uMsg, wParam, lParam);
}

LRESULT CMeetingTemplateCheckWnd::HitTest(LPARAM lParam) const {
  POINT pt{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
  ::ScreenToClient(m_hWnd, &pt);
  pt = DuiLib::CHighDpi::ToLogical(pt);
  for (DuiLib::CControlUI* pControl : {static_cast<DuiLib::CControlUI*>(m_pLbWarning),
                                       static_cast<DuiLib::CControlUI*>(m_pBtnChange),
                                       static_cast<DuiLib::CControlUI*>(m_pBtnClear)}) {
    if (!pControl || !pControl->IsVisible()) {
      continue;
    }
    const RECT& rc = pControl->GetPos();
    if (pt.x >= rc.left && pt.x < rc.right && pt.y >= rc.top && pt.y < rc.bottom) {
      return HTCLIENT;
    }
  }
  return HTCAPTION;
}

void CMeetingTemplateCheckWnd::ForgetControls() {
  m_pLbWarning = nullptr;
  m_pBtnChange = nullptr;
  m_pBtnClear = nullptr;
}

void CMeetingTemplateCheckWnd::InitWindow() {
  CAutoFunTrace trace(u"CMeetingTemplateCheckWnd::InitWindow");
  m_pLbWarning = Attach<DuiLib::CTextUI>(u"lb_warning", u"Text");
  if (m_pLbWarning && !m_strTemplateName.IsEmpty()) {
    // The window has room for the lines of a name of 100 characters: a longer one ends with an
    // ellipsis there, so the buttons stay inside.
    constexpr int kMaxShown = 100;
    const W strShown = ShortenWithEllipsis(m_strTemplateName, kMaxShown);
    m_pLbWarning->SetText(FormatResString(5442, "s", IsolateInserted(strShown).c_str()).c_str());
  }
  m_pBtnChange = Attach<DuiLib::CRoundButtonUI>(u"btn_change", u"RoundButton");
  if (m_pBtnChange) {
    m_pBtnChange->SetText(LoadResStringEx(5443).c_str());
  }
  m_pBtnClear = Attach<DuiLib::CRoundButtonUI>(u"btn_clear", u"RoundButton");
  if (m_pBtnClear) {
    m_pBtnClear->SetText(LoadResStringEx(5444).c_str());
  }
}

void CMeetingTemplateCheckWnd::Notify(DuiLib::TNotifyUI& msg) {
  CAutoFunTrace trace(u"CMeetingTemplateCheckWnd::Notify");
  if (msg.sType != DUI_MSGTYPE_CLICK || !msg.pSender) {
    return;
  }
  if (m_pBtnChange && msg.pSender == m_pBtnChange) {
    Close(kChangeSettings);
  } else if (m_pBtnClear && msg.pSender == m_pBtnClear) {
    Close(kClearTemplate);
  }
}

void CMeetingTemplateCheckWnd::OnCancel() {
  PostMessage(WM_CLOSE);
}
