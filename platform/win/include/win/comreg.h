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
