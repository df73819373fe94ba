// The settings window as a window: the modal run under the mail client's window, the window
// procedure, building the control tree from its layout and binding the controls.
#include <dui/Automation.h>
#include <win/debug.h>
#include <win/nls.h>

#include "SettingWndControls.h"
#include "common/AutoFunTrace.h"
#include "common/DamagedInstall.h"
#include "common/HostInfo.h"
#include "common/RegSettings.h"
#include "common/ResourceLoader.h"
#include "common/WLog.h"
#include "scheduler/CoreSeams.h"
#include "scheduler/GlobalInfo.h"
#include "scheduler/SharedFunctions.h"
#include "settings/DuiSettingWnd.h"

using namespace DuiLib;
using namespace settingwnd;

// A counter rather than a flag, because the guards nest: OnCreate holds one while it may call
// RefreshAfterPersonalMeeting, which takes another, so the value goes 1, 2, 1, 0. With a plain
// flag the inner guard would clear it while OnCreate is still running.
int g_nCreatingSettingWnd = 0;

namespace {

// Read under both the machine and the user root in InitWindow, so the path is given without a
// root.
const char16_t kPluginKey[] = u"SOFTWARE\\Tovi\\OutlookPlugin";
// The help article on data-centre regions that the conflict warning links to.
const char16_t kDataCenterHelpUrl[] =
    u"https://support.tovi.com/hc/articles/data-centre-regions-for-meetings";

const char16_t* Flag(bool b) {
  return b ? u"1" : u"0";
}

// Raises the creating counter for a scope: every way out lowers it again.
class CCreatingGuard {
 public:
  CCreatingGuard() { ++g_nCreatingSettingWnd; }
  ~CCreatingGuard() { --g_nCreatingSettingWnd; }
  // A copy would lower the counter in its destructor without having raised it, and the count would
  // drop below the number of scopes still running.
  CCreatingGuard(const CCreatingGuard&) = delete;
  CCreatingGuard& operator=(const CCreatingGuard&) = delete;
};

}  // namespace

// ---- Modal run ----

UINT CDuiSettingWnd::ShowModal(HWND hwndParent) {
  // Returns 0 when no window could be made, after telling the user if the layout was the cause.
  // Otherwise it returns the result of the base class's modal run. Creation sends WM_CREATE, so
  // OnCreate has already run, with its controls bound and filled, by the time CreateFromOLK hands
  // back a window.
  CAutoFunTrace trace(u"CDuiSettingWnd::ShowModal");
  CONSOLE_LOG(2) << u"[KOP_UNIQUE_SHOWMODAL_ENTRY_V1] CDuiSettingWnd::ShowModal begin";
  const W strCaption = LoadResStringEx(m_strMeetingKey.IsEmpty() ? 5101 : 5244);
  // Each test builds on the one before: a null or dead handle stops at bIsWindow and never reaches
  // the visibility and enabled calls. The three results are logged separately, before the parent
  // is dropped, so the log shows which of them ruled it out.
  const bool bIsWindow = hwndParent && ::IsWindow(hwndParent);
  const bool bVisible = bIsWindow && ::IsWindowVisible(hwndParent);
  const bool bEnabled = bIsWindow && ::IsWindowEnabled(hwndParent);
  CONSOLE_LOG(2) << u"CDuiSettingWnd::ShowModal parent_state isWindow=" << Flag(bIsWindow)
                 << u", isVisible=" << Flag(bVisible) << u", isEnabled=" << Flag(bEnabled);
  // A hidden or disabled parent is treated like a missing one, and the window is then created with
  // no parent at all. Creation still goes on; only the relation to the parent is lost.
  if (!bIsWindow || !bVisible || !bEnabled) {
    CONSOLE_LOG(2) << u"CDuiSettingWnd::ShowModal hWndParent is invalid";
    hwndParent = nullptr;
  }
  const DWORD dwStyle = 0x96C80000;
  const DWORD dwExStyle = 0x100;
  int nCreateError = 0;
  DWORD dwLastError = 0;
  CONSOLE_LOG(2) << u"[KOP_UNIQUE_CREATEFROMOLK_TRY1_V1] parent_is_null=" << Flag(!hwndParent);
  HWND hWnd =
      CreateFromOLK(hwndParent, strCaption.c_str(), dwStyle, dwExStyle, nCreateError, dwLastError);
  // Captures by reference, so each call reports the window and the error values as they stand at
  // that moment. That lets the same lambda describe the first attempt and the second one, which
  // overwrites all three variables.
  const auto logAttempt = [&](const char16_t* szWhat) {
    const bool bMade = hWnd && ::IsWindow(hWnd);
    CONSOLE_LOG(2) << u"CDuiSettingWnd::" << szWhat << u" success=" << Flag(hWnd != nullptr)
                   << u", isWindow=" << Flag(bMade) << u", isVisible="
                   << Flag(bMade && ::IsWindowVisible(hWnd)) << u", isEnabled="
                   << Flag(bMade && ::IsWindowEnabled(hWnd));
    CONSOLE_LOG(2) << u"CDuiSettingWnd::" << szWhat << u" create_error:" << nCreateError
                   << u", last_error:" << static_cast<int64_t>(dwLastError);
  };
  logAttempt(u"Create");
  // Must come before the second attempt. OnCreate sets m_bLayoutDamaged while CreateFromOLK is
  // running, and a layout that cannot be built fails the same way whatever the parent is, so
  // trying again would only delay the message.
  if (!hWnd && m_bLayoutDamaged) {
    TellDamagedInstallation(hwndParent);
    return 0;
  }
  // The second attempt drops the parent, for the case where the parent was what made creation
  // fail. It also runs when the first attempt had no parent already. OnCreate then runs again on
  // the same object, which is why it resets its state at the start.
  if (!hWnd) {
    CONSOLE_LOG(2) << u"[KOP_UNIQUE_CREATEFROMOLK_TRY2_V1] parent=NULL";
    hWnd =
        CreateFromOLK(nullptr, strCaption.c_str(), dwStyle, dwExStyle, nCreateError, dwLastError);
    logAttempt(u"ReCreate");
  }
  if (!hWnd) {
    CONSOLE_LOG(0) << u"CDuiSettingWnd::ShowModal CreateFromOLK failed, create_error="
                   << nCreateError << u", last_error=" << static_cast<int64_t>(dwLastError);
    return 0;
  }
  // Fitted to its work area before it shows: at the skin's size a window at 144 dpi is taller
  // than a 1080 screen's work area until the deferred relayout.
  RelayoutRootPanel();
  // Centring depends on the window's size, so it follows the relayout. The other way round, the
  // window would be centred for the skin's size and then end up off centre once it was resized.
  CenterWindow();
  // The qualification is needed: this class's ShowModal(HWND) hides the base class's method of the
  // same name.
  return DuiLib::CWindowWnd::ShowModal();
}

LRESULT CDuiSettingWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  // Cases that end in break let the message go on to the paint manager and then to the base class;
  // cases that return keep it to themselves. Creation and destruction are therefore handled here
  // first, and the library still gets to see them.
  switch (uMsg) {
    case WM_CREATE:
      // Returning -1 from WM_CREATE makes Windows destroy the window and the create call return
      // null. This is how a failed OnCreate reaches ShowModal, which then looks at
      // m_bLayoutDamaged.
      if (!OnCreate()) {
        return -1;  // no window without its layout
      }
      break;
    case WM_DESTROY:
      OnDestroy();
      break;
    case WM_LBUTTONDOWN:
      // The alternate-host search pop-up closes on a click anywhere.
      if (m_pBuddyHandler) {
        m_pBuddyHandler->DestroyResultsWnd();
      }
      break;
    case kTemplateIconsMessage:
      // A message can still be queued when its batch is out of date. OnDestroy raises
      // m_nIconBatchId, so a message posted for batch 3 no longer matches once the number is 4,
      // and it is dropped. The cast brings wParam, which is 64 bits wide in a 64-bit build, to the
      // width of the batch number.
      if (!m_bWindowDestroyed && static_cast<uint32_t>(wParam) == m_nIconBatchId) {
        OnTemplateIconsDownloaded();
      }
      // Stale messages end here too: this is the window's own message and means nothing to the
      // library.
      return 0;
    default:
      break;
  }
  LRESULT lRes = 0;
  // The null test covers messages that Windows sends before WM_CREATE, such as WM_NCCREATE, when
  // OnCreate has not yet made a manager.
  if (m_pPM && m_pPM->MessageHandler(uMsg, wParam, lParam, lRes)) {
    return lRes;
  }
  return DuiLib::CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

CControlUI* CDuiSettingWnd::CreateControl(LPCTSTR pstrClass) {
  // OnCreate passes this object to the layout builder as its callback, so class names from the
  // layout arrive here. A null from CreateSelectBoxControl means the name is not one of its own,
  // and the library's factory is asked next.
  if (CControlUI* pBox = CreateSelectBoxControl(pstrClass)) {
    return pBox;
  }
  return CPaintManagerUI::CreateControl(pstrClass);
}

// ---- Timer ----

void CDuiSettingWnd::OnTimer(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  (void)uMsg;
  (void)lParam;
  // The library's form of the timer callback; it only takes the timer id out of wParam and passes
  // it to the overload below. The message counts as handled whichever id it carries.
  bHandled = TRUE;
  OnTimer(static_cast<UINT>(wParam));
}

void CDuiSettingWnd::OnTimer(UINT nId) {
  CAutoFunTrace trace(u"CDuiSettingWnd::OnTimer");
  if (nId == kRelayoutTimerId) {
    // Windows timers repeat until they are killed, so this makes the relayout a single one.
    // Killing before the relayout rather than after it means that a timer started during the
    // relayout would survive.
    KillTimer(kRelayoutTimerId);
    RelayoutRootPanel();
  }
}

void CDuiSettingWnd::StartRelayoutTimer() {
  CAutoFunTrace trace(u"CDuiSettingWnd::StartRelayoutTimer");
  // Starting again pushes the relayout back by the full delay, so several calls in a row end in a
  // single relayout. During creation, for example, OnCreate starts the timer and
  // RefreshAfterPersonalMeeting may start it again shortly afterwards. The old timer is killed
  // only when there is a timer window to hold one.
  if (GetTimerWindow()) {
    KillTimer(kRelayoutTimerId);
  }
  SetTimer(kRelayoutTimerId, kRelayoutDelayMs);
}

// ---- Building ----

bool CDuiSettingWnd::OnCreate() {
  // Works in stages: paint manager, control tree, binding and fixed texts (InitWindow), then
  // whatever depends on the host's profile, and last the first relayout and the focus. It returns
  // false only for a damaged layout. The other early exits return true and leave a window with
  // little or no content, and on those paths m_bWindowInitialized is not set.
  CAutoFunTrace trace(u"CDuiSettingWnd::OnCreate");
  CCreatingGuard creating;
  // The same object can be created more than once, for instance by the second attempt in
  // ShowModal. The manager of the earlier attempt goes first; on the first run the pointer is
  // expected to be null, and deleting null does nothing.
  delete m_pPM;
  m_pPM = new CPaintManagerUI;
  m_pPM->Init(m_hWnd);
  m_bWindowDestroyed = false;
  SetWindowIcons();
  // Cleared before any of the early returns, so that the verdict of an earlier attempt cannot make
  // ShowModal report damage for this one.
  m_bLayoutDamaged = false;
  if (!g_pGlobalInfo) {
    CONSOLE_LOG(0) << u"CDuiSettingWnd::OnCreate g_pRes is NULL";
    return true;
  }
  const W strXml = g_pGlobalInfo->GetResourceText(static_cast<int>(kSkinId), "XML");
  CONSOLE_LOG(2) << u"CDuiSettingWnd::OnCreate load xml, xml_len="
                 << static_cast<int64_t>(strXml.GetLength());
  // An empty text is only logged here. It skips the builder below and gives a null root, so it
  // ends in the same branch as a layout that cannot be parsed.
  if (strXml.IsEmpty()) {
    CONSOLE_LOG(0) << u"CDuiSettingWnd::OnCreate xml is empty, resource id=" << kSkinId;
  }
  CDialogBuilder builder;
  CControlUI* pRoot = strXml.IsEmpty() ? nullptr
                                       : builder.Create(STRINGorID(strXml.c_str()),
                                                        STRINGorID(static_cast<LPCTSTR>(nullptr)),
                                                        this, m_pPM, nullptr, nullptr);
  CONSOLE_LOG(2) << u"CDuiSettingWnd::OnCreate builder.Create success=" << Flag(pRoot != nullptr);
  if (!pRoot) {
    CONSOLE_LOG(0) << u"CDuiSettingWnd::OnCreate failed to parse/load XML, resource id=" << kSkinId;
    // With its resource library loaded, a layout that cannot be built is a damaged
    // installation; without one the window is a frame whose content its maker attaches.
    m_bLayoutDamaged = g_pGlobalInfo->GetModule() != nullptr;
    // With a module loaded the flag is true and this returns false, which becomes -1 in
    // HandleMessage and the damage message in ShowModal. Without a module the flag is false, this
    // returns true, and the empty frame stays open.
    return !m_bLayoutDamaged;
  }
  // Has to come before InitWindow, whose FindControl calls search the tree that the manager holds.
  // From here on the manager also owns the tree and deletes it with itself, so pRoot must not be
  // freed here.
  m_pPM->AttachDialog(pRoot);
  CONSOLE_LOG(2) << u"CDuiSettingWnd::OnCreate AttachDialog done";
  m_pPM->AddNotifier(this);
  CONSOLE_LOG(2) << u"CDuiSettingWnd::OnCreate AddNotifier done";
  InitWindow();

  CUserProfile* pHost = HostProfile();
  // InitWindow stops early for the same reason, so without a profile only the reminder panels and
  // the duration warning controls have been bound. Everything below needs pHost and may use it
  // without another test.
  if (!pHost) {
    return true;
  }
  // Step 10: the 40-minute warning of basic accounts.
  const bool bDurationWarning = !pHost->IsPaidUser() && m_nDuration > 40 &&
                                m_bShowDurationWarning && !pHost->SupportFeatureOptionBit3();
  // The three controls are handled as a set: if one is missing, none is touched. The limit itself
  // is still allowed: a basic account at 40 minutes gets no warning, while at 41 it does, provided
  // that the warning is not switched off and option bit 3 is not set.
  if (m_durationWarnLayout && m_linkNeedUpgrade && m_chkWarningNotShow) {
    m_durationWarnLayout->SetVisible(bDurationWarning);
    m_linkNeedUpgrade->SetVisible(bDurationWarning);
    m_chkWarningNotShow->SetVisible(bDurationWarning);
    // The answer comes from one of two places: with capability 28 from a flag of the profile, and
    // otherwise from the upgrade information. The address is taken from the upgrade information in
    // both cases.
    const bool bShowLink = ClientSupportsCapability28()
                               ? pHost->GetPBFlagA()
                               : pHost->GetUpgradeInfo().isShowUpgradeLink != 0;
    W strText;
    if (bShowLink) {
      strText = FormatResString(5151, "s", pHost->GetUpgradeInfo().upgradeLink.c_str());
    } else {
      // Cutting at the opening anchor drops the link and everything behind it. A string of the
      // form "abc {a %s}def{/a}" is shown as "abc ", with no dead link left over.
      strText = TextBefore(LoadResStringEx(5151), u"{a");
    }
    m_linkNeedUpgrade->SetText(strText.c_str());
    m_chkWarningNotShow->SetText(LoadResStringEx(5157).c_str());
  } else {
    CONSOLE_LOG(2) << u"m_durationWarnLayout or m_linkNeedUpgrade or m_chkWarningNotShow is NULL";
  }
  // The counterpart of the duration warning: both need an unpaid account, but this tip needs
  // option bit 3 set and the warning needs it unset, so the conditions for the two cannot both
  // hold.
  if (m_pScheduleEpidemicTip) {
    m_pScheduleEpidemicTip->SetText(LoadResStringEx(5406).c_str());
    m_pScheduleEpidemicTip->SetVisible(!pHost->IsPaidUser() && pHost->SupportFeatureOptionBit3());
  }
  if (m_pLinkCountrySelect) {
    m_pLinkCountrySelect->SetText(
        (W(u"{f 1}{a}") + LoadResStringEx(5141) + W(u"{/a}{/f}")).c_str());
  }
  if (m_pChkUrlInLocation && GetPluginProductType() == 1) {
    m_pChkUrlInLocation->SetVisible(false);
  }
  if (m_pChkInvitationTop) {
    if (m_bChangingSetting) {
      m_pChkInvitationTop->SetVisible(false);
    }
    // The false as second argument sets the check without sending a notification, so putting a
    // stored value into the control is not taken for a click of the user. The other SetCheck calls
    // in this method pass it for the same reason. The check is set even when the box was hidden
    // just above.
    m_pChkInvitationTop->SetCheck(GetPutInvitationAtTheTop(), false);
  }
  if (m_pEdit3rdPartyAudio) {
    // Adds to the mask instead of replacing it, so the events that the edit already reports stay
    // on.
    m_pEdit3rdPartyAudio->SetEventMask(m_pEdit3rdPartyAudio->GetEventMask() | 1);
  }
  SetTextOf(m_pChkAutoRecord, 5126);
  SetTextOf(m_pRadiobtnLocalRecord, 5129);
  SetTextOf(m_pRadiobtnCloudRecord, 5130);
  SetTextOf(m_pChkPublicEvent, 5166);
  UpdatePublicEventText();
  if (m_pLbChangeSettingLink) {
    // Replaces the plain words that InitWindow put into this control with the same words as a link
    // to the host's own settings page.
    m_pLbChangeSettingLink->SetText(
        LinkText(pHost->GetProfileSettingURL(), LoadResStringEx(5405), true).c_str());
  }
  if (m_pPersonalMeetingId) {
    // At this point the control still holds the string set by InitWindow, with its placeholder. It
    // has to be saved before the number goes in, because afterwards the placeholder is gone and
    // another number could not be formatted into it. With no number to show, the control keeps the
    // unformatted string.
    m_strPmiTextFormat = W(m_pPersonalMeetingId->GetText().GetData());
    if (!m_strHostPmiShown.IsEmpty()) {
      m_pPersonalMeetingId->SetText(
          FormatResText(m_strPmiTextFormat, "s",
                        FormatMeetingNumber(m_strHostPmiShown, u" ").c_str())
              .c_str());
    }
  }
  if (m_pChkSaveandnotshowagain) {
    m_pChkSaveandnotshowagain->SetCheck(m_bShowSettingOff, false);
  }
  if (auto* pSignedIn = dynamic_cast<CCheckBoxUI*>(m_pPM->FindControl(u"chk_signedinuser"))) {
    m_pChkSignedInUser = pSignedIn;
  }
  SetTextOf(m_pChkSignedInUser, 5123);
  const bool bSignedInFeature = IsSignedInUsersSupported();
  bool bSignedInChecked = false;
  if (m_pChkSignedInUser) {
    // Without any authentication option there is nothing to sign in with, so an empty list hides
    // the box even when the feature is supported. The check is then read back from the control,
    // not from the member: if the layout has no such box, bSignedInChecked stays false and the
    // controls that depend on it below stay hidden.
    m_pChkSignedInUser->SetVisible(bSignedInFeature && !m_vecMeetingAuths.empty());
    m_pChkSignedInUser->SetCheck(m_bSignedInUsersOnly, false);
    bSignedInChecked = m_pChkSignedInUser->GetCheck();
  }
  // The list is offered only when there is a choice to make: with one option it stays hidden, with
  // two it appears.
  SetVisibleOf(m_pComboAuthList,
               bSignedInChecked && bSignedInFeature && m_vecMeetingAuths.size() >= 2);
  const MeetingAuthOption* pAuth = GetSelectedAuthOptionData();
  // The domain controls belong to options of authType 1 only. GetSelectedAuthOptionData may give
  // null, so pAuth is tested before it is read.
  const bool bDomain = bSignedInChecked && bSignedInFeature && pAuth && pAuth->authType == 1;
  for (CControlUI* p :
       {static_cast<CControlUI*>(m_pPanelDomainEditor), static_cast<CControlUI*>(m_pDomainDigest),
        static_cast<CControlUI*>(m_pLinkDomainEdit)}) {
    SetVisibleOf(p, bDomain);
  }
  // Shown when a stored option id exists and IsStoredAuthOptionReplaced says that it no longer
  // stands as stored. An empty id means that there was no stored choice, and so nothing to report.
  const bool bDeleted = bSignedInChecked && !m_strTemporaryAuthId.IsEmpty() &&
                        IsStoredAuthOptionReplaced() && bSignedInFeature;
  SetVisibleOf(m_pPanelAuthDeletedError, bDeleted);
  SetVisibleOf(m_pTextAuthDeletedError, bDeleted);
  if (m_pChkAudiowatermark) {
    // Goes by m_bSignedInUsersOnly and not by the check box, unlike the controls above, so it does
    // not depend on that box being present in the layout.
    m_pChkAudiowatermark->SetVisible(m_bSignedInUsersOnly && m_bAudioWatermarkSupported &&
                                     IsSignedInUsersSupported() && !m_vecMeetingAuths.empty());
  }
  if (m_pChkUnmuteAll) {
    // Two sides must agree: a capability bit and an option of the host's profile. The moderated
    // unmute box below follows the same pattern with bits of its own.
    m_pChkUnmuteAll->SetVisible(CapBit(26) && pHost->UserOption3Bit49());
  }
  if (m_pChkModeratedUnmute) {
    m_pChkModeratedUnmute->SetVisible(CapBit(39) && pHost->UserOption8Bit37());
  }
  UpdateWatermarkVisibility();
  if (m_pGroupEncryptionOption) {
    m_pGroupEncryptionOption->SetVisible(IsE2eeSupported());
  }
  // This can only hide the panel. When alternate hosts are supported, the visibility given by the
  // layout stays.
  if (m_pPanelAlternatehost && !IsAlternateHostSupported()) {
    m_pPanelAlternatehost->SetVisible(false);
  }
  ApplyLanguageLayout();
  FillScheduleForCombo();
  SetTextOf(m_pLbAlternatehost, 5140);
  {
    std::vector<StringPair> vecCandidates;
    // The order matters: RemoveHostFromCandidates works on the filtered member, so the list must
    // be stored there first. m_vecAlternateHostCandidates itself keeps the host, which lets the
    // filter be applied afresh from the full list.
    CollectAlternateHostCandidates(vecCandidates);
    m_vecAltHostCandidatesFiltered = vecCandidates;
    RemoveHostFromCandidates();
  }
  SetUpAlternateHostBox();
  // Step 28: the set-up steps.
  FillInvitationLanguageCombo();
  InitDataCenterRegionNames();
  FillJbhTimeCombo();
  CreateTrackingFieldRows(m_vecTrackingFields);
  FillTspAudioOptions();
  FillAuthList();
  InitWaitingRoomOptions();
  FillMeetingTemplateCombo();
  ShowHostPersonalMeetingId();
  ApplyProfileLocks();
  FillDataCenterRegions();
  SetUpOptionGroupsOnCreate();
  UpdateDataToUI();
  FillAllowDenyRegionSummary();
  UpdatePersonalMeetingIdRow();
  UpdateUsingWebSettingWarning();
  // Builds most names from the texts that the controls hold at this moment, and checks whether a
  // note is visible, so it has to follow the calls that set them. If it ran earlier, a screen
  // reader would be given outdated or empty labels.
  UpdateAccessibleNames();
  UpdatePasscodeHelp();
  EnsureSecurityOption();
  RefreshSecurityOptions();
  // The timer fires only once messages are pumped again, so this relayout comes after creation is
  // over and takes in whatever the remaining steps change.
  StartRelayoutTimer();
  // Opened from the template check's Change: show what is wrong with the chosen template.
  if (m_nOpenReason == 4) {
    CheckMeetingTemplateError();
  }
  if (m_bUsePMI && m_nOpenReason == 0) {
    // The reset must come first, because it clears the template, the conflicts and the alternate
    // hosts; after the load it would wipe out what had just been loaded. The refresh comes last,
    // to bring the controls in line with the result.
    ResetForPersonalMeeting();
    LoadPMIMeetingSettings();
    RefreshAfterPersonalMeeting();
  }
  FocusVisibleOptionGroups();
  CheckLockForOccurrenceOrException();
  // Set at the very end, so that code such as ResetForPersonalMeeting can tell a later change from
  // one made while the window was still being built.
  m_bWindowInitialized = true;
  return true;
}

void CDuiSettingWnd::InitWindow() {
  // Binds controls by their layout name, then sets their fixed texts. A name that is missing, or
  // belongs to a control of another class, leaves the member null, so uses of these members have
  // to allow for null. AttachControl and FindControlAs differ only in that the first reports the
  // miss. The reminder panels and duration controls come first because they are bound even without
  // a host profile.
  CAutoFunTrace trace(u"CDuiSettingWnd::InitWindow");
  FindControlAs(m_pPM, m_pPanelMeetingpasswordChangeReminder,
                u"panel_meetingpassword_change_reminder");
  FindControlAs(m_pPM, m_pPanelVideoChangeReminder, u"panel_video_change_reminder");
  FindControlAs(m_pPM, m_pPanelAudioChangeReminder, u"panel_audio_change_reminder");
  FindControlAs(m_pPM, m_pPanelJoinbeforehostReminder, u"panel_joinbeforehost_reminder");
  FindControlAs(m_pPM, m_pPanelMuteuponentryReminder, u"panel_muteuponentry_reminder");
  FindControlAs(m_pPM, m_pPanelSignedinuserReminder, u"panel_signedinuser_reminder");
  FindControlAs(m_pPM, m_pPanelAudiowatermarkReminder, u"panel_audiowatermark_reminder");
  FindControlAs(m_pPM, m_pPanelWatermarkReminder, u"panel_watermark_reminder");
  FindControlAs(m_pPM, m_pPanelAutoRecordReminder, u"panel_auto_record_reminder");
  FindControlAs(m_pPM, m_pPanelAlternatehostReminder, u"panel_alternatehost_reminder");
  FindControlAs(m_pPM, m_pPanelChkFocusModeReminder, u"panel_chk_focus_mode_reminder");
  AttachControl(m_pPM, m_pPanelUnmuteallReminder, u"panel_unmuteall_reminder");
  AttachControl(m_pPM, m_pPanelEncryptionReminder, u"panel_encryption_reminder");
  AttachControl(m_pPM, m_pPanelAllowdenyRegionReminder, u"panel_allowdeny_region_reminder");
  AttachControl(m_pPM, m_pPanelDcReminder, u"panel_dc_reminder");
  AttachControl(m_pPM, m_pPanelQaReminder, u"panel_qa_reminder");
  FindControlAs(m_pPM, m_durationWarnLayout, u"layout_durationWarning");
  FindControlAs(m_pPM, m_linkNeedUpgrade, u"lb_needUpgrade");
  FindControlAs(m_pPM, m_chkWarningNotShow, u"chk_warningNotShow");
  FindControlAs(m_pPM, m_pScheduleEpidemicTip, u"schedule_epidemic_tip");
  // Without a profile the method ends here: the members further down are not assigned and no texts
  // are set. Code below this point relies on pHost not being null.
  if (!HostProfile()) {
    return;
  }
  CUserProfile* pHost = HostProfile();
  FindControlAs(m_pPM, m_pPublcEventLayout, u"publcEventLayout");
  FindControlAs(m_pPM, m_pChkPublicEvent, u"chk_publicEvent");
  FindControlAs(m_pPM, m_pTxtPublicEvent, u"txt_publicEvent");
  FindControlAs(m_pPM, m_pPanelInviteLanguage, u"panel_inviteLanguage");
  FindControlAs(m_pPM, m_pRootOptionPanel, u"rootOptionPanel");
  FindControlAs(m_pPM, m_pPanelSchedulefor, u"panel_schedulefor");
  FindControlAs(m_pPM, m_pLbScheduleforname, u"lb_scheduleforname");
  FindControlAs(m_pPM, m_pGroupSchedulefor, u"group_schedulefor");
  FindControlAs(m_pPM, m_pComboSchedulefor, u"combo_schedulefor");
  AttachControl(m_pPM, m_pPanelMeetingtemplate, u"panel_meetingtemplate");
  AttachControl(m_pPM, m_pPanelViewtemplate, u"panel_viewtemplate");
  AttachControl(m_pPM, m_pLbMeetingtemplate, u"lb_meetingtemplate");
  AttachControl(m_pPM, m_pComboMeetingtemplate, u"combo_meetingtemplate");
  AttachControl(m_pPM, m_pLinkViewtemplate, u"link_viewtemplate");
  AttachControl(m_pPM, m_pLbTemplateError, u"lb_template_error");
  FindControlAs(m_pPM, m_pGroupMeetingidOption, u"group_meetingidOption");
  FindControlAs(m_pPM, m_pNewMeetingid, u"new_meetingid");
  FindControlAs(m_pPM, m_pPersonalMeetingId, u"personal_meetingid");
  FindControlAs(m_pPM, m_pPanelMeetingid, u"panel_meetingid");
  FindControlAs(m_pPM, m_pPanelDisablepmiWarning, u"panel_disablepmi_warning");
  FindControlAs(m_pPM, m_pIconDisablepmiWarningClose, u"icon_disablepmi_warning_close");
  FindControlAs(m_pPM, m_pLbDisablepmiWarning, u"lb_disablepmi_warning");
  FindControlAs(m_pPM, m_pCtlDisablepmiBlank, u"ctl_disablepmi_blank");
  FindControlAs(m_pPM, m_pGroupMeetingPasswordOption, u"group_meetingPasswordOption");
  FindControlAs(m_pPM, m_pChkPassword, u"chk_password");
  FindControlAs(m_pPM, m_pEditPwd, u"edit_pwd");
  FindControlAs(m_pPM, m_pLbPasswordhelp, u"lb_passwordhelp");
  FindControlAs(m_pPM, m_pLbPasscodeEmbeddedHelp, u"lb_passcode_embedded_help");
  FindControlAs(m_pPM, m_pLbPwdEmbedded, u"lb_pwd_Embedded");
  FindControlAs(m_pPM, m_pLbPwderrInfo, u"lb_pwderr_info");
  FindControlAs(m_pPM, m_pLbSecurityInfo, u"lb_security_info");
  AttachControl(m_pPM, m_pPanelPasscode, u"panel_passcode");
  AttachControl(m_pPM, m_pPanelSecurityWarning, u"panel_security_warning");
  AttachControl(m_pPM, m_pLbSecurityWarning, u"lb_security_warning");
  AttachControl(m_pPM, m_pBtnSecurityWarningClose, u"btn_security_warning_close");
  AttachControl(m_pPM, m_pCtlSecurityLine, u"ctl_security_line");
  FindControlAs(m_pPM, m_pGroupVideoOption, u"group_videoOption");
  FindControlAs(m_pPM, m_pLbVideooptionhosttitle, u"lb_videooptionhosttitle");
  FindControlAs(m_pPM, m_pLbVideooptionattendeetitle, u"lb_videooptionattendeetitle");
  FindControlAs(m_pPM, m_pRadiobtnHostvideoon, u"radiobtn_hostvideoon");
  FindControlAs(m_pPM, m_pRadiobtnHostvideooff, u"radiobtn_hostvideooff");
  FindControlAs(m_pPM, m_pRadiobtnAttendeevideoon, u"radiobtn_attendeevideoon");
  FindControlAs(m_pPM, m_pRadiobtnAttendeevideooff, u"radiobtn_attendeevideooff");
  AttachControl(m_pPM, m_pChkDisableParticipantVideo, u"chk_disableParticipantVideo");
  FindControlAs(m_pPM, m_pGroupAudioOption, u"group_audioOption");
  AttachControl(m_pPM, m_pAudioLine, u"audio_line");
  FindControlAs(m_pPM, m_pRadiobtnAudioTelephony, u"radiobtn_audio_telephony");
  FindControlAs(m_pPM, m_pRadiobtnAudioVoip, u"radiobtn_audio_voip");
  FindControlAs(m_pPM, m_pRadiobtnAudioBoth, u"radiobtn_audio_both");
  FindControlAs(m_pPM, m_pRadiobtnAudio3rd, u"radiobtn_audio_3rd");
  FindControlAs(m_pPM, m_pRadiotspAudioTelephony, u"radiotsp_audio_telephony");
  FindControlAs(m_pPM, m_pEdit3rdPartyAudio, u"edit_3rdPartyAudio");
  FindControlAs(m_pPM, m_pAudioLayout, u"audioLayout");
  FindControlAs(m_pPM, m_pAudioSimpleLayout, u"audioSimpleLayout");
  FindControlAs(m_pPM, m_pComboTsp, u"combo_tsp");
  AttachControl(m_pPM, m_pChkReduceBitRateForAudio, u"chk_reduceBitRateForAudio");
  AttachControl(m_pPM, m_pCtlAudioTeleBlank, u"ctl_audio_tele_blank");
  FindControlAs(m_pPM, m_pGroupMeetingOption, u"group_meetingOption");
  FindControlAs(m_pPM, m_pBtnMore, u"btn_more");
  FindControlAs(m_pPM, m_pBtnLess, u"btn_less");
  FindControlAs(m_pPM, m_pChkWaitingroom, u"chk_waitingroom");
  AttachControl(m_pPM, m_pPanelWrUserOptions, u"panel_wr_user_options");
  // Names are looked up exactly as written, so their spelling has to stay the same as in the
  // layout. Changing one of them on one side only would leave the member null.
  AttachControl(m_pPM, m_pFollowDefalutWrOptions, u"follow_defalut_wr_options");
  AttachControl(m_pPM, m_pSelectWrUserOptions, u"select_wr_user_options");
  AttachControl(m_pPM, m_pComboWrUserOptions, u"combo_wr_user_options");
  AttachControl(m_pPM, m_pLbWrUserOptionExt, u"lb_wr_user_option_ext");
  FindControlAs(m_pPM, m_pLbWrEmbedded, u"lb_wr_Embedded");
  AttachControl(m_pPM, m_pLayoutChkboxWaitingroom, u"layout_chkbox_waitingroom");
  FindControlAs(m_pPM, m_pBtnWaitingroomHelp, u"btn_waitingroom_help");
  AttachControl(m_pPM, m_pPanelWaitingroomSuboptions, u"panel_waitingroom_suboptions");
  AttachControl(m_pPM, m_pRadiobtnWrAutoAdmit, u"radiobtn_wr_auto_admit");
  AttachControl(m_pPM, m_pRadiobtnWrManualAdmit, u"radiobtn_wr_manual_admit");
  AttachControl(m_pPM, m_pComboWrAutoTime, u"combo_wr_auto_time");
  AttachControl(m_pPM, m_pComboWrManaulTime, u"combo_wr_manaul_time");
  AttachControl(m_pPM, m_pPanelWarningNoJbh, u"panel_warning_no_jbh");
  AttachControl(m_pPM, m_pLbWarningNoJbh, u"lb_warning_no_jbh");
  AttachControl(m_pPM, m_pIconNojbhWarningClose, u"icon_nojbh_warning_close");
  AttachControl(m_pPM, m_pPanelSecurityerrInfo, u"panel_securityerr_info");
  FindControlAs(m_pPM, m_pChkJoinBeforeHost, u"chk_joinbeforehost");
  FindControlAs(m_pPM, m_pPanelJbh, u"panel_jbh");
  FindControlAs(m_pPM, m_pComboJbhTime, u"combo_jbhtime");
  FindControlAs(m_pPM, m_pLbJhbbeforestart, u"lb_jhbbeforestart");
  FindControlAs(m_pPM, m_pChkApproveOrBlock, u"chk_approve_or_block");
  FindControlAs(m_pPM, m_pPanelRegionEditor, u"panel_region_editor");
  FindControlAs(m_pPM, m_pLbApproveOrBlock, u"lb_approve_or_block");
  FindControlAs(m_pPM, m_pLinkAbCountryEdit, u"link_ab_country_edit");
  FindControlAs(m_pPM, m_pPanelAllowdenyConflictWarning, u"panel_allowdeny_conflict_warning");
  FindControlAs(m_pPM, m_pLbAllowdenyConflictWarning, u"lb_allowdeny_conflict_warning");
  FindControlAs(m_pPM, m_pPanelDcConflictWarning, u"panel_dc_conflict_warning");
  FindControlAs(m_pPM, m_pLbDcConflictWarning, u"lb_dc_conflict_warning");
  FindControlAs(m_pPM, m_pChkMuteuponentry, u"chk_muteuponentry");
  FindControlAs(m_pPM, m_pChkUnmuteAll, u"chk_unmute_all");
  FindControlAs(m_pPM, m_pChkModeratedUnmute, u"chk_moderated_unmute");
  AttachControl(m_pPM, m_pChkFocusMode, u"chk_focus_mode");
  FindControlAs(m_pPM, m_pChkQa, u"chk_qa");
  FindControlAs(m_pPM, m_pChkSignedInUser, u"chk_signedinuser");
  FindControlAs(m_pPM, m_pComboAuthList, u"combo_authlist");
  FindControlAs(m_pPM, m_pPanelDomainEditor, u"panel_domain_editor");
  FindControlAs(m_pPM, m_pDomainDigest, u"domain_digest");
  FindControlAs(m_pPM, m_pLinkDomainEdit, u"link_domain_edit");
  FindControlAs(m_pPM, m_pPanelAuthDeletedError, u"panel_auth_deleted_error");
  FindControlAs(m_pPM, m_pTextAuthDeletedError, u"text_auth_deleted_error");
  FindControlAs(m_pPM, m_pChkAudiowatermark, u"chk_audiowatermark");
  FindControlAs(m_pPM, m_pChkWatermark, u"chk_watermark");
  AttachControl(m_pPM, m_pVlAihm, u"vl_aihm");
  AttachControl(m_pPM, m_pLbMeetingAihm, u"lb_meeting_aihm");
  FindControlAs(m_pPM, m_pChkAutoMeetingAihm, u"chk_auto_meeting_aihm");
  AttachControl(m_pPM, m_pBtnChkAutoMeetingAihmHelp, u"btn_chk_auto_meeting_aihm_help");
  FindControlAs(m_pPM, m_pChkAutoMeetingSummary, u"chk_auto_meeting_summary");
  AttachControl(m_pPM, m_pLbMeetingSummaryPrivilege, u"lb_meeting_summary_privilege");
  FindControlAs(m_pPM, m_pComboMeetingSummaryPrivilege, u"combo_meeting_summary_privilege");
  AttachControl(m_pPM, m_pVlMeetingSummaryTemplate, u"vl_meeting_summary_template");
  AttachControl(m_pPM, m_pLbMeetingSummaryTemplate, u"lb_meeting_summary_template");
  FindControlAs(m_pPM, m_pComboMeetingSummaryTemplate, u"combo_meeting_summary_template");
  AttachControl(m_pPM, m_pBtnChangeDefaultSummaryTemplate, u"btn_change_default_summary_template");
  // Profile names can be longer than their box and drop list: the rows, shown in the box or
  // dropped, end with an ellipsis, as the boxes do.
  for (CComboUI* pCombo : {m_pComboSchedulefor, m_pComboAuthList, m_pComboWrUserOptions,
                           m_pComboMeetingtemplate, m_pComboMeetingSummaryTemplate}) {
    if (pCombo && pCombo->GetListInfo()) {
      pCombo->GetListInfo()->uTextStyle |= DT_END_ELLIPSIS;
    }
  }
  FindControlAs(m_pPM, m_pChkAutoMeetingQuery, u"chk_auto_meeting_query");
  AttachControl(m_pPM, m_pLbMeetingQueryPrivilege, u"lb_meeting_query_privilege");
  FindControlAs(m_pPM, m_pComboMeetingQueryPrivilege, u"combo_meeting_query_privilege");
  FindControlAs(m_pPM, m_pPanelAutoRecord, u"panel_auto_record");
  FindControlAs(m_pPM, m_pChkAutoRecord, u"chk_auto_record");
  FindControlAs(m_pPM, m_pRadiobtnLocalRecord, u"radiobtn_local_record");
  FindControlAs(m_pPM, m_pRadiobtnCloudRecord, u"radiobtn_cloud_record");
  AttachControl(m_pPM, m_pPanelWarningCmrOverused, u"panel_warning_cmr_overused");
  AttachControl(m_pPM, m_pLbWarningCmrOverused, u"lb_warning_cmr_overused");
  FindControlAs(m_pPM, m_pPanelTracking, u"panel_tracking");
  FindControlAs(m_pPM, m_pBtnContinue, u"btn_continue");
  FindControlAs(m_pPM, m_pBtnCancel, u"btn_cancel");
  FindControlAs(m_pPM, m_pChkSaveandnotshowagain, u"chk_saveandnotshowagain");
  FindControlAs(m_pPM, m_pPanelAlternatehost, u"panel_alternatehost");
  FindControlAs(m_pPM, m_pLbAlternatehost, u"lb_alternatehost");
  FindControlAs(m_pPM, m_pSelectedboxAlternatehost, u"selectedbox_alternatehost");
  AttachControl(m_pPM, m_pChkCohostLaunchPoll, u"chk_cohost_launch_poll");
  FindControlAs(m_pPM, m_pChkUrlInLocation, u"chk_url_in_location");
  FindControlAs(m_pPM, m_pChkInvitationTop, u"chk_invitation_top");
  FindControlAs(m_pPM, m_pLbInviteLanguage, u"lb_inviteLanguage");
  FindControlAs(m_pPM, m_pComboInviteLanguage, u"combo_inviteLanguage");
  FindControlAs(m_pPM, m_pPanelCountrySelector, u"panel_country_selector");
  FindControlAs(m_pPM, m_pCountryDigest, u"country_digest");
  FindControlAs(m_pPM, m_pLinkCountrySelect, u"link_country_select");
  AttachControl(m_pPM, m_pVlMeetingChat, u"vl_meeting_chat");
  AttachControl(m_pPM, m_pLbMeetingChat, u"lb_meeting_chat");
  AttachControl(m_pPM, m_pChkInvitees, u"chk_invitees");
  AttachControl(m_pPM, m_pChkAutoAddAllUsers, u"chk_auto_add_all_users");
  AttachControl(m_pPM, m_pChkAutoAddSameOrgUsers, u"chk_auto_add_same_org_users");
  AttachControl(m_pPM, m_pChkAutoAddSameOrgInvitees, u"chk_auto_add_same_org_invitees");
  AttachControl(m_pPM, m_pBtnInviteesHelp, u"btn_invitees_help");
  FindControlAs(m_pPM, m_pPanelDataCenterRegion, u"panel_data_center_region");
  FindControlAs(m_pPM, m_pChkAdditionalDcRegions, u"chk_additional_dc_regions");
  FindControlAs(m_pPM, m_pPanelUncheckedDcList, u"panel_unchecked_dc_list");
  FindControlAs(m_pPM, m_pPanelDcListLeft, u"panel_dc_list_left");
  FindControlAs(m_pPM, m_pPanelDcListRight, u"panel_dc_list_right");
  FindControlAs(m_pPM, m_pLbCheckDcNote, u"lb_check_dc_note");
  AttachControl(m_pPM, m_pVlPrivateMode, u"vl_private_mode");
  FindControlAs(m_pPM, m_pLbPrivateMode, u"lb_private_mode");
  FindControlAs(m_pPM, m_pChkPrivateMode, u"chk_private_mode");
  AttachControl(m_pPM, m_pPanelPrivateModeNote, u"panel_private_mode_note");
  AttachControl(m_pPM, m_pIconPrivateModeNote, u"icon_private_mode_note");
  AttachControl(m_pPM, m_pTextPrivateModeNote, u"text_private_mode_note");
  AttachControl(m_pPM, m_pBtnPrivateModeNoteClose, u"btn_private_mode_note_close");
  FindControlAs(m_pPM, m_pGroupEncryptionOption, u"group_encryptionOption");
  AttachControl(m_pPM, m_pPanelEnhancedEncryption, u"panel_enhanced_encryption");
  AttachControl(m_pPM, m_pPanelEndToEndEncryption, u"panel_end_to_end_encryption");
  AttachControl(m_pPM, m_pPanelEncryptionNote, u"panel_encryption_note");
  FindControlAs(m_pPM, m_pEnhancedEncryption, u"enhanced_encryption");
  FindControlAs(m_pPM, m_pEndToEndEncryption, u"end_to_end_encryption");
  FindControlAs(m_pPM, m_pTooltipEnhancedEncryption, u"tooltip_enhanced_encryption");
  FindControlAs(m_pPM, m_pTooltipEndToEndEncryption, u"tooltip_end_to_end_encryption");
  FindControlAs(m_pPM, m_pTextEncryptionNote, u"text_encryption_note");
  AttachControl(m_pPM, m_pBtnEncryptionNoteClose, u"btn_encryption_note_close");
  AttachControl(m_pPM, m_pPanelUsingwebsettingWarning, u"panel_usingwebsetting_warning");
  FindControlAs(m_pPM, m_pLbUsingWebSettingWarning, u"lb_using_web_setting_warning");
  AttachControl(m_pPM, m_pIconUsingWebSettingWarningClose, u"icon_using_web_setting_warning_close");
  AttachControl(m_pPM, m_pCtlUsingWebSettingBlank, u"ctl_using_web_setting_blank");
  FindControlAs(m_pPM, m_pLbChangeSettingLink, u"lb_change_setting_link");
  AttachControl(m_pPM, m_pPanelOpensource, u"panel_opensource");
  AttachControl(m_pPM, m_pTxtOpensource, u"txt_opensource");
  AttachControl(m_pPM, m_pLbOpensourcelink, u"lb_opensourcelink");
  SetTextOf(m_pGroupSchedulefor, 5401);
  SetTextOf(m_pLbMeetingtemplate, 5415);
  SetTextOf(m_pGroupMeetingidOption, 5237);
  SetTextOf(m_pNewMeetingid, 5238);
  // This string is a format: OnCreate reads it back from the control and puts the meeting number
  // into it.
  SetTextOf(m_pPersonalMeetingId, 5239);
  SetTextOf(m_pGroupMeetingPasswordOption, 5240);
  SetTextOf(m_pChkPassword, 5222);
  SetToolTipOf(m_pLbPasswordhelp, 5242);
  SetTextOf(m_pGroupVideoOption, 5211);
  SetTextOf(m_pLbVideooptionhosttitle, 5212);
  SetTextOf(m_pLbVideooptionattendeetitle, 5213);
  SetTextOf(m_pRadiobtnHostvideoon, 5214);
  SetTextOf(m_pRadiobtnHostvideooff, 5215);
  // The attendee buttons share their two strings with the host buttons. On screen the titles
  // beside them tell the pairs apart; for screen readers UpdateAccessibleNames adds the
  // difference.
  SetTextOf(m_pRadiobtnAttendeevideoon, 5214);
  SetTextOf(m_pRadiobtnAttendeevideooff, 5215);
  SetTextOf(m_pChkDisableParticipantVideo, 5457);
  SetTextOf(m_pGroupAudioOption, 5216);
  SetTextOf(m_pRadiobtnAudioTelephony, 5217);
  SetTextOf(m_pRadiobtnAudioVoip, 5218);
  SetTextOf(m_pRadiobtnAudioBoth, 5219);
  SetTextOf(m_pRadiobtnAudio3rd, 5220);
  SetTextOf(m_pChkReduceBitRateForAudio, 5458);
  SetTextOf(m_pBtnMore, 5169);
  SetTextOf(m_pBtnLess, 5169);
  // Both buttons carry the same visible text, so only these names tell a screen reader which of
  // them is which.
  SetAccName(m_pBtnMore, LoadResStringEx(5170));
  SetAccName(m_pBtnLess, LoadResStringEx(5171));
  SetTextOf(m_pChkWaitingroom, 5197);
  SetTextOf(m_pFollowDefalutWrOptions, 5511);
  SetTextOf(m_pSelectWrUserOptions, 5512);
  SetTextOf(m_pLbWrEmbedded, 5411);
  SetToolTipOf(m_pBtnWaitingroomHelp, 5480);
  SetTextOf(m_pRadiobtnWrAutoAdmit, 5482);
  SetTextOf(m_pChkApproveOrBlock, 5422);
  SetTextOf(m_pChkMuteuponentry, 5224);
  SetTextOf(m_pChkUnmuteAll, 5294);
  SetTextOf(m_pChkModeratedUnmute, 5493);
  SetTextOf(m_pChkFocusMode, 5456);
  SetTextOf(m_pChkQa, 5491);
  SetTextOf(m_pChkSignedInUser, 5123);
  SetTextOf(m_pChkAudiowatermark, 5172);
  SetTextOf(m_pChkWatermark, 5204);
  SetTextOf(m_pLbMeetingAihm, 5494);
  SetTextOf(m_pChkAutoMeetingAihm, 5495);
  SetTextOf(m_pChkAutoMeetingSummary, 5497);
  SetTextOf(m_pLbMeetingSummaryPrivilege, 5498);
  SetTextOf(m_pLbMeetingSummaryTemplate, 5513);
  SetTextOf(m_pBtnChangeDefaultSummaryTemplate, 5514);
  SetTextOf(m_pChkAutoMeetingQuery, 5500);
  SetTextOf(m_pLbMeetingQueryPrivilege, 5499);
  SetTextOf(m_pBtnContinue, 5231);
  SetTextOf(m_pBtnCancel, 5232);
  SetTextOf(m_pChkSaveandnotshowagain, 5230);
  SetTextOf(m_pChkCohostLaunchPoll, 5451);
  SetTextOf(m_pChkUrlInLocation, 5227);
  SetTextOf(m_pChkInvitationTop, 5174);
  SetTextOf(m_pLbInviteLanguage, 5188);
  SetTextOf(m_pLbMeetingChat, 5501);
  SetTextOf(m_pChkInvitees, 5502);
  SetTextOf(m_pChkAutoAddAllUsers, 5503);
  SetTextOf(m_pChkAutoAddSameOrgUsers, 5504);
  SetTextOf(m_pChkAutoAddSameOrgInvitees, 5505);
  SetToolTipOf(m_pBtnInviteesHelp, 5506);
  SetTextOf(m_pChkAdditionalDcRegions, 5279);
  SetTextOf(m_pLbCheckDcNote, 5269);
  SetTextOf(m_pLbPrivateMode, 5507);
  SetTextOf(m_pChkPrivateMode, 5508);
  SetTextOf(m_pGroupEncryptionOption, 5309);
  SetTextOf(m_pEnhancedEncryption, 5310);
  SetTextOf(m_pEndToEndEncryption, 5311);
  SetToolTipOf(m_pTooltipEnhancedEncryption, 5312);
  SetToolTipOf(m_pTooltipEndToEndEncryption, 5313);
  SetTextOf(m_pTextEncryptionNote, 5314);
  SetTextOf(m_pLbUsingWebSettingWarning, 5404);
  SetTextOf(m_pLbChangeSettingLink, 5405);
  if (m_pEditPwd) {
    m_pEditPwd->SetPromptText(LoadResStringEx(5179).c_str());
    // Limits what can be typed to the characters that a passcode may hold. Without capability 24,
    // a plus sign or a semicolon is not in the set and cannot be entered.
    m_pEditPwd->SetValidChars(PasscodeValidChars(ClientSupportsCapability24()).c_str());
  }
  // Profile bit 25 picks one of two notes, and the help icon below appears only with the note for
  // an unset bit. UpdateAccessibleNames uses the same bit for the name of the other help control,
  // so a change to this rule has to be made in both places.
  SetTextOf(m_pLbPwdEmbedded, pHost->UserOption3Bit25() ? 5410 : 5409);
  if (m_pLbPasscodeEmbeddedHelp) {
    m_pLbPasscodeEmbeddedHelp->SetToolTip(LoadResStringEx(5412).c_str());
    m_pLbPasscodeEmbeddedHelp->SetVisible(!pHost->UserOption3Bit25());
  }
  // Open reason 2 brings its own error text. ResetForPersonalMeeting puts 5266 back when that
  // reason no longer applies.
  SetTextOf(m_pLbPwderrInfo, m_nOpenReason == 2 ? 5293 : 5266);
  // Must run before the two controls below get their texts, since it fills the two strings that
  // they show.
  SplitJoinBeforeHostText();
  if (m_pChkJoinBeforeHost) {
    m_pChkJoinBeforeHost->SetText(m_strJbhTextBefore.c_str());
  }
  if (m_pLbJhbbeforestart) {
    m_pLbJhbbeforestart->SetText(m_strJbhTextAfter.c_str());
  }
  SetTextOf(m_pLbApproveOrBlock, m_regionPolicy.regionType != 0 ? 5424 : 5423);
  // Both conflict warnings come from string 5433, but only the data-centre one keeps its link.
  // Cutting at the anchor also removes the closing font tag, so it is added again: "{f 1}abc {a
  // %s}def{/a}{/f}" becomes "{f 1}abc {/f}".
  if (m_pLbAllowdenyConflictWarning) {
    m_pLbAllowdenyConflictWarning->SetText(
        (TextBefore(LoadResStringEx(5433), u"{a") + W(u"{/f}")).c_str());
  }
  if (m_pLbDcConflictWarning) {
    m_pLbDcConflictWarning->SetText(FormatResString(5433, "s", kDataCenterHelpUrl).c_str());
  }
  if (m_pVlMeetingSummaryTemplate && m_pComboMeetingSummaryTemplate) {
    // RECT gives left, top, right, bottom. The same left value of 25 keeps the label, the combo
    // and the button in one line under each other.
    SetPaddingOf(m_pLbMeetingSummaryTemplate, RECT{25, 8, 0, 0});
    SetPaddingOf(m_pComboMeetingSummaryTemplate, RECT{25, 4, 0, 2});
    SetPaddingOf(m_pBtnChangeDefaultSummaryTemplate, RECT{25, 4, 0, 2});
  } else {
    CONSOLE_LOG(2) << u"[InitWindow] Meeting summary template controls missing; rebuild koprc "
                      u"after duiSetting.xml changes";
  }
  SetOpenSourceLink();
  if (m_pPanelOpensource) {
    // Both start at 0, so a value that is not there counts as switched off. A non-zero value under
    // either root is enough to show the panel, and product type 1 shows it whatever the registry
    // holds.
    DWORD dwMachine = 0;
    DWORD dwUser = 0;
    RegReadDWORDAnyView(HKEY_LOCAL_MACHINE, kPluginKey, u"disableInstantMeeting", &dwMachine);
    RegReadDWORD(HKEY_CURRENT_USER, kPluginKey, u"disableInstantMeeting", &dwUser);
    m_pPanelOpensource->SetVisible(dwMachine != 0 || dwUser != 0 || GetPluginProductType() == 1);
  }
  FillWaitTimeCombos();
}

void CDuiSettingWnd::SplitJoinBeforeHostText() {
  // The sentence is shown around the time combo, so it is split at its placeholder. For "Allow %1
  // minutes" the marker is found at 6, which gives "Allow " and, from position 8 on, " minutes".
  // Without a marker both parts keep their former values.
  const std::u16string strText(LoadResStringEx(5407).c_str());
  const size_t nAt = strText.find(u"%1");
  if (nAt == std::u16string::npos) {
    return;
  }
  m_strJbhTextBefore = W(strText.substr(0, nAt).c_str());
  m_strJbhTextAfter = W(strText.substr(nAt + 2).c_str());
}

void CDuiSettingWnd::SetOpenSourceLink() {
  CUserProfile* pHost = HostProfile();
  if (!pHost || !m_pTxtOpensource) {
    return;
  }
  const W strLink = pHost->GetLocalizedWebLink();
  // With no link for this language, the control keeps the text that it has, rather than getting an
  // anchor without an address.
  if (!strLink.IsEmpty()) {
    m_pTxtOpensource->SetText(LinkText(strLink, LoadResStringEx(5441), true).c_str());
  }
}

void CDuiSettingWnd::UpdatePublicEventText() {
  CUserProfile* pHost = HostProfile();
  if (m_pTxtPublicEvent && pHost) {
    // Uses the uncoloured form of the link markup, unlike the other links built with LinkText in
    // these methods.
    m_pTxtPublicEvent->SetText(
        LinkText(pHost->GetPublicEventListUrl(), LoadResStringEx(5168), false).c_str());
  }
}

void CDuiSettingWnd::SetWindowIcons() {
  CAutoFunTrace trace(u"CDuiSettingWnd::SetWindowIcons");
  if (!m_hWnd || !::IsWindow(m_hWnd)) {
    return;
  }
  DestroyWindowIcons();
  m_hSmallIcon = LoadIconW(CPaintManagerUI::GetInstance(), MAKEINTRESOURCEW(kIconId));
  m_hBigIcon = LoadIconW(CPaintManagerUI::GetInstance(), MAKEINTRESOURCEW(kIconId));
  if (m_hSmallIcon) {
    ::SendMessageW(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hSmallIcon));
  }
  if (m_hBigIcon) {
    ::SendMessageW(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hBigIcon));
  }
}

void CDuiSettingWnd::DestroyWindowIcons() {
  if (m_hSmallIcon) {
    DestroyIcon(m_hSmallIcon);
    m_hSmallIcon = nullptr;
  }
  if (m_hBigIcon) {
    DestroyIcon(m_hBigIcon);
    m_hBigIcon = nullptr;
  }
}

void CDuiSettingWnd::OnDestroy() {
  CAutoFunTrace trace(u"CDuiSettingWnd::OnDestroy");
  // Makes a queued icon message of the current batch stale. Together with the flag below, it keeps
  // HandleMessage from working on controls that are being taken down.
  ++m_nIconBatchId;
  m_bWindowDestroyed = true;
  if (g_pToviService) {
    // Comes before the data is freed below, so that the service has been told to let go of this
    // object while its members are still whole.
    g_pToviService->RemoveRequest(this);
  }
  ClearScheduleForCombo();
  RemovePMIChangeReminder();
  DestroyWindowIcons();
  ClearAuthList();
  ClearDataCenterRegionList();
  m_vecDataCenterRows.clear();
  ClearTrackingFieldRows();
  // Only the pointer is dropped here; nothing is deleted through it.
  m_pTrackingSpacer = nullptr;
  ClearMeetingTemplateCombo();
  ClearPrivilegeCombos();
  // The records hang on the items' tags, which are plain numbers to the library, so deleting the
  // combo would not free them. This has to happen while the combo still exists. The type given
  // here must be the one the records were created with, because the tag is cast to it without a
  // check before the delete.
  ClearComboRecords<WaitingRoomOptionItem>(m_pComboWrUserOptions);
  DestroyEditors();
  // Comes last, so that a timer started by one of the clean-up calls above does not stay behind.
  KillTimer(kRelayoutTimerId);
}

void CDuiSettingWnd::CollectAlternateHostCandidates(std::vector<StringPair>& out) {
  CAutoFunTrace trace(u"CDuiSettingWnd::CollectAlternateHostCandidates");
  // Replaces whatever the caller had in out. The known candidates come first, in their order, and
  // the hosts kept in the file follow. Without g_pGlobalInfo the file is not read and the known
  // candidates are the whole result.
  out = m_vecAlternateHostCandidates;
  if (!g_pGlobalInfo) {
    return;
  }
  std::vector<AlternateHost> vecKept;
  LoadAlternateHostsFromFile(vecKept);
  for (const AlternateHost& kept : vecKept) {
    bool bKnown = false;
    for (const StringPair& c : m_vecAlternateHostCandidates) {
      // The second of each pair is the e-mail address, and it is compared without regard to case.
      // If the list holds "ann" and the file holds "ANN" and "bob", only "bob" is added.
      if (c.second.CompareNoCase(kept.second) == 0) {
        bKnown = true;
        break;
      }
    }
    if (!bKnown) {
      out.push_back(kept);
    }
  }
}

void CDuiSettingWnd::RemoveHostFromCandidates() {
  CAutoFunTrace trace(u"CDuiSettingWnd::RemoveHostFromCandidates");
  // A host should not be offered as their own alternate. An empty host id means that the signed-in
  // user is the host, so that user's address is taken; otherwise it is the address of the chosen
  // host.
  W strOwn;
  if (m_hostInfo.hostId.IsEmpty()) {
    if (CUserProfile* pSignedIn = SignedInProfile()) {
      strOwn = pSignedIn->GetEmail();
    }
  } else {
    strOwn = m_hostInfo.email;
  }
  // Stopping here also keeps an empty address from matching a candidate that has no address
  // itself, which would otherwise be removed.
  if (strOwn.IsEmpty()) {
    return;
  }
  for (auto it = m_vecAltHostCandidatesFiltered.begin(); it != m_vecAltHostCandidatesFiltered.end();
       ++it) {
    if (it->second.CompareNoCase(strOwn) == 0) {
      // Erasing makes the iterator invalid, so the method returns at once. Only the first match is
      // removed.
      m_vecAltHostCandidatesFiltered.erase(it);
      return;
    }
  }
}

void CDuiSettingWnd::ResetForPersonalMeeting() {
  CAutoFunTrace trace(u"CDuiSettingWnd::ResetForPersonalMeeting");
  // Applies only to a change made after the window was built. The error that the window was opened
  // for no longer fits a personal meeting, so it is hidden, its usual text is restored and the
  // reason is cleared, which also stops UpdateAccessibleNames from announcing it again.
  if (m_nOpenReason == 2 && m_bWindowInitialized) {
    if (m_pLbPwderrInfo) {
      m_pLbPwderrInfo->SetVisible(false);
    }
    SetTextOf(m_pLbPwderrInfo, 5266);
    m_nOpenReason = 0;
  }
  // The three members are cleared before the combo is filled, so that the refill does not work
  // from the template that was just given up.
  m_nTemplateType = 0;
  m_strTemplateId.clear();
  m_strTemplateName.clear();
  FillMeetingTemplateCombo();
  m_bRegionConflict = false;
  m_bDataCenterConflict = false;
  UpdateConflictWarnings();
  CUserProfile* pHost = HostProfile();
  // A locked region policy is kept, since the user may not change it. In every other case,
  // including a missing profile, the saved policy goes back to type 0 with no regions.
  if (!(pHost && pHost->IsAllowDenyRegionLocked())) {
    m_savedRegionPolicy.regionType = 0;
    m_savedRegionPolicy.selectedRegions.clear();
  }
  RemoveTemporaryAuthOption();
  m_vecAlternateHosts.clear();
}

void CDuiSettingWnd::RefreshAfterPersonalMeeting() {
  CAutoFunTrace trace(u"CDuiSettingWnd::RefreshAfterPersonalMeeting");
  // Raises the creating counter for this refresh as well, also when it runs long after OnCreate
  // has finished.
  CCreatingGuard creating;
  CUserProfile* pHost = HostProfile();
  if (!pHost) {
    return;
  }
  // Without telephone audio the choice moves to the VoIP button. It is selected without a
  // notification, so nothing reacts to it, and the country selector and the height of the group
  // are set here directly.
  if (!m_bPstnEnabled && pHost->UserOption1Bit25()) {
    if (m_pRadiobtnAudioVoip) {
      m_pRadiobtnAudioVoip->Selected(true, false);
    }
    if (m_pPanelCountrySelector) {
      m_pPanelCountrySelector->SetVisible(false);
    }
    if (m_pGroupAudioOption) {
      m_pGroupAudioOption->SetFixedHeight(45);
    }
  }
  ShowWaitingRoomSchedule();
  ApplyPasscodeDefaultForMeetingId();
  RefreshOptionGroupsForPersonalMeeting();
  UpdateUsingWebSettingWarning();
  UpdateContinueButton();
  RemovePMIChangeReminder();
  RefreshSecurityOptions();
  UpdatePasscodeHelp();
  UpdateOptionGroupHeight();
  StartRelayoutTimer();
}

void CDuiSettingWnd::UpdateAccessibleNames() {
  // Takes the names from the current texts of the controls, so it has to be called again after a
  // label or a note changes.
  CAutoFunTrace trace(u"CDuiSettingWnd::UpdateAccessibleNames");
  if (!HostProfile()) {
    return;
  }
  SetAccName(m_linkNeedUpgrade, LoadResStringEx(5152));
  if (m_pLbChangeSettingLink) {
    SetAccName(m_pLbChangeSettingLink, LoadResStringEx(5404) + W(u" ") + LoadResStringEx(5405));
  }
  for (CControlUI* p : std::initializer_list<CControlUI*>{
           m_pIconUsingWebSettingWarningClose, m_pBtnEncryptionNoteClose,
           m_pBtnPrivateModeNoteClose, m_pIconDisablepmiWarningClose, m_pIconNojbhWarningClose}) {
    SetAccPrefix(p, LoadResStringEx(5256));
  }
  // Gives an empty text for a missing control, so names can be put together below without testing
  // each part.
  const auto textOf = [](CControlUI* p) { return p ? W(p->GetText().GetData()) : W(); };
  // Each control is named after the label or heading it sits under.
  const std::pair<CControlUI*, CControlUI*> kPrefixedByText[] = {
      {m_pComboMeetingtemplate, m_pLbMeetingtemplate},
      {m_pNewMeetingid, m_pGroupMeetingidOption},
      {m_pPersonalMeetingId, m_pGroupMeetingidOption},
      {m_pComboWrAutoTime, m_pRadiobtnWrAutoAdmit},
      {m_pComboWrManaulTime, m_pRadiobtnWrManualAdmit},
      {m_pEnhancedEncryption, m_pGroupEncryptionOption},
      {m_pEndToEndEncryption, m_pGroupEncryptionOption},
      {m_pRadiobtnLocalRecord, m_pChkAutoRecord},
      {m_pRadiobtnCloudRecord, m_pChkAutoRecord},
      {m_pComboAuthList, m_pChkSignedInUser},
      {m_pComboMeetingQueryPrivilege, m_pLbMeetingQueryPrivilege},
      {m_pComboMeetingSummaryPrivilege, m_pLbMeetingSummaryPrivilege}};
  for (const auto& [pControl, pLabel] : kPrefixedByText) {
    // When the label is missing, the control keeps the prefix it has instead of getting an empty
    // one.
    if (pLabel) {
      SetAccPrefix(pControl, textOf(pLabel));
    }
  }
  const W strSecurity = LoadResStringEx(5240);
  if (m_pChkPassword) {
    // The note beside the box is a separate control that a screen reader would not read with it,
    // so its text is added to the name of the box.
    SetAccName(m_pChkPassword, textOf(m_pChkPassword) + W(u" ") + textOf(m_pLbPwdEmbedded));
    SetAccPrefix(m_pChkPassword, strSecurity);
  }
  SetAccPrefix(m_pEditPwd, strSecurity + W(u" ") + textOf(m_pChkPassword));
  SetAccPrefix(m_pBtnInviteesHelp, LoadResStringEx(5502));
  if (m_pLbPasswordhelp) {
    SetAccName(m_pLbPasswordhelp, LoadResStringEx(HostProfile()->UserOption3Bit25() ? 5242 : 5413));
    SetAccPrefix(m_pLbPasswordhelp, strSecurity);
  }
  SetAccPrefix(m_pBtnChkAutoMeetingAihmHelp, LoadResStringEx(5495) + W(u" "));
  SetAccName(m_pLbPasscodeEmbeddedHelp, LoadResStringEx(5412));
  SetAccPrefix(m_pLbPasscodeEmbeddedHelp, strSecurity);
  if (m_pChkWaitingroom) {
    // A hidden note is left out, so that a screen reader does not announce something that is not
    // on the screen. The visibility is read once, at this call.
    const bool bNote = m_pLbWrEmbedded && m_pLbWrEmbedded->IsVisible();
    SetAccName(m_pChkWaitingroom,
               textOf(m_pChkWaitingroom) + W(u" ") + (bNote ? textOf(m_pLbWrEmbedded) : W()));
    SetAccPrefix(m_pChkWaitingroom, strSecurity);
  }
  SetAccPrefix(m_pBtnWaitingroomHelp, LoadResStringEx(5197) + W(u" "));
  SetAccName(m_pTooltipEnhancedEncryption, LoadResStringEx(5312));
  SetAccName(m_pTooltipEndToEndEncryption, LoadResStringEx(5313));
  if (m_pTextEncryptionNote) {
    // The text holds markup for the library that should not be read aloud: "{f 1}abc{/f}" becomes
    // "abc".
    SetAccName(m_pTextEncryptionNote, WithoutMarkup(textOf(m_pTextEncryptionNote)));
  }
  if (m_pGroupVideoOption) {
    // Heading plus title tells the two pairs of on and off buttons apart, since their own texts
    // are the same. The parts are joined without a space, unlike the other names here.
    const W strVideo = textOf(m_pGroupVideoOption);
    for (CControlUI* p : {m_pRadiobtnHostvideoon, m_pRadiobtnHostvideooff}) {
      SetAccPrefix(p, strVideo + textOf(m_pLbVideooptionhosttitle));
    }
    for (CControlUI* p : {m_pRadiobtnAttendeevideoon, m_pRadiobtnAttendeevideooff}) {
      SetAccPrefix(p, strVideo + textOf(m_pLbVideooptionattendeetitle));
    }
  }
  UpdateJoinBeforeHostAccessibility();
  SetAccSuffix(m_pTxtPublicEvent, LoadResStringEx(5177));
  SetAccPrefix(m_pChkSignedInUser, strSecurity);
  if (m_pDomainDigest) {
    SetAccPrefix(m_pLinkDomainEdit, textOf(m_pDomainDigest));
  }
  // The passcode error is on the screen from the start and nothing moves the focus to it, so it is
  // announced directly. Each further call repeats the announcement as long as the open reason
  // stays 2.
  if (m_nOpenReason == 2 && m_pLbPwderrInfo) {
    if (IAccNotifyCenter* pCenter = AccNotifyCenterGetInstance()) {
      pCenter->AccNotify(textOf(m_pLbPwderrInfo), false);
    }
  }
  SetAccPrefix(m_pComboSchedulefor, LoadResStringEx(5178));
  SetAccPrefix(m_pComboInviteLanguage, LoadResStringEx(5188));
  if (m_pGroupAudioOption) {
    const W strAudio(m_pGroupAudioOption->GetText().GetData());
    for (CControlUI* p : std::initializer_list<CControlUI*>{
             m_pRadiobtnAudioTelephony, m_pRadiobtnAudioVoip, m_pRadiobtnAudioBoth,
             m_pRadiobtnAudio3rd, m_pRadiotspAudioTelephony, m_pComboTsp}) {
      SetAccPrefix(p, strAudio);
    }
  }
}

void CDuiSettingWnd::FocusVisibleOptionGroups() {
  CAutoFunTrace trace(u"CDuiSettingWnd::FocusVisibleOptionGroups");
  if (!m_pRootOptionPanel || !m_pPM) {
    return;
  }
  // Focuses one control only: the first child that is visible and takes the keyboard, after which
  // the method returns. With a margin row, a hidden group and a visible group, the third one gets
  // the focus. If no child qualifies, the focus stays where it was.
  for (int i = 0; i < m_pRootOptionPanel->GetCount(); ++i) {
    CControlUI* p = m_pRootOptionPanel->GetItemAt(i);
    // The top margin row takes no focus.
    if (p && p->IsVisible() && p->IsKeyboardEnabled()) {
      m_pPM->SetFocus(p, false);
      return;
    }
  }
}
