#pragma once
// The announcer: an invisible window that makes screen readers speak a text by putting it on a
// label and raising the system alert event for it; one per process, kept by its holder.

#include "dialogs/KUIWindowBaseImpl.h"

class CPluginAccNotifyWnd : public CKUIWindowBaseImpl {
 public:
  enum : UINT { kSkinId = 405 };

  LPCTSTR GetWindowClassName() const override { return u"plugin_acc_notify_wnd"; }
  UINT GetClassStyle() const override { return CS_VREDRAW | CS_HREDRAW; }
  UINT GetSkinResourceId() const override { return kSkinId; }
  void InitWindow() override;

  // 1 when the text was set and its alert raised; with bToFront the window goes topmost first
  // and the mail client's main window is activated again afterwards.
  int Announce(LPCTSTR pstrText, bool bToFront);

  DuiLib::CLabelUI* GetAlertLabel() const { return m_pAlertInfo; }

 protected:
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  void ForgetControls() override;

  DuiLib::CLabelUI* m_pAlertInfo = nullptr;
  DuiLib::CLabelUI* m_pTextInfo = nullptr;
};

class CPluginAccNotifyCenter : public IAccNotifyCenter {
 public:
  ~CPluginAccNotifyCenter() override;

  void AccNotify(const Jvx::CStringT<char16_t>& strText, bool bTopmost) override;
  void AccUninitNotification() override;

  CPluginAccNotifyWnd* m_pWnd = nullptr;
};

// The process-wide holder, made (and its window created) on first use.
CPluginAccNotifyCenter* GetInstance();
bool HasInstance();
bool AccInitNotification(CPluginAccNotifyCenter* pCenter);
// False when there is no window or no text.
bool AccNotify(CPluginAccNotifyCenter* pCenter, LPCTSTR pstrText, bool bToFront);
void AccUninitNotification(CPluginAccNotifyCenter* pCenter);
void DestroyInstance();
