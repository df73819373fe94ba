#pragma once
// The profile refresh without a dialog: the global state runs it once at start-up, when the
// meeting client is running. Its answers go to the global state; it never shows anything.

#include "ToviService.h"
#include "jvxkit/JvxString.h"

class CSilentUpdateUserProfile : public IToviServiceCallback {
 public:
  CSilentUpdateUserProfile() = default;
  virtual ~CSilentUpdateUserProfile();
  CSilentUpdateUserProfile(const CSilentUpdateUserProfile&) = delete;
  CSilentUpdateUserProfile& operator=(const CSilentUpdateUserProfile&) = delete;

  void ToviFeedback(int nAction, const char16_t* szText) override;
  // Sends the profile request when the client is running.
  virtual void Action();

  // 0 queued, 2 refused (silently) or not possible.
  int SendGetUserProfileRequest();
  int SendGetUserPacInfoRequest();
  // The schedule-for request.
  int SendProfileRequests();
  void ParseBossProfiles(const Jvx::CStringT<char16_t>& strText);
};
