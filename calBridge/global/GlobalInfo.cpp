/*
 * Holds the state that the add-in shares across its windows: the scheduler module, the user
 * profile, the account list, time zones, the text filter and the address cache. Init loads the
 * module and creates the profile object, then DataInit reads the configuration and time zones.
 * Queries about accounts refresh the configuration from the profile object first, and unchanged
 * text is not parsed again. EndSession drops the session's objects but keeps the module, and
 * ResumeSession builds them again.
 */
#include "global/GlobalInfo.h"

#include <win/atl.h>
#include <win/module.h>
#include <win/window.h>

#include "bridge/ToviUserProfileProxy.h"
#include "common/AutoFunTrace.h"
#include "common/ClientRequests.h"
#include "common/DamagedInstall.h"
#include "common/JsonText.h"
#include "common/PathApi.h"
#include "common/RegSettings.h"
#include "common/WLog.h"
#include "global/CharFilter.h"
#include "global/Ex2SmtpCache.h"
#include "global/JsonRead.h"

using W = Jvx::CStringT<char16_t>;

namespace calbridge {

// Null while no global state exists; the users of this pointer test it first.
CGlobalInfo* g_Global = nullptr;

namespace {

constexpr char16_t kPlanDeskFile[] = u"planDesk64.dll";
constexpr DWORD kNoMoreItems = 259;

bool BitOf(int64_t llWord, int nBit) {
  // Shifts an unsigned copy, so a negative word is read as plain bits. Bit 0 is the lowest.
  return (static_cast<uint64_t>(llWord) >> nBit) & 1u;
}

}  // namespace

W operator+(const char16_t* szLeft, const W& strRight) {
  // A null or empty left side gives the right side unchanged.
  if (!szLeft || !*szLeft) {
    return strRight;
  }
  return W(szLeft) + strRight;
}

CGlobalInfo::CGlobalInfo() = default;

CGlobalInfo::~CGlobalInfo() {
  CAutoFunTrace trace(u"CGlobalInfo::~CGlobalInfo");
  if (m_pProfileProxy) {
    // The profile object's code goes with the module below: it is let go of first.
    Uninit();
  }
  m_mapTimeZones.clear();
  m_strBossHostId = W();
  m_strBossVanityUrl = W();
  FreePlanDesk();
}

void CGlobalInfo::SetOutlookVersion(const W& strVersion) {
  CAutoFunTrace trace(u"CGlobalInfo::SetOutlookVersion");
  m_strOutlookVersion = strVersion;
}

HMODULE CGlobalInfo::GetResDll() {
  CAutoFunTrace trace(u"CGlobalInfo::GetResDll");
  m_resLoader.Load(u"koprc.dll");
  return m_resLoader.GetModule();
}

bool CGlobalInfo::TellDamagedInstallationOnce() {
  CAutoFunTrace trace(u"CGlobalInfo::TellDamagedInstallationOnce");
  if (m_bToldDamaged) {
    return false;
  }
  // Set before the message is shown: a message box handles window messages, and a call arriving
  // meanwhile must not open a second one.
  m_bToldDamaged = true;
  TellDamagedInstallation(GetActiveWindow());
  return true;
}

W CGlobalInfo::ModuleFile() const {
  CAutoFunTrace trace(u"CGlobalInfo::ModuleFile");
  // A path already stored takes precedence over asking the system.
  if (!m_strModuleFile.IsEmpty()) {
    return m_strModuleFile;
  }
  char16_t szModule[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameW(GetCurrentModuleHandle(), szModule, MAX_PATH);
  // A result equal to the buffer size means the path was cut off. An empty path is returned rather
  // than a wrong one.
  if (n == 0 || n >= MAX_PATH) {
    return W();
  }
  return W(szModule);
}

void CGlobalInfo::FreePlanDesk() {
  CAutoFunTrace trace(u"CGlobalInfo::FreePlanDesk");
  // A module that is not owned is just forgotten. Clearing both fields makes a second call do
  // nothing.
  if (m_planDesk.m_bOwns && m_planDesk.m_hModule) {
    FreeLibrary(m_planDesk.m_hModule);
  }
  m_planDesk.m_hModule = nullptr;
  m_planDesk.m_bOwns = false;
}

W PlanDeskPath() {
  char16_t szModule[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameW(GetCurrentModuleHandle(), szModule, MAX_PATH);
  W strPath = n > 0 && n < MAX_PATH ? W(szModule) : W();
  CPathApi::RemoveFileSpec(strPath);
  return PathJoin(strPath, W(kPlanDeskFile));
}

void CGlobalInfo::LoadPlanDesk() {
  CAutoFunTrace trace(u"CGlobalInfo::LoadPlanDesk");
  // The scheduling server is installed beside the add-in's own module; it is not checked here,
  // since it is never downloaded apart from the add-in.
  const W strPath = PlanDeskPath();
  // Each further attempt changes the search rules for the DLLs that the module depends on, and
  // runs only if the ones before it failed.
  HMODULE h = LoadLibraryW(strPath.c_str());
  if (!h) {
    h = LoadLibraryExW(strPath.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  }
  if (!h) {
    h = LoadLibraryExW(strPath.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR);
  }
  if (!h) {
    h = LoadLibraryExW(strPath.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  }
  if (!h) {
    CONSOLE_LOG(0) << u"CGlobalInfo::Init failed to load " << strPath;
  }
  // May be null. Init then tries to load again the next time it runs, and FreePlanDesk tests the
  // handle before freeing it.
  m_planDesk.m_hModule = h;
  m_planDesk.m_bOwns = true;
}

void CGlobalInfo::Init() {
  CAutoFunTrace trace(u"CGlobalInfo::Init");
  m_bSessionEnded = false;
  // A connector loaded again initialises again with a new profile object. The module stays:
  // the explorers' instant-meeting objects and the items' schedulers made from it live on.
  if (m_pProfileProxy) {
    // The old profile object is shut down before its reference is given up and before its
    // successor is made.
    m_pProfileProxy->Uninit();
    static_cast<IToviUserProfileProxy*>(m_pProfileProxy)->Release();
    m_pProfileProxy = nullptr;
  }
  if (!m_planDesk.m_hModule) {
    LoadPlanDesk();
  }
  jvxwin::CComObject<CToviUserProfileProxy>* pProxy = nullptr;
  if (FAILED(jvxwin::CComObject<CToviUserProfileProxy>::CreateInstance(&pProxy)) || !pProxy) {
    CONSOLE_LOG(0) << u"Init CToviUserProfileProxy failed.";
    return;
  }
  // The member is a raw pointer, so this reference is taken by hand. Init, on a repeated run, and
  // Uninit give it back.
  pProxy->AddRef();
  m_pProfileProxy = pProxy;
  m_pProfileProxy->Init();
  // Reached only when the profile object was made; without a filter FilterText leaves its text
  // alone.
  m_pCharFilter = std::make_unique<CCharFilter>(&m_resLoader);
}

// Belongs after Init, because the configuration comes from the profile object that Init makes.
void CGlobalInfo::DataInit() {
  CAutoFunTrace trace(u"CGlobalInfo::DataInit");
  LoadUserConfig();
  LoadTimeZones();
}

void CGlobalInfo::Uninit() {
  CAutoFunTrace trace(u"CGlobalInfo::Uninit");
  m_pPacAccounts.reset();
  if (m_pProfileProxy) {
    m_pProfileProxy->Uninit();
    static_cast<IToviUserProfileProxy*>(m_pProfileProxy)->Release();
    m_pProfileProxy = nullptr;
  }
  m_pCharFilter.reset();
  // Forgetting the last text matters because the account list was dropped above. With the old text
  // remembered, LoadUserConfig would return early after a resume and the list would stay empty.
  m_strLastUserConfig = W();
}

void CGlobalInfo::EndSession() {
  CAutoFunTrace trace(u"CGlobalInfo::EndSession");
  if (m_bSessionEnded) {
    return;
  }
  // Set first, so a repeated call returns at once; Init clears it again.
  m_bSessionEnded = true;
  Uninit();
  CheckForUpdateIfDue();
}

void CGlobalInfo::ResumeSession() {
  CAutoFunTrace trace(u"CGlobalInfo::ResumeSession");
  if (!m_bSessionEnded) {
    return;
  }
  Init();
  DataInit();
}

void CGlobalInfo::LoadUserConfig() {
  CAutoFunTrace trace(u"CGlobalInfo::LoadUserConfig");
  if (!m_pProfileProxy) {
    return;
  }
  const W strConfig = m_pProfileProxy->GetUserConfig();
  // Every ribbon visibility query lands here: the same text gives the same answers.
  if (strConfig.IsEmpty() || strConfig == m_strLastUserConfig) {
    return;
  }
  Json::Value root;
  if (!ParseJsonTextW(strConfig, root)) {
    return;
  }
  // Remembered only after a successful parse, so text that does not parse is tried again at the
  // next query.
  m_strLastUserConfig = strConfig;
  W strProfile;
  if (json::ReadText(root, "profile", strProfile)) {
    m_strProfileText = strProfile;
    m_userProfile.ParseProfileText(m_strProfileText);
  }
  W strPac;
  if (json::ReadText(root, "pac", strPac)) {
    UpdatePacInfo(strPac);
  }
}

void CGlobalInfo::UpdatePacInfo(const W& strPac) {
  CAutoFunTrace trace(u"CGlobalInfo::UpdatePacInfo");
  // The same source text keeps the existing list, and with it any pointers into it.
  if (m_pPacAccounts && m_pPacAccounts->GetSource() == strPac) {
    return;
  }
  // The old list goes before the new text is parsed, so a response that does not parse leaves no
  // accounts rather than outdated ones.
  m_pPacAccounts.reset();
  auto pList = std::make_unique<CPacAccountList>();
  if (ParsePacResponse(*pList, strPac)) {
    m_pPacAccounts = std::move(pList);
  }
}

// True means that StartGet succeeded; it does not tell whether the configuration text could be
// parsed.
bool CGlobalInfo::RefreshUserConfig() {
  CAutoFunTrace trace(u"CGlobalInfo::RefreshUserConfig");
  if (!m_pProfileProxy) {
    return false;
  }
  if (!m_pProfileProxy->StartGet(false)) {
    return false;
  }
  LoadUserConfig();
  return true;
}

bool CGlobalInfo::HasPacAccount(int nIndex) {
  CAutoFunTrace trace(u"CGlobalInfo::HasPacAccount");
  LoadUserConfig();
  // An account counts as present when its invitation text is not empty.
  return m_pPacAccounts && !m_pPacAccounts->GetInvitationText(nIndex).IsEmpty();
}

void CGlobalInfo::LoadBossSetting() {
  CAutoFunTrace trace(u"CGlobalInfo::LoadBossSetting");
  if (!m_pProfileProxy) {
    return;
  }
  Json::Value root;
  if (!ParseJsonTextW(m_pProfileProxy->GetBossSetting(), root)) {
    return;
  }
  const Json::Value* pBosses = json::ReadArray(root, "bosses");
  if (!pBosses) {
    return;
  }
  // The entries share one set of members, so with several of them the last one that has a given
  // value decides it.
  for (const Json::Value& boss : *pBosses) {
    json::ReadText(boss, "vanityUrl", m_strBossVanityUrl);
    int64_t llWord = 0;
    if (json::ReadInt64(boss, "userOption2", llWord)) {
      // Inverted: a word with bit 32 set, such as 0x100000000, gives false, and 0 gives true.
      // Option 3 is inverted in the same way, while option 4 takes its bit directly. A missing
      // word leaves the flag unchanged.
      m_bBossUserOption2Flag = !BitOf(llWord, 32);
    }
    if (json::ReadInt64(boss, "userOption3", llWord)) {
      m_bBossUserOption3Flag = !BitOf(llWord, 14);
    }
    if (json::ReadInt64(boss, "userOption4", llWord)) {
      m_bBossUserOption4Flag = BitOf(llWord, 18);
    }
    json::ReadText(boss, "hostId", m_strBossHostId);
  }
}

CUserProfile* CGlobalInfo::GetUserProfile(const W& strHostId) {
  CAutoFunTrace trace(u"CGlobalInfo::GetUserProfile");
  // There is one profile object for all hosts. The returned pointer stays the same, and the next
  // call with another host id changes what it answers, so it should be used at once.
  m_userProfile.SetHostId(strHostId);
  return &m_userProfile;
}

bool CGlobalInfo::IsEnableMeetingNoEndTime() {
  CAutoFunTrace trace(u"CGlobalInfo::IsEnableMeetingNoEndTime");
  return GetUserProfile(W())->IsEnableMeetingNoEndTime();
}

bool CGlobalInfo::IsAddJoinUrlToLocation(const W& strHostId) {
  CAutoFunTrace trace(u"CGlobalInfo::IsAddJoinUrlToLocation");
  LoadUserConfig();
  CUserProfile* pProfile = GetUserProfile(strHostId);
  const bool bProfileValue = pProfile->GetUserOption3Flag();
  // With this flag set the profile's value is final. Otherwise defaultSetting.json may override
  // it, and the profile's value remains if the file has no usable entry.
  if (pProfile->GetUserOption4Flag()) {
    return bProfileValue;
  }
  bool bValue = bProfileValue;
  GetDefaultSetting("addJoinUrlToLocation", bValue);
  return bValue;
}

// bValue goes in as the default and changes only when the key holds a usable value. A missing
// path, a damaged file or an absent key leaves it alone.
void CGlobalInfo::GetDefaultSetting(const char* szKey, bool& bValue) const {
  CAutoFunTrace trace(u"CGlobalInfo::GetDefaultSetting");
  char16_t szPath[MAX_PATH] = {};
  if (!szKey || GetPluginAppDataPath(u"defaultSetting.json", szPath) == 0) {
    return;
  }
  Json::Value root;
  if (!ParseJsonTextW(ReadTextFileToString(szPath), root)) {
    return;
  }
  const Json::Value* p = json::Member(root, szKey);
  // A boolean, number or null converts as jsoncpp converts it; any other type keeps the default.
  if (p && (p->isBool() || p->isNumeric() || p->isNull())) {
    // Null and 0 become false, other numbers true; a text such as "true" was already excluded
    // above.
    bValue = p->asBool();
  }
}

bool CGlobalInfo::IsSupportToviRecurrence() {
  CAutoFunTrace trace(u"CGlobalInfo::IsSupportToviRecurrence");
  bool bRet = false;
  // Both the profile's switch and the installed client must allow recurrence. The client is
  // examined only when the switch is on.
  if (!GetUserProfile(W())->IsSupportRecurrenceSwitchOn()) {
    CONSOLE_LOG(2)
        << u"[CGlobalInfo::IsSupportToviRecurrence] bSupportRecurrenceSwitchOn is false.";
  } else {
    ClientCapabilities caps;
    caps.Detect();
    bRet = BitOf(static_cast<int64_t>(caps.Word()), 35);
    if (!bRet) {
      CONSOLE_LOG(2)
          << u"[CGlobalInfo::IsSupportToviRecurrence] bClientVersionSupportRecurrence is false";
    }
  }
  CONSOLE_LOG(2) << u"[CGlobalInfo::IsSupportToviRecurrence] bRet:" << bRet;
  return bRet;
}

bool CGlobalInfo::IsClientSupportPreSchedule() const {
  CAutoFunTrace trace(u"CGlobalInfo::IsClientSupportPreSchedule");
  ClientCapabilities caps;
  caps.Detect();
  // Depends on the client's capability word alone; no profile setting is consulted.
  return BitOf(static_cast<int64_t>(caps.Word()), 44);
}

bool CGlobalInfo::IsForcePlaintext() const {
  CAutoFunTrace trace(u"CGlobalInfo::IsForcePlaintext");
  DWORD dwValue = 0;
  RegReadDWORDAnyView(HKEY_LOCAL_MACHINE, PluginRegistryKey(), u"forcePlaintext", &dwValue);
  // Any value other than 0 turns it on, and dwValue starts at 0, which means off.
  const bool bForce = dwValue != 0;
  CONSOLE_LOG(2) << (bForce ? u"force invite with plain text" : u"invite as Outlook supported");
  return bForce;
}

// Maps a code to the string resource with its message; 0 means there is none. The ids do not
// follow the order of the codes: 7 gives 5208 and 9 gives 5207.
UINT CGlobalInfo::ErrorMessageId(int nCode) {
  switch (nCode) {
    case 1:
      return 5107;
    case 2:
      return 5105;
    case 3:
      return 5106;
    case 4:
      return 5108;
    case 6:
      return 5112;
    case 7:
      return 5208;
    case 9:
      return 5207;
    case 8:
      return 5306;
    case 10:
      return 5327;
    case 777:
      return 5104;
    case 999:
      return 5109;
    case 3001:
      return 5110;
    case 5003:
    case 100006000:
      return 5119;
    default:
      return 0;
  }
}

void CGlobalInfo::PopupError(int nCode) const {
  CAutoFunTrace trace(u"CGlobalInfo::PopupError");
  if (nCode == 0) {
    return;
  }
  const UINT nId = ErrorMessageId(nCode);
  // An unknown code still opens the box, with the caption and an empty text. Only code 0 shows
  // nothing.
  const W strText = nId ? m_resLoader.GetString(nId) : W();
  const W strCaption = m_resLoader.GetString(5101);
  MessageBoxW(GetActiveWindow(), strText.c_str(), strCaption.c_str(), MB_OK);
}

void CGlobalInfo::LoadTimeZones() {
  CAutoFunTrace trace(u"CGlobalInfo::LoadTimeZones");
  // The zones are read once and kept, also across EndSession and ResumeSession.
  if (!m_mapTimeZones.empty()) {
    return;
  }
  for (DWORD dwIndex = 0;; ++dwIndex) {
    DYNAMIC_TIME_ZONE_INFORMATION tzi{};
    const DWORD dwResult = EnumDynamicTimeZoneInformation(dwIndex, &tzi);
    if (dwResult == kNoMoreItems) {
      break;
    }
    // An index that fails for another reason is skipped, and the enumeration goes on to the next
    // one.
    if (dwResult != 0) {
      continue;
    }
    // Forces an end to the name, which is read below as a terminated string.
    tzi.TimeZoneKeyName[std::size(tzi.TimeZoneKeyName) - 1] = 0;
    // emplace keeps the first entry if a key name occurs twice.
    m_mapTimeZones.emplace(W(tzi.TimeZoneKeyName), tzi);
  }
}

bool CGlobalInfo::FindTimeZone(const W& strKeyName, DYNAMIC_TIME_ZONE_INFORMATION& tzi) const {
  CAutoFunTrace trace(u"CGlobalInfo::FindTimeZone");
  const auto it = m_mapTimeZones.find(strKeyName);
  // An unknown name leaves tzi as the caller passed it.
  if (it == m_mapTimeZones.end()) {
    return false;
  }
  tzi = it->second;
  return true;
}

void CGlobalInfo::FilterText(W& strText) {
  CAutoFunTrace trace(u"CGlobalInfo::FilterText");
  if (m_pCharFilter) {
    m_pCharFilter->Filter(strText);
  }
}

CEx2SmtpCache* CGlobalInfo::AddressCache() {
  CAutoFunTrace trace(u"CGlobalInfo::AddressCache");
  // Created on first use. If the path cannot be built, nothing is stored and the next call tries
  // again, while StoreEx2Smtp and LookupEx2Smtp answer false.
  if (!m_pEx2Smtp) {
    char16_t szPath[MAX_PATH] = {};
    if (GetPluginAppDataPath(u"ex2smtp.json", szPath) == 0) {
      return nullptr;
    }
    m_pEx2Smtp = std::make_unique<CEx2SmtpCache>(W(szPath));
  }
  return m_pEx2Smtp.get();
}

bool CGlobalInfo::StoreEx2Smtp(const W& strExchange, const std::vector<W>& vecSmtp) {
  CAutoFunTrace trace(u"CGlobalInfo::StoreEx2Smtp");
  CEx2SmtpCache* pCache = AddressCache();
  return pCache && pCache->Store(strExchange, vecSmtp);
}

bool CGlobalInfo::LookupEx2Smtp(const W& strExchange, std::vector<W>& vecSmtp) {
  CAutoFunTrace trace(u"CGlobalInfo::LookupEx2Smtp");
  CEx2SmtpCache* pCache = AddressCache();
  return pCache && pCache->Lookup(strExchange, vecSmtp);
}

// Read from the registry at each call, so a changed value takes effect without a restart.
bool GetPutInvitationAtTheTop() {
  CAutoFunTrace trace(u"GetPutInvitationAtTheTop");
  DWORD dwValue = 0;
  RegReadDWORD(HKEY_CURRENT_USER, PluginRegistryKey(), u"putInvitationAtTheTop", &dwValue);
  return dwValue != 0;
}

}  // namespace calbridge
