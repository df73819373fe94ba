// The global state's answers from the profile, the installed client and the registry.

#include <schema/SchemaSamples.h>
#include <win/prefix.h>

#include "TestSupport.h"
#include "common/ProcessIdentity.h"
#include "common/RegSettings.h"
#include "meetingclient/TestClient.h"

using W = Jvx::CStringT<char16_t>;
namespace sch = jvxtest::schema;

namespace calbridgetest {
namespace {

// Sets the two sources the answers depend on: the version of the installed client and the options
// of the parsed profile. A test may call either helper again to replace what the earlier call set.
class ProfileQuestionsTest : public GlobalStateTest {
 protected:
  void InstallClient(const char* szVersion) {
    toviclient::CInstallOptions options;
    options.strProgram = CALBRIDGE_TEST_LAUNCHER;
    options.strClientVersion = szVersion;
    ASSERT_TRUE(toviclient::testing::InstallSignedClient(options).bOk);
  }
  // Starts from the sample profile and replaces both options and the whole feature list. A
  // negative nOps1 leaves "ops1" out, which differs from an entry whose value is 0. The result
  // takes the usual way in, as base64 within JSON.
  void LoadProfile(int64_t llOption6, int64_t llOption7, int nOps1) {
    sch::pb::UserProfile p = sch::SampleProfile();
    p.set_useroption6(llOption6);
    p.set_useroption7(llOption7);
    p.clear_featurescontroloptions();
    if (nOps1 >= 0) {
      auto* option = p.add_featurescontroloptions();
      option->set_name("ops1");
      option->set_value2(nOps1);
    }
    const std::string strProfile = "{\"proto\":\"" + sch::ToBase64(p) + "\"}";
    ASSERT_TRUE(m_pGlobal->GetUserProfile(W())->Parse(W(Wide(strProfile).c_str())));
  }
};

// Bit 23 of option 6 is the switch. Each condition is taken away once: first the client is
// missing, at the end the bit.
TEST_F(ProfileQuestionsTest, RecurrenceNeedsTheSwitchAndAClientThatSupportsIt) {
  LoadProfile(int64_t{1} << 23, 0, -1);
  EXPECT_FALSE(m_pGlobal->IsSupportToviRecurrence());  // no client installed
  InstallClient("5.10.0.100");
  EXPECT_TRUE(m_pGlobal->IsSupportToviRecurrence());
  LoadProfile(0, 0, -1);
  EXPECT_FALSE(m_pGlobal->IsSupportToviRecurrence());
}

TEST_F(ProfileQuestionsTest, PreScheduleFollowsTheClientsVersion) {
  InstallClient("6.4.4.0");
  EXPECT_FALSE(m_pGlobal->IsClientSupportPreSchedule());
  InstallClient("6.4.5.0");
  EXPECT_TRUE(m_pGlobal->IsClientSupportPreSchedule());
}

TEST_F(ProfileQuestionsTest, MeetingsWithoutEndTimeNeedOps1Bit13AndOption7Bit38) {
  // The third case has no "ops1" entry at all, the second has one without bit 13.
  struct Case {
    int64_t llOption7;
    int nOps1;
    bool bEnabled;
  } kCases[] = {{int64_t{1} << 38, 1 << 13, true},
                {int64_t{1} << 38, 0, false},
                {int64_t{1} << 38, -1, false},
                {0, 1 << 13, false}};
  for (const Case& c : kCases) {
    LoadProfile(0, c.llOption7, c.nOps1);
    EXPECT_EQ(m_pGlobal->IsEnableMeetingNoEndTime(), c.bEnabled) << c.llOption7 << " " << c.nOps1;
  }
}

TEST_F(ProfileQuestionsTest, RegistrySwitchesOfTheInvitation) {
  EXPECT_FALSE(m_pGlobal->IsForcePlaintext());
  EXPECT_FALSE(calbridge::GetPutInvitationAtTheTop());
  // The value 2 shows that the switch is not tied to 1.
  ASSERT_TRUE(RegWriteDWORD(HKEY_CURRENT_USER, PluginRegistryKey(), u"putInvitationAtTheTop", 2));
  EXPECT_TRUE(calbridge::GetPutInvitationAtTheTop());
  // The machine's value is written by an elevated administrator, in the 32-bit view only.
  jvxwin::SetSettingBool("isAdmin", true);
  jvxwin::SetSettingInt("elevationType", 2);
  // The identity is cached, so the settings above take effect after a reset. The reset at the end
  // keeps this identity from later tests.
  ResetProcessIdentityCache();
  HKEY hKey = RegCreateKeyAll(HKEY_LOCAL_MACHINE, PluginRegistryKey(), KEY_WOW64_32KEY);
  ASSERT_NE(hKey, nullptr);
  RegCloseKey(hKey);
  ASSERT_TRUE(RegWriteDWORD(HKEY_LOCAL_MACHINE, PluginRegistryKey(), u"forcePlaintext", 1,
                            KEY_WOW64_32KEY));
  EXPECT_TRUE(m_pGlobal->IsForcePlaintext());
  ASSERT_TRUE(RegWriteDWORD(HKEY_LOCAL_MACHINE, PluginRegistryKey(), u"forcePlaintext", 0,
                            KEY_WOW64_32KEY));
  EXPECT_FALSE(m_pGlobal->IsForcePlaintext());
  ResetProcessIdentityCache();
}

}  // namespace
}  // namespace calbridgetest
