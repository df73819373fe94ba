#include <windows.h>

#include <gtest/gtest.h>
#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "jvxtest/Files.h"
#include "jvxtest/TempDir.h"
#include "win/prefix.h"
#include "win/trust.h"
#include "win/utf.h"

namespace fs = std::filesystem;

namespace {

// A test certification authority and the signer certificates it issues (EC keys, quick to make).
struct CIdentity {
  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;
  ~CIdentity() {
    X509_free(cert);
    EVP_PKEY_free(key);
  }
};

std::unique_ptr<CIdentity> Issue(const std::string& cn, const CIdentity* issuer, long serial) {
  auto id = std::make_unique<CIdentity>();
  id->key = EVP_EC_gen("P-256");
  id->cert = X509_new();
  X509_set_version(id->cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(id->cert), serial);
  X509_gmtime_adj(X509_getm_notBefore(id->cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(id->cert), 3600L * 24 * 30);
  X509_set_pubkey(id->cert, id->key);
  X509_NAME* name = X509_get_subject_name(id->cert);
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>("Jvx Tests"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0);
  X509_set_issuer_name(id->cert, issuer ? X509_get_subject_name(issuer->cert) : name);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer ? issuer->cert : id->cert, id->cert, nullptr, nullptr, 0);
  const char* constraints = issuer ? "critical,CA:FALSE" : "critical,CA:TRUE";
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, NID_basic_constraints, constraints);
  X509_add_ext(id->cert, ext, -1);
  X509_EXTENSION_free(ext);
  X509_sign(id->cert, issuer ? issuer->key : id->key, EVP_sha256());
  return id;
}

void WriteCertPem(const CIdentity& id, const fs::path& path) {
  BIO* bio = BIO_new_file(path.c_str(), "w");
  ASSERT_NE(bio, nullptr);
  PEM_write_bio_X509(bio, id.cert);
  BIO_free(bio);
}

// Writes "<file>.p7s": a detached DER signature by the signer, carrying its certificate.
void SignFile(const fs::path& file, const CIdentity& signer) {
  const std::string bytes = jvxtest::ReadFileBytes(file);
  BIO* data = BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size()));
  CMS_ContentInfo* cms =
      CMS_sign(signer.cert, signer.key, nullptr, data, CMS_DETACHED | CMS_BINARY);
  ASSERT_NE(cms, nullptr);
  BIO* out = BIO_new_file((file.string() + ".p7s").c_str(), "wb");
  i2d_CMS_bio(out, cms);
  BIO_free(out);
  CMS_ContentInfo_free(cms);
  BIO_free(data);
}

class Trust : public jvxtest::PrefixTest {
 protected:
  void SetUp() override {
    m_root = Issue("Jvx Test Root CA", nullptr, 1);
    m_signer = Issue("Jvx Test Signer", m_root.get(), 2);
    fs::create_directories(prefix() / "trust");
    WriteCertPem(*m_root, prefix() / "trust" / "root.pem");
    m_file = prefix() / "Program Files" / "Tovi.exe";
    fs::create_directories(m_file.parent_path());
    jvxtest::WriteFileBytes(m_file, std::string("\x7f"
                                                "ELF program bytes",
                                                18));
  }

  LONG Check(DWORD provFlags = WTD_REVOCATION_CHECK_NONE,
             std::vector<std::vector<std::string>>* chains = nullptr) {
    const std::u16string path = jvxwin::Utf8ToUtf16(m_file.string());
    WINTRUST_FILE_INFO fi{};
    fi.cbStruct = sizeof fi;
    fi.pcwszFilePath = path.c_str();
    WINTRUST_DATA wtd{};
    wtd.cbStruct = sizeof wtd;
    wtd.dwUIChoice = WTD_UI_NONE;
    wtd.fdwRevocationChecks = WTD_REVOKE_NONE;
    wtd.dwUnionChoice = WTD_CHOICE_FILE;
    wtd.pFile = &fi;
    wtd.dwStateAction = WTD_STATEACTION_VERIFY;
    wtd.dwProvFlags = provFlags;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    const LONG rc = WinVerifyTrust(nullptr, &action, &wtd);
    if (chains) {
      CRYPT_PROVIDER_DATA* prov = WTHelperProvDataFromStateData(wtd.hWVTStateData);
      for (DWORD s = 0; prov && s < prov->csSigners; ++s) {
        CRYPT_PROVIDER_SGNR* signer = WTHelperGetProvSignerFromChain(prov, s, FALSE, 0);
        std::vector<std::string> names;
        for (DWORD c = 0; signer && c < signer->csCertChain; ++c) {
          char16_t name[256];
          CertGetNameStringW(signer->pasCertChain[c].pCert, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0,
                             nullptr, name, 256);
          names.push_back(jvxwin::Utf16ToUtf8(name));
        }
        chains->push_back(names);
      }
    }
    wtd.dwStateAction = WTD_STATEACTION_CLOSE;
    EXPECT_EQ(WinVerifyTrust(nullptr, &action, &wtd), ERROR_SUCCESS);
    EXPECT_EQ(wtd.hWVTStateData, nullptr);
    return rc;
  }

  std::unique_ptr<CIdentity> m_root;
  std::unique_ptr<CIdentity> m_signer;
  fs::path m_file;
};

}  // namespace

TEST_F(Trust, SignedFilePassesAndNamesTheChainLeafFirst) {
  SignFile(m_file, *m_signer);
  std::vector<std::vector<std::string>> chains;
  EXPECT_EQ(Check(WTD_REVOCATION_CHECK_NONE, &chains), ERROR_SUCCESS);
  EXPECT_EQ(chains,
            (std::vector<std::vector<std::string>>{{"Jvx Test Signer", "Jvx Test Root CA"}}));
}

TEST_F(Trust, ChangedUnsignedAndUnknownCaFail) {
  SignFile(m_file, *m_signer);
  std::string bytes = jvxtest::ReadFileBytes(m_file);
  bytes[5] ^= 0x01;
  jvxtest::WriteFileBytes(m_file, bytes);
  EXPECT_EQ(Check(), TRUST_E_BAD_DIGEST);

  fs::remove(m_file.string() + ".p7s");
  EXPECT_EQ(Check(), TRUST_E_NOSIGNATURE);

  // Signed by a CA that the trust store does not hold.
  const auto stranger = Issue("Stranger Root CA", nullptr, 7);
  const auto strangerSigner = Issue("Jvx Test Signer", stranger.get(), 8);
  SignFile(m_file, *strangerSigner);
  std::vector<std::vector<std::string>> chains;
  EXPECT_EQ(Check(WTD_REVOCATION_CHECK_NONE, &chains), CERT_E_UNTRUSTEDROOT);
  // A damaged signature file is no signature.
  jvxtest::WriteFileBytes(m_file.string() + ".p7s", "not a signature");
  EXPECT_EQ(Check(), TRUST_E_NOSIGNATURE);
}

TEST_F(Trust, RevocationFailureCanBeForcedAndCacheOnlyPasses) {
  SignFile(m_file, *m_signer);
  ASSERT_TRUE(jvxwin::SetSettingBool("trustRevocationFailure", true));
  EXPECT_EQ(Check(WTD_REVOCATION_CHECK_NONE), CERT_E_REVOCATION_FAILURE);
  EXPECT_EQ(Check(WTD_REVOCATION_CHECK_NONE | WTD_CACHE_ONLY_URL_RETRIEVAL), ERROR_SUCCESS);
}
