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

int HexDigit(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

// The code unit of the "\uXXXX" escape whose backslash is at p, or -1 when it is no such escape.
int EscapedUnit(const std::string& strText, size_t p) {
  if (p + 6 > strText.size() || strText[p + 1] != 'u') {
    return -1;
  }
  int nUnit = 0;
  for (size_t k = p + 2; k < p + 6; ++k) {
    const int nDigit = HexDigit(strText[k]);
    if (nDigit < 0) {
      return -1;
    }
    nUnit = nUnit * 16 + nDigit;
  }
  return nUnit;
}

// The reader takes a second surrogate escape alone as a character, which UTF-8 cannot carry,
// and a first one followed by any escape as a pair: such values would not read back the same
// once written. An escaped half counts only with its other half escaped beside it.
bool HasLoneSurrogateEscape(const std::string& strText) {
  bool bFirstPending = false;
  for (size_t p = strText.find('\\'); p != std::string::npos; p = strText.find('\\', p)) {
    const int nUnit = EscapedUnit(strText, p);
    const bool bSecond = nUnit >= 0xDC00 && nUnit <= 0xDFFF;
    if (bSecond != bFirstPending) {
      return true;
    }
    bFirstPending = nUnit >= 0xD800 && nUnit <= 0xDBFF;
    p += nUnit >= 0 ? 6 : 2;
    if (bFirstPending && (p >= strText.size() || strText[p] != '\\')) {
      return true;
    }
  }
  return false;
}

bool ParseWith(const Json::CharReaderBuilder& builder,
               const std::string& strText,
               Json::Value& root) {
  if (HasLoneSurrogateEscape(strText)) {
    return false;
  }
  Json::Value parsed;
  std::string strErrors;
  bool bOk = false;
  try {
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    bOk = reader->parse(strText.data(), strText.data() + strText.size(), &parsed, &strErrors);
  } catch (const std::exception&) {
    // The reader throws past its stack limit rather than answering false.
    bOk = false;
  }
  if (bOk) {
    root.swap(parsed);
  }
  return bOk;
}

Json::CharReaderBuilder StoredBuilder() {
  Json::CharReaderBuilder builder;
  builder["allowComments"] = true;
  builder["collectComments"] = false;
  // A text is one value: anything after it means a torn or foreign text.
  builder["failIfExtra"] = true;
  builder["stackLimit"] = static_cast<Json::UInt>(kJsonNestingLimit);
  return builder;
}

Json::CharReaderBuilder StrictBuilder() {
  Json::CharReaderBuilder builder;
  Json::CharReaderBuilder::strictMode(&builder.settings_);
  builder["stackLimit"] = static_cast<Json::UInt>(kJsonNestingLimit);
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
  // Made per call: no reader state outlives a plug-in that is unloaded.
  const Json::CharReaderBuilder builder = StoredBuilder();
  return ParseWith(builder, strText, root);
}

bool ParseJsonTextW(const Jvx::CStringT<char16_t>& strText, Json::Value& root) {
  CAutoFunTrace trace(u"ParseJsonTextW");
  return ParseJsonText(Jvx::A2BT<65001, char16_t, char>(strText), root);
}

bool ParseStrictJsonText(const std::string& strText, Json::Value& root) {
  CAutoFunTrace trace(u"ParseStrictJsonText");
  // Made per call: no reader state outlives a plug-in that is unloaded.
  const Json::CharReaderBuilder builder = StrictBuilder();
  return ParseWith(builder, strText, root);
}

bool ParseStrictJsonTextW(const Jvx::CStringT<char16_t>& strText, Json::Value& root) {
  CAutoFunTrace trace(u"ParseStrictJsonTextW");
  return ParseStrictJsonText(Jvx::A2BT<65001, char16_t, char>(strText), root);
}
