/*
 * Drives the scripted scheduling module through its exported functions and builds the global state
 * that the tests run on. The wrappers look up an export by name at the moment of the call and pass
 * plain C types across, so texts go over as null-terminated pointers and the call log comes back
 * one element at a time. The script's state lives in the loaded module, not in the wrapper object,
 * which is why the constructor resets both the server part and the scheduler part. The fixture
 * creates the fake before the global object and drops it last, so the module is held for the whole
 * life of the global state.
 */
#include "TestSupport.h"

#include <json/json.h>
#include <win/utf.h>

#include "common/JsonText.h"
#include "jvxkit/JvxStringConvert.h"

namespace calbridgetest {

CFakePlanDesk::CFakePlanDesk(const char* szInstallFolder) {
  // The module the add-in loads beside itself: loading it here too gives the same one.
  const std::u16string strPath = Wide(std::string(szInstallFolder) + "/planDesk64.dll");
  m_hModule = LoadLibraryW(strPath.c_str());
  if (m_hModule) {
    Reset();
    ResetScheduler();
  }
}

CFakePlanDesk::~CFakePlanDesk() {
  // Gives back the one reference the constructor took. The module stays loaded, with its state,
  // while somebody else still holds a reference to it.
  if (m_hModule) {
    FreeLibrary(m_hModule);
  }
}

template <class F>
F CFakePlanDesk::Fn(const char* szName) {
  // F is the complete function pointer type as the caller states it, and nothing compares it with
  // the export, so a changed signature in the module has to be repeated at the wrapper. EXPECT is
  // used because ASSERT needs a function returning void.
  F f = JvxProcAddress<F>(m_hModule, szName);
  EXPECT_NE(f, nullptr) << szName;
  return f;
}

void CFakePlanDesk::Reset() {
  Fn<void (*)()>("FakePlanDeskReset")();
}
void CFakePlanDesk::SetUserConfig(const std::u16string& s) {
  Fn<void (*)(const char16_t*)>("FakePlanDeskSetUserConfig")(s.c_str());
}
void CFakePlanDesk::SetBossSetting(const std::u16string& s) {
  Fn<void (*)(const char16_t*)>("FakePlanDeskSetBossSetting")(s.c_str());
}
void CFakePlanDesk::SetStartGetResult(HRESULT hr) {
  Fn<void (*)(HRESULT)>("FakePlanDeskSetStartGetResult")(hr);
}
void CFakePlanDesk::SetDeleteResult(HRESULT hr) {
  Fn<void (*)(HRESULT)>("FakePlanDeskSetDeleteResult")(hr);
}
void CFakePlanDesk::SetDeleteWait(uint32_t nMs) {
  Fn<void (*)(uint32_t)>("FakePlanDeskSetDeleteWait")(nMs);
}
std::string CFakePlanDesk::Calls() {
  return Fn<const char* (*)()>("FakePlanDeskCalls")();
}
std::u16string CFakePlanDesk::CustomInfo() {
  return Fn<const char16_t* (*)()>("FakePlanDeskCustomInfo")();
}
int CFakePlanDesk::LastSilent() {
  return Fn<int (*)()>("FakePlanDeskLastSilent")();
}
int CFakePlanDesk::SinkHeld() {
  return Fn<int (*)()>("FakePlanDeskSinkHeld")();
}
const void* CFakePlanDesk::LastInstantMeeting() {
  return Fn<const void* (*)()>("FakePlanDeskLastInstantMeeting")();
}
HRESULT CFakePlanDesk::CanUnloadNow() {
  return Fn<HRESULT (*)()>("DllCanUnloadNow")();
}

void CFakePlanDesk::ResetScheduler() {
  Fn<void (*)()>("FakeSchedulerReset")();
}
// The header defaults the last result to S_OK, so a call with two arguments also puts the get
// result back to S_OK.
void CFakePlanDesk::SetSchedulerResults(HRESULT hrCommit, HRESULT hrDelete, HRESULT hrGet) {
  Fn<void (*)(HRESULT, HRESULT, HRESULT)>("FakeSchedulerSetResults")(hrCommit, hrDelete, hrGet);
}
void CFakePlanDesk::SetWarning(int32_t nId, HRESULT hr) {
  Fn<void (*)(int32_t, HRESULT)>("FakeSchedulerSetWarning")(nId, hr);
}
void CFakePlanDesk::SetSchedulerTexts(const std::u16string& strMeeting,
                                      const std::u16string& strActionError,
                                      const std::u16string& strHostId,
                                      const std::u16string& strLanguage) {
  Fn<void (*)(const char16_t*, const char16_t*, const char16_t*, const char16_t*)>(
      "FakeSchedulerSetTexts")(strMeeting.c_str(), strActionError.c_str(), strHostId.c_str(),
                               strLanguage.c_str());
}
void CFakePlanDesk::SetSchedulerKeptKey(const std::u16string& strKey) {
  Fn<void (*)(const char16_t*)>("FakeSchedulerSetKeptKey")(strKey.c_str());
}
void CFakePlanDesk::SetSchedulerUnconfirmedKey(const std::u16string& strKey) {
  Fn<void (*)(const char16_t*)>("FakeSchedulerSetUnconfirmedKey")(strKey.c_str());
}
void CFakePlanDesk::SetSchedulerCreateFails(bool bFails) {
  Fn<void (*)(int)>("FakeSchedulerSetCreateFails")(bFails ? 1 : 0);
}
// Takes plain function pointers, so a capturing lambda does not fit; state goes through pContext,
// which both hooks share and which must outlive the calls that can reach them.
void CFakePlanDesk::SetSchedulerHooks(void (*pfnCommit)(void*),
                                      void (*pfnDelete)(void*),
                                      void* pContext) {
  Fn<void (*)(void (*)(void*), void (*)(void*), void*)>("FakeSchedulerSetHooks")(
      pfnCommit, pfnDelete, pContext);
}
std::vector<CFakePlanDesk::SCall> CFakePlanDesk::SchedulerCalls() {
  std::vector<SCall> vec;
  // The count is read once and names and arguments are copied into strings, so the result is a
  // snapshot that a later reset or call does not change.
  const int n = Fn<int (*)()>("FakeSchedulerCallCount")();
  auto fnName = Fn<const char* (*)(int)>("FakeSchedulerCallName");
  auto fnArgCount = Fn<int (*)(int)>("FakeSchedulerCallArgCount");
  auto fnArg = Fn<const char16_t* (*)(int, int)>("FakeSchedulerCallArg");
  for (int i = 0; i < n; ++i) {
    SCall call{fnName(i), {}};
    for (int j = 0; j < fnArgCount(i); ++j) {
      call.vecArgs.push_back(fnArg(i, j));
    }
    vec.push_back(call);
  }
  return vec;
}
std::string CFakePlanDesk::SchedulerCallNames() {
  std::string s;
  for (const SCall& call : SchedulerCalls()) {
    // The comma goes before each name but the first: two calls give "SetMeetingInfo,Delete", and
    // an empty log gives "".
    s += (s.empty() ? "" : ",") + call.strName;
  }
  return s;
}
int CFakePlanDesk::SchedulerObjects() {
  return Fn<int (*)()>("FakeSchedulerObjects")();
}

void GlobalStateTest::SetUp() {
  m_pFake = std::make_unique<CFakePlanDesk>();
  // If a global object is left from before, SetUp ends here with m_pGlobal still null; TearDown
  // then skips Uninit, and its delete of a null pointer does nothing.
  ASSERT_EQ(calbridge::g_Global, nullptr);
  m_pGlobal = new calbridge::CGlobalInfo;
  calbridge::g_Global = m_pGlobal;
}

void GlobalStateTest::TearDown() {
  if (m_pGlobal) {
    // Uninit runs while g_Global still points at the object and the fake module is still held; the
    // pointer is cleared and the object deleted after that.
    m_pGlobal->Uninit();
  }
  calbridge::g_Global = nullptr;
  delete m_pGlobal;
  m_pGlobal = nullptr;
  // The clock belongs to the class and not to the object, so deleting the object would leave one
  // test's clock to the next.
  calbridge::CGlobalInfo::SetClockForTesting(nullptr);
  m_pFake.reset();
}

std::u16string Wide(const std::string& s) {
  // The converter is a temporary that lives until the end of this statement, long enough for its
  // text to be copied into the returned string.
  return Jvx::A2BT<65001, char, char16_t>(s.c_str()).c_str();
}

std::string U8(const std::u16string& s) {
  return jvxwin::Utf16ToUtf8(s);
}

std::u16string U16(const std::string& s) {
  return jvxwin::Utf8ToUtf16(s);
}

std::u16string UserConfig(const std::string& strProfile, const std::string& strPac) {
  Json::Value root(Json::objectValue);
  // The profile goes in as a string value, not as a nested object, so its quotes are escaped in
  // the result. An empty pac text leaves the "pac" key out instead of writing an empty string.
  root["profile"] = strProfile;
  if (!strPac.empty()) {
    root["pac"] = strPac;
  }
  return Wide(WriteCompactJson(root));
}

}  // namespace calbridgetest
