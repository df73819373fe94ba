/*
 * Carries an Outlook item's online meeting between the item's service and the scheduler object:
 * creating, updating and deleting the meeting, then writing its invitation, location and stored
 * values back to the item. Init must run first, since it takes the service, creates the scheduler
 * and finds the meeting key; Uninit lets both go. Commands reach UpdateSettingAndCommit or
 * DeleteScheduledMeeting, which hand JSON to the scheduler, let it show its windows, and change
 * the item only after success. The meeting key, the current pre-command and the parsed meeting
 * info are state shared by these steps. As a window can run events that detach the item, the
 * sequences hold their own references and ask StillAttached after such calls.
 */
#include "bridge/ToviSchedulerProxy.h"

#include <win/oleauto.h>
#include <win/window.h>

#include "appointment/WebAddInNames.h"
#include "body/BodyMessage.h"
#include "bridge/ToviUserProfileProxy.h"
#include "common/AutoFunTrace.h"
#include "common/JsonText.h"
#include "common/WLog.h"
#include "global/GlobalInfo.h"
#include "global/JsonRead.h"
#include "global/MeetingInfo.h"
#include "jvxkit/JvxNumberText.h"

using W = Jvx::CStringT<char16_t>;
using jvxwin::CComBSTR;
using jvxwin::CComPtr;

namespace calbridge {
namespace {

// ExecutePreCommand compares its command with these texts and keeps the match in m_strPreCommand,
// which later steps read to tell a save from a cancellation or an explicit request.
constexpr const char16_t* kPreToTovi = u"toToviMeeting";
constexpr const char16_t* kPreUpdate = u"updateToviMeeting";
constexpr const char16_t* kPreSaving = u"OutlookSavingOrSending";
constexpr const char16_t* kPreCancel = u"OutlookCancellation";
// The general error shown when the scheduler gives back no usable meeting.
constexpr int kGeneralError = 999;
constexpr UINT kCaptionId = 5101;
// The warnings before an invitation is written: the invitation changed by hand was replaced and
// copied; another tool's invitation was not found and the whole text was copied.
constexpr UINT kEditedReplacedText = 5136;
constexpr UINT kForeignCopiedText = 5135;
// The invitation was not found and the text was left as it is.
constexpr UINT kInvitationLostText = 5124;
// Set while an update of the item's meeting went out unconfirmed.
constexpr const char16_t* kUpdatePending = u"toviUpdatePending";

W NumberText(int64_t n) {
  W s;
  Jvx::Int64ToString(n, s);
  return s;
}

}  // namespace

CToviSchedulerProxy::CToviSchedulerProxy() = default;

CToviSchedulerProxy::~CToviSchedulerProxy() = default;

// Called back by the scheduler while this object is advised as its sink. Only the two meeting-key
// notices with a non-empty key are taken; other kinds, and a null or empty text, get E_NOTIMPL.
STDMETHODIMP CToviSchedulerProxy::Notify(SINK_TYPE sinkType, BSTR more) {
  CAutoFunTrace trace(u"CToviSchedulerProxy::Notify");
  if ((sinkType != MEETING_KEY_KEPT && sinkType != MEETING_UPDATE_UNCONFIRMED) || !more || !*more) {
    return E_NOTIMPL;
  }
  // The client may have changed the meeting without the item hearing of it: the mark makes the
  // item's next save send the update, whatever else changed.
  if (sinkType == MEETING_UPDATE_UNCONFIRMED) {
    // The mark is stored only when the notice names this item's own meeting. OnCommit reads the
    // mark, and UpdateSettingAndCommit empties it once a meeting has come back.
    return m_strMeetingKey == W(more) ? Store(kUpdatePending, u"1") : E_INVALIDARG;
  }
  // The client has the meeting though its record did not come: the item keeps its key, so the
  // next save updates that meeting instead of making another. An item that is a meeting
  // already stays that meeting.
  if (!m_strMeetingKey.IsEmpty() && m_strMeetingKey != W(more)) {
    CONSOLE_LOG(0) << u"CToviSchedulerProxy::Notify refused the key of another meeting";
    return E_INVALIDARG;
  }
  m_strMeetingKey = W(more);
  // Makes the next OnCommit run a full commit even if nothing in the item changed. The flag lasts
  // only as long as this object, so OnCommit also looks for a missing stored record.
  m_bMeetingRecordMissing = true;
  return Store(u"toviMeetingKey", m_strMeetingKey);
}

// ---------------------------------------------------------------------------------------------
// Service helpers.

W CToviSchedulerProxy::StoreValue(const char16_t* szName) {
  if (!m_spApptService) {
    return W();
  }
  CComBSTR bstrName(szName);
  BSTR bstr = nullptr;
  if (FAILED(m_spApptService->GetStoreData(bstrName, &bstr))) {
    // A failed call may still have set the string, and SysFreeString accepts null, so this path
    // frees it without a test.
    SysFreeString(bstr);
    return W();
  }
  return TakeBstr(bstr);
}

// Unlike StoreValue, the result tells a failed read from a value that is there but empty. strValue
// is emptied first, so it never keeps the caller's earlier text.
bool CToviSchedulerProxy::ParentStoreValue(const char16_t* szName, W& strValue) {
  strValue.clear();
  if (!m_spApptService) {
    return false;
  }
  CComBSTR bstrName(szName);
  BSTR bstr = nullptr;
  const HRESULT hr = m_spApptService->GetParentStoreData(bstrName, &bstr);
  strValue = TakeBstr(bstr);
  return SUCCEEDED(hr);
}

// Writing an empty string is how this class clears a stored value, since the readers here treat
// empty as not set.
HRESULT CToviSchedulerProxy::Store(const char16_t* szName, const W& strValue) {
  if (!m_spApptService) {
    return E_FAIL;
  }
  CComBSTR bstrName(szName);
  CComBSTR bstrValue(strValue.c_str());
  return m_spApptService->StoreData(bstrName, bstrValue);
}

W CToviSchedulerProxy::ServiceApptInfo() {
  if (!m_spApptService) {
    return W();
  }
  BSTR bstr = nullptr;
  m_spApptService->GetApptInfo(&bstr);
  return TakeBstr(bstr);
}

W CToviSchedulerProxy::ServiceRooms() {
  if (!m_spApptService) {
    return W();
  }
  BSTR bstr = nullptr;
  m_spApptService->GetMeetingRooms(&bstr);
  return TakeBstr(bstr);
}

W CToviSchedulerProxy::ServiceLocation() {
  if (!m_spApptService) {
    return W();
  }
  BSTR bstr = nullptr;
  m_spApptService->get_Location(&bstr);
  return TakeBstr(bstr);
}

W CToviSchedulerProxy::MeetingHostId() {
  if (!m_spScheduler) {
    return W();
  }
  BSTR bstr = nullptr;
  m_spScheduler->GetMeetingHostId(&bstr);
  return TakeBstr(bstr);
}

// ---------------------------------------------------------------------------------------------
// Life.

HRESULT CToviSchedulerProxy::CreateScheduler() {
  CAutoFunTrace trace(u"CToviSchedulerProxy::CreateScheduler");
  // Released before the lookup, so a failed creation leaves the pointer null, which
  // UpdateSettingAndCommit and DeleteScheduledMeeting test before they use it.
  m_spScheduler.Release();
  const W strPath = PlanDeskPath();
  // The global state loaded the server at start; the bridge only takes the loaded module.
  HMODULE hPlanDesk = GetModuleHandleW(strPath.c_str());
  // GetModuleHandleW neither loads a module nor adds a reference to it; it gives null when the
  // module is not already in the process.
  if (!hPlanDesk) {
    CONSOLE_LOG(0) << u"CToviSchedulerProxy::CreateScheduler no module " << strPath;
    return E_FAIL;
  }
  return CreatePlanDeskObject(hPlanDesk, CLSID_ToviScheduler, IID_IToviScheduler,
                              reinterpret_cast<void**>(&m_spScheduler));
}

// Ties the bridge to an item. The key is looked for in a fixed order, each source being tried only
// while the key is still empty: the key already held, the web add-in's meeting, the item's stored
// key, then the Mac plug-in's meeting. A failed CreateScheduler does not stop it; the commands
// that need the scheduler report that later.
void CToviSchedulerProxy::Init(IAppointmentService* pService) {
  CAutoFunTrace trace(u"CToviSchedulerProxy::Init");
  m_spApptService = pService;
  CreateScheduler();
  if (g_Global) {
    g_Global->LoadUserConfig();
  }
  m_nMeetingSourceType = MEETING_SOURCE_ADDIN;
  m_strRooms = ServiceRooms();
  const W strInfo = ServiceApptInfo();
  Json::Value info;
  std::string strState;
  if (ParseJsonTextW(strInfo, info) && json::ReadString(info, "recurrenceState", strState)) {
    // An "exception" sets only the first flag, an "occurrence" sets both. DeleteScheduledMeeting
    // uses the narrower one to leave toviRecurringType alone for a plain occurrence.
    m_bIsOccurrenceOrException = strState == "occurrence" || strState == "exception";
    m_bOccurrence = strState == "occurrence";
    // This snapshot is what IsOnlyMeetingTimeOrNothingChanged later compares the item with. It is
    // taken only when the information parses and has a recurrenceState; an empty snapshot counts
    // there as a change.
    m_strApptInfo = strInfo;
  }
  if (m_strMeetingKey.IsEmpty()) {
    InitO365AddOnMeeting();
  }
  if (m_strMeetingKey.IsEmpty()) {
    m_strMeetingKey = StoreValue(u"toviMeetingKey");
  }
  if (m_strMeetingKey.IsEmpty()) {
    InitMacPluginMeeting();
  }
  m_strOwner.clear();
  if (m_spApptService) {
    BSTR bstr = nullptr;
    m_spApptService->get_Owner(&bstr);
    m_strOwner = TakeBstr(bstr);
  }
  m_bUpdateRequested = false;
  m_jsonToviInfo = Json::Value();
  m_strLocation.clear();
  CONSOLE_LOG(2) << u"[CToviSchedulerProxy::Init] m_bIsOccurrenceOrException:"
                 << m_bIsOccurrenceOrException;
  if (m_bIsOccurrenceOrException) {
    // Comes last because it needs the key found above and must not have its results wiped by the
    // resets.
    CheckOccurrenceExceptionMeetingKey();
  }
}

void CToviSchedulerProxy::Uninit() {
  CAutoFunTrace trace(u"CToviSchedulerProxy::Uninit");
  if (m_spScheduler) {
    // A commit that ended with E_ABORT leaves this object advised as the sink, so it has to be
    // withdrawn here before the scheduler is released.
    m_spScheduler->UnAdvise();
  }
  m_spScheduler.Release();
  m_spApptService.Release();
}

// ---------------------------------------------------------------------------------------------
// Commands.

HRESULT CToviSchedulerProxy::OnAttach(int32_t) {
  CAutoFunTrace trace(u"CToviSchedulerProxy::OnAttach");
  // An extra reference to itself keeps the object alive to the end of the call, even if events run
  // by the scheduler's windows release the last outside one. The other commands do the same.
  CComPtr<IUnknown> spSelf(static_cast<IToviSchedulerProxy*>(this));
  m_bNewMeeting = TRUE;
  return UpdateSettingAndCommit(SHOW_SETTING_AS_NEEDED, TRUE);
}

// Runs the work that goes before an Outlook command. A failure code returned here, such as
// E_ABORT, comes from the commit or deletion; a command that is not known gives S_OK and changes
// nothing.
HRESULT CToviSchedulerProxy::ExecutePreCommand(const W& strCommand) {
  CAutoFunTrace trace(u"CToviSchedulerProxy::ExecutePreCommand");
  CComPtr<IUnknown> spSelf(static_cast<IToviSchedulerProxy*>(this));
  if (strCommand == kPreToTovi || strCommand == kPreUpdate || strCommand == kPreSaving) {
    // True only for turning the item into a meeting. ComposeApptInfo passes it on as
    // PreScheduleFlag when the client supports that.
    m_bNewMeeting = strCommand == kPreToTovi;
    m_strPreCommand = strCommand;
    return OnCommit();
  }
  if (strCommand == kPreCancel) {
    m_strPreCommand = strCommand;
    return OnDetach();
  }
  return S_OK;
}

// Decides whether the scheduler has to be asked at all. Turning the item into a meeting and an
// explicit update of a keyed item always commit; otherwise an item without a key is left alone,
// and a keyed one is committed only for one of the reasons tested further down.
HRESULT CToviSchedulerProxy::OnCommit() {
  CAutoFunTrace trace(u"CToviSchedulerProxy::OnCommit");
  CComPtr<IUnknown> spSelf(static_cast<IToviSchedulerProxy*>(this));
  if (m_strPreCommand == kPreToTovi) {
    m_strPreCommand.clear();
    return UpdateSettingAndCommit(SHOW_SETTING_AS_NEEDED, TRUE);
  }
  if (m_strPreCommand == kPreUpdate && !m_strMeetingKey.IsEmpty()) {
    m_strPreCommand.clear();
    // Travels with the commit as the client-schedule mark, which CommitInvitation sets on the
    // service before the body is written.
    m_bUpdateRequested = true;
    return UpdateSettingAndCommit(NOT_SHOW_SETTING, FALSE);
  }
  if (m_strMeetingKey.IsEmpty()) {
    return S_OK;
  }
  if (IsBasicUserDurationExceed() && m_spScheduler) {
    CComPtr<IToviScheduler> spScheduler(m_spScheduler);
    const HRESULT hrWarn = spScheduler->WarningAsNeeded(5151);
    // The warning is a window, so the item may have gone while it was open. This is asked before
    // the answer is used: a detached item gives E_FAIL, a warning answered with S_FALSE gives
    // E_ABORT, and neither reaches the scheduler's Commit.
    if (!StillAttached()) {
      return E_FAIL;
    }
    if (hrWarn == S_FALSE) {
      return E_ABORT;
    }
  }
  // A key without a stored record (the client kept the meeting but its record never came) is
  // known from the item too, so a reopened item still gets its invitation.
  const bool bRecordMissing = m_bMeetingRecordMissing || StoreValue(u"toviInfo").IsEmpty();
  if (bRecordMissing || !StoreValue(kUpdatePending).IsEmpty() || AnythingChanged()) {
    // The pre-command stays set during this call, because CheckOccurrenceAndException and the
    // choice in ShouldUpdateInvitation both depend on knowing that the item is being saved.
    return UpdateSettingAndCommit(NOT_SHOW_SETTING, TRUE);
  }
  if (m_strPreCommand == kPreSaving) {
    // Reached when the meeting needs no update: a save then only puts the location right, without
    // a call to the scheduler.
    FixLocationIfNeeded();
    m_strPreCommand.clear();
  }
  return S_OK;
}

// True only when the profile is neither paid nor has the feature option, and the item's duration
// is above 40. Each thing that cannot be read, such as the profile, the item's information or the
// duration, gives false, so no warning is shown on missing data.
bool CToviSchedulerProxy::IsBasicUserDurationExceed() {
  CAutoFunTrace trace(u"CToviSchedulerProxy::IsBasicUserDurationExceed");
  if (!g_Global || !g_Global->GetUserProfile(W())) {
    return false;
  }
  g_Global->LoadUserConfig();
  // The profile is asked for again after the configuration was loaded, so the pointer from the
  // test above is not used across the load.
  CUserProfile* pProfile = g_Global->GetUserProfile(W());
  if (!pProfile) {
    return false;
  }
  if (pProfile->IsPaidUser()) {
    CONSOLE_LOG(2) << u"IsBasicUserDurationExceed is paid user";
    return false;
  }
  if (pProfile->GetSupportFeatureOptionBit3()) {
    return false;
  }
  Json::Value info;
  if (!ParseJsonTextW(ServiceApptInfo(), info)) {
    return false;
  }
  std::string strDuration;
  if (!json::ReadString(info, "duration", strDuration)) {
    return false;
  }
  // The limit itself is allowed: "40" gives false and "41" gives true. Text that does not start
  // with a number reads as 0 and gives false.
  return std::strtol(strDuration.c_str(), nullptr, 10) > 40;
}

HRESULT CToviSchedulerProxy::OnChangeSetting() {
  CAutoFunTrace trace(u"CToviSchedulerProxy::OnChangeSetting");
  CComPtr<IUnknown> spSelf(static_cast<IToviSchedulerProxy*>(this));
  // Reopening the settings repeats the kind of the last successful commit, so a meeting just
  // created is still sent as a new one, whatever pre-command came in between.
  m_bNewMeeting = m_bLastCommitNewMeeting;
  if (m_spApptService) {
    m_spApptService->Put_MeetingSourceType(static_cast<UINT>(m_nMeetingSourceType));
  }
  const HRESULT hr = UpdateSettingAndCommit(SHOW_SETTING_ANYWAY, TRUE);
  if (SUCCEEDED(hr)) {
    ClearMeetingSourceMarks();
  }
  return hr;
}

HRESULT CToviSchedulerProxy::OnDetach() {
  CAutoFunTrace trace(u"CToviSchedulerProxy::OnDetach");
  CComPtr<IUnknown> spSelf(static_cast<IToviSchedulerProxy*>(this));
  if (m_strMeetingKey.IsEmpty()) {
    return S_OK;
  }
  const HRESULT hr = DeleteScheduledMeeting();
  // Cleared only after the deletion, which reads it to tell a cancellation from a plain removal,
  // and cleared whether or not the deletion succeeded.
  if (m_strPreCommand == kPreCancel) {
    m_strPreCommand.clear();
  }
  return hr;
}

// Empties the values another tool left on the item. It chooses them by m_nMeetingSourceType, so it
// must run before that is set back to MEETING_SOURCE_ADDIN; after that it does nothing.
void CToviSchedulerProxy::ClearForeignData() {
  if (m_nMeetingSourceType == MEETING_SOURCE_WEB_ADDIN) {
    for (const char16_t* szName :
         {O365_ADDIN_MAPI_MAME, O365_ADDIN_MAPI_MAME_2, O365_ADDIN_MAPI_NAME_GOV}) {
      Store(szName, W());
    }
  } else if (m_nMeetingSourceType == MEETING_SOURCE_MAC_PLUGIN) {
    Store(u"UCInband", W());
  }
}

// Deletes the meeting through the scheduler first and clears the item only after S_OK, so a
// refused or failed deletion leaves body, location, key and stored values as they were. An item
// without a key has nothing to delete and gives S_OK.
HRESULT CToviSchedulerProxy::DeleteScheduledMeeting() {
  CAutoFunTrace trace(u"CToviSchedulerProxy::DeleteScheduledMeeting");
  if (m_strMeetingKey.IsEmpty()) {
    return S_OK;
  }
  // A keyed item without a scheduler object keeps its meeting: saying S_OK here would let the
  // item be cancelled or deleted while the meeting stays.
  if (!m_spScheduler) {
    CONSOLE_LOG(0) << u"CToviSchedulerProxy::DeleteScheduledMeeting m_spScheduler is null";
    return E_FAIL;
  }
  CONSOLE_LOG(2) << u"CToviSchedulerProxy::DeleteScheduledMeeting " << m_strMeetingKey;
  CComPtr<IUnknown> spSelf(static_cast<IToviSchedulerProxy*>(this));
  CComPtr<IAppointmentService> spService(m_spApptService);
  CComPtr<IToviScheduler> spScheduler(m_spScheduler);
  CComBSTR bstrToviInfo(ComposeToviInfo().c_str());
  CComBSTR bstrApptInfo(ComposeApptInfo().c_str());
  spScheduler->SetMeetingInfo(bstrToviInfo, bstrApptInfo);
  const HRESULT hr = spScheduler->Delete(reinterpret_cast<int64_t>(GetActiveWindow()));
  if (!StillAttached()) {
    return E_FAIL;
  }
  // Success codes other than S_OK, such as S_FALSE, stop here too, so this compares with S_OK
  // instead of using FAILED.
  if (hr != S_OK) {
    return hr;
  }
  // The old id has to be read before toviInfo is emptied below, as it is what lets the service
  // find the invitation in the body.
  const W strOldId = InitToviInfoFromMapi();
  if (spService) {
    spService->Put_MeetingSourceType(static_cast<UINT>(m_nMeetingSourceType));
    // The removal: no warning comes before it.
    W strNoId;
    // An empty segment stands for removal. It skips the search for another tool's invitation, and
    // with the check for edits off no warning number is set, so the callback is not called.
    CommitInvitation(
        spService, W(), strOldId,
        SInvitationCommit{false, false, static_cast<UINT>(m_nMeetingSourceType)},
        [](UINT) { return true; }, strNoId);
    const bool bCancelling = m_strPreCommand == kPreCancel;
    // A removal clears the stored values one by one. A cancellation leaves them to the key reset
    // further down, which has its own place in the order.
    if (!bCancelling) {
      Store(u"toviMeetingKey", W());
      Store(u"toviInfo", W());
      ClearForeignData();
      UpdateUCCapabilities(W());
      if (!m_bOccurrence) {
        Store(u"toviRecurringType", W());
      }
    }
    m_jsonToviInfo = Json::Value();
    UpdateLocation(nullptr, ServiceRooms());
    // Resetting the key stores the item that is being deleted: it comes after the body and the
    // location lost the meeting, so the stored item the deletion moves keeps neither.
    if (bCancelling) {
      spService->ResetMeetingKey();
    }
    if (m_nMeetingSourceType != MEETING_SOURCE_ADDIN) {
      spService->Put_MeetingSourceType(0);
      m_nMeetingSourceType = MEETING_SOURCE_ADDIN;
    }
  }
  // Outside the service block, so the key goes even without a service once the scheduler has
  // deleted the meeting.
  m_strMeetingKey.clear();
  return hr;
}

// ---------------------------------------------------------------------------------------------
// The commit sequence.

W CToviSchedulerProxy::ComposeToviInfo() const {
  if (m_strMeetingKey.IsEmpty()) {
    return WriteCompactJsonW(Json::Value());
  }
  Json::Value root(Json::objectValue);
  root["meetingKey"] = json::Utf8(m_strMeetingKey);
  return WriteCompactJsonW(root);
}

// Adds owner, invitees and PreScheduleFlag to the service's information. Without an owner, or when
// the information is not a JSON object, the service's text is returned unchanged and none of the
// three is added.
W CToviSchedulerProxy::ComposeApptInfo() {
  CAutoFunTrace trace(u"CToviSchedulerProxy::ComposeApptInfo");
  const W strInfo = ServiceApptInfo();
  Json::Value info;
  if (m_strOwner.IsEmpty() || !ParseJsonTextW(strInfo, info) || !info.isObject()) {
    return strInfo;
  }
  Json::Value owner;
  if (ParseJsonTextW(m_strOwner, owner) && owner.isArray()) {
    // Owner and invitees are taken only when they parse as arrays; otherwise the member stays as
    // the service gave it.
    info["owner"] = owner;
  }
  if (m_spApptService) {
    BSTR bstr = nullptr;
    m_spApptService->GetInvitees(&bstr);
    const W strInvitees = TakeBstr(bstr);
    Json::Value invitees;
    if (!strInvitees.IsEmpty() && ParseJsonTextW(strInvitees, invitees) && invitees.isArray()) {
      info["invitees"] = invitees;
    }
  }
  if (g_Global && g_Global->IsClientSupportPreSchedule()) {
    info["PreScheduleFlag"] = m_bNewMeeting != FALSE;
  }
  return WriteCompactJsonW(info);
}

// Builds the segment for the body. The plain text is always there, while "html" is left out when
// empty, so its presence alone tells that there is an HTML form.
W CToviSchedulerProxy::ComposeMailSegment(const CMeetingInfo& info) {
  Json::Value root(Json::objectValue);
  root["txt"] = json::Utf8(info.m_strInvitationText);
  if (!info.m_strInvitationHtml.IsEmpty()) {
    root["html"] = json::Utf8(info.m_strInvitationHtml);
  }
  return WriteCompactJsonW(root);
}

// The full commit: read the old invitation id, hand the scheduler language, key and item
// information, let it commit, fetch the resulting meeting, then write invitation, location and
// values. E_ABORT means the commit was given up or its wait ended; E_FAIL also covers an item
// detached on the way.
HRESULT CToviSchedulerProxy::UpdateSettingAndCommit(SETTING_DIALOG_SHOW_TYPE nShowType,
                                                    BOOL bCheckInvitation) {
  CAutoFunTrace trace(u"CToviSchedulerProxy::UpdateSettingAndCommit");
  if (m_spApptService) {
    m_spApptService->Put_MeetingSourceType(static_cast<UINT>(m_nMeetingSourceType));
  }
  if (!m_spScheduler) {
    CONSOLE_LOG(0) << u"UpdateSettingAndCommit m_spScheduler is null";
    return E_FAIL;
  }
  // The scheduler's windows run the host's events, in which this item may be let go: hold what
  // the sequence uses and stop when the bridge was uninitialised meanwhile.
  CComPtr<IUnknown> spSelf(static_cast<IToviSchedulerProxy*>(this));
  CComPtr<IAppointmentService> spService(m_spApptService);
  CComPtr<IToviScheduler> spScheduler(m_spScheduler);

  // Taken now because m_strMeetingKey is replaced by the returned key below. Only an item that was
  // already a meeting can hold an invitation changed by hand.
  const bool bHadKey = !m_strMeetingKey.IsEmpty();
  // This also loads m_jsonToviInfo, from which the language is read next, so the two cannot change
  // places.
  const W strOldId = InitToviInfoFromMapi();
  W strLanguage = GetToviInfoValue("toviInvitationLanguage");
  if (strLanguage.IsEmpty()) {
    strLanguage = StoreValue(u"toviInvitationLanguage");
  }
  const W strApptInfo = ComposeApptInfo();
  if (m_strPreCommand == kPreSaving && !CheckOccurrenceAndException(strApptInfo)) {
    CONSOLE_LOG(2) << u"[CToviSchedulerProxy::UpdateSettingAndCommit] "
                      u"CheckOccurrenceAndException is false, will abort!";
    // The check can itself outlast the item, so a refusal is reported as E_ABORT only while the
    // item is still attached.
    return StillAttached() ? E_ABORT : E_FAIL;
  }
  if (!StillAttached()) {
    return E_FAIL;
  }
  CComBSTR bstrLanguage(strLanguage.c_str());
  spScheduler->SetInvitationLanguage(bstrLanguage);
  CComBSTR bstrToviInfo(ComposeToviInfo().c_str());
  CComBSTR bstrApptInfo(strApptInfo.c_str());
  spScheduler->SetMeetingInfo(bstrToviInfo, bstrApptInfo);
  // Advised for the commit: the scheduler tells a meeting key it keeps after a failed fetch, and
  // an update it could not confirm. After an ended wait the create's answer may still come while
  // the item is open: the sink stays advised until the next commit or Uninit.
  spScheduler->Advise(static_cast<IToviSchedulerSink*>(this));
  HRESULT hr = spScheduler->Commit(reinterpret_cast<int64_t>(GetActiveWindow()), nShowType);
  if (hr != E_ABORT) {
    spScheduler->UnAdvise();
  }
  if (!StillAttached()) {
    return E_FAIL;
  }
  if (hr == E_ABORT) {
    return hr;
  }
  if (FAILED(hr)) {
    BSTR bstrError = nullptr;
    spScheduler->GetActionError(&bstrError);
    const W strError = TakeBstr(bstrError);
    // The scheduler's own error text is shown if it has one. Without one the failure is only
    // returned to the caller.
    if (!strError.IsEmpty()) {
      const W strCaption = g_Global ? g_Global->GetResourceLoader().GetString(kCaptionId) : W();
      MessageBoxW(GetActiveWindow(), strError.c_str(), strCaption.c_str(), MB_OK);
    }
    return hr;
  }

  BSTR bstrMeeting = nullptr;
  hr = spScheduler->GetMeetingInfo(reinterpret_cast<int64_t>(GetActiveWindow()), &bstrMeeting);
  const W strMeeting = TakeBstr(bstrMeeting);
  if (!StillAttached()) {
    return E_FAIL;
  }
  CMeetingInfo info;
  // Nothing usable came back: the item keeps its invitation and values.
  if (FAILED(hr) || strMeeting.IsEmpty() || !info.ParseFromPBString(strMeeting) ||
      info.m_strMeetingKey.IsEmpty()) {
    CONSOLE_LOG(0) << u"UpdateSettingAndCommit no meeting returned";
    if (g_Global) {
      g_Global->PopupError(kGeneralError);
    }
    return E_FAIL;
  }
  m_bLastCommitNewMeeting = m_bNewMeeting;
  m_bMeetingRecordMissing = false;
  if (!StoreValue(kUpdatePending).IsEmpty()) {
    Store(kUpdatePending, W());
  }
  m_strMeetingKey = info.m_strMeetingKey;
  m_strUnifyId = info.m_strUnifyId;
  // Must be decided before the next line renews m_strApptInfo: it compares the item with that
  // snapshot, and a fresh one would make each item look unchanged.
  const bool bRewrite = ShouldUpdateInvitation(info);
  m_strApptInfo = ServiceApptInfo();
  FillSubjectIfEmpty(info.m_strSubject);
  // Starts as the old id, so it stays valid when the body is not rewritten or the service returns
  // no new id.
  W strNewId = strOldId;
  // Without an old id no invitation is known in the body, so one is written even if
  // ShouldUpdateInvitation sees no need.
  if (bRewrite || strOldId.IsEmpty()) {
    const W strSegment = ComposeMailSegment(info);
    const SInvitationCommit commit{bHadKey && bCheckInvitation, m_bUpdateRequested,
                                   static_cast<UINT>(m_nMeetingSourceType)};
    if (FAILED(CommitInvitation(
            spService, strSegment, strOldId, commit,
            [&](UINT nWarning) {
              spScheduler->WarningAsNeeded(nWarning);
              // The warning window may have let the item go. False makes CommitInvitation stop
              // before it touches the body.
              return StillAttached();
            },
            strNewId))) {
      return E_FAIL;
    }
    UpdateLocation(&info, ServiceRooms());
  } else {
    CONSOLE_LOG(0) << u"UpdateSettingAndCommit do not update invitation in case of losing HTML "
                      u"format";
  }
  SaveMeetingValues(info, strNewId);
  return hr;
}

// Writes, replaces or removes the invitation in the body. It first saves the user's text to the
// clipboard where it could be lost, then gives at most one warning, then sets the service's
// options, and only then commits the segment. strNewId is changed only when the service returns an
// id.
HRESULT CToviSchedulerProxy::CommitInvitation(IAppointmentService* pService,
                                              const W& strSegment,
                                              const W& strOldId,
                                              const SInvitationCommit& commit,
                                              const std::function<bool(UINT)>& fnWarn,
                                              W& strNewId) {
  CAutoFunTrace trace(u"CToviSchedulerProxy::CommitInvitation");
  UINT nWarning = 0;
  bool bKeepOld = false;
  CComBSTR bstrOldId(strOldId.c_str());
  CComBSTR bstrSegment(strSegment.c_str());
  if (commit.bCheckEdited) {
    VARIANT_BOOL bFind = VARIANT_FALSE;
    VARIANT_BOOL bChanged = VARIANT_FALSE;
    pService->CanIdentifySegment(bstrOldId, &bFind);
    pService->IsInviteChanged(bstrOldId, bstrSegment, &bChanged);
    // Both answers are needed: a change counts only if the old invitation was found, since there
    // is otherwise no segment to copy or keep.
    if (bChanged == VARIANT_TRUE && bFind != VARIANT_FALSE) {
      CONSOLE_LOG(2) << u"invite changed, will update tovi information";
      // What the user typed goes only by way of the clipboard: when it cannot be written, the
      // changed invitation stays and the body says so.
      if (SUCCEEDED(pService->CopyToviSegmentToClipboard(bstrOldId))) {
        nWarning = kEditedReplacedText;
      } else {
        CONSOLE_LOG(0) << u"cannot copy the changed invitation, it stays";
        bKeepOld = true;
      }
    }
  }
  // Applies only when a non-empty segment is written to an item whose meeting came from another
  // tool. The comma expression asks the service last, so items of the add-in itself and removals
  // do not search the body.
  VARIANT_BOOL bForeignFound = VARIANT_FALSE;
  if (!strSegment.IsEmpty() && commit.nSourceType != MEETING_SOURCE_ADDIN &&
      (pService->CanIdentifyWebAddinMacPluginBody(&bForeignFound),
       bForeignFound == VARIANT_FALSE)) {
    // The body is kept whole; the warning says its text is on the clipboard only when it is.
    if (SUCCEEDED(pService->CopyAllContentToClipboard())) {
      // Replaces an edit warning set above: with the whole text copied, the clipboard no longer
      // holds just the segment.
      nWarning = kForeignCopiedText;
    } else {
      nWarning = 0;
      ShowBodyMessage(BodyText(kInvitationLostText));
    }
  }
  if (nWarning != 0 && !fnWarn(nWarning)) {
    return E_FAIL;
  }
  // Both options must be put on the service before CommitCustMailSeg, the call they are meant for.
  if (commit.bClientSchedule) {
    pService->Put_IsClientSchedule(VARIANT_TRUE);
  }
  if (bKeepOld) {
    pService->Put_KeepOldSegment(VARIANT_TRUE);
  }
  BSTR bstrNewId = nullptr;
  pService->CommitCustMailSeg(bstrSegment, bstrOldId, &bstrNewId);
  if (bstrNewId) {
    strNewId = TakeBstr(bstrNewId);
  }
  return S_OK;
}

// Decides whether the body is rewritten. Any change beyond the time, an old invitation without
// HTML, or a Word editor leads to a rewrite. What remains is an HTML invitation without Word,
// where a rewrite could lose formatting.
bool CToviSchedulerProxy::ShouldUpdateInvitation(const CMeetingInfo& info) {
  CAutoFunTrace trace(u"CToviSchedulerProxy::ShouldUpdateInvitation");
  if (!m_spApptService) {
    return false;
  }
  if (!IsOnlyMeetingTimeOrNothingChanged()) {
    return true;
  }
  if (!m_jsonToviInfo.isObject() || !m_jsonToviInfo.isMember("html")) {
    return true;
  }
  VARIANT_BOOL bWord = VARIANT_FALSE;
  m_spApptService->HasWordEditor(&bWord);
  if (bWord == VARIANT_TRUE) {
    return true;
  }
  // During a save the old HTML invitation stays if the meeting again has HTML. For example, moving
  // only the start time and saving keeps the body, while an explicit update or a meeting with
  // plain text only rewrites it.
  return m_strPreCommand != kPreSaving || info.m_strInvitationHtml.IsEmpty();
}

// Compares the item with the snapshot in m_strApptInfo. Only recurrence, recurrenceState, timezone
// and subject count: a new start time gives true, a new subject false. If either side is empty or
// does not parse the answer is false, which leads to a rewrite.
bool CToviSchedulerProxy::IsOnlyMeetingTimeOrNothingChanged() {
  const W strNew = ServiceApptInfo();
  if (m_strApptInfo.IsEmpty() || strNew.IsEmpty()) {
    return false;
  }
  if (m_strApptInfo == strNew) {
    return true;
  }
  Json::Value oldInfo;
  Json::Value newInfo;
  if (!ParseJsonTextW(m_strApptInfo, oldInfo) || !ParseJsonTextW(strNew, newInfo)) {
    return false;
  }
  bool bOld = false;
  bool bNew = false;
  if (json::ReadBool(oldInfo, "recurrence", bOld) && json::ReadBool(newInfo, "recurrence", bNew) &&
      bOld != bNew) {
    return false;
  }
  // A member missing on either side is passed over, so a difference counts only when both texts
  // can be read.
  for (const char* szKey : {"recurrenceState", "timezone", "subject"}) {
    std::string a;
    std::string b;
    if (json::ReadString(oldInfo, szKey, a) && json::ReadString(newInfo, szKey, b) && a != b) {
      return false;
    }
  }
  return true;
}

void CToviSchedulerProxy::FillSubjectIfEmpty(const W& strTopic) {
  if (!m_spApptService) {
    return;
  }
  BSTR bstr = nullptr;
  m_spApptService->get_Subject(&bstr);
  W strSubject = TakeBstr(bstr);
  // Only the copy is trimmed: a subject of nothing but spaces counts as empty and is replaced by
  // the meeting's topic, while a real subject keeps its spaces.
  strSubject.Trim();
  if (strSubject.IsEmpty()) {
    CComBSTR bstrTopic(strTopic.c_str());
    m_spApptService->put_Subject(bstrTopic);
  }
}

// Loads the stored meeting info into m_jsonToviInfo and returns the same text as the segment id,
// falling back to the recurrence's info when the item has none. Text that does not parse leaves
// the earlier m_jsonToviInfo in place.
W CToviSchedulerProxy::InitToviInfoFromMapi() {
  CAutoFunTrace trace(u"CToviSchedulerProxy::InitToviInfoFromMapi");
  if (!m_spApptService) {
    CONSOLE_LOG(0) << u"[CToviSchedulerProxy::InitToviInfoFromMapi] m_spApptService is NULL!";
    return W();
  }
  W strText = StoreValue(u"toviInfo");
  if (strText.IsEmpty()) {
    GetRecurrenceToviInfo(strText);
  }
  if (!strText.IsEmpty()) {
    Json::Value value;
    if (ParseJsonTextW(strText, value)) {
      m_jsonToviInfo = value;
    } else {
      CONSOLE_LOG(0) << u"InitToviInfoFromMapi failed to parse tovi info";
    }
  }
  // Values adopted from another tool name no invitation in the body: they are no segment id.
  if (!m_jsonToviInfo.isObject() ||
      (!m_jsonToviInfo.isMember("bookmark") && !m_jsonToviInfo.isMember("txt"))) {
    return W();
  }
  return strText;
}

W CToviSchedulerProxy::GetToviInfoValue(const char* szName) const {
  W str;
  json::ReadText(m_jsonToviInfo, szName, str);
  return str;
}

void CToviSchedulerProxy::SetToviInfoValue(const char* szName, const W& strValue) {
  if (!m_jsonToviInfo.isObject()) {
    // JsonCpp does not allow setting a named member on a value such as an array or string, so
    // anything but an object is replaced by an empty one first.
    m_jsonToviInfo = Json::Value(Json::objectValue);
  }
  m_jsonToviInfo[szName] = json::Utf8(strValue);
}

void CToviSchedulerProxy::SetToviInvitationInfo(const W& strSegId) {
  Json::Value id;
  if (!ParseJsonTextW(strSegId, id) || !id.isObject()) {
    CONSOLE_LOG(0) << u"SetToviInvitationInfo failed to parse invitation info";
    // An id that is empty or not an object leaves the earlier invitation members as they are.
    return;
  }
  if (!m_jsonToviInfo.isObject()) {
    m_jsonToviInfo = Json::Value(Json::objectValue);
  }
  // Nothing of the old id stays beside the new one: an HTML digest left with a plain id would
  // make the body editor take the plain segment for HTML.
  for (const char* szName :
       {"bookmark", "category", "pattern", "type", "html", "htmlMd5", "txt", "txtMd5"}) {
    m_jsonToviInfo.removeMember(szName);
  }
  // Members outside the id, such as meetingTopic, stay unless the new id has one of the same name,
  // which then wins.
  for (const std::string& strName : id.getMemberNames()) {
    m_jsonToviInfo[strName] = id[strName];
  }
}

void CToviSchedulerProxy::SaveToviInfo() {
  // Without an object an empty one is stored, so toviInfo is never left empty here and OnCommit
  // does not take the record for missing.
  Store(u"toviInfo", WriteCompactJsonW(m_jsonToviInfo.isObject() ? m_jsonToviInfo
                                                                 : Json::Value(Json::objectValue)));
}

// Stores the result of a successful commit on the item. The source marks are cleared last, once
// the meeting is stored as this add-in's own.
void CToviSchedulerProxy::SaveMeetingValues(const CMeetingInfo& info, const W& strNewId) {
  CAutoFunTrace trace(u"CToviSchedulerProxy::SaveMeetingValues");
  if (!m_spApptService || !m_spScheduler) {
    return;
  }
  Store(u"toviMeetingKey", m_strMeetingKey);
  Store(u"qvMeetingUnifyID", m_strUnifyId);
  BSTR bstrLanguage = nullptr;
  m_spScheduler->GetInvitationLangeuage(&bstrLanguage);
  const W strLanguage = TakeBstr(bstrLanguage);
  // Must come before the values below. When the body was not rewritten, the id is the whole old
  // toviInfo text, old meetingStartTime and meetingTopic included, and merging it later would put
  // those back over the new ones.
  SetToviInvitationInfo(strNewId);
  SetToviInfoValue("toviInvitationLanguage", strLanguage);
  SetToviInfoValue("meetingStartTime", info.m_strStartTime);
  SetToviInfoValue("meetingDuration", info.m_strDuration);
  SetToviInfoValue("meetingTopic", info.m_strSubject);
  SaveToviInfo();
  SaveRecurringType(info.m_nRecurringType);
  UpdateUCCapabilities(info.m_strSipUrl);
  ClearMeetingSourceMarks();
}

// Stores the type only when the client supports recurrence. False means it was not stored, either
// for that reason or because the write failed.
bool CToviSchedulerProxy::SaveRecurringType(int nType) {
  CAutoFunTrace trace(u"CToviSchedulerProxy::SaveRecurringType");
  if (!m_spApptService || !g_Global || !g_Global->IsSupportToviRecurrence()) {
    CONSOLE_LOG(2) << u"[CToviSchedulerProxy::SaveRecurringType] not stored, type " << nType;
    return false;
  }
  const bool bStored = SUCCEEDED(Store(u"toviRecurringType", NumberText(nType)));
  if (!bStored) {
    CONSOLE_LOG(0) << u"[CToviSchedulerProxy::SaveRecurringType] m_spApptService StoreData failed!";
  }
  CONSOLE_LOG(2) << u"[CToviSchedulerProxy::SaveRecurringType] " << nType << u" " << bStored;
  return bStored;
}

// Keeps the stored UCCapabilities in step with the meeting's SIP address. An empty address empties
// the value, with no write if it is already empty; otherwise the address is worked into the
// current text, which is stored only if the composition succeeds.
void CToviSchedulerProxy::UpdateUCCapabilities(const W& strSipUrl) {
  CAutoFunTrace trace(u"CToviSchedulerProxy::UpdateUCCapabilities");
  CONSOLE_LOG(2) << u"CToviSchedulerProxy::UpdateUCCapabilities " << strSipUrl;
  if (!m_spApptService) {
    return;
  }
  const W strCurrent = StoreValue(u"UCCapabilities");
  if (strSipUrl.IsEmpty()) {
    if (!strCurrent.IsEmpty()) {
      Store(u"UCCapabilities", W());
    }
    return;
  }
  std::string strOut;
  if (ComposeUCCapabilities(json::Utf8(strCurrent), json::Utf8(strSipUrl), strOut)) {
    Store(u"UCCapabilities", json::Wide(strOut));
  }
}

void CToviSchedulerProxy::ClearMeetingSourceMarks() {
  // Has to run before the type is reset below, since it picks the values to empty by that type.
  ClearForeignData();
  if (m_nMeetingSourceType != MEETING_SOURCE_ADDIN) {
    if (m_spApptService) {
      m_spApptService->Put_MeetingSourceType(0);
    }
    m_nMeetingSourceType = MEETING_SOURCE_ADDIN;
  }
}

}  // namespace calbridge
