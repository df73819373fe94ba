#pragma once
// The one way the plug-ins write and read JSON texts. Written texts take the compact form: one
// line, the members of each object in ascending byte order of their names, a line feed at the
// end, text outside ASCII as raw UTF-8. Our own stored texts are read allowing comments; text
// from outside the process (answers of the meeting client, a downloaded update description) is
// read strictly. Neither reader throws.

#include <json/json.h>

#include <string>

#include "jvxkit/JvxString.h"

// The compact UTF-8 text of a value.
std::string WriteCompactJson(const Json::Value& value);
// The same as wide text.
Jvx::CStringT<char16_t> WriteCompactJsonW(const Json::Value& value);

// The styled form of the files a person may read: three spaces of indentation per level,
// "name" : value, one member or element a line, raw UTF-8, a line feed at the end.
std::string WriteStyledJson(const Json::Value& value);

// Values nested deeper than this (each array, object and the value inside the innermost counting
// one level) are refused: the reader recurses per level, and no text we read comes near it.
constexpr unsigned kJsonNestingLimit = 256;

// Parses UTF-8 text; false (root untouched) when it is not one JSON value, is nested deeper
// than kJsonNestingLimit or escapes half a surrogate pair ("\uDFAA" alone: no UTF-8 text holds
// it). Comments are allowed. Never throws.
bool ParseJsonText(const std::string& strText, Json::Value& root);
// The same from wide text.
bool ParseJsonTextW(const Jvx::CStringT<char16_t>& strText, Json::Value& root);

// Text from outside the process, parsed in jsoncpp's strict mode: no comments, no trailing
// commas, no repeated member names, an object or an array at the root and nothing after it;
// false (root untouched) otherwise, when nested deeper than kJsonNestingLimit or when it escapes
// half a surrogate pair. Never throws.
bool ParseStrictJsonText(const std::string& strText, Json::Value& root);
// The same from wide text.
bool ParseStrictJsonTextW(const Jvx::CStringT<char16_t>& strText, Json::Value& root);
