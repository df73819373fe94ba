#pragma once
// The profile refresh behind the wait dialog: profile, then the audio-conference accounts, then
// the schedule-for lists, as far as the answers ask, each stored in the global state.

#include "TickDlg.h"
#include "jvxkit/JvxString.h"

// Set by the first pac answer a dialog refresh receives in this process.
extern bool g_bPacInfoReceived;

class CTickGetUserProfile : public CTickDlg {
 public:
  // Results of the senders.
  enum : int { kQueued = 0, kRefused = 1, kNothingToDo = 2 };

  void SetPacOnly(bool bPacOnly) { m_bPacOnly = bPacOnly; }
  int Action(HWND hWndParent) override;
  void ToviFeedback(int nAction, const char16_t* szText) override;

  int SendGetUserProfileRequest();
  int SendGetUserPacInfoRequest();
  int SendScheduleForRequest();
  void ParseBossProfiles(const Jvx::CStringT<char16_t>& strText);

 private:
  // The refusals every sender shows, then the capability bit it needs (-1: the profile, which
  // a client of version 1 does not give).
  int SendChecked(int nType, const Jvx::CStringT<char16_t>& strPayload, int nCapabilityBit);

  Jvx::CStringT<char16_t> m_strProfileAtStart;
  Jvx::CStringT<char16_t> m_strPacAtStart;
  bool m_bPacOnly = false;
};

// The schedule-for payload: "ScheduleFor" and "ScheduleDataCenter" as the global state asks,
// joined with ","; empty when it asks for neither or there is none.
Jvx::CStringT<char16_t> ScheduleForPayload();
