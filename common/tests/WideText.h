#pragma once
// UTF-8 and UTF-16 text of the tests, converted as the code under test converts it.
#include <string>

#include "jvxkit/JvxStringConvert.h"

namespace commontest {

using W = Jvx::CStringT<char16_t>;

inline std::string U8(const W& s) {
  return Jvx::CWideToUtf8(s).GetCData();
}

inline W Wide(const std::string& s) {
  return Jvx::CUtf8ToWide(s);
}

}  // namespace commontest
