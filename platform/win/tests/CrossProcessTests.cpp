// Two processes on one prefix: this test and the peer program, each with a window.
#include <win/prefix.h>
#include <win/utf.h>
#include <windows.h>

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "jvxtest/TempDir.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr char16_t kPeerClass[] = u"ToviRXApp_HostWindow";
constexpr char16_t kHostClass[] = u"ToviOutLookPlugin_HostWindow";

// What the host window of this process received.
struct CReceived {
  ULONG_PTR dwData;
  std::string bytes;
  DWORD senderPid;
  HWND senderWindow;
  bool bDuringOwnRequest;
};
std::vector<CReceived> g_received;
bool g_bRequestInFlight = false;

LRESULT CALLBACK HostProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_COPYDATA) {
    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lp);
    g_received.push_back(
        {cds->dwData, std::string(static_cast<const char*>(cds->lpData), cds->cbData),
         jvxwin::CurrentMessageSenderPid(), reinterpret_cast<HWND>(wp), g_bRequestInFlight});
    return 77;
  }
  return DefWindowProcW(h, msg, wp, lp);
}

LRESULT Checksum(const std::string& s) {
  uint32_t sum = static_cast<uint32_t>(s.size());
  for (unsigned char c : s) {
    sum = sum * 31 + c;
  }
  return static_cast<LRESULT>(sum);
}

// What the peer answers to order 1: the checksum, with the result of its own send above it where
// an LRESULT has the room (64 bits); a 32-bit LRESULT keeps only the checksum.
LRESULT PeerAnswer(LRESULT checksum, LRESULT answer) {
  return static_cast<LRESULT>(
      static_cast<int64_t>(static_cast<uint32_t>(checksum)) +
      static_cast<int64_t>(static_cast<uint64_t>(static_cast<uint32_t>(answer)) << 32));
}

class CrossProcess : public jvxtest::PrefixTest {
 protected:
  void SetUp() override {
    g_received.clear();
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = HostProc;
    wc.lpszClassName = kHostClass;
    RegisterClassExW(&wc);
    m_hHost = CreateWindowExW(WS_EX_TOOLWINDOW, kHostClass, u"", WS_POPUP, 0, 0, 0, 0, nullptr,
                              nullptr, nullptr, nullptr);
    ASSERT_NE(m_hHost, nullptr);
    StartPeer();
  }

  void TearDown() override {
    if (m_pid > 0) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
    }
    DestroyWindow(m_hHost);
  }

  // The peer program: this tree's, or another build's (a 32-bit one, through the emulator that
  // JVX_I386_EMULATOR names when this kernel cannot start it).
  virtual std::vector<std::string> PeerCommand() {
    return {std::string(JVX_TEST_BINARY_DIR) + "/jvxwin_window_peer"};
  }

  void StartPeer() {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<std::string> args = PeerCommand();
    const std::string program = args[0];
    args.insert(args.end(), {"ToviRXApp_HostWindow", "Tovi peer"});
    std::vector<char*> argv;
    for (auto& a : args) {
      argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    ASSERT_EQ(posix_spawnp(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string line;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') {
      line += c;
    }
    close(fds[0]);
    ASSERT_EQ(line.rfind("ready ", 0), 0u) << "peer said: " << line;
    m_hPeer = jvxwin::HandleFromDecimal(line.substr(6));
    ASSERT_NE(m_hPeer, nullptr);
  }

  LRESULT Send(ULONG_PTR dwData, const std::string& bytes) {
    COPYDATASTRUCT cds{dwData, static_cast<DWORD>(bytes.size()),
                       bytes.empty() ? nullptr : const_cast<char*>(bytes.data())};
    g_bRequestInFlight = true;
    const LRESULT r = SendMessageW(m_hPeer, WM_COPYDATA, reinterpret_cast<WPARAM>(m_hHost),
                                   reinterpret_cast<LPARAM>(&cds));
    g_bRequestInFlight = false;
    return r;
  }

  pid_t m_pid = -1;
  HWND m_hPeer = nullptr;
  HWND m_hHost = nullptr;
};

TEST_F(CrossProcess, FindWindowSeesThePeersWindowByClass) {
  EXPECT_EQ(FindWindowW(kPeerClass, nullptr), m_hPeer);
  EXPECT_EQ(FindWindowW(u"tovirxapp_hostwindow", u"Tovi peer"), m_hPeer);
  EXPECT_EQ(FindWindowW(kPeerClass, u"other title"), nullptr);
  EXPECT_EQ(FindWindowExW(nullptr, m_hPeer, kPeerClass, nullptr), nullptr);
  EXPECT_TRUE(IsWindow(m_hPeer));
  DWORD pid = 0;
  EXPECT_NE(GetWindowThreadProcessId(m_hPeer, &pid), 0u);
  EXPECT_EQ(pid, static_cast<DWORD>(m_pid));
  char16_t buf[64];
  ASSERT_EQ(GetClassNameW(m_hPeer, buf, 64), 20);
  EXPECT_EQ(std::u16string(buf), kPeerClass);
  ASSERT_EQ(GetWindowTextW(m_hPeer, buf, 64), 9);
  EXPECT_EQ(std::u16string(buf), u"Tovi peer");
  EXPECT_LE(reinterpret_cast<uintptr_t>(m_hPeer), uintptr_t{0x7FFFFFFF});  // fits 32 bits
}

TEST_F(CrossProcess, CopyDataBothWaysWithTheAnswerArrivingWhileTheRequestIsInFlight) {
  const std::string bytes(
      "request\0with\xff"
      "binary",
      19);
  const LRESULT r = Send(1, bytes);
  // The peer got every byte, and (on 64 bits) our answer's result.
  EXPECT_EQ(r, PeerAnswer(Checksum(bytes), 77));
  ASSERT_EQ(g_received.size(), 1u);
  const CReceived& got = g_received[0];
  EXPECT_EQ(got.dwData, 101u);
  EXPECT_EQ(got.bytes, bytes);
  EXPECT_EQ(got.senderPid, static_cast<DWORD>(m_pid));  // from the socket, not the message
  EXPECT_EQ(got.senderWindow, m_hPeer);
  EXPECT_TRUE(got.bDuringOwnRequest);

  // The peer finds our window from its handle in decimal, as the product sends it.
  EXPECT_EQ(Send(4, jvxwin::HandleToDecimal(m_hHost)), 77);
  ASSERT_EQ(g_received.size(), 2u);
  EXPECT_EQ(g_received[1].dwData, 102u);
  EXPECT_EQ(g_received[1].bytes, std::string("hello from peer", 16));
  EXPECT_EQ(Send(1, ""), PeerAnswer(Checksum(""), 77));  // no bytes at all
}

TEST_F(CrossProcess, TheReceiverSeesTheSendersRealPid) {
  EXPECT_EQ(Send(2, "who"), static_cast<LRESULT>(getpid()));
  EXPECT_EQ(jvxwin::CurrentMessageSenderPid(), 0u);  // outside any window procedure
}

// A prefix of 150 characters puts the window endpoints' socket paths far over the 108 bytes of a
// Unix socket address; WM_COPYDATA still crosses both ways.
class CrossProcessUnderALongPrefix : public CrossProcess {
 protected:
  void SetUp() override {
    std::string deep = prefix().string() + "/";
    while (deep.size() < 150) {
      deep += "long-folder-name/";
    }
    m_strLong = deep.substr(0, 150);
    fs::create_directories(m_strLong);
    setenv("JVX_PREFIX", m_strLong.c_str(), 1);
    CrossProcess::SetUp();
  }
  void TearDown() override {
    CrossProcess::TearDown();
    setenv("JVX_PREFIX", prefix().c_str(), 1);
  }
  std::string m_strLong;
};

TEST_F(CrossProcessUnderALongPrefix, CopyDataCrossesBothWays) {
  ASSERT_EQ(m_strLong.size(), 150u);
  EXPECT_TRUE(
      fs::exists(fs::path(jvxwin::DesktopPath("windows")) / (std::to_string(getpid()) + ".sock")));
  EXPECT_EQ(FindWindowW(kPeerClass, nullptr), m_hPeer);
  const std::string bytes = "over a long prefix";
  EXPECT_EQ(Send(1, bytes), PeerAnswer(Checksum(bytes), 77));
  ASSERT_EQ(g_received.size(), 1u);
  EXPECT_EQ(g_received[0].bytes, bytes);
  EXPECT_EQ(g_received[0].senderPid, static_cast<DWORD>(m_pid));
}

// The 32-bit peer that JVXWIN_WINDOW_PEER32 names, on this prefix beside this process: each finds
// the other's window and they exchange WM_COPYDATA both ways. Skipped when none is named.
class CrossBitness : public CrossProcess {
 protected:
  void SetUp() override {
    const char* sz = std::getenv("JVXWIN_WINDOW_PEER32");
    if (!sz || !*sz) {
      GTEST_SKIP() << "no 32-bit window peer named (JVXWIN_WINDOW_PEER32)";
    }
    m_strPeer = sz;
    CrossProcess::SetUp();
  }
  std::vector<std::string> PeerCommand() override {
    std::vector<std::string> command;
    if (const char* sz = std::getenv("JVX_I386_EMULATOR")) {
      std::istringstream words(sz);
      for (std::string w; words >> w;) {
        command.push_back(w);
      }
    }
    command.push_back(m_strPeer);
    return command;
  }
  std::string m_strPeer;
};

TEST_F(CrossBitness, TheTwoFindEachOthersWindowsAndExchangeCopyData) {
  EXPECT_EQ(FindWindowW(kPeerClass, u"Tovi peer"), m_hPeer);
  EXPECT_LE(reinterpret_cast<uintptr_t>(m_hPeer), uintptr_t{0x7FFFFFFF});
  DWORD pid = 0;
  EXPECT_NE(GetWindowThreadProcessId(m_hPeer, &pid), 0u);
  EXPECT_EQ(pid, static_cast<DWORD>(m_pid));
  // The 32-bit peer names this process as the sender, and finds this window from its handle.
  EXPECT_EQ(Send(2, "who"), static_cast<LRESULT>(getpid()));
  EXPECT_EQ(Send(4, jvxwin::HandleToDecimal(m_hHost)), 77);
  ASSERT_EQ(g_received.size(), 1u);
  EXPECT_EQ(g_received[0].dwData, 102u);
  EXPECT_EQ(g_received[0].bytes, std::string("hello from peer", 16));
  EXPECT_EQ(g_received[0].senderPid, static_cast<DWORD>(m_pid));
  EXPECT_EQ(g_received[0].senderWindow, m_hPeer);
}

// Each process reads and writes the machine's software key in its own default view: the 32-bit
// one in WOW6432Node, the 64-bit one beside it.
TEST_F(CrossBitness, EachReadsTheRegistryInItsOwnDefaultView) {
  const char16_t* szKey = u"SOFTWARE\\Tovi\\CrossBitness";
  for (const REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
    HKEY hKey = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, szKey, 0, nullptr, 0,
                                             KEY_ALL_ACCESS | view, nullptr, &hKey, nullptr));
    const DWORD dwProbe = view == KEY_WOW64_64KEY ? 64 : 32;
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(hKey, u"Probe", 0, REG_DWORD,
                                            reinterpret_cast<const BYTE*>(&dwProbe), 4));
    RegCloseKey(hKey);
  }
  EXPECT_EQ(Send(7, "Probe"), 32);  // this process's write into WOW6432Node
  EXPECT_EQ(Send(8, "Written"), 1);
  const auto read = [&](const char16_t* szSubKey, REGSAM view) {
    DWORD dwValue = 0;
    DWORD cb = sizeof(dwValue);
    const LSTATUS st =
        RegGetValueW(HKEY_LOCAL_MACHINE, szSubKey, u"Written",
                     RRF_RT_REG_DWORD | (view == KEY_WOW64_32KEY ? RRF_SUBKEY_WOW6432KEY : 0),
                     nullptr, &dwValue, &cb);
    return st == ERROR_SUCCESS ? static_cast<int>(dwValue) : -static_cast<int>(st);
  };
  // The 32-bit peer's write is in WOW6432Node, and not in this process's default view.
  EXPECT_EQ(read(szKey, KEY_WOW64_32KEY), 32);
  EXPECT_EQ(read(u"SOFTWARE\\WOW6432Node\\Tovi\\CrossBitness", 0), 32);
  EXPECT_EQ(read(szKey, 0), -static_cast<int>(ERROR_FILE_NOT_FOUND));
}

TEST_F(CrossProcess, TimeoutsAndMessagesThatDoNotCross) {
  COPYDATASTRUCT cds{5, 3, const_cast<char*>("300")};
  DWORD_PTR result = 1;
  EXPECT_FALSE(SendMessageTimeoutW(m_hPeer, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds),
                                   SMTO_NORMAL, 20, &result));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
  cds.lpData = const_cast<char*>("0");
  cds.cbData = 1;
  ASSERT_TRUE(SendMessageTimeoutW(m_hPeer, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds),
                                  SMTO_NORMAL, 10000, &result));
  EXPECT_EQ(result, 5u);

  EXPECT_FALSE(PostMessageW(m_hPeer, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(SendMessageW(m_hPeer, WM_CLOSE, 0, 0), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(IsWindow(m_hPeer));
}

TEST_F(CrossProcess, ADeadPeersWindowDisappears) {
  const fs::path entry =
      fs::path(jvxwin::DesktopPath("windows")) / (jvxwin::HandleToDecimal(m_hPeer) + ".json");
  ASSERT_TRUE(fs::exists(entry));
  ASSERT_EQ(kill(m_pid, SIGKILL), 0);
  ASSERT_EQ(waitpid(m_pid, nullptr, 0), m_pid);
  m_pid = -1;
  EXPECT_EQ(FindWindowW(kPeerClass, nullptr), nullptr);
  EXPECT_FALSE(IsWindow(m_hPeer));
  EXPECT_FALSE(fs::exists(entry));
  COPYDATASTRUCT cds{1, 0, nullptr};
  EXPECT_EQ(SendMessageW(m_hPeer, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(CrossProcess, APeerThatEndsRightAfterItsAnswerStillAnswers) {
  EXPECT_EQ(Send(6, ""), 6);
  int status = 0;
  ASSERT_EQ(waitpid(m_pid, &status, 0), m_pid);
  m_pid = -1;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(CrossProcess, AnExitRefusesASendStillWaitingAndEndsEveryChannelThread) {
  const fs::path report = prefix() / "peer-exit-threads.txt";
  const std::string strReport = report.string();
  EXPECT_EQ(Send(9, strReport), 1);
  // The peer's loop has ended: this send waits in its queue until the peer exits.
  EXPECT_EQ(Send(2, ""), 0);
  int status = 0;
  ASSERT_EQ(waitpid(m_pid, &status, 0), m_pid);
  m_pid = -1;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::ifstream in(report);
  int nRunning = -1;
  ASSERT_TRUE(in >> nRunning);
  EXPECT_EQ(nRunning, 0);
}

TEST_F(CrossProcess, APeerThatQuitsRemovesItsWindow) {
  EXPECT_EQ(Send(3, ""), 1);
  int status = 0;
  ASSERT_EQ(waitpid(m_pid, &status, 0), m_pid);
  m_pid = -1;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(FindWindowW(kPeerClass, nullptr), nullptr);
  EXPECT_FALSE(fs::exists(fs::path(jvxwin::DesktopPath("windows")) /
                          (jvxwin::HandleToDecimal(m_hPeer) + ".json")));
}

}  // namespace
