#pragma once
// The mail client's objects and the engine that owns them. The engine (CCore) keeps every
// object it has handed out in identity caches for its whole life, so the same item, inspector or
// collection is always the same pointer; objects reach the engine through Core(), which is null
// once that engine has shut down (a late call then fails with E_UNEXPECTED).

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <office/addin.h>
#include <office/mapi.h>
#include <office/outlook.h>
#include <office/word.h>
#include <win/input.h>
#include <win/timezone.h>

#include "ComBase.h"
#include "DocModel.h"
#include "Store.h"

namespace mailclient {

class CCore;
class CAppointment;
class CInspector;
class CExplorer;
class CAddinHost;

// The engine of the generation an object was made in, or null after it shut down.
CCore* CoreOf(uint64_t nGeneration);

// Time helpers: OLE dates and Unix seconds; zones by Windows key name (empty: the desktop's).
int64_t DateToUnix(DATE d);
DATE UnixToDate(int64_t n);
bool FindZone(const std::u16string& strKey, TIME_ZONE_INFORMATION* pInfo);
std::u16string DesktopZone();
int64_t UtcToZone(int64_t nUtc, const std::u16string& strZone);
int64_t ZoneToUtc(int64_t nLocal, const std::u16string& strZone);
// The desktop's time now, in Unix seconds (UTC).
int64_t NowUtc();

std::u16string LowerAscii(std::u16string_view s);
bool EqualNoCase(std::u16string_view a, std::u16string_view b);
std::string GuidText(const GUID& g);

// The base of every object: the generation of the engine it belongs to.
class CObjectBase : public jvxwin::CComObjectRoot {
 public:
  CCore* Core() const { return CoreOf(m_nGeneration); }
  uint64_t m_nGeneration = 0;
};

#define MC_CORE_OR_FAIL() \
  CCore* pCore = Core();  \
  if (!pCore) {           \
    return E_UNEXPECTED;  \
  }

// ---------------------------------------------------------------------------------------------

class CTimeZoneObj : public CObjectBase, public CNoDispatch<TimeZone> {
 public:
  JVX_BEGIN_COM_MAP(CTimeZoneObj)
  JVX_COM_INTERFACE_ENTRY(TimeZone)
  JVX_COM_INTERFACE_ENTRY(IDispatch)
  JVX_END_COM_MAP()
  STDMETHODIMP get_ID(BSTR* p) override { return RetBstr(p, m_strKey); }
  STDMETHODIMP get_Name(BSTR* p) override { return RetBstr(p, m_strName); }
  std::u16string m_strKey;
  std::u16string m_strName;
};

class CTimeZonesObj : public CObjectBase, public CNoDispatch<TimeZones> {
 public:
  JVX_BEGIN_COM_MAP(CTimeZonesObj)
  JVX_COM_INTERFACE_ENTRY(TimeZones)
  JVX_COM_INTERFACE_ENTRY(IDispatch)
  JVX_END_COM_MAP()
  STDMETHODIMP get_Count(LONG* p) override;
  STDMETHODIMP Item(VARIANT Index, TimeZone** pp) override;
  STDMETHODIMP get_CurrentTimeZone(TimeZone** pp) override;
};

class CLanguageSettingsObj : public CObjectBase, public CNoDispatch<LanguageSettings> {
 public:
  JVX_BEGIN_COM_MAP(CLanguageSettingsObj)
  JVX_COM_INTERFACE_ENTRY(LanguageSettings)
  JVX_COM_INTERFACE_ENTRY(IDispatch)
  JVX_END_COM_MAP()
  STDMETHODIMP get_LanguageID(MsoAppLanguageID Id, int* p) override;
};

class CAddressEntryObj : public CObjectBase, public CNoDispatch<AddressEntry> {
 public:
  JVX_BEGIN_COM_MAP(CAddressEntryObj)
  JVX_COM_INTERFACE_ENTRY(AddressEntry)
  JVX_COM_INTERFACE_ENTRY(IDispatch)
  JVX_END_COM_MAP()
  STDMETHODIMP get_Name(BSTR* p) override { return RetBstr(p, m_strName); }
  STDMETHODIMP get_Address(BSTR* p) override { return RetBstr(p, m_strAddress); }
  STDMETHODIMP get_Type(BSTR* p) override { return RetBstr(p, m_strType); }
  std::u16string m_strName, m_strAddress, m_strType;
};

class CRecipientObj : public CObjectBase, public CNoDispatch<Recipient> {
 public:
  JVX_BEGIN_COM_MAP(CRecipientObj)
  JVX_COM_INTERFACE_ENTRY(Recipient)
  JVX_COM_INTERFACE_ENTRY(IDispatch)
  JVX_END_COM_MAP()
  STDMETHODIMP get_Name(BSTR* p) override;
  STDMETHODIMP get_Address(BSTR* p) override;
  STDMETHODIMP get_Type(LONG* p) override;
  STDMETHODIMP put_Type(LONG n) override;
  STDMETHODIMP get_Sendable(VARIANT_BOOL* p) override;
  STDMETHODIMP put_Sendable(VARIANT_BOOL b) override;
  STDMETHODIMP get_AddressEntry(AddressEntry** pp) override;
  RecipientData* Data();
  CAppointment* m_pItem = nullptr;  // cleared when the item goes
  size_t m_nIndex = 0;
  CComPtr<CComObject<CAddressEntryObj>> m_spEntry;
};

class CRecipientsObj : public CObjectBase, public CNoDispatch<Recipients> {
 public:
  JVX_BEGIN_COM_MAP(CRecipientsObj)
  JVX_COM_INTERFACE_ENTRY(Recipients)
  JVX_COM_INTERFACE_ENTRY(IDispatch)
  JVX_END_COM_MAP()
  STDMETHODIMP get_Count(LONG* p) override;
  STDMETHODIMP Item(VARIANT Index, Recipient** pp) override;
  STDMETHODIMP Add(BSTR Name, Recipient** pp) override;
  STDMETHODIMP Remove(LONG Index) override;
  void Sync();  // one object per recipient of the item's data
  CAppointment* m_pItem = nullptr;
  std::vector<CComPtr<CComObject<CRecipientObj>>> m_vecItems;
};

class CUserPropertyObj : public CObjectBase, public CNoDispatch<UserProperty> {
 public:
  JVX_BEGIN_COM_MAP(CUserPropertyObj)
  JVX_COM_INTERFACE_ENTRY(UserProperty)
  JVX_COM_INTERFACE_ENTRY(IDispatch)
  JVX_END_COM_MAP()
  STDMETHODIMP get_Name(BSTR* p) override { return RetBstr(p, m_strName); }
  STDMETHODIMP get_Type(OlUserPropertyType* p) override;
  STDMETHODIMP get_Value(VARIANT* p) override;
  STDMETHODIMP put_Value(VARIANT v) override;
  NamedPropData* Data();
  CAppointment* m_pItem = nullptr;
  std::u16string m_strName;
};

class CUserPropertiesObj : public CObjectBase, public CNoDispatch<UserProperties> {
 public:
  JVX_BEGIN_COM_MAP(CUserPropertiesObj)
  JVX_COM_INTERFACE_ENTRY(UserProperties)
  JVX_COM_INTERFACE_ENTRY(IDispatch)
  JVX_END_COM_MAP()
  STDMETHODIMP get_Count(LONG* p) override;
  STDMETHODIMP Item(VARIANT Index, UserProperty** pp) override;
  STDMETHODIMP Add(BSTR Name,
                   OlUserPropertyType Type,
                   VARIANT,
                   VARIANT,
                   UserProperty** pp) override;
  STDMETHODIMP Find(BSTR Name, VARIANT Custom, UserProperty** pp) override;
  STDMETHODIMP Remove(LONG Index) override;
  // The object of a user property of the item (made on first use).
  CUserPropertyObj* ObjectFor(const std::u16string& strName);
  std::vector<NamedPropData*> List();
  CAppointment* m_pItem = nullptr;
  std::map<std::u16string, CComPtr<CComObject<CUserPropertyObj>>> m_mapObjects;  // lower name
};

class CAttachmentObj : public CObjectBase, public CNoDispatch<Attachment> {
 public:
  JVX_BEGIN_COM_MAP(CAttachmentObj)
  JVX_COM_INTERFACE_ENTRY(Attachment)
  JVX_COM_INTERFACE_ENTRY(IDispatch)
  JVX_END_COM_MAP()
  STDMETHODIMP get_DisplayName(BSTR* p) override;
  STDMETHODIMP get_Index(LONG* p) override;
  STDMETHODIMP get_Position(LONG* p) override;
  STDMETHODIMP put_Position(LONG n) override;
  AttachmentData* Data();
  CAppointment* m_pItem = nullptr;
  size_t m_nIndex = 0;
};

class CAttachmentsObj : public CObjectBase, public CNoDispatch<Attachments> {
 public:
  JVX_BEGIN_COM_MAP(CAttachmentsObj)
  JVX_COM_INTERFACE_ENTRY(Attachments)
  JVX_COM_INTERFACE_ENTRY(IDispatch)
  JVX_END_COM_MAP()
  STDMETHODIMP get_Count(LONG* p) override;
  STDMETHODIMP Item(VARIANT Index, Attachment** pp) override;
  STDMETHODIMP Add(VARIANT Source,
                   VARIANT Type,
                   VARIANT Position,
                   VARIANT DisplayName,
                   Attachment** pp) override;
  STDMETHODIMP Remove(LONG Index) override;
  void Sync();
  CAppointment* m_pItem = nullptr;
  std::vector<CComPtr<CComObject<CAttachmentObj>>> m_vecItems;
};

class CRecurrencePatternObj : public CObjectBase, public CNoDispatch<RecurrencePattern> {
 public:
  JVX_BEGIN_COM_MAP(CRecurrencePatternObj)
  JVX_COM_INTERFACE_ENTRY(RecurrencePattern)
  JVX_COM_INTERFACE_ENTRY(IDispatch)
  JVX_END_COM_MAP()
#define MC_PATTERN_PUT(name, type, field)          \
  STDMETHODIMP put_##name(type v) override {       \
    RecurrenceData* r = Data();                    \
    if (!r)                                        \
      return E_UNEXPECTED;                         \
    r->field = static_cast<decltype(r->field)>(v); \
    Changed();                                     \
    return S_OK;                                   \
  }
#define MC_PATTERN_PROP(name, type, field)    \
  STDMETHODIMP get_##name(type* p) override { \
    if (!p)                                   \
      return E_POINTER;                       \
    RecurrenceData* r = Data();               \
    if (!r)                                   \
      return E_UNEXPECTED;                    \
    *p = static_cast<type>(r->field);         \
    return S_OK;                              \
  }                                           \
  MC_PATTERN_PUT(name, type, field)
  MC_PATTERN_PROP(RecurrenceType, OlRecurrenceType, nType)
  MC_PATTERN_PROP(Interval, LONG, nInterval)
  MC_PATTERN_PROP(Instance, LONG, nInstance)
  MC_PATTERN_PROP(Occurrences, LONG, nOccurrences)
  // Unset, these answer the first start's values, which the occurrences use.
  STDMETHODIMP get_DayOfWeekMask(OlDaysOfWeek* p) override;
  STDMETHODIMP get_DayOfMonth(LONG* p) override;
  STDMETHODIMP get_MonthOfYear(LONG* p) override;
  MC_PATTERN_PUT(DayOfWeekMask, OlDaysOfWeek, nDayOfWeekMask)
  MC_PATTERN_PUT(DayOfMonth, LONG, nDayOfMonth)
  MC_PATTERN_PUT(MonthOfYear, LONG, nMonthOfYear)
#undef MC_PATTERN_PUT
#undef MC_PATTERN_PROP
  STDMETHODIMP get_NoEndDate(VARIANT_BOOL* p) override;
  STDMETHODIMP put_NoEndDate(VARIANT_BOOL b) override;
  STDMETHODIMP get_PatternStartDate(DATE* p) override;
  STDMETHODIMP put_PatternStartDate(DATE d) override;
  STDMETHODIMP get_PatternEndDate(DATE* p) override;
  STDMETHODIMP put_PatternEndDate(DATE d) override;
  STDMETHODIMP get_StartTime(DATE* p) override;
  STDMETHODIMP put_StartTime(DATE d) override;
  STDMETHODIMP get_EndTime(DATE* p) override;
  STDMETHODIMP put_EndTime(DATE d) override;
  STDMETHODIMP get_Duration(LONG* p) override;
  STDMETHODIMP get_Parent(IDispatch** pp) override;
  STDMETHODIMP GetOccurrence(DATE StartDate, _AppointmentItem** pp) override;
  RecurrenceData* Data();
  void Changed();
  CAppointment* m_pItem = nullptr;  // the master
};

// ---------------------------------------------------------------------------------------------
// MAPI objects of an item and of the session.

class CPropStream;

class CMessageObj : public CObjectBase, public IMessage {
 public:
  JVX_BEGIN_COM_MAP(CMessageObj)
  JVX_COM_INTERFACE_ENTRY(IMessage)
  JVX_COM_INTERFACE_ENTRY(IMAPIProp)
  JVX_END_COM_MAP()
  STDMETHODIMP GetLastError(HRESULT, ULONG, void** pp) override;
  STDMETHODIMP SaveChanges(ULONG ulFlags) override;
  STDMETHODIMP GetProps(LPSPropTagArray lpTags,
                        ULONG ulFlags,
                        ULONG* pc,
                        LPSPropValue* pp) override;
  STDMETHODIMP GetPropList(ULONG ulFlags, LPSPropTagArray* pp) override;
  STDMETHODIMP OpenProperty(ULONG ulPropTag,
                            LPCIID lpiid,
                            ULONG ulInterfaceOptions,
                            ULONG ulFlags,
                            IUnknown** pp) override;
  STDMETHODIMP SetProps(ULONG c, LPSPropValue lpProps, LPSPropProblemArray* pp) override;
  STDMETHODIMP DeleteProps(LPSPropTagArray lpTags, LPSPropProblemArray* pp) override;
  STDMETHODIMP GetNamesFromIDs(LPSPropTagArray*, LPGUID, ULONG, ULONG*, LPMAPINAMEID**) override;
  STDMETHODIMP GetIDsFromNames(ULONG c,
                               LPMAPINAMEID* names,
                               ULONG ulFlags,
                               LPSPropTagArray* pp) override;
  STDMETHODIMP SubmitMessage(ULONG) override { return MAPI_E_NO_SUPPORT; }
  // The item's named property with that id (a tag's id), or null.
  NamedPropData* NamedById(uint32_t nId);
  // Writes a value of a property (committed from a stream or SetProps).
  HRESULT WriteValue(ULONG ulTag, const PropData& value);
  CAppointment* m_pItem = nullptr;
};

class CAddrBookObj;

class CMapiSessionObj : public CObjectBase, public IMAPISession {
 public:
  JVX_BEGIN_COM_MAP(CMapiSessionObj)
  JVX_COM_INTERFACE_ENTRY(IMAPISession)
  JVX_END_COM_MAP()
  STDMETHODIMP GetLastError(HRESULT, ULONG, void** pp) override;
  STDMETHODIMP OpenAddressBook(ULONG_PTR, LPCIID, ULONG, IAddrBook** pp) override;
};

// ---------------------------------------------------------------------------------------------
// The editor's document objects (Word.cpp).

// Makes the document of an inspector's item.
CComPtr<IDispatch> MakeWordDocument(CAppointment* pItem, bool bWindow);
// The insertion point of one of our documents (the user clicking into the text).
bool SetDocumentSelection(IDispatch* pDoc, int32_t nStart, int32_t nEnd);
// The formatting calls made on one of our documents ("style -1 10-42" ...).
std::vector<std::string> DocumentFormatLog(IDispatch* pDoc);
// Marks a span of one of our documents as protected: new text for a range that reaches into it
// without taking it whole is refused. The span follows edits; an empty span lifts the protection.
bool SetDocumentProtection(IDispatch* pDoc, int32_t nStart, int32_t nEnd);

// ---------------------------------------------------------------------------------------------

// The face a mail item shows the object model: a mail, not an appointment. The item's data and
// events stay with its CAppointment, which owns this object.
class CMailItem : public CObjectBase, public CNoDispatch<_MailItem> {
 public:
  JVX_BEGIN_COM_MAP(CMailItem)
  JVX_COM_INTERFACE_ENTRY(_MailItem)
  JVX_COM_INTERFACE_ENTRY(IDispatch)
  JVX_END_COM_MAP()
  STDMETHODIMP get_Subject(BSTR* p) override;
  CAppointment* m_pItem = nullptr;  // cleared when the item goes
};

class CAppointment : public CObjectBase,
                     public CNoDispatch<_AppointmentItem>,
                     public jvxwin::CConnectionPointContainerImpl<CAppointment> {
 public:
  JVX_BEGIN_COM_MAP(CAppointment)
  JVX_COM_INTERFACE_ENTRY(_AppointmentItem)
  JVX_COM_INTERFACE_ENTRY(IDispatch)
  JVX_COM_INTERFACE_ENTRY(IConnectionPointContainer)
  JVX_END_COM_MAP()

  HRESULT FinalConstruct();
  void FinalRelease();

  STDMETHODIMP get_Application(_Application** pp) override;
  STDMETHODIMP get_Parent(IDispatch** pp) override;
  STDMETHODIMP get_EntryID(BSTR* p) override;
  STDMETHODIMP get_GlobalAppointmentID(BSTR* p) override;
  STDMETHODIMP get_Subject(BSTR* p) override { return RetBstr(p, m_data.strSubject); }
  STDMETHODIMP put_Subject(BSTR b) override { return SetText(&m_data.strSubject, b, u"Subject"); }
  STDMETHODIMP get_Location(BSTR* p) override { return RetBstr(p, m_data.strLocation); }
  STDMETHODIMP put_Location(BSTR b) override {
    return SetText(&m_data.strLocation, b, u"Location");
  }
  STDMETHODIMP get_Body(BSTR* p) override;
  STDMETHODIMP put_Body(BSTR b) override;
  STDMETHODIMP get_BillingInformation(BSTR* p) override { return RetBstr(p, m_data.strBilling); }
  STDMETHODIMP put_BillingInformation(BSTR b) override {
    return SetText(&m_data.strBilling, b, u"BillingInformation");
  }
  STDMETHODIMP get_Start(DATE* p) override;
  STDMETHODIMP put_Start(DATE d) override;
  STDMETHODIMP get_End(DATE* p) override;
  STDMETHODIMP put_End(DATE d) override;
  STDMETHODIMP get_StartUTC(DATE* p) override;
  STDMETHODIMP put_StartUTC(DATE d) override;
  STDMETHODIMP get_EndUTC(DATE* p) override;
  STDMETHODIMP put_EndUTC(DATE d) override;
  STDMETHODIMP get_StartInStartTimeZone(DATE* p) override;
  STDMETHODIMP put_StartInStartTimeZone(DATE d) override;
  STDMETHODIMP get_Duration(LONG* p) override;
  STDMETHODIMP put_Duration(LONG n) override;
  STDMETHODIMP get_StartTimeZone(TimeZone** pp) override {
    return GetZone(m_data.strStartZone, pp);
  }
  STDMETHODIMP put_StartTimeZone(TimeZone* p) override { return PutZone(&m_data.strStartZone, p); }
  STDMETHODIMP get_EndTimeZone(TimeZone** pp) override { return GetZone(m_data.strEndZone, pp); }
  STDMETHODIMP put_EndTimeZone(TimeZone* p) override { return PutZone(&m_data.strEndZone, p); }
  STDMETHODIMP get_Sensitivity(OlSensitivity* p) override;
  STDMETHODIMP put_Sensitivity(OlSensitivity v) override;
  STDMETHODIMP get_MeetingStatus(OlMeetingStatus* p) override;
  STDMETHODIMP put_MeetingStatus(OlMeetingStatus v) override;
  STDMETHODIMP get_IsRecurring(VARIANT_BOOL* p) override;
  STDMETHODIMP get_RecurrenceState(OlRecurrenceState* p) override;
  STDMETHODIMP GetRecurrencePattern(RecurrencePattern** pp) override;
  STDMETHODIMP ClearRecurrencePattern() override;
  STDMETHODIMP get_Recipients(Recipients** pp) override;
  STDMETHODIMP get_Organizer(BSTR* p) override;
  STDMETHODIMP GetOrganizer(AddressEntry** pp) override;
  STDMETHODIMP get_Attachments(Attachments** pp) override;
  STDMETHODIMP get_UserProperties(UserProperties** pp) override;
  STDMETHODIMP get_MAPIOBJECT(IUnknown** pp) override;
  STDMETHODIMP get_Saved(VARIANT_BOOL* p) override;
  STDMETHODIMP GetInspector(_Inspector** pp) override;
  STDMETHODIMP Save() override;
  STDMETHODIMP Send() override;
  STDMETHODIMP Display(VARIANT Modal) override;
  STDMETHODIMP Close(OlInspectorClose SaveMode) override;
  STDMETHODIMP Delete() override;

  // The item as the object model hands it out: its mail face for a mail item.
  IDispatch* Dispatch();
  // The item's state: 0 single, 1 master, 2 occurrence, 3 exception.
  int State() const;
  // Copies the working data into the store and writes it (no events): what Save and MAPI's
  // SaveChanges do. An occurrence becomes an exception of its series.
  HRESULT Persist();
  void Touched(const char16_t* szProperty);
  HRESULT FireCancelable(DISPID id);
  // The named property of the item; made (with the store's id) when bCreate.
  NamedPropData* Named(const std::string& strSet,
                       bool bString,
                       std::u16string_view name,
                       int32_t nId,
                       bool bCreate);
  CDocModel& Doc() { return *m_pDoc; }

  ApptData m_data;
  bool m_bStored = false;  // the store has the item
  bool m_bDirty = false;
  bool m_bDeleted = false;         // moved away: this object stays behind
  int64_t m_nOccurrenceStart = 0;  // occurrences and exceptions: the original start (UTC)
  CComPtr<CComObject<CAppointment>> m_spMaster;
  CInspector* m_pInspector = nullptr;
  CConnectionPoint* m_pEvents = nullptr;
  std::unique_ptr<CDocModel> m_pDoc;
  CComPtr<CComObject<CRecipientsObj>> m_spRecipients;
  CComPtr<CComObject<CUserPropertiesObj>> m_spUserProps;
  CComPtr<CComObject<CAttachmentsObj>> m_spAttachments;
  CComPtr<CComObject<CRecurrencePatternObj>> m_spPattern;
  CComPtr<CComObject<CMessageObj>> m_spMessage;
  CComPtr<CComObject<CMailItem>> m_spMail;

 private:
  HRESULT SetText(std::u16string* pField, BSTR b, const char16_t* szName);
  HRESULT GetZone(const std::u16string& strKey, TimeZone** pp);
  HRESULT PutZone(std::u16string* pField, TimeZone* p);
};

class CInspector : public CObjectBase,
                   public CNoDispatch<_Inspector>,
                   public jvxwin::CConnectionPointContainerImpl<CInspector> {
 public:
  JVX_BEGIN_COM_MAP(CInspector)
  JVX_COM_INTERFACE_ENTRY(_Inspector)
  JVX_COM_INTERFACE_ENTRY(IDispatch)
  JVX_COM_INTERFACE_ENTRY(IConnectionPointContainer)
  JVX_END_COM_MAP()
  HRESULT FinalConstruct();
  STDMETHODIMP get_Application(_Application** pp) override;
  STDMETHODIMP get_CurrentItem(IDispatch** pp) override;
  STDMETHODIMP get_WordEditor(IDispatch** pp) override;
  STDMETHODIMP get_Width(LONG* p) override;
  STDMETHODIMP put_Width(LONG n) override;
  STDMETHODIMP get_Height(LONG* p) override;
  STDMETHODIMP put_Height(LONG n) override;
  STDMETHODIMP Display(VARIANT Modal) override;
  STDMETHODIMP Close(OlInspectorClose SaveMode) override;

  CComPtr<CComObject<CAppointment>> m_spItem;
  CComPtr<IDispatch> m_spDocument;
  CConnectionPoint* m_pEvents = nullptr;
  LONG m_nWidth = 800;
  LONG m_nHeight = 600;
  bool m_bDisplayed = false;
  bool m_bClosed = false;
  // The inspector's top-level window while it is displayed, and the child that holds its editor.
  HWND m_hWnd = nullptr;
  HWND m_hEditorWnd = nullptr;
};

class CTableViewObj : public CObjectBase, public CNoDispatch<View> {
 public:
  JVX_BEGIN_COM_MAP(CTableViewObj)
  JVX_COM_INTERFACE_ENTRY(View)
  JVX_COM_INTERFACE_ENTRY(IDispatch)
  JVX_END_COM_MAP()
  STDMETHODIMP get_Name(BSTR* p) override { return RetBstr(p, u"Compact"); }
  STDMETHODIMP get_ViewType(OlViewType* p) override;
};

class CCalendarViewObj : public CObjectBase, public CNoDispatch<_CalendarView> {
 public:
  JVX_BEGIN_COM_MAP(CCalendarViewObj)
  JVX_COM_INTERFACE_ENTRY(_CalendarView)
  JVX_COM_INTERFACE_ENTRY(View)
  JVX_COM_INTERFACE_ENTRY(IDispatch)
  JVX_END_COM_MAP()
  STDMETHODIMP get_Name(BSTR* p) override { return RetBstr(p, u"Calendar"); }
  STDMETHODIMP get_ViewType(OlViewType* p) override;
  STDMETHODIMP get_SelectedStartTime(DATE* p) override;
  STDMETHODIMP get_SelectedEndTime(DATE* p) override;
};

class CItemsObj : public CObjectBase,
                  public CNoDispatch<_Items>,
                  public jvxwin::CConnectionPointContainerImpl<CItemsObj> {
 public:
  JVX_BEGIN_COM_MAP(CItemsObj)
  JVX_COM_INTERFACE_ENTRY(_Items)
  JVX_COM_INTERFACE_ENTRY(IDispatch)
  JVX_COM_INTERFACE_ENTRY(IConnectionPointContainer)
  JVX_END_COM_MAP()
  HRESULT FinalConstruct();
  STDMETHODIMP get_Count(LONG* p) override;
  STDMETHODIMP Item(VARIANT Index, IDispatch** pp) override;
  std::string m_strFolder;
  CConnectionPoint* m_pEvents = nullptr;
};

class CFolderObj : public CObjectBase, public CNoDispatch<MAPIFolder> {
 public:
  JVX_BEGIN_COM_MAP(CFolderObj)
  JVX_COM_INTERFACE_ENTRY(MAPIFolder)
  JVX_COM_INTERFACE_ENTRY(IDispatch)
  JVX_END_COM_MAP()
  STDMETHODIMP get_Name(BSTR* p) override;
  STDMETHODIMP get_DefaultItemType(OlItemType* p) override;
  STDMETHODIMP get_Items(IDispatch** pp) override;
  std::string m_strName;
  CComPtr<CComObject<CItemsObj>> m_spItems;
  CComPtr<IDispatch> m_spView;
};

class CSelectionObj : public CObjectBase, public CNoDispatch<Selection> {
 public:
  JVX_BEGIN_COM_MAP(CSelectionObj)
  JVX_COM_INTERFACE_ENTRY(Selection)
  JVX_COM_INTERFACE_ENTRY(IDispatch)
  JVX_END_COM_MAP()
  STDMETHODIMP get_Count(LONG* p) override;
  STDMETHODIMP Item(VARIANT Index, IDispatch** pp) override;
  std::vector<CComPtr<IDispatch>> m_vecItems;
};

class CExplorer : public CObjectBase,
                  public CNoDispatch<_Explorer>,
                  public jvxwin::CConnectionPointContainerImpl<CExplorer> {
 public:
  JVX_BEGIN_COM_MAP(CExplorer)
  JVX_COM_INTERFACE_ENTRY(_Explorer)
  JVX_COM_INTERFACE_ENTRY(IDispatch)
  JVX_COM_INTERFACE_ENTRY(IConnectionPointContainer)
  JVX_END_COM_MAP()
  HRESULT FinalConstruct();
  STDMETHODIMP get_Application(_Application** pp) override;
  STDMETHODIMP get_Caption(BSTR* p) override;
  STDMETHODIMP get_CurrentFolder(MAPIFolder** pp) override;
  STDMETHODIMP get_CurrentView(IDispatch** pp) override;
  STDMETHODIMP get_Selection(Selection** pp) override;
  STDMETHODIMP Close() override;
  CComPtr<CComObject<CFolderObj>> m_spFolder;
  CComPtr<CComObject<CSelectionObj>> m_spSelection;
  CConnectionPoint* m_pEvents = nullptr;
  bool m_bClosed = false;
  HWND m_hWnd = nullptr;  // the explorer's top-level window
};

class CExplorersObj : public CObjectBase,
                      public CNoDispatch<_Explorers>,
                      public jvxwin::CConnectionPointContainerImpl<CExplorersObj> {
 public:
  JVX_BEGIN_COM_MAP(CExplorersObj)
  JVX_COM_INTERFACE_ENTRY(_Explorers)
  JVX_COM_INTERFACE_ENTRY(IDispatch)
  JVX_COM_INTERFACE_ENTRY(IConnectionPointContainer)
  JVX_END_COM_MAP()
  HRESULT FinalConstruct();
  STDMETHODIMP get_Count(LONG* p) override;
  STDMETHODIMP Item(VARIANT Index, _Explorer** pp) override;
  CConnectionPoint* m_pEvents = nullptr;
};

class CInspectorsObj : public CObjectBase,
                       public CNoDispatch<_Inspectors>,
                       public jvxwin::CConnectionPointContainerImpl<CInspectorsObj> {
 public:
  JVX_BEGIN_COM_MAP(CInspectorsObj)
  JVX_COM_INTERFACE_ENTRY(_Inspectors)
  JVX_COM_INTERFACE_ENTRY(IDispatch)
  JVX_COM_INTERFACE_ENTRY(IConnectionPointContainer)
  JVX_END_COM_MAP()
  HRESULT FinalConstruct();
  STDMETHODIMP get_Count(LONG* p) override;
  STDMETHODIMP Item(VARIANT Index, _Inspector** pp) override;
  STDMETHODIMP Add(IDispatch* Item, _Inspector** pp) override;
  CConnectionPoint* m_pEvents = nullptr;
};

class CNameSpaceObj : public CObjectBase, public CNoDispatch<_NameSpace> {
 public:
  JVX_BEGIN_COM_MAP(CNameSpaceObj)
  JVX_COM_INTERFACE_ENTRY(_NameSpace)
  JVX_COM_INTERFACE_ENTRY(IDispatch)
  JVX_END_COM_MAP()
  STDMETHODIMP get_Application(_Application** pp) override;
  STDMETHODIMP get_MAPIOBJECT(IUnknown** pp) override;
  STDMETHODIMP GetDefaultFolder(OlDefaultFolders FolderType, MAPIFolder** pp) override;
  STDMETHODIMP get_CurrentUser(Recipient** pp) override;
};

class CApplicationObj : public CObjectBase,
                        public CNoDispatch<_Application>,
                        public jvxwin::CConnectionPointContainerImpl<CApplicationObj> {
 public:
  JVX_BEGIN_COM_MAP(CApplicationObj)
  JVX_COM_INTERFACE_ENTRY(_Application)
  JVX_COM_INTERFACE_ENTRY(IDispatch)
  JVX_COM_INTERFACE_ENTRY(IConnectionPointContainer)
  JVX_END_COM_MAP()
  HRESULT FinalConstruct();
  STDMETHODIMP get_Version(BSTR* p) override;
  STDMETHODIMP get_Explorers(_Explorers** pp) override;
  STDMETHODIMP get_Inspectors(_Inspectors** pp) override;
  STDMETHODIMP ActiveExplorer(_Explorer** pp) override;
  STDMETHODIMP ActiveInspector(_Inspector** pp) override;
  STDMETHODIMP get_Session(_NameSpace** pp) override;
  STDMETHODIMP GetNamespace(BSTR Type, _NameSpace** pp) override;
  STDMETHODIMP get_LanguageSettings(LanguageSettings** pp) override;
  STDMETHODIMP get_TimeZones(TimeZones** pp) override;
  STDMETHODIMP CreateItem(OlItemType ItemType, IDispatch** pp) override;
  CConnectionPoint* m_pEvents = nullptr;
};

// ---------------------------------------------------------------------------------------------

class CCore {
 public:
  CCore();
  ~CCore();
  CCore(const CCore&) = delete;
  CCore& operator=(const CCore&) = delete;

  // Loads the store and makes the application with its first explorer (no events yet).
  bool Start(std::string* pError);
  // Ends every object's link to this engine.
  void Stop();

  template <class T>
  CComPtr<CComObject<T>> New() {
    CComPtr<CComObject<T>> sp = Make<T>();
    if (sp) {
      sp->m_nGeneration = m_nGeneration;
    }
    return sp;
  }

  // Items.
  CComObject<CAppointment>* ItemFor(int64_t nId);  // a stored item's object, made once
  CComPtr<CComObject<CAppointment>> NewAppointment();
  // A mail arriving in "Inbox": stored at once, then that folder's ItemAdd.
  CComObject<CAppointment>* NewMail(const std::u16string& strSubject);
  CComObject<CAppointment>* Occurrence(CComObject<CAppointment>* pMaster, int64_t nOriginalUtc);
  std::vector<CComObject<CAppointment>*> ItemsIn(const std::string& strFolder);

  // Windows.
  CComObject<CInspector>* InspectorFor(CAppointment* pItem, bool bCreate);
  // Makes the item's inspector and shows it: the ribbon of the kind (first time), NewInspector,
  // then the item's Open (cancel closes it again).
  HRESULT OpenInspector(CAppointment* pItem);
  HRESULT CloseInspector(CInspector* pInspector, OlInspectorClose nMode);
  CComObject<CExplorer>* ActiveExplorer();
  CComObject<CExplorer>* OpenExplorer();
  HRESULT CloseExplorer(CExplorer* pExplorer);
  // Switches the active explorer's folder ("Calendar", "Inbox"): BeforeFolderSwitch (cancel
  // honoured), FolderSwitch, ViewSwitch, SelectionChange.
  HRESULT SwitchFolder(const std::string& strFolder);
  HRESULT SelectItems(const std::vector<int64_t>& vecIds);
  // The new-meeting shortcut: a new meeting request for the calendar's selected slot.
  HRESULT NewMeetingFromShortcut();
  // Synthetic key input of the desktop (SendInput, keybd_event): Ctrl+Shift+Q is the shortcut.
  void OnKeyInput(const KEYBDINPUT& key);
  // The input as the desktop delivers it: queued, and handled from the message loop once the
  // sender's call has returned (the next wait, or HandleQueuedInput).
  void QueueKeyInput(const KEYBDINPUT& key);
  // Handles the queued input now: what the loop does once the current call returns.
  void HandleQueuedInput();

  // Item operations with their events.
  HRESULT SaveItem(CAppointment* pItem);
  HRESULT SendItem(CAppointment* pItem);
  HRESULT DeleteItem(CAppointment* pItem);

  CComObject<CFolderObj>* Folder(const std::string& strName);
  void Log(const std::string& strLine);

  uint64_t m_nGeneration = 0;
  CStore m_store;
  std::ostream* m_pOut = nullptr;  // where the client reports what it does (may be null)
  std::u16string m_strVersion = u"16.0.0.0";
  int64_t m_nActiveItem = 0;    // the item whose window opened last ("active" in scripts)
  int m_nAddressBookOpens = 0;  // how often a session opened the address book
  int64_t m_nSlotStart = 0;     // the calendar's selected slot (UTC)
  int64_t m_nSlotEnd = 0;
  std::set<WORD> m_setKeysDown;      // keys held, as the synthetic input left them
  std::deque<KEYBDINPUT> m_queKeys;  // synthetic input not yet handled
  HWND m_hInputWnd = nullptr;        // receives a message per queued key event
  jvxwin::KeyInputHook m_fnPrevKeyHook;
  bool m_bKeyHook = false;
  bool m_bPlainEditor = false;     // inspectors without a word processor document
  bool m_bNoEditorWindow = false;  // inspectors whose document has no window (no selection)
  CComPtr<CComObject<CApplicationObj>> m_spApp;
  CComPtr<CComObject<CNameSpaceObj>> m_spNameSpace;
  CComPtr<CComObject<CExplorersObj>> m_spExplorers;
  CComPtr<CComObject<CInspectorsObj>> m_spInspectors;
  CComPtr<CComObject<CMapiSessionObj>> m_spSession;
  CComPtr<CComObject<CTimeZonesObj>> m_spTimeZones;
  CComPtr<CComObject<CLanguageSettingsObj>> m_spLanguage;
  std::vector<CComPtr<CComObject<CExplorer>>> m_vecExplorers;
  std::vector<CComPtr<CComObject<CInspector>>> m_vecInspectors;
  std::map<std::string, CComPtr<CComObject<CFolderObj>>> m_mapFolders;
  std::map<int64_t, CComPtr<CComObject<CAppointment>>> m_mapItems;
  std::map<std::pair<int64_t, int64_t>, CComPtr<CComObject<CAppointment>>> m_mapOccurrences;
  std::vector<CComPtr<CComObject<CAppointment>>> m_vecGone;  // deleted items' old objects
  CAddinHost* m_pAddins = nullptr;
};

}  // namespace mailclient
