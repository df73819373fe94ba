// Sessions on the settings window's fillers: the data-centre region boxes, the join-region
// summary, the meeting-template combo and the tracking rows under folding.

#include <dui/Automation.h>

#include <string>
#include <vector>

#include "SettingSessionSupport.h"
#include "dialogs/ListMenuElement.h"

namespace settingfill {
namespace {

using namespace DuiLib;
using namespace settingsession;
using namespace settingtest;

// A null control gives "<missing>" instead of a crash, so a control the window fails to create
// shows up as a readable mismatch in the comparison.
std::string ControlText(CControlUI* p) {
  return p ? U8(W(p->GetText().GetData())) : std::string("<missing>");
}

// One reply from the web and the layout expected of it. The two lists hold the box texts from top
// to bottom. A single height serves both columns and the panel around them, because the shorter
// column, even an empty one, is expected to be as tall as the longer.
struct DcCase {
  const char* szWhat;
  std::vector<const char*> vecOffered;  // "code:name"
  std::vector<std::string> vecLeft;
  std::vector<std::string> vecRight;
  int nColumnHeight;
};
std::ostream& operator<<(std::ostream& os, const DcCase& c) {
  return os << c.szWhat;
}

TEST_F(SettingSession, DataCentreRegionsFillTwoColumnsSortedByName) {
  const DcCase kCases[] = {
      {"three regions",
       {"US:United States", "EU:Europe", "AU:Australia"},
       {"Australia", "Europe"},
       {"United States"},
       56},
      {"one region", {"EU:Europe"}, {"Europe"}, {}, 28},
  };
  // The sorted names run down the left column first, and the left takes the odd one: three regions
  // give Australia and Europe on the left and United States on the right. Dealing them out in turn
  // would put United States on the left.
  for (const DcCase& c : kCases) {
    SCOPED_TRACE(c);
    Load(Host().Bit("UserOption3Bit37"));
    Json::Value reply(Json::objectValue);
    for (const char* sz : c.vecOffered) {
      reply["datacenterfromweb"].append(sz);
    }
    // The regions must be in the profile before the window is created and played, since the case
    // gives them to the window in no other way.
    m_pGlobal->GetUserProfile(W())->ParseDataCenterFromWeb(Wd(WriteCompactJson(reply)));
    auto pWnd = NewWindow();
    std::vector<std::string> vecLeft, vecRight;
    // These starting values match no expected height, so a look that never ran fails the checks
    // below.
    int nLeft = -1, nRight = -1, nUnchecked = -1;
    bool bPanel = false, bBox = false;
    size_t nRows = 0;
    // Everything is copied into plain values while the window is up, because the rows are gone
    // once Play returns.
    Play(*pWnd, {Look([&](CSession&) {
      nRows = pWnd->m_vecDataCenterRows.size();
      for (int i = 0; i < pWnd->m_pPanelDcListLeft->GetCount(); ++i) {
        vecLeft.push_back(ControlText(pWnd->m_pPanelDcListLeft->GetItemAt(i)));
      }
      for (int i = 0; i < pWnd->m_pPanelDcListRight->GetCount(); ++i) {
        vecRight.push_back(ControlText(pWnd->m_pPanelDcListRight->GetItemAt(i)));
      }
      nLeft = pWnd->m_pPanelDcListLeft->GetFixedHeight();
      nRight = pWnd->m_pPanelDcListRight->GetFixedHeight();
      nUnchecked = pWnd->m_pPanelUncheckedDcList->GetFixedHeight();
      bPanel = pWnd->m_pPanelDataCenterRegion->IsVisible();
      bBox = pWnd->m_pChkAdditionalDcRegions->IsVisible();
    })});
    EXPECT_EQ(vecLeft, c.vecLeft);
    EXPECT_EQ(vecRight, c.vecRight);
    // Each row takes 28: three regions make two rows in the longer column, so 56, and one region
    // makes 28.
    EXPECT_EQ(nLeft, c.nColumnHeight);
    EXPECT_EQ(nRight, c.nColumnHeight);
    EXPECT_EQ(nUnchecked, c.nColumnHeight);
    EXPECT_TRUE(bPanel);
    EXPECT_FALSE(bBox);  // folded
    EXPECT_EQ(nRows, c.vecOffered.size());
    // The boxes went with the window.
    EXPECT_TRUE(pWnd->m_vecDataCenterRows.empty());
  }
}

TEST_F(SettingSession, ASavedDataCentreChoiceChecksItsRows) {
  Load(Host().Bit("UserOption3Bit37"));
  m_pGlobal->GetUserProfile(W())->ParseDataCenterFromWeb(
      u"{\"datacenterfromweb\":[\"US:United States\",\"EU:Europe\"]}");
  auto pWnd = NewWindow();
  pWnd->m_bEnableRegionCustomization = true;
  // The saved choice holds codes only, so the tick has to be matched by code and not by the name
  // shown on the box.
  pWnd->m_vecAdditionalDCRegions = {u"EU"};
  std::vector<std::pair<std::string, bool>> vecRows;
  Play(*pWnd, {Look([&](CSession&) {
    for (const auto& row : pWnd->m_vecDataCenterRows) {
      vecRows.emplace_back(U8(row.strCode), row.pCheck->GetCheck());
    }
  })});
  // The reply offered US first; the rows come back by name, Europe before United States.
  const std::vector<std::pair<std::string, bool>> kExpected = {{"EU", true}, {"US", false}};
  EXPECT_EQ(vecRows, kExpected);
}

// The case takes the first nCodes entries of kCodes, so nCodes may not exceed the eleven codes
// listed there. The link reads View only when the setting is both locked and on; locked but off
// still reads Edit.
struct SummaryCase {
  const char* szWhat;
  size_t nCodes;
  bool bLocked;
  bool bOn;
  const char* szLink;
};
std::ostream& operator<<(std::ostream& os, const SummaryCase& c) {
  return os << c.szWhat;
}

TEST_F(SettingSession, TheJoinRegionSummaryNamesEveryRegionAndMarksALongList) {
  const SummaryCase kCases[] = {
      {"two regions", 2, false, true, "{f 1}{a}Edit{/a}{/f}"},
      {"eleven regions", 11, false, true, "{f 1}{a}Edit{/a}{/f}"},
      {"locked on", 2, true, true, "{f 1}{a}View{/a}{/f}"},
      {"locked, off", 2, true, false, "{f 1}{a}Edit{/a}{/f}"},
  };
  const char16_t* const kCodes[] = {u"AR", u"AU", u"AT", u"BE", u"BR", u"BG",
                                    u"CA", u"CL", u"CN", u"FR", u"DE"};
  for (const SummaryCase& c : kCases) {
    SCOPED_TRACE(c);
    Load(Host().Bit("IsAllowDenyRegionLocked", c.bLocked));
    auto pWnd = NewWindow();
    pWnd->m_bEnableAllowDenyJoinMeetingRegion = c.bOn;
    // Type 1 is the one whose summary starts with "Block users from: ".
    pWnd->m_regionPolicy.regionType = 1;
    pWnd->m_regionPolicy.selectedRegions.assign(kCodes, kCodes + c.nCodes);
    std::string strText, strLink;
    Play(*pWnd, {Look([&](CSession&) {
      strText = ControlText(pWnd->m_pLbApproveOrBlock);
      strLink = ControlText(pWnd->m_pLinkAbCountryEdit);
    })});
    // The names come from the window's own map, so the test keeps no second list of country names.
    // The summary is expected even in the case where the setting is off.
    std::string strExpected = "Block users from: ";
    for (size_t i = 0; i < c.nCodes; ++i) {
      strExpected += (i ? ", " : "") + U8(pWnd->m_mapCountryCodeToName[kCodes[i]]);
    }
    // The dots follow the full list and replace nothing: with eleven codes all eleven names are
    // there, then "..." straight after the last.
    if (c.nCodes > 10) {
      strExpected += "...";
    }
    EXPECT_EQ(strText, strExpected);
    EXPECT_EQ(strLink, c.szLink);
    EXPECT_EQ(pWnd->m_savedRegionPolicy.selectedRegions.size(), c.nCodes);
  }
}

// nSelected counts every row of the combo, the separator and the heading included, so the first
// template stands at 3.
struct TemplateCase {
  const char* szWhat;
  const char16_t* szModelId;  // the meeting's saved template
  int nSelected;
  std::vector<std::string> vecItems;
  bool bViewLink;
};
std::ostream& operator<<(std::ostream& os, const TemplateCase& c) {
  return os << c.szWhat;
}

TEST_F(SettingSession, TheTemplateComboHoldsNoneASeparatorAHeadingAndTheTemplates) {
  // "T2" has to find the host's "t2" despite the case and select row 4. "gone" matches no
  // template, so the saved name is added at the end as row 5 and selected. With no saved id, row 0
  // is selected and the view link stays hidden.
  const TemplateCase kCases[] = {
      {"new meeting", u"", 0, {"No template", "", "Templates", "Standard", "Webinar"}, false},
      {"saved template, other case",
       u"T2",
       4,
       {"No template", "", "Templates", "Standard", "Webinar"},
       true},
      {"template the host no longer has",
       u"gone",
       5,
       {"No template", "", "Templates", "Standard", "Webinar", "Old one"},
       true},
  };
  for (const TemplateCase& c : kCases) {
    SCOPED_TRACE(c);
    Load(Host().Bit("UserOption5Bit0").Template("t1", "Standard", 1).Template("t2", "Webinar", 2));
    auto pWnd = NewWindow();
    pWnd->m_strTemplateId = c.szModelId;
    // The name is set in all cases but may appear as a row only when the id is unknown to the
    // host.
    pWnd->m_strTemplateName = u"Old one";
    pWnd->m_nTemplateType = 2;
    std::vector<std::string> vecItems;
    int nSelected = -2;
    bool bPanel = false, bView = false, bSeparator = false, bHeading = false;
    Play(*pWnd, {Look([&](CSession&) {
      CComboUI* pCombo = pWnd->m_pComboMeetingtemplate;
      for (int i = 0; i < pCombo->GetCount(); ++i) {
        vecItems.push_back(ControlText(pCombo->GetItemAt(i)));
      }
      nSelected = pCombo->GetCurSel();
      // A row of another class makes the cast null and the flag false, so the test fails without
      // dereferencing it. Both rows must be disabled, as neither is a template to choose;
      // IsTextItem tells the heading from the separator.
      auto* pSeparator = dynamic_cast<CListMenuElementUI*>(pCombo->GetItemAt(1));
      auto* pHeading = dynamic_cast<CListMenuElementUI*>(pCombo->GetItemAt(2));
      bSeparator = pSeparator && !pSeparator->IsTextItem() && !pSeparator->IsEnabled();
      bHeading = pHeading && pHeading->IsTextItem() && !pHeading->IsEnabled() &&
                 pHeading->GetFont() == 5 && pHeading->GetItemTextColor() == 0x72727B;
      bPanel = pWnd->m_pPanelMeetingtemplate->IsVisible();
      bView = pWnd->m_pPanelViewtemplate->IsVisible();
    })});
    EXPECT_EQ(vecItems, c.vecItems);
    EXPECT_EQ(nSelected, c.nSelected);
    EXPECT_TRUE(bSeparator);
    EXPECT_TRUE(bHeading);
    EXPECT_TRUE(bPanel);
    EXPECT_EQ(bView, c.bViewLink);
  }
}

TEST_F(SettingSession, FoldingKeepsTheRequiredTrackingRows) {
  Load(Host());
  auto pWnd = NewWindow();
  // The last member marks the field as required, and the two fields differ in it so that folding
  // must treat them differently.
  pWnd->m_vecTrackingFields = {
      TrackingField{W(u"f1"), W(u"Cost centre"), W(u"A\nB"), W(), true},
      TrackingField{W(u"f2"), W(u"Project"), W(u"X\nY"), W(), false},
  };
  std::vector<std::vector<bool>> vecSeen;
  // Each look appends one list with an entry per row, so a lost look or a missing row also breaks
  // the comparison at the end.
  auto look = [&](CSession&) {
    std::vector<bool> vecVisible;
    for (const auto& pRow : pWnd->m_vecTrackingRows) {
      vecVisible.push_back(pRow->IsVisible());
    }
    vecSeen.push_back(vecVisible);
  };
  // The first look comes before any click, which checks that the window opens folded; the last
  // checks that folding again hides only the optional row.
  Play(*pWnd, {Look(look), Click("btn_more"), Look(look), Click("btn_less"), Look(look)});
  const std::vector<std::vector<bool>> kExpected = {{true, false}, {true, true}, {true, false}};
  EXPECT_EQ(vecSeen, kExpected);
}

}  // namespace
}  // namespace settingfill
