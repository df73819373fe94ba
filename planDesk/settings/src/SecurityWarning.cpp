// The security warning under the waiting-room and passcode rows: shown once per user and kind
// when the window turned an option on to meet the account's security requirement.
#include <dui/Controls.h>
#include <dui/PaintManager.h>

#include "common/AutoFunTrace.h"
#include "common/ResourceLoader.h"
#include "settings/DuiSettingWnd.h"

void CDuiSettingWnd::ShowSecurityWarning(int nKind) {
  CAutoFunTrace trace(u"CDuiSettingWnd::ShowSecurityWarning");
  auto find = [this](const char16_t* name) {
    return m_pOptionGroupManager ? m_pOptionGroupManager->FindControl(name) : nullptr;
  };
  DuiLib::CControlUI* label = find(u"lb_security_warning");
  DuiLib::CControlUI* panel = find(u"panel_security_warning");
  if (!label || !panel) {
    return;
  }
  DuiLib::CControlUI* control = find(u"chk_waitingroom");
  auto* waitingRoom =
      control ? static_cast<DuiLib::CCheckBoxUI*>(control->GetInterface(u"CheckBox")) : nullptr;
  if (IsWarningSuppressed(nKind) || !waitingRoom || !waitingRoom->GetCheck()) {
    panel->SetVisible(false);
    return;
  }
  if (nKind == 1 || nKind == 3) {
    label->SetText(LoadResStringEx(5297).c_str());
  } else if (nKind == 2) {
    label->SetText(LoadResStringEx(5296).c_str());
  }
  panel->SetVisible(true);
  SuppressWarning(nKind);
}
