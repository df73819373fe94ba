// planDesk64.dll: the module object with its class table, the entry point that makes and ends
// the process-wide state, and the exports.

#include <win/atl.h>
#include <win/nls.h>

#include "Registration.h"
#include "ToviObjects.h"
#include "common/AutoFunTrace.h"
#include "common/ClientRequests.h"
#include "common/ResourceLoader.h"
#include "common/WLog.h"
#include "common/WinMsgChannel.h"
#include "dialogs/DialogFactories.h"
#include "planDesk/planDesk.h"
#include "scheduler/GlobalInfo.h"
#include "scheduler/ToviScheduler.h"
#include "settings/DuiSettingWnd.h"
#include "settings/SummaryTemplates.h"

#define PLANDESK_API __attribute__((visibility("default")))

namespace {

class CplanDeskModule : public jvxwin::CComModule {
 public:
  // The application, the classes with their type library, then the proxy/stub interfaces; the
  // first failure ends it.
  HRESULT RegisterAll() {
    char16_t path[4096];
    const DWORD n = GetModuleFileNameW(GetModuleInstance(), path, 4096);
    if (n == 0 || n >= 4096) {
      return E_FAIL;
    }
    HRESULT hr = RegisterAppId(m_bPerUserRegistration);
    if (SUCCEEDED(hr)) {
      hr = RegisterServer();
    }
    if (SUCCEEDED(hr)) {
      hr = RegisterTypeLibrary(path, m_bPerUserRegistration);
    }
    if (SUCCEEDED(hr)) {
      hr = RegisterProxyInterfaces(m_bPerUserRegistration);
    }
    return hr;
  }
  HRESULT UnregisterAll() {
    HRESULT hr = UnregisterServer();
    if (SUCCEEDED(hr)) {
      hr = UnregisterTypeLibrary(m_bPerUserRegistration);
    }
    if (SUCCEEDED(hr)) {
      hr = UnregisterAppId(m_bPerUserRegistration);
    }
    if (SUCCEEDED(hr)) {
      hr = RegisterProxyInterfaces(m_bPerUserRegistration);
    }
    if (SUCCEEDED(hr)) {
      hr = UnregisterProxyInterfaces(m_bPerUserRegistration);
    }
    return hr;
  }
};

CplanDeskModule g_module;

}  // namespace

JVX_OBJECT_ENTRY_AUTO(CLSID_ToviScheduler, CToviScheduler);
JVX_OBJECT_ENTRY_AUTO(CLSID_ToviUserProfile, CToviUserProfile);
JVX_OBJECT_ENTRY_AUTO(CLSID_ToviInstantMeeting, CToviInstantMeeting);

namespace {

// The caller shares the apartment, so the proxy/stub code has nothing to marshal.
HRESULT ProxyDllGetClassObject(REFCLSID, REFIID, LPVOID*) {
  return CLASS_E_CLASSNOTAVAILABLE;
}
HRESULT ProxyDllCanUnloadNow() {
  return S_OK;
}

}  // namespace

extern "C" {

PLANDESK_API BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID) {
  if (dwReason == DLL_PROCESS_ATTACH) {
    g_module.SetModuleInstance(hInstance);
    try {
      if (!g_pGlobalInfo) {
        new CGlobalInfo;
      }
      g_module.SetResourceInstance(reinterpret_cast<HINSTANCE>(g_pGlobalInfo->GetResDll()));
      InstallDialogFactories();
      InstallDuiSettingWnd();
    } catch (...) {
      CONSOLE_LOG(0) << u"DllMain the global state could not be made";
      return FALSE;
    }
  } else if (dwReason == DLL_PROCESS_DETACH) {
    // No download thread may run this module's code once it is gone.
    StopAllTemplateIconDownloads();
    // The channel is this module's: its windows and their procedures go with the module.
    TermIPCChannel();
    delete GetWinMsgChannel();
    delete g_pGlobalInfo;
    g_module.SetResourceInstance(nullptr);
  }
  return TRUE;
}

PLANDESK_API HRESULT WINAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  const HRESULT hr = ProxyDllGetClassObject(rclsid, riid, ppv);
  if (hr == S_OK) {
    return hr;
  }
  return g_module.DllGetClassObject(rclsid, riid, ppv);
}

PLANDESK_API HRESULT WINAPI DllCanUnloadNow() {
  const HRESULT hr = ProxyDllCanUnloadNow();
  if (hr != S_OK) {
    return hr;
  }
  return g_module.DllCanUnloadNow();
}

PLANDESK_API HRESULT WINAPI DllRegisterServer() {
  return g_module.RegisterAll();
}

PLANDESK_API HRESULT WINAPI DllUnregisterServer() {
  return g_module.UnregisterAll();
}

// "user" (without case) switches to per-user registration; a failed registration is undone.
PLANDESK_API HRESULT WINAPI DllInstall(BOOL bInstall, LPCWSTR pszCmdLine) {
  g_module.m_bPerUserRegistration =
      pszCmdLine && CompareStringOrdinal(pszCmdLine, -1, u"user", -1, TRUE) == CSTR_EQUAL;
  if (!bInstall) {
    return g_module.UnregisterAll();
  }
  const HRESULT hr = g_module.RegisterAll();
  if (FAILED(hr)) {
    g_module.UnregisterAll();
  }
  return hr;
}

}  // extern "C"
