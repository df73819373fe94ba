#pragma once
// What a user does with a window, as commands of a state machine (rc::state): each command acts
// on one control of those the window shows now (its pick chooses which), checks that the window
// shows what the user did, then looks at the whole window. The window's own actions (adding a
// host, choosing a search row, saving) come through the window's test as one more command.

#include <UIlib.h>
#include <dui/Automation.h>
#include <rapidcheck.h>
#include <rapidcheck/state.h>
#include <win/utf.h>

#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "TabStopSupport.h"
#include "jvxtest/HighContrast.h"
#include "jvxtest/WorldText.h"

namespace usercommand {

struct Model {
  bool bExpanded = false;  // the settings window's options
};

struct Sut {
  DuiLib::Automation::CSession* pSession = nullptr;
  // What the commands found; once anything is, the rest of the commands do nothing.
  std::vector<std::string> vecFound;
  // Buttons no command presses: those that end the window, those with commands of their own.
  std::set<std::string> setNotPressed;
  // The look after each command, given what the command did.
  std::function<void(Sut&, const std::string&)> fnLook;
  // The window's own actions, by pick; empty when it has none.
  std::function<void(Sut&, int)> fnOwn;
  // Dialogs the window opened (their drivers count them): a click that opens one leaves its
  // control as the dialog's answer says.
  int nDialogs = 0;
  // Answers the dialogs a command left open beside the window (those not run modally).
  std::function<void(Sut&)> fnAnswerDialogs;
  // What the user has tried in this window: the options clicked (TriedKey) and the combo rows
  // chosen ("combo_authlist#1").
  std::set<std::string> setTried;

  void Found(const std::string& str) { vecFound.push_back(str); }
  // Nothing more to do: a fault was found, or a command ended the window.
  bool Done() const { return !vecFound.empty() || !::IsWindow(pSession->GetHWND()); }
  void Look(const std::string& strCommand) {
    pSession->Wait(50);  // the deferred relayout
    if (fnLook && ::IsWindow(pSession->GetHWND())) {
      fnLook(*this, strCommand);
    }
  }
};

using Command = rc::state::Command<Model, Sut>;

// The shown, enabled controls of type T, in the tree's order.
template <class T>
void CollectShown(DuiLib::CControlUI* p, std::vector<T*>& vec) {
  if (!p || !p->IsVisible() || !p->IsEnabled()) {
    return;
  }
  if (auto* pT = dynamic_cast<T*>(p)) {
    vec.push_back(pT);
  }
  if (auto* pContainer = static_cast<DuiLib::CContainerUI*>(p->GetInterface(u"Container"))) {
    for (int i = 0; i < pContainer->GetCount(); ++i) {
      CollectShown(pContainer->GetItemAt(i), vec);
    }
  }
}

template <class T>
std::vector<T*> Shown(Sut& sut) {
  std::vector<T*> vec;
  if (!sut.Done()) {
    CollectShown(sut.pSession->GetManager()->GetRoot(), vec);
  }
  return vec;
}

template <class T>
T* Pick(const std::vector<T*>& vec, int nPick) {
  return vec.empty() ? nullptr : vec[static_cast<size_t>(nPick) % vec.size()];
}

inline std::string NameOf(DuiLib::CControlUI* p) {
  return dialogtest::ControlName(p);
}

// Scrolled into view, a click on the control as the user's.
inline bool ClickInView(Sut& sut, DuiLib::CControlUI* p, const std::string& strCommand) {
  dialogtest::ScrollIntoView(p);
  if (!sut.pSession->ClickControl(p)) {
    sut.Found(strCommand + ": no click reaches it");
    return false;
  }
  sut.pSession->Wait(50);
  if (sut.fnAnswerDialogs) {
    sut.fnAnswerDialogs(sut);
  }
  return true;
}

// What the user tried, by the control's name; a row the window builds without a name (a
// data-centre region's box) by its text; a check box by the state a click turns it to, so that
// a box is tried checked and unchecked both.
inline std::string TriedKey(DuiLib::COptionUI* p) {
  std::string str = p->GetName().IsEmpty()
                        ? NameOf(p) + ":" + jvxwin::Utf16ToUtf8(p->GetText().GetData())
                        : NameOf(p);
  if (dynamic_cast<DuiLib::CCheckBoxUI*>(p)) {
    str += p->IsSelected() ? "=off" : "=on";
  }
  return str;
}

// A click on a check box turns it over; on an option, chooses it.
inline void ClickOption(Sut& sut, DuiLib::COptionUI* p) {
  const std::string strCommand = "click " + NameOf(p);
  const bool bBox = dynamic_cast<DuiLib::CCheckBoxUI*>(p) != nullptr;
  const bool bWant = bBox ? !p->IsSelected() : true;
  const int nDialogs = sut.nDialogs;
  sut.setTried.insert(TriedKey(p));
  if (!ClickInView(sut, p, strCommand)) {
    return;
  }
  if (p->IsVisible() && sut.nDialogs == nDialogs && p->IsSelected() != bWant) {
    sut.Found(strCommand + ": shows " + (p->IsSelected() ? "checked" : "unchecked"));
  }
  sut.Look(strCommand);
}

// A check box turns over; an option is chosen.
struct ToggleCheck : Command {
  int nPick = *rc::gen::inRange(0, 1000);
  void run(const Model&, Sut& sut) const override {
    DuiLib::COptionUI* p = Pick(Shown<DuiLib::COptionUI>(sut), nPick);
    if (!sut.Done() && p) {
      ClickOption(sut, p);
    }
  }
  void show(std::ostream& os) const override { os << "toggle check box or option #" << nPick; }
};

// The rows of the combo the list shows enabled: a separator or a heading takes no choice.
inline std::vector<int> ChoosableRows(DuiLib::CComboUI* p) {
  std::vector<int> vecRows;
  for (int i = 0; i < p->GetCount(); ++i) {
    // The rows live in the drop-down, not in the combo: their own visibility is the list's.
    if (p->GetItemAt(i)->IsOwnVisible() && p->GetItemAt(i)->IsEnabled()) {
      vecRows.push_back(i);
    }
  }
  return vecRows;
}

// The row is chosen and is what the combo shows.
inline void ChooseRow(Sut& sut, DuiLib::CComboUI* p, int iItem) {
  const std::string strName = NameOf(p);
  const std::string strCommand = "pick row " + std::to_string(iItem) + " of " + strName;
  sut.setTried.insert(strName + "#" + std::to_string(iItem));
  dialogtest::ScrollIntoView(p);
  if (!sut.pSession->ChooseComboItem(strName, iItem)) {
    sut.Found(strCommand + ": the row cannot be chosen");
    return;
  }
  sut.pSession->Wait(50);
  const DuiLib::Automation::ControlState state = sut.pSession->Query(strName);
  if (state.bVisible &&
      (state.nSelected != iItem || state.vecItems.size() <= static_cast<size_t>(iItem) ||
       state.strText != state.vecItems[static_cast<size_t>(iItem)])) {
    sut.Found(strCommand + ": shows row " + std::to_string(state.nSelected) + " \"" +
              state.strText + "\"");
  }
  sut.Look(strCommand);
}

// The chosen row is what the combo shows. Only rows the list shows enabled are chosen.
struct PickComboItem : Command {
  int nPick = *rc::gen::inRange(0, 1000);
  int nItem = *rc::gen::inRange(0, 1000);
  void run(const Model&, Sut& sut) const override {
    DuiLib::CComboUI* p = Pick(Shown<DuiLib::CComboUI>(sut), nPick);
    if (sut.Done() || !p || p->GetName().IsEmpty()) {
      return;
    }
    const std::vector<int> vecRows = ChoosableRows(p);
    if (!vecRows.empty()) {
      ChooseRow(sut, p, vecRows[static_cast<size_t>(nItem) % vecRows.size()]);
    }
  }
  void show(std::ostream& os) const override {
    os << "pick item #" << nItem << " of combo #" << nPick;
  }
};

// Texts a user types: any script, the windows' own kinds (addresses, domain lists, names'
// first letters), up to 300 characters.
inline rc::Gen<std::string> TypedText() {
  return rc::gen::oneOf(
      jvxtest::GenWorldText(300),
      rc::gen::element<std::string>("a", "J", "Sa", "R", "\u65e5", "example.com",
                                    "example.com;*.co.example", "bad domain;example..com",
                                    "anna@co.example;", "123456", "Passcode_1!",
                                    "bad.example;x.blocked.example;fine.example"));
}

// The edit shows what was typed, of the characters it takes, up to its limit.
struct TypeIntoEdit : Command {
  int nPick = *rc::gen::inRange(0, 1000);
  std::string strText = *TypedText();
  void run(const Model&, Sut& sut) const override {
    std::vector<DuiLib::CEditUI*> vecEdits;
    for (DuiLib::CEditUI* p : Shown<DuiLib::CEditUI>(sut)) {
      if (!p->IsReadOnly() && !p->GetName().IsEmpty() && !sut.setNotPressed.count(NameOf(p))) {
        vecEdits.push_back(p);
      }
    }
    DuiLib::CEditUI* p = Pick(vecEdits, nPick);
    if (sut.Done() || !p) {
      return;
    }
    const std::string strName = NameOf(p);
    const std::u16string strValid(p->GetValidChars().GetData());
    std::u16string strTyped;
    for (const char16_t c : jvxwin::Utf8ToUtf16(strText)) {
      if (strValid.empty() || strValid.find(c) != std::u16string::npos) {
        strTyped += c;
      }
    }
    if (p->GetMaxChar() > 0 && strTyped.size() > p->GetMaxChar()) {
      strTyped.resize(p->GetMaxChar());
      if (!strTyped.empty() && strTyped.back() >= 0xD800 && strTyped.back() < 0xDC00) {
        strTyped.pop_back();  // no half of a pair at the end
      }
    }
    const std::string strWant = jvxwin::Utf16ToUtf8(strTyped);
    const std::string strCommand = "type into " + strName;
    dialogtest::ScrollIntoView(p);
    if (!sut.pSession->SetText(strName, strWant)) {
      sut.Found(strCommand + ": it takes no text");
      return;
    }
    sut.pSession->Wait(50);
    const DuiLib::Automation::ControlState state = sut.pSession->Query(strName);
    if (state.bVisible && state.strText != strWant) {
      sut.Found(strCommand + ": shows \"" + state.strText + "\" for \"" + strWant + "\"");
    }
    sut.Look(strCommand);
  }
  void show(std::ostream& os) const override {
    os << "type \"" << strText << "\" into edit #" << nPick;
  }
};

// A link opens its dialog or page; a dialog nobody answers takes its default and goes.
struct FollowLink : Command {
  int nPick = *rc::gen::inRange(0, 1000);
  void run(const Model&, Sut& sut) const override {
    std::vector<DuiLib::CTextUI*> vecLinks;
    for (DuiLib::CTextUI* p : Shown<DuiLib::CTextUI>(sut)) {
      if (p->GetLinkCount() > 0 && !p->GetName().IsEmpty()) {
        vecLinks.push_back(p);
      }
    }
    DuiLib::CTextUI* p = Pick(vecLinks, nPick);
    if (sut.Done() || !p) {
      return;
    }
    const std::string strName = NameOf(p);
    dialogtest::ScrollIntoView(p);
    if (!sut.pSession->ClickLink(strName)) {
      sut.Found("follow " + strName + ": no click reaches its link");
      return;
    }
    sut.pSession->Wait(50);
    if (sut.fnAnswerDialogs) {
      sut.fnAnswerDialogs(sut);
    }
    sut.Look("follow " + strName);
  }
  void show(std::ostream& os) const override { os << "follow link #" << nPick; }
};

// Closes a note, opens a help, selects all: a button that neither ends the window nor has a
// command of its own.
struct PressButton : Command {
  int nPick = *rc::gen::inRange(0, 1000);
  void run(const Model&, Sut& sut) const override {
    std::vector<DuiLib::CButtonUI*> vec;
    for (DuiLib::CButtonUI* p : Shown<DuiLib::CButtonUI>(sut)) {
      if (!dynamic_cast<DuiLib::COptionUI*>(p) && !sut.setNotPressed.count(NameOf(p))) {
        vec.push_back(p);
      }
    }
    DuiLib::CButtonUI* p = Pick(vec, nPick);
    if (sut.Done() || !p) {
      return;
    }
    const std::string strCommand = "press " + NameOf(p);
    if (ClickInView(sut, p, strCommand)) {
      sut.Look(strCommand);
    }
  }
  void show(std::ostream& os) const override { os << "press button #" << nPick; }
};

// Keys a keyboard user presses that leave the window open.
struct PressKey : Command {
  WPARAM vk = *rc::gen::element<WPARAM>(VK_TAB, VK_DOWN, VK_UP, VK_SPACE, VK_BACK, VK_DELETE);
  void run(const Model&, Sut& sut) const override {
    if (sut.Done()) {
      return;
    }
    sut.pSession->Key(vk);
    sut.Look("key " + std::to_string(vk));
  }
  void show(std::ostream& os) const override { os << "key " << vk; }
};

// The user switches the system's high contrast while the window is open: the window shows the
// other mode at once, before any key or click of the user's.
inline void SwitchHighContrastOver(Sut& sut) {
  if (sut.Done()) {
    return;
  }
  const bool bOn = !DuiLib::CPaintManagerUI::IsHighContrast();
  if (!jvxtest::SwitchSystemHighContrast(bOn)) {
    sut.Found("high contrast cannot be switched");
    return;
  }
  if (DuiLib::CPaintManagerUI::IsHighContrast() != bOn) {
    sut.Found("the window library does not follow the system's high contrast");
    return;
  }
  sut.Look(bOn ? "high contrast switched on" : "high contrast switched off");
}

struct SwitchHighContrast : Command {
  void run(const Model&, Sut& sut) const override { SwitchHighContrastOver(sut); }
  void show(std::ostream& os) const override { os << "switch high contrast"; }
};

// The window's own action of the pick.
struct OwnAction : Command {
  int nPick = *rc::gen::inRange(0, 1000);
  void run(const Model&, Sut& sut) const override {
    if (!sut.Done() && sut.fnOwn) {
      sut.fnOwn(sut, nPick);
    }
  }
  void show(std::ostream& os) const override { os << "the window's own action #" << nPick; }
};

// The commands of a window without commands of its own: what any user does.
inline auto GenCommands() {
  return rc::state::gen::execOneOfWithArgs<ToggleCheck, ToggleCheck, PickComboItem, TypeIntoEdit,
                                           FollowLink, PressButton, PressKey, OwnAction, OwnAction,
                                           SwitchHighContrast>();
}

// Plays commands of the generator on the window, as many as a case of size nSize brings
// whatever the case's own size: a window searched in few cases still gets long runs.
template <class GenFunc>
void Play(Sut& sut, GenFunc&& genFunc, int nSize, const Model& start = Model{}) {
  const auto commands =
      *rc::gen::resize(nSize, rc::state::gen::commands(start, std::forward<GenFunc>(genFunc)));
  rc::state::runAll(commands, start, sut);
}

}  // namespace usercommand
