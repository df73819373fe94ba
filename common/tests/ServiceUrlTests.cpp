#include "common/ServiceUrl.h"

#include <gtest/gtest.h>

#include <string>

#include "jvxkit/JvxStringConvert.h"
#include "jvxtest/Cases.h"

namespace {

using W = Jvx::CStringT<char16_t>;

struct UrlCase {
  std::string name;
  std::u16string strUrl;
  bool bAllowed;
};

void PrintTo(const UrlCase& c, std::ostream* os) {
  *os << Jvx::CWideToUtf8(W(c.strUrl.c_str())).GetCData();
}

class AllowedServiceUrlTest : public ::testing::TestWithParam<UrlCase> {};

TEST_P(AllowedServiceUrlTest, MatchesTheServiceDomains) {
  EXPECT_EQ(IsAllowedServiceUrl(W(GetParam().strUrl.c_str())), GetParam().bAllowed);
}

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
                      UrlCase{"empty", u"", false}),
    jvxtest::CaseName());

TEST(AllowedServiceUrl, OverlongTextIsRefused) {
  std::u16string strLong = u"https://tovi.us/";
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
    std::string host = "stale";
    EXPECT_EQ(ExtractUrlHost(c.szUrl, host), *c.szHost != '\0') << c.szUrl;
    EXPECT_EQ(host, c.szHost) << c.szUrl;
  }
}

TEST(StripUrlPorts, DropsOneDotAndEveryPort) {
  EXPECT_EQ(StripUrlPorts(u"..a.b:80/c:9?d"), u".a.b/c?d");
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

}  // namespace
