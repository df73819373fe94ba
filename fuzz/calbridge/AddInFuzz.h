#pragma once
// What the add-in's targets share: the input as text, and one global state for the profile's
// boss-aware getters.

#include <cstddef>
#include <cstdint>
#include <string>

#include "global/GlobalInfo.h"
#include "jvxkit/JvxStringConvert.h"

namespace addinfuzz {

inline std::string Bytes(const uint8_t* data, size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

inline Jvx::CStringT<char16_t> Text(const uint8_t* data, size_t size) {
  return Jvx::A2BT<65001, char, char16_t>(Bytes(data, size));
}

// The global state without a scheduling server: the getters then take the profile's own values.
inline calbridge::CGlobalInfo& Global() {
  static calbridge::CGlobalInfo* pGlobal = [] {
    auto* p = new calbridge::CGlobalInfo;
    calbridge::g_Global = p;
    return p;
  }();
  return *pGlobal;
}

}  // namespace addinfuzz
