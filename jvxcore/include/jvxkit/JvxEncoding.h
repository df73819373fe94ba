#pragma once
// Base64 (RFC 4648 standard alphabet, padded, no line breaks) and URL encoding of 8-bit text.

#include <cstddef>
#include <cstdint>

#include "jvxcore_export.h"
#include "jvxkit/JvxString.h"

namespace Jvx {

// Base64 text of count bytes; a null pointer or a count of 0 gives the empty string.
JVXCORE_API CStringT<char16_t> base64Encode(const unsigned char* data, uint32_t count);
JVXCORE_API CStringT<char16_t> base64EncodeW(const unsigned char* data, uint32_t count);
JVXCORE_API CStringT<char> base64EncodeA(const unsigned char* data, uint32_t count);

// Decoded bytes in a new malloc'ed buffer (free it with base64FreeDecodeBuffer), or null for a
// text that is not base64. The length is stored once the text's length is known to be a
// multiple of 4 (also when decoding then fails); the empty text gives a zero-length buffer.
JVXCORE_API unsigned char* base64Decode(const CStringT<char16_t>& text, uint32_t& length);
JVXCORE_API unsigned char* base64DecodeW(const CStringT<char16_t>& text, uint32_t& length);
JVXCORE_API unsigned char* base64DecodeA(const CStringT<char>& text, uint32_t& length);
JVXCORE_API void base64FreeDecodeBuffer(unsigned char*& buffer);

}  // namespace Jvx

// URL encoding into a caller's buffer of dstSize bytes, never written past its end.
// jvx_urlenc encodes srcSize bytes (letters, digits, "-", "." and "_" stay, a space becomes "+",
// every other byte "%xx" in lower case) and returns 1; when the encoded text and its NUL do not
// fit, dst holds the empty text and the result is 0 (3 * srcSize + 1 bytes always fit).
JVXCORE_API int jvx_urlenc(const char* src, char* dst, size_t dstSize, size_t srcSize);
// jvx_urldec decodes a NUL-terminated text ("+" is a space, "%xx" a byte, a bad escape is
// skipped, an escape cut off by the end ends decoding) and returns the units processed; -1 with
// the empty text in dst when the output does not fit (strlen(src) + 1 bytes always fit).
JVXCORE_API int jvx_urldec(const char* src, char* dst, size_t dstSize);
