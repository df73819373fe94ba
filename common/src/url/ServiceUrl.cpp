#include "common/ServiceUrl.h"

#include <regex>

#include <windows.h>

#include "common/ServiceDomains.h"
#include "jvxkit/JvxStringConvert.h"

namespace {

using W = Jvx::CStringT<char16_t>;

// Longer texts are no host or link of the service; the matcher is kept to bounded input.
constexpr size_t kMaxUrlBytes = 2048;

#define TOVI_URL_PATTERN(list) \
  "^((https|http|tovius|tovimtg|toviroom|tovirooms)://)?([a-zA-Z0-9._-]+\\.)?(" list ")(/.*)?$"

enum EPattern { kProduction, kChina, kWebServer, kDevelopment, kGovDevelopment, kGov, kCount };

const std::regex& Pattern(EPattern e) {
  static const std::regex s_patterns[kCount] = {
      std::regex(TOVI_URL_PATTERN(TOVI_PRODUCTION_DOMAINS)),
      std::regex(TOVI_URL_PATTERN(TOVI_CHINA_DOMAINS)),
      std::regex(TOVI_URL_PATTERN(TOVI_WEB_SERVER_DOMAINS)),
      std::regex(TOVI_URL_PATTERN(TOVI_DEVELOPMENT_DOMAINS)),
      std::regex(TOVI_URL_PATTERN(TOVI_GOV_DEVELOPMENT_DOMAINS)),
      std::regex(TOVI_URL_PATTERN(TOVI_GOV_DOMAINS)),
  };
  return s_patterns[e];
}

const std::regex& PortPattern() {
  static const std::regex s_port(":\\d+(?=[/?#]|$)");
  return s_port;
}

std::string Utf8(const W& s) {
  return Jvx::CWideToUtf8(s).GetCData();
}

bool MatchesUrlPattern(const W& strText, const std::regex& pattern) {
  const std::string s = Utf8(strText);
  if (s.empty() || s.size() > kMaxUrlBytes) {
    return false;
  }
  return std::regex_match(s, pattern);
}

bool Check(const W& strText, EPattern e) {
  if (strText.IsEmpty()) {
    return false;
  }
  return MatchesUrlPattern(StripUrlPorts(strText), Pattern(e));
}

std::string ToAnsi(const W& s) {
  if (s.IsEmpty()) {
    return std::string();
  }
  const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, s.c_str(),
                                    static_cast<int>(s.GetLength()), nullptr, 0, nullptr, nullptr);
  if (n <= 0) {
    return std::string();
  }
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, s.c_str(), static_cast<int>(s.GetLength()),
                      out.data(), n, nullptr, nullptr);
  return out;
}

W FromAnsi(const std::string& s) {
  W out;
  out.AssignOther(s);
  return out;
}

}  // namespace

W StripUrlPorts(const W& strText) {
  W strRest = (!strText.IsEmpty() && strText[0] == u'.') ? W(strText.Mid(1)) : strText;
  const std::string s = Utf8(strRest);
  if (s.size() > kMaxUrlBytes) {
    return strRest;
  }
  return Jvx::CUtf8ToWide(std::regex_replace(s, PortPattern(), ""));
}

bool ExtractUrlHost(const std::string& strUrl, std::string& strHost) {
  strHost.clear();
  std::string s = strUrl;
  const size_t nScheme = s.find("://");
  if (nScheme != std::string::npos) {
    s = s.substr(nScheme + 3);
  }
  const size_t nEnd = s.find_first_of("/?#");
  if (nEnd != std::string::npos) {
    s.resize(nEnd);
  }
  const size_t nAt = s.find('@');
  if (nAt != std::string::npos) {
    s = s.substr(nAt + 1);
  }
  const size_t nColon = s.find(':');
  strHost = nColon == std::string::npos ? s : s.substr(0, nColon);
  return !strHost.empty();
}

bool IsHostInDomain(const W& strText, const W& strDomain) {
  if (strText.IsEmpty() || strDomain.IsEmpty()) {
    return false;
  }
  W strUrl = strText;
  if (!strUrl.StartsWith(u"https://")) {
    strUrl = W(u"https://") + strUrl;
  }
  const std::string strUtf8 = Utf8(strUrl);
  // Browsers read a backslash in a web link's authority as "/", so "a.com\@b.com" leads to
  // a.com, not to the host after the "@".
  const std::string strAuthority = strUtf8.substr(8, strUtf8.find_first_of("/?#", 8) - 8);
  if (strAuthority.find('\\') != std::string::npos) {
    return false;
  }
  std::string strHost;
  if (!ExtractUrlHost(strUtf8, strHost)) {
    return false;
  }
  for (const char c : strHost) {
    const bool bOk = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     c == '-' || c == '.';
    if (!bOk) {
      return false;
    }
  }
  const std::string strDom = Utf8(strDomain);
  if (strHost == strDom) {
    return true;
  }
  const std::string strDotted = "." + strDom;
  const size_t nFound = strHost.find(strDotted);
  return nFound != std::string::npos && nFound + strDotted.size() == strHost.size();
}

bool HasConsistentHostName(const W& strUrl) {
  size_t i = strUrl.find(u"://");
  i = i == W::npos ? 0 : i + 3;
  while (i < strUrl.GetLength() && strUrl[i] == u'/') {
    ++i;
  }
  bool bNonAscii = false;
  for (; i < strUrl.GetLength(); ++i) {
    const char16_t c = strUrl[i];
    if (c == u'#' || c == u'/' || c == u'?') {
      break;
    }
    if (c >= 0x80) {
      bNonAscii = true;
      break;
    }
  }
  if (!bNonAscii) {
    return true;
  }
  std::string strAnsiHost;
  std::string strUtf8Host;
  if (!ExtractUrlHost(ToAnsi(strUrl), strAnsiHost) || !ExtractUrlHost(Utf8(strUrl), strUtf8Host)) {
    return false;
  }
  return FromAnsi(strAnsiHost) == W(Jvx::CUtf8ToWide(strUtf8Host));
}

bool IsProductionServiceUrl(const W& strUrl) {
  return Check(strUrl, kProduction);
}

bool IsChinaServiceUrl(const W& strUrl) {
  return Check(strUrl, kChina);
}

bool IsWebServerUrl(const W& strUrl) {
  return Check(strUrl, kWebServer);
}

bool IsGovDevelopmentServiceUrl(const W& strUrl) {
  return Check(strUrl, kGovDevelopment);
}

bool IsGovServiceUrl(const W& strUrl) {
  return Check(strUrl, kGov);
}

bool IsDevelopmentServiceUrl(const W& strUrl) {
  if (IsHostInDomain(strUrl, TOVI_MILITARY_DEVELOPMENT_DOMAIN)) {
    return true;
  }
  return Check(strUrl, kDevelopment) || IsGovDevelopmentServiceUrl(strUrl);
}

bool IsAllowedServiceUrl(const W& strUrl) {
  if (strUrl.IsEmpty()) {
    return false;
  }
  const W t = StripUrlPorts(strUrl);
  if (IsDevelopmentServiceUrl(t) || IsGovDevelopmentServiceUrl(t) || IsGovServiceUrl(t) ||
      IsProductionServiceUrl(t) || IsChinaServiceUrl(t) || IsWebServerUrl(t)) {
    return HasConsistentHostName(strUrl);
  }
  return false;
}
