#pragma once
// Profile texts for the profile tests: JSON keys and, under "proto", a message as base64 text.

#include <json/json.h>

#include <schema/SchemaSamples.h>

#include <string>

#include "common/JsonText.h"
#include "jvxkit/JvxStringConvert.h"
#include "scheduler/UserProfile.h"

namespace profiletest {

namespace pb = ::com::vandrel::webapp::proto;

inline CProfileText ProfileW(const std::string& s) {
  return Jvx::A2BT<65001, char, char16_t>(s);
}
inline std::string ProfileU8(const CProfileText& s) {
  return Jvx::A2BT<65001, char16_t, char>(s);
}

// The keys of root, and the message under "proto" when given.
inline CProfileText ProfileText(Json::Value root, const pb::UserProfile* pMessage = nullptr) {
  if (!root.isObject()) {
    root = Json::Value(Json::objectValue);
  }
  if (pMessage) {
    root["proto"] = jvxtest::schema::ToBase64(*pMessage);
  }
  return ProfileW(WriteCompactJson(root));
}

inline Json::Value ParseJson(const std::string& strText) {
  Json::Value root;
  EXPECT_TRUE(ParseJsonText(strText, root)) << strText;
  return root;
}

}  // namespace profiletest
