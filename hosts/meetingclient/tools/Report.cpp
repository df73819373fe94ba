/*
 * Turns the client's transcript and its store of meetings into text for a person. A transcript can
 * be shown line by line with its JSON laid out, or retold in sentences that keep only requests,
 * answers and the starts and joins noted at launch. Both views first unwrap the text with
 * RequestPayload and count time from the first line's "ms". The retelling picks its words by
 * action number and takes the details from JSON, from fields split at semicolons or from a base64
 * protobuf message. The functions share no state, and the reports depend only on their arguments.
 */
#include "Report.h"

#include <win/json.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <regex>
#include <set>
#include <sstream>
#include <string_view>
#include <vector>

#include "meetingclient/TestClient.h"

namespace toviclient {

namespace {

constexpr size_t kShortText = 100;

// The result has at most 100 bytes: a text of 101 keeps its first 97 and gets three dots.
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
  // The value must be an object or an array, and both outputs stay untouched when the function
  // returns false.
  Json::Value value;
  if (!jvxwin::ParseJson(std::string_view(strText).substr(at), value) ||
      !(value.isObject() || value.isArray())) {
    return false;
  }
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "  ";
  writer["emitUTF8"] = true;
  // For 3;815;{"a":1} the head is "3;815;" and the JSON is the rest, laid out anew.
  strHead = strText.substr(0, at);
  strJson = Json::writeString(writer, value);
  return true;
}

// Each line of the result ends in a newline, also when the last line of the text had none; an
// empty text stays empty.
std::string Indented(const std::string& strText, const std::string& strIndent) {
  std::istringstream in(strText);
  std::string out;
  for (std::string line; std::getline(in, line);) {
    out += strIndent + line + "\n";
  }
  return out;
}

// Takes seconds since the epoch, so a missing time, which AsInt reads as 0, shows as 1970-01-01
// 00:00 UTC.
std::string UtcTime(int64_t nSeconds) {
  const time_t t = static_cast<time_t>(nSeconds);
  struct tm tmUtc {};
  gmtime_r(&t, &tmUtc);
  char sz[32];
  std::strftime(sz, sizeof(sz), "%Y-%m-%d %H:%M UTC", &tmUtc);
  return sz;
}

// Takes a number written either as JSON number or as string. stoll reads the leading digits, so
// "45 min" gives 45; it throws on a text without a number or one out of range, and both become 0,
// as does a value of another type.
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

// Splits at each semicolon and keeps empty parts, so "3;815;msOutlook;" gives "3", "815",
// "msOutlook" and "". The result has at least one element, even for an empty text.
std::vector<std::string> Fields(const std::string& strText) {
  std::vector<std::string> vec;
  size_t at = 0;
  for (;;) {
    const size_t semi = strText.find(';', at);
    vec.push_back(strText.substr(at, semi == std::string::npos ? std::string::npos : semi - at));
    if (semi == std::string::npos) {
      return vec;
    }
    at = semi + 1;
  }
}

// Lets callers ask for a field that a short text does not have; it reads as empty.
std::string Field(const std::vector<std::string>& vec, size_t n) {
  return n < vec.size() ? vec[n] : std::string();
}

// Standard base64; false on a character outside the alphabet.
bool FromBase64(const std::string& strText, std::string& strBytes) {
  static constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // nBits collects six bits per character and nHave counts those not yet written out. With "TW",
  // 19 and 22 make 19 * 64 + 22 = 1238 in 12 bits; shifted right by the 4 left over, that is 77,
  // the letter M. Older bits run off the top of nBits harmlessly, because only the lowest nHave
  // still matter.
  uint32_t nBits = 0;
  int nHave = 0;
  for (char c : strText) {
    if (c == '=') {
      break;
    }
    const size_t n = kAlphabet.find(c);
    if (n == std::string_view::npos) {
      return false;
    }
    nBits = (nBits << 6) | static_cast<uint32_t>(n);
    nHave += 6;
    if (nHave >= 8) {
      nHave -= 8;
      strBytes += static_cast<char>((nBits >> nHave) & 0xFF);
    }
  }
  return true;
}

// The length-delimited fields NUMBER of a protobuf message, in order; stops at what it cannot read.
std::vector<std::string> WireFields(const std::string& strBytes, uint32_t nNumber) {
  std::vector<std::string> vec;
  size_t at = 0;
  // Reads a number of seven bits per byte, lowest first, where a set top bit means that another
  // byte follows. It fails when the bytes run out or the tenth still has that bit set.
  const auto varint = [&](uint64_t& v) {
    v = 0;
    for (int shift = 0; at < strBytes.size() && shift < 64; shift += 7) {
      const auto b = static_cast<uint8_t>(strBytes[at++]);
      v |= static_cast<uint64_t>(b & 0x7F) << shift;
      if (!(b & 0x80)) {
        return true;
      }
    }
    return false;
  };
  // A key holds the field number above its lowest three bits, which give the wire type. The bytes
  // 8A 02 make 10 + 2 * 128 = 266, which is field 33 of type 2, length-delimited.
  uint64_t key = 0;
  while (at < strBytes.size() && varint(key)) {
    uint64_t v = 0;
    switch (key & 7) {
      case 0:
        if (!varint(v)) {
          return vec;
        }
        break;
      // Fixed-width values are skipped unread. This may move past the end of the bytes, which the
      // loop's condition then catches before anything is read.
      case 1:
        at += 8;
        break;
      case 5:
        at += 4;
        break;
      case 2:
        // The length is compared with what is left instead of being added to the position, so a
        // huge length cannot overflow. The subtraction cannot wrap, as a varint that was just read
        // leaves at within the bytes.
        if (!varint(v) || v > strBytes.size() - at) {
          return vec;
        }
        if ((key >> 3) == nNumber) {
          vec.push_back(strBytes.substr(at, v));
        }
        at += v;
        break;
      // Other wire types carry no length to skip by, so what was found up to here is returned.
      default:
        return vec;
    }
  }
  return vec;
}

// A schedule request's meeting: its subject, start, length, zone and attendees, and the settings
// a person notices.
std::string MeetingInWords(const Json::Value& json) {
  // Absent members read as null, which gives empty texts, zeros and no attendees, so a request
  // without JSON still yields a sentence.
  const Json::Value& appt = json["apptInfo"];
  std::string str = "\"" + appt["subject"].asString() + "\", " + UtcTime(AsInt(appt["startTime"])) +
                    ", " + std::to_string(AsInt(appt["duration"])) + " min";
  if (appt["timezone"].isString()) {
    str += " (the meeting's time zone: " + appt["timezone"].asString() + ")";
  }
  std::string strWho;
  for (const Json::Value& who : appt["attendees"]) {
    strWho += (strWho.empty() ? "" : ", ") + who["name"].asString();
  }
  if (!strWho.empty()) {
    str += ", with " + strWho;
  }
  const Json::Value& setting = json["setting"];
  // Only the fact that there is a passcode is told, not the passcode itself.
  if (!setting["meetingPassword"].asString().empty()) {
    str += ", with a passcode";
  }
  if (setting["enableHostVideo"].asBool()) {
    str += ", the host's video on";
  }
  return str;
}

// Words for one request, chosen by nTook, the action the client took it as. ReportInWords also
// calls this with texts it makes up itself for starts and joins noted at launch.
std::string AskedInWords(uint32_t nTook, const std::string& strText, const std::string& strVia) {
  const std::vector<std::string> vec = Fields(strText);
  std::string strHead;
  std::string strJson;
  Json::Value json;
  if (SplitJson(strText, strHead, strJson)) {
    // SplitJson hands back laid-out text only, so the same part is parsed again for its values.
    // When there is no JSON, json stays null.
    jvxwin::ParseJson(std::string_view(strText).substr(strText.find_first_of("{[")), json);
  }
  switch (nTook) {
    case 1:
      return "asked to schedule " + MeetingInWords(json);
    case 2:
      return "asked to update the meeting to " + MeetingInWords(json);
    // The meeting's number is the second field: "815" in "3;815;msOutlook;".
    case 3:
      return "asked to delete meeting " + Field(vec, 1);
    case 4:
      return "asked for meeting " + Field(vec, 1) + " as the client holds it";
    case 6:
      return "asked for the user's profile";
    case 9:
      return "asked for the user's audio-conference accounts";
    case 12: {
      // The kind runs from after the 11 characters of "launchtype=" to the next space or
      // ampersand. When neither follows, the length comes out far too large and substr stops at
      // the end of the text, so "launchtype=groupVideo" gives "groupVideo".
      const size_t at = strText.find("launchtype=");
      const std::string strKind =
          at == std::string::npos
              ? std::string()
              : strText.substr(at + 11, strText.find_first_of(" &", at) - at - 11);
      return "asked to start an instant meeting (" + strKind + ") " +
             (strVia == "launch" ? "by the client's command line" : "over the client's channel") +
             "; a start has no answer";
    }
    case 1000:
      return "asked to join meeting " + strText;
    default:
      return "asked: " + ActionName(nTook);
  }
}

// Words for one answer. The layout of the text depends on the action, so nAction must be the one
// the answer belongs to.
std::string AnsweredInWords(uint32_t nAction, const std::string& strText) {
  const std::vector<std::string> vec = Fields(strText);
  // A first field of exactly "0" marks an error in place of a meeting number, with its message in
  // the second field. This comes before the switch because it holds for each action.
  if (Field(vec, 0) == "0") {
    return "answered with an error: " + Field(vec, 1);
  }
  switch (nAction) {
    case 1:
    case 2:
      return "answered: meeting " + Field(vec, 0) + ", join link " + Field(vec, 1);
    case 3:
      return "answered: meeting " + Field(vec, 0) + ": " + Field(vec, 1);
    case 4:
      return "answered: meeting " + Field(vec, 0) + ", " + UtcTime(AsInt(Field(vec, 1))) + ", " +
             Field(vec, 2) + " min";
    case 6: {
      Json::Value json;
      // A profile is a JSON object with no fields before it; a text of another form is shown as it
      // came, shortened.
      if (jvxwin::ParseJson(strText, json) && json.isObject()) {
        return "answered: " + json["name"].asString() + " <" + json["email"].asString() + ">";
      }
      return "answered: " + Shortened(strText);
    }
    case 9: {
      // Response.pacInfo (field 33), its accounts (field 1), each one's location (field 7).
      std::string strBytes;
      if (!FromBase64(strText, strBytes)) {
        return "answered: " + Shortened(strText);
      }
      std::vector<std::string> vecAccounts;
      // Each level is cut out as bytes and searched again as a message of its own. An account
      // without a location still counts and shows as "?".
      for (const std::string& strInfo : WireFields(strBytes, 33)) {
        for (const std::string& strAccount : WireFields(strInfo, 1)) {
          const std::vector<std::string> vecWhere = WireFields(strAccount, 7);
          vecAccounts.push_back(vecWhere.empty() ? "?" : vecWhere.front());
        }
      }
      if (vecAccounts.empty()) {
        return "answered: no audio-conference accounts";
      }
      std::string str = "answered: " + std::to_string(vecAccounts.size()) +
                        (vecAccounts.size() == 1 ? " audio-conference account, at "
                                                 : " audio-conference accounts, at ");
      for (size_t i = 0; i < vecAccounts.size(); ++i) {
        str += (i ? ", \"" : "\"") + vecAccounts[i] + "\"";
      }
      return str;
    }
    default:
      return "answered: " + Shortened(strText);
  }
}

}  // namespace

// Short names for the numbers in the transcript's "action" and "took". A number without a name
// stays visible: 5 becomes "action 5".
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

// One entry per transcript line, none skipped, with JSON laid out below it and other text
// shortened to one line.
std::string ReportTranscript(const std::vector<Json::Value>& vecLines) {
  std::ostringstream out;
  std::set<int> setPids;
  const int64_t nFirst = vecLines.empty() ? 0 : AsInt(vecLines.front()["ms"]);
  for (const Json::Value& line : vecLines) {
    const int nPid = line["pid"].asInt();
    // insert reports true only the first time a pid is seen, so the start of each client process
    // is announced once, above its first line.
    if (setPids.insert(nPid).second) {
      out << "client started, pid " << nPid << "\n";
    }
    const int64_t nMs = AsInt(line["ms"]) - nFirst;
    char szTime[32];
    // With a first line at 5000 ms, one at 6250 shows as "+1.250 s", padded on the left to keep
    // the columns even.
    std::snprintf(szTime, sizeof(szTime), "%+8.3f s", static_cast<double>(nMs) / 1000.0);
    const std::string strDir = line["dir"].asString();
    const std::string strVia = line["via"].asString();
    std::string strWhat;
    // This check comes before the direction, so each line that came by the command line is
    // labelled a launch, whatever its "dir" says.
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
    // A line without this member reads as false.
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

// Tells the transcript in sentences and passes over lines that have none. Time still counts from
// the first line of the transcript, even when that line itself is passed over.
std::string ReportInWords(const std::vector<Json::Value>& vecLines) {
  std::ostringstream out;
  const int64_t nFirst = vecLines.empty() ? 0 : AsInt(vecLines.front()["ms"]);
  for (const Json::Value& line : vecLines) {
    const std::string strDir = line["dir"].asString();
    const std::string strVia = line["via"].asString();
    const std::string strText = testing::RequestPayload(line["text"].asString());
    std::string strWords;
    if (strDir == "in" && strVia == "launch") {
      // The session id is the user's: the words leave it out, as the client's log does.
      const std::regex sid("([?&]sid=)[^&]*");
      strWords =
          "started with the launch URL " + Shortened(std::regex_replace(strText, sid, "$1***"));
    } else if (strDir == "in") {
      const Json::Value& took = line.isMember("took") ? line["took"] : line["action"];
      strWords = AskedInWords(took.asUInt(), strText, strVia);
    } else if (strDir == "out") {
      strWords = AnsweredInWords(line["action"].asUInt(), strText);
    } else if (strDir == "note" && strVia == "launch" && line["note"].asString() == "start") {
      // The note's text holds the launch type alone; the prefix gives it the form that
      // AskedInWords searches for under action 12.
      strWords = AskedInWords(12, "launchtype=" + strText, strVia);
    } else if (strDir == "note" && strVia == "launch" && line["note"].asString() == "join") {
      strWords = AskedInWords(1000, strText, strVia);
    } else {
      continue;
    }
    char szTime[32];
    std::snprintf(szTime, sizeof(szTime), "%+8.3f s",
                  static_cast<double>(AsInt(line["ms"]) - nFirst) / 1000.0);
    out << szTime << "  " << strWords << "\n";
  }
  return out.str();
}

// Lists the stored meetings by key, each with a summary line and the rest of its record as JSON
// below.
std::string ReportMeetings(const Json::Value& store) {
  // Looking up a name in a value that is neither an object nor null is an error in JsonCpp, hence
  // the check. The shared null value outlives the reference bound to it here.
  const Json::Value& meetings = store.isObject() ? store["meetings"] : Json::Value::nullSingleton();
  if (!meetings.isObject() || meetings.empty()) {
    return "none\n";
  }
  std::ostringstream out;
  // The names come sorted as text, so "10" stands before "9".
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
    // Works on a copy and takes out what the summary has shown. Other members are printed without
    // being known here, so a new one in the record appears in the report by itself.
    Json::Value rest = record;
    for (const char* szShown : {"topic", "startTime", "duration", "instant", "launchType"}) {
      rest.removeMember(szShown);
    }
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "  ";
    writer["emitUTF8"] = true;
    // A record with nothing left gets no empty braces below its summary.
    if (!rest.empty()) {
      out << Indented(Json::writeString(writer, rest), "   ");
    }
  }
  return out.str();
}

}  // namespace toviclient
