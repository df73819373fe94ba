#pragma once
// The mail client's object model as the add-in sees it: application, explorers, inspectors,
// folders and items, appointment items with their recipients, recurrence, user properties and
// attachments, and the dispatch event interfaces the client fires through connection points.
//
// Dates are OLE DATEs. `Start`/`End` are in the desktop's local time zone, `StartUTC`/`EndUTC`
// in UTC and `StartInStartTimeZone` in the item's start time zone. Collections count from 1;
// an index is a VARIANT holding an integer (or, where noted, a name). Objects keep their
// identity: asking twice for the same item, inspector or collection gives the same pointer.

#include <win/com.h>

// ---------------------------------------------------------------------------------------------
// Enumerations (the client's values).

enum OlItemType : LONG {
  olMailItem = 0,
  olAppointmentItem = 1,
  olContactItem = 2,
  olTaskItem = 3,
};

enum OlDefaultFolders : LONG {
  olFolderDeletedItems = 3,
  olFolderOutbox = 4,
  olFolderSentMail = 5,
  olFolderInbox = 6,
  olFolderCalendar = 9,
};

enum OlMeetingStatus : LONG {
  olNonMeeting = 0,
  olMeeting = 1,
  olMeetingReceived = 3,
  olMeetingCanceled = 5,
  olMeetingReceivedAndCanceled = 7,
};

enum OlRecurrenceState : LONG {
  olApptNotRecurring = 0,
  olApptMaster = 1,
  olApptOccurrence = 2,
  olApptException = 3,
};

enum OlRecurrenceType : LONG {
  olRecursDaily = 0,
  olRecursWeekly = 1,
  olRecursMonthly = 2,
  olRecursMonthNth = 3,
  olRecursYearly = 5,
  olRecursYearNth = 6,
};

enum OlDaysOfWeek : LONG {
  olSunday = 1,
  olMonday = 2,
  olTuesday = 4,
  olWednesday = 8,
  olThursday = 16,
  olFriday = 32,
  olSaturday = 64,
};

enum OlSensitivity : LONG {
  olNormal = 0,
  olPersonal = 1,
  olPrivate = 2,
  olConfidential = 3,
};

// Recipient.Type of a meeting's recipients.
enum OlMeetingRecipientType : LONG {
  olOrganizer = 0,
  olRequired = 1,
  olOptional = 2,
  olResource = 3,
};

enum OlUserPropertyType : LONG {
  olText = 1,
  olNumber = 3,
  olDateTime = 5,
  olYesNo = 6,
};

enum OlInspectorClose : LONG {
  olSave = 0,
  olDiscard = 1,
  olPromptForSave = 2,
};

enum OlViewType : LONG {
  olTableView = 0,
  olCalendarView = 2,
};

enum MsoAppLanguageID : LONG {
  msoLanguageIDInstall = 1,
  msoLanguageIDUI = 2,
  msoLanguageIDHelp = 3,
};

// ---------------------------------------------------------------------------------------------
// Interface ids (our own values).

JVX_DECLARE_IID(_Application, "6a7b0000-4f4c-4b00-8000-000000000001");
JVX_DECLARE_IID(_NameSpace, "6a7b0000-4f4c-4b00-8000-000000000002");
JVX_DECLARE_IID(MAPIFolder, "6a7b0000-4f4c-4b00-8000-000000000003");
JVX_DECLARE_IID(_Items, "6a7b0000-4f4c-4b00-8000-000000000004");
JVX_DECLARE_IID(_Explorers, "6a7b0000-4f4c-4b00-8000-000000000005");
JVX_DECLARE_IID(_Explorer, "6a7b0000-4f4c-4b00-8000-000000000006");
JVX_DECLARE_IID(Selection, "6a7b0000-4f4c-4b00-8000-000000000007");
JVX_DECLARE_IID(View, "6a7b0000-4f4c-4b00-8000-000000000008");
JVX_DECLARE_IID(_CalendarView, "6a7b0000-4f4c-4b00-8000-000000000009");
JVX_DECLARE_IID(_Inspectors, "6a7b0000-4f4c-4b00-8000-00000000000a");
JVX_DECLARE_IID(_Inspector, "6a7b0000-4f4c-4b00-8000-00000000000b");
JVX_DECLARE_IID(_AppointmentItem, "6a7b0000-4f4c-4b00-8000-00000000000c");
JVX_DECLARE_IID(Recipients, "6a7b0000-4f4c-4b00-8000-00000000000d");
JVX_DECLARE_IID(Recipient, "6a7b0000-4f4c-4b00-8000-00000000000e");
JVX_DECLARE_IID(AddressEntry, "6a7b0000-4f4c-4b00-8000-00000000000f");
JVX_DECLARE_IID(RecurrencePattern, "6a7b0000-4f4c-4b00-8000-000000000010");
JVX_DECLARE_IID(UserProperties, "6a7b0000-4f4c-4b00-8000-000000000011");
JVX_DECLARE_IID(UserProperty, "6a7b0000-4f4c-4b00-8000-000000000012");
JVX_DECLARE_IID(Attachments, "6a7b0000-4f4c-4b00-8000-000000000013");
JVX_DECLARE_IID(Attachment, "6a7b0000-4f4c-4b00-8000-000000000014");
JVX_DECLARE_IID(TimeZone, "6a7b0000-4f4c-4b00-8000-000000000015");
JVX_DECLARE_IID(TimeZones, "6a7b0000-4f4c-4b00-8000-000000000016");
JVX_DECLARE_IID(LanguageSettings, "6a7b0000-4f4c-4b00-8000-000000000017");
JVX_DECLARE_IID(_MailItem, "6a7b0000-4f4c-4b00-8000-000000000018");

// Event interfaces (dispatch only; the client calls their members by DISPID).
JVX_DEFINE_GUID(DIID_ApplicationEvents_11, "6a7b0000-4f4c-4b00-8000-000000000101");
JVX_DEFINE_GUID(DIID_ExplorersEvents, "6a7b0000-4f4c-4b00-8000-000000000102");
JVX_DEFINE_GUID(DIID_ExplorerEvents_10, "6a7b0000-4f4c-4b00-8000-000000000103");
JVX_DEFINE_GUID(DIID_InspectorsEvents, "6a7b0000-4f4c-4b00-8000-000000000104");
JVX_DEFINE_GUID(DIID_InspectorEvents_10, "6a7b0000-4f4c-4b00-8000-000000000105");
JVX_DEFINE_GUID(DIID_ItemEvents_10, "6a7b0000-4f4c-4b00-8000-000000000106");
JVX_DEFINE_GUID(DIID_ItemsEvents, "6a7b0000-4f4c-4b00-8000-000000000107");

// Event DISPIDs with their arguments (in their natural order; VARIANT_BOOL* arrive by reference
// as VT_BYREF | VT_BOOL, objects as VT_DISPATCH).
// ApplicationEvents_11
#define DISPID_APP_ITEMSEND 0xF002  // (IDispatch* Item, VARIANT_BOOL* Cancel)
#define DISPID_APP_NEWMAIL 0xF003   // ()
#define DISPID_APP_REMINDER 0xF004  // (IDispatch* Item)
#define DISPID_APP_STARTUP 0xF006   // ()
#define DISPID_APP_QUIT 0xF007      // ()
// ExplorersEvents / InspectorsEvents
#define DISPID_NEWEXPLORER 0xF001   // (_Explorer* Explorer)
#define DISPID_NEWINSPECTOR 0xF001  // (_Inspector* Inspector)
// ExplorerEvents_10
#define DISPID_EXP_FOLDERSWITCH 0xF002        // ()
#define DISPID_EXP_BEFOREFOLDERSWITCH 0xF003  // (IDispatch* NewFolder, VARIANT_BOOL* Cancel)
#define DISPID_EXP_VIEWSWITCH 0xF004          // ()
#define DISPID_EXP_SELECTIONCHANGE 0xF007     // ()
#define DISPID_EXP_CLOSE 0xF008               // ()
// InspectorEvents_10
#define DISPID_INSP_CLOSE 0xF008  // ()
// ItemEvents_10
#define DISPID_ITEM_WRITE 0xF002           // (VARIANT_BOOL* Cancel)
#define DISPID_ITEM_OPEN 0xF003            // (VARIANT_BOOL* Cancel)
#define DISPID_ITEM_CLOSE 0xF004           // (VARIANT_BOOL* Cancel)
#define DISPID_ITEM_SEND 0xF005            // (VARIANT_BOOL* Cancel)
#define DISPID_ITEM_PROPERTYCHANGE 0xF009  // (BSTR Name)
#define DISPID_ITEM_BEFOREDELETE 0xFA75    // (IDispatch* Item, VARIANT_BOOL* Cancel)
#define DISPID_ITEM_BEFOREAUTOSAVE 0xFC02  // (VARIANT_BOOL* Cancel)
#define DISPID_ITEM_BEFOREREAD 0xFC8C      // ()
#define DISPID_ITEM_AFTERWRITE 0xFC8D      // ()
// ItemsEvents
#define DISPID_ITEMS_ITEMADD 0xF001     // (IDispatch* Item)
#define DISPID_ITEMS_ITEMCHANGE 0xF002  // (IDispatch* Item)
#define DISPID_ITEMS_ITEMREMOVE 0xF003  // ()

// ---------------------------------------------------------------------------------------------
// Interfaces.

struct _NameSpace;
struct MAPIFolder;
struct _Explorers;
struct _Explorer;
struct _Inspectors;
struct _Inspector;
struct Recipient;
struct AddressEntry;
struct TimeZone;
struct TimeZones;
struct LanguageSettings;
struct RecurrencePattern;
struct Recipients;
struct UserProperties;
struct UserProperty;
struct Attachments;
struct Attachment;
struct View;

struct _Application : IDispatch {
  STDMETHOD(get_Version)(BSTR* Version) PURE;
  STDMETHOD(get_Explorers)(_Explorers** Explorers) PURE;
  STDMETHOD(get_Inspectors)(_Inspectors** Inspectors) PURE;
  // S_OK with null when no explorer is open.
  STDMETHOD(ActiveExplorer)(_Explorer** Explorer) PURE;
  STDMETHOD(ActiveInspector)(_Inspector** Inspector) PURE;
  STDMETHOD(get_Session)(_NameSpace** Session) PURE;
  // Type "MAPI" only.
  STDMETHOD(GetNamespace)(BSTR Type, _NameSpace** NameSpace) PURE;
  STDMETHOD(get_LanguageSettings)(LanguageSettings** Settings) PURE;
  STDMETHOD(get_TimeZones)(TimeZones** Zones) PURE;
  // A new, unsaved item; olAppointmentItem gives an _AppointmentItem.
  STDMETHOD(CreateItem)(OlItemType ItemType, IDispatch** Item) PURE;

 protected:
  ~_Application() = default;
};

struct LanguageSettings : IDispatch {
  // The locale id of the client's user interface (0x0409 English, 0x040C French ...).
  STDMETHOD(get_LanguageID)(MsoAppLanguageID Id, int* LanguageId) PURE;

 protected:
  ~LanguageSettings() = default;
};

struct _NameSpace : IDispatch {
  STDMETHOD(get_Application)(_Application** Application) PURE;
  // The MAPI session (answers IMAPISession, see <office/mapi.h>).
  STDMETHOD(get_MAPIOBJECT)(IUnknown** Object) PURE;
  STDMETHOD(GetDefaultFolder)(OlDefaultFolders FolderType, MAPIFolder** Folder) PURE;
  STDMETHOD(get_CurrentUser)(Recipient** User) PURE;

 protected:
  ~_NameSpace() = default;
};

struct MAPIFolder : IDispatch {
  STDMETHOD(get_Name)(BSTR* Name) PURE;
  STDMETHOD(get_DefaultItemType)(OlItemType* ItemType) PURE;
  // Connection point: ItemsEvents.
  STDMETHOD(get_Items)(IDispatch** Items) PURE;

 protected:
  ~MAPIFolder() = default;
};

struct _Items : IDispatch {
  STDMETHOD(get_Count)(LONG* Count) PURE;
  STDMETHOD(Item)(VARIANT Index, IDispatch** Item) PURE;

 protected:
  ~_Items() = default;
};

// Connection point: ExplorersEvents.
struct _Explorers : IDispatch {
  STDMETHOD(get_Count)(LONG* Count) PURE;
  STDMETHOD(Item)(VARIANT Index, _Explorer** Explorer) PURE;

 protected:
  ~_Explorers() = default;
};

// Connection point: ExplorerEvents_10.
struct _Explorer : IDispatch {
  STDMETHOD(get_Application)(_Application** Application) PURE;
  STDMETHOD(get_Caption)(BSTR* Caption) PURE;
  STDMETHOD(get_CurrentFolder)(MAPIFolder** Folder) PURE;
  // The view of the current folder; answers _CalendarView in a calendar.
  STDMETHOD(get_CurrentView)(IDispatch** View) PURE;
  STDMETHOD(get_Selection)(Selection** Selection) PURE;
  STDMETHOD(Close)() PURE;

 protected:
  ~_Explorer() = default;
};

struct Selection : IDispatch {
  STDMETHOD(get_Count)(LONG* Count) PURE;
  STDMETHOD(Item)(VARIANT Index, IDispatch** Item) PURE;

 protected:
  ~Selection() = default;
};

struct View : IDispatch {
  STDMETHOD(get_Name)(BSTR* Name) PURE;
  STDMETHOD(get_ViewType)(OlViewType* Type) PURE;

 protected:
  ~View() = default;
};

struct _CalendarView : View {
  // The selected slot of the calendar, in local time.
  STDMETHOD(get_SelectedStartTime)(DATE* Start) PURE;
  STDMETHOD(get_SelectedEndTime)(DATE* End) PURE;

 protected:
  ~_CalendarView() = default;
};

// Connection point: InspectorsEvents.
struct _Inspectors : IDispatch {
  STDMETHOD(get_Count)(LONG* Count) PURE;
  STDMETHOD(Item)(VARIANT Index, _Inspector** Inspector) PURE;
  // The item's inspector (made when it has none yet; not displayed).
  STDMETHOD(Add)(IDispatch* Item, _Inspector** Inspector) PURE;

 protected:
  ~_Inspectors() = default;
};

// Connection point: InspectorEvents_10.
struct _Inspector : IDispatch {
  STDMETHOD(get_Application)(_Application** Application) PURE;
  STDMETHOD(get_CurrentItem)(IDispatch** Item) PURE;
  // The editor's document (answers Word::_Document, see <office/word.h>); null for no editor.
  STDMETHOD(get_WordEditor)(IDispatch** Document) PURE;
  STDMETHOD(get_Width)(LONG* Width) PURE;
  STDMETHOD(put_Width)(LONG Width) PURE;
  STDMETHOD(get_Height)(LONG* Height) PURE;
  STDMETHOD(put_Height)(LONG Height) PURE;
  STDMETHOD(Display)(VARIANT Modal) PURE;
  STDMETHOD(Close)(OlInspectorClose SaveMode) PURE;

 protected:
  ~_Inspector() = default;
};

// Connection point: ItemEvents_10.
struct _AppointmentItem : IDispatch {
  STDMETHOD(get_Application)(_Application** Application) PURE;
  // The folder of a stored item; for an occurrence or an exception, the series' master item.
  STDMETHOD(get_Parent)(IDispatch** Parent) PURE;
  STDMETHOD(get_EntryID)(BSTR* EntryID) PURE;
  STDMETHOD(get_GlobalAppointmentID)(BSTR* Id) PURE;
  STDMETHOD(get_Subject)(BSTR* Subject) PURE;
  STDMETHOD(put_Subject)(BSTR Subject) PURE;
  STDMETHOD(get_Location)(BSTR* Location) PURE;
  STDMETHOD(put_Location)(BSTR Location) PURE;
  STDMETHOD(get_Body)(BSTR* Body) PURE;
  STDMETHOD(put_Body)(BSTR Body) PURE;
  STDMETHOD(get_BillingInformation)(BSTR* Text) PURE;
  STDMETHOD(put_BillingInformation)(BSTR Text) PURE;
  STDMETHOD(get_Start)(DATE* Start) PURE;
  STDMETHOD(put_Start)(DATE Start) PURE;
  STDMETHOD(get_End)(DATE* End) PURE;
  STDMETHOD(put_End)(DATE End) PURE;
  STDMETHOD(get_StartUTC)(DATE* Start) PURE;
  STDMETHOD(put_StartUTC)(DATE Start) PURE;
  STDMETHOD(get_EndUTC)(DATE* End) PURE;
  STDMETHOD(put_EndUTC)(DATE End) PURE;
  STDMETHOD(get_StartInStartTimeZone)(DATE* Start) PURE;
  STDMETHOD(put_StartInStartTimeZone)(DATE Start) PURE;
  // Minutes.
  STDMETHOD(get_Duration)(LONG* Minutes) PURE;
  STDMETHOD(put_Duration)(LONG Minutes) PURE;
  STDMETHOD(get_StartTimeZone)(TimeZone** Zone) PURE;
  STDMETHOD(put_StartTimeZone)(TimeZone* Zone) PURE;
  STDMETHOD(get_EndTimeZone)(TimeZone** Zone) PURE;
  STDMETHOD(put_EndTimeZone)(TimeZone* Zone) PURE;
  STDMETHOD(get_Sensitivity)(OlSensitivity* Value) PURE;
  STDMETHOD(put_Sensitivity)(OlSensitivity Value) PURE;
  STDMETHOD(get_MeetingStatus)(OlMeetingStatus* Value) PURE;
  STDMETHOD(put_MeetingStatus)(OlMeetingStatus Value) PURE;
  STDMETHOD(get_IsRecurring)(VARIANT_BOOL* Value) PURE;
  STDMETHOD(get_RecurrenceState)(OlRecurrenceState* Value) PURE;
  // Makes the item a series master (weekly by default) when it is not recurring yet.
  STDMETHOD(GetRecurrencePattern)(RecurrencePattern** Pattern) PURE;
  STDMETHOD(ClearRecurrencePattern)() PURE;
  STDMETHOD(get_Recipients)(Recipients** List) PURE;
  // The organizer's display name.
  STDMETHOD(get_Organizer)(BSTR* Name) PURE;
  STDMETHOD(GetOrganizer)(AddressEntry** Entry) PURE;
  STDMETHOD(get_Attachments)(Attachments** List) PURE;
  STDMETHOD(get_UserProperties)(UserProperties** List) PURE;
  // The item's message (answers IMessage, see <office/mapi.h>).
  STDMETHOD(get_MAPIOBJECT)(IUnknown** Object) PURE;
  STDMETHOD(get_Saved)(VARIANT_BOOL* Saved) PURE;
  // The item's inspector (made when it has none yet; not displayed).
  STDMETHOD(GetInspector)(_Inspector** Inspector) PURE;
  // Write (cancel honoured, then E_ABORT), the store updated, AfterWrite.
  STDMETHOD(Save)() PURE;
  // Send (cancel honoured, then E_ABORT), then the save that goes with it; the item stays a
  // meeting.
  STDMETHOD(Send)() PURE;
  // Opens the item's inspector (NewInspector, then the item's Open).
  STDMETHOD(Display)(VARIANT Modal) PURE;
  STDMETHOD(Close)(OlInspectorClose SaveMode) PURE;
  // BeforeDelete (cancel honoured, then E_ABORT); the item moves to Deleted Items as a new item.
  STDMETHOD(Delete)() PURE;

 protected:
  ~_AppointmentItem() = default;
};

struct Recipients : IDispatch {
  STDMETHOD(get_Count)(LONG* Count) PURE;
  // S_OK with null past the end.
  STDMETHOD(Item)(VARIANT Index, Recipient** Item) PURE;
  // A name or an address: "Name <a@b>" gives an SMTP entry, "/o=..." an Exchange entry.
  STDMETHOD(Add)(BSTR Name, Recipient** Item) PURE;
  STDMETHOD(Remove)(LONG Index) PURE;

 protected:
  ~Recipients() = default;
};

struct Recipient : IDispatch {
  STDMETHOD(get_Name)(BSTR* Name) PURE;
  STDMETHOD(get_Address)(BSTR* Address) PURE;
  // OlMeetingRecipientType.
  STDMETHOD(get_Type)(LONG* Type) PURE;
  STDMETHOD(put_Type)(LONG Type) PURE;
  STDMETHOD(get_Sendable)(VARIANT_BOOL* Sendable) PURE;
  STDMETHOD(put_Sendable)(VARIANT_BOOL Sendable) PURE;
  // S_OK with null for a recipient that was never resolved to an entry.
  STDMETHOD(get_AddressEntry)(AddressEntry** Entry) PURE;

 protected:
  ~Recipient() = default;
};

struct AddressEntry : IDispatch {
  STDMETHOD(get_Name)(BSTR* Name) PURE;
  // The SMTP address, or the Exchange distinguished name.
  STDMETHOD(get_Address)(BSTR* Address) PURE;
  // The address type: "SMTP" or "EX".
  STDMETHOD(get_Type)(BSTR* Type) PURE;

 protected:
  ~AddressEntry() = default;
};

struct RecurrencePattern : IDispatch {
  STDMETHOD(get_RecurrenceType)(OlRecurrenceType* Type) PURE;
  STDMETHOD(put_RecurrenceType)(OlRecurrenceType Type) PURE;
  STDMETHOD(get_Interval)(LONG* Interval) PURE;
  STDMETHOD(put_Interval)(LONG Interval) PURE;
  STDMETHOD(get_DayOfWeekMask)(OlDaysOfWeek* Mask) PURE;
  STDMETHOD(put_DayOfWeekMask)(OlDaysOfWeek Mask) PURE;
  STDMETHOD(get_DayOfMonth)(LONG* Day) PURE;
  STDMETHOD(put_DayOfMonth)(LONG Day) PURE;
  // Week of the month, 1-4, 5 the last.
  STDMETHOD(get_Instance)(LONG* Instance) PURE;
  STDMETHOD(put_Instance)(LONG Instance) PURE;
  STDMETHOD(get_MonthOfYear)(LONG* Month) PURE;
  STDMETHOD(put_MonthOfYear)(LONG Month) PURE;
  STDMETHOD(get_NoEndDate)(VARIANT_BOOL* NoEnd) PURE;
  STDMETHOD(put_NoEndDate)(VARIANT_BOOL NoEnd) PURE;
  STDMETHOD(get_Occurrences)(LONG* Count) PURE;
  STDMETHOD(put_Occurrences)(LONG Count) PURE;
  // Dates (the day only) and times of day (DATE fractions on 1899-12-30), in the start zone.
  STDMETHOD(get_PatternStartDate)(DATE* Date) PURE;
  STDMETHOD(put_PatternStartDate)(DATE Date) PURE;
  STDMETHOD(get_PatternEndDate)(DATE* Date) PURE;
  STDMETHOD(put_PatternEndDate)(DATE Date) PURE;
  STDMETHOD(get_StartTime)(DATE* Time) PURE;
  STDMETHOD(put_StartTime)(DATE Time) PURE;
  STDMETHOD(get_EndTime)(DATE* Time) PURE;
  STDMETHOD(put_EndTime)(DATE Time) PURE;
  STDMETHOD(get_Duration)(LONG* Minutes) PURE;
  // The series' master item.
  STDMETHOD(get_Parent)(IDispatch** Parent) PURE;
  // The occurrence that starts on the date (local time) of StartDate; E_INVALIDARG for none.
  STDMETHOD(GetOccurrence)(DATE StartDate, _AppointmentItem** Item) PURE;

 protected:
  ~RecurrencePattern() = default;
};

struct UserProperties : IDispatch {
  STDMETHOD(get_Count)(LONG* Count) PURE;
  // By 1-based index or by name; S_OK with null for none.
  STDMETHOD(Item)(VARIANT Index, UserProperty** Item) PURE;
  // An existing name is given back as it is.
  STDMETHOD(Add)
  (BSTR Name,
   OlUserPropertyType Type,
   VARIANT AddToFolderFields,
   VARIANT DisplayFormat,
   UserProperty** Item) PURE;
  // Name compared ignoring case; S_OK with null when not found.
  STDMETHOD(Find)(BSTR Name, VARIANT Custom, UserProperty** Item) PURE;
  STDMETHOD(Remove)(LONG Index) PURE;

 protected:
  ~UserProperties() = default;
};

struct UserProperty : IDispatch {
  STDMETHOD(get_Name)(BSTR* Name) PURE;
  STDMETHOD(get_Type)(OlUserPropertyType* Type) PURE;
  STDMETHOD(get_Value)(VARIANT* Value) PURE;
  STDMETHOD(put_Value)(VARIANT Value) PURE;

 protected:
  ~UserProperty() = default;
};

struct Attachments : IDispatch {
  STDMETHOD(get_Count)(LONG* Count) PURE;
  // S_OK with null for an index out of range (0 included).
  STDMETHOD(Item)(VARIANT Index, Attachment** Item) PURE;
  // Source: a file path; Position: a character position in the plain-text body (optional).
  STDMETHOD(Add)
  (VARIANT Source, VARIANT Type, VARIANT Position, VARIANT DisplayName, Attachment** Item) PURE;
  STDMETHOD(Remove)(LONG Index) PURE;

 protected:
  ~Attachments() = default;
};

struct Attachment : IDispatch {
  STDMETHOD(get_DisplayName)(BSTR* Name) PURE;
  STDMETHOD(get_Index)(LONG* Index) PURE;
  // The character position in the plain-text body where the attachment shows.
  STDMETHOD(get_Position)(LONG* Position) PURE;
  STDMETHOD(put_Position)(LONG Position) PURE;

 protected:
  ~Attachment() = default;
};

struct TimeZone : IDispatch {
  // The Windows zone key name ("W. Europe Standard Time").
  STDMETHOD(get_ID)(BSTR* Id) PURE;
  STDMETHOD(get_Name)(BSTR* Name) PURE;

 protected:
  ~TimeZone() = default;
};

struct TimeZones : IDispatch {
  STDMETHOD(get_Count)(LONG* Count) PURE;
  // By 1-based index or by key name; S_OK with null for none.
  STDMETHOD(Item)(VARIANT Index, TimeZone** Zone) PURE;
  STDMETHOD(get_CurrentTimeZone)(TimeZone** Zone) PURE;

 protected:
  ~TimeZones() = default;
};

// A mail item: enough for an add-in to tell it from an appointment.
struct _MailItem : IDispatch {
  STDMETHOD(get_Subject)(BSTR* Subject) PURE;

 protected:
  ~_MailItem() = default;
};
