#pragma once
// The service of one explorer window: it owns the explorer's ribbon object and opens the new
// meeting window for the explorer's schedule commands.

#include <office/outlook.h>
#include <win/atl.h>

#include "addin/CalBridgeIds.h"

namespace calbridge {

class CExplorerService : public jvxwin::CComObjectRoot,
                         public jvxwin::CComCoClass<CExplorerService, &CLSID_ExplorerService>,
                         public jvxwin::IDispatchImpl<CExplorerService, IExplorerService>,
                         public jvxwin::IDispatchImpl<CExplorerService, IRibbonCtrlService> {
 public:
  JVX_DECLARE_NOT_AGGREGATABLE(CExplorerService)

  JVX_BEGIN_COM_MAP(CExplorerService)
  JVX_COM_INTERFACE_ENTRY(IExplorerService)
  JVX_COM_INTERFACE_ENTRY(IRibbonCtrlService)
  JVX_COM_INTERFACE_ENTRY2(IDispatch, IExplorerService)
  JVX_END_COM_MAP()

  JVX_BEGIN_DISPATCH_MAP(CExplorerService)
  JVX_DISPATCH_METHOD(IExplorerService, 1, NewMeetingWindow)
  JVX_DISPATCH_METHOD(IRibbonCtrlService, 1, Refresh)
  JVX_END_DISPATCH_MAP()

  virtual ~CExplorerService() = default;

  // IExplorerService
  STDMETHODIMP NewMeetingWindow(LONG asmType) override;
  virtual HRESULT SetSelectedTimeSlot(_AppointmentItem* pAppt);
  // IRibbonCtrlService
  STDMETHODIMP Refresh() override;

  HRESULT Init(_Explorer* pExplorer);
  HRESULT Uninit();
  HRESULT GetCustObj(IDispatch** ppDisp);
  bool IsSameExplorer(IUnknown* p) const {
    return p != nullptr && static_cast<IUnknown*>(m_spExplorer.p) == p;
  }
  _Explorer* GetExplorer() const { return m_spExplorer; }

 private:
  jvxwin::CComPtr<_Explorer> m_spExplorer;
  jvxwin::CComPtr<ICustExp> m_spCustExp;
  jvxwin::CComPtr<ICustAdviser> m_spCustAdviser;
};

// The 13 locale ids of a French user interface.
bool IsFrenchLanguageId(int nLanguageId);

}  // namespace calbridge
