#pragma once
// Helpers shared by the string class's sources (never exported).

#include <stdexcept>
#include <string>

namespace Jvx::detail {

[[noreturn]] inline void ThrowBadPosition() {
  throw std::out_of_range("invalid string position");
}

[[noreturn]] inline void ThrowTooLong() {
  throw std::length_error("string too long");
}

template <typename T>
inline size_t TextLength(const T* s) {
  return s ? std::char_traits<T>::length(s) : 0;
}

// A new length a caller asks for must fit what the standard string can hold.
template <typename S>
inline void CheckLength(const S& s, size_t n) {
  if (n > s.max_size()) {
    ThrowTooLong();
  }
}

template <typename S>
inline void CheckGrowth(const S& s, size_t add) {
  if (add > s.max_size() - s.size()) {
    ThrowTooLong();
  }
}

template <typename T>
inline bool IsBlank(T ch) {
  return ch == T(' ') || ch == T('\t') || ch == T('\n') || ch == T('\r');
}

template <typename T>
inline T AsciiLower(T ch) {
  return (ch >= T('A') && ch <= T('Z')) ? T(ch + ('a' - 'A')) : ch;
}

template <typename T>
inline T AsciiUpper(T ch) {
  return (ch >= T('a') && ch <= T('z')) ? T(ch - ('a' - 'A')) : ch;
}

// Units compared as unsigned numbers.
template <typename T>
inline unsigned Unit(T ch) {
  return static_cast<std::make_unsigned_t<T>>(ch);
}

}  // namespace Jvx::detail
