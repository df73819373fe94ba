#pragma once
// The launcher's form of the signature check: over the bytes of a file it holds open, with the
// trust result reported and the root authority asked for.

#include <win/trust.h>

// Checks the file's signature (the open file's bytes when hFile is a handle of CreateFileW, else
// the file the path names; the signature is the one of the file the path names, so a private
// copy made from the open file is checked with the path of its original) and its signer chain: with
// an expected signer, one name containing it; without one, a name equal to one of the maker's
// (letter case ignored) and, when bRootRequired, another name holding an accepted root authority's.
// *plTrustResult (when given) receives the trust check's result. True when all of this holds.
bool VerifyFileSignature(const char16_t* szFilePath,
                         HANDLE hFile,
                         const char16_t* szExpectedSigner,
                         LONG* plTrustResult,
                         bool bRootRequired);

// The same trust check without any signer test: true when the signature is trusted, whoever
// signed it. *plTrustResult (when given) receives the trust check's result.
bool IsFileTrusted(const char16_t* szFilePath, LONG* plTrustResult);
