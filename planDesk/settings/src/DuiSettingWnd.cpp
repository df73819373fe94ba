// The settings window's construction, its setters and predicates, and the checks the scheduler
// core runs on it without showing it.
#include "settings/DuiSettingWnd.h"

#include <dui/Controls.h>
#include <win/nls.h>

#include "SettingJsonRead.h"
#include "common/AutoFunTrace.h"
#include "common/ClientRequests.h"
#include "common/JsonText.h"
#include "common/RegSettings.h"
#include "common/ResourceLoader.h"
#include "common/WLog.h"
#include "jvxkit/JvxNumberText.h"
#include "scheduler/GlobalInfo.h"
#include "scheduler/SharedFunctions.h"

using namespace settingjson;

namespace {

// Registry path shared by the window's remembered flags. They are read and written under
// HKEY_CURRENT_USER, and IsUsePMIRegistryOn also looks at the same path under HKEY_LOCAL_MACHINE.
const char16_t kPluginKey[] = u"SOFTWARE\\Tovi\\OutlookPlugin";

// The default is placed in the variable before the read, so it is what comes back when the read
// writes nothing. Callers choose it so that a missing value has the meaning they want.
DWORD ReadUserDword(const char16_t* szName, DWORD dwDefault) {
  DWORD dwValue = dwDefault;
  RegReadDWORD(HKEY_CURRENT_USER, kPluginKey, szName, &dwValue);
  return dwValue;
}

}  // namespace

// The order of the body matters. The host is settled first because HostProfile looks it up by
// m_hostInfo.hostId, the lists and null control pointers come next, InitDataWithProfile follows,
// and the adjustments that depend on the loaded settings come last.
CDuiSettingWnd::CDuiSettingWnd(const W& ownerEmails,
                               const W& meetingKey,
                               HostInfo host,
                               int openReason)
    : m_nOpenReason(openReason) {
  CAutoFunTrace trace(u"CDuiSettingWnd::CDuiSettingWnd");
  m_strOwnerEmails = ownerEmails;
  m_strMeetingKey = meetingKey;
  // A meeting key means the window edits an existing meeting, and an empty key means a new one.
  // Defaults and registry choices further down apply only to the new case.
  m_bChangingSetting = !meetingKey.IsEmpty();
  if (!host.hostId.IsEmpty()) {
    m_hostInfo = host;
  }
  if (CUserProfile* pSignedIn = SignedInProfile()) {
    m_bHasScheduleForUsers = pSignedIn->ParseUserList(m_vecScheduleForUsers);
    // Only when the caller named no host and the open reason is 0 is the host searched for by the
    // owner's addresses. This has to happen before BuildCountryNameMaps and InitDataWithProfile,
    // so that they work with the host found here.
    if (host.hostId.IsEmpty() && openReason == 0) {
      pSignedIn->LookupUsersByEmail(m_strOwnerEmails, m_hostInfo);
    }
  }
  InitLanguageList();
  // From here a null control pointer means that no control is bound. Predicates such as
  // IsJbhChecked rely on this to fall back to the member values while the window has not been
  // shown.
  ResetControlPointers();
  BuildCountryNameMaps();
  m_bShowSettingOff = !GetShowSettingFlag();
  InitDataWithProfile(false);
  W strSeed;
  FormatSettings2JsonStr(strSeed);
  if (!m_bChangingSetting) {
    // For a new meeting the registry can switch PMI on, but m_bPmiDisabled is tested afterwards
    // and wins: with usePMI = 1 and PMI disabled, m_bUsePMI ends up false. An existing meeting
    // keeps the value it was loaded with.
    if (IsUsePMIRegistryOn()) {
      m_bUsePMI = true;
    }
    if (m_bPmiDisabled) {
      m_bUsePMI = false;
    }
  }
  // The flag is false in just one case, a new meeting with private mode on. An existing meeting
  // gives true whether private mode is on or off.
  m_bPrivateModeStateFlag = !(!m_bChangingSetting && m_bEnablePrivateMode);
  // The three flags treat a missing value differently. warning_5151 defaults to 1, so that warning
  // shows until a 0 is stored, while warning_5280 defaults to 0, meaning not closed yet.
  m_bShowDurationWarning = ReadUserDword(u"warning_5151", 1) != 0;
  m_bWarning5280Closed = ReadUserDword(u"warning_5280", 0) != 0;
  // This value is stored the other way round: 1 hides the warning. A missing value, read as 0, or
  // any number other than 1 leaves it showing.
  m_bShowUsingWebSettingWarning = ReadUserDword(u"showUsingWebSettingWarning", 0) != 1;
}

// Teardown runs from the users of the window to the window itself: the download stops, the combos
// are emptied, the window handle is destroyed, and only then are the control pointers cleared and
// m_pPM deleted.
CDuiSettingWnd::~CDuiSettingWnd() {
  CAutoFunTrace trace(u"CDuiSettingWnd::~CDuiSettingWnd");
  // The icon download posts to this window and reads its batch: it ends before the window.
  if (m_pIconDownloader) {
    m_pIconDownloader->Stop();
  }
  // The combos are reached through their member pointers, so this must come before
  // ResetControlPointers. Each pointer is tested because the window may be destroyed without its
  // controls ever having been bound.
  for (DuiLib::CComboUI* pCombo : {m_pComboInviteLanguage, m_pComboJbhTime, m_pComboTsp}) {
    if (pCombo) {
      pCombo->RemoveAll();
    }
  }
  ClearScheduleForCombo();
  // IsWindow covers a handle whose window has already been destroyed, for which DestroyWindow must
  // not be called again.
  if (m_hWnd && ::IsWindow(m_hWnd)) {
    ::DestroyWindow(m_hWnd);
  }
  ResetControlPointers();
  // This class owns m_pPM. DestroyWindow sends its destroy messages before it returns, so deleting
  // the object here keeps it alive while they are handled.
  delete m_pPM;
  m_pPM = nullptr;
}

// Runs in the constructor before any control is bound and in the destructor after the window is
// gone. It only forgets the pointers and deletes nothing. A newly added control pointer belongs in
// this list too, or the null tests elsewhere would read an unset value.
void CDuiSettingWnd::ResetControlPointers() {
  CAutoFunTrace trace(u"CDuiSettingWnd::ResetControlPointers");
  m_pPanelMeetingpasswordChangeReminder = nullptr;
  m_pPanelVideoChangeReminder = nullptr;
  m_pPanelAudioChangeReminder = nullptr;
  m_pPanelJoinbeforehostReminder = nullptr;
  m_pPanelMuteuponentryReminder = nullptr;
  m_pPanelSignedinuserReminder = nullptr;
  m_pPanelAudiowatermarkReminder = nullptr;
  m_pPanelWatermarkReminder = nullptr;
  m_pPanelAutoRecordReminder = nullptr;
  m_pPanelAlternatehostReminder = nullptr;
  m_pPanelChkFocusModeReminder = nullptr;
  m_pPanelUnmuteallReminder = nullptr;
  m_pPanelEncryptionReminder = nullptr;
  m_pPanelAllowdenyRegionReminder = nullptr;
  m_pPanelDcReminder = nullptr;
  m_pPanelQaReminder = nullptr;
  m_durationWarnLayout = nullptr;
  m_linkNeedUpgrade = nullptr;
  m_chkWarningNotShow = nullptr;
  m_pScheduleEpidemicTip = nullptr;
  m_pPublcEventLayout = nullptr;
  m_pChkPublicEvent = nullptr;
  m_pTxtPublicEvent = nullptr;
  m_pPanelInviteLanguage = nullptr;
  m_pRootOptionPanel = nullptr;
  m_pPanelSchedulefor = nullptr;
  m_pLbScheduleforname = nullptr;
  m_pGroupSchedulefor = nullptr;
  m_pComboSchedulefor = nullptr;
  m_pPanelMeetingtemplate = nullptr;
  m_pPanelViewtemplate = nullptr;
  m_pLbMeetingtemplate = nullptr;
  m_pComboMeetingtemplate = nullptr;
  m_pLinkViewtemplate = nullptr;
  m_pLbTemplateError = nullptr;
  m_pGroupMeetingidOption = nullptr;
  m_pNewMeetingid = nullptr;
  m_pPersonalMeetingId = nullptr;
  m_pPanelMeetingid = nullptr;
  m_pPanelDisablepmiWarning = nullptr;
  m_pIconDisablepmiWarningClose = nullptr;
  m_pLbDisablepmiWarning = nullptr;
  m_pCtlDisablepmiBlank = nullptr;
  m_pGroupMeetingPasswordOption = nullptr;
  m_pChkPassword = nullptr;
  m_pEditPwd = nullptr;
  m_pLbPasswordhelp = nullptr;
  m_pLbPasscodeEmbeddedHelp = nullptr;
  m_pLbPwdEmbedded = nullptr;
  m_pLbPwderrInfo = nullptr;
  m_pLbSecurityInfo = nullptr;
  m_pPanelPasscode = nullptr;
  m_pPanelSecurityWarning = nullptr;
  m_pLbSecurityWarning = nullptr;
  m_pBtnSecurityWarningClose = nullptr;
  m_pCtlSecurityLine = nullptr;
  m_pGroupVideoOption = nullptr;
  m_pLbVideooptionhosttitle = nullptr;
  m_pLbVideooptionattendeetitle = nullptr;
  m_pRadiobtnHostvideoon = nullptr;
  m_pRadiobtnHostvideooff = nullptr;
  m_pRadiobtnAttendeevideoon = nullptr;
  m_pRadiobtnAttendeevideooff = nullptr;
  m_pChkDisableParticipantVideo = nullptr;
  m_pGroupAudioOption = nullptr;
  m_pAudioLine = nullptr;
  m_pRadiobtnAudioTelephony = nullptr;
  m_pRadiobtnAudioVoip = nullptr;
  m_pRadiobtnAudioBoth = nullptr;
  m_pRadiobtnAudio3rd = nullptr;
  m_pRadiotspAudioTelephony = nullptr;
  m_pEdit3rdPartyAudio = nullptr;
  m_pAudioLayout = nullptr;
  m_pAudioSimpleLayout = nullptr;
  m_pComboTsp = nullptr;
  m_pChkReduceBitRateForAudio = nullptr;
  m_pCtlAudioTeleBlank = nullptr;
  m_pGroupMeetingOption = nullptr;
  m_pBtnMore = nullptr;
  m_pBtnLess = nullptr;
  m_pChkWaitingroom = nullptr;
  m_pPanelWrUserOptions = nullptr;
  m_pFollowDefalutWrOptions = nullptr;
  m_pSelectWrUserOptions = nullptr;
  m_pComboWrUserOptions = nullptr;
  m_pLbWrUserOptionExt = nullptr;
  m_pLbWrEmbedded = nullptr;
  m_pLayoutChkboxWaitingroom = nullptr;
  m_pBtnWaitingroomHelp = nullptr;
  m_pPanelWaitingroomSuboptions = nullptr;
  m_pRadiobtnWrAutoAdmit = nullptr;
  m_pRadiobtnWrManualAdmit = nullptr;
  m_pComboWrAutoTime = nullptr;
  m_pComboWrManaulTime = nullptr;
  m_pPanelWarningNoJbh = nullptr;
  m_pLbWarningNoJbh = nullptr;
  m_pIconNojbhWarningClose = nullptr;
  m_pPanelSecurityerrInfo = nullptr;
  m_pChkJoinBeforeHost = nullptr;
  m_pPanelJbh = nullptr;
  m_pComboJbhTime = nullptr;
  m_pLbJhbbeforestart = nullptr;
  m_pChkApproveOrBlock = nullptr;
  m_pPanelRegionEditor = nullptr;
  m_pLbApproveOrBlock = nullptr;
  m_pLinkAbCountryEdit = nullptr;
  m_pPanelAllowdenyConflictWarning = nullptr;
  m_pLbAllowdenyConflictWarning = nullptr;
  m_pPanelDcConflictWarning = nullptr;
  m_pLbDcConflictWarning = nullptr;
  m_pChkMuteuponentry = nullptr;
  m_pChkUnmuteAll = nullptr;
  m_pChkModeratedUnmute = nullptr;
  m_pChkFocusMode = nullptr;
  m_pChkQa = nullptr;
  m_pChkSignedInUser = nullptr;
  m_pComboAuthList = nullptr;
  m_pPanelDomainEditor = nullptr;
  m_pDomainDigest = nullptr;
  m_pLinkDomainEdit = nullptr;
  m_pPanelAuthDeletedError = nullptr;
  m_pTextAuthDeletedError = nullptr;
  m_pChkAudiowatermark = nullptr;
  m_pChkWatermark = nullptr;
  m_pVlAihm = nullptr;
  m_pLbMeetingAihm = nullptr;
  m_pChkAutoMeetingAihm = nullptr;
  m_pBtnChkAutoMeetingAihmHelp = nullptr;
  m_pChkAutoMeetingSummary = nullptr;
  m_pLbMeetingSummaryPrivilege = nullptr;
  m_pComboMeetingSummaryPrivilege = nullptr;
  m_pVlMeetingSummaryTemplate = nullptr;
  m_pLbMeetingSummaryTemplate = nullptr;
  m_pComboMeetingSummaryTemplate = nullptr;
  m_pBtnChangeDefaultSummaryTemplate = nullptr;
  m_pChkAutoMeetingQuery = nullptr;
  m_pLbMeetingQueryPrivilege = nullptr;
  m_pComboMeetingQueryPrivilege = nullptr;
  m_pPanelAutoRecord = nullptr;
  m_pChkAutoRecord = nullptr;
  m_pRadiobtnLocalRecord = nullptr;
  m_pRadiobtnCloudRecord = nullptr;
  m_pPanelWarningCmrOverused = nullptr;
  m_pLbWarningCmrOverused = nullptr;
  m_pPanelTracking = nullptr;
  m_pBtnContinue = nullptr;
  m_pBtnCancel = nullptr;
  m_pChkSaveandnotshowagain = nullptr;
  m_pPanelAlternatehost = nullptr;
  m_pLbAlternatehost = nullptr;
  m_pSelectedboxAlternatehost = nullptr;
  m_pChkCohostLaunchPoll = nullptr;
  m_pChkUrlInLocation = nullptr;
  m_pChkInvitationTop = nullptr;
  m_pLbInviteLanguage = nullptr;
  m_pComboInviteLanguage = nullptr;
  m_pPanelCountrySelector = nullptr;
  m_pCountryDigest = nullptr;
  m_pLinkCountrySelect = nullptr;
  m_pVlMeetingChat = nullptr;
  m_pLbMeetingChat = nullptr;
  m_pChkInvitees = nullptr;
  m_pChkAutoAddAllUsers = nullptr;
  m_pChkAutoAddSameOrgUsers = nullptr;
  m_pChkAutoAddSameOrgInvitees = nullptr;
  m_pBtnInviteesHelp = nullptr;
  m_pPanelDataCenterRegion = nullptr;
  m_pChkAdditionalDcRegions = nullptr;
  m_pPanelUncheckedDcList = nullptr;
  m_pPanelDcListLeft = nullptr;
  m_pPanelDcListRight = nullptr;
  m_pLbCheckDcNote = nullptr;
  m_pVlPrivateMode = nullptr;
  m_pLbPrivateMode = nullptr;
  m_pChkPrivateMode = nullptr;
  m_pPanelPrivateModeNote = nullptr;
  m_pIconPrivateModeNote = nullptr;
  m_pTextPrivateModeNote = nullptr;
  m_pBtnPrivateModeNoteClose = nullptr;
  m_pGroupEncryptionOption = nullptr;
  m_pPanelEnhancedEncryption = nullptr;
  m_pPanelEndToEndEncryption = nullptr;
  m_pPanelEncryptionNote = nullptr;
  m_pEnhancedEncryption = nullptr;
  m_pEndToEndEncryption = nullptr;
  m_pTooltipEnhancedEncryption = nullptr;
  m_pTooltipEndToEndEncryption = nullptr;
  m_pTextEncryptionNote = nullptr;
  m_pBtnEncryptionNoteClose = nullptr;
  m_pPanelUsingwebsettingWarning = nullptr;
  m_pLbUsingWebSettingWarning = nullptr;
  m_pIconUsingWebSettingWarningClose = nullptr;
  m_pCtlUsingWebSettingBlank = nullptr;
  m_pLbChangeSettingLink = nullptr;
  m_pPanelOpensource = nullptr;
  m_pTxtOpensource = nullptr;
  m_pLbOpensourcelink = nullptr;
}

// The profile is looked up afresh on each call, so a change of m_hostInfo takes effect at once.
// The result is null without global info, and callers must test it; a non-null result also proves
// that g_pGlobalInfo is set.
CUserProfile* CDuiSettingWnd::HostProfile() const {
  return g_pGlobalInfo ? g_pGlobalInfo->GetUserProfile(m_hostInfo.hostId) : nullptr;
}

// Passes a default-constructed id, which is the same lookup HostProfile makes while m_hostInfo
// carries no host id. The two differ once a host has been chosen.
CUserProfile* CDuiSettingWnd::SignedInProfile() {
  return g_pGlobalInfo ? g_pGlobalInfo->GetUserProfile(W()) : nullptr;
}

uint64_t CDuiSettingWnd::Capabilities() {
  // Starting from zero means that a call which writes nothing leaves every capability bit off, so
  // optional features stay hidden.
  uint64_t nCaps = 0;
  GetClientCapabilities(&nCaps);
  return nCaps;
}

// ---- Setters and accessors ----

void CDuiSettingWnd::SetInvitationLanguage(const W& code) {
  CAutoFunTrace trace(u"CDuiSettingWnd::SetInvitationLanguage");
  // An empty code is ignored, so the language picked by InitLanguageList, or set by an earlier
  // call, stays in force.
  if (!code.IsEmpty()) {
    m_strLanguage = code;
  }
}

void CDuiSettingWnd::SetOpenReason(int reason) {
  CAutoFunTrace trace(u"CDuiSettingWnd::SetOpenReason");
  m_nOpenReason = reason;
}

void CDuiSettingWnd::SetReasonText(const W& text) {
  CAutoFunTrace trace(u"CDuiSettingWnd::SetReasonText");
  m_strReasonText = text;
}

void CDuiSettingWnd::GetNewMeetingIdOptionText(W& out) {
  CAutoFunTrace trace(u"CDuiSettingWnd::GetNewMeetingIdOptionText");
  out = m_strNewMeetingIdOptionText;
}

// The three fields are cleared together. With no template id left, GetMeetingTemplateToCheck
// returns false.
void CDuiSettingWnd::ClearMeetingTemplate() {
  CAutoFunTrace trace(u"CDuiSettingWnd::ClearMeetingTemplate");
  m_nTemplateType = 0;
  m_strTemplateId.clear();
  m_strTemplateName.clear();
}

// Returns true when an existing meeting refers to a template that is no longer in
// m_vecMeetingTemplates; an empty list therefore also gives true. A new meeting or one without a
// template id gives false. The name is written in every case, even when the result is false.
bool CDuiSettingWnd::GetMeetingTemplateToCheck(W& name) {
  CAutoFunTrace trace(u"CDuiSettingWnd::GetMeetingTemplateToCheck");
  name = m_strTemplateName;
  if (!m_bChangingSetting || m_strTemplateId.IsEmpty()) {
    return false;
  }
  for (const MeetingTemplateInfo& t : m_vecMeetingTemplates) {
    // Ids are compared without regard to case, so a difference in letter case alone does not make
    // a template count as absent.
    if (t.templateId.CompareNoCase(m_strTemplateId) == 0) {
      return false;
    }
  }
  return true;
}

// Scans the candidates loaded by LoadAlternateHosts and returns the name of the first one with
// this address, ignoring case. An unknown address comes back unchanged, so the caller has
// something to display either way.
W CDuiSettingWnd::GetAlternateHostDisplayName(const W& email) const {
  CAutoFunTrace trace(u"CDuiSettingWnd::GetAlternateHostDisplayName");
  for (const StringPair& c : m_vecAlternateHostCandidates) {
    if (c.second.CompareNoCase(email) == 0) {
      return c.first;
    }
  }
  return email;
}

void CDuiSettingWnd::LoadAlternateHosts(const W& text) {
  CAutoFunTrace trace(u"CDuiSettingWnd::LoadAlternateHosts");
  // Clearing comes before parsing, so empty text, bad JSON or a root that is not an array leaves
  // an empty list rather than the previous one.
  m_vecAlternateHostCandidates.clear();
  Json::Value root;
  if (text.IsEmpty() || !ParseJsonTextW(text, root) || !root.isArray()) {
    return;
  }
  for (const Json::Value& e : root) {
    W strName;
    W strEmail;
    // An entry counts only with both a name and an address that are not empty. Others are skipped
    // without giving up the rest of the array.
    if (IfString(e, "displayName", strName) && IfString(e, "email", strEmail) &&
        !strName.IsEmpty() && !strEmail.IsEmpty()) {
      m_vecAlternateHostCandidates.emplace_back(strName, strEmail);
    }
  }
}

void CDuiSettingWnd::LoadApptInfo(const W& text) {
  CAutoFunTrace trace(u"CDuiSettingWnd::LoadApptInfo");
  Json::Value root;
  // Unlike LoadAlternateHosts, unusable text changes nothing here: duration, recurrence fields and
  // the occurrence lock keep their earlier values.
  if (text.IsEmpty() || !ParseJsonTextW(text, root) || !root.isObject()) {
    return;
  }
  W strDuration;
  if (IfString(root, "duration", strDuration)) {
    // The duration arrives as text and is parsed in 64 bits, then clamped before narrowing. A text
    // of 3000000000 gives 2147483647 instead of wrapping to a negative number.
    int64_t llMinutes = 0;
    Jvx::StringToInt64(strDuration, llMinutes);
    m_nDuration = llMinutes > INT32_MAX   ? INT32_MAX
                  : llMinutes < INT32_MIN ? INT32_MIN
                                          : static_cast<int>(llMinutes);
  }
  IfBool(root, "recurrence", m_bRecurrence);
  // A positive original start time marks a single occurrence of a series, and zero or less clears
  // the mark. If the member is absent or not a 64-bit integer, m_bOccurrence is left as it was.
  if (const Json::Value* p = Member(root, "originalStartTime"); p && p->isInt64()) {
    m_bOccurrence = p->asInt64() > 0;
  }
  IfInt(root, "recurrenceType", m_nRecurrenceType);
  // Has to follow the assignment of m_bOccurrence, since the lock is derived from it.
  UpdateOccurrenceLock();
}

void CDuiSettingWnd::UpdateOccurrenceLock() {
  CAutoFunTrace trace(u"CDuiSettingWnd::UpdateOccurrenceLock");
  // The lock is recomputed from false each time, so it is released when the appointment is not an
  // occurrence or no host profile exists. HostProfile is tested before g_pGlobalInfo is used
  // because a non-null profile guarantees that pointer. IsJbhTimeEnable reads the result.
  m_bLockOccurrenceOrException = false;
  if (m_bOccurrence && HostProfile()) {
    m_bLockOccurrenceOrException = g_pGlobalInfo->IsSupportToviRecurrence();
  }
}

// ---- Invitation languages ----

void CDuiSettingWnd::InitLanguageList() {
  CAutoFunTrace trace(u"CDuiSettingWnd::InitLanguageList");
  // Pairs the string resource holding a language's display name with its invitation code, in the
  // order the list is built. The codes chosen in the switch below use exactly this spelling, mixed
  // case included, and should stay in step with the table.
  static const struct {
    UINT nId;
    const char16_t* szCode;
  } kLanguages[] = {{5180, u"en"},    {5181, u"zh-CN"}, {5189, u"zh-TW"}, {5182, u"ja"},
                    {5187, u"es"},    {5184, u"fr"},    {5185, u"de"},    {5186, u"pt-pt"},
                    {5183, u"Ru"},    {5200, u"ko-KO"}, {5304, u"Vi"},    {5305, u"It"},
                    {5201, u"pl-PL"}, {5202, u"tr-TR"}, {5203, u"nl"},    {5205, u"sv"}};
  // Emptied first so that a second call would not list every language twice.
  m_vecLanguages.clear();
  for (const auto& l : kLanguages) {
    m_vecLanguages.emplace_back(LoadResStringEx(l.nId), W(l.szCode));
  }
  const LANGID nLang = GetUserDefaultUILanguage();
  const char16_t* szCode = u"en";
  // 2052 is 0x804, Simplified Chinese for mainland China. It is compared as a whole because the
  // low ten bits used below are shared by all Chinese variants.
  if (nLang == 2052) {
    szCode = u"zh-CN";
  } else {
    // The low ten bits of a LANGID are the primary language, so regional variants fall together:
    // 1031 (0x407, Germany) and 3079 (0xC07, Austria) both give 7 and choose de. A language
    // without a case keeps en.
    switch (nLang & 0x3FF) {
      case 7:
        szCode = u"de";
        break;
      case 10:
        szCode = u"es";
        break;
      case 12:
        szCode = u"fr";
        break;
      case 16:
        szCode = u"It";
        break;
      case 17:
        szCode = u"ja";
        break;
      case 18:
        szCode = u"ko-KO";
        break;
      case 19:
        szCode = u"nl";
        break;
      case 21:
        szCode = u"pl-PL";
        break;
      case 22:
        szCode = u"pt-pt";
        break;
      case 25:
        szCode = u"Ru";
        break;
      case 29:
        szCode = u"sv";
        break;
      case 31:
        szCode = u"tr-TR";
        break;
      case 42:
        szCode = u"Vi";
        break;
      default:
        break;
    }
  }
  // Both start out equal. SetInvitationLanguage later changes only m_strLanguage, so the
  // system-derived default stays available.
  m_strDefaultLanguage = szCode;
  m_strLanguage = szCode;
}

void CDuiSettingWnd::BuildCountryNameMaps() {
  CAutoFunTrace trace(u"CDuiSettingWnd::BuildCountryNameMaps");
  // The maps need the host's profile to choose the Taiwan name, and they stay as they are when
  // there is none. The test also makes the use of g_pGlobalInfo below valid.
  CUserProfile* pHost = HostProfile();
  if (!pHost) {
    return;
  }
  Json::Value root;
  const W strText = g_pGlobalInfo->GetResourceText(607, "JSON");
  if (strText.IsEmpty() || !ParseJsonTextW(strText, root) || !root.isArray()) {
    CONSOLE_LOG(0) << u"CDuiSettingWnd::BuildCountryNameMaps no country list in resource 607";
    return;
  }
  // The name for TW comes from one of two string resources, chosen by the host's profile, and
  // replaces whatever the JSON list gives for that code.
  const W strTaiwan = LoadResStringEx(pHost->IsTaiWanZH() ? 5199 : 5198);
  for (const Json::Value& e : root) {
    if (!e.isObject()) {
      continue;
    }
    // Each object in the array maps country codes to names, and members that are not strings are
    // skipped. Both directions are filled together. If a code occurs twice with different names,
    // the later name wins in the code map, while both names lead back to the code in the other.
    for (const std::string& strKey : e.getMemberNames()) {
      const Json::Value& v = e[strKey];
      if (!v.isString()) {
        continue;
      }
      const W strCode = Wide(strKey);
      const W strName = strCode.CompareNoCase(u"TW") == 0 ? strTaiwan : Wide(v.asString());
      m_mapCountryCodeToName[strCode] = strName;
      m_mapCountryNameToCode[strName] = strCode;
    }
  }
}

// ---- Do-not-show-again flags ----

namespace {
// Turns a warning kind into its registry value name. An unknown kind gives null, which both
// callers test before touching the registry.
const char16_t* WarningValueName(int kind) {
  switch (kind) {
    case 1:
      return u"warning_waiting_room";
    case 2:
      return u"warning_passcode";
    case 3:
      return u"warning_waiting_room_auto_on";
    default:
      return nullptr;
  }
}
}  // namespace

bool CDuiSettingWnd::IsWarningSuppressed(int kind) {
  CAutoFunTrace trace(u"CDuiSettingWnd::IsWarningSuppressed");
  const char16_t* szName = WarningValueName(kind);
  DWORD dwValue = 0;
  // A warning counts as suppressed only if the kind is known, the read succeeds and the value is
  // not zero. In every other case the answer is false, so the warning still appears.
  return szName && RegReadDWORD(HKEY_CURRENT_USER, kPluginKey, szName, &dwValue) && dwValue != 0;
}

void CDuiSettingWnd::SuppressWarning(int kind) {
  CAutoFunTrace trace(u"CDuiSettingWnd::SuppressWarning");
  // The 1 goes to the current user's registry, so the choice outlasts this window and applies to
  // later ones. An unknown kind writes nothing.
  if (const char16_t* szName = WarningValueName(kind)) {
    RegWriteDWORD(HKEY_CURRENT_USER, kPluginKey, szName, 1);
  }
}

// ---- Capability and option predicates ----

#define HOST_BIT_AND(bit, expr)        \
  CUserProfile* pHost = HostProfile(); \
  return pHost && CapBit(bit) && (expr)

// The predicates from here on are of two sorts. Those that only return CapBit ask about the
// client, while those using HOST_BIT_AND also need a host profile and an option on that account.
// With bit 15 set but no host profile, for example, IsPublicEventSupported is false.
bool CDuiSettingWnd::ClientSupportsMuteOnEntry() {
  return CapBit(12);
}
bool CDuiSettingWnd::ClientSupportsAlternateHosts() {
  return CapBit(13);
}
bool CDuiSettingWnd::IsAlternateHostSupported() {
  // The macro declares pHost and ends in a return, so it must be the whole body. The account
  // expression is evaluated last, after pHost has been tested, which is why it can use the pointer
  // freely.
  HOST_BIT_AND(13, pHost->IsPaidUser() && pHost->UserOption5Bit2());
}
bool CDuiSettingWnd::IsDialinCountrySupported() {
  HOST_BIT_AND(14, pHost->SupportFeatureOptionBit0());
}
bool CDuiSettingWnd::IsPublicEventSupported() {
  HOST_BIT_AND(15, pHost->UserOption3Bit3());
}
bool CDuiSettingWnd::IsAudioWatermarkSupported() {
  HOST_BIT_AND(16, pHost->UserOption3Bit7());
}
bool CDuiSettingWnd::ClientSupportsCapability18() {
  return CapBit(18);
}
bool CDuiSettingWnd::ClientSupportsInvitationLanguage() {
  return CapBit(19);
}
bool CDuiSettingWnd::ClientSupportsCapability20() {
  return CapBit(20);
}
bool CDuiSettingWnd::IsJbhTimeSupported() {
  HOST_BIT_AND(21, pHost->UserOption3Bit27());
}
bool CDuiSettingWnd::IsSignedInUsersSupported() {
  // This one asks the signed-in user's profile and not the host's, so it cannot use the macro. Its
  // answer does not change when scheduling for someone else.
  CUserProfile* pSignedIn = SignedInProfile();
  return pSignedIn && CapBit(22) && pSignedIn->IsPBValueNot0Or2();
}
bool CDuiSettingWnd::ClientSupportsCapability24() {
  return CapBit(24);
}
bool CDuiSettingWnd::IsAdditionalDCRegionsSupported() {
  HOST_BIT_AND(25, pHost->UserOption3Bit37());
}
bool CDuiSettingWnd::IsUnmuteAllSupported() {
  HOST_BIT_AND(26, pHost->UserOption3Bit49());
}
bool CDuiSettingWnd::IsE2eeSupported() {
  HOST_BIT_AND(27, pHost->UserOption3Bit57());
}
bool CDuiSettingWnd::ClientSupportsCapability28() {
  return CapBit(28);
}
bool CDuiSettingWnd::ClientSupportsCapability29() {
  return CapBit(29);
}
bool CDuiSettingWnd::ClientSupportsCapability31() {
  return CapBit(31);
}
bool CDuiSettingWnd::ClientSupportsCapability32() {
  return CapBit(32);
}
bool CDuiSettingWnd::ClientSupportsCapability33() {
  return CapBit(33);
}
bool CDuiSettingWnd::ClientSupportsCapability34() {
  return CapBit(34);
}
bool CDuiSettingWnd::IsNewWaitingRoomJoinFlowSupported() {
  HOST_BIT_AND(36, pHost->m_bIsSupportNewWaitingRoomJoinFlow);
}
bool CDuiSettingWnd::IsMeetingQASupported() {
  HOST_BIT_AND(37, pHost->UserOption6Bit7());
}
bool CDuiSettingWnd::IsWatermarkSupported() {
  HOST_BIT_AND(38, pHost->UserOption3Bit41());
}
bool CDuiSettingWnd::IsModerateUnmuteSupported() {
  HOST_BIT_AND(39, pHost->UserOption8Bit37());
}
// Summary and query share capability bit 41, and only the host's account option tells them apart.
// One can be offered without the other.
bool CDuiSettingWnd::IsAutoMeetingSummarySupported() {
  HOST_BIT_AND(41, pHost->IsSupportAutoMeetingSummary());
}
bool CDuiSettingWnd::IsAutoMeetingQuerySupported() {
  HOST_BIT_AND(41, pHost->UserOption7Bit18());
}
bool CDuiSettingWnd::IsMeetingCMCSupported() {
  HOST_BIT_AND(42, pHost->UserOption6Bit6());
}
bool CDuiSettingWnd::IsCapability43OptionSupported() {
  HOST_BIT_AND(43, pHost->UserOption6Bit42());
}
bool CDuiSettingWnd::IsCapability45OptionSupported() {
  HOST_BIT_AND(45, pHost->UserOption9Bit14());
}
bool CDuiSettingWnd::ClientSupportsCapability47() {
  return CapBit(47);
}
// This and the summary check below share bit 47 and differ only in the account option, so each
// feature is allowed in private mode separately.
bool CDuiSettingWnd::IsMeetingQueryAllowedInPrivateMode() {
  HOST_BIT_AND(47, pHost->UserOption10Bit6());
}
bool CDuiSettingWnd::IsMeetingSummaryAllowedInPrivateMode() {
  HOST_BIT_AND(47, pHost->UserOption10Bit5());
}
bool CDuiSettingWnd::ClientSupportsCapability48() {
  return CapBit(48);
}

#undef HOST_BIT_AND

bool CDuiSettingWnd::IsUsePMIRegistryOn() {
  CAutoFunTrace trace(u"CDuiSettingWnd::IsUsePMIRegistryOn");
  DWORD dwMachine = 0;
  DWORD dwUser = 0;
  RegReadDWORDAnyView(HKEY_LOCAL_MACHINE, kPluginKey, u"usePMI", &dwMachine);
  RegReadDWORD(HKEY_CURRENT_USER, kPluginKey, u"usePMI", &dwUser);
  // Either hive is enough to switch PMI on. A machine value of 1 with a user value of 0 still
  // gives true, so a user cannot turn off the machine setting here. Missing values count as 0.
  return dwMachine != 0 || dwUser != 0;
}

bool CDuiSettingWnd::IsOwnerAScheduleForUser() {
  CAutoFunTrace trace(u"CDuiSettingWnd::IsOwnerAScheduleForUser");
  CUserProfile* pHost = HostProfile();
  // The lookup needs somewhere to put its match, but only the yes or no is wanted. A local object
  // receives it so that m_hostInfo is not changed by the question.
  HostInfo found;
  return pHost && pHost->LookupUsersByEmail(m_strOwnerEmails, found);
}

bool CDuiSettingWnd::IsJbhTimeEnable() {
  CAutoFunTrace trace(u"CDuiSettingWnd::IsJbhTimeEnable");
  CUserProfile* pHost = HostProfile();
  const bool bLocked = pHost && pHost->IsJoinBeforeHostLocked();
  // Reads the checkbox itself, so the answer is false while the control is not bound. IsJbhChecked
  // differs in that it falls back to m_bEnableJBH.
  const bool bChecked = m_pChkJoinBeforeHost && m_pChkJoinBeforeHost->GetCheck();
  CONSOLE_LOG(2) << u"CDuiSettingWnd::IsJbhTimeEnable locked=" << bLocked << u" checked="
                 << bChecked;
  return !bLocked && !m_bLockOccurrenceOrException && bChecked;
}

bool CDuiSettingWnd::IsJbhChecked() {
  CAutoFunTrace trace(u"CDuiSettingWnd::IsJbhChecked");
  // Under the new waiting room join flow the answer is false whatever the checkbox or the stored
  // setting says. Otherwise the live checkbox takes precedence over m_bEnableJBH.
  if (IsNewWaitingRoomJoinFlowSupported()) {
    return false;
  }
  return m_pChkJoinBeforeHost ? m_pChkJoinBeforeHost->GetCheck() : m_bEnableJBH;
}

bool CDuiSettingWnd::IsMeetingCMCAllowedWithPMIAndJBH() {
  CAutoFunTrace trace(u"CDuiSettingWnd::IsMeetingCMCAllowedWithPMIAndJBH");
  // The restriction matters only when PMI is selected and JBH is on together, so anything else is
  // allowed, including a window whose controls are not bound. Once it applies, the signed-in
  // account decides, and a missing profile means not allowed.
  if (!m_pPersonalMeetingId || !m_pPersonalMeetingId->IsSelected() || !IsJbhChecked()) {
    return true;
  }
  CUserProfile* pSignedIn = SignedInProfile();
  return pSignedIn && pSignedIn->IsSupportJBHPMIWithCMC();
}

bool CDuiSettingWnd::IsMeetingCMCAllowedWithPMI() {
  CAutoFunTrace trace(u"CDuiSettingWnd::IsMeetingCMCAllowedWithPMI");
  // Same pattern as the method above without the JBH condition, so selecting PMI alone is enough
  // to make the account option decide.
  if (!m_pPersonalMeetingId || !m_pPersonalMeetingId->IsSelected()) {
    return true;
  }
  CUserProfile* pSignedIn = SignedInProfile();
  return pSignedIn && pSignedIn->IsSupportPMIWithCMC();
}

bool CDuiSettingWnd::HostUserOption1Bit30() {
  CUserProfile* pHost = HostProfile();
  return pHost && pHost->UserOption1Bit30();
}

bool CDuiSettingWnd::HostUserOption1Bit5() {
  CUserProfile* pHost = HostProfile();
  return pHost && pHost->UserOption1Bit5();
}

bool CDuiSettingWnd::IsPrivateModeRestricted() {
  CUserProfile* pHost = HostProfile();
  // All conditions must hold together: private mode has to be supported and switched on, and
  // option 9 bit 30 on the host's account lifts the restriction.
  return pHost && m_bPrivateModeSupported && m_bEnablePrivateMode && !pHost->UserOption9Bit30();
}

bool CDuiSettingWnd::IsStoredAuthOptionReplaced() {
  CAutoFunTrace trace(u"CDuiSettingWnd::IsStoredAuthOptionReplaced");
  // The comparison makes sense only with a selected entry, a stored id to compare with and the
  // sign-in box ticked. Without any one of these, nothing counts as replaced.
  if (!m_pComboAuthList || m_pComboAuthList->GetCurSel() < 0 || m_strStoredAuthId.IsEmpty() ||
      !m_pChkSignedInUser || !m_pChkSignedInUser->GetCheck()) {
    return false;
  }
  const MeetingAuthOption* pSelected = GetSelectedAuthOptionData();
  return pSelected && pSelected->authId.CompareNoCase(m_strStoredAuthId) != 0;
}

void CDuiSettingWnd::GetAutoRecordingSupport(bool& first, bool& second) {
  CAutoFunTrace trace(u"CDuiSettingWnd::GetAutoRecordingSupport");
  // Both outputs are cleared up front, so a missing profile or capability bit 11 being off gives
  // the caller false for both instead of leftover values.
  first = false;
  second = false;
  CUserProfile* pHost = HostProfile();
  if (!pHost || !CapBit(11)) {
    return;
  }
  first = pHost->NotUserOption1Bit51Gated();
  second = pHost->UserOption1Bit28Gated();
}

// ---- Checks for the scheduler core ----

void CDuiSettingWnd::ApplyWaitingRoomDefault() {
  CAutoFunTrace trace(u"CDuiSettingWnd::ApplyWaitingRoomDefault");
  CUserProfile* p = HostProfile();
  // Without option 3 bit 47 on the host's account the waiting room setting is left untouched.
  // CheckPasscodeRequired branches on the same option.
  if (!p || !p->UserOption3Bit47()) {
    return;
  }
  const bool bPasscodeLocked = m_bUsePMI ? p->IsPMIPasswordLocked() : p->IsPasswordLocked();
  // Works out whether a passcode will be in force. An existing meeting uses its own setting, a new
  // PMI meeting uses the PMI default or JBH combined with option 2 bit 45, and any other new
  // meeting uses the account default.
  bool bPasscodeOn = false;
  if (m_bChangingSetting) {
    bPasscodeOn = m_bEnablePassword;
  } else if (m_bUsePMI) {
    bPasscodeOn = p->IsPMIPasswordOnByDefault() || (m_bEnableJBH && p->UserOption2Bit45());
  } else {
    bPasscodeOn = p->IsPasswordOnByDefault();
  }
  const bool bWaitingRoomLocked = p->IsWaitingRoomLocked();
  // The stored value counts for an existing meeting and for a new PMI meeting whose waiting room
  // is not locked. A new PMI meeting with the waiting room locked takes the account default, even
  // if m_bEnableWaitingRoom says otherwise.
  const bool bWaitingRoomOn = (m_bChangingSetting || (!bWaitingRoomLocked && m_bUsePMI))
                                  ? m_bEnableWaitingRoom
                                  : p->IsWaitingRoomOnByDefault();
  // The meeting should have at least one of passcode, waiting room or sign-in. If one is present,
  // the waiting room keeps its worked-out value. If all three are off and the waiting room is not
  // locked, it is switched on.
  if (bPasscodeOn || bWaitingRoomOn || m_bSignedInUsersOnly) {
    m_bEnableWaitingRoom = bWaitingRoomOn;
  } else if (!bWaitingRoomLocked) {
    m_bEnableWaitingRoom = true;
  } else {
    // With the waiting room locked and nothing else in force, it is turned on only if the passcode
    // is locked too and option 4 bit 20 is set. With an unlocked passcode the result is false.
    m_bEnableWaitingRoom = bPasscodeLocked && p->UserOption4Bit20();
  }
}

bool CDuiSettingWnd::CheckPasscodeRequired(int& reason) {
  CAutoFunTrace trace(u"CDuiSettingWnd::CheckPasscodeRequired");
  CUserProfile* p = HostProfile();
  // True means the check passes. Only a PMI meeting with an empty passcode can fail, and reason is
  // written only on failure, so callers should not read it after a pass.
  if (!p || !m_bUsePMI || !m_strMeetingPassword.IsEmpty()) {
    return true;
  }
  bool bFails = false;
  // On accounts with option 3 bit 47, an empty passcode fails only where the waiting room is
  // locked off and option 4 bit 20 is set. Option 3 bit 28 waives the demand.
  if (p->UserOption3Bit47()) {
    bFails = p->IsWaitingRoomLocked() && !p->IsWaitingRoomOnByDefault() && p->UserOption4Bit20() &&
             !p->UserOption3Bit28();
  } else if ((p->UserOption2Bit45() && m_bEnableJBH && !m_bChangingSetting && !m_bEnableE2ee) ||
             (p->IsPMIPasswordOnByDefault() && !m_bChangingSetting)) {
    // A missing checkbox counts as ticked, so the check still fails when run on a window that was
    // never shown. An unticked box means the user chose no passcode, and the check passes.
    bFails = !m_pChkPassword || m_pChkPassword->GetCheck();
  }
  if (bFails) {
    reason = 1;
    return false;
  }
  return true;
}

bool CDuiSettingWnd::AreRequiredTrackingFieldsSet() {
  CAutoFunTrace trace(u"CDuiSettingWnd::AreRequiredTrackingFieldsSet");
  // Stops at the first required field without a value. Optional fields may be empty, and a meeting
  // with no tracking fields passes.
  for (const TrackingField& f : m_vecTrackingFields) {
    if (f.required && f.mtValue.IsEmpty()) {
      return false;
    }
  }
  return true;
}

// ---- The core's factory ----

std::unique_ptr<ISettingWnd> CreateDuiSettingWnd(const Jvx::CStringT<char16_t>& ownerEmails,
                                                 const Jvx::CStringT<char16_t>& meetingKey,
                                                 const HostInfo& host,
                                                 int openReason) {
  CAutoFunTrace trace(u"CreateDuiSettingWnd");
  // The caller receives sole ownership through the interface type. The host is taken by reference
  // here and copied for the constructor, so the caller's object is not modified.
  return std::make_unique<CDuiSettingWnd>(ownerEmails, meetingKey, host, openReason);
}

void InstallDuiSettingWnd() {
  CAutoFunTrace trace(u"InstallDuiSettingWnd");
  // Hands the scheduler core a function that creates the window and one that compares settings, so
  // the core can work through ISettingWnd without naming this class. This must run before the core
  // first asks for a window.
  SetSettingWndFactory(&CreateDuiSettingWnd);
  SetSettingChangedFunc(&CDuiSettingWnd::IsSettingChanged);
}
