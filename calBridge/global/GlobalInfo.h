#pragma once
// The add-in's process-wide state: the mail client's version, the resource library, the loaded
// scheduling server and the user-profile bridge into it, the add-in's copy of the user's profile
// and audio-conference accounts, the boss setting, the time zones, the character filter, the
// address cache and the daily update check.

#include <win/timezone.h>
#include <win/types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "common/PacAccountList.h"
#include "common/ResourceLoader.h"
#include "global/UserProfile.h"
#include "jvxkit/JvxString.h"

namespace calbridge {

class CCharFilter;
class CEx2SmtpCache;
class CToviUserProfileProxy;

// A loaded module and whether this holder frees it.
struct CDLLHandle {
  HMODULE m_hModule = nullptr;
  bool m_bOwns = false;
};

class CGlobalInfo {
 public:
  CGlobalInfo();
  virtual ~CGlobalInfo();
  CGlobalInfo(const CGlobalInfo&) = delete;
  CGlobalInfo& operator=(const CGlobalInfo&) = delete;

  void SetOutlookVersion(const Jvx::CStringT<char16_t>& strVersion);
  Jvx::CStringT<char16_t> GetOutlookVersion() const { return m_strOutlookVersion; }
  HMODULE GetResDll();
  // The user is told once per add-in that its installation is damaged (its resource library
  // cannot be loaded, or lacks what the add-in shows); false when told before.
  bool TellDamagedInstallationOnce();
  const CResourceLoader& GetResourceLoader() const { return m_resLoader; }

  void Init();
  void DataInit();
  void Uninit();
  // The mail client's session ends once: the state goes, then the daily update check runs.
  // Ended again, nothing more happens.
  void EndSession();
  // A window that opens after the end initialises the state again.
  void ResumeSession();
  bool IsSessionEnded() const { return m_bSessionEnded; }
  void LoadUserConfig();
  void UpdatePacInfo(const Jvx::CStringT<char16_t>& strPac);
  bool RefreshUserConfig();
  CPacAccountList* GetPacAccountList() const { return m_pPacAccounts.get(); }
  bool HasPacAccount(int nIndex);

  void LoadBossSetting();
  Jvx::CStringT<char16_t> GetBossHostId() const { return m_strBossHostId; }
  Jvx::CStringT<char16_t> GetBossVanityUrl() const { return m_strBossVanityUrl; }
  bool GetBossUserOption2Flag() const { return m_bBossUserOption2Flag; }
  bool GetBossUserOption3Flag() const { return m_bBossUserOption3Flag; }
  bool GetBossUserOption4Flag() const { return m_bBossUserOption4Flag; }

  CUserProfile* GetUserProfile(const Jvx::CStringT<char16_t>& strHostId);
  bool IsEnableMeetingNoEndTime();
  bool IsAddJoinUrlToLocation(const Jvx::CStringT<char16_t>& strHostId);
  void GetDefaultSetting(const char* szKey, bool& bValue) const;
  bool IsSupportToviRecurrence();
  bool IsClientSupportPreSchedule() const;
  bool IsForcePlaintext() const;
  void PopupError(int nCode) const;
  // The message string of an error code; 0 for a code that shows nothing.
  static UINT ErrorMessageId(int nCode);

  void LoadTimeZones();
  bool FindTimeZone(const Jvx::CStringT<char16_t>& strKeyName,
                    DYNAMIC_TIME_ZONE_INFORMATION& tzi) const;
  size_t GetTimeZoneCount() const { return m_mapTimeZones.size(); }

  void FilterText(Jvx::CStringT<char16_t>& strText);

  // The address cache "ex2smtp.json" of the plug-in's data folder.
  bool StoreEx2Smtp(const Jvx::CStringT<char16_t>& strExchange,
                    const std::vector<Jvx::CStringT<char16_t>>& vecSmtp);
  bool LookupEx2Smtp(const Jvx::CStringT<char16_t>& strExchange,
                     std::vector<Jvx::CStringT<char16_t>>& vecSmtp);

  // The update check.
  bool IsAutoUpdateEnabled() const;
  void CheckForUpdateIfDue();
  void LaunchCheckForUpdateProcess(bool bPrompt, bool bForce);

  // What the add-in has loaded and created, for its own parts and the tests.
  HMODULE GetPlanDeskModule() const { return m_planDesk.m_hModule; }
  CToviUserProfileProxy* GetProfileProxy() const { return m_pProfileProxy; }
  const Jvx::CStringT<char16_t>& GetProfileText() const { return m_strProfileText; }

  // Test seams: the seconds since 1970 that the update check takes as now (null: the system's
  // clock), and the add-in's module file the launcher is looked for beside (empty: this
  // module's own file).
  using NowFunction = int64_t (*)();
  static void SetClockForTesting(NowFunction fnNow);
  void SetModuleFileForTesting(const Jvx::CStringT<char16_t>& strFile) {
    m_strModuleFile = strFile;
  }

 private:
  Jvx::CStringT<char16_t> ModuleFile() const;
  void LoadPlanDesk();
  CEx2SmtpCache* AddressCache();
  void FreePlanDesk();

  Jvx::CStringT<char16_t> m_strOutlookVersion;
  CResourceLoader m_resLoader;
  bool m_bToldDamaged = false;
  Jvx::CStringT<char16_t> m_strProfileText;
  CUserProfile m_userProfile;
  std::unique_ptr<CPacAccountList> m_pPacAccounts;
  CDLLHandle m_planDesk;
  CToviUserProfileProxy* m_pProfileProxy = nullptr;
  std::unique_ptr<CCharFilter> m_pCharFilter;
  Jvx::CStringT<char16_t> m_strBossHostId;
  Jvx::CStringT<char16_t> m_strBossVanityUrl;
  bool m_bBossUserOption2Flag = false;
  bool m_bBossUserOption3Flag = false;
  bool m_bBossUserOption4Flag = false;
  std::map<Jvx::CStringT<char16_t>, DYNAMIC_TIME_ZONE_INFORMATION> m_mapTimeZones;
  // The user configuration's text as last parsed: the same text is not parsed again.
  Jvx::CStringT<char16_t> m_strLastUserConfig;
  // The address cache as read from its file, once.
  std::unique_ptr<CEx2SmtpCache> m_pEx2Smtp;
  Jvx::CStringT<char16_t> m_strModuleFile;
  bool m_bSessionEnded = false;
};

extern CGlobalInfo* g_Global;

// The user's "putInvitationAtTheTop" setting (any value but 0 is true).
bool GetPutInvitationAtTheTop();
// The process's user is an administrator, elevated or not.
bool IsAdministratorUser();

// A null or empty first operand gives a copy of the second.
Jvx::CStringT<char16_t> operator+(const char16_t* szLeft, const Jvx::CStringT<char16_t>& strRight);

// The scheduling server's module file beside the add-in's own module.
Jvx::CStringT<char16_t> PlanDeskPath();

// The seconds since 1970-01-01 00:00 UTC of the system time, taken as the update check takes it.
int64_t CurrentTimeSeconds();
// The launcher's folder for an add-in module file: the file's folder, one trailing "x64"
// element (any letter case) removed.
Jvx::CStringT<char16_t> LauncherFolderOf(const Jvx::CStringT<char16_t>& strModuleFile);

}  // namespace calbridge
