#pragma once
// The add-in's own class, interface and application ids, in one place with the library's
// interfaces: the registry scripts, the code and the installation use these values. The
// connector's class id is the product constant the launcher looks for.

#include <win/com.h>

#include "appointment/CalBridgeInterfaces.h"
#include "bridge/ToviSchedulerProxy.h"
#include "bridge/ToviUserProfileProxy.h"
#include "common/ProductIds.h"
#include "ribbon/CustInterfaces.h"
#include "ribbon/ToviAppt.h"

JVX_DEFINE_GUID(APPID_calBridge, "7c1b0100-5a2e-4d61-9f3a-0c8e2b6d4b01");

JVX_DEFINE_GUID(CLSID_OutlookConnector, "8E3B5C2A-71D4-4F0B-9A6E-3C5D2B1F7A90");
JVX_DEFINE_GUID(CLSID_ExpEventsMan, "7c1b0100-5a2e-4d61-9f3a-0c8e2b6d4b11");
JVX_DEFINE_GUID(CLSID_AppService, "7c1b0100-5a2e-4d61-9f3a-0c8e2b6d4b12");
JVX_DEFINE_GUID(CLSID_ExplorerService, "7c1b0100-5a2e-4d61-9f3a-0c8e2b6d4b13");
JVX_DEFINE_GUID(CLSID_MyMailEvents, "7c1b0100-5a2e-4d61-9f3a-0c8e2b6d4b14");
JVX_DEFINE_GUID(CLSID_ExpEvents, "7c1b0100-5a2e-4d61-9f3a-0c8e2b6d4b15");
JVX_DEFINE_GUID(CLSID_ToviApp, "7c1b0100-5a2e-4d61-9f3a-0c8e2b6d4b16");
JVX_DEFINE_GUID(CLSID_MyApptEvents, "7c1b0100-5a2e-4d61-9f3a-0c8e2b6d4b17");
JVX_DEFINE_GUID(CLSID_ToviExp, "7c1b0100-5a2e-4d61-9f3a-0c8e2b6d4b19");

JVX_DECLARE_IID(IOutlookConnector, "7c1b0100-5a2e-4d61-9f3a-0c8e2b6d4b21");
JVX_DECLARE_IID(IExpEventsMan, "7c1b0100-5a2e-4d61-9f3a-0c8e2b6d4b22");
JVX_DECLARE_IID(IAppService, "7c1b0100-5a2e-4d61-9f3a-0c8e2b6d4b23");
JVX_DECLARE_IID(IExplorerService, "7c1b0100-5a2e-4d61-9f3a-0c8e2b6d4b24");
JVX_DECLARE_IID(IMyMailEvents, "7c1b0100-5a2e-4d61-9f3a-0c8e2b6d4b25");
JVX_DECLARE_IID(IExpEvents, "7c1b0100-5a2e-4d61-9f3a-0c8e2b6d4b26");
JVX_DECLARE_IID(IToviApp, "7c1b0100-5a2e-4d61-9f3a-0c8e2b6d4b27");
JVX_DECLARE_IID(IMyApptEvents, "7c1b0100-5a2e-4d61-9f3a-0c8e2b6d4b28");
JVX_DECLARE_IID(IToviExp, "7c1b0100-5a2e-4d61-9f3a-0c8e2b6d4b2a");

// The default interfaces of the add-in's classes that have no methods of their own.
#define CALBRIDGE_EMPTY_DUAL(name) \
  struct name : IDispatch {        \
   protected:                      \
    ~name() = default;             \
  }
CALBRIDGE_EMPTY_DUAL(IExpEventsMan);
CALBRIDGE_EMPTY_DUAL(IAppService);
CALBRIDGE_EMPTY_DUAL(IMyMailEvents);
CALBRIDGE_EMPTY_DUAL(IExpEvents);
CALBRIDGE_EMPTY_DUAL(IToviApp);
CALBRIDGE_EMPTY_DUAL(IMyApptEvents);
CALBRIDGE_EMPTY_DUAL(IToviExp);
#undef CALBRIDGE_EMPTY_DUAL

struct IExplorerService : IDispatch {
  // The type is an AUTO_SCHEDULE_MEETING_TYPE.
  STDMETHOD(NewMeetingWindow)(LONG asmType) PURE;  // 1

 protected:
  ~IExplorerService() = default;
};

struct IOutlookConnector : IDispatch {
  STDMETHOD(OnGetVisible)(IDispatch* pIDispControl, VARIANT_BOOL* pVnbVisible) PURE;  // 1
  STDMETHOD(OnLoadImage)(BSTR bstrPic, IDispatch** ppIDispPict) PURE;                 // 2
  STDMETHOD(OnDefaultAction)(IDispatch* pIDispControl) PURE;                          // 3
  STDMETHOD(OnRibbonLoaded)(IDispatch* pIDispRibbon) PURE;                            // 4

 protected:
  ~IOutlookConnector() = default;
};
