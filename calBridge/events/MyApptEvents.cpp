/*
 * Turns the events of one Outlook appointment and its inspector into calls on g_pApptEventsMan.
 * Init attaches the item; opening it finds the inspector, starts a pending or existing scheduler
 * meeting and attaches the inspector's sink. Write, send and delete then dispatch a commit or
 * delete, and a failed dispatch cancels the user's action. When the inspector closes, the manager
 * is asked to detach closed appointments, and Uninit drops both sinks and both pointers.
 */
#include "events/MyApptEvents.h"

#include <win/oleauto.h>
#include <win/registry.h>

#include "appointment/ApptHelper.h"
#include "common/AutoFunTrace.h"
#include "common/RegSettings.h"
#include "common/WLog.h"
#include "events/ApptEventsMan.h"
#include "global/GlobalInfo.h"

namespace calbridge {

namespace {

typedef Jvx::CStringT<char16_t> W;

constexpr LONG kSmallHeight = 500;
constexpr LONG kSmallWidth = 400;
constexpr LONG kEnlargedHeight = 600;
constexpr LONG kEnlargedWidth = 800;

// Tolerates a null flag, so handlers can report their decision without testing the pointer.
void SetCancel(VARIANT_BOOL* pCancel, bool bCancel) {
  if (pCancel) {
    *pCancel = bCancel ? VARIANT_TRUE : VARIANT_FALSE;
  }
}

bool IsCancelledStatus(OlMeetingStatus status) {
  return status == olMeetingCanceled || status == olMeetingReceivedAndCanceled;
}

bool HasValue(CApptHelper& helper, const char16_t* szName) {
  jvxwin::CComBSTR bstr;
  helper.GetNameValue_OOM(W(szName), &bstr);
  return bstr.Length() > 0;
}

}  // namespace

bool IsOnlineMeetingsEnabledByDefault() {
  // Starts at 0, which counts as off; just the value 1 counts as on.
  DWORD dw = 0;
  RegReadDWORD(HKEY_CURRENT_USER, u"SOFTWARE\\Microsoft\\Office\\16.0\\Outlook\\Options\\Calendar",
               u"OnlineMeetings_EnabledByDefault", &dw);
  return dw == 1;
}

CMyApptEvents::~CMyApptEvents() {
  Uninit();
}

HRESULT CMyApptEvents::Init(_AppointmentItem* pAppt) {
  CAutoFunTrace trace(u"CMyApptEvents::Init");
  // An object used for a second item must leave the first one before m_spItem is overwritten.
  if (ItemSink::IsAdvised()) {
    ItemSink::DispEventUnadvise();
  }
  m_spItem = pAppt;
  return ItemSink::DispEventAdvise(pAppt);
}

// Can run repeatedly: FinalRelease and the destructor both call it, and the second run finds no
// sink advised and null pointers. Each sink is unadvised before the pointer to its source is
// released.
HRESULT CMyApptEvents::Uninit() {
  if (InspectorSink::IsAdvised()) {
    InspectorSink::DispEventUnadvise();
  }
  m_spInspector.Release();
  if (m_spItem) {
    if (ItemSink::IsAdvised()) {
      ItemSink::DispEventUnadvise();
    }
    m_spItem.Release();
  }
  return S_OK;
}

// Needs kSrc together with one of the two meeting values. With kSrc and qvMeetingNum filled the
// answer is true; with toviMeetingKey alone it is false.
bool CMyApptEvents::IsClientScheduledMeeting() {
  if (!m_spItem) {
    return false;
  }
  CApptHelper helper(m_spItem);
  if (!HasValue(helper, u"kSrc")) {
    return false;
  }
  return HasValue(helper, u"toviMeetingKey") || HasValue(helper, u"qvMeetingNum");
}

void CMyApptEvents::EnlargeSmallWindow() {
  if (!m_spInspector) {
    return;
  }
  LONG nWidth = 0;
  LONG nHeight = 0;
  m_spInspector->get_Width(&nWidth);
  m_spInspector->get_Height(&nHeight);
  // One short side is enough to set both. A window 700 wide and 450 high becomes 800 by 600,
  // because 450 is below 500; one of 400 by 500 stays as it is.
  if (nHeight < kSmallHeight || nWidth < kSmallWidth) {
    m_spInspector->put_Height(kEnlargedHeight);
    m_spInspector->put_Width(kEnlargedWidth);
  }
}

HRESULT CMyApptEvents::OnItemOpen(VARIANT_BOOL*) {
  CAutoFunTrace trace(u"CMyApptEvents::OnItemOpen");
  if (!m_spItem || !g_pApptEventsMan) {
    return S_OK;
  }
  // Keeps this object alive until the handler ends, even if a call into the manager drops another
  // reference to it.
  jvxwin::CComPtr<IUnknown> spSelf(static_cast<IMyApptEvents*>(this));
  m_spInspector.Release();
  m_spItem->GetInspector(&m_spInspector);
  OlRecurrenceState state = olApptNotRecurring;
  m_spItem->get_RecurrenceState(&state);
  if (state == olApptMaster) {
    g_pApptEventsMan->DetachAllOccurences(m_spItem);
  }
  // Stays null for a type with no command of its own, and the decision then falls to whether the
  // item already holds a scheduler meeting.
  const char16_t* szPreCommand = nullptr;
  switch (g_pApptEventsMan->GetPendingScheduleType()) {
    case AUTO_SCHEDULE_PAC_1:
      szPreCommand = u"SchedulePAC1";
      break;
    case AUTO_SCHEDULE_PAC_2:
      szPreCommand = u"SchedulePAC2";
      break;
    case AUTO_SCHEDULE_ONLINE_MEETING:
      szPreCommand = u"toToviMeeting";
      break;
    default:
      break;
  }
  if (szPreCommand && !IsOnlineMeetingsEnabledByDefault()) {
    // Cleared before the command is posted, so the next appointment opened does not inherit the
    // same schedule type.
    g_pApptEventsMan->SetPendingScheduleType(AUTO_SCHEDULE_NONE);
    g_pApptEventsMan->PostDispatchPreCommandToAppointment(m_spItem, szPreCommand);
    EnlargeSmallWindow();
  } else if (IsClientScheduledMeeting()) {
    g_pApptEventsMan->PostDispatchPreCommandToAppointment(m_spItem, u"updateToviMeeting");
    EnlargeSmallWindow();
  }
  // The test keeps a repeated open from advising the inspector sink twice; OnInspectorClose ends
  // the connection.
  if (m_spInspector && !InspectorSink::IsAdvised()) {
    InspectorSink::DispEventAdvise(m_spInspector);
  }
  m_bOpened = true;
  return S_OK;
}

HRESULT CMyApptEvents::OnItemWrite(VARIANT_BOOL* pCancel) {
  CAutoFunTrace trace(u"CMyApptEvents::OnItemWrite");
  if (!m_spItem || !g_pApptEventsMan) {
    return S_OK;
  }
  // The local reference keeps the appointment alive if the dispatch leads to Uninit, which
  // releases m_spItem. The send, delete and close handlers do the same.
  jvxwin::CComPtr<_AppointmentItem> spItem(m_spItem);
  OlMeetingStatus status = olNonMeeting;
  spItem->get_MeetingStatus(&status);
  HRESULT hr = S_OK;
  if (IsCancelledStatus(status)) {
    hr = g_pApptEventsMan->DispatchDeleteEventToAppointment(spItem);
  } else if (IsClientScheduledMeeting()) {
    SetCancel(pCancel, false);
    return S_OK;
  } else {
    hr = g_pApptEventsMan->DispatchCommitEventToAppointment(spItem);
  }
  SetCancel(pCancel, FAILED(hr));
  return S_OK;
}

HRESULT CMyApptEvents::OnItemSend(VARIANT_BOOL* pCancel) {
  CAutoFunTrace trace(u"CMyApptEvents::OnItemSend");
  if (!m_spItem || !g_pApptEventsMan) {
    return S_OK;
  }
  jvxwin::CComPtr<_AppointmentItem> spItem(m_spItem);
  OlMeetingStatus status = olNonMeeting;
  spItem->get_MeetingStatus(&status);
  const HRESULT hr = IsCancelledStatus(status)
                         ? g_pApptEventsMan->DispatchDeleteEventToAppointment(spItem)
                         : g_pApptEventsMan->DispatchCommitEventToAppointment(spItem);
  // A failed commit or delete stops the sending and also skips the update check below.
  if (FAILED(hr)) {
    SetCancel(pCancel, true);
    return S_OK;
  }
  if (g_Global) {
    g_Global->CheckForUpdateIfDue();
  }
  SetCancel(pCancel, false);
  return S_OK;
}

HRESULT CMyApptEvents::OnBeforeDelete(IDispatch*, VARIANT_BOOL* pCancel) {
  CAutoFunTrace trace(u"CMyApptEvents::OnBeforeDelete");
  if (!m_spItem || !g_pApptEventsMan) {
    return S_OK;
  }
  jvxwin::CComPtr<_AppointmentItem> spItem(m_spItem);
  jvxwin::CComPtr<Recipients> spRecipients;
  spItem->get_Recipients(&spRecipients);
  LONG nCount = 0;
  if (spRecipients) {
    spRecipients->get_Count(&nCount);
  }
  CONSOLE_LOG(2) << u"recipients count [" << static_cast<int64_t>(nCount) << u"]";
  // The delete is dispatched if nobody is invited or the only recipient is the organizer. With two
  // or more recipients nothing is dispatched and *pCancel keeps its value.
  bool bDelete = nCount == 0;
  if (nCount == 1) {
    VARIANT vIndex;
    VariantInit(&vIndex);
    vIndex.vt = VT_I4;
    // Outlook collections count from 1.
    vIndex.lVal = 1;
    jvxwin::CComPtr<Recipient> spRecipient;
    spRecipients->Item(vIndex, &spRecipient);
    if (!spRecipient) {
      CONSOLE_LOG(0) << u"index error";
    } else {
      jvxwin::CComBSTR bstrName;
      jvxwin::CComBSTR bstrOrganizer;
      spRecipient->get_Name(&bstrName);
      spItem->get_Organizer(&bstrOrganizer);
      // Compares display names, not addresses; the zero flags make the comparison case-sensitive.
      bDelete = VarBstrCmp(bstrName, bstrOrganizer, LOCALE_USER_DEFAULT, 0) == VARCMP_EQ;
    }
  }
  if (bDelete) {
    const HRESULT hr = g_pApptEventsMan->DispatchDeleteEventToAppointment(spItem);
    SetCancel(pCancel, FAILED(hr));
  }
  return S_OK;
}

HRESULT CMyApptEvents::OnItemClose(VARIANT_BOOL*) {
  CAutoFunTrace trace(u"CMyApptEvents::OnItemClose");
  if (g_pApptEventsMan && m_spItem) {
    jvxwin::CComPtr<_AppointmentItem> spItem(m_spItem);
    g_pApptEventsMan->DispatchCloseEventToAppointment(spItem);
  }
  return S_OK;
}

HRESULT CMyApptEvents::OnInspectorClose() {
  CAutoFunTrace trace(u"CMyApptEvents::OnInspectorClose");
  if (InspectorSink::IsAdvised()) {
    InspectorSink::DispEventUnadvise();
  }
  // Cleared before the request to the manager, so IsOpened already answers false when closed
  // appointments are looked for.
  m_bOpened = false;
  if (g_pApptEventsMan) {
    g_pApptEventsMan->PostDetachClosedAppts();
  }
  return S_OK;
}

}  // namespace calbridge
