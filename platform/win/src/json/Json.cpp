#include <json/json.h>

#include <exception>
#include <memory>

#include "win/json.h"

namespace jvxwin {

namespace {

Json::CharReaderBuilder MakeBuilder(JsonMode mode) {
  Json::CharReaderBuilder builder;
  if (mode == JsonMode::Strict) {
    Json::CharReaderBuilder::strictMode(&builder.settings_);
  }
  builder["collectComments"] = false;
  builder["stackLimit"] = static_cast<Json::UInt>(kJsonDepthLimit);
  return builder;
}

}  // namespace

bool ParseJson(std::string_view text, Json::Value& root, JsonMode mode, std::string* pErrors) {
  // Made per call: settings are read during static destruction too.
  const Json::CharReaderBuilder builder = MakeBuilder(mode);
  Json::Value parsed;
  std::string strErrors;
  bool bOk = false;
  try {
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    bOk = reader->parse(text.data(), text.data() + text.size(), &parsed, &strErrors);
  } catch (const std::exception& e) {
    // The reader throws past its stack limit rather than answering false.
    strErrors = e.what();
    bOk = false;
  }
  if (bOk) {
    root.swap(parsed);
  } else if (pErrors) {
    *pErrors = strErrors;
  }
  return bOk;
}

}  // namespace jvxwin
