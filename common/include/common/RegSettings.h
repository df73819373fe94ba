#pragma once
// The plug-ins' registry settings: single values under the plug-in's key in the current user's
// hive (and, for policies, the local machine's). When the process runs as the System account, or
// elevated and the access asks for any write right, a current-user access goes to the hive of
// the user signed in at the desktop (the shell's user) instead of the process's own.

#include <win/registry.h>
#include <win/types.h>

#include "jvxkit/JvxString.h"

// The plug-in's key for the host: "SOFTWARE\Tovi\OutlookPlugin", or "SOFTWARE\Tovi\NotesPlugin"
// for the notes host.
const char16_t* PluginRegistryKey();

// Opens sub key under root; a current-user root is replaced as above for this one open. The
// system's error code; ERROR_INVALID_PARAMETER for a null root, sub key or out handle.
LSTATUS RegOpenKeyForUser(HKEY hRoot,
                          const char16_t* szSubKey,
                          DWORD dwOptions,
                          REGSAM samDesired,
                          HKEY* phKey);

// True only for a REG_DWORD of 4 bytes; *pdwValue is written only then, so a caller's preset
// default survives every failure.
bool RegReadDWORD(HKEY hRoot,
                  const char16_t* szSubKey,
                  const char16_t* szValue,
                  DWORD* pdwValue,
                  DWORD dwExtraAccess = 0);
// As RegReadDWORD, the key opened in the 64-bit view, or in the 32-bit view when the 64-bit one
// has no such key.
bool RegReadDWORDAnyView(HKEY hRoot,
                         const char16_t* szSubKey,
                         const char16_t* szValue,
                         DWORD* pdwValue,
                         DWORD dwExtraAccess = 0);
// Writes a REG_DWORD, creating the key when it cannot be opened.
bool RegWriteDWORD(HKEY hRoot,
                   const char16_t* szSubKey,
                   const char16_t* szValue,
                   DWORD dwValue,
                   DWORD dwExtraAccess = 0);
// Deletes one value; true when it was deleted.
bool RegRemoveValue(HKEY hRoot,
                    const char16_t* szSubKey,
                    const char16_t* szValue,
                    DWORD dwExtraAccess = 0);
// Creates or opens the key with all access; null on failure. The caller closes it.
HKEY RegCreateSubKey(HKEY hRoot, const char16_t* szSubKey, DWORD dwExtraAccess = 0);
inline HKEY RegCreateKeyAll(HKEY hRoot, const char16_t* szSubKey, DWORD dwExtraAccess = 0) {
  return RegCreateSubKey(hRoot, szSubKey, dwExtraAccess);
}

// A REG_SZ value of at most 4096 bytes with its terminator; true only for that type. strValue is
// written only on success; a longer value is a failure, never cut.
bool RegReadString(HKEY hRoot,
                   const char16_t* szSubKey,
                   const char16_t* szValue,
                   Jvx::CStringT<char16_t>& strValue,
                   DWORD dwExtraAccess = 0);
// Writes a REG_SZ with its terminating zero, creating the key when it cannot be opened.
bool RegWriteString(HKEY hRoot,
                    const char16_t* szSubKey,
                    const char16_t* szValue,
                    const char16_t* szData,
                    DWORD dwExtraAccess = 0);

// A REG_BINARY value into the buffer, which is zero-filled first and again on every failure;
// true only when the value exists, is REG_BINARY and fits in dwLength bytes.
bool RegReadBinary(HKEY hRoot,
                   const char16_t* szSubKey,
                   const char16_t* szValue,
                   BYTE* pBuffer,
                   DWORD dwLength,
                   DWORD dwExtraAccess = 0);
// Writes a REG_BINARY, creating the key when it cannot be opened.
bool RegWriteBinary(HKEY hRoot,
                    const char16_t* szSubKey,
                    const char16_t* szValue,
                    const BYTE* pData,
                    DWORD dwLength,
                    DWORD dwExtraAccess = 0);
