#pragma once
// Jvx::CSensitiveStringT: a string for secret text (passwords, plain keys) whose units are
// overwritten when it is destroyed or wiped. Copies made by growing the buffer are not tracked:
// size it once (reserve) when the text is long.

#include <cstddef>
#include <utility>

#include "jvxcore_export.h"
#include "jvxkit/JvxString.h"

namespace Jvx {

// Overwrites n bytes in a way the compiler does not remove.
JVXCORE_API void JvxSecureZero(void* p, size_t n);

template <typename T>
class CSensitiveStringT : public CStringT<T> {
 public:
  using CStringT<T>::CStringT;
  CSensitiveStringT() = default;
  CSensitiveStringT(const CSensitiveStringT& s) : CStringT<T>(s) {}
  CSensitiveStringT(CSensitiveStringT&& s) noexcept : CStringT<T>(std::move(s)) {}
  CSensitiveStringT& operator=(const CSensitiveStringT& s) {
    if (this != &s) {
      Wipe();
      this->GetData().assign(s.GetCData());
    }
    return *this;
  }
  CSensitiveStringT& operator=(CSensitiveStringT&& s) noexcept {
    if (this != &s) {
      Wipe();
      this->GetData().swap(s.GetData());
      s.Wipe();
    }
    return *this;
  }
  ~CSensitiveStringT() override { Wipe(); }

  // Overwrites the text and empties the string.
  void Wipe() {
    auto& s = this->GetData();
    if (!s.empty()) {
      JvxSecureZero(s.data(), s.size() * sizeof(T));
    }
    s.clear();
  }
};

typedef CSensitiveStringT<char> CSensitiveStringA;

}  // namespace Jvx
