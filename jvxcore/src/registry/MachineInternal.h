#pragma once
// The adapter list behind the machine-address lookup. Exported only so that the library's tests
// can give it a list of their own; not part of the public headers.

#include <cstdint>
#include <string>
#include <vector>

#include "jvxcore_export.h"
#include "jvxkit/JvxString.h"

namespace Jvx {

struct AdapterInfo_s {
  std::string description;       // UTF-8
  std::vector<uint8_t> address;  // the physical address; only 6-byte ones count
};

// Fills the list in the system's order; false when the list cannot be read.
typedef bool (*AdapterListSource)(std::vector<AdapterInfo_s>& adapters);

// The first usable address of the list in the short ("0011-2233-4455") or dashed form: all-zero
// and non-6-byte addresses are skipped, adapters described as virtual count only when no other
// one has an address. result is left as it is when the list has none.
JVXCORE_API void PickAdapterAddress(const std::vector<AdapterInfo_s>& adapters,
                                    bool dashed,
                                    CStringT<char16_t>& result);

// Replaces the machine's adapter list (null: the machine's own again) and forgets the cached
// addresses.
JVXCORE_API void SetAdapterListSource(AdapterListSource source);

}  // namespace Jvx
