#pragma once
// What the scheduler core's targets share: the input as text, and one global state on a
// desktop of its own for the readers that ask it for the signed-in user's profile.

#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzPrefix.h"
#include "jvxkit/JvxStringConvert.h"
#include "scheduler/GlobalInfo.h"

namespace corefuzz {

inline std::string Bytes(const uint8_t* data, size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

inline Jvx::CStringT<char16_t> Text(const uint8_t* data, size_t size) {
  return Jvx::A2BT<65001, char, char16_t>(Bytes(data, size));
}

// The global state, made once per process on a fresh prefix.
inline CGlobalInfo& Global() {
  static CGlobalInfo* pGlobal = [] {
    // The state lives to the end of the process; its desktop goes with it.
    fuzzprefix::Folder();
    auto* p = new CGlobalInfo;
    p->UpdateProfile(
        u"{\"userOption3\":512,\"tspAccounts\":[1],\"bosses\":[{\"email\":\"a@x.com,b@x.com\","
        u"\"hostId\":\"h\"}],\"availableDialinCountry\":{\"hash\":\"x\"}}");
    return p;
  }();
  return *pGlobal;
}

}  // namespace corefuzz
