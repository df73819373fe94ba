// The change reminder.

#include "dialogs/PMIChangeReminder.h"

#include <common/AutoFunTrace.h>
#include <common/ResourceLoader.h>
#include <win/nls.h>

// Builds the reminder's layout as children of this control and shows the optional panel at the
// default height. DoInit later finds the label among those children, sets its text and gives the
// reminder, label and panel one common height chosen by the user's interface language.
CPMIChangeReminder::CPMIChangeReminder(DuiLib::CPaintManagerUI* pManager,
                                       DuiLib::IDialogBuilderCallback* pCallback,
                                       DuiLib::CControlUI* pPanel,
                                       DuiLib::CControlUI* pOption)
    : m_pPanel(pPanel), m_pOption(pOption) {
  CAutoFunTrace trace(u"CPMIChangeReminder::CPMIChangeReminder");
  DuiLib::CDialogBuilder builder;
  builder.Create(DuiLib::STRINGorID(kLayoutId), DuiLib::STRINGorID(u"XML"), pCallback, pManager,
                 this);
  SetFixedHeight(kHeight);
  if (m_pPanel) {
    m_pPanel->SetVisible(true);
    m_pPanel->SetFixedHeight(kHeight);
  }
}

int CPMIChangeReminder::HeightForLanguage(LANGID wLanguage) {
  // The low ten bits hold the primary language, so regional variants share a case: 0x0411 gives
  // 0x11.
  switch (wLanguage & 0x3FF) {
    case 0x11:  // Japanese
      return kHeightJapanese;
    case 0x15:  // Polish
    case 0x19:  // Russian
      return kHeightPolishRussian;
    default:
      return kHeight;
  }
}

void CPMIChangeReminder::DoInit() {
  CAutoFunTrace trace(u"CPMIChangeReminder::DoInit");
  m_pTextLabel =
      m_pManager ? m_pManager->FindSubControlByName(this, u"text_change_reminder") : nullptr;
  // Without the label or the panel, the text stays unset and the constructor's default height
  // remains.
  if (!m_pTextLabel || !m_pPanel) {
    return;
  }
  m_pTextLabel->SetText(LoadResStringEx(5243).c_str());
  const int nHeight = HeightForLanguage(GetUserDefaultUILanguage());
  // All three heights must change together, or the panel would cut off the text or leave a gap.
  SetFixedHeight(nHeight);
  m_pTextLabel->SetFixedHeight(nHeight);
  m_pPanel->SetFixedHeight(nHeight);
}
