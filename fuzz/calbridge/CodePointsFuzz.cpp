// The filter table's code-point texts and whole tables.
#include "AddInFuzz.h"
#include "global/CharFilter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Jvx::CStringT<char16_t> strText = addinfuzz::Text(data, size);
  const Jvx::CStringT<char16_t> strSequence = calbridge::CCharFilter::ParseCodePoints(strText);
  // Each number gives at most two units and takes at least one character with its separator.
  if (strSequence.GetLength() > 2 * strText.GetLength()) {
    __builtin_trap();
  }
  calbridge::CCharFilter filter;
  filter.LoadFromText(strText);
  Jvx::CStringT<char16_t> strSample(u"a\u202Eb");
  if (!filter.Sequences().empty()) {
    filter.Filter(strSample);
  }
  return 0;
}
