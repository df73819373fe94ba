/*
 * Wraps the scheduling server's profile object behind calls that return plain strings and bools.
 * Init creates the object through the server module held by the global state, registers this class
 * as its sink and passes it the custom information. StartGet and the two getters then work on the
 * same m_spUserProfile, and without it they return false or empty text. Uninit has to run to break
 * the link between the two objects.
 */
#include "bridge/ToviUserProfileProxy.h"

#include <win/oleauto.h>
#include <win/window.h>

#include <charconv>
#include <string>

#include "common/AutoFunTrace.h"
#include "common/JsonText.h"
#include "common/WLog.h"
#include "global/GlobalInfo.h"
#include "global/JsonRead.h"

using W = Jvx::CStringT<char16_t>;

namespace calbridge {

namespace {

// Lower-case digits without a prefix, so E_FAIL gives "80004005" and 0 gives "0". A uint32_t needs
// at most 8 digits, and the zeroed buffer supplies the terminator that to_chars does not write.
std::string Hex(uint32_t n) {
  char sz[16] = {};
  std::to_chars(sz, sz + sizeof(sz) - 1, n, 16);
  return sz;
}

}  // namespace

W TakeBstr(BSTR bstr) {
  W str(bstr ? bstr : u"");
  SysFreeString(bstr);
  return str;
}

HRESULT CreatePlanDeskObject(HMODULE hPlanDesk, REFCLSID rclsid, REFIID riid, void** ppv) {
  CAutoFunTrace trace(u"calbridge::CreatePlanDeskObject");
  if (!ppv) {
    return E_POINTER;
  }
  *ppv = nullptr;
  if (!hPlanDesk) {
    return E_FAIL;
  }
  using PFN = HRESULT(WINAPI*)(REFCLSID, REFIID, LPVOID*);
  const PFN pfnGetClassObject = JvxProcAddress<PFN>(hPlanDesk, "DllGetClassObject");
  if (!pfnGetClassObject) {
    return E_NOTIMPL;
  }
  jvxwin::CComPtr<IClassFactory> spFactory;
  HRESULT hr = pfnGetClassObject(rclsid, IID_IClassFactory, reinterpret_cast<void**>(&spFactory));
  if (FAILED(hr) || !spFactory) {
    return E_FAIL;
  }
  // The server's own code is passed on here, whereas a failure to get the factory above is reduced
  // to E_FAIL.
  return spFactory->CreateInstance(nullptr, riid, ppv);
}

W ComposeCustomInfo() {
  CAutoFunTrace trace(u"calbridge::ComposeCustomInfo");
  Json::Value root(Json::objectValue);
  root["customer"] = "outlook";
  if (g_Global) {
    root["version"] = json::Utf8(g_Global->GetOutlookVersion());
  }
  return WriteCompactJsonW(root);
}

STDMETHODIMP CToviUserProfileProxy::Notify(SINK_TYPE, BSTR) {
  CAutoFunTrace trace(u"CToviUserProfileProxy::Notify");
  return S_OK;
}

HRESULT CToviUserProfileProxy::CreateUserProfile() {
  CAutoFunTrace trace(u"CToviUserProfileProxy::CreateUserProfile");
  // Dropped first because the creation below writes straight into the pointer; an object still
  // held there would lose its Release.
  m_spUserProfile.Release();
  HMODULE hPlanDesk = g_Global ? g_Global->GetPlanDeskModule() : nullptr;
  return CreatePlanDeskObject(hPlanDesk, CLSID_ToviUserProfile, IID_IToviUserProfile,
                              reinterpret_cast<void**>(&m_spUserProfile));
}

void CToviUserProfileProxy::Init() {
  CAutoFunTrace trace(u"CToviUserProfileProxy::Init");
  const HRESULT hr = CreateUserProfile();
  // Read at once, since the QueryInterface below may change the thread's last error before it is
  // logged.
  const DWORD dwError = GetLastError();
  IUnknown* pUnknown = nullptr;
  // The class inherits IUnknown through two interfaces, so the cast picks one of them. The
  // reference gained here is this method's own and is given back at the end, whether or not a
  // profile object exists.
  static_cast<IToviUserProfileProxy*>(this)->QueryInterface(IID_IUnknown,
                                                            reinterpret_cast<void**>(&pUnknown));
  if (m_spUserProfile) {
    m_spUserProfile->Advise(pUnknown);
    BSTR bstrInfo = SysAllocString(ComposeCustomInfo().c_str());
    m_spUserProfile->Init(bstrInfo);
    SysFreeString(bstrInfo);
  } else {
    CONSOLE_LOG(0) << u"CToviUserProfileProxy::Init m_spUserProfile is null hr = "
                   << Hex(static_cast<uint32_t>(hr)) << u", error = " << Hex(dwError);
  }
  if (pUnknown) {
    pUnknown->Release();
  }
}

void CToviUserProfileProxy::Uninit() {
  CAutoFunTrace trace(u"CToviUserProfileProxy::Uninit");
  if (m_spUserProfile) {
    // The profile object holds this object as its sink until it is told to let go.
    m_spUserProfile->UnAdvise();
    m_spUserProfile.Release();
  } else {
    CONSOLE_LOG(0) << u"[CToviUserProfileProxy::Uninit] m_spUserProfile is NULL! error = "
                   << Hex(GetLastError());
  }
}

bool CToviUserProfileProxy::StartGet(bool bShow) {
  CAutoFunTrace trace(u"CToviUserProfileProxy::StartGet");
  if (!m_spUserProfile) {
    return false;
  }
  // GetActiveWindow yields null when the calling thread has no active window; the parent is then
  // passed as 0.
  const int64_t hWndParent = reinterpret_cast<int64_t>(GetActiveWindow());
  // The flag goes over inverted: StartGet(false) passes VARIANT_TRUE. Only S_OK counts as started,
  // so another success code such as S_FALSE also returns false.
  return m_spUserProfile->StartGet(hWndParent, bShow ? VARIANT_FALSE : VARIANT_TRUE) == S_OK;
}

W CToviUserProfileProxy::GetUserConfig() {
  CAutoFunTrace trace(u"CToviUserProfileProxy::GetUserConfig");
  if (!m_spUserProfile) {
    return W();
  }
  // Empty text can mean no profile object, a failed call or an empty result; HasProfileObject
  // tells the first case apart. The string is freed on failure too, which is harmless for null.
  BSTR bstr = nullptr;
  if (FAILED(m_spUserProfile->GetUserConfig(&bstr))) {
    SysFreeString(bstr);
    return W();
  }
  return TakeBstr(bstr);
}

W CToviUserProfileProxy::GetBossSetting() {
  CAutoFunTrace trace(u"CToviUserProfileProxy::GetBossSetting");
  if (!m_spUserProfile) {
    return W();
  }
  BSTR bstr = nullptr;
  if (FAILED(m_spUserProfile->GetBossSetting(&bstr))) {
    SysFreeString(bstr);
    return W();
  }
  return TakeBstr(bstr);
}

}  // namespace calbridge
