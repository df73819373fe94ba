#pragma once
// Checked reads of JSON texts that other programs write (profile and boss texts, the user
// configuration, the defaults and cache files): a member of another type than the one asked for
// counts as absent, so jsoncpp never gets the chance to throw.

#include <json/value.h>

#include <cstdint>
#include <string>

#include "jvxkit/JvxString.h"

namespace calbridge::json {

// The member, or null when the value is not an object or has no such member.
const Json::Value* Member(const Json::Value& root, const char* szKey);
// The member when it is a string.
bool ReadString(const Json::Value& root, const char* szKey, std::string& strOut);
bool ReadText(const Json::Value& root, const char* szKey, Jvx::CStringT<char16_t>& strOut);
// The member when it is an integer that fits 64 bits (signed or unsigned).
bool ReadInt64(const Json::Value& root, const char* szKey, int64_t& llOut);
// The member when it is an integer that fits a signed 64-bit integer.
bool ReadSignedInt64(const Json::Value& root, const char* szKey, int64_t& llOut);
// The member when it is a boolean.
bool ReadBool(const Json::Value& root, const char* szKey, bool& bOut);
// The member when it is an array.
const Json::Value* ReadArray(const Json::Value& root, const char* szKey);

// UTF-8 to UTF-16 and back.
Jvx::CStringT<char16_t> Wide(const std::string& s);
std::string Utf8(const Jvx::CStringT<char16_t>& s);

}  // namespace calbridge::json
