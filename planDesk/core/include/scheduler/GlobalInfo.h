#pragma once
// The scheduling server's process-wide state: the signed-in user's profile and those of the
// users scheduled for, the texts the meeting client sent, the audio-conference accounts, the
// alternate hosts the settings window chose, GDI+ and the resource library. It keeps the
// profile and pac texts in "userSetting.json" and the alternate hosts in "alternateHosts.json".

#include <win/types.h>

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "SilentUpdateUserProfile.h"
#include "common/ResourceLoader.h"
#include "jvxkit/JvxString.h"
#include "scheduler/UserProfile.h"

class CPacAccountList;

// Display name, e-mail address.
typedef std::pair<Jvx::CStringT<char16_t>, Jvx::CStringT<char16_t>> AlternateHost;

class CGlobalInfo : public CResourceLoader {
 public:
  typedef std::map<Jvx::CStringT<char16_t>, CUserProfile*> BossProfileMap;

  CGlobalInfo();
  ~CGlobalInfo() override;

  Jvx::CStringT<char16_t> GetProfileText() const { return m_strProfileText; }
  Jvx::CStringT<char16_t> GetPacInfo() const { return m_strPacText; }
  Jvx::CStringT<char16_t> GetBossSetting() const { return m_strBossSetting; }
  void SetBossSetting(const Jvx::CStringT<char16_t>& strText) { m_strBossSetting = strText; }

  BossProfileMap& GetBossProfileMap() { return m_mapBossProfiles; }
  // The map owns the profile; one it replaces is freed at once.
  void SetBossProfile(const Jvx::CStringT<char16_t>& strHostId, CUserProfile* pProfile);
  // Never null: the own profile for an empty, own or unknown host id.
  CUserProfile* GetUserProfile(const Jvx::CStringT<char16_t>& strHostId);

  void UpdateProfile(const Jvx::CStringT<char16_t>& strProfile);
  void UpdatePacInfo(const Jvx::CStringT<char16_t>& strPac);
  const CPacAccountList* GetPacAccounts() const { return m_pPacAccounts.get(); }

  // The object "userSetting.json" holds, as compact JSON text.
  Jvx::CStringT<char16_t> GetUserConfig() const;

  void SetAlternateHosts(const std::vector<AlternateHost>& vecHosts);
  bool SaveAlternateHosts();

  // The cached file, then the silent refresh (when the client runs).
  void LoadUserSetting();
  void LoadUserSettingFile();
  // False when the file could not be written (the old one is then kept).
  bool SaveUserSettingFile();
  void Uninit();

  int GetProtocolVersion() const;
  bool IsSupportToviRecurrence();
  bool IsOption37Enabled();
  void DisableOption37() { m_bOption37Disabled = true; }
  bool CanScheduleForOthers();

  // The pac refresh behind a wait dialog; whether a pac text is kept afterwards.
  bool StartGet(HWND hWndParent);
  // The profile refresh behind a wait dialog; false when the client could not be used or no
  // profile text is kept.
  bool RefreshUserProfile(HWND hWndParent);

  HMODULE GetResDll();
  void InitDuiResource();

 private:
  Jvx::CStringT<char16_t> m_strProfileText;
  Jvx::CStringT<char16_t> m_strPacText;
  Jvx::CStringT<char16_t> m_strBossSetting;
  CUserProfile m_ownProfile;
  BossProfileMap m_mapBossProfiles;
  ULONG_PTR m_nGdiplusToken = 0;
  std::unique_ptr<CPacAccountList> m_pPacAccounts;
  std::vector<AlternateHost> m_vecAlternateHosts;
  CSilentUpdateUserProfile m_silentUpdate;
  bool m_bOption37Disabled = false;
};

// The one instance, set by its constructor; null before and after.
extern CGlobalInfo* g_pGlobalInfo;

// Fills the list from "alternateHosts.json" ("[]" when missing); a file that is not an array
// leaves it as it was.
void LoadAlternateHostsFromFile(std::vector<AlternateHost>& vecHosts);

// GDI+ version 1 with its background thread and codecs; the token, 0 when it did not start.
ULONG_PTR StartGdiplus();

bool GetPutInvitationAtTheTop();
void SetPutInvitationAtTheTop(bool bOnTop);
