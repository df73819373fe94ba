/*
 * Checks how the host's version text becomes an index, how the product type and version text are
 * kept between calls, and how a text is split into tokens. The version and token tests are tables,
 * each row named by its first field. The token walk feeds every returned position into the next
 * call until 0 comes back, the same loop a caller runs. Product type and version text are shared
 * by the whole module, so the test that sets them also puts them back.
 */
#include "common/HostInfo.h"

#include <gtest/gtest.h>

#include <string>

#include "common/NextToken.h"
#include "jvxtest/Cases.h"

namespace {

using W = Jvx::CStringT<char16_t>;

struct VersionCase {
  std::string name;
  const char16_t* szVersion;
  // 4 is also the answer for a text that cannot be read or a major number without an index of its
  // own, so 4 alone does not prove version 15.
  int nIndex;
};
std::ostream& operator<<(std::ostream& os, const VersionCase& c) {
  return os << c.name;
}

class OfficeVersionIndexTest : public ::testing::TestWithParam<VersionCase> {};

TEST_P(OfficeVersionIndexTest, MajorBeforeFirstDot) {
  EXPECT_EQ(OfficeVersionIndexOf(GetParam().szVersion), GetParam().nIndex);
}

// The major number is the whole text before the first dot: "16.0.1" gives 5, but "160.1" does not
// match 16, and "16" without a dot is not read at all. Both fall back to 4, as do 11 and 17.
INSTANTIATE_TEST_SUITE_P(Versions,
                         OfficeVersionIndexTest,
                         ::testing::Values(VersionCase{"v12", u"12.0.6770", 2},
                                           VersionCase{"v14", u"14.0", 3},
                                           VersionCase{"v15", u"15.0.5", 4},
                                           VersionCase{"v16", u"16.0.1", 5},
                                           VersionCase{"v17", u"17.0", 4},
                                           VersionCase{"v11", u"11.0", 4},
                                           VersionCase{"no_dot", u"16", 4},
                                           VersionCase{"empty", u"", 4},
                                           VersionCase{"leading_dot", u".16", 4},
                                           VersionCase{"v160", u"160.1", 4}),
                         jvxtest::CaseName());

TEST(HostInfo, ProductTypeAndVersionAreKeptForTheModule) {
  EXPECT_EQ(GetPluginProductType(), 0);
  SetPluginProductType(1);
  EXPECT_EQ(GetPluginProductType(), 1);
  // Back to the value a fresh module has, which the first check of this test relies on.
  SetPluginProductType(0);

  SetHostVersionText(u"12.0.1");
  EXPECT_EQ(GetHostVersionText(), u"12.0.1");
  EXPECT_EQ(GetOfficeVersionIndex(), 2);
  SetHostVersionText(u"");
  EXPECT_EQ(GetOfficeVersionIndex(), 4);
}

// Walks a text as the callers do; each token, and each returned position.
struct Walk {
  std::vector<std::u16string> tokens;
  // Holds the final 0 too, so it has one entry more than there are tokens.
  std::vector<size_t> positions;
};

Walk WalkTokens(const W& text, const char16_t* delimiter) {
  Walk walk;
  size_t pos = 0;
  // Ends the walk if a position never reaches 0, so a fault shows as a failed comparison and not
  // as a hang.
  for (int guard = 0; guard < 100; ++guard) {
    // Reset to null on each pass, which makes it visible whether a call without a token wrote to
    // the range.
    Jvx::CRangeT<const char16_t*> range{nullptr, nullptr};
    pos = NextToken(StdTokenSearch, text, pos, delimiter, range);
    walk.positions.push_back(pos);
    if (pos == 0) {
      EXPECT_EQ(range.begin, nullptr) << "range touched without a token";
      break;
    }
    walk.tokens.emplace_back(range.begin, range.end);
  }
  return walk;
}

struct TokenCase {
  std::string name;
  const char16_t* szText;
  const char16_t* szDelimiter;
  std::vector<std::u16string> tokens;
  std::vector<size_t> positions;
};
std::ostream& operator<<(std::ostream& os, const TokenCase& c) {
  return os << c.name;
}

class NextTokenTest : public ::testing::TestWithParam<TokenCase> {};

TEST_P(NextTokenTest, WalksTheText) {
  const Walk walk = WalkTokens(GetParam().szText, GetParam().szDelimiter);
  EXPECT_EQ(walk.tokens, GetParam().tokens);
  EXPECT_EQ(walk.positions, GetParam().positions);
}

// A position points just past the delimiter. "a;;b;" gives 2 and 3 around the empty token, then 5,
// the text's length, where the next call returns 0; a delimiter at the end thus adds no empty
// token. Without a delimiter the rest of the text is the token and its length the position, as 3
// for "abc". The three-unit delimiter moves from x to 4 and from y to 8.
INSTANTIATE_TEST_SUITE_P(
    Texts,
    NextTokenTest,
    ::testing::Values(
        TokenCase{"empty_token_between", u"a;;b;", u";", {u"a", u"", u"b"}, {2, 3, 5, 0}},
        TokenCase{"single_token", u"abc", u";", {u"abc"}, {3, 0}},
        TokenCase{"leading_delimiter", u";a", u";", {u"", u"a"}, {1, 2, 0}},
        TokenCase{"long_delimiter", u"x^^^y^^^", u"^^^", {u"x", u"y"}, {4, 8, 0}},
        TokenCase{"empty_text", u"", u";", {}, {0}},
        // An empty delimiter would never move on.
        TokenCase{"empty_delimiter", u"abc", u"", {}, {0}}),
    jvxtest::CaseName());

// 3 is exactly the length of "a;b" and 50 lies far beyond it; neither may read the text or touch
// the range.
TEST(NextToken, StartAtOrPastTheEndGivesNothing) {
  const W text(u"a;b");
  Jvx::CRangeT<const char16_t*> range{nullptr, nullptr};
  EXPECT_EQ(NextToken(StdTokenSearch, text, 3, u";", range), 0u);
  EXPECT_EQ(NextToken(StdTokenSearch, text, 50, u";", range), 0u);
  EXPECT_EQ(range.begin, nullptr);
}

// FindNextToken takes one character as the delimiter and follows the same position rule: "1,22,"
// returns 2, then 5, then 0.
TEST(NextToken, SingleUnitDelimiter) {
  const W text(u"1,22,");
  Jvx::CRangeT<const char16_t*> range;
  EXPECT_EQ(FindNextToken(text, 0, u',', range), 2u);
  EXPECT_EQ(std::u16string(range.begin, range.end), u"1");
  EXPECT_EQ(FindNextToken(text, 2, u',', range), 5u);
  EXPECT_EQ(std::u16string(range.begin, range.end), u"22");
  EXPECT_EQ(FindNextToken(text, 5, u',', range), 0u);
}

}  // namespace
