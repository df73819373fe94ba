// The profile's JSON and protobuf parsing over texts made with the schema's builders.

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "ProfileTestSupport.h"

using namespace profiletest;

namespace {

// Wraps a UTF-8 literal, mostly raw JSON, in the profile's own text type, so the cases below can
// stay readable.
CProfileText Text(const char* sz) {
  return ProfileW(sz);
}

}  // namespace

// Parse's result tells whether the text carried a protobuf message, not whether anything was read.
// A text with a message gives true and fills the profile from it; a text with plain keys alone
// gives false, yet its keys are applied.
TEST(ProfileJsonParse, ProtoOnlyAndWithoutProto) {
  const pb::UserProfile message = jvxtest::schema::SampleProfile();
  CUserProfile profile;
  EXPECT_TRUE(profile.Parse(ProfileText(Json::Value(), &message)));
  EXPECT_EQ(ProfileW(message.email()), profile.GetEmail());
  EXPECT_EQ(ProfileW(message.id()), profile.GetHostId());
  ASSERT_NE(nullptr, profile.GetPBUserProfile());

  CUserProfile keysOnly;
  // 512 is bit 9 of userOption3, and the next line shows that it arrived although Parse returned
  // false. A caller must therefore not take false to mean that the profile is unchanged.
  EXPECT_FALSE(keysOnly.Parse(Text(R"({"userOption3":512,"toviDomain":"https://tovi.com"})")));
  EXPECT_TRUE(keysOnly.IsWaitingRoomOnByDefault());
  EXPECT_EQ(nullptr, keysOnly.GetPBUserProfile());
}

// Texts whose root is no JSON object must be turned away before anything is reset. The five are
// the bare base64 of a message without the JSON around it, broken JSON, an array, a number and an
// empty text.
TEST(ProfileJsonParse, TextsThatAreNotProfileObjectsChangeNothing) {
  const std::string strBase64 = jvxtest::schema::SampleProfileText();
  for (const std::string& strText : {strBase64, std::string("{not json"), std::string("[1,2]"),
                                     std::string("42"), std::string()}) {
    CUserProfile profile;
    // The profile is first given values that can be told from a fresh one, 512 for the waiting
    // room and 7 for the length. Without them a parse that wrongly reset the members could go
    // unnoticed.
    ASSERT_TRUE(profile.ParseSettingJson(Text(R"({"userOption3":512,"passwordMinLength":7})")));
    EXPECT_FALSE(profile.Parse(ProfileW(strText))) << strText;
    EXPECT_TRUE(profile.IsWaitingRoomOnByDefault()) << strText;
    EXPECT_EQ(7, profile.GetPasswordMinLength()) << strText;
    EXPECT_EQ(nullptr, profile.GetPBUserProfile()) << strText;
  }
}

TEST(ProfileJsonParse, APasscodeMinimumLongerThanThePasscodeEditHoldsIsClamped) {
  // The upper limit is 10: 100000 and 11 come down to it, 10 itself stays, and 6 passes through
  // unchanged, so only the top end is tested.
  const std::pair<const char*, int32_t> kCases[] = {
      {R"({"passwordMinLength":100000})", 10},
      {R"({"passwordMinLength":11})", 10},
      {R"({"passwordMinLength":10})", 10},
      {R"({"passwordMinLength":6})", 6},
  };
  for (const auto& c : kCases) {
    CUserProfile profile;
    ASSERT_TRUE(profile.ParseSettingJson(Text(c.first))) << c.first;
    EXPECT_EQ(c.second, profile.GetPasswordMinLength()) << c.first;
  }
}

// Each row parses one small JSON text into a fresh profile and compares what the getters return.
// The rows fix which JSON kinds are accepted for a key and which are dropped without failing the
// parse, since ParseSettingJson must return true for all of them.
TEST(ProfileJsonParse, KeyConversions) {
  const struct {
    const char* szJson;
    // Reads the members under test back as one string. Several getters are often joined without a
    // separator, so an expected value has to be read piece by piece in the order of the calls.
    std::function<std::string(const CUserProfile&)> read;
    std::string strExpected;
  } kCases[] = {
      {R"({"roomMeetingId":12345678901})",
       [](const CUserProfile& p) { return ProfileU8(p.GetPmi()); }, "12345678901"},
      {R"({"roomMeetingId":"0012 345"})",
       [](const CUserProfile& p) { return ProfileU8(p.GetPmi()); }, "0012 345"},
      {R"({"roomMeetingId":[1]})", [](const CUserProfile& p) { return ProfileU8(p.GetPmi()); }, ""},
      {R"({"userOption":"5"})",
       [](const CUserProfile& p) { return std::to_string(p.UserOption1Bit5()); }, "0"},
      {R"({"userOption10":1.5})",
       [](const CUserProfile& p) { return std::to_string(p.UserOption10Bit5()); }, "0"},
      {R"({"userOption10":0,"isSupportMeetingQueryInPrivateMode":true})",
       [](const CUserProfile& p) {
         // The word is 0, so bit 6 can only come from the boolean key, while bit 5 stays clear:
         // "10".
         return std::to_string(p.UserOption10Bit6()) + std::to_string(p.UserOption10Bit5());
       },
       "10"},
      {R"({"userOption10":96,"isSupportMeetingQueryInPrivateMode":false})",
       [](const CUserProfile& p) {
         // 96 is 64 + 32, so bits 6 and 5 are both set in the word. The key's false clears bit 6
         // and leaves bit 5 alone, giving "01"; the boolean therefore wins over the word in both
         // directions.
         return std::to_string(p.UserOption10Bit6()) + std::to_string(p.UserOption10Bit5());
       },
       "01"},
      // a value that cannot be converted keeps the member, never throws
      {R"({"passwordMinLength":"x","defaultJbhTime":{},"userOption2":[1]})",
       [](const CUserProfile& p) {
         // None of the three values converts, so these are the values a fresh profile starts with:
         // 0, 5 and 1. A change to those defaults changes this row too.
         return std::to_string(p.GetPasswordMinLength()) + "," +
                std::to_string(p.GetDefaultJbhTime()) + "," +
                std::to_string(p.NotUserOption2Bit31());
       },
       "0,5,1"},
      // the kinds jsoncpp converts: a boolean as a number, a number as a boolean and as text
      {R"({"passwordMinLength":true,"useRandomPasswordByDefault":2,"thirdPartyAudio":12})",
       [](const CUserProfile& p) {
         // true becomes 1, the 2 becomes true and prints as 1, and the number 12 becomes the text
         // "12"; joined they make "1112".
         return std::to_string(p.GetPasswordMinLength()) +
                std::to_string(p.IsUseRandomPasswordByDefault()) +
                ProfileU8(p.GetThirdPartyAudio());
       },
       "1112"},
      // a word with its top bit set arrives unsigned
      {R"({"userOption3":13835058055282163712})",
       [](const CUserProfile& p) { return std::to_string(p.IsAllowDenyRegionOnByDefault()); }, "1"},
      {R"({"tspAccounts":[{},{},{}]})",
       [](const CUserProfile& p) { return std::to_string(p.GetTspAccountCount()); }, "3"},
      {R"({"availableDialinCountry":{"hash":"h","includedTollfree":1,"enableIncludeTollFree":true,
          "selectedCountries":["US",3,"DE"],"allCountries":["US"]}})",
       [](const CUserProfile& p) {
         // The last two digits are list sizes. selectedCountries has three entries but counts 2,
         // because the number 3 is no text and is skipped without spoiling its neighbours.
         const DialinCountrySetting d = p.GetAvailableDialinCountry();
         return ProfileU8(d.hash) + std::to_string(d.includedTollfree) +
                std::to_string(d.enableIncludeTollFree) +
                std::to_string(d.selectedCountries.size()) + std::to_string(d.allCountries.size());
       },
       "h1021"},
      {R"({"allowOrDenyCountry":{"totalRegionCodesHash":"t","defaultRegionCode":"US",
          "totalRegions":["US","CA",{}],"selectedRegions":["CA"],"regionType":2}})",
       [](const CUserProfile& p) {
         // "tUS212" is the hash t, the code US, two regions, one selected region and type 2. The
         // empty object in totalRegions is left out of the count.
         const RegionPolicySetting r = p.GetRegionPolicy();
         return ProfileU8(r.totalRegionCodesHash) + ProfileU8(r.defaultRegionCode) +
                std::to_string(r.totalRegions.size()) + std::to_string(r.selectedRegions.size()) +
                std::to_string(r.regionType);
       },
       "tUS212"},
      {R"({"meetingQueryPrivilegeSettings":[{"description":"no id"},{"attributeId":"7"},
          {"attributeId":9,"askQueryPrivilege":5,"checked":true}]})",
       [](const CUserProfile& p) {
         // Only the third entry survives: the first has no id and the second has its id as text,
         // which is not converted here. In "1:921" the 1 is the count, 9 the id, 2 what an
         // askQueryPrivilege of 5 reads back as, and the last 1 is checked.
         const auto v = p.GetMeetingQueryPrivilegeSettings();
         return std::to_string(v.size()) + ":" + std::to_string(v[0].attributeId) +
                std::to_string(v[0].askQueryPrivilege) + std::to_string(v[0].checked);
       },
       "1:921"},
      {R"({"maximumDialinCountry":{"pstnCountryWithDCs":[
          {"countryName":"US","dcList":[["a","b"]]},{"countryName":"US","dcList":[["c"]]}]}})",
       [](const CUserProfile& p) {
         // Two entries share the name US. The first one's list, with a and b, still stands at the
         // front, so "a2" shows that a later duplicate does not replace it.
         const auto m = p.GetMaximumDialinCountry();
         const auto it = m.pstnCountryWithDCs.find(u"US");
         return it == m.pstnCountryWithDCs.end()
                    ? std::string("none")
                    : ProfileU8(it->second.at(0).at(0)) + std::to_string(it->second.at(0).size());
       },
       "a2"},
      {R"({"meetingAuths":[{"authId":"x","authName":"Sign in"},7]})",
       [](const CUserProfile& p) {
         // The bare 7 is no object and is dropped, so one entry remains. Its missing authType
         // reads as -1, which keeps "absent" apart from a type 0, and its missing default flag
         // reads as 0.
         const auto v = p.GetMeetingAuths();
         return std::to_string(v.size()) + ProfileU8(v[0].authId) + std::to_string(v[0].authType) +
                std::to_string(v[0].defaultAuth);
       },
       "1x-10"},
  };
  // A new profile for every row keeps members that survive a parse from leaking into the next
  // case.
  for (const auto& c : kCases) {
    CUserProfile profile;
    ASSERT_TRUE(profile.ParseSettingJson(Text(c.szJson))) << c.szJson;
    EXPECT_EQ(c.strExpected, c.read(profile)) << c.szJson;
  }
}

// Some members are reset at the start of a parse and others live on from the one before. This test
// pins down which is which for the summary template id and the occurrence limits.
TEST(ProfileJsonParse, KeptAcrossParses) {
  CUserProfile profile;
  ASSERT_TRUE(profile.ParseSettingJson(Text(R"({"defaultMeetingSummaryTemplateId":"first",
      "maxOccurrenceLimit":{"maxDaily":30,"maxWeekly":"7"}})")));
  EXPECT_EQ(30, profile.GetMaxDaily());
  // The weekly limit came as the text "7", which is not taken as a number, so the 50 held before
  // stays.
  EXPECT_EQ(50, profile.GetMaxWeekly());
  // The reset empties the id; a later empty one leaves the emptied value, the limits stay.
  ASSERT_TRUE(profile.ParseSettingJson(Text(R"({"defaultMeetingSummaryTemplateId":""})")));
  EXPECT_EQ(30, profile.GetMaxDaily());
  EXPECT_TRUE(profile.GetDefaultMeetingSummaryTemplateId().IsEmpty());
  // Within one parse an empty id keeps the one read before (the common keys run twice for
  // schedule-for users); ParserCommonProfile alone shows it.
  Json::Value first = ParseJson(R"({"defaultMeetingSummaryTemplateId":"kept"})");
  Json::Value second = ParseJson(R"({"defaultMeetingSummaryTemplateId":""})");
  // Called directly, this step skips the reset that ParseSettingJson does first, so the empty id
  // in the second object meets "kept" and must not overwrite it.
  profile.ParserCommonProfile(first);
  profile.ParserCommonProfile(second);
  EXPECT_EQ(CProfileText(u"kept"), profile.GetDefaultMeetingSummaryTemplateId());
  // A limit that is a number instead of an object is refused.
  EXPECT_FALSE(profile.ParseMaxOccurrenceLimit(ParseJson(R"({"maxOccurrenceLimit":3})")));
}

TEST(ProfileJsonParse, DataCentresFromWeb) {
  CUserProfile profile;
  // An entry is split at its first colon only. "AP:Asia:Pacific" gives AP and "Asia:Pacific",
  // while "EU" has no colon and is dropped, which leaves two of the three.
  profile.ParseDataCenterFromWeb(Text(R"({"datacenterfromweb":["US:United States","EU",
      "AP:Asia:Pacific"]})"));
  const auto v = profile.GetDataCenterFromWeb();
  ASSERT_EQ(2u, v.size());
  EXPECT_EQ(CProfileText(u"US"), v[0].first);
  EXPECT_EQ(CProfileText(u"United States"), v[0].second);
  EXPECT_EQ(CProfileText(u"AP"), v[1].first);
  EXPECT_EQ(CProfileText(u"Asia:Pacific"), v[1].second);
  // A text that cannot be parsed leaves the earlier list in place instead of emptying it.
  profile.ParseDataCenterFromWeb(Text("not json"));
  EXPECT_EQ(2u, profile.GetDataCenterFromWeb().size());
}

TEST(ProfileJsonParse, BossesKeptAsCompactText) {
  CUserProfile profile;
  ASSERT_TRUE(profile.ParseSettingJson(Text(R"({"bosses":[ {"hostId":"b1", "email":"x@y.z"} ]})")));
  // The array is written out anew, not copied: the blanks are gone, email comes before hostId
  // because jsoncpp keeps keys sorted, and the closing newline belongs to the kept text.
  EXPECT_EQ(CProfileText(u"[{\"email\":\"x@y.z\",\"hostId\":\"b1\"}]\n"), profile.GetBossesText());
}

// ---- protobuf ----

TEST(ProfilePBParse, AccountTypeAndPstn) {
  // The optionals keep "field absent" apart from "field present with 0". Type 1 is not paid, type
  // 4 is, and so is a message without a type. Field 30 works the other way round from its getter:
  // 0 means PSTN on and 1 means off.
  const struct {
    const char* szName;
    std::optional<int32_t> type;
    std::optional<int32_t> pstn;
    bool bPaid;
    bool bType4;
    bool bPstn;
  } kCases[] = {{"type 1", 1, 0, false, false, true},
                {"type 4", 4, 1, true, true, false},
                {"absent", std::nullopt, std::nullopt, true, false, true}};
  for (const auto& c : kCases) {
    CUserProfile profile;
    // A first message sets enablePSTN, so an absent field 30 must keep it.
    pb::UserProfile first;
    // The 0 is set explicitly, so the field is present and the message does not serialize to an
    // empty text, which the assertion below relies on.
    first.set_value30(0);
    ASSERT_TRUE(profile.Parse(ProfileText(Json::Value(), &first)));
    pb::UserProfile message;
    message.set_email("x@y.z");  // an empty message is an empty proto text, which is no message
    if (c.type) {
      message.set_value10(*c.type);
    }
    if (c.pstn) {
      message.set_value30(*c.pstn);
    }
    ASSERT_TRUE(profile.Parse(ProfileText(Json::Value(), &message)));
    EXPECT_EQ(c.bPaid, profile.IsPaidUser()) << c.szName;
    EXPECT_EQ(c.bType4, profile.IsPBAccountType4()) << c.szName;
    EXPECT_EQ(c.bPstn, profile.IsEnablePSTN()) << c.szName;
  }
}

// A word present in the message replaces the JSON one even when it is 0, so presence decides and
// not the value. 16384 is 1 << 14, the bit the getter for userOption7 reads.
TEST(ProfilePBParse, WordsOfTheMessageWinOverTheKeys) {
  pb::UserProfile message;
  message.set_email("x@y.z");
  message.set_useroption7(0);
  Json::Value keys = ParseJson(R"({"userOption7":16384,"userOption8":16384})");
  CUserProfile profile;
  ASSERT_TRUE(profile.Parse(ProfileText(keys, &message)));
  EXPECT_FALSE(profile.UserOption7Bit14());  // field 188 present with 0
  // The message has no userOption8, so the JSON word counts, but 16384 sets bit 14 and not bit 27.
  // The second round puts 1 << 27 there and the getter turns true.
  EXPECT_FALSE(profile.UserOption8Bit27());
  // Clearing removes the field altogether; setting it to 0 would keep it present and go on hiding
  // the JSON word.
  message.clear_useroption7();
  keys["userOption8"] = Json::Value(Json::Int64{1} << 27);
  ASSERT_TRUE(profile.Parse(ProfileText(keys, &message)));
  EXPECT_TRUE(profile.UserOption7Bit14());  // absent: the JSON word stays
  EXPECT_TRUE(profile.UserOption8Bit27());
}

// Fields 67 and 218 are merged into one list with unique keys, where 218 wins over 67. Pairs with
// an empty key or an empty value are left out, so the eight pairs added come down to four.
TEST(ProfilePBParse, KeyValueLists) {
  pb::UserProfile message;
  auto add = [](google::protobuf::RepeatedPtrField<pb::KeyValOption>* list, const char* k,
                const char* v) {
    auto* kv = list->Add();
    kv->set_key(k);
    kv->set_val(v);
  };
  add(message.mutable_keyvaloption67(), "k", "first67");
  add(message.mutable_keyvaloption67(), "k", "second67");
  add(message.mutable_keyvaloption67(), "only67", "a");
  add(message.mutable_keyvaloption67(), "", "skipped");
  add(message.mutable_keyvaloption67(), "empty", "");
  add(message.mutable_keyvaloption67(), "meeting_summary_default_template", "from67");
  add(message.mutable_keyvaloption218(), "k", "from218");
  add(message.mutable_keyvaloption218(), "cmcFeatureUserType", "ALLUSERS");
  CUserProfile profile;
  ASSERT_TRUE(profile.Parse(ProfileText(ParseJson(R"({"CMCSupportUserType":1})"), &message)));
  const auto kv = profile.GetKeyValOptions();
  ASSERT_EQ(4u, kv.size());
  EXPECT_EQ(CProfileText(u"cmcFeatureUserType"), kv[0].first);  // key order
  // The value from field 218 hides both entries of field 67, so this test does not settle which of
  // those two would win between themselves.
  EXPECT_EQ(CProfileText(u"from218"), kv[1].second);
  EXPECT_EQ(CProfileText(u"from67"), kv[2].second);
  EXPECT_EQ(CProfileText(u"a"), kv[3].second);
  // ALLUSERS in the list yields 3, although the JSON key gave 1.
  EXPECT_EQ(3, profile.GetCMCFeatureUserType());
  // Field 67 alone does not set the default summary template (the key-value fallback does).
  EXPECT_EQ(CProfileText(u"from67"), profile.GetDefaultMeetingSummaryTemplateId());

  // The key is in capitals here and is still recognised. With it, field 218 goes before both the
  // JSON key and the entry in field 67.
  add(message.mutable_keyvaloption218(), "MEETING_SUMMARY_DEFAULT_TEMPLATE", "from218");
  CUserProfile second;
  ASSERT_TRUE(second.Parse(
      ProfileText(ParseJson(R"({"defaultMeetingSummaryTemplateId":"json"})"), &message)));
  EXPECT_EQ(CProfileText(u"from218"), second.GetDefaultMeetingSummaryTemplateId());
}

// The literals below repeat what the schema's sample builder puts in, so a change to the sample
// has to be made here too. Only the number of tracking fields is taken from the message itself.
TEST(ProfilePBParse, ListsOfTheSampleProfile) {
  const pb::UserProfile message = jvxtest::schema::SampleProfile();
  CUserProfile profile;
  ASSERT_TRUE(profile.Parse(ProfileText(Json::Value(), &message)));
  const auto dcs = profile.GetUncheckedCustomDC();
  ASSERT_EQ(2u, dcs.size());
  EXPECT_EQ(CProfileText(u"EU"), dcs[0].first);
  EXPECT_EQ(CProfileText(u"Europe"), dcs[0].second);
  ASSERT_EQ(1u, profile.m_vecWaitingRoomOptions.size());
  EXPECT_TRUE(profile.m_vecWaitingRoomOptions[0].isDefault);
  const auto query = profile.GetMeetingQueryPrivilegeSettings();
  ASSERT_EQ(1u, query.size());
  EXPECT_EQ(3, query[0].attributeId);
  EXPECT_EQ(1, query[0].askQueryPrivilege);
  EXPECT_TRUE(query[0].checked);
  const auto summary = profile.GetMeetingSummaryPrivilegeSettings();
  ASSERT_EQ(1u, summary.size());
  EXPECT_EQ(5, summary[0].attributeId);
  std::vector<TrackingField> fields;
  profile.GetTrackingFields(fields);
  EXPECT_EQ(static_cast<size_t>(message.trackingfields_size()), fields.size());
  EXPECT_EQ(CProfileText(u"mst_default"), profile.GetDefaultMeetingSummaryTemplateId());
}

TEST(ProfilePBParse, UncheckedDcWithoutColonIsSkippedAndFeaturesStay) {
  pb::UserProfile message;
  message.add_uncheckedcustomdc("nocolon");
  message.add_uncheckedcustomdc("JP:Japan:Tokyo");
  auto* ops = message.add_featurescontroloptions();
  ops->set_name("ops1");
  ops->set_value2(1 << 13);
  auto* again = message.add_featurescontroloptions();
  // The same name comes twice with the same bit, which must still read as set. Adding the two
  // values would give 8192 + 8192 = 16384, which is bit 14, and lose bit 13.
  again->set_name("ops1");
  again->set_value2(1 << 13);
  CUserProfile profile;
  ASSERT_TRUE(profile.Parse(ProfileText(Json::Value(), &message)));
  const auto dcs = profile.GetUncheckedCustomDC();
  ASSERT_EQ(1u, dcs.size());
  EXPECT_EQ(CProfileText(u"Japan:Tokyo"), dcs[0].second);
  EXPECT_TRUE(profile.IsOps1Bit13Set());
  pb::UserProfile without;
  // The email only keeps the message from being empty, since an empty one would count as no
  // message and Parse would return false.
  without.set_email("x@y.z");
  ASSERT_TRUE(profile.Parse(ProfileText(Json::Value(), &without)));
  EXPECT_TRUE(profile.IsOps1Bit13Set());  // no field 181: the earlier entries stay
}

// An empty text is the one input refused here. Damaged ones succeed with whatever fields could be
// read, so true from ParsePB does not promise a complete message.
TEST(ProfilePBParse, DamagedOrEmptyTexts) {
  CUserProfile profile;
  EXPECT_FALSE(profile.ParsePB(u""));
  EXPECT_EQ(nullptr, profile.GetPBUserProfile());
  // Not base64 at all: decoded anyway, the fields read so far are kept, the parse succeeds.
  EXPECT_TRUE(profile.ParsePB(u"@@@@ not base64 \u00e9\u4e2d"));
  EXPECT_NE(nullptr, profile.GetPBUserProfile());
  const std::string strGood = jvxtest::schema::SampleProfileText();
  // Half of a good text stands for one cut off on the way; it too must parse as far as it goes.
  EXPECT_TRUE(profile.ParsePB(ProfileW(strGood.substr(0, strGood.size() / 2))));
}
