// CreateProcessWithTokenW: a program started as another token. Who a process runs as comes from
// its environment (see Identity.h), so the token's user and elevation travel in it; the start
// itself is CreateProcessW's.

#include <win/security.h>

#include <cstring>
#include <string>
#include <vector>

#include <win/utf.h>

#include "Identity.h"

namespace {

using jvxwin::detail::CTokenIdentity;

// EnvironmentFor picks these by index, so their order is fixed. The equals sign is part of each
// prefix, so an entry such as JVX_USERNAME=x is not taken for JVX_USER.
constexpr const char* kIdentityNames[] = {"JVX_USER=", "JVX_ELEVATION=", "JVX_ADMIN="};

// Walks a block of zero-terminated entries up to the empty entry that ends it. UTF-16 entries are
// converted to UTF-8, while those of a narrow block are copied byte for byte.
std::vector<std::string> CallerBlock(LPVOID block, bool bUnicode) {
  std::vector<std::string> out;
  if (bUnicode) {
    for (const auto* p = static_cast<const char16_t*>(block); *p;) {
      const std::u16string_view entry(p);
      out.push_back(jvxwin::Utf16ToUtf8(entry));
      p += entry.size() + 1;
    }
  } else {
    for (const auto* p = static_cast<const char*>(block); *p; p += std::strlen(p) + 1) {
      out.emplace_back(p);
    }
  }
  return out;
}

bool IsIdentityEntry(const std::string& entry) {
  for (const char* name : kIdentityNames) {
    if (entry.rfind(name, 0) == 0) {
      return true;
    }
  }
  return false;
}

// The environment with the token's identity in place of any the caller's holds.
std::u16string EnvironmentFor(const CTokenIdentity& token, std::vector<std::string> env) {
  // The caller's identity entries go first, because the token's are appended at the end and would
  // otherwise stand behind them as duplicates.
  std::erase_if(env, IsIdentityEntry);
  env.push_back(kIdentityNames[0] + token.strUser);
  env.push_back(kIdentityNames[1] + std::to_string(token.nElevation));
  env.push_back(std::string(kIdentityNames[2]) + (token.bAdmin ? "1" : "0"));
  std::u16string block;
  for (const std::string& e : env) {
    block += jvxwin::Utf8ToUtf16(e);
    block += u'\0';
  }
  // An empty entry ends the block: a lone "A=1" becomes A=1 followed by two zero units.
  block += u'\0';
  return block;
}

}  // namespace

extern "C" {

BOOL WINAPI CreateProcessWithTokenW(HANDLE hToken,
                                    DWORD dwLogonFlags,
                                    LPCWSTR lpApplicationName,
                                    LPWSTR lpCommandLine,
                                    DWORD dwCreationFlags,
                                    LPVOID lpEnvironment,
                                    LPCWSTR lpCurrentDirectory,
                                    LPSTARTUPINFOW lpStartupInfo,
                                    LPPROCESS_INFORMATION lpProcessInformation) {
  (void)dwLogonFlags;  // the stand-in's profiles need no loading
  CTokenIdentity token;
  if (!jvxwin::detail::TokenIdentityOf(hToken, token)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Only a primary token can start a process here; an impersonation token is refused before any
  // environment is built.
  if (!token.bPrimary) {
    SetLastError(ERROR_BAD_TOKEN_TYPE);
    return FALSE;
  }
  const std::vector<std::string> env =
      lpEnvironment ? CallerBlock(lpEnvironment, dwCreationFlags & CREATE_UNICODE_ENVIRONMENT)
                    : jvxwin::detail::ChildEnvironment();
  std::u16string block = EnvironmentFor(token, env);
  // The rebuilt block is UTF-16 whatever the caller passed, so the Unicode flag is added even for
  // a narrow block. No handles are inherited.
  return CreateProcessW(lpApplicationName, lpCommandLine, nullptr, nullptr, FALSE,
                        dwCreationFlags | CREATE_UNICODE_ENVIRONMENT, block.data(),
                        lpCurrentDirectory, lpStartupInfo, lpProcessInformation);
}

}  // extern "C"
