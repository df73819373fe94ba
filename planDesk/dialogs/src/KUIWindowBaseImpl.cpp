// The small skin windows' base: creation sequence, notification routing, centring and the thin
// window operations.

#include "dialogs/KUIWindowBaseImpl.h"

#include <common/AutoFunTrace.h>
#include <common/ResourceLoader.h>
#include <common/WLog.h>
#include <win/debug.h>

#include "dialogs/ScreenUtils.h"

using DuiLib::CControlUI;
using DuiLib::CPaintManagerUI;
using DuiLib::TNotifyUI;

// Clears m_pPaintManager here as well as in OnFinalMessage, for an object whose window was never
// created or never reached its final message. Whichever runs first nulls the pointer, so the other
// deletes nothing.
CKUIWindowBaseImpl::~CKUIWindowBaseImpl() {
  CAutoFunTrace trace(u"CKUIWindowBaseImpl::~CKUIWindowBaseImpl");
  DestroyWindowIcons();
  delete m_pPaintManager;
  m_pPaintManager = nullptr;
}

void CKUIWindowBaseImpl::OnFinalMessage(HWND) {
  CAutoFunTrace trace(u"CKUIWindowBaseImpl::OnFinalMessage");
  // The window object stays with its creator; only the tree of the gone window goes.
  delete m_pPaintManager;
  m_pPaintManager = nullptr;
}

// Receives the tree's notifications because BuildSkin registers this object as notifier. The
// dialog OK and cancel types end in OnOK and OnCancel and never reach OnNotify; the rest go to
// OnNotify first, and links and clicks are then posted on as well. A derived class that overrides
// Notify without calling this one, as the about window does, gets none of this routing.
void CKUIWindowBaseImpl::Notify(TNotifyUI& msg) {
  CAutoFunTrace trace(u"CKUIWindowBaseImpl::Notify");
  if (msg.sType == DUI_MSGTYPE_DIALOGIDOK) {
    OnOK();
    return;
  }
  if (msg.sType == DUI_MSGTYPE_DIALOGIDCANCEL) {
    OnCancel();
    return;
  }
  OnNotify(msg);
  // The window may have gone inside OnNotify.
  if (!m_hWnd || !::IsWindow(m_hWnd)) {
    return;
  }
  if (msg.sType == DUI_MSGTYPE_LINK) {
    // Posted, not sent: the receiver runs from the message loop after this notification has
    // unwound, so it is not working inside the control's own event code.
    PostMessage(kLinkPosted, reinterpret_cast<WPARAM>(msg.pSender), 0);
  } else if (msg.sType == DUI_MSGTYPE_CLICK) {
    PostMessage(kClickPosted, reinterpret_cast<WPARAM>(msg.pSender), 0);
  }
}

// BuildSkin passes this object to the builder as callback; null means that no custom control is
// supplied for the requested class.
CControlUI* CKUIWindowBaseImpl::CreateControl(LPCTSTR) {
  return nullptr;
}

HWND CKUIWindowBaseImpl::Create(HWND hwndParent,
                                const Jvx::CStringT<char16_t>& strCaption,
                                DWORD dwStyle,
                                DWORD dwExStyle,
                                int x,
                                int y,
                                int cx,
                                int cy) {
  CAutoFunTrace trace(u"CKUIWindowBaseImpl::Create");
  return DuiLib::CWindowWnd::Create(hwndParent, strCaption.c_str(), dwStyle, dwExStyle, x, y, cx,
                                    cy);
}

// Centres the window on hWndCenter, or by default on its parent or owner, then pushes it back
// inside the allowed area. A child works in its parent's client coordinates and any other window
// in screen coordinates, because those are what SetWindowPos expects for each.
BOOL CKUIWindowBaseImpl::CenterWindow(HWND hWndCenter) {
  CAutoFunTrace trace(u"CKUIWindowBaseImpl::CenterWindow");
  const DWORD dwStyle = static_cast<DWORD>(::GetWindowLongPtrW(m_hWnd, GWL_STYLE));
  if (!hWndCenter) {
    hWndCenter = (dwStyle & WS_CHILD) ? ::GetParent(m_hWnd) : ::GetWindow(m_hWnd, GW_OWNER);
  }
  // The global API is called on purpose: the members GetWindowRect and SetWindowPos go through
  // CHighDpi, while the rectangles here must share the units of the final ::SetWindowPos.
  RECT rcDlg{};
  ::GetWindowRect(m_hWnd, &rcDlg);
  RECT rcArea{};
  RECT rcCenter{};
  if (dwStyle & WS_CHILD) {
    HWND hWndParent = ::GetParent(m_hWnd);
    ::GetClientRect(hWndParent, &rcArea);
    ::GetClientRect(hWndCenter, &rcCenter);
    // The centre window's client rectangle in the parent's client coordinates.
    POINT ptOrigin{0, 0};
    ::ClientToScreen(hWndCenter, &ptOrigin);
    ::ScreenToClient(hWndParent, &ptOrigin);
    rcCenter = RECT{ptOrigin.x, ptOrigin.y, ptOrigin.x + rcCenter.right - rcCenter.left,
                    ptOrigin.y + rcCenter.bottom - rcCenter.top};
    // A child's own rectangle in the same coordinates.
    POINT ptDlg{rcDlg.left, rcDlg.top};
    ::ScreenToClient(hWndParent, &ptDlg);
    rcDlg = RECT{ptDlg.x, ptDlg.y, ptDlg.x + rcDlg.right - rcDlg.left,
                 ptDlg.y + rcDlg.bottom - rcDlg.top};
  } else {
    // A hidden or minimised window has no useful position on screen, so it is dropped and the work
    // area's middle is used instead.
    if (hWndCenter &&
        (!::IsWindow(hWndCenter) || !::IsWindowVisible(hWndCenter) || ::IsIconic(hWndCenter))) {
      hWndCenter = nullptr;
    }
    HMONITOR hMonitor =
        MonitorFromWindow(hWndCenter ? hWndCenter : m_hWnd, MONITOR_DEFAULTTONEAREST);
    MONITORINFOEXW info{};
    // GetMonitorInfoW needs the size set beforehand; it tells the API that the larger EX structure
    // is passed.
    info.cbSize = sizeof(info);
    if (!hMonitor || !GetMonitorInfoW(hMonitor, &info)) {
      return FALSE;
    }
    // The work area leaves out the taskbar, so the window is not placed beneath it.
    rcArea = info.rcWork;
    if (!hWndCenter || !::GetWindowRect(hWndCenter, &rcCenter)) {
      rcCenter = rcArea;
    }
  }
  const int nWidth = rcDlg.right - rcDlg.left;
  const int nHeight = rcDlg.bottom - rcDlg.top;
  // With a centre window from 1500 to 1900 and a dialog 600 wide, the middle is 1700 and the left
  // edge 1400. The right edge would be 2000; in an area ending at 1920 the next step moves the
  // left edge to 1320.
  int xLeft = (rcCenter.left + rcCenter.right) / 2 - nWidth / 2;
  int yTop = (rcCenter.top + rcCenter.bottom) / 2 - nHeight / 2;
  if (xLeft + nWidth > rcArea.right) {
    xLeft = rcArea.right - nWidth;
  }
  if (yTop + nHeight > rcArea.bottom) {
    yTop = rcArea.bottom - nHeight;
  }
  // Left and top are corrected last so that they win when the window is larger than the area: 2000
  // wide in 0 to 1920 gives -80 above and 0 here, which keeps the start of the caption reachable.
  if (xLeft < rcArea.left) {
    xLeft = rcArea.left;
  }
  if (yTop < rcArea.top) {
    yTop = rcArea.top;
  }
  return ::SetWindowPos(m_hWnd, nullptr, xLeft, yTop, -1, -1,
                        SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOSIZE);
}

// WM_DESTROY is delivered inside this call, so the base HandleMessage has already run
// ForgetControls when it returns. Control pointers must not be used afterwards.
BOOL CKUIWindowBaseImpl::DestroyWindow() {
  return ::DestroyWindow(m_hWnd);
}

BOOL CKUIWindowBaseImpl::IsWindow() const {
  return ::IsWindow(m_hWnd);
}

BOOL CKUIWindowBaseImpl::IsWindowVisible() const {
  return ::IsWindowVisible(m_hWnd);
}

BOOL CKUIWindowBaseImpl::ShowWindow(int nCmdShow) {
  return ::ShowWindow(m_hWnd, nCmdShow);
}

HWND CKUIWindowBaseImpl::SetActiveWindow() {
  return ::SetActiveWindow(m_hWnd);
}

BOOL CKUIWindowBaseImpl::GetClientRect(LPRECT lpRect) const {
  return ::GetClientRect(m_hWnd, lpRect);
}

LONG_PTR CKUIWindowBaseImpl::GetWindowLongPtr(int nIndex) const {
  return ::GetWindowLongPtrW(m_hWnd, nIndex);
}

BOOL CKUIWindowBaseImpl::KillTimer(UINT_PTR nId) {
  return ::KillTimer(m_hWnd, nId);
}

// Without a callback the timer arrives as WM_TIMER in HandleMessage. Setting an id that is already
// running replaces that timer.
UINT_PTR CKUIWindowBaseImpl::SetTimer(UINT_PTR nId, UINT nElapse) {
  return ::SetTimer(m_hWnd, nId, nElapse, nullptr);
}

BOOL CKUIWindowBaseImpl::GetWindowRect(LPRECT lpRect) const {
  return DuiLib::CHighDpi::GetWindowRectHdpi(m_hWnd, lpRect);
}

BOOL CKUIWindowBaseImpl::SetWindowPos(HWND hWndInsertAfter,
                                      int x,
                                      int y,
                                      int cx,
                                      int cy,
                                      UINT nFlags) {
  return DuiLib::CHighDpi::SetWindowPosHdpi(m_hWnd, hWndInsertAfter, x, y, cx, cy, nFlags);
}

// Turns edges into position and size: 100, 50, 400, 250 becomes x 100, y 50, width 300, height
// 200.
BOOL CKUIWindowBaseImpl::SetWindowRect(HWND hWndInsertAfter, const RECT& rc, UINT nFlags) {
  return SetWindowPos(hWndInsertAfter, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                      nFlags);
}

void CKUIWindowBaseImpl::SetWindowIcons() {
  CAutoFunTrace trace(u"CKUIWindowBaseImpl::SetWindowIcons");
  if (!m_hWnd || !::IsWindow(m_hWnd)) {
    return;
  }
  DestroyWindowIcons();
  HINSTANCE hRes = CPaintManagerUI::GetResourceDll();
  m_hIconSmall = LoadIconW(hRes, MAKEINTRESOURCEW(kIconId));
  m_hIconBig = LoadIconW(hRes, MAKEINTRESOURCEW(kIconId));
  // WM_SETICON with a null handle would remove the current icon, so a failed load is not sent.
  if (m_hIconSmall) {
    SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIconSmall));
  }
  if (m_hIconBig) {
    SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIconBig));
  }
}

void CKUIWindowBaseImpl::DestroyWindowIcons() {
  if (m_hIconSmall) {
    DestroyIcon(m_hIconSmall);
    m_hIconSmall = nullptr;
  }
  if (m_hIconBig) {
    DestroyIcon(m_hIconBig);
    m_hIconBig = nullptr;
  }
}

// Swaps the family only when Arial is preferred; with another preference the skin's fonts stay as
// they are.
void CKUIWindowBaseImpl::ReplaceFontFamily() {
  CAutoFunTrace trace(u"CKUIWindowBaseImpl::ReplaceFontFamily");
  if (!m_pPaintManager) {
    return;
  }
  const Jvx::CStringT<char16_t> strFamily = GetPreferredFontFamily();
  if (strFamily == Jvx::CStringT<char16_t>(u"Arial")) {
    m_pPaintManager->ReplaceFontFamily(u"Segoe UI", u"Arial");
  }
}

// Works only once BuildSkin has attached a root; an earlier title is dropped, not remembered. A
// null title becomes an empty one.
void CKUIWindowBaseImpl::SetAccWindowTitle(LPCTSTR pstrTitle) {
  CAutoFunTrace trace(u"CKUIWindowBaseImpl::SetAccWindowTitle");
  if (!m_pPaintManager || !m_pPaintManager->GetRoot()) {
    return;
  }
  if (DuiLib::CAccProxyObject* pAcc = m_pPaintManager->GetRoot()->GetAccObject()) {
    pAcc->SetCustomWindowTitle(pstrTitle ? pstrTitle : u"");
  }
}

// Needs m_pPaintManager to exist and be initialised, which CreateContent sees to. On failure
// nothing is attached or registered, so the manager stays without a root and Notify is not called
// for it.
CControlUI* CKUIWindowBaseImpl::BuildSkin() {
  CAutoFunTrace trace(u"CKUIWindowBaseImpl::BuildSkin");
  DuiLib::CDialogBuilder builder;
  CControlUI* pRoot = builder.Create(DuiLib::STRINGorID(GetSkinResourceId()),
                                     DuiLib::STRINGorID(u"xml"), this, m_pPaintManager);
  if (!pRoot) {
    CONSOLE_LOG(0) << u"[CKUIWindowBaseImpl::BuildSkin] skin " << GetSkinResourceId()
                   << u" gave no control tree: " << builder.GetLastErrorMessage().GetData();
    return nullptr;
  }
  m_pPaintManager->AttachDialog(pRoot);
  m_pPaintManager->AddNotifier(this);
  return pRoot;
}

// Order matters: the manager needs the window handle, the skin needs the manager, and InitWindow
// comes last because derived classes look up their controls in the finished tree. It runs even if
// the skin failed, so lookups there must cope with null. Returning 0 lets WM_CREATE go on.
LRESULT CKUIWindowBaseImpl::CreateContent(bool bIcons, bool bFonts) {
  CAutoFunTrace trace(u"CKUIWindowBaseImpl::CreateContent");
  if (bIcons) {
    SetWindowIcons();
  }
  delete m_pPaintManager;
  m_pPaintManager = new CPaintManagerUI;
  m_pPaintManager->Init(m_hWnd);
  BuildSkin();
  if (bFonts) {
    ReplaceFontFamily();
  }
  InitWindow();
  return 0;
}

// The paint manager sees the message first; what it does not claim, or what comes while there is
// none, goes to the window class.
LRESULT CKUIWindowBaseImpl::DefaultHandling(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  LRESULT lRes = 0;
  if (m_pPaintManager && m_pPaintManager->MessageHandler(uMsg, wParam, lParam, lRes)) {
    return lRes;
  }
  return DuiLib::CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

LRESULT CKUIWindowBaseImpl::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (uMsg == WM_CREATE) {
    return CreateContent();
  }
  if (uMsg == WM_DESTROY) {
    // Derived classes drop their control pointers while the tree still exists; OnFinalMessage
    // deletes it later.
    ForgetControls();
  }
  return DefaultHandling(uMsg, wParam, lParam);
}

// nCode is written only when true is returned. The active window becomes the owner, which is what
// CenterWindow then centres on by default. Centring has to come before ShowModal, which returns
// only when the window has closed.
bool CKUIWindowBaseImpl::RunCaptionedModal(UINT& nCode) {
  CAutoFunTrace trace(u"CKUIWindowBaseImpl::RunCaptionedModal");
  if (!Create(::GetActiveWindow(), LoadResStringEx(608),
              WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU,
              WS_EX_WINDOWEDGE, 0, 0, 0, 0)) {
    CONSOLE_LOG(0) << u"[" << GetWindowClassName() << u"] the window could not be created";
    return false;
  }
  CenterWindow();
  nCode = ShowModal();
  return true;
}

// Writes to the debugger in log packages only, for example "btn_clear Attach UI fails. Check XML
// please!!!".
void CKUIWindowBaseImpl::ReportMissingControl(LPCTSTR pstrName) {
  if (!DuiLib::CUIlibApp::IsLogPackage()) {
    return;
  }
  Jvx::CStringT<char16_t> strLine(pstrName ? pstrName : u"");
  strLine += u" Attach UI fails. Check XML please!!!";
  OutputDebugStringW(strLine.c_str());
}
