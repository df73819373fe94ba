// planDesk64.dll as the mail add-in loads it: the class objects, aggregation, the lock count,
// registration, and the user-profile and instant-meeting objects through their interfaces.

#include <common/ClientRequests.h>
#include <gtest/gtest.h>
#include <json/json.h>
#include <win/atl.h>
#include <win/comreg.h>
#include <win/dialog.h>
#include <win/module.h>
#include <win/prefix.h>
#include <win/registry.h>
#include <win/utf.h>

#include <string>
#include <vector>

#include "ActionTestSupport.h"
#include "ServiceTestSupport.h"
#include "common/Base64Decode.h"
#include "planDesk/planDesk.h"
#include "scheduler/SharedFunctions.h"

namespace moduletest {
namespace {

// Drives a COM server DLL from outside, through its exports, class factories and interfaces. Both
// fixtures look the exports up by name and ask DllCanUnloadNow in teardown, so a test has to give
// back its objects and server locks before its body ends. The module handle is shared for the life
// of the process, so what the module keeps in memory can outlive a single test. Tests that install
// for the current user uninstall again as their last steps. The closing fixture runs a whole
// scheduling call against a started client and compares what that client received.
typedef HRESULT(WINAPI* GetClassObjectFn)(REFCLSID, REFIID, LPVOID*);
typedef HRESULT(WINAPI* CanUnloadFn)();
typedef HRESULT(WINAPI* RegisterFn)();
typedef HRESULT(WINAPI* InstallFn)(BOOL, LPCWSTR);

// A sink that counts the references the server holds on it.
class CCountingSink : public IToviSchedulerSink {
 public:
  // Answers only the two interfaces the sink really has, so a server that asks for anything else
  // gets E_NOINTERFACE and a null pointer, as COM requires.
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IToviSchedulerSink)) {
      *ppv = static_cast<IToviSchedulerSink*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_nRef; }
  // Does not delete at zero: the tests keep the sink on the stack and read the count after the
  // server has let go.
  STDMETHODIMP_(ULONG) Release() override { return --m_nRef; }
  STDMETHODIMP Notify(SINK_TYPE, BSTR) override { return S_OK; }
  // Starts at 0, not 1, so the value is exactly the number of references taken by others: 1 after
  // a first Advise, 0 after its release.
  ULONG m_nRef = 0;
};

// An outer object for aggregation: it only holds the inner IUnknown.
class COuter : public IUnknown {
 public:
  // Keeps the COM identity rule for an aggregate: IUnknown is the outer object itself, and other
  // interfaces come from the inner one.
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IUnknown)) {
      *ppv = this;
      AddRef();
      return S_OK;
    }
    // The inner pointer is null until CreateInstance has filled it, so a query made during
    // creation is refused instead of going through null.
    return m_pInner ? m_pInner->QueryInterface(riid, ppv) : E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_nRef; }
  // Never deletes, because the outer object lives on the test's stack.
  STDMETHODIMP_(ULONG) Release() override { return --m_nRef; }
  // A plain pointer without a destructor behind it: the test that fills it must release it and set
  // it back to null.
  IUnknown* m_pInner = nullptr;
  // The 1 stands for the test's own hold on the stack object, so the inner object's balanced
  // AddRef and Release calls do not bring it to zero.
  ULONG m_nRef = 1;
};

// Loaded once for the program, as the mail client does: the module is never loaded twice into
// one process (its unload is the end-to-end program's, in a process of its own).
HMODULE PlanDeskModule() {
  // The static runs the load on the first call only. A failed load is kept as well, so later
  // fixtures get the same null and stop at their own ASSERT.
  static HMODULE s_hModule = LoadLibraryW(jvxwin::Utf8ToUtf16(PLANDESK_MODULE_PATH).c_str());
  return s_hModule;
}

// Makes an object without any fixture state, so a fixture that is not a ModuleTest can use it. A
// missing export or factory gives an empty pointer with no failure recorded here, so callers
// assert on the result; a failing CreateInstance is recorded at once.
template <class I>
jvxwin::CComPtr<I> CreateThroughModule(HMODULE hModule, REFCLSID clsid) {
  jvxwin::CComPtr<I> p;
  auto pfn = JvxProcAddress<GetClassObjectFn>(hModule, "DllGetClassObject");
  IClassFactory* pFactory = nullptr;
  if (pfn && pfn(clsid, IID_IClassFactory, reinterpret_cast<void**>(&pFactory)) == S_OK) {
    // Writes straight into the smart pointer's raw member, which must be empty at this point. The
    // reference that CreateInstance hands out becomes the smart pointer's own, with no second
    // AddRef.
    EXPECT_EQ(S_OK,
              pFactory->CreateInstance(nullptr, JVX_UUIDOF(I), reinterpret_cast<void**>(&p.p)));
    pFactory->Release();
  }
  return p;
}

// Fixture that holds the looked-up exports for one test. Its unload check in teardown makes a
// leaked reference show up in the test that leaked it, not in a later one.
class ModuleTest : public servicetest::ServiceTest {
 protected:
  // A failed ASSERT here makes gtest skip the test body, but TearDown still runs, so TearDown has
  // to cope with a module that did not load.
  void SetUp() override {
    ServiceTest::SetUp();
    m_hModule = PlanDeskModule();
    ASSERT_NE(nullptr, m_hModule);
    m_pfnGetClassObject = JvxProcAddress<GetClassObjectFn>(m_hModule, "DllGetClassObject");
    m_pfnCanUnload = JvxProcAddress<CanUnloadFn>(m_hModule, "DllCanUnloadNow");
    ASSERT_NE(nullptr, m_pfnGetClassObject);
    ASSERT_NE(nullptr, m_pfnCanUnload);
  }
  void TearDown() override {
    if (m_hModule) {
      // The body has returned by now, so smart pointers local to the test are already released. An
      // interface pointer kept in a fixture member would still be alive here and fail this check.
      EXPECT_EQ(S_OK, m_pfnCanUnload()) << "an object or lock of the module is left";
    }
    ServiceTest::TearDown();
  }
  // The caller owns the returned reference and must release it. On failure the result is null and
  // the failure is recorded without ending the test, hence the null checks at the callers.
  IClassFactory* Factory(REFCLSID clsid) {
    IClassFactory* pFactory = nullptr;
    EXPECT_EQ(S_OK,
              m_pfnGetClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&pFactory)));
    return pFactory;
  }
  // Like CreateThroughModule, but goes through Factory, so a class without a factory is recorded
  // as a failure too.
  template <class I>
  jvxwin::CComPtr<I> Create(REFCLSID clsid) {
    jvxwin::CComPtr<I> p;
    if (IClassFactory* pFactory = Factory(clsid)) {
      EXPECT_EQ(S_OK,
                pFactory->CreateInstance(nullptr, JVX_UUIDOF(I), reinterpret_cast<void**>(&p.p)));
      pFactory->Release();
    }
    return p;
  }
  // Gives the boxes in the order they were shown. Comparing the whole vector with one text
  // therefore proves both the wording and that no other box appeared.
  static std::vector<std::string> BoxTexts() {
    std::vector<std::string> out;
    for (const jvxwin::MessageBoxRecord& r : jvxwin::MessageBoxHistory()) {
      out.push_back(jvxwin::Utf16ToUtf8(r.strText));
    }
    return out;
  }
  // The text of a string of the resource package, as the server shows it.
  static std::string Res(UINT nId) { return jvxwin::Utf16ToUtf8(LoadResStringEx(nId).c_str()); }

  HMODULE m_hModule = nullptr;
  GetClassObjectFn m_pfnGetClassObject = nullptr;
  CanUnloadFn m_pfnCanUnload = nullptr;
};

// Makes and drops one object per class and watches the unload answer change with it, then asks for
// a class that the server knows but does not offer.
TEST_F(ModuleTest, EveryCreatableClassHasAFactoryAndTheSinkClassNone) {
  for (const CLSID* pClsid :
       {&CLSID_ToviScheduler, &CLSID_ToviUserProfile, &CLSID_ToviInstantMeeting}) {
    IClassFactory* pFactory = Factory(*pClsid);
    ASSERT_NE(nullptr, pFactory);
    IUnknown* pUnk = nullptr;
    EXPECT_EQ(S_OK,
              pFactory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&pUnk)));
    ASSERT_NE(nullptr, pUnk);
    // One live object is enough for S_FALSE.
    EXPECT_EQ(S_FALSE, m_pfnCanUnload());
    pUnk->Release();
    // Asked while pFactory is still held, so the release of the object alone must bring back S_OK.
    EXPECT_EQ(S_OK, m_pfnCanUnload());
    pFactory->Release();
  }
  // A pointer value that is not null and is never followed: it shows that the refusing call itself
  // clears the output.
  void* pv = reinterpret_cast<void*>(1);
  EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE,
            m_pfnGetClassObject(CLSID_ToviSchedulerSink, IID_IClassFactory, &pv));
  EXPECT_EQ(nullptr, pv);
  EXPECT_EQ(E_POINTER, m_pfnGetClassObject(CLSID_ToviUserProfile, IID_IClassFactory, nullptr));
}

// Covers the failing ways through CreateInstance. Each is followed by an unload check, because an
// object left behind by a failed call has no pointer through which it could be released.
TEST_F(ModuleTest, FailedQueriesAndNullPointersLeaveNoObject) {
  IClassFactory* pFactory = Factory(CLSID_ToviInstantMeeting);
  ASSERT_NE(nullptr, pFactory);
  void* pv = reinterpret_cast<void*>(1);
  // The class is right but the interface is not one of its own, so an object made on the way to
  // the query has to be gone when the call returns.
  EXPECT_EQ(E_NOINTERFACE, pFactory->CreateInstance(nullptr, IID_IToviScheduler, &pv));
  EXPECT_EQ(nullptr, pv);
  EXPECT_EQ(S_OK, m_pfnCanUnload());
  EXPECT_EQ(E_POINTER, pFactory->CreateInstance(nullptr, IID_IToviInstantMeeting, nullptr));
  // Factories themselves do not hold the module; LockServer does.
  EXPECT_EQ(S_OK, m_pfnCanUnload());
  // Locks are counted, so the TRUE needs its FALSE below; without it the teardown check would
  // fail.
  EXPECT_EQ(S_OK, pFactory->LockServer(TRUE));
  EXPECT_EQ(S_FALSE, m_pfnCanUnload());
  EXPECT_EQ(S_OK, pFactory->LockServer(FALSE));
  EXPECT_EQ(S_OK, m_pfnCanUnload());
  pFactory->Release();
}

// Two classes refuse an outer object altogether; the third accepts one, but only under COM's rule
// for the first interface asked for.
TEST_F(ModuleTest, AggregationFollowsTheClassTable) {
  // Declared before the inner object is made and alive until the end of the test, since the inner
  // object calls back into it.
  COuter outer;
  for (const CLSID* pClsid : {&CLSID_ToviScheduler, &CLSID_ToviUserProfile}) {
    IClassFactory* pFactory = Factory(*pClsid);
    ASSERT_NE(nullptr, pFactory);
    void* pv = reinterpret_cast<void*>(1);
    EXPECT_EQ(CLASS_E_NOAGGREGATION, pFactory->CreateInstance(&outer, IID_IUnknown, &pv));
    EXPECT_EQ(nullptr, pv);
    pFactory->Release();
  }
  IClassFactory* pFactory = Factory(CLSID_ToviInstantMeeting);
  ASSERT_NE(nullptr, pFactory);
  void* pv = reinterpret_cast<void*>(1);
  // An aggregated object is only ever asked for its inner IUnknown.
  EXPECT_EQ(CLASS_E_NOAGGREGATION, pFactory->CreateInstance(&outer, IID_IToviInstantMeeting, &pv));
  EXPECT_EQ(nullptr, pv);
  // The pointer stored here is the inner object's own IUnknown, the one interface that does not
  // count on the outer object. It keeps the inner object alive, and from now on COuter forwards
  // queries to it.
  ASSERT_EQ(S_OK, pFactory->CreateInstance(&outer, IID_IUnknown,
                                           reinterpret_cast<void**>(&outer.m_pInner)));
  pFactory->Release();
  IToviInstantMeeting* pMeeting = nullptr;
  // Asked of the inner IUnknown directly, yet the reference it returns is counted on the outer
  // object.
  ASSERT_EQ(S_OK, outer.m_pInner->QueryInterface(IID_IToviInstantMeeting,
                                                 reinterpret_cast<void**>(&pMeeting)));
  // The interface counts on the outer object; its IUnknown is the outer's.
  const ULONG nOuter = outer.m_nRef;
  pMeeting->AddRef();
  // With nOuter at 2, for example, the AddRef through the meeting interface must show as 3 in the
  // outer object's count.
  EXPECT_EQ(nOuter + 1, outer.m_nRef);
  pMeeting->Release();
  IUnknown* pIdentity = nullptr;
  // The meeting interface passes this query to COuter::QueryInterface, which answers with itself.
  // Two different IUnknown pointers would make one aggregate look like two objects.
  ASSERT_EQ(S_OK, pMeeting->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pIdentity)));
  EXPECT_EQ(static_cast<IUnknown*>(&outer), pIdentity);
  pIdentity->Release();
  pMeeting->Release();
  // The meeting interface is released, but that only lowered the outer count; the inner object
  // lives on through m_pInner.
  EXPECT_EQ(S_FALSE, m_pfnCanUnload());
  // This is the last reference on the inner object's own count, so it destroys the object and
  // frees the module.
  outer.m_pInner->Release();
  // Cleared so that COuter cannot forward a later query to the destroyed object.
  outer.m_pInner = nullptr;
  EXPECT_EQ(S_OK, m_pfnCanUnload());
}

// Goes the way a COM client would, from ProgID and CLSID through the registry to an object, and
// then checks that uninstalling closes that way again.
TEST_F(ModuleTest, PerUserInstallMakesTheClassesCreatableThroughTheRegistry) {
  auto pfnInstall = JvxProcAddress<InstallFn>(m_hModule, "DllInstall");
  ASSERT_NE(nullptr, pfnInstall);
  // The scope word is in capitals here and in small letters at the uninstall, so both calls
  // together show that its case does not matter.
  ASSERT_EQ(S_OK, pfnInstall(TRUE, u"USER"));
  HKEY hKey = nullptr;
  ASSERT_EQ(ERROR_SUCCESS,
            RegOpenKeyExW(HKEY_CURRENT_USER,
                          u"Software\\Classes\\CLSID\\{80BE2B06-0057-4F94-B79E-4DB8349D0CE9}"
                          u"\\Programmable",
                          0, KEY_READ, &hKey));
  RegCloseKey(hKey);
  CLSID clsid{};
  // Reads the CLSID back from the ProgID, so a ProgID registered for the wrong class would fail on
  // the next line.
  ASSERT_EQ(S_OK, CLSIDFromProgID(u"planDesk.ToviUserProfile", &clsid));
  EXPECT_TRUE(IsEqualCLSID(CLSID_ToviUserProfile, clsid));
  IToviInstantMeeting* pMeeting = nullptr;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_ToviInstantMeeting, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IToviInstantMeeting, reinterpret_cast<void**>(&pMeeting)));
  EXPECT_EQ(S_OK, pMeeting->AboutPlugin(0));
  pMeeting->Release();
  ASSERT_EQ(S_OK, pfnInstall(FALSE, u"user"));
  // The result is compared with S_OK only, since any error will do as proof that the ProgID is
  // gone.
  EXPECT_NE(S_OK, CLSIDFromProgID(u"planDesk.ToviUserProfile", &clsid));
  // The default about window could not be made, and so shows nothing.
  EXPECT_TRUE(BoxTexts().empty());
}

// True only if the key can be opened for reading, so every failure counts as missing, not just an
// absent key.
bool KeyExists(HKEY hRoot, const std::u16string& strKey) {
  HKEY hKey = nullptr;
  if (RegOpenKeyExW(hRoot, strKey.c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS) {
    return false;
  }
  RegCloseKey(hKey);
  return true;
}

// Reads one string value; a null szName means the key's default value. The answer for a missing
// value is a text that no check expects, so a failed comparison tells missing from empty.
std::u16string TextValue(HKEY hRoot, const std::u16string& strKey, const char16_t* szName) {
  char16_t buf[512] = {};
  // The size is in bytes, not characters: 512 characters are 1024 bytes. A value that does not fit
  // makes the call fail and reads as missing.
  DWORD cb = sizeof buf;
  // The RRF_RT_REG_SZ flag refuses other value types, so a number or binary value under the same
  // name also reads as missing.
  if (RegGetValueW(hRoot, strKey.c_str(), szName, RRF_RT_REG_SZ, nullptr, buf, &cb) !=
      ERROR_SUCCESS) {
    return u"<none>";
  }
  return buf;
}

// Reads the written keys value by value after an install, then looks at which of them an uninstall
// takes away.
TEST_F(ModuleTest, RegistrationWritesTheApplicationTypeLibraryAndInterfaceKeys) {
  auto pfnInstall = JvxProcAddress<InstallFn>(m_hModule, "DllInstall");
  ASSERT_NE(nullptr, pfnInstall);
  const std::u16string kClasses = u"Software\\Classes\\";
  const std::u16string kAppId = kClasses + u"AppID\\{A0C95C4C-A703-497B-8BB8-FF45F83D4B74}";
  const std::u16string kDll = kClasses + u"AppID\\planDesk.DLL";
  const std::u16string kLib = kClasses + u"TypeLib\\{A498477E-66A5-4E95-A7A8-EBECC6633DFD}";
  const std::u16string kItf = kClasses + u"Interface\\{C229DC41-CDB1-4DF3-974C-A774773C5CF4}";
  const std::u16string kClass = kClasses + u"CLSID\\{E76C33C4-AB70-4400-9305-163AC97A8E99}";
  ASSERT_EQ(S_OK, pfnInstall(TRUE, u"USER"));
  EXPECT_EQ(u"planDesk", TextValue(HKEY_CURRENT_USER, kAppId, nullptr));
  EXPECT_EQ(u"{A0C95C4C-A703-497B-8BB8-FF45F83D4B74}",
            TextValue(HKEY_CURRENT_USER, kDll, u"AppID"));
  EXPECT_EQ(u"ToviScheduler 1.0 Type Library",
            TextValue(HKEY_CURRENT_USER, kLib + u"\\1.0", nullptr));
  // The registered path must equal the one PlanDeskModule loads from, character for character.
  EXPECT_EQ(jvxwin::Utf8ToUtf16(PLANDESK_MODULE_PATH),
            TextValue(HKEY_CURRENT_USER, kLib + u"\\1.0\\409\\win64", nullptr));
  EXPECT_EQ(u"0", TextValue(HKEY_CURRENT_USER, kLib + u"\\1.0\\FLAGS", nullptr));
  EXPECT_EQ(u"IToviInstantMeeting", TextValue(HKEY_CURRENT_USER, kItf, nullptr));
  EXPECT_EQ(u"{2A265220-2B55-4E94-98D3-5FD0463A5126}",
            TextValue(HKEY_CURRENT_USER, kItf + u"\\ProxyStubClsid32", nullptr));
  EXPECT_EQ(u"1.0", TextValue(HKEY_CURRENT_USER, kItf + u"\\TypeLib", u"Version"));
  EXPECT_EQ(u"Apartment",
            TextValue(HKEY_CURRENT_USER, kClass + u"\\InprocServer32", u"ThreadingModel"));
  ASSERT_EQ(S_OK, pfnInstall(FALSE, u"user"));
  // The key under the application's GUID stays after an uninstall, while the DLL-name entry, the
  // type library, the interface and the class are removed.
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, kAppId));
  for (const std::u16string& k : {kDll, kLib, kItf, kClass}) {
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, k)) << jvxwin::Utf16ToUtf8(k);
  }
}

// Asks for an install that needs elevation and then looks for leftovers of a half-done
// registration.
TEST_F(ModuleTest, MachineInstallWithoutElevationFailsAndLeavesNothing) {
  ASSERT_TRUE(jvxwin::SetSettingBool("isAdmin", false));
  auto pfnInstall = JvxProcAddress<InstallFn>(m_hModule, "DllInstall");
  ASSERT_NE(nullptr, pfnInstall);
  // Only "user" itself selects the current user.
  EXPECT_TRUE(FAILED(pfnInstall(TRUE, u"user1")));
  CLSID clsid{};
  // COM looks a ProgID up in the merged view of the user's and the machine's classes, so these two
  // lines cover both places.
  EXPECT_NE(S_OK, CLSIDFromProgID(u"planDesk.ToviUserProfile", &clsid));
  EXPECT_NE(S_OK, CLSIDFromProgID(u"planDesk.ToviInstantMeeting", &clsid));
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, u"Software\\Classes\\AppID\\planDesk.DLL"));
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE,
                         u"Software\\Classes\\TypeLib\\{A498477E-66A5-4E95-A7A8-EBECC6633DFD}"));
}

// Runs one profile object through good, unreadable and null input with no client present, and
// watches when the user gets to see a message.
TEST_F(ModuleTest, UserProfileAnswersTheKeptTextsAndFetchesThePacOnlyWhenSilent) {
  jvxwin::CComPtr<IToviUserProfile> pProfile = Create<IToviUserProfile>(CLSID_ToviUserProfile);
  ASSERT_TRUE(pProfile);
  EXPECT_EQ(S_OK, pProfile->Init(jvxwin::CComBSTR(u"{\"customer\":\"outlook\",\"version\":"
                                                  u"\"16.0.1\"}")));
  // Text that is not JSON and a null string are both accepted with S_OK, so the add-in need not
  // handle an error from Init.
  EXPECT_EQ(S_OK, pProfile->Init(jvxwin::CComBSTR(u"not json")));
  EXPECT_EQ(S_OK, pProfile->Init(nullptr));
  EXPECT_EQ(S_OK, pProfile->StartGet(0, VARIANT_FALSE));
  EXPECT_TRUE(BoxTexts().empty());
  // No client installed: the pac fetch says so.
  EXPECT_EQ(S_OK, pProfile->StartGet(0, VARIANT_TRUE));
  // Exactly one box after both StartGet calls: the first call, with VARIANT_FALSE, added none.
  EXPECT_EQ(std::vector<std::string>{Res(5105)}, BoxTexts());
  jvxwin::CComBSTR config;
  EXPECT_EQ(S_OK, pProfile->GetUserConfig(&config));
  ASSERT_TRUE(config.m_str);
  EXPECT_NE(std::u16string::npos, std::u16string(config.m_str).find(u"\"profile\""));
  // A null output pointer is answered with S_OK here, unlike DllGetClassObject and CreateInstance,
  // which return E_POINTER.
  EXPECT_EQ(S_OK, pProfile->GetUserConfig(nullptr));
  jvxwin::CComBSTR boss;
  EXPECT_EQ(S_OK, pProfile->GetBossSetting(&boss));
  EXPECT_EQ(S_OK, pProfile->GetBossSetting(nullptr));
}

// A running client hears nothing of a fetch that is not silent. The profile object's own silent
// refresh (a profile request, then a pac request on its answer) is let settle first: the module
// holds the accounts it brought. The silent fetch's pac request waits for its answer, so when it
// returns the client has read everything the first call could have sent: exactly one more.
TEST_F(ModuleTest, AStartGetThatIsNotSilentSendsTheRunningClientNothing) {
  SetPluginProductType(2);
  // The client program is installed and its scenario written before the start below, so the client
  // has its account list from the first request on.
  Install();
  Json::Value scenario(Json::objectValue);
  Json::Value account(Json::objectValue);
  // A line no other run's client answers: the module may still hold an account an earlier
  // test's client, or this test's in an earlier run of the program, brought, which is not this
  // refresh's answer.
  static int s_nRun = 0;
  // The closing # keeps run numbers apart in a text search: without it, "#1" would also be found
  // in "#12".
  const std::string strLine = "Silent fetch line #" + std::to_string(++s_nRun) + "#";
  account["dialInCode"] = std::to_string(4455690 + s_nRun);
  account["location"] = strLine;
  scenario["pacAccounts"].append(account);
  toviclient::testing::WriteScenario(scenario);
  ASSERT_TRUE(m_client.Start(m_install.strProgram));
  // Reads the transcript anew at each call and returns the action numbers in the order the client
  // got them.
  const auto actions = [] {
    std::vector<unsigned> vecActions;
    for (const Json::Value& line : toviclient::testing::TranscriptLines("in")) {
      vecActions.push_back(line["action"].asUInt());
    }
    return vecActions;
  };
  jvxwin::CComPtr<IToviUserProfile> pProfile = Create<IToviUserProfile>(CLSID_ToviUserProfile);
  ASSERT_TRUE(pProfile);
  // The refresh's pac answer has reached the module (a wait dialog would take it for its own).
  ASSERT_TRUE(actiontest::WaitUntil([&] {
    jvxwin::CComBSTR config;
    // No configuration yet means "not ready", not a failure: returning false lets WaitUntil ask
    // again.
    if (pProfile->GetUserConfig(&config) != S_OK || !config.m_str) {
      return false;
    }
    // The kept account list is the client's answer in base64: this client's line is in it.
    Json::Value root;
    // Before the refresh is answered the account list may be absent or not a string, so the type
    // is checked before asString is used.
    if (!Json::Reader().parse(jvxwin::Utf16ToUtf8(config.m_str), root) || !root["pac"].isString()) {
      return false;
    }
    const std::string strPac = root["pac"].asString();
    // The buffer is sized from the encoded length first and then cut to the count the decoder
    // returns, so unused bytes at the end do not get into the searched text.
    std::vector<unsigned char> vecPac(Base64DecodedBufferSize(strPac.size()));
    vecPac.resize(Base64Decode(vecPac.data(), strPac.c_str(), strPac.size()));
    return std::string(vecPac.begin(), vecPac.end()).find(strLine) != std::string::npos;
  })) << ::testing::PrintToString(actions());
  // The baseline: one profile request (6), then one pac request (9). The comparison further down
  // only means something if nothing else has been sent by now.
  ASSERT_EQ((std::vector<unsigned>{6, 9}), actions());
  EXPECT_EQ(S_OK, pProfile->StartGet(0, VARIANT_FALSE));
  EXPECT_EQ(S_OK, pProfile->StartGet(0, VARIANT_TRUE));
  // Two StartGet calls add a single 9. Had the call that is not silent sent a request, it would
  // stand before that 9.
  EXPECT_EQ((std::vector<unsigned>{6, 9, 9}), actions());
  // Three answers to three requests: nothing is still under way when the test ends.
  EXPECT_EQ(3u, toviclient::testing::TranscriptLines("out").size());
  EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(ModuleTest, AdviseKeepsOneSinkAndNullReleasesIt) {
  jvxwin::CComPtr<IToviUserProfile> pProfile = Create<IToviUserProfile>(CLSID_ToviUserProfile);
  jvxwin::CComPtr<IToviInstantMeeting> pMeeting =
      Create<IToviInstantMeeting>(CLSID_ToviInstantMeeting);
  ASSERT_TRUE(pProfile);
  ASSERT_TRUE(pMeeting);
  // Runs the same steps on both objects: pass 0 uses the profile, pass 1 the meeting.
  for (int nObject = 0; nObject < 2; ++nObject) {
    auto advise = [&](IUnknown* p) {
      return nObject == 0 ? pProfile->Advise(p) : pMeeting->Advise(p);
    };
    // New sinks for each pass. They leave the stack at its end, so the server must hold no
    // reference to them by then.
    CCountingSink first;
    CCountingSink second;
    EXPECT_EQ(S_OK, advise(&first));
    EXPECT_EQ(1u, first.m_nRef);
    EXPECT_EQ(S_OK, advise(&first));
    EXPECT_EQ(1u, first.m_nRef) << "the same sink again changes nothing";
    EXPECT_EQ(S_OK, advise(&second));
    // Replacing a sink must release the old one, or its count would stay at 1.
    EXPECT_EQ(0u, first.m_nRef);
    EXPECT_EQ(1u, second.m_nRef);
    EXPECT_EQ(S_OK, advise(nullptr));
    EXPECT_EQ(0u, second.m_nRef);
    // Advises again after the null, which shows the object is still usable and gives UnAdvise
    // something to release.
    EXPECT_EQ(S_OK, advise(&first));
    EXPECT_EQ(S_OK, nObject == 0 ? pProfile->UnAdvise() : pMeeting->UnAdvise());
    EXPECT_EQ(0u, first.m_nRef);
  }
}

// Uses the meeting object as a script host would: names are turned into numbers first, then a
// method is called by its number with packed arguments.
TEST_F(ModuleTest, InstantMeetingAnswersByNameAndDispid) {
  jvxwin::CComPtr<IToviInstantMeeting> pMeeting =
      Create<IToviInstantMeeting>(CLSID_ToviInstantMeeting);
  ASSERT_TRUE(pMeeting);
  jvxwin::CComPtr<IDispatch> pDisp;
  ASSERT_EQ(S_OK, pMeeting->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&pDisp.p)));
  struct {
    // One name in the table is written in small letters and must still be found, so the lookup
    // ignores case.
    const char16_t* szName;
    DISPID id;
  } const kNames[] = {
      {u"Advise", 1}, {u"unadvise", 2}, {u"StartInstantMeeting", 3}, {u"AboutPlugin", 4}};
  for (const auto& c : kNames) {
    LPOLESTR name = const_cast<LPOLESTR>(c.szName);
    // Starts at 0, which is none of the expected numbers, so a call that returns S_OK without
    // writing the id is noticed.
    DISPID id = 0;
    EXPECT_EQ(S_OK, pDisp->GetIDsOfNames(IID_NULL, &name, 1, 1033, &id));
    EXPECT_EQ(c.id, id);
  }
  // Arguments last first: the call type, then the parent window.
  VARIANT args[2];
  VariantInit(&args[0]);
  VariantInit(&args[1]);
  args[0].vt = VT_I4;
  args[0].lVal = 3;
  // The window handle travels as a 64-bit integer; 0 means no parent.
  args[1].vt = VT_I8;
  args[1].llVal = 0;
  // Two positional arguments and no named ones.
  DISPPARAMS params{args, nullptr, 2, 0};
  // Without a client the start is refused with the client's message.
  EXPECT_EQ(S_OK, pDisp->Invoke(DISPID_ToviInstantMeeting_StartInstantMeeting, IID_NULL, 1033,
                                DISPATCH_METHOD, &params, nullptr, nullptr, nullptr));
  EXPECT_EQ(std::vector<std::string>{Res(5105)}, BoxTexts());
}

// The mail add-in's road: a profile and a scheduler made through the module, one new meeting
// committed without the settings window against the meeting client.
class ModuleEndToEnd : public actiontest::ActionTest {
 protected:
  // The order matters: install the client, write its scenario, then start it. The account list in
  // the scenario has to be there when the client answers.
  void SetUp() override {
    ActionTest::SetUp();
    m_hModule = PlanDeskModule();
    ASSERT_NE(nullptr, m_hModule);
    toviclient::CInstallOptions options;
    options.strClientVersion = "7.2.0.0";
    Install(toviclient::testing::kTestSignerName, true, options);
    Json::Value scenario(Json::objectValue);
    Json::Value account(Json::objectValue);
    account["dialInCode"] = "4455667";
    account["invitationEmail"] = "Dial in: +1 555 0100, code 4455667";
    account["location"] = "Conference line";
    scenario["pacAccounts"].append(account);
    toviclient::testing::WriteScenario(scenario);
    ASSERT_TRUE(m_client.Start(m_install.strProgram));
    SetShowSettingFlag(false);
  }
  void TearDown() override {
    if (m_hModule) {
      EXPECT_EQ(S_OK, JvxProcAddress<CanUnloadFn>(m_hModule, "DllCanUnloadNow")());
    }
    ActionTest::TearDown();
  }
  // Picks the commit messages out of what the client received: those that begin with "1;" or "2;".
  // Searching with rfind from position 0 tests the beginning only, so "12;" does not match.
  static std::vector<std::string> Commits() {
    std::vector<std::string> out;
    for (const auto& [n, strText] : Received()) {
      if (strText.rfind("1;", 0) == 0 || strText.rfind("2;", 0) == 0) {
        out.push_back(strText);
      }
    }
    return out;
  }
  HMODULE m_hModule = nullptr;
};

TEST_F(ModuleEndToEnd, ANewMeetingIsScheduledAndReadBack) {
  {
    // The profile object is made and initialised first, so the customer and version are known
    // before the scheduler is used.
    jvxwin::CComPtr<IToviUserProfile> pProfile =
        CreateThroughModule<IToviUserProfile>(m_hModule, CLSID_ToviUserProfile);
    ASSERT_TRUE(pProfile);
    ASSERT_EQ(S_OK, pProfile->Init(
                        jvxwin::CComBSTR(u"{\"customer\":\"outlook\",\"version\":\"16.0.1\"}")));
    jvxwin::CComPtr<IToviScheduler> pScheduler =
        CreateThroughModule<IToviScheduler>(m_hModule, CLSID_ToviScheduler);
    ASSERT_TRUE(pScheduler);
    ASSERT_EQ(S_OK, pScheduler->SetInvitationLanguage(jvxwin::CComBSTR(u"en")));
    ASSERT_EQ(S_OK,
              pScheduler->SetMeetingInfo(
                  jvxwin::CComBSTR(u"{\"meetingKey\":null}"),
                  jvxwin::CComBSTR(u"{\"owner\":\"jo@x.com\",\"invitees\":[\"b@x.com\"],"
                                   u"\"attendees\":[{\"name\":\"B\",\"email\":\"b@x.com\"}],"
                                   u"\"subject\":\"Design review\",\"startTime\":\"1767225600\","
                                   u"\"duration\":\"30\",\"timezone\":\"UTC\"}")));
    ASSERT_EQ(S_OK, pScheduler->Commit(0, NOT_SHOW_SETTING));
    const std::vector<std::string> commits = Commits();
    ASSERT_EQ(1u, commits.size());
    // The header is one digit and thirteen semicolons, 14 characters in all, so the JSON payload
    // begins at index 14.
    EXPECT_EQ("1;;;;;;;;;;;;;", commits[0].substr(0, 14)) << commits[0];
    Json::Value payload;
    ASSERT_TRUE(ParseJsonText(commits[0].substr(14), payload)) << commits[0];
    // Owner and invitees went into SetMeetingInfo but must not be passed on to the client.
    EXPECT_FALSE(payload["apptInfo"].isMember("owner"));
    EXPECT_FALSE(payload["apptInfo"].isMember("invitees"));
    // The profile was initialised with the customer "outlook"; the payload names it "msOutlook".
    EXPECT_EQ("msOutlook", payload["setting"]["qvSrc"].asString()) << commits[0];
    EXPECT_TRUE(payload["setting"].isMember("meetingPassword")) << commits[0];
    jvxwin::CComBSTR meeting;
    ASSERT_EQ(S_OK, pScheduler->GetMeetingInfo(0, &meeting));
    // Tests for a null string; the length check after it then rules out an empty one.
    ASSERT_FALSE(!meeting);
    EXPECT_NE(0u, meeting.Length());
    jvxwin::CComBSTR error;
    ASSERT_EQ(S_OK, pScheduler->GetActionError(&error));
    // After a successful commit the error text can still be fetched, and it is empty.
    EXPECT_EQ(0u, error.Length());
    // Nothing changed: a second commit sends nothing.
    ASSERT_EQ(S_OK, pScheduler->Commit(0, NOT_SHOW_SETTING));
    EXPECT_EQ(1u, Commits().size());
  }
}

}  // namespace
}  // namespace moduletest
