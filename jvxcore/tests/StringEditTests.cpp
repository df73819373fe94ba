/*
 * Checks the editing members of Jvx::CStringT: trimming, ASCII case, replacing, deleting,
 * splitting and XML escaping. The fixture builds strings from narrow literals through Txt, and
 * each typed test runs once for every type in jvxtest::UnitTypes. Results are compared through
 * GetCData() with standard strings of the same unit type. Several tests carry one string through a
 * series of edits, so an expectation there depends on the edits above it and the statements cannot
 * be reordered.
 */
#include <stdexcept>

#include "StringTestUtil.h"

using jvxtest::Txt;

// In a typed test the base class depends on the type parameter, so the bodies must reach the
// helpers through this-> and the alias S through typename TestFixture::S.
template <typename T>
class StringEdit : public ::testing::Test {
 protected:
  using S = Jvx::CStringT<T>;
  static S s(const char* a) { return S(Txt<T>(a)); }
  // The result is a temporary: t("x").c_str() is valid only to the end of the full expression, so
  // a pointer used in several statements needs a named string, such as xy below.
  static std::basic_string<T> t(const char* a) { return Txt<T>(a); }
};
TYPED_TEST_SUITE(StringEdit, jvxtest::UnitTypes);

TYPED_TEST(StringEdit, TrimBlanksAndSets) {
  EXPECT_TRUE(this->s(" \t\r\n ").Trim().IsEmpty());
  EXPECT_EQ(this->s("\n a b \r").Trim().GetCData(), this->t("a b"));
  EXPECT_EQ(this->s("  a ").TrimLeft().GetCData(), this->t("a "));
  EXPECT_EQ(this->s("  a ").TrimRight().GetCData(), this->t("  a"));
  const auto xy = this->t("xy");
  // Each unit is tested against the set {x, y}. All four units of "xxyx" belong to it, so nothing
  // is left, while "xaxy" stops at the a and keeps its tail.
  EXPECT_TRUE(this->s("xxyx").TrimLeft(xy.c_str()).IsEmpty());
  EXPECT_EQ(this->s("xaxy").TrimLeft(xy.c_str()).GetCData(), this->t("axy"));
  EXPECT_EQ(this->s("xaxy").TrimRight(xy.c_str()).GetCData(), this->t("xa"));
  EXPECT_EQ(this->s("yxay").Trim(xy.c_str()).GetCData(), this->t("a"));
  EXPECT_TRUE(this->s("").TrimRight(xy.c_str()).IsEmpty());
  // An empty set contains no unit, so nothing is trimmed.
  EXPECT_EQ(this->s("abc").TrimLeft(this->t("").c_str()).GetCData(), this->t("abc"));
  // A set, not a suffix: "\\/" trims any mix of both.
  EXPECT_EQ(this->s("dir\\/\\").TrimRight(this->t("\\/").c_str()).GetCData(), this->t("dir"));
}

TYPED_TEST(StringEdit, AsciiCaseLeavesOtherUnits) {
  using S = typename TestFixture::S;
  S mixed = this->s("AbC-09");
  mixed += TypeParam(0xC9);  // E acute in Latin-1 / UTF-16
  S lower = mixed;
  // The edit changes the copy alone, so mixed still has its capitals for the MakeUpper check.
  lower.MakeLower();
  S expect = this->s("abc-09");
  expect += TypeParam(0xC9);
  EXPECT_EQ(lower, expect);
  EXPECT_EQ(mixed.MakeUpper().GetCData().substr(0, 6), this->t("ABC-09"));
  EXPECT_EQ(this->s("abc").MakeReverse().GetCData(), this->t("cba"));
}

TYPED_TEST(StringEdit, ReplaceTexts) {
  using S = typename TestFixture::S;
  // Each of the three units is doubled once, which gives six; a scan over its own output would
  // never finish.
  S grow = this->s("aaa");
  grow.Replace(this->t("a").c_str(), this->t("aa").c_str());  // inserted text is not searched
  EXPECT_EQ(grow.GetCData(), this->t("aaaaaa"));
  S s = this->s("one two one");
  // An empty pattern and a null one both leave the text as it is; the one expectation below covers
  // both calls.
  s.Replace(this->t("").c_str(), this->t("x").c_str());
  const TypeParam* none = nullptr;
  s.Replace(none, this->t("x").c_str());
  EXPECT_EQ(s.GetCData(), this->t("one two one"));
  // A null replacement counts as empty text, so both matches are deleted and the blanks around
  // "two" stay.
  s.Replace(this->t("one").c_str(), none);
  EXPECT_EQ(s.GetCData(), this->t(" two "));
  S overlap = this->s("aaaa");
  // Matches are taken from the left without overlap, units 0-1 and then 2-3, so two replacements
  // result and not three.
  overlap.Replace(this->s("aa"), this->s("b"));
  EXPECT_EQ(overlap.GetCData(), this->t("bb"));
  S self = this->s("abab");
  // The pattern pointer aims at the second "ab" of the text being rewritten, so Replace must still
  // know the pattern after it has begun to change or move that text.
  self.Replace(self.c_str() + 2, this->t("x").c_str());  // pattern inside its own buffer
  EXPECT_EQ(self.GetCData(), this->t("xx"));
  S units = this->s("a.b.c");
  units.Replace(TypeParam('.'), TypeParam('/'));
  EXPECT_EQ(units.GetCData(), this->t("a/b/c"));
}

TYPED_TEST(StringEdit, RemoveDeleteInsertErase) {
  using S = typename TestFixture::S;
  S s = this->s("abc");
  EXPECT_EQ(s.Remove(TypeParam('z')), 0);
  EXPECT_EQ(s.GetCData(), this->t("abc"));
  S blanks = this->s("a\tb c\nd");
  // The result counts the dropped units: tab, space and line feed.
  EXPECT_EQ(blanks.RemoveBlanks(), 3);
  EXPECT_EQ(blanks.GetCData(), this->t("abcd"));
  S d = this->s("abcdef");
  // Delete returns the change in length as zero or a negative number, here -2 for b and c.
  EXPECT_EQ(d.Delete(1, 2), -2);
  EXPECT_EQ(d.GetCData(), this->t("adef"));
  // Index 4 is the length of "adef", so there is nothing to delete and no exception.
  EXPECT_EQ(d.Delete(4, 1), 0);
  // The count is cut to the two units that follow index 2.
  EXPECT_EQ(d.Delete(2, 100), -2);
  EXPECT_EQ(d.GetCData(), this->t("ad"));
  d.insert(1, this->t("XY"));
  d.insert(d.begin(), TypeParam('<'));
  EXPECT_EQ(d.GetCData(), this->t("<aXYd"));
  // The text has 5 units, so position 6 lies past the end; it throws, whereas Delete returns 0
  // when nothing follows its index.
  EXPECT_THROW(d.insert(6, this->t("!").c_str()), std::out_of_range);
  d.erase(1, 3);
  EXPECT_EQ(d.GetCData(), this->t("<d"));
  EXPECT_EQ(d.erase(d.end()), d.end());  // nothing at the end
  EXPECT_THROW(d.erase(3, 1), std::out_of_range);
  d.replace(0, 1, this->t("[["));
  EXPECT_EQ(d.GetCData(), this->t("[[d"));
}

TYPED_TEST(StringEdit, SplitString) {
  using S = typename TestFixture::S;
  // Standard strings let one comparison check the number, order and contents of the pieces.
  auto pieces = [](const std::vector<S>& v) {
    std::vector<std::basic_string<TypeParam>> out;
    for (const auto& p : v) {
      out.push_back(p.GetCData());
    }
    return out;
  };
  using V = std::vector<std::basic_string<TypeParam>>;
  // With 0 the separator is one whole text. Empty pieces are kept, one between the two commas and
  // one after the last, so there are four.
  EXPECT_EQ(pieces(this->s("x,,y,").SplitString(this->s(","), 0)),
            (V{this->t("x"), this->t(""), this->t("y"), this->t("")}));
  // With 1 each unit of the argument separates by itself.
  EXPECT_EQ(pieces(this->s("x;y,z").SplitString(this->s(";,"), 1)),
            (V{this->t("x"), this->t("y"), this->t("z")}));
  // Cutting at every single colon would add an empty piece in the middle.
  EXPECT_EQ(pieces(this->s("a::b").SplitString(this->s("::"), 0)), (V{this->t("a"), this->t("b")}));
  // Empty input gives one empty piece, not an empty vector.
  EXPECT_EQ(pieces(this->s("").SplitString(this->s(","), 0)), (V{this->t("")}));
  // An empty separator ends at once with the whole string as the one piece.
  EXPECT_EQ(pieces(this->s("abc").SplitString(this->s(""), 0)), (V{this->t("abc")}));
  EXPECT_EQ(pieces(this->s("abc").SplitString(this->s(""), 1)), (V{this->t("abc")}));
  EXPECT_EQ(pieces(this->s("").SplitString(this->s(""), 0)), (V{this->t("")}));
}

TYPED_TEST(StringEdit, XmlEncodeDecodeOneLevel) {
  auto s = this->s("&\"'<>");
  // The ampersands that encoding writes must not be encoded again, or the quote would end as
  // &amp;quot;.
  s.XMLEncode();
  EXPECT_EQ(s.GetCData(), this->t("&amp;&quot;&apos;&lt;&gt;"));
  s.XMLDecode();
  EXPECT_EQ(s.GetCData(), this->t("&\"'<>"));
  auto nested = this->s("&amp;amp;");
  nested.XMLDecode();
  EXPECT_EQ(nested.GetCData(), this->t("&amp;"));
  // A decoder that replaced &amp; first and &lt; in a later pass would wrongly end at a bare angle
  // bracket.
  auto lt = this->s("&amp;lt;");
  lt.XMLDecode();
  EXPECT_EQ(lt.GetCData(), this->t("&lt;"));
}

TEST(StringEditWide, XmlAngleBrackets) {
  Jvx::CStringW s(u"\u2329a\u232A\u300A\u300B");
  // These brackets become numeric references with lower-case hex digits, so U+232A gives &#x232a;.
  s.XMLEncode();
  EXPECT_EQ(s.GetCData(), u"&#x2329;a&#x232a;&#x300a;&#x300b;");
  s.XMLDecode();
  EXPECT_EQ(s.GetCData(), u"\u2329a\u232A\u300A\u300B");
  // The entity as literal text survives a round trip.
  Jvx::CStringW literal(u"&#x2329;");
  // Encoding turns the leading ampersand into &amp;, and decoding undoes just that step, so it
  // stops before the bracket U+2329.
  literal.XMLEncode();
  literal.XMLDecode();
  EXPECT_EQ(literal.GetCData(), u"&#x2329;");
  // One char cannot hold U+2329, so the narrow decoder leaves the reference as text.
  Jvx::CStringA narrow("&#x2329;");
  narrow.XMLDecode();
  EXPECT_EQ(narrow.GetCData(), "&#x2329;");
}
