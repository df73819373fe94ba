#pragma once
// Signed files for tests: a certification authority of the test's own, the signer certificates
// it issues, and detached signatures "<file>.p7s" as the stand-in's signature checks read them.
//
//   jvxtest::TempPrefix prefix;                        // or a PrefixTest fixture
//   auto ca = jvxtest::CTestCa::Create();              // trusted in $JVX_PREFIX/trust/
//   auto signer = ca.Issue("Jvx Test Signer");
//   jvxtest::CTestCa::SignFile(exePath, signer);       // writes exePath + ".p7s"
//
// Keys are P-256 (quick to make); certificates are valid from an hour ago for 30 days. Errors
// fail the current test (ADD_FAILURE) rather than throw.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace jvxtest {

// A private key and its certificate. Cheap to copy (shared).
class CTestIdentity {
 public:
  const std::string& CommonName() const;
  // The certificate as PEM text, e.g. for a trust store of a test's own making.
  std::string CertificatePem() const;
  // The certificate in DER.
  std::string CertificateDer() const;
  // The private key as unencrypted PEM text, for a test server's own use.
  std::string PrivateKeyPem() const;

  struct SData;
  explicit CTestIdentity(std::shared_ptr<SData> data) : m_data(std::move(data)) {}
  const SData& Data() const { return *m_data; }

 private:
  std::shared_ptr<SData> m_data;
};

class CTestCa {
 public:
  // A fresh self-signed CA ("O=Jvx Tests, CN=<strCommonName>") whose certificate is written to
  // the current prefix's trust store, $JVX_PREFIX/trust/<strCommonName>.pem. $JVX_PREFIX must be
  // set (TempPrefix / PrefixTest do); the test fails otherwise and nothing is written.
  static CTestCa Create(const std::string& strCommonName = "Jvx Test Root CA");
  // The same, but trusted nowhere: chains to it must fail the checks.
  static CTestCa CreateUntrusted(const std::string& strCommonName = "Stranger Root CA");

  // A signer certificate (CA:FALSE, digital signature, code signing) issued by this CA.
  CTestIdentity Issue(const std::string& strCommonName) const;
  // A TLS server certificate (CA:FALSE, server authentication) issued by this CA for the names,
  // which it carries as subject alternative names; the first is also its common name.
  CTestIdentity IssueServer(const std::vector<std::string>& names) const;

  const CTestIdentity& Root() const { return m_root; }

  // Writes "<file>.p7s" (replacing one that exists): a detached DER CMS signature of the file's
  // bytes by signer, carrying the signer's certificate. False (and a test failure) on error.
  static bool SignFile(const std::filesystem::path& file, const CTestIdentity& signer);

 private:
  explicit CTestCa(CTestIdentity root) : m_root(std::move(root)) {}
  CTestIdentity m_root;
};

}  // namespace jvxtest
