#pragma once
// Extended MAPI as the mail client offers it to add-ins: properties of messages (named
// properties, streams on properties), the session's address book with its containers and
// tables, and the buffer functions. Tags, flags, property sets and errors have their standard
// values; the interface ids are our own.
//
// Buffers: MAPIAllocateBuffer gives a block that MAPIFreeBuffer frees together with every block
// MAPIAllocateMore linked to it. Everything a MAPI call hands out in a buffer (property arrays,
// name ids, rows' values) is freed that way by the caller.

#include <win/com.h>

#include "jvxoffice_export.h"

// ---------------------------------------------------------------------------------------------
typedef const IID* LPCIID;

// Property tags.

#define PROP_TYPE_MASK 0x0000FFFFu
#define PROP_TYPE(tag) ((ULONG)(tag)&PROP_TYPE_MASK)
#define PROP_ID(tag) ((ULONG)(tag) >> 16)
#define PROP_TAG(type, id) ((((ULONG)(id)) << 16) | ((ULONG)(type)))
#define CHANGE_PROP_TYPE(tag, type) (((ULONG)0xFFFF0000u & (ULONG)(tag)) | (ULONG)(type))

#define PT_UNSPECIFIED 0x0000u
#define PT_NULL 0x0001u
#define PT_I2 0x0002u
#define PT_LONG 0x0003u
#define PT_BOOLEAN 0x000Bu
#define PT_ERROR 0x000Au
#define PT_I8 0x0014u
#define PT_STRING8 0x001Eu
#define PT_UNICODE 0x001Fu
#define PT_SYSTIME 0x0040u
#define PT_CLSID 0x0048u
#define PT_BINARY 0x0102u
#define MV_FLAG 0x1000u
#define PT_MV_STRING8 (MV_FLAG | PT_STRING8)
#define PT_MV_UNICODE (MV_FLAG | PT_UNICODE)

#define PR_ENTRYID PROP_TAG(PT_BINARY, 0x0FFF)
#define PR_OBJECT_TYPE PROP_TAG(PT_LONG, 0x0FFE)
#define PR_STORE_ENTRYID PROP_TAG(PT_BINARY, 0x0FFB)
#define PR_SUBJECT_W PROP_TAG(PT_UNICODE, 0x0037)
#define PR_DISPLAY_NAME_W PROP_TAG(PT_UNICODE, 0x3001)
#define PR_ADDRTYPE_W PROP_TAG(PT_UNICODE, 0x3002)
#define PR_EMAIL_ADDRESS_W PROP_TAG(PT_UNICODE, 0x3003)
#define PR_ANR_W PROP_TAG(PT_UNICODE, 0x360C)
#define PR_SMTP_ADDRESS_W PROP_TAG(PT_UNICODE, 0x39FE)
#define PR_EMS_AB_PROXY_ADDRESSES_W PROP_TAG(PT_MV_UNICODE, 0x800F)

// Named properties.
#define MNID_ID 0
#define MNID_STRING 1
// The first id handed out for named properties.
#define MAPI_FIRST_NAMED_ID 0x8000u

// Flags.
#define MAPI_MODIFY 0x00000001u
#define MAPI_CREATE 0x00000002u
#define MAPI_DEFERRED_ERRORS 0x00000008u
#define MAPI_BEST_ACCESS 0x00000010u
#define MAPI_DIALOG 0x00000008u
#define MAPI_UNICODE 0x80000000u
#define AB_NO_DIALOG 0x00000001u
#define KEEP_OPEN_READONLY 0x00000001u
#define KEEP_OPEN_READWRITE 0x00000002u
#define FORCE_SAVE 0x00000004u
#define TBL_NOADVANCE 0x00000001u

// Object types (PR_OBJECT_TYPE, OpenEntry's lpulObjType).
#define MAPI_STORE 0x00000001u
#define MAPI_ADDRBOOK 0x00000002u
#define MAPI_FOLDER 0x00000003u
#define MAPI_ABCONT 0x00000004u
#define MAPI_MESSAGE 0x00000005u
#define MAPI_MAILUSER 0x00000006u

// Restrictions.
#define RES_PROPERTY 0x00000004u
#define RELOP_LT 0u
#define RELOP_LE 1u
#define RELOP_GT 2u
#define RELOP_GE 3u
#define RELOP_EQ 4u
#define RELOP_NE 5u

// Errors.
#define MAPI_E_CALL_FAILED E_FAIL
#define MAPI_E_NOT_ENOUGH_MEMORY E_OUTOFMEMORY
#define MAPI_E_INVALID_PARAMETER E_INVALIDARG
#define MAPI_E_INTERFACE_NOT_SUPPORTED E_NOINTERFACE
#define MAPI_E_NO_ACCESS E_ACCESSDENIED
#define MAPI_E_NO_SUPPORT JVX_HR(0x80040102u)
#define MAPI_E_BAD_CHARWIDTH JVX_HR(0x80040103u)
#define MAPI_E_NOT_FOUND JVX_HR(0x8004010Fu)
#define MAPI_E_UNKNOWN_ENTRYID JVX_HR(0x80040201u)
#define MAPI_E_AMBIGUOUS_RECIP JVX_HR(0x80040700u)
#define MAPI_W_ERRORS_RETURNED JVX_HR(0x00040380u)

// Property sets.
JVX_DEFINE_GUID(PS_PUBLIC_STRINGS, "00020329-0000-0000-C000-000000000046");
JVX_DEFINE_GUID(PSETID_Appointment, "00062002-0000-0000-C000-000000000046");
JVX_DEFINE_GUID(PS_MAPI, "00020328-0000-0000-C000-000000000046");

// ---------------------------------------------------------------------------------------------
// Structures.

struct SBinary {
  ULONG cb;
  BYTE* lpb;
};

struct SWStringArray {
  ULONG cValues;
  LPWSTR* lppszW;
};

struct SLPSTRArray {
  ULONG cValues;
  LPSTR* lppszA;
};

union __UPV {
  SHORT i;
  LONG l;
  ULONG ul;
  USHORT b;
  LONGLONG li;
  FILETIME ft;
  LPSTR lpszA;
  LPWSTR lpszW;
  SBinary bin;
  GUID* lpguid;
  SWStringArray MVszW;
  SLPSTRArray MVszA;
  SCODE err;
  LONG x;
};

struct SPropValue {
  ULONG ulPropTag;
  ULONG dwAlignPad;
  __UPV Value;
};
typedef SPropValue* LPSPropValue;

struct SPropTagArray {
  ULONG cValues;
  ULONG aulPropTag[1];
};
typedef SPropTagArray* LPSPropTagArray;

// The size of a tag array of n tags (its first element counts as one of them).
#define CbNewSPropTagArray(n) (sizeof(SPropTagArray) + ((n) > 0 ? (n)-1 : 0) * sizeof(ULONG))
// A tag array on the stack: SizedSPropTagArray(3, tags) = {3, {PR_A, PR_B, PR_C}};
#define SizedSPropTagArray(n, name) \
  struct _SPropTagArray_##name {    \
    ULONG cValues;                  \
    ULONG aulPropTag[n];            \
  } name

struct SPropProblem {
  ULONG ulIndex;
  ULONG ulPropTag;
  SCODE scode;
};
struct SPropProblemArray {
  ULONG cProblem;
  SPropProblem aProblem[1];
};
typedef SPropProblemArray* LPSPropProblemArray;

struct MAPINAMEID {
  GUID* lpguid;
  ULONG ulKind;  // MNID_ID or MNID_STRING
  union {
    LONG lID;
    LPWSTR lpwstrName;
  } Kind;
};
typedef MAPINAMEID* LPMAPINAMEID;

struct ENTRYID {
  BYTE abFlags[4];
  BYTE ab[1];
};
typedef ENTRYID* LPENTRYID;

struct ADRENTRY {
  ULONG ulReserved1;
  ULONG cValues;
  LPSPropValue rgPropVals;
};
struct ADRLIST {
  ULONG cEntries;
  ADRENTRY aEntries[1];
};
typedef ADRLIST* LPADRLIST;
#define CbNewADRLIST(n) (sizeof(ADRLIST) + ((n) > 0 ? (n)-1 : 0) * sizeof(ADRENTRY))

struct SRow {
  ULONG ulAdrEntryPad;
  ULONG cValues;
  LPSPropValue lpProps;
};
struct SRowSet {
  ULONG cRows;
  SRow aRow[1];
};
typedef SRowSet* LPSRowSet;

struct SPropertyRestriction {
  ULONG relop;
  ULONG ulPropTag;
  LPSPropValue lpProp;
};
struct SRestriction {
  ULONG rt;
  union {
    SPropertyRestriction resProperty;
  } res;
};
typedef SRestriction* LPSRestriction;

struct SSortOrderSet;
struct IMAPIAdviseSink;
struct IMAPIProgress;
typedef ULONG BOOKMARK;
#define BOOKMARK_BEGINNING ((BOOKMARK)0)

// ---------------------------------------------------------------------------------------------
// Interfaces.

JVX_DECLARE_IID(IMAPIProp, "6a7b0200-4f4c-4b00-8000-000000000001");
JVX_DECLARE_IID(IMessage, "6a7b0200-4f4c-4b00-8000-000000000002");
JVX_DECLARE_IID(IMAPISession, "6a7b0200-4f4c-4b00-8000-000000000003");
JVX_DECLARE_IID(IAddrBook, "6a7b0200-4f4c-4b00-8000-000000000004");
JVX_DECLARE_IID(IMAPIContainer, "6a7b0200-4f4c-4b00-8000-000000000005");
JVX_DECLARE_IID(IABContainer, "6a7b0200-4f4c-4b00-8000-000000000006");
JVX_DECLARE_IID(IMAPITable, "6a7b0200-4f4c-4b00-8000-000000000007");
JVX_DECLARE_IID(IMailUser, "6a7b0200-4f4c-4b00-8000-000000000008");

struct IMAPIProp : IUnknown {
  STDMETHOD(GetLastError)(HRESULT hResult, ULONG ulFlags, void** lppMAPIError) PURE;
  STDMETHOD(SaveChanges)(ULONG ulFlags) PURE;
  // Null lpPropTagArray: every property. A missing property comes back as PT_ERROR with
  // MAPI_E_NOT_FOUND and the call answers MAPI_W_ERRORS_RETURNED.
  STDMETHOD(GetProps)
  (LPSPropTagArray lpPropTagArray,
   ULONG ulFlags,
   ULONG* lpcValues,
   LPSPropValue* lppPropArray) PURE;
  STDMETHOD(GetPropList)(ULONG ulFlags, LPSPropTagArray* lppPropTagArray) PURE;
  // IID_IStream on PT_UNICODE, PT_STRING8 and PT_BINARY properties; MAPI_CREATE | MAPI_MODIFY
  // starts from an empty value. The stream's Commit writes the value into the object.
  STDMETHOD(OpenProperty)
  (ULONG ulPropTag, LPCIID lpiid, ULONG ulInterfaceOptions, ULONG ulFlags, IUnknown** lppUnk) PURE;
  STDMETHOD(SetProps)
  (ULONG cValues, LPSPropValue lpPropArray, LPSPropProblemArray* lppProblems) PURE;
  STDMETHOD(DeleteProps)(LPSPropTagArray lpPropTagArray, LPSPropProblemArray* lppProblems) PURE;
  STDMETHOD(GetNamesFromIDs)
  (LPSPropTagArray* lppPropTags,
   LPGUID lpPropSetGuid,
   ULONG ulFlags,
   ULONG* lpcPropNames,
   LPMAPINAMEID** lpppPropNames) PURE;
  // Tags with type PT_UNSPECIFIED; an unknown name without MAPI_CREATE gives PT_ERROR and
  // MAPI_W_ERRORS_RETURNED.
  STDMETHOD(GetIDsFromNames)
  (ULONG cPropNames, LPMAPINAMEID* lppPropNames, ULONG ulFlags, LPSPropTagArray* lppPropTags) PURE;

 protected:
  ~IMAPIProp() = default;
};

struct IMessage : IMAPIProp {
  STDMETHOD(SubmitMessage)(ULONG ulFlags) PURE;

 protected:
  ~IMessage() = default;
};

struct IMailUser : IMAPIProp {
 protected:
  ~IMailUser() = default;
};

struct IMAPITable : IUnknown {
  STDMETHOD(GetLastError)(HRESULT hResult, ULONG ulFlags, void** lppMAPIError) PURE;
  STDMETHOD(GetRowCount)(ULONG ulFlags, ULONG* lpulCount) PURE;
  STDMETHOD(SetColumns)(LPSPropTagArray lpPropTagArray, ULONG ulFlags) PURE;
  // Null: no restriction.
  STDMETHOD(Restrict)(LPSRestriction lpRestriction, ULONG ulFlags) PURE;
  STDMETHOD(SeekRow)(BOOKMARK bkOrigin, LONG lRowCount, LONG* lplRowsSought) PURE;
  // Each row's values are one MAPI buffer; the row set is another (FreeProws frees all).
  STDMETHOD(QueryRows)(LONG lRowCount, ULONG ulFlags, LPSRowSet* lppRows) PURE;

 protected:
  ~IMAPITable() = default;
};

struct IMAPIContainer : IMAPIProp {
  STDMETHOD(GetContentsTable)(ULONG ulFlags, IMAPITable** lppTable) PURE;

 protected:
  ~IMAPIContainer() = default;
};

struct IABContainer : IMAPIContainer {
 protected:
  ~IABContainer() = default;
};

struct IAddrBook : IMAPIProp {
  STDMETHOD(OpenEntry)
  (ULONG cbEntryID,
   LPENTRYID lpEntryID,
   LPCIID lpInterface,
   ULONG ulFlags,
   ULONG* lpulObjType,
   IUnknown** lppUnk) PURE;
  // Each entry's PR_DISPLAY_NAME_W is resolved: its property array is replaced (a new MAPI
  // buffer, the old one freed) by the entry's PR_ENTRYID, PR_DISPLAY_NAME_W, PR_ADDRTYPE_W and
  // PR_EMAIL_ADDRESS_W. MAPI_E_NOT_FOUND or MAPI_E_AMBIGUOUS_RECIP when a name cannot be.
  STDMETHOD(ResolveName)
  (ULONG_PTR ulUIParam, ULONG ulFlags, LPWSTR lpszNewEntryTitle, LPADRLIST lpAdrList) PURE;
  STDMETHOD(GetDefaultDir)(ULONG* lpcbEntryID, LPENTRYID* lppEntryID) PURE;

 protected:
  ~IAddrBook() = default;
};

struct IMAPISession : IUnknown {
  STDMETHOD(GetLastError)(HRESULT hResult, ULONG ulFlags, void** lppMAPIError) PURE;
  STDMETHOD(OpenAddressBook)
  (ULONG_PTR ulUIParam, LPCIID lpInterface, ULONG ulFlags, IAddrBook** lppAdrBook) PURE;

 protected:
  ~IMAPISession() = default;
};

// ---------------------------------------------------------------------------------------------
// Functions.

extern "C" {

JVXOFFICE_API SCODE WINAPI MAPIAllocateBuffer(ULONG cbSize, LPVOID* lppBuffer);
// A block freed with the buffer lpObject belongs to (a block of MAPIAllocateBuffer or More).
JVXOFFICE_API SCODE WINAPI MAPIAllocateMore(ULONG cbSize, LPVOID lpObject, LPVOID* lppBuffer);
JVXOFFICE_API ULONG WINAPI MAPIFreeBuffer(LPVOID lpBuffer);

// One property of an object into a new MAPI buffer; MAPI_E_NOT_FOUND when it has none.
JVXOFFICE_API HRESULT WINAPI HrGetOneProp(IMAPIProp* lpMapiProp,
                                          ULONG ulPropTag,
                                          LPSPropValue* lppProp);
JVXOFFICE_API HRESULT WINAPI HrSetOneProp(IMAPIProp* lpMapiProp, LPSPropValue lpProp);
JVXOFFICE_API void WINAPI FreeProws(LPSRowSet lpRows);
JVXOFFICE_API void WINAPI FreePadrlist(LPADRLIST lpAdrList);

}  // extern "C"
