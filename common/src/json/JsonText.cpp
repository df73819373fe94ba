#include "common/JsonText.h"

#include <memory>
#include <sstream>

#include "common/AutoFunTrace.h"
#include "jvxkit/JvxStringConvert.h"

namespace {

Json::StreamWriterBuilder CompactBuilder() {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  builder["commentStyle"] = "None";
  return builder;
}

Json::StreamWriterBuilder StyledBuilder() {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "   ";
  builder["emitUTF8"] = true;
  builder["commentStyle"] = "None";
  return builder;
}

}  // namespace

std::string WriteStyledJson(const Json::Value& value) {
  CAutoFunTrace trace(u"WriteStyledJson");
  static const Json::StreamWriterBuilder builder = StyledBuilder();
  std::string strText = Json::writeString(builder, value);
  strText += '\n';
  return strText;
}

std::string WriteCompactJson(const Json::Value& value) {
  CAutoFunTrace trace(u"WriteCompactJson");
  static const Json::StreamWriterBuilder builder = CompactBuilder();
  std::string strText = Json::writeString(builder, value);
  strText += '\n';
  return strText;
}

Jvx::CStringT<char16_t> WriteCompactJsonW(const Json::Value& value) {
  CAutoFunTrace trace(u"WriteCompactJsonW");
  return Jvx::A2BT<65001, char, char16_t>(WriteCompactJson(value));
}

bool ParseJsonText(const std::string& strText, Json::Value& root) {
  CAutoFunTrace trace(u"ParseJsonText");
  Json::CharReaderBuilder builder;
  builder["allowComments"] = true;
  builder["collectComments"] = false;
  // A text is one value: anything after it means a torn or foreign text.
  builder["failIfExtra"] = true;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value parsed;
  std::string strErrors;
  bool bOk = false;
  try {
    bOk = reader->parse(strText.data(), strText.data() + strText.size(), &parsed, &strErrors);
  } catch (const std::exception&) {
    bOk = false;
  }
  if (bOk) {
    root.swap(parsed);
  }
  return bOk;
}

bool ParseJsonTextW(const Jvx::CStringT<char16_t>& strText, Json::Value& root) {
  CAutoFunTrace trace(u"ParseJsonTextW");
  return ParseJsonText(Jvx::A2BT<65001, char16_t, char>(strText), root);
}
