#pragma once
// Helpers for the string tests: ASCII text in either width, so one typed test covers both.

#include <gtest/gtest.h>

#include <string>

#include "jvxkit/JvxString.h"

namespace jvxtest {

template <typename T>
std::basic_string<T> Txt(const char* ascii) {
  std::basic_string<T> s;
  for (; *ascii; ++ascii) {
    s.push_back(static_cast<T>(static_cast<unsigned char>(*ascii)));
  }
  return s;
}

template <typename T>
std::basic_string<T> Txt(const char* ascii, size_t n) {
  std::basic_string<T> s;
  for (size_t i = 0; i < n; ++i) {
    s.push_back(static_cast<T>(static_cast<unsigned char>(ascii[i])));
  }
  return s;
}

template <typename T>
std::basic_string<T> Txt(const Jvx::CRangeT<const T*>& r) {
  return r.begin ? std::basic_string<T>(r.begin, r.end) : std::basic_string<T>();
}

// UTF-16 text as ASCII, '?' for every other character: readable in a test's failure message.
inline std::string Ascii(const Jvx::CStringT<char16_t>& s) {
  std::string out;
  for (char16_t c : s.GetCData()) {
    out += c < 0x80 ? static_cast<char>(c) : '?';
  }
  return out;
}

using UnitTypes = ::testing::Types<char, char16_t>;

}  // namespace jvxtest
