/*
 * Loads the scenario JSON and reads options, errors and faults from it. Load replaces m_root as a
 * whole, and the lookups then check the kind of a value before using it, so an odd member falls
 * back to its default instead of throwing. They expect m_root to be an object, which Load ensures
 * on each of its paths.
 */
#include "CScenario.h"

#include <win/json.h>
#include <win/prefix.h>

namespace toviclient {

namespace {
// A scenario is a few lines; the bound keeps a device in its place from being read whole.
constexpr size_t kMaxScenarioBytes = 16u << 20;
}  // namespace

bool CScenario::Load(const std::string& strPath) {
  // Reset before reading, so a file that has become unreadable leaves an empty scenario and not
  // the previous one.
  m_root = Json::Value(Json::objectValue);
  std::string text;
  const jvxwin::EFileRead read = jvxwin::ReadRegularFile(strPath, kMaxScenarioBytes, text);
  if (read == jvxwin::EFileRead::Missing) {
    return true;
  }
  Json::Value root;
  if (!jvxwin::ParseJson(text, root) || !root.isObject()) {
    return false;
  }
  m_root = root;
  return true;
}

std::optional<int64_t> CScenario::MeetingOptions(const std::string& strNumber) const {
  const Json::Value& options = m_root["meetingOptions"];
  // isInt64 also holds for 5.0, but not for 1.5 or the text "5".
  if (!options.isObject() || !options[strNumber].isInt64()) {
    return std::nullopt;
  }
  return options[strNumber].asInt64();
}

CScheduleForError CScenario::ScheduleForError() const {
  CScheduleForError error;
  const Json::Value& entry = m_root["scheduleForError"];
  if (!entry.isObject()) {
    return error;
  }
  error.bSet = true;
  const Json::Value& code = entry["errorCode"];
  if (code.isString()) {
    error.errorCode = code;
  } else if (code.isInt64()) {
    error.errorCode = code.asInt64();  // 1202.0 is written back as 1202
  } else {
    error.errorCode = "1";
  }
  if (entry["message"].isString()) {
    error.strMessage = entry["message"].asString();
  }
  return error;
}

CFault CScenario::FaultFor(uint32_t nAction) const {
  CFault fault;
  const Json::Value& faults = m_root["faults"];
  if (!faults.isObject()) {
    return fault;
  }
  const std::string strKey = std::to_string(nAction);
  // The action's own entry hides "*" even when it is no object: with "4": null, action 4 has no
  // fault while the others still follow "*".
  const Json::Value& entry = faults.isMember(strKey) ? faults[strKey] : faults["*"];
  if (!entry.isObject()) {
    return fault;
  }
  const Json::Value& delay = entry["delayMs"];
  // A negative or fractional delay fails this test and leaves 0.
  if (delay.isUInt()) {
    fault.nDelayMs = delay.asUInt();
  }
  fault.bTwice = entry["twice"].isBool() && entry["twice"].asBool();
  if (entry["errorText"].isString()) {
    fault.strErrorText = entry["errorText"].asString();
  }
  fault.bForgedSender = entry["forgedSender"].isBool() && entry["forgedSender"].asBool();
  if (entry["forgedFirst"].isString()) {
    fault.strForgedFirst = entry["forgedFirst"].asString();
  }
  fault.bCrash = entry["crash"].isBool() && entry["crash"].asBool();
  fault.bNeverAnswer = entry["neverAnswer"].isBool() && entry["neverAnswer"].asBool();
  fault.bInSend = entry["inSend"].isBool() && entry["inSend"].asBool();
  if (entry["times"].isUInt()) {
    fault.nTimes = entry["times"].asUInt();
  }
  return fault;
}

}  // namespace toviclient
