#pragma once
// The one-line notice the settings window puts under an option the user changes while the
// meeting uses the personal meeting ID: the change reaches the personal meeting as well.

#include <UIlib.h>

class CPMIChangeReminder : public DuiLib::CContainerUI {
 public:
  enum : UINT { kLayoutId = 410 };
  enum : int { kHeight = 57, kHeightJapanese = 65, kHeightPolishRussian = 73 };

  // Builds layout 410 into the new container and shows the panel at the reminder's height.
  CPMIChangeReminder(DuiLib::CPaintManagerUI* pManager,
                     DuiLib::IDialogBuilderCallback* pCallback,
                     DuiLib::CControlUI* pPanel,
                     DuiLib::CControlUI* pOption);
  ~CPMIChangeReminder() override = default;

  void DoInit() override;

  DuiLib::CControlUI* GetPanel() const { return m_pPanel; }
  DuiLib::CControlUI* GetTextLabel() const { return m_pTextLabel; }
  DuiLib::CControlUI* GetOption() const { return m_pOption; }

  // The height for a user-interface language: taller where the text runs longer.
  static int HeightForLanguage(LANGID wLanguage);

 private:
  DuiLib::CControlUI* m_pPanel;
  DuiLib::CControlUI* m_pTextLabel = nullptr;
  DuiLib::CControlUI* m_pOption;
};
