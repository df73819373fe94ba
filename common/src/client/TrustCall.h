#pragma once
// The trust verification both signature checks run: one call over the file a path names, again
// from cached retrievals only when the revocation check itself failed. The caller reads the
// state it leaves in the data and then closes it with CloseTrust.

#include <windows.h>

namespace trustcall {

inline LONG RunTrust(const char16_t* szPath,
                     HANDLE hFile,
                     DWORD dwProvFlags,
                     WINTRUST_DATA* pData,
                     WINTRUST_FILE_INFO* pFile) {
  *pFile = WINTRUST_FILE_INFO{sizeof(WINTRUST_FILE_INFO), szPath, hFile, nullptr};
  *pData = WINTRUST_DATA{};
  pData->cbStruct = sizeof(WINTRUST_DATA);
  pData->dwUIChoice = WTD_UI_NONE;
  pData->fdwRevocationChecks = WTD_REVOKE_NONE;
  pData->dwUnionChoice = WTD_CHOICE_FILE;
  pData->pFile = pFile;
  pData->dwStateAction = WTD_STATEACTION_VERIFY;
  pData->dwProvFlags = dwProvFlags;
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  return WinVerifyTrust(nullptr, &action, pData);
}

inline void CloseTrust(WINTRUST_DATA* pData) {
  pData->dwStateAction = WTD_STATEACTION_CLOSE;
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  WinVerifyTrust(nullptr, &action, pData);
}

// hFile (null: none) is the open file whose bytes are checked; the path names the file.
inline LONG VerifyTrust(const char16_t* szPath,
                        WINTRUST_DATA* pData,
                        WINTRUST_FILE_INFO* pFile,
                        HANDLE hFile = nullptr) {
  LONG rc = RunTrust(szPath, hFile, WTD_REVOCATION_CHECK_NONE, pData, pFile);
  if (rc == CERT_E_REVOCATION_FAILURE) {
    CloseTrust(pData);
    rc = RunTrust(szPath, hFile, WTD_REVOCATION_CHECK_NONE | WTD_CACHE_ONLY_URL_RETRIEVAL, pData,
                  pFile);
  }
  return rc;
}

}  // namespace trustcall
