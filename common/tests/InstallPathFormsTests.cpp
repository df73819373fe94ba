// The 8-bit buffer forms of the install-path questions, the details of a found folder, and the
// version readers.
#include <gtest/gtest.h>
#include <win/fileapi.h>
#include <win/module.h>
#include <win/utf.h>
#include <windows.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "DebugLines.h"
#include "common/FileSignature.h"
#include "common/PluginImpHelper.h"
#include "jvxtest/Cases.h"
#include "jvxtest/TempDir.h"
#include "meetingclient/TestClient.h"

namespace {

namespace fs = std::filesystem;
using namespace toviclient;
using namespace toviclient::testing;

enum class ESource { kFind, kUrlProtocol, kUninstallKey };

// Passes the buffer and size through unchanged, so null pointers and sizes of zero or less reach
// the helper as the test gave them.
bool Ask(ESource source, char* pBuffer, int nSize) {
  CPluginImpHelper helper;
  switch (source) {
    case ESource::kFind:
      return helper.GetInstallPath(0, pBuffer, nSize, false);
    case ESource::kUrlProtocol:
      return helper.GetInstallPathFromUrlProtocol(pBuffer, nSize);
    default:
      return helper.GetInstallPathFromUninstallKey(pBuffer, nSize);
  }
}

// The UTF-16 answer to the same question, used as the reference for the 8-bit forms. The return
// value is dropped because an empty string stands for a failure.
std::u16string AskWide(ESource source) {
  CPluginImpHelper helper;
  std::u16string strFolder;
  switch (source) {
    case ESource::kFind:
      helper.GetInstallPath(0, strFolder, false);
      break;
    case ESource::kUrlProtocol:
      helper.GetInstallPathFromUrlProtocol(strFolder);
      break;
    default:
      helper.GetInstallPathFromUninstallKey(strFolder);
      break;
  }
  return strFolder;
}

struct BufferCase {
  const char* name;
  ESource source;
  // 1 leaves room for the text and its terminating null and nothing more; 0 is one byte short,
  // since the null no longer fits.
  int nSizeOverLength;  // the size offered, less the folder's length in bytes
  bool bFound;
};

std::ostream& operator<<(std::ostream& os, const BufferCase& c) {
  return os << c.name;
}

// A client installed outside the candidate folders, with both registry entries.
class InstalledElsewhere : public jvxtest::PrefixTest {
 protected:
  void SetUp() override {
    CInstallOptions options;
    options.strFolder = (m_elsewhere.path() / "client").string();
    m_installed = InstallSignedClient(options);
    // A failed installation stops the test here; otherwise the refusal cases would pass for the
    // wrong reason.
    ASSERT_TRUE(m_installed.bOk);
  }
  jvxtest::TempDir m_elsewhere;
  CInstallResult m_installed;
};

class InstallPathBuffer : public InstalledElsewhere,
                          public ::testing::WithParamInterface<BufferCase> {};

// A path cut to fit would name another folder, so a buffer that is too small must give false and
// an empty string, never the beginning of the path.
TEST_P(InstallPathBuffer, WholeOrRefusedNeverCut) {
  const BufferCase& c = GetParam();
  const std::string strWhole = jvxwin::Utf16ToUtf8(AskWide(c.source));
  ASSERT_FALSE(strWhole.empty());
  const int nSize = static_cast<int>(strWhole.size()) + c.nSizeOverLength;
  // Eight bytes longer than the path, so the largest size in the table, the length plus 6, stays
  // inside it. The filler shows whether the call wrote: on a refusal the string only reads as
  // empty if a null was put at its start.
  std::string buffer(strWhole.size() + 8, '#');
  EXPECT_EQ(Ask(c.source, buffer.data(), nSize), c.bFound);
  EXPECT_EQ(std::string(buffer.c_str()), c.bFound ? strWhole : "");
}

INSTANTIATE_TEST_SUITE_P(
    Table,
    InstallPathBuffer,
    ::testing::Values(BufferCase{"FindExactFit", ESource::kFind, 1, true},
                      BufferCase{"FindOneShort", ESource::kFind, 0, false},
                      BufferCase{"UrlProtocolExactFit", ESource::kUrlProtocol, 1, true},
                      BufferCase{"UrlProtocolOneShort", ESource::kUrlProtocol, 0, false},
                      BufferCase{"UninstallKeyExactFit", ESource::kUninstallKey, 1, true},
                      BufferCase{"UninstallKeyOneShort", ESource::kUninstallKey, 0, false},
                      BufferCase{"UninstallKeyRoomy", ESource::kUninstallKey, 6, true}),
    jvxtest::CaseName());

TEST_F(InstalledElsewhere, NullAndEmptyBuffersAreRefused) {
  for (ESource source : {ESource::kFind, ESource::kUrlProtocol, ESource::kUninstallKey}) {
    // A large size with no buffer: the pointer has to be checked separately from the size.
    EXPECT_FALSE(Ask(source, nullptr, 1024));
    char buffer[4] = {'#', '#', '#', '#'};
    // Unlike the buffer that is merely too short, which is emptied, a buffer with no size must be
    // left alone, because even one null would be written outside it.
    EXPECT_FALSE(Ask(source, buffer, 0));
    EXPECT_FALSE(Ask(source, buffer, -3));
    EXPECT_EQ(buffer[0], '#');  // a buffer of no size is not written
  }
}

class InstallPathCodePage : public jvxtest::PrefixTest {};

// The 8-bit form uses the ANSI code page. The accented e is two bytes in UTF-8 and the single byte
// e9 there, so that folder is given out. The Cyrillic first letter of the other folder has no ANSI
// form, and the path is refused rather than returned with a replacement character.
TEST_F(InstallPathCodePage, AFolderWithoutAnAnsiFormIsRefused) {
  jvxtest::TempDir elsewhere;
  struct {
    const char* folder;
    bool bFound;
    const char* ansiTail;
  } cases[] = {{"caf\xc3\xa9", true, "caf\xe9"}, {"\xd0\x96urnal", false, ""}};
  for (const auto& c : cases) {
    // The entry of the previous pass would otherwise still lead to that pass's folder.
    RemoveMeetingClientRegistration();
    CInstallOptions options;
    options.strFolder = (elsewhere.path() / c.folder).string();
    options.bUninstallEntry = false;
    ASSERT_TRUE(InstallSignedClient(options).bOk) << c.folder;
    // Shows that the client itself can be found, so a refusal below comes from the conversion
    // alone.
    ASSERT_FALSE(AskWide(ESource::kFind).empty()) << c.folder;  // the wide form finds it
    char buffer[1024];
    EXPECT_EQ(Ask(ESource::kFind, buffer, sizeof buffer), c.bFound) << c.folder;
    const std::string strGot(buffer);
    // Only the tail is compared, since the start of the path is a temporary folder that differs
    // from run to run. A refused buffer has to read as an empty string.
    EXPECT_EQ(strGot.empty() ? "" : strGot.substr(strGot.size() - std::strlen(c.ansiTail)),
              std::string(c.ansiTail))
        << c.folder;
  }
}

// What the details of a found folder hold.
TEST_F(InstalledElsewhere, DetailsHoldBinaryTypeAndVersionOnlyWhenAsked) {
  std::ofstream(m_installed.strProgram + ".version") << "5.17850.22.0";
  const std::u16string strFolder = jvxwin::Utf8ToUtf16(m_installed.strFolder);
  CToviProductPathHelper helper(0);
  // The folder is accepted with and without details, and one entry is added either way. Without
  // them the binary type stays -1 and the version zero, so bHasVersion has to be looked at before
  // the numbers are used.
  for (bool bDetails : {false, true}) {
    // A new list on each pass, because the check adds to the list it is given.
    std::vector<ToviProductInfo> list;
    EXPECT_EQ(CheckToviProductInfo(helper, strFolder, u"", list, bDetails), 1);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].nBinaryType, bDetails ? SCS_64BIT_BINARY : -1);
    EXPECT_EQ(list[0].bHasVersion, bDetails);
    const std::vector<uint16_t> version(list[0].nVersion, list[0].nVersion + 4);
    // The details keep the numbers as the file gives them.
    const std::vector<uint16_t> expected =
        bDetails ? std::vector<uint16_t>{5, 17850, 22, 0} : std::vector<uint16_t>{0, 0, 0, 0};
    EXPECT_EQ(version, expected);
  }
}

TEST_F(InstalledElsewhere, AProgramTheSystemCannotTellKeepsBinaryTypeMinusOne) {
  // Replaces the program's content but keeps its name, so the folder still passes the file check
  // and is listed; only its binary type can no longer be told.
  std::ofstream(m_installed.strProgram, std::ios::trunc) << "#!/bin/sh\n";
  CToviProductPathHelper helper(0);
  std::vector<ToviProductInfo> list;
  CheckToviProductInfo(helper, jvxwin::Utf8ToUtf16(m_installed.strFolder), u"", list, true);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].nBinaryType, -1);
  EXPECT_FALSE(list[0].bHasVersion);
}

// A separator is added only when the folder does not already end in one, and a forward slash
// counts as one too. An empty or null folder gives null instead of a bare "version.dll", which
// would be searched for along the usual library path.
TEST(SystemDllPath, FolderSeparatorAndName) {
  struct {
    const char16_t* folder;
    const char16_t* path;  // null: none
  } cases[] = {{u"C:\\Windows\\System32", u"C:\\Windows\\System32\\version.dll"},
               {u"C:\\Windows\\System32\\", u"C:\\Windows\\System32\\version.dll"},
               {u"/jvx/Windows/System32/", u"/jvx/Windows/System32/version.dll"},
               {u"", nullptr},
               {nullptr, nullptr}};
  for (const auto& c : cases) {
    char16_t* szPath = MakeSystemDllPath(c.folder);
    const std::string strFolder = c.folder ? jvxwin::Utf16ToUtf8(c.folder) : "null";
    if (c.path == nullptr) {
      EXPECT_EQ(szPath, nullptr) << strFolder;
    } else {
      ASSERT_NE(szPath, nullptr) << strFolder;
      EXPECT_EQ(std::u16string(szPath), c.path) << strFolder;
    }
    // The caller owns the returned path and frees it with LocalFree, which accepts the null of the
    // refused rows.
    LocalFree(szPath);
  }
}

class VersionLibrary : public jvxtest::PrefixTest {
 protected:
  // The load mode is kept between calls, so it is set back to 0, undecided, for the next test.
  void TearDown() override { SetVersionDllLoadModeForTesting(0); }
};

TEST_F(VersionLibrary, LoadedFromTheSystemFolderByEitherMode) {
  // With 0 the first load has to choose a mode itself and remember it.
  SetVersionDllLoadModeForTesting(0);
  HMODULE hVersion = LoadSystemVersionDll();
  // The stand-in's kernel32 has no secure search function: the full path is taken.
  EXPECT_EQ(VersionDllLoadMode(), 1);
  ASSERT_NE(hVersion, nullptr);
  // GetModuleHandleW adds no reference, so the single FreeLibrary below balances the load.
  EXPECT_EQ(hVersion, GetModuleHandleW(u"version.dll"));
  EXPECT_TRUE(FreeLibrary(hVersion));
  // Sets the mode in advance, so the load uses it without choosing again.
  SetVersionDllLoadModeForTesting(2);
  hVersion = LoadSystemVersionDll();
  ASSERT_NE(hVersion, nullptr);
  EXPECT_EQ(VersionDllLoadMode(), 2);  // a decided mode is kept
  EXPECT_EQ(hVersion, GetModuleHandleW(u"version.dll"));
  EXPECT_TRUE(FreeLibrary(hVersion));
}

// ReadProductVersionW gives the numbers as stored, while GetFileVersion adjusts them: 5, 17850,
// 22, 0 becomes 5, 0, 17850, 22, with a zero put in second place and the last number dropped. Code
// that compares versions must not mix the two.
TEST_F(VersionLibrary, TheReadersAndTheirAdjustment) {
  jvxtest::TempDir dir;
  const fs::path file = dir.path() / "kVideoApp.dll";
  std::ofstream(file) << "module";
  std::ofstream(file.string() + ".version") << "5.17850.22.0";
  const std::u16string strPath = jvxwin::Utf8ToUtf16(file.string());
  uint16_t v[4] = {9, 9, 9, 9};
  ASSERT_TRUE(ReadProductVersionW(strPath.c_str(), &v[0], &v[1], &v[2], &v[3]));
  EXPECT_EQ(std::vector<uint16_t>(v, v + 4), (std::vector<uint16_t>{5, 17850, 22, 0}));
  CPluginImpHelper::GetFileVersion(strPath, &v[0], &v[1], &v[2], &v[3]);
  EXPECT_EQ(std::vector<uint16_t>(v, v + 4), (std::vector<uint16_t>{5, 0, 17850, 22}));
  uint16_t a[4] = {9, 9, 9, 9};
  // The 8-bit overload has to adjust in the same way as the wide one.
  CPluginImpHelper::GetFileVersion(file.string().c_str(), &a[0], &a[1], &a[2], &a[3]);
  EXPECT_EQ(std::vector<uint16_t>(a, a + 4), (std::vector<uint16_t>{5, 0, 17850, 22}));
  // A null path leaves the outputs as they were, so callers have to set them beforehand.
  uint16_t none[4] = {9, 9, 9, 9};
  CPluginImpHelper::GetFileVersion(static_cast<const char*>(nullptr), &none[0], &none[1], &none[2],
                                   &none[3]);
  EXPECT_EQ(std::vector<uint16_t>(none, none + 4), (std::vector<uint16_t>{9, 9, 9, 9}));
  EXPECT_FALSE(ReadProductVersionW(nullptr, &v[0], &v[1], &v[2], &v[3]));
}

// Both readers leave the four numbers alone when there is no version. They differ in what they
// tell: ReadProductVersionW only returns false, while GetFileVersion, which returns nothing here,
// writes two lines, the second with the error code.
TEST_F(VersionLibrary, AFileWithoutVersionTellsTheDebuggerOutput) {
  jvxtest::TempDir dir;
  const fs::path file = dir.path() / "kVideoApp.dll";
  std::ofstream(file) << "module";
  const std::u16string strPath = jvxwin::Utf8ToUtf16(file.string());
  commontest::CDebugLines lines;
  uint16_t v[4] = {9, 9, 9, 9};
  EXPECT_FALSE(ReadProductVersionW(strPath.c_str(), &v[0], &v[1], &v[2], &v[3]));
  EXPECT_TRUE(lines.Lines().empty());  // the plain reader writes nothing
  CPluginImpHelper::GetFileVersion(strPath, &v[0], &v[1], &v[2], &v[3]);
  EXPECT_EQ(std::vector<uint16_t>(v, v + 4), (std::vector<uint16_t>{9, 9, 9, 9}));
  EXPECT_EQ(lines.Lines(),
            (std::vector<std::string>{
                "File size is 0",
                "GetFileVersionInfoSizeA error " + std::to_string(ERROR_RESOURCE_TYPE_NOT_FOUND)}));
}

class InstallPathOutput : public jvxtest::PrefixTest {};

// A folder found through the registry is written out exactly once, with its path; one found by the
// scan of the usual folders is not written at all.
TEST_F(InstallPathOutput, ARegisteredSourceIsTold) {
  struct {
    const char* name;
    bool bUrl;
    bool bUninstall;
    bool bTold;
  } cases[] = {{"UrlProtocol", true, false, true},
               {"UninstallKey", false, true, true},
               {"ScanOnly", false, false, false}};
  for (const auto& c : cases) {
    // Clears the entries of the previous row, which would otherwise be consulted before the source
    // this row is about.
    RemoveMeetingClientRegistration();
    jvxtest::TempDir elsewhere;
    CInstallOptions options;  // the roaming "Tovi\bin" when found by the scan
    if (c.bUrl || c.bUninstall) {
      options.strFolder = (elsewhere.path() / "client").string();
    }
    options.bUrlProtocol = c.bUrl;
    options.bUninstallEntry = c.bUninstall;
    ASSERT_TRUE(InstallSignedClient(options).bOk) << c.name;
    // Starts after the installation, so only the output of the search is collected.
    commontest::CDebugLines lines;
    const std::u16string strFolder = AskWide(ESource::kFind);
    ASSERT_FALSE(strFolder.empty()) << c.name;
    // Other lines may be written during the search, so only those with this beginning are counted.
    const auto told = lines.StartingWith("[CPluginImpHelper::GetInstallPath] Get Install Path:");
    EXPECT_EQ(told.size(), c.bTold ? 1u : 0u) << c.name;
    // The size check above does not stop the test, so an empty list must not be indexed here.
    if (c.bTold && !told.empty()) {
      EXPECT_EQ(told[0], "[CPluginImpHelper::GetInstallPath] Get Install Path:" +
                             jvxwin::Utf16ToUtf8(strFolder))
          << c.name;
    }
  }
}

}  // namespace
