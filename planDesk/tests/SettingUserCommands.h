#pragma once
// The settings window's own user commands: an option of the meeting changed, with the change
// reminder that the personal meeting shows under the first option changed and that its link
// takes away again; a passcode typed as users type them, which the account's rules refuse or
// take.

#include <UIlib.h>
#include <dui/Automation.h>
#include <rapidcheck.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "UserCommandSupport.h"

namespace settingcommand {

// The passcode rules of the meeting's host, as the account gives them: the rules word (0x01
// digits only, 0x02 the minimum length, 0x04 a letter, 0x08 a digit, 0x10 a special character,
// 0x20 both cases, 0x40 no run), the minimum length and the length of a forbidden run.
struct PasscodeRules {
  uint32_t nRules = 0;
  int nMinLength = 0;
  int nRunLength = 0;
};

// The settings window's user: what the commands above need beside what any window's do.
struct SettingSut : usercommand::Sut {
  std::function<PasscodeRules()> fnRules;
  // The reminder panels the run has shown so far, over its cases: a reminded change goes to an
  // option whose reminder no case has shown yet, while there is one.
  std::set<std::string>* pRemindersShown = nullptr;
};

// The commands run on a SettingSut only: the settings window's property plays them.
inline SettingSut& Of(usercommand::Sut& sut) {
  return static_cast<SettingSut&>(sut);
}

// Where a change of each option of the personal meeting shows its reminder.
inline const std::map<std::string, std::string>& ReminderPanels() {
  static const std::map<std::string, std::string> kPanels = {
      {"chk_password", "panel_meetingpassword_change_reminder"},
      {"chk_waitingroom", "panel_meetingpassword_change_reminder"},
      {"radiobtn_wr_auto_admit", "panel_meetingpassword_change_reminder"},
      {"radiobtn_wr_manual_admit", "panel_meetingpassword_change_reminder"},
      {"radiobtn_hostvideoon", "panel_video_change_reminder"},
      {"radiobtn_hostvideooff", "panel_video_change_reminder"},
      {"radiobtn_attendeevideoon", "panel_video_change_reminder"},
      {"radiobtn_attendeevideooff", "panel_video_change_reminder"},
      {"chk_disableParticipantVideo", "panel_video_change_reminder"},
      {"radiobtn_audio_telephony", "panel_audio_change_reminder"},
      {"radiotsp_audio_telephony", "panel_audio_change_reminder"},
      {"radiobtn_audio_voip", "panel_audio_change_reminder"},
      {"radiobtn_audio_both", "panel_audio_change_reminder"},
      {"radiobtn_audio_3rd", "panel_audio_change_reminder"},
      {"chk_reduceBitRateForAudio", "panel_audio_change_reminder"},
      {"chk_signedinuser", "panel_signedinuser_reminder"},
      {"chk_auto_record", "panel_auto_record_reminder"},
      {"radiobtn_local_record", "panel_auto_record_reminder"},
      {"radiobtn_cloud_record", "panel_auto_record_reminder"},
      {"chk_joinbeforehost", "panel_joinbeforehost_reminder"},
      {"chk_muteuponentry", "panel_muteuponentry_reminder"},
      {"chk_audiowatermark", "panel_audiowatermark_reminder"},
      {"chk_watermark", "panel_watermark_reminder"},
      {"chk_additional_dc_regions", "panel_dc_reminder"},
      {"chk_unmute_all", "panel_unmuteall_reminder"},
      {"chk_moderated_unmute", "panel_unmuteall_reminder"},
      {"enhanced_encryption", "panel_encryption_reminder"},
      {"end_to_end_encryption", "panel_encryption_reminder"},
      {"chk_approve_or_block", "panel_allowdeny_region_reminder"},
      {"chk_cohost_launch_poll", "panel_alternatehost_reminder"},
      {"chk_focus_mode", "panel_chk_focus_mode_reminder"},
      {"chk_qa", "panel_qa_reminder"},
  };
  return kPanels;
}

// The panel that a change of the option shows its reminder in, or "" for an option without
// one: the data centres' rows (named by their region, not by the layout) have the data
// centres' panel; join regions remind only as the box is unchecked.
inline std::string ReminderPanelOf(DuiLib::CControlUI* p, bool bNowSelected) {
  const std::string strName = usercommand::NameOf(p);
  const auto it = ReminderPanels().find(strName);
  if (it != ReminderPanels().end()) {
    return strName == "chk_approve_or_block" && bNowSelected ? "" : it->second;
  }
  for (DuiLib::CControlUI* pUp = p->GetParent(); pUp; pUp = pUp->GetParent()) {
    const std::string strUp = usercommand::NameOf(pUp);
    if (strUp == "panel_dc_list_left" || strUp == "panel_dc_list_right") {
      return "panel_dc_reminder";
    }
  }
  return {};
}

// Every control of that name in the tree, shown or not.
inline void CollectNamed(DuiLib::CControlUI* p,
                         const char16_t* szName,
                         std::vector<DuiLib::CControlUI*>& vec) {
  if (!p) {
    return;
  }
  if (p->GetName() == DuiLib::CDuiString(szName)) {
    vec.push_back(p);
  }
  if (auto* pContainer = static_cast<DuiLib::CContainerUI*>(p->GetInterface(u"Container"))) {
    for (int i = 0; i < pContainer->GetCount(); ++i) {
      CollectNamed(pContainer->GetItemAt(i), szName, vec);
    }
  }
}

inline std::vector<DuiLib::CControlUI*> Reminders(usercommand::Sut& sut) {
  std::vector<DuiLib::CControlUI*> vec;
  CollectNamed(sut.pSession->GetManager()->GetRoot(), u"text_change_reminder", vec);
  return vec;
}

inline bool Selected(usercommand::Sut& sut, const char* szName) {
  const DuiLib::Automation::ControlState state = sut.pSession->Query(szName);
  return state.bExists && state.bChecked;
}

// The panel that holds the reminder, by name ("" when it has none or there is no reminder).
inline std::string ReminderPanel(usercommand::Sut& sut) {
  const std::vector<DuiLib::CControlUI*> vec = Reminders(sut);
  for (DuiLib::CControlUI* p = vec.empty() ? nullptr : vec.front()->GetParent(); p;
       p = p->GetParent()) {
    const std::string str = usercommand::NameOf(p);
    if (str.size() > 9 && str.rfind("_reminder") == str.size() - 9) {
      return str;
    }
  }
  return {};
}

// What the reminder is after any command: one at most, and none while a new meeting id is
// chosen, since it speaks of the personal meeting only.
inline void LookAtReminder(usercommand::Sut& sut, const std::string& strCommand) {
  if (sut.Done()) {
    return;
  }
  const size_t nReminders = Reminders(sut).size();
  if (Of(sut).pRemindersShown && nReminders == 1) {
    Of(sut).pRemindersShown->insert(ReminderPanel(sut));
  }
  if (nReminders > 1) {
    sut.Found(strCommand + ": " + std::to_string(nReminders) + " change reminders");
  }
  if (nReminders > 0 && Selected(sut, "new_meetingid")) {
    sut.Found(strCommand + ": a change reminder stays for a new meeting id");
  }
}

// Where the window turned an option on to meet the account's security, the warning that says
// so may stand above the view: the user scrolls to read it.
inline void ReadSecurityWarning(usercommand::Sut& sut) {
  if (sut.Done() || !sut.pSession->Query("panel_security_warning").bVisible) {
    return;
  }
  std::vector<DuiLib::CControlUI*> vecPanel;
  CollectNamed(sut.pSession->GetManager()->GetRoot(), u"panel_security_warning", vecPanel);
  if (!vecPanel.empty()) {
    dialogtest::ScrollIntoView(vecPanel.front());
    sut.Look("read the security warning");
  }
}

// The reminder's link fetches the personal meeting's settings again: the reminder goes and the
// personal meeting stays chosen. (What the options show after it is the fetch's: a fetch that
// finds no meeting, as here, leaves them as the user changed them.)
struct FollowReminderLink : usercommand::Command {
  void run(const usercommand::Model&, usercommand::Sut& sut) const override {
    if (sut.Done() || Reminders(sut).empty() ||
        !sut.pSession->Query("text_change_reminder").bVisible) {
      return;
    }
    const std::string strCommand = "follow the change reminder's link";
    dialogtest::ScrollIntoView(Reminders(sut).front());
    if (!sut.pSession->ClickLink("text_change_reminder")) {
      sut.Found(strCommand + ": no click reaches it");
      return;
    }
    sut.pSession->Wait(50);
    if (sut.Done()) {
      return;
    }
    if (!Reminders(sut).empty()) {
      sut.Found(strCommand + ": the reminder stays");
    }
    if (!Selected(sut, "personal_meetingid")) {
      sut.Found(strCommand + ": the personal meeting id is no longer chosen");
    }
    sut.Look(strCommand);
    // The settings fetched again may be turned to meet the account's security.
    ReadSecurityWarning(sut);
  }
  void show(std::ostream& os) const override { os << "follow the reminder's link"; }
};

// More or Less pressed: the other one then stands in its place.
inline bool PressToggle(usercommand::Sut& sut, const char16_t* szButton, const char* szOther) {
  const std::string strCommand = "press " + jvxwin::Utf16ToUtf8(szButton);
  DuiLib::CControlUI* p = sut.Done() ? nullptr : sut.pSession->GetManager()->FindControl(szButton);
  if (!p || !usercommand::ClickInView(sut, p, strCommand)) {
    return false;
  }
  if (!sut.pSession->Query(szOther).bVisible) {
    sut.Found(strCommand + ": " + szOther + " is not shown");
    return false;
  }
  sut.Look(strCommand);
  return !sut.Done();
}

// A check box turns over or an option is chosen, of those shown (bReminded: of those whose
// change the personal meeting reminds of): for the personal meeting, the first such change of
// an option that has a reminder shows it under the option's row, and the reminder stays where
// it is at later changes; a change of the meeting id takes it away.
template <bool bReminded>
struct ChangeOptionOf : usercommand::Command {
  int nPick = *rc::gen::inRange(0, 1000);
  void run(const usercommand::Model& model, usercommand::Sut& sut) const override {
    // A user after the reminders not yet seen takes the one shown away first.
    std::set<std::string>* pShown = Of(sut).pRemindersShown;
    if (bReminded && pShown && !Reminders(sut).empty()) {
      // Folded, the options hide the reminder: they are expanded to reach its link, and
      // folded again after.
      const bool bFolded = !sut.pSession->Query("text_change_reminder").bVisible &&
                           sut.pSession->Query("btn_more").bVisible;
      if (bFolded && !PressToggle(sut, u"btn_more", "btn_less")) {
        return;
      }
      FollowReminderLink().run(model, sut);
      if (bFolded && !PressToggle(sut, u"btn_less", "btn_more")) {
        return;
      }
    }
    std::vector<DuiLib::COptionUI*> vecOptions;
    for (DuiLib::COptionUI* pOption : usercommand::Shown<DuiLib::COptionUI>(sut)) {
      // An option already chosen changes nothing: those the reminder speaks of that change.
      const bool bBox = dynamic_cast<DuiLib::CCheckBoxUI*>(pOption) != nullptr;
      if (!bReminded || ((bBox || !pOption->IsSelected()) &&
                         !ReminderPanelOf(pOption, !pOption->IsSelected()).empty())) {
        vecOptions.push_back(pOption);
      }
    }
    // Reminders not yet shown first, while none is shown that would keep theirs away; then the
    // changes this window has not had yet (each box checked and unchecked).
    if (bReminded && pShown && Reminders(sut).empty()) {
      std::vector<DuiLib::COptionUI*> vecNew;
      std::vector<DuiLib::COptionUI*> vecUntried;
      for (DuiLib::COptionUI* pOption : vecOptions) {
        if (!pShown->count(ReminderPanelOf(pOption, !pOption->IsSelected()))) {
          vecNew.push_back(pOption);
        }
        if (!sut.setTried.count(usercommand::TriedKey(pOption))) {
          vecUntried.push_back(pOption);
        }
      }
      // Only the personal meeting reminds: a user after a reminder not yet seen goes back to
      // it first.
      DuiLib::CControlUI* pPersonal =
          sut.pSession->GetManager()->FindControl(u"personal_meetingid");
      auto* pBack = pPersonal ? dynamic_cast<DuiLib::COptionUI*>(pPersonal) : nullptr;
      if (!vecNew.empty() && pBack && pBack->IsVisible() && pBack->IsEnabled() &&
          !pBack->IsSelected()) {
        vecNew = {pBack};
      }
      if (!vecNew.empty()) {
        vecOptions.swap(vecNew);
      } else if (!vecUntried.empty()) {
        vecOptions.swap(vecUntried);
      }
    }
    DuiLib::COptionUI* p = usercommand::Pick(vecOptions, nPick);
    if (sut.Done() || !p) {
      return;
    }
    const std::string strName = usercommand::NameOf(p);
    const std::string strCommand = "change " + strName;
    const bool bWas = p->IsSelected();
    const bool bPersonal = Selected(sut, "personal_meetingid");
    const std::string strBefore = ReminderPanel(sut);
    const bool bHadReminder = !Reminders(sut).empty();
    const int nDialogs = sut.nDialogs;
    sut.setTried.insert(usercommand::TriedKey(p));
    if (!usercommand::ClickInView(sut, p, strCommand)) {
      return;
    }
    sut.pSession->Wait(50);  // the deferred relayout
    if (sut.Done()) {
      return;
    }
    // A box turns over, an option is chosen: but where a dialog opened, its answer decides.
    const bool bWant = dynamic_cast<DuiLib::CCheckBoxUI*>(p) ? !bWas : true;
    if (p->IsVisible() && sut.nDialogs == nDialogs && p->IsSelected() != bWant) {
      sut.Found(strCommand + ": shows " + (p->IsSelected() ? "checked" : "unchecked"));
      return;
    }
    const bool bChanged = p->IsSelected() != bWas && sut.nDialogs == nDialogs;
    const std::string strPanel = ReminderPanelOf(p, p->IsSelected());
    const std::string strAfter = ReminderPanel(sut);
    if (strName == "new_meetingid" || strName == "personal_meetingid") {
      if (bChanged && !Reminders(sut).empty()) {
        sut.Found(strCommand + ": the change reminder stays as the meeting id changes");
      }
    } else if (bHadReminder) {
      if (!strBefore.empty() && strAfter != strBefore) {
        sut.Found(strCommand + ": the change reminder moved from " + strBefore + " to " +
                  (strAfter.empty() ? "nowhere" : strAfter));
      }
    } else if (bPersonal && bChanged && !strPanel.empty()) {
      if (strAfter != strPanel) {
        sut.Found(strCommand + ": the personal meeting's change shows its reminder in " +
                  (strAfter.empty() ? "no panel" : strAfter) + ", not in " + strPanel);
      } else if (!sut.pSession->Query(strPanel).bVisible) {
        sut.Found(strCommand + ": " + strPanel + " holds the reminder hidden");
      }
    }
    // A reminder that has just come is read where it came.
    if (!bHadReminder && !Reminders(sut).empty()) {
      dialogtest::ScrollIntoView(Reminders(sut).front()->GetParent());
    }
    sut.Look(strCommand);
  }
  void show(std::ostream& os) const override {
    os << "change " << (bReminded ? "reminded " : "") << "option #" << nPick;
  }
};
using ChangeOption = ChangeOptionOf<false>;
using ChangeRemindedOption = ChangeOptionOf<true>;

// A passcode as users type one, made to keep or break the rules: the kind says which.
enum class PasscodeKind { Good, Short, NoLetter, NoDigit, NoSpecial, OneCase, Run, Digits, Empty };

struct Passcode {
  std::string strText;
  bool bRun = false;  // it holds a run of the rules' length
};

// Built in turns of an upper-case letter, a lower-case one, a digit and a special character,
// none next to a neighbour in the alphabet, on a keyboard row or in the digits: no run of three
// or more of them, equal, one after the other or along a keyboard row.
inline Passcode MakePasscode(PasscodeKind kind, int nLength, int nSeed, int nRunLength) {
  static const char* const kClasses[] = {"BDGK", "pqsx", "2579", "!#%*?_"};
  Passcode passcode;
  std::string& s = passcode.strText;
  if (kind == PasscodeKind::Empty) {
    return passcode;
  }
  if (kind == PasscodeKind::Run || kind == PasscodeKind::Digits) {
    // Repeated or consecutive digits, as many as a run takes, the rest in turns.
    const int nRun = nRunLength < 2 ? 4 : nRunLength;
    const char cFirst = static_cast<char>('1' + nSeed % 5);
    const bool bRepeated = nSeed % 2 == 1 || cFirst + nRun - 1 > '9';
    for (int i = 0; i < nRun; ++i) {
      s += static_cast<char>(bRepeated ? cFirst : cFirst + i);
    }
    passcode.bRun = true;
    if (kind == PasscodeKind::Digits) {
      return passcode;
    }
  }
  for (int i = static_cast<int>(s.size()); static_cast<int>(s.size()) < nLength; ++i) {
    const int nClass = (i + nSeed) % 4;
    const std::string strPool = kClasses[nClass];
    char c = strPool[static_cast<size_t>((i / 4 + nSeed) % static_cast<int>(strPool.size()))];
    // The class the kind leaves out stands as another; upper-case as lower-case.
    if ((kind == PasscodeKind::NoLetter && nClass < 2) ||
        (kind == PasscodeKind::NoDigit && nClass == 2) ||
        (kind == PasscodeKind::NoSpecial && nClass == 3)) {
      c = kind == PasscodeKind::NoLetter ? '0' : 'z';
    } else if (kind == PasscodeKind::OneCase && nClass == 0) {
      c = static_cast<char>(c - 'A' + 'a');
    }
    s += c;
  }
  return passcode;
}

// The rules the passcode breaks, by the rules word's bits, but for runs (bRun says them).
inline uint32_t BrokenRules(const Passcode& passcode, const PasscodeRules& rules) {
  const std::string& s = passcode.strText;
  const std::string strSpecial = "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~";
  bool bUpper = false;
  bool bLower = false;
  bool bDigit = false;
  bool bSpecial = false;
  for (const char c : s) {
    bUpper = bUpper || (c >= 'A' && c <= 'Z');
    bLower = bLower || (c >= 'a' && c <= 'z');
    bDigit = bDigit || (c >= '0' && c <= '9');
    bSpecial = bSpecial || strSpecial.find(c) != std::string::npos;
  }
  uint32_t n = 0;
  n |= (s.empty() || bUpper || bLower || bSpecial) ? 0x01u : 0u;
  n |= static_cast<int>(s.size()) < rules.nMinLength ? 0x02u : 0u;
  n |= (bUpper || bLower) ? 0u : 0x04u;
  n |= bDigit ? 0u : 0x08u;
  n |= bSpecial ? 0u : 0x10u;
  n |= (bUpper && bLower) ? 0u : 0x20u;
  n |= passcode.bRun ? 0x40u : 0u;
  return n;
}

// A passcode typed into its box (the passcode turned on first when it is off) and the box left
// with Tab: a passcode the rules refuse is told under the box and keeps Continue disabled; one
// they take shows no error.
struct TypePasscode : usercommand::Command {
  PasscodeKind kind = *rc::gen::element(PasscodeKind::Good,
                                        PasscodeKind::Good,
                                        PasscodeKind::Short,
                                        PasscodeKind::NoLetter,
                                        PasscodeKind::NoDigit,
                                        PasscodeKind::NoSpecial,
                                        PasscodeKind::OneCase,
                                        PasscodeKind::Run,
                                        PasscodeKind::Digits,
                                        PasscodeKind::Empty);
  int nLength = *rc::gen::inRange(0, 11);
  int nSeed = *rc::gen::inRange(0, 1000);
  void run(const usercommand::Model&, usercommand::Sut& sut) const override {
    if (sut.Done() || !Of(sut).fnRules) {
      return;
    }
    const DuiLib::Automation::ControlState box = sut.pSession->Query("chk_password");
    if (!box.bVisible || (!box.bChecked && !box.bEnabled)) {
      return;
    }
    if (!box.bChecked) {
      if (!usercommand::ClickInView(sut, sut.pSession->GetManager()->FindControl(u"chk_password"),
                                    "turn the passcode on")) {
        return;
      }
    }
    const DuiLib::Automation::ControlState edit = sut.pSession->Query("edit_pwd");
    if (sut.Done() || !edit.bVisible || !edit.bEnabled) {
      return;
    }
    const PasscodeRules rules = Of(sut).fnRules();
    // A good one as long as the rules ask, a short one shorter, none past the box's limit.
    auto* pEdit =
        static_cast<DuiLib::CEditUI*>(sut.pSession->GetManager()->FindControl(u"edit_pwd"));
    const int nMax = pEdit->GetMaxChar() > 0 ? static_cast<int>(pEdit->GetMaxChar()) : 10;
    int n = nLength;
    if (kind == PasscodeKind::Short) {
      n = rules.nMinLength > 1 ? 1 + nLength % (rules.nMinLength - 1) : 0;
    } else if (n < rules.nMinLength) {
      n = rules.nMinLength;
    }
    n = std::min(std::max(n, 1), nMax);
    Passcode passcode = MakePasscode(kind, n, nSeed, rules.nRunLength);
    if (static_cast<int>(passcode.strText.size()) > nMax) {
      passcode.strText.resize(static_cast<size_t>(nMax));
    }
    // Turns of the four kinds hold no run of three; a run of two or fewer is no run to judge,
    // nor one longer than the box takes.
    if ((rules.nRules & 0x40u) && (rules.nRunLength < 3 || rules.nRunLength > nMax)) {
      return;
    }
    // Too short is refused whatever the word; the other rules as the word asks.
    const bool bRefused = rules.nRules == 0
                              ? passcode.strText.empty()
                              : (BrokenRules(passcode, rules) & (rules.nRules | 0x02u)) != 0;
    const std::string strCommand = "type the passcode \"" + passcode.strText + "\"";
    dialogtest::ScrollIntoView(pEdit);
    if (!sut.pSession->Focus("edit_pwd") || !sut.pSession->SetText("edit_pwd", passcode.strText)) {
      sut.Found(strCommand + ": the passcode box takes no text");
      return;
    }
    sut.pSession->Key(VK_TAB);
    sut.pSession->Wait(50);
    if (sut.Done()) {
      return;
    }
    const DuiLib::Automation::ControlState error = sut.pSession->Query("lb_pwderr_info");
    const DuiLib::Automation::ControlState next = sut.pSession->Query("btn_continue");
    if (bRefused && next.bVisible && next.bEnabled) {
      sut.Found(strCommand + ": Continue stays enabled for a passcode the rules refuse");
    }
    if (bRefused && rules.nRules != 0 && !error.bVisible) {
      sut.Found(strCommand + ": no error tells that the rules refuse it");
    }
    if (!bRefused && error.bVisible) {
      sut.Found(strCommand + ": an error is shown for a passcode the rules take");
    }
    sut.Look(strCommand);
  }
  void show(std::ostream& os) const override {
    os << "type a passcode of kind " << static_cast<int>(kind) << ", length " << nLength
       << ", seed " << nSeed;
  }
};

}  // namespace settingcommand
