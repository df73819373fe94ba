/*
 * Appends protobuf fields to the writer's byte string, each as a tag followed by its value,
 * through a coded stream made anew for each field. Fields land in the order of the calls, and
 * nothing sorts or merges them.
 */
#include "WireWriter.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <google/protobuf/wire_format_lite.h>

namespace toviclient {

namespace {

using ::google::protobuf::internal::WireFormatLite;

// The coded stream hands back its unused buffer when it is destroyed, so strOut has its right
// length only once this has returned.
template <class Fn>
void Append(std::string& strOut, Fn fn) {
  ::google::protobuf::io::StringOutputStream stream(&strOut);
  ::google::protobuf::io::CodedOutputStream coded(&stream);
  fn(coded);
}

}  // namespace

CWireWriter& CWireWriter::String(uint32_t nField, std::string_view value) {
  Append(m_strBytes, [&](auto& coded) {
    coded.WriteTag(WireFormatLite::MakeTag(nField, WireFormatLite::WIRETYPE_LENGTH_DELIMITED));
    coded.WriteVarint32(static_cast<uint32_t>(value.size()));
    coded.WriteRaw(value.data(), static_cast<int>(value.size()));
  });
  return *this;
}

CWireWriter& CWireWriter::Int64(uint32_t nField, int64_t nValue) {
  Append(m_strBytes, [&](auto& coded) {
    coded.WriteTag(WireFormatLite::MakeTag(nField, WireFormatLite::WIRETYPE_VARINT));
    // A negative value goes out as its 64-bit two's complement, so -1 takes ten bytes.
    coded.WriteVarint64(static_cast<uint64_t>(nValue));
  });
  return *this;
}

CWireWriter& CWireWriter::Int32(uint32_t nField, int32_t nValue) {
  // int32 is written sign-extended to 64 bits, as protobuf does.
  return Int64(nField, nValue);
}

}  // namespace toviclient
