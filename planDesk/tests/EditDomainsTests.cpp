// The sign-in domain editor, opened as the settings window opens it and played by the driver.

#include "DialogTestSupport.h"
#include "dialogs/DialogFactories.h"
#include "dialogs/EditDomainsWnd.h"
#include "dialogs/PluginAccNotifyWnd.h"

namespace dialogtest {
namespace {

// Drives the sign-in domain editor through its controls and checks what it reports, shows and
// paints. Open builds a new editor around the fixture's sink, fills and shows it, and returns a
// session through which the test types and clicks. Closed then pumps the messages and tells
// whether the window has gone, while the sink holds the reports as UTF-8, so an empty vector means
// that nothing was reported. The editor object outlives its window, so its text can still be read
// after closing. The parameterised tests at the end repeat three contents at several dpi values.
struct CRecordingSink : IDomainsEditDoneSink {
  void OnDomainsEditDone(const W& strDomains) override { vecReports.push_back(U8(strDomains)); }
  std::vector<std::string> vecReports;
};

class EditDomains : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    InstallDialogFactories();
    m_hOwner = MakeWindow(u"SettingsOwnerForTest", RECT{100, 100, 900, 700});
  }
  void TearDown() override {
    // Most tests close the editor themselves, so the window is destroyed here just when it is
    // still up, as after a failed check.
    if (m_pWnd && m_pWnd->IsWindow()) {
      m_pWnd->DestroyWindow();
    }
    // The editor object goes before DestroyInstance and before the owner window that it was opened
    // on.
    m_pWnd.reset();
    DestroyInstance();
    ::DestroyWindow(m_hOwner);
    DialogTest::TearDown();
  }
  // Opens the editor the way the settings window does.
  CSession Open(const char16_t* szText,
                bool bLocked = false,
                bool bErrorMode = false,
                const char16_t* szError = u"") {
    // A test that opens the editor in a loop drops the previous editor object at this assignment,
    // so it has to see that window closed first.
    m_pWnd = std::make_unique<CEditDomainsWnd>(W(szText), &m_sink);
    // Position and size are passed as zeros, so the editor has to find its own size and
    // CenterWindow its place.
    EXPECT_NE(m_pWnd->Create(m_hOwner, Res(5250), 0x86C80000, WS_EX_WINDOWEDGE, 0, 0, 0, 0),
              nullptr);
    m_pWnd->SetData(W(), W(szText), bLocked, bErrorMode);
    // SetErrorText follows SetData and is called in error mode only; otherwise szError is ignored.
    if (bErrorMode) {
      m_pWnd->SetErrorText(W(szError));
    }
    m_pWnd->CenterWindow(m_hOwner);
    m_pWnd->ShowWindow(SW_SHOW);
    // The messages queued by showing the window are handled before the test gets its session.
    Pump();
    return CSession(m_pWnd->GetHWND());
  }
  // Pumps first, so that a close still waiting in the message queue counts. Only the window is
  // asked about; m_pWnd stays valid.
  bool Closed() {
    Pump();
    return !m_pWnd->IsWindow();
  }
  // The cast is unchecked: the control of this name must be a rich edit, and a missing one comes
  // back as null.
  DuiLib::CRichEditUI* Edit() const {
    return static_cast<DuiLib::CRichEditUI*>(
        m_pWnd->GetUiPaintManager()->FindControl(u"edit_domain_list"));
  }
  int WindowHeight() const {
    RECT rc{};
    m_pWnd->GetWindowRect(&rc);
    return rc.bottom - rc.top;
  }

  HWND m_hOwner = nullptr;
  // Declared before m_pWnd and so destroyed after it, which keeps the pointer handed to the editor
  // valid for the editor's whole life.
  CRecordingSink m_sink;
  std::unique_ptr<CEditDomainsWnd> m_pWnd;
};

// Twenty long domains, as a user lists them.
W TwentyDomains() {
  W strText;
  // Gives sales101 to sales120, so the tests look for sales120 as the last entry.
  for (int i = 1; i <= 20; ++i) {
    // The separator goes before every entry but the first, so the list neither starts nor ends
    // with one.
    if (!strText.IsEmpty()) {
      strText += u", ";
    }
    strText += jvxwin::Utf8ToUtf16("sales" + std::to_string(100 + i) + ".branch-office.example.com")
                   .c_str();
  }
  return strText;
}

TEST_F(EditDomains, TwentyDomainsScrollToTheLastInsideTheBox) {
  Open(TwentyDomains().c_str());
  DuiLib::CRichEditUI* pEdit = Edit();
  ASSERT_NE(pEdit, nullptr);
  DuiLib::CScrollBarUI* pBar = pEdit->GetVerticalScrollBar();
  ASSERT_NE(pBar, nullptr) << "the list has no scroll bar";
  ASSERT_TRUE(pBar->IsVisible());
  // The last domain must be out of view at first; if it were not, finding it after the scroll
  // would prove nothing.
  EXPECT_FALSE(PaintedInside(m_pWnd->GetHWND(), u"sales120", pEdit->GetTextRect()));
  pEdit->SetScrollPos(pBar->GetScrollRange());
  EXPECT_EQ(pEdit->GetScrollPos(), pBar->GetScrollRange());
  // The full name is looked for here, not only its start as above.
  EXPECT_TRUE(PaintedInside(m_pWnd->GetHWND(), u"sales120.branch-office.example.com",
                            pEdit->GetTextRect()));
  EXPECT_TRUE(FreshPicture(m_pWnd->GetHWND(), "domain-editor-20-end"));
  EXPECT_LAYOUT(m_pWnd->GetHWND());
}

TEST_F(EditDomains, SaveReportsTheValidEntriesJoinedByCommas) {
  // Commas and semicolons both separate, and blanks around entries go. The second case drops the
  // empty and the blank entry between two commas; the third has separators only and still reports,
  // with an empty string. Wildcards and underscores are accepted.
  struct Case {
    const char* szTyped;
    const char* szReported;
  };
  for (const Case& c : {Case{"a.test;b.test,e.test", "a.test,b.test,e.test"},
                        Case{"a.test,,  ,b.test", "a.test,b.test"}, Case{" ;, ;,", ""},
                        Case{"*.sales.test, a_b.sales.test", "*.sales.test,a_b.sales.test"}}) {
    SCOPED_TRACE(c.szTyped);
    // The sink is shared by the passes, so it is emptied for the count of exactly one report
    // below.
    m_sink.vecReports.clear();
    CSession s = Open(u"old.test");
    EXPECT_EQ(s.Query("edit_domain_list").strText, "old.test");
    ASSERT_TRUE(s.SetText("edit_domain_list", c.szTyped));
    ASSERT_TRUE(s.Click("button_save"));
    EXPECT_TRUE(Closed());
    // An ASSERT, because the next line reads element 0.
    ASSERT_EQ(m_sink.vecReports.size(), 1u);
    EXPECT_EQ(m_sink.vecReports[0], c.szReported);
    // The window is closed by now; the text comes from the editor object, which must hold the
    // cleaned list and not the typed one.
    EXPECT_EQ(U8(m_pWnd->GetDomainText()), c.szReported);
  }
}

TEST_F(EditDomains, InvalidEntriesAreTintedEachAtItsOwnPlaceAndAnnounced) {
  CPluginAccNotifyCenter* pCenter = GetInstance();
  ASSERT_NE(pCenter, nullptr);
  CSession s = Open(u"");
  // Taken before the error line appears, as the base for the growth checked below.
  const int nBefore = WindowHeight();
  // Three of the four entries are refused: Bad.test twice, with its capital letter, and intranet,
  // which has no dot. The repeated entry shows that each occurrence is marked and not just the
  // first one found.
  ASSERT_TRUE(s.SetText("edit_domain_list", "Bad.test, ok.test; Bad.test, intranet"));
  ASSERT_TRUE(s.Click("button_save"));
  EXPECT_FALSE(Closed());
  EXPECT_TRUE(m_sink.vecReports.empty());
  const ControlState error = s.Query("label_domain_error_info");
  EXPECT_TRUE(error.bVisible);
  EXPECT_EQ(error.strText, U8(Res(5254)));
  // Each run is written as start-end:colour with the end exclusive. Bad.test fills 0 to 8, the
  // separators and ok.test make up 8 to 19, the second Bad.test is 19 to 27, and intranet is 29 to
  // 37.
  std::vector<std::string> vecRuns;
  for (const auto& run : Edit()->GetBkColorRuns()) {
    vecRuns.push_back(std::to_string(run.nStart) + "-" + std::to_string(run.nEnd) + ":" +
                      std::to_string(run.crBack));
  }
  const std::string strTint = std::to_string(RGB(255, 232, 232));
  const std::string strWhite = std::to_string(0xFFFFFF);
  EXPECT_EQ(vecRuns,
            (std::vector<std::string>{"0-8:" + strTint, "8-19:" + strWhite, "19-27:" + strTint,
                                      "27-29:" + strWhite, "29-37:" + strTint}));
  EXPECT_EQ(U8(Edit()->GetAttribute(u"normalimage").str()),
            "res='input_box_error.png' restype='KPIMGRES' corner='10,10,10,10'");
  // Other events may be recorded too, so one alert that carries the error text is enough, wherever
  // it stands in the list.
  bool bAnnounced = false;
  for (const auto& e : DuiLib::CAccessibility::GetEvents()) {
    bAnnounced |= e.sKind == DuiLib::CDuiString(u"event") && e.dwFlags == EVENT_SYSTEM_ALERT &&
                  e.sText == DuiLib::CDuiString(Res(5254).c_str());
  }
  EXPECT_TRUE(bAnnounced);
  EXPECT_EQ(WindowHeight(), nBefore + 24);  // the error line and its padding
  EXPECT_TRUE(Painted(m_pWnd->GetHWND(), U8(Res(5254))));
  EXPECT_LAYOUT(m_pWnd->GetHWND());
  // Corrected, the list goes through and the frame is the normal one again.
  ASSERT_TRUE(s.SetText("edit_domain_list", "ok.test"));
  ASSERT_TRUE(s.Click("button_save"));
  EXPECT_TRUE(Closed());
  // One report after two clicks on Save: the refused attempt added none.
  EXPECT_EQ(m_sink.vecReports, std::vector<std::string>{"ok.test"});
}

TEST_F(EditDomains, BlockedEntriesShowTheConflictWithTheProfileLink) {
  // The profile is set before the editor opens. Its block list has one wildcard and one exact
  // name.
  SetProfile(R"({"authBlockList":"*.corp.test, bad.test",)"
             R"("profileSettingURL":"https://tovi.com/profile"})");
  // Confirms that the block list was read from the profile, so a later failure points at the
  // editor and not at this setup.
  ASSERT_EQ(m_pGlobal->GetUserProfile(W())->GetAuthBlockList(), W(u"*.corp.test, bad.test"));
  CSession s = Open(u"");
  const int nBefore = WindowHeight();
  // x.corp.test matches the wildcard and bad.test the exact name. xcorp.test has no dot before
  // corp, so it must not match.
  ASSERT_TRUE(s.SetText("edit_domain_list", "x.corp.test, xcorp.test, bad.test"));
  ASSERT_TRUE(s.Click("button_save"));
  EXPECT_FALSE(Closed());
  EXPECT_TRUE(m_sink.vecReports.empty());
  // A blocked entry is well formed, so the label for invalid entries stays hidden and the conflict
  // panel shows instead.
  EXPECT_FALSE(s.Query("label_domain_error_info").bVisible);
  const ControlState conflict = s.Query("panel_conflict_err");
  EXPECT_TRUE(conflict.bVisible);
  const ControlState link = s.Query("link_domain_err");
  // The blocked entries stand next to each other in typed order, which also shows that xcorp.test
  // between them was left out.
  EXPECT_NE(link.strPlain.find("x.corp.test, bad.test"), std::string::npos) << link.strPlain;
  EXPECT_GT(WindowHeight(), nBefore);
  EXPECT_EQ(WindowHeight(), m_pWnd->PanelHeight());
  // The whole message is painted, up to its link at the end, and fits its room.
  EXPECT_TRUE(FreshPicture(m_pWnd->GetHWND(), "domain-editor-conflict"));
  EXPECT_TRUE(Painted(m_pWnd->GetHWND(), "blocked these domains: x.corp.test, bad.test."))
      << ::testing::PrintToString(PaintedTexts(m_pWnd->GetHWND()));
  EXPECT_TRUE(Painted(m_pWnd->GetHWND(), "your profile settings"))
      << ::testing::PrintToString(PaintedTexts(m_pWnd->GetHWND()));
  EXPECT_LAYOUT(m_pWnd->GetHWND());
  auto* pLink =
      static_cast<DuiLib::CTextUI*>(m_pWnd->GetUiPaintManager()->FindControl(u"link_domain_err"));
  ASSERT_NE(pLink->GetLinkContent(0), nullptr);
  // The link's target is the profileSettingURL given in the profile above.
  EXPECT_EQ(pLink->GetLinkContent(0)->str(), u"https://tovi.com/profile");
  ASSERT_TRUE(s.ClickLink("link_domain_err"));
  Pump();
  const std::vector<std::string> vecLog = jvxwin::ShellLog();
  // Exactly one entry, so the click must have opened the link once; this counts on the log being
  // empty when the test starts.
  ASSERT_EQ(vecLog.size(), 1u);
  EXPECT_NE(vecLog[0].find("https://tovi.com/profile"), std::string::npos);
}

TEST_F(EditDomains, AConflictLinkTheProfileRulesRefuseIsNotOpened) {
  SetProfile(R"({"authBlockList":"bad.test","profileSettingURL":"https://evil.example/x"})");
  CSession s = Open(u"bad.test");
  // Save is clicked on the opening text, which is checked against the block list just like typed
  // text.
  ASSERT_TRUE(s.Click("button_save"));
  EXPECT_TRUE(s.Query("panel_conflict_err").bVisible);
  ASSERT_TRUE(s.ClickLink("link_domain_err"));
  Pump();
  // The conflict is shown and the link can be clicked, yet nothing reaches the shell log.
  EXPECT_TRUE(jvxwin::ShellLog().empty());
}

TEST_F(EditDomains, ALongBlockedListIsQuotedShort) {
  SetProfile(R"({"authBlockList":"*.test","profileSettingURL":"https://tovi.com/profile"})");
  CSession s = Open(u"aaaaaaaaaaaaaaa.test,bbbbbbbbbbbbbbb.test,ccccccccccccccc.test");
  ASSERT_TRUE(s.Click("button_save"));
  const std::string strPlain = s.Query("link_domain_err").strPlain;
  // The quote is 50 characters long: two names of 20, two separators of 2, three letters of the
  // third name and three dots.
  EXPECT_NE(strPlain.find("aaaaaaaaaaaaaaa.test, bbbbbbbbbbbbbbb.test, ccc..."), std::string::npos)
      << strPlain;
  // The third name must not appear in full anywhere else in the message either.
  EXPECT_EQ(strPlain.find("cccc"), std::string::npos);
  EXPECT_TRUE(Painted(m_pWnd->GetHWND(), "your profile settings"));
  EXPECT_LAYOUT(m_pWnd->GetHWND());
}

TEST_F(EditDomains, CancelEscapeAndTheCloseBoxReportNothing) {
  for (int nWay = 0; nWay < 3; ++nWay) {
    SCOPED_TRACE(nWay);
    CSession s = Open(u"a.test");
    // The text is changed first, so that the check for a.test below shows the edit being dropped.
    ASSERT_TRUE(s.SetText("edit_domain_list", "b.test"));
    if (nWay == 0) {
      ASSERT_TRUE(s.Click("button_cancel"));
    } else if (nWay == 1) {
      ASSERT_TRUE(s.Key(VK_ESCAPE));
    } else {
      ASSERT_TRUE(s.Close(0));
    }
    EXPECT_TRUE(Closed());
    // The sink is not emptied between the passes, so a report from any of the three ways would
    // show here.
    EXPECT_TRUE(m_sink.vecReports.empty());
    EXPECT_EQ(U8(m_pWnd->GetDomainText()), "a.test");
  }
}

TEST_F(EditDomains, TheLockedFormOnlyCloses) {
  CSession s = Open(u"a.test", true);
  EXPECT_FALSE(s.Query("button_save").bVisible);
  EXPECT_FALSE(s.Query("edit_domain_list").bEnabled);
  EXPECT_EQ(s.Query("button_cancel").strText, U8(Res(5256)));
  EXPECT_EQ(s.Query("label_edit_domain_title").strText, U8(Res(5250)));
  EXPECT_EQ(s.Query("label_sign_in").strText, U8(Res(5251)));
  EXPECT_TRUE(Painted(m_pWnd->GetHWND(), U8(Res(5256))));
  EXPECT_LAYOUT(m_pWnd->GetHWND());
  // SetData on the open window must undo the locked form: Save comes back and the closing button
  // gets its usual text.
  m_pWnd->SetData(W(), W(u"a.test"), false, false);
  EXPECT_TRUE(s.Query("button_save").bVisible);
  EXPECT_EQ(s.Query("button_cancel").strText, U8(Res(5253)));
}

TEST_F(EditDomains, AnEmptyListDisablesSave) {
  CSession s = Open(u"a.test");
  // The accessible prefix of the edit is the same text that label_sign_in shows.
  EXPECT_EQ(U8(Edit()->GetAccObject()->GetPrefix().str()), U8(Res(5251)));
  ASSERT_TRUE(s.SetText("edit_domain_list", ""));
  EXPECT_FALSE(s.Query("button_save").bEnabled);
  // One letter is enough to enable Save, though x has no dot: the button follows whether there is
  // text, and the entries are judged on the click.
  ASSERT_TRUE(s.Type("edit_domain_list", "x"));
  EXPECT_TRUE(s.Query("button_save").bEnabled);
}

TEST_F(EditDomains, ErrorModeShowsTheTextAndFocusesTheTitleAfterATenthOfASecond) {
  CSession s = Open(u"a.test", false, true, u"Your list was refused.");
  EXPECT_TRUE(s.Query("panel_conflict_err").bVisible);
  EXPECT_EQ(s.Query("link_domain_err").strPlain, "Your list was refused.");
  EXPECT_EQ(WindowHeight(), m_pWnd->PanelHeight());
  // The focus must not be on the title yet, or the check after the wait would pass without the
  // delay.
  EXPECT_FALSE(s.Query("label_edit_domain_title").bFocused);
  s.Wait(100);
  EXPECT_TRUE(s.Query("label_edit_domain_title").bFocused);
  EXPECT_TRUE(Picture(m_pWnd->GetHWND(), "domain-editor"));
  EXPECT_TRUE(Painted(m_pWnd->GetHWND(), "Your list was refused."))
      << ::testing::PrintToString(PaintedTexts(m_pWnd->GetHWND()));
  // The title is painted in its bold font.
  EXPECT_TRUE(Painted(m_pWnd->GetHWND(), U8(Res(5250)) + " [bold]"));
  EXPECT_LAYOUT(m_pWnd->GetHWND());
}

// Pictures at each dpi: twenty domains, a conflict with the profile's blocked domains, and an
// empty list with Save disabled.
const std::vector<KnownLayoutFault> kDomainPictureFaults = {};

// Takes over Open and the clean-up of EditDomains and adds a parameter that pairs the name of a
// shape with a dpi.
class EditDomainsDpi : public EditDomains, public ::testing::WithParamInterface<ShapeAtDpi> {};

TEST_P(EditDomainsDpi, ThePictureWithLongContentIsClean) {
  const ShapeAtDpi& c = GetParam();
  // Set before Open, so that the window is created at this dpi.
  jvxtest::DpiGuard dpi(c.nDpi);
  ASSERT_TRUE(dpi.IsSet());
  SetProfile(R"({"authBlockList":"*.corp.test, bad.test",)"
             R"("profileSettingURL":"https://tovi.com/profile"})");
  // An empty list leaves Save disabled.
  CSession s = Open(std::string(c.szShape) == "empty" ? u"" : TwentyDomains().c_str());
  if (std::string(c.szShape) == "conflict") {
    // Four of the five entries are blocked, three by the wildcard and bad.test by name; good.test
    // passes.
    ASSERT_TRUE(s.SetText("edit_domain_list",
                          "x.corp.test, sales.corp.test, support.corp.test, bad.test, good.test"));
    ASSERT_TRUE(s.Click("button_save"));
    ASSERT_FALSE(Closed());
    ASSERT_TRUE(s.Query("panel_conflict_err").bVisible);
  }
  // The window ends under the buttons, the message's panel under its last line.
  RECT rcClient{};
  ::GetClientRect(m_pWnd->GetHWND(), &rcClient);
  const RECT rcButtons = s.Query("panel_buttons").rcPos;
  // The buttons must end inside the client area, with at most 24 units, scaled to the dpi, left
  // below them.
  EXPECT_GE(rcClient.bottom, rcButtons.bottom);
  EXPECT_LE(rcClient.bottom - rcButtons.bottom, AtDpi(24, c.nDpi));
  if (std::string(c.szShape) == "conflict") {
    const RECT rcPanel = s.Query("panel_conflict_err").rcPos;
    // Starts at the panel's top, so if no text were painted in the panel the whole panel would
    // count as empty room below the text.
    LONG nLastLine = rcPanel.top;
    for (const jvxwin::DrawRecord& r : PaintedRuns(m_pWnd->GetHWND())) {
      // Only runs lying wholly inside the panel count; the title and the button texts are passed
      // over.
      if (r.rc.top >= rcPanel.top && r.rc.bottom <= rcPanel.bottom) {
        nLastLine = std::max(nLastLine, r.rc.bottom);
      }
    }
    // The one pixel on top allows for rounding when sizes are scaled.
    EXPECT_LE(rcPanel.bottom - nLastLine, AtDpi(6, c.nDpi) + 1);
  }
  // Only the width is given, as the conflict makes the window taller than the other shapes.
  ExpectPictureAtDpi(m_pWnd->GetHWND(), "domain-editor", c, SIZE{CEditDomainsWnd::kWidth, 0},
                     kDomainPictureFaults);
}

// The test compares these names as strings. domains20 has no branch of its own and gets the twenty
// domains by default.
INSTANTIATE_TEST_SUITE_P(Pictures,
                         EditDomainsDpi,
                         ::testing::ValuesIn(ShapesAtDpis({"domains20", "conflict", "empty"})),
                         ShapeAtDpiName());

}  // namespace
}  // namespace dialogtest
