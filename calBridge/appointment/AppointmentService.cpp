#include "appointment/AppointmentService.h"

#include <office/mapi.h>

#include <algorithm>
#include <utility>

#include "addin/OutlookConnector.h"
#include "appointment/ApptHelper.h"
#include "appointment/ApptRules.h"
#include "appointment/ApptTime.h"
#include "appointment/WebAddInNames.h"
#include "body/Body.h"
#include "common/AutoFunTrace.h"
#include "common/JsonText.h"
#include "global/GlobalInfo.h"
#include "global/JsonRead.h"
#include "jvxkit/JvxNumberText.h"
#include "ribbon/ToviAppt.h"

using W = Jvx::CStringT<char16_t>;
using jvxwin::CComBSTR;
using jvxwin::CComPtr;
using jvxwin::CComQIPtr;
using jvxwin::CComVariant;

namespace calbridge {
namespace {

constexpr LONG kMaxRecipients = 500;
constexpr size_t kMaxOwners = 30;
constexpr LONG kSearchRows = 32;

W Text(BSTR bstr) {
  return bstr ? W(bstr) : W();
}

std::string U8(const W& s) {
  return json::Utf8(s);
}

HRESULT ToBstr(const std::string& strUtf8, BSTR* pbstr) {
  const W str = json::Wide(strUtf8);
  *pbstr = SysAllocStringLen(str.data(), static_cast<UINT>(str.GetLength()));
  return *pbstr ? S_OK : E_OUTOFMEMORY;
}

HRESULT ToBstr(const W& str, BSTR* pbstr) {
  *pbstr = SysAllocStringLen(str.data(), static_cast<UINT>(str.GetLength()));
  return *pbstr ? S_OK : E_OUTOFMEMORY;
}

// Drops the time of day of a date (dates before 1899-12-30 count their fraction the other way).
DATE DateOnly(DATE dt) {
  SYSTEMTIME st{};
  if (!VariantTimeToSystemTime(dt, &st)) {
    return 0;
  }
  st.wHour = st.wMinute = st.wSecond = st.wMilliseconds = 0;
  DOUBLE d = 0;
  SystemTimeToVariantTime(&st, &d);
  return d;
}

TIME_ZONE_INFORMATION RulesOf(const DYNAMIC_TIME_ZONE_INFORMATION& d) {
  TIME_ZONE_INFORMATION tzi{};
  tzi.Bias = d.Bias;
  tzi.StandardDate = d.StandardDate;
  tzi.StandardBias = d.StandardBias;
  tzi.DaylightDate = d.DaylightDate;
  tzi.DaylightBias = d.DaylightBias;
  return tzi;
}

Json::Value RuleItem(const char* szType, const W& strValue) {
  Json::Value item(Json::objectValue);
  item["ruleItemType"] = szType;
  item["ruleItemValue"] = U8(strValue);
  return item;
}

}  // namespace

CAppointmentService::CAppointmentService() = default;

CAppointmentService::~CAppointmentService() = default;

HRESULT CAppointmentService::Init(_AppointmentItem* pAppt) {
  CAutoFunTrace trace(u"CAppointmentService::Init");
  m_spAppt = pAppt;
  m_n64OriginalStartTime = GetOriginalStartTime();
  jvxwin::CComObject<CToviAppt>* pToviAppt = nullptr;
  if (FAILED(jvxwin::CComObject<CToviAppt>::CreateInstance(&pToviAppt)) || !pToviAppt) {
    return E_FAIL;
  }
  // Held before Advise, which may run the bridge's first reads of this item.
  CComPtr<ICustAdviser> spAdviser(static_cast<ICustAdviser*>(pToviAppt));
  m_spAdviser = spAdviser;
  m_spToviAppt = static_cast<ICustAppt*>(pToviAppt);
  m_nMeetingSourceType = 0;
  m_bIsClientSchedule = false;
  m_spAdviser->Advise(static_cast<IAppointmentService*>(this));
  return S_OK;
}

HRESULT CAppointmentService::Uninit() {
  CAutoFunTrace trace(u"CAppointmentService::Uninit");
  if (m_spAdviser) {
    m_spAdviser->UnAdvise();
  }
  m_spAdviser.Release();
  m_spAppt.Release();
  m_spToviAppt.Release();
  return S_OK;
}

HRESULT CAppointmentService::GetToviAppt(IDispatch** ppDisp) {
  CAutoFunTrace trace(u"CAppointmentService::GetToviAppt");
  if (!ppDisp) {
    return E_POINTER;
  }
  *ppDisp = nullptr;
  if (m_spToviAppt) {
    m_spToviAppt->QueryInterface(JVX_UUIDOF(IDispatch), reinterpret_cast<void**>(ppDisp));
  }
  return S_OK;
}

bool CAppointmentService::IsSameItem(IUnknown* pItem) const {
  return pItem != nullptr && static_cast<IUnknown*>(m_spAppt.p) == pItem;
}

// ---------------------------------------------------------------------------------------------
// Appointment information.

STDMETHODIMP CAppointmentService::GetApptInfo(BSTR* lpbJsonApptInfo) {
  CAutoFunTrace trace(u"CAppointmentService::GetApptInfo");
  if (!m_spAppt) {
    return S_FALSE;
  }
  try {
    Json::Value info(Json::objectValue);
    CComBSTR bstr;
    info["GlobalEventID"] =
        SUCCEEDED(m_spAppt->get_GlobalAppointmentID(&bstr)) ? U8(Text(bstr)) : std::string();
    bstr.Empty();
    W strSubject;
    if (SUCCEEDED(m_spAppt->get_Subject(&bstr))) {
      strSubject = Text(bstr);
    }
    bstr.Empty();
    if (g_Global) {
      g_Global->FilterText(strSubject);
    }
    info["subject"] = U8(strSubject);
    DATE dtStart = 0.0;
    if (FAILED(m_spAppt->get_StartUTC(&dtStart))) {
      dtStart = 0.0;
    }
    info["startTime"] = U8(Int64ToDecimalString(VariantTimeToTimeStamp(dtStart)));
    LONG nDuration = 0;
    if (FAILED(m_spAppt->get_Duration(&nDuration))) {
      nDuration = 0;
    }
    info["duration"] = std::to_string(nDuration);
    OlRecurrenceState nState = olApptNotRecurring;
    if (FAILED(m_spAppt->get_RecurrenceState(&nState))) {
      nState = olApptNotRecurring;
    }
    info["recurrence"] = nState == olApptMaster;
    static const char* const kStates[] = {"notRecurring", "master", "occurrence", "exception"};
    if (nState >= 0 && nState <= 3) {
      info["recurrenceState"] = kStates[nState];
    }
    if (g_Global && g_Global->IsSupportToviRecurrence()) {
      if (nState == olApptMaster) {
        GetRecurrenceInfo(info);
      } else if (nState == olApptOccurrence || nState == olApptException) {
        GetOccurrenceInfo(info);
      }
    }
    std::string strZone;
    CComPtr<TimeZone> spZone;
    if (SUCCEEDED(m_spAppt->get_StartTimeZone(&spZone)) && spZone &&
        SUCCEEDED(spZone->get_ID(&bstr))) {
      strZone = U8(Text(bstr));
    }
    bstr.Empty();
    info["timezone"] = strZone;
    OlSensitivity nSens = olNormal;
    m_spAppt->get_Sensitivity(&nSens);
    info["privateFlag"] = (nSens == olPrivate || nSens == olConfidential) ? 1 : 0;
    AttendeesOf(info);
    if (!lpbJsonApptInfo) {
      return S_OK;
    }
    return ToBstr(WriteStyledJson(info), lpbJsonApptInfo);
  } catch (...) {
    return E_FAIL;
  }
}

bool CAppointmentService::SmtpOfEntry(AddressEntry* pEntry, W& strSmtp) {
  CComBSTR bstrType, bstrAddress;
  if (FAILED(pEntry->get_Type(&bstrType))) {
    return false;
  }
  const W strType = Text(bstrType);
  if (strType.CompareNoCase(u"smtp") == 0) {
    if (SUCCEEDED(pEntry->get_Address(&bstrAddress))) {
      strSmtp = Text(bstrAddress);
    }
  } else if (strType.CompareNoCase(u"ex") == 0) {
    if (SUCCEEDED(pEntry->get_Address(&bstrAddress))) {
      CAddressList list;
      ResolveName(Text(bstrAddress), list);
      if (!list.empty()) {
        strSmtp = list.front();
      }
    }
  }
  return !strSmtp.IsEmpty();
}

bool CAppointmentService::RecipientAddress(Recipient* pRecip,
                                           bool bSkipRooms,
                                           W& strName,
                                           W& strSmtp) {
  // The kind is asked only where rooms are left out: the attendee list counts rooms as well.
  LONG nType = 0;
  if (bSkipRooms) {
    pRecip->get_Type(&nType);
  }
  VARIANT_BOOL bSendable = VARIANT_FALSE;
  pRecip->get_Sendable(&bSendable);
  if (!bSendable || (bSkipRooms && nType == olResource)) {
    return false;
  }
  CComBSTR bstrName;
  pRecip->get_Name(&bstrName);
  strName = Text(bstrName);
  CComPtr<AddressEntry> spEntry;
  pRecip->get_AddressEntry(&spEntry);
  // A recipient never resolved is left out; the ones after it still count.
  return spEntry && SmtpOfEntry(spEntry, strSmtp);
}

void CAppointmentService::AttendeesOf(Json::Value& info) {
  CAutoFunTrace trace(u"CAppointmentService::AttendeesOf");
  CComPtr<Recipients> spRecips;
  if (FAILED(m_spAppt->get_Recipients(&spRecips)) || !spRecips) {
    return;
  }
  LONG nCount = 0;
  spRecips->get_Count(&nCount);
  Json::Value attendees(Json::arrayValue);
  for (LONG i = 1; i <= std::min(nCount, kMaxRecipients); ++i) {
    CComPtr<Recipient> spRecip;
    if (FAILED(spRecips->Item(CComVariant(static_cast<int>(i)), &spRecip)) || !spRecip) {
      continue;
    }
    W strName, strSmtp;
    if (RecipientAddress(spRecip, false, strName, strSmtp)) {
      // Literal member names are kept without a copy of their own per attendee.
      Json::Value attendee(Json::objectValue);
      attendee[Json::StaticString("name")] = U8(strName);
      attendee[Json::StaticString("email")] = U8(strSmtp);
      attendees.append(std::move(attendee));
    }
  }
  if (!attendees.empty()) {
    info["attendees"] = std::move(attendees);
  }
}

int CAppointmentService::GetApptOSWindowsTimeZone(bool bStart, DYNAMIC_TIME_ZONE_INFORMATION& tzi) {
  CAutoFunTrace trace(u"CAppointmentService::GetApptOSWindowsTimeZone");
  if (!m_spAppt) {
    return 0;
  }
  CComPtr<TimeZone> spZone;
  const HRESULT hr =
      bStart ? m_spAppt->get_StartTimeZone(&spZone) : m_spAppt->get_EndTimeZone(&spZone);
  if (FAILED(hr) || !spZone) {
    return 0;
  }
  CComBSTR bstrId;
  if (FAILED(spZone->get_ID(&bstrId))) {
    return 0;
  }
  return g_Global && g_Global->FindTimeZone(Text(bstrId), tzi) ? 1 : 0;
}

int64_t CAppointmentService::ApptLocalDateTimeToTimeStamp(DATE dtLocal, bool bStart) {
  CAutoFunTrace trace(u"CAppointmentService::ApptLocalDateTimeToTimeStamp");
  DYNAMIC_TIME_ZONE_INFORMATION tzi{};
  if (!GetApptOSWindowsTimeZone(bStart, tzi)) {
    return 0;
  }
  return VariantTimeToTimeStamp(LocalVariantTimeToUtc(dtLocal, RulesOf(tzi)));
}

// ---------------------------------------------------------------------------------------------
// Recurrence.

int CAppointmentService::GetRecurrenceInfo(Json::Value& info) {
  CAutoFunTrace trace(u"CAppointmentService::GetRecurrenceInfo");
  if (!m_spAppt) {
    return 0;
  }
  OlRecurrenceState nState = olApptNotRecurring;
  if (FAILED(m_spAppt->get_RecurrenceState(&nState)) || nState == olApptNotRecurring) {
    return 0;
  }
  CComPtr<RecurrencePattern> spPattern;
  if (FAILED(m_spAppt->GetRecurrencePattern(&spPattern)) || !spPattern) {
    return 0;
  }
  DATE dtDate = 0, dtTime = 0;
  if (FAILED(spPattern->get_PatternStartDate(&dtDate)) ||
      FAILED(spPattern->get_StartTime(&dtTime))) {
    return 0;
  }
  Json::Value rule(Json::objectValue);
  rule["startTime"] = Json::Int64(ApptLocalDateTimeToTimeStamp(TimeOfDay(dtTime) + dtDate, true));
  if (FAILED(spPattern->get_PatternEndDate(&dtDate)) || FAILED(spPattern->get_EndTime(&dtTime))) {
    return 0;
  }
  rule["endTime"] = Json::Int64(ApptLocalDateTimeToTimeStamp(TimeOfDay(dtTime) + dtDate, false));
  LONG nOccurrences = 0;
  if (FAILED(spPattern->get_Occurrences(&nOccurrences))) {
    return 0;
  }
  rule["times"] = nOccurrences;
  const char* szEndType = nOccurrences > 0 ? "END_TIMES" : "END_DATETIME";
  LONG nInterval = 0;
  if (FAILED(spPattern->get_Interval(&nInterval))) {
    return 0;
  }
  Json::Value items(Json::arrayValue);
  items.append(RuleItem("INTERVAL", Int64ToDecimalString(std::max<LONG>(nInterval, 1))));
  OlRecurrenceType nType = olRecursDaily;
  if (FAILED(spPattern->get_RecurrenceType(&nType))) {
    return 0;
  }
  rule["ruleType"] = RecurrenceRuleType(nType);
  OlDaysOfWeek nMask = static_cast<OlDaysOfWeek>(0);
  if (nType == olRecursWeekly) {
    if (FAILED(spPattern->get_DayOfWeekMask(&nMask))) {
      return 0;
    }
    items.append(RuleItem("BYDAY", GetRecurrenceDaysOfWeek(nMask)));
  } else if (nType == olRecursMonthly) {
    LONG nDay = 0;
    if (FAILED(spPattern->get_DayOfMonth(&nDay))) {
      return 0;
    }
    items.append(RuleItem("BYMONTHDAY", Int64ToDecimalString(nDay)));
  } else if (nType == olRecursMonthNth) {
    LONG nInstance = 0;
    if (FAILED(spPattern->get_Instance(&nInstance)) ||
        FAILED(spPattern->get_DayOfWeekMask(&nMask))) {
      return 0;
    }
    items.append(RuleItem("BYSETPOS", nInstance == 5 ? W(u"-1") : Int64ToDecimalString(nInstance)));
    items.append(RuleItem("BYDAY", GetRecurrenceDaysOfWeek(nMask)));
  }
  VARIANT_BOOL bNoEnd = VARIANT_FALSE;
  if (FAILED(spPattern->get_NoEndDate(&bNoEnd))) {
    return 0;
  }
  if (bNoEnd) {
    szEndType = "NO_END";
  }
  rule["endType"] = szEndType;
  rule["ruleItems"] = items;
  const bool bFixed = GetRecurrenceType(bNoEnd != VARIANT_FALSE, nType);
  // The members the scheduling server reads for a series.
  info["recurrence"] = true;
  info["recurrenceType"] = bFixed ? 1 : 0;
  info["noEndDate"] = bNoEnd != VARIANT_FALSE;
  info["recurrenceRule"] = rule;
  info["originalStartTime"] = Json::Int64(0);
  return 1;
}

int CAppointmentService::GetOccurrenceInfo(Json::Value& info) {
  CAutoFunTrace trace(u"CAppointmentService::GetOccurrenceInfo");
  if (!m_spAppt) {
    return 0;
  }
  W strKey, strParentKey;
  if (!GetToviMeetingKey(strKey, strParentKey)) {
    return 0;
  }
  m_strOccurrenceMeetingKey = strKey;
  m_strParentMeetingKey = strParentKey;
  if (!IsRecurringFixedTimeMeeting()) {
    return 1;
  }
  CComPtr<RecurrencePattern> spPattern;
  OlRecurrenceType nType = olRecursDaily;
  if (FAILED(m_spAppt->GetRecurrencePattern(&spPattern)) || !spPattern ||
      FAILED(spPattern->get_RecurrenceType(&nType))) {
    return 1;
  }
  info["recurrence"] = true;
  info["recurrenceType"] = GetRecurrenceType(false, nType) ? 1 : 0;
  info["originalStartTime"] = Json::Int64(m_n64OriginalStartTime);
  return 1;
}

int64_t CAppointmentService::GetOriginalStartTime() {
  CAutoFunTrace trace(u"CAppointmentService::GetOriginalStartTime");
  if (!m_spAppt) {
    return 0;
  }
  OlRecurrenceState nState = olApptNotRecurring;
  if (FAILED(m_spAppt->get_RecurrenceState(&nState)) ||
      (nState != olApptOccurrence && nState != olApptException)) {
    return 0;
  }
  CApptHelper helper(m_spAppt);
  const int64_t nRecorded = helper.GetOriginalDateTimeStamp();
  if (nRecorded != 0) {
    return nRecorded;
  }
  DATE dtStart = 0;
  CComPtr<RecurrencePattern> spPattern;
  DATE dtTime = 0;
  if (FAILED(m_spAppt->get_StartInStartTimeZone(&dtStart)) ||
      FAILED(m_spAppt->GetRecurrencePattern(&spPattern)) || !spPattern ||
      FAILED(spPattern->get_StartTime(&dtTime))) {
    return 0;
  }
  return ApptLocalDateTimeToTimeStamp(TimeOfDay(dtTime) + DateOnly(dtStart), true);
}

bool CAppointmentService::IsRecurringFixedTimeMeeting() {
  CAutoFunTrace trace(u"CAppointmentService::IsRecurringFixedTimeMeeting");
  W strType;
  ReadStore(u"toviRecurringType", false, strType);
  if (strType.IsEmpty()) {
    ReadStore(u"toviRecurringType", true, strType);
  }
  if (strType.IsEmpty()) {
    strType = m_strAddInRecurringType;
  }
  if (strType.IsEmpty()) {
    return false;
  }
  int32_t n = 0;
  return Jvx::StringToInt(strType, n) && n == 1;
}

// ---------------------------------------------------------------------------------------------
// Named values and the meeting key.

bool CAppointmentService::ReadStore(const char16_t* szName, bool bParent, W& strValue) {
  BSTR bstr = nullptr;
  CComBSTR name(szName);
  const HRESULT hr = bParent ? GetParentStoreData(name, &bstr) : GetStoreData(name, &bstr);
  strValue = Text(bstr);
  SysFreeString(bstr);
  return SUCCEEDED(hr);
}

STDMETHODIMP CAppointmentService::StoreData(BSTR bstrName, BSTR bstrValue) {
  CAutoFunTrace trace(u"CAppointmentService::StoreData");
  CApptHelper helper(m_spAppt);
  return helper.SetData(Text(bstrName), Text(bstrValue));
}

STDMETHODIMP CAppointmentService::GetStoreData(BSTR bstrName, BSTR* lpbstrValue) {
  CAutoFunTrace trace(u"CAppointmentService::GetStoreData");
  CApptHelper helper(m_spAppt);
  return helper.GetData(Text(bstrName), lpbstrValue);
}

STDMETHODIMP CAppointmentService::GetParentStoreData(BSTR bstrName, BSTR* lpbstrValue) {
  CAutoFunTrace trace(u"CAppointmentService::GetParentStoreData");
  if (!m_spAppt) {
    return E_FAIL;
  }
  OlRecurrenceState nState = olApptNotRecurring;
  if (FAILED(m_spAppt->get_RecurrenceState(&nState)) ||
      (nState != olApptOccurrence && nState != olApptException)) {
    return E_FAIL;
  }
  CComPtr<IDispatch> spParent;
  if (FAILED(m_spAppt->get_Parent(&spParent)) || !spParent) {
    return E_FAIL;
  }
  CComQIPtr<_AppointmentItem> spSeries(spParent);
  if (!spSeries) {
    return E_FAIL;
  }
  CApptHelper helper(spSeries);
  return helper.GetData(Text(bstrName), lpbstrValue);
}

STDMETHODIMP CAppointmentService::ResetMeetingKey() {
  CAutoFunTrace trace(u"CAppointmentService::ResetMeetingKey");
  CApptHelper helper(m_spAppt);
  return helper.ResetToviMeetingKey();
}

bool CAppointmentService::GetToviMeetingKey(W& strKey, W& strParentKey) {
  CAutoFunTrace trace(u"CAppointmentService::GetToviMeetingKey");
  if (GetPluginToviMeetingKey(strKey, strParentKey)) {
    return true;
  }
  for (const char16_t* szName :
       {O365_ADDIN_MAPI_MAME, O365_ADDIN_MAPI_MAME_2, O365_ADDIN_MAPI_NAME_GOV}) {
    if (GetAddInToviMeetingKey(szName, strKey, strParentKey)) {
      return true;
    }
  }
  return false;
}

bool CAppointmentService::GetPluginToviMeetingKey(W& strKey, W& strParentKey) {
  CAutoFunTrace trace(u"CAppointmentService::GetPluginToviMeetingKey");
  if (!m_spAppt) {
    return false;
  }
  OlRecurrenceState nState = olApptNotRecurring;
  m_spAppt->get_RecurrenceState(&nState);
  W strValue;
  bool bRead = false;
  if (nState == olApptOccurrence) {
    bRead = ReadStore(u"toviMeetingKey", true, strValue);
    strParentKey = strValue;
  } else if (nState == olApptException) {
    bRead = ReadStore(u"toviMeetingKey", false, strValue);
    if (strValue.IsEmpty()) {
      bRead = ReadStore(u"toviMeetingKey", true, strValue);
      strParentKey = strValue;
    }
  } else {
    bRead = ReadStore(u"toviMeetingKey", false, strValue);
  }
  if (!bRead || strValue.IsEmpty()) {
    return false;
  }
  strKey = strValue;
  return true;
}

bool CAppointmentService::GetAddInToviMeetingKey(const char16_t* szName,
                                                 W& strKey,
                                                 W& strParentKey) {
  CAutoFunTrace trace(u"CAppointmentService::GetAddInToviMeetingKey");
  if (!m_spAppt) {
    return false;
  }
  W strInfo;
  ReadStore(szName, false, strInfo);
  bool bFromSeries = false;
  if (strInfo.IsEmpty()) {
    ReadStore(szName, true, strInfo);
    bFromSeries = true;
  }
  if (strInfo.IsEmpty()) {
    return false;
  }
  W strFound;
  if (!GetAddInToviMeetingKeyFromAddInInfo(strInfo, strFound, m_strAddInRecurringType) ||
      strFound.IsEmpty()) {
    return false;
  }
  if (bFromSeries) {
    strParentKey = strFound;
  }
  strKey = strFound;
  return true;
}

STDMETHODIMP CAppointmentService::GetOccurrenceExceptionToviMeetingKey(
    BSTR* lpbstrToviMeetingKey,
    BSTR* lpbstrParentToviMeetingKey) {
  CAutoFunTrace trace(u"CAppointmentService::GetOccurrenceExceptionToviMeetingKey");
  HRESULT hr = S_OK;
  if (lpbstrToviMeetingKey) {
    hr = ToBstr(m_strOccurrenceMeetingKey, lpbstrToviMeetingKey);
  }
  if (SUCCEEDED(hr) && lpbstrParentToviMeetingKey) {
    hr = ToBstr(m_strParentMeetingKey, lpbstrParentToviMeetingKey);
  }
  return hr;
}

// ---------------------------------------------------------------------------------------------
// Owner, invitees, rooms and addresses.

HRESULT CAppointmentService::AddressBook(IAddrBook** ppAddrBook) {
  CComPtr<_Application> spApp;
  CComPtr<_NameSpace> spNs;
  CComPtr<IUnknown> spUnk;
  if (!m_spAppt || FAILED(m_spAppt->get_Application(&spApp)) || !spApp ||
      FAILED(spApp->get_Session(&spNs)) || !spNs || FAILED(spNs->get_MAPIOBJECT(&spUnk)) ||
      !spUnk) {
    return E_FAIL;
  }
  CComQIPtr<IMAPISession> spSession(spUnk);
  if (!spSession) {
    return E_FAIL;
  }
  const HRESULT hr = spSession->OpenAddressBook(0, nullptr, AB_NO_DIALOG, ppAddrBook);
  return SUCCEEDED(hr) && *ppAddrBook ? S_OK : E_FAIL;
}

HRESULT CAppointmentService::ResolveName(const W& strAddress, CAddressList& list) {
  CAutoFunTrace trace(u"CAppointmentService::ResolveName");
  if (strAddress.IsEmpty() || !g_Global) {
    return E_FAIL;
  }
  if (g_Global->LookupEx2Smtp(strAddress, list)) {
    return S_OK;
  }
  CComPtr<IAddrBook> spAb;
  if (FAILED(AddressBook(&spAb))) {
    return E_FAIL;
  }
  LPADRLIST pList = nullptr;
  if (FAILED(MAPIAllocateBuffer(CbNewADRLIST(1), reinterpret_cast<void**>(&pList)))) {
    return E_OUTOFMEMORY;
  }
  pList->cEntries = 1;
  pList->aEntries[0].ulReserved1 = 0;
  pList->aEntries[0].cValues = 1;
  pList->aEntries[0].rgPropVals = nullptr;
  LPSPropValue pName = nullptr;
  if (FAILED(MAPIAllocateBuffer(sizeof(SPropValue), reinterpret_cast<void**>(&pName)))) {
    FreePadrlist(pList);
    return E_OUTOFMEMORY;
  }
  // The name's text lives in the property's own buffer, freed with it.
  const size_t cb = (strAddress.GetLength() + 1) * sizeof(char16_t);
  LPWSTR pText = nullptr;
  MAPIAllocateMore(static_cast<ULONG>(cb), pName, reinterpret_cast<void**>(&pText));
  if (!pText) {
    MAPIFreeBuffer(pName);
    FreePadrlist(pList);
    return E_OUTOFMEMORY;
  }
  std::copy(strAddress.data(), strAddress.data() + strAddress.GetLength() + 1, pText);
  pName->ulPropTag = PR_DISPLAY_NAME_W;
  pName->Value.lpszW = pText;
  pList->aEntries[0].rgPropVals = pName;
  HRESULT hr = spAb->ResolveName(0, MAPI_UNICODE, nullptr, pList);
  if (SUCCEEDED(hr)) {
    const ADRENTRY& entry = pList->aEntries[0];
    for (ULONG i = 0; i < entry.cValues; ++i) {
      const SPropValue& v = entry.rgPropVals[i];
      if (v.ulPropTag != PR_ENTRYID || v.Value.bin.cb == 0) {
        continue;
      }
      ULONG ulType = 0;
      CComPtr<IUnknown> spUnk;
      if (SUCCEEDED(spAb->OpenEntry(v.Value.bin.cb, reinterpret_cast<LPENTRYID>(v.Value.bin.lpb),
                                    nullptr, 0, &ulType, &spUnk)) &&
          spUnk) {
        // Whatever kind of entry it is (a mail user, a distribution list), its properties count.
        CComQIPtr<IMAPIProp> spProp(spUnk);
        SizedSPropTagArray(2, tags) = {2, {PR_SMTP_ADDRESS_W, PR_EMS_AB_PROXY_ADDRESSES_W}};
        ULONG cValues = 0;
        LPSPropValue pProps = nullptr;
        if (spProp &&
            SUCCEEDED(
                spProp->GetProps(reinterpret_cast<LPSPropTagArray>(&tags), 0, &cValues, &pProps)) &&
            pProps) {
          if (cValues > 0 && pProps[0].ulPropTag == PR_SMTP_ADDRESS_W) {
            AppendSmtp(list, W(pProps[0].Value.lpszW));
          }
          if (cValues > 1 && pProps[1].ulPropTag == PR_EMS_AB_PROXY_ADDRESSES_W) {
            for (ULONG k = 0; k < pProps[1].Value.MVszW.cValues; ++k) {
              AppendSmtp(list, StripAddressType(W(pProps[1].Value.MVszW.lppszW[k])));
            }
          }
        }
        if (pProps) {
          MAPIFreeBuffer(pProps);
        }
      }
      break;
    }
  }
  FreePadrlist(pList);
  if (FAILED(hr)) {
    return hr;
  }
  if (!list.empty()) {
    g_Global->StoreEx2Smtp(strAddress, list);
  }
  return S_OK;
}

void CAppointmentService::SearchAddressBook(const W& strText, CAddressList& list) {
  CAutoFunTrace trace(u"CAppointmentService::SearchAddressBook");
  if (strText.IsEmpty()) {
    return;
  }
  CComPtr<IAddrBook> spAb;
  if (FAILED(AddressBook(&spAb))) {
    return;
  }
  ULONG cbEntry = 0;
  LPENTRYID pEntry = nullptr;
  if (FAILED(spAb->GetDefaultDir(&cbEntry, &pEntry)) || !pEntry) {
    return;
  }
  ULONG ulType = 0;
  CComPtr<IUnknown> spUnk;
  const HRESULT hrOpen = spAb->OpenEntry(cbEntry, pEntry, nullptr, 0, &ulType, &spUnk);
  MAPIFreeBuffer(pEntry);
  CComQIPtr<IABContainer> spCont(spUnk);
  if (FAILED(hrOpen) || ulType != MAPI_ABCONT || !spCont) {
    return;
  }
  CComPtr<IMAPITable> spTable;
  if (FAILED(spCont->GetContentsTable(MAPI_UNICODE, &spTable)) || !spTable) {
    return;
  }
  SizedSPropTagArray(3, cols) = {
      3, {PR_EMAIL_ADDRESS_W, PR_SMTP_ADDRESS_W, PR_EMS_AB_PROXY_ADDRESSES_W}};
  if (FAILED(spTable->SetColumns(reinterpret_cast<LPSPropTagArray>(&cols), 0))) {
    return;
  }
  std::u16string text = strText.GetCData();
  SPropValue anr{};
  anr.ulPropTag = PR_ANR_W;
  anr.Value.lpszW = text.data();
  SRestriction res{};
  res.rt = RES_PROPERTY;
  res.res.resProperty.relop = RELOP_EQ;
  res.res.resProperty.ulPropTag = PR_ANR_W;
  res.res.resProperty.lpProp = &anr;
  if (FAILED(spTable->Restrict(&res, 0))) {
    return;
  }
  LPSRowSet pRows = nullptr;
  if (FAILED(spTable->QueryRows(kSearchRows, TBL_NOADVANCE, &pRows)) || !pRows) {
    return;
  }
  for (ULONG r = 0; r < pRows->cRows; ++r) {
    const SRow& row = pRows->aRow[r];
    if (row.cValues != 3) {
      continue;
    }
    if (PROP_TYPE(row.lpProps[1].ulPropTag) == PT_UNICODE) {
      AppendSmtp(list, W(row.lpProps[1].Value.lpszW));
    }
    if (PROP_TYPE(row.lpProps[2].ulPropTag) == PT_MV_UNICODE) {
      for (ULONG k = 0; k < row.lpProps[2].Value.MVszW.cValues; ++k) {
        AppendSmtp(list, StripAddressType(W(row.lpProps[2].Value.MVszW.lppszW[k])));
      }
    }
  }
  FreeProws(pRows);
}

HRESULT CAppointmentService::GetOwner(CAddressList& list) {
  CAutoFunTrace trace(u"CAppointmentService::GetOwner");
  if (!m_spAppt) {
    return E_FAIL;
  }
  CComPtr<IUnknown> spUnk;
  if (FAILED(m_spAppt->get_MAPIOBJECT(&spUnk)) || !spUnk) {
    return E_FAIL;
  }
  CComQIPtr<IMessage> spMsg(spUnk);
  if (!spMsg) {
    return E_FAIL;
  }
  SizedSPropTagArray(1, tags) = {1, {PR_STORE_ENTRYID}};
  ULONG cValues = 0;
  LPSPropValue pProps = nullptr;
  if (FAILED(spMsg->GetProps(reinterpret_cast<LPSPropTagArray>(&tags), 0, &cValues, &pProps)) ||
      !pProps) {
    return E_FAIL;
  }
  if (cValues < 1 || PROP_TYPE(pProps[0].ulPropTag) != PT_BINARY) {
    MAPIFreeBuffer(pProps);
    return E_FAIL;
  }
  const SBinary& bin = pProps[0].Value.bin;
  W strOrganizer;
  CComPtr<AddressEntry> spOrganizer;
  CComBSTR bstrAddress;
  if (SUCCEEDED(m_spAppt->GetOrganizer(&spOrganizer)) && spOrganizer &&
      SUCCEEDED(spOrganizer->get_Address(&bstrAddress))) {
    strOrganizer = Text(bstrAddress);
  } else {
    GetExAddressFromEntryID(bin.lpb, bin.cb, strOrganizer);
  }
  ResolveName(strOrganizer, list);
  if (list.empty()) {
    SearchAddressBook(strOrganizer, list);
  }
  if (list.empty()) {
    W strServer;
    if (GetServerNameFromStoreEntryID(bin.lpb, bin.cb, strServer)) {
      AppendSmtp(list, strServer);
      if (!list.empty() && g_Global) {
        g_Global->StoreEx2Smtp(strOrganizer, list);
      }
    }
  }
  MAPIFreeBuffer(pProps);
  return list.empty() ? E_FAIL : S_OK;
}

STDMETHODIMP CAppointmentService::get_Owner(BSTR* pVal) {
  CAutoFunTrace trace(u"CAppointmentService::get_Owner");
  try {
    if (m_strOwner.IsEmpty()) {
      CAddressList list;
      GetOwner(list);
      if (list.empty()) {
        return E_FAIL;
      }
      Json::Value owners(Json::arrayValue);
      for (size_t i = 0; i < list.size() && i < kMaxOwners; ++i) {
        Json::Value owner(Json::objectValue);
        owner["smtp"] = U8(list[i]);
        owners.append(owner);
      }
      m_strOwner = json::Wide(WriteCompactJson(owners));
    }
    return pVal ? ToBstr(m_strOwner, pVal) : S_OK;
  } catch (...) {
    return E_FAIL;
  }
}

STDMETHODIMP CAppointmentService::GetInvitees(BSTR* lpbstrInvitees) {
  CAutoFunTrace trace(u"CAppointmentService::GetInvitees");
  if (!m_spAppt) {
    return S_OK;
  }
  try {
    CComPtr<Recipients> spRecips;
    if (FAILED(m_spAppt->get_Recipients(&spRecips)) || !spRecips) {
      return S_OK;
    }
    LONG nCount = 0;
    spRecips->get_Count(&nCount);
    Json::Value invitees(Json::arrayValue);
    // Every recipient counts here; the limit is the appointment information's only.
    for (LONG i = nCount; i >= 1; --i) {
      CComPtr<Recipient> spRecip;
      if (FAILED(spRecips->Item(CComVariant(static_cast<int>(i)), &spRecip)) || !spRecip) {
        continue;
      }
      W strName, strSmtp;
      if (RecipientAddress(spRecip, true, strName, strSmtp)) {
        Json::Value invitee(Json::objectValue);
        invitee[Json::StaticString("displayName")] = U8(strName);
        invitee[Json::StaticString("email")] = U8(strSmtp);
        invitees.append(std::move(invitee));
      }
    }
    if (!invitees.empty() && lpbstrInvitees) {
      return ToBstr(WriteStyledJson(invitees), lpbstrInvitees);
    }
    return S_OK;
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT CAppointmentService::GetMeetingRoomList(CAddressList& list) {
  CAutoFunTrace trace(u"CAppointmentService::GetMeetingRoomList");
  CComPtr<Recipients> spRecips;
  if (!m_spAppt || FAILED(m_spAppt->get_Recipients(&spRecips)) || !spRecips) {
    return S_OK;
  }
  LONG nCount = 0;
  spRecips->get_Count(&nCount);
  if (nCount > 0) {
    list.clear();
  }
  for (LONG i = nCount; i >= 1; --i) {
    CComPtr<Recipient> spRecip;
    if (FAILED(spRecips->Item(CComVariant(static_cast<int>(i)), &spRecip)) || !spRecip) {
      continue;
    }
    LONG nType = 0;
    VARIANT_BOOL bSendable = VARIANT_FALSE;
    spRecip->get_Type(&nType);
    spRecip->get_Sendable(&bSendable);
    if (nType == olResource && bSendable) {
      CComBSTR bstrName;
      spRecip->get_Name(&bstrName);
      list.push_back(Text(bstrName));
    }
  }
  return S_OK;
}

STDMETHODIMP CAppointmentService::GetMeetingRooms(BSTR* lpbstrRooms) {
  CAutoFunTrace trace(u"CAppointmentService::GetMeetingRooms");
  try {
    CAddressList rooms;
    GetMeetingRoomList(rooms);
    std::sort(rooms.begin(), rooms.end(),
              [](const W& a, const W& b) { return a.GetCData() < b.GetCData(); });
    rooms.erase(std::unique(rooms.begin(), rooms.end()), rooms.end());
    Json::Value list;  // null when there is no room
    for (const W& room : rooms) {
      Json::Value item(Json::objectValue);
      item["displayName"] = U8(room);
      list.append(item);
    }
    return lpbstrRooms ? ToBstr(WriteStyledJson(list), lpbstrRooms) : S_OK;
  } catch (...) {
    return E_FAIL;
  }
}

// ---------------------------------------------------------------------------------------------
// The item's own properties.

STDMETHODIMP CAppointmentService::MakeUnsaved() {
  CAutoFunTrace trace(u"CAppointmentService::MakeUnsaved");
  if (m_spAppt) {
    CComBSTR bstrBilling;
    m_spAppt->get_BillingInformation(&bstrBilling);
    CComBSTR bstrChanged(bstrBilling);
    bstrChanged += u" ";
    m_spAppt->put_BillingInformation(bstrChanged);
    m_spAppt->put_BillingInformation(bstrBilling);
  }
  return S_OK;
}

STDMETHODIMP CAppointmentService::get_Location(BSTR* pVal) {
  return m_spAppt ? m_spAppt->get_Location(pVal) : E_FAIL;
}

STDMETHODIMP CAppointmentService::put_Location(BSTR newVal) {
  return m_spAppt ? m_spAppt->put_Location(newVal) : E_FAIL;
}

STDMETHODIMP CAppointmentService::get_Subject(BSTR* pVal) {
  return m_spAppt ? m_spAppt->get_Subject(pVal) : E_FAIL;
}

STDMETHODIMP CAppointmentService::put_Subject(BSTR newVal) {
  return m_spAppt ? m_spAppt->put_Subject(newVal) : E_FAIL;
}

STDMETHODIMP CAppointmentService::SaveAppintment() {
  CAutoFunTrace trace(u"CAppointmentService::SaveAppintment");
  return m_spAppt ? m_spAppt->Save() : E_FAIL;
}

STDMETHODIMP CAppointmentService::Put_IsClientSchedule(VARIANT_BOOL isClientSchedule) {
  m_bIsClientSchedule = isClientSchedule == VARIANT_TRUE;
  return S_OK;
}

STDMETHODIMP CAppointmentService::Put_KeepOldSegment(VARIANT_BOOL bKeep) {
  m_bKeepOldSegment = bKeep == VARIANT_TRUE;
  return S_OK;
}

STDMETHODIMP CAppointmentService::Put_MeetingSourceType(UINT nType) {
  m_nMeetingSourceType = nType;
  return S_OK;
}

STDMETHODIMP CAppointmentService::HasWordEditor(VARIANT_BOOL* bHasWordEditor) {
  CAutoFunTrace trace(u"CAppointmentService::HasWordEditor");
  if (bHasWordEditor) {
    *bHasWordEditor = VARIANT_FALSE;
  }
  if (!m_spAppt) {
    return E_FAIL;
  }
  CComPtr<_Inspector> spInsp;
  if (FAILED(m_spAppt->GetInspector(&spInsp)) || !spInsp) {
    return E_FAIL;
  }
  CComPtr<IDispatch> spDoc;
  spInsp->get_WordEditor(&spDoc);
  if (spDoc && bHasWordEditor) {
    *bHasWordEditor = VARIANT_TRUE;
  }
  return S_OK;
}

STDMETHODIMP CAppointmentService::Refresh() {
  if (g_pOutlookConnector) {
    g_pOutlookConnector->UpdateUI();
  }
  return S_OK;
}

// ---------------------------------------------------------------------------------------------
// The invitation segment in the body: a CBody on the item for each call.

STDMETHODIMP CAppointmentService::CommitCustMailSeg(BSTR bstrCustMailSeg,
                                                    BSTR bstrOldSegId,
                                                    BSTR* lpbstrNewSegId) {
  CAutoFunTrace trace(u"CAppointmentService::CommitCustMailSeg");
  try {
    W strSegment = Text(bstrCustMailSeg);
    W strOldId = Text(bstrOldSegId);
    W strNewId;
    CBody body(m_spAppt);
    const bool bKeepOld = std::exchange(m_bKeepOldSegment, false);
    if (m_nMeetingSourceType != 0) {
      const int bWebAddin = m_nMeetingSourceType == 1 ? 1 : 0;
      if (strSegment.IsEmpty()) {
        body.RemoveAddInMacPluginMeetingBody(bWebAddin);
        return S_OK;
      }
      // The argument holds the new id only when the foreign segment was replaced; otherwise the
      // input itself would go back as an id.
      W strInOut = strSegment;
      if (body.UpdateAddInOrMacMeetingBody(strInOut, bWebAddin)) {
        strNewId = strInOut;
      }
    } else if (!strSegment.IsEmpty() || strOldId.IsEmpty()) {
      body.UpdateSegment(strSegment, strOldId, m_bIsClientSchedule ? 1 : 0, bKeepOld);
      strNewId = strOldId;
    } else {
      body.RemoveSegment(strOldId);
    }
    if (!strNewId.IsEmpty() && lpbstrNewSegId) {
      return ToBstr(strNewId, lpbstrNewSegId);
    }
    return S_OK;
  } catch (const std::exception&) {
    return S_OK;
  }
}

STDMETHODIMP CAppointmentService::CanIdentifySegment(BSTR segmentId, VARIANT_BOOL* bFind) {
  CAutoFunTrace trace(u"CAppointmentService::CanIdentifySegment");
  if (!bFind) {
    return E_POINTER;
  }
  try {
    CBody body(m_spAppt);
    *bFind = body.CanIdentifySegment(Text(segmentId)) ? VARIANT_TRUE : VARIANT_FALSE;
  } catch (const std::exception&) {
    *bFind = VARIANT_FALSE;
  }
  return S_OK;
}

STDMETHODIMP CAppointmentService::IsInviteChanged(BSTR bstrSegId,
                                                  BSTR newSegment,
                                                  VARIANT_BOOL* bChanged) {
  CAutoFunTrace trace(u"CAppointmentService::IsInviteChanged");
  if (!bChanged) {
    return E_POINTER;
  }
  try {
    CBody body(m_spAppt);
    *bChanged =
        body.IsInviteChanged(Text(bstrSegId), Text(newSegment)) ? VARIANT_TRUE : VARIANT_FALSE;
  } catch (const std::exception&) {
    *bChanged = VARIANT_FALSE;
  }
  return S_OK;
}

STDMETHODIMP CAppointmentService::CopyToviSegmentToClipboard(BSTR bstrSegId) {
  CAutoFunTrace trace(u"CAppointmentService::CopyToviSegmentToClipboard");
  try {
    CBody body(m_spAppt);
    return body.CopyToviSegmentToClipboard(Text(bstrSegId));
  } catch (const std::exception&) {
    return E_FAIL;
  }
}

STDMETHODIMP CAppointmentService::CopyAllContentToClipboard() {
  CAutoFunTrace trace(u"CAppointmentService::CopyAllContentToClipboard");
  try {
    CBody body(m_spAppt);
    return body.CopyAllContentToClipboard();
  } catch (const std::exception&) {
    return E_FAIL;
  }
}

STDMETHODIMP CAppointmentService::CanIdentifyWebAddinMacPluginBody(VARIANT_BOOL* bFound) {
  CAutoFunTrace trace(u"CAppointmentService::CanIdentifyWebAddinMacPluginBody");
  if (!bFound) {
    return E_FAIL;
  }
  try {
    CBody body(m_spAppt);
    *bFound = body.CanIdentifyWebAddinMacPluginBody(m_nMeetingSourceType == 1 ? 1 : 0)
                  ? VARIANT_TRUE
                  : VARIANT_FALSE;
  } catch (const std::exception&) {
    *bFound = VARIANT_FALSE;
  }
  return S_OK;
}

}  // namespace calbridge
