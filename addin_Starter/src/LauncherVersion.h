#pragma once
// Versions as the update description and the package names write them: dot-separated numbers of
// which the first three count.

#include <cstdint>

#include "jvxkit/JvxString.h"

// The first three parts' leading digits; a missing part, or one without leading digits, is 0. A
// number too large for 32 bits stays at the largest value rather than wrapping to a small one.
void ParseVersion(const Jvx::CStringT<char16_t>& strVersion,
                  uint32_t& nMajor,
                  uint32_t& nMinor,
                  uint32_t& nBuild);

// 1 when a is newer than b, -1 when older, 0 when the first three numbers are equal.
int CompareVersion(const Jvx::CStringT<char16_t>& strA, const Jvx::CStringT<char16_t>& strB);
