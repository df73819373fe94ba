#pragma once
// The check shown when a meeting is committed without the settings window while its settings
// name a template the user no longer has: change the settings (1) or clear the template (7).

#include "dialogs/KUIWindowBaseImpl.h"
#include "dialogs/ShadowImpl.h"

class CMeetingTemplateCheckWnd : public CKUIWindowBaseImpl,
                                 public CShadowImpl<CMeetingTemplateCheckWnd> {
 public:
  enum : UINT { kSkinId = 415 };
  enum : UINT { kChangeSettings = 1, kClearTemplate = 7 };

  explicit CMeetingTemplateCheckWnd(const Jvx::CStringT<char16_t>& strTemplateName)
      : m_strTemplateName(strTemplateName) {}

  LPCTSTR GetWindowClassName() const override { return u"PluginTemplate_Check_Wnd"; }
  UINT GetClassStyle() const override { return CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS | CS_SAVEBITS; }
  UINT GetSkinResourceId() const override { return kSkinId; }
  void InitWindow() override;
  void Notify(DuiLib::TNotifyUI& msg) override;
  void OnCancel() override;

 protected:
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  void ForgetControls() override;
  // HTCLIENT over the text and the two buttons, HTCAPTION elsewhere: the window is dragged by
  // its whole empty surface.
  LRESULT HitTest(LPARAM lParam) const;
  // The warning with as much of the name as the text's room holds, measured.
  void ShowName();
  // The height the text may take: the window's, but for the inset, the buttons and the padding.
  int TextRoom(int* pWidth) const;

  Jvx::CStringT<char16_t> m_strTemplateName;
  DuiLib::CTextUI* m_pLbWarning = nullptr;
  DuiLib::CRoundButtonUI* m_pBtnChange = nullptr;
  DuiLib::CRoundButtonUI* m_pBtnClear = nullptr;
};
