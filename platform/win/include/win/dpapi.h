#pragma once
// Per-user data protection. A protected blob opens only for the same user on the same prefix:
// it is sealed with AES-256-GCM under the user's own random key, kept in the user's profile
// folder (AppData/Roaming/DataProtection/userKey, mode 0600, made on first use). The blob holds a
// version byte, the nonce, the description and the tag; the description and the optional
// entropy are authenticated with it. A blob that was changed, comes from another user or
// prefix, or is opened with other entropy gives FALSE and ERROR_INVALID_DATA. The output's
// pbData (and the description handed back) are freed with LocalFree.

#include <win/types.h>

typedef struct _CRYPTOAPI_BLOB {
  DWORD cbData;
  BYTE* pbData;
} DATA_BLOB, *PDATA_BLOB;

typedef struct _CRYPTPROTECT_PROMPTSTRUCT {
  DWORD cbSize;
  DWORD dwPromptFlags;
  HWND hwndApp;
  LPCWSTR szPrompt;
} CRYPTPROTECT_PROMPTSTRUCT, *PCRYPTPROTECT_PROMPTSTRUCT;

#define CRYPTPROTECT_UI_FORBIDDEN 0x1
// Only the user's key exists here: a machine-wide blob is refused (ERROR_NOT_SUPPORTED).
#define CRYPTPROTECT_LOCAL_MACHINE 0x4
#define CRYPTPROTECT_AUDIT 0x10

extern "C" {

JVXWIN_API BOOL WINAPI CryptProtectData(DATA_BLOB* pDataIn,
                                        LPCWSTR szDataDescr,
                                        DATA_BLOB* pOptionalEntropy,
                                        PVOID pvReserved,
                                        CRYPTPROTECT_PROMPTSTRUCT* pPromptStruct,
                                        DWORD dwFlags,
                                        DATA_BLOB* pDataOut);

JVXWIN_API BOOL WINAPI CryptUnprotectData(DATA_BLOB* pDataIn,
                                          LPWSTR* ppszDataDescr,
                                          DATA_BLOB* pOptionalEntropy,
                                          PVOID pvReserved,
                                          CRYPTPROTECT_PROMPTSTRUCT* pPromptStruct,
                                          DWORD dwFlags,
                                          DATA_BLOB* pDataOut);

}  // extern "C"
