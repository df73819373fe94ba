// The about window and the accessibility announcer.

#include <win/shell.h>

#include "DialogTestSupport.h"
#include "dialogs/DialogFactories.h"
#include "dialogs/PluginAboutDlg.h"
#include "dialogs/PluginAccNotifyWnd.h"

namespace dialogtest {
namespace {

// Drivers are registered under this window class before DoModal is called, because that call
// returns only after a step has closed the window.
const char kAboutClass[] = "PluginAbout_Wnd";

// Control states are copied into m_seen while the window is open, so a test can check them after
// DoModal has returned and the controls are gone.
class AboutDialog : public DialogTest {
 protected:
  // Runs the window; the first step reads the controls, the second closes it.
  int Run(bool bClickLink = false) {
    RegisterDriver(kAboutClass, Script({[this, bClickLink](CSession& s) {
                                          for (const char* szName :
                                               {"re_version", "lb_copyright", "lb_rightreserved",
                                                "panel_opensource", "txt_opensource"}) {
                                            m_seen[szName] = s.Query(szName);
                                          }
                                          // The click follows the reading loop, so m_seen holds
                                          // the states from before the click.
                                          if (bClickLink) {
                                            EXPECT_TRUE(s.ClickLink("txt_opensource"));
                                          }
                                          s.MarkActed();
                                        },
                                        [](CSession& s) { s.Close(0); }}));
    CPluginAboutDlg dlg;
    return dlg.DoModal();
  }
  // Keyed by control name. Indexing a name that Run did not query inserts a default state instead
  // of failing, so a control used in a new test must also be added to the list in Run.
  std::map<std::string, ControlState> m_seen;
};

TEST_F(AboutDialog, ShowsTheVersionWithPointsAndTheLines) {
  EXPECT_EQ(CPluginAboutDlg::GetVersionText(), W(u"7.2.0.1283"));
  // The script closes the window with 0, yet DoModal is expected to give 1, so the result is not
  // the value handed to Close.
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(m_seen["re_version"].strText, U8(FormatResString(5438, "s", u"7.2.0.1283")));
  // The line for re_version above builds its expectation from the same resource, so it would still
  // match if the resource lost its placeholder. This check would then fail, because the number
  // itself must appear.
  EXPECT_NE(m_seen["re_version"].strText.find("7.2.0.1283"), std::string::npos);
  EXPECT_EQ(m_seen["lb_copyright"].strText, U8(Res(5439)));
  EXPECT_EQ(m_seen["lb_rightreserved"].strText, U8(Res(5440)));
  EXPECT_TRUE(m_seen["panel_opensource"].bVisible);
}

TEST_F(AboutDialog, TheOpenSourceLinkComesFromTheProfileAndItsClickIsRecorded) {
  SetProfile(R"({"toviDomain":"https://tovi.com"})");
  const std::string strLink = U8(m_pGlobal->GetUserProfile(W())->GetLocalizedWebLink());
  // Searching for an empty string succeeds at position 0, so with an empty link the last check
  // would pass whatever had been logged.
  ASSERT_FALSE(strLink.empty());
  Run(true);
  EXPECT_EQ(m_seen["txt_opensource"].strPlain, U8(Res(5441)));
  const std::vector<std::string> vecLog = jvxwin::ShellLog();
  // Exactly one entry shows that a single click opens the link once, and it guards the index
  // below.
  ASSERT_EQ(vecLog.size(), 1u);
  EXPECT_NE(vecLog[0].find(strLink), std::string::npos) << vecLog[0];
}

TEST_F(AboutDialog, WithoutAProfileThereIsNoLinkText) {
  // With the global state dropped there is no profile to take a link from. The panel stays visible
  // and just its text is empty.
  DropGlobal();
  EXPECT_EQ(Run(), 1);
  EXPECT_TRUE(m_seen["txt_opensource"].strText.empty());
  EXPECT_TRUE(m_seen["panel_opensource"].bVisible);
  EXPECT_TRUE(jvxwin::ShellLog().empty());
}

// Run builds CPluginAboutDlg itself, so this test goes through CreateAboutDialog instead. The cast
// proves that the installed factory supplies the real class.
TEST_F(AboutDialog, TheCoreMakesTheRealWindow) {
  InstallDialogFactories();
  RegisterDriver(kAboutClass, Script({[](CSession& s) { s.Close(0); }}));
  std::unique_ptr<IAboutDialog> pDlg = CreateAboutDialog();
  ASSERT_NE(dynamic_cast<CPluginAboutDlg*>(pDlg.get()), nullptr);
  EXPECT_EQ(pDlg->DoModal(), 1);
}

class Announcer : public DialogTest {
 protected:
  // The holder is shared by the whole process, so one left behind would make HasInstance true at
  // the start of the next test. Some tests have already destroyed it, so DestroyInstance also runs
  // here with no holder left.
  void TearDown() override {
    DestroyInstance();
    DialogTest::TearDown();
  }
  // Keeps the events that are both of kind "event" and flagged as a system alert, in the order
  // they were recorded. Other accessibility events are dropped, so the counts in the tests below
  // are counts of alerts.
  static std::vector<DuiLib::TAccEvent> Alerts() {
    std::vector<DuiLib::TAccEvent> vec;
    for (const auto& e : DuiLib::CAccessibility::GetEvents()) {
      if (e.sKind == DuiLib::CDuiString(u"event") && e.dwFlags == EVENT_SYSTEM_ALERT) {
        vec.push_back(e);
      }
    }
    return vec;
  }
};

TEST_F(Announcer, OneWindowPerProcess) {
  EXPECT_FALSE(HasInstance());
  CPluginAccNotifyCenter* pFirst = GetInstance();
  ASSERT_NE(pFirst, nullptr);
  EXPECT_TRUE(HasInstance());
  ASSERT_NE(pFirst->m_pWnd, nullptr);
  // The handle is kept in a local because m_pWnd is null after AccUninitNotification, and the
  // handle is still needed to show that the window was destroyed.
  HWND hWnd = pFirst->m_pWnd->GetHWND();
  ASSERT_TRUE(::IsWindow(hWnd));
  EXPECT_EQ(GetInstance(), pFirst);
  EXPECT_EQ(pFirst->m_pWnd->GetHWND(), hWnd);
  EXPECT_EQ(::FindWindowW(u"plugin_acc_notify_wnd", nullptr), hWnd);
  const DWORD dwExStyle = static_cast<DWORD>(::GetWindowLongPtrW(hWnd, GWL_EXSTYLE));
  // WS_EX_NOACTIVATE keeps a click from activating the window, and WS_EX_TOOLWINDOW keeps it out
  // of the taskbar and the Alt+Tab list.
  EXPECT_TRUE(dwExStyle & WS_EX_NOACTIVATE);
  EXPECT_TRUE(dwExStyle & WS_EX_TOOLWINDOW);
  EXPECT_TRUE(AccInitNotification(pFirst));  // already there: the same window
  EXPECT_EQ(pFirst->m_pWnd->GetHWND(), hWnd);
  // Ending goes in two stages: this destroys the window while the holder lives on, and
  // DestroyInstance then removes the holder. Between the two, AccNotify returns false and does not
  // make a new window.
  AccUninitNotification(pFirst);
  EXPECT_FALSE(::IsWindow(hWnd));
  EXPECT_EQ(pFirst->m_pWnd, nullptr);
  EXPECT_FALSE(AccNotify(pFirst, u"gone", false));
  DestroyInstance();
  EXPECT_FALSE(HasInstance());
}

TEST_F(Announcer, ToFrontRaisesTheAlertAndLeavesTheMailClientActive) {
  HWND hMain = MakeWindow(u"rctrl_renwnd32", RECT{100, 100, 900, 700});
  ASSERT_NE(hMain, nullptr);
  ::SetActiveWindow(hMain);
  CPluginAccNotifyCenter* pCenter = GetInstance();
  const W strText = Res(5193);
  ASSERT_TRUE(AccNotify(pCenter, strText.c_str(), true));
  const auto vecAlerts = Alerts();
  ASSERT_EQ(vecAlerts.size(), 1u);
  EXPECT_EQ(vecAlerts[0].pControl, pCenter->m_pWnd->GetAlertLabel());
  EXPECT_EQ(vecAlerts[0].pControl->GetName(), DuiLib::CDuiString(u"alert_info"));
  EXPECT_EQ(vecAlerts[0].sText, DuiLib::CDuiString(strText.c_str()));
  EXPECT_EQ(pCenter->m_pWnd->GetAlertLabel()->GetAccObject()->GetLabelType(), 1);
  // GetActiveWindow answers for the calling thread, where hMain was activated before the
  // announcement. Raising the announcer must not take that activation away.
  EXPECT_EQ(::GetActiveWindow(), hMain);
  EXPECT_TRUE(::GetWindowLongPtrW(pCenter->m_pWnd->GetHWND(), GWL_EXSTYLE) & WS_EX_TOPMOST);
  ::DestroyWindow(hMain);
}

TEST_F(Announcer, WithoutToFrontOnlyTheTextAndItsAlert) {
  CPluginAccNotifyCenter* pCenter = GetInstance();
  ASSERT_TRUE(AccNotify(pCenter, u"3 results", false));
  ASSERT_EQ(Alerts().size(), 1u);
  EXPECT_EQ(Alerts()[0].sText, DuiLib::CDuiString(u"3 results"));
  EXPECT_FALSE(::GetWindowLongPtrW(pCenter->m_pWnd->GetHWND(), GWL_EXSTYLE) & WS_EX_TOPMOST);
}

TEST_F(Announcer, ANullTextIsRefusedAndChangesNothing) {
  CPluginAccNotifyCenter* pCenter = GetInstance();
  ASSERT_TRUE(AccNotify(pCenter, u"before", false));
  // Removes the alert raised by "before", so the empty list below shows that the null text raised
  // none of its own.
  DuiLib::CAccessibility::ClearEvents();
  EXPECT_FALSE(AccNotify(pCenter, nullptr, true));
  EXPECT_TRUE(Alerts().empty());
  EXPECT_EQ(pCenter->m_pWnd->GetAlertLabel()->GetText(), DuiLib::CDuiString(u"before"));
  EXPECT_FALSE(AccNotify(nullptr, u"no holder", false));
}

TEST_F(Announcer, WithAccessibilityOffTheTextIsNotEvenSet) {
  DuiLib::CAccessibility::SetSupportedForTesting(false);
  CPluginAccNotifyCenter* pCenter = GetInstance();
  // True here does not mean that anything was announced: with accessibility off the call succeeds,
  // but no alert is raised and the label stays empty.
  EXPECT_TRUE(AccNotify(pCenter, u"unheard", true));
  EXPECT_TRUE(Alerts().empty());
  EXPECT_TRUE(pCenter->m_pWnd->GetAlertLabel()->GetText().IsEmpty());
  // The prefix setting switches it too.
  DuiLib::CAccessibility::ResetSupportedForTesting();
  // The test override has to be reset first, or it would decide instead of the setting. The window
  // already exists, so the results 0 and then 1 show that it follows a later change of the
  // setting.
  ASSERT_TRUE(jvxwin::SetSettingBool("accessibility", false));
  EXPECT_EQ(pCenter->m_pWnd->Announce(u"unheard", false), 0);
  ASSERT_TRUE(jvxwin::SetSettingBool("accessibility", true));
  EXPECT_EQ(pCenter->m_pWnd->Announce(u"heard", false), 1);
}

TEST_F(Announcer, TheCoreAnnouncesThroughTheRealHolder) {
  InstallDialogFactories();
  EXPECT_FALSE(AccNotifyCenterHasInstance());
  IAccNotifyCenter* pCenter = AccNotifyCenterGetInstance();
  ASSERT_NE(dynamic_cast<CPluginAccNotifyCenter*>(pCenter), nullptr);
  EXPECT_TRUE(AccNotifyCenterHasInstance());
  // This interface method returns nothing, so the recorded alert is the evidence that the text
  // arrived.
  pCenter->AccNotify(Res(5193), false);
  ASSERT_EQ(Alerts().size(), 1u);
  pCenter->AccUninitNotification();
  AccNotifyCenterDestroyInstance();
  // Asks the holder directly, not through the core, to show that both refer to the same instance.
  EXPECT_FALSE(HasInstance());
}

// Pictures at each dpi.
const std::vector<KnownLayoutFault> kAboutPictureFaults = {};

class AboutDialogDpi : public AboutDialog, public ::testing::WithParamInterface<ShapeAtDpi> {};

TEST_P(AboutDialogDpi, ItsPictureShowsTheVersionInBoldAndEveryLineWhole) {
  const ShapeAtDpi& c = GetParam();
  // The dpi is set before the dialog is constructed and stays in force until the guard leaves
  // scope, after DoModal has returned.
  jvxtest::DpiGuard dpi(c.nDpi);
  ASSERT_TRUE(dpi.IsSet());
  SetProfile(R"({"toviDomain":"https://tovi.com"})");
  // The checks run inside a driver step. Without this flag the test would pass with nothing
  // checked if the step never ran.
  bool bLooked = false;
  RegisterDriver(
      kAboutClass,
      Script({[&](CSession& s) {
                ExpectPictureAtDpi(s.GetHWND(), "about", c, SIZE{}, kAboutPictureFaults, false);
                const std::vector<std::string> vecTexts = PaintedTexts(s.GetHWND(), false);
                const std::string strVersion = U8(FormatResString(5438, "s", u"7.2.0.1283"));
                // A painted text carries its weight as a suffix, so finding the whole entry proves
                // both the wording and the bold face.
                EXPECT_NE(std::find(vecTexts.begin(), vecTexts.end(), strVersion + " [bold]"),
                          vecTexts.end())
                    << ::testing::PrintToString(vecTexts);
                EXPECT_TRUE(Painted(s.GetHWND(), U8(Res(5441)), false));
                bLooked = true;
                s.MarkActed();
              },
              [](CSession& s) { s.Close(0); }}));
  CPluginAboutDlg dlg;
  dlg.DoModal();
  EXPECT_TRUE(bLooked);
}

INSTANTIATE_TEST_SUITE_P(Pictures,
                         AboutDialogDpi,
                         ::testing::ValuesIn(ShapesAtDpis({"about"})),
                         ShapeAtDpiName());

}  // namespace
}  // namespace dialogtest
