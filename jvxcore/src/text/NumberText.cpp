/*
 * Converts numbers, booleans and bytes to text and back for char and char16_t strings, without
 * using the locale. The public overloads are thin: templates hold the logic once for both unit
 * types, and the readers share DigitValue. The string readers work on terminated text and return 1
 * or 0, while the jvx_str_ functions scan a range and return where they stopped. The readers
 * differ in whether trailing text is accepted and whether the output is written on failure, so
 * they are not interchangeable.
 */
#include "jvxkit/JvxNumberText.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>
#include <string>

namespace {

// Widens unit by unit, which is enough because the callers pass only ASCII digits and a minus
// sign.
template <typename T>
void SetAscii(Jvx::CStringT<T>& out, const char* s, size_t n) {
  T* p = out.GetBuffer(n);
  for (size_t i = 0; i < n; ++i) {
    p[i] = static_cast<T>(s[i]);
  }
}

template <typename T, typename V>
void SetDecimal(Jvx::CStringT<T>& out, V value) {
  // The longest results, the lowest int64_t and the highest uint64_t, take 20 characters. to_chars
  // writes no terminator, so the length comes from r.ptr.
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  out.clear();
  SetAscii(out, buf, static_cast<size_t>(r.ptr - buf));
}

// The C library's isspace in the "C" locale.
template <typename T>
inline bool IsCSpace(T c) {
  return c == T(' ') || (c >= T('\t') && c <= T('\r'));
}

template <typename T>
inline int DigitValue(T c) {
  if (c >= T('0') && c <= T('9')) {
    return static_cast<int>(c - T('0'));
  }
  if (c >= T('a') && c <= T('z')) {
    return static_cast<int>(c - T('a')) + 10;
  }
  if (c >= T('A') && c <= T('Z')) {
    return static_cast<int>(c - T('A')) + 10;
  }
  // 99 is above the highest base of 36, so a single comparison with the base rejects both foreign
  // characters and digits that are too large.
  return 99;
}

// atoi's reading: white space, a sign, decimal digits; saturates instead of overflowing.
template <typename T>
int64_t ReadLeadingInteger(const T* s) {
  while (IsCSpace(*s)) {
    ++s;
  }
  bool negative = false;
  if (*s == T('-') || *s == T('+')) {
    negative = *s == T('-');
    ++s;
  }
  uint64_t mag = 0;
  // The negative side reaches one further, as INT64_MIN has a magnitude of INT64_MAX + 1.
  const uint64_t limit = negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
  for (; *s >= T('0') && *s <= T('9'); ++s) {
    const unsigned d = static_cast<unsigned>(*s - T('0'));
    // The test is made before multiplying, so nothing wraps. Once mag is at the limit, each
    // further digit fails the test again and keeps it there.
    mag = (mag > (limit - d) / 10) ? limit : mag * 10 + d;
  }
  if (negative) {
    // This magnitude does not fit in int64_t, so it is mapped directly instead of being cast and
    // negated.
    return mag == uint64_t(INT64_MAX) + 1 ? INT64_MIN : -static_cast<int64_t>(mag);
  }
  return static_cast<int64_t>(mag);
}

// strtoul's reading with an unsigned limit of the caller's width: white space, a sign, an
// optional "0x" for base 16 or 0. A negative value is negated in that width, as strtoul does.
template <typename T>
struct UnsignedScan {
  // The end equals the start of the text when nothing was converted; range tells that the digits
  // exceeded the limit.
  uint64_t value = 0;
  const T* end = nullptr;
  bool range = false;
};

template <typename T>
UnsignedScan<T> ScanUnsigned(const T* text, int base, uint64_t limit) {
  UnsignedScan<T> r;
  r.end = text;
  if (base < 0 || base == 1 || base > 36) {
    return r;
  }
  const T* s = text;
  while (IsCSpace(*s)) {
    ++s;
  }
  bool negative = false;
  if (*s == T('-') || *s == T('+')) {
    negative = *s == T('-');
    ++s;
  }
  // The prefix counts only with a hex digit behind it: "0xg" is read as "0" and ends at the x.
  if ((base == 0 || base == 16) && s[0] == T('0') && (s[1] == T('x') || s[1] == T('X')) &&
      DigitValue(s[2]) < 16) {
    s += 2;
    base = 16;
  } else if (base == 0) {
    base = s[0] == T('0') ? 8 : 10;
  }
  const T* digits = s;
  uint64_t mag = 0;
  // After an overflow the loop still runs over the remaining digits, so that the end lies behind
  // the whole number.
  for (int d; (d = DigitValue(*s)) < base; ++s) {
    if (mag > (limit - static_cast<uint64_t>(d)) / static_cast<uint64_t>(base)) {
      r.range = true;
    } else {
      mag = mag * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    }
  }
  if (s == digits) {
    return r;  // no conversion: the end is the start
  }
  r.end = s;
  if (r.range) {
    r.value = limit;
  } else {
    // The mask cuts the negated value to the caller's width: "-1" with a limit of UINT32_MAX gives
    // 4294967295, and range stays false.
    r.value = negative ? (0 - mag) & limit : mag;
  }
  return r;
}

template <typename T>
int ToUInt32(const Jvx::CStringT<T>& text, uint32_t& out, int base) {
  const T* s = text.c_str();
  const UnsignedScan<T> r = ScanUnsigned(s, base, UINT32_MAX);
  // The output is written even on failure: "12ab" in base 10 stores 12 but returns 0, since the
  // whole text must be used. A value out of range stores UINT32_MAX.
  out = static_cast<uint32_t>(r.value);
  return (r.end != s && *r.end == T(0) && !r.range) ? 1 : 0;
}

template <typename T>
int ToUInt64(const Jvx::CStringT<T>& text, uint64_t& out) {
  const T* s = text.c_str();
  const UnsignedScan<T> r = ScanUnsigned(s, 10, UINT64_MAX);
  // Unlike ToUInt32, this accepts trailing text, so "12ab" gives 12 and success, and a failure
  // leaves the output unchanged.
  if (r.end == s || r.range) {
    return 0;
  }
  out = r.value;
  return 1;
}

template <typename T>
int ToBool(const Jvx::CStringT<T>& text, int& out) {
  if (text.IsEmpty()) {
    return 0;
  }
  // Spelled out unit by unit because a string literal could not follow the template's unit type.
  // Any text but these two leaves the output unchanged.
  static const T kTrue[] = {T('t'), T('r'), T('u'), T('e'), T(0)};
  static const T kFalse[] = {T('f'), T('a'), T('l'), T('s'), T('e'), T(0)};
  if (text.Compare(kTrue) == 0) {
    out = 1;
    return 1;
  }
  if (text.Compare(kFalse) == 0) {
    out = 0;
    return 1;
  }
  return 0;
}

template <typename T>
inline bool InRange(const T* p, const T* end) {
  // A null end means an open range; the scan then relies on a terminator or another foreign
  // character to stop it.
  return !end || p < end;
}

template <typename T>
inline bool IsScanBlank(T c) {
  // Narrower than IsCSpace: vertical tab and form feed are not skipped.
  return c == T(' ') || c == T('\t') || c == T('\n') || c == T('\r');
}

// Collects the digits as one whole number and keeps the decimal places in the exponent. "-12.5e3"
// gives mantissa 125 and exponent -1 + 3 = 2, hence -12500. The output is written only if a digit
// was found; without one, the returned position lies behind the blanks and sign already passed.
template <typename T>
const T* ScanDouble(const T* begin, const T* end, double& out) {
  if (!begin) {
    return nullptr;
  }
  const T* p = begin;
  while (InRange(p, end) && IsScanBlank(*p)) {
    ++p;
  }
  bool negative = false;
  if (InRange(p, end) && (*p == T('-') || *p == T('+'))) {
    negative = *p == T('-');
    ++p;
  }
  if (!InRange(p, end)) {
    return p;
  }
  double mantissa = 0;
  long long exponent = 0;
  bool point = false;
  bool digits = false;
  for (; InRange(p, end); ++p) {
    if (*p >= T('0') && *p <= T('9')) {
      mantissa = mantissa * 10 + static_cast<int>(*p - T('0'));
      digits = true;
      if (point) {
        --exponent;
      }
    } else if (*p == T('.') && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (!digits) {
    return p;
  }
  if (InRange(p, end) && (*p == T('e') || *p == T('E'))) {
    ++p;
    bool negExp = false;
    if (InRange(p, end) && (*p == T('+') || *p == T('-'))) {
      negExp = *p == T('-');
      ++p;
    }
    long long e = 0;
    for (; InRange(p, end) && *p >= T('0') && *p <= T('9'); ++p) {
      // The cap keeps a long row of exponent digits from overflowing, and is far beyond the range
      // of a double in any case.
      e = std::min<long long>(e * 10 + static_cast<int>(*p - T('0')), 100000);
    }
    exponent += negExp ? -e : e;
  }
  // Scaling by binary powers of ten; a huge exponent ends in infinity or zero by itself, with
  // the text's sign (a zero mantissa stays zero).
  double value = mantissa;
  // Zero must skip the scaling: for "0e1000" the factor reaches infinity, and zero times infinity
  // is not a number.
  if (value != 0) {
    unsigned long long k = static_cast<unsigned long long>(exponent < 0 ? -exponent : exponent);
    double factor = 10;
    // Each set bit of k applies the power of ten that factor has reached: for k = 5 these are 10
    // and 10000. Negative exponents divide, because 0.1 has no exact binary form while 10 has.
    for (; k != 0; k >>= 1) {
      if (k & 1) {
        value = exponent < 0 ? value / factor : value * factor;
      }
      factor *= factor;
    }
  }
  out = negative ? -value : value;
  return (end && p >= end) ? end : p;
}

// Returning begin means that nothing was converted, and the output then keeps its value. This
// holds for a bad base, missing digits and overflow alike.
template <typename T>
const T* ScanLong(const T* begin, const T* end, int32_t& out, int base) {
  if (!begin || base < 0 || base == 1 || base > 36) {
    return begin;
  }
  const T* p = begin;
  while (InRange(p, end) && IsScanBlank(*p)) {
    ++p;
  }
  bool negative = false;
  if (InRange(p, end) && (*p == T('-') || *p == T('+'))) {
    negative = *p == T('-');
    ++p;
  }
  // "0x" counts as a prefix only when a position of the range follows it.
  const bool prefix = InRange(p, end) && *p == T('0') && InRange(p + 1, end) &&
                      (p[1] == T('x') || p[1] == T('X')) && InRange(p + 2, end);
  // The base follows the characters even where the prefix is not skipped: a range of just "0x"
  // picks 16, reads the 0 and stops at the x.
  if (base == 0) {
    if (InRange(p, end) && *p == T('0') && InRange(p + 1, end) &&
        (p[1] == T('x') || p[1] == T('X'))) {
      base = 16;
    } else if (InRange(p, end) && *p == T('0')) {
      base = 8;
    } else {
      base = 10;
    }
  }
  if (prefix) {
    p += 2;
  }
  const T* digits = p;
  int64_t mag = 0;
  for (; InRange(p, end); ++p) {
    const int d = DigitValue(*p);
    if (d >= base) {
      break;
    }
    mag = mag * base + d;
    // Checked after each digit, so mag * base stays far within int64_t. The sign is not applied
    // yet, so the lowest value accepted is -2147483647.
    if (mag > INT32_MAX) {
      return begin;
    }
  }
  if (p == digits) {
    return begin;
  }
  out = static_cast<int32_t>(negative ? -mag : mag);
  return (end && p >= end) ? end : p;
}

}  // namespace

namespace Jvx {

void IntToString(int32_t value, CStringT<char>& out) {
  SetDecimal(out, value);
}
void IntToString(int32_t value, CStringT<char16_t>& out) {
  SetDecimal(out, value);
}
void UIntToString(uint32_t value, CStringT<char>& out) {
  SetDecimal(out, value);
}
void UIntToString(uint32_t value, CStringT<char16_t>& out) {
  SetDecimal(out, value);
}
int Int64ToString(int64_t value, CStringT<char>& out) {
  SetDecimal(out, value);
  return 1;
}
int Int64ToString(int64_t value, CStringT<char16_t>& out) {
  SetDecimal(out, value);
  return 1;
}
void UInt64ToString(uint64_t value, CStringT<char>& out) {
  SetDecimal(out, value);
}
void UInt64ToString(uint64_t value, CStringT<char16_t>& out) {
  SetDecimal(out, value);
}
CStringT<char> JvxStringFromInt64(int64_t value) {
  CStringT<char> out;
  Int64ToString(value, out);
  return out;
}
// Any value other than zero counts as true.
void BoolToString(int value, CStringT<char>& out) {
  out = value ? "true" : "false";
}
void BoolToString(int value, CStringT<char16_t>& out) {
  out = value ? u"true" : u"false";
}

namespace {
template <typename T>
int ToInt32(const CStringT<T>& text, int32_t& out) {
  const int64_t v = ReadLeadingInteger(text.c_str());
  // Values beyond 32 bits stop at the nearest bound: "99999999999" gives 2147483647 and success.
  out = static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
  // Only the exact text "0" makes a zero a success.
  if (text.GetLength() == 1 && text.GetAt(0) == T('0')) {
    return 1;
  }
  // "abc", "00" and "+0" all store 0 and return 0, while "12ab" stores 12 and returns 1.
  return out != 0 ? 1 : 0;
}

template <typename T>
int ToInt64(const CStringT<T>& text, int64_t& out) {
  out = 0;
  if (text.IsEmpty()) {
    return 0;
  }
  out = ReadLeadingInteger(text.c_str());
  // Any text that is not empty succeeds here, so "abc" gives 0 and 1, unlike in ToInt32.
  return 1;
}
}  // namespace

int StringToInt(const CStringT<char>& text, int32_t& out) {
  return ToInt32(text, out);
}
int StringToInt(const CStringT<char16_t>& text, int32_t& out) {
  return ToInt32(text, out);
}
int StringToInt64(const CStringT<char>& text, int64_t& out) {
  return ToInt64(text, out);
}
int StringToInt64(const CStringT<char16_t>& text, int64_t& out) {
  return ToInt64(text, out);
}
int StringToUInt(const CStringT<char>& text, uint32_t& out, int base) {
  return ToUInt32(text, out, base);
}
int StringToUInt(const CStringT<char16_t>& text, uint32_t& out, int base) {
  return ToUInt32(text, out, base);
}
int StringToUInt64(const CStringT<char>& text, uint64_t& out) {
  return ToUInt64(text, out);
}
int StringToUInt64(const CStringT<char16_t>& text, uint64_t& out) {
  return ToUInt64(text, out);
}
int StringToBool(const CStringT<char>& text, int& out) {
  return ToBool(text, out);
}
int StringToBool(const CStringT<char16_t>& text, int& out) {
  return ToBool(text, out);
}

CStringT<char> BytesToHexString(const unsigned char* bytes, size_t length) {
  static const char kDigits[] = "0123456789ABCDEF";
  CStringT<char> out;
  if (!bytes || length == 0) {
    return out;
  }
  char* p = out.GetBuffer(2 * length);
  for (size_t i = 0; i < length; ++i) {
    // The high half comes first: the byte 0xAF becomes "AF".
    p[2 * i] = kDigits[bytes[i] >> 4];
    p[2 * i + 1] = kDigits[bytes[i] & 0x0F];
  }
  return out;
}

bool HexStringToBytes(const CStringT<char>& text, std::vector<unsigned char>* bytes) {
  if (!bytes) {
    return false;
  }
  // Cleared before the checks, so a refused text leaves no old content behind.
  bytes->clear();
  const size_t n = text.GetLength();
  if (n == 0 || n % 2 != 0) {
    return false;
  }
  for (size_t i = 0; i < n; i += 2) {
    const int hi = DigitValue(text.GetAt(i));
    const int lo = DigitValue(text.GetAt(i + 1));
    // Both letter cases pass. On a bad pair the bytes decoded so far stay in the vector: "0Ag1"
    // fails with 0x0A in it.
    if (hi > 15 || lo > 15) {
      return false;
    }
    bytes->push_back(static_cast<unsigned char>(hi * 16 + lo));
  }
  return true;
}

void StringToHex(const CStringT<char>& in, CStringT<char>& out) {
  static const char kDigits[] = "0123456789abcdef";
  // The result is built apart from out, so in and out may be the same string.
  std::string hex(2 * in.GetLength(), '\0');
  for (size_t i = 0; i < in.GetLength(); ++i) {
    // Without the cast a negative char would give a negative index into the digit table.
    const unsigned char b = static_cast<unsigned char>(in.GetAt(i));
    hex[2 * i] = kDigits[b >> 4];
    hex[2 * i + 1] = kDigits[b & 0x0F];
  }
  out = std::move(hex);
}

}  // namespace Jvx

const char* jvx_str_tod(const char* begin, const char* end, double& out) {
  return ScanDouble(begin, end, out);
}
const char16_t* jvx_str_tod(const char16_t* begin, const char16_t* end, double& out) {
  return ScanDouble(begin, end, out);
}
const char* jvx_str_tol(const char* begin, const char* end, int32_t& out, int base) {
  return ScanLong(begin, end, out, base);
}
const char16_t* jvx_str_tol(const char16_t* begin, const char16_t* end, int32_t& out, int base) {
  return ScanLong(begin, end, out, base);
}
