/*
 * Holds the state the plug-in shares: the user's own profile, the profiles of bosses,
 * audio-conference accounts, alternate hosts, and the GDI+ and skin resources. The constructor
 * publishes the object as g_pGlobalInfo and loads the resources; LoadUserSetting then fills it
 * from the cached userSetting.json before a silent update runs. New texts arrive through
 * UpdateProfile and UpdatePacInfo, and Uninit writes them back to the cache. Profile text is
 * filtered before it is kept, and the audio-conference text is sealed for the Windows user before
 * it reaches the file.
 */
#include "scheduler/GlobalInfo.h"

#include <win/gdiplus.h>
#include <windows.h>

#include <cctype>

#include <dui/PaintManager.h>
#include <strbank/strbank.h>

#include <webapp_profile.pb.h>
#include "TickGetUserProfile.h"

#include "common/AtomicFile.h"
#include "common/AutoFunTrace.h"
#include "common/Base64Decode.h"
#include "common/ClientRequests.h"
#include "common/HostInfo.h"
#include "common/JsonText.h"
#include "common/PacAccountList.h"
#include "common/PathApi.h"
#include "common/RegSettings.h"
#include "common/WLog.h"
#include "jvxkit/JvxCryptoCore.h"
#include "jvxkit/JvxStringConvert.h"
#include "scheduler/CoreSeams.h"
#include "scheduler/ProfileJson.h"

using W = Jvx::CStringT<char16_t>;
namespace pb = ::com::vandrel::webapp::proto;

// Set by the constructor and cleared by the destructor, so it is null outside that span and users
// have to check it, as BuildCommitPayload does.
CGlobalInfo* g_pGlobalInfo = nullptr;

namespace {

const char16_t kPluginKey[] = u"SOFTWARE\\Tovi\\OutlookPlugin";

// An empty result means that no path could be formed.
W DataFilePath(const char16_t* szName) {
  char16_t szPath[MAX_PATH] = {0};
  if (GetPluginAppDataPath(szName, szPath) == 0) {
    return W();
  }
  return W(szPath);
}

std::string Utf8(const W& str) {
  return Jvx::A2BT<65001, char16_t, char>(str);
}

// The audio-conference text carries dial-in and access codes: the cache keeps it sealed for the
// user ("pacProtected", base64 of the protected bytes). Older files kept it in the clear ("pac").
const char kPacProtectedMember[] = "pacProtected";
// The same bytes must go into sealing and opening. Changing them makes every audio-conference text
// already in a cache file impossible to open.
const char kPacEntropy[] = "userSetting.pac";

// Subtracting 1 leaves out the terminating zero, so the blob covers the 15 characters. It points
// at static storage and can be returned by value; the const_cast is there because DATA_BLOB has no
// const pointer.
DATA_BLOB EntropyBlob() {
  return DATA_BLOB{static_cast<DWORD>(sizeof kPacEntropy - 1),
                   reinterpret_cast<BYTE*>(const_cast<char*>(kPacEntropy))};
}

// Works on a copy because the blob wants a writable pointer. CRYPTPROTECT_UI_FORBIDDEN makes the
// call fail instead of showing a prompt. strBase64 is written only on success.
bool ProtectText(const std::string& strPlain, std::string& strBase64) {
  std::string plain = strPlain;
  DATA_BLOB in{static_cast<DWORD>(plain.size()), reinterpret_cast<BYTE*>(plain.data())};
  DATA_BLOB entropy = EntropyBlob();
  DATA_BLOB out{};
  if (!CryptProtectData(&in, u"pac", &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
    return false;
  }
  strBase64 = Jvx::crypto::Base64Encode(
      std::string_view(reinterpret_cast<const char*>(out.pbData), out.cbData));
  // Windows allocated this buffer and the caller has to free it, but only after the encoding above
  // has read it.
  LocalFree(out.pbData);
  return true;
}

// The reverse of ProtectText. It fails for broken base64, for data sealed by another user and for
// altered data, and leaves strPlain alone in each case.
bool UnprotectText(const std::string& strBase64, std::string& strPlain) {
  std::string sealed;
  if (!Jvx::crypto::Base64Decode(strBase64, sealed)) {
    return false;
  }
  DATA_BLOB in{static_cast<DWORD>(sealed.size()), reinterpret_cast<BYTE*>(sealed.data())};
  DATA_BLOB entropy = EntropyBlob();
  DATA_BLOB out{};
  if (!CryptUnprotectData(&in, nullptr, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                          &out)) {
    return false;
  }
  // Copied by length, since the opened bytes carry no terminating zero.
  strPlain.assign(reinterpret_cast<const char*>(out.pbData), out.cbData);
  LocalFree(out.pbData);
  return true;
}

// Every member name the profile's readers look up, at any depth (the scheduling server's own
// profile and its boss entries, and the add-in's reading of the same text). The kept and cached
// profile holds these members only: a credential under any other name, now or in a later
// profile, is never kept.
const char* const kReadBackMembers[] = {
    "AIHMMgrNotice",
    "CMCSupportUserType",
    "RegionPolicy",
    "allCountries",
    "allowOrDenyCountry",
    "askQueryPrivilege",
    "attributeId",
    "authBlockList",
    "authDomain",
    "authId",
    "authName",
    "authType",
    "availableDialinCountry",
    "bosses",
    "checked",
    "cmrSettingLink",
    "contactEmail",
    "contactName",
    "countryName",
    "datacenterfromweb",
    "dc",
    "dcCountries",
    "dcList",
    "dcName",
    "defaultAuth",
    "defaultJbhTime",
    "defaultMeetingSummaryTemplateId",
    "defaultRegionCode",
    "defaultSummaryTemplateURL",
    "description",
    "disablePmi",
    "displayName",
    "email",
    "enableIncludeTollFree",
    "enablePSTN",
    "enableThirdPartyAudio",
    "hash",
    "hostId",
    "id",
    "includedTollfree",
    "isEnableNewWaitingRoom",
    "isEnableadditionaldc",
    "isLockMeetingSummaryTemplate",
    "isLockNewWRSubOptions",
    "isLockNewWaitingRoom",
    "isShowUpgradeLink",
    "isSupportAdditionalDc",
    "isSupportAutoMeetingSummary",
    "isSupportJBHPMIWithCMC",
    "isSupportMeetingQueryInPrivateMode",
    "isSupportMeetingSummaryInPrivateMode",
    "isSupportMeetingSummaryTemplate",
    "isSupportNewWaitingRoomJoinFlow",
    "isSupportPMIWithCMC",
    "isTaiWanZH",
    "joinMeetingRegionSetting",
    "maxDaily",
    "maxMonthly",
    "maxOccurrenceLimit",
    "maxWeekly",
    "maximumDialinCountries",
    "maximumDialinCountry",
    "meetingAuths",
    "meetingQueryPrivilegeSettings",
    "meetingSummaryPrivilegeSettings",
    "meetingTemplates",
    "mtValue",
    "name",
    "newWaitingRoomType",
    "ops1",
    "participantsNotice",
    "passwordConsecutiveLength",
    "passwordMinLength",
    "passwordRulesOption",
    "pmi",
    "profileSettingURL",
    "proto",
    "pstnCountryWithDCs",
    "pstnDcWithCountries",
    "publiceventlisturl",
    "regionCodes",
    "regionType",
    "required",
    "roomMeetingId",
    "selectedCountries",
    "selectedRegions",
    "smtp",
    "supportFeatureOptions",
    "templateId",
    "templateLinkWithoutId",
    "templateName",
    "templateOption",
    "templateOption2",
    "templateOption3",
    "templateOption4",
    "templateOption5",
    "templateType",
    "thirdPartyAudio",
    "tips",
    "totalRegionCodes",
    "totalRegionCodesHash",
    "totalRegions",
    "toviDomain",
    "trackingField",
    "trackingFields",
    "trackingValue",
    "trashCanLink",
    "tspAccounts",
    "tspServiceProvider",
    "tspSupportHybirdAudio",
    "upgradeInfo",
    "upgradeLink",
    "use3rdPartyAsDefaultAudio",
    "useRandomPasswordByDefault",
    "userOption",
    "userOption10",
    "userOption2",
    "userOption3",
    "userOption4",
    "userOption5",
    "userOption6",
    "userOption7",
    "userOption8",
    "userOption9",
    "vanityUrl",
    "webUncheckedDCInfos",
    "wrEveryoneAdmitTime",
    "wrExtManuAdmitTime",
    "wrExtManuDomainAdmitTime",
};

// Matches the exact name, case included. Code that starts to read a new profile member must add
// its name to the list: UpdateProfile parses the full text, so the member would seem to work at
// first and then be gone once the profile comes from the cache.
bool IsReadBackMemberName(const std::string& strName) {
  for (const char* szName : kReadBackMembers) {
    if (strName == szName) {
      return true;
    }
  }
  return false;
}

// Removes every member that is not read back, from the value and from every object or array
// inside it; true when one was removed.
bool KeepReadBackMembers(Json::Value& value) {
  bool bChanged = false;
  if (value.isObject()) {
    // getMemberNames returns a copy of the names, so removing members does not disturb the loop.
    for (const std::string& strName : value.getMemberNames()) {
      if (!IsReadBackMemberName(strName)) {
        value.removeMember(strName);
        bChanged = true;
      } else {
        // The recursive call stands on the left of || on purpose. The other way round, the first
        // removal would set bChanged and the remaining members would no longer be visited.
        bChanged = KeepReadBackMembers(value[strName]) || bChanged;
      }
    }
  } else if (value.isArray()) {
    // Elements themselves are never removed, so the array keeps its length and order.
    for (Json::Value& element : value) {
      bChanged = KeepReadBackMembers(element) || bChanged;
    }
  }
  return bChanged;
}

// The credential fields, and every field this schema does not know: what such a field holds
// cannot be told, so it is not kept.
bool ClearSecretFields(pb::UserProfile& message) {
  // Has to be worked out before the fields are cleared, since afterwards there is nothing left to
  // detect. The result decides whether the message is encoded again.
  const bool bHad =
      HasUnknownFields(message) || message.has_credential() || message.has_tovixmpptoken() ||
      message.has_roomtoken() || message.has_roompassword() || message.has_kpgoogleaccesstoken() ||
      message.has_exchangepassword() || message.has_userhostkey() || message.has_ewsaccesstoken() ||
      message.has_krsecretkey() || message.has_officegraphaccesstoken() ||
      message.has_tovikpnstoken() || message.has_e2eetoken();
  message.clear_credential();
  message.clear_tovixmpptoken();
  message.clear_roomtoken();
  message.clear_roompassword();
  message.clear_kpgoogleaccesstoken();
  message.clear_exchangepassword();
  message.clear_userhostkey();
  message.clear_ewsaccesstoken();
  message.clear_krsecretkey();
  message.clear_officegraphaccesstoken();
  message.clear_tovikpnstoken();
  message.clear_e2eetoken();
  ClearUnknownFields(message);
  return bHad;
}

// The profile text as the global state keeps and caches it: the same text when it holds only
// members that are read back, else its JSON again with those alone; the message in "proto"
// without its credential fields and its unknown ones.
W ProfileTextWithoutSecrets(const W& strProfile) {
  Json::Value root;
  if (strProfile.IsEmpty() || !ParseJsonTextW(strProfile, root) || !root.isObject()) {
    return strProfile;
  }
  bool bChanged = KeepReadBackMembers(root);
  // Goes from base64 to bytes to message and back. The encoding back happens only when
  // ClearSecretFields found something, so a message without such fields keeps its exact text.
  if (root.isMember("proto") && root["proto"].isString()) {
    const std::string strBytes = Base64DecodeToBytes(root["proto"].asString());
    pb::UserProfile message;
    if (!strBytes.empty() &&
        ParseMessageFromArray(&message, strBytes.data(), static_cast<int>(strBytes.size())) &&
        ClearSecretFields(message)) {
      root["proto"] = Jvx::crypto::Base64Encode(message.SerializeAsString());
      bChanged = true;
    }
  }
  // Text that was already filtered comes back character for character. UpdateProfile relies on
  // this when it compares a new profile with the one loaded from the cache.
  return bChanged ? WriteCompactJsonW(root) : strProfile;
}

// Asks the client anew on each call. nBit must lie between 0 and 63, as a larger shift is
// undefined; 25 tests the value 0x2000000. nCaps starts at 0, so a call that leaves it untouched
// reads as "not supported".
bool ClientBit(int nBit) {
  uint64_t nCaps = 0;
  GetClientCapabilities(&nCaps);
  return (nCaps >> nBit) & 1u;
}

// The alternate-host file's text, "[]" when there is none.
W ReadAlternateHostsText() {
  const W strPath = DataFilePath(u"alternateHosts.json");
  ETextFileRead result = ETextFileRead::Missing;
  W strText = ReadTextFileToString(strPath.c_str(), &result);
  // Only a missing file counts as an empty list. After any other outcome the text stays as read,
  // so something that is not a list makes SaveAlternateHosts stop instead of writing over the
  // file.
  if (result == ETextFileRead::Missing) {
    strText = u"[]";
  }
  return strText;
}

// A missing member and one that is not a string both give an empty text.
W MemberText(const Json::Value& e, const char* szKey) {
  const Json::Value* p = profilejson::Member(e, szKey);
  if (p && p->isString()) {
    return Jvx::A2BT<65001, char, char16_t>(p->asString());
  }
  return W();
}

}  // namespace

// Returns 0 on failure, which the destructor takes as a sign that there is nothing to shut down.
ULONG_PTR StartGdiplus() {
  CAutoFunTrace trace(u"StartGdiplus");
  Gdiplus::GdiplusStartupInput input;
  input.GdiplusVersion = 1;
  input.DebugEventCallback = nullptr;
  // With the background thread left on, GDI+ needs no output structure, which is why the last
  // argument below can be null. Setting this to TRUE would require one.
  input.SuppressBackgroundThread = FALSE;
  input.SuppressExternalCodecs = FALSE;
  ULONG_PTR nToken = 0;
  if (Gdiplus::GdiplusStartup(&nToken, &input, nullptr) != Gdiplus::Ok) {
    CONSOLE_LOG(0) << u"StartGdiplus GdiplusStartup failed";
    return 0;
  }
  return nToken;
}

// The pointer is published first so that code run by the later steps can already find this object.
// InitDuiResource comes before the string bank, and both get the resource library through
// GetResDll, which loads it on first use.
CGlobalInfo::CGlobalInfo() {
  CAutoFunTrace trace(u"CGlobalInfo::CGlobalInfo");
  g_pGlobalInfo = this;
  m_nGdiplusToken = StartGdiplus();
  InitDuiResource();
  StrbankStartup(GetResDll(), 5000);
  SelectResourceLanguage();
}

CGlobalInfo::~CGlobalInfo() {
  CAutoFunTrace trace(u"CGlobalInfo::~CGlobalInfo");
  // The map holds raw pointers that this object owns, since SetBossProfile took them over.
  for (auto& entry : m_mapBossProfiles) {
    delete entry.second;
  }
  m_mapBossProfiles.clear();
  // The notes host shuts GDI+ down itself after the plug-in is gone.
  if (m_nGdiplusToken != 0 && GetPluginProductType() != 1) {
    Gdiplus::GdiplusShutdown(m_nGdiplusToken);
  }
  m_nGdiplusToken = 0;
  // Cleared only if it still points here, so destroying an older object does not take away a newer
  // one's registration.
  if (g_pGlobalInfo == this) {
    g_pGlobalInfo = nullptr;
  }
}

// Loads on first use. If loading fails, the handle stays null and the next call tries again.
HMODULE CGlobalInfo::GetResDll() {
  CAutoFunTrace trace(u"CGlobalInfo::GetResDll");
  if (!GetModule()) {
    // The global state exists before the host kind is known: always the mail client's library.
    Load(u"koprc.dll");
  }
  return GetModule();
}

void CGlobalInfo::InitDuiResource() {
  CAutoFunTrace trace(u"CGlobalInfo::InitDuiResource");
  // Must come first, because GetInstancePath in the next line works out the folder from this
  // instance.
  DuiLib::CPaintManagerUI::SetInstance(reinterpret_cast<HINSTANCE>(GetCurrentModuleHandle()));
  DuiLib::CPaintManagerUI::SetResourcePath(DuiLib::CPaintManagerUI::GetInstancePath());
  DuiLib::CPaintManagerUI::SetResourceDll(reinterpret_cast<HINSTANCE>(GetResDll()));
}

// Takes ownership of pProfile. A replaced profile is deleted at once, so pointers that
// GetUserProfile gave out for this host are no longer valid; the comparison keeps the same pointer
// passed twice from being deleted while still stored. A null profile leaves an entry that
// GetUserProfile treats as absent.
void CGlobalInfo::SetBossProfile(const W& strHostId, CUserProfile* pProfile) {
  CAutoFunTrace trace(u"CGlobalInfo::SetBossProfile");
  CUserProfile*& pSlot = m_mapBossProfiles[strHostId];
  if (pSlot != pProfile) {
    delete pSlot;
    pSlot = pProfile;
  }
}

// Never returns null: an empty or unknown host id gives the user's own profile, so the caller
// cannot tell from the result that a boss was not found. The object stays owned here.
CUserProfile* CGlobalInfo::GetUserProfile(const W& strHostId) {
  CAutoFunTrace trace(u"CGlobalInfo::GetUserProfile");
  if (strHostId.IsEmpty() || strHostId == m_ownProfile.GetHostId()) {
    return &m_ownProfile;
  }
  const auto it = m_mapBossProfiles.find(strHostId);
  if (it != m_mapBossProfiles.end() && it->second) {
    return it->second;
  }
  return &m_ownProfile;
}

void CGlobalInfo::UpdateProfile(const W& strProfile) {
  CAutoFunTrace trace(u"CGlobalInfo::UpdateProfile");
  const W strKept = ProfileTextWithoutSecrets(strProfile);
  // Both texts must be present and different. The first profile after a start without a cache
  // therefore leaves the accounts alone, and so does an empty new text.
  if (!strKept.IsEmpty() && !m_strProfileText.IsEmpty() && strKept != m_strProfileText) {
    // Another account's profile: its audio-conference accounts are not ours.
    UpdatePacInfo(W());
  }
  m_strProfileText = strKept;
  // Parses the full text, not strKept, so the profile in memory may know more than the text that
  // is cached.
  m_ownProfile.ParseProfileText(strProfile);
}

// Text and parsed list change together: either both are set or both are empty. The old list is
// dropped first and the new one is parsed in a local, so m_pPacAccounts never holds accounts from
// a failed parse.
void CGlobalInfo::UpdatePacInfo(const W& strPac) {
  CAutoFunTrace trace(u"CGlobalInfo::UpdatePacInfo");
  m_pPacAccounts.reset();
  auto pList = std::make_unique<CPacAccountList>();
  if (ParsePacResponse(*pList, strPac)) {
    m_strPacText = strPac;
    m_pPacAccounts = std::move(pList);
  } else {
    m_strPacText.clear();
  }
}

// Both values are JSON text stored as strings, so a reader has to parse the outer object first and
// then each text by itself.
W CGlobalInfo::GetUserConfig() const {
  CAutoFunTrace trace(u"CGlobalInfo::GetUserConfig");
  Json::Value root(Json::objectValue);
  root["pac"] = Utf8(m_strPacText);
  root["profile"] = Utf8(m_strProfileText);
  return WriteCompactJsonW(root);
}

void CGlobalInfo::SetAlternateHosts(const std::vector<AlternateHost>& vecHosts) {
  CAutoFunTrace trace(u"CGlobalInfo::SetAlternateHosts");
  m_vecAlternateHosts = vecHosts;
}

// Merges into the file and never removes entries from it. True means that there were hosts and the
// file held a list, not that something was written: without new hosts the file is left alone, and
// a failed write is only logged.
bool CGlobalInfo::SaveAlternateHosts() {
  CAutoFunTrace trace(u"CGlobalInfo::SaveAlternateHosts");
  if (m_vecAlternateHosts.empty()) {
    return false;
  }
  Json::Value root;
  if (!ParseJsonTextW(ReadAlternateHostsText(), root) || !root.isArray()) {
    CONSOLE_LOG(0) << u"CGlobalInfo::SaveAlternateHosts alternateHosts.json is not a list";
    return false;
  }
  bool bAppended = false;
  for (const AlternateHost& host : m_vecAlternateHosts) {
    bool bKnown = false;
    for (const Json::Value& e : root) {
      // Addresses are compared without regard to case. As root grows with each append, repeats
      // within the vector are caught too: "AB" followed by "ab" is stored once, with the first
      // one's display name.
      if (MemberText(e, "email").CompareNoCase(host.second) == 0) {
        bKnown = true;
        break;
      }
    }
    if (!bKnown) {
      Json::Value entry(Json::objectValue);
      entry["displayName"] = Utf8(host.first);
      entry["email"] = Utf8(host.second);
      root.append(entry);
      bAppended = true;
    }
  }
  if (bAppended) {
    const W strPath = DataFilePath(u"alternateHosts.json");
    if (!WriteFileReplacing(strPath.c_str(), WriteCompactJson(root))) {
      CONSOLE_LOG(0) << u"CGlobalInfo::SaveAlternateHosts could not write alternateHosts.json";
    }
  }
  return true;
}

// Leaves vecHosts as it was when the file does not hold a list. A missing file reads as an empty
// list and therefore clears it.
void LoadAlternateHostsFromFile(std::vector<AlternateHost>& vecHosts) {
  CAutoFunTrace trace(u"LoadAlternateHostsFromFile");
  Json::Value root;
  if (!ParseJsonTextW(ReadAlternateHostsText(), root) || !root.isArray()) {
    return;
  }
  vecHosts.clear();
  for (const Json::Value& e : root) {
    if (!e.isObject()) {
      continue;
    }
    vecHosts.emplace_back(MemberText(e, "displayName"), MemberText(e, "email"));
  }
}

void CGlobalInfo::LoadUserSettingFile() {
  CAutoFunTrace trace(u"CGlobalInfo::LoadUserSettingFile");
  const W strPath = DataFilePath(u"userSetting.json");
  const W strText = ReadTextFileToString(strPath.c_str());
  Json::Value root;
  if (!ParseJsonTextW(strText, root) || !root.isObject()) {
    return;
  }
  if (const Json::Value* p = profilejson::Member(root, "profile"); p && p->isString()) {
    const W strProfile = Jvx::A2BT<65001, char, char16_t>(p->asString());
    // Filtered again on loading, since a file written earlier may hold members that are no longer
    // kept. The parser gets the text as read.
    m_strProfileText = ProfileTextWithoutSecrets(strProfile);
    m_ownProfile.ParseProfileText(strProfile);
  }
  // The sealed member has to be looked at first: SaveUserSettingFile writes an empty "pac" beside
  // it, and preferring that one would lose the accounts. If opening fails, "pac" is not tried and
  // the current accounts stay.
  if (const Json::Value* p = profilejson::Member(root, kPacProtectedMember); p && p->isString()) {
    std::string strPac;
    if (UnprotectText(p->asString(), strPac)) {
      UpdatePacInfo(Jvx::A2BT<65001, char, char16_t>(strPac));
    } else {
      // Sealed for another user or changed: the client's next answer brings the accounts again.
      CONSOLE_LOG(0) << u"CGlobalInfo::LoadUserSettingFile could not open the cached pac text";
    }
  } else if (const Json::Value* q = profilejson::Member(root, "pac"); q && q->isString()) {
    UpdatePacInfo(Jvx::A2BT<65001, char, char16_t>(q->asString()));
  }
}

// True only if the file was written and the audio-conference text, where there is one, was sealed
// into it. False can therefore also mean that the profile was saved without the accounts.
bool CGlobalInfo::SaveUserSettingFile() {
  CAutoFunTrace trace(u"CGlobalInfo::SaveUserSettingFile");
  const W strPath = DataFilePath(u"userSetting.json");
  Json::Value root(Json::objectValue);
  // "pac" stays, empty, for readers of the older form: they wait for the client's accounts.
  root["pac"] = "";
  root["profile"] = Utf8(m_strProfileText);
  bool bPacKept = true;
  if (!m_strPacText.IsEmpty()) {
    std::string strSealed;
    if (ProtectText(Utf8(m_strPacText), strSealed)) {
      root[kPacProtectedMember] = strSealed;
    } else {
      // The profile is written without the accounts, never an older profile left in place:
      // the client's next answer brings the accounts again, as when they cannot be opened.
      CONSOLE_LOG(0) << u"CGlobalInfo::SaveUserSettingFile could not protect the pac text";
      bPacKept = false;
    }
  }
  if (!WriteFileReplacing(strPath.c_str(), WriteCompactJson(root))) {
    CONSOLE_LOG(0) << u"CGlobalInfo::SaveUserSettingFile could not write userSetting.json";
    return false;
  }
  return bPacKept;
}

// Saving comes first, while the state is still whole. The announcer is told to finish before it is
// destroyed, because the pointer is no longer valid after DestroyInstance.
void CGlobalInfo::Uninit() {
  CAutoFunTrace trace(u"CGlobalInfo::Uninit");
  SaveUserSettingFile();
  m_pPacAccounts.reset();
  if (IAccNotifyCenter* pCenter = AccNotifyCenterGetInstance()) {
    pCenter->AccUninitNotification();
  }
  AccNotifyCenterDestroyInstance();
}

// 0 means that the client's generation could not be read, and BuildCommitPayload then returns an
// empty payload.
int CGlobalInfo::GetProtocolVersion() const {
  CAutoFunTrace trace(u"CGlobalInfo::GetProtocolVersion");
  int nGeneration = 0;
  if (GetClientGeneration(&nGeneration) != 0) {
    return 0;
  }
  return nGeneration;
}

// Needs both the profile switch and the client's support. The profile is checked first, so the
// client is examined only when the switch is on.
bool CGlobalInfo::IsSupportToviRecurrence() {
  CAutoFunTrace trace(u"CGlobalInfo::IsSupportToviRecurrence");
  bool bRet = false;
  if (!GetUserProfile(W())->UserOption6Bit23()) {
    CONSOLE_LOG(2)
        << u"[CGlobalInfo::IsSupportToviRecurrence] bSupportRecurrenceSwitchOn is false.";
  } else {
    ClientCapabilities caps;
    caps.Detect();
    // Bit 35 lies above the lower 32 bits, so the word must stay 64 bits wide; 0x800000000 is the
    // value that gives 1.
    bRet = (caps.Word() >> 35) & 1u;
    if (!bRet) {
      CONSOLE_LOG(2)
          << u"[CGlobalInfo::IsSupportToviRecurrence] bClientVersionSupportRecurrence is false";
    }
  }
  CONSOLE_LOG(2) << u"[CGlobalInfo::IsSupportToviRecurrence] bRet:" << bRet;
  return bRet;
}

// All four conditions must hold, and they are tried from left to right. m_bOption37Disabled
// overrides what profile and client allow.
bool CGlobalInfo::IsOption37Enabled() {
  CAutoFunTrace trace(u"CGlobalInfo::IsOption37Enabled");
  return ClientBit(25) && GetUserProfile(W())->UserOption3Bit37() &&
         ClientSupportsScheduleDataCenter() && !m_bOption37Disabled;
}

// Only the success of ParseUserList counts; the parsed users are thrown away. One entry in
// m_mapBossProfiles, even a null one, is enough to make the answer false.
bool CGlobalInfo::CanScheduleForOthers() {
  CAutoFunTrace trace(u"CGlobalInfo::CanScheduleForOthers");
  std::vector<HostInfo> vecUsers;
  return GetUserProfile(W())->ParseUserList(vecUsers) && m_mapBossProfiles.empty() &&
         !ClientSupportsScheduleForList();
}

void CGlobalInfo::LoadUserSetting() {
  CAutoFunTrace trace(u"CGlobalInfo::LoadUserSetting");
  // The file is read before the update starts, so older cached data cannot overwrite what the
  // update brings.
  LoadUserSettingFile();
  m_silentUpdate.Action();
}

bool CGlobalInfo::StartGet(HWND hWndParent) {
  CAutoFunTrace trace(u"CGlobalInfo::StartGet");
  CTickGetUserProfile action;
  action.SetPacOnly(true);
  action.Action(hWndParent);
  // Judged by the text held now, not by how the action ended, so accounts loaded earlier from the
  // cache also count as success.
  return !m_strPacText.IsEmpty();
}

bool CGlobalInfo::RefreshUserProfile(HWND hWndParent) {
  CAutoFunTrace trace(u"CGlobalInfo::RefreshUserProfile");
  CTickGetUserProfile action;
  const int nEnd = action.Action(hWndParent);
  // An end other than kEndFailed is not enough by itself: without any profile text the result is
  // still false. Text kept from an earlier update satisfies the second condition.
  return nEnd != CTickDlg::kEndFailed && !m_strProfileText.IsEmpty();
}

// A value that is missing or cannot be read counts as false, and any number other than 0 as true.
bool GetPutInvitationAtTheTop() {
  CAutoFunTrace trace(u"GetPutInvitationAtTheTop");
  DWORD dwValue = 0;
  if (!RegReadDWORD(HKEY_CURRENT_USER, kPluginKey, u"putInvitationAtTheTop", &dwValue)) {
    return false;
  }
  return dwValue != 0;
}

void SetPutInvitationAtTheTop(bool bOnTop) {
  CAutoFunTrace trace(u"SetPutInvitationAtTheTop");
  RegWriteDWORD(HKEY_CURRENT_USER, kPluginKey, u"putInvitationAtTheTop", bOnTop ? 1 : 0);
}
