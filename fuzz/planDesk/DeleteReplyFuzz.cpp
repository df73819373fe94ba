// Delete and fetch replies: the delete answer's split and rules, the fetch answer's rules, its
// meeting record and the record's host id.
#include "CoreFuzz.h"
#include "TickGetMeeting.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  corefuzz::Global();
  const Jvx::CStringT<char16_t> strText = corefuzz::Text(data, size);
  CTickDeleteMeet del;
  del.ToviFeedback(3, strText.c_str());
  del.GetErrorText();
  CTickGetMeeting fetch;
  fetch.ToviFeedback(4, strText.c_str());
  fetch.GetPBMeetingInfo();
  fetch.GetJsonMeetingInfo();
  CTickGetMeeting::DecodeMeetingProto(strText);
  return 0;
}
