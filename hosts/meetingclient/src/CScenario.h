#pragma once
// What a test or demo asks of the meeting client: the signed-in account, the people one may
// schedule for and their data centres, the summary templates, the audio-conference accounts, and
// faults per answer action. A JSON file, read again before every request so a running client
// follows changes.
//
//   { "account":   { profile JSON members, e.g. "id", "email", "name" },
//     "bosses":    [ profile JSON objects with "hostId" ],
//     "dataCenters": [ "code:name" texts, the "datacenterfromweb" of the schedule-for list ],
//     "scheduleForError": { "errorCode": text or whole number, "message": text },
//     "templates": [ { "id", "name", "description", "iconUrl", "isDefault" } ],
//     "pacAccounts": [ { "dialInCode", "location", "invitationEmail" } ],
//     "faults": { "<action>" or "*": { "delayMs": n, "twice": true, "errorText": "0;Error 3001",
//                                      "forgedSender": true, "crash": true, "neverAnswer": true,
//                                      "inSend": true, "forgedFirst": "text",
//                                      "times": n (the first n requests of the action; all
//                                      when absent) } },
//     "namedChannel": false,  (read at start: the client opens no named channel, as old ones)
//     "meetingOptions": { "<meeting number>": whole number, the option word a fetch of that
//                         meeting answers (absent: the fetch carries none) }
//   }
// Members of another kind than these read as absent.

#include <json/json.h>

#include <cstdint>
#include <optional>
#include <string>

namespace toviclient {

// The failure of the schedule-for list the scenario asks for, when it does.
struct CScheduleForError {
  bool bSet = false;
  Json::Value errorCode;  // a text or a whole number, as the scenario gives it
  std::string strMessage;
};

struct CFault {
  uint32_t nDelayMs = 0;
  bool bTwice = false;
  std::string strErrorText;  // replaces the answer text when not empty
  bool bForgedSender = false;
  bool bCrash = false;
  bool bNeverAnswer = false;
  // A WM_COPYDATA request is answered from inside its own handler, before the send returns.
  bool bInSend = false;
  // When not empty: before the answer, another program sends this text in the client's name.
  std::string strForgedFirst;
  // How many requests of its action the fault holds for, counted from the client's start; 0 all.
  uint32_t nTimes = 0;
};

class CScenario {
 public:
  // The scenario file: the path given on the command line, else the prefix's
  // "meetingclient/scenario.json". A missing file is an empty scenario; a file that does not
  // parse is reported (false) and leaves the scenario empty.
  bool Load(const std::string& strPath);
  void LoadJson(const Json::Value& root) { m_root = root; }

  const Json::Value& Account() const { return m_root["account"]; }
  const Json::Value& Bosses() const { return m_root["bosses"]; }
  const Json::Value& Templates() const { return m_root["templates"]; }
  const Json::Value& PacAccounts() const { return m_root["pacAccounts"]; }
  const Json::Value& DataCenters() const { return m_root["dataCenters"]; }
  // The host of the join links the client answers invites with ("joinHost"), empty: its own.
  std::string JoinHost() const {
    return m_root["joinHost"].isString() ? m_root["joinHost"].asString() : std::string();
  }
  // False when the scenario says "namedChannel": false.
  bool NamedChannel() const {
    return !m_root["namedChannel"].isBool() || m_root["namedChannel"].asBool();
  }
  // The option word "meetingOptions" holds for a meeting number, when it holds a whole number.
  std::optional<int64_t> MeetingOptions(const std::string& strNumber) const;
  // "scheduleForError" when it is an object; a missing or odd "errorCode" reads as "1", a
  // missing or odd "message" as empty.
  CScheduleForError ScheduleForError() const;
  // The fault for an answer action: its own entry, else "*", else none.
  CFault FaultFor(uint32_t nAction) const;

 private:
  Json::Value m_root{Json::objectValue};
};

}  // namespace toviclient
