// The add-in's module entry: the process-wide state lives from attach to detach, and the resource
// library is published as the module's resource instance.

#include <win/atl.h>
#include <win/module.h>

#include "common/AutoFunTrace.h"
#include "global/GlobalInfo.h"

#define CALBRIDGE_API extern "C" __attribute__((visibility("default")))

namespace {

jvxwin::CComModule g_module;

}  // namespace

CALBRIDGE_API BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID) {
  CAutoFunTrace trace(u"DllMain");
  if (dwReason == DLL_PROCESS_ATTACH) {
    g_module.SetModuleInstance(hInstance);
    if (!calbridge::g_Global) {
      calbridge::g_Global = new (std::nothrow) calbridge::CGlobalInfo;
    }
    if (calbridge::g_Global) {
      g_module.SetResourceInstance(calbridge::g_Global->GetResDll());
    }
  } else if (dwReason == DLL_PROCESS_DETACH) {
    delete calbridge::g_Global;
    calbridge::g_Global = nullptr;
  }
  return TRUE;
}

CALBRIDGE_API HRESULT WINAPI DllCanUnloadNow() {
  return g_module.DllCanUnloadNow();
}
