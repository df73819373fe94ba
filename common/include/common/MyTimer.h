#pragma once
// Timers for objects that are not windows: CMyTimer<T> owns a hidden window ("MyTimerMsgWnd" of
// class "MyTimerModule", registered by each module with its own instance) that receives WM_TIMER
// and calls the owner's OnTimer on the thread that made the first timer.
//
// One re-entry flag per owner class: an OnTimer that runs a nested message loop (a message box,
// a wait dialog) gets no tick of any object of its class meanwhile; those ticks are dropped, not
// queued. Owners of other classes are not blocked.

#include <common/AutoFunTrace.h>
#include <win/atlwin.h>

template <class TOwner>
class CMyTimerWnd : public jvxwin::CWindowImpl<CMyTimerWnd<TOwner>, jvxwin::CWindow> {
 public:
  JVX_DECLARE_WND_CLASS_EX(u"MyTimerModule", CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS, COLOR_MENU)

  TOwner* m_pOwner = nullptr;

  JVX_BEGIN_MSG_MAP(CMyTimerWnd)
  JVX_MESSAGE_HANDLER(WM_TIMER, OnTimer)
  JVX_MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
  JVX_END_MSG_MAP()

  LRESULT OnTimer(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    bHandled = TRUE;
    int& nBusy = TOwner::ReentryFlag();
    if (nBusy) {
      return 0;  // dropped: the owner class is inside OnTimer further up this stack
    }
    nBusy = 1;
    if (m_pOwner) {
      m_pOwner->OnTimer(uMsg, wParam, lParam, bHandled);
    }
    nBusy = 0;
    return 0;
  }

  LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
  }
};

template <class T>
class CMyTimer {
 public:
  CMyTimer() = default;
  CMyTimer(const CMyTimer&) = delete;
  CMyTimer& operator=(const CMyTimer&) = delete;

  virtual ~CMyTimer() {
    CAutoFunTrace trace(u"CMyTimer::~CMyTimer");
    HWND h = m_wndTimer.m_hWnd;
    if (!h || !::IsWindow(h)) {
      return;
    }
    // Ticks already queued must never reach the owner that is going away; a quit request found
    // among them is kept for the loop that asked for it.
    MSG msg;
    while (::PeekMessageW(&msg, h, WM_TIMER, WM_TIMER, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        ::PostQuitMessage(static_cast<int>(msg.wParam));
        break;
      }
    }
    m_wndTimer.m_pOwner = nullptr;
    m_wndTimer.DestroyWindow();
  }

  virtual void OnTimer(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) = 0;

  // The system timer's result: the id, or 0 when the window could not be made.
  UINT_PTR SetTimer(UINT_PTR nID, UINT nElapse) {
    CAutoFunTrace trace(u"CMyTimer::SetTimer");
    if (!m_wndTimer.m_hWnd) {
      m_wndTimer.m_pOwner = this;
      RECT rc{0, 0, 0, 0};
      m_wndTimer.Create(nullptr, &rc, u"MyTimerMsgWnd", WS_CAPTION, 0, 0, nullptr);
    }
    if (!m_wndTimer.m_hWnd) {
      return 0;
    }
    return ::SetTimer(m_wndTimer.m_hWnd, nID, nElapse, nullptr);
  }

  BOOL KillTimer(UINT_PTR nID) {
    CAutoFunTrace trace(u"CMyTimer::KillTimer");
    return m_wndTimer.m_hWnd ? ::KillTimer(m_wndTimer.m_hWnd, nID) : FALSE;
  }

  HWND GetTimerWindow() const { return m_wndTimer.m_hWnd; }

  // Shared by every object of the owner class.
  static int& ReentryFlag() {
    static int s_nInTimer = 0;
    return s_nInTimer;
  }

 protected:
  // The owner; only valid once its constructor has run.
  T* Owner() { return static_cast<T*>(this); }

  CMyTimerWnd<CMyTimer<T>> m_wndTimer;
};
