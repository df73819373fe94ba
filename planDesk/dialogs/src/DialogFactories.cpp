// The factories of the real dialogs, installed into the core's seams.

#include "dialogs/DialogFactories.h"

#include <common/AutoFunTrace.h>

#include "dialogs/DuiWarningWithNotShowAgain.h"
#include "dialogs/MeetingTemplateCheckWnd.h"
#include "dialogs/PluginAboutDlg.h"
#include "dialogs/PluginAccNotifyWnd.h"

// The lambdas capture nothing, so they depend on no object outliving this call, and no dialog is
// built until one of them is invoked.
void InstallDialogFactories() {
  CAutoFunTrace trace(u"InstallDialogFactories");
  // The return type is spelled out because make_unique yields a pointer to the concrete class;
  // whoever calls the factory owns the dialog through its interface.
  SetWarningDialogFactory([](int nMessageId) -> std::unique_ptr<IWarningDialog> {
    return std::make_unique<CDuiWarningWithNotShowAgain>(nMessageId);
  });
  SetWarningShouldShow([](int nMessageId) { return ShouldShow(nMessageId); });
  SetAboutDialogFactory(
      []() -> std::unique_ptr<IAboutDialog> { return std::make_unique<CPluginAboutDlg>(); });
  SetTemplateCheckWindowFactory(
      [](const Jvx::CStringT<char16_t>& strName) -> std::unique_ptr<IInfoWindow> {
        return std::make_unique<CMeetingTemplateCheckWnd>(strName);
      });
  AccNotifyCenterStatics statics;
  // The explicit return type again makes the lambda yield the interface pointer.
  statics.GetInstance = []() -> IAccNotifyCenter* { return GetInstance(); };
  statics.HasInstance = []() { return HasInstance(); };
  statics.DestroyInstance = []() { DestroyInstance(); };
  SetAccNotifyCenterStatics(std::move(statics));
}
