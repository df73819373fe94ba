// The about window.

#include "dialogs/PluginAboutDlg.h"

#include <common/AutoFunTrace.h>
#include <common/ResourceLoader.h>
#include <common/WLog.h>

#include "ProfileLinks.h"
#include "scheduler/GlobalInfo.h"

using W = Jvx::CStringT<char16_t>;

#ifndef PLANDESK_VERSION_TEXT
// Used only when the build does not define the text itself. A replacement must also be a char16_t
// literal, because GetVersionText builds a u16string from it.
#define PLANDESK_VERSION_TEXT u"7,2,0,1283"
#endif

// Turns the comma form into dots: 7,2,0,1283 becomes 7.2.0.1283.
W CPluginAboutDlg::GetVersionText() {
  std::u16string strVersion(PLANDESK_VERSION_TEXT);
  for (char16_t& ch : strVersion) {
    if (ch == u',') {
      ch = u'.';
    }
  }
  return W(strVersion.c_str());
}

// Blocks until the window is closed. The result is 1 whatever happened, so callers learn nothing
// from it about success.
int CPluginAboutDlg::DoModal() {
  CAutoFunTrace trace(u"CPluginAboutDlg::DoModal");
  UINT nCode = 0;
  RunCaptionedModal(nCode);
  return 1;
}

// Called on WM_DESTROY by the base; the null label also makes Notify ignore later links.
void CPluginAboutDlg::ForgetControls() {
  m_pVersion = nullptr;
  m_pCopyright = nullptr;
  m_pRightReserved = nullptr;
  m_pVerCopyright = nullptr;
  m_pPanelOpenSource = nullptr;
  m_pTxtOpenSource = nullptr;
  m_pLbOpenSourceLink = nullptr;
}

// Runs once the skin is built. Each control may be missing, so each is checked before use.
void CPluginAboutDlg::InitWindow() {
  CAutoFunTrace trace(u"CPluginAboutDlg::InitWindow");
  m_pVersion = Attach<DuiLib::CTextUI>(u"re_version", u"Text");
  if (m_pVersion) {
    m_pVersion->SetText(FormatResString(5438, "s", GetVersionText().c_str()).c_str());
  }
  m_pCopyright = Attach<DuiLib::CLabelUI>(u"lb_copyright", u"Label");
  if (m_pCopyright) {
    m_pCopyright->SetText(LoadResStringEx(5439).c_str());
  }
  m_pRightReserved = Attach<DuiLib::CLabelUI>(u"lb_rightreserved", u"Label");
  if (m_pRightReserved) {
    m_pRightReserved->SetText(LoadResStringEx(5440).c_str());
  }
  m_pVerCopyright = Attach<DuiLib::CLabelUI>(u"ver_copyright", u"Label");
  m_pPanelOpenSource = Attach<DuiLib::CControlUI>(u"panel_opensource", u"Control");
  m_pTxtOpenSource = Attach<DuiLib::CTextUI>(u"txt_opensource", u"Text");
  m_pLbOpenSourceLink = Attach<DuiLib::CLabelUI>(u"lb_opensourcelink", u"Label");
  if (g_pGlobalInfo) {
    if (CUserProfile* pProfile = g_pGlobalInfo->GetUserProfile(W())) {
      const W strLink = pProfile->GetLocalizedWebLink();
      // An empty link leaves the skin's text in place instead of building an anchor without a
      // target.
      if (m_pTxtOpenSource && !strLink.IsEmpty()) {
        // The first string becomes the link's target and the second its visible caption, so the
        // argument order must match the markup.
        m_pTxtOpenSource->SetText(FormatResText(W(u"{f 1}{a %s}{c #0C63CE}%s{/c}{/a}{/f}"), "ss",
                                                strLink.c_str(), LoadResStringEx(5441).c_str())
                                      .c_str());
      }
    }
  }
  if (m_pPanelOpenSource) {
    m_pPanelOpenSource->SetVisible(true);
  }
}

void CPluginAboutDlg::OnCancel() {
  PostMessage(WM_CLOSE);
}

// Reacts only to links in the open-source text; other notifications are ignored, as the base
// routing is not called.
void CPluginAboutDlg::Notify(DuiLib::TNotifyUI& msg) {
  CAutoFunTrace trace(u"CPluginAboutDlg::Notify");
  if (msg.sType != DUI_MSGTYPE_LINK || !m_pTxtOpenSource || msg.pSender != m_pTxtOpenSource) {
    return;
  }
  // Index 0 is enough because InitWindow puts a single link into this text. A null result is
  // treated like an empty target.
  DuiLib::CDuiString* pTarget = m_pTxtOpenSource->GetLinkContent(0);
  const W strLink(pTarget ? pTarget->GetData() : u"");
  if (strLink.IsEmpty()) {
    CONSOLE_LOG(0) << u"meeting template link is empty";
    return;
  }
  OpenProfileWebLink(strLink, u"CPluginAboutDlg::Notify");
}
