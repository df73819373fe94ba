// The word-processor editor's segment id and its change test: an id and a segment input,
// separated by a NUL byte.
#include <json/value.h>

#include "AddInFuzz.h"
#include "body/WordEditor.h"
#include "common/JsonText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes = addinfuzz::Bytes(data, size);
  const size_t nul = bytes.find('\0');
  const Jvx::CStringT<char16_t> id = Jvx::A2BT<65001, char, char16_t>(
      bytes.substr(0, nul == std::string::npos ? bytes.size() : nul));
  const Jvx::CStringT<char16_t> input = Jvx::A2BT<65001, char, char16_t>(
      nul == std::string::npos ? std::string() : bytes.substr(nul + 1));

  // An editor without a document: nothing is written, the id is read and compared.
  calbridge::CWordEditor editor(nullptr);
  const int bParsed = editor.ParseID(id);
  editor.GetBookmarkName();
  const int nChanged = editor.IsInviteChanged(input);
  if (nChanged != 0 && nChanged != 1) {
    __builtin_trap();
  }
  Jvx::CStringT<char16_t> again;
  if (editor.GetID(again)) {
    // What the editor hands out reads back as the same value.
    Json::Value a, b;
    if (!bParsed || !ParseJsonTextW(again, a) || !ParseJsonTextW(id, b) || !(a == b)) {
      __builtin_trap();
    }
  }
  if (editor.Init(id) != 0) {
    __builtin_trap();  // without a document no segment is ever found
  }
  Json::Value parsedInput, parsedId;
  ParseJsonTextW(input, parsedInput);
  ParseJsonTextW(id, parsedId);
  calbridge::CWordEditor::IsSegmentChanged(parsedInput, parsedId);
  return 0;
}
