// The printf engine of CStringT::Format, one for both widths, with the Windows conversion rules:
// %s is a text of the format's own width and %S one of the other width; h forces narrow, l and w
// force wide (%hs, %ls, %ws, %hc, %lc); %ld is 32-bit (a Windows long), %lld and %I64d 64-bit,
// %I32d 32-bit, %Id, %zd and %td pointer-wide; %p is the pointer as upper-case hex digits of the
// pointer's width. Numbers go through the C library's narrow snprintf, except the plain integer
// conversions and %f with only a precision, written here with the same digits; texts are
// copied as units (the other width converted through the ANSI code page). %n and unknown
// conversions are refused: the call then fails instead of writing a half-formatted text.

#include <langinfo.h>
#include <windows.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>

#include "jvxkit/JvxString.h"
#include "jvxkit/JvxStringConvert.h"

namespace Jvx {

namespace {

enum class Size { kDefault, kChar, kShort, kInt32, kInt64, kPtr, kNarrow, kWide };

// The printf flags as bits, in the order they are written back into a C format.
constexpr char kFlagChars[] = {'-', '+', ' ', '#', '0'};
enum Flag : unsigned { kLeft = 1, kPlus = 2, kSpace = 4, kAlt = 8, kZero = 16 };

struct Directive {
  unsigned flags = 0;
  int width = -1;
  int precision = -1;
  Size size = Size::kDefault;

  bool Plain() const { return flags == 0 && width < 0 && precision < 0; }
};

template <typename T>
inline unsigned FlagOf(T c) {
  for (unsigned k = 0; k < sizeof kFlagChars; ++k) {
    if (c == static_cast<T>(kFlagChars[k])) {
      return 1u << k;
    }
  }
  return 0;
}

template <typename T>
inline bool IsDigit(T c) {
  return c >= T('0') && c <= T('9');
}

template <typename T>
void AppendAscii(std::basic_string<T>& out, const char* s, size_t n) {
  if constexpr (std::is_same_v<T, char>) {
    out.append(s, n);
  } else {
    const size_t at = out.size();
    out.resize(at + n);
    for (size_t i = 0; i < n; ++i) {
      out[at + i] = static_cast<unsigned char>(s[i]);
    }
  }
}

// The C format of one conversion, e.g. "%-08.3lld".
void CFormat(char* f, const Directive& directive, const char* length, char conv) {
  char* p = f;
  *p++ = '%';
  for (unsigned k = 0; k < sizeof kFlagChars; ++k) {
    if (directive.flags & (1u << k)) {
      *p++ = kFlagChars[k];
    }
  }
  if (directive.width >= 0) {
    p = std::to_chars(p, p + 11, directive.width).ptr;
  }
  if (directive.precision >= 0) {
    *p++ = '.';
    p = std::to_chars(p, p + 11, directive.precision).ptr;
  }
  while (*length) {
    *p++ = *length++;
  }
  *p++ = conv;
  *p = '\0';
}

// snprintf of one number conversion into out.
template <typename T, typename V>
bool AppendNumber(std::basic_string<T>& out,
                  const Directive& directive,
                  const char* length,
                  char conv,
                  V value) {
  char f[48];
  CFormat(f, directive, length, conv);
  char small[128];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  int n = std::snprintf(small, sizeof small, f, value);
  if (n < 0) {
    return false;
  }
  if (static_cast<size_t>(n) < sizeof small) {
    AppendAscii(out, small, static_cast<size_t>(n));
    return true;
  }
  std::string big(static_cast<size_t>(n) + 1, '\0');
  n = std::snprintf(big.data(), big.size(), f, value);
#pragma GCC diagnostic pop
  if (n < 0) {
    return false;
  }
  AppendAscii(out, big.data(), static_cast<size_t>(n));
  return true;
}

// An integer conversion without flags, width or precision is only its digits (and a minus
// sign): written here rather than by a call of snprintf per number.
template <typename T>
void AppendDigits(std::basic_string<T>& out, char conv, unsigned long long magnitude, bool minus) {
  static const char kLower[] = "0123456789abcdef";
  static const char kUpper[] = "0123456789ABCDEF";
  const char* const digits = conv == 'X' ? kUpper : kLower;
  const unsigned base = conv == 'o' ? 8 : conv == 'x' || conv == 'X' ? 16 : 10;
  char buf[24];
  char* const end = buf + sizeof buf;
  char* p = end;
  do {
    *--p = digits[magnitude % base];
    magnitude /= base;
  } while (magnitude != 0);
  if (minus) {
    *--p = '-';
  }
  AppendAscii(out, p, static_cast<size_t>(end - p));
}

template <typename T>
bool AppendSigned(std::basic_string<T>& out, const Directive& directive, bool wide, long long v) {
  if (directive.Plain()) {
    const unsigned long long u = static_cast<unsigned long long>(v);
    AppendDigits(out, 'd', v < 0 ? 0 - u : u, v < 0);
    return true;
  }
  if (wide) {
    return AppendNumber(out, directive, "ll", 'd', v);
  }
  return AppendNumber(out, directive, "", 'd', static_cast<int>(v));
}

template <typename T>
bool AppendUnsigned(std::basic_string<T>& out,
                    const Directive& directive,
                    bool wide,
                    char conv,
                    unsigned long long v) {
  if (directive.Plain()) {
    AppendDigits(out, conv, v, false);
    return true;
  }
  if (wide) {
    return AppendNumber(out, directive, "ll", conv, v);
  }
  return AppendNumber(out, directive, "", conv, static_cast<unsigned>(v));
}

// %f with only a precision: std::to_chars rounds the exact binary value as the C library does
// and gives the same digits, as long as the locale's decimal point is the C one. Anything else
// is snprintf's.
template <typename T>
bool AppendDouble(std::basic_string<T>& out, const Directive& directive, char conv, double value) {
  if ((conv == 'f' || conv == 'F') && directive.flags == 0 && directive.width < 0 &&
      directive.precision <= 40 && std::isfinite(value)) {
    const char* const point = nl_langinfo(RADIXCHAR);
    if (point[0] == '.' && point[1] == '\0') {
      char buf[360];
      const int precision = directive.precision < 0 ? 6 : directive.precision;
      const auto r =
          std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, precision);
      if (r.ec == std::errc()) {
        AppendAscii(out, buf, static_cast<size_t>(r.ptr - buf));
        return true;
      }
    }
  }
  return AppendNumber(out, directive, "", conv, value);
}

template <typename T>
void Pad(std::basic_string<T>& out, size_t n) {
  out.append(n, T(' '));
}

// Units of a text argument, padded to the width.
template <typename T>
void AppendText(std::basic_string<T>& out, const Directive& directive, const T* s, size_t n) {
  const size_t width = directive.width > 0 ? static_cast<size_t>(directive.width) : 0;
  const bool left = (directive.flags & kLeft) != 0;
  if (!left && width > n) {
    Pad(out, width - n);
  }
  out.append(s, n);
  if (left && width > n) {
    Pad(out, width - n);
  }
}

template <typename S>
size_t BoundedLength(const S* s, int precision) {
  size_t n = 0;
  if (precision < 0) {
    return std::char_traits<S>::length(s);
  }
  while (n < static_cast<size_t>(precision) && s[n] != S(0)) {
    ++n;
  }
  return n;
}

// A text argument of either width, in the output's width.
template <typename T, typename S>
void AppendString(std::basic_string<T>& out, const Directive& directive, const S* s) {
  static const char kNull[] = "(null)";
  if (!s) {
    std::basic_string<T> null;
    AppendAscii(null, kNull, 6);
    AppendText(out, directive, null.data(), BoundedLength(null.c_str(), directive.precision));
    return;
  }
  const size_t n = BoundedLength(s, directive.precision);
  if constexpr (std::is_same_v<T, S>) {
    AppendText(out, directive, s, n);
  } else {
    CStringT<T> converted;
    if (n > 0) {
      _cstring_set(converted, 0, s, n);
    }
    AppendText(out, directive, converted.c_str(), converted.GetLength());
  }
}

template <typename T>
bool Engine(std::basic_string<T>& out, const T* f, va_list* ap) {
  constexpr bool kWideFormat = std::is_same_v<T, char16_t>;
  while (*f) {
    const T* run = f;
    while (*f && *f != T('%')) {
      ++f;
    }
    out.append(run, static_cast<size_t>(f - run));
    if (!*f) {
      break;
    }
    ++f;  // the '%'
    if (*f == T('%')) {
      out.push_back(T('%'));
      ++f;
      continue;
    }
    Directive directive;
    while (const unsigned flag = FlagOf(*f)) {
      directive.flags |= flag;
      ++f;
    }
    if (*f == T('*')) {
      int w = va_arg(*ap, int);
      if (w < 0) {
        directive.flags |= kLeft;
        w = w == INT_MIN ? INT_MAX : -w;
      }
      directive.width = w;
      ++f;
    } else if (IsDigit(*f)) {
      long long w = 0;
      while (IsDigit(*f)) {
        w = std::min<long long>(w * 10 + (*f - T('0')), INT_MAX);
        ++f;
      }
      directive.width = static_cast<int>(w);
    }
    if (*f == T('.')) {
      ++f;
      if (*f == T('*')) {
        const int p = va_arg(*ap, int);
        directive.precision = p < 0 ? -1 : p;
        ++f;
      } else {
        long long p = 0;
        while (IsDigit(*f)) {
          p = std::min<long long>(p * 10 + (*f - T('0')), INT_MAX);
          ++f;
        }
        directive.precision = static_cast<int>(p);
      }
    }
    // Length modifiers.
    if (*f == T('h')) {
      ++f;
      if (*f == T('h')) {
        ++f;
        directive.size = Size::kChar;
      } else {
        directive.size = Size::kShort;
      }
    } else if (*f == T('l')) {
      ++f;
      if (*f == T('l')) {
        ++f;
        directive.size = Size::kInt64;
      } else {
        directive.size = Size::kInt32;
      }
    } else if (*f == T('w')) {
      ++f;
      directive.size = Size::kWide;
    } else if (*f == T('I')) {
      ++f;
      if (f[0] == T('6') && f[1] == T('4')) {
        f += 2;
        directive.size = Size::kInt64;
      } else if (f[0] == T('3') && f[1] == T('2')) {
        f += 2;
        directive.size = Size::kInt32;
      } else {
        directive.size = Size::kPtr;
      }
    } else if (*f == T('j')) {
      ++f;
      directive.size = Size::kInt64;
    } else if (*f == T('z') || *f == T('t')) {
      ++f;
      directive.size = Size::kPtr;
    } else if (*f == T('L')) {
      ++f;  // a Windows long double is a double
    }
    const T conv = *f;
    if (!conv) {
      return false;
    }
    ++f;
    switch (conv) {
      case T('d'):
      case T('i'): {
        bool ok;
        switch (directive.size) {
          case Size::kInt64:
            ok = AppendSigned(out, directive, true, static_cast<long long>(va_arg(*ap, int64_t)));
            break;
          case Size::kPtr:  // as wide as a pointer: 32 bits in a 32-bit program
            ok = AppendSigned(out, directive, true, static_cast<long long>(va_arg(*ap, intptr_t)));
            break;
          case Size::kShort:
            ok = AppendSigned(out, directive, false, static_cast<short>(va_arg(*ap, int)));
            break;
          case Size::kChar:
            ok = AppendSigned(out, directive, false, static_cast<signed char>(va_arg(*ap, int)));
            break;
          default:
            ok = AppendSigned(out, directive, false, va_arg(*ap, int));
            break;
        }
        if (!ok) {
          return false;
        }
        break;
      }
      case T('o'):
      case T('u'):
      case T('x'):
      case T('X'): {
        const char c = static_cast<char>(conv);
        bool ok;
        switch (directive.size) {
          case Size::kInt64:
            ok = AppendUnsigned(out, directive, true, c, va_arg(*ap, uint64_t));
            break;
          case Size::kPtr:
            ok = AppendUnsigned(out, directive, true, c, va_arg(*ap, uintptr_t));
            break;
          case Size::kShort:
            ok = AppendUnsigned(out, directive, false, c,
                                static_cast<unsigned short>(va_arg(*ap, unsigned)));
            break;
          case Size::kChar:
            ok = AppendUnsigned(out, directive, false, c,
                                static_cast<unsigned char>(va_arg(*ap, unsigned)));
            break;
          default:
            ok = AppendUnsigned(out, directive, false, c, va_arg(*ap, unsigned));
            break;
        }
        if (!ok) {
          return false;
        }
        break;
      }
      case T('e'):
      case T('E'):
      case T('f'):
      case T('F'):
      case T('g'):
      case T('G'):
      case T('a'):
      case T('A'):
        if (!AppendDouble(out, directive, static_cast<char>(conv), va_arg(*ap, double))) {
          return false;
        }
        break;
      case T('p'): {
        Directive p = directive;
        p.flags = kZero;
        p.precision = -1;
        p.width = static_cast<int>(2 * sizeof(void*));
        std::basic_string<T> digits;
        if (!AppendNumber(
                digits, p, "ll", 'X',
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(va_arg(*ap, void*))))) {
          return false;
        }
        Directive pad = directive;
        pad.precision = -1;
        AppendText(out, pad, digits.data(), digits.size());
        break;
      }
      case T('c'):
      case T('C'): {
        const bool other = conv == T('C');
        const bool wide = directive.size == Size::kWide || directive.size == Size::kInt32 ||
                          (directive.size != Size::kShort && (kWideFormat != other));
        const int v = va_arg(*ap, int);
        Directive one = directive;
        one.precision = -1;
        if (wide) {
          const char16_t unit[2] = {static_cast<char16_t>(v), 0};
          if constexpr (kWideFormat) {
            AppendText(out, one, unit, 1);
          } else {
            AppendString(out, one, unit);
          }
        } else {
          const char unit[2] = {static_cast<char>(v), 0};
          if constexpr (kWideFormat) {
            one.precision = 1;  // the one byte, even when it is NUL
            AppendString(out, one, unit);
          } else {
            AppendText(out, one, unit, 1);
          }
        }
        break;
      }
      case T('s'):
      case T('S'): {
        const bool other = conv == T('S');
        const bool wide = directive.size == Size::kWide || directive.size == Size::kInt32 ||
                          (directive.size != Size::kShort && (kWideFormat != other));
        if (wide) {
          AppendString(out, directive, va_arg(*ap, const char16_t*));
        } else {
          AppendString(out, directive, va_arg(*ap, const char*));
        }
        break;
      }
      default:
        return false;  // %n, %Z and anything unknown
    }
  }
  return true;
}

// The thread's buffer of the engine, kept between calls so that a line costs no allocation
// of its own; one that grew past kKeep is given back after use.
template <typename T>
struct Scratch {
  static constexpr size_t kKeep = 16384;
  std::basic_string<T> text;
  bool busy = false;
};

template <typename T>
void Format(CStringT<T>& target, const T* format, va_list args) {
  // Written into a string other than the target and copied in at the end, so that a format or
  // an argument that points into the target's buffer stays valid while it is read.
  if (!format) {
    target.clear();
    return;
  }
  thread_local Scratch<T> scratch;
  std::basic_string<T> own;
  const bool shared = !scratch.busy;
  std::basic_string<T>& out = shared ? scratch.text : own;
  struct Release {
    Scratch<T>* pScratch;
    ~Release() {
      if (pScratch) {
        pScratch->busy = false;
        if (pScratch->text.capacity() > Scratch<T>::kKeep) {
          std::basic_string<T>().swap(pScratch->text);
        }
      }
    }
  } release{shared ? &scratch : nullptr};
  scratch.busy = true;
  out.clear();
  va_list ap;
  va_copy(ap, args);
  const bool ok = Engine(out, format, &ap);
  va_end(ap);
  if (ok) {
    target.GetData().assign(out);
  } else {
    target.clear();
  }
}

}  // namespace

void _cstring_vfmt(CStringT<char>& target, const char* format, va_list args) {
  Format(target, format, args);
}

void _cstring_vfmt(CStringT<char16_t>& target, const char16_t* format, va_list args) {
  Format(target, format, args);
}

template <typename T>
void CStringT<T>::Format(const T* format, ...) {
  va_list args;
  va_start(args, format);
  _cstring_vfmt(*this, format, args);
  va_end(args);
}

template <typename T>
void CStringT<T>::FormatV(const T* format, va_list args) {
  _cstring_vfmt(*this, format, args);
}

template <typename T>
typename CStringT<T>::size_type CStringT<T>::FormatMessageW(const T* source, ...) {
  va_list args;
  va_start(args, source);
  T* buffer = nullptr;
  DWORD n;
  const DWORD flags = FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ALLOCATE_BUFFER;
  if constexpr (std::is_same_v<T, char>) {
    n = ::FormatMessageA(flags, source, 0, 0, reinterpret_cast<LPSTR>(&buffer), 0, &args);
  } else {
    n = ::FormatMessageW(flags, source, 0, 0, reinterpret_cast<LPWSTR>(&buffer), 0, &args);
  }
  va_end(args);
  if (n == 0) {
    if (buffer) {
      LocalFree(buffer);
    }
    return 0;
  }
  if (buffer) {
    Assign(buffer);
    LocalFree(buffer);
  }
  return n;
}

template <typename T>
int CStringT<T>::_LoadString(HINSTANCE module, int id, char16_t* buffer, int size) {
  return ::LoadStringW(module, static_cast<UINT>(id), buffer, size);
}

// The narrow form loads the wide resource and converts it to the ANSI code page, as far as
// whole characters fit; the result is the number of bytes, without the NUL.
template <typename T>
int CStringT<T>::_LoadString(HINSTANCE module, int id, char* buffer, int size) {
  if (!buffer || size <= 0) {
    return 0;
  }
  const char16_t* text = nullptr;
  const int units =
      ::LoadStringW(module, static_cast<UINT>(id), reinterpret_cast<LPWSTR>(&text), 0);
  if (units <= 0 || !text) {
    buffer[0] = '\0';
    return 0;
  }
  const size_t n = jvx_str_convert(CP_ACP, buffer, static_cast<size_t>(size - 1), text,
                                   static_cast<size_t>(units));
  buffer[n] = '\0';
  return static_cast<int>(n);
}

template <typename T>
void CStringT<T>::LoadStringW(HINSTANCE module, UINT id) {
  // A string resource holds at most 65535 units, so the doubling ends there.
  constexpr size_type kLimit = 65536 * 4;
  size_type n = 512;
  while (true) {
    T* buffer = GetBuffer(n);
    const int got = _LoadString(module, static_cast<int>(id), buffer, static_cast<int>(n));
    if (got == static_cast<int>(n - 1) && n < kLimit) {
      n *= 2;
      continue;
    }
    SetLength(got > 0 ? static_cast<size_type>(got) : 0);
    return;
  }
}

template void CStringT<char>::Format(const char*, ...);
template void CStringT<char16_t>::Format(const char16_t*, ...);
template void CStringT<char>::FormatV(const char*, va_list);
template void CStringT<char16_t>::FormatV(const char16_t*, va_list);
template CStringT<char>::size_type CStringT<char>::FormatMessageW(const char*, ...);
template CStringT<char16_t>::size_type CStringT<char16_t>::FormatMessageW(const char16_t*, ...);
template int CStringT<char>::_LoadString(HINSTANCE, int, char16_t*, int);
template int CStringT<char16_t>::_LoadString(HINSTANCE, int, char16_t*, int);
template int CStringT<char>::_LoadString(HINSTANCE, int, char*, int);
template int CStringT<char16_t>::_LoadString(HINSTANCE, int, char*, int);
template void CStringT<char>::LoadStringW(HINSTANCE, UINT);
template void CStringT<char16_t>::LoadStringW(HINSTANCE, UINT);

}  // namespace Jvx
