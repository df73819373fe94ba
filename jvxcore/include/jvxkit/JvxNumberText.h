#pragma once
// Numbers, booleans and bytes as text and back, and two bounded number scanners over a range of
// units. Every function that writes into a string replaces its whole content. Integers are
// decimal, with a leading '-' for negative values, no padding and no separators.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "jvxcore_export.h"
#include "jvxkit/JvxString.h"

namespace Jvx {

JVXCORE_API void IntToString(int32_t value, CStringT<char>& out);
JVXCORE_API void IntToString(int32_t value, CStringT<char16_t>& out);
JVXCORE_API void UIntToString(uint32_t value, CStringT<char>& out);
JVXCORE_API void UIntToString(uint32_t value, CStringT<char16_t>& out);
JVXCORE_API int Int64ToString(int64_t value, CStringT<char>& out);  // always 1
JVXCORE_API int Int64ToString(int64_t value, CStringT<char16_t>& out);
JVXCORE_API void UInt64ToString(uint64_t value, CStringT<char>& out);
JVXCORE_API void UInt64ToString(uint64_t value, CStringT<char16_t>& out);
JVXCORE_API CStringT<char> JvxStringFromInt64(int64_t value);
// Nonzero gives "true", zero "false".
JVXCORE_API void BoolToString(int value, CStringT<char>& out);
JVXCORE_API void BoolToString(int value, CStringT<char16_t>& out);

// The integer the text begins with (leading white space, a sign, decimal digits; 0 when there
// are none; out-of-range values saturate). 1 when the text is exactly "0" or the value is
// nonzero; out always receives the value.
JVXCORE_API int StringToInt(const CStringT<char>& text, int32_t& out);
JVXCORE_API int StringToInt(const CStringT<char16_t>& text, int32_t& out);
// out becomes 0 first; 0 for an empty text, otherwise 1 and the value the text begins with.
JVXCORE_API int StringToInt64(const CStringT<char>& text, int64_t& out);
JVXCORE_API int StringToInt64(const CStringT<char16_t>& text, int64_t& out);
// The whole text as a 32-bit unsigned number in base (0 or 2-36, strtoul's rules); 1 only when
// every unit was used and the value is in range. out always receives the scanned value.
JVXCORE_API int StringToUInt(const CStringT<char>& text, uint32_t& out, int base);
JVXCORE_API int StringToUInt(const CStringT<char16_t>& text, uint32_t& out, int base);
// A 64-bit unsigned decimal number at the start of the text (trailing units allowed); 0 with
// out untouched when no digit was read or the value is out of range.
JVXCORE_API int StringToUInt64(const CStringT<char>& text, uint64_t& out);
JVXCORE_API int StringToUInt64(const CStringT<char16_t>& text, uint64_t& out);
// "true" and "false" exactly (case-sensitive); anything else gives 0 with out untouched.
JVXCORE_API int StringToBool(const CStringT<char>& text, int& out);
JVXCORE_API int StringToBool(const CStringT<char16_t>& text, int& out);

// Two upper-case hex digits per byte, high nibble first.
JVXCORE_API CStringT<char> BytesToHexString(const unsigned char* bytes, size_t length);
// Pairs of hex digits (either case) into bytes; false for a null array, an empty or odd text or a
// unit that is no hex digit (the bytes decoded before it stay in the array).
JVXCORE_API bool HexStringToBytes(const CStringT<char>& text, std::vector<unsigned char>* bytes);
// Two lower-case hex digits per byte of in.
JVXCORE_API void StringToHex(const CStringT<char>& in, CStringT<char>& out);

}  // namespace Jvx

// Range scanners: [begin, end), a null end meaning "up to the first unit that does not fit".
// jvx_str_tod reads a decimal floating-point number (white space, sign, digits with one '.',
// an exponent) and returns the position after what it used; out is untouched when no digit was
// read. jvx_str_tol reads a 32-bit integer in base (0 picks 16 after "0x", 8 after "0", else 10;
// a "0x" prefix is skipped in any base); it fails past 2147483647 in magnitude, for a base of 1
// or over 36, or without digits, returning begin with out untouched.
JVXCORE_API const char* jvx_str_tod(const char* begin, const char* end, double& out);
JVXCORE_API const char16_t* jvx_str_tod(const char16_t* begin, const char16_t* end, double& out);
JVXCORE_API const char* jvx_str_tol(const char* begin, const char* end, int32_t& out, int base);
JVXCORE_API const char16_t* jvx_str_tol(const char16_t* begin,
                                        const char16_t* end,
                                        int32_t& out,
                                        int base);
