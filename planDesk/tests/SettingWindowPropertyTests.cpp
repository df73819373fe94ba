// A property test of the settings window over content as users bring it: every account shape of
// the gallery, with up to a hundred tracking fields, people to schedule for, templates and
// alternate hosts of long addresses, a dial-in text of several lines, the four languages'
// layouts and every dpi, folded and expanded; checked through the layout check and the driver.

#include <dui/Automation.h>
#include <rapidcheck.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "SettingSessionSupport.h"
#include "TabStopSupport.h"
#include "jvxtest/Dpi.h"
#include "jvxtest/Property.h"

namespace settingsession {
namespace {

using namespace DuiLib;

rc::Gen<std::string> Address() {
  return rc::gen::map(rc::gen::inRange(10, 72), [](int n) {
    std::string s = "alternate.host";
    while (static_cast<int>(s.size()) < n) {
      s += ".number";
    }
    return s.substr(0, static_cast<size_t>(n)) + "@co.example";
  });
}

// Names as profiles bring them: the product's own, other scripts, long ones up to 60.
rc::Gen<std::string> ProfileName() {
  return rc::gen::oneOf(rc::gen::element<std::string>("Cost centre", "Board meeting", "Region",
                                                      "R\u00e9union d'\u00e9quipe",
                                                      "\u9031\u6b21\u5b9a\u4f8b\u4f1a\u8b70"),
                        rc::gen::map(rc::gen::inRange(1, 61), [](int n) {
                          std::string s = "Project";
                          while (static_cast<int>(s.size()) < n) {
                            s += " Longword";
                          }
                          return s.substr(0, static_cast<size_t>(n));
                        }));
}

// The content a property case brings to one account shape.
struct SettingContent {
  int nShape = 0;
  int nTracking = 0;
  bool bTrackingRequired = false;
  std::string strName;  // tracking fields' and templates' names
  int nBosses = 0;
  int nTemplates = 0;
  std::vector<std::string> vecHosts;
  int nDialInLines = 0;
};

// What an account shape brings before the window runs.
struct ShapeSetup {
  HostProfileBuilder builder;
  bool bBasic = false;
  W strMeetingKey;
  HostInfo host;
  std::function<void(CDuiSettingWnd&)> fnPrepare;
};

const char* const kShapeNames[] = {"basic",
                                   "paid",
                                   "rich",
                                   "rich-open",
                                   "new-waiting-room",
                                   "tsp-computer",
                                   "tsp-telephone",
                                   "tsp-both",
                                   "tsp-computer-then-telephone",
                                   "existing",
                                   "occurrence",
                                   "rich-locked-occurrence",
                                   "free-feature-bit-3",
                                   "schedule-for",
                                   "personal-meeting",
                                   "disabled-pmi",
                                   "third-party-audio"};
constexpr int kShapeCount = static_cast<int>(std::size(kShapeNames));

void LoadOccurrence(CDuiSettingWnd& wnd) {
  wnd.LoadApptInfo(u"{\"originalStartTime\":1700000000,\"recurrence\":true}");
}

class SettingWindowProperty : public SettingSession {
 protected:
  ShapeSetup Shape(int nShape) {
    ShapeSetup setup;
    const W strKey(u"1112223334");
    switch (nShape) {
      case 0:
        setup.builder = Host();
        setup.bBasic = true;
        break;
      case 1:
        setup.builder = Host();
        break;
      case 2:
        setup.builder = Rich();
        break;
      case 3:
        setup.builder = RichOpen();
        break;
      case 4:
        setup.builder = RichOpen();
        setup.builder.Key("isSupportNewWaitingRoomJoinFlow", true)
            .Key("isEnableNewWaitingRoom", true)
            .Key("newWaitingRoomType", 3)
            .Key("wrEveryoneAdmitTime", 5)
            .Key("wrExtManuAdmitTime", 15);
        break;
      case 5:
        setup.builder = Tsp("UserOption2Bit54");
        break;
      case 6:
        setup.builder = Tsp("UserOption1Bit22");
        break;
      case 7:
        setup.builder = Tsp("UserOption1Bit35");
        break;
      case 8:
        setup.builder = Tsp(nullptr);
        setup.strMeetingKey = strKey;
        setup.fnPrepare = [](CDuiSettingWnd& wnd) {
          wnd.GetDataFromJson(u"{\"tspAudioOption\":3}", true);
        };
        break;
      case 9:
        setup.builder = Host();
        setup.strMeetingKey = strKey;
        break;
      case 10:
        setup.builder = Host().Bit("UserOption6Bit23");
        setup.strMeetingKey = strKey;
        setup.fnPrepare = LoadOccurrence;
        break;
      case 11:
        setup.builder = RichLockedOccurrence();
        setup.strMeetingKey = strKey;
        setup.fnPrepare = LoadOccurrence;
        break;
      case 12:
        setup.builder = Host().Key("supportFeatureOptions", 8);
        setup.bBasic = true;
        break;
      case 13: {
        setup.builder = Host().ScheduleFor("boss-0", "boss@x.test", "5556667777");
        HostProfileBuilder boss = Host().Bits({"IsPasswordOnByDefault", "IsHostVideoOnByDefault"});
        boss.Key("hostId", "boss-0").Key("email", "boss@x.test").Key("roomMeetingId", "5556667777");
        AddBoss(W(u"boss-0"), boss);
        setup.host.hostId = u"boss-0";
        setup.host.email = u"boss@x.test";
        setup.host.displayName = u"Boss";
        setup.host.pmi = u"5556667777";
        break;
      }
      case 14:
        setup.builder = Host();
        setup.fnPrepare = [](CDuiSettingWnd& wnd) {
          wnd.GetDataFromJson(u"{\"usePMI\":true,\"meetingPassword\":\"314159\"}", true);
        };
        break;
      case 15:
        setup.builder = Host().Bit("UserOption3Bit39");
        break;
      default:
        setup.builder = Host();
        setup.strMeetingKey = strKey;
        break;
    }
    return setup;
  }

  // What the window shows of the content, folded and expanded: every fault found, by state.
  std::vector<std::string> Faults(const SettingContent& content) {
    ShapeSetup setup = Shape(content.nShape);
    for (int i = 0; i < content.nTracking; ++i) {
      const std::string strId = "t" + std::to_string(i);
      setup.builder.TrackingField(strId, content.strName + " " + std::to_string(i),
                                  content.strName + "^^^B" + std::to_string(i),
                                  content.bTrackingRequired && i % 2 == 0);
    }
    for (int i = 0; i < content.nBosses; ++i) {
      const std::string strEmail =
          "person.number" + std::to_string(i) + ".with-a-long-name@subsidiary.example.test";
      setup.builder.ScheduleFor("person-" + std::to_string(i), strEmail);
    }
    for (int i = 0; i < content.nTemplates; ++i) {
      setup.builder.Template("tpl-" + std::to_string(i), content.strName + " " + std::to_string(i),
                             0);
    }
    if (!content.vecHosts.empty()) {
      setup.builder.Bit("UserOption5Bit2");
    }
    if (setup.bBasic) {
      LoadBasic(setup.builder);
    } else {
      Load(setup.builder);
    }
    auto pWnd = std::make_unique<CDuiSettingWnd>(W(), setup.strMeetingKey, setup.host, 0);
    if (setup.fnPrepare) {
      setup.fnPrepare(*pWnd);
    }
    for (const std::string& str : content.vecHosts) {
      pWnd->m_vecAlternateHosts.push_back(Wd(str));
    }
    if (content.nShape == kShapeCount - 1) {
      pWnd->m_bPstnEnabled = true;
      pWnd->m_bThirdPartyAudioEnabled = true;
      pWnd->m_nAudioOption = 3;
      std::string strDialIn;
      for (int i = 0; i < content.nDialInLines; ++i) {
        strDialIn += (i ? "\n" : "") + std::string("Dial +1 555 0100 ") + std::to_string(i);
      }
      pWnd->m_strThirdPartyAudio = Wd(strDialIn);
    }
    std::vector<std::string> vecFound;
    int nLooks = 0;
    const auto look = [&](const char* szState) {
      return Look([&, szState](CSession& s) {
        ++nLooks;
        s.Wait(50);  // the deferred relayout
        const auto found = [&](const std::string& str) {
          vecFound.push_back(std::string(szState) + ": " + str);
        };
        const std::string strReport =
            DuiLib::Automation::LayoutReport(DuiLib::Automation::CheckLayout(s.GetHWND()));
        if (!strReport.empty()) {
          found(strReport);
        }
        // Every chip and the input lie in the box, or its bar reaches them.
        CBuddySelectBoxUI* pBox = pWnd->AlternateHostBox();
        if (pBox && pBox->IsVisible()) {
          const RECT rcBox = pBox->GetPos();
          const RECT rcInset = pBox->GetInset();
          const int nHidden = pBox->GetScrollRange().cy - pBox->GetScrollPos().cy;
          for (int i = 0; i < pBox->GetCount(); ++i) {
            const RECT rc = pBox->GetItemAt(i)->GetPos();
            if (rc.right > rcBox.right - rcInset.right ||
                rc.bottom - nHidden > rcBox.bottom - rcInset.bottom) {
              found("chip " + std::to_string(i) + " out of its box");
            }
          }
        }
        for (const std::string& str : dialogtest::UntabbedStops(s)) {
          found("Tab does not reach " + str);
        }
        // Every input, and every chip and tracking row, scrolled into view takes a click.
        for (const std::string& str : dialogtest::UnclickableStops(s)) {
          found("no click reaches " + str);
        }
        if (pBox && pBox->IsVisible()) {
          for (int i = 0; i < pBox->GetCount(); ++i) {
            if (!dialogtest::TakesAClickInView(s, pBox->GetItemAt(i))) {
              found("no click reaches chip " + std::to_string(i));
            }
          }
        }
        for (size_t i = 0; i < pWnd->m_vecTrackingRows.size(); ++i) {
          CComboUI* pCombo = pWnd->m_vecTrackingRows[i]->GetCombo();
          if (pCombo->IsVisible() && !dialogtest::TakesAClickInView(s, pCombo)) {
            found("no click reaches tracking row " + std::to_string(i));
          }
        }
        // Each template and each person to schedule for is a row of its box.
        for (const auto& [pCombo, nWant] :
             {std::pair{pWnd->m_pComboMeetingtemplate, content.nTemplates},
              std::pair{pWnd->m_pComboSchedulefor, content.nBosses}}) {
          if (pCombo && pCombo->IsVisible() && pCombo->GetCount() < nWant) {
            found(dialogtest::ControlName(pCombo) + " has " + std::to_string(pCombo->GetCount()) +
                  " rows for " + std::to_string(nWant));
          }
        }
      });
    };
    // The fold button brought into view first, as a user scrolls to it.
    const auto more = [](CSession& s) {
      if (CControlUI* p = s.GetManager()->FindControl(u"btn_more")) {
        dialogtest::ScrollIntoView(p);
      }
      EXPECT_TRUE(s.Click("btn_more"));
    };
    Play(*pWnd, {look("folded"), more, look("expanded")});
    if (nLooks != 2) {
      vecFound.push_back("the window was looked at " + std::to_string(nLooks) + " times");
    }
    return vecFound;
  }
};

// Found by the property: where the options scroll, the disabled personal meeting id's note was
// measured as if their bar took no room, and pushed its close box out past its right edge.
TEST_F(SettingWindowProperty, TheDisabledPmiNoteHoldsItsCloseBoxWhereTheOptionsScroll) {
  for (const int nDpi : {96, 120}) {
    SCOPED_TRACE(nDpi);
    jvxtest::DpiGuard dpi(nDpi);
    ASSERT_TRUE(dpi.IsSet());
    ASSERT_TRUE(jvxwin::SetSettingInt("uiLanguage", 0x040C));
    SettingContent content;
    content.nShape = 15;
    content.strName = "Region";
    content.nTracking = 40;
    content.bTrackingRequired = true;
    EXPECT_EQ(Faults(content), std::vector<std::string>{});
  }
}

// Each account shape a property of its own, so that every shape is searched in each run; its
// counts drawn from their whole range in every case.
class SettingWindowPropertyByShape : public SettingWindowProperty,
                                     public ::testing::WithParamInterface<int> {};

TEST_P(SettingWindowPropertyByShape, EveryContentLeavesTheWindowWholeAndReachable) {
  const int nShape = GetParam();
  jvxtest::CheckProperty(
      [this, nShape] {
        const int nDpi = *jvxtest::GenDpi();
        const int nLanguage = *rc::gen::element(0x0409, 0x0411, 0x0419, 0x040C);
        const auto whole = [](int nMax) { return rc::gen::resize(100, rc::gen::inRange(0, nMax)); };
        SettingContent content;
        content.nShape = nShape;
        content.nTracking = *whole(101);
        content.bTrackingRequired = *rc::gen::arbitrary<bool>();
        content.strName = *ProfileName();
        content.nBosses = *whole(101);
        content.nTemplates = *whole(101);
        content.vecHosts = *rc::gen::container<std::vector<std::string>>(*whole(101), Address());
        content.nDialInLines = *whole(9);
        jvxtest::DpiGuard dpi(nDpi);
        RC_ASSERT(dpi.IsSet());
        RC_ASSERT(jvxwin::SetSettingInt("uiLanguage", nLanguage));
        const std::vector<std::string> vecFound = Faults(content);
        for (const std::string& str : vecFound) {
          RC_LOG() << str << "\n";
        }
        RC_ASSERT(vecFound.empty());
      },
      1, static_cast<uint64_t>(nShape));
}

INSTANTIATE_TEST_SUITE_P(Shapes,
                         SettingWindowPropertyByShape,
                         ::testing::Range(0, kShapeCount),
                         [](const ::testing::TestParamInfo<int>& info) {
                           std::string s = kShapeNames[info.param];
                           std::replace(s.begin(), s.end(), '-', '_');
                           return s;
                         });

}  // namespace
}  // namespace settingsession
