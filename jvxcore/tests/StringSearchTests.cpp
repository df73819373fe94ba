/*
 * Checks the members of Jvx::CStringT that read a string without changing it: comparisons,
 * searches, substrings and wildcard matching. Two conventions meet here. Capitalised searches
 * report a miss as a null pointer or -1, and ranges without units have null pointers; the
 * lower-case members follow the standard string with npos and std::out_of_range. Typed tests
 * repeat the checks for each unit type, while those on unit order and map lookup name the narrow
 * and wide classes directly.
 */
#include <map>
#include <set>
#include <stdexcept>

#include "StringTestUtil.h"

using jvxtest::Txt;

template <typename T>
class StringSearch : public ::testing::Test {
 protected:
  using S = Jvx::CStringT<T>;
  // Txt turns the narrow literal into units of type T, so one literal serves every instantiation.
  static S s(const char* a) { return S(Txt<T>(a)); }
  static std::basic_string<T> t(const char* a) { return Txt<T>(a); }
};
TYPED_TEST_SUITE(StringSearch, jvxtest::UnitTypes);

TYPED_TEST(StringSearch, CompareNullEmptyAndInnerNul) {
  using S = typename TestFixture::S;
  // The variable gives the null its pointer type, so the calls below reach the overloads that take
  // a pointer.
  const TypeParam* none = nullptr;
  const S empty;
  // Null compares as the empty text, so it equals an empty string and sorts before "x".
  EXPECT_EQ(empty.Compare(none), 0);
  EXPECT_EQ(empty.Compare(this->t("").c_str()), 0);
  EXPECT_EQ(empty.Compare(this->t("x").c_str()), -1);
  EXPECT_EQ(this->s("x").Compare(none), 1);
  EXPECT_TRUE(empty == none);
  EXPECT_FALSE(this->s("x") == none);

  // The explicit length of 3 keeps the units behind the inner NUL; a plain literal would end at
  // the a.
  const S withNul(Txt<TypeParam>("a\0b", 3));
  EXPECT_EQ(withNul.Compare(this->t("a").c_str()), 0);  // the inner NUL ends the text
  EXPECT_TRUE(withNul == this->t("a").c_str());
  EXPECT_FALSE(withNul == this->s("a"));  // lengths differ
  EXPECT_TRUE(withNul != this->s("a"));
  EXPECT_NE(withNul.compare(this->s("a")), 0);  // the standard compare sees all units

  EXPECT_EQ(this->s("abc").Compare(this->s("abd")), -1);
  EXPECT_EQ(this->s("abd").Compare(this->s("abc")), 1);
  EXPECT_EQ(this->s("ab").Compare(this->s("abc")), -1);
  EXPECT_TRUE(this->s("ab") < this->s("abc"));
  EXPECT_TRUE(this->s("b") > this->s("abc"));
}

TEST(StringSearchOrder, UnitsAreUnsigned) {
  // As a signed char 0xE9 would be -23 and sort before z, which is 122; compared unsigned it is
  // 233 and sorts after.
  Jvx::CStringA high("\xE9");
  EXPECT_EQ(high.Compare("z"), 1);
  EXPECT_TRUE(Jvx::CStringA("z") < high);
  // The same holds for 16 bits: 0xFF01 read as signed would be negative.
  Jvx::CStringW wide(u"\uFF01");
  EXPECT_EQ(wide.Compare(u"z"), 1);
  EXPECT_TRUE(Jvx::CStringW(u"\u00E9") < wide);
}

TEST(StringSearchOrder, TransparentLessFindsByPointer) {
  // The transparent comparator lets find take a plain pointer, so a lookup need not build a
  // CStringW as its key.
  std::map<Jvx::CStringW, int, Jvx::CStringTransparentLess> m;
  m[u"beta"] = 2;
  m[u"alpha"] = 1;
  m[u""] = 0;
  EXPECT_EQ(m.begin()->second, 0);
  const char16_t* key = u"beta";
  auto it = m.find(key);
  ASSERT_NE(it, m.end());
  EXPECT_EQ(it->second, 2);
  EXPECT_EQ(m.find(u"gamma"), m.end());
  const char16_t* none = nullptr;
  EXPECT_EQ(m.find(none)->second, 0);  // null is the empty text
  std::set<Jvx::CStringA, Jvx::CStringTransparentLess> names{"b", "a"};
  EXPECT_EQ(names.count("a"), 1u);
}

TYPED_TEST(StringSearch, FindPointers) {
  using S = typename TestFixture::S;
  const S empty;
  EXPECT_EQ(empty.Find(TypeParam('a')), nullptr);
  // In an empty string even the empty text is not found, while in "hello" it is found at the start
  // position.
  EXPECT_EQ(empty.Find(this->t("").c_str()), nullptr);
  const S hello = this->s("hello");
  EXPECT_EQ(hello.Find(this->t("lo").c_str()), hello.c_str() + 3);
  EXPECT_EQ(hello.Find(this->t("").c_str(), 2), hello.c_str() + 2);
  EXPECT_EQ(hello.Find(this->t("xx").c_str()), nullptr);
  EXPECT_EQ(hello.Find(TypeParam('l')), hello.c_str() + 2);
  // The start index is included in the search, so the l at 3 itself is the match.
  EXPECT_EQ(hello.Find(TypeParam('l'), 3), hello.c_str() + 3);
  EXPECT_EQ(hello.Find(TypeParam('l'), S::reverse), hello.c_str() + 3);
  EXPECT_EQ(hello.Find(TypeParam(0)), hello.c_str() + 5);  // the terminator
  EXPECT_EQ(hello.Find(TypeParam('L'), S::nocase), hello.c_str() + 2);
  EXPECT_EQ(hello.Find(this->t("LL").c_str(), S::nocase), hello.c_str() + 2);
  EXPECT_EQ(hello.Find(TypeParam('h'), 100), nullptr);  // outside the string
}

TYPED_TEST(StringSearch, IndexSearches) {
  const auto abc = this->s("abc");
  EXPECT_EQ(abc.FindOneOf(this->t("").c_str()), -1);
  // The index belongs to the searched string, not to the set: c stands at 2 in "abc".
  EXPECT_EQ(abc.FindOneOf(this->t("xc").c_str()), 2);
  EXPECT_EQ(abc.FindOneOf(this->t("a").c_str(), 1), -1);
  // A start equal to the length is allowed and simply finds nothing.
  EXPECT_EQ(abc.FindOneOf(this->t("a").c_str(), 3), -1);
  EXPECT_EQ(abc.Pos(this->t("").c_str()), 0);
  EXPECT_EQ(abc.Pos(this->t("bc").c_str()), 1);
  EXPECT_EQ(abc.Pos(this->s("q")), -1);
  // Pos gives -1 for an empty text in an empty string, but 0 for it in "abc".
  EXPECT_EQ(this->s("").Pos(this->t("").c_str()), -1);
  const auto npos = TestFixture::S::npos;
  // The commas stand at 1 and 5 and the semicolon at 3, which gives the positions expected below.
  const auto text = this->s("a,b;c,d");
  EXPECT_EQ(text.find(this->t(",").c_str()), 1u);
  EXPECT_EQ(text.find(this->t(",").c_str(), 2), 5u);
  EXPECT_EQ(text.rfind(TypeParam(',')), 5u);
  EXPECT_EQ(text.find_first_of(this->t(";,").c_str(), 2), 3u);
  EXPECT_EQ(text.find_last_of(this->s(";")), 3u);
  EXPECT_EQ(text.find_first_not_of(TypeParam('a')), 1u);
  // Going back from the end, d at 6 and the comma at 5 are in the set, so c at 4 is the answer.
  EXPECT_EQ(text.find_last_not_of(this->t("d,").c_str()), 4u);
  EXPECT_EQ(text.find(this->t("zz").c_str()), npos);
  EXPECT_EQ(text.find(this->t("").c_str(), 3), 3u);  // an empty text at the start position
}

TYPED_TEST(StringSearch, RangesAndSubstrings) {
  using S = typename TestFixture::S;
  const S abc = this->s("abc");
  const auto none = typename S::Range{};
  // A range without units has two null pointers, not two equal pointers into the text, so its
  // begin cannot serve as a position.
  auto isNone = [](const typename S::Range& r) { return !r.begin && !r.end; };
  EXPECT_TRUE(isNone(abc.Left(0)));
  EXPECT_TRUE(isNone(abc.Mid(1, 0)));
  EXPECT_TRUE(isNone(abc.Mid(3)));
  EXPECT_TRUE(isNone(abc.Mid(3, 1)));
  EXPECT_TRUE(isNone(abc.Right(0)));
  EXPECT_TRUE(isNone(S().Left(5)));
  EXPECT_TRUE(isNone(S().Right(5)));
  EXPECT_TRUE(isNone(none));
  // A count beyond the length is cut to the whole text instead of failing.
  EXPECT_EQ(Txt<TypeParam>(abc.Left(100)), this->t("abc"));
  EXPECT_EQ(Txt<TypeParam>(abc.Left(1)), this->t("a"));
  EXPECT_EQ(Txt<TypeParam>(abc.Right(2)), this->t("bc"));
  EXPECT_EQ(Txt<TypeParam>(abc.Right(3)), this->t("abc"));
  EXPECT_EQ(Txt<TypeParam>(abc.Mid(1, 100)), this->t("bc"));
  EXPECT_EQ(Txt<TypeParam>(abc.Mid(2)), this->t("c"));
  // The span runs from the start to the first unit outside the set, here the x; a text that begins
  // outside the set gives no range.
  EXPECT_EQ(Txt<TypeParam>(this->s("aabx").SpanIncluding(this->t("ab").c_str())), this->t("aab"));
  EXPECT_TRUE(isNone(this->s("xab").SpanIncluding(this->t("ab").c_str())));
  EXPECT_EQ(Txt<TypeParam>(this->s("key=value").SpanExcluding(this->t("=").c_str())),
            this->t("key"));
  EXPECT_TRUE(isNone(this->s("=v").SpanExcluding(this->t("=").c_str())));
  EXPECT_EQ(abc.substr(1), this->t("bc"));
  // A start equal to the length gives an empty string; one more, below, throws.
  EXPECT_EQ(abc.substr(3), this->t(""));
  // The message is checked as well as the type, hence the explicit try; ADD_FAILURE catches a call
  // that returns normally.
  try {
    (void)abc.substr(4);
    ADD_FAILURE() << "no error";
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "invalid string position");
  }
  EXPECT_THROW((void)abc.compare(4, 1, this->s("a")), std::out_of_range);
  // Position and count select units 1 and 2, so only "bc" takes part in the comparison.
  EXPECT_EQ(abc.compare(1, 2, this->s("bc")), 0);
}

TYPED_TEST(StringSearch, MatchDelegatesToWildcards) {
  const auto report = this->s("report.TXT");
  const auto pattern = this->t("*.log;*.txt");
  // A result of 0 means a match. The unit in the second argument divides the list, and *.txt fits
  // only because the last argument, 1, ignores case; with 0 the same call gives 1.
  EXPECT_EQ(report.Match(pattern.c_str(), TypeParam(';'), 1), 0);
  EXPECT_EQ(report.Match(pattern.c_str(), TypeParam(';'), 0), 1);
  EXPECT_EQ(this->s("").Match(this->t("*").c_str(), TypeParam(';'), 1), 0);
  // An empty pattern list matches any name here, and so does a null one below.
  EXPECT_EQ(report.Match(this->t("").c_str(), TypeParam(';'), 1), 0);
  const TypeParam* none = nullptr;
  EXPECT_EQ(report.Match(none, TypeParam(';'), 1), 0);
}
