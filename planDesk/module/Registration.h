#pragma once
// What the module registers besides its classes: the application id, the type library and the
// interfaces of its proxy/stub code, under the machine's or the current user's classes.

#include <win/types.h>

HRESULT RegisterAppId(bool bPerUser);
// The application id's own key stays, as its script marks it; only the module's entry goes.
HRESULT UnregisterAppId(bool bPerUser);
HRESULT RegisterTypeLibrary(LPCWSTR szModulePath, bool bPerUser);
HRESULT UnregisterTypeLibrary(bool bPerUser);
HRESULT RegisterProxyInterfaces(bool bPerUser);
HRESULT UnregisterProxyInterfaces(bool bPerUser);
