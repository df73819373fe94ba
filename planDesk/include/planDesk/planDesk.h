#pragma once
// The COM surface of planDesk64.dll: the type library ToviSchedulerLib (1.0, locale 1033), its
// four interfaces in slot order (window handles cross as 64-bit integers), its enumerations and the
// identifiers of the library, the classes, the interfaces and the application. The mail add-in
// includes this header and creates the classes through the module's DllGetClassObject; the server
// implements them.

#include <win/com.h>
#include <win/oleauto.h>

#include <cstdint>

enum SETTING_DIALOG_SHOW_TYPE {
  SHOW_SETTING_ANYWAY = 1,
  NOT_SHOW_SETTING = 2,
  SHOW_SETTING_AS_NEEDED = 3,
};

enum SINK_TYPE {
  GET_USER_PROFILE_DONE = 1,
  // A commit the client carried out whose record could not be fetched: "more" is the meeting
  // key, for the appointment to keep.
  MEETING_KEY_KEPT = 2,
  // An update of the meeting "more" went out and was not confirmed: the client may have changed
  // the meeting, so the appointment's next save sends it again.
  MEETING_UPDATE_UNCONFIRMED = 3,
};

JVX_DEFINE_GUID(LIBID_ToviSchedulerLib, "A498477E-66A5-4E95-A7A8-EBECC6633DFD");
JVX_DEFINE_GUID(APPID_planDesk, "A0C95C4C-A703-497B-8BB8-FF45F83D4B74");

JVX_DEFINE_GUID(CLSID_ToviScheduler, "E76C33C4-AB70-4400-9305-163AC97A8E99");
JVX_DEFINE_GUID(CLSID_ToviUserProfile, "050DE406-FBAB-4BC8-8A18-D2CA623E865B");
JVX_DEFINE_GUID(CLSID_ToviSchedulerSink, "EBC0376F-5250-4EB5-8959-D4C9AC6C6E33");
JVX_DEFINE_GUID(CLSID_ToviInstantMeeting, "80BE2B06-0057-4F94-B79E-4DB8349D0CE9");

JVX_DECLARE_IID(IToviScheduler, "2A265220-2B55-4E94-98D3-5FD0463A5126");
JVX_DECLARE_IID(IToviUserProfile, "73FD102E-DC93-4959-8AEF-7104C07124A6");
JVX_DECLARE_IID(IToviSchedulerSink, "F44D4B8A-414C-4EEC-9D1A-1E61396456B4");
JVX_DECLARE_IID(IToviInstantMeeting, "C229DC41-CDB1-4DF3-974C-A774773C5CF4");

struct IToviScheduler : IUnknown {
  STDMETHOD(SetMeetingInfo)(BSTR toviInfo, BSTR apptInfo) PURE;
  STDMETHOD(GetMeetingInfo)(int64_t hWndParent, BSTR* lpbstrMeetingInfo) PURE;
  STDMETHOD(ClearMeetingInfo)() PURE;
  STDMETHOD(GetMeetingHostId)(BSTR* lpbstrHostId) PURE;
  STDMETHOD(Commit)(int64_t hWndParent, SETTING_DIALOG_SHOW_TYPE bDlgShowType) PURE;
  STDMETHOD(Delete)(int64_t hWndParent) PURE;
  STDMETHOD(Advise)(IUnknown* pSink) PURE;
  STDMETHOD(UnAdvise)() PURE;
  STDMETHOD(GetActionError)(BSTR* lpbstrError) PURE;
  STDMETHOD(WarningAsNeeded)(int32_t msgid) PURE;
  // The caller frees the copy it receives.
  STDMETHOD(GetInvitationLangeuage)(BSTR* pInvitationLanguage) PURE;
  STDMETHOD(SetInvitationLanguage)(BSTR invitationLanguage) PURE;
  STDMETHOD(IsPutInvitationAtTheTop)(signed char* bIsPutInvitationAtTheTop) PURE;

 protected:
  ~IToviScheduler() = default;
};

struct IToviUserProfile : IUnknown {
  STDMETHOD(StartGet)(int64_t hWndParent, VARIANT_BOOL bSilent) PURE;
  STDMETHOD(GetUserConfig)(BSTR* lpbstrUserProfile) PURE;
  STDMETHOD(GetBossSetting)(BSTR* lpbstrUserProfile) PURE;
  STDMETHOD(Advise)(IUnknown* pSink) PURE;
  STDMETHOD(UnAdvise)() PURE;
  STDMETHOD(Init)(BSTR customInfo) PURE;

 protected:
  ~IToviUserProfile() = default;
};

struct IToviSchedulerSink : IUnknown {
  STDMETHOD(Notify)(SINK_TYPE sinkType, BSTR more) PURE;

 protected:
  ~IToviSchedulerSink() = default;
};

// Dual: script callers reach the methods through IDispatch by these DISPIDs.
enum : DISPID {
  DISPID_ToviInstantMeeting_Advise = 1,
  DISPID_ToviInstantMeeting_UnAdvise = 2,
  DISPID_ToviInstantMeeting_StartInstantMeeting = 3,
  DISPID_ToviInstantMeeting_AboutPlugin = 4,
};

struct IToviInstantMeeting : IDispatch {
  STDMETHOD(Advise)(IUnknown* pSink) PURE;
  STDMETHOD(UnAdvise)() PURE;
  STDMETHOD(StartInstantMeeting)(int64_t hWndParent, int32_t toviCallType) PURE;
  STDMETHOD(AboutPlugin)(int64_t hWndParent) PURE;

 protected:
  ~IToviInstantMeeting() = default;
};
