// The schedule road as the demo shows it: calbridge-install sets up the prefix, then the mail
// client program runs tests/e2e/roads/schedule-from-calendar.mc with the installed
// calBridge64.dll (which loads planDesk64.dll beside it); the meeting client the product starts
// runs in a process of its own. The meeting is scheduled from a calendar slot with the
// explorer's command, confirmed in the settings window, moved and deleted; the test reads the
// client's output, its store and the meeting client's store and transcript.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <tinyxml2.h>
#include <unistd.h>
#include <win/prefix.h>
#include <win/timezone.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "CalbridgeInstall.h"
#include "jvxtest/Dpi.h"
#include "jvxtest/TempDir.h"
#include "meetingclient/TestClient.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace toviclient::testing;

// The mail client's exit code for a script; its standard output and error go to two files (the
// meeting client the product starts inherits them and outlives the mail client).
int RunRoadScript(const fs::path& script, const fs::path& out, const fs::path& err) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND,
                                   0600);
  posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND,
                                   0600);
  std::string strExe = MAILCLIENT_EXE;
  std::string strFlag = "--script";
  std::string strScript = script.string();
  char* argv[] = {strExe.data(), strFlag.data(), strScript.data(), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, strExe.c_str(), &fa, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) {
    return -1;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

Json::Value ParseJsonText(const std::string& s) {
  Json::Value root;
  Json::CharReaderBuilder builder;
  std::string strErrors;
  std::istringstream in(s);
  if (!Json::parseFromStream(builder, in, &root, &strErrors)) {
    return Json::Value(Json::nullValue);
  }
  return root;
}

// The output of the road's step strStep: the lines after "== strStep" up to the next heading.
std::string Step(const std::string& strOut, const std::string& strStep) {
  const std::string strHead = "== " + strStep + "\n";
  size_t at = strOut.rfind(strHead, 0) == 0 ? 0 : strOut.find("\n" + strHead);
  if (at == std::string::npos) {
    return std::string();
  }
  at = strOut.find(strHead, at) + strHead.size();
  const size_t to = strOut.find("\n== ", at - 1);
  return strOut.substr(at, to == std::string::npos ? std::string::npos : to + 1 - at);
}

// The first line of a text that starts with strHead, strHead removed; empty when none does.
std::string After(const std::string& strText, const std::string& strHead) {
  std::istringstream in(strText);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(strHead, 0) == 0) {
      return line.substr(strHead.size());
    }
  }
  return std::string();
}

size_t Count(const std::string& strText, const std::string& strWhat) {
  size_t n = 0;
  for (size_t at = strText.find(strWhat); at != std::string::npos;
       at = strText.find(strWhat, at + 1)) {
    ++n;
  }
  return n;
}

// A named property's value as `show` prints it.
std::string Named(const std::string& strShow, const std::string& strName) {
  return After(strShow, "named property: " + strName + " = ");
}

// A JSON value as `show` prints it (its final line feed as "\\n").
Json::Value NamedJson(const std::string& strShow, const std::string& strName) {
  std::string s = Named(strShow, strName);
  if (s.size() >= 2 && s.compare(s.size() - 2, 2, "\\n") == 0) {
    s.resize(s.size() - 2);
  }
  return ParseJsonText(s);
}

// The text inside the bookmark, from the body `show` prints (paragraph marks as "\r").
std::string InsideBookmark(const std::string& strShow, const std::string& strBookmark) {
  const std::string strRange = After(strShow, "bookmark: " + strBookmark + " ");
  std::string strBody = After(strShow, "body: ");
  for (size_t at = 0; (at = strBody.find("\\r", at)) != std::string::npos; ++at) {
    strBody.replace(at, 2, "\r");
  }
  const size_t nDash = strRange.find('-');
  if (strRange.empty() || nDash == std::string::npos) {
    return std::string();
  }
  const size_t nFrom = std::stoul(strRange);
  const size_t nTo = std::stoul(strRange.substr(nDash + 1));
  if (nFrom > nTo || nTo > strBody.size()) {
    return std::string();
  }
  return strBody.substr(nFrom, nTo - nFrom);
}

// "YYYY-MM-DD" of a local time of the desktop a number of days on.
std::string LocalDate(int nDaysOn) {
  SYSTEMTIME st{};
  GetLocalTime(&st);
  namespace chr = std::chrono;
  const chr::year_month_day ymd(
      chr::sys_days(
          chr::year_month_day(chr::year(st.wYear), chr::month(st.wMonth), chr::day(st.wDay))) +
      chr::days(nDaysOn));
  char sz[16];
  std::snprintf(sz, sizeof(sz), "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
  return sz;
}

// Seconds since 1970 of "YYYY-MM-DD HH:MM" in the desktop's zone; -1 when it does not convert.
int64_t LocalToUnix(const std::string& strLocal) {
  int y = 0;
  unsigned mo = 0;
  unsigned d = 0;
  unsigned h = 0;
  unsigned mi = 0;
  if (std::sscanf(strLocal.c_str(), "%d-%u-%u %u:%u", &y, &mo, &d, &h, &mi) != 5) {
    return -1;
  }
  TIME_ZONE_INFORMATION tzi{};
  if (GetTimeZoneInformation(&tzi) == TIME_ZONE_ID_INVALID) {
    return -1;
  }
  SYSTEMTIME local{};
  local.wYear = static_cast<WORD>(y);
  local.wMonth = static_cast<WORD>(mo);
  local.wDay = static_cast<WORD>(d);
  local.wHour = static_cast<WORD>(h);
  local.wMinute = static_cast<WORD>(mi);
  SYSTEMTIME utc{};
  if (!TzSpecificLocalTimeToSystemTime(&tzi, &local, &utc)) {
    return -1;
  }
  namespace chr = std::chrono;
  const chr::sys_days date(
      chr::year_month_day(chr::year(utc.wYear), chr::month(utc.wMonth), chr::day(utc.wDay)));
  return chr::duration_cast<chr::seconds>(date.time_since_epoch()).count() + utc.wHour * 3600 +
         utc.wMinute * 60;
}

class ScheduleFromCalendarRoad : public jvxtest::PrefixTest {
 protected:
  void SetUp() override {
    e2etest::CCalbridgeInstallOptions options;
    options.strModules = JVX_OUT_X64_DIR;
    options.strScenario = std::string(ROADS_DIR) + "/schedule.scenario.json";
    options.strRegistrar = CALBRIDGE_INSTALL_EXE;
    m_install = e2etest::InstallCalbridge(options);
    ASSERT_TRUE(m_install.bOk) << m_install.strError;
    ASSERT_EQ("W. Europe Standard Time", jvxwin::SettingString("timeZone", ""));
  }
  void TearDown() override {
    if (!m_install.strClientProgram.empty()) {
      EndClientsStartedFrom(m_install.strClientProgram);
    }
  }

  Json::Value StoredMeetings() const {
    const Json::Value root = ParseJsonText(ReadText(prefix() / "meetingclient" / "meetings.json"));
    return root.isObject() ? root["meetings"] : Json::Value(Json::objectValue);
  }
  Json::Value StoreItem(const std::string& strFolder) const {
    const Json::Value root = ParseJsonText(ReadText(prefix() / "mailclient" / "store.json"));
    for (const Json::Value& item : root.isObject() ? root["items"] : Json::Value()) {
      if (item["folder"].asString() == strFolder) {
        return item;
      }
    }
    return Json::Value(Json::nullValue);
  }
  // The requests the meeting client read whose text starts with strStart, in order.
  static std::vector<std::string> Received(const std::string& strStart) {
    std::vector<std::string> out;
    for (const Json::Value& line : TranscriptLines("in")) {
      const std::string s = RequestPayload(line["text"].asString());
      if (s.rfind(strStart, 0) == 0) {
        out.push_back(s);
      }
    }
    return out;
  }
  // The client's answers to the requests of an action, in order.
  static std::vector<std::string> Answered(int nAction) {
    std::vector<std::string> out;
    for (const Json::Value& line : TranscriptLines("out")) {
      if (line["action"].asInt() == nAction) {
        out.push_back(line["text"].asString());
      }
    }
    return out;
  }
  // The JSON of a commit or update request (after its fields).
  static Json::Value Payload(const std::string& strRequest) {
    const size_t at = strRequest.find('{');
    return at == std::string::npos ? Json::Value() : ParseJsonText(strRequest.substr(at));
  }
  static size_t IndexOf(const std::vector<Json::Value>& lines, const std::string& strStart) {
    for (size_t i = 0; i < lines.size(); ++i) {
      if (RequestPayload(lines[i]["text"].asString()).rfind(strStart, 0) == 0) {
        return i;
      }
    }
    return lines.size();
  }
  void ExpectWellFormedPicture(const std::string& strName) const {
    tinyxml2::XMLDocument doc;
    EXPECT_EQ(tinyxml2::XML_SUCCESS,
              doc.LoadFile((prefix() / "run" / "pictures" / strName).c_str()))
        << strName;
  }
  // The layout check's report the mail client wrote beside a window's picture: each line must
  // start as one of the known faults (kind, class and name), and each known fault must be there.
  void ExpectLayoutReport(const std::string& strName, const std::vector<std::string>& vecKnown) {
    const fs::path path = prefix() / "run" / "pictures" / (strName + ".layout.txt");
    ASSERT_TRUE(fs::exists(path)) << path;
    std::istringstream in(ReadText(path));
    std::vector<bool> seen(vecKnown.size(), false);
    for (std::string strLine; std::getline(in, strLine);) {
      if (strLine.empty()) {
        continue;
      }
      bool bKnown = false;
      for (size_t i = 0; i < vecKnown.size(); ++i) {
        if (strLine.rfind(vecKnown[i], 0) == 0) {
          seen[i] = bKnown = true;
        }
      }
      EXPECT_TRUE(bKnown) << strName << ": new layout fault: " << strLine;
    }
    for (size_t i = 0; i < vecKnown.size(); ++i) {
      EXPECT_TRUE(seen[i]) << strName << ": known layout fault no longer found (take it off the "
                           << "list): " << vecKnown[i];
    }
  }

  e2etest::CCalbridgeInstallResult m_install;
};

// At 96, 120 and 144 dpi: the road's settings window, wait dialog and notice are laid out whole
// at each.
class ScheduleFromCalendarRoadAtDpi : public ScheduleFromCalendarRoad,
                                      public ::testing::WithParamInterface<int> {};

TEST_P(ScheduleFromCalendarRoadAtDpi, AMeetingIsScheduledFromASlotConfirmedMovedAndDeleted) {
  ASSERT_TRUE(jvxwin::SetSettingInt("dpi", GetParam()));
  const std::string strBefore = LocalDate(1);
  const fs::path out = prefix() / "road.out";
  const fs::path err = prefix() / "road.err";
  const int rc = RunRoadScript(fs::path(ROADS_DIR) / "schedule-from-calendar.mc", out, err);
  const std::string strAfter = LocalDate(1);
  const std::string strOut = ReadText(out);
  const std::string strErr = ReadText(err);
  ASSERT_EQ(0, rc) << strOut << strErr;
  for (const char* szReport : {"ERROR: AddressSanitizer", "runtime error:", "LeakSanitizer"}) {
    EXPECT_EQ(std::string::npos, (strOut + strErr).find(szReport)) << strErr;
  }
  EXPECT_NE(std::string::npos, strOut.find("CalBridge.OutlookConnector: connected")) << strOut;
  EXPECT_NE(std::string::npos,
            Step(strOut, "explorer ribbon").find("tvExpCmdScheduleMeeting visible"))
      << strOut;

  // The client the product started: its launch carried no request and came before the profile
  // request; the click gave one commit and the fetch of the new meeting after it.
  const std::vector<Json::Value> lines = TranscriptLines("in");
  const auto itLaunch = std::find_if(lines.begin(), lines.end(), [](const Json::Value& line) {
    return line["via"].asString() == "launch";
  });
  ASSERT_NE(lines.end(), itLaunch) << "the product did not start the client";
  EXPECT_EQ(std::string::npos, (*itLaunch)["text"].asString().find("uname="));
  const size_t nLaunch = static_cast<size_t>(itLaunch - lines.begin());
  EXPECT_LT(nLaunch, IndexOf(lines, "6;"));
  ASSERT_EQ(1u, Received("1;").size());
  // Each line carries its wall-clock time; the lines of the one client come in time order.
  int64_t nLastMs = 0;
  for (const Json::Value& line : ReadTranscript()) {
    ASSERT_TRUE(line["ms"].isIntegral()) << line.toStyledString();
    EXPECT_LE(nLastMs, line["ms"].asInt64());
    nLastMs = line["ms"].asInt64();
  }

  // The settings window was seen, and confirmed, before the key was stored; only once.
  const std::string strSchedule = Step(strOut, "schedule");
  EXPECT_NE(std::string::npos, strSchedule.find("event window DUIMainFrame\n")) << strOut;
  EXPECT_NE(std::string::npos, strSchedule.find("event step click btn_continue ok\n"));
  EXPECT_EQ(1u, Count(strOut, "event window DUIMainFrame\n")) << strOut;

  // The meeting the client made: its number is the item's key, its start tomorrow 10:00 in the
  // desktop's zone. (The road ends with the meeting deleted: its record is read from the
  // client's answers.)
  const std::string strScheduled = Step(strOut, "scheduled");
  const std::string strKey = Named(strScheduled, "mapi_toviMeetingKey");
  ASSERT_FALSE(strKey.empty()) << strOut;
  const std::vector<std::string> answers = Answered(1);
  ASSERT_EQ(1u, answers.size());
  EXPECT_EQ(0u, answers[0].rfind(strKey + ";", 0)) << answers[0];
  // Up to the move, the click's requests: the commit, then one fetch of the new meeting.
  std::vector<std::string> vecUntilMove;
  for (size_t i = IndexOf(lines, "1;"); i < std::min(lines.size(), IndexOf(lines, "2;")); ++i) {
    const std::string s = RequestPayload(lines[i]["text"].asString());
    if (s.rfind("1;", 0) == 0 || s.rfind("4;", 0) == 0) {
      vecUntilMove.push_back(s.substr(0, s.find(';', 2) + 1));
    }
  }
  EXPECT_EQ((std::vector<std::string>{"1;;", "4;" + strKey + ";"}), vecUntilMove);
  const std::string strStart = After(strScheduled, "start: ");
  EXPECT_TRUE(strStart == strBefore + " 10:00" || strStart == strAfter + " 10:00") << strStart;
  EXPECT_EQ("W. Europe Standard Time", After(strScheduled, "zone: "));
  const int64_t nStart = LocalToUnix(strStart);
  ASSERT_GT(nStart, 0);
  EXPECT_EQ(std::to_string(nStart), Payload(Received("1;")[0])["apptInfo"]["startTime"].asString());

  // The location is the join link the item stores; the invitation stands inside the bookmark
  // the stored segment names.
  const std::string strLink = Named(strScheduled, "mapi_toviMeeingLink");
  EXPECT_NE(std::string::npos, strLink.find("&from=plugin")) << strScheduled;
  EXPECT_EQ(strLink, After(strScheduled, "location: "));
  const Json::Value info = NamedJson(strScheduled, "mapi_toviInfo");
  ASSERT_TRUE(info.isObject()) << strScheduled;
  EXPECT_EQ(std::to_string(nStart), info["meetingStartTime"].asString());
  const std::string strBookmark = info["bookmark"].asString();
  ASSERT_EQ(0u, strBookmark.rfind("VerAvBookmark_", 0)) << strScheduled;
  const std::string strInside = InsideBookmark(strScheduled, strBookmark);
  EXPECT_NE(std::string::npos, strInside.find("is inviting you to a scheduled meeting"))
      << strScheduled;
  EXPECT_NE(std::string::npos, strInside.find(strLink)) << strInside;
  EXPECT_NE(std::string::npos, strInside.find("Meeting ID: " + strKey)) << strInside;
  EXPECT_FALSE(Named(strScheduled, "mapi_qvMeetingUnifyID").empty()) << strScheduled;
  EXPECT_NE(std::string::npos, strScheduled.find("user property: UCCapabilities = "));

  // The move: one update, no settings window; the store and the stored segment carry 14:00.
  const std::string strMoved = Step(strOut, "moved");
  const int64_t nMoved = LocalToUnix(After(strMoved, "start: "));
  EXPECT_EQ(nStart + 4 * 3600, nMoved) << strMoved;
  const std::vector<std::string> updates = Received("2;");
  ASSERT_EQ(1u, updates.size());
  EXPECT_EQ(std::to_string(nMoved), Payload(updates[0])["apptInfo"]["startTime"].asString());
  EXPECT_EQ(std::vector<std::string>{answers[0]}, Answered(2)) << "the same meeting, updated";
  EXPECT_EQ(std::string::npos, (Step(strOut, "move") + strMoved).find("event window DUIMainFrame"));
  EXPECT_EQ(std::to_string(nMoved),
            NamedJson(strMoved, "mapi_toviInfo")["meetingStartTime"].asString())
      << strMoved;
  EXPECT_EQ(1u, Received("1;").size()) << "the move commits nothing new";

  // The delete: one delete request in all, no meeting left, the item in Deleted Items keyless.
  EXPECT_EQ(std::vector<std::string>{"3;" + strKey + ";msOutlook;"}, Received("3;"));
  EXPECT_EQ(0u, StoredMeetings().size());
  const std::string strDeleted = Step(strOut, "deleted");
  EXPECT_EQ("Deleted Items", After(strDeleted, "folder: ")) << strDeleted;
  EXPECT_EQ(std::string::npos, strDeleted.find("named property: mapi_toviMeetingKey = " + strKey));
  const Json::Value deleted = StoreItem("Deleted Items");
  ASSERT_TRUE(deleted.isObject());
  EXPECT_TRUE(StoreItem("Calendar").isNull()) << "the calendar is empty again";
  bool bKeyed = false;
  for (const Json::Value& named : deleted["named"]) {
    if (named["name"].asString() == "mapi_toviMeetingKey") {
      EXPECT_EQ("", named["value"]["text"].asString());
      bKeyed = true;
    }
  }
  EXPECT_TRUE(bKeyed) << "the key was written empty, not left out";

  // The pictures: the main window with the add-in's controls, the settings window, the wait
  // dialog and the appointment window, each well-formed.
  for (const char* szPicture :
       {"explorer.svg", "window-DUIMainFrame.svg", "window--32770-300.svg", "inspector-1.svg"}) {
    ExpectWellFormedPicture(szPicture);
  }
  // Every window of the road is laid out whole; the settings window and the wait dialog are
  // among them.
  std::set<std::string> setReported;
  for (const auto& entry : fs::directory_iterator(prefix() / "run" / "pictures")) {
    const std::string strFile = entry.path().filename().string();
    const size_t nAt = strFile.rfind(".layout.txt");
    if (nAt != std::string::npos && nAt + 11 == strFile.size()) {
      setReported.insert(strFile.substr(0, nAt));
      ExpectLayoutReport(strFile.substr(0, nAt), {});
    }
  }
  for (const char* szWindow : {"window-DUIMainFrame", "window--32770-300"}) {
    EXPECT_EQ(1u, setReported.count(szWindow)) << szWindow;
  }
  // Drawn at the desktop's dpi: the settings window's 560-wide skin at it.
  tinyxml2::XMLDocument settings;
  ASSERT_EQ(tinyxml2::XML_SUCCESS,
            settings.LoadFile((prefix() / "run" / "pictures" / "window-DUIMainFrame.svg").c_str()));
  EXPECT_EQ(560 * GetParam() / 96, settings.RootElement()->IntAttribute("width"));
  EXPECT_NE(std::string::npos, ReadText(prefix() / "run" / "pictures" / "explorer.svg")
                                   .find("data-id=\"tvExpCmdScheduleMeeting\" data-visible=\"1\""));
  EXPECT_NE(std::string::npos,
            ReadText(prefix() / "run" / "pictures" / "inspector-1.svg").find(strBookmark));
}

INSTANTIATE_TEST_SUITE_P(Dpi,
                         ScheduleFromCalendarRoadAtDpi,
                         ::testing::Values(96, 120, 144),
                         jvxtest::DpiName());

}  // namespace
