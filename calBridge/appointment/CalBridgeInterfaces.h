/*
 * Declares the COM contract through which callers reach one appointment item and the ribbon. Both
 * interfaces derive from IDispatch, so they can be called by name as well as through the vtable.
 * Methods report success through their HRESULT and hand results back through pointer parameters;
 * an invitation is referred to by a segment id passed as a string.
 */
#pragma once
// The add-in's internal COM interfaces over one appointment item.

#include <win/com.h>

// These identifiers are the binary identity of the library, the class and the interfaces:
// QueryInterface matches on the IID, so changing a value cuts off callers built with the old one.
JVX_DEFINE_GUID(LIBID_calBridgeLib, "7c1b0100-5a2e-4d61-9f3a-0c8e2b6d4a01");
JVX_DEFINE_GUID(CLSID_AppointmentService, "7c1b0100-5a2e-4d61-9f3a-0c8e2b6d4a02");
JVX_DECLARE_IID(IAppointmentService, "7c1b0100-5a2e-4d61-9f3a-0c8e2b6d4a03");
JVX_DECLARE_IID(IRibbonCtrlService, "7c1b0100-5a2e-4d61-9f3a-0c8e2b6d4a04");

// The order of declaration is the vtable order. A method inserted or moved shifts the slots after
// it and breaks callers built against the earlier layout, and a getter and setter that share a
// number still take two slots. By COM convention the caller frees each BSTR it receives.
struct IAppointmentService : IDispatch {
  STDMETHOD(GetApptInfo)(BSTR* lpbJsonApptInfo) PURE;  // 1
  STDMETHOD(CommitCustMailSeg)
  (BSTR bstrCustMailSeg, BSTR bstrOldSegId, BSTR* lpbstrNewSegId) PURE;                      // 2
  STDMETHOD(StoreData)(BSTR bstrName, BSTR bstrValue) PURE;                                  // 3
  STDMETHOD(GetStoreData)(BSTR bstrName, BSTR* lpbstrValue) PURE;                            // 4
  STDMETHOD(MakeUnsaved)() PURE;                                                             // 5
  STDMETHOD(get_Location)(BSTR* pVal) PURE;                                                  // 6
  STDMETHOD(put_Location)(BSTR newVal) PURE;                                                 // 6
  STDMETHOD(get_Subject)(BSTR* pVal) PURE;                                                   // 7
  STDMETHOD(put_Subject)(BSTR newVal) PURE;                                                  // 7
  STDMETHOD(get_Owner)(BSTR* pVal) PURE;                                                     // 8
  STDMETHOD(GetMeetingRooms)(BSTR* lpbstrRooms) PURE;                                        // 9
  STDMETHOD(GetParentStoreData)(BSTR bstrName, BSTR* lpbstrValue) PURE;                      // 10
  STDMETHOD(CanIdentifySegment)(BSTR segmentId, VARIANT_BOOL* bFind) PURE;                   // 11
  STDMETHOD(IsInviteChanged)(BSTR bstrSegId, BSTR newSegment, VARIANT_BOOL* bChanged) PURE;  // 12
  STDMETHOD(CopyToviSegmentToClipboard)(BSTR bstrSegId) PURE;                                // 13
  STDMETHOD(CopyAllContentToClipboard)() PURE;                                               // 14
  STDMETHOD(GetInvitees)(BSTR* lpbstrInvitees) PURE;                                         // 15
  STDMETHOD(Put_IsClientSchedule)(VARIANT_BOOL isClientSchedule) PURE;                       // 16
  STDMETHOD(Put_MeetingSourceType)(UINT nType) PURE;                                         // 17
  STDMETHOD(CanIdentifyWebAddinMacPluginBody)(VARIANT_BOOL* bFound) PURE;                    // 18
  STDMETHOD(SaveAppintment)() PURE;                                                          // 19
  STDMETHOD(HasWordEditor)(VARIANT_BOOL* bHasWordEditor) PURE;                               // 20
  STDMETHOD(ResetMeetingKey)() PURE;                                                         // 21
  STDMETHOD(GetOccurrenceExceptionToviMeetingKey)
  (BSTR* lpbstrToviMeetingKey, BSTR* lpbstrParentToviMeetingKey) PURE;  // 22
  // The next CommitCustMailSeg writes the new invitation beside the old one, which stays.
  STDMETHOD(Put_KeepOldSegment)(VARIANT_BOOL bKeep) PURE;  // 23

 protected:
  // Protected and not virtual, so nobody can delete an object through the interface pointer; its
  // lifetime is ended through Release.
  ~IAppointmentService() = default;
};

struct IRibbonCtrlService : IDispatch {
  STDMETHOD(Refresh)() PURE;

 protected:
  ~IRibbonCtrlService() = default;
};
