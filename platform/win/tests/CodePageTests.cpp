/*
 * Checks the conversions between code pages and UTF-16 in both directions, first by table and then
 * at their edges: short buffers, counts of -1, bad arguments and a changed ANSI page. The table
 * tests call the converter twice, once without a buffer for the size and once to fill a buffer of
 * exactly that size. Byte strings are written as hex, which keeps malformed input readable. The
 * fixtures set up a temporary prefix, and rows that use CP_ACP count on its ANSI page being 1252.
 */
#include <win/nls.h>
#include <win/prefix.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "jvxtest/Cases.h"
#include "jvxtest/Files.h"
#include "jvxtest/TempDir.h"

namespace {

using jvxtest::FromHex;
using jvxtest::HexBytes;

// When error is set, expected is not looked at.
struct ToWideCase {
  std::string name;
  UINT cp;
  DWORD flags;
  std::string input;  // hex
  std::u16string expected;
  DWORD error;  // 0: success
};
std::ostream& operator<<(std::ostream& os, const ToWideCase& c) {
  return os << c.name;
}

// gtest builds a new fixture object for each case, so the member gives each one its own prefix
// before the test body runs.
class MultiByteToWide : public ::testing::TestWithParam<ToWideCase> {
  jvxtest::TempPrefix m_prefix;
};

TEST_P(MultiByteToWide, Converts) {
  const ToWideCase& c = GetParam();
  const std::string in = FromHex(c.input);
  // Clears the code left by earlier calls, so the one read below must come from this conversion.
  SetLastError(0);
  const int need =
      MultiByteToWideChar(c.cp, c.flags, in.data(), static_cast<int>(in.size()), nullptr, 0);
  // Errors must already show in the sizing call, which has no destination, and the test ends
  // there.
  if (c.error) {
    EXPECT_EQ(need, 0);
    EXPECT_EQ(GetLastError(), c.error);
    return;
  }
  // The input length is given explicitly without a terminator, so the result has none either.
  ASSERT_EQ(need, static_cast<int>(c.expected.size()));
  // The filler makes a unit that the conversion failed to write stand out in the comparison.
  std::u16string out(need, u'\xFEFE');
  ASSERT_EQ(
      MultiByteToWideChar(c.cp, c.flags, in.data(), static_cast<int>(in.size()), out.data(), need),
      need);
  EXPECT_EQ(out, c.expected);
}

// Malformed UTF-8 yields one U+FFFD for each longest start of a valid sequence, otherwise one per
// byte. In "f0 9f 98 41" the first three bytes begin a valid character, so they give a single
// U+FFFD and 'A' survives. In "e0 80 80" the byte 80 may not follow e0, so three come out; "ed a0
// 80" and "f4 90 80 80" work the same way. Byte 81 has no character in page 1252 and passes
// through as U+0081.
INSTANTIATE_TEST_SUITE_P(
    Table,
    MultiByteToWide,
    ::testing::Values(
        ToWideCase{"utf8_mixed", CP_UTF8, 0, "61 c3 a9 e2 82 ac f0 9f 98 80",
                   u"a\u00e9\u20ac\U0001F600", 0},
        ToWideCase{"utf8_truncated_lead", CP_UTF8, 0, "61 c3", u"a\uFFFD", 0},
        ToWideCase{"utf8_overlong_three", CP_UTF8, 0, "e0 80 80", u"\uFFFD\uFFFD\uFFFD", 0},
        ToWideCase{"utf8_overlong_two", CP_UTF8, 0, "c0 af", u"\uFFFD\uFFFD", 0},
        ToWideCase{"utf8_cut_four_byte", CP_UTF8, 0, "f0 9f 98 41", u"\uFFFDA", 0},
        ToWideCase{"utf8_encoded_surrogate", CP_UTF8, 0, "ed a0 80", u"\uFFFD\uFFFD\uFFFD", 0},
        ToWideCase{"utf8_above_max", CP_UTF8, 0, "f4 90 80 80", u"\uFFFD\uFFFD\uFFFD\uFFFD", 0},
        ToWideCase{"utf8_strict_rejects", CP_UTF8, MB_ERR_INVALID_CHARS, "61 c3", u"",
                   ERROR_NO_UNICODE_TRANSLATION},
        ToWideCase{"utf8_strict_accepts_valid", CP_UTF8, MB_ERR_INVALID_CHARS, "c3 a9", u"\u00e9",
                   0},
        ToWideCase{"utf8_precomposed_flag_invalid", CP_UTF8, MB_PRECOMPOSED, "61", u"",
                   ERROR_INVALID_FLAGS},
        ToWideCase{"ansi_1252_high_range", 1252, 0, "80 81 8a 9f e9",
                   u"\u20ac\u0081\u0160\u0178\u00e9", 0},
        ToWideCase{"ansi_default_page", CP_ACP, 0, "80 41", u"\u20acA", 0},
        ToWideCase{"ansi_composite", 1252, MB_COMPOSITE, "e9", u"e\u0301", 0},
        ToWideCase{"ansi_precomposed_and_composite", 1252, MB_PRECOMPOSED | MB_COMPOSITE, "41", u"",
                   ERROR_INVALID_FLAGS},
        ToWideCase{"unknown_code_page", 12345, 0, "41", u"", ERROR_INVALID_PARAMETER}),
    jvxtest::CaseName());

struct ToNarrowCase {
  std::string name;
  UINT cp;
  DWORD flags;
  std::u16string input;
  // Null leaves the choice to the code page, which gives '?' (3f) in the table.
  const char* defaultChar;
  std::string expected;  // hex
  // Compared only for pages other than UTF-8.
  bool usedDefault;
};
std::ostream& operator<<(std::ostream& os, const ToNarrowCase& c) {
  return os << c.name;
}

class WideToMultiByte : public ::testing::TestWithParam<ToNarrowCase> {
  jvxtest::TempPrefix m_prefix;
};

TEST_P(WideToMultiByte, Converts) {
  const ToNarrowCase& c = GetParam();
  // Neither TRUE nor FALSE, so the check below fails unless the call writes the flag.
  BOOL used = 7;
  // With CP_UTF8 Windows rejects a pointer for this flag, so null is passed instead.
  LPBOOL pUsed = c.cp == CP_UTF8 ? nullptr : &used;
  const int n = static_cast<int>(c.input.size());
  const int need =
      WideCharToMultiByte(c.cp, c.flags, c.input.data(), n, nullptr, 0, c.defaultChar, pUsed);
  ASSERT_GT(need, 0) << GetLastError();
  std::string out(need, '\x5A');
  ASSERT_EQ(
      WideCharToMultiByte(c.cp, c.flags, c.input.data(), n, out.data(), need, c.defaultChar, pUsed),
      need);
  EXPECT_EQ(HexBytes(out), c.expected);
  if (pUsed) {
    EXPECT_EQ(used, c.usedDefault ? TRUE : FALSE);
  }
}

// Best fit replaces a character by a similar one without setting the flag: U+0100 becomes 41,
// U+0107 becomes 63 and the fullwidth A becomes 41. Omega has no such neighbour and falls back to
// 3f with the flag set. The emoji is two UTF-16 units, and each gets its own default character.
// WC_COMPOSITECHECK joins e and U+0301 into the single byte e9. In UTF-8 each lone surrogate turns
// into ef bf bd, the encoding of U+FFFD.
INSTANTIATE_TEST_SUITE_P(
    Table,
    WideToMultiByte,
    ::testing::Values(
        ToNarrowCase{"utf8_mixed", CP_UTF8, 0, u"a\u00e9\u20ac\U0001F600", nullptr,
                     "61 c3 a9 e2 82 ac f0 9f 98 80", false},
        ToNarrowCase{"utf8_lone_surrogates", CP_UTF8, 0, u"\xD800x\xDC00", nullptr,
                     "ef bf bd 78 ef bf bd", false},
        ToNarrowCase{"ansi_in_page", 1252, WC_NO_BEST_FIT_CHARS, u"\u20ac\u00e9\u0081\u0178",
                     nullptr, "80 e9 81 9f", false},
        ToNarrowCase{"ansi_no_best_fit", 1252, WC_NO_BEST_FIT_CHARS, u"A\u0100\u03a9", nullptr,
                     "41 3f 3f", true},
        ToNarrowCase{"ansi_best_fit_strips_marks", 1252, 0, u"\u0100\u0107\uFF21", nullptr,
                     "41 63 41", false},
        ToNarrowCase{"ansi_best_fit_has_no_omega", 1252, 0, u"\u03a9", nullptr, "3f", true},
        ToNarrowCase{"ansi_custom_default", 1252, WC_NO_BEST_FIT_CHARS, u"x\u4e2d", "*", "78 2a",
                     true},
        ToNarrowCase{"ansi_emoji_one_default_per_unit", 1252, WC_NO_BEST_FIT_CHARS, u"\U0001F600",
                     nullptr, "3f 3f", true},
        ToNarrowCase{"ansi_composite_check", 1252, WC_COMPOSITECHECK | WC_NO_BEST_FIT_CHARS,
                     u"e\u0301", nullptr, "e9", false},
        ToNarrowCase{"ansi_default_page", CP_ACP, WC_NO_BEST_FIT_CHARS, u"\u20ac", nullptr, "80",
                     false}),
    jvxtest::CaseName());

class CodePageErrors : public jvxtest::PrefixTest {};

TEST_F(CodePageErrors, TooSmallDestinationGetsWholeCharacters) {
  // UTF-8 -> UTF-16: "a" fits, the surrogate pair does not.
  const char utf8[] = "a\xF0\x9F\x98\x80";
  // The '#' marks show which places were never written.
  char16_t wide[2] = {u'#', u'#'};
  SetLastError(0);
  // With the terminator the result needs four units and two are there. Writing half of the
  // surrogate pair would leave broken text, so the second unit stays untouched.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide, 2), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(wide[0], u'a');
  EXPECT_EQ(wide[1], u'#');

  // UTF-16 -> UTF-8: "é" (2 bytes) fits in 3, "€" (3 bytes) does not.
  char narrow[3] = {'#', '#', '#'};
  SetLastError(0);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\u00e9\u20ac", 2, narrow, 3, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  // The first character takes two bytes, and the one byte left is too few for the next, so 23, the
  // '#', remains.
  EXPECT_EQ(HexBytes(std::string(narrow, 3)), "c3 a9 23");

  // ANSI: one byte short of the terminator.
  char ansi[3] = {'#', '#', '#'};
  EXPECT_EQ(
      WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, u"abc", -1, ansi, 3, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  // The three letters are written, yet the call returns 0 because the terminator would have been
  // the fourth byte.
  EXPECT_EQ(std::string(ansi, 3), "abc");
}

TEST_F(CodePageErrors, CountMinusOneIncludesTheTerminator) {
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "ab", -1, nullptr, 0), 3);
  char16_t wide[3] = {u'#', u'#', u'#'};
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "ab", -1, wide, 3), 3);
  // The length 3 is spelled out so that the terminator takes part in the comparison.
  EXPECT_EQ(std::u16string(wide, 3), std::u16string(u"ab\0", 3));
  // Two bytes for the character and one for the terminator.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\u00e9", -1, nullptr, 0, nullptr, nullptr), 3);
}

TEST_F(CodePageErrors, BadArguments) {
  char16_t wide[4];
  char narrow[4];
  struct Case {
    const char* what;
    // Wrapping the call delays it until the loop has cleared the last error.
    std::function<int()> call;
    DWORD error;
  };
  const Case cases[] = {
      {"null source", [&] { return MultiByteToWideChar(CP_UTF8, 0, nullptr, 1, wide, 4); },
       ERROR_INVALID_PARAMETER},
      {"zero count", [&] { return MultiByteToWideChar(CP_UTF8, 0, "a", 0, wide, 4); },
       ERROR_INVALID_PARAMETER},
      {"null destination", [&] { return MultiByteToWideChar(CP_UTF8, 0, "a", 1, nullptr, 4); },
       ERROR_INVALID_PARAMETER},
      {"negative size", [&] { return MultiByteToWideChar(CP_UTF8, 0, "a", 1, wide, -2); },
       ERROR_INVALID_PARAMETER},
      {"default char with utf8",
       [&] { return WideCharToMultiByte(CP_UTF8, 0, u"a", 1, narrow, 4, "?", nullptr); },
       ERROR_INVALID_PARAMETER},
      {"best fit flag with utf8",
       [&] {
         // UTF-8 can encode any character, so a best fit flag makes no sense there and is refused.
         return WideCharToMultiByte(CP_UTF8, WC_NO_BEST_FIT_CHARS, u"a", 1, narrow, 4, nullptr,
                                    nullptr);
       },
       ERROR_INVALID_FLAGS},
      {"strict flag with ansi",
       [&] {
         // The strict flag belongs to UTF-8 and is refused for page 1252. The lone surrogate case
         // below uses it where it is allowed, so there the failure comes from the text and has
         // another error code.
         return WideCharToMultiByte(1252, WC_ERR_INVALID_CHARS, u"a", 1, narrow, 4, nullptr,
                                    nullptr);
       },
       ERROR_INVALID_FLAGS},
      {"unknown code page",
       [&] { return WideCharToMultiByte(12345, 0, u"a", 1, narrow, 4, nullptr, nullptr); },
       ERROR_INVALID_PARAMETER},
      {"lone surrogate, strict",
       [&] {
         return WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, u"\xD800", 1, narrow, 4, nullptr,
                                    nullptr);
       },
       ERROR_NO_UNICODE_TRANSLATION},
  };
  for (const Case& c : cases) {
    SetLastError(0);
    EXPECT_EQ(c.call(), 0) << c.what;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(c.error)) << c.what;
  }
}

// The setting takes effect at once: GetACP and CP_ACP follow each change within the running
// process.
TEST_F(CodePageErrors, AnsiPageFollowsTheSetting) {
  EXPECT_EQ(GetACP(), 1252u);
  EXPECT_FALSE(IsDBCSLeadByte(0x82));

  ASSERT_TRUE(jvxwin::SetSettingInt("ansiCodePage", 1251));
  EXPECT_EQ(GetACP(), 1251u);
  char out[2] = {};
  // The letter exists in page 1251 but not in 1252, so getting a single c6 shows that CP_ACP
  // really moved.
  EXPECT_EQ(
      WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, u"\u0416", 1, out, 2, nullptr, nullptr), 1);
  EXPECT_EQ(HexBytes(std::string(out, 1)), "c6");

  ASSERT_TRUE(jvxwin::SetSettingInt("ansiCodePage", 932));
  EXPECT_EQ(GetACP(), 932u);
  // Page 932 has double-byte characters: 82 opens a pair, while 41 stands alone.
  EXPECT_TRUE(IsDBCSLeadByte(0x82));
  EXPECT_FALSE(IsDBCSLeadByte(0x41));
  char16_t wide[2] = {};
  // Two bytes make one UTF-16 unit.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "\x82\xa0", 2, wide, 2), 1);
  EXPECT_EQ(wide[0], u'\u3042');

  // A page the system does not have falls back to the Western one.
  ASSERT_TRUE(jvxwin::SetSettingInt("ansiCodePage", 4242));
  EXPECT_EQ(GetACP(), 1252u);
}

}  // namespace
