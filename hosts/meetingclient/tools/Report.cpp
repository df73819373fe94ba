#include "Report.h"

#include <win/json.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <set>
#include <sstream>
#include <string_view>

#include "meetingclient/TestClient.h"

namespace toviclient {

namespace {

constexpr size_t kShortText = 100;

std::string Shortened(const std::string& s) {
  if (s.size() <= kShortText) {
    return s;
  }
  return s.substr(0, kShortText - 3) + "...";
}

// The JSON at the end of a text (from its first brace), indented; false when there is none.
bool SplitJson(const std::string& strText, std::string& strHead, std::string& strJson) {
  const size_t at = strText.find_first_of("{[");
  if (at == std::string::npos) {
    return false;
  }
  Json::Value value;
  if (!jvxwin::ParseJson(std::string_view(strText).substr(at), value) ||
      !(value.isObject() || value.isArray())) {
    return false;
  }
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "  ";
  writer["emitUTF8"] = true;
  strHead = strText.substr(0, at);
  strJson = Json::writeString(writer, value);
  return true;
}

std::string Indented(const std::string& strText, const std::string& strIndent) {
  std::istringstream in(strText);
  std::string out;
  for (std::string line; std::getline(in, line);) {
    out += strIndent + line + "\n";
  }
  return out;
}

std::string UtcTime(int64_t nSeconds) {
  const time_t t = static_cast<time_t>(nSeconds);
  struct tm tmUtc {};
  gmtime_r(&t, &tmUtc);
  char sz[32];
  std::strftime(sz, sizeof(sz), "%Y-%m-%d %H:%M UTC", &tmUtc);
  return sz;
}

int64_t AsInt(const Json::Value& v) {
  if (v.isIntegral()) {
    return v.asInt64();
  }
  if (v.isString()) {
    try {
      return std::stoll(v.asString());
    } catch (...) {
      return 0;
    }
  }
  return 0;
}

}  // namespace

std::string ActionName(uint32_t nAction) {
  switch (nAction) {
    case 1:
      return "commit";
    case 2:
      return "update";
    case 3:
      return "delete";
    case 4:
      return "fetch";
    case 6:
      return "profile";
    case 8:
      return "invitation";
    case 9:
      return "audio accounts";
    case 11:
      return "schedule-for list";
    case 12:
      return "start meeting";
    case 13:
      return "boss setting";
    case 16:
      return "templates";
    case 1000:
      return "join";
    default:
      return "action " + std::to_string(nAction);
  }
}

std::string ReportTranscript(const std::vector<Json::Value>& vecLines) {
  std::ostringstream out;
  std::set<int> setPids;
  const int64_t nFirst = vecLines.empty() ? 0 : AsInt(vecLines.front()["ms"]);
  for (const Json::Value& line : vecLines) {
    const int nPid = line["pid"].asInt();
    if (setPids.insert(nPid).second) {
      out << "client started, pid " << nPid << "\n";
    }
    const int64_t nMs = AsInt(line["ms"]) - nFirst;
    char szTime[32];
    std::snprintf(szTime, sizeof(szTime), "%+8.3f s", static_cast<double>(nMs) / 1000.0);
    const std::string strDir = line["dir"].asString();
    const std::string strVia = line["via"].asString();
    std::string strWhat;
    if (strVia == "launch") {
      strWhat = "launch";
    } else if (strDir == "in") {
      // As the client took it: a start-meeting command comes as action 2, as an update does.
      const Json::Value& took = line.isMember("took") ? line["took"] : line["action"];
      strWhat = "request " + ActionName(took.asUInt());
    } else if (strDir == "out") {
      strWhat = "answer  " + ActionName(line["action"].asUInt());
    } else {
      strWhat = strDir;
    }
    if (line["forwarded"].asBool()) {
      strWhat += " (handed over)";
    }
    const std::string strText = testing::RequestPayload(line["text"].asString());
    out << szTime << "  " << strWhat;
    std::string strHead;
    std::string strJson;
    if (SplitJson(strText, strHead, strJson)) {
      out << ": " << Shortened(strHead) << "\n" << Indented(strJson, "             ");
    } else {
      out << ": " << Shortened(strText) << "\n";
    }
    if (line["note"].isString()) {
      out << "             note: " << Shortened(line["note"].asString()) << "\n";
    }
  }
  return out.str();
}

std::string ReportMeetings(const Json::Value& store) {
  const Json::Value& meetings = store.isObject() ? store["meetings"] : Json::Value::nullSingleton();
  if (!meetings.isObject() || meetings.empty()) {
    return "none\n";
  }
  std::ostringstream out;
  for (const std::string& strKey : meetings.getMemberNames()) {
    const Json::Value& record = meetings[strKey];
    if (record["instant"].asBool()) {
      // An instant meeting has no time of its own: it starts when it is asked for.
      out << strKey << ": \"" << record["topic"].asString() << "\", instant, "
          << record["launchType"].asString() << "\n";
    } else {
      out << strKey << ": \"" << record["topic"].asString() << "\", "
          << UtcTime(AsInt(record["startTime"])) << ", " << AsInt(record["duration"]) << " min\n";
    }
    Json::Value rest = record;
    for (const char* szShown : {"topic", "startTime", "duration", "instant", "launchType"}) {
      rest.removeMember(szShown);
    }
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "  ";
    writer["emitUTF8"] = true;
    out << Indented(Json::writeString(writer, rest), "   ");
  }
  return out.str();
}

}  // namespace toviclient
