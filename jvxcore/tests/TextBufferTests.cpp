/*
 * Checks the C-style text helpers that work on raw buffers: bounded copy and append,
 * case-insensitive search, ASCII case change, wildcard match, UTF-8 checks, line splitting and
 * heap wrappers. Narrow and wide variants are expected to behave alike. In the search and case
 * functions a null end means that the text runs to its NUL, while a given end is exclusive. The
 * wildcard cases come from a table that is run in both widths.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <jvxtest/Cases.h>
#include "jvxkit/JvxTextBuffer.h"

// The size counts the terminator and the last argument limits the units read, so size 4 keeps abc
// out of abcdef. The result is the number of units copied, without the NUL.
TEST(TextBuffer, BoundedCopy) {
  char dst[4];
  EXPECT_EQ(jvx_astr_ncpy(dst, 4, "abcdef", 10), 3u);
  EXPECT_STREQ(dst, "abc");
  EXPECT_EQ(jvx_astr_ncpy(dst, 1, "abcdef", 10), 0u);
  EXPECT_STREQ(dst, "");
  EXPECT_EQ(jvx_astr_ncpy(dst, 4, "abcdef", 2), 2u);
  EXPECT_STREQ(dst, "ab");
  dst[0] = 'q';
  EXPECT_EQ(jvx_astr_ncpy(dst, 0, "abc", 3), 0u);
  EXPECT_EQ(dst[0], 'q');  // size 0 writes nothing
  char16_t w[8];
  EXPECT_EQ(jvx_wstr_ncpy(w, 8, u"hi", 10), 2u);
  EXPECT_EQ(std::u16string(w), u"hi");
}

// The result is the total length after appending: 3 units plus the 2 that fit before the NUL give
// 5. A buffer without a NUL has its last unit overwritten by one, so wxyz becomes wxy.
TEST(TextBuffer, BoundedAppend) {
  char dst[6] = "abc";
  EXPECT_EQ(jvx_astr_ncat(dst, 6, "defgh", 10), 5u);
  EXPECT_STREQ(dst, "abcde");
  char full[4] = {'w', 'x', 'y', 'z'};  // no NUL inside: counts as full
  EXPECT_EQ(jvx_astr_ncat(full, 4, "q", 1), 3u);
  EXPECT_EQ(std::string(full, 4), std::string("wxy\0", 4));
  char16_t w[8] = u"ab";
  EXPECT_EQ(jvx_wstr_ncat(w, 8, u"cdef", 2), 4u);
  EXPECT_EQ(std::u16string(w), u"abcd");
}

TEST(TextBuffer, CaseInsensitiveSearch) {
  const char* abc = "ABC";
  EXPECT_EQ(jvx_astr_chri(abc, nullptr, 'b'), abc + 1);
  EXPECT_EQ(jvx_astr_chri(abc, nullptr, '\0'), nullptr);
  EXPECT_EQ(jvx_astr_chri(abc, abc + 1, 'b'), nullptr);  // the end bounds the scan
  const char* aba = "aBa";
  EXPECT_EQ(jvx_astr_rchri(aba, nullptr, 'A'), aba + 2);
  // The first match covers indexes 2 to 4. An end at 4 cuts it off, while an end at 5 just
  // includes it.
  const char* text = "xxABcAbC";
  EXPECT_EQ(jvx_astr_stri(text, nullptr, "abc"), text + 2);
  EXPECT_EQ(jvx_astr_stri(text, nullptr, ""), text);
  EXPECT_EQ(jvx_astr_stri(text, text + 4, "abc"), nullptr);  // must end inside the range
  EXPECT_EQ(jvx_astr_stri(text, text + 5, "abc"), text + 2);
  const char16_t* wide = u"Hello World";
  EXPECT_EQ(jvx_wstr_stri(wide, nullptr, u"WORLD"), wide + 6);
  EXPECT_EQ(jvx_wstr_chri(wide, nullptr, u'O'), wide + 4);
  EXPECT_EQ(jvx_wstr_rchri(wide, nullptr, u'O'), wide + 7);
}

TEST(TextBuffer, AsciiCaseInPlace) {
  // The literal is split because a hex escape takes as many hex digits as follow, and the 9 would
  // become part of it. Bytes outside ASCII must stay unchanged.
  char s[] =
      "AbC\xC9"
      "9z";
  jvx_astr_lwr(s, nullptr);
  EXPECT_STREQ(s,
               "abc\xC9"
               "9z");
  char part[] = "ABCD";
  jvx_astr_lwr(part, part + 2);
  EXPECT_STREQ(part, "abCD");
  char16_t w[] = u"aB\u00e9";
  jvx_wstr_upr(w, nullptr);
  EXPECT_EQ(std::u16string(w), u"AB\u00e9");
}

struct MatchCase {
  const char* name;
  const char* text;
  const char* pattern;
  int caseSensitive;
  int expected;
};
// Lets the test framework print the case name instead of the raw bytes of the struct.
std::ostream& operator<<(std::ostream& os, const MatchCase& c) {
  return os << c.name;
}

class TextMatch : public ::testing::TestWithParam<MatchCase> {};

TEST_P(TextMatch, BothWidths) {
  const MatchCase& c = GetParam();
  EXPECT_EQ(jvx_astr_match(c.text, c.pattern, ';', c.caseSensitive), c.expected);
  // Copying char by char widens correctly because the table holds ASCII only.
  std::u16string wt(c.text, c.text + std::strlen(c.text));
  std::u16string wp(c.pattern, c.pattern + std::strlen(c.pattern));
  EXPECT_EQ(jvx_wstr_match(wt.c_str(), wp.c_str(), u';', c.caseSensitive), c.expected);
}

// Alternatives are split at the semicolon and one match is enough; an empty alternative matches
// only empty text. In star_backtrack the second star must stretch over bX so that the final c
// meets the end of the text. The last case has no b to find, so a matcher that tries every split
// of the stars would take extremely long.
INSTANTIATE_TEST_SUITE_P(
    Cases,
    TextMatch,
    ::testing::Values(MatchCase{"second_alternative", "report.txt", "*.log;*.txt", 1, 1},
                      MatchCase{"no_alternative", "report.doc", "*.log;*.txt", 1, 0},
                      MatchCase{"question_one", "a", "?", 1, 1},
                      MatchCase{"question_two", "a", "??", 1, 0},
                      MatchCase{"empty_star", "", "*", 1, 1},
                      MatchCase{"empty_alternative", "", ";x", 1, 1},
                      MatchCase{"empty_alternative_nonempty_text", "a", ";x", 1, 0},
                      MatchCase{"empty_question", "", "?", 1, 0},
                      MatchCase{"case_sensitive", "ABC", "abc", 1, 0},
                      MatchCase{"case_insensitive", "ABC", "abc", 0, 1},
                      MatchCase{"inner_star", "abcde", "a*c*e", 1, 1},
                      MatchCase{"star_backtrack", "aXbXc", "*X*c", 1, 1},
                      MatchCase{"star_needs_tail", "abcd", "a*x", 1, 0},
                      MatchCase{"many_stars_no_blowup",
                                "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
                                "*a*a*a*a*a*a*a*a*a*a*a*a*b", 1, 0}),
    jvxtest::CaseName());

// The result is the length of the sequence at the start, or 0 if it is cut short, starts with a
// continuation byte, or is a NUL. A three-byte sequence with only 2 bytes available therefore
// gives 0.
TEST(TextBuffer, Utf8Extent) {
  EXPECT_EQ(jvx_str_u8extent("\xE2\x82\xAC", 3), 3u);
  EXPECT_EQ(jvx_str_u8extent("\xE2\x82\xAC", 2), 0u);
  EXPECT_EQ(jvx_str_u8extent("\x80", 1), 0u);
  EXPECT_EQ(jvx_str_u8extent("", 1), 0u);
  EXPECT_EQ(jvx_str_u8extent("a", 1), 1u);
  EXPECT_EQ(jvx_str_u8extent("\xF0\x9F\x98\x80", 4), 4u);
  EXPECT_EQ(jvx_str_u8extent("\xC3", 2), 0u);  // next byte is the NUL
  EXPECT_EQ(jvx_str_u8extent("a", 0), 0u);
}

TEST(TextBuffer, ValidUtf8) {
  // These include overlong forms, a surrogate, a value past U+10FFFF, a lone continuation byte and
  // sequences cut short. The good list holds the largest code point and an inner NUL, which must
  // not end the check.
  const std::string bad[] = {"\xC0\x80",         "\xE0\x80\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                             "\xF5\x80\x80\x80", "ab\xC3",       "\x80",         "\xE2\x82"};
  for (const auto& b : bad) {
    EXPECT_FALSE(Jvx::IsValidateUTF8(Jvx::CStringA(b))) << b;
  }
  const std::string good[] = {"",
                              "plain",
                              "\xEF\xBF\xBF",
                              "\xF4\x8F\xBF\xBF",
                              std::string("a\0b", 3),
                              "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80"};
  for (const auto& g : good) {
    EXPECT_TRUE(Jvx::IsValidateUTF8(Jvx::CStringA(g))) << g;
  }
}

TEST(TextBuffer, SplitLinesOverPointerRange) {
  const char text[] = "one\r\ntwo";
  Jvx::CStrRangeT<char> all{text, text + 8};
  Jvx::CStrRangeT<char> line;
  // The return value is the offset of the next line, and 0 means no line is left. CR LF counts as
  // one break, so the line after one starts at 5.
  EXPECT_EQ(jvx_range_spliteline(all, 0, line), 5u);
  EXPECT_EQ(std::string(line.begin, line.end), "one");
  EXPECT_EQ(jvx_range_spliteline(all, 5, line), 8u);
  EXPECT_EQ(std::string(line.begin, line.end), "two");
  EXPECT_EQ(jvx_range_spliteline(all, 8, line), 0u);
  const char16_t lone[] = u"a\rb\n\nc\r";
  Jvx::CStrRangeT<char16_t> w{lone, lone + 7};
  Jvx::CStrRangeT<char16_t> wl;
  std::u16string got;
  // Each result becomes the next offset. Two line feeds in a row give an empty line, but the final
  // CR does not add one after c.
  for (size_t off = 0, next; (next = jvx_range_spliteline(w, off, wl)) != 0; off = next) {
    got += std::u16string(wl.begin, wl.end) + u"|";
  }
  EXPECT_EQ(got, u"a|b||c|");
}

TEST(TextBuffer, SplitLinesOverIndexRange) {
  const char text[] = "ab\r\ncd";
  RANGE line{-1, -1};
  EXPECT_EQ(jvx_range_spliteline(text, RANGE{0, 6}, line), 4u);
  EXPECT_EQ(line.iStart, 2);  // the end of the line's text
  EXPECT_EQ(jvx_range_spliteline(text, RANGE{4, 6}, line), 6u);
  EXPECT_EQ(jvx_range_spliteline(text, RANGE{6, 6}, line), 0u);
  EXPECT_EQ(jvx_range_spliteline(static_cast<const char*>(nullptr), RANGE{0, 6}, line), 0u);
}

TEST(TextBuffer, HeapWrappers) {
  void* p = jvx_mem_alloc(16);
  ASSERT_NE(p, nullptr);
  std::memset(p, 1, 16);
  // The old pointer must not be used after this call. Byte 15 is the last of the original 16, so
  // it shows that the contents were carried over.
  p = jvx_mem_realloc(p, 64);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(static_cast<unsigned char*>(p)[15], 1);
  jvx_mem_free(p);
}
