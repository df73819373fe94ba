/*
 * Checks version information read from a text file named after the program with .version added,
 * and the calls that compare the running Windows version. VersionSidecar writes a program and its
 * text, fetches the block as callers do (size first, then data) and looks strings up in it;
 * parameterised tests feed it valid and invalid texts. Other tests cover errors, changed texts,
 * the binary layout of the block and the ANSI calls. RunningWindows writes version values to the
 * registry and asks VerifyVersionInfoW about them.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "jvxtest/Cases.h"
#include "jvxtest/Files.h"
#include "jvxtest/TempDir.h"
#include "win/registry.h"
#include "win/utf.h"
#include "win/version.h"

namespace fs = std::filesystem;

namespace {

struct SReadCase {
  std::string name;
  std::string sidecar;
  // Each number packs two version parts, the first in the high 16 bits: 5.17 is 0x00050011 and
  // 0.1234 is 0x000004D2.
  DWORD fileMS, fileLS, productMS, productLS;
  std::map<std::string, std::string> strings;  // key as queried -> UTF-8 value
};
std::ostream& operator<<(std::ostream& os, const SReadCase& c) {
  return os << c.name;
}

class VersionSidecar : public jvxtest::PrefixTest {
 protected:
  // A program file with the given sidecar; returns its path as the product passes it.
  std::u16string Program(const std::string& sidecar, const std::string& name = "Tovi.exe") {
    const fs::path file = prefix() / "Program Files" / "Tovi" / name;
    fs::create_directories(file.parent_path());
    jvxtest::WriteFileBytes(file, "program");
    // The version text is tied to the program by name alone, so it must stay in the same folder.
    // The content of the program file plays no part in these tests.
    jvxtest::WriteFileBytes(file.string() + ".version", sidecar);
    return jvxwin::Utf8ToUtf16(file.string());
  }

  // The whole block, read the way callers do (size, then the block); empty on failure.
  static std::vector<uint8_t> Read(const std::u16string& path) {
    // Starts at a value other than zero, so the check below proves that the call itself cleared
    // it, on failure as well as success.
    DWORD handle = 7;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
    EXPECT_EQ(handle, 0u);
    if (size == 0) {
      return {};
    }
    // The buffer is exactly as large as reported, so a size that is too small would make the
    // second call fail.
    std::vector<uint8_t> block(size);
    EXPECT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, block.data()));
    return block;
  }

  static std::string QueryString(const std::vector<uint8_t>& block, const std::string& key) {
    LPVOID p = nullptr;
    UINT len = 0;
    // The table name joins the language 0409 and the code page 04b0, which is 1200 in decimal.
    const std::u16string sub = u"\\StringFileInfo\\040904b0\\" + jvxwin::Utf8ToUtf16(key);
    if (!VerQueryValueW(block.data(), sub.c_str(), &p, &len)) {
      return "<none>";
    }
    EXPECT_GE(len, 1u);
    const auto* text = static_cast<const char16_t*>(p);
    // The length is in UTF-16 units and includes the null: Tovi.exe gives 9. The null is cut off
    // before the conversion.
    EXPECT_EQ(text[len - 1], u'\0') << "length counts the terminator";
    return jvxwin::Utf16ToUtf8(std::u16string_view(text, len - 1));
  }
};

class VersionRead : public VersionSidecar, public ::testing::WithParamInterface<SReadCase> {};

// Reads the fixed part through the root path and the strings by key. The returned pointer leads
// into the block, which therefore has to stay alive to the end of the test.
TEST_P(VersionRead, FillsFixedInfoAndStrings) {
  const SReadCase& c = GetParam();
  const auto block = Read(Program(c.sidecar));
  ASSERT_FALSE(block.empty());
  VS_FIXEDFILEINFO* ffi = nullptr;
  UINT len = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), u"\\", reinterpret_cast<LPVOID*>(&ffi), &len));
  ASSERT_EQ(len, sizeof(VS_FIXEDFILEINFO));
  // Shows that the pointer really leads to a fixed info record before its fields are compared.
  EXPECT_EQ(ffi->dwSignature, VS_FFI_SIGNATURE);
  EXPECT_EQ(ffi->dwFileType, VFT_APP);
  EXPECT_EQ(ffi->dwFileVersionMS, c.fileMS);
  EXPECT_EQ(ffi->dwFileVersionLS, c.fileLS);
  EXPECT_EQ(ffi->dwProductVersionMS, c.productMS);
  EXPECT_EQ(ffi->dwProductVersionLS, c.productLS);
  for (const auto& [key, value] : c.strings) {
    EXPECT_EQ(QueryString(block, key), value) << key;
  }
}

// The rows fix the text format. Keys ignore case and a later line replaces an earlier one; a lone
// version sets both file and product version; a byte order mark, blank lines, carriage returns and
// surrounding spaces are dropped. Short versions are filled up with zeros, so 4.1 becomes
// 0x00040001 and 0. In 5.17850.22.0 the part 17850 is 0x45BA and 22 is 0x16.
INSTANTIATE_TEST_SUITE_P(
    Sidecars,
    VersionRead,
    ::testing::Values(
        SReadCase{"KeysAndStrings",
                  "FileVersion=5.17.0.1234\nProductVersion=5.17850.22.0\nCompanyName=Example "
                  "Ltd\r\nFileDescription=\xC3\x9C"
                  "ber client\nOriginalFilename=Tovi.exe\n",
                  0x00050011,
                  0x000004D2,
                  0x000545BA,
                  0x00160000,
                  {{"CompanyName", "Example Ltd"},
                   {"companyname", "Example Ltd"},
                   {"FileDescription",
                    "\xC3\x9C"
                    "ber client"},
                   {"OriginalFilename", "Tovi.exe"},
                   {"ProductVersion", "5.17850.22.0"},
                   {"ProductName", "<none>"}}},
        SReadCase{"BareVersionSetsBoth",
                  "3.5.16146.7\n",
                  0x00030005,
                  0x3F120007,
                  0x00030005,
                  0x3F120007,
                  {{"CompanyName", "<none>"}}},
        SReadCase{"BomBlankLinesSpacesShortVersions",
                  "\xEF\xBB\xBF\n  ProductVersion = 4.1 \n\nProductName= Meetings \n",
                  0,
                  0,
                  0x00040001,
                  0,
                  {{"ProductName", "Meetings"}}},
        SReadCase{"LaterLineWinsAndEmptyValue",
                  "CompanyName=First\ncompanyname=Second\nComments=\n",
                  0,
                  0,
                  0,
                  0,
                  {{"CompanyName", "Second"}, {"Comments", ""}}},
        SReadCase{"LargestNumbers",
                  "65535.65535.65535.65535",
                  0xFFFFFFFF,
                  0xFFFFFFFF,
                  0xFFFFFFFF,
                  0xFFFFFFFF,
                  {}}),
    jvxtest::CaseName());

// A text that must be refused as a whole, even when part of it could be read.
struct SBadCase {
  std::string name;
  std::string sidecar;
};
std::ostream& operator<<(std::ostream& os, const SBadCase& c) {
  return os << c.name;
}

class VersionBad : public VersionSidecar, public ::testing::WithParamInterface<SBadCase> {};

TEST_P(VersionBad, IsInvalidDataAndFillsNothing) {
  const std::u16string path = Program(GetParam().sidecar);
  // Clears the error code, so the one read below must come from the size call.
  SetLastError(0);
  EXPECT_EQ(GetFileVersionInfoSizeW(path.c_str(), nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
  // The pattern shows any byte written by a failing call. The buffer is roomy, so lack of space
  // cannot be the reason for the failure.
  std::vector<uint8_t> block(4096, 0xAB);
  EXPECT_FALSE(GetFileVersionInfoW(path.c_str(), 0, 4096, block.data()));
  EXPECT_EQ(block, std::vector<uint8_t>(4096, 0xAB));
}

// A version part must fit into 16 bits, so 70000 is too large, and at most four parts are allowed.
// A bare version may not be mixed with keys or repeated. The last text takes 40000 * 2 = 80000
// bytes in UTF-16, more than the 16-bit length field of a version resource can hold.
INSTANTIATE_TEST_SUITE_P(Sidecars,
                         VersionBad,
                         ::testing::Values(SBadCase{"NotANumber", "FileVersion=5.x.0.0"},
                                           SBadCase{"PartTooLarge", "FileVersion=70000.0.0.0"},
                                           SBadCase{"FiveParts", "ProductVersion=1.2.3.4.5"},
                                           SBadCase{"TrailingDot", "1.2."},
                                           SBadCase{"BareMixedWithKeys", "5.1.0.0\nCompanyName=x"},
                                           SBadCase{"TwoBareLines", "5.1\n5.2"},
                                           SBadCase{"PlainText", "just some words"},
                                           SBadCase{"NoKey", "=value"},
                                           SBadCase{"KeyWithBackslash", "A\\B=value"},
                                           SBadCase{"TooLongForOneResource",
                                                    "Comments=" + std::string(40000, 'x')}),
                         jvxtest::CaseName());

}  // namespace

// Three failures must stay apart: a file without version text, a file that does not exist and a
// null path. The first gives the same error from the size call and from the data call.
TEST_F(VersionSidecar, MissingFileOrSidecarGiveTheWindowsErrors) {
  const fs::path bare = prefix() / "bare.dll";
  jvxtest::WriteFileBytes(bare, "x");
  const std::u16string barePath = jvxwin::Utf8ToUtf16(bare.string());
  EXPECT_EQ(GetFileVersionInfoSizeW(barePath.c_str(), nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));
  uint8_t buf[64];
  EXPECT_FALSE(GetFileVersionInfoW(barePath.c_str(), 0, sizeof buf, buf));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));

  const std::u16string absent = jvxwin::Utf8ToUtf16((prefix() / "absent.dll").string());
  EXPECT_EQ(GetFileVersionInfoSizeW(absent.c_str(), nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(GetFileVersionInfoSizeW(nullptr, nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(VersionSidecar, SmallBufferFailsUntouched) {
  const std::u16string path = Program("FileVersion=1.2.3.4\nCompanyName=Example");
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), nullptr);
  ASSERT_GT(size, 0u);
  // One byte short of the reported size is the tightest case that must fail. The fill pattern then
  // shows that no partial block was written.
  std::vector<uint8_t> block(size - 1, 0xCD);
  EXPECT_FALSE(GetFileVersionInfoW(path.c_str(), 0, size - 1, block.data()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(block, std::vector<uint8_t>(size - 1, 0xCD));
  // With the size right, a null buffer still has to give FALSE.
  EXPECT_FALSE(GetFileVersionInfoW(path.c_str(), 0, size, nullptr));
}

// Guards against stale results when the text is changed after it has been read. The texts have
// equal length, so the file size cannot reveal a change.
TEST_F(VersionSidecar, AVersionTextChangedInPlaceIsReadAgain) {
  const std::u16string path = Program("FileVersion=1.2.3.4\nCompanyName=Example");
  const fs::path sidecar = jvxwin::Utf16ToUtf8(path) + ".version";
  // Old enough to be known by its identity, then read twice.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(QueryString(Read(path), "FileVersion"), "1.2.3.4");
  EXPECT_EQ(QueryString(Read(path), "FileVersion"), "1.2.3.4");
  // The same size, written into the same file at once.
  jvxtest::WriteFileBytes(sidecar, "FileVersion=1.2.3.5\nCompanyName=Example");
  // Read straight after the write, when the file's times may have hardly moved.
  EXPECT_EQ(QueryString(Read(path), "FileVersion"), "1.2.3.5");
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  // Read once more after a pause, to show that the earlier answer does not come back later.
  EXPECT_EQ(QueryString(Read(path), "FileVersion"), "1.2.3.5");
  // A new file in its place.
  const fs::path next = sidecar.string() + ".new";
  jvxtest::WriteFileBytes(next, "FileVersion=7.2.3.5\nCompanyName=Example");
  // The rename swaps in a different file under the same name in one step, unlike the write in
  // place above.
  fs::rename(next, sidecar);
  EXPECT_EQ(QueryString(Read(path), "FileVersion"), "7.2.3.5");
  fs::remove(sidecar);
  // Once the text is gone, the block read before must not be served any longer.
  EXPECT_EQ(GetFileVersionInfoSizeW(path.c_str(), nullptr), 0u);
}

TEST_F(VersionSidecar, BlockIsAVersionResourceWithTranslation) {
  const auto block = Read(Program("FileVersion=1.2.3.4\nCompanyName=Example", "kVideoApp.dll"));
  // 40 bytes come before the fixed info: three 16-bit words (6), the key of 15 characters and its
  // null (32), and 2 bytes of padding to a multiple of four.
  ASSERT_GE(block.size(), 40u + sizeof(VS_FIXEDFILEINFO));
  WORD head[3];
  // The words are the total length, the length of the value and its type, where 0 means binary.
  // They are copied out, so no assumption about alignment is needed.
  std::memcpy(head, block.data(), sizeof head);
  EXPECT_LE(head[0], block.size());
  EXPECT_EQ(head[1], sizeof(VS_FIXEDFILEINFO));
  EXPECT_EQ(head[2], 0);
  std::u16string key(15, u'\0');
  // The key starts after the 6 bytes of header words; 15 characters take 30 bytes.
  std::memcpy(key.data(), block.data() + 6, 30);
  EXPECT_EQ(key, u"VS_VERSION_INFO");

  LPVOID p = nullptr;
  UINT len = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), u"\\VarFileInfo\\Translation", &p, &len));
  ASSERT_EQ(len, 4u);
  WORD translation[2];
  std::memcpy(translation, p, sizeof translation);
  // Language and code page must agree with the name of the string table, 040904b0, since callers
  // build that name from these two words.
  EXPECT_EQ(translation[0], 0x0409);
  EXPECT_EQ(translation[1], 1200);

  VS_FIXEDFILEINFO* ffi = nullptr;
  ASSERT_TRUE(VerQueryValueW(block.data(), u"\\", reinterpret_cast<LPVOID*>(&ffi), &len));
  // The file name passed to Program ends in .dll, and the type follows it; the .exe files in the
  // other tests give VFT_APP.
  EXPECT_EQ(ffi->dwFileType, VFT_DLL);
  EXPECT_EQ(ffi->dwProductVersionMS, 0u) << "only the file version was given";

  // Paths that lead nowhere: FALSE with nothing returned.
  for (const char16_t* sub : {u"\\StringFileInfo\\040704b0\\CompanyName",
                              u"\\StringFileInfo\\040904b0\\CompanyName\\More", u"\\Nothing"}) {
    // Both outputs start with values that are not zero, so the checks below prove that a failed
    // query resets them.
    p = &len;
    len = 9;
    EXPECT_FALSE(VerQueryValueW(block.data(), sub, &p, &len)) << jvxwin::Utf16ToUtf8(sub);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(len, 0u);
  }
}

// The text holds an o with umlaut as two UTF-8 bytes. The ANSI query must give it as the single
// byte F6 of code page 1252.
TEST_F(VersionSidecar, AnsiCallsReadTheSameBlockWithAnsiStrings) {
  const std::u16string path = Program("ProductVersion=5.17850.22.0\nCompanyName=K\xC3\xB6ln AG");
  const std::string ansiPath = jvxwin::Utf16ToUtf8(path);  // ASCII path: same bytes in 1252
  const DWORD size = GetFileVersionInfoSizeA(ansiPath.c_str(), nullptr);
  ASSERT_GT(size, 0u);
  std::vector<uint8_t> block(size);
  ASSERT_TRUE(GetFileVersionInfoA(ansiPath.c_str(), 0, size, block.data()));

  VS_FIXEDFILEINFO* ffi = nullptr;
  UINT len = 0;
  ASSERT_TRUE(VerQueryValueA(block.data(), "\\", reinterpret_cast<LPVOID*>(&ffi), &len));
  EXPECT_EQ(ffi->dwProductVersionMS, 0x000545BAu);
  EXPECT_EQ(ffi->dwProductVersionLS, 0x00160000u);

  LPVOID p = nullptr;
  // The table name is written with a capital B here and must still be found: names are matched
  // without regard to case.
  ASSERT_TRUE(VerQueryValueA(block.data(), "\\StringFileInfo\\040904B0\\CompanyName", &p, &len));
  // The length counts bytes and includes the null: seven characters and one make 8, which is why
  // the expected string is built with an explicit length.
  EXPECT_EQ(std::string(static_cast<const char*>(p), len), std::string("K\xF6ln AG", 8));
  EXPECT_FALSE(VerQueryValueA(block.data(), "\\StringFileInfo\\040904b0\\Missing", &p, &len));
}

namespace {

class RunningWindows : public jvxtest::PrefixTest {
 protected:
  // Writes the version to the machine hive, where it replaces the built-in answer. If the key
  // cannot be created, the assertion leaves this function and nothing is written.
  void Record(DWORD dwMajor, DWORD dwMinor, const std::u16string& strBuild) {
    HKEY hKey = nullptr;
    ASSERT_EQ(
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", 0,
                        nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &hKey, nullptr),
        ERROR_SUCCESS);
    RegSetValueExW(hKey, u"CurrentMajorVersionNumber", 0, REG_DWORD,
                   reinterpret_cast<const BYTE*>(&dwMajor), 4);
    RegSetValueExW(hKey, u"CurrentMinorVersionNumber", 0, REG_DWORD,
                   reinterpret_cast<const BYTE*>(&dwMinor), 4);
    // The build number is stored as text, unlike major and minor, and its size counts the null:
    // 7601 takes (4 + 1) * 2 = 10 bytes.
    RegSetValueExW(hKey, u"CurrentBuildNumber", 0, REG_SZ,
                   reinterpret_cast<const BYTE*>(strBuild.c_str()),
                   static_cast<DWORD>((strBuild.size() + 1) * 2));
    RegCloseKey(hKey);
  }
  // Whether the running Windows meets one condition on the version parts given.
  static BOOL Verify(DWORD dwTypes,
                     BYTE condition,
                     DWORD dwMajor,
                     DWORD dwMinor,
                     DWORD dwBuild = 0) {
    OSVERSIONINFOEXW osvi{};
    osvi.dwOSVersionInfoSize = sizeof osvi;
    osvi.dwMajorVersion = dwMajor;
    osvi.dwMinorVersion = dwMinor;
    osvi.dwBuildNumber = dwBuild;
    // Cleared first, so that a caller who reads the error after a FALSE sees the one from this
    // comparison.
    SetLastError(0);
    return VerifyVersionInfoW(&osvi, dwTypes, VerSetConditionMask(0, dwTypes, condition));
  }
};

// A type's bit position times three is the shift of its condition: minor is bit 0, major bit 1,
// build bit 2 and service pack major bit 5, hence shifts of 0, 3, 6 and 15. One call may set
// several types at once.
TEST_F(RunningWindows, ConditionsTakeThreeBitsPerTypeIndex) {
  EXPECT_EQ(VerSetConditionMask(0, VER_MINORVERSION, VER_EQUAL), 1u);
  EXPECT_EQ(VerSetConditionMask(0, VER_MAJORVERSION, VER_GREATER_EQUAL), 3u << 3);
  EXPECT_EQ(VerSetConditionMask(0, VER_SERVICEPACKMAJOR | VER_BUILDNUMBER, VER_LESS),
            (4ull << 15) | (4ull << 6));
  // A second call replaces the type's condition.
  EXPECT_EQ(VerSetConditionMask(VerSetConditionMask(0, VER_MAJORVERSION, VER_LESS),
                                VER_MAJORVERSION, VER_EQUAL),
            1u << 3);
}

// Compares first with no version recorded, then with 6.1 build 7601 in the registry; the order
// matters, as Record changes what the later calls see.
TEST_F(RunningWindows, VersionPartsCompareAsOneNumber) {
  constexpr DWORD kMajorMinor = VER_MAJORVERSION | VER_MINORVERSION;
  // The stand-in's own Windows when the machine records none.
  EXPECT_TRUE(Verify(kMajorMinor, VER_EQUAL, 10, 0));
  EXPECT_TRUE(Verify(VER_BUILDNUMBER, VER_EQUAL, 0, 0, 19045));
  Record(6, 1, u"7601");
  const struct {
    DWORD dwTypes;
    BYTE condition;
    DWORD dwMajor, dwMinor, dwBuild;
    bool bMet;
  } cases[] = {
      {kMajorMinor, VER_EQUAL, 6, 1, 0, true},
      {kMajorMinor, VER_EQUAL, 6, 0, 0, false},
      {kMajorMinor, VER_GREATER_EQUAL, 6, 0, 0, true},
      {kMajorMinor, VER_GREATER_EQUAL, 5, 9, 0, true},  // 6.1 >= 5.9: not part by part
      {kMajorMinor, VER_GREATER_EQUAL, 6, 2, 0, false},
      {kMajorMinor, VER_LESS, 10, 0, 0, true},
      {VER_MAJORVERSION, VER_GREATER, 5, 0, 0, true},
      {VER_MINORVERSION, VER_EQUAL, 0, 1, 0, true},
      {VER_BUILDNUMBER, VER_GREATER_EQUAL, 0, 0, 7600, true},
      {VER_BUILDNUMBER, VER_GREATER, 0, 0, 7601, false},
  };
  for (const auto& c : cases) {
    const BOOL b = Verify(c.dwTypes, c.condition, c.dwMajor, c.dwMinor, c.dwBuild);
    EXPECT_EQ(b != FALSE, c.bMet) << c.dwTypes << " " << int(c.condition) << " " << c.dwMajor << "."
                                  << c.dwMinor << "." << c.dwBuild;
    if (!c.bMet) {
      // A condition that is not met has an error of its own, which tells it apart from a call with
      // wrong arguments.
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_OLD_WIN_VERSION));
    }
  }
}

// Four wrong calls: no types named, a type without a condition in the mask, a structure size that
// fits no known layout and a null structure. They return FALSE just like an unmet condition, so
// the error code is the one way to tell them apart.
TEST_F(RunningWindows, AWrongCallIsRefusedNotFailedAsOld) {
  OSVERSIONINFOEXW osvi{};
  osvi.dwOSVersionInfoSize = sizeof osvi;
  const DWORDLONG dwlMask = VerSetConditionMask(0, VER_MAJORVERSION, VER_EQUAL);
  EXPECT_FALSE(VerifyVersionInfoW(&osvi, 0, dwlMask));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(VerifyVersionInfoW(&osvi, VER_MINORVERSION, dwlMask));  // no condition for it
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // Set after the first two calls, so that those fail for their own reasons and not because of the
  // size.
  osvi.dwOSVersionInfoSize = 12;
  EXPECT_FALSE(VerifyVersionInfoW(&osvi, VER_MAJORVERSION, dwlMask));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(VerifyVersionInfoW(nullptr, VER_MAJORVERSION, dwlMask));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace
