/*
 * Wraps a single Outlook appointment in one COM object that is driven through two dispatch
 * interfaces, with the dispatch map turning numeric IDs into the methods below. The constructor
 * takes no item, so Init has to supply it before a call can act on one, and Uninit is its
 * counterpart. Results for COM callers travel as BSTR or VARIANT_BOOL out parameters, while the
 * C++ side fills Json::Value objects, address lists and strings passed by reference. The item
 * pointer, owner, flags and meeting keys are members, so calls on the same object share them.
 */
#pragma once
// The add-in's service over one appointment item: the appointment information for the
// scheduling server, owner, invitees and rooms, the add-in's values on the item and the
// meeting key found for it.

#include <json/value.h>
#include <office/outlook.h>
#include <win/atl.h>
#include <win/timezone.h>

#include <cstdint>

#include "appointment/ApptAddress.h"
#include "appointment/CalBridgeInterfaces.h"
#include "jvxkit/JvxString.h"
#include "ribbon/CustInterfaces.h"

// Forward declared at global scope because AddressBook names ::IAddrBook; inside calbridge this
// would declare a different type. A pointer to it is all the header needs.
struct IAddrBook;

namespace calbridge {

// Both IDispatchImpl bases bring their own IDispatch, so a plain IDispatch query would be
// ambiguous; the ENTRY2 line settles it in favour of IAppointmentService. The interfaces number
// their methods separately: ID 1 is GetApptInfo on IAppointmentService and Refresh on
// IRibbonCtrlService, so a late-bound caller must ask for IRibbonCtrlService to reach Refresh.
class CAppointmentService
    : public jvxwin::CComObjectRoot,
      public jvxwin::CComCoClass<CAppointmentService, &CLSID_AppointmentService>,
      public jvxwin::IDispatchImpl<CAppointmentService, IAppointmentService>,
      public jvxwin::IDispatchImpl<CAppointmentService, IRibbonCtrlService> {
 public:
  JVX_DECLARE_NOT_AGGREGATABLE(CAppointmentService)

  JVX_BEGIN_COM_MAP(CAppointmentService)
  JVX_COM_INTERFACE_ENTRY(IAppointmentService)
  JVX_COM_INTERFACE_ENTRY(IRibbonCtrlService)
  JVX_COM_INTERFACE_ENTRY2(IDispatch, IAppointmentService)
  JVX_END_COM_MAP()

  JVX_BEGIN_DISPATCH_MAP(CAppointmentService)
  JVX_DISPATCH_METHOD(IAppointmentService, 1, GetApptInfo)
  JVX_DISPATCH_METHOD(IAppointmentService, 2, CommitCustMailSeg)
  JVX_DISPATCH_METHOD(IAppointmentService, 3, StoreData)
  JVX_DISPATCH_METHOD(IAppointmentService, 4, GetStoreData)
  JVX_DISPATCH_METHOD(IAppointmentService, 5, MakeUnsaved)
  JVX_DISPATCH_PROPGET(IAppointmentService, 6, Location, get_Location)
  JVX_DISPATCH_PROPPUT(IAppointmentService, 6, Location, put_Location)
  JVX_DISPATCH_PROPGET(IAppointmentService, 7, Subject, get_Subject)
  JVX_DISPATCH_PROPPUT(IAppointmentService, 7, Subject, put_Subject)
  JVX_DISPATCH_PROPGET(IAppointmentService, 8, Owner, get_Owner)
  JVX_DISPATCH_METHOD(IAppointmentService, 9, GetMeetingRooms)
  JVX_DISPATCH_METHOD(IAppointmentService, 10, GetParentStoreData)
  JVX_DISPATCH_METHOD(IAppointmentService, 11, CanIdentifySegment)
  JVX_DISPATCH_METHOD(IAppointmentService, 12, IsInviteChanged)
  JVX_DISPATCH_METHOD(IAppointmentService, 13, CopyToviSegmentToClipboard)
  JVX_DISPATCH_METHOD(IAppointmentService, 14, CopyAllContentToClipboard)
  JVX_DISPATCH_METHOD(IAppointmentService, 15, GetInvitees)
  JVX_DISPATCH_METHOD(IAppointmentService, 16, Put_IsClientSchedule)
  JVX_DISPATCH_METHOD(IAppointmentService, 17, Put_MeetingSourceType)
  JVX_DISPATCH_METHOD(IAppointmentService, 18, CanIdentifyWebAddinMacPluginBody)
  JVX_DISPATCH_METHOD(IAppointmentService, 19, SaveAppintment)
  JVX_DISPATCH_METHOD(IAppointmentService, 20, HasWordEditor)
  JVX_DISPATCH_METHOD(IAppointmentService, 21, ResetMeetingKey)
  JVX_DISPATCH_METHOD(IAppointmentService, 22, GetOccurrenceExceptionToviMeetingKey)
  JVX_DISPATCH_METHOD(IAppointmentService, 23, Put_KeepOldSegment)
  JVX_DISPATCH_METHOD(IRibbonCtrlService, 1, Refresh)
  JVX_END_DISPATCH_MAP()

  CAppointmentService();
  virtual ~CAppointmentService();

  HRESULT Init(_AppointmentItem* pAppt);
  HRESULT Uninit();
  HRESULT GetToviAppt(IDispatch** ppDisp);
  bool IsSameItem(IUnknown* pItem) const;

  // IAppointmentService
  STDMETHODIMP GetApptInfo(BSTR* lpbJsonApptInfo) override;
  STDMETHODIMP CommitCustMailSeg(BSTR bstrCustMailSeg,
                                 BSTR bstrOldSegId,
                                 BSTR* lpbstrNewSegId) override;
  STDMETHODIMP StoreData(BSTR bstrName, BSTR bstrValue) override;
  STDMETHODIMP GetStoreData(BSTR bstrName, BSTR* lpbstrValue) override;
  STDMETHODIMP MakeUnsaved() override;
  STDMETHODIMP get_Location(BSTR* pVal) override;
  STDMETHODIMP put_Location(BSTR newVal) override;
  STDMETHODIMP get_Subject(BSTR* pVal) override;
  STDMETHODIMP put_Subject(BSTR newVal) override;
  STDMETHODIMP get_Owner(BSTR* pVal) override;
  STDMETHODIMP GetMeetingRooms(BSTR* lpbstrRooms) override;
  STDMETHODIMP GetParentStoreData(BSTR bstrName, BSTR* lpbstrValue) override;
  // VARIANT_TRUE is -1, not 1, so callers should test bFind against VARIANT_FALSE; a comparison
  // with C++ true fails even when the answer is yes.
  STDMETHODIMP CanIdentifySegment(BSTR segmentId, VARIANT_BOOL* bFind) override;
  STDMETHODIMP IsInviteChanged(BSTR bstrSegId, BSTR newSegment, VARIANT_BOOL* bChanged) override;
  STDMETHODIMP CopyToviSegmentToClipboard(BSTR bstrSegId) override;
  STDMETHODIMP CopyAllContentToClipboard() override;
  STDMETHODIMP GetInvitees(BSTR* lpbstrInvitees) override;
  // Mapped as plain methods with no getter, this and Put_MeetingSourceType are invoked as calls;
  // Location and Subject instead share one ID between a property get and a property put.
  STDMETHODIMP Put_IsClientSchedule(VARIANT_BOOL isClientSchedule) override;
  STDMETHODIMP Put_MeetingSourceType(UINT nType) override;
  STDMETHODIMP CanIdentifyWebAddinMacPluginBody(VARIANT_BOOL* bFound) override;
  // The spelling belongs to IAppointmentService: changing it here alone would break the override
  // and the dispatch map entry.
  STDMETHODIMP SaveAppintment() override;
  STDMETHODIMP HasWordEditor(VARIANT_BOOL* bHasWordEditor) override;
  STDMETHODIMP ResetMeetingKey() override;
  STDMETHODIMP GetOccurrenceExceptionToviMeetingKey(BSTR* lpbstrToviMeetingKey,
                                                    BSTR* lpbstrParentToviMeetingKey) override;
  STDMETHODIMP Put_KeepOldSegment(VARIANT_BOOL bKeep) override;
  // IRibbonCtrlService
  STDMETHODIMP Refresh() override;

  virtual HRESULT GetMeetingRoomList(CAddressList& list);

  // Appointment information and time stamps.
  int GetApptOSWindowsTimeZone(bool bStart, DYNAMIC_TIME_ZONE_INFORMATION& tzi);
  // A DATE counts days from 30 December 1899 with the time as the fraction, so 2.25 is 06:00 on 1
  // January 1900, and it carries no time zone. Outlook keeps separate zones for start and end,
  // hence bStart to tell which end dtLocal belongs to.
  int64_t ApptLocalDateTimeToTimeStamp(DATE dtLocal, bool bStart);
  // Recurrence.
  int GetRecurrenceInfo(Json::Value& apptInfo);
  int GetOccurrenceInfo(Json::Value& apptInfo);
  int64_t GetOriginalStartTime();
  bool IsRecurringFixedTimeMeeting();
  // Addresses.
  HRESULT GetOwner(CAddressList& list);
  HRESULT ResolveName(const Jvx::CStringT<char16_t>& strAddress, CAddressList& list);
  void SearchAddressBook(const Jvx::CStringT<char16_t>& strText, CAddressList& list);
  // The meeting key.
  bool GetToviMeetingKey(Jvx::CStringT<char16_t>& strKey, Jvx::CStringT<char16_t>& strParentKey);
  bool GetPluginToviMeetingKey(Jvx::CStringT<char16_t>& strKey,
                               Jvx::CStringT<char16_t>& strParentKey);
  bool GetAddInToviMeetingKey(const char16_t* szName,
                              Jvx::CStringT<char16_t>& strKey,
                              Jvx::CStringT<char16_t>& strParentKey);

 private:
  // A named value of the item or of its series as text; false when the read failed.
  bool ReadStore(const char16_t* szName, bool bParent, Jvx::CStringT<char16_t>& strValue);
  HRESULT AddressBook(::IAddrBook** ppAddrBook);
  void AttendeesOf(Json::Value& apptInfo);
  // An Exchange entry's own address is a distinguished name rather than an SMTP address, and
  // AppendSmtp silently drops text without an at sign, so the SMTP form has to be found before a
  // list can take it.
  bool SmtpOfEntry(AddressEntry* pEntry, Jvx::CStringT<char16_t>& strSmtp);
  // The name and SMTP address of a sendable recipient (rooms skipped when asked).
  bool RecipientAddress(Recipient* pRecip,
                        bool bSkipRooms,
                        Jvx::CStringT<char16_t>& strName,
                        Jvx::CStringT<char16_t>& strSmtp);

  // The smart pointers hold references, so the objects behind them stay alive until these are
  // reset or the service is destroyed.
  jvxwin::CComPtr<_AppointmentItem> m_spAppt;
  jvxwin::CComPtr<ICustAppt> m_spToviAppt;
  jvxwin::CComPtr<ICustAdviser> m_spAdviser;
  Jvx::CStringT<char16_t> m_strOwner;
  UINT m_nMeetingSourceType = 0;
  bool m_bIsClientSchedule = false;
  bool m_bKeepOldSegment = false;  // for the next commit of the segment only
  int64_t m_n64OriginalStartTime = 0;
  Jvx::CStringT<char16_t> m_strAddInRecurringType;
  Jvx::CStringT<char16_t> m_strOccurrenceMeetingKey;
  Jvx::CStringT<char16_t> m_strParentMeetingKey;
};

}  // namespace calbridge
