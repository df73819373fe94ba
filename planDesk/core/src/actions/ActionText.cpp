/*
 * Holds the text handling and user messages that the request actions share. Answers from the
 * client arrive either as fields parted by ";" or as JSON. The splitting helpers take the first
 * kind apart, and ParseObject with MemberAsText reads the second. StoreBossProfiles then moves
 * parsed profiles into the map held by g_pGlobalInfo, the one lasting state written here. The
 * remaining functions test capability bits, recognise error texts and show or announce resource
 * strings.
 */
#include "actions/ActionText.h"

#include <windows.h>

#include <string_view>

#include "common/AutoFunTrace.h"
#include "common/ClientRequests.h"
#include "common/HostInfo.h"
#include "common/JsonText.h"
#include "common/ResourceLoader.h"
#include "common/WLog.h"
#include "scheduler/CoreSeams.h"
#include "scheduler/GlobalInfo.h"
#include "scheduler/ProfileJson.h"

namespace actiontext {

namespace {

char16_t Lower(char16_t c) {
  return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
}

bool IsBlank(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

}  // namespace

// nCaps starts at 0, so a capability call that fills in nothing makes every bit read as absent.
// nBit must lie between 0 and 63 for the shift to be defined.
bool ClientHasBit(int nBit) {
  uint64_t nCaps = 0;
  GetClientCapabilities(&nCaps);
  return (nCaps >> nBit) & 1u;
}

W ClientKind() {
  return W(GetPluginProductType() == 1 ? u"ibmNotes" : u"msOutlook");
}

// Reading stops at the first character that is not a digit, so " -12;x" gives -12. A result of 0
// can mean a real zero, no number, a null text or a number that is too large.
int CodeOf(const char16_t* szText) {
  if (!szText) {
    return 0;
  }
  const char16_t* p = szText;
  while (IsBlank(*p)) {
    ++p;
  }
  bool bNegative = false;
  if (*p == u'-' || *p == u'+') {
    bNegative = *p == u'-';
    ++p;
  }
  long long n = 0;
  for (; *p >= u'0' && *p <= u'9'; ++p) {
    n = n * 10 + (*p - u'0');
    // Tested after each digit, so n is at most 0x7FFFFFFF before the next multiplication and
    // cannot overflow a long long.
    if (n > 0x7FFFFFFF) {
      return 0;  // not a code this system knows
    }
  }
  return static_cast<int>(bNegative ? -n : n);
}

bool IsNoCase(const char16_t* szText, const char16_t* szWhat) {
  const std::u16string_view a(szText ? szText : u"");
  const std::u16string_view b(szWhat);
  if (a.size() != b.size()) {
    return false;
  }
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) {
      return false;
    }
  }
  return true;
}

bool Contains(const char16_t* szText, const char16_t* szWhat) {
  return szText && std::u16string_view(szText).find(szWhat) != std::u16string_view::npos;
}

W WithoutBlanks(const W& str) {
  W out;
  for (size_t i = 0; i < str.GetLength(); ++i) {
    if (!IsBlank(str[i])) {
      out += str[i];
    }
  }
  return out;
}

void SplitAtFirstSemicolon(const W& strText, W& strFirst, W& strRest) {
  const std::u16string_view text(strText.c_str(), strText.GetLength());
  const size_t semi = text.find(u';');
  if (semi == std::u16string_view::npos) {
    strFirst = strText;
    strRest = W();
    return;
  }
  strFirst = W(std::u16string(text.substr(0, semi)).c_str());
  strRest = W(std::u16string(text.substr(semi + 1)).c_str());
}

// Counts separators plus one, so empty fields count too: "a;;b" has 3.
size_t FieldCount(const W& strText) {
  size_t n = 1;
  for (size_t i = 0; i < strText.GetLength(); ++i) {
    n += strText[i] == u';' ? 1 : 0;
  }
  return n;
}

// Skips nField - 1 separators and returns what stands before the next one. For "a;;c", field 3 is
// "c", while field 2 and the absent field 4 both come back empty. Callers that must tell those two
// apart check FieldCount first.
W FieldOf(const W& strText, size_t nField) {
  const std::u16string_view text(strText.c_str(), strText.GetLength());
  size_t start = 0;
  for (size_t i = 1; i < nField; ++i) {
    const size_t semi = text.find(u';', start);
    if (semi == std::u16string_view::npos) {
      return W();
    }
    start = semi + 1;
  }
  const size_t end = text.find(u';', start);
  // For the last field, end is npos, which substr takes as "up to the end of the text".
  return W(std::u16string(text.substr(start, end == std::u16string_view::npos ? end : end - start))
               .c_str());
}

void Announce(UINT nStringId) {
  CAutoFunTrace trace(u"actiontext::Announce");
  if (IAccNotifyCenter* pCenter = AccNotifyCenterGetInstance()) {
    pCenter->AccNotify(LoadResStringEx(nStringId), true);
  }
}

void ShowMessage(const W& strText, UINT nCaptionId) {
  CAutoFunTrace trace(u"actiontext::ShowMessage");
  const W strCaption = LoadResStringEx(nCaptionId);
  MessageBoxW(GetActiveWindow(), strText.c_str(), strCaption.c_str(), MB_OK);
}

bool IsInvalidParametersAnswer(const char16_t* szText) {
  return Contains(szText, u"Error code : 998") || Contains(szText, u"0; Invaid Parameters");
}

void ShowInvalidParameters(const char16_t* szText) {
  CAutoFunTrace trace(u"actiontext::ShowInvalidParameters");
  CONSOLE_LOG(0) << u"The meeting client could not read the request: " << (szText ? szText : u"");
  ShowMessage(FormatResString(5460, "d", 998));
}

bool ParseObject(const char16_t* szText, Json::Value& root) {
  // Parsing goes into a local value so that a failed parse leaves the caller's root as it was.
  Json::Value value;
  if (!szText || !ParseStrictJsonTextW(W(szText), value) || !value.isObject()) {
    return false;
  }
  root = std::move(value);
  return true;
}

W MemberAsText(const Json::Value& root, const char* szKey) {
  const Json::Value* p = profilejson::Member(root, szKey);
  if (!p || p->isNull()) {
    return W();
  }
  if (p->isString()) {
    return profilejson::Wide(p->asString());
  }
  std::string strText = WriteCompactJson(*p);
  // Trailing line ends from the JSON writer would otherwise become part of the text that is
  // compared or shown.
  while (!strText.empty() && strText.back() == '\n') {
    strText.pop_back();
  }
  return profilejson::Wide(strText);
}

void StoreBossProfiles(const Json::Value& root) {
  CAutoFunTrace trace(u"actiontext::StoreBossProfiles");
  const Json::Value* pBosses = profilejson::Member(root, "bosses");
  if (!g_pGlobalInfo || !pBosses || !pBosses->isArray()) {
    return;
  }
  const bool bCurrentFormat = CUserProfile::IsCurrentScheduleForFormat();
  CGlobalInfo::BossProfileMap& map = g_pGlobalInfo->GetBossProfileMap();
  for (const Json::Value& boss : *pBosses) {
    W strHostId;
    profilejson::ReadText(boss, "hostId", strHostId);
    auto it = map.find(strHostId);
    // A null entry in the map is treated like a missing one and gets a new profile. An existing
    // profile is parsed into in place, so the object in the map stays the same one.
    if (it == map.end() || !it->second) {
      auto pProfile = std::make_unique<CUserProfile>();
      pProfile->ParseProfileJson(boss, bCurrentFormat);
      // release() gives up ownership here, so SetBossProfile has to take charge of the pointer.
      g_pGlobalInfo->SetBossProfile(strHostId, pProfile.release());
    } else {
      it->second->ParseProfileJson(boss, bCurrentFormat);
    }
  }
}

}  // namespace actiontext
