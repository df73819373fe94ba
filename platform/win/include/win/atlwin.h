#pragma once
// ATL-style windows of the stand-in: CWindow (a handle with helpers), CWindowImpl<T> (a window
// class of its own, registered on first use with the instance of the module the code is compiled
// into, and a message map) and CDialogImpl<T> (a modal dialog from template T::IDD of the
// module's resource instance).
//
// Message maps, in the style of the COM maps of <win/atl.h>:
//   JVX_BEGIN_MSG_MAP(CMyWnd)
//     JVX_MESSAGE_HANDLER(WM_TIMER, OnTimer)       // LRESULT OnTimer(UINT, WPARAM, LPARAM, BOOL&)
//     JVX_COMMAND_ID_HANDLER(IDCANCEL, OnCancel)   // LRESULT OnCancel(WORD, WORD, HWND, BOOL&)
//   JVX_END_MSG_MAP()
// A handler is entered with the handled flag set; clearing it lets the message go on. Only map
// 0 exists: any other map id handles nothing.

#include <win/atl.h>
#include <win/dialog.h>
#include <win/gdi.h>
#include <win/message.h>
#include <win/module.h>
#include <win/resource.h>
#include <win/window.h>

#include <string>
#include <type_traits>
#include <typeinfo>

namespace jvxwin {

namespace detail {
JVX_ATL_LOCAL inline void AtlWinAnchor() {}
}  // namespace detail

// The instance of the module in which the calling code is compiled (each deliverable registers
// its window classes with its own).
JVX_ATL_LOCAL inline HINSTANCE ThisModuleInstance() noexcept {
  static HINSTANCE s_h = [] {
    HMODULE h = nullptr;
    GetModuleHandleExW(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCWSTR>(&detail::AtlWinAnchor), &h);
    return h;
  }();
  return s_h;
}

// Where dialog templates come from: the module object's resource instance when there is one.
JVX_ATL_LOCAL inline HINSTANCE ResourceInstance() noexcept {
  CComModule* p = detail::ModulePointer();
  HINSTANCE h = p ? p->GetResourceInstance() : nullptr;
  return h ? h : ThisModuleInstance();
}

class CWindow {
 public:
  HWND m_hWnd = nullptr;

  CWindow(HWND h = nullptr) noexcept : m_hWnd(h) {}
  CWindow& operator=(HWND h) noexcept {
    m_hWnd = h;
    return *this;
  }
  operator HWND() const noexcept { return m_hWnd; }

  void Attach(HWND h) noexcept { m_hWnd = h; }
  HWND Detach() noexcept {
    HWND h = m_hWnd;
    m_hWnd = nullptr;
    return h;
  }
  BOOL IsWindow() const noexcept { return ::IsWindow(m_hWnd); }
  BOOL DestroyWindow() noexcept {
    if (!::DestroyWindow(m_hWnd)) {
      return FALSE;
    }
    m_hWnd = nullptr;
    return TRUE;
  }

  HWND GetDlgItem(int nID) const noexcept { return ::GetDlgItem(m_hWnd, nID); }
  HWND GetParent() const noexcept { return ::GetParent(m_hWnd); }
  BOOL SetWindowText(LPCWSTR text) noexcept { return ::SetWindowTextW(m_hWnd, text); }
  std::u16string GetWindowText() const {
    std::u16string s(static_cast<size_t>(::GetWindowTextLengthW(m_hWnd)) + 1, u'\0');
    s.resize(static_cast<size_t>(::GetWindowTextW(m_hWnd, s.data(), static_cast<int>(s.size()))));
    return s;
  }
  void SetFont(HFONT hFont, BOOL bRedraw = TRUE) noexcept {
    ::SendMessageW(m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(hFont), bRedraw);
  }
  HFONT GetFont() const noexcept {
    return reinterpret_cast<HFONT>(::SendMessageW(m_hWnd, WM_GETFONT, 0, 0));
  }
  UINT_PTR SetTimer(UINT_PTR nID, UINT nElapse) noexcept {
    return ::SetTimer(m_hWnd, nID, nElapse, nullptr);
  }
  BOOL KillTimer(UINT_PTR nID) noexcept { return ::KillTimer(m_hWnd, nID); }
  LRESULT SendMessage(UINT msg, WPARAM w = 0, LPARAM l = 0) noexcept {
    return ::SendMessageW(m_hWnd, msg, w, l);
  }
  BOOL PostMessage(UINT msg, WPARAM w = 0, LPARAM l = 0) noexcept {
    return ::PostMessageW(m_hWnd, msg, w, l);
  }
  BOOL ShowWindow(int nCmdShow) noexcept { return ::ShowWindow(m_hWnd, nCmdShow); }
  BOOL GetClientRect(RECT* prc) const noexcept { return ::GetClientRect(m_hWnd, prc); }
  BOOL GetWindowRect(RECT* prc) const noexcept { return ::GetWindowRect(m_hWnd, prc); }
  BOOL Invalidate() noexcept { return ::InvalidateRect(m_hWnd, nullptr, TRUE); }

  // A child is centred in its parent's client area; any other window on hWndCenter (its owner
  // when null) or, when that is hidden or minimised, on its monitor's work area; either way it is
  // kept inside the work area.
  BOOL CenterWindow(HWND hWndCenter = nullptr) noexcept {
    const DWORD style = static_cast<DWORD>(::GetWindowLongW(m_hWnd, GWL_STYLE));
    const bool bChild = (style & WS_CHILD) != 0;
    if (!hWndCenter) {
      hWndCenter = bChild ? ::GetParent(m_hWnd) : ::GetWindow(m_hWnd, GW_OWNER);
    }
    RECT rcDlg{};
    ::GetWindowRect(m_hWnd, &rcDlg);
    RECT rcArea{};
    RECT rcCenter{};
    if (!bChild) {
      if (hWndCenter) {
        const DWORD cs = static_cast<DWORD>(::GetWindowLongW(hWndCenter, GWL_STYLE));
        if (!(cs & WS_VISIBLE) || (cs & WS_MINIMIZE)) {
          hWndCenter = nullptr;
        }
      }
      MONITORINFO mi{};
      mi.cbSize = sizeof(mi);
      ::GetMonitorInfoW(
          ::MonitorFromWindow(hWndCenter ? hWndCenter : m_hWnd, MONITOR_DEFAULTTONEAREST), &mi);
      rcArea = mi.rcWork;
      if (hWndCenter) {
        ::GetWindowRect(hWndCenter, &rcCenter);
      } else {
        rcCenter = rcArea;
      }
    } else {
      HWND hParent = ::GetParent(m_hWnd);
      ::GetClientRect(hParent, &rcArea);
      ::GetClientRect(hWndCenter, &rcCenter);
      POINT pts[2] = {{rcCenter.left, rcCenter.top}, {rcCenter.right, rcCenter.bottom}};
      for (POINT& pt : pts) {
        ::ClientToScreen(hWndCenter, &pt);
        ::ScreenToClient(hParent, &pt);
      }
      rcCenter = RECT{pts[0].x, pts[0].y, pts[1].x, pts[1].y};
    }
    const int w = rcDlg.right - rcDlg.left;
    const int h = rcDlg.bottom - rcDlg.top;
    int x = (rcCenter.left + rcCenter.right) / 2 - w / 2;
    int y = (rcCenter.top + rcCenter.bottom) / 2 - h / 2;
    if (x + w > rcArea.right) {
      x = rcArea.right - w;
    }
    if (x < rcArea.left) {
      x = rcArea.left;
    }
    if (y + h > rcArea.bottom) {
      y = rcArea.bottom - h;
    }
    if (y < rcArea.top) {
      y = rcArea.top;
    }
    return ::SetWindowPos(m_hWnd, nullptr, x, y, -1, -1,
                          SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
};

// The class a CWindowImpl registers; JVX_DECLARE_WND_CLASS_EX gives a window its own.
struct CWndClassInfo {
  LPCWSTR lpszClassName;
  UINT style;
  int nBackground;  // a system colour index for the background brush, -1 for none
};

#define JVX_DECLARE_WND_CLASS_EX(name, style, bkgnd)                             \
  static ::jvxwin::CWndClassInfo& GetWndClassInfo() {                            \
    static ::jvxwin::CWndClassInfo wc = {name, static_cast<UINT>(style), bkgnd}; \
    return wc;                                                                   \
  }

#define JVX_BEGIN_MSG_MAP(cls)                                                                    \
 public:                                                                                          \
  BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult, \
                            DWORD dwMsgMapID = 0) override {                                      \
    BOOL bHandled = TRUE;                                                                         \
    (void)hWnd;                                                                                   \
    (void)bHandled;                                                                               \
    if (dwMsgMapID != 0) {                                                                        \
      return FALSE;                                                                               \
    }

#define JVX_MESSAGE_HANDLER(msg, func)              \
  if (uMsg == (msg)) {                              \
    bHandled = TRUE;                                \
    lResult = func(uMsg, wParam, lParam, bHandled); \
    if (bHandled) {                                 \
      return TRUE;                                  \
    }                                               \
  }

#define JVX_COMMAND_ID_HANDLER(id, func)                                                      \
  if (uMsg == WM_COMMAND && LOWORD(wParam) == (id)) {                                         \
    bHandled = TRUE;                                                                          \
    lResult = func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam), bHandled); \
    if (bHandled) {                                                                           \
      return TRUE;                                                                            \
    }                                                                                         \
  }

#define JVX_END_MSG_MAP() \
  return FALSE;           \
  }

// What every window and dialog implementation answers: its message map.
class CMessageMap {
 public:
  virtual BOOL ProcessWindowMessage(HWND hWnd,
                                    UINT uMsg,
                                    WPARAM wParam,
                                    LPARAM lParam,
                                    LRESULT& lResult,
                                    DWORD dwMsgMapID = 0) = 0;

 protected:
  ~CMessageMap() = default;
};

namespace detail {
inline constexpr char16_t kThisProp[] = u"jvx.atl.this";
}  // namespace detail

// What every window implementation shares: one window procedure per module, so that all
// implementations that register one class name (each with its own message map) meet in it.
class CWindowImplRoot : public CWindow, public CMessageMap {
 public:
  virtual ~CWindowImplRoot() = default;
  virtual void OnFinalMessage(HWND) {}

 protected:
  JVX_ATL_LOCAL static CWindowImplRoot*& Creating() {
    static thread_local CWindowImplRoot* s_p = nullptr;
    return s_p;
  }

  JVX_ATL_LOCAL static LRESULT WINAPI StartWindowProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    auto* pThis = static_cast<CWindowImplRoot*>(::GetPropW(h, detail::kThisProp));
    if (!pThis && Creating()) {
      pThis = Creating();
      Creating() = nullptr;
      pThis->m_hWnd = h;
      ::SetPropW(h, detail::kThisProp, pThis);
    }
    if (!pThis) {
      return ::DefWindowProcW(h, msg, w, l);
    }
    LRESULT r = 0;
    const BOOL bHandled = pThis->ProcessWindowMessage(h, msg, w, l, r, 0);
    if (!bHandled) {
      r = ::DefWindowProcW(h, msg, w, l);
    }
    if (msg == WM_NCDESTROY) {
      ::RemovePropW(h, detail::kThisProp);
      pThis->m_hWnd = nullptr;
      pThis->OnFinalMessage(h);
    }
    return r;
  }
};

template <class T, class TBase = CWindow>
class CWindowImpl : public CWindowImplRoot {
  static_assert(std::is_same_v<TBase, CWindow>, "windows derive from CWindow");

 public:
  static constexpr DWORD kDefaultStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;

  static CWndClassInfo& GetWndClassInfo() {
    static CWndClassInfo wc = {nullptr, CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS, COLOR_WINDOW};
    return wc;
  }

  HWND Create(HWND hWndParent,
              const RECT* prc = nullptr,
              LPCWSTR szWindowName = nullptr,
              DWORD dwStyle = kDefaultStyle,
              DWORD dwExStyle = 0,
              UINT_PTR nID = 0,
              LPVOID lpCreateParam = nullptr) {
    const LPCWSTR cls = RegisterOnce();
    if (!cls) {
      return nullptr;
    }
    const RECT rc = prc ? *prc : RECT{0, 0, 0, 0};
    Creating() = this;
    HWND h = ::CreateWindowExW(dwExStyle, cls, szWindowName, dwStyle, rc.left, rc.top,
                               rc.right - rc.left, rc.bottom - rc.top, hWndParent,
                               reinterpret_cast<HMENU>(nID), ThisModuleInstance(), lpCreateParam);
    Creating() = nullptr;
    return h;
  }

 private:
  static LPCWSTR RegisterOnce() {
    CWndClassInfo& info = T::GetWndClassInfo();
    static std::u16string s_strName;
    if (s_strName.empty()) {
      if (info.lpszClassName) {
        s_strName = info.lpszClassName;
      } else {
        // A class of its own per implementation, as ATL names them.
        s_strName = u"ATL:";
        for (const char* p = typeid(T).name(); *p; ++p) {
          s_strName += static_cast<char16_t>(static_cast<unsigned char>(*p));
        }
      }
      WNDCLASSEXW probe{};
      probe.cbSize = sizeof(probe);
      if (!::GetClassInfoExW(ThisModuleInstance(), s_strName.c_str(), &probe) ||
          probe.hInstance != ThisModuleInstance()) {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.style = info.style;
        wc.lpfnWndProc = &CWindowImplRoot::StartWindowProc;
        wc.hInstance = ThisModuleInstance();
        wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        wc.hbrBackground = info.nBackground >= 0 ? ::GetSysColorBrush(info.nBackground) : nullptr;
        wc.lpszClassName = s_strName.c_str();
        if (!::RegisterClassExW(&wc)) {
          s_strName.clear();
          return nullptr;
        }
      }
    }
    return s_strName.c_str();
  }
};

template <class T, class TBase = CWindow>
class CDialogImpl : public TBase, public CMessageMap {
 public:
  virtual ~CDialogImpl() = default;

  // The end code, or -1 when the template cannot be found or the dialog cannot be made.
  INT_PTR DoModal(HWND hWndParent = ::GetActiveWindow(), LPARAM dwInitParam = 0) {
    s_pCreating = this;
    const INT_PTR r = ::DialogBoxParamW(ResourceInstance(), MAKEINTRESOURCEW(T::IDD), hWndParent,
                                        &CDialogImpl::StartDialogProc, dwInitParam);
    s_pCreating = nullptr;
    return r;
  }

  BOOL EndDialog(int nRetCode) { return ::EndDialog(this->m_hWnd, nRetCode); }

  virtual DLGPROC GetDialogProc() { return &CDialogImpl::StartDialogProc; }
  virtual void OnFinalMessage(HWND) {}

 private:
  static INT_PTR WINAPI StartDialogProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    auto* pThis = static_cast<CDialogImpl*>(::GetPropW(h, detail::kThisProp));
    if (!pThis && s_pCreating) {
      pThis = s_pCreating;
      s_pCreating = nullptr;
      pThis->m_hWnd = h;
      ::SetPropW(h, detail::kThisProp, pThis);
    }
    if (!pThis) {
      return FALSE;
    }
    LRESULT r = 0;
    const BOOL bHandled = pThis->ProcessWindowMessage(h, msg, w, l, r, 0);
    if (msg == WM_NCDESTROY) {
      ::RemovePropW(h, detail::kThisProp);
      pThis->m_hWnd = nullptr;
      pThis->OnFinalMessage(h);
      return bHandled;
    }
    if (!bHandled) {
      return FALSE;
    }
    // These answer through the procedure's own result, the others through DWLP_MSGRESULT.
    if (msg == WM_INITDIALOG || msg == WM_CTLCOLORSTATIC) {
      ::SetWindowLongPtrW(h, DWLP_MSGRESULT, r);
      return static_cast<INT_PTR>(r);
    }
    ::SetWindowLongPtrW(h, DWLP_MSGRESULT, r);
    return TRUE;
  }

  static thread_local CDialogImpl* s_pCreating;
};

template <class T, class TBase>
thread_local CDialogImpl<T, TBase>* CDialogImpl<T, TBase>::s_pCreating = nullptr;

}  // namespace jvxwin
