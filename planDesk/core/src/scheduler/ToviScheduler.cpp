/*
 * Implements the COM object that turns an appointment's JSON into a client meeting and keeps the
 * meeting's key, settings and record between calls. The host hands over data with SetMeetingInfo,
 * then calls Commit, which refreshes the profile, loads settings and repeats CommitPass until no
 * pass asks for the settings window again. CommitPass collects the settings and checks the
 * recurrence before CommitToviMeeting sends the request. An empty meeting key means create, a
 * filled one update, and copies of the last committed texts let an unchanged update be skipped.
 * Failure texts wait in m_strActionError for GetActionError.
 */
#include "scheduler/ToviScheduler.h"

#include <dui/PaintManager.h>
#include <win/dialog.h>

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "TickCommitMeet.h"
#include "TickGetMeeting.h"
#include "common/AutoFunTrace.h"
#include "common/ClientRequests.h"
#include "common/HostInfo.h"
#include "common/JsonText.h"
#include "common/PathApi.h"
#include "common/ResourceLoader.h"
#include "common/WLog.h"
#include "jvxkit/JvxStringConvert.h"
#include "scheduler/ComGuard.h"
#include "scheduler/CoreSeams.h"
#include "scheduler/GlobalInfo.h"
#include "scheduler/SharedFunctions.h"

#ifndef PLANDESK_PLUGIN_VERSION
// Used when the build defines no version. The commas become dots in PrintPluginAndClientVersion.
#define PLANDESK_PLUGIN_VERSION u"1,0,0,0"
#endif

namespace {

typedef CToviScheduler::W W;

// The step through intptr_t brings the 64-bit value to pointer size before the cast, which matters
// in a 32-bit process.
HWND ToHwnd(int64_t h) {
  return reinterpret_cast<HWND>(static_cast<intptr_t>(h));
}

// 65001 is the UTF-8 code page, the encoding in which the JSON values hold their text.
std::string Utf8(const W& s) {
  return std::string(Jvx::A2BT<65001, char16_t, char>(s).c_str());
}

W Wide(const std::string& s) {
  return Jvx::A2BT<65001, char, char16_t>(s);
}

// The caller owns the returned BSTR and frees it. An empty string still gives a non-null BSTR of
// length 0, so null here means that the allocation failed.
HRESULT CopyOut(const W& s, BSTR* pbstr) {
  *pbstr = SysAllocStringLen(s.c_str(), static_cast<UINT>(s.GetLength()));
  return *pbstr ? S_OK : E_OUTOFMEMORY;
}

// A string member, empty when it is missing or of another kind.
std::string StringOf(const Json::Value& v, const char* szName) {
  const Json::Value* p = v.isObject() ? v.find(szName, szName + strlen(szName)) : nullptr;
  return p && p->isString() ? p->asString() : std::string();
}

// The result points into v: it must not be used after that member is removed. Null stands for a
// missing member and for a v that is not an object.
const Json::Value* Member(const Json::Value& v, const char* szName) {
  return v.isObject() ? v.find(szName, szName + strlen(szName)) : nullptr;
}

// The conversion to a recurring meeting without a fixed time.
void MakeRecurringWithoutFixedTime(Json::Value& appt) {
  // The type stays present as null while the rule goes away, so a later RuleTypeIs on the same
  // object returns false and the remaining rule checks are passed over.
  appt["recurrenceType"] = Json::Value(Json::nullValue);
  appt.removeMember("recurrenceRule");
}

// The comparison ignores case, so "yearly" matches YEARLY. A missing rule or a type that is not a
// string matches nothing.
bool RuleTypeIs(const Json::Value& appt, const char16_t* szType) {
  const Json::Value* pRule = Member(appt, "recurrenceRule");
  if (!pRule || !pRule->isObject()) {
    return false;
  }
  const Json::Value* pType = Member(*pRule, "ruleType");
  return pType && pType->isString() &&
         CompareStringOrdinal(Wide(pType->asString()).c_str(), -1, szType, -1, TRUE) == CSTR_EQUAL;
}

// The subject cut to 200 units, never between the halves of a surrogate pair.
std::u16string CutSubject(const std::u16string& s) {
  if (s.size() <= 200) {
    return s;
  }
  size_t n = 200;
  // If unit 199, the last one kept, is a high surrogate, its other half would be cut off. The
  // result is then 199 units long and drops the whole pair.
  if (s[n - 1] >= 0xD800 && s[n - 1] <= 0xDBFF) {
    --n;
  }
  return s.substr(0, n);
}

}  // namespace

CToviScheduler::CToviScheduler() {
  CAutoFunTrace trace(u"CToviScheduler::CToviScheduler");
  // Support for the system's high-contrast mode, not the mode itself.
  DuiLib::CPaintManagerUI::SetHighContrastSupport(true);
  // The instance is set first because GetInstancePath on the next line derives the folder from it.
  DuiLib::CPaintManagerUI::SetInstance(reinterpret_cast<HINSTANCE>(GetCurrentModuleHandle()));
  DuiLib::CPaintManagerUI::SetResourcePath(DuiLib::CPaintManagerUI::GetInstancePath());
  if (g_pGlobalInfo) {
    DuiLib::CPaintManagerUI::SetResourceDll(
        reinterpret_cast<HINSTANCE>(g_pGlobalInfo->GetResDll()));
  }
}

CToviScheduler::~CToviScheduler() = default;

// ---- the interface ----

STDMETHODIMP CToviScheduler::SetMeetingInfo(BSTR toviInfo, BSTR apptInfo) {
  CAutoFunTrace trace(u"CToviScheduler::SetMeetingInfo");
  // Missing or unreadable appointment text is no error: the call returns S_OK and keeps the
  // previous appointment, although a meeting key from the first argument may already have been
  // taken over.
  return GuardComCall(u"CToviScheduler::SetMeetingInfo", [&] {
    Json::Value tovi;
    if (toviInfo && *toviInfo && ParseJsonTextW(W(toviInfo), tovi)) {
      const Json::Value* pKey = Member(tovi, "meetingKey");
      if (pKey && pKey->isString()) {
        m_strMeetingKey = Wide(pKey->asString());
      }
    }
    Json::Value appt;
    if (!apptInfo || !*apptInfo || !ParseJsonTextW(W(apptInfo), appt) || !appt.isObject()) {
      return S_OK;
    }
    if (const Json::Value* pOwner = Member(appt, "owner")) {
      // The owner is written out before removeMember, which destroys the value pOwner points to.
      // Without an owner member the stored owner stays, while missing invitees reset the list to
      // an empty array.
      m_strOwner = WriteCompactJsonW(*pOwner);
      appt.removeMember("owner");
    }
    if (const Json::Value* pInvitees = Member(appt, "invitees")) {
      m_strInvitees = WriteCompactJsonW(*pInvitees);
      appt.removeMember("invitees");
    } else {
      m_strInvitees = u"[]";
    }
    const Json::Value* pSubject = Member(appt, "subject");
    if (!pSubject) {
      // A missing subject becomes an explicit null, so the stored text has the member either way.
      appt["subject"] = Json::Value(Json::nullValue);
    } else if (pSubject->isString()) {
      const std::u16string strSubject(Wide(pSubject->asString()).c_str());
      const std::u16string strCut = CutSubject(strSubject);
      // The subject is rewritten only when CutSubject shortened it; otherwise the original value
      // stays untouched.
      if (strCut.size() != strSubject.size()) {
        appt["subject"] = Utf8(W(strCut.c_str()));
      }
    }
    const Json::Value* pStart = Member(appt, "originalStartTime");
    // A start time that is not an integer is ignored and the earlier value stays.
    if (pStart && pStart->isInt64()) {
      m_nOriginalStartTime = pStart->asInt64();
    }
    // The stored text no longer contains owner and invitees, so the appointment comparison in
    // LogAppointmentChange does not see changes in them.
    m_strApptInfo = WriteCompactJsonW(appt);
    return S_OK;
  });
}

STDMETHODIMP CToviScheduler::GetMeetingInfo(int64_t hWndParent, BSTR* lpbstrMeetingInfo) {
  CAutoFunTrace trace(u"CToviScheduler::GetMeetingInfo");
  if (!lpbstrMeetingInfo) {
    return E_INVALIDARG;
  }
  *lpbstrMeetingInfo = nullptr;
  return GuardComCall(u"CToviScheduler::GetMeetingInfo", [&] {
    // The record is fetched on first demand and then reused. With an empty key GetSetting only
    // fills the default settings, and after a failed fetch the record is still empty; both cases
    // return an empty string with S_OK.
    if (m_strMeetingPB.IsEmpty()) {
      GetSetting(ToHwnd(hWndParent), m_strMeetingKey);
    }
    return CopyOut(m_strMeetingPB, lpbstrMeetingInfo);
  });
}

STDMETHODIMP CToviScheduler::ClearMeetingInfo() {
  CAutoFunTrace trace(u"CToviScheduler::ClearMeetingInfo");
  ResetMeetingInfo();
  return S_OK;
}

STDMETHODIMP CToviScheduler::GetMeetingHostId(BSTR* lpbstrHostId) {
  CAutoFunTrace trace(u"CToviScheduler::GetMeetingHostId");
  if (!lpbstrHostId) {
    return S_OK;
  }
  *lpbstrHostId = nullptr;
  return GuardComCall(u"CToviScheduler::GetMeetingHostId", [&] {
    // The id is read from the record already held. Nothing is fetched here, so before a commit or
    // a GetMeetingInfo has brought a record the answer is an empty string.
    const W strHostId =
        m_strMeetingPB.IsEmpty() ? W() : CTickGetMeeting::DecodeMeetingProto(m_strMeetingPB);
    return CopyOut(strHostId, lpbstrHostId);
  });
}

STDMETHODIMP CToviScheduler::Commit(int64_t hWndParent, SETTING_DIALOG_SHOW_TYPE bDlgShowType) {
  CAutoFunTrace trace(u"CToviScheduler::Commit");
  return GuardComCall(u"CToviScheduler::Commit", [&] {
    // Runs at this object's first commit. The flag is set after the call, so a call that throws is
    // tried again next time.
    if (!m_bAccessibilityReady) {
      AccNotifyCenterGetInstance();
      m_bAccessibilityReady = true;
    }
    return UpdateSettingAndCommit(ToHwnd(hWndParent), bDlgShowType);
  });
}

STDMETHODIMP CToviScheduler::Delete(int64_t hWndParent) {
  CAutoFunTrace trace(u"CToviScheduler::Delete");
  // E_FAIL does not tell whether the item still has its key: DeleteScheduledMeeting also returns
  // false for some endings after it has cleared the key.
  return GuardComCall(u"CToviScheduler::Delete",
                      [&] { return DeleteScheduledMeeting(ToHwnd(hWndParent)) ? S_OK : E_FAIL; });
}

STDMETHODIMP CToviScheduler::Advise(IUnknown* pSink) {
  CAutoFunTrace trace(u"CToviScheduler::Advise");
  return m_spSink.Advise(pSink);
}

STDMETHODIMP CToviScheduler::UnAdvise() {
  CAutoFunTrace trace(u"CToviScheduler::UnAdvise");
  return m_spSink.UnAdvise();
}

STDMETHODIMP CToviScheduler::GetActionError(BSTR* lpbstrError) {
  CAutoFunTrace trace(u"CToviScheduler::GetActionError");
  if (!lpbstrError) {
    return S_OK;
  }
  return GuardComCall(u"CToviScheduler::GetActionError",
                      [&] { return CopyOut(m_strActionError, lpbstrError); });
}

STDMETHODIMP CToviScheduler::WarningAsNeeded(int32_t msgid) {
  CAutoFunTrace trace(u"CToviScheduler::WarningAsNeeded");
  return GuardComCall(u"CToviScheduler::WarningAsNeeded", [&] {
    // S_OK means go on and S_FALSE means stop. A warning that need not be shown counts as
    // accepted, while one whose dialog cannot be created counts as refused, because nEnd is then
    // 0.
    if (!WarningShouldShow(msgid)) {
      return S_OK;
    }
    // Acceptance of 5151 is remembered for this item until ResetMeetingInfo, so repeated saves do
    // not ask again.
    if (msgid == 5151 && m_bLongMeetingAccepted) {
      return S_OK;
    }
    std::unique_ptr<IWarningDialog> pDlg = CreateWarningDialog(msgid);
    const int nEnd = pDlg ? pDlg->DoModal() : 0;
    if (nEnd == 1) {
      if (msgid == 5151) {
        m_bLongMeetingAccepted = true;
      }
      return S_OK;
    }
    return S_FALSE;
  });
}

STDMETHODIMP CToviScheduler::GetInvitationLangeuage(BSTR* pInvitationLanguage) {
  CAutoFunTrace trace(u"CToviScheduler::GetInvitationLangeuage");
  if (!pInvitationLanguage) {
    return S_OK;
  }
  return GuardComCall(u"CToviScheduler::GetInvitationLangeuage",
                      [&] { return CopyOut(m_strInvitationLanguage, pInvitationLanguage); });
}

STDMETHODIMP CToviScheduler::SetInvitationLanguage(BSTR invitationLanguage) {
  CAutoFunTrace trace(u"CToviScheduler::SetInvitationLanguage");
  return GuardComCall(u"CToviScheduler::SetInvitationLanguage", [&] {
    // A null argument clears the language instead of failing.
    m_strInvitationLanguage = invitationLanguage ? W(invitationLanguage) : W();
    return S_OK;
  });
}

STDMETHODIMP CToviScheduler::IsPutInvitationAtTheTop(signed char* bIsPutInvitationAtTheTop) {
  CAutoFunTrace trace(u"CToviScheduler::IsPutInvitationAtTheTop");
  // Without global information the output is left untouched although S_OK is returned, so the
  // caller has to preset it.
  if (bIsPutInvitationAtTheTop && g_pGlobalInfo) {
    *bIsPutInvitationAtTheTop = GetPutInvitationAtTheTop() ? 1 : 0;
  }
  return S_OK;
}

// ---- the object's operations ----

void CToviScheduler::ResetMeetingInfo() {
  CAutoFunTrace trace(u"CToviScheduler::ResetMeetingInfo");
  m_strJsonSetting.clear();
  m_strMeetingKey.clear();
  m_strLastSetting.clear();
  m_strOwner.clear();
  // An empty JSON array, not an empty string: the same value SetMeetingInfo stores for an
  // appointment without invitees.
  m_strInvitees = u"[]";
  // Makes the next commit refresh the user profile again.
  m_bProfileRefreshed = false;
  m_strApptInfo.clear();
  m_strLastApptInfo.clear();
  m_strActionError.clear();
  m_strMeetingPB.clear();
  m_bLongMeetingAccepted = false;
  m_strInvitationLanguage.clear();
  m_strMeetingIdText.clear();
  m_nOriginalStartTime = 0;
}

bool CToviScheduler::GetSetting(HWND hWndParent, const W& strKey) {
  CAutoFunTrace trace(u"CToviScheduler::GetSetting");
  if (strKey.IsEmpty()) {
    // A new meeting takes the settings window's defaults; the window is never shown.
    std::unique_ptr<ISettingWnd> pWnd = CreateSettingWnd(m_strOwner, W(), HostInfo(), 0);
    if (pWnd) {
      pWnd->SaveDataToJson(m_strJsonSetting);
    }
    // Also true when the window could not be created; m_strJsonSetting then keeps its old value.
    return true;
  }
  CTickGetMeeting action;
  action.SetMeetingKey(strKey);
  action.SetInvitationLanguage(m_strInvitationLanguage);
  action.SetOriginalStartTime(m_nOriginalStartTime);
  action.SetMode(0);
  // Settings and record are replaced together and only after a successful fetch, so a failure
  // leaves the earlier pair in place.
  if (action.Action(hWndParent) != CTickDlg::kEndSucceeded) {
    return false;
  }
  m_strJsonSetting = action.GetJsonMeetingInfo();
  m_strMeetingPB = action.GetPBMeetingInfo();
  return true;
}

// The scheduleFor address decides first, looked up in the profile's user list without regard to
// case. With scheduleFor empty and hostId "h1", the result is "h1" for bFromSettingsOnly false and
// empty for true. Callers pass true when only an explicit scheduling for someone else should
// count.
W CToviScheduler::GetScheduleForHostId(bool bFromSettingsOnly) {
  CAutoFunTrace trace(u"CToviScheduler::GetScheduleForHostId");
  CUserProfile* pProfile = g_pGlobalInfo ? g_pGlobalInfo->GetUserProfile(W()) : nullptr;
  Json::Value setting;
  if (!pProfile || m_strJsonSetting.IsEmpty() || !ParseJsonTextW(m_strJsonSetting, setting)) {
    return W();
  }
  const std::string strScheduleFor = StringOf(setting, "scheduleFor");
  if (!strScheduleFor.empty()) {
    std::vector<HostInfo> vecUsers;
    pProfile->ParseUserList(vecUsers);
    const W strEmail = Wide(strScheduleFor);
    for (const HostInfo& user : vecUsers) {
      if (CompareStringOrdinal(user.email.c_str(), -1, strEmail.c_str(), -1, TRUE) == CSTR_EQUAL) {
        return user.hostId;
      }
    }
    // An address that is not in the list gives an empty id; it does not fall back to hostId.
    return W();
  }
  const Json::Value* pHostId = Member(setting, "hostId");
  if (!bFromSettingsOnly && pHostId && pHostId->isString()) {
    return Wide(pHostId->asString());
  }
  return W();
}

// Leaves host as it was when there is no profile or no match, so callers pass a freshly
// constructed one.
void CToviScheduler::FindScheduleForUser(const W& strHostId, HostInfo& host) {
  CAutoFunTrace trace(u"CToviScheduler::FindScheduleForUser");
  CUserProfile* pProfile = g_pGlobalInfo ? g_pGlobalInfo->GetUserProfile(W()) : nullptr;
  if (!pProfile) {
    return;
  }
  std::vector<HostInfo> vecUsers;
  pProfile->ParseUserList(vecUsers);
  for (const HostInfo& user : vecUsers) {
    if (user.hostId == strHostId) {
      host = user;
      return;
    }
  }
}

// Returns 0 to go on and 1 to stop, unlike WarningAsNeeded with its HRESULTs. A suppressed warning
// goes on, and a dialog that cannot be created stops.
int CToviScheduler::ShowWarningOnce(int nMessageId, int nNumber) {
  CAutoFunTrace trace(u"CToviScheduler::ShowWarningOnce");
  if (!WarningShouldShow(nMessageId)) {
    return 0;
  }
  std::unique_ptr<IWarningDialog> pDlg = CreateWarningDialog(nMessageId);
  if (!pDlg) {
    return 1;
  }
  // The number has to be set before DoModal, which returns only when the dialog is closed.
  pDlg->SetMaxOccurrenceNum(nNumber);
  return pDlg->DoModal() == 1 ? 0 : 1;
}

// A successful end code is not enough: the record must also be present, parse and carry a meeting
// key. Otherwise CommitToviMeeting falls back to keeping just the number.
bool CToviScheduler::FetchGaveMeeting(const CTickCommitMeet& action, int nEnd) {
  CAutoFunTrace trace(u"CToviScheduler::FetchGaveMeeting");
  if (nEnd != CTickDlg::kEndSucceeded) {
    return false;
  }
  const W strRecord = action.GetMeetingPBString();
  CMeetingInfo info;
  return !strRecord.IsEmpty() && info.ParseFromPBString(strRecord) &&
         !info.m_strMeetingKey.IsEmpty();
}

void CToviScheduler::KeepCommittedKey(const W& strKey) {
  CAutoFunTrace trace(u"CToviScheduler::KeepCommittedKey");
  CONSOLE_LOG(0) << u"CToviScheduler: meeting " << strKey << u" committed, its record not fetched";
  m_strMeetingKey = strKey;
  // An empty record makes GetMeetingInfo fetch it by the new key instead of returning the old one.
  m_strMeetingPB.clear();
  // Empty settings make the next commit fetch the meeting first.
  m_strJsonSetting.clear();
  // The sink is told last, so if it calls back into this object it finds the new key already in
  // place.
  NotifySink(MEETING_KEY_KEPT, strKey);
}

// The request registers by address, so it has to be withdrawn before the object goes away. The
// service pointer may already be null at that time.
CToviScheduler::CLateCreateAnswer::~CLateCreateAnswer() {
  if (g_pToviService) {
    g_pToviService->RemoveRequest(this);
  }
}

void CToviScheduler::CLateCreateAnswer::ToviFeedback(int nAction, const char16_t* szText) {
  CAutoFunTrace trace(u"CToviScheduler::CLateCreateAnswer::ToviFeedback");
  // Other action codes are ignored, and null text is passed on as an empty string.
  if (nAction == 1) {
    m_owner.TakeLateCreateAnswer(W(szText ? szText : u""));
  }
}

void CToviScheduler::TakeLateCreateAnswer(const W& strReply) {
  CAutoFunTrace trace(u"CToviScheduler::TakeLateCreateAnswer");
  const W strNumber = CTickCommitMeet::CreatedNumber(strReply);
  // A create answer names no request: while any commit waits or another create is with the
  // client, or when this create was out together with another, the meeting may be another
  // item's. The client keeps it, the item does not.
  const bool bMayBeAnothers = !g_pToviService || g_pToviService->IsCommitRunning() ||
                              g_pToviService->AwaitsAnyCreate() ||
                              g_pToviService->IsCreateAnswerShared(&m_lateCreate);
  // An item that already has a key keeps it, because taking a late number could tie its next save
  // to a different meeting.
  if (strNumber.IsEmpty() || !m_strMeetingKey.IsEmpty() || bMayBeAnothers) {
    CONSOLE_LOG(0) << u"CToviScheduler: a late create answer was not kept";
    return;
  }
  KeepCommittedKey(strNumber);
}

void CToviScheduler::MarkUpdateUnconfirmed() {
  CAutoFunTrace trace(u"CToviScheduler::MarkUpdateUnconfirmed");
  CONSOLE_LOG(0) << u"CToviScheduler: the update of meeting " << m_strMeetingKey
                 << u" was not confirmed";
  // While this is set, CommitToviMeeting does not take its shortcut for unchanged data, so the
  // next save sends the update again. A commit that ends successfully clears it.
  m_bUpdateUnconfirmed = true;
  NotifySink(MEETING_UPDATE_UNCONFIRMED, m_strMeetingKey);
}

void CToviScheduler::NotifySink(SINK_TYPE nType, const W& strKey) {
  CAutoFunTrace trace(u"CToviScheduler::NotifySink");
  if (IToviSchedulerSink* pSink = m_spSink.Sink()) {
    // The string belongs to this method and is freed right after the call, so a sink that wants to
    // keep the key must copy it.
    BSTR bstrKey = SysAllocStringLen(strKey.c_str(), static_cast<UINT>(strKey.GetLength()));
    pSink->Notify(nType, bstrKey);
    SysFreeString(bstrKey);
  }
}

bool CToviScheduler::DeleteScheduledMeeting(HWND hWndParent) {
  CAutoFunTrace trace(u"CToviScheduler::DeleteScheduledMeeting");
  // Nothing to delete counts as success, and so does a missing profile, in which case the key is
  // kept.
  if (m_strMeetingKey.IsEmpty()) {
    return true;
  }
  CUserProfile* pProfile = g_pGlobalInfo ? g_pGlobalInfo->GetUserProfile(W()) : nullptr;
  if (!pProfile) {
    return true;
  }
  // The user gets a message and the caller gets true, but the meeting and its key stay as they
  // are.
  if (pProfile->IsPBAccountType4()) {
    CToviService::PopupError(3161);
    return true;
  }
  CTickDeleteMeet action;
  action.SetMeetingKey(m_strMeetingKey);
  action.SetOriginalStartTime(m_nOriginalStartTime);
  const int nEnd = action.Action(hWndParent);
  // This is the one ending of the action that keeps the key, record and settings, so the delete
  // can be tried again. All other endings go on to clear them.
  if (nEnd == CTickDlg::kEndNoResult && !action.GetErrorText().IsEmpty()) {
    MessageBoxW(hWndParent, action.GetErrorText().c_str(), LoadResStringEx(5101).c_str(), MB_OK);
    return false;
  }
  m_strMeetingKey.clear();
  m_strMeetingPB.clear();
  m_strJsonSetting.clear();
  // Type 1 is the host that ShowSettingKey maps to the NotesPlugin key. It gets a full reset,
  // including the appointment text and the invitation language, which other hosts keep.
  if (GetPluginProductType() == 1) {
    ResetMeetingInfo();
  }
  // The deleted-meeting notice only for a delete the client confirmed.
  uint64_t nCaps = 0;
  // The mask is used only after the query returned 0. The test reads bit 22, so a mask of 0x400000
  // shows the notice and 0x200000 does not.
  if (nEnd == CTickDlg::kEndSucceeded && GetClientCapabilities(&nCaps) == 0 &&
      ((nCaps >> 22) & 1)) {
    WarningAsNeeded(5257);
  }
  return nEnd == CTickDlg::kEndSucceeded;
}

// ---- the commit flow ----

bool CToviScheduler::UpdateUserProfile(HWND hWndParent) {
  CAutoFunTrace trace(u"CToviScheduler::UpdateUserProfile");
  // One successful refresh serves the item until ResetMeetingInfo. A failed one is not remembered,
  // so the next commit tries again.
  if (m_bProfileRefreshed) {
    return true;
  }
  if (!g_pGlobalInfo || !g_pGlobalInfo->RefreshUserProfile(hWndParent)) {
    return false;
  }
  m_bProfileRefreshed = true;
  return true;
}

void CToviScheduler::PrintPluginAndClientVersion() {
  CAutoFunTrace trace(u"CToviScheduler::PrintPluginAndClientVersion");
  std::u16string strVersion(PLANDESK_PLUGIN_VERSION);
  std::replace(strVersion.begin(), strVersion.end(), u',', u'.');
  uint16_t a = 0, b = 0, c = 0, d = 0;
  GetClientVersion(&a, &b, &c, &d);
  const std::string strClient = std::to_string(a) + "." + std::to_string(b) + "." +
                                std::to_string(c) + "." + std::to_string(d);
  CONSOLE_LOG(2) << u"plugin version " << strVersion.c_str() << u", client version "
                 << Wide(strClient).c_str();
}

bool CToviScheduler::IsSilentPMIMeeting() {
  CAutoFunTrace trace(u"CToviScheduler::IsSilentPMIMeeting");
  // An existing meeting is never silent in this sense; the question is only asked for a new one.
  if (!m_strMeetingKey.IsEmpty()) {
    return false;
  }
  // The window is created just to read its state and is not shown.
  std::unique_ptr<ISettingWnd> pWnd = CreateSettingWnd(m_strOwner, W(), HostInfo(), 0);
  if (GetShowSettingFlag()) {
    return false;
  }
  return pWnd && pWnd->IsUsePMI();
}

bool CToviScheduler::IsBasicUserDurationExceed() {
  CAutoFunTrace trace(u"CToviScheduler::IsBasicUserDurationExceed");
  CUserProfile* pProfile = g_pGlobalInfo ? g_pGlobalInfo->GetUserProfile(W()) : nullptr;
  // Paid users and users with the feature option have no limit to exceed. Without a profile the
  // limit is not applied either.
  if (!pProfile || pProfile->IsPaidUser() || pProfile->SupportFeatureOptionBit3()) {
    return false;
  }
  Json::Value appt;
  if (m_strApptInfo.IsEmpty() || !ParseJsonTextW(m_strApptInfo, appt)) {
    return false;
  }
  const Json::Value* pDuration = Member(appt, "duration");
  if (!pDuration || !pDuration->isString()) {
    return false;
  }
  const std::string s = pDuration->asString();
  long long n = 0;
  // Reads the leading digits and stops as soon as the value passes 40, so a very long number
  // cannot overflow. "40" gives 40 and false, "45" gives 45 and true, "4000" stops at 400, and
  // text without leading digits gives 0.
  for (size_t i = 0; i < s.size() && s[i] >= '0' && s[i] <= '9' && n <= 40; ++i) {
    n = n * 10 + (s[i] - '0');
  }
  return n > 40;
}

void CToviScheduler::RemoveFailedAlternateHosts(const W& strError) {
  CAutoFunTrace trace(u"CToviScheduler::RemoveFailedAlternateHosts");
  // Applies only while the item has no meeting yet; for an update the list stays as the user set
  // it.
  if (m_strJsonSetting.IsEmpty() || !m_strMeetingKey.IsEmpty()) {
    return;
  }
  Json::Value setting;
  if (!ParseJsonTextW(m_strJsonSetting, setting)) {
    return;
  }
  const std::string strErrorText = Utf8(strError);
  if (const Json::Value* pHosts = Member(setting, "alternateHosts")) {
    // The remaining hosts are collected in a separate array because pHosts points into setting,
    // which is changed only after the loop.
    Json::Value kept(Json::arrayValue);
    if (pHosts->isArray()) {
      for (const Json::Value& host : *pHosts) {
        const std::string s = host.isString() ? host.asString() : std::string();
        if (!s.empty() && strErrorText.find(s) == std::string::npos) {
          kept.append(s);
        }
      }
    }
    setting["alternateHosts"] = kept;
  }
  m_strJsonSetting = WriteCompactJsonW(setting);
}

void CToviScheduler::LoadIntoWindow(ISettingWnd& wnd, int nOpenReason) {
  wnd.SetInvitationLanguage(m_strInvitationLanguage);
  // Reason 5 is the one that carries the text of the failed commit into the window.
  // CommitToviMeeting has stored that text before it asks for another pass.
  if (nOpenReason == 5) {
    wnd.SetReasonText(m_strActionError);
  }
  wnd.GetDataFromJson(m_strJsonSetting, false);
  wnd.LoadSavedSettings();
  wnd.LoadAlternateHosts(m_strInvitees);
  wnd.LoadApptInfo(m_strApptInfo);
}

HRESULT CToviScheduler::UpdateSettingAndCommit(HWND hWndParent, int nShowType) {
  CAutoFunTrace trace(u"CToviScheduler::UpdateSettingAndCommit");
  m_strMeetingIdText.clear();
  // A flow that ends before its commit (its profile or settings fetch failed) leaves no message
  // of an earlier save behind.
  m_strActionError.clear();
  if (!UpdateUserProfile(hWndParent)) {
    return E_FAIL;
  }
  PrintPluginAndClientVersion();
  // For a new meeting the owner's profile is fetched here if the lookup finds a host id. For an
  // existing meeting CommitPass does this from the scheduleFor setting instead.
  if (CUserProfile* pProfile = g_pGlobalInfo ? g_pGlobalInfo->GetUserProfile(W()) : nullptr) {
    HostInfo owner;
    pProfile->LookupUsersByEmail(m_strOwner, owner);
    if (!owner.hostId.IsEmpty() && m_strMeetingKey.IsEmpty()) {
      CTickGetMeeting::FetchBossProfile(hWndParent, owner.hostId);
    }
  }
  if (IsSilentPMIMeeting()) {
    W strPmi = u"0";
    CUserProfile* pHostProfile =
        g_pGlobalInfo ? g_pGlobalInfo->GetUserProfile(GetScheduleForHostId(false)) : nullptr;
    HostInfo owner;
    if (pHostProfile) {
      strPmi = pHostProfile->GetPmi();
      pHostProfile->LookupUsersByEmail(m_strOwner, owner);
    }
    // An owner with a personal id is fetched by that id in mode 1, and only the settings are taken
    // over. Otherwise GetSetting loads the id of the host's profile and stores the record as well.
    // If either way leaves the settings empty, the general load below steps in.
    if (!owner.pmi.IsEmpty()) {
      CTickGetMeeting action;
      action.SetMeetingKey(owner.pmi);
      action.SetMode(1);
      if (action.Action(hWndParent) == CTickDlg::kEndSucceeded) {
        const W strJson = action.GetJsonMeetingInfo();
        if (!strJson.IsEmpty()) {
          m_strJsonSetting = strJson;
        }
      }
    } else {
      GetSetting(hWndParent, strPmi);
    }
  }
  // Settings left from an earlier save are reused. Freshly loaded ones also become the baseline
  // against which AnythingChanged later compares.
  if (m_strJsonSetting.IsEmpty()) {
    if (!GetSetting(hWndParent, m_strMeetingKey)) {
      return E_FAIL;
    }
    m_strLastSetting = m_strJsonSetting;
  }
  HRESULT hr = E_FAIL;
  int nOpenReason = 0;
  // Each pass receives the previous result and reason, so a pass knows that it was asked to show
  // the window. The first result other than kShowSettingAgain ends the loop.
  do {
    hr = CommitPass(hWndParent, nShowType, nOpenReason, hr);
  } while (hr == kShowSettingAgain);
  return hr;
}

HRESULT CToviScheduler::CommitPass(HWND hWndParent,
                                   int nShowType,
                                   int& nOpenReason,
                                   HRESULT hrResult) {
  CAutoFunTrace trace(u"CToviScheduler::CommitPass");
  if (!m_strMeetingKey.IsEmpty()) {
    const W strBoss = GetScheduleForHostId(true);
    if (!strBoss.IsEmpty()) {
      CTickGetMeeting::FetchBossProfile(hWndParent, strBoss);
    }
  }
  HostInfo host;
  FindScheduleForUser(GetScheduleForHostId(false), host);
  // First check, before the window: the personal id is left out because the user can still change
  // that setting. Conversions accepted here are stored, so the second check does not ask about
  // them again.
  if (!CheckComposeApptInfo(false)) {
    return E_ABORT;
  }
  std::unique_ptr<ISettingWnd> pWnd =
      CreateSettingWnd(m_strOwner, m_strMeetingKey, host, nOpenReason);
  if (!pWnd) {
    return E_ABORT;
  }
  LoadIntoWindow(*pWnd, nOpenReason);
  const bool bShowFlag = GetShowSettingFlag();
  if (!bShowFlag) {
    pWnd->ApplyWaitingRoomDefault();
  }
  // 1 is the value of a confirmed window, so a pass that shows no window goes straight on to the
  // commit.
  UINT nEnd = 1;
  if (nShowType == SHOW_SETTING_ANYWAY || (nShowType == SHOW_SETTING_AS_NEEDED && bShowFlag)) {
    nEnd = pWnd->ShowModal(hWndParent);
  } else {
    bool bShown = false;
    W strTemplate;
    if (pWnd->GetMeetingTemplateToCheck(strTemplate)) {
      std::unique_ptr<IInfoWindow> pCheck = CreateTemplateCheckWindow(strTemplate);
      // Only the answer 1 opens the settings, with reason 4. Any other answer, including the 0 of
      // a window that could not be created, drops the template and continues without it.
      if (pCheck && ShowInfoWindow(*pCheck) == 1) {
        pWnd->SetOpenReason(4);
        nEnd = pWnd->ShowModal(hWndParent);
        bShown = true;
      } else {
        pWnd->ClearMeetingTemplate();
      }
    }
    // After a pass that asked for the window it is shown even in a silent flow, since the user has
    // to change something before the next try. bShown prevents a second showing in the same pass.
    if (hrResult == kShowSettingAgain && !bShown) {
      nEnd = pWnd->ShowModal(hWndParent);
    } else if (!bShown) {
      pWnd->ApplyWaitingRoomDefault();
    }
  }
  if (nEnd == 1) {
    // WarningAsNeeded stands last in the chain because it may open a dialog; the conditions before
    // it must hold first.
    if (IsBasicUserDurationExceed() && GetPluginProductType() == 1 &&
        nShowType == NOT_SHOW_SETTING && WarningAsNeeded(5151) == S_FALSE) {
      return E_ABORT;
    }
    pWnd->GetNewMeetingIdOptionText(m_strMeetingIdText);
    pWnd->SaveDefaultSetting();
    // Has to run before CheckComposeApptInfo(true), which reads usePMI from the text stored here.
    pWnd->SaveDataToJson(m_strJsonSetting);
    m_strInvitationLanguage = pWnd->GetInvitationLanguage();
    if (!CheckComposeApptInfo(true)) {
      return E_ABORT;
    }
    int nReason = 0;
    // Reopens the window only when the check also names a reason; a refusal with reason 0 lets the
    // commit go on.
    if (!pWnd->CheckPasscodeRequired(nReason) && nReason != 0) {
      nOpenReason = nReason;
      return kShowSettingAgain;
    }
    if (!pWnd->AreRequiredTrackingFieldsSet()) {
      nOpenReason = 0;
      return kShowSettingAgain;
    }
    return CommitToviMeeting(hWndParent, nOpenReason);
  }
  // These codes end the save without a commit. With an unlisted code a first pass returns the
  // E_FAIL the loop started with, and a repeated pass returns E_ABORT.
  if (nEnd == 0 || nEnd == 2 || nEnd == 7) {
    return E_ABORT;
  }
  // Another end code keeps the pass's result; the loop must still end.
  return hrResult == kShowSettingAgain ? E_ABORT : hrResult;
}

HRESULT CToviScheduler::CommitToviMeeting(HWND hWndParent, int& nOpenReason) {
  CAutoFunTrace trace(u"CToviScheduler::CommitToviMeeting");
  // Every attempt's message is its own, also of one that ends before its request.
  m_strActionError.clear();
  const bool bUpdate = !m_strMeetingKey.IsEmpty();
  // An update with nothing new is reported as done without any request, unless the last update
  // went unconfirmed.
  if (bUpdate && !m_bUpdateUnconfirmed && !AnythingChanged()) {
    return S_OK;
  }
  if (m_strJsonSetting.IsEmpty() && !GetSetting(hWndParent, m_strMeetingKey)) {
    return E_FAIL;
  }
  CTickCommitMeet action;
  action.SetMeetInfo(m_strMeetingKey, m_strApptInfo, m_strJsonSetting, m_strInvitationLanguage);
  action.SetOriginalStartTime(m_nOriginalStartTime);
  HostInfo host;
  FindScheduleForUser(GetScheduleForHostId(false), host);
  action.SetApptFields(host, m_strMeetingIdText);
  // The action is local and gone when this method returns. The member m_lateCreate lives on with
  // the item and can still receive a create answer that arrives later.
  action.SetLateAnswerTaker(&m_lateCreate);
  const int nEnd = action.Action(hWndParent);
  // A create answer names no request: a create out together with another of any item, also
  // one of a window since closed, may end on the meeting the other made, with its data.
  const bool bEarlierCreateOut = !bUpdate && action.IsCreateShared();
  // This only records the state and tells the sink; the end code below still decides what the
  // caller gets.
  if (bUpdate && !action.IsCommitAnswered()) {
    MarkUpdateUnconfirmed();
  }
  // The client made or changed the meeting: it is the appointment's even when the fetch of its
  // record failed, so its key is kept and the next save fetches it again.
  const W strCommitted = action.GetMeetingNumber();
  if (!strCommitted.IsEmpty() && !FetchGaveMeeting(action, nEnd)) {
    KeepCommittedKey(strCommitted);
    if (nEnd == CTickDlg::kEndFailed) {
      return E_ABORT;  // its message was shown, or the user cancelled
    }
    // The meeting exists but its record is missing: the host gets E_FAIL with this text, while the
    // kept key makes the next save an update.
    m_strActionError = LoadResStringEx(kFetchFailedString);
    return E_FAIL;
  }
  if (nEnd == CTickDlg::kEndFailed) {
    return E_ABORT;
  }
  W strMeeting;
  W strError;
  int nKind = 0;
  if (nEnd == CTickDlg::kEndSucceeded) {
    m_bUpdateUnconfirmed = false;
    // These copies are the baseline for the next AnythingChanged, so they are taken only after the
    // client accepted the data.
    m_strLastApptInfo = m_strApptInfo;
    m_strLastSetting = m_strJsonSetting;
    action.GetCommitResult(strMeeting, strError, nKind);
    m_strMeetingPB = strMeeting;
    m_strMeetingKey = action.GetMeetingNumber();
    // A successful commit can still carry an error text. Key and record are stored before this
    // return, so the next save updates the meeting instead of creating another one.
    if (!strError.IsEmpty()) {
      m_strActionError = strError;
      return E_FAIL;
    }
    if (g_pGlobalInfo) {
      g_pGlobalInfo->SaveAlternateHosts();
    }
    // The shared create may have ended on a meeting with another item's data, so this item's data
    // is sent once more. With the key stored the nested commit is an update, for which
    // bEarlierCreateOut is false, so it does not nest further.
    if (bEarlierCreateOut) {
      UpdateCommittedMeeting(hWndParent);
    }
    return S_OK;
  }
  nOpenReason = 0;
  // The kind of the error goes directly into nOpenReason, which the next pass hands to the new
  // window.
  action.GetCommitResult(strMeeting, strError, nOpenReason);
  // This kind without a text ends as success after a warning. The last committed copies are not
  // renewed, so the next save sends the data again.
  if (strError.IsEmpty() && nOpenReason == CTickCommitMeet::kKindError4503) {
    WarningAsNeeded(5492);
    return S_OK;
  }
  // Only a text from the commit can name failing hosts; the general message that replaces an empty
  // one names none.
  if (!strError.IsEmpty()) {
    RemoveFailedAlternateHosts(strError);
  } else {
    strError = LoadResStringEx(5102);
  }
  m_strActionError = strError;
  // A nonzero kind brings the settings window back through the loop in UpdateSettingAndCommit.
  // Kind 0 ends the save, and the text waits in GetActionError.
  return nOpenReason != 0 ? kShowSettingAgain : E_FAIL;
}

void CToviScheduler::UpdateCommittedMeeting(HWND hWndParent) {
  CAutoFunTrace trace(u"CToviScheduler::UpdateCommittedMeeting");
  CONSOLE_LOG(1) << u"CToviScheduler: meeting " << m_strMeetingKey
                 << u" is updated with the item's data, an earlier create may have made it";
  // Unconfirmed until the update's answer: a failed or cancelled update goes out again on the
  // next save, whatever changed. The item has its meeting either way.
  m_bUpdateUnconfirmed = true;
  // The reason stays local: this follow-up update does not reopen the settings window, whatever it
  // returns.
  int nReason = 0;
  if (CommitToviMeeting(hWndParent, nReason) != S_OK) {
    CONSOLE_LOG(0) << u"CToviScheduler: the update after the create did not succeed";
  }
  // The create itself succeeded and the caller returns S_OK, so a message from the follow-up must
  // not remain for GetActionError.
  m_strActionError.clear();
}

// ---- the appointment checks ----

bool CToviScheduler::CheckComposeApptInfo(bool bCheckPMI) {
  // False stops the save, either because the data is unusable or because the user declined a
  // warning. Work is done on a parsed copy, so after a declined warning m_strApptInfo is
  // unchanged.
  CAutoFunTrace trace(u"CToviScheduler::CheckComposeApptInfo");
  if (!g_pGlobalInfo) {
    return false;
  }
  // Without recurrence support there is nothing to check and the appointment goes on as it is.
  if (!g_pGlobalInfo->IsSupportToviRecurrence()) {
    return true;
  }
  Json::Value appt;
  if (m_strApptInfo.IsEmpty() || !ParseJsonTextW(m_strApptInfo, appt)) {
    return false;
  }
  const Json::Value* pRecurrence = Member(appt, "recurrence");
  if (!pRecurrence || !pRecurrence->isBool() || !pRecurrence->asBool()) {
    return true;
  }
  if (bCheckPMI) {
    // The personal meeting id cannot recur: its meeting is made one without a fixed time.
    Json::Value setting;
    if (!m_strJsonSetting.IsEmpty() && ParseJsonTextW(m_strJsonSetting, setting) &&
        setting.isObject()) {
      const Json::Value* pUsePmi = Member(setting, "usePMI");
      // Ends the second check early. The recurrence rules below were already applied by the first
      // check in CommitPass.
      if (!pUsePmi) {
        return true;
      }
      if (pUsePmi->isBool() && pUsePmi->asBool() && appt.isObject()) {
        MakeRecurringWithoutFixedTime(appt);
        m_strApptInfo = WriteCompactJsonW(appt);
        return true;
      }
    }
  }
  if (RuleTypeIs(appt, u"YEARLY")) {
    if (WarningAsNeeded(5476) == S_FALSE) {
      return false;
    }
    MakeRecurringWithoutFixedTime(appt);
  }
  if (RuleTypeIs(appt, u"MONTHLY")) {
    // RuleTypeIs has just proved that the rule is an object, so operator[] finds it and does not
    // add an empty member.
    const Json::Value* pItems = Member(appt["recurrenceRule"], "ruleItems");
    if (pItems && pItems->isArray()) {
      for (const Json::Value& item : *pItems) {
        const Json::Value* pType = Member(item, "ruleItemType");
        if (pType && pType->isString() &&
            CompareStringOrdinal(Wide(pType->asString()).c_str(), -1, u"BYDAY", -1, TRUE) !=
                CSTR_EQUAL) {
          continue;
        }
        // A comma means more than one day in a monthly rule: "MO,WE" asks the user, "MO" passes.
        // Items with another named type are skipped above, but one without a type is still
        // examined.
        if (StringOf(item, "ruleItemValue").find(',') != std::string::npos) {
          if (WarningAsNeeded(5479) == S_FALSE) {
            return false;
          }
          MakeRecurringWithoutFixedTime(appt);
          // Leaving the loop here is necessary: the conversion removed the rule, and with it the
          // array that pItems and item refer to.
          break;
        }
      }
    }
  }
  CUserProfile* pProfile = g_pGlobalInfo->GetUserProfile(W());
  if (!pProfile) {
    return true;
  }
  if (!pProfile->UserOption7Bit38IfOps1()) {
    // Looked up afresh, because a conversion above may have removed the rule; pRule is then null
    // and the limit check is skipped.
    const Json::Value* pRule = Member(appt, "recurrenceRule");
    const Json::Value* pType = pRule ? Member(*pRule, "ruleType") : nullptr;
    const Json::Value* pTimes = pRule ? Member(*pRule, "times") : nullptr;
    if (pRule && pRule->isObject() && pType && pType->isString() && pTimes && pTimes->isInt() &&
        pTimes->asInt() > 0) {
      const int32_t nLimit = pProfile->GetMaxOccurrenceNum(Wide(pType->asString()));
      // A limit of 0 or less means none. With a limit of 50, a rule of 60 times asks the user and
      // is converted on acceptance, while one of 50 times passes.
      if (nLimit > 0 && nLimit < pTimes->asInt()) {
        if (ShowWarningOnce(5473, nLimit) == 1) {
          return false;
        }
        MakeRecurringWithoutFixedTime(appt);
      }
    }
    const Json::Value* pNoEnd = Member(appt, "noEndDate");
    if (pNoEnd && pNoEnd->isBool()) {
      // The value is copied before removeMember destroys it. The member is removed for true and
      // false alike, so a later check of the stored text does not ask again.
      const bool bNoEnd = pNoEnd->asBool();
      appt.removeMember("noEndDate");
      if (bNoEnd) {
        if (WarningAsNeeded(5472) == S_FALSE) {
          return false;
        }
        MakeRecurringWithoutFixedTime(appt);
      }
    }
  }
  // The accepted conversions take effect for the request here, since SetMeetInfo is given this
  // text.
  m_strApptInfo = WriteCompactJsonW(appt);
  return true;
}

// ---- change detection ----

bool CToviScheduler::AnythingChanged() {
  CAutoFunTrace trace(u"CToviScheduler::AnythingChanged");
  // The appointment is compared first; the settings are looked at only if it is unchanged.
  if (LogAppointmentChange(m_strLastApptInfo, m_strApptInfo)) {
    return true;
  }
  return IsSettingChanged(m_strLastSetting, m_strJsonSetting);
}

bool CToviScheduler::LogAppointmentChange(const W& strPrevious, const W& strCurrent) {
  CAutoFunTrace trace(u"CToviScheduler::LogAppointmentChange");
  // Logs and returns true, so each return through it leaves both texts in the log.
  const auto changed = [&] {
    CONSOLE_LOG(2) << u"appointment changed from [" << strPrevious.c_str() << u"] to ["
                   << strCurrent.c_str() << u"]";
    return true;
  };
  // With no earlier text to compare, as before the item's first successful commit, the appointment
  // counts as changed.
  if (strPrevious.IsEmpty() || strCurrent.IsEmpty()) {
    return changed();
  }
  CUserProfile* pHost =
      g_pGlobalInfo ? g_pGlobalInfo->GetUserProfile(GetScheduleForHostId(true)) : nullptr;
  // For such a host any difference in the text counts, also in the subject. Otherwise only the
  // members listed below and the attendees decide.
  if (pHost && pHost->NotUserOption2Bit32()) {
    return strPrevious == strCurrent ? false : changed();
  }
  Json::Value prev;
  Json::Value cur;
  if (!ParseJsonTextW(strPrevious, prev) || !ParseJsonTextW(strCurrent, cur) || !prev.isObject() ||
      !cur.isObject()) {
    return changed();
  }
  // Each member counts only when both texts have it.
  static const struct {
    const char* szName;
    // True compares truth values, so true equals 1. False compares texts, with values that are not
    // strings written as JSON first, so the number 30 equals the string "30".
    bool bBool;
  } kMembers[] = {{"startTime", false},       {"duration", false}, {"recurrence", true},
                  {"recurrenceState", false}, {"timezone", false}, {"privateFlag", true}};
  for (const auto& m : kMembers) {
    const Json::Value* a = Member(prev, m.szName);
    const Json::Value* b = Member(cur, m.szName);
    if (!a || !b) {
      continue;
    }
    if (m.bBool) {
      // The add-in writes "privateFlag" as the number 1 or 0: a number is set when not 0.
      const auto flag = [](const Json::Value& v) {
        return v.isBool() ? v.asBool() : v.isNumeric() && v.asDouble() != 0.0;
      };
      const bool ba = flag(*a);
      const bool bb = flag(*b);
      if (ba != bb) {
        return changed();
      }
    } else if ((a->isString() ? a->asString() : WriteCompactJson(*a)) !=
               (b->isString() ? b->asString() : WriteCompactJson(*b))) {
      return changed();
    }
  }
  const Json::Value* pa = Member(prev, "attendees");
  const Json::Value* pb = Member(cur, "attendees");
  // Unlike the members above, an attendee list present in only one of the two texts is a change.
  if (!pa != !pb) {
    return changed();
  }
  if (pa) {
    // Reduces each attendee to name and email, so other fields do not count. Sorting by name makes
    // a mere reordering of differently named attendees equal, and the stable sort keeps entries
    // with the same name in list order.
    const auto entries = [](const Json::Value& list) {
      std::vector<std::pair<std::string, std::string>> out;
      if (list.isArray()) {
        for (const Json::Value& e : list) {
          out.emplace_back(StringOf(e, "name"), StringOf(e, "email"));
        }
      }
      std::stable_sort(out.begin(), out.end(),
                       [](const auto& x, const auto& y) { return x.first < y.first; });
      return out;
    };
    if (pa->size() != pb->size() || entries(*pa) != entries(*pb)) {
      return changed();
    }
  }
  return false;
}
