// The settings window's reactions to the meeting-id choice, automatic recording, the assistant
// and private-mode boxes, the meeting template and the tracking rows, and the alternate-host
// chip box with its search handler.
#include <set>
#include <string>

#include "SettingWndControls.h"
#include "common/AutoFunTrace.h"
#include "common/RegSettings.h"
#include "common/WLog.h"
#include "scheduler/GlobalInfo.h"
#include "scheduler/SharedFunctions.h"
#include "settings/DuiSettingWnd.h"

using namespace DuiLib;
using namespace settingwnd;

namespace {

const char16_t kHandlersPluginKey[] = u"SOFTWARE\\Tovi\\OutlookPlugin";
const char16_t kComboFrameImage[] =
    u"res = 'g_combox.svg|x0.75' restype = 'KPIMGRES' corner = '8,8,40,8'";
const char16_t kComboErrorFrameImage[] =
    u"res='g_combox.svg?error.24' restype='KPIMGRES' corner='8,8,40,8'";
// The room a change reminder takes under a tracking row.
const int kTrackingReminderHeight = 57;

// Code changes controls: the handlers of user changes keep still meanwhile.
class CHandlerCreatingScope {
 public:
  CHandlerCreatingScope() { ++g_nCreatingSettingWnd; }
  ~CHandlerCreatingScope() { --g_nCreatingSettingWnd; }
  CHandlerCreatingScope(const CHandlerCreatingScope&) = delete;
  CHandlerCreatingScope& operator=(const CHandlerCreatingScope&) = delete;
};

void SetComboFrame(CComboUI* pCombo, const char16_t* szImage) {
  if (!pCombo) {
    return;
  }
  for (const char16_t* szName : {u"normalimage", u"hotimage", u"focusedimage"}) {
    pCombo->SetAttribute(szName, szImage);
  }
}

bool Usable(const CControlUI* p) {
  return p && p->IsVisible() && p->IsEnabled();
}

// The private-mode block memory of one option: the first update that finds it blocked keeps
// its value and switches it off; leaving the block restores it, or the account's default when
// the option is locked or nothing is to be restored.
struct BlockMemory {
  bool& bBlocked;
  bool& bSaved;
  bool& bSavedValue;
};

void ApplyBlock(BlockMemory m,
                bool bBlockedNow,
                bool bLocked,
                bool bRestore,
                bool bDefault,
                bool& bModel,
                CCheckBoxUI* pBox) {
  if (bBlockedNow) {
    if (!m.bBlocked) {
      m.bSavedValue = pBox && pBox->IsVisible() ? pBox->GetCheck() : bModel;
      m.bSaved = true;
    }
    bModel = false;
    if (pBox) {
      pBox->SetCheck(false, false);
    }
  } else if (m.bBlocked) {
    if (bLocked || !bRestore) {
      bModel = bDefault;
    } else if (m.bSaved) {
      bModel = m.bSavedValue;
    }
    m.bSaved = false;
    if (pBox) {
      pBox->SetCheck(bModel, false);
    }
  }
  m.bBlocked = bBlockedNow;
}

}  // namespace

// ---- Meeting id ----

void CDuiSettingWnd::OnMeetingIdChoiceChanged() {
  CAutoFunTrace trace(u"CDuiSettingWnd::OnMeetingIdChoiceChanged");
  CHandlerCreatingScope creating;
  if (m_nOpenReason == 2 && m_bWindowInitialized) {
    SetVisibleOf(m_pLbPwderrInfo, false);
    SetTextOf(m_pLbPwderrInfo, 5266);
    m_nOpenReason = 0;
  }
  m_nTemplateType = 0;
  m_strTemplateId.clear();
  m_strTemplateName.clear();
  m_bRegionConflict = false;
  m_bDataCenterConflict = false;
  CUserProfile* pHost = HostProfile();
  if (!pHost) {
    return;
  }
  const bool bPersonal = m_pPersonalMeetingId && m_pPersonalMeetingId->IsSelected();
  if (bPersonal) {
    CUserProfile* pOwn = SignedInProfile();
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
    CollectAlternateHostEmails(vecChips);
    if (AlternateHostBox() && IsAlternateHostSupported()) {
      m_vecAlternateHosts = vecChips;
    }
    LoadPMIMeetingSettings();
    ShowAlternateHostChips();
  } else {
    const bool bKeptSupport = m_bPmiChatSaved ? m_bPmiSavedSupportMeetingCMC : m_bSupportMeetingCMC;
    const bool bKeptEnable = m_bPmiChatSaved ? m_bPmiSavedEnableMeetingCMC : m_bEnableMeetingCMC;
    if (m_bChangingSetting) {
      SaveUIToData();
    } else {
      m_strMeetingPassword.clear();
    }
    m_vecAlternateHosts.clear();
    InitDataWithProfile(false);
    m_bSupportMeetingCMC = bKeptSupport;
    m_bEnableMeetingCMC = bKeptEnable;
    m_bPmiChatSaved = false;
    W strDefaults;
    ReadDefaultSetting(strDefaults);
    GetCommonDataFromSavedJson(strDefaults);
    m_bUsePMI = false;
    RemoveTemporaryAuthOption();
    if (pHost->IsPasswordLocked() && !pHost->IsPasswordOnByDefault()) {
      m_bEnablePassword = false;
    }
    m_vecAdditionalDCRegions.clear();
    m_bEnableRegionCustomization = false;
    UpdateDataToUI();
    ShowAlternateHostChips();
    OnScheduleForChanged(true);
    // The profile reload above starts a new meeting's chat from the account's default; the
    // values kept from before the switch win.
    m_bSupportMeetingCMC = bKeptSupport;
    m_bEnableMeetingCMC = bKeptEnable;
  }
  if (!m_bPstnEnabled && pHost->UserOption1Bit25()) {
    if (m_pRadiobtnAudioVoip) {
      m_pRadiobtnAudioVoip->Selected(true, false);
    }
    SetVisibleOf(m_pPanelCountrySelector, false);
    if (m_pGroupAudioOption) {
      m_pGroupAudioOption->SetFixedHeight(45);
    }
  }
  ApplyPasscodeDefaultForMeetingId();
  UpdateUsingWebSettingWarning();
  UpdateContinueButton();
  RemovePMIChangeReminder();
  RefreshSecurityOptions();
  UpdatePasscodeHelp();
  UpdateSecurityError();
  UpdateOptionGroupHeight();
  StartRelayoutTimer();
}

// ---- Automatic recording ----

void CDuiSettingWnd::OnAutoRecordChanged() {
  CAutoFunTrace trace(u"CDuiSettingWnd::OnAutoRecordChanged");
  UpdateAutoRecordingVisibility();
  UpdateOptionGroupHeight();
  StartRelayoutTimer();
}

void CDuiSettingWnd::UpdateAutoRecordingVisibility() {
  if (!m_pPanelAutoRecord || !m_pChkAutoRecord || !m_pRadiobtnLocalRecord ||
      !m_pRadiobtnCloudRecord || !m_pEndToEndEncryption) {
    return;
  }
  const bool bExpanded = IsVisibleOf(m_pBtnLess);
  bool bLocal = false;
  bool bCloud = false;
  GetAutoRecordingSupport(bLocal, bCloud);
  const bool bE2ee = m_pEndToEndEncryption->IsSelected();
  m_pChkAutoRecord->SetVisible(bExpanded && (bLocal || bCloud));
  const bool bBoth = bExpanded && bLocal && bCloud && m_pChkAutoRecord->GetCheck();
  m_pPanelAutoRecord->SetVisible(bBoth);
  m_pRadiobtnLocalRecord->SetVisible(bBoth);
  m_pRadiobtnCloudRecord->SetVisible(bBoth && !bE2ee);
  if (bE2ee && !m_pChkAutoRecord->IsEnabled() && !m_pChkAutoRecord->GetCheck()) {
    m_pChkAutoRecord->SetVisible(false);
  }
  UpdateCloudRecordingWarning();
}

void CDuiSettingWnd::UpdateCloudRecordingWarning() {
  CUserProfile* pHost = HostProfile();
  if (!m_pBtnLess || !m_pChkAutoRecord || !m_pRadiobtnLocalRecord || !m_pRadiobtnCloudRecord ||
      !m_pPanelWarningCmrOverused || !pHost) {
    return;
  }
  bool bLocal = false;
  bool bCloud = false;
  GetAutoRecordingSupport(bLocal, bCloud);
  m_pPanelWarningCmrOverused->SetVisible(m_pBtnLess->IsVisible() && pHost->UserOption5Bit55() &&
                                         m_pChkAutoRecord->GetCheck() && bCloud &&
                                         (!bLocal || m_pRadiobtnCloudRecord->IsSelected()));
  StartRelayoutTimer();
}

// ---- Assistant options ----

void CDuiSettingWnd::UpdateAssistantOptionStates(CControlUI* pSource) {
  CAutoFunTrace trace(u"CDuiSettingWnd::UpdateAssistantOptionStates");
  if (!m_pChkAutoMeetingAihm || !m_pBtnChkAutoMeetingAihmHelp || !m_pChkAutoMeetingSummary ||
      !m_pChkAutoMeetingQuery || !m_pComboMeetingSummaryPrivilege ||
      !m_pComboMeetingQueryPrivilege || !m_pLbMeetingSummaryPrivilege ||
      !m_pLbMeetingQueryPrivilege) {
    return;
  }
  CUserProfile* pHost = HostProfile();
  const bool bBlocked = IsPrivateModeRestricted();
  const bool bSummaryBlocked = bBlocked && !(pHost && IsMeetingSummaryAllowedInPrivateMode());
  const bool bQueryBlocked = bBlocked && !(pHost && IsMeetingQueryAllowedInPrivateMode());
  // 2. Enable states.
  m_pChkAutoMeetingSummary->SetEnabled(!m_bAutoMeetingSummaryLocked && !bSummaryBlocked);
  m_pChkAutoMeetingQuery->SetEnabled(!m_bAutoMeetingQueryLocked && !bQueryBlocked);
  const bool bSummaryPrivilege =
      !m_bMeetingSummaryPrivilegeLocked && !bSummaryBlocked && !m_bLockOccurrenceOrException;
  const bool bQueryPrivilege =
      !m_bMeetingQueryPrivilegeLocked && !bQueryBlocked && !m_bLockOccurrenceOrException;
  m_pComboMeetingSummaryPrivilege->SetEnabled(bSummaryPrivilege);
  m_pLbMeetingSummaryPrivilege->SetEnabled(bSummaryPrivilege);
  m_pComboMeetingQueryPrivilege->SetEnabled(bQueryPrivilege);
  m_pLbMeetingQueryPrivilege->SetEnabled(bQueryPrivilege);
  // 3. Block memory.
  const bool bRestore = m_bPrivateModeStateFlag;
  ApplyBlock({m_bSummaryBlocked, m_bSummarySaved, m_bSavedSummary}, bSummaryBlocked,
             m_bAutoMeetingSummaryLocked, bRestore, pHost && pHost->UserOption7Bit14(),
             m_bEnableAutoMeetingSummary, m_pChkAutoMeetingSummary);
  ApplyBlock({m_bQueryBlocked, m_bQuerySaved, m_bSavedQuery}, bQueryBlocked,
             m_bAutoMeetingQueryLocked, bRestore, pHost && pHost->UserOption7Bit15(),
             m_bEnableAutoMeetingQuery, m_pChkAutoMeetingQuery);
  // 4. The master box.
  CCheckBoxUI* const pOptions[] = {m_pChkAutoMeetingSummary, m_pChkAutoMeetingQuery};
  const bool bOptionBlocked[] = {bSummaryBlocked, bQueryBlocked};
  if (pSource && pSource == m_pChkAutoMeetingAihm) {
    // Taken first: each option's own update sets the master from the options again.
    const bool bMaster = m_pChkAutoMeetingAihm->GetCheck();
    for (CCheckBoxUI* p : pOptions) {
      if (Usable(p)) {
        p->SetCheck(bMaster, true);
      }
    }
    m_pChkAutoMeetingAihm->SetCheck(bMaster, false);
  } else {
    bool bAnyUsable = false;
    bool bVisibleBlocked = false;
    bool bAllChecked = true;
    for (size_t i = 0; i < std::size(pOptions); ++i) {
      bAnyUsable = bAnyUsable || Usable(pOptions[i]);
      bVisibleBlocked = bVisibleBlocked || (pOptions[i]->IsVisible() && bOptionBlocked[i]);
      bAllChecked = bAllChecked && (!pOptions[i]->IsVisible() || pOptions[i]->GetCheck());
    }
    m_pChkAutoMeetingAihm->SetEnabled(bAnyUsable && !bVisibleBlocked);
    m_pChkAutoMeetingAihm->SetCheck(bAllChecked, false);
  }
  // 5. Privilege rows.
  const bool bSummaryOn = m_pChkAutoMeetingSummary->IsVisible() &&
                          m_pChkAutoMeetingSummary->GetCheck() &&
                          m_pComboMeetingSummaryPrivilege->GetCount() > 0;
  const bool bQueryOn = m_pChkAutoMeetingQuery->IsVisible() && m_pChkAutoMeetingQuery->GetCheck() &&
                        m_pComboMeetingQueryPrivilege->GetCount() > 0;
  m_pComboMeetingSummaryPrivilege->SetVisible(bSummaryOn);
  m_pLbMeetingSummaryPrivilege->SetVisible(bSummaryOn);
  m_pComboMeetingQueryPrivilege->SetVisible(bQueryOn);
  m_pLbMeetingQueryPrivilege->SetVisible(bQueryOn);
  // 6. The help tip names what is offered.
  const bool bSummaryShown = m_pChkAutoMeetingSummary->IsVisible();
  const bool bQueryShown = m_pChkAutoMeetingQuery->IsVisible();
  if (bSummaryShown && bQueryShown) {
    SetToolTipOf(m_pBtnChkAutoMeetingAihmHelp, 5496);
  } else if (bSummaryShown) {
    SetToolTipOf(m_pBtnChkAutoMeetingAihmHelp, 5497);
  } else if (bQueryShown) {
    SetToolTipOf(m_pBtnChkAutoMeetingAihmHelp, 5500);
  } else {
    m_pBtnChkAutoMeetingAihmHelp->SetToolTip(u"");
  }
  UpdateMeetingSummaryTemplateVisibility();
}

// ---- Private mode ----

void CDuiSettingWnd::UpdatePrivateModeNote(CControlUI* pSource) {
  CAutoFunTrace trace(u"CDuiSettingWnd::UpdatePrivateModeNote");
  SetVisibleOf(m_pVlPrivateMode, m_bPrivateModeSupported);
  SetVisibleOf(m_pLbPrivateMode, m_bPrivateModeSupported);
  SetVisibleOf(m_pChkPrivateMode, m_bPrivateModeSupported);
  if (m_pChkPrivateMode && pSource == m_pChkPrivateMode && !m_bPrivateModeForced &&
      !m_bLockOccurrenceOrException) {
    m_bEnablePrivateMode = m_pChkPrivateMode->GetCheck();
  }
  if (m_pChkPrivateMode) {
    m_pChkPrivateMode->SetEnabled(!m_bPrivateModeForced && !m_bLockOccurrenceOrException);
    m_pChkPrivateMode->SetCheck(m_bEnablePrivateMode, false);
  }
  DWORD dwClosed = 0;
  if (!RegReadDWORD(HKEY_CURRENT_USER, kHandlersPluginKey, u"private_mode_note", &dwClosed)) {
    dwClosed = 0;
  }
  m_bPrivateModeNoteShown = m_bEnablePrivateMode && dwClosed == 0;
  SetVisibleOf(m_pPanelPrivateModeNote, m_bPrivateModeNoteShown);
  if (m_bPrivateModeNoteShown && m_pPanelPrivateModeNote) {
    const bool bForced = m_bPrivateModeForced;
    m_pPanelPrivateModeNote->SetAttribute(u"bkcolor", bForced ? u"#FFF2F2F7" : u"#FFFCF6ED");
    if (m_pIconPrivateModeNote) {
      m_pIconPrivateModeNote->SetAttribute(u"bkimage",
                                           bForced ? u"res='grey_note.svg' restype='KPIMGRES' "
                                                     u"highcontrast_coloradaptive='true'"
                                                   : u"res='icon_alert.svg' restype='KPIMGRES' "
                                                     u"highcontrast_coloradaptive='true'");
      m_pIconPrivateModeNote->SetFixedWidth(bForced ? 16 : 20);
      m_pIconPrivateModeNote->SetFixedHeight(bForced ? 16 : 20);
    }
    if (m_pTextPrivateModeNote) {
      SetTextOf(m_pTextPrivateModeNote, bForced ? 5510 : 5509);
      m_pTextPrivateModeNote->SetAttribute(u"textcolor", bForced ? u"#FF232333" : u"#FF775111");
    }
  }
  UpdateAssistantOptionStates(nullptr);
  if (!m_bEnablePrivateMode) {
    m_bPrivateModeStateFlag = true;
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
  if (nIndex == m_nTemplateComboIndex) {
    return;
  }
  bool bViewLink = false;
  if (const MeetingTemplateInfo* pTemplate = GetSelectedMeetingTemplateData()) {
    bViewLink = pTemplate->templateType == 2;
    if (pTemplate->templateId.CompareNoCase(m_strTemplateId) != 0) {
      SetVisibleOf(m_pLbTemplateError, false);
      SetComboFrame(m_pComboMeetingtemplate, kComboFrameImage);
      m_strTemplateId = pTemplate->templateId;
      m_nTemplateType = pTemplate->templateType;
      m_strTemplateName = pTemplate->templateName;
    }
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

// ---- Tracking rows ----

CTrackingFieldItem* CDuiSettingWnd::FindTrackingRow(CControlUI* pControl) const {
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
    const bool bHadReminder = m_pChangeReminder != nullptr;
    ShowPMIChangeReminder(row.GetReminderPanel(), pEdit);
    if (!bHadReminder && m_pChangeReminder && row.GetRow()) {
      row.GetRow()->SetFixedHeight(row.GetRow()->GetFixedHeight() + kTrackingReminderHeight);
    }
  }
  if (row.IsRequired() && pEdit) {
    SetComboFrame(row.GetCombo(),
                  pEdit->GetText().IsEmpty() ? kComboErrorFrameImage : kComboFrameImage);
  }
  UpdateContinueButton();
}

void CDuiSettingWnd::OnTrackingFieldComboClosed(CTrackingFieldItem& row) {
  SetComboFrame(row.GetCombo(), kComboFrameImage);
  UpdateContinueButton();
}

// ---- Alternate-host chip box ----

CBuddySelectBoxUI* CDuiSettingWnd::AlternateHostBox() const {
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
  std::vector<StringPair> vecCandidates = m_vecAltHostCandidatesFiltered;
  m_pBuddyHandler->SetCandidates(std::move(vecCandidates));
  m_pBuddyHandler->m_nMaxVisibleRows = 4;
  m_pAltHostInput = pBox->GetInput();
  if (CRichEditUI* pInput = pBox->GetInput()) {
    pInput->SetEventMask(pInput->GetEventMask() | ENM_CHANGE);
    pInput->OnNotify += MakeDelegate(this, &CDuiSettingWnd::OnAlternateHostBoxEvent);
    if (m_pLbAlternatehost && pInput->GetAccObject()) {
      SetAccPrefix(pInput, W(m_pLbAlternatehost->GetText().GetData()) + W(u" "));
    }
  }
  // The hosts the meeting already has.
  ShowAlternateHostChips();
}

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
    delete pBuilt;
    CONSOLE_LOG(0) << u"CDuiSettingWnd::AddAlternateHostChip cannot build the chip";
    return;
  }
  pChip->SetText(GetAlternateHostDisplayName(strEmail).c_str());
  pChip->SetValue(strEmail);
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
  if (pMsg && pMsg->sType == DUI_MSGTYPE_VALUECHANGED && pMsg->pSender &&
      pMsg->pSender == m_pSelectedboxAlternatehost) {
    UpdateOptionGroupHeight();
  }
  return true;
}
