// The profile's data, reset, option-bit getters, template profile and JSON parse.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ProfileTestSupport.h"
#include "jvxtest/Cases.h"

using namespace profiletest;

namespace {

// Gives the JSON text straight to the profile's settings parser and passes its result on. The
// tests call it repeatedly on one profile, because a second parse on the same object is what shows
// which values are reset.
bool ParseJsonKeys(CUserProfile& profile, const std::string& strJson) {
  return profile.ParseSettingJson(ProfileW(strJson));
}

}  // namespace

// No parse runs here, so these are the values the constructor leaves. The reset test below relies
// on them too, since a cleared member is expected to match a profile in this state.
TEST(UserProfile, FreshProfileDefaults) {
  CUserProfile profile;
  EXPECT_EQ(2, profile.GetDefaultAudioType());
  EXPECT_EQ(5, profile.GetDefaultJbhTime());
  EXPECT_TRUE(profile.IsTaiWanZH());
  EXPECT_TRUE(profile.IsPaidUser());
  EXPECT_EQ(50, profile.GetMaxDaily());
  EXPECT_EQ(50, profile.GetMaxWeekly());
  EXPECT_EQ(50, profile.GetMaxMonthly());
  EXPECT_EQ(0u, profile.GetPasswordRulesOption());
  EXPECT_TRUE(profile.GetMeetingAuths().empty());
  EXPECT_TRUE(profile.GetMeetingTemplates().empty());
  EXPECT_TRUE(profile.GetDataCenterFromWeb().empty());
  EXPECT_TRUE(profile.GetKeyValOptions().empty());
  EXPECT_EQ(1, profile.GetRegionPolicy().regionType);
  EXPECT_EQ(nullptr, profile.GetPBUserProfile());
  // The vector starts with one element so that the check for empty means something: the getter
  // must remove what the caller had in it, and it reports true even with no fields to give.
  std::vector<TrackingField> fields(1);
  EXPECT_TRUE(profile.GetTrackingFields(fields));
  EXPECT_TRUE(fields.empty());
}

// Both flags are needed for type 3. The second text repeats only enableThirdPartyAudio on the same
// profile, so a return to 2 also proves that use3rdPartyAsDefaultAudio did not survive from the
// first text.
TEST(UserProfile, DefaultAudioTypeIsThreeWithThirdPartyDefault) {
  CUserProfile profile;
  ASSERT_TRUE(
      ParseJsonKeys(profile, R"({"enableThirdPartyAudio":true,"use3rdPartyAsDefaultAudio":true})"));
  EXPECT_EQ(3, profile.GetDefaultAudioType());
  ASSERT_TRUE(ParseJsonKeys(profile, R"({"enableThirdPartyAudio":true})"));
  EXPECT_EQ(2, profile.GetDefaultAudioType());
}

// Two checks on numeric edges: which value11 numbers count as neither 0 nor 2, and what is left of
// a rules option too wide for 32 bits.
TEST(UserProfile, PBValue11AndRulesOptionLowBits) {
  const struct {
    int32_t nValue;
    bool bExpected;
  } kCases[] = {{0, false}, {2, false}, {1, true}, {3, true}, {-1, true}};
  // A new message and profile for each value keep one case from leaking into the next. The -1 row
  // shows that a negative number counts as set, so the getter cannot be a test for greater than
  // zero.
  for (const auto& c : kCases) {
    pb::UserProfile message;
    message.set_value11(c.nValue);
    CUserProfile profile;
    profile.Parse(ProfileText(Json::Value(), &message));
    EXPECT_EQ(c.bExpected, profile.IsPBValueNot0Or2()) << c.nValue;
  }
  CUserProfile profile;
  // The number needs 34 bits. Bit 33 is dropped and bits 0 and 2 remain, which gives 5; a getter
  // that clamped large values instead would fail here.
  ASSERT_TRUE(ParseJsonKeys(profile, R"({"passwordRulesOption":8589934597})"));  // 2^33 + 5
  EXPECT_EQ(5u, profile.GetPasswordRulesOption());
}

// ---- Reset: what a new JSON parse clears and what it keeps ----

struct ResetCase {
  std::string name;
  // Returns the value as text, so that numbers, flags and strings can share one table and one
  // comparison.
  std::function<std::string(CUserProfile&)> read;
  // True if the value outlives a later parse whose text lacks its key; false if that parse puts
  // the value back to what a fresh profile has.
  bool bKept;
};

// Works in three steps: parse a full text, note every tabled value, then parse an empty object
// into the same profile. Kept rows must still equal the noted value, the others must equal a
// profile that was never parsed.
TEST(UserProfile, ResetClearsAndKeepsAsTabled) {
  // Every tabled value has to differ from its default, or its row could not tell cleared from
  // kept. That is why isTaiWanZH is false here (true when fresh), defaultJbhTime is 10 (5 when
  // fresh) and maxDaily is 30 (50 when fresh). A new row needs a key here with such a value.
  const std::string strFull = R"({
    "enableThirdPartyAudio": true, "use3rdPartyAsDefaultAudio": true,
    "useRandomPasswordByDefault": true, "thirdPartyAudio": "dial 123", "roomMeetingId": 123456789,
    "bosses": [{"email": "a@b.c"}], "tspAccounts": [1, 2], "isTaiWanZH": false,
    "passwordRulesOption": 4, "passwordMinLength": 8, "passwordConsecutiveLength": 3,
    "userOption": 1, "userOption6": 2, "userOption10": 32, "CMCSupportUserType": 2,
    "isSupportPMIWithCMC": true, "defaultJbhTime": 10, "templateLinkWithoutId": "https://t/",
    "toviDomain": "https://tovi.com", "defaultMeetingSummaryTemplateId": "mst",
    "defaultSummaryTemplateURL": "/s", "isLockMeetingSummaryTemplate": true,
    "isEnableNewWaitingRoom": true, "newWaitingRoomType": 3, "wrEveryoneAdmitTime": 9,
    "tspServiceProvider": "prov", "publiceventlisturl": "https://tovi.com/events",
    "trashCanLink": "https://tovi.com/trash", "profileSettingURL": "https://tovi.com/p",
    "authBlockList": "x.com", "cmrSettingLink": "https://tovi.com/cmr",
    "tspSupportHybirdAudio": true, "maxOccurrenceLimit": {"maxDaily": 30},
    "upgradeInfo": {"upgradeLink": "https://tovi.com/up"}})";
  // The rows up to cmcUserType are cleared by the next parse, and those from maxDaily on are kept.
  // Some rows read a value derived from several keys: defaultAudioType is 3 only through the two
  // third-party audio flags, and "words" reads bit 5 of userOption10, which the text sets with 32.
  const std::vector<ResetCase> kCases = {
      {"defaultAudioType", [](CUserProfile& p) { return std::to_string(p.GetDefaultAudioType()); },
       false},
      {"useRandomPassword",
       [](CUserProfile& p) { return std::to_string(p.IsUseRandomPasswordByDefault()); }, false},
      {"thirdPartyAudio", [](CUserProfile& p) { return ProfileU8(p.GetThirdPartyAudio()); }, false},
      {"pmi", [](CUserProfile& p) { return ProfileU8(p.GetPmi()); }, false},
      {"bossesText", [](CUserProfile& p) { return ProfileU8(p.GetBossesText()); }, false},
      {"tspAccountCount", [](CUserProfile& p) { return std::to_string(p.GetTspAccountCount()); },
       false},
      {"isTaiWanZH", [](CUserProfile& p) { return std::to_string(p.IsTaiWanZH()); }, false},
      {"rules", [](CUserProfile& p) { return std::to_string(p.GetPasswordRulesOption()); }, false},
      {"minLength", [](CUserProfile& p) { return std::to_string(p.GetPasswordMinLength()); },
       false},
      {"words", [](CUserProfile& p) { return std::to_string(p.UserOption10Bit5() + 0); }, false},
      {"jbh", [](CUserProfile& p) { return std::to_string(p.GetDefaultJbhTime()); }, false},
      {"templateLink", [](CUserProfile& p) { return ProfileU8(p.GetTemplateLinkWithoutId()); },
       false},
      {"summaryTemplateId",
       [](CUserProfile& p) { return ProfileU8(p.GetDefaultMeetingSummaryTemplateId()); }, false},
      {"lockSummaryPair",
       [](CUserProfile& p) { return std::to_string(p.IsLockMeetingSummaryTemplate()); }, false},
      {"newWaitingRoom",
       [](CUserProfile& p) { return std::to_string(p.m_bIsEnableNewWaitingRoom); }, false},
      {"wrType", [](CUserProfile& p) { return std::to_string(p.m_nNewWaitingRoomType); }, false},
      {"cmcUserType", [](CUserProfile& p) { return std::to_string(p.GetCMCFeatureUserType()); },
       false},
      {"maxDaily", [](CUserProfile& p) { return std::to_string(p.GetMaxDaily()); }, true},
      {"tspServiceProvider", [](CUserProfile& p) { return ProfileU8(p.GetTspServiceProvider()); },
       true},
      {"publicEventList", [](CUserProfile& p) { return ProfileU8(p.GetPublicEventListUrl()); },
       true},
      {"trashCanLink", [](CUserProfile& p) { return ProfileU8(p.GetTrashCanLink()); }, true},
      {"profileSettingURL", [](CUserProfile& p) { return ProfileU8(p.GetProfileSettingURL()); },
       true},
      {"authBlockList", [](CUserProfile& p) { return ProfileU8(p.GetAuthBlockList()); }, true},
      {"cmrSettingLink", [](CUserProfile& p) { return ProfileU8(p.GetCmrSettingLink()); }, true},
      {"hybridAudio", [](CUserProfile& p) { return std::to_string(p.IsTspSupportHybirdAudio()); },
       true},
      {"upgradeLink", [](CUserProfile& p) { return ProfileU8(p.GetUpgradeInfo().upgradeLink); },
       true},
  };
  // Never parsed, so it supplies the expected value for each cleared row without writing the
  // defaults out a second time.
  CUserProfile fresh;
  CUserProfile profile;
  ASSERT_TRUE(ParseJsonKeys(profile, strFull));
  std::vector<std::string> vecBefore;
  // Must run before the second parse, which overwrites the values. The entries are pushed in table
  // order, so vecBefore[i] belongs to kCases[i] in the loop below.
  for (const ResetCase& c : kCases) {
    vecBefore.push_back(c.read(profile));
    EXPECT_NE(c.read(fresh), vecBefore.back()) << c.name << ": the full text must change it";
  }
  // An empty object is still a successful parse, so the reset happens although no key is there to
  // be read.
  ASSERT_TRUE(ParseJsonKeys(profile, "{}"));
  for (size_t i = 0; i < kCases.size(); ++i) {
    // For example, maxDaily was noted as 30 and must still be 30, while jbh was 10 and must be
    // back at the fresh 5.
    const std::string strExpected = kCases[i].bKept ? vecBefore[i] : kCases[i].read(fresh);
    EXPECT_EQ(strExpected, kCases[i].read(profile)) << kCases[i].name;
  }
}

// ---- One-bit getters ----

struct BitCase {
  std::string name;
  // WordKey turns this number into the JSON key.
  int nWord;  // 1..10 the option words, 0 supportFeatureOptions
  // Counted from 0 at the lowest bit, so bit 9 is the value 512.
  int nBit;
  // True if the getter answers true while its bit is clear. The expected results are written in
  // terms of this flag, so one test body serves both kinds.
  bool bInverted;
  std::function<bool(const CUserProfile&)> get;
};

// Lets GoogleTest print a failing parameter by its name; without it the struct would be shown as
// raw bytes. It has to stay in the namespace of BitCase to be found.
std::ostream& operator<<(std::ostream& os, const BitCase& c) {
  return os << c.name;
}

// The getter's name becomes the row's name through #getter, so text and call cannot drift apart.
// The double negation turns a result of any integer type into a plain bool, which the comparisons
// with bInverted need.
#define BIT_CASE(getter, word, bit, inverted)                                        \
  BitCase {                                                                          \
#getter, word, bit, inverted, [](const CUserProfile& p) { return !!p.getter(); } \
  }

// Rows are for getters that depend on one bit alone, apart from the two Gated ones, which the test
// accommodates. Take the inverted column from the behaviour, not from the name:
// IsMeetingCMCOnByDefault is inverted without a "Not" in front. Two getters may share a bit, as
// IsWatermarkLocked and UserOption4Bit8 do. Getters that need a second condition, such as
// UserOption7Bit38IfOps1, have tests of their own.
const std::vector<BitCase>& BitCases() {
  static const std::vector<BitCase> kCases = {
      BIT_CASE(UserOption1Bit5, 1, 5, false),
      BIT_CASE(UserOption1Bit22, 1, 22, false),
      BIT_CASE(UserOption1Bit25, 1, 25, false),
      BIT_CASE(UserOption1Bit28Gated, 1, 28, false),
      BIT_CASE(UserOption1Bit30, 1, 30, false),
      BIT_CASE(UserOption1Bit35, 1, 35, false),
      BIT_CASE(IsHostVideoOnByDefault, 1, 36, false),
      BIT_CASE(IsParticipantsVideoOnByDefault, 1, 37, false),
      BIT_CASE(IsJoinBeforeHostOnByDefault, 1, 38, false),
      BIT_CASE(NotUserOption1Bit51Gated, 1, 51, true),
      BIT_CASE(NotUserOption2Bit31, 2, 31, true),
      BIT_CASE(NotUserOption2Bit32, 2, 32, true),
      BIT_CASE(UserOption2Bit45, 2, 45, false),
      BIT_CASE(UserOption2Bit54, 2, 54, false),
      BIT_CASE(UserOption3Bit3, 3, 3, false),
      BIT_CASE(UserOption3Bit5, 3, 5, false),
      BIT_CASE(UserOption3Bit6, 3, 6, false),
      BIT_CASE(UserOption3Bit7, 3, 7, false),
      BIT_CASE(UserOption3Bit8, 3, 8, false),
      BIT_CASE(IsWaitingRoomOnByDefault, 3, 9, false),
      BIT_CASE(NotUserOption3Bit14, 3, 14, true),
      BIT_CASE(IsPasswordOnByDefault, 3, 16, false),
      BIT_CASE(IsPMIPasswordOnByDefault, 3, 17, false),
      BIT_CASE(UserOption3Bit25, 3, 25, false),
      BIT_CASE(UserOption3Bit27, 3, 27, false),
      BIT_CASE(UserOption3Bit28, 3, 28, false),
      BIT_CASE(UserOption3Bit37, 3, 37, false),
      BIT_CASE(UserOption3Bit38, 3, 38, false),
      BIT_CASE(UserOption3Bit39, 3, 39, false),
      BIT_CASE(UserOption3Bit41, 3, 41, false),
      BIT_CASE(UserOption3Bit46, 3, 46, false),
      BIT_CASE(UserOption3Bit47, 3, 47, false),
      BIT_CASE(UserOption3Bit49, 3, 49, false),
      BIT_CASE(UserOption3Bit51, 3, 51, false),
      BIT_CASE(IsE2eeOnByDefault, 3, 53, false),
      BIT_CASE(UserOption3Bit57, 3, 57, false),
      BIT_CASE(UserOption3Bit60, 3, 60, false),
      BIT_CASE(IsAllowDenyRegionOnByDefault, 3, 62, false),
      BIT_CASE(IsHostVideoLocked, 4, 1, false),
      BIT_CASE(IsParticipantsVideoLocked, 4, 2, false),
      BIT_CASE(IsAudioOptionLocked, 4, 3, false),
      BIT_CASE(IsJoinBeforeHostLocked, 4, 4, false),
      BIT_CASE(IsMuteOnEntryLocked, 4, 5, false),
      BIT_CASE(IsWatermarkLocked, 4, 8, false),
      BIT_CASE(UserOption4Bit8, 4, 8, false),
      BIT_CASE(IsAutoRecordingLocked, 4, 9, false),
      BIT_CASE(IsMeetingToPublicEventLocked, 4, 11, false),
      BIT_CASE(IsAudioWatermarkLocked, 4, 12, false),
      BIT_CASE(IsPasswordLocked, 4, 13, false),
      BIT_CASE(IsPMIPasswordLocked, 4, 15, false),
      BIT_CASE(IsUsePMILocked, 4, 16, false),
      BIT_CASE(IsWaitingRoomLocked, 4, 17, false),
      BIT_CASE(UserOption4Bit18, 4, 18, false),
      BIT_CASE(UserOption4Bit20, 4, 20, false),
      BIT_CASE(UserOption4Bit22, 4, 22, false),
      BIT_CASE(IsE2eeLocked, 4, 26, false),
      BIT_CASE(IsAllowDenyRegionLocked, 4, 30, false),
      BIT_CASE(UserOption4Bit33, 4, 33, false),
      BIT_CASE(IsAltHostLaunchPollLocked, 4, 39, false),
      BIT_CASE(UserOption5Bit0, 5, 0, false),
      BIT_CASE(UserOption5Bit2, 5, 2, false),
      BIT_CASE(UserOption5Bit17, 5, 17, false),
      BIT_CASE(UserOption5Bit19, 5, 19, false),
      BIT_CASE(UserOption5Bit20, 5, 20, false),
      BIT_CASE(UserOption5Bit22, 5, 22, false),
      BIT_CASE(UserOption5Bit24, 5, 24, false),
      BIT_CASE(IsAltHostLaunchPollOnByDefault, 5, 33, false),
      BIT_CASE(UserOption5Bit55, 5, 55, false),
      BIT_CASE(UserOption6Bit6, 6, 6, false),
      BIT_CASE(UserOption6Bit7, 6, 7, false),
      BIT_CASE(IsMeetingQAOnByDefault, 6, 8, false),
      BIT_CASE(IsMeetingQALocked, 6, 9, false),
      BIT_CASE(UserOption6Bit23, 6, 23, false),
      BIT_CASE(UserOption6Bit27, 6, 27, false),
      BIT_CASE(UserOption6Bit42, 6, 42, false),
      BIT_CASE(UserOption6Bit43, 6, 43, false),
      BIT_CASE(UserOption7Bit14, 7, 14, false),
      BIT_CASE(UserOption7Bit15, 7, 15, false),
      BIT_CASE(UserOption7Bit16, 7, 16, false),
      BIT_CASE(UserOption7Bit17, 7, 17, false),
      BIT_CASE(UserOption7Bit18, 7, 18, false),
      BIT_CASE(IsSupportAutoMeetingSummary, 7, 19, false),
      BIT_CASE(UserOption7Bit24, 7, 24, false),
      BIT_CASE(UserOption8Bit27, 8, 27, false),
      BIT_CASE(IsModerateUnmuteLocked, 8, 32, false),
      BIT_CASE(UserOption8Bit34, 8, 34, false),
      BIT_CASE(UserOption8Bit37, 8, 37, false),
      BIT_CASE(UserOption8Bit40, 8, 40, false),
      BIT_CASE(UserOption8Bit53, 8, 53, false),
      BIT_CASE(UserOption8Bit54, 8, 54, false),
      BIT_CASE(UserOption8Bit55, 8, 55, false),
      BIT_CASE(IsSupportMeetingSummaryTemplate, 8, 59, false),
      BIT_CASE(IsLockMeetingSummaryTemplate, 8, 60, false),
      BIT_CASE(UserOption9Bit14, 9, 14, false),
      BIT_CASE(IsMeetingCMCOnByDefault, 9, 19, true),
      BIT_CASE(UserOption9Bit30, 9, 30, false),
      BIT_CASE(UserOption9Bit53, 9, 53, false),
      BIT_CASE(UserOption10Bit5, 10, 5, false),
      BIT_CASE(UserOption10Bit6, 10, 6, false),
      BIT_CASE(SupportFeatureOptionBit0, 0, 0, false),
      BIT_CASE(SupportFeatureOptionBit2, 0, 2, false),
      BIT_CASE(SupportFeatureOptionBit3, 0, 3, false),
  };
  return kCases;
}

// The first word has no digit in its key: 1 gives "userOption", 2 gives "userOption2", and 0 gives
// "supportFeatureOptions".
std::string WordKey(int nWord) {
  if (nWord == 0) {
    return "supportFeatureOptions";
  }
  return nWord == 1 ? "userOption" : "userOption" + std::to_string(nWord);
}

// The 1 must be 64 bits wide before the shift, because the table goes up to bit 62 and shifting a
// plain int that far is undefined.
Json::Value WordValue(int nBit) {
  return Json::Value(static_cast<Json::UInt64>(uint64_t{1} << nBit));
}

class ProfileBitGetter : public ::testing::TestWithParam<BitCase> {};

// Reads each getter against several profiles: all words clear, only its bit set, and every other
// word full. A wrong word or bit number fails the second check, and a getter that also looks at
// another word fails the third. Words 1 to 5 are then checked again through a meeting template.
TEST_P(ProfileBitGetter, ReadsExactlyItsWordAndBit) {
  const BitCase& c = GetParam();
  CUserProfile zero;
  ASSERT_TRUE(zero.ParseSettingJson(u"{}"));
  EXPECT_EQ(c.bInverted, c.get(zero)) << "all words 0";

  // For IsWaitingRoomOnByDefault, word 3 and bit 9, this builds {"userOption3":512}.
  Json::Value root(Json::objectValue);
  root[WordKey(c.nWord)] = WordValue(c.nBit);
  CUserProfile one;
  ASSERT_TRUE(one.ParseSettingJson(ProfileW(WriteCompactJson(root))));
  EXPECT_EQ(!c.bInverted, c.get(one)) << "only its bit set";

  // Every other word full: the getter still reads only its own.
  Json::Value others(Json::objectValue);
  // Minus one has all 64 bits set. The getter's own word is left out, so it stays 0 and the
  // expected result is the same as with all words clear.
  for (int w = 0; w <= 10; ++w) {
    if (w != c.nWord) {
      others[WordKey(w)] = Json::Value(Json::Int64{-1});
    }
  }
  // Has to follow the loop, since it replaces the -1 stored there. Bit 39 of this word forces both
  // Gated getters of word 1 to false; left set, it would make NotUserOption1Bit51Gated fail, which
  // expects true here. For getters of word 2 itself the value is 0, the same as leaving the key
  // out.
  others["userOption2"] =
      c.nWord == 2 ? Json::Value(0) : Json::Value(Json::Int64{-1} ^ (Json::Int64{1} << 39));
  CUserProfile rest;
  ASSERT_TRUE(rest.ParseSettingJson(ProfileW(WriteCompactJson(others))));
  EXPECT_EQ(c.bInverted, c.get(rest)) << "every other word set";

  // The template keys follow the pattern of the option words, with no digit for the first: word 1
  // is templateOption and word 3 is templateOption3.
  if (c.nWord >= 1 && c.nWord <= 5) {
    Json::Value tmpl(Json::objectValue);
    tmpl["templateId"] = "tmpl";
    tmpl[c.nWord == 1 ? std::string("templateOption")
                      : "templateOption" + std::to_string(c.nWord)] = WordValue(c.nBit);
    Json::Value withTemplate(Json::objectValue);
    // The key does not exist yet; indexing creates a null value and append turns that into an
    // array with one entry.
    withTemplate["meetingTemplates"].append(tmpl);
    CUserProfile owner;
    ASSERT_TRUE(owner.ParseSettingJson(ProfileW(WriteCompactJson(withTemplate))));
    // The owner is read before the template profile is requested, and must not show the template's
    // bit: template words belong to the separate profile that GetTemplateProfile returns.
    EXPECT_EQ(c.bInverted, c.get(owner)) << "the owner's own words stay 0";
    EXPECT_EQ(!c.bInverted, c.get(*owner.GetTemplateProfile(u"tmpl"))) << "template profile";
  }
}

INSTANTIATE_TEST_SUITE_P(AllGetters,
                         ProfileBitGetter,
                         ::testing::ValuesIn(BitCases()),
                         jvxtest::CaseName());

// 549755813888 is bit 39 of userOption2. The two texts are needed because the getters have
// opposite senses. With userOption 0, NotUserOption1Bit51Gated would be true without the gate.
// With 2251800082120704, which is bit 51 plus bit 28, UserOption1Bit28Gated would be.
TEST(UserProfileBits, RecordingGateOfUserOption2Bit39) {
  for (const char* szWords : {R"({"userOption":0,"userOption2":549755813888})",
                              R"({"userOption":2251800082120704,"userOption2":549755813888})"}) {
    CUserProfile profile;
    ASSERT_TRUE(profile.ParseSettingJson(ProfileW(szWords)));
    EXPECT_FALSE(profile.UserOption1Bit28Gated()) << szWords;
    EXPECT_FALSE(profile.NotUserOption1Bit51Gated()) << szWords;
  }
}

// Each of the three getters has a JSON boolean of its own that beats the option bit in both
// directions: false wins over a set bit, and true wins where the word is absent. In the last row
// the lock key holds the number 1, which is ignored, so the clear bit 60 gives false.
TEST(UserProfileBits, PresenceOverridesTheBit) {
  const struct {
    const char* szJson;
    bool bSupport;
    bool bLock;
    bool bAuto;
  } kCases[] = {
      // bits 59 and 60 of userOption8 and 19 of userOption7 set
      {R"({"userOption8":1729382256910270464,"userOption7":524288})", true, true, true},
      {R"({"userOption8":1729382256910270464,"userOption7":524288,
          "isSupportMeetingSummaryTemplate":false,"isLockMeetingSummaryTemplate":false,
          "isSupportAutoMeetingSummary":false})",
       false, false, false},
      {R"({"isSupportMeetingSummaryTemplate":true,"isLockMeetingSummaryTemplate":true,
          "isSupportAutoMeetingSummary":true})",
       true, true, true},
      // not a boolean: the bit decides
      {R"({"isLockMeetingSummaryTemplate":1,"userOption8":0})", false, false, false},
  };
  for (const auto& c : kCases) {
    CUserProfile profile;
    ASSERT_TRUE(profile.ParseSettingJson(ProfileW(c.szJson)));
    EXPECT_EQ(c.bSupport, profile.IsSupportMeetingSummaryTemplate()) << c.szJson;
    EXPECT_EQ(c.bLock, profile.IsLockMeetingSummaryTemplate()) << c.szJson;
    EXPECT_EQ(c.bAuto, profile.IsSupportAutoMeetingSummary()) << c.szJson;
  }
}

// Here the words come from the protobuf message instead of the JSON. Bit 38 of useroption7 counts
// only if the feature option named "ops1" is present and has bit 13 set in value2. The rows leave
// out one condition at a time, and the last adds bit 0 (8193 in all) to show that other bits do
// not disturb the test.
TEST(UserProfileBits, Ops1GatesUserOption7Bit38) {
  const int64_t llBit38 = int64_t{1} << 38;
  const struct {
    const char* szName;
    bool bOps1;
    int32_t nOps1;
    bool bBit38;
    bool bExpected;
  } kCases[] = {{"absent", false, 0, true, false},
                {"bit13 clear", true, 1 << 12, true, false},
                {"bit13 set, bit38 clear", true, 1 << 13, false, false},
                {"both", true, 1 << 13 | 1, true, true}};
  for (const auto& c : kCases) {
    pb::UserProfile message;
    // The absent row adds no option at all, which is a different case from an option whose value
    // is 0.
    if (c.bOps1) {
      auto* option = message.add_featurescontroloptions();
      option->set_name("ops1");
      option->set_value2(c.nOps1);
    }
    if (c.bBit38) {
      message.set_useroption7(llBit38);
    }
    CUserProfile profile;
    ASSERT_TRUE(profile.Parse(ProfileText(Json::Value(), &message)));
    // The shift binds tighter than the &, so this picks out bit 13: 8193 >> 13 is 1, while 4096 >>
    // 13 is 0. IsOps1Bit13Set is checked separately from bit 38, so a failure shows which half is
    // wrong.
    EXPECT_EQ(c.bOps1 && (c.nOps1 >> 13 & 1), profile.IsOps1Bit13Set()) << c.szName;
    EXPECT_EQ(c.bExpected, profile.UserOption7Bit38IfOps1()) << c.szName;
  }
}

// The calls share one profile and their order matters: each lookup without a match is judged by
// what the previous lookup left behind.
TEST(UserProfileTemplate, FirstMatchWinsAndNoMatchKeepsTheLastWords) {
  CUserProfile profile;
  ASSERT_TRUE(profile.ParseSettingJson(ProfileW(R"({"meetingTemplates":[
      {"templateId":"a","templateOption3":512},
      {"templateId":"a","templateOption3":65536},
      {"templateId":"b","templateOption4":2}]})")));
  // An unknown id still returns a usable profile, not null. Nothing has matched yet, so its words
  // are all clear.
  CUserProfile* pTemplate = profile.GetTemplateProfile(u"none");
  ASSERT_NE(nullptr, pTemplate);
  EXPECT_FALSE(pTemplate->IsWaitingRoomOnByDefault());
  EXPECT_FALSE(pTemplate->IsHostVideoLocked());

  // The same object is returned as before, now holding other words. A caller that keeps the
  // pointer therefore sees its contents change with the next matching lookup.
  EXPECT_EQ(pTemplate, profile.GetTemplateProfile(u"a"));
  EXPECT_TRUE(pTemplate->IsWaitingRoomOnByDefault());  // bit 9 from the first "a"
  EXPECT_FALSE(pTemplate->IsPasswordOnByDefault());    // bit 16 of the second "a" not taken

  profile.GetTemplateProfile(u"A");  // ids are case-sensitive: no match
  EXPECT_TRUE(pTemplate->IsWaitingRoomOnByDefault());

  // A match replaces all the words, not just those the template names: "b" has no templateOption3,
  // so bit 9 from "a" is gone, and its templateOption4 of 2 sets bit 1, the host video lock.
  profile.GetTemplateProfile(u"b");
  EXPECT_FALSE(pTemplate->IsWaitingRoomOnByDefault());
  EXPECT_TRUE(pTemplate->IsHostVideoLocked());
}

// All four texts start non-empty, so a field that the function left alone would fail its check.
TEST(UserProfile, ClearScheduleForUserEmptiesAllFour) {
  HostInfo host{u"id", u"a@b.c", u"Ann", u"123"};
  ClearScheduleForUser(host);
  EXPECT_TRUE(host.hostId.IsEmpty());
  EXPECT_TRUE(host.email.IsEmpty());
  EXPECT_TRUE(host.displayName.IsEmpty());
  EXPECT_TRUE(host.pmi.IsEmpty());
}
