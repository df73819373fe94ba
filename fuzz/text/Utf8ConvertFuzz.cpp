// The UTF-8 conversions give what the system's own conversion gives, unit for unit and with
// the destination past the text untouched: the input read as UTF-8 bytes and as UTF-16 units
// (ill-formed sequences and lone surrogates included), into the converters' room and less.
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "jvxkit/JvxStringConvert.h"

namespace {

template <typename T>
size_t Counted(const std::vector<T>& out, int r) {
  return r <= 0 ? 0 : static_cast<size_t>(r) - (out[r - 1] == T(0) ? 1 : 0);
}

void ToWide(const char* s, size_t n, size_t room) {
  std::vector<char16_t> ours(room + 16, u'\x5a5a');
  std::vector<char16_t> sys(ours);
  const size_t got = jvx_str_convert(CP_UTF8, ours.data(), room, s, n);
  const int r =
      MultiByteToWideChar(CP_UTF8, 0, s, static_cast<int>(n), sys.data(), static_cast<int>(room));
  if (r > 0 && (got != Counted(sys, r) || ours != sys)) {
    std::abort();
  }
}

void ToUtf8(const char16_t* w, size_t n, size_t room) {
  std::vector<char> ours(room + 16, '\x5a');
  std::vector<char> sys(ours);
  const size_t got = jvx_str_convert(CP_UTF8, ours.data(), room, w, n);
  const int r = WideCharToMultiByte(CP_UTF8, 0, w, static_cast<int>(n), sys.data(),
                                    static_cast<int>(room), nullptr, nullptr);
  if (r > 0 && (got != Counted(sys, r) || ours != sys)) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 1 << 16) {
    return 0;
  }
  const char* bytes = reinterpret_cast<const char*>(data);
  // The processor's own steps and the portable ones alike.
  for (const bool bProcessor : {false, true}) {
    jvx_str_convert_processor_steps(bProcessor);
    ToWide(bytes, size, size);      // the converters' room: a unit per byte
    ToWide(bytes, size, size + 3);  // more than enough
  }
  std::vector<char16_t> units(size / 2);
  if (!units.empty()) {
    std::memcpy(units.data(), data, units.size() * 2);
    ToUtf8(units.data(), units.size(), 3 * units.size());  // the least unbounded room
    ToUtf8(units.data(), units.size(), 4 * units.size());  // the converters' room
  }
  // The converters themselves, both ways, beside the system's count.
  const Jvx::A2BT<CP_UTF8, char, char16_t> wide(bytes, size);
  const Jvx::A2BT<CP_UTF8, char16_t, char> narrow(units.data(), units.size());
  std::vector<char16_t> sysWide(size + 1);
  const int rw = MultiByteToWideChar(CP_UTF8, 0, bytes, static_cast<int>(size), sysWide.data(),
                                     static_cast<int>(size));
  if (rw > 0 && (wide.GetLength() != Counted(sysWide, rw) ||
                 std::memcmp(wide.c_str(), sysWide.data(), wide.GetLength() * 2) != 0)) {
    std::abort();
  }
  std::vector<char> sysNarrow(4 * units.size() + 1);
  const int rn =
      WideCharToMultiByte(CP_UTF8, 0, units.data(), static_cast<int>(units.size()),
                          sysNarrow.data(), static_cast<int>(4 * units.size()), nullptr, nullptr);
  if (rn > 0 && (narrow.GetLength() != Counted(sysNarrow, rn) ||
                 std::memcmp(narrow.c_str(), sysNarrow.data(), narrow.GetLength()) != 0)) {
    std::abort();
  }
  return 0;
}
