// The features that switch each other off: the encryption choice, automatic recording, the
// meeting chat, the assistant options, private mode with the values it blocks, Q&A, the co-host
// poll, the host media options, focus mode and the watermark.
#include "SettingWndControls.h"
#include "common/AutoFunTrace.h"
#include "common/RegSettings.h"
#include "common/WLog.h"
#include "scheduler/CoreSeams.h"
#include "scheduler/GlobalInfo.h"
#include "settings/DuiSettingWnd.h"

using namespace DuiLib;
using namespace settingwnd;

namespace {

// Read together with HKEY_CURRENT_USER in ReadFeatureNoteValue, so whether a note is still due is
// kept per Windows user.
const char16_t kFeatureNotesKey[] = u"SOFTWARE\\Tovi\\OutlookPlugin";

// A note is due while its value is 0; a value that cannot be read counts as 0.
DWORD ReadFeatureNoteValue(const char16_t* szValue) {
  DWORD dw = 0;
  if (!RegReadDWORD(HKEY_CURRENT_USER, kFeatureNotesKey, szValue, &dw)) {
    return 0;
  }
  return dw;
}

// Null entries are skipped, so a caller may list controls that the current layout lacks.
void EnableEach(std::initializer_list<CControlUI*> list, bool bEnabled) {
  for (CControlUI* p : list) {
    if (p) {
      p->SetEnabled(bEnabled);
    }
  }
}

// Raises the creating counter while code changes the recording controls, so the handlers of
// the user's changes ignore the notifications this causes.
class CFeatureChangeScope {
 public:
  // A counter instead of a flag lets scopes nest: notifications stay ignored until the outermost
  // raise is undone.
  CFeatureChangeScope() { ++g_nCreatingSettingWnd; }
  ~CFeatureChangeScope() { --g_nCreatingSettingWnd; }
  // A copy would lower the counter a second time for a single raise, so copying is ruled out.
  CFeatureChangeScope(const CFeatureChangeScope&) = delete;
  CFeatureChangeScope& operator=(const CFeatureChangeScope&) = delete;
};

// The block memory of one option while private mode blocks it.
struct BlockMemory {
  // The members are references to the window's own fields, so ApplyBlockMemory changes those
  // fields although it takes the struct by value. bBlocked holds the state of the previous update,
  // and bSavedValue means something only while bSaved is true.
  bool& bBlocked;
  bool& bSaved;
  bool& bSavedValue;
};

// One update of an option that private mode may block. bShownValue is the value the user sees
// (the box's check when shown, else the model); bDefault the profile's on-by-default value.
// Returns the option's new value.
bool ApplyBlockMemory(BlockMemory mem,
                      bool bBlockedNow,
                      bool bLocked,
                      bool bRestore,
                      bool bDefault,
                      bool bShownValue,
                      bool bValue) {
  // Compares the block state now with that of the previous update and acts on the change. Example:
  // an option that is on enters private mode, so true is saved and false returned; further blocked
  // updates return false; on release with bRestore set and no lock, true comes back and the memory
  // is emptied.
  if (bBlockedNow) {
    // Saves only on entering the block. On later blocked updates the option is already forced off,
    // and saving again would replace the user's value with false.
    if (!mem.bBlocked) {
      mem.bSavedValue = bShownValue;
      mem.bSaved = true;
    }
    bValue = false;
  } else if (mem.bBlocked) {
    // A locked option, or a release that must not restore, takes the profile's default, and the
    // saved value is dropped so that no later release can bring it back.
    if (bLocked || !bRestore) {
      bValue = bDefault;
      mem.bSaved = false;
    } else if (mem.bSaved) {
      bValue = mem.bSavedValue;
      mem.bSaved = false;
    }
  }
  // Written last, because the branches above need the previous state to recognise entering and
  // leaving the block.
  mem.bBlocked = bBlockedNow;
  return bValue;
}

}  // namespace

// Reads the radio button and not m_bEnableE2ee, so callers see the selection as it stands in the
// window. A missing button counts as not chosen.
bool CDuiSettingWnd::IsEndToEndEncryptionChosen() const {
  return m_pEndToEndEncryption && m_pEndToEndEncryption->IsSelected();
}

// ---- Encryption ----

void CDuiSettingWnd::ShowEncryptionGroup() {
  // Carries m_bEnableE2ee into the two radio buttons and then trims the group to what the
  // profile's lock leaves open. The features that depend on encryption are not touched here;
  // ApplyEncryptionChoice updates them.
  CAutoFunTrace trace(u"CDuiSettingWnd::ShowEncryptionGroup");
  if (!m_pEnhancedEncryption || !m_pEndToEndEncryption || !m_pGroupEncryptionOption ||
      !m_pPanelEnhancedEncryption) {
    return;
  }
  // The group is its heading and the two choice rows under it.
  const auto showGroup = [this](bool bShow) {
    m_pGroupEncryptionOption->SetVisible(bShow);
    m_pPanelEnhancedEncryption->SetVisible(bShow);
    SetVisibleOf(m_pPanelEndToEndEncryption, bShow);
  };
  // The selection is reset as well as hidden, because IsEndToEndEncryptionChosen looks only at the
  // button and would otherwise still report a hidden choice.
  if (!IsE2eeSupported()) {
    showGroup(false);
    SetVisibleOf(m_pPanelEncryptionNote, false);
    m_pEndToEndEncryption->Selected(false, false);
    m_pEnhancedEncryption->Selected(true, false);
    return;
  }
  CUserProfile* pHost = HostProfile();
  const bool bLocked = pHost && pHost->IsE2eeLocked();
  // Shown in full first, since an earlier run may have hidden parts; the lock branches below then
  // take away what does not apply.
  showGroup(true);
  if (!m_bEnableE2ee) {
    m_pEndToEndEncryption->Selected(false, false);
    m_pEnhancedEncryption->Selected(true, false);
    if (bLocked) {
      // Locked off: nothing to choose.
      showGroup(false);
    }
  } else {
    m_pEnhancedEncryption->Selected(false, false);
    m_pEndToEndEncryption->Selected(true, false);
    // Locked on: only the end-to-end row stays, as a disabled statement of what is in force.
    if (bLocked) {
      m_pPanelEnhancedEncryption->SetVisible(false);
      m_pEndToEndEncryption->SetEnabled(false);
    }
  }
}

// Passes the current encryption selection on to every dependent option in this file's groups that
// encryption can hide. pSource is the control the user changed, or null when the window refreshes
// itself; the reminder about the personal meeting is shown only for a user's change.
void CDuiSettingWnd::ApplyEncryptionChoice(CControlUI* pSourcePanel, CControlUI* pSource) {
  CAutoFunTrace trace(u"CDuiSettingWnd::ApplyEncryptionChoice");
  // Without support the choice is cleared, and only the chat options still need an update.
  if (!IsE2eeSupported()) {
    if (m_pEndToEndEncryption) {
      m_pEndToEndEncryption->Selected(false, false);
    }
    UpdateMeetingChatOptions(pSource);
    return;
  }
  if (pSource) {
    ShowPMIChangeReminder(pSourcePanel, pSource);
  }
  const bool bE2ee = IsEndToEndEncryptionChosen();
  TSPComboSelect();
  ApplyEncryptionToRecording(bE2ee);
  // Only the box is hidden; m_bEnableAltHostLaunchPoll keeps its value, and UpdateCoHostLaunchPoll
  // puts that value back into the box when encryption is switched back.
  if (bE2ee) {
    SetVisibleOf(m_pChkCohostLaunchPoll, false);
  } else {
    UpdateCoHostLaunchPoll();
  }
  UpdateQAOption();
  UpdateAssistantOptionVisibility();
  UpdateMeetingChatOptions(pSource);
  // The updates above do not depend on the waiting room controls and have run already. What
  // follows, including the note and the relayout, is skipped if one of these four is missing.
  if (!m_pComboWrAutoTime || !m_pComboWrManaulTime || !m_pChkWaitingroom ||
      !m_pPanelWaitingroomSuboptions) {
    return;
  }
  bool bNoteDue = false;
  if (bE2ee) {
    // End-to-end encryption admits nobody before the host: the waiting room holds everyone.
    if (IsNewWaitingRoomJoinFlowSupported() && m_pChkWaitingroom->IsVisible()) {
      m_pChkWaitingroom->SetEnabled(false);
      m_pChkWaitingroom->SetCheck(true);
      m_pPanelWaitingroomSuboptions->SetVisible(true);
      // Both time lists are frozen on their first entry, so no schedule chosen earlier stays in
      // the disabled controls.
      for (CComboUI* p : {m_pComboWrAutoTime, m_pComboWrManaulTime}) {
        p->SetEnabled(false);
        p->SelectItem(0);
      }
    }
    // The note belongs to end-to-end encryption alone: bNoteDue stays false for the other choice,
    // which hides the panel below.
    bNoteDue = ReadFeatureNoteValue(u"encryption_notes") == 0;
  } else if (IsNewWaitingRoomJoinFlowSupported()) {
    // The other branch may have disabled these controls and overwritten their values, so switching
    // back runs their own setup again.
    InitWaitingRoomOptions();
    ShowWaitingRoomSchedule();
  }
  SetVisibleOf(m_pPanelEncryptionNote, bNoteDue);
  if (m_pTooltipEnhancedEncryption && m_pTooltipEndToEndEncryption) {
    // Only the help of the chosen row is a tab stop, so keyboard users do not step through the
    // help of the row they did not choose.
    m_pTooltipEnhancedEncryption->SetTabStop(!bE2ee);
    m_pTooltipEndToEndEncryption->SetTabStop(bE2ee);
  }
  UpdateJbhLockedText();
  UpdateOptionGroupHeight();
  StartRelayoutTimer();
}

// ---- Automatic recording ----

void CDuiSettingWnd::ApplyEncryptionToRecording(bool bE2ee) {
  // With end-to-end encryption only local recording is offered, so each cloud choice is removed
  // here; without it, ShowAutoRecording rebuilds the controls from the model.
  CAutoFunTrace trace(u"CDuiSettingWnd::ApplyEncryptionToRecording");
  CUserProfile* pHost = HostProfile();
  if (!m_pChkAutoRecord || !m_pRadiobtnLocalRecord || !m_pRadiobtnCloudRecord ||
      !m_pPanelAutoRecord || !pHost) {
    return;
  }
  // Lives to the end of the method, so the changes made inside ShowAutoRecording are covered too.
  CFeatureChangeScope scope;
  const bool bLocked = pHost->IsAutoRecordingLocked();
  if (bLocked) {
    EnableEach({m_pChkAutoRecord, m_pRadiobtnLocalRecord, m_pRadiobtnCloudRecord}, false);
  }
  if (!bE2ee) {
    ShowAutoRecording();
    return;
  }
  bool bLocal = false;
  bool bCloud = false;
  GetAutoRecordingSupport(bLocal, bCloud);
  // Cloud is the only kind on offer and encryption rules it out, so nothing is left to record to
  // and the box goes away entirely.
  if (bCloud && !bLocal) {
    m_pChkAutoRecord->SetCheck(false, false);
    m_pChkAutoRecord->SetEnabled(false);
    m_pChkAutoRecord->SetVisible(false);
  }
  // A cloud recording is switched off, not turned into a local one the user never asked for. This
  // test must come before the cloud button is deselected below, or it could never be true.
  if (m_pChkAutoRecord->GetCheck() && m_pRadiobtnCloudRecord->IsSelected()) {
    m_pChkAutoRecord->SetCheck(false, false);
    m_pPanelAutoRecord->SetVisible(false);
    // With the setting locked the user could not check the box again, so an unchecked box would be
    // of no use.
    if (bLocked) {
      m_pChkAutoRecord->SetVisible(false);
    }
  }
  m_pRadiobtnLocalRecord->SetVisible(true);
  m_pRadiobtnCloudRecord->Selected(false, false);
  m_pRadiobtnLocalRecord->Selected(true, false);
  m_pRadiobtnCloudRecord->SetVisible(false);
  // Comes last because the warning depends on the box and the cloud button as they were just set.
  UpdateCloudRecordingWarning();
}

// Fills the recording controls from m_bAutoRecordingLocal and m_bAutoRecordingCloud, then picks
// the texts to suit the kinds of recording supported. It does not take the user's current check
// back into the model, so a check not yet stored there is lost.
void CDuiSettingWnd::ShowAutoRecording() {
  CAutoFunTrace trace(u"CDuiSettingWnd::ShowAutoRecording");
  CUserProfile* pHost = HostProfile();
  if (!m_pChkAutoRecord || !m_pRadiobtnLocalRecord || !m_pRadiobtnCloudRecord ||
      !m_pPanelAutoRecord || !pHost) {
    return;
  }
  bool bLocal = false;
  bool bCloud = false;
  GetAutoRecordingSupport(bLocal, bCloud);
  EnableEach({m_pChkAutoRecord, m_pRadiobtnLocalRecord, m_pRadiobtnCloudRecord},
             !pHost->IsAutoRecordingLocked());
  // The box is on if either kind is on. Cloud wins when both flags are set, and local is
  // preselected when neither is, so one button is selected even while the box is off.
  m_pChkAutoRecord->SetCheck(m_bAutoRecordingLocal || m_bAutoRecordingCloud, false);
  m_pRadiobtnLocalRecord->Selected(!m_bAutoRecordingCloud, false);
  m_pRadiobtnCloudRecord->Selected(m_bAutoRecordingCloud, false);
  // The display half of the recording change handler.
  UpdateAutoRecordingVisibility();
  UpdateOptionGroupHeight();
  // The label depends on which kinds are supported; with neither there is nothing to switch on and
  // the box is hidden.
  if (bLocal && bCloud) {
    SetTextOf(m_pChkAutoRecord, 5126);
  } else if (bCloud) {
    SetTextOf(m_pChkAutoRecord, 5127);
  } else if (bLocal) {
    SetTextOf(m_pChkAutoRecord, 5128);
  } else {
    m_pChkAutoRecord->SetVisible(false);
  }
  if (m_pLbWarningCmrOverused) {
    W strWarning;
    if (IsHostIdEmpty()) {
      W strInsert;
      // The link to the cloud recording settings is added only when local recording is not
      // available; otherwise strInsert stays empty and the text appears without a second line.
      if (!bLocal) {
        strInsert = W(u"\n") + FormatResString(5324, "s", pHost->GetCmrSettingLink().c_str());
      }
      strWarning = FormatResString(5323, "s", strInsert.c_str());
    } else {
      strWarning = LoadResStringEx(5325);
    }
    m_pLbWarningCmrOverused->SetText(strWarning.c_str());
  }
  // Runs a second time now that the warning text is set, so the heights recomputed through
  // UpdateCloudRecordingWarning take the new text into account.
  UpdateAutoRecordingVisibility();
  StartRelayoutTimer();
}

// Decides only what is visible and reads the checks as they are, so it must run after the box or
// its buttons change. It ends by updating the cloud warning, which also recomputes the layout.
void CDuiSettingWnd::UpdateAutoRecordingVisibility() {
  CAutoFunTrace trace(u"CDuiSettingWnd::UpdateAutoRecordingVisibility");
  if (!m_pPanelAutoRecord || !m_pChkAutoRecord || !m_pRadiobtnLocalRecord ||
      !m_pRadiobtnCloudRecord || !m_pEndToEndEncryption) {
    return;
  }
  // The visible "less" button stands for the expanded option area; while the area is collapsed,
  // everything here is hidden.
  const bool bExpanded = IsVisibleOf(m_pBtnLess);
  bool bLocal = false;
  bool bCloud = false;
  GetAutoRecordingSupport(bLocal, bCloud);
  const bool bE2ee = IsEndToEndEncryptionChosen();
  m_pChkAutoRecord->SetVisible(bExpanded && (bLocal || bCloud));
  // The local and cloud buttons appear only when there is a choice to make. With both kinds
  // supported, the box checked and end-to-end encryption chosen, the panel shows the local button
  // alone.
  const bool bBoth = bExpanded && bLocal && bCloud && m_pChkAutoRecord->GetCheck();
  m_pPanelAutoRecord->SetVisible(bBoth);
  m_pRadiobtnLocalRecord->SetVisible(bBoth);
  m_pRadiobtnCloudRecord->SetVisible(bBoth && !bE2ee);
  // The box was made visible above whenever a kind is supported. Under end-to-end encryption a box
  // that is both disabled and unchecked offers nothing, so it is hidden again, in line with
  // ApplyEncryptionToRecording.
  if (bE2ee && !m_pChkAutoRecord->IsEnabled() && !m_pChkAutoRecord->GetCheck()) {
    m_pChkAutoRecord->SetVisible(false);
  }
  UpdateCloudRecordingWarning();
}

void CDuiSettingWnd::UpdateCloudRecordingWarning() {
  CAutoFunTrace trace(u"CDuiSettingWnd::UpdateCloudRecordingWarning");
  CUserProfile* pHost = HostProfile();
  if (!m_pBtnLess || !m_pChkAutoRecord || !m_pRadiobtnLocalRecord || !m_pRadiobtnCloudRecord ||
      !m_pPanelWarningCmrOverused || !pHost) {
    return;
  }
  bool bLocal = false;
  bool bCloud = false;
  GetAutoRecordingSupport(bLocal, bCloud);
  // With cloud as the only kind the buttons are hidden, so their selection is ignored and a
  // checked box is enough. With both kinds the cloud button must be selected.
  m_pPanelWarningCmrOverused->SetVisible(m_pBtnLess->IsVisible() && pHost->UserOption5Bit55() &&
                                         m_pChkAutoRecord->GetCheck() && bCloud &&
                                         (!bLocal || m_pRadiobtnCloudRecord->IsSelected()));
  // The warning takes room in the options: without it counted, their last rows are cut off.
  UpdateOptionGroupHeight();
  StartRelayoutTimer();
}

// ---- Meeting chat ----

void CDuiSettingWnd::UpdateMeetingChatOptions(CControlUI* pSource) {
  // Works in three steps: settle the value when private mode lets go, then apply the user's
  // change, the block or the lock, and finally write the result to the controls.
  // m_bEnableMeetingCMC is the value that lasts; the box only displays it.
  CAutoFunTrace trace(u"CDuiSettingWnd::UpdateMeetingChatOptions");
  if (!m_pVlMeetingChat || !m_pLbMeetingChat || !m_pChkInvitees || !m_pBtnInviteesHelp ||
      !m_pPersonalMeetingId || !m_pChkPrivateMode || !m_pChkAutoAddAllUsers ||
      !m_pChkAutoAddSameOrgUsers || !m_pChkAutoAddSameOrgInvitees) {
    return;
  }
  const bool bE2ee = IsEndToEndEncryptionChosen();
  const bool bBlocked = IsPrivateModeRestricted();
  const bool bAllowed = m_bSupportMeetingCMC && !bE2ee && IsMeetingCMCAllowedWithPMI();
  // bShown is stricter than bAllowed. The default is tied to bAllowed alone, so it can be on while
  // the join-before-host condition keeps the row hidden.
  const bool bShown = bAllowed && IsMeetingCMCAllowedWithPMIAndJBH();
  const bool bDisabled = m_bMeetingCMCLocked || bBlocked || m_bLockOccurrenceOrException;
  CUserProfile* pHost = HostProfile();
  const bool bDefault = bAllowed && pHost && pHost->IsMeetingCMCOnByDefault();
  bool bRestored = false;
  // Private mode blocked the chat at the last update and no longer does. A lock, or a cleared
  // m_bPrivateModeStateFlag, leads to the profile's default; otherwise the saved value returns.
  if (m_bMeetingChatBlocked && !bBlocked) {
    if (m_bMeetingCMCLocked || !m_bPrivateModeStateFlag) {
      m_bEnableMeetingCMC = bDefault;
      m_bMeetingChatSaved = false;
      bRestored = true;
    } else if (m_bMeetingChatSaved) {
      m_bEnableMeetingCMC = m_bSavedMeetingChat;
      m_bMeetingChatSaved = false;
      bRestored = true;
    }
  }
  // A change counts only if the box was really usable; in other cases the model stands and the box
  // is reset to it below.
  if (pSource == m_pChkInvitees && !bDisabled && bShown) {
    m_bEnableMeetingCMC = m_pChkInvitees->GetCheck();
  } else if (bBlocked) {
    // Remembered once, when the block begins. A hidden box always shows unchecked, so the model is
    // the better source when the row is not shown.
    if (!m_bMeetingChatBlocked) {
      m_bSavedMeetingChat = bShown ? m_pChkInvitees->GetCheck() : m_bEnableMeetingCMC;
      m_bMeetingChatSaved = true;
    }
    m_bEnableMeetingCMC = false;
  } else if (m_bMeetingCMCLocked && !bRestored) {
    m_bEnableMeetingCMC = bDefault;
  }
  for (CControlUI* p : std::initializer_list<CControlUI*>{m_pVlMeetingChat, m_pLbMeetingChat,
                                                          m_pChkInvitees, m_pBtnInviteesHelp}) {
    p->SetVisible(bShown);
  }
  m_pChkInvitees->SetEnabled(!bDisabled);
  // A hidden row is unchecked but the model is kept, so choosing end-to-end encryption and then
  // going back brings the earlier chat choice back.
  m_pChkInvitees->SetCheck(bShown && m_bEnableMeetingCMC, false);
  const bool bOn = bShown && m_bEnableMeetingCMC;
  m_pChkAutoAddSameOrgInvitees->SetVisible(m_bChatSameOrgInviteesOffered && bOn);
  m_pChkAutoAddSameOrgUsers->SetVisible(m_bChatSameOrgUsersOffered && bOn && !m_bRecurrence);
  m_pChkAutoAddAllUsers->SetVisible(m_bChatAllUsersOffered && bOn && !m_bRecurrence);
  EnableEach({m_pChkAutoAddSameOrgInvitees, m_pChkAutoAddSameOrgUsers, m_pChkAutoAddAllUsers},
             !bDisabled);
  // A recurring meeting is offered only the first of the three audiences, so that one is selected
  // whatever the stored type: with type 3 and m_bRecurrence set, the same-organisation invitees
  // are chosen. Types other than 1 to 3 leave the selection alone.
  if (m_bRecurrence || m_nCMCSupportUserType == 1) {
    m_pChkAutoAddSameOrgInvitees->Selected(true, false);
  } else if (m_nCMCSupportUserType == 2) {
    m_pChkAutoAddSameOrgUsers->Selected(true, false);
  } else if (m_nCMCSupportUserType == 3) {
    m_pChkAutoAddAllUsers->Selected(true, false);
  }
  // Set only after the tests above, which compare the new block state with the previous one.
  m_bMeetingChatBlocked = bBlocked;
  UpdateJoinBeforeHostPanel();
}

// ---- Assistant options ----

void CDuiSettingWnd::UpdateAssistantOptionVisibility() {
  // Sets which assistant options are visible, then leaves their values to
  // UpdateAssistantOptionStates. That order matters, because the other method reads the visibility
  // of the boxes.
  CAutoFunTrace trace(u"CDuiSettingWnd::UpdateAssistantOptionVisibility");
  if (!m_pVlAihm || !m_pLbMeetingAihm || !m_pChkAutoMeetingAihm || !m_pChkAutoMeetingSummary ||
      !m_pChkAutoMeetingQuery || !m_pBtnLess || !m_pEndToEndEncryption ||
      !m_pBtnChkAutoMeetingAihmHelp || !m_pComboMeetingSummaryPrivilege ||
      !m_pComboMeetingQueryPrivilege) {
    return;
  }
  const bool bE2ee = IsEndToEndEncryptionChosen();
  const bool bSummary = m_bAutoMeetingSummarySupported && !bE2ee;
  const bool bQuery = m_bAutoMeetingQuerySupported && !bE2ee;
  m_pChkAutoMeetingSummary->SetVisible(bSummary);
  m_pChkAutoMeetingQuery->SetVisible(bQuery);
  for (CControlUI* p : std::initializer_list<CControlUI*>{
           m_pVlAihm, m_pLbMeetingAihm, m_pChkAutoMeetingAihm, m_pBtnChkAutoMeetingAihmHelp}) {
    p->SetVisible(bSummary || bQuery);
  }
  if (bSummary || bQuery) {
    UpdateAssistantOptionStates(nullptr);
  } else {
    // The skipped state update would have ended with this call, so the template row is brought up
    // to date here.
    UpdateMeetingSummaryTemplateVisibility();
  }
}

// Brings values, enabled states, master box, privilege rows and help text in line with each other.
// pSource is the box the user changed; null means a refresh, in which the master box follows the
// options.
void CDuiSettingWnd::UpdateAssistantOptionStates(CControlUI* pSource) {
  CAutoFunTrace trace(u"CDuiSettingWnd::UpdateAssistantOptionStates");
  if (!m_pChkAutoMeetingAihm || !m_pBtnChkAutoMeetingAihmHelp || !m_pChkAutoMeetingSummary ||
      !m_pChkAutoMeetingQuery || !m_pComboMeetingSummaryPrivilege ||
      !m_pComboMeetingQueryPrivilege || !m_pLbMeetingSummaryPrivilege ||
      !m_pLbMeetingQueryPrivilege) {
    return;
  }
  // The user's change of an option box is the model's value from now on.
  if (pSource && pSource == m_pChkAutoMeetingSummary) {
    m_bEnableAutoMeetingSummary = m_pChkAutoMeetingSummary->GetCheck();
  } else if (pSource && pSource == m_pChkAutoMeetingQuery) {
    m_bEnableAutoMeetingQuery = m_pChkAutoMeetingQuery->GetCheck();
  }
  CUserProfile* pHost = HostProfile();
  const bool bBlocked = IsPrivateModeRestricted();
  // The profile can exempt the summary and the query from private mode separately. Without a host
  // profile no exemption applies.
  const bool bSummaryBlocked = bBlocked && !(pHost && IsMeetingSummaryAllowedInPrivateMode());
  const bool bQueryBlocked = bBlocked && !(pHost && IsMeetingQueryAllowedInPrivateMode());
  // 2. Enable states.
  m_pChkAutoMeetingSummary->SetEnabled(!m_bAutoMeetingSummaryLocked && !bSummaryBlocked);
  m_pChkAutoMeetingQuery->SetEnabled(!m_bAutoMeetingQueryLocked && !bQueryBlocked);
  EnableEach(
      {m_pComboMeetingSummaryPrivilege, m_pLbMeetingSummaryPrivilege},
      !m_bMeetingSummaryPrivilegeLocked && !bSummaryBlocked && !m_bLockOccurrenceOrException);
  EnableEach({m_pComboMeetingQueryPrivilege, m_pLbMeetingQueryPrivilege},
             !m_bMeetingQueryPrivilegeLocked && !bQueryBlocked && !m_bLockOccurrenceOrException);
  // 3. The block memory of both options.
  const bool bRestore = m_bPrivateModeStateFlag;
  {
    // While the box is visible its check is what the user last saw; a hidden box may be out of
    // date, so the model is used for it.
    const bool bShownValue = m_pChkAutoMeetingSummary->IsVisible()
                                 ? m_pChkAutoMeetingSummary->GetCheck()
                                 : m_bEnableAutoMeetingSummary;
    m_bEnableAutoMeetingSummary =
        ApplyBlockMemory({m_bSummaryBlocked, m_bSummarySaved, m_bSavedSummary}, bSummaryBlocked,
                         m_bAutoMeetingSummaryLocked, bRestore, pHost && pHost->UserOption7Bit14(),
                         bShownValue, m_bEnableAutoMeetingSummary);
    m_pChkAutoMeetingSummary->SetCheck(m_bEnableAutoMeetingSummary, false);
  }
  {
    const bool bShownValue = m_pChkAutoMeetingQuery->IsVisible()
                                 ? m_pChkAutoMeetingQuery->GetCheck()
                                 : m_bEnableAutoMeetingQuery;
    m_bEnableAutoMeetingQuery = ApplyBlockMemory(
        {m_bQueryBlocked, m_bQuerySaved, m_bSavedQuery}, bQueryBlocked, m_bAutoMeetingQueryLocked,
        bRestore, pHost && pHost->UserOption7Bit15(), bShownValue, m_bEnableAutoMeetingQuery);
    m_pChkAutoMeetingQuery->SetCheck(m_bEnableAutoMeetingQuery, false);
  }
  // 4. The master box.
  const bool bSummaryUsable =
      m_pChkAutoMeetingSummary->IsVisible() && m_pChkAutoMeetingSummary->IsEnabled();
  const bool bQueryUsable =
      m_pChkAutoMeetingQuery->IsVisible() && m_pChkAutoMeetingQuery->IsEnabled();
  if (pSource == m_pChkAutoMeetingAihm) {
    // Taken first: each option's own update sets the master from the options again.
    const bool bMaster = m_pChkAutoMeetingAihm->GetCheck();
    if (bSummaryUsable) {
      // Set with notification, unlike the silent SetCheck calls above, so the option's own update
      // runs and stores the new value in the model.
      m_pChkAutoMeetingSummary->SetCheck(bMaster);
    }
    if (bQueryUsable) {
      m_pChkAutoMeetingQuery->SetCheck(bMaster);
    }
    // Puts the master box back silently. When both options go from off to on, the summary's update
    // runs while the query is still off and would leave the master unchecked.
    m_pChkAutoMeetingAihm->SetCheck(bMaster, false);
  } else {
    // One visible option blocked by private mode disables the master box, even if the other option
    // could still be changed.
    const bool bVisibleBlocked = (m_pChkAutoMeetingSummary->IsVisible() && bSummaryBlocked) ||
                                 (m_pChkAutoMeetingQuery->IsVisible() && bQueryBlocked);
    m_pChkAutoMeetingAihm->SetEnabled((bSummaryUsable || bQueryUsable) && !bVisibleBlocked);
    // A hidden option does not count against the master: with the query hidden and the summary
    // checked, the master is checked.
    const bool bAll =
        (!m_pChkAutoMeetingSummary->IsVisible() || m_pChkAutoMeetingSummary->GetCheck()) &&
        (!m_pChkAutoMeetingQuery->IsVisible() || m_pChkAutoMeetingQuery->GetCheck());
    m_pChkAutoMeetingAihm->SetCheck(bAll, false);
  }
  // 5. Privilege rows.
  const bool bSummaryRow = m_pChkAutoMeetingSummary->IsVisible() &&
                           m_pChkAutoMeetingSummary->GetCheck() &&
                           m_pComboMeetingSummaryPrivilege->GetCount() > 0;
  // As for the summary, the row needs a visible, checked box and a filled list, so an empty list
  // is never displayed.
  const bool bQueryRow = m_pChkAutoMeetingQuery->IsVisible() &&
                         m_pChkAutoMeetingQuery->GetCheck() &&
                         m_pComboMeetingQueryPrivilege->GetCount() > 0;
  m_pComboMeetingSummaryPrivilege->SetVisible(bSummaryRow);
  m_pLbMeetingSummaryPrivilege->SetVisible(bSummaryRow);
  m_pComboMeetingQueryPrivilege->SetVisible(bQueryRow);
  m_pLbMeetingQueryPrivilege->SetVisible(bQueryRow);
  // 6. The help names what the assistant offers here.
  const bool bSummaryShown = m_pChkAutoMeetingSummary->IsVisible();
  const bool bQueryShown = m_pChkAutoMeetingQuery->IsVisible();
  if (bSummaryShown && bQueryShown) {
    SetToolTipOf(m_pBtnChkAutoMeetingAihmHelp, 5496);
  } else if (bSummaryShown) {
    SetToolTipOf(m_pBtnChkAutoMeetingAihmHelp, 5497);
  } else if (bQueryShown) {
    SetToolTipOf(m_pBtnChkAutoMeetingAihmHelp, 5500);
  } else {
    // Clears the text left from an earlier state, since the button keeps its tooltip until it is
    // replaced.
    m_pBtnChkAutoMeetingAihmHelp->SetToolTip(u"");
  }
  UpdateMeetingSummaryTemplateVisibility();
}

// ---- Private mode ----

void CDuiSettingWnd::UpdatePrivateModeNote(CControlUI* pSource) {
  // Takes over the user's change of private mode, shows the matching note and then updates the
  // options that private mode blocks. These read m_bEnablePrivateMode's effect through their own
  // block tests, so the value has to be settled first.
  CAutoFunTrace trace(u"CDuiSettingWnd::UpdatePrivateModeNote");
  for (CControlUI* p :
       std::initializer_list<CControlUI*>{m_pVlPrivateMode, m_pLbPrivateMode, m_pChkPrivateMode}) {
    SetVisibleOf(p, m_bPrivateModeSupported);
  }
  if (m_pChkPrivateMode) {
    // A forced or locked setting ignores the change, and the SetCheck below returns the box to the
    // model's value.
    if (pSource == m_pChkPrivateMode && !m_bPrivateModeForced && !m_bLockOccurrenceOrException) {
      m_bEnablePrivateMode = m_pChkPrivateMode->GetCheck();
    }
    m_pChkPrivateMode->SetEnabled(!m_bPrivateModeForced && !m_bLockOccurrenceOrException);
    m_pChkPrivateMode->SetCheck(m_bEnablePrivateMode, false);
  }
  m_bPrivateModeNoteShown = m_bEnablePrivateMode && ReadFeatureNoteValue(u"private_mode_note") == 0;
  SetVisibleOf(m_pPanelPrivateModeNote, m_bPrivateModeNoteShown);
  if (m_bPrivateModeNoteShown) {
    // Colour, icon, size and text are each set for both cases, so the note is right even if the
    // forced state changes while the window is open.
    const bool bForced = m_bPrivateModeForced;
    if (m_pPanelPrivateModeNote) {
      m_pPanelPrivateModeNote->SetAttribute(u"bkcolor", bForced ? u"#FFF2F2F7" : u"#FFFCF6ED");
    }
    if (m_pIconPrivateModeNote) {
      m_pIconPrivateModeNote->SetBkImage(
          bForced ? u"res='grey_note.svg' restype='KPIMGRES' highcontrast_coloradaptive='true'"
                  : u"res='icon_alert.svg' restype='KPIMGRES' highcontrast_coloradaptive='true'");
      m_pIconPrivateModeNote->SetFixedWidth(bForced ? 16 : 20);
      m_pIconPrivateModeNote->SetFixedHeight(bForced ? 16 : 20);
    }
    if (m_pTextPrivateModeNote) {
      SetTextOf(m_pTextPrivateModeNote, bForced ? 5510 : 5509);
      m_pTextPrivateModeNote->SetTextColor(bForced ? 0xFF232333 : 0xFF775111);
    }
  }
  UpdateAssistantOptionStates(nullptr);
  UpdateMeetingChatOptions(pSource);
  UpdateQAOption();
  // Set after the assistant, chat and Q&A updates, which read the flag. If it was false, this
  // first release gives them the profile's defaults; from then on, turning private mode on and off
  // again restores the user's own values.
  if (!m_bEnablePrivateMode) {
    m_bPrivateModeStateFlag = true;
  }
  UpdateCoHostLaunchPoll();
  UpdateOptionGroupHeight();
  StartRelayoutTimer();
}

// ---- Q&A ----

void CDuiSettingWnd::UpdateQAOption() {
  CAutoFunTrace trace(u"CDuiSettingWnd::UpdateQAOption");
  CUserProfile* pHost = HostProfile();
  if (!m_pBtnLess || !m_pChkQa || !pHost) {
    return;
  }
  const bool bE2ee = IsEndToEndEncryptionChosen();
  const bool bLocked = pHost->IsMeetingQALocked();
  const bool bDefault = pHost->IsMeetingQAOnByDefault();
  // A question option locked off is hidden, while one locked on stays visible but disabled.
  const bool bShown =
      m_pBtnLess->IsVisible() && IsMeetingQASupported() && !bE2ee && (!bLocked || bDefault);
  m_pChkQa->SetVisible(bShown);
  const bool bBlocked = IsPrivateModeRestricted();
  // Keeps the same kind of block memory as ApplyBlockMemory, with encryption added: the saved
  // value comes from the box when the block begins, and a release under a lock gives the default
  // only if end-to-end encryption is not chosen.
  if (!m_bQABlocked) {
    if (bBlocked) {
      m_bSavedQA = m_pChkQa->GetCheck();
      m_bQASaved = true;
      m_bEnableMeetingQA = false;
    } else if (bLocked && !bE2ee) {
      m_bEnableMeetingQA = bDefault;
    }
  } else if (bBlocked) {
    m_bEnableMeetingQA = false;
  } else if (bLocked || !m_bPrivateModeStateFlag) {
    m_bEnableMeetingQA = bDefault && !bE2ee;
    m_bQASaved = false;
  } else if (m_bQASaved) {
    m_bEnableMeetingQA = m_bSavedQA;
    m_bQASaved = false;
  }
  // The box is overwritten only when a block, its release or a lock decided the value. Otherwise
  // the user's check stays, because it is not copied into m_bEnableMeetingQA here.
  if (bBlocked || m_bQABlocked || (bLocked && !bE2ee)) {
    m_pChkQa->SetCheck(m_bEnableMeetingQA, false);
  }
  // Updated after the test above, which still needs the old value to notice the release.
  m_bQABlocked = bBlocked;
  m_pChkQa->SetEnabled(bShown && !bLocked && !bBlocked && !m_bLockOccurrenceOrException);
}

// ---- Co-host poll ----

void CDuiSettingWnd::UpdateCoHostLaunchPoll() {
  CAutoFunTrace trace(u"CDuiSettingWnd::UpdateCoHostLaunchPoll");
  if (!HostProfile() || !m_pChkCohostLaunchPoll) {
    return;
  }
  // The visibility update has to come last: in private mode it clears and disables the box again
  // after the model's value was set.
  UpdateCoHostLaunchPollEnabled();
  m_pChkCohostLaunchPoll->SetCheck(m_bEnableAltHostLaunchPoll);
  UpdateCoHostLaunchPollVisibility();
}

void CDuiSettingWnd::UpdateCoHostLaunchPollEnabled() {
  CAutoFunTrace trace(u"CDuiSettingWnd::UpdateCoHostLaunchPollEnabled");
  CUserProfile* pHost = HostProfile();
  if (!m_pAltHostInput || !m_pSelectedboxAlternatehost || !m_pChkCohostLaunchPoll || !pHost) {
    return;
  }
  // The box holds its input after the chips: two items or more mean a chip.
  const bool bHosts = !W(m_pAltHostInput->GetText().GetData()).Trim().IsEmpty() ||
                      m_pSelectedboxAlternatehost->GetCount() >= 2;
  // An alternate host, typed or already picked, is required; the lock and private mode each
  // disable the box regardless.
  m_pChkCohostLaunchPoll->SetEnabled(bHosts && !pHost->IsAltHostLaunchPollLocked() &&
                                     !IsPrivateModeRestricted());
}

void CDuiSettingWnd::UpdateCoHostLaunchPollVisibility() {
  CAutoFunTrace trace(u"CDuiSettingWnd::UpdateCoHostLaunchPollVisibility");
  CUserProfile* pHost = HostProfile();
  if (!m_pChkCohostLaunchPoll || !m_pBtnLess || !m_pEndToEndEncryption || !pHost) {
    return;
  }
  // If the selected template has a profile of its own, its feature bit decides; otherwise the
  // host's does. The lock and its default are taken from the host in both cases.
  CUserProfile* pSource = pHost;
  const MeetingTemplateInfo* pTemplate = GetSelectedMeetingTemplateData();
  if (pTemplate && !pTemplate->templateId.IsEmpty()) {
    if (CUserProfile* pTemplateProfile = pHost->GetTemplateProfile(pTemplate->templateId)) {
      pSource = pTemplateProfile;
    }
  }
  // Locked on still shows the box, though disabled; locked off removes it.
  const bool bLockedOff =
      pHost->IsAltHostLaunchPollLocked() && !pHost->IsAltHostLaunchPollOnByDefault();
  m_pChkCohostLaunchPoll->SetVisible(pSource->UserOption5Bit17() && IsAlternateHostSupported() &&
                                     !IsEndToEndEncryptionChosen() && m_pBtnLess->IsVisible() &&
                                     ClientSupportsCapability32() && !bLockedOff);
  // No earlier value is saved here, unlike the chat or Q&A: the model itself is cleared, so the
  // end of private mode does not switch the poll back on.
  if (IsPrivateModeRestricted()) {
    m_bEnableAltHostLaunchPoll = false;
    m_pChkCohostLaunchPoll->SetCheck(false, false);
    m_pChkCohostLaunchPoll->SetEnabled(false);
  }
  UpdateOptionGroupHeight();
  StartRelayoutTimer();
}

// ---- Host media, focus mode, watermark, template link ----

void CDuiSettingWnd::UpdateHostMediaOptions() {
  CAutoFunTrace trace(u"CDuiSettingWnd::UpdateHostMediaOptions");
  if (!m_pChkDisableParticipantVideo || !m_pChkReduceBitRateForAudio) {
    return;
  }
  // Each of the two boxes needs both its own support flag and the client capability. The model is
  // copied into a box only while it is shown, so a hidden box keeps its old check.
  const bool bVideo = m_bHostDisableParticipantsVideoSupported && ClientSupportsCapability34();
  m_pChkDisableParticipantVideo->SetVisible(bVideo);
  if (bVideo) {
    m_pChkDisableParticipantVideo->SetCheck(m_bEnableHostDisableParticipantsVideo, false);
  }
  const bool bAudio = m_bHostReduceAudioBitRateSupported && ClientSupportsCapability34();
  m_pChkReduceBitRateForAudio->SetVisible(bAudio);
  if (bAudio) {
    m_pChkReduceBitRateForAudio->SetCheck(m_bEnableHostReduceAudioBitRate, false);
  }
}

void CDuiSettingWnd::UpdateFocusModeVisibility() {
  CAutoFunTrace trace(u"CDuiSettingWnd::UpdateFocusModeVisibility");
  CUserProfile* pHost = HostProfile();
  if (!m_pChkFocusMode || !pHost) {
    return;
  }
  // Uses the template's profile when there is one and falls back to the host's, as the co-host
  // poll does.
  CUserProfile* pSource = pHost;
  const MeetingTemplateInfo* pTemplate = GetSelectedMeetingTemplateData();
  if (pTemplate && !pTemplate->templateId.IsEmpty()) {
    if (CUserProfile* pTemplateProfile = pHost->GetTemplateProfile(pTemplate->templateId)) {
      pSource = pTemplateProfile;
    }
  }
  m_pChkFocusMode->SetVisible(IsVisibleOf(m_pBtnLess) && pSource->UserOption5Bit22() &&
                              ClientSupportsCapability33());
}

void CDuiSettingWnd::UpdateWatermarkVisibility() {
  CAutoFunTrace trace(u"CDuiSettingWnd::UpdateWatermarkVisibility");
  if (!m_pBtnLess || !m_pChkWatermark || !m_pChkSignedInUser) {
    return;
  }
  // Depends on the check of the signed-in-users box, so this must run again when that box changes
  // as well as when the options expand or collapse.
  m_pChkWatermark->SetVisible(m_pBtnLess->IsVisible() && m_pChkSignedInUser->GetCheck() &&
                              m_bWatermarkSupported);
}

void CDuiSettingWnd::SetViewTemplateLink(const W& strTemplateId) {
  CAutoFunTrace trace(u"CDuiSettingWnd::SetViewTemplateLink");
  if (!m_pLinkViewtemplate) {
    return;
  }
  // Builds rich text in which string 5418 stands before the link and 5419 is its coloured,
  // clickable part. The template id is appended directly to m_strTemplateLink, so that prefix must
  // already end where the id belongs.
  const W strText = W(u"{f 1}") + LoadResStringEx(5418) + W(u"{a ") + m_strTemplateLink +
                    strTemplateId + W(u"} {c #0C63CE}") + LoadResStringEx(5419) +
                    W(u"{/c} {/a} {/f}");
  m_pLinkViewtemplate->SetText(strText.c_str());
}

// ---- Accessible state ----

void CDuiSettingWnd::SetOptionAccessibleState(CControlUI* pOption) {
  // A null pointer, a control that is not an option and an option without an accessibility object
  // all end in the same early return.
  auto* pOpt = dynamic_cast<COptionUI*>(pOption);
  CAccProxyObject* pAcc = pOpt ? pOpt->GetAccObject() : nullptr;
  if (!pAcc) {
    return;
  }
  const bool bPlain = pOpt == m_pChkPassword || pOpt == m_pChkPublicEvent;
  // The passcode and public event boxes take their own pair of state texts; other options share
  // 5300 for selected and 5301 for not selected.
  const UINT nId = bPlain ? (pOpt->IsSelected() ? 5302 : 5303) : (pOpt->IsSelected() ? 5300 : 5301);
  pAcc->SetSuffix(LoadResStringEx(nId).c_str());
  // Sent after the suffix is set, so that a screen reader asking for the name gets the new state.
  pAcc->NotifyAccNameChanged();
}

// ---- The option groups' places in the display order ----

void CDuiSettingWnd::SetUpOptionGroupsOnCreate() {
  CAutoFunTrace trace(u"CDuiSettingWnd::SetUpOptionGroupsOnCreate");
  // Done before UpdateAssistantOptionVisibility, since that call ends by updating the visibility
  // of the summary template.
  BindSummaryTemplateControls(m_pPM);
  AttachPasscodeTip();
  UpdateWatermarkVisibility();
  UpdateAssistantOptionVisibility();
  if (m_pGroupEncryptionOption) {
    m_pGroupEncryptionOption->SetVisible(IsE2eeSupported());
  }
  // Only the hiding case is handled here: the selector is turned off when dial-in countries are
  // unsupported or m_bEnableTSP is set.
  if (!(IsDialinCountrySupported() && !m_bEnableTSP)) {
    UpdateDialInCountrySelector(false);
  }
}

void CDuiSettingWnd::RefreshOptionGroupsForPersonalMeeting() {
  CAutoFunTrace trace(u"CDuiSettingWnd::RefreshOptionGroupsForPersonalMeeting");
  // Null arguments mark this as a refresh, so no reminder appears and the chat box is not read as
  // a user's change.
  ApplyEncryptionChoice(nullptr, nullptr);
}

// ---- Passcode tip ----

void CDuiSettingWnd::AttachPasscodeTip() {
  CAutoFunTrace trace(u"CDuiSettingWnd::AttachPasscodeTip");
  if (!m_pEditPwd) {
    return;
  }
  // The helper is created once and reused; a repeated call only runs Init again with the current
  // controls.
  if (!m_pPwdTipHelper) {
    m_pPwdTipHelper = std::make_unique<CSchedulerPwdTipHelper>();
  }
  // The owner is set before the forwarder's address is handed to Init, so the forwarder is ready
  // by the time the helper receives it.
  m_pwdValidateForwarder.pOwner = this;
  m_pPwdTipHelper->Init(m_pComboSchedulefor, m_pEditPwd, m_pLbPwderrInfo, &m_pwdValidateForwarder);
}
