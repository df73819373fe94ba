// The answers a profile derives from its members: passcode rules, occurrence limits, the chat
// user type, the default summary template and the web links.

#include <win/nls.h>

#include "common/AutoFunTrace.h"
#include "common/HostInfo.h"
#include "common/ServiceUrl.h"
#include "scheduler/UserProfile.h"

#ifndef PLANDESK_DEFAULT_WEB_ADDRESS
// Can be overridden at build time with another char16_t literal. It is used only when the profile
// has no domain of its own.
#define PLANDESK_DEFAULT_WEB_ADDRESS u"https://tovi.com"
#endif

using W = CProfileText;

namespace {

// Rows are matched in lower case and from left to right. The digit row repeats 0 at its end so
// that "890" counts as a run as well as "012".
const char16_t* const kRows[] = {u"qwertyuiop", u"asdfghjkl", u"zxcvbnm", u"!@#$%^&*()",
                                 u"01234567890"};
const char16_t kSpecials[] = u"!@#$%^&*.?_-+=<>()[]{},'\"/\\|:;~`";

bool IsAsciiDigit(char16_t c) {
  return c >= u'0' && c <= u'9';
}
bool IsAsciiUpper(char16_t c) {
  return c >= u'A' && c <= u'Z';
}
bool IsAsciiLower(char16_t c) {
  return c >= u'a' && c <= u'z';
}

W Trimmed(W str) {
  str.Trim(u" ");
  return str;
}

// A leading "http://" (any case) becomes "https://".
void SecureScheme(W& str) {
  if (str.StartsWith(W(u"http://"), false)) {
    str = W(u"https://") + W(str.Mid(7));
  }
}

}  // namespace

// True when the whole text occurs as one unbroken piece of a row: "asdf" does, "fdsa" and "qaz" do
// not. Matching is case-sensitive, so HasConsecutiveChars lowers the password first when case is
// to be ignored.
bool CUserProfile::IsSimplePassword(const W& strText) {
  CAutoFunTrace trace(u"CUserProfile::IsSimplePassword");
  for (const char16_t* szRow : kRows) {
    if (W(szRow).find(strText) != W::npos) {
      return true;
    }
  }
  return false;
}

// Slides a window of nLength characters over the password and succeeds at the first window that is
// one repeated character, a rising or falling sequence, or a piece of a keyboard row. With length
// 4, "ab1234x" matches at "1234", "4321" matches as falling and "qwer" matches through
// IsSimplePassword. The password is taken by value because folding changes it.
bool CUserProfile::HasConsecutiveChars(W strPassword, int nLength, bool bFoldCase) {
  CAutoFunTrace trace(u"CUserProfile::HasConsecutiveChars");
  if (bFoldCase) {
    strPassword.MakeLower();
  }
  // A negative run length cannot come from a sound profile; it reads as no length at all.
  const size_t n = nLength < 0 ? 0 : static_cast<size_t>(nLength);
  const size_t nSize = strPassword.GetLength();
  if (nSize < n) {
    return false;
  }
  for (size_t nStart = 0; nStart + n <= nSize; ++nStart) {
    // A window of n characters has n - 1 neighbouring pairs. With n at 1 there are none, and the
    // zero counts would equal n - 1 and match any character, so short windows skip this test.
    if (n >= 2) {
      size_t nEqual = 0;
      size_t nUp = 0;
      size_t nDown = 0;
      for (size_t i = nStart; i + 1 < nStart + n; ++i) {
        const int a = strPassword.GetAt(i);
        const int b = strPassword.GetAt(i + 1);
        nEqual += b == a;
        nUp += b == a + 1;
        nDown += b == a - 1;
      }
      if (nEqual == n - 1 || nUp == n - 1 || nDown == n - 1) {
        return true;
      }
    }
    if (IsSimplePassword(W(strPassword.substr(nStart, n)))) {
      return true;
    }
  }
  return false;
}

// Collects the failed rules in llReasons, which is reset on each call. Bit 2 means too short; the
// other reason bits equal the rule bits they answer to. With rules 44 (4 + 8 + 32) and a long
// enough "abc", the digit and mixed-case rules fail, so llReasons is 40. A rule word of 0 accepts
// any password without checking its length.
bool CUserProfile::CheckPasswordRules(const W& strPassword, int64_t& llReasons) const {
  CAutoFunTrace trace(u"CUserProfile::CheckPasswordRules");
  llReasons = 0;
  const uint32_t nRules = GetPasswordRulesOption();
  if (nRules == 0) {
    return true;
  }
  bool bFailed = false;
  const size_t nSize = strPassword.GetLength();
  if (m_nPasswordMinLength > 0 && nSize < static_cast<size_t>(m_nPasswordMinLength)) {
    llReasons |= 2;
    bFailed = true;
  }
  // The digits-only rule replaces all the rules below it. With a minimum length of 6, "1234" fails
  // with reason 2 and "12a4" with 3; an empty password does not count as digits.
  if (nRules & 1) {
    bool bDigits = nSize > 0;
    for (size_t i = 0; i < nSize && bDigits; ++i) {
      bDigits = IsAsciiDigit(strPassword.GetAt(i));
    }
    if (bDigits) {
      return !bFailed;
    }
    llReasons |= 1;
    return false;
  }
  bool bLetter = false;
  bool bDigit = false;
  bool bSpecial = false;
  bool bUpper = false;
  bool bLower = false;
  // Letters and digits are recognised in ASCII only, so an accented letter satisfies none of these
  // classes.
  for (size_t i = 0; i < nSize; ++i) {
    const char16_t c = strPassword.GetAt(i);
    bUpper = bUpper || IsAsciiUpper(c);
    bLower = bLower || IsAsciiLower(c);
    bDigit = bDigit || IsAsciiDigit(c);
    for (const char16_t* p = kSpecials; *p && !bSpecial; ++p) {
      bSpecial = *p == c;
    }
  }
  bLetter = bUpper || bLower;
  const struct {
    uint32_t nRule;
    bool bMet;
  } kRules[] = {{4, bLetter}, {8, bDigit}, {16, bSpecial}, {32, bUpper && bLower}};
  for (const auto& rule : kRules) {
    if ((nRules & rule.nRule) && !rule.bMet) {
      llReasons |= rule.nRule;
      bFailed = true;
    }
  }
  // Case is folded here, so "AbCd" counts as a run when the length is 4. Reasons gathered earlier
  // are kept beside 64.
  if ((nRules & 64) && HasConsecutiveChars(strPassword, m_nPasswordConsecutiveLength, true)) {
    llReasons |= 64;
    return false;
  }
  return !bFailed;
}

// An empty or unknown rule type falls back to 50; the known names compare without case.
int32_t CUserProfile::GetMaxOccurrenceNum(const W& strRuleType) const {
  CAutoFunTrace trace(u"CUserProfile::GetMaxOccurrenceNum");
  if (strRuleType.IsEmpty()) {
    return 50;
  }
  if (strRuleType.CompareNoCase(u"DAILY") == 0) {
    return m_nMaxDaily;
  }
  if (strRuleType.CompareNoCase(u"WEEKLY") == 0) {
    return m_nMaxWeekly;
  }
  if (strRuleType.CompareNoCase(u"MONTHLY") == 0) {
    return m_nMaxMonthly;
  }
  return 50;
}

// The option map takes precedence, and the member is used only when the key is absent. A key with
// an unrecognised value gives 0, not the member. m_mapKeyValOptions is dereferenced unchecked, so
// it must be set before the call.
int32_t CUserProfile::GetCMCFeatureUserType() const {
  CAutoFunTrace trace(u"CUserProfile::GetCMCFeatureUserType");
  const auto it = m_mapKeyValOptions->find(W(u"cmcFeatureUserType"));
  if (it == m_mapKeyValOptions->end()) {
    return m_nCMCSupportUserType;
  }
  if (it->second.CompareNoCase(u"sameOrgInvitees") == 0) {
    return 1;
  }
  if (it->second.CompareNoCase(u"sameOrgUsers") == 0) {
    return 2;
  }
  if (it->second.CompareNoCase(u"allUsers") == 0) {
    return 3;
  }
  return 0;
}

// The profile's own id wins; the option map is consulted only when that id is empty, and an empty
// result means neither has one.
W CUserProfile::GetDefaultMeetingSummaryTemplateId() const {
  CAutoFunTrace trace(u"CUserProfile::GetDefaultMeetingSummaryTemplateId");
  if (!m_strDefaultMeetingSummaryTemplateId.IsEmpty()) {
    return m_strDefaultMeetingSummaryTemplateId;
  }
  const auto it = m_mapKeyValOptions->find(W(u"meeting_summary_default_template"));
  return it == m_mapKeyValOptions->end() ? W() : it->second;
}

// Isolates the host from an https link of at most 2048 characters. An authority of "host:443"
// gives "host", while any other port, or a colon with no port, is refused. strHost counts only
// when the result is true, since a refusal at the last test leaves it filled.
bool CUserProfile::GetWebHost(const W& strLink, W& strHost) {
  CAutoFunTrace trace(u"CUserProfile::GetWebHost");
  strHost.clear();
  if (!strLink.StartsWith(W(u"https://"), false) || strLink.GetLength() > 2048) {
    return false;
  }
  W strAuthority(strLink.substr(8));
  const size_t nSlash = strAuthority.find(u'/');
  if (nSlash != W::npos) {
    strAuthority = W(strAuthority.substr(0, nSlash));
  }
  // Text before an @ in the authority is user information and not the host, so such links are
  // refused outright.
  if (strAuthority.IsEmpty() || strAuthority.find(u'@') != W::npos) {
    return false;
  }
  const size_t nColon = strAuthority.find(u':');
  if (nColon != W::npos) {
    if (W(strAuthority.substr(nColon + 1)) != W(u"443")) {
      return false;
    }
    strHost = W(strAuthority.substr(0, nColon));
  } else {
    strHost = strAuthority;
  }
  return !strHost.IsEmpty() && strHost.find(u'[') == W::npos;
}

bool CUserProfile::IsAllowedWebLink(const W& strLink) {
  CAutoFunTrace trace(u"CUserProfile::IsAllowedWebLink");
  W strHost;
  return GetWebHost(strLink, strHost) && IsAllowedServiceUrl(strHost);
}

W CUserProfile::GetMeetingSummarySettingLink() const {
  CAutoFunTrace trace(u"CUserProfile::GetMeetingSummarySettingLink");
  // The base is normalised before it is checked. The trailing slash goes so that a path starting
  // with "/" can be appended, and http becomes https before the prefix test, which would otherwise
  // put a second scheme in front. A base that fails the check is emptied, which rules out the
  // links built on it.
  W strBase = Trimmed(m_strToviDomain);
  strBase.TrimRight(u"/");
  SecureScheme(strBase);
  if (!strBase.IsEmpty() && !strBase.StartsWith(W(u"https://"), false)) {
    strBase = W(u"https://") + strBase;
  }
  if (!strBase.IsEmpty() && !IsAllowedWebLink(strBase)) {
    strBase.clear();
  }
  W strLink = Trimmed(m_strDefaultSummaryTemplateURL);
  if (!strLink.IsEmpty()) {
    SecureScheme(strLink);
    // An absolute link needs no base, so it can be returned even when the domain was refused.
    if (strLink.StartsWith(W(u"https://"), false) && IsAllowedWebLink(strLink)) {
      return strLink;
    }
    // The joined link is checked again because it can exceed the length limit although the base
    // alone passed. Any other form of link falls through to the default page.
    if (strLink.StartsWith(W(u"/")) && !strBase.IsEmpty() && IsAllowedWebLink(strBase + strLink)) {
      return strBase + strLink;
    }
  }
  if (strBase.IsEmpty()) {
    return W();
  }
  const W strDefault = strBase + u"/profile/setting?tab=aihelpmate&meetingSummaryDialog=true";
  return IsAllowedWebLink(strDefault) ? strDefault : W();
}

W CUserProfile::GetLocalizedWebLink() const {
  CAutoFunTrace trace(u"CUserProfile::GetLocalizedWebLink");
  W strBase = m_strToviDomain.IsEmpty() ? W(PLANDESK_DEFAULT_WEB_ADDRESS) : m_strToviDomain;
  const LANGID wLanguage = GetUserDefaultUILanguage();
  const char16_t* szPath = nullptr;
  // 2052 is tested as a full id because its primary part, 0x04, is not in the table, so other
  // Chinese variants get no language path.
  if (wLanguage == 2052) {
    szPath = u"/zh-cn";
  } else if (wLanguage == 1046) {
    szPath = u"/pt";
  } else {
    static const struct {
      int nPrimary;
      const char16_t* szPath;
    } kPaths[] = {{0x0C, u"/fr"}, {0x07, u"/de"}, {0x0A, u"/es"}, {0x11, u"/ja"}, {0x16, u"/pt"},
                  {0x19, u"/ru"}, {0x12, u"/ko"}, {0x2A, u"/vi"}, {0x10, u"/it"}, {0x1D, u"/sv"}};
    for (const auto& entry : kPaths) {
      // The low ten bits of a LANGID are the primary language: 1036 is 0x040C, which leaves 0x0C
      // and selects "/fr". The codes in the table are distinct, so at most one entry matches.
      if ((wLanguage & 0x3FF) == entry.nPrimary) {
        szPath = entry.szPath;
      }
    }
  }
  const W strQuery = GetPluginProductType() == 1 ? W(u"product=lotusnotes&platform=win")
                                                 : W(u"product=outlook&platform=win");
  // Languages without an entry, such as English, use a page name without the .html ending.
  if (!szPath) {
    return strBase + u"/opensource?" + strQuery;
  }
  return strBase + szPath + u"/opensource.html?" + strQuery;
}

W CUserProfile::GetCmrSettingLink() {
  CAutoFunTrace trace(u"CUserProfile::GetCmrSettingLink");
  // Built on the first call and kept in the member, which is why the method is not const. A later
  // change of m_strToviDomain has no effect until m_strCmrSettingLink is emptied.
  if (m_strCmrSettingLink.IsEmpty()) {
    m_strCmrSettingLink = m_strToviDomain + u"/profile/setting?tab=recording";
  }
  return m_strCmrSettingLink;
}
