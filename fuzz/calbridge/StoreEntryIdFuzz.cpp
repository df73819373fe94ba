// A store entry ID as the message store hands it out, of any length.
#include <cstring>
#include <vector>

#include "AddInFuzz.h"
#include "appointment/ApptAddress.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy, so that any read past the end is seen by the sanitizer.
  std::vector<BYTE> entry(data, data + size);
  Jvx::CStringT<char16_t> strDn, strServer;
  calbridge::GetExAddressFromEntryID(entry.data(), entry.size(), strDn);
  calbridge::GetServerNameFromStoreEntryID(entry.data(), entry.size(), strServer);
  // The readers only read.
  if (size != 0 && std::memcmp(entry.data(), data, size) != 0) {
    __builtin_trap();
  }
  return 0;
}
