#pragma once
// The one way the plug-ins write and read JSON texts. Written texts take the compact form: one
// line, the members of each object in ascending byte order of their names, a line feed at the
// end, text outside ASCII as raw UTF-8. Reading allows comments.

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

// Parses UTF-8 text; false (root untouched) when it is not one JSON value. Never throws.
bool ParseJsonText(const std::string& strText, Json::Value& root);
// The same from wide text.
bool ParseJsonTextW(const Jvx::CStringT<char16_t>& strText, Json::Value& root);
