// A small in-process COM server for the tests: a greeter that fires events, a dual object
// that can be aggregated, and a class whose construction fails.

#include <cstdlib>
#include <string>

#include "TestComInterfaces.h"

// Exports the entry points below by name even when the build hides symbols by default.
#define JVXWIN_TESTCOM_API __attribute__((visibility("default")))

using namespace jvxwin;

namespace {

// The exported functions for class objects, unloading and registration all forward to this one
// object, so a setting made in one call, such as the per-user flag, is still there for the next.
CComModule g_module;
// Counts process attaches only. Loading an already loaded module again brings no new attach, so
// the count shows whether the module was really initialised twice.
LONG g_nAttach = 0;

class CTestGreeter : public CComObjectRoot,
                     public CComCoClass<CTestGreeter, &CLSID_TestGreeter>,
                     public ITestGreeter,
                     public CConnectionPointContainerImpl<CTestGreeter> {
 public:
  JVX_DECLARE_NOT_AGGREGATABLE(CTestGreeter)
  JVX_DECLARE_REGISTRATION(u"comTest.Greeter.1",
                           u"comTest.Greeter",
                           u"Greeter Class",
                           u"Apartment",
                           &LIBID_TestLib,
                           false)

  JVX_BEGIN_COM_MAP(CTestGreeter)
  JVX_COM_INTERFACE_ENTRY(ITestGreeter)
  JVX_COM_INTERFACE_ENTRY(IConnectionPointContainer)
  JVX_END_COM_MAP()

  HRESULT FinalConstruct() {
    // Greet, Close and Ping use this pointer without a null check, so it must be set before any of
    // them can run.
    m_pEvents = AddConnectionPoint(DIID_ITestGreeterEvents);
    return S_OK;
  }

  STDMETHODIMP Greet(BSTR bstrName, VARIANT_BOOL bLoud, BSTR* pbstrGreeting) override {
    if (!pbstrGreeting) {
      return E_POINTER;
    }
    CComBSTR text(u"Hello, ");
    // COM lets a null BSTR stand for an empty string, so a null name is accepted here and not
    // reported as an error.
    text += bstrName ? bstrName : u"";
    *pbstrGreeting = text.Copy();
    // Raised before the event fires, so the first greeting reports 1. A call rejected for a null
    // out pointer is not counted.
    ++m_nGreeted;
    // Arguments in their natural order; the helper passes them to COM last first.
    m_pEvents->FireDispatch(DISPID_TESTEVENT_GREETED, static_cast<int>(m_nGreeted), text,
                            bLoud != VARIANT_FALSE);
    return S_OK;
  }

  // The sinks get a pointer to the local bCancel, which is valid only until this method returns.
  // If nobody writes to it, it stays VARIANT_FALSE and the result is S_OK. S_FALSE is also a
  // success code, so callers must compare for it; SUCCEEDED cannot tell the two apart.
  STDMETHODIMP Close() override {
    VARIANT_BOOL bCancel = VARIANT_FALSE;
    VARIANT ref;
    VariantInit(&ref);
    ref.vt = VT_BYREF | VT_BOOL;
    ref.pboolVal = &bCancel;
    m_pEvents->FireDispatch(DISPID_TESTEVENT_CLOSING, ref);
    return bCancel ? S_FALSE : S_OK;
  }

  // Passes on the result of firing the event, which Greet and Close ignore.
  STDMETHODIMP Ping() override { return m_pEvents->FireDispatch(DISPID_TESTEVENT_UNBOUND, 7); }

 private:
  CConnectionPoint* m_pEvents = nullptr;
  LONG m_nGreeted = 0;
};

// Callers reach the methods through the vtable or through the dispatch map. Both Name accessors
// share DISPID 2, so the kind of invoke, get or put, picks between them.
class CTestThing : public CComObjectRoot,
                   public CComCoClass<CTestThing, &CLSID_TestThing>,
                   public IDispatchImpl<CTestThing, ITestThing> {
 public:
  JVX_DECLARE_AGGREGATABLE(CTestThing)

  JVX_BEGIN_COM_MAP(CTestThing)
  JVX_COM_INTERFACE_ENTRY(ITestThing)
  JVX_COM_INTERFACE_ENTRY(IDispatch)
  JVX_END_COM_MAP()

  JVX_BEGIN_DISPATCH_MAP(CTestThing)
  JVX_DISPATCH_METHOD(ITestThing, 1, Add)
  JVX_DISPATCH_PROPGET(ITestThing, 2, Name, get_Name)
  JVX_DISPATCH_PROPPUT(ITestThing, 2, Name, put_Name)
  JVX_DISPATCH_METHOD(ITestThing, 3, Describe)
  JVX_END_DISPATCH_MAP()

  STDMETHODIMP Add(LONG a, LONG b, LONG* pResult) override {
    if (!pResult) {
      return E_POINTER;
    }
    *pResult = a + b;
    return S_OK;
  }
  STDMETHODIMP get_Name(BSTR* pbstrName) override { return m_strName.CopyTo(pbstrName); }
  STDMETHODIMP put_Name(BSTR bstrName) override {
    m_strName = bstrName;
    return S_OK;
  }
  STDMETHODIMP Describe(LONGLONG hWnd, IDispatch* pOther, BSTR* pbstrText) override {
    if (!pbstrText) {
      return E_POINTER;
    }
    // pOther is only tested for null, never called: 42 with a null pOther gives "42 alone". The
    // text is plain ASCII, so widening it char by char to UTF-16 is correct.
    const std::string s = std::to_string(hWnd) + (pOther ? " with object" : " alone");
    *pbstrText = CComBSTR(std::u16string(s.begin(), s.end()).c_str()).Detach();
    return S_OK;
  }

 private:
  CComBSTR m_strName{u"thing"};
};

class CTestBroken : public CComObjectRoot,
                    public CComCoClass<CTestBroken, &CLSID_TestBroken>,
                    public ITestGreeter {
 public:
  JVX_BEGIN_COM_MAP(CTestBroken)
  JVX_COM_INTERFACE_ENTRY(ITestGreeter)
  JVX_END_COM_MAP()

  HRESULT FinalConstruct() { return E_ABORT; }
  // These stubs only implement the pure virtual methods, so that the class can be instantiated at
  // all.
  STDMETHODIMP Greet(BSTR, VARIANT_BOOL, BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP Close() override { return E_NOTIMPL; }
  STDMETHODIMP Ping() override { return E_NOTIMPL; }
};

// CLSID_TestNotInTable has no entry here, which leaves it as a class ID this server does not
// offer.
JVX_OBJECT_ENTRY_AUTO(CLSID_TestGreeter, CTestGreeter);
JVX_OBJECT_ENTRY_AUTO(CLSID_TestThing, CTestThing);
JVX_OBJECT_ENTRY_AUTO(CLSID_TestBroken, CTestBroken);

}  // namespace

extern "C" {

JVXWIN_TESTCOM_API BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID) {
  if (dwReason == DLL_PROCESS_ATTACH) {
    ++g_nAttach;
    g_module.SetModuleInstance(hInstance);
  } else if (dwReason == DLL_PROCESS_DETACH) {
    // Seen by the tests after the module is gone.
    const char* old = std::getenv("JVX_COMTEST_DETACHED");
    // An unset variable counts as 0, so the first detach stores "1" and the next one "2". The
    // count lives in the environment because g_nAttach goes away with the module.
    const int n = old ? std::atoi(old) : 0;
    setenv("JVX_COMTEST_DETACHED", std::to_string(n + 1).c_str(), 1);
  }
  return TRUE;
}

JVXWIN_TESTCOM_API HRESULT WINAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  return g_module.DllGetClassObject(rclsid, riid, ppv);
}

JVXWIN_TESTCOM_API HRESULT WINAPI DllCanUnloadNow() {
  return g_module.DllCanUnloadNow();
}

JVXWIN_TESTCOM_API HRESULT WINAPI DllRegisterServer() {
  return g_module.RegisterServer();
}

JVXWIN_TESTCOM_API HRESULT WINAPI DllUnregisterServer() {
  return g_module.UnregisterServer();
}

// "user" (without case) switches to per-user registration; a failed registration is undone.
JVXWIN_TESTCOM_API HRESULT WINAPI DllInstall(BOOL bInstall, LPCWSTR pszCmdLine) {
  // Set before the branch so that install and uninstall work on the same scope. The whole string
  // must match: "USER" does, "user x" does not. Each call overwrites the flag, and a later
  // DllRegisterServer uses whatever was set last.
  g_module.m_bPerUserRegistration =
      pszCmdLine && CompareStringOrdinal(pszCmdLine, -1, u"user", -1, TRUE) == CSTR_EQUAL;
  if (!bInstall) {
    return g_module.UnregisterServer();
  }
  const HRESULT hr = g_module.RegisterServer();
  // The result of the undo is dropped, so the caller sees the error that made the registration
  // fail.
  if (FAILED(hr)) {
    g_module.UnregisterServer();
  }
  return hr;
}

JVXWIN_TESTCOM_API LONG WINAPI TestComAttachCount() {
  return g_nAttach;
}

}  // extern "C"
