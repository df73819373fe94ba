/*
 * Turns a meeting key, appointment JSON and settings JSON into the single string that commits a
 * meeting. BuildCommitPayload picks the form by the protocol version it gets from g_pGlobalInfo: 1
 * gives a record of fields separated by semicolons, 2 gives JSON behind a mostly empty header of
 * the same kind. Both forms start with "1" when the meeting key is empty and "2" when it is not.
 * Inputs go through ParseOrNull, so text that does not parse leaves fields out or at their
 * defaults instead of stopping the commit.
 */
#include "scheduler/CommitPayload.h"

#include "common/AutoFunTrace.h"
#include "common/HostInfo.h"
#include "common/JsonText.h"
#include "common/WLog.h"
#include "jvxkit/JvxStringConvert.h"
#include "scheduler/GlobalInfo.h"
#include "scheduler/ProfileJson.h"

using W = Jvx::CStringT<char16_t>;
using profilejson::Member;

namespace {

// The members of the settings that version 2 sends, in the order they are taken.
const char* const kSettingMembers[] = {
    "audioOption",
    "tspAudioOption",
    "enableHostVideo",
    "enableWaitingRoom",
    "supportWaitingRoom",
    "enableJBH",
    "jbhPriorTime",
    "enableParticipantsVideo",
    "meetingPassword",
    "thirdPartyAudio",
    "usePMI",
    "enable3rdPartyAudio",
    "enableTelephony",
    "enableVoIP",
    "originalMeetingNumber",
    "scheduleFor",
    "isSignedInUsersMeetingOn",
    "meetingAuth",
    "enableAudioWatermark",
    "enableWatermark",
    "trackingFields",
    "enableAutoRecordingMtgLevelFirst",
    "enableAutoRecordingLocal",
    "enableAutoRecordingCloud",
    "enableMeetingToPublicEvent",
    "alternateHosts",
    "muteOnEntry",
    "availableDialinCountry",
    "enableAllowDenyJoinMeetingRegion",
    "RegionPolicy",
    "language",
    "enableRegionCustomization",
    "additionalDCRegions",
    "enableUnmuteAll",
    "enableAutoMeetingSummary",
    "meetingSummaryPrivilegeId",
    "meetingSummaryTemplateId",
    "enableAutoMeetingQuery",
    "meetingQueryPrivilegeId",
    "useDefaultWaitingRoomOption",
    "waitingRoomUserOption",
    "enableModerateUnmute",
    "isSupportMeetingCMC",
    "enableMeetingCMC",
    "CMCSupportUserType",
    "enablePrivateMode",
    "enableE2ee",
    "meetingTemplate",
    "preschedule",
    "enableAltHostLuanchPoll",
    "enableFocusMode",
    "enableHostDisableParticipantsVideo",
    "enableHostReduceAudioBitRate",
    "supportNewWaitingRoomJoinFlow",
    "enableNewWaitingRoom",
    "waitingRoomScheduleType",
    "EnableMeetingQA",
    "meetingMasterEventId",
};

// Fields 2 to 13 of a version 2 payload are empty.
const char16_t kEmptyHeaderFields[] = u";;;;;;;;;;;;;";

// Failure gives a fresh null value instead of root, so nothing that a broken parse may have left
// in root reaches a payload.
Json::Value ParseOrNull(const W& strJson) {
  Json::Value root;
  if (!ParseJsonTextW(strJson, root)) {
    return Json::Value();
  }
  return root;
}

// A missing member, one that AsBool cannot convert and a plain false all come back as false.
// AsBool has to stand before b in the return, since it fills b.
bool BoolOf(const Json::Value& root, const char* szKey) {
  const Json::Value* p = Member(root, szKey);
  if (!p) {
    return false;
  }
  bool b = false;
  return profilejson::AsBool(*p, b) && b;
}

W TextOf(const Json::Value& root, const char* szKey) {
  W str;
  profilejson::ReadText(root, szKey, str);
  return str;
}

const char16_t* Flag(bool b) {
  return b ? u"1" : u"0";
}

// Product type 1 is the only special case; every other number gives the second name.
W QvSrc() {
  return W(GetPluginProductType() == 1 ? u"ibmNotes" : u"msOutlook");
}

// Takes its own copy because it trims in place. Only line feeds at the end go, however many there
// are: "{}" followed by two becomes "{}", while those inside the text stay.
W WithoutLineFeed(std::string strText) {
  while (!strText.empty() && strText.back() == '\n') {
    strText.pop_back();
  }
  return profilejson::Wide(strText);
}

}  // namespace

// An empty result means that there is no payload. Version 0 stands both for a missing global state
// and for a client that gave no generation, and an unknown version such as 3 ends the same way.
W BuildCommitPayload(const W& strMeetingKey, const W& strApptInfo, const W& strSetting) {
  CAutoFunTrace trace(u"BuildCommitPayload");
  const int nVersion = g_pGlobalInfo ? g_pGlobalInfo->GetProtocolVersion() : 0;
  if (nVersion == 1) {
    return FormatCommitRecord(strMeetingKey, strApptInfo, strSetting);
  }
  if (nVersion == 2) {
    return FormatAsVersionJson(strMeetingKey, strApptInfo, strSetting);
  }
  CONSOLE_LOG(0) << u"BuildCommitPayload: no meeting client whose version could be read";
  return W();
}

// Fields are told apart by position alone, so each value up to the subject is followed by its
// semicolon even when it is empty. A new recurring meeting, for example, begins "1;;1;".
W FormatCommitRecord(const W& strMeetingKey, const W& strApptInfo, const W& strSetting) {
  CAutoFunTrace trace(u"FormatCommitRecord");
  const Json::Value appt = ParseOrNull(strApptInfo);
  const Json::Value setting = ParseOrNull(strSetting);
  int32_t nAudio = 0;
  profilejson::ReadInt32(setting, "audioOption", nAudio);
  W str;
  str += strMeetingKey.IsEmpty() ? u"1;" : u"2;";
  str += strMeetingKey + u";";
  str += W(Flag(BoolOf(appt, "recurrence"))) + u";";
  str += TextOf(appt, "startTime") + u";";
  str += TextOf(appt, "duration") + u";";
  str += TextOf(appt, "timezone") + u";";
  const Json::Value* pPassword = Member(setting, "meetingPassword");
  if (pPassword && pPassword->isString()) {
    str += profilejson::Wide(pPassword->asString());
  }
  // Written outside the check above, so a missing password still holds its place and the flags
  // after it do not move up.
  str += u";";
  str += W(Flag(BoolOf(setting, "enableJBH"))) + u";";
  str += W(Flag(BoolOf(setting, "enableHostVideo"))) + u";";
  str += W(Flag(BoolOf(setting, "enableParticipantsVideo"))) + u";";
  // One number becomes two flags: audioOption 0 gives "0;1;", 1 gives "1;0;", 2 gives "1;1;" and
  // another value such as 3 gives "0;0;". nAudio starts at 0 for settings without the member.
  str += W(Flag(nAudio == 1 || nAudio == 2)) + u";";
  str += W(Flag(nAudio == 0 || nAudio == 2)) + u";";
  const Json::Value* pSubject = Member(appt, "subject");
  if (pSubject && pSubject->isString()) {
    // The client takes the subject as the last field, ";" and all.
    str += profilejson::Wide(pSubject->asString()) + u";";
  }
  return str;
}

W FormatAsVersionJson(const W& strMeetingKey, const W& strApptInfo, const W& strSetting) {
  CAutoFunTrace trace(u"FormatAsVersionJson");
  const Json::Value setting = ParseOrNull(strSetting);
  Json::Value root(Json::objectValue);
  root["apptInfo"] = ParseOrNull(strApptInfo);
  if (!strMeetingKey.IsEmpty()) {
    root["meetingKey"] = std::string(Jvx::A2BT<65001, char16_t, char>(strMeetingKey).c_str());
  }
  // out refers to the member inside root, so what is written through it below is part of root when
  // WriteCompactJson runs. Starting from an empty object keeps "setting" an object even if no
  // member is copied.
  Json::Value& out = root["setting"];
  out = Json::Value(Json::objectValue);
  for (const char* szName : kSettingMembers) {
    const Json::Value* p = Member(setting, szName);
    if (!p) {
      continue;
    }
    const std::string_view name(szName);
    // A privilege id goes out only beside its switch. The test is for the presence of the switch,
    // not its value: enableAutoMeetingSummary set to false still lets meetingSummaryPrivilegeId
    // through.
    if ((name == "meetingSummaryPrivilegeId" && !Member(setting, "enableAutoMeetingSummary")) ||
        (name == "meetingQueryPrivilegeId" && !Member(setting, "enableAutoMeetingQuery"))) {
      continue;
    }
    out[szName] = *p;
  }
  if (!out.isMember("meetingPassword")) {
    out["meetingPassword"] = "";
  }
  out["qvSrc"] = std::string(Jvx::A2BT<65001, char16_t, char>(QvSrc()).c_str());
  const std::string strJson = WriteCompactJson(root);
  const W strHeader = W(strMeetingKey.IsEmpty() ? u"1" : u"2") + kEmptyHeaderFields;
  // Masking works on this copy; the returned payload is built from strJson again and keeps the
  // real password.
  W strForLog = profilejson::Wide(strJson);
  MaskMeetingPasswordForLog(strForLog);
  CONSOLE_LOG(2) << u"FormatAsVersionJson: " << strHeader
                 << WithoutLineFeed(Jvx::A2BT<65001, char16_t, char>(strForLog).c_str());
  return strHeader + profilejson::Wide(strJson);
}

// Rewrites the text in place. The mask has a fixed length and also replaces an empty password, so
// the log shows neither how long the password is nor whether one was set.
void MaskMeetingPasswordForLog(W& strJson) {
  CAutoFunTrace trace(u"MaskMeetingPasswordForLog");
  Json::Value root;
  if (!ParseJsonTextW(strJson, root) || !root.isObject()) {
    return;
  }
  // isMember is asked first because operator[] on a non-const value would add a null "setting" to
  // root.
  Json::Value* pSetting = root.isMember("setting") ? &root["setting"] : nullptr;
  if (!pSetting || !pSetting->isObject() || !pSetting->isMember("meetingPassword")) {
    return;
  }
  (*pSetting)["meetingPassword"] = "******";
  strJson = profilejson::Wide(WriteCompactJson(root));
}
