// Property tests of the about dialog, the template check, the passcode tip and the change
// reminder over content as users bring it (names from the product's own and long ones in every
// script, rules and passcodes, the four languages' layouts, every dpi, high contrast on and off),
// checked through the layout check and the automation driver; every control of each skin is
// shown whole by some case.

#include <dui/Automation.h>
#include <rapidcheck.h>
#include <win/utf.h>

#include <memory>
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

TEST_F(SmallWindowProperty, ThePasscodeTipShowsAnyRulesWholeBesideTheEditAtEveryDpi) {
  jvxtest::ControlCoverage coverage;
  jvxtest::CheckProperty(
      [this, &coverage] {
        const jvxtest::DesktopMode mode = *jvxtest::GenDesktopMode();
        const int nDpi = mode.nDpi;
        const int nRules = *rc::gen::inRange(1, 128);
        const int nMinLength = *rc::gen::inRange(1, 21);
        const int nRunLength = *rc::gen::inRange(2, 11);
        const std::string strTyped = *TypedPasscode();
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
