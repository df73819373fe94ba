/*
 * Exercises the clipboard calls within one thread, between threads and between processes. Data
 * travels in global memory blocks: a block that SetClipboardData accepts belongs to the clipboard,
 * while a refused one stays with the caller. Writers open, empty, set and close, in that order.
 * The fixture gives the tests a prefix and starts a helper program on it, which reads, writes or
 * holds the same clipboard and reports through its exit code and an output file.
 */
#include <windows.h>

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "jvxtest/Files.h"
#include "jvxtest/TempDir.h"
#include "win/clipboard.h"
#include "win/prefix.h"
#include "win/utf.h"

// POSIX leaves this declaration to the program. It stands outside the unnamed namespace so that it
// names the C library's variable, which Spawn hands to the helper as its environment.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// Copies n bytes into a moveable block, the kind SetClipboardData requires. n must include a
// terminator where one is wanted. The caller owns the block until the clipboard accepts it.
HGLOBAL Block(const void* p, size_t n) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, n);
  std::memcpy(GlobalLock(h), p, n);
  GlobalUnlock(h);
  return h;
}

// Counts the terminator in and takes two bytes per unit, so u"x" makes a block of 4 bytes.
HGLOBAL TextBlock(const std::u16string& s) {
  return Block(s.c_str(), (s.size() + 1) * 2);
}

// Returns the whole block, terminator included, and copies it before unlocking.
std::string Bytes(HANDLE h) {
  const SIZE_T n = GlobalSize(h);
  const std::string out(static_cast<const char*>(GlobalLock(h)), n);
  GlobalUnlock(h);
  return out;
}

// Puts text on the clipboard as the product's copy does.
void PutText(const std::u16string& s, HWND owner = nullptr) {
  // A failed ASSERT leaves this function only; the calling test carries on.
  ASSERT_TRUE(OpenClipboard(owner));
  ASSERT_TRUE(EmptyClipboard());
  ASSERT_NE(SetClipboardData(CF_UNICODETEXT, TextBlock(s)), nullptr);
  ASSERT_TRUE(CloseClipboard());
}

class Clipboard : public jvxtest::PrefixTest {
 protected:
  // Starts the helper on this prefix; returns its pid.
  pid_t Spawn(const std::vector<std::string>& args) {
    // The helper gets its output file as first argument, then the command. posix_spawn does not
    // search PATH, so the macro must give a usable path.
    std::vector<std::string> argv{JVXWIN_CLIP_HELPER, m_out.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    // These pointers lead into the strings of argv, which must stay unchanged until the spawn. The
    // list has to end with a null pointer.
    std::vector<char*> cargv;
    for (std::string& a : argv) {
      cargv.push_back(a.data());
    }
    cargv.push_back(nullptr);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, cargv[0], nullptr, nullptr, cargv.data(), environ), 0);
    return pid;
  }
  // Waits for the helper and returns its exit code, or -1 if a signal ended it.
  int Run(const std::vector<std::string>& args) {
    const pid_t pid = Spawn(args);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Gives an empty string while the file does not exist yet, so a test can poll it from the moment
  // the helper starts.
  std::string Out() { return fs::exists(m_out) ? jvxtest::ReadFileBytes(m_out) : ""; }

  // The base class is constructed before this member, so prefix() can already be called here.
  fs::path m_out = prefix() / "helper.out";
};

}  // namespace

TEST_F(Clipboard, UnicodeTextRoundTripAndTextFormatsStandInForOneAnother) {
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  PutText(u"K\u00f6ln \u20ac");
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  // Only Unicode text was set. CF_TEXT is offered by conversion and is not counted by
  // CountClipboardFormats, hence the 1 below.
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_BITMAP));
  EXPECT_EQ(CountClipboardFormats(), 1);

  ASSERT_TRUE(OpenClipboard(nullptr));
  HANDLE h = GetClipboardData(CF_UNICODETEXT);
  ASSERT_NE(h, nullptr);
  const std::u16string want = u"K\u00f6ln \u20ac";
  // Six characters and the terminator, two bytes each, make 14.
  EXPECT_EQ(Bytes(h), std::string(reinterpret_cast<const char*>(want.c_str()), 14));
  HANDLE ansi = GetClipboardData(CF_TEXT);  // ANSI code page 1252
  ASSERT_NE(ansi, nullptr);
  // The length 7 is given explicitly so that the terminating zero is part of the comparison.
  EXPECT_EQ(Bytes(ansi), std::string("K\xF6ln \x80\0", 7));
  EXPECT_EQ(GetClipboardData(CF_BITMAP), nullptr);
  ASSERT_TRUE(CloseClipboard());
  // The clipboard's blocks go with the close.
  EXPECT_EQ(GlobalSize(h), 0u);

  // ANSI text set, Unicode read.
  ASSERT_TRUE(OpenClipboard(nullptr));
  ASSERT_TRUE(EmptyClipboard());
  // Four characters and the terminator make 5 bytes; read back as Unicode they become 10.
  ASSERT_NE(SetClipboardData(CF_TEXT, Block("caf\xE9", 5)), nullptr);
  const std::u16string cafe = u"caf\u00e9";
  EXPECT_EQ(Bytes(GetClipboardData(CF_UNICODETEXT)),
            std::string(reinterpret_cast<const char*>(cafe.c_str()), 10));
  ASSERT_TRUE(CloseClipboard());
}

TEST_F(Clipboard, CallsThatNeedItOpenFailWhenItIsNot) {
  HGLOBAL h = TextBlock(u"x");
  EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, h), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLIPBOARD_NOT_OPEN));
  EXPECT_EQ(GlobalSize(h), 4u) << "a refused block stays the caller's";
  GlobalFree(h);
  EXPECT_EQ(GetClipboardData(CF_UNICODETEXT), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLIPBOARD_NOT_OPEN));
  EXPECT_FALSE(EmptyClipboard());
  EXPECT_FALSE(CloseClipboard());
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLIPBOARD_NOT_OPEN));

  ASSERT_TRUE(OpenClipboard(nullptr));
  // A null handle announces data to be supplied later. Null is then the normal answer, so no error
  // code is checked.
  EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, nullptr), nullptr);  // delayed rendering
  EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, reinterpret_cast<HANDLE>(0x1234)), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  ASSERT_TRUE(CloseClipboard());
}

TEST_F(Clipboard, EmptyingClearsEveryFormatAndRecordsTheOwner) {
  const UINT html = RegisterClipboardFormatW(u"HTML Format");
  // No such window exists; the value only has to come back from GetClipboardOwner, even after the
  // close.
  ASSERT_TRUE(OpenClipboard(reinterpret_cast<HWND>(0x5678)));
  ASSERT_TRUE(EmptyClipboard());
  // Taken after emptying, so the later increase must come from setting data.
  const DWORD seq = GetClipboardSequenceNumber();
  ASSERT_NE(SetClipboardData(CF_UNICODETEXT, TextBlock(u"plain")), nullptr);
  ASSERT_NE(SetClipboardData(html, Block("<b>x</b>", 8)), nullptr);
  EXPECT_GT(GetClipboardSequenceNumber(), seq);
  // Enumeration starts from 0, follows the order in which the formats were set, and ends with 0.
  EXPECT_EQ(EnumClipboardFormats(0), static_cast<UINT>(CF_UNICODETEXT));
  EXPECT_EQ(EnumClipboardFormats(CF_UNICODETEXT), html);
  EXPECT_EQ(EnumClipboardFormats(html), 0u);
  // This block was made from exactly 8 bytes without a terminator, so none comes back.
  EXPECT_EQ(Bytes(GetClipboardData(html)), "<b>x</b>");
  ASSERT_TRUE(CloseClipboard());
  EXPECT_EQ(GetClipboardOwner(), reinterpret_cast<HWND>(0x5678));

  ASSERT_TRUE(OpenClipboard(nullptr));
  ASSERT_TRUE(EmptyClipboard());
  ASSERT_TRUE(CloseClipboard());
  EXPECT_EQ(CountClipboardFormats(), 0);
  EXPECT_FALSE(IsClipboardFormatAvailable(html));
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
}

TEST_F(Clipboard, RegisteredFormatsAreSharedByNameWithoutCase) {
  const UINT html = RegisterClipboardFormatW(u"HTML Format");
  const UINT rtf = RegisterClipboardFormatW(u"Rich Text Format");
  // Registered formats are numbered from 0xC000 up, clear of the predefined ones.
  EXPECT_GE(html, 0xC000u);
  EXPECT_NE(html, rtf);
  EXPECT_EQ(RegisterClipboardFormatW(u"html format"), html);
  char16_t name[64];
  EXPECT_EQ(GetClipboardFormatNameW(html, name, 64), 11);
  EXPECT_EQ(std::u16string(name), u"HTML Format");
  // A buffer of 5 takes four characters and the terminator; the count returned leaves the
  // terminator out.
  EXPECT_EQ(GetClipboardFormatNameW(html, name, 5), 4);
  EXPECT_EQ(std::u16string(name), u"HTML");
  EXPECT_EQ(GetClipboardFormatNameW(CF_TEXT, name, 64), 0);
  EXPECT_EQ(RegisterClipboardFormatW(u""), 0u);
}

TEST_F(Clipboard, OneOpenerAtATimeAcrossThreadsAndProcesses) {
  PutText(u"from the test");
  EXPECT_EQ(Run({"read"}), 0);
  EXPECT_EQ(Out(), "from the test");
  EXPECT_EQ(Run({"write", "from the helper"}), 0);
  ASSERT_TRUE(OpenClipboard(nullptr));
  const std::u16string helper = u"from the helper";
  EXPECT_EQ(Bytes(GetClipboardData(CF_UNICODETEXT)),
            std::string(reinterpret_cast<const char*>(helper.c_str()), 32));
  EXPECT_TRUE(OpenClipboard(nullptr)) << "again on the same thread";
  // The helper exits with 3 when it finds the clipboard held by someone else.
  EXPECT_EQ(Run({"read"}), 3) << "held by this process";
  // Both start with values that fail the checks below. The error code is kept per thread, so it
  // must be read inside the lambda.
  BOOL otherThread = TRUE;
  DWORD otherError = 0;
  std::thread([&] {
    otherThread = OpenClipboard(nullptr);
    otherError = GetLastError();
  }).join();
  EXPECT_FALSE(otherThread);
  EXPECT_EQ(otherError, static_cast<DWORD>(ERROR_ACCESS_DENIED));
  ASSERT_TRUE(CloseClipboard());
}

TEST_F(Clipboard, AKilledOpenerReleasesIt) {
  // Spawn rather than Run, because the helper has to stay alive with the clipboard open.
  const pid_t pid = Spawn({"hold"});
  // Polls up to 500 times at 10 ms, about five seconds, before giving up.
  for (int i = 0; i < 500 && Out() != "held"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(Out(), "held");
  EXPECT_FALSE(OpenClipboard(nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // SIGKILL cannot be caught, so the helper has no chance to close the clipboard itself. Waiting
  // for it then ensures that the process is gone before the next attempt to open.
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  EXPECT_TRUE(OpenClipboard(nullptr));
  EXPECT_TRUE(CloseClipboard());
}
