// The sample texts other modules' tests are built on.

#include <schema/SchemaSamples.h>

#include <gtest/gtest.h>

#include <string>

namespace pb = ::com::vandrel::webapp::proto;
using namespace jvxtest::schema;

namespace {

// Checks the Base64 helpers and the sample texts by decoding each text, parsing it and comparing
// chosen fields with the shared constants. The Base64 cases come first because the other tests
// decode through the same function.
TEST(SchemaSamples, Base64MatchesTheStandardFormAndRejectsJunk) {
  EXPECT_EQ(Base64Encode(""), "");
  EXPECT_EQ(Base64Encode("f"), "Zg==");
  EXPECT_EQ(Base64Encode("fo"), "Zm8=");
  // The bits split into 62, 63 and 60, so the result covers both symbols that differ in the
  // URL-safe alphabet.
  EXPECT_EQ(Base64Encode(std::string("\xfb\xff", 2)), "+/8=");
  EXPECT_EQ(Base64Decode("Zm8="), "fo");
  EXPECT_EQ(Base64Decode("Zg=="), "f");
  // Three characters: the length must be a multiple of four.
  EXPECT_FALSE(Base64Decode("Zg="));
  EXPECT_FALSE(Base64Decode("Z=g="));
  EXPECT_FALSE(Base64Decode("Zh=="));  // padding bits not zero
  EXPECT_FALSE(Base64Decode("Zm8*"));
}

TEST(SchemaSamples, MeetingTextParsesIntoTheSampleValues) {
  const auto bytes = Base64Decode(SampleMeetingText());
  // Stops here on failure, because the result is dereferenced below.
  ASSERT_TRUE(bytes);
  pb::MeetingProto m;
  ASSERT_TRUE(m.ParseFromString(*bytes));
  EXPECT_EQ(m.meetingkey(), SampleMeetingValues::kMeetingKey);
  EXPECT_EQ(m.topic(), SampleMeetingValues::kTopic);
  EXPECT_EQ(m.starttime(), SampleMeetingValues::kStartTimeMs);
  EXPECT_EQ(m.joinurl(), SampleMeetingValues::kJoinUrl);
  EXPECT_TRUE(m.has_auth());
  EXPECT_EQ(m.trackingfields_size(), 2);
  EXPECT_EQ(m.alternatehosts(0).email(), "lee.okafor@example.com");
  EXPECT_EQ(SampleMeetingText(), SampleMeetingText());  // deterministic, map included
}

TEST(SchemaSamples, PacResponseAndProfileTextsParse) {
  pb::Response r;
  ASSERT_TRUE(r.ParseFromString(*Base64Decode(SamplePacResponseText())));
  ASSERT_TRUE(r.has_pacinfo());
  // Asserted so that the indexing on the next line stays within the list.
  ASSERT_EQ(r.pacinfo().accounts_size(), 2);
  EXPECT_EQ(r.pacinfo().accounts(0).dialinnumbers2(1).number(), "+49 30 5550 1000");

  pb::UserProfile p;
  ASSERT_TRUE(p.ParseFromString(*Base64Decode(SampleProfileText())));
  EXPECT_EQ(p.email(), SampleMeetingValues::kHostEmail);
  EXPECT_TRUE(p.has_useroption10());
  EXPECT_EQ(p.keyvaloption218(0).key(), "meeting_summary_default_template");
}

}  // namespace
