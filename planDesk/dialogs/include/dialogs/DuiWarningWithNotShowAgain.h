#pragma once
// The modal warning the scheduler shows before it goes on with a meeting that breaks an account
// rule, with a do-not-show-again box kept per message id in the registry.

#include "dialogs/KUIWindowBaseImpl.h"

// False when the user asked not to see the message again ("warning_<id>" is 0).
bool ShouldShow(int nMessageId);

class CDuiWarningWithNotShowAgain : public CKUIWindowBaseImpl, public IWarningDialog {
 public:
  enum : UINT { kSkinId = 411 };

  explicit CDuiWarningWithNotShowAgain(int nMessageId) : m_nMessageId(nMessageId) {}

  LPCTSTR GetWindowClassName() const override { return u"CDuiWarningWithNotShowAgain"; }
  UINT GetClassStyle() const override { return CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS; }
  UINT GetSkinResourceId() const override { return kSkinId; }
  void InitWindow() override;
  void Notify(DuiLib::TNotifyUI& msg) override;

  // 1 OK, 2 back, 0 closed otherwise.
  int DoModal() override;
  void SetMaxOccurrenceNum(int nMaxOccurrence) override {
    m_nMaxOccurrence = static_cast<uint32_t>(nMaxOccurrence);
  }
  void SaveNotShowAgain();
  Jvx::CStringT<char16_t> GetOutOfMaxOccurrenceInfo() const;

  // The message ids of the recurrence warnings (one look: long label, OK 5470, back 5471).
  static bool IsRecurrenceMessage(int nMessageId);

 protected:
  void ForgetControls() override;
  void FillText();

  DuiLib::CButtonUI* m_pBtnOk = nullptr;
  DuiLib::CButtonUI* m_pBtnBack = nullptr;
  DuiLib::CLabelUI* m_pLbWarning = nullptr;
  DuiLib::CTextUI* m_pLbDurationWarning = nullptr;
  DuiLib::CCheckBoxUI* m_pChkNotShowAgain = nullptr;
  int m_nMessageId;
  uint32_t m_nMaxOccurrence = 0;
};

// The registry value of a message id: "warning_<id>" under the plug-in's key of the current user.
Jvx::CStringT<char16_t> WarningValueName(int nMessageId);
extern const char16_t kPluginRegKey[];
