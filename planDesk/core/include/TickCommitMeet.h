#pragma once
// Creating or updating a meeting behind the wait dialog: the commit payload goes out, and a
// meeting number in the answer brings a fetch of the meeting just made, so that the caller gets
// its whole record. The client's error answers become the messages the user sees.

#include <cstdint>

#include "TickDlg.h"
#include "jvxkit/JvxString.h"
#include "scheduler/MeetingInfo.h"
#include "scheduler/UserProfile.h"

// What the commit and its follow-up fetch answered, read while the dialog runs.
struct CCommitAnswer {
  Jvx::CStringT<char16_t> strMeetingNumber;
  // The commit answer after its first ";".
  Jvx::CStringT<char16_t> strRemainder;
  // Fields 12 and 13 of a fetch answer of 13 or 14 fields.
  Jvx::CStringT<char16_t> strText1;
  Jvx::CStringT<char16_t> strText2;
  CMeetingInfo meeting;
};

class CTickCommitMeet : public CTickDlg {
 public:
  // Kinds of error answers; the scheduler object decides what each shows.
  enum : int {
    kKindPlain = 0,
    kKindError3402 = 1,
    kKindError3403 = 2,
    kKindError3113 = 3,
    kKindError1203 = 5,
    kKindError4503 = 6
  };

  void SetMeetInfo(const Jvx::CStringT<char16_t>& strMeetingKey,
                   const Jvx::CStringT<char16_t>& strApptInfo,
                   const Jvx::CStringT<char16_t>& strSetting,
                   const Jvx::CStringT<char16_t>& strInvitationLanguage);
  void SetOriginalStartTime(int64_t llTime) { m_llOriginalStartTime = llTime; }
  // The user scheduled for (empty for oneself) and the settings window's meeting-id text.
  void SetApptFields(const HostInfo& host, const Jvx::CStringT<char16_t>& strCommitText);

  // Who takes a create answer that comes after the wait ended; none by default.
  void SetLateAnswerTaker(IToviServiceCallback* pTaker) { m_pLateAnswerTaker = pTaker; }
  void ReleaseRequests() override;
  // The meeting number of a create answer ("number;link"); empty for any other text.
  static Jvx::CStringT<char16_t> CreatedNumber(const Jvx::CStringT<char16_t>& strReply);
  bool IsCommitAnswered() const { return m_bCommitAnswered; }
  // The create was out together with another create: the meeting it ends on may carry the
  // other's data.
  bool IsCreateShared() const { return m_bCreateShared; }

  int Action(HWND hWndParent) override;
  void ToviFeedback(int nAction, const char16_t* szText) override;

  const Jvx::CStringT<char16_t>& GetPayload() const { return m_strPayload; }
  Jvx::CStringT<char16_t> GetMeetingNumber() const;
  // False when the client has not answered the commit.
  bool GetCommitResult(Jvx::CStringT<char16_t>& strMeeting,
                       Jvx::CStringT<char16_t>& strMessage,
                       int& nKind) const;
  void GetCommitResult(CCommitAnswer& answer, Jvx::CStringT<char16_t>& strMessage) const;
  // Field 15 of the fetch answer; empty when it has fewer fields.
  Jvx::CStringT<char16_t> GetMeetingPBString() const;
  void ParseGetMeetingResult(CCommitAnswer& answer) const;
  void ParseErrorReply(const Jvx::CStringT<char16_t>& strError,
                       Jvx::CStringT<char16_t>& strMessage,
                       int& nKind) const;
  // The follow-up fetch for a meeting number.
  Jvx::CStringT<char16_t> FetchPayload(const Jvx::CStringT<char16_t>& strNumber) const;

 private:
  // The meeting number of the commit answer's first field as this commit keeps it: the key an
  // update asked to change, the answer's own for a new meeting; empty for a malformed answer.
  Jvx::CStringT<char16_t> CommittedNumber(const Jvx::CStringT<char16_t>& strFirst) const;

  Jvx::CStringT<char16_t> m_strPayload;
  // The key an update asks to change; empty for a new meeting.
  Jvx::CStringT<char16_t> m_strAskedKey;
  Jvx::CStringT<char16_t> m_strCommitReply;
  Jvx::CStringT<char16_t> m_strFetchReply;
  Jvx::CStringT<char16_t> m_strInvitationLanguage;
  HostInfo m_host;
  Jvx::CStringT<char16_t> m_strCommitText;
  int m_nLastAction = 0;
  int64_t m_llOriginalStartTime = 0;
  bool m_bCommitAnswered = false;
  bool m_bFetchAnswered = false;
  bool m_bCreateShared = false;
  IToviServiceCallback* m_pLateAnswerTaker = nullptr;
};
