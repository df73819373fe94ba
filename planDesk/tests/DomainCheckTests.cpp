// The sign-in domain checks: entry syntax (also against the regular expression it replaces),
// the block list and the check of a whole typed list.

#include <gtest/gtest.h>
#include <win/utf.h>

#include <random>
#include <regex>
#include <string>
#include <vector>

#include "dialogs/DomainCheck.h"

namespace {

typedef Jvx::CStringT<char16_t> WStr;

struct ValidityCase {
  const char16_t* szEntry;
  bool bValid;
};
// An entry as a case's name shows it, its line breaks and tabs escaped: ctest keeps one test a
// line in its records.
std::string EntryShown(const char16_t* szEntry) {
  std::string s;
  // Going byte by byte over the UTF-8 text is enough, because every byte of a multi-byte character
  // is 0x80 or above and can't be mistaken for a control character.
  for (const char c : jvxwin::Utf16ToUtf8(szEntry)) {
    s += c == '\r' ? "\\r" : c == '\n' ? "\\n" : c == '\t' ? "\\t" : std::string(1, c);
  }
  return '"' + s + '"';
}
// googletest finds this through argument-dependent lookup, so it has to stay in the namespace of
// ValidityCase. Without it the case would be shown as raw bytes, pointer value included.
std::ostream& operator<<(std::ostream& os, const ValidityCase& c) {
  return os << EntryShown(c.szEntry);
}

class DomainValidityTest : public ::testing::TestWithParam<ValidityCase> {};

TEST_P(DomainValidityTest, ChecksSyntax) {
  EXPECT_EQ(IsValidDomain(GetParam().szEntry), GetParam().bValid);
}

// The rows pin down rules that are easy to break. Labels before the last may begin or end with a
// digit, but the last one needs a letter at both ends: "1.b" passes, while "a.1", "a.b1" and
// "a.1b" fail. Surrounding blanks and line breaks are ignored, inner ones are not. A leading "*."
// may repeat, but what follows must still be a dotted name, so "*.a" fails.
INSTANTIATE_TEST_SUITE_P(Entries,
                         DomainValidityTest,
                         ::testing::Values(ValidityCase{u"Sales.test", false},
                                           ValidityCase{u"sales.test", true},
                                           ValidityCase{u"*.sales.test", true},
                                           ValidityCase{u"*.*.sales.test", true},
                                           ValidityCase{u"intranet", false},
                                           ValidityCase{u"a_b.sales.test", true},
                                           ValidityCase{u"  sales.test\r\n", true},
                                           ValidityCase{u"* .sales.test", false},
                                           ValidityCase{u"*.", false},
                                           ValidityCase{u"*.a", false},
                                           ValidityCase{u"", false},
                                           ValidityCase{u" \t ", false},
                                           ValidityCase{u"a.b", true},
                                           ValidityCase{u"1.b", true},
                                           ValidityCase{u"a.1", false},
                                           ValidityCase{u"a.b1", false},
                                           ValidityCase{u"a.1b", false},
                                           ValidityCase{u"a-.b", false},
                                           ValidityCase{u"a-b.c~d", true},
                                           ValidityCase{u"a..b", false},
                                           ValidityCase{u"a.b..c", true},
                                           ValidityCase{u"a.b.", false},
                                           ValidityCase{u".a.b", false},
                                           ValidityCase{u"m\u00fcnchen.test", true},
                                           ValidityCase{u"\u4f8b\u3048.\u30c6\u30b9\u30c8", true},
                                           ValidityCase{u"a.b\uFDD0", false},
                                           ValidityCase{u"a b.test", false}));

// The pattern the matcher stands in for, with the characters of its ranges in place.
std::wregex& ReferencePattern() {
  // Built on the first call and kept for later ones, since the comparison below matches thousands
  // of texts and compiling the pattern for each would be slow.
  static std::wregex* g_pRegex = [] {
    const std::wstring strWide = L"[\u00A0-\uD7FF\uF900-\uFDCF\uFDF0-\uFFEF]";
    const std::wstring strEdge = L"([a-z]|\\d|" + strWide + L")";
    // The inner set contains the dot itself, which makes doubled dots legal in some places. In
    // "a.b..c" the first label is "a" and the last part is "b..c", with ".." as its inner run.
    // "a..b" fails because after "a." the rest starts with a dot, which no edge accepts.
    const std::wstring strInner = L"([a-z]|\\d|-|\\.|_|~|" + strWide + L")";
    const std::wstring strLetter = L"([a-z]|" + strWide + L")";
    const std::wstring strPattern = L"^((" + strEdge + L"|(" + strEdge + strInner + L"*" + strEdge +
                                    L"))\\.)+(" + strLetter + L"|(" + strLetter + strInner + L"*" +
                                    strLetter + L"))$";
    // There is no icase flag, so capital letters are refused. The pattern has no asterisk either:
    // wildcard prefixes are accepted by IsValidDomain, not by the syntax compared here.
    return new std::wregex(strPattern, std::regex::ECMAScript);
  }();
  return *g_pRegex;
}

bool ReferenceMatch(const std::u16string& s) {
  std::wstring w;
  for (char16_t c : s) {
    w.push_back(static_cast<wchar_t>(c));  // one unit widened, as the pattern's ranges read
  }
  return std::regex_match(w, ReferencePattern());
}

// Mostly the two sides of each range boundary, such as 0x009F and 0x00A0 or 0xFDCF and 0xFDD0,
// plus '/' and '`', which come just before '0' and 'a'. An off-by-one in a range check shows up on
// these.
const char16_t kAlphabet[] = {u'a',   u'z',   u'A',   u'0',   u'9',   u'-',   u'.',
                              u'_',   u'~',   u'*',   u' ',   0x009F, 0x00A0, 0xD7FF,
                              0xD800, 0xDFFF, 0xF8FF, 0xF900, 0xFDCF, 0xFDD0, 0xFDEF,
                              0xFDF0, 0xFFEF, 0xFFF0, 0x00E9, u'Z',   u'/',   u'`'};

TEST(DomainMatcherTest, AcceptsWhatThePatternAcceptsOnEveryShortText) {
  // Every text of up to four units over a small alphabet, then random longer ones.
  const std::u16string strSmall = u"a0-._Z\u00A0";
  std::vector<std::u16string> vecTexts{u""};
  // Each round appends every small-alphabet unit to the texts of the previous length, which lie
  // between nBegin and nEnd. With 7 units this gives 1 + 7 + 49 + 343 + 2401 = 2801 texts. nEnd is
  // read before the vector grows, otherwise the round would feed on its own output.
  for (size_t n = 0, nBegin = 0; n < 4; ++n) {
    const size_t nEnd = vecTexts.size();
    for (size_t i = nBegin; i < nEnd; ++i) {
      for (char16_t c : strSmall) {
        vecTexts.push_back(vecTexts[i] + c);
      }
    }
    nBegin = nEnd;
  }
  // A fixed seed gives the same texts on every run, so a mismatch can be reproduced.
  std::mt19937 rng(904);
  for (int i = 0; i < 4000; ++i) {
    std::u16string s(1 + rng() % 12, u'a');
    for (auto& c : s) {
      c = kAlphabet[rng() % (sizeof kAlphabet / sizeof kAlphabet[0])];
    }
    vecTexts.push_back(s);
  }
  // Uniform draws from the wide alphabet are seldom valid, so this second batch uses mostly legal
  // units to reach longer accepted texts.
  const std::u16string strLikely = u"ab0.-_";
  for (int i = 0; i < 4000; ++i) {
    std::u16string s(3 + rng() % 10, u'a');
    for (auto& c : s) {
      c = strLikely[rng() % strLikely.size()];
    }
    vecTexts.push_back(s);
  }
  int nAccepted = 0;
  for (const auto& s : vecTexts) {
    const bool bExpected = ReferenceMatch(s);
    nAccepted += bExpected ? 1 : 0;
    // The message gives the length and the first unit as a number, because a text may hold lone
    // surrogates that don't print.
    ASSERT_EQ(MatchesDomainSyntax(s.data(), s.size()), bExpected)
        << "text of " << s.size() << " units, first " << static_cast<int>(s.empty() ? 0 : s[0]);
  }
  EXPECT_GT(nAccepted, 100);  // the table reaches both answers
}

TEST(DomainMatcherTest, LongEntriesAreCheckedWithoutExhaustingTheStack) {
  // The reference pattern is left out here, as std::regex implementations may recurse for each
  // matched unit and overflow the stack at this length.
  const size_t n = 100000;
  std::u16string strValid(n, u'a');
  strValid[n / 2] = u'.';
  EXPECT_TRUE(IsValidDomain(WStr(strValid)));
  std::u16string strDots(n, u'.');  // no label at all
  strDots[0] = u'a';
  EXPECT_FALSE(IsValidDomain(WStr(strDots)));
  std::u16string strLate(n, u'a');  // fails only on its last unit
  strLate[1] = u'.';
  strLate[n - 1] = u'9';
  EXPECT_FALSE(IsValidDomain(WStr(strLate)));
  std::u16string strWild;  // a long run of wildcards before the name
  while (strWild.size() < n) {
    strWild += u"*.";
  }
  strWild += u"sales.test";
  EXPECT_TRUE(IsValidDomain(WStr(strWild)));
}

struct BlockCase {
  const char16_t* szEntry;
  const char16_t* szBlockList;
  bool bBlocked;
};
std::ostream& operator<<(std::ostream& os, const BlockCase& c) {
  return os << EntryShown(c.szEntry) << " in " << EntryShown(c.szBlockList);
}

class DomainBlockTest : public ::testing::TestWithParam<BlockCase> {};

TEST_P(DomainBlockTest, AppliesTheBlockList) {
  EXPECT_EQ(IsBlockedByList(GetParam().szEntry, GetParam().szBlockList), GetParam().bBlocked);
}

// "*.corp.test" covers corp.test and names below it, but not xcorp.test, since the match must fall
// on a label boundary. A plain rule covers the exact name alone. Case is ignored on both sides,
// and a bare "*" or "*." blocks nothing.
INSTANTIATE_TEST_SUITE_P(
    Lists,
    DomainBlockTest,
    ::testing::Values(BlockCase{u"x.corp.test", u"*.corp.test, bad.test", true},
                      BlockCase{u"corp.test", u"*.corp.test, bad.test", true},
                      BlockCase{u"xcorp.test", u"*.corp.test, bad.test", false},
                      BlockCase{u"bad.test", u"*.corp.test, bad.test", true},
                      BlockCase{u"x.bad.test", u"*.corp.test, bad.test", false},
                      BlockCase{u"X.Corp.TEST", u"*.corp.test", true},
                      BlockCase{u"bad.test", u" , ,BAD.test ,", true},
                      BlockCase{u"a.test", u"*", false},
                      BlockCase{u"a.test", u"*.", false},
                      BlockCase{u"a.test", u"*,*.", false},
                      BlockCase{u"a.test", u"", false},
                      BlockCase{u"a.test", u"a.test.more", false},
                      BlockCase{u"t.test", u"*.a.t.test", false}));

TEST(DomainListTest, SemicolonsAndCommasSeparateAndEmptyPiecesAreSkipped) {
  EXPECT_EQ(CheckDomainList(u"a.test;b.test,e.test", u"").JoinValid(), u"a.test,b.test,e.test");
  const CDomainListCheck check = CheckDomainList(u"a.test,,  ,b.test", u"");
  EXPECT_TRUE(check.IsAcceptable());
  EXPECT_EQ(check.JoinValid(), u"a.test,b.test");
  // A list with separators and blanks alone counts as acceptable, just with nothing in it.
  const CDomainListCheck empty = CheckDomainList(u" ;, ;,", u"");
  EXPECT_TRUE(empty.IsAcceptable());
  EXPECT_TRUE(empty.vecValid.empty());
  EXPECT_EQ(empty.JoinValid(), u"");
}

TEST(DomainListTest, InvalidEntriesKeepTheirOwnOffsets) {
  const CDomainListCheck check = CheckDomainList(u"Bad.test, ok.test; Bad.test", u"");
  ASSERT_EQ(check.vecInvalid.size(), 2u);
  EXPECT_EQ(check.vecInvalid[0].nStart, 0);
  // The offset is where the piece begins right after the semicolon at 17, so it counts the leading
  // blank, while strText is trimmed. The repeated entry is reported twice, each with its own
  // position.
  EXPECT_EQ(check.vecInvalid[1].nStart, 18);
  EXPECT_EQ(check.vecInvalid[1].strText, u"Bad.test");
  EXPECT_EQ(check.JoinValid(), u"ok.test");
}

TEST(DomainListTest, SyntaxIsCheckedBeforeTheBlockList) {
  const CDomainListCheck check =
      CheckDomainList(u"BAD.test,bad.test,x.corp.test,ok.test", u"*.corp.test,bad.test");
  // BAD.test would match the block list if case were ignored, but its capitals make it invalid
  // first, so it is reported once and not among the blocked.
  ASSERT_EQ(check.vecInvalid.size(), 1u);
  EXPECT_EQ(check.vecInvalid[0].strText, u"BAD.test");
  ASSERT_EQ(check.vecBlocked.size(), 2u);
  EXPECT_EQ(check.vecBlocked[0], u"bad.test");
  EXPECT_EQ(check.vecBlocked[1], u"x.corp.test");
  EXPECT_FALSE(check.IsAcceptable());
}

TEST(DomainListTest, TheQuotedBlockedListIsCut) {
  CDomainListCheck check;
  check.vecBlocked = {u"aaaaaaaaaaaaaaa.test", u"bbbbbbbbbbbbbbb.test", u"ccccccccccccccc.test"};
  const WStr strQuoted = check.QuoteBlocked();
  // The full join is 20 + 2 + 20 + 2 + 20 = 64 units. It is cut to 47 and "..." is added, so the
  // result is 50 including the dots.
  EXPECT_EQ(strQuoted, u"aaaaaaaaaaaaaaa.test, bbbbbbbbbbbbbbb.test, ccc...");
  EXPECT_EQ(strQuoted.GetLength(), 50u);
  // The quote follows the current vecBlocked, and a join of 14 units is returned whole, without
  // dots.
  check.vecBlocked = {u"a.test", u"b.test"};
  EXPECT_EQ(check.QuoteBlocked(), u"a.test, b.test");
}

}  // namespace
