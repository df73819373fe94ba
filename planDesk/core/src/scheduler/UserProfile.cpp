/*
 * Builds one user's meeting settings from a profile text: a JSON object whose "proto" key can hold
 * a base64 protobuf message with further settings. Parse applies the JSON keys first and then lays
 * the message over them. The same class serves the users one may schedule for: ParseProfileJson
 * seeds the object from the signed-in user's profile and then applies the keys of that user's JSON
 * entry. Numbered option words sit in m_llUserOption, shifted by one, so userOption is word 0 and
 * userOption10 is word 9. The list of bosses is kept as JSON text and parsed again on each call of
 * ParseUserList or LookupUsersByEmail.
 */
#include "scheduler/UserProfile.h"

#include <webapp_profile.pb.h>

#include <win/nls.h>

#include <algorithm>

#include "common/AutoFunTrace.h"
#include "common/Base64Decode.h"
#include "common/ClientRequests.h"
#include "common/HostInfo.h"
#include "common/JsonText.h"
#include "common/NextToken.h"
#include "common/ServiceUrl.h"
#include "common/WLog.h"
#include "jvxkit/JvxNumberText.h"
#include "jvxkit/JvxStringConvert.h"
#include "scheduler/GlobalInfo.h"
#include "scheduler/ProfileJson.h"

namespace pb = ::com::vandrel::webapp::proto;
using namespace profilejson;
using W = CProfileText;

namespace {

// 65001 is the UTF-8 code page: narrow texts from the JSON and the message are taken as UTF-8 and
// kept as UTF-16.
W WideOf(const std::string& s) {
  return Jvx::A2BT<65001, char, char16_t>(s);
}

// nBit must lie in 0 to 63, as a wider shift of the 64-bit word is undefined. The word starts at
// 0, so a capability that is not reported reads as absent.
bool ClientHasCapability(int nBit) {
  uint64_t nCaps = 0;
  GetClientCapabilities(&nCaps);
  return (nCaps >> nBit) & 1u;
}

// The signed-in user's profile, or null without a global state.
CUserProfile* OwnProfile() {
  return g_pGlobalInfo ? g_pGlobalInfo->GetUserProfile(W()) : nullptr;
}

// Only the first colon splits: "a:b:c" gives the pair "a" and "b:c". A text without a colon adds
// nothing, while ":b" adds a pair with an empty first half.
void SplitAtFirstColon(const W& strText, std::vector<StringPair>& vec) {
  const size_t nColon = strText.find(u':');
  if (nColon == W::npos) {
    return;
  }
  vec.emplace_back(W(strText.substr(0, nColon)), W(strText.substr(nColon + 1)));
}

// Appends to vec without emptying it, so the caller has to pass a list that is ready to be filled.
// A missing or non-array "trackingFields" adds nothing.
void ReadTrackingFieldsJson(const Json::Value& user, std::vector<TrackingField>& vec) {
  const Json::Value* p = Member(user, "trackingFields");
  if (!p || !p->isArray()) {
    return;
  }
  for (const Json::Value& e : *p) {
    // All five keys must be present or the whole entry is dropped; a field with only some of its
    // parts is not added.
    if (!Member(e, "id") || !Member(e, "mtValue") || !Member(e, "required") ||
        !Member(e, "trackingField") || !Member(e, "trackingValue")) {
      continue;
    }
    TrackingField field;
    ReadText(e, "id", field.id);
    ReadText(e, "mtValue", field.mtValue);
    ReadBool(e, "required", field.required);
    ReadText(e, "trackingField", field.trackField);
    ReadText(e, "trackingValue", field.trackValue);
    vec.push_back(field);
  }
}

}  // namespace

// Empties the four fields that LookupUsersByEmail fills, so that a search without a match does not
// leave the previous user's details behind.
void ClearScheduleForUser(HostInfo& host) {
  CAutoFunTrace trace(u"ClearScheduleForUser");
  host.hostId.clear();
  host.email.clear();
  host.displayName.clear();
  host.pmi.clear();
}

CUserProfile::CUserProfile() {
  CAutoFunTrace trace(u"CUserProfile::CUserProfile");
  Reset();
}

CUserProfile::~CUserProfile() {
  CAutoFunTrace trace(u"CUserProfile::~CUserProfile");
}

// Puts back the defaults that hold when a text lacks a key. ParseSettingJson calls it before it
// reads anything. Members not set here, such as the email, the host id and the occurrence limits,
// are outside its reach, so a new member that must not outlive a second parse needs a line here.
void CUserProfile::Reset() {
  CAutoFunTrace trace(u"CUserProfile::Reset");
  m_nDefaultAudioType = 2;
  m_bEnableThirdPartyAudio = false;
  m_bUse3rdPartyAsDefaultAudio = false;
  m_bUseRandomPasswordByDefault = false;
  m_strThirdPartyAudio.clear();
  m_strPmi.clear();
  m_strBossesText.Clear();
  m_llTspAccountCount = 0;
  m_bIsTaiWanZH = true;
  m_llPasswordRulesOption = 0;
  m_nPasswordMinLength = 0;
  m_nPasswordConsecutiveLength = 0;
  std::fill(std::begin(m_llUserOption), std::end(m_llUserOption), 0);
  m_nCMCSupportUserType = 0;
  m_bIsSupportPMIWithCMC = false;
  m_bIsSupportJBHPMIWithCMC = false;
  m_nDefaultJbhTime = 5;
  m_strTemplateLinkWithoutId.clear();
  m_strToviDomain.clear();
  m_strDefaultMeetingSummaryTemplateId.clear();
  m_strDefaultSummaryTemplateURL.clear();
  // In these pairs the first half tells whether the JSON gave a value and the second half is that
  // value. With first at false the getters fall back on a bit of the option words.
  m_isSupportMeetingSummaryTemplate = {false, false};
  m_isLockMeetingSummaryTemplate = {false, false};
  m_isSupportAutoMeetingSummary = {false, false};
  m_bAccountTypeIs4 = false;
  m_bIsSupportNewWaitingRoomJoinFlow = false;
  m_bIsLockNewWaitingRoom = false;
  m_bIsLockNewWRSubOptions = false;
  m_bIsEnableNewWaitingRoom = false;
  m_nNewWaitingRoomType = 0;
  m_nWrEveryoneAdmitTime = 0;
  m_nWrExtManuAdmitTime = 0;
  m_nWrExtManuDomainAdmitTime = 0;
  // A user counts as paid until a message with value10 says otherwise.
  m_bPaidUser = true;
}

// Works on an unsigned copy so that bit 63 can be shifted and masked without touching a sign. With
// word value 4, switching bit 0 on gives 5, and switching bit 2 off gives 0. Neither index is
// checked: nBit must be 0 to 63 and nWord must lie within the array.
void CUserProfile::SetBit(int nWord, int nBit, bool bOn) {
  const uint64_t nMask = uint64_t{1} << nBit;
  uint64_t nValue = static_cast<uint64_t>(m_llUserOption[nWord]);
  nValue = bOn ? (nValue | nMask) : (nValue & ~nMask);
  m_llUserOption[nWord] = static_cast<int64_t>(nValue);
}

// Copies the bit in both directions: a 0 in llFrom clears the bit here, it does not leave it
// alone. The other 63 bits of the word keep their values.
void CUserProfile::CopyBit(int nWord, int nBit, int64_t llFrom) {
  SetBit(nWord, nBit, (static_cast<uint64_t>(llFrom) >> nBit) & 1u);
}

// Type 3 needs both third-party flags. They are tested here as well as in ParseSettingJson because
// ParserCommonProfile can change them for a schedule-for user without ParseSettingJson running.
int32_t CUserProfile::GetDefaultAudioType() const {
  CAutoFunTrace trace(u"CUserProfile::GetDefaultAudioType");
  if (m_bEnableThirdPartyAudio && m_bUse3rdPartyAsDefaultAudio) {
    return 3;
  }
  return m_nDefaultAudioType;
}

// The copy is skipped when the caller passes the very vector this profile holds. The result is
// true for an empty list too, so it says nothing about whether there are fields.
bool CUserProfile::GetTrackingFields(std::vector<TrackingField>& vecFields) const {
  CAutoFunTrace trace(u"CUserProfile::GetTrackingFields");
  if (&vecFields != &*m_vecTrackingFields) {
    vecFields = *m_vecTrackingFields;
  }
  return true;
}

// Returns a copy in the map's key order; later parses do not change a list already handed out.
std::vector<StringPair> CUserProfile::GetKeyValOptions() const {
  CAutoFunTrace trace(u"CUserProfile::GetKeyValOptions");
  return std::vector<StringPair>(m_mapKeyValOptions->begin(), m_mapKeyValOptions->end());
}

// Returns a second profile whose first five option words come from the template with this id. It
// is created on the first call and then reused, so the pointer belongs to this profile, must not
// be deleted by the caller, and shows other words after a call with another id. The result is not
// null even when no template matches.
CUserProfile* CUserProfile::GetTemplateProfile(const W& strTemplateId) {
  CAutoFunTrace trace(u"CUserProfile::GetTemplateProfile");
  if (!m_pTemplateProfile) {
    m_pTemplateProfile.reset(new CUserProfile);
  }
  for (const MeetingTemplateInfo& info : *m_vecMeetingTemplates) {
    if (info.templateId == strTemplateId) {
      // Only the words 0 to 4 are taken from the template; the template profile's other settings
      // are not filled from this one.
      m_pTemplateProfile->m_llUserOption[0] = info.templateOption;
      m_pTemplateProfile->m_llUserOption[1] = info.templateOption2;
      m_pTemplateProfile->m_llUserOption[2] = info.templateOption3;
      m_pTemplateProfile->m_llUserOption[3] = info.templateOption4;
      m_pTemplateProfile->m_llUserOption[4] = info.templateOption5;
      break;
    }
  }
  return m_pTemplateProfile.get();
}

// An explicit JSON value wins over the option bit: the pair {true, false} answers false even with
// bit 59 of userOption8 set. Only without a JSON value does that bit decide.
bool CUserProfile::IsSupportMeetingSummaryTemplate() const {
  CAutoFunTrace trace(u"CUserProfile::IsSupportMeetingSummaryTemplate");
  return m_isSupportMeetingSummaryTemplate.first ? m_isSupportMeetingSummaryTemplate.second
                                                 : Bit(7, 59);
}

// Same rule as for the support flag, with the neighbouring bit 60 of userOption8 as the fallback.
bool CUserProfile::IsLockMeetingSummaryTemplate() const {
  CAutoFunTrace trace(u"CUserProfile::IsLockMeetingSummaryTemplate");
  return m_isLockMeetingSummaryTemplate.first ? m_isLockMeetingSummaryTemplate.second : Bit(7, 60);
}

// Falls back on bit 19 of word 6, which is userOption7, when the JSON gave no boolean.
bool CUserProfile::IsSupportAutoMeetingSummary() const {
  CAutoFunTrace trace(u"CUserProfile::IsSupportAutoMeetingSummary");
  return m_isSupportAutoMeetingSummary.first ? m_isSupportAutoMeetingSummary.second : Bit(6, 19);
}

// Both sides must agree: the client has to report capability bit 46 and the profile has to carry
// the flag. The capability is asked on each call, so the stored flag alone does not tell the
// answer. IsSupportJBHPMIWithCMC follows the same rule.
bool CUserProfile::IsSupportPMIWithCMC() const {
  CAutoFunTrace trace(u"CUserProfile::IsSupportPMIWithCMC");
  return ClientHasCapability(46) && m_bIsSupportPMIWithCMC;
}

bool CUserProfile::IsSupportJBHPMIWithCMC() const {
  CAutoFunTrace trace(u"CUserProfile::IsSupportJBHPMIWithCMC");
  return ClientHasCapability(46) && m_bIsSupportJBHPMIWithCMC;
}

// Tests the "ops1" entry that ParsePB puts into the map; without one the answer is false. A value
// of 8192 has bit 13 set and gives true, 8191 gives false.
bool CUserProfile::IsOps1Bit13Set() const {
  CAutoFunTrace trace(u"CUserProfile::IsOps1Bit13Set");
  const auto it = m_mapFeaturesControlOptions->find("ops1");
  if (it == m_mapFeaturesControlOptions->end()) {
    return false;
  }
  return (static_cast<uint32_t>(it->second) >> 13) & 1u;
}

// ---- JSON ----

bool CUserProfile::Parse(const W& strProfile) {
  // Both halves run whatever the other gives, and the result is true only if both succeed. A text
  // without "proto" therefore returns false although its JSON settings have been applied, so false
  // does not mean that the profile is unchanged.
  CAutoFunTrace trace(u"CUserProfile::Parse");
  m_strProfileText.Set(strProfile);
  // Has to come before ParsePB: it calls Reset, which would wipe the option words and the paid
  // flag read from the message.
  const bool bJson = ParseSettingJson(strProfile);
  bool bProto = false;
  const W strProto = GetProtoText(strProfile);
  if (!strProto.IsEmpty()) {
    bProto = ParsePB(strProto);
  }
  return bJson && bProto;
}

// An empty result covers empty input, a text that does not parse and a missing "proto" key alike;
// Parse then skips the message.
W CUserProfile::GetProtoText(const W& strProfile) const {
  CAutoFunTrace trace(u"CUserProfile::GetProtoText");
  Json::Value root;
  if (strProfile.IsEmpty() || !ParseJsonTextW(strProfile, root)) {
    return W();
  }
  const Json::Value* p = Member(root, "proto");
  W strProto;
  if (p) {
    AsText(*p, strProto);
  }
  return strProto;
}

// Applies the JSON half. False means the text was empty, did not parse or was not an object. Once
// past those checks the result is true, whichever keys are missing.
bool CUserProfile::ParseSettingJson(const W& strProfile) {
  CAutoFunTrace trace(u"CUserProfile::ParseSettingJson");
  Json::Value root;
  if (strProfile.IsEmpty() || !ParseJsonTextW(strProfile, root)) {
    return false;
  }
  if (!root.isObject()) {
    // A profile is one object; anything else (a bare message text among them) is not one.
    CONSOLE_LOG(0) << u"CUserProfile::ParseSettingJson: the profile text is not a JSON object";
    return false;
  }
  // Runs only after the text has proved to be an object, so a bad text leaves the earlier settings
  // standing.
  Reset();
  ParserCommonProfile(root);
  // Must follow ParserCommonProfile, which reads both flags. Without them the type stays at the 2
  // that Reset gave it.
  if (m_bEnableThirdPartyAudio && m_bUse3rdPartyAsDefaultAudio) {
    m_nDefaultAudioType = 3;
  }
  // The id may come as a text or as a number, and a number is turned into its decimal text. Any
  // other type leaves the empty value from Reset.
  if (const Json::Value* p = Member(root, "roomMeetingId")) {
    if (p->isString()) {
      m_strPmi = WideOf(p->asString());
    } else if (p->isNumeric()) {
      int64_t llPmi = 0;
      if (AsInt64(*p, llPmi)) {
        Jvx::Int64ToString(llPmi, m_strPmi);
      }
    }
  }
  // Written back to text instead of being unpacked; ParseUserList and LookupUsersByEmail parse it
  // when they need it.
  if (const Json::Value* p = Member(root, "bosses")) {
    m_strBossesText.Set(WriteCompactJsonW(*p));
  }
  // Fresh runs whether or not the key is there, so a text without "allowOrDenyCountry" does not
  // carry on with the region lists of an earlier parse. The dial-in setting below is handled the
  // same way.
  RegionPolicySetting& region = m_regionPolicy.Fresh();
  if (const Json::Value* p = Member(root, "allowOrDenyCountry")) {
    ReadIfString(*p, "totalRegionCodesHash", region.totalRegionCodesHash);
    ReadIfString(*p, "defaultRegionCode", region.defaultRegionCode);
    AppendStrings(*p, "totalRegions", region.totalRegions);
    AppendStrings(*p, "selectedRegions", region.selectedRegions);
    const Json::Value* pType = Member(*p, "regionType");
    if (pType && pType->isNumeric()) {
      AsInt32(*pType, region.regionType);
    }
  }
  DialinCountrySetting& dialin = m_availableDialinCountry.Fresh();
  if (const Json::Value* p = Member(root, "availableDialinCountry")) {
    ReadIfString(*p, "hash", dialin.hash);
    // The two toll-free flags are expected as integers, with any non-zero value meaning on. A JSON
    // true or false is not an integer to JsonCpp and leaves the flag as it was.
    const Json::Value* pToll = Member(*p, "includedTollfree");
    if (pToll && pToll->isInt()) {
      dialin.includedTollfree = pToll->asInt() != 0;
    }
    const Json::Value* pEnable = Member(*p, "enableIncludeTollFree");
    if (pEnable && pEnable->isInt()) {
      dialin.enableIncludeTollFree = pEnable->asInt() != 0;
    }
    AppendStrings(*p, "selectedCountries", dialin.selectedCountries);
    AppendStrings(*p, "allCountries", dialin.allCountries);
  }
  ReadInt64(root, "supportFeatureOptions", m_llSupportFeatureOptions);
  if (const Json::Value* p = Member(root, "upgradeInfo")) {
    ReadIfInt32(*p, "isShowUpgradeLink", m_upgradeInfo.isShowUpgradeLink);
    ReadIfString(*p, "upgradeLink", m_upgradeInfo.upgradeLink);
    ReadIfString(*p, "contactEmail", m_upgradeInfo.contactEmail);
    ReadIfString(*p, "contactName", m_upgradeInfo.contactName);
  }
  // Here the key holds the accounts themselves and only their number is kept: an array of three
  // gives 3, a plain number gives 0. ParserBossProfile reads the same key as a ready count.
  if (const Json::Value* p = Member(root, "tspAccounts")) {
    m_llTspAccountCount = (p->isArray() || p->isObject()) ? static_cast<int64_t>(p->size()) : 0;
  }
  ReadIfBool(root, "isTaiWanZH", m_bIsTaiWanZH);
  ReadIfString(root, "trashCanLink", m_strTrashCanLink);
  ReadIfString(root, "profileSettingURL", m_strProfileSettingURL);
  ReadIfString(root, "templateLinkWithoutId", m_strTemplateLinkWithoutId);
  ReadIfString(root, "toviDomain", m_strToviDomain);
  ReadIfString(root, "cmrSettingLink", m_strCmrSettingLink);
  return true;
}

// Replaces the list as a whole. Without an array it is cleared, so a schedule-for user whose entry
// has no "meetingAuths" does not keep the ones seeded from the signed-in user.
void CUserProfile::ReadMeetingAuths(const Json::Value& root) {
  const Json::Value* p = Member(root, "meetingAuths");
  if (!p || !p->isArray()) {
    m_vecMeetingAuths.Clear();
    return;
  }
  std::vector<MeetingAuthOption>& vecAuths = m_vecMeetingAuths.Fresh();
  for (const Json::Value& e : *p) {
    if (!e.isObject()) {
      continue;
    }
    MeetingAuthOption option;
    ReadText(e, "authId", option.authId);
    ReadText(e, "authName", option.authName);
    ReadText(e, "authDomain", option.authDomain);
    ReadInt32(e, "authType", option.authType);
    ReadBool(e, "defaultAuth", option.defaultAuth);
    vecAuths.push_back(option);
  }
}

// Replaces the templates as ReadMeetingAuths does the authentications. The five option words
// stored here are what GetTemplateProfile later copies into its template profile.
void CUserProfile::ReadMeetingTemplates(const Json::Value& root) {
  const Json::Value* p = Member(root, "meetingTemplates");
  if (!p || !p->isArray()) {
    m_vecMeetingTemplates.Clear();
    return;
  }
  std::vector<MeetingTemplateInfo>& vecTemplates = m_vecMeetingTemplates.Fresh();
  for (const Json::Value& e : *p) {
    if (!e.isObject()) {
      continue;
    }
    MeetingTemplateInfo info;
    ReadText(e, "templateId", info.templateId);
    ReadText(e, "templateName", info.templateName);
    ReadInt32(e, "templateType", info.templateType);
    ReadInt64(e, "templateOption", info.templateOption);
    ReadInt64(e, "templateOption2", info.templateOption2);
    ReadInt64(e, "templateOption3", info.templateOption3);
    ReadInt64(e, "templateOption4", info.templateOption4);
    ReadInt64(e, "templateOption5", info.templateOption5);
    vecTemplates.push_back(info);
  }
}

// Reads the dial-in limits: a list of countries, the countries for each data centre and, if
// bWithCountryDCs is set, the data centre lists for each country. The old schedule-for format
// passes false and gets the first two only. A missing key clears the whole setting.
void CUserProfile::ReadMaximumDialinCountry(const Json::Value& root, bool bWithCountryDCs) {
  const Json::Value* p = Member(root, "maximumDialinCountry");
  if (!p) {
    m_maximumDialinCountry.Clear();
    return;
  }
  MaximumDialinCountrySetting& maximum = m_maximumDialinCountry.Fresh();
  AppendTexts(*p, "maximumDialinCountries", maximum.maximumDialinCountries);
  if (const Json::Value* pDcs = Member(*p, "pstnDcWithCountries"); pDcs && pDcs->isArray()) {
    for (const Json::Value& e : *pDcs) {
      if (!e.isObject()) {
        continue;
      }
      DcCountries dc;
      ReadText(e, "dcName", dc.dcName);
      AppendTexts(e, "dcCountries", dc.dcCountries);
      maximum.pstnDcWithCountries.push_back(dc);
    }
  }
  if (!bWithCountryDCs) {
    return;
  }
  const Json::Value* pCountries = Member(*p, "pstnCountryWithDCs");
  if (!pCountries || !pCountries->isArray()) {
    return;
  }
  for (const Json::Value& e : *pCountries) {
    if (!e.isObject()) {
      continue;
    }
    W strCountry;
    ReadText(e, "countryName", strCountry);
    std::vector<std::vector<W>> lists;
    if (const Json::Value* pList = Member(e, "dcList"); pList && pList->isArray()) {
      for (const Json::Value& inner : *pList) {
        std::vector<W> texts;
        if (inner.isArray()) {
          for (const Json::Value& t : inner) {
            W str;
            if (AsText(t, str)) {
              texts.push_back(str);
            }
          }
        }
        // Added even when the inner value was no array, so the lists keep the positions they have
        // in "dcList": [["a"], 5] becomes one list with "a" and one empty list.
        lists.push_back(texts);
      }
    }
    // The first entry of a country wins.
    maximum.pstnCountryWithDCs.emplace(strCountry, lists);
  }
}

// Runs after Reset for a full profile text and after the seeding for a current-format schedule-for
// user. A missing "userOption" thus leaves 0 in the first case and the seeded word in the second.
// The result is true whatever root holds.
bool CUserProfile::ParserCommonProfile(const Json::Value& root) {
  CAutoFunTrace trace(u"CUserProfile::ParserCommonProfile");
  if (const Json::Value* p = Member(root, "userOption"); p && p->isNumeric()) {
    AsInt64(*p, m_llUserOption[0]);
  }
  static const char* const kWords[] = {"userOption2", "userOption3", "userOption4", "userOption5",
                                       "userOption6", "userOption7", "userOption8", "userOption9"};
  // Index i belongs to userOption(i + 2) and fills word i + 1: "userOption2" goes to word 1 and
  // "userOption9" to word 8. Words 0 and 9 are read apart because they have their own type checks.
  for (int i = 0; i < 8; ++i) {
    ReadInt64(root, kWords[i], m_llUserOption[i + 1]);
  }
  if (const Json::Value* p = Member(root, "userOption10"); p && p->isIntegral()) {
    AsInt64(*p, m_llUserOption[9]);
  }
  // These two booleans overrule bits 5 and 6 of userOption10, so they have to be applied after
  // that word has been read; the other way round the word would overwrite them.
  if (const Json::Value* p = Member(root, "isSupportMeetingSummaryInPrivateMode");
      p && p->isBool()) {
    SetBit(9, 5, p->asBool());
  }
  if (const Json::Value* p = Member(root, "isSupportMeetingQueryInPrivateMode"); p && p->isBool()) {
    SetBit(9, 6, p->asBool());
  }
  if (const Json::Value* p = Member(root, "defaultMeetingSummaryTemplateId"); p && p->isString()) {
    const W strId = WideOf(p->asString());
    // An empty id does not replace the one already held.
    if (!strId.IsEmpty()) {
      m_strDefaultMeetingSummaryTemplateId = strId;
    }
  }
  ReadIfString(root, "defaultSummaryTemplateURL", m_strDefaultSummaryTemplateURL);
  if (const Json::Value* p = Member(root, "isSupportMeetingSummaryTemplate"); p && p->isBool()) {
    m_isSupportMeetingSummaryTemplate = {true, p->asBool()};
  }
  if (const Json::Value* p = Member(root, "isLockMeetingSummaryTemplate"); p && p->isBool()) {
    m_isLockMeetingSummaryTemplate = {true, p->asBool()};
  }
  if (const Json::Value* p = Member(root, "isSupportAutoMeetingSummary"); p && p->isBool()) {
    m_isSupportAutoMeetingSummary = {true, p->asBool()};
  }
  if (const Json::Value* p = Member(root, "CMCSupportUserType")) {
    const W strKey(u"cmcFeatureUserType");
    // The lookup goes through read access first, because Write can give this profile its own copy
    // of a map it shares with another. Without the key there is nothing to erase and no need for
    // that copy.
    if (m_mapKeyValOptions->count(strKey) != 0) {
      m_mapKeyValOptions.Write().erase(strKey);
    }
    AsInt32(*p, m_nCMCSupportUserType);
  }
  if (const Json::Value* p = Member(root, "meetingSummaryPrivilegeSettings")) {
    // A present key replaces the list, with an empty one if the value is no array; a missing key
    // leaves the list alone. Entries without an integer "attributeId" are dropped.
    std::vector<SummaryPrivilegeSetting>& vecSettings =
        m_vecMeetingSummaryPrivilegeSettings.Fresh();
    if (p->isArray()) {
      for (const Json::Value& e : *p) {
        const Json::Value* pId = Member(e, "attributeId");
        if (!pId || !pId->isInt()) {
          continue;
        }
        SummaryPrivilegeSetting setting;
        setting.attributeId = pId->asInt();
        ReadIfString(e, "description", setting.description);
        ReadIfBool(e, "checked", setting.checked);
        vecSettings.push_back(setting);
      }
    }
  }
  if (const Json::Value* p = Member(root, "meetingQueryPrivilegeSettings")) {
    std::vector<QueryPrivilegeSetting>& vecSettings = m_vecMeetingQueryPrivilegeSettings.Fresh();
    if (p->isArray()) {
      for (const Json::Value& e : *p) {
        const Json::Value* pId = Member(e, "attributeId");
        if (!pId || !pId->isInt()) {
          continue;
        }
        QueryPrivilegeSetting setting;
        setting.attributeId = pId->asInt();
        ReadIfString(e, "description", setting.description);
        ReadIfString(e, "tips", setting.tips);
        ReadIfString(e, "AIHMMgrNotice", setting.AIHMMgrNotice);
        ReadIfString(e, "participantsNotice", setting.participantsNotice);
        int32_t nAsk = 0;
        const Json::Value* pAsk = Member(e, "askQueryPrivilege");
        // Only a value that reads as 1 gives 1. A missing key, a failed conversion and numbers
        // such as 0 or 3 all give 2, unlike the message form, where an unknown value becomes 0.
        setting.askQueryPrivilege = (pAsk && AsInt32(*pAsk, nAsk) && nAsk == 1) ? 1 : 2;
        ReadIfBool(e, "checked", setting.checked);
        vecSettings.push_back(setting);
      }
    }
  }
  ReadMeetingAuths(root);
  ReadMeetingTemplates(root);
  ReadMaximumDialinCountry(root, true);
  ReadInt64(root, "passwordRulesOption", m_llPasswordRulesOption);
  ReadInt32(root, "passwordMinLength", m_nPasswordMinLength);
  // The passcode edit holds kMaxPasscodeLength characters: a longer minimum is a bad value.
  if (m_nPasswordMinLength > kMaxPasscodeLength) {
    CONSOLE_LOG(1) << u"[CUserProfile::ParserCommonProfile] passwordMinLength "
                   << m_nPasswordMinLength << u" is longer than a passcode can be, taken as "
                   << kMaxPasscodeLength;
    m_nPasswordMinLength = kMaxPasscodeLength;
  }
  ReadInt32(root, "passwordConsecutiveLength", m_nPasswordConsecutiveLength);
  ReadBool(root, "enableThirdPartyAudio", m_bEnableThirdPartyAudio);
  ReadBool(root, "use3rdPartyAsDefaultAudio", m_bUse3rdPartyAsDefaultAudio);
  ReadBool(root, "useRandomPasswordByDefault", m_bUseRandomPasswordByDefault);
  ReadBool(root, "tspSupportHybirdAudio", m_bTspSupportHybirdAudio);
  ReadText(root, "thirdPartyAudio", m_strThirdPartyAudio);
  ReadText(root, "tspServiceProvider", m_strTspServiceProvider);
  ReadText(root, "publiceventlisturl", m_strPubliceventlisturl);
  ReadText(root, "authBlockList", m_strAuthBlockList);
  ReadInt32(root, "defaultJbhTime", m_nDefaultJbhTime);
  ReadIfBool(root, "isSupportPMIWithCMC", m_bIsSupportPMIWithCMC);
  ReadIfBool(root, "isSupportJBHPMIWithCMC", m_bIsSupportJBHPMIWithCMC);
  ReadBool(root, "isSupportNewWaitingRoomJoinFlow", m_bIsSupportNewWaitingRoomJoinFlow);
  ReadBool(root, "isLockNewWaitingRoom", m_bIsLockNewWaitingRoom);
  ReadBool(root, "isLockNewWRSubOptions", m_bIsLockNewWRSubOptions);
  ReadBool(root, "isEnableNewWaitingRoom", m_bIsEnableNewWaitingRoom);
  ReadInt32(root, "newWaitingRoomType", m_nNewWaitingRoomType);
  ReadInt32(root, "wrEveryoneAdmitTime", m_nWrEveryoneAdmitTime);
  ReadInt32(root, "wrExtManuAdmitTime", m_nWrExtManuAdmitTime);
  ReadInt32(root, "wrExtManuDomainAdmitTime", m_nWrExtManuDomainAdmitTime);
  ParseMaxOccurrenceLimit(root);
  return true;
}

// Without the object it returns false and the limits stay as they were. Each limit can come alone:
// {"maxDaily": 50} changes m_nMaxDaily and leaves the weekly and monthly ones.
bool CUserProfile::ParseMaxOccurrenceLimit(const Json::Value& root) {
  CAutoFunTrace trace(u"CUserProfile::ParseMaxOccurrenceLimit");
  const Json::Value* p = Member(root, "maxOccurrenceLimit");
  if (!p || !p->isObject()) {
    return false;
  }
  ReadIfInt32(*p, "maxDaily", m_nMaxDaily);
  ReadIfInt32(*p, "maxWeekly", m_nMaxWeekly);
  ReadIfInt32(*p, "maxMonthly", m_nMaxMonthly);
  return true;
}

// Three outcomes: a reply that is empty or fails the strict parser leaves the list alone, a parsed
// reply without the array clears it, and an array replaces it. Each entry is one text such as
// "dc:name", split at its first colon; entries without a colon are left out.
void CUserProfile::ParseDataCenterFromWeb(const W& strReply) {
  CAutoFunTrace trace(u"CUserProfile::ParseDataCenterFromWeb");
  Json::Value root;
  if (strReply.IsEmpty() || !ParseStrictJsonTextW(strReply, root)) {
    return;
  }
  const Json::Value* p = Member(root, "datacenterfromweb");
  if (!p || !p->isArray()) {
    m_vecDataCenterFromWeb.Clear();
    return;
  }
  std::vector<StringPair>& vecCentres = m_vecDataCenterFromWeb.Fresh();
  for (const Json::Value& e : *p) {
    W strText;
    if (AsText(e, strText)) {
      SplitAtFirstColon(strText, vecCentres);
    }
  }
}

// ---- protobuf ----

bool CUserProfile::ParsePB(const W& strBase64) {
  // Lays the decoded message over the current settings. Single fields are guarded by their has_
  // test, so an absent one keeps the value from the JSON. The list readers called from here have
  // no such test and replace their lists even when the message has no entries.
  CAutoFunTrace trace(u"CUserProfile::ParsePB");
  if (strBase64.IsEmpty()) {
    return false;
  }
  const std::string strBytes = Base64DecodeToBytes(Jvx::A2BT<65001, char16_t, char>(strBase64));
  // Kept in a member because the list readers below take their entries from it; they return early
  // while it is null, except that ParseKeyVals also clears its map.
  m_pbProfile.reset(new pb::UserProfile);
  ParseMessageFromArray(m_pbProfile.get(), strBytes.data(), static_cast<int>(strBytes.size()));
  const pb::UserProfile& message = *m_pbProfile;
  if (message.has_vanityurl()) {
    m_strVanityUrl = WideOf(message.vanityurl());
  }
  if (message.has_email()) {
    m_strEmail = WideOf(message.email());
  }
  if (message.has_id()) {
    m_strHostId = WideOf(message.id());
  }
  if (message.has_value12()) {
    m_bShowUpgradeLinkPB = message.value12() != 0;
  }
  if (message.has_value10()) {
    // 0 and 1 count as not paid, 2 and up as paid. The cast makes a negative number large, so it
    // counts as paid too. A 4 sets both flags.
    m_bPaidUser = static_cast<uint32_t>(message.value10()) > 1;
    m_bAccountTypeIs4 = message.value10() == 4;
  }
  ParseTrackingFieldsPB();
  if (message.has_value30()) {
    // The sense is inverted: 0 switches PSTN on and any other value switches it off.
    m_bEnablePSTN = message.value30() == 0;
  }
  if (message.has_value11()) {
    m_llPbValue11 = message.value11();
  }
  // userOption7 to userOption10 replace the words 6 to 9 as a whole. For word 9 this includes bits
  // 5 and 6, which the JSON booleans may have set.
  if (message.has_useroption7()) {
    m_llUserOption[6] = message.useroption7();
  }
  if (message.has_useroption8()) {
    m_llUserOption[7] = message.useroption8();
  }
  if (message.has_useroption9()) {
    m_llUserOption[8] = message.useroption9();
  }
  if (message.has_useroption10()) {
    m_llUserOption[9] = message.useroption10();
  }
  // Unlike the lists below, the map is replaced only when the message has options; otherwise the
  // earlier ones stay. If a name comes twice, the last value counts.
  if (message.featurescontroloptions_size() > 0) {
    std::map<std::string, int32_t>& mapOptions = m_mapFeaturesControlOptions.Fresh();
    for (const pb::FeaturesControlOptions& option : message.featurescontroloptions()) {
      mapOptions[option.name()] = option.value2();
    }
  }
  ParseUncheckedCustomDCPB();
  ParseWaitingRoomUserOptionsPB();
  ParseSummaryPrivilegeSettingsPB();
  ParseQueryPrivilegeSettingsPB();
  ParseKeyVals();
  return true;
}

// The message is the source of this list for a full profile; ParserBossProfile fills the same list
// from JSON for schedule-for users.
void CUserProfile::ParseTrackingFieldsPB() {
  CAutoFunTrace trace(u"CUserProfile::ParseTrackingFieldsPB");
  if (!m_pbProfile) {
    return;
  }
  std::vector<TrackingField>& vecFields = m_vecTrackingFields.Fresh();
  vecFields.reserve(static_cast<size_t>(m_pbProfile->trackingfields_size()));
  for (const pb::TrackingField& e : m_pbProfile->trackingfields()) {
    TrackingField field;
    field.id = WideOf(e.id());
    field.trackField = WideOf(e.trackfield());
    field.trackValue = WideOf(e.trackvalue());
    field.mtValue = WideOf(e.mtvalue());
    field.required = e.required();
    vecFields.push_back(std::move(field));
  }
}

// Each entry is one text that is split at its first colon, and one without a colon is dropped.
// ReadUncheckedDCInfos fills the same list from separate JSON keys.
void CUserProfile::ParseUncheckedCustomDCPB() {
  CAutoFunTrace trace(u"CUserProfile::ParseUncheckedCustomDCPB");
  if (!m_pbProfile) {
    return;
  }
  std::vector<StringPair>& vecDcs = m_vecUncheckedCustomDC.Fresh();
  for (const std::string& s : m_pbProfile->uncheckedcustomdc()) {
    SplitAtFirstColon(WideOf(s), vecDcs);
  }
}

void CUserProfile::ParseWaitingRoomUserOptionsPB() {
  CAutoFunTrace trace(u"CUserProfile::ParseWaitingRoomUserOptionsPB");
  if (!m_pbProfile) {
    return;
  }
  // This list is a plain vector, so it is emptied in place and not through Fresh.
  m_vecWaitingRoomOptions.clear();
  for (const pb::WaitingRoomUserOption& e : m_pbProfile->waitingroomuseroption()) {
    WaitingRoomOptionItem item;
    item.id = WideOf(e.id());
    item.label = WideOf(e.label());
    item.ext = WideOf(e.ext());
    item.isDefault = e.flag4();
    m_vecWaitingRoomOptions.push_back(item);
  }
}

// Takes the place of the list that ParserCommonProfile read from
// "meetingSummaryPrivilegeSettings". Since the message comes second, its entries are the ones that
// stand after Parse, even if there are none.
void CUserProfile::ParseSummaryPrivilegeSettingsPB() {
  CAutoFunTrace trace(u"CUserProfile::ParseSummaryPrivilegeSettingsPB");
  if (!m_pbProfile) {
    return;
  }
  std::vector<SummaryPrivilegeSetting>& vecSettings = m_vecMeetingSummaryPrivilegeSettings.Fresh();
  for (const pb::MeetingSummaryPrivilegeSettingItem& e :
       m_pbProfile->meetingsummaryprivilegesettings()) {
    SummaryPrivilegeSetting setting;
    setting.attributeId = e.value1();
    setting.description = WideOf(e.words());
    setting.checked = e.flag3();
    vecSettings.push_back(setting);
  }
}

void CUserProfile::ParseQueryPrivilegeSettingsPB() {
  CAutoFunTrace trace(u"CUserProfile::ParseQueryPrivilegeSettingsPB");
  if (!m_pbProfile) {
    return;
  }
  std::vector<QueryPrivilegeSetting>& vecSettings = m_vecMeetingQueryPrivilegeSettings.Fresh();
  for (const pb::MeetingQueryPrivilegeSettingItem& e :
       m_pbProfile->meetingqueryprivilegesettings()) {
    QueryPrivilegeSetting setting;
    setting.attributeId = e.value1();
    setting.description = WideOf(e.words());
    setting.tips = WideOf(e.tips());
    setting.AIHMMgrNotice = WideOf(e.aihelpmatemgrnotice());
    setting.participantsNotice = WideOf(e.participantsnotice());
    // 1 and 2 are kept and any other number becomes 0, whereas the JSON reader turns the unknown
    // values into 2.
    setting.askQueryPrivilege = (e.value3() == 1 || e.value3() == 2) ? e.value3() : 0;
    setting.checked = e.flag7();
    vecSettings.push_back(setting);
  }
}

// Merges two lists of the message into one map, and their order matters: the second list may
// overwrite what the first one gave. Without a message the map is cleared.
void CUserProfile::ParseKeyVals() {
  CAutoFunTrace trace(u"CUserProfile::ParseKeyVals");
  if (!m_pbProfile) {
    m_mapKeyValOptions.Clear();
    return;
  }
  std::map<W, W>& mapOptions = m_mapKeyValOptions.Fresh();
  for (const pb::KeyValOption& e : m_pbProfile->keyvaloption67()) {
    // Entries with an empty key or value are skipped, so an empty value in the second list cannot
    // blank out one from the first.
    if (e.key().empty() || e.val().empty()) {
      continue;
    }
    // emplace keeps the entry already there, so within this list the first value of a repeated key
    // wins.
    mapOptions.emplace(WideOf(e.key()), WideOf(e.val()));
  }
  for (const pb::KeyValOption& e : m_pbProfile->keyvaloption218()) {
    if (e.key().empty() || e.val().empty()) {
      continue;
    }
    const W strKey = WideOf(e.key());
    // Here the last value wins. If the first list has k=a and k=b and this one has k=c, the map
    // holds a after the first loop and c at the end.
    mapOptions[strKey] = WideOf(e.val());
    // Overrules the template id read from the JSON. The key is compared without regard to case.
    if (strKey.CompareNoCase(u"meeting_summary_default_template") == 0) {
      m_strDefaultMeetingSummaryTemplateId = WideOf(e.val());
    }
  }
}

// ---- schedule-for users ----

void CUserProfile::SeedFrom(const CUserProfile& own) {
  CAutoFunTrace trace(u"CUserProfile::SeedFrom");
  // Seeding a profile from itself would change nothing but the two members cleared at the end, and
  // those would be lost.
  if (&own == this) {
    return;
  }
  // The texts and lists of CProfileShared members are shared with the own profile, not copied:
  // the schedule-for keys replace most of them, and whichever profile writes one first gets its
  // own copy then. The template profile is this profile's own and lives until it is destroyed:
  // a pointer handed out stays valid across a second parse.
  CProfilePtr<CUserProfile, false> pTemplate;
  pTemplate.swap(m_pTemplateProfile);
  *this = own;
  m_pTemplateProfile.swap(pTemplate);
  // What a parse of the text would not have given: the separately fetched data centres and the
  // display name, which only a schedule-for reply carries.
  m_vecDataCenterFromWeb.Clear();
  m_strDisplayName.clear();
}

// Capability bit 31 tells whether schedule-for entries are read in the current or in the old form.
bool CUserProfile::IsCurrentScheduleForFormat() {
  CAutoFunTrace trace(u"CUserProfile::IsCurrentScheduleForFormat");
  return ClientHasCapability(31);
}

void CUserProfile::ParseProfileJson(const Json::Value& user) {
  CAutoFunTrace trace(u"CUserProfile::ParseProfileJson");
  ParseProfileJson(user, IsCurrentScheduleForFormat());
}

// Prepares this object for one schedule-for user. The seeding must come first, since the
// assignment in SeedFrom would overwrite any keys of the user read before it. What the chosen
// reader does not touch stays as the signed-in user has it.
void CUserProfile::ParseProfileJson(const Json::Value& user, bool bCurrentFormat) {
  CAutoFunTrace trace(u"CUserProfile::ParseProfileJson");
  const CUserProfile* pOwn = OwnProfile();
  // Re-parsing the own text for every user of a reply costs a JSON, base64 and message parse
  // each; the own profile already holds that result.
  if (pOwn) {
    SeedFrom(*pOwn);
  } else {
    Parse(W());
  }
  if (bCurrentFormat) {
    ParserCommonProfile(user);
    ParserBossProfile(user);
  } else {
    ParserBossProfileforOldClient(user);
  }
}

// Needs both "dc" and "name" in an entry, otherwise the entry is skipped. Without the array the
// list is cleared, so the one seeded from the signed-in user does not remain.
void CUserProfile::ReadUncheckedDCInfos(const Json::Value& user) {
  const Json::Value* p = Member(user, "webUncheckedDCInfos");
  if (!p || !p->isArray()) {
    m_vecUncheckedCustomDC.Clear();
    return;
  }
  std::vector<StringPair>& vecDcs = m_vecUncheckedCustomDC.Fresh();
  for (const Json::Value& e : *p) {
    if (!Member(e, "dc") || !Member(e, "name")) {
      continue;
    }
    W strDc;
    W strName;
    ReadText(e, "dc", strDc);
    ReadText(e, "name", strName);
    vecDcs.emplace_back(strDc, strName);
  }
}

// Rebuilds the dial-in setting of a schedule-for user and falls back on the signed-in user's
// profile for some parts. Without a global state there is no such profile and the fallbacks are
// left out.
void CUserProfile::ReadDialinCountry(const Json::Value& value) {
  const CUserProfile* pOwn = OwnProfile();
  DialinCountrySetting& dialin = m_availableDialinCountry.Fresh();
  if (Member(value, "hash")) {
    ReadText(value, "hash", dialin.hash);
    // A hash that is present but empty is replaced by the signed-in user's; without the key no
    // fallback is made.
    if (dialin.hash.IsEmpty() && pOwn) {
      dialin.hash = pOwn->m_availableDialinCountry->hash;
    }
  }
  if (const Json::Value* p = Member(value, "includedTollfree")) {
    int32_t n = 0;
    if (AsInt32(*p, n)) {
      dialin.includedTollfree = n != 0;
    }
  }
  // Only the presence of the key counts here; the value is taken from the signed-in user's
  // profile.
  if (Member(value, "enableIncludeTollFree") && pOwn) {
    dialin.enableIncludeTollFree = pOwn->m_availableDialinCountry->enableIncludeTollFree;
  }
  AppendTexts(value, "allCountries", dialin.allCountries);
  AppendTexts(value, "selectedCountries", dialin.selectedCountries);
}

// Fills the same setting as "allowOrDenyCountry" does in ParseSettingJson, but from other keys:
// "totalRegionCodes" gives totalRegions, and the nested "RegionPolicy" gives selectedRegions and
// regionType.
void CUserProfile::ReadRegionPolicy(const Json::Value& user) {
  const Json::Value* p = Member(user, "joinMeetingRegionSetting");
  if (!p) {
    m_regionPolicy.Clear();
    return;
  }
  RegionPolicySetting& region = m_regionPolicy.Fresh();
  ReadText(*p, "totalRegionCodesHash", region.totalRegionCodesHash);
  ReadText(*p, "defaultRegionCode", region.defaultRegionCode);
  AppendTexts(*p, "totalRegionCodes", region.totalRegions);
  if (const Json::Value* pPolicy = Member(*p, "RegionPolicy")) {
    AppendTexts(*pPolicy, "regionCodes", region.selectedRegions);
    ReadInt32(*pPolicy, "regionType", region.regionType);
  }
}

// Reads what the current format adds to the keys of ParserCommonProfile. The result is true on
// both ways out, so it does not tell whether the second part was read.
bool CUserProfile::ParserBossProfile(const Json::Value& user) {
  CAutoFunTrace trace(u"CUserProfile::ParserBossProfile");
  ReadText(user, "email", m_strEmail);
  ReadText(user, "hostId", m_strHostId);
  ReadText(user, "displayName", m_strDisplayName);
  ReadText(user, "pmi", m_strPmi);
  const Json::Value* pDialin = Member(user, "availableDialinCountry");
  // "availableDialinCountry" decides about the rest of the entry. If it is missing or null,
  // everything below keeps its present value, including the tracking fields and the vanity URL.
  if (!pDialin || pDialin->isNull() || !g_pGlobalInfo) {
    return true;
  }
  ReadDialinCountry(*pDialin);
  ReadUncheckedDCInfos(user);
  ReadText(user, "templateLinkWithoutId", m_strTemplateLinkWithoutId);
  ReadRegionPolicy(user);
  ReadBool(user, "enablePSTN", m_bEnablePSTN);
  ReadInt64(user, "tspAccounts", m_llTspAccountCount);
  // ReadTrackingFieldsJson only appends, so it is given the result of Fresh and the user's fields
  // do not land behind the seeded ones.
  ReadTrackingFieldsJson(user, m_vecTrackingFields.Fresh());
  ReadText(user, "vanityUrl", m_strVanityUrl);
  return true;
}

// The old format does not hand over whole option words: single flags and chosen bits are merged
// into the seeded words, and the other bits stay as the signed-in user has them.
bool CUserProfile::ParserBossProfileforOldClient(const Json::Value& user) {
  CAutoFunTrace trace(u"CUserProfile::ParserBossProfileforOldClient");
  ReadText(user, "email", m_strEmail);
  ReadText(user, "hostId", m_strHostId);
  ReadText(user, "displayName", m_strDisplayName);
  ReadText(user, "pmi", m_strPmi);
  static const struct {
    const char* szKey;
    int nBit;
  } kFlags[] = {{"disablePmi", 39}, {"isSupportAdditionalDc", 37}, {"isEnableadditionaldc", 38}};
  // Each flag drives one bit of word 2, which is userOption3: "disablePmi": true sets bit 39 and
  // false clears it. A missing key or a value that is no boolean leaves the seeded bit.
  for (const auto& flag : kFlags) {
    if (const Json::Value* p = Member(user, flag.szKey)) {
      bool bOn = false;
      if (AsBool(*p, bOn)) {
        SetBit(2, flag.nBit, bOn);
      }
    }
  }
  // Read into locals and not into m_llUserOption, since only the bits listed below may be taken
  // over.
  int64_t llOption3 = 0;
  int64_t llOption4 = 0;
  int64_t llOption5 = 0;
  ReadInt64(user, "userOption3", llOption3);
  ReadInt64(user, "userOption4", llOption4);
  ReadInt64(user, "userOption5", llOption5);
  // Bits of userOption4 go to word 3 and bits of userOption3 to word 2. With userOption4 at 8192,
  // bit 13 is switched on and bits 15, 17 and 20 are switched off, whatever the seeded word had
  // there.
  for (int nBit : {13, 15, 17, 20}) {
    CopyBit(3, nBit, llOption4);
  }
  for (int nBit : {16, 17, 9, 28, 47}) {
    CopyBit(2, nBit, llOption3);
  }
  ReadMaximumDialinCountry(user, false);
  ReadUncheckedDCInfos(user);
  const Json::Value* pDialin = Member(user, "availableDialinCountry");
  // The same gate as in ParserBossProfile, but the bits and data centre lists above have been
  // applied by now. The four further bits, the region policy, the authentications and the
  // templates depend on it.
  if (!pDialin || pDialin->isNull() || !g_pGlobalInfo) {
    return true;
  }
  ReadDialinCountry(*pDialin);
  CopyBit(2, 62, llOption3);
  CopyBit(3, 30, llOption4);
  ReadRegionPolicy(user);
  ReadMeetingAuths(user);
  CopyBit(4, 0, llOption5);
  CopyBit(3, 33, llOption4);
  ReadMeetingTemplates(user);
  ReadText(user, "templateLinkWithoutId", m_strTemplateLinkWithoutId);
  return true;
}

// vecUsers is emptied before anything can fail, so a false result leaves no old users in it. An
// empty array returns false just like a text that is no array.
bool CUserProfile::ParseUserList(std::vector<HostInfo>& vecUsers) const {
  CAutoFunTrace trace(u"CUserProfile::ParseUserList");
  vecUsers.clear();
  Json::Value root;
  if (!ParseJsonTextW(*m_strBossesText, root) || !root.isArray()) {
    return false;
  }
  for (const Json::Value& e : root) {
    HostInfo host;
    ReadText(e, "email", host.email);
    ReadText(e, "displayName", host.displayName);
    ReadText(e, "hostId", host.hostId);
    ReadText(e, "pmi", host.pmi);
    // Filled in before the sort, so a user without a name is placed by the email.
    if (host.displayName.IsEmpty()) {
      host.displayName = host.email;
    }
    vecUsers.push_back(host);
  }
  // Names are compared without regard to case, and the stable sort keeps users with equal names in
  // the order of the text.
  std::stable_sort(vecUsers.begin(), vecUsers.end(), [](const HostInfo& a, const HostInfo& b) {
    return a.displayName.CompareNoCase(b.displayName) < 0;
  });
  return !root.empty();
}

// Finds the first boss whose email matches one of the given addresses, a JSON array of objects
// with an "smtp" key. The bosses form the outer loop, so their order decides before the order of
// the addresses. On false, host has been emptied.
bool CUserProfile::LookupUsersByEmail(const W& strAddresses, HostInfo& host) const {
  CAutoFunTrace trace(u"CUserProfile::LookupUsersByEmail");
  ClearScheduleForUser(host);
  Json::Value users;
  Json::Value addresses;
  if (!ParseJsonTextW(*m_strBossesText, users) || !users.isArray() ||
      !ParseJsonTextW(strAddresses, addresses) || !addresses.isArray()) {
    return false;
  }
  for (const Json::Value& user : users) {
    W strEmail;
    W strDisplayName;
    W strPmi;
    W strHostId;
    ReadText(user, "email", strEmail);
    ReadText(user, "displayName", strDisplayName);
    ReadText(user, "pmi", strPmi);
    ReadText(user, "hostId", strHostId);
    std::vector<W> parts;
    Jvx::CRangeT<const char16_t*> range;
    // One email field can hold several addresses parted by commas. NextToken returns the position
    // to go on from, and 0 ends the loop.
    for (size_t nPos = 0; (nPos = NextToken(StdTokenSearch, strEmail, nPos, u",", range)) != 0;) {
      parts.emplace_back(range);
    }
    for (const Json::Value& address : addresses) {
      W strSmtp;
      ReadText(address, "smtp", strSmtp);
      if (strSmtp.IsEmpty()) {
        continue;  // an entry without an address belongs to nobody
      }
      for (const W& part : parts) {
        if (strSmtp.CompareNoCase(part) == 0) {
          host.hostId = strHostId;
          // Stores the address that was asked for, not the boss's whole email field: with the
          // field "one,two" and the address "TWO", host.email becomes "TWO".
          host.email = strSmtp;
          host.displayName = strDisplayName;
          host.pmi = strPmi;
          return true;
        }
      }
    }
  }
  return false;
}
