/*
 * Checks the string operations that look beyond single ASCII units: comparing without case,
 * prefixes and suffixes, backward search and Unicode case mapping. Members of CStringT are tested
 * along with the free jvx_ functions that work on pointer ranges. All the tests share a fixture
 * derived from jvxtest::PrefixTest.
 */
#include <windows.h>

#include <jvxtest/TempDir.h>

#include "jvxkit/JvxStringConvert.h"
#include "jvxkit/JvxTextBuffer.h"

namespace {
class StringLocale : public jvxtest::PrefixTest {};
}  // namespace

TEST_F(StringLocale, CompareNoCase) {
  EXPECT_EQ(Jvx::CStringW(u"ABC").CompareNoCase(u"abc"), 0);
  EXPECT_EQ(Jvx::CStringA("ABC").CompareNoCase("abc"), 0);
  EXPECT_EQ(Jvx::CStringW(u"").CompareNoCase(u"x"), -1);
  // Null counts as the empty text: equal to an empty string and ordered before "x".
  EXPECT_EQ(Jvx::CStringW(u"").CompareNoCase(static_cast<const char16_t*>(nullptr)), 0);
  EXPECT_EQ(Jvx::CStringW(u"x").CompareNoCase(static_cast<const char16_t*>(nullptr)), 1);
  EXPECT_EQ(Jvx::CStringW(u"apple").CompareNoCase(Jvx::CStringW(u"Banana")), -1);
  EXPECT_EQ(Jvx::CStringW(u"\u00c9t\u00e9").CompareNoCase(u"\u00e9T\u00c9"), 0);
  // The locale's order, not the units': "a" < "B" although 'B' < 'a' as numbers.
  EXPECT_EQ(Jvx::CStringW(u"a").Compare(u"B"), 1);
  EXPECT_EQ(Jvx::CStringW(u"a").CompareNoCase(u"B"), -1);
}

TEST_F(StringLocale, StartsAndEndsWith) {
  const Jvx::CStringW name(u"Report.PDF");
  // The second argument is true for an exact match and false to ignore case.
  EXPECT_TRUE(name.EndsWith(u".pdf", false));
  EXPECT_FALSE(name.EndsWith(u".pdf", true));
  EXPECT_TRUE(name.StartsWith(u"Rep", true));
  EXPECT_FALSE(name.StartsWith(u"rep", true));
  EXPECT_TRUE(name.StartsWith(u"rep", false));
  EXPECT_TRUE(Jvx::CStringW().StartsWith(u"", true));
  EXPECT_FALSE(Jvx::CStringW(u"ab").StartsWith(u"abc", false));
}

TEST_F(StringLocale, ReverseNoCaseSearch) {
  const char* text = "xxABcAbC";
  // A null end means the range runs to the terminator.
  EXPECT_EQ(jvx_astr_rstri(text, nullptr, "abc"), text + 5);
  // The match at 5 needs unit 7, which the range excludes, so the one at 2 is found.
  EXPECT_EQ(jvx_astr_rstri(text, text + 7, "abc"), text + 2);  // the last must end inside
  EXPECT_EQ(jvx_astr_rstri(text, nullptr, "zz"), nullptr);
  const Jvx::CStringW w(u"one ONE two");
  EXPECT_EQ(w.Find(u"one", Jvx::CStringW::reverse_nocase), w.c_str() + 4);
  // Starting at 5 leaves "NE two", which no longer holds the match at 4.
  EXPECT_EQ(w.Find(u"one", Jvx::CStringW::reverse_nocase, 5), nullptr);
}

TEST_F(StringLocale, UnicodeCaseMapping) {
  Jvx::CStringW w(u"\u00c4b\u00c9");
  Jvx::CStringW ascii = w;
  ascii.MakeLower();
  EXPECT_EQ(ascii.GetCData(), u"\u00c4b\u00c9");  // ASCII only
  // The 1 reports success and is no count: two letters change here, and the empty string below
  // gives 1 as well.
  EXPECT_EQ(w.MakeLowerUnicode(), 1);
  EXPECT_EQ(w.GetCData(), u"\u00e4b\u00e9");
  EXPECT_EQ(w.MakeUpperUnicode(), 1);
  EXPECT_EQ(w.GetCData(), u"\u00c4B\u00c9");

  Jvx::CStringA e("\xC3\xA9t\xC3\xA9");  // UTF-8
  Jvx::CStringA up;
  // The narrow functions read UTF-8, so the pair C3 A9 is mapped as one letter to C3 89.
  EXPECT_EQ(Jvx::jvx_astr_upper_unicode(e, up), 1);
  EXPECT_EQ(up.GetCData(), "\xC3\x89T\xC3\x89");
  Jvx::CStringA asciiOnly = e;
  // Only the t changes. Bytes above 0x7F are left alone, which keeps the UTF-8 pairs whole.
  jvx_astr_upr(asciiOnly.GetBuffer(), nullptr);
  EXPECT_EQ(asciiOnly.GetCData(), "\xC3\xA9T\xC3\xA9");
  EXPECT_EQ(Jvx::jvx_astr_lower_unicode(up, up), 1);  // in and out the same string
  EXPECT_EQ(up.GetCData(), e.GetCData());
  Jvx::CStringA n("ABC");
  EXPECT_EQ(n.MakeLowerUnicode(), 1);
  EXPECT_EQ(n.GetCData(), "abc");
  Jvx::CStringA empty;
  EXPECT_EQ(empty.MakeUpperUnicode(), 1);

  char16_t buf[] = u"ABCD";
  // The end is exclusive, so units 0 and 1 change and C stays.
  jvx_wstr_lwr_unicode(buf, buf + 2);
  EXPECT_EQ(std::u16string(buf), u"abCD");
  jvx_wstr_upr_unicode(nullptr, nullptr);  // nothing to do
}
