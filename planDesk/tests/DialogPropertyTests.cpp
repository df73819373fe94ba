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
#include <functional>
#include <optional>
#include <ostream>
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

// Every row a search pop-up shows, scrolled into view, takes a click: the rows a click misses
// (those of the pool a refill left hidden are no rows to the user).
std::vector<int> UnclickableRows(CSearchResultsWndBase& results) {
  DuiLib::Automation::CSession s(results.GetHWND());
  DuiLib::CListUI* pList = results.GetList();
  std::vector<int> vecMissed;
  for (int i = 0; pList && i < pList->GetCount(); ++i) {
    if (pList->GetItemAt(i)->IsVisible() && !TakesAClickInView(s, pList->GetItemAt(i))) {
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

// The region editor's catalogue: each generated name with a code of its own.
std::vector<StringPair> RegionsNamed(const std::vector<std::string>& vecNames) {
  std::vector<StringPair> vecRegions;
  for (size_t i = 0; i < vecNames.size(); ++i) {
    vecRegions.push_back({PropertyText(vecNames[i]), CodeOf(static_cast<int>(i))});
  }
  return vecRegions;
}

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
        const std::vector<StringPair> vecRegions = RegionsNamed(vecNames);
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

// Scrolled to its end, the domain list's edit paints the list's last characters as its last
// lines end: a name the lines break inside still ends the text the edit shows.
bool PaintsTheEndOfTheList(CEditDomainsWnd& wnd, const std::string& strText) {
  auto* pEdit =
      static_cast<DuiLib::CRichEditUI*>(wnd.GetUiPaintManager()->FindControl(u"edit_domain_list"));
  if (!pEdit) {
    return false;
  }
  if (strText.empty()) {
    return true;
  }
  if (DuiLib::CScrollBarUI* pBar = pEdit->GetVerticalScrollBar()) {
    pEdit->SetScrollPos(pBar->GetScrollRange());
  }
  jvxwin::ClearDrawingLog(wnd.GetHWND());
  ::SendMessageW(wnd.GetHWND(), WM_PAINT, 0, 0);
  const RECT rcEdit = pEdit->GetPos();
  std::u16string strShown;
  for (const jvxwin::DrawRecord& r : jvxwin::DrawingLog(wnd.GetHWND())) {
    if (r.strOp == "DrawText" && r.rc.top < rcEdit.bottom && r.rc.bottom > rcEdit.top &&
        r.rc.left >= rcEdit.left && r.rc.right <= rcEdit.right) {
      strShown += r.strText;
    }
  }
  const std::u16string strEnd = jvxwin::Utf8ToUtf16(strText.substr(strText.size() - 3));
  return strShown.size() >= strEnd.size() &&
         strShown.compare(strShown.size() - strEnd.size(), strEnd.size(), strEnd) == 0;
}

// Found by the property: at 120 dpi the edit broke the unbreakable list inside its last name,
// so that its last characters stood on a line of their own.
TEST_F(DialogProperty, TheDomainEditorShowsTheEndOfAListItsLinesBreakInsideTheLastName) {
  jvxtest::DesktopModeGuard guard(jvxtest::DesktopMode{120, 0x0419, false});
  ASSERT_TRUE(guard.IsSet());
  std::string strText;
  for (int i = 0; i < 20; ++i) {
    strText +=
        (strText.empty() ? "" : ";") + std::string("co.example.") + std::to_string(strText.size());
  }
  ASSERT_EQ(strText.substr(strText.size() - 4), ".275");
  CNoDomainSink sink;
  CEditDomainsWnd wnd(PropertyText(strText), &sink);
  ASSERT_NE(wnd.Create(m_hOwner, Res(5250), 0x86C80000, WS_EX_WINDOWEDGE, 0, 0, 0, 0), nullptr);
  wnd.SetData(W(), PropertyText(strText), false, false);
  wnd.CenterWindow(m_hOwner);
  wnd.ShowWindow(SW_SHOW);
  jvxwin::Advance(0);
  EXPECT_TRUE(PaintsTheEndOfTheList(wnd, strText));
  wnd.DestroyWindow();
  jvxwin::Advance(0);
}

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
        RC_ASSERT(PaintsTheEndOfTheList(wnd, strText));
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
                      const jvxtest::DesktopMode& mode,
                      std::function<void(usercommand::Sut&, int)> fnOwn = nullptr) {
  DuiLib::Automation::CSession s(wnd.GetHWND());
  usercommand::Sut sut;
  sut.pSession = &s;
  sut.setNotPressed = std::move(setNotPressed);
  sut.fnOwn = std::move(fnOwn);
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

// The domain editor's own action: the user adds a domain the account blocks to the list and
// saves it, so that the editor keeps the list and tells the conflict with its link.
void SaveABlockedDomain(usercommand::Sut& sut, int nPick) {
  DuiLib::Automation::CSession& s = *sut.pSession;
  const DuiLib::Automation::ControlState edit = s.Query("edit_domain_list");
  const DuiLib::Automation::ControlState save = s.Query("button_save");
  if (!edit.bVisible || !edit.bEnabled || !save.bVisible || !save.bEnabled) {
    return;
  }
  const std::string strBlocked = nPick % 2 == 0 ? "bad.example" : "x.blocked.example";
  if (!s.SetText("edit_domain_list",
                 edit.strText.empty() ? strBlocked : edit.strText + ";" + strBlocked) ||
      !s.Click("button_save")) {
    sut.Found("save a blocked domain: the list or its button takes no input");
    return;
  }
  sut.Look("a blocked domain saved");
}

TEST_F(DialogProperty, EveryEditOfTheDomainListLeavesTheEditorWholeAndReachable) {
  jvxtest::ControlCoverage coverage;
  jvxtest::CheckProperty(
      [this, &coverage] {
        const jvxtest::DesktopMode mode = *jvxtest::GenDesktopMode();
        const std::string strList = *rc::gen::element<std::string>(
            "", "example.com", "a.example;b.example;*.c.example", "bad.example");
        // Until a case has shown the conflict whole, the list can be edited: its own action
        // then saves a blocked domain whatever the seed.
        const bool bLocked = coverage.Covers("panel_conflict_err") && *rc::gen::arbitrary<bool>();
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
        RC_ASSERT(PlayUserCommands(wnd, {"button_cancel"}, coverage, mode, SaveABlockedDomain));
      },
      60);
  coverage.ExpectCovers(DialogSkinPath(406), {});
}

// The country dialog's own action: a keyboard user in the list moves its current row one up or
// down (from the search box, the first Down goes into the list), so that the current row is seen
// in every mode and the mode is switched under it.
void MoveTheCurrentCountry(usercommand::Sut& sut, int nPick) {
  const DuiLib::Automation::ControlState list = sut.pSession->Query("list_countries");
  if (!list.bVisible || list.vecItems.empty()) {
    return;
  }
  if (!list.bFocused && !sut.pSession->Focus("list_countries")) {
    sut.Found("move the current country: the list takes no focus");
    return;
  }
  const WPARAM vk = nPick % 2 == 0 ? VK_DOWN : VK_UP;
  sut.pSession->Key(vk);
  sut.Look(vk == VK_DOWN ? "the next country" : "the country before");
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
        RC_ASSERT(PlayUserCommands(wnd, {"btn_cancel"}, coverage, mode, MoveTheCurrentCountry));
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
        const std::vector<StringPair> vecRegions = RegionsNamed(vecNames);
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
        // Only the short warning shows its text in lb_warning, and the long ones bring btn_back:
        // until a case has shown them, a case shows that kind, so that each is seen whatever the
        // seed.
        const int nId =
            !coverage.Covers("lb_warning") ? 5193
            : !coverage.Covers("btn_back")
                ? *rc::gen::element(5151, 5472, 5479)
                : *rc::gen::element(5151, 5193, 5472, 5473, 5474, 5475, 5476, 5477, 5479);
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

// The people search as a user plays it: a search typed, rows walked with the keys, a person
// picked by a click, a double click, Enter on a hovered row or after the arrows, Escape, chips
// removed by a click or Backspace, and the owner's candidates arriving anew while the pop-up
// shows. The model knows the candidates, the chips and the typed text; what the pop-up should
// show follows from them as the user expects: every candidate whose name or address holds the
// text (letters A to Z in any case), each address once whatever its case, nobody already chosen.
namespace peoplesearch {

struct Person {
  std::string strName;
  std::string strMail;
};

// A number drawn from the whole of [nMin, nMax), whatever the case's size.
int AnyIn(int nMin, int nMax) {
  return *rc::gen::resize(100, rc::gen::inRange(nMin, nMax));
}

void showValue(const Person& p, std::ostream& os) {
  os << "(\"" << p.strName << "\", \"" << p.strMail << "\")";
}

std::string AsciiLower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return s;
}

std::string AsciiUpper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return s;
}

bool SameNoCase(const std::string& a, const std::string& b) {
  return AsciiLower(a) == AsciiLower(b);
}

// Without the blanks a user leaves around a search.
std::string Trimmed(const std::string& s) {
  const char* const kBlanks = " \t\r\n";
  const size_t nFirst = s.find_first_not_of(kBlanks);
  return nFirst == std::string::npos ? std::string()
                                     : s.substr(nFirst, s.find_last_not_of(kBlanks) - nFirst + 1);
}

// The code points of a UTF-8 text, each as its bytes.
std::vector<std::string> CodePoints(const std::string& s) {
  std::vector<std::string> vec;
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    vec.push_back(s.substr(i, n));
    i += n;
  }
  return vec;
}

struct Model {
  std::vector<Person> vecCandidates;
  std::vector<Person> vecChips;  // shown text and key, in the order chosen
  std::string strText;           // the input's text
};

// What a pick of the key shows on its chip: the name the owner gave the address, or the
// address when it gave none.
std::string ChipText(const std::vector<Person>& vecCandidates, const std::string& strKey) {
  for (const Person& p : vecCandidates) {
    if (p.strMail == strKey) {
      return p.strName.empty() ? strKey : p.strName;
    }
  }
  return strKey;
}

// The addresses the pop-up should show for the model, in no particular order.
std::vector<std::string> ExpectedKeys(const Model& m) {
  const std::string strSearch = AsciiLower(Trimmed(m.strText));
  std::vector<std::string> vecKeys;
  for (const Person& p : m.vecCandidates) {
    const bool bMatches = strSearch.empty() ||
                          AsciiLower(p.strMail).find(strSearch) != std::string::npos ||
                          AsciiLower(p.strName).find(strSearch) != std::string::npos;
    if (!bMatches || p.strMail.empty() ||
        std::any_of(vecKeys.begin(), vecKeys.end(),
                    [&](const std::string& k) { return SameNoCase(k, p.strMail); })) {
      continue;
    }
    vecKeys.push_back(p.strMail);
  }
  std::erase_if(vecKeys, [&](const std::string& k) {
    return std::any_of(m.vecChips.begin(), m.vecChips.end(),
                       [&](const Person& c) { return c.strMail == k; });
  });
  return vecKeys;
}

// A row's text: the name, and the address in brackets unless the name is the address.
std::string ExpectedRowText(const std::vector<Person>& vecCandidates, const std::string& strKey) {
  std::string strName;
  for (const Person& p : vecCandidates) {
    if (p.strMail == strKey) {
      strName = p.strName;
      break;
    }
  }
  return SameNoCase(strName, strKey) ? strName : strName + " <" + strKey + ">";
}

// Candidates as owners give them: addresses of several lengths, now and then one an earlier
// candidate has (as it stands or in capitals) or none; names of every script, none, or the
// address itself.
rc::Gen<std::vector<Person>> GenCandidates() {
  return rc::gen::exec([] {
    const int nCount = AnyIn(0, 13);
    std::vector<Person> vec;
    for (int i = 0; i < nCount; ++i) {
      Person p;
      const int nKind = AnyIn(0, 10);
      if (!vec.empty() && nKind <= 1) {
        const std::string& strEarlier =
            vec[static_cast<size_t>(AnyIn(0, static_cast<int>(vec.size())))].strMail;
        p.strMail = nKind == 0 ? strEarlier : AsciiUpper(strEarlier);
      } else if (nKind == 2) {
        p.strMail = "";
      } else {
        p.strMail = *rc::gen::element<std::string>("anna", "Kim.Lee", "b.o", "host_number",
                                                   "a-very-long-local-part.of.an.address") +
                    std::to_string(i) + "@co.example";
      }
      p.strName = *rc::gen::oneOf(
          jvxtest::GenWorldText(60),
          rc::gen::element<std::string>("Anna Berg", "Kim Lee", "", "\u00d6zg\u00fcr \u015eahin",
                                        "\u674e\u534e"),
          rc::gen::just(p.strMail), rc::gen::just(AsciiUpper(p.strMail)));
      vec.push_back(std::move(p));
    }
    return vec;
  });
}

// What a user types to find someone: part of a name or an address (in other case, with blanks
// around), any text of any script, or nothing.
std::string GenSearch(const Model& m) {
  std::vector<std::string> vecSources;
  for (const Person& p : m.vecCandidates) {
    vecSources.push_back(p.strName);
    vecSources.push_back(p.strMail);
  }
  std::erase(vecSources, std::string());
  const int nKind = AnyIn(0, 8);
  if (nKind <= 3 && !vecSources.empty()) {
    const std::vector<std::string> vecPoints = CodePoints(*rc::gen::elementOf(vecSources));
    const int nSize = static_cast<int>(vecPoints.size());
    const int nStart = AnyIn(0, nSize);
    const int nLength = AnyIn(1, std::min(nSize - nStart, 12) + 1);
    std::string str;
    for (int i = nStart; i < nStart + nLength; ++i) {
      str += vecPoints[static_cast<size_t>(i)];
    }
    if (nKind == 1) {
      str = AsciiUpper(str);
    } else if (nKind == 2) {
      str = "  " + str + " ";
    }
    return str;
  }
  if (nKind <= 5) {
    return *jvxtest::GenWorldText(40);
  }
  return nKind == 6 ? std::string() : std::string(" ");
}

struct Sut {
  CControlHostWnd* pHost = nullptr;
  CBuddySelectBoxUI* pBox = nullptr;
  CBuddySelectHandler* pHandler = nullptr;
  DuiLib::Automation::CSession* pSession = nullptr;
  jvxtest::ControlCoverage* pCoverage = nullptr;
  jvxtest::ControlCoverage* pResultsCoverage = nullptr;
  jvxtest::DesktopMode mode;
  std::vector<std::string> vecFound;
  // Where the mouse rests on the pop-up after a pick by the mouse, in its client area: the row
  // under it may be the chosen one, as the mouse and the keys share the choice.
  std::optional<POINT> ptMouse;

  void Found(const std::string& str) { vecFound.push_back(str); }
  bool Done() const { return !vecFound.empty(); }

  CSearchResultsWnd* Results() const {
    return pHandler->IsResultsWndVisible() ? pHandler->GetResultsWnd() : nullptr;
  }
  // The rows the pop-up shows, in its order.
  std::vector<CSearchedItem*> Rows() const {
    std::vector<CSearchedItem*> vec;
    CSearchResultsWnd* pResults = Results();
    DuiLib::CListUI* pList = pResults ? pResults->GetList() : nullptr;
    for (int i = 0; pList && i < pList->GetCount(); ++i) {
      auto* pRow = dynamic_cast<CSearchedItem*>(pList->GetItemAt(i));
      if (pRow && pRow->IsVisible()) {
        vec.push_back(pRow);
      }
    }
    return vec;
  }
  CSearchedItem* RowOf(const std::string& strKey) const {
    for (CSearchedItem* pRow : Rows()) {
      if (U8(pRow->GetKey().c_str()) == strKey) {
        return pRow;
      }
    }
    return nullptr;
  }
  int Selected() const {
    CSearchResultsWnd* pResults = Results();
    return pResults && pResults->GetList() ? pResults->GetList()->GetCurSel() : -1;
  }
  std::vector<CBuddySelectBoxElementUI*> Chips() const {
    std::vector<CBuddySelectBoxElementUI*> vec;
    for (int i = 0; i < pBox->GetCount(); ++i) {
      if (auto* pChip = dynamic_cast<CBuddySelectBoxElementUI*>(pBox->GetItemAt(i))) {
        vec.push_back(pChip);
      }
    }
    return vec;
  }

  // The chips, the text and the focus are what the model says.
  void CheckBox(const Model& m, const std::string& strCommand) {
    std::vector<CBuddySelectBoxElementUI*> vecChips = Chips();
    std::string strShown;
    std::string strWant;
    for (CBuddySelectBoxElementUI* pChip : vecChips) {
      strShown += "[" + U8(pChip->GetText().str()) + " " + U8(pChip->GetValue().c_str()) + "]";
    }
    for (const Person& p : m.vecChips) {
      strWant += "[" + p.strName + " " + p.strMail + "]";
    }
    if (strShown != strWant) {
      Found(strCommand + ": the chips are " + strShown + ", not " + strWant);
    }
    const DuiLib::Automation::ControlState input = pSession->Query("buddy_input");
    if (input.strText != m.strText) {
      Found(strCommand + ": the input shows \"" + input.strText + "\", not \"" + m.strText + "\"");
    }
    if (!input.bFocused) {
      Found(strCommand + ": the input lost the focus");
    }
  }

  // The pop-up shows exactly the model's rows with the first chosen, or is gone when there are
  // none.
  void CheckRows(const Model& m, const std::string& strCommand) {
    std::vector<std::string> vecWant = ExpectedKeys(m);
    std::vector<std::string> vecShown;
    for (CSearchedItem* pRow : Rows()) {
      const std::string strKey = U8(pRow->GetKey().c_str());
      vecShown.push_back(strKey);
      const std::string strText = U8(pRow->GetNameLabel()->GetText().str());
      if (strText != ExpectedRowText(m.vecCandidates, strKey)) {
        Found(strCommand + ": the row of " + strKey + " reads \"" + strText + "\", not \"" +
              ExpectedRowText(m.vecCandidates, strKey) + "\"");
      }
    }
    std::sort(vecWant.begin(), vecWant.end());
    std::sort(vecShown.begin(), vecShown.end());
    if (vecShown != vecWant) {
      std::string str = strCommand + ": the pop-up shows {";
      for (const std::string& s : vecShown) {
        str += " " + s;
      }
      str += " }, not {";
      for (const std::string& s : vecWant) {
        str += " " + s;
      }
      Found(str + " }");
    }
    const auto underMouse = [&] {
      if (!ptMouse || Selected() < 0) {
        return false;
      }
      const RECT rc = Results()->GetList()->GetItemAt(Selected())->GetPos();
      return ptMouse->x >= rc.left && ptMouse->x < rc.right && ptMouse->y >= rc.top &&
             ptMouse->y < rc.bottom;
    };
    if (!vecWant.empty() && Selected() != 0 && !underMouse()) {
      Found(strCommand + ": row " + std::to_string(Selected()) +
            " is chosen, neither the first nor the one under the mouse");
    }
  }

  // A user's look: the layout check of the window and the pop-up, the pop-up's rows each one
  // row high (four at most) on the screen and each taking a click, every chip taking a click,
  // and Tab, Shift+Tab and a click reaching every stop. The walk ends in the input, as the user
  // goes back to it: the pop-up then shows the search afresh.
  void Look(const Model& m, const std::string& strCommand) {
    pSession->Wait(50);
    ptMouse.reset();  // the walk with Tab closes the pop-up under it, the input opens a new one
    if (CSearchResultsWnd* pResults = Results()) {
      const std::vector<DuiLib::Automation::LayoutFault> vecFaults =
          DuiLib::Automation::CheckLayout(pResults->GetHWND());
      pResultsCoverage->Record(DuiLib::Automation::CSession(pResults->GetHWND()).GetManager(),
                               vecFaults, mode.Name());
      const std::string strReport = DuiLib::Automation::LayoutReport(vecFaults);
      if (!strReport.empty()) {
        Found(strCommand + ": the pop-up: " + strReport);
      }
      RECT rc{};
      ::GetWindowRect(pResults->GetHWND(), &rc);
      const int nRows = std::min<int>(static_cast<int>(Rows().size()), 4);
      if (std::abs((rc.bottom - rc.top) - nRows * mode.nDpi * CSearchedRowBase::kRowHeight / 96) >
          1) {
        Found(strCommand + ": the pop-up is " + std::to_string(rc.bottom - rc.top) +
              " pixels high for " + std::to_string(nRows) + " rows");
      }
      RECT rcLogical{};
      pResults->GetWindowRect(&rcLogical);
      RECT rcScreen{};
      if (!DuiLib::CHighDpi::GetNearScreenRectByRectHdpi(rcLogical, &rcScreen) ||
          rcLogical.bottom > rcScreen.bottom || rcLogical.right > rcScreen.right) {
        Found(strCommand + ": the pop-up is off the screen");
      }
      for (const int i : UnclickableRows(*pResults)) {
        Found(strCommand + ": no click reaches row " + std::to_string(i));
      }
    }
    const std::vector<DuiLib::Automation::LayoutFault> vecFaults =
        DuiLib::Automation::CheckLayout(pSession->GetHWND());
    pCoverage->Record(pSession->GetManager(), vecFaults, mode.Name());
    const std::string strReport = DuiLib::Automation::LayoutReport(vecFaults);
    if (!strReport.empty()) {
      Found(strCommand + ": " + strReport);
    }
    for (CBuddySelectBoxElementUI* pChip : Chips()) {
      if (!TakesAClickInView(*pSession, pChip)) {
        Found(strCommand + ": no click reaches the chip " + U8(pChip->GetText().str()));
      }
    }
    for (const std::string& str : UntabbedStops(*pSession)) {
      Found(strCommand + ": Tab does not reach " + str);
    }
    for (const std::string& str : UnclickableStops(*pSession)) {
      Found(strCommand + ": no click reaches " + str);
    }
    pSession->Wait(50);
    CheckBox(m, strCommand + ", then Tab around");
    CheckRows(m, strCommand + ", then Tab around");
  }
};

using Command = rc::state::Command<Model, Sut>;

// A search typed over what the input held.
struct TypeSearch : Command {
  std::string strText;
  explicit TypeSearch(const Model& m) : strText(GenSearch(m)) {}
  void apply(Model& m) const override { m.strText = strText; }
  void run(const Model& m, Sut& sut) const override {
    if (sut.Done()) {
      return;
    }
    Model after = m;
    apply(after);
    const std::string strCommand = "type \"" + strText + "\"";
    if (!sut.pSession->SetText("buddy_input", strText)) {
      sut.Found(strCommand + ": the input takes no text");
      return;
    }
    sut.pSession->Wait(50);
    sut.CheckBox(after, strCommand);
    sut.CheckRows(after, strCommand);
    sut.Look(after, strCommand);
  }
  void show(std::ostream& os) const override { os << "type \"" << strText << "\""; }
};

// How a user picks the row of a person.
enum class PickBy { kClick, kDoubleClick, kHoverAndEnter, kDownAndEnter, kUpAndEnter };

const char* PickName(PickBy by) {
  switch (by) {
    case PickBy::kClick:
      return "click";
    case PickBy::kDoubleClick:
      return "double-click";
    case PickBy::kHoverAndEnter:
      return "hover and Enter on";
    case PickBy::kDownAndEnter:
      return "Down to and Enter on";
    case PickBy::kUpAndEnter:
    default:
      return "Up to and Enter on";
  }
}

// Moves the mouse onto the control, as the user's hand does.
void MouseOnto(HWND hWnd, DuiLib::CControlUI* p) {
  const RECT rc = p->GetPos();
  ::SendMessageW(hWnd, WM_MOUSEMOVE, 0,
                 MAKELONG((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2));
}

// The arrow key pressed until the person's row is the chosen one: each press chooses the next
// row (Down) or the one before (Up), round from the last to the first, and keeps it in view.
bool WalkTo(Sut& sut, const std::string& strKey, WPARAM vk, const std::string& strCommand) {
  const std::vector<CSearchedItem*> vecRows = sut.Rows();
  const int nRows = static_cast<int>(vecRows.size());
  for (int nPressed = 0; nPressed <= nRows; ++nPressed) {
    const int nNow = sut.Selected();
    if (nNow >= 0 && nNow < nRows &&
        U8(vecRows[static_cast<size_t>(nNow)]->GetKey().c_str()) == strKey) {
      return true;
    }
    sut.pSession->Key(vk);
    const int nWant = nNow < 0 ? (vk == VK_DOWN ? 0 : nRows - 1)
                               : (nNow + (vk == VK_DOWN ? 1 : nRows - 1)) % nRows;
    if (sut.Selected() != nWant) {
      sut.Found(strCommand + ": the key chose row " + std::to_string(sut.Selected()) +
                " after row " + std::to_string(nNow) + ", not row " + std::to_string(nWant));
      return false;
    }
    DuiLib::CListUI* pList = sut.Results()->GetList();
    const RECT rcRow = pList->GetItemAt(nWant)->GetPos();
    const RECT rcList = pList->GetPos();
    if (rcRow.top < rcList.top || rcRow.bottom > rcList.bottom) {
      sut.Found(strCommand + ": the chosen row " + std::to_string(nWant) + " is out of view");
      return false;
    }
  }
  sut.Found(strCommand + ": the keys never reach the row");
  return false;
}

// Picks the row of one person the pop-up shows.
struct PickPerson : Command {
  std::string strKey;
  PickBy by = PickBy::kClick;
  explicit PickPerson(const Model& m) {
    const std::vector<std::string> vecKeys = ExpectedKeys(m);
    RC_PRE(!vecKeys.empty());
    strKey = *rc::gen::elementOf(vecKeys);
    by = *rc::gen::element(PickBy::kClick, PickBy::kDoubleClick, PickBy::kHoverAndEnter,
                           PickBy::kDownAndEnter, PickBy::kUpAndEnter);
  }
  // A shrunk case keeps the pick only while the pop-up shows the person.
  void checkPreconditions(const Model& m) const override {
    const std::vector<std::string> vecKeys = ExpectedKeys(m);
    RC_PRE(std::find(vecKeys.begin(), vecKeys.end(), strKey) != vecKeys.end());
  }
  void apply(Model& m) const override {
    m.vecChips.push_back({ChipText(m.vecCandidates, strKey), strKey});
    m.strText.clear();
  }
  void run(const Model& m, Sut& sut) const override {
    if (sut.Done()) {
      return;
    }
    Model after = m;
    apply(after);
    const std::string strCommand = std::string(PickName(by)) + " the row of " + strKey;
    CSearchedItem* pRow = sut.RowOf(strKey);
    if (!pRow) {
      sut.Found(strCommand + ": the pop-up has no such row");
      return;
    }
    const HWND hResults = sut.Results()->GetHWND();
    DuiLib::Automation::CSession results(hResults);
    ScrollIntoView(pRow);
    if (by == PickBy::kClick || by == PickBy::kDoubleClick || by == PickBy::kHoverAndEnter) {
      const RECT rc = pRow->GetPos();
      sut.ptMouse = POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    }
    switch (by) {
      case PickBy::kClick:
      case PickBy::kDoubleClick:
        if (!(by == PickBy::kClick ? results.ClickControl(pRow)
                                   : DoubleClickControl(results, pRow))) {
          sut.Found(strCommand + ": no click reaches it");
          return;
        }
        break;
      case PickBy::kHoverAndEnter:
        MouseOnto(hResults, pRow);
        if (sut.RowOf(strKey) != pRow || sut.Selected() != pRow->GetIndex()) {
          sut.Found(strCommand + ": the row under the mouse is not the chosen one");
          return;
        }
        sut.pSession->Key(VK_RETURN);
        break;
      case PickBy::kDownAndEnter:
      case PickBy::kUpAndEnter:
        if (!WalkTo(sut, strKey, by == PickBy::kDownAndEnter ? VK_DOWN : VK_UP, strCommand)) {
          return;
        }
        sut.pSession->Key(VK_RETURN);
        break;
    }
    sut.pSession->Wait(50);
    sut.CheckBox(after, strCommand);
    sut.CheckRows(after, strCommand);
    sut.Look(after, strCommand);
  }
  void show(std::ostream& os) const override { os << PickName(by) << " the row of " << strKey; }
};

// Escape closes the pop-up and leaves the chips and the text.
struct PressEscape : Command {
  void run(const Model& m, Sut& sut) const override {
    if (sut.Done()) {
      return;
    }
    sut.pSession->Key(VK_ESCAPE);
    sut.pSession->Wait(50);
    if (sut.Results()) {
      sut.Found("Escape: the pop-up still shows");
    }
    sut.CheckBox(m, "Escape");
    sut.Look(m, "Escape");
  }
  void show(std::ostream& os) const override { os << "Escape"; }
};

// The user switches the system's high contrast while the box and its pop-up show: the chips,
// the text and the rows stay, shown in the other mode at once.
struct SwitchHighContrast : Command {
  void run(const Model& m, Sut& sut) const override {
    if (sut.Done()) {
      return;
    }
    if (!jvxtest::SwitchSystemHighContrast(!DuiLib::CPaintManagerUI::IsHighContrast())) {
      sut.Found("switch high contrast: the system's mode cannot be switched");
      return;
    }
    sut.pSession->Wait(50);
    sut.CheckBox(m, "switch high contrast");
    sut.Look(m, "switch high contrast");
  }
  void show(std::ostream& os) const override { os << "switch high contrast"; }
};

// Left and Right while the pop-up shows move nothing: not the chosen row, not the text.
struct PressSideways : Command {
  WPARAM vk = *rc::gen::element<WPARAM>(VK_LEFT, VK_RIGHT);
  void run(const Model& m, Sut& sut) const override {
    if (sut.Done()) {
      return;
    }
    const int nBefore = sut.Selected();
    const bool bShown = sut.Results() != nullptr;
    const std::string strCommand = vk == VK_LEFT ? "Left" : "Right";
    sut.pSession->Key(vk);
    sut.pSession->Wait(50);
    if ((sut.Results() != nullptr) != bShown || sut.Selected() != nBefore) {
      sut.Found(strCommand + ": the pop-up changed");
    }
    sut.CheckBox(m, strCommand);
    sut.Look(m, strCommand);
  }
  void show(std::ostream& os) const override { os << (vk == VK_LEFT ? "Left" : "Right"); }
};

// Tab leaves the input and the pop-up goes; Shift+Tab comes back and it shows again.
struct TabAwayAndBack : Command {
  void run(const Model& m, Sut& sut) const override {
    if (sut.Done()) {
      return;
    }
    sut.pSession->Key(VK_TAB);
    sut.pSession->Wait(50);
    if (sut.Results()) {
      sut.Found("Tab: the pop-up still shows without the focus");
    }
    if (!sut.pSession->Query("btn_done").bFocused) {
      sut.Found("Tab: the focus is not on the next stop");
    }
    sut.pSession->Key(VK_TAB, MOD_SHIFT);
    sut.pSession->Wait(50);
    sut.CheckBox(m, "Tab, Shift+Tab");
    sut.CheckRows(m, "Tab, Shift+Tab");
    sut.Look(m, "Tab, Shift+Tab");
  }
  void show(std::ostream& os) const override { os << "Tab away and back"; }
};

// A chip clicked away, or the last one taken by Backspace from an empty input.
struct RemoveChip : Command {
  int nChip = 0;
  bool bBackspace = false;
  explicit RemoveChip(const Model& m) {
    RC_PRE(!m.vecChips.empty());
    bBackspace = m.strText.empty() && *rc::gen::arbitrary<bool>();
    nChip = bBackspace ? static_cast<int>(m.vecChips.size()) - 1
                       : AnyIn(0, static_cast<int>(m.vecChips.size()));
  }
  void checkPreconditions(const Model& m) const override {
    RC_PRE(static_cast<size_t>(nChip) < m.vecChips.size());
    RC_PRE(!bBackspace ||
           (m.strText.empty() && static_cast<size_t>(nChip) + 1 == m.vecChips.size()));
  }
  void apply(Model& m) const override { m.vecChips.erase(m.vecChips.begin() + nChip); }
  void run(const Model& m, Sut& sut) const override {
    if (sut.Done()) {
      return;
    }
    Model after = m;
    apply(after);
    const std::string strCommand =
        (bBackspace ? "Backspace on the chip of " : "click the chip of ") +
        m.vecChips[static_cast<size_t>(nChip)].strMail;
    if (bBackspace) {
      sut.pSession->Key(VK_BACK);
    } else {
      std::vector<CBuddySelectBoxElementUI*> vecChips = sut.Chips();
      if (static_cast<size_t>(nChip) >= vecChips.size()) {
        sut.Found(strCommand + ": there is no such chip");
        return;
      }
      ScrollIntoView(vecChips[static_cast<size_t>(nChip)]);
      if (!sut.pSession->ClickControl(vecChips[static_cast<size_t>(nChip)])) {
        sut.Found(strCommand + ": no click reaches it");
        return;
      }
      // The user goes back to the input, as the walk of the look does.
      sut.pSession->Focus("buddy_input");
    }
    sut.pSession->Wait(50);
    sut.CheckBox(after, strCommand);
    sut.Look(after, strCommand);
  }
  void show(std::ostream& os) const override {
    os << (bBackspace ? "Backspace" : "click chip #") << (bBackspace ? "" : std::to_string(nChip));
  }
};

// The owner hands the box its candidates anew (it reloads its people) while the pop-up shows
// the old ones; the user may click a row of the old list before anything else.
struct CandidatesArrive : Command {
  std::vector<Person> vecNew = *GenCandidates();
  std::string strStaleKey;
  explicit CandidatesArrive(const Model& m) {
    const std::vector<std::string> vecKeys = ExpectedKeys(m);
    if (!vecKeys.empty() && *rc::gen::arbitrary<bool>()) {
      strStaleKey = *rc::gen::elementOf(vecKeys);
    }
  }
  void checkPreconditions(const Model& m) const override {
    if (!strStaleKey.empty()) {
      const std::vector<std::string> vecKeys = ExpectedKeys(m);
      RC_PRE(std::find(vecKeys.begin(), vecKeys.end(), strStaleKey) != vecKeys.end());
    }
  }
  void apply(Model& m) const override {
    m.vecCandidates = vecNew;
    if (!strStaleKey.empty()) {
      m.vecChips.push_back({ChipText(vecNew, strStaleKey), strStaleKey});
      m.strText.clear();
    }
  }
  void run(const Model& m, Sut& sut) const override {
    if (sut.Done()) {
      return;
    }
    Model after = m;
    apply(after);
    CSearchedItem* pRow = strStaleKey.empty() ? nullptr : sut.RowOf(strStaleKey);
    if (!strStaleKey.empty() && !pRow) {
      sut.Found("new candidates: the pop-up has no row of " + strStaleKey);
      return;
    }
    std::vector<StringPair> vecPairs;
    for (const Person& p : vecNew) {
      vecPairs.push_back({PropertyText(p.strName), PropertyText(p.strMail)});
    }
    sut.pHandler->SetCandidates(std::move(vecPairs));
    std::string strCommand = "new candidates";
    if (pRow) {
      strCommand += ", then click the old row of " + strStaleKey;
      DuiLib::Automation::CSession results(sut.Results()->GetHWND());
      ScrollIntoView(pRow);
      const RECT rc = pRow->GetPos();
      sut.ptMouse = POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
      if (!results.ClickControl(pRow)) {
        sut.Found(strCommand + ": no click reaches it");
        return;
      }
      sut.pSession->Wait(50);
      sut.CheckRows(after, strCommand);
    }
    sut.CheckBox(after, strCommand);
    sut.Look(after, strCommand);
  }
  void show(std::ostream& os) const override {
    os << "new candidates {";
    for (const Person& p : vecNew) {
      os << " (\"" << p.strName << "\", \"" << p.strMail << "\")";
    }
    os << " }";
    if (!strStaleKey.empty()) {
      os << ", then click the old row of " << strStaleKey;
    }
  }
};

}  // namespace peoplesearch

TEST_F(DialogProperty, EverySearchAndPickInThePeopleBoxShowsTheMatchesAndEachChipOnce) {
  jvxtest::ControlCoverage coverage;
  jvxtest::ControlCoverage resultsCoverage;
  jvxtest::CheckProperty(
      [&] {
        using namespace peoplesearch;
        const jvxtest::DesktopMode mode = *jvxtest::GenDesktopMode();
        Model model;
        model.vecCandidates = *GenCandidates();
        jvxtest::DesktopModeGuard guard(mode);
        RC_ASSERT(guard.IsSet());
        CControlHostWnd host;
        RC_ASSERT(host.Open() != nullptr);
        ::MoveWindow(host.GetHWND(), 0, 0, AtDpi(600, mode.nDpi), AtDpi(300, mode.nDpi), FALSE);
        host.Root()->SetInset(RECT{20, 20, 20, 20});
        host.Root()->SetChildPadding(10);
        // The box as the settings window frames it, in a panel of its own that scrolls once the
        // chips pass its 100, as the region editor's does.
        auto* pPanel = new DuiLib::CVerticalLayoutUI;
        pPanel->SetName(u"panel_people");
        pPanel->SetFixedHeight(100);
        pPanel->SetInset(RECT{4, 4, 4, 4});
        pPanel->SetAttribute(u"vscrollbar", u"true");
        auto* pBox = new CBuddySelectBoxUI;
        pBox->SetName(u"buddy_box");
        pBox->SetFixedWidth(490);
        pBox->SetFixedHeight(28);
        for (const auto& [szName, szValue] :
             std::vector<std::pair<const char16_t*, const char16_t*>>{
                 {u"bordersize", u"1"},
                 {u"bordercolor", u"#FFCCCCCC"},
                 {u"inset", u"4,2,4,2"},
                 {u"elementheight", u"22"},
                 {u"elementpadding", u"0,1,6,1,"},
                 {u"elementtextpadding", u"8,0,8,0,"},
                 {u"richeditname", u"buddy_input"},
                 {u"richedittextpadding", u"4,3,4,3"},
                 {u"richeditminwidth", u"40"}}) {
          pBox->SetAttribute(szName, szValue);
        }
        pPanel->Add(pBox);
        host.Root()->Add(pPanel);
        auto* pDone = new DuiLib::CButtonUI;
        pDone->SetName(u"btn_done");
        pDone->SetText(u"Done");
        pDone->SetFixedWidth(100);
        pDone->SetFixedHeight(30);
        pDone->SetBkColor(0xFFEEEEEE);
        host.Root()->Add(pDone);
        host.Root()->Add(new DuiLib::CControlUI);
        pBox->SetLayoutOwner(pPanel);
        CBuddySelectHandler handler(&host.Manager(), nullptr);
        handler.SetSelectBox(pBox);
        handler.m_nMaxVisibleRows = 4;
        std::vector<StringPair> vecPairs;
        for (const Person& p : model.vecCandidates) {
          vecPairs.push_back({PropertyText(p.strName), PropertyText(p.strMail)});
        }
        handler.SetCandidates(std::move(vecPairs));
        jvxwin::Advance(0);
        DuiLib::Automation::CSession s(host.GetHWND());
        Sut sut;
        sut.pHost = &host;
        sut.pBox = pBox;
        sut.pHandler = &handler;
        sut.pSession = &s;
        sut.pCoverage = &coverage;
        sut.pResultsCoverage = &resultsCoverage;
        sut.mode = mode;
        RC_ASSERT(s.Focus("buddy_input"));
        s.Wait(50);
        sut.CheckRows(model, "opened");
        sut.Look(model, "opened");
        rc::state::check(
            model, sut,
            rc::state::gen::execOneOfWithArgs<
                TypeSearch, TypeSearch, PickPerson, PickPerson, PickPerson, PressEscape,
                PressSideways, TabAwayAndBack, RemoveChip, CandidatesArrive, SwitchHighContrast>());
        for (const std::string& str : sut.vecFound) {
          RC_LOG() << str << "\n";
        }
        handler.DestroyResultsWnd();
        handler.SetSelectBox(nullptr);
        ::DestroyWindow(host.GetHWND());
        jvxwin::Advance(0);
        RC_ASSERT(sut.vecFound.empty());
      },
      10, 0, 30);
  coverage.ExpectCovers(DialogSkinPath(400), {});
  resultsCoverage.ExpectCovers(DialogSkinPath(401), {});
  resultsCoverage.ExpectCovers(DialogSkinPath(402), {});
}

}  // namespace
}  // namespace dialogtest
