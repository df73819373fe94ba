#pragma once
// The add-in's internal interfaces between its ribbon objects, their services and the
// appointment's schedulers. They are only ever called through their vtables; their ids are the
// add-in's own and appear in no type library.

#include <win/com.h>

#include "jvxkit/JvxString.h"

struct IAppointmentService;

JVX_DECLARE_IID(ICustAdviser, "7c1b0100-5a2e-4d61-9f3a-0c8e2b6d4a10");
JVX_DECLARE_IID(ICustCtrl, "7c1b0100-5a2e-4d61-9f3a-0c8e2b6d4a11");
JVX_DECLARE_IID(ICustAppt, "7c1b0100-5a2e-4d61-9f3a-0c8e2b6d4a12");

struct ICustAdviser : IDispatch {
  STDMETHOD(UnAdvise)() PURE;
  STDMETHOD(Advise)(IDispatch* pService) PURE;

 protected:
  ~ICustAdviser() = default;
};

struct ICustCtrl : IDispatch {
  STDMETHOD(OnDefaultAction)(BSTR bstrControlId) PURE;
  STDMETHOD(OnGetVisible)(BSTR bstrControlId, VARIANT_BOOL* pbVisible) PURE;

 protected:
  ~ICustCtrl() = default;
};

struct ICustAppt : IDispatch {
  STDMETHOD(OnCommit)() PURE;
  STDMETHOD(OnDelete)() PURE;
  STDMETHOD(ExecutePreCommand)(BSTR bstrCommand) PURE;

 protected:
  ~ICustAppt() = default;
};

// How the appointment's ribbon object drives its two schedulers.
class IInternalToviScheduler {
 public:
  virtual void Init(IAppointmentService* pService) = 0;
  virtual void Uninit() = 0;
  virtual HRESULT OnAttach(int32_t nIndex) = 0;
  virtual HRESULT OnDetach() = 0;
  virtual HRESULT OnChangeSetting() = 0;
  virtual HRESULT OnCommit() = 0;
  virtual HRESULT ExecutePreCommand(const Jvx::CStringT<char16_t>& strCommand) = 0;

 protected:
  ~IInternalToviScheduler() = default;
};

// Who wrote the meeting the bridge took over.
enum MEETING_SOURCE_TYPE : int32_t {
  MEETING_SOURCE_ADDIN = 0,
  MEETING_SOURCE_WEB_ADDIN = 1,
  MEETING_SOURCE_MAC_PLUGIN = 2,
};

// The schedule type an explorer command leaves for the next appointment window.
enum AUTO_SCHEDULE_MEETING_TYPE : int32_t {
  AUTO_SCHEDULE_NONE = 0,
  AUTO_SCHEDULE_PAC_1 = 1,
  AUTO_SCHEDULE_PAC_2 = 2,
  AUTO_SCHEDULE_ONLINE_MEETING = 3,
};

JVX_DECLARE_IID(ICustApp, "7c1b0100-5a2e-4d61-9f3a-0c8e2b6d4a13");
JVX_DECLARE_IID(ICustExp, "7c1b0100-5a2e-4d61-9f3a-0c8e2b6d4a14");

struct ICustApp : IDispatch {
  STDMETHOD(GetCustomUI)(BSTR bstrRibbonId, BSTR* pbstrXml) PURE;
  STDMETHOD(OnLoadImage)(BSTR bstrImage, IDispatch** ppPicture) PURE;

 protected:
  ~ICustApp() = default;
};

struct ICustExp : IDispatch {
 protected:
  ~ICustExp() = default;
};
