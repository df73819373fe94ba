// The settings window's reactions to the user's changes of the security group (passcode,
// signed-in users, waiting room, the personal meeting's passcode rule), of the audio choices and
// of the join-region rule with its editor.
#include "SettingWndControls.h"
#include "common/AutoFunTrace.h"
#include "common/WLog.h"
#include "settings/DuiSettingWnd.h"

using namespace DuiLib;
using namespace settingwnd;

namespace {

const DWORD kRegionEditorStyle = 0x86C80000;  // popup, clip siblings and children, caption, menu

// A null pointer counts as not selected, so callers can ask about an option the current layout may
// not hold without testing it first.
bool IsSelectedOption(const COptionUI* p) {
  return p && p->IsSelected();
}
// Linear search that ignores case; an empty list gives false. The region comparison in
// OnRegionsEditDone relies on this, so "us" and "US" count as the same code.
bool ContainsNoCase(const std::vector<W>& vec, const W& str) {
  for (const W& s : vec) {
    if (s.CompareNoCase(str) == 0) {
      return true;
    }
  }
  return false;
}

}  // namespace

// ---- Passcode ----

void CDuiSettingWnd::OnPasscodeChanged() {
  CAutoFunTrace trace(u"CDuiSettingWnd::OnPasscodeChanged");
  if (!m_pChkPassword) {
    return;
  }
  const bool bOn = m_pChkPassword->GetCheck();
  // Stored before the profile test, so the flag follows the box even when there is no host profile
  // and the rest is skipped.
  m_bEnablePassword = bOn;
  CUserProfile* pHost = HostProfile();
  if (!pHost) {
    return;
  }
  const bool bPlain = !pHost->UserOption3Bit25();
  SetVisibleOf(m_pLbPasscodeEmbeddedHelp, !bOn && bPlain);
  // A passcode turned on for a new id gets one at once; the personal meeting keeps its own.
  if (bOn && m_strMeetingPassword.IsEmpty() && !IsSelectedOption(m_pPersonalMeetingId) &&
      GeneratePasscode(m_strMeetingPassword) && m_pEditPwd) {
    m_pEditPwd->SetText(m_strMeetingPassword.c_str());
  }
  // The text is read only after a generated passcode may have been put into the edit, so the digit
  // test sees what the user will see.
  const W strText = m_pEditPwd ? W(m_pEditPwd->GetText().GetData()) : W();
  const bool bNonDigit = HasNonDigit(strText);
  if (m_pLbPasswordhelp) {
    // Example: box on and bPlain set, "12a4" picks 5413 and "1234" picks 5412; otherwise it is
    // 5242. The label shows only while the box is on, and without bPlain only if the text holds a
    // non-digit.
    SetToolTipOf(m_pLbPasswordhelp, bPlain && bOn ? (bNonDigit ? 5413 : 5412) : 5242);
    m_pLbPasswordhelp->SetVisible(bOn && (bPlain || bNonDigit));
  }
  SetVisibleOf(m_pEditPwd, bOn);
  UpdateContinueButton();
  if (!bOn) {
    SetVisibleOf(m_pLbPwderrInfo, false);
    SetVisibleOf(m_pPanelSecurityerrInfo, false);
    // Changes made while the window is still being set up must keep the reason it was opened with;
    // only later ones clear it.
    if (m_bWindowInitialized) {
      m_nOpenReason = 0;
    }
  }
}

// Forces the passcode on for the personal meeting when the admission choices require one. The
// result depends on the waiting room or join-before-host controls, so handlers that change those
// must call this again.
void CDuiSettingWnd::ApplyPmiPasscodeRule() {
  CAutoFunTrace trace(u"CDuiSettingWnd::ApplyPmiPasscodeRule");
  CUserProfile* pHost = HostProfile();
  if (!pHost) {
    return;
  }
  if (IsSelectedOption(m_pPersonalMeetingId) && pHost->UserOption2Bit45() && m_pChkPassword) {
    // Without the feature bit the passcode counts as locked, so a needed passcode also disables
    // its box.
    const bool bLock = pHost->SupportFeatureOptionBit2() ? pHost->IsPMIPasswordLocked() : true;
    bool bNeeded = false;
    if (IsNewWaitingRoomJoinFlowSupported()) {
      const bool bAutoLater = IsSelectedOption(m_pRadiobtnWrAutoAdmit) && m_pComboWrAutoTime &&
                              m_pComboWrAutoTime->GetCurSel() > 0;
      const bool bManualLater = IsSelectedOption(m_pRadiobtnWrManualAdmit) &&
                                IsVisibleOf(m_pComboWrManaulTime) &&
                                m_pComboWrManaulTime->GetCurSel() > 0;
      // In the new flow a passcode is needed if the waiting room is off, or if the selected admit
      // option has a time choice past the first entry. Example: waiting room on, automatic admit
      // at index 0 needs none; index 1 does. The manual list counts only while visible.
      bNeeded = !Checked(m_pChkWaitingroom) || bAutoLater || bManualLater;
    } else {
      bNeeded = Checked(m_pChkJoinBeforeHost);
    }
    if (bNeeded) {
      m_pChkPassword->SetCheck(true, true);
      if (bLock) {
        SetToolTipOf(m_pChkPassword, 5190);
        m_pChkPassword->SetEnabled(false);
      }
    } else {
      // The tick stays as it is when the need ends; only the tooltip and, if locked, the disabled
      // state are undone.
      m_pChkPassword->SetToolTip(u"");
      if (bLock) {
        m_pChkPassword->SetEnabled(true);
      }
    }
  } else if (IsSelectedOption(m_pNewMeetingid) && m_pComboJbhTime) {
    m_pComboJbhTime->SetEnabled(IsJbhTimeEnable());
  }
  UpdateOptionGroupHeight();
}

// ---- Signed-in users ----

void CDuiSettingWnd::OnSignedInUsersChanged() {
  CAutoFunTrace trace(u"CDuiSettingWnd::OnSignedInUsersChanged");
  if (!m_pChkSignedInUser) {
    return;
  }
  const bool bOn = m_pChkSignedInUser->GetCheck();
  // With one method or none there is nothing to choose, so the list stays hidden even when the box
  // is on.
  SetVisibleOf(m_pComboAuthList, bOn && m_vecMeetingAuths.size() > 1);
  if (m_vecMeetingAuths.size() > 1) {
    SetOptionAccessibleState(m_pChkSignedInUser);
  }
  UpdateAuthDomainRows();
  SetVisibleOf(m_pChkWatermark, bOn && m_bWatermarkSupported);
  SetVisibleOf(m_pChkAudiowatermark, bOn && m_bAudioWatermarkSupported);
  UpdateOptionGroupHeight();
  StartRelayoutTimer();
}

void CDuiSettingWnd::OnAuthListClosed() {
  CAutoFunTrace trace(u"CDuiSettingWnd::OnAuthListClosed");
  // The rows and layout are refreshed before the early return below, so they are brought up to
  // date even when the same method is picked again.
  UpdateAuthDomainRows();
  UpdateOptionGroupHeight();
  StartRelayoutTimer();
  const MeetingAuthOption* pAuth = GetSelectedAuthOptionData();
  if (!pAuth || pAuth->authId.CompareNoCase(m_meetingAuth.authId) == 0) {
    return;
  }
  ShowPMIChangeReminder(m_pPanelSignedinuserReminder, m_pComboAuthList);
  // Copied after the comparison above, so the next closing of the list is measured against this
  // choice.
  m_meetingAuth.authId = pAuth->authId;
  m_meetingAuth.authName = pAuth->authName;
  m_meetingAuth.authType = pAuth->authType;
  m_meetingAuth.authDomain = pAuth->authDomain;
}

// ---- Waiting room ----

void CDuiSettingWnd::OnWaitingRoomChanged() {
  CAutoFunTrace trace(u"CDuiSettingWnd::OnWaitingRoomChanged");
  if (!m_pChkWaitingroom || !m_pPanelWaitingroomSuboptions || !HostProfile()) {
    return;
  }
  if (IsNewWaitingRoomJoinFlowSupported()) {
    m_pPanelWaitingroomSuboptions->SetVisible(m_pChkWaitingroom->GetCheck());
    // The rule reads the waiting room box, so it has to run again whenever that box changes.
    ApplyPmiPasscodeRule();
  }
  UpdateWaitingRoomUserOptions();
  StartRelayoutTimer();
}

void CDuiSettingWnd::OnWaitingRoomAdmitChanged() {
  // Runs first because it may tick the passcode box, and the error text and Continue button should
  // reflect that state.
  ApplyPmiPasscodeRule();
  UpdateSecurityError();
  UpdateContinueButton();
}

void CDuiSettingWnd::OnWaitingRoomUserOptionChosen() {
  CAutoFunTrace trace(u"CDuiSettingWnd::OnWaitingRoomUserOptionChosen");
  if (!m_pComboWrUserOptions || !m_pLbWrUserOptionExt) {
    return;
  }
  CControlUI* pItem = m_pComboWrUserOptions->GetItemAt(m_pComboWrUserOptions->GetCurSel());
  // Each item's tag is read as a pointer to its record, so whatever fills this list must store
  // such a pointer and keep the record alive as long as the item.
  const auto* pRecord =
      pItem ? reinterpret_cast<const WaitingRoomOptionItem*>(pItem->GetTag()) : nullptr;
  if (!pRecord) {
    return;
  }
  m_waitingRoomUserOption = *pRecord;
  m_strWaitingRoomUserOptionId = pRecord->id;
  m_pLbWrUserOptionExt->SetText(pRecord->ext.c_str());
  m_pLbWrUserOptionExt->SetVisible(!pRecord->ext.IsEmpty());
}

// ---- Audio ----

void CDuiSettingWnd::OnAudioOptionChanged(COptionUI* pChanged) {
  CAutoFunTrace trace(u"CDuiSettingWnd::OnAudioOptionChanged");
  if (m_pEdit3rdPartyAudio) {
    const bool bOutside = IsSelectedOption(m_pRadiobtnAudio3rd);
    m_pEdit3rdPartyAudio->SetVisible(bOutside);
    m_pEdit3rdPartyAudio->SetEnabled(bOutside);
  }
  const bool bPhone =
      IsSelectedOption(m_pRadiobtnAudioBoth) || IsSelectedOption(m_pRadiobtnAudioTelephony);
  if (IsDialinCountrySupported() && !m_bEnableTSP && !IsSelectedOption(m_pEndToEndEncryption)) {
    UpdateDialInCountrySelector(bPhone);
  }
  SetVisibleOf(m_pComboTsp, m_bEnableTSP && m_nTspAccountCount == 2 &&
                                (IsSelectedOption(m_pRadiobtnAudioBoth) ||
                                 IsSelectedOption(m_pRadiotspAudioTelephony)));
  UpdateContinueButton();
  StartRelayoutTimer();
  if (pChanged) {
    // Only a change to or from computer audio is worth reading out.
    if (!m_pSelectedAudioOption ||
        ((m_pSelectedAudioOption == m_pRadiobtnAudioVoip) != (pChanged == m_pRadiobtnAudioVoip))) {
      // Example: computer audio to both is announced, both to telephone is not. The first change
      // is announced because no earlier option is remembered.
      SetOptionAccessibleState(pChanged);
    }
    m_pSelectedAudioOption = pChanged;
  }
}

// ---- Join regions ----

void CDuiSettingWnd::OnApproveOrBlockChanged() {
  CAutoFunTrace trace(u"CDuiSettingWnd::OnApproveOrBlockChanged");
  if (!m_pChkApproveOrBlock) {
    return;
  }
  if (m_pChkApproveOrBlock->GetCheck() && m_savedRegionPolicy.selectedRegions.empty()) {
    // The rule needs a list: the box waits for the editor's save.
    ShowAllowDenyCountryWnd(true);
  } else {
    SetVisibleOf(m_pPanelRegionEditor, m_pChkApproveOrBlock->GetCheck());
  }
  // Read again because opening the editor above may have cleared the box; the label and edit link
  // must follow its present state.
  const bool bOn = m_pChkApproveOrBlock->GetCheck();
  SetVisibleOf(m_pLbApproveOrBlock, bOn);
  SetVisibleOf(m_pLinkAbCountryEdit, bOn);
  CheckDialInConflicts(m_pChkApproveOrBlock);
  UpdateOptionGroupHeight();
  StartRelayoutTimer();
}

// Opens the region editor, creating the object once and its window again whenever it no longer
// exists. With bUncheck the box is cleared after the editor is shown, and OnRegionsEditDone ticks
// it again after a save.
void CDuiSettingWnd::ShowAllowDenyCountryWnd(bool bUncheck) {
  CAutoFunTrace trace(u"CDuiSettingWnd::ShowAllowDenyCountryWnd");
  if (!m_pEditRegionWnd) {
    m_pEditRegionWnd.reset(new (std::nothrow) CEditRegionWnd(this));
    if (!m_pEditRegionWnd) {
      CONSOLE_LOG(0) << u"CSchedulerWnd::ShowAllowDenyCountryWnd(). Cannot new the waiting wnd";
      return;
    }
  }
  if (!m_pEditRegionWnd->IsWindow()) {
    m_pEditRegionWnd->Create(m_hWnd, LoadResStringEx(5426), kRegionEditorStyle, WS_EX_WINDOWEDGE, 0,
                             0, 0, 0);
  }
  if (!m_pEditRegionWnd->IsWindow()) {
    CONSOLE_LOG(0) << u"CSchedulerWnd::ShowAllowDenyCountryWnd(). Cannot create the waiting wnd";
    return;
  }
  RegionPolicy policy;
  // Any non-zero regionType means block mode; OnRegionsEditDone writes back 1 or 0 to match.
  policy.bBlockMode = m_savedRegionPolicy.regionType != 0;
  policy.vecCodes = m_savedRegionPolicy.selectedRegions;
  if (policy.vecCodes.empty() && !m_regionPolicy.defaultRegionCode.IsEmpty()) {
    // With nothing saved yet, the editor starts from the default region, if there is one, instead
    // of an empty list.
    policy.vecCodes.push_back(m_regionPolicy.defaultRegionCode);
  }
  std::vector<StringPair> vecCountries;
  for (const W& strCode : m_vecOfferedJoinRegions) {
    const auto it = m_mapCountryCodeToName.find(strCode);
    // A code with no known name is listed under the code itself, so no offered region drops out.
    vecCountries.emplace_back(it != m_mapCountryCodeToName.end() ? it->second : strCode, strCode);
  }
  if (m_bEnableAllowDenyJoinMeetingRegion && m_bAllowDenyRegionLocked) {
    m_bRegionEditorReadOnly = true;
  }
  m_pEditRegionWnd->InitData(policy, vecCountries, m_bRegionEditorReadOnly);
  m_pEditRegionWnd->CenterWindow(m_hWnd);
  m_pEditRegionWnd->ShowWindow(SW_SHOW);
  if (bUncheck && m_pChkApproveOrBlock) {
    m_pChkApproveOrBlock->SetCheck(false, false);
    UpdateOptionGroupHeight();
  }
  m_pEditRegionWnd->SetActiveWindow();
}

void CDuiSettingWnd::OnRegionsEditDone(const RegionsEditResult& result) {
  CAutoFunTrace trace(u"CDuiSettingWnd::OnRegionsEditDone");
  if (!m_pPersonalMeetingId || !m_pPanelAllowdenyRegionReminder) {
    return;
  }
  // Starts from the current policy so its other fields reach ShowJoinRegionPolicy unchanged; only
  // the type and the list come from the editor.
  RegionPolicySetting choice = m_regionPolicy;
  choice.regionType = result.bBlockMode ? 1 : 0;
  choice.selectedRegions = result.vecCodes;
  if (m_pPersonalMeetingId->IsSelected()) {
    bool bChanged = choice.regionType != m_savedRegionPolicy.regionType ||
                    choice.selectedRegions.size() != m_savedRegionPolicy.selectedRegions.size();
    for (const W& strOld : m_savedRegionPolicy.selectedRegions) {
      // Order and case do not matter. Example: saved {US, CA} against {ca, us} is no change, while
      // {US, MX} is one because CA is gone.
      bChanged = bChanged || !ContainsNoCase(choice.selectedRegions, strOld);
    }
    if (bChanged) {
      ShowPMIChangeReminder(m_pPanelAllowdenyRegionReminder, m_pChkApproveOrBlock);
    }
  }
  if (m_pEditRegionWnd && m_pEditRegionWnd->IsSaved() && m_pChkApproveOrBlock) {
    m_pChkApproveOrBlock->SetCheck(true, false);
    SetVisibleOf(m_pPanelRegionEditor, true);
    // The summary and its edit link follow the box they explain.
    SetVisibleOf(m_pLbApproveOrBlock, true);
    SetVisibleOf(m_pLinkAbCountryEdit, true);
  }
  // Must come after the comparison above, which needs the old values to decide on the reminder.
  m_savedRegionPolicy.regionType = choice.regionType;
  m_savedRegionPolicy.selectedRegions = choice.selectedRegions;
  ShowJoinRegionPolicy(choice);
  CheckDialInConflicts(m_pChkApproveOrBlock);
  UpdateOptionGroupHeight();
}
