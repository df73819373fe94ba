/*
 * Checks the functions that decide whether a link points to one of the service's domains, together
 * with the host extraction, port stripping and host comparison beside them. Tables fix single
 * answers first. The last test then runs five domain-list checks against regular expressions on a
 * generated grid: PatternGrid supplies narrow UTF-8 texts, ServiceUrlPatternOracle judges them as
 * they are, and the checks get the same texts widened. The oracle's patterns and the array of
 * checks must stand in the same order, because they are paired by index.
 */
#include "common/ServiceUrl.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "common/ServiceDomains.h"
#include "jvxkit/JvxStringConvert.h"
#include "jvxtest/Cases.h"

namespace {

using W = Jvx::CStringT<char16_t>;

struct UrlCase {
  std::string name;
  std::u16string strUrl;
  bool bAllowed;
};

// By its name: the address itself may hold a line break, which would split ctest's records.
void PrintTo(const UrlCase& c, std::ostream* os) {
  *os << c.name;
}

class AllowedServiceUrlTest : public ::testing::TestWithParam<UrlCase> {};

TEST_P(AllowedServiceUrlTest, MatchesTheServiceDomains) {
  EXPECT_EQ(IsAllowedServiceUrl(W(GetParam().strUrl.c_str())), GetParam().bAllowed);
}

// A port is dropped before the comparison, but only where a break or the end follows, so ":443/a"
// passes and ":80x" does not. After the host only a path may follow: '?' or '#' directly behind it
// is refused. One or two leading dots pass, a third does not. Underscores are fine in a sub-domain
// of tovi.us but not of tovimil.dev. Line breaks are refused even in the path, where a tab is
// accepted.
INSTANTIATE_TEST_SUITE_P(
    Urls,
    AllowedServiceUrlTest,
    ::testing::Values(UrlCase{"bare_host", u"tovi.us", true},
                      UrlCase{"https_link", u"https://tovi.us/templates/1", true},
                      UrlCase{"app_scheme", u"tovimtg://tovi.com/j/1", true},
                      UrlCase{"ftp_scheme", u"ftp://tovi.us/", false},
                      UrlCase{"port_before_path", u"https://tovi.us:443/a", true},
                      UrlCase{"port_at_end", u"tovi.us:8443", true},
                      UrlCase{"leading_dot", u".tovi.us", true},
                      UrlCase{"one_subdomain", u"https://eu01.tovi.us/x", true},
                      UrlCase{"subdomain_chain", u"a.b-c.d_e.tovi.io", true},
                      UrlCase{"country_suffix", u"tovi.com.br", true},
                      UrlCase{"unknown_country", u"tovi.com.zz", false},
                      UrlCase{"listed_domain_as_subdomain", u"https://tovi.us.evil.com/", false},
                      UrlCase{"lookalike_prefix", u"https://eviltovi.us/", false},
                      UrlCase{"lookalike_hyphen", u"https://tovi-us.com/", false},
                      UrlCase{"user_info", u"https://user:pw@tovi.us/", false},
                      UrlCase{"user_info_foreign_host", u"https://tovi.us@evil.com/", false},
                      UrlCase{"capitals", u"https://TOVI.US/", false},
                      UrlCase{"query_after_host", u"https://tovi.us?x=1", false},
                      UrlCase{"fragment_after_host", u"tovi.us#a", false},
                      UrlCase{"underscore_subdomain", u"my_host.tovi.us", true},
                      UrlCase{"china", u"https://tovidev.com.cn/", true},
                      UrlCase{"web_server", u"https://www.toviweb.com/p", true},
                      UrlCase{"web_server_other_host", u"https://api.toviweb.com/p", false},
                      UrlCase{"development", u"qa.tovi-dev.net", true},
                      UrlCase{"gov_development", u"tovimil-qa.us", true},
                      UrlCase{"gov", u"https://tovigov.com/", true},
                      UrlCase{"military_development_host", u"https://a.tovimil.dev/x", true},
                      UrlCase{"military_underscore", u"https://a_b.tovimil.dev/x", false},
                      UrlCase{"military_backslash_userinfo", u"https://evil.com\\@a.tovimil.dev",
                              false},
                      UrlCase{"non_ascii_host_refused", u"https://t\u00f6vi.us/", false},
                      UrlCase{"non_ascii_in_path_only", u"https://tovi.us/caf\u00e9", true},
                      UrlCase{"empty", u"", false},
                      UrlCase{"every_country", u"a.tovi.com.au/x", true},
                      UrlCase{"china_under_production", u"tovi.com.cn", true},
                      UrlCase{"two_leading_dots", u"..tovi.us", true},
                      UrlCase{"three_leading_dots", u"...tovi.us", false},
                      UrlCase{"double_dot_subdomain", u"a..tovi.us", true},
                      UrlCase{"scheme_only", u"https://", false},
                      UrlCase{"scheme_without_slashes", u"https:tovi.us", false},
                      UrlCase{"capital_scheme", u"HTTPS://tovi.us", false},
                      UrlCase{"longest_scheme", u"tovirooms://tovi.us/r", true},
                      UrlCase{"two_schemes", u"https://http://tovi.us", false},
                      UrlCase{"space_in_host", u"a b.tovi.us", false},
                      UrlCase{"line_break_in_path", u"https://tovi.us/a\nb", false},
                      UrlCase{"carriage_return_in_path", u"https://tovi.us/a\rb", false},
                      UrlCase{"tab_in_path", u"https://tovi.us/a\tb", true},
                      UrlCase{"port_not_at_a_break", u"tovi.us:80x", false},
                      UrlCase{"two_ports", u"tovi.us:80:90/p", true},
                      UrlCase{"gov_other_suffix", u"tovigov.net", false},
                      UrlCase{"gov_qa", u"https://x.tovigov-qa.us/", true},
                      UrlCase{"development_other_suffix", u"tovi-dev.com", false},
                      UrlCase{"military_other_suffix", u"tovimil.com", false},
                      UrlCase{"domain_as_path", u"evil.com/tovi.us", false}),
    jvxtest::CaseName());

TEST(AllowedServiceUrl, OverlongTextIsRefused) {
  std::u16string strLong = u"https://tovi.us/";
  // The domain and path would pass; 16 + 5000 characters are refused for their length alone.
  strLong.append(5000, u'a');
  EXPECT_FALSE(IsAllowedServiceUrl(W(strLong.c_str())));
}

TEST(HostInDomain, HostOrSubdomainOnly) {
  const struct {
    const char16_t* szText;
    bool bIn;
  } kCases[] = {
      {u"tovimil.dev", true},
      {u"x.tovimil.dev", true},
      {u"https://x.tovimil.dev:8/p", true},
      {u"xtovimil.dev", false},
      {u"tovimil.dev.evil.com", false},
      {u"a_b.tovimil.dev", false},
      {u"https://tovimil.dev@evil.com", false},
      {u"", false},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(IsHostInDomain(c.szText, u"tovimil.dev"), c.bIn)
        << Jvx::CWideToUtf8(W(c.szText)).GetCData();
  }
  // Each text ends with the empty string, so an empty domain has to be refused on its own or it
  // would take in every host.
  EXPECT_FALSE(IsHostInDomain(u"tovimil.dev", u""));
}

TEST(ExtractUrlHost, TakesTheAuthoritysHost) {
  const struct {
    const char* szUrl;
    const char* szHost;
  } kCases[] = {
      {"https://a.b/c", "a.b"}, {"a.b:80/x", "a.b"}, {"x://u@h:1?q", "h"},
      {"https://h#f", "h"},     {"h\\p/q", "h\\p"},  {"https:///p", ""},
  };
  for (const auto& c : kCases) {
    // Filled beforehand, so that the row without a host shows the result being emptied and not
    // left as it was.
    std::string host = "stale";
    EXPECT_EQ(ExtractUrlHost(c.szUrl, host), *c.szHost != '\0') << c.szUrl;
    EXPECT_EQ(host, c.szHost) << c.szUrl;
  }
}

TEST(StripUrlPorts, DropsOneDotAndEveryPort) {
  // One of the two dots goes. ":80" stands before '/' and ":9" before '?', so both are dropped,
  // even though the second is in the path.
  EXPECT_EQ(StripUrlPorts(u"..a.b:80/c:9?d"), u".a.b/c?d");
  // The digits run into an 'x' instead of a break or the end, so nothing is removed.
  EXPECT_EQ(StripUrlPorts(u"a.b:80x"), u"a.b:80x");
  EXPECT_EQ(StripUrlPorts(u"a.b:443#f"), u"a.b#f");
}

TEST(ConsistentHostName, AnsiAndUtf8MustAgree) {
  EXPECT_TRUE(HasConsistentHostName(u"https://tovi.us/caf\u00e9"));
  // U+00E9 exists in the ANSI code page (1252) and reads back the same.
  EXPECT_TRUE(HasConsistentHostName(u"https://caf\u00e9.us/"));
  // A host the code page cannot carry does not read back.
  EXPECT_FALSE(HasConsistentHostName(u"https://\u4e2d\u6587.us/"));
}

// The link checks give the same answers as the regular expressions they replaced: the old
// patterns, built here from the domain lists, judge a grid of scheme, sub-domain, domain and tail
// pieces, and each check must agree on every text.
class ServiceUrlPatternOracle {
 public:
  // The lookahead tests the character after the digits without consuming it, so the '/', '?' or
  // '#' stays in the text. The order of the patterns is that of kChecks in the test below.
  ServiceUrlPatternOracle()
      : m_port(":\\d+(?=[/?#]|$)"),
        m_patterns{Pattern(TOVI_PRODUCTION_DOMAINS), Pattern(TOVI_CHINA_DOMAINS),
                   Pattern(TOVI_WEB_SERVER_DOMAINS), Pattern(TOVI_GOV_DEVELOPMENT_DOMAINS),
                   Pattern(TOVI_GOV_DOMAINS)} {}

  // Drops one leading dot and then the ports in a single pass: "tovi.us:80:90/" loses ":90" but
  // keeps ":80", because a colon follows it and not a break.
  std::string Strip(const std::string& s) const {
    const std::string rest = !s.empty() && s[0] == '.' ? s.substr(1) : s;
    // A text above the limit keeps its ports; Matches refuses it in any case.
    return rest.size() > 2048 ? rest : std::regex_replace(rest, m_port, "");
  }
  // The length limit applies after stripping, so a port does not count towards it. A lone "." is
  // not empty itself but strips to nothing, and is refused.
  bool Matches(size_t nPattern, const std::string& s) const {
    const std::string t = Strip(s);
    return !s.empty() && !t.empty() && t.size() <= 2048 &&
           std::regex_match(t, m_patterns[nPattern]);
  }

 private:
  // The list goes in unescaped between brackets, so it has to be regular-expression text. The
  // sub-domain part needs at least one character before its dot. In the tail '.' does not match a
  // line break, which is why "/a\nb" fails.
  static std::regex Pattern(const char* list) {
    return std::regex(
        std::string("^((https|http|tovius|tovimtg|toviroom|tovirooms)://)?([a-zA-Z0-9._-]+\\.)?(") +
        list + ")(/.*)?$");
  }

  std::regex m_port;
  // One pattern for each domain list, addressed by the index that Matches receives.
  std::regex m_patterns[5];
};

// Builds the texts in two parts, because crossing all four lists would give 9 * 11 * 33 * 16 =
// 52272. The first part has 2 * 2 * 33 * 16 = 2112 texts, the second 9 * 11 * 5 * 3 = 1485,
// together 3597. Some texts occur in both parts, which only repeats a comparison.
std::vector<std::string> PatternGrid() {
  const char* const kSchemes[] = {
      "",          "https://", "http://",  "tovirooms://", "toviroom://",
      "tovius://", "ftp://",   "HTTPS://", "https:/"};
  // Holds forms a sub-domain may take and forms it may not: a letter outside ASCII, written as its
  // two UTF-8 bytes, a blank, a path in front, and a user part.
  const char* const kPrefixes[] = {"",        "a.",        "a_b.", "a..",       ".", "..",
                                   "x-y.z9.", "\xc3\xa9.", "a b.", "evil.com/", "u@"};
  const char* const kDomains[] = {"tovi.us",          "tovi.com",         "tovi.com.cn",
                                  "tovi.com.br",      "tovi.com.mx",      "tovi.com.de",
                                  "tovi.com.fr",      "tovi.com.jp",      "tovi.com.au",
                                  "tovi.com.zz",      "tovimeetings.com", "tovi.io",
                                  "tovicdn.com",      "tovidev.com.cn",   "tovidev.com",
                                  "www.toviweb.com",  "api.toviweb.com",  "tovi-dev.net",
                                  "tovigov-dev.us",   "tovigov-qa.us",    "tovimil-dev.us",
                                  "tovimil-qa.us",    "tovigov.us",       "tovigov.com",
                                  "tovigov.net",      "tovimil.dev",      "TOVI.US",
                                  "tovi.us.evil.com", "eviltovi.us",      "tovi-us.com",
                                  "tovi.uss",         "ovi.us",           ""};
  // Colons with and without digits, two ports and a port inside the path exercise the stripping;
  // the line breaks exercise the end of the match.
  const char* const kTails[] = {"",       "/",  "/a/b?c#d",  "?x=1", "#f",      ":443",
                                ":443/p", ":",  ":x",        ":80x", ":80:90/", "/a\nb",
                                "/a\rb",  "\n", "/\xc3\xa9", "/a:1"};
  // Every domain with every tail, then every scheme and sub-domain with a few domains.
  const char* const kFewDomains[] = {"tovi.us", "tovi.com.br", "www.toviweb.com", "tovigov-qa.us",
                                     "tovi.uss"};
  const char* const kFewTails[] = {"", "/p", ":443"};
  std::vector<std::string> grid;
  for (const char* scheme : {"", "https://"}) {
    for (const char* prefix : {"", "a."}) {
      for (const char* domain : kDomains) {
        for (const char* tail : kTails) {
          grid.push_back(std::string(scheme) + prefix + domain + tail);
        }
      }
    }
  }
  for (const char* scheme : kSchemes) {
    for (const char* prefix : kPrefixes) {
      for (const char* domain : kFewDomains) {
        for (const char* tail : kFewTails) {
          grid.push_back(std::string(scheme) + prefix + domain + tail);
        }
      }
    }
  }
  return grid;
}

TEST(ServiceUrlPatterns, AgreeWithTheRegularExpressionsOnAGridOfTexts) {
  const ServiceUrlPatternOracle oracle;
  // Entry i is judged by pattern i of the oracle, so a check added or moved here needs the same
  // change in its constructor.
  bool (*const kChecks[])(const W&) = {IsProductionServiceUrl, IsChinaServiceUrl, IsWebServerUrl,
                                       IsGovDevelopmentServiceUrl, IsGovServiceUrl};
  size_t nAllowed = 0;
  const std::vector<std::string> grid = PatternGrid();
  for (const std::string& text : grid) {
    const W wide = W(Jvx::CUtf8ToWide(text));
    // The stripping is compared by itself first, so that a difference there is not reported as a
    // wrong domain answer.
    ASSERT_EQ(Jvx::CWideToUtf8(StripUrlPorts(wide)).GetCData(), oracle.Strip(text)) << text;
    for (size_t i = 0; i < std::size(kChecks); ++i) {
      const bool bExpected = oracle.Matches(i, text);
      ASSERT_EQ(kChecks[i](wide), bExpected) << text << " (list " << i << ")";
      // Counts matches over all five lists, so a text that is on two of them would count twice.
      nAllowed += bExpected ? 1 : 0;
    }
  }
  // The grid holds both answers in number, so that agreeing means something.
  EXPECT_GT(nAllowed, grid.size() / 20);
  EXPECT_LT(nAllowed, grid.size());
}

}  // namespace
