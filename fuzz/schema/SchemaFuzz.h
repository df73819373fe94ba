#pragma once
// Messages of the meeting client parsed as the product gets them: serialised bytes, and base64
// text decoded by jvxcore first. Whatever parses must serialise, parse again and serialise to
// the same bytes.
#include <webapp_main.pb.h>
#include <webapp_profile.pb.h>

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "jvxkit/JvxEncoding.h"

namespace jvxfuzz {

namespace pb = ::com::vandrel::webapp::proto;

inline std::string Deterministic(const ::google::protobuf::MessageLite& message) {
  std::string bytes;
  {
    ::google::protobuf::io::StringOutputStream stream(&bytes);
    ::google::protobuf::io::CodedOutputStream coded(&stream);
    coded.SetSerializationDeterministic(true);
    message.SerializeToCodedStream(&coded);
  }
  return bytes;
}

template <class TMessage>
void ParseAndRoundTrip(const std::string& bytes) {
  TMessage message;
  if (!message.ParseFromString(bytes)) {
    return;
  }
  const std::string once = Deterministic(message);
  TMessage again;
  if (!again.ParseFromString(once) || Deterministic(again) != once) {
    std::abort();
  }
}

template <class TMessage>
int FuzzMessage(const uint8_t* data, size_t size) {
  ParseAndRoundTrip<TMessage>(std::string(reinterpret_cast<const char*>(data), size));
  uint32_t length = 0;
  const Jvx::CStringA text(reinterpret_cast<const char*>(data), size);
  if (unsigned char* bytes = Jvx::base64DecodeA(text, length)) {
    ParseAndRoundTrip<TMessage>(std::string(reinterpret_cast<const char*>(bytes), length));
    Jvx::base64FreeDecodeBuffer(bytes);
  }
  return 0;
}

}  // namespace jvxfuzz
