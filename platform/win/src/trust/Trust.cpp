// Signature checks with OpenSSL: a detached CMS signature "<file>.p7s" over the file's bytes,
// its signers chained to the CA certificates of the prefix's trust/ folder.

#include <win/trust.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// pem.h comes before cms.h, which declares its PEM readers only then.
#include <openssl/pem.h>

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <win/kernel.h>
#include <win/prefix.h>
#include <win/utf.h>

#include "process/Emulator.h"

namespace jvxwin {
namespace {

template <class T, void (*Free)(T*)>
struct CFree {
  void operator()(T* p) const { Free(p); }
};
using BioPtr = std::unique_ptr<BIO, CFree<BIO, BIO_free_all>>;
using CmsPtr = std::unique_ptr<CMS_ContentInfo, CFree<CMS_ContentInfo, CMS_ContentInfo_free>>;
using StorePtr = std::unique_ptr<X509_STORE, CFree<X509_STORE, X509_STORE_free>>;
using StoreCtxPtr = std::unique_ptr<X509_STORE_CTX, CFree<X509_STORE_CTX, X509_STORE_CTX_free>>;
using X509Ptr = std::unique_ptr<X509, CFree<X509, X509_free>>;

void FreeCertStack(STACK_OF(X509) * s) {
  sk_X509_pop_free(s, X509_free);
}
using CertStackPtr = std::unique_ptr<STACK_OF(X509), CFree<STACK_OF(X509), FreeCertStack>>;

// A signature or a certificate is a few kilobytes; the bound keeps a huge file from being read.
constexpr size_t kMaxSmallFileBytes = 1u << 20;

// The descriptor of a regular file opened without waiting (a pipe or a device at the path is
// refused, as a folder holds none on the desktop this stands in for); -1 otherwise.
int OpenRegularFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    return -1;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return -1;
  }
  return fd;
}

// A small file whole: a regular file of at most kMaxSmallFileBytes.
bool ReadFile(const std::string& path, std::string& out) {
  return ReadRegularFile(path, kMaxSmallFileBytes, out) == EFileRead::Ok;
}

// Certificates of one file: every PEM certificate in it, or one DER certificate.
void LoadCertificates(const std::string& bytes, std::vector<X509Ptr>& out) {
  BioPtr bio(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
  bool any = false;
  while (X509* cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
    out.emplace_back(cert);
    any = true;
  }
  ERR_clear_error();
  if (!any) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    if (X509* cert = d2i_X509(nullptr, &p, static_cast<long>(bytes.size()))) {
      out.emplace_back(cert);
    }
    ERR_clear_error();
  }
}

StorePtr TrustStore() {
  StorePtr store(X509_STORE_new());
  const std::string dir = PrefixPath("trust", true);
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] == '.') {
        continue;
      }
      std::string bytes;
      if (!ReadFile(dir + "/" + e->d_name, bytes)) {
        continue;
      }
      std::vector<X509Ptr> certs;
      LoadCertificates(bytes, certs);
      for (const X509Ptr& c : certs) {
        X509_STORE_add_cert(store.get(), c.get());
      }
    }
    closedir(d);
  }
  ERR_clear_error();
  return store;
}

CmsPtr ReadSignature(const std::string& bytes) {
  BioPtr bio(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
  CMS_ContentInfo* cms = PEM_read_bio_CMS(bio.get(), nullptr, nullptr, nullptr);
  if (!cms) {
    ERR_clear_error();
    BioPtr der(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
    cms = d2i_CMS_bio(der.get(), nullptr);
  }
  ERR_clear_error();
  return CmsPtr(cms);
}

std::u16string NameEntry(X509_NAME* name, int nid) {
  const int idx = X509_NAME_get_index_by_NID(name, nid, -1);
  if (idx < 0) {
    return {};
  }
  unsigned char* utf8 = nullptr;
  const int n =
      ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, idx)));
  if (n < 0) {
    return {};
  }
  std::u16string out =
      Utf8ToUtf16(std::string(reinterpret_cast<char*>(utf8), static_cast<size_t>(n)));
  OPENSSL_free(utf8);
  return out;
}

// The verification state: what WTHelper* hand out, owned in one place.
struct CTrustState {
  struct CCert {
    std::string der;
    std::u16string strSimpleName;
    CERT_CONTEXT context{};
  };
  std::vector<std::vector<std::unique_ptr<CCert>>> chains;  // per signer, leaf first
  std::vector<std::vector<CRYPT_PROVIDER_CERT>> providerCerts;
  std::vector<CRYPT_PROVIDER_SGNR> signers;
  CRYPT_PROVIDER_DATA data{};

  void Seal() {
    providerCerts.clear();
    signers.clear();
    for (auto& chain : chains) {
      std::vector<CRYPT_PROVIDER_CERT> certs;
      for (auto& c : chain) {
        c->context.dwCertEncodingType = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;
        c->context.pbCertEncoded = reinterpret_cast<BYTE*>(c->der.data());
        c->context.cbCertEncoded = static_cast<DWORD>(c->der.size());
        c->context.pCertInfo = c.get();  // names are read through it
        CRYPT_PROVIDER_CERT pc{};
        pc.cbStruct = sizeof pc;
        pc.pCert = &c->context;
        certs.push_back(pc);
      }
      providerCerts.push_back(std::move(certs));
    }
    for (auto& certs : providerCerts) {
      CRYPT_PROVIDER_SGNR s{};
      s.cbStruct = sizeof s;
      s.csCertChain = static_cast<DWORD>(certs.size());
      s.pasCertChain = certs.data();
      signers.push_back(s);
    }
    data.cbStruct = sizeof data;
    data.csSigners = static_cast<DWORD>(signers.size());
    data.pasSigners = signers.data();
  }
};

std::mutex g_stateLock;
std::set<CTrustState*>& LiveStates() {
  static auto* states = new std::set<CTrustState*>;
  return *states;
}

std::unique_ptr<CTrustState::CCert> CertOf(X509* x) {
  auto c = std::make_unique<CTrustState::CCert>();
  unsigned char* der = nullptr;
  const int n = i2d_X509(x, &der);
  if (n > 0) {
    c->der.assign(reinterpret_cast<char*>(der), static_cast<size_t>(n));
    OPENSSL_free(der);
  }
  X509_NAME* subject = X509_get_subject_name(x);
  c->strSimpleName = NameEntry(subject, NID_commonName);
  if (c->strSimpleName.empty()) {
    c->strSimpleName = NameEntry(subject, NID_organizationName);
  }
  if (c->strSimpleName.empty()) {
    c->strSimpleName = NameEntry(subject, NID_organizationalUnitName);
  }
  return c;
}

bool AllDigits(const std::string& s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

// "/proc/self/fd/N" or "/proc/<pid>/fd/N": a file named through an open descriptor.
bool IsDescriptorPath(const std::string& strFile) {
  const std::string kProc = "/proc/";
  if (strFile.rfind(kProc, 0) != 0) {
    return false;
  }
  const size_t nFd = strFile.find("/fd/", kProc.size());
  if (nFd == std::string::npos) {
    return false;
  }
  const std::string strOwner = strFile.substr(kProc.size(), nFd - kProc.size());
  return (strOwner == "self" || AllDigits(strOwner)) && AllDigits(strFile.substr(nFd + 4));
}

// The detached signature beside a file. A file named through its descriptor has the signature
// beside the file the descriptor refers to now; one that was deleted has none.
std::string SignaturePathOf(const std::string& strFile) {
  if (!IsDescriptorPath(strFile)) {
    return strFile + ".p7s";
  }
  char target[4096];
  const ssize_t n = readlink(strFile.c_str(), target, sizeof target - 1);
  if (n <= 0 || target[0] != '/') {
    return std::string();
  }
  const std::string strTarget(target, static_cast<size_t>(n));
  const std::string kDeleted = " (deleted)";
  // A sealed copy carries the signature of the file it copies, as a Windows file carries its
  // signature in its bytes.
  if (jvxwin::detail::IsSealedCopyLink(strTarget)) {
    const std::string strOriginal = jvxwin::detail::SealedCopyOriginal(strFile);
    return strOriginal.empty() ? std::string() : strOriginal + ".p7s";
  }
  if (strTarget.size() > kDeleted.size() &&
      strTarget.compare(strTarget.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0) {
    return std::string();
  }
  return strTarget + ".p7s";
}

// The bytes of strFile checked against the signature strSignature.
LONG Verify(const std::string& strFile, const std::string& strSignature, CTrustState& state) {
  std::string sig;
  // The signed file is digested in pieces as it is read: a package of any size costs no memory.
  const int fd = OpenRegularFile(strFile);
  if (fd < 0) {
    return TRUST_E_SUBJECT_FORM_UNKNOWN;
  }
  BioPtr data(BIO_new_fd(fd, BIO_CLOSE));
  if (!data) {
    close(fd);
    return TRUST_E_SUBJECT_FORM_UNKNOWN;
  }
  if (strSignature.empty() || !ReadFile(strSignature, sig)) {
    return TRUST_E_NOSIGNATURE;
  }
  CmsPtr cms = ReadSignature(sig);
  if (!cms || OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed) {
    return TRUST_E_NOSIGNATURE;
  }
  StorePtr store = TrustStore();
  // First the signature over the bytes alone: a failure here means the file changed.
  {
    if (CMS_verify(cms.get(), nullptr, nullptr, data.get(), nullptr,
                   CMS_BINARY | CMS_NO_SIGNER_CERT_VERIFY) != 1) {
      ERR_clear_error();
      return TRUST_E_BAD_DIGEST;
    }
  }
  // Then every signer's chain to a trusted CA.
  STACK_OF(X509)* signers = CMS_get0_signers(cms.get());
  CertStackPtr included(CMS_get1_certs(cms.get()));
  bool allTrusted = signers && sk_X509_num(signers) > 0;
  for (int i = 0; signers && i < sk_X509_num(signers); ++i) {
    X509* leaf = sk_X509_value(signers, i);
    StoreCtxPtr ctx(X509_STORE_CTX_new());
    X509_STORE_CTX_init(ctx.get(), store.get(), leaf, included.get());
    X509_STORE_CTX_set_purpose(ctx.get(), X509_PURPOSE_ANY);
    const bool ok = X509_verify_cert(ctx.get()) == 1;
    allTrusted = allTrusted && ok;
    std::vector<std::unique_ptr<CTrustState::CCert>> chain;
    if (ok) {
      STACK_OF(X509)* built = X509_STORE_CTX_get0_chain(ctx.get());
      for (int j = 0; j < sk_X509_num(built); ++j) {
        chain.push_back(CertOf(sk_X509_value(built, j)));
      }
    } else {
      chain.push_back(CertOf(leaf));
    }
    state.chains.push_back(std::move(chain));
  }
  sk_X509_free(signers);
  ERR_clear_error();
  state.Seal();
  return allTrusted ? ERROR_SUCCESS : CERT_E_UNTRUSTEDROOT;
}

}  // namespace
}  // namespace jvxwin

extern "C" {

LONG WINAPI WinVerifyTrust(HWND hwnd, GUID* pgActionID, LPVOID pWVTData) {
  (void)hwnd;
  auto* wtd = static_cast<WINTRUST_DATA*>(pWVTData);
  if (!pgActionID || !IsEqualGUID(*pgActionID, WINTRUST_ACTION_GENERIC_VERIFY_V2)) {
    return TRUST_E_ACTION_UNKNOWN;
  }
  if (!wtd || wtd->cbStruct < sizeof(WINTRUST_DATA)) {
    return ERROR_INVALID_PARAMETER;
  }
  if (wtd->dwStateAction == WTD_STATEACTION_CLOSE) {
    auto* state = static_cast<jvxwin::CTrustState*>(wtd->hWVTStateData);
    std::lock_guard<std::mutex> guard(jvxwin::g_stateLock);
    if (state && jvxwin::LiveStates().erase(state)) {
      delete state;
    }
    wtd->hWVTStateData = nullptr;
    return ERROR_SUCCESS;
  }
  if (wtd->dwUnionChoice != WTD_CHOICE_FILE || !wtd->pFile || !wtd->pFile->pcwszFilePath) {
    return TRUST_E_SUBJECT_FORM_UNKNOWN;
  }
  const std::string strPath = jvxwin::NativePath(jvxwin::View(wtd->pFile->pcwszFilePath));
  std::string strFile = strPath;
  std::string strSignature = jvxwin::SignaturePathOf(strPath);
  if (wtd->pFile->hFile && wtd->pFile->hFile != INVALID_HANDLE_VALUE) {
    // The open file's bytes, from its start, against the signature of the file the path names.
    const int nFd = jvxwin::FileHandleDescriptor(wtd->pFile->hFile);
    if (nFd < 0) {
      return TRUST_E_SUBJECT_FORM_UNKNOWN;
    }
    strFile = "/proc/self/fd/" + std::to_string(nFd);
    strSignature = strPath + ".p7s";
  }
  auto state = std::make_unique<jvxwin::CTrustState>();
  LONG rc = jvxwin::Verify(strFile, strSignature, *state);
  if (rc == ERROR_SUCCESS && jvxwin::SettingBool("trustRevocationFailure", false) &&
      !(wtd->dwProvFlags & WTD_CACHE_ONLY_URL_RETRIEVAL)) {
    rc = CERT_E_REVOCATION_FAILURE;  // the revocation servers cannot be reached
  }
  if (wtd->dwStateAction == WTD_STATEACTION_VERIFY) {
    std::lock_guard<std::mutex> guard(jvxwin::g_stateLock);
    jvxwin::LiveStates().insert(state.get());
    wtd->hWVTStateData = state.release();
  }
  return rc;
}

CRYPT_PROVIDER_DATA* WINAPI WTHelperProvDataFromStateData(HANDLE hStateData) {
  auto* state = static_cast<jvxwin::CTrustState*>(hStateData);
  std::lock_guard<std::mutex> guard(jvxwin::g_stateLock);
  return state && jvxwin::LiveStates().count(state) ? &state->data : nullptr;
}

CRYPT_PROVIDER_SGNR* WINAPI WTHelperGetProvSignerFromChain(CRYPT_PROVIDER_DATA* pProvData,
                                                           DWORD idxSigner,
                                                           BOOL fCounterSigner,
                                                           DWORD idxCounterSigner) {
  (void)idxCounterSigner;
  if (!pProvData || fCounterSigner || idxSigner >= pProvData->csSigners) {
    return nullptr;
  }
  return &pProvData->pasSigners[idxSigner];
}

DWORD WINAPI CertGetNameStringW(PCCERT_CONTEXT pCertContext,
                                DWORD dwType,
                                DWORD dwFlags,
                                void* pvTypePara,
                                LPWSTR pszNameString,
                                DWORD cchNameString) {
  (void)dwFlags;
  (void)pvTypePara;
  std::u16string name;
  if (pCertContext && pCertContext->pCertInfo && dwType == CERT_NAME_SIMPLE_DISPLAY_TYPE) {
    name = static_cast<const jvxwin::CTrustState::CCert*>(pCertContext->pCertInfo)->strSimpleName;
  }
  if (!pszNameString || !cchNameString) {
    return static_cast<DWORD>(name.size() + 1);
  }
  const size_t n = std::min<size_t>(name.size(), cchNameString - 1);
  std::memcpy(pszNameString, name.data(), n * sizeof(char16_t));
  pszNameString[n] = u'\0';
  return static_cast<DWORD>(n + 1);
}

}  // extern "C"
