/*
 * Passes ribbon requests on to the objects that answer them. XML and images go to the application
 * object held by the service that OnConnection creates and OnDisconnction releases. Clicks and
 * visibility queries share Route, which looks at the control's context: an explorer leads to one
 * of the services kept in m_vecExplorerServices, an inspector showing an appointment leads to
 * g_pApptEventsMan. The list gains a service in OnNewExplorer and loses it in OnCloseExplorer, and
 * holds one reference to each.
 */
#include "ribbon/EventDispatcher.h"

#include "common/AutoFunTrace.h"
#include "common/WLog.h"
#include "events/ApptEventsMan.h"
#include "events/ExplorerService.h"
#include "ribbon/ToviApp.h"

namespace calbridge {

CEventDispatcher* g_pEventDispatcher = nullptr;

CEventDispatcher::~CEventDispatcher() = default;

HRESULT CEventDispatcher::OnConnection(IDispatch*) {
  CAutoFunTrace trace(u"CEventDispatcher::OnConnection");
  // A repeated connection keeps the service already there. The AddRef below is the reference that
  // OnDisconnction gives back.
  if (!m_pAppService) {
    jvxwin::CComObject<CAppService>* p = nullptr;
    if (SUCCEEDED(jvxwin::CComObject<CAppService>::CreateInstance(&p)) && p) {
      p->AddRef();
      m_pAppService = p;
      m_pAppService->Init();
    }
  }
  return S_OK;
}

HRESULT CEventDispatcher::OnDisconnction() {
  CAutoFunTrace trace(u"CEventDispatcher::OnDisconnction");
  if (m_pAppService) {
    // Uninit must run while the reference is still held, since Release may destroy the service.
    // Clearing the pointer makes a second disconnection harmless and lets a later OnConnection
    // start again.
    m_pAppService->Uninit();
    m_pAppService->Release();
    m_pAppService = nullptr;
  }
  return S_OK;
}

HRESULT CEventDispatcher::GetCustomUI(BSTR bstrRibbonId, BSTR* pbstrXml) {
  CAutoFunTrace trace(u"CEventDispatcher::GetCustomUI");
  ICustApp* pApp = m_pAppService ? m_pAppService->GetCustApp() : nullptr;
  if (!pApp) {
    return S_FALSE;
  }
  pApp->GetCustomUI(bstrRibbonId, pbstrXml);
  return S_OK;
}

HRESULT CEventDispatcher::OnLoadImage(BSTR bstrImage, IDispatch** ppPicture) {
  CAutoFunTrace trace(u"CEventDispatcher::OnLoadImage");
  if (!bstrImage || !*bstrImage) {
    return S_FALSE;
  }
  if (ICustApp* pApp = m_pAppService ? m_pAppService->GetCustApp() : nullptr) {
    pApp->OnLoadImage(bstrImage, ppPicture);
  }
  return S_OK;
}

HRESULT CEventDispatcher::OnGetVisible(IDispatch* pControl, VARIANT_BOOL* pbVisible) {
  CAutoFunTrace trace(u"CEventDispatcher::OnGetVisible");
  return Route(pControl, pbVisible, true);
}

HRESULT CEventDispatcher::OnDefaultAction(IDispatch* pControl) {
  CAutoFunTrace trace(u"CEventDispatcher::OnDefaultAction");
  return Route(pControl, nullptr, false);
}

// Finds the window a control belongs to and forwards either the query or the click. pbVisible is
// null for a click and is used only when bQuery is true.
HRESULT CEventDispatcher::Route(IDispatch* pControl, VARIANT_BOOL* pbVisible, bool bQuery) {
  if (!pControl) {
    return E_FAIL;
  }
  jvxwin::CComBSTR bstrId;
  const HRESULT hrId = GetControlNativeID(pControl, &bstrId);
  // Without an id there is nothing to dispatch. hrId is S_OK when the object is no ribbon control,
  // otherwise whatever get_Id returned.
  if (bstrId.Length() == 0) {
    return hrId;
  }
  jvxwin::CComQIPtr<IRibbonControl> spControl(pControl);
  jvxwin::CComPtr<IDispatch> spContext;
  if (spControl) {
    spControl->get_Context(&spContext);
  }
  // The context may be either kind of window, so the explorer is tried first and the inspector
  // only after that fails.
  if (jvxwin::CComQIPtr<_Explorer> spExplorer{spContext.p}) {
    return bQuery ? DispatchGetVisibleToExplorer(spExplorer, bstrId, pbVisible)
                  : DispatchDefaultActionToExplorer(spExplorer, bstrId);
  }
  jvxwin::CComQIPtr<_Inspector> spInspector(spContext.p);
  if (!spInspector) {
    return hrId;
  }
  jvxwin::CComPtr<IDispatch> spItem;
  spInspector->get_CurrentItem(&spItem);
  if (!spItem) {
    return hrId;
  }
  jvxwin::CComQIPtr<_AppointmentItem> spAppt(spItem.p);
  // An inspector can also show a mail or another item; such a request ends with S_OK and leaves
  // pbVisible as the caller set it.
  if (!spAppt || !g_pApptEventsMan) {
    return S_OK;
  }
  return bQuery ? g_pApptEventsMan->DispatchGetVisibleToAppointment(spAppt, bstrId, pbVisible)
                : g_pApptEventsMan->DispatchDefaultActionToAppointment(spAppt, bstrId);
}

HRESULT CEventDispatcher::OnNewExplorer(_Explorer* pExplorer) {
  CAutoFunTrace trace(u"CEventDispatcher::OnNewExplorer");
  jvxwin::CComObject<CExplorerService>* p = nullptr;
  if (SUCCEEDED(jvxwin::CComObject<CExplorerService>::CreateInstance(&p)) && p) {
    // This reference belongs to the list and is released in OnCloseExplorer.
    p->AddRef();
    p->Init(pExplorer);
    m_vecExplorerServices.push_back(p);
  }
  return S_OK;
}

HRESULT CEventDispatcher::OnCloseExplorer(_Explorer* pExplorer) {
  CAutoFunTrace trace(u"CEventDispatcher::OnCloseExplorer");
  for (auto it = m_vecExplorerServices.begin(); it != m_vecExplorerServices.end(); ++it) {
    if (*it && (*it)->IsSameExplorer(pExplorer)) {
      // The pointer is copied out first because erase invalidates the iterator. The entry leaves
      // the list before Uninit, so a lookup made during the shutdown cannot return this service.
      CExplorerService* p = *it;
      m_vecExplorerServices.erase(it);
      p->Uninit();
      static_cast<IExplorerService*>(p)->Release();
      break;
    }
  }
  return S_OK;
}

HRESULT CEventDispatcher::GetControlNativeID(IDispatch* pControl, BSTR* pbstrId) {
  jvxwin::CComQIPtr<IRibbonControl> spControl(pControl);
  if (!spControl) {
    return S_OK;
  }
  return spControl->get_Id(pbstrId);
}

// When no service matches the explorer, the first one in the list answers instead; null comes back
// only from an empty list. The returned pointer carries no reference for the caller.
CExplorerService* CEventDispatcher::GetExplorerService(_Explorer* pExplorer) {
  for (CExplorerService* p : m_vecExplorerServices) {
    if (p && p->IsSameExplorer(pExplorer)) {
      return p;
    }
  }
  return m_vecExplorerServices.empty() ? nullptr : m_vecExplorerServices.front();
}

namespace {

// Null when the service has no object or its object does not offer ICustCtrl, so callers test the
// result before using it.
jvxwin::CComPtr<ICustCtrl> CustCtrlOf(CExplorerService* pService) {
  jvxwin::CComPtr<IDispatch> spObj;
  pService->GetCustObj(&spObj);
  jvxwin::CComQIPtr<ICustCtrl> spCtrl(spObj.p);
  return jvxwin::CComPtr<ICustCtrl>(spCtrl.p);
}

}  // namespace

HRESULT CEventDispatcher::DispatchDefaultActionToExplorer(_Explorer* pExplorer, BSTR bstrId) {
  CAutoFunTrace trace(u"CEventDispatcher::DispatchDefaultActionToExplorer");
  CExplorerService* pService = GetExplorerService(pExplorer);
  if (!pService) {
    CONSOLE_LOG(0) << u"Cannot find the explorer service";
    return S_FALSE;
  }
  // The service is held for the call: a command may close its explorer.
  jvxwin::CComPtr<IExplorerService> spHold(pService);
  if (jvxwin::CComPtr<ICustCtrl> spCtrl = CustCtrlOf(pService)) {
    spCtrl->OnDefaultAction(bstrId);
  }
  return S_OK;
}

HRESULT CEventDispatcher::DispatchGetVisibleToExplorer(_Explorer* pExplorer,
                                                       BSTR bstrId,
                                                       VARIANT_BOOL* pbVisible) {
  CAutoFunTrace trace(u"CEventDispatcher::DispatchGetVisibleToExplorer");
  CExplorerService* pService = GetExplorerService(pExplorer);
  if (!pService) {
    CONSOLE_LOG(0) << u"Cannot find the explorer service";
    return S_FALSE;
  }
  // Without a control object the visibility is not written and the call still returns S_OK.
  if (jvxwin::CComPtr<ICustCtrl> spCtrl = CustCtrlOf(pService)) {
    spCtrl->OnGetVisible(bstrId, pbVisible);
  }
  return S_OK;
}

}  // namespace calbridge
