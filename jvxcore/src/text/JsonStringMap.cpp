#include <json/json.h>

#include <memory>
#include <sstream>

#include "jvxkit/JvxStringConvert.h"
#include "jvxkit/JvxStringPiece.h"

namespace Jvx {

namespace {

// Deeper texts are refused: the reader recurses per level, and a flat map needs two.
constexpr unsigned kJsonNestingLimit = 256;

}  // namespace

CStringT<char16_t> GetJsonStringFromMap(const JsonStringMap& map) {
  if (map.empty()) {
    return CStringT<char16_t>();
  }
  Json::Value root;  // null until a member is set: a map of only empty entries writes "null"
  for (const auto& [key, value] : map) {
    if (!key.IsEmpty() && !value.IsEmpty()) {
      root[CWideToUtf8(key).GetCData()] = CWideToUtf8(value).GetCData();
    }
  }
  Json::StreamWriterBuilder writer;  // default settings: tab indentation, one member per line
  return CUtf8ToWide(Json::writeString(writer, root));
}

bool GetMapFromJsonString(const CStringT<char16_t>& text, JsonStringMap& map) {
  if (text.IsEmpty()) {
    return false;
  }
  const std::string utf8 = CWideToUtf8(text).GetCData();
  Json::CharReaderBuilder builder;
  builder["stackLimit"] = static_cast<Json::UInt>(kJsonNestingLimit);
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  std::string errors;
  try {
    if (!reader->parse(utf8.data(), utf8.data() + utf8.size(), &root, &errors)) {
      return false;
    }
  } catch (const std::exception&) {
    return false;  // the reader throws past its stack limit
  }
  if (!root.isObject() || root.empty()) {
    return false;
  }
  for (auto it = root.begin(); it != root.end(); ++it) {
    const std::string key = it.name();
    if (key.empty() || !it->isString()) {
      continue;
    }
    map.emplace(CUtf8ToWide(key), CUtf8ToWide(it->asString()));
  }
  return true;
}

}  // namespace Jvx
