/*
 * Builds small zip packages in a temporary folder and checks that the Win32 resource calls read
 * them as they would read a resource DLL. Entry names have the form TYPE/NAME, so one helper
 * writes the zip and two others make the string-table and icon payloads. The fixtures open the
 * package through OpenDataFileModule, and the tests pass the resulting HMODULE to FindResourceW,
 * LoadStringW, LoadIconW and their relatives. Error codes are part of the contract, so many checks
 * read GetLastError straight after the failing call. A module must be open while its resources are
 * in use, and closing it also ends its shared icons.
 */
#include <win/module.h>
#include <win/resource.h>
#include <win/utf.h>
#include <zip.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "../src/module/DataFile.h"
#include "jvxtest/Cases.h"
#include "jvxtest/Files.h"
#include "jvxtest/TempDir.h"

namespace fs = std::filesystem;

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// Entries are written with method 0 and level 0, that is stored without compression, which the
// damaged_bytes case needs to find its text in the file. The ASSERT macros return from this
// function only, so a caller carries on after a failure here.
void WriteZip(const fs::path& path, const Entries& entries) {
  zipFile zf = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  ASSERT_NE(zf, nullptr);
  for (const auto& [name, bytes] : entries) {
    zip_fileinfo info{};
    ASSERT_EQ(
        zipOpenNewFileInZip64(zf, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, 0, 0, 0),
        ZIP_OK);
    ASSERT_EQ(zipWriteInFileInZip(zf, bytes.data(), static_cast<unsigned>(bytes.size())), ZIP_OK);
    ASSERT_EQ(zipCloseFileInZip(zf), ZIP_OK);
  }
  ASSERT_EQ(zipClose(zf, nullptr), ZIP_OK);
}

// A string-table block as Windows stores it: 16 strings of u16 length + UTF-16LE units.
std::string StringBlock(const std::vector<std::pair<int, std::u16string>>& strings) {
  // Slots not named in the input stay empty and are still written, as a zero length, because a
  // reader finds slot n by stepping over the n strings before it. An index must lie in 0 to 15.
  std::u16string slots[16];
  for (const auto& [index, text] : strings) {
    slots[index] = text;
  }
  std::string out;
  for (const auto& s : slots) {
    // The length counts UTF-16 units, not bytes, and goes low byte first: the 13 units of "Tovi
    // Meetings" give 0D 00. No terminator follows the text.
    out.push_back(static_cast<char>(s.size() & 0xFF));
    out.push_back(static_cast<char>(s.size() >> 8));
    for (char16_t c : s) {
      out.push_back(static_cast<char>(c & 0xFF));
      out.push_back(static_cast<char>(c >> 8));
    }
  }
  // With only "zero" in slot 0 the block takes 40 bytes: 2 + 8 for that string and 2 for each of
  // the 15 empty slots.
  return out;
}

// Copies by explicit length, so NUL bytes inside a resource survive the comparison.
std::string Bytes(const void* p, DWORD n) {
  return std::string(static_cast<const char*>(p), n);
}

// Opens one package holding several resource types for each test. A string id is found in block id
// / 16 + 1 at slot id % 16, so 5101 leads to STRING/319, slot 13, and 0 leads to STRING/1, slot 0.
class ResourcePackage : public ::testing::Test {
 protected:
  void SetUp() override {
    // 5101 and 5102 share block 319; 0 sits in block 1.
    WriteZip(m_dir.path() / "koprc.dll",
             {{"XML/603", "\xEF\xBB\xBF<customUI/>"},
              {"XML/5000", "<stringtable/>"},
              {"JSON/7", std::string("\xFF\xFE{\0}\0", 6)},
              {"KPIMGRES/WAITING2.GIF", "GIF89a"},
              {"BITMAP/205", "BMP-bytes"},
              {"STRING/1", StringBlock({{0, u"zero"}})},
              {"STRING/319", StringBlock({{13, u"Tovi Meetings"}, {14, u"\u00c4rger"}})}});
    m_hModule = jvxwin::OpenDataFileModule((m_dir.path() / "koprc.dll").string(), 2);
    ASSERT_NE(m_hModule, nullptr);
  }
  void TearDown() override {
    // The handle is null when SetUp failed or when a test closed the module itself and cleared the
    // member.
    if (m_hModule) {
      EXPECT_TRUE(jvxwin::CloseDataFileModule(m_hModule));
    }
  }

  std::string Load(LPCWSTR name, LPCWSTR type) {
    HRSRC res = FindResourceW(m_hModule, name, type);
    if (!res) {
      return "<none>";
    }
    HGLOBAL data = LoadResource(m_hModule, res);
    return Bytes(LockResource(data), SizeofResource(m_hModule, res));
  }

  jvxtest::TempDir m_dir;
  HMODULE m_hModule = nullptr;
};

// Names and types match without regard to case, and "#603" means the same as the integer id 603.
// Predefined types work both ways too: RT_BITMAP and "#2" both reach the BITMAP folder.
TEST_F(ResourcePackage, TypedResourcesByIdNameAndTypeAsOnWindows) {
  EXPECT_EQ(Load(MAKEINTRESOURCEW(603), u"XML"), "\xEF\xBB\xBF<customUI/>");  // bytes as stored
  EXPECT_EQ(Load(u"#603", u"xml"), "\xEF\xBB\xBF<customUI/>");
  // The length 6 is spelled out because the literal holds NUL bytes and would otherwise end at the
  // first one.
  EXPECT_EQ(Load(MAKEINTRESOURCEW(7), u"JSON"), std::string("\xFF\xFE{\0}\0", 6));
  EXPECT_EQ(Load(u"waiting2.gif", u"KpImgRes"), "GIF89a");
  EXPECT_EQ(Load(MAKEINTRESOURCEW(205), RT_BITMAP), "BMP-bytes");
  EXPECT_EQ(Load(MAKEINTRESOURCEW(205), u"#2"), "BMP-bytes");
}

// The type is judged apart from the name: 603 exists under XML, yet asking for it under HTML
// reports the type as missing. A null or unknown module gives a third error, and "../XML/603" is
// an ordinary name that matches nothing, not a path to follow.
TEST_F(ResourcePackage, MissingResourcesSayWhatIsMissing) {
  struct Case {
    HMODULE h;
    LPCWSTR name;
    LPCWSTR type;
    DWORD err;
  } cases[] = {
      {m_hModule, MAKEINTRESOURCEW(604), u"XML", ERROR_RESOURCE_NAME_NOT_FOUND},
      {m_hModule, u"WAITING3.GIF", u"KPIMGRES", ERROR_RESOURCE_NAME_NOT_FOUND},
      {m_hModule, MAKEINTRESOURCEW(603), u"HTML", ERROR_RESOURCE_TYPE_NOT_FOUND},
      {m_hModule, MAKEINTRESOURCEW(1), RT_ICON, ERROR_RESOURCE_TYPE_NOT_FOUND},
      {m_hModule, u"../XML/603", u"XML", ERROR_RESOURCE_NAME_NOT_FOUND},
      {nullptr, MAKEINTRESOURCEW(603), u"XML", ERROR_RESOURCE_DATA_NOT_FOUND},
      {reinterpret_cast<HMODULE>(0x1000), MAKEINTRESOURCEW(603), u"XML",
       ERROR_RESOURCE_DATA_NOT_FOUND},
  };
  for (const Case& c : cases) {
    // Clearing the error first keeps a code left by the previous case from satisfying the check.
    SetLastError(0);
    EXPECT_EQ(FindResourceW(c.h, c.name, c.type), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(c.err));
  }
  EXPECT_EQ(SizeofResource(m_hModule, nullptr), 0u);
  // The address of an unrelated object stands in for a resource handle, so LoadResource has to
  // recognise its own handles.
  EXPECT_EQ(LoadResource(m_hModule, reinterpret_cast<HRSRC>(&m_dir)), nullptr);
}

TEST_F(ResourcePackage, LoadStringReadsTheBlocks) {
  char16_t buf[64];
  // The result is the number of characters without the terminator. Block 319 and slot 13 follow
  // from 5101 = 318 * 16 + 13, with block numbers starting at 1.
  EXPECT_EQ(LoadStringW(m_hModule, 5101, buf, 64), 13);
  EXPECT_EQ(std::u16string(buf), u"Tovi Meetings");
  EXPECT_EQ(LoadStringW(m_hModule, 5102, buf, 64), 5);
  EXPECT_EQ(std::u16string(buf), u"\u00c4rger");
  EXPECT_EQ(LoadStringW(m_hModule, 0, buf, 64), 4);
  EXPECT_EQ(std::u16string(buf), u"zero");

  // Cut to the buffer, always terminated.
  EXPECT_EQ(LoadStringW(m_hModule, 5101, buf, 5), 4);
  // A capacity of 5 leaves room for four characters and the terminator, and the return value
  // counts the four copied, not the 13 stored.
  EXPECT_EQ(std::u16string(buf), u"Tovi");

  // Capacity 0: a pointer to the string in place.
  const char16_t* p = nullptr;
  // With capacity 0 the buffer argument is really the address of a pointer to fill in, hence the
  // cast.
  EXPECT_EQ(LoadStringW(m_hModule, 5101, reinterpret_cast<LPWSTR>(&p), 0), 13);
  ASSERT_NE(p, nullptr);
  // The length must be given, since strings in a block carry no terminator.
  EXPECT_EQ(std::u16string(p, 13), u"Tovi Meetings");

  // A free slot of a block, a block that does not exist, no package.
  for (UINT id : {5100u, 5103u, 77u}) {
    // The marker shows that a failed load empties the buffer. Ids 5100 and 5103 fall on the empty
    // slots 12 and 15 of block 319, while 77 needs block 5, which the package lacks.
    buf[0] = u'x';
    SetLastError(0);
    EXPECT_EQ(LoadStringW(m_hModule, id, buf, 64), 0) << id;
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
  }
  EXPECT_EQ(LoadStringW(nullptr, 5101, buf, 64), 0);
  EXPECT_EQ(LoadStringW(m_hModule, 5101, nullptr, 64), 0);
}

TEST_F(ResourcePackage, HandlesOfClosedPackagesAreRefused) {
  // The low bit marks a data-file handle, which a page-aligned address of a normally mapped module
  // never has.
  EXPECT_EQ(reinterpret_cast<ULONG_PTR>(m_hModule) & 1, 1u);
  EXPECT_TRUE(jvxwin::IsDataFileModule(m_hModule));
  HRSRC res = FindResourceW(m_hModule, MAKEINTRESOURCEW(603), u"XML");
  ASSERT_NE(res, nullptr);
  // A second open of the same file is a module of its own.
  HMODULE second = jvxwin::OpenDataFileModule((m_dir.path() / "koprc.dll").string(), 0x20);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, m_hModule);
  EXPECT_TRUE(jvxwin::CloseDataFileModule(m_hModule));
  EXPECT_FALSE(jvxwin::IsDataFileModule(m_hModule));
  // The resource handle was found while the module was open, but it gives no size once that module
  // is closed.
  EXPECT_EQ(SizeofResource(m_hModule, res), 0u);
  EXPECT_EQ(FindResourceW(m_hModule, MAKEINTRESOURCEW(603), u"XML"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_DATA_NOT_FOUND));
  SetLastError(0);
  EXPECT_FALSE(jvxwin::CloseDataFileModule(m_hModule));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  // Cleared so that TearDown does not close the module again, which would fail its check.
  m_hModule = nullptr;
  // Closing the first module must leave the second one usable, although both came from the same
  // file.
  EXPECT_NE(FindResourceW(second, MAKEINTRESOURCEW(603), u"XML"), nullptr);
  EXPECT_TRUE(jvxwin::CloseDataFileModule(second));
  EXPECT_FALSE(jvxwin::IsDataFileModule(reinterpret_cast<HMODULE>(0x1000)));
}

TEST_F(ResourcePackage, LoadLibraryExOpensThePackageAsADataFile) {
  // The product names the package with Windows separators.
  std::u16string path = jvxwin::Utf8ToUtf16((m_dir.path() / "koprc.dll").string());
  // Turns the host path into the backslash form, so LoadLibraryExW has to translate it back to
  // find the file.
  for (char16_t& c : path) {
    c = c == u'/' ? u'\\' : c;
  }
  HMODULE h = LoadLibraryExW(path.c_str(), nullptr,
                             LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(jvxwin::IsDataFileModule(h));
  char16_t buf[64];
  EXPECT_EQ(LoadStringW(h, 5101, buf, 64), 13);
  EXPECT_NE(FindResourceW(h, MAKEINTRESOURCEW(603), u"XML"), nullptr);
  // FreeLibrary must end a data-file module just as CloseDataFileModule does. The fixture's own
  // handle to the same package stays open throughout.
  EXPECT_TRUE(FreeLibrary(h));
  EXPECT_FALSE(jvxwin::IsDataFileModule(h));
  EXPECT_EQ(FindResourceW(h, MAKEINTRESOURCEW(603), u"XML"), nullptr);
}

// The name selects the branch that prepares the file, and err is the code expected from opening
// it.
struct BadPackage {
  std::string name;
  DWORD err;
};

// GoogleTest finds this through the parameter's namespace and prints the case name instead of raw
// bytes.
void PrintTo(const BadPackage& c, std::ostream* os) {
  *os << c.name;
}

class ResourceBadPackage : public ::testing::TestWithParam<BadPackage> {};

// The "missing" case matches no branch, so nothing is created at the path.
TEST_P(ResourceBadPackage, IsRefusedWithAClearError) {
  jvxtest::TempDir dir;
  const fs::path path = dir.path() / "koprc.dll";
  const std::string& c = GetParam().name;
  if (c == "not_a_zip") {
    jvxtest::WriteFileBytes(path, "MZ this is no package");
  } else if (c == "entry_without_type") {
    WriteZip(path, {{"XML/1", "a"}, {"readme", "b"}});
  } else if (c == "two_entries_one_resource") {
    // Both entries name the same resource, since case is ignored and "#1" equals 1, so a lookup
    // would be ambiguous.
    WriteZip(path, {{"XML/1", "a"}, {"xml/#1", "b"}});
  } else if (c == "damaged_bytes") {
    WriteZip(path, {{"XML/1", "hello resource"}});
    std::string bytes = jvxtest::ReadFileBytes(path);
    // Works only because WriteZip stores the bytes uncompressed.
    const size_t at = bytes.find("hello");
    ASSERT_NE(at, std::string::npos);
    bytes[at] = 'j';  // the stored CRC no longer matches
    jvxtest::WriteFileBytes(path, bytes);
  } else if (c == "folder") {
    fs::create_directory(path);
  }
  // Reset after the file is prepared, so the code read below comes from the open call.
  SetLastError(0);
  EXPECT_EQ(jvxwin::OpenDataFileModule(path.string(), 2), nullptr);
  EXPECT_EQ(GetLastError(), GetParam().err);
}

INSTANTIATE_TEST_SUITE_P(Cases,
                         ResourceBadPackage,
                         ::testing::Values(BadPackage{"missing", ERROR_FILE_NOT_FOUND},
                                           BadPackage{"not_a_zip", ERROR_BAD_FORMAT},
                                           BadPackage{"entry_without_type", ERROR_BAD_FORMAT},
                                           BadPackage{"two_entries_one_resource", ERROR_BAD_FORMAT},
                                           BadPackage{"damaged_bytes", ERROR_BAD_FORMAT},
                                           BadPackage{"folder", ERROR_ACCESS_DENIED}),
                         jvxtest::CaseName());

// An .ico file with images of the given square sizes; each image's bytes name its size.
std::string IcoFile(const std::vector<std::pair<int, int>>& sizesAndBits) {
  std::string dir, images;
  auto put16 = [](std::string& s, unsigned v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>(v >> 8));
  };
  put16(dir, 0);
  put16(dir, 1);
  put16(dir, static_cast<unsigned>(sizesAndBits.size()));
  // Image data starts after the 6-byte header and 16 bytes per entry. Four images start at 70, and
  // since "img48x32" takes 8 bytes the second one lies at 78.
  size_t offset = 6 + 16 * sizesAndBits.size();
  for (auto [size, bits] : sizesAndBits) {
    const std::string img = "img" + std::to_string(size) + "x" + std::to_string(bits);
    // The width and height fields are one byte each, and the format writes 256 as 0.
    dir.push_back(static_cast<char>(size == 256 ? 0 : size));
    dir.push_back(static_cast<char>(size == 256 ? 0 : size));
    dir.append("\0\0", 2);
    put16(dir, 1);
    put16(dir, static_cast<unsigned>(bits));
    // Size and offset are 32-bit fields written as a low half and a zero high half, so the whole
    // file must stay below 64 KB.
    put16(dir, static_cast<unsigned>(img.size()));
    put16(dir, 0);
    put16(dir, static_cast<unsigned>(offset));
    put16(dir, 0);
    offset += img.size();
    images += img;
  }
  return dir + images;
}

class ResourceIcons : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteZip(m_dir.path() / "icons.dll",
             {{"ICON/100", IcoFile({{48, 32}, {16, 32}, {32, 8}, {32, 32}})},
              {"ICON/101", "not an icon"}});
    m_hModule = jvxwin::OpenDataFileModule((m_dir.path() / "icons.dll").string(), 2);
    ASSERT_NE(m_hModule, nullptr);
  }
  void TearDown() override { jvxwin::CloseDataFileModule(m_hModule); }

  std::string Picked(HANDLE h) {
    jvxwin::IconImage img;
    return jvxwin::GetIconImage(static_cast<HICON>(h), &img) ? img.strBytes : "<none>";
  }

  jvxtest::TempDir m_dir;
  HMODULE m_hModule = nullptr;
};

// Size 20 takes the 32-pixel image rather than the nearer 16, and 64 falls back to 48, the largest
// there is. Of the two 32-pixel images the 32-bit one wins over the 8-bit one.
TEST_F(ResourceIcons, TheImageClosestToTheSizeAskedFor) {
  struct Case {
    int cx;
    UINT flags;
    const char* expected;
  } cases[] = {
      {16, 0, "img16x32"}, {32, 0, "img32x32"}, {20, 0, "img32x32"},
      {64, 0, "img48x32"}, {0, 0, "img48x32"},  {0, LR_DEFAULTSIZE, "img32x32"},
  };
  for (const Case& c : cases) {
    HANDLE h = LoadImageW(m_hModule, MAKEINTRESOURCEW(100), IMAGE_ICON, c.cx, c.cx, c.flags);
    EXPECT_EQ(Picked(h), c.expected) << c.cx << " " << c.flags;
    EXPECT_TRUE(DestroyIcon(static_cast<HICON>(h)));
    // Icons from LoadImageW without LR_SHARED belong to the caller, so the first destroy ends them
    // and a second is refused.
    EXPECT_FALSE(DestroyIcon(static_cast<HICON>(h)));
  }
}

TEST_F(ResourceIcons, LoadIconIsSharedAndLivesWithItsModule) {
  HICON a = LoadIconW(m_hModule, MAKEINTRESOURCEW(100));
  HICON b = LoadIconW(m_hModule, u"#100");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_EQ(Picked(a), "img32x32");
  EXPECT_TRUE(DestroyIcon(a));
  EXPECT_EQ(Picked(a), "img32x32");  // shared icons survive DestroyIcon
  jvxwin::CloseDataFileModule(m_hModule);
  EXPECT_EQ(Picked(a), "<none>");
  // Reopened because TearDown closes the member without checking it.
  m_hModule = jvxwin::OpenDataFileModule((m_dir.path() / "icons.dll").string(), 2);
}

TEST_F(ResourceIcons, BadIconsAndOtherImageKinds) {
  SetLastError(0);
  // Entry 101 exists but does not parse as an icon, so the error differs from that of 102, which
  // is absent.
  EXPECT_EQ(LoadIconW(m_hModule, MAKEINTRESOURCEW(101)), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
  EXPECT_EQ(LoadIconW(m_hModule, MAKEINTRESOURCEW(102)), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
  EXPECT_EQ(LoadImageW(m_hModule, MAKEINTRESOURCEW(100), IMAGE_BITMAP, 0, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  EXPECT_FALSE(DestroyIcon(reinterpret_cast<HICON>(&m_dir)));
}

}  // namespace
