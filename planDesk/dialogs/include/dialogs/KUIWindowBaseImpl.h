#pragma once
// The base of the scheduler's small skin windows: it owns the paint manager and the two window
// icons, builds the skin on WM_CREATE, routes the library's notifications to OnOK, OnCancel and
// OnNotify, and offers the window operations in logical (96-dpi) units. It is also the window
// the core's ShowInfoWindow runs.

#include <UIlib.h>

#include "scheduler/CoreSeams.h"

class CKUIWindowBaseImpl : public DuiLib::CWindowWnd,
                           public DuiLib::INotifyUI,
                           public DuiLib::IDialogBuilderCallback,
                           public IInfoWindow {
 public:
  // Posted to the window itself after a "click" and a "link" notification; the sender control
  // rides in wParam.
  enum : UINT { kClickPosted = 0x13C81, kLinkPosted = 0x13C82 };
  enum : UINT { kIconId = 125 };

  CKUIWindowBaseImpl() = default;
  ~CKUIWindowBaseImpl() override;

  LPCTSTR GetWindowClassName() const override = 0;
  void OnFinalMessage(HWND hWnd) override;
  DuiLib::CPaintManagerUI* GetUiPaintManager() override { return m_pPaintManager; }

  virtual void OnNotify(DuiLib::TNotifyUI& msg) { (void)msg; }
  virtual void OnOK() {}
  virtual void OnCancel() {}
  // The skin layout's id in the resource library, and the binding of its controls once built.
  virtual UINT GetSkinResourceId() const = 0;
  virtual void InitWindow() {}
  // Drops the pointers to bound controls on WM_DESTROY, before the tree goes.
  virtual void ForgetControls() {}

  void Notify(DuiLib::TNotifyUI& msg) override;
  DuiLib::CControlUI* CreateControl(LPCTSTR pstrClass) override;

  // IInfoWindow, and the library's own creation calls beside it.
  using DuiLib::CWindowWnd::Create;
  HWND Create(HWND hwndParent,
              const Jvx::CStringT<char16_t>& strCaption,
              DWORD dwStyle,
              DWORD dwExStyle,
              int x,
              int y,
              int cx,
              int cy) override;
  void CenterWindow() override { CenterWindow(nullptr); }
  UINT ShowModal() override { return DuiLib::CWindowWnd::ShowModal(); }

  // Centres on hWndCenter (null: the parent of a child window, else the owner), kept inside the
  // work area of the nearest monitor; false when no monitor information can be had.
  BOOL CenterWindow(HWND hWndCenter);

  BOOL DestroyWindow();
  BOOL IsWindow() const;
  BOOL IsWindowVisible() const;
  BOOL ShowWindow(int nCmdShow);
  HWND SetActiveWindow();
  BOOL GetClientRect(LPRECT lpRect) const;
  LONG_PTR GetWindowLongPtr(int nIndex) const;
  BOOL KillTimer(UINT_PTR nId);
  UINT_PTR SetTimer(UINT_PTR nId, UINT nElapse);
  // Logical units.
  BOOL GetWindowRect(LPRECT lpRect) const;
  BOOL SetWindowPos(HWND hWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags);
  BOOL SetWindowRect(HWND hWndInsertAfter, const RECT& rc, UINT nFlags);

  void SetWindowIcons();
  void DestroyWindowIcons();
  void ReplaceFontFamily();
  void SetAccWindowTitle(LPCTSTR pstrTitle);

  HICON GetSmallIcon() const { return m_hIconSmall; }
  HICON GetBigIcon() const { return m_hIconBig; }

 protected:
  // WM_CREATE of the common sequence: icons, a new paint manager, the skin, the font fallback
  // and InitWindow. bIcons and bFonts are off for windows that never show themselves.
  LRESULT CreateContent(bool bIcons = true, bool bFonts = true);
  // Builds the skin and attaches it: the root, or null when the layout gave none.
  DuiLib::CControlUI* BuildSkin();
  // Everything but WM_CREATE: the paint manager first, then the library's default.
  LRESULT DefaultHandling(UINT uMsg, WPARAM wParam, LPARAM lParam);
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  // The captioned modal run of the warning and the about window: owner the active window,
  // caption string 608, a zero rectangle (the skin gives the size), centred on the owner. False
  // when the window could not be created.
  bool RunCaptionedModal(UINT& nCode);

  // Finds a control by name as type T; in the library's log-package mode a missing control or
  // one of another class is reported.
  template <typename T>
  T* Attach(LPCTSTR pstrName, LPCTSTR pstrInterface) const {
    DuiLib::CControlUI* p = m_pPaintManager ? m_pPaintManager->FindControl(pstrName) : nullptr;
    T* pTyped = p ? static_cast<T*>(p->GetInterface(pstrInterface)) : nullptr;
    if (!pTyped) {
      ReportMissingControl(pstrName);
    }
    return pTyped;
  }
  static void ReportMissingControl(LPCTSTR pstrName);

  HICON m_hIconSmall = nullptr;
  HICON m_hIconBig = nullptr;
  DuiLib::CPaintManagerUI* m_pPaintManager = nullptr;
};
