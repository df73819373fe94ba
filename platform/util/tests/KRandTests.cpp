#include "util/krand.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

// Chi-square of counts against a uniform spread.
double ChiSquare(const std::vector<long>& counts, long total) {
  const double expected = static_cast<double>(total) / static_cast<double>(counts.size());
  double chi = 0;
  for (long c : counts) {
    chi += (c - expected) * (c - expected) / expected;
  }
  return chi;
}

// 9 degrees of freedom: a fair source exceeds 43.0 with probability below one in a million.
constexpr double kChiSquare9Df = 43.0;

TEST(KRand, BelowTenIsUniform) {
  constexpr long kDraws = 100000;
  std::vector<long> counts(10);
  for (long i = 0; i < kDraws; ++i) {
    const uint32_t v = k_rand_below(10);
    ASSERT_LT(v, 10u);
    ++counts[v];
  }
  EXPECT_LT(ChiSquare(counts, kDraws), kChiSquare9Df);
}

TEST(KRand, ModuloOfKRandIsUniformToo) {
  // The passcode generator takes k_rand() modulo the alphabet size.
  constexpr long kDraws = 100000;
  std::vector<long> counts(10);
  bool bHighBit = false;
  for (long i = 0; i < kDraws; ++i) {
    const int v = k_rand();
    ASSERT_GE(v, 0);
    bHighBit = bHighBit || v >= (1 << 30);
    ++counts[static_cast<size_t>(v % 10)];
  }
  EXPECT_TRUE(bHighBit);
  EXPECT_LT(ChiSquare(counts, kDraws), kChiSquare9Df);
}

struct Script {
  std::vector<uint32_t> values;
  size_t next = 0;
};

uint32_t Scripted(void* p) {
  auto* s = static_cast<Script*>(p);
  return s->values.at(s->next++);
}

TEST(KRand, RejectsTheDrawsThatWouldBiasTheResult) {
  // 2^31 = 3 * 715827882 + 2: the two top values must be drawn again.
  Script s{{0x7FFFFFFF, 0x7FFFFFFE, 0x7FFFFFFD}};
  EXPECT_EQ(kutil::detail::BelowFrom(3, &Scripted, &s), 0x7FFFFFFDu % 3);
  EXPECT_EQ(s.next, 3u);

  // A power of two divides the range: nothing is rejected.
  Script p{{0x7FFFFFFF}};
  EXPECT_EQ(kutil::detail::BelowFrom(8, &Scripted, &p), 7u);

  // Above 2^31 two draws are combined.
  Script w{{1, 5}};
  EXPECT_EQ(kutil::detail::BelowFrom(0xFFFFFFFFu, &Scripted, &w), ((1ull << 31) | 5) % 0xFFFFFFFFu);
}

TEST(KRand, DegenerateRanges) {
  EXPECT_EQ(k_rand_below(0), 0u);
  EXPECT_EQ(k_rand_below(1), 0u);
  for (int i = 0; i < 1000; ++i) {
    ASSERT_LT(k_rand_below(0x80000001u), 0x80000001u);
  }
}

}  // namespace
