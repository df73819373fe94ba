// The dial-in country selection, opened as the settings window opens it and played by the driver.

#include <win/prefix.h>

#include <functional>

#include "DialogTestSupport.h"
#include "dialogs/DialogFactories.h"
#include "dialogs/PluginAccNotifyWnd.h"
#include "dialogs/SelectCountries.h"
#include "jvxtest/Layout.h"

namespace dialogtest {
namespace {

// Flattens each report into one string: every code followed by a space, then "tollfree" or "-".
// The codes PL and DE without toll-free give "PL DE -", and an empty choice gives "-". One
// comparison of vecReports thus checks the codes, their order, the flag and the number of reports.
struct CRecordingSink : ICountrySelectionDoneSink {
  void OnCountrySelectionDone(const std::vector<W>& vecCodes, bool bTollFree) override {
    std::string str;
    for (const W& strCode : vecCodes) {
      str += U8(strCode) + " ";
    }
    vecReports.push_back(str + (bTollFree ? "tollfree" : "-"));
  }
  std::vector<std::string> vecReports;
};

// The dialog receives the addresses of m_catalogue and m_sink, so a test changes the catalogue
// before Open and both must outlive the window. SetUp only prepares the owner and the names; each
// test opens the dialog itself with the data it needs.
class SelectCountries : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    InstallDialogFactories();
    m_hOwner = MakeWindow(u"SettingsOwnerForTest", RECT{100, 100, 900, 700});
    // Six names only. Data() also offers the code XX, which has no entry here and therefore gives
    // a row with an empty name.
    m_catalogue = {{u"DE", u"Deutschland"}, {u"AT", u"\u00d6sterreich"}, {u"OM", u"Oman"},
                   {u"PL", u"Polen"},       {u"BE", u"Belgien"},         {u"NO", u"Norwegen"}};
  }
  // Done and Cancel have already destroyed the window by the time some tests end, hence the
  // IsWindow check. The dialog goes before its owner, because Windows destroys owned windows
  // together with their owner.
  void TearDown() override {
    if (m_pWnd && m_pWnd->IsWindow()) {
      m_pWnd->DestroyWindow();
    }
    m_pWnd.reset();
    DestroyInstance();
    ::DestroyWindow(m_hOwner);
    DialogTest::TearDown();
  }
  // May be called again within one test, which replaces m_pWnd. The new object is built before the
  // old one is deleted, so the loops below first close the old window, by Done or by
  // DestroyWindow.
  CSession Open(const TelephonyCountries& data) {
    m_pWnd = std::make_unique<CSelectCountries>(&m_catalogue, &m_sink);
    EXPECT_NE(m_pWnd->Create(m_hOwner, Res(5142), 0x86C80000, WS_EX_WINDOWEDGE, 0, 0, 0, 0),
              nullptr);
    // The rows are filled before the window is shown and the messages are pumped, so the returned
    // session starts on a loaded and laid out dialog.
    m_pWnd->SetData(data);
    m_pWnd->CenterWindow(m_hOwner);
    m_pWnd->ShowWindow(SW_SHOW);
    Pump();
    return CSession(m_pWnd->GetHWND());
  }
  // Offers seven codes, of which the last, XX, is not in the catalogue. By default nothing is
  // chosen and the toll-free box is offered.
  static TelephonyCountries Data(std::vector<W> vecChosen = {}, bool bOffered = true) {
    TelephonyCountries data;
    data.vecAvailable = {u"DE", u"AT", u"OM", u"PL", u"BE", u"NO", u"XX"};
    data.vecSelected = std::move(vecChosen);
    data.bTollFreeOffered = bOffered;
    return data;
  }
  // Every row with its name.
  static TelephonyCountries DataWithNames() {
    TelephonyCountries data = Data({u"PL"});
    // Drops XX, which works only while Data() keeps that code at the end.
    data.vecAvailable.pop_back();
    return data;
  }
  // Looks the control up again on each call, so it follows the window of the latest Open and needs
  // a dialog that has been created.
  DuiLib::CListUI* List() const {
    return static_cast<DuiLib::CListUI*>(
        m_pWnd->GetUiPaintManager()->FindControl(u"list_countries"));
  }
  // The search hides rows and leaves them in the list, so GetCount() alone says nothing about the
  // matches. The names come in list order, which lets the sorting tests use the result directly.
  std::vector<std::string> VisibleNames() const {
    std::vector<std::string> vec;
    for (int i = 0; i < List()->GetCount(); ++i) {
      auto* pRow = dynamic_cast<CSelectCountryItem*>(List()->GetItemAt(i));
      if (pRow && pRow->IsVisible()) {
        vec.push_back(U8(pRow->GetCountryName()));
      }
    }
    return vec;
  }
  // Picks the alerts out of all recorded accessibility events and keeps their order, so the latest
  // announcement is at the back.
  std::vector<std::string> Alerts() const {
    std::vector<std::string> vec;
    for (const auto& e : DuiLib::CAccessibility::GetEvents()) {
      if (e.sKind == DuiLib::CDuiString(u"event") && e.dwFlags == EVENT_SYSTEM_ALERT) {
        vec.push_back(U8(e.sText.str()));
      }
    }
    return vec;
  }

  HWND m_hOwner = nullptr;
  CountryCatalogue m_catalogue;
  CRecordingSink m_sink;
  // Declared after the catalogue and the sink it points to, so it would be destroyed before them
  // even without the reset in TearDown.
  std::unique_ptr<CSelectCountries> m_pWnd;
};

TEST_F(SelectCountries, GermanInterfaceSortsUmlautsWithTheirLetters) {
  // The language is set before Open, because the rows are sorted when the dialog gets its data.
  jvxwin::SetSettingInt("uiLanguage", 1031);
  Open(Data());
  // The empty name is the XX row, which sorts first. The bytes C3 96 are the umlaut O in UTF-8: it
  // counts as an O here, so the name falls between Oman and Polen.
  EXPECT_EQ(VisibleNames(), (std::vector<std::string>{"", "Belgien", "Deutschland", "Norwegen",
                                                      "Oman", "\xC3\x96sterreich", "Polen"}));
}

TEST_F(SelectCountries, EnglishInterfaceSortsByCodeUnit) {
  jvxwin::SetSettingInt("uiLanguage", 1033);
  Open(Data());
  // By code unit the umlaut O is U+00D6 and P is U+0050, so the name moves behind Polen.
  EXPECT_EQ(VisibleNames(), (std::vector<std::string>{"", "Belgien", "Deutschland", "Norwegen",
                                                      "Oman", "Polen", "\xC3\x96sterreich"}));
}

TEST_F(SelectCountries, SearchShowsTheMatchesAndAnnouncesTheirCount) {
  ASSERT_NE(GetInstance(), nullptr);
  CSession s = Open(Data());
  // Norwegen and Polen contain an "o" too and stay hidden, so the text must match at the start.
  // Case does not matter, as "o" finds Oman.
  ASSERT_TRUE(s.SetText("edit_search", "o"));
  EXPECT_EQ(VisibleNames(), std::vector<std::string>{"Oman"});  // "\u00d6" is no "o"
  EXPECT_EQ(m_pWnd->GetMatchCount(), 1u);
  ASSERT_TRUE(s.SetText("edit_search", "OM"));
  EXPECT_EQ(VisibleNames(), std::vector<std::string>{"Oman"});
  ASSERT_TRUE(s.SetText("edit_search", "zz"));
  // The row without a name is hidden as well once a search text is set.
  EXPECT_TRUE(VisibleNames().empty());
  const auto vecAlerts = Alerts();
  ASSERT_GE(vecAlerts.size(), 2u);
  // Read from the end, since the first search for "o" can have left an alert of its own. The last
  // two belong to "OM" with its one match and to "zz", which has a separate text for no match.
  EXPECT_EQ(vecAlerts[vecAlerts.size() - 2], U8(FormatResString(5192, "sd", u"OM", 1)));
  EXPECT_EQ(vecAlerts.back(), U8(FormatResString(5191, "s", u"zz")));
}

TEST_F(SelectCountries, SelectAllAlsoChoosesHiddenRowsAndStartsAsClearAll) {
  CSession s = Open(Data({u"PL"}));
  // The button's text tells what the next click does: 5321 while it will clear the choice, 5320
  // once it will choose everything.
  EXPECT_EQ(s.Query("btn_select_all").strText, U8(Res(5321)));
  ASSERT_TRUE(s.Click("btn_select_all"));  // first click empties the choice
  Pump();
  EXPECT_TRUE(m_pWnd->GetChosenCodes().empty());
  // With nothing chosen Done is disabled, and the note takes the place of the chosen names.
  EXPECT_FALSE(s.Query("btn_done").bEnabled);
  EXPECT_TRUE(s.Query("lb_empty_sele").bVisible);
  EXPECT_FALSE(s.Query("txt_selected").bVisible);
  EXPECT_EQ(s.Query("btn_select_all").strText, U8(Res(5320)));
  EXPECT_TRUE(Painted(m_pWnd->GetHWND(), U8(Res(5322))));
  // The disabled Save's white text stays readable on its pale blue.
  EXPECT_LAYOUT(m_pWnd->GetHWND());
  // Only Polen matches "Pol", yet the click chooses all seven codes, the nameless XX included. The
  // search limits what is shown and not what select-all works on.
  ASSERT_TRUE(s.SetText("edit_search", "Pol"));
  ASSERT_TRUE(s.Click("btn_select_all"));
  Pump();
  EXPECT_EQ(m_pWnd->GetChosenCodes().size(), 7u);
  EXPECT_TRUE(s.Query("btn_done").bEnabled);
  EXPECT_EQ(s.Query("lb_selected_title").strText, U8(FormatResString(5144, "d", 7)));
  EXPECT_LAYOUT(m_pWnd->GetHWND());  // seven chosen names beside the list
  // The events are not cleared between the clicks, so one name change anywhere in the test
  // satisfies this.
  bool bNameChange = false;
  for (const auto& e : DuiLib::CAccessibility::GetEvents()) {
    bNameChange |= e.dwFlags == EVENT_OBJECT_NAMECHANGE;
  }
  EXPECT_TRUE(bNameChange);
}

// A hidden toll-free box must not lose the stored value: what came in through bTollFree goes out
// again in the report, whether it was set or not.
TEST_F(SelectCountries, NotOfferedTollFreeIsHiddenAndItsChoiceReportedUnchanged) {
  for (const bool bChosen : {false, true}) {
    SCOPED_TRACE(bChosen);
    // Both rounds share the sink, so the first round's report has to go before the second is
    // compared.
    m_sink.vecReports.clear();
    TelephonyCountries data = Data({u"PL"}, false);
    data.bTollFree = bChosen;
    CSession s = Open(data);
    EXPECT_FALSE(s.Query("chk_toll_free").bVisible);
    ASSERT_TRUE(s.Click("btn_done"));
    Pump();
    EXPECT_EQ(m_sink.vecReports, std::vector<std::string>{bChosen ? "PL tollfree" : "PL -"});
  }
}

TEST_F(SelectCountries, ChecksFollowTheChoiceAndDoneReportsItInOrder) {
  CSession s = Open(Data({u"PL"}, false));
  EXPECT_FALSE(s.Query("chk_toll_free").bVisible);
  // Index 2 because the empty name is at 0 and Belgien at 1, in either sort order.
  auto* pRow = dynamic_cast<CSelectCountryItem*>(List()->GetItemAt(2));  // Deutschland
  ASSERT_NE(pRow, nullptr);
  pRow->GetCheckBox()->SetCheck(true);  // the user's click on the box
  // The names stand in the order of choosing and not in the list's order: Polen came with the
  // data, and Deutschland was added afterwards.
  EXPECT_EQ(s.Query("txt_selected").strText, "Polen\r\nDeutschland");
  ASSERT_TRUE(s.Click("btn_done"));
  Pump();
  EXPECT_FALSE(m_pWnd->IsWindow());
  // The report has the same order as the names shown, so PL is ahead of DE.
  EXPECT_EQ(m_sink.vecReports, std::vector<std::string>{"PL DE -"});
}

TEST_F(SelectCountries, TheKeyboardToggleChangesTheChoiceAndTheArrowsWrap) {
  CSession s = Open(Data());
  // Starts on the last row, so one Down must wrap to row 0 and the following Up must wrap back to
  // the end.
  ASSERT_TRUE(List()->SelectItem(List()->GetCount() - 1, false, false));
  ASSERT_TRUE(s.Key(VK_DOWN));
  EXPECT_EQ(List()->GetCurSel(), 0);
  ASSERT_TRUE(s.Key(VK_UP));
  EXPECT_EQ(List()->GetCurSel(), List()->GetCount() - 1);
  // Space toggles the current row, and Enter further down toggles it back. That is why the choice
  // holds one code after the first key and none after the second.
  ASSERT_TRUE(s.Key(VK_SPACE));
  auto* pRow = dynamic_cast<CSelectCountryItem*>(List()->GetItemAt(List()->GetCount() - 1));
  EXPECT_TRUE(pRow->GetCheckBox()->GetCheck());
  ASSERT_EQ(m_pWnd->GetChosenCodes().size(), 1u);
  EXPECT_EQ(m_pWnd->GetChosenCodes()[0], pRow->GetCode());
  ASSERT_TRUE(s.Key(VK_RETURN));
  EXPECT_TRUE(m_pWnd->GetChosenCodes().empty());
  EXPECT_FALSE(pRow->GetCheckBox()->GetCheck());
}

TEST_F(SelectCountries, SpaceAndEnterBelongToTheFocusedSearchAndSelectAll) {
  CSession s = Open(Data({u"PL"}));
  // Leaves Norwegen as the only visible row, so Down can make no other row current.
  ASSERT_TRUE(s.SetText("edit_search", "no"));
  ASSERT_TRUE(s.Key(VK_DOWN));  // the current row moves while the search keeps the focus
  ASSERT_GE(List()->GetCurSel(), 0);
  auto* pRow = dynamic_cast<CSelectCountryItem*>(List()->GetItemAt(List()->GetCurSel()));
  ASSERT_NE(pRow, nullptr);
  EXPECT_EQ(U8(pRow->GetCode()), "NO");
  ASSERT_TRUE(s.Query("edit_search").bFocused);
  // While the search has the focus, neither key may toggle Norwegen: the choice stays PL, the box
  // stays unchecked and the search text stays "no".
  for (const WPARAM vk : {WPARAM{VK_SPACE}, WPARAM{VK_RETURN}}) {
    SCOPED_TRACE(vk);
    ASSERT_TRUE(s.Key(vk));
    EXPECT_EQ(m_pWnd->GetChosenCodes(), std::vector<W>{u"PL"});
    EXPECT_FALSE(pRow->GetCheckBox()->GetCheck());
    EXPECT_EQ(s.Query("edit_search").strText, "no");
  }
  // A focused select-all button keeps the key too: the current row is not toggled.
  ASSERT_TRUE(s.Focus("btn_select_all"));
  ASSERT_TRUE(s.Key(VK_SPACE));
  // Checks only that NO was not added. An empty choice passes too, since the button may have
  // cleared PL.
  for (const W& strCode : m_pWnd->GetChosenCodes()) {
    EXPECT_NE(U8(strCode), "NO");
  }
  EXPECT_FALSE(pRow->GetCheckBox()->GetCheck());
}

// The chosen names are plain text beside the list, and the flag is checked on the control itself
// and not by moving the focus there.
TEST_F(SelectCountries, TheChosenNamesTakeTheOutlineFocus) {
  Open(Data({u"PL"}));
  DuiLib::CControlUI* pChosen = m_pWnd->GetUiPaintManager()->FindControl(u"txt_selected");
  ASSERT_NE(pChosen, nullptr);
  EXPECT_TRUE(pChosen->IsOutlineFocus());
}

TEST_F(SelectCountries, RowsReportTheirAccessibleStates) {
  // Forced before Open, so the result does not depend on whether the machine supports
  // accessibility. The reset at the end gives the decision back.
  DuiLib::CAccessibility::SetSupportedForTesting(true);
  Open(Data({u"PL"}));
  // Finds a row by its code, as its index depends on the sort order of the interface language.
  auto RowOf = [&](const char16_t* szCode) -> CSelectCountryItem* {
    for (int i = 0; i < List()->GetCount(); ++i) {
      auto* pRow = dynamic_cast<CSelectCountryItem*>(List()->GetItemAt(i));
      if (pRow && pRow->GetCode() == W(szCode)) {
        return pRow;
      }
    }
    return nullptr;
  };
  // One row, the step that brings it into a state, and the state value its proxy must then report.
  struct TCase {
    const char16_t* szCode;
    std::function<void(CSelectCountryItem*)> fnSetUp;
    DWORD dwState;
  };
  // All cases run on one open dialog and their changes stay, so each uses a row of its own. PL
  // needs no step because it is chosen from the start, and BE shows the value of a row with
  // nothing special: 0.
  const TCase cases[] = {
      {u"DE", [&](CSelectCountryItem* p) { List()->SelectItem(p->GetIndex(), false, false); }, 6},
      {u"AT", [](CSelectCountryItem* p) { p->SetVisible(false); }, 0x8000},
      {u"OM", [](CSelectCountryItem* p) { p->DuiLib::CControlUI::SetEnabled(false); }, 1},
      {u"PL", [](CSelectCountryItem*) {}, 0x10},
      {u"BE", [](CSelectCountryItem*) {}, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(U8(W(c.szCode)));
    CSelectCountryItem* pRow = RowOf(c.szCode);
    ASSERT_NE(pRow, nullptr);
    c.fnSetUp(pRow);
    DuiLib::CAccListItemContainerProxy* pProxy = pRow->GetAccListItemProxy();
    ASSERT_NE(pProxy, nullptr);
    // The row must supply its own kind of proxy; one of the base class would pass the null check
    // above and fail here.
    EXPECT_NE(dynamic_cast<CSelectCountryItemProxy*>(pProxy), nullptr);
    EXPECT_EQ(pProxy->GetState(), c.dwState);
    EXPECT_EQ(U8(pProxy->GetName().str()), U8(pRow->GetCountryName()));
  }
  DuiLib::CAccessibility::ResetSupportedForTesting();
}

TEST_F(SelectCountries, WithoutAccessibilitySupportRowsMakeNoProxy) {
  // The counterpart of the test above: with support forced off, a row returns null, so callers
  // have to expect a missing proxy.
  DuiLib::CAccessibility::SetSupportedForTesting(false);
  Open(Data());
  auto* pRow = dynamic_cast<CSelectCountryItem*>(List()->GetItemAt(0));
  ASSERT_NE(pRow, nullptr);
  EXPECT_EQ(pRow->GetAccListItemProxy(), nullptr);
  DuiLib::CAccessibility::ResetSupportedForTesting();
}

TEST_F(SelectCountries, TheSearchPanelShowsTheFocusFrameOnlyWithFocusIndicators) {
  CSession s = Open(Data());
  DuiLib::CPaintManagerUI* pm = m_pWnd->GetUiPaintManager();
  DuiLib::CControlUI* pPanel = pm->FindControl(u"panel_selector");
  DuiLib::CControlUI* pEdit = pm->FindControl(u"edit_search");
  ASSERT_NE(pPanel, nullptr);
  // Focus by the mouse before any key: no indicator.
  ASSERT_FALSE(pm->IsShowFocusIndicators());
  pm->SetFocus(pEdit);
  EXPECT_EQ(pPanel->GetBorderSize(), 0);
  // Without this the edit would still have the focus and the second SetFocus below would change
  // nothing.
  pm->SetFocus(nullptr);
  // After a key the window shows them.
  ASSERT_TRUE(s.Key(VK_SHIFT));
  ASSERT_TRUE(pm->IsShowFocusIndicators());
  pm->SetFocus(pEdit);
  EXPECT_EQ(pPanel->GetBorderSize(), 1);
  EXPECT_EQ(pPanel->GetBorderColor(), 0xFFBBBBBBu);
  EXPECT_EQ(pPanel->GetBorderStyle(), 2);
  pm->SetFocus(nullptr);
  // The indicators are still on here, so the frame goes because the focus left the edit.
  EXPECT_EQ(pPanel->GetBorderSize(), 0);
}

TEST_F(SelectCountries, CancelReportsNothing) {
  // Opens with a country chosen and toll-free offered, so there would be something to report if
  // Cancel did report.
  CSession s = Open(Data({u"DE"}, true));
  EXPECT_TRUE(s.Query("chk_toll_free").bVisible);
  ASSERT_TRUE(s.Click("btn_cancel"));
  Pump();
  EXPECT_FALSE(m_pWnd->IsWindow());
  EXPECT_TRUE(m_sink.vecReports.empty());
}

TEST_F(SelectCountries, PictureOfASearchWithThreeMatchesAndTwoChosen) {
  // Added before Open, so that "be" finds three names: Belarus, Belgien and Benin.
  m_catalogue[u"BY"] = u"Belarus";
  m_catalogue[u"BJ"] = u"Benin";
  TelephonyCountries data = Data({u"BE", u"PL"});
  data.vecAvailable.push_back(u"BY");
  data.vecAvailable.push_back(u"BJ");
  CSession s = Open(data);
  ASSERT_TRUE(s.SetText("edit_search", "be"));
  EXPECT_EQ(VisibleNames(), (std::vector<std::string>{"Belarus", "Belgien", "Benin"}));
  // Polen does not match the search but stays among the chosen names, because the search filters
  // only the list.
  EXPECT_EQ(s.Query("txt_selected").strText, "Belgien\r\nPolen");
  Pump();
  EXPECT_TRUE(Picture(m_pWnd->GetHWND(), "country-selection"));
  EXPECT_LAYOUT(m_pWnd->GetHWND());
  // A row made current by the keyboard: the one after the row current on the focus.
  ASSERT_TRUE(s.Focus("list_countries"));
  // Remembered instead of assumed, since taking the focus may or may not make a row current. With
  // -1 the search for the next row below starts at 0.
  const int nFocused = List()->GetCurSel();
  ASSERT_TRUE(s.Key(VK_DOWN));
  Pump();
  EXPECT_EQ(List()->GetCurSel(), List()->FindSelectable(nFocused + 1, true));
  EXPECT_TRUE(Picture(m_pWnd->GetHWND(), "country-selection-current-row"));
  EXPECT_LAYOUT(m_pWnd->GetHWND());
}

// In high contrast the current row's name takes the mode's highlighted text over the mode's
// highlight: white on its cyan could not be read.
TEST_F(SelectCountries, InHighContrastTheCurrentRowCanBeRead) {
  DuiLib::CPaintManagerUI::SetHighContrast(true);
  for (const int nDpi : {96, 120, 144}) {
    SCOPED_TRACE(nDpi);
    // The guard is made before the window, so the dialog is built at this dpi, and its scope ends
    // with the round.
    jvxtest::DpiGuard dpi(nDpi);
    ASSERT_TRUE(dpi.IsSet());
    // Every row has a name here. With XX in the list, the empty row would sort first and the
    // current row could have no text to judge.
    CSession s = Open(DataWithNames());
    ASSERT_TRUE(s.Focus("list_countries"));
    ASSERT_TRUE(s.Key(VK_DOWN));
    Pump();
    auto* pRow = dynamic_cast<CSelectCountryItem*>(List()->GetItemAt(List()->GetCurSel()));
    ASSERT_NE(pRow, nullptr);
    EXPECT_EQ(pRow->GetCheckBox()->GetTextColor(),
              DuiLib::CPaintManagerUI::GetHighContrastColor(7));
    EXPECT_TRUE(Picture(m_pWnd->GetHWND(),
                        "country-selection-current-row-high-contrast-" + std::to_string(nDpi)));
    EXPECT_LAYOUT(m_pWnd->GetHWND());
    // Closed inside the round, so the next one builds a new dialog at its own dpi.
    m_pWnd->DestroyWindow();
    Pump();
  }
}

// The user turns high contrast on while the dialog is open with a current row, and off again:
// the row's name can be read in each mode at once, before any key moves the row.
TEST_F(SelectCountries, TheCurrentRowCanBeReadWhenTheUserSwitchesHighContrastWhileItIsOpen) {
  DuiLib::CPaintManagerUI::SetHighContrastSupport(true);
  // From here the library takes the mode from the system setting, which the test switches below,
  // and not from a value forced by the test.
  DuiLib::CPaintManagerUI::FollowSystemHighContrast();
  for (const int nDpi : {96, 144}) {
    SCOPED_TRACE(nDpi);
    jvxtest::DpiGuard dpi(nDpi);
    ASSERT_TRUE(dpi.IsSet());
    // Each round starts with the mode off before the dialog opens, so the switch below happens to
    // a window that was built without it.
    ASSERT_TRUE(jvxtest::SwitchSystemHighContrast(false));
    CSession s = Open(DataWithNames());
    ASSERT_TRUE(s.Focus("list_countries"));
    ASSERT_TRUE(s.Key(VK_DOWN));
    Pump();
    EXPECT_LAYOUT(m_pWnd->GetHWND());
    ASSERT_TRUE(jvxtest::SwitchSystemHighContrast(true));
    Pump();
    // If the library had not followed the switch, the picture below would show the normal colours
    // and prove nothing.
    ASSERT_TRUE(DuiLib::CPaintManagerUI::IsHighContrast());
    EXPECT_TRUE(
        Picture(m_pWnd->GetHWND(),
                "country-selection-current-row-switched-to-high-contrast-" + std::to_string(nDpi)));
    EXPECT_LAYOUT(m_pWnd->GetHWND());
    ASSERT_TRUE(jvxtest::SwitchSystemHighContrast(false));
    Pump();
    EXPECT_LAYOUT(m_pWnd->GetHWND());
    m_pWnd->DestroyWindow();
    Pump();
  }
}

TEST_F(SelectCountries, EachArrowMovesTheFocusedListOneRow) {
  CSession s = Open(Data());
  ASSERT_TRUE(s.Focus("edit_search"));
  ASSERT_TRUE(s.Key(VK_TAB));
  ASSERT_TRUE(s.Key(VK_TAB));
  Pump();
  // Tab twice from the search reaches the list.
  DuiLib::CControlUI* pFocus = m_pWnd->GetUiPaintManager()->GetFocus();
  // The focus may be on a control inside a row, so the parents are climbed until the list is
  // reached. Ending at null means the focus is elsewhere, and the assertion below fails.
  while (pFocus && pFocus != List()) {
    pFocus = pFocus->GetParent();
  }
  ASSERT_EQ(pFocus, List());
  const int nStart = List()->GetCurSel();
  const int kMoves[] = {VK_DOWN, VK_DOWN, VK_UP};
  const int kSteps[] = {1, 1, -1};
  // Any negative start counts as -1, no current row, so that the first Down is expected on row 0.
  int nWanted = std::max(nStart, -1);
  for (size_t i = 0; i < std::size(kMoves); ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(s.Key(static_cast<WPARAM>(kMoves[i])));
    Pump();
    // From no current row the expected rows are 0, 1 and 0; from row 3 they are 4, 5 and 4. The
    // lower limit keeps an Up from expecting a row before the first.
    nWanted = std::max(0, nWanted + kSteps[i]);
    EXPECT_EQ(List()->GetCurSel(), nWanted);
  }
}

// An arrow key can pass through several controls on its way. If both the focused control and the
// list acted on it, the row would move by two, so each place of focus is tried from the same row.
TEST_F(SelectCountries, TheArrowsMoveOneRowFromTheSearchTheListAndARowsCheckBox) {
  enum class From { kSearch, kList, kCheckBox };
  for (const From from : {From::kSearch, From::kList, From::kCheckBox}) {
    SCOPED_TRACE(static_cast<int>(from));
    CSession s = Open(Data());
    ASSERT_TRUE(List()->SelectItem(1, false, false));
    auto* pRow = dynamic_cast<CSelectCountryItem*>(List()->GetItemAt(1));
    ASSERT_NE(pRow, nullptr);
    DuiLib::CControlUI* pWanted = nullptr;
    if (from == From::kSearch) {
      ASSERT_TRUE(s.Focus("edit_search"));
      pWanted = m_pWnd->GetUiPaintManager()->FindControl(u"edit_search");
    } else if (from == From::kList) {
      m_pWnd->GetUiPaintManager()->SetFocus(List());
      pWanted = List();
    } else {
      // A real click, because it gives the box the focus as well as the check. SetCheck alone
      // would not show where the focus goes.
      ASSERT_TRUE(s.ClickControl(pRow->GetCheckBox()));
      Pump();
      ASSERT_TRUE(pRow->GetCheckBox()->GetCheck());
      pWanted = pRow->GetCheckBox();
    }
    ASSERT_EQ(m_pWnd->GetUiPaintManager()->GetFocus(), pWanted);
    ASSERT_EQ(List()->GetCurSel(), 1);
    // Down goes from row 1 to 2, then two Ups go to 0, so neither direction reaches an end and
    // wraps.
    ASSERT_TRUE(s.Key(VK_DOWN));
    Pump();
    EXPECT_EQ(List()->GetCurSel(), 2);
    ASSERT_TRUE(s.Key(VK_UP));
    ASSERT_TRUE(s.Key(VK_UP));
    Pump();
    EXPECT_EQ(List()->GetCurSel(), 0);
    m_pWnd->DestroyWindow();
    Pump();
  }
}

TEST_F(SelectCountries, SeventyTwoChosenNamesScrollToTheLast) {
  TelephonyCountries data = Data();
  data.vecAvailable.clear();
  for (int i = 0; i < 72; ++i) {
    // Gives 72 different codes of two characters: 0 is "A0", 9 is "A9", 10 is "B0" and 71 is "H1".
    const W strCode = jvxwin::Utf8ToUtf16(std::string(1, static_cast<char>('A' + i / 10)) +
                                          std::string(1, static_cast<char>('0' + i % 10)))
                          .c_str();
    // Starting at 100 keeps all numbers at three digits, so sorting by text is sorting by number
    // and 171 is the last name.
    m_catalogue[strCode] = jvxwin::Utf8ToUtf16("Country number " + std::to_string(100 + i)).c_str();
    data.vecAvailable.push_back(strCode);
  }
  CSession s = Open(data);
  // The button starts as Clear all even though nothing is chosen yet, so it takes two clicks to
  // choose every row.
  ASSERT_TRUE(s.Click("btn_select_all"));  // Clear all
  ASSERT_TRUE(s.Click("btn_select_all"));  // Select all
  Pump();
  const ControlState names = s.Query("txt_selected");
  ASSERT_NE(names.strText.find("Country number 171"), std::string::npos);
  auto* pPanel = dynamic_cast<DuiLib::CContainerUI*>(
      m_pWnd->GetUiPaintManager()->FindControl(u"panel_selected"));
  ASSERT_NE(pPanel, nullptr);
  const SIZE szRange = pPanel->GetScrollRange();
  // Without a scroll range all names would fit, and the check of the end position would say
  // nothing about scrolling.
  ASSERT_GT(szRange.cy, 0);
  pPanel->SetScrollPos(SIZE{0, szRange.cy});
  Pump();
  // Scrolled to its end, the list's last line is at the panel's bottom.
  const RECT rcText = s.Query("txt_selected").rcPos;
  const RECT rcPanel = s.Query("panel_selected").rcPos;
  EXPECT_LE(rcText.bottom, rcPanel.bottom);
  // Both limits are needed: the upper one shows that the last line is not cut off, the lower one
  // that no more than 20 pixels are left under the text.
  EXPECT_GE(rcText.bottom, rcPanel.bottom - 20);
  EXPECT_TRUE(Picture(m_pWnd->GetHWND(), "country-selection-72-end"));
  EXPECT_EQ("", jvxtest::SavedLayoutReport(jvxwin::PrefixPath("run/pictures") +
                                           "/country-selection-72-end.svg"));
}

// Pictures at each dpi with the packaged countries: all 72 chosen, and none.
const std::vector<KnownLayoutFault> kCountryPictureFaults = {};

// Runs the same dialog for each combination of a shape and a dpi. The shape's name decides whether
// all countries are chosen or none.
class SelectCountriesDpi : public SelectCountries,
                           public ::testing::WithParamInterface<ShapeAtDpi> {};

TEST_P(SelectCountriesDpi, ThePictureWithThePackagedCountriesIsClean) {
  const ShapeAtDpi& c = GetParam();
  jvxtest::DpiGuard dpi(c.nDpi);
  ASSERT_TRUE(dpi.IsSet());
  TelephonyCountries data;
  m_catalogue.clear();
  // The packaged list gives the name first and the code second, while the catalogue is keyed by
  // the code.
  for (const auto& [strName, strCode] : PackagedCountries()) {
    m_catalogue[strCode] = strName;
    data.vecAvailable.push_back(strCode);
  }
  // Fails early when the package's number of countries changes, since the shape "chosen72" is
  // named after it.
  ASSERT_EQ(data.vecAvailable.size(), 72u);
  data.bTollFreeOffered = true;
  if (std::string(c.szShape) == "chosen72") {
    data.vecSelected = data.vecAvailable;
  }
  CSession s = Open(data);
  const RECT rcColumn = s.Query("col_selected").rcPos;
  if (data.vecSelected.empty()) {
    // The note stands at the top of its column.
    const RECT rcNote = s.Query("lb_empty_sele").rcPos;
    EXPECT_TRUE(s.Query("lb_empty_sele").bVisible);
    EXPECT_LE(rcNote.top - rcColumn.top, AtDpi(30, c.nDpi));
  } else {
    // Scrolled to its end, the last name is painted at the panel's bottom.
    auto* pPanel = dynamic_cast<DuiLib::CContainerUI*>(
        m_pWnd->GetUiPaintManager()->FindControl(u"panel_selected"));
    ASSERT_NE(pPanel, nullptr);
    pPanel->SetScrollPos(SIZE{0, pPanel->GetScrollRange().cy});
    Pump();
    const RECT rcPanel = s.Query("panel_selected").rcPos;
    // Stays -1 when the name is not painted at all, and then the lower limit below fails. With
    // several runs of that text the last one counts.
    LONG nLast = -1;
    for (const jvxwin::DrawRecord& r : PaintedRuns(m_pWnd->GetHWND())) {
      if (r.strText == u"Vietnam") {
        nLast = r.rc.bottom;
      }
    }
    EXPECT_LE(nLast, rcPanel.bottom);
    EXPECT_GE(nLast, rcPanel.bottom - AtDpi(20, c.nDpi));
    // Back to the top, so the picture shows the start of the chosen names.
    pPanel->SetScrollPos(SIZE{0, 0});
  }
  ExpectPictureAtDpi(m_pWnd->GetHWND(), "country-selection", c, SIZE{600, 460},
                     kCountryPictureFaults);
}

INSTANTIATE_TEST_SUITE_P(Pictures,
                         SelectCountriesDpi,
                         ::testing::ValuesIn(ShapesAtDpis({"chosen72", "none"})),
                         ShapeAtDpiName());

}  // namespace
}  // namespace dialogtest
