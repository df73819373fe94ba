#pragma once
// Fetching one meeting (or one occurrence) and deleting one, each behind the wait dialog.

#include <cstdint>

#include "TickDlg.h"
#include "jvxkit/JvxString.h"

class CTickGetMeeting : public CTickDlg {
 public:
  void SetMeetingKey(const Jvx::CStringT<char16_t>& strKey) { m_strMeetingKey = strKey; }
  // 1 asks for the user's personal meeting.
  void SetMode(int nMode) { m_nMode = nMode; }
  void SetOriginalStartTime(int64_t llTime) { m_llOriginalStartTime = llTime; }
  // Accepted for the callers' sake; the fetch does not send it.
  void SetInvitationLanguage(const Jvx::CStringT<char16_t>& strLanguage) {
    m_strInvitationLanguage = strLanguage;
  }

  int Action(HWND hWndParent) override;
  void ToviFeedback(int nAction, const char16_t* szText) override;
  void OnTimer() override;

  // The request text.
  Jvx::CStringT<char16_t> GetPayload() const;
  const Jvx::CStringT<char16_t>& GetResult() const { return m_strResult; }
  // Field 15 of the answer: the meeting record; empty when there is none.
  Jvx::CStringT<char16_t> GetPBMeetingInfo() const;
  // The meeting as meeting JSON, the host's settings fetched first for another host's meeting.
  Jvx::CStringT<char16_t> GetJsonMeetingInfo() const;
  // The host id of a meeting record; empty when it has none or does not read.
  static Jvx::CStringT<char16_t> DecodeMeetingProto(const Jvx::CStringT<char16_t>& strBase64);
  // The settings of a host the user schedules for, when the client knows the request.
  static void FetchBossProfile(HWND hWndParent, const Jvx::CStringT<char16_t>& strHostId);

 private:
  Jvx::CStringT<char16_t> m_strMeetingKey;
  Jvx::CStringT<char16_t> m_strResult;
  bool m_bAnswered = false;
  int m_nMode = 0;
  int64_t m_llOriginalStartTime = 0;
  Jvx::CStringT<char16_t> m_strInvitationLanguage;
};

class CTickDeleteMeet : public CTickDlg {
 public:
  // The message of a delete whose answer does not name the meeting as deleted.
  enum : UINT { kNotDeletedString = 5196 };

  void SetMeetingKey(const Jvx::CStringT<char16_t>& strKey) { m_strMeetingKey = strKey; }
  void SetOriginalStartTime(int64_t llTime) { m_llOriginalStartTime = llTime; }

  int Action(HWND hWndParent) override;
  void ToviFeedback(int nAction, const char16_t* szText) override;

  Jvx::CStringT<char16_t> GetPayload() const;
  // The message for the user after an end with 7.
  Jvx::CStringT<char16_t> GetErrorText() const { return m_strErrorText; }

 private:
  Jvx::CStringT<char16_t> m_strMeetingKey;
  Jvx::CStringT<char16_t> m_strErrorText;
  int64_t m_llOriginalStartTime = 0;
};
