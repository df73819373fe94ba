// Ending the settings window's modal run: confirming (checks, the user's preferences, the host
// and language, every control read back into the model) and cancelling.
#include <win/window.h>

#include "SettingWndControls.h"
#include "common/AutoFunTrace.h"
#include "common/RegSettings.h"
#include "common/WLog.h"
#include "dialogs/SelectCountries.h"
#include "scheduler/CoreSeams.h"
#include "scheduler/GlobalInfo.h"
#include "scheduler/SharedFunctions.h"
#include "settings/DuiSettingWnd.h"

using namespace DuiLib;
using namespace settingwnd;

namespace {

// Confirming runs as a gate followed by a commit. OnOK returns early while a check fails, so Close
// is not reached and the user can correct the input. Once the checks pass, it stores preferences,
// settles the host and language, has SaveUIToData copy the controls into the members, and ends the
// run with 1. Cancelling ends it with 2 and skips that copy. Inside SaveUIToData the order
// matters, because later steps use members that earlier ones have just refreshed, such as
// m_bSignedInUsersOnly and m_bUsePMI.
const char16_t kConfirmPluginKey[] = u"SOFTWARE\\Tovi\\OutlookPlugin";

// A control missing from the layout counts as not selected, so the else-if chains below simply
// move on to the next choice.
bool IsChecked(const COptionUI* p) {
  return p && p->IsSelected();
}

// The tag is cast without a type check, so TRecord must be the type whose address was stored on
// that combo's items. The result is null for a missing combo, item or tag, and callers then keep
// their current value. It points at the record itself, not at a copy.
template <class TRecord>
const TRecord* SelectedTag(CComboUI* pCombo) {
  CControlUI* pItem = pCombo ? pCombo->GetItemAt(pCombo->GetCurSel()) : nullptr;
  return pItem ? reinterpret_cast<const TRecord*>(pItem->GetTag()) : nullptr;
}

}  // namespace

void CDuiSettingWnd::OnOK() {
  CAutoFunTrace trace(u"CDuiSettingWnd::OnOK");
  // 1. The country selection is finished or closed first.
  if (m_pSelectCountriesWnd && m_pSelectCountriesWnd->IsWindow() &&
      m_pSelectCountriesWnd->IsWindowVisible()) {
    // Returning here keeps the settings window open under the visible country window, before
    // anything has been stored.
    return;
  }
  // 2. Data-centre regions.
  if (!CheckDataCenterSelection()) {
    if (m_pLbCheckDcNote) {
      if (IAccNotifyCenter* pCenter = AccNotifyCenterGetInstance()) {
        pCenter->AccNotify(W(m_pLbCheckDcNote->GetText().GetData()), false);
      }
    }
    return;
  }
  // 3. Meeting template.
  if (!CheckMeetingTemplateError()) {
    return;
  }
  // 4. Show-settings preference, read by the core for the next meetings.
  SetShowSettingFlag(!(m_pChkSaveandnotshowagain && m_pChkSaveandnotshowagain->GetCheck()));
  // 5. Duration warning: 0 silences it.
  if (m_chkWarningNotShow && m_chkWarningNotShow->IsVisible() && m_chkWarningNotShow->GetCheck()) {
    // The visibility test matters: a box that is ticked but hidden does not silence the warning.
    RegWriteDWORD(HKEY_CURRENT_USER, kConfirmPluginKey, u"warning_5151", 0);
  }
  // 6. The caption the core passes on with the commit.
  if (m_pNewMeetingid) {
    m_strNewMeetingIdOptionText = m_pNewMeetingid->GetText().GetData();
  }
  // 7. Host of the meeting.
  if (IsHostIdEmpty() || !m_pComboSchedulefor) {
    ClearScheduleForUser(m_hostInfo);
  } else if (const HostInfo* pUser = SelectedTag<HostInfo>(m_pComboSchedulefor)) {
    // The whole record is copied, so m_hostInfo does not depend on the combo item afterwards. If
    // nothing usable is selected, the previous host stays.
    m_hostInfo = *pUser;
    CONSOLE_LOG(2) << u"The meeting is scheduled for " << m_hostInfo.email;
  }
  // 8. Invitation language.
  if (m_pComboInviteLanguage && m_pLbInviteLanguage) {
    // The combo position is used directly as an index into GetLanguageList, so the combo has to be
    // filled in the same order as that list. With no selection (-1) or an index past the end,
    // m_strLanguage is unchanged.
    const int nIndex = m_pComboInviteLanguage->GetCurSel();
    const auto& vecLanguages = GetLanguageList();
    if (nIndex >= 0 && static_cast<size_t>(nIndex) < vecLanguages.size()) {
      m_strLanguage = vecLanguages[static_cast<size_t>(nIndex)].second;
    }
  }
  // 9, 10.
  SaveUIToData();
  // Closing comes last, so the members are already up to date when the run ends with 1.
  Close(1);
}

void CDuiSettingWnd::OnCancel() {
  CAutoFunTrace trace(u"CDuiSettingWnd::OnCancel");
  Close(2);
}

// Works on the controls as they stand and does no validation, so OnOK calls it after its checks.
// It stops halfway when there is no host profile; see step 13.
void CDuiSettingWnd::SaveUIToData() {
  CAutoFunTrace trace(u"CDuiSettingWnd::SaveUIToData");
  // 1-4, 6, 7. A layout without one of these controls keeps the member (a missing control is
  // never read).
  if (m_pChkMuteuponentry) {
    m_bMuteOnEntry = m_pChkMuteuponentry->GetCheck();
  }
  if (m_pChkWaitingroom) {
    m_bEnableWaitingRoom = m_pChkWaitingroom->GetCheck();
  }
  // Must be read before step 29, which drops the template when m_bUsePMI is set.
  if (m_pPersonalMeetingId) {
    m_bUsePMI = m_pPersonalMeetingId->IsSelected();
  }
  if (m_pRadiobtnHostvideoon) {
    m_bEnableHostVideo = m_pRadiobtnHostvideoon->IsSelected();
  }
  // 5.
  ReadJoinBeforeHost();
  if (m_pRadiobtnAttendeevideoon) {
    m_bEnableParticipantsVideo = m_pRadiobtnAttendeevideoon->IsSelected();
  }
  if (m_pChkPublicEvent) {
    m_bEnableMeetingToPublicEvent = m_pChkPublicEvent->GetCheck();
  }
  // 8. Audio: the first selected choice decides.
  const int nTspIndex = m_pComboTsp ? m_pComboTsp->GetCurSel() : -1;
  // Only one of m_nTspAudioOption and m_nAudioOption is written per call, and their numbering
  // differs: VoIP is 3 here but 1 in the other branch. If TSP is on and none of its choices is
  // selected, both members stay as they were.
  if (m_bEnableTSP) {
    if (IsChecked(m_pRadiobtnAudioVoip)) {
      m_nTspAudioOption = 3;
    } else if (IsChecked(m_pRadiotspAudioTelephony)) {
      if (m_nTspAccountCount == 2) {
        // With two accounts the combo picks the code: index 0 gives 1, index 1 gives 2, and no
        // selection (-1) keeps the old value. The "both" choice below works the same way with 4
        // and 5.
        m_nTspAudioOption = nTspIndex == 1 ? 2 : (nTspIndex == 0 ? 1 : m_nTspAudioOption);
      } else {
        m_nTspAudioOption = 1;
      }
    } else if (IsChecked(m_pRadiobtnAudioBoth)) {
      if (m_nTspAccountCount == 2) {
        m_nTspAudioOption = nTspIndex == 1 ? 5 : (nTspIndex == 0 ? 4 : m_nTspAudioOption);
      } else {
        m_nTspAudioOption = 4;
      }
    }
  } else if (IsChecked(m_pRadiobtnAudioTelephony)) {
    m_nAudioOption = 0;
  } else if (IsChecked(m_pRadiobtnAudioVoip)) {
    m_nAudioOption = 1;
  } else if (IsChecked(m_pRadiobtnAudioBoth)) {
    m_nAudioOption = 2;
  } else if (IsChecked(m_pRadiobtnAudio3rd)) {
    m_nAudioOption = 3;
    if (m_pEdit3rdPartyAudio) {
      m_strThirdPartyAudio = m_pEdit3rdPartyAudio->GetText().GetData();
    }
  }
  CONSOLE_LOG(2) << u"OnOk m_bEnableTSP " << (m_bEnableTSP ? u"1" : u"0") << u" m_nTspAudioOption "
                 << m_nTspAudioOption << u" m_nAudioOption " << m_nAudioOption;
  // 9. Passcode.
  if (m_pChkPassword) {
    m_bEnablePassword = m_pChkPassword->GetCheck();
    // Unticking the box erases the stored passcode instead of leaving it behind the cleared flag.
    m_strMeetingPassword =
        m_bEnablePassword && m_pEditPwd ? W(m_pEditPwd->GetText().GetData()) : W();
  }
  // 10. Signed-in users.
  if (m_pChkSignedInUser) {
    m_bSignedInUsersOnly = m_pChkSignedInUser->GetCheck();
    if (m_bSignedInUsersOnly) {
      // Without a selected option the earlier m_meetingAuth remains, and it also remains when the
      // box is unticked. m_bSignedInUsersOnly tells whether it applies.
      if (const MeetingAuthOption* pAuth = GetSelectedAuthOptionData()) {
        m_meetingAuth.authId = pAuth->authId;
        m_meetingAuth.authName = pAuth->authName;
        m_meetingAuth.authType = pAuth->authType;
        m_meetingAuth.authDomain = pAuth->authDomain;
      }
    }
  }
  // 11. Watermarks need signed-in users.
  if (m_pChkAudiowatermark) {
    // Uses the m_bSignedInUsersOnly set in step 10, so this must follow it. A ticked watermark box
    // still yields false once signed-in users is unticked.
    m_bEnableAudioWatermark =
        m_pChkAudiowatermark->GetCheck() && m_bSignedInUsersOnly && m_bAudioWatermarkSupported;
  }
  if (m_pChkWatermark) {
    m_bEnableWatermark =
        m_pChkWatermark->GetCheck() && m_bSignedInUsersOnly && m_bWatermarkSupported;
  }
  // 12.
  ReadAutoRecording();
  // 13.
  CUserProfile* pHost = HostProfile();
  // Without a host profile the remaining steps are skipped and their members keep their earlier
  // values, yet OnOK still closes with 1.
  if (!pHost) {
    return;
  }
  // 14. Data-centre regions.
  const bool bRegionsOffered =
      IsHostIdEmpty() ? IsAdditionalDCRegionsSupported() : pHost->UserOption3Bit37();
  if (m_pChkAdditionalDcRegions && bRegionsOffered) {
    m_bEnableRegionCustomization = m_pChkAdditionalDcRegions->GetCheck();
    if (m_bEnableRegionCustomization) {
      // The list is rebuilt from the ticked rows in row order: with the first and third of three
      // ticked, it holds those two codes. When the box is unticked the old list stays and only the
      // flag turns false; when regions are not offered, both are reset.
      m_vecAdditionalDCRegions.clear();
      for (const DataCenterRegionRow& row : m_vecDataCenterRows) {
        if (row.pCheck && row.pCheck->GetCheck()) {
          m_vecAdditionalDCRegions.push_back(row.strCode);
        }
      }
    }
  } else {
    m_vecAdditionalDCRegions.clear();
    m_bEnableRegionCustomization = false;
  }
  // 15.
  if (m_pChkUnmuteAll) {
    m_bEnableUnmuteAll = m_pChkUnmuteAll->GetCheck();
  }
  // 16.
  const bool bBlocked = IsPrivateModeRestricted();
  // Read from the control because m_bEnableE2ee is not refreshed until step 21 and would still
  // hold the old choice here.
  const bool bE2ee = IsChecked(m_pEndToEndEncryption);
  // 17. Meeting chat.
  const bool bChatUnavailable = !m_bSupportMeetingCMC || bE2ee || !IsMeetingCMCAllowedWithPMI();
  if (bBlocked || bChatUnavailable) {
    // A restriction forces chat off even when the setting is locked. Otherwise a locked setting, a
    // missing box or a refused PMI and join-before-host combination leaves the member untouched.
    m_bEnableMeetingCMC = false;
  } else if (!m_bMeetingCMCLocked && m_pChkInvitees && IsMeetingCMCAllowedWithPMIAndJBH()) {
    m_bEnableMeetingCMC = m_pChkInvitees->GetCheck();
  }
  // 18. Automatic summary and query.
  if (m_pChkAutoMeetingSummary) {
    // A hidden box counts as off, whatever its tick says. The privilege combos below differ: when
    // hidden, they keep the stored id.
    m_bEnableAutoMeetingSummary = (!bBlocked || IsMeetingSummaryAllowedInPrivateMode()) &&
                                  m_pChkAutoMeetingSummary->IsVisible() &&
                                  m_pChkAutoMeetingSummary->GetCheck();
  }
  if (m_pChkAutoMeetingQuery) {
    m_bEnableAutoMeetingQuery = (!bBlocked || IsMeetingQueryAllowedInPrivateMode()) &&
                                m_pChkAutoMeetingQuery->IsVisible() &&
                                m_pChkAutoMeetingQuery->GetCheck();
  }
  // 19. Privileges.
  if (m_pComboMeetingSummaryPrivilege && m_pComboMeetingSummaryPrivilege->IsVisible()) {
    if (const auto* p = SelectedTag<SummaryPrivilegeSetting>(m_pComboMeetingSummaryPrivilege)) {
      m_nMeetingSummaryPrivilegeId = p->attributeId;
    }
  }
  if (m_pComboMeetingQueryPrivilege && m_pComboMeetingQueryPrivilege->IsVisible()) {
    if (const auto* p = SelectedTag<QueryPrivilegeSetting>(m_pComboMeetingQueryPrivilege)) {
      m_nMeetingQueryPrivilegeId = p->attributeId;
    }
  }
  // 20. Summary template.
  if (m_pComboMeetingSummaryTemplate && m_pComboMeetingSummaryTemplate->IsVisible()) {
    OnMeetingSummaryTemplateChosen();
  }
  // 21.
  if (m_pChkModeratedUnmute) {
    m_bEnableModerateUnmute = m_pChkModeratedUnmute->GetCheck();
  }
  if (m_pEndToEndEncryption) {
    m_bEnableE2ee = m_pEndToEndEncryption->IsSelected();
  }
  if (m_pChkApproveOrBlock) {
    m_bEnableAllowDenyJoinMeetingRegion = m_pChkApproveOrBlock->GetCheck();
  }
  // 22. Alternate hosts: the text still in the input becomes chips first.
  if (IsAlternateHostSupported()) {
    // Has to run before the addresses are collected, or an address typed but not yet turned into a
    // chip would be left out.
    ParseAlternateHostInput(true);
    std::vector<W> vecEmails;
    CollectAlternateHostEmails(vecEmails);
    m_vecAlternateHosts = vecEmails;
    RememberAlternateHosts(vecEmails);
  }
  // 23. Co-host poll.
  if (m_pChkCohostLaunchPoll && m_pEndToEndEncryption) {
    // End-to-end encryption or private mode forces this off regardless of the box.
    m_bEnableAltHostLaunchPoll = m_pEndToEndEncryption->IsSelected() || bBlocked
                                     ? false
                                     : m_pChkCohostLaunchPoll->GetCheck();
  }
  // 24. Focus mode: the chosen template's profile decides when it has one.
  if (m_pChkFocusMode) {
    bool bAllowed = pHost->UserOption5Bit22();
    const MeetingTemplateInfo* pTemplate = GetSelectedMeetingTemplateData();
    if (pTemplate && !pTemplate->templateId.IsEmpty()) {
      // The template's profile replaces the host's answer in both directions: a host that allows
      // focus mode still ends with false if the template's profile does not.
      if (CUserProfile* pTemplateProfile = pHost->GetTemplateProfile(pTemplate->templateId)) {
        bAllowed = pTemplateProfile->UserOption5Bit22();
      }
    }
    m_bEnableFocusMode = bAllowed && ClientSupportsCapability33() && m_pChkFocusMode->GetCheck();
  }
  // 25.
  if (m_pChkQa) {
    m_bEnableMeetingQA = !bBlocked && m_pChkQa->GetCheck();
  }
  // 26. Tracking fields, one per row.
  std::vector<TrackingField> vecFields;
  for (const auto& pRow : m_vecTrackingRows) {
    // A fresh field for each row keeps one row's values from carrying over into the next.
    TrackingField field;
    pRow->GetData(field);
    vecFields.push_back(field);
  }
  m_vecTrackingFields = std::move(vecFields);
  // 27.
  if (m_pChkUrlInLocation) {
    m_bAddJoinUrlToLocation = m_pChkUrlInLocation->GetCheck();
  }
  // 28. A preference of the user, not of the meeting.
  if (m_pChkInvitationTop && g_pGlobalInfo) {
    SetPutInvitationAtTheTop(m_pChkInvitationTop->GetCheck());
  }
  // 29. A meeting on the personal meeting id keeps no template.
  const MeetingTemplateInfo* pTemplate = GetSelectedMeetingTemplateData();
  if (pTemplate && !m_bUsePMI) {
    m_strTemplateId = pTemplate->templateId;
    m_strTemplateName = pTemplate->templateName;
    m_nTemplateType = pTemplate->templateType;
  } else {
    m_strTemplateId.clear();
    m_strTemplateName.clear();
    m_nTemplateType = 0;
  }
  // 30.
  if (m_pChkDisableParticipantVideo && m_bHostDisableParticipantsVideoSupported) {
    // When the feature is unsupported the member is kept, not cleared, unlike the watermarks in
    // step 11.
    m_bEnableHostDisableParticipantsVideo = m_pChkDisableParticipantVideo->GetCheck();
  }
  if (m_pChkReduceBitRateForAudio && m_bHostReduceAudioBitRateSupported) {
    m_bEnableHostReduceAudioBitRate = m_pChkReduceBitRateForAudio->GetCheck();
  }
  // 31.
  ReadWaitingRoom();
}
