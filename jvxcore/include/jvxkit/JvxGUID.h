#pragma once
// Jvx::JvxGUID: one GUID as text, either made here (registry format, braces, upper case) or
// given; with and without braces, and to and from its 16 bytes in text order (RFC 4122).

#include <cstdint>

#include "jvxcore_export.h"
#include "jvxkit/JvxString.h"

namespace Jvx {

class JVXCORE_API JvxGUID {
 public:
  JvxGUID();                                         // a new GUID
  explicit JvxGUID(const CStringT<char16_t>& text);  // the text as given; empty: a new GUID
  ~JvxGUID();
  JvxGUID(const JvxGUID&) = delete;
  JvxGUID& operator=(const JvxGUID&) = delete;

  int operator==(const JvxGUID& other) const;  // 1 when the texts are equal unit for unit
  int operator==(const JvxGUID& other);

  // The text form (braceless 0) or the cached form without braces. When making a GUID failed,
  // the text becomes a substitute built from the current time.
  const CStringT<char16_t>& GetStr(int braceless);
  // The 16 bytes of the text form in text order; 0 (buffer and size untouched) when the text
  // is not a GUID or the buffer is smaller than 16.
  int GetByte(unsigned char* buffer, uint32_t& size);
  // The braceless upper-case text of 16 bytes in text order (size is not read: 16 are).
  int ByteToString(unsigned char* bytes, uint32_t size, CStringT<char16_t>& out, int braceless);

 private:
  void Create();
  static CStringT<char16_t> GetNakedGUID(const CStringT<char16_t>& text);

  int m_nNakedPending = 1;
  CStringT<char16_t> m_strText;
  CStringT<char16_t> m_strNaked;
  char16_t* m_pPlatformText = nullptr;
};

typedef void (*JvxAndroidGuidHook)(CStringT<char16_t>& guid);
// Kept for hosts that set it; nothing in the library calls it.
JVXCORE_API void JvxSetAndroidGuidHook(JvxAndroidGuidHook hook);

}  // namespace Jvx
