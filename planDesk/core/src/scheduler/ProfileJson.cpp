/*
 * Reads typed values out of profile JSON, where a member may be missing or of an unexpected kind.
 * The Read and Append functions look a key up through Member, then either convert the value with
 * an As function or accept it only if its kind fits. An output is written only when a value is
 * accepted, so callers can set defaults first and a missing or unusable member leaves them in
 * place. A replaceable recorder is told of the keys looked up.
 */
#include "scheduler/ProfileJson.h"

#include <cstring>
#include <limits>
#include <utility>

#include "scheduler/CoreSeams.h"

#include "jvxkit/JvxStringConvert.h"

namespace {
// A function-local static is built on first use, so it is ready even if called while other statics
// are still being initialised.
ProfileLookupRecorder& LookupRecorder() {
  static ProfileLookupRecorder s_recorder;
  return s_recorder;
}
}  // namespace

ProfileLookupRecorder SetProfileLookupRecorder(ProfileLookupRecorder recorder) {
  // After the swap the parameter holds the former recorder, which the caller can pass back later
  // to restore it.
  std::swap(LookupRecorder(), recorder);
  return recorder;
}

namespace profilejson {

const Json::Value* Member(const Json::Value& root, const char* szKey) {
  // Runs before the object test, so keys that turn out to be missing are reported too.
  if (const ProfileLookupRecorder& recorder = LookupRecorder()) {
    recorder(szKey);
  }
  if (!root.isObject()) {
    return nullptr;
  }
  return root.find(szKey, szKey + std::strlen(szKey));
}

bool AsInt64(const Json::Value& v, int64_t& out) {
  switch (v.type()) {
    case Json::nullValue:
      out = 0;
      return true;
    case Json::intValue:
      out = v.asInt64();
      return true;
    case Json::uintValue:
      // A word with its top bit set arrives unsigned; keep its bits.
      out = static_cast<int64_t>(v.asUInt64());
      return true;
    case Json::realValue: {
      const double d = v.asDouble();
      // The bounds lie just inside the int64_t range of about 9.22e18 either way, since casting a
      // double beyond it is undefined. NaN fails both comparisons and returns false.
      if (d >= -9.2e18 && d <= 9.2e18) {
        out = static_cast<int64_t>(d);
        return true;
      }
      return false;
    }
    case Json::booleanValue:
      out = v.asBool() ? 1 : 0;
      return true;
    default:
      return false;
  }
}

bool AsInt32(const Json::Value& v, int32_t& out) {
  if (v.isNull()) {
    out = 0;
    return true;
  }
  if (v.isBool()) {
    out = v.asBool() ? 1 : 0;
    return true;
  }
  if (v.isNumeric()) {
    if (v.isInt()) {
      out = v.asInt();
      return true;
    }
    // Whole doubles in range, such as 3.0, were taken by isInt above, so this handles fractions:
    // 3.7 becomes 3 and -3.7 becomes -3. The bounds reach almost one past the int32_t limits
    // because truncation brings 2147483647.5 back to 2147483647. A whole number out of range, such
    // as 3000000000, returns false.
    if (v.isDouble() && !v.isIntegral()) {
      const double d = v.asDouble();
      if (d > -2147483649.0 && d < 2147483648.0) {
        out = static_cast<int32_t>(d);
        return true;
      }
    }
  }
  return false;
}

bool AsBool(const Json::Value& v, bool& out) {
  switch (v.type()) {
    case Json::nullValue:
      out = false;
      return true;
    case Json::booleanValue:
      out = v.asBool();
      return true;
    case Json::intValue:
    case Json::uintValue:
    case Json::realValue:
      out = v.asDouble() != 0.0;
      return true;
    default:
      return false;
  }
}

bool AsText(const Json::Value& v, Jvx::CStringT<char16_t>& out) {
  switch (v.type()) {
    case Json::nullValue:
      out.clear();
      return true;
    case Json::stringValue:
    case Json::intValue:
    case Json::uintValue:
    case Json::realValue:
    case Json::booleanValue:
      out = Wide(v.asString());
      return true;
    default:
      return false;
  }
}

// An explicit null converts, so it overwrites out with 0, while a missing member leaves out as it
// was.
void ReadInt64(const Json::Value& root, const char* szKey, int64_t& out) {
  if (const Json::Value* p = Member(root, szKey)) {
    AsInt64(*p, out);
  }
}

void ReadInt32(const Json::Value& root, const char* szKey, int32_t& out) {
  if (const Json::Value* p = Member(root, szKey)) {
    AsInt32(*p, out);
  }
}

void ReadBool(const Json::Value& root, const char* szKey, bool& out) {
  if (const Json::Value* p = Member(root, szKey)) {
    AsBool(*p, out);
  }
}

void ReadText(const Json::Value& root, const char* szKey, Jvx::CStringT<char16_t>& out) {
  if (const Json::Value* p = Member(root, szKey)) {
    AsText(*p, out);
  }
}

void ReadIfString(const Json::Value& root, const char* szKey, Jvx::CStringT<char16_t>& out) {
  const Json::Value* p = Member(root, szKey);
  if (p && p->isString()) {
    out = Wide(p->asString());
  }
}

void ReadIfBool(const Json::Value& root, const char* szKey, bool& out) {
  const Json::Value* p = Member(root, szKey);
  if (p && p->isBool()) {
    out = p->asBool();
  }
}

void ReadIfInt32(const Json::Value& root, const char* szKey, int32_t& out) {
  const Json::Value* p = Member(root, szKey);
  // isInt judges the value and not just the stored kind: 5.0 is accepted, while 5.5 and 3000000000
  // leave out alone.
  if (p && p->isInt()) {
    out = p->asInt();
  }
}

void AppendStrings(const Json::Value& root,
                   const char* szKey,
                   std::vector<Jvx::CStringT<char16_t>>& vec) {
  const Json::Value* p = Member(root, szKey);
  if (!p || !p->isArray()) {
    return;
  }
  for (const Json::Value& e : *p) {
    if (e.isString()) {
      vec.push_back(Wide(e.asString()));
    }
  }
}

void AppendTexts(const Json::Value& root,
                 const char* szKey,
                 std::vector<Jvx::CStringT<char16_t>>& vec) {
  const Json::Value* p = Member(root, szKey);
  if (!p || !p->isArray()) {
    return;
  }
  for (const Json::Value& e : *p) {
    // A null element converts to empty text and is appended, whereas AppendStrings skips it.
    Jvx::CStringT<char16_t> str;
    if (AsText(e, str)) {
      vec.push_back(str);
    }
  }
}

Jvx::CStringT<char16_t> Wide(const std::string& s) {
  return Jvx::A2BT<65001, char, char16_t>(s);
}

}  // namespace profilejson
