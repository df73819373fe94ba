// GetBinaryTypeW: what an ELF header makes of a file.
#include <elf.h>
#include <gtest/gtest.h>
#include <win/fileapi.h>
#include <win/module.h>
#include <win/utf.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "jvxtest/Cases.h"
#include "jvxtest/Files.h"
#include "jvxtest/TempDir.h"

namespace {

namespace fs = std::filesystem;

// The bytes of an ELF header of the class, type and (with bInterp) one PT_INTERP entry.
template <class Ehdr, class Phdr>
std::string ElfBytes(unsigned char cls, uint16_t type, bool bInterp) {
  // Fields not set below stay zero through the value initialisation.
  Ehdr header{};
  std::memcpy(header.e_ident, ELFMAG, SELFMAG);
  header.e_ident[EI_CLASS] = cls;
  header.e_ident[EI_DATA] = ELFDATA2LSB;
  header.e_ident[EI_VERSION] = EV_CURRENT;
  header.e_type = type;
  header.e_version = EV_CURRENT;
  header.e_ehsize = sizeof(Ehdr);
  header.e_phentsize = sizeof(Phdr);
  // The program header table starts right behind the ELF header, so load and second must be
  // appended in this order with nothing in between.
  header.e_phoff = sizeof(Ehdr);
  header.e_phnum = 2;
  Phdr load{};
  // The loadable entry comes first, so a reader that looked at one program header alone would miss
  // the PT_INTERP in the second.
  load.p_type = PT_LOAD;
  Phdr second{};
  // Without an interpreter a PT_NOTE entry takes its place. Count and sizes stay equal, and the
  // two variants differ only in this type.
  second.p_type = bInterp ? PT_INTERP : PT_NOTE;
  // The structs are copied as they lie in memory, which agrees with ELFDATA2LSB on a little-endian
  // machine.
  std::string bytes(reinterpret_cast<const char*>(&header), sizeof header);
  bytes.append(reinterpret_cast<const char*>(&load), sizeof load);
  bytes.append(reinterpret_cast<const char*>(&second), sizeof second);
  return bytes;
}

// Ties the 64-bit structs to ELFCLASS64. ElfBytes takes the two separately and would not notice a
// mismatch.
std::string Elf64(uint16_t type, bool bInterp) {
  return ElfBytes<Elf64_Ehdr, Elf64_Phdr>(ELFCLASS64, type, bInterp);
}

std::string Elf32(uint16_t type, bool bInterp) {
  return ElfBytes<Elf32_Ehdr, Elf32_Phdr>(ELFCLASS32, type, bInterp);
}

struct TypeCase {
  const char* name;
  std::string bytes;
  bool bOk;
  DWORD dwType;  // or the error when !bOk
};

std::ostream& operator<<(std::ostream& os, const TypeCase& c) {
  return os << c.name;
}

class BinaryType : public ::testing::TestWithParam<TypeCase> {};

TEST_P(BinaryType, FromTheElfHeader) {
  const TypeCase& c = GetParam();
  jvxtest::TempDir dir;
  // The name ends in .exe in every case, so the differing results can come only from the content.
  const fs::path file = dir.path() / "Tovi.exe";
  jvxtest::WriteFileBytes(file, c.bytes);
  // A marker that matches no expected type, used to show that a failing call leaves the output
  // alone.
  DWORD dwType = 77;
  SetLastError(0);
  const std::u16string strPath = jvxwin::Utf8ToUtf16(file.string());
  EXPECT_EQ(GetBinaryTypeW(strPath.c_str(), &dwType) != FALSE, c.bOk);
  if (c.bOk) {
    EXPECT_EQ(dwType, c.dwType);
  } else {
    EXPECT_EQ(GetLastError(), c.dwType);
    EXPECT_EQ(dwType, 77u);  // untouched
  }
}

// Both ET_DYN kinds share one file type, and PT_INTERP alone separates a position independent
// program from a shared library. "TruncatedHeader" keeps 20 bytes, enough to hold e_type at offset
// 16, yet the file must be refused because the header is not whole. "ProgramHeadersCut" ends 8
// bytes into the first program header. "PortableExecutable" passes its length of 8 explicitly,
// since the literal contains zero bytes and would otherwise end at the first.
INSTANTIATE_TEST_SUITE_P(
    Table,
    BinaryType,
    ::testing::Values(
        TypeCase{"Exec64", Elf64(ET_EXEC, false), true, SCS_64BIT_BINARY},
        TypeCase{"PositionIndependent64", Elf64(ET_DYN, true), true, SCS_64BIT_BINARY},
        TypeCase{"Exec32", Elf32(ET_EXEC, false), true, SCS_32BIT_BINARY},
        TypeCase{"PositionIndependent32", Elf32(ET_DYN, true), true, SCS_32BIT_BINARY},
        TypeCase{"SharedLibrary64", Elf64(ET_DYN, false), false, ERROR_BAD_EXE_FORMAT},
        TypeCase{"Relocatable32", Elf32(ET_REL, false), false, ERROR_BAD_EXE_FORMAT},
        TypeCase{"TruncatedHeader", Elf64(ET_EXEC, false).substr(0, 20), false,
                 ERROR_BAD_EXE_FORMAT},
        TypeCase{"ProgramHeadersCut", Elf64(ET_DYN, true).substr(0, sizeof(Elf64_Ehdr) + 8), false,
                 ERROR_BAD_EXE_FORMAT},
        TypeCase{"PortableExecutable", std::string("MZ\x90\0\3\0\0\0", 8), false,
                 ERROR_BAD_EXE_FORMAT},
        TypeCase{"Empty", std::string(), false, ERROR_BAD_EXE_FORMAT}),
    jvxtest::CaseName());

TEST(BinaryTypeOfFiles, TheRunningProgramAndTheStandInLibrary) {
  DWORD dwType = 77;
  // /proc/self/exe is a symbolic link to the running binary; resolving it gives the path of a real
  // executable.
  const std::u16string strSelf = jvxwin::Utf8ToUtf16(fs::read_symlink("/proc/self/exe").string());
  ASSERT_TRUE(GetBinaryTypeW(strSelf.c_str(), &dwType));
  // The test program has the pointer width it was built with, which decides the expected type.
  EXPECT_EQ(dwType, static_cast<DWORD>(sizeof(void*) == 8 ? SCS_64BIT_BINARY : SCS_32BIT_BINARY));
  char16_t buf[4096] = {};
  ASSERT_GT(GetModuleFileNameW(GetModuleHandleW(u"kernel32.dll"), buf, 4096), 0u);
  // The path behind kernel32.dll must lead to an existing file, as a missing one would give
  // ERROR_FILE_NOT_FOUND instead, as the next test shows.
  EXPECT_FALSE(GetBinaryTypeW(buf, &dwType));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_EXE_FORMAT));
}

TEST(BinaryTypeOfFiles, WhatCannotBeOpened) {
  jvxtest::TempDir dir;
  DWORD dwType = 77;
  const std::u16string strMissing = jvxwin::Utf8ToUtf16((dir.path() / "Tovi.exe").string());
  EXPECT_FALSE(GetBinaryTypeW(strMissing.c_str(), &dwType));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  const std::u16string strFolder = jvxwin::Utf8ToUtf16(dir.str());
  EXPECT_FALSE(GetBinaryTypeW(strFolder.c_str(), &dwType));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(GetBinaryTypeW(nullptr, &dwType));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // The file is missing here as well, but the null output pointer is what gets reported, so the
  // arguments are checked before the file is opened.
  EXPECT_FALSE(GetBinaryTypeW(strMissing.c_str(), nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // None of the failures above may have written to the output.
  EXPECT_EQ(dwType, 77u);
}

}  // namespace
