// The transcript and the store as meetingclient-report prints them.
#include <gtest/gtest.h>
#include <json/json.h>

#include <sstream>
#include <string>
#include <vector>

#include "Report.h"

namespace toviclient {
namespace {

// Feeds hand-made transcript lines and stores to the report functions and checks the text they
// return. TranscriptLine builds one line as JSON, and the transcript tests pass such lines to
// ReportTranscript, which gives the full layout, or to ReportInWords, which gives a sentence for a
// request or an answer. ReportMeetings gets a store parsed from JSON text instead. The layout
// tests search for pieces of the output, while the sentence test compares the whole of it. No file
// is read and no client runs.
Json::Value TranscriptLine(int64_t nMs,
                           int nPid,
                           const char* szDir,
                           const char* szVia,
                           uint32_t nAction,
                           const std::string& strText) {
  Json::Value line(Json::objectValue);
  // The cast names the 64-bit overload: a plain int64_t can be ambiguous among the integer
  // constructors of Json::Value on some platforms.
  line["ms"] = static_cast<Json::Int64>(nMs);
  line["pid"] = nPid;
  line["dir"] = szDir;
  line["via"] = szVia;
  line["action"] = nAction;
  line["text"] = strText;
  return line;
}

TEST(MeetingClientReport, TellsTheRequestsInOrderWithTheirTimesAndIndentedJson) {
  // Offsets count from the first line of the transcript, not from each client's start: pid 52
  // first speaks at 2000 ms, and 2000 - 1000 gives +1.000 s. The change of pid brings the second
  // "client started" line.
  const std::vector<Json::Value> lines = {
      TranscriptLine(1000, 41, "in", "launch", 0, "tovilaunch://win.launch?action=profile&"),
      TranscriptLine(1250, 41, "in", "ipc", 1,
                     "Tovi --cid= --uname=1%3b%3b%7b%22apptInfo%22%3a%7b%22topic%22%3a%22Plan%22"
                     "%7d%7d --rtoken="),
      TranscriptLine(1300, 41, "out", "ipc", 1, std::string(300, 'x')),
      TranscriptLine(2000, 52, "in", "ipc", 3, "Tovi --uname=3%3b815%3bmsOutlook%3b --rtoken="),
  };
  const std::string strReport = ReportTranscript(lines);
  // The commit's text is percent-decoded and its JSON part moves to indented lines below, so the
  // request line ends after "1;;". The answer of 300 characters is cut to 97 plus "...", 100 in
  // total.
  const std::vector<std::string> vecWant = {
      "client started, pid 41\n",
      "  +0.000 s  launch: tovilaunch://win.launch?action=profile&\n",
      "  +0.250 s  request commit: 1;;\n",
      "               \"apptInfo\" : \n",
      "                 \"topic\" : \"Plan\"\n",
      "  +0.300 s  answer  commit: " + std::string(97, 'x') + "...\n",
      "client started, pid 52\n",
      "  +1.000 s  request delete: 3;815;msOutlook;\n",
  };
  size_t at = 0;
  for (const std::string& strWant : vecWant) {
    // The search goes on where the last match ended, so the pieces must come in this order, though
    // other text may stand between them.
    const size_t found = strReport.find(strWant, at);
    // This must stop the test: going on with npos would wrap the next start position round to a
    // small number and make later matches meaningless.
    ASSERT_NE(std::string::npos, found) << strWant << "\nin\n" << strReport;
    at = found + strWant.size();
  }
}

// nWireAction is the number the request arrived with and nTook the one the client settled on; the
// two differ where one wire number serves several kinds of request.
struct LabelCase {
  const char* name;
  const char* szVia;
  uint32_t nWireAction;
  int nTook;  // -1: a line of a client that did not say
  const char* szText;
  const char* szWant;
};
// GoogleTest prints a parameter through this operator, so a failure shows the case's name instead
// of the raw bytes of the struct.
std::ostream& operator<<(std::ostream& os, const LabelCase& c) {
  return os << c.name;
}

class MeetingClientReportLabel : public ::testing::TestWithParam<LabelCase> {};

// A request is labelled as the client took it, whatever action it came with.
TEST_P(MeetingClientReportLabel, SaysWhatTheClientTookTheRequestFor) {
  Json::Value line =
      TranscriptLine(0, 7, "in", GetParam().szVia, GetParam().nWireAction, GetParam().szText);
  // The member is left out altogether for -1, so that the report has to fall back on the wire
  // action.
  if (GetParam().nTook >= 0) {
    line["took"] = GetParam().nTook;
  }
  const std::string strReport = ReportTranscript({line});
  // The two blanks before and the colon after pin the label as a whole, so a longer or shorter
  // label does not match.
  EXPECT_NE(std::string::npos, strReport.find(std::string("  ") + GetParam().szWant + ":"))
      << strReport;
}

// Wire action 2 appears with two meanings: taken as 12 it is a start, taken as 2 an update. Wire
// action 1 taken as 1000 is a join, not a commit. Without "took", wire action 3 is read as it
// stands, a delete.
INSTANTIATE_TEST_SUITE_P(
    Cases,
    MeetingClientReportLabel,
    ::testing::Values(LabelCase{"StartByCopyData", "copydata", 2, 12,
                                "Tovi --launchtype=groupVideo", "request start meeting"},
                      LabelCase{"StartOnTheChannel", "ipc", 2, 12, "Tovi --launchtype=groupShare",
                                "request start meeting"},
                      LabelCase{"UpdateOnTheChannel", "ipc", 2, 2,
                                "Tovi --uname=2%3b%3b --rtoken=", "request update"},
                      LabelCase{"JoinOnTheChannel", "ipc", 1, 1000, "Tovi --conf.no=8150000001",
                                "request join"},
                      LabelCase{"OlderLineWithoutTook", "ipc", 3, -1,
                                "Tovi --uname=3%3b815%3b --rtoken=", "request delete"}),
    [](const auto& info) { return std::string(info.param.name); });

struct WordsCase {
  const char* name;
  const char* szDir;
  const char* szVia;
  uint32_t nAction;
  std::string strText;
  const char* szWant;
};
std::ostream& operator<<(std::ostream& os, const WordsCase& c) {
  return os << c.name;
}

class MeetingClientReportWords : public ::testing::TestWithParam<WordsCase> {};

// The form in words says what was asked, for which meeting, and what came back.
TEST_P(MeetingClientReportWords, TellsTheRequestOrAnswer) {
  const Json::Value line = TranscriptLine(0, 7, GetParam().szDir, GetParam().szVia,
                                          GetParam().nAction, GetParam().strText);
  // Equality covers the whole output, so this form must print no "client started" line and nothing
  // after the sentence. A lone line is its own time origin, hence +0.000.
  EXPECT_EQ(std::string("  +0.000 s  ") + GetParam().szWant + "\n", ReportInWords({line}));
}

// Start times here are in seconds: 1797584400 becomes 2026-12-18 09:00 UTC. A passcode is
// mentioned but its value is not printed, and the sid of a launch URL turns into *** while the
// parameters around it stay. An answer whose first field is 0 is told as an error.
INSTANTIATE_TEST_SUITE_P(
    Cases,
    MeetingClientReportWords,
    ::testing::Values(
        WordsCase{"Commit", "in", "ipc", 1,
                  "Tovi --cid= --uname=1%3b%3b%7b%22apptInfo%22%3a%7b%22subject%22%3a%22Plan%22%2c"
                  "%22startTime%22%3a%221797584400%22%2c%22duration%22%3a%2260%22%2c%22timezone%22"
                  "%3a%22UTC%22%2c%22attendees%22%3a%5b%7b%22name%22%3a%22Bea%22%7d%5d%7d%2c"
                  "%22setting%22%3a%7b%22meetingPassword%22%3a%221234%22%7d%7d --rtoken=",
                  "asked to schedule \"Plan\", 2026-12-18 09:00 UTC, 60 min (the meeting's time "
                  "zone: UTC), with Bea, with a passcode"},
        WordsCase{"CommitAnswer", "out", "ipc", 1, "8150000001;https://x.test/j/1",
                  "answered: meeting 8150000001, join link https://x.test/j/1"},
        WordsCase{"Fetch", "in", "ipc", 4, "Tovi --uname=4%3b8150000001%3bmsOutlook%3b0%3ben%3b",
                  "asked for meeting 8150000001 as the client holds it"},
        WordsCase{"FetchAnswer", "out", "ipc", 4, "8150000001;1797584400;45;0;AAAA",
                  "answered: meeting 8150000001, 2026-12-18 09:00 UTC, 45 min"},
        WordsCase{"Delete", "in", "ipc", 3, "Tovi --uname=3%3b8150000001%3bmsOutlook%3b",
                  "asked to delete meeting 8150000001"},
        WordsCase{"Error", "out", "ipc", 4, "0;Error 3001", "answered with an error: Error 3001"},
        WordsCase{"Profile", "out", "ipc", 6, R"({"name":"Alex Morgan","email":"a@example.com"})",
                  "answered: Alex Morgan <a@example.com>"},
        WordsCase{"NoAccounts", "out", "ipc", 9, "igIA", "answered: no audio-conference accounts"},
        // pacInfo (33) holding one account (1) at "Line" (7).
        WordsCase{"OneAccount", "out", "ipc", 9,
                  "igIICgY6BExpbmU=", "answered: 1 audio-conference account, at \"Line\""},
        WordsCase{"Launch", "in", "launch", 0, "tovilaunch://win.launch?action=getpac&",
                  "started with the launch URL tovilaunch://win.launch?action=getpac&"},
        WordsCase{"LaunchWithSession", "in", "launch", 0,
                  "tovilaunch://win.launch?action=start&sid=s3cr3t&launchtype=groupVideo&",
                  "started with the launch URL "
                  "tovilaunch://win.launch?action=start&sid=***&launchtype=groupVideo&"}),
    [](const auto& info) { return std::string(info.param.name); });

struct MeetingsCase {
  const char* name;
  const char* szStore;
  std::vector<std::string> vecWant;
};
std::ostream& operator<<(std::ostream& os, const MeetingsCase& c) {
  return os << c.name;
}

class MeetingClientReportStore : public ::testing::TestWithParam<MeetingsCase> {};

TEST_P(MeetingClientReportStore, ListsTheMeetings) {
  Json::Value store;
  std::istringstream in(GetParam().szStore);
  // The builder's default settings accept a root that is no object, which the "NoStoreYet" case
  // needs for its bare null.
  Json::CharReaderBuilder builder;
  std::string strErrors;
  ASSERT_TRUE(Json::parseFromStream(builder, in, &store, &strErrors)) << strErrors;
  const std::string strReport = ReportMeetings(store);
  // Each piece is searched from the beginning, so the order of the meetings in the report is not
  // checked.
  for (const std::string& strWant : GetParam().vecWant) {
    EXPECT_NE(std::string::npos, strReport.find(strWant)) << strWant << "\nin\n" << strReport;
  }
}

// A null store reads like an empty one. A scheduled meeting shows start and length, an instant one
// the word "instant" and its launch type in their place. Members the summary does not use, such as
// hostId, follow as JSON lines.
INSTANTIATE_TEST_SUITE_P(
    Cases,
    MeetingClientReportStore,
    ::testing::Values(
        MeetingsCase{"Empty", R"({"meetings":{},"nextNumber":8150000002})", {"none\n"}},
        MeetingsCase{"NoStoreYet", "null", {"none\n"}},
        MeetingsCase{"OneMeeting",
                     R"({"meetings":{"8150000001":{"topic":"Plan","startTime":"1797584400",
                         "duration":"60","hostId":"u-alex-morgan"}}})",
                     {"8150000001: \"Plan\", 2026-12-18 09:00 UTC, 60 min\n",
                      "   \"hostId\" : \"u-alex-morgan\"\n"}},
        MeetingsCase{"InstantMeetings",
                     R"({"meetings":{"8150000001":{"topic":"Instant meeting","instant":true,
                         "launchType":"groupVideo"},"8150000002":{"topic":"Instant meeting",
                         "instant":true,"launchType":"groupShare"}}})",
                     {"8150000001: \"Instant meeting\", instant, groupVideo\n",
                      "8150000002: \"Instant meeting\", instant, groupShare\n"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace toviclient
