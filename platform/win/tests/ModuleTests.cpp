/*
 * Loads a small COM server library through the Windows module calls and checks reference counts,
 * lookups by name and address, and error codes. The count of attaches comes from an export of the
 * library, the count of detaches from an environment variable, because the library's code is gone
 * once the last reference is freed. The tests share one process, so each gives back the references
 * it took; a leaked one would keep the library loaded for the others.
 */
#include <win/module.h>
#include <win/utf.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "comlib/TestComInterfaces.h"
#include "jvxtest/Files.h"
#include "jvxtest/TempDir.h"

namespace {

const char kServer[] = JVX_TEST_BINARY_DIR "/comtest/comTest64.dll";

std::u16string W(const std::string& s) {
  return jvxwin::Utf8ToUtf16(s);
}

// Reads the detach count from the process environment, which outlives the library. An unset
// variable counts as 0.
int Detached() {
  const char* v = std::getenv("JVX_COMTEST_DETACHED");
  return v ? std::atoi(v) : 0;
}

TEST(Modules, LoadCountsAndEntryPoint) {
  // Other tests in this process load and free the same library, so the test compares against the
  // count at its start.
  const int detachedBefore = Detached();
  HMODULE h1 = LoadLibraryW(W(kServer).c_str());
  ASSERT_NE(h1, nullptr) << GetLastError();
  // The second load returns the same handle but takes its own reference, so two frees are needed.
  HMODULE h2 = LoadLibraryExW(W(kServer).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  EXPECT_EQ(h1, h2);
  auto pfnAttach = JvxProcAddress<PFN_TESTCOMATTACHCOUNT>(h1, "TestComAttachCount");
  ASSERT_NE(pfnAttach, nullptr);
  EXPECT_EQ(pfnAttach(), 1);  // DllMain ran once for both loads

  // Loading it as a data file does not run its code: it is no resource package.
  SetLastError(0);
  EXPECT_EQ(LoadLibraryExW(W(kServer).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE), nullptr);
  EXPECT_NE(GetLastError(), 0u);
  EXPECT_EQ(pfnAttach(), 1);

  // One of two references is gone, so the library stays loaded and the detach count must not move
  // yet.
  EXPECT_TRUE(FreeLibrary(h2));
  EXPECT_EQ(Detached(), detachedBefore);
  EXPECT_TRUE(FreeLibrary(h1));
  EXPECT_EQ(Detached(), detachedBefore + 1);  // the last free ran DllMain's detach

  // The handle is stale now: refused, not followed.
  SetLastError(0);
  EXPECT_EQ(GetProcAddress(h1, "DllGetClassObject"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(FreeLibrary(h1));
}

TEST(Modules, OnlyOwnExportsAreFound) {
  HMODULE h = LoadLibraryW(W(kServer).c_str());
  ASSERT_NE(h, nullptr);
  EXPECT_NE(GetProcAddress(h, "DllCanUnloadNow"), nullptr);
  SetLastError(0);
  // A plain dlsym lookup also searches the libraries a module depends on, and would find this name
  // there; GetProcAddress must not.
  EXPECT_EQ(GetProcAddress(h, "SysAllocString"), nullptr);  // jvxwin's, not the server's
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  EXPECT_EQ(GetProcAddress(h, "NoSuchExport"), nullptr);
  // A pointer value this small stands for an export ordinal, not a name, and must not be read as a
  // string.
  EXPECT_EQ(GetProcAddress(h, reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(1))), nullptr);
  EXPECT_TRUE(FreeLibrary(h));
}

TEST(Modules, HandlesByNameAddressAndFileNames) {
  HMODULE h = LoadLibraryW(W(kServer).c_str());
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GetModuleHandleW(u"comTest64.dll"), h);
  EXPECT_EQ(GetModuleHandleW(u"COMTEST64.DLL"), h);  // names compare without case
  EXPECT_EQ(GetModuleHandleW(u"noSuchModule.dll"), nullptr);

  void* pfn = reinterpret_cast<void*>(GetProcAddress(h, "DllGetClassObject"));
  HMODULE fromAddress = nullptr;
  // With the FROM_ADDRESS flag the second argument is an address inside the module instead of a
  // name, hence the cast. UNCHANGED_REFCOUNT takes no reference, so the one FreeLibrary below is
  // enough.
  ASSERT_TRUE(GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      static_cast<LPCWSTR>(pfn), &fromAddress));
  EXPECT_EQ(fromAddress, h);

  char16_t path[1024];
  const DWORD n = GetModuleFileNameW(h, path, 1024);
  ASSERT_GT(n, 0u);
  const std::string native = jvxwin::Utf16ToUtf8(std::u16string_view(path, n));
  // The path is resolved first, so that symbolic links in the build folder do not make the
  // comparison fail. realpath allocates the result.
  char* real = realpath(kServer, nullptr);
  ASSERT_NE(real, nullptr);
  EXPECT_EQ(native, real);
  std::free(real);
  // Too small: truncated and terminated, the size returned, error 122.
  char16_t small[8];
  // Eight units leave room for seven characters of the path and the terminator.
  EXPECT_EQ(GetModuleFileNameW(h, small, 8), 8u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(small[7], u'\0');
  EXPECT_EQ(std::u16string(small, 7), std::u16string(path, 7));

  EXPECT_TRUE(FreeLibrary(h));

  // The program itself.
  EXPECT_NE(GetModuleHandleW(nullptr), nullptr);
  ASSERT_GT(GetModuleFileNameW(nullptr, path, 1024), 0u);
  EXPECT_NE(std::u16string(path).find(u"jvxwin_tests"), std::u16string::npos);
}

TEST(Modules, SystemLibrariesAreTheStandIn) {
  HMODULE hKernel = LoadLibraryW(u"KERNEL32.DLL");
  ASSERT_NE(hKernel, nullptr) << GetLastError();
  // The export has the same address as the function linked into this program, and ole32.dll yields
  // the same handle as KERNEL32.DLL: one module answers for both names.
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(hKernel, "GetLastError")),
            reinterpret_cast<void*>(&GetLastError));
  EXPECT_EQ(GetModuleHandleW(u"ole32.dll"), hKernel);
  EXPECT_TRUE(FreeLibrary(hKernel));
}

TEST(Modules, LoadFailures) {
  jvxtest::TempDir dir;
  // The file exists but is no ELF object, which must be told apart from a file that is not there.
  jvxtest::WriteFileBytes(dir.path() / "notElf.dll", "MZ this is no shared object");
  SetLastError(0);
  EXPECT_EQ(LoadLibraryW(W(dir.str() + "/notElf.dll").c_str()), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_EXE_FORMAT));
  SetLastError(0);
  EXPECT_EQ(LoadLibraryW(W(dir.str() + "/missing.dll").c_str()), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  SetLastError(0);
  EXPECT_EQ(LoadLibraryW(nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  // A bare name is never taken from the current folder.
  jvxtest::WriteFileBytes(dir.path() / "planted.dll", "whatever");
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(dir.str().c_str()), 0);
  SetLastError(0);
  EXPECT_EQ(LoadLibraryW(u"planted.dll"), nullptr);
  // The planted file is no library either, so opening it would have ended in a format error; "not
  // found" shows it was not even considered.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  // Goes back before the temporary folder is removed, so later tests do not run in a deleted
  // directory.
  ASSERT_EQ(chdir(cwd), 0);
}

}  // namespace
