/*
 * Reduces a request to an action number and a text, then answers it from the meeting store and the
 * scenario. ParseRequest takes what came over a message channel and ParseLaunchRequest what came
 * in a launch URL; both yield one CParsedRequest, which Handle dispatches by action. Commit,
 * Delete, StartMeeting and Join change the store and then save it, while the other answers only
 * read. Schedule answers are texts split by ";", where a leading 0 in place of the meeting number
 * means failure; the others are JSON or base64 messages.
 */
#include "CRequestHandler.h"

#include <win/json.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <set>
#include <sstream>

#include "ClientText.h"
#include "WireWriter.h"

namespace toviclient {

namespace {

constexpr std::string_view kCommandStart = "Tovi ";
constexpr int kCommitHeaderFields = 13;  // field 1 and the twelve fields after it

bool StartsWith(std::string_view text, std::string_view prefix) {
  // substr clamps the length to the text, so a text shorter than the prefix compares unequal
  // instead of reading past its end.
  return text.substr(0, prefix.size()) == prefix;
}

std::string Compact(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  return Json::writeString(builder, value);
}

bool ParseJson(const std::string& strText, Json::Value* pOut) {
  return jvxwin::ParseJson(strText, *pOut);
}

// Reads the action number at the head of a request text: "2;123;0" gives 2. strtol stops at the
// first character that is not a digit; no digits or a negative number give 0, which Handle leaves
// unanswered.
uint32_t LeadingNumber(const std::string& strText) {
  const std::string strField = SplitFields(strText).front();
  char* end = nullptr;
  const long n = std::strtol(strField.c_str(), &end, 10);
  if (end == strField.c_str() || n < 0) {
    return 0;
  }
  return static_cast<uint32_t>(n);
}

// Takes a whole number or its decimal text, because Commit stores start time and duration as text
// in both of its request forms. Other kinds, and text without leading digits, read as 0.
int64_t ToInt64(const Json::Value& value) {
  if (value.isInt64()) {  // isIntegral() also holds for values asInt64() throws on
    return value.asInt64();
  }
  if (value.isString()) {
    char* end = nullptr;
    const std::string s = value.asString();
    const long long n = std::strtoll(s.c_str(), &end, 10);
    return end != s.c_str() ? n : 0;
  }
  return 0;
}

// A member of outside JSON: absent unless the value is an object (jsoncpp throws on reading a
// member of a string, a number or an array).
const Json::Value& Member(const Json::Value& value, const char* szName) {
  // Static because a reference to it is returned and must outlive the call.
  static const Json::Value kAbsent;
  return value.isObject() ? value[szName] : kAbsent;
}

// Strings come back without quotes and null as empty; other kinds become their JSON text, so a
// duration given as the number 60 is kept as "60".
std::string AsText(const Json::Value& value) {
  if (value.isString()) {
    return value.asString();
  }
  if (value.isNull()) {
    return std::string();
  }
  return Compact(value);
}

std::string_view TrimBlanks(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r\n";
  const size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) {
    return {};
  }
  // Some non-blank exists here, so the second search finds one too. For "  ab " the first is at 2
  // and the last at 3, giving length 2.
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  // Folds ASCII letters only, whatever the locale, and leaves the bytes of UTF-8 sequences alone.
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  // The sizes are compared first because std::equal reads as many characters from b as a has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return lower(x) == lower(y); });
}

// The meeting's identity on the service: its unify id, from which its launch link is made, and
// its SIP address, both kept with the meeting through its number.
std::string UnifyId(const std::string& strNumber) {
  return "mu" + strNumber;
}

std::string SipAddress(const std::string& strNumber) {
  return strNumber + "@sip.tovi.com";
}

// The launch form of the join link, on a production domain of the service.
std::string JoinUrl(const std::string& strNumber) {
  return "https://acme.tovi.com/launch/edl?muid=" + UnifyId(strNumber);
}

// Walks the source once and appends to a separate string, so the "&" of an entity just written is
// not escaped again. The double quote has to be covered because the link is also placed inside a
// quoted href.
std::string HtmlEscaped(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The invitation the add-in writes into the appointment: plain text of several lines, and HTML.
std::string PlainInvitation(const std::string& strHost,
                            const std::string& strTopic,
                            const std::string& strNumber,
                            const std::string& strPassword) {
  std::string s = strHost + " is inviting you to a scheduled meeting.\r\n\r\nTopic: " + strTopic +
                  "\r\n\r\nJoin the meeting: " + JoinUrl(strNumber) +
                  "\r\n\r\nMeeting ID: " + strNumber;
  // Without a password the passcode line is left out altogether, here and in the HTML form.
  if (!strPassword.empty()) {
    s += "\r\nPasscode: " + strPassword;
  }
  return s;
}

std::string HtmlInvitation(const std::string& strHost,
                           const std::string& strTopic,
                           const std::string& strNumber,
                           const std::string& strPassword) {
  const std::string link = HtmlEscaped(JoinUrl(strNumber));
  std::string s = "<html><body><p>" + HtmlEscaped(strHost) +
                  " is inviting you to a scheduled meeting.</p><p>Topic: " + HtmlEscaped(strTopic) +
                  "</p><p>Join the meeting: <a href=\"" + link + "\">" + link +
                  "</a></p><p>Meeting ID: " + strNumber + "</p>";
  if (!strPassword.empty()) {
    s += "<p>Passcode: " + HtmlEscaped(strPassword) + "</p>";
  }
  return s + "</body></html>";
}

// Position just after the n-th delimiter, npos when there are fewer.
size_t AfterNth(const std::string& strText, char c, int n) {
  // For "a;b;c" and n = 2 the finds hit 1 and 3, so the result is 4, the index of "c". When the
  // n-th delimiter ends the text the result equals its size, so a caller must check that before
  // indexing.
  size_t pos = 0;
  for (int i = 0; i < n; ++i) {
    pos = strText.find(c, pos);
    if (pos == std::string::npos) {
      return pos;
    }
    ++pos;
  }
  return pos;
}

}  // namespace

CScheduleForAsk ParseScheduleForAsk(std::string_view payload) {
  // Both flags start false and are only ever set, so order and repeats do not matter: "
  // schedulefor,ScheduleDataCenter;en" sets both.
  CScheduleForAsk ask;
  // The plug-in may append ";" and its web language code.
  const std::string_view list = payload.substr(0, payload.find(';'));
  for (const std::string& strPiece : SplitFields(list, ',')) {
    const std::string_view piece = TrimBlanks(strPiece);
    if (EqualsNoCase(piece, "ScheduleFor")) {
      ask.bBosses = true;
    } else if (EqualsNoCase(piece, "ScheduleDataCenter")) {
      ask.bDataCenters = true;
    }
  }
  return ask;
}

CParsedRequest ParseRequest(const CClientRequest& request) {
  CParsedRequest parsed;
  const std::string& strText = request.strText;
  // Must come before the general command branch: a start command over WM_COPYDATA has the same
  // "Tovi " prefix and would otherwise be read as a schedule request. With bStartMeeting set, the
  // text need not have the prefix at all.
  if (request.bStartMeeting ||
      (request.bCopyData && request.nAction == 2 && StartsWith(strText, kCommandStart))) {
    parsed.nAction = 12;
    parsed.strLaunchType = ParseCommandOptions(strText)["launchtype"];
    return parsed;
  }
  if (StartsWith(strText, kCommandStart)) {
    auto options = ParseCommandOptions(strText);
    // Action 1 serves two purposes on the channel: with a meeting number it is a join, without one
    // it goes on below as a schedule request.
    if (request.nAction == 1 && !options["conf.no"].empty()) {
      parsed.nAction = kJoinRequest;
      parsed.strMeetingNumber = options["conf.no"];
      return parsed;
    }
    parsed.strPayload = PercentDecode(options["uname"]);
    // A profile request keeps its own action, since its text is not read for a number. For the
    // others the number inside the decoded text decides: a message marked 4 whose text starts with
    // "2;" becomes action 2, an update.
    if (request.nAction == 6) {
      parsed.nAction = 6;
    } else if (parsed.strPayload.empty()) {
      // With action 1, for instance, the empty payload reaches Commit, which finds too few fields
      // and answers with its parameter error.
      parsed.nAction = request.nAction;  // answered as invalid
    } else {
      parsed.nAction = LeadingNumber(parsed.strPayload);
    }
    return parsed;
  }
  parsed.nAction = request.nAction;
  // Splits at the first ";" only, so "id;a;b" gives sender "id" and payload "a;b". Without a ";"
  // the whole text is the sender id and the payload stays empty.
  const size_t semi = strText.find(';');
  parsed.strSenderId = strText.substr(0, semi);
  if (semi != std::string::npos) {
    parsed.strPayload = strText.substr(semi + 1);
  }
  return parsed;
}

// Matches the "action" parameter exactly, including case. An action whose required parameter is
// missing or empty leaves nAction at 0, so Handle does nothing with it.
CParsedRequest ParseLaunchRequest(const std::map<std::string, std::string>& params) {
  CParsedRequest parsed;
  const auto find = [&](const char* szName) {
    const auto it = params.find(szName);
    return it == params.end() ? std::string() : it->second;
  };
  const std::string strAction = find("action");
  // Used as it stands in the map, with no percent-decoding at this point, unlike the command form
  // in ParseRequest.
  parsed.strPayload = find("uname");
  if (strAction == "profile" && !parsed.strPayload.empty()) {
    parsed.nAction = 6;
  } else if (strAction == "schedule" && !parsed.strPayload.empty()) {
    // The text names the operation, as in the command form: "3;123" becomes action 3, a deletion.
    parsed.nAction = LeadingNumber(parsed.strPayload);
  } else if (strAction == "getpac") {
    parsed.nAction = 9;
  } else if (strAction == "start") {
    parsed.nAction = 12;
    parsed.strLaunchType = find("launchtype");
  } else if (strAction == "join" && !find("confno").empty()) {
    parsed.nAction = kJoinRequest;
    parsed.strMeetingNumber = find("confno");
  }
  return parsed;
}

// Gives at most one answer, tagged with the action of the parsed request, which can differ from
// the number the message came with. Starting and joining act on the store and leave the list
// empty, as an unknown action does.
std::vector<CClientAnswer> CRequestHandler::Handle(const CParsedRequest& request) {
  std::vector<CClientAnswer> answers;
  const auto answer = [&](std::string strText) {
    answers.push_back({request.nAction, std::move(strText)});
  };
  switch (request.nAction) {
    case 1:
    // Both share Commit, which tells create from update by the number at the head of the payload,
    // not by nAction.
    case 2:
      answer(Commit(request));
      break;
    case 3:
      answer(Delete(request.strPayload));
      break;
    case 4:
      answer(Fetch(request.strPayload));
      break;
    case 6:
      answer(ProfileText());
      break;
    case 8:
      answer(Invite());
      break;
    case 9:
      answer(PacText());
      break;
    case 11:
      answer(ScheduleForList(request.strPayload));
      break;
    case 12:
      StartMeeting(request.strLaunchType);
      break;
    case kJoinRequest:
      Join(request.strMeetingNumber);
      break;
    case 13:
      answer(BossSetting(request.strPayload));
      break;
    case 16:
      answer(TemplateList());
      break;
    default:
      break;
  }
  return answers;
}

// Accepts two layouts and brings both to the same record, so that Fetch need not know which one
// was used. The JSON layout is tried first; a payload that fails any of its tests is read by
// position instead.
std::string CRequestHandler::Commit(const CParsedRequest& request) {
  const std::string& strPayload = request.strPayload;
  const bool bUpdate = LeadingNumber(strPayload) == 2;
  Json::Value record(Json::objectValue);
  std::string strKey;
  // The JSON follows thirteen fields, so it starts after the thirteenth ";". The conditions below
  // depend on their order: the position is checked before the character there is read, and the
  // text is parsed only if it starts with "{".
  const size_t jsonStart = AfterNth(strPayload, ';', kCommitHeaderFields);
  Json::Value json;
  if (jsonStart != std::string::npos && jsonStart < strPayload.size() &&
      strPayload[jsonStart] == '{' && ParseJson(strPayload.substr(jsonStart), &json) &&
      json.isObject()) {
    const Json::Value& appt = Member(json, "apptInfo");
    record["topic"] = AsText(Member(appt, "subject"));
    record["startTime"] = AsText(Member(appt, "startTime"));
    record["duration"] = AsText(Member(appt, "duration"));
    record["timezone"] = AsText(Member(appt, "timezone"));
    // The kind is tested before asBool, so a number or text given for the recurrence counts as
    // false.
    record["recurrence"] =
        Member(appt, "recurrence").isBool() && Member(appt, "recurrence").asBool();
    record["password"] = AsText(Member(Member(json, "setting"), "meetingPassword"));
    // The whole setting object is kept beside the password taken from it.
    record["setting"] = Member(json, "setting");
    strKey = AsText(Member(json, "meetingKey"));
  } else {
    const std::vector<std::string> fields = SplitFields(strPayload);
    // Thirteen fields guarantee the twelve delimiters that the subject lookup below relies on;
    // with fewer, AfterNth would give npos and substr would throw.
    if (fields.size() < 13) {
      return "0; Invaid Parameters";
    }
    strKey = fields[1];
    record["recurrence"] = fields[2] == "1";
    record["startTime"] = fields[3];
    record["duration"] = fields[4];
    record["timezone"] = fields[5];
    record["password"] = fields[6];
    // The subject is the last field and may itself hold ";".
    std::string strSubject = strPayload.substr(AfterNth(strPayload, ';', 12));
    if (!strSubject.empty() && strSubject.back() == ';') {
      strSubject.pop_back();
    }
    record["topic"] = strSubject;
  }
  const Json::Value& account = m_scenario.Account();
  // The host comes from the scenario's account, not from the request. The fallbacks are the same
  // id and address ProfileText starts from, so meetings and profile agree when the scenario names
  // no account.
  record["hostId"] =
      Member(account, "id").isString() ? Member(account, "id").asString() : "u-alex-morgan";
  record["hostEmail"] = Member(account, "email").isString() ? Member(account, "email").asString()
                                                            : "alex.morgan@example.com";
  std::string strNumber;
  if (bUpdate) {
    // An update needs a key the store accepts; otherwise the method answers the error before
    // anything is saved.
    if (!m_store.Update(strKey, record)) {
      return "0;Error 3001";
    }
    strNumber = strKey;
  } else {
    strNumber = m_store.Create(record);
  }
  // The number and link are answered only once the save has succeeded; a failed one is reported
  // with the store's own reason.
  if (!m_store.Save()) {
    return SaveFailedAnswer();
  }
  return strNumber + ";" + JoinUrl(strNumber);
}

// Answers a meeting twice over: start and duration as plain fields, and the full details as a
// base64 message in the last field. The key is the second field of the payload, as in "4;123".
std::string CRequestHandler::Fetch(const std::string& strPayload) const {
  const std::vector<std::string> fields = SplitFields(strPayload);
  const std::string strKey = fields.size() > 1 ? fields[1] : std::string();
  const Json::Value* pRecord = m_store.Find(strKey);
  if (pRecord == nullptr || !pRecord->isObject()) {
    return "0;Error 3001";
  }
  // Bound as const so that looking up a missing member yields null without adding it to the stored
  // record. An instant meeting has no start time or duration, for example, and both read as 0.
  const Json::Value& record = *pRecord;
  // MeetingProto
  const int64_t nStart = ToInt64(record["startTime"]);
  const int32_t nDuration = static_cast<int32_t>(ToInt64(record["duration"]));
  const bool bRecurring = record["recurrence"].isBool() && record["recurrence"].asBool();
  const std::string strTopic = AsText(record["topic"]);
  const std::string strPassword = AsText(record["password"]);
  const std::string strHost = AsText(record["hostEmail"]);
  CWireWriter meeting;
  // Fields are written in ascending number order, which the conditional ones, 29 and 173, fit into
  // as well. Keep a new field in its place in that order.
  meeting.String(1, strKey)
      .String(2, AsText(record["hostId"]))
      .String(4, strTopic)
      .String(5, strPassword)
      .Int64(7, nStart)
      .Int32(8, nDuration)
      .Int64(12, std::strtoll(strKey.c_str(), nullptr, 10))
      .Int32(20, bRecurring ? 1 : 0)
      .String(25, PlainInvitation(strHost, strTopic, strKey, strPassword))
      .String(28, JoinUrl(strKey));
  // Without a value in the scenario, field 29 is left out rather than sent as 0, so a reader can
  // tell "not given" from "no options".
  if (const std::optional<int64_t> options = m_scenario.MeetingOptions(strKey)) {
    meeting.Int64(29, *options);
  }
  meeting.String(33, AsText(record["timezone"]))
      .String(35, AsText(record["hostEmail"]))
      .String(79, HtmlInvitation(strHost, strTopic, strKey, strPassword))
      .String(169, SipAddress(strKey));
  if (bRecurring) {
    meeting.Int32(173, 1);  // a series at fixed times
  }
  meeting.String(306, UnifyId(strKey));
  // Fields 1 to 14 carry numbers only, so a topic never shifts field 15.
  std::string strAnswer = strKey;
  strAnswer += ";" + std::to_string(nStart);
  strAnswer += ";" + std::to_string(nDuration);
  // The counter is the field's position, starting from 1: key, start and duration are 1 to 3, and
  // eleven zeros fill 4 to 14. The message is therefore field 15, as in
  // "123;1000;60;0;...;0;<base64>", and base64 contains no ";" that could split it.
  for (int i = 4; i <= 14; ++i) {
    strAnswer += ";0";
  }
  strAnswer += ";" + Base64(meeting.Bytes());
  return strAnswer;
}

std::string CRequestHandler::SaveFailedAnswer() const {
  return "0;Tovi Meetings could not save the meeting: " + m_store.SaveFailure() + ".";
}

std::string CRequestHandler::Delete(const std::string& strPayload) {
  const std::vector<std::string> fields = SplitFields(strPayload);
  // The payload is "3;<key>"; without a second field the key is empty and is left to the store to
  // look up.
  const std::string strKey = fields.size() > 1 ? fields[1] : std::string();
  if (!m_store.Remove(strKey)) {
    return "0;Error 3001";
  }
  if (!m_store.Save()) {
    return SaveFailedAnswer();
  }
  return strKey + ";Meeting deleted";
}

// Merges the scenario's account over built-in defaults, then builds the message from the merged
// result, so the JSON members and the "proto" inside them describe the same person.
std::string CRequestHandler::ProfileText() const {
  Json::Value profile(Json::objectValue);
  profile["id"] = "u-alex-morgan";
  profile["email"] = "alex.morgan@example.com";
  profile["name"] = "Alex Morgan";
  const Json::Value& account = m_scenario.Account();
  if (account.isObject()) {
    for (const std::string& strName : account.getMemberNames()) {
      // Replaces a default of the same name and passes on members this code does not know, so a
      // scenario can add profile members freely.
      profile[strName] = account[strName];
    }
  }
  // UserProfile
  CWireWriter proto;
  proto.String(1, AsText(profile["id"]))
      .String(2, AsText(profile["name"]))
      .String(4, AsText(profile["email"]));
  // From here on a member enters the message only if it has the expected kind; otherwise its field
  // is left out.
  if (profile["firstName"].isString()) {
    proto.String(15, profile["firstName"].asString());
  }
  if (profile["lastName"].isString()) {
    proto.String(16, profile["lastName"].asString());
  }
  if (profile["accountType"].isInt()) {
    proto.Int32(10, profile["accountType"].asInt());
  }
  if (profile["vanityUrl"].isString()) {
    proto.String(14, profile["vanityUrl"].asString());
  }
  if (profile["userOption"].isInt64()) {
    proto.Int64(31, profile["userOption"].asInt64());
  }
  // The other option words in the message's field order.
  static const struct {
    const char* szName;
    uint32_t nField;
  } kOptionWords[] = {{"userOption2", 47}, {"userOption3", 68},  {"userOption4", 69},
                      {"userOption5", 70}, {"userOption6", 171}, {"userOption7", 188},
                      {"userOption8", 189}};
  for (const auto& word : kOptionWords) {
    if (profile[word.szName].isInt64()) {
      proto.Int64(word.nField, profile[word.szName].asInt64());
    }
  }
  if (profile["timezone"].isString()) {
    proto.String(33, profile["timezone"].asString());
  }
  // A test's own message (an account type or options the JSON keys cannot give) stands as it
  // is.
  if (!Member(account, "proto").isString()) {
    // An account's own "proto" was already copied into profile by the loop above, so leaving out
    // this assignment is what preserves it.
    profile["proto"] = Base64(proto.Bytes());
  }
  return Compact(profile);
}

std::string CRequestHandler::PacText() const {
  // Response.pacInfo (PACInfo.accounts: PACMeeting)
  CWireWriter info;
  const Json::Value& accounts = m_scenario.PacAccounts();
  if (accounts.isArray()) {
    // Each entry adds one account message. An entry that is not an object, or lacks a member,
    // still adds one, with 0 or empty text for what is missing.
    for (const Json::Value& item : accounts) {
      CWireWriter account;
      account.Int64(1, ToInt64(Member(item, "dialInCode")))
          .String(4, AsText(Member(item, "invitationEmail")))
          .String(7, AsText(Member(item, "location")));
      info.Message(1, account);
    }
  }
  CWireWriter response;
  response.Message(33, info);
  return Base64(response.Bytes());
}

std::string CRequestHandler::ScheduleForList(const std::string& strPayload) const {
  Json::Value answer(Json::objectValue);
  const CScheduleForError error = m_scenario.ScheduleForError();
  // A failure set in the scenario wins over whatever was asked, and the lists are then left out.
  // The code keeps its JSON kind, text or number.
  if (error.bSet) {
    answer["ErrorCode"] = error.errorCode;
    answer["ScheduleForListError"] = error.strMessage;
    return Compact(answer);
  }
  const CScheduleForAsk ask = ParseScheduleForAsk(strPayload);
  if (ask.bBosses) {
    // Present whenever asked for: a scenario without a proper list gives an empty array, so the
    // caller can tell "none" from "not asked".
    answer["bosses"] =
        m_scenario.Bosses().isArray() ? m_scenario.Bosses() : Json::Value(Json::arrayValue);
  }
  if (ask.bDataCenters) {
    Json::Value list(Json::arrayValue);
    if (m_scenario.DataCenters().isArray()) {
      for (const Json::Value& item : m_scenario.DataCenters()) {
        // Entries that are not texts are dropped one by one, and the rest of the list still goes
        // out.
        if (item.isString()) {
          list.append(item);
        }
      }
    }
    answer["datacenterfromweb"] = list;
  }
  return Compact(answer);
}

std::string CRequestHandler::BossSetting(const std::string& strPayload) const {
  // "13;<id>,<id>"
  const size_t semi = strPayload.find(';');
  const std::string strIds =
      semi == std::string::npos ? std::string() : strPayload.substr(semi + 1);
  // A set makes repeated ids harmless. The answer follows the scenario's order, not the request's:
  // "13;b,a" returns a before b if the scenario lists a first.
  std::set<std::string> ids;
  for (const std::string& strId : SplitFields(strIds, ',')) {
    // A stray comma yields an empty piece, which must not match a boss whose "hostId" is empty.
    if (!strId.empty()) {
      ids.insert(strId);
    }
  }
  Json::Value bosses(Json::arrayValue);
  if (m_scenario.Bosses().isArray()) {
    for (const Json::Value& boss : m_scenario.Bosses()) {
      const Json::Value& hostId = Member(boss, "hostId");
      if (hostId.isString() && ids.count(hostId.asString()) != 0) {
        bosses.append(boss);
      }
    }
  }
  Json::Value answer(Json::objectValue);
  // Ids that match nobody are skipped silently as long as one matches; the error is given only
  // when none does.
  if (bosses.empty()) {
    answer["ErrorCode"] = "1202";
  } else {
    answer["bosses"] = bosses;
  }
  return Compact(answer);
}

std::string CRequestHandler::TemplateList() const {
  Json::Value answer(Json::objectValue);
  answer["status"] = true;
  answer["httpCode"] = 200;
  answer["errorCode"] = 0;
  // A copy, because the built-in pair may replace it below. An empty array in the scenario is
  // still an array and is answered as no templates.
  Json::Value templates = m_scenario.Templates();
  if (!templates.isArray()) {
    templates = Json::Value(Json::arrayValue);
    Json::Value first(Json::objectValue);
    first["id"] = "tpl-general";
    first["name"] = "General summary";
    first["description"] = "Topics, decisions and next steps";
    first["isDefault"] = true;
    templates.append(first);
    Json::Value second(Json::objectValue);
    second["id"] = "tpl-actions";
    second["name"] = "Action items";
    second["description"] = "Who does what by when";
    second["isDefault"] = false;
    templates.append(second);
  }
  answer["templates"] = templates;
  // The first entry marked default that also has a text id wins, which is "tpl-general" for the
  // built-in pair. With no such entry, "defaultTemplateId" is absent from the answer.
  for (const Json::Value& item : templates) {
    const Json::Value& isDefault = Member(item, "isDefault");
    if (isDefault.isBool() && isDefault.asBool() && Member(item, "id").isString()) {
      answer["defaultTemplateId"] = Member(item, "id");
      break;
    }
  }
  return Compact(answer);
}

std::string CRequestHandler::Invite() const {
  const Json::Value& instant = m_store.Instant();
  // The current meeting is the one StartMeeting or Join last set. Without a link in it the answer
  // is an empty object.
  if (!Member(instant, "joinUrl").isString()) {
    return "{}";
  }
  Json::Value answer(Json::objectValue);
  answer["joinUrl"] = instant["joinUrl"];
  const std::string strHost = m_scenario.JoinHost();
  if (!strHost.empty() && Member(instant, "number").isString()) {
    answer["joinUrl"] = "https://" + strHost + "/j/" + instant["number"].asString();
  }
  return Compact(answer);
}

void CRequestHandler::StartMeeting(const std::string& strLaunchType) {
  Json::Value record(Json::objectValue);
  record["topic"] = "Instant meeting";
  record["instant"] = true;
  record["launchType"] = strLaunchType;
  // Create comes first because the number it returns is needed for the current meeting and its
  // link below. The record makes the meeting one that Fetch can look up, while SetInstant makes it
  // the one Invite answers.
  const std::string strNumber = m_store.Create(record);
  Json::Value instant(Json::objectValue);
  instant["number"] = strNumber;
  instant["launchType"] = strLaunchType;
  instant["joinUrl"] = JoinUrl(strNumber);
  m_store.SetInstant(instant);
  m_store.Save();
}

void CRequestHandler::Join(const std::string& strNumber) {
  // Only the current meeting is replaced and no record is created, so the number joined need not
  // belong to a meeting in the store.
  Json::Value instant(Json::objectValue);
  instant["number"] = strNumber;
  instant["joined"] = true;
  instant["joinUrl"] = JoinUrl(strNumber);
  m_store.SetInstant(instant);
  m_store.Save();
}

}  // namespace toviclient
