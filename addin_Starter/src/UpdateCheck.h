#pragma once
// The two update-check jobs and the window that asks the user.

#include <UIlib.h>
#include <dui/AtlApp.h>

#include "UpdateSource.h"

int RunOutlookPluginCheckForUpdate(const WString& strCmdLine);
int RunLyncPluginCheckForUpdate();

// "autoUpdate" under the add-in's key: the current user's choice and the machine's policy; 1
// when missing or not a DWORD.
DWORD ReadAutoUpdateSetting();
DWORD ReadAutoUpdatePolicy();

// The installer of the system folder, by its full path: a program of that name elsewhere (the
// user-writable update folder, the search path) is never run.
WString SystemMsiexecPath();

class CDuiUpdateConfirm : public DuiLib::CWindowWnd,
                          public DuiLib::INotifyUI,
                          public WTL::CMessageFilter,
                          public WTL::CIdleHandler,
                          public WTL::CUpdateUI<CDuiUpdateConfirm> {
 public:
  // nMode: 0 the mail add-in, 2 the Lync plug-in.
  explicit CDuiUpdateConfirm(int nMode);
  ~CDuiUpdateConfirm() override;

  LPCTSTR GetWindowClassName() const override { return u"DuiUpdateConfirm"; }
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  DuiLib::CPaintManagerUI* GetUiPaintManager() override { return &m_pm; }
  void Notify(DuiLib::TNotifyUI& msg) override;
  BOOL PreTranslateMessage(MSG* pMsg) override;
  BOOL OnIdle() override;

  void SetForceUpdate(int nForce) { m_nForce = nForce; }
  int GetMode() const { return m_nMode; }
  void ShowPrompt();
  void InitWindow();
  void ShowForceUpdateInfo(UpdateInfo info);
  void SaveNotShowAgain();
  void OnCancel();
  void OnUpdate();

 private:
  const CUpdateSource* Source() const;
  void ShowRefusal();
  // The copy for the installer could not be made: told with the package and the system's cause.
  void ShowCopyNotMade(const WString& strPath, int nErrno);

  DuiLib::CPaintManagerUI m_pm;
  DuiLib::CButtonUI* m_pBtnOk = nullptr;
  DuiLib::CButtonUI* m_pBtnCancel = nullptr;
  DuiLib::CLabelUI* m_pLbVersionInfo = nullptr;
  DuiLib::CLabelUI* m_pLbForceUpdate = nullptr;
  DuiLib::CLabelUI* m_pLbNewVersionFound = nullptr;
  DuiLib::CCheckBoxUI* m_pChkNotShowAgain = nullptr;
  int m_nMode;
  int m_nForce = 0;
  // The version the window offered; a package of an older one is not installed.
  WString m_strOfferedVersion;
  COutlookPluginUpdateSource m_outlookSource;
  CLyncPluginUpdateSource m_lyncSource;
};
