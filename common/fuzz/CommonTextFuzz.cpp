// Texts from outside that the plug-ins test before use: service links and hosts, shell links,
// and the meeting client's ";"-separated replies.

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/NextToken.h"
#include "common/ServiceUrl.h"
#include "common/ShellOpen.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string units;
  for (size_t i = 0; i + 1 < size; i += 2) {
    units.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  }
  const Jvx::CStringT<char16_t> text(units);

  IsAllowedServiceUrl(text);
  IsHostInDomain(text, u"tovimil.dev");
  std::string host;
  ExtractUrlHost(std::string(reinterpret_cast<const char*>(data), size), host);

  Jvx::CStringT<char16_t> scheme, rest, decoded;
  if (ParseUrlParts(text, scheme, rest) && UnescapeUrl(rest, decoded)) {
    HasDotPathElement(decoded);
  }
  NormalizeExtension(FindExtension(StripOuterQuotes(text)));

  // Every token lies inside the text, and the walk ends.
  size_t pos = 0;
  size_t steps = 0;
  for (;;) {
    Jvx::CRangeT<const char16_t*> range;
    const size_t next = NextToken(StdTokenSearch, text, pos, u";", range);
    if (next == 0) {
      break;
    }
    if (next <= pos || range.begin < text.c_str() || range.end > text.c_str() + text.GetLength() ||
        range.begin > range.end || ++steps > text.GetLength()) {
      __builtin_trap();
    }
    pos = next;
  }
  return 0;
}
