#pragma once
// The about window: the product's version, the copyright and rights lines, and the link to the
// open-source notice page of the user's service.

#include "dialogs/KUIWindowBaseImpl.h"

class CPluginAboutDlg : public CKUIWindowBaseImpl, public IAboutDialog {
 public:
  enum : UINT { kSkinId = 414 };

  LPCTSTR GetWindowClassName() const override { return u"PluginAbout_Wnd"; }
  UINT GetClassStyle() const override { return CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS; }
  UINT GetSkinResourceId() const override { return kSkinId; }
  void InitWindow() override;
  void Notify(DuiLib::TNotifyUI& msg) override;
  void OnCancel() override;

  // Always 1.
  int DoModal() override;

  // The build's version, "7,2,0,1283" shown as "7.2.0.1283".
  static Jvx::CStringT<char16_t> GetVersionText();

 protected:
  void ForgetControls() override;

  DuiLib::CTextUI* m_pVersion = nullptr;
  DuiLib::CLabelUI* m_pCopyright = nullptr;
  DuiLib::CLabelUI* m_pRightReserved = nullptr;
  DuiLib::CLabelUI* m_pVerCopyright = nullptr;
  DuiLib::CControlUI* m_pPanelOpenSource = nullptr;
  DuiLib::CTextUI* m_pTxtOpenSource = nullptr;
  DuiLib::CLabelUI* m_pLbOpenSourceLink = nullptr;
};
