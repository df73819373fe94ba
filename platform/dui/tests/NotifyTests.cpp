// What the user's actions send, and in which order: the sender's own event source first, then the
// window's notifiers.

#include <win/input.h>

#include <algorithm>

#include "TestWindow.h"

namespace duitest {
namespace {

using Strings = std::vector<std::string>;

// Each test gets its own window, because a new fixture object is built for every test. The window
// logs the notifications it receives, and tests compare that log with the exact list they expect.
class NotifyTest : public DuiTest {
 protected:
  void SetUp() override {
    DuiTest::SetUp();
    ASSERT_NE(nullptr, w.CreatePopup());
    Pump();  // windowinit
    // Drops the start-up note, so a test's expected list holds just what its own actions send.
    w.ClearNotes();
  }
  void TearDown() override {
    // TearDown also runs when the assertion in SetUp failed, so there may be no window left to
    // destroy. The window goes before the base class takes its own set-up down.
    if (IsWindow(w.GetHWND())) {
      DestroyWindow(w.GetHWND());
    }
    DuiTest::TearDown();
  }
  CControlUI* Find(const char16_t* name) { return w.m_pm.FindControl(name); }

  CTestWindow w;
};

// The fixture has already thrown away its own windowinit, so a second window is needed to watch it
// arrive: the log is empty straight after creation and holds the one note after Pump.
TEST_F(NotifyTest, WindowInitArrivesOnceTheLoopRuns) {
  CTestWindow other(u"JvxDuiOtherWnd");
  ASSERT_NE(nullptr, other.CreatePopup());
  EXPECT_TRUE(other.Notes(true).empty());
  Pump();
  EXPECT_EQ(Strings{"windowinit:root"}, other.Notes(true));
  DestroyWindow(other.GetHWND());
}

// One user action: act runs it through a session and returns whether it was carried out, and notes
// is the complete log it must leave. An extra, missing or swapped note fails the comparison.
struct ActionCase {
  const char* name;
  std::function<bool(Automation::CSession&)> act;
  Strings notes;
};
// Lets a failing test print the case's name instead of the raw bytes of the struct.
std::ostream& operator<<(std::ostream& os, const ActionCase& c) {
  return os << c.name;
}

class ActionTest : public NotifyTest, public ::testing::WithParamInterface<ActionCase> {};

TEST_P(ActionTest, SendsTheNotificationsInOrder) {
  Automation::CSession s(w.GetHWND());
  EXPECT_TRUE(GetParam().act(s));
  EXPECT_EQ(GetParam().notes, w.Notes());
}

// Notes read "type:sender", with numbers of the message in brackets for some types, so link 1
// gives "link:txt_link(1)". Asking for a state the check box already has succeeds without any
// note. In a group, the option that loses the selection reports before the one that gains it. The
// second Tab ends the edit first, then takes the focus from it, then gives the focus to the check
// box.
const ActionCase kActions[] = {
    {"ClickButton",
     [](auto& s) { return s.Click("btn_cancel"); },
     {"setfocus:btn_cancel", "click:btn_cancel"}},
    {"CheckBox",
     [](auto& s) { return s.Check("chk_password"); },
     {"setfocus:chk_password", "click:chk_password", "selectchanged:chk_password"}},
    {"CheckBoxAlreadyInState", [](auto& s) { return s.Check("chk_password", false); }, {}},
    {"OptionOfGroup",
     [](auto& s) { return s.Select("opt_video_off"); },
     {"setfocus:opt_video_off", "click:opt_video_off", "selectchanged:opt_video_on",
      "selectchanged:opt_video_off"}},
    {"TypeText",
     [](auto& s) { return s.SetText("edit_name", "Weekly"); },
     {"win_edit_start:edit_name", "setfocus:edit_name", "textchanged:edit_name"}},
    {"ComboChoice",
     [](auto& s) { return s.ChooseComboItem("combo_lang", 1); },
     {"cmb_before_dropdown:combo_lang", "dropdown:combo_lang", "itemselect:combo_lang(1,-1)",
      "cmb_dropdown_closed:combo_lang"}},
    {"Link", [](auto& s) { return s.ClickLink("txt_link", 1); }, {"link:txt_link(1)"}},
    {"EnterClicksTheDefaultButton", [](auto& s) { return s.Key(VK_RETURN); }, {"click:btn_ok"}},
    {"EscapeIsDialogCancel", [](auto& s) { return s.Key(VK_ESCAPE); }, {"dialogidcancel:root"}},
    {"TabMovesTheFocus",
     [](auto& s) { return s.Key(VK_TAB) && s.Key(VK_TAB); },
     {"win_edit_start:edit_name", "setfocus:edit_name", "win_edit_end:edit_name",
      "killfocus:edit_name", "setfocus:chk_password"}},
};
// GoogleTest puts this name into the test's own, so case names must be unique and consist of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Actions, ActionTest, ::testing::ValuesIn(kActions), [](const auto& info) {
  return std::string(info.param.name);
});

// An action that must be turned down: prepare brings the window into the state that forbids it,
// then act has to return false.
struct RefusedCase {
  const char* name;
  std::function<void(CTestWindow&)> prepare;
  std::function<bool(Automation::CSession&)> act;
};
std::ostream& operator<<(std::ostream& os, const RefusedCase& c) {
  return os << c.name;
}

class RefusedTest : public NotifyTest, public ::testing::WithParamInterface<RefusedCase> {};

// Refusal means three things together: a false result, an empty log and no action counted by the
// session. The log is not cleared after prepare, so a preparation that sent a note would fail the
// case as well.
TEST_P(RefusedTest, NothingHappens) {
  GetParam().prepare(w);
  Automation::CSession s(w.GetHWND());
  EXPECT_FALSE(GetParam().act(s));
  EXPECT_EQ(Strings{}, w.Notes());
  EXPECT_EQ(0, s.GetActionCount());
}

// For the hidden parent, btn_cancel itself stays visible and only its row is hidden. txt_link has
// links 0 and 1, so 2 is the first index past the end. opt_video_on is the selected option of its
// group, and clearing it would leave the group without a selection.
const RefusedCase kRefused[] = {
    {"Missing", [](auto&) {}, [](auto& s) { return s.Click("nothing_here"); }},
    {"Hidden", [](auto& w) { w.m_pm.FindControl(u"btn_ok")->SetVisible(false); },
     [](auto& s) { return s.Click("btn_ok"); }},
    {"Disabled", [](auto& w) { w.m_pm.FindControl(u"btn_ok")->SetEnabled(false); },
     [](auto& s) { return s.Click("btn_ok"); }},
    {"InsideHiddenParent", [](auto& w) { w.m_pm.FindControl(u"row_buttons")->SetVisible(false); },
     [](auto& s) { return s.Click("btn_cancel"); }},
    {"Covered",
     [](auto& w) {
       // The floating button is given a place and a size of 80 x 24 before it is shown. btn_ok
       // stays visible and enabled, so what refuses the click is the other control lying over it.
       CControlUI* f = w.m_pm.FindControl(u"btn_float");
       f->SetFixedXY(SIZE{212, 0});
       f->SetFixedWidth(80);
       f->SetFixedHeight(24);
       f->SetVisible(true);
     },
     [](auto& s) { return s.Click("btn_ok"); }},
    {"DisabledComboRow", [](auto&) {}, [](auto& s) { return s.ChooseComboItem("combo_lang", 2); }},
    {"NoSuchLink", [](auto&) {}, [](auto& s) { return s.ClickLink("txt_link", 2); }},
    {"TextIntoButton", [](auto&) {}, [](auto& s) { return s.SetText("btn_ok", "x"); }},
    {"ClearGroupOption", [](auto&) {}, [](auto& s) { return s.Check("opt_video_on", false); }},
};
INSTANTIATE_TEST_SUITE_P(Actions, RefusedTest, ::testing::ValuesIn(kRefused), [](const auto& info) {
  return std::string(info.param.name);
});

// Delegates that record, and optionally blank the sender or stop the source.
struct Recorder {
  // Borrowed from the test. Several recorders write to one list, which is how the order between
  // delegates becomes visible.
  Strings* out;
  std::string tag;
  bool bBlank = false;
  bool bStop = false;
  // The note is written before the sender is blanked or the source stopped, so the recorder's own
  // call shows up in the list either way.
  bool OnNotify(void* p) {
    auto* msg = static_cast<TNotifyUI*>(p);
    out->push_back(tag + ":" + ToUtf8(msg->sType.str()));
    if (bBlank) {
      msg->pSender = nullptr;
    }
    return !bStop;
  }
};

// Shift+Tab walks the tab stops back in the order Tab walks them forward, round the ends too,
// and the shift is let go after the key.
TEST_F(NotifyTest, ShiftTabWalksTheTabStopsBack) {
  Automation::CSession s(w.GetHWND());
  std::vector<CControlUI*> vecForward;
  // Six Tabs leave the focus on entry 5, so the walk back starts by expecting entry 4 and ends at
  // entry 0.
  for (int i = 0; i < 6; ++i) {
    ASSERT_TRUE(s.Key(VK_TAB));
    vecForward.push_back(w.m_pm.GetFocus());
  }
  // If Tab did not move the focus, all entries would be equal and the walk back would prove
  // nothing.
  ASSERT_NE(vecForward[0], vecForward[1]);
  for (int i = 4; i >= 0; --i) {
    ASSERT_TRUE(s.Key(VK_TAB, MOD_SHIFT));
    EXPECT_EQ(w.m_pm.GetFocus(), vecForward[static_cast<size_t>(i)]) << i;
    // GetKeyState is negative while a key is down, so zero or more means the shift has been
    // released.
    EXPECT_GE(GetKeyState(VK_SHIFT), 0);
  }
  // Back from the first stop is the last one.
  w.m_pm.SetFocus(vecForward[0]);
  ASSERT_TRUE(s.Key(VK_TAB, MOD_SHIFT));
  ASSERT_TRUE(s.Key(VK_TAB));
  EXPECT_EQ(w.m_pm.GetFocus(), vecForward[0]);
  ASSERT_TRUE(s.Key(VK_TAB, MOD_SHIFT));
  // Neither the first stop nor the second: the focus has left the first one, and it did not go
  // forward.
  EXPECT_NE(w.m_pm.GetFocus(), vecForward[0]);
  EXPECT_NE(w.m_pm.GetFocus(), vecForward[1]);
}

// A change that moves the controls waits for the next layout; the user clicks what the window
// then shows, so a click right after the change lands where the control now stands.
TEST_F(NotifyTest, AClickRightAfterAChangeThatMovesTheControlLandsOnIt) {
  Automation::CSession s(w.GetHWND());
  // Settles the layout first, so that rcBefore is a real position to compare with.
  w.m_pm.UpdateLayout();
  CControlUI* pOff = Find(u"opt_video_off");
  ASSERT_NE(nullptr, pOff);
  const RECT rcBefore = pOff->GetPos();
  // Hiding the check box frees its place, but the controls below it have not moved yet when the
  // click is asked for.
  Find(u"chk_password")->SetVisible(false);
  ASSERT_TRUE(s.ClickControl(pOff));
  EXPECT_LT(pOff->GetPos().top, rcBefore.top);
  EXPECT_TRUE(static_cast<COptionUI*>(pOff)->IsSelected());
  const Strings notes = w.Notes();
  EXPECT_NE(std::find(notes.begin(), notes.end(), "click:opt_video_off"), notes.end());
  // A click aimed at the old rectangle could have met another control. The combo must not have
  // opened.
  EXPECT_EQ(std::find(notes.begin(), notes.end(), "dropdown:combo_lang"), notes.end());
}

TEST_F(NotifyTest, EventSourceComesBeforeTheNotifiers) {
  Strings order;
  Recorder first{&order, "first"};
  Recorder second{&order, "second"};
  CControlUI* ok = Find(u"btn_cancel");
  ok->OnNotify += MakeDelegate(&first, &Recorder::OnNotify);
  ok->OnNotify += MakeDelegate(&second, &Recorder::OnNotify);
  ok->OnNotify += MakeDelegate(&first, &Recorder::OnNotify);  // once only
  w.m_pm.SendNotify(ok, DUI_MSGTYPE_CLICK);
  EXPECT_EQ((Strings{"first:click", "second:click"}), order);
  EXPECT_EQ(Strings{"click:btn_cancel"}, w.Notes());
  // A newly made delegate for the same object and method removes the stored one, so delegates are
  // matched by their target. That is also why adding the first recorder twice had no effect.
  ok->OnNotify -= MakeDelegate(&first, &Recorder::OnNotify);
  order.clear();
  w.m_pm.SendNotify(ok, DUI_MSGTYPE_VALUECHANGED);
  EXPECT_EQ(Strings{"second:valuechanged"}, order);
}

// The blanking recorder returns true, yet the next delegate is not called: a null sender is enough
// to end the source. The window still gets the message, logged with "-" in place of a name.
TEST_F(NotifyTest, BlankedSenderStopsTheSourceAndReachesTheWindowWithoutASender) {
  Strings order;
  Recorder blank{&order, "blank", true};
  Recorder after{&order, "after"};
  CControlUI* ok = Find(u"btn_cancel");
  ok->OnNotify += MakeDelegate(&blank, &Recorder::OnNotify);
  ok->OnNotify += MakeDelegate(&after, &Recorder::OnNotify);
  w.m_pm.SendNotify(ok, DUI_MSGTYPE_CLICK);
  EXPECT_EQ(Strings{"blank:click"}, order);
  EXPECT_EQ(Strings{"click:-"}, w.Notes());
}

// Here the sender is left alone, so the window sees the full note although the second delegate was
// skipped.
TEST_F(NotifyTest, DelegateAnsweringFalseStopsTheRestOfTheSource) {
  Strings order;
  Recorder stop{&order, "stop", false, true};
  Recorder after{&order, "after"};
  CControlUI* ok = Find(u"btn_cancel");
  ok->OnNotify += MakeDelegate(&stop, &Recorder::OnNotify);
  ok->OnNotify += MakeDelegate(&after, &Recorder::OnNotify);
  w.m_pm.SendNotify(ok, DUI_MSGTYPE_CLICK);
  EXPECT_EQ(Strings{"stop:click"}, order);
  EXPECT_EQ(Strings{"click:btn_cancel"}, w.Notes());
}

struct SelfRemover {
  CControlUI* control;
  int calls = 0;
  bool OnNotify(void*) {
    ++calls;
    // Changes the list of delegates while the source is still going through it, which the source
    // has to survive.
    control->OnNotify -= MakeDelegate(this, &SelfRemover::OnNotify);
    return true;
  }
};

// The first click shows that removal during the call works, the second that it lasted: two
// messages, one call.
TEST_F(NotifyTest, DelegateMayRemoveItselfWhileRaised) {
  CControlUI* ok = Find(u"btn_cancel");
  SelfRemover r{ok};
  ok->OnNotify += MakeDelegate(&r, &SelfRemover::OnNotify);
  w.m_pm.SendNotify(ok, DUI_MSGTYPE_CLICK);
  w.m_pm.SendNotify(ok, DUI_MSGTYPE_CLICK);
  EXPECT_EQ(1, r.calls);
}

TEST_F(NotifyTest, ControlRemovedFromItsOwnNotificationGoesAfterTheMessage) {
  struct Remover {
    CContainerUI* row;
    bool OnNotify(void* p) {
      auto* msg = static_cast<TNotifyUI*>(p);
      // The same delegate also receives the setfocus that a click sends first. Removing the button
      // at that point would take it away before its click.
      if (msg->sType != DUI_MSGTYPE_CLICK) {
        return true;
      }
      // The sender is needed to remove the control, so it is blanked afterwards. The blank keeps
      // later receivers from touching a control that has left the tree.
      row->Remove(msg->pSender);
      msg->pSender = nullptr;
      return true;
    }
  };
  auto* row = static_cast<CContainerUI*>(Find(u"row_buttons")->GetInterface(u"Container"));
  CControlUI* cancel = Find(u"btn_cancel");
  Remover r{row};
  cancel->OnNotify += MakeDelegate(&r, &Remover::OnNotify);
  Automation::CSession s(w.GetHWND());
  ASSERT_TRUE(s.Click("btn_cancel"));
  EXPECT_EQ(nullptr, Find(u"btn_cancel"));
  EXPECT_EQ((Strings{"setfocus:btn_cancel", "click:-"}), w.Notes());
  // The click had focused the button, so removing it must also clear the manager's focus.
  EXPECT_EQ(nullptr, w.m_pm.GetFocus());
  Pump();  // the delayed clean-up runs; ASan sees any use after it
  EXPECT_EQ(3, row->GetCount());
}

TEST_F(NotifyTest, TypingKeepsToValidCharactersAndTheLimit) {
  auto* edit = static_cast<CEditUI*>(Find(u"edit_name"));
  edit->SetValidChars(u"0123456789abc");
  Automation::CSession s(w.GetHWND());
  // Seventeen characters less the five refused ones make exactly twelve, so the edit is now full.
  ASSERT_TRUE(s.SetText("edit_name", "a1-b2 c3xyz456789"));
  // '-', ' ', 'x', 'y', 'z' are refused; 12 characters at most.
  EXPECT_EQ(u"a1b2c3456789", edit->GetText().str());
  w.ClearNotes();
  // "0" is a valid character, so the limit alone can refuse it here.
  ASSERT_TRUE(s.Type("edit_name", "0"));  // full: nothing changes, nothing is sent
  EXPECT_EQ(Strings{}, w.Notes());
  ASSERT_TRUE(s.Key(VK_BACK));
  EXPECT_EQ(u"a1b2c345678", edit->GetText().str());
  EXPECT_EQ(Strings{"textchanged:edit_name"}, w.Notes());
}

// Found by the dialogs' user commands: Backspace after an emoji took only its second half, and
// the edit painted the first half as a missing-glyph box.
TEST_F(NotifyTest, BackspaceAndTheArrowsStepOverAWholeCharacter) {
  auto* edit = static_cast<CEditUI*>(Find(u"edit_name"));
  Automation::CSession s(w.GetHWND());
  // Both emoji code points take two UTF-16 units each, so the text is five units long. Backspace
  // removes the second code point whole and leaves three units.
  ASSERT_TRUE(s.SetText("edit_name", "a\U0001F44D\U0001F3FD"));
  ASSERT_TRUE(s.Key(VK_BACK));
  EXPECT_EQ(u"a\U0001F44D", edit->GetText().str());
  // Left passes over both units of the emoji, so "b" lands between "a" and the emoji. One unit
  // less and it would split the pair.
  ASSERT_TRUE(s.Key(VK_LEFT));
  ASSERT_TRUE(s.Type("edit_name", "b"));
  EXPECT_EQ(u"ab\U0001F44D", edit->GetText().str());
  ASSERT_TRUE(s.Key(VK_RIGHT));
  ASSERT_TRUE(s.Key(VK_BACK));
  EXPECT_EQ(u"ab", edit->GetText().str());
}

TEST_F(NotifyTest, RichEditReportsChangesOnlyWithTheEventMask) {
  auto* re = new CRichEditUI;
  re->SetName(u"re");
  re->SetFixedHeight(20);
  static_cast<CContainerUI*>(Find(u"root")->GetInterface(u"Container"))->AddAt(re, 1);
  Automation::CSession s(w.GetHWND());
  ASSERT_TRUE(s.SetText("re", "abc"));
  EXPECT_EQ(Strings{"setfocus:re"}, w.Notes());
  w.ClearNotes();
  // Until this mask is set, typing changes the text but sends no textchanged. With it, "d" reports
  // one change, while Return sends its own note and adds no line to the text.
  re->SetEventMask(ENM_CHANGE);
  ASSERT_TRUE(s.Type("re", "d"));
  ASSERT_TRUE(s.Key(VK_RETURN));
  EXPECT_EQ((Strings{"textchanged:re", "return:re"}), w.Notes());
  EXPECT_EQ(u"abcd", re->GetText().str());
}

TEST_F(NotifyTest, ComboSelectionWithoutNotificationStaysQuiet) {
  auto* combo = static_cast<CComboUI*>(Find(u"combo_lang"));
  EXPECT_TRUE(combo->SelectItemWithoutNotify(1));
  EXPECT_EQ(1, combo->GetCurSel());
  EXPECT_EQ(u"Deutsch", combo->GetText().str());
  // A refused row does not keep the earlier choice: the selection goes from 1 to -1, still without
  // a note.
  EXPECT_FALSE(combo->SelectItem(2));  // disabled row
  EXPECT_EQ(-1, combo->GetCurSel());
  EXPECT_EQ(Strings{}, w.Notes());
  const auto st = Automation::Query(&w.m_pm, "combo_lang");
  // The literal is split because "a" is a hex digit: written in one piece, the escape before "ais"
  // would swallow it.
  EXPECT_EQ((Strings{"English", "Deutsch",
                     "Fran\xC3\xA7"
                     "ais"}),
            st.vecItems);
}

TEST_F(NotifyTest, LinksKeepTheirTargets) {
  auto* t = static_cast<CTextUI*>(Find(u"txt_link"));
  ASSERT_EQ(2, t->GetLinkCount());
  EXPECT_EQ(u"https://example.test/help", t->GetLinkContent(0)->str());
  EXPECT_EQ(u"faq", t->GetLinkContent(1)->str());  // "{a}": the target is the link's text
  EXPECT_EQ(nullptr, t->GetLinkContent(2));
  EXPECT_EQ(u"See help or faq", t->GetPlainText().str());
}

TEST_F(NotifyTest, AccessibleNameComesFromTheNameTheWindowOrTheText) {
  // Answers the window's query for an accessible name by writing into the string that lParam
  // points to. For other controls it leaves the string alone.
  struct Namer : INotifyUI {
    void Notify(TNotifyUI& msg) override {
      if (msg.sType == DUI_MSGTYPE_QUERYACCNAME && msg.pSender &&
          msg.pSender->GetName() == u"chk_password") {
        *reinterpret_cast<CDuiString*>(msg.lParam) = u"Require a passcode";
      }
    }
  } namer;
  w.m_pm.AddNotifier(&namer);
  CAccProxyObject* ok = Find(u"btn_ok")->GetAccObject();
  ok->SetPrefix(u"Button ");
  EXPECT_EQ(u"Button OK", ok->GetName().str());
  // The display name replaces the button's text but not the prefix.
  ok->SetDisplayName(u"Confirm");
  EXPECT_EQ(u"Button Confirm", ok->GetName().str());
  EXPECT_EQ(u"Require a passcode", Find(u"chk_password")->GetAccObject()->GetName().str());
  // The namer lives on this function's stack while the window outlives the function, so it has to
  // be taken off the list again.
  w.m_pm.RemoveNotifier(&namer);
  // Events raised earlier would be counted too, and the test expects exactly one.
  CAccessibility::ClearEvents();
  CAccessibility::Announce(u"3 results", 1);
  const auto ev = CAccessibility::GetEvents();
  ASSERT_EQ(1u, ev.size());
  EXPECT_EQ(u"announce", ev[0].sKind.str());
  EXPECT_EQ(u"3 results", ev[0].sText.str());
}

}  // namespace
}  // namespace duitest
