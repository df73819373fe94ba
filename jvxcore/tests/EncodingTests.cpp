/*
 * Pins the base64 and URL-escape functions by exact output: known texts, refused inputs and round
 * trips over the whole byte range. The base64 decoder returns a buffer the caller must release and
 * reports its size through a reference, so narrow-text cases go through DecodeA, which copies the
 * bytes and releases the buffer. The URL functions fill a caller's buffer and report differently:
 * encoding gives 1 or 0, decoding gives the count of bytes written or -1.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "jvxkit/JvxEncoding.h"

namespace {

const unsigned char* Bytes(const char* s) {
  return reinterpret_cast<const unsigned char*>(s);
}

// A refused text and an empty result both come back as an empty string, so ok tells them apart.
// length goes straight to the decoder, which lets a caller see whether it was written.
std::string DecodeA(const std::string& text, uint32_t& length, bool& ok) {
  unsigned char* buf = Jvx::base64DecodeA(Jvx::CStringA(text.c_str(), text.size()), length);
  ok = buf != nullptr;
  // The explicit length keeps decoded NUL bytes, which a plain C-string copy would stop at.
  std::string out = ok ? std::string(reinterpret_cast<char*>(buf), length) : std::string();
  Jvx::base64FreeDecodeBuffer(buf);
  EXPECT_EQ(buf, nullptr);
  return out;
}

}  // namespace

TEST(Base64, EncodesBothWidthsAlike) {
  struct {
    const char* in;
    const char* out;
  } cases[] = {{"Man", "TWFu"}, {"Ma", "TWE="}, {"M", "TQ=="}, {"hello world", "aGVsbG8gd29ybGQ="}};
  for (const auto& c : cases) {
    const auto n = static_cast<uint32_t>(std::strlen(c.in));
    EXPECT_EQ(Jvx::base64EncodeA(Bytes(c.in), n), c.out);
    const std::string out(c.out);
    EXPECT_EQ(Jvx::base64Encode(Bytes(c.in), n),
              Jvx::CStringW(std::u16string(out.begin(), out.end())));
    EXPECT_EQ(Jvx::base64EncodeW(Bytes(c.in), n), Jvx::base64Encode(Bytes(c.in), n));
  }
  EXPECT_TRUE(Jvx::base64EncodeA(Bytes("x"), 0).IsEmpty());
  EXPECT_TRUE(Jvx::base64EncodeA(nullptr, 5).IsEmpty());
  // The 24 bits of FF 00 FE split into 63, 48, 3 and 62, giving "/wD+". This reaches the last two
  // characters of the alphabet and shows that a zero byte is data.
  const unsigned char all[3] = {0xFF, 0x00, 0xFE};
  EXPECT_EQ(Jvx::base64EncodeA(all, 3), "/wD+");
}

TEST(Base64, DecodesAndRefusesWhatIsNotBase64) {
  uint32_t length = 77;
  bool ok = false;
  EXPECT_EQ(DecodeA("TWE=", length, ok), "Ma");
  EXPECT_TRUE(ok);
  EXPECT_EQ(length, 2u);
  EXPECT_EQ(DecodeA("TWFu", length, ok), "Man");
  EXPECT_EQ(DecodeA("TQ==", length, ok), "M");
  EXPECT_EQ(DecodeA("", length, ok), "");
  EXPECT_TRUE(ok);  // a zero-length buffer, still freed
  EXPECT_EQ(length, 0u);

  // The first text fails on its length of 5. The others have a length divisible by 4, so they must
  // be refused for a character outside the alphabet or for misplaced padding.
  const char* bad[] = {"TWFuT", "TW\nu", "TW u", "T=Fu", "=WFu", "TWFu=AAA", "TW=u", "TW-u"};
  for (const char* text : bad) {
    DecodeA(text, length, ok);
    EXPECT_FALSE(ok) << text;
  }
  // The length is not touched when the text's length is wrong.
  length = 9;
  DecodeA("abc", length, ok);
  EXPECT_EQ(length, 9u);

  // A UTF-16 unit above 0x7F whose low byte is a base64 character is not base64.
  uint32_t wl = 0;
  unsigned char* w = Jvx::base64Decode(Jvx::CStringW(u"TW\u0146u"), wl);  // low byte 'F'
  EXPECT_EQ(w, nullptr);
  w = Jvx::base64DecodeW(Jvx::CStringW(u"TWFu"), wl);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(w), wl), "Man");
  Jvx::base64FreeDecodeBuffer(w);
  unsigned char* none = nullptr;
  Jvx::base64FreeDecodeBuffer(none);
  EXPECT_EQ(none, nullptr);
}

TEST(Base64, RoundTripsEveryByteValueAndLength) {
  std::string bytes;
  for (int i = 0; i < 300; ++i) {
    // The cast keeps the low 8 bits. As 7 is odd, 256 steps in a row give 256 different bytes.
    bytes += static_cast<char>(i * 7);
  }
  // 37 leaves 1 when divided by 3, so successive lengths cycle through the three padding forms.
  for (size_t n = 0; n <= bytes.size(); n += 37) {
    const auto text = Jvx::base64EncodeA(Bytes(bytes.c_str()), static_cast<uint32_t>(n));
    uint32_t len = 0;
    bool ok = false;
    EXPECT_EQ(DecodeA(text.GetCData(), len, ok), bytes.substr(0, n));
    EXPECT_TRUE(ok);
  }
}

TEST(UrlEncoding, EncodesIntoSizedBuffers) {
  char out[64];
  const char text[] = "a b&e/d~";
  EXPECT_EQ(jvx_urlenc(text, out, sizeof out, 8), 1);
  EXPECT_STREQ(out, "a+b%26e%2fd%7e");
  EXPECT_EQ(jvx_urlenc("\xc3\xa9", out, sizeof out, 2), 1);
  EXPECT_STREQ(out, "%c3%a9");
  EXPECT_EQ(jvx_urlenc("a\0b", out, sizeof out, 3), 1);  // a NUL inside the count is a byte
  EXPECT_STREQ(out, "a%00b");
  EXPECT_EQ(jvx_urlenc("abc", out, sizeof out, 0), 1);
  EXPECT_STREQ(out, "");
  // Three times the source plus one always fits; one byte less does not.
  char exact[10];
  EXPECT_EQ(jvx_urlenc("///", exact, 10, 3), 1);
  EXPECT_STREQ(exact, "%2f%2f%2f");
  // A result that does not fit leaves an empty string, not a cut-off one.
  EXPECT_EQ(jvx_urlenc("///", exact, 9, 3), 0);
  EXPECT_STREQ(exact, "");
}

TEST(UrlEncoding, DecodesAndSkipsBadEscapes) {
  struct {
    const char* in;
    const char* out;
    int units;
  } cases[] = {
      {"a+b%26e", "a b&e", 5}, {"%4A%4a", "JJ", 2}, {"a%zzb", "ab", 3},        {"ab%", "ab", 2},
      {"ab%4", "ab", 2},       {"", "", 0},         {"%c3%a9", "\xc3\xa9", 2},
  };
  // A malformed escape is dropped whole, so "a%zzb" loses three characters, and an escape cut
  // short by the end of the text is dropped too.
  for (const auto& c : cases) {
    char out[32];
    EXPECT_EQ(jvx_urldec(c.in, out, sizeof out), c.units) << c.in;
    EXPECT_STREQ(out, c.out) << c.in;
  }
  // Three characters need four bytes with the terminator.
  char small[3];
  EXPECT_EQ(jvx_urldec("abc", small, sizeof small), -1);
  EXPECT_STREQ(small, "");
  char fits[4];
  EXPECT_EQ(jvx_urldec("abc", fits, sizeof fits), 3);
}

TEST(UrlEncoding, RoundTripsAllBytes) {
  std::string bytes;
  for (int i = 0; i < 256; ++i) {
    bytes += static_cast<char>(i);
  }
  std::string enc(3 * bytes.size() + 1, '\0');
  ASSERT_EQ(jvx_urlenc(bytes.data(), enc.data(), enc.size(), bytes.size()), 1);
  std::string dec(enc.size(), '\0');
  EXPECT_EQ(jvx_urldec(enc.c_str(), dec.data(), dec.size()), 256);
  EXPECT_EQ(dec.substr(0, 256), bytes);  // "%00" gives a NUL byte inside the output
}
