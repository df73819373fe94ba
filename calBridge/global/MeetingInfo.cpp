/*
 * Turns a base64 meeting record into a protobuf message and copies its fields into UTF-16 members,
 * a JSON object or both. The join link and the two invitation texts pass through RewriteJoinLinks
 * on the way, so both copies carry the plug-in mark. The order of the steps in ParseFromPBString
 * matters: the original meeting number replaces the meeting key, and the option word's JSON flags
 * depend on the PMI kind read just before. An absent topic, key or link leaves its member and JSON
 * entry as they were.
 */
#include "global/MeetingInfo.h"

#include <unicode/uregex.h>

#include <memory>
#include <new>
#include <string>

#include "common/AutoFunTrace.h"
#include "common/Base64Decode.h"
#include "common/ServiceDomains.h"
#include "common/WLog.h"
#include "global/JsonRead.h"

using W = Jvx::CStringT<char16_t>;

namespace calbridge {

namespace {

// Bit 0 is the lowest and nBit must stay within 0 to 63. The cast makes the shift unsigned, so a
// word with its top bit set is not sign-extended.
bool BitOf(int64_t llWord, int nBit) {
  return (static_cast<uint64_t>(llWord) >> nBit) & 1u;
}

// The launch link: the secure scheme, optional host labels ending in a dot, one of the service's
// domains, the launch path and a non-empty muid value. The classes are written out in ASCII (and
// the script's white space listed) so that they mean what the ECMAScript form means, not ICU's
// Unicode classes.
constexpr char kJoinLinkPattern[] =
    "https://([A-Za-z0-9_.\\-]+\\.)?(" TOVI_PRODUCTION_DOMAINS
    ")/launch/edl\\?muid=[^&\"<\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}"
    "\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}]+";

// Lets unique_ptr release the ICU handle on every way out of RewriteJoinLinks.
struct CRegexCloser {
  void operator()(URegularExpression* p) const { uregex_close(p); }
};

std::string DecimalOf(int64_t llValue) {
  return std::to_string(llValue);
}

W WideDecimalOf(int64_t llValue) {
  return json::Wide(DecimalOf(llValue));
}

}  // namespace

// Copies the text piece by piece and inserts the mark right after each muid value, which ends at
// an ampersand, a quote, a less-than sign or white space: "muid=abc&x=1" becomes
// "muid=abc&from=plugin&x=1". Text already marked would be marked again, so a text should pass
// through once. Without a match, or when ICU fails, the caller gets the text unchanged.
W RewriteJoinLinks(const W& strText) {
  CAutoFunTrace trace(u"calbridge::RewriteJoinLinks");
  if (strText.IsEmpty()) {
    return strText;
  }
  UErrorCode status = U_ZERO_ERROR;
  UParseError parseError{};
  std::unique_ptr<URegularExpression, CRegexCloser> pRegex(
      uregex_openC(kJoinLinkPattern, UREGEX_CASE_INSENSITIVE, &parseError, &status));
  if (U_FAILURE(status) || !pRegex) {
    CONSOLE_LOG(0) << u"RewriteJoinLinks: the join-link expression does not compile";
    return strText;
  }
  // ICU keeps a pointer to this buffer rather than a copy, so strIn must stay alive and unmodified
  // until the search loop ends.
  const std::u16string strIn(strText.data(), strText.GetLength());
  uregex_setText(pRegex.get(), reinterpret_cast<const UChar*>(strIn.data()),
                 static_cast<int32_t>(strIn.size()), &status);
  std::u16string strOut;
  size_t nCopied = 0;
  bool bFound = false;
  while (U_SUCCESS(status) && uregex_findNext(pRegex.get(), &status)) {
    const int32_t nEnd = uregex_end(pRegex.get(), 0, &status);
    if (U_FAILURE(status) || nEnd < 0) {
      break;
    }
    bFound = true;
    // nCopied is the end of the input copied so far. With matches ending at 40 and 90, the loop
    // appends units 0 to 39, the mark, units 40 to 89 and the mark again; the tail follows after
    // the loop.
    strOut.append(strIn, nCopied, static_cast<size_t>(nEnd) - nCopied);
    strOut.append(u"&from=plugin");
    nCopied = static_cast<size_t>(nEnd);
  }
  // A search that breaks off midway discards the partial output, so no text is returned with only
  // some links marked.
  if (U_FAILURE(status)) {
    CONSOLE_LOG(0) << u"RewriteJoinLinks: the search failed; the text stays as it was";
    return strText;
  }
  if (!bFound) {
    return strText;
  }
  strOut.append(strIn, nCopied, std::u16string::npos);
  return W(strOut);
}

std::string RewriteJoinLinksUtf8(const std::string& strText) {
  CAutoFunTrace trace(u"calbridge::RewriteJoinLinksUtf8");
  return json::Utf8(RewriteJoinLinks(json::Wide(strText)));
}

// Either source is enough. The "usePMI" JSON entry is computed by the same test, so the two must
// change together.
bool CMeetingInfo::IsUsePMI() const {
  CAutoFunTrace trace(u"CMeetingInfo::IsUsePMI");
  return m_nPmiKind == 1 || BitOf(m_llOptionA, 27);
}

// An empty text returns false before any member changes.
bool CMeetingInfo::ParseFromPBString(const W& strBase64) {
  CAutoFunTrace trace(u"CMeetingInfo::ParseFromPBString");
  if (strBase64.IsEmpty()) {
    return false;
  }
  const std::string strBytes = Base64DecodeToBytes(json::Utf8(strBase64));
  ParseMessageFromArray(&m_meeting, strBytes.data(), static_cast<int>(strBytes.size()));
  const auto& m = m_meeting;
  Json::Value& j = m_jsonMeeting;
  if (m.has_topic()) {
    j["subject"] = m.topic();
    m_strSubject = json::Wide(m.topic());
  }
  if (m.has_joinurl()) {
    const std::string strLink = RewriteJoinLinksUtf8(m.joinurl());
    j["joinUrl"] = strLink;
    m_strJoinUrl = json::Wide(strLink);
  }
  if (m.has_inviteemail()) {
    const std::string strInvitation = RewriteJoinLinksUtf8(m.inviteemail());
    j["invitationEmail"] = strInvitation;
    m_strInvitationText = json::Wide(strInvitation);
  }
  // Written as a decimal string, the 64-bit key keeps all its digits even for a JSON reader that
  // holds numbers as doubles.
  if (m.has_meetingkey()) {
    j["meetingKey"] = DecimalOf(m.meetingkey());
    m_strMeetingKey = WideDecimalOf(m.meetingkey());
  }
  if (m.has_meetingunifyid()) {
    j["meetingUnifyId"] = m.meetingunifyid();
    m_strUnifyId = json::Wide(m.meetingunifyid());
  }
  // Must follow the meeting key step, because it overwrites that result: key 111 with original
  // number 222 leaves 222 in both JSON entries and in m_strMeetingKey. Zero or a negative number
  // leaves the key alone.
  if (m.has_originalmeetingnumber() && m.originalmeetingnumber() > 0) {
    const std::string strNumber = DecimalOf(m.originalmeetingnumber());
    j["meetingKey"] = strNumber;
    j["originalMeetingNumber"] = strNumber;
    m_strMeetingKey = json::Wide(strNumber);
  }
  if (m.has_password()) {
    j["meetingPassword"] = m.password();
  }
  // Must come before the option word, whose "usePMI" entry reads m_nPmiKind. Without an option
  // word, only the member records the kind.
  if (m.has_usepmi()) {
    m_nPmiKind = m.usepmi();
  }
  // Several bits are off switches, hence the negations: a word of 0 gives true for both video
  // entries, "enableJBH", "enableTelephony" and "enableVoIP". Bit 14 alone turns both video
  // entries off.
  if (m.has_number29()) {
    m_llOptionA = m.number29();
    const int64_t a = m_llOptionA;
    j["isSignedInUsersMeetingOn"] = BitOf(a, 59);
    j["usePMI"] = m_nPmiKind == 1 || BitOf(a, 27);
    j["enableHostVideo"] = !BitOf(a, 22) && !BitOf(a, 14);
    j["enableParticipantsVideo"] = !BitOf(a, 23) && !BitOf(a, 14);
    j["enableJBH"] = !BitOf(a, 8);
    j["enable3rdPartyAudio"] = BitOf(a, 25);
    j["enableTelephony"] = !BitOf(a, 20);
    j["enableVoIP"] = !BitOf(a, 21);
    // The first matching bit wins, in the order 25, 21, 20. Bits 20 and 21 together give 0, bit 20
    // alone gives 1, and none of the three leaves 2.
    int nAudio = 2;
    if (BitOf(a, 25)) {
      nAudio = 3;
    } else if (BitOf(a, 21)) {
      nAudio = 0;
    } else if (BitOf(a, 20)) {
      nAudio = 1;
    }
    j["audioOption"] = nAudio;
  }
  if (m.has_number78()) {
    m_llOption78 = m.number78();
    j["enableAutoRecordingLocal"] = BitOf(m_llOption78, 18);
    j["enableAutoRecordingCloud"] = BitOf(m_llOption78, 19);
  }
  if (m.has_recurrence()) {
    j["recurrence"] = m.recurrence() == 3;
  }
  // The HTML invitation goes to the member only; the JSON carries just the plain invitation.
  if (m.has_invitehtmlemail()) {
    m_strInvitationHtml = json::Wide(RewriteJoinLinksUtf8(m.invitehtmlemail()));
  }
  if (m.has_duration()) {
    j["duration"] = std::to_string(m.duration());
    m_strDuration = json::Wide(std::to_string(m.duration()));
  }
  // Bit 59 decides here, not the field's presence: when set, the entry is written even if empty,
  // and when clear, domains in the record are left out.
  if (BitOf(m_llOptionA, 59)) {
    j["restrictJoinDomains"] = m.has_restrictjoinuserdomains() ? m.restrictjoinuserdomains() : "";
  }
  if (m.has_starttime()) {
    j["startTime"] = DecimalOf(m.starttime());
    m_strStartTime = WideDecimalOf(m.starttime());
  }
  if (m.has_otherteleconfinfo()) {
    j["thirdPartyAudio"] = m.otherteleconfinfo();
  }
  // "trackingFields" is written only for a non-empty list, so readers must accept its absence. The
  // entries keep the record's order.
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
  // The host id, SIP address and recurring type reach only the members, not the JSON.
  if (m.has_hostid()) {
    m_strHostId = json::Wide(m.hostid());
  }
  if (m.has_sipurl()) {
    m_strSipUrl = json::Wide(m.sipurl());
  }
  if (m.has_recurringtype()) {
    m_nRecurringType = m.recurringtype();
  }
  return true;
}

}  // namespace calbridge
