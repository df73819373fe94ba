#pragma once
// COM classes in the registry: registration of an in-process class (CLSID, ProgIDs,
// InprocServer32 with its ThreadingModel, TypeLib, Programmable) into the machine's classes or
// the current user's, and activation through it (CoCreateInstance, CLSIDFromProgID).

#include <win/com.h>

namespace jvxwin {

// Writes the class's keys under HKLM\Software\Classes, or HKCU\Software\Classes when bPerUser.
// The class key is written afresh (an old one is removed first). Null texts are not written.
JVXWIN_API HRESULT RegisterComClass(REFCLSID clsid,
                                    LPCWSTR szProgId,
                                    LPCWSTR szVersionIndependentProgId,
                                    LPCWSTR szDescription,
                                    LPCWSTR szThreadingModel,
                                    const GUID* pTypeLib,
                                    bool bProgrammable,
                                    LPCWSTR szModulePath,
                                    bool bPerUser);
// Removes the class key and those ProgID keys that name this class (another class's ProgID of
// the same name is left alone). A class that is not registered is no error.
JVXWIN_API HRESULT UnregisterComClass(REFCLSID clsid,
                                      LPCWSTR szProgId,
                                      LPCWSTR szVersionIndependentProgId,
                                      bool bPerUser);

// The application id: AppID\{appId} with its name, and AppID\<module file name> whose "AppID"
// value names it. Removal takes only the module's entry: the id's own key stays (NoRemove).
JVXWIN_API HRESULT RegisterAppId(REFGUID appId,
                                 LPCWSTR szName,
                                 LPCWSTR szModuleFileName,
                                 bool bPerUser);
JVXWIN_API HRESULT UnregisterAppId(LPCWSTR szModuleFileName, bool bPerUser);

// A type library: TypeLib\{libId}\<major>.<minor> with its help string, FLAGS, HELPDIR and
// <locale in hex>\win64 naming the module. Removal takes that version, and the library's key once
// no version is left. A library that is not registered is no error.
JVXWIN_API HRESULT RegisterTypeLibrary(REFGUID libId,
                                       WORD wMajor,
                                       WORD wMinor,
                                       LCID lcid,
                                       LPCWSTR szHelpString,
                                       LPCWSTR szModulePath,
                                       DWORD dwFlags,
                                       LPCWSTR szHelpDir,
                                       bool bPerUser);
JVXWIN_API HRESULT UnregisterTypeLibrary(REFGUID libId, WORD wMajor, WORD wMinor, bool bPerUser);

// An interface: Interface\{iid} with its name, ProxyStubClsid32 naming the proxy/stub class and
// TypeLib naming the library with its "Version". An interface not registered is no error.
JVXWIN_API HRESULT RegisterInterface(REFIID iid,
                                     LPCWSTR szName,
                                     REFCLSID proxyStubClsid,
                                     REFGUID libId,
                                     LPCWSTR szLibVersion,
                                     bool bPerUser);
JVXWIN_API HRESULT UnregisterInterface(REFIID iid, bool bPerUser);

}  // namespace jvxwin

extern "C" {

// In-process servers only: the InprocServer32 module is loaded (and kept) and asked with
// DllGetClassObject. REGDB_E_CLASSNOTREG when the class has no server. CoCreateInstance also
// reaches the desktop shell's CLSID_ShellWindows (a local server, see shellobj.h).
JVXWIN_API HRESULT WINAPI
CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, LPVOID pvReserved, REFIID riid, LPVOID* ppv);
JVXWIN_API HRESULT WINAPI CoCreateInstance(REFCLSID rclsid,
                                           LPUNKNOWN pUnkOuter,
                                           DWORD dwClsContext,
                                           REFIID riid,
                                           LPVOID* ppv);
JVXWIN_API HRESULT WINAPI CLSIDFromProgID(LPCOLESTR lpszProgID, LPCLSID lpclsid);
JVXWIN_API HRESULT WINAPI ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* lplpszProgID);

}  // extern "C"
