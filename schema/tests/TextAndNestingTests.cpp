// The units' rules for text encoding and for deep nesting.

#include <schema/SchemaSamples.h>

#include <gtest/gtest.h>
#include <jvxtest/Files.h>

#include <string>

namespace pb = ::com::vandrel::webapp::proto;
using jvxtest::FromHex;
using jvxtest::HexBytes;
using jvxtest::schema::SerializeBytes;

namespace {

const std::string kBadText = "a\xff";

// The profile unit checks every text value as UTF-8: one bad value fails the whole parse.
TEST(ProfileText, InvalidUtf8FailsTheParseInEveryKindOfTextField) {
  pb::UserProfile singular;
  singular.set_email(kBadText);
  pb::UserProfile listed;
  listed.add_uncheckedcustomdc("EU:Europe");
  listed.add_uncheckedcustomdc(kBadText);
  pb::ToviMeetingNotesProto mapValue;
  (*mapValue.mutable_configmap())[1] = kBadText;
  pb::AlternativeHost nested;
  nested.mutable_userprofile()->set_id(kBadText);

  // Set in code, the bytes are still written unchanged.
  const std::string bytes = SerializeBytes(singular);
  EXPECT_NE(bytes.find(kBadText), std::string::npos);

  pb::UserProfile profile;
  EXPECT_FALSE(profile.ParseFromString(bytes));
  EXPECT_FALSE(profile.ParseFromString(SerializeBytes(listed)));
  pb::ToviMeetingNotesProto notes;
  EXPECT_FALSE(notes.ParseFromString(SerializeBytes(mapValue)));
  pb::AlternativeHost host;
  EXPECT_FALSE(host.ParseFromString(SerializeBytes(nested)));

  pb::UserProfile good;
  good.set_email("zoë@example.com");
  EXPECT_TRUE(profile.ParseFromString(SerializeBytes(good)));
  EXPECT_EQ(profile.email(), "zoë@example.com");
}

// The main unit carries any bytes in its texts: a bad byte in one field neither fails the parse
// nor loses the fields that follow it, inside a profile-unit sub-message excepted.
TEST(MainText, InvalidUtf8IsKeptAndWrittenBack) {
  pb::MeetingProto source;
  source.set_topic(kBadText);
  source.add_inprogressmeetingid(kBadText);
  (*source.mutable_inmeetingdisclaimerparams())[kBadText] = kBadText;
  source.set_joinurl("https://meet.example.com/j/1");
  source.set_meetingkey(1);
  const std::string bytes = SerializeBytes(source);

  pb::MeetingProto meeting;
  ASSERT_TRUE(meeting.ParseFromString(bytes));
  EXPECT_EQ(meeting.topic(), kBadText);
  EXPECT_EQ(meeting.inprogressmeetingid(0), kBadText);
  EXPECT_EQ(meeting.inmeetingdisclaimerparams().at(kBadText), kBadText);
  EXPECT_EQ(meeting.joinurl(), "https://meet.example.com/j/1");
  EXPECT_EQ(meeting.meetingkey(), 1);
  EXPECT_EQ(HexBytes(SerializeBytes(meeting)), HexBytes(bytes));

  pb::AIInterpreterVoiceItem voice;
  ASSERT_TRUE(voice.ParseFromString(FromHex("22 02 61 ff")));
  EXPECT_EQ(voice.data4(), kBadText);
}

// Nesting depth: a chain of self-holding messages parses up to the runtime's limit of 100
// and fails beyond it, in both units.
std::string Chain(int depth, int field) {
  std::string bytes;
  for (int i = 0; i < depth; ++i) {
    std::string outer;
    outer += static_cast<char>(field << 3 | 2);
    std::size_t n = bytes.size();
    while (n >= 0x80) {
      outer += static_cast<char>((n & 0x7F) | 0x80);
      n >>= 7;
    }
    outer += static_cast<char>(n);
    bytes = outer + bytes;
  }
  return bytes;
}

TEST(Nesting, DepthOverAHundredFails) {
  pb::AIHMPrivilegeSettingItem main;
  EXPECT_TRUE(main.ParseFromString(Chain(100, 5)));
  EXPECT_FALSE(main.ParseFromString(Chain(101, 5)));
  EXPECT_FALSE(main.ParseFromString(Chain(5000, 5)));

  pb::MeetingSummaryPrivilegeSettingItem profile;
  EXPECT_TRUE(profile.ParseFromString(Chain(100, 4)));
  EXPECT_FALSE(profile.ParseFromString(Chain(101, 4)));
}

TEST(Nesting, ProfileInsideALabelInsideAProfileRoundTrips) {
  pb::UserProfile outer;
  outer.set_id("outer");
  pb::SensitivityLabel* label = outer.mutable_usersensitivitylabels()->add_sensitivitylabel();
  label->set_labelid("confidential");
  label->mutable_userprofile()->set_id("inner");
  label->mutable_userprofile()->set_useroption(-5);

  pb::UserProfile parsed;
  ASSERT_TRUE(parsed.ParseFromString(SerializeBytes(outer)));
  ASSERT_EQ(parsed.usersensitivitylabels().sensitivitylabel_size(), 1);
  EXPECT_EQ(parsed.usersensitivitylabels().sensitivitylabel(0).userprofile().id(), "inner");
  EXPECT_EQ(parsed.usersensitivitylabels().sensitivitylabel(0).userprofile().useroption(), -5);
  EXPECT_EQ(SerializeBytes(parsed), SerializeBytes(outer));
}

}  // namespace
