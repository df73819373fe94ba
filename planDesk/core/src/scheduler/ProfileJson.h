#pragma once
// Reading members of the profile JSON without letting jsoncpp throw: each reader tests the
// value's kind first and converts only where a converting read is asked for.

#include <json/value.h>

#include <cstdint>
#include <string>
#include <vector>

#include "jvxkit/JvxString.h"

namespace profilejson {

// The member, or null when the value is not an object or has no such member.
const Json::Value* Member(const Json::Value& root, const char* szKey);

// Converting reads: false (out untouched) for a value that cannot be converted.
bool AsInt64(const Json::Value& v, int64_t& out);
bool AsInt32(const Json::Value& v, int32_t& out);
bool AsBool(const Json::Value& v, bool& out);
bool AsText(const Json::Value& v, Jvx::CStringT<char16_t>& out);

// Reads of a member when present and convertible.
void ReadInt64(const Json::Value& root, const char* szKey, int64_t& out);
void ReadInt32(const Json::Value& root, const char* szKey, int32_t& out);
void ReadBool(const Json::Value& root, const char* szKey, bool& out);
void ReadText(const Json::Value& root, const char* szKey, Jvx::CStringT<char16_t>& out);
// Reads of a member only when it has the kind named.
void ReadIfString(const Json::Value& root, const char* szKey, Jvx::CStringT<char16_t>& out);
void ReadIfBool(const Json::Value& root, const char* szKey, bool& out);
void ReadIfInt32(const Json::Value& root, const char* szKey, int32_t& out);

// The string elements of an array member, appended (other elements skipped).
void AppendStrings(const Json::Value& root,
                   const char* szKey,
                   std::vector<Jvx::CStringT<char16_t>>& vec);
// The elements of an array member that convert to text, appended.
void AppendTexts(const Json::Value& root,
                 const char* szKey,
                 std::vector<Jvx::CStringT<char16_t>>& vec);

Jvx::CStringT<char16_t> Wide(const std::string& s);

}  // namespace profilejson
