// The meeting JSON made from a meeting record, compared as JSON values.

#include <gtest/gtest.h>

#include <schema/SchemaSamples.h>

#include <memory>

#include "common/JsonText.h"
#include "jvxkit/JvxStringConvert.h"
#include "jvxtest/TempDir.h"
#include "scheduler/GlobalInfo.h"
#include "scheduler/MeetingInfo.h"

namespace pb = ::com::vandrel::webapp::proto;
using W = Jvx::CStringT<char16_t>;

namespace {

// Checks how a protobuf meeting record becomes the fields and JSON text of CMeetingInfo. A test
// sets the profile, fills a message, turns it into base64 UTF-16 with Text, parses that, and
// compares the output as JSON values, so key order and spacing don't matter except where the text
// itself is checked. Parsing also depends on a live CGlobalInfo, which the fixture holds and which
// is never passed to CMeetingInfo.
W Text(const pb::MeetingProto& meeting) {
  return Jvx::A2BT<65001, char, char16_t>(jvxtest::schema::ToBase64(meeting));
}

// A text that fails to parse is reported with its content, but the test goes on with whatever
// value is left.
Json::Value JsonOf(const std::string& s) {
  Json::Value v;
  EXPECT_TRUE(ParseJsonText(s, v)) << s;
  return v;
}

Json::Value MeetingJson(const CMeetingInfo& info) {
  return JsonOf(Jvx::A2BT<65001, char16_t, char>(info.GetJsonString()));
}

// Builds an option word from bit positions, which must lie in 0 to 63. The shift is done on a
// 64-bit unsigned one because positions such as 55 and 61 don't fit a 32-bit int. Bits({20, 21})
// gives 1048576 + 2097152 = 3145728.
int64_t Bits(std::initializer_list<int> bits) {
  uint64_t v = 0;
  for (int b : bits) {
    v |= uint64_t{1} << b;
  }
  return static_cast<int64_t>(v);
}

// Keeps one CGlobalInfo alive for the length of each test. Destroying it in TearDown matters to
// the last test in the file, which expects parsing to fail when none exists.
class MeetingInfoTest : public jvxtest::PrefixTest {
 protected:
  void SetUp() override { m_pGlobal = std::make_unique<CGlobalInfo>(); }
  void TearDown() override { m_pGlobal.reset(); }
  // The own profile, with telephony-service accounts or without.
  void UseProfile(bool bTsp) { m_pGlobal->UpdateProfile(bTsp ? u"{\"tspAccounts\":[{}]}" : u"{}"); }
  std::unique_ptr<CGlobalInfo> m_pGlobal;
};

// The keys set for every meeting, whatever it holds.
Json::Value AlwaysKeys() {
  return JsonOf(R"({"enableAutoMeetingSummary":false,"enableAutoMeetingQuery":false,
      "isSupportMeetingCMC":true,"enableMeetingCMC":false,"enablePrivateMode":false})");
}

}  // namespace

TEST_F(MeetingInfoTest, EmptyMessageGivesOnlyTheAlwaysKeys) {
  UseProfile(false);
  pb::MeetingProto meeting;
  // A message with no field set serialises to zero bytes, and its base64 text would be empty,
  // which is a different case from a record that yields no extra keys.
  meeting.set_sipurl("not read");  // something on the wire
  CMeetingInfo info;
  ASSERT_TRUE(info.ParseFromPBString(Text(meeting)));
  EXPECT_EQ(AlwaysKeys(), MeetingJson(info));
  EXPECT_TRUE(info.m_strMeetingKey.IsEmpty());
}

TEST_F(MeetingInfoTest, OptionsABlockAndKeys) {
  UseProfile(false);
  pb::MeetingProto meeting;
  // The two bytes are the UTF-8 form of U+00E9, so the topic also checks the conversion to UTF-16
  // and back.
  meeting.set_topic("Topic \xC3\xA9");
  meeting.set_meetingkey(1234567890);
  // A non-zero original number takes the place of meetingkey, so both number keys in the JSON, and
  // m_strMeetingKey, hold 99887766554 and not 1234567890.
  meeting.set_originalmeetingnumber(99887766554);
  meeting.set_hostid("host1");
  meeting.set_usepmi(1);
  meeting.set_number29(Bits({14, 8, 25, 55, 60}));
  meeting.set_restrictjoinuserdomains("example.com");
  meeting.set_duration(30);
  meeting.set_starttime(1767603600);
  // The JSON reduces this number to true, while duration and start time come out as strings.
  meeting.set_recurrence(3);
  meeting.set_number78(Bits({18, 5, 34}));
  meeting.set_number150(Bits({9, 32}));
  meeting.set_number189(Bits({47, 48, 27, 9}));
  meeting.set_number190(Bits({61}));
  meeting.set_number223(Bits({20, 22}));
  meeting.set_number224(Bits({5, 23}));
  // Calling the mutable accessor is enough to make the sub-message present, which is why the JSON
  // has the option with an empty id. The sample meeting lacks the field and gets no such key.
  meeting.mutable_waitingroomuseroption();
  // No region codes are added, so regionCodes is expected as null rather than an empty array.
  meeting.mutable_joinmeetingregionpolicy()->set_regiontype(2);
  meeting.set_channelid("ch");
  meeting.set_cmcfeatureusertype("SAMEORGUSERS");
  // The invitation text goes to m_strInvitationHtml alone; a key for it in the JSON would break
  // the comparison below.
  meeting.set_invitehtmlemail("<b>x</b>");
  CMeetingInfo info;
  ASSERT_TRUE(info.ParseFromPBString(Text(meeting)));
  const Json::Value expected = JsonOf(R"({
      "subject":"Topic \u00e9","meetingKey":"99887766554","originalMeetingNumber":"99887766554",
      "hostId":"host1",
      "isSignedInUsersMeetingOn":true,"usePMI":true,"enableHostVideo":false,
      "enableParticipantsVideo":false,"enableJBH":false,"enable3rdPartyAudio":true,
      "enableTelephony":true,"enableVoIP":true,"enableWatermark":true,"audioOption":3,
      "enableAutoRecordingLocal":true,"enableAutoRecordingCloud":false,"muteOnEntry":true,
      "enableMeetingToPublicEvent":false,"enableAudioWatermark":false,"enableWaitingRoom":true,
      "supportWaitingRoom":false,"recurrence":true,"duration":"30",
      "restrictJoinDomains":"example.com","startTime":"1767603600",
      "enableUnmuteAll":true,"enableE2ee":false,"enableAllowDenyJoinMeetingRegion":true,
      "supportNewWaitingRoomJoinFlow":false,"enableNewWaitingRoom":false,
      "waitingRoomScheduleType":1,"EnableMeetingQA":true,
      "RegionPolicy":{"regionType":2,"regionCodes":null},
      "enableModerateUnmute":true,"useDefaultWaitingRoomOption":false,
      "waitingRoomUserOption":{"id":""},
      "enableAutoMeetingSummary":true,"enableAutoMeetingQuery":false,
      "isSupportMeetingCMC":true,"enableMeetingCMC":true,"CMCSupportUserType":2,
      "enablePrivateMode":true})");
  // Compares the whole object, so an unexpected extra key fails as surely as a missing or wrong
  // one.
  EXPECT_EQ(expected, MeetingJson(info))
      << std::string(Jvx::A2BT<65001, char16_t, char>(info.GetJsonString()).c_str());
  EXPECT_EQ(W(u"99887766554"), info.m_strMeetingKey);
  EXPECT_EQ(W(u"Topic \u00e9"), info.m_strSubject);
  EXPECT_EQ(W(u"host1"), info.m_strHostId);
  EXPECT_EQ(W(u"<b>x</b>"), info.m_strInvitationHtml);
  EXPECT_EQ(1, info.m_nPmiKind);
}

// number29 is never set here, and the keys that depend on it must be missing rather than false,
// even restrictJoinDomains, whose own field is filled. The original number of 0 counts as none:
// its key is left out and meetingKey falls back to 5.
TEST_F(MeetingInfoTest, AbsentOptionWordALeavesItsKeysOut) {
  UseProfile(false);
  pb::MeetingProto meeting;
  meeting.set_meetingkey(5);
  meeting.set_originalmeetingnumber(0);
  meeting.set_restrictjoinuserdomains("example.com");
  CMeetingInfo info;
  ASSERT_TRUE(info.ParseFromPBString(Text(meeting)));
  const Json::Value json = MeetingJson(info);
  for (const char* szKey : {"usePMI", "enableHostVideo", "audioOption", "tspAudioOption",
                            "restrictJoinDomains", "originalMeetingNumber"}) {
    EXPECT_FALSE(json.isMember(szKey)) << szKey;
  }
  EXPECT_EQ("5", json["meetingKey"].asString());
}

// The profile picks the key: audioOption without telephony accounts, tspAudioOption with them.
// Without accounts, bits 20 and 21 together give 0, bit 20 alone 1, no bits 2, and bit 25 beside
// bit 21 gives 3. With accounts, bits 20 and 21 give 3; otherwise the selected account matters, so
// bit 21 gives 2 for tsp2 and 1 for tsp1 or an unknown name, and no bits give 5 and 4. The name
// tsp2 is recognised in either case.
TEST_F(MeetingInfoTest, AudioOptionsByTheHostProfile) {
  const struct {
    bool bTsp;
    int64_t llOptionA;
    const char* szAccount;
    const char* szKey;
    int nExpected;
  } kCases[] = {
      {false, Bits({25, 21}), "", "audioOption", 3},
      {false, Bits({21, 20}), "", "audioOption", 0},
      {false, Bits({20}), "", "audioOption", 1},
      {false, 0, "", "audioOption", 2},
      {true, Bits({20, 21}), "tsp2", "tspAudioOption", 3},
      {true, 0, "TSP2", "tspAudioOption", 5},
      {true, 0, "tsp1", "tspAudioOption", 4},
      {true, Bits({21}), "Tsp1", "tspAudioOption", 1},
      {true, Bits({21}), "tsp2", "tspAudioOption", 2},
      {true, Bits({21}), "other", "tspAudioOption", 1},
  };
  for (const auto& c : kCases) {
    UseProfile(c.bTsp);
    pb::MeetingProto meeting;
    // The word is set even when it is 0, because a present word without bits still yields an audio
    // option, whereas an unset one yields none.
    meeting.set_number29(c.llOptionA);
    meeting.set_selectedtspaccount(c.szAccount);
    CMeetingInfo info;
    ASSERT_TRUE(info.ParseFromPBString(Text(meeting)));
    const Json::Value json = MeetingJson(info);
    EXPECT_EQ(c.nExpected, json[c.szKey].asInt()) << c.szKey << " " << c.llOptionA << c.szAccount;
    EXPECT_FALSE(json.isMember(c.bTsp ? "audioOption" : "tspAudioOption"));
    // The account is kept with its spelling unchanged, but only under a profile with telephony
    // accounts; otherwise the member stays empty.
    EXPECT_EQ(W(c.bTsp ? Jvx::A2BT<65001, char, char16_t>(c.szAccount) : W()),
              info.m_strSelectedTspAccount);
  }
}

// Type 2 is expected for bit 48 of number189 without bit 47; with both bits, or without bit 48, it
// is 1. The second row, a channel with number190 and number223 both 0, is the only one expecting
// isSupportMeetingCMC to be false.
TEST_F(MeetingInfoTest, WaitingRoomScheduleTypeAndChannelMeetings) {
  UseProfile(false);
  const struct {
    int64_t ll189;
    int64_t ll190;
    int64_t ll223;
    const char* szChannel;
    int nScheduleType;
    bool bSupportCMC;
  } kCases[] = {{Bits({48}), 0, 0, "", 2, true},
                {Bits({47, 48}), 0, 0, "c", 1, false},
                {Bits({47}), Bits({12}), 0, "c", 1, true},
                {0, 0, Bits({22}), "c", 1, true}};
  for (const auto& c : kCases) {
    pb::MeetingProto meeting;
    meeting.set_number189(c.ll189);
    meeting.set_number190(c.ll190);
    meeting.set_number223(c.ll223);
    meeting.set_channelid(c.szChannel);
    CMeetingInfo info;
    ASSERT_TRUE(info.ParseFromPBString(Text(meeting)));
    const Json::Value json = MeetingJson(info);
    EXPECT_EQ(c.nScheduleType, json["waitingRoomScheduleType"].asInt());
    EXPECT_EQ(c.bSupportCMC, json["isSupportMeetingCMC"].asBool());
  }
}

// Reads the shared sample record to cover the nested objects and lists that the other tests leave
// unset.
TEST_F(MeetingInfoTest, SampleMeetingSubRecords) {
  UseProfile(false);
  CMeetingInfo info;
  ASSERT_TRUE(info.ParseFromPBString(
      Jvx::A2BT<65001, char, char16_t>(jvxtest::schema::SampleMeetingText())));
  const Json::Value json = MeetingJson(info);
  using V = jvxtest::schema::SampleMeetingValues;
  EXPECT_EQ(std::to_string(V::kMeetingKey), json["meetingKey"].asString());
  EXPECT_EQ(JsonOf(R"({"hash":"b3c9e1","includedTollfree":false,"selectedCountries":["DE","US"]})"),
            json["availableDialinCountry"]);
  EXPECT_EQ(JsonOf(R"({"regionType":2,"regionCodes":["DE","AT"]})"), json["RegionPolicy"]);
  EXPECT_EQ(JsonOf(R"({"authId":"au_1","authName":"Signed-in users of example.com","authType":1,
      "authDomain":"example.com"})"),
            json["meetingAuth"]);
  EXPECT_EQ(JsonOf(R"({"templateId":"tpl_3","templateName":"Team sync","templateType":1})"),
            json["meetingTemplate"]);
  EXPECT_EQ(JsonOf(R"(["lee.okafor@example.com"])"), json["alternateHosts"]);
  EXPECT_EQ(JsonOf(R"(["EU","US"])"), json["additionalDCRegions"]);
  EXPECT_EQ(JsonOf(R"({"id":"tf_1","mtValue":"1","required":true,"trackingField":"Cost centre",
      "trackingValue":"R&D-42"})"),
            json["trackingFields"][0]);
  EXPECT_EQ(V::kJoinBeforeHostMinutes, json["jbhPriorTime"].asInt());
  EXPECT_EQ("mst_default", json["meetingSummaryTemplateId"].asString());
  EXPECT_EQ(W(Jvx::A2BT<65001, char, char16_t>(V::kJoinUrl)), info.m_strJoinUrl);
  EXPECT_FALSE(json.isMember("waitingRoomUserOption"));  // field 224 absent
  // The text is one line in key order with a line feed at the end.
  const std::string strText = Jvx::A2BT<65001, char16_t, char>(info.GetJsonString());
  EXPECT_EQ('\n', strText.back());
  // The first line feed is also the last character, so there is no other one in the text.
  EXPECT_EQ(strText.size() - 1, strText.find('\n'));
  // This holds only while the sample yields neither CMCSupportUserType nor EnableMeetingQA, as
  // both would sort ahead of RegionPolicy.
  EXPECT_EQ(0u, strText.find("{\"RegionPolicy\":"));  // capitals sort first
}

// A plain TEST without the fixture, so no CGlobalInfo is created. The second call uses the same
// text that SampleMeetingSubRecords parses successfully, which leaves the absent global object as
// the reason for the failure.
TEST(MeetingInfo, WithoutGlobalStateOrTextFalse) {
  CMeetingInfo info;
  EXPECT_FALSE(info.ParseFromPBString(W()));
  EXPECT_FALSE(info.ParseFromPBString(
      Jvx::A2BT<65001, char, char16_t>(jvxtest::schema::SampleMeetingText())));
}
