/*
 * Typed reads go through Member, which turns a non-object or a null key into a null pointer, and
 * then test the member's type before they convert it. A failed read returns false or null and
 * leaves the output argument as it was, so a caller can preset a default. Wide and Utf8 carry text
 * between the UTF-8 of the JSON side and the UTF-16 of the add-in's strings.
 */
#include "JsonRead.h"

#include <utility>

#include "common/AutoFunTrace.h"
#include "jvxkit/JvxStringConvert.h"

namespace calbridge::json {

const Json::Value* Member(const Json::Value& root, const char* szKey) {
  CAutoFunTrace trace(u"calbridge::json::Member");
  if (!root.isObject() || !szKey) {
    return nullptr;
  }
  // find takes the key as begin and end pointers and adds nothing to the object. An absent member
  // gives null, while a member holding JSON null gives a pointer to it.
  return root.find(szKey, szKey + std::char_traits<char>::length(szKey));
}

bool ReadString(const Json::Value& root, const char* szKey, std::string& strOut) {
  CAutoFunTrace trace(u"calbridge::json::ReadString");
  const Json::Value* p = Member(root, szKey);
  if (!p || !p->isString()) {
    return false;
  }
  strOut = p->asString();
  return true;
}

bool ReadText(const Json::Value& root, const char* szKey, Jvx::CStringT<char16_t>& strOut) {
  CAutoFunTrace trace(u"calbridge::json::ReadText");
  std::string str;
  if (!ReadString(root, szKey, str)) {
    return false;
  }
  strOut = Wide(str);
  return true;
}

bool ReadInt64(const Json::Value& root, const char* szKey, int64_t& llOut) {
  CAutoFunTrace trace(u"calbridge::json::ReadInt64");
  const Json::Value* p = Member(root, szKey);
  if (!p) {
    return false;
  }
  if (p->isInt64()) {
    llOut = p->asInt64();
    return true;
  }
  // Reached only when the signed test failed: 9223372036854775808 comes out as
  // -9223372036854775808.
  if (p->isUInt64()) {
    // An option word above the signed range keeps its bits.
    llOut = static_cast<int64_t>(p->asUInt64());
    return true;
  }
  return false;
}

// Unlike ReadInt64, this refuses 9223372036854775808 and above instead of returning a negative
// number.
bool ReadSignedInt64(const Json::Value& root, const char* szKey, int64_t& llOut) {
  CAutoFunTrace trace(u"calbridge::json::ReadSignedInt64");
  const Json::Value* p = Member(root, szKey);
  if (!p || !p->isInt64()) {
    return false;
  }
  llOut = p->asInt64();
  return true;
}

bool ReadBool(const Json::Value& root, const char* szKey, bool& bOut) {
  CAutoFunTrace trace(u"calbridge::json::ReadBool");
  const Json::Value* p = Member(root, szKey);
  if (!p || !p->isBool()) {
    return false;
  }
  bOut = p->asBool();
  return true;
}

const Json::Value* ReadArray(const Json::Value& root, const char* szKey) {
  CAutoFunTrace trace(u"calbridge::json::ReadArray");
  const Json::Value* p = Member(root, szKey);
  return p && p->isArray() ? p : nullptr;
}

Jvx::CStringT<char16_t> Wide(const std::string& s) {
  // The conversion sees only a NUL-terminated pointer, so text after an embedded NUL is dropped.
  return Jvx::A2BT<65001, char, char16_t>(s.c_str());
}

std::string Utf8(const Jvx::CStringT<char16_t>& s) {
  // The text up to its first NUL converts to units none of which is NUL: the converted string is
  // handed over as it is instead of being copied once more.
  Jvx::A2BT<65001, char16_t, char> utf8(s.c_str());
  return std::move(utf8.GetData());
}

}  // namespace calbridge::json
