#include <gtest/gtest.h>

#include <jvxtest/Cases.h>

#include <cmath>
#include <limits>
#include <string>

#include "jvxkit/JvxNumberText.h"

using Jvx::CStringA;
using Jvx::CStringW;

TEST(TextNumber, NumbersToText) {
  CStringA a("old");
  // The smallest value has no positive counterpart in its type, so a conversion that simply
  // negated it would overflow. The old text is replaced, not extended.
  Jvx::IntToString(INT32_MIN, a);
  EXPECT_EQ(a.GetCData(), "-2147483648");
  CStringW w;
  Jvx::IntToString(-42, w);
  EXPECT_EQ(w.GetCData(), u"-42");
  Jvx::UIntToString(4294967295u, w);
  EXPECT_EQ(w.GetCData(), u"4294967295");
  EXPECT_EQ(Jvx::Int64ToString(INT64_MIN, a), 1);
  EXPECT_EQ(a.GetCData(), "-9223372036854775808");
  Jvx::UInt64ToString(0, a);
  EXPECT_EQ(a.GetCData(), "0");
  Jvx::UInt64ToString(UINT64_MAX, w);
  EXPECT_EQ(w.GetCData(), u"18446744073709551615");
  EXPECT_EQ(Jvx::JvxStringFromInt64(1234567890123).GetCData(), "1234567890123");
  // Any non-zero value counts as true, not just 1.
  Jvx::BoolToString(2, w);
  EXPECT_EQ(w.GetCData(), u"true");
  Jvx::BoolToString(0, a);
  EXPECT_EQ(a.GetCData(), "false");
}

// The value is what the variable must hold afterwards, also for a failure, where it is set to 0.
struct IntCase {
  const char* name;
  const char* text;
  int32_t value;
  int result;
};
std::ostream& operator<<(std::ostream& os, const IntCase& c) {
  return os << c.name;
}

class TextStringToInt : public ::testing::TestWithParam<IntCase> {};

TEST_P(TextStringToInt, BothWidths) {
  const IntCase& c = GetParam();
  int32_t v = 99;
  EXPECT_EQ(Jvx::StringToInt(CStringA(c.text), v), c.result);
  EXPECT_EQ(v, c.value);
  const std::string t(c.text);
  // The variable is preset again so that the wide call has to write it itself.
  v = 99;
  EXPECT_EQ(Jvx::StringToInt(CStringW(std::u16string(t.begin(), t.end())), v), c.result);
  EXPECT_EQ(v, c.value);
}

// A result of 0 is accepted only for the exact text 0; 00, -0 and a leading blank before 0 all
// report failure. Other numbers may have leading blanks and trailing text, and a value out of
// range is capped at INT32_MAX and still reported as success.
INSTANTIATE_TEST_SUITE_P(Cases,
                         TextStringToInt,
                         ::testing::Values(IntCase{"zero", "0", 0, 1},
                                           IntCase{"zero_zero", "00", 0, 0},
                                           IntCase{"minus_zero", "-0", 0, 0},
                                           IntCase{"zero_x", "0x", 0, 0},
                                           IntCase{"space_zero", " 0", 0, 0},
                                           IntCase{"letters", "abc", 0, 0},
                                           IntCase{"trailing_words", "7 days", 7, 1},
                                           IntCase{"trailing_letters", "12abc", 12, 1},
                                           IntCase{"empty", "", 0, 0},
                                           IntCase{"negative", " -15", -15, 1},
                                           IntCase{"saturates", "99999999999", INT32_MAX, 1}),
                         jvxtest::CaseName());

TEST(TextNumber, StringToInt64AndUnsigned) {
  int64_t v64 = 5;
  EXPECT_EQ(Jvx::StringToInt64(CStringA(""), v64), 0);
  EXPECT_EQ(v64, 0);
  v64 = 5;
  // Unlike StringToInt, text without digits succeeds here with the value 0; only the empty text
  // fails.
  EXPECT_EQ(Jvx::StringToInt64(CStringA("abc"), v64), 1);
  EXPECT_EQ(v64, 0);
  EXPECT_EQ(Jvx::StringToInt64(CStringW(u"-9000000000x"), v64), 1);
  EXPECT_EQ(v64, -9000000000);

  uint32_t u = 0;
  EXPECT_EQ(Jvx::StringToUInt(CStringA("42"), u, 10), 1);
  EXPECT_EQ(u, 42u);
  // The whole text must be a number, so even a trailing blank is refused, and the variable keeps
  // its earlier 42. Base 0 takes the base from the prefix, which makes 0x1f equal 31.
  EXPECT_EQ(Jvx::StringToUInt(CStringA("42 "), u, 10), 0);
  EXPECT_EQ(u, 42u);
  EXPECT_EQ(Jvx::StringToUInt(CStringA("4294967295"), u, 10), 1);
  EXPECT_EQ(u, 4294967295u);
  EXPECT_EQ(Jvx::StringToUInt(CStringA("4294967296"), u, 10), 0);  // out of the 32-bit range
  EXPECT_EQ(Jvx::StringToUInt(CStringW(u"ff"), u, 16), 1);
  EXPECT_EQ(u, 255u);
  EXPECT_EQ(Jvx::StringToUInt(CStringW(u"0x1f"), u, 0), 1);
  EXPECT_EQ(u, 31u);
  EXPECT_EQ(Jvx::StringToUInt(CStringA(""), u, 10), 0);
  EXPECT_EQ(Jvx::StringToUInt(CStringA("12"), u, 1), 0);
  EXPECT_EQ(Jvx::StringToUInt(CStringA("\xC3\xA9"), u, 10), 0);

  // This parser accepts leading digits followed by other text, so 123abc gives 123. Without
  // digits, or one past the 64-bit maximum, it fails and leaves 77 in place.
  uint64_t u64 = 77;
  EXPECT_EQ(Jvx::StringToUInt64(CStringA("123abc"), u64), 1);
  EXPECT_EQ(u64, 123u);
  u64 = 77;
  EXPECT_EQ(Jvx::StringToUInt64(CStringA("abc"), u64), 0);
  EXPECT_EQ(u64, 77u);
  EXPECT_EQ(Jvx::StringToUInt64(CStringW(u"18446744073709551616"), u64), 0);
  EXPECT_EQ(u64, 77u);
  EXPECT_EQ(Jvx::StringToUInt64(CStringW(u"18446744073709551615"), u64), 1);
  EXPECT_EQ(u64, UINT64_MAX);
}

TEST(TextNumber, StringToBoolIsExact) {
  int v = 7;
  EXPECT_EQ(Jvx::StringToBool(CStringA("true"), v), 1);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(Jvx::StringToBool(CStringW(u"false"), v), 1);
  EXPECT_EQ(v, 0);
  for (const char16_t* t : {u"True", u"1", u"yes", u" true", u""}) {
    // Presetting 7 shows that a refused text leaves the variable alone; case, blanks and other
    // spellings all count as refused.
    v = 7;
    EXPECT_EQ(Jvx::StringToBool(CStringW(t), v), 0);
    EXPECT_EQ(v, 7);
  }
}

TEST(TextNumber, HexText) {
  const unsigned char bytes[] = {0x0A, 0xFF};
  EXPECT_EQ(Jvx::BytesToHexString(bytes, 2).GetCData(), "0AFF");
  EXPECT_TRUE(Jvx::BytesToHexString(nullptr, 2).IsEmpty());
  CStringA hex;
  Jvx::StringToHex(CStringA(std::string("\x0A\xFF", 2)), hex);
  EXPECT_EQ(hex.GetCData(), "0aff");
  // The old contents show that the output is replaced, not appended to. An odd length leaves it
  // empty, while a bad pair keeps the bytes decoded before it, so 12zz leaves 0x12.
  std::vector<unsigned char> out{1, 2, 3};
  EXPECT_TRUE(Jvx::HexStringToBytes(CStringA("0aFF"), &out));
  EXPECT_EQ(out, (std::vector<unsigned char>{0x0A, 0xFF}));
  EXPECT_FALSE(Jvx::HexStringToBytes(CStringA("abc"), &out));
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(Jvx::HexStringToBytes(CStringA("12zz"), &out));
  EXPECT_EQ(out, (std::vector<unsigned char>{0x12}));
  EXPECT_FALSE(Jvx::HexStringToBytes(CStringA("00"), nullptr));
}

TEST(TextNumber, ScanDouble) {
  const char* t = "  -12.5e1x";
  double v = 0;
  // Two blanks and the seven characters of -12.5e1 are consumed, so the scan stops at index 9, on
  // the x.
  EXPECT_EQ(jvx_str_tod(t, nullptr, v), t + 9);
  EXPECT_EQ(v, -125.0);
  const char* dots = "1.2.3";
  EXPECT_EQ(jvx_str_tod(dots, nullptr, v), dots + 3);
  EXPECT_DOUBLE_EQ(v, 1.2);
  // With no digits the start is returned and the variable stays as it was. An e after digits is
  // consumed even without an exponent, so 1e ends at index 2 with the value 1.
  const char* e5 = "e5";
  v = 9;
  EXPECT_EQ(jvx_str_tod(e5, nullptr, v), e5);
  EXPECT_EQ(v, 9.0);
  const char* e = "1e";
  EXPECT_EQ(jvx_str_tod(e, nullptr, v), e + 2);
  EXPECT_EQ(v, 1.0);
  const char16_t* bounded = u"3.75123";
  // The end stops the scan after 3.75, although more digits follow.
  EXPECT_EQ(jvx_str_tod(bounded, bounded + 4, v), bounded + 4);
  EXPECT_DOUBLE_EQ(v, 3.75);
  // Out of range: overflow goes to infinity with the text's sign, underflow to zero.
  jvx_str_tod("-1e400", nullptr, v);
  EXPECT_TRUE(std::isinf(v) && v < 0);
  jvx_str_tod("1e-400", nullptr, v);
  EXPECT_EQ(v, 0.0);
  // A zero stays zero however large its exponent is.
  jvx_str_tod("0e99999", nullptr, v);
  EXPECT_EQ(v, 0.0);
  EXPECT_EQ(jvx_str_tod(static_cast<const char*>(nullptr), nullptr, v), nullptr);
}

// When ok is false, value and stop are ignored: the test then expects the variable unchanged and
// the start returned.
struct TolCase {
  const char* name;
  const char* text;
  int base;
  bool ok;
  int32_t value;
  size_t stop;  // index of the returned position when ok
};
std::ostream& operator<<(std::ostream& os, const TolCase& c) {
  return os << c.name;
}

class TextScanLong : public ::testing::TestWithParam<TolCase> {};

TEST_P(TextScanLong, BothWidthsAndToLong) {
  const TolCase& c = GetParam();
  int32_t v = -99;
  const char* end = jvx_str_tol(c.text, nullptr, v, c.base);
  if (c.ok) {
    EXPECT_EQ(v, c.value);
    EXPECT_EQ(static_cast<size_t>(end - c.text), c.stop);
  } else {
    EXPECT_EQ(v, -99);
    EXPECT_EQ(end, c.text);
  }
  const std::string t(c.text);
  const CStringW w(std::u16string(t.begin(), t.end()));
  // ToLong goes through the same cases, with -99 as the default that stands for a failed scan.
  EXPECT_EQ(w.ToLong(-99, c.base), c.ok ? c.value : -99);
  EXPECT_EQ(CStringA(c.text).ToLong(-99, c.base), c.ok ? c.value : -99);
}

// Base 0 reads 012 as octal 10. A 0x prefix is skipped even in base 10, so 0x1A gives 1 and stops
// at the A, index 3. In base 36, Zz is 35 * 36 + 35 = 1295. Magnitudes above 2147483647 are
// refused with either sign.
INSTANTIATE_TEST_SUITE_P(
    Cases,
    TextScanLong,
    ::testing::Values(TolCase{"hex_base0", "0x1A", 0, true, 26, 4},
                      TolCase{"hex_upper_base0", "0x1F", 0, true, 31, 4},
                      TolCase{"hex_prefix_base10", "0x1A", 10, true, 1, 3},
                      TolCase{"prefix_skipped_base10", "0x12", 10, true, 12, 4},
                      TolCase{"octal", "012", 0, true, 10, 3},
                      TolCase{"octal_17", "017", 0, true, 15, 3},
                      TolCase{"negative", "-42", 10, true, -42, 3},
                      TolCase{"min_plus_one", "-2147483647", 10, true, -2147483647, 11},
                      TolCase{"too_big", "2147483648", 10, false, 0, 0},
                      TolCase{"too_small", "-2147483648", 10, false, 0, 0},
                      TolCase{"letters", "abc", 10, false, 0, 0},
                      TolCase{"blanks_then_digits", " \t\r\n12abc", 10, true, 12, 6},
                      TolCase{"base36", "Zz", 36, true, 1295, 2},
                      TolCase{"base1", "12", 1, false, 0, 0},
                      TolCase{"base37", "12", 37, false, 0, 0},
                      TolCase{"empty", "", 10, false, 0, 0}),
    jvxtest::CaseName());

TEST(TextNumber, BoundedScanLongAndNumberMembers) {
  const char* t = "0x";
  int32_t v = 5;
  EXPECT_EQ(jvx_str_tol(t, t + 2, v, 0), t + 1);  // no position after "0x": the 0 is the number
  EXPECT_EQ(v, 0);
  const char* digits = "12345";
  // The end after two digits limits the number to 12, with no terminator there.
  EXPECT_EQ(jvx_str_tol(digits, digits + 2, v, 10), digits + 2);
  EXPECT_EQ(v, 12);
  EXPECT_EQ(CStringA("12abc").ToUInt(7, 10), 7u);
  EXPECT_EQ(CStringA("4294967295").ToUInt(7, 10), 4294967295u);
  EXPECT_EQ(CStringA("4294967296").ToUInt(7, 10), 7u);
  EXPECT_EQ(CStringW(u"ff").ToUInt(7, 16), 255u);
  EXPECT_DOUBLE_EQ(CStringW(u" 2.5kg").ToDouble(-1), 2.5);
  EXPECT_EQ(CStringA("kg").ToDouble(-1), -1.0);
}
