// Generated operations the readers rely on: presence, replacement and merging on parse,
// MergeFrom, deep copies and Clear.

#include <schema/SchemaSamples.h>

#include <gtest/gtest.h>
#include <jvxtest/Files.h>

#include <memory>
#include <string>

namespace pb = ::com::vandrel::webapp::proto;
using jvxtest::FromHex;
using jvxtest::HexBytes;
using jvxtest::schema::SerializeBytes;

namespace {

// Pins down how generated messages treat presence, repeated occurrences, merging, copying and
// clearing. Most cases build a message in code or from hex, pass it through a parse, a merge or a
// copy, and then read the accessors. Where unknown fields matter, the tail of the serialised bytes
// is compared, since they are written after the known ones.
TEST(MessageBehaviour, ZeroValuesArePresentAfterARoundTrip) {
  pb::MeetingProto source;
  source.set_meetingkey(0);
  source.set_topic("");
  source.set_flag163(false);
  pb::MeetingProto parsed;
  ASSERT_TRUE(parsed.ParseFromString(SerializeBytes(source)));
  EXPECT_TRUE(parsed.has_meetingkey());
  EXPECT_TRUE(parsed.has_topic());
  EXPECT_TRUE(parsed.has_flag163());
  EXPECT_FALSE(parsed.has_hostid());

  // Zero bytes are a valid encoding of a message with every field absent.
  pb::UserProfile empty;
  ASSERT_TRUE(empty.ParseFromString(""));
  EXPECT_EQ(empty.ByteSizeLong(), 0u);
  EXPECT_FALSE(empty.has_useroption());
}

TEST(MessageBehaviour, LaterOccurrencesReplaceScalarsAndMergeSubMessages) {
  // id twice, then field 57 (a sub-message) twice with different fields, then field 138 (a
  // list) twice.
  pb::UserProfile p;
  // The tag ca 03 is 458, or 57 * 8 + 2, and d2 08 is 1106, or 138 * 8 + 2.
  ASSERT_TRUE(p.ParseFromString(
      FromHex("0a 01 61 0a 01 62 ca 03 02 08 01 ca 03 02 10 01 d2 08 00 d2 08 00")));
  EXPECT_EQ(p.id(), "b");
  EXPECT_TRUE(p.messengeroptions().has_value1());
  // Field 2 comes only from the second record and field 1 only from the first, so both being
  // present proves a merge.
  EXPECT_TRUE(p.messengeroptions().has_value2());
  EXPECT_EQ(p.meetingtemplate_size(), 2);
}

TEST(MessageBehaviour, MergeFromOverwritesMergesAppendsAndKeepsUnknownOrder) {
  pb::MeetingProto target;
  ASSERT_TRUE(target.ParseFromString(FromHex("22 01 61 f8 e7 01 01")));  // topic "a", unknown 3711
  target.add_additionaldcregions("EU");
  target.mutable_auth()->set_authid("x");
  pb::MeetingProto source;
  ASSERT_TRUE(source.ParseFromString(FromHex("22 01 62 f0 e7 01 02")));  // topic "b", unknown 3710
  source.add_additionaldcregions("US");
  source.mutable_auth()->set_authtype(2);
  (*source.mutable_inmeetingdisclaimerparams())["k"] = "v";

  target.MergeFrom(source);
  EXPECT_EQ(target.topic(), "b");
  ASSERT_EQ(target.additionaldcregions_size(), 2);
  EXPECT_EQ(target.additionaldcregions(1), "US");
  // The source's auth carries no authid, so the target's must survive.
  EXPECT_EQ(target.auth().authid(), "x");
  EXPECT_EQ(target.auth().authtype(), 2);
  EXPECT_EQ(target.inmeetingdisclaimerparams().at("k"), "v");
  const std::string bytes = SerializeBytes(target);
  // Each unknown record takes four bytes. The target's 3711 stays ahead of the merged 3710:
  // unknown fields are appended, not sorted.
  EXPECT_EQ(HexBytes(bytes.substr(bytes.size() - 8)), "f8 e7 01 01 f0 e7 01 02");
}

TEST(MessageBehaviour, CopiesAreDeepAndClearDropsEverything) {
  auto meeting = std::make_unique<pb::MeetingProto>(jvxtest::schema::SampleMeeting());
  // The extra bytes add the unknown field 3711 to the sample, so the copy and Clear have one to
  // deal with.
  ASSERT_TRUE(meeting->ParseFromString(SerializeBytes(*meeting) + FromHex("f8 e7 01 01")));
  const pb::AvailableDialinCountry dial(meeting->availabledialincountry());
  const pb::MeetingTemplate tpl(meeting->meetingtemplate());
  const pb::MeetingProto copy(*meeting);
  meeting->Clear();
  EXPECT_EQ(meeting->ByteSizeLong(), 0u);
  EXPECT_FALSE(meeting->has_availabledialincountry());
  // Destroying the source means a copy that shared its memory could no longer be read correctly
  // below.
  meeting.reset();

  EXPECT_EQ(dial.hash(), "b3c9e1");
  ASSERT_EQ(dial.selectedcountries_size(), 2);
  // Presence is copied apart from the value: the field is set, and set to false.
  EXPECT_TRUE(dial.has_includedtollfree());
  EXPECT_FALSE(dial.includedtollfree());
  EXPECT_TRUE(tpl.grantcohostaccess().flag1());
  EXPECT_EQ(tpl.templatename(), "Team sync");
  const std::string bytes = SerializeBytes(copy);
  EXPECT_EQ(HexBytes(bytes.substr(bytes.size() - 4)), "f8 e7 01 01");
}

}  // namespace
