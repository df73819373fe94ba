#pragma once
// The one router of ribbon requests: the ribbon XML and images through the application object,
// a control's click or visibility query to the object of the window the control belongs to.

#include <office/addin.h>
#include <office/outlook.h>
#include <win/atl.h>

#include <vector>

#include "addin/CalBridgeIds.h"

namespace calbridge {

class CAppService;
class CExplorerService;

class CEventDispatcher {
 public:
  CEventDispatcher() = default;
  virtual ~CEventDispatcher();
  CEventDispatcher(const CEventDispatcher&) = delete;
  CEventDispatcher& operator=(const CEventDispatcher&) = delete;

  virtual HRESULT OnConnection(IDispatch* pApplication);
  virtual HRESULT OnDisconnction();
  virtual HRESULT GetCustomUI(BSTR bstrRibbonId, BSTR* pbstrXml);
  virtual HRESULT OnLoadImage(BSTR bstrImage, IDispatch** ppPicture);
  virtual HRESULT OnGetVisible(IDispatch* pControl, VARIANT_BOOL* pbVisible);
  virtual HRESULT OnDefaultAction(IDispatch* pControl);
  virtual HRESULT OnNewExplorer(_Explorer* pExplorer);
  virtual HRESULT OnCloseExplorer(_Explorer* pExplorer);

  HRESULT DispatchDefaultActionToExplorer(_Explorer* pExplorer, BSTR bstrId);
  HRESULT DispatchGetVisibleToExplorer(_Explorer* pExplorer, BSTR bstrId, VARIANT_BOOL* pbVisible);
  HRESULT GetControlNativeID(IDispatch* pControl, BSTR* pbstrId);
  CExplorerService* GetExplorerService(_Explorer* pExplorer);
  size_t ExplorerServiceCount() const { return m_vecExplorerServices.size(); }

 private:
  // One routing for both requests: the explorer's or the appointment's ribbon object.
  HRESULT Route(IDispatch* pControl, VARIANT_BOOL* pbVisible, bool bQuery);

  CAppService* m_pAppService = nullptr;
  std::vector<CExplorerService*> m_vecExplorerServices;
};

extern CEventDispatcher* g_pEventDispatcher;

}  // namespace calbridge
