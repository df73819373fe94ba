#pragma once
// Interfaces of the COM test server (comTest64.dll), shared by the server and the tests.

#include <win/atl.h>

JVX_DEFINE_GUID(CLSID_TestGreeter, "6A0F3E21-7C55-4B8E-9D1A-2F4C8B6E0A01");
JVX_DEFINE_GUID(CLSID_TestThing, "6A0F3E21-7C55-4B8E-9D1A-2F4C8B6E0A02");
JVX_DEFINE_GUID(CLSID_TestBroken, "6A0F3E21-7C55-4B8E-9D1A-2F4C8B6E0A03");
JVX_DEFINE_GUID(CLSID_TestNotInTable, "6A0F3E21-7C55-4B8E-9D1A-2F4C8B6E0AFF");
JVX_DEFINE_GUID(LIBID_TestLib, "6A0F3E21-7C55-4B8E-9D1A-2F4C8B6E0A10");

// Events of the greeter, a dispatch interface.
JVX_DEFINE_GUID(DIID_ITestGreeterEvents, "6A0F3E21-7C55-4B8E-9D1A-2F4C8B6E0A20");
#define DISPID_TESTEVENT_GREETED 1  // (LONG count, BSTR text, VARIANT_BOOL loud)
#define DISPID_TESTEVENT_CLOSING 2  // (VARIANT_BOOL* cancel)
#define DISPID_TESTEVENT_UNBOUND 3  // no handler in the sink map

JVX_DECLARE_IID(ITestGreeter, "6A0F3E21-7C55-4B8E-9D1A-2F4C8B6E0A30");
struct ITestGreeter : IUnknown {
  // "Hello, <name>" and one Greeted event (count, the greeting, loud).
  STDMETHOD(Greet)(BSTR bstrName, VARIANT_BOOL bLoud, BSTR* pbstrGreeting) PURE;
  // A Closing event; S_FALSE when a sink cancelled.
  STDMETHOD(Close)() PURE;
  // An event that no sink handles.
  STDMETHOD(Ping)() PURE;

 protected:
  ~ITestGreeter() = default;
};

JVX_DECLARE_IID(ITestThing, "6A0F3E21-7C55-4B8E-9D1A-2F4C8B6E0A31");
struct ITestThing : IDispatch {
  STDMETHOD(Add)(LONG a, LONG b, LONG* pResult) PURE;                           // DISPID 1
  STDMETHOD(get_Name)(BSTR* pbstrName) PURE;                                    // DISPID 2
  STDMETHOD(put_Name)(BSTR bstrName) PURE;                                      // DISPID 2
  STDMETHOD(Describe)(LONGLONG hWnd, IDispatch* pOther, BSTR* pbstrText) PURE;  // DISPID 3

 protected:
  ~ITestThing() = default;
};

// Exported by the server for the tests.
extern "C" {
typedef LONG(WINAPI* PFN_TESTCOMATTACHCOUNT)();
}
