// Starting a program as the bytes that passed its signature check.

#include "common/VerifiedStart.h"

#include <gtest/gtest.h>
#include <win/process.h>
#include <win/utf.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <windows.h>

#include "jvxtest/TempDir.h"
#include "jvxtest/TestCa.h"

namespace {

namespace fs = std::filesystem;

std::string BytesOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class VerifiedStartTest : public jvxtest::PrefixTest {
 protected:
  // A copy of the system's program signed by the maker, in the folder named.
  fs::path SignedCopyOf(const char* szSystemProgram, const std::string& strFolder = "Tovi") {
    const fs::path program = prefix() / "Program Files" / fs::path(strFolder) / "tool.exe";
    fs::create_directories(program.parent_path());
    fs::copy_file(szSystemProgram, program, fs::copy_options::overwrite_existing);
    const jvxtest::CTestCa ca = jvxtest::CTestCa::Create("DigiCert Test Root");
    EXPECT_TRUE(jvxtest::CTestCa::SignFile(program, ca.Issue("Tovi Communications, Inc.")));
    return program;
  }
  // The signed program passes its check, starts, and its process is known by its path.
  static void ExpectStartedAndKnownByItsPath(const fs::path& program) {
    CVerifiedProgram verified;
    ASSERT_TRUE(verified.Open(jvxwin::Utf8ToUtf16(program.string())));
    ASSERT_TRUE(verified.Verify(nullptr));
    HANDLE hProcess = nullptr;
    ASSERT_GT(verified.Start(u"1000", nullptr, SW_SHOW, &hProcess), 32);
    ASSERT_NE(nullptr, hProcess);
    char16_t szImage[4096] = {};
    DWORD n = 4096;
    EXPECT_TRUE(QueryFullProcessImageNameW(hProcess, 0, szImage, &n));
    EXPECT_EQ(program.string(), jvxwin::NativePath(std::u16string_view(szImage, n)));
    TerminateProcess(hProcess, 1);
    WaitForSingleObject(hProcess, INFINITE);
    CloseHandle(hProcess);
  }
};

TEST_F(VerifiedStartTest, AProgramRewrittenInPlaceAfterItsCheckStartsAsChecked) {
  const fs::path program = SignedCopyOf("/bin/true");
  CVerifiedProgram verified;
  ASSERT_TRUE(verified.Open(jvxwin::Utf8ToUtf16(program.string())));
  ASSERT_TRUE(verified.Verify(nullptr));
  // While the start is held the file is rewritten in place: the same file, other bytes.
  const fs::file_status before = fs::status(program);
  {
    std::ofstream out(program, std::ios::binary | std::ios::trunc);
    out << BytesOf("/bin/false");
  }
  ASSERT_EQ(before.permissions(), fs::status(program).permissions());
  HANDLE hProcess = nullptr;
  ASSERT_GT(verified.Start(nullptr, nullptr, SW_SHOW, &hProcess), 32);
  ASSERT_NE(nullptr, hProcess);
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(hProcess, INFINITE));
  DWORD dwExit = 99;
  ASSERT_TRUE(GetExitCodeProcess(hProcess, &dwExit));
  CloseHandle(hProcess);
  EXPECT_EQ(0u, dwExit);  // the checked program's, not the one written over it
}

TEST_F(VerifiedStartTest, TheStartedProcessIsKnownByTheProgramsPath) {
  ExpectStartedAndKnownByItsPath(SignedCopyOf("/bin/sleep"));
}

// 80 letters of three bytes each in one folder name: the path is far over the 249 bytes an
// anonymous file's name may have, and well under the system's path limit.
TEST_F(VerifiedStartTest, AProgramInALongPathStartsAndIsKnownByItsPath) {
  std::string strFolder;
  for (int i = 0; i < 80; ++i) {
    strFolder += "\xe4\xbc\x9a";  // 会
  }
  const fs::path program = SignedCopyOf("/bin/sleep", strFolder);
  ASSERT_GT(program.string().size(), 249u);
  ExpectStartedAndKnownByItsPath(program);
}

TEST_F(VerifiedStartTest, NothingStartsWithoutAPassedCheck) {
  const fs::path program = prefix() / "unsigned.exe";
  fs::copy_file("/bin/true", program);
  CVerifiedProgram verified;
  ASSERT_TRUE(verified.Open(jvxwin::Utf8ToUtf16(program.string())));
  EXPECT_FALSE(verified.Verify(nullptr));
  HANDLE hProcess = nullptr;
  EXPECT_EQ(0, verified.Start(nullptr, nullptr, SW_SHOW, &hProcess));
  EXPECT_EQ(nullptr, hProcess);
  EXPECT_FALSE(verified.Open(jvxwin::Utf8ToUtf16((prefix() / "none.exe").string())));
  EXPECT_TRUE(verified.IsMissing());
}

}  // namespace
