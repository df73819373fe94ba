#include <win/resource.h>

#include <cstring>

#include "resource/Package.h"

using jvxwin::resource::Entry;

namespace {

// The entry for a name and type, with the Windows error when there is none.
const Entry* FindEntry(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType) {
  auto package = jvxwin::resource::PackageOf(hModule);
  if (!package) {
    // Our executables and shared objects carry no resources.
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  const std::string type = jvxwin::resource::TypeKey(lpType);
  if (type.empty() || !package->HasType(type)) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
  }
  const std::string name = jvxwin::resource::NameKey(lpName);
  const Entry* entry = name.empty() ? nullptr : package->Find(type + "/" + name);
  if (!entry) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  }
  return entry;
}

const Entry* LiveEntry(HRSRC hResInfo) {
  const void* p = hResInfo;
  if (!p || !jvxwin::resource::IsLiveEntry(p)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return static_cast<const Entry*>(p);
}

}  // namespace

extern "C" {

HRSRC WINAPI FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType) {
  if (!lpName || !lpType) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return reinterpret_cast<HRSRC>(const_cast<Entry*>(FindEntry(hModule, lpName, lpType)));
}

HGLOBAL WINAPI LoadResource(HMODULE /*hModule*/, HRSRC hResInfo) {
  const Entry* entry = LiveEntry(hResInfo);
  return entry ? const_cast<char*>(entry->strBytes.data()) : nullptr;
}

DWORD WINAPI SizeofResource(HMODULE /*hModule*/, HRSRC hResInfo) {
  const Entry* entry = LiveEntry(hResInfo);
  return entry ? static_cast<DWORD>(entry->strBytes.size()) : 0;
}

LPVOID WINAPI LockResource(HGLOBAL hResData) {
  return hResData;
}

BOOL WINAPI FreeResource(HGLOBAL /*hResData*/) {
  return FALSE;  // resources live as long as their module, as on Windows
}

int WINAPI LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax) {
  if (!lpBuffer || cchBufferMax < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (cchBufferMax > 0) {
    lpBuffer[0] = 0;
  }
  const Entry* block = FindEntry(hInstance, MAKEINTRESOURCEW((uID >> 4) + 1), RT_STRING);
  if (!block) {
    return 0;
  }
  // 16 strings, each a u16 length and that many UTF-16LE units.
  const std::string& bytes = block->strBytes;
  size_t pos = 0;
  for (UINT i = 0; i < 16; ++i) {
    if (pos + 2 > bytes.size()) {
      SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
      return 0;
    }
    const size_t len = static_cast<unsigned char>(bytes[pos]) |
                       static_cast<size_t>(static_cast<unsigned char>(bytes[pos + 1])) << 8;
    if (pos + 2 + 2 * len > bytes.size()) {
      SetLastError(ERROR_INVALID_DATA);
      return 0;
    }
    if (i == (uID & 15)) {
      if (len == 0) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return 0;
      }
      const char* text = bytes.data() + pos + 2;
      if (cchBufferMax == 0) {
        // The caller gets the string in place (package bytes sit at even offsets of an
        // allocation, so the units are aligned).
        std::memcpy(lpBuffer, &text, sizeof text);
        return static_cast<int>(len);
      }
      const size_t n = std::min(len, static_cast<size_t>(cchBufferMax) - 1);
      std::memcpy(lpBuffer, text, 2 * n);
      lpBuffer[n] = 0;
      return static_cast<int>(n);
    }
    pos += 2 + 2 * len;
  }
  SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return 0;
}

}  // extern "C"
