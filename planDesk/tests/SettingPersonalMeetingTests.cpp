// The settings window on the personal meeting: built with the personal meeting id in use, it
// fetches that meeting from the meeting client (under the fetch's wait dialog) and shows its
// values; a cancelled fetch changes nothing.

#include <dui/Automation.h>
#include <gtest/gtest.h>
#include <json/json.h>
#include <meetingclient/TestClient.h>
#include <win/prefix.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ActionTestSupport.h"
#include "SettingTestSupport.h"
#include "common/ResourceLoader.h"
#include "settings/DuiSettingWnd.h"

namespace settingpmi {
namespace {

using namespace actiontest;
using DuiLib::Automation::CSession;
using DuiLib::Automation::DriverFn;

class PersonalMeetingSession : public ActionTest {
 protected:
  void SetUp() override {
    ActionTest::SetUp();
    const std::filesystem::path package(KOPRC_PACKAGE);
    ASSERT_TRUE(m_pGlobal->LoadFromFolder(Wide(package.parent_path().string()), u"koprc.dll"));
    m_pGlobal->InitDuiResource();
  }
  // The client holds a meeting with this passcode, whose number becomes the own account's
  // personal meeting id, with the personal meeting id in use by default. With an option word the
  // client answers that meeting's fetch with it.
  void StartWithPersonalMeeting(const Json::Value& scenario = Json::Value(),
                                std::optional<int64_t> options = std::nullopt) {
    RunClient("7.2.0.0", scenario);
    servicetest::CRecorder rec;
    const std::string strPayload = std::string(1, '1') + std::string(13, ';') +
                                   "{\"apptInfo\":{\"subject\":\"My room\",\"startTime\":"
                                   "\"1767225600\",\"duration\":\"30\"},"
                                   "\"setting\":{\"meetingPassword\":\"314159\"}}";
    g_pToviService->SendRequest(kToviRequestMeeting, Wide(strPayload), &rec);
    ASSERT_TRUE(WaitUntil([&] { return !rec.m_got.empty(); }));
    const std::string strAnswer = settingtest::U8(rec.m_got[0].strText);
    m_strPmi = strAnswer.substr(0, strAnswer.find(';'));
    ASSERT_FALSE(m_strPmi.empty());
    if (options) {
      Json::Value played = ReadScenario();
      played["meetingOptions"][m_strPmi] = Json::Int64{*options};
      toviclient::testing::WriteScenario(played);
    }
    settingtest::HostProfileBuilder()
        .Key("isPaidUser", true)
        .Key("roomMeetingId", m_strPmi)
        .Bit("UserOption3Bit8")
        .LoadInto(*m_pGlobal);
  }
  static Json::Value ReadScenario() {
    std::ifstream in(jvxwin::PrefixPath("meetingclient", true) + "/scenario.json");
    Json::Value root;
    EXPECT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &root, nullptr));
    return root;
  }
  static UINT Play(CDuiSettingWnd& wnd, std::vector<DriverFn> vecSteps) {
    vecSteps.push_back([](CSession& s) { s.Close(0); });
    DuiLib::Automation::RegisterDriver("DUIMainFrame", DuiLib::Automation::Script(vecSteps));
    return wnd.ShowModal(nullptr);
  }
  static DriverFn Look(std::function<void(CSession&)> fn) {
    return [fn](CSession& s) {
      fn(s);
      s.MarkActed();
    };
  }
  int FetchRequests() const {
    int n = 0;
    for (const auto& [nAction, strText] : Received()) {
      if (nAction == 4 && strText.find("4;" + m_strPmi + ";") == 0) {
        ++n;
      }
    }
    return n;
  }

  std::string m_strPmi;
};

TEST_F(PersonalMeetingSession, AWindowOnThePersonalMeetingShowsTheFetchedValues) {
  StartWithPersonalMeeting();
  CDuiSettingWnd wnd(W(), W(), HostInfo(), 0);
  ASSERT_TRUE(wnd.IsUsePMI());
  std::string strShown;
  bool bPmiSelected = false;
  Play(wnd, {Look([&](CSession&) {
         strShown = settingtest::U8(W(wnd.m_pEditPwd->GetText().GetData()));
         bPmiSelected = wnd.m_pPersonalMeetingId->IsSelected();
       })});
  EXPECT_EQ(FetchRequests(), 1);
  EXPECT_EQ(settingtest::U8(wnd.m_strMeetingPassword), "314159");
  EXPECT_EQ(strShown, "314159");
  EXPECT_TRUE(bPmiSelected);
  EXPECT_TRUE(wnd.IsUsePMI());
}

TEST_F(PersonalMeetingSession, BeforeInitialisationReasonTwoKeepsTheWindowsPasscodeInTheEdit) {
  StartWithPersonalMeeting();
  CDuiSettingWnd wnd(W(), W(), HostInfo(), 2);
  wnd.m_bEnablePassword = true;
  wnd.m_strMeetingPassword = u"271828";
  std::string strShown;
  Play(wnd, {Look([&](CSession&) {
         // The window is switched to the personal meeting while it is still being set up.
         wnd.m_bWindowInitialized = false;
         wnd.m_strMeetingPassword = u"271828";
         wnd.LoadPMIMeetingSettings();
         strShown = settingtest::U8(W(wnd.m_pEditPwd->GetText().GetData()));
       })});
  EXPECT_EQ(FetchRequests(), 1);
  // The model holds the personal meeting's passcode until the controls are read back.
  EXPECT_EQ(settingtest::U8(wnd.m_strMeetingPassword), "314159");
  EXPECT_EQ(strShown, "271828");
}

// The user changes the personal meeting's passcode and its video; the reminder's link fetches
// the meeting again and shows its own passcode and video, with the focus back on the passcode.
// The personal meeting has both videos on, unlike the window's defaults; the user's host video
// off switches the participants' off too.
TEST_F(PersonalMeetingSession, TheReminderLinkTakesThePersonalMeetingsSettingsBack) {
  // Uses the personal meeting id; no option bit turns a video off.
  constexpr int64_t kOptions = int64_t{1} << 27;
  StartWithPersonalMeeting(Json::Value(), kOptions);
  CDuiSettingWnd wnd(W(), W(), HostInfo(), 0);
  struct Video {
    bool bHostOn = false;
    bool bHostOff = false;
    bool bAttendeeOn = false;
    bool bAttendeeOff = false;
  };
  const auto shown = [](CSession& s) {
    return Video{s.Query("radiobtn_hostvideoon").bChecked,
                 s.Query("radiobtn_hostvideooff").bChecked,
                 s.Query("radiobtn_attendeevideoon").bChecked,
                 s.Query("radiobtn_attendeevideooff").bChecked};
  };
  bool bLinked = false;
  std::string strTyped;
  std::string strBack;
  Video opened;
  Video chosen;
  Video back;
  Play(wnd,
       {Look([&](CSession& s) { opened = shown(s); }),
        [](CSession& s) { EXPECT_TRUE(s.SetText("edit_pwd", "97531")); },
        [](CSession& s) { EXPECT_TRUE(s.Select("radiobtn_hostvideooff")); }, Look([&](CSession& s) {
          ASSERT_NE(wnd.m_pChangeReminder, nullptr);
          EXPECT_EQ(settingtest::U8(W(wnd.m_pChangeReminder->GetTextLabel()->GetText().GetData())),
                    settingtest::U8(LoadResStringEx(5243)));
          strTyped = settingtest::U8(W(wnd.m_pEditPwd->GetText().GetData()));
          chosen = shown(s);
          EXPECT_TRUE(s.Blur("edit_pwd"));
        }),
        [&](CSession& s) { bLinked = s.ClickLink("text_change_reminder"); }, Look([&](CSession& s) {
          EXPECT_EQ(wnd.m_pChangeReminder, nullptr);
          EXPECT_FALSE(wnd.m_pPanelMeetingpasswordChangeReminder->IsVisible());
          strBack = settingtest::U8(W(wnd.m_pEditPwd->GetText().GetData()));
          back = shown(s);
          EXPECT_TRUE(s.Query("edit_pwd").bFocused);
        })});
  EXPECT_TRUE(bLinked);
  // As the window opened, the personal meeting's video was shown, not the defaults.
  EXPECT_TRUE(opened.bHostOn);
  EXPECT_FALSE(opened.bHostOff);
  EXPECT_TRUE(opened.bAttendeeOn);
  EXPECT_FALSE(opened.bAttendeeOff);
  EXPECT_EQ(strTyped, "97531");
  EXPECT_TRUE(chosen.bHostOff);
  EXPECT_TRUE(chosen.bAttendeeOff);
  EXPECT_EQ(strBack, "314159");
  EXPECT_EQ(settingtest::U8(wnd.m_strMeetingPassword), "314159");
  EXPECT_TRUE(back.bHostOn);
  EXPECT_FALSE(back.bHostOff);
  EXPECT_TRUE(back.bAttendeeOn);
  EXPECT_FALSE(back.bAttendeeOff);
  EXPECT_TRUE(wnd.m_bEnableHostVideo);
  EXPECT_TRUE(wnd.m_bEnableParticipantsVideo);
  // Once as the window opened, once for the link.
  EXPECT_EQ(FetchRequests(), 2);
}

TEST_F(PersonalMeetingSession, ACancelledFetchLeavesTheSettingsAsTheyWere) {
  // The client holds its answer far longer than the user waits.
  Json::Value scenario(Json::objectValue);
  scenario["faults"]["4"]["delayMs"] = 60000;
  StartWithPersonalMeeting(scenario);
  const std::string strPmi = m_strPmi;
  DuiLib::Automation::RegisterDriver(
      "#32770/300", DuiLib::Automation::Script({[strPmi](CSession& s) {
        const auto received = [&strPmi] {
          for (const auto& [nAction, strText] : Received()) {
            if (nAction == 4 && strText.find("4;" + strPmi + ";") == 0) {
              return true;
            }
          }
          return false;
        };
        for (int i = 0; i < 3000 && !received(); ++i) {
          s.Wait(20);
        }
        EXPECT_TRUE(received());
        s.Click("2");
      }}));
  CDuiSettingWnd wnd(W(), W(), HostInfo(), 0);
  wnd.m_bEnablePassword = true;
  wnd.m_strMeetingPassword = u"111222";
  std::string strShown;
  Play(wnd, {Look([&](CSession&) {
         strShown = settingtest::U8(W(wnd.m_pEditPwd->GetText().GetData()));
       })});
  EXPECT_EQ(FetchRequests(), 1);
  EXPECT_EQ(settingtest::U8(wnd.m_strMeetingPassword), "111222");
  EXPECT_EQ(strShown, "111222");
}

}  // namespace
}  // namespace settingpmi
