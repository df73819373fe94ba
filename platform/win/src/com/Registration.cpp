// Registration and activation of in-process COM classes over the registry stand-in.

#include <win/comreg.h>
#include <win/module.h>
#include <win/registry.h>
#include <win/shellobj.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "shell/DesktopShell.h"

namespace {

// Writes, removes and reads the registry keys that tie COM classes, ProgIDs, AppIDs, type
// libraries and interfaces to a module, and activates classes from those keys. The registering
// functions build paths under Software\Classes of the user or machine root and write through
// SetText, with no further writes after a failed one. Activation runs the other way:
// CoCreateInstance gets a factory from CoGetClassObject, which reads the InprocServer32 path under
// HKEY_CLASSES_ROOT, loads that module and calls its DllGetClassObject. The shell windows class
// skips this path when a local server is allowed. No result is cached here, so a lookup goes back
// to the registry each time.
typedef HRESULT(WINAPI* PFN_DLLGETCLASSOBJECT)(REFCLSID, REFIID, LPVOID*);

std::u16string GuidText(REFGUID g) {
  // The text form takes 38 characters, that is 32 hex digits, 4 hyphens and 2 braces, and the
  // terminator makes 39.
  OLECHAR buf[39];
  StringFromGUID2(g, buf, 39);
  return buf;
}

HKEY ClassesRoot(bool bPerUser) {
  return bPerUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
}

std::u16string ClassesPath(const std::u16string& strSub) {
  return u"Software\\Classes\\" + strSub;
}

// Creates the key if needed and sets one text value in it; a null szName means the key's default
// value. A null szValue still creates the key but writes no value, which is how a bare marker key
// is made.
LSTATUS SetText(HKEY hRoot, const std::u16string& strKey, LPCWSTR szName, LPCWSTR szValue) {
  HKEY hKey = nullptr;
  LSTATUS st =
      RegCreateKeyExW(hRoot, strKey.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &hKey, nullptr);
  if (st != ERROR_SUCCESS) {
    return st;
  }
  if (szValue) {
    // REG_SZ data is sized in bytes and includes the terminator: "abc" gives (3 + 1) * 2 = 8.
    const DWORD cb = static_cast<DWORD>((std::char_traits<char16_t>::length(szValue) + 1) * 2);
    st = RegSetValueExW(hKey, szName, 0, REG_SZ, reinterpret_cast<const BYTE*>(szValue), cb);
  }
  RegCloseKey(hKey);
  return st;
}

// Succeeds only for a REG_SZ value that fits the buffer, so at most 1023 characters and the
// terminator. A missing key, another value type and a longer text all give false, and out is then
// left as it was.
bool ReadText(HKEY hRoot, const std::u16string& strKey, LPCWSTR szName, std::u16string& out) {
  char16_t buf[1024];
  DWORD cb = sizeof buf;
  if (RegGetValueW(hRoot, strKey.c_str(), szName, RRF_RT_REG_SZ, nullptr, buf, &cb) !=
      ERROR_SUCCESS) {
    return false;
  }
  out.assign(buf);
  return true;
}

// Wraps a registry status as a failing HRESULT, for example 5 (access denied) becomes 0x80070005.
HRESULT FromStatus(LSTATUS st) {
  return st == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(st);
}

}  // namespace

namespace jvxwin {

HRESULT RegisterComClass(REFCLSID clsid,
                         LPCWSTR szProgId,
                         LPCWSTR szVersionIndependentProgId,
                         LPCWSTR szDescription,
                         LPCWSTR szThreadingModel,
                         const GUID* pTypeLib,
                         bool bProgrammable,
                         LPCWSTR szModulePath,
                         bool bPerUser) {
  // Checked before the delete below, so a call without a module path leaves an existing
  // registration intact.
  if (!szModulePath || !*szModulePath) {
    return E_INVALIDARG;
  }
  const HKEY hRoot = ClassesRoot(bPerUser);
  const std::u16string strClsid = GuidText(clsid);
  const std::u16string strClassKey = ClassesPath(u"CLSID\\" + strClsid);
  // The old class key goes first, or values this call does not set, such as an earlier
  // ThreadingModel, would survive into the new registration. A class registered for the first time
  // has no such key, hence the tolerated status.
  LSTATUS st = RegDeleteTreeW(hRoot, strClassKey.c_str());
  if (st != ERROR_SUCCESS && st != ERROR_FILE_NOT_FOUND) {
    return FromStatus(st);
  }
  // Shares st with the function: once a write fails, the later calls do nothing and st keeps the
  // first error. This lets the writes below stand in a row without a check after each.
  auto set = [&](const std::u16string& key, LPCWSTR name, LPCWSTR value) {
    if (st == ERROR_SUCCESS) {
      st = SetText(hRoot, key, name, value);
    }
  };
  // The delete may have left ERROR_FILE_NOT_FOUND here, which would make the lambda skip every
  // write.
  st = ERROR_SUCCESS;
  // The CLSID subkey written here is what CLSIDFromProgID reads, and what UnregisterComClass
  // compares before it removes the ProgID.
  if (szProgId) {
    set(ClassesPath(szProgId), nullptr, szDescription);
    set(ClassesPath(std::u16string(szProgId) + u"\\CLSID"), nullptr, strClsid.c_str());
  }
  if (szVersionIndependentProgId) {
    const std::u16string key = ClassesPath(szVersionIndependentProgId);
    set(key, nullptr, szDescription);
    set(key + u"\\CLSID", nullptr, strClsid.c_str());
    // CurVer leads from the version-independent name to the versioned one, so it needs both names.
    if (szProgId) {
      set(key + u"\\CurVer", nullptr, szProgId);
    }
  }
  set(strClassKey, nullptr, szDescription);
  // The link back from class to name, read by ProgIDFromCLSID.
  if (szProgId) {
    set(strClassKey + u"\\ProgID", nullptr, szProgId);
  }
  if (szVersionIndependentProgId) {
    set(strClassKey + u"\\VersionIndependentProgID", nullptr, szVersionIndependentProgId);
  }
  set(strClassKey + u"\\InprocServer32", nullptr, szModulePath);
  if (szThreadingModel) {
    set(strClassKey + u"\\InprocServer32", u"ThreadingModel", szThreadingModel);
  }
  // The temporary text from GuidText lives until the end of the whole call expression, so its
  // c_str() stays valid while set uses it.
  if (pTypeLib) {
    set(strClassKey + u"\\TypeLib", nullptr, GuidText(*pTypeLib).c_str());
  }
  // The key's presence is the whole message, so the null value makes SetText create it empty.
  if (bProgrammable) {
    set(strClassKey + u"\\Programmable", nullptr, nullptr);
  }
  // A failed write is reported as SELFREG_E_CLASS whatever its cause; only the delete at the start
  // passes on its own status.
  return st == ERROR_SUCCESS ? S_OK : SELFREG_E_CLASS;
}

HRESULT UnregisterComClass(REFCLSID clsid,
                           LPCWSTR szProgId,
                           LPCWSTR szVersionIndependentProgId,
                           bool bPerUser) {
  const HKEY hRoot = ClassesRoot(bPerUser);
  const std::u16string strClsid = GuidText(clsid);
  HRESULT hr = S_OK;
  // Goes on after a failure so that as much as possible is removed; hr ends up with the last error
  // met. If both names are the same, the second pass finds no CLSID subkey and does nothing.
  for (LPCWSTR szName : {szProgId, szVersionIndependentProgId}) {
    if (!szName) {
      continue;
    }
    // Only a ProgID that names this class is ours to remove.
    std::u16string named;
    const std::u16string key = ClassesPath(szName);
    // The comparison is exact, which works because RegisterComClass stored the text that GuidText
    // gives for the same id.
    if (ReadText(hRoot, key + u"\\CLSID", nullptr, named) && named == strClsid) {
      const LSTATUS st = RegDeleteTreeW(hRoot, key.c_str());
      if (st != ERROR_SUCCESS && st != ERROR_FILE_NOT_FOUND) {
        hr = FromStatus(st);
      }
    }
  }
  const LSTATUS st = RegDeleteTreeW(hRoot, ClassesPath(u"CLSID\\" + strClsid).c_str());
  if (st != ERROR_SUCCESS && st != ERROR_FILE_NOT_FOUND) {
    hr = FromStatus(st);
  }
  return hr;
}

namespace {

// A tree that is not there is no error.
HRESULT RemoveTree(HKEY hRoot, const std::u16string& strKey) {
  LSTATUS st = RegDeleteTreeW(hRoot, strKey.c_str());
  if (st == ERROR_SUCCESS) {
    // Removes the key itself should the tree delete have left it empty; if it is already gone, the
    // status is one of those accepted below.
    st = RegDeleteKeyW(hRoot, strKey.c_str());
  }
  return st == ERROR_SUCCESS || st == ERROR_FILE_NOT_FOUND || st == ERROR_PATH_NOT_FOUND
             ? S_OK
             : FromStatus(st);
}

// Tells UnregisterTypeLibrary whether other versions remain under a library. A key that cannot be
// opened counts as having no subkeys.
bool HasSubKeys(HKEY hRoot, const std::u16string& strKey) {
  HKEY hKey = nullptr;
  if (RegOpenKeyExW(hRoot, strKey.c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS) {
    return false;
  }
  DWORD nSubKeys = 0;
  const LSTATUS st = RegQueryInfoKeyW(hKey, nullptr, nullptr, nullptr, &nSubKeys, nullptr, nullptr,
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
  RegCloseKey(hKey);
  return st == ERROR_SUCCESS && nSubKeys > 0;
}

bool Empty(LPCWSTR sz) {
  return !sz || !*sz;
}

}  // namespace

// Writes two keys: AppID\{guid} with the name as default value, and AppID\<module file name> whose
// AppID value leads back to the guid. The second is written only if the first succeeded.
HRESULT RegisterAppId(REFGUID appId, LPCWSTR szName, LPCWSTR szModuleFileName, bool bPerUser) {
  if (Empty(szModuleFileName)) {
    return E_INVALIDARG;
  }
  const HKEY hRoot = ClassesRoot(bPerUser);
  const std::u16string strAppId = GuidText(appId);
  LSTATUS st = SetText(hRoot, ClassesPath(u"AppID\\" + strAppId), nullptr, szName);
  if (st == ERROR_SUCCESS) {
    st = SetText(hRoot, ClassesPath(std::u16string(u"AppID\\") + szModuleFileName), u"AppID",
                 strAppId.c_str());
  }
  return FromStatus(st);
}

HRESULT UnregisterAppId(LPCWSTR szModuleFileName, bool bPerUser) {
  if (Empty(szModuleFileName)) {
    return E_INVALIDARG;
  }
  return RemoveTree(ClassesRoot(bPerUser),
                    ClassesPath(std::u16string(u"AppID\\") + szModuleFileName));
}

namespace {

std::u16string TypeLibKey(REFGUID libId) {
  return ClassesPath(u"TypeLib\\" + GuidText(libId));
}

// Digits are ASCII, so widening each char to char16_t gives the right UTF-16 text.
std::u16string Decimal(unsigned n) {
  const std::string s = std::to_string(n);
  return std::u16string(s.begin(), s.end());
}

// Registering and unregistering both take the version subkey from here, so they address the same
// key: major 2 and minor 0 give "2.0".
std::u16string VersionText(WORD wMajor, WORD wMinor) {
  return Decimal(wMajor) + u"." + Decimal(wMinor);
}

std::u16string Hex(unsigned n) {
  char buf[16];
  snprintf(buf, sizeof buf, "%x", n);
  return std::u16string(buf, buf + strlen(buf));
}

}  // namespace

// Builds TypeLib\{guid}\<version> with its FLAGS and HELPDIR subkeys, then the module path under
// the locale. Flags are written in decimal but the locale in hex: version 1.0 with lcid 1033 puts
// the path in 1.0\409\win64.
HRESULT RegisterTypeLibrary(REFGUID libId,
                            WORD wMajor,
                            WORD wMinor,
                            LCID lcid,
                            LPCWSTR szHelpString,
                            LPCWSTR szModulePath,
                            DWORD dwFlags,
                            LPCWSTR szHelpDir,
                            bool bPerUser) {
  if (Empty(szModulePath)) {
    return E_INVALIDARG;
  }
  const HKEY hRoot = ClassesRoot(bPerUser);
  const std::u16string strBase = TypeLibKey(libId) + u"\\" + VersionText(wMajor, wMinor);
  // A null help string becomes an empty one, because SetText given null would leave the default
  // value unset.
  LSTATUS st = SetText(hRoot, strBase, nullptr, szHelpString ? szHelpString : u"");
  if (st == ERROR_SUCCESS) {
    st = SetText(hRoot, strBase + u"\\FLAGS", nullptr, Decimal(dwFlags).c_str());
  }
  if (st == ERROR_SUCCESS) {
    st = SetText(hRoot, strBase + u"\\HELPDIR", nullptr, szHelpDir ? szHelpDir : u"");
  }
  if (st == ERROR_SUCCESS) {
    st = SetText(hRoot, strBase + u"\\" + Hex(lcid) + u"\\win64", nullptr, szModulePath);
  }
  return FromStatus(st);
}

HRESULT UnregisterTypeLibrary(REFGUID libId, WORD wMajor, WORD wMinor, bool bPerUser) {
  const HKEY hRoot = ClassesRoot(bPerUser);
  const std::u16string strLib = TypeLibKey(libId);
  const HRESULT hr = RemoveTree(hRoot, strLib + u"\\" + VersionText(wMajor, wMinor));
  // The library key is shared by its versions, so it goes only when the removed version was the
  // last subkey. If others remain, hr is S_OK here and is returned as it is.
  if (FAILED(hr) || HasSubKeys(hRoot, strLib)) {
    return hr;
  }
  return RemoveTree(hRoot, strLib);
}

HRESULT RegisterInterface(REFIID iid,
                          LPCWSTR szName,
                          REFCLSID proxyStubClsid,
                          REFGUID libId,
                          LPCWSTR szLibVersion,
                          bool bPerUser) {
  const HKEY hRoot = ClassesRoot(bPerUser);
  const std::u16string strKey = ClassesPath(u"Interface\\" + GuidText(iid));
  LSTATUS st = SetText(hRoot, strKey, nullptr, szName ? szName : u"");
  if (st == ERROR_SUCCESS) {
    st = SetText(hRoot, strKey + u"\\ProxyStubClsid32", nullptr, GuidText(proxyStubClsid).c_str());
  }
  if (st == ERROR_SUCCESS) {
    st = SetText(hRoot, strKey + u"\\TypeLib", nullptr, GuidText(libId).c_str());
  }
  // Version is a named value inside the TypeLib key, next to the library id in the default value;
  // a null version leaves it unwritten.
  if (st == ERROR_SUCCESS && szLibVersion) {
    st = SetText(hRoot, strKey + u"\\TypeLib", u"Version", szLibVersion);
  }
  return FromStatus(st);
}

HRESULT UnregisterInterface(REFIID iid, bool bPerUser) {
  return RemoveTree(ClassesRoot(bPerUser), ClassesPath(u"Interface\\" + GuidText(iid)));
}

}  // namespace jvxwin

extern "C" {

// Finds the class's module in the registry and asks it for the class object. The out pointer is
// cleared before any other check, so the early failures here leave null in it.
HRESULT WINAPI CoGetClassObject(REFCLSID rclsid,
                                DWORD dwClsContext,
                                LPVOID /*pvReserved*/,
                                REFIID riid,
                                LPVOID* ppv) {
  if (!ppv) {
    return E_POINTER;
  }
  *ppv = nullptr;
  // Only in-process servers are handled here; the flag is tested as one bit, so a mask that also
  // allows other contexts passes.
  if (!(dwClsContext & CLSCTX_INPROC_SERVER)) {
    return REGDB_E_CLASSNOTREG;
  }
  std::u16string strServer;
  if (!ReadText(HKEY_CLASSES_ROOT, u"CLSID\\" + GuidText(rclsid) + u"\\InprocServer32", nullptr,
                strServer) ||
      strServer.empty()) {
    return REGDB_E_CLASSNOTREG;
  }
  // The server stays loaded, as the system keeps it until the apartment ends.
  HMODULE h = LoadLibraryExW(strServer.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!h) {
    return CO_E_DLLNOTFOUND;
  }
  auto pfn = JvxProcAddress<PFN_DLLGETCLASSOBJECT>(h, "DllGetClassObject");
  if (!pfn) {
    // With no entry point nothing from the module can be in use, so the reference just taken is
    // given back.
    FreeLibrary(h);
    return CO_E_ERRORINDLL;
  }
  return pfn(rclsid, riid, ppv);
}

HRESULT WINAPI CoCreateInstance(REFCLSID rclsid,
                                LPUNKNOWN pUnkOuter,
                                DWORD dwClsContext,
                                REFIID riid,
                                LPVOID* ppv) {
  if (!ppv) {
    return E_POINTER;
  }
  *ppv = nullptr;
  // The desktop shell's own class, served from its process rather than from a registered module.
  if (IsEqualCLSID(rclsid, CLSID_ShellWindows) && (dwClsContext & CLSCTX_LOCAL_SERVER)) {
    // Decided before the registry path, which would refuse a request for a local server alone as
    // not registered. The shell's object cannot be aggregated, so an outer unknown is an error.
    return pUnkOuter ? CLASS_E_NOAGGREGATION : jvxwin::detail::CreateShellWindows(riid, ppv);
  }
  IClassFactory* pFactory = nullptr;
  HRESULT hr = CoGetClassObject(rclsid, dwClsContext, nullptr, IID_IClassFactory,
                                reinterpret_cast<void**>(&pFactory));
  if (FAILED(hr)) {
    return hr;
  }
  hr = pFactory->CreateInstance(pUnkOuter, riid, ppv);
  // The factory is needed for just this one creation, so its reference is dropped whether
  // CreateInstance succeeded or not.
  pFactory->Release();
  return hr;
}

// Reads the CLSID subkey of the ProgID and parses its text. An unknown ProgID and a malformed id
// both come back as CO_E_CLASSSTRING.
HRESULT WINAPI CLSIDFromProgID(LPCOLESTR lpszProgID, LPCLSID lpclsid) {
  if (!lpszProgID || !lpclsid) {
    return E_INVALIDARG;
  }
  std::u16string text;
  if (!ReadText(HKEY_CLASSES_ROOT, std::u16string(lpszProgID) + u"\\CLSID", nullptr, text)) {
    return CO_E_CLASSSTRING;
  }
  return CLSIDFromString(text.c_str(), lpclsid) == S_OK ? S_OK : CO_E_CLASSSTRING;
}

HRESULT WINAPI ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* lplpszProgID) {
  if (!lplpszProgID) {
    return E_INVALIDARG;
  }
  *lplpszProgID = nullptr;
  std::u16string text;
  if (!ReadText(HKEY_CLASSES_ROOT, u"CLSID\\" + GuidText(clsid) + u"\\ProgID", nullptr, text)) {
    return REGDB_E_CLASSNOTREG;
  }
  // The caller owns the returned text and frees it with CoTaskMemFree. The size counts the
  // terminator: a ProgID of 3 characters takes (3 + 1) * 2 = 8 bytes.
  auto* p = static_cast<LPOLESTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(OLECHAR)));
  if (!p) {
    return E_OUTOFMEMORY;
  }
  std::memcpy(p, text.c_str(), (text.size() + 1) * sizeof(OLECHAR));
  *lplpszProgID = p;
  return S_OK;
}

}  // extern "C"
