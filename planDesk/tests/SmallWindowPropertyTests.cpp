// Property tests of the about dialog, the template check, the passcode tip and the change
// reminder over content as users bring it (names from the product's own and long ones in every
// script, rules and passcodes, the four languages' layouts, every dpi, high contrast on and off),
// checked through the layout check and the automation driver; every control of each skin is
// shown whole by some case.

#include <dui/Automation.h>
#include <rapidcheck.h>
#include <rapidcheck/state.h>
#include <win/utf.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "ControlHostSupport.h"
#include "DialogTestSupport.h"
#include "TabStopSupport.h"
#include "dialogs/DialogFactories.h"
#include "dialogs/KUIWindowBaseImpl.h"
#include "dialogs/MeetingTemplateCheckWnd.h"
#include "dialogs/PMIChangeReminder.h"
#include "dialogs/PluginAboutDlg.h"
#include "dialogs/PluginAccNotifyWnd.h"
#include "dialogs/SchedulerPwdTip.h"
#include "jvxtest/Coverage.h"
#include "jvxtest/Property.h"
#include "jvxtest/WorldText.h"
#include "scheduler/SharedFunctions.h"

namespace dialogtest {
namespace {

std::string SkinPath(int nSkin) {
  return JVX_TEST_SOURCE_DIR "/../resources/koprc/XML/" + std::to_string(nSkin) + ".xml";
}

// Template names as users give them: everyday ones, other scripts, long ones. The profile bounds
// no name; 1000 characters is past what the window can show at any dpi, so a longer one takes
// the same path.
rc::Gen<std::string> TemplateName() {
  return rc::gen::oneOf(
      rc::gen::element<std::string>("Weekly", "Board meeting", "1:1",
                                    "R\u00e9union d'\u00e9quipe hebdomadaire",
                                    "\u9031\u6b21\u5b9a\u4f8b\u4f1a\u8b70",
                                    "\u0415\u0436\u0435\u043d\u0435\u0434\u0435\u043b\u044c\u043d"
                                    "\u0430\u044f \u043f\u043b\u0430\u043d\u0451\u0440\u043a\u0430",
                                    "Quarterly planning review of every regional sales office"),
      rc::gen::map(rc::gen::inRange(1, 101),
                   [](int n) {
                     std::string s = "Template";
                     while (static_cast<int>(s.size()) < n) {
                       s += " Longword";
                     }
                     return s.substr(0, static_cast<size_t>(n));
                   }),
      // One word without a place to break it.
      rc::gen::map(rc::gen::inRange(20, 1001),
                   [](int n) { return std::string(static_cast<size_t>(n), 'W'); }),
      jvxtest::GenWorldText(1000));
}

// What a window's look found: the layout report, the Tab stops Tab misses and those a click,
// once they are scrolled into view, does not reach; logged.
bool LooksSound(DuiLib::Automation::CSession& s,
                jvxtest::ControlCoverage& coverage,
                const jvxtest::DesktopMode& mode) {
  const std::vector<DuiLib::Automation::LayoutFault> vecFaults =
      DuiLib::Automation::CheckLayout(s.GetHWND());
  coverage.Record(s.GetManager(), vecFaults, mode.Name());
  const std::string strReport = DuiLib::Automation::LayoutReport(vecFaults);
  RC_LOG() << strReport;
  const std::vector<std::string> vecMissed = UntabbedStops(s);
  for (const std::string& str : vecMissed) {
    RC_LOG() << "Tab does not reach " << str << "\n";
  }
  const std::vector<std::string> vecUnclicked = UnclickableStops(s);
  for (const std::string& str : vecUnclicked) {
    RC_LOG() << "no click reaches " << str << "\n";
  }
  return strReport.empty() && vecMissed.empty() && vecUnclicked.empty();
}

using SmallWindowProperty = DialogTest;

TEST_F(SmallWindowProperty, TheTemplateCheckShowsAnyNameWholeAndEachAnswerTakesAClick) {
  jvxtest::ControlCoverage coverage;
  jvxtest::CheckProperty(
      [&coverage] {
        const jvxtest::DesktopMode mode = *jvxtest::GenDesktopMode();
        const std::string strName = *TemplateName();
        // 0: the close box.
        const int nAnswer = *rc::gen::element(1, 7, 0);
        jvxtest::DesktopModeGuard guard(mode);
        RC_ASSERT(guard.IsSet());
        InstallDialogFactories();
        bool bSound = false;
        int nLooks = 0;
        DuiLib::Automation::RegisterDriver(
            "PluginTemplate_Check_Wnd",
            DuiLib::Automation::Script({[&](DuiLib::Automation::CSession& s) {
              ++nLooks;
              bSound = LooksSound(s, coverage, mode);
              if (nAnswer == 1) {
                s.Click("btn_change");
              } else if (nAnswer == 7) {
                s.Click("btn_clear");
              } else {
                s.Close(0);
              }
            }}));
        std::unique_ptr<IInfoWindow> pWnd =
            CreateTemplateCheckWindow(W(jvxwin::Utf8ToUtf16(strName).c_str()));
        const int nCode = ShowInfoWindow(*pWnd);
        DuiLib::Automation::ClearDrivers();
        RC_ASSERT(nLooks == 1);
        RC_ASSERT(bSound);
        RC_ASSERT(nCode == nAnswer);
      },
      30);
  coverage.ExpectCovers(SkinPath(415), {});
}

// The template check as a user answers it: each button clicked, Tab and Shift+Tab, Enter and
// Space on what has the focus, Escape and other keys, clicks on its text and empty area, and the
// close box. The model knows which button has the focus and the answer given: Change is 1,
// Clear (the dialog's default, drawn as the primary button) is 7 and the close box 0; the check
// acts on nothing but its answers, so every other key and click leaves it open as it was.
namespace templatecheck {

constexpr int kOpen = -1;
const char* const kButtons[] = {"btn_change", "btn_clear"};
constexpr int kAnswers[] = {CMeetingTemplateCheckWnd::kChangeSettings,
                            CMeetingTemplateCheckWnd::kClearTemplate};

struct Model {
  int nFocus = -1;    // the button with the focus, by its place in kButtons; -1 none
  int nCode = kOpen;  // the answer once one ended the dialog
};

struct Sut {
  DuiLib::Automation::CSession* pSession = nullptr;
  jvxtest::ControlCoverage* pCoverage = nullptr;
  jvxtest::DesktopMode mode;
  std::vector<std::string> vecFound;

  void Found(const std::string& str) { vecFound.push_back(str); }
  // Still open as the model says: shown, with the focus where the user left it.
  void CheckOpen(const Model& m, const std::string& strCommand) {
    if (!::IsWindow(pSession->GetHWND()) || !::IsWindowVisible(pSession->GetHWND())) {
      Found(strCommand + ": the dialog went without an answer");
      return;
    }
    for (int i = 0; i < 2; ++i) {
      if (pSession->Query(kButtons[i]).bFocused != (m.nFocus == i)) {
        Found(strCommand + ": " + kButtons[i] + (m.nFocus == i ? " lost" : " took") + " the focus");
      }
    }
  }
  // A user's look: the layout check, Tab and Shift+Tab and a click reaching both answers; the
  // focus is left where it was.
  void Look(const std::string& strCommand) {
    if (!vecFound.empty() || !::IsWindow(pSession->GetHWND())) {
      return;
    }
    DuiLib::CControlUI* pFocus = pSession->GetManager()->GetFocus();
    const std::vector<DuiLib::Automation::LayoutFault> vecFaults =
        DuiLib::Automation::CheckLayout(pSession->GetHWND());
    pCoverage->Record(pSession->GetManager(), vecFaults, mode.Name());
    const std::string strReport = DuiLib::Automation::LayoutReport(vecFaults);
    if (!strReport.empty()) {
      Found(strCommand + ": " + strReport);
    }
    for (const std::string& str : UntabbedStops(*pSession)) {
      Found(strCommand + ": Tab does not reach " + str);
    }
    for (const std::string& str : UnclickableStops(*pSession)) {
      Found(strCommand + ": no click reaches " + str);
    }
    pSession->GetManager()->SetFocus(pFocus);
  }
};

using Command = rc::state::Command<Model, Sut>;

// The command acts only while the dialog is open; after an answer the rest does nothing.
struct CheckCommand : Command {
  void run(const Model& m, Sut& sut) const override {
    if (m.nCode != kOpen || !sut.vecFound.empty()) {
      return;
    }
    Model after = m;
    apply(after);
    Act(sut);
    // An answer goes back to the dialog's loop at once: it reads the answer off the close it
    // runs itself.
    if (after.nCode == kOpen) {
      sut.pSession->Wait(50);
      sut.CheckOpen(after, Name());
      sut.Look(Name());
    }
  }
  void show(std::ostream& os) const override { os << Name(); }
  virtual void Act(Sut& sut) const = 0;
  virtual std::string Name() const = 0;
};

struct ClickAnswer : CheckCommand {
  int nButton = *rc::gen::inRange(0, 2);
  void apply(Model& m) const override {
    if (m.nCode == kOpen) {
      m.nCode = kAnswers[nButton];
    }
  }
  void Act(Sut& sut) const override {
    if (!sut.pSession->Click(kButtons[nButton])) {
      sut.Found(Name() + ": no click reaches it");
    }
  }
  std::string Name() const override { return std::string("click ") + kButtons[nButton]; }
};

// A click on the text, or on the empty room between it and the buttons.
struct ClickElsewhere : CheckCommand {
  bool bText = *rc::gen::arbitrary<bool>();
  void Act(Sut& sut) const override {
    DuiLib::CControlUI* pRoot = sut.pSession->GetManager()->FindControl(u"root");
    auto* pContainer =
        pRoot ? static_cast<DuiLib::CContainerUI*>(pRoot->GetInterface(u"Container")) : nullptr;
    DuiLib::CControlUI* p = bText ? sut.pSession->GetManager()->FindControl(u"lb_warning")
                                  : (pContainer ? pContainer->GetItemAt(1) : nullptr);
    const RECT rc = p ? p->GetPos() : RECT{};
    if (p && rc.right > rc.left && rc.bottom > rc.top) {
      sut.pSession->ClickControl(p);
    }
  }
  std::string Name() const override { return bText ? "click the text" : "click the empty room"; }
};

struct PressKey : CheckCommand {
  WPARAM vk = *rc::gen::element<WPARAM>(VK_TAB,
                                        VK_TAB,
                                        VK_RETURN,
                                        VK_SPACE,
                                        VK_ESCAPE,
                                        VK_DOWN,
                                        VK_RIGHT,
                                        'A');
  bool bShift = vk == VK_TAB && *rc::gen::arbitrary<bool>();
  void apply(Model& m) const override {
    if (m.nCode != kOpen) {
      return;
    }
    if (vk == VK_TAB) {
      // Two stops: from either, Tab and Shift+Tab go to the other; from none to the first or
      // the last.
      m.nFocus = m.nFocus < 0 ? (bShift ? 1 : 0) : 1 - m.nFocus;
    } else if (vk == VK_RETURN) {
      m.nCode = kAnswers[m.nFocus < 0 ? 1 : m.nFocus];
    } else if (vk == VK_SPACE && m.nFocus >= 0) {
      m.nCode = kAnswers[m.nFocus];
    }
  }
  void Act(Sut& sut) const override { sut.pSession->Key(vk, bShift ? MOD_SHIFT : 0); }
  std::string Name() const override {
    switch (vk) {
      case VK_TAB:
        return bShift ? "Shift+Tab" : "Tab";
      case VK_RETURN:
        return "Enter";
      case VK_SPACE:
        return "Space";
      case VK_ESCAPE:
        return "Escape";
      default:
        return "key " + std::to_string(vk);
    }
  }
};

// The user switches the system's high contrast while the dialog waits for an answer.
struct SwitchHighContrast : CheckCommand {
  void Act(Sut& sut) const override {
    if (!jvxtest::SwitchSystemHighContrast(!DuiLib::CPaintManagerUI::IsHighContrast())) {
      sut.Found(Name() + ": the system's mode cannot be switched");
    }
  }
  std::string Name() const override { return "switch high contrast"; }
};

struct CloseBox : CheckCommand {
  void apply(Model& m) const override {
    if (m.nCode == kOpen) {
      m.nCode = 0;
    }
  }
  void Act(Sut& sut) const override { sut.pSession->Close(0); }
  std::string Name() const override { return "the close box"; }
};

}  // namespace templatecheck

TEST_F(SmallWindowProperty, EveryAnswerAndKeyInTheTemplateCheckEndsItAsTheUserChose) {
  jvxtest::ControlCoverage coverage;
  jvxtest::CheckProperty(
      [&coverage] {
        using namespace templatecheck;
        const jvxtest::DesktopMode mode = *jvxtest::GenDesktopMode();
        const std::string strName = *TemplateName();
        const auto commands = *rc::state::gen::commands(
            Model{},
            rc::state::gen::execOneOfWithArgs<ClickAnswer, ClickElsewhere, PressKey, PressKey,
                                              PressKey, CloseBox, SwitchHighContrast>());
        Model after;
        rc::state::applyAll(commands, after);
        jvxtest::DesktopModeGuard guard(mode);
        RC_ASSERT(guard.IsSet());
        InstallDialogFactories();
        Sut sut;
        sut.pCoverage = &coverage;
        sut.mode = mode;
        int nLooks = 0;
        DuiLib::Automation::RegisterDriver(
            "PluginTemplate_Check_Wnd",
            DuiLib::Automation::Script({[&](DuiLib::Automation::CSession& s) {
              ++nLooks;
              sut.pSession = &s;
              sut.CheckOpen(Model{}, "opened");
              sut.Look("opened");
              rc::state::runAll(commands, Model{}, sut);
              if (after.nCode == kOpen) {
                s.Close(0);
              }
            }}));
        std::unique_ptr<IInfoWindow> pWnd =
            CreateTemplateCheckWindow(W(jvxwin::Utf8ToUtf16(strName).c_str()));
        const int nCode = ShowInfoWindow(*pWnd);
        DuiLib::Automation::ClearDrivers();
        for (const std::string& str : sut.vecFound) {
          RC_LOG() << str << "\n";
        }
        RC_ASSERT(nLooks == 1);
        RC_ASSERT(sut.vecFound.empty());
        RC_ASSERT(nCode == (after.nCode == kOpen ? 0 : after.nCode));
      },
      30, 0, 30);
  coverage.ExpectCovers(SkinPath(415), {});
}

TEST_F(SmallWindowProperty, TheAboutDialogIsWholeWithItsLinkReachableInEveryLanguageAndDpi) {
  jvxtest::ControlCoverage coverage;
  jvxtest::CheckProperty(
      [this, &coverage] {
        const jvxtest::DesktopMode mode = *jvxtest::GenDesktopMode();
        const bool bProfile = *rc::gen::arbitrary<bool>();
        jvxtest::DesktopModeGuard guard(mode);
        RC_ASSERT(guard.IsSet());
        SetProfile(bProfile ? R"({"toviDomain":"https://tovi.com"})" : "{}");
        bool bSound = false;
        bool bLinkClicked = !bProfile;
        int nLooks = 0;
        DuiLib::Automation::RegisterDriver(
            "PluginAbout_Wnd",
            DuiLib::Automation::Script({[&](DuiLib::Automation::CSession& s) {
                                          ++nLooks;
                                          bSound = LooksSound(s, coverage, mode);
                                          if (bProfile) {
                                            bLinkClicked = s.ClickLink("txt_opensource");
                                          }
                                          s.MarkActed();
                                        },
                                        [](DuiLib::Automation::CSession& s) { s.Close(0); }}));
        CPluginAboutDlg dlg;
        dlg.DoModal();
        DuiLib::Automation::ClearDrivers();
        RC_ASSERT(nLooks == 1);
        RC_ASSERT(bSound);
        RC_ASSERT(bLinkClicked);
      },
      20);
  coverage.ExpectCovers(
      SkinPath(414),
      {{"ver_copyright", "hidden in the layout; the dialog binds it, never fills it"},
       {"lb_opensourcelink", "hidden in the layout; the dialog binds it, never uses it"}});
}

// A window on the warning's skin whose root plays the settings window's panel.
class CReminderPropertyPanelWnd : public CKUIWindowBaseImpl {
 public:
  LPCTSTR GetWindowClassName() const override { return u"JvxReminderPropertyPanelWnd"; }
  UINT GetSkinResourceId() const override { return 411; }
};

TEST_F(SmallWindowProperty, TheChangeReminderIsWholeAboveTheRestInEveryLanguageAndDpi) {
  jvxtest::ControlCoverage coverage;
  jvxtest::CheckProperty(
      [&coverage] {
        const jvxtest::DesktopMode mode = *jvxtest::GenDesktopMode();
        const int nDpi = mode.nDpi;
        jvxtest::DesktopModeGuard guard(mode);
        RC_ASSERT(guard.IsSet());
        CReminderPropertyPanelWnd wnd;
        RC_ASSERT(wnd.Create(nullptr, W(u"panel"), WS_POPUP | WS_VISIBLE, 0, 0, 0, 0, 0) !=
                  nullptr);
        ::MoveWindow(wnd.GetHWND(), 0, 0, AtDpi(550, nDpi), AtDpi(300, nDpi), FALSE);
        DuiLib::CPaintManagerUI* pm = wnd.GetUiPaintManager();
        auto* pRoot = static_cast<DuiLib::CContainerUI*>(
            pm->FindControl(u"root")->GetInterface(u"Container"));
        RC_ASSERT(pRoot != nullptr);
        auto* pPanel = new DuiLib::CHorizontalLayoutUI;
        pPanel->SetVisible(false);
        pRoot->AddAt(pPanel, 0);
        auto* pReminder = new CPMIChangeReminder(pm, &wnd, pPanel, pm->FindControl(u"btn_ok"));
        pPanel->Add(pReminder);
        RC_ASSERT(pReminder->GetTextLabel() != nullptr);
        jvxwin::Advance(0);
        DuiLib::Automation::CSession s(wnd.GetHWND());
        const bool bSound = LooksSound(s, coverage, mode);
        wnd.DestroyWindow();
        jvxwin::Advance(0);
        RC_ASSERT(bSound);
      },
      16);
  coverage.ExpectCovers(SkinPath(410), {});
}

struct CPropertyPwdSink : ISchedulePwdValidateSink {
  void OnPwdValidate() override {}
};

// Passcodes as users type them: digits, letters, signs and runs.
rc::Gen<std::string> TypedPasscode() {
  return rc::gen::container<std::string>(
      *rc::gen::inRange(0, 21),
      rc::gen::element('1', '2', '3', '4', '7', '0', 'a', 'b', 'c', 'Z', 'x', '#', '!', '_'));
}

// A rule's row with its icon for a broken rule or a kept one, and what a user types to show it:
// the rule's bit is added to the account's rules, and "only digits" taken away from the others,
// as it keeps the account from judging them.
struct PasscodeIconTarget {
  const char* szIcon;
  int nBit;
  const char* szTyped;
};
const PasscodeIconTarget kPasscodeIconTargets[] = {
    {"panel1_icon_ini", 0x01, "abc"},
    {"panel1_icon_right", 0x01, "1397"},
    {"panel2_icon_ini", 0x02, "a"},
    {"panel2_icon_right", 0x02, "a7#m"},
    {"panel3_icon_ini", 0x04, "1397"},
    {"panel3_icon_right", 0x04, "a7#m"},
    {"panel4_icon_ini", 0x08, "abx"},
    {"panel4_icon_right", 0x08, "a7#m"},
    {"panel5_icon_ini", 0x10, "a7"},
    {"panel5_icon_right", 0x10, "a7#m"},
    {"panel6_icon_ini", 0x20, "a7#m"},
    {"panel6_icon_right", 0x20, "aZ7#"},
    {"panel_consicutive_icon_ini", 0x40, "1111111111"},
    {"panel_consicutive_icon_right", 0x40, "a7#m"},
};

TEST_F(SmallWindowProperty, ThePasscodeTipShowsAnyRulesWholeBesideTheEditAtEveryDpi) {
  jvxtest::ControlCoverage coverage;
  jvxtest::CheckProperty(
      [this, &coverage] {
        const jvxtest::DesktopMode mode = *jvxtest::GenDesktopMode();
        const int nDpi = mode.nDpi;
        int nRules = *rc::gen::inRange(1, 128);
        int nMinLength = *rc::gen::inRange(1, 21);
        const int nRunLength = *rc::gen::inRange(2, 11);
        std::string strTyped = *TypedPasscode();
        // A user goes after a rule's icon no case has shown yet, so that each is seen whatever
        // the seed: its rule on, its passcode typed, the length rule within four letters.
        std::vector<PasscodeIconTarget> vecUnseen;
        for (const PasscodeIconTarget& t : kPasscodeIconTargets) {
          if (!coverage.Covers(t.szIcon)) {
            vecUnseen.push_back(t);
          }
        }
        if (!vecUnseen.empty()) {
          const PasscodeIconTarget t = *rc::gen::elementOf(vecUnseen);
          RC_TAG("after an unseen icon");
          nRules = (t.nBit == 0x01 ? nRules : nRules & ~0x01) | t.nBit;
          nMinLength = t.nBit == 0x02 && std::string(t.szIcon).ends_with("_ini")
                           ? std::max(nMinLength, 2)
                           : std::min(nMinLength, 4);
          strTyped = t.szTyped;
        }
        jvxtest::DesktopModeGuard guard(mode);
        RC_ASSERT(guard.IsSet());
        InstallDialogFactories();
        CControlHostWnd host;
        RC_ASSERT(host.Open() != nullptr);
        ::MoveWindow(host.GetHWND(), 200, 100, AtDpi(600, nDpi), AtDpi(400, nDpi), FALSE);
        auto* pRow = new DuiLib::CVerticalLayoutUI;
        auto* pEdit = new DuiLib::CEditUI;
        pEdit->SetName(u"edit_pwd");
        pEdit->SetFixedHeight(32);
        auto* pLabel = new DuiLib::CLabelUI;
        pLabel->SetName(u"lb_pwderr_info");
        pLabel->SetText(Res(5266).c_str());
        pRow->Add(pEdit);
        pRow->Add(pLabel);
        host.Root()->Add(pRow);
        jvxwin::Advance(0);
        SetProfile("{\"passwordRulesOption\":" + std::to_string(nRules) +
                   ",\"passwordMinLength\":" + std::to_string(nMinLength) +
                   ",\"passwordConsecutiveLength\":" + std::to_string(nRunLength) + "}");
        CPropertyPwdSink sink;
        auto pHelper = std::make_unique<CSchedulerPwdTipHelper>();
        pHelper->Init(nullptr, pEdit, pLabel, &sink);
        DuiLib::Automation::CSession s(host.GetHWND());
        RC_ASSERT(s.Focus("edit_pwd"));
        if (!strTyped.empty()) {
          RC_ASSERT(s.Type("edit_pwd", strTyped));
        }
        jvxwin::Advance(0);
        CSchedulerPwdTip* pTip = pHelper->GetTip();
        RC_ASSERT(pTip != nullptr);
        RC_ASSERT(pTip->IsWindow() && pTip->IsWindowVisible());
        const std::vector<DuiLib::Automation::LayoutFault> vecFaults =
            DuiLib::Automation::CheckLayout(pTip->GetHWND());
        coverage.Record(DuiLib::Automation::CSession(pTip->GetHWND()).GetManager(), vecFaults,
                        mode.Name());
        const std::string strReport = DuiLib::Automation::LayoutReport(vecFaults);
        RC_LOG() << strReport;
        const bool bEditKeepsFocus = pEdit->IsFocused();
        pHelper.reset();
        DestroyInstance();
        host.Close();
        jvxwin::Advance(0);
        RC_ASSERT(strReport.empty());
        RC_ASSERT(bEditKeepsFocus);
      },
      30);
  coverage.ExpectCovers(SkinPath(407), {});
}

}  // namespace
}  // namespace dialogtest
