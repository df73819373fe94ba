// The global state with the scripted scheduling server: loading it, the profile bridge, the user
// configuration, the profile copy and the boss setting.

#include <gmock/gmock.h>
#include <schema/SchemaSamples.h>

#include <string>
#include <tuple>

#include <win/utf.h>
#include "TestSupport.h"
#include "bridge/ToviUserProfileProxy.h"
#include "common/JsonText.h"
#include "common/PathApi.h"
#include "jvxtest/Files.h"
#include "meetingclient/TestClient.h"

using calbridge::CGlobalInfo;
using calbridge::CUserProfile;
using W = Jvx::CStringT<char16_t>;
namespace sch = jvxtest::schema;

namespace calbridgetest {
namespace {

// strExtra goes in right after the closing quote of "proto", so it must bring its own leading
// comma, as in ,"supportFeatureOptions":8.
std::string ProfileJson(const sch::pb::UserProfile& profile, const std::string& strExtra = "") {
  return "{\"proto\":\"" + sch::ToBase64(profile) + "\"" + strExtra + "}";
}

// A value10 of 2 is what makes this profile count as paid; the test that sets it to 1 expects an
// unpaid user.
sch::pb::UserProfile PaidProfile() {
  sch::pb::UserProfile p = sch::SampleProfile();
  p.set_id("user-42");
  p.set_vanityurl("https://tovi.com/my/dana");
  p.set_value10(2);
  return p;
}

// The version is set before Init because the custom info is composed while the profile object is
// being initialised.
TEST_F(GlobalStateTest, InitLoadsPlanDeskBesideTheModuleAndAdvisesTheProfileObject) {
  m_pGlobal->SetOutlookVersion(u"16.0.1234");
  m_pGlobal->Init();
  ASSERT_NE(m_pGlobal->GetPlanDeskModule(), nullptr);
  ASSERT_NE(m_pGlobal->GetProfileProxy(), nullptr);
  EXPECT_TRUE(m_pGlobal->GetProfileProxy()->HasProfileObject());
  // The sink is advised before the object's own Init, so nothing it reports from Init on can be
  // missed.
  EXPECT_EQ(m_pFake->Calls(), "Advise,Init");
  EXPECT_EQ(m_pFake->CustomInfo(), u"{\"customer\":\"outlook\",\"version\":\"16.0.1234\"}\n");
  EXPECT_EQ(m_pFake->SinkHeld(), 1);
}

TEST_F(GlobalStateTest, CustomInfoWithoutGlobalStateHasOnlyTheCustomer) {
  // The pointer is cleared only around the call and then put back; without a global state there is
  // no version to add, so the key is left out altogether.
  calbridge::g_Global = nullptr;
  EXPECT_EQ(std::u16string(calbridge::ComposeCustomInfo().c_str()),
            u"{\"customer\":\"outlook\"}\n");
  calbridge::g_Global = m_pGlobal;
}

TEST_F(GlobalStateTest, RefreshPassesSilentAndReloads) {
  m_pGlobal->Init();
  m_pFake->SetUserConfig(UserConfig(ProfileJson(PaidProfile()), ""));
  EXPECT_TRUE(m_pGlobal->RefreshUserConfig());
  // VARIANT_TRUE is -1, so this also catches a plain C++ true passed on as 1.
  EXPECT_EQ(m_pFake->LastSilent(), static_cast<int>(VARIANT_TRUE));
  EXPECT_EQ(std::u16string(m_pGlobal->GetUserProfile(W())->GetUserId().c_str()), u"user-42");
  // A start that fails must come back as false from the refresh, even though a configuration was
  // loaded before.
  m_pFake->SetStartGetResult(E_FAIL);
  EXPECT_FALSE(m_pGlobal->RefreshUserConfig());
}

// The sink has to be taken off while the object is still held. CanUnloadNow returning S_OK
// afterwards shows that no reference into the planDesk module is left.
TEST_F(GlobalStateTest, UninitUnadvisesBeforeReleasingAndLetsThePlanDeskUnload) {
  m_pGlobal->Init();
  m_pGlobal->Uninit();
  EXPECT_EQ(m_pFake->Calls(), "Advise,Init,UnAdvise,Release");
  EXPECT_EQ(m_pGlobal->GetProfileProxy(), nullptr);
  EXPECT_EQ(m_pFake->CanUnloadNow(), S_OK);
}

TEST_F(GlobalStateTest, DestroyingTheStateLetsGoOfTheProfileObjectFirst) {
  m_pGlobal->Init();
  // There is no Uninit call here, so the destructor itself must unadvise and release in the same
  // order. Both pointers are cleared afterwards because they would otherwise point at freed
  // memory.
  delete m_pGlobal;
  m_pGlobal = nullptr;
  calbridge::g_Global = nullptr;
  EXPECT_EQ(m_pFake->Calls(), "Advise,Init,UnAdvise,Release");
  EXPECT_EQ(m_pFake->CanUnloadNow(), S_OK);
}

TEST_F(GlobalStateTest, DataInitGivesTheProfileCopyAndThePacAccounts) {
  m_pGlobal->Init();
  m_pFake->SetUserConfig(UserConfig(ProfileJson(PaidProfile()), sch::SamplePacResponseText()));
  m_pGlobal->DataInit();
  CUserProfile* p = m_pGlobal->GetUserProfile(W());
  EXPECT_EQ(std::u16string(p->GetUserId().c_str()), u"user-42");
  EXPECT_EQ(std::u16string(p->GetVanityUrl().c_str()), u"https://tovi.com/my/dana");
  EXPECT_TRUE(p->IsPaidUser());
  EXPECT_TRUE(m_pGlobal->HasPacAccount(0));
  EXPECT_TRUE(m_pGlobal->HasPacAccount(1));
  // The sample reply answers for 0 and 1 only, so 2 shows that a number without an account gives
  // false.
  EXPECT_FALSE(m_pGlobal->HasPacAccount(2));
  EXPECT_GT(m_pGlobal->GetTimeZoneCount(), 0u);
}

// Callers may hold the raw list pointer, so repeating the same text must not rebuild the list
// under them. A text that cannot be parsed drops the list, and the getter then gives null instead
// of the old accounts.
TEST_F(GlobalStateTest, TheSamePacTextKeepsTheSameListObject) {
  const W strPac(Wide(sch::SamplePacResponseText()).c_str());
  m_pGlobal->UpdatePacInfo(strPac);
  CPacAccountList* pFirst = m_pGlobal->GetPacAccountList();
  ASSERT_NE(pFirst, nullptr);
  m_pGlobal->UpdatePacInfo(strPac);
  EXPECT_EQ(m_pGlobal->GetPacAccountList(), pFirst);
  m_pGlobal->UpdatePacInfo(W(u"not base64 of a reply"));
  EXPECT_EQ(m_pGlobal->GetPacAccountList(), nullptr);
}

TEST_F(GlobalStateTest, AnAccountWithoutInvitationTextIsNoPacAccount) {
  sch::pb::Response response = sch::SamplePacResponse();
  // Only the first account loses its text. The second must still answer to 1, so dropping an
  // account does not move the others down.
  response.mutable_pacinfo()->mutable_accounts(0)->clear_invitationemail();
  m_pGlobal->Init();
  m_pFake->SetUserConfig(UserConfig(ProfileJson(PaidProfile()), sch::ToBase64(response)));
  EXPECT_FALSE(m_pGlobal->HasPacAccount(0));
  EXPECT_TRUE(m_pGlobal->HasPacAccount(1));
}

TEST_F(GlobalStateTest, WithoutALoadablePlanDeskTheGettersAreEmpty) {
  // A proxy whose profile object could not be made: the add-in's module gives no planDesk.
  jvxwin::CComObject<calbridge::CToviUserProfileProxy>* pProxy = nullptr;
  ASSERT_EQ(jvxwin::CComObject<calbridge::CToviUserProfileProxy>::CreateInstance(&pProxy), S_OK);
  // CreateInstance hands back an object with a reference count of zero. This reference keeps it
  // alive through Init and Uninit, and the Release below destroys it.
  pProxy->AddRef();
  // The global state is hidden only while the proxy initialises, so the proxy finds no module to
  // create its profile object from. The getters then run with the state back in place and must
  // still be empty.
  calbridge::g_Global = nullptr;
  pProxy->Init();
  calbridge::g_Global = m_pGlobal;
  EXPECT_FALSE(pProxy->HasProfileObject());
  EXPECT_TRUE(pProxy->GetUserConfig().IsEmpty());
  EXPECT_TRUE(pProxy->GetBossSetting().IsEmpty());
  EXPECT_FALSE(pProxy->StartGet(false));
  pProxy->Uninit();
  pProxy->Release();
  void* pv = nullptr;
  // With a null module the function fails and leaves the out pointer null.
  EXPECT_EQ(
      calbridge::CreatePlanDeskObject(nullptr, CLSID_ToviUserProfile, IID_IToviUserProfile, &pv),
      E_FAIL);
  EXPECT_EQ(pv, nullptr);
}

// The option words set bit 32 (4294967296), bit 14 (16384) and bit 18 (262144). With them set,
// flags 2 and 3 are expected false and flag 4 true. The second boss has no option words, so the
// true must come from the first, while id and URL come from the last.
TEST_F(GlobalStateTest, TwoBossesKeepTheSecondsIdAndUrlAndTheFirstsFlags) {
  m_pGlobal->Init();
  m_pFake->SetBossSetting(
      u"{\"bosses\":[{\"hostId\":\"boss-1\",\"vanityUrl\":\"u1\",\"userOption2\":4294967296,"
      u"\"userOption3\":16384,\"userOption4\":262144},{\"hostId\":\"boss-2\",\"vanityUrl\":\"u2\"}]"
      u"}");
  m_pGlobal->LoadBossSetting();
  EXPECT_EQ(std::u16string(m_pGlobal->GetBossHostId().c_str()), u"boss-2");
  EXPECT_EQ(std::u16string(m_pGlobal->GetBossVanityUrl().c_str()), u"u2");
  EXPECT_FALSE(m_pGlobal->GetBossUserOption2Flag());
  EXPECT_FALSE(m_pGlobal->GetBossUserOption3Flag());
  EXPECT_TRUE(m_pGlobal->GetBossUserOption4Flag());
  // Without "bosses" the values stay; a wrong type counts as absent.
  m_pFake->SetBossSetting(u"{\"other\":1}");
  m_pGlobal->LoadBossSetting();
  EXPECT_EQ(std::u16string(m_pGlobal->GetBossHostId().c_str()), u"boss-2");
  // The id is a number and the option word a string here, so both are passed over and the values
  // from the first load remain.
  m_pFake->SetBossSetting(u"{\"bosses\":[{\"hostId\":7,\"userOption4\":\"x\"}]}");
  m_pGlobal->LoadBossSetting();
  EXPECT_EQ(std::u16string(m_pGlobal->GetBossHostId().c_str()), u"boss-2");
  EXPECT_TRUE(m_pGlobal->GetBossUserOption4Flag());
}

// The steps build on one another: an unpaid profile is loaded first so that each later reset can
// be told from a value that was simply never set.
TEST_F(GlobalStateTest, ProfileWithoutProtoResetsTheWordsAndKeepsPaid) {
  CUserProfile* p = m_pGlobal->GetUserProfile(W());
  sch::pb::UserProfile unpaid = PaidProfile();
  unpaid.set_value10(1);
  unpaid.set_useroption3(5);
  // The 8 sets bit 3 of the feature options, which is checked through its own getter.
  ASSERT_TRUE(p->Parse(W(Wide(ProfileJson(unpaid, ",\"supportFeatureOptions\":8")).c_str())));
  EXPECT_FALSE(p->IsPaidUser());
  EXPECT_EQ(p->GetOptionWord(3), 5);
  EXPECT_TRUE(p->GetSupportFeatureOptionBit3());
  // Valid JSON without "proto" still reports failure, yet it has an effect: option word 3 goes
  // from 5 to 0 and the user counts as paid.
  EXPECT_FALSE(p->Parse(W(u"{\"bosses\":[]}")));
  EXPECT_EQ(p->GetOptionWord(3), 0);
  EXPECT_TRUE(p->IsPaidUser());
  // An absent "supportFeatureOptions" keeps the old value.
  EXPECT_TRUE(p->GetSupportFeatureOptionBit3());
  // A bare base64 text is no JSON: the copy keeps what it had.
  EXPECT_FALSE(p->Parse(W(Wide(sch::ToBase64(unpaid)).c_str())));
  EXPECT_TRUE(p->IsPaidUser());
}

TEST_F(GlobalStateTest, BossValueOnlyForTheMatchingHostId) {
  m_pGlobal->Init();
  sch::pb::UserProfile own = PaidProfile();
  own.set_useroption4(0);  // bit 18 clear: not locked
  m_pFake->SetUserConfig(UserConfig(ProfileJson(own), ""));
  // Bit 18 is set for the boss and clear in the user's own profile, so the flag shows which of the
  // two answered.
  m_pFake->SetBossSetting(u"{\"bosses\":[{\"hostId\":\"Boss-1\",\"userOption4\":262144}]}");
  m_pGlobal->LoadUserConfig();
  // Without a client that supports schedule-for the own value holds.
  EXPECT_FALSE(m_pGlobal->GetUserProfile(W(u"Boss-1"))->GetUserOption4Flag());
  // Installing the client is what turns schedule-for support on, so the check above has to run
  // before it.
  toviclient::CInstallOptions options;
  options.strProgram = CALBRIDGE_TEST_LAUNCHER;
  ASSERT_TRUE(toviclient::testing::InstallSignedClient(options).bOk);
  ASSERT_TRUE(m_pGlobal->GetUserProfile(W())->IsScheduleForSupported());
  // The host id is compared with its case: "Boss-1" gives the boss's value, while "boss-1" and the
  // empty id fall back to the user's own.
  EXPECT_TRUE(m_pGlobal->GetUserProfile(W(u"Boss-1"))->GetUserOption4Flag());
  EXPECT_FALSE(m_pGlobal->GetUserProfile(W(u"boss-1"))->GetUserOption4Flag());
  EXPECT_FALSE(m_pGlobal->GetUserProfile(W())->GetUserOption4Flag());
}

TEST_F(GlobalStateTest, FindBossByAddresses) {
  CUserProfile* p = m_pGlobal->GetUserProfile(W());
  // One "email" may list several addresses separated by a comma and a space. The third boss has a
  // numeric pmi too large for 32 bits, which must come out as its decimal digits.
  ASSERT_TRUE(p->ParseSettingJson(
      W(u"{\"bosses\":[{\"email\":\"first@x.com, second@x.com\",\"displayName\":\"Boss\","
        u"\"pmi\":\"123\"},{\"email\":\"third@x.com\",\"displayName\":\"Other\"},"
        u"{\"email\":\"fourth@x.com\",\"displayName\":\"Num\",\"pmi\":9876543210}]}")));
  // The cases cover a match that ignores case, a given list whose first address is unknown, a boss
  // without a pmi, an object where an array is expected and an address that is not a string.
  struct Case {
    const char16_t* szGiven;
    bool bFound;
    const char16_t* szName;
    const char16_t* szPmi;
  } kCases[] = {
      {u"[{\"smtp\":\"SECOND@x.com\"}]", true, u"Boss", u"123"},
      {u"[{\"smtp\":\"first@x.com\"}]", true, u"Boss", u"123"},
      {u"[{\"smtp\":\"nobody@x.com\"},{\"smtp\":\"third@x.com\"}]", true, u"Other", u""},
      {u"[{\"smtp\":\"nobody@x.com\"}]", false, u"", u""},
      {u"[{\"smtp\":\"fourth@x.com\"}]", true, u"Num", u"9876543210"},
      {u"{\"smtp\":\"first@x.com\"}", false, u"", u""},
      {u"[{\"smtp\":5}]", false, u"", u""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(jvxwin::Utf16ToUtf8(c.szGiven));
    calbridge::SBossRecord record;
    EXPECT_EQ(p->FindBossByAddresses(W(c.szGiven), record), c.bFound);
    // On a miss the record must stay empty, so the expected texts are compared for those cases
    // too.
    EXPECT_EQ(std::u16string(record.strDisplayName.c_str()), c.szName);
    EXPECT_EQ(std::u16string(record.strPmi.c_str()), c.szPmi);
  }
}

// The tuple holds the default file's text, whether the setting is locked, the profile's own value
// and the expected answer.
class JoinUrlLocationTest
    : public GlobalStateTest,
      public ::testing::WithParamInterface<std::tuple<std::string, bool, bool, bool>> {};

TEST_P(JoinUrlLocationTest, DefaultsFileAndLock) {
  const auto& [szFile, bLocked, bProfileValue, bExpected] = GetParam();
  char16_t szPath[MAX_PATH] = {};
  ASSERT_GT(GetPluginAppDataPath(u"defaultSetting.json", szPath), 0);
  // An empty text means that no default file is written at all, which is not the same case as a
  // file that fails to parse.
  if (!szFile.empty()) {
    jvxtest::WriteFileBytes(jvxwin::NativePath(szPath), szFile);
  }
  m_pGlobal->Init();
  sch::pb::UserProfile own = PaidProfile();
  // Bit 14 works in reverse: set means the join URL is not added. Bit 18 of word 4 is the lock.
  own.set_useroption3(bProfileValue ? 0 : (1 << 14));
  own.set_useroption4(bLocked ? (1 << 18) : 0);
  m_pFake->SetUserConfig(UserConfig(ProfileJson(own), ""));
  EXPECT_EQ(m_pGlobal->IsAddJoinUrlToLocation(W()), bExpected);
}

// Unlocked, the file wins: false beats a profile value of true, 1 counts as true and null as
// false. A string, broken JSON or no file leaves the profile's value. Locked, the file is ignored,
// so false in the file with true in the profile gives true.
INSTANTIATE_TEST_SUITE_P(
    Cases,
    JoinUrlLocationTest,
    ::testing::Values(
        std::make_tuple(std::string("{\"addJoinUrlToLocation\":false}"), false, true, false),
        std::make_tuple(std::string("{\"addJoinUrlToLocation\":false}"), true, true, true),
        std::make_tuple(std::string("{\"addJoinUrlToLocation\":\"no\"}"), false, true, true),
        std::make_tuple(std::string("{\"addJoinUrlToLocation\":1}"), false, false, true),
        std::make_tuple(std::string("{\"addJoinUrlToLocation\":null}"), false, true, false),
        std::make_tuple(std::string("not json"), false, true, true),
        std::make_tuple(std::string(""), false, false, false)));

}  // namespace
}  // namespace calbridgetest
