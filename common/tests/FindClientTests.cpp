// Where the plug-in finds the meeting client, and whose signature it accepts.
#include <gtest/gtest.h>
#include <win/utf.h>
#include <windows.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "common/ClientRequests.h"
#include "common/FileSignature.h"
#include "common/PluginImpHelper.h"
#include "jvxtest/Cases.h"
#include "jvxtest/TempDir.h"
#include "jvxtest/TestCa.h"
#include "meetingclient/TestClient.h"

namespace {

namespace fs = std::filesystem;
using namespace toviclient;
using namespace toviclient::testing;

// Gives each test a fresh prefix and a client folder that the folder scan does not reach, so a
// test decides by its registry entries whether and how the client is found.
class FindClient : public jvxtest::PrefixTest {
 protected:
  // An installation outside every candidate folder, with the chosen registry entries.
  CInstallResult InstallElsewhere(bool bUrl, bool bUninstall, const std::string& strSub = "") {
    CInstallOptions options;
    options.strFolder = (m_elsewhere.path() / strSub / "client").string();
    options.bUrlProtocol = bUrl;
    options.bUninstallEntry = bUninstall;
    return InstallSignedClient(options);
  }
  // A client of the version in a folder of its own, found through its URL protocol.
  void InstallVersion(const char* szVersion) {
    // The folder is named after the version, so several versions can lie side by side in one test.
    // Each call points the URL protocol at the newest folder, which is why a loop over versions
    // reads the one just installed.
    CInstallOptions options;
    options.strFolder = (m_elsewhere.path() / szVersion).string();
    options.strClientVersion = szVersion;
    options.bUninstallEntry = false;
    InstallSignedClient(options);
  }
  std::string Found() {
    std::u16string strFolder;
    CPluginImpHelper helper;
    if (!helper.GetInstallPath(0, strFolder, false)) {
      return "<none>";
    }
    return jvxwin::NativePath(strFolder);
  }
  // Removed with the fixture, together with every client a test put below it.
  jvxtest::TempDir m_elsewhere;
};

TEST_F(FindClient, NothingInstalled) {
  CPluginImpHelper helper;
  EXPECT_FALSE(helper.HasToviBinary(0));
  EXPECT_EQ(Found(), "<none>");
  // The outputs start with values other than the expected ones, so a query that left them alone
  // would fail the checks on the generation and the capabilities. With no client the version and
  // generation queries return 2, while the capability query returns 0 and reports an empty mask.
  uint16_t v[4] = {1, 2, 3, 4};
  EXPECT_EQ(GetClientVersion(&v[0], &v[1], &v[2], &v[3]), 2u);
  int nGeneration = 7;
  EXPECT_EQ(GetClientGeneration(&nGeneration), 2u);
  EXPECT_EQ(nGeneration, 0);
  uint64_t nCaps = 1;
  EXPECT_EQ(GetClientCapabilities(&nCaps), 0u);
  EXPECT_EQ(nCaps, 0u);
}

TEST_F(FindClient, FromTheUrlProtocolCommand) {
  // Only the URL protocol entry leads to this folder, so finding it proves that this source was
  // read.
  const CInstallResult installed = InstallElsewhere(true, false);
  EXPECT_EQ(Found(), installed.strFolder);
  EXPECT_TRUE(CPluginImpHelper().HasToviBinary(0));
}

TEST_F(FindClient, FromTheUninstallEntryWhichHasToviBinaryDoesNotConsult) {
  // The same folder, reached only by the uninstall entry: GetInstallPath finds it, while
  // HasToviBinary answers false. The two answers may differ for one installation, so neither can
  // stand in for the other.
  const CInstallResult installed = InstallElsewhere(false, true);
  EXPECT_EQ(Found(), installed.strFolder);
  EXPECT_FALSE(CPluginImpHelper().HasToviBinary(0));
}

TEST_F(FindClient, AnUninstallEntryNamingTheParentOfBinDoesNotCount) {
  CInstallOptions options;
  // The client's files lie in "Tovi/bin", so the entry written below names a folder that exists
  // but does not itself hold them. The search must not go down into "bin" from there.
  options.strFolder = (m_elsewhere.path() / "Tovi" / "bin").string();
  options.bUrlProtocol = false;
  InstallSignedClient(options);  // the entry names the folder itself; point it one up
  const std::u16string strParent = jvxwin::Utf8ToUtf16((m_elsewhere.path() / "Tovi").string());
  // The size is in bytes and includes the terminating null: the characters plus one, times two for
  // UTF-16.
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER,
                            u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\ToviUMX",
                            u"InstallLocation", REG_SZ, strParent.c_str(),
                            static_cast<DWORD>((strParent.size() + 1) * 2)),
            ERROR_SUCCESS);
  EXPECT_EQ(Found(), "<none>");
}

TEST_F(FindClient, ByTheScanOfTheRoamingFolderWithBin) {
  CInstallOptions options;  // the default: roaming "Tovi\bin"
  options.bUrlProtocol = false;
  options.bUninstallEntry = false;
  const CInstallResult installed = InstallSignedClient(options);
  // Compared as paths, element by element, so a difference in repeated separators does not count.
  EXPECT_EQ(fs::path(Found()), fs::path(installed.strFolder));
  EXPECT_TRUE(CPluginImpHelper().HasToviBinary(0));
}

TEST_F(FindClient, TheFileSetDecides) {
  // Each row changes one thing about an otherwise complete client. The chat module may take the
  // place of the Rx module, but leaving out Jvxkit.dll, kVideoApp.dll or kRXApp.dll makes the
  // folder fail. A null omit leaves out nothing.
  struct {
    const char* name;
    bool bChat;
    const char* omit;
    bool bFound;
  } cases[] = {{"ChatAppInsteadOfRxApp", true, nullptr, true},
               {"NoJvxkit", false, "Jvxkit.dll", false},
               {"NoVideoModule", false, "kVideoApp.dll", false},
               {"NoAppModule", false, "kRXApp.dll", false}};
  for (const auto& c : cases) {
    CInstallOptions options;
    // A folder per row keeps files of an earlier, complete client from filling the gap in a later
    // one.
    options.strFolder = (m_elsewhere.path() / c.name).string();
    options.bUninstallEntry = false;
    options.bChatAppInsteadOfRxApp = c.bChat;
    if (c.omit != nullptr) {
      options.vecOmit.push_back(c.omit);
    }
    InstallSignedClient(options);
    EXPECT_EQ(Found() != "<none>", c.bFound) << c.name;
  }
}

TEST_F(FindClient, UrlProtocolCommandsWithoutTheirPieces) {
  // The files are complete and no registry entry is written, so only the form of the command set
  // below decides each row.
  const CInstallResult installed = InstallElsewhere(false, false);
  const std::u16string strFolder = jvxwin::Utf8ToUtf16(installed.strFolder);
  // The folder is taken from a command that starts with a quote and names Tovi.exe inside the
  // quotes. In the last row the word Tovi appears only after the closing quote and the quoted
  // program is another one, so nothing is found.
  struct {
    const char* name;
    std::u16string command;
    bool bFound;
  } cases[] = {{"Quoted", u"\"" + strFolder + u"\\Tovi.exe\" \"--url=%1\"", true},
               {"NoQuote", strFolder + u"\\Tovi.exe --url=%1", false},
               {"NoProgramAfterTheQuote", u"\"" + strFolder + u"\\Other.exe\" Tovi", false}};
  for (const auto& c : cases) {
    // A null value name writes the key's default value, and each pass overwrites the command of
    // the one before.
    ASSERT_EQ(RegSetKeyValueW(HKEY_CLASSES_ROOT, u"tovimtg\\shell\\open\\command", nullptr, REG_SZ,
                              c.command.c_str(), static_cast<DWORD>((c.command.size() + 1) * 2)),
              ERROR_SUCCESS);
    std::u16string strGot;
    CPluginImpHelper helper;
    // Both the return value and the folder must be right for a row to count as found.
    EXPECT_EQ(helper.GetInstallPathFromUrlProtocol(strGot) && strGot == strFolder, c.bFound)
        << c.name;
  }
}

TEST_F(FindClient, TheRunningClientsFolderComesFirstAndMustHoldTheFileSet) {
  // Two complete clients: one known by its URL protocol only, the other only because it runs. The
  // answer therefore shows which source was used.
  const CInstallResult registered = InstallElsewhere(true, false, "registered");
  CInstallOptions options;
  options.strFolder = (m_elsewhere.path() / "running").string();
  options.bUrlProtocol = false;
  options.bUninstallEntry = false;
  const CInstallResult running = InstallSignedClient(options);
  // Must stay alive through both searches, since the second one has to meet a running client whose
  // folder no longer qualifies.
  CClientProcess client;
  ASSERT_TRUE(client.Start(running.strProgram));
  EXPECT_EQ(Found(), running.strFolder);
  // The process keeps running; only its folder stops being complete. The search then has to go on
  // to the next source rather than give up.
  fs::remove(fs::path(running.strFolder) / "Jvxkit.dll");
  EXPECT_EQ(Found(), registered.strFolder);  // the window's folder fails; the command is next
}

TEST_F(FindClient, VersionsAndGenerations) {
  struct {
    const char* version;
    uint16_t expect[4];
    int generation;
    uint64_t caps;
  } cases[] = {{"5.17850.22.0", {5, 0, 17850, 22}, 2, 0},
               {"3.4.9.0", {3, 4, 9, 0}, 1, 0x1},
               {"3.5.16146.0", {3, 5, 16146, 0}, 2, 0x63}};
  for (const auto& c : cases) {
    InstallVersion(c.version);
    // Nines differ from every expected number, so a part that was not written shows up.
    uint16_t v[4] = {9, 9, 9, 9};
    ASSERT_EQ(GetClientVersion(&v[0], &v[1], &v[2], &v[3]), 0u);
    EXPECT_EQ(std::vector<uint16_t>(v, v + 4), std::vector<uint16_t>(c.expect, c.expect + 4))
        << c.version;
    int nGeneration = 0;
    EXPECT_EQ(GetClientGeneration(&nGeneration), 0u);
    EXPECT_EQ(nGeneration, c.generation) << c.version;
    uint64_t nCaps = 0;
    GetClientCapabilities(&nCaps);
    // The old versions are compared with the whole mask: 0x1 is bit 0 alone, 0x63 is bits 0, 1, 5
    // and 6. For the new one only bit 11 is checked, so bits added for later versions do not break
    // this row.
    if (c.caps != 0) {
      EXPECT_EQ(nCaps, c.caps) << c.version;
    } else {
      EXPECT_TRUE(nCaps & (uint64_t{1} << 11)) << c.version;  // 5.0.17850 passes 4.0.24613
    }
  }
}

TEST_F(FindClient, TheNamedCapabilityQueriesFollowTheirBits) {
  // Rows sit on both sides of each threshold. 5.6.0 has none of the three bits, 5.6.1 gains bit 29
  // only, and 5.7.0 has bits 29, 30 and 31.
  struct {
    const char* version;
    bool bDataCenter;    // bit 29
    bool bListOfItsOwn;  // bit 30
    bool bCapability31;
  } cases[] = {{"5.6.0.0", false, false, false},
               {"5.6.1.0", true, false, false},
               {"5.7.0.0", true, true, true}};
  for (const auto& c : cases) {
    InstallVersion(c.version);
    // These queries take no version; they look up the installed client themselves, so the client
    // must be installed before each round of checks.
    EXPECT_EQ(c.bDataCenter, ClientSupportsScheduleDataCenter()) << c.version;
    EXPECT_EQ(c.bListOfItsOwn, ClientSupportsScheduleForList()) << c.version;
    EXPECT_EQ(c.bCapability31, ClientSupportsCapability31()) << c.version;
  }
}

TEST_F(FindClient, AVideoModuleWithoutVersionIsGenerationTwo) {
  const CInstallResult installed = InstallElsewhere(true, false);
  // The test client keeps a module's version in a file beside it. Removing that file leaves the
  // module in place, so the folder still passes the file set and only the version is unknown.
  fs::remove(fs::path(installed.strFolder) / "kVideoApp.dll.version");
  int nGeneration = 0;
  EXPECT_EQ(GetClientGeneration(&nGeneration), 0u);
  EXPECT_EQ(nGeneration, 2);
  uint64_t nCaps = 0;
  GetClientCapabilities(&nCaps);
  // Bits 0, 1 and 5. Compared with the 0x63 of version 3.5.16146, bit 6 is absent: a module of
  // unknown version counts as generation 2 but does not get everything that version has.
  EXPECT_EQ(nCaps, 0x23u);
}

// Who signed the file, and the chain's root, decide.
struct SignerCase {
  // Becomes part of the test's name through CaseName, so it has to be unique in the table and made
  // of letters, digits or underscores.
  const char* name;
  const char* signer;
  const char* root;
  // Whether the root is installed as trusted. It is separate from the root's name, so an accepted
  // name can be tried on a root that the system does not trust.
  bool bTrusted;
  bool bAccepted;
};
// Lets a failing case print its name instead of the raw bytes of the struct.
std::ostream& operator<<(std::ostream& os, const SignerCase& c) {
  return os << c.name;
}

class SignerDecision : public jvxtest::PrefixTest,
                       public ::testing::WithParamInterface<SignerCase> {};

// Signs a small file with a certificate for the row's signer, issued by the row's root, and asks
// for the verdict with no extra signer text. Every row has a valid signature over unchanged bytes,
// so only the signer, the root's name and the trust in the root can cause a refusal.
TEST_P(SignerDecision, OnlyTheMakerUnderAnAcceptedAuthority) {
  const SignerCase& c = GetParam();
  jvxtest::TempDir dir;
  const fs::path file = dir.path() / "Tovi.exe";
  std::ofstream(file) << "program";
  const jvxtest::CTestCa ca =
      c.bTrusted ? jvxtest::CTestCa::Create(c.root) : jvxtest::CTestCa::CreateUntrusted(c.root);
  ASSERT_TRUE(jvxtest::CTestCa::SignFile(file, ca.Issue(c.signer)));
  const std::u16string strPath = jvxwin::Utf8ToUtf16(file.string());
  EXPECT_EQ(VerifyFileSignature(strPath.c_str(), nullptr), c.bAccepted);
}

// Acceptance needs three things at once: one of the two maker names, an accepted root name and a
// trusted root. The maker's name is compared without regard to case, the root's name with it:
// "TOVI COMMUNICATIONS, INC." passes, while "Jvx Digicert Root" fails for its small c.
INSTANTIATE_TEST_SUITE_P(
    Table,
    SignerDecision,
    ::testing::Values(SignerCase{"MakerUnderDigiCert", "Tovi Communications, Inc.",
                                 "Jvx DigiCert Root", true, true},
                      SignerCase{"SecondMakerName", "Tovi Video Communications, Inc.",
                                 "Entrust Root Certification Authority - G9", true, true},
                      SignerCase{"MakerInOtherCase", "TOVI COMMUNICATIONS, INC.",
                                 "Jvx DigiCert Root", true, true},
                      SignerCase{"OtherCompany", "Elsewhere Software Ltd", "Jvx DigiCert Root",
                                 true, false},
                      SignerCase{"MakerUnderAnotherAuthority", "Tovi Communications, Inc.",
                                 "Jvx Test Root", true, false},
                      SignerCase{"DigiCertInOtherCase", "Tovi Communications, Inc.",
                                 "Jvx Digicert Root", true, false},
                      SignerCase{"UntrustedRoot", "Tovi Communications, Inc.", "Jvx DigiCert Root",
                                 false, false}),
    jvxtest::CaseName());

// Takes one file through its states in order: unsigned, signed, then changed after signing. The
// steps build on each other and cannot be reordered.
TEST(SignerDecisionEdges, UnsignedChangedAndNullFiles) {
  jvxtest::TempPrefix prefix;
  jvxtest::TempDir dir;
  const fs::path file = dir.path() / "Tovi.exe";
  std::ofstream(file) << "program";
  const std::u16string strPath = jvxwin::Utf8ToUtf16(file.string());
  EXPECT_FALSE(VerifyFileSignature(strPath.c_str(), nullptr));
  const jvxtest::CTestCa ca = jvxtest::CTestCa::Create("Jvx DigiCert Root");
  ASSERT_TRUE(jvxtest::CTestCa::SignFile(file, ca.Issue("Tovi Communications, Inc.")));
  EXPECT_TRUE(VerifyFileSignature(strPath.c_str(), nullptr));
  // The second argument asks for a text in the signer's name. A part of the name is enough, and a
  // text that does not occur there refuses a file that passes with null.
  EXPECT_TRUE(VerifyFileSignature(strPath.c_str(), u"Communications"));
  EXPECT_FALSE(VerifyFileSignature(strPath.c_str(), u"Elsewhere"));
  // Appending keeps the signature file as it was, so the bytes no longer match what was signed.
  std::ofstream(file, std::ios::app) << "patched";
  EXPECT_FALSE(VerifyFileSignature(strPath.c_str(), nullptr));
  EXPECT_FALSE(VerifyFileSignature(nullptr, nullptr));
}

// The open file's bytes decide, not what its path names by the time of the check. The file is
// opened, then its path is given other bytes (the opened file kept, with a signature copy, at
// "Tovi.exe.old").
struct OpenFileCase {
  // The two accepted flags are opposite in each row: whichever bytes are open, the path names the
  // other kind. A check that used the wrong source would therefore give the wrong answer in both
  // rows.
  const char* name;
  bool bOpenedSigned;  // the opened bytes are the signed ones
  bool bOpenAccepted;
  bool bPathAccepted;
};

std::ostream& operator<<(std::ostream& os, const OpenFileCase& c) {
  return os << c.name;
}

class OpenFileSignature : public jvxtest::PrefixTest,
                          public ::testing::WithParamInterface<OpenFileCase> {};

// Both questions are asked about the same moment, one by descriptor and one by path, after the
// files have changed places.
TEST_P(OpenFileSignature, TheOpenBytesAreChecked) {
  const OpenFileCase& c = GetParam();
  jvxtest::TempDir dir;
  const fs::path file = dir.path() / "Tovi.exe";
  std::ofstream(file) << "program";
  const jvxtest::CTestCa ca = jvxtest::CTestCa::Create("Jvx DigiCert Root");
  ASSERT_TRUE(jvxtest::CTestCa::SignFile(file, ca.Issue("Tovi Communications, Inc.")));
  const fs::path signature = dir.path() / "Tovi.exe.p7s";
  const fs::path other = dir.path() / "other";
  // Holds the opposite of what gets opened. The signature covers "program", so in the first row
  // the signed file is opened and this one differs; in the second the file grows to "program
  // patched" and this one has exactly the signed bytes.
  std::ofstream(other) << (c.bOpenedSigned ? "patched program" : "program");
  if (!c.bOpenedSigned) {
    std::ofstream(file, std::ios::app) << " patched";
  }
  // Has to come before the renames: the descriptor stays with the file opened here, whatever name
  // that file has later.
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  fs::rename(file, dir.path() / "Tovi.exe.old");
  // Copied rather than moved, because both names need a signature beside them. Then only the
  // bytes, not an absent signature, can make one of the two checks fail.
  fs::copy_file(signature, dir.path() / "Tovi.exe.old.p7s");
  // Puts the other bytes at the original path, next to the original signature, which is what the
  // check by path will read.
  fs::rename(other, file);
  const std::u16string strPath = jvxwin::Utf8ToUtf16(file.string());
  EXPECT_EQ(VerifyOpenFileSignature(fd, nullptr), c.bOpenAccepted);
  EXPECT_EQ(VerifyFileSignature(strPath.c_str(), nullptr), c.bPathAccepted);
  close(fd);
}

INSTANTIATE_TEST_SUITE_P(
    Table,
    OpenFileSignature,
    ::testing::Values(OpenFileCase{"SignedFileWhosePathNowNamesOther", true, true, false},
                      OpenFileCase{"UnsignedFileWhosePathNowNamesSigned", false, false, true}),
    jvxtest::CaseName());

TEST(OpenFileSignatureEdges, NoRegularOpenFile) {
  jvxtest::TempPrefix prefix;
  jvxtest::TempDir dir;
  EXPECT_FALSE(VerifyOpenFileSignature(-1, nullptr));
  // A valid descriptor that is not a regular file, unlike the -1 above, so the refusal has to come
  // from the kind of file.
  const int fdDir = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fdDir, 0);
  EXPECT_FALSE(VerifyOpenFileSignature(fdDir, nullptr));
  close(fdDir);
  // A signed file deleted after it was opened has no signature beside it any more.
  const fs::path file = dir.path() / "Tovi.exe";
  std::ofstream(file) << "program";
  const jvxtest::CTestCa ca = jvxtest::CTestCa::Create("Jvx DigiCert Root");
  ASSERT_TRUE(jvxtest::CTestCa::SignFile(file, ca.Issue("Tovi Communications, Inc.")));
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // Passing first shows that the deletion below, and nothing else about the descriptor, causes the
  // refusal.
  EXPECT_TRUE(VerifyOpenFileSignature(fd, nullptr));
  // The bytes can still be read through the descriptor and the signature file is still in the
  // folder, but the opened file has no name left from which its signature could be found.
  fs::remove(file);
  EXPECT_FALSE(VerifyOpenFileSignature(fd, nullptr));
  close(fd);
}

}  // namespace
