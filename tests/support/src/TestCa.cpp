/*
 * Makes throwaway certificates and keys for tests, and signs files with them. MakeIdentity does
 * the work for roots, code signers and TLS servers alike; CTestCa keeps a root and passes its data
 * in as the issuer. Create also writes the root's certificate into the prefix's trust folder, so
 * JVX_PREFIX must be set before it is called, while CreateUntrusted leaves the disk alone. Errors
 * are reported as non-fatal test failures, so callers still get an object or an empty value back.
 */
#include "jvxtest/TestCa.h"

#include <gtest/gtest.h>
#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdlib>
#include <fstream>
#include <vector>

namespace jvxtest {

// Owns the key and the certificate. Both free functions accept null, so a half-made identity can
// be destroyed too.
struct CTestIdentity::SData {
  std::string strCommonName;
  EVP_PKEY* pKey = nullptr;
  X509* pCert = nullptr;
  ~SData() {
    X509_free(pCert);
    EVP_PKEY_free(pKey);
  }
};

namespace {

// Makes an OpenSSL free function part of the deleter's type, so the unique_ptr needn't store a
// function pointer.
template <class T, void (*Free)(T*)>
struct CFree {
  void operator()(T* p) const { Free(p); }
};
using BioPtr = std::unique_ptr<BIO, CFree<BIO, BIO_free_all>>;
using CmsPtr = std::unique_ptr<CMS_ContentInfo, CFree<CMS_ContentInfo, CMS_ContentInfo_free>>;

bool AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (!ext) {
    return false;
  }
  // X509_add_ext adds a copy, so ext is freed here whether or not it succeeded.
  const bool ok = X509_add_ext(cert, ext, -1) == 1;
  X509_EXTENSION_free(ext);
  return ok;
}

// A certificate for cn, self-signed when issuer is null; a TLS server's for the names when
// serverNames is given.
CTestIdentity MakeIdentity(const std::string& cn,
                           const CTestIdentity::SData* issuer,
                           const std::vector<std::string>* serverNames = nullptr) {
  auto data = std::make_shared<CTestIdentity::SData>();
  data->strCommonName = cn;
  data->pKey = EVP_EC_gen("P-256");
  data->pCert = X509_new();
  X509* cert = data->pCert;
  // Serials unique per issuer without bookkeeping: 63 random bits.
  uint64_t serial = 0;
  bool ok = data->pKey && cert &&
            RAND_bytes(reinterpret_cast<unsigned char*>(&serial), sizeof serial) == 1;
  // The shift clears the top bit and the OR sets the lowest, so the serial is positive and never
  // zero: 6 becomes 3, and 0 becomes 1.
  serial = (serial >> 1) | 1;
  // Version 2 is how X.509 v3 is encoded, which extensions need. Validity starts an hour ago, so a
  // clock slightly behind still accepts the certificate, and ends 30 days from now.
  ok = ok && X509_set_version(cert, 2) == 1 &&
       ASN1_INTEGER_set_uint64(X509_get_serialNumber(cert), serial) == 1 &&
       X509_gmtime_adj(X509_getm_notBefore(cert), -3600) &&
       X509_gmtime_adj(X509_getm_notAfter(cert), 3600L * 24 * 30) &&
       X509_set_pubkey(cert, data->pKey) == 1;
  X509_NAME* name = ok ? X509_get_subject_name(cert) : nullptr;
  const auto* o = reinterpret_cast<const unsigned char*>("Jvx Tests");
  const auto* c = reinterpret_cast<const unsigned char*>(cn.c_str());
  // The subject is filled in before the issuer is set, because a self-signed certificate copies
  // its issuer name from it.
  ok = ok && X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8, o, -1, -1, 0) == 1 &&
       X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, c, -1, -1, 0) == 1 &&
       X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer->pCert) : name) == 1;
  X509* issuerCert = issuer ? issuer->pCert : cert;
  // The extensions decide what the certificate is good for: issuer and names make a TLS server, an
  // issuer alone makes a code signer, and no issuer makes a root that may sign others.
  if (issuer && serverNames) {
    std::string alt;
    for (const auto& n : *serverNames) {
      // The names a.test and b.test become "DNS:a.test,DNS:b.test". An empty list leaves alt
      // empty, which fails the step below.
      alt += (alt.empty() ? "DNS:" : ",DNS:") + n;
    }
    ok = ok && !alt.empty() &&
         AddExtension(cert, issuerCert, NID_basic_constraints, "critical,CA:FALSE") &&
         AddExtension(cert, issuerCert, NID_key_usage, "critical,digitalSignature") &&
         AddExtension(cert, issuerCert, NID_ext_key_usage, "serverAuth") &&
         AddExtension(cert, issuerCert, NID_subject_alt_name, alt.c_str());
  } else if (issuer) {
    ok = ok && AddExtension(cert, issuerCert, NID_basic_constraints, "critical,CA:FALSE") &&
         AddExtension(cert, issuerCert, NID_key_usage, "critical,digitalSignature") &&
         AddExtension(cert, issuerCert, NID_ext_key_usage, "codeSigning");
  } else {
    ok = ok && AddExtension(cert, issuerCert, NID_basic_constraints, "critical,CA:TRUE") &&
         AddExtension(cert, issuerCert, NID_key_usage, "critical,keyCertSign,cRLSign");
  }
  // Signing comes last because the signature covers all the fields set above. X509_sign returns
  // the signature's size, hence the test for more than 0.
  ok = ok && X509_sign(cert, issuer ? issuer->pKey : data->pKey, EVP_sha256()) > 0;
  if (!ok) {
    ADD_FAILURE() << "could not make the test certificate for " << cn;
  }
  // Returned even after a failure; the test is already marked as failed, but the certificate may
  // be incomplete.
  return CTestIdentity(std::move(data));
}

}  // namespace

const std::string& CTestIdentity::CommonName() const {
  return m_data->strCommonName;
}

std::string CTestIdentity::CertificatePem() const {
  BioPtr bio(BIO_new(BIO_s_mem()));
  if (!bio || PEM_write_bio_X509(bio.get(), m_data->pCert) != 1) {
    ADD_FAILURE() << "could not write the certificate of " << m_data->strCommonName;
    return {};
  }
  char* p = nullptr;
  // p points into the BIO's own memory, so the string must be copied out before bio is freed.
  const long n = BIO_get_mem_data(bio.get(), &p);
  return std::string(p, static_cast<size_t>(n));
}

std::string CTestIdentity::PrivateKeyPem() const {
  BioPtr bio(BIO_new(BIO_s_mem()));
  // No cipher and no passphrase are given, so the key is written unencrypted.
  if (!bio || PEM_write_bio_PrivateKey(bio.get(), m_data->pKey, nullptr, nullptr, 0, nullptr,
                                       nullptr) != 1) {
    ADD_FAILURE() << "could not write the key of " << m_data->strCommonName;
    return {};
  }
  char* p = nullptr;
  const long n = BIO_get_mem_data(bio.get(), &p);
  return std::string(p, static_cast<size_t>(n));
}

std::string CTestIdentity::CertificateDer() const {
  unsigned char* der = nullptr;
  // With der null, i2d_X509 allocates the buffer itself, and it has to be released with
  // OPENSSL_free.
  const int n = i2d_X509(m_data->pCert, &der);
  if (n <= 0) {
    ADD_FAILURE() << "could not encode the certificate of " << m_data->strCommonName;
    return {};
  }
  std::string out(reinterpret_cast<char*>(der), static_cast<size_t>(n));
  OPENSSL_free(der);
  return out;
}

CTestCa CTestCa::CreateUntrusted(const std::string& strCommonName) {
  return CTestCa(MakeIdentity(strCommonName, nullptr));
}

// The common name is also the file name, so a second root of the same name in one prefix replaces
// the first one's file. Without a prefix the CA is still returned and can issue, but nothing is
// written.
CTestCa CTestCa::Create(const std::string& strCommonName) {
  CTestCa ca = CreateUntrusted(strCommonName);
  const char* prefix = std::getenv("JVX_PREFIX");
  if (!prefix || !*prefix) {
    ADD_FAILURE() << "CTestCa::Create needs $JVX_PREFIX (use TempPrefix or PrefixTest)";
    return ca;
  }
  const std::filesystem::path dir = std::filesystem::path(prefix) / "trust";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  std::ofstream out(dir / (strCommonName + ".pem"), std::ios::binary | std::ios::trunc);
  out << ca.m_root.CertificatePem();
  // Closed before the check, so that an error in writing out the buffered bytes shows in the
  // stream's state.
  out.close();
  if (ec || !out) {
    ADD_FAILURE() << "could not write the test CA into " << dir;
  }
  return ca;
}

CTestIdentity CTestCa::Issue(const std::string& strCommonName) const {
  return MakeIdentity(strCommonName, &m_root.Data());
}

CTestIdentity CTestCa::IssueServer(const std::vector<std::string>& names) const {
  if (names.empty()) {
    ADD_FAILURE() << "a server certificate needs at least one name";
  }
  // The first name doubles as the common name, and the whole list goes into the alternative names.
  // With an empty list the call still goes ahead under the name "server", and MakeIdentity reports
  // a failure of its own.
  return MakeIdentity(names.empty() ? std::string("server") : names.front(), &m_root.Data(),
                      &names);
}

bool CTestCa::SignFile(const std::filesystem::path& file, const CTestIdentity& signer) {
  // Signed straight from the file: programs under test are large in sanitized builds.
  BioPtr data(BIO_new_file(file.string().c_str(), "rb"));
  if (!data) {
    ADD_FAILURE() << "could not read " << file;
    return false;
  }
  // Detached leaves the file's bytes out of the signature, and binary keeps OpenSSL from
  // translating line ends, so exactly the bytes on disk are signed.
  CmsPtr cms(CMS_sign(signer.Data().pCert, signer.Data().pKey, nullptr, data.get(),
                      CMS_DETACHED | CMS_BINARY));
  const std::string sig = file.string() + ".p7s";
  // The output is opened only once signing has worked, so a failure there leaves an existing .p7s
  // file as it was.
  BioPtr out(cms ? BIO_new_file(sig.c_str(), "wb") : nullptr);
  // The flush is checked because buffered bytes may fail to reach the disk only then.
  if (!out || i2d_CMS_bio(out.get(), cms.get()) != 1 || BIO_flush(out.get()) != 1) {
    ADD_FAILURE() << "could not sign " << file;
    return false;
  }
  return true;
}

}  // namespace jvxtest
