// The host account's defaults, offers and locks, carried into the setting model.
#include "common/AutoFunTrace.h"
#include "common/WLog.h"
#include "scheduler/GlobalInfo.h"
#include "settings/DuiSettingWnd.h"

// Copies the host account's defaults, support flags and locks into the setting model.
// InitDataWithProfile runs InitDefaultSettings early, because the passcode step needs the fresh
// m_bUsePMI, and then fills audio, passcode, video, authentication and region fields.
// GetDataFromJson relies on the locks set here, such as m_bPmiDisabled and m_bSignedInUsersLocked,
// when it decides which values of a meeting it may take, so the account pass belongs before the
// meeting pass. Without a host profile both methods return and leave the model as it was.
void CDuiSettingWnd::InitDataWithProfile(bool keepPmiChoice) {
  CAutoFunTrace trace(u"CDuiSettingWnd::InitDataWithProfile");
  CUserProfile* p = HostProfile();
  if (!p) {
    return;
  }
  // 1, 2: audio of an outside provider, then the newer options.
  m_bThirdPartyAudioEnabled = p->IsEnableThirdPartyAudio();
  InitDefaultSettings(keepPmiChoice);
  m_nAudioOption = p->GetDefaultAudioType();
  // 3. The passcode.
  m_bEnablePassword = p->IsUseRandomPasswordByDefault();
  m_bPasswordLocked = p->IsPasswordLocked();
  if (p->IsPasswordOnByDefault()) {
    m_bEnablePassword = true;
  }
  // A passcode is drawn only when the text is still empty, so one already in the model survives
  // another run. Meetings on the personal meeting id get none here.
  if (m_bShowSettingOff && m_bEnablePassword && m_strMeetingPassword.IsEmpty() && !m_bUsePMI) {
    GeneratePasscode(m_strMeetingPassword);
  }
  // 4. Join before host.
  m_bEnableJBH = p->IsJoinBeforeHostOnByDefault();
  m_nJbhPriorTime = p->GetDefaultJbhTime();
  // 5. Audio: the last rule that applies wins.
  if (p->UserOption1Bit35()) {
    m_nAudioOption = 2;
  }
  if (p->UserOption2Bit54()) {
    m_nAudioOption = 1;
  }
  // This test stands last, so it has the highest priority: with Bit35 and Bit22 both set the
  // option becomes 2 and then 0.
  if (p->UserOption1Bit22()) {
    m_nAudioOption = 0;
  }
  // 6, 7. Video, dial-in countries.
  m_bEnableHostVideo = p->IsHostVideoOnByDefault();
  m_bEnableParticipantsVideo = p->IsParticipantsVideoOnByDefault();
  m_dialinCountry = p->GetAvailableDialinCountry();
  // 8. Telephony-service accounts.
  m_bEnableTSP = p->HasTspAccount();
  m_nTspAccountCount = static_cast<int>(p->GetTspAccountCount());
  m_strTspServiceProvider = p->GetTspServiceProvider();
  m_bTspSupportHybirdAudio = p->IsTspSupportHybirdAudio();
  // The same three account bits steer the telephony-service option with other numbers: 4, 3 and 1.
  // Here too the later test wins, and with none of the bits set the option keeps its earlier
  // value.
  if (m_bEnableTSP) {
    if (p->UserOption1Bit35()) {
      m_nTspAudioOption = 4;
    }
    if (p->UserOption2Bit54()) {
      m_nTspAudioOption = 3;
    }
    if (p->UserOption1Bit22()) {
      m_nTspAudioOption = 1;
    }
  }
  // 9 to 11. Authentication.
  m_vecMeetingAuths = p->GetMeetingAuths();
  m_bSignedInUsersLocked = p->UserOption4Bit20();
  m_bSignedInUsersOnly = p->UserOption3Bit28();
  m_maximumDialinCountry = p->GetMaximumDialinCountry();
  for (const MeetingAuthOption& auth : m_vecMeetingAuths) {
    // The first default entry wins. If no entry is marked, m_meetingAuth is left alone.
    if (auth.defaultAuth) {
      m_meetingAuth = auth;
      break;
    }
  }
  // 12, 13. The personal meeting id, meeting templates.
  m_bPmiDisabled = p->UserOption3Bit39();
  m_vecMeetingTemplates = p->GetMeetingTemplates();
  m_bMeetingTemplatesSupported = p->UserOption5Bit0();
  m_bTemplateOption4Bit33 = p->UserOption4Bit33();
  m_strTemplateLink = p->GetTemplateLinkWithoutId();
  // 14. Join regions.
  m_bAllowDenyRegionLocked = p->IsAllowDenyRegionLocked();
  m_bEnableAllowDenyJoinMeetingRegion = p->IsAllowDenyRegionOnByDefault();
  m_regionPolicy = p->GetRegionPolicy();
  // Just the type and the selection are kept as the saved policy; the full list of regions is an
  // offer and goes to m_vecOfferedJoinRegions below. GetDataFromJson refreshes the same two
  // members after it reads a policy.
  m_savedRegionPolicy.regionType = m_regionPolicy.regionType;
  m_savedRegionPolicy.selectedRegions = m_regionPolicy.selectedRegions;
  // An empty list from the account does not wipe the regions offered so far.
  if (!m_regionPolicy.totalRegions.empty()) {
    m_vecOfferedJoinRegions = m_regionPolicy.totalRegions;
  }
  // 15.
  m_bEnableFocusMode = false;
  // Starts off whatever the account says; a meeting JSON can turn it on later, provided the
  // account supports the control.
  m_bEnableHostDisableParticipantsVideo = false;
  m_bEnableHostReduceAudioBitRate = false;
  m_bEnableAltHostLaunchPoll = p->IsAltHostLaunchPollOnByDefault();
}

// Fills the part of the model that InitDataWithProfile does not set itself. It reads
// m_bChangingSetting, which must be right before the call: while a meeting is being changed, its
// summary template and chat choice are kept instead of being replaced by account defaults.
void CDuiSettingWnd::InitDefaultSettings(bool keepPmiChoice) {
  CAutoFunTrace trace(u"CDuiSettingWnd::InitDefaultSettings");
  CUserProfile* p = HostProfile();
  if (!p) {
    return;
  }
  // When this is true, the summary, query, chat and questions-and-answers switches, with their
  // blocked and saved flags, are not reset below. Locks and support flags are refreshed either
  // way.
  const bool b = IsPrivateModeRestricted();
  // 1. Recording.
  if (p->UserOption1Bit5()) {
    // With automatic recording on, exactly one of cloud and local is set: Bit30 picks cloud, and
    // its absence picks local.
    m_bAutoRecordingCloud = p->UserOption1Bit30();
    m_bAutoRecordingLocal = !m_bAutoRecordingCloud;
  } else {
    m_bAutoRecordingCloud = false;
    m_bAutoRecordingLocal = false;
  }
  // 2, 3. Tracking fields, audio.
  std::vector<TrackingField> vecFields;
  // If the account delivers no fields, the model keeps those it has, together with the values
  // entered in them.
  if (p->GetTrackingFields(vecFields) && !vecFields.empty()) {
    m_vecTrackingFields = vecFields;
  }
  m_bTelephonySupported = p->NotUserOption2Bit31();
  m_bThirdPartyAudioEnabled = p->IsEnableThirdPartyAudio();
  m_strThirdPartyAudio = p->GetThirdPartyAudio();
  // 4 to 7.
  m_bPublicEventSupported = IsPublicEventSupported();
  m_bEnableMeetingToPublicEvent = p->UserOption3Bit5();
  m_bMuteOnEntry = p->UserOption3Bit6();
  m_bAudioWatermarkSupported = IsAudioWatermarkSupported();
  m_bEnableAudioWatermark = p->UserOption5Bit24();
  m_bWatermarkSupported = IsWatermarkSupported();
  m_bEnableWatermark = p->UserOption6Bit27();
  // 8. The personal meeting id, unless the caller keeps the choice.
  if (!keepPmiChoice) {
    m_bUsePMI = p->UserOption3Bit8();
  }
  // 9, 10. The waiting room, the join link, unmute all.
  m_bSupportNewWaitingRoomJoinFlow = IsNewWaitingRoomJoinFlowSupported();
  // The support flag must be set before this line, as it decides which of the two account defaults
  // applies.
  m_bEnableWaitingRoom = m_bSupportNewWaitingRoomJoinFlow ? p->m_bIsEnableNewWaitingRoom
                                                          : p->IsWaitingRoomOnByDefault();
  m_bAddJoinUrlToLocation = p->NotUserOption3Bit14();
  m_bEnableUnmuteAll = p->UserOption3Bit51();
  // 11. The assistant.
  m_bAutoMeetingSummarySupported = IsAutoMeetingSummarySupported();
  m_bAutoMeetingQuerySupported = IsAutoMeetingQuerySupported();
  if (!b) {
    m_bEnableAutoMeetingSummary = p->UserOption7Bit14();
    m_bEnableAutoMeetingQuery = p->UserOption7Bit15();
    // The fresh defaults above make earlier blocked and saved states meaningless, so both sets of
    // flags start again.
    m_bSummaryBlocked = m_bQueryBlocked = false;
    m_bSummarySaved = m_bQuerySaved = false;
    m_bSavedSummary = m_bSavedQuery = false;
  }
  m_bAutoMeetingSummaryLocked = p->UserOption7Bit16();
  m_bAutoMeetingQueryLocked = p->UserOption7Bit17();
  // 12. Summary templates.
  m_bMeetingSummaryTemplateSupported =
      p->IsSupportMeetingSummaryTemplate() && ClientSupportsCapability48();
  m_bMeetingSummaryTemplateLocked = p->IsLockMeetingSummaryTemplate();
  m_strProfileDefaultTemplateId = p->GetDefaultMeetingSummaryTemplateId();
  m_strSummarySettingLink = p->GetMeetingSummarySettingLink();
  CONSOLE_LOG(2) << u"[InitDefaultSettings] meeting summary template defaultId="
                 << m_strProfileDefaultTemplateId << u" url length ="
                 << m_strSummarySettingLink.GetLength() << u" support="
                 << m_bMeetingSummaryTemplateSupported << u" lock="
                 << m_bMeetingSummaryTemplateLocked << u" changingSetting=" << m_bChangingSetting;
  m_strDefaultTemplateName.clear();
  m_bSummaryTemplatesLoaded = false;
  m_bSummaryTemplatesRequested = false;
  RaiseIconBatch();
  m_vecSummaryTemplates.clear();
  // A changed meeting keeps its own template id and name. For a new one the account default goes
  // in, and the name is cleared since it would belong to another id.
  if (!m_bChangingSetting) {
    m_strMeetingSummaryTemplateId = m_strProfileDefaultTemplateId;
    m_strMeetingSummaryTemplateName.clear();
  }
  // 13. Privileges: the last default entry wins.
  m_vecSummaryPrivileges = p->GetMeetingSummaryPrivilegeSettings();
  // There is no break, so with entries 1 and 3 both checked the id of entry 3 remains. If none is
  // checked, the earlier id stays.
  for (const SummaryPrivilegeSetting& s : m_vecSummaryPrivileges) {
    if (s.checked) {
      m_nMeetingSummaryPrivilegeId = s.attributeId;
    }
  }
  m_vecQueryPrivileges = p->GetMeetingQueryPrivilegeSettings();
  for (const QueryPrivilegeSetting& q : m_vecQueryPrivileges) {
    if (q.checked) {
      m_nMeetingQueryPrivilegeId = q.attributeId;
    }
  }
  // 14. Waiting-room user options: the first default one.
  m_vecWaitingRoomOptions = p->m_vecWaitingRoomOptions;
  m_bUseDefaultWaitingRoomOption = true;
  // Unlike the privilege loops above, this one stops at the first match.
  for (const WaitingRoomOptionItem& o : m_vecWaitingRoomOptions) {
    if (o.isDefault) {
      m_waitingRoomUserOption = o;
      m_strWaitingRoomUserOptionId = o.id;
      break;
    }
  }
  // 15, 16.
  m_bMeetingSummaryPrivilegeLocked = p->UserOption8Bit34();
  m_bMeetingQueryPrivilegeLocked = p->UserOption8Bit27();
  m_bEnableModerateUnmute = false;
  m_bPstnEnabled = p->IsEnablePSTN();
  m_bEnableE2ee = p->IsE2eeOnByDefault();
  // 17, 18. Data centres, the host's video and audio controls.
  m_vecKeyValOptions = p->GetKeyValOptions();
  m_bEnableRegionCustomization = p->UserOption3Bit38();
  m_bRegionCustomizationSupported = IsAdditionalDCRegionsSupported();
  m_vecDataCenterFromWeb = p->GetDataCenterFromWeb();
  m_bHostDisableParticipantsVideoSupported = p->UserOption5Bit19();
  m_bHostReduceAudioBitRateSupported = p->UserOption5Bit20();
  // 19. Meeting chat.
  m_bSupportMeetingCMC = IsMeetingCMCSupported();
  m_bMeetingCMCLocked = p->UserOption9Bit53();
  m_bMeetingChatChannelLocked = p->UserOption7Bit24();
  // The enable flag needs m_bSupportMeetingCMC from above: an account default of on has no effect
  // where chat is unsupported.
  if (!b) {
    m_bMeetingChatBlocked = m_bMeetingChatSaved = m_bSavedMeetingChat = false;
    if (!m_bChangingSetting) {
      m_bEnableMeetingCMC = m_bSupportMeetingCMC && p->IsMeetingCMCOnByDefault();
    }
  }
  m_nCMCSupportUserType = p->GetCMCFeatureUserType();
  // The three offers are tied to chat support, so none of them is made when m_bSupportMeetingCMC
  // is false.
  m_bChatSameOrgInviteesOffered = m_bSupportMeetingCMC && p->UserOption8Bit53();
  m_bChatSameOrgUsersOffered = m_bSupportMeetingCMC && p->UserOption8Bit54();
  m_bChatAllUsersOffered = m_bSupportMeetingCMC && p->UserOption8Bit55();
  // 20. Private mode.
  m_bPrivateModeSupported = IsCapability43OptionSupported();
  m_bPrivateModeForced = p->UserOption6Bit43();
  // A forced mode overrides the account default; GetDataFromJson applies the same rule to a
  // meeting's value.
  m_bEnablePrivateMode = m_bPrivateModeForced || p->UserOption8Bit40();
  // 21. Questions and answers.
  if (!b) {
    m_bEnableMeetingQA = p->IsMeetingQAOnByDefault();
    m_bQABlocked = m_bQASaved = m_bSavedQA = false;
  }
  CONSOLE_LOG(2) << u"[CMC] src=InitDataWithPBUserPofile changing=" << m_bChangingSetting
                 << u" support=" << m_bSupportMeetingCMC << u" enable=" << m_bEnableMeetingCMC
                 << u" lock=" << m_bMeetingCMCLocked << u" lockChannel="
                 << m_bMeetingChatChannelLocked << u" supportPmiCmc=" << p->IsSupportPMIWithCMC()
                 << u" supportJbhPmiCmc=" << p->IsSupportJBHPMIWithCMC();
}
