/*
 * Formats printf-style arguments into char and char16_t strings. Each variadic function opens its
 * argument list, passes it to AppendV or ReplaceV and closes it again. Both helpers format into a
 * temporary through FormatTo and change the destination only when that succeeds, so a null format
 * or an oversized result leaves it as it was.
 */
#include <cstdarg>

#include "jvxkit/JvxStringPiece.h"

namespace Jvx {

namespace {

// Texts longer than this are refused rather than allocated.
constexpr size_t kMaxFormatted = 32 * 1024 * 1024;

template <typename T>
bool FormatTo(CStringT<T>& out, const T* format, va_list args) {
  if (!format) {
    return false;
  }
  _cstring_vfmt(out, format, args);
  // The extra one accounts for the terminator, so the greatest accepted length is 33554431.
  return out.GetLength() + 1 <= kMaxFormatted;
}

template <typename T>
void AppendV(std::basic_string<T>* dst, const T* format, va_list args) {
  CStringT<T> text;
  // A null destination is caught before any formatting is done.
  if (dst && FormatTo(text, format, args)) {
    dst->append(text.GetCData());
  }
}

template <typename T>
void ReplaceV(CStringT<T>* dst, const T* format, va_list args) {
  CStringT<T> text;
  if (dst && FormatTo(text, format, args)) {
    *dst = std::move(text);
  }
}

}  // namespace

std::string StringPrintf(const char* format, ...) {
  std::string out;
  va_list args;
  va_start(args, format);
  // A refused format leaves out empty, which the caller cannot tell from a format that produced no
  // text.
  AppendV(&out, format, args);
  va_end(args);
  return out;
}

std::u16string StringPrintf(const char16_t* format, ...) {
  std::u16string out;
  va_list args;
  va_start(args, format);
  AppendV(&out, format, args);
  va_end(args);
  return out;
}

void StringAppendF(std::string* dst, const char* format, ...) {
  va_list args;
  va_start(args, format);
  AppendV(dst, format, args);
  va_end(args);
}

void StringAppendF(std::u16string* dst, const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  AppendV(dst, format, args);
  va_end(args);
}

void StringAppendF(CStringT<char>* dst, const char* format, ...) {
  va_list args;
  va_start(args, format);
  ReplaceV(dst, format, args);
  va_end(args);
}

void StringAppendF(CStringT<char16_t>* dst, const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  ReplaceV(dst, format, args);
  va_end(args);
}

}  // namespace Jvx
