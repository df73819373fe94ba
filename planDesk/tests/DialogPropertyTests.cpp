// Property tests of the small windows over content as users bring it: generated regions and
// countries (counts up to 100, the products' own names, long ones and names in every script) at
// every dpi, in every language, high contrast on and off, checked through the layout check and
// the automation driver; every control of each skin is shown whole by some case.

#include <dui/Automation.h>
#include <rapidcheck.h>
#include <win/gdi.h>
#include <win/utf.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ControlHostSupport.h"
#include "DialogTestSupport.h"
#include "TabStopSupport.h"
#include "UserCommandSupport.h"
#include "dialogs/DialogFactories.h"
#include "dialogs/DuiWarningWithNotShowAgain.h"
#include "dialogs/EditDomainsWnd.h"
#include "dialogs/EditRegionWnd.h"
#include "dialogs/PluginAccNotifyWnd.h"
#include "dialogs/SelectBox.h"
#include "dialogs/SelectCountries.h"
#include "jvxtest/Coverage.h"
#include "jvxtest/Dpi.h"
#include "jvxtest/Property.h"
#include "jvxtest/WorldText.h"

namespace dialogtest {
namespace {

// A generated text (UTF-8, so that a failure prints it readably) as the windows take it.
W PropertyText(const std::string& s) {
  return W(jvxwin::Utf8ToUtf16(s).c_str());
}

std::string DialogSkinPath(int nSkin) {
  return JVX_TEST_SOURCE_DIR "/../resources/koprc/XML/" + std::to_string(nSkin) + ".xml";
}

// Names as the windows get them: the product's own, long ones of 60 characters, and names in
// every script up to 200 characters (the meeting client's catalogue bounds none; 200 is past
// any row at any dpi).
rc::Gen<std::string> PlaceName() {
  return rc::gen::oneOf(jvxtest::GenWorldText(200),
                        rc::gen::element<std::string>("Japan", "Germany", "\u00d6sterreich", "Fiji",
                                                      "Bosnia and Herzegovina", "\u65e5\u672c",
                                                      "Saint Vincent and the Grenadines"),
                        rc::gen::map(rc::gen::inRange(1, 61), [](int n) {
                          std::string s = "Region";
                          while (static_cast<int>(s.size()) < n) {
                            s += " Longname";
                          }
                          return s.substr(0, static_cast<size_t>(n));
                        }));
}

// Distinct two-letter codes, as many as asked.
W CodeOf(int i) {
  return W(
      PropertyText(std::string{static_cast<char>('A' + i / 26), static_cast<char>('A' + i % 26)}));
}

// Every row of a search pop-up, scrolled into view, takes a click: the rows a click misses.
std::vector<int> UnclickableRows(CSearchResultsWndBase& results) {
  DuiLib::Automation::CSession s(results.GetHWND());
  DuiLib::CListUI* pList = results.GetList();
  std::vector<int> vecMissed;
  for (int i = 0; pList && i < pList->GetCount(); ++i) {
    if (!TakesAClickInView(s, pList->GetItemAt(i))) {
      vecMissed.push_back(i);
    }
  }
  return vecMissed;
}

class DialogProperty : public OwnedDialogTest {
 protected:
  DialogProperty() : OwnedDialogTest(u"PropertyOwnerForTest") {}
};

struct CNoRegionSink : IRegionsEditDoneSink {
  void OnRegionsEditDone(const RegionsEditResult&) override {}
};

TEST_F(DialogProperty, TheRegionSearchShowsEveryRegionInRowsOnTheScreenAtEveryDpi) {
  jvxtest::ControlCoverage coverage;
  jvxtest::CheckProperty(
      [this, &coverage] {
        const jvxtest::DesktopMode mode = *jvxtest::GenDesktopMode();
        const int nDpi = mode.nDpi;
        const std::vector<std::string> vecNames =
            *rc::gen::container<std::vector<std::string>>(*rc::gen::inRange(0, 101), PlaceName());
        jvxtest::DesktopModeGuard guard(mode);
        RC_ASSERT(guard.IsSet());
        std::vector<StringPair> vecRegions;
        for (size_t i = 0; i < vecNames.size(); ++i) {
          vecRegions.push_back({PropertyText(vecNames[i]), CodeOf(static_cast<int>(i))});
        }
        CNoRegionSink sink;
        CEditRegionWnd wnd(&sink);
        RC_ASSERT(wnd.Create(m_hOwner, Res(5426), 0x86C80000, WS_EX_WINDOWEDGE, 0, 0, 0, 0) !=
                  nullptr);
        RegionPolicy policy;
        wnd.InitData(policy, vecRegions, false);
        wnd.CenterWindow(m_hOwner);
        wnd.ShowWindow(SW_SHOW);
        wnd.SetActiveWindow();
        Pump();
        DuiLib::Automation::CSession s(wnd.GetHWND());
        RC_ASSERT(s.Focus("edit_region_input"));
        Pump();
        CScheduleSearchResultsWnd* pResults = wnd.GetSearchHandler()->GetResultsWnd();
        if (vecRegions.empty()) {
          RC_ASSERT(!wnd.GetSearchHandler()->IsResultsWndVisible());
        } else {
          RC_ASSERT(wnd.GetSearchHandler()->IsResultsWndVisible());
          RECT rc{};
          RC_ASSERT(::GetWindowRect(pResults->GetHWND(), &rc));
          const int nRows = std::min<int>(static_cast<int>(vecRegions.size()), 5);
          RC_ASSERT(std::abs((rc.bottom - rc.top) -
                             nRows * nDpi * CSearchedRowBase::kRowHeight / 96) <= 1);
          // On the screen.
          RECT rcLogical{};
          pResults->GetWindowRect(&rcLogical);
          RECT rcScreen{};
          RC_ASSERT(DuiLib::CHighDpi::GetNearScreenRectByRectHdpi(rcLogical, &rcScreen));
          RC_ASSERT(rcLogical.bottom <= rcScreen.bottom);
          RC_ASSERT(rcLogical.right <= rcScreen.right);
          const std::vector<DuiLib::Automation::LayoutFault> vecFaults =
              DuiLib::Automation::CheckLayout(pResults->GetHWND());
          coverage.Record(DuiLib::Automation::CSession(pResults->GetHWND()).GetManager(), vecFaults,
                          mode.Name());
          const std::string strReport = DuiLib::Automation::LayoutReport(vecFaults);
          RC_LOG() << strReport;
          RC_ASSERT(strReport.empty());
          // Down reaches every row, then wraps to the first.
          DuiLib::CListUI* pList = pResults->GetList();
          std::set<int> setSeen{pList->GetCurSel()};
          for (size_t i = 0; i < vecRegions.size(); ++i) {
            RC_ASSERT(s.Key(VK_DOWN));
            setSeen.insert(pList->GetCurSel());
          }
          RC_ASSERT(setSeen.size() == vecRegions.size());
          for (const int i : UnclickableRows(*pResults)) {
            RC_LOG() << "no click reaches row " << i << "\n";
          }
          RC_ASSERT(UnclickableRows(*pResults).empty());
        }
        wnd.DestroyWindow();
        Pump();
      },
      25);
  coverage.ExpectCovers(DialogSkinPath(401), {});
  coverage.ExpectCovers(DialogSkinPath(402), {});
}

struct CNoCountrySink : ICountrySelectionDoneSink {
  void OnCountrySelectionDone(const std::vector<W>&, bool) override {}
};

// The country dialog with the names given (every third chosen) at the dpi: what it finds is
// logged, and true when the layout check finds nothing, Tab reaches every control and the last
// row, scrolled to, takes a click.
// A catalogue of the generated names and the dialog's data over it: every nth country chosen.
void FillCountries(const std::vector<std::string>& vecNames,
                   bool bTollFree,
                   size_t nEvery,
                   CountryCatalogue& catalogue,
                   TelephonyCountries& data) {
  for (size_t i = 0; i < vecNames.size(); ++i) {
    const W strCode = CodeOf(static_cast<int>(i));
    catalogue[strCode] = PropertyText(vecNames[i]);
    data.vecAvailable.push_back(strCode);
    if (i % nEvery == 0) {
      data.vecSelected.push_back(strCode);
    }
  }
  data.bTollFreeOffered = bTollFree;
}

bool CountryDialogIsSound(HWND hOwner,
                          const jvxtest::DesktopMode& mode,
                          const std::vector<std::string>& vecNames,
                          bool bTollFree,
                          jvxtest::ControlCoverage* pCoverage = nullptr) {
  jvxtest::DesktopModeGuard guard(mode);
  if (!guard.IsSet()) {
    return false;
  }
  CountryCatalogue catalogue;
  TelephonyCountries data;
  FillCountries(vecNames, bTollFree, 3, catalogue, data);
  CNoCountrySink sink;
  CSelectCountries wnd(&catalogue, &sink);
  if (!wnd.Create(hOwner, Res(5142), 0x86C80000, WS_EX_WINDOWEDGE, 0, 0, 0, 0)) {
    return false;
  }
  wnd.SetData(data);
  wnd.CenterWindow(hOwner);
  wnd.ShowWindow(SW_SHOW);
  jvxwin::Advance(0);
  DuiLib::Automation::CSession s(wnd.GetHWND());
  bool bSound = true;
  const std::vector<DuiLib::Automation::LayoutFault> vecFaults =
      DuiLib::Automation::CheckLayout(wnd.GetHWND());
  if (pCoverage) {
    pCoverage->Record(s.GetManager(), vecFaults, mode.Name());
  }
  const std::string strReport = DuiLib::Automation::LayoutReport(vecFaults);
  RC_LOG() << strReport;
  bSound = bSound && strReport.empty();
  for (const std::string& str : UntabbedStops(s)) {
    RC_LOG() << "Tab does not reach " << str << "\n";
    bSound = false;
  }
  for (const std::string& str : UnclickableStops(s)) {
    RC_LOG() << "no click reaches " << str << "\n";
    bSound = false;
  }
  auto* pList =
      static_cast<DuiLib::CListUI*>(wnd.GetUiPaintManager()->FindControl(u"list_countries"));
  if (pList && pList->GetCount() > 0) {
    auto* pRow = dynamic_cast<CSelectCountryItem*>(pList->GetItemAt(pList->GetCount() - 1));
    const bool bBefore = pRow && pRow->GetCheckBox()->GetCheck();
    pList->EnsureVisible(pList->GetCount() - 1);
    jvxwin::Advance(0);
    if (!pRow || !s.ClickControl(pRow->GetCheckBox()) ||
        pRow->GetCheckBox()->GetCheck() == bBefore) {
      RC_LOG() << "the last row takes no click\n";
      bSound = false;
    }
  }
  wnd.DestroyWindow();
  jvxwin::Advance(0);
  return bSound;
}

bool CountryDialogIsSound(HWND hOwner,
                          int nDpi,
                          const std::vector<std::string>& vecNames,
                          bool bTollFree) {
  jvxtest::DesktopMode mode;
  mode.nDpi = nDpi;
  return CountryDialogIsSound(hOwner, mode, vecNames, bTollFree);
}

TEST_F(DialogProperty, TheCountryDialogShowsEveryCountryAndReachesEveryControlAtEveryDpi) {
  jvxtest::ControlCoverage coverage;
  jvxtest::CheckProperty(
      [this, &coverage] {
        const jvxtest::DesktopMode mode = *jvxtest::GenDesktopMode();
        const std::vector<std::string> vecNames =
            *rc::gen::container<std::vector<std::string>>(*rc::gen::inRange(0, 101), PlaceName());
        const bool bTollFree = *rc::gen::arbitrary<bool>();
        RC_ASSERT(CountryDialogIsSound(m_hOwner, mode, vecNames, bTollFree, &coverage));
      },
      20);
  coverage.ExpectCovers(DialogSkinPath(403), {});
  coverage.ExpectCovers(DialogSkinPath(404), {});
}

// Found by the property: the chosen names were measured a scroll bar wider than they are shown,
// so at 120 dpi the last line was cut.
TEST_F(DialogProperty, EighteenChosenNamesAt120DpiAreShownWhole) {
  const std::vector<std::string> vecNames = {"Bosnia and Herzegovina",
                                             "R",
                                             "Japan",
                                             "Fiji",
                                             "R",
                                             "Fiji",
                                             "Germany",
                                             "R",
                                             "R",
                                             "R",
                                             "R",
                                             "R",
                                             "Saint Vincent and the Grenadines",
                                             "R",
                                             "R",
                                             "R",
                                             "R",
                                             "R",
                                             "Germany",
                                             "R",
                                             "R",
                                             "Bosnia and Herzegovina",
                                             "Fiji",
                                             "R",
                                             "\u65e5\u672c",
                                             "R",
                                             "Bosnia and Herzegovina",
                                             "Region Longname Longname Longname Lon",
                                             "R",
                                             "R",
                                             "R",
                                             "Japan",
                                             "Japan",
                                             "Japan",
                                             "R",
                                             "R",
                                             "R",
                                             "R",
                                             "Bosnia and Herzegovina",
                                             "R",
                                             "R",
                                             "\u00d6sterreich",
                                             "Germany",
                                             "\u65e5\u672c",
                                             "Saint Vincent and the Grenadines",
                                             "R",
                                             "\u65e5\u672c",
                                             "Germany",
                                             "Saint Vincent and the Grenadines",
                                             "\u00d6sterreich",
                                             "R",
                                             "R"};
  EXPECT_TRUE(CountryDialogIsSound(m_hOwner, 120, vecNames, true));
}

// Found by the property: a name longer than its row was cut without an ellipsis.
TEST_F(DialogProperty, ANameLongerThanItsRowEndsWithAnEllipsis) {
  for (const int nDpi : {96, 144}) {
    SCOPED_TRACE(nDpi);
    EXPECT_TRUE(CountryDialogIsSound(
        m_hOwner, nDpi, {"Region Longname Longname Longname Longname Longname Longname"}, false));
  }
}

rc::Gen<std::string> LongAddress() {
  return rc::gen::map(rc::gen::inRange(40, 81), [](int n) {
    std::string s = "someone";
    while (static_cast<int>(s.size()) + 11 < n) {
      s += ".longer";
    }
    return s.substr(0, static_cast<size_t>(n - 11)) + "@co.example";
  });
}

TEST_F(DialogProperty, EveryChipAndTheInputAreInTheBoxOrItsBarReachesThem) {
  jvxtest::CheckProperty(
      [] {
        const jvxtest::DesktopMode mode = *jvxtest::GenDesktopMode();
        const int nWidth = *rc::gen::inRange(300, 700);
        const int nInset = *rc::gen::inRange(0, 16);
        const int nMaxHeight = *rc::gen::element(0, 120, 200);
        const std::vector<std::string> vecAddresses =
            *rc::gen::container<std::vector<std::string>>(*rc::gen::inRange(0, 101), LongAddress());
        jvxtest::DesktopModeGuard guard(mode);
        RC_ASSERT(guard.IsSet());
        CControlHostWnd host;
        RC_ASSERT(host.Open() != nullptr);
        auto* pBox = new CBuddySelectBoxUI;
        pBox->SetFixedWidth(nWidth);
        const std::u16string strInset =
            PropertyText(std::to_string(nInset) + ",2," + std::to_string(nInset) + ",2");
        for (const auto& [szName, szValue] :
             std::vector<std::pair<const char16_t*, const char16_t*>>{
                 {u"elementheight", u"24"},
                 {u"elementpadding", u"0,4,6,0,"},
                 {u"elementtextpadding", u"8,0,8,0,"},
                 {u"richeditname", u"buddy_input"},
                 {u"richeditminwidth", u"40"},
                 {u"vscrollbar", u"true"},
                 {u"inset", strInset.c_str()}}) {
          pBox->SetAttribute(szName, szValue);
        }
        if (nMaxHeight > 0) {
          pBox->SetMaxHeight(nMaxHeight);
        }
        host.Root()->Add(pBox);
        std::set<std::string> setKeys;
        for (size_t i = 0; i < vecAddresses.size(); ++i) {
          // Distinct keys: the box keeps one chip a key.
          const std::string strKey = std::to_string(i) + vecAddresses[i];
          auto* pChip = new CBuddySelectBoxElementUI;
          pChip->SetText(PropertyText(strKey).c_str());
          pChip->SetValue(PropertyText(strKey).c_str());
          RC_ASSERT(pBox->Add(pChip));
        }
        jvxwin::Advance(0);
        pBox->SetLayoutOwner(host.Root());
        pBox->SetFixedHeight(DuiLib::CHighDpi::ToLogical(pBox->EstimateSize(SIZE{2000, 2000}).cy));
        jvxwin::Advance(0);
        host.Manager().UpdateLayout();
        const RECT rcBox = pBox->GetPos();
        const RECT rcInset = pBox->GetInset();
        DuiLib::CScrollBarUI* pBar = pBox->GetVerticalScrollBar();
        const int nBar = pBar && pBar->IsVisible() ? pBar->GetThickness() : 0;
        const int nHidden = pBox->GetScrollRange().cy - pBox->GetScrollPos().cy;
        for (int i = 0; i < pBox->GetCount(); ++i) {
          const RECT rc = pBox->GetItemAt(i)->GetPos();
          RC_LOG() << "item " << i << " (" << rc.left << "," << rc.top << ")-(" << rc.right << ","
                   << rc.bottom << ") in (" << rcBox.left << "," << rcBox.top << ")-("
                   << rcBox.right << "," << rcBox.bottom << ")\n";
          RC_ASSERT(rc.right <= rcBox.right - rcInset.right - nBar);
          RC_ASSERT(rc.bottom - nHidden <= rcBox.bottom - rcInset.bottom);
        }
        ::DestroyWindow(host.GetHWND());
        jvxwin::Advance(0);
      },
      40);
}

struct CNoDomainSink : IDomainsEditDoneSink {
  void OnDomainsEditDone(const W&) override {}
};

TEST_F(DialogProperty, TheDomainEditorShowsAnyListWholeAndItsLastLineCanBeReached) {
  jvxtest::CheckProperty(
      [this] {
        const jvxtest::DesktopMode mode = *jvxtest::GenDesktopMode();
        const std::vector<std::string> vecDomains =
            *rc::gen::container<std::vector<std::string>>(*rc::gen::inRange(0, 101), LongAddress());
        const bool bLocked = *rc::gen::arbitrary<bool>();
        jvxtest::DesktopModeGuard guard(mode);
        RC_ASSERT(guard.IsSet());
        std::string strText;
        for (const std::string& str : vecDomains) {
          strText += (strText.empty() ? "" : ";") + str.substr(str.find('@') + 1) + "." +
                     std::to_string(strText.size());
        }
        CNoDomainSink sink;
        CEditDomainsWnd wnd(PropertyText(strText), &sink);
        RC_ASSERT(wnd.Create(m_hOwner, Res(5250), 0x86C80000, WS_EX_WINDOWEDGE, 0, 0, 0, 0) !=
                  nullptr);
        wnd.SetData(W(), PropertyText(strText), bLocked, false);
        wnd.CenterWindow(m_hOwner);
        wnd.ShowWindow(SW_SHOW);
        jvxwin::Advance(0);
        const std::string strReport =
            DuiLib::Automation::LayoutReport(DuiLib::Automation::CheckLayout(wnd.GetHWND()));
        RC_LOG() << strReport;
        RC_ASSERT(strReport.empty());
        {
          DuiLib::Automation::CSession s(wnd.GetHWND());
          const std::vector<std::string> vecUntabbed = UntabbedStops(s);
          const std::vector<std::string> vecUnclicked = UnclickableStops(s);
          for (const std::string& str : vecUntabbed) {
            RC_LOG() << "Tab does not reach " << str << "\n";
          }
          for (const std::string& str : vecUnclicked) {
            RC_LOG() << "no click reaches " << str << "\n";
          }
          RC_ASSERT(vecUntabbed.empty());
          RC_ASSERT(vecUnclicked.empty());
        }
        // Scrolled to its end, the edit paints the end of the list.
        auto* pEdit = static_cast<DuiLib::CRichEditUI*>(
            wnd.GetUiPaintManager()->FindControl(u"edit_domain_list"));
        RC_ASSERT(pEdit != nullptr);
        if (!strText.empty()) {
          if (DuiLib::CScrollBarUI* pBar = pEdit->GetVerticalScrollBar()) {
            pEdit->SetScrollPos(pBar->GetScrollRange());
          }
          jvxwin::ClearDrawingLog(wnd.GetHWND());
          ::SendMessageW(wnd.GetHWND(), WM_PAINT, 0, 0);
          const std::u16string strEnd = jvxwin::Utf8ToUtf16(strText.substr(strText.size() - 3));
          bool bEndShown = false;
          for (const jvxwin::DrawRecord& r : jvxwin::DrawingLog(wnd.GetHWND())) {
            bEndShown = bEndShown ||
                        (r.strOp == "DrawText" && r.strText.find(strEnd) != std::u16string::npos);
          }
          RC_ASSERT(bEndShown);
        }
        wnd.DestroyWindow();
        jvxwin::Advance(0);
      },
      25);
}

// A user's look after each command: the layout check, Tab and Shift+Tab, a click on each stop.
void LookAfterCommand(usercommand::Sut& sut,
                      const std::string& strCommand,
                      jvxtest::ControlCoverage& coverage,
                      const jvxtest::DesktopMode& mode) {
  DuiLib::Automation::CSession& s = *sut.pSession;
  const std::vector<DuiLib::Automation::LayoutFault> vecFaults =
      DuiLib::Automation::CheckLayout(s.GetHWND());
  coverage.Record(s.GetManager(), vecFaults, mode.Name());
  const std::string strReport = DuiLib::Automation::LayoutReport(vecFaults);
  if (!strReport.empty()) {
    sut.Found(strCommand + ": " + strReport);
  }
  for (const std::string& str : UntabbedStops(s)) {
    sut.Found(strCommand + ": Tab does not reach " + str);
  }
  for (const std::string& str : UnclickableStops(s)) {
    sut.Found(strCommand + ": no click reaches " + str);
  }
}

// Plays what any user does on a dialog shown beside its owner, looking after each command, then
// closes it; false, with what was found logged, when a command or a look found a fault.
bool PlayUserCommands(CKUIWindowBaseImpl& wnd,
                      std::set<std::string> setNotPressed,
                      jvxtest::ControlCoverage& coverage,
                      const jvxtest::DesktopMode& mode) {
  DuiLib::Automation::CSession s(wnd.GetHWND());
  usercommand::Sut sut;
  sut.pSession = &s;
  sut.setNotPressed = std::move(setNotPressed);
  sut.fnLook = [&](usercommand::Sut& self, const std::string& strCommand) {
    LookAfterCommand(self, strCommand, coverage, mode);
  };
  sut.Look("opened");
  rc::state::check(usercommand::Model{}, sut, usercommand::GenCommands());
  for (const std::string& str : sut.vecFound) {
    RC_LOG() << str << "\n";
  }
  if (wnd.IsWindow()) {
    wnd.DestroyWindow();
  }
  jvxwin::Advance(0);
  return sut.vecFound.empty();
}

TEST_F(DialogProperty, EveryEditOfTheDomainListLeavesTheEditorWholeAndReachable) {
  jvxtest::ControlCoverage coverage;
  jvxtest::CheckProperty(
      [this, &coverage] {
        const jvxtest::DesktopMode mode = *jvxtest::GenDesktopMode();
        const std::string strList = *rc::gen::element<std::string>(
            "", "example.com", "a.example;b.example;*.c.example", "bad.example");
        const bool bLocked = *rc::gen::arbitrary<bool>();
        jvxtest::DesktopModeGuard guard(mode);
        RC_ASSERT(guard.IsSet());
        SetProfile(R"({"authBlockList":"*.blocked.example, bad.example",)"
                   R"("profileSettingURL":"https://tovi.com/profile"})");
        CNoDomainSink sink;
        CEditDomainsWnd wnd(PropertyText(strList), &sink);
        RC_ASSERT(wnd.Create(m_hOwner, Res(5250), 0x86C80000, WS_EX_WINDOWEDGE, 0, 0, 0, 0) !=
                  nullptr);
        wnd.SetData(W(), PropertyText(strList), bLocked, false);
        wnd.CenterWindow(m_hOwner);
        wnd.ShowWindow(SW_SHOW);
        jvxwin::Advance(0);
        RC_ASSERT(PlayUserCommands(wnd, {"button_cancel"}, coverage, mode));
      },
      60);
  coverage.ExpectCovers(DialogSkinPath(406), {});
}

TEST_F(DialogProperty, EveryChoiceInTheCountryDialogLeavesItWholeAndReachable) {
  jvxtest::ControlCoverage coverage;
  jvxtest::CheckProperty(
      [this, &coverage] {
        const jvxtest::DesktopMode mode = *jvxtest::GenDesktopMode();
        const std::vector<std::string> vecNames =
            *rc::gen::container<std::vector<std::string>>(*rc::gen::inRange(0, 41), PlaceName());
        const bool bTollFree = *rc::gen::arbitrary<bool>();
        jvxtest::DesktopModeGuard guard(mode);
        RC_ASSERT(guard.IsSet());
        CountryCatalogue catalogue;
        TelephonyCountries data;
        FillCountries(vecNames, bTollFree, 4, catalogue, data);
        CNoCountrySink sink;
        CSelectCountries wnd(&catalogue, &sink);
        RC_ASSERT(wnd.Create(m_hOwner, Res(5142), 0x86C80000, WS_EX_WINDOWEDGE, 0, 0, 0, 0) !=
                  nullptr);
        wnd.SetData(data);
        wnd.CenterWindow(m_hOwner);
        wnd.ShowWindow(SW_SHOW);
        jvxwin::Advance(0);
        RC_ASSERT(PlayUserCommands(wnd, {"btn_cancel"}, coverage, mode));
      },
      20);
  coverage.ExpectCovers(DialogSkinPath(403), {});
  coverage.ExpectCovers(DialogSkinPath(404), {});
}

// The region editor's own actions: a click into its box, which opens the search pop-up, and a row
// of the pop-up chosen with a click.
void ChooseRegionRow(CEditRegionWnd& wnd, usercommand::Sut& sut, int nPick) {
  if (nPick % 2 == 0) {
    if (sut.pSession->Query("edit_region_input").bVisible &&
        sut.pSession->Focus("edit_region_input")) {
      sut.Look("click into the region box");
    }
    return;
  }
  nPick /= 2;
  CScheduleSearchResultsWnd* pResults = wnd.GetSearchHandler()->GetResultsWnd();
  if (!pResults || !wnd.GetSearchHandler()->IsResultsWndVisible()) {
    return;
  }
  DuiLib::CListUI* pList = pResults->GetList();
  if (!pList || pList->GetCount() == 0) {
    return;
  }
  DuiLib::Automation::CSession results(pResults->GetHWND());
  DuiLib::CControlUI* pRow = pList->GetItemAt(nPick % pList->GetCount());
  if (!pRow->IsVisible()) {
    return;
  }
  ScrollIntoView(pRow);
  if (!results.ClickControl(pRow)) {
    sut.Found("choose a search row: no click reaches it");
    return;
  }
  sut.Look("choose a search row");
}

TEST_F(DialogProperty, EveryChoiceInTheRegionEditorLeavesItWholeAndReachable) {
  jvxtest::ControlCoverage coverage;
  jvxtest::ControlCoverage resultsCoverage;
  jvxtest::CheckProperty(
      [this, &coverage, &resultsCoverage] {
        const jvxtest::DesktopMode mode = *jvxtest::GenDesktopMode();
        const std::vector<std::string> vecNames =
            *rc::gen::container<std::vector<std::string>>(*rc::gen::inRange(0, 41), PlaceName());
        const bool bBlock = *rc::gen::arbitrary<bool>();
        const bool bReadOnly = *rc::gen::arbitrary<bool>();
        const int nChosen = *rc::gen::inRange(0, 6);
        jvxtest::DesktopModeGuard guard(mode);
        RC_ASSERT(guard.IsSet());
        std::vector<StringPair> vecRegions;
        for (size_t i = 0; i < vecNames.size(); ++i) {
          vecRegions.push_back({PropertyText(vecNames[i]), CodeOf(static_cast<int>(i))});
        }
        CNoRegionSink sink;
        CEditRegionWnd wnd(&sink);
        RC_ASSERT(wnd.Create(m_hOwner, Res(5426), 0x86C80000, WS_EX_WINDOWEDGE, 0, 0, 0, 0) !=
                  nullptr);
        RegionPolicy policy;
        policy.bBlockMode = bBlock ? TRUE : FALSE;
        for (int i = 0; i < nChosen && i < static_cast<int>(vecRegions.size()); ++i) {
          policy.vecCodes.push_back(vecRegions[static_cast<size_t>(i)].second);
        }
        wnd.InitData(policy, vecRegions, bReadOnly);
        wnd.CenterWindow(m_hOwner);
        wnd.ShowWindow(SW_SHOW);
        wnd.SetActiveWindow();
        Pump();
        DuiLib::Automation::CSession s(wnd.GetHWND());
        usercommand::Sut sut;
        sut.pSession = &s;
        sut.setNotPressed = {"button_cancel"};
        sut.fnLook = [&](usercommand::Sut& self, const std::string& strCommand) {
          CScheduleSearchResultsWnd* pResults =
              wnd.GetSearchHandler() ? wnd.GetSearchHandler()->GetResultsWnd() : nullptr;
          if (pResults && wnd.GetSearchHandler()->IsResultsWndVisible()) {
            const std::vector<DuiLib::Automation::LayoutFault> vecFaults =
                DuiLib::Automation::CheckLayout(pResults->GetHWND());
            resultsCoverage.Record(DuiLib::Automation::CSession(pResults->GetHWND()).GetManager(),
                                   vecFaults, mode.Name());
            const std::string strReport = DuiLib::Automation::LayoutReport(vecFaults);
            if (!strReport.empty()) {
              self.Found(strCommand + ": the search pop-up: " + strReport);
            }
          }
          // The pop-up first: the look's walk with Tab takes the focus from the box.
          LookAfterCommand(self, strCommand, coverage, mode);
        };
        sut.fnOwn = [&wnd](usercommand::Sut& self, int nPick) {
          ChooseRegionRow(wnd, self, nPick);
        };
        sut.Look("opened");
        rc::state::check(usercommand::Model{}, sut, usercommand::GenCommands());
        for (const std::string& str : sut.vecFound) {
          RC_LOG() << str << "\n";
        }
        if (wnd.IsWindow()) {
          wnd.DestroyWindow();
        }
        Pump();
        RC_ASSERT(sut.vecFound.empty());
      },
      20);
  coverage.ExpectCovers(DialogSkinPath(412), {});
  coverage.ExpectCovers(DialogSkinPath(413), {});
  resultsCoverage.ExpectCovers(DialogSkinPath(401), {});
  resultsCoverage.ExpectCovers(DialogSkinPath(402), {});
}

TEST_F(DialogProperty, EveryWarningIsWholeWithItsButtonsReachableInEveryLanguageAndDpi) {
  jvxtest::ControlCoverage coverage;
  jvxtest::CheckProperty(
      [this, &coverage] {
        const jvxtest::DesktopMode mode = *jvxtest::GenDesktopMode();
        const int nId = *rc::gen::element(5151, 5193, 5472, 5473, 5474, 5475, 5476, 5477, 5479);
        const int nLimit = *rc::gen::inRange(0, 100000);
        const bool bLink = *rc::gen::arbitrary<bool>();
        jvxtest::DesktopModeGuard guard(mode);
        RC_ASSERT(guard.IsSet());
        SetProfile(std::string(R"({"trashCanLink":"https://tovi.com/meeting#/trash",)") +
                   R"("upgradeInfo":{"isShowUpgradeLink":)" + (bLink ? "1" : "0") +
                   R"(,"upgradeLink":"https://tovi.com/account/upgrade"}})");
        std::string strReport;
        std::vector<std::string> vecUnreached;
        std::vector<std::string> vecUnclicked;
        int nLooks = 0;
        DuiLib::Automation::RegisterDriver(
            "CDuiWarningWithNotShowAgain",
            DuiLib::Automation::Script({[&](DuiLib::Automation::CSession& s) {
              ++nLooks;
              const std::vector<DuiLib::Automation::LayoutFault> vecFaults =
                  DuiLib::Automation::CheckLayout(s.GetHWND());
              coverage.Record(s.GetManager(), vecFaults, mode.Name());
              strReport = DuiLib::Automation::LayoutReport(vecFaults);
              vecUnreached = UntabbedStops(s);
              vecUnclicked = UnclickableStops(s);
              s.Close(0);
            }}));
        CDuiWarningWithNotShowAgain dlg(nId);
        dlg.SetMaxOccurrenceNum(nLimit);
        dlg.DoModal();
        DuiLib::Automation::ClearDrivers();
        RC_LOG() << strReport;
        for (const std::string& str : vecUnreached) {
          RC_LOG() << "Tab does not reach " << str << "\n";
        }
        for (const std::string& str : vecUnclicked) {
          RC_LOG() << "no click reaches " << str << "\n";
        }
        RC_ASSERT(nLooks == 1);
        RC_ASSERT(strReport.empty());
        RC_ASSERT(vecUnreached.empty());
        RC_ASSERT(vecUnclicked.empty());
      },
      30);
  coverage.ExpectCovers(DialogSkinPath(411), {});
}

TEST_F(DialogProperty, ThePeopleSearchShowsEveryMatchInRowsOnTheScreenAtEveryDpi) {
  jvxtest::ControlCoverage coverage;
  jvxtest::CheckProperty(
      [&coverage] {
        const jvxtest::DesktopMode mode = *jvxtest::GenDesktopMode();
        const int nDpi = mode.nDpi;
        const std::vector<std::string> vecAddresses =
            *rc::gen::container<std::vector<std::string>>(*rc::gen::inRange(0, 101), LongAddress());
        const std::string strName = *PlaceName();
        jvxtest::DesktopModeGuard guard(mode);
        RC_ASSERT(guard.IsSet());
        CControlHostWnd host;
        RC_ASSERT(host.Open() != nullptr);
        auto* pBox = new CBuddySelectBoxUI;
        pBox->SetName(u"buddy_box");
        pBox->SetFixedWidth(490);
        pBox->SetFixedHeight(32);
        pBox->SetAttribute(u"richeditname", u"buddy_input");
        host.Root()->Add(pBox);
        CBuddySelectHandler handler(&host.Manager(), nullptr);
        handler.SetSelectBox(pBox);
        handler.m_nMaxVisibleRows = 4;
        std::vector<StringPair> vecCandidates;
        for (size_t i = 0; i < vecAddresses.size(); ++i) {
          vecCandidates.push_back(
              {PropertyText(strName), PropertyText(std::to_string(i) + vecAddresses[i])});
        }
        const bool bAny = !vecCandidates.empty();
        handler.SetCandidates(std::move(vecCandidates));
        jvxwin::Advance(0);
        DuiLib::Automation::CSession s(host.GetHWND());
        RC_ASSERT(s.SetText("buddy_input", ""));
        RC_ASSERT(s.Focus("buddy_input"));
        jvxwin::Advance(0);
        if (bAny) {
          RC_ASSERT(handler.IsResultsWndVisible());
          CSearchResultsWnd* pResults = handler.GetResultsWnd();
          RECT rc{};
          RC_ASSERT(::GetWindowRect(pResults->GetHWND(), &rc));
          const int nRows = std::min<int>(static_cast<int>(vecAddresses.size()), 4);
          RC_ASSERT(std::abs((rc.bottom - rc.top) -
                             nRows * nDpi * CSearchedRowBase::kRowHeight / 96) <= 1);
          const std::vector<DuiLib::Automation::LayoutFault> vecFaults =
              DuiLib::Automation::CheckLayout(pResults->GetHWND());
          coverage.Record(DuiLib::Automation::CSession(pResults->GetHWND()).GetManager(), vecFaults,
                          mode.Name());
          const std::string strReport = DuiLib::Automation::LayoutReport(vecFaults);
          RC_LOG() << strReport;
          RC_ASSERT(strReport.empty());
          for (const int i : UnclickableRows(*pResults)) {
            RC_LOG() << "no click reaches row " << i << "\n";
          }
          RC_ASSERT(UnclickableRows(*pResults).empty());
        }
        handler.DestroyResultsWnd();
        ::DestroyWindow(host.GetHWND());
        jvxwin::Advance(0);
      },
      25);
  coverage.ExpectCovers(DialogSkinPath(401), {});
  coverage.ExpectCovers(DialogSkinPath(402), {});
}

}  // namespace
}  // namespace dialogtest
