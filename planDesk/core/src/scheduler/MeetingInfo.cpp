/*
 * Turns a base64-wrapped protobuf meeting into a JSON object and keeps some of its values in
 * members. ParseFromPBString decodes the message into m_meeting, copies its fields into
 * m_jsonMeeting, and calls SetOptionsA for the part that also depends on the host's profile. Many
 * flags travel packed in 64-bit words, which are stored in the m_llOption members and unpacked
 * with BitOf. GetJsonString then serialises whatever parsing has left in m_jsonMeeting.
 */
#include "scheduler/MeetingInfo.h"

#include "common/AutoFunTrace.h"
#include "common/Base64Decode.h"
#include "common/JsonText.h"
#include "common/WLog.h"
#include "jvxkit/JvxNumberText.h"
#include "jvxkit/JvxStringConvert.h"
#include "scheduler/GlobalInfo.h"

using W = Jvx::CStringT<char16_t>;

namespace {

// Protobuf strings are UTF-8, which is code page 65001 in this conversion.
W WideOf(const std::string& s) {
  return Jvx::A2BT<65001, char, char16_t>(s);
}

// Host ids and account names are ASCII identifiers; the ANSI conversion keeps them exactly.
W AnsiOf(const std::string& s) {
  W str;
  Jvx::_cstring_set(str, 0, s.c_str(), static_cast<size_t>(-1));
  return str;
}

// The unsigned cast makes the shift bring in zeros, so bit 63 reads like the others. nBit counts
// from 0 at the low end and must stay within 0 to 63. For example, 40 is binary 101000, so
// BitOf(40, 3) and BitOf(40, 5) are true and BitOf(40, 4) is false.
bool BitOf(int64_t llWord, int nBit) {
  return (static_cast<uint64_t>(llWord) >> nBit) & 1u;
}

std::string DecimalOf(int64_t llValue) {
  Jvx::CStringT<char> str;
  Jvx::Int64ToString(llValue, str);
  return std::string(str.c_str());
}

Json::Value Strings(const google::protobuf::RepeatedPtrField<std::string>& list) {
  // Created as an array so that an empty list gives [] and not null.
  Json::Value array(Json::arrayValue);
  for (const std::string& s : list) {
    array.append(s);
  }
  return array;
}

}  // namespace

// Reads m_nPmiKind and m_strHostId, so both must be set before the call. It first writes the keys
// that need no profile, then looks up the host's profile to choose between audioOption and
// tspAudioOption. False means that no profile was found; the keys written before that point stay
// in m_jsonMeeting.
bool CMeetingInfo::SetOptionsA() {
  const auto& m = m_meeting;
  if (m.has_number29()) {
    m_llOption29 = m.number29();
    const int64_t a = m_llOption29;
    m_jsonMeeting["isSignedInUsersMeetingOn"] = BitOf(a, 59) || BitOf(a, 60);
    m_jsonMeeting["usePMI"] = m_nPmiKind == 1 || BitOf(a, 27);
    // Negated bits switch a feature off, so a word of 0 gives true for both video keys, enableJBH,
    // enableTelephony and enableVoIP, but false for enableWatermark. Bit 14 overrides both video
    // bits: with it set, host and participant video are false whatever bits 22 and 23 say.
    m_jsonMeeting["enableHostVideo"] = !BitOf(a, 22) && !BitOf(a, 14);
    m_jsonMeeting["enableParticipantsVideo"] = !BitOf(a, 23) && !BitOf(a, 14);
    m_jsonMeeting["enableJBH"] = !BitOf(a, 8);
    m_jsonMeeting["enable3rdPartyAudio"] = BitOf(a, 25);
    m_jsonMeeting["enableTelephony"] = !BitOf(a, 20);
    m_jsonMeeting["enableVoIP"] = !BitOf(a, 21);
    m_jsonMeeting["enableWatermark"] = BitOf(a, 55);
  }
  // Looked up even when the message lacks number29, so a missing profile fails the parse in either
  // case.
  CUserProfile* pProfile = g_pGlobalInfo ? g_pGlobalInfo->GetUserProfile(m_strHostId) : nullptr;
  if (!pProfile) {
    CONSOLE_LOG(0) << u"CMeetingInfo::ParseFromPBString no user profile";
    return false;
  }
  if (!m.has_number29()) {
    return true;
  }
  const int64_t a = m_llOption29;
  if (!pProfile->HasTspAccount()) {
    // The tests run in order of precedence, bit 25, then 21, then 20, and 2 stands when none is
    // set. With bits 20 and 21 both set the result is 0, because 21 is tested first.
    int nAudio = 2;
    if (BitOf(a, 25)) {
      nAudio = 3;
    } else if (BitOf(a, 21)) {
      nAudio = 0;
    } else if (BitOf(a, 20)) {
      nAudio = 1;
    }
    m_jsonMeeting["audioOption"] = nAudio;
    return true;
  }
  m_strSelectedTspAccount = AnsiOf(m.selectedtspaccount());
  // Bit 20 settles the value as 3 whatever the account. With bits 20 and 21 clear the result is 5
  // for tsp2 and 4 for any other name; with only bit 21 set it is 2 for tsp2 and 1 otherwise.
  // Names compare without case, so "TSP2" with both bits clear gives 5.
  int nTsp = 0;
  if (BitOf(a, 20)) {
    nTsp = 3;
  } else if (!BitOf(a, 21)) {
    nTsp = m_strSelectedTspAccount.CompareNoCase(u"tsp2") == 0 ? 5 : 4;
  } else if (m_strSelectedTspAccount.CompareNoCase(u"tsp1") == 0) {
    nTsp = 1;
  } else if (m_strSelectedTspAccount.CompareNoCase(u"tsp2") == 0) {
    nTsp = 2;
  } else {
    nTsp = 1;
    CONSOLE_LOG(0) << u"selectedTspAccount is " << m_strSelectedTspAccount;
  }
  m_jsonMeeting["tspAudioOption"] = nTsp;
  return true;
}

// Returns false for empty input, before m_meeting is touched, or when SetOptionsA finds no
// profile; in the second case the fields handled earlier are already in the JSON and the members.
// An absent field generally leaves its key unwritten, so readers of the JSON must allow for
// missing keys.
bool CMeetingInfo::ParseFromPBString(const W& strBase64) {
  CAutoFunTrace trace(u"CMeetingInfo::ParseFromPBString");
  if (strBase64.IsEmpty()) {
    return false;
  }
  const std::string strBytes = Base64DecodeToBytes(Jvx::A2BT<65001, char16_t, char>(strBase64));
  ParseMessageFromArray(&m_meeting, strBytes.data(), static_cast<int>(strBytes.size()));
  const auto& m = m_meeting;
  Json::Value& j = m_jsonMeeting;

  if (m.has_topic()) {
    j["subject"] = m.topic();
    m_strSubject = WideOf(m.topic());
  }
  if (m.has_joinurl()) {
    j["joinUrl"] = m.joinurl();
    m_strJoinUrl = WideOf(m.joinurl());
  }
  if (m.has_inviteemail()) {
    j["invitationEmail"] = m.inviteemail();
    m_strInvitationText = WideOf(m.inviteemail());
  }
  if (m.has_meetingkey()) {
    j["meetingKey"] = DecimalOf(m.meetingkey());
    m_strMeetingKey = WideOf(DecimalOf(m.meetingkey()));
  }
  if (m.has_meetingunifyid()) {
    j["meetingUnifyId"] = m.meetingunifyid();
    m_strUnifyId = WideOf(m.meetingunifyid());
  }
  // Must follow the meetingkey block, because a positive original number replaces the key written
  // there, both in the JSON and in m_strMeetingKey. With meetingkey 111 and originalmeetingnumber
  // 222 both end as "222"; a zero or negative original number changes nothing.
  if (m.has_originalmeetingnumber() && m.originalmeetingnumber() > 0) {
    const std::string strNumber = DecimalOf(m.originalmeetingnumber());
    j["meetingKey"] = strNumber;
    j["originalMeetingNumber"] = strNumber;
    m_strMeetingKey = WideOf(strNumber);
  }
  if (m.has_password()) {
    j["meetingPassword"] = m.password();
  }
  if (m.has_usepmi()) {
    m_nPmiKind = m.usepmi();
  }
  if (m.has_hostid()) {
    j["hostId"] = m.hostid();
    m_strHostId = AnsiOf(m.hostid());
  }
  // Has to come after usepmi and hostid are stored. Moved above them, it would look up the profile
  // with an outdated host id.
  if (!SetOptionsA()) {
    return false;
  }
  if (m.has_number78()) {
    m_llOption78 = m.number78();
    j["enableAutoRecordingLocal"] = BitOf(m_llOption78, 18);
    j["enableAutoRecordingCloud"] = BitOf(m_llOption78, 19);
    j["muteOnEntry"] = BitOf(m_llOption78, 5);
    j["enableMeetingToPublicEvent"] = BitOf(m_llOption78, 21);
    j["enableAudioWatermark"] = BitOf(m_llOption78, 49);
    j["enableWaitingRoom"] = BitOf(m_llOption78, 34);
    j["supportWaitingRoom"] = BitOf(m_llOption78, 35);
  }
  if (m.has_recurrence()) {
    j["recurrence"] = m.recurrence() == 3;
  }
  if (m.has_invitehtmlemail()) {
    m_strInvitationHtml = WideOf(m.invitehtmlemail());
  }
  if (m.has_duration()) {
    j["duration"] = std::to_string(m.duration());
  }
  // These are the two bits behind isSignedInUsersMeetingOn. With either set, the key is written
  // even if the message has no domains, as an empty string.
  if (BitOf(m_llOption29, 59) || BitOf(m_llOption29, 60)) {
    j["restrictJoinDomains"] = m.has_restrictjoinuserdomains() ? m.restrictjoinuserdomains() : "";
  }
  if (m.has_starttime()) {
    j["startTime"] = DecimalOf(m.starttime());
  }
  if (m.has_otherteleconfinfo()) {
    j["thirdPartyAudio"] = m.otherteleconfinfo();
  }
  if (m.additionaldcregions_size() > 0) {
    j["additionalDCRegions"] = Strings(m.additionaldcregions());
  }
  if (m.has_number116()) {
    m_llOption116 = m.number116();
    j["enableRegionCustomization"] = BitOf(m_llOption116, 53);
  }
  if (m.has_number150()) {
    m_llOption150 = m.number150();
    j["enableUnmuteAll"] = BitOf(m_llOption150, 9);
    j["enableE2ee"] = BitOf(m_llOption150, 8);
    j["enableAllowDenyJoinMeetingRegion"] = BitOf(m_llOption150, 32);
  }
  if (m.has_number165()) {
    m_llOption165 = m.number165();
    j["enableAltHostLuanchPoll"] = BitOf(m_llOption165, 13);
    j["enableFocusMode"] = BitOf(m_llOption165, 10);
    j["enableHostDisableParticipantsVideo"] = BitOf(m_llOption165, 11);
    j["enableHostReduceAudioBitRate"] = BitOf(m_llOption165, 12);
  }
  if (m.has_number189()) {
    m_llOption189 = m.number189();
    j["supportNewWaitingRoomJoinFlow"] = BitOf(m_llOption189, 45);
    j["enableNewWaitingRoom"] = BitOf(m_llOption189, 46);
    // Gives 2 only when bit 48 is set and bit 47 is clear; with both set, or both clear, it gives
    // 1.
    j["waitingRoomScheduleType"] = (!BitOf(m_llOption189, 47) && BitOf(m_llOption189, 48)) ? 2 : 1;
    j["EnableMeetingQA"] = BitOf(m_llOption189, 27);
  }
  // This word and the next two add no keys here. Their bits are read further down, so they must be
  // stored before that point.
  if (m.has_number190()) {
    m_llOption190 = m.number190();
  }
  if (m.has_number223()) {
    m_llOption223 = m.number223();
  }
  if (m.has_number224()) {
    m_llOption224 = m.number224();
  }
  if (m.alternatehosts_size() > 0) {
    Json::Value hosts(Json::arrayValue);
    for (const auto& host : m.alternatehosts()) {
      hosts.append(host.email());
    }
    j["alternateHosts"] = hosts;
  }
  if (m.trackingfields_size() > 0) {
    Json::Value fields(Json::arrayValue);
    for (const auto& f : m.trackingfields()) {
      Json::Value field(Json::objectValue);
      field["id"] = f.id();
      field["mtValue"] = f.mtvalue();
      field["required"] = f.required();
      field["trackingField"] = f.trackfield();
      field["trackingValue"] = f.trackvalue();
      fields.append(field);
    }
    j["trackingFields"] = fields;
  }
  if (m.has_availabledialincountry()) {
    const auto& c = m.availabledialincountry();
    Json::Value country(Json::objectValue);
    if (c.has_hash()) {
      country["hash"] = c.hash();
    }
    if (c.has_includedtollfree()) {
      country["includedTollfree"] = c.includedtollfree();
    }
    if (c.selectedcountries_size() > 0) {
      country["selectedCountries"] = Strings(c.selectedcountries());
    }
    j["availableDialinCountry"] = country;
  }
  if (m.has_joinmeetingregionpolicy()) {
    const auto& r = m.joinmeetingregionpolicy();
    Json::Value policy(Json::objectValue);
    if (r.has_regiontype()) {
      policy["regionType"] = r.regiontype();
    }
    // An empty code list is written as null, not as [], and the regionCodes key is present in each
    // RegionPolicy.
    policy["regionCodes"] = r.regioncodes_size() > 0 ? Strings(r.regioncodes()) : Json::Value();
    j["RegionPolicy"] = policy;
  }
  if (m.has_jbhpriortime()) {
    j["jbhPriorTime"] = m.jbhpriortime();
  }
  if (m.has_auth()) {
    const auto& a = m.auth();
    Json::Value auth(Json::objectValue);
    if (a.has_authid()) {
      auth["authId"] = a.authid();
    }
    if (a.has_authname()) {
      auth["authName"] = a.authname();
    }
    if (a.has_authtype()) {
      auth["authType"] = a.authtype();
    }
    if (a.has_authdomain()) {
      auth["authDomain"] = a.authdomain();
    }
    j["meetingAuth"] = auth;
  }
  if (m.has_meetingtemplate()) {
    const auto& t = m.meetingtemplate();
    Json::Value tmpl(Json::objectValue);
    if (t.has_templateid()) {
      tmpl["templateId"] = t.templateid();
    }
    if (t.has_templatename()) {
      tmpl["templateName"] = t.templatename();
    }
    if (t.has_templatetype()) {
      tmpl["templateType"] = t.templatetype();
    }
    j["meetingTemplate"] = tmpl;
  }
  if (m.has_meetingmastereventid()) {
    j["meetingMasterEventId"] = m.meetingmastereventid();
  }
  // The user option also depends on number224, so a waitingroomuseroption that comes without it
  // reaches no key. Bit 23 is negated: a word of 0 gives useDefaultWaitingRoomOption true.
  if (m.has_number224()) {
    j["enableModerateUnmute"] = BitOf(m_llOption224, 5);
    j["useDefaultWaitingRoomOption"] = !BitOf(m_llOption224, 23);
    if (m.has_waitingroomuseroption()) {
      Json::Value option(Json::objectValue);
      const auto& w = m.waitingroomuseroption();
      option["id"] = w.has_id() ? w.id() : std::string();
      j["waitingRoomUserOption"] = option;
    }
  }
  // Written with or without number223 in the message; when it is absent, the bits come from the
  // value m_llOption223 already held.
  j["enableAutoMeetingSummary"] = BitOf(m_llOption223, 20);
  j["enableAutoMeetingQuery"] = BitOf(m_llOption223, 9);
  if (m.has_meetingsummaryprivilegeid()) {
    j["meetingSummaryPrivilegeId"] = m.meetingsummaryprivilegeid();
  }
  if (m.has_meetingqueryprivilegeid()) {
    j["meetingQueryPrivilegeId"] = m.meetingqueryprivilegeid();
  }
  if (m.has_meetingsummarytemplate()) {
    if (m.meetingsummarytemplate().has_id()) {
      j["meetingSummaryTemplateId"] = m.meetingsummarytemplate().id();
      CONSOLE_LOG(2) << u"[CMeetingInfo] meetinglevelsummarytemplate.id="
                     << WideOf(m.meetingsummarytemplate().id());
    }
  } else {
    CONSOLE_LOG(2) << u"[CMeetingInfo] meetinglevelsummarytemplate not present";
  }
  // A channel meeting has a non-empty channel id and bit 12 of m_llOption190 clear. Support is
  // refused only for a channel meeting with bit 22 of m_llOption223 clear: channel id "c1" with
  // both bits clear gives isSupportMeetingCMC false, and setting either bit makes it true. The
  // enable flag is worked out separately, so enableMeetingCMC can be true while support is false.
  const bool bHasChannelId = m.has_channelid() && !m.channelid().empty();
  const bool bPersistent = BitOf(m_llOption190, 12);
  const bool bChannelMeeting = bHasChannelId && !bPersistent;
  const bool bCMCForChannel = BitOf(m_llOption223, 22);
  const bool bSupportCMC = bCMCForChannel || !bChannelMeeting;
  const bool bEnableCMC = BitOf(m_llOption189, 9);
  j["isSupportMeetingCMC"] = bSupportCMC;
  j["enableMeetingCMC"] = bEnableCMC;
  CONSOLE_LOG(2) << u"[CMC] src=ParsePB hasChannelId=" << bHasChannelId << u" isPersistentMeeting="
                 << bPersistent << u" isChannelMeeting =" << bChannelMeeting
                 << u" isCMCForChannelMeeting=" << bCMCForChannel << u" jsonSupport=" << bSupportCMC
                 << u" jsonEnable=" << bEnableCMC;
  if (m.has_cmcfeatureusertype()) {
    const W strType = WideOf(m.cmcfeatureusertype());
    // An unrecognised name still writes the key, as 0. The numbers match those of
    // CUserProfile::GetCMCFeatureUserType, so the two mappings must change together.
    int nType = 0;
    if (strType.CompareNoCase(u"sameOrgInvitees") == 0) {
      nType = 1;
    } else if (strType.CompareNoCase(u"sameOrgUsers") == 0) {
      nType = 2;
    } else if (strType.CompareNoCase(u"allUsers") == 0) {
      nType = 3;
    }
    j["CMCSupportUserType"] = nType;
  }
  j["enablePrivateMode"] = BitOf(m_llOption190, 61);
  return true;
}

// Reads m_jsonMeeting as it stands. After a parse that stopped for want of a profile, the text can
// lack the keys that are written after SetOptionsA.
W CMeetingInfo::GetJsonString() const {
  CAutoFunTrace trace(u"CMeetingInfo::GetJsonString");
  return WriteCompactJsonW(m_jsonMeeting);
}
