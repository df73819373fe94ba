/*
 * Checks the test CA from the outside: what it signs is verified with OpenSSL directly against the
 * PEM files in a prefix's trust folder. The cases cover a trusted root, a changed file, a root
 * that was never written to the folder, and the failures reported when the prefix or the file is
 * missing. Each TempPrefix has to exist before Create is called, since that is where the root
 * goes.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <openssl/cms.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "jvxtest/Files.h"
#include "jvxtest/TempDir.h"
#include "jvxtest/TestCa.h"

namespace fs = std::filesystem;

namespace {

// Checks "<file>.p7s" with OpenSSL itself against the PEM certificates of one trust folder.
bool VerifiesAgainst(const fs::path& file, const fs::path& trustDir, std::string* signerCn) {
  X509_STORE* store = X509_STORE_new();
  // Code-signing certificates, not mail ones: any purpose, as the stand-in checks them.
  X509_STORE_set_purpose(store, X509_PURPOSE_ANY);
  for (const auto& e : fs::directory_iterator(trustDir)) {
    const std::string pem = jvxtest::ReadFileBytes(e.path());
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    // A file that holds no PEM certificate gives null and is passed over.
    if (cert) {
      X509_STORE_add_cert(store, cert);
      // The store holds its own reference, so this one is released straight away.
      X509_free(cert);
    }
    BIO_free(bio);
  }
  const std::string sig = jvxtest::ReadFileBytes(file.string() + ".p7s");
  const std::string bytes = jvxtest::ReadFileBytes(file);
  BIO* sigBio = BIO_new_mem_buf(sig.data(), static_cast<int>(sig.size()));
  CMS_ContentInfo* cms = d2i_CMS_bio(sigBio, nullptr);
  BIO* data = BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size()));
  // No certificates are passed in, so the signer's is taken from the signature itself. The content
  // comes separately through data because the signature is detached.
  const bool ok = cms && CMS_verify(cms, nullptr, store, data, nullptr, CMS_BINARY) == 1;
  if (ok && signerCn) {
    // The signers are known only after a successful verification. The stack is ours to free, but
    // the certificates in it still belong to cms.
    STACK_OF(X509)* signers = CMS_get0_signers(cms);
    char cn[256] = {};
    X509_NAME_get_text_by_NID(X509_get_subject_name(sk_X509_value(signers, 0)), NID_commonName, cn,
                              sizeof cn);
    *signerCn = cn;
    sk_X509_free(signers);
  }
  BIO_free(data);
  CMS_ContentInfo_free(cms);
  BIO_free(sigBio);
  X509_STORE_free(store);
  return ok;
}

}  // namespace

TEST(TestCa, SignsDetachedWithTheIssuedSignerAndTrustsTheRootInThePrefix) {
  jvxtest::TempPrefix prefix;
  const auto ca = jvxtest::CTestCa::Create("Unit Root");
  EXPECT_TRUE(fs::is_regular_file(prefix.path() / "trust" / "Unit Root.pem"));
  const auto signer = ca.Issue("Unit Signer");
  EXPECT_EQ(signer.CommonName(), "Unit Signer");

  const fs::path file = prefix.path() / "program.exe";
  // The length is explicit because of the zero byte: 2 + 1 + 1 + 6 characters make 10.
  jvxtest::WriteFileBytes(file, std::string("MZ\0\x01 bytes", 10));
  ASSERT_TRUE(jvxtest::CTestCa::SignFile(file, signer));
  std::string cn;
  EXPECT_TRUE(VerifiesAgainst(file, prefix.path() / "trust", &cn));
  EXPECT_EQ(cn, "Unit Signer");

  // The signature covers the bytes: one changed byte fails.
  jvxtest::WriteFileBytes(file, std::string("MZ\0\x02 bytes", 10));
  EXPECT_FALSE(VerifiesAgainst(file, prefix.path() / "trust", nullptr));
}

TEST(TestCa, UntrustedCaWritesNothingAndItsSignaturesDoNotVerify) {
  jvxtest::TempPrefix prefix;
  // Creates the trust folder with one root in it, so the check below fails for want of the right
  // root and not for want of a folder.
  jvxtest::CTestCa::Create("Known Root");
  const auto stranger = jvxtest::CTestCa::CreateUntrusted("Stranger Root");
  EXPECT_FALSE(fs::exists(prefix.path() / "trust" / "Stranger Root.pem"));
  const fs::path file = prefix.path() / "doc.bin";
  jvxtest::WriteFileBytes(file, "payload");
  ASSERT_TRUE(jvxtest::CTestCa::SignFile(file, stranger.Issue("Someone")));
  EXPECT_FALSE(VerifiesAgainst(file, prefix.path() / "trust", nullptr));
  // Certificates of the CA itself are self-issued and in both encodings.
  EXPECT_EQ(stranger.Root().CertificatePem().rfind("-----BEGIN CERTIFICATE-----", 0), 0u);
  EXPECT_GT(stranger.Root().CertificateDer().size(), 100u);
}

TEST(TestCa, MissingPrefixOrFileFailsTheTest) {
  // Kept by hand, because the variable has to be unset for the next check and put back after it.
  std::optional<std::string> old;
  if (const char* p = std::getenv("JVX_PREFIX")) {
    old = p;
  }
  unsetenv("JVX_PREFIX");
  // The macro catches the expected failure, so it doesn't count against this test.
  EXPECT_NONFATAL_FAILURE(jvxtest::CTestCa::Create(), "needs $JVX_PREFIX");
  if (old) {
    setenv("JVX_PREFIX", old->c_str(), 1);
  }
  jvxtest::TempDir dir;
  const auto ca = jvxtest::CTestCa::CreateUntrusted();
  // Starts as true, so the check below shows that SignFile itself returned false.
  bool signedIt = true;
  EXPECT_NONFATAL_FAILURE(
      signedIt = jvxtest::CTestCa::SignFile(dir.path() / "absent", ca.Issue("x")),
      "could not read");
  EXPECT_FALSE(signedIt);
  // The input is opened before the output, so a missing file leaves no signature behind.
  EXPECT_FALSE(fs::exists(dir.path() / "absent.p7s"));
}
