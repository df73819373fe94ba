// The join-region editor with its region box and search pop-up, opened as the settings window
// opens it and played by the driver.

#include <set>

#include "DialogTestSupport.h"
#include "dialogs/DialogFactories.h"
#include "dialogs/EditRegionWnd.h"
#include "dialogs/PluginAccNotifyWnd.h"

namespace dialogtest {
namespace {

// Drives the region editor with its chips, its two modes and its search pop-up, and checks what
// Save reports. Show builds the editor around the fixture's sink and fills it from a policy and a
// country list; Open also activates it and returns a session for keys and clicks. Results are read
// back as plain strings: chips, visible pop-up rows, raised alerts, and reports flattened by the
// sink into lines such as allow:FR;DK;. The sink also keeps a pointer to the current editor, which
// Show renews at each opening, so that it can ask about the saved state during the report. Later
// tests cover long lists and several dpi values.
struct CRegionSink : IRegionsEditDoneSink {
  void OnRegionsEditDone(const RegionsEditResult& result) override {
    std::string strLine = result.bBlockMode ? "block:" : "allow:";
    for (const W& strCode : result.vecCodes) {
      strLine += U8(strCode) + ";";
    }
    vecReports.push_back(strLine);
    // Read during the callback because the flag is cleared with the window and would be false
    // afterwards.
    bSavedWhileTold = pWnd && pWnd->IsSaved();
  }
  std::vector<std::string> vecReports;
  // Not owned. It is null until Show sets it, hence the check before its use above.
  CEditRegionWnd* pWnd = nullptr;
  bool bSavedWhileTold = false;
};

// Name first, code second, and not in alphabetical order, so tests that expect sorted rows show
// that the editor sorts. Three names start with F and two with G, which the search tests count on.
std::vector<StringPair> RegionCountries() {
  return {{u"Japan", u"JP"},   {u"Germany", u"DE"}, {u"France", u"FR"}, {u"Finland", u"FI"},
          {u"Denmark", u"DK"}, {u"Fiji", u"FJ"},    {u"Ghana", u"GH"}};
}

// Builds a policy from a mode and its codes; the codes belong to that one mode, and the editor
// starts the other with an empty list.
RegionPolicy Policy(bool bBlock, std::vector<W> vecCodes) {
  RegionPolicy policy;
  policy.bBlockMode = bBlock ? TRUE : FALSE;
  policy.vecCodes = std::move(vecCodes);
  return policy;
}

class EditRegion : public OwnedDialogTest {
 protected:
  EditRegion() : OwnedDialogTest(u"RegionOwnerForTest") {}
  void TearDown() override {
    // The window may have been closed by the test. If not, it goes before the base class cleans
    // up.
    if (m_pWnd && m_pWnd->IsWindow()) {
      m_pWnd->DestroyWindow();
    }
    m_pWnd.reset();
    OwnedDialogTest::TearDown();
  }
  // Opens the editor the way the settings window does.
  void Show(const RegionPolicy& policy,
            const std::vector<StringPair>& vecCountries,
            bool bReadOnly) {
    // Replaces and deletes the editor of an earlier pass, so tests with loops close or destroy
    // that window first.
    m_pWnd = std::make_unique<CEditRegionWnd>(&m_sink);
    // Set before the editor is filled or shown, so the sink has the current window for any report.
    m_sink.pWnd = m_pWnd.get();
    EXPECT_NE(m_pWnd->Create(m_hOwner, Res(5426), 0x86C80000, WS_EX_WINDOWEDGE, 0, 0, 0, 0),
              nullptr);
    m_pWnd->InitData(policy, vecCountries, bReadOnly);
    m_pWnd->CenterWindow(m_hOwner);
    m_pWnd->ShowWindow(SW_SHOW);
    Pump();
  }
  CSession Open(const RegionPolicy& policy, bool bReadOnly = false) {
    Show(policy, RegionCountries(), bReadOnly);
    // Show alone does not activate the editor. The tests that send keys or check the activation
    // need it active.
    m_pWnd->SetActiveWindow();
    Pump();
    return CSession(m_pWnd->GetHWND());
  }
  bool Closed() {
    Pump();
    return !m_pWnd->IsWindow();
  }
  CScheduleRegionSelectBoxUI* Box() const {
    return static_cast<CScheduleRegionSelectBoxUI*>(
        m_pWnd->GetUiPaintManager()->FindControl(u"selectbox_region"));
  }
  // Each chip is given as name=code, in the order of the box.
  std::vector<std::string> Chips() const {
    std::vector<std::string> vec;
    for (const StringPair& item : Box()->GetItems()) {
      vec.push_back(U8(item.first) + "=" + U8(item.second));
    }
    return vec;
  }
  // May be null, which ShownRows allows for; tests that use the result directly first assert that
  // the pop-up is shown.
  CScheduleSearchResultsWnd* Results() const { return m_pWnd->GetSearchHandler()->GetResultsWnd(); }
  bool ResultsShown() const { return m_pWnd->GetSearchHandler()->IsResultsWndVisible(); }
  // The names of the rows the pop-up shows, in order.
  std::vector<std::string> ShownRows() const {
    std::vector<std::string> vec;
    DuiLib::CListUI* pList = Results() ? Results()->GetList() : nullptr;
    // A missing pop-up or list ends the loop at once and gives no rows.
    for (int i = 0; pList && i < pList->GetCount(); ++i) {
      auto* pRow = static_cast<CScheduleSearchedListItem*>(pList->GetItemAt(i));
      // The list keeps rows from earlier, longer results and hides them, so rows are counted by
      // visibility and not by the list's count.
      if (pRow->IsOwnVisible()) {
        vec.push_back(U8(pRow->GetData().first));
      }
    }
    return vec;
  }
  // Returns only the texts of alert events, in the order they were raised. Tests that check them
  // clear the events first, so that opening the editor adds nothing.
  static std::vector<std::string> Alerts() {
    std::vector<std::string> vec;
    for (const auto& e : DuiLib::CAccessibility::GetEvents()) {
      if (e.sKind == DuiLib::CDuiString(u"event") && e.dwFlags == EVENT_SYSTEM_ALERT) {
        vec.push_back(U8(e.sText.str()));
      }
    }
    return vec;
  }
  int WindowHeight() const {
    RECT rc{};
    m_pWnd->GetWindowRect(&rc);
    return rc.bottom - rc.top;
  }

  // Opens the editor in allow mode with the first n of 27 European regions as chips.
  void OpenWithEuropeanRegions(size_t n) {
    const char16_t* const kNames[] = {
        u"Austria",  u"Belgium",     u"Bulgaria", u"Croatia",  u"Cyprus",    u"Czech Republic",
        u"Denmark",  u"Estonia",     u"Finland",  u"France",   u"Germany",   u"Greece",
        u"Hungary",  u"Ireland",     u"Italy",    u"Latvia",   u"Lithuania", u"Luxembourg",
        u"Malta",    u"Netherlands", u"Poland",   u"Portugal", u"Romania",   u"Slovakia",
        u"Slovenia", u"Spain",       u"Sweden"};
    std::vector<StringPair> vecCountries;
    std::vector<W> vecCodes;
    for (size_t i = 0; i < std::size(kNames); ++i) {
      // The codes are made up and only need to differ: A followed by a character counted up from
      // A, so Austria is AA and Belgium AB.
      const W strCode(std::u16string{u'A', static_cast<char16_t>(u'A' + i)});
      // Every name becomes a known country, but only the first n go into the policy as chips.
      vecCountries.emplace_back(W(kNames[i]), strCode);
      if (i < n) {
        vecCodes.push_back(strCode);
      }
    }
    Show(Policy(false, vecCodes), vecCountries, false);
  }

  // Opens the editor blocking the first n packaged countries; the last one's name.
  W OpenWithPackagedRegions(size_t n, bool bReadOnly) {
    const std::vector<StringPair> vecAll = PackagedCountries();
    // The long-list cases ask for 72 regions as the full set, so a change in the packaged list
    // shows up here first.
    EXPECT_EQ(vecAll.size(), 72u);
    std::vector<W> vecCodes;
    for (size_t i = 0; i < n && i < vecAll.size(); ++i) {
      vecCodes.push_back(vecAll[i].second);
    }
    Show(Policy(true, vecCodes), vecAll, bReadOnly);
    // For n of 22 this is the name at index 21. With n of 0 or beyond the list there is no last
    // region and the result is empty.
    return n && n <= vecAll.size() ? vecAll[n - 1].first : W();
  }

  CRegionSink m_sink;
  std::unique_ptr<CEditRegionWnd> m_pWnd;
};

TEST_F(EditRegion, APolicyOpensInItsModeWithItsChipsAndUnknownCodesAsThemselves) {
  // Codes are matched to countries without regard to case, but a chip keeps its code as given: de
  // shows as Germany=de. An unknown code such as XX serves as its own name.
  struct Case {
    bool bBlock;
    std::vector<W> vecCodes;
    std::vector<std::string> vecChips;
    std::string strView;
  };
  const Case cases[] = {
      {true, {u"de", u"FR"}, {"Germany=de", "France=FR"}, "Germany, France"},
      {false, {u"XX", u"jp"}, {"XX=XX", "Japan=jp"}, "XX, Japan"},
      {false, {}, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.strView);
    CSession s = Open(Policy(c.bBlock, c.vecCodes));
    EXPECT_EQ(s.Query("chk_block_region").bChecked, c.bBlock);
    EXPECT_EQ(s.Query("chk_allow_region").bChecked, !c.bBlock);
    EXPECT_EQ(Chips(), c.vecChips);
    // The view holds the joined names even here, where it is hidden because the editor is not
    // read-only.
    EXPECT_EQ(s.Query("edit_region_view").strText, c.strView);
    EXPECT_FALSE(s.Query("edit_region_view").bVisible);
    EXPECT_EQ(s.Query("label_approve_or_block").strText, U8(Res(5427)));
    // Closed by hand, so that the next pass can replace the editor object.
    m_pWnd->DestroyWindow();
  }
}

TEST_F(EditRegion, ReadOnlyShowsOnlyTheModeAndTheNames) {
  for (bool bBlock : {true, false}) {
    SCOPED_TRACE(bBlock);
    CSession s = Open(Policy(bBlock, {u"DE", u"FR"}), true);
    // The heading itself names the mode here, with a text for each, because the two mode buttons
    // are hidden.
    EXPECT_EQ(s.Query("label_approve_or_block").strText, U8(Res(bBlock ? 5429 : 5428)));
    for (const char* szHidden : {"chk_allow_region", "chk_block_region", "label_of_edit",
                                 "selectbox_region", "button_save"}) {
      EXPECT_FALSE(s.Query(szHidden).bVisible) << szHidden;
    }
    const ControlState view = s.Query("edit_region_view");
    EXPECT_TRUE(view.bVisible);
    EXPECT_EQ(view.strText, "Germany, France");
    EXPECT_EQ(s.Query("button_cancel").strText, U8(Res(5256)));
    EXPECT_EQ(WindowHeight(), CEditRegionWnd::kReadOnlyHeight);
    if (bBlock) {
      EXPECT_TRUE(FreshPicture(m_pWnd->GetHWND(), "region-editor-read-only"));
      EXPECT_LAYOUT(m_pWnd->GetHWND());
    }
    ASSERT_TRUE(s.Click("button_cancel")) << s.Dump();
    EXPECT_TRUE(Closed());
  }
  // Checked after both passes, since the sink is not emptied between them.
  EXPECT_TRUE(m_sink.vecReports.empty());
}

TEST_F(EditRegion, EachModeKeepsItsOwnListWhileTheUserSwitches) {
  CSession s = Open(Policy(false, {u"JP"}));
  EXPECT_EQ(Chips(), std::vector<std::string>{"Japan=JP"});
  ASSERT_TRUE(s.Select("chk_block_region"));
  // The policy gave codes for allow mode only, so block mode starts empty. Save follows the list
  // of the mode on view and is disabled, though the allow list still holds Japan.
  EXPECT_TRUE(Chips().empty());
  EXPECT_FALSE(s.Query("button_save").bEnabled);
  ASSERT_TRUE(s.SetText("edit_region_input", "fra"));
  ASSERT_TRUE(ResultsShown());
  // Return takes the selected row of the pop-up, which for fra is France, and empties the input.
  ASSERT_TRUE(s.Key(VK_RETURN));
  EXPECT_EQ(Chips(), std::vector<std::string>{"France=FR"});
  EXPECT_EQ(s.Query("edit_region_input").strText, "");
  EXPECT_TRUE(s.Query("button_save").bEnabled);
  // Switching there and back shows that neither list is lost or mixed with the other.
  ASSERT_TRUE(s.Select("chk_allow_region"));
  EXPECT_EQ(Chips(), std::vector<std::string>{"Japan=JP"});
  ASSERT_TRUE(s.Select("chk_block_region"));
  EXPECT_EQ(Chips(), std::vector<std::string>{"France=FR"});
}

TEST_F(EditRegion, OnlySaveReportsTheModeAndTheCodesInChipOrder) {
  for (int nWay = 0; nWay < 3; ++nWay) {
    SCOPED_TRACE(nWay);
    m_sink.vecReports.clear();
    CSession s = Open(Policy(false, {u"FR"}));
    ASSERT_TRUE(s.SetText("edit_region_input", "den"));
    ASSERT_TRUE(s.Key(VK_RETURN));
    // A new chip goes behind those from the policy, and the report below keeps that order.
    EXPECT_EQ(Chips(), (std::vector<std::string>{"France=FR", "Denmark=DK"}));
    if (nWay == 0) {
      ASSERT_TRUE(s.Click("button_save"));
    } else if (nWay == 1) {
      ASSERT_TRUE(s.Click("button_cancel"));
    } else {
      ASSERT_TRUE(s.Key(VK_ESCAPE));  // closes the pop-up first
      ASSERT_TRUE(s.Key(VK_ESCAPE));
    }
    EXPECT_TRUE(Closed());
    if (nWay == 0) {
      // Allow mode, then each code with a semicolon after it, in chip order.
      EXPECT_EQ(m_sink.vecReports, std::vector<std::string>{"allow:FR;DK;"});
      EXPECT_TRUE(m_sink.bSavedWhileTold);
      EXPECT_FALSE(m_pWnd->IsSaved());  // cleared with the window
    } else {
      EXPECT_TRUE(m_sink.vecReports.empty());
    }
  }
}

TEST_F(EditRegion, ClickingAwayTheLastChipDisablesSave) {
  CSession s = Open(Policy(true, {u"DE"}));
  EXPECT_TRUE(s.Query("button_save").bEnabled);
  // The box has one chip and it is element 1, so the chips are not counted from 0 here.
  ASSERT_TRUE(s.ClickControl(Box()->ElementAt(1)));
  Pump();
  EXPECT_TRUE(Chips().empty());
  EXPECT_FALSE(s.Query("button_save").bEnabled);
  // A click on the disabled button is refused by the session, so false is the expected result.
  EXPECT_FALSE(s.Click("button_save"));
  EXPECT_TRUE(m_sink.vecReports.empty());
}

TEST_F(EditRegion, TheSearchMatchesNameStartsAndAnnouncesWhatItFound) {
  CSession s = Open(Policy(false, {u"FI"}));
  // Drops the events raised by opening, so that the alerts below come from the three searches
  // alone.
  DuiLib::CAccessibility::ClearEvents();
  ASSERT_TRUE(s.SetText("edit_region_input", "F"));
  // Sorted by name; Finland is already a chip.
  EXPECT_EQ(ShownRows(), (std::vector<std::string>{"Fiji", "France"}));
  // The letters an occur inside Japan, Germany and France but start no name, so nothing matches
  // and the pop-up closes.
  ASSERT_TRUE(s.SetText("edit_region_input", "an"));
  EXPECT_FALSE(ResultsShown());
  // Blanks around the text are dropped and case is ignored, so this finds Ghana; the alert quotes
  // the trimmed text.
  ASSERT_TRUE(s.SetText("edit_region_input", "  gh "));
  EXPECT_EQ(ShownRows(), std::vector<std::string>{"Ghana"});
  // One alert for each search, in order: found texts come with their count, 2 for F and 1 for gh,
  // and the search without a match has a text of its own.
  EXPECT_EQ(Alerts(), (std::vector<std::string>{U8(FormatResString(5435, "sd", u"F", 2)),
                                                U8(FormatResString(5436, "s", u"an")),
                                                U8(FormatResString(5435, "sd", u"gh", 1))}));
  // A press outside the box closes the pop-up and moves the focus to the title.
  ASSERT_TRUE(s.Click("label_of_edit"));
  EXPECT_FALSE(ResultsShown());
  EXPECT_TRUE(s.Query("label_approve_or_block").bFocused);
}

TEST_F(EditRegion, ChipKeysSelectMoveAndRemoveChips) {
  CSession s = Open(Policy(true, {u"DE", u"FR", u"JP"}));
  ASSERT_TRUE(s.Focus("edit_region_input"));
  // Focusing the empty input is enough to open the pop-up. It must be closed before the steps, or
  // it would take keys such as Return for itself.
  ASSERT_TRUE(ResultsShown());
  ASSERT_TRUE(s.Key(VK_ESCAPE));
  ASSERT_FALSE(ResultsShown());
  // Escape closed only the pop-up; the input keeps the focus and so receives the keys that follow.
  ASSERT_TRUE(s.Query("edit_region_input").bFocused);
  DuiLib::CAccessibility::ClearEvents();
  // Gives the selected chip's code, or a dash when no chip is selected.
  auto selected = [&] {
    CBuddyRegionSelectBoxElementUI* p = Box()->GetSelectedElement();
    return p ? U8(p->GetData().second) : std::string("-");
  };
  struct Step {
    WPARAM vk;
    const char* szSelected;
    size_t nChips;
  };
  // Left walks from the last chip to the first and stops there. Return on France removes it and
  // selects Japan, which moves into its place. Right past the last chip leaves none selected.
  // Space removes Japan, and with no chip after it Germany is selected. Backspace removes that
  // one, and on the empty box it does nothing.
  const Step steps[] = {
      {VK_LEFT, "JP", 3},  {VK_LEFT, "FR", 3},   {VK_LEFT, "DE", 3}, {VK_LEFT, "DE", 3},
      {VK_RIGHT, "FR", 3}, {VK_RETURN, "JP", 2}, {VK_RIGHT, "-", 2}, {VK_LEFT, "JP", 2},
      {VK_SPACE, "DE", 1}, {VK_BACK, "-", 0},    {VK_BACK, "-", 0},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.vk);
    ASSERT_TRUE(s.Key(step.vk));
    Pump();
    EXPECT_EQ(selected(), step.szSelected);
    EXPECT_EQ(Box()->GetItems().size(), step.nChips);
  }
  const std::vector<std::string> vecAlerts = Alerts();
  ASSERT_FALSE(vecAlerts.empty());
  // The first Left selected Japan, so its alert comes first.
  EXPECT_EQ(vecAlerts.front(), U8(FormatResString(5437, "s", u"Japan")));
}

TEST_F(EditRegion, TheLeftArrowInsideTypedTextStaysWithTheInput) {
  CSession s = Open(Policy(true, {u"DE"}));
  // No country starts with xy, so the pop-up stays closed and the arrow key goes to the input and
  // the box.
  ASSERT_TRUE(s.SetText("edit_region_input", "xy"));
  ASSERT_FALSE(ResultsShown());
  auto* pInput = Box()->GetInput();
  // With the caret behind the text, Left only moves the caret. With the caret at 0 it has nowhere
  // to go in the text, and the key selects a chip.
  pInput->SetSel(2, 2);
  ASSERT_TRUE(s.Key(VK_LEFT));
  EXPECT_EQ(Box()->GetSelectedElement(), nullptr);
  pInput->SetSel(0, 0);
  ASSERT_TRUE(s.Key(VK_LEFT));
  EXPECT_NE(Box()->GetSelectedElement(), nullptr);
}

TEST_F(EditRegion, ThePopupScrollsWrapsAndPoolsItsRows) {
  CSession s = Open(Policy(false, {}));
  ASSERT_TRUE(s.Focus("edit_region_input"));
  ASSERT_TRUE(ResultsShown());
  CScheduleSearchResultsWnd* pResults = Results();
  ASSERT_EQ(ShownRows().size(), 7u);
  RECT rc{};
  pResults->GetWindowRect(&rc);
  // Seven rows are listed but the height stops at five; the others are reached by scrolling.
  EXPECT_EQ(rc.bottom - rc.top, 5 * CSearchedRowBase::kRowHeight);
  // The box's width is turned into logical units first, the units this rectangle is compared in;
  // the pop-up is 6 narrower.
  EXPECT_EQ(rc.right - rc.left, DuiLib::CHighDpi::ToLogical(Box()->GetWidth()) - 6);
  EXPECT_TRUE(FreshPicture(pResults->GetHWND(), "region-search-results"));
  EXPECT_LAYOUT(pResults->GetHWND());
  DuiLib::CListUI* pList = pResults->GetList();
  EXPECT_EQ(pList->GetCurSel(), 0);
  // Up from the first row wraps to the last, index 6, and Down wraps back to 0.
  ASSERT_TRUE(s.Key(VK_UP));
  EXPECT_EQ(pList->GetCurSel(), 6);
  ASSERT_TRUE(s.Key(VK_DOWN));
  EXPECT_EQ(pList->GetCurSel(), 0);
  // Fewer results reuse the rows and leave the rest hidden and out of the height.
  ASSERT_TRUE(s.SetText("edit_region_input", "f"));
  // The same window serves the new search, so pList, taken before, can still be used.
  EXPECT_EQ(Results(), pResults);
  // The list still holds all seven rows while three are in use, so code that walks the list must
  // not take its count for the number of results.
  EXPECT_EQ(pList->GetCount(), 7);
  EXPECT_EQ(pResults->GetRowsInUse(), 3);
  EXPECT_EQ(ShownRows(), (std::vector<std::string>{"Fiji", "Finland", "France"}));
  pResults->GetWindowRect(&rc);
  EXPECT_EQ(rc.bottom - rc.top, 3 * CSearchedRowBase::kRowHeight);
  // The wrap goes by the rows in use: Up from 0 ends at 2 and not at the hidden row 6.
  ASSERT_TRUE(s.Key(VK_UP));
  EXPECT_EQ(pList->GetCurSel(), 2);
  ASSERT_TRUE(s.Key(VK_DOWN));
  EXPECT_EQ(pList->GetCurSel(), 0);
  // The mouse over a row selects it.
  const RECT rcRow = pList->GetItemAt(1)->GetPos();
  ::SendMessageW(pResults->GetHWND(), WM_MOUSEMOVE, 0,
                 MAKELONG((rcRow.left + rcRow.right) / 2, (rcRow.top + rcRow.bottom) / 2));
  EXPECT_EQ(pList->GetCurSel(), 1);
  // The row under the mouse must also be drawn as selected, not just be the current one.
  EXPECT_EQ(static_cast<CSearchedRowBase*>(pList->GetItemAt(1))->GetBackground()->GetBkColor(),
            0xFF0E71EBu);
}

TEST_F(EditRegion, ThePopupRowsAreScaledOnceAtEveryDpi) {
  for (const int nDpi : {96, 120, 144, 192}) {
    SCOPED_TRACE(nDpi);
    // The guard lives for one pass, so each editor and its pop-up are created at that pass's dpi.
    jvxtest::DpiGuard dpi(nDpi);
    ASSERT_TRUE(dpi.IsSet());
    CSession s = Open(Policy(false, {}));
    ASSERT_TRUE(s.Focus("edit_region_input"));
    ASSERT_TRUE(ResultsShown());
    // The row height scaled from 96 dpi: one and a half times at 144, double at 192. A row scaled
    // twice would be two and a quarter times as high at 144 and fail.
    const int nRow = nDpi * CSearchedRowBase::kRowHeight / 96;
    EXPECT_EQ(Results()->GetList()->GetItemAt(0)->GetFixedHeight(), nRow);
    RECT rc{};
    // The system call is used here in place of the window's own method, so that the height is
    // compared in real pixels.
    ASSERT_TRUE(::GetWindowRect(Results()->GetHWND(), &rc));
    // Five rows, as at 96 dpi, with one pixel allowed for rounding.
    EXPECT_NEAR(rc.bottom - rc.top, 5 * nRow, 1);
    EXPECT_TRUE(DuiLib::Automation::SavePicture(Results()->GetHWND(),
                                                "region-search-results-" + std::to_string(nDpi)));
    EXPECT_LAYOUT(Results()->GetHWND());
    m_pWnd->DestroyWindow();
    Pump();
  }
}

// In high contrast every row of the pop-up can be read, the unselected ones too: the panel takes
// the mode's background under the mode's text.
TEST_F(EditRegion, InHighContrastEveryRowOfThePopupCanBeRead) {
  // Switched on before the first editor opens, so that each window here is built and painted in
  // this mode.
  DuiLib::CPaintManagerUI::SetHighContrast(true);
  for (const int nDpi : {96, 120, 144}) {
    SCOPED_TRACE(nDpi);
    jvxtest::DpiGuard dpi(nDpi);
    ASSERT_TRUE(dpi.IsSet());
    CSession s = Open(Policy(false, {}));
    ASSERT_TRUE(s.Focus("edit_region_input"));
    ASSERT_TRUE(ResultsShown());
    EXPECT_TRUE(DuiLib::Automation::SavePicture(
        Results()->GetHWND(), "region-search-results-high-contrast-" + std::to_string(nDpi)));
    EXPECT_LAYOUT(Results()->GetHWND());
    m_pWnd->DestroyWindow();
    Pump();
  }
}

TEST_F(EditRegion, AClickOnARowAddsTheChipWithoutTakingTheActivationOrTheFocus) {
  CSession s = Open(Policy(false, {}));
  // Finds Germany and Ghana in this order, so row 1, clicked below, is Ghana.
  ASSERT_TRUE(s.SetText("edit_region_input", "g"));
  ASSERT_TRUE(ResultsShown());
  ASSERT_EQ(::GetActiveWindow(), m_pWnd->GetHWND());
  // The pop-up is a window of its own and needs its own session for the click.
  CSession popup(Results()->GetHWND());
  ASSERT_TRUE(popup.ClickControl(Results()->GetList()->GetItemAt(1)));
  Pump();
  EXPECT_EQ(Chips(), std::vector<std::string>{"Ghana=GH"});
  EXPECT_EQ(::GetActiveWindow(), m_pWnd->GetHWND());
  EXPECT_TRUE(s.Query("edit_region_input").bFocused);
  // Everything left is listed again for the now empty input.
  EXPECT_EQ(ShownRows().size(), 6u);
  EXPECT_TRUE(FreshPicture(m_pWnd->GetHWND(), "region-editor"));
  EXPECT_LAYOUT(m_pWnd->GetHWND());
  // A click on an ordinary window does activate it.
  ::SetActiveWindow(m_hOwner);
  // Makes sure the editor has lost the activation, so that the click below has something to
  // change.
  ASSERT_EQ(::GetActiveWindow(), m_hOwner);
  ASSERT_TRUE(s.Click("label_of_edit"));
  EXPECT_EQ(::GetActiveWindow(), m_pWnd->GetHWND());
}

TEST_F(EditRegion, ManyChipsWrapBesideThePanelsScrollBar) {
  // All 27 regions become chips, enough to make the panel around the box scroll.
  OpenWithEuropeanRegions(27);
  ASSERT_EQ(Box()->GetElementCount(), 27);
  auto* pPanel = static_cast<DuiLib::CContainerUI*>(
      m_pWnd->GetUiPaintManager()->FindControl(u"panel_alternateregion"));
  ASSERT_NE(pPanel, nullptr);
  DuiLib::CScrollBarUI* pBar = pPanel->GetVerticalScrollBar();
  ASSERT_NE(pBar, nullptr);
  ASSERT_TRUE(pBar->IsVisible());
  // The bar's left edge is the limit: a chip reaching past it would lie under the bar.
  const LONG nBarLeft = pBar->GetPos().left;
  for (int i = 1; i < Box()->GetCount(); ++i) {
    DuiLib::CControlUI* pChip = Box()->GetItemAt(i);
    SCOPED_TRACE(U8(pChip->GetText().str()));
    EXPECT_LE(pChip->GetPos().right, nBarLeft);
  }
  // The box itself must stop there too, not only the chips in it.
  EXPECT_LE(Box()->GetPos().right, nBarLeft);
  EXPECT_TRUE(FreshPicture(m_pWnd->GetHWND(), "region-editor-many-chips"));
  EXPECT_LAYOUT(m_pWnd->GetHWND());
  // The heading over the box is painted in its bold font.
  EXPECT_TRUE(Painted(m_pWnd->GetHWND(), U8(Res(5430)) + " [bold]"))
      << ::testing::PrintToString(PaintedTexts(m_pWnd->GetHWND()));
}

TEST_F(EditRegion, TheRegionBoxTakesTheHeightOfItsRowsUpToItsMaximum) {
  // Rows are 28 high (chip 24 and its top padding 4).
  for (const size_t n : {size_t{0}, size_t{1}, size_t{22}}) {
    SCOPED_TRACE(n);
    OpenWithEuropeanRegions(n);
    ASSERT_EQ(Box()->GetElementCount(), static_cast<int>(n));
    // Unlike the people box it adds nothing for its layout owner's inset.
    ASSERT_NE(Box()->GetLayoutOwner(), nullptr);
    // The rows the layout placed chips and input on.
    std::set<LONG> setRowTops;
    // The top of each item, relative to the box, is divided by 28 to give its row, so items on one
    // row with slightly different tops still count once. The input is included, so an empty box
    // has one row.
    for (int i = 0; i < Box()->GetCount(); ++i) {
      setRowTops.insert((Box()->GetItemAt(i)->GetPos().top - Box()->GetPos().top) / 28);
    }
    const int nRows = static_cast<int>(setRowTops.size());
    EXPECT_EQ(nRows, n == 22 ? 5 : 1);  // as the picture of many chips shows them
    // The estimate and the height really set must agree with the rows found: 28 for one row, 140
    // for five.
    EXPECT_EQ(Box()->EstimateSize(SIZE{600, 600}).cy, nRows * 28);
    EXPECT_EQ(Box()->GetFixedHeight(), nRows * 28);
    // Re-measured for the box's maximum height, which caps it.
    Box()->SetMaxHeight(50);
    Box()->AdjustHeight();
    // One row needs 28 and stays as it is; five rows need 140 and are cut to 50.
    EXPECT_EQ(Box()->GetFixedHeight(), std::min(50, nRows * 28));
    m_pWnd->DestroyWindow();
  }
}

TEST_F(EditRegion, TheCaptionIsTheProductsNameLikeTheOtherUsesOfItsText) {
  Open(Policy(false, {u"JP"}));
  char16_t szCaption[128] = {};
  ASSERT_GT(::GetWindowTextW(m_pWnd->GetHWND(), szCaption, 128), 0);
  // Show creates the window with the text 5426, yet the caption must read 5101, so the editor sets
  // its own.
  EXPECT_EQ(W(szCaption), Res(5101));
}

// Long lists of the packaged countries, as chips and as the read-only view.
struct LongRegionCase {
  const char* szName;
  size_t nRegions;
  bool bReadOnly;
};

// Lets the test framework print the case by its name when a test fails.
std::ostream& operator<<(std::ostream& os, const LongRegionCase& c) {
  return os << c.szName;
}

class EditRegionLongList : public EditRegion, public ::testing::WithParamInterface<LongRegionCase> {
 protected:
  // The cast is unchecked: T must be the control's real class. A missing control gives null, which
  // callers assert against.
  template <class T>
  T* Find(const char16_t* szName) const {
    return static_cast<T*>(m_pWnd->GetUiPaintManager()->FindControl(szName));
  }
};

TEST_P(EditRegionLongList, TheLastRegionScrollsIntoViewInsideTheBox) {
  const LongRegionCase& c = GetParam();
  const W strLast = OpenWithPackagedRegions(c.nRegions, c.bReadOnly);
  // An empty name means that the number of regions was 0 or beyond the packaged list.
  ASSERT_FALSE(strLast.IsEmpty());
  RECT rcBox{};
  if (c.bReadOnly) {
    auto* pView = Find<DuiLib::CRichEditUI>(u"edit_region_view");
    ASSERT_NE(pView, nullptr);
    DuiLib::CScrollBarUI* pBar = pView->GetVerticalScrollBar();
    ASSERT_NE(pBar, nullptr) << "the view has no scroll bar";
    // A short list may fit without scrolling, and then the last name has to be in view already.
    if (pBar->IsVisible()) {
      pView->SetScrollPos(pBar->GetScrollRange());
      EXPECT_EQ(pView->GetScrollPos(), pBar->GetScrollRange());
    }
    rcBox = pView->GetTextRect();
  } else {
    auto* pPanel = Find<DuiLib::CContainerUI>(u"panel_alternateregion");
    ASSERT_NE(pPanel, nullptr);
    // The editable form scrolls the panel around the box, while the read-only form above scrolls
    // the text view itself, so the rectangle to look in differs too.
    pPanel->SetScrollPos(SIZE{0, pPanel->GetScrollRange().cy});
    rcBox = pPanel->GetPos();
  }
  // Handles the messages that the scrolling queued before the painted text is looked at.
  Pump();
  EXPECT_TRUE(PaintedInside(m_pWnd->GetHWND(), strLast.c_str(), rcBox))
      << U8(strLast.c_str()) << " not painted inside the box";
  EXPECT_TRUE(FreshPicture(m_pWnd->GetHWND(), std::string("region-editor-end-") + c.szName));
}

// The case names become part of the test names, so they must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Packaged,
                         EditRegionLongList,
                         ::testing::Values(LongRegionCase{"chips22", 22, false},
                                           LongRegionCase{"chips72", 72, false},
                                           LongRegionCase{"view22", 22, true},
                                           LongRegionCase{"view72", 72, true}),
                         [](const auto& info) { return std::string(info.param.szName); });

TEST_F(EditRegion, NamesSortByTheirAnsiBytes) {
  std::vector<StringPair> vec = {
      {u"\u00d6sterreich", u"AT"}, {u"Zambia", u"ZM"}, {u"aland", u"AX"}, {u"Oman", u"OM"}};
  // By first byte, Oman has 79, Zambia 90 and aland 97, and the accented capital comes last; an
  // order by language rules would put aland first.
  CEditRegionWnd::SortCountries(vec);
  std::vector<std::string> vecNames;
  for (const StringPair& p : vec) {
    vecNames.push_back(U8(p.second));
  }
  // Capitals before small letters, and a byte above 127 after both.
  EXPECT_EQ(vecNames, (std::vector<std::string>{"OM", "ZM", "AX", "AT"}));
}

// Pictures at each dpi: 22 and 72 of the packaged countries, editable and read-only, and no
// region with Save disabled.
const std::vector<KnownLayoutFault> kRegionPictureFaults = {};

// Combines the openers of EditRegion with a parameter made of a shape name and a dpi.
class EditRegionPictureAtDpi : public EditRegion,
                               public ::testing::WithParamInterface<ShapeAtDpi> {};

TEST_P(EditRegionPictureAtDpi, ThePictureWithThePackagedCountriesIsClean) {
  const ShapeAtDpi& c = GetParam();
  jvxtest::DpiGuard dpi(c.nDpi);
  ASSERT_TRUE(dpi.IsSet());
  const std::string strShape = c.szShape;
  // A search for view at position 0 only, which makes this a test of how the name starts.
  const bool bReadOnly = strShape.rfind("view", 0) == 0;
  // The count is read from the shape's name: chips0 gives 0, a name with 72 in it gives 72, and
  // any other gives 22.
  const size_t nRegions = strShape == "chips0"                       ? 0
                          : strShape.find("72") != std::string::npos ? 72
                                                                     : 22;
  OpenWithPackagedRegions(nRegions, bReadOnly);
  // The expected height depends on the form: the read-only editor has its own fixed height, the
  // editable one 360.
  ExpectPictureAtDpi(m_pWnd->GetHWND(), "region-editor", c,
                     SIZE{480, bReadOnly ? CEditRegionWnd::kReadOnlyHeight : 360},
                     kRegionPictureFaults);
}

// A new shape must follow the naming that the test reads: view at the start for read-only, and 72
// in the name for the full list.
INSTANTIATE_TEST_SUITE_P(Pictures,
                         EditRegionPictureAtDpi,
                         ::testing::ValuesIn(ShapesAtDpis({"chips0", "chips22", "chips72", "view22",
                                                           "view72"})),
                         ShapeAtDpiName());

}  // namespace
}  // namespace dialogtest
