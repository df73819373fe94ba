/*
 * Checks how a GUID object gives its text, how it compares and how text and bytes convert into
 * each other. Objects come from the generator, from given texts, or from a generator replaced by a
 * failing one, which leads to the time-based substitute. The generator is a process-wide pointer,
 * so the last test puts the saved one back before the first assertion that could end it early.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>

#include "StringTestUtil.h"
#include "jvxkit/JvxGUID.h"
#include "jvxkit/JvxTime.h"
#include "text/GuidInternal.h"

typedef Jvx::CStringT<char16_t> WText;

using jvxtest::Ascii;

TEST(JvxGUID, MadeGuidsHaveBothForms) {
  Jvx::JvxGUID a, b;
  const std::string braced = Ascii(a.GetStr(0));
  ASSERT_EQ(braced.size(), 38u);
  EXPECT_EQ(braced.front(), '{');
  EXPECT_EQ(braced.back(), '}');
  // Position 0 is the opening brace, so the 36 characters from position 1 are the text between the
  // braces.
  EXPECT_EQ(Ascii(a.GetStr(1)), braced.substr(1, 36));
  EXPECT_EQ(braced.find_first_of("abcdef"), std::string::npos);  // upper case
  // Both forms: the constant one and the one for a non-constant object.
  EXPECT_EQ(std::as_const(a).operator==(b), 0);
  EXPECT_EQ(a.operator==(b), 0);
  EXPECT_EQ(a.operator==(a), 1);
  EXPECT_EQ(std::as_const(a).operator==(a), 1);
}

TEST(JvxGUID, GivenTextsAndBytes) {
  Jvx::JvxGUID abc(WText(u"abc"));
  EXPECT_EQ(Ascii(abc.GetStr(0)), "abc");
  EXPECT_EQ(Ascii(abc.GetStr(1)), "abc");
  unsigned char buf[16];
  uint32_t size = 16;
  EXPECT_EQ(abc.GetByte(buf, size), 0);

  Jvx::JvxGUID naked(WText(u"00112233-4455-6677-8899-aabbccddeeff"));
  Jvx::JvxGUID braced(WText(u"{00112233-4455-6677-8899-AABBCCDDEEFF}"));
  // Both texts convert to the same 16 bytes below, yet they compare as different: equality does
  // not look through braces and letter case.
  EXPECT_EQ(std::as_const(naked).operator==(braced), 0);
  unsigned char b1[16], b2[16];
  uint32_t s1 = 16, s2 = 16;
  ASSERT_EQ(naked.GetByte(b1, s1), 1);
  ASSERT_EQ(braced.GetByte(b2, s2), 1);
  EXPECT_EQ(std::memcmp(b1, b2, 16), 0);
  const unsigned char expected[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                      0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
  EXPECT_EQ(std::memcmp(b1, expected, 16), 0);  // text order
  uint32_t small = 15;
  EXPECT_EQ(braced.GetByte(b1, small), 0);
  EXPECT_EQ(small, 15u);

  for (int braceless : {0, 1}) {
    unsigned char copy[16];
    std::memcpy(copy, expected, 16);
    WText out;
    EXPECT_EQ(naked.ByteToString(copy, 16, out, braceless), 1);
    EXPECT_EQ(Ascii(out), "00112233-4455-6677-8899-AABBCCDDEEFF");
  }
  WText out;
  EXPECT_EQ(naked.ByteToString(nullptr, 16, out, 0), 0);
}

TEST(JvxGUID, FailedGenerationGivesTimeSubstitute) {
  const Jvx::JvxCreateGuidFn saved = Jvx::g_pfnJvxCreateGuid;
  Jvx::g_pfnJvxCreateGuid = [](GUID*) -> HRESULT { return E_FAIL; };
  const std::string before = std::to_string(Jvx::Time::Now().ToTimeT());
  Jvx::JvxGUID g;
  unsigned char early[16];
  uint32_t earlySize = 16;
  EXPECT_EQ(g.GetByte(early, earlySize), 0);  // no text until GetStr makes the substitute
  const std::string text = Ascii(g.GetStr(0));
  Jvx::g_pfnJvxCreateGuid = saved;
  ASSERT_EQ(text.size(), 36u);
  EXPECT_EQ(text.substr(0, 9), "99999999-");
  EXPECT_EQ(text.substr(23), "-000000000000");
  // The groups at 9, 14 and 19 skip the dashes and join to 12 digits: ten of time, then "11". Two
  // ten-digit texts order as strings just as their numbers do, which the comparison with "before"
  // relies on.
  const std::string digits = text.substr(9, 4) + text.substr(14, 4) + text.substr(19, 4);
  EXPECT_EQ(digits.substr(10), "11");
  EXPECT_GE(digits.substr(0, 10), before);
  unsigned char buf[16];
  uint32_t size = 16;
  EXPECT_EQ(g.GetByte(buf, size), 1);  // the substitute is GUID-shaped text
}
