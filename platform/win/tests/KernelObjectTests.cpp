// Named events across the prefix's processes, file handles, the process's bitness, resource
// packages loaded as modules, and the command line a child is given.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <win/kernel.h>
#include <win/message.h>
#include <win/module.h>
#include <win/process.h>
#include <win/resource.h>
#include <win/utf.h>
#include <windows.h>

#include <zip.h>

#include "../src/module/DataFile.h"

#include "jvxtest/TempDir.h"

namespace {

namespace fs = std::filesystem;

constexpr char16_t kName[] = u"Global\\kTestEvent_5B0C";

// Starts helper processes and collects what they report through a file in the prefix. The counter
// gives each holder of a test its own file, so an older report cannot be taken for a new one.
class KernelObjects : public jvxtest::PrefixTest {
 protected:
  // Starts the holder with the line as written and waits (bounded) for its report.
  HANDLE StartHolder(const std::string& strEvent,
                     const std::u16string& strExtra,
                     std::string& strReport) {
    const fs::path out = prefix() / ("holder-" + std::to_string(m_nHolders++) + ".txt");
    // Program and report path are quoted because they may contain spaces. The event name and the
    // extra text follow unquoted, so a test decides their exact spelling.
    std::u16string strLine = u"\"" + jvxwin::Utf8ToUtf16(JVXWIN_EVENT_HOLDER) + u"\" \"" +
                             jvxwin::Utf8ToUtf16(out.string()) + u"\" " +
                             jvxwin::Utf8ToUtf16(strEvent) + strExtra;
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    // CreateProcessW takes a writable command line, hence data() on a string that is not const.
    if (!CreateProcessW(nullptr, strLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                        &pi)) {
      ADD_FAILURE() << "holder did not start";
      return nullptr;
    }
    // Only the process handle is needed; it goes to the caller, who must close it.
    CloseHandle(pi.hThread);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // If the time runs out, the report stays empty and the callers' checks on its text fail, so a
    // stuck holder cannot hang the test here.
    while (!fs::exists(out) && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::ifstream in(out);
    std::stringstream ss;
    ss << in.rdbuf();
    strReport = ss.str();
    return pi.hProcess;
  }
  int m_nHolders = 0;
};

TEST_F(KernelObjects, ANamedEventLivesWhileItsCreatorHoldsIt) {
  std::string strReport;
  HANDLE hHolder = StartHolder(jvxwin::Utf16ToUtf8(kName), u"", strReport);
  ASSERT_NE(nullptr, hHolder);
  // Searching backwards from position 0 can only match at the start, so this is a prefix test.
  EXPECT_EQ(0u, strReport.rfind("created\n", 0)) << strReport;

  HANDLE hOpened = OpenEventW(EVENT_ALL_ACCESS, FALSE, kName);
  EXPECT_NE(nullptr, hOpened);
  // Creating a name that exists still yields a handle; only the last error tells it from a new
  // event, so it is read before any other call that could change it.
  HANDLE hCreated = CreateEventW(nullptr, TRUE, FALSE, kName);
  ASSERT_NE(nullptr, hCreated);
  EXPECT_EQ(static_cast<DWORD>(ERROR_ALREADY_EXISTS), GetLastError());
  // Never signalled: a wait on it sees nothing.
  EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), MsgWaitForMultipleObjects(1, &hCreated, FALSE, 0, 0));
  // Both handles are closed before the holder ends, so that nothing in this process can keep the
  // name alive for the checks below.
  CloseHandle(hOpened);
  CloseHandle(hCreated);

  // The creator ends without closing: the name goes with it.
  ASSERT_TRUE(TerminateProcess(hHolder, 9));
  // Termination is only requested by the call above. The wait makes sure the process is gone
  // before the name is looked up.
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(hHolder, 20000));
  CloseHandle(hHolder);
  EXPECT_EQ(nullptr, OpenEventW(EVENT_ALL_ACCESS, FALSE, kName));
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
  HANDLE hAgain = CreateEventW(nullptr, TRUE, FALSE, kName);
  ASSERT_NE(nullptr, hAgain);
  // No ERROR_ALREADY_EXISTS this time: the event is a new one and not the holder's.
  EXPECT_EQ(0u, GetLastError());
  CloseHandle(hAgain);
}

TEST_F(KernelObjects, AnotherUsersEventIsRefused) {
  // The variable makes this process act as another user just for the creation. It is unset before
  // the checks, which then run as the normal user.
  setenv("JVX_USER", "someone-else", 1);
  HANDLE hOther = CreateEventW(nullptr, TRUE, FALSE, kName);
  unsetenv("JVX_USER");
  ASSERT_NE(nullptr, hOther);
  // The refusal depends on the user and not on the process, as the handle to the event is held
  // right here.
  EXPECT_EQ(nullptr, CreateEventW(nullptr, TRUE, FALSE, kName));
  EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
  EXPECT_EQ(nullptr, OpenEventW(EVENT_ALL_ACCESS, FALSE, kName));
  EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
  CloseHandle(hOther);
  // Once the other user's handle is closed, the name is free for anyone.
  HANDLE hMine = CreateEventW(nullptr, TRUE, FALSE, kName);
  EXPECT_NE(nullptr, hMine);
  CloseHandle(hMine);
}

TEST_F(KernelObjects, TheChildGetsTheCommandLineAsItsStarterWroteIt) {
  std::string strReport;
  // Repeated spaces, quotes and mixed case would be lost if the line were split into arguments and
  // joined again.
  const std::u16string strExtra = u"   \"sip:Someone@Example.test\"  /x";
  HANDLE h = StartHolder("-", strExtra, strReport);
  ASSERT_NE(nullptr, h);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(h, 20000));
  CloseHandle(h);
  const size_t nEnd = strReport.find('\n');
  ASSERT_NE(std::string::npos, nEnd);
  // The first line of the report tells about the event; the command line follows it.
  const std::string strLine = strReport.substr(nEnd + 1);
  // The first of the three leading spaces is already in " - ", so it is cut from the expected
  // text. The line break after it shows that nothing was added at the end.
  EXPECT_NE(std::string::npos, strLine.find(" - " + jvxwin::Utf16ToUtf8(strExtra.substr(1)) + "\n"))
      << strLine;
}

TEST_F(KernelObjects, FileHandlesKeepTheirShareModeAndReadTheOpenFile) {
  const fs::path file = prefix() / "a.msi";
  std::ofstream(file) << "bytes";
  const std::u16string strPath = jvxwin::Utf8ToUtf16(file.string());
  HANDLE h = CreateFileW(strPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  EXPECT_EQ(FILE_SHARE_READ, jvxwin::FileHandleShareMode(h));
  EXPECT_EQ(file.string(), jvxwin::FileHandlePath(h));
  char buf[16] = {};
  DWORD n = 0;
  EXPECT_TRUE(ReadFile(h, buf, sizeof(buf), &n, nullptr));
  EXPECT_EQ("bytes", std::string(buf, n));
  CloseHandle(h);
  // A closed handle has no share mode any more; all bits set is the answer for one that is not
  // known.
  EXPECT_EQ(0xFFFFFFFFu, jvxwin::FileHandleShareMode(h));

  EXPECT_EQ(INVALID_HANDLE_VALUE,
            CreateFileW(u"/nonexistent/x", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
  EXPECT_TRUE(DeleteFileW(strPath.c_str()));
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(DeleteFileW(strPath.c_str()));
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
  // A folder exists but is no file, so it gives access denied where a missing path gives file not
  // found.
  const std::u16string strFolder = jvxwin::Utf8ToUtf16(prefix().string());
  EXPECT_FALSE(DeleteFileW(strFolder.c_str()));
  EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
}

// A folder here holds files only: what else stands at a path is refused at once, as a file in
// use (a pipe, a device) or one that cannot be opened (a folder), never waited on.
TEST_F(KernelObjects, CreateFileRefusesAPipeADeviceAndAFolder) {
  const fs::path fifo = prefix() / "fifo.msi";
  // Nobody holds the other end, so an ordinary blocking open would hang, for reading as well as
  // for writing. That is why both directions are tried.
  ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
  const fs::path zero = prefix() / "zero.msi";
  // The link sits in the prefix under a file's name, so the refusal has to come from what it leads
  // to and not from the path.
  fs::create_symlink("/dev/zero", zero);
  const fs::path folder = prefix() / "folder.msi";
  fs::create_directory(folder);
  const struct {
    fs::path path;
    DWORD dwAccess;
    DWORD dwError;
  } cases[] = {
      {fifo, GENERIC_READ, ERROR_SHARING_VIOLATION},
      {fifo, GENERIC_WRITE, ERROR_SHARING_VIOLATION},
      {zero, GENERIC_READ, ERROR_SHARING_VIOLATION},
      {folder, GENERIC_READ, ERROR_ACCESS_DENIED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.filename().string() + (c.dwAccess == GENERIC_READ ? " read" : " write"));
    EXPECT_EQ(INVALID_HANDLE_VALUE,
              CreateFileW(jvxwin::Utf8ToUtf16(c.path.string()).c_str(), c.dwAccess, FILE_SHARE_READ,
                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    EXPECT_EQ(c.dwError, GetLastError());
  }
}

TEST_F(KernelObjects, Wow64IsA32BitProcessOnThisMachine) {
  // 2 is neither TRUE nor FALSE, so the comparison below also shows that the call wrote its
  // answer.
  BOOL b = 2;
  ASSERT_TRUE(IsWow64Process(GetCurrentProcess(), &b));
  EXPECT_EQ(sizeof(void*) == 4 ? TRUE : FALSE, b);
  EXPECT_FALSE(IsWow64Process(GetCurrentProcess(), nullptr));
  INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_BAR_CLASSES};
  EXPECT_TRUE(InitCommonControlsEx(&icc));
  EXPECT_TRUE(jvxwin::InitializedCommonControls() & ICC_BAR_CLASSES);
  // The structure size is checked before anything is initialized from it.
  icc.dwSize = 3;
  EXPECT_FALSE(InitCommonControlsEx(&icc));
}

TEST_F(KernelObjects, LoadLibraryOpensAResourcePackageAsData) {
  const fs::path package = prefix() / "koprc.dll";
  zipFile zf = zipOpen64(package.c_str(), APPEND_STATUS_CREATE);
  ASSERT_NE(nullptr, zf);
  zip_fileinfo info{};
  // The entry's name is the resource type and its number, and FindResourceW below finds it by the
  // same pair, "XML" and 602.
  ASSERT_EQ(ZIP_OK,
            zipOpenNewFileInZip64(zf, "XML/602", &info, nullptr, 0, nullptr, 0, nullptr, 0, 0, 0));
  ASSERT_EQ(ZIP_OK, zipWriteInFileInZip(zf, "<Window/>", 9));
  ASSERT_EQ(ZIP_OK, zipCloseFileInZip(zf));
  ASSERT_EQ(ZIP_OK, zipClose(zf, nullptr));
  const std::u16string strPackage = jvxwin::Utf8ToUtf16(package.string());
  HMODULE h = LoadLibraryW(strPackage.c_str());
  ASSERT_NE(nullptr, h);
  EXPECT_TRUE(jvxwin::IsDataFileModule(h));
  EXPECT_NE(nullptr, FindResourceW(h, MAKEINTRESOURCEW(602), u"XML"));
  EXPECT_TRUE(FreeLibrary(h));
  // An image of the other bitness.
  const fs::path other = prefix() / "other.dll";
  // The literal is split because "E" is a hex digit and would be drawn into the \x7f escape. The
  // length is passed along with it.
  std::string strElf(
      "\x7f"
      "ELF",
      4);
  // The fifth byte of an ELF file is its class, 1 for 32-bit and 2 for 64-bit. A 64-bit test
  // therefore writes 1, and a 32-bit one writes 2.
  strElf += sizeof(void*) == 8 ? '\x01' : '\x02';
  std::ofstream(other, std::ios::binary) << strElf << std::string(60, '\0');
  const std::u16string strOther = jvxwin::Utf8ToUtf16(other.string());
  EXPECT_EQ(nullptr, LoadLibraryW(strOther.c_str()));
  EXPECT_EQ(static_cast<DWORD>(ERROR_BAD_EXE_FORMAT), GetLastError());
}

}  // namespace
