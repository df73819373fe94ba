#pragma once
// The small internal interfaces through which the router, the event managers and the services
// reach the ribbon objects, and the interfaces of the add-in's own classes. They are called
// through their vtables only.

#include <win/com.h>

#include "addin/CalBridgeIds.h"

enum AUTO_SCHEDULE_MEETING_TYPE : int32_t {
  AUTO_SCHEDULE_NONE = 0,
  AUTO_SCHEDULE_PAC_1 = 1,
  AUTO_SCHEDULE_PAC_2 = 2,
  AUTO_SCHEDULE_ONLINE_MEETING = 3,
};

struct ICustAdviser : IDispatch {
  STDMETHOD(UnAdvise)() PURE;
  STDMETHOD(Advise)(IDispatch* pService) PURE;

 protected:
  ~ICustAdviser() = default;
};

struct ICustApp : IDispatch {
  STDMETHOD(GetCustomUI)(BSTR bstrRibbonId, BSTR* pbstrXml) PURE;
  STDMETHOD(OnLoadImage)(BSTR bstrImage, IDispatch** ppPicture) PURE;

 protected:
  ~ICustApp() = default;
};

struct ICustCtrl : IDispatch {
  STDMETHOD(OnDefaultAction)(BSTR bstrControlId) PURE;
  STDMETHOD(OnGetVisible)(BSTR bstrControlId, VARIANT_BOOL* pbVisible) PURE;

 protected:
  ~ICustCtrl() = default;
};

struct ICustAppt : IDispatch {
  STDMETHOD(Commit)() PURE;
  STDMETHOD(Delete)() PURE;
  STDMETHOD(ExecutePreCommand)(BSTR bstrCommand) PURE;

 protected:
  ~ICustAppt() = default;
};

struct ICustExp : IDispatch {
 protected:
  ~ICustExp() = default;
};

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
