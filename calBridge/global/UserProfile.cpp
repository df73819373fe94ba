/*
 * Reads the profile text into option words, strings and flags, then answers questions about single
 * bits of them. Parse runs ParseSettingJson first, which clears part of the state, and then
 * ParsePB on the text under "proto", which fills in the values the message carries. The vanity URL
 * and the three GetUserOption flags go through UseBossValue, which decides on every call between
 * the user's own value and the boss's value held by g_Global. FindBossByAddresses searches the
 * bosses text kept by the JSON step.
 */
#include "global/UserProfile.h"

#include <webapp_profile.pb.h>

#include <new>

#include "common/AutoFunTrace.h"
#include "common/Base64Decode.h"
#include "common/ClientRequests.h"
#include "common/JsonText.h"
#include "common/WLog.h"
#include "global/GlobalInfo.h"
#include "global/JsonRead.h"

using W = Jvx::CStringT<char16_t>;
namespace pb = ::com::vandrel::webapp::proto;

namespace calbridge {

namespace {

// Bits count from 0 at the low end, so bit 3 of 8 is set. The shift is done unsigned to keep the
// sign out of it, and nBit must stay within 0..63.
bool BitOf(int64_t llWord, int nBit) {
  return (static_cast<uint64_t>(llWord) >> nBit) & 1u;
}

// Leading and trailing blanks of an address piece.
W TrimBlanks(const W& str) {
  std::u16string s(str.c_str());
  const size_t nFirst = s.find_first_not_of(u" \t\r\n");
  // A string of blanks only has no first character to keep, and substr would throw on npos.
  if (nFirst == std::u16string::npos) {
    return W();
  }
  const size_t nLast = s.find_last_not_of(u" \t\r\n");
  return W(s.substr(nFirst, nLast - nFirst + 1));
}

}  // namespace

CUserProfile::CUserProfile() = default;
CUserProfile::~CUserProfile() = default;

bool CUserProfile::ParseProfileText(const W& strProfile) {
  CAutoFunTrace trace(u"CUserProfile::ParseProfileText");
  return Parse(strProfile);
}

// A false result does not mean that nothing changed: when the JSON is readable but "proto" is
// missing, the JSON settings are already applied and the option words are zero.
bool CUserProfile::Parse(const W& strProfile) {
  CAutoFunTrace trace(u"CUserProfile::Parse");
  const bool bJson = ParseSettingJson(strProfile);
  bool bProto = false;
  Json::Value root;
  if (bJson && ParseJsonTextW(strProfile, root)) {
    W strProto;
    if (json::ReadText(root, "proto", strProto)) {
      bProto = ParsePB(strProto);
    }
  }
  return bJson && bProto;
}

bool CUserProfile::ParseSettingJson(const W& strText) {
  CAutoFunTrace trace(u"CUserProfile::ParseSettingJson");
  Json::Value root;
  if (strText.IsEmpty() || !ParseJsonTextW(strText, root)) {
    return false;
  }
  // The reset comes only after the text has parsed, so empty or unreadable text leaves the earlier
  // profile in place.
  Reset();
  if (const Json::Value* pBosses = json::Member(root, "bosses")) {
    m_strBosses = WriteCompactJsonW(*pBosses);
  }
  int64_t llOptions = 0;
  if (json::ReadInt64(root, "supportFeatureOptions", llOptions)) {
    m_llSupportFeatureOptions = llOptions;
  }
  return true;
}

bool CUserProfile::ParsePB(const W& strBase64) {
  CAutoFunTrace trace(u"CUserProfile::ParsePB");
  if (strBase64.IsEmpty()) {
    return false;
  }
  const std::string strBytes = Base64DecodeToBytes(json::Utf8(strBase64));
  std::unique_ptr<pb::UserProfile> pProfile(new (std::nothrow) pb::UserProfile);
  if (!pProfile) {
    return false;
  }
  ParseMessageFromArray(pProfile.get(), strBytes.data(), static_cast<int>(strBytes.size()));
  m_pbProfile = std::move(pProfile);
  // pProfile is empty after the move, so the fields are read through the member.
  const pb::UserProfile& m = *m_pbProfile;
  // Only fields present in the message are copied. An absent one keeps its word, which is zero
  // when Parse has just run the reset. Field n lands at index n - 1, the same shift GetOptionWord
  // makes.
  if (m.has_useroption()) {
    m_llOptions[0] = m.useroption();
  }
  if (m.has_useroption2()) {
    m_llOptions[1] = m.useroption2();
  }
  if (m.has_useroption3()) {
    m_llOptions[2] = m.useroption3();
  }
  if (m.has_useroption4()) {
    m_llOptions[3] = m.useroption4();
  }
  if (m.has_useroption5()) {
    m_llOptions[4] = m.useroption5();
  }
  if (m.has_useroption6()) {
    m_llOptions[5] = m.useroption6();
  }
  if (m.has_useroption7()) {
    m_llOptions[6] = m.useroption7();
  }
  if (m.has_useroption8()) {
    m_llOptions[7] = m.useroption8();
  }
  if (m.has_vanityurl()) {
    m_strVanityUrl = json::Wide(m.vanityurl());
  }
  if (m.has_id()) {
    m_strUserId = json::Wide(m.id());
  }
  if (m.has_value10()) {
    // A value of 2 or more means paid, 0 and 1 mean unpaid; without the field the flag keeps its
    // value, true after a reset.
    m_bPaid = m.value10() > 1;
  }
  // A list with entries replaces the whole map, and the last of two equal names wins. An empty
  // list leaves the map as it was.
  if (m.featurescontroloptions_size() > 0) {
    m_mapFeaturesControlOptions.clear();
    for (const pb::FeaturesControlOptions& option : m.featurescontroloptions()) {
      m_mapFeaturesControlOptions[option.name()] = option.value2();
    }
  }
  // Must follow the copying of the words above. The flag is inverted: a second word of zero gives
  // true, 0x100000000 gives false.
  m_bUserOption2Bit32Clear = !BitOf(m_llOptions[1], 32);
  CONSOLE_LOG(2) << u"calbridge ParsePB Host is paid user " << m_bPaid;
  return true;
}

void CUserProfile::Reset() {
  CAutoFunTrace trace(u"CUserProfile::Reset");
  for (int64_t& llWord : m_llOptions) {
    llWord = 0;
  }
  m_bPaid = true;
  m_strBosses = W();
}

int64_t CUserProfile::GetOptionWord(int n) const {
  CAutoFunTrace trace(u"CUserProfile::GetOptionWord");
  return n >= 1 && n <= 8 ? m_llOptions[n - 1] : 0;
}

bool CUserProfile::GetSupportFeatureOptionBit3() const {
  CAutoFunTrace trace(u"CUserProfile::GetSupportFeatureOptionBit3");
  return BitOf(m_llSupportFeatureOptions, 3);
}

bool CUserProfile::IsSupportRecurrenceSwitchOn() const {
  CAutoFunTrace trace(u"CUserProfile::IsSupportRecurrenceSwitchOn");
  return BitOf(m_llOptions[5], 23);
}

bool CUserProfile::IsOps1Bit13Set() const {
  CAutoFunTrace trace(u"CUserProfile::IsOps1Bit13Set");
  const auto it = m_mapFeaturesControlOptions.find("ops1");
  return it != m_mapFeaturesControlOptions.end() && BitOf(it->second, 13);
}

bool CUserProfile::IsEnableMeetingNoEndTime() const {
  CAutoFunTrace trace(u"CUserProfile::IsEnableMeetingNoEndTime");
  // Both switches are needed: bit 13 of "ops1" and bit 38 of the seventh option word.
  return IsOps1Bit13Set() && BitOf(m_llOptions[6], 38);
}

bool CUserProfile::IsScheduleForSupported() const {
  CAutoFunTrace trace(u"CUserProfile::IsScheduleForSupported");
  uint64_t nCaps = 0;
  GetClientCapabilities(&nCaps);
  return BitOf(static_cast<int64_t>(nCaps), 31);
}

bool CUserProfile::UseBossValue() const {
  CAutoFunTrace trace(u"CUserProfile::UseBossValue");
  // An empty host id must stop here, or it would equal an empty boss host id below. g_Global is
  // used without a check, so callers test it first.
  if (m_strHostId.IsEmpty() || !IsScheduleForSupported()) {
    return false;
  }
  // The boss setting is loaded before its host id is compared, so the answer follows the current
  // setting.
  g_Global->LoadBossSetting();
  return g_Global->GetBossHostId() == m_strHostId;
}

W CUserProfile::GetVanityUrl() const {
  CAutoFunTrace trace(u"CUserProfile::GetVanityUrl");
  if (!g_Global) {
    return W();
  }
  return UseBossValue() ? g_Global->GetBossVanityUrl() : m_strVanityUrl;
}

bool CUserProfile::GetUserOption2Flag() const {
  CAutoFunTrace trace(u"CUserProfile::GetUserOption2Flag");
  if (!g_Global) {
    return false;
  }
  return UseBossValue() ? g_Global->GetBossUserOption2Flag() : m_bUserOption2Bit32Clear;
}

bool CUserProfile::GetUserOption3Flag() const {
  CAutoFunTrace trace(u"CUserProfile::GetUserOption3Flag");
  if (!g_Global) {
    // The default here is true, unlike the other two flags, and agrees with the inverted bit
    // below, where a zero word also gives true.
    return true;
  }
  return UseBossValue() ? g_Global->GetBossUserOption3Flag() : !BitOf(m_llOptions[2], 14);
}

bool CUserProfile::GetUserOption4Flag() const {
  CAutoFunTrace trace(u"CUserProfile::GetUserOption4Flag");
  if (!g_Global) {
    return false;
  }
  return UseBossValue() ? g_Global->GetBossUserOption4Flag() : BitOf(m_llOptions[3], 18);
}

// The first match wins, going through the bosses in stored order and, for each, the given
// addresses in order. The record is written only on a match.
bool CUserProfile::FindBossByAddresses(const W& strAddresses, SBossRecord& record) const {
  CAutoFunTrace trace(u"CUserProfile::FindBossByAddresses");
  Json::Value bosses;
  if (!ParseJsonTextW(m_strBosses, bosses) || !bosses.isArray()) {
    return false;
  }
  Json::Value given;
  if (!ParseJsonTextW(strAddresses, given) || !given.isArray()) {
    return false;
  }
  for (const Json::Value& boss : bosses) {
    W strEmails;
    json::ReadText(boss, "email", strEmails);
    std::vector<W> vecAddresses;
    std::u16string s(strEmails.c_str());
    size_t nStart = 0;
    while (true) {
      // For "ab, cd" the first comma is at 2 and gives "ab"; the next search starts at 3 and finds
      // none, so substr runs to the end and the trimmed piece is "cd".
      const size_t nComma = s.find(u',', nStart);
      // An address never begins with a blank: "first, second" names "second".
      vecAddresses.push_back(TrimBlanks(W(s.substr(nStart, nComma - nStart))));
      if (nComma == std::u16string::npos) {
        break;
      }
      nStart = nComma + 1;
    }
    W strName;
    json::ReadText(boss, "displayName", strName);
    W strPmi;
    int64_t llPmi = 0;
    if (!json::ReadText(boss, "pmi", strPmi) && json::ReadInt64(boss, "pmi", llPmi)) {
      // A personal meeting id written as a number is the same id.
      strPmi = json::Wide(std::to_string(llPmi));
    }
    for (const Json::Value& item : given) {
      W strSmtp;
      if (!json::ReadText(item, "smtp", strSmtp) || strSmtp.IsEmpty()) {
        continue;
      }
      for (const W& strAddress : vecAddresses) {
        // Empty pieces come from a missing email or a stray comma and must not match. Case is
        // ignored, and the record keeps the caller's spelling.
        if (!strAddress.IsEmpty() && strAddress.CompareNoCase(strSmtp.c_str()) == 0) {
          record.strAddress = strSmtp;
          record.strDisplayName = strName;
          record.strPmi = strPmi;
          return true;
        }
      }
    }
  }
  return false;
}

}  // namespace calbridge
