// GUID text and generation, task memory, per-thread COM initialisation.

#include <openssl/rand.h>

#include <win/com.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Calls to CoInitializeEx on this thread that CoUninitialize has not yet balanced.
thread_local int t_nComInit = 0;

// Braces, 4 dashes and 32 digits, without the terminating null.
constexpr int kGuidChars = 38;

int HexValue(OLECHAR c) {
  if (c >= u'0' && c <= u'9') {
    return c - u'0';
  }
  if (c >= u'a' && c <= u'f') {
    return c - u'a' + 10;
  }
  if (c >= u'A' && c <= u'F') {
    return c - u'A' + 10;
  }
  return -1;
}

// Exactly "{8-4-4-4-12}" of hexadecimal digits.
bool ParseBraced(LPCOLESTR s, GUID& g) {
  // Positions in the text counted from the opening brace at 0. The groups between them have even
  // lengths, so a digit pair never straddles a dash.
  static const int kDashes[] = {9, 14, 19, 24};
  if (s[0] != u'{') {
    return false;
  }
  uint8_t bytes[16];
  int nByte = 0;
  int i = 1;
  for (; i < kGuidChars - 1; ++i) {
    if (i == kDashes[0] || i == kDashes[1] || i == kDashes[2] || i == kDashes[3]) {
      if (s[i] != u'-') {
        return false;
      }
      continue;
    }
    const int hi = HexValue(s[i]);
    // The second digit is read only after the first proved valid. A short string therefore stops
    // at its null, and nothing behind it is read.
    const int lo = hi < 0 ? -1 : HexValue(s[i + 1]);
    if (hi < 0 || lo < 0) {
      return false;
    }
    bytes[nByte++] = static_cast<uint8_t>(hi * 16 + lo);
    // A pair uses two characters, so this step adds to the one in the loop header.
    ++i;
  }
  if (s[kGuidChars - 1] != u'}' || s[kGuidChars] != 0 || nByte != 16) {
    return false;
  }
  // The text shows the number fields high digit first, so they are built by shifts, whatever the
  // machine's byte order: "{00112233-4455-" gives Data1 0x00112233 and Data2 0x4455. Data4 is
  // copied byte by byte.
  g.Data1 = (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) |
            bytes[3];
  g.Data2 = static_cast<uint16_t>((bytes[4] << 8) | bytes[5]);
  g.Data3 = static_cast<uint16_t>((bytes[6] << 8) | bytes[7]);
  for (int k = 0; k < 8; ++k) {
    g.Data4[k] = bytes[8 + k];
  }
  return true;
}

}  // namespace

extern "C" {

HRESULT WINAPI CoInitialize(LPVOID pvReserved) {
  return CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED);
}

HRESULT WINAPI CoInitializeEx(LPVOID /*pvReserved*/, DWORD /*dwCoInit*/) {
  // The first call on a thread gets S_OK, later ones S_FALSE; both count and need their own
  // CoUninitialize. The threading model is ignored.
  return t_nComInit++ == 0 ? S_OK : S_FALSE;
}

void WINAPI CoUninitialize() {
  // A surplus call is ignored. A negative count would make the next first initialisation return
  // S_FALSE.
  if (t_nComInit > 0) {
    --t_nComInit;
  }
}

LPVOID WINAPI CoTaskMemAlloc(SIZE_T cb) {
  // malloc(0) may return null, which callers would take for lack of memory.
  return std::malloc(cb ? cb : 1);
}

LPVOID WINAPI CoTaskMemRealloc(LPVOID pv, SIZE_T cb) {
  return std::realloc(pv, cb ? cb : 1);
}

void WINAPI CoTaskMemFree(LPVOID pv) {
  std::free(pv);
}

HRESULT WINAPI CoCreateGuid(GUID* pguid) {
  if (!pguid) {
    return E_INVALIDARG;
  }
  unsigned char b[16];
  if (RAND_bytes(b, sizeof b) != 1) {
    return E_FAIL;
  }
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
  pguid->Data1 = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
  pguid->Data2 = static_cast<uint16_t>((b[4] << 8) | b[5]);
  pguid->Data3 = static_cast<uint16_t>((b[6] << 8) | b[7]);
  for (int k = 0; k < 8; ++k) {
    pguid->Data4[k] = b[8 + k];
  }
  return S_OK;
}

int WINAPI StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax) {
  // Needs room for 39 characters with the null, and returns that same count; 0 means nothing was
  // written.
  if (!lpsz || cchMax < kGuidChars + 1) {
    return 0;
  }
  char buf[kGuidChars + 1];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", rguid.Data1,
                rguid.Data2, rguid.Data3, rguid.Data4[0], rguid.Data4[1], rguid.Data4[2],
                rguid.Data4[3], rguid.Data4[4], rguid.Data4[5], rguid.Data4[6], rguid.Data4[7]);
  for (int i = 0; i <= kGuidChars; ++i) {
    lpsz[i] = static_cast<OLECHAR>(buf[i]);
  }
  return kGuidChars + 1;
}

HRESULT WINAPI StringFromCLSID(REFCLSID rclsid, LPOLESTR* lplpsz) {
  if (!lplpsz) {
    return E_INVALIDARG;
  }
  *lplpsz = nullptr;
  // The caller owns the string and releases it with CoTaskMemFree.
  auto* p = static_cast<LPOLESTR>(CoTaskMemAlloc((kGuidChars + 1) * sizeof(OLECHAR)));
  if (!p) {
    return E_OUTOFMEMORY;
  }
  StringFromGUID2(rclsid, p, kGuidChars + 1);
  *lplpsz = p;
  return S_OK;
}

HRESULT WINAPI StringFromIID(REFIID rclsid, LPOLESTR* lplpsz) {
  return StringFromCLSID(rclsid, lplpsz);
}

HRESULT WINAPI CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid) {
  if (!pclsid) {
    return E_INVALIDARG;
  }
  // No text stands for the null GUID and counts as success.
  if (!lpsz) {
    *pclsid = GUID_NULL;
    return S_OK;
  }
  GUID g;
  // Only the braced form is accepted, so a ProgID ends here with CO_E_CLASSSTRING. Parsing goes
  // into a local, so a failure leaves the caller's value alone.
  if (!ParseBraced(lpsz, g)) {
    return CO_E_CLASSSTRING;
  }
  *pclsid = g;
  return S_OK;
}

HRESULT WINAPI IIDFromString(LPCOLESTR lpsz, LPGUID lpiid) {
  if (!lpiid) {
    return E_INVALIDARG;
  }
  if (!lpsz) {
    *lpiid = GUID_NULL;
    return S_OK;
  }
  GUID g;
  // Differs from CLSIDFromString in the error given for malformed text.
  if (!ParseBraced(lpsz, g)) {
    return E_INVALIDARG;
  }
  *lpiid = g;
  return S_OK;
}

}  // extern "C"
