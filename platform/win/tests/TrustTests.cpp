/*
 * Checks WinVerifyTrust on files whose signature lies beside them in a .p7s file. The fixture
 * creates a program file, a test CA and a signer; a test signs the file, changes the file, its
 * signature or the way it is named, and calls Check. Check runs a full verify and close cycle and
 * returns the verdict of the verify step, with the signer chains on request. The cases cover
 * damaged and missing signatures, handles, in-memory copies, revocation settings and paths that
 * are not regular files.
 */
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "jvxtest/Files.h"
#include "jvxtest/TempDir.h"
#include "jvxtest/TestCa.h"
#include "win/kernel.h"
#include "win/prefix.h"
#include "win/trust.h"
#include "win/utf.h"

namespace fs = std::filesystem;

namespace {

class Trust : public jvxtest::PrefixTest {
 protected:
  void SetUp() override {
    m_file = prefix() / "Program Files" / "Tovi.exe";
    fs::create_directories(m_file.parent_path());
    // The literal is split because the E of ELF is a hex digit and would be read as part of \x7f.
    // The length is 1 + 17 = 18 bytes.
    jvxtest::WriteFileBytes(m_file, std::string("\x7f"
                                                "ELF program bytes",
                                                18));
  }

  // An empty path stands for the fixture's file. A handle may be given along with a path: the
  // content is then taken from the handle and the path still says whose signature applies.
  LONG Check(DWORD provFlags = WTD_REVOCATION_CHECK_NONE,
             std::vector<std::vector<std::string>>* chains = nullptr,
             const std::string& strPath = std::string(),
             HANDLE hFile = nullptr) {
    // Must stay alive for both calls below, since the file record holds a bare pointer into it.
    const std::u16string path = jvxwin::Utf8ToUtf16(strPath.empty() ? m_file.string() : strPath);
    WINTRUST_FILE_INFO fi{};
    fi.cbStruct = sizeof fi;
    fi.pcwszFilePath = path.c_str();
    fi.hFile = hFile;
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
    // The chains hang on the state made by the verify step, so they must be copied out before the
    // close step releases it.
    if (chains) {
      CRYPT_PROVIDER_DATA* prov = WTHelperProvDataFromStateData(wtd.hWVTStateData);
      // Without provider data the loop body is never entered and the list of chains stays empty.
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
    // The same structure goes in again, as it carries the state handle. The close must succeed and
    // clear that handle whatever the verdict was; the verdict itself was saved in rc.
    wtd.dwStateAction = WTD_STATEACTION_CLOSE;
    EXPECT_EQ(WinVerifyTrust(nullptr, &action, &wtd), ERROR_SUCCESS);
    EXPECT_EQ(wtd.hWVTStateData, nullptr);
    return rc;
  }

  // Members are initialised in the order of declaration, and the signer is issued by this CA, so
  // it has to stay below it.
  jvxtest::CTestCa m_ca = jvxtest::CTestCa::Create("Jvx Test Root CA");
  jvxtest::CTestIdentity m_signer = m_ca.Issue("Jvx Test Signer");
  fs::path m_file;
};

}  // namespace

// One signer gives one chain, with the signing certificate first and the root last.
TEST_F(Trust, SignedFilePassesAndNamesTheChainLeafFirst) {
  jvxtest::CTestCa::SignFile(m_file, m_signer);
  std::vector<std::vector<std::string>> chains;
  EXPECT_EQ(Check(WTD_REVOCATION_CHECK_NONE, &chains), ERROR_SUCCESS);
  EXPECT_EQ(chains,
            (std::vector<std::vector<std::string>>{{"Jvx Test Signer", "Jvx Test Root CA"}}));
}

TEST_F(Trust, ChangedUnsignedAndUnknownCaFail) {
  jvxtest::CTestCa::SignFile(m_file, m_signer);
  std::string bytes = jvxtest::ReadFileBytes(m_file);
  // Flips one bit and keeps the length, so only a comparison of the content can notice. The
  // signature file stays as it was, which makes the verdict a bad digest and not a missing
  // signature.
  bytes[5] ^= 0x01;
  jvxtest::WriteFileBytes(m_file, bytes);
  EXPECT_EQ(Check(), TRUST_E_BAD_DIGEST);

  fs::remove(m_file.string() + ".p7s");
  EXPECT_EQ(Check(), TRUST_E_NOSIGNATURE);

  // Signed by a CA that the trust store does not hold.
  const auto stranger = jvxtest::CTestCa::CreateUntrusted("Stranger Root CA");
  // The signer has the same display name as the accepted one, so the refusal comes from the root
  // and not from the name.
  jvxtest::CTestCa::SignFile(m_file, stranger.Issue("Jvx Test Signer"));
  std::vector<std::vector<std::string>> chains;
  EXPECT_EQ(Check(WTD_REVOCATION_CHECK_NONE, &chains), CERT_E_UNTRUSTEDROOT);
  // A damaged signature file is no signature.
  jvxtest::WriteFileBytes(m_file.string() + ".p7s", "not a signature");
  EXPECT_EQ(Check(), TRUST_E_NOSIGNATURE);
}

// A Windows file carries its signature in its bytes, so a copy of them is checked as its
// original: through a handle against the signature of the file the path names, and as a sealed
// copy named by a file's path against that file's signature.
TEST_F(Trust, ACopyOfTheBytesIsCheckedAsItsOriginal) {
  jvxtest::CTestCa::SignFile(m_file, m_signer);
  const std::string bytes = jvxtest::ReadFileBytes(m_file);
  const fs::path copy = prefix() / "copy.bin";
  jvxtest::WriteFileBytes(copy, bytes);
  // Named by its own path the copy has no .p7s beside it, so equal bytes alone do not make it
  // signed.
  EXPECT_EQ(Check(WTD_REVOCATION_CHECK_NONE, nullptr, copy.string()), TRUST_E_NOSIGNATURE);
  HANDLE hCopy =
      CreateFileW(jvxwin::Utf8ToUtf16(copy.string()).c_str(), GENERIC_READ, FILE_SHARE_READ,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(hCopy, INVALID_HANDLE_VALUE);
  char skip[4];
  DWORD nRead = 0;
  // Moves the file position four bytes on. A check that read from the current position would miss
  // them and report a bad digest.
  ASSERT_TRUE(ReadFile(hCopy, skip, sizeof skip, &nRead, nullptr));  // read from the start anyway
  EXPECT_EQ(Check(WTD_REVOCATION_CHECK_NONE, nullptr, std::string(), hCopy), ERROR_SUCCESS);
  CloseHandle(hCopy);
  std::string changed = bytes;
  // One changed bit in the copy must fail although the file that the path names is intact: the
  // bytes come from the handle.
  changed[3] ^= 0x01;
  jvxtest::WriteFileBytes(copy, changed);
  hCopy = CreateFileW(jvxwin::Utf8ToUtf16(copy.string()).c_str(), GENERIC_READ, FILE_SHARE_READ,
                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(hCopy, INVALID_HANDLE_VALUE);
  EXPECT_EQ(Check(WTD_REVOCATION_CHECK_NONE, nullptr, std::string(), hCopy), TRUST_E_BAD_DIGEST);
  CloseHandle(hCopy);

  // A sealed copy is named by the descriptor it copies: it carries the signature of the file that
  // descriptor names.
  const int nSigned = open(m_file.c_str(), O_RDONLY | O_CLOEXEC);
  // The copy has no signature file, so a sealed copy that refers to this descriptor finds none.
  const int nUnsigned = open(copy.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(nSigned, 0);
  ASSERT_GE(nUnsigned, 0);
  const int nClosed = dup(nUnsigned);
  close(nClosed);
  // The in-memory files get identical, correctly signed bytes; only their names differ. The name
  // that refers to the signed file's descriptor passes, while a plain path or file name used as
  // the name does not.
  for (const auto& [strName, lExpected] :
       {std::pair<std::string, LONG>{"SealedCopyOf." + std::to_string(nSigned), ERROR_SUCCESS},
        {"SealedCopyOf." + std::to_string(nUnsigned), TRUST_E_NOSIGNATURE},
        {"SealedCopyOf." + std::to_string(nClosed), TRUST_E_NOSIGNATURE},
        {m_file.string(), TRUST_E_NOSIGNATURE},
        {"Tovi.exe", TRUST_E_NOSIGNATURE}}) {
    // An in-memory file has no path of its own. Its name shows up in the link under /proc/self/fd,
    // which is the path given to Check.
    const int fd = memfd_create(strName.c_str(), MFD_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    EXPECT_EQ(Check(WTD_REVOCATION_CHECK_NONE, nullptr, "/proc/self/fd/" + std::to_string(fd)),
              lExpected)
        << strName;
    close(fd);
  }
  close(nSigned);
  close(nUnsigned);
}

// The setting makes the online revocation check fail on a correctly signed file. With retrieval
// limited to the cache the same file passes, so the setting does not touch that case.
TEST_F(Trust, RevocationFailureCanBeForcedAndCacheOnlyPasses) {
  jvxtest::CTestCa::SignFile(m_file, m_signer);
  ASSERT_TRUE(jvxwin::SetSettingBool("trustRevocationFailure", true));
  EXPECT_EQ(Check(WTD_REVOCATION_CHECK_NONE), CERT_E_REVOCATION_FAILURE);
  EXPECT_EQ(Check(WTD_REVOCATION_CHECK_NONE | WTD_CACHE_ONLY_URL_RETRIEVAL), ERROR_SUCCESS);
}

// The signed file is read in pieces: a large one passes, and what is no file at all (a pipe, a
// device) is refused at once rather than waited on or read for ever.
TEST_F(Trust, ALargeFilePassesAndAPipeOrADeviceIsNoFile) {
  // 24 << 20 is 25165824 bytes, or 24 MiB.
  jvxtest::WriteFileBytes(m_file, std::string(24u << 20, '\x5a'));
  jvxtest::CTestCa::SignFile(m_file, m_signer);
  EXPECT_EQ(Check(), ERROR_SUCCESS);

  fs::remove(m_file);
  // Opening a pipe that nobody writes to would normally block, and /dev/zero has no end. Both must
  // be refused by their kind, before any attempt to read them through.
  ASSERT_EQ(0, ::mkfifo(m_file.c_str(), 0600));
  EXPECT_EQ(Check(), TRUST_E_SUBJECT_FORM_UNKNOWN);
  fs::remove(m_file);
  fs::create_symlink("/dev/zero", m_file);
  EXPECT_EQ(Check(), TRUST_E_SUBJECT_FORM_UNKNOWN);
  // A signature that is a device is none either.
  fs::remove(m_file);
  jvxtest::WriteFileBytes(m_file, "bytes");
  // The signature made above still lies there and has to go before a link can take its name.
  fs::remove(m_file.string() + ".p7s");
  fs::create_symlink("/dev/zero", m_file.string() + ".p7s");
  EXPECT_EQ(Check(), TRUST_E_NOSIGNATURE);
}
