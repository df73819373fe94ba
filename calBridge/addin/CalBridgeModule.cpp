// calBridge64.dll: the module object with its class table and registration data, the entry
// point that makes and ends the process-wide state, and the exports. The caller shares the
// apartment, so the module carries no proxy/stub code.

#include <win/atl.h>
#include <win/comreg.h>
#include <win/module.h>
#include <win/nls.h>
#include <win/process.h>
#include <win/registry.h>

#include <string>

#include "addin/CalBridgeIds.h"
#include "addin/OutlookConnector.h"
#include "appointment/AppointmentService.h"
#include "bridge/ToviSchedulerProxy.h"
#include "bridge/ToviUserProfileProxy.h"
#include "common/AutoFunTrace.h"
#include "common/WLog.h"
#include "events/ExpEvents.h"
#include "events/ExplorerService.h"
#include "events/MyApptEvents.h"
#include "global/GlobalInfo.h"
#include "ribbon/ToviApp.h"
#include "ribbon/ToviExp.h"

// C linkage keeps the export names unmangled and the visibility attribute keeps them in the
// dynamic symbol table, so a loader can find them by name.
#define CALBRIDGE_API extern "C" __attribute__((visibility("default")))

namespace {

typedef std::u16string U;

// The registry data of each class: ProgIDs, description, threading model, programmable key.
#define CALBRIDGE_REGISTRATION(name, progId, threading, programmable) \
  const jvxwin::ClassRegistration kReg##name = {                      \
      progId u".1", progId, u"" #name u" Class", threading, &LIBID_calBridgeLib, programmable}

// The ProgID has to be a string literal, since the macro joins it to ".1" at compile time. This
// line makes kRegOutlookConnector with "CalBridge.OutlookConnector.1", the same text without the
// version, and "OutlookConnector Class" as description.
CALBRIDGE_REGISTRATION(OutlookConnector, u"CalBridge.OutlookConnector", u"Apartment", true);
CALBRIDGE_REGISTRATION(ExpEventsMan, u"calBridge.ExpEventsMan", u"Apartment", true);
// The one class that passes no threading model; the others give Apartment.
CALBRIDGE_REGISTRATION(AppService, u"calBridge.AppService", nullptr, true);
CALBRIDGE_REGISTRATION(ExplorerService, u"calBridge.ExplorerService", u"Apartment", true);
CALBRIDGE_REGISTRATION(MyMailEvents, u"calBridge.MyMailEvents", u"Apartment", true);
CALBRIDGE_REGISTRATION(ExpEvents, u"calBridge.ExpEvents", u"Apartment", true);
CALBRIDGE_REGISTRATION(ToviApp, u"calBridge.ToviApp", u"Apartment", true);
CALBRIDGE_REGISTRATION(MyApptEvents, u"calBridge.MyApptEvents", u"Apartment", true);
CALBRIDGE_REGISTRATION(ToviAppt, u"calBridge.ToviAppt", u"Apartment", true);
CALBRIDGE_REGISTRATION(ToviExp, u"calBridge.ToviExp", u"Apartment", true);
CALBRIDGE_REGISTRATION(AppointmentService, u"calBridge.AppointmentService", u"Apartment", true);
// The two proxies are the only classes registered without the programmable key.
CALBRIDGE_REGISTRATION(ToviSchedulerProxy, u"calBridge.ToviSchedulerProxy", u"Apartment", false);
CALBRIDGE_REGISTRATION(ToviUserProfileProxy,
                       u"calBridge.ToviUserProfileProxy",
                       u"Apartment",
                       false);
#undef CALBRIDGE_REGISTRATION

#define CALBRIDGE_OBJECT_ENTRY(name, cls)           \
  const jvxwin::CClassEntryRegistrar g_entry##name( \
      jvxwin::ClassEntry{&CLSID_##name, &cls::JvxCreateInstance, &kReg##name})

// Each line defines a static object whose constructor hands over the class id, the creation
// function and the registration data while the library's statics are initialised. The entry holds
// the address of the matching kReg object, so a new class needs a registration line above as well
// as an entry here.
CALBRIDGE_OBJECT_ENTRY(OutlookConnector, calbridge::COutlookConnector);
CALBRIDGE_OBJECT_ENTRY(ExpEventsMan, calbridge::CExpEventsMan);
CALBRIDGE_OBJECT_ENTRY(AppService, calbridge::CAppService);
CALBRIDGE_OBJECT_ENTRY(ExplorerService, calbridge::CExplorerService);
CALBRIDGE_OBJECT_ENTRY(MyMailEvents, calbridge::CMyMailEvents);
CALBRIDGE_OBJECT_ENTRY(ExpEvents, calbridge::CExpEvents);
CALBRIDGE_OBJECT_ENTRY(ToviApp, calbridge::CToviApp);
CALBRIDGE_OBJECT_ENTRY(MyApptEvents, calbridge::CMyApptEvents);
CALBRIDGE_OBJECT_ENTRY(ToviAppt, calbridge::CToviAppt);
CALBRIDGE_OBJECT_ENTRY(ToviExp, calbridge::CToviExp);
CALBRIDGE_OBJECT_ENTRY(AppointmentService, calbridge::CAppointmentService);
CALBRIDGE_OBJECT_ENTRY(ToviSchedulerProxy, calbridge::CToviSchedulerProxy);
CALBRIDGE_OBJECT_ENTRY(ToviUserProfileProxy, calbridge::CToviUserProfileProxy);
#undef CALBRIDGE_OBJECT_ENTRY

// A GUID in braces is 38 characters, which with the terminating zero takes 39 of the 40 places.
U GuidText(REFGUID guid) {
  char16_t buf[40] = {};
  StringFromGUID2(guid, buf, 40);
  return buf;
}

// The path is relative to the root key, so the same text serves registration for one user and for
// the machine.
U ClassesKey(const U& strSubKey) {
  return u"Software\\Classes\\" + strSubKey;
}

HRESULT FromStatus(LSTATUS n) {
  return n == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(n);
}

// One key of the classes with a text value (the default value for a null name).
HRESULT WriteText(HKEY hRoot, const U& strSubKey, const char16_t* szName, const U& strValue) {
  HKEY hKey = nullptr;
  // Opens the key if it exists and otherwise creates it with any missing parents, so registering
  // again simply overwrites the values.
  LSTATUS n = RegCreateKeyExW(hRoot, ClassesKey(strSubKey).c_str(), 0, nullptr, 0, KEY_WRITE,
                              nullptr, &hKey, nullptr);
  if (n == ERROR_SUCCESS) {
    // The size is in bytes and includes the terminating zero: the text "0" is stored as 4 bytes.
    n = RegSetValueExW(hKey, szName, 0, REG_SZ, reinterpret_cast<const BYTE*>(strValue.c_str()),
                       static_cast<DWORD>((strValue.size() + 1) * sizeof(char16_t)));
    RegCloseKey(hKey);
  }
  return FromStatus(n);
}

// A key that isn't there counts as removed, so these steps can be repeated or run after a
// registration that stopped halfway. The result of deleting the emptied key itself is not
// reported.
HRESULT RemoveKeyTree(HKEY hRoot, const U& strSubKey) {
  const LSTATUS n = RegDeleteTreeW(hRoot, ClassesKey(strSubKey).c_str());
  if (n == ERROR_SUCCESS) {
    RegDeleteKeyW(hRoot, ClassesKey(strSubKey).c_str());
  }
  return n == ERROR_SUCCESS || n == ERROR_FILE_NOT_FOUND || n == ERROR_PATH_NOT_FOUND
             ? S_OK
             : FromStatus(n);
}

class CcalBridgeModule : public jvxwin::CComModule {
 public:
  // The one place that chooses between the two roots for the keys written and removed here.
  // DllInstall sets the flag, so it must do so before RegisterAll or UnregisterAll runs.
  HKEY Root() const { return m_bPerUserRegistration ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE; }

  // Script 101, the classes, then the library's keys; the first failure ends it.
  HRESULT RegisterAll() {
    CAutoFunTrace trace(u"CcalBridgeModule::RegisterAll");
    const U strPath = ModulePath();
    // Without a path there would be nothing to put in the type library keys, so this ends before
    // any key is written.
    if (strPath.empty()) {
      return E_FAIL;
    }
    const U strAppId = GuidText(APPID_calBridge);
    // Two keys tie the application together: one under the GUID holds the name, and one under the
    // file name leads back to the GUID.
    HRESULT hr = WriteText(Root(), u"AppID\\" + strAppId, nullptr, u"calBridge");
    if (SUCCEEDED(hr)) {
      hr = WriteText(Root(), u"AppID\\calBridge.DLL", u"AppID", strAppId);
    }
    if (SUCCEEDED(hr)) {
      hr = RegisterServer();
    }
    if (SUCCEEDED(hr)) {
      hr = RegisterTypeLibKeys(strPath);
    }
    return hr;
  }

  // Takes the parts away in the opposite order to RegisterAll, with the classes first and the
  // application ids last. The first failure ends it and leaves the later keys in place.
  HRESULT UnregisterAll() {
    CAutoFunTrace trace(u"CcalBridgeModule::UnregisterAll");
    HRESULT hr = UnregisterServer();
    if (SUCCEEDED(hr)) {
      // Removes the whole library key, with every version under it and not only 1.0.
      hr = RemoveKeyTree(Root(), u"TypeLib\\" + GuidText(LIBID_calBridgeLib));
    }
    if (SUCCEEDED(hr)) {
      hr = RemoveKeyTree(Root(), u"AppID\\calBridge.DLL");
    }
    if (SUCCEEDED(hr)) {
      hr = RemoveKeyTree(Root(), u"AppID\\" + GuidText(APPID_calBridge));
    }
    return hr;
  }

 private:
  U ModulePath() {
    char16_t path[4096];
    const DWORD n = GetModuleFileNameW(GetModuleInstance(), path, 4096);
    // 0 means the call failed, and a length equal to the buffer means the path was cut off. Both
    // give an empty string, so a shortened path is never registered.
    return n == 0 || n >= 4096 ? U() : U(path, n);
  }

  // The library is described by its keys only: nothing here reads a type library.
  HRESULT RegisterTypeLibKeys(const U& strPath) {
    // Accepts either kind of slash. For /opt/app/calBridge64.dll the HELPDIR value is /opt/app and
    // the win64 value is the full path; a path without a slash gives an empty folder.
    const size_t nSlash = strPath.find_last_of(u"/\\");
    const U strFolder = nSlash == U::npos ? U() : strPath.substr(0, nSlash);
    const U strBase = u"TypeLib\\" + GuidText(LIBID_calBridgeLib) + u"\\1.0";
    HRESULT hr = WriteText(Root(), strBase, nullptr, u"calBridge 1.0 Type Library");
    if (SUCCEEDED(hr)) {
      hr = WriteText(Root(), strBase + u"\\FLAGS", nullptr, u"0");
    }
    if (SUCCEEDED(hr)) {
      hr = WriteText(Root(), strBase + u"\\HELPDIR", nullptr, strFolder);
    }
    if (SUCCEEDED(hr)) {
      hr = WriteText(Root(), strBase + u"\\0\\win64", nullptr, strPath);
    }
    return hr;
  }
};

CcalBridgeModule g_module;

// The host's image name is read and logged; only a failure to read it keeps the state away.
bool ReadHostImage() {
  HANDLE hProcess =
      OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, GetCurrentProcessId());
  if (!hProcess) {
    return false;
  }
  char16_t szImage[MAX_PATH] = {};
  // On input n is the size of the buffer. A path that doesn't fit makes the query fail, and
  // DllMain then doesn't create the global state.
  DWORD n = MAX_PATH;
  const BOOL bRead = QueryFullProcessImageNameW(hProcess, 0, szImage, &n);
  // Closed before the result is tested, so the handle is released on both ways out.
  CloseHandle(hProcess);
  if (!bRead) {
    return false;
  }
  Jvx::CStringT<char16_t> strImage(szImage);
  // Lower case lets the search below match any spelling of the host's name. The match only changes
  // the log text; other hosts return true as well.
  strImage.MakeLower();
  CONSOLE_LOG(2) << u"DllMain host " << strImage
                 << (strImage.Find(u"outlook.exe") != nullptr ? u" (mail client)" : u"");
  return true;
}

}  // namespace

// Returns TRUE in every case, so the library loads even when the global state could not be made.
// Code that uses g_Global therefore has to test it for null.
CALBRIDGE_API BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID) {
  CAutoFunTrace trace(u"DllMain");
  if (dwReason == DLL_PROCESS_ATTACH) {
    // Set first and regardless of the host check, because ModulePath needs the instance to find
    // the file to register.
    g_module.SetModuleInstance(hInstance);
    if (!calbridge::g_Global && ReadHostImage()) {
      // The nothrow form gives null when memory runs out, and the module then keeps its resource
      // instance unchanged.
      calbridge::g_Global = new (std::nothrow) calbridge::CGlobalInfo;
      if (calbridge::g_Global) {
        g_module.SetResourceInstance(calbridge::g_Global->GetResDll());
      }
    }
  } else if (dwReason == DLL_PROCESS_DETACH) {
    if (calbridge::g_Global) {
      delete calbridge::g_Global;
      calbridge::g_Global = nullptr;
      // The resource instance was obtained from the object just deleted, so the module must not
      // keep it.
      g_module.SetResourceInstance(nullptr);
    }
  }
  return TRUE;
}

CALBRIDGE_API HRESULT WINAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  return g_module.DllGetClassObject(rclsid, riid, ppv);
}

CALBRIDGE_API HRESULT WINAPI DllCanUnloadNow() {
  return g_module.DllCanUnloadNow();
}

// Registers for the whole machine unless the per-user flag has already been set on the module.
CALBRIDGE_API HRESULT WINAPI DllRegisterServer() {
  return g_module.RegisterAll();
}

CALBRIDGE_API HRESULT WINAPI DllUnregisterServer() {
  return g_module.UnregisterAll();
}

// "user" in any letter case, the whole word, selects per-user registration; a failed
// registration is undone.
CALBRIDGE_API HRESULT WINAPI DllInstall(BOOL bInstall, LPCWSTR pszCmdLine) {
  // A null or different command line leaves the flag as it is. The test comes before the branch so
  // that removal looks under the same root as installation did.
  if (pszCmdLine && CompareStringOrdinal(pszCmdLine, -1, u"user", -1, TRUE) == CSTR_EQUAL) {
    g_module.m_bPerUserRegistration = true;
  }
  if (!bInstall) {
    return g_module.UnregisterAll();
  }
  const HRESULT hr = g_module.RegisterAll();
  if (FAILED(hr)) {
    // The result of the clean-up is dropped so that the caller gets the error that stopped the
    // registration.
    g_module.UnregisterAll();
  }
  return hr;
}
