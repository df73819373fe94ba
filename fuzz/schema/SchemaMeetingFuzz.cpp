// MeetingProto from bytes and from base64 text.
#include "SchemaFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return jvxfuzz::FuzzMessage<jvxfuzz::pb::MeetingProto>(data, size);
}
