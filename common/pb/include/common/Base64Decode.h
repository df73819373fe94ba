#pragma once
// Standard base64 as the meeting client writes it, and the reader of a lite message from bytes.

#include <cstddef>
#include <string>

namespace google::protobuf {
class MessageLite;
}

// Bytes a buffer for Base64Decode must hold for a text of nLength characters: three per group of
// four, and the zero written after the output.
size_t Base64DecodedBufferSize(size_t nLength);

// Decodes szText (nLength characters; 0 means up to its terminating zero) into pOut, which
// holds Base64DecodedBufferSize bytes, or is null to count only. Groups are decoded without
// tests for '=' but the last; a character outside the alphabet is not skipped but decodes as all
// bits set. Returns the bytes decoded; a zero follows them and is not counted.
size_t Base64Decode(unsigned char* pOut, const char* szText, size_t nLength);

// The decoded bytes of the text, sized as above.
std::string Base64DecodeToBytes(const std::string& strText);

// Merges the bytes into the message. False only for a null message or data: a damaged message
// keeps the fields read before the damage.
bool ParseMessageFromArray(google::protobuf::MessageLite* pMessage, const void* pData, int nSize);

// Fields of a field number the message's schema does not know, which the parser keeps verbatim
// (of the message itself, not of the messages inside it).
bool HasUnknownFields(const google::protobuf::MessageLite& message);
void ClearUnknownFields(google::protobuf::MessageLite& message);
