#pragma once
// The add-in's own copy of the signed-in user's profile: the few values the add-in asks for,
// parsed from the profile text of the user configuration, with the values that a boss (a user
// the signed-in user schedules for) overrides.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "jvxkit/JvxString.h"

namespace com::vandrel::webapp::proto {
class UserProfile;
}

namespace calbridge {

// The boss found for an attendee address: the address as given, the boss's name and personal
// meeting id.
struct SBossRecord {
  Jvx::CStringT<char16_t> strAddress;
  Jvx::CStringT<char16_t> strDisplayName;
  Jvx::CStringT<char16_t> strPmi;
};

class CUserProfile {
 public:
  CUserProfile();
  virtual ~CUserProfile();
  CUserProfile(const CUserProfile&) = delete;
  CUserProfile& operator=(const CUserProfile&) = delete;

  bool ParseProfileText(const Jvx::CStringT<char16_t>& strProfile);
  // The profile's keys, then its "proto" message; true only when both were read.
  bool Parse(const Jvx::CStringT<char16_t>& strProfile);
  bool ParseSettingJson(const Jvx::CStringT<char16_t>& strText);
  bool ParsePB(const Jvx::CStringT<char16_t>& strBase64);
  void Reset();

  void SetHostId(const Jvx::CStringT<char16_t>& strHostId) { m_strHostId = strHostId; }
  const Jvx::CStringT<char16_t>& GetHostId() const { return m_strHostId; }

  Jvx::CStringT<char16_t> GetUserId() const { return m_strUserId; }
  Jvx::CStringT<char16_t> GetVanityUrl() const;
  bool IsPaidUser() const { return m_bPaid; }
  bool GetSupportFeatureOptionBit3() const;
  bool IsSupportRecurrenceSwitchOn() const;
  bool IsOps1Bit13Set() const;
  bool IsEnableMeetingNoEndTime() const;
  bool GetUserOption2Flag() const;
  bool GetUserOption3Flag() const;
  bool GetUserOption4Flag() const;
  bool IsScheduleForSupported() const;
  bool FindBossByAddresses(const Jvx::CStringT<char16_t>& strAddresses, SBossRecord& record) const;

  // For the tests and the bridge: the raw option word n (1..8) and the bosses text.
  int64_t GetOptionWord(int n) const;
  const Jvx::CStringT<char16_t>& GetBossesText() const { return m_strBosses; }
  int64_t GetSupportFeatureOptions() const { return m_llSupportFeatureOptions; }

 private:
  // True when the boss setting applies to the current host id (loaded afresh).
  bool UseBossValue() const;

  Jvx::CStringT<char16_t> m_strBosses;
  int64_t m_llSupportFeatureOptions = 0;
  std::map<std::string, int32_t> m_mapFeaturesControlOptions;
  int64_t m_llOptions[8] = {};
  Jvx::CStringT<char16_t> m_strVanityUrl;
  Jvx::CStringT<char16_t> m_strUserId;
  bool m_bPaid = true;
  bool m_bUserOption2Bit32Clear = true;
  Jvx::CStringT<char16_t> m_strHostId;
  std::unique_ptr<com::vandrel::webapp::proto::UserProfile> m_pbProfile;
};

}  // namespace calbridge
