// The settings window's reaction to the user: the dispatch of the library's notifications by
// type and sender, the change reminder, the notes' close buttons, the links, the alternate-host
// input and the two editors with their results.
#include <string>

#include "SettingWndControls.h"
#include "common/AutoFunTrace.h"
#include "common/RegSettings.h"
#include "common/ShellOpen.h"
#include "common/WLog.h"
#include "scheduler/GlobalInfo.h"
#include "scheduler/SharedFunctions.h"
#include "settings/DuiSettingWnd.h"

using namespace DuiLib;
using namespace settingwnd;

namespace {

// Notes that the user closes are recorded as values under this key of the current user's hive, so
// the mark outlasts the window and belongs to one Windows account.
const char16_t kNotifyPluginKey[] = u"SOFTWARE\\Tovi\\OutlookPlugin";
// The support article on the encryption choices.
const char16_t kEncryptionArticleUrl[] = u"https://support.tovi.com/hc/en-us/articles/360048660871";
// WS_VISIBLE is not among these bits, so an editor stays hidden after Create. The show methods
// fill and centre it first and then call ShowWindow.
const DWORD kEditorStyle = 0x86C80000;  // popup, clip siblings and children, caption, system menu

// Stores the DWORD 1 under the given value name. The close handlers below share it and differ only
// in that name, so renaming a value here would lose the marks already stored under the old one.
void WriteNoteClosed(const char16_t* szValue) {
  RegWriteDWORD(HKEY_CURRENT_USER, kNotifyPluginKey, szValue, 1);
}

// Compares by text, not by pointer. A null sender matches no name, so such a message ends up with
// the type's fallback handler, if it has one.
bool IsNamed(const CControlUI* p, const char16_t* szName) {
  return p && p->GetName() == szName;
}

}  // namespace

// The handlers of one notification type, each found by the sender's name.
struct CSettingWndEvents {
  // Handlers are plain static functions with one signature, which lets the tables below be
  // constexpr. The window they work on comes in as a parameter instead of through this.
  typedef void (*Handler)(CDuiSettingWnd& w, TNotifyUI& msg);
  // The sender text must equal the control's name in the layout to the letter, odd spellings
  // included. A mismatch raises no error: the message just goes to the fallback or is dropped.
  struct Route {
    const char16_t* szSender;
    Handler pfn;
  };
  // pRoutes may be null as long as nRoutes is 0. That form serves types whose sender does not
  // matter, where pfnOther does all the work.
  struct TypeRoutes {
    const char16_t* szType;
    const Route* pRoutes;
    size_t nRoutes;
    // Runs for a sender without a route of its own.
    Handler pfnOther;
  };

  // Handlers may call this on every change without checking anything first. ShowPMIChangeReminder
  // itself ignores the call while the window is being created, while a new meeting ID is chosen,
  // or when a reminder is already up.
  static void Reminder(CDuiSettingWnd& w, CControlUI* pPanel, TNotifyUI& msg) {
    w.ShowPMIChangeReminder(pPanel, msg.pSender);
  }
  // Only the change reminder, in the panel the member holds.
  template <auto pPanel>
  static void ReminderIn(CDuiSettingWnd& w, TNotifyUI& msg) {
    // The template argument is a pointer to member, so the panel is looked up in the window at the
    // time of the call. The route tables can therefore be fixed at compile time, before any window
    // or panel exists.
    Reminder(w, w.*pPanel, msg);
  }

  // ---- click ----
  static void Continue(CDuiSettingWnd& w, TNotifyUI&) { w.OnOK(); }
  static void Cancel(CDuiSettingWnd& w, TNotifyUI&) { w.OnCancel(); }
  static void More(CDuiSettingWnd& w, TNotifyUI&) { w.ShowMoreOptionsAndFocus(true); }
  static void Less(CDuiSettingWnd& w, TNotifyUI&) {
    w.ShowMoreOptions(false);
    // Keyboard focus is handed to the opposite button, so that the user can expand the options
    // again from where they were folded.
    if (w.m_pBtnMore) {
      w.m_pBtnMore->SetFocus();
    }
  }
  static void DisablePmiWarningClose(CDuiSettingWnd& w, TNotifyUI&) {
    SetVisibleOf(w.m_pPanelDisablepmiWarning, false);
    // The flag covers the rest of this window's life, the registry value what comes after it.
    w.m_bWarning5280Closed = true;
    WriteNoteClosed(u"warning_5280");
  }
  // Nothing is written to the registry or to a flag here, so unlike the other notes this closing
  // is not remembered. The panel is hidden only if the passcode option group exists as well.
  static void SecurityWarningClose(CDuiSettingWnd& w, TNotifyUI&) {
    if (w.m_pPanelSecurityWarning && w.m_pGroupMeetingPasswordOption) {
      w.m_pPanelSecurityWarning->SetVisible(false);
      w.StartRelayoutTimer();
    }
  }
  static void EncryptionNoteClose(CDuiSettingWnd& w, TNotifyUI&) {
    if (w.m_pPanelEncryptionNote) {
      // Hiding the panel changes the height of the content, so the relayout timer is started with
      // it. The mark in the registry is written only when there was a panel to close.
      w.m_pPanelEncryptionNote->SetVisible(false);
      w.StartRelayoutTimer();
      WriteNoteClosed(u"encryption_notes");
    }
  }
  static void PrivateModeNoteClose(CDuiSettingWnd& w, TNotifyUI&) {
    if (w.m_pPanelPrivateModeNote) {
      w.m_pPanelPrivateModeNote->SetVisible(false);
      w.StartRelayoutTimer();
      WriteNoteClosed(u"private_mode_note");
    }
  }
  static void UsingWebSettingClose(CDuiSettingWnd& w, TNotifyUI&) {
    SetVisibleOf(w.m_pPanelUsingwebsettingWarning, false);
    w.m_bShowUsingWebSettingWarning = false;
    WriteNoteClosed(u"showUsingWebSettingWarning");
    w.StartRelayoutTimer();
  }
  // Lets a click on a separate text label act like a click on its check box. A disabled box stays
  // as it is. Passing true lets the change raise selectchanged, so Password or WaitingRoom runs as
  // it would for the box itself.
  static void Toggle(CCheckBoxUI* p) {
    if (p && p->IsEnabled()) {
      p->SetCheck(!p->GetCheck(), true);
    }
  }
  static void PwdLabel(CDuiSettingWnd& w, TNotifyUI&) { Toggle(w.m_pChkPassword); }
  static void WrLabel(CDuiSettingWnd& w, TNotifyUI&) { Toggle(w.m_pChkWaitingroom); }
  static void NoJbhWarningClose(CDuiSettingWnd& w, TNotifyUI&) {
    // Written before the panel is looked at, so the choice is kept even if the panel does not
    // exist.
    WriteNoteClosed(u"warning_waiting_room_not_show_again");
    if (w.m_pPanelWarningNoJbh) {
      w.m_pPanelWarningNoJbh->SetVisible(false);
      w.StartRelayoutTimer();
    }
  }
  static void ChangeDefaultSummaryTemplate(CDuiSettingWnd& w, TNotifyUI&) {
    w.OnChangeDefaultSummaryTemplate();
  }

  // ---- selectchanged ----
  static void HostVideoOff(CDuiSettingWnd& w, TNotifyUI& msg) {
    // Turning the host's video off also turns the attendees' video off. The IsSelected test is
    // needed because the option also reports when it loses the choice, and then the attendees'
    // setting must stay untouched. There is no such link in the other direction.
    if (w.m_pRadiobtnHostvideooff && w.m_pRadiobtnHostvideooff->IsSelected() &&
        w.m_pRadiobtnAttendeevideooff) {
      w.m_pRadiobtnAttendeevideooff->Selected(true, true);
    }
    Reminder(w, w.m_pPanelVideoChangeReminder, msg);
  }
  static void AttendeeVideoOn(CDuiSettingWnd& w, TNotifyUI& msg) {
    Reminder(w, w.m_pPanelVideoChangeReminder, msg);
    // The option hears its group's change when it loses the choice too: checking the box
    // chooses video off, and that must not uncheck the box again.
    if (w.m_pChkDisableParticipantVideo && w.m_pRadiobtnAttendeevideoon &&
        w.m_pRadiobtnAttendeevideoon->IsSelected()) {
      // The second argument is false so that clearing the box raises no notification of its own.
      // With true, DisableParticipantVideo would run in the middle of this change.
      w.m_pChkDisableParticipantVideo->SetCheck(false, false);
    }
  }
  static void DisableParticipantVideo(CDuiSettingWnd& w, TNotifyUI& msg) {
    Reminder(w, w.m_pPanelVideoChangeReminder, msg);
    CUserProfile* pHost = w.HostProfile();
    // Checking the box moves the attendees' choice to video off, unless the profile locks that
    // setting. Clearing the box leaves the choice where it is, since GetCheck is then false.
    if (w.m_pChkDisableParticipantVideo && w.m_pRadiobtnAttendeevideooff && pHost &&
        w.m_pChkDisableParticipantVideo->GetCheck() && !pHost->IsParticipantsVideoLocked()) {
      w.m_pRadiobtnAttendeevideooff->Selected(true, true);
    }
  }
  static void PublicEvent(CDuiSettingWnd& w, TNotifyUI&) {
    // The text shows only while the box is checked. If the box is missing the condition is false
    // and the text is hidden.
    SetVisibleOf(w.m_pTxtPublicEvent, w.m_pChkPublicEvent && w.m_pChkPublicEvent->GetCheck());
    w.SetOptionAccessibleState(w.m_pChkPublicEvent);
  }
  static void Encryption(CDuiSettingWnd& w, TNotifyUI& msg) {
    // The choice is applied before the security error is refreshed, so that the error is worked
    // out from the new encryption setting and not from the previous one.
    w.ApplyEncryptionChoice(w.m_pPanelEncryptionReminder, msg.pSender);
    w.UpdateSecurityError();
  }
  static void AutoRecord(CDuiSettingWnd& w, TNotifyUI& msg) {
    Reminder(w, w.m_pPanelAutoRecordReminder, msg);
    w.OnAutoRecordChanged();
  }
  static void RecordKind(CDuiSettingWnd& w, TNotifyUI& msg) {
    w.UpdateCloudRecordingWarning();
    Reminder(w, w.m_pPanelAutoRecordReminder, msg);
  }
  static void Assistant(CDuiSettingWnd& w, TNotifyUI& msg) {
    w.UpdateAssistantOptionStates(msg.pSender);
  }
  static void MeetingChat(CDuiSettingWnd& w, TNotifyUI& msg) {
    w.UpdateMeetingChatOptions(msg.pSender);
    w.UpdateOptionGroupHeight();
  }
  static void PrivateMode(CDuiSettingWnd& w, TNotifyUI& msg) {
    w.UpdatePrivateModeNote(msg.pSender);
  }
  static void WaitingRoomDefault(CDuiSettingWnd& w, TNotifyUI&) {
    // Both waiting room options lead here, so the state is read from the one that follows the
    // defaults and not from the sender. It does not matter which of the two reported. Without that
    // option the flag becomes false.
    w.m_bUseDefaultWaitingRoomOption =
        w.m_pFollowDefalutWrOptions && w.m_pFollowDefalutWrOptions->IsSelected();
    w.UpdateWaitingRoomUserOptions();
  }
  static void Password(CDuiSettingWnd& w, TNotifyUI& msg) {
    // The parts that depend on the passcode box are brought up to date first. The reminder comes
    // last because it often does nothing, and none of the updates may hang on it.
    w.SetOptionAccessibleState(w.m_pChkPassword);
    w.UpdatePasscodeHelp();
    w.OnPasscodeChanged();
    w.UpdateSecurityError();
    Reminder(w, w.m_pPanelMeetingpasswordChangeReminder, msg);
  }
  static void AudioChoice(CDuiSettingWnd& w, TNotifyUI& msg) {
    // Five sender names share this handler, so the sender is passed on to tell which audio option
    // changed. The cast gives null if the control is not an option.
    w.OnAudioOptionChanged(dynamic_cast<COptionUI*>(msg.pSender));
    Reminder(w, w.m_pPanelAudioChangeReminder, msg);
  }
  static void SignedInUsers(CDuiSettingWnd& w, TNotifyUI& msg) {
    w.UpdateSecurityError();
    w.OnSignedInUsersChanged();
    Reminder(w, w.m_pPanelSignedinuserReminder, msg);
  }
  static void JoinBeforeHost(CDuiSettingWnd& w, TNotifyUI& msg) {
    Reminder(w, w.m_pPanelJoinbeforehostReminder, msg);
    w.ApplyPmiPasscodeRule();
  }
  static void WaitingRoom(CDuiSettingWnd& w, TNotifyUI& msg) {
    w.UpdateSecurityError();
    Reminder(w, w.m_pPanelMeetingpasswordChangeReminder, msg);
    w.OnWaitingRoomChanged();
  }
  static void WaitingRoomAdmit(CDuiSettingWnd& w, TNotifyUI& msg) {
    Reminder(w, w.m_pPanelMeetingpasswordChangeReminder, msg);
    w.OnWaitingRoomAdmitChanged();
  }
  static void ApproveOrBlock(CDuiSettingWnd& w, TNotifyUI& msg) {
    // In this handler the reminder is offered only when the box has just been cleared.
    // OnApproveOrBlockChanged runs for both directions.
    if (w.m_pChkApproveOrBlock && !w.m_pChkApproveOrBlock->GetCheck()) {
      Reminder(w, w.m_pPanelAllowdenyRegionReminder, msg);
    }
    w.OnApproveOrBlockChanged();
  }
  static void AdditionalDcRegions(CDuiSettingWnd& w, TNotifyUI& msg) {
    Reminder(w, w.m_pPanelDcReminder, msg);
    if (w.m_pChkAdditionalDcRegions && w.m_pPanelUncheckedDcList && w.m_pLbCheckDcNote) {
      w.SetOptionAccessibleState(w.m_pChkAdditionalDcRegions);
      const bool bChecked = w.m_pChkAdditionalDcRegions->GetCheck();
      w.m_pPanelUncheckedDcList->SetVisible(bChecked);
      // Clearing the box hides the note together with the list. Checking it brings back the list
      // alone; whether the note is due is not decided here.
      if (!bChecked) {
        w.m_pLbCheckDcNote->SetVisible(false);
      }
      // The group's height has to be worked out after the visibility changes above, otherwise it
      // would still be that of the old content.
      w.UpdateOptionGroupHeight();
      w.StartRelayoutTimer();
    }
    // Boxes also change while the window is being filled, and this counter is nonzero during that
    // time. Conflicts with the dial-in countries are checked only for changes that come later.
    // RegionRow applies the same test.
    if (g_nCreatingSettingWnd == 0) {
      w.CheckDialInConflicts(w.m_pChkAdditionalDcRegions);
    }
  }
  static void UnmuteAll(CDuiSettingWnd& w, TNotifyUI& msg) {
    Reminder(w, w.m_pPanelUnmuteallReminder, msg);
    if (w.m_pChkModeratedUnmute && w.m_pChkUnmuteAll) {
      // This handler and ModeratedUnmute lock each other's box: checking one disables the other,
      // clearing it enables the other again. The user therefore cannot check the second while the
      // first is on.
      w.m_pChkModeratedUnmute->SetEnabled(!w.m_pChkUnmuteAll->GetCheck());
    }
  }
  static void ModeratedUnmute(CDuiSettingWnd& w, TNotifyUI& msg) {
    Reminder(w, w.m_pPanelUnmuteallReminder, msg);
    if (w.m_pChkModeratedUnmute && w.m_pChkUnmuteAll) {
      w.m_pChkUnmuteAll->SetEnabled(!w.m_pChkModeratedUnmute->GetCheck());
    }
  }
  // The two options report one change each; the one now selected stands for both.
  static void MeetingIdChoice(CDuiSettingWnd& w, TNotifyUI& msg) {
    const auto* p = dynamic_cast<COptionUI*>(msg.pSender);
    if (p && p->IsSelected()) {
      w.OnMeetingIdChoiceChanged();
    }
  }
  // The number is stored only for the option that is now selected. Going from all users to users
  // of the same organisation, the first option reports as unselected and is skipped, while the
  // second sets the member to 2. Without the test the result would depend on the order of the two
  // reports.
  static void CmcUserType(CDuiSettingWnd& w, TNotifyUI& msg, int nType) {
    const auto* p = dynamic_cast<COptionUI*>(msg.pSender);
    if (p && p->IsSelected()) {
      w.m_nCMCSupportUserType = nType;
    }
  }
  static void CmcAll(CDuiSettingWnd& w, TNotifyUI& msg) { CmcUserType(w, msg, 3); }
  static void CmcSameOrgUsers(CDuiSettingWnd& w, TNotifyUI& msg) { CmcUserType(w, msg, 2); }
  static void CmcSameOrgInvitees(CDuiSettingWnd& w, TNotifyUI& msg) { CmcUserType(w, msg, 1); }
  static void Qa(CDuiSettingWnd& w, TNotifyUI& msg) {
    // A disabled box does not write its state into the member, which keeps its earlier value. The
    // reminder is still offered in that case.
    if (w.m_pChkQa && w.m_pChkQa->IsEnabled()) {
      w.m_bEnableMeetingQA = w.m_pChkQa->GetCheck();
    }
    Reminder(w, w.m_pPanelQaReminder, msg);
  }
  // The check box of a data-centre region row.
  static void RegionRow(CDuiSettingWnd& w, TNotifyUI& msg) {
    // Rows are recognised by the pointer of their check box, as this is the fallback for senders
    // whose names are not in the table. A control that belongs to no row falls out of the loop
    // without effect.
    for (const CDuiSettingWnd::DataCenterRegionRow& row : w.m_vecDataCenterRows) {
      if (row.pCheck == msg.pSender) {
        Reminder(w, w.m_pPanelDcReminder, msg);
        w.CheckDataCenterSelection();
        if (g_nCreatingSettingWnd == 0) {
          w.CheckDialInConflicts(w.m_pChkAdditionalDcRegions);
        }
        return;
      }
    }
  }

  // ---- textchanged ----
  static void PwdText(CDuiSettingWnd& w, TNotifyUI& msg) {
    // Open reason 2 means the window came up showing a passcode error. The first edit hides that
    // message and sets the label back to string 5266; the reason then becomes 0, so later edits
    // skip this block.
    if (w.m_nOpenReason == 2) {
      if (w.m_pLbPwderrInfo) {
        w.m_pLbPwderrInfo->SetVisible(false);
        SetTextOf(w.m_pLbPwderrInfo, 5266);
      }
      w.m_nOpenReason = 0;
    }
    w.UpdatePasscodeHelp();
    w.UpdateContinueButton();
    // Goes through the variant that compares the text with the stored passcode, so typing the old
    // passcode again does not raise the reminder.
    w.ShowPasscodeChangeReminder(w.m_pPanelMeetingpasswordChangeReminder, msg.pSender);
  }
  static void OutsideAudioText(CDuiSettingWnd& w, TNotifyUI& msg) {
    w.UpdateContinueButton();
    Reminder(w, w.m_pPanelAudioChangeReminder, msg);
  }
  static void OtherText(CDuiSettingWnd& w, TNotifyUI& msg) {
    if (w.m_pAltHostInput && msg.pSender == w.m_pAltHostInput) {
      // False means the user may still be typing: an address at the very end of the text stays in
      // the box until a separator follows it.
      w.ParseAlternateHostInput(false);
      w.UpdateContinueButton();
      Reminder(w, w.m_pPanelAlternatehostReminder, msg);
    } else if (CTrackingFieldItem* pRow = w.FindTrackingRow(msg.pSender)) {
      w.OnTrackingFieldTextChanged(*pRow, msg.pSender);
    }
  }

  // ---- link ----
  static void CountrySelect(CDuiSettingWnd& w, TNotifyUI&) { w.ShowSelectCountriesWnd(); }
  static void NeedUpgrade(CDuiSettingWnd& w, TNotifyUI& msg) {
    w.OpenControlLink(msg.pSender, u"Upgrade link is empty");
  }
  static void PublicEventLink(CDuiSettingWnd& w, TNotifyUI& msg) {
    w.OpenControlLink(msg.pSender, u"Public event link is empty");
  }
  // False opens the editor for ordinary editing. WindowInit passes true to show it together with
  // an error text.
  static void DomainEdit(CDuiSettingWnd& w, TNotifyUI&) { w.ShowEditDomainsWnd(false); }
  static void RegionEdit(CDuiSettingWnd& w, TNotifyUI&) { w.ShowAllowDenyCountryWnd(false); }
  // The address is a constant of this code and not taken from the control, so it does not go
  // through OpenControlLink and its check of the target.
  static void EncryptionNote(CDuiSettingWnd&, TNotifyUI&) {
    OpenByType(kOpenWebUrl, W(kEncryptionArticleUrl));
  }
  static void ChangeSettingLink(CDuiSettingWnd& w, TNotifyUI& msg) {
    w.OpenControlLink(msg.pSender, u"Change Setting link is empty");
  }
  static void TemplateLink(CDuiSettingWnd& w, TNotifyUI& msg) {
    w.OpenControlLink(msg.pSender, u"meeting template link is empty");
  }
  static void DcConflictLink(CDuiSettingWnd& w, TNotifyUI& msg) {
    // A null text means that an empty link is passed over without a log entry.
    w.OpenControlLink(msg.pSender, nullptr);
  }
  static void CmrLink(CDuiSettingWnd& w, TNotifyUI& msg) {
    w.OpenControlLink(msg.pSender, u"cmr setting link is empty");
  }
  static void NoJbhLink(CDuiSettingWnd& w, TNotifyUI& msg) {
    w.OpenControlLink(msg.pSender, u"NoJBH link is empty");
  }
  static void OtherLink(CDuiSettingWnd& w, TNotifyUI& msg) {
    // The reminder is created at run time, so its label is recognised by pointer. With no reminder
    // up, the first test stops before the pointer is used.
    if (w.m_pChangeReminder && msg.pSender == w.m_pChangeReminder->GetTextLabel()) {
      w.OnChangeReminderLink();
    }
  }

  // ---- the other types ----
  static void AltHostValue(CDuiSettingWnd& w, TNotifyUI&) { w.RelayoutNow(); }
  static void SummaryBeforeDropdown(CDuiSettingWnd& w, TNotifyUI&) {
    w.EnsureMeetingSummaryTemplateListLoaded(true);
  }
  static void SummaryChosen(CDuiSettingWnd& w, TNotifyUI&) { w.OnMeetingSummaryTemplateChosen(); }
  static void JbhTimeClosed(CDuiSettingWnd& w, TNotifyUI&) {
    w.UpdateJoinBeforeHostAccessibility();
  }
  static void AuthListClosed(CDuiSettingWnd& w, TNotifyUI&) { w.OnAuthListClosed(); }
  static void ScheduleForClosed(CDuiSettingWnd& w, TNotifyUI&) { w.OnScheduleForChosen(); }
  static void MeetingTemplateClosed(CDuiSettingWnd& w, TNotifyUI&) { w.OnMeetingTemplateChosen(); }
  static void OtherDropdownClosed(CDuiSettingWnd& w, TNotifyUI& msg) {
    // Combos of tracking fields have no entry in the table and are found through their row. A
    // combo without a row is ignored.
    if (CTrackingFieldItem* pRow = w.FindTrackingRow(msg.pSender)) {
      w.OnTrackingFieldComboClosed(*pRow);
    }
  }
  static void AutoAdmitTimeClosed(CDuiSettingWnd& w, TNotifyUI&) {
    w.ApplyPmiPasscodeRule();
    w.UpdateContinueButton();
  }
  static void ManualAdmitTimeClosed(CDuiSettingWnd& w, TNotifyUI& msg) {
    Reminder(w, w.m_pPanelMeetingpasswordChangeReminder, msg);
    w.ApplyPmiPasscodeRule();
    w.UpdateContinueButton();
  }
  static void WrUserOptionClosed(CDuiSettingWnd& w, TNotifyUI&) {
    w.OnWaitingRoomUserOptionChosen();
  }
  static void SummaryFocus(CDuiSettingWnd& w, TNotifyUI&) {
    w.EnsureMeetingSummaryTemplateListLoaded(false);
  }
  static void ShowToolTip(CDuiSettingWnd& w, TNotifyUI& msg) {
    if (w.m_pPM) {
      w.m_pPM->ShowToolTip(msg.pSender);
    }
  }
  static void HideToolTip(CDuiSettingWnd& w, TNotifyUI& msg) {
    if (w.m_pPM) {
      w.m_pPM->HideToolTip(msg.pSender);
    }
  }
  // Blanks the extra text attached to the control's accessible name once it receives focus.
  // Senders without an accessibility object are skipped.
  static void ClearSuffix(CDuiSettingWnd&, TNotifyUI& msg) {
    if (CAccProxyObject* pAcc = msg.pSender ? msg.pSender->GetAccObject() : nullptr) {
      pAcc->SetSuffix(u"");
    }
  }
  static void WindowInit(CDuiSettingWnd& w, TNotifyUI&) {
    // Open reason 5 means that the allowed domains were the trouble, so their editor opens in
    // error mode as soon as the window is initialised.
    if (w.m_nOpenReason == 5) {
      w.ShowEditDomainsWnd(true);
    }
  }
  // The names of the two admission options carry their combo's choice.
  static void QueryAccName(CDuiSettingWnd& w, TNotifyUI& msg) {
    // For this type lParam carries the address of the string to fill in, so the handler answers by
    // writing through it. For senders not handled below the string stays untouched and keeps what
    // the asker put there.
    auto* pName = reinterpret_cast<CDuiString*>(msg.lParam);
    if (!pName || !msg.pSender) {
      return;
    }
    // With an option text of "Admit after" and a combo showing "5 minutes" the name becomes "Admit
    // after 5 minutes". If the combo is missing, neither branch applies and the name is left
    // alone.
    if (msg.pSender == w.m_pRadiobtnWrAutoAdmit && w.m_pComboWrAutoTime) {
      *pName = msg.pSender->GetText() + u" " + w.m_pComboWrAutoTime->GetText();
    } else if (msg.pSender == w.m_pRadiobtnWrManualAdmit) {
      *pName = msg.pSender->GetText();
      // Here the combo's choice is added only while the combo can be seen; otherwise the name is
      // the option's text alone.
      if (IsVisibleOf(w.m_pComboWrManaulTime)) {
        *pName += u" ";
        *pName += w.m_pComboWrManaulTime->GetText();
      }
    }
  }

  // Dispatch takes the first entry whose name fits, so each name should stand once per table.
  // Click has no fallback, which means that a new button does nothing until it gets a line here.
  static constexpr Route kClick[] = {
      {u"btn_continue", Continue},
      {u"btn_cancel", Cancel},
      {u"btn_more", More},
      {u"btn_less", Less},
      {u"selectedbox_alternatehost", ReminderIn<&CDuiSettingWnd::m_pPanelAlternatehostReminder>},
      {u"icon_disablepmi_warning_close", DisablePmiWarningClose},
      {u"btn_security_warning_close", SecurityWarningClose},
      {u"btn_encryption_note_close", EncryptionNoteClose},
      {u"btn_private_mode_note_close", PrivateModeNoteClose},
      {u"icon_using_web_setting_warning_close", UsingWebSettingClose},
      {u"lb_pwd_Embedded", PwdLabel},
      {u"lb_wr_Embedded", WrLabel},
      {u"icon_nojbh_warning_close", NoJbhWarningClose},
      {u"btn_change_default_summary_template", ChangeDefaultSummaryTemplate},
  };
  // A sender listed here gets its own handler and nothing else; RegionRow sees only names that are
  // missing. Several options point at one panel, for example the three video choices that just
  // raise the video reminder or are tied to it, because only one reminder exists at a time.
  static constexpr Route kSelectChanged[] = {
      {u"chk_password", Password},
      {u"radiobtn_hostvideooff", HostVideoOff},
      {u"radiobtn_hostvideoon", ReminderIn<&CDuiSettingWnd::m_pPanelVideoChangeReminder>},
      {u"radiobtn_attendeevideooff", ReminderIn<&CDuiSettingWnd::m_pPanelVideoChangeReminder>},
      {u"radiobtn_audio_telephony", AudioChoice},
      {u"radiobtn_audio_both", AudioChoice},
      {u"radiobtn_audio_voip", AudioChoice},
      {u"radiobtn_audio_3rd", AudioChoice},
      {u"radiotsp_audio_telephony", AudioChoice},
      {u"new_meetingid", MeetingIdChoice},
      {u"personal_meetingid", MeetingIdChoice},
      {u"chk_signedinuser", SignedInUsers},
      {u"chk_auto_record", AutoRecord},
      {u"radiobtn_local_record", RecordKind},
      {u"radiobtn_cloud_record", RecordKind},
      {u"chk_joinbeforehost", JoinBeforeHost},
      {u"chk_publicEvent", PublicEvent},
      {u"chk_muteuponentry", ReminderIn<&CDuiSettingWnd::m_pPanelMuteuponentryReminder>},
      {u"chk_audiowatermark", ReminderIn<&CDuiSettingWnd::m_pPanelAudiowatermarkReminder>},
      {u"chk_watermark", ReminderIn<&CDuiSettingWnd::m_pPanelWatermarkReminder>},
      {u"chk_waitingroom", WaitingRoom},
      {u"follow_defalut_wr_options", WaitingRoomDefault},
      {u"select_wr_user_options", WaitingRoomDefault},
      {u"chk_additional_dc_regions", AdditionalDcRegions},
      {u"chk_unmute_all", UnmuteAll},
      {u"chk_moderated_unmute", ModeratedUnmute},
      {u"enhanced_encryption", Encryption},
      {u"end_to_end_encryption", Encryption},
      {u"chk_approve_or_block", ApproveOrBlock},
      {u"chk_cohost_launch_poll", ReminderIn<&CDuiSettingWnd::m_pPanelAlternatehostReminder>},
      {u"chk_focus_mode", ReminderIn<&CDuiSettingWnd::m_pPanelChkFocusModeReminder>},
      {u"chk_disableParticipantVideo", DisableParticipantVideo},
      {u"radiobtn_attendeevideoon", AttendeeVideoOn},
      {u"chk_reduceBitRateForAudio", ReminderIn<&CDuiSettingWnd::m_pPanelAudioChangeReminder>},
      {u"radiobtn_wr_auto_admit", WaitingRoomAdmit},
      {u"radiobtn_wr_manual_admit", WaitingRoomAdmit},
      {u"chk_auto_add_all_users", CmcAll},
      {u"chk_auto_add_same_org_users", CmcSameOrgUsers},
      {u"chk_auto_add_same_org_invitees", CmcSameOrgInvitees},
      {u"chk_qa", Qa},
      {u"chk_auto_meeting_aihm", Assistant},
      {u"chk_auto_meeting_summary", Assistant},
      {u"chk_auto_meeting_query", Assistant},
      {u"chk_invitees", MeetingChat},
      {u"chk_private_mode", PrivateMode},
  };
  // The alternate-host input and the tracking fields are left out on purpose of this table's
  // scheme: OtherText finds them by pointer.
  static constexpr Route kTextChanged[] = {
      {u"edit_pwd", PwdText},
      {u"edit_3rdPartyAudio", OutsideAudioText},
  };
  static constexpr Route kLink[] = {
      {u"link_country_select", CountrySelect},   {u"lb_needUpgrade", NeedUpgrade},
      {u"txt_publicEvent", PublicEventLink},     {u"link_domain_edit", DomainEdit},
      {u"text_encryption_note", EncryptionNote}, {u"lb_change_setting_link", ChangeSettingLink},
      {u"link_viewtemplate", TemplateLink},      {u"lb_dc_conflict_warning", DcConflictLink},
      {u"txt_opensource", TemplateLink},         {u"lb_warning_cmr_overused", CmrLink},
      {u"lb_warning_no_jbh", NoJbhLink},         {u"link_ab_country_edit", RegionEdit},
  };
  static constexpr Route kValueChanged[] = {{u"selectedbox_alternatehost", AltHostValue}};
  static constexpr Route kBeforeDropdown[] = {
      {u"combo_meeting_summary_template", SummaryBeforeDropdown}};
  static constexpr Route kDropdownClosed[] = {
      {u"combo_schedulefor", ScheduleForClosed},
      {u"combo_jbhtime", JbhTimeClosed},
      {u"combo_authlist", AuthListClosed},
      {u"combo_meetingtemplate", MeetingTemplateClosed},
      {u"combo_meeting_summary_template", SummaryChosen},
      {u"combo_wr_auto_time", AutoAdmitTimeClosed},
      {u"combo_wr_manaul_time", ManualAdmitTimeClosed},
      {u"combo_wr_user_options", WrUserOptionClosed},
  };
  // SummaryChosen is also routed from cmb_dropdown_closed. A pick that raises both notifications
  // runs it twice, so it has to bear being repeated for the same choice.
  static constexpr Route kItemSelect[] = {{u"combo_meeting_summary_template", SummaryChosen}};
  static constexpr Route kSetFocus[] = {
      {u"lb_passwordhelp", ShowToolTip},
      {u"tooltip_enhanced_encryption", ShowToolTip},
      {u"tooltip_end_to_end_encryption", ShowToolTip},
      {u"combo_meeting_summary_template", SummaryFocus},
      {u"chk_password", ClearSuffix},
      {u"chk_signedinuser", ClearSuffix},
      {u"chk_auto_record", ClearSuffix},
      {u"chk_publicEvent", ClearSuffix},
      {u"radiobtn_audio_telephony", ClearSuffix},
      {u"radiobtn_audio_voip", ClearSuffix},
      {u"radiobtn_audio_both", ClearSuffix},
      {u"radiobtn_audio_3rd", ClearSuffix},
      {u"chk_additional_dc_regions", ClearSuffix},
  };
  static constexpr Route kKillFocus[] = {{u"lb_passwordhelp", HideToolTip}};

  // Each type stands once, since Dispatch stops at the first that fits; a second entry for the
  // same type would never be reached. A null last field means that senders without a route are
  // ignored.
  static constexpr TypeRoutes kTypes[] = {
      {u"click", kClick, std::size(kClick), nullptr},
      {u"selectchanged", kSelectChanged, std::size(kSelectChanged), RegionRow},
      {u"textchanged", kTextChanged, std::size(kTextChanged), OtherText},
      {u"link", kLink, std::size(kLink), OtherLink},
      {u"valuechanged", kValueChanged, std::size(kValueChanged), nullptr},
      {u"cmb_before_dropdown", kBeforeDropdown, std::size(kBeforeDropdown), nullptr},
      {u"cmb_dropdown_closed", kDropdownClosed, std::size(kDropdownClosed), OtherDropdownClosed},
      {u"itemselect", kItemSelect, std::size(kItemSelect), nullptr},
      {u"setfocus", kSetFocus, std::size(kSetFocus), nullptr},
      {u"windowinit", nullptr, 0, WindowInit},
      {u"query_acc_name", nullptr, 0, QueryAccName},
      {u"killfocus", kKillFocus, std::size(kKillFocus), nullptr},
  };

  // Runs at most one handler per notification: first the type is looked up, then the sender's name
  // within that type, then the fallback. A selectchanged from chk_qa runs Qa alone, while one from
  // a region row's box finds no name and goes to RegionRow. Types not in the table have no effect.
  static void Dispatch(CDuiSettingWnd& w, TNotifyUI& msg) {
    for (const TypeRoutes& type : kTypes) {
      if (msg.sType != type.szType) {
        continue;
      }
      for (size_t i = 0; i < type.nRoutes; ++i) {
        if (IsNamed(msg.pSender, type.pRoutes[i].szSender)) {
          type.pRoutes[i].pfn(w, msg);
          return;
        }
      }
      if (type.pfnOther) {
        type.pfnOther(w, msg);
      }
      return;
    }
  }
};

void CDuiSettingWnd::Notify(TNotifyUI& msg) {
  CSettingWndEvents::Dispatch(*this, msg);
}

// ---- Change reminder ----

void CDuiSettingWnd::ShowPMIChangeReminder(CControlUI* pPanel, CControlUI* pControl) {
  CAutoFunTrace trace(u"CDuiSettingWnd::ShowPMIChangeReminder");
  auto* pContainer = dynamic_cast<CContainerUI*>(pPanel);
  // Only one reminder can exist, so the first changed option keeps it until
  // RemovePMIChangeReminder clears the member. With a new meeting ID selected the personal meeting
  // is not being changed, and there is nothing to remind of. The cast also catches a null panel.
  if (g_nCreatingSettingWnd != 0 || !pContainer || !pControl || m_pChangeReminder ||
      (m_pNewMeetingid && m_pNewMeetingid->IsSelected())) {
    return;
  }
  // Once added, the reminder belongs to the panel's container. The member is only a borrowed
  // pointer and must be cleared whenever the panel is emptied.
  m_pChangeReminder = new CPMIChangeReminder(m_pPM, this, pPanel, pControl);
  pContainer->Add(m_pChangeReminder);
  pPanel->SetVisible(true);
  if (CControlUI* pLabel = m_pChangeReminder->GetTextLabel()) {
    if (CAccProxyObject* pAcc = pLabel->GetAccObject()) {
      // The label's text contains markup for its link. The accessible name gets the text without
      // it, so that a screen reader does not read out the tags.
      pAcc->SetDisplayName(WithoutMarkup(W(pLabel->GetText().GetData())).c_str());
    }
  }
  UpdateOptionGroupHeight();
  StartRelayoutTimer();
}

void CDuiSettingWnd::ShowPasscodeChangeReminder(CControlUI* pPanel, CControlUI* pControl) {
  // Editing the passcode and then restoring it gives equal strings and no new reminder. One that
  // is already up is not taken down here.
  if (m_pEditPwd && W(m_pEditPwd->GetText().GetData()) != m_strMeetingPassword) {
    ShowPMIChangeReminder(pPanel, pControl);
  }
}

void CDuiSettingWnd::RemovePMIChangeReminder() {
  CAutoFunTrace trace(u"CDuiSettingWnd::RemovePMIChangeReminder");
  if (!m_pChangeReminder) {
    return;
  }
  // The panel is asked of the reminder itself, so this works for whichever panel it was put into.
  // It has to happen before RemoveAll, which destroys the reminder.
  if (auto* pPanel = dynamic_cast<CContainerUI*>(m_pChangeReminder->GetPanel())) {
    pPanel->SetVisible(false);
    pPanel->SetFixedHeight(0);
    // Empties the whole panel and not just the reminder, so a reminder panel must not hold other
    // controls that are meant to stay.
    pPanel->RemoveAll();
  }
  // Besides avoiding a dangling pointer, the null lets ShowPMIChangeReminder create the next
  // reminder.
  m_pChangeReminder = nullptr;
}

void CDuiSettingWnd::OnChangeReminderLink() {
  CAutoFunTrace trace(u"CDuiSettingWnd::OnChangeReminderLink");
  // Back to the personal meeting's own settings.
  CControlUI* pOption = m_pChangeReminder ? m_pChangeReminder->GetOption() : nullptr;
  // The option was fetched above because the reminder that knows it is gone after the removal.
  // Focus then goes to that option, as the link the user clicked no longer exists.
  OnMeetingIdChoiceChanged();
  RemovePMIChangeReminder();
  if (pOption) {
    pOption->SetFocus();
  }
  UpdateSecurityError();
}

void CDuiSettingWnd::OnPwdValidate() {
  StartRelayoutTimer();
}

// ---- Links ----

void CDuiSettingWnd::OpenControlLink(CControlUI* pControl, const char16_t* szEmptyLog) {
  CAutoFunTrace trace(u"CDuiSettingWnd::OpenControlLink");
  auto* pText = dynamic_cast<CTextUI*>(pControl);
  // Only the first link of the text is used. A control that is not a text, or a text without a
  // link, ends the call without a log entry.
  const CDuiString* pLink = pText ? pText->GetLinkContent(0) : nullptr;
  if (!pLink) {
    return;
  }
  // Trimmed before the test, so a link made up of blanks counts as empty.
  const W strLink = W(pLink->GetData()).Trim();
  if (strLink.IsEmpty()) {
    if (szEmptyLog) {
      CONSOLE_LOG(0) << szEmptyLog;
    }
    return;
  }
  // The targets come from the account's profile: only the service's own pages are opened.
  if (!CUserProfile::IsAllowedWebLink(strLink)) {
    // The entry says that a link was refused but leaves out its address.
    CONSOLE_LOG(0) << u"CDuiSettingWnd::OpenControlLink refused a link of another site";
    return;
  }
  OpenByType(kOpenWebUrl, strLink);
}

// ---- Alternate hosts ----

void CDuiSettingWnd::ParseAlternateHostInput(bool bFinal) {
  CAutoFunTrace trace(u"CDuiSettingWnd::ParseAlternateHostInput");
  if (!m_pSelectedboxAlternatehost || !m_pAltHostInput || !IsAlternateHostSupported()) {
    return;
  }
  W strText(m_pAltHostInput->GetText().GetData());
  const size_t nBefore = strText.GetLength();
  strText.TrimRight(u";");
  strText.TrimRight(u" \t");
  const bool bCut = strText.GetLength() != nBefore;
  // The pieces are copies, so cutting addresses out of strText below does not disturb the loop.
  // There is at least one piece, as an empty text gives a single empty one.
  std::vector<W> vecPieces;
  size_t nStart = 0;
  while (true) {
    const size_t nSemi = strText.find(u';', nStart);
    vecPieces.emplace_back(strText.substr(nStart, nSemi == W::npos ? W::npos : nSemi - nStart));
    if (nSemi == W::npos) {
      break;
    }
    nStart = nSemi + 1;
  }
  for (size_t i = 0; i < vecPieces.size(); ++i) {
    W strPiece = vecPieces[i];
    strPiece.Trim(u" \t");
    const bool bLast = i + 1 == vecPieces.size();
    if ((bLast && !bCut && !bFinal) || strPiece.IsEmpty() || !IsValidEmailAddress(strPiece)) {
      continue;
    }
    // Collected anew for each piece, so that an address given twice in one input meets the chip
    // its first occurrence made. The comparison ignores case. A known address gets no second chip
    // but is still taken out of the text.
    std::vector<W> vecChips;
    CollectAlternateHostEmails(vecChips);
    bool bKnown = false;
    for (const W& e : vecChips) {
      bKnown = bKnown || e.CompareNoCase(strPiece) == 0;
    }
    if (!bKnown) {
      AddAlternateHostChip(strPiece);
    }
    for (size_t nAt = strText.find(strPiece.c_str()); nAt != W::npos;
         nAt = strText.find(strPiece.c_str())) {
      strText.erase(nAt, strPiece.GetLength());
    }
    strText.TrimLeft(u"; \t");
  }
  m_pAltHostInput->SetText(strText.c_str());
}

void CDuiSettingWnd::RememberAlternateHosts(const std::vector<W>& vecEmails) {
  CAutoFunTrace trace(u"CDuiSettingWnd::RememberAlternateHosts");
  if (!g_pGlobalInfo) {
    return;
  }
  std::vector<AlternateHost> vecHosts;
  for (const W& strEmail : vecEmails) {
    // The display name comes first and the address second. An empty input still reaches
    // SetAlternateHosts, as an empty list.
    vecHosts.emplace_back(GetAlternateHostDisplayName(strEmail), strEmail);
  }
  g_pGlobalInfo->SetAlternateHosts(vecHosts);
}

// ---- Editors ----

void CDuiSettingWnd::ShowEditDomainsWnd(bool bErrorMode) {
  CAutoFunTrace trace(u"CDuiSettingWnd::ShowEditDomainsWnd");
  // An editor already on screen is left alone, since filling it again would overwrite what the
  // user is typing.
  if (m_pEditDomainsWnd && m_pEditDomainsWnd->IsWindow() && m_pEditDomainsWnd->IsWindowVisible()) {
    return;
  }
  const MeetingAuthOption* pAuth = GetSelectedAuthOptionData();
  // The object is created once and kept for later calls. Without a selected authentication option
  // there is no domain list to start from, so a first call ends here.
  if (!m_pEditDomainsWnd && pAuth) {
    m_pEditDomainsWnd = std::make_unique<CEditDomainsWnd>(pAuth->authDomain, this);
  }
  if (!m_pEditDomainsWnd) {
    return;
  }
  // The object can outlive its window, so the window is created again if it is gone. Size and
  // position are 0 because CenterWindow places it later.
  if (!m_pEditDomainsWnd->IsWindow()) {
    m_pEditDomainsWnd->Create(m_hWnd, LoadResStringEx(5250), kEditorStyle, WS_EX_WINDOWEDGE, 0, 0,
                              0, 0);
  }
  CUserProfile* pHost = HostProfile();
  if (!pHost || !m_pEditDomainsWnd->IsWindow()) {
    return;
  }
  // Filled on each showing, because the kept editor may still hold the domains of another
  // authentication option.
  if (pAuth) {
    m_pEditDomainsWnd->SetData(m_hostInfo.hostId, pAuth->authDomain, pHost->UserOption4Bit20(),
                               bErrorMode);
  }
  if (bErrorMode) {
    m_pEditDomainsWnd->SetErrorText(m_strReasonText);
  }
  m_pEditDomainsWnd->CenterWindow(m_hWnd);
  m_pEditDomainsWnd->ShowWindow(SW_SHOW);
}

void CDuiSettingWnd::ShowSelectCountriesWnd() {
  CAutoFunTrace trace(u"CDuiSettingWnd::ShowSelectCountriesWnd");
  if (m_pSelectCountriesWnd && m_pSelectCountriesWnd->IsWindow() &&
      m_pSelectCountriesWnd->IsWindowVisible()) {
    return;
  }
  if (!m_pSelectCountriesWnd) {
    // The editor receives the address of this member, not of a local, so the copy must be made
    // before the editor and stay in place while the editor lives.
    m_countryCatalogue = m_mapCountryCodeToName;
    m_pSelectCountriesWnd = std::make_unique<CSelectCountries>(&m_countryCatalogue, this);
  }
  if (!m_pSelectCountriesWnd->IsWindow()) {
    m_pSelectCountriesWnd->Create(m_hWnd, LoadResStringEx(5142), kEditorStyle, WS_EX_WINDOWEDGE, 0,
                                  0, 0, 0);
  }
  if (!m_pSelectCountriesWnd->IsWindow()) {
    return;
  }
  // Built anew on each showing from m_dialinCountry, which changes only when
  // OnCountrySelectionDone stores a result, as far as the editor is concerned. The editor thus
  // opens with the last accepted selection.
  TelephonyCountries data;
  data.vecAvailable = m_dialinCountry.allCountries;
  data.vecSelected = m_dialinCountry.selectedCountries;
  data.bTollFree = m_dialinCountry.includedTollfree;
  data.bTollFreeOffered = m_dialinCountry.enableIncludeTollFree;
  m_pSelectCountriesWnd->SetData(data);
  m_pSelectCountriesWnd->CenterWindow(m_hWnd);
  m_pSelectCountriesWnd->ShowWindow(SW_SHOW);
}

void CDuiSettingWnd::OnCountrySelectionDone(const std::vector<W>& vecCodes, bool bTollFree) {
  CAutoFunTrace trace(u"CDuiSettingWnd::OnCountrySelectionDone");
  // The order of the codes does not count. From {US, DE} to {DE, US} the sizes match and both old
  // codes are found, so nothing changed; with {US, FR} the size is equal but DE is missing, which
  // counts as a change.
  bool bChanged = vecCodes.size() != m_dialinCountry.selectedCountries.size();
  for (const W& strOld : m_dialinCountry.selectedCountries) {
    bool bFound = false;
    for (const W& strNew : vecCodes) {
      bFound = bFound || strNew == strOld;
    }
    bChanged = bChanged || !bFound;
  }
  // The comparison has to come before the assignments below, which overwrite the old selection.
  if (bChanged) {
    ShowPMIChangeReminder(m_pPanelAudioChangeReminder, m_pLinkCountrySelect);
  }
  m_dialinCountry.selectedCountries = vecCodes;
  m_dialinCountry.includedTollfree = bTollFree;
  UpdateDialInCountrySelector(true);
  UpdateContinueButton();
}

void CDuiSettingWnd::OnDomainsEditDone(const W& strDomains) {
  CAutoFunTrace trace(u"CDuiSettingWnd::OnDomainsEditDone");
  CControlUI* pItem =
      m_pComboAuthList ? m_pComboAuthList->GetItemAt(m_pComboAuthList->GetCurSel()) : nullptr;
  // The item's tag holds the address of its MeetingAuthOption, so the new domains are written into
  // the option itself and not into a copy. Any other use of the tag would break this cast. No item
  // or a zero tag ends the call.
  auto* pAuth = pItem ? reinterpret_cast<MeetingAuthOption*>(pItem->GetTag()) : nullptr;
  if (!pAuth) {
    return;
  }
  // A change in upper or lower case alone raises no reminder, but the new spelling is still
  // stored.
  if (pAuth->authDomain.CompareNoCase(strDomains) != 0) {
    ShowPMIChangeReminder(m_pPanelSignedinuserReminder, m_pLinkDomainEdit);
  }
  pAuth->authDomain = strDomains;
  if (m_pDomainDigest) {
    ShowAuthDomainDigest(strDomains);
  }
}

void CDuiSettingWnd::DestroyEditors() {
  // The three editors have different types, so they are cast to their common window base to share
  // one loop. Editors that were never opened are null and are skipped.
  for (CKUIWindowBaseImpl* pEditor : {static_cast<CKUIWindowBaseImpl*>(m_pSelectCountriesWnd.get()),
                                      static_cast<CKUIWindowBaseImpl*>(m_pEditDomainsWnd.get()),
                                      static_cast<CKUIWindowBaseImpl*>(m_pEditRegionWnd.get())}) {
    // The windows are destroyed while their objects still exist, because destroying a window sends
    // it messages that the object has to handle. Only then are the objects released.
    if (pEditor && pEditor->IsWindow()) {
      ::DestroyWindow(pEditor->GetHWND());
    }
  }
  m_pSelectCountriesWnd.reset();
  m_pEditDomainsWnd.reset();
  m_pEditRegionWnd.reset();
  // The search handler leaves the chip box while the box still exists.
  m_pBuddyHandler.reset();
  // The pointer is only cleared, not deleted. ParseAlternateHostInput and OtherText test it, so a
  // late notification finds null instead of a control that is gone.
  m_pAltHostInput = nullptr;
}
