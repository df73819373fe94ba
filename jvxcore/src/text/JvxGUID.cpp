/*
 * Holds a GUID as text, made by the platform generator or given by the caller, and converts
 * between text and 16 bytes in text order. The constructors fill the text; if generation fails it
 * stays empty until GetStr puts a time-based substitute there, and GetByte reports failure before
 * that. The form without braces is worked out on first request and kept.
 */
#include "jvxkit/JvxGUID.h"

#include <windows.h>

#include <cstring>
#include <string>
#include <utility>

#include "jvxkit/JvxTime.h"
#include "text/GuidInternal.h"

namespace Jvx {

JvxCreateGuidFn g_pfnJvxCreateGuid = &CoCreateGuid;

namespace {

JvxAndroidGuidHook g_pfnAndroidGuidHook = nullptr;

// Between the platform structure and text order: the first field and the two 16-bit fields
// are stored little-endian in the structure.
void SwapFieldOrder(unsigned char* b) {
  // The text 00112233-4455-6677 is stored as 33 22 11 00 55 44 77 66, and these swaps give 00 11
  // 22 33 44 55 66 77. They undo themselves, so both directions use them.
  std::swap(b[0], b[3]);
  std::swap(b[1], b[2]);
  std::swap(b[4], b[5]);
  std::swap(b[6], b[7]);
}

}  // namespace

void JvxSetAndroidGuidHook(JvxAndroidGuidHook hook) {
  g_pfnAndroidGuidHook = hook;
}

JvxGUID::JvxGUID() {
  Create();
}

JvxGUID::JvxGUID(const CStringT<char16_t>& text) : m_strText(text) {
  if (m_strText.IsEmpty()) {
    Create();
  }
}

JvxGUID::~JvxGUID() {
  if (m_pPlatformText) {
    CoTaskMemFree(m_pPlatformText);
  }
}

void JvxGUID::Create() {
  GUID guid;
  LPOLESTR text = nullptr;
  if (FAILED(g_pfnJvxCreateGuid(&guid)) || FAILED(StringFromCLSID(guid, &text)) || !text) {
    return;
  }
  // StringFromCLSID allocates this text; the object keeps it until the destructor frees it.
  m_pPlatformText = text;
  m_strText = text;
}

int JvxGUID::operator==(const JvxGUID& other) const {
  // Spelling is compared, so a braced and a brace-less text of the same GUID differ.
  return m_strText == other.m_strText ? 1 : 0;
}

int JvxGUID::operator==(const JvxGUID& other) {
  return m_strText == other.m_strText ? 1 : 0;
}

const CStringT<char16_t>& JvxGUID::GetStr(int braceless) {
  if (m_strText.IsEmpty()) {
    // A time of 1700000000 gives 99999999-1700-0000-0011-000000000000.
    const std::string d = std::to_string(Time::Now().ToTimeT()) + "11112222";
    const std::string sub = "99999999-" + d.substr(0, 4) + "-" + d.substr(4, 4) + "-" +
                            d.substr(8, 4) + "-000000000000";
    m_strText = std::u16string(sub.begin(), sub.end());
  }
  if (!braceless) {
    return m_strText;
  }
  if (m_nNakedPending) {
    m_strNaked = GetNakedGUID(m_strText);
    m_nNakedPending = 0;
  }
  return m_strNaked;
}

CStringT<char16_t> JvxGUID::GetNakedGUID(const CStringT<char16_t>& text) {
  for (CStringT<char16_t>& piece : text.SplitString(CStringT<char16_t>(u"{}"), 1)) {
    piece.Trim();
    if (!piece.IsEmpty()) {
      return piece;
    }
  }
  return CStringT<char16_t>();
}

int JvxGUID::GetByte(unsigned char* buffer, uint32_t& size) {
  if (m_strText.IsEmpty()) {
    return 0;
  }
  CStringT<char16_t> braced = m_strText;
  if (braced[0] != u'{') {
    braced = CStringT<char16_t>(u"{") + m_strText + u"}";
  }
  GUID guid;
  // On entry size is the capacity, at least 16; a failure leaves buffer and size as they were.
  if (FAILED(CLSIDFromString(braced.c_str(), &guid)) || !buffer || size < 16) {
    return 0;
  }
  std::memcpy(buffer, &guid, 16);
  SwapFieldOrder(buffer);
  size = 16;
  return 1;
}

int JvxGUID::ByteToString(unsigned char* bytes,
                          uint32_t /*size*/,
                          CStringT<char16_t>& out,
                          int braceless) {
  if (!bytes) {
    return 0;
  }
  SwapFieldOrder(bytes);  // in place, in the caller's buffer
  GUID guid;
  std::memcpy(&guid, bytes, 16);
  LPOLESTR text = nullptr;
  if (FAILED(StringFromCLSID(guid, &text)) || !text) {
    return 0;
  }
  const CStringT<char16_t> braced(text);
  CoTaskMemFree(text);
  // StringFromCLSID gives 38 characters, so 36 remain without the braces.
  out = CStringT<char16_t>(braced.substr(1, braced.GetLength() - 2));
  if (!braceless) {
    return 1;
  }
  out = GetNakedGUID(out);
  return out.IsEmpty() ? 0 : 1;
}

}  // namespace Jvx
