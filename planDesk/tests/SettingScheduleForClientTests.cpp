// The schedule-for choice in the settings window with the meeting client running: choosing
// another user fetches that user's settings behind the wait dialog, and the window then shows
// that user's defaults.

#include <dui/Automation.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "ActionTestSupport.h"
#include "common/ClientRequests.h"
#include "common/JsonText.h"
#include "settings/DuiSettingWnd.h"

namespace schedulefor_client {
namespace {

using namespace actiontest;
using DuiLib::Automation::CSession;

// Plays the settings window through a change of user while a test client answers its requests. The
// host profile lists boss-1 by identity only, whereas the client's scenario carries that user's
// option word, with this bit 36 set. The scripted steps run inside ShowModal; afterwards the test
// compares what the window showed and saved with what the client received.
constexpr int64_t kHostVideoOnByDefault = int64_t{1} << 36;

class ScheduleForClientSession : public ActionTest {
 protected:
  void SetUp() override {
    ActionTest::SetUp();
    const std::filesystem::path package(KOPRC_PACKAGE);
    ASSERT_TRUE(m_pGlobal->LoadFromFolder(Wide(package.parent_path().string()), u"koprc.dll"));
    m_pGlobal->InitDuiResource();
    m_nCaps = ~uint64_t{0};
    // The override is given the address of a fixture member, not of a local, so the word outlives
    // SetUp; TearDown withdraws the pointer while the fixture still exists.
    SetClientCapabilitiesOverride(&m_nCaps);
    m_pGlobal->UpdateProfile(
        u"{\"hostId\":\"host-1\",\"email\":\"host@example.com\",\"isPaidUser\":true,"
        u"\"roomMeetingId\":\"1234567890\",\"bosses\":[{\"hostId\":\"boss-1\","
        u"\"email\":\"boss@x.test\",\"displayName\":\"Boss\",\"pmi\":\"5556667777\"}]}");
  }
  void TearDown() override {
    SetClientCapabilitiesOverride(nullptr);
    ActionTest::TearDown();
  }
  uint64_t m_nCaps = 0;
};

TEST_F(ScheduleForClientSession, AnotherUsersSettingsAreFetchedAndShown) {
  Json::Value boss(Json::objectValue);
  boss["hostId"] = "boss-1";
  boss["email"] = "boss@x.test";
  boss["displayName"] = "Boss";
  boss["isPaidUser"] = true;
  boss["userOption"] = Json::Value(Json::Int64{kHostVideoOnByDefault});
  Json::Value scenario(Json::objectValue);
  scenario["bosses"].append(boss);
  RunClient("7.2.0.0", scenario);
  // Listing boss-1 among the bosses puts no profile in this map. Starting from 0 is what makes the
  // later count of 1 evidence of the fetch.
  ASSERT_EQ(m_pGlobal->GetBossProfileMap().count(W(u"boss-1")), 0u);

  CDuiSettingWnd wnd(W(), W(), HostInfo(), 0);
  wnd.m_bEnablePassword = true;
  // A known passcode set before the switch: finding a different, non-empty one afterwards shows
  // that the choice of user replaced it.
  wnd.m_strMeetingPassword = u"8642";
  bool bHostVideoShown = false;
  std::string strPasscode;
  DuiLib::Automation::RegisterDriver(
      "DUIMainFrame",
      DuiLib::Automation::Script({
          [](CSession& s) { EXPECT_TRUE(s.ChooseComboItem("combo_schedulefor", 1)) << s.Dump(); },
          [&](CSession& s) {
            // Both values are taken while the window is still open, before the next step clicks it
            // away, and are checked once ShowModal has returned.
            bHostVideoShown = s.Query("radiobtn_hostvideoon").bChecked;
            strPasscode = actiontest::U8(W(wnd.m_pEditPwd->GetText().GetData()));
            s.MarkActed();
          },
          [](CSession& s) { EXPECT_TRUE(s.Click("btn_continue")); },
      }));
  EXPECT_EQ(wnd.ShowModal(nullptr), 1u);

  // The fetch went to the client and its answer became the user's profile.
  bool bAsked = false;
  // Other requests may stand before or after this one, so a single match anywhere in the list is
  // enough.
  for (const auto& [nAction, strText] : Received()) {
    bAsked = bAsked || (nAction == 13 && strText.find(";13;boss-1") != std::string::npos);
  }
  EXPECT_TRUE(bAsked);
  EXPECT_EQ(m_pGlobal->GetBossProfileMap().count(W(u"boss-1")), 1u);
  EXPECT_EQ(actiontest::U8(wnd.m_hostInfo.hostId), "boss-1");
  EXPECT_TRUE(bHostVideoShown);
  EXPECT_FALSE(strPasscode.empty());
  EXPECT_NE(strPasscode, "8642");
  W strJson;
  wnd.SaveDataToJson(strJson);
  Json::Value saved;
  ASSERT_TRUE(ParseJsonText(actiontest::U8(strJson), saved));
  EXPECT_TRUE(saved["enableHostVideo"].asBool()) << actiontest::U8(strJson);
}

}  // namespace
}  // namespace schedulefor_client
