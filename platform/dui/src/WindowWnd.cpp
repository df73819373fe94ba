// Native windows of the library, their modal run, and the DPI helpers.

#include <dui/Automation.h>
#include <dui/WindowWnd.h>

#include <algorithm>

#include "Internal.h"

namespace DuiLib {

namespace detail {

// Walks from the message's window up through its parents and offers the message to each paint
// manager found on the way; the first that takes it ends the walk. True means the message is used
// up, so ShowModal then neither translates nor dispatches it. A thread message, which has no
// window, is not offered at all.
bool TranslateForManagers(MSG* pMsg) {
  if (!pMsg || !pMsg->hwnd) {
    return false;
  }
  for (HWND h = pMsg->hwnd; h; h = GetParent(h)) {
    if (CPaintManagerUI* pm = CPaintManagerUI::FromWindow(h)) {
      if (pm->TranslateMessage(pMsg)) {
        return true;
      }
    }
    // GetParent gives the owner for a window that is not a child. Without this stop, a key pressed
    // in a popup would go on to the managers of the window that owns it.
    if (!(GetWindowLongW(h, GWL_STYLE) & WS_CHILD)) {
      break;
    }
  }
  return false;
}

}  // namespace detail

// DPI ------------------------------------------------------------------------------------------

UINT CHighDpi::GetSystemDpi() {
  const UINT dpi = GetDpiForSystem();
  return dpi ? dpi : USER_DEFAULT_SCREEN_DPI;
}

// The scale is a whole percentage, rounded down: 120 dpi gives 120 * 100 / 96 = 125, and 110 dpi
// gives 114.
int CHighDpi::GetScaleFactor() {
  return static_cast<int>(GetSystemDpi() * 100 / USER_DEFAULT_SCREEN_DPI);
}

// The product is taken in 64 bits so that a large coordinate cannot overflow before the division.
// Fractions are cut towards zero: at 125 percent, 3 becomes 375 / 100 = 3.
int CHighDpi::ToPhysical(int n) {
  const int s = GetScaleFactor();
  return s == 100 ? n : static_cast<int>((static_cast<int64_t>(n) * s) / 100);
}

// Not an exact inverse of ToPhysical, since both cut fractions: at 125 percent 3 goes to 3 and
// comes back as 300 / 125 = 2. Avoid converting a stored value back and forth. The test for 0
// keeps the division defined.
int CHighDpi::ToLogical(int n) {
  const int s = GetScaleFactor();
  return s == 100 || s == 0 ? n : static_cast<int>((static_cast<int64_t>(n) * 100) / s);
}

// Each edge is scaled by itself, so the width can differ from a scaled width: at 125 percent,
// edges 3 and 5 become 3 and 6, a width of 3, while a width of 2 scales to 2.
RECT CHighDpi::ToPhysical(RECT rc) {
  return RECT{ToPhysical(rc.left), ToPhysical(rc.top), ToPhysical(rc.right), ToPhysical(rc.bottom)};
}

RECT CHighDpi::ToLogical(RECT rc) {
  return RECT{ToLogical(rc.left), ToLogical(rc.top), ToLogical(rc.right), ToLogical(rc.bottom)};
}

POINT CHighDpi::ToPhysical(POINT pt) {
  return POINT{ToPhysical(pt.x), ToPhysical(pt.y)};
}

POINT CHighDpi::ToLogical(POINT pt) {
  return POINT{ToLogical(pt.x), ToLogical(pt.y)};
}

BOOL CHighDpi::GetWindowRectHdpi(HWND hWnd, LPRECT lpRect) {
  if (!lpRect || !::GetWindowRect(hWnd, lpRect)) {
    return FALSE;
  }
  *lpRect = ToLogical(*lpRect);
  return TRUE;
}

BOOL CHighDpi::GetClientRectHdpi(HWND hWnd, LPRECT lpRect) {
  if (!lpRect || !::GetClientRect(hWnd, lpRect)) {
    return FALSE;
  }
  *lpRect = ToLogical(*lpRect);
  return TRUE;
}

// Takes logical units, and scales position and size whatever uFlags says; values that SWP_NOMOVE
// or SWP_NOSIZE make irrelevant are simply ignored by the system.
BOOL CHighDpi::SetWindowPosHdpi(HWND hWnd,
                                HWND hWndInsertAfter,
                                int X,
                                int Y,
                                int cx,
                                int cy,
                                UINT uFlags) {
  return ::SetWindowPos(hWnd, hWndInsertAfter, ToPhysical(X), ToPhysical(Y), ToPhysical(cx),
                        ToPhysical(cy), uFlags);
}

BOOL CHighDpi::ClientToScreenHdpi(HWND hWnd, LPPOINT lpPoint) {
  if (!lpPoint) {
    return FALSE;
  }
  // The system call works in physical pixels, so the point is scaled up before it and down after
  // it. The copy leaves the caller's point unchanged on failure.
  POINT pt = ToPhysical(*lpPoint);
  if (!::ClientToScreen(hWnd, &pt)) {
    return FALSE;
  }
  *lpPoint = ToLogical(pt);
  return TRUE;
}

BOOL CHighDpi::GetNearScreenRectByRectHdpi(const RECT& rc, RECT* pScreen, bool bWorkArea) {
  if (!pScreen) {
    return FALSE;
  }
  const RECT phys = ToPhysical(rc);
  // The nearest-monitor flag gives an answer even for a rectangle that lies wholly off every
  // screen.
  HMONITOR hMon = MonitorFromRect(&phys, MONITOR_DEFAULTTONEAREST);
  MONITORINFO mi{};
  mi.cbSize = sizeof(mi);
  if (!hMon || !GetMonitorInfoW(hMon, &mi)) {
    return FALSE;
  }
  *pScreen = ToLogical(bWorkArea ? mi.rcWork : mi.rcMonitor);
  return TRUE;
}

BOOL CHighDpi::GetNearScreenRectByPointHdpi(POINT pt, RECT* pScreen, bool bWorkArea) {
  if (!pScreen) {
    return FALSE;
  }
  HMONITOR hMon = MonitorFromPoint(ToPhysical(pt), MONITOR_DEFAULTTONEAREST);
  MONITORINFO mi{};
  mi.cbSize = sizeof(mi);
  if (!hMon || !GetMonitorInfoW(hMon, &mi)) {
    return FALSE;
  }
  *pScreen = ToLogical(bWorkArea ? mi.rcWork : mi.rcMonitor);
  return TRUE;
}

// Windows --------------------------------------------------------------------------------------

CWindowWnd::CWindowWnd() {
  m_uDpi = CHighDpi::GetSystemDpi();
  m_nScale = CHighDpi::GetScaleFactor();
}

// The stored pointer is cleared only if it is still this object's, so a window that has since been
// given other user data keeps it.
CWindowWnd::~CWindowWnd() {
  // The object may go while its window still exists: the window must not call it any more.
  if (m_hWnd && IsWindow(m_hWnd) &&
      reinterpret_cast<CWindowWnd*>(GetWindowLongPtrW(m_hWnd, GWLP_USERDATA)) == this) {
    SetWindowLongPtrW(m_hWnd, GWLP_USERDATA, 0);
  }
}

bool CWindowWnd::RegisterWindowClass() {
  const LPCTSTR name = GetWindowClassName();
  if (!name || !*name) {
    return false;
  }
  WNDCLASSEXW probe{};
  probe.cbSize = sizeof(probe);
  // A class of this name may be registered already, by an earlier window or by other code. It is
  // usable only if its procedure is __WndProc, because nothing else would connect the window to
  // its object.
  if (GetClassInfoExW(CPaintManagerUI::GetInstance(), name, &probe)) {
    return probe.lpfnWndProc == &CWindowWnd::__WndProc;
  }
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.style = GetClassStyle();
  wc.lpfnWndProc = &CWindowWnd::__WndProc;
  wc.hInstance = CPaintManagerUI::GetInstance();
  wc.lpszClassName = name;
  return RegisterClassExW(&wc) != 0 || GetClassInfoExW(wc.hInstance, name, &probe);
}

HWND CWindowWnd::Create(HWND hwndParent,
                        LPCTSTR pstrName,
                        DWORD dwStyle,
                        DWORD dwExStyle,
                        int x,
                        int y,
                        int cx,
                        int cy,
                        HMENU hMenu) {
  if (!RegisterWindowClass()) {
    return nullptr;
  }
  // The last argument hands this object to __WndProc, which stores it on WM_NCCREATE. Handlers
  // that run during creation therefore find m_hWnd set before this call returns.
  m_hWnd = CreateWindowExW(dwExStyle, GetWindowClassName(), pstrName, dwStyle, x, y, cx, cy,
                           hwndParent, hMenu, CPaintManagerUI::GetInstance(), this);
  return m_hWnd;
}

HWND CWindowWnd::Create(HWND hwndParent,
                        LPCTSTR pstrName,
                        DWORD dwStyle,
                        DWORD dwExStyle,
                        const RECT rc,
                        HMENU hMenu) {
  return Create(hwndParent, pstrName, dwStyle, dwExStyle, rc.left, rc.top, rc.right - rc.left,
                rc.bottom - rc.top, hMenu);
}

// Creates the window at zero size and tells the caller which step failed: nCreateError is 1 for
// the window class, 2 for the window itself and 0 for success.
HWND CWindowWnd::CreateFromOLK(HWND hwndParent,
                               LPCTSTR pstrName,
                               DWORD dwStyle,
                               DWORD dwExStyle,
                               int& nCreateError,
                               DWORD& dwLastError) {
  nCreateError = 0;
  dwLastError = 0;
  if (!RegisterWindowClass()) {
    nCreateError = 1;
    dwLastError = GetLastError();
    return nullptr;
  }
  m_hWnd = CreateWindowExW(dwExStyle, GetWindowClassName(), pstrName, dwStyle, 0, 0, 0, 0,
                           hwndParent, nullptr, CPaintManagerUI::GetInstance(), this);
  if (!m_hWnd) {
    nCreateError = 2;
    dwLastError = GetLastError();
  }
  return m_hWnd;
}

HWND CWindowWnd::CreateDuiWindow(HWND hwndParent,
                                 LPCTSTR pstrWindowName,
                                 DWORD dwStyle,
                                 DWORD dwExStyle) {
  return Create(hwndParent, pstrWindowName, dwStyle, dwExStyle, 0, 0, 0, 0, nullptr);
}

LRESULT CWindowWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(m_hWnd, uMsg, wParam, lParam);
}

LRESULT CALLBACK CWindowWnd::__WndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  CWindowWnd* p = nullptr;
  // Messages that arrive before this one, such as WM_GETMINMAXINFO, find no stored object and fall
  // through to DefWindowProcW. The handle must be set here, since HandleMessage passes m_hWnd on
  // to the default procedure.
  if (uMsg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    p = cs ? static_cast<CWindowWnd*>(cs->lpCreateParams) : nullptr;
    if (p) {
      p->m_hWnd = hWnd;
      SetWindowLongPtrW(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(p));
    }
  } else {
    p = reinterpret_cast<CWindowWnd*>(GetWindowLongPtrW(hWnd, GWLP_USERDATA));
    // The last message of a window. The handler runs while m_hWnd is still valid, then both links
    // are cut, and OnFinalMessage comes last because it may delete the object; after it only the
    // local result is used.
    if (uMsg == WM_NCDESTROY && p) {
      const LRESULT r = p->HandleMessage(uMsg, wParam, lParam);
      SetWindowLongPtrW(hWnd, GWLP_USERDATA, 0);
      p->m_hWnd = nullptr;
      p->OnFinalMessage(hWnd);
      return r;
    }
  }
  if (p) {
    return p->HandleMessage(uMsg, wParam, lParam);
  }
  return DefWindowProcW(hWnd, uMsg, wParam, lParam);
}

void CWindowWnd::ShowWindow(bool bShow, bool bTakeFocus) {
  if (!IsWindow(m_hWnd)) {
    return;
  }
  ::ShowWindow(m_hWnd, bShow ? (bTakeFocus ? SW_SHOWNORMAL : SW_SHOWNOACTIVATE) : SW_HIDE);
}

// Runs a message loop until the window is destroyed and returns the code given to Close, so
// Close(2) makes it return 2. It returns -1 cast to UINT if there is no window or WM_QUIT ends the
// loop, and 0 if no posted WM_CLOSE for this window was seen.
UINT CWindowWnd::ShowModal() {
  // Only locals after the loop: the window's final message may delete this object.
  const HWND h = m_hWnd;
  if (!h || !IsWindow(h)) {
    return static_cast<UINT>(-1);
  }
  const HWND owner = GetWindow(h, GW_OWNER);
  // An owner that was already disabled, for example by an outer modal run, is left alone here and
  // is not enabled at the end.
  const bool bOwnerEnabled = owner && IsWindowEnabled(owner);
  if (bOwnerEnabled) {
    EnableWindow(owner, FALSE);
  }
  ::ShowWindow(h, SW_SHOWNORMAL);
  UINT nRet = 0;
  bool bQuit = false;
  while (IsWindow(h)) {
    MSG msg;
    while (IsWindow(h) && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(msg.wParam));  // the outer loop must see it too
        bQuit = true;
        break;
      }
      // The code is read before dispatch, as handling the message may destroy the window. Only a
      // posted WM_CLOSE passes through here; one that is sent goes straight to the window
      // procedure.
      if (msg.message == WM_CLOSE && msg.hwnd == h) {
        nRet = static_cast<UINT>(msg.wParam);
      }
      if (!detail::TranslateForManagers(&msg)) {
        ::TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    }
    if (bQuit || !IsWindow(h)) {
      break;
    }
    // Reached once the queue is empty and the window still exists.
    Automation::RunUserStep(h);
  }
  detail::ForgetModalWindow(h);
  if (bOwnerEnabled && IsWindow(owner)) {
    EnableWindow(owner, TRUE);
    SetActiveWindow(owner);
  }
  return bQuit ? static_cast<UINT>(-1) : nRet;
}

// Posted, not sent: the caller's handler can finish before the window goes, and ShowModal can pick
// the code out of the queue.
void CWindowWnd::Close(UINT nRet) {
  if (IsWindow(m_hWnd)) {
    PostMessageW(m_hWnd, WM_CLOSE, static_cast<WPARAM>(nRet), 0);
  }
}

void CWindowWnd::CenterWindow() {
  if (!IsWindow(m_hWnd)) {
    return;
  }
  RECT rcDlg{0, 0, 0, 0};
  ::GetWindowRect(m_hWnd, &rcDlg);
  HWND hCenter = (GetWindowLongW(m_hWnd, GWL_STYLE) & WS_CHILD) ? GetParent(m_hWnd)
                                                                : GetWindow(m_hWnd, GW_OWNER);
  // A minimised window's rectangle lies off the screen and a hidden one means nothing to the user,
  // so the monitor's work area is used for centring instead.
  if (hCenter && (!IsWindowVisible(hCenter) || IsIconic(hCenter))) {
    hCenter = nullptr;
  }
  HMONITOR hMon = MonitorFromWindow(hCenter ? hCenter : m_hWnd, MONITOR_DEFAULTTONEAREST);
  MONITORINFO mi{};
  mi.cbSize = sizeof(mi);
  if (!hMon || !GetMonitorInfoW(hMon, &mi)) {
    return;
  }
  const RECT rcArea = mi.rcWork;
  RECT rcCenter = rcArea;
  if (hCenter) {
    ::GetWindowRect(hCenter, &rcCenter);
  }
  const int w = rcDlg.right - rcDlg.left;
  const int hgt = rcDlg.bottom - rcDlg.top;
  int x = (rcCenter.left + rcCenter.right) / 2 - w / 2;
  int y = (rcCenter.top + rcCenter.bottom) / 2 - hgt / 2;
  // With a work area of 0 to 1920, an owner from 1500 to 1900 and a width of 600, x is 1700 - 300
  // = 1400; the right edge would be at 2000, so x becomes 1320.
  if (x + w > rcArea.right) {
    x = rcArea.right - w;
  }
  if (y + hgt > rcArea.bottom) {
    y = rcArea.bottom - hgt;
  }
  // The left and top limits are applied last, so a window larger than the work area keeps its top
  // left corner in view.
  x = std::max<int>(x, rcArea.left);
  y = std::max<int>(y, rcArea.top);
  ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CWindowWnd::SetIcon(UINT nRes) {
  HINSTANCE h = CPaintManagerUI::GetResourceDll();
  // LoadIconW returns a shared icon, which must not be destroyed, so the handle is not kept.
  HICON hIcon = h ? LoadIconW(h, MAKEINTRESOURCEW(nRes)) : nullptr;
  if (hIcon) {
    ::SendMessageW(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(hIcon));
    ::SendMessageW(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(hIcon));
  }
}

LRESULT CWindowWnd::SendMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  return ::SendMessageW(m_hWnd, uMsg, wParam, lParam);
}

// The result says only whether the message was queued, not what its handler returned.
LRESULT CWindowWnd::PostMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  return ::PostMessageW(m_hWnd, uMsg, wParam, lParam);
}

// Sizes the window so that its client area becomes cx by cy physical pixels; -1 keeps the present
// width or height.
void CWindowWnd::ResizeClient(int cx, int cy) {
  RECT rc{0, 0, 0, 0};
  if (!::GetClientRect(m_hWnd, &rc)) {
    return;
  }
  if (cx != -1) {
    rc.right = cx;
  }
  if (cy != -1) {
    rc.bottom = cy;
  }
  const DWORD style = static_cast<DWORD>(GetWindowLongW(m_hWnd, GWL_STYLE));
  const DWORD exStyle = static_cast<DWORD>(GetWindowLongW(m_hWnd, GWL_EXSTYLE));
  // Grows the rectangle by the frame, moving left and top below zero, so the size must be taken as
  // a difference: a width of 400 with borders of 8 runs from -8 to 408, which is 416.
  AdjustWindowRectEx(&rc, style, FALSE, exStyle);
  ::SetWindowPos(m_hWnd, nullptr, 0, 0, rc.right - rc.left, rc.bottom - rc.top,
                 SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
}

}  // namespace DuiLib
