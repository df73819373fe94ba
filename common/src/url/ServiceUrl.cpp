#include "common/ServiceUrl.h"

#include <windows.h>

#include <span>
#include <string_view>

#include "common/ServiceDomains.h"
#include "jvxkit/JvxStringConvert.h"

namespace {

using W = Jvx::CStringT<char16_t>;

// Longer texts are no host or link of the service; the matcher is kept to bounded input.
constexpr size_t kMaxUrlBytes = 2048;

// The service's domains as plain names (the lists of ServiceDomains.h written out). Constant
// arrays of views: nothing here is built at run time or destroyed at exit, so a worker thread
// that checks a link while the process ends reads only constant data.
constexpr std::string_view kProductionDomains[] = {
    "tovi.us",     "tovi.com",    "tovi.com.cn", "tovi.com.br",      "tovi.com.mx", "tovi.com.de",
    "tovi.com.fr", "tovi.com.jp", "tovi.com.au", "tovimeetings.com", "tovi.io",     "tovicdn.com",
};
constexpr std::string_view kChinaDomains[] = {"tovi.com.cn", "tovidev.com.cn"};
constexpr std::string_view kWebServerDomains[] = {"www.toviweb.com"};
constexpr std::string_view kDevelopmentDomains[] = {"tovi-dev.net"};
constexpr std::string_view kGovDevelopmentDomains[] = {"tovigov-dev.us", "tovigov-qa.us",
                                                       "tovimil-dev.us", "tovimil-qa.us"};
constexpr std::string_view kGovDomains[] = {"tovigov.us", "tovigov.com"};

// The schemes a service link may carry before "://".
constexpr std::string_view kSchemes[] = {"https",   "http",     "tovius",
                                         "tovimtg", "toviroom", "tovirooms"};

using DomainList = std::span<const std::string_view>;

bool IsLabelChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '-';
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The host is one of the names, or ends in "." and one of them after a non-empty run of letters,
// digits, ".", "_" and "-" (case-sensitive).
bool HostMatchesDomains(std::string_view strHost, DomainList names) {
  for (const std::string_view name : names) {
    if (strHost == name) {
      return true;
    }
    if (strHost.size() < name.size() + 2 || strHost.substr(strHost.size() - name.size()) != name ||
        strHost[strHost.size() - name.size() - 1] != '.') {
      continue;
    }
    const std::string_view prefix = strHost.substr(0, strHost.size() - name.size() - 1);
    bool bLabels = true;
    for (const char c : prefix) {
      bLabels = bLabels && IsLabelChar(c);
    }
    if (bLabels) {
      return true;
    }
  }
  return false;
}

// The whole text is an optional known scheme with "://", the host, and an optional path from
// "/" on that holds no line break.
bool MatchesServiceLink(std::string_view s, DomainList names) {
  for (const std::string_view scheme : kSchemes) {
    if (s.size() >= scheme.size() + 3 && s.substr(0, scheme.size()) == scheme &&
        s.substr(scheme.size(), 3) == "://") {
      s.remove_prefix(scheme.size() + 3);
      break;
    }
  }
  const size_t nPath = s.find('/');
  if (nPath != std::string_view::npos && s.find_first_of("\r\n", nPath) != std::string_view::npos) {
    return false;
  }
  return HostMatchesDomains(s.substr(0, nPath), names);
}

std::string Utf8(const W& s) {
  return Jvx::CWideToUtf8(s).GetCData();
}

bool Check(const W& strText, DomainList names) {
  if (strText.IsEmpty()) {
    return false;
  }
  const std::string s = Utf8(StripUrlPorts(strText));
  if (s.empty() || s.size() > kMaxUrlBytes) {
    return false;
  }
  return MatchesServiceLink(s, names);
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
  // Every ":" with one or more digits that ends the text or stands before "/", "?" or "#".
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    if (s[i] == ':') {
      size_t j = i + 1;
      while (j < s.size() && IsDigit(s[j])) {
        ++j;
      }
      if (j > i + 1 && (j == s.size() || s[j] == '/' || s[j] == '?' || s[j] == '#')) {
        i = j;
        continue;
      }
    }
    out += s[i];
    ++i;
  }
  return Jvx::CUtf8ToWide(out);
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
  return Check(strUrl, kProductionDomains);
}

bool IsChinaServiceUrl(const W& strUrl) {
  return Check(strUrl, kChinaDomains);
}

bool IsWebServerUrl(const W& strUrl) {
  return Check(strUrl, kWebServerDomains);
}

bool IsGovDevelopmentServiceUrl(const W& strUrl) {
  return Check(strUrl, kGovDevelopmentDomains);
}

bool IsGovServiceUrl(const W& strUrl) {
  return Check(strUrl, kGovDomains);
}

bool IsDevelopmentServiceUrl(const W& strUrl) {
  if (IsHostInDomain(strUrl, TOVI_MILITARY_DEVELOPMENT_DOMAIN)) {
    return true;
  }
  return Check(strUrl, kDevelopmentDomains) || IsGovDevelopmentServiceUrl(strUrl);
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
