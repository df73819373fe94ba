// The capability-and-option predicates: each needs its bit of the meeting client's capability
// word and, where it has one, its option of the host profile.
#include "SettingTestSupport.h"
#include "common/RegSettings.h"

using namespace settingtest;

namespace {

// One row of the table below. The predicate is held as a pointer to member, so a single test body
// can run against each of them.
struct PredicateCase {
  const char* szName;
  bool (CDuiSettingWnd::*pfn)();
  // Index of the bit, counted from 0, not a mask; Ask shifts a 64-bit one by it, so it must stay
  // within 0 to 63.
  int nCapBit;
  const char* szOption;  // null: the capability alone
};
// GoogleTest prints a failing parameter through this operator, so the message names the predicate.
std::ostream& operator<<(std::ostream& os, const PredicateCase& c) {
  return os << c.szName;
}

class SettingPredicateTest : public SettingTest,
                             public ::testing::WithParamInterface<PredicateCase> {
 protected:
  // Builds a new profile, capability word and window on each call, so several calls in one test do
  // not depend on each other. For a row with a null option, bOption has no effect.
  bool Ask(bool bCap, bool bOption) {
    const PredicateCase& c = GetParam();
    HostProfileBuilder builder;
    if (c.szOption && bOption) {
      builder.Bit(c.szOption);
    }
    Load(builder);
    // Clears just the row's bit and leaves the others set, so a predicate that tests the wrong bit
    // still answers true and fails the test. For bit 12 the word is 0xFFFFFFFFFFFFEFFF. The 64-bit
    // type matters because the table goes up to bit 48.
    SetCaps(bCap ? ~uint64_t{0} : ~(uint64_t{1} << c.nCapBit));
    auto wnd = NewWindow();
    return ((*wnd).*(c.pfn))();
  }
};

TEST_P(SettingPredicateTest, CapabilityAndOption) {
  EXPECT_TRUE(Ask(true, true));
  EXPECT_FALSE(Ask(false, true));
  // Without an option, Ask(true, false) sets up the same state as Ask(true, true), so expecting
  // false would contradict the first check.
  if (GetParam().szOption) {
    EXPECT_FALSE(Ask(true, false));
  }
}

// The global state is dropped only after the window exists. Predicates with an option must then
// answer false, while those on the capability alone must still answer true.
TEST_P(SettingPredicateTest, FalseWithoutTheGlobalState) {
  SetCaps(~uint64_t{0});
  auto wnd = NewWindow();
  m_pGlobal.reset();
  if (GetParam().szOption) {
    EXPECT_FALSE(((*wnd).*(GetParam().pfn))());
  } else {
    EXPECT_TRUE(((*wnd).*(GetParam().pfn))());
  }
}

// Turns the function name into both the row's text and its member pointer, so the two cannot drift
// apart.
#define ROW(fn, bit, option)              \
  PredicateCase {                         \
#fn, &CDuiSettingWnd::fn, bit, option \
  }

INSTANTIATE_TEST_SUITE_P(
    Table,
    SettingPredicateTest,
    ::testing::Values(ROW(ClientSupportsMuteOnEntry, 12, nullptr),
                      ROW(ClientSupportsAlternateHosts, 13, nullptr),
                      ROW(IsAlternateHostSupported, 13, "UserOption5Bit2"),
                      ROW(IsPublicEventSupported, 15, "UserOption3Bit3"),
                      ROW(IsAudioWatermarkSupported, 16, "UserOption3Bit7"),
                      ROW(ClientSupportsCapability18, 18, nullptr),
                      ROW(ClientSupportsInvitationLanguage, 19, nullptr),
                      ROW(IsJbhTimeSupported, 21, "UserOption3Bit27"),
                      ROW(IsAdditionalDCRegionsSupported, 25, "UserOption3Bit37"),
                      ROW(IsUnmuteAllSupported, 26, "UserOption3Bit49"),
                      ROW(IsE2eeSupported, 27, "UserOption3Bit57"),
                      ROW(ClientSupportsCapability29, 29, nullptr),
                      ROW(IsMeetingQASupported, 37, "UserOption6Bit7"),
                      ROW(IsWatermarkSupported, 38, "UserOption3Bit41"),
                      ROW(IsModerateUnmuteSupported, 39, "UserOption8Bit37"),
                      ROW(IsAutoMeetingQuerySupported, 41, "UserOption7Bit18"),
                      ROW(IsMeetingCMCSupported, 42, "UserOption6Bit6"),
                      ROW(IsCapability43OptionSupported, 43, "UserOption6Bit42"),
                      ROW(IsCapability45OptionSupported, 45, "UserOption9Bit14"),
                      ROW(IsMeetingQueryAllowedInPrivateMode, 47, "UserOption10Bit6"),
                      ROW(IsMeetingSummaryAllowedInPrivateMode, 47, "UserOption10Bit5"),
                      ROW(ClientSupportsCapability48, 48, nullptr)),
    [](const ::testing::TestParamInfo<PredicateCase>& info) {
      // GoogleTest needs unique names of letters, digits and underscores here, so a predicate can
      // have only one row.
      return std::string(info.param.szName);
    });

#undef ROW

TEST_F(SettingTest, SignedInUsersNeedTheProtobufFeature) {
  Load(HostProfileBuilder().Proto().SignedInUsersFeature());
  EXPECT_TRUE(NewWindow()->IsSignedInUsersSupported());
  Load(HostProfileBuilder().Proto().SignedInUsersFeature(false));
  EXPECT_FALSE(NewWindow()->IsSignedInUsersSupported());
}

TEST_F(SettingTest, ControlPredicatesTakeTheirMissingControlBranch) {
  Load(HostProfileBuilder());
  auto wnd = NewWindow();
  wnd->m_bEnableJBH = true;
  EXPECT_TRUE(wnd->IsJbhChecked());
  EXPECT_FALSE(wnd->IsJbhTimeEnable());
  EXPECT_TRUE(wnd->IsMeetingCMCAllowedWithPMI());
  EXPECT_TRUE(wnd->IsMeetingCMCAllowedWithPMIAndJBH());
  EXPECT_FALSE(wnd->IsStoredAuthOptionReplaced());
}

TEST_F(SettingTest, UsePmiFromTheRegistry) {
  Load(HostProfileBuilder());
  EXPECT_FALSE(NewWindow()->IsUsePMI());
  ASSERT_TRUE(RegWriteDWORD(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tovi\\OutlookPlugin", u"usePMI", 1));
  EXPECT_TRUE(NewWindow()->IsUsePMI());
  // An existing meeting keeps its own choice, and an account without the personal meeting id
  // never uses it.
  EXPECT_FALSE(NewWindow(u"key")->IsUsePMI());
  // usePMI is still 1 at this point, so the false below comes from the profile bit and not from
  // the registry.
  Load(HostProfileBuilder().Bit("UserOption3Bit39"));
  EXPECT_FALSE(NewWindow()->IsUsePMI());
}

}  // namespace
