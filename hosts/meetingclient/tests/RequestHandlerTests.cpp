// The client's answers, computed in-process against a store in a temporary prefix.
#include <gtest/gtest.h>
#include <schema/SchemaSamples.h>
#include <win/prefix.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>

#include "CRequestHandler.h"
#include "ClientText.h"
#include "jvxtest/Cases.h"
#include "jvxtest/TempDir.h"

namespace toviclient {
namespace {

namespace pb = ::com::vandrel::webapp::proto;

// Checks the way of a request from raw text to answer. The first tests cover decoding: percent
// escapes, command options, launch URLs, and ParseRequest, which turns a channel's message into an
// action, a sender and a payload. The HandlerTest fixtures then give parsed requests to
// CRequestHandler, which works on a CMeetingStore over a file in a temporary prefix and on a
// CScenario that supplies the account, bosses, data centres and other test data. Requests in one
// test share that file and scenario, and a store has to be loaded before its handler is used. The
// rest covers loading a scenario and its faults.
struct DecodeCase {
  const char* name;
  const char* in;
  const char* out;
};
std::ostream& operator<<(std::ostream& os, const DecodeCase& c) {
  return os << c.name;
}

class PercentDecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(PercentDecodeTest, Decodes) {
  EXPECT_EQ(PercentDecode(GetParam().in), GetParam().out);
}

// Both letter cases of hex digits count, and an escape that is cut short or not hex stays in the
// text as it came. A plus sign is no blank here, unlike in form encoding. Escapes decode to bytes,
// so the two of %c3%a9 make up one UTF-8 character.
INSTANTIATE_TEST_SUITE_P(Cases,
                         PercentDecodeTest,
                         ::testing::Values(DecodeCase{"Plain", "abc", "abc"},
                                           DecodeCase{"LowerHex", "6%3b%3b", "6;;"},
                                           DecodeCase{"UpperHex", "%41%4A", "AJ"},
                                           DecodeCase{"Blank", "a%20b", "a b"},
                                           DecodeCase{"TrailingOneDigit", "x%4", "x%4"},
                                           DecodeCase{"TrailingPercent", "x%", "x%"},
                                           DecodeCase{"NotHex", "%zz1", "%zz1"},
                                           DecodeCase{"PlusStays", "a+b", "a+b"},
                                           DecodeCase{"Utf8", "%c3%a9", "\xc3\xa9"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Two blanks stand between --rtoken= and --from=. The parser must not take the empty piece between
// them for an option or stop there, or the last two options would be lost.
TEST(CommandOptions, TheStartCommandWithItsDoubleBlank) {
  auto options = ParseCommandOptions(
      "Tovi --cid= --conf.no= --kc= --pwd= --pk= --tk= --browser= --sid=fakedsid --stype= "
      "--token= --uid= --uname= --rtoken=  --from=winOutlookPlugin --launchtype=groupShare");
  EXPECT_EQ(options["sid"], "fakedsid");
  EXPECT_EQ(options["rtoken"], "");
  EXPECT_EQ(options["from"], "winOutlookPlugin");
  EXPECT_EQ(options["launchtype"], "groupShare");
  // Counting tells an option that is present with no value from one that is absent, which its
  // empty value alone does not show.
  EXPECT_EQ(options.count("conf.no"), 1u);
}

// The text ends in "&", so an empty last piece has to be harmless. The scheme decides: the same
// host and query behind https give an empty result, not a partly filled one.
TEST(LaunchUrl, ParametersAreDecodedAndOtherUrlsGiveNothing) {
  auto params = ParseLaunchUrl("tovilaunch://win.launch?action=profile&uname=6%3b%3b&");
  EXPECT_EQ(params["action"], "profile");
  EXPECT_EQ(params["uname"], "6;;");
  EXPECT_TRUE(ParseLaunchUrl("https://win.launch?action=profile&").empty());
}

// nAction is the number the message came with, nExpected the one it is taken for. bStart and
// bCopyData tell how it came, and the parser needs them because the channels number their requests
// differently.
struct ParseCase {
  const char* name;
  uint32_t nAction;
  const char* text;
  bool bStart;
  bool bCopyData;
  uint32_t nExpected;
  const char* sender;
  const char* payload;
};
std::ostream& operator<<(std::ostream& os, const ParseCase& c) {
  return os << c.name;
}

class ParseRequestTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseRequestTest, FindsActionSenderAndPayload) {
  const ParseCase& c = GetParam();
  // The braces follow the member order of the raw request: action, text, start flag,
  // window-channel flag.
  const CParsedRequest parsed = ParseRequest({c.nAction, c.text, c.bStart, c.bCopyData});
  EXPECT_EQ(parsed.nAction, c.nExpected);
  EXPECT_EQ(parsed.strSenderId, c.sender);
  EXPECT_EQ(parsed.strPayload, c.payload);
}

// Two text forms occur. In a "Tovi --..." command the decoded uname is the payload, and its first
// field can replace the action: 4 with "1;;0" becomes 1. In the other form the part before the
// first ";" is the sender and the rest, later semicolons included, is the payload: "1234;13;h1,h2"
// gives "1234" and "13;h1,h2". A start becomes 12, by the start flag on IPC and without it on the
// window channel. An empty uname leaves the action at 4.
INSTANTIATE_TEST_SUITE_P(
    Cases,
    ParseRequestTest,
    ::testing::Values(
        ParseCase{"ProfileCommand", 6, "Tovi --cid= --uname=6%3b%3b --rtoken=", false, false, 6, "",
                  "6;;"},
        // On the window channel a schedule request always says 4; its text says what it is.
        ParseCase{"CommitOverCopyData", 4, "Tovi --cid= --uname=1%3b%3b0 --rtoken=", false, true, 1,
                  "", "1;;0"},
        ParseCase{"DeleteOverIpc", 3, "Tovi --cid= --uname=3%3b815%3b --rtoken=", false, false, 3,
                  "", "3;815;"},
        // On the IPC channel the request carries the schedule action: 2 is an update there.
        ParseCase{"UpdateOverIpc", 2, "Tovi --cid= --uname=2%3b%3b%7b%7d --rtoken=", false, false,
                  2, "", "2;;{}"},
        ParseCase{"EmptySchedule", 4, "Tovi --cid= --uname= --rtoken=", false, true, 4, "", ""},
        ParseCase{"PacSenderOnly", 9, "1234", false, true, 9, "1234", ""},
        ParseCase{"BossSetting", 13, "1234;13;h1,h2", false, false, 13, "1234", "13;h1,h2"},
        ParseCase{"ScheduleForWithLanguage", 11, "1234;ScheduleFor,ScheduleDataCenter;en", false,
                  false, 11, "1234", "ScheduleFor,ScheduleDataCenter;en"},
        ParseCase{"StartOverIpc", 2, "Tovi --launchtype=groupVideo", true, false, 12, "", ""},
        ParseCase{"StartOverCopyData", 2, "Tovi --sid=fakedsid --launchtype=groupVideo", false,
                  true, 12, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Gives each test a store path inside the temporary prefix and a scenario that starts with its
// defaults. Tests change m_scenario through LoadJson before they ask for an answer.
class HandlerTest : public jvxtest::PrefixTest {
 protected:
  std::string StorePath() const { return (prefix() / "meetings.json").string(); }
  // Runs one request and returns its answer text. Store and handler are made anew on each call, so
  // a later call knows of an earlier one only what outlived them, such as the store file. Requests
  // that give no answer, like a start or a join, cannot go through here, because exactly one
  // answer is expected.
  std::string Answer(uint32_t nAction, const std::string& strPayload) {
    CMeetingStore store(StorePath());
    // Loading must succeed even when the file does not exist yet, as on the first call of a test.
    // A test with a broken file therefore builds its own store.
    EXPECT_TRUE(store.Load());
    CRequestHandler handler(store, m_scenario);
    CParsedRequest request;
    request.nAction = nAction;
    request.strPayload = strPayload;
    const auto answers = handler.Handle(request);
    EXPECT_EQ(answers.size(), 1u);
    // The size check above is an EXPECT, since an ASSERT cannot be used in a function that returns
    // a value. The test goes on after a failure, so an empty list has to be caught before it is
    // indexed.
    return answers.empty() ? std::string() : answers[0].strText;
  }
  CScenario m_scenario;
};

TEST_F(HandlerTest, CommitFetchUpdateDeleteRoundTripThroughTheStoreFile) {
  // The fields are split by ";": the third says whether the meeting recurs, then come start in
  // milliseconds, minutes, time zone and passcode, some flags, and the subject last. A subject
  // with a semicolon thus spreads over several fields and has to be put together again, without
  // the closing ";".
  const std::string created =
      Answer(1, "1;;0;1767603600000;45;Europe/Berlin;Rt7x;1;1;0;1;0;Plan; review;");
  const std::string strNumber = SplitFields(created)[0];
  ASSERT_FALSE(strNumber.empty());
  // A commit answer begins with the new meeting's number; 0 in that place marks a refusal.
  ASSERT_NE(strNumber, "0") << created;

  const std::vector<std::string> fetched =
      SplitFields(Answer(4, "4;" + strNumber + ";msOutlook;0;;"));
  // The fetch answer has 15 fields, and the last holds the whole meeting as a Base64 protobuf
  // message. The count is asserted because index 14 is read next.
  ASSERT_EQ(fetched.size(), 15u);
  const auto bytes = jvxtest::schema::Base64Decode(fetched[14]);
  ASSERT_TRUE(bytes.has_value());
  pb::MeetingProto meeting;
  ASSERT_TRUE(meeting.ParseFromString(*bytes));
  EXPECT_EQ(meeting.topic(), "Plan; review");  // a ";" inside the subject survives
  EXPECT_EQ(meeting.password(), "Rt7x");
  EXPECT_EQ(meeting.starttime(), 1767603600000);
  EXPECT_EQ(meeting.duration(), 45);
  EXPECT_EQ(std::to_string(meeting.meetingkey()), strNumber);

  // This update leaves the positional fields empty and carries its data as JSON in the last one.
  // The meeting is named by meetingKey there, and the duration comes as the text "30" but is
  // stored as the number 30.
  const std::string updated =
      Answer(2,
             "2;;;;;;;;;;;;;{\"apptInfo\":{\"subject\":\"Renamed\",\"duration\":\"30\"},"
             "\"meetingKey\":\"" +
                 strNumber + "\",\"setting\":{\"meetingPassword\":\"\"}}\n");
  EXPECT_EQ(SplitFields(updated)[0], strNumber);
  const auto again = jvxtest::schema::Base64Decode(
      SplitFields(Answer(4, "4;" + strNumber + ";msOutlook;0;;"))[14]);
  ASSERT_TRUE(again.has_value());
  // ParseFromString clears the message first, so nothing of the earlier fetch can make the checks
  // below pass.
  ASSERT_TRUE(meeting.ParseFromString(*again));
  EXPECT_EQ(meeting.topic(), "Renamed");
  EXPECT_EQ(meeting.duration(), 30);

  EXPECT_EQ(Answer(3, "3;" + strNumber + ";msOutlook;"), strNumber + ";Meeting deleted");
  // The record is gone from the file after the first delete, so a repeated delete and a fetch both
  // get the error for an unknown meeting.
  EXPECT_EQ(Answer(3, "3;" + strNumber + ";msOutlook;"), "0;Error 3001");
  EXPECT_EQ(Answer(4, "4;" + strNumber + ";msOutlook;0;;"), "0;Error 3001");
}

TEST_F(HandlerTest, TheFetchedMeetingCarriesWhatTheAddInWritesIntoAnAppointment) {
  // Both rounds use the same prefix, so the second meeting joins the first one in the store.
  for (bool bRecurring : {false, true}) {
    SCOPED_TRACE(bRecurring);
    const std::string created =
        Answer(1, std::string("1;;") + (bRecurring ? "1" : "0") +
                      ";1767603600000;45;Europe/Berlin;Rt7x;1;1;0;1;0;Plan <Q1> & review;");
    const std::vector<std::string> answer = SplitFields(created);
    ASSERT_EQ(answer.size(), 2u) << created;
    const std::string& strNumber = answer[0];
    const std::string link = "https://acme.tovi.com/launch/edl?muid=mu" + strNumber;
    EXPECT_EQ(answer[1], link);  // the commit answer names the same link

    const auto bytes = jvxtest::schema::Base64Decode(
        SplitFields(Answer(4, "4;" + strNumber + ";msOutlook;0;;"))[14]);
    ASSERT_TRUE(bytes.has_value());
    pb::MeetingProto meeting;
    ASSERT_TRUE(meeting.ParseFromString(*bytes));
    EXPECT_EQ(meeting.joinurl(), link);
    EXPECT_EQ(meeting.meetingunifyid(), "mu" + strNumber);
    EXPECT_EQ(meeting.sipurl(), strNumber + "@sip.tovi.com");
    // The plain text keeps the subject as typed and parts its lines with \r\n. The comparison is
    // exact, so a changed blank line fails here.
    EXPECT_EQ(meeting.inviteemail(),
              "alex.morgan@example.com is inviting you to a scheduled meeting.\r\n\r\n"
              "Topic: Plan <Q1> & review\r\n\r\nJoin the meeting: " +
                  link + "\r\n\r\nMeeting ID: " + strNumber + "\r\nPasscode: Rt7x");
    // The HTML form has to escape <, > and &, or "<Q1>" would be taken for a tag and vanish from
    // the invitation.
    EXPECT_NE(meeting.invitehtmlemail().find("<p>Topic: Plan &lt;Q1&gt; &amp; review</p>"),
              std::string::npos);
    EXPECT_NE(meeting.invitehtmlemail().find("<a href=\"" + link + "\">" + link + "</a>"),
              std::string::npos);
    EXPECT_EQ(meeting.recurrence(), bRecurring ? 1 : 0);
    // The type is tested for presence and not just for its value: a single meeting must leave the
    // field unset, while a recurring one carries 1.
    EXPECT_EQ(meeting.has_recurringtype(), bRecurring);
    if (bRecurring) {
      EXPECT_EQ(meeting.recurringtype(), 1);
    }
  }
}

// The option word a fetch answers comes from the scenario's entry for that very meeting; without
// a whole number there the fetch carries none, as it always did.
TEST_F(HandlerTest, AFetchCarriesTheOptionWordTheScenarioHoldsForThatMeeting) {
  const std::string strNumber =
      SplitFields(Answer(1, "1;;0;1767603600000;45;Europe/Berlin;Rt7x;1;1;0;1;0;Room;"))[0];
  ASSERT_NE(strNumber, "0");
  // Bit 62 lies far beyond 32 bits, so a word cut to an int on its way would lose it and fail the
  // comparison. The value still fits a signed 64-bit number.
  const int64_t kWord = (int64_t{1} << 62) | (int64_t{1} << 27) | (int64_t{1} << 22);
  // Each case edits an empty scenario through fill. The lambdas capture nothing, because they have
  // to convert to plain function pointers, so the meeting number, known only at run time, comes in
  // as an argument. An empty expected means the field must be absent, which is not the same as 0.
  const struct {
    const char* name;
    void (*fill)(Json::Value& root, const std::string& strNumber, int64_t nWord);
    std::optional<int64_t> expected;
  } kCases[] = {
      {"no member", [](Json::Value&, const std::string&, int64_t) {}, std::nullopt},
      {"its own number",
       [](Json::Value& root, const std::string& strNumber, int64_t nWord) {
         root["meetingOptions"][strNumber] = Json::Int64{nWord};
       },
       kWord},
      {"zero",
       [](Json::Value& root, const std::string& strNumber, int64_t) {
         root["meetingOptions"][strNumber] = 0;
       },
       0},
      {"another number only",
       [](Json::Value& root, const std::string&, int64_t nWord) {
         root["meetingOptions"]["8150009999"] = Json::Int64{nWord};
       },
       std::nullopt},
      {"a text",
       [](Json::Value& root, const std::string& strNumber, int64_t nWord) {
         root["meetingOptions"][strNumber] = std::to_string(nWord);
       },
       std::nullopt},
      {"not an object",
       [](Json::Value& root, const std::string&, int64_t nWord) {
         // append turns the still null member into an array, so the lookup by meeting number meets
         // a value that is no object.
         root["meetingOptions"].append(Json::Int64{nWord});
       },
       std::nullopt},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Json::Value root(Json::objectValue);
    c.fill(root, strNumber, kWord);
    // Loading replaces what the previous case set: "another number only" expects no word although
    // earlier cases gave this meeting one.
    m_scenario.LoadJson(root);
    const auto bytes = jvxtest::schema::Base64Decode(
        SplitFields(Answer(4, "4;" + strNumber + ";msOutlook;0;;"))[14]);
    ASSERT_TRUE(bytes.has_value());
    pb::MeetingProto meeting;
    ASSERT_TRUE(meeting.ParseFromString(*bytes));
    EXPECT_EQ(meeting.topic(), "Room");
    // Presence is checked first, since an unset protobuf field also reads as 0 and would look like
    // the "zero" case.
    EXPECT_EQ(meeting.has_number29(), c.expected.has_value());
    if (c.expected) {
      EXPECT_EQ(meeting.number29(), *c.expected);
    }
  }
}

// The update names meeting 999, which the empty store does not hold, and the commit has too few
// fields. The two refusals have different texts, and neither may create the store file.
TEST_F(HandlerTest, RefusedCommitsChangeNothing) {
  EXPECT_EQ(Answer(2, "2;999;0;1;1;UTC;;0;0;0;0;0;x;"), "0;Error 3001");
  EXPECT_EQ(Answer(1, "1;;short"), "0; Invaid Parameters");
  std::ifstream in(StorePath());
  EXPECT_FALSE(in.good());  // nothing was written
}

TEST_F(HandlerTest, CommitWithMembersOfTheWrongKindIsStillAnswered) {
  Json::Value scenario(Json::objectValue);
  // An account that is a number, apptInfo as a number and setting as an array must each be checked
  // before a member is read, because jsoncpp throws when a value of such a kind is indexed by
  // name. The commit still succeeds with what is left.
  scenario["account"] = 5;
  m_scenario.LoadJson(scenario);
  const std::string created =
      Answer(1, "1;;;;;;;;;;;;;{\"apptInfo\":7,\"setting\":[1],\"meetingKey\":\"\"}");
  EXPECT_NE(SplitFields(created)[0], "0") << created;
}

// A store on a full disk: every change is refused with its cause, never as a right the account
// lacks, and the meetings kept are the ones before it.
TEST_F(HandlerTest, AChangeThatCannotBeKeptSaysTheDiskIsFull) {
  // One meeting is stored while writing still works, so that the update and the delete below have
  // a real target and fail on saving, not on an unknown number.
  const std::string created = Answer(1, "1;;0;1767603600000;45;UTC;;0;0;0;0;0;Kept;");
  const std::string strNumber = SplitFields(created)[0];
  ASSERT_NE(strNumber, "0") << created;
  std::string before;
  ASSERT_EQ(jvxwin::ReadRegularFile(StorePath(), 1 << 20, before), jvxwin::EFileRead::Ok);
  // The variable names the prefix as the place whose disk counts as full. From here to unsetenv
  // the checks are EXPECTs, so a failure cannot leave the test early with the variable still set
  // for later tests in the process.
  setenv("JVX_FULL_DISK", prefix().c_str(), 1);
  const std::string kFull = "0;Tovi Meetings could not save the meeting: the disk is full.";
  EXPECT_EQ(Answer(1, "1;;0;1767603600000;45;UTC;;0;0;0;0;0;New;"), kFull);
  EXPECT_EQ(Answer(2, "2;" + strNumber + ";0;1767603600000;60;UTC;;0;0;0;0;0;Moved;"), kFull);
  EXPECT_EQ(Answer(3, "3;" + strNumber + ";msOutlook;"), kFull);
  unsetenv("JVX_FULL_DISK");
  std::string after;
  ASSERT_EQ(jvxwin::ReadRegularFile(StorePath(), 1 << 20, after), jvxwin::EFileRead::Ok);
  // Comparing the bytes shows that a failed save neither truncates nor partly rewrites the file.
  EXPECT_EQ(before, after);
}

TEST_F(HandlerTest, AnUnreadableStoreIsNeverOverwritten) {
  {
    // The inner block closes the stream, so the text is on disk before the store reads it.
    std::ofstream out(StorePath());
    out << "{ broken";
  }
  CMeetingStore store(StorePath());
  // The handler is used after a failed load on purpose. It has to refuse the commit, because
  // saving would replace the user's meetings with a list of one.
  EXPECT_FALSE(store.Load());
  CRequestHandler handler(store, m_scenario);
  CParsedRequest request;
  request.nAction = 1;
  request.strPayload = "1;;0;1;1;UTC;;0;0;0;0;0;x;";
  EXPECT_EQ(handler.Handle(request)[0].strText,
            "0;Tovi Meetings could not save the meeting: its list of meetings could not be read.");
  std::ifstream in(StorePath());
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "{ broken");
}

// The profile answer holds the account twice, as JSON members and as a Base64 protobuf in "proto".
// Both have to follow the scenario. The option word 1 << 40 does not fit 32 bits, so it also shows
// that the full width is kept.
TEST_F(HandlerTest, ProfileCarriesTheScenarioAccountInJsonAndProto) {
  Json::Value scenario(Json::objectValue);
  scenario["account"]["email"] = "kim.lee@example.com";
  scenario["account"]["userOption"] = Json::Int64(1) << 40;
  m_scenario.LoadJson(scenario);
  Json::Value profile;
  Json::Reader reader;
  ASSERT_TRUE(reader.parse(Answer(6, "6;;"), profile));
  EXPECT_EQ(profile["email"].asString(), "kim.lee@example.com");
  const auto bytes = jvxtest::schema::Base64Decode(profile["proto"].asString());
  ASSERT_TRUE(bytes.has_value());
  pb::UserProfile proto;
  ASSERT_TRUE(proto.ParseFromString(*bytes));
  EXPECT_EQ(proto.email(), "kim.lee@example.com");
  EXPECT_EQ(proto.useroption(), int64_t{1} << 40);
}

// A text under the account's "proto" goes out as given and is not rebuilt from the other members.
// userOption3 still appears in the JSON part, so the two parts may then differ.
TEST_F(HandlerTest, AnAccountsOwnProtoTextIsAnsweredUnchanged) {
  pb::UserProfile own;
  own.set_id("u-type-4");
  own.set_value10(4);
  const std::string strProto = jvxtest::schema::ToBase64(own);
  Json::Value scenario(Json::objectValue);
  scenario["account"]["proto"] = strProto;
  scenario["account"]["userOption3"] = 512;
  m_scenario.LoadJson(scenario);
  Json::Value profile;
  Json::Reader reader;
  ASSERT_TRUE(reader.parse(Answer(6, "6;;"), profile));
  EXPECT_EQ(profile["proto"].asString(), strProto);
  EXPECT_EQ(profile["userOption3"].asInt(), 512);
  // A proto that is no text is no message of the test's: the client's own is built.
  scenario["account"]["proto"] = 7;
  m_scenario.LoadJson(scenario);
  ASSERT_TRUE(reader.parse(Answer(6, "6;;"), profile));
  const auto bytes = jvxtest::schema::Base64Decode(profile["proto"].asString());
  ASSERT_TRUE(bytes.has_value());
  pb::UserProfile proto;
  ASSERT_TRUE(proto.ParseFromString(*bytes));
  EXPECT_EQ(proto.id(), "u-alex-morgan");
}

TEST_F(HandlerTest, ProfileCarriesAccountTypeVanityUrlAndEveryOptionWord) {
  Json::Value scenario(Json::objectValue);
  Json::Value& account = scenario["account"];
  account["accountType"] = 2;
  account["vanityUrl"] = "https://tovi.com/my/kim";
  for (int n = 2; n <= 8; ++n) {
    // Each word gets its own value above 32 bits, 2 << 33 up to 8 << 33, so a swapped pair shows
    // as well as a truncated one.
    account["userOption" + std::to_string(n)] = Json::Int64(n) << 33;
  }
  account["userOption9"] = 1;  // no such word: left out
  m_scenario.LoadJson(scenario);
  Json::Value profile;
  Json::Reader reader;
  ASSERT_TRUE(reader.parse(Answer(6, "6;;"), profile));
  const auto bytes = jvxtest::schema::Base64Decode(profile["proto"].asString());
  ASSERT_TRUE(bytes.has_value());
  pb::UserProfile proto;
  ASSERT_TRUE(proto.ParseFromString(*bytes));
  EXPECT_EQ(proto.value10(), 2);
  EXPECT_EQ(proto.vanityurl(), "https://tovi.com/my/kim");
  const int64_t words[] = {proto.useroption2(), proto.useroption3(), proto.useroption4(),
                           proto.useroption5(), proto.useroption6(), proto.useroption7(),
                           proto.useroption8()};
  for (int n = 2; n <= 8; ++n) {
    // The array starts with word 2, hence the shift by two: word 5 is words[3].
    EXPECT_EQ(words[n - 2], int64_t{n} << 33) << n;
  }
}

// Request 13 names a host after its own number: h1 is in the scenario and gets its entry back, h9
// is not and gets the error code, written as text. Request 11 reads the same list of bosses.
TEST_F(HandlerTest, BossSettingsAnswerKnownHostsOrError1202) {
  Json::Value scenario(Json::objectValue);
  Json::Value boss(Json::objectValue);
  boss["hostId"] = "h1";
  boss["email"] = "boss@example.com";
  scenario["bosses"].append(boss);
  m_scenario.LoadJson(scenario);
  Json::Value answer;
  Json::Reader reader;
  ASSERT_TRUE(reader.parse(Answer(13, "13;h1"), answer));
  ASSERT_EQ(answer["bosses"].size(), 1u);
  EXPECT_EQ(answer["bosses"][0]["email"].asString(), "boss@example.com");
  ASSERT_TRUE(reader.parse(Answer(13, "13;h9"), answer));
  EXPECT_EQ(answer["ErrorCode"].asString(), "1202");
  ASSERT_TRUE(reader.parse(Answer(11, "ScheduleFor"), answer));
  EXPECT_EQ(answer["bosses"].size(), 1u);
}

struct ScheduleForCase {
  const char* name;
  const char* scenario;  // JSON
  const char* payload;
  const char* expected;  // JSON of the answer
};

std::ostream& operator<<(std::ostream& out, const ScheduleForCase& c) {
  return out << c.name << " [" << c.payload << "]";
}

// Parses a text and marks the test as failed if it is no JSON, but still returns a value, since a
// helper with a result cannot use ASSERT.
Json::Value ParsedJson(const std::string& strText) {
  Json::Value value;
  Json::Reader reader;
  EXPECT_TRUE(reader.parse(strText, value)) << strText;
  return value;
}

// HandlerTest already brings the GoogleTest base class, so the parameter comes from
// WithParamInterface; TestWithParam would add that base a second time.
class ScheduleForTest : public HandlerTest,
                        public ::testing::WithParamInterface<ScheduleForCase> {};

TEST_P(ScheduleForTest, AnswersTheListsAskedFor) {
  m_scenario.LoadJson(ParsedJson(GetParam().scenario));
  const std::string strAnswer = Answer(11, GetParam().payload);
  // Parsed values are compared, so blanks and the order of members do not matter. Kinds do: the
  // number 1202 differs from the text "1202" and from the real 1202.0.
  EXPECT_EQ(ParsedJson(strAnswer), ParsedJson(GetParam().expected)) << strAnswer;
}

constexpr char kBossAndCentres[] =
    R"({"bosses":[{"hostId":"h1"}],"dataCenters":["US:United States","EU:Frankfurt:Main"]})";

// The payload is a comma-separated list of names, ended by the first ";", after which the language
// follows. Names are trimmed and compared whole without regard to case, so "ScheduleForAll" is not
// "ScheduleFor". A list appears in the answer if it was asked for, empty when the scenario has
// none. An error object in the scenario takes the place of both lists, even for an empty request,
// with code "1" and an empty message where its members are of an unusable kind.
INSTANTIATE_TEST_SUITE_P(
    Cases,
    ScheduleForTest,
    ::testing::Values(
        ScheduleForCase{"BossesOnly", kBossAndCentres, "ScheduleFor",
                        R"({"bosses":[{"hostId":"h1"}]})"},
        ScheduleForCase{"CentresOnlyWithLanguage", kBossAndCentres, "ScheduleDataCenter;en",
                        R"({"datacenterfromweb":["US:United States","EU:Frankfurt:Main"]})"},
        // Blanks and letter case as a user's list may have them, the language code after it.
        ScheduleForCase{"BothAsThePluginMaySendThem", kBossAndCentres,
                        " ScheduleFor, scheduledatacenter ;sv",
                        R"({"bosses":[{"hostId":"h1"}],
                            "datacenterfromweb":["US:United States","EU:Frankfurt:Main"]})"},
        ScheduleForCase{"EmptyAsksForNeither", kBossAndCentres, "", "{}"},
        ScheduleForCase{"LanguageAloneAsksForNeither", kBossAndCentres, ";en", "{}"},
        ScheduleForCase{"UnknownAndEmptyPiecesAreIgnored", kBossAndCentres,
                        "Calendar,,ScheduleForAll,ScheduleFor", R"({"bosses":[{"hostId":"h1"}]})"},
        ScheduleForCase{"NamesAfterTheLanguageDoNotCount", kBossAndCentres,
                        "ScheduleFor;ScheduleDataCenter", R"({"bosses":[{"hostId":"h1"}]})"},
        ScheduleForCase{"NothingInTheScenarioGivesEmptyLists", "{}",
                        "ScheduleFor,ScheduleDataCenter",
                        R"({"bosses":[],"datacenterfromweb":[]})"},
        ScheduleForCase{"MembersOfTheWrongKindReadAsAbsent",
                        R"({"bosses":{"hostId":"h1"},"dataCenters":"US:United States"})",
                        "ScheduleFor,ScheduleDataCenter",
                        R"({"bosses":[],"datacenterfromweb":[]})"},
        // Texts without ':' go out as they are: what to do with them is the plug-in's.
        ScheduleForCase{
            "OnlyTextCentresGoOut",
            R"({"dataCenters":["US:United States",7,{"EU":"x"},["AP:Tokyo"],null,"EU"]})",
            "ScheduleDataCenter", R"({"datacenterfromweb":["US:United States","EU"]})"},
        ScheduleForCase{"AnErrorReplacesBothLists",
                        R"({"bosses":[{"hostId":"h1"}],"dataCenters":["US:United States"],
                            "scheduleForError":{"errorCode":"1201","message":"No list today"}})",
                        "ScheduleFor,ScheduleDataCenter",
                        R"({"ErrorCode":"1201","ScheduleForListError":"No list today"})"},
        ScheduleForCase{"AnErrorAnswersAnEmptyRequestToo",
                        R"({"scheduleForError":{"errorCode":1202}})", "",
                        R"({"ErrorCode":1202,"ScheduleForListError":""})"},
        ScheduleForCase{"AnErrorWithOddMembersKeepsTheDefaults",
                        R"({"scheduleForError":{"errorCode":[1202],"message":5}})", "ScheduleFor",
                        R"({"ErrorCode":"1","ScheduleForListError":""})"},
        ScheduleForCase{"AnIntegralRealCodeIsWrittenAsAWholeNumber",
                        R"({"scheduleForError":{"errorCode":1202.0}})", "ScheduleFor",
                        R"({"ErrorCode":1202,"ScheduleForListError":""})"},
        ScheduleForCase{"AnErrorThatIsNoObjectIsNoError",
                        R"({"bosses":[{"hostId":"h1"}],"scheduleForError":"1201"})", "ScheduleFor",
                        R"({"bosses":[{"hostId":"h1"}]})"}),
    jvxtest::CaseName());

TEST_F(HandlerTest, PacAndTemplateAnswers) {
  Json::Value scenario(Json::objectValue);
  Json::Value account(Json::objectValue);
  account["dialInCode"] = Json::Int64(5550100);
  account["location"] = "Berlin";
  scenario["pacAccounts"].append(account);
  m_scenario.LoadJson(scenario);
  // The answer to request 9 is a Base64 protobuf message as a whole, not JSON with such a part as
  // in the profile.
  const auto bytes = jvxtest::schema::Base64Decode(Answer(9, ""));
  ASSERT_TRUE(bytes.has_value());
  pb::Response response;
  ASSERT_TRUE(response.ParseFromString(*bytes));
  ASSERT_EQ(response.pacinfo().accounts_size(), 1);
  EXPECT_EQ(response.pacinfo().accounts(0).dialincode(), 5550100);
  EXPECT_EQ(response.pacinfo().accounts(0).location(), "Berlin");

  Json::Value templates;
  Json::Reader reader;
  // The scenario names no templates here, so the handler answers with its own two, the first of
  // them the default.
  ASSERT_TRUE(reader.parse(Answer(16, "meetingNumber=&lang=en"), templates));
  EXPECT_TRUE(templates["status"].asBool());
  ASSERT_EQ(templates["templates"].size(), 2u);
  EXPECT_EQ(templates["defaultTemplateId"].asString(), templates["templates"][0]["id"].asString());
}

// The largest unsigned 64-bit value and 1e19 both exceed the signed maximum of about 9.22e18.
// jsoncpp throws when such a number is asked for as Int64, so the range has to be checked first.
// The field then reads 0, and its neighbours, email and location, still arrive.
TEST_F(HandlerTest, NumbersBeyondSixtyFourBitsAreLeftOutNotFatal) {
  Json::Value scenario(Json::objectValue);
  scenario["account"]["email"] = "kim.lee@example.com";
  scenario["account"]["userOption"] = Json::UInt64(~uint64_t{0});
  Json::Value account(Json::objectValue);
  account["dialInCode"] = 1e19;
  account["location"] = "Berlin";
  scenario["pacAccounts"].append(account);
  m_scenario.LoadJson(scenario);

  Json::Value profile;
  Json::Reader reader;
  ASSERT_TRUE(reader.parse(Answer(6, "6;;"), profile));
  const auto profileBytes = jvxtest::schema::Base64Decode(profile["proto"].asString());
  ASSERT_TRUE(profileBytes.has_value());
  pb::UserProfile proto;
  ASSERT_TRUE(proto.ParseFromString(*profileBytes));
  EXPECT_EQ(proto.email(), "kim.lee@example.com");
  EXPECT_EQ(proto.useroption(), 0);

  const auto pacBytes = jvxtest::schema::Base64Decode(Answer(9, ""));
  ASSERT_TRUE(pacBytes.has_value());
  pb::Response response;
  ASSERT_TRUE(response.ParseFromString(*pacBytes));
  ASSERT_EQ(response.pacinfo().accounts_size(), 1);
  EXPECT_EQ(response.pacinfo().accounts(0).dialincode(), 0);
  EXPECT_EQ(response.pacinfo().accounts(0).location(), "Berlin");
}

TEST_F(HandlerTest, InviteKnowsTheInstantMeetingOnceStarted) {
  // With no meeting started or joined, the answer is an empty object and not an error.
  EXPECT_EQ(Answer(8, ""), "{}");
  CMeetingStore store(StorePath());
  store.Load();
  // The start is handed to the handler directly, as Answer() would fail on its empty list of
  // answers.
  CRequestHandler handler(store, m_scenario);
  CParsedRequest start;
  start.nAction = 12;
  start.strLaunchType = "groupVideo";
  EXPECT_TRUE(handler.Handle(start).empty());  // a start is not answered
  Json::Value invite;
  Json::Reader reader;
  // Answer() opens a new store, so the started meeting has to outlive the handler that took the
  // start.
  ASSERT_TRUE(reader.parse(Answer(8, ""), invite));
  EXPECT_NE(invite["joinUrl"].asString().find("https://"), std::string::npos);
}

// The number is called confno in a launch URL and --conf.no in a command, and both end in the same
// field. The command arrives with action 1, the number of a commit, so it is the filled-in meeting
// number, next to an empty uname, that makes it a join.
TEST(JoinRequest, FromTheLaunchUrlAndFromTheChannelsCommandText) {
  const CParsedRequest launched =
      ParseLaunchRequest(ParseLaunchUrl("tovilaunch://win.launch?action=join&confno=123456789&"));
  EXPECT_EQ(launched.nAction, kJoinRequest);
  EXPECT_EQ(launched.strMeetingNumber, "123456789");
  const CParsedRequest sent = ParseRequest(
      {1,
       "Tovi --cid= --conf.no=987654321 --kc= --pwd= --pk= --tk= --browser= --sid= --stype= "
       "--token= --uid= --uname= --rtoken=",
       false});
  EXPECT_EQ(sent.nAction, kJoinRequest);
  EXPECT_EQ(sent.strMeetingNumber, "987654321");
  // Without a number there is nothing to join.
  EXPECT_NE(ParseLaunchRequest(ParseLaunchUrl("tovilaunch://win.launch?action=join&")).nAction,
            kJoinRequest);
}

// Meeting 555123 was never scheduled in this store, yet the invite has to name it: joining alone
// makes a meeting the current one.
TEST_F(HandlerTest, AJoinedMeetingIsTheOneAnInviteAnswers) {
  CMeetingStore store(StorePath());
  store.Load();
  CRequestHandler handler(store, m_scenario);
  CParsedRequest join;
  join.nAction = kJoinRequest;
  join.strMeetingNumber = "555123";
  EXPECT_TRUE(handler.Handle(join).empty());  // a join is not answered
  Json::Value invite;
  Json::Reader reader;
  ASSERT_TRUE(reader.parse(Answer(8, ""), invite));
  EXPECT_NE(invite["joinUrl"].asString().find("555123"), std::string::npos);
}

// An action's own entry is used as a whole and not merged with "*": action 6 has no error text
// although the wildcard sets one. Action 9 has no entry and gets the wildcard's.
TEST(Scenario, FaultsByActionWithAWildcard) {
  Json::Value root(Json::objectValue);
  root["faults"]["6"]["delayMs"] = 250;
  root["faults"]["6"]["twice"] = true;
  root["faults"]["*"]["errorText"] = "0;Error 3003";
  CScenario scenario;
  scenario.LoadJson(root);
  const CFault profile = scenario.FaultFor(6);
  EXPECT_EQ(profile.nDelayMs, 250u);
  EXPECT_TRUE(profile.bTwice);
  EXPECT_TRUE(profile.strErrorText.empty());
  EXPECT_EQ(scenario.FaultFor(9).strErrorText, "0;Error 3003");
  EXPECT_FALSE(scenario.FaultFor(9).bTwice);
}

TEST(Scenario, AFileThatDoesNotParseIsReported) {
  jvxtest::TempDir dir;
  const std::string strPath = (dir.path() / "scenario.json").string();
  // The temporary stream is destroyed at the end of the statement, which writes the text out
  // before Load reads it.
  std::ofstream(strPath) << "[1,";
  CScenario scenario;
  EXPECT_FALSE(scenario.Load(strPath));
  // A missing file is no failure, since a client may run without a scenario; a present file that
  // cannot be parsed is one.
  EXPECT_TRUE(scenario.Load((dir.path() / "absent.json").string()));
}

TEST(Scenario, AFileNestedFiftyThousandDeepIsRefusedNotThrown) {
  jvxtest::TempDir dir;
  const std::string strPath = (dir.path() / "scenario.json").string();
  {
    std::ofstream out(strPath);
    out << "{\"faults\":";
    // Each round opens an array and an object, so 50000 rounds nest 100000 levels. jsoncpp throws
    // past its nesting limit instead of returning false, and Load has to turn that into its usual
    // failure.
    for (int i = 0; i < 50000; ++i) {
      out << "[{\"\":";
    }
  }
  CScenario scenario;
  EXPECT_NO_THROW(EXPECT_FALSE(scenario.Load(strPath)));
  // The deep text as a string member is only text: it reads, and is answered as it stands.
  std::string strDeep;
  for (int i = 0; i < 50000; ++i) {
    strDeep += "[{\"\":";
  }
  Json::Value root(Json::objectValue);
  root["faults"]["6"]["errorText"] = strDeep;
  // Writing through jsoncpp escapes the quotes, so the brackets stay inside one string and the
  // file itself is only a few levels deep.
  std::ofstream(strPath, std::ios::trunc) << Json::writeString(Json::StreamWriterBuilder(), root);
  ASSERT_TRUE(scenario.Load(strPath));
  EXPECT_EQ(scenario.FaultFor(6).strErrorText, strDeep);
}

// Lists of the scenario whose entries are not all objects: each entry is read only after its
// kind is checked, so the others are passed over and the answer still comes.
struct WrongKindCase {
  const char* name;
  const char* scenario;  // JSON
  uint32_t nAction;
  const char* payload;
  const char* expected;  // JSON of the answer
};

std::ostream& operator<<(std::ostream& out, const WrongKindCase& c) {
  return out << c.name;
}

class WrongKindTest : public HandlerTest, public ::testing::WithParamInterface<WrongKindCase> {};

TEST_P(WrongKindTest, EntriesThatAreNoObjectsArePassedOver) {
  Json::Value scenario;
  Json::Reader reader;
  ASSERT_TRUE(reader.parse(GetParam().scenario, scenario));
  m_scenario.LoadJson(scenario);
  EXPECT_EQ(ParsedJson(Answer(GetParam().nAction, GetParam().payload)),
            ParsedJson(GetParam().expected));
}

// A boss is matched by a hostId that is text, so ["h1"] does not match "h1" and gives error 1202.
// For templates the entries of other kinds are passed over just when the default is looked for;
// the list itself goes out unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases,
    WrongKindTest,
    ::testing::Values(
        WrongKindCase{"BossesOfTextsNumbersAndNull",
                      R"({"bosses":["US:United States","EU:Frankfuin","AP",7,{"x":1},null]})", 13,
                      "13;h1", R"({"ErrorCode":"1202"})"},
        WrongKindCase{"OneBossAmongOthers", R"({"bosses":["h1",[1],{"hostId":"h1"},7]})", 13,
                      "13;h1", R"({"bosses":[{"hostId":"h1"}]})"},
        WrongKindCase{"BossWhoseIdIsNoText", R"({"bosses":[{"hostId":["h1"]}]})", 13, "13;h1",
                      R"({"ErrorCode":"1202"})"},
        WrongKindCase{"TemplatesAmongOthers",
                      R"({"templates":["t",5,{"id":"t1","isDefault":true}]})", 16, "",
                      R"({"status":true,"httpCode":200,"errorCode":0,"defaultTemplateId":"t1",
                          "templates":["t",5,{"id":"t1","isDefault":true}]})"}),
    jvxtest::CaseName());

// Here an entry of another kind is not dropped but becomes an empty account, so the count stays 3
// and "Berlin" keeps its index 2.
TEST_F(HandlerTest, AudioAccountsThatAreNoObjectsGiveEmptyAccounts) {
  Json::Value scenario;
  Json::Reader reader;
  ASSERT_TRUE(reader.parse(R"({"pacAccounts":["x",7,{"location":"Berlin"}]})", scenario));
  m_scenario.LoadJson(scenario);
  const auto bytes = jvxtest::schema::Base64Decode(Answer(9, ""));
  ASSERT_TRUE(bytes.has_value());
  pb::Response response;
  ASSERT_TRUE(response.ParseFromString(*bytes));
  ASSERT_EQ(response.pacinfo().accounts_size(), 3);
  EXPECT_EQ(response.pacinfo().accounts(0).location(), "");
  EXPECT_EQ(response.pacinfo().accounts(2).location(), "Berlin");
}

// The store file is read back as it was written; a record or a value of another kind in it is
// answered as well as it can be, never with a crash.
TEST_F(HandlerTest, StoredRecordsOfTheWrongKind) {
  {
    // The first record is a text and counts as no meeting. The second is an object with odd
    // members, each converted as far as it goes: the number 5 becomes the topic "5", an array as
    // start time gives 0, and an object as hostId comes out as its compact JSON text.
    std::ofstream out(StorePath());
    out << R"({"meetings":{"8150000001":"x",)"
        << R"("8150000002":{"hostId":{"a":1},"recurrence":"yes","topic":5,"startTime":[1]}}})";
  }
  EXPECT_EQ(Answer(4, "4;8150000001;msOutlook;0;;"), "0;Error 3001");
  const std::vector<std::string> fetched = SplitFields(Answer(4, "4;8150000002;msOutlook;0;;"));
  ASSERT_EQ(fetched.size(), 15u);
  const auto bytes = jvxtest::schema::Base64Decode(fetched[14]);
  ASSERT_TRUE(bytes.has_value());
  pb::MeetingProto meeting;
  ASSERT_TRUE(meeting.ParseFromString(*bytes));
  EXPECT_EQ(meeting.topic(), "5");
  EXPECT_EQ(meeting.starttime(), 0);
  EXPECT_EQ(meeting.hostid(), R"({"a":1})");
}

// This file is valid JSON, so parsing alone does not find the trouble. Load also has to check that
// "meetings" is an object, and a commit afterwards is refused with the file left byte for byte as
// it was.
TEST_F(HandlerTest, AStoreWhoseMeetingsAreNoObjectIsNeverOverwritten) {
  const std::string kText = R"({"meetings":[1,2]})";
  {
    std::ofstream out(StorePath());
    out << kText;
  }
  CMeetingStore store(StorePath());
  EXPECT_FALSE(store.Load());
  CRequestHandler handler(store, m_scenario);
  CParsedRequest request;
  request.nAction = 1;
  request.strPayload = "1;;0;1;1;UTC;;0;0;0;0;0;x;";
  EXPECT_EQ(handler.Handle(request)[0].strText,
            "0;Tovi Meetings could not save the meeting: its list of meetings could not be read.");
  std::ifstream in(StorePath());
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, kText);
}

}  // namespace
}  // namespace toviclient
