#pragma once
// The add-in object the mail client creates: it keeps the application, initialises the add-in
// on the first ribbon request, hands every ribbon callback to the router and holds the ribbon
// so that it can be redrawn.

#include <office/addin.h>
#include <office/outlook.h>
#include <win/atl.h>

#include "addin/CalBridgeIds.h"
#include "jvxkit/JvxString.h"

namespace calbridge {

class COutlookConnector
    : public jvxwin::CComObjectRoot,
      public jvxwin::CComCoClass<COutlookConnector, &CLSID_OutlookConnector>,
      public jvxwin::IDispatchImpl<COutlookConnector, IOutlookConnector>,
      public jvxwin::IDispatchImpl<COutlookConnector, _IDTExtensibility2>,
      public jvxwin::IDispatchImpl<COutlookConnector, IRibbonExtensibility>,
      public jvxwin::CDispEventSink<1, COutlookConnector, &DIID_InspectorsEvents>,
      public jvxwin::CDispEventSink<2, COutlookConnector, &DIID_ApplicationEvents_11> {
 public:
  using InspectorsSink = jvxwin::CDispEventSink<1, COutlookConnector, &DIID_InspectorsEvents>;
  using AppSink = jvxwin::CDispEventSink<2, COutlookConnector, &DIID_ApplicationEvents_11>;

  JVX_DECLARE_AGGREGATABLE(COutlookConnector)

  JVX_BEGIN_COM_MAP(COutlookConnector)
  JVX_COM_INTERFACE_ENTRY(IOutlookConnector)
  JVX_COM_INTERFACE_ENTRY(_IDTExtensibility2)
  JVX_COM_INTERFACE_ENTRY(IRibbonExtensibility)
  JVX_COM_INTERFACE_ENTRY2(IDispatch, IOutlookConnector)
  JVX_END_COM_MAP()

  // The ribbon XML binds its callbacks by these names.
  JVX_BEGIN_DISPATCH_MAP(COutlookConnector)
  JVX_DISPATCH_METHOD(IOutlookConnector, 1, OnGetVisible)
  JVX_DISPATCH_METHOD(IOutlookConnector, 2, OnLoadImage)
  JVX_DISPATCH_METHOD(IOutlookConnector, 3, OnDefaultAction)
  JVX_DISPATCH_METHOD(IOutlookConnector, 4, OnRibbonLoaded)
  JVX_END_DISPATCH_MAP()

  JVX_BEGIN_SINK_MAP(COutlookConnector)
  JVX_SINK_ENTRY(1, DIID_InspectorsEvents, DISPID_NEWINSPECTOR, &COutlookConnector::OnNewInspector)
  JVX_SINK_ENTRY(2, DIID_ApplicationEvents_11, DISPID_APP_REMINDER, &COutlookConnector::OnAppEvent)
  JVX_SINK_ENTRY(2, DIID_ApplicationEvents_11, DISPID_APP_QUIT, &COutlookConnector::OnAppQuit)
  JVX_END_SINK_MAP()

  COutlookConnector();
  virtual ~COutlookConnector();
  HRESULT FinalConstruct();
  void FinalRelease();

  // IOutlookConnector
  STDMETHODIMP OnGetVisible(IDispatch* pIDispControl, VARIANT_BOOL* pVnbVisible) override;
  STDMETHODIMP OnLoadImage(BSTR bstrPic, IDispatch** ppIDispPict) override;
  STDMETHODIMP OnDefaultAction(IDispatch* pIDispControl) override;
  STDMETHODIMP OnRibbonLoaded(IDispatch* pIDispRibbon) override;
  // _IDTExtensibility2
  STDMETHODIMP OnConnection(IDispatch* Application,
                            ext_ConnectMode ConnectMode,
                            IDispatch* AddInInst,
                            SAFEARRAY** custom) override;
  STDMETHODIMP OnDisconnection(ext_DisconnectMode RemoveMode, SAFEARRAY** custom) override;
  STDMETHODIMP OnAddInsUpdate(SAFEARRAY**) override { return S_OK; }
  STDMETHODIMP OnStartupComplete(SAFEARRAY**) override { return S_OK; }
  STDMETHODIMP OnBeginShutdown(SAFEARRAY**) override { return S_OK; }
  // IRibbonExtensibility
  STDMETHODIMP GetCustomUI(BSTR RibbonID, BSTR* RibbonXml) override;

  void UpdateUI();
  void Init();
  void BindAppEvents();
  static Jvx::CStringT<char16_t> GetOutlookVersion(_Application* pIApp);

  HRESULT OnNewInspector(IDispatch* pInspector);
  HRESULT OnAppEvent(IDispatch*) { return S_OK; }
  // The client quits: the state ends here when an appointment window kept it past the last main
  // window.
  HRESULT OnAppQuit();

  bool IsInited() const { return m_bInited; }
  bool HasRibbon() const { return m_spRibbonUI != nullptr; }

 private:
  // Ends this connector's own subscriptions; the stand-in's sinks count no references, so none
  // may outlive the object.
  void UnbindAppEvents();

  jvxwin::CComPtr<_Application> m_spApp;
  jvxwin::CComPtr<IRibbonUI> m_spRibbonUI;
  jvxwin::CComPtr<IDispatch> m_spRibbonArg;
  bool m_bInited = false;
};

// The live connector, no reference held.
extern COutlookConnector* g_pOutlookConnector;

// Test seam: ends the process-wide dispatcher and event managers, which otherwise live until the
// process ends, so that each test starts from the first initialisation.
void ReleaseShellForTesting();

}  // namespace calbridge
