/*
 * Registers and unregisters the module's application id, type library and interfaces by passing
 * its fixed names, identifiers and version to the jvxwin helpers. The bPerUser flag goes through
 * unchanged, so an entry has to be removed with the same value it was registered with. Failures
 * come back to the caller as the helper's HRESULT.
 */
#include "Registration.h"

#include <win/comreg.h>

#include <string>

#include "common/AutoFunTrace.h"
#include "planDesk/planDesk.h"

namespace {

constexpr char16_t kModuleFileName[] = u"planDesk.DLL";
// RegisterProxyInterfaces writes the version as the text "1.0", which has to change together with
// these two numbers.
constexpr WORD kLibMajor = 1;
constexpr WORD kLibMinor = 0;
constexpr LCID kLibLocale = 1033;

struct ProxyInterface {
  const IID* pIid;
  const char16_t* szName;
};
// Registration and removal both walk this table, so an interface missing here gets neither.
const ProxyInterface kInterfaces[] = {{&IID_IToviScheduler, u"IToviScheduler"},
                                      {&IID_IToviUserProfile, u"IToviUserProfile"},
                                      {&IID_IToviSchedulerSink, u"IToviSchedulerSink"},
                                      {&IID_IToviInstantMeeting, u"IToviInstantMeeting"}};

// The proxy/stub class is named, as generated proxy code names it, after the first interface.
const IID& ProxyStubClass() {
  return IID_IToviScheduler;
}

}  // namespace

HRESULT RegisterAppId(bool bPerUser) {
  CAutoFunTrace trace(u"RegisterAppId");
  return jvxwin::RegisterAppId(APPID_planDesk, u"planDesk", kModuleFileName, bPerUser);
}

HRESULT UnregisterAppId(bool bPerUser) {
  CAutoFunTrace trace(u"UnregisterAppId");
  return jvxwin::UnregisterAppId(kModuleFileName, bPerUser);
}

HRESULT RegisterTypeLibrary(LPCWSTR szModulePath, bool bPerUser) {
  CAutoFunTrace trace(u"RegisterTypeLibrary");
  // A null path becomes an empty string, since a string cannot be built from a null pointer.
  const std::u16string strModule = szModulePath ? szModulePath : u"";
  // Either kind of slash ends the folder: C:\Apps\planDesk64.dll gives C:\Apps, and a bare file
  // name gives an empty folder.
  const size_t nSlash = strModule.find_last_of(u"/\\");
  const std::u16string strFolder =
      nSlash == std::u16string::npos ? std::u16string() : strModule.substr(0, nSlash);
  return jvxwin::RegisterTypeLibrary(LIBID_ToviSchedulerLib, kLibMajor, kLibMinor, kLibLocale,
                                     u"ToviScheduler 1.0 Type Library", strModule.c_str(), 0,
                                     strFolder.c_str(), bPerUser);
}

HRESULT UnregisterTypeLibrary(bool bPerUser) {
  CAutoFunTrace trace(u"UnregisterTypeLibrary");
  return jvxwin::UnregisterTypeLibrary(LIBID_ToviSchedulerLib, kLibMajor, kLibMinor, bPerUser);
}

HRESULT RegisterProxyInterfaces(bool bPerUser) {
  CAutoFunTrace trace(u"RegisterProxyInterfaces");
  for (const ProxyInterface& itf : kInterfaces) {
    const HRESULT hr = jvxwin::RegisterInterface(*itf.pIid, itf.szName, ProxyStubClass(),
                                                 LIBID_ToviSchedulerLib, u"1.0", bPerUser);
    // The first failure ends the loop, and the interfaces registered before it stay registered.
    if (FAILED(hr)) {
      return hr;
    }
  }
  return S_OK;
}

HRESULT UnregisterProxyInterfaces(bool bPerUser) {
  CAutoFunTrace trace(u"UnregisterProxyInterfaces");
  for (const ProxyInterface& itf : kInterfaces) {
    const HRESULT hr = jvxwin::UnregisterInterface(*itf.pIid, bPerUser);
    // A failure here leaves the later interfaces of the table registered.
    if (FAILED(hr)) {
      return hr;
    }
  }
  return S_OK;
}
