// Integers and fixed-point numbers that the engine writes without snprintf, beside what
// snprintf writes for the same conversion, in both widths.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "jvxkit/JvxString.h"

namespace {

std::u16string Widened(const char* s) {
  std::u16string w;
  for (; *s; ++s) {
    w.push_back(static_cast<unsigned char>(*s));
  }
  return w;
}

// The wide and the narrow engine with one format and argument, each beside snprintf's text.
template <typename V>
void ExpectLikeSnprintf(const char* cFormat, const char* ourFormat, V value) {
  char expected[512];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  std::snprintf(expected, sizeof expected, cFormat, value);
#pragma GCC diagnostic pop
  Jvx::CStringA narrow;
  narrow.Format(ourFormat, value);
  EXPECT_EQ(narrow.GetCData(), expected) << ourFormat;
  const std::u16string wideFormat = Widened(ourFormat);
  Jvx::CStringW wide;
  wide.Format(wideFormat.c_str(), value);
  EXPECT_EQ(wide.GetCData(), Widened(expected)) << ourFormat;
}

void ExpectFixedLikeSnprintf(double v, int precision) {
  char expected[512];
  std::snprintf(expected, sizeof expected, "%.*f", precision, v);
  Jvx::CStringA narrow;
  narrow.Format("%.*f", precision, v);
  EXPECT_EQ(narrow.GetCData(), expected) << precision;
  Jvx::CStringW wide;
  wide.Format(u"%.*f", precision, v);
  EXPECT_EQ(wide.GetCData(), Widened(expected)) << precision;
}

}  // namespace

TEST(StringFormatDigits, IntegersOfEverySizeAndBase) {
  const int64_t values[] = {0,         1,         -1,           7,
                            9,         10,        -10,          255,
                            4096,      INT32_MAX, INT32_MIN,    int64_t(UINT32_MAX),
                            INT64_MAX, INT64_MIN, -8123456789LL};
  for (const int64_t v : values) {
    SCOPED_TRACE(v);
    ExpectLikeSnprintf("%d", "%d", static_cast<int>(v));
    ExpectLikeSnprintf("%i", "%i", static_cast<int>(v));
    ExpectLikeSnprintf("%d", "%ld", static_cast<int32_t>(v));
    ExpectLikeSnprintf("%lld", "%I64d", static_cast<long long>(v));
    ExpectLikeSnprintf("%lld", "%lld", static_cast<long long>(v));
    // As wide as a pointer: the C library's %td and %zu read the same width.
    ExpectLikeSnprintf("%td", "%zd", static_cast<ptrdiff_t>(v));
    ExpectLikeSnprintf("%td", "%Id", static_cast<ptrdiff_t>(v));
    ExpectLikeSnprintf("%zu", "%Iu", static_cast<size_t>(v));
    ExpectLikeSnprintf("%zx", "%tx", static_cast<size_t>(v));
    ExpectLikeSnprintf("%hd", "%hd", static_cast<int>(v));
    ExpectLikeSnprintf("%hhd", "%hhd", static_cast<int>(v));
    for (const char* conv : {"u", "x", "X", "o"}) {
      const std::string c = conv;
      ExpectLikeSnprintf(("%" + c).c_str(), ("%" + c).c_str(), static_cast<unsigned>(v));
      ExpectLikeSnprintf(("%ll" + c).c_str(), ("%I64" + c).c_str(),
                         static_cast<unsigned long long>(v));
      ExpectLikeSnprintf(("%h" + c).c_str(), ("%h" + c).c_str(), static_cast<unsigned>(v));
      ExpectLikeSnprintf(("%hh" + c).c_str(), ("%hh" + c).c_str(), static_cast<unsigned>(v));
      // With a flag, a width or a precision the conversion is still snprintf's.
      ExpectLikeSnprintf(("%#" + c).c_str(), ("%#" + c).c_str(), static_cast<unsigned>(v));
      ExpectLikeSnprintf(("%08.3" + c).c_str(), ("%08.3" + c).c_str(), static_cast<unsigned>(v));
    }
    ExpectLikeSnprintf("%+d", "%+d", static_cast<int>(v));
    ExpectLikeSnprintf("%-6lld|", "%-6I64d|", static_cast<long long>(v));
    ExpectLikeSnprintf("%.0d", "%.0d", static_cast<int>(v));
  }
}

TEST(StringFormatDigits, RandomIntegers) {
  std::mt19937_64 rng(42);
  for (int i = 0; i < 2000; ++i) {
    const uint64_t bits = rng() >> (rng() % 64);
    ExpectLikeSnprintf("%lld", "%I64d", static_cast<long long>(bits));
    ExpectLikeSnprintf("%lld", "%I64d", -static_cast<long long>(bits >> 1));
    ExpectLikeSnprintf("%llx", "%I64x", static_cast<unsigned long long>(bits));
    ExpectLikeSnprintf("%d", "%d", static_cast<int>(bits));
    ExpectLikeSnprintf("%u", "%u", static_cast<unsigned>(bits));
  }
}

TEST(StringFormatDigits, FixedPointRoundsAsTheCLibrary) {
  // Halfway cases of the binary value, both ways of rounding, and the far ends of the range.
  const double values[] = {0.0,     -0.0,    0.25,  0.125,  0.375,   2.5,          -2.5,
                           1.005,   0.0005,  0.045, 1e-7,   9.9995,  99.995,       123456.789,
                           1e15,    1e22,    1e23,  -1e300, DBL_MAX, DBL_MIN,      DBL_TRUE_MIN,
                           1.0 / 3, 2.0 / 3, 0.1,   -0.1,   5e-324,  8123456789.25};
  for (const double v : values) {
    for (int precision = -1; precision <= 45; ++precision) {
      ExpectFixedLikeSnprintf(v, precision);
    }
    ExpectLikeSnprintf("%f", "%f", v);
    ExpectLikeSnprintf("%F", "%F", v);
    ExpectLikeSnprintf("%.3f", "%.3f", v);
    ExpectLikeSnprintf("%8.2f", "%8.2f", v);
    ExpectLikeSnprintf("%+.1f", "%+.1f", v);
    ExpectLikeSnprintf("%#.0f", "%#.0f", v);
  }
  for (const double v : {HUGE_VAL, -HUGE_VAL, std::nan(""), -std::nan("")}) {
    ExpectLikeSnprintf("%f", "%f", v);
    ExpectLikeSnprintf("%.3F", "%.3F", v);
  }
}

TEST(StringFormatDigits, RandomFixedPoint) {
  std::mt19937_64 rng(7);
  for (int i = 0; i < 3000; ++i) {
    double v;
    const uint64_t bits = rng();
    std::memcpy(&v, &bits, sizeof v);
    if (!std::isfinite(v) || std::fabs(v) > 1e30) {
      v = static_cast<double>(static_cast<int64_t>(bits)) / 1024.0;  // keep the lines short
    }
    ExpectFixedLikeSnprintf(v, static_cast<int>(rng() % 20));
  }
}

// The engine's buffer is the thread's own and kept between lines: a very long line, a text of
// the other width and the string's own text as an argument leave every line whole.
TEST(StringFormatDigits, BufferOfTheThreadIsReusedSafely) {
  Jvx::CStringW first;
  first.Format(u"%s-%d", u"abc", 1);
  const std::u16string big(70000, u'x');
  Jvx::CStringW second;
  second.Format(u"%s%d", big.c_str(), 2);
  Jvx::CStringW third;
  third.Format(u"%S|%d", "narrow", 3);
  EXPECT_EQ(first.GetCData(), u"abc-1");
  EXPECT_EQ(second.GetCData(), big + u"2");
  EXPECT_EQ(third.GetCData(), u"narrow|3");
  third.Format(u"%s!%s", third.c_str(), first.c_str());  // its own text as an argument
  EXPECT_EQ(third.GetCData(), u"narrow|3!abc-1");
}
