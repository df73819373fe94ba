#pragma once
// Native windows of the library and the DPI helpers. Positions the product gives in logical units
// (96 dpi) are converted with the system DPI of the prefix (96 unless the prefix says otherwise).

#include <dui/PaintManager.h>

namespace DuiLib {

class JVXDUI_API IScalable {
 public:
  virtual ~IScalable() = default;
  virtual int GetScaleFactor() const = 0;
  virtual UINT GetDpi() const = 0;
  virtual void SetScaleFactor(int nScale) = 0;
  virtual void SetDpi(UINT uDpi) = 0;
  virtual int GetCustomScaleFactor() const = 0;
};

class JVXDUI_API IWindowPositionFlag {
 public:
  virtual ~IWindowPositionFlag() = default;
  virtual bool GetSimpleRepositionFlag() const = 0;
  virtual void SetSimpleRepositionFlag(bool bSimple) = 0;
};

// Logical (96-dpi) units to pixels and back, for the system DPI.
class JVXDUI_API CHighDpi {
 public:
  static UINT GetSystemDpi();
  static int GetScaleFactor();  // percent: 100 at 96 dpi
  static int ToPhysical(int n);
  static int ToLogical(int n);
  static RECT ToPhysical(RECT rc);
  static RECT ToLogical(RECT rc);
  static POINT ToPhysical(POINT pt);
  static POINT ToLogical(POINT pt);
  static BOOL GetWindowRectHdpi(HWND hWnd, LPRECT lpRect);
  static BOOL GetClientRectHdpi(HWND hWnd, LPRECT lpRect);
  static BOOL
  SetWindowPosHdpi(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags);
  static BOOL ClientToScreenHdpi(HWND hWnd, LPPOINT lpPoint);
  // The monitor (or work area) nearest to a logical rectangle or point, in logical units.
  static BOOL GetNearScreenRectByRectHdpi(const RECT& rc, RECT* pScreen, bool bWorkArea = true);
  static BOOL GetNearScreenRectByPointHdpi(POINT pt, RECT* pScreen, bool bWorkArea = true);
};

class JVXDUI_API CScalable : public IScalable {
 public:
  int GetScaleFactor() const override { return m_nScale; }
  UINT GetDpi() const override { return m_uDpi; }
  void SetScaleFactor(int nScale) override { m_nScale = nScale; }
  void SetDpi(UINT uDpi) override { m_uDpi = uDpi; }
  int GetCustomScaleFactor() const override { return m_nScale; }

 protected:
  int m_nScale = 100;
  UINT m_uDpi = USER_DEFAULT_SCREEN_DPI;
};

class JVXDUI_API CWindowScalable : public CScalable, public IWindowPositionFlag {
 public:
  bool GetSimpleRepositionFlag() const override { return m_bSimpleReposition; }
  void SetSimpleRepositionFlag(bool bSimple) override { m_bSimpleReposition = bSimple; }

 protected:
  bool m_bSimpleReposition = false;
};

class JVXDUI_API CHighDpiWnd {
 public:
  virtual ~CHighDpiWnd() = default;
};

// A native window whose messages go to HandleMessage. The window class is registered on the first
// Create from GetWindowClassName and GetClassStyle. OnFinalMessage runs after the handle is gone.
class JVXDUI_API CWindowWnd : public CWindowScalable, public CHighDpiWnd {
 public:
  CWindowWnd();
  ~CWindowWnd() override;
  CWindowWnd(const CWindowWnd&) = delete;
  CWindowWnd& operator=(const CWindowWnd&) = delete;

  HWND GetHWND() const { return m_hWnd; }
  operator HWND() const { return m_hWnd; }

  // Position and size in pixels; the trailing arguments are the window library's (kept for the
  // callers; -1, null, false).
  virtual HWND Create(HWND hwndParent,
                      LPCTSTR pstrName,
                      DWORD dwStyle,
                      DWORD dwExStyle,
                      int x = CW_USEDEFAULT,
                      int y = CW_USEDEFAULT,
                      int cx = CW_USEDEFAULT,
                      int cy = CW_USEDEFAULT,
                      HMENU hMenu = nullptr);
  virtual HWND Create(HWND hwndParent,
                      LPCTSTR pstrName,
                      DWORD dwStyle,
                      DWORD dwExStyle,
                      const RECT rc,
                      HMENU hMenu = nullptr);
  // Creation as the plug-ins do it under the mail client's windows: nCreateError is 0 on
  // success, 1 when the class could not be registered, 2 when the window could not be made;
  // dwLastError is the system error then.
  virtual HWND CreateFromOLK(HWND hwndParent,
                             LPCTSTR pstrName,
                             DWORD dwStyle,
                             DWORD dwExStyle,
                             int& nCreateError,
                             DWORD& dwLastError);
  virtual HWND CreateDuiWindow(HWND hwndParent,
                               LPCTSTR pstrWindowName,
                               DWORD dwStyle = 0,
                               DWORD dwExStyle = 0);
  virtual CPaintManagerUI* GetUiPaintManager() { return nullptr; }

  virtual LPCTSTR GetWindowClassName() const = 0;
  virtual LPCTSTR GetSuperClassName() const { return nullptr; }
  virtual UINT GetClassStyle() const { return 0; }
  virtual LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam);
  virtual void OnFinalMessage(HWND hWnd) { (void)hWnd; }

  void ShowWindow(bool bShow = true, bool bTakeFocus = true);
  // Runs the window modally until it closes; returns the code of Close (or of the WM_CLOSE that
  // ended it; 0 for the close box). The owner is disabled while it runs. A user-automation
  // driver registered for the window class plays the user (dui/Automation.h); without one the
  // window takes its default (Enter) action and then, if still open, is closed (0), with a line
  // on stderr each.
  UINT ShowModal();
  void Close(UINT nRet = IDOK);
  void CenterWindow();
  void SetIcon(UINT nRes);
  LRESULT SendMessage(UINT uMsg, WPARAM wParam = 0, LPARAM lParam = 0);
  LRESULT PostMessage(UINT uMsg, WPARAM wParam = 0, LPARAM lParam = 0);
  void ResizeClient(int cx = -1, int cy = -1);

 protected:
  bool RegisterWindowClass();
  static LRESULT CALLBACK __WndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

  HWND m_hWnd = nullptr;
};

}  // namespace DuiLib
