// Meeting texts of the meeting client (base64 of a meeting record) into the meeting JSON.
#include "CoreFuzz.h"
#include "scheduler/MeetingInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  corefuzz::Global();
  CMeetingInfo info;
  info.ParseFromPBString(corefuzz::Text(data, size));
  info.GetJsonString();
  return 0;
}
