/*
 * Checks three helpers around strings: StringPiece, a view of characters owned elsewhere; the
 * printf functions that write into standard strings or CStringT; and the conversion between a
 * JsonStringMap and JSON text. The view tests compare positions and pointers as well as contents,
 * since a view must keep pointing into its source. The JSON tests also check that a refused text
 * leaves the caller's map as it was.
 */
#include <gtest/gtest.h>

#include <string>

#include "jvxkit/JvxStringPiece.h"

using Jvx::StringPiece;

TEST(StringPiece, ConstructionAndViews) {
  const StringPiece null(static_cast<const char*>(nullptr));
  EXPECT_TRUE(null.empty());
  EXPECT_EQ(null.as_string(), "");
  const std::string s = "hello";
  StringPiece p(s);
  EXPECT_EQ(p.size(), 5u);
  // The piece points into s and copies nothing, so s must outlive it.
  EXPECT_EQ(p.data(), s.data());
  // Both calls move only the bounds of the view; s itself keeps its five characters.
  p.remove_prefix(1);
  p.remove_suffix(1);
  EXPECT_EQ(p.as_string(), "ell");
  // A start past the end is cut to the end, where std::string::substr would throw.
  EXPECT_EQ(StringPiece("abc").substr(7).size(), 0u);
  const char* text = "abcdef";
  const StringPiece t(text);
  EXPECT_EQ(t.substr(9).data(), text + 6);  // an empty view at the end
  EXPECT_EQ(t.substr(2, 100).as_string(), "cdef");
  char buf[8] = {};
  // The result is the number of characters copied: three are asked for, but offset 4 leaves only e
  // and f.
  EXPECT_EQ(t.copy(buf, 3, 4), 2u);
  EXPECT_EQ(std::string(buf, 2), "ef");

  std::string target = "x";
  StringPiece("").AppendToString(&target);
  StringPiece("yz").AppendToString(&target);
  EXPECT_EQ(target, "xyz");
  StringPiece("q").CopyToString(&target);
  EXPECT_EQ(target, "q");
}

TEST(StringPiece, CompareAndAffixes) {
  EXPECT_EQ(StringPiece("abc").compare("abd"), -1);
  // When one text is the beginning of the other, the shorter sorts first.
  EXPECT_EQ(StringPiece("ab").compare("abc"), -1);
  EXPECT_EQ(StringPiece("abc").compare("ab"), 1);
  EXPECT_EQ(StringPiece("abc").compare("abc"), 0);
  EXPECT_EQ(StringPiece("\xff").compare("a"), 1);  // bytes compare unsigned
  EXPECT_TRUE(StringPiece("abc").starts_with("ab"));
  EXPECT_TRUE(StringPiece("abc").starts_with(""));
  EXPECT_FALSE(StringPiece("ab").starts_with("abc"));
  EXPECT_TRUE(StringPiece("abc").ends_with("bc"));
  EXPECT_FALSE(StringPiece("abc").ends_with("ab"));
  EXPECT_EQ(StringPiece::wordmemcmp("a", "b", 0), 0);
  EXPECT_EQ(StringPiece::wordmemcmp("a", "b", 1), -1);
  EXPECT_TRUE(StringPiece("ab") == StringPiece(std::string("ab")));
}

TEST(StringPiece, Searches) {
  const size_t npos = StringPiece::npos;
  // In this text a stands at 0 and 3, b at 1 and 4, c at 2. Forward searches take the first
  // position to look at, backward ones the last at which a match may start: rfind("ab", 2) gives 0
  // because the match at 3 starts too late. An empty text is found at 5, the end, but not at 6.
  const StringPiece s("abcab");
  struct {
    size_t got, want;
  } cases[] = {
      {s.find('b'), 1},
      {s.find('b', 2), 4},
      {s.find('b', 5), npos},
      {s.find("ab", 1), 3},
      {s.find("", 5), 5},
      {s.find("", 6), npos},
      {s.rfind("ab", npos), 3},
      {s.rfind("ab", 2), 0},
      {s.rfind("", 2), 2},
      {s.rfind("", npos), 5},
      {s.rfind('a'), 3},
      {s.rfind('c', 1), npos},
      {StringPiece("").rfind('a'), npos},
      {s.find_first_of("cx"), 2},
      {s.find_first_of(""), npos},
      {s.find_first_of("b", 2), 4},
      {s.find_last_of("ac"), 3},
      {s.find_last_of("ac", 2), 2},
      {s.find_first_not_of("", 5), 0},
      {s.find_first_not_of("ab"), 2},
      {s.find_first_not_of("abc"), npos},
      {s.find_first_not_of('a'), 1},
      {s.find_last_not_of("b"), 3},
      {s.find_last_not_of("", 2), 2},
      {s.find_last_not_of('b', 1), 0},
      {StringPiece("").find_last_not_of("a"), npos},
  };
  // The searches already ran while the table was built; the index in the message, counted from 0,
  // tells which row failed.
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    EXPECT_EQ(cases[i].got, cases[i].want) << "case " << i;
  }
}

TEST(StringPrintf, AppendsOrReplaces) {
  std::string s = "x";
  Jvx::StringAppendF(&s, "%d", 5);
  EXPECT_EQ(s, "x5");
  Jvx::CStringA a("x");
  // A CStringT target loses its old text, while a standard string is extended, so text cannot be
  // collected in a CStringT by repeated calls.
  Jvx::StringAppendF(&a, "%d", 5);
  EXPECT_EQ(a, "5");
  std::u16string w = u"x";
  Jvx::StringAppendF(&w, u"%s-%d", u"w", 7);
  EXPECT_EQ(w, u"xw-7");
  Jvx::CStringW cw(u"old");
  Jvx::StringAppendF(&cw, u"%S", "narrow");
  EXPECT_EQ(cw, Jvx::CStringW(u"narrow"));
  // The value is 2 to the power of 40, too large for 32 bits; the cast comes before the shift so
  // that the shift is done in 64 bits.
  EXPECT_EQ(Jvx::StringPrintf("%s=%I64d", "k", static_cast<long long>(1) << 40), "k=1099511627776");
  const std::string big(5000, 'q');
  EXPECT_EQ(Jvx::StringPrintf("%s", big.c_str()), big);
}

TEST(JsonStringMap, WritesNonEmptyEntries) {
  // The entry with the empty value is left out. The expected text also fixes the layout: line
  // feeds, one tab and blanks around the colon.
  Jvx::JsonStringMap map{{u"a", u"1"}, {u"b", u""}};
  EXPECT_EQ(Jvx::GetJsonStringFromMap(map), Jvx::CStringW(u"{\n\t\"a\" : \"1\"\n}"));
  // A map whose one entry has an empty key gives the text null, whereas a map without entries
  // gives an empty string.
  EXPECT_EQ(Jvx::GetJsonStringFromMap({{u"", u"x"}}), Jvx::CStringW(u"null"));
  EXPECT_TRUE(Jvx::GetJsonStringFromMap({}).IsEmpty());
  // The value lies outside the 16-bit range and takes two units, a surrogate pair, which must come
  // back together.
  Jvx::JsonStringMap round;
  ASSERT_TRUE(
      Jvx::GetMapFromJsonString(Jvx::GetJsonStringFromMap({{u"\u00e9", u"\U0001F600"}}), round));
  EXPECT_EQ(round[u"\u00e9"], Jvx::CStringW(u"\U0001F600"));
}

TEST(JsonStringMap, ReadsStringMembersOnly) {
  // An existing key wins: a keeps 9 although the text says 1. The number, the null and the object
  // are skipped, so only k is added and the size is 2.
  Jvx::JsonStringMap map{{u"a", u"9"}};
  EXPECT_TRUE(
      Jvx::GetMapFromJsonString(u"{\"a\":\"1\",\"k\":\"x\",\"b\":2,\"n\":null,\"o\":{}}", map));
  EXPECT_EQ(map.size(), 2u);
  EXPECT_EQ(map[u"a"], Jvx::CStringW(u"9"));
  EXPECT_EQ(map[u"k"], Jvx::CStringW(u"x"));
  // An empty object counts as a failure too, just like text that breaks off or whose top level is
  // no object.
  for (const char16_t* bad : {u"", u"[]", u"{}", u"{\"a\":", u"\"text\"", u"[[[[[[[[[[[["}) {
    Jvx::JsonStringMap untouched{{u"z", u"1"}};
    EXPECT_FALSE(Jvx::GetMapFromJsonString(bad, untouched));
    EXPECT_EQ(untouched.size(), 1u);
  }
}

TEST(JsonStringMap, RefusesDeepNestingWithoutThrowing) {
  std::u16string strDeep = u"{\"a\":\"1\",\"o\":";
  // Each round opens an array and an object, so the text nests 100,000 levels deeper and closes
  // none. A recursive reader without a limit could exhaust the stack here.
  for (int i = 0; i < 50000; ++i) {
    strDeep += u"[{\"\":";
  }
  Jvx::JsonStringMap map{{u"z", u"1"}};
  EXPECT_NO_THROW(EXPECT_FALSE(Jvx::GetMapFromJsonString(Jvx::CStringW(strDeep.c_str()), map)));
  // The readable member a comes before the nesting, yet it must not reach the map when the whole
  // text is refused.
  EXPECT_EQ(map.size(), 1u);
  // Two hundred levels under a member still read: the limit leaves room for any real text.
  const std::u16string strNested =
      u"{\"a\":\"1\",\"o\":" + std::u16string(200, u'[') + std::u16string(200, u']') + u"}";
  EXPECT_TRUE(Jvx::GetMapFromJsonString(Jvx::CStringW(strNested.c_str()), map));
  EXPECT_EQ(map[u"a"], Jvx::CStringW(u"1"));
}
