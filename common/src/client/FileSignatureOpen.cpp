/*
 * Checks a file's signature for callers that also want the raw trust result or hold the file open
 * already. Both public functions run trustcall::VerifyTrust and release its state with CloseTrust.
 * VerifyFileSignature goes on to judge the signer, by CheckSignerChain or by the looser
 * SignedByMaker, while IsFileTrusted stops at the trust result.
 */
#include "common/FileSignatureOpen.h"

#include <string>
#include <vector>

#include <win/kernel.h>
#include <win/nls.h>
#include <win/utf.h>
#include <windows.h>

#include "TrustCall.h"
#include "common/AutoFunTrace.h"
#include "common/FileSignature.h"

namespace {

// A signer certificate named as the maker, with no authority asked for.
bool SignedByMaker(HANDLE hTrustState) {
  CRYPT_PROVIDER_DATA* pProv = WTHelperProvDataFromStateData(hTrustState);
  if (!pProv) {
    return false;
  }
  size_t nMakers = 0;
  const char16_t* const* pMakers = ClientMakerNames(&nMakers);
  for (DWORD i = 0; i < pProv->csSigners; ++i) {
    CRYPT_PROVIDER_SGNR* pSigner = WTHelperGetProvSignerFromChain(pProv, i, FALSE, 0);
    for (DWORD c = 0; pSigner && c < pSigner->csCertChain; ++c) {
      PCCERT_CONTEXT pCert = pSigner->pasCertChain[c].pCert;
      const DWORD n =
          CertGetNameStringW(pCert, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, nullptr, 0);
      if (n <= 1) {
        continue;
      }
      std::vector<char16_t> name(n);
      CertGetNameStringW(pCert, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name.data(), n);
      for (size_t m = 0; m < nMakers; ++m) {
        // The whole name must match, ignoring case.
        if (CompareStringOrdinal(name.data(), -1, pMakers[m], -1, TRUE) == CSTR_EQUAL) {
          return true;
        }
      }
    }
  }
  return false;
}

}  // namespace

// With neither an expected signer nor bRootRequired, a maker's name in the chain is enough.
// bRootRequired without a signer asks for maker and authority together, and an expected signer is
// looked up by CheckSignerChain whatever the flag says.
bool VerifyFileSignature(const char16_t* szFilePath,
                         HANDLE hFile,
                         const char16_t* szExpectedSigner,
                         LONG* plTrustResult,
                         bool bRootRequired) {
  CAutoFunTrace trace(u"VerifyFileSignature");
  // Preset, so that the early returns below leave a defined failure code.
  if (plTrustResult) {
    *plTrustResult = TRUST_E_NOSIGNATURE;
  }
  if (!szFilePath || !*szFilePath) {
    return false;
  }
  HANDLE hOpen = nullptr;
  if (hFile && hFile != INVALID_HANDLE_VALUE) {
    // The bytes checked are those of the open file, whatever the path names by now.
    if (jvxwin::FileHandleDescriptor(hFile) < 0) {
      // A handle without a descriptor is refused instead of falling back to the path.
      return false;
    }
    hOpen = hFile;
  }
  WINTRUST_DATA data;
  WINTRUST_FILE_INFO file;
  const LONG rc = trustcall::VerifyTrust(szFilePath, &data, &file, hOpen);
  if (plTrustResult) {
    *plTrustResult = rc;
  }
  bool bOk = false;
  if (rc == ERROR_SUCCESS) {
    bOk = (szExpectedSigner || bRootRequired)
              ? CheckSignerChain(data.hWVTStateData, szExpectedSigner)
              : SignedByMaker(data.hWVTStateData);
  }
  trustcall::CloseTrust(&data);
  return bOk;
}

// Says nothing about who signed: any signer that passes the trust verification gives true.
bool IsFileTrusted(const char16_t* szFilePath, LONG* plTrustResult) {
  CAutoFunTrace trace(u"IsFileTrusted");
  if (plTrustResult) {
    *plTrustResult = TRUST_E_NOSIGNATURE;
  }
  if (!szFilePath || !*szFilePath) {
    return false;
  }
  WINTRUST_DATA data;
  WINTRUST_FILE_INFO file;
  const LONG rc = trustcall::VerifyTrust(szFilePath, &data, &file);
  if (plTrustResult) {
    *plTrustResult = rc;
  }
  trustcall::CloseTrust(&data);
  return rc == ERROR_SUCCESS;
}
