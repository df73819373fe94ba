// The order of the dial-in country names by the user-interface language.

#include <win/nls.h>
#include <win/prefix.h>

#include <gtest/gtest.h>

#include "dialogs/CountryCollation.h"
#include "jvxtest/TempDir.h"

namespace {

typedef Jvx::CStringT<char16_t> W;
// The first of each pair is the country code and the second the name, which decides the order.
typedef std::vector<std::pair<W, W>> Entries;

struct LocaleCase {
  LANGID nLanguage;
  const char* szLocale;  // null: code units
};
// Makes a failing case print its locale instead of raw bytes. It has to stay in the namespace of
// LocaleCase for the test library to find it.
std::ostream& operator<<(std::ostream& os, const LocaleCase& c) {
  return os << (c.szLocale ? c.szLocale : "code units");
}

class CountryLocaleTest : public ::testing::TestWithParam<LocaleCase> {};

// Null is a regular answer, meaning that no locale applies and names compare by code unit. The
// pointer is therefore checked before its text.
TEST_P(CountryLocaleTest, PicksTheLocaleOfTheLanguage) {
  const char* szName = CountryCollationLocaleName(GetParam().nLanguage);
  if (GetParam().szLocale) {
    ASSERT_NE(szName, nullptr);
    EXPECT_STREQ(szName, GetParam().szLocale);
  } else {
    EXPECT_EQ(szName, nullptr);
  }
}

// The low ten bits of an id are the primary language. French and German ignore the rest: 3084 is 3
// * 1024 + 12 and 1036 is 1024 + 12, and both give France. Chinese and Portuguese depend on the
// whole id, as 2052 and 4100 share the language 4 but only the first has a locale.
INSTANTIATE_TEST_SUITE_P(Languages,
                         CountryLocaleTest,
                         ::testing::Values(LocaleCase{2052, "Chinese_china"},
                                           LocaleCase{4100, nullptr},  // Chinese, Singapore
                                           LocaleCase{31748, "Chinese_Taiwan"},
                                           LocaleCase{1028, nullptr},  // Chinese, Taiwan (old id)
                                           LocaleCase{1036, "French_France"},
                                           LocaleCase{3084, "French_France"},
                                           LocaleCase{1031, "German_Germany"},
                                           LocaleCase{2055, "German_Germany"},
                                           LocaleCase{1040, "Italian_Italy"},
                                           LocaleCase{3082, "Spanish_Spain"},
                                           LocaleCase{1041, "Japanese_Japan"},
                                           LocaleCase{1046, "Portuguese_Brazil"},
                                           LocaleCase{2070, "Portuguese_Portugal"},
                                           LocaleCase{1049, "Russian_Russia"},
                                           LocaleCase{1042, "Korean_Korea"},
                                           LocaleCase{1066, "Vietnamese_Vietnam"},
                                           LocaleCase{1053, "Swedish_Sweden"},
                                           LocaleCase{1033, nullptr},
                                           LocaleCase{1043, nullptr}));

class CountrySortTest : public jvxtest::PrefixTest {
 protected:
  // SortCountryEntries takes no language, so it is set through the uiLanguage setting before the
  // call. The list has an empty name and places Oman and Polen around the umlaut of Austria, where
  // the orders differ.
  static std::vector<std::u16string> Sorted(LANGID nLanguage) {
    jvxwin::SetSettingInt("uiLanguage", nLanguage);
    Entries vec{{u"AT", u"\u00d6sterreich"}, {u"PL", u"Polen"}, {u"OM", u"Oman"},
                {u"BE", u"Belgien"},         {u"XX", u""},      {u"EG", u"\u00c4gypten"},
                {u"ZZ", u"Zypern"}};
    SortCountryEntries(vec);
    std::vector<std::u16string> names;
    for (const auto& entry : vec) {
      names.push_back(entry.second.GetCData());
    }
    return names;
  }
};

// The umlaut counts as its base letter, so Austria falls between Oman and Polen: m comes before s
// in the second letters, and O before P.
TEST_F(CountrySortTest, GermanSortsUmlautsWithTheirLetters) {
  EXPECT_EQ(Sorted(1031), (std::vector<std::u16string>{u"", u"\u00c4gypten", u"Belgien", u"Oman",
                                                       u"\u00d6sterreich", u"Polen", u"Zypern"}));
}

// Without a locale the umlauts, U+00C4 and U+00D6, lie above Z, U+005A, and so follow Zypern. The
// empty name is still first.
TEST_F(CountrySortTest, EnglishSortsByCodeUnit) {
  EXPECT_EQ(Sorted(1033),
            (std::vector<std::u16string>{u"", u"Belgien", u"Oman", u"Polen", u"Zypern",
                                         u"\u00c4gypten", u"\u00d6sterreich"}));
}

TEST_F(CountrySortTest, SwedishPutsTheUmlautsAfterZ) {
  const auto names = Sorted(1053);
  // Stops the test here if entries were lost, since the indexes below would then run past the end.
  ASSERT_EQ(names.size(), 7u);
  EXPECT_EQ(names[5], u"\u00c4gypten");
  EXPECT_EQ(names[6], u"\u00d6sterreich");
}

// The result is true when the first name sorts before the second. Equal names give false in both
// directions, the strict order that standard sorting requires. In English the accented A, U+00C1,
// is above B, U+0042, so the answer for the same pair turns round.
TEST(CountryCompareTest, BrazilAndPortugalUseTheirOwnLocales) {
  for (LANGID nLanguage : {LANGID(1046), LANGID(2070)}) {
    EXPECT_TRUE(CompareCountryNames(u"\u00c1frica do Sul", u"Brasil", nLanguage));
    EXPECT_FALSE(CompareCountryNames(u"Brasil", u"\u00c1frica do Sul", nLanguage));
  }
  EXPECT_FALSE(CompareCountryNames(u"\u00c1frica do Sul", u"Brasil", 1033));
  EXPECT_FALSE(CompareCountryNames(u"Brasil", u"Brasil", 1046));
}

}  // namespace
