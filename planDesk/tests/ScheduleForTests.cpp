// Profiles of the users the signed-in user schedules for, in both formats of the meeting
// client, and the schedule-for list.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ProfileTestSupport.h"
#include "jvxtest/TempDir.h"
#include "meetingclient/TestClient.h"
#include "scheduler/GlobalInfo.h"

using namespace profiletest;

namespace {

// The bit of userOption3 that IsPasswordOnByDefault reads.
constexpr int64_t kBit16 = int64_t{1} << 16;
// The bit of userOption3 that IsE2eeOnByDefault reads. It lies beyond 32 bits, so the shift has to
// start from a 64-bit one.
constexpr int64_t kBit53 = int64_t{1} << 53;

// Sets up the signed-in user's profile. A CUserProfile that a test makes itself takes its starting
// values from that profile inside ParseProfileJson, although nothing hands it over, so the global
// object has to exist before such a call.
class ScheduleForTest : public jvxtest::PrefixTest {
 protected:
  void SetUp() override {
    m_pGlobal = std::make_unique<CGlobalInfo>();
    Json::Value own = ParseJson(R"({
        "availableDialinCountry":{"hash":"ownhash","enableIncludeTollFree":1},
        "allowOrDenyCountry":{"defaultRegionCode":"US","totalRegions":["US"]},
        "bosses":[{"email":"beta@x.com,Second@Y.com","displayName":"beta","hostId":"b1","pmi":"1"},
                  {"email":"alpha@x.com","displayName":"Alpha","hostId":"a1"},
                  {"email":"gamma@x.com","displayName":"gamma","hostId":"g1"},
                  {"email":"nameless@x.com","hostId":"n1"},
                  {"email":"other@x.com","displayName":"beta","hostId":"b2"}]})");
    // Json::Int64 keeps the whole word; a 32-bit number would lose bit 53.
    own["userOption3"] = Json::Value(Json::Int64{kBit16 | kBit53});
    const pb::UserProfile message = jvxtest::schema::SampleProfile();
    m_pGlobal->UpdateProfile(ProfileText(own, &message));
    // An empty host id asks for the signed-in user's own profile. The pointer is borrowed from
    // m_pGlobal, and the tests go on reading through it after further UpdateProfile calls, so the
    // update has to fill the same object again.
    m_pOwn = m_pGlobal->GetUserProfile(CProfileText());
  }
  // m_pOwn points to a profile held by this object and must not be used after the reset.
  void TearDown() override { m_pGlobal.reset(); }
  void InstallClient(const char* szVersion) {
    toviclient::CInstallOptions options;
    options.strClientVersion = szVersion;
    ASSERT_TRUE(toviclient::testing::InstallSignedClient(options).bOk);
  }
  std::unique_ptr<CGlobalInfo> m_pGlobal;
  CUserProfile* m_pOwn = nullptr;
};

}  // namespace

// A missing "availableDialinCountry" and a null one count the same. Past the identity keys nothing
// of the text is taken over, so the empty "trackingFields" list does not clear the fields that
// came from the signed-in user.
TEST_F(ScheduleForTest, CurrentFormatWithoutDialinCountryChangesOnlyTheIdentity) {
  InstallClient("7.2.0.0");
  for (const char* szUser : {R"({"email":"b@x.com","hostId":"b1","displayName":"Bee","pmi":"77",
            "enablePSTN":false,"trackingFields":[]})",
                             R"({"email":"b@x.com","hostId":"b1","displayName":"Bee","pmi":"77",
            "availableDialinCountry":null,"enablePSTN":false})"}) {
    CUserProfile boss;
    boss.ParseProfileJson(ParseJson(szUser));
    EXPECT_EQ(CProfileText(u"b@x.com"), boss.GetEmail());
    EXPECT_EQ(CProfileText(u"b1"), boss.GetHostId());
    EXPECT_EQ(CProfileText(u"Bee"), boss.GetDisplayName());
    EXPECT_EQ(CProfileText(u"77"), boss.GetPmi());
    EXPECT_EQ(m_pOwn->IsEnablePSTN(), boss.IsEnablePSTN());
    EXPECT_EQ(CProfileText(u"US"), boss.GetRegionPolicy().defaultRegionCode);
    std::vector<TrackingField> own;
    std::vector<TrackingField> fields;
    m_pOwn->GetTrackingFields(own);
    boss.GetTrackingFields(fields);
    EXPECT_EQ(own.size(), fields.size());
    // Without this, two empty lists would satisfy the size comparison above.
    EXPECT_FALSE(fields.empty());
  }
}

TEST_F(ScheduleForTest, AProfileParsedAgainKeepsItsTemplateProfile) {
  InstallClient("7.2.0.0");
  Json::Value user = ParseJson(R"({"hostId":"b1","email":"b@x.com",
      "meetingTemplates":[{"templateId":"t1"}]})");
  // Bit 36 of the template's option word is the one IsHostVideoOnByDefault reads.
  user["meetingTemplates"][0]["templateOption"] = Json::Value(Json::Int64{int64_t{1} << 36});
  CUserProfile boss;
  boss.ParseProfileJson(user);
  // This lookup loads the words of "t1" into the template profile, which the check after the
  // second parse depends on.
  ASSERT_TRUE(boss.GetTemplateProfile(u"t1")->IsHostVideoOnByDefault());
  boss.ParseProfileJson(user);
  // No match keeps the words of the last one, in the same template profile.
  EXPECT_TRUE(boss.GetTemplateProfile(u"nomatch")->IsHostVideoOnByDefault());
}

TEST_F(ScheduleForTest, CurrentFormatWithDialinCountry) {
  InstallClient("7.2.0.0");
  CUserProfile boss;
  // With the dial-in object present, the remaining keys are read too, so "enablePSTN" now counts.
  // Some entries are incomplete on purpose: the "US" data centre has no name and tracking field
  // "t2" has no "mtValue".
  boss.ParseProfileJson(ParseJson(R"({"hostId":"b1","email":"b@x.com",
      "availableDialinCountry":{"hash":"","includedTollfree":1,"enableIncludeTollFree":0,
                                "allCountries":["US","DE"],"selectedCountries":["DE"]},
      "webUncheckedDCInfos":[{"dc":"EU","name":"Europe"},{"dc":"US"}],
      "joinMeetingRegionSetting":{"defaultRegionCode":"DE","totalRegionCodes":["DE","AT"],
                                  "RegionPolicy":{"regionCodes":["AT"],"regionType":2}},
      "enablePSTN":false,"tspAccounts":3,
      "trackingFields":[{"id":"t1","mtValue":"v","required":true,"trackingField":"F",
                         "trackingValue":"a^^^b"},
                        {"id":"t2","required":false,"trackingField":"G","trackingValue":"c"}],
      "vanityUrl":"https://tovi.com/my/b","userOption3":512})"));
  const DialinCountrySetting dial = boss.GetAvailableDialinCountry();
  EXPECT_EQ(CProfileText(u"ownhash"), dial.hash);  // empty: the signed-in user's
  EXPECT_TRUE(dial.includedTollfree);
  EXPECT_TRUE(dial.enableIncludeTollFree);  // the signed-in user's value, not the object's
  EXPECT_EQ(2u, dial.allCountries.size());
  EXPECT_EQ(1u, dial.selectedCountries.size());
  const auto dcs = boss.GetUncheckedCustomDC();
  // The data centre without a name is left out, which leaves "EU" from the two in the text.
  ASSERT_EQ(1u, dcs.size());
  EXPECT_EQ(CProfileText(u"Europe"), dcs[0].second);
  const RegionPolicySetting region = boss.GetRegionPolicy();
  EXPECT_EQ(CProfileText(u"DE"), region.defaultRegionCode);
  EXPECT_EQ(2u, region.totalRegions.size());
  EXPECT_EQ(2, region.regionType);
  EXPECT_FALSE(boss.IsEnablePSTN());
  EXPECT_EQ(3, boss.GetTspAccountCount());
  std::vector<TrackingField> fields;
  boss.GetTrackingFields(fields);
  ASSERT_EQ(1u, fields.size());  // the one without "mtValue" is skipped
  EXPECT_EQ(CProfileText(u"a^^^b"), fields[0].trackValue);
  EXPECT_TRUE(boss.IsWaitingRoomOnByDefault());  // the common keys run too
}

// The older format merges option words bit by bit. The text gives userOption3 as 0, which clears
// bit 16, yet bit 53 keeps the signed-in user's value because it is not among the bits copied.
TEST_F(ScheduleForTest, OlderFormatCopiesNamedBitsOnly) {
  InstallClient("3.4.0.0");
  CUserProfile boss;
  boss.ParseProfileJson(ParseJson(R"({"hostId":"b1","email":"b@x.com","disablePmi":true,
      "userOption3":0,"userOption4":8192,"userOption5":1,"availableDialinCountry":{"hash":"h"},
      "meetingTemplates":[{"templateId":"t"}]})"));
  EXPECT_FALSE(boss.IsPasswordOnByDefault());  // bit 16 copied clear
  EXPECT_TRUE(boss.IsE2eeOnByDefault());       // bit 53 not named: the signed-in user's
  // The text's userOption3 is 0, so this bit cannot come from there; "disablePmi" sets it.
  EXPECT_TRUE(boss.UserOption3Bit39());
  // 8192 is 1 << 13 in userOption4.
  EXPECT_TRUE(boss.IsPasswordLocked());
  EXPECT_TRUE(boss.UserOption5Bit0());
  EXPECT_EQ(CProfileText(u"h"), boss.GetAvailableDialinCountry().hash);
  EXPECT_EQ(1u, boss.GetMeetingTemplates().size());
  EXPECT_EQ(CProfileText(u"b1"), boss.GetHostId());
}

// The list is ordered by display name, and entries with equal names stay in the order of the JSON.
// A user without a name is shown by the e-mail address.
TEST_F(ScheduleForTest, UserListSortedAndLookup) {
  std::vector<HostInfo> users;
  ASSERT_TRUE(m_pOwn->ParseUserList(users));
  ASSERT_EQ(5u, users.size());
  EXPECT_EQ(CProfileText(u"a1"), users[0].hostId);
  EXPECT_EQ(CProfileText(u"b1"), users[1].hostId);  // two "beta": their order kept
  EXPECT_EQ(CProfileText(u"b2"), users[2].hostId);
  EXPECT_EQ(CProfileText(u"g1"), users[3].hostId);
  EXPECT_EQ(CProfileText(u"nameless@x.com"), users[4].displayName);

  // Filled in beforehand so that a hit has to overwrite the four fields and a miss has to clear
  // the host id.
  HostInfo host{u"stale", u"stale", u"stale", u"stale"};
  EXPECT_TRUE(m_pOwn->LookupUsersByEmail(
      u"[{\"smtp\":\"nobody@x.com\"},{\"smtp\":\"second@y.COM\"}]", host));
  EXPECT_EQ(CProfileText(u"b1"), host.hostId);
  EXPECT_EQ(CProfileText(u"second@y.COM"), host.email);
  EXPECT_EQ(CProfileText(u"beta"), host.displayName);
  EXPECT_EQ(CProfileText(u"1"), host.pmi);

  // The blank in front is part of the address and is not trimmed, so there is no match, and the
  // host found before must not remain.
  EXPECT_FALSE(m_pOwn->LookupUsersByEmail(u"[{\"smtp\":\" Second@Y.com\"}]", host));
  EXPECT_TRUE(host.hostId.IsEmpty());
  // A single object is not accepted in place of an array, even though its address belongs to a
  // known user.
  EXPECT_FALSE(m_pOwn->LookupUsersByEmail(u"{\"smtp\":\"alpha@x.com\"}", host));
  // Entries without "smtp", or with a number in it, match nobody.
  EXPECT_FALSE(m_pOwn->LookupUsersByEmail(u"[{},{\"smtp\":5}]", host));
}

TEST_F(ScheduleForTest, BlankAfterTheCommaDoesNotMatch) {
  m_pGlobal->UpdateProfile(u"{\"bosses\":[{\"email\":\"a@x.com, b@x.com\",\"hostId\":\"h\"}]}");
  HostInfo host;
  EXPECT_FALSE(m_pOwn->LookupUsersByEmail(u"[{\"smtp\":\"b@x.com\"}]", host));
  EXPECT_TRUE(m_pOwn->LookupUsersByEmail(u"[{\"smtp\":\" b@x.com\"}]", host));
}

TEST(ScheduleFor, EmptyBossesText) {
  CUserProfile profile;
  // Starts with one entry, so the check for an empty list shows that a failed parse also clears
  // what was there.
  std::vector<HostInfo> users(1);
  HostInfo host;
  EXPECT_FALSE(profile.ParseUserList(users));
  EXPECT_TRUE(users.empty());
  EXPECT_FALSE(profile.LookupUsersByEmail(u"[{\"smtp\":\"a@x.com\"}]", host));
}

namespace {

// Everything a caller can read of a profile, as one text.
std::string Snapshot(CUserProfile& p) {
  std::string s;
  // Each value is stored with its key, so when two snapshots differ the failure text shows which
  // getter gave the difference.
  auto add = [&](const std::string& key, const std::string& value) {
    s += key + "=" + value + ";";
  };
  add("hostId", ProfileU8(p.GetHostId()));
  add("email", ProfileU8(p.GetEmail()));
  add("displayName", ProfileU8(p.GetDisplayName()));
  add("pmi", ProfileU8(p.GetPmi()));
  add("vanityUrl", ProfileU8(p.GetVanityUrl()));
  add("profileText", ProfileU8(p.GetProfileText()));
  add("bosses", ProfileU8(p.GetBossesText()));
  add("thirdParty", ProfileU8(p.GetThirdPartyAudio()));
  add("tspProvider", ProfileU8(p.GetTspServiceProvider()));
  add("audio", std::to_string(p.GetDefaultAudioType()));
  add("tsp", std::to_string(p.GetTspAccountCount()));
  add("pstn", std::to_string(p.IsEnablePSTN()));
  add("paid", std::to_string(p.IsPaidUser()));
  add("rules", std::to_string(p.GetPasswordRulesOption()));
  add("cmc", std::to_string(p.GetCMCFeatureUserType()));
  add("summaryId", ProfileU8(p.GetDefaultMeetingSummaryTemplateId()));
  add("cmr", ProfileU8(p.GetCmrSettingLink()));
  add("max", std::to_string(p.GetMaxDaily()) + std::to_string(p.GetMaxWeekly()));
  const DialinCountrySetting d = p.GetAvailableDialinCountry();
  // Countries go in as counts, so swapping one country for another would not show here.
  // CountriesOf compares the names.
  add("dial", ProfileU8(d.hash) + std::to_string(d.allCountries.size()) +
                  std::to_string(d.selectedCountries.size()) + std::to_string(d.includedTollfree) +
                  std::to_string(d.enableIncludeTollFree));
  const RegionPolicySetting r = p.GetRegionPolicy();
  add("region", ProfileU8(r.defaultRegionCode) + std::to_string(r.totalRegions.size()) +
                    std::to_string(r.regionType));
  std::vector<TrackingField> fields;
  p.GetTrackingFields(fields);
  for (const TrackingField& f : fields) {
    add("tf", ProfileU8(f.id) + ProfileU8(f.mtValue) + std::to_string(f.required));
  }
  for (const auto& kv : p.GetKeyValOptions()) {
    add("kv", ProfileU8(kv.first) + ProfileU8(kv.second));
  }
  for (const auto& dc : p.GetUncheckedCustomDC()) {
    add("dc", ProfileU8(dc.first) + ProfileU8(dc.second));
  }
  add("dcWeb", std::to_string(p.GetDataCenterFromWeb().size()));
  // From here on several lists are reduced to their size. A replaced entry leaves the text
  // unchanged, which is why the sharing tests also compare ids through TemplatesAndAuthsOf.
  add("templates", std::to_string(p.GetMeetingTemplates().size()));
  add("auths", std::to_string(p.GetMeetingAuths().size()));
  add("query", std::to_string(p.GetMeetingQueryPrivilegeSettings().size()));
  add("summary", std::to_string(p.GetMeetingSummaryPrivilegeSettings().size()));
  add("wr", std::to_string(p.m_vecWaitingRoomOptions.size()));
  add("ops1", std::to_string(p.IsOps1Bit13Set()));
  // The "-" keeps a profile without a message apart from one with an empty message, whose bytes
  // would be an empty text.
  add("pb", p.GetPBUserProfile() ? jvxtest::schema::SerializeBytes(*p.GetPBUserProfile()) : "-");
  add("words", std::to_string(p.UserOption1Bit5()) + std::to_string(p.UserOption3Bit39()) +
                   std::to_string(p.IsPasswordOnByDefault()) +
                   std::to_string(p.UserOption7Bit14()) + std::to_string(p.UserOption8Bit27()) +
                   std::to_string(p.UserOption9Bit53()));
  return s;
}

}  // namespace

// Two ways to the same profile are compared. The seeded one starts from the signed-in user's
// parsed values inside ParseProfileJson; the other parses the signed-in user's text again and then
// runs the parsers of the format by hand.
TEST_F(ScheduleForTest, SeededProfileEqualsAReparsedOne) {
  // These data centres arrive by a separate call and not with UpdateProfile. The "dcWeb" entry of
  // the snapshot makes sure that both ways agree on them.
  m_pOwn->ParseDataCenterFromWeb(u"{\"datacenterfromweb\":[\"US:United States\"]}");
  for (const char* szVersion : {"7.2.0.0", "3.4.0.0"}) {
    InstallClient(szVersion);
    const Json::Value user = ParseJson(R"({"hostId":"b1","email":"b@x.com","displayName":"Bee",
        "availableDialinCountry":{"hash":"","allCountries":["US"]},"userOption3":65536,
        "userOption4":8192,"trackingFields":[{"id":"t","mtValue":"v","required":true,
        "trackingField":"F","trackingValue":"v"}],"tspAccounts":2})");
    CUserProfile seeded;
    seeded.ParseProfileJson(user);
    CUserProfile reparsed;
    // Has to come first, because the user's keys are laid over the signed-in user's values.
    reparsed.Parse(m_pOwn->GetProfileText());
    // The std::string is needed: comparing the two character pointers would compare addresses and
    // not text.
    if (std::string(szVersion) == "7.2.0.0") {
      reparsed.ParserCommonProfile(user);
      reparsed.ParserBossProfile(user);
    } else {
      reparsed.ParserBossProfileforOldClient(user);
    }
    EXPECT_EQ(Snapshot(reparsed), Snapshot(seeded)) << szVersion;
    // The own profile parsed again gets a message of its own; the seeded one keeps, whole, the
    // one it was given.
    const auto* pGiven = seeded.GetPBUserProfile();
    ASSERT_NE(pGiven, nullptr);
    // A copy of the bytes taken before the own profile is parsed again, so the last check compares
    // against the earlier content and not against whatever the pointer then leads to.
    const std::string strGiven = pGiven->SerializeAsString();
    m_pOwn->Parse(m_pOwn->GetProfileText());
    EXPECT_NE(seeded.GetPBUserProfile(), m_pOwn->GetPBUserProfile());
    EXPECT_EQ(seeded.GetPBUserProfile()->SerializeAsString(), strGiven);
  }
}

// ParseProfileJson with one argument finds out the format from the installed client; with two, the
// caller passes it in. A caller with many users can thus ask once and hand the answer on, and the
// result has to be the same.
TEST_F(ScheduleForTest, FormatTakenOnceEqualsFormatAskedPerUser) {
  InstallClient("7.2.0.0");
  EXPECT_TRUE(CUserProfile::IsCurrentScheduleForFormat());
  const Json::Value user = ParseJson(R"({"hostId":"b1","userOption3":65536,"disablePmi":true,
      "availableDialinCountry":{"hash":"h"}})");
  CUserProfile asked;
  asked.ParseProfileJson(user);
  CUserProfile current;
  current.ParseProfileJson(user, true);
  CUserProfile older;
  older.ParseProfileJson(user, false);
  EXPECT_EQ(Snapshot(asked), Snapshot(current));
  EXPECT_FALSE(current.UserOption3Bit39());  // the older keys are not read
  EXPECT_TRUE(older.UserOption3Bit39());
}

// Copies share one value until one of them writes. Write() then gives that copy a value of its own
// with the old content, so b becomes {1, 2, 3} while a stays {1, 2}.
TEST(ProfileShared, AWriteThroughOneCopyLeavesTheOthersValue) {
  CProfileShared<std::vector<int>> a;
  EXPECT_TRUE(a->empty());
  a.Write() = {1, 2};
  CProfileShared<std::vector<int>> b = a;
  CProfileShared<std::vector<int>> c = a;
  b.Write().push_back(3);
  // Fresh() starts from an empty value and not from the shared one, so c ends as {9} and not as
  // {1, 2, 9}.
  c.Fresh().push_back(9);
  EXPECT_EQ((std::vector<int>{1, 2}), *a);
  EXPECT_EQ((std::vector<int>{1, 2, 3}), *b);
  EXPECT_EQ((std::vector<int>{9}), *c);
  CProfileShared<std::vector<int>> d = b;
  // Clear() lets go of the value for d alone; b, which shared it, keeps its three numbers.
  d.Clear();
  EXPECT_TRUE(d->empty());
  EXPECT_EQ((std::vector<int>{1, 2, 3}), *b);
  d.Set({7});
  // After the assignment a and d share {7}, and the write through a must not reach d.
  a = d;
  a.Write()[0] = 8;
  EXPECT_EQ((std::vector<int>{7}), *d);
  EXPECT_EQ((std::vector<int>{8}), *a);
}

namespace {

// The expected lists are in key order: "cmcFeatureUserType" is appended to the message last and
// still comes first.
std::vector<std::string> KeyValsOf(const CUserProfile& p) {
  std::vector<std::string> vec;
  for (const auto& kv : p.GetKeyValOptions()) {
    vec.push_back(ProfileU8(kv.first) + "=" + ProfileU8(kv.second));
  }
  return vec;
}

std::vector<std::string> TrackingIdsOf(const CUserProfile& p) {
  std::vector<TrackingField> fields;
  p.GetTrackingFields(fields);
  std::vector<std::string> vec;
  for (const TrackingField& f : fields) {
    vec.push_back(ProfileU8(f.id) + ":" + ProfileU8(f.trackField));
  }
  return vec;
}

// The hash is put in front of the countries, so a result with one element means that the country
// list is empty.
std::vector<std::string> CountriesOf(const CUserProfile& p) {
  const DialinCountrySetting dial = p.GetAvailableDialinCountry();
  std::vector<std::string> vec{ProfileU8(dial.hash)};
  for (const CProfileText& country : dial.allCountries) {
    vec.push_back(ProfileU8(country));
  }
  return vec;
}

// The prefixes keep a template id from passing for an authentication id within the one list.
std::vector<std::string> TemplatesAndAuthsOf(const CUserProfile& p) {
  std::vector<std::string> vec;
  for (const MeetingTemplateInfo& info : p.GetMeetingTemplates()) {
    vec.push_back("t:" + ProfileU8(info.templateId));
  }
  for (const MeetingAuthOption& auth : p.GetMeetingAuths()) {
    vec.push_back("a:" + ProfileU8(auth.authId));
  }
  return vec;
}

std::vector<std::string> CustomDCsOf(const CUserProfile& p) {
  std::vector<std::string> vec;
  for (const StringPair& dc : p.GetUncheckedCustomDC()) {
    vec.push_back(ProfileU8(dc.first) + ":" + ProfileU8(dc.second));
  }
  return vec;
}

// The own profile of the sharing tests: every list a schedule-for profile takes from it is filled.
CProfileText SharedOwnText(const char* szDialinHash, const char* szKeyVal) {
  // Starts from the sample message and adds one option, from which GetCMCFeatureUserType is
  // derived: "allUsers" gives 3 and "sameOrgUsers" gives 2. The dial-in hash and this option are
  // what differs between two own profiles.
  pb::UserProfile message = jvxtest::schema::SampleProfile();
  pb::KeyValOption* kv = message.add_keyvaloption67();
  kv->set_key("cmcFeatureUserType");
  kv->set_val(szKeyVal);
  Json::Value own = ParseJson(R"({
      "allowOrDenyCountry":{"defaultRegionCode":"US","totalRegions":["US"]},
      "meetingTemplates":[{"templateId":"own_t"}],"meetingAuths":[{"authId":"own_a"}]})");
  // operator[] creates the missing object, and append below turns the missing member into an
  // array.
  own["availableDialinCountry"]["hash"] = szDialinHash;
  own["availableDialinCountry"]["allCountries"].append("US");
  own["availableDialinCountry"]["allCountries"].append("DE");
  return ProfileText(own, &message);
}

// pWrite changes one profile, and pCheck shows that the change arrived; without it, a write that
// did nothing would pass as one that left the others alone. Both are plain function pointers, so
// the lambdas in the table cannot capture.
struct SharedWriteCase {
  const char* szName;
  void (*pWrite)(CUserProfile& p);
  void (*pCheck)(const CUserProfile& p);
};

// The rows cover different parsers that write into lists a seeded profile has in common with the
// own one: the common keys, the current format, a message and the older format. A new parser that
// writes such a list needs a row here.
const SharedWriteCase kSharedWrites[] = {
    {"an option erased by the common keys",
     [](CUserProfile& p) { p.ParserCommonProfile(ParseJson(R"({"CMCSupportUserType":1})")); },
     [](const CUserProfile& p) {
       // The number in the JSON replaces the one derived from the option, and the option itself is
       // erased, so two of the three pairs remain.
       EXPECT_EQ(1, p.GetCMCFeatureUserType());
       EXPECT_EQ((std::vector<std::string>{"meeting_summary_default_template=mst_default",
                                           "passcode_min_length=6"}),
                 KeyValsOf(p));
     }},
    {"the current format's lists",
     [](CUserProfile& p) {
       p.ParserBossProfile(
           ParseJson(R"({"availableDialinCountry":{"hash":"h1","allCountries":["FR"]},
           "webUncheckedDCInfos":[{"dc":"AP","name":"Asia"}],
           "joinMeetingRegionSetting":{"defaultRegionCode":"FR"},
           "trackingFields":[{"id":"t9","mtValue":"m","required":false,"trackingField":"Dept",
                              "trackingValue":"x"}]})"));
     },
     [](const CUserProfile& p) {
       EXPECT_EQ((std::vector<std::string>{"t9:Dept"}), TrackingIdsOf(p));
       // The list is replaced and not extended: "US" and "DE" from the own profile are gone.
       EXPECT_EQ((std::vector<std::string>{"h1", "FR"}), CountriesOf(p));
       EXPECT_EQ((std::vector<std::string>{"AP:Asia"}), CustomDCsOf(p));
       EXPECT_EQ(CProfileText(u"FR"), p.GetRegionPolicy().defaultRegionCode);
     }},
    {"another message",
     [](CUserProfile& p) {
       pb::UserProfile message;
       pb::TrackingField* field = message.add_trackingfields();
       field->set_id("tf_7");
       field->set_trackfield("Region");
       pb::KeyValOption* kv = message.add_keyvaloption67();
       kv->set_key("k");
       kv->set_val("v");
       message.add_uncheckedcustomdc("AP:Asia");
       pb::FeaturesControlOptions* feature = message.add_featurescontroloptions();
       feature->set_name("ops1");
       // 1 << 13 in value2 of the feature named "ops1" is what IsOps1Bit13Set reads.
       feature->set_value2(1 << 13);
       p.ParsePB(ProfileW(jvxtest::schema::ToBase64(message)));
     },
     [](const CUserProfile& p) {
       EXPECT_EQ((std::vector<std::string>{"tf_7:Region"}), TrackingIdsOf(p));
       EXPECT_EQ((std::vector<std::string>{"k=v"}), KeyValsOf(p));
       EXPECT_EQ((std::vector<std::string>{"AP:Asia"}), CustomDCsOf(p));
       EXPECT_TRUE(p.IsOps1Bit13Set());
     }},
    {"the older format's templates and authentications",
     [](CUserProfile& p) {
       p.ParserBossProfileforOldClient(ParseJson(R"({"availableDialinCountry":{"hash":"h2"},
           "meetingTemplates":[{"templateId":"t1"},{"templateId":"t2"}],
           "meetingAuths":[{"authId":"a1"}]})"));
     },
     [](const CUserProfile& p) {
       EXPECT_EQ((std::vector<std::string>{"t:t1", "t:t2", "a:a1"}), TemplatesAndAuthsOf(p));
       // The text gives a hash but no countries, and the own profile's countries do not stay
       // beside the new hash.
       EXPECT_EQ((std::vector<std::string>{"h2"}), CountriesOf(p));
     }},
};

// What the own profile of SharedOwnText("ownhash", "allUsers") gives, and what a user seeded
// from it in the older format without the client's lists keeps of it.
void ExpectTheOwnLists(const CUserProfile& p, const char* szWho) {
  // The same checks run for several profiles, so the trace has to say which one failed.
  SCOPED_TRACE(szWho);
  EXPECT_EQ(3, p.GetCMCFeatureUserType());
  EXPECT_EQ((std::vector<std::string>{"cmcFeatureUserType=allUsers",
                                      "meeting_summary_default_template=mst_default",
                                      "passcode_min_length=6"}),
            KeyValsOf(p));
  EXPECT_EQ((std::vector<std::string>{"tf_1:Cost centre"}), TrackingIdsOf(p));
  EXPECT_EQ((std::vector<std::string>{"ownhash", "US", "DE"}), CountriesOf(p));
  EXPECT_EQ((std::vector<std::string>{"t:own_t", "a:own_a"}), TemplatesAndAuthsOf(p));
  EXPECT_EQ(CProfileText(u"US"), p.GetRegionPolicy().defaultRegionCode);
  // The own message leaves this bit clear, so a true value here would have leaked from the row
  // that parses another message.
  EXPECT_FALSE(p.IsOps1Bit13Set());
}

}  // namespace

// Two users are seeded from the own profile and one of them is written to. Neither the own profile
// nor the second user may change, which holds as long as a write first separates its value from
// the shared one.
TEST_F(ScheduleForTest, AWriteToOneSeededProfileLeavesTheOwnAndTheOtherUsersAsTheyWere) {
  m_pGlobal->UpdateProfile(SharedOwnText("ownhash", "allUsers"));
  ExpectTheOwnLists(*m_pOwn, "own, before");
  // Checked apart from ExpectTheOwnLists, because users seeded in the older format have none of
  // these data centres.
  ASSERT_EQ((std::vector<std::string>{"EU:Europe", "US:United States"}), CustomDCsOf(*m_pOwn));
  for (const SharedWriteCase& c : kSharedWrites) {
    SCOPED_TRACE(c.szName);
    CUserProfile written;
    // The text has nothing but a host id, so the profile starts with the own profile's lists and
    // the write meets values that are still shared.
    written.ParseProfileJson(ParseJson(R"({"hostId":"b1"})"), false);
    CUserProfile other;
    other.ParseProfileJson(ParseJson(R"({"hostId":"b2"})"), false);
    // Both snapshots are taken after the seeding and before the write, so a difference later can
    // come from the write alone.
    const std::string strOwnBefore = Snapshot(*m_pOwn);
    const std::string strOtherBefore = Snapshot(other);
    c.pWrite(written);
    c.pCheck(written);
    // The contents are compared here, and the snapshots below add the remaining getters, for which
    // some lists are just counted.
    ExpectTheOwnLists(*m_pOwn, "own");
    EXPECT_EQ((std::vector<std::string>{"EU:Europe", "US:United States"}), CustomDCsOf(*m_pOwn));
    ExpectTheOwnLists(other, "other user");
    EXPECT_TRUE(CustomDCsOf(other).empty());  // the older format empties them
    EXPECT_EQ(strOwnBefore, Snapshot(*m_pOwn));
    EXPECT_EQ(strOtherBefore, Snapshot(other));
  }
}

// A seeded profile keeps the values of the moment it was parsed. When the own profile is updated,
// it changes neither in part nor as a whole until ParseProfileJson runs on it again.
TEST_F(ScheduleForTest, TheOwnProfileParsedAgainLeavesSeededProfilesUntilTheyAreParsedAgain) {
  m_pGlobal->UpdateProfile(SharedOwnText("ownhash", "allUsers"));
  const Json::Value user = ParseJson(R"({"hostId":"b1"})");
  CUserProfile boss;
  boss.ParseProfileJson(user, false);
  m_pGlobal->UpdateProfile(SharedOwnText("newhash", "sameOrgUsers"));
  EXPECT_EQ(2, m_pOwn->GetCMCFeatureUserType());
  EXPECT_EQ((std::vector<std::string>{"newhash", "US", "DE"}), CountriesOf(*m_pOwn));
  ExpectTheOwnLists(boss, "seeded before the own profile changed");
  EXPECT_EQ(CProfileText(u"b1"), boss.GetHostId());
  // The same text gives new values now, because the seeding starts over from the updated own
  // profile; nothing of "ownhash" or "allUsers" may be left.
  boss.ParseProfileJson(user, false);
  EXPECT_EQ(2, boss.GetCMCFeatureUserType());
  EXPECT_EQ((std::vector<std::string>{"cmcFeatureUserType=sameOrgUsers",
                                      "meeting_summary_default_template=mst_default",
                                      "passcode_min_length=6"}),
            KeyValsOf(boss));
  EXPECT_EQ((std::vector<std::string>{"newhash", "US", "DE"}), CountriesOf(boss));
}
