#pragma once
// Reading the working document without letting jsoncpp throw: every access tests the kind of
// the value first. "Present" reads take a number, a bool or null and skip any other kind, as a
// missing key.

#include <json/value.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "jvxkit/JvxString.h"
#include "jvxkit/JvxStringConvert.h"

namespace settingjson {

typedef Jvx::CStringT<char16_t> W;

inline W Wide(const std::string& s) {
  return Jvx::A2BT<65001, char, char16_t>(s);
}
inline std::string Utf8(const W& s) {
  return Jvx::A2BT<65001, char16_t, char>(s);
}

// The member, or null when the value is not an object or lacks it.
inline const Json::Value* Member(const Json::Value& root, const char* szKey) {
  return root.isObject() ? root.find(szKey, szKey + std::strlen(szKey)) : nullptr;
}
inline bool Has(const Json::Value& root, const char* szKey) {
  return Member(root, szKey) != nullptr;
}
// A member of a kind the presence reads convert.
inline const Json::Value* Scalar(const Json::Value& root, const char* szKey) {
  const Json::Value* p = Member(root, szKey);
  return p && (p->isNumeric() || p->isBool() || p->isNull()) ? p : nullptr;
}

// Typed reads: out changes only for a value of that kind.
inline bool IfBool(const Json::Value& root, const char* szKey, bool& out) {
  const Json::Value* p = Member(root, szKey);
  if (!p || !p->isBool()) {
    return false;
  }
  out = p->asBool();
  return true;
}
inline bool IfInt(const Json::Value& root, const char* szKey, int& out) {
  const Json::Value* p = Member(root, szKey);
  if (!p || !p->isInt()) {
    return false;
  }
  out = p->asInt();
  return true;
}
inline bool IfString(const Json::Value& root, const char* szKey, W& out) {
  const Json::Value* p = Member(root, szKey);
  if (!p || !p->isString()) {
    return false;
  }
  out = Wide(p->asString());
  return true;
}

// Presence reads with the library's conversions; a value out of range is skipped.
inline bool PresentBool(const Json::Value& root, const char* szKey, bool& out) {
  const Json::Value* p = Scalar(root, szKey);
  if (!p || !p->isConvertibleTo(Json::booleanValue)) {
    return false;
  }
  out = p->isNull() ? false : (p->isBool() ? p->asBool() : p->asDouble() != 0.0);
  return true;
}
inline bool PresentInt(const Json::Value& root, const char* szKey, int& out) {
  const Json::Value* p = Scalar(root, szKey);
  if (!p || !p->isConvertibleTo(Json::intValue)) {
    return false;
  }
  out = p->asInt();
  return true;
}
// A text read by presence: strings as they are, other kinds skipped.
inline bool PresentString(const Json::Value& root, const char* szKey, W& out) {
  return IfString(root, szKey, out);
}

// The string elements of an array value (others skipped).
inline std::vector<W> Strings(const Json::Value& array) {
  std::vector<W> vec;
  if (array.isArray()) {
    for (const Json::Value& e : array) {
      if (e.isString()) {
        vec.push_back(Wide(e.asString()));
      }
    }
  }
  return vec;
}

inline Json::Value StringArray(const std::vector<W>& vec) {
  Json::Value array(Json::arrayValue);
  for (const W& s : vec) {
    array.append(Utf8(s));
  }
  return array;
}

// The object member of root, made an object when it is missing or of another kind.
inline Json::Value& ObjectMember(Json::Value& root, const char* szKey) {
  Json::Value& v = root[szKey];
  if (!v.isObject()) {
    v = Json::Value(Json::objectValue);
  }
  return v;
}

}  // namespace settingjson
