#pragma once
// The modal wait dialog every waiting request action is built on (template 300: text 301, the
// animation's place 302, Cancel 2). The dialog is its request's feedback object; its end code
// tells how the request went.

#include <win/atlwin.h>

#include "ImageEx.h"
#include "ToviService.h"

class CTickDlg : public jvxwin::CDialogImpl<CTickDlg>, public IToviServiceCallback {
 public:
  enum { IDD = 300 };
  enum : int { kTextId = 301, kImageId = 302, kTimerId = 101 };
  enum : UINT { kTimerMs = 10 };
  // End codes: the request succeeded, it ended without a result, cancelled or failed (shown).
  enum : int { kEndSucceeded = 6, kEndNoResult = 7, kEndFailed = 2 };

  CTickDlg() = default;
  ~CTickDlg() override;

  JVX_BEGIN_MSG_MAP(CTickDlg)
  JVX_MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
  JVX_MESSAGE_HANDLER(WM_PAINT, OnPaint)
  JVX_MESSAGE_HANDLER(WM_CTLCOLORSTATIC, OnCtlColorStatic)
  JVX_COMMAND_ID_HANDLER(IDOK, OnOk)
  JVX_COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
  JVX_MESSAGE_HANDLER(WM_TIMER, OnTimerDispatch)
  JVX_MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
  JVX_END_MSG_MAP()

  void OnFinalMessage(HWND) override {}
  virtual LRESULT OnTimerDispatch(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  // Timer 101's tick; empty unless an action has something to do.
  virtual void OnTimer() {}
  virtual int Action(HWND hWndParent) = 0;

  int ShowModal(HWND hWndParent);
  // When the dialog's window goes: its requests end with it.
  virtual void ReleaseRequests();
  void EndDialog(int nCode);

  // For tests: the animation (null without control 302) and the dialog's fonts.
  ImageEx* GetImage() const { return m_pImage; }
  HFONT GetTextFont() const { return m_hTextFont; }
  HFONT GetButtonFont() const { return m_hButtonFont; }

 protected:
  LRESULT OnInitDialog(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  LRESULT OnPaint(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  LRESULT OnCtlColorStatic(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  LRESULT OnOk(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);
  LRESULT OnCancel(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);
  LRESULT OnDestroy(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);

  ImageEx* m_pImage = nullptr;
  HWND m_hText = nullptr;
  HWND m_hCancel = nullptr;
  HFONT m_hTextFont = nullptr;
  HFONT m_hButtonFont = nullptr;
};
