// The settings window's security group: the passcode, the waiting room with its admit schedule
// and user options, signed-in users with their authentication options and domains, the account
// rule that one security option must be on, and the continue button that follows them.
#include <initializer_list>
#include <string>

#include "SettingWndControls.h"
#include "common/AutoFunTrace.h"
#include "common/NextToken.h"
#include "common/RegSettings.h"
#include "common/WLog.h"
#include "scheduler/CoreSeams.h"
#include "scheduler/GlobalInfo.h"
#include "scheduler/SharedFunctions.h"
#include "settings/DuiSettingWnd.h"

using namespace DuiLib;
using namespace settingwnd;

namespace {

// Keeps the security controls, the members behind them and the account's locks in step, and
// decides whether the continue button is enabled. Defaults go from the host profile into the
// members, from there into the controls, and the Read methods bring the user's choices back. Two
// waiting-room flows run through the code, chosen by IsNewWaitingRoomJoinFlowSupported, and they
// share m_nJbhPriorTime. Locks are applied while the controls are filled, and the button is judged
// after that, since it reads the controls and not the members. Combo items carry heap records in
// their tags, which are matched by id.
const char16_t kPluginKey[] = u"SOFTWARE\\Tovi\\OutlookPlugin";

}  // namespace

// Finds the combo item for a number of minutes, using the automatic table for type 1 and the
// manual one for type 2. The position in the table is the item index, so table and combo must keep
// the same order. Another type or an unlisted time gives 0, which a caller cannot tell from a
// match on the first item.
int CDuiSettingWnd::WaitTimeToComboIndex(int nMinutes, int nType) {
  const int* pBegin = nType == 1 ? kAutoAdmitMinutes : nType == 2 ? kManualAdmitMinutes : nullptr;
  // The lengths are written out here, so a change to either table has to be repeated on this line
  // or the loop will miss entries or run past the end.
  const int nCount = nType == 1 ? 4 : nType == 2 ? 5 : 0;
  for (int i = 0; i < nCount; ++i) {
    if (pBegin[i] == nMinutes) {
      return i;
    }
  }
  return 0;
}

// Judges the text in the edit field, not m_strMeetingPassword, and updates the error line as it
// goes. No host profile means invalid; a missing edit field is treated as empty text.
bool CDuiSettingWnd::ValidatePasscode() {
  CAutoFunTrace trace(u"CDuiSettingWnd::ValidatePasscode");
  CUserProfile* pHost = HostProfile();
  if (!pHost) {
    return false;
  }
  const W strText = m_pEditPwd ? W(m_pEditPwd->GetText().GetData()) : W();
  // For this open reason an error line already on show decides the result: the passcode stays
  // invalid until something hides that line, whatever has been typed since.
  if (m_nOpenReason == 2 && IsVisibleOf(m_pLbPwderrInfo)) {
    return false;
  }
  // Without password rules, one character is enough, and the error line is left alone.
  if (pHost->GetPasswordRulesOption() == 0) {
    return !strText.IsEmpty();
  }
  int64_t llReasons = 0;
  const bool bValid = pHost->CheckPasswordRules(strText, llReasons);
  // A valid passcode hides the error at once, but a bad one shows it only when the field has lost
  // focus, so the user is not interrupted in the middle of typing. Open reasons 1 and 2 leave the
  // line's visibility as it is.
  if (m_pLbPwderrInfo && (bValid || !(m_pEditPwd && m_pEditPwd->IsFocused()))) {
    if (m_nOpenReason != 1 && m_nOpenReason != 2) {
      m_pLbPwderrInfo->SetVisible(!bValid);
    }
  }
  // While the user types, the tip's unmet rules are read out after the error line.
  if (m_pLbPwderrInfo && !bValid && m_pEditPwd && m_pEditPwd->IsFocused() && m_pPwdTipHelper) {
    W strUnmet;
    m_pPwdTipHelper->GetUnmetRulesText(strUnmet);
    IAccNotifyCenter* pCenter = AccNotifyCenterGetInstance();
    if (!strUnmet.IsEmpty() && pCenter) {
      pCenter->AccNotify(W(m_pLbPwderrInfo->GetText().GetData()) + strUnmet, false);
    }
  }
  return bValid;
}

void CDuiSettingWnd::UpdatePasscodeHelp() {
  CAutoFunTrace trace(u"CDuiSettingWnd::UpdatePasscodeHelp");
  CUserProfile* pHost = HostProfile();
  if (!pHost || !m_pLbPasswordhelp) {
    return;
  }
  const bool bEmbedded = pHost->UserOption3Bit25();
  const W strText = m_pEditPwd ? W(m_pEditPwd->GetText().GetData()) : W();
  const bool bNonDigit = HasNonDigit(strText);
  const bool bOn = Checked(m_pChkPassword);
  // With the option bit set, the help appears only for a ticked box and a non-empty passcode that
  // HasNonDigit reports, so 12345 hides it and 12a45 shows it. Without the bit, it appears
  // whenever the box is ticked, and the passcode only selects the tooltip.
  if ((bOn && !strText.IsEmpty()) || !bEmbedded) {
    if (bEmbedded) {
      SetToolTipOf(m_pLbPasswordhelp, 5242);
      m_pLbPasswordhelp->SetVisible(bNonDigit);
    } else {
      SetToolTipOf(m_pLbPasswordhelp, bNonDigit ? 5413 : 5412);
      m_pLbPasswordhelp->SetVisible(bOn);
    }
  } else {
    m_pLbPasswordhelp->SetVisible(false);
  }
}

// Supplies a passcode default after the kind of meeting id has changed. The personal meeting only
// gets its member flag raised, while another meeting may get a new passcode. An existing meeting
// being changed is left alone in both cases.
void CDuiSettingWnd::ApplyPasscodeDefaultForMeetingId() {
  CAutoFunTrace trace(u"CDuiSettingWnd::ApplyPasscodeDefaultForMeetingId");
  CUserProfile* pHost = HostProfile();
  if (!pHost || !m_pChkPassword || !m_pChkJoinBeforeHost || !m_pPersonalMeetingId) {
    return;
  }
  if (m_pPersonalMeetingId->IsSelected()) {
    // The passcode is turned on when exactly one of the two settings is set: the account default
    // by itself, or the option bit together with a ticked join before host. With both or neither
    // set, m_bEnablePassword keeps its value.
    if (!m_bChangingSetting && ((pHost->IsPMIPasswordOnByDefault() && !pHost->UserOption2Bit45()) ||
                                (!pHost->IsPMIPasswordOnByDefault() && pHost->UserOption2Bit45() &&
                                 m_pChkJoinBeforeHost->GetCheck()))) {
      m_bEnablePassword = true;
    }
    return;
  }
  // The order of the conditions matters: GeneratePasscode runs only if the default is on and no
  // passcode exists yet, so one already made is never replaced here. A missing edit field still
  // leaves the new passcode in the member.
  if (!m_bChangingSetting && pHost->IsPasswordOnByDefault() && m_strMeetingPassword.IsEmpty() &&
      GeneratePasscode(m_strMeetingPassword) && m_pEditPwd) {
    m_pEditPwd->SetText(m_strMeetingPassword.c_str());
  }
}

// Writes members only. RefreshSecurityOptions has to follow before the boxes show these values,
// and choices the user made that were not read back are lost at that point.
void CDuiSettingWnd::ResetSecurityDefaults() {
  CAutoFunTrace trace(u"CDuiSettingWnd::ResetSecurityDefaults");
  CUserProfile* pHost = HostProfile();
  if (!pHost) {
    return;
  }
  m_bEnablePassword =
      m_bUsePMI ? pHost->IsPMIPasswordOnByDefault() : pHost->IsPasswordOnByDefault();
  m_bEnableWaitingRoom = pHost->IsWaitingRoomOnByDefault();
  m_bSignedInUsersOnly = pHost->UserOption3Bit28();
}

// Rebuilds the whole group from the members and the profile's locks. It can be called repeatedly:
// it first undoes what an earlier run or warning left behind, then fills the boxes, then hides the
// rows that are locked off.
void CDuiSettingWnd::RefreshSecurityOptions() {
  CAutoFunTrace trace(u"CDuiSettingWnd::RefreshSecurityOptions");
  CUserProfile* pHost = HostProfile();
  if (!pHost || !m_pChkPassword || !m_pChkWaitingroom || !m_pPanelPasscode ||
      !m_pPanelSecurityWarning || !m_pLbWrEmbedded) {
    return;
  }
  // 1. A security warning left from before gives its height back.
  if (m_pPanelSecurityWarning->IsVisible()) {
    // The height is taken off only while the warning is visible, so a second call cannot subtract
    // it again. A group of 180 with a warning of 40 goes back to 140 before the unit conversion.
    if (m_pGroupMeetingPasswordOption) {
      m_pGroupMeetingPasswordOption->SetFixedHeight(
          ToLayoutUnits(m_pPM, m_pGroupMeetingPasswordOption->GetFixedHeight() -
                                   m_pPanelSecurityWarning->GetFixedHeight()));
    }
    m_pPanelSecurityWarning->SetVisible(false);
  }
  // 2.
  m_pPanelPasscode->SetVisible(true);
  // Rows are shown again before the locks are examined, because a row hidden for the previous host
  // would otherwise stay hidden for one whose option is free.
  SetVisibleOf(m_pLbPwdEmbedded, true);
  SetVisibleOf(m_pLayoutChkboxWaitingroom, true);
  m_pLbWrEmbedded->SetVisible(!IsNewWaitingRoomJoinFlowSupported());
  // 3, 4.
  const bool bPasscodeLocked = m_bUsePMI ? pHost->IsPMIPasswordLocked() : pHost->IsPasswordLocked();
  const bool bPasscodeOn = m_bEnablePassword;
  const bool bWaitingRoomLocked = m_bSupportNewWaitingRoomJoinFlow ? pHost->m_bIsLockNewWaitingRoom
                                                                   : pHost->IsWaitingRoomLocked();
  // A locked waiting room shows the account's value even if the member says otherwise. The
  // passcode and signed-in values come straight from their members.
  const bool bWaitingRoomOn =
      bWaitingRoomLocked ? pHost->IsWaitingRoomOnByDefault() : m_bEnableWaitingRoom;
  const bool bSignedInOn = m_bSignedInUsersOnly;
  const bool bSignedInLocked = pHost->UserOption4Bit20();
  m_pChkPassword->SetCheck(bPasscodeOn);
  m_pChkPassword->SetEnabled(!bPasscodeLocked);
  m_pChkWaitingroom->SetCheck(bWaitingRoomOn, false);
  m_pChkWaitingroom->SetEnabled(!bWaitingRoomLocked);
  if (m_pChkSignedInUser) {
    m_pChkSignedInUser->SetCheck(bSignedInOn);
    m_pChkSignedInUser->SetEnabled(!bSignedInLocked);
  }
  // 5.
  if (pHost->UserOption3Bit47()) {
    ApplySecurityRequirement();
  } else {
    // Off here means locked and off, a row the user could do nothing with. An option locked on
    // keeps its row, disabled, so the user can see that it applies.
    const bool bPasscodeOff = bPasscodeLocked && !bPasscodeOn;
    const bool bWaitingRoomOff = bWaitingRoomLocked && !bWaitingRoomOn;
    const bool bSignedInOff = bSignedInLocked && !bSignedInOn;
    // One usable row is enough to keep the group and its line. Only when all three are locked off
    // does the whole group disappear.
    if (!bPasscodeOff || !bWaitingRoomOff || !bSignedInOff) {
      ShowSecurityOptions(true);
      SetVisibleOf(m_pCtlSecurityLine, true);
      if (bPasscodeOff) {
        m_pPanelPasscode->SetVisible(false);
        SetVisibleOf(m_pLbPwdEmbedded, false);
      }
      if (bWaitingRoomOff) {
        SetVisibleOf(m_pLayoutChkboxWaitingroom, false);
        m_pLbWrEmbedded->SetVisible(false);
      }
      if (bSignedInOff) {
        SetVisibleOf(m_pChkSignedInUser, false);
      }
    } else {
      ShowSecurityOptions(false);
      SetVisibleOf(m_pCtlSecurityLine, false);
    }
    // The personal meeting's passcode follows join before host.
    if (pHost->UserOption2Bit45() && m_bUsePMI) {
      // The passcode row may have been hidden just above, so it is brought back here: join before
      // host can demand a passcode even where the account has it locked off. The waiting room has
      // no such exception and is hidden again if locked off.
      ShowSecurityOptions(true);
      SetVisibleOf(m_pCtlSecurityLine, true);
      m_pPanelPasscode->SetVisible(true);
      SetVisibleOf(m_pLbPwdEmbedded, true);
      if (bWaitingRoomOff) {
        SetVisibleOf(m_pLayoutChkboxWaitingroom, false);
        m_pLbWrEmbedded->SetVisible(false);
      }
      // Ticking join before host turns the passcode on and, where it is locked, also disables the
      // box and explains why in a tooltip. Unticking clears the tooltip and enables the box again,
      // but leaves the tick in place.
      if (Checked(m_pChkJoinBeforeHost)) {
        m_pChkPassword->SetCheck(true);
        if (pHost->IsPMIPasswordLocked()) {
          SetToolTipOf(m_pChkPassword, 5190);
          m_pChkPassword->SetEnabled(false);
        }
      } else {
        m_pChkPassword->SetToolTip(u"");
        if (pHost->IsPMIPasswordLocked()) {
          m_pChkPassword->SetEnabled(true);
        }
      }
    }
  }
  // 6.
  EnsureSecurityOption();
  // Comes after EnsureSecurityOption, which may tick the waiting room and so change whether the
  // button can be enabled.
  UpdateContinueButton();
  StartRelayoutTimer();
}

// Used when the account demands at least one security option. It sets the rows and boxes itself
// and, if the members have all three options off, falls back on the waiting room unless that is
// locked.
void CDuiSettingWnd::ApplySecurityRequirement() {
  CAutoFunTrace trace(u"CDuiSettingWnd::ApplySecurityRequirement");
  CUserProfile* pHost = HostProfile();
  if (!pHost || !m_pChkPassword || !m_pChkWaitingroom) {
    return;
  }
  const bool bPasscodeLocked = m_bUsePMI ? pHost->IsPMIPasswordLocked() : pHost->IsPasswordLocked();
  const bool bPasscodeOn = m_bEnablePassword;
  const bool bWaitingRoomLocked = pHost->IsWaitingRoomLocked();
  const bool bWaitingRoomOn = m_bEnableWaitingRoom;
  const bool bSignedInLocked = pHost->UserOption4Bit20();
  const bool bSignedInOn = m_bSignedInUsersOnly;
  const bool bPasscodeOff = bPasscodeLocked && !bPasscodeOn;
  const bool bWaitingRoomOff = bWaitingRoomLocked && !bWaitingRoomOn;
  const bool bSignedInOff = bSignedInLocked && !bSignedInOn;
  // 1. A row is hidden exactly when its option is locked off.
  for (CControlUI* p :
       {static_cast<CControlUI*>(m_pPanelPasscode), static_cast<CControlUI*>(m_pChkPassword),
        static_cast<CControlUI*>(m_pLbPwdEmbedded)}) {
    SetVisibleOf(p, !bPasscodeOff);
  }
  if (CapBit(20)) {
    SetVisibleOf(m_pLayoutChkboxWaitingroom, !bWaitingRoomOff);
    // In the new flow this label is not touched, because RefreshSecurityOptions has already hidden
    // it and it must not come back here.
    if (!IsNewWaitingRoomJoinFlowSupported()) {
      SetVisibleOf(m_pLbWrEmbedded, !bWaitingRoomOff);
    }
  }
  // The signed-in row needs at least one authentication option besides support for the feature.
  // With an empty list its visibility is left alone and it counts as not shown further down.
  const bool bSignedInRow = IsSignedInUsersSupported() && !m_vecMeetingAuths.empty();
  if (bSignedInRow) {
    SetVisibleOf(m_pChkSignedInUser, !bSignedInOff);
  }
  SetVisibleOf(m_pGroupMeetingPasswordOption, !(bPasscodeOff && bWaitingRoomOff && bSignedInOff));
  // 2. None on: the waiting room is turned on. Its box shows the new state before the warning
  // is asked for, as the warning shows only over a checked box.
  if (!bPasscodeOn && !bWaitingRoomOn && !bSignedInOn && !bWaitingRoomLocked) {
    // Only the box changes. m_bEnableWaitingRoom follows later, when ReadWaitingRoom takes the
    // state from the box.
    m_pChkWaitingroom->SetCheck(true);
    // With both other rows locked off the user has no alternative to pick, so no warning is given.
    if (!(bPasscodeOff && bSignedInOff)) {
      ShowSecurityWarning(1);
    }
  }
  // 3. The waiting room as the only row shown is on.
  const bool bPasscodeShown = !bPasscodeOff;
  const bool bSignedInShown = bSignedInRow && !bSignedInOff;
  // Without this capability the row's visibility was not set above, so the row itself is asked
  // instead of the lock.
  const bool bWaitingRoomShown =
      CapBit(20) ? !bWaitingRoomOff : IsVisibleOf(m_pLayoutChkboxWaitingroom);
  // Example: the passcode is locked off and there are no authentication options, so the waiting
  // room is the one row left and gets its tick here.
  if (bWaitingRoomShown && !bPasscodeShown && !bSignedInShown) {
    m_pChkWaitingroom->SetCheck(true);
  }
  // 4.
  m_pChkPassword->SetEnabled(!bPasscodeLocked);
  m_pChkPassword->SetCheck(bPasscodeOn);
  if (m_pEditPwd) {
    m_pEditPwd->SetText(m_strMeetingPassword.c_str());
    // The field follows the passcode option: with the passcode off it is hidden, though it still
    // holds the text from m_strMeetingPassword.
    m_pEditPwd->SetVisible(bPasscodeOn && bPasscodeShown);
  }
  m_pChkWaitingroom->SetEnabled(!bWaitingRoomLocked);
  if (m_pChkSignedInUser) {
    m_pChkSignedInUser->SetEnabled(!bSignedInLocked);
    m_pChkSignedInUser->SetCheck(bSignedInOn);
  }
  // 5.
  UpdateSecurityError();
}

// Shows the message that a security option is needed, judged from the boxes as they stand, and
// then re-evaluates the continue button. It applies when the account has the rule or the window
// was opened for reason 3; otherwise the message is hidden.
void CDuiSettingWnd::UpdateSecurityError() {
  CAutoFunTrace trace(u"CDuiSettingWnd::UpdateSecurityError");
  CUserProfile* pHost = HostProfile();
  if (!pHost || !m_pChkPassword || !m_pChkWaitingroom || !m_pLbPwderrInfo ||
      !m_pRadiobtnWrManualAdmit || !m_pPanelSecurityerrInfo) {
    return;
  }
  const bool bRequired = pHost->UserOption3Bit47() || m_nOpenReason == 3;
  if (!bRequired) {
    m_pPanelSecurityerrInfo->SetVisible(false);
  } else {
    // In the new flow a ticked waiting room satisfies the rule only with manual admission. With
    // nothing else ticked, choosing automatic admission shows the error and switching to manual
    // removes it.
    const bool bWaitingRoomMeets =
        m_pChkWaitingroom->GetCheck() &&
        !(IsNewWaitingRoomJoinFlowSupported() && !m_pRadiobtnWrManualAdmit->IsSelected());
    const bool bUnmet =
        !m_pChkPassword->GetCheck() && !Checked(m_pChkSignedInUser) && !bWaitingRoomMeets;
    m_pPanelSecurityerrInfo->SetVisible(bUnmet);
  }
  UpdateContinueButton();
  StartRelayoutTimer();
}

// Runs the tests in turn and stops at the first failure. The host profile and the passcode box are
// used unchecked, so call it only through UpdateContinueButton, which verifies both.
// ValidatePasscode can change the error line, so asking has side effects. The last test fails
// while the label that CheckMeetingTemplateError shows is still visible.
bool CDuiSettingWnd::AreContinueInputsValid() {
  CUserProfile* pHost = HostProfile();
  // 1. Passcode.
  if (m_pChkPassword->GetCheck() && !ValidatePasscode()) {
    return false;
  }
  // 2. Security.
  if ((pHost->UserOption3Bit47() || m_nOpenReason == 3) && m_pChkWaitingroom) {
    bool bAnyVisible = false;
    bool bAnyChecked = false;
    for (CCheckBoxUI* p : {m_pChkPassword, m_pChkWaitingroom, m_pChkSignedInUser}) {
      if (IsVisibleOf(p)) {
        bAnyVisible = true;
        bAnyChecked = bAnyChecked || p->GetCheck();
      }
    }
    // A tick in a hidden box does not count as long as another of the boxes is visible. If none of
    // them is, the state of the waiting-room box alone decides.
    if (bAnyVisible ? !bAnyChecked : !m_pChkWaitingroom->GetCheck()) {
      return false;
    }
  }
  // 3. Outside-provider audio needs its text.
  if (m_pRadiobtnAudio3rd && m_pRadiobtnAudio3rd->IsSelected()) {
    W strText = m_pEdit3rdPartyAudio ? W(m_pEdit3rdPartyAudio->GetText().GetData()) : W();
    // Text made up only of blanks counts as empty.
    if (strText.Trim().IsEmpty()) {
      return false;
    }
  }
  // 4. Every address typed into the alternate-host input.
  if (m_pAltHostInput && IsAlternateHostSupported()) {
    const W strText(m_pAltHostInput->GetText().GetData());
    W::Range range;
    // FindNextToken returns the position to go on from, and 0 ends the loop, which is why the
    // assignment sits in the condition. Doubled or trailing semicolons yield empty tokens, and
    // these are skipped rather than treated as bad addresses.
    for (size_t nPos = 0; (nPos = FindNextToken(strText, nPos, u';', range)) != 0;) {
      W strToken(std::u16string(range.begin, range.end).c_str());
      strToken.Trim();
      if (!strToken.IsEmpty() && !IsValidEmailAddress(strToken)) {
        return false;
      }
    }
  }
  // 5. Tracking fields.
  for (const std::unique_ptr<CTrackingFieldItem>& pRow : m_vecTrackingRows) {
    if (pRow && !pRow->IsValid()) {
      return false;
    }
  }
  // 6.
  return !IsVisibleOf(m_pLbTemplateError);
}

// The central place for enabling the button, and the guard for AreContinueInputsValid. If the
// profile or one of the controls is missing, the button keeps its current state.
void CDuiSettingWnd::UpdateContinueButton() {
  CAutoFunTrace trace(u"CDuiSettingWnd::UpdateContinueButton");
  if (!HostProfile() || !m_pChkPassword || !m_pEditPwd || !m_pBtnContinue) {
    return;
  }
  EnableContinue(m_pBtnContinue, AreContinueInputsValid());
}

void CDuiSettingWnd::EnsureSecurityOption() {
  CAutoFunTrace trace(u"CDuiSettingWnd::EnsureSecurityOption");
  CUserProfile* pHost = HostProfile();
  if (!pHost || !m_pPersonalMeetingId || !m_pChkPassword || !m_pChkSignedInUser ||
      !m_pChkWaitingroom || !m_pRadiobtnWrManualAdmit || !m_pPanelWaitingroomSuboptions) {
    return;
  }
  // The fallback is limited to new meetings with a non-personal id, under the new flow and the
  // account's rule. A lock on the waiting room or its suboptions also rules it out, since the code
  // below would have to change both.
  if (!pHost->m_bIsSupportNewWaitingRoomJoinFlow || !pHost->UserOption3Bit47() ||
      pHost->m_bIsLockNewWaitingRoom || pHost->m_bIsLockNewWRSubOptions || m_bChangingSetting ||
      m_pPersonalMeetingId->IsSelected()) {
    return;
  }
  const bool bAnyOn = (m_pChkPassword->IsVisible() && m_pChkPassword->GetCheck()) ||
                      (m_pChkSignedInUser->IsVisible() && m_pChkSignedInUser->GetCheck()) ||
                      (m_pChkWaitingroom->IsVisible() && m_pChkWaitingroom->GetCheck() &&
                       m_pRadiobtnWrManualAdmit->IsSelected());
  // A hidden waiting room is never ticked as the fallback, as the user could not see or undo it.
  if (bAnyOn || !m_pChkWaitingroom->IsVisible()) {
    return;
  }
  // Box, suboptions panel and manual radio button are set together: the test above accepts the
  // waiting room only with manual admission, so ticking the box alone would not be enough.
  m_pChkWaitingroom->SetCheck(true, false);
  m_pPanelWaitingroomSuboptions->SetVisible(true);
  m_pRadiobtnWrManualAdmit->Selected(true, false);
}

// Puts the stored waiting-room state into the controls for the personal meeting or an existing
// meeting. Another new meeting returns at once and keeps the account defaults that
// InitWaitingRoomOptions selected. Locked parts are not overwritten.
void CDuiSettingWnd::ShowWaitingRoomSchedule() {
  CAutoFunTrace trace(u"CDuiSettingWnd::ShowWaitingRoomSchedule");
  CUserProfile* pHost = HostProfile();
  if ((!m_bUsePMI && !m_bChangingSetting) || !pHost || !m_pChkWaitingroom ||
      !m_pPanelWaitingroomSuboptions || !m_pRadiobtnWrAutoAdmit || !m_pRadiobtnWrManualAdmit ||
      !m_pComboWrAutoTime || !m_pComboWrManaulTime || !m_pEndToEndEncryption) {
    return;
  }
  if (!IsNewWaitingRoomJoinFlowSupported()) {
    if (!pHost->IsWaitingRoomLocked()) {
      m_pChkWaitingroom->SetCheck(m_bEnableWaitingRoom, false);
    }
    return;
  }
  const bool bE2ee = m_pEndToEndEncryption->IsSelected();
  if (!pHost->m_bIsLockNewWaitingRoom) {
    // End-to-end encryption turns the waiting room on even if the stored state is off.
    m_pChkWaitingroom->SetCheck(bE2ee || m_bEnableWaitingRoom, false);
  }
  if (!pHost->m_bIsLockNewWRSubOptions) {
    // Type 1 is automatic, and any other value is shown as manual. The stored minutes select the
    // item in the matching combo, and a time not found in the table selects the first one.
    const bool bAuto = m_nWaitingRoomScheduleType == 1;
    (bAuto ? m_pRadiobtnWrAutoAdmit : m_pRadiobtnWrManualAdmit)->Selected(true, false);
    CComboUI* pCombo = bAuto ? m_pComboWrAutoTime : m_pComboWrManaulTime;
    pCombo->SelectItem(WaitTimeToComboIndex(m_nJbhPriorTime, bAuto ? 1 : 2), false, false);
  }
  // Done last so that encryption overrides the times just selected from the stored schedule.
  if (bE2ee) {
    m_pComboWrAutoTime->SelectItem(0, false, false);
    m_pComboWrManaulTime->SelectItem(0, false, false);
  }
}

// Sets the waiting-room controls up for the current host, from the account's old or new
// waiting-room settings. The later steps of the new flow narrow what the earlier ones set, so
// their order matters. Stored meeting values are not applied in that flow; ShowWaitingRoomSchedule
// does that.
void CDuiSettingWnd::InitWaitingRoomOptions() {
  CAutoFunTrace trace(u"CDuiSettingWnd::InitWaitingRoomOptions");
  CUserProfile* pHost = HostProfile();
  if (!pHost || !m_pChkWaitingroom || !m_pLbWrEmbedded || !m_pPanelWaitingroomSuboptions ||
      !m_pRadiobtnWrAutoAdmit || !m_pRadiobtnWrManualAdmit || !m_pEndToEndEncryption ||
      !m_pPersonalMeetingId || !m_pBtnWaitingroomHelp || !m_pLbSecurityInfo ||
      !m_pLayoutChkboxWaitingroom) {
    return;
  }
  if (!IsNewWaitingRoomJoinFlowSupported()) {
    const bool bLocked = pHost->IsWaitingRoomLocked();
    m_pChkWaitingroom->SetEnabled(!bLocked);
    m_pChkWaitingroom->SetFixedHeight(20);
    m_pChkWaitingroom->SetCheck(m_bEnableWaitingRoom, false);
    m_pLayoutChkboxWaitingroom->SetVisible(true);
    m_pLbWrEmbedded->SetVisible(CapBit(20));
    m_pPanelWaitingroomSuboptions->SetVisible(false);
    // An option locked off is hidden after the general setup, undoing the two calls that have just
    // shown it.
    if (bLocked && !m_bEnableWaitingRoom) {
      m_pLayoutChkboxWaitingroom->SetVisible(false);
      m_pLbWrEmbedded->SetVisible(false);
    }
    SetTextOf(m_pLbSecurityInfo, 5295);
  } else {
    SetTextOf(m_pLbSecurityInfo, 5490);
    if (m_hWnd) {
      ResizeClient(CHighDpi::ToPhysical(600), -1);
    }
    const bool bLocked = pHost->m_bIsLockNewWaitingRoom;
    const bool bSubLocked = pHost->m_bIsLockNewWRSubOptions;
    const bool bOn = pHost->m_bIsEnableNewWaitingRoom;
    const int nType = pHost->m_nNewWaitingRoomType;
    // Only types 3 and 4 carry a time for manual admission. For the others the manual combo is
    // neither preselected nor shown.
    const bool bManualTime = nType == 3 || nType == 4;
    // 1.
    for (CComboUI* pCombo : {m_pComboWrAutoTime, m_pComboWrManaulTime}) {
      // Undoes the disabling done in step 7 for an earlier host or meeting. It starts at 1 because
      // item 0 is never disabled there.
      for (int i = 1; pCombo && i < pCombo->GetCount(); ++i) {
        pCombo->GetItemAt(i)->SetEnabled(true);
      }
    }
    // 2, 3.
    SetTextOf(m_pRadiobtnWrManualAdmit, nType == 3 ? 5484 : nType == 4 ? 5485 : 5483);
    if (m_pComboWrAutoTime) {
      m_pComboWrAutoTime->SelectItem(WaitTimeToComboIndex(pHost->m_nWrEveryoneAdmitTime, 1), false,
                                     false);
    }
    if (m_pComboWrManaulTime && bManualTime) {
      m_pComboWrManaulTime->SelectItem(
          WaitTimeToComboIndex(
              nType == 3 ? pHost->m_nWrExtManuAdmitTime : pHost->m_nWrExtManuDomainAdmitTime, 2),
          false, false);
    }
    // 4.
    m_pChkWaitingroom->SetEnabled(!bLocked);
    m_pChkWaitingroom->SetFixedHeight(24);
    // This must come before step 6: encryption disables the two combos even when the suboptions
    // are not locked, and this loop would enable them again.
    for (CControlUI* p : {static_cast<CControlUI*>(m_pRadiobtnWrAutoAdmit),
                          static_cast<CControlUI*>(m_pRadiobtnWrManualAdmit),
                          static_cast<CControlUI*>(m_pComboWrAutoTime),
                          static_cast<CControlUI*>(m_pComboWrManaulTime)}) {
      if (p) {
        p->SetEnabled(!bSubLocked);
      }
    }
    (nType == 1 ? m_pRadiobtnWrAutoAdmit : m_pRadiobtnWrManualAdmit)->Selected(true, false);
    if (bOn) {
      m_pChkWaitingroom->SetCheck(true, false);
    }
    // 5.
    m_pLayoutChkboxWaitingroom->SetVisible(true);
    m_pBtnWaitingroomHelp->SetVisible(IsHostIdEmpty());
    m_pLbWrEmbedded->SetVisible(false);
    SetVisibleOf(m_pComboWrManaulTime, bManualTime);
    m_pPanelWaitingroomSuboptions->SetVisible(bOn);
    // Comes after the visibility calls above because it overrides them: a waiting room locked off
    // leaves neither its row, its suboptions nor its help button on show.
    if (bLocked && !bOn) {
      m_pLayoutChkboxWaitingroom->SetVisible(false);
      m_pPanelWaitingroomSuboptions->SetVisible(false);
      m_pBtnWaitingroomHelp->SetVisible(false);
    }
    // 6. End-to-end encryption admits with no time.
    if (m_pEndToEndEncryption->IsSelected()) {
      for (CComboUI* pCombo : {m_pComboWrAutoTime, m_pComboWrManaulTime}) {
        if (pCombo) {
          pCombo->SetEnabled(false);
          pCombo->SelectItem(0, false, false);
        }
      }
    }
    // 7. The personal meeting and a recurring meeting without a fixed time have no admit time.
    if (m_pPersonalMeetingId->IsSelected() || (m_bRecurrence && m_nRecurrenceType == 0)) {
      // Automatic admission keeps only item 0, while the manual loop starts at 2 and so keeps
      // items 0 and 1. With four and five items, that disables 1 to 3 and 2 to 4.
      for (int i = 1; m_pComboWrAutoTime && i < m_pComboWrAutoTime->GetCount(); ++i) {
        m_pComboWrAutoTime->GetItemAt(i)->SetEnabled(false);
      }
      for (int i = 2; m_pComboWrManaulTime && i < m_pComboWrManaulTime->GetCount(); ++i) {
        m_pComboWrManaulTime->GetItemAt(i)->SetEnabled(false);
      }
      if (m_pComboWrAutoTime) {
        m_pComboWrAutoTime->SelectItem(0, false, false);
      }
      // With two items or fewer nothing was disabled above, so the current selection may stay.
      if (m_pComboWrManaulTime && m_pComboWrManaulTime->GetCount() > 2) {
        m_pComboWrManaulTime->SelectItem(0, false, false);
      }
    }
  }
  if (m_pComboWrUserOptions) {
    ClearComboRecords<WaitingRoomOptionItem>(m_pComboWrUserOptions);
    for (const WaitingRoomOptionItem& item : m_vecWaitingRoomOptions) {
      auto* pItem = new CListLabelElementUI;
      pItem->SetText(item.label.c_str());
      pItem->SetToolTip(item.label.c_str());
      // Each item gets its own heap copy, so later changes to m_vecWaitingRoomOptions cannot leave
      // a tag pointing at a moved element. The copy has to be released when the item goes.
      pItem->SetTag(reinterpret_cast<UINT_PTR>(new WaitingRoomOptionItem(item)));
      m_pComboWrUserOptions->Add(pItem);
    }
  }
  UpdateWaitingRoomUserOptions();
}

// Shows the waiting-room user options to match the box and m_bUseDefaultWaitingRoomOption. The
// combo must already be filled, because the stored option is found by comparing its id with the
// records in the item tags.
void CDuiSettingWnd::UpdateWaitingRoomUserOptions() {
  CAutoFunTrace trace(u"CDuiSettingWnd::UpdateWaitingRoomUserOptions");
  if (!m_pChkWaitingroom || !m_pPanelWrUserOptions || !m_pFollowDefalutWrOptions ||
      !m_pSelectWrUserOptions || !m_pComboWrUserOptions || !m_pLbWrUserOptionExt) {
    return;
  }
  const bool bShown = m_pChkWaitingroom->GetCheck() && !IsCapability45OptionSupported();
  const bool bCustom = bShown && !m_bUseDefaultWaitingRoomOption;
  m_pPanelWrUserOptions->SetVisible(bShown);
  m_pFollowDefalutWrOptions->Selected(m_bUseDefaultWaitingRoomOption, false);
  m_pSelectWrUserOptions->Selected(!m_bUseDefaultWaitingRoomOption, false);
  m_pComboWrUserOptions->SetVisible(bCustom);
  for (int i = 0; i < m_pComboWrUserOptions->GetCount(); ++i) {
    CControlUI* pItem = m_pComboWrUserOptions->GetItemAt(i);
    const auto* pRecord =
        pItem ? reinterpret_cast<const WaitingRoomOptionItem*>(pItem->GetTag()) : nullptr;
    if (pRecord && pRecord->id.CompareNoCase(m_waitingRoomUserOption.id) == 0) {
      m_pComboWrUserOptions->SelectItem(i, false, false);
      m_pLbWrUserOptionExt->SetText(pRecord->ext.c_str());
      // The extra line needs both a custom choice and some text; an option with an empty ext keeps
      // it hidden.
      m_pLbWrUserOptionExt->SetVisible(bCustom && !pRecord->ext.IsEmpty());
      break;
    }
  }
}

// Takes the waiting-room choices from the controls into the members. If the profile or a main
// control is missing, nothing is written, so the earlier values survive as a set and are never
// half updated.
void CDuiSettingWnd::ReadWaitingRoom() {
  CAutoFunTrace trace(u"CDuiSettingWnd::ReadWaitingRoom");
  if (!HostProfile() || !m_pChkWaitingroom || !m_pRadiobtnWrAutoAdmit ||
      !m_pRadiobtnWrManualAdmit || !m_pComboWrAutoTime || !m_pComboWrManaulTime) {
    return;
  }
  m_bEnableWaitingRoom = m_pChkWaitingroom->GetCheck();
  if (IsNewWaitingRoomJoinFlowSupported()) {
    m_bSupportNewWaitingRoomJoinFlow = true;
    const bool bManual = m_pRadiobtnWrManualAdmit->IsSelected();
    // The same codes that ShowWaitingRoomSchedule reads back, 1 for automatic and 2 for manual, so
    // both places have to change together.
    m_nWaitingRoomScheduleType = bManual ? 2 : 1;
    m_nJbhPriorTime =
        GetWaitingRoomAdmitMinutes(bManual ? m_pComboWrManaulTime : m_pComboWrAutoTime, bManual);
  } else {
    m_bSupportNewWaitingRoomJoinFlow = false;
  }
  m_bUseDefaultWaitingRoomOption =
      IsVisibleOf(m_pFollowDefalutWrOptions) && m_pFollowDefalutWrOptions->IsSelected();
  if (IsVisibleOf(m_pComboWrUserOptions)) {
    CControlUI* pItem = m_pComboWrUserOptions->GetItemAt(m_pComboWrUserOptions->GetCurSel());
    if (const auto* pRecord =
            pItem ? reinterpret_cast<const WaitingRoomOptionItem*>(pItem->GetTag()) : nullptr) {
      m_waitingRoomUserOption = *pRecord;
    }
  }
}

// Shows either the join-before-host panel or, in the new flow, a notice in its place. The options
// count as expanded while m_pBtnLess is visible, so set that button before calling this.
void CDuiSettingWnd::UpdateJoinBeforeHostPanel() {
  CAutoFunTrace trace(u"CDuiSettingWnd::UpdateJoinBeforeHostPanel");
  if (!HostProfile() || !m_pBtnLess || !m_pEndToEndEncryption || !m_pPanelJbh ||
      !m_pPanelWarningNoJbh || !m_pLbWarningNoJbh || !m_pGroupMeetingOption) {
    return;
  }
  const bool bExpanded = m_pBtnLess->IsVisible();
  const bool bNewFlow = IsNewWaitingRoomJoinFlowSupported();
  m_pPanelJbh->SetVisible(bExpanded && !bNewFlow);
  if (!bNewFlow) {
    SetVisibleOf(m_pChkJoinBeforeHost, bExpanded);
  }
  bool bWarning = false;
  if (bNewFlow && bExpanded && IsHostIdEmpty()) {
    DWORD dwNotAgain = 0;
    // A value that cannot be read counts as 0, so the notice appears until 1 has been stored.
    if (!RegReadDWORD(HKEY_CURRENT_USER, kPluginKey, u"warning_waiting_room_not_show_again",
                      &dwNotAgain)) {
      dwNotAgain = 0;
    }
    bWarning = dwNotAgain != 1;
  }
  m_pPanelWarningNoJbh->SetVisible(bWarning);
  if (bWarning) {
    const RECT rc = m_pGroupMeetingOption->GetPos();
    const int nGroup = rc.right - rc.left;
    // Before the first layout the group has no width, and a maximum computed from 0 would be
    // negative, so the label is left alone.
    if (nGroup > 0) {
      const RECT rcPad = m_pLbWarningNoJbh->GetPadding();
      // The 22 comes off after the conversion, in layout units. A group of 560 with paddings of 10
      // and 10 leaves 540; if the conversion does not scale it, the limit is 518.
      m_pLbWarningNoJbh->SetMaxWidth(ToLayoutUnits(m_pPM, nGroup - rcPad.left - rcPad.right) - 22);
    }
  }
  StartRelayoutTimer();
}

void CDuiSettingWnd::ReadJoinBeforeHost() {
  CAutoFunTrace trace(u"CDuiSettingWnd::ReadJoinBeforeHost");
  if (!HostProfile() || IsNewWaitingRoomJoinFlowSupported() || !m_pChkJoinBeforeHost) {
    return;
  }
  m_bEnableJBH = m_pChkJoinBeforeHost->GetCheck();
  // Cleared first, so that the personal meeting, a recurring meeting of type 0 or an account
  // without these times ends up with 0 and not with an old value.
  m_nJbhPriorTime = 0;
  if (IsJbhTimeSupported() && !m_bUsePMI && !(m_bRecurrence && m_nRecurrenceType == 0) &&
      m_pComboJbhTime) {
    const int nSel = m_pComboJbhTime->GetCurSel();
    // Items 0 to 2 are 5, 10 and 15 minutes; item 3 is 0.
    m_nJbhPriorTime = nSel < 0 || nSel == 3 ? 0 : 5 * (nSel + 1);
  }
}

// Ties the check box and its time combo together for screen readers, so that either one announces
// the whole setting. With the combo hidden the check box loses its suffix, or a time that no
// longer applies would still be read out.
void CDuiSettingWnd::UpdateJoinBeforeHostAccessibility() {
  if (!m_pChkJoinBeforeHost || !m_pComboJbhTime) {
    return;
  }
  if (!m_pComboJbhTime->IsVisible()) {
    SetAccSuffix(m_pChkJoinBeforeHost, W());
    return;
  }
  const W strLabel = m_pLbJhbbeforestart ? W(m_pLbJhbbeforestart->GetText().GetData()) : W();
  SetAccSuffix(m_pChkJoinBeforeHost, W(m_pComboJbhTime->GetText().GetData()) + strLabel);
  // Copies the check box's current text, so this has to run again after SetJoinBeforeHostText has
  // changed it.
  SetAccPrefix(m_pComboJbhTime, W(m_pChkJoinBeforeHost->GetText().GetData()));
  SetAccSuffix(m_pComboJbhTime, strLabel);
}

void CDuiSettingWnd::SetJoinBeforeHostText(bool bWithTime) {
  if (!m_pChkJoinBeforeHost) {
    return;
  }
  if (bWithTime) {
    m_pChkJoinBeforeHost->SetText(m_strJbhTextBefore.c_str());
  } else {
    SetTextOf(m_pChkJoinBeforeHost, 5408);
  }
}

// Selects the meeting's saved authentication option. A match by id or by unique type ends the
// search; a choice that is gone is added as a temporary entry, but only when the meeting is
// limited to signed-in users. Type -1 means there is nothing to apply.
void CDuiSettingWnd::ApplySavedAuthOption() {
  CAutoFunTrace trace(u"CDuiSettingWnd::ApplySavedAuthOption");
  if (m_meetingAuth.authType == -1) {
    return;
  }
  for (const MeetingAuthOption& auth : m_vecMeetingAuths) {
    // Types 0 and 3 occur once and match by type.
    if ((m_meetingAuth.authType == 0 || m_meetingAuth.authType == 3) &&
        auth.authType == m_meetingAuth.authType && auth.authId != m_meetingAuth.authId) {
      // The saved id is replaced by the account's current one, so the comparison that follows
      // succeeds. A saved type 0 with id A, facing a listed type 0 with id B, becomes B and is
      // selected.
      m_meetingAuth.authId = auth.authId;
    }
    if (auth.authId.CompareNoCase(m_meetingAuth.authId) != 0) {
      continue;
    }
    if (m_pComboAuthList) {
      for (int i = 0; i < m_pComboAuthList->GetCount(); ++i) {
        CControlUI* pItem = m_pComboAuthList->GetItemAt(i);
        auto* pRecord = reinterpret_cast<MeetingAuthOption*>(pItem->GetTag());
        if (pRecord && pRecord->authId.CompareNoCase(auth.authId) == 0) {
          m_pComboAuthList->SelectItem(i, false, false);
          // The meeting's own domains go into the combo record for type 1 only, and not when the
          // option is locked, in which case the account's domains stay.
          if (!m_bSignedInUsersLocked && auth.authType == 1) {
            pRecord->authDomain = m_meetingAuth.authDomain;
          }
          break;
        }
      }
    }
    UpdateAuthDomainRows();
    return;
  }
  if (m_bSignedInUsersOnly) {
    // The saved choice the account no longer has is listed last, so that it can be kept.
    m_vecMeetingAuths.push_back(m_meetingAuth);
    if (m_pComboAuthList) {
      auto* pItem = new CListLabelElementUI;
      pItem->SetText(m_meetingAuth.authName.c_str());
      // The combo record is a separate copy from the one added to the vector, so
      // RemoveTemporaryAuthOption has to remove both.
      pItem->SetTag(reinterpret_cast<UINT_PTR>(new MeetingAuthOption(m_meetingAuth)));
      m_pComboAuthList->Add(pItem);
      m_pComboAuthList->SelectItem(m_pComboAuthList->GetCount() - 1, false, false);
    }
    // Remembering the id lets UpdateAuthDomainRows notice when the user leaves this entry, and
    // lets RemoveTemporaryAuthOption find it.
    m_strTemporaryAuthId = m_meetingAuth.authId;
    if (m_vecMeetingAuths.size() > 1 && m_pChkSignedInUser) {
      SetTextOf(m_pChkSignedInUser, 5123);
      m_pChkSignedInUser->SetToolTip(u"");
    }
  }
  UpdateAuthDomainRows();
}

// Shows the domain rows for a type 1 option and the notice about a vanished option. Both depend on
// the signed-in box as well as the combo, so call it after a change to either.
void CDuiSettingWnd::UpdateAuthDomainRows() {
  CAutoFunTrace trace(u"CDuiSettingWnd::UpdateAuthDomainRows");
  const MeetingAuthOption* pAuth = GetSelectedAuthOptionData();
  if (!pAuth) {
    return;
  }
  if (pAuth->authType == 1) {
    ShowAuthDomainDigest(pAuth->authDomain);
  }
  const bool bDomains = pAuth->authType == 1 && Checked(m_pChkSignedInUser);
  SetVisibleOf(m_pPanelDomainEditor, bDomains);
  SetVisibleOf(m_pDomainDigest, bDomains);
  SetVisibleOf(m_pLinkDomainEdit, bDomains);
  if (!m_pPanelAuthDeletedError || !m_pTextAuthDeletedError) {
    return;
  }
  // True once the user has picked something other than the temporary entry. While that entry is
  // still selected, no error is shown.
  const bool bReplaced = !m_strTemporaryAuthId.IsEmpty() && Checked(m_pChkSignedInUser) &&
                         pAuth->authId.CompareNoCase(m_strTemporaryAuthId) != 0;
  if (!bReplaced || !m_pComboAuthList || m_pComboAuthList->GetCount() == 0) {
    m_pPanelAuthDeletedError->SetVisible(false);
    m_pTextAuthDeletedError->SetVisible(false);
    return;
  }
  // The notice names the last item, so it depends on ApplySavedAuthOption adding the temporary
  // entry at the end and on nothing being added after it.
  CControlUI* pLast = m_pComboAuthList->GetItemAt(m_pComboAuthList->GetCount() - 1);
  const W strText = FormatResString(5255, "s", IsolateInserted(pLast->GetText().GetData()).c_str());
  m_pTextAuthDeletedError->SetText(strText.c_str());
  // The error wraps to the option group's width.
  int nWidth = m_pGroupMeetingOption ? m_pGroupMeetingOption->GetFixedWidth() : 0;
  if (nWidth <= 0 && m_pGroupMeetingOption) {
    nWidth = m_pGroupMeetingOption->GetPos().right - m_pGroupMeetingOption->GetPos().left;
  }
  const RECT rcPanel = m_pPanelAuthDeletedError->GetPadding();
  const RECT rcLabel = m_pTextAuthDeletedError->GetPadding();
  const RECT rcText = m_pTextAuthDeletedError->GetTextPadding();
  // A group width of 560 with 10 on each side of the panel and 5 on each side of the label leaves
  // 530 for the text. The measuring call below clamps a negative result to 0.
  nWidth -= rcPanel.left + rcPanel.right + rcLabel.left + rcLabel.right;
  const SIZE sz = CRenderEngine::NewGetTextSize(
      m_pPM ? m_pPM->GetPaintDC() : nullptr, m_pPM, RECT{0, 0, nWidth > 0 ? nWidth : 0, 9999},
      strText.c_str(), m_pTextAuthDeletedError->GetFont(), DT_WORDBREAK);
  const int nHeight = ToLayoutUnits(m_pPM, static_cast<int>(sz.cy) + rcText.top + rcText.bottom);
  // Label and panel get the same height; a panel left at its old height would not fit the newly
  // wrapped text.
  m_pTextAuthDeletedError->SetFixedHeight(nHeight);
  m_pPanelAuthDeletedError->SetFixedHeight(nHeight);
  m_pPanelAuthDeletedError->SetVisible(true);
  m_pTextAuthDeletedError->SetVisible(true);
  StartRelayoutTimer();
}

// Shortens the domain list for display and words the edit link to match. Only the two controls
// change, so the full list stays in the option's record.
void CDuiSettingWnd::ShowAuthDomainDigest(const W& strDomains) {
  CAutoFunTrace trace(u"CDuiSettingWnd::ShowAuthDomainDigest");
  if (!m_pDomainDigest || !m_pLinkDomainEdit) {
    return;
  }
  int nTokens = 0;
  W::Range range;
  for (size_t nPos = 0; (nPos = FindNextToken(strDomains, nPos, u',', range)) != 0;) {
    // Empty parts are not counted: a,,b gives 2.
    nTokens += range.end > range.begin ? 1 : 0;
  }
  const std::u16string strWhole(strDomains.c_str());
  W strDigest;
  W strLink;
  // Up to 30 characters are shown whole. A list of 31 is cut to its first 30 plus three dots, and
  // the link then states the number of domains.
  if (strWhole.size() < 31) {
    strDigest = strDomains;
    // A short list that is locked has nothing to edit and nothing more to show, so the link text
    // stays empty.
    if (!m_bSignedInUsersLocked) {
      strLink = LoadResStringEx(5248);
    }
  } else {
    strDigest = W(strWhole.substr(0, 30).c_str()) + W(u"...");
    strLink = FormatResString(m_bSignedInUsersLocked ? 5260 : 5249, "d", nTokens);
  }
  m_pDomainDigest->SetText(strDigest.c_str());
  // The joined string is a temporary that lives until SetText returns, so its pointer is valid for
  // the call but must not be kept.
  m_pLinkDomainEdit->SetText(
      strLink.IsEmpty() ? u"" : (W(u"{f 1}{a}") + strLink + W(u"{/a}{/f}")).c_str());
  SetAccPrefix(m_pLinkDomainEdit, strDigest);
}

// Takes the entry added by ApplySavedAuthOption out of both the combo and the vector. An empty id
// means there is none, so a second call does nothing.
void CDuiSettingWnd::RemoveTemporaryAuthOption() {
  CAutoFunTrace trace(u"CDuiSettingWnd::RemoveTemporaryAuthOption");
  if (m_strTemporaryAuthId.IsEmpty()) {
    return;
  }
  if (m_pComboAuthList && m_pComboAuthList->GetCount() > 0) {
    const int nLast = m_pComboAuthList->GetCount() - 1;
    CControlUI* pItem = m_pComboAuthList->GetItemAt(nLast);
    auto* pRecord = reinterpret_cast<MeetingAuthOption*>(pItem->GetTag());
    // The id is compared because the last item may be one of the account's own options, which has
    // to stay.
    if (pRecord && pRecord->authId.CompareNoCase(m_strTemporaryAuthId) == 0) {
      delete pRecord;
      // The record has just been deleted, so the tag is zeroed before the item is removed and no
      // code run by the removal can reach freed memory.
      pItem->SetTag(0);
      m_pComboAuthList->RemoveAt(nLast);
    }
  }
  for (auto it = m_vecMeetingAuths.begin(); it != m_vecMeetingAuths.end(); ++it) {
    if (it->authId.CompareNoCase(m_strTemporaryAuthId) == 0) {
      m_vecMeetingAuths.erase(it);
      // Erasing invalidates the iterator, so the loop must end here.
      break;
    }
  }
  // Cleared last, because both searches above compare against it.
  m_strTemporaryAuthId.clear();
}
