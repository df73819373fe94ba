// The setting model's JSON forms: reading a meeting JSON, writing the setting JSON, comparing
// two setting texts, and the saved defaults in "defaultSetting.json".
#include <exception>

#include <dui/Controls.h>

#include "SettingJsonRead.h"
#include "common/AtomicFile.h"
#include "common/AutoFunTrace.h"
#include "common/JsonText.h"
#include "common/PathApi.h"
#include "common/RegSettings.h"
#include "common/WLog.h"
#include "scheduler/GlobalInfo.h"
#include "scheduler/SharedFunctions.h"
#include "settings/DuiSettingWnd.h"

using namespace settingjson;

namespace {

// Moves the setting model to and from JSON text, compares two such texts and keeps a small
// defaults file. Reading and writing share one document, m_jsonRoot: a parsed text replaces it,
// GetDataFromJson takes from it what the account's locks allow, and WriteModel writes the model
// over it, so keys it does not handle survive a round trip. Comparison works on values of its own
// and leaves the document alone. SaveDefaultSetting starts an empty document, writes the model and
// stores a few of its members; LoadSavedSettings reads them back.
const char16_t kPluginKey[] = u"SOFTWARE\\Tovi\\OutlookPlugin";

// Parses UTF-16 text into a fresh value; only an object is a setting text.
bool ParseObject(const W& text, Json::Value& out) {
  // Parsing goes into a local value, so a failed parse leaves out exactly as the caller set it.
  // SaveDefaultSetting depends on that.
  Json::Value root;
  if (text.IsEmpty() || !ParseJsonTextW(text, root) || !root.isObject()) {
    return false;
  }
  out.swap(root);
  return true;
}

// Writes all five members of each field, in list order. StructuredEqual compares tracking fields
// by position, so this order matters to the comparison.
Json::Value TrackingFieldsJson(const std::vector<TrackingField>& vec) {
  Json::Value array(Json::arrayValue);
  for (const TrackingField& f : vec) {
    Json::Value e(Json::objectValue);
    e["id"] = Utf8(f.id);
    e["mtValue"] = Utf8(f.mtValue);
    e["trackingField"] = Utf8(f.trackField);
    e["trackingValue"] = Utf8(f.trackValue);
    e["required"] = f.required;
    array.append(e);
  }
  return array;
}

}  // namespace

// Replaces the whole shared document, but only after a successful parse; otherwise the old one
// stays and the caller gets false. Empty text fails without a log line, since it just means there
// is nothing to read.
bool CDuiSettingWnd::ParseIntoDocument(const W& text, const char16_t* szWho) {
  Json::Value root;
  if (!ParseObject(text, root)) {
    if (!text.IsEmpty()) {
      CONSOLE_LOG(0) << szWho << u" the text is not a JSON object; nothing changes";
    }
    return false;
  }
  m_jsonRoot.swap(root);
  return true;
}

// ---- Reading a meeting JSON ----

void CDuiSettingWnd::GetDataFromJson(const W& text, bool personalMeetingJson) {
  // Account defaults must be in the model before this runs: a key that is absent or locked mostly
  // leaves its member as it is. The steps also depend on each other, so their order matters; the
  // passcode step needs the join-before-host value, and the dial-in step needs the corrected audio
  // option.
  CAutoFunTrace trace(u"CDuiSettingWnd::GetDataFromJson");
  if (!ParseIntoDocument(text, u"CDuiSettingWnd::GetDataFromJson")) {
    return;
  }
  if (!g_pGlobalInfo) {
    return;
  }
  // This refers to m_jsonRoot itself, so nothing called during the read may replace the document.
  const Json::Value& d = m_jsonRoot;
  W strDocHostId;
  IfString(d, "hostId", strDocHostId);
  // Locks and defaults below come from the profile of the host named in the document, not from
  // HostProfile().
  CUserProfile* p = g_pGlobalInfo->GetUserProfile(strDocHostId);
  if (!p) {
    return;
  }
  // 3. The personal meeting id.
  if (p->IsUsePMILocked() || m_bPmiDisabled) {
    // The meeting's value is set aside in its own member, while m_bUsePMI keeps the account's
    // choice, or goes off when the personal meeting id is disabled.
    IfBool(d, "usePMI", m_bUsePMILockedValue);
    if (m_bPmiDisabled) {
      m_bUsePMI = false;
    }
  } else {
    IfBool(d, "usePMI", m_bUsePMI);
  }
  // 4. The host.
  if (const Json::Value* pFor = Member(d, "scheduleFor")) {
    // A value that is not a string counts as an empty address. For a known address the host id and
    // personal meeting id are taken from the schedule-for list, matched without regard to case.
    m_hostInfo.email = pFor->isString() ? Wide(pFor->asString()) : W();
    if (!m_hostInfo.email.IsEmpty()) {
      for (const HostInfo& h : m_vecScheduleForUsers) {
        if (h.email.CompareNoCase(m_hostInfo.email) == 0) {
          m_hostInfo.hostId = h.hostId;
          m_hostInfo.pmi = h.pmi;
          break;
        }
      }
    }
  } else if (m_bChangingSetting || m_bUsePMI) {
    // Without scheduleFor the host is worked out from hostId. The old host is cleared first, so a
    // meeting of the signed-in user ends with an empty m_hostInfo.
    ClearScheduleForUser(m_hostInfo);
    CUserProfile* pSignedIn = SignedInProfile();
    if (!pSignedIn) {
      return;
    }
    // A different host id means the meeting belongs to someone the user schedules for; the list
    // supplies that person's address and personal meeting id.
    if (!strDocHostId.IsEmpty() && strDocHostId != pSignedIn->GetHostId()) {
      for (const HostInfo& h : m_vecScheduleForUsers) {
        if (h.hostId == strDocHostId) {
          m_hostInfo.email = h.email;
          m_hostInfo.hostId = h.hostId;
          m_hostInfo.pmi = h.pmi;
          m_strHostPmiShown = h.pmi;
          break;
        }
      }
    }
  } else if (!IsOwnerAScheduleForUser()) {
    ClearScheduleForUser(m_hostInfo);
  }
  // 5. Video.
  if (!p->IsHostVideoLocked()) {
    // The pattern for lockable options: under a lock the meeting's value is ignored and the
    // account default already in the model stands.
    IfBool(d, "enableHostVideo", m_bEnableHostVideo);
  }
  if (!p->IsParticipantsVideoLocked()) {
    IfBool(d, "enableParticipantsVideo", m_bEnableParticipantsVideo);
  }
  // 6. Audio.
  if (!p->IsAudioOptionLocked()) {
    IfInt(d, "audioOption", m_nAudioOption);
    IfInt(d, "tspAudioOption", m_nTspAudioOption);
  } else if (m_nTspAccountCount == 2) {
    // Under an audio lock one exception remains: with exactly two telephony-service accounts the
    // meeting's option is taken unless it is 0 or 3. A 4 is accepted, while a 3 leaves the model's
    // value.
    int nTsp = 0;
    if (IfInt(d, "tspAudioOption", nTsp) && nTsp != 0 && nTsp != 3) {
      m_nTspAudioOption = nTsp;
    }
  }
  IfString(d, "thirdPartyAudio", m_strThirdPartyAudio);
  // 7. The waiting room.
  if (IsNewWaitingRoomJoinFlowSupported()) {
    if (!p->m_bIsLockNewWaitingRoom) {
      IfBool(d, "supportNewWaitingRoomJoinFlow", m_bSupportNewWaitingRoomJoinFlow);
      IfBool(d, "enableNewWaitingRoom", m_bEnableWaitingRoom);
    }
    int nType = 0;
    // The sub-option has a lock of its own, apart from the waiting room's. A 1 stays 1 and any
    // other number becomes 2, so the model holds just these two after a read.
    if (!p->m_bIsLockNewWRSubOptions && IfInt(d, "waitingRoomScheduleType", nType)) {
      m_nWaitingRoomScheduleType = nType == 1 ? 1 : 2;
    }
  } else if (!p->IsWaitingRoomLocked()) {
    const Json::Value* pEnable = Member(d, "enableWaitingRoom");
    const Json::Value* pSupport = Member(d, "supportWaitingRoom");
    // An explicit false in supportWaitingRoom makes enableWaitingRoom meaningless. Then, or when
    // the value is missing or not a boolean, the account default is used; the model's present
    // value is not kept.
    const bool bSupportOff = pSupport && pSupport->isBool() && !pSupport->asBool();
    m_bEnableWaitingRoom = (pEnable && pEnable->isBool() && !bSupportOff)
                               ? pEnable->asBool()
                               : p->IsWaitingRoomOnByDefault();
  }
  // 8. Join before host, mute on entry.
  if (!p->IsJoinBeforeHostLocked()) {
    IfBool(d, "enableJBH", m_bEnableJBH);
    IfInt(d, "jbhPriorTime", m_nJbhPriorTime);
  }
  if (!p->IsMuteOnEntryLocked()) {
    IfBool(d, "muteOnEntry", m_bMuteOnEntry);
  }
  // 9. The passcode.
  if (m_bChangingSetting || m_bUsePMI || m_nOpenReason != 0) {
    // Outside the cases tested above, the passcode that InitDataWithProfile may have generated
    // stays. Inside them it is dropped, so that the meeting's own passcode, or none, takes its
    // place.
    m_strMeetingPassword.clear();
    W strPassword;
    const bool bHasPassword = IfString(d, "meetingPassword", strPassword);
    // The document has no switch for the passcode: a non-empty text means on. The locks below may
    // then override this.
    m_bEnablePassword = bHasPassword && !strPassword.IsEmpty();
    if (!m_bUsePMI && p->IsPasswordLocked()) {
      m_bEnablePassword = p->IsPasswordOnByDefault();
    } else if (m_bUsePMI && p->IsPMIPasswordLocked()) {
      // A locked personal-meeting passcode is on if the account default is on. With the default
      // off, it goes off without Bit45; with Bit45, join before host forces it on, and otherwise
      // the meeting's own state stays. That is why join before host is read earlier.
      if (p->IsPMIPasswordOnByDefault()) {
        m_bEnablePassword = true;
      } else if (!p->UserOption2Bit45()) {
        m_bEnablePassword = false;
      } else if (m_bEnableJBH) {
        m_bEnablePassword = true;
      }
    }
    // A lock can turn the passcode off although the document carries one; the text is then not
    // taken over.
    if (m_bEnablePassword) {
      m_strMeetingPassword = strPassword;
    }
  }
  // 10. Audio consistency.
  if (m_nAudioOption == 3 && !m_bThirdPartyAudioEnabled) {
    m_nAudioOption = 2;
  }
  if (m_strThirdPartyAudio.IsEmpty()) {
    m_strThirdPartyAudio = p->GetThirdPartyAudio();
  }
  // This must follow the third-party test, because the two chain: option 3 without third-party
  // audio becomes 2, and 2 without telephony becomes 1.
  if (m_nAudioOption == 2 && !m_bTelephonySupported) {
    m_nAudioOption = 1;
  }
  // Telephony-service options 4 and 5 both fall back to 3 when telephony is not supported. This
  // also catches a 4 taken under the audio lock above.
  if (m_bEnableTSP && !m_bTelephonySupported &&
      (m_nTspAudioOption == 4 || m_nTspAudioOption == 5)) {
    m_nTspAudioOption = 3;
  }
  // 11. The personal meeting id shown.
  m_strHostPmiShown =
      (!m_hostInfo.email.IsEmpty() && !m_hostInfo.pmi.IsEmpty()) ? m_hostInfo.pmi : p->GetPmi();
  // 12. Signed-in users.
  const Json::Value* pAuth = Member(d, "meetingAuth");
  const bool bAuthObject = pAuth && pAuth->isObject();
  if (!m_bSignedInUsersLocked) {
    PresentBool(d, "isSignedInUsersMeetingOn", m_bSignedInUsersOnly);
    // The authentication details are read after the switch, since they are taken only if the
    // meeting leaves the switch on.
    if (m_bSignedInUsersOnly && bAuthObject) {
      IfString(*pAuth, "authId", m_meetingAuth.authId);
      IfString(*pAuth, "authName", m_meetingAuth.authName);
      PresentInt(*pAuth, "authType", m_meetingAuth.authType);
      IfString(*pAuth, "authDomain", m_meetingAuth.authDomain);
    }
  } else if (m_bChangingSetting || m_bUsePMI) {
    bool bOn = false;
    // Under the lock the switch itself does not move. The meeting's authentication choice is taken
    // only when both the account and the document have the option on.
    if (m_bSignedInUsersOnly && bAuthObject && PresentBool(d, "isSignedInUsersMeetingOn", bOn) &&
        bOn) {
      IfString(*pAuth, "authId", m_meetingAuth.authId);
      IfString(*pAuth, "authName", m_meetingAuth.authName);
      PresentInt(*pAuth, "authType", m_meetingAuth.authType);
    }
  }
  // 13. Watermarks, recording, public event.
  if (!p->IsAudioWatermarkLocked()) {
    PresentBool(d, "enableAudioWatermark", m_bEnableAudioWatermark);
  }
  if (!p->IsWatermarkLocked()) {
    PresentBool(d, "enableWatermark", m_bEnableWatermark);
  }
  if (!p->IsAutoRecordingLocked()) {
    PresentBool(d, "enableAutoRecordingLocal", m_bAutoRecordingLocal);
    PresentBool(d, "enableAutoRecordingCloud", m_bAutoRecordingCloud);
  }
  // The double negation means: take the value when a meeting is being changed or when it does not
  // use the personal meeting id. A new meeting on the personal meeting id keeps the account
  // default.
  if (!p->IsMeetingToPublicEventLocked() && !(!m_bChangingSetting && m_bUsePMI)) {
    PresentBool(d, "enableMeetingToPublicEvent", m_bEnableMeetingToPublicEvent);
  }
  // 14. Alternate hosts, tracking fields.
  if (const Json::Value* pHosts = Member(d, "alternateHosts")) {
    // The list is replaced, not merged. A document without the key keeps the present list.
    m_vecAlternateHosts = Strings(*pHosts);
  }
  if (const Json::Value* pFields = Member(d, "trackingFields")) {
    LoadTrackingValues(*pFields);
  }
  // 15. Dial-in countries.
  if (const Json::Value* pDial = Member(d, "availableDialinCountry");
      pDial && m_nAudioOption != 1) {
    // Not reached for audio option 1, as settled by the consistency step above. The members are
    // taken one by one, so a missing one keeps its account value.
    IfString(*pDial, "hash", m_dialinCountry.hash);
    PresentBool(*pDial, "includedTollfree", m_dialinCountry.includedTollfree);
    if (const Json::Value* pSel = Member(*pDial, "selectedCountries")) {
      m_dialinCountry.selectedCountries = Strings(*pSel);
    }
    if (const Json::Value* pAll = Member(*pDial, "allCountries")) {
      m_dialinCountry.allCountries = Strings(*pAll);
    }
  }
  // 16. Join regions.
  if (!p->IsAllowDenyRegionLocked()) {
    PresentBool(d, "enableAllowDenyJoinMeetingRegion", m_bEnableAllowDenyJoinMeetingRegion);
    if (const Json::Value* pPolicy = Member(d, "RegionPolicy")) {
      PresentInt(*pPolicy, "regionType", m_regionPolicy.regionType);
      // An empty or malformed code list does not clear the selection; the codes from the account
      // or an earlier read remain.
      if (const Json::Value* pCodes = Member(*pPolicy, "regionCodes");
          pCodes && pCodes->isArray() && pCodes->size() > 0) {
        m_regionPolicy.selectedRegions = Strings(*pCodes);
      }
      // Keeps the saved policy in step with the live one after the meeting's values are in.
      m_savedRegionPolicy.regionType = m_regionPolicy.regionType;
      m_savedRegionPolicy.selectedRegions = m_regionPolicy.selectedRegions;
    }
  }
  // 17. Language, data-centre regions.
  PresentString(d, "language", m_strLanguage);
  PresentBool(d, "enableRegionCustomization", m_bEnableRegionCustomization);
  // Cleared before the key is looked up, so a document without it means no additional regions,
  // unlike alternateHosts above.
  m_vecAdditionalDCRegions.clear();
  if (const Json::Value* pRegions = Member(d, "additionalDCRegions")) {
    m_vecAdditionalDCRegions = Strings(*pRegions);
  }
  // 18. Unmute.
  PresentBool(d, "enableUnmuteAll", m_bEnableUnmuteAll);
  if (!p->IsModerateUnmuteLocked()) {
    PresentBool(d, "enableModerateUnmute", m_bEnableModerateUnmute);
  }
  // 19. The assistant.
  if (!m_bAutoMeetingSummaryLocked) {
    IfBool(d, "enableAutoMeetingSummary", m_bEnableAutoMeetingSummary);
  }
  if (!m_bAutoMeetingQueryLocked) {
    IfBool(d, "enableAutoMeetingQuery", m_bEnableAutoMeetingQuery);
  }
  if (!m_bMeetingSummaryPrivilegeLocked) {
    IfInt(d, "meetingSummaryPrivilegeId", m_nMeetingSummaryPrivilegeId);
  }
  if (!m_bMeetingQueryPrivilegeLocked) {
    IfInt(d, "meetingQueryPrivilegeId", m_nMeetingQueryPrivilegeId);
  }
  // 20. The summary template.
  W strSummaryId;
  if (IfString(d, "meetingSummaryTemplateId", strSummaryId)) {
    CONSOLE_LOG(2) << u"[GetDataFromJson] meetingSummaryTemplateId=" << strSummaryId
                   << u" changingSetting=" << m_bChangingSetting;
    // For a new meeting an empty id must not erase the default template set by
    // InitDefaultSettings. While a meeting is being changed, empty is a real choice and is stored.
    if (!strSummaryId.IsEmpty() || m_bChangingSetting) {
      m_strMeetingSummaryTemplateId = strSummaryId;
    }
  }
  IfString(d, "meetingSummaryTemplateName", m_strMeetingSummaryTemplateName);
  // 21. The waiting-room user option.
  IfBool(d, "useDefaultWaitingRoomOption", m_bUseDefaultWaitingRoomOption);
  if (const Json::Value* pOption = Member(d, "waitingRoomUserOption");
      pOption && pOption->isObject()) {
    // An option object without a readable id clears the id; a document without the object leaves
    // it as it is.
    if (!IfString(*pOption, "id", m_strWaitingRoomUserOptionId)) {
      m_strWaitingRoomUserOptionId.clear();
    }
  }
  // 22. End-to-end encryption.
  bool bE2ee = false;
  if (PresentBool(d, "enableE2ee", bE2ee)) {
    // Under the lock the account default replaces the meeting's value, but only if the document
    // has the key; without it the model is not touched.
    m_bEnableE2ee = p->IsE2eeLocked() ? p->IsE2eeOnByDefault() : bE2ee;
  }
  // 23. The meeting template.
  if (const Json::Value* pTemplate = Member(d, "meetingTemplate");
      pTemplate && !(m_bTemplateOption4Bit33 && !m_bMeetingTemplatesSupported)) {
    W strId;
    // Name and type are read only together with a non-empty id, so they cannot be attached to the
    // template that was there before.
    if (IfString(*pTemplate, "templateId", strId) && !strId.IsEmpty()) {
      m_strTemplateId = strId;
      IfString(*pTemplate, "templateName", m_strTemplateName);
      PresentInt(*pTemplate, "templateType", m_nTemplateType);
    }
  }
  if (!m_strTemplateId.IsEmpty()) {
    // The combo index is the list position plus 3, so the template at position 0 gets index 3. A
    // template missing from the list leaves the index unchanged.
    for (size_t i = 0; i < m_vecMeetingTemplates.size(); ++i) {
      if (m_vecMeetingTemplates[i].templateId.CompareNoCase(m_strTemplateId) == 0) {
        m_nTemplateComboIndex = static_cast<int>(i) + 3;
      }
    }
  }
  // 24. Meeting chat.
  m_bSupportMeetingCMC = IsMeetingCMCSupported();
  CUserProfile* pSignedIn = SignedInProfile();
  // For a personal meeting whose signed-in user has the matching chat support, the document's chat
  // support flag and enable value are both passed over.
  const bool bSkipChat = personalMeetingJson && pSignedIn && pSignedIn->IsSupportPMIWithCMC();
  if (!bSkipChat) {
    bool bSupport = true;
    // The document can take chat support away but cannot grant it: a true here leaves the result
    // of IsMeetingCMCSupported as it is.
    if (IfBool(d, "isSupportMeetingCMC", bSupport) && !bSupport) {
      m_bSupportMeetingCMC = false;
    }
  }
  // Must come after support is settled. Under the lock the account default applies, and only where
  // chat is supported.
  if (m_bMeetingCMCLocked) {
    m_bEnableMeetingCMC = m_bSupportMeetingCMC && p->IsMeetingCMCOnByDefault();
  } else if (!bSkipChat) {
    IfBool(d, "enableMeetingCMC", m_bEnableMeetingCMC);
  }
  CONSOLE_LOG(2) << u"[CMC] src=GetDataFromJson support=" << m_bSupportMeetingCMC << u" enable="
                 << m_bEnableMeetingCMC << u" lock=" << m_bMeetingCMCLocked << u" skip="
                 << bSkipChat;
  PresentInt(d, "CMCSupportUserType", m_nCMCSupportUserType);
  // 25. Private mode.
  bool bPrivate = false;
  if (PresentBool(d, "enablePrivateMode", bPrivate)) {
    // A meeting that asks for false still gets private mode when the account forces it.
    m_bEnablePrivateMode = bPrivate || m_bPrivateModeForced;
  }
  // 26. Alternate-host polls, focus mode, the host's video and audio controls.
  if (!p->IsAltHostLaunchPollLocked()) {
    PresentBool(d, "enableAltHostLuanchPoll", m_bEnableAltHostLaunchPoll);
  }
  PresentBool(d, "enableFocusMode", m_bEnableFocusMode);
  if (m_bHostDisableParticipantsVideoSupported) {
    PresentBool(d, "enableHostDisableParticipantsVideo", m_bEnableHostDisableParticipantsVideo);
  }
  if (m_bHostReduceAudioBitRateSupported) {
    PresentBool(d, "enableHostReduceAudioBitRate", m_bEnableHostReduceAudioBitRate);
  }
  // 27. Questions and answers.
  if (p->IsMeetingQALocked()) {
    // Unlike most locks here, this one writes the account default again and does not just skip the
    // read.
    m_bEnableMeetingQA = p->IsMeetingQAOnByDefault();
  } else {
    IfBool(d, "EnableMeetingQA", m_bEnableMeetingQA);
  }
  // 28. The master event.
  if (p->IsOps1Bit13Set()) {
    PresentString(d, "meetingMasterEventId", m_strMeetingMasterEventId);
  }
}

// Fills values into the fields the account defined and never adds a field. Both the meeting JSON
// and the saved defaults come through here, so an id the account no longer has is dropped
// silently.
void CDuiSettingWnd::LoadTrackingValues(const Json::Value& array) {
  CAutoFunTrace trace(u"CDuiSettingWnd::LoadTrackingValues");
  if (!array.isArray()) {
    return;
  }
  for (const Json::Value& e : array) {
    W strId;
    W strValue;
    // An entry needs both id and value as strings; an incomplete one is skipped and the rest are
    // still read.
    if (!IfString(e, "id", strId) || !IfString(e, "mtValue", strValue)) {
      continue;
    }
    for (TrackingField& f : m_vecTrackingFields) {
      if (f.id == strId) {
        f.mtValue = strValue;
      }
    }
  }
}

// ---- Writing the setting JSON ----

bool CDuiSettingWnd::WriteModel(bool bFormatOnly) {
  // Writes in place over the shared document. With bFormatOnly a smaller set of keys is written,
  // but keys that an earlier read or write left in the document stay and appear in the result too.
  Json::Value& d = m_jsonRoot;
  // SaveDefaultSetting leaves a null document here on purpose; it becomes an empty object before
  // the first key is set.
  if (!d.isObject()) {
    d = Json::Value(Json::objectValue);
  }
  const bool bAll = !bFormatOnly;
  d["enableHostVideo"] = m_bEnableHostVideo;
  d["enableParticipantsVideo"] = m_bEnableParticipantsVideo;
  // Exactly one of the two audio keys remains. The other is removed because a loaded document may
  // still carry it from a different account setup.
  if (m_bEnableTSP) {
    d["tspAudioOption"] = m_nTspAudioOption;
    d.removeMember("audioOption");
  } else {
    d["audioOption"] = m_nAudioOption;
    d.removeMember("tspAudioOption");
  }
  if (bAll) {
    d["enableUnmuteAll"] = m_bEnableUnmuteAll;
    // An unsupported feature is written as false even when the model's switch is on.
    d["enableAutoMeetingSummary"] = m_bAutoMeetingSummarySupported && m_bEnableAutoMeetingSummary;
    // Zero and negative ids mean there is nothing to write; a value already in the document is
    // then left there.
    if (m_nMeetingSummaryPrivilegeId > 0) {
      d["meetingSummaryPrivilegeId"] = m_nMeetingSummaryPrivilegeId;
    }
    if (m_bMeetingSummaryTemplateSupported) {
      // The template chosen in the combo, when it has the list.
      OnMeetingSummaryTemplateChosen();
      d["meetingSummaryTemplateId"] = Utf8(m_strMeetingSummaryTemplateId);
      CONSOLE_LOG(2) << u"[SaveDataToJson] meetingSummaryTemplateId="
                     << m_strMeetingSummaryTemplateId << u" name="
                     << m_strMeetingSummaryTemplateName;
    } else {
      // Removes an id that a loaded meeting may have brought along, so it is not passed on where
      // templates are unsupported.
      d.removeMember("meetingSummaryTemplateId");
    }
    d["enableAutoMeetingQuery"] = m_bAutoMeetingQuerySupported && m_bEnableAutoMeetingQuery;
    if (m_nMeetingQueryPrivilegeId > 0) {
      d["meetingQueryPrivilegeId"] = m_nMeetingQueryPrivilegeId;
    }
    d["enableModerateUnmute"] = m_bEnableModerateUnmute;
    d["enableAltHostLuanchPoll"] = m_bEnableAltHostLaunchPoll;
    d["enableFocusMode"] = m_bEnableFocusMode;
    d["enableHostDisableParticipantsVideo"] = m_bEnableHostDisableParticipantsVideo;
    d["enableHostReduceAudioBitRate"] = m_bEnableHostReduceAudioBitRate;
    d["isSupportMeetingCMC"] = m_bSupportMeetingCMC;
    d["enableMeetingCMC"] = m_bEnableMeetingCMC;
    d["CMCSupportUserType"] = m_nCMCSupportUserType;
    d["useDefaultWaitingRoomOption"] = m_bUseDefaultWaitingRoomOption;
    if (!m_strWaitingRoomUserOptionId.IsEmpty()) {
      ObjectMember(d, "waitingRoomUserOption")["id"] = Utf8(m_strWaitingRoomUserOptionId);
    }
    d["enableE2ee"] = m_bEnableE2ee;
    d["enablePrivateMode"] = m_bEnablePrivateMode;
  }
  bool bFirst = false;
  bool bSecond = false;
  GetAutoRecordingSupport(bFirst, bSecond);
  // Without either kind of support no recording key is written, so values from a loaded document
  // pass through unchanged.
  if (bFirst || bSecond) {
    d["enableAutoRecordingMtgLevelFirst"] = true;
    d["enableAutoRecordingLocal"] = m_bAutoRecordingLocal;
    d["enableAutoRecordingCloud"] = m_bAutoRecordingCloud;
  }
  if (bAll && m_bPublicEventSupported) {
    d["enableMeetingToPublicEvent"] = m_bEnableMeetingToPublicEvent;
  }
  if (m_nAudioOption == 3) {
    d["thirdPartyAudio"] = Utf8(m_strThirdPartyAudio);
  }
  d["enableWaitingRoom"] = m_bEnableWaitingRoom;
  if (bAll) {
    // Tells a later read that enableWaitingRoom counts: GetDataFromJson falls back to the account
    // default when this key is false.
    d["supportWaitingRoom"] = true;
  }
  d["enableJBH"] = m_bEnableJBH;
  if (bAll) {
    d["jbhPriorTime"] = m_nJbhPriorTime;
  }
  if (ClientSupportsMuteOnEntry()) {
    d["muteOnEntry"] = m_bMuteOnEntry;
  }
  // The key is written even without a passcode, as an empty string. GetDataFromJson reads that as
  // off, and the Typed check in IsSettingChanged needs a string on both sides.
  d["meetingPassword"] =
      (m_bEnablePassword && !m_strMeetingPassword.IsEmpty()) ? Utf8(m_strMeetingPassword) : "";
  d["usePMI"] = m_bUsePMI;
  if (bAll) {
    if (!m_hostInfo.email.IsEmpty()) {
      d["scheduleFor"] = Utf8(m_hostInfo.email);
    } else {
      // The document may still name the previous host; without the removal the meeting would stay
      // assigned to that person.
      d.removeMember("scheduleFor");
    }
  }
  CUserProfile* pHost = HostProfile();
  // By now part of the document has been changed already. The false tells the callers not to turn
  // it into text.
  if (!pHost) {
    return false;
  }
  const bool bProto = pHost->GetPBUserProfile() != nullptr;
  if (bProto && !m_vecTrackingFields.empty()) {
    d["trackingFields"] = TrackingFieldsJson(m_vecTrackingFields);
  }
  if ((bProto || bFormatOnly) && IsSignedInUsersSupported()) {
    d["isSignedInUsersMeetingOn"] = m_bSignedInUsersOnly;
    // An authType of -1 marks that no authentication is chosen, so no meetingAuth object is
    // written for it.
    if (m_bSignedInUsersOnly && m_meetingAuth.authType != -1) {
      Json::Value auth(Json::objectValue);
      auth["authId"] = Utf8(m_meetingAuth.authId);
      auth["authName"] = Utf8(m_meetingAuth.authName);
      auth["authType"] = m_meetingAuth.authType;
      auth["authDomain"] = Utf8(m_meetingAuth.authDomain);
      d["meetingAuth"] = auth;
    }
  }
  if (bProto && IsAudioWatermarkSupported()) {
    d["enableAudioWatermark"] = m_bEnableAudioWatermark;
  }
  if (bProto && IsWatermarkSupported()) {
    d["enableWatermark"] = m_bEnableWatermark;
  }
  if (bAll) {
    d["enableRegionCustomization"] = m_bEnableRegionCustomization;
    d["additionalDCRegions"] = StringArray(m_vecAdditionalDCRegions);
    if (!m_bUsePMI && IsE2eeSupported()) {
      d["enableE2ee"] = m_bEnableE2ee;
    }
    if (ClientSupportsAlternateHosts()) {
      d["alternateHosts"] = StringArray(m_vecAlternateHosts);
    }
    d["enableAllowDenyJoinMeetingRegion"] = m_bEnableAllowDenyJoinMeetingRegion;
    Json::Value policy(Json::objectValue);
    policy["regionCodes"] = StringArray(m_regionPolicy.selectedRegions);
    policy["regionType"] = m_regionPolicy.regionType;
    d["RegionPolicy"] = policy;
  }
  if (IsDialinCountrySupported()) {
    Json::Value dial(Json::objectValue);
    dial["hash"] = Utf8(m_dialinCountry.hash);
    dial["includedTollfree"] = m_dialinCountry.includedTollfree;
    dial["selectedCountries"] = StringArray(m_dialinCountry.selectedCountries);
    d["availableDialinCountry"] = dial;
  }
  d["language"] = Utf8(m_strLanguage);
  if (bAll) {
    Json::Value tmpl(Json::objectValue);
    tmpl["templateId"] = Utf8(m_strTemplateId);
    tmpl["templateName"] = Utf8(m_strTemplateName);
    tmpl["templateType"] = m_nTemplateType;
    d["meetingTemplate"] = tmpl;
    d["supportNewWaitingRoomJoinFlow"] = m_bSupportNewWaitingRoomJoinFlow;
    // The same model value goes into this key and into enableWaitingRoom, one for each join flow
    // that GetDataFromJson can read.
    d["enableNewWaitingRoom"] = m_bEnableWaitingRoom;
    d["waitingRoomScheduleType"] = m_nWaitingRoomScheduleType;
    if (pHost->IsOps1Bit13Set()) {
      d["meetingMasterEventId"] = Utf8(m_strMeetingMasterEventId);
    }
    if (IsMeetingQASupported()) {
      d["EnableMeetingQA"] = m_bEnableMeetingQA;
    }
  } else {
    // This key is written in the format-only text alone. SaveDefaultSetting, which uses the full
    // form, therefore adds it by hand.
    d["addJoinUrlToLocation"] = m_bAddJoinUrlToLocation;
  }
  return true;
}

// Produces the full setting text. If the host profile is missing or JSON code throws, out keeps
// its former content, so a caller that must notice failure should pass an empty string.
void CDuiSettingWnd::SaveDataToJson(W& out) {
  CAutoFunTrace trace(u"CDuiSettingWnd::SaveDataToJson");
  try {
    if (WriteModel(false)) {
      out = WriteCompactJsonW(m_jsonRoot);
    }
  } catch (const std::exception& e) {
    CONSOLE_LOG(0) << u"CDuiSettingWnd::SaveDataToJson failed: " << e.what();
  }
}

// The format-only counterpart of SaveDataToJson. It works on the same document and leaves out
// untouched on failure in the same way.
void CDuiSettingWnd::FormatSettings2JsonStr(W& out) {
  CAutoFunTrace trace(u"CDuiSettingWnd::FormatSettings2JsonStr");
  try {
    if (WriteModel(true)) {
      out = WriteCompactJsonW(m_jsonRoot);
    }
  } catch (const std::exception& e) {
    CONSOLE_LOG(0) << u"CDuiSettingWnd::FormatSettings2JsonStr failed: " << e.what();
  }
}

// ---- Comparing two setting texts ----

namespace {

// The kinds differ mainly in how they treat a missing key. Typed calls it a difference, even when
// both sides lack it; Presence wants the key on both sides or on neither; BothPresent ignores the
// key unless both have it. Number starts both sides from 0, and SummaryTemplate treats missing as
// an empty string.
enum class ECheck { Typed, Number, Presence, BothPresent, SummaryTemplate };

struct CompareKey {
  const char* szKey;
  ECheck kind;
  Json::ValueType type;  // for Typed (and thirdPartyAudio: both strings)
};

// A value that PresentInt does not deliver counts as 0. Texts that both lack audioOption, as with
// telephony-service accounts, are therefore equal in it.
bool NumberEqual(const Json::Value& a, const Json::Value& b, const char* szKey) {
  int nA = 0;
  int nB = 0;
  PresentInt(a, szKey, nA);
  PresentInt(b, szKey, nB);
  return nA == nB;
}

// The return value says whether the key exists, not whether it is a string: a number under the key
// gives true with an empty out. The output is assigned in every case.
bool StringAt(const Json::Value& v, const char* szKey, std::string& out) {
  const Json::Value* p = Member(v, szKey);
  out = p && p->isString() ? p->asString() : std::string();
  return p != nullptr;
}

// Order counts: DE, FR and FR, DE are different lists. If just one side is an array they differ;
// if neither is, the values are compared directly.
bool StringListsEqual(const Json::Value& a, const Json::Value& b) {
  if (!a.isArray() || !b.isArray()) {
    return !a.isArray() && !b.isArray() && a == b;
  }
  if (a.size() != b.size()) {
    return false;
  }
  for (Json::ArrayIndex i = 0; i < a.size(); ++i) {
    if (!(a[i] == b[i])) {
      return false;
    }
  }
  return true;
}

// True when the two values of a structured key count as equal.
bool StructuredEqual(const char* szKey, const Json::Value& a, const Json::Value& b) {
  // Made a std::string so that the comparisons below test the text and not the pointers.
  const std::string key(szKey);
  if (key == "meetingAuth") {
    // Only these two parts decide. A changed name or type alone is not a difference, and neither
    // is a part that one side lacks.
    for (const char* szPart : {"authId", "authDomain"}) {
      const Json::Value* pA = Member(a, szPart);
      const Json::Value* pB = Member(b, szPart);
      if (pA && pB && !(*pA == *pB)) {
        return false;
      }
    }
    return true;
  }
  if (key == "additionalDCRegions") {
    return StringListsEqual(a, b);
  }
  if (key == "trackingFields") {
    if (!a.isArray() || !b.isArray()) {
      return a == b;
    }
    if (a.size() != b.size()) {
      return false;
    }
    // Compares the entered values by position. Ids and titles are not looked at, so both lists
    // must be in the same field order.
    for (Json::ArrayIndex i = 0; i < a.size(); ++i) {
      std::string sA;
      std::string sB;
      StringAt(a[i], "mtValue", sA);
      StringAt(b[i], "mtValue", sB);
      if (sA != sB) {
        return false;
      }
    }
    return true;
  }
  if (key == "alternateHosts") {
    // b is the current list: every address of it must be in the saved one.
    if (!a.isArray() || !b.isArray()) {
      return a == b;
    }
    if (a.size() != b.size()) {
      return false;
    }
    for (const Json::Value& e : b) {
      // The position does not matter here: a saved list A, B equals a current list B, A.
      bool bFound = false;
      for (const Json::Value& s : a) {
        bFound = bFound || s == e;
      }
      if (!bFound) {
        return false;
      }
    }
    return true;
  }
  if (key == "availableDialinCountry") {
    const Json::Value* pTA = Member(a, "includedTollfree");
    const Json::Value* pTB = Member(b, "includedTollfree");
    // The flag must be on both sides or on neither, and equal if present. The hash takes no part
    // in the comparison.
    if ((pTA != nullptr) != (pTB != nullptr) || (pTA && !(*pTA == *pTB))) {
      return false;
    }
    const Json::Value* pSA = Member(a, "selectedCountries");
    const Json::Value* pSB = Member(b, "selectedCountries");
    if ((pSA != nullptr) != (pSB != nullptr)) {
      return false;
    }
    return !pSA || StringListsEqual(*pSA, *pSB);
  }
  if (key == "waitingRoomUserOption") {
    std::string sA;
    std::string sB;
    StringAt(a, "id", sA);
    StringAt(b, "id", sB);
    // Ids that differ only in case are equal, and a missing id is equal to an empty one.
    return Wide(sA).CompareNoCase(Wide(sB)) == 0;
  }
  if (key == "meetingTemplate") {
    const Json::Value* pA = Member(a, "templateId");
    const Json::Value* pB = Member(b, "templateId");
    // Without an id on both sides there is nothing to compare, so the templates count as equal;
    // name and type are ignored.
    return !(pA && pB) || *pA == *pB;
  }
  if (key == "RegionPolicy") {
    const Json::Value* pTA = Member(a, "regionType");
    const Json::Value* pTB = Member(b, "regionType");
    if ((pTA == nullptr) != (pTB == nullptr) || (pTA && !(*pTA == *pTB))) {
      return false;
    }
    const Json::Value* pCA = Member(a, "regionCodes");
    const Json::Value* pCB = Member(b, "regionCodes");
    if ((pCA == nullptr) != (pCB == nullptr)) {
      return false;
    }
    return !pCA || StringListsEqual(*pCA, *pCB);
  }
  // Keys without a rule of their own, such as the plain switches and numbers, are compared as
  // whole JSON values.
  return a == b;
}

// Decides what counts as a change. Apart from EnableMeetingQA, which IsSettingChanged tests
// itself, a key not listed here never makes two texts differ. The entries are checked in this
// order and the first difference ends the search, so the log names just that one.
const CompareKey kCompareKeys[] = {
    {"usePMI", ECheck::Presence, Json::nullValue},
    {"enableHostVideo", ECheck::Typed, Json::booleanValue},
    {"enableParticipantsVideo", ECheck::Typed, Json::booleanValue},
    {"audioOption", ECheck::Number, Json::nullValue},
    {"tspAudioOption", ECheck::Number, Json::nullValue},
    {"thirdPartyAudio", ECheck::BothPresent, Json::stringValue},
    {"enableWaitingRoom", ECheck::BothPresent, Json::nullValue},
    {"supportWaitingRoom", ECheck::BothPresent, Json::nullValue},
    {"enableJBH", ECheck::Typed, Json::booleanValue},
    {"jbhPriorTime", ECheck::BothPresent, Json::nullValue},
    {"meetingPassword", ECheck::Typed, Json::stringValue},
    {"isSignedInUsersMeetingOn", ECheck::Presence, Json::nullValue},
    {"muteOnEntry", ECheck::BothPresent, Json::nullValue},
    {"meetingAuth", ECheck::Presence, Json::nullValue},
    {"enableAudioWatermark", ECheck::BothPresent, Json::nullValue},
    {"enableWatermark", ECheck::BothPresent, Json::nullValue},
    {"enableAutoRecordingLocal", ECheck::BothPresent, Json::nullValue},
    {"enableAutoRecordingCloud", ECheck::BothPresent, Json::nullValue},
    {"enableMeetingToPublicEvent", ECheck::BothPresent, Json::nullValue},
    {"language", ECheck::BothPresent, Json::nullValue},
    {"enableRegionCustomization", ECheck::Typed, Json::booleanValue},
    {"additionalDCRegions", ECheck::Presence, Json::nullValue},
    {"enableUnmuteAll", ECheck::BothPresent, Json::nullValue},
    {"enableAutoMeetingSummary", ECheck::BothPresent, Json::nullValue},
    {"meetingSummaryTemplateId", ECheck::SummaryTemplate, Json::nullValue},
    {"enableAutoMeetingQuery", ECheck::BothPresent, Json::nullValue},
    {"meetingSummaryPrivilegeId", ECheck::BothPresent, Json::nullValue},
    {"meetingQueryPrivilegeId", ECheck::BothPresent, Json::nullValue},
    {"useDefaultWaitingRoomOption", ECheck::BothPresent, Json::nullValue},
    {"waitingRoomUserOption", ECheck::BothPresent, Json::nullValue},
    {"enableModerateUnmute", ECheck::BothPresent, Json::nullValue},
    {"enableAltHostLuanchPoll", ECheck::BothPresent, Json::nullValue},
    {"enableFocusMode", ECheck::BothPresent, Json::nullValue},
    {"enableHostDisableParticipantsVideo", ECheck::BothPresent, Json::nullValue},
    {"enableHostReduceAudioBitRate", ECheck::BothPresent, Json::nullValue},
    {"trackingFields", ECheck::Presence, Json::nullValue},
    {"alternateHosts", ECheck::Presence, Json::nullValue},
    {"availableDialinCountry", ECheck::Presence, Json::nullValue},
    {"meetingTemplate", ECheck::BothPresent, Json::nullValue},
    {"enableAllowDenyJoinMeetingRegion", ECheck::BothPresent, Json::nullValue},
    {"RegionPolicy", ECheck::BothPresent, Json::nullValue},
    {"supportNewWaitingRoomJoinFlow", ECheck::BothPresent, Json::nullValue},
    {"enableNewWaitingRoom", ECheck::BothPresent, Json::nullValue},
    {"waitingRoomScheduleType", ECheck::BothPresent, Json::nullValue},
};

// True when the key's check fails (the texts differ in it).
bool KeyDiffers(const CompareKey& k, const Json::Value& saved, const Json::Value& current) {
  const Json::Value* pS = Member(saved, k.szKey);
  const Json::Value* pC = Member(current, k.szKey);
  switch (k.kind) {
    case ECheck::Typed:
      // The type is checked as well as the value, so a flag stored as the number 1 differs from
      // true.
      return !pS || !pC || pS->type() != k.type || pC->type() != k.type || !(*pS == *pC);
    case ECheck::Number:
      return !NumberEqual(saved, current, k.szKey);
    case ECheck::Presence:
      if ((pS == nullptr) != (pC == nullptr)) {
        return true;
      }
      // Past the test above both pointers are null or both are set. Null on both sides means no
      // difference.
      return pS && !StructuredEqual(k.szKey, *pS, *pC);
    case ECheck::BothPresent:
      // Lets a text that lacks a newer or optional key still match one that has it.
      if (!pS || !pC) {
        return false;
      }
      if (k.type == Json::stringValue && (!pS->isString() || !pC->isString())) {
        return false;
      }
      return !StructuredEqual(k.szKey, *pS, *pC);
    case ECheck::SummaryTemplate: {
      // With the key on one side only, the missing side reads as empty, so it still equals an
      // explicit empty id.
      if (!pS && !pC) {
        return false;
      }
      std::string sS;
      std::string sC;
      StringAt(saved, k.szKey, sS);
      StringAt(current, k.szKey, sC);
      return sS != sC;
    }
  }
  // Reached only for a kind outside the enum; it counts as a change.
  return true;
}

}  // namespace

// The order of the arguments matters for reading the rules: the alternate-host check looks up each
// current address in the saved list. In doubt the answer is true, so text that cannot be parsed,
// or an exception, is reported as a change.
bool CDuiSettingWnd::IsSettingChanged(const W& saved, const W& current) {
  CAutoFunTrace trace(u"CDuiSettingWnd::IsSettingChanged");
  try {
    Json::Value jsonSaved;
    Json::Value jsonCurrent;
    if (!ParseObject(saved, jsonSaved) || !ParseObject(current, jsonCurrent)) {
      return true;
    }
    for (const CompareKey& k : kCompareKeys) {
      if (KeyDiffers(k, jsonSaved, jsonCurrent)) {
        CONSOLE_LOG(2) << u"CDuiSettingWnd::IsSettingChanged " << k.szKey << u" differs";
        return true;
      }
    }
    const Json::Value* pS = Member(jsonSaved, "EnableMeetingQA");
    const Json::Value* pC = Member(jsonCurrent, "EnableMeetingQA");
    // Same rule as BothPresent: a text without the key does not differ in it.
    return pS && pC && !(*pS == *pC);
  } catch (const std::exception& e) {
    CONSOLE_LOG(0) << u"CDuiSettingWnd::IsSettingChanged failed: " << e.what();
    return true;
  }
}

// ---- The saved defaults ----

namespace {

// An empty result means that no path could be built. Both users test for it before they touch the
// file.
Jvx::CStringT<char16_t> DefaultSettingPath() {
  char16_t szPath[MAX_PATH] = {0};
  if (GetPluginAppDataPath(GetDefaultSettingFileName().c_str(), szPath) == 0) {
    return Jvx::CStringT<char16_t>();
  }
  return Jvx::CStringT<char16_t>(szPath);
}

// The members of a setting JSON value that the defaults file keeps.
Json::Value DefaultsFrom(const Json::Value& setting) {
  Json::Value defaults(Json::objectValue);
  for (const char* szKey :
       {"trackingFields", "TSPComboSelect", "language", "addJoinUrlToLocation"}) {
    // Members that the setting lacks are left out, not written as null, so a later load leaves
    // their model values alone.
    if (const Json::Value* p = Member(setting, szKey)) {
      defaults[szKey] = *p;
    }
  }
  return defaults;
}

}  // namespace

// A missing file gives an empty JSON object, so a first start parses normally. Any other outcome
// hands on the text as read; if that is empty, LoadSavedSettings stops there.
void ReadDefaultSetting(Jvx::CStringT<char16_t>& text) {
  CAutoFunTrace trace(u"ReadDefaultSetting");
  const Jvx::CStringT<char16_t> strPath = DefaultSettingPath();
  // Starts as Missing so that an empty path, for which no read takes place, is treated like a file
  // that does not exist.
  ETextFileRead result = ETextFileRead::Missing;
  Jvx::CStringT<char16_t> strText;
  if (!strPath.IsEmpty()) {
    strText = ReadTextFileToString(strPath.c_str(), &result);
  }
  text = result == ETextFileRead::Missing ? Jvx::CStringT<char16_t>(u"{}") : strText;
}

// Reduces a full setting text to the members worth keeping as defaults. If the text is not an
// object, out is not changed.
void CDuiSettingWnd::ExtractDefaultSettingJson(const W& text, W& out) {
  CAutoFunTrace trace(u"CDuiSettingWnd::ExtractDefaultSettingJson");
  Json::Value setting;
  if (!ParseObject(text, setting)) {
    return;
  }
  out = WriteCompactJsonW(DefaultsFrom(setting));
}

// Brings the user's saved defaults into the model. The helpers parse the text into the shared
// document, so a meeting document held there is gone afterwards; even the empty object of a
// missing file replaces it.
void CDuiSettingWnd::LoadSavedSettings() {
  CAutoFunTrace trace(u"CDuiSettingWnd::LoadSavedSettings");
  W strText;
  ReadDefaultSetting(strText);
  if (strText.IsEmpty()) {
    return;
  }
  if (m_bUsePMI) {
    GetCommonDataFromSavedJson(strText);
    if (!m_bChangingSetting && IsUsePMIRegistryOn()) {
      m_bUsePMI = true;
    }
  } else {
    // A meeting that is being changed keeps its own language; only a new one takes the saved
    // schedule data.
    if (!m_bChangingSetting) {
      GetScheduleDataFromSavedJson(strText);
    }
    GetCommonDataFromSavedJson(strText);
  }
}

void CDuiSettingWnd::GetCommonDataFromSavedJson(const W& text) {
  CAutoFunTrace trace(u"CDuiSettingWnd::GetCommonDataFromSavedJson");
  if (!ParseIntoDocument(text, u"CDuiSettingWnd::GetCommonDataFromSavedJson")) {
    return;
  }
  CUserProfile* pHost = HostProfile();
  if (!pHost) {
    return;
  }
  // Language and tracking values of an existing meeting must not be overwritten by saved defaults,
  // so both are read for new meetings only.
  if (!m_bChangingSetting) {
    IfString(m_jsonRoot, "language", m_strLanguage);
    if (const Json::Value* p = Member(m_jsonRoot, "trackingFields")) {
      LoadTrackingValues(*p);
    }
  }
  // With Bit60 off the saved choice is always read. With Bit60 on and Bit18 on it is always
  // ignored. With Bit60 on and Bit18 off it is ignored for a new meeting and read for a changed
  // one.
  if (!(pHost->UserOption3Bit60() && (pHost->UserOption4Bit18() || !m_bChangingSetting))) {
    IfBool(m_jsonRoot, "addJoinUrlToLocation", m_bAddJoinUrlToLocation);
  }
}

// Runs before GetCommonDataFromSavedJson on the same text, and each of them parses it anew.
// Without a host profile the document is still replaced, but the model is not touched.
void CDuiSettingWnd::GetScheduleDataFromSavedJson(const W& text) {
  CAutoFunTrace trace(u"CDuiSettingWnd::GetScheduleDataFromSavedJson");
  if (!ParseIntoDocument(text, u"CDuiSettingWnd::GetScheduleDataFromSavedJson")) {
    return;
  }
  if (HostProfile()) {
    PresentString(m_jsonRoot, "language", m_strLanguage);
  }
}

// Rewrites the defaults file from the model and leaves the shared document holding that fresh
// setting. Failures are logged and not reported to the caller.
void CDuiSettingWnd::SaveDefaultSetting() {
  CAutoFunTrace trace(u"CDuiSettingWnd::SaveDefaultSetting");
  try {
    // Drops the loaded meeting, so that none of its leftover keys can slip into the defaults.
    m_jsonRoot = Json::Value(Json::nullValue);
    W strSetting;
    SaveDataToJson(strSetting);
    Json::Value setting(Json::objectValue);
    // If SaveDataToJson failed, the text is empty, the parse fails and setting stays an empty
    // object. The members added below are then saved all the same.
    ParseObject(strSetting, setting);
    // The setting JSON lacks the location choice and the TSP account; the model gives them.
    setting["addJoinUrlToLocation"] = m_bAddJoinUrlToLocation;
    setting["language"] = Utf8(m_strLanguage);
    // Without the combo, or with nothing selected (-1), the key is left out; the file is built
    // anew, so an earlier selection disappears from it.
    if (const int nSelect = m_pComboTsp ? m_pComboTsp->GetCurSel() : -1; nSelect >= 0) {
      setting["TSPComboSelect"] = nSelect;
    }
    W strDefaults;
    ExtractDefaultSettingJson(WriteCompactJsonW(setting), strDefaults);
    std::string strBytes = Utf8(strDefaults);
    // The file is read as text on Windows: its line ends are CR LF.
    if (!strBytes.empty() && strBytes.back() == '\n') {
      // Inserted in front of the final line feed: the three bytes of an empty object and its line
      // feed become four, with the carriage return at index 2.
      strBytes.insert(strBytes.size() - 1, "\r");
    }
    const W strPath = DefaultSettingPath();
    // The empty-path test comes first and skips the write.
    if (strPath.IsEmpty() || !WriteFileReplacing(strPath.c_str(), strBytes)) {
      CONSOLE_LOG(0) << u"CDuiSettingWnd::SaveDefaultSetting cannot write " << strPath
                     << u"; the old file stays";
    }
  } catch (const std::exception& e) {
    CONSOLE_LOG(0) << u"CDuiSettingWnd::SaveDefaultSetting failed: " << e.what();
  }
  // Stands after the try block, so the registry value is removed even when the file could not be
  // written.
  RegRemoveValue(HKEY_CURRENT_USER, kPluginKey, u"forceIncludeUrlInLocation");
}
