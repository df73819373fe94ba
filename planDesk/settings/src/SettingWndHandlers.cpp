// The settings window's reactions to the meeting-id choice, automatic recording, the assistant
// and private-mode boxes, the meeting template and the tracking rows, and the alternate-host
// chip box with its search handler.
#include <set>
#include <string>

#include <win/nls.h>

#include "SettingWndControls.h"
#include "common/AutoFunTrace.h"
#include "common/RegSettings.h"
#include "common/WLog.h"
#include "dialogs/PMIChangeReminder.h"
#include "scheduler/GlobalInfo.h"
#include "scheduler/SharedFunctions.h"
#include "settings/DuiSettingWnd.h"

using namespace DuiLib;
using namespace settingwnd;

namespace {

// Reacts to choices in the settings window by reloading or copying values into members and
// controls, then refreshing the options, heights and relayout that depend on them. Switching
// between the personal and an ordinary meeting id reloads the data, while picking a template
// copies its defaults into controls the host has not locked. Changes made by code raise a shared
// counter, which the tracking text handler tests so that it answers the user only. The
// alternate-host chips are a view of m_vecAlternateHosts: the vector is changed first, then the
// chips are rebuilt from it.
const char16_t kComboFrameImage[] =
    u"res = 'g_combox.svg|x0.75' restype = 'KPIMGRES' corner = '8,8,40,8'";
const char16_t kComboErrorFrameImage[] =
    u"res='g_combox.svg?error.24' restype='KPIMGRES' corner='8,8,40,8'";

// Code changes controls: the handlers of user changes keep still meanwhile.
class CHandlerCreatingScope {
 public:
  // A counter rather than a flag, so scopes can nest: ShowAlternateHostChips opens one inside
  // OnMeetingIdChoiceChanged, taking the count from 1 to 2 and back to 1, and the outer scope
  // still holds.
  CHandlerCreatingScope() { ++g_nCreatingSettingWnd; }
  ~CHandlerCreatingScope() { --g_nCreatingSettingWnd; }
  CHandlerCreatingScope(const CHandlerCreatingScope&) = delete;
  CHandlerCreatingScope& operator=(const CHandlerCreatingScope&) = delete;
};

// The normal, hot and focused images change together, or the error frame would vanish as soon as
// the mouse or the focus reached the combo. A null combo is ignored.
void SetComboFrame(CComboUI* pCombo, const char16_t* szImage) {
  if (!pCombo) {
    return;
  }
  for (const char16_t* szName : {u"normalimage", u"hotimage", u"focusedimage"}) {
    pCombo->SetAttribute(szName, szImage);
  }
}

}  // namespace

// ---- Meeting id ----

void CDuiSettingWnd::OnMeetingIdChoiceChanged() {
  CAutoFunTrace trace(u"CDuiSettingWnd::OnMeetingIdChoiceChanged");
  CHandlerCreatingScope creating;
  // Runs once per opening, because the reason is set back to 0 here.
  if (m_nOpenReason == 2 && m_bWindowInitialized) {
    SetVisibleOf(m_pLbPwderrInfo, false);
    SetTextOf(m_pLbPwderrInfo, 5266);
    m_nOpenReason = 0;
  }
  // The template is forgotten before the combo is refilled, so the old choice does not carry over
  // to the other kind of meeting id.
  m_nTemplateType = 0;
  m_strTemplateId.clear();
  m_strTemplateName.clear();
  FillMeetingTemplateCombo();
  m_bRegionConflict = false;
  m_bDataCenterConflict = false;
  UpdateConflictWarnings();
  CUserProfile* pHost = HostProfile();
  if (!pHost) {
    return;
  }
  const bool bPersonal = m_pPersonalMeetingId && m_pPersonalMeetingId->IsSelected();
  if (bPersonal) {
    CUserProfile* pOwn = SignedInProfile();
    // Parks the current chat values before the personal meeting's settings are loaded. The other
    // branch takes them back when the user returns to an ordinary id, and uses the current values
    // if nothing was parked.
    if (!pOwn || !pOwn->IsSupportPMIWithCMC()) {
      m_bPmiSavedSupportMeetingCMC = m_bSupportMeetingCMC;
      m_bPmiSavedEnableMeetingCMC = m_bEnableMeetingCMC;
      m_bPmiChatSaved = true;
    }
    RemoveTemporaryAuthOption();
    if (!pHost->IsAllowDenyRegionLocked()) {
      m_savedRegionPolicy.regionType = 0;
      m_savedRegionPolicy.selectedRegions.clear();
    }
    // The chips the user added stay when the personal meeting brings no hosts of its own.
    std::vector<W> vecChips;
    // The chips must be read before LoadPMIMeetingSettings. ShowAlternateHostChips empties the box
    // and rebuilds it from m_vecAlternateHosts, so a host present only as a chip would otherwise
    // be lost.
    CollectAlternateHostEmails(vecChips);
    if (AlternateHostBox() && IsAlternateHostSupported()) {
      m_vecAlternateHosts = vecChips;
    }
    LoadPMIMeetingSettings();
    ShowAlternateHostChips();
    CheckDialInConflicts(m_pChkApproveOrBlock);
  } else {
    // Both values are taken before InitDataWithProfile runs, since the reload can replace the
    // members they come from.
    const bool bKeptSupport = m_bPmiChatSaved ? m_bPmiSavedSupportMeetingCMC : m_bSupportMeetingCMC;
    const bool bKeptEnable = m_bPmiChatSaved ? m_bPmiSavedEnableMeetingCMC : m_bEnableMeetingCMC;
    if (m_bChangingSetting) {
      SaveUIToData();
    } else {
      m_strMeetingPassword.clear();
    }
    m_vecAlternateHosts.clear();
    InitDataWithProfile(false);
    // Set before UpdateDataToUI so that the controls show the kept values; they are set once more
    // at the end of this branch, after OnScheduleForChanged.
    m_bSupportMeetingCMC = bKeptSupport;
    m_bEnableMeetingCMC = bKeptEnable;
    m_bPmiChatSaved = false;
    W strDefaults;
    ReadDefaultSetting(strDefaults);
    // The saved defaults are read after the profile, so where both give a value the saved one
    // stands.
    GetCommonDataFromSavedJson(strDefaults);
    // Cleared after both loads, so neither can leave the personal id switched on for an ordinary
    // meeting.
    m_bUsePMI = false;
    RemoveTemporaryAuthOption();
    // A passcode locked to off overrides whatever the loads brought. If it is locked with a
    // default of on, the loaded value is left alone.
    if (pHost->IsPasswordLocked() && !pHost->IsPasswordOnByDefault()) {
      m_bEnablePassword = false;
    }
    m_vecAdditionalDCRegions.clear();
    m_bEnableRegionCustomization = false;
    RebuildRegionRowsForNewMeeting();
    UpdateDataToUI();
    OnScheduleForChanged(true);
    // The profile reload above starts a new meeting's chat from the account's default; the
    // values kept from before the switch win.
    m_bSupportMeetingCMC = bKeptSupport;
    m_bEnableMeetingCMC = bKeptEnable;
  }
  // With telephone audio off and this account option set, computer audio is selected and the group
  // shrinks to a single row without the country selector.
  if (!m_bPstnEnabled && pHost->UserOption1Bit25()) {
    if (m_pRadiobtnAudioVoip) {
      m_pRadiobtnAudioVoip->Selected(true, false);
    }
    SetVisibleOf(m_pPanelCountrySelector, false);
    if (m_pGroupAudioOption) {
      m_pGroupAudioOption->SetFixedHeight(45);
    }
  }
  // Both branches end in this common refresh. The group heights are summed only after the updates
  // that can show or hide rows, and the relayout is requested last.
  ApplyPasscodeDefaultForMeetingId();
  UpdateUsingWebSettingWarning();
  UpdateContinueButton();
  RemovePMIChangeReminder();
  RefreshSecurityOptions();
  ApplyEncryptionChoice(nullptr, nullptr);
  UpdateMeetingChatOptions(nullptr);
  UpdatePasscodeHelp();
  UpdateSecurityError();
  UpdateOptionGroupHeight();
  StartRelayoutTimer();
}

// ---- Automatic recording ----

void CDuiSettingWnd::OnAutoRecordChanged() {
  CAutoFunTrace trace(u"CDuiSettingWnd::OnAutoRecordChanged");
  UpdateAutoRecordingVisibility();
  bool bLocal = false;
  bool bCloud = false;
  GetAutoRecordingSupport(bLocal, bCloud);
  // The accessible state is set only when both kinds of recording are on offer.
  if (bLocal && bCloud) {
    SetOptionAccessibleState(m_pChkAutoRecord);
  }
  UpdateOptionGroupHeight();
  StartRelayoutTimer();
}

// ---- Meeting template ----

void CDuiSettingWnd::OnMeetingTemplateChosen() {
  CAutoFunTrace trace(u"CDuiSettingWnd::OnMeetingTemplateChosen");
  if (!m_pLinkViewtemplate || !m_pComboMeetingtemplate) {
    return;
  }
  const int nIndex = m_pComboMeetingtemplate->GetCurSel();
  // Choosing the same entry again must not put the template's defaults back over what the user has
  // changed since.
  if (nIndex == m_nTemplateComboIndex) {
    return;
  }
  bool bViewLink = false;
  if (const MeetingTemplateInfo* pTemplate = GetSelectedMeetingTemplateData()) {
    bViewLink = pTemplate->templateType == 2;
    if (bViewLink) {
      SetViewTemplateLink(pTemplate->templateId);
    }
    // Compared without regard to case. If the id is already the current one, its error label and
    // frame stay, and a visible error keeps the view link hidden further down.
    if (pTemplate->templateId.CompareNoCase(m_strTemplateId) != 0) {
      SetVisibleOf(m_pLbTemplateError, false);
      SetComboFrame(m_pComboMeetingtemplate, kComboFrameImage);
      m_strTemplateId = pTemplate->templateId;
      m_nTemplateType = pTemplate->templateType;
      m_strTemplateName = pTemplate->templateName;
    }
    // Called even when the id is unchanged, for instance when the same template now sits at
    // another index.
    ApplyTemplateDefaults(pTemplate->templateId);
  } else if (!m_strTemplateId.IsEmpty()) {
    SetVisibleOf(m_pLbTemplateError, false);
    SetComboFrame(m_pComboMeetingtemplate, kComboFrameImage);
    m_nTemplateType = 0;
    m_strTemplateId.clear();
    m_strTemplateName.clear();
  }
  m_nTemplateComboIndex = nIndex;
  SetVisibleOf(m_pPanelViewtemplate, bViewLink && !IsVisibleOf(m_pLbTemplateError));
  FitContainerHeight(m_pPanelMeetingtemplate);
  UpdateContinueButton();
  StartRelayoutTimer();
}

// Locks and recording rights are read from the host's profile, the values from the template's
// profile. Without a template the host's own defaults are used, but only for a meeting that has no
// key yet. Nothing is applied if a needed control is missing or the personal meeting id is
// selected.
void CDuiSettingWnd::ApplyTemplateDefaults(const W& strTemplateId) {
  CAutoFunTrace trace(u"CDuiSettingWnd::ApplyTemplateDefaults");
  if (!m_pRadiobtnHostvideoon || !m_pRadiobtnHostvideooff || !m_pRadiobtnAttendeevideoon ||
      !m_pRadiobtnAttendeevideooff || !m_pChkWaitingroom || !m_pChkMuteuponentry ||
      !m_pChkAutoRecord || !m_pRadiobtnLocalRecord || !m_pRadiobtnCloudRecord ||
      !m_pPersonalMeetingId || !m_pEndToEndEncryption || m_pPersonalMeetingId->IsSelected()) {
    return;
  }
  CUserProfile* pHost = HostProfile();
  if (!pHost) {
    return;
  }
  CUserProfile* pSource = nullptr;
  if (strTemplateId.IsEmpty()) {
    if (!m_strMeetingKey.IsEmpty()) {
      return;  // an existing meeting without template keeps its values
    }
    pSource = pHost;
  } else {
    pSource = pHost->GetTemplateProfile(strTemplateId);
  }
  if (!pSource) {
    return;
  }
  if (!pHost->IsHostVideoLocked()) {
    m_pRadiobtnHostvideoon->Selected(pSource->IsHostVideoOnByDefault(), true);
    m_pRadiobtnHostvideooff->Selected(!pSource->IsHostVideoOnByDefault(), true);
  }
  if (!pHost->IsParticipantsVideoLocked()) {
    m_pRadiobtnAttendeevideoon->Selected(pSource->IsParticipantsVideoOnByDefault(), true);
    m_pRadiobtnAttendeevideooff->Selected(!pSource->IsParticipantsVideoOnByDefault(), true);
  }
  const bool bWaitingRoomLocked = m_bSupportNewWaitingRoomJoinFlow ? pHost->m_bIsLockNewWaitingRoom
                                                                   : pHost->IsWaitingRoomLocked();
  if (!bWaitingRoomLocked && m_pChkWaitingroom->IsEnabled()) {
    const bool bBefore = m_pChkWaitingroom->GetCheck();
    m_pChkWaitingroom->SetCheck(pSource->IsWaitingRoomOnByDefault(), false);
    // The dependent updates are called from here, and only if the tick really changed; a template
    // with the same default leaves the waiting room's other options untouched.
    if (m_pChkWaitingroom->GetCheck() != bBefore) {
      UpdateSecurityError();
      OnWaitingRoomChanged();
    }
  }
  if (!pHost->IsMuteOnEntryLocked()) {
    m_pChkMuteuponentry->SetCheck(pSource->UserOption3Bit6(), true);
  }
  const bool bLocalAllowed = pHost->NotUserOption1Bit51Gated();
  const bool bCloudAllowed = pHost->UserOption1Bit28Gated();
  if (!pHost->IsAutoRecordingLocked() && (bLocalAllowed || bCloudAllowed)) {
    const bool bOn = pSource->UserOption1Bit5();
    const bool bCloud = pSource->UserOption1Bit30();
    // A kind the host may not record in leaves the recording as it is.
    if (!bOn || (bCloud ? bCloudAllowed : bLocalAllowed)) {
      m_pChkAutoRecord->SetCheck(bOn, false);
      m_pRadiobtnLocalRecord->Selected(!bCloud, false);
      m_pRadiobtnCloudRecord->Selected(bCloud, false);
      // Called once, after the box and both radio buttons agree, so visibility and height are
      // worked out from the final state.
      OnAutoRecordChanged();
    }
  }
  UpdateCoHostLaunchPollVisibility();
  UpdateFocusModeVisibility();
  // Encryption that is already on is applied to recording again, since the template may just have
  // changed the recording choice.
  if (m_pEndToEndEncryption->IsSelected()) {
    ApplyEncryptionToRecording(true);
  }
}

// ---- Tracking rows ----

CTrackingFieldItem* CDuiSettingWnd::FindTrackingRow(CControlUI* pControl) const {
  // A notification can come from the combo or from the edit inside it, and both lead to the same
  // row. Null, or a control outside the rows, gives null.
  if (!pControl) {
    return nullptr;
  }
  for (const auto& pRow : m_vecTrackingRows) {
    CComboUI* pCombo = pRow ? pRow->GetCombo() : nullptr;
    if (pCombo && (pControl == pCombo || pControl == pCombo->GetEdit())) {
      return pRow.get();
    }
  }
  return nullptr;
}

void CDuiSettingWnd::OnTrackingFieldTextChanged(CTrackingFieldItem& row, CControlUI* pEdit) {
  CAutoFunTrace trace(u"CDuiSettingWnd::OnTrackingFieldTextChanged");
  if (g_nCreatingSettingWnd != 0) {
    return;
  }
  if (m_pPersonalMeetingId && m_pPersonalMeetingId->IsSelected()) {
    // The row grows only when this call creates the reminder; otherwise every keystroke would add
    // the height again. UpdateOptionGroupHeight leaves a row with a visible reminder at this
    // height and resets the others.
    const bool bHadReminder = m_pChangeReminder != nullptr;
    ShowPMIChangeReminder(row.GetReminderPanel(), pEdit);
    if (!bHadReminder && m_pChangeReminder && row.GetRow()) {
      // The room the reminder takes under the row: its own height in the user's language.
      row.GetRow()->SetFixedHeight(
          ToLayoutUnits(m_pPM, row.GetRow()->GetFixedHeight()) +
          CPMIChangeReminder::HeightForLanguage(GetUserDefaultUILanguage()));
    }
  }
  if (row.IsRequired() && pEdit) {
    SetComboFrame(row.GetCombo(),
                  pEdit->GetText().IsEmpty() ? kComboErrorFrameImage : kComboFrameImage);
  }
  UpdateContinueButton();
}

void CDuiSettingWnd::OnTrackingFieldComboClosed(CTrackingFieldItem& row) {
  // The error frame goes whatever the field holds; the next text change brings it back if a
  // required field is empty.
  SetComboFrame(row.GetCombo(), kComboFrameImage);
  UpdateContinueButton();
}

// ---- Alternate-host chip box ----

CBuddySelectBoxUI* CDuiSettingWnd::AlternateHostBox() const {
  // Null if the control is absent or of another type, so callers check the result.
  return dynamic_cast<CBuddySelectBoxUI*>(m_pSelectedboxAlternatehost);
}

void CDuiSettingWnd::SetUpAlternateHostBox() {
  CAutoFunTrace trace(u"CDuiSettingWnd::SetUpAlternateHostBox");
  CBuddySelectBoxUI* pBox = AlternateHostBox();
  if (!pBox) {
    return;
  }
  if (!m_pBuddyHandler) {
    m_pBuddyHandler = std::make_unique<CBuddySelectHandler>(m_pPM, this);
  }
  if (m_pPanelAlternatehost) {
    pBox->SetLayoutOwner(m_pPanelAlternatehost);
  }
  pBox->SetPromptText(LoadResStringEx(5139).c_str());
  pBox->OnNotify += MakeDelegate(this, &CDuiSettingWnd::OnAlternateHostBoxEvent);
  m_pBuddyHandler->SetSelectBox(pBox);
  // A copy is handed over, so the window keeps its own filtered list.
  std::vector<StringPair> vecCandidates = m_vecAltHostCandidatesFiltered;
  m_pBuddyHandler->SetCandidates(std::move(vecCandidates));
  m_pBuddyHandler->m_nMaxVisibleRows = 4;
  m_pAltHostInput = pBox->GetInput();
  if (CRichEditUI* pInput = pBox->GetInput()) {
    // A rich edit reports text changes only if its event mask asks for them; the bits already set
    // are kept.
    pInput->SetEventMask(pInput->GetEventMask() | ENM_CHANGE);
    pInput->OnNotify += MakeDelegate(this, &CDuiSettingWnd::OnAlternateHostBoxEvent);
    if (m_pLbAlternatehost && pInput->GetAccObject()) {
      SetAccPrefix(pInput, W(m_pLbAlternatehost->GetText().GetData()) + W(u" "));
    }
  }
  // The hosts the meeting already has.
  ShowAlternateHostChips();
}

// Adds only the visible chip and leaves m_vecAlternateHosts as it is. The chip shows the display
// name but carries the email as its value.
void CDuiSettingWnd::AddAlternateHostChip(const W& strEmail) {
  CAutoFunTrace trace(u"CDuiSettingWnd::AddAlternateHostChip");
  CBuddySelectBoxUI* pBox = AlternateHostBox();
  if (!pBox) {
    return;
  }
  CDialogBuilder builder;
  CControlUI* pBuilt = builder.Create(STRINGorID(CBuddySelectBoxUI::kElementLayoutId),
                                      STRINGorID(u"XML"), this, m_pPM);
  auto* pChip = dynamic_cast<CBuddySelectBoxElementUI*>(pBuilt);
  if (!pChip) {
    // The builder may have made a control of another type, which nobody owns yet; deleting null
    // does nothing.
    delete pBuilt;
    CONSOLE_LOG(0) << u"CDuiSettingWnd::AddAlternateHostChip cannot build the chip";
    return;
  }
  pChip->SetText(GetAlternateHostDisplayName(strEmail).c_str());
  pChip->SetValue(strEmail);
  // The box owns the chip only once Add succeeds, so a refused chip is deleted here.
  if (!pBox->Add(pChip)) {
    delete pChip;
  }
}

void CDuiSettingWnd::ShowAlternateHostChips() {
  CBuddySelectBoxUI* pBox = AlternateHostBox();
  if (!pBox) {
    return;
  }
  CHandlerCreatingScope creating;
  // Emptying the box first keeps repeated calls from doubling the chips. Half-typed text in the
  // input is dropped too.
  pBox->RemoveAll();
  if (pBox->GetInput()) {
    pBox->GetInput()->SetText(u"");
  }
  for (const W& strEmail : m_vecAlternateHosts) {
    AddAlternateHostChip(strEmail);
  }
}

bool CDuiSettingWnd::OnAlternateHostBoxEvent(void* pParam) {
  auto* pMsg = static_cast<TNotifyUI*>(pParam);
  // The box and its inner input share this handler, but only a value change sent by the box itself
  // counts. More or fewer chips can change its height, so the group is measured again.
  if (pMsg && pMsg->sType == DUI_MSGTYPE_VALUECHANGED && pMsg->pSender &&
      pMsg->pSender == m_pSelectedboxAlternatehost) {
    UpdateCoHostLaunchPollEnabled();
    UpdateOptionGroupHeight();
  }
  return true;
}
