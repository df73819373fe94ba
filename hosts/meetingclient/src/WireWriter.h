#pragma once
// The few service messages the client writes (a meeting, a profile, the audio-conference
// accounts), put together field by field with protobuf's coded stream. The client does not link
// the generated schema: the main unit alone would make it a program of 160 MB to load, copy and
// sign for every test. The field numbers are the schema's; the tests read the results back with
// the generated classes.

#include <cstdint>
#include <string>
#include <string_view>

namespace toviclient {

class CWireWriter {
 public:
  CWireWriter& String(uint32_t nField, std::string_view value);
  CWireWriter& Int64(uint32_t nField, int64_t nValue);
  CWireWriter& Int32(uint32_t nField, int32_t nValue);
  // A nested message, already written.
  CWireWriter& Message(uint32_t nField, const CWireWriter& nested) {
    return String(nField, nested.Bytes());
  }
  const std::string& Bytes() const { return m_strBytes; }

 private:
  std::string m_strBytes;
};

}  // namespace toviclient
