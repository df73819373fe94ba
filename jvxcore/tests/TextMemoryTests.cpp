/*
 * Checks the bounded memory compare and fill, which report refusals through their return code: 400
 * for a null pointer, 402 for unsuitable compare lengths and 403 for a size over the limit.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "jvxkit/JvxMemory.h"

using Jvx::jvx_memcmp_s;
using Jvx::jvx_memset_s;

TEST(TextMemory, CompareSecondAsPrefixOfFirst) {
  const unsigned char a[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  const unsigned char b[4] = {1, 2, 3, 4};
  int r = 99;
  EXPECT_EQ(jvx_memcmp_s(b, 4, b, 4, &r), 0);
  EXPECT_EQ(r, 0);
  r = 99;
  // Only the first 4 bytes of a are compared, so its longer tail does not matter.
  EXPECT_EQ(jvx_memcmp_s(a, 8, b, 4, &r), 0);
  EXPECT_EQ(r, 0);
  const unsigned char hi[1] = {0x80};
  const unsigned char lo[1] = {0x7F};
  EXPECT_EQ(jvx_memcmp_s(hi, 1, lo, 1, &r), 0);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(jvx_memcmp_s(lo, 1, hi, 1, &r), 0);
  EXPECT_EQ(r, -1);
}

TEST(TextMemory, CompareRefusals) {
  const char buf[4] = {};
  // The output must still be 7 at the end, as refusals leave it alone.
  int r = 7;
  EXPECT_EQ(jvx_memcmp_s(buf, 3, buf, 4, &r), 402);
  EXPECT_EQ(jvx_memcmp_s(buf, 0, buf, 0, &r), 402);
  EXPECT_EQ(jvx_memcmp_s(nullptr, 4, buf, 4, &r), 400);
  EXPECT_EQ(jvx_memcmp_s(buf, 4, buf, 4, nullptr), 400);
  // Over the limit: refused before any byte is read (the buffer is far smaller).
  EXPECT_EQ(jvx_memcmp_s(buf, Jvx::JVX_MEM_LIMIT + 1, buf, 4, &r), 403);
  EXPECT_EQ(r, 7);
}

TEST(TextMemory, FillCodes) {
  unsigned char buf[10];
  std::memset(buf, 0xAA, sizeof buf);
  // Code 406 reports the count of 20 as too large, yet all 10 bytes are filled; 0x155 is reduced
  // to 0x55.
  EXPECT_EQ(jvx_memset_s(buf, 10, 0x155, 20), 406);  // low byte only, whole buffer
  for (unsigned char c : buf) {
    EXPECT_EQ(c, 0x55);
  }
  EXPECT_EQ(jvx_memset_s(buf, 10, 0, 3), 0);
  EXPECT_EQ(buf[2], 0);
  EXPECT_EQ(buf[3], 0x55);
  EXPECT_EQ(jvx_memset_s(nullptr, 10, 0, 0), 0);
  EXPECT_EQ(jvx_memset_s(nullptr, 10, 0, 5), 400);
  EXPECT_EQ(jvx_memset_s(buf, Jvx::JVX_MEM_LIMIT + 1, 0, 1), 403);
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(buf[5], 0x55);
}
