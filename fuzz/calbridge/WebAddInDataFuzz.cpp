// The web add-in's meeting data as the item's custom property holds it.
#include "AddInFuzz.h"
#include "appointment/ApptRules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Jvx::CStringT<char16_t> strKey, strType;
  const bool bFound =
      calbridge::GetAddInToviMeetingKeyFromAddInInfo(addinfuzz::Text(data, size), strKey, strType);
  // A key is a decimal number, found or nothing at all.
  if (bFound == strKey.IsEmpty()) {
    __builtin_trap();
  }
  for (char16_t c : strKey.GetCData()) {
    if (!(c == u'-' || (c >= u'0' && c <= u'9'))) {
      __builtin_trap();
    }
  }
  return 0;
}
