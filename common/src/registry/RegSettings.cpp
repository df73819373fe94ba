/*
 * Reads and writes registry values on behalf of the person at the desktop, even when the process
 * runs under another account. Each operation passes its root through CUserRoot, which may swap
 * HKEY_CURRENT_USER for the hive of the shell's user, depending on the elevation and the access
 * asked for. Readers open through RegOpenKeyForUser, while value writers use OpenOrCreateForWrite,
 * which creates a missing key. CKey closes the opened key on every return path, and null names or
 * roots are refused before the registry is touched.
 */
#include "common/RegSettings.h"

#include <algorithm>
#include <cstring>

#include <windows.h>

#include "common/HostInfo.h"
#include "common/ProcessIdentity.h"

namespace {

// A current-user root replaced by the shell user's hive for one operation; closed at its end.
class CUserRoot {
 public:
  // Roots other than HKEY_CURRENT_USER pass through unchanged. A system or elevated process may
  // run under a different account than the person at the desktop, so its own hive could be the
  // wrong one. If the shell user's hive cannot be opened, m_hOwned stays null and the given root
  // is used.
  CUserRoot(HKEY hRoot, REGSAM samDesired) : m_hRoot(hRoot) {
    if (hRoot != HKEY_CURRENT_USER) {
      return;
    }
    const int nType = GetElevationType();
#ifdef JVX_LAUNCHER_BUILD
    // The launcher keeps the signed-in user's settings for reads as well as writes.
    (void)samDesired;
    const bool bForUser = nType == kElevationSystem || nType == kElevationFull;
#else
    const bool bForUser =
        nType == kElevationSystem || (nType == kElevationFull && (samDesired & KEY_WRITE));
#endif
    if (bForUser) {
      m_hOwned = OpenShellUserRoot();
      if (m_hOwned) {
        m_hRoot = m_hOwned;
      }
    }
  }
  ~CUserRoot() {
    if (m_hOwned) {
      RegCloseKey(m_hOwned);
    }
  }
  CUserRoot(const CUserRoot&) = delete;
  CUserRoot& operator=(const CUserRoot&) = delete;

  HKEY get() const {
    return m_hRoot;
  }

 private:
  // The hive of the shell's user, opened while this thread acts as that user. Without the
  // shell's token the impersonation fails and the process's own hive is opened.
  static HKEY OpenShellUserRoot() {
    HANDLE hToken = GetExplorerToken();
    const BOOL bImpersonated = hToken ? ImpersonateLoggedOnUser(hToken) : FALSE;
    HKEY hUser = nullptr;
    // RegOpenCurrentUser follows the thread's impersonated user, so it must run before
    // RevertToSelf. The predefined HKEY_CURRENT_USER is cached for the process and would not
    // follow.
    if (RegOpenCurrentUser(KEY_ALL_ACCESS, &hUser) != ERROR_SUCCESS) {
      hUser = nullptr;
    }
    if (bImpersonated) {
      // Without this the thread would go on acting as the shell's user after the call.
      RevertToSelf();
    }
    if (hToken) {
      CloseHandle(hToken);
    }
    return hUser;
  }

  HKEY m_hRoot;
  HKEY m_hOwned = nullptr;
};

// An open key closed at the end of the scope.
class CKey {
 public:
  CKey() = default;
  ~CKey() {
    if (m_hKey) {
      RegCloseKey(m_hKey);
    }
  }
  CKey(const CKey&) = delete;
  CKey& operator=(const CKey&) = delete;
  // Lets the object stand where an API expects an HKEY to fill. Use it while no key is held:
  // filling it again would lose the first handle without closing it.
  HKEY* operator&() { return &m_hKey; }
  HKEY get() const { return m_hKey; }

 private:
  HKEY m_hKey = nullptr;
};

LSTATUS OpenUnder(HKEY hRoot, const char16_t* szSubKey, REGSAM samDesired, HKEY* phKey) {
  return RegOpenKeyExW(hRoot, szSubKey, 0, samDesired, phKey);
}

// Opens the key for writing under the (possibly replaced) root, creating it when it cannot be
// opened.
bool OpenOrCreateForWrite(HKEY hRoot, const char16_t* szSubKey, DWORD dwExtra, HKEY* phKey) {
  // One root serves both attempts, so the key is created in the same hive where opening it failed.
  CUserRoot root(hRoot, dwExtra | KEY_WRITE);
  if (OpenUnder(root.get(), szSubKey, dwExtra | KEY_WRITE, phKey) == ERROR_SUCCESS) {
    return true;
  }
  *phKey = nullptr;
  return RegCreateKeyExW(root.get(), szSubKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                         dwExtra | KEY_ALL_ACCESS, nullptr, phKey, nullptr) == ERROR_SUCCESS;
}

// Leaves *pdwValue untouched on failure, so a caller can preset a default. A longer value fails in
// the query because it does not fit the four bytes, and the size test rejects a REG_DWORD stored
// with fewer.
bool ReadDWORDFrom(HKEY hKey, const char16_t* szValue, DWORD* pdwValue) {
  DWORD dwType = REG_NONE;
  BYTE data[4] = {};
  DWORD cb = sizeof(data);
  if (RegQueryValueExW(hKey, szValue, nullptr, &dwType, data, &cb) != ERROR_SUCCESS ||
      dwType != REG_DWORD || cb != sizeof(DWORD)) {
    return false;
  }
  std::memcpy(pdwValue, data, sizeof(DWORD));
  return true;
}

}  // namespace

const char16_t* PluginRegistryKey() {
  return GetPluginProductType() == 1 ? u"SOFTWARE\\Tovi\\NotesPlugin"
                                     : u"SOFTWARE\\Tovi\\OutlookPlugin";
}

LSTATUS RegOpenKeyForUser(HKEY hRoot,
                          const char16_t* szSubKey,
                          DWORD dwOptions,
                          REGSAM samDesired,
                          HKEY* phKey) {
  if (!hRoot || !szSubKey || !phKey) {
    return ERROR_INVALID_PARAMETER;
  }
  // The replaced root is closed on return, but the opened key stays valid without it. The caller
  // must close that key.
  CUserRoot root(hRoot, samDesired);
  return RegOpenKeyExW(root.get(), szSubKey, dwOptions, samDesired, phKey);
}

bool RegReadDWORD(HKEY hRoot,
                  const char16_t* szSubKey,
                  const char16_t* szValue,
                  DWORD* pdwValue,
                  DWORD dwExtraAccess) {
  if (!hRoot || !szSubKey || !szValue || !pdwValue) {
    return false;
  }
  CKey key;
  if (RegOpenKeyForUser(hRoot, szSubKey, 0, dwExtraAccess | KEY_READ, &key) != ERROR_SUCCESS) {
    return false;
  }
  return ReadDWORDFrom(key.get(), szValue, pdwValue);
}

// Tries the 64-bit view first and turns to the 32-bit one if the key does not open there. The
// choice rests on the key alone: the value is then read from whichever key was opened.
bool RegReadDWORDAnyView(HKEY hRoot,
                         const char16_t* szSubKey,
                         const char16_t* szValue,
                         DWORD* pdwValue,
                         DWORD dwExtraAccess) {
  if (!hRoot || !szSubKey || !szValue || !pdwValue) {
    return false;
  }
  CKey key;
  if (RegOpenKeyForUser(hRoot, szSubKey, 0, dwExtraAccess | KEY_READ | KEY_WOW64_64KEY, &key) !=
          ERROR_SUCCESS &&
      RegOpenKeyForUser(hRoot, szSubKey, 0, dwExtraAccess | KEY_READ | KEY_WOW64_32KEY, &key) !=
          ERROR_SUCCESS) {
    return false;
  }
  return ReadDWORDFrom(key.get(), szValue, pdwValue);
}

bool RegWriteDWORD(HKEY hRoot,
                   const char16_t* szSubKey,
                   const char16_t* szValue,
                   DWORD dwValue,
                   DWORD dwExtraAccess) {
  if (!hRoot || !szSubKey || !szValue) {
    return false;
  }
  CKey key;
  if (!OpenOrCreateForWrite(hRoot, szSubKey, dwExtraAccess, &key)) {
    return false;
  }
  return RegSetValueExW(key.get(), szValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwValue),
                        sizeof(dwValue)) == ERROR_SUCCESS;
}

// Opens the key without creating it. A missing key and a missing value both give false, so false
// does not tell whether something was there to remove.
bool RegRemoveValue(HKEY hRoot,
                    const char16_t* szSubKey,
                    const char16_t* szValue,
                    DWORD dwExtraAccess) {
  if (!hRoot || !szSubKey || !szValue) {
    return false;
  }
  CKey key;
  if (RegOpenKeyForUser(hRoot, szSubKey, 0,
                        dwExtraAccess | KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE,
                        &key) != ERROR_SUCCESS) {
    return false;
  }
  return RegDeleteValueW(key.get(), szValue) == ERROR_SUCCESS;
}

// Returns a key that the caller must close, or null on failure. A key that already exists is
// opened with its contents kept.
HKEY RegCreateSubKey(HKEY hRoot, const char16_t* szSubKey, DWORD dwExtraAccess) {
  if (!hRoot || !szSubKey) {
    return nullptr;
  }
  CUserRoot root(hRoot, dwExtraAccess | KEY_ALL_ACCESS);
  HKEY hKey = nullptr;
  if (RegCreateKeyExW(root.get(), szSubKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                      dwExtraAccess | KEY_ALL_ACCESS, nullptr, &hKey, nullptr) != ERROR_SUCCESS) {
    return nullptr;
  }
  return hKey;
}

// Accepts REG_SZ alone, so an expandable string is refused. strValue is left as it was on failure.
bool RegReadString(HKEY hRoot,
                   const char16_t* szSubKey,
                   const char16_t* szValue,
                   Jvx::CStringT<char16_t>& strValue,
                   DWORD dwExtraAccess) {
  if (!hRoot || !szSubKey || !szValue) {
    return false;
  }
  CKey key;
  if (RegOpenKeyForUser(hRoot, szSubKey, 0, dwExtraAccess | KEY_READ, &key) != ERROR_SUCCESS) {
    return false;
  }
  char16_t buffer[4096 / sizeof(char16_t) + 1] = {};
  DWORD dwType = REG_NONE;
  // The buffer has one unit more than the 4096 bytes offered here. A value that needs more fails
  // instead of being cut, which leaves room for 2047 characters and a terminator.
  DWORD cb = 4096;
  if (RegQueryValueExW(key.get(), szValue, nullptr, &dwType, reinterpret_cast<BYTE*>(buffer),
                       &cb) != ERROR_SUCCESS ||
      dwType != REG_SZ) {
    return false;
  }
  // A value stored without its terminator ends at its size; the extra unit stays zero.
  const size_t nUnits = cb / sizeof(char16_t);
  // Text ends at its first zero within the stored size, or at that size if there is none. Six
  // bytes holding "ab" and a terminator give two characters; six bytes holding "abc" alone give
  // three.
  strValue = Jvx::CStringT<char16_t>(buffer, std::char_traits<char16_t>::find(buffer, nUnits, u'\0')
                                                 ? std::char_traits<char16_t>::length(buffer)
                                                 : nUnits);
  return true;
}

bool RegWriteString(HKEY hRoot,
                    const char16_t* szSubKey,
                    const char16_t* szValue,
                    const char16_t* szData,
                    DWORD dwExtraAccess) {
  if (!hRoot || !szSubKey || !szValue || !szData) {
    return false;
  }
  CKey key;
  if (!OpenOrCreateForWrite(hRoot, szSubKey, dwExtraAccess, &key)) {
    return false;
  }
  // The stored size counts the terminator and is in bytes: "abc" takes 8. The test below keeps the
  // cast to DWORD from cutting a larger size.
  const size_t cb = (std::char_traits<char16_t>::length(szData) + 1) * sizeof(char16_t);
  if (cb > 0xFFFFFFFFu) {
    return false;
  }
  return RegSetValueExW(key.get(), szValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(szData),
                        static_cast<DWORD>(cb)) == ERROR_SUCCESS;
}

bool RegReadBinary(HKEY hRoot,
                   const char16_t* szSubKey,
                   const char16_t* szValue,
                   BYTE* pBuffer,
                   DWORD dwLength,
                   DWORD dwExtraAccess) {
  if (!pBuffer) {
    return false;
  }
  // Clearing comes before the other checks, so every failure past the null-buffer test leaves
  // zeros. pBuffer must have room for dwLength bytes.
  std::fill(pBuffer, pBuffer + dwLength, BYTE{0});
  if (!hRoot || !szSubKey || !szValue) {
    return false;
  }
  CKey key;
  if (RegOpenKeyForUser(hRoot, szSubKey, 0, dwExtraAccess | KEY_READ, &key) != ERROR_SUCCESS) {
    return false;
  }
  DWORD dwType = 0;
  // A shorter value still succeeds, and its size is not reported: 3 bytes read into a buffer of 8
  // are followed by 5 zeros.
  DWORD cbData = dwLength;
  if (RegQueryValueExW(key.get(), szValue, nullptr, &dwType, pBuffer, &cbData) != ERROR_SUCCESS ||
      dwType != REG_BINARY) {
    // A value of another type or one that did not fit must not leave part of itself behind.
    std::fill(pBuffer, pBuffer + dwLength, BYTE{0});
    return false;
  }
  return true;
}

bool RegWriteBinary(HKEY hRoot,
                    const char16_t* szSubKey,
                    const char16_t* szValue,
                    const BYTE* pData,
                    DWORD dwLength,
                    DWORD dwExtraAccess) {
  // Null data is accepted with a length of zero, which stores an empty value.
  if (!hRoot || !szSubKey || !szValue || (!pData && dwLength > 0)) {
    return false;
  }
  CKey key;
  if (!OpenOrCreateForWrite(hRoot, szSubKey, dwExtraAccess, &key)) {
    return false;
  }
  return RegSetValueExW(key.get(), szValue, 0, REG_BINARY, pData, dwLength) == ERROR_SUCCESS;
}
