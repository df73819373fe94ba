// The transcript and the store as meetingclient-report prints them.
#include <gtest/gtest.h>
#include <json/json.h>

#include <sstream>
#include <string>
#include <vector>

#include "Report.h"

namespace toviclient {
namespace {

Json::Value TranscriptLine(int64_t nMs,
                           int nPid,
                           const char* szDir,
                           const char* szVia,
                           uint32_t nAction,
                           const std::string& strText) {
  Json::Value line(Json::objectValue);
  line["ms"] = static_cast<Json::Int64>(nMs);
  line["pid"] = nPid;
  line["dir"] = szDir;
  line["via"] = szVia;
  line["action"] = nAction;
  line["text"] = strText;
  return line;
}

TEST(MeetingClientReport, TellsTheRequestsInOrderWithTheirTimesAndIndentedJson) {
  const std::vector<Json::Value> lines = {
      TranscriptLine(1000, 41, "in", "launch", 0, "tovilaunch://win.launch?action=profile&"),
      TranscriptLine(1250, 41, "in", "ipc", 1,
                     "Tovi --cid= --uname=1%3b%3b%7b%22apptInfo%22%3a%7b%22topic%22%3a%22Plan%22"
                     "%7d%7d --rtoken="),
      TranscriptLine(1300, 41, "out", "ipc", 1, std::string(300, 'x')),
      TranscriptLine(2000, 52, "in", "ipc", 3, "Tovi --uname=3%3b815%3bmsOutlook%3b --rtoken="),
  };
  const std::string strReport = ReportTranscript(lines);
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
    const size_t found = strReport.find(strWant, at);
    ASSERT_NE(std::string::npos, found) << strWant << "\nin\n" << strReport;
    at = found + strWant.size();
  }
}

struct LabelCase {
  const char* name;
  const char* szVia;
  uint32_t nWireAction;
  int nTook;  // -1: a line of a client that did not say
  const char* szText;
  const char* szWant;
};

class MeetingClientReportLabel : public ::testing::TestWithParam<LabelCase> {};

// A request is labelled as the client took it, whatever action it came with.
TEST_P(MeetingClientReportLabel, SaysWhatTheClientTookTheRequestFor) {
  Json::Value line =
      TranscriptLine(0, 7, "in", GetParam().szVia, GetParam().nWireAction, GetParam().szText);
  if (GetParam().nTook >= 0) {
    line["took"] = GetParam().nTook;
  }
  const std::string strReport = ReportTranscript({line});
  EXPECT_NE(std::string::npos, strReport.find(std::string("  ") + GetParam().szWant + ":"))
      << strReport;
}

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

struct MeetingsCase {
  const char* name;
  const char* szStore;
  std::vector<std::string> vecWant;
};

class MeetingClientReportStore : public ::testing::TestWithParam<MeetingsCase> {};

TEST_P(MeetingClientReportStore, ListsTheMeetings) {
  Json::Value store;
  std::istringstream in(GetParam().szStore);
  Json::CharReaderBuilder builder;
  std::string strErrors;
  ASSERT_TRUE(Json::parseFromStream(builder, in, &store, &strErrors)) << strErrors;
  const std::string strReport = ReportMeetings(store);
  for (const std::string& strWant : GetParam().vecWant) {
    EXPECT_NE(std::string::npos, strReport.find(strWant)) << strWant << "\nin\n" << strReport;
  }
}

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
