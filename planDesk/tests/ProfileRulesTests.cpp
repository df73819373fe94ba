// Passcode rules, occurrence limits and the profile's web links.

#include <gtest/gtest.h>

#include <win/prefix.h>

#include <string>

#include "ProfileTestSupport.h"
#include "common/HostInfo.h"
#include "jvxtest/Cases.h"
#include "jvxtest/TempDir.h"

using namespace profiletest;

namespace {

// The caller's object is filled and its own address comes back, so nothing is allocated and the
// caller keeps ownership. A text that does not parse is reported with the JSON, but the test goes
// on with whatever the profile then holds.
CUserProfile* MakeProfile(CUserProfile& profile, const std::string& strJson) {
  EXPECT_TRUE(profile.ParseSettingJson(ProfileW(strJson))) << strJson;
  return &profile;
}

// One row of the table. llReasons is a bit mask: 2 stands for a passcode below the minimum length,
// and the other bits repeat the bit of the rule that was broken. An empty passcode under rule 1
// with a minimum of 6 therefore gives 1 | 2 = 3.
struct PasscodeCase {
  std::string name;
  uint32_t nRules;
  // Takes effect once some rule is set: with rules 0 and a minimum of 6 the passcode "a" passes,
  // while "a1" under rule 8 fails with reason 2.
  int nMinLength;
  // Takes effect with rule bit 64. "digits_ok" has 0 here and passes under rule 1, but 0 together
  // with bit 64 refuses even the empty passcode.
  int nRunLength;
  std::u16string strPasscode;
  bool bOk;
  int64_t llReasons;
};

// googletest prints a failing parameter through this operator, so the report shows the row's name
// and not the raw bytes of the struct.
std::ostream& operator<<(std::ostream& os, const PasscodeCase& c) {
  return os << c.name;
}

class PasscodeRules : public ::testing::TestWithParam<PasscodeCase> {};

TEST_P(PasscodeRules, ResultAndReasons) {
  const PasscodeCase& c = GetParam();
  CUserProfile profile;
  MakeProfile(profile, "{\"passwordRulesOption\":" + std::to_string(c.nRules) +
                           ",\"passwordMinLength\":" + std::to_string(c.nMinLength) +
                           ",\"passwordConsecutiveLength\":" + std::to_string(c.nRunLength) + "}");
  // Starts at a value that no row expects, so a check that passes without writing 0 is caught as
  // well.
  int64_t llReasons = -1;
  EXPECT_EQ(c.bOk, profile.CheckPasswordRules(CProfileText(c.strPasscode.c_str()), llReasons));
  EXPECT_EQ(c.llReasons, llReasons);
}

// Reasons add up. "abc" under 4 | 8 | 16 | 32 with a minimum of 10 has its letter, so 4 is left
// out and 2 | 8 | 16 | 32 remains. Runs are found ascending, descending, as equal characters and
// along keyboard rows, and "890" counts because 0 follows 9 on the row. With a run length of 1, a
// character that lies on a row is enough: the "a" fails the first accented sample, while the one
// with two accented letters passes.
INSTANTIATE_TEST_SUITE_P(
    Table,
    PasscodeRules,
    ::testing::Values(PasscodeCase{"no_rules_empty", 0, 6, 0, u"", true, 0},
                      PasscodeCase{"no_rules_any", 0, 6, 0, u"a", true, 0},
                      PasscodeCase{"digits_five_of_six", 1, 6, 0, u"12345", false, 2},
                      PasscodeCase{"digits_empty", 1, 6, 0, u"", false, 3},
                      PasscodeCase{"digits_with_letter", 1, 6, 0, u"12a456", false, 1},
                      PasscodeCase{"digits_ok", 1, 6, 0, u"123456", true, 0},
                      PasscodeCase{"min_length_any_rule", 8, 6, 0, u"a1", false, 2},
                      PasscodeCase{"letter_digit_eight_digits", 4 | 8, 0, 0, u"12345678", false, 4},
                      PasscodeCase{"letter_digit_ok", 4 | 8, 0, 0, u"abc123", true, 0},
                      PasscodeCase{"special_missing", 16, 0, 0, u"abc123", false, 16},
                      PasscodeCase{"special_backslash", 16, 0, 0, u"abc\\", true, 0},
                      PasscodeCase{"special_blank_is_not", 16, 0, 0, u"abc def", false, 16},
                      PasscodeCase{"case_all_lower", 32, 0, 0, u"abcdef", false, 32},
                      PasscodeCase{"case_mixed", 32, 0, 0, u"abCdef", true, 0},
                      PasscodeCase{"several_broken", 4 | 8 | 16 | 32, 10, 0, u"abc", false,
                                   2 | 8 | 16 | 32},
                      PasscodeCase{"run_ascending_digits", 64, 0, 4, u"x1234y", false, 64},
                      PasscodeCase{"run_descending_digits", 64, 0, 4, u"x4321y", false, 64},
                      PasscodeCase{"run_equal_letters", 64, 0, 4, u"zaaaaz", false, 64},
                      PasscodeCase{"run_top_row", 64, 0, 4, u"1qwer9", false, 64},
                      PasscodeCase{"run_middle_row_capitals", 64, 0, 4, u"1ASDF9", false, 64},
                      PasscodeCase{"run_odd_digits_pass", 64, 0, 4, u"x1357y", true, 0},
                      PasscodeCase{"run_zero_fails_all", 64, 0, 0, u"Xy7!", false, 64},
                      PasscodeCase{"run_zero_fails_empty", 64, 0, 0, u"", false, 64},
                      PasscodeCase{"run_one_any_row_char", 64, 0, 1, u"\u00e9\u00e9a", false, 64},
                      PasscodeCase{"run_one_no_row_char", 64, 0, 1, u"\u00e9\u00e8", true, 0},
                      PasscodeCase{"run_wraps_digit_row", 64, 0, 3, u"a890b", false, 64},
                      PasscodeCase{"run_with_other_reasons", 64 | 8, 0, 3, u"abcx", false, 64 | 8}),
    jvxtest::CaseName());

// Checks the two helpers directly. IsSimplePassword looks at the text as it is typed on one row,
// shifted digits included, and letter case counts: "tyu" is simple and "TYU" is not.
TEST(PasscodeRules, SimplePasswordRows) {
  EXPECT_TRUE(CUserProfile::IsSimplePassword(u"tyu"));
  EXPECT_TRUE(CUserProfile::IsSimplePassword(u"%^&"));
  // The row ends at 0, so "890" lies within it, while "9012" would have to go on from 0 to 1.
  EXPECT_TRUE(CUserProfile::IsSimplePassword(u"9012") == false);
  EXPECT_TRUE(CUserProfile::IsSimplePassword(u"890"));
  EXPECT_FALSE(CUserProfile::IsSimplePassword(u"TYU"));
  // Three characters cannot hold a run of four.
  EXPECT_FALSE(CUserProfile::HasConsecutiveChars(u"abc", 4, false));
  EXPECT_TRUE(CUserProfile::HasConsecutiveChars(u"ABC", 3, false));  // ascending code units
  // Z, X and C are 0x5A, 0x58 and 0x43, so they form no run as code units. The keyboard row is
  // what links them, and for capitals it is found when the last argument is true.
  EXPECT_FALSE(CUserProfile::HasConsecutiveChars(u"ZXC", 3, false));
  EXPECT_TRUE(CUserProfile::HasConsecutiveChars(u"ZXC", 3, true));
}

// The period word is matched in any of the letter cases tried here. "YEARLY" and the empty word
// have no limit in the JSON and fall back to 50.
TEST(ProfileLimits, MaxOccurrenceAndChatType) {
  CUserProfile profile;
  MakeProfile(profile, R"({"maxOccurrenceLimit":{"maxDaily":10,"maxWeekly":20,"maxMonthly":30}})");
  EXPECT_EQ(10, profile.GetMaxOccurrenceNum(u"DAILY"));
  EXPECT_EQ(20, profile.GetMaxOccurrenceNum(u"weekly"));
  EXPECT_EQ(30, profile.GetMaxOccurrenceNum(u"Monthly"));
  EXPECT_EQ(50, profile.GetMaxOccurrenceNum(u"YEARLY"));
  EXPECT_EQ(50, profile.GetMaxOccurrenceNum(u""));
  MakeProfile(profile, R"({"CMCSupportUserType":2})");
  EXPECT_EQ(2, profile.GetCMCFeatureUserType());
}

// ---- Web links ----

struct WebHostCase {
  std::string name;
  std::u16string strLink;
  bool bHost;
  std::u16string strHost;
  bool bAllowed;
};

std::ostream& operator<<(std::ostream& os, const WebHostCase& c) {
  return os << c.name;
}

class WebHost : public ::testing::TestWithParam<WebHostCase> {};

TEST_P(WebHost, HostAndAllowList) {
  const WebHostCase& c = GetParam();
  // The old text has to be replaced when a host is found. What is left in it after a failure is
  // not checked.
  CProfileText strHost(u"stale");
  EXPECT_EQ(c.bHost, CUserProfile::GetWebHost(CProfileText(c.strLink.c_str()), strHost));
  if (c.bHost) {
    EXPECT_EQ(CProfileText(c.strHost.c_str()), strHost);
  }
  EXPECT_EQ(c.bAllowed, CUserProfile::IsAllowedWebLink(CProfileText(c.strLink.c_str())));
}

// The prefix has 17 code units and resize fills up with "a" to exactly nLength, so 2048 gives 2031
// of them. A length below 17 would cut the prefix itself.
std::u16string LongLink(size_t nLength) {
  std::u16string s = u"https://tovi.com/";
  s.resize(nLength, u'a');
  return s;
}

// The host runs up to the next slash, with ":443" removed; another port, or a colon with no
// number, gives no host. "evil.example?.tovi.com" comes back whole and does end in ".tovi.com", so
// a comparison of the ending alone would let it through. In the last row, U+043E is a Cyrillic
// letter that looks like a Latin "o".
INSTANTIATE_TEST_SUITE_P(
    Table,
    WebHost,
    ::testing::Values(
        WebHostCase{"plain", u"https://tovi.com/profile", true, u"tovi.com", true},
        WebHostCase{"sub_domain", u"https://us02web.tovi.com/x", true, u"us02web.tovi.com", true},
        WebHostCase{"scheme_case", u"HTTPS://tovi.com", true, u"tovi.com", true},
        WebHostCase{"port_443", u"https://tovi.com:443/p", true, u"tovi.com", true},
        WebHostCase{"port_8443", u"https://tovi.com:8443/p", false, u"", false},
        WebHostCase{"port_empty", u"https://tovi.com:/p", false, u"", false},
        WebHostCase{"user_info", u"https://tovi.com@evil.example/p", false, u"", false},
        WebHostCase{"user_info_backslash", u"https://evil.example\\@tovi.com/", false, u"", false},
        WebHostCase{"brackets", u"https://[::1]/p", false, u"", false},
        WebHostCase{"http", u"http://tovi.com/p", false, u"", false},
        WebHostCase{"javascript", u"javascript:alert(1)//https://tovi.com", false, u"", false},
        WebHostCase{"no_authority", u"https:///p", false, u"", false},
        WebHostCase{"length_2048", LongLink(2048), true, u"tovi.com", true},
        WebHostCase{"length_2049", LongLink(2049), false, u"", false},
        WebHostCase{"look_alike_suffix", u"https://tovi.com.evil.example/", true,
                    u"tovi.com.evil.example", false},
        WebHostCase{"look_alike_prefix", u"https://eviltovi.com/", true, u"eviltovi.com", false},
        WebHostCase{"look_alike_dash", u"https://tovi-com.example/", true, u"tovi-com.example",
                    false},
        WebHostCase{"query_host", u"https://evil.example?.tovi.com", true,
                    u"evil.example?.tovi.com", false},
        WebHostCase{"fragment_host", u"https://evil.example#.tovi.com", true,
                    u"evil.example#.tovi.com", false},
        WebHostCase{"non_ascii", u"https://t\u043Evi.com/", true, u"t\u043Evi.com", false}),
    jvxtest::CaseName());

TEST(ProfileLinks, MeetingSummarySettingLink) {
  const struct {
    const char* szName;
    const char* szJson;
    std::u16string strExpected;
  } kCases[] = {
      {"relative_without_domain", R"({"defaultSummaryTemplateURL":"/summary"})", u""},
      {"relative_with_domain",
       R"({"toviDomain":" http://us02.tovi.com// ","defaultSummaryTemplateURL":"/summary"})",
       u"https://us02.tovi.com/summary"},
      {"absolute_http", R"({"defaultSummaryTemplateURL":" http://tovi.com/s "})",
       u"https://tovi.com/s"},
      {"absolute_foreign",
       R"({"toviDomain":"tovi.com","defaultSummaryTemplateURL":"https://evil.example/s"})",
       u"https://tovi.com/profile/setting?tab=aihelpmate&meetingSummaryDialog=true"},
      {"foreign_domain", R"({"toviDomain":"https://evil.example"})", u""},
      {"nothing", "{}", u""},
  };
  // A new profile per row keeps the keys of one row from reaching the next.
  for (const auto& c : kCases) {
    CUserProfile profile;
    MakeProfile(profile, c.szJson);
    EXPECT_EQ(CProfileText(c.strExpected.c_str()), profile.GetMeetingSummarySettingLink())
        << c.szName;
  }
}

// Without a domain the path is returned on its own, where the summary link would be empty. A
// "cmrSettingLink" in the profile goes before the built one.
TEST(ProfileLinks, CmrSettingLink) {
  CUserProfile empty;
  EXPECT_EQ(CProfileText(u"/profile/setting?tab=recording"), empty.GetCmrSettingLink());
  CUserProfile withDomain;
  MakeProfile(withDomain, R"({"toviDomain":"https://tovi.com"})");
  EXPECT_EQ(CProfileText(u"https://tovi.com/profile/setting?tab=recording"),
            withDomain.GetCmrSettingLink());
  CUserProfile given;
  MakeProfile(given, R"({"toviDomain":"https://tovi.com","cmrSettingLink":"https://tovi.com/c"})");
  EXPECT_EQ(CProfileText(u"https://tovi.com/c"), given.GetCmrSettingLink());
}

// The product type is set by a free function and not on a profile, so it would outlast the test if
// it were not put back to 0.
class LocalizedWebLink : public jvxtest::PrefixTest {
 protected:
  void TearDown() override { SetPluginProductType(0); }
};

TEST_F(LocalizedWebLink, EachLanguageAndBothHosts) {
  // A null path marks a language without pages of its own; its link is "/opensource" with no
  // language part and no ".html". The regional variants of French and Portuguese share one path,
  // while 0x0404 and 0x0C04 do not share the one of 0x0804.
  const struct {
    LANGID wLanguage;
    const char16_t* szPath;
  } kCases[] = {{0x0804, u"/zh-cn"}, {0x0404, nullptr}, {0x0C04, nullptr}, {0x040C, u"/fr"},
                {0x0C0C, u"/fr"},    {0x0407, u"/de"},  {0x0C0A, u"/es"},  {0x0411, u"/ja"},
                {0x0416, u"/pt"},    {0x0816, u"/pt"},  {0x0419, u"/ru"},  {0x0412, u"/ko"},
                {0x042A, u"/vi"},    {0x0410, u"/it"},  {0x041D, u"/sv"},  {0x0409, nullptr},
                {0x0415, nullptr}};
  CUserProfile noDomain;
  CUserProfile withDomain;
  MakeProfile(withDomain, R"({"toviDomain":"https://eu01.tovi.com"})");
  for (int nProduct : {0, 1}) {
    SetPluginProductType(nProduct);
    const std::u16string strQuery =
        nProduct == 1 ? u"product=lotusnotes&platform=win" : u"product=outlook&platform=win";
    for (const auto& c : kCases) {
      // Stops the test on failure, since the comparisons below would otherwise run against the
      // language of the previous row.
      ASSERT_TRUE(jvxwin::SetSettingInt("uiLanguage", c.wLanguage));
      const std::u16string strTail =
          c.szPath ? std::u16string(c.szPath) + u"/opensource.html?" + strQuery
                   : u"/opensource?" + strQuery;
      EXPECT_EQ(CProfileText((u"https://tovi.com" + strTail).c_str()),
                noDomain.GetLocalizedWebLink())
          << std::hex << c.wLanguage;
      EXPECT_EQ(CProfileText((u"https://eu01.tovi.com" + strTail).c_str()),
                withDomain.GetLocalizedWebLink())
          << std::hex << c.wLanguage;
    }
  }
}

}  // namespace
