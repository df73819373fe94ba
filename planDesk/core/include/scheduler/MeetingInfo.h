#pragma once
// One meeting as the meeting client describes it (base64 text of a meeting record), turned into
// the meeting JSON the settings window starts from and the texts the scheduler reads directly.

#include <json/value.h>
#include <webapp_main.pb.h>

#include <cstdint>

#include "jvxkit/JvxString.h"

class CMeetingInfo {
 public:
  CMeetingInfo() = default;
  virtual ~CMeetingInfo() = default;
  CMeetingInfo(const CMeetingInfo&) = delete;
  CMeetingInfo& operator=(const CMeetingInfo&) = delete;

  // False for an empty text or when no user profile is available; damaged text is not reported.
  bool ParseFromPBString(const Jvx::CStringT<char16_t>& strBase64);
  // The meeting JSON in the compact form.
  Jvx::CStringT<char16_t> GetJsonString() const;

  Jvx::CStringT<char16_t> m_strSubject;
  Jvx::CStringT<char16_t> m_strMeetingKey;
  Jvx::CStringT<char16_t> m_strUnifyId;
  Jvx::CStringT<char16_t> m_strJoinUrl;
  Jvx::CStringT<char16_t> m_strInvitationText;
  Jvx::CStringT<char16_t> m_strInvitationHtml;
  Jvx::CStringT<char16_t> m_strHostId;
  Jvx::CStringT<char16_t> m_strSelectedTspAccount;
  ::com::vandrel::webapp::proto::MeetingProto m_meeting;
  int m_nPmiKind = 0;
  Json::Value m_jsonMeeting;
  // Copies of the option words 29, 78, 116, 150, 165, 189, 190, 223 and 224.
  int64_t m_llOption29 = 0;
  int64_t m_llOption78 = 0;
  int64_t m_llOption116 = 0;
  int64_t m_llOption150 = 0;
  int64_t m_llOption165 = 0;
  int64_t m_llOption189 = 0;
  int64_t m_llOption190 = 0;
  int64_t m_llOption223 = 0;
  int64_t m_llOption224 = 0;

 private:
  bool SetOptionsA();
};
