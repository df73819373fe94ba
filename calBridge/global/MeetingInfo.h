#pragma once
// The add-in's reading of a fetched meeting (base64 text of a meeting record): the texts the
// bridge writes into the appointment and the meeting JSON, with every meeting-join link in them
// marked as coming from the plug-in.

#include <json/value.h>
#include <webapp_main.pb.h>

#include <cstdint>

#include "jvxkit/JvxString.h"

namespace calbridge {

// Appends "&from=plugin" to every launch link of the meeting service in the text.
Jvx::CStringT<char16_t> RewriteJoinLinks(const Jvx::CStringT<char16_t>& strText);
// The same over UTF-8 text.
std::string RewriteJoinLinksUtf8(const std::string& strText);

class CMeetingInfo {
 public:
  CMeetingInfo() = default;
  virtual ~CMeetingInfo() = default;
  CMeetingInfo(const CMeetingInfo&) = delete;
  CMeetingInfo& operator=(const CMeetingInfo&) = delete;

  bool ParseFromPBString(const Jvx::CStringT<char16_t>& strBase64);
  bool IsUsePMI() const;

  Jvx::CStringT<char16_t> m_strSubject;
  Jvx::CStringT<char16_t> m_strMeetingKey;
  Jvx::CStringT<char16_t> m_strUnifyId;
  Jvx::CStringT<char16_t> m_strJoinUrl;
  Jvx::CStringT<char16_t> m_strInvitationText;
  Jvx::CStringT<char16_t> m_strInvitationHtml;
  Jvx::CStringT<char16_t> m_strHostId;
  Jvx::CStringT<char16_t> m_strStartTime;
  Jvx::CStringT<char16_t> m_strDuration;
  Jvx::CStringT<char16_t> m_strSipUrl;
  int m_nRecurringType = 0;
  ::com::vandrel::webapp::proto::MeetingProto m_meeting;
  int m_nPmiKind = 0;
  Json::Value m_jsonMeeting{Json::objectValue};
  int64_t m_llOptionA = 0;
  int64_t m_llOption78 = 0;
};

}  // namespace calbridge
