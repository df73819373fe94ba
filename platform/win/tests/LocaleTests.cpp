/*
 * Checks comparing text by collation and by unit, mapping case, and reading the user's locale and
 * UI language. Two tables feed CompareStringW in both operand orders, relying on its results 1, 2
 * and 3 lying evenly around 2, and a third table feeds the case mappings. The fixture tests write
 * userLcid and uiLanguage through SetSettingInt, from this thread, another thread or a forked
 * child, and then check what the next call returns. These settings belong to the current prefix,
 * so a change made in one prefix must not show in another. Further tests put texts at chosen
 * alignments and page ends, and compare from eight threads at once.
 */
#include <win/nls.h>
#include <win/prefix.h>

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "jvxtest/Cases.h"
#include "jvxtest/TempDir.h"

namespace {

struct CompareCase {
  std::string name;
  DWORD flags;
  std::u16string a;
  std::u16string b;
  // The answer for (a, b) in that order; the test derives the swapped answer from it, so a case
  // needs no mirrored twin.
  int expected;
};
// GoogleTest prints a parameter through this operator when a test fails; without it the struct
// would show as raw bytes.
std::ostream& operator<<(std::ostream& os, const CompareCase& c) {
  return os << c.name;
}

// GoogleTest builds a new fixture object for each case, so each compare runs with its own prefix,
// and LOCALE_USER_DEFAULT takes its value from there and not from settings an earlier test wrote.
class CompareWide : public ::testing::TestWithParam<CompareCase> {
  jvxtest::TempPrefix m_prefix;
};

TEST_P(CompareWide, Orders) {
  const CompareCase& c = GetParam();
  // A count of -1 means the text runs up to its NUL. The swapped call expects 4 minus the answer:
  // 1 (less) becomes 3 (greater), and 2 (equal) stays 2. A failed call returns 0 and so matches
  // neither expectation.
  EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, c.flags, c.a.c_str(), -1, c.b.c_str(), -1),
            c.expected);
  // Swapping the operands swaps the answer.
  EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, c.flags, c.b.c_str(), -1, c.a.c_str(), -1),
            4 - c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table,
    CompareWide,
    ::testing::Values(
        CompareCase{"ascii_ignore_case", NORM_IGNORECASE, u"Report.PDF", u"report.pdf", CSTR_EQUAL},
        CompareCase{"ascii_case_matters", 0, u"abc", u"ABC", CSTR_LESS_THAN},
        CompareCase{"ascii_linguistic_not_ordinal", 0, u"apple", u"Banana", CSTR_LESS_THAN},
        CompareCase{"ascii_prefix_first", NORM_IGNORECASE, u"abc", u"ABCD", CSTR_LESS_THAN},
        CompareCase{"empty_first", NORM_IGNORECASE, u"", u"x", CSTR_LESS_THAN},
        CompareCase{"latin1_ignore_case", NORM_IGNORECASE, u"\u00e9t\u00e9", u"\u00c9T\u00c9",
                    CSTR_EQUAL},
        CompareCase{"latin1_accent_matters", NORM_IGNORECASE, u"ete", u"\u00e9t\u00e9",
                    CSTR_LESS_THAN},
        CompareCase{"latin1_ignore_nonspace", NORM_IGNORENONSPACE | NORM_IGNORECASE, u"ete",
                    u"\u00c9T\u00c9", CSTR_EQUAL},
        CompareCase{"latin1_accent_sorts_with_base", 0, u"\u00e9a", u"eb", CSTR_LESS_THAN},
        CompareCase{"greek_ignore_case", NORM_IGNORECASE,
                    u"\u03c3\u03af\u03c3\u03c5\u03c6\u03bf\u03c2",
                    u"\u03a3\u038a\u03a3\u03a5\u03a6\u039f\u03a3", CSTR_EQUAL},
        CompareCase{"greek_alphabet_order", NORM_IGNORECASE, u"\u03b1\u03c9", u"\u0392",
                    CSTR_LESS_THAN},
        CompareCase{"turkish_dotted_capital_is_not_plain_i", NORM_IGNORECASE, u"i", u"\u0130",
                    CSTR_LESS_THAN},
        CompareCase{"turkish_dotted_capital_is_i_with_dot", NORM_IGNORECASE, u"i\u0307", u"\u0130",
                    CSTR_EQUAL},
        CompareCase{"turkish_dotless_is_its_own_letter", NORM_IGNORECASE, u"I", u"\u0131",
                    CSTR_LESS_THAN},
        CompareCase{"digits_as_numbers", SORT_DIGITSASNUMBERS, u"file2", u"file10", CSTR_LESS_THAN},
        CompareCase{"digits_as_text", 0, u"file10", u"file2", CSTR_LESS_THAN}),
    jvxtest::CaseName());

// Pairs whose start may be skipped, or only in part, before the collator sees them; each answer
// is the collator's own for the whole texts. The comparison is also made swapped, and for the
// texts as given with counts.
struct SkipCase {
  std::string name;
  // Named in each case, so the answer follows this locale's letters and not the user's setting.
  LCID lcid;
  DWORD flags;
  std::u16string a;
  int na;  // -1: up to the NUL
  std::u16string b;
  // Counted in UTF-16 units like na, so a count can stop inside a surrogate pair.
  int nb;
  int expected;
};
std::ostream& operator<<(std::ostream& os, const SkipCase& c) {
  return os << c.name;
}

// Same arrangement as CompareWide: the prefix lives exactly as long as one case.
class SharedStart : public ::testing::TestWithParam<SkipCase> {
  jvxtest::TempPrefix m_prefix;
};

TEST_P(SharedStart, GivesTheCollatorsAnswer) {
  const SkipCase& c = GetParam();
  EXPECT_EQ(CompareStringW(c.lcid, c.flags, c.a.c_str(), c.na, c.b.c_str(), c.nb), c.expected);
  EXPECT_EQ(CompareStringW(c.lcid, c.flags, c.b.c_str(), c.nb, c.a.c_str(), c.na), 4 - c.expected);
  // Where both texts run to their NUL, the same units are given again with explicit counts, which
  // must not change the answer. Cases with a count of their own are left as they are, since their
  // count may differ from the string's size: "abcdef" with 3 is compared as "abc".
  if (c.na < 0 && c.nb < 0) {
    EXPECT_EQ(CompareStringW(c.lcid, c.flags, c.a.c_str(), static_cast<int>(c.a.size()),
                             c.b.c_str(), static_cast<int>(c.b.size())),
              c.expected);
  }
}

constexpr DWORD kNoCase = NORM_IGNORECASE;
// Passed explicitly, so these cases do not depend on userLcid.
constexpr LCID kEn = 0x0409;

INSTANTIATE_TEST_SUITE_P(
    Table,
    SharedStart,
    ::testing::Values(
        SkipCase{"ascii", kEn, kNoCase, u"Report.PDF", -1, u"report.pdf", -1, CSTR_EQUAL},
        SkipCase{"same_then_differs", kEn, kNoCase, u"abc", -1, u"abd", -1, CSTR_LESS_THAN},
        SkipCase{"case_then_differs", kEn, kNoCase, u"ABc", -1, u"abD", -1, CSTR_LESS_THAN},
        SkipCase{"empty", kEn, kNoCase, u"", -1, u"", -1, CSTR_EQUAL},
        SkipCase{"one_empty", kEn, kNoCase, u"a", -1, u"", -1, CSTR_GREATER_THAN},
        SkipCase{"shorter_first", kEn, kNoCase, u"abc", 3, u"ABCD", 4, CSTR_LESS_THAN},
        SkipCase{"counted_part", kEn, kNoCase, u"abcdef", 3, u"ABC", -1, CSTR_EQUAL},
        SkipCase{"count_beside_nul", kEn, kNoCase, u"ab", 2, u"AB", -1, CSTR_EQUAL},
        SkipCase{"counted_nul_is_ignorable", kEn, kNoCase, std::u16string(u"ab\0", 3), 3, u"AB", 2,
                 CSTR_EQUAL},
        SkipCase{"ignorable_tail", kEn, kNoCase, u"abc\u0001", -1, u"ABC", -1, CSTR_EQUAL},
        SkipCase{"mark_after_the_end", kEn, kNoCase, u"abc", -1, u"ABC\u0301", -1, CSTR_LESS_THAN},
        SkipCase{"mark_after_a_letter", kEn, kNoCase, u"ab\u00e9", -1, u"AB\u00c9\u0301", -1,
                 CSTR_LESS_THAN},
        SkipCase{"mark_reorders_with_the_accent", kEn, kNoCase, u"x\u00e9\u0316", -1,
                 u"X\u00c9\u0301\u0316", -1, CSTR_GREATER_THAN},
        SkipCase{"same_mark_after_the_accent", kEn, kNoCase, u"x\u00e9\u0316", -1, u"X\u00c9\u0316",
                 -1, CSTR_EQUAL},
        SkipCase{"composed_and_decomposed", kEn, kNoCase, u"xe\u0301", -1, u"X\u00c9", -1,
                 CSTR_EQUAL},
        SkipCase{"sharp_s_is_not_ss", kEn, kNoCase, u"stra\u00dfe", -1, u"STRASSE", -1,
                 CSTR_GREATER_THAN},
        SkipCase{"long_s_is_not_s", kEn, kNoCase, u"\u017ftop", -1, u"STOP", -1, CSTR_GREATER_THAN},
        SkipCase{"dotless_i_is_not_i", kEn, kNoCase, u"I", -1, u"\u0131", -1, CSTR_LESS_THAN},
        SkipCase{"l_with_middle_dot", kEn, kNoCase, u"Xl\u00b7a", -1, u"xl-a", -1,
                 CSTR_GREATER_THAN},
        SkipCase{"l_with_middle_dot_in_case", kEn, kNoCase, u"Xl\u00b7", -1, u"xL\u00b7", -1,
                 CSTR_EQUAL},
        SkipCase{"index_contraction", kEn, kNoCase, u"a\uFDD1L", -1, u"A\uFDD1l", -1,
                 CSTR_LESS_THAN},
        SkipCase{"emoji", kEn, kNoCase, u"ok \U0001F600 done", -1, u"OK \U0001F600 DONE", -1,
                 CSTR_EQUAL},
        SkipCase{"emoji_differs", kEn, kNoCase, u"ok \U0001F600", -1, u"OK \U0001F601", -1,
                 CSTR_LESS_THAN},
        SkipCase{"emoji_modifier", kEn, kNoCase, u"\U0001F44D\U0001F3FD", -1, u"\U0001F44D", -1,
                 CSTR_GREATER_THAN},
        SkipCase{"half_a_pair_counted", kEn, kNoCase, u"ok \U0001F600", 5, u"OK \U0001F600", 4,
                 CSTR_LESS_THAN},
        SkipCase{"thai_vowel_before_consonant", kEn, kNoCase, u"A\u0e40\u0e01", -1,
                 u"a\u0e40\u0e02", -1, CSTR_LESS_THAN},
        SkipCase{"hangul_jamo", kEn, kNoCase, u"A\u1100\u1161", -1, u"a\uAC00", -1, CSTR_EQUAL},
        SkipCase{"hangul_trailing_jamo", kEn, kNoCase, u"A\uAC00\u11A8", -1, u"a\uAC01", -1,
                 CSTR_EQUAL},
        SkipCase{"cjk_same", kEn, kNoCase, u"\u4f1a\u8bae", -1, u"\u4f1a\u8bae", -1, CSTR_EQUAL},
        SkipCase{"turkish_I_is_not_i", 0x041F, kNoCase, u"KIR", -1, u"kir", -1, CSTR_LESS_THAN},
        SkipCase{"turkish_I_is_dotless", 0x041F, kNoCase, u"KIR", -1, u"k\u0131r", -1, CSTR_EQUAL},
        SkipCase{"turkish_tail", 0x041F, kNoCase, u"abI", -1, u"ABi", -1, CSTR_LESS_THAN},
        SkipCase{"czech_ch", 0x0405, kNoCase, u"chata", -1, u"CHATA", -1, CSTR_EQUAL},
        SkipCase{"czech_ch_after_h", 0x0405, kNoCase, u"xcha", -1, u"XCIA", -1, CSTR_GREATER_THAN},
        SkipCase{"czech_ch_in_case", 0x0405, kNoCase, u"xcHa", -1, u"XCha", -1, CSTR_EQUAL},
        SkipCase{"czech_h_before_ch", 0x0405, kNoCase, u"xha", -1, u"XCHA", -1, CSTR_LESS_THAN},
        SkipCase{"czech_ch_after_case", 0x0405, kNoCase, u"Xch", -1, u"xcH", -1, CSTR_EQUAL},
        SkipCase{"czech_c_at_the_end", 0x0405, kNoCase, u"XC", -1, u"xch", -1, CSTR_LESS_THAN},
        SkipCase{"slovak_ch", 0x041B, kNoCase, u"xch", -1, u"XH", -1, CSTR_GREATER_THAN},
        SkipCase{"danish_aa", 0x0406, kNoCase, u"baa", -1, u"BaA", -1, CSTR_GREATER_THAN},
        SkipCase{"danish_aa_in_case", 0x0406, kNoCase, u"Aarhus", -1, u"AARHUS", -1, CSTR_EQUAL},
        SkipCase{"danish_aa_last", 0x0406, kNoCase, u"zaa", -1, u"ZAB", -1, CSTR_GREATER_THAN},
        SkipCase{"danish_aa_after_case", 0x0406, kNoCase, u"Xaa", -1, u"xaA", -1,
                 CSTR_GREATER_THAN},
        SkipCase{"spanish_traditional_ll", 0x040A, kNoCase, u"xll", -1, u"XLl", -1, CSTR_EQUAL},
        SkipCase{"spanish_traditional_lL", 0x040A, kNoCase, u"xlL", -1, u"XLl", -1, CSTR_LESS_THAN},
        SkipCase{"spanish_enye", 0x040A, kNoCase, u"a\u00f1o", -1, u"ANO", -1, CSTR_GREATER_THAN},
        SkipCase{"catalan_middle_dot", 0x0403, kNoCase, u"col\u00b7la", -1, u"COLLA", -1,
                 CSTR_GREATER_THAN},
        SkipCase{"german_umlaut", 0x0407, kNoCase, u"\u00e4b", -1, u"AB", -1, CSTR_GREATER_THAN},
        SkipCase{"canadian_french_accents_backwards", 0x0C0C, kNoCase, u"cot\u00e9", -1,
                 u"C\u00d4TE", -1, CSTR_GREATER_THAN},
        SkipCase{"french_accents_forwards", 0x040C, kNoCase, u"cot\u00e9", -1, u"C\u00d4TE", -1,
                 CSTR_LESS_THAN},
        SkipCase{"japanese_length_mark", 0x0411, kNoCase, u"A\u30ab\u30fc", -1, u"a\u30ab\u30a2",
                 -1, CSTR_EQUAL},
        SkipCase{"digits_as_numbers", kEn, kNoCase | SORT_DIGITSASNUMBERS, u"File2", -1, u"file10",
                 -1, CSTR_LESS_THAN},
        SkipCase{"symbols_ignored", kEn, kNoCase | NORM_IGNORESYMBOLS, u"a-b", -1, u"A b", -1,
                 CSTR_EQUAL},
        SkipCase{"marks_ignored", kEn, kNoCase | NORM_IGNORENONSPACE, u"r\u00e9sum\u00e9", -1,
                 u"RESUME", -1, CSTR_EQUAL}),
    jvxtest::CaseName());

// These tests change settings, so each has to begin in a prefix where both languages still read
// 0x0409; several check that first.
class LocaleCompare : public jvxtest::PrefixTest {};

TEST_F(LocaleCompare, ExplicitCountsAndFailures) {
  // Only the first three units of "abcdef" take part, so the text equals "ABC" without a NUL after
  // the c.
  EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, u"abcdef", 3, u"ABC", -1),
            CSTR_EQUAL);
  EXPECT_EQ(CompareStringW(LOCALE_INVARIANT, 0, u"b", 1, u"a", 1), CSTR_GREATER_THAN);

  // A failure returns 0, which is none of the three answers, and leaves its reason in the last
  // error. Clearing the error first ensures that the code read afterwards was set by this call.
  SetLastError(0);
  EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, 0x40000000, u"a", -1, u"a", -1), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
  SetLastError(0);
  EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, 0, nullptr, -1, u"a", -1), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // The call before and the call after this line fail with the same code, so without the reset the
  // second check would pass on the first one's leftover.
  SetLastError(0);
  EXPECT_EQ(CompareStringW(0x7777, 0, u"a", -1, u"a", -1), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(LocaleCompare, NarrowTextGoesThroughTheAnsiPage) {
  // Each byte is turned into a character through the ANSI code page before the collator sees it:
  // 0xE9 and 0xC9 are the small and capital e with acute in 1252.
  EXPECT_EQ(CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, "\xe9t\xe9", -1, "\xc9T\xc9", -1),
            CSTR_EQUAL);
  EXPECT_EQ(CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, "\x9c", -1, "\x8c", -1),
            CSTR_EQUAL);  // oe ligature, lower and upper, in 1252's high range
  // The count takes only the "a" of "ab", so both texts are "a".
  EXPECT_EQ(CompareStringA(LOCALE_USER_DEFAULT, 0, "ab", 1, "a", -1), CSTR_EQUAL);
}

TEST_F(LocaleCompare, OrdinalComparesUnits) {
  // Goes by unit value: 'B' is 0x42 and 'a' is 0x61, so "Banana" comes first, the opposite of the
  // collation table's answer for the same words.
  EXPECT_EQ(CompareStringOrdinal(u"Banana", -1, u"apple", -1, FALSE), CSTR_LESS_THAN);
  EXPECT_EQ(CompareStringOrdinal(u"ABC", -1, u"abc", -1, TRUE), CSTR_EQUAL);
  EXPECT_EQ(CompareStringOrdinal(u"\u00e9", -1, u"\u00c9", -1, TRUE), CSTR_EQUAL);
  EXPECT_EQ(CompareStringOrdinal(u"ab", -1, u"abc", -1, TRUE), CSTR_LESS_THAN);
  // The last argument has to be TRUE or FALSE; another value makes the call fail with 0, even for
  // equal texts.
  EXPECT_EQ(CompareStringOrdinal(u"a", -1, u"a", -1, 5), 0);
}

TEST_F(LocaleCompare, LanguagesFollowTheSettings) {
  EXPECT_EQ(GetUserDefaultUILanguage(), 0x0409);
  EXPECT_EQ(GetUserDefaultLCID(), 0x0409u);
  // The two settings get different languages on purpose, so a call that read the wrong one would
  // be noticed.
  ASSERT_TRUE(jvxwin::SetSettingInt("uiLanguage", 0x0411));
  ASSERT_TRUE(jvxwin::SetSettingInt("userLcid", 0x041F));
  EXPECT_EQ(GetUserDefaultUILanguage(), 0x0411);
  // The primary language is the low ten bits: 0x0411 & 0x3FF is 0x11.
  EXPECT_EQ(PRIMARYLANGID(GetUserDefaultUILanguage()), 0x11);
  EXPECT_EQ(GetUserDefaultLCID(), 0x041Fu);
  // The user's locale now is Turkish: its collation folds I with dotless i.
  EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, u"I", -1, u"\u0131", -1),
            CSTR_EQUAL);
}

namespace {

// Runs fn in a forked child on the same prefix; the child's exit code.
template <class Fn>
int ExitCodeOfForkedChild(Fn fn) {
  const pid_t pid = fork();
  if (pid == 0) {
    // _exit ends the child at once, without running exit handlers or flushing output buffers
    // copied from the parent; returning instead would let the child go on through the rest of the
    // test run. What fn returns is the exit code, so it has to fit in 0 to 255.
    _exit(fn());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal has no exit code and gives -1, which no caller can mistake for
  // success.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Gives 0 when both settings were written and 1 when either write was refused; uiLanguage is not
// tried if userLcid fails. The parent's own SetSettingInt is never called, so the parent can learn
// of the change only from what the child stored.
int SetLanguagesInChild(int64_t nLcid, int64_t nUiLanguage) {
  return ExitCodeOfForkedChild([&] {
    return jvxwin::SetSettingInt("userLcid", nLcid) &&
                   jvxwin::SetSettingInt("uiLanguage", nUiLanguage)
               ? 0
               : 1;
  });
}

}  // namespace

TEST_F(LocaleCompare, LanguagesSetByAnotherProcessAreSeenAtTheNextCall) {
  // These first reads matter: they give this process the chance to hold on to the old values,
  // which the calls after the child's write must then not return.
  EXPECT_EQ(GetUserDefaultLCID(), 0x0409u);
  EXPECT_EQ(GetUserDefaultUILanguage(), 0x0409);
  EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, u"I", -1, u"\u0131", -1),
            CSTR_LESS_THAN);

  ASSERT_EQ(SetLanguagesInChild(0x041F, 0x0411), 0);
  EXPECT_EQ(GetUserDefaultLCID(), 0x041Fu);
  // The thread, system and user locale calls all follow userLcid, and both UI language calls
  // follow uiLanguage.
  EXPECT_EQ(GetThreadLocale(), 0x041Fu);
  EXPECT_EQ(GetSystemDefaultLCID(), 0x041Fu);
  EXPECT_EQ(GetUserDefaultLangID(), 0x041F);
  EXPECT_EQ(GetUserDefaultUILanguage(), 0x0411);
  EXPECT_EQ(GetSystemDefaultUILanguage(), 0x0411);
  // Turkish folds I with dotless i.
  EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, u"I", -1, u"\u0131", -1),
            CSTR_EQUAL);
  // lstrcmpiW uses the user's locale as well, but reports equality as 0, where CompareStringW
  // returns CSTR_EQUAL, which is 2.
  EXPECT_EQ(lstrcmpiW(u"I", u"\u0131"), 0);

  // A second change shows that noticing one is not a single event: the locale returns to its first
  // value while the UI language moves to a third.
  ASSERT_EQ(SetLanguagesInChild(0x0409, 0x0407), 0);
  EXPECT_EQ(GetUserDefaultLCID(), 0x0409u);
  EXPECT_EQ(GetUserDefaultUILanguage(), 0x0407);
  EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, u"I", -1, u"\u0131", -1),
            CSTR_LESS_THAN);
}

TEST_F(LocaleCompare, LanguagesSetOnAnotherThreadAreSeenAtTheNextCall) {
  EXPECT_EQ(GetUserDefaultLCID(), 0x0409u);
  EXPECT_EQ(GetUserDefaultUILanguage(), 0x0409);
  // The join makes the order certain: the parent reads only after both writes are done. The new
  // thread reads once before it writes, so it too has seen the old value. EXPECT is used because
  // an ASSERT here would leave only the lambda, not the test.
  std::thread([] {
    EXPECT_EQ(GetUserDefaultLCID(), 0x0409u);
    EXPECT_TRUE(jvxwin::SetSettingInt("userLcid", 0x041F));
    EXPECT_TRUE(jvxwin::SetSettingInt("uiLanguage", 0x0411));
    EXPECT_EQ(GetUserDefaultLCID(), 0x041Fu);
  }).join();
  EXPECT_EQ(GetUserDefaultLCID(), 0x041Fu);
  EXPECT_EQ(GetUserDefaultUILanguage(), 0x0411);
  EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, u"I", -1, u"\u0131", -1),
            CSTR_EQUAL);
}

TEST_F(LocaleCompare, EachPrefixHasItsOwnLanguages) {
  ASSERT_TRUE(jvxwin::SetSettingInt("userLcid", 0x041F));
  ASSERT_TRUE(jvxwin::SetSettingInt("uiLanguage", 0x0411));
  EXPECT_EQ(GetUserDefaultLCID(), 0x041Fu);
  {
    // The inner prefix is the current one from here to the end of the block, and then the
    // fixture's is current again. It starts with 0x0409 for both languages, whatever the outer one
    // holds.
    jvxtest::TempPrefix other;
    EXPECT_EQ(GetUserDefaultLCID(), 0x0409u);
    EXPECT_EQ(GetUserDefaultUILanguage(), 0x0409);
    EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, u"I", -1, u"\u0131", -1),
              CSTR_LESS_THAN);
    // The child inherits the inner prefix, so its writes land there and leave the outer settings
    // untouched, as the checks after the block confirm.
    ASSERT_EQ(SetLanguagesInChild(0x0407, 0x040C), 0);
    EXPECT_EQ(GetUserDefaultLCID(), 0x0407u);
    EXPECT_EQ(GetUserDefaultUILanguage(), 0x040C);
  }
  EXPECT_EQ(GetUserDefaultLCID(), 0x041Fu);
  EXPECT_EQ(GetUserDefaultUILanguage(), 0x0411);
  EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, u"I", -1, u"\u0131", -1),
            CSTR_EQUAL);
}

// A difference, a case change or an end at every place of texts on both sides of the eight
// units that are compared at once, the second text at every offset from the first's alignment.
TEST_F(LocaleCompare, ADifferenceOrAnEndIsFoundAtEveryPlace) {
  for (size_t len = 1; len <= 40; ++len) {
    const std::u16string a(len, u'\u4f1a');
    for (size_t at = 0; at < len; ++at) {
      std::u16string later = a;
      // One character at place at is replaced by one that sorts later, so a comes first wherever
      // the difference lies.
      later[at] = u'\u4f1b';
      // upper holds k at each place and lower the same but for one K at place at, so the no-case
      // compare has to step over a case change at each position and still say equal.
      std::u16string upper = std::u16string(len, u'k');
      std::u16string lower = upper;
      lower[at] = u'K';
      for (size_t offset = 0; offset < 8; ++offset) {
        // Leading dashes shift the start of b by 0 to 7 units, up to 14 bytes, against the
        // string's buffer. padded has to outlive b, which points into it.
        const std::u16string padded = std::u16string(offset, u'-') + later;
        const char16_t* b = padded.c_str() + offset;
        SCOPED_TRACE(testing::Message() << len << " units, at " << at << ", offset " << offset);
        EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.c_str(), -1, b, -1),
                  CSTR_LESS_THAN);
        EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, upper.c_str(), -1,
                                 lower.c_str(), -1),
                  CSTR_EQUAL);
        // The first at units of a, shifted the same way; with at 0 this is the empty text. A
        // proper start sorts before the whole, so a is greater.
        const std::u16string cut = std::u16string(offset, u'-') + a.substr(0, at);
        EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.c_str(), -1,
                                 cut.c_str() + offset, -1),
                  CSTR_GREATER_THAN);
      }
    }
  }
}

// A page of its own with an unmapped page right after it, where a text can be put so that its
// NUL is followed by a given number of units before the page ends: a read past that page ends
// the process.
class CGuardedPage {
 public:
  // Both pages come from a single mapping, which guarantees that they are neighbours; two separate
  // mappings could lie apart. Taking all access from the second makes a touch of its first byte
  // fault.
  CGuardedPage() : m_nPage(static_cast<size_t>(sysconf(_SC_PAGESIZE))) {
    void* p =
        mmap(nullptr, 2 * m_nPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    EXPECT_NE(p, MAP_FAILED);
    m_p = static_cast<char*>(p);
    EXPECT_EQ(0, mprotect(m_p + m_nPage, m_nPage, PROT_NONE));
  }
  // The whole mapping is released, the closed page included.
  ~CGuardedPage() { munmap(m_p, 2 * m_nPage); }
  // A copy would unmap the same pages a second time.
  CGuardedPage(const CGuardedPage&) = delete;
  CGuardedPage& operator=(const CGuardedPage&) = delete;

  // The text and its NUL, with nAfter units of other letters behind them up to the page's end.
  char16_t* Put(const std::u16string& text, size_t nAfter) {
    char16_t* pEnd = reinterpret_cast<char16_t*>(m_p + m_nPage);
    // With a three-letter text and nAfter 2 the text starts 6 units before the page's end, its NUL
    // is the third unit from the end, and two units follow. Text, NUL and nAfter together have to
    // fit in one page.
    char16_t* pText = pEnd - nAfter - text.size() - 1;
    // The whole page is overwritten, so a pointer from an earlier Put no longer shows its text.
    // The units behind the NUL are letters and not zeros, so code that uses them can give a wrong
    // answer even without a fault.
    std::fill(reinterpret_cast<char16_t*>(m_p), pEnd, u'Q');
    std::copy(text.begin(), text.end(), pText);
    pText[text.size()] = u'\0';
    return pText;
  }

 private:
  size_t m_nPage;
  char* m_p = nullptr;
};

// Texts of every length from 1 to 64 that end right before an unmapped page, with 0 to 7 units
// between their NUL and the page's end, in each pair of placements: the no-case compare and both
// case conversions read no unit past the NUL's page and give what the letters say, and what the
// same texts give elsewhere.
TEST_F(LocaleCompare, TextsRightBeforeAnUnmappedPageAreNeverReadPastTheirPage) {
  // Two pages, because each Put wipes its page and both texts of a compare have to stand at the
  // same time.
  CGuardedPage pageA;
  CGuardedPage pageB;
  // Right for 'a' to 'z' only, which is all it is given here.
  const auto upper = [](std::u16string s) {
    for (char16_t& c : s) {
      c = static_cast<char16_t>(c - u'a' + u'A');
    }
    return s;
  };
  for (size_t nLength = 1; nLength <= 64; ++nLength) {
    // Letters before 'z', so a text ending in 'z' instead sorts after.
    std::u16string text;
    for (size_t i = 0; i < nLength; ++i) {
      // The remainder is 0 to 24, so the letters are 'a' to 'y'. For length 3 the values are 3, 10
      // and 17, giving "dkr"; later is then "dkz" and shorter is "dk". At length 1 shorter is
      // empty.
      text += static_cast<char16_t>(u'a' + (i * 7 + nLength) % 25);
    }
    std::u16string later = text;
    later.back() = u'z';
    const std::u16string shorter = text.substr(0, nLength - 1);
    for (size_t nAfterA = 0; nAfterA < 8; ++nAfterA) {
      for (size_t nAfterB = 0; nAfterB < 8; ++nAfterB) {
        // b is a reference, and upper(text) is a temporary: initialising the aggregate with braces
        // keeps that temporary alive as long as pairs.
        const struct {
          const std::u16string& b;
          int nExpected;  // of lstrcmpiW(text, b)
        } pairs[] = {{text, 0}, {upper(text), 0}, {later, -1}, {shorter, 1}};
        for (const auto& pair : pairs) {
          const char16_t* a = pageA.Put(text, nAfterA);
          const char16_t* b = pageB.Put(pair.b, nAfterB);
          const int nAB = lstrcmpiW(a, b);
          const int nBA = lstrcmpiW(b, a);
          // The same texts in the middle of ordinary memory give the same answers.
          const int nApart = lstrcmpiW(text.c_str(), pair.b.c_str());
          // lstrcmpiW is judged by its sign, so (n > 0) - (n < 0) reduces each result to -1, 0 or
          // 1. For shorter, nExpected is 1, so nAB has to be positive and nBA negative. The
          // compare with nApart is stricter and wants the very same number.
          if ((nAB > 0) - (nAB < 0) != pair.nExpected || (nBA > 0) - (nBA < 0) != -pair.nExpected ||
              nAB != nApart) {
            ADD_FAILURE() << "length " << nLength << ", " << nAfterA << " and " << nAfterB
                          << " units after: " << nAB << " and " << nBA << ", apart " << nApart;
          }
        }
      }
      // Put again, because the last pair was compared with the same page and the conversion works
      // in place. A pointer to text comes back unchanged. CharLowerW then runs on the capitals
      // CharUpperW left, and has to restore the text exactly, since it began all in small letters.
      char16_t* p = pageA.Put(text, nAfterA);
      EXPECT_EQ(CharUpperW(p), p);
      EXPECT_EQ(std::u16string(p), upper(text)) << nLength << " " << nAfterA;
      EXPECT_EQ(CharLowerW(p), p);
      EXPECT_EQ(std::u16string(p), text) << nLength << " " << nAfterA;
    }
  }
}

// The prefix named again at the end of the environment, after other entries went, so that the
// table of entries is as long as before and its old last entries are still in place past its end.
TEST_F(LocaleCompare, APrefixNamedAgainAfterOtherEntriesWentIsSeen) {
  // Marks the fixture's prefix with a locale other than 0x0409, so the later reads tell which
  // prefix was used.
  ASSERT_TRUE(jvxwin::SetSettingInt("userLcid", 0x041F));
  const std::string mine = prefix().string();
  jvxtest::TempDir other;
  ASSERT_EQ(setenv("JVX_LOCALE_TEST_ONE", "1", 1), 0);
  ASSERT_EQ(setenv("JVX_LOCALE_TEST_TWO", "2", 1), 0);
  // Read while both extra entries are present, so whatever this call remembers of the environment
  // dates from before the removals.
  EXPECT_EQ(GetUserDefaultLCID(), 0x041Fu);
  unsetenv("JVX_LOCALE_TEST_ONE");
  unsetenv("JVX_LOCALE_TEST_TWO");
  unsetenv("JVX_PREFIX");
  // JVX_PREFIX was removed first, so this adds a new entry and does not replace the old one in
  // place. setenv copies the text, so the temporary string may go at once. The other directory has
  // no userLcid, hence 0x0409 next.
  ASSERT_EQ(setenv("JVX_PREFIX", other.str().c_str(), 1), 0);
  EXPECT_EQ(GetUserDefaultLCID(), 0x0409u);
  // Here the entry exists and its value is replaced, a different kind of change from the one
  // above; the locale stored at the start is found again.
  ASSERT_EQ(setenv("JVX_PREFIX", mine.c_str(), 1), 0);
  EXPECT_EQ(GetUserDefaultLCID(), 0x041Fu);
}

TEST_F(LocaleCompare, ThreadsComparingAtOnceGetTheAnswersOfOne) {
  // The pairs keep bare pointers into these two strings, so they have to live until the threads
  // are joined.
  const std::u16string strLong(2000, u'\u00e9');
  const std::u16string strLongUpper(2000, u'\u00c9');
  struct Pair {
    LCID lcid;
    const char16_t* a;
    const char16_t* b;
    int expected;
  };
  const Pair kPairs[] = {{0x0409, u"Report.PDF", u"report.pdf", CSTR_EQUAL},
                         {0x041F, u"I", u"\u0131", CSTR_EQUAL},  // Turkish folds I with dotless i
                         {0x0409, u"I", u"\u0131", CSTR_LESS_THAN},  // English does not
                         {0x0407, u"file2", u"FILE10", CSTR_GREATER_THAN},
                         {0x0409, strLong.c_str(), strLongUpper.c_str(), CSTR_EQUAL}};
  // Each thread starts at another pair, so that the locales' first uses meet.
  std::vector<int> mismatches(8, 0);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < mismatches.size(); ++t) {
    // t is captured by value because the loop goes on changing it while the thread runs; the rest
    // is captured by reference and outlives the threads, which are joined below.
    threads.emplace_back([&, t] {
      for (int round = 0; round < 200; ++round) {
        for (size_t i = 0; i < std::size(kPairs); ++i) {
          // With five pairs, thread 3 takes them in the order 3, 4, 0, 1, 2, and thread 5 starts
          // at pair 0 again.
          const Pair& p = kPairs[(i + t) % std::size(kPairs)];
          if (CompareStringW(p.lcid, NORM_IGNORECASE, p.a, -1, p.b, -1) != p.expected) {
            // Each thread writes only its own element and the vector never grows, so no lock is
            // needed; the totals are read after the join.
            ++mismatches[t];
          }
        }
      }
    });
  }
  for (std::thread& t : threads) {
    t.join();
  }
  EXPECT_EQ(mismatches, std::vector<int>(mismatches.size(), 0));
}

// upper and lower are both made from text, not from each other, and both have as many units as
// text.
struct CaseMapCase {
  std::string name;
  std::u16string text;
  std::u16string upper;
  std::u16string lower;
};
std::ostream& operator<<(std::ostream& os, const CaseMapCase& c) {
  return os << c.name;
}

class CaseMapping : public ::testing::TestWithParam<CaseMapCase> {};

TEST_P(CaseMapping, MapsUnitForUnit) {
  const CaseMapCase& c = GetParam();
  std::u16string up = c.text;
  // The conversion works in place on a copy and returns how many units it processed, which has to
  // be the full length: no mapping may lengthen or shorten the text.
  EXPECT_EQ(CharUpperBuffW(up.data(), static_cast<DWORD>(up.size())), up.size());
  EXPECT_EQ(up, c.upper);
  std::u16string low = c.text;
  EXPECT_EQ(CharLowerBuffW(low.data(), static_cast<DWORD>(low.size())), low.size());
  EXPECT_EQ(low, c.lower);
}

INSTANTIATE_TEST_SUITE_P(
    Table,
    CaseMapping,
    ::testing::Values(
        CaseMapCase{"ascii", u"Hello, World 42", u"HELLO, WORLD 42", u"hello, world 42"},
        CaseMapCase{"latin1", u"\u00e0\u00c9\u00ee\u00d5\u00fc \u00ff",
                    u"\u00c0\u00c9\u00ce\u00d5\u00dc \u0178",
                    u"\u00e0\u00e9\u00ee\u00f5\u00fc \u00ff"},
        CaseMapCase{"sharp_s_keeps_its_length", u"Stra\u00dfe", u"STRA\u00dfE", u"stra\u00dfe"},
        CaseMapCase{"greek_final_sigma", u"\u039f\u03b4\u03cc\u03c2", u"\u039f\u0394\u038c\u03a3",
                    u"\u03bf\u03b4\u03cc\u03c2"},
        CaseMapCase{"turkish_root_rules", u"i\u0131I\u0130", u"III\u0130", u"i\u0131ii"},
        CaseMapCase{"cyrillic", u"\u041c\u043e\u0441\u043a\u0432\u0430",
                    u"\u041c\u041e\u0421\u041a\u0412\u0410",
                    u"\u043c\u043e\u0441\u043a\u0432\u0430"},
        CaseMapCase{"supplementary_pair", u"\U00010400\U00010428", u"\U00010400\U00010400",
                    u"\U00010428\U00010428"},
        CaseMapCase{"lone_surrogate_untouched",
                    u"a\xD801"
                    u"b",
                    u"A\xD801"
                    u"B",
                    u"a\xD801"
                    u"b"}),
    jvxtest::CaseName());

TEST(CaseMappingSingle, UnitInPointerOrText) {
  // Packs one unit into the pointer argument. A value that fits in 16 bits is taken as a character
  // and not as an address, and the mapped character comes back in the same form.
  auto unit = [](char16_t c) { return reinterpret_cast<LPWSTR>(static_cast<uintptr_t>(c)); };
  EXPECT_EQ(reinterpret_cast<uintptr_t>(CharUpperW(unit(u'a'))), static_cast<uintptr_t>(u'A'));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(CharUpperW(unit(u'\u00e9'))),
            static_cast<uintptr_t>(u'\u00c9'));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(CharLowerW(unit(u'\u0130'))), static_cast<uintptr_t>(u'i'));
  // An array and not a pointer to a literal, because the text is converted where it stands and the
  // same pointer is returned.
  char16_t text[] = u"mixed Case";
  EXPECT_EQ(CharUpperW(text), text);
  EXPECT_EQ(std::u16string(text), u"MIXED CASE");
  // With no buffer nothing is processed, so the result is 0 although the count says 3.
  EXPECT_EQ(CharUpperBuffW(nullptr, 3), 0u);
}

}  // namespace
