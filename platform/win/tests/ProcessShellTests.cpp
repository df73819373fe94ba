/*
 * Drives command-line splitting, program starts, waits, shell launches, known folders and process
 * snapshots through the Win32 calls, and checks the outcome against what Linux shows: files, mode
 * bits and process ids. Most process tests start a small helper program that writes its arguments
 * and working folder to the file named first, then exits with the number given next or stays
 * running when told "wait". The usual path is to join the arguments, start, wait on the process
 * handle, read the exit code and close both handles. The last tests fork children directly, to get
 * processes that the Win32 layer did not start. The fixtures give each test its own prefix, on
 * which the shell log and the folders depend.
 */
#include <windows.h>

#include <elf.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "jvxtest/Files.h"
#include "jvxtest/TempDir.h"
#include "win/folders.h"
#include "win/kernel.h"
#include "win/process.h"
#include "win/shell.h"
#include "win/utf.h"

namespace fs = std::filesystem;

namespace {

// Turns the result into plain strings, so it compares directly with the expected lists and prints
// readably on failure.
std::vector<std::string> Utf8(const std::vector<std::u16string>& v) {
  std::vector<std::string> out;
  for (const auto& s : v) {
    out.push_back(jvxwin::Utf16ToUtf8(s));
  }
  return out;
}

// The expected arguments include the program name as the first one.
struct SplitCase {
  const char* line;
  std::vector<std::string> args;
};

}  // namespace

// Each line goes through both SplitCommandLine and CommandLineToArgvW, which must agree on every
// argument, the program name included.
TEST(CommandLine, SplitsByTheWindowsRules) {
  // Backslashes count only in front of a quote: each pair gives one, and an odd one left over
  // makes the quote a literal. So a\\\"b gives a\"b, while the four in a\\\\"b c" give two and the
  // quote opens a quoted part. Inside quotes a doubled quote gives one quote and ends the quoting,
  // so a"b"" is ab" and the c after it stands alone.
  const SplitCase cases[] = {
      {R"(prog "abc" d e)", {"prog", "abc", "d", "e"}},
      {R"(prog a\\\b d"e f"g h)", {"prog", R"(a\\\b)", "de fg", "h"}},
      {R"(prog a\\\"b c d)", {"prog", R"(a\"b)", "c", "d"}},
      {R"(prog a\\\\"b c" d e)", {"prog", R"(a\\b c)", "d", "e"}},
      {R"(prog a"b"" c d)", {"prog", R"(ab")", "c", "d"}},
      {R"(prog "" x "")", {"prog", "", "x", ""}},
      {"prog   spaced\t\ttabs   ", {"prog", "spaced", "tabs"}},
      {R"("C:\Program Files\app.exe" /x)", {R"(C:\Program Files\app.exe)", "/x"}},
      // No escapes in the program name: its quote ends it, and the next quote opens " it".
      {R"("C:\dir\"rest of" it)", {R"(C:\dir\)", "rest", "of it"}},
      {R"(C:\a\b.exe "trailing\\")", {R"(C:\a\b.exe)", R"(trailing\)"}},
      {R"(prog """")", {"prog", R"(")"}},
      {"prog", {"prog"}},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(Utf8(jvxwin::SplitCommandLine(jvxwin::Utf8ToUtf16(c.line))), c.args);
    int n = 0;
    const std::u16string line = jvxwin::Utf8ToUtf16(c.line);
    LPWSTR* argv = CommandLineToArgvW(line.c_str(), &n);
    ASSERT_NE(argv, nullptr);
    // Stops the test on a wrong count, before the loop below indexes both arrays by it.
    ASSERT_EQ(n, static_cast<int>(c.args.size()));
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(jvxwin::Utf16ToUtf8(argv[i]), c.args[static_cast<size_t>(i)]);
    }
    EXPECT_EQ(argv[n], nullptr);
    // On Windows the array and its strings are one allocation, so this single call frees them all.
    LocalFree(argv);
  }
}

// The joined text itself is not compared here, only that splitting it gives the same arguments
// back. The cases cover what quoting can lose: empty arguments, inner quotes, tabs, and
// backslashes at the end or before a quote.
TEST(CommandLine, JoinIsTheInverseOfSplit) {
  const std::vector<std::vector<std::u16string>> cases = {
      {u"C:\\Program Files\\app.exe", u"plain", u"with space", u""},
      {u"app", u"quote\"inside", u"trail\\", u"trail space\\", u"\\\\server\\share"},
      {u"app", u"\\\"", u"a\\\\\"b", u"tab\there", u"--url=tovilaunch://win.launch?a=1&b=2"},
  };
  for (const auto& args : cases) {
    const std::u16string line = jvxwin::JoinCommandLine(args);
    SCOPED_TRACE(jvxwin::Utf16ToUtf8(line));
    EXPECT_EQ(jvxwin::SplitCommandLine(line), args);
  }
  EXPECT_EQ(jvxwin::QuoteArgument(u"simple"), u"simple");
  // An empty argument needs its quotes, or it would vanish from the line.
  EXPECT_EQ(jvxwin::QuoteArgument(u""), u"\"\"");
  EXPECT_EQ(jvxwin::QuoteArgument(u"a b\\"), u"\"a b\\\\\"");
  EXPECT_EQ(jvxwin::QuoteArgument(u"say \"hi\""), u"\"say \\\"hi\\\"\"");
}

class Processes : public jvxtest::PrefixTest {};

TEST_F(Processes, StartWithTheSplitArgumentsAndReportTheExitCode) {
  jvxtest::TempDir work;
  const std::string out = (work.path() / "args.txt").string();
  // The 7 is the exit code to return; the arguments after it come back in the file. The empty one
  // must not be dropped, and the one with $( ) and backquotes would be changed if a shell stood in
  // between. The string is not const because CreateProcessW takes a writable command line.
  std::u16string cmd =
      jvxwin::JoinCommandLine({jvxwin::Utf8ToUtf16(JVXWIN_PROC_HELPER), jvxwin::Utf8ToUtf16(out),
                               u"7", u"a b", u"", u"semi;colon $(no shell) `x`", u"q\"uote"});
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  const std::u16string dir = jvxwin::Utf8ToUtf16(work.str());
  ASSERT_TRUE(CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(),
                             &si, &pi));
  EXPECT_GT(pi.dwProcessId, 0u);
  ASSERT_EQ(WaitForSingleObject(pi.hProcess, 30000), static_cast<DWORD>(WAIT_OBJECT_0));
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, 7u);
  // The output file and the 7 are not echoed. The last line is the folder passed as the current
  // directory.
  EXPECT_EQ(jvxtest::ReadFileBytes(out),
            "[a b]\n[]\n[semi;colon $(no shell) `x`]\n[q\"uote]\ncwd=" + work.str() + "\n");
  EXPECT_TRUE(CloseHandle(pi.hThread));
  EXPECT_TRUE(CloseHandle(pi.hProcess));
  // Closing the process handle makes it invalid at once, even though the thread handle was a
  // separate one with its own close.
  EXPECT_FALSE(CloseHandle(pi.hProcess));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

  // A path whose file name differs only in letter case names the file, as on Windows.
  const fs::path renamed = work.path() / "Proc_Helper.exe";
  // The copy has capitals and the command line below has none, so on a case-sensitive file system
  // an exact lookup misses it.
  fs::copy_file(JVXWIN_PROC_HELPER, renamed);
  std::u16string lower =
      jvxwin::JoinCommandLine({jvxwin::Utf8ToUtf16((work.path() / "proc_helper.exe").string()),
                               jvxwin::Utf8ToUtf16(out), u"3", u"cased"});
  // Reuses pi, which is why the first program's handles had to be closed before this point.
  ASSERT_TRUE(CreateProcessW(nullptr, lower.data(), nullptr, nullptr, FALSE, 0, nullptr,
                             dir.c_str(), &si, &pi));
  ASSERT_EQ(WaitForSingleObject(pi.hProcess, 30000), static_cast<DWORD>(WAIT_OBJECT_0));
  ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, 3u);
  EXPECT_EQ(jvxtest::ReadFileBytes(out), "[cased]\ncwd=" + work.str() + "\n");
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  // Another name in the same folder is still missing.
  std::u16string other = jvxwin::Utf8ToUtf16((work.path() / "proc_helper2.exe").string());
  // The match ignores letter case only; one more character in the name is a different file.
  EXPECT_FALSE(CreateProcessW(nullptr, other.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                              &si, &pi));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  // This one has no folder, so it also covers a name that has to be searched for.
  std::u16string missing = u"no-such-program-here.exe arg";
  EXPECT_FALSE(CreateProcessW(nullptr, missing.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                              &si, &pi));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(Processes, WaitTimesOutThenTerminateEndsTheProgram) {
  jvxtest::TempDir work;
  const std::string out = (work.path() / "args.txt").string();
  std::u16string cmd = jvxwin::JoinCommandLine(
      {jvxwin::Utf8ToUtf16(JVXWIN_PROC_HELPER), jvxwin::Utf8ToUtf16(out), u"wait"});
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(
      CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  // The helper was told to wait, so 50 ms pass without the handle being signalled.
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 50), static_cast<DWORD>(WAIT_TIMEOUT));
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  // A running process has no exit code yet. The call still succeeds and gives this value, so it
  // takes a wait to know that a program has ended.
  EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));

  // The process shows in a snapshot with this process as its parent.
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32W pe{};
  // The size has to be set before Process32FirstW, which checks it.
  pe.dwSize = sizeof pe;
  bool seen = false;
  for (BOOL ok = Process32FirstW(snap, &pe); ok; ok = Process32NextW(snap, &pe)) {
    if (pe.th32ProcessID == pi.dwProcessId) {
      seen = true;
      EXPECT_EQ(pe.th32ParentProcessID, GetCurrentProcessId());
      EXPECT_EQ(jvxwin::Utf16ToUtf8(pe.szExeFile), "jvxwin_proc_helper");
    }
  }
  EXPECT_TRUE(seen);
  CloseHandle(snap);
  // Starts at a value the check below rejects, so a call that succeeds without writing the session
  // is noticed.
  DWORD session = 99;
  ASSERT_TRUE(ProcessIdToSessionId(pi.dwProcessId, &session));
  EXPECT_EQ(session, 1u);  // started on this prefix: the same desktop

  HANDLE opened = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pi.dwProcessId);
  ASSERT_NE(opened, nullptr);
  char16_t image[MAX_PATH];
  // Goes in as the room in the buffer, counted in characters and not bytes.
  DWORD size = MAX_PATH;
  ASSERT_TRUE(QueryFullProcessImageNameW(opened, 0, image, &size));
  EXPECT_EQ(fs::path(jvxwin::Utf16ToUtf8(image)), fs::path(JVXWIN_PROC_HELPER));

  // The second argument becomes the exit code, so 42 below can only come from this call and not
  // from the helper.
  ASSERT_TRUE(TerminateProcess(pi.hProcess, 42));
  ASSERT_EQ(WaitForSingleObject(pi.hProcess, 30000), static_cast<DWORD>(WAIT_OBJECT_0));
  ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, 42u);
  // The handle from OpenProcess shares what the first one learnt.
  EXPECT_EQ(WaitForSingleObject(opened, 0), static_cast<DWORD>(WAIT_OBJECT_0));
  ASSERT_TRUE(GetExitCodeProcess(opened, &code));
  EXPECT_EQ(code, 42u);
  CloseHandle(opened);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
}

TEST_F(Processes, ShellRecordsUrlsAndDocumentsAndStartsPrograms) {
  // Above 32 means success; lower values are error codes, such as SE_ERR_FNF for the missing file
  // below.
  EXPECT_GT(reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, u"open", u"https://example.test/a?b=1",
                                                    nullptr, nullptr, SW_SHOWNORMAL)),
            32);
  const fs::path doc = prefix() / "note.txt";
  jvxtest::WriteFileBytes(doc, "x");
  const std::u16string docPath = jvxwin::Utf8ToUtf16(doc.string());
  EXPECT_GT(reinterpret_cast<INT_PTR>(
                ShellExecuteW(nullptr, nullptr, docPath.c_str(), nullptr, nullptr, SW_SHOW)),
            32);
  EXPECT_EQ(reinterpret_cast<INT_PTR>(
                ShellExecuteW(nullptr, u"open", u"/no/such/file.txt", nullptr, nullptr, SW_SHOW)),
            SE_ERR_FNF);
  // Fields are separated by tabs: verb, target and two that are empty here. The document was
  // opened with a null verb and is listed as "open". The missing file left no entry.
  EXPECT_EQ(jvxwin::ShellLog(), (std::vector<std::string>{
                                    "open\thttps://example.test/a?b=1\t\t",
                                    "open\t" + doc.string() + "\t\t",
                                }));

  jvxtest::TempDir work;
  const std::string out = (work.path() / "args.txt").string();
  const std::u16string helper = jvxwin::Utf8ToUtf16(JVXWIN_PROC_HELPER);
  const std::u16string params = jvxwin::JoinCommandLine({u"x", jvxwin::Utf8ToUtf16(out), u"3"})
                                    .substr(2);  // the tail after the program name
  SHELLEXECUTEINFOW sei{};
  sei.cbSize = sizeof sei;
  // Asks for the process handle in hProcess; the caller then has to close it.
  sei.fMask = SEE_MASK_NOCLOSEPROCESS;
  sei.lpVerb = u"open";
  sei.lpFile = helper.c_str();
  sei.lpParameters = params.c_str();
  ASSERT_TRUE(ShellExecuteExW(&sei));
  ASSERT_NE(sei.hProcess, nullptr);
  ASSERT_EQ(WaitForSingleObject(sei.hProcess, 30000), static_cast<DWORD>(WAIT_OBJECT_0));
  DWORD code = 0;
  GetExitCodeProcess(sei.hProcess, &code);
  EXPECT_EQ(code, 3u);
  CloseHandle(sei.hProcess);
  EXPECT_EQ(jvxwin::ShellLog().size(), 2u);  // a program start is not recorded
}

// A program that cannot be run is a failed start, as Windows reports it, never a document the
// shell opened: under a program's name or under a name of no kind, or through the path of an
// open file. A document named like a program is still a document.
TEST_F(Processes, AProgramThatCannotBeRunIsAFailedStart) {
  const fs::path named = prefix() / "Tovi.exe";
  const fs::path elf = prefix() / "tool";
  for (const fs::path& p : {named, elf}) {
    fs::copy_file(JVXWIN_PROC_HELPER, p);
    // Real programs without the execute permission: their content says program, but the kernel
    // refuses to run them.
    fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write);
  }
  const int fd = open(elf.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // The descriptor's path has a bare number for a name, so nothing in it tells a program. The file
  // stays open until the loop is done, since the path is valid only that long.
  const std::string openFile = "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(fd);
  for (const std::string& path : {named.string(), elf.string(), openFile}) {
    const std::u16string file = jvxwin::Utf8ToUtf16(path);
    SHELLEXECUTEINFOW sei{};
    sei.cbSize = sizeof sei;
    sei.fMask = SEE_MASK_NOCLOSEPROCESS;
    sei.lpFile = file.c_str();
    // Clears the error of the round before, so the check below sees only what this call has set.
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(ShellExecuteExW(&sei)) << path;
    // ShellExecuteExW returns just FALSE; the shell's own error code comes back in hInstApp, the
    // same value ShellExecuteW returns directly.
    EXPECT_EQ(reinterpret_cast<INT_PTR>(sei.hInstApp), SE_ERR_ACCESSDENIED) << path;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED)) << path;
    EXPECT_EQ(sei.hProcess, nullptr) << path;
    EXPECT_EQ(reinterpret_cast<INT_PTR>(
                  ShellExecuteW(nullptr, u"open", file.c_str(), nullptr, nullptr, SW_SHOW)),
              SE_ERR_ACCESSDENIED)
        << path;
  }
  close(fd);
  // Six failed starts, two for each path, and none of them was recorded.
  EXPECT_TRUE(jvxwin::ShellLog().empty());
  const fs::path document = prefix() / "setup.exe";
  // Named .exe but with plain text inside, so it is the content that makes it a document.
  jvxtest::WriteFileBytes(document, "not a program of this machine");
  const std::u16string strDocument = jvxwin::Utf8ToUtf16(document.string());
  EXPECT_GT(reinterpret_cast<INT_PTR>(
                ShellExecuteW(nullptr, u"open", strDocument.c_str(), nullptr, nullptr, SW_SHOW)),
            32);
  EXPECT_EQ(jvxwin::ShellLog(), std::vector<std::string>{"open\t" + document.string() + "\t\t"});
}

// Both tests of folder ids and of paths built from them rely on a fresh prefix, where none of
// these folders exists yet.
class KnownFolders : public jvxtest::PrefixTest {};

TEST_F(KnownFolders, LieInsideThePrefixAndAreCreated) {
  // Set before the first folder is asked for, because the name becomes part of the paths under
  // users.
  ASSERT_TRUE(jvxwin::SetSettingString("userName", "alice"));
  struct Case {
    const KNOWNFOLDERID* id;
    const char* relative;
  };
  // The order matters: creating a folder creates its parents too. Local stands before INetCache
  // and Windows before System32, or the check that a folder does not exist yet would fail for the
  // parent.
  const Case cases[] = {
      {&FOLDERID_RoamingAppData, "users/alice/AppData/Roaming"},
      {&FOLDERID_LocalAppData, "users/alice/AppData/Local"},
      {&FOLDERID_InternetCache, "users/alice/AppData/Local/Microsoft/Windows/INetCache"},
      {&FOLDERID_ProgramFiles, "Program Files"},
      {&FOLDERID_ProgramFilesX86, "Program Files (x86)"},
      {&FOLDERID_ProgramData, "ProgramData"},
      {&FOLDERID_Windows, "Windows"},
      {&FOLDERID_System, "Windows/System32"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.relative);
    const fs::path want = prefix() / c.relative;
    EXPECT_FALSE(fs::exists(want));
    PWSTR path = nullptr;
    ASSERT_EQ(SHGetKnownFolderPath(*c.id, KF_FLAG_CREATE, nullptr, &path), S_OK);
    EXPECT_EQ(fs::path(jvxwin::Utf16ToUtf8(path)), want);
    EXPECT_TRUE(fs::is_directory(want));
    // The call hands over a new string each time, and the caller frees it.
    std::free(path);
  }
  struct stat st;
  ASSERT_EQ(stat((prefix() / "users/alice/AppData/Roaming").c_str(), &st), 0);
  // The folder is for its user alone: no access for group or others.
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  char16_t buf[MAX_PATH];
  ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, buf, CSIDL_APPDATA, TRUE));
  EXPECT_EQ(fs::path(jvxwin::Utf16ToUtf8(buf)), prefix() / "users/alice/AppData/Roaming");
  // An id without a folder is reported by FALSE, not by some default path.
  EXPECT_FALSE(SHGetSpecialFolderPathW(nullptr, buf, 0x77, FALSE));

  const DWORD n = GetTempPathW(MAX_PATH, buf);
  ASSERT_GT(n, 0u);
  // The returned length leaves out the terminator, and the path ends in a slash, so a file name
  // can be appended directly.
  EXPECT_EQ(jvxwin::Utf16ToUtf8(std::u16string(buf, n)),
            (prefix() / "users/alice/AppData/Local/Temp").string() + "/");
  EXPECT_TRUE(fs::is_directory(prefix() / "users/alice/AppData/Local/Temp"));
  // This size does count the terminator, hence n + 1 and not n.
  EXPECT_EQ(GetTempPathW(3, buf), n + 1);  // too small: the size needed

  // Asks for the size first: with no buffer the call returns the characters needed, terminator
  // included. The second call must return the same number.
  const DWORD need = ExpandEnvironmentStringsW(u"%AppData%\\Tovi\\%NoSuchVar%\\x%", nullptr, 0);
  std::u16string expanded(need, u'\0');
  ASSERT_EQ(ExpandEnvironmentStringsW(u"%AppData%\\Tovi\\%NoSuchVar%\\x%", expanded.data(), need),
            need);
  // Removes the terminator that the size included, or the comparison would see an extra character.
  expanded.pop_back();
  EXPECT_EQ(jvxwin::Utf16ToUtf8(expanded),
            (prefix() / "users/alice/AppData/Roaming").string() + "\\Tovi\\%NoSuchVar%\\x%");
}

// With one handle the results are WAIT_OBJECT_0 for the process and WAIT_OBJECT_0 + 1 for a
// message. The three waits cover neither, the message, then the process.
TEST_F(Processes, MessageWaitSeesAProcessEndAndStillWakesOnMessages) {
  jvxtest::TempDir work;
  const std::string out = (work.path() / "args.txt").string();
  std::u16string cmd = jvxwin::JoinCommandLine(
      {jvxwin::Utf8ToUtf16(JVXWIN_PROC_HELPER), jvxwin::Utf8ToUtf16(out), u"wait"});
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(
      CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &pi.hProcess, FALSE, 30, QS_ALLINPUT),
            static_cast<DWORD>(WAIT_TIMEOUT));
  PostThreadMessageW(GetCurrentThreadId(), WM_USER + 7, 0, 0);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &pi.hProcess, FALSE, 30000, QS_ALLINPUT),
            static_cast<DWORD>(WAIT_OBJECT_0 + 1));
  MSG msg;
  // Takes the message off the queue, so that only the end of the process is left to finish the
  // last wait.
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));

  // The program ends while the loop waits.
  std::thread killer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    TerminateProcess(pi.hProcess, 9);
  });
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &pi.hProcess, FALSE, 30000, QS_ALLINPUT),
            static_cast<DWORD>(WAIT_OBJECT_0));
  killer.join();
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, 9u);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
}

// A kernel without 32-bit support starts a 32-bit program through the emulator that
// JVX_I386_EMULATOR names; others then see the process as its program, a 32-bit one.
TEST_F(Processes, AThirtyTwoBitProgramStartsThroughTheNamedEmulator) {
  jvxtest::TempDir work;
  // A 32-bit x86 program's header: the helper standing in for the emulator never runs it.
  const fs::path program = work.path() / "Peer32.exe";
  // Just the header, with no code behind it: the class and the machine mark it as a 32-bit x86
  // program.
  Elf32_Ehdr header{};
  std::memcpy(header.e_ident, ELFMAG, SELFMAG);
  header.e_ident[EI_CLASS] = ELFCLASS32;
  header.e_ident[EI_DATA] = ELFDATA2LSB;
  header.e_ident[EI_VERSION] = EV_CURRENT;
  header.e_type = ET_EXEC;
  header.e_machine = EM_386;
  header.e_version = EV_CURRENT;
  // The temporary stream closes at the end of this statement, so the file is complete before it is
  // started.
  std::ofstream(program, std::ios::binary)
      .write(reinterpret_cast<const char*>(&header), sizeof header);
  fs::permissions(program, fs::perms::owner_all);
  const std::string out = (work.path() / "emulator.txt").string();
  // The variable holds a command with arguments of its own. They come before those of the program,
  // so the helper takes the output file and "wait" from here and echoes the rest.
  const std::string strEmulator = std::string(JVXWIN_PROC_HELPER) + " " + out + " wait";
  // Named for the whole test: others know an emulated process by the emulator's executable.
  struct CEmulatorNamed {
    explicit CEmulatorNamed(const std::string& strEmulator) {
      if (const char* sz = std::getenv("JVX_I386_EMULATOR")) {
        // Copied into a string, because setenv may make the pointer from getenv invalid.
        m_strBefore = sz;
      }
      setenv("JVX_I386_EMULATOR", strEmulator.c_str(), 1);
    }
    ~CEmulatorNamed() {
      if (m_strBefore) {
        setenv("JVX_I386_EMULATOR", m_strBefore->c_str(), 1);
      } else {
        unsetenv("JVX_I386_EMULATOR");
      }
    }
    // Empty when the variable was not set, which differs from set to an empty text: the first is
    // undone by unsetenv, the second by setenv.
    std::optional<std::string> m_strBefore;
  } named(strEmulator);

  std::u16string cmd = u"\"" + jvxwin::Utf8ToUtf16(program.string()) + u"\" \"a b\" c";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  const std::u16string dir = jvxwin::Utf8ToUtf16(work.str());
  const BOOL bStarted = CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                       dir.c_str(), &si, &pi);
  // A 64-bit program starts as it is, even with an emulator named: the system's shell, which is
  // one in the 32-bit tree too (where the helper is a 32-bit program).
  std::u16string native = jvxwin::JoinCommandLine({u"/bin/sh", u"-c", u"exit 7"});
  PROCESS_INFORMATION piNative{};
  const BOOL bNative = CreateProcessW(nullptr, native.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                      nullptr, &si, &piNative);
  ASSERT_TRUE(bStarted);
  ASSERT_TRUE(bNative);
  ASSERT_EQ(WaitForSingleObject(piNative.hProcess, 30000), static_cast<DWORD>(WAIT_OBJECT_0));
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(piNative.hProcess, &code));
  EXPECT_EQ(code, 7u);
  CloseHandle(piNative.hThread);
  CloseHandle(piNative.hProcess);

  // The emulator is given the program's own argv[0], the program and its arguments.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::string strArgs;
  // The emulator writes its file once it runs: read it only once it is there.
  while (std::chrono::steady_clock::now() < until) {
    // The helper writes "cwd=" last, so finding it means the argument lines before it are in the
    // file as well. The file alone could still be incomplete.
    if (fs::exists(out) &&
        (strArgs = jvxtest::ReadFileBytes(out)).find("cwd=") != std::string::npos) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The path appears twice: first as the argv[0] taken from the command line, after -0, then as
  // the program to run. The two are equal here because the command line names the program by its
  // full path.
  EXPECT_EQ(strArgs, "[-0]\n[" + program.string() + "]\n[" + program.string() +
                         "]\n[a b]\n[c]\ncwd=" + work.str() + "\n");
  BOOL bWow64 = FALSE;
  ASSERT_TRUE(IsWow64Process(pi.hProcess, &bWow64));
  EXPECT_TRUE(bWow64);
  char16_t szImage[MAX_PATH] = {};
  DWORD cch = MAX_PATH;
  // The executable the kernel runs here is the helper, so the program's path has to come from what
  // the emulator was given.
  ASSERT_TRUE(QueryFullProcessImageNameW(pi.hProcess, 0, szImage, &cch));
  EXPECT_EQ(jvxwin::Utf16ToUtf8(szImage), program.string());
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32W pe{};
  pe.dwSize = sizeof pe;
  std::string strListed;
  for (BOOL ok = Process32FirstW(snap, &pe); ok; ok = Process32NextW(snap, &pe)) {
    if (pe.th32ProcessID == pi.dwProcessId) {
      strListed = jvxwin::Utf16ToUtf8(pe.szExeFile);
    }
  }
  CloseHandle(snap);
  EXPECT_EQ(strListed, "Peer32.exe");
  // The helper was told to wait and would otherwise go on running after the test.
  EXPECT_TRUE(TerminateProcess(pi.hProcess, 3));
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 30000), static_cast<DWORD>(WAIT_OBJECT_0));
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
}

namespace {

// The name a snapshot lists for one process, or empty when it is not listed.
std::string SnapshotNameOf(pid_t pid) {
  // Takes a new snapshot on each call, so two calls in a row show what has changed between them.
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32W pe{};
  pe.dwSize = sizeof pe;
  std::string strName;
  for (BOOL ok = Process32FirstW(snap, &pe); ok; ok = Process32NextW(snap, &pe)) {
    if (pe.th32ProcessID == static_cast<DWORD>(pid)) {
      strName = jvxwin::Utf16ToUtf8(pe.szExeFile);
    }
  }
  CloseHandle(snap);
  return strName;
}

// Waits (20 s at most) until the process runs the given executable: the kernel sets the short
// name after the executable, so both are then in place.
bool RunsProgram(pid_t pid, const fs::path& program) {
  const std::string strProc = "/proc/" + std::to_string(pid);
  // The kernel keeps at most 15 characters of the name, and the comm file ends in a newline:
  // "sleep" is read as "sleep\n".
  const std::string strComm = program.filename().string().substr(0, 15) + "\n";
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < until) {
    std::error_code ec;
    if (jvxtest::ReadFileBytes(strProc + "/comm") == strComm &&
        fs::read_symlink(strProc + "/exe", ec) == program) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

}  // namespace

// A process this program did not start: its handle is signalled once it has ended, already as a
// zombie its parent has not reaped, and stays so after the reaping.
TEST_F(Processes, AnOpenedProcessOfAnotherStarterIsSignalledFromItsEnd) {
  int fds[2];
  // Keeps the child alive: it blocks in read as long as the parent holds the write end, and ends
  // by itself should the parent go away.
  ASSERT_EQ(pipe(fds), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    char c = 0;
    // The child's own copy of the write end would keep the pipe open, and its read would never see
    // the end.
    close(fds[1]);
    while (read(fds[0], &c, 1) < 0) {
    }
    // Leaves at once, without running the exit handlers and flushing the buffers copied from the
    // test program.
    _exit(0);
  }
  close(fds[0]);
  HANDLE h =
      OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(WaitForSingleObject(h, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  // Asked twice, as the first question must not change the answer of the next.
  EXPECT_EQ(WaitForSingleObject(h, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  ASSERT_EQ(kill(pid, SIGKILL), 0);
  siginfo_t info{};
  // Wait for the zombie without reaping it.
  ASSERT_EQ(waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT), 0);
  // The process still has its entry as a zombie here, so a test for the mere existence of the pid
  // would call it running.
  EXPECT_EQ(WaitForSingleObject(h, 0), static_cast<DWORD>(WAIT_OBJECT_0));
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
  // The pid is free now and could be given to another process, yet the handle still reports the
  // end.
  EXPECT_EQ(WaitForSingleObject(h, 0), static_cast<DWORD>(WAIT_OBJECT_0));
  // Held until here, because closing it earlier would let the child exit before the kill.
  close(fds[1]);
  CloseHandle(h);
}

TEST_F(Processes, ASnapshotListsAForkedProcessByTheProgramItStartsAndKeepsItsEntry) {
  // Both paths are worked out before the fork, as the child may not allocate. Links are resolved
  // because /proc shows the real file, and /bin/sleep may be a link.
  const fs::path self = fs::canonical("/proc/self/exe");
  const fs::path sleeper = fs::canonical("/bin/sleep");
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Only async-signal-safe calls between fork and exec.
    char c = 0;
    close(fds[1]);
    // Waits for the parent's byte, which leaves time for a snapshot before the new program starts.
    // If the pipe closes without one, the child exits.
    if (read(fds[0], &c, 1) == 1) {
      // Arrays on the stack, since execv takes pointers to non-const characters.
      char szSleep[] = "sleep";
      char szSeconds[] = "300";
      char* argv[] = {szSleep, szSeconds, nullptr};
      execv(sleeper.c_str(), argv);
    }
    // Reached only when no byte came or execv failed; a successful execv does not return.
    _exit(127);
  }
  close(fds[0]);
  // Forked, still this program.
  EXPECT_EQ(SnapshotNameOf(pid), self.filename().string());
  EXPECT_EQ(write(fds[1], "g", 1), 1);
  close(fds[1]);
  // The write returns before the child has called execv, so the name is read only once the new
  // program is in place.
  ASSERT_TRUE(RunsProgram(pid, sleeper));
  // The pid is the same as in the first snapshot but the program is not, so a name remembered for
  // the pid alone would be out of date.
  EXPECT_EQ(SnapshotNameOf(pid), sleeper.filename().string());
  EXPECT_EQ(SnapshotNameOf(pid), sleeper.filename().string());  // from the kept entry
  kill(pid, SIGKILL);
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
  // Checked after waitpid, when the pid has left the process table.
  EXPECT_EQ(SnapshotNameOf(pid), "");
}
