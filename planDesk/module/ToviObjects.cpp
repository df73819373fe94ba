/*
 * Implements the COM objects for the user profile and for instant meetings as thin layers over
 * g_pGlobalInfo, g_pToviService and the dialogs. The profile object creates the service when it is
 * constructed and deletes it on its final release, while its getters copy kept texts into new
 * BSTRs. Init takes the host's name and version from JSON and decides from them whether to start
 * GDI+. Most method bodies run inside GuardComCall, which turns an exception into an HRESULT.
 */
#include "ToviObjects.h"

#include <win/gdiplus.h>
#include <win/nls.h>

#include <string>

#include "TickGetBossSetting.h"
#include "ToviService.h"
#include "common/AutoFunTrace.h"
#include "common/HostInfo.h"
#include "common/JsonText.h"
#include "common/WLog.h"
#include "jvxkit/JvxStringConvert.h"
#include "scheduler/CoreSeams.h"
#include "scheduler/GlobalInfo.h"

namespace {

typedef Jvx::CStringT<char16_t> W;

bool EqualsNoCase(const std::u16string& a, const char16_t* b) {
  // The comparison is ordinal and ignores case, so "Outlook" matches "outlook" under any locale;
  // -1 means that both texts end at their null character.
  return CompareStringOrdinal(a.c_str(), -1, b, -1, TRUE) == CSTR_EQUAL;
}

// A kept text as a new BSTR; a null BSTR when there is no global state.
HRESULT CopyGlobalText(BSTR* pbstr, W (*read)(const CGlobalInfo&)) {
  // A null out pointer is answered with success, and nothing is read or written.
  if (!pbstr) {
    return S_OK;
  }
  *pbstr = nullptr;
  if (g_pGlobalInfo) {
    // The text is held in a local, so its buffer lives until the copy is made.
    const W text = read(*g_pGlobalInfo);
    *pbstr = SysAllocStringLen(text.c_str(), static_cast<UINT>(text.GetLength()));
    // Even an empty text gives a BSTR that is not null, so null here means that memory ran out.
    if (!*pbstr) {
      return E_OUTOFMEMORY;
    }
  }
  return S_OK;
}

}  // namespace

// ---- CToviUserProfile ----

HRESULT CToviUserProfile::FinalConstruct() {
  CAutoFunTrace trace(u"CToviUserProfile::FinalConstruct");
  // The service is a global, so a further object uses the one already there.
  if (!g_pToviService) {
    g_pToviService = new CToviService;
  }
  if (g_pGlobalInfo) {
    g_pGlobalInfo->LoadUserSetting();
  }
  return S_OK;
}

void CToviUserProfile::FinalRelease() {
  CAutoFunTrace trace(u"CToviUserProfile::FinalRelease");
  try {
    // Zero means that this object has no GDI+ start to undo.
    if (m_nGdiplusToken != 0) {
      Gdiplus::GdiplusShutdown(m_nGdiplusToken);
      m_nGdiplusToken = 0;
    }
    if (g_pGlobalInfo) {
      g_pGlobalInfo->Uninit();
    }
    delete g_pToviService;
    // The cleared pointer lets the next FinalConstruct create a new service.
    g_pToviService = nullptr;
    m_sink.UnAdvise();
  } catch (...) {
    CONSOLE_LOG(0) << u"CToviUserProfile::FinalRelease failed with an exception";
  }
}

STDMETHODIMP CToviUserProfile::StartGet(int64_t hWndParent, VARIANT_BOOL bSilent) {
  CAutoFunTrace trace(u"CToviUserProfile::StartGet");
  return GuardComCall(u"CToviUserProfile::StartGet", [&] {
    // Only the exact value VARIANT_TRUE, which is -1, starts the fetch; for any other value, 1
    // included, the call returns S_OK without starting it.
    if (bSilent == VARIANT_TRUE && g_pGlobalInfo) {
      g_pGlobalInfo->StartGet(reinterpret_cast<HWND>(static_cast<intptr_t>(hWndParent)));
    }
    return S_OK;
  });
}

STDMETHODIMP CToviUserProfile::GetUserConfig(BSTR* lpbstrUserProfile) {
  CAutoFunTrace trace(u"CToviUserProfile::GetUserConfig");
  return GuardComCall(u"CToviUserProfile::GetUserConfig", [&] {
    return CopyGlobalText(lpbstrUserProfile,
                          [](const CGlobalInfo& g) { return g.GetUserConfig(); });
  });
}

STDMETHODIMP CToviUserProfile::GetBossSetting(BSTR* lpbstrUserProfile) {
  CAutoFunTrace trace(u"CToviUserProfile::GetBossSetting");
  return GuardComCall(u"CToviUserProfile::GetBossSetting", [&] {
    return CopyGlobalText(lpbstrUserProfile,
                          [](const CGlobalInfo& g) { return g.GetBossSetting(); });
  });
}

STDMETHODIMP CToviUserProfile::Advise(IUnknown* pSink) {
  CAutoFunTrace trace(u"CToviUserProfile::Advise");
  return m_sink.Advise(pSink);
}

STDMETHODIMP CToviUserProfile::UnAdvise() {
  CAutoFunTrace trace(u"CToviUserProfile::UnAdvise");
  return m_sink.UnAdvise();
}

STDMETHODIMP CToviUserProfile::Init(BSTR customInfo) {
  CAutoFunTrace trace(u"CToviUserProfile::Init");
  return GuardComCall(u"CToviUserProfile::Init", [&] {
    Json::Value root;
    // A null, unreadable or non-object text leaves the stored product type and version alone, and
    // the GDI+ decision below then rests on those.
    if (customInfo && ParseJsonTextW(W(customInfo), root) && root.isObject()) {
      const Json::Value& customer = root["customer"];
      if (customer.isString()) {
        const std::u16string strCustomer =
            std::u16string(Jvx::A2BT<65001, char, char16_t>(customer.asString()));
        // Case does not matter: "Notes" gives 1, while "Outlook" and any unknown name give 0.
        SetPluginProductType(EqualsNoCase(strCustomer, u"outlook") ? 0
                             : EqualsNoCase(strCustomer, u"notes") ? 1
                                                                   : 0);
        // The version is read only beside a customer text; {"version":"14.0"} alone changes
        // nothing.
        const Json::Value& version = root["version"];
        if (version.isString()) {
          SetHostVersionText(W(Jvx::A2BT<65001, char, char16_t>(version.asString())));
        }
      }
    }
    // A token of an earlier Init is given back before it is forgotten.
    if (m_nGdiplusToken != 0) {
      Gdiplus::GdiplusShutdown(m_nGdiplusToken);
    }
    m_nGdiplusToken = 0;
    if (GetPluginProductType() == 0) {
      const std::u16string strVersion(GetHostVersionText().c_str());
      const size_t nDot = strVersion.find(u'.');
      // A version needs a dot to count: "14.0.1" has the major part "14" and starts GDI+, while
      // "16.0" and a bare "14" do not.
      if (nDot != std::u16string::npos) {
        const std::u16string strMajor = strVersion.substr(0, nDot);
        if (strMajor == u"12" || strMajor == u"14") {
          m_nGdiplusToken = StartGdiplus();
        }
      }
    }
    return S_OK;
  });
}

// ---- CToviInstantMeeting ----

STDMETHODIMP CToviInstantMeeting::Advise(IUnknown* pSink) {
  CAutoFunTrace trace(u"CToviInstantMeeting::Advise");
  return m_sink.Advise(pSink);
}

STDMETHODIMP CToviInstantMeeting::UnAdvise() {
  CAutoFunTrace trace(u"CToviInstantMeeting::UnAdvise");
  return m_sink.UnAdvise();
}

STDMETHODIMP CToviInstantMeeting::StartInstantMeeting(int64_t hWndParent, int32_t toviCallType) {
  CAutoFunTrace trace(u"CToviInstantMeeting::StartInstantMeeting");
  return GuardComCall(u"CToviInstantMeeting::StartInstantMeeting", [&] {
    CTickStartMeeting action;
    // The type is set first, since Action starts the meeting from the same object.
    action.SetStartType(toviCallType);
    // The outcome is not reported to the caller.
    action.Action(reinterpret_cast<HWND>(static_cast<intptr_t>(hWndParent)));
    return S_OK;
  });
}

STDMETHODIMP CToviInstantMeeting::AboutPlugin(int64_t /*hWndParent*/) {
  CAutoFunTrace trace(u"CToviInstantMeeting::AboutPlugin");
  return GuardComCall(u"CToviInstantMeeting::AboutPlugin", [&] {
    // The about window owns itself to the active window.
    if (std::unique_ptr<IAboutDialog> pDlg = CreateAboutDialog()) {
      pDlg->DoModal();
    }
    return S_OK;
  });
}
