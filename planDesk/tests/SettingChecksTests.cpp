// The checks the scheduler core runs on the settings window, and the window as the core sees it
// through its factory.
#include <dui/Controls.h>

#include "SettingTestSupport.h"
#include "common/PathApi.h"
#include "scheduler/CoreSeams.h"
#include "scheduler/SharedFunctions.h"

using namespace settingtest;

namespace {

class SettingChecksTest : public SettingTest {};

// ---- ApplyWaitingRoomDefault ----

struct WaitingRoomCase {
  // Also becomes the last part of the test's name, so it must be unique and consist of letters,
  // digits or underscores.
  const char* szName;
  std::vector<const char*> vecBits;
  // Decides whether the window gets a meeting key. The existing cases go by the on and off values
  // below, while the new-meeting cases show the account's defaults taking over.
  bool bExisting;
  bool bUsePmi;
  bool bPasswordOn;  // the model's, for an existing meeting
  bool bWaitingRoomOn;
  bool bSignedIn;
  bool bExpected;
};
// Lets a failure print the case's name; without it GoogleTest would dump the bytes of the struct.
std::ostream& operator<<(std::ostream& os, const WaitingRoomCase& c) {
  return os << c.szName;
}

class SettingWaitingRoomTest : public SettingTest,
                               public ::testing::WithParamInterface<WaitingRoomCase> {};

TEST_P(SettingWaitingRoomTest, AtLeastOneSecurityOption) {
  const WaitingRoomCase& c = GetParam();
  Load(HostProfileBuilder().Bits(c.vecBits));
  // A key makes it an existing meeting, an empty string a new one.
  auto wnd = NewWindow(c.bExisting ? W(u"key") : W());
  // Set after the window is made, so these values replace whatever its construction derived from
  // the profile.
  wnd->m_bUsePMI = c.bUsePmi;
  wnd->m_bEnablePassword = c.bPasswordOn;
  wnd->m_bEnableWaitingRoom = c.bWaitingRoomOn;
  wnd->m_bSignedInUsersOnly = c.bSignedIn;
  wnd->ApplyWaitingRoomDefault();
  EXPECT_EQ(wnd->m_bEnableWaitingRoom, c.bExpected);
}

// After the bits the values are: existing, personal ID, passcode on, room on, signed-in only,
// expected room. With the option bit and nothing else on, the room is turned on; a passcode or the
// signed-in rule is enough to leave it off. NewMeetingTakesTheRoomDefault starts with the room on
// and ends with it off, because a new meeting takes the account's default, here a passcode.
INSTANTIATE_TEST_SUITE_P(
    Rules,
    SettingWaitingRoomTest,
    ::testing::Values(WaitingRoomCase{"WithoutTheOptionNothingChanges",
                                      {},
                                      true,
                                      false,
                                      false,
                                      true,
                                      false,
                                      true},
                      WaitingRoomCase{"NothingOnTurnsTheRoomOn",
                                      {"UserOption3Bit47"},
                                      true,
                                      false,
                                      false,
                                      false,
                                      false,
                                      true},
                      WaitingRoomCase{"PasscodeOnKeepsTheRoom",
                                      {"UserOption3Bit47"},
                                      true,
                                      false,
                                      true,
                                      false,
                                      false,
                                      false},
                      WaitingRoomCase{"SignedInKeepsTheRoom",
                                      {"UserOption3Bit47"},
                                      true,
                                      false,
                                      false,
                                      false,
                                      true,
                                      false},
                      WaitingRoomCase{"NewMeetingTakesTheRoomDefault",
                                      {"UserOption3Bit47", "IsPasswordOnByDefault"},
                                      false,
                                      false,
                                      false,
                                      true,
                                      false,
                                      false},
                      WaitingRoomCase{"NewMeetingRoomOnByDefault",
                                      {"UserOption3Bit47", "IsWaitingRoomOnByDefault"},
                                      false,
                                      false,
                                      false,
                                      false,
                                      false,
                                      true},
                      WaitingRoomCase{"LockedRoomStaysOff",
                                      {"UserOption3Bit47", "IsWaitingRoomLocked"},
                                      true,
                                      false,
                                      false,
                                      false,
                                      false,
                                      false},
                      WaitingRoomCase{"LockedRoomOnWithLockedPasscodeAndOption",
                                      {"UserOption3Bit47", "IsWaitingRoomLocked",
                                       "IsPasswordLocked", "UserOption4Bit20"},
                                      true,
                                      false,
                                      false,
                                      false,
                                      false,
                                      true},
                      WaitingRoomCase{
                          "PersonalMeetingPasscodeByJbh",
                          {"UserOption3Bit47", "UserOption2Bit45", "IsJoinBeforeHostOnByDefault"},
                          false,
                          true,
                          false,
                          false,
                          false,
                          false}),
    [](const ::testing::TestParamInfo<WaitingRoomCase>& info) {
      return std::string(info.param.szName);
    });

// ---- CheckPasscodeRequired ----

enum class EBox { Missing, Checked, Unchecked };

// The box has three states because the window's pointer to it can be null: Missing leaves the
// pointer unset, the other two attach a real check box.
struct PasscodeCase {
  const char* szName;
  std::vector<const char*> vecBits;
  bool bUsePmi;
  const char16_t* szPasscode;
  EBox box;
  bool bPasses;
};
std::ostream& operator<<(std::ostream& os, const PasscodeCase& c) {
  return os << c.szName;
}

class SettingPasscodeRequiredTest : public SettingTest,
                                    public ::testing::WithParamInterface<PasscodeCase> {};

// A refusal must come with reason 1, and a pass must leave the caller's reason untouched.
TEST_P(SettingPasscodeRequiredTest, ReasonOneWhenRequired) {
  const PasscodeCase& c = GetParam();
  Load(HostProfileBuilder().Bits(c.vecBits));
  auto wnd = NewWindow();
  wnd->m_bUsePMI = c.bUsePmi;
  wnd->m_strMeetingPassword = c.szPasscode;
  DuiLib::CCheckBoxUI box;
  if (c.box != EBox::Missing) {
    // The state is set before the box is attached to the window.
    box.SetCheck(c.box == EBox::Checked, false);
    wnd->m_pChkPassword = &box;
  }
  // No result uses -1, so finding it afterwards shows that the function did not write to the
  // reason.
  int nReason = -1;
  EXPECT_EQ(wnd->CheckPasscodeRequired(nReason), c.bPasses);
  EXPECT_EQ(nReason, c.bPasses ? -1 : 1);
  // The box is declared after the window and is destroyed first, so the window must not keep a
  // pointer to it.
  wnd->m_pChkPassword = nullptr;
}

// Under the personal meeting default, an empty passcode is refused with the box missing or checked
// and accepted with it unchecked. Where the room is locked off and the security option applies,
// even the unchecked box is refused, unless the signed-in bit is set. Any passcode, such as "123",
// passes, and so does a meeting without the personal ID.
INSTANTIATE_TEST_SUITE_P(
    Rules,
    SettingPasscodeRequiredTest,
    ::testing::Values(
        PasscodeCase{"NotPersonal", {"IsPMIPasswordOnByDefault"}, false, u"", EBox::Missing, true},
        PasscodeCase{"PasscodeGiven",
                     {"IsPMIPasswordOnByDefault"},
                     true,
                     u"123",
                     EBox::Missing,
                     true},
        PasscodeCase{"BoxMissing", {"IsPMIPasswordOnByDefault"}, true, u"", EBox::Missing, false},
        PasscodeCase{"BoxChecked", {"IsPMIPasswordOnByDefault"}, true, u"", EBox::Checked, false},
        PasscodeCase{"BoxUnchecked",
                     {"IsPMIPasswordOnByDefault"},
                     true,
                     u"",
                     EBox::Unchecked,
                     true},
        PasscodeCase{"NoRuleAsksForOne", {}, true, u"", EBox::Missing, true},
        PasscodeCase{"SecurityOptionLockedOff",
                     {"UserOption3Bit47", "IsWaitingRoomLocked", "UserOption4Bit20"},
                     true,
                     u"",
                     EBox::Unchecked,
                     false},
        PasscodeCase{
            "SecurityOptionSignedInOn",
            {"UserOption3Bit47", "IsWaitingRoomLocked", "UserOption4Bit20", "UserOption3Bit28"},
            true,
            u"",
            EBox::Checked,
            true}),
    [](const ::testing::TestParamInfo<PasscodeCase>& info) {
      return std::string(info.param.szName);
    });

// ---- AreRequiredTrackingFieldsSet ----

TEST_F(SettingChecksTest, RequiredTrackingFields) {
  // The value sent for t1 and whether it is required vary; bSet is the expected answer. Only a
  // required field with an empty value makes it false.
  struct Row {
    bool bRequired;
    const char16_t* szValue;
    bool bSet;
  };
  for (const Row& r : {Row{true, u"", false}, Row{true, u"A", true}, Row{false, u"", true}}) {
    // The field t0 is optional and never gets a value, so each row also shows that an empty
    // optional field does no harm.
    Load(HostProfileBuilder()
             .TrackingField("t0", "Other", "", false, "x")
             .TrackingField("t1", "Cost centre", "A^^^B", r.bRequired));
    auto wnd = NewWindow();
    // The value is pasted into the JSON text unescaped, so a row's value must not contain quotes
    // or backslashes. For "A" the text is [{"id":"t1","mtValue":"A"}].
    wnd->LoadTrackingValues(Parse(Wd("[{\"id\":\"t1\",\"mtValue\":\"" + U8(r.szValue) + "\"}]")));
    EXPECT_EQ(wnd->AreRequiredTrackingFieldsSet(), r.bSet);
  }
}

// ---- Through the core's factory ----

class SettingFactoryTest : public SettingTest {
 protected:
  void SetUp() override {
    SettingTest::SetUp();
    // Each setter returns what was installed before. Both are taken before InstallDuiSettingWnd
    // puts its own in place, so TearDown can restore the earlier state for other tests.
    m_oldFactory = SetSettingWndFactory(nullptr);
    m_oldChanged = SetSettingChangedFunc(nullptr);
    InstallDuiSettingWnd();
  }
  void TearDown() override {
    SetSettingWndFactory(m_oldFactory);
    SetSettingChangedFunc(m_oldChanged);
    SettingTest::TearDown();
  }
  SettingWndFactory m_oldFactory;
  SettingChangedFunc m_oldChanged;
};

// With no owner and no meeting JSON, everything saved comes from the profile: its two bits turn up
// as the personal ID and join before host.
TEST_F(SettingFactoryTest, EmptyWindowGivesTheNewMeetingDefaults) {
  Load(HostProfileBuilder().Bit("UserOption3Bit8").Bit("IsJoinBeforeHostOnByDefault"));
  std::unique_ptr<ISettingWnd> wnd = CreateSettingWnd(W(), W(), HostInfo(), 0);
  ASSERT_TRUE(wnd);
  EXPECT_TRUE(wnd->IsUsePMI());
  W strJson;
  wnd->SaveDataToJson(strJson);
  const Json::Value root = Parse(strJson);
  EXPECT_EQ(root["usePMI"], Json::Value(true));
  EXPECT_EQ(root["enableJBH"], Json::Value(true));
  EXPECT_EQ(wnd->ShowModal(nullptr), 0u);
  // The same text on both sides is no change, while any saved settings against an empty text are
  // one.
  EXPECT_FALSE(IsSettingChanged(strJson, strJson));
  EXPECT_TRUE(IsSettingChanged(strJson, W()));
}

// Follows the core's order when no window is shown: make the object, load the meeting into it,
// apply the waiting room rule, then read everything back. The account asks for a passcode by
// default, which decides the last checks on the saved JSON.
TEST_F(SettingFactoryTest, CommitWithThePreferenceOff) {
  SetShowSettingFlag(false);
  Load(HostProfileBuilder().Bit("UserOption3Bit47").Bit("IsPasswordOnByDefault"));
  std::unique_ptr<ISettingWnd> wnd = CreateSettingWnd(u"owner@example.com", W(), HostInfo(), 0);
  wnd->SetInvitationLanguage(u"de");
  wnd->GetDataFromJson(u"{\"enableHostVideo\":true,\"muteOnEntry\":true}", false);
  wnd->LoadSavedSettings();
  wnd->LoadAlternateHosts(u"[]");
  wnd->LoadApptInfo(u"{\"duration\":\"30\",\"recurrence\":false}");
  wnd->ApplyWaitingRoomDefault();
  // End code 1 without a window: the core reads everything back.
  W strOption = u"x";
  wnd->GetNewMeetingIdOptionText(strOption);
  EXPECT_TRUE(strOption.IsEmpty());
  // Writes the defaults file that the end of the test reads back.
  wnd->SaveDefaultSetting();
  W strJson;
  wnd->SaveDataToJson(strJson);
  EXPECT_EQ(wnd->GetInvitationLanguage(), W(u"de"));
  int nReason = -1;
  // Passes, and the saved JSON below shows the passcode that was there without anyone typing one.
  EXPECT_TRUE(wnd->CheckPasscodeRequired(nReason));
  EXPECT_TRUE(wnd->AreRequiredTrackingFieldsSet());
  const Json::Value root = Parse(strJson);
  EXPECT_EQ(root["language"], Json::Value("de"));
  // The meeting JSON's choices are over the account's defaults.
  EXPECT_EQ(root["enableHostVideo"], Json::Value(true));
  EXPECT_EQ(root["muteOnEntry"], Json::Value(true));
  // The passcode was generated while the window was made, and the waiting room stays off.
  EXPECT_EQ(root["meetingPassword"].asString().size(), 6u);
  // The waiting room option is on, but the generated passcode already counts as a security option,
  // so the rule has no need to turn the room on.
  EXPECT_EQ(root["enableWaitingRoom"], Json::Value(false));

  char16_t szPath[MAX_PATH] = {0};
  // Without a path there is no file to read, so the test stops here.
  ASSERT_NE(GetPluginAppDataPath(u"defaultSetting.json", szPath), 0);
  Json::Value defaults;
  ASSERT_TRUE(ParseJsonTextW(ReadTextFileToString(szPath), defaults));
  // The language went into the saved defaults too, and not only into this meeting's JSON.
  EXPECT_EQ(defaults["language"], Json::Value("de"));
}

}  // namespace
