// Meeting texts of the scheduling server (base64 of a meeting record) into the add-in's meeting
// information, and the join-link rewrite over any text.
#include "AddInFuzz.h"
#include "global/MeetingInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Jvx::CStringT<char16_t> strText = addinfuzz::Text(data, size);
  calbridge::CMeetingInfo info;
  info.ParseFromPBString(strText);
  info.IsUsePMI();
  const Jvx::CStringT<char16_t> strRewritten = calbridge::RewriteJoinLinks(strText);
  if (strRewritten.GetLength() < strText.GetLength()) {
    __builtin_trap();
  }
  return 0;
}
