// Switching the settings window to another schedule-for user: the choice in combo_schedulefor,
// the fetch of that user's settings and the window rebuilt with that user's profile.
#include <vector>

#include "SettingWndControls.h"
#include "TickGetBossSetting.h"
#include "common/AutoFunTrace.h"
#include "common/WLog.h"
#include "scheduler/GlobalInfo.h"
#include "settings/DuiSettingWnd.h"

using namespace DuiLib;
using namespace settingwnd;

namespace {

// Moves the window from one host to another. OnScheduleForChosen compares the choice in the combo
// with the current host, stores the new one in m_hostInfo, has the profile data reloaded or
// refreshed, and then reworks the conflicts, security options and alternate-host candidates. The
// later steps read m_hostInfo, so it has to be set before anything is loaded. A counter marks the
// whole switch as in progress, rising on entry and falling on every return path.
class CScheduleForCreatingScope {
 public:
  // Counting instead of setting a flag lets scopes nest: two open scopes raise the count by 2, and
  // it is back at its old value only when both have ended.
  CScheduleForCreatingScope() { ++g_nCreatingSettingWnd; }
  ~CScheduleForCreatingScope() { --g_nCreatingSettingWnd; }
  // A copy would lower the counter on destruction without having raised it.
  CScheduleForCreatingScope(const CScheduleForCreatingScope&) = delete;
  CScheduleForCreatingScope& operator=(const CScheduleForCreatingScope&) = delete;
};

// The end code of a request action that got its answer.
constexpr int kFetchSucceeded = 6;

}  // namespace

// An empty address clears the schedule-for user. An address that matches no entry leaves
// m_hostInfo as it was, so a caller cannot tell from this method whether the switch took place.
void CDuiSettingWnd::ApplyScheduleForByEmail(const W& strEmail) {
  CAutoFunTrace trace(u"CDuiSettingWnd::ApplyScheduleForByEmail");
  if (strEmail.IsEmpty()) {
    ClearScheduleForUser(m_hostInfo);
    return;
  }
  for (const HostInfo& user : m_vecScheduleForUsers) {
    if (user.email.CompareNoCase(strEmail) == 0) {
      m_hostInfo = user;
      return;
    }
  }
}

// An empty host id means there is nobody to fetch for and counts as success, which keeps the
// caller from logging a failure for the signed-in user.
bool CDuiSettingWnd::LoadScheduleForSetting(const W& strHostId) {
  CAutoFunTrace trace(u"CDuiSettingWnd::LoadScheduleForSetting");
  if (strHostId.IsEmpty()) {
    return true;
  }
  CTickGetBossSetting fetch;
  fetch.SetBossIds(strHostId);
  return fetch.Action(m_hWnd) == kFetchSucceeded;
}

void CDuiSettingWnd::OnScheduleForChosen() {
  CAutoFunTrace trace(u"CDuiSettingWnd::OnScheduleForChosen");
  CScheduleForCreatingScope creating;
  // 1. The same user again changes nothing.
  // The signed-in user's own entry stands for no schedule-for user.
  W strEmail = GetSelectedScheduleForEmail();
  CUserProfile* pOwn = SignedInProfile();
  if (pOwn && strEmail.CompareNoCase(pOwn->GetEmail()) == 0) {
    strEmail.clear();
  }
  if (strEmail.CompareNoCase(m_hostInfo.email) == 0) {
    return;
  }
  // 2.
  ApplyScheduleForByEmail(strEmail);
  // Set before the reload below, because LoadScheduleForProfile is where the flag is used up. The
  // alternate hosts are emptied before their chips are redrawn, so none of the previous host's
  // remain on show.
  m_bRegeneratePasscode = true;
  m_vecAlternateHosts.clear();
  ShowAlternateHostChips();
  // 3.
  if (ClientSupportsCapability18() && !m_bChangingSetting) {
    // False makes LoadScheduleForProfile fetch the new user's settings first. That fetch takes its
    // id from m_hostInfo, which ApplyScheduleForByEmail has just filled.
    OnScheduleForChanged(false);
  }
  // 4.
  ShowHostPersonalMeetingId();
  RemovePMIChangeReminder();
  m_bRegionConflict = false;
  m_bDataCenterConflict = false;
  UpdateConflictWarnings();
  if (!m_bUsePMI) {
    ResetJoinRegionPolicy();
  }
  CheckDialInConflicts(m_pChkApproveOrBlock);
  // 5. The data-centre row follows the new host's offer.
  if (m_pPanelDataCenterRegion && m_pPanelUncheckedDcList && m_pChkAdditionalDcRegions &&
      m_pPanelDataCenterRegion->IsVisible()) {
    m_pChkAdditionalDcRegions->SetVisible(m_bRegionCustomizationSupported);
    m_pPanelUncheckedDcList->SetVisible(m_bRegionCustomizationSupported &&
                                        m_pChkAdditionalDcRegions->GetCheck());
    if (!m_bRegionCustomizationSupported) {
      SetVisibleOf(m_pLbCheckDcNote, false);
    }
  }
  // 6.
  UpdateSecurityError();
  RefreshSecurityOptions();
  ApplyEncryptionChoice(nullptr, nullptr);
  UpdateOptionGroupHeight();
  if (m_pBuddyHandler) {
    std::vector<StringPair> vecCandidates;
    CollectAlternateHostCandidates(vecCandidates);
    // RemoveHostFromCandidates works on this member, so the full list goes in first. The handler
    // then gets a separate copy, and moving that copy away leaves the member intact.
    m_vecAltHostCandidatesFiltered = vecCandidates;
    RemoveHostFromCandidates();
    std::vector<StringPair> vecFiltered = m_vecAltHostCandidatesFiltered;
    m_pBuddyHandler->SetCandidates(std::move(vecFiltered));
  }
  UpdateContinueButton();
  StartRelayoutTimer();
}

void CDuiSettingWnd::OnScheduleForChanged(bool bChosenByUser) {
  CAutoFunTrace trace(u"CDuiSettingWnd::OnScheduleForChanged");
  if (ClientSupportsCapability31()) {
    LoadScheduleForProfile(bChosenByUser);
  } else {
    RefreshScheduleForLists();
  }
  // The personal meeting's settings are loaded after the profile data, so that they are applied on
  // top of the new host's values.
  if (m_bUsePMI) {
    ResetForPersonalMeeting();
    LoadPMIMeetingSettings();
    RefreshAfterPersonalMeeting();
  }
}

void CDuiSettingWnd::LoadScheduleForProfile(bool bChosenByUser) {
  CAutoFunTrace trace(u"CDuiSettingWnd::LoadScheduleForProfile");
  // 1. A failed fetch is logged; the profile the window has is applied all the same.
  if (!bChosenByUser && !LoadScheduleForSetting(m_hostInfo.hostId)) {
    CONSOLE_LOG(0) << u"Get boss profile fail, boss user id: " << m_hostInfo.hostId;
  }
  // Looked up only after the fetch, so that it can see what the fetch brought in.
  CUserProfile* pHost = HostProfile();
  if (!pHost) {
    return;
  }
  // 2.
  InitDataWithProfile(bChosenByUser);
  if (m_pEndToEndEncryption) {
    m_pEndToEndEncryption->Selected(m_bEnableE2ee, false);
  }
  if (m_bRegeneratePasscode) {
    // Another host's meeting never keeps the passcode made for the previous one.
    GeneratePasscode(m_strMeetingPassword);
    // Clearing the flag lets a later reload for the same host keep the passcode just made.
    m_bRegeneratePasscode = false;
  }
  UpdateJoinBeforeHostPanel();
  if (m_pBtnWaitingroomHelp) {
    m_pBtnWaitingroomHelp->SetVisible(IsNewWaitingRoomJoinFlowSupported() && m_pComboSchedulefor &&
                                      m_pComboSchedulefor->GetCurSel() == 0);
  }
  UpdatePublicEventText();
  FillDataCenterRegions();
  FillAuthList();
  FillJbhTimeCombo();
  InitWaitingRoomOptions();
  CreateTrackingFieldRows(m_vecTrackingFields);
  LoadSavedSettings();
  FillTspAudioOptions();
  ApplyProfileLocks();
  UpdateDataToUI();
  FillAllowDenyRegionSummary();
  UpdatePersonalMeetingIdRow();
  UpdateUsingWebSettingWarning();
  UpdateAccessibleNames();
  UpdatePasscodeHelp();
  EnsureSecurityOption();
  RefreshSecurityOptions();
  StartRelayoutTimer();
  FocusVisibleOptionGroups();
  // 3. The new host's tracking fields.
  std::vector<TrackingField> vecFields;
  if (pHost->GetTrackingFields(vecFields) && !vecFields.empty()) {
    m_vecTrackingFields = vecFields;
  }
  // 4.
  FillMeetingTemplateCombo();
  // This puts the profile's defaults into the passcode, waiting-room and signed-in members again.
  // The boxes do not change here; OnScheduleForChosen calls RefreshSecurityOptions afterwards to
  // show them.
  ResetSecurityDefaults();
  if (IsDialinCountrySupported() && !m_bEnableTSP) {
    UpdateDialInCountrySelector(m_nAudioOption == 0 || m_nAudioOption == 2);
  }
  OnPasscodeChanged();
  CheckLockForOccurrenceOrException();
}

// The lighter counterpart of LoadScheduleForProfile: it takes the lists from the profile at hand,
// with no fetch and no saved settings applied. Without a profile it changes nothing.
void CDuiSettingWnd::RefreshScheduleForLists() {
  CAutoFunTrace trace(u"CDuiSettingWnd::RefreshScheduleForLists");
  CUserProfile* pHost = HostProfile();
  if (!pHost) {
    return;
  }
  if (m_pEndToEndEncryption) {
    m_pEndToEndEncryption->Selected(m_bEnableE2ee, false);
  }
  m_maximumDialinCountry = pHost->GetMaximumDialinCountry();
  m_dialinCountry = pHost->GetAvailableDialinCountry();
  m_vecMeetingTemplates = pHost->GetMeetingTemplates();
  m_bMeetingTemplatesSupported = pHost->UserOption5Bit0();
  m_bTemplateOption4Bit33 = pHost->UserOption4Bit33();
  m_strTemplateLink = pHost->GetTemplateLinkWithoutId();
  FillMeetingTemplateCombo();
  m_vecMeetingAuths = pHost->GetMeetingAuths();
  // If several options are marked as default, the last one wins; if none is, m_meetingAuth keeps
  // its previous content.
  for (const MeetingAuthOption& auth : m_vecMeetingAuths) {
    if (auth.defaultAuth) {
      m_meetingAuth.authId = auth.authId;
      m_meetingAuth.authName = auth.authName;
      m_meetingAuth.authType = auth.authType;
      m_meetingAuth.authDomain = auth.authDomain;
    }
  }
  FillAuthList();
  ResetSecurityDefaults();
  if (IsDialinCountrySupported() && !m_bEnableTSP) {
    UpdateDialInCountrySelector(m_nAudioOption == 0 || m_nAudioOption == 2);
  }
  UpdatePersonalMeetingIdRow();
}
