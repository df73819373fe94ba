// The COM test server loaded as the product loads its servers: LoadLibraryW, then
// GetProcAddress("DllGetClassObject"), then IClassFactory::CreateInstance.

#include <win/atl.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "comlib/TestComInterfaces.h"

using namespace jvxwin;

namespace {

// Loads a COM server DLL, fetches its two exports and checks the behaviour a client sees: class
// factories, interface queries, object lifetime, aggregation, calls by name and events. Tests get
// objects through Create, which goes through Factory and so through DllGetClassObject.
// DllCanUnloadNow serves as the leak detector: it is asked within tests and again in TearDown, so
// a test must let go of its objects, locks and connections before it ends. Listener objects record
// the events they receive as text, which lets order and arguments be compared at once.
typedef HRESULT(WINAPI* PFN_DLLGETCLASSOBJECT)(REFCLSID, REFIID, LPVOID*);
typedef HRESULT(WINAPI* PFN_DLLCANUNLOADNOW)();

std::u16string ServerPath() {
  // With Windows separators, as the product writes paths.
  std::string s = JVX_TEST_BINARY_DIR "/comtest/comTest64.dll";
  std::u16string w(s.begin(), s.end());
  for (char16_t& c : w) {
    if (c == u'/') {
      c = u'\\';
    }
  }
  return w;
}

class ComServer : public ::testing::Test {
 protected:
  // The module must be loaded before the exports are looked up, and both pointers are required
  // because the helpers and TearDown call them without a check.
  void SetUp() override {
    m_hModule = LoadLibraryW(ServerPath().c_str());
    ASSERT_NE(m_hModule, nullptr) << GetLastError();
    m_pfnGetClassObject = JvxProcAddress<PFN_DLLGETCLASSOBJECT>(m_hModule, "DllGetClassObject");
    m_pfnCanUnloadNow = JvxProcAddress<PFN_DLLCANUNLOADNOW>(m_hModule, "DllCanUnloadNow");
    ASSERT_NE(m_pfnGetClassObject, nullptr);
    ASSERT_NE(m_pfnCanUnloadNow, nullptr);
  }
  void TearDown() override {
    // TearDown also runs after a failed assertion in SetUp, so a module that did not load is
    // skipped.
    if (m_hModule) {
      // This must be asked before FreeLibrary, while the function's code is still mapped. The test
      // body's smart pointers are already destroyed by now, so S_FALSE points to a reference or
      // lock that was never given back.
      EXPECT_EQ(m_pfnCanUnloadNow(), S_OK) << "objects or locks left behind";
      EXPECT_TRUE(FreeLibrary(m_hModule));
    }
  }

  // Returns an empty pointer on failure. It uses EXPECT because the fatal ASSERT macros cannot be
  // used in a function that returns a value, so callers check the result themselves.
  CComPtr<IClassFactory> Factory(REFCLSID clsid) {
    CComPtr<IClassFactory> sp;
    EXPECT_EQ(m_pfnGetClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&sp)), S_OK);
    return sp;
  }

  // The interface id is derived from the template argument, so the id requested and the pointer
  // type cannot disagree. The factory is released on return and the object lives on without it. A
  // failure is recorded and gives an empty pointer.
  template <class I>
  CComPtr<I> Create(REFCLSID clsid) {
    CComPtr<IClassFactory> spFactory = Factory(clsid);
    CComPtr<I> sp;
    if (spFactory) {
      EXPECT_EQ(spFactory->CreateInstance(nullptr, JVX_UUIDOF(I), reinterpret_cast<void**>(&sp)),
                S_OK);
    }
    return sp;
  }

  HMODULE m_hModule = nullptr;
  // Both function pointers point into the module and are valid only while m_hModule is loaded.
  PFN_DLLGETCLASSOBJECT m_pfnGetClassObject = nullptr;
  PFN_DLLCANUNLOADNOW m_pfnCanUnloadNow = nullptr;
};

TEST_F(ComServer, CreatesThroughTheClassFactory) {
  CComPtr<ITestGreeter> spGreeter = Create<ITestGreeter>(CLSID_TestGreeter);
  ASSERT_TRUE(spGreeter);
  CComBSTR greeting;
  ASSERT_EQ(spGreeter->Greet(CComBSTR(u"world"), VARIANT_FALSE, &greeting), S_OK);
  EXPECT_TRUE(greeting == u"Hello, world");
}

TEST_F(ComServer, QueryInterfaceFollowsTheRules) {
  CComPtr<ITestGreeter> spGreeter = Create<ITestGreeter>(CLSID_TestGreeter);
  ASSERT_TRUE(spGreeter);

  // Identity: IUnknown from any interface is the same pointer.
  CComPtr<IConnectionPointContainer> spContainer;
  ASSERT_EQ(spGreeter->QueryInterface(&spContainer), S_OK);
  // COM promises a stable pointer for IUnknown alone, so identity is compared through it and not
  // through the other interfaces.
  CComPtr<IUnknown> a, b;
  ASSERT_EQ(spGreeter->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a)), S_OK);
  ASSERT_EQ(spContainer->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b)), S_OK);
  EXPECT_EQ(a.p, b.p);
  // Reflexive and symmetric.
  CComPtr<ITestGreeter> spAgain;
  ASSERT_EQ(spContainer->QueryInterface(&spAgain), S_OK);
  EXPECT_EQ(spAgain.p, spGreeter.p);

  // An interface the object lacks: E_NOINTERFACE and a null out pointer; no out pointer at all:
  // E_POINTER.
  void* pv = reinterpret_cast<void*>(1);
  // The out pointer starts non-null, which makes the null check below meaningful.
  EXPECT_EQ(spGreeter->QueryInterface(IID_IDispatch, &pv), E_NOINTERFACE);
  EXPECT_EQ(pv, nullptr);
  EXPECT_EQ(spGreeter->QueryInterface(IID_ITestGreeter, nullptr), E_POINTER);

  // Each successful query adds one reference.
  const ULONG before = spGreeter->AddRef();
  spGreeter->Release();
  ITestGreeter* pExtra = nullptr;
  ASSERT_EQ(spGreeter->QueryInterface(&pExtra), S_OK);
  EXPECT_EQ(spGreeter->AddRef(), before + 1);
  spGreeter->Release();
  // A raw pointer has no owner to release it; without this line the unload check in TearDown would
  // fail.
  pExtra->Release();
}

TEST_F(ComServer, FactoryErrors) {
  CComPtr<IClassFactory> spNone;
  // The id belongs to a class the server does not offer, so the refusal comes from the class
  // lookup, before any factory exists.
  EXPECT_EQ(m_pfnGetClassObject(CLSID_TestNotInTable, IID_IClassFactory,
                                reinterpret_cast<void**>(&spNone)),
            CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(spNone.p, nullptr);
  EXPECT_EQ(m_pfnGetClassObject(CLSID_TestGreeter, IID_IClassFactory, nullptr), E_POINTER);

  CComPtr<IClassFactory> spFactory = Factory(CLSID_TestGreeter);
  ASSERT_TRUE(spFactory);
  EXPECT_EQ(spFactory->CreateInstance(nullptr, IID_ITestGreeter, nullptr), E_POINTER);
  // A query that the new object cannot answer: the object goes again, the error comes back.
  void* pv = reinterpret_cast<void*>(1);
  EXPECT_EQ(spFactory->CreateInstance(nullptr, IID_ITestThing, &pv), E_NOINTERFACE);
  EXPECT_EQ(pv, nullptr);
  // spFactory is still held, but a factory does not keep the module busy. S_OK therefore shows
  // that the object made for the failed query was destroyed.
  EXPECT_EQ(m_pfnCanUnloadNow(), S_OK);

  // Failed construction leaves nothing behind.
  CComPtr<IClassFactory> spBroken = Factory(CLSID_TestBroken);
  // Getting the factory works even for this class; the failure comes only when it constructs an
  // object, and its error code must reach the caller unchanged.
  ASSERT_TRUE(spBroken);
  pv = reinterpret_cast<void*>(1);
  EXPECT_EQ(spBroken->CreateInstance(nullptr, IID_ITestGreeter, &pv), E_ABORT);
  EXPECT_EQ(pv, nullptr);
  EXPECT_EQ(m_pfnCanUnloadNow(), S_OK);
}

TEST_F(ComServer, CanUnloadFollowsObjectsAndLocks) {
  EXPECT_EQ(m_pfnCanUnloadNow(), S_OK);
  CComPtr<IClassFactory> spFactory = Factory(CLSID_TestThing);
  ASSERT_TRUE(spFactory);
  EXPECT_EQ(m_pfnCanUnloadNow(), S_OK);  // a class factory alone does not hold the module

  CComPtr<ITestThing> spThing;
  ASSERT_EQ(spFactory->CreateInstance(nullptr, IID_ITestThing, reinterpret_cast<void**>(&spThing)),
            S_OK);
  CComPtr<ITestThing> spSecond;
  // Two objects show that the module counts them instead of keeping a flag: after the first
  // release one is left and the answer is still S_FALSE.
  ASSERT_EQ(spFactory->CreateInstance(nullptr, IID_ITestThing, reinterpret_cast<void**>(&spSecond)),
            S_OK);
  EXPECT_EQ(m_pfnCanUnloadNow(), S_FALSE);
  spThing.Release();
  EXPECT_EQ(m_pfnCanUnloadNow(), S_FALSE);
  spSecond.Release();
  EXPECT_EQ(m_pfnCanUnloadNow(), S_OK);

  // A lock keeps the module busy with no object alive, and must be undone by a matching FALSE
  // call.
  ASSERT_EQ(spFactory->LockServer(TRUE), S_OK);
  EXPECT_EQ(m_pfnCanUnloadNow(), S_FALSE);
  ASSERT_EQ(spFactory->LockServer(FALSE), S_OK);
  EXPECT_EQ(m_pfnCanUnloadNow(), S_OK);
}

// An outer object that aggregates a CTestThing: it hands out the inner object's ITestThing.
class COuter final : public IUnknown {
 public:
  // Starts at 1 for the test that holds the object on the stack. It is public so the test can read
  // the count directly.
  ULONG m_nRef = 1;
  // The inner object's own IUnknown, whose references do not count on the outer object. Releasing
  // it is what ends the inner object.
  CComPtr<IUnknown> m_spInner;

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IUnknown)) {
      *ppv = static_cast<IUnknown*>(this);
      // A pointer handed out carries a reference that the caller must release.
      AddRef();
      return S_OK;
    }
    // Passed on without an AddRef here, since the inner object's ITestThing counts on this object
    // by itself. The null check covers queries made before the inner object has been stored.
    if (IsEqualIID(riid, IID_ITestThing) && m_spInner) {
      return m_spInner->QueryInterface(riid, ppv);
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_nRef; }
  // Reaching zero deletes nothing, because the object is not on the heap.
  STDMETHODIMP_(ULONG) Release() override { return --m_nRef; }  // lives on the stack
};

TEST_F(ComServer, AggregationRules) {
  COuter outer;
  void* pv = reinterpret_cast<void*>(1);
  // Not aggregatable.
  EXPECT_EQ(Factory(CLSID_TestGreeter)->CreateInstance(&outer, IID_IUnknown, &pv),
            CLASS_E_NOAGGREGATION);
  EXPECT_EQ(pv, nullptr);
  // Aggregatable, but only its inner IUnknown may be asked for.
  CComPtr<IClassFactory> spFactory = Factory(CLSID_TestThing);
  pv = reinterpret_cast<void*>(1);
  // When an outer object is given, COM allows only IUnknown to be requested, since the outer
  // object needs the inner one's own IUnknown to control its lifetime.
  EXPECT_EQ(spFactory->CreateInstance(&outer, IID_ITestThing, &pv), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(pv, nullptr);

  ASSERT_EQ(
      spFactory->CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(&outer.m_spInner)),
      S_OK);
  EXPECT_EQ(m_pfnCanUnloadNow(), S_FALSE);
  {
    // The inner object's interfaces count on the outer object and answer its identity.
    CComPtr<ITestThing> spThing;
    ASSERT_EQ(outer.QueryInterface(IID_ITestThing, reinterpret_cast<void**>(&spThing)), S_OK);
    // One reference from the start and one for spThing. Had the inner object counted it privately,
    // this would still be 1.
    EXPECT_EQ(outer.m_nRef, 2u);
    CComPtr<IUnknown> spIdentity;
    ASSERT_EQ(spThing->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&spIdentity)), S_OK);
    // A client holding the inner interface must not be able to tell the two objects apart, so the
    // query for IUnknown ends at the outer object.
    EXPECT_EQ(spIdentity.p, static_cast<IUnknown*>(&outer));
    LONG sum = 0;
    EXPECT_EQ(spThing->Add(2, 3, &sum), S_OK);
    EXPECT_EQ(sum, 5);
  }
  EXPECT_EQ(outer.m_nRef, 1u);
  // The inner object has to go before the module can report S_OK; the outer object belongs to the
  // test and does not count there.
  outer.m_spInner.Release();
  EXPECT_EQ(m_pfnCanUnloadNow(), S_OK);
}

TEST_F(ComServer, DualInterfaceByName) {
  CComPtr<ITestThing> spThing = Create<ITestThing>(CLSID_TestThing);
  ASSERT_TRUE(spThing);
  CComQIPtr<IDispatch> spDisp(spThing.p);
  ASSERT_TRUE(spDisp);

  CComVariant result;
  // The name is in lower case here and capitalised in the next call; both must find the same
  // method.
  ASSERT_EQ(DispatchInvoke(spDisp, u"add", DISPATCH_METHOD, &result, 40, 2), S_OK);
  EXPECT_EQ(result.vt, VT_I4);
  EXPECT_EQ(result.lVal, 42);
  // Arguments convert as automation converts them.
  ASSERT_EQ(DispatchInvoke(spDisp, u"Add", DISPATCH_METHOD, &result, u"5", true), S_OK);
  // The text "5" becomes 5 and true becomes VARIANT_TRUE, which is -1, so the sum is 4.
  EXPECT_EQ(result.lVal, 4);

  ASSERT_EQ(DispatchGetProperty(spDisp, u"Name", &result), S_OK);
  EXPECT_EQ(result.vt, VT_BSTR);
  EXPECT_EQ(std::u16string(result.bstrVal), u"thing");
  // The value is written through IDispatch and read back through the vtable, which shows that both
  // routes reach the same object state.
  ASSERT_EQ(DispatchPutProperty(spDisp, u"Name", u"renamed"), S_OK);
  CComBSTR name;
  ASSERT_EQ(spThing->get_Name(&name), S_OK);
  EXPECT_TRUE(name == u"renamed");

  // 1 << 40 does not fit in 32 bits, so the full number in the text below proves the argument was
  // not cut down on the way.
  ASSERT_EQ(DispatchInvoke(spDisp, u"Describe", DISPATCH_METHOD, &result, LONGLONG{1} << 40,
                           static_cast<IDispatch*>(spDisp)),
            S_OK);
  EXPECT_EQ(std::u16string(result.bstrVal), u"1099511627776 with object");

  DISPID id = 0;
  EXPECT_EQ(DispatchIdOfName(spDisp, u"Subtract", &id), DISP_E_UNKNOWNNAME);
  // id starts at 0, so finding DISPID_UNKNOWN shows that the failed lookup wrote it.
  EXPECT_EQ(id, DISPID_UNKNOWN);
  EXPECT_EQ(DispatchInvoke(spDisp, u"Add", DISPATCH_METHOD, &result, 1), DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(DispatchInvokeId(spDisp, 99, DISPATCH_METHOD, &result), DISP_E_MEMBERNOTFOUND);

  // A bad argument is reported with its index in rgvarg (the arguments sit last first).
  CComVariant args[2] = {CComVariant(u"not a number"), CComVariant(1)};
  // The last parameter comes first, so args[0], the text, is the second number to add and args[1]
  // is the first.
  DISPPARAMS params = {args, nullptr, 2, 0};
  // Preset to 99 because the expected index is 0, which an untouched zero would match by accident.
  UINT argErr = 99;
  EXPECT_EQ(spDisp->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, &argErr),
            DISP_E_TYPEMISMATCH);
  EXPECT_EQ(argErr, 0u);
  // Out parameters can also come by reference.
  LONG sum = 0;
  VARIANT byref[3];
  // A plain VARIANT has no constructor and starts with undefined contents. The other two elements
  // are overwritten whole by assignment, and integers own nothing, so no VariantClear is needed.
  VariantInit(&byref[0]);
  byref[0].vt = VT_BYREF | VT_I4;
  byref[0].plVal = &sum;
  // In reversed order element 0 is the out parameter, element 1 the second number and element 2
  // the first: 22 + 20 = 42. The result pointer is null, so the sum can arrive only through plVal.
  byref[1] = CComVariant(20);
  byref[2] = CComVariant(22);
  DISPPARAMS three = {byref, nullptr, 3, 0};
  EXPECT_EQ(spDisp->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &three, nullptr, nullptr, nullptr),
            S_OK);
  EXPECT_EQ(sum, 42);
}

// A listener with an event-sink helper bound to the greeter's event interface.
class CListener : public CDispEventSink<1, CListener, &DIID_ITestGreeterEvents> {
 public:
  using Sink = CDispEventSink<1, CListener, &DIID_ITestGreeterEvents>;

  // Ties an event's dispatch id to a member function. The 1 in the entries must match the first
  // template argument of the base class, and the interface id must match the third.
  JVX_BEGIN_SINK_MAP(CListener)
  JVX_SINK_ENTRY(1, DIID_ITestGreeterEvents, DISPID_TESTEVENT_GREETED, &CListener::OnGreeted)
  JVX_SINK_ENTRY(1, DIID_ITestGreeterEvents, DISPID_TESTEVENT_CLOSING, &CListener::OnClosing)
  JVX_END_SINK_MAP()

  HRESULT OnGreeted(LONG nCount, BSTR bstrText, VARIANT_BOOL bLoud) {
    // Takes the length from the BSTR itself and narrows each character, which suits the ASCII
    // texts used here. The first greeting gives "1|Hello, Ann|loud".
    m_vecEvents.push_back(std::to_string(nCount) + "|" +
                          std::string(bstrText, bstrText + SysStringLen(bstrText)) + "|" +
                          (bLoud ? "loud" : "quiet"));
    return S_OK;
  }
  // The answer travels back through the pointer, and this handler returns void where OnGreeted
  // returns an HRESULT; the sink map takes both forms.
  void OnClosing(VARIANT_BOOL* pCancel) {
    m_vecEvents.push_back("closing");
    *pCancel = m_bCancel ? VARIANT_TRUE : VARIANT_FALSE;
  }

  std::vector<std::string> m_vecEvents;
  // The answer OnClosing gives; setting it makes the greeter's Close return S_FALSE.
  bool m_bCancel = false;
};

TEST_F(ComServer, EventsReachTheSinkWithArgumentsInOrder) {
  CComPtr<ITestGreeter> spGreeter = Create<ITestGreeter>(CLSID_TestGreeter);
  ASSERT_TRUE(spGreeter);
  CListener listener;
  ASSERT_EQ(listener.DispEventAdvise(spGreeter), S_OK);
  EXPECT_EQ(listener.DispEventAdvise(spGreeter), E_FAIL);  // advising twice fails

  CComBSTR out;
  ASSERT_EQ(spGreeter->Greet(CComBSTR(u"Ann"), VARIANT_TRUE, &out), S_OK);
  ASSERT_EQ(spGreeter->Greet(CComBSTR(u"Bo"), VARIANT_FALSE, &out), S_OK);
  EXPECT_EQ(spGreeter->Ping(), S_OK);  // not in the sink map: ignored
  EXPECT_EQ(spGreeter->Close(), S_OK);
  listener.m_bCancel = true;
  EXPECT_EQ(spGreeter->Close(), S_FALSE);  // the sink wrote through the by-reference argument
  // Two greetings and two closings make four entries. Ping adds none, and the cancelled Close is
  // still recorded.
  EXPECT_EQ(
      listener.m_vecEvents,
      (std::vector<std::string>{"1|Hello, Ann|loud", "2|Hello, Bo|quiet", "closing", "closing"}));

  ASSERT_EQ(listener.DispEventUnadvise(), S_OK);
  EXPECT_EQ(listener.DispEventUnadvise(), CONNECT_E_NOCONNECTION);
  ASSERT_EQ(spGreeter->Greet(CComBSTR(u"Cy"), VARIANT_FALSE, &out), S_OK);
  // Still four: the greeting after the unadvise succeeded but did not reach the listener.
  EXPECT_EQ(listener.m_vecEvents.size(), 4u);
  // After unadvising, the sink can be advised again.
  ASSERT_EQ(listener.DispEventAdvise(spGreeter), S_OK);
  // The listener is a local destroyed before spGreeter, so the test ends with no connection open
  // to it.
  ASSERT_EQ(listener.DispEventUnadvise(), S_OK);
}

TEST_F(ComServer, ConnectionPointCookiesAndRefusals) {
  CComPtr<ITestGreeter> spGreeter = Create<ITestGreeter>(CLSID_TestGreeter);
  ASSERT_TRUE(spGreeter);
  CComQIPtr<IConnectionPointContainer> spContainer(spGreeter.p);
  ASSERT_TRUE(spContainer);
  CComPtr<IConnectionPoint> spPoint;
  // The container finds points by event interface; an ordinary interface has none.
  EXPECT_EQ(spContainer->FindConnectionPoint(IID_ITestThing, &spPoint), CONNECT_E_NOCONNECTION);
  ASSERT_EQ(spContainer->FindConnectionPoint(DIID_ITestGreeterEvents, &spPoint), S_OK);
  IID iid{};
  ASSERT_EQ(spPoint->GetConnectionInterface(&iid), S_OK);
  EXPECT_TRUE(IsEqualIID(iid, DIID_ITestGreeterEvents));

  CListener one, two;
  DWORD c1 = 0, c2 = 0;
  // Advising on the point directly, not through DispEventAdvise, leaves the cookies with the test,
  // which needs them to end each connection separately.
  ASSERT_EQ(spPoint->Advise(one.GetSinkDispatch(), &c1), S_OK);
  ASSERT_EQ(spPoint->Advise(two.GetSinkDispatch(), &c2), S_OK);
  EXPECT_NE(c1, c2);
  // A sink that does not answer the event interface is refused.
  CComPtr<ITestThing> spThing = Create<ITestThing>(CLSID_TestThing);
  // Starts non-zero so that 0 afterwards shows the refused call cleared the cookie. The object
  // passed does implement IDispatch, but that alone is not enough.
  DWORD c3 = 7;
  EXPECT_EQ(spPoint->Advise(spThing, &c3), CONNECT_E_CANNOTCONNECT);
  EXPECT_EQ(c3, 0u);

  CComBSTR out;
  spGreeter->Greet(CComBSTR(u"both"), VARIANT_FALSE, &out);
  EXPECT_EQ(one.m_vecEvents.size(), 1u);
  EXPECT_EQ(two.m_vecEvents.size(), 1u);
  ASSERT_EQ(spPoint->Unadvise(c1), S_OK);
  EXPECT_EQ(spPoint->Unadvise(c1), CONNECT_E_NOCONNECTION);
  // With the first cookie gone, the first listener stays at one event while the second goes to
  // two, so ending one connection leaves the other working.
  spGreeter->Greet(CComBSTR(u"second"), VARIANT_FALSE, &out);
  EXPECT_EQ(one.m_vecEvents.size(), 1u);
  EXPECT_EQ(two.m_vecEvents.size(), 2u);
  ASSERT_EQ(spPoint->Unadvise(c2), S_OK);
}

}  // namespace
