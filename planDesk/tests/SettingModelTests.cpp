// The settings window's model: construction, the host-profile defaults, and the setting JSON
// it reads and writes.
#include <strbank/strbank.h>
#include <win/prefix.h>
#include <win/utf.h>

#include <filesystem>

#include "SettingTestSupport.h"
#include "common/RegSettings.h"
#include "common/ResourceLoader.h"
#include "scheduler/SharedFunctions.h"

using namespace settingtest;

namespace {

class SettingModelTest : public SettingTest {};

// ---- Construction ----

TEST_F(SettingModelTest, RegistryFlagsTakeTheirDefaultsWhenUnset) {
  // An empty profile and no registry values: what the window shows here is its own fallback for
  // the three flags, read while it is constructed.
  Load(HostProfileBuilder());
  auto wnd = NewWindow();
  EXPECT_TRUE(wnd->m_bShowDurationWarning);
  EXPECT_FALSE(wnd->m_bWarning5280Closed);
  EXPECT_TRUE(wnd->m_bShowUsingWebSettingWarning);
  EXPECT_EQ(W(wnd->GetWindowClassName()), W(u"DUIMainFrame"));
}

TEST_F(SettingModelTest, RegistryFlagsFollowTheValuesSet) {
  Load(HostProfileBuilder());
  // The values do not all read the same way. Zero turns the duration warning off, a non-zero value
  // such as 3 marks the 5280 warning as closed, and 1 for showUsingWebSettingWarning hides that
  // warning. They have to be in place before NewWindow.
  ASSERT_TRUE(RegWriteDWORD(HKEY_CURRENT_USER, kKey, u"warning_5151", 0));
  ASSERT_TRUE(RegWriteDWORD(HKEY_CURRENT_USER, kKey, u"warning_5280", 3));
  ASSERT_TRUE(RegWriteDWORD(HKEY_CURRENT_USER, kKey, u"showUsingWebSettingWarning", 1));
  auto wnd = NewWindow();
  EXPECT_FALSE(wnd->m_bShowDurationWarning);
  EXPECT_TRUE(wnd->m_bWarning5280Closed);
  EXPECT_FALSE(wnd->m_bShowUsingWebSettingWarning);
}

TEST_F(SettingModelTest, ShowModalAnswersThatNoWindowCouldBeMade) {
  Load(HostProfileBuilder());
  // With no parent and no window made, the call comes back at once with 0 instead of entering a
  // modal loop.
  EXPECT_EQ(NewWindow()->ShowModal(nullptr), 0u);
}

struct LanguageCase {
  int64_t nUiLanguage;
  const char16_t* szCode;
};
std::ostream& operator<<(std::ostream& os, const LanguageCase& c) {
  return os << c.nUiLanguage << " " << jvxwin::Utf16ToUtf8(c.szCode);
}

class SettingLanguageTest : public SettingTest,
                            public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(SettingLanguageTest, DefaultCodeFollowsTheUiLanguage) {
  // The window works out its default code at construction, so the setting has to be written first.
  // A later change would not be seen by this check.
  ASSERT_TRUE(jvxwin::SetSettingInt("uiLanguage", GetParam().nUiLanguage));
  Load(HostProfileBuilder());
  auto wnd = NewWindow();
  // The invitation language has not been chosen yet, so it starts as the default code. The next
  // test shows when it departs from it.
  EXPECT_EQ(wnd->GetDefaultLanguage(), W(GetParam().szCode));
  EXPECT_EQ(wnd->GetInvitationLanguage(), W(GetParam().szCode));
  // Position in this list matters, not just content. The size and two fixed places, index 2 and
  // the last index 15, catch an entry that is added, dropped or moved.
  ASSERT_EQ(wnd->GetLanguageList().size(), 16u);
  EXPECT_EQ(wnd->GetLanguageList()[2].second, W(u"zh-TW"));
  EXPECT_EQ(wnd->GetLanguageList()[15].second, W(u"sv"));
}

// The rows show that a language family is not enough. 2052 and 1028 are both Chinese, yet only the
// first gives a Chinese code and the second falls back to "en". German of Germany (0x0407) and of
// Austria (0x0C07) share "de", and 1046, Brazilian Portuguese, gives "pt-pt".
INSTANTIATE_TEST_SUITE_P(Languages,
                         SettingLanguageTest,
                         ::testing::Values(LanguageCase{2052, u"zh-CN"},
                                           LanguageCase{1028, u"en"},
                                           LanguageCase{1046, u"pt-pt"},
                                           LanguageCase{0x0407, u"de"},
                                           LanguageCase{0x0C07, u"de"},
                                           LanguageCase{0x0409, u"en"}));

TEST_F(SettingModelTest, InvitationLanguageKeepsItsOwnForAnEmptyCode) {
  Load(HostProfileBuilder());
  auto wnd = NewWindow();
  wnd->SetInvitationLanguage(u"ja");
  // An empty code means that no choice was given. It must leave "ja" in place and not fall back to
  // the default "en".
  wnd->SetInvitationLanguage(W());
  EXPECT_EQ(wnd->GetInvitationLanguage(), W(u"ja"));
}

// ---- Host-profile defaults ----

TEST_F(SettingModelTest, LaterAudioRuleWins) {
  // Each profile sets two audio bits that ask for different options, and the result is the one of
  // the later rule. Construction starts the option at 2, so 0 and 1 both prove that a rule was
  // applied.
  Load(HostProfileBuilder().Bit("UserOption1Bit35").Bit("UserOption1Bit22"));
  EXPECT_EQ(NewWindow()->m_nAudioOption, 0);
  Load(HostProfileBuilder().Bit("UserOption1Bit35").Bit("UserOption2Bit54"));
  EXPECT_EQ(NewWindow()->m_nAudioOption, 1);
  // With dial-in accounts the same two bits are set, but the result is read from the separate TSP
  // option. It starts at 1 and ends at 3.
  Load(HostProfileBuilder().Bit("UserOption1Bit35").TspAccounts(2).Bit("UserOption2Bit54"));
  auto wnd = NewWindow();
  EXPECT_TRUE(wnd->m_bEnableTSP);
  EXPECT_EQ(wnd->m_nTspAccountCount, 2);
  EXPECT_EQ(wnd->m_nTspAudioOption, 3);
}

TEST_F(SettingModelTest, PreferenceOffGeneratesAPasscodeUnlessThePersonalMeetingIsUsed) {
  // The three parts change one condition at a time. A passcode of six characters is made when the
  // preference is off and the personal meeting is not used. Either using the personal meeting or
  // turning the preference on leaves it empty.
  SetShowSettingFlag(false);
  Load(HostProfileBuilder().Bit("IsPasswordOnByDefault"));
  auto wnd = NewWindow();
  EXPECT_TRUE(wnd->m_bEnablePassword);
  EXPECT_EQ(wnd->m_strMeetingPassword.GetLength(), 6u);

  Load(HostProfileBuilder().Bit("IsPasswordOnByDefault").Bit("UserOption3Bit8"));
  auto pmi = NewWindow();
  EXPECT_TRUE(pmi->m_bUsePMI);
  EXPECT_TRUE(pmi->m_strMeetingPassword.IsEmpty());

  SetShowSettingFlag(true);
  Load(HostProfileBuilder().Bit("IsPasswordOnByDefault"));
  EXPECT_TRUE(NewWindow()->m_strMeetingPassword.IsEmpty());
}

TEST_F(SettingModelTest, LaterDefaultPrivilegeIsChosen) {
  // The second argument marks a privilege as default. Going through 4, 7 and 9, the default 7
  // replaces the earlier default 4, and 9 is passed over because it is not one. Stopping at the
  // first default would give 4.
  Load(HostProfileBuilder()
           .SummaryPrivilege(4, true)
           .SummaryPrivilege(7, true)
           .SummaryPrivilege(9, false)
           .QueryPrivilege(2, true));
  auto wnd = NewWindow();
  EXPECT_EQ(wnd->m_nMeetingSummaryPrivilegeId, 7);
  EXPECT_EQ(wnd->m_nMeetingQueryPrivilegeId, 2);
}

TEST_F(SettingModelTest, ScheduleForHostWithoutDefaultAuthKeepsTheAuth) {
  Load(HostProfileBuilder().Auth("a1", "Company", 1, true, "example.com"));
  auto wnd = NewWindow();
  ASSERT_EQ(wnd->m_meetingAuth.authId, W(u"a1"));
  // The boss has one sign-in method, which is not marked as default. It enters the list but cannot
  // replace the chosen one.
  AddBoss(u"boss", HostProfileBuilder().Auth("b1", "Other", 1, false));
  wnd->m_hostInfo.hostId = u"boss";
  wnd->InitDataWithProfile(true);
  EXPECT_EQ(wnd->m_meetingAuth.authId, W(u"a1"));
  // The list is replaced and not extended: with the methods of both users it would hold two
  // entries.
  EXPECT_EQ(wnd->m_vecMeetingAuths.size(), 1u);
}

TEST_F(SettingModelTest, NoGlobalStateLeavesTheConstructionValues) {
  // The global state goes away before the window is built, so no profile can be read and the
  // members keep what the constructor gave them.
  m_pGlobal.reset();
  auto wnd = NewWindow();
  EXPECT_EQ(wnd->m_nAudioOption, 2);
  EXPECT_EQ(wnd->m_nTspAudioOption, 1);
  EXPECT_EQ(wnd->m_nTemplateComboIndex, -1);
  // A recognisable text in the output shows that saving leaves it untouched. An empty result or
  // "{}" would be a change, and a caller could take it for real settings.
  W out = u"previous";
  wnd->SaveDataToJson(out);
  EXPECT_EQ(out, W(u"previous"));
  wnd->FormatSettings2JsonStr(out);
  EXPECT_EQ(out, W(u"previous"));
  // The check answers true without giving a reason, so -1 has to survive the call. A caller cannot
  // rely on the reason being set whenever the answer is true.
  int nReason = -1;
  EXPECT_TRUE(wnd->CheckPasscodeRequired(nReason));
  EXPECT_EQ(nReason, -1);
}

// ---- The setting JSON: golden texts ----

TEST_F(SettingModelTest, GoldenSettingJsonOfAPlainProfile) {
  SetCaps(0);
  // Both settings differ from what an empty profile gives, host video off and 5 minutes, so the
  // text shows that profile values reach the JSON.
  Load(HostProfileBuilder().Bit("IsHostVideoOnByDefault").Key("defaultJbhTime", 10));
  W out;
  NewWindow()->SaveDataToJson(out);
  // The whole text is compared, so an added key, a changed default or another number format fails
  // here. Keys come out sorted by character code, capitals first, which keeps the text stable
  // whatever the order of writing.
  EXPECT_EQ(U8(out),
            "{\"CMCSupportUserType\":0,\"RegionPolicy\":{\"regionCodes\":[],\"regionType\":1},"
            "\"addJoinUrlToLocation\":true,\"additionalDCRegions\":[],\"audioOption\":2,"
            "\"enableAllowDenyJoinMeetingRegion\":"
            "false,\"enableAltHostLuanchPoll\":false,\"enableAutoMeetingQuery\":false,"
            "\"enableAutoMeetingSummary\":false,\"enableE2ee\":false,\"enableFocusMode\":false,"
            "\"enableHostDisableParticipantsVideo\":false,\"enableHostReduceAudioBitRate\":false,"
            "\"enableHostVideo\":true,\"enableJBH\":false,\"enableMeetingCMC\":false,"
            "\"enableModerateUnmute\":false,\"enableNewWaitingRoom\":false,"
            "\"enableParticipantsVideo\":false,\"enablePrivateMode\":false,"
            "\"enableRegionCustomization\":false,\"enableUnmuteAll\":false,"
            "\"enableWaitingRoom\":false,\"isSupportMeetingCMC\":false,\"jbhPriorTime\":10,"
            "\"language\":\"en\",\"meetingPassword\":\"\",\"meetingTemplate\":{\"templateId\":"
            "\"\",\"templateName\":\"\",\"templateType\":0},\"supportNewWaitingRoomJoinFlow\":"
            "false,\"supportWaitingRoom\":true,\"useDefaultWaitingRoomOption\":true,\"usePMI\":"
            "false,\"waitingRoomScheduleType\":1}\n");
}

TEST_F(SettingModelTest, GoldenSettingJsonOfAProtobufProfile) {
  // The capability bits are joined in 64 bits, because bit 48 would be lost in a 32-bit value.
  SetCaps((uint64_t{1} << 13) | (uint64_t{1} << 22) | (uint64_t{1} << 14) | (uint64_t{1} << 48));
  Load(HostProfileBuilder()
           .TspAccounts(2)
           .SignedInUsersFeature()
           .Bit("UserOption3Bit28")
           .Key("isSupportMeetingSummaryTemplate", true)
           .Auth("a1", "Company", 1, true, "example.com")
           .TrackingField("t1", "Cost centre", "A^^^B", true, "A")
           .Template("tpl-1", "Weekly", 2));
  auto wnd = NewWindow();
  // Values set on the window after construction stand for the user's input. The template in the
  // profile is merely offered and not chosen, so its id stays empty in the saved text.
  wnd->m_vecAlternateHosts = {u"alt@example.com"};
  wnd->m_strMeetingPassword = u"Secret12";
  wnd->m_bEnablePassword = true;
  W out;
  wnd->SaveDataToJson(out);
  // Compared with the plain profile, tspAudioOption stands in place of audioOption, and the keys
  // for sign-in, tracking fields, alternate hosts and the summary template are added because their
  // conditions hold.
  EXPECT_EQ(U8(out),
            "{\"CMCSupportUserType\":0,\"RegionPolicy\":{\"regionCodes\":[],\"regionType\":1},"
            "\"addJoinUrlToLocation\":true,\"additionalDCRegions\":[],\"alternateHosts\":["
            "\"alt@example.com\"],"
            "\"enableAllowDenyJoinMeetingRegion\":false,\"enableAltHostLuanchPoll\":false,"
            "\"enableAutoMeetingQuery\":false,\"enableAutoMeetingSummary\":false,\"enableE2ee\":"
            "false,\"enableFocusMode\":false,\"enableHostDisableParticipantsVideo\":false,"
            "\"enableHostReduceAudioBitRate\":false,\"enableHostVideo\":false,\"enableJBH\":"
            "false,\"enableMeetingCMC\":false,\"enableModerateUnmute\":false,"
            "\"enableNewWaitingRoom\":false,\"enableParticipantsVideo\":false,"
            "\"enablePrivateMode\":false,\"enableRegionCustomization\":false,\"enableUnmuteAll\":"
            "false,\"enableWaitingRoom\":false,\"isSignedInUsersMeetingOn\":true,"
            "\"isSupportMeetingCMC\":false,\"jbhPriorTime\":5,\"language\":\"en\","
            "\"meetingAuth\":{\"authDomain\":\"example.com\",\"authId\":\"a1\",\"authName\":"
            "\"Company\",\"authType\":1},\"meetingPassword\":\"Secret12\","
            "\"meetingSummaryTemplateId\":\"mst_default\",\"meetingTemplate\":{\"templateId\":"
            "\"\",\"templateName\":\"\",\"templateType\":0},\"supportNewWaitingRoomJoinFlow\":"
            "false,\"supportWaitingRoom\":true,\"trackingFields\":[{\"id\":\"t1\",\"mtValue\":"
            "\"A\",\"required\":true,\"trackingField\":\"Cost centre\",\"trackingValue\":"
            "\"A^^^B\"}],\"tspAudioOption\":1,\"useDefaultWaitingRoomOption\":true,\"usePMI\":"
            "false,\"waitingRoomScheduleType\":1}\n");
}

// ---- The setting JSON: the conditions of its keys ----

struct KeyCase {
  const char* szName;
  // A null function means that the step is left out: the profile stays empty here, and the window
  // stays as constructed in the next member.
  std::function<void(HostProfileBuilder&)> profile;
  std::function<void(CDuiSettingWnd&)> model;
  const char* szMeetingJson;  // read first, when not null
  const char* szKey;
  bool bPresent;
  // A null value checks just that the key is there.
  const char* szValue;  // compact JSON of the value, when present and not null
};
std::ostream& operator<<(std::ostream& os, const KeyCase& c) {
  return os << c.szName;
}

class SettingKeyTest : public SettingTest, public ::testing::WithParamInterface<KeyCase> {};

// The order of the steps decides what a case proves. The profile is loaded first, the meeting JSON
// is read over it, and the model change comes last, so it overrides both before saving.
TEST_P(SettingKeyTest, KeyWrittenOrRemoved) {
  const KeyCase& c = GetParam();
  HostProfileBuilder builder;
  if (c.profile) {
    c.profile(builder);
  }
  Load(builder);
  auto wnd = NewWindow(u"meeting-key");
  if (c.szMeetingJson) {
    wnd->GetDataFromJson(Wd(c.szMeetingJson), false);
  }
  if (c.model) {
    c.model(*wnd);
  }
  W out;
  wnd->SaveDataToJson(out);
  const Json::Value root = Parse(out);
  // Presence is asserted first, so the value is not compared when the key is on the wrong side.
  // Reading a missing key with [] would add a null member.
  ASSERT_EQ(root.isMember(c.szKey), c.bPresent) << U8(out);
  if (c.bPresent && c.szValue) {
    std::string strValue = WriteCompactJson(root[c.szKey]);
    // The writer ends its text with a line feed, as the golden texts show. Without removing it,
    // "1\n" would be compared with "1".
    strValue.pop_back();
    EXPECT_EQ(strValue, c.szValue);
  }
}

// Rows that bring a meeting JSON show that saving starts from the JSON read before. A key found
// there is taken out when its condition fails, so audioOption 1 disappears once there is a TSP
// account. The names at the end become test names and have to be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Conditions,
    SettingKeyTest,
    ::testing::Values(
        KeyCase{"TspRemovesAParsedAudioOption", [](HostProfileBuilder& b) { b.TspAccounts(1); },
                nullptr, "{\"audioOption\":1}", "audioOption", false, nullptr},
        KeyCase{"TspWritesItsOption", [](HostProfileBuilder& b) { b.TspAccounts(1); }, nullptr,
                "{\"audioOption\":1}", "tspAudioOption", true, "1"},
        KeyCase{"NoTspRemovesAParsedTspOption", nullptr, nullptr, "{\"tspAudioOption\":4}",
                "tspAudioOption", false, nullptr},
        KeyCase{"PrivilegeZeroNotWritten", nullptr,
                [](CDuiSettingWnd& w) { w.m_nMeetingSummaryPrivilegeId = 0; }, nullptr,
                "meetingSummaryPrivilegeId", false, nullptr},
        KeyCase{"PrivilegeMinusOneNotWritten", nullptr,
                [](CDuiSettingWnd& w) { w.m_nMeetingQueryPrivilegeId = -1; }, nullptr,
                "meetingQueryPrivilegeId", false, nullptr},
        KeyCase{"PrivilegeWritten", nullptr,
                [](CDuiSettingWnd& w) { w.m_nMeetingQueryPrivilegeId = 3; }, nullptr,
                "meetingQueryPrivilegeId", true, "3"},
        KeyCase{"SummaryTemplateRemovedWithoutSupport", nullptr, nullptr,
                "{\"meetingSummaryTemplateId\":\"old\"}", "meetingSummaryTemplateId", false,
                nullptr},
        KeyCase{"ScheduleForRemovedWhenEmpty", nullptr,
                [](CDuiSettingWnd& w) { w.m_hostInfo.email.clear(); }, "{\"scheduleFor\":\"\"}",
                "scheduleFor", false, nullptr},
        KeyCase{"ScheduleForWritten", nullptr,
                [](CDuiSettingWnd& w) { w.m_hostInfo.email = u"boss@example.com"; }, nullptr,
                "scheduleFor", true, "\"boss@example.com\""},
        KeyCase{"MeetingAuthNeedsSignedInOn",
                [](HostProfileBuilder& b) {
                  // The profile has a default sign-in method, so everything needed for meetingAuth
                  // is present. The switch turned off below is then the single reason for the
                  // missing key.
                  b.Proto().SignedInUsersFeature().Auth("a1", "Company", 1, true);
                },
                [](CDuiSettingWnd& w) { w.m_bSignedInUsersOnly = false; }, nullptr, "meetingAuth",
                false, nullptr},
        KeyCase{"MeetingAuthNeedsAType",
                [](HostProfileBuilder& b) { b.Proto().SignedInUsersFeature(); },
                [](CDuiSettingWnd& w) {
                  // The switch is on here, and the type -1, which stands for no method, keeps the
                  // key out. This separates the second condition from the first.
                  w.m_bSignedInUsersOnly = true;
                  w.m_meetingAuth.authType = -1;
                },
                nullptr, "meetingAuth", false, nullptr},
        KeyCase{"MeetingAuthWritten",
                [](HostProfileBuilder& b) { b.Proto().SignedInUsersFeature(); },
                [](CDuiSettingWnd& w) {
                  w.m_bSignedInUsersOnly = true;
                  w.m_meetingAuth.authId = u"x";
                  w.m_meetingAuth.authType = 2;
                },
                nullptr, "meetingAuth", true,
                "{\"authDomain\":\"\",\"authId\":\"x\",\"authName\":\"\",\"authType\":2}"},
        KeyCase{"WaitingRoomOptionKeepsItsOtherMembers", nullptr, nullptr,
                "{\"waitingRoomUserOption\":{\"id\":\"old\",\"label\":\"L\"}}",
                "waitingRoomUserOption", true, "{\"id\":\"old\",\"label\":\"L\"}"},
        KeyCase{"WaitingRoomOptionIdReplaced", nullptr,
                [](CDuiSettingWnd& w) { w.m_strWaitingRoomUserOptionId = u"new"; },
                "{\"waitingRoomUserOption\":{\"id\":\"old\",\"label\":\"L\"}}",
                "waitingRoomUserOption", true, "{\"id\":\"new\",\"label\":\"L\"}"},
        KeyCase{"EmptyPasscodeWhenOff", nullptr,
                [](CDuiSettingWnd& w) {
                  // The passcode stays in the window while the option is off. Saving must write an
                  // empty text and not the leftover 123456.
                  w.m_bEnablePassword = false;
                  w.m_strMeetingPassword = u"123456";
                },
                nullptr, "meetingPassword", true, "\"\""},
        KeyCase{"ThirdPartyAudioOnlyForOption3", nullptr,
                [](CDuiSettingWnd& w) { w.m_nAudioOption = 3; }, nullptr, "thirdPartyAudio", true,
                "\"\""}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.szName); });

// ---- Reading a meeting JSON ----

TEST_F(SettingModelTest, WithoutHostIdTheSignedInUsersLocksApply) {
  // Host video is locked and on by default, so the false in the first JSON is ignored.
  // Participants' video has no lock, and its true is taken from the same text.
  Load(HostProfileBuilder().Bit("IsHostVideoLocked").Bit("IsHostVideoOnByDefault"));
  AddBoss(u"boss", HostProfileBuilder());
  auto wnd = NewWindow(u"key");
  wnd->GetDataFromJson(u"{\"enableHostVideo\":false,\"enableParticipantsVideo\":true}", false);
  EXPECT_TRUE(wnd->m_bEnableHostVideo);
  EXPECT_TRUE(wnd->m_bEnableParticipantsVideo);
  // The boss's profile has no lock: its meeting JSON is taken.
  wnd->GetDataFromJson(u"{\"hostId\":\"boss\",\"enableHostVideo\":false}", false);
  EXPECT_FALSE(wnd->m_bEnableHostVideo);
}

struct TspCase {
  int nValue;
  int nExpected;
};
std::ostream& operator<<(std::ostream& os, const TspCase& c) {
  return os << c.nValue;
}

class SettingTspTest : public SettingTest, public ::testing::WithParamInterface<TspCase> {};

TEST_P(SettingTspTest, LockedAudioWithTwoAccountsTakesOnlyTheAccountChoices) {
  // The JSON tries to change both audio options while the lock is on. audioOption is refused and
  // stays 2, whereas tspAudioOption accepts the values that choose an account.
  Load(HostProfileBuilder().TspAccounts(2).Bit("IsAudioOptionLocked"));
  auto wnd = NewWindow(u"key");
  ASSERT_EQ(wnd->m_nTspAudioOption, 1);
  wnd->GetDataFromJson(
      Wd("{\"tspAudioOption\":" + std::to_string(GetParam().nValue) + ",\"audioOption\":0}"),
      false);
  EXPECT_EQ(wnd->m_nTspAudioOption, GetParam().nExpected);
  EXPECT_EQ(wnd->m_nAudioOption, 2);
}

// From a start of 1, the values 2 and 5 are taken. The values 3 and 0 choose no account and leave
// 1 in place.
INSTANTIATE_TEST_SUITE_P(
    Values,
    SettingTspTest,
    ::testing::Values(TspCase{2, 2}, TspCase{3, 1}, TspCase{0, 1}, TspCase{5, 5}));

TEST_F(SettingModelTest, WaitingRoomScheduleTypeReadsAnyOtherValueAsTwo) {
  Load(HostProfileBuilder().Key("isSupportNewWaitingRoomJoinFlow", true));
  // Only 1 is read as 1, and other numbers, 0 included, become 2. The first pair names the type,
  // and the braces after it follow that type.
  for (const auto& [nValue, nExpected] : {std::pair{5, 2}, {1, 1}, {0, 2}, {2, 2}}) {
    // A fresh window for each value keeps the result of one pass from passing as the result of the
    // next.
    auto wnd = NewWindow(u"key");
    wnd->GetDataFromJson(Wd("{\"waitingRoomScheduleType\":" + std::to_string(nValue) + "}"), false);
    EXPECT_EQ(wnd->m_nWaitingRoomScheduleType, nExpected) << nValue;
  }
}

TEST_F(SettingModelTest, EmptyPasscodeWithThePasscodeLockedOn) {
  Load(HostProfileBuilder().Bit("IsPasswordLocked").Bit("IsPasswordOnByDefault"));
  auto wnd = NewWindow(u"key");
  // An empty passcode normally means that the option is off. Under the lock the option stays on
  // with no text, a state that callers must be ready for.
  wnd->GetDataFromJson(u"{\"meetingPassword\":\"\"}", false);
  EXPECT_TRUE(wnd->m_bEnablePassword);
  EXPECT_TRUE(wnd->m_strMeetingPassword.IsEmpty());
  W out;
  wnd->SaveDataToJson(out);
  // The key is written as an empty string. A missing key would read as null, which is not equal to
  // the empty string.
  EXPECT_EQ(Parse(out)["meetingPassword"], Json::Value(""));
}

TEST_F(SettingModelTest, ExistingMeetingPasscodeIsTaken) {
  Load(HostProfileBuilder());
  auto wnd = NewWindow(u"key");
  wnd->GetDataFromJson(u"{\"meetingPassword\":\"abc123\"}", false);
  // The profile does not ask for a passcode, so the option is on because the meeting brought one.
  EXPECT_TRUE(wnd->m_bEnablePassword);
  EXPECT_EQ(wnd->m_strMeetingPassword, W(u"abc123"));
}

TEST_F(SettingModelTest, BadTextsChangeNothing) {
  Load(HostProfileBuilder());
  auto wnd = NewWindow(u"key");
  // The starting values differ from the defaults, which are host video off and "en". A bad text
  // that reset the window would therefore show up as a change.
  wnd->GetDataFromJson(u"{\"enableHostVideo\":true,\"language\":\"fr\"}", false);
  W before;
  wnd->SaveDataToJson(before);
  // The texts cover nothing at all, valid JSON that is not an object, and an object that is cut
  // off. The last must not be applied in part.
  for (const char16_t* szText :
       {u"", u"[1,2,3]", u"\"text\"", u"42", u"{\"enableHostVideo\":", u"null"}) {
    wnd->GetDataFromJson(szText, false);
    W after;
    wnd->SaveDataToJson(after);
    EXPECT_EQ(after, before) << U8(W(szText));
  }
}

TEST_F(SettingModelTest, WronglyTypedValuesAreSkipped) {
  Load(HostProfileBuilder());
  auto wnd = NewWindow(u"key");
  // Every value has the wrong kind or cannot be held. The 1e300 values are numbers but lie outside
  // the int range, where jsoncpp's asInt throws, so a check for a number alone is not enough.
  wnd->GetDataFromJson(
      u"{\"enableHostVideo\":\"yes\",\"audioOption\":\"1\",\"usePMI\":1,"
      u"\"meetingAuth\":[1],\"isSignedInUsersMeetingOn\":\"on\",\"RegionPolicy\":5,"
      u"\"availableDialinCountry\":[],\"alternateHosts\":{\"a\":1},\"trackingFields\":\"x\","
      u"\"waitingRoomUserOption\":\"id\",\"meetingTemplate\":[],\"enableE2ee\":{},"
      u"\"jbhPriorTime\":1e300,\"CMCSupportUserType\":1e300,\"language\":7}",
      false);
  EXPECT_FALSE(wnd->m_bEnableHostVideo);
  EXPECT_EQ(wnd->m_nAudioOption, 2);
  // The number 1 is not accepted as true: a flag has to be a JSON boolean.
  EXPECT_FALSE(wnd->m_bUsePMI);
  EXPECT_FALSE(wnd->m_bSignedInUsersOnly);
  EXPECT_EQ(wnd->m_nJbhPriorTime, 5);
  EXPECT_EQ(wnd->m_strLanguage, W(u"en"));
  EXPECT_TRUE(wnd->m_vecAlternateHosts.empty());
  // Writing over the odd values still gives the right kinds.
  W out;
  wnd->SaveDataToJson(out);
  const Json::Value root = Parse(out);
  EXPECT_TRUE(root["RegionPolicy"].isObject());
  // The meeting JSON had an object under this key. Although there are no hosts, the key is
  // rewritten as an array and the object does not survive.
  EXPECT_TRUE(root["alternateHosts"].isArray());
}

TEST_F(SettingModelTest, AppointmentValuesAndTheOccurrence) {
  Load(HostProfileBuilder());
  auto wnd = NewWindow();
  wnd->LoadApptInfo(
      u"{\"duration\":\"90 min\",\"recurrence\":true,\"originalStartTime\":1700000000,"
      u"\"recurrenceType\":2}");
  // The duration is read from the number at the start of the text, so "90 min" gives 90. The
  // non-zero original start time is what makes the appointment an occurrence.
  EXPECT_EQ(wnd->m_nDuration, 90);
  EXPECT_TRUE(wnd->m_bRecurrence);
  EXPECT_TRUE(wnd->m_bOccurrence);
  EXPECT_EQ(wnd->m_nRecurrenceType, 2);
  // A duration given as a number and a recurrence given as text are of the wrong kind and leave 90
  // and true standing. The start time 0 is valid and ends the occurrence, so the text is applied
  // key by key.
  wnd->LoadApptInfo(u"{\"duration\":30,\"recurrence\":\"no\",\"originalStartTime\":0}");
  EXPECT_EQ(wnd->m_nDuration, 90);
  EXPECT_TRUE(wnd->m_bRecurrence);
  EXPECT_FALSE(wnd->m_bOccurrence);
  EXPECT_FALSE(wnd->m_bLockOccurrenceOrException);
}

TEST_F(SettingModelTest, AlternateHostCandidates) {
  Load(HostProfileBuilder());
  auto wnd = NewWindow();
  wnd->LoadAlternateHosts(
      u"[{\"displayName\":\"Ann\",\"email\":\"ann@x.com\"},{\"displayName\":\"\",\"email\":"
      u"\"b@x.com\"},{\"email\":\"c@x.com\"},7,{\"displayName\":\"Dee\",\"email\":\"d@x.com\"}]");
  // Two of the five elements count. The empty name, the missing name and the plain 7 are each
  // skipped without stopping the rest, since Dee comes after them.
  ASSERT_EQ(wnd->m_vecAlternateHostCandidates.size(), 2u);
  // The address is compared without regard to case. An address that is not a candidate comes back
  // unchanged, so the caller has a text to show either way.
  EXPECT_EQ(wnd->GetAlternateHostDisplayName(u"ANN@x.com"), W(u"Ann"));
  EXPECT_EQ(wnd->GetAlternateHostDisplayName(u"z@x.com"), W(u"z@x.com"));
  // A text that is not an array empties the list. The candidates of the call before do not remain.
  wnd->LoadAlternateHosts(u"{\"displayName\":\"Ann\"}");
  EXPECT_TRUE(wnd->m_vecAlternateHostCandidates.empty());
}

TEST_F(SettingModelTest, TemplateToCheckWhenTheTemplateIsGone) {
  Load(HostProfileBuilder().Template("tpl-1", "Weekly", 2).Template("tpl-2", "Daily", 1));
  auto wnd = NewWindow(u"key");
  // The id is written in capitals while the profile has it in small letters, so finding it needs a
  // comparison without case.
  wnd->GetDataFromJson(
      u"{\"meetingTemplate\":{\"templateId\":\"TPL-2\",\"templateName\":\"Daily\","
      u"\"templateType\":1}}",
      false);
  // The index counts combo entries and not templates: the two templates alone would give 0 or 1,
  // and the entries ahead of them are included.
  EXPECT_EQ(wnd->m_nTemplateComboIndex, 4);
  W name;
  EXPECT_FALSE(wnd->GetMeetingTemplateToCheck(name));
  wnd->GetDataFromJson(u"{\"meetingTemplate\":{\"templateId\":\"gone\",\"templateName\":\"Old\"}}",
                       false);
  // The template is no longer in the profile, so there is something to check, and the name from
  // the meeting JSON is the one left to show.
  EXPECT_TRUE(wnd->GetMeetingTemplateToCheck(name));
  EXPECT_EQ(name, W(u"Old"));
  wnd->ClearMeetingTemplate();
  EXPECT_FALSE(wnd->GetMeetingTemplateToCheck(name));
  // Clearing ends the check and also empties the output, which still held "Old" from the call
  // before.
  EXPECT_TRUE(name.IsEmpty());
}

}  // namespace

namespace {

// ---- Texts of the resource library ----

class SettingResourceTest : public SettingTest {
 protected:
  void SetUp() override {
    SettingTest::SetUp();
    const std::filesystem::path package(KOPRC_PACKAGE);
    // The base SetUp has to run first, since it makes m_pGlobal. The library is then loaded from
    // the folder of the package, and the string bank starts last because it needs the loaded
    // module. A failed ASSERT here skips the test body.
    ASSERT_TRUE(m_pGlobal->LoadFromFolder(Wd(package.parent_path().string()), u"koprc.dll"));
    ASSERT_NE(0, StrbankStartup(m_pGlobal->GetModule(), 5000));
  }
};

TEST_F(SettingResourceTest, CountryNamesWithTheNameOfTaiwanByProfile) {
  for (bool bTaiwanZh : {true, false}) {
    Load(HostProfileBuilder().Key("isTaiWanZH", bTaiwanZh));
    auto wnd = NewWindow();
    // The name is chosen by the profile flag: 5199 with it, 5198 without. Each pass loads its
    // profile before it builds the window, which fills its maps at construction.
    EXPECT_EQ(wnd->m_mapCountryCodeToName[u"TW"], LoadResStringEx(bTaiwanZh ? 5199 : 5198));
    // Two texts that both failed to load would be equal as well, so the comparison above needs
    // this check beside it.
    EXPECT_FALSE(wnd->m_mapCountryCodeToName[u"TW"].IsEmpty());
    EXPECT_EQ(wnd->m_mapCountryCodeToName[u"DE"], W(u"Germany"));
    EXPECT_EQ(wnd->m_mapCountryNameToCode[u"R\u00e9union"], W(u"RE"));
    // Equal sizes mean that the names are distinct. Two countries with one name would share an
    // entry in the map by name, and one code could no longer be found.
    EXPECT_EQ(wnd->m_mapCountryNameToCode.size(), wnd->m_mapCountryCodeToName.size());
  }
}

TEST_F(SettingResourceTest, LanguageNamesComeFromTheLibrary) {
  Load(HostProfileBuilder());
  auto wnd = NewWindow();
  // A name that the library does not have would come back empty, and the message then tells which
  // code it belongs to.
  for (const auto& [strName, strCode] : wnd->GetLanguageList()) {
    EXPECT_FALSE(strName.IsEmpty()) << U8(strCode);
  }
  EXPECT_EQ(wnd->GetLanguageList()[6].first, W(u"Deutsch"));
}

}  // namespace

namespace {

TEST_F(SettingModelTest, HostFromTheOwnerAndFromTheMeetingJson) {
  Load(HostProfileBuilder().ScheduleFor("boss", "boss@example.com", "999"));
  // The first argument names the owner of the appointment by e-mail. The constructor looks the
  // address up among the users in the profile and takes over the id "boss" before any meeting JSON
  // is read.
  auto wnd =
      std::make_unique<CDuiSettingWnd>(u"[{\"smtp\":\"boss@example.com\"}]", W(), HostInfo(), 0);
  ASSERT_TRUE(wnd->m_bHasScheduleForUsers);
  EXPECT_EQ(wnd->m_hostInfo.hostId, W(u"boss"));

  auto other = NewWindow();
  // A new meeting names its host by e-mail in scheduleFor. The lookup ignores case and fills in
  // the id and the personal meeting id, which is also the one shown.
  other->GetDataFromJson(u"{\"scheduleFor\":\"BOSS@example.com\"}", false);
  EXPECT_EQ(other->m_hostInfo.hostId, W(u"boss"));
  EXPECT_EQ(other->m_hostInfo.pmi, W(u"999"));
  EXPECT_EQ(other->m_strHostPmiShown, W(u"999"));

  auto existing = NewWindow(u"key");
  // Here the lookup goes the other way: the id in the meeting JSON leads to the e-mail.
  existing->GetDataFromJson(u"{\"hostId\":\"boss\"}", false);
  EXPECT_EQ(existing->m_hostInfo.email, W(u"boss@example.com"));
  EXPECT_EQ(existing->m_hostInfo.hostId, W(u"boss"));
  // Without a host e-mail the shown id is the profile's own.
  existing->GetDataFromJson(u"{}", false);
  // A JSON without a host resets the one set just before, so the meeting belongs to the signed-in
  // user again. Keeping "boss" would carry one meeting's host over to the next.
  EXPECT_TRUE(existing->m_hostInfo.hostId.IsEmpty());
  EXPECT_EQ(existing->m_strHostPmiShown, W(u"1234567890"));
}

}  // namespace
