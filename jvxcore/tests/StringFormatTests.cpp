/*
 * Checks printf-style formatting of Jvx::CStringT, then numbered message inserts and string
 * resources. The wide conversions go through a small variadic helper that returns the formatted
 * string, the others call Format on a string directly, and one test calls the engine function
 * behind a va_list. The message and resource tests run on a fixture derived from
 * jvxtest::PrefixTest; the formatting tests need none.
 */
#include <windows.h>

#include <jvxtest/TempDir.h>

#include <cstdint>
#include <string>

#include "jvxkit/JvxString.h"

namespace {

// Nothing checks the arguments against the format, so each must have the type its conversion
// reads; hence casts such as int32_t(-7) in the calls.
Jvx::CStringW W(const char16_t* fmt, ...) {
  Jvx::CStringW s;
  va_list args;
  va_start(args, fmt);
  s.FormatV(fmt, args);
  va_end(args);
  return s;
}

}  // namespace

TEST(StringFormat, WideConversionsFollowTheWindowsRules) {
  // In a wide format %s reads wide text and %S narrow text; in a narrow format the two swap.
  EXPECT_EQ(W(u"%s and %S", u"wide", "narrow").GetCData(), u"wide and narrow");
  // The prefixes h, l and w fix the width of the argument.
  EXPECT_EQ(W(u"%hs|%ls|%ws", "n", u"w1", u"w2").GetCData(), u"n|w1|w2");
  EXPECT_EQ(W(u"%c%C%lc%hc", u'\u00e9', 'a', u'b', 'c').GetCData(), u"\u00e9abc");
  EXPECT_EQ(W(u"%I64d %lld %I64u", INT64_MIN, int64_t(-2), UINT64_MAX).GetCData(),
            u"-9223372036854775808 -2 18446744073709551615");
  EXPECT_EQ(W(u"%ld %lu %I32d", int32_t(-7), uint32_t(4000000000u), int32_t(9)).GetCData(),
            u"-7 4000000000 9");
  // %I, %z and %t take an argument as wide as a pointer: 64 bits here, 32 in a 32-bit program.
  constexpr bool b64 = sizeof(void*) == 8;
  EXPECT_EQ(W(u"%Iu %zu %Id", SIZE_MAX, size_t(3), intptr_t(-4)).GetCData(),
            b64 ? u"18446744073709551615 3 -4" : u"4294967295 3 -4");
  EXPECT_EQ(W(u"%tx|%td|%zd|%d", SIZE_MAX, ptrdiff_t(-5), ptrdiff_t(6), 7).GetCData(),
            b64 ? u"ffffffffffffffff|-5|6|7" : u"ffffffff|-5|6|7");
  // The text behind the number shows that %Iu consumed exactly one pointer-sized argument.
  EXPECT_EQ(W(u"%Iu|%s", size_t(8), u"after").GetCData(), u"8|after");
  EXPECT_EQ(W(u"%02x|%04X|%#x|%o", 10u, 0xABu, 255u, 8u).GetCData(), u"0a|00AB|0xff|10");
  // A star takes the width from the argument before the value: 4, 7 fills four columns, and 3, 1
  // with the minus flag pads on the right.
  EXPECT_EQ(W(u"[%5s][%-5s][%.2s][%*d][%-*d]", u"ab", u"ab", u"abcdef", 4, 7, 3, 1).GetCData(),
            u"[   ab][ab   ][ab][   7][1  ]");
  EXPECT_EQ(W(u"%5.2f|%e|%g|%+d|% d|%%", 3.14159, 1500.0, 0.5, 5, 6).GetCData(),
            u" 3.14|1.500000e+03|0.5|+5| 6|%");
  // The value is cut to the prefix's size: 70000 - 65536 = 4464 for a short, 300 - 256 = 44 for an
  // unsigned char.
  EXPECT_EQ(W(u"%hd %hhu", 70000, 300).GetCData(), u"4464 44");
  EXPECT_EQ(W(u"%s", static_cast<const char16_t*>(nullptr)).GetCData(), u"(null)");
  // Pointers print as upper-case hex, padded with zeros to the full pointer width and without 0x.
  EXPECT_EQ(W(u"%p", reinterpret_cast<void*>(uintptr_t(0xBEEF))).GetCData(),
            b64 ? u"000000000000BEEF" : u"0000BEEF");
  EXPECT_EQ(W(u"%S", "caf\xE9").GetCData(), u"caf\u00e9");  // narrow text in the ANSI code page
}

TEST(StringFormat, NarrowFormatsTakeNarrowTexts) {
  Jvx::CStringA s;
  s.Format("%s=%S;%d%%", "key", u"\u00e9", 42);
  EXPECT_EQ(s.GetCData(), "key=\xE9;42%");
  s.Format("%ls|%hs|%c|%lc", u"w", "n", 'x', u'y');
  EXPECT_EQ(s.GetCData(), "w|n|x|y");
}

TEST(StringFormat, LengthsAroundTheFirstTrialSize) {
  // The lengths lie just below, on and just above 1024, where a terminator decides whether a text
  // fits a buffer of that size, plus the empty text and one far longer.
  for (size_t n : {size_t(0), size_t(1), size_t(1023), size_t(1024), size_t(1025), size_t(5000)}) {
    const std::u16string text(n, u'x');
    Jvx::CStringW s;
    s.Format(u"%s", text.c_str());
    EXPECT_EQ(s.GetLength(), n);
    EXPECT_EQ(s.GetCData(), text);
    Jvx::CStringA a;
    // The added mark shifts the lengths by one, so 1023 gives exactly 1024 units here.
    a.Format("%s!", std::string(n, 'y').c_str());
    EXPECT_EQ(a.GetLength(), n + 1);
  }
  Jvx::CStringA wide;
  // Here the field width makes the line long, not an argument: 1999 blanks and then the digit.
  wide.Format("%2000d", 1);
  EXPECT_EQ(wide.GetLength(), 2000u);
  EXPECT_EQ(wide.GetAt(1999), '1');
}

TEST(StringFormat, OwnTextAsFormatOrArgument) {
  Jvx::CStringW s(u"%d");
  // The format lies in the string that receives the result, so the old text must stay readable
  // until the new line is complete.
  s.Format(s.c_str(), 5);
  EXPECT_EQ(s.GetCData(), u"5");
  Jvx::CStringW path(u"a folder name long enough to need the heap");
  path.Format(u"%s\\%s", path.c_str(), u"file.txt");
  EXPECT_EQ(path.GetCData(), u"a folder name long enough to need the heap\\file.txt");
}

TEST(StringFormat, InvalidFormatsEndAtOnceWithTheEmptyString) {
  for (const char16_t* bad : {u"%n", u"%k", u"abc %", u"%Z", u"%ll"}) {
    Jvx::CStringW s(u"old");
    int sink = 0;
    // The old text is cleared, not kept. Every format gets a pointer to sink, so a %n that was
    // carried out would have somewhere to write its count.
    s.Format(bad, &sink);
    EXPECT_TRUE(s.IsEmpty()) << std::string(bad, bad + 3).size();
    EXPECT_EQ(sink, 0);
  }
  Jvx::CStringA s("old");
  s.Format(static_cast<const char*>(nullptr));
  EXPECT_TRUE(s.IsEmpty());
}

TEST(StringFormat, VfmtIsTheEngine) {
  // The engine takes a va_list, which only a variadic function can make; the local struct is there
  // to hold one inside the test.
  struct Call {
    static void Run(Jvx::CStringA& out, const char* fmt, ...) {
      va_list args;
      va_start(args, fmt);
      Jvx::_cstring_vfmt(out, fmt, args);
      va_end(args);
    }
  };
  Jvx::CStringA out;
  Call::Run(out, "%s-%03d", "id", 7);
  EXPECT_EQ(out.GetCData(), "id-007");
}

class StringMessage : public jvxtest::PrefixTest {};

TEST_F(StringMessage, InsertsTakeTheArgumentsInOrder) {
  Jvx::CStringW s(u"unchanged");
  const auto n = s.FormatMessageW(u"%2 before %1", u"first", u"second");
  EXPECT_EQ(s.GetCData(), u"second before first");
  EXPECT_EQ(n, s.GetLength());
  // A null format returns 0 and keeps the old text, unlike Format, which empties the string.
  EXPECT_EQ(s.FormatMessageW(static_cast<const char16_t*>(nullptr)), 0u);
  EXPECT_EQ(s.GetCData(), u"second before first");
  Jvx::CStringA a;
  // The printf conversion stands between the exclamation marks; without it the insert would be
  // read as a pointer to text.
  EXPECT_GT(a.FormatMessageW("%1!d! items", 3), 0u);
  EXPECT_EQ(a.GetCData(), "3 items");
}

TEST_F(StringMessage, MissingResourceGivesTheEmptyString) {
  Jvx::CStringW s(u"old");
  s.LoadStringW(nullptr, 12345);
  EXPECT_TRUE(s.IsEmpty());
  Jvx::CStringA a("old");
  a.LoadStringW(nullptr, 12345);
  EXPECT_TRUE(a.IsEmpty());
  char buf[4] = {'x'};
  EXPECT_EQ(Jvx::CStringA::_LoadString(nullptr, 12345, buf, 4), 0);
}
