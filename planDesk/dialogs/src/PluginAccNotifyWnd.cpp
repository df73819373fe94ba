// The announcer window and its process-wide holder.

#include "dialogs/PluginAccNotifyWnd.h"

#include <common/AutoFunTrace.h>
#include <common/WLog.h>

#include "scheduler/GlobalInfo.h"

using W = Jvx::CStringT<char16_t>;

namespace {

// Gives screen readers short messages by putting the text into a label of a small pop-up window
// and raising an alert event for that label. A center object holds the window, and the free
// functions create it, pass text to it and destroy it. GetInstance makes the center and its window
// on the first call, so that AccNotify has something to speak through. DestroyInstance ends both
// through the center's destructor.
CPluginAccNotifyCenter* g_pAccNotifyCenter = nullptr;

// The mail client's main window.
const char16_t kMailClientClass[] = u"rctrl_renwnd32";

}  // namespace

LRESULT CPluginAccNotifyWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (uMsg == WM_CREATE) {
    // Never shown to the eye: no icons and no font fallback.
    delete m_pPaintManager;
    m_pPaintManager = new DuiLib::CPaintManagerUI;
    m_pPaintManager->Init(m_hWnd);
    W strSkin;
    if (g_pGlobalInfo) {
      strSkin = g_pGlobalInfo->GetResourceText(static_cast<int>(kSkinId), "XML");
    }
    DuiLib::CDialogBuilder builder;
    // A text from the global info wins; when g_pGlobalInfo is null or its text is empty, the
    // builder reads the XML resource kSkinId itself.
    DuiLib::CControlUI* pRoot =
        strSkin.IsEmpty() ? builder.Create(DuiLib::STRINGorID(kSkinId), DuiLib::STRINGorID(u"XML"),
                                           this, m_pPaintManager)
                          : builder.Create(DuiLib::STRINGorID(strSkin.c_str()),
                                           DuiLib::STRINGorID(static_cast<LPCTSTR>(nullptr)), this,
                                           m_pPaintManager);
    if (!pRoot) {
      CONSOLE_LOG(0) << u"CPluginAccNotifyWnd Failed to parse XML";
    }
    m_pPaintManager->AttachDialog(pRoot);
    m_pPaintManager->AddNotifier(this);
    // The tree must be attached first, because InitWindow looks its labels up by name.
    InitWindow();
    return 0;
  }
  return CKUIWindowBaseImpl::HandleMessage(uMsg, wParam, lParam);
}

void CPluginAccNotifyWnd::ForgetControls() {
  m_pAlertInfo = nullptr;
  m_pTextInfo = nullptr;
}

void CPluginAccNotifyWnd::InitWindow() {
  CAutoFunTrace trace(u"CPluginAccNotifyWnd::InitWindow");
  m_pAlertInfo = Attach<DuiLib::CLabelUI>(u"alert_info", u"Label");
  m_pTextInfo = Attach<DuiLib::CLabelUI>(u"text_info", u"Label");
  if (m_pAlertInfo) {
    m_pAlertInfo->GetAccObject()->SetLabelType(1);
  }
  if (m_pTextInfo) {
    m_pTextInfo->GetAccObject()->SetLabelType(2);
  }
}

int CPluginAccNotifyWnd::Announce(LPCTSTR pstrText, bool bToFront) {
  CAutoFunTrace trace(u"CPluginAccNotifyWnd::Announce");
  if (!DuiLib::CAccessibility::IsSupported() || !m_pAlertInfo) {
    return 0;
  }
  if (bToFront) {
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE);
  }
  // The text is set before the event goes out, so a listener that reads the label in answer finds
  // the new words.
  m_pAlertInfo->SetText(pstrText);
  DuiLib::CAccessibility::NotifyEvent(m_pAlertInfo, EVENT_SYSTEM_ALERT);
  if (bToFront) {
    if (HWND hMain = ::FindWindowW(kMailClientClass, nullptr)) {
      ::SetActiveWindow(hMain);
    }
  }
  return 1;
}

CPluginAccNotifyCenter::~CPluginAccNotifyCenter() {
  AccUninitNotification();
}

void CPluginAccNotifyCenter::AccNotify(const W& strText, bool bTopmost) {
  ::AccNotify(this, strText.c_str(), bTopmost);
}

void CPluginAccNotifyCenter::AccUninitNotification() {
  ::AccUninitNotification(this);
}

CPluginAccNotifyCenter* GetInstance() {
  CAutoFunTrace trace(u"CPluginAccNotifyCenter::GetInstance");
  if (!g_pAccNotifyCenter) {
    g_pAccNotifyCenter = new CPluginAccNotifyCenter;
    AccInitNotification(g_pAccNotifyCenter);
  }
  return g_pAccNotifyCenter;
}

bool HasInstance() {
  return g_pAccNotifyCenter != nullptr;
}

// A repeated call keeps an existing window object and an existing window. After a failed Create
// the object stays in m_pWnd, so another call tries again with it.
bool AccInitNotification(CPluginAccNotifyCenter* pCenter) {
  CAutoFunTrace trace(u"AccInitNotification");
  if (!pCenter) {
    return false;
  }
  if (!pCenter->m_pWnd) {
    pCenter->m_pWnd = new CPluginAccNotifyWnd;
  }
  CPluginAccNotifyWnd* pWnd = pCenter->m_pWnd;
  if (!pWnd->IsWindow()) {
    if (!pWnd->Create(nullptr, u"", WS_POPUP, WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, 0, 0, 0, 0)) {
      CONSOLE_LOG(0) << u"AccInitNotification the window could not be created";
      return false;
    }
    pWnd->ShowWindow(SW_SHOWNOACTIVATE);
    CONSOLE_LOG(2) << u"AccInitNotification init success ";
  } else {
    CONSOLE_LOG(2) << u"AccInitNotification window already exists "
                   << reinterpret_cast<uintptr_t>(pWnd->GetHWND());
  }
  return true;
}

// The result tells whether a live window was there to take the text; the 0 that Announce gives
// without accessibility support or without the alert label is not passed on.
bool AccNotify(CPluginAccNotifyCenter* pCenter, LPCTSTR pstrText, bool bToFront) {
  CAutoFunTrace trace(u"AccNotify");
  if (!pCenter || !pCenter->m_pWnd || !pCenter->m_pWnd->IsWindow() || !pstrText) {
    return false;
  }
  pCenter->m_pWnd->Announce(pstrText, bToFront);
  return true;
}

void AccUninitNotification(CPluginAccNotifyCenter* pCenter) {
  CAutoFunTrace trace(u"AccUninitNotification");
  if (!pCenter || !pCenter->m_pWnd) {
    return;
  }
  // The window goes before the object that handles its messages. The pointer is then cleared, so a
  // second call, such as the one from the center's destructor after an explicit uninit, returns at
  // the check above.
  if (pCenter->m_pWnd->IsWindow()) {
    pCenter->m_pWnd->DestroyWindow();
  }
  delete pCenter->m_pWnd;
  pCenter->m_pWnd = nullptr;
}

void DestroyInstance() {
  CAutoFunTrace trace(u"CPluginAccNotifyCenter::DestroyInstance");
  delete g_pAccNotifyCenter;
  g_pAccNotifyCenter = nullptr;
}
