// A property test of the settings window over content as users bring it: every account shape of
// the gallery, with up to a hundred tracking fields, people to schedule for, templates and
// alternate hosts of long addresses, a dial-in text of several lines, the four languages'
// layouts and every dpi, folded and expanded; checked through the layout check and the driver.

#include <dui/Automation.h>
#include <rapidcheck.h>
#include <rapidcheck/state.h>
#include <win/utf.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "SettingSessionSupport.h"
#include "SettingShapeCommands.h"
#include "SettingUserCommands.h"
#include "TabStopSupport.h"
#include "UserCommandSupport.h"
#include "jvxtest/Coverage.h"
#include "jvxtest/Dpi.h"
#include "jvxtest/Property.h"
#include "jvxtest/WorldText.h"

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
  bool bHostsOffered = false;  // the account may name alternate hosts, none named yet
  // How the rich personal meeting was saved: 0 with a passcode, 1 with one and for signed-in
  // users only, 2 with neither.
  int nSavedSecurity = 0;
};

// What an account shape brings before the window runs.
struct ShapeSetup {
  HostProfileBuilder builder;
  bool bBasic = false;
  W strMeetingKey;
  HostInfo host;
  std::function<void(CDuiSettingWnd&)> fnPrepare;
  W strDataCentres;                   // the service's reply of the account's data-centre regions
  DWORD dwDisableInstantMeeting = 0;  // the add-in set up without instant meetings
  int nReason = 0;                    // why the window opens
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
                                   "third-party-audio",
                                   "saved-choices",
                                   "basic-long-meeting",
                                   "personal-meeting-rich",
                                   "saved-choices-tried"};
constexpr int kShapeCount = static_cast<int>(std::size(kShapeNames));
// Shapes the cases treat apart, by their place in the list above.
constexpr int kPersonalMeetingShape = 14;
constexpr int kThirdPartyAudioShape = 16;
constexpr int kSavedChoicesShape = 17;
constexpr int kPersonalMeetingRichShape = 19;
constexpr int kSavedChoicesTriedShape = 20;
constexpr int kNewWaitingRoomShape = 4;
constexpr int kBasicLongMeetingShape = 18;
// The rich personal meeting's cases and their commands: each case runs its own window.
constexpr int kRichCases = 3;
constexpr int kRichCommands = 60;

// A dial-in catalogue of three countries: US by the core centre, DE only by the EU centre, FR by
// both; the join regions block DE.
void AddDialInCountries(HostProfileBuilder& builder) {
  Json::Value countries(Json::arrayValue);
  for (const char* sz : {"US", "DE", "FR"}) {
    countries.append(sz);
  }
  Json::Value available(Json::objectValue);
  available["hash"] = "h1";
  available["allCountries"] = countries;
  available["selectedCountries"] = countries;
  Json::Value maximum(Json::objectValue);
  maximum["maximumDialinCountries"] = countries;
  const std::pair<const char*, std::vector<const char*>> kCentres[] = {{"CORE", {"US", "FR"}},
                                                                       {"EU", {"DE", "FR"}}};
  for (const auto& [szCentre, vecCountries] : kCentres) {
    Json::Value dc(Json::objectValue);
    dc["dcName"] = szCentre;
    for (const char* sz : vecCountries) {
      dc["dcCountries"].append(sz);
    }
    maximum["pstnDcWithCountries"].append(dc);
  }
  const std::pair<const char*, std::vector<const char*>> kServed[] = {
      {"US", {"CORE"}}, {"DE", {"EU"}}, {"FR", {"EU", "CORE"}}};
  for (const auto& [szCountry, vecCentres] : kServed) {
    Json::Value e(Json::objectValue);
    e["countryName"] = szCountry;
    for (const char* sz : vecCentres) {
      Json::Value group(Json::arrayValue);
      group.append(sz);
      e["dcList"].append(group);
    }
    maximum["pstnCountryWithDCs"].append(e);
  }
  Json::Value regions(Json::objectValue);
  regions["regionType"] = 1;
  regions["totalRegions"] = countries;
  regions["selectedRegions"].append("DE");
  builder.Key("supportFeatureOptions", 1)
      .Key("availableDialinCountry", available)
      .Key("maximumDialinCountry", maximum)
      .Key("allowOrDenyCountry", regions)
      .KeyVal("EU", "Europe");
}

void LoadOccurrence(CDuiSettingWnd& wnd) {
  wnd.LoadApptInfo(u"{\"originalStartTime\":1700000000,\"recurrence\":true}");
}

class SettingWindowProperty : public SettingSession {
 protected:
  ShapeSetup Shape(int nShape, int nSavedSecurity = 0) {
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
        setup.builder = Rich();
        break;
      case 4:
        setup.builder = Rich();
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
      case kPersonalMeetingRichShape:
        // The personal meeting of an account that offers every option with a reminder, with
        // questions and answers unlocked, saved with a passcode, for signed-in users only (the
        // watermarks show only for them) or with neither (the data centres come with their own
        // reply), asks for a
        // passcode of every kind of character and turns no security option on by itself, so that
        // the rule that one must be on turns the waiting room on and says so.
        setup.builder = Rich();
        setup.builder.Bit("IsE2eeOnByDefault", false)
            .Bit("UserOption6Bit9", false)
            .Bit("UserOption6Bit42", false)
            .Bit("IsPasswordOnByDefault", false)
            .Bit("IsPMIPasswordOnByDefault", false)
            .Bit("IsWaitingRoomOnByDefault", false)
            .Bit("UserOption3Bit28", false)
            .Bit("UserOption2Bit45", false)
            .Key("passwordRulesOption", 0x7E)
            .Key("passwordMinLength", 8)
            .Key("passwordConsecutiveLength", 4);
        setup.fnPrepare = [this, nSavedSecurity](CDuiSettingWnd& wnd) {
          CUserProfile* pProfile = m_pGlobal->GetUserProfile(W());
          pProfile->ParseDataCenterFromWeb(
              u"{\"datacenterfromweb\":[\"US:United States\",\"EU:Europe\",\"AP:Asia\"]}");
          wnd.m_vecDataCenterFromWeb = pProfile->GetDataCenterFromWeb();
          wnd.GetDataFromJson(W(u"{\"usePMI\":true,\"meetingPassword\":") +
                                  (nSavedSecurity == 2 ? u"\"\"" : u"\"Kp7!Bq9#\"") +
                                  u",\"isSignedInUsersMeetingOn\":" +
                                  (nSavedSecurity == 1 ? u"true}" : u"false}"),
                              true);
        };
        break;
      case kThirdPartyAudioShape:
        setup.builder = Host();
        setup.strMeetingKey = strKey;
        break;
      case kSavedChoicesShape:
      case kSavedChoicesTriedShape:
        // A meeting saved with choices the account offers, and some it no longer has: a
        // second sign-in choice, the data-centre regions and dial-in countries, the meeting
        // chat on with the people it adds.
        setup.builder = Host();
        setup.builder.Pstn()
            .Bits({"UserOption3Bit27", "UserOption3Bit37", "UserOption5Bit55", "UserOption1Bit28",
                   "UserOption5Bit0", "UserOption6Bit7", "UserOption7Bit18", "UserOption5Bit17",
                   "UserOption5Bit2", "UserOption8Bit37", "UserOption5Bit20", "UserOption6Bit6",
                   "UserOption8Bit53", "UserOption8Bit54", "UserOption8Bit55"})
            .Key("isSupportAutoMeetingSummary", true)
            .Key("isSupportMeetingSummaryTemplate", true)
            .SummaryPrivilege(1, true)
            .SummaryPrivilege(2, false)
            .QueryPrivilege(1, true)
            .SignedInUsersFeature()
            .WaitingRoomOption("w1", true)
            .WaitingRoomOption("w2", false)
            .Auth("auth-1", "Company sign-in", 1, true, "example.com")
            .Auth("auth-2", "Partner sign-in", 0, false)
            .Template("tpl-1", "Board meeting", 0);
        AddDialInCountries(setup.builder);
        setup.strDataCentres = u"{\"datacenterfromweb\":[\"US:United States\",\"EU:Europe\"]}";
        setup.strMeetingKey = strKey;
        // The meeting whose choices are tried each lets every country join: a region unchecked
        // leaves a dial-in country without its data centre.
        setup.fnPrepare = [bJoinRegions = nShape == kSavedChoicesShape](CDuiSettingWnd& wnd) {
          wnd.GetDataFromJson(
              W(bJoinRegions ? u"{\"enableAllowDenyJoinMeetingRegion\":true,"
                             : u"{\"enableAllowDenyJoinMeetingRegion\":false,") +
                  u"\"audioOption\":2,\"enableJBH\":true,\"jbhPriorTime\":5,"
                  u"\"enableAutoRecordingCloud\":true,\"enableRegionCustomization\":true,"
                  u"\"additionalDCRegions\":[\"EU\"],\"isSignedInUsersMeetingOn\":true,"
                  u"\"enableWaitingRoom\":true,\"enableAutoMeetingSummary\":true,"
                  u"\"enableAutoMeetingQuery\":true,\"enableMeetingCMC\":true,"
                  u"\"CMCSupportUserType\":2,\"useDefaultWaitingRoomOption\":false,"
                  u"\"waitingRoomUserOption\":{\"id\":\"w2\"},"
                  u"\"meetingAuth\":{\"authId\":\"auth-gone\",\"authName\":\"Old sign-in\","
                  u"\"authType\":1,\"authDomain\":\"old.example\"},\"meetingTemplate\":{"
                  u"\"templateId\":\"tpl-gone\","
                  u"\"templateName\":\"Old template\",\"templateType\":2}}",
              true);
        };
        break;
      default:
        // A basic account's meeting longer than its 40 minutes, in an add-in set up without
        // instant meetings, opened from the template check to change a template the account no
        // longer has; the waiting room's new flow takes the place of join before host.
        setup.builder = Host().Bit("UserOption5Bit0").Key("isSupportNewWaitingRoomJoinFlow", true);
        setup.bBasic = true;
        setup.dwDisableInstantMeeting = 1;
        setup.nReason = 4;
        setup.fnPrepare = [](CDuiSettingWnd& wnd) {
          wnd.LoadApptInfo(u"{\"duration\":\"60\"}");
          wnd.GetDataFromJson(
              u"{\"meetingTemplate\":{\"templateId\":\"tpl-gone\","
              u"\"templateName\":\"Old template\",\"templateType\":0}}",
              true);
        };
        break;
    }
    return setup;
  }

  // The window of the content's account shape, loaded with the content, not yet shown.
  std::unique_ptr<CDuiSettingWnd> Open(const SettingContent& content) {
    // Each case a fresh user: the warnings shown once and the notes closed in an earlier case
    // are not this user's.
    ::RegDeleteTreeW(HKEY_CURRENT_USER, kKey);
    // A profile text without its protobuf part keeps the lists only that part carries (the
    // tracking fields among them), as the product merges the client's updates: each case
    // starts from a global state of its own, so that no case keeps another's.
    m_pGlobal.reset();
    m_pGlobal = std::make_unique<CGlobalInfo>();
    const std::filesystem::path package(KOPRC_PACKAGE);
    EXPECT_TRUE(m_pGlobal->LoadFromFolder(Wd(package.parent_path().string()), u"koprc.dll"));
    m_pGlobal->InitDuiResource();
    EXPECT_NE(0, StrbankStartup(m_pGlobal->GetResDll(), 5000));
    ShapeSetup setup = Shape(content.nShape, content.nSavedSecurity);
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
    if (!content.vecHosts.empty() || content.bHostsOffered) {
      setup.builder.Bit("UserOption5Bit2");
    }
    if (setup.bBasic) {
      LoadBasic(setup.builder);
    } else {
      Load(setup.builder);
    }
    if (!setup.strDataCentres.IsEmpty()) {
      m_pGlobal->GetUserProfile(W())->ParseDataCenterFromWeb(setup.strDataCentres);
    }
    // Written for every shape, so that no case keeps another's.
    EXPECT_TRUE(RegWriteDWORD(HKEY_CURRENT_USER, u"SOFTWARE\\Tovi\\OutlookPlugin",
                              u"disableInstantMeeting", setup.dwDisableInstantMeeting));
    auto pWnd =
        std::make_unique<CDuiSettingWnd>(W(), setup.strMeetingKey, setup.host, setup.nReason);
    if (setup.fnPrepare) {
      setup.fnPrepare(*pWnd);
    }
    for (const std::string& str : content.vecHosts) {
      pWnd->m_vecAlternateHosts.push_back(Wd(str));
    }
    if (content.nShape == kThirdPartyAudioShape) {
      pWnd->m_bPstnEnabled = true;
      pWnd->m_bThirdPartyAudioEnabled = true;
      pWnd->m_nAudioOption = 3;
      std::string strDialIn;
      for (int i = 0; i < content.nDialInLines; ++i) {
        strDialIn += (i ? "\n" : "") + std::string("Dial +1 555 0100 ") + std::to_string(i);
      }
      pWnd->m_strThirdPartyAudio = Wd(strDialIn);
    }
    return pWnd;
  }

 public:
  // What a look at the window finds: the layout check's faults, chips out of their box, Tab
  // stops Tab or a click misses, rows missing from their boxes. What it shows whole is recorded.
  static void LookAt(CSession& s,
                     CDuiSettingWnd& wnd,
                     const SettingContent& content,
                     const std::function<void(const std::string&)>& found,
                     jvxtest::ControlCoverage* pCoverage = nullptr,
                     const std::string& strMode = {}) {
    CDuiSettingWnd* pWnd = &wnd;
    const std::vector<DuiLib::Automation::LayoutFault> vecFaults =
        DuiLib::Automation::CheckLayout(s.GetHWND());
    if (pCoverage) {
      pCoverage->Record(s.GetManager(), vecFaults, strMode);
    }
    const std::string strReport = DuiLib::Automation::LayoutReport(vecFaults);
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
  }

 protected:
  // The meeting of saved choices with no content of its own.
  static SettingContent SavedChoices() {
    SettingContent content;
    content.nShape = kSavedChoicesShape;
    content.strName = "Region";
    return content;
  }
  // What the window shows of the content, folded and expanded: every fault found, by state.
  std::vector<std::string> Faults(const SettingContent& content) {
    std::unique_ptr<CDuiSettingWnd> pWnd = Open(content);
    std::vector<std::string> vecFound;
    int nLooks = 0;
    const auto look = [&](const char* szState) {
      return Look([&, szState](CSession& s) {
        ++nLooks;
        s.Wait(50);  // the deferred relayout
        LookAt(s, *pWnd, content, [&](const std::string& str) {
          vecFound.push_back(std::string(szState) + ": " + str);
        });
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

// Found by the user commands: at 120 dpi the dial-in countries' link, as wide as the layout
// fixed it, wrapped "Choose dial-in countries" to a second line its row cuts off.
TEST_F(SettingWindowProperty, TheDialInCountriesLinkShowsItsWholeTextAt120Dpi) {
  jvxtest::DpiGuard dpi(120);
  ASSERT_TRUE(dpi.IsSet());
  ASSERT_TRUE(jvxwin::SetSettingInt("uiLanguage", 0x0409));
  EXPECT_EQ(Faults(SavedChoices()), std::vector<std::string>{});
}

// Found by the user commands: at 192 dpi a tracking field's name of many scripts, as wide as its
// text on one line, ran out past the right edge of its row, which cut it off. Looked at in
// every dpi, in high contrast too, with the row scrolled into view.
TEST_F(SettingWindowProperty, ALongTrackingFieldNameStaysInsideItsRowAtEveryDpi) {
  SettingContent content;
  content.nShape = 0;
  content.nTracking = 1;
  content.strName =
      "R\u00e9union \u4f1a\u8b70 \u041f\u043b\u0430\u043d\u0451\u0440\u043a\u0430 "
      "\u9031\u6b21\u5b9a\u4f8b\u4f1a \ud68c\uc758\uc2e4 "
      "\u03a3\u03cd\u03bd\u03bf\u03b4\u03bf\u03c2 "
      "Board \u5b9a\u4f8b\u4f1a\u8b70 Stra\u00dfe \u0e01\u0e32\u0e23\u0e1b\u0e23\u0e30\u0e0a\u0e38"
      "\u0e21 Q3";
  for (const int nDpi : {96, 120, 144, 192}) {
    for (const bool bHighContrast : {false, true}) {
      const jvxtest::DesktopMode mode{nDpi, 0x040C, bHighContrast};
      SCOPED_TRACE(mode.Name());
      jvxtest::DesktopModeGuard guard(mode);
      ASSERT_TRUE(guard.IsSet());
      std::unique_ptr<CDuiSettingWnd> pWnd = Open(content);
      std::vector<std::string> vecFound;
      Play(*pWnd, {Look([&](CSession& s) {
        CControlUI* pMore = s.GetManager()->FindControl(u"btn_more");
        ASSERT_NE(pMore, nullptr);
        dialogtest::ScrollIntoView(pMore);
        ASSERT_TRUE(s.Click("btn_more"));
        s.Wait(50);  // the deferred relayout
        ASSERT_EQ(pWnd->m_vecTrackingRows.size(), 1u);
        dialogtest::ScrollIntoView(pWnd->m_vecTrackingRows[0]->GetRow());
        s.Wait(50);
        LookAt(s, *pWnd, content, [&](const std::string& str) { vecFound.push_back(str); });
        EXPECT_TRUE(DuiLib::Automation::SavePicture(
            s.GetHWND(),
            "tracking-long-name-" + std::to_string(nDpi) + (bHighContrast ? "-hc" : "")));
      })});
      EXPECT_EQ(vecFound, std::vector<std::string>{});
    }
  }
}

// Found by the user commands: choosing cloud recording when the account's cloud storage is used
// up showed its warning in the options without making room for it, so the last rows (the
// alternate hosts) were cut off at the bottom of the options.
TEST_F(SettingWindowProperty, TheCloudStorageWarningShownByTheCloudChoiceKeepsTheLastRowsInView) {
  for (const jvxtest::DesktopMode& mode :
       {jvxtest::DesktopMode{96, 0x0409, false}, jvxtest::DesktopMode{144, 0x0409, false},
        jvxtest::DesktopMode{120, 0x0419, true}}) {
    SCOPED_TRACE(mode.Name());
    jvxtest::DesktopModeGuard guard(mode);
    ASSERT_TRUE(guard.IsSet());
    SettingContent content = SavedChoices();
    content.vecHosts = {"person0@people.example", "person1@people.example",
                        "person2@people.example"};
    std::unique_ptr<CDuiSettingWnd> pWnd = Open(content);
    std::string strReport = "not run";
    bool bWarning = false;
    Play(*pWnd, {Look([&](CSession& s) {
      s.Wait(50);
      for (const char16_t* szName : {u"btn_more", u"radiobtn_local_record", u"chk_auto_record",
                                     u"chk_auto_record", u"radiobtn_cloud_record"}) {
        CControlUI* p = s.GetManager()->FindControl(szName);
        ASSERT_NE(p, nullptr);
        dialogtest::ScrollIntoView(p);
        ASSERT_TRUE(s.ClickControl(p)) << U8(W(szName));
        s.Wait(50);  // the deferred relayout
      }
      bWarning = s.Query("panel_warning_cmr_overused").bVisible;
      strReport = DuiLib::Automation::LayoutReport(DuiLib::Automation::CheckLayout(s.GetHWND()));
      std::string strName = "cloud-storage-warning-" + mode.Name();
      std::replace(strName.begin(), strName.end(), ' ', '-');
      EXPECT_TRUE(DuiLib::Automation::SavePicture(s.GetHWND(), strName));
    })});
    EXPECT_TRUE(bWarning);
    EXPECT_EQ(strReport, "");
  }
}

// Found by the user commands: at 144 dpi, scheduling for a person whose personal meeting id is
// disabled, the note saying so was given a width in the layout's units rounded up, a pixel wider
// than its row, which cut it.
TEST_F(SettingWindowProperty, TheDisabledPmiNoteOfAPersonScheduledForFitsItsRowAt144Dpi) {
  const jvxtest::DesktopMode mode{144, 0x040C, false};
  jvxtest::DesktopModeGuard guard(mode);
  ASSERT_TRUE(guard.IsSet());
  SettingContent content;
  content.nShape = 15;
  content.nBosses = 2;
  content.strName = "e";
  std::unique_ptr<CDuiSettingWnd> pWnd = Open(content);
  std::vector<std::string> vecFound;
  bool bNoteShown = false;
  Play(*pWnd, {Look([&](CSession& s) {
    ASSERT_TRUE(s.ChooseComboItem("combo_schedulefor", 1));
    s.Wait(50);
    for (const char16_t* szName : {u"chk_waitingroom", u"btn_more"}) {
      CControlUI* p = s.GetManager()->FindControl(szName);
      ASSERT_NE(p, nullptr);
      dialogtest::ScrollIntoView(p);
      ASSERT_TRUE(s.ClickControl(p));
      s.Wait(50);
    }
    bNoteShown = s.Query("lb_disablepmi_warning").bVisible;
    LookAt(s, *pWnd, content, [&](const std::string& str) { vecFound.push_back(str); });
  })});
  EXPECT_TRUE(bNoteShown);
  EXPECT_EQ(vecFound, std::vector<std::string>{});
}

// A profile text without its protobuf part keeps the lists only that part carries: a case after
// another of the same run starts from a profile of its own, or it shows the other's fields.
TEST_F(SettingWindowProperty, EachCaseShowsTheTrackingFieldsOfItsOwnProfileOnly) {
  SettingContent before;
  before.nShape = 0;
  before.nTracking = 3;
  before.strName = "Region";
  ASSERT_EQ(Open(before)->m_vecTrackingFields.size(), 3u);
  SettingContent content;
  content.nShape = 1;
  content.strName = "Region";
  EXPECT_EQ(Open(content)->m_vecTrackingFields.size(), 0u);
}

// Found by the user commands: the summary template's row kept the layout's height, short of
// its label, combo and button, so the button lay below the row, under the query's check box.
TEST_F(SettingWindowProperty, TheSummaryTemplateButtonTakesItsClickAt120Dpi) {
  jvxtest::DpiGuard dpi(120);
  ASSERT_TRUE(dpi.IsSet());
  ASSERT_TRUE(jvxwin::SetSettingInt("uiLanguage", 0x0409));
  std::unique_ptr<CDuiSettingWnd> pWnd = Open(SavedChoices());
  bool bShown = false;
  bool bClicked = false;
  Play(*pWnd, {Look([&](CSession& s) {
    s.Wait(50);
    CControlUI* p = s.GetManager()->FindControl(u"btn_change_default_summary_template");
    ASSERT_NE(p, nullptr);
    bShown = s.Query("btn_change_default_summary_template").bVisible;
    bClicked = dialogtest::TakesAClickInView(s, p);
  })});
  EXPECT_TRUE(bShown);
  EXPECT_TRUE(bClicked);
}

// Found by the user commands: checking "disable the participants' video" chose their video off;
// the video-on option heard the change as it lost the choice and unchecked the box again, so the
// click left the box as it was.
TEST_F(SettingWindowProperty, CheckingDisableParticipantVideoKeepsTheBoxCheckedAndTheirVideoOff) {
  Load(Rich());
  auto pWnd = std::make_unique<CDuiSettingWnd>(W(), W(), HostInfo{}, 0);
  bool bChecked = false;
  bool bVideoOff = false;
  Play(*pWnd, {Look([&](CSession& s) {
    s.Wait(50);
    for (const char16_t* szName : {u"radiobtn_attendeevideoon", u"chk_disableParticipantVideo"}) {
      CControlUI* p = s.GetManager()->FindControl(szName);
      ASSERT_NE(p, nullptr);
      dialogtest::ScrollIntoView(p);
      ASSERT_TRUE(s.ClickControl(p));
      s.Wait(50);
    }
    bChecked = s.Query("chk_disableParticipantVideo").bChecked;
    bVideoOff = s.Query("radiobtn_attendeevideooff").bChecked;
  })});
  EXPECT_TRUE(bChecked);
  EXPECT_TRUE(bVideoOff);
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

// The people the window offers as alternate hosts, as the meeting client gives them: names of
// several scripts, one long, each with an address of its own. A fixed list: the cases' commands
// draw what they did before.
std::vector<StringPair> OfferHostCandidates(CDuiSettingWnd& wnd) {
  const char* const kNames[] = {"Anna Berg",
                                "\u00d6zg\u00fcr \u015eahin",
                                "\u674e\u534e",
                                "\u041f\u043b\u0430\u043d\u0451\u0440\u043a\u0430",
                                "\u0627\u062c\u062a\u0645\u0627\u0639",
                                "Maximiliane Josephine von Hohenzollern-Sigmaringen"};
  Json::Value root(Json::arrayValue);
  std::vector<StringPair> vecPeople;
  for (size_t i = 0; i < std::size(kNames); ++i) {
    const std::string strMail = "person" + std::to_string(i) + "@people.example";
    Json::Value e(Json::objectValue);
    e["displayName"] = kNames[i];
    e["email"] = strMail;
    root.append(e);
    vecPeople.push_back({Wd(kNames[i]), Wd(strMail)});
  }
  wnd.LoadAlternateHosts(Wd(WriteCompactJson(root)));
  return vecPeople;
}

// The first code points of a text, as a user starts to type it.
std::string FirstLetters(const std::string& str, int nCount) {
  size_t i = 0;
  for (int n = 0; n < nCount && i < str.size(); ++n) {
    const unsigned char c = static_cast<unsigned char>(str[i]);
    i += c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
  }
  return str.substr(0, i);
}

// The first letters of the person's name (now and then of the address) typed into the box, then
// the person's row of the search pop-up picked with a click, or with Down and Enter: the
// person's chip appears once, with the name, and the input is empty for the next.
void PickHostFromSearch(CDuiSettingWnd& wnd,
                        const StringPair& person,
                        usercommand::Sut& sut,
                        int nHow) {
  CBuddySelectBoxUI* pBox = wnd.AlternateHostBox();
  const std::string strMail = U8(person.second);
  const std::string strPart =
      nHow % 4 == 3 ? FirstLetters(strMail, 7) : FirstLetters(U8(person.first), 1 + nHow % 3);
  const bool bClick = nHow % 2 == 0;
  const std::string strCommand = "find " + strMail + " by \"" + strPart + "\" and pick it by " +
                                 (bClick ? "a click" : "Down and Enter");
  const int nBefore = pBox->GetCount();
  dialogtest::ScrollIntoView(pBox);
  if (!sut.pSession->Focus("edit_alternatehost_input") ||
      !sut.pSession->SetText("edit_alternatehost_input", strPart)) {
    sut.Found(strCommand + ": the input takes no text");
    return;
  }
  sut.pSession->Wait(50);
  CBuddySelectHandler* pHandler = wnd.m_pBuddyHandler.get();
  CSearchResultsWnd* pResults =
      pHandler && pHandler->IsResultsWndVisible() ? pHandler->GetResultsWnd() : nullptr;
  DuiLib::CListUI* pList = pResults ? pResults->GetList() : nullptr;
  int nRow = -1;
  int nRows = 0;
  for (int i = 0; pList && i < pList->GetCount(); ++i) {
    auto* pRow = dynamic_cast<CSearchedItem*>(pList->GetItemAt(i));
    if (pRow && pRow->IsVisible()) {
      ++nRows;
      if (pRow->GetKey() == person.second) {
        nRow = i;
      }
    }
  }
  if (nRow < 0) {
    sut.Found(strCommand + ": the pop-up shows no row of the person");
    return;
  }
  if (bClick) {
    DuiLib::CControlUI* pRow = pList->GetItemAt(nRow);
    dialogtest::ScrollIntoView(pRow);
    if (!DuiLib::Automation::CSession(pResults->GetHWND()).ClickControl(pRow)) {
      sut.Found(strCommand + ": no click reaches the row");
      return;
    }
  } else {
    for (int n = 0; n < nRows && pList->GetCurSel() != nRow; ++n) {
      sut.pSession->Key(VK_DOWN);
    }
    if (pList->GetCurSel() != nRow) {
      sut.Found(strCommand + ": Down never reaches the row");
      return;
    }
    sut.pSession->Key(VK_RETURN);
  }
  sut.pSession->Wait(50);
  int nChips = 0;
  for (int i = 0; i < pBox->GetCount(); ++i) {
    auto* pChip = dynamic_cast<CBuddySelectBoxElementUI*>(pBox->GetItemAt(i));
    if (pChip && pChip->GetValue() == person.second) {
      ++nChips;
      if (W(pChip->GetText().GetData()) != person.first) {
        sut.Found(strCommand + ": the chip reads \"" + U8(W(pChip->GetText().GetData())) + "\"");
      }
    }
  }
  if (nChips != 1 || pBox->GetCount() != nBefore + 1) {
    sut.Found(strCommand + ": " + std::to_string(nChips) + " chips of the person, " +
              std::to_string(pBox->GetCount() - 1) + " in all after " +
              std::to_string(nBefore - 1));
  }
  if (!sut.pSession->Query("edit_alternatehost_input").strText.empty()) {
    sut.Found(strCommand + ": the input still shows \"" +
              sut.pSession->Query("edit_alternatehost_input").strText + "\"");
  }
  sut.Look(strCommand);
}

// The settings window as a user changes it: alternate hosts typed into their box, or found by
// part of their name and picked from the search pop-up with a click or the keys, and removed
// with a click on their chips; the options folded and expanded, beside what any user does.
void AddOrRemoveHost(CDuiSettingWnd& wnd,
                     const std::vector<StringPair>& vecPeople,
                     usercommand::Sut& sut,
                     int nPick) {
  auto* pBox = dynamic_cast<CBuddySelectBoxUI*>(
      sut.pSession->GetManager()->FindControl(u"selectedbox_alternatehost"));
  const DuiLib::Automation::ControlState input = sut.pSession->Query("edit_alternatehost_input");
  if (!pBox || !pBox->IsVisible() || !pBox->IsEnabled() || !input.bVisible || !input.bEnabled) {
    return;
  }
  std::vector<DuiLib::CControlUI*> vecChips;
  std::set<W> setKeys;
  pBox->CollectElementTexts(setKeys);
  for (int i = 0; i < pBox->GetCount(); ++i) {
    if (!dynamic_cast<DuiLib::CRichEditUI*>(pBox->GetItemAt(i)) &&
        !dynamic_cast<DuiLib::CEditUI*>(pBox->GetItemAt(i))) {
      vecChips.push_back(pBox->GetItemAt(i));
    }
  }
  std::vector<StringPair> vecUnchosen;
  for (const StringPair& person : vecPeople) {
    if (!setKeys.count(person.second)) {
      vecUnchosen.push_back(person);
    }
  }
  const int nBefore = pBox->GetCount();
  if (nPick % 3 == 2 && !vecUnchosen.empty()) {
    PickHostFromSearch(wnd, vecUnchosen[static_cast<size_t>(nPick / 3) % vecUnchosen.size()], sut,
                       nPick / 3);
    return;
  }
  if (nPick % 3 == 0 || vecChips.empty()) {
    // An address typed and ended with ";" becomes a chip.
    const char* const kLocal[] = {"anna", "b.o", "host_number.9",
                                  "a-very-long-local-part.of.an.address"};
    const std::string strAddress =
        kLocal[(nPick / 3) % 4] + std::to_string(nBefore) + "@co.example";
    const std::string strCommand = "add host " + strAddress;
    dialogtest::ScrollIntoView(pBox);
    if (!sut.pSession->Focus("edit_alternatehost_input") ||
        !sut.pSession->SetText("edit_alternatehost_input", strAddress + ";")) {
      sut.Found(strCommand + ": the input takes no text");
      return;
    }
    sut.pSession->Wait(50);
    if (pBox->GetCount() != nBefore + 1) {
      sut.Found(strCommand + ": " + std::to_string(pBox->GetCount()) + " chips after " +
                std::to_string(nBefore));
    }
    sut.Look(strCommand);
    return;
  }
  // A click on a chip removes it.
  DuiLib::CControlUI* pChip = vecChips[static_cast<size_t>(nPick / 3) % vecChips.size()];
  const std::string strCommand = "remove host " + U8(W(pChip->GetText().GetData()));
  if (!usercommand::ClickInView(sut, pChip, strCommand)) {
    return;
  }
  if (pBox->GetCount() != nBefore - 1) {
    sut.Found(strCommand + ": " + std::to_string(pBox->GetCount()) + " chips after " +
              std::to_string(nBefore));
  }
  sut.Look(strCommand);
}

struct FoldOrExpand : usercommand::Command {
  void apply(usercommand::Model& model) const override { model.bExpanded = !model.bExpanded; }
  void run(const usercommand::Model& model, usercommand::Sut& sut) const override {
    if (sut.Done()) {
      return;
    }
    const char16_t* szButton = model.bExpanded ? u"btn_less" : u"btn_more";
    const std::string strCommand = "press " + U8(W(szButton));
    CControlUI* p = sut.pSession->GetManager()->FindControl(szButton);
    if (!p || !p->IsVisible()) {
      sut.Found("no " + U8(W(szButton)) + " to " + (model.bExpanded ? "fold" : "expand") +
                " the options");
      return;
    }
    if (!usercommand::ClickInView(sut, p, strCommand)) {
      return;
    }
    // The other button now stands in its place.
    const char* szOther = model.bExpanded ? "btn_more" : "btn_less";
    if (!sut.pSession->Query(szOther).bVisible) {
      sut.Found(strCommand + ": " + szOther + " is not shown");
    }
    sut.Look(strCommand);
  }
  void show(std::ostream& os) const override { os << "fold or expand"; }
};

// Controls no user can show.
const std::map<std::string, std::string> kSettingNeverShown = {
    {"lb_security_info",
     "hidden in the layout: the window gives it the waiting room's text and never shows it"},
};

// Every account shape searched in its own run, so that the coverage is that of all of them.
// By hand, JVX_SETTING_SHAPES="rich,saved-choices" searches those shapes only (with RC_PARAMS,
// to spread a long run over processors); the coverage is then that of those shapes, not checked.
TEST_F(SettingWindowProperty, EveryUserChangeLeavesTheWindowWholeReachableAndShowingIt) {
  jvxtest::ControlCoverage coverage;
  std::set<std::string> setRemindersShown;
  const char* szShapes = std::getenv("JVX_SETTING_SHAPES");
  const std::string strShapes = szShapes && *szShapes ? "," + std::string(szShapes) + "," : "";
  for (int nShape = 0; nShape < kShapeCount; ++nShape) {
    if (!strShapes.empty() &&
        strShapes.find("," + std::string(kShapeNames[nShape]) + ",") == std::string::npos) {
      continue;
    }
    SCOPED_TRACE(kShapeNames[nShape]);
    jvxtest::CheckProperty(
        [this, &coverage, &setRemindersShown, nShape] {
          const jvxtest::DesktopMode mode = *jvxtest::GenDesktopMode();
          SettingContent content;
          content.nShape = nShape;
          content.nTracking = *rc::gen::inRange(0, 4);
          content.bTrackingRequired = *rc::gen::arbitrary<bool>();
          content.strName = *jvxtest::GenWorldText(60);
          content.nBosses = *rc::gen::inRange(0, 3);
          content.nTemplates = *rc::gen::inRange(0, 3);
          content.bHostsOffered = *rc::gen::arbitrary<bool>();
          content.nDialInLines = *rc::gen::inRange(0, 4);
          if (nShape == kPersonalMeetingRichShape) {
            // Saved with an alternate host, whose options (the co-host's poll) then show.
            content.vecHosts = {"person0@people.example"};
            content.nSavedSecurity = *rc::gen::inRange(0, 3);
          }
          jvxtest::DesktopModeGuard guard(mode);
          RC_ASSERT(guard.IsSet());
          std::unique_ptr<CDuiSettingWnd> pWnd = Open(content);
          settingcommand::SettingSut sut;
          sut.pRemindersShown = &setRemindersShown;
          sut.setNotPressed = {"btn_more", "btn_less", "btn_continue", "btn_cancel",
                               "edit_alternatehost_input"};
          sut.fnLook = [&](usercommand::Sut& self, const std::string& strCommand) {
            LookAt(
                *self.pSession, *pWnd, content,
                [&](const std::string& str) { self.Found(strCommand + ": " + str); }, &coverage,
                mode.Name());
            settingcommand::LookAtReminder(self, strCommand);
            // A reminder counts as shown once it was shown whole: until then the reminded
            // changes go after it again.
            std::erase_if(setRemindersShown,
                          [&](const std::string& str) { return !coverage.Covers(str); });
          };
          sut.fnRules = [&] {
            settingcommand::PasscodeRules rules;
            if (CUserProfile* pHost = m_pGlobal->GetUserProfile(pWnd->m_hostInfo.hostId)) {
              rules.nRules = pHost->GetPasswordRulesOption();
              rules.nMinLength = pHost->GetPasswordMinLength();
              rules.nRunLength = pHost->GetPasswordConsecutiveLength();
            }
            return rules;
          };
          sut.fnOwn = [pPeople =
                           std::make_shared<std::vector<StringPair>>(OfferHostCandidates(*pWnd)),
                       pHosts = pWnd.get()](usercommand::Sut& self, int nPick) {
            AddOrRemoveHost(*pHosts, *pPeople, self, nPick);
          };
          // The dialogs the window opens, modal or beside it: each is looked at, then confirmed
          // and cancelled in turn.
          const auto answer = [&sut](CSession& s, const char* szClass, const char* szConfirm) {
            ++sut.nDialogs;
            const std::string strReport =
                DuiLib::Automation::LayoutReport(DuiLib::Automation::CheckLayout(s.GetHWND()));
            if (!strReport.empty()) {
              sut.Found(std::string(szClass) + ": " + strReport);
            }
            if (sut.nDialogs % 2 == 0 || !s.Click(szConfirm)) {
              s.Close(0);
            }
          };
          const std::pair<const char*, const char*> kDialogs[] = {
              {"CScheduleCEditRegionWnd", "button_save"},
              {"ScheduleCEditDomains", "button_save"},
              {"CSelectCountriesForTelephony", "btn_done"},
              {"CDuiWarningWithNotShowAgain", "btn_ok"},
              {"PluginTemplate_Check_Wnd", "btn_change"}};
          for (const auto& [szClass, szConfirm] : kDialogs) {
            DuiLib::Automation::RegisterDriver(
                szClass,
                DuiLib::Automation::Script({[answer, szClass = szClass, szConfirm = szConfirm](
                                                CSession& s) { answer(s, szClass, szConfirm); }}));
          }
          sut.fnAnswerDialogs = [&](usercommand::Sut& self) {
            for (const auto& [szClass, szConfirm] : kDialogs) {
              const HWND hDialog = ::FindWindowW(jvxwin::Utf8ToUtf16(szClass).c_str(), nullptr);
              if (hDialog && ::IsWindowVisible(hDialog)) {
                CSession dialog(hDialog);
                answer(dialog, szClass, szConfirm);
                self.pSession->Wait(50);
              }
            }
          };
          bool bRan = false;
          Play(*pWnd, {Look([&](CSession& s) {
            sut.pSession = &s;
            // Of the two shapes whose account has summary templates, in this one the meeting
            // client answers the request as the window opens: the combo has rows to show and to
            // choose; the other keeps it as a window the client has not answered shows it.
            if (nShape == kSavedChoicesShape && pWnd->m_bMeetingSummaryTemplateSupported) {
              Json::Value answer;
              answer["status"] = true;
              for (int i = 0; i < 2; ++i) {
                Json::Value t;
                t["id"] = "summary-" + std::to_string(i);
                t["name"] = content.strName + " " + std::to_string(i);
                answer["templates"].append(t);
              }
              pWnd->ToviFeedback(16, Wd(WriteCompactJson(answer)).c_str());
              s.Wait(50);
            }
            sut.Look("opened");
            if (nShape == kPersonalMeetingRichShape) {
              // Its options changed more often, each change's reminder taken away by its link
              // so that the next change shows its own; the options expanded first, where most
              // of them are, once the user read what the window turned on by itself.
              settingcommand::ReadSecurityWarning(sut);
              usercommand::Model expanded;
              expanded.bExpanded = settingcommand::PressToggle(sut, u"btn_more", "btn_less");
              RC_ASSERT(expanded.bExpanded);
              usercommand::Play(
                  sut,
                  rc::state::gen::execOneOfWithArgs<
                      settingcommand::ChangeOption, settingcommand::ChangeRemindedOption,
                      settingcommand::ChangeRemindedOption, settingcommand::ChangeRemindedOption,
                      settingcommand::ChangeRemindedOption, settingcommand::ChangeRemindedOption,
                      settingcommand::ChangeRemindedOption, settingcommand::FollowReminderLink,
                      settingcommand::TypePasscode, usercommand::PickComboItem,
                      usercommand::TypeIntoEdit, usercommand::FollowLink, usercommand::PressButton,
                      usercommand::PressKey, usercommand::OwnAction, FoldOrExpand, FoldOrExpand,
                      usercommand::SwitchHighContrast>(),
                  kRichCommands, expanded);
            } else if (nShape == kSavedChoicesTriedShape) {
              // The saved choices tried each in turn: the regions, the sign-in list's rows, in
              // the expanded options where they are.
              usercommand::Model expanded;
              expanded.bExpanded = settingcommand::PressToggle(sut, u"btn_more", "btn_less");
              RC_ASSERT(expanded.bExpanded);
              usercommand::Play(
                  sut,
                  rc::state::gen::execOneOfWithArgs<
                      usercommand::ToggleCheck, usercommand::TryUntried, usercommand::TryUntried,
                      usercommand::TryUntried, usercommand::TryUntried, usercommand::PickComboItem,
                      usercommand::UncheckEachRegion, usercommand::TypeIntoEdit,
                      usercommand::FollowLink, usercommand::PressButton, usercommand::PressKey,
                      FoldOrExpand, FoldOrExpand, usercommand::DragScrollBar,
                      usercommand::SwitchHighContrast>(),
                  100, expanded);
            } else {
              // The waiting room's new flow warns of join before host in the expanded options:
              // its shapes start there.
              usercommand::Model start;
              if (nShape == kNewWaitingRoomShape || nShape == kBasicLongMeetingShape) {
                start.bExpanded = settingcommand::PressToggle(sut, u"btn_more", "btn_less");
                RC_ASSERT(start.bExpanded);
              }
              usercommand::Play(
                  sut,
                  rc::state::gen::execOneOfWithArgs<
                      usercommand::ToggleCheck, usercommand::ToggleCheck,
                      settingcommand::ChangeRemindedOption, settingcommand::ChangeRemindedOption,
                      settingcommand::ChangeRemindedOption, usercommand::PickComboItem,
                      usercommand::TypeIntoEdit, usercommand::FollowLink, usercommand::PressButton,
                      usercommand::PressKey, usercommand::OwnAction, FoldOrExpand,
                      usercommand::DragScrollBar, usercommand::SwitchHighContrast>(),
                  40, start);
            }
            bRan = true;
          })});
          for (const std::string& str : sut.vecFound) {
            RC_LOG() << str << "\n";
          }
          RC_ASSERT(bRan);
          RC_ASSERT(sut.vecFound.empty());
        },
        // The personal meetings, where each changed option shows its reminder, and the saved
        // choices tried each, searched more.
        nShape == kPersonalMeetingShape       ? 4
        : nShape == kPersonalMeetingRichShape ? kRichCases
        : nShape == kSavedChoicesTriedShape   ? 2
                                              : 1,
        // The rich personal meeting keeps the seed its reminders were first reached with.
        static_cast<uint64_t>(nShape == kPersonalMeetingRichShape ? 17 : nShape));
  }
  if (strShapes.empty()) {
    coverage.ExpectCovers(JVX_TEST_SOURCE_DIR "/../resources/koprc/XML/601.xml",
                          kSettingNeverShown);
  }
}

}  // namespace
}  // namespace settingsession
