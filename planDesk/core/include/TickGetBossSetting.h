#pragma once
// The settings of users the signed-in user schedules for, behind the wait dialog, and the
// instant meeting, which is asked for and never waited on.

#include "TickDlg.h"
#include "jvxkit/JvxString.h"

class CTickGetBossSetting : public CTickDlg {
 public:
  void SetBossIds(const Jvx::CStringT<char16_t>& strIds) { m_strBossIds = strIds; }

  int Action(HWND hWndParent) override;
  void ToviFeedback(int nAction, const char16_t* szText) override;

  Jvx::CStringT<char16_t> GetPayload() const;
  // "name (e-mail)" of the schedule-for entry whose host id is the boss ids; empty for none.
  Jvx::CStringT<char16_t> GetBossLabel() const;
  void ParseBossProfiles(const Jvx::CStringT<char16_t>& strText);

 private:
  Jvx::CStringT<char16_t> m_strBossIds;
};

class CTickStartMeeting : public CTickDlg {
 public:
  enum : int { kVideo = 3, kSharing = 4, kUnknown = 6 };
  // Results of Action.
  enum : int { kQueued = 0, kRefused = 1, kNotPossible = 2 };

  void SetStartType(int nType) { m_nStartType = nType; }
  // Queues the request; the dialog is never shown.
  int Action(HWND hWndParent) override;
  // The request is finished without a call.
  void ToviFeedback(int, const char16_t*) override {}

  Jvx::CStringT<char16_t> GetPayload() const;

 private:
  int m_nStartType = kUnknown;
};
