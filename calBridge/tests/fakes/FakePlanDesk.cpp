// A stand-in scheduling server for the add-in's tests, built as planDesk64.dll: the real class and
// interface ids, and a user-profile object whose answers a test scripts and whose calls it reads
// back, through the C functions below.

#include <planDesk/planDesk.h>
#include <win/atl.h>
#include <win/message.h>
#include <win/module.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

// Serves three COM classes from one DLL, with their behaviour held in two static structs: one for
// the profile and instant-meeting objects, one for the scheduler objects. A test sets results
// through the exported functions, lets the add-in create and call the objects, then reads the logs
// back. Scheduler calls go with their arguments to the scheduler's own log, while Commit and
// Delete are also entered in the profile's log, which shows their order relative to the profile's
// life. The two structs are reset separately.
#define FAKE_PLANDESK_API extern "C" __attribute__((visibility("default")))

namespace {

// The exported DLL functions forward to this module object, which is given the DLL's instance in
// DllMain.
jvxwin::CComModule g_module;

// Outlives the objects, so a test can still read what happened after the add-in has released them.
struct SScript {
  std::u16string strUserConfig;
  std::u16string strBossSetting;
  HRESULT hrStartGet = S_OK;
  HRESULT hrDelete = S_OK;
  uint32_t nDeleteWaitMs = 0;  // how long a delete runs the message loop, as its wait dialog does
  // What the add-in did, in order ("Advise", "Init", "StartGet", "UnAdvise", "Release").
  std::vector<std::string> vecCalls;
  std::u16string strCustomInfo;
  // The window from the latest StartGet, StartInstantMeeting or AboutPlugin, whichever came last.
  int64_t hWndParent = 0;
  int nSilent = -1;
  bool bSinkHeld = false;
  // Counts live profile objects only; instant-meeting objects are not counted and scheduler
  // objects have their own count.
  int nObjects = 0;
  // The last profile object went: the module's service goes with it, as the real module's does,
  // and a commit reaches no client until a profile object is made again.
  bool bServiceGone = false;
  // Kept for comparing addresses only. No reference is held, so it must not be dereferenced.
  const void* pLastInstantMeeting = nullptr;  // the object that was started or asked last
};

// One call of the add-in on a scheduler object: its name and its arguments as text.
struct SSchedulerCall {
  std::string strName;
  std::vector<std::u16string> vecArgs;
};

using SchedulerHook = void (*)(void* pContext);

struct SSchedulerScript {
  HRESULT hrCommit = S_OK;
  HRESULT hrDelete = S_OK;
  HRESULT hrGetMeetingInfo = S_OK;
  // Results by warning id; an id without an entry gives S_OK.
  std::map<int32_t, HRESULT> mapWarnings;
  std::u16string strActionError;
  std::u16string strMeeting;
  std::u16string strHostId;
  std::u16string strLanguage;
  // Told to the advised sink inside Commit, as the scheduler tells the key it keeps.
  std::u16string strKeptKey;
  // Told to the advised sink inside Commit, as the scheduler tells an update it could not confirm.
  std::u16string strUnconfirmedKey;
  // Makes FinalConstruct fail, so that the add-in's handling of a failed creation can be tested.
  bool bCreateFails = false;
  // Run inside Commit or Delete, as the scheduler's modal windows run the host's events there.
  SchedulerHook pfnCommitHook = nullptr;
  SchedulerHook pfnDeleteHook = nullptr;
  // Handed to both hooks; there is no separate context for each.
  void* pHookContext = nullptr;
  std::vector<SSchedulerCall> vecCalls;
  int nObjects = 0;
};

// Built on first use, so it does not depend on the order in which statics are initialized. A reset
// assigns into the same object, so the reference stays valid.
SSchedulerScript& Sched() {
  static SSchedulerScript s;
  return s;
}

SScript& Script() {
  static SScript s;
  return s;
}

// The receiver owns the result and frees it with SysFreeString. An empty string gives an allocated
// BSTR of length 0, not null.
BSTR Copy(const std::u16string& s) {
  return SysAllocString(s.c_str());
}

// Logs the calls that make up the profile's life cycle and answers from the script; the two
// getters are left out of the log. Its construction and destruction also decide whether a
// scheduler's Commit can work.
class CFakeUserProfile : public jvxwin::CComObjectRoot,
                         public jvxwin::CComCoClass<CFakeUserProfile, &CLSID_ToviUserProfile>,
                         public IToviUserProfile {
 public:
  JVX_BEGIN_COM_MAP(CFakeUserProfile)
  JVX_COM_INTERFACE_ENTRY(IToviUserProfile)
  JVX_END_COM_MAP()

  CFakeUserProfile() {
    ++Script().nObjects;
    Script().bServiceGone = false;
  }
  virtual ~CFakeUserProfile() {
    // The count drops first and is then compared: from 2 to 1 the service stays, from 1 to 0 it is
    // gone.
    Script().bServiceGone = --Script().nObjects == 0;
    // Logged once, when the object is destroyed, not at each COM Release call. A missing entry
    // thus means that someone still holds a reference.
    Script().vecCalls.push_back("Release");
  }

  STDMETHODIMP StartGet(int64_t hWndParent, VARIANT_BOOL bSilent) override {
    Script().vecCalls.push_back("StartGet");
    Script().hWndParent = hWndParent;
    Script().nSilent = bSilent;
    return Script().hrStartGet;
  }
  // The text is read at the time of the call, so a test may change it between two calls on the
  // same object.
  STDMETHODIMP GetUserConfig(BSTR* p) override {
    if (!p) {
      return E_POINTER;
    }
    *p = Copy(Script().strUserConfig);
    return S_OK;
  }
  STDMETHODIMP GetBossSetting(BSTR* p) override {
    if (!p) {
      return E_POINTER;
    }
    *p = Copy(Script().strBossSetting);
    return S_OK;
  }
  STDMETHODIMP Advise(IUnknown* pSink) override {
    Script().vecCalls.push_back("Advise");
    // The smart pointer holds a reference until UnAdvise, another Advise or the object's end.
    // Advising null counts as no sink held.
    m_spSink = pSink;
    Script().bSinkHeld = m_spSink != nullptr;
    return S_OK;
  }
  STDMETHODIMP UnAdvise() override {
    Script().vecCalls.push_back("UnAdvise");
    m_spSink.Release();
    Script().bSinkHeld = false;
    return S_OK;
  }
  STDMETHODIMP Init(BSTR customInfo) override {
    Script().vecCalls.push_back("Init");
    Script().strCustomInfo = customInfo ? customInfo : u"";
    return S_OK;
  }

 private:
  jvxwin::CComPtr<IUnknown> m_spSink;
};

JVX_OBJECT_ENTRY_AUTO(CLSID_ToviUserProfile, CFakeUserProfile);

// The instant-meeting object: records its calls ("Start:<call type>", "About"), with the window
// each was given.
class CFakeInstantMeeting
    : public jvxwin::CComObjectRoot,
      public jvxwin::CComCoClass<CFakeInstantMeeting, &CLSID_ToviInstantMeeting>,
      public IToviInstantMeeting {
 public:
  // IDispatch is answered through IToviInstantMeeting, which derives from it, hence the four
  // dispatch methods below.
  JVX_BEGIN_COM_MAP(CFakeInstantMeeting)
  JVX_COM_INTERFACE_ENTRY(IToviInstantMeeting)
  JVX_COM_INTERFACE_ENTRY2(IDispatch, IToviInstantMeeting)
  JVX_END_COM_MAP()

  virtual ~CFakeInstantMeeting() = default;

  // Zero tells callers that there is no type information; with Invoke not implemented, the object
  // can only be used through its vtable.
  STDMETHODIMP GetTypeInfoCount(UINT* p) override {
    if (p) {
      *p = 0;
    }
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*)
      override {
    return E_NOTIMPL;
  }
  // Neither kept nor logged: this object never notifies a sink.
  STDMETHODIMP Advise(IUnknown*) override { return S_OK; }
  STDMETHODIMP UnAdvise() override { return S_OK; }
  STDMETHODIMP StartInstantMeeting(int64_t hWndParent, int32_t toviCallType) override {
    Script().vecCalls.push_back("Start:" + std::to_string(toviCallType));
    Script().hWndParent = hWndParent;
    // Cast to the interface so that the address equals the interface pointer a client holds; the
    // address of the class itself could differ.
    Script().pLastInstantMeeting = static_cast<IToviInstantMeeting*>(this);
    return S_OK;
  }
  STDMETHODIMP AboutPlugin(int64_t hWndParent) override {
    Script().vecCalls.push_back("About");
    Script().hWndParent = hWndParent;
    Script().pLastInstantMeeting = static_cast<IToviInstantMeeting*>(this);
    return S_OK;
  }
};

JVX_OBJECT_ENTRY_AUTO(CLSID_ToviInstantMeeting, CFakeInstantMeeting);

void Record(const char* szName, std::vector<std::u16string> vecArgs = {}) {
  Sched().vecCalls.push_back(SSchedulerCall{szName, std::move(vecArgs)});
}

// COM treats a null BSTR as an empty string, so both are logged alike.
std::u16string Text(BSTR bstr) {
  return bstr ? std::u16string(bstr) : std::u16string();
}

// Widening character by character is enough because the text holds only ASCII digits and perhaps a
// minus sign.
std::u16string Number(int64_t n) {
  const std::string s = std::to_string(n);
  return std::u16string(s.begin(), s.end());
}

// Each object keeps its own sink, but all of them share one script and one log, so the log does
// not tell which object was called.
class CFakeScheduler : public jvxwin::CComObjectRoot,
                       public jvxwin::CComCoClass<CFakeScheduler, &CLSID_ToviScheduler>,
                       public IToviScheduler {
 public:
  JVX_BEGIN_COM_MAP(CFakeScheduler)
  JVX_COM_INTERFACE_ENTRY(IToviScheduler)
  JVX_END_COM_MAP()

  CFakeScheduler() { ++Sched().nObjects; }
  virtual ~CFakeScheduler() {
    // Gives back the sink's reference when the client never called UnAdvise; after an UnAdvise it
    // does nothing.
    UnAdvise();
    --Sched().nObjects;
  }

  // As in ATL, this runs after the constructor and a failure makes the creation fail. The
  // destructor still runs for such an object, so the count stays balanced.
  HRESULT FinalConstruct() { return Sched().bCreateFails ? E_FAIL : S_OK; }

  STDMETHODIMP SetMeetingInfo(BSTR toviInfo, BSTR apptInfo) override {
    Record("SetMeetingInfo", {Text(toviInfo), Text(apptInfo)});
    return S_OK;
  }
  // The text is handed out even when the scripted result is a failure, so a caller must free it in
  // that case too.
  STDMETHODIMP GetMeetingInfo(int64_t hWndParent, BSTR* p) override {
    Record("GetMeetingInfo", {Number(hWndParent)});
    if (!p) {
      return E_POINTER;
    }
    *p = Copy(Sched().strMeeting);
    return Sched().hrGetMeetingInfo;
  }
  STDMETHODIMP ClearMeetingInfo() override {
    Record("ClearMeetingInfo");
    return S_OK;
  }
  STDMETHODIMP GetMeetingHostId(BSTR* p) override {
    if (!p) {
      return E_POINTER;
    }
    *p = Copy(Sched().strHostId);
    return S_OK;
  }
  STDMETHODIMP Commit(int64_t hWndParent, SETTING_DIALOG_SHOW_TYPE nShowType) override {
    Record("Commit", {Number(hWndParent), Number(nShowType)});
    // Set only once the last profile object has gone, so a Commit works if no profile was ever
    // made. In this state neither the sink nor the hook is called.
    if (Script().bServiceGone) {
      Script().vecCalls.push_back("CommitWithoutService");
      return E_FAIL;
    }
    Script().vecCalls.push_back("Commit");
    // Taken before the sink and the hook run: if either changes the script, that affects later
    // calls but not this result.
    const HRESULT hr = Sched().hrCommit;
    // Sent whatever the scripted result is, so a failing Commit can still report a key.
    if (!Sched().strKeptKey.empty() && m_pSink) {
      BSTR bstrKey = Copy(Sched().strKeptKey);
      m_pSink->Notify(MEETING_KEY_KEPT, bstrKey);
      // The string belongs to this method and is freed right after the call; a sink that wants to
      // keep it has to copy it.
      SysFreeString(bstrKey);
    }
    // The sink is tested again because the first notification may have led the client to call
    // UnAdvise.
    if (!Sched().strUnconfirmedKey.empty() && m_pSink) {
      BSTR bstrKey = Copy(Sched().strUnconfirmedKey);
      m_pSink->Notify(MEETING_UPDATE_UNCONFIRMED, bstrKey);
      SysFreeString(bstrKey);
    }
    if (Sched().pfnCommitHook) {
      Sched().pfnCommitHook(Sched().pHookContext);
    }
    return hr;
  }
  STDMETHODIMP Delete(int64_t hWndParent) override {
    Record("Delete", {Number(hWndParent)});
    Script().vecCalls.push_back("Delete");
    // Lets messages and timers be handled while the add-in is still inside its Delete call.
    if (Script().nDeleteWaitMs > 0) {
      jvxwin::Advance(Script().nDeleteWaitMs);
    }
    // A failure set in the profile's script wins; otherwise the scheduler's result is used. With
    // S_OK there and E_FAIL here, E_FAIL is returned. It is read after the wait but before the
    // hook, so only code run during the wait can still change it.
    const HRESULT hr = FAILED(Script().hrDelete) ? Script().hrDelete : Sched().hrDelete;
    if (Sched().pfnDeleteHook) {
      Sched().pfnDeleteHook(Sched().pHookContext);
    }
    return hr;
  }
  STDMETHODIMP Advise(IUnknown* pSink) override {
    // Releases an earlier sink first, since QueryInterface overwrites the pointer. A sink without
    // this interface leaves it null: Advise still returns S_OK, but Commit then notifies nobody.
    UnAdvise();
    if (pSink) {
      pSink->QueryInterface(IID_IToviSchedulerSink, reinterpret_cast<void**>(&m_pSink));
    }
    return S_OK;
  }
  STDMETHODIMP UnAdvise() override {
    if (m_pSink) {
      m_pSink->Release();
      // Cleared so that a second call, from Advise or the destructor, does not release the sink
      // twice.
      m_pSink = nullptr;
    }
    return S_OK;
  }
  STDMETHODIMP GetActionError(BSTR* p) override {
    Record("GetActionError");
    if (!p) {
      return E_POINTER;
    }
    *p = Copy(Sched().strActionError);
    return S_OK;
  }
  STDMETHODIMP WarningAsNeeded(int32_t nId) override {
    Record("WarningAsNeeded", {Number(nId)});
    // Uses find because operator[] would add an entry for every id that is asked about.
    const auto it = Sched().mapWarnings.find(nId);
    return it == Sched().mapWarnings.end() ? S_OK : it->second;
  }
  STDMETHODIMP GetInvitationLangeuage(BSTR* p) override {
    if (!p) {
      return E_POINTER;
    }
    *p = Copy(Sched().strLanguage);
    return S_OK;
  }
  STDMETHODIMP SetInvitationLanguage(BSTR bstrLanguage) override {
    Record("SetInvitationLanguage", {Text(bstrLanguage)});
    return S_OK;
  }
  STDMETHODIMP IsPutInvitationAtTheTop(signed char* p) override {
    if (p) {
      *p = 0;
    }
    return S_OK;
  }

 private:
  // A raw pointer that owns the one reference obtained from QueryInterface in Advise.
  IToviSchedulerSink* m_pSink = nullptr;
};

JVX_OBJECT_ENTRY_AUTO(CLSID_ToviScheduler, CFakeScheduler);

}  // namespace

FAKE_PLANDESK_API BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID) {
  if (dwReason == DLL_PROCESS_ATTACH) {
    // Done on process attach, before any class object can be requested from the module.
    g_module.SetModuleInstance(hInstance);
  }
  return TRUE;
}

FAKE_PLANDESK_API HRESULT WINAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  return g_module.DllGetClassObject(rclsid, riid, ppv);
}

FAKE_PLANDESK_API HRESULT WINAPI DllCanUnloadNow() {
  return g_module.DllCanUnloadNow();
}

// The script.
FAKE_PLANDESK_API void FakePlanDeskReset() {
  // What the objects are stays: only the script and the calls start again.
  const int nObjects = Script().nObjects;
  const bool bServiceGone = Script().bServiceGone;
  // The object count and the service flag are put back afterwards because live objects still
  // depend on them. If the count were lost with one profile alive, its destructor would go from 0
  // to -1, and the service would never be marked as gone.
  Script() = SScript{};
  Script().nObjects = nObjects;
  Script().bServiceGone = bServiceGone;
}
// The text is copied, so the caller's buffer may go away; null means empty. The other text setters
// work the same way.
FAKE_PLANDESK_API void FakePlanDeskSetUserConfig(const char16_t* sz) {
  Script().strUserConfig = sz ? sz : u"";
}
FAKE_PLANDESK_API void FakePlanDeskSetBossSetting(const char16_t* sz) {
  Script().strBossSetting = sz ? sz : u"";
}
FAKE_PLANDESK_API void FakePlanDeskSetDeleteResult(HRESULT hr) {
  Script().hrDelete = hr;
}
// Milliseconds; 0 turns the wait off.
FAKE_PLANDESK_API void FakePlanDeskSetDeleteWait(uint32_t nMs) {
  Script().nDeleteWaitMs = nMs;
}
FAKE_PLANDESK_API void FakePlanDeskSetStartGetResult(HRESULT hr) {
  Script().hrStartGet = hr;
}
// The calls joined with ",".
FAKE_PLANDESK_API const char* FakePlanDeskCalls() {
  // Static so that the pointer outlives the call. The next call rebuilds the string, so a caller
  // comparing two states must copy the first.
  static std::string s;
  s.clear();
  for (const std::string& c : Script().vecCalls) {
    s += (s.empty() ? "" : ",") + c;
  }
  return s.c_str();
}
FAKE_PLANDESK_API const char16_t* FakePlanDeskCustomInfo() {
  return Script().strCustomInfo.c_str();
}
FAKE_PLANDESK_API int FakePlanDeskLastSilent() {
  return Script().nSilent;
}
FAKE_PLANDESK_API int64_t FakePlanDeskLastWindow() {
  return Script().hWndParent;
}
FAKE_PLANDESK_API int FakePlanDeskSinkHeld() {
  return Script().bSinkHeld ? 1 : 0;
}
FAKE_PLANDESK_API const void* FakePlanDeskLastInstantMeeting() {
  return Script().pLastInstantMeeting;
}
FAKE_PLANDESK_API int FakePlanDeskObjects() {
  return Script().nObjects;
}

// The scheduler objects' script.
FAKE_PLANDESK_API void FakeSchedulerReset() {
  const int nObjects = Sched().nObjects;
  // Also drops the hooks, warnings and creation failure. The profile's script is untouched: its
  // Delete result, Delete wait and log entries need FakePlanDeskReset.
  Sched() = SSchedulerScript{};
  Sched().nObjects = nObjects;
}
FAKE_PLANDESK_API void FakeSchedulerSetResults(HRESULT hrCommit,
                                               HRESULT hrDelete,
                                               HRESULT hrGetMeetingInfo) {
  Sched().hrCommit = hrCommit;
  Sched().hrDelete = hrDelete;
  Sched().hrGetMeetingInfo = hrGetMeetingInfo;
}
FAKE_PLANDESK_API void FakeSchedulerSetWarning(int32_t nId, HRESULT hr) {
  Sched().mapWarnings[nId] = hr;
}
// Replaces all four texts at once; passing null for one empties it and does not keep its old
// value.
FAKE_PLANDESK_API void FakeSchedulerSetTexts(const char16_t* szMeeting,
                                             const char16_t* szActionError,
                                             const char16_t* szHostId,
                                             const char16_t* szLanguage) {
  Sched().strMeeting = szMeeting ? szMeeting : u"";
  Sched().strActionError = szActionError ? szActionError : u"";
  Sched().strHostId = szHostId ? szHostId : u"";
  Sched().strLanguage = szLanguage ? szLanguage : u"";
}
// An empty key turns the notification off.
FAKE_PLANDESK_API void FakeSchedulerSetKeptKey(const char16_t* szKey) {
  Sched().strKeptKey = szKey ? szKey : u"";
}
FAKE_PLANDESK_API void FakeSchedulerSetUnconfirmedKey(const char16_t* szKey) {
  Sched().strUnconfirmedKey = szKey ? szKey : u"";
}
FAKE_PLANDESK_API void FakeSchedulerSetCreateFails(int bFails) {
  Sched().bCreateFails = bFails != 0;
}
// Sets both hooks and their context together, so passing null for one removes it. The context must
// stay valid as long as a hook is set.
FAKE_PLANDESK_API void FakeSchedulerSetHooks(SchedulerHook pfnCommit,
                                             SchedulerHook pfnDelete,
                                             void* pContext) {
  Sched().pfnCommitHook = pfnCommit;
  Sched().pfnDeleteHook = pfnDelete;
  Sched().pHookContext = pContext;
}
FAKE_PLANDESK_API int FakeSchedulerCallCount() {
  return static_cast<int>(Sched().vecCalls.size());
}
// The index is checked: one past the end, or -1, which becomes a huge size_t, throws
// std::out_of_range. The pointer is good only until the next scheduler call is logged or the log
// is reset, as a growing vector may move its strings.
FAKE_PLANDESK_API const char* FakeSchedulerCallName(int i) {
  return Sched().vecCalls.at(static_cast<size_t>(i)).strName.c_str();
}
FAKE_PLANDESK_API int FakeSchedulerCallArgCount(int i) {
  return static_cast<int>(Sched().vecCalls.at(static_cast<size_t>(i)).vecArgs.size());
}
// Arguments are text in the order the method received them, so numbers such as window handles come
// back as decimal digits.
FAKE_PLANDESK_API const char16_t* FakeSchedulerCallArg(int i, int j) {
  return Sched().vecCalls.at(static_cast<size_t>(i)).vecArgs.at(static_cast<size_t>(j)).c_str();
}
// Lets a test check that every scheduler object was released; the count survives a reset.
FAKE_PLANDESK_API int FakeSchedulerObjects() {
  return Sched().nObjects;
}
