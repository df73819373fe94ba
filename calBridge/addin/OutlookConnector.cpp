/*
 * Passes the mail client's add-in calls, ribbon callbacks and events on to the objects that handle
 * them. OnConnection only stores the application and clears m_bInited; the next GetCustomUI runs
 * Init, which creates the dispatcher and the event managers and binds the event sinks. The
 * visibility, image and action callbacks go to g_pEventDispatcher and return E_FAIL while there is
 * none, and new appointment windows reach g_pApptEventsMan through OnNewInspector. These objects
 * are process-wide and stay after a disconnection, so Init creates each one only if its pointer is
 * null.
 */
#include "addin/OutlookConnector.h"

#include "common/AutoFunTrace.h"
#include "common/WLog.h"
#include "events/ApptEventsMan.h"
#include "events/ExpEvents.h"
#include "global/GlobalInfo.h"
#include "ribbon/EventDispatcher.h"

namespace calbridge {

// A plain pointer to the connector constructed last; it holds no reference and is cleared when
// that connector goes away.
COutlookConnector* g_pOutlookConnector = nullptr;

COutlookConnector::COutlookConnector() {
  g_pOutlookConnector = this;
}

COutlookConnector::~COutlookConnector() {
  // FinalRelease has normally done this already; the repeat covers an object destroyed without it.
  UnbindAppEvents();
  // If a second connector was made after this one, the pointer already refers to the second and
  // must stay.
  if (g_pOutlookConnector == this) {
    g_pOutlookConnector = nullptr;
  }
}

HRESULT COutlookConnector::FinalConstruct() {
  g_pOutlookConnector = this;
  return S_OK;
}

void COutlookConnector::FinalRelease() {
  CAutoFunTrace trace(u"COutlookConnector::FinalRelease");
  UnbindAppEvents();
  if (g_pOutlookConnector == this) {
    g_pOutlookConnector = nullptr;
  }
}

STDMETHODIMP COutlookConnector::OnGetVisible(IDispatch* pIDispControl, VARIANT_BOOL* pVnbVisible) {
  CAutoFunTrace trace(u"COutlookConnector::OnGetVisible");
  return g_pEventDispatcher ? g_pEventDispatcher->OnGetVisible(pIDispControl, pVnbVisible) : E_FAIL;
}

STDMETHODIMP COutlookConnector::OnLoadImage(BSTR bstrPic, IDispatch** ppIDispPict) {
  CAutoFunTrace trace(u"COutlookConnector::OnLoadImage");
  return g_pEventDispatcher ? g_pEventDispatcher->OnLoadImage(bstrPic, ppIDispPict) : E_FAIL;
}

STDMETHODIMP COutlookConnector::OnDefaultAction(IDispatch* pIDispControl) {
  CAutoFunTrace trace(u"COutlookConnector::OnDefaultAction");
  return g_pEventDispatcher ? g_pEventDispatcher->OnDefaultAction(pIDispControl) : E_FAIL;
}

STDMETHODIMP COutlookConnector::OnRibbonLoaded(IDispatch* pIDispRibbon) {
  CAutoFunTrace trace(u"COutlookConnector::OnRibbonLoaded");
  // The argument is kept just for this comparison: the same object again changes nothing, while a
  // different one or null drops the old ribbon interface.
  if (pIDispRibbon != m_spRibbonArg.p) {
    m_spRibbonArg = pIDispRibbon;
    // QueryInterface writes straight into the raw pointer, so the old reference has to be released
    // first or it would leak.
    m_spRibbonUI.Release();
    if (pIDispRibbon) {
      pIDispRibbon->QueryInterface(IID_IRibbonUI, reinterpret_cast<void**>(&m_spRibbonUI.p));
    }
  }
  return S_OK;
}

STDMETHODIMP COutlookConnector::OnConnection(IDispatch* Application,
                                             ext_ConnectMode,
                                             IDispatch*,
                                             SAFEARRAY**) {
  CAutoFunTrace trace(u"COutlookConnector::OnConnection");
  jvxwin::CComQIPtr<_Application> spApp(Application);
  // If the argument is null or not an application object, the one from an earlier connection is
  // kept.
  if (spApp) {
    m_spApp = spApp;
  } else {
    CONSOLE_LOG(0) << u"COutlookConnector::OnConnection spApplication is NULL";
  }
  // Makes the next GetCustomUI run Init in full again, which binds the events that OnDisconnection
  // has unbound.
  m_bInited = false;
  return S_OK;
}

STDMETHODIMP COutlookConnector::OnDisconnection(ext_DisconnectMode, SAFEARRAY**) {
  CAutoFunTrace trace(u"COutlookConnector::OnDisconnection");
  UnbindAppEvents();
  return S_OK;
}

STDMETHODIMP COutlookConnector::GetCustomUI(BSTR RibbonID, BSTR* RibbonXml) {
  CAutoFunTrace trace(u"COutlookConnector::GetCustomUI");
  // No exception may cross the COM boundary. After a failure the dispatcher is still asked for the
  // ribbon if it was created in time.
  try {
    Init();
    if (g_Global) {
      g_Global->DataInit();
    }
  } catch (...) {
    CONSOLE_LOG(0) << u"COutlookConnector::GetCustomUI initialisation failed";
  }
  CONSOLE_LOG(2) << u"GetCustomUI ribbon id " << (RibbonID ? RibbonID : u"");
  return g_pEventDispatcher ? g_pEventDispatcher->GetCustomUI(RibbonID, RibbonXml) : E_FAIL;
}

Jvx::CStringT<char16_t> COutlookConnector::GetOutlookVersion(_Application* pIApp) {
  if (!pIApp) {
    CONSOLE_LOG(0) << u"GetOutlookVersion input parameter pIApp is NULL";
    return Jvx::CStringT<char16_t>();
  }
  jvxwin::CComBSTR bstrVersion;
  // The result isn't checked: on failure the string stays null and the version is returned empty.
  pIApp->get_Version(&bstrVersion);
  return bstrVersion ? Jvx::CStringT<char16_t>(bstrVersion.m_str) : Jvx::CStringT<char16_t>();
}

void COutlookConnector::Init() {
  CAutoFunTrace trace(u"COutlookConnector::Init");
  if (m_bInited) {
    return;
  }
  if (g_Global) {
    // Set before Init, so the version is already in place when the global object initialises.
    g_Global->SetOutlookVersion(GetOutlookVersion(m_spApp));
    g_Global->Init();
  }
  if (!g_pEventDispatcher) {
    g_pEventDispatcher = new (std::nothrow) CEventDispatcher;
    if (!g_pEventDispatcher) {
      CONSOLE_LOG(0) << u"Create Event Dispatcher object failed.";
    } else {
      g_pEventDispatcher->OnConnection(m_spApp);
    }
  }
  if (!g_pExpEventsMan) {
    jvxwin::CComObject<CExpEventsMan>* p = nullptr;
    if (SUCCEEDED(jvxwin::CComObject<CExpEventsMan>::CreateInstance(&p)) && p) {
      // A new CComObject starts with a count of zero, so this takes the reference that the global
      // pointer owns. ReleaseShellForTesting gives it back.
      p->AddRef();
      g_pExpEventsMan = p;
      p->Init(m_spApp);
    }
  }
  if (!g_pApptEventsMan) {
    g_pApptEventsMan = new (std::nothrow) CApptEventsMan;
  }
  BindAppEvents();
  // Set last, so an exception in any step above leaves it false and the next GetCustomUI tries
  // again, keeping the objects that already exist.
  m_bInited = true;
}

// Binds two sources: the application itself and its inspector collection, which reports new item
// windows. Without an application neither is bound.
void COutlookConnector::BindAppEvents() {
  CAutoFunTrace trace(u"COutlookConnector::BindAppEvents");
  if (!m_spApp) {
    return;
  }
  AppSink::DispEventAdvise(m_spApp);
  jvxwin::CComPtr<_Inspectors> spInspectors;
  m_spApp->get_Inspectors(&spInspectors);
  if (spInspectors) {
    InspectorsSink::DispEventAdvise(spInspectors);
  }
}

// The IsAdvised tests make this harmless to repeat, as disconnection, FinalRelease and the
// destructor all call it.
void COutlookConnector::UnbindAppEvents() {
  if (AppSink::IsAdvised()) {
    AppSink::DispEventUnadvise();
  }
  if (InspectorsSink::IsAdvised()) {
    InspectorsSink::DispEventUnadvise();
  }
}

HRESULT COutlookConnector::OnAppQuit() {
  CAutoFunTrace trace(u"COutlookConnector::OnAppQuit");
  if (g_Global) {
    // Only the session ends here; the global object itself lives until DllMain handles the detach.
    g_Global->EndSession();
  }
  return S_OK;
}

HRESULT COutlookConnector::OnNewInspector(IDispatch* pInspector) {
  CAutoFunTrace trace(u"COutlookConnector::OnNewInspector");
  jvxwin::CComQIPtr<_Inspector> spInspector(pInspector);
  if (!spInspector) {
    return S_OK;
  }
  jvxwin::CComPtr<IDispatch> spItem;
  spInspector->get_CurrentItem(&spItem);
  jvxwin::CComQIPtr<_AppointmentItem> spAppt(spItem.p);
  if (!spAppt) {
    return S_OK;
  }
  // The starting value decides what happens if the status can't be read: the item is treated as an
  // ordinary appointment and attached.
  OlMeetingStatus status = olNonMeeting;
  spAppt->get_MeetingStatus(&status);
  // Leaves out meetings received from another organiser, cancelled or not. Plain appointments and
  // the user's own meetings go on.
  if (status == olMeetingReceived || status == olMeetingReceivedAndCanceled) {
    return S_OK;
  }
  if (g_Global) {
    g_Global->ResumeSession();
  }
  if (g_pApptEventsMan) {
    g_pApptEventsMan->OnAttachAppt(spAppt);
  }
  return S_OK;
}

void COutlookConnector::UpdateUI() {
  CAutoFunTrace trace(u"COutlookConnector::UpdateUI");
  if (m_spRibbonUI) {
    // Invalidate makes the host ask the ribbon callbacks again, so changed visibility shows up.
    // Before OnRibbonLoaded has supplied the interface, this method does nothing.
    m_spRibbonUI->Invalidate();
  }
}

void ReleaseShellForTesting() {
  if (g_pExpEventsMan) {
    CExpEventsMan* p = g_pExpEventsMan;
    // Cleared before the release, so code that runs during the object's destruction finds null
    // rather than a dying object.
    g_pExpEventsMan = nullptr;
    p->Release();
  }
  delete g_pApptEventsMan;
  g_pApptEventsMan = nullptr;
  if (g_pEventDispatcher) {
    g_pEventDispatcher->OnDisconnction();
    delete g_pEventDispatcher;
    g_pEventDispatcher = nullptr;
  }
}

}  // namespace calbridge
