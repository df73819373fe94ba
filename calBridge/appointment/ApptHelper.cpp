/*
 * Keeps named text values on an appointment, normally as MAPI named string properties and for
 * UCCapabilities as an Outlook user property. SetData writes or, for an empty value, removes;
 * GetData tries the named property first and falls back to the user property. The named paths get
 * the item's IMessage and the property tag from PropTag and move text through an IStream.
 * SetNamedProperty does not save the message itself, while DeleteNamedProperty and
 * ResetToviMeetingKey do. A separate reader turns one date property of the item into a time stamp.
 */
#include "appointment/ApptHelper.h"

#include <office/mapi.h>

#include "appointment/ApptTime.h"
#include "appointment/WebAddInNames.h"
#include "common/AutoFunTrace.h"

using W = Jvx::CStringT<char16_t>;
using jvxwin::CComBSTR;
using jvxwin::CComPtr;
using jvxwin::CComQIPtr;
using jvxwin::CComVariant;

namespace calbridge {
namespace {

constexpr const char16_t* kPrefix = u"mapi_";
constexpr const char16_t* kCapabilities = u"UCCapabilities";
// Bytes asked for in each read: 511 UTF-16 units, one fewer than buf holds. It must stay even, or
// a unit could be split between two reads.
constexpr ULONG kChunk = 1022;

bool SameNoCase(const W& a, const char16_t* b) {
  return a.CompareNoCase(b) == 0;
}

// Needs at least one character after the prefix, in any letter case: MAPI_x counts as prefixed,
// while mapi_ alone does not and StoredName turns it into mapi_mapi_.
bool HasPrefix(const W& strName) {
  return strName.GetLength() >= 6 && SameNoCase(W(strName.GetCData().substr(0, 5)), kPrefix);
}

// The tag array of GetIDsFromNames, freed with its buffer.
struct CTagArray {
  LPSPropTagArray p = nullptr;
  ~CTagArray() {
    if (p) {
      MAPIFreeBuffer(p);
    }
  }
};

HRESULT MessageOf(_AppointmentItem* pAppt, IMessage** ppMsg) {
  CComPtr<IUnknown> spUnk;
  HRESULT hr = pAppt->get_MAPIOBJECT(&spUnk);
  if (FAILED(hr)) {
    return hr;
  }
  if (!spUnk) {
    return E_FAIL;
  }
  return spUnk->QueryInterface(JVX_UUIDOF(IMessage), reinterpret_cast<void**>(ppMsg));
}

}  // namespace

CApptHelper::CApptHelper(_AppointmentItem* pAppt) : m_spAppt(pAppt) {}

CApptHelper::~CApptHelper() = default;

// Plain names are stored with the prefix, so foo becomes mapi_foo. The names in the second test
// are looked up bare when reading but prefixed when writing, so a write does not land on the bare
// property.
W CApptHelper::StoredName(const W& strName, bool bWrite) {
  if (HasPrefix(strName) || SameNoCase(strName, kCapabilities)) {
    return strName;
  }
  if (!bWrite && (SameNoCase(strName, u"UCInband") || SameNoCase(strName, O365_ADDIN_MAPI_MAME) ||
                  SameNoCase(strName, O365_ADDIN_MAPI_MAME_2) ||
                  SameNoCase(strName, O365_ADDIN_MAPI_NAME_GOV))) {
    return strName;
  }
  return W(kPrefix) + strName;
}

// Callers must have checked m_spAppt, which is used here unguarded. The message is handed back
// with the tag because named property IDs are valid only for the store that assigned them; it may
// be set even when the call fails, so callers hold it in a CComPtr.
HRESULT CApptHelper::PropTag(const W& strName,
                             bool bWrite,
                             bool bCreate,
                             IMessage** ppMsg,
                             ULONG& ulTag) {
  HRESULT hr = MessageOf(m_spAppt, ppMsg);
  if (FAILED(hr)) {
    return hr;
  }
  // nameId points into this string, so it has to live until GetIDsFromNames returns.
  W strStored = StoredName(strName, bWrite);
  MAPINAMEID nameId{};
  nameId.lpguid = const_cast<GUID*>(&PS_PUBLIC_STRINGS);
  nameId.ulKind = MNID_STRING;
  nameId.Kind.lpwstrName = const_cast<LPWSTR>(strStored.data());
  LPMAPINAMEID pNames = &nameId;
  CTagArray tags;
  hr = (*ppMsg)->GetIDsFromNames(1, &pNames, bCreate ? MAPI_CREATE : 0, &tags.p);
  if (FAILED(hr)) {
    return hr;
  }
  // Without MAPI_CREATE an unknown name is reported as a PT_ERROR tag with a success code, so
  // FAILED alone would miss it.
  if (!tags.p || tags.p->cValues != 1 || PROP_TYPE(tags.p->aulPropTag[0]) == PT_ERROR) {
    return MAPI_E_NOT_FOUND;
  }
  ulTag = CHANGE_PROP_TYPE(tags.p->aulPropTag[0], PT_UNICODE);
  return S_OK;
}

HRESULT CApptHelper::SetData(const W& strName, const W& strValue) {
  CAutoFunTrace trace(u"CApptHelper::SetData");
  if (strValue.IsEmpty()) {
    if (strName == kCapabilities) {
      return RemoveUserProperty(strName);
    }
    DeleteNamedProperty(strName);
    return S_OK;
  }
  if (strName == kCapabilities) {
    return SetNameValue_OOM(strName, strValue);
  }
  const HRESULT hr = SetNamedProperty(strName, strValue);
  // GetData falls back to the user property, so a copy left there would resurface as an old value
  // once the named property is deleted.
  if (SUCCEEDED(hr) && HasUserProperty(strName)) {
    RemoveUserProperty(strName);
  }
  return hr;
}

HRESULT CApptHelper::GetData(const W& strName, BSTR* pbstrValue) {
  CAutoFunTrace trace(u"CApptHelper::GetData");
  const HRESULT hr = GetNamedProperty(strName, pbstrValue);
  if (SUCCEEDED(hr)) {
    return hr;
  }
  return GetNameValue_OOM(strName, pbstrValue);
}

HRESULT CApptHelper::ResetToviMeetingKey() {
  CAutoFunTrace trace(u"CApptHelper::ResetToviMeetingKey");
  // Writes empty text rather than deleting the property: GetData then succeeds with an empty key
  // instead of falling back to a user property.
  const HRESULT hr = SetNamedProperty(W(u"toviMeetingKey"), W());
  // The reset comes while the item is being deleted, with no save to follow: the stored item,
  // which the deletion moves, must lose the key too, or its arrival in Deleted Items deletes
  // the meeting a second time.
  CComPtr<IMessage> spMsg;
  if (SUCCEEDED(hr) && m_spAppt && SUCCEEDED(MessageOf(m_spAppt, &spMsg)) && spMsg) {
    spMsg->SaveChanges(KEEP_OPEN_READWRITE);
  }
  return hr;
}

HRESULT CApptHelper::SetNamedProperty(const W& strName, const W& strValue) {
  CAutoFunTrace trace(u"CApptHelper::SetNamedProperty");
  if (strName.IsEmpty() || !m_spAppt) {
    return S_OK;
  }
  CComPtr<IMessage> spMsg;
  ULONG ulTag = 0;
  HRESULT hr = PropTag(strName, true, true, &spMsg, ulTag);
  if (FAILED(hr)) {
    return hr;
  }
  CComPtr<IUnknown> spUnk;
  // MAPI_CREATE discards an existing value, so a shorter text leaves no tail of the old one
  // behind.
  hr = spMsg->OpenProperty(ulTag, &JVX_UUIDOF(IStream), STGM_READWRITE, MAPI_CREATE | MAPI_MODIFY,
                           &spUnk);
  if (FAILED(hr)) {
    return hr;
  }
  CComQIPtr<IStream> spStream(spUnk);
  if (!spStream) {
    return E_NOINTERFACE;
  }
  ULONG cbWritten = 0;
  // The length is in bytes and leaves out the terminator: abc is written as 6 bytes.
  hr = spStream->Write(strValue.data(), static_cast<ULONG>(strValue.GetLength() * 2), &cbWritten);
  if (FAILED(hr)) {
    return hr;
  }
  return spStream->Commit(0);
}

// Reads through a stream because GetProps can refuse long text. An empty name succeeds without
// touching the output, so callers should start with a null BSTR.
HRESULT CApptHelper::GetNamedProperty(const W& strName, BSTR* pbstrValue) {
  CAutoFunTrace trace(u"CApptHelper::GetNamedProperty");
  if (strName.IsEmpty()) {
    return S_OK;
  }
  if (!m_spAppt) {
    return E_FAIL;
  }
  CComPtr<IMessage> spMsg;
  ULONG ulTag = 0;
  HRESULT hr = PropTag(strName, false, false, &spMsg, ulTag);
  if (FAILED(hr)) {
    return hr;
  }
  CComPtr<IUnknown> spUnk;
  hr = spMsg->OpenProperty(ulTag, &JVX_UUIDOF(IStream), STGM_READ, 0, &spUnk);
  if (FAILED(hr)) {
    return hr;
  }
  CComQIPtr<IStream> spStream(spUnk);
  if (!spStream) {
    return E_NOINTERFACE;
  }
  STATSTG stat{};
  hr = spStream->Stat(&stat, STATFLAG_NONAME);
  if (FAILED(hr)) {
    return hr;
  }
  std::u16string strText;
  for (;;) {
    char16_t buf[512] = {};
    ULONG cbRead = 0;
    hr = spStream->Read(buf, kChunk, &cbRead);
    if (FAILED(hr)) {
      strText.clear();
      break;
    }
    // The last, shorter chunk belongs to the value as much as the full ones before it.
    const std::u16string_view chunk(buf, cbRead / 2);
    strText.append(chunk.substr(0, chunk.find(u'\0')));
    // A full chunk may be followed by more. A 2500-byte value comes as 1022, 1022 and 456 bytes;
    // one of exactly 1022 takes a second read of 0 bytes to end.
    if (cbRead != kChunk) {
      break;
    }
  }
  if (pbstrValue) {
    *pbstrValue = CComBSTR(static_cast<UINT>(strText.size()), strText.data()).Detach();
  }
  return hr;
}

HRESULT CApptHelper::DeleteNamedProperty(const W& strName) {
  CAutoFunTrace trace(u"CApptHelper::DeleteNamedProperty");
  if (strName.IsEmpty() || !m_spAppt) {
    return S_OK;
  }
  CComPtr<IMessage> spMsg;
  ULONG ulTag = 0;
  HRESULT hr = PropTag(strName, false, false, &spMsg, ulTag);
  if (FAILED(hr)) {
    return hr;
  }
  SizedSPropTagArray(1, tags) = {1, {ulTag}};
  hr = spMsg->DeleteProps(reinterpret_cast<LPSPropTagArray>(&tags), nullptr);
  // KEEP_OPEN_READWRITE keeps the message usable after the save. The returned code is that of
  // DeleteProps, not of the save.
  spMsg->SaveChanges(KEEP_OPEN_READWRITE);
  return hr;
}

HRESULT CApptHelper::FindUserProperty(const W& strName, UserProperty** ppProp) {
  CAutoFunTrace trace(u"CApptHelper::FindUserProperty");
  if (!m_spAppt) {
    return E_FAIL;
  }
  CComPtr<UserProperties> spProps;
  HRESULT hr = m_spAppt->get_UserProperties(&spProps);
  if (FAILED(hr) || !spProps) {
    return FAILED(hr) ? hr : E_FAIL;
  }
  // The true argument searches the custom fields. No match is a success with a null pointer, so
  // callers test both.
  return spProps->Find(CComBSTR(strName.data()), CComVariant(true), ppProp);
}

bool CApptHelper::HasUserProperty(const W& strName) {
  CAutoFunTrace trace(u"CApptHelper::HasUserProperty");
  CComPtr<UserProperty> spProp;
  return SUCCEEDED(FindUserProperty(strName, &spProp)) && spProp;
}

HRESULT CApptHelper::GetNameValue_OOM(const W& strName, BSTR* pbstrValue) {
  CAutoFunTrace trace(u"CApptHelper::GetNameValue_OOM");
  CComPtr<UserProperty> spProp;
  HRESULT hr = FindUserProperty(strName, &spProp);
  if (FAILED(hr) || !spProp) {
    return hr;
  }
  CComVariant value;
  hr = spProp->get_Value(&value);
  if (SUCCEEDED(hr) && value.vt == VT_BSTR && pbstrValue) {
    *pbstrValue = CComBSTR(value.bstrVal).Detach();
  }
  return hr;
}

HRESULT CApptHelper::SetNameValue_OOM(const W& strName, const W& strValue) {
  CAutoFunTrace trace(u"CApptHelper::SetNameValue_OOM");
  CComPtr<UserProperty> spProp;
  HRESULT hr = FindUserProperty(strName, &spProp);
  if (!spProp) {
    CComPtr<UserProperties> spProps;
    if (m_spAppt && SUCCEEDED(m_spAppt->get_UserProperties(&spProps)) && spProps) {
      VARIANT vtMissing;
      VariantInit(&vtMissing);
      // The false argument keeps the field off the folder's field list, and olText makes the value
      // come back as the VT_BSTR that GetNameValue_OOM requires.
      spProps->Add(CComBSTR(strName.data()), olText, CComVariant(false), vtMissing, &spProp);
    }
    if (!spProp) {
      // Not added: the lookup's own failure, or E_FAIL when the lookup only found nothing.
      return FAILED(hr) ? hr : E_FAIL;
    }
  }
  return spProp->put_Value(CComVariant(strValue.data()));
}

HRESULT CApptHelper::RemoveUserProperty(const W& strName) {
  CAutoFunTrace trace(u"CApptHelper::RemoveUserProperty");
  CComPtr<UserProperty> spProp;
  HRESULT hr = FindUserProperty(strName, &spProp);
  if (FAILED(hr) || !spProp) {
    return hr;
  }
  CComPtr<UserProperties> spProps;
  m_spAppt->get_UserProperties(&spProps);
  LONG nCount = 0;
  if (spProps && SUCCEEDED(spProps->get_Count(&nCount))) {
    // Remove takes a position, and Outlook collections count from 1. The loop ends after the
    // removal because later positions shift.
    for (LONG i = 1; i <= nCount; ++i) {
      CComPtr<UserProperty> spItem;
      if (SUCCEEDED(spProps->Item(CComVariant(static_cast<int>(i)), &spItem)) &&
          spItem.p == spProp.p) {
        spProps->Remove(i);
        break;
      }
    }
  }
  return hr;
}

// Returns 0 for every failure, including an item without the property, so callers cannot tell the
// cause.
int64_t CApptHelper::GetOriginalDateTimeStamp() {
  CAutoFunTrace trace(u"CApptHelper::GetOriginalDateTimeStamp");
  if (!m_spAppt) {
    return 0;
  }
  CComPtr<IMessage> spMsg;
  if (FAILED(MessageOf(m_spAppt, &spMsg))) {
    return 0;
  }
  MAPINAMEID nameId{};
  nameId.lpguid = const_cast<GUID*>(&PSETID_Appointment);
  nameId.ulKind = MNID_ID;
  nameId.Kind.lID = 0x8228;
  LPMAPINAMEID pNames = &nameId;
  CTagArray tags;
  if (FAILED(spMsg->GetIDsFromNames(1, &pNames, 0, &tags.p)) || !tags.p || tags.p->cValues != 1 ||
      PROP_TYPE(tags.p->aulPropTag[0]) == PT_ERROR) {
    return 0;
  }
  LPSPropValue pProp = nullptr;
  if (FAILED(HrGetOneProp(spMsg, CHANGE_PROP_TYPE(tags.p->aulPropTag[0], PT_SYSTIME), &pProp)) ||
      !pProp) {
    return 0;
  }
  int64_t result = 0;
  SYSTEMTIME st{};
  // The property value is a union, so its type is checked before ft is read. FileTimeToSystemTime
  // does no time zone conversion, so st stays in UTC as stored.
  if (PROP_TYPE(pProp->ulPropTag) == PT_SYSTIME && FileTimeToSystemTime(&pProp->Value.ft, &st)) {
    result = SystemTimeToTimeStamp(st);
  }
  MAPIFreeBuffer(pProp);
  return result;
}

}  // namespace calbridge
