// The plain-text editor's lookup and change test: a segment id, a segment input and a body, as
// three pieces of the input separated by NUL bytes.
#include "AddInFuzz.h"
#include "body/NativeEditor.h"

namespace {

Jvx::CStringT<char16_t> Piece(const std::string& s, size_t& at) {
  const size_t end = s.find('\0', at);
  const std::string piece = s.substr(at, end == std::string::npos ? std::string::npos : end - at);
  at = end == std::string::npos ? s.size() : end + 1;
  return Jvx::A2BT<65001, char, char16_t>(piece);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes = addinfuzz::Bytes(data, size);
  size_t at = 0;
  const Jvx::CStringT<char16_t> id = Piece(bytes, at);
  const Jvx::CStringT<char16_t> input = Piece(bytes, at);
  const Jvx::CStringT<char16_t> body = Piece(bytes, at);

  Jvx::CStringT<char16_t> text;
  calbridge::CNativeEditor::ParseID(id, text);
  size_t s = 0, e = 0;
  if (calbridge::CNativeEditor::FindSegment(text, body, s, e)) {
    if (s > e || e > body.GetLength()) {
      __builtin_trap();
    }
    const Jvx::CStringT<char16_t> old(body.GetCData().substr(s, e - s));
    const Jvx::CStringT<char16_t> stripped = calbridge::CNativeEditor::WithoutMailtoTag(old, body);
    if (stripped.GetLength() > old.GetLength()) {
      __builtin_trap();
    }
    const Jvx::CStringT<char16_t> fresh = calbridge::CNativeEditor::GetSegmentText(input);
    // The comparison is symmetric and a text equals itself.
    if (calbridge::CNativeEditor::IsSameText(fresh, stripped) !=
            calbridge::CNativeEditor::IsSameText(stripped, fresh) ||
        !calbridge::CNativeEditor::IsSameText(fresh, fresh)) {
      __builtin_trap();
    }
  }
  return 0;
}
