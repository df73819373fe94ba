#pragma once
// Test support for whole sessions with the settings window: the window built from the packaged
// layout on a temporary prefix, played by the driver from its opening to its end code, with the
// announcer recorded and the registry values and setting JSON read afterwards.

#include <UIlib.h>
#include <strbank/strbank.h>
#include <win/prefix.h>
#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "SettingTestSupport.h"
#include "common/RegSettings.h"
#include "scheduler/CoreSeams.h"

namespace settingsession {

using namespace settingtest;
using DuiLib::Automation::CSession;
using DuiLib::Automation::DriverFn;

class CSessionAnnouncer : public IAccNotifyCenter {
 public:
  void AccNotify(const W& strText, bool bTopmost) override {
    m_vecTexts.push_back(U8(strText));
    m_vecTopmost.push_back(bTopmost);
  }
  void AccUninitNotification() override {}
  std::vector<std::string> m_vecTexts;
  std::vector<bool> m_vecTopmost;
};

class SettingSession : public SettingTest {
 protected:
  void SetUp() override {
    SettingTest::SetUp();
    jvxwin::UseVirtualClock(true);
    DuiLib::Automation::ClearDrivers();
    const std::filesystem::path package(KOPRC_PACKAGE);
    ASSERT_TRUE(m_pGlobal->LoadFromFolder(Wd(package.parent_path().string()), u"koprc.dll"));
    m_pGlobal->InitDuiResource();
    ASSERT_NE(0, StrbankStartup(m_pGlobal->GetResDll(), 5000));
    AccNotifyCenterStatics statics;
    statics.GetInstance = [this]() -> IAccNotifyCenter* { return &m_announcer; };
    statics.HasInstance = [] { return true; };
    statics.DestroyInstance = [] {};
    m_oldStatics = SetAccNotifyCenterStatics(statics);
  }
  void TearDown() override {
    SetAccNotifyCenterStatics(m_oldStatics);
    DuiLib::Automation::ClearDrivers();
    SettingTest::TearDown();
    jvxwin::UseVirtualClock(false);
  }
  // A host profile of a paid account.
  static HostProfileBuilder Host() {
    HostProfileBuilder b;
    b.Key("isPaidUser", true);
    return b;
  }
  // A paid account with every option its profile can turn on, but those that take options
  // away (computer audio only, no personal meeting id row, the locks).
  static HostProfileBuilder Rich() {
    HostProfileBuilder b = Host();
    b.Pstn();
    const uint64_t kAll = ~uint64_t{0};
    b.Word(1, kAll).Word(2, kAll).Word(3, kAll).Word(5, kAll).Word(6, kAll).Word(7, kAll);
    b.Word(8, kAll).Word(9, kAll).Word(10, kAll);
    for (const char* szOff : {"UserOption1Bit25", "UserOption3Bit39", "UserOption5Bit20",
                              "UserOption2Bit31", "UserOption8Bit37"}) {
      b.Bit(szOff, false);
    }
    b.Auth("auth-1", "Company sign-in", 1, true, "example.com")
        .SignedInUsersFeature()
        .Template("tpl-1", "Board meeting", 0)
        .SummaryPrivilege(1, true)
        .SummaryPrivilege(2, false)
        .QueryPrivilege(1, true)
        .WaitingRoomOption("w1", true)
        .WaitingRoomOption("w2", false)
        .TrackingField("t1", "Cost centre", "A^^^B", true, "A")
        .TrackingField("t2", "Region", "North^^^South", false);
    return b;
  }
  // The rich account without end-to-end encryption or private mode, so that the waiting room's
  // new flow and the assistant's options show.
  static HostProfileBuilder RichOpen() {
    HostProfileBuilder b = Rich();
    b.Bit("UserOption3Bit57", false).Bit("UserOption6Bit42", false);
    return b;
  }
  // The rich account's occurrence of a recurring meeting, every option the profile can lock
  // locked.
  static HostProfileBuilder RichLockedOccurrence() {
    HostProfileBuilder b = Rich();
    b.Bit("UserOption6Bit23");
    for (const char* szLock :
         {"IsAllowDenyRegionLocked", "IsAudioOptionLocked", "IsAudioWatermarkLocked",
          "IsAutoRecordingLocked", "IsHostVideoLocked", "IsJoinBeforeHostLocked",
          "IsMeetingToPublicEventLocked", "IsModerateUnmuteLocked", "IsMuteOnEntryLocked",
          "IsParticipantsVideoLocked", "IsPasswordLocked", "IsUsePMILocked",
          "IsWaitingRoomLocked"}) {
      b.Bit(szLock);
    }
    return b;
  }
  static HostProfileBuilder Tsp(const char* szChoice) {
    HostProfileBuilder b = Host();
    b.Pstn().TspAccounts(2).Key("tspServiceProvider", "Conf").Key("tspSupportHybirdAudio", true);
    if (szChoice) {
      b.Bit(szChoice);
    }
    return b;
  }

  // Loads the profile as a basic (unpaid) account: the paid flag comes with the protobuf message.
  void LoadBasic(HostProfileBuilder builder) {
    Json::Value root;
    ASSERT_TRUE(ParseJsonTextW(builder.Proto().Text(), root));
    pb::UserProfile message;
    const std::optional<std::string> bytes =
        jvxtest::schema::Base64Decode(root["proto"].asString());
    ASSERT_TRUE(bytes && message.ParseFromString(*bytes));
    message.set_value10(1);
    root["proto"] = jvxtest::schema::ToBase64(message);
    m_pGlobal->UpdateProfile(Wd(WriteCompactJson(root)));
  }
  // Runs the window modally through the steps; a session that ends without closing the window
  // is closed with the close box (code 0).
  static UINT Play(CDuiSettingWnd& wnd, std::vector<DriverFn> vecSteps) {
    vecSteps.push_back([](CSession& s) { s.Close(0); });
    DuiLib::Automation::RegisterDriver("DUIMainFrame", DuiLib::Automation::Script(vecSteps));
    return wnd.ShowModal(nullptr);
  }
  // A step that only looks (or sets up what the layout or profile cannot).
  static DriverFn Look(std::function<void(CSession&)> fn) {
    return [fn](CSession& s) {
      fn(s);
      s.MarkActed();
    };
  }
  static DriverFn Click(const char* szName) {
    return [szName](CSession& s) { EXPECT_TRUE(s.Click(szName)) << szName; };
  }
  static std::optional<DWORD> Value(const char16_t* szName) {
    DWORD dw = 0;
    if (!RegReadDWORD(HKEY_CURRENT_USER, kKey, szName, &dw)) {
      return std::nullopt;
    }
    return dw;
  }
  // The setting JSON the core reads back.
  static Json::Value Saved(CDuiSettingWnd& wnd) {
    W strJson;
    wnd.SaveDataToJson(strJson);
    return Parse(strJson);
  }

  CSessionAnnouncer m_announcer;
  AccNotifyCenterStatics m_oldStatics;
};

}  // namespace settingsession
