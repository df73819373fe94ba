#include "Registration.h"

#include <win/com.h>
#include <win/registry.h>

#include <string>

#include "common/AutoFunTrace.h"
#include "planDesk/planDesk.h"

namespace {

typedef std::u16string U;

U GuidText(REFGUID guid) {
  char16_t buf[40] = {};
  StringFromGUID2(guid, buf, 40);
  return buf;
}

HKEY Root(bool bPerUser) {
  return bPerUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
}

U Classes(const U& strSubKey) {
  return u"Software\\Classes\\" + strSubKey;
}

HRESULT FromStatus(LSTATUS n) {
  return n == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(n);
}

// The key made (when missing) with its default value and, when given, one named value.
HRESULT WriteKey(bool bPerUser,
                 const U& strSubKey,
                 const char16_t* szDefault,
                 const char16_t* szName = nullptr,
                 const U& strValue = U()) {
  HKEY hKey = nullptr;
  LSTATUS n = RegCreateKeyExW(Root(bPerUser), Classes(strSubKey).c_str(), 0, nullptr, 0, KEY_WRITE,
                              nullptr, &hKey, nullptr);
  if (n != ERROR_SUCCESS) {
    return FromStatus(n);
  }
  const auto set = [&](const char16_t* szValueName, const U& strText) {
    return RegSetValueExW(hKey, szValueName, 0, REG_SZ,
                          reinterpret_cast<const BYTE*>(strText.c_str()),
                          static_cast<DWORD>((strText.size() + 1) * sizeof(char16_t)));
  };
  if (szDefault) {
    n = set(nullptr, szDefault);
  }
  if (n == ERROR_SUCCESS && szName) {
    n = set(szName, strValue);
  }
  RegCloseKey(hKey);
  return FromStatus(n);
}

// A key that is not there is no error.
HRESULT RemoveTree(bool bPerUser, const U& strSubKey) {
  const LSTATUS n = RegDeleteTreeW(Root(bPerUser), Classes(strSubKey).c_str());
  if (n == ERROR_SUCCESS || n == ERROR_FILE_NOT_FOUND || n == ERROR_PATH_NOT_FOUND) {
    if (n == ERROR_SUCCESS) {
      RegDeleteKeyW(Root(bPerUser), Classes(strSubKey).c_str());
    }
    return S_OK;
  }
  return FromStatus(n);
}

struct ProxyInterface {
  const IID* pIid;
  const char16_t* szName;
};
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
  const U strAppId = GuidText(APPID_planDesk);
  HRESULT hr = WriteKey(bPerUser, u"AppID\\" + strAppId, u"planDesk");
  if (SUCCEEDED(hr)) {
    hr = WriteKey(bPerUser, u"AppID\\planDesk.DLL", nullptr, u"AppID", strAppId);
  }
  return hr;
}

HRESULT UnregisterAppId(bool bPerUser) {
  CAutoFunTrace trace(u"UnregisterAppId");
  return RemoveTree(bPerUser, u"AppID\\planDesk.DLL");
}

HRESULT RegisterTypeLibrary(LPCWSTR szModulePath, bool bPerUser) {
  CAutoFunTrace trace(u"RegisterTypeLibrary");
  const U strModule = szModulePath ? szModulePath : u"";
  U strFolder = strModule;
  const size_t nSlash = strFolder.find_last_of(u"/\\");
  strFolder = nSlash == U::npos ? U() : strFolder.substr(0, nSlash);
  const U strBase = u"TypeLib\\" + GuidText(LIBID_ToviSchedulerLib) + u"\\1.0";
  HRESULT hr = WriteKey(bPerUser, strBase, u"ToviScheduler 1.0 Type Library");
  if (SUCCEEDED(hr)) {
    hr = WriteKey(bPerUser, strBase + u"\\FLAGS", u"0");
  }
  if (SUCCEEDED(hr)) {
    hr = WriteKey(bPerUser, strBase + u"\\HELPDIR", strFolder.c_str());
  }
  if (SUCCEEDED(hr)) {
    // Locale 1033.
    hr = WriteKey(bPerUser, strBase + u"\\409\\win64", strModule.c_str());
  }
  return hr;
}

HRESULT UnregisterTypeLibrary(bool bPerUser) {
  CAutoFunTrace trace(u"UnregisterTypeLibrary");
  return RemoveTree(bPerUser, u"TypeLib\\" + GuidText(LIBID_ToviSchedulerLib));
}

HRESULT RegisterProxyInterfaces(bool bPerUser) {
  CAutoFunTrace trace(u"RegisterProxyInterfaces");
  for (const ProxyInterface& itf : kInterfaces) {
    const U strKey = u"Interface\\" + GuidText(*itf.pIid);
    HRESULT hr = WriteKey(bPerUser, strKey, itf.szName);
    if (SUCCEEDED(hr)) {
      hr = WriteKey(bPerUser, strKey + u"\\ProxyStubClsid32", GuidText(ProxyStubClass()).c_str());
    }
    if (SUCCEEDED(hr)) {
      hr = WriteKey(bPerUser, strKey + u"\\TypeLib", GuidText(LIBID_ToviSchedulerLib).c_str(),
                    u"Version", u"1.0");
    }
    if (FAILED(hr)) {
      return hr;
    }
  }
  return S_OK;
}

HRESULT UnregisterProxyInterfaces(bool bPerUser) {
  CAutoFunTrace trace(u"UnregisterProxyInterfaces");
  for (const ProxyInterface& itf : kInterfaces) {
    const HRESULT hr = RemoveTree(bPerUser, u"Interface\\" + GuidText(*itf.pIid));
    if (FAILED(hr)) {
      return hr;
    }
  }
  return S_OK;
}
