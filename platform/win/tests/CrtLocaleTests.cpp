// The run time's named locales and their wide collation.

#include <win/crtlocale.h>
#include <win/utf.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Lets a unique_ptr own a locale. The pointer skips the deleter when it holds null, so a failed
// _create_locale needs no special case.
struct LocaleCloser {
  void operator()(_jvx_crt_locale* p) const { _free_locale(p); }
};
typedef std::unique_ptr<_jvx_crt_locale, LocaleCloser> LocalePtr;

struct CollateCase {
  const char* szLocale;
  const char16_t* szFirst;  // sorts before szSecond in that locale
  const char16_t* szSecond;
};
// googletest finds this by argument-dependent lookup and uses it to print the parameter, so a
// failing case shows its locale and both words in readable UTF-8.
std::ostream& operator<<(std::ostream& os, const CollateCase& c) {
  return os << c.szLocale << ": " << jvxwin::Utf16ToUtf8(c.szFirst) << " < "
            << jvxwin::Utf16ToUtf8(c.szSecond);
}

class CrtCollateTest : public ::testing::TestWithParam<CollateCase> {};

// Each pair is compared both ways and one word with itself, so a comparison that gives the same
// sign for any two different words cannot pass.
TEST_P(CrtCollateTest, SortsByTheLocalesRules) {
  LocalePtr loc(_create_locale(LC_ALL, GetParam().szLocale));
  // Stops here on an unknown name, because a null locale makes the comparisons below return the
  // error value instead of an order.
  ASSERT_TRUE(loc);
  EXPECT_LT(_wcscoll_l(GetParam().szFirst, GetParam().szSecond, loc.get()), 0);
  EXPECT_GT(_wcscoll_l(GetParam().szSecond, GetParam().szFirst, loc.get()), 0);
  EXPECT_EQ(_wcscoll_l(GetParam().szFirst, GetParam().szFirst, loc.get()), 0);
}

// The Spanish and Portuguese pairs also contradict code unit order, as U+00F1 lies above "o" and
// U+00C1 above "B". The Swedish and Chinese pairs agree with it.
INSTANTIATE_TEST_SUITE_P(
    Names,
    CrtCollateTest,
    ::testing::Values(
        // An umlaut sorts with its base letter in German, after "z" in Swedish; by code unit
        // "\u00d6" comes after "P".
        CollateCase{"German_Germany", u"\u00d6sterreich", u"Polen"},
        CollateCase{"german_germany.1252", u"\u00c4gypten", u"Belgien"},
        CollateCase{"Swedish_Sweden", u"Zypern", u"\u00d6sterreich"},
        CollateCase{"Spanish_Spain", u"\u00f1u", u"oso"},
        CollateCase{"Portuguese_Brazil", u"\u00c1frica", u"Brasil"},
        CollateCase{"Portuguese_Portugal", u"\u00c1frica", u"Brasil"},
        CollateCase{"Chinese_china", u"a", u"b"}));

TEST(CrtLocaleTest, UnknownNamesAndCategoriesGiveNoLocale) {
  EXPECT_EQ(_create_locale(LC_ALL, "Klingon_Kronos"), nullptr);
  EXPECT_EQ(_create_locale(LC_ALL, "C"), nullptr);
  EXPECT_EQ(_create_locale(LC_ALL, nullptr), nullptr);
  // The name is one that LC_COLLATE accepts just below, so it is the category alone that is
  // refused.
  EXPECT_EQ(_create_locale(LC_NUMERIC, "German_Germany"), nullptr);
  LocalePtr collate(_create_locale(LC_COLLATE, "German_Germany"));
  EXPECT_TRUE(collate);
  _free_locale(nullptr);  // allowed, as in the run time
}

TEST(CrtLocaleTest, CompareWithoutTextOrLocaleReportsAnError) {
  LocalePtr loc(_create_locale(LC_ALL, "French_France"));
  ASSERT_TRUE(loc);
  EXPECT_EQ(_wcscoll_l(nullptr, u"a", loc.get()), _NLSCMPERROR);
  EXPECT_EQ(_wcscoll_l(u"a", nullptr, loc.get()), _NLSCMPERROR);
  EXPECT_EQ(_wcscoll_l(u"a", u"b", nullptr), _NLSCMPERROR);
}

}  // namespace
