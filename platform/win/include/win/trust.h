#pragma once
// Signature checks of files. A file's signature is a detached PKCS#7/CMS signature beside it,
// "<file>.p7s" (DER or PEM); it is checked with OpenSSL against the CA certificates in the
// prefix's trust/ folder (PEM or DER files). The verification state hands the callers the chain
// of each signer, leaf first, for their own name checks. A file named through an open
// descriptor ("/proc/self/fd/N") is read through it, so the bytes checked are the descriptor's
// whatever its path names meanwhile; its signature is the one beside the file the descriptor
// refers to (none once that file is deleted), or for a sealed copy ("/memfd:SealedCopyOf.<n>",
// see CVerifiedProgram) the one beside the file descriptor <n> of the same process names. A file
// given by its handle (WINTRUST_FILE_INFO's hFile, one of CreateFileW) is read through the handle
// from its start and checked against the signature beside the file its path names: a Windows file
// carries its signature in its bytes, so a copy made from an open file is checked with its
// original's. The prefix setting "trustRevocationFailure" (bool) makes every check that asks for
// network retrieval fail with CERT_E_REVOCATION_FAILURE, as an offline machine does; a check with
// WTD_CACHE_ONLY_URL_RETRIEVAL is not affected.

#include <win/types.h>

// {00AAC56B-CD44-11d0-8CC2-00C04FC295EE}
inline constexpr GUID WINTRUST_ACTION_GENERIC_VERIFY_V2 = {
    0x00AAC56B,
    0xCD44,
    0x11D0,
    {0x8C, 0xC2, 0x00, 0xC0, 0x4F, 0xC2, 0x95, 0xEE}};

#define WTD_UI_ALL 1
#define WTD_UI_NONE 2
#define WTD_REVOKE_NONE 0x00000000
#define WTD_REVOKE_WHOLECHAIN 0x00000001
#define WTD_CHOICE_FILE 1
#define WTD_STATEACTION_IGNORE 0x00000000
#define WTD_STATEACTION_VERIFY 0x00000001
#define WTD_STATEACTION_CLOSE 0x00000002
#define WTD_REVOCATION_CHECK_NONE 0x00000010
#define WTD_REVOCATION_CHECK_END_CERT 0x00000020
#define WTD_REVOCATION_CHECK_CHAIN 0x00000040
#define WTD_CACHE_ONLY_URL_RETRIEVAL 0x00001000

#define TRUST_E_PROVIDER_UNKNOWN JVX_HR(0x800B0001u)
#define TRUST_E_ACTION_UNKNOWN JVX_HR(0x800B0002u)
#define TRUST_E_SUBJECT_FORM_UNKNOWN JVX_HR(0x800B0003u)
#define TRUST_E_NOSIGNATURE JVX_HR(0x800B0100u)
#define CERT_E_EXPIRED JVX_HR(0x800B0101u)
#define CERT_E_UNTRUSTEDROOT JVX_HR(0x800B0109u)
#define CERT_E_CHAINING JVX_HR(0x800B010Au)
#define TRUST_E_FAIL JVX_HR(0x800B010Bu)
#define CERT_E_REVOCATION_FAILURE JVX_HR(0x800B010Eu)
#define TRUST_E_BAD_DIGEST JVX_HR(0x80096010u)

struct WINTRUST_FILE_INFO {
  DWORD cbStruct;
  LPCWSTR pcwszFilePath;
  HANDLE hFile;
  GUID* pgKnownSubject;
};

struct WINTRUST_DATA {
  DWORD cbStruct;
  LPVOID pPolicyCallbackData;
  LPVOID pSIPClientData;
  DWORD dwUIChoice;
  DWORD fdwRevocationChecks;
  DWORD dwUnionChoice;
  union {
    WINTRUST_FILE_INFO* pFile;
    void* pOther;
  };
  DWORD dwStateAction;
  HANDLE hWVTStateData;
  WCHAR* pwszURLReference;
  DWORD dwProvFlags;
  DWORD dwUIContext;
  void* pSignatureSettings;
};

// A certificate: its DER bytes.
struct CERT_CONTEXT {
  DWORD dwCertEncodingType;
  BYTE* pbCertEncoded;
  DWORD cbCertEncoded;
  void* pCertInfo;
  void* hCertStore;
};
typedef const CERT_CONTEXT* PCCERT_CONTEXT;

struct CRYPT_PROVIDER_CERT {
  DWORD cbStruct;
  PCCERT_CONTEXT pCert;
  BOOL fCommercial;
  BOOL fTrustedRoot;
  BOOL fSelfSigned;
};

struct CRYPT_PROVIDER_SGNR {
  DWORD cbStruct;
  FILETIME sftVerifyAsOf;
  DWORD csCertChain;
  CRYPT_PROVIDER_CERT* pasCertChain;
};

struct CRYPT_PROVIDER_DATA {
  DWORD cbStruct;
  DWORD csSigners;
  CRYPT_PROVIDER_SGNR* pasSigners;
};

#define X509_ASN_ENCODING 0x00000001
#define PKCS_7_ASN_ENCODING 0x00010000
#define CERT_NAME_SIMPLE_DISPLAY_TYPE 4

extern "C" {

// ERROR_SUCCESS (0) when the file's signature is intact and its signer chains to a CA of the
// trust store; TRUST_E_NOSIGNATURE, TRUST_E_BAD_DIGEST (the file changed), CERT_E_UNTRUSTEDROOT
// (no chain to a trusted CA), CERT_E_REVOCATION_FAILURE or TRUST_E_ACTION_UNKNOWN otherwise.
// With WTD_STATEACTION_VERIFY the state stays in hWVTStateData until WTD_STATEACTION_CLOSE.
JVXWIN_API LONG WINAPI WinVerifyTrust(HWND hwnd, GUID* pgActionID, LPVOID pWVTData);

JVXWIN_API CRYPT_PROVIDER_DATA* WINAPI WTHelperProvDataFromStateData(HANDLE hStateData);
JVXWIN_API CRYPT_PROVIDER_SGNR* WINAPI
WTHelperGetProvSignerFromChain(CRYPT_PROVIDER_DATA* pProvData,
                               DWORD idxSigner,
                               BOOL fCounterSigner,
                               DWORD idxCounterSigner);
// CERT_NAME_SIMPLE_DISPLAY_TYPE: the common name, else the organisation, else the unit. Returns
// the units written with the terminator (the size needed when pszNameString is null); 1 and an
// empty text when the certificate has none.
JVXWIN_API DWORD WINAPI CertGetNameStringW(PCCERT_CONTEXT pCertContext,
                                           DWORD dwType,
                                           DWORD dwFlags,
                                           void* pvTypePara,
                                           LPWSTR pszNameString,
                                           DWORD cchNameString);

}  // extern "C"
