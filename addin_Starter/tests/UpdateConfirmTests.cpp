// The update check jobs in this process, the window played by a driver; the installer is the
// msiexec simulator placed in the prefix's system folder.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <dui/Automation.h>

#include <win/folders.h>
#include <win/kernel.h>
#include <win/memory.h>
#include <win/shell.h>
#include <win/window.h>
#include <windows.h>

#include <openssl/evp.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <thread>
#include <tuple>

#include "LauncherFixture.h"
#include "LauncherRun.h"
#include "LauncherWindowFixture.h"
#include "UpdateCheck.h"
#include "common/ProcessIdentity.h"
#include "common/RegSettings.h"
#include "common/ResourceLoader.h"
#include "jvxtest/Bidi.h"
#include "jvxtest/Cases.h"
#include "jvxtest/Coverage.h"
#include "jvxtest/Dpi.h"
#include "jvxtest/Golden.h"
#include "jvxtest/Layout.h"

namespace launchertest {
namespace {

using DuiLib::Automation::ControlState;
using DuiLib::Automation::CSession;

constexpr char16_t kPluginKey[] = u"SOFTWARE\\Tovi\\OutlookPlugin";

std::string Utf8(const std::u16string& s) {
  return jvxwin::Utf16ToUtf8(s);
}

std::string Sha256Hex(const std::string& bytes) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int nMd = 0;
  EXPECT_EQ(1, EVP_Digest(bytes.data(), bytes.size(), md, &nMd, EVP_sha256(), nullptr));
  std::string out;
  for (unsigned int i = 0; i < nMd; ++i) {
    static const char kHex[] = "0123456789abcdef";
    out += kHex[md[i] >> 4];
    out += kHex[md[i] & 15];
  }
  return out;
}

class UpdateConfirm : public LauncherWindowTest {
 protected:
  void SetUp() override {
    LauncherWindowTest::SetUp();
    jvxwin::ClearMessageBoxHistory();
    // The system's installer; a planted one in the update folder must never be the one run.
    char16_t szSystem[MAX_PATH] = {};
    ASSERT_GT(GetSystemDirectoryW(szSystem, MAX_PATH), 0u);
    m_system = jvxwin::NativePath(szSystem);
    fs::create_directories(m_system);
    fs::copy_file(JVX_HOSTS_OUT_DIR "/msiexec/msiexec.exe", m_system / "msiexec.exe");
  }
  void TearDown() override {
    jvxwin::SetMessageBoxHook({});
    LauncherWindowTest::TearDown();
  }

  // An offered 5.17.11, signed by the maker unless told otherwise.
  void Offer(const std::string& strExtra = "",
             bool bSigned = true,
             const std::string& strName = "5.17.11.msi") {
    m_strOfferedDigest = Sha256Hex(ReadFile(AddPackage(strName, bSigned)));
    WriteVersionJson(R"({"version":"5.17.11","installer":")" + strName +
                     R"(","minVersion":"5.16.0")" + strExtra + "}");
  }

  // Plays the window: first a look (kept in m_states), then the action.
  void Drive(std::function<void(CSession&)> fnAction) {
    DuiLib::Automation::RegisterDriver("DuiUpdateConfirm",
                                       DuiLib::Automation::Script({[this](CSession& s) {
                                                                     s.MarkActed();
                                                                     m_nShown++;
                                                                     Look(s);
                                                                   },
                                                                   std::move(fnAction)}));
  }
  void Look(CSession& s) {
    for (const char* szName : {"btn_ok", "btn_cancel", "lb_versionInfo", "lb_forceupdate",
                               "lb_newVersionFound", "chk_notshowagain", "ctrl_padding"}) {
      m_states[szName] = s.Query(szName);
    }
    m_strTree = DuiLib::Automation::DumpTree(s.GetManager());
    m_strSvg = DuiLib::Automation::DumpSvg(s.GetManager());
    m_strLayout = DuiLib::Automation::LayoutReport(DuiLib::Automation::CheckLayout(s.GetManager()));
    RECT rc{0, 0, 0, 0};
    GetClientRect(s.GetHWND(), &rc);
    m_nClientWidth = rc.right - rc.left;
    char16_t szTitle[256] = {};
    GetWindowTextW(s.GetHWND(), szTitle, 256);
    m_strTitle = szTitle;
  }
  DWORD UserAutoUpdate(DWORD dwDefault = 77) {
    DWORD dw = dwDefault;
    RegReadDWORD(HKEY_CURRENT_USER, kPluginKey, u"autoUpdate", &dw);
    return dw;
  }
  void SetMachinePolicy(DWORD dw) {
    HKEY hKey = nullptr;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExW(HKEY_LOCAL_MACHINE, kPluginKey, 0, nullptr, 0,
                              KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &hKey, nullptr));
    RegSetValueExW(hKey, u"autoUpdate", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dw),
                   sizeof(dw));
    RegCloseKey(hKey);
  }

  fs::path m_system;
  std::string m_strOfferedDigest;  // of the package as it was signed
  int m_nShown = 0;
  std::map<std::string, ControlState> m_states;
  std::string m_strTree;
  std::string m_strSvg;
  std::string m_strLayout;  // the layout check's faults, one a line
  int m_nClientWidth = 0;
  std::u16string m_strTitle;
};

TEST_F(UpdateConfirm, OkWithTheBoxCheckedStoresTheChoiceAndStartsTheSystemsInstaller) {
  Offer();
  // A planted installer in the user-writable update folder.
  fs::copy_file(JVX_HOSTS_OUT_DIR "/msiexec/msiexec.exe", Folder() / "msiexec.exe");
  Drive([](CSession& s) {
    s.Check("chk_notshowagain");
    s.Click("btn_ok");
  });
  EXPECT_EQ(1, RunOutlookPluginCheckForUpdate(u"/CheckForUpdate"));
  EXPECT_EQ(1, m_nShown);
  EXPECT_EQ(0u, UserAutoUpdate());
  EXPECT_EQ("5.17.11", m_states["lb_versionInfo"].strText);
  EXPECT_EQ(Utf8(LoadResStringEx(5115).c_str()), m_states["lb_newVersionFound"].strText);
  EXPECT_EQ(Utf8(LoadResStringEx(608).c_str()), Utf8(m_strTitle));
  EXPECT_FALSE(m_states["chk_notshowagain"].bChecked);
  EXPECT_FALSE(m_states["lb_forceupdate"].bVisible);

  const std::vector<Json::Value> runs = WaitForTranscript("msiexec.log");
  ASSERT_EQ(1u, runs.size());
  const Json::Value& run = runs[0];
  EXPECT_EQ((m_system / "msiexec.exe").string(), run["program"].asString());
  ASSERT_EQ(4u, run["args"].size());
  EXPECT_EQ("/qb", run["args"][1].asString());
  EXPECT_EQ("/i", run["args"][2].asString());
  // The package given is a sealed copy of the checked bytes that the installer holds itself,
  // named by its own descriptor, known by the package's name.
  const std::string strPackage = run["args"][3].asString();
  EXPECT_EQ(0u, strPackage.rfind("/proc/self/fd/", 0)) << strPackage;
  EXPECT_EQ(std::string::npos, strPackage.find_first_not_of("0123456789", 14)) << strPackage;
  EXPECT_EQ("/memfd:5.17.11.msi (deleted)", run["packageFile"].asString());
  EXPECT_TRUE(run["sealed"].asBool());
  EXPECT_NE(std::string::npos, run["commandLine"].asString().find("\"" + strPackage + "\""));
  EXPECT_EQ(fs::canonical(Folder()).string(), run["cwd"].asString());
  EXPECT_TRUE(run["opened"].asBool());
  // The bytes the installer read are those that were signed.
  EXPECT_EQ(m_strOfferedDigest, run["sha256"].asString());
}

TEST_F(UpdateConfirm, AnOlderPackageNamedAfterTheWindowOpenedIsNotInstalled) {
  struct {
    const char* szName;
    const char* szPackage;  // what version.json names when OK is pressed
    int nExit;
  } const cases[] = {
      {"older_than_offered", "5.17.9.msi", 2},
      {"installed_version", "5.17.10.msi", 2},
      {"same_version_with_a_build", "5.17.11.2345.msi", 1},
  };
  for (const auto& c : cases) {
    jvxwin::ClearMessageBoxHistory();
    fs::remove(jvxwin::PrefixPath("run") + "/msiexec.log");
    Offer();
    const std::string strPackage = c.szPackage;
    Drive([this, strPackage](CSession& s) {
      // Maker-signed and well named: only its version tells it from the one offered.
      AddPackage(strPackage);
      WriteVersionJson(R"({"version":"5.17.11","installer":")" + strPackage + R"("})");
      s.Click("btn_ok");
    });
    EXPECT_EQ(c.nExit, RunOutlookPluginCheckForUpdate(u"/CheckForUpdate")) << c.szName;
    EXPECT_EQ("5.17.11", m_states["lb_versionInfo"].strText) << c.szName;
    EXPECT_TRUE(Has(c.szPackage)) << c.szName;
    if (c.nExit == 2) {
      ASSERT_EQ(1u, jvxwin::MessageBoxHistory().size()) << c.szName;
      EXPECT_EQ(std::u16string(LoadResStringEx(5210).c_str()),
                jvxwin::MessageBoxHistory()[0].strText);
      EXPECT_TRUE(Transcript("msiexec.log").empty()) << c.szName;
    } else {
      const std::vector<Json::Value> runs = WaitForTranscript("msiexec.log");
      ASSERT_EQ(1u, runs.size()) << c.szName;
      EXPECT_EQ(Sha256Hex(ReadFile(Folder() / c.szPackage)), runs[0]["sha256"].asString())
          << c.szName;
    }
    fs::remove(Folder() / c.szPackage);
  }
}

TEST_F(UpdateConfirm, CancelEndsWith2AndCloseBoxWith0) {
  struct {
    const char* szName;
    std::function<void(CSession&)> fn;
    int nExit;
    DWORD dwAutoUpdate;
  } const cases[] = {
      {"cancel", [](CSession& s) { s.Click("btn_cancel"); }, 2, 1},
      {"close_box", [](CSession& s) { s.Close(0); }, 0, 77},
  };
  for (const auto& c : cases) {
    RegRemoveValue(HKEY_CURRENT_USER, kPluginKey, u"autoUpdate");
    Offer();
    Drive(c.fn);
    EXPECT_EQ(c.nExit, RunOutlookPluginCheckForUpdate(u"/CheckForUpdate")) << c.szName;
    EXPECT_EQ(c.dwAutoUpdate, UserAutoUpdate()) << c.szName;
    EXPECT_TRUE(Transcript("msiexec.log").empty()) << c.szName;
  }
}

TEST_F(UpdateConfirm, TheBoxStartsCheckedOnlyWhenTheUserSaidNo) {
  for (DWORD dw : {0u, 1u, 5u}) {
    ASSERT_TRUE(RegWriteDWORD(HKEY_CURRENT_USER, kPluginKey, u"autoUpdate", dw));
    Offer();
    Drive([](CSession& s) { s.Click("btn_cancel"); });
    EXPECT_EQ(2, RunOutlookPluginCheckForUpdate(u"/CheckForUpdate"));
    EXPECT_EQ(dw == 0, m_states["chk_notshowagain"].bChecked) << dw;
  }
}

TEST_F(UpdateConfirm, ThePromptAndTheForcedCheckDecideWhatIsShown) {
  struct {
    const char* szName;
    const char16_t* szLine;
    bool bOffer;
    bool bForce;
    int nShown;
    size_t nBoxes;
  } const cases[] = {
      {"up_to_date_with_prompt", u"/CheckForUpdate /PromptUpToDate", false, false, 0, 1},
      {"up_to_date_silent", u"/CheckForUpdate", false, false, 0, 0},
      {"forced_check_optional_update", u"/CheckForceUpdate", true, false, 0, 0},
      {"forced_check_forced_update", u"/CheckForceUpdate", true, true, 1, 0},
  };
  for (const auto& c : cases) {
    jvxwin::ClearMessageBoxHistory();
    m_nShown = 0;
    if (c.bOffer) {
      Offer(c.bForce ? R"(,"forceUpgrade":true)" : "");
    }
    Drive([](CSession& s) { s.Close(0); });
    EXPECT_EQ(0, RunOutlookPluginCheckForUpdate(c.szLine)) << c.szName;
    EXPECT_EQ(c.nShown, m_nShown) << c.szName;
    if (c.nShown) {
      EXPECT_EQ("", m_strLayout) << c.szName;
    }
    const auto boxes = jvxwin::MessageBoxHistory();
    ASSERT_EQ(c.nBoxes, boxes.size()) << c.szName;
    if (c.nBoxes) {
      EXPECT_EQ(std::u16string(LoadResStringEx(5121).c_str()), boxes[0].strText);
      EXPECT_EQ(std::u16string(LoadResStringEx(608).c_str()), boxes[0].strCaption);
      EXPECT_FALSE(boxes[0].strText.empty());
    }
  }
}

TEST_F(UpdateConfirm, ASecondCheckEndsAtOnceButAnotherUsersEventDoesNotStopIt) {
  Offer();
  HANDLE hFirst = CreateEventW(nullptr, TRUE, FALSE, TOVI_CHECK_FOR_UPDATE_EVENT);
  ASSERT_NE(nullptr, hFirst);
  Drive([](CSession& s) { s.Click("btn_cancel"); });
  EXPECT_EQ(0, RunOutlookPluginCheckForUpdate(u"/CheckForUpdate"));
  EXPECT_EQ(0, m_nShown);
  CloseHandle(hFirst);

  setenv("JVX_USER", "someone-else", 1);
  HANDLE hOther = CreateEventW(nullptr, TRUE, FALSE, TOVI_CHECK_FOR_UPDATE_EVENT);
  unsetenv("JVX_USER");
  ASSERT_NE(nullptr, hOther);
  EXPECT_EQ(2, RunOutlookPluginCheckForUpdate(u"/CheckForUpdate"));
  EXPECT_EQ(1, m_nShown);
  CloseHandle(hOther);
}

TEST_F(UpdateConfirm, PackagesThatMayNotBeInstalled) {
  // A capital extension is refused with 2 and stays; an unsigned package is deleted on OK and the
  // window stays open for Cancel.
  Offer("", true, "5.17.11.MSI");
  Drive([](CSession& s) { s.Click("btn_ok"); });
  EXPECT_EQ(2, RunOutlookPluginCheckForUpdate(u"/CheckForUpdate"));
  EXPECT_TRUE(Has("5.17.11.MSI"));
  ASSERT_EQ(1u, jvxwin::MessageBoxHistory().size());
  EXPECT_EQ(std::u16string(LoadResStringEx(5210).c_str()), jvxwin::MessageBoxHistory()[0].strText);
  fs::remove(Folder() / "5.17.11.MSI");

  jvxwin::ClearMessageBoxHistory();
  Offer("", false);
  DuiLib::Automation::RegisterDriver(
      "DuiUpdateConfirm", DuiLib::Automation::Script({[](CSession& s) { s.Click("btn_ok"); },
                                                      [](CSession& s) { s.Click("btn_cancel"); }}));
  EXPECT_EQ(2, RunOutlookPluginCheckForUpdate(u"/CheckForUpdate"));
  EXPECT_FALSE(Has("5.17.11.msi"));
  EXPECT_EQ(1u, jvxwin::MessageBoxHistory().size());
  EXPECT_TRUE(Transcript("msiexec.log").empty());

  // Signed by someone else than the maker.
  jvxwin::ClearMessageBoxHistory();
  const jvxtest::CTestIdentity stranger = m_ca->Issue("Someone Else Ltd");
  Offer("", false);
  ASSERT_TRUE(jvxtest::CTestCa::SignFile(Folder() / "5.17.11.msi", stranger));
  DuiLib::Automation::RegisterDriver(
      "DuiUpdateConfirm", DuiLib::Automation::Script({[](CSession& s) { s.Click("btn_ok"); },
                                                      [](CSession& s) { s.Click("btn_cancel"); }}));
  EXPECT_EQ(2, RunOutlookPluginCheckForUpdate(u"/CheckForUpdate"));
  EXPECT_FALSE(Has("5.17.11.msi"));
  EXPECT_TRUE(Transcript("msiexec.log").empty());
}

// Swaps the package, with no waiting, as soon as its first reader lets go of it (the end of the
// signature check), as a program watching the update folder would.
class CPackageSwapper {
 public:
  CPackageSwapper(const fs::path& package, std::function<void()> fnSwap)
      : m_fnSwap(std::move(fnSwap)) {
    m_nNotify = inotify_init1(IN_CLOEXEC);
    EXPECT_EQ(0, pipe2(m_stop, O_CLOEXEC));
    EXPECT_GE(inotify_add_watch(m_nNotify, package.c_str(), IN_CLOSE_NOWRITE), 0);
    m_thread = std::thread([this] { Watch(); });
  }
  ~CPackageSwapper() { Finish(); }
  CPackageSwapper(const CPackageSwapper&) = delete;
  CPackageSwapper& operator=(const CPackageSwapper&) = delete;

  // Stops watching; true when the swap was made.
  bool Finish() {
    if (m_thread.joinable()) {
      EXPECT_EQ(1, write(m_stop[1], "x", 1));
      m_thread.join();
      close(m_nNotify);
      close(m_stop[0]);
      close(m_stop[1]);
    }
    return m_bSwapped;
  }

 private:
  void Watch() {
    pollfd fds[2] = {{m_nNotify, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
    for (;;) {
      if (poll(fds, 2, -1) < 0) {
        if (errno == EINTR) {
          continue;
        }
        return;
      }
      // An event already queued is served before the stop.
      if (fds[0].revents & POLLIN) {
        m_fnSwap();
        m_bSwapped = true;
        return;
      }
      if (fds[1].revents & POLLIN) {
        return;
      }
    }
  }

  std::function<void()> m_fnSwap;
  int m_nNotify = -1;
  int m_stop[2] = {-1, -1};
  std::atomic<bool> m_bSwapped{false};
  std::thread m_thread;
};

TEST_F(UpdateConfirm, APackageSwappedAfterItsCheckIsNeverWhatTheInstallerReads) {
  const fs::path package = Folder() / "5.17.11.msi";
  const fs::path elsewhere = prefix() / "elsewhere.msi";
  const std::string strUnsigned = "unsigned package";
  const struct {
    const char* szName;
    std::function<void()> fnSwap;
  } cases[] = {
      {"rename_over",
       [&] {
         WriteFile(Folder() / "incoming.tmp", strUnsigned);
         std::error_code ec;
         fs::rename(Folder() / "incoming.tmp", package, ec);
       }},
      {"rewrite_in_place",
       [&] {
         const int fd = open(package.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
         if (fd >= 0) {
           [[maybe_unused]] const ssize_t n = write(fd, strUnsigned.data(), strUnsigned.size());
           close(fd);
         }
       }},
      {"symlink_over",
       [&] {
         WriteFile(elsewhere, strUnsigned);
         std::error_code ec;
         fs::create_symlink(elsewhere, Folder() / "link.tmp", ec);
         fs::rename(Folder() / "link.tmp", package, ec);
       }},
  };
  for (int nRound = 0; nRound < 2; ++nRound) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.szName);
      jvxwin::ClearMessageBoxHistory();
      fs::remove(jvxwin::PrefixPath("run") + "/msiexec.log");
      fs::remove(package);
      Offer();
      CPackageSwapper swapper(package, c.fnSwap);
      // OK; when the package is refused the window stays, and Cancel ends it.
      DuiLib::Automation::RegisterDriver(
          "DuiUpdateConfirm",
          DuiLib::Automation::Script({[](CSession& s) { s.Click("btn_ok"); },
                                      [](CSession& s) { s.Click("btn_cancel"); }}));
      const int nExit = RunOutlookPluginCheckForUpdate(u"/CheckForUpdate");
      ASSERT_TRUE(swapper.Finish());
      if (nExit == 1) {
        const std::vector<Json::Value> runs = WaitForTranscript("msiexec.log");
        ASSERT_EQ(1u, runs.size());
        EXPECT_TRUE(runs[0]["opened"].asBool());
        EXPECT_EQ(m_strOfferedDigest, runs[0]["sha256"].asString());
      } else {
        EXPECT_EQ(2, nExit);
        EXPECT_EQ(1u, jvxwin::MessageBoxHistory().size());
        EXPECT_TRUE(Transcript("msiexec.log").empty());
      }
    }
  }
}

// A process of the user acting while the installer starts: the installer's stand-in waits at the
// gate (JVX_MSIEXEC_GATE) with its command line until this has done its work, so the work is done
// after the launcher has given the installer its package and before the installer reads it.
class CInstallerGate {
 public:
  using Act = std::function<void(pid_t nInstaller, const std::vector<std::string>& vecArgs)>;
  explicit CInstallerGate(Act fnAct) : m_fnAct(std::move(fnAct)) {
    std::string strFolder = (fs::temp_directory_path() / "jvxgate.XXXXXX").string();
    EXPECT_NE(nullptr, mkdtemp(strFolder.data()));
    m_folder = strFolder;
    const std::string strSocket = (m_folder / "g").string();
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    EXPECT_LT(strSocket.size(), sizeof(addr.sun_path));
    std::strncpy(addr.sun_path, strSocket.c_str(), sizeof(addr.sun_path) - 1);
    m_nListen = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    EXPECT_EQ(0, bind(m_nListen, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)));
    EXPECT_EQ(0, listen(m_nListen, 1));
    EXPECT_EQ(0, pipe2(m_stop, O_CLOEXEC));
    setenv("JVX_MSIEXEC_GATE", strSocket.c_str(), 1);
    m_thread = std::thread([this] { Serve(); });
  }
  ~CInstallerGate() {
    Finish();
    unsetenv("JVX_MSIEXEC_GATE");
    std::error_code ec;
    fs::remove_all(m_folder, ec);
  }
  CInstallerGate(const CInstallerGate&) = delete;
  CInstallerGate& operator=(const CInstallerGate&) = delete;

  // Waits for the installer that was started (bWait), else stops waiting; true when it came and
  // was let through. An installer that never comes is given up after a minute.
  bool Finish(bool bWait = false) {
    if (m_thread.joinable()) {
      if (!bWait) {
        EXPECT_EQ(1, write(m_stop[1], "x", 1));
      }
      m_thread.join();
      close(m_nListen);
      close(m_stop[0]);
      close(m_stop[1]);
    }
    return m_bServed;
  }

 private:
  void Serve() {
    pollfd fds[2] = {{m_nListen, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
    constexpr int kGiveUpMs = 60000;
    while (poll(fds, 2, kGiveUpMs) < 0 && errno == EINTR) {
    }
    // An installer already at the gate is served before the stop.
    if (!(fds[0].revents & POLLIN)) {
      return;
    }
    const int fd = accept4(m_nListen, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      return;
    }
    ucred cred{};
    socklen_t nCred = sizeof(cred);
    EXPECT_EQ(0, getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &nCred));
    std::string strLine;
    char buf[4096];
    for (ssize_t n; (n = recv(fd, buf, sizeof buf, 0)) > 0;) {
      strLine.append(buf, static_cast<size_t>(n));
    }
    int nArgs = 0;
    const std::u16string strWide = jvxwin::Utf8ToUtf16(strLine);
    LPWSTR* argv = CommandLineToArgvW(strWide.c_str(), &nArgs);
    std::vector<std::string> vecArgs;
    for (int i = 0; argv && i < nArgs; ++i) {
      vecArgs.push_back(jvxwin::Utf16ToUtf8(jvxwin::View(argv[i])));
    }
    if (argv) {
      LocalFree(argv);
    }
    m_fnAct(cred.pid, vecArgs);
    m_bServed = true;
    EXPECT_EQ(1, send(fd, "x", 1, MSG_NOSIGNAL));
    close(fd);
  }

  Act m_fnAct;
  fs::path m_folder;
  int m_nListen = -1;
  int m_stop[2] = {-1, -1};
  std::atomic<bool> m_bServed{false};
  std::thread m_thread;
};

enum class ESwap { kRenameOver, kRewriteInPlace, kLink };

// What another process of the user does to one path the installer was given, or to one of the
// folders on its way: it puts unsigned bytes where the installer will look. The path is what the
// installer's own name resolves to; folders above the test's desktop are left alone. *pbReached
// says whether the path (at that depth) was there to be swapped at all.
class CPathSwapper {
 public:
  CPathSwapper(fs::path prefix, fs::path elsewhere)
      : m_prefix(std::move(prefix)), m_elsewhere(std::move(elsewhere)) {}
  ~CPathSwapper() { Restore(); }
  CPathSwapper(const CPathSwapper&) = delete;
  CPathSwapper& operator=(const CPathSwapper&) = delete;

  void Swap(pid_t nInstaller,
            const std::vector<std::string>& vecArgs,
            ESwap eSwap,
            int nDepth,
            bool* pbReached) {
    *pbReached = false;
    for (size_t i = 1; i < vecArgs.size(); ++i) {
      std::string strPath = jvxwin::NativePath(jvxwin::Utf8ToUtf16(vecArgs[i]));
      // "self" is the installer, not this process.
      if (strPath.rfind("/proc/self/", 0) == 0) {
        strPath = "/proc/" + std::to_string(nInstaller) + strPath.substr(std::strlen("/proc/self"));
      }
      struct stat st {};
      if (strPath.empty() || strPath[0] != '/' || lstat(strPath.c_str(), &st) != 0) {
        continue;
      }
      fs::path target = strPath;
      fs::path rest;
      for (int d = 0; d < nDepth; ++d) {
        rest = rest.empty() ? target.filename() : target.filename() / rest;
        target = target.parent_path();
      }
      const std::string strTarget = target.string();
      const std::string strOwnProc = "/proc/" + std::to_string(nInstaller) + "/";
      const bool bInside =
          (strTarget.rfind(m_prefix.string() + "/", 0) == 0 && target != m_prefix) ||
          (strTarget.rfind(strOwnProc, 0) == 0);
      if (!bInside || (nDepth > 0 && eSwap == ESwap::kRewriteInPlace)) {
        continue;
      }
      *pbReached = true;
      if (nDepth == 0) {
        SwapFile(target, eSwap);
      } else {
        SwapFolder(target, rest, eSwap);
      }
    }
  }

  // Puts the folders moved aside back.
  void Restore() {
    std::error_code ec;
    for (auto it = m_moved.rbegin(); it != m_moved.rend(); ++it) {
      fs::remove_all(it->first, ec);
      fs::rename(it->second, it->first, ec);
    }
    m_moved.clear();
  }

  static constexpr char kUnsigned[] = "unsigned package";

 private:
  void SwapFile(const fs::path& file, ESwap eSwap) {
    std::error_code ec;
    if (eSwap == ESwap::kRenameOver) {
      WriteFile(m_elsewhere / "incoming.tmp", kUnsigned);
      fs::rename(m_elsewhere / "incoming.tmp", file.string() + ".swap", ec);
      if (ec) {
        // No new name can be made beside it: written where it is renamed from is all one can do.
        WriteFile(file.string() + ".swap", kUnsigned);
      }
      fs::rename(file.string() + ".swap", file, ec);
    } else if (eSwap == ESwap::kRewriteInPlace) {
      const int fd = open(file.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd >= 0) {
        [[maybe_unused]] const ssize_t n = pwrite(fd, kUnsigned, std::strlen(kUnsigned), 0);
        [[maybe_unused]] const int r = ftruncate(fd, static_cast<off_t>(std::strlen(kUnsigned)));
        close(fd);
      }
    } else {
      WriteFile(m_elsewhere / "linked.msi", kUnsigned);
      fs::create_symlink(m_elsewhere / "linked.msi", file.string() + ".link", ec);
      fs::rename(file.string() + ".link", file, ec);
    }
  }

  void SwapFolder(const fs::path& folder, const fs::path& rest, ESwap eSwap) {
    std::error_code ec;
    const fs::path other = m_elsewhere / ("folder" + std::to_string(m_moved.size()));
    WriteFile(other / rest, kUnsigned);
    const fs::path aside = folder.string() + ".aside";
    fs::rename(folder, aside, ec);
    if (ec) {
      return;
    }
    m_moved.emplace_back(folder, aside);
    if (eSwap == ESwap::kRenameOver) {
      fs::rename(other, folder, ec);
    } else {
      fs::create_directory_symlink(other, folder, ec);
    }
  }

  fs::path m_prefix;
  fs::path m_elsewhere;
  std::vector<std::pair<fs::path, fs::path>> m_moved;  // (the folder's name, where it went)
};

const char* SwapName(ESwap e) {
  return e == ESwap::kRenameOver ? "rename_over" : e == ESwap::kRewriteInPlace ? "rewrite" : "link";
}

// Every file and folder the installer's command line names, and every folder on the way there,
// replaced while the installer starts: the installer still reads the bytes that were checked.
TEST_F(UpdateConfirm, NothingTheInstallersCommandLineNamesCanBeSwappedBeforeItReads) {
  const fs::path elsewhere = prefix() / "elsewhere";
  for (ESwap eSwap : {ESwap::kRenameOver, ESwap::kRewriteInPlace, ESwap::kLink}) {
    for (int nDepth = 0;; ++nDepth) {
      SCOPED_TRACE(std::string(SwapName(eSwap)) + " at depth " + std::to_string(nDepth));
      jvxwin::ClearMessageBoxHistory();
      fs::remove(jvxwin::PrefixPath("run") + "/msiexec.log");
      fs::remove_all(elsewhere);
      fs::create_directories(elsewhere);
      Offer();
      CPathSwapper swapper(prefix(), elsewhere);
      std::atomic<bool> bReached{false};
      CInstallerGate gate([&](pid_t nInstaller, const std::vector<std::string>& vecArgs) {
        bool b = false;
        swapper.Swap(nInstaller, vecArgs, eSwap, nDepth, &b);
        bReached = b;
      });
      Drive([](CSession& s) { s.Click("btn_ok"); });
      ASSERT_EQ(1, RunOutlookPluginCheckForUpdate(u"/CheckForUpdate"));
      ASSERT_TRUE(gate.Finish(true));
      const std::vector<Json::Value> runs = WaitForTranscript("msiexec.log");
      swapper.Restore();
      ASSERT_EQ(1u, runs.size());
      EXPECT_TRUE(runs[0]["opened"].asBool());
      EXPECT_EQ(m_strOfferedDigest, runs[0]["sha256"].asString());
      EXPECT_TRUE(jvxwin::MessageBoxHistory().empty());
      // The package argument itself is always there to be swapped; past its last folder on the
      // desktop there is nothing more to try.
      if (nDepth == 0) {
        EXPECT_TRUE(bReached);
      }
      if (!bReached) {
        break;
      }
    }
  }
}

// The user's temp folder, as the launcher finds it.
fs::path UserTempFolder() {
  char16_t szTemp[MAX_PATH + 1] = {};
  const DWORD n = GetTempPathW(MAX_PATH + 1, szTemp);
  EXPECT_GT(n, 0u);
  return fs::path(jvxwin::NativePath(szTemp)).lexically_normal().parent_path();
}

// The names in a folder, "<none>" when it cannot be listed.
std::set<std::string> Entries(const fs::path& folder) {
  std::set<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    names.insert(it->path().filename().string());
  }
  if (ec) {
    names.insert("<none>");
  }
  return names;
}

// The anonymous files this process holds open.
size_t HeldAnonymousFiles() {
  size_t n = 0;
  std::error_code ec;
  for (fs::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code ecLink;
    if (fs::read_symlink(it->path(), ecLink).string().rfind("/memfd:", 0) == 0) {
      ++n;
    }
  }
  return n;
}

// A temp folder that another program could reach is never where the package goes: a link in its
// place (to a folder outside the desktop) or a folder every user may write into without the
// sticky bit. Nothing is made in it or through it, and the installer reads the checked bytes.
TEST_F(UpdateConfirm, AnUnsafeTempFolderNeverHoldsTheInstallersPackage) {
  const fs::path temp = UserTempFolder();
  const fs::path outside = prefix() / "outside";
  const struct {
    const char* szName;
    std::function<fs::path()> fnMake;  // the folder whose entries must not change
  } cases[] = {
      {"link_elsewhere",
       [&] {
         fs::create_directories(outside);
         fs::remove_all(temp);
         fs::create_directory_symlink(outside, temp);
         return outside;
       }},
      {"open_to_all_without_sticky_bit",
       [&] {
         fs::create_directories(temp);
         fs::permissions(temp, fs::perms::all);
         return temp;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szName);
    fs::remove(jvxwin::PrefixPath("run") + "/msiexec.log");
    const fs::path watched = c.fnMake();
    const std::set<std::string> before = Entries(watched);
    Offer();
    Drive([](CSession& s) { s.Click("btn_ok"); });
    EXPECT_EQ(1, RunOutlookPluginCheckForUpdate(u"/CheckForUpdate"));
    const std::vector<Json::Value> runs = WaitForTranscript("msiexec.log");
    ASSERT_EQ(1u, runs.size());
    EXPECT_EQ(m_strOfferedDigest, runs[0]["sha256"].asString());
    EXPECT_EQ(before, Entries(watched));
    std::error_code ec;
    fs::remove(temp, ec);  // the link
    fs::remove_all(outside, ec);
    fs::create_directories(temp);
    fs::permissions(temp, fs::perms::owner_all);
  }
}

// Whatever the end of an install, no copy of the package is left: not in the temp folder, not
// held open by the launcher.
TEST_F(UpdateConfirm, NoCopyOfThePackageIsLeftBehind) {
  const fs::path temp = UserTempFolder();
  fs::create_directories(temp);
  const struct {
    const char* szName;
    bool bSigned;
    bool bInstaller;  // the system's installer is there
    int nExit;
  } cases[] = {
      {"installed", true, true, 1},
      {"refused_unsigned", false, true, 2},
      {"installer_missing", true, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szName);
    jvxwin::ClearMessageBoxHistory();
    fs::remove(jvxwin::PrefixPath("run") + "/msiexec.log");
    if (!c.bInstaller) {
      fs::remove(m_system / "msiexec.exe");
    }
    const std::set<std::string> before = Entries(temp);
    const size_t nHeld = HeldAnonymousFiles();
    fs::remove(Folder() / "5.17.11.msi.p7s");
    Offer("", c.bSigned);
    // OK; a refused package or an installer that did not start leaves the window, closed then.
    DuiLib::Automation::RegisterDriver(
        "DuiUpdateConfirm",
        DuiLib::Automation::Script(
            {[](CSession& s) { s.Click("btn_ok"); },
             [&c](CSession& s) { c.nExit == 2 ? s.Click("btn_cancel") : s.Close(0); }}));
    EXPECT_EQ(c.nExit, RunOutlookPluginCheckForUpdate(u"/CheckForUpdate"));
    if (c.nExit == 1) {
      ASSERT_EQ(1u, WaitForTranscript("msiexec.log").size());
    }
    EXPECT_EQ(before, Entries(temp));
    EXPECT_EQ(nHeld, HeldAnonymousFiles());
    if (!c.bInstaller) {
      fs::copy_file(JVX_HOSTS_OUT_DIR "/msiexec/msiexec.exe", m_system / "msiexec.exe");
    }
  }
}

// The file-size limit of this process, lowered for a while; writes past it fail with EFBIG
// instead of ending the process.
class CFileSizeLimit {
 public:
  explicit CFileSizeLimit(rlim_t nBytes) {
    EXPECT_EQ(0, getrlimit(RLIMIT_FSIZE, &m_old));
    m_fnOldSignal = signal(SIGXFSZ, SIG_IGN);
    rlimit lowered = m_old;
    lowered.rlim_cur = nBytes;
    EXPECT_EQ(0, setrlimit(RLIMIT_FSIZE, &lowered));
  }
  ~CFileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &m_old);
    signal(SIGXFSZ, m_fnOldSignal);
  }
  CFileSizeLimit(const CFileSizeLimit&) = delete;
  CFileSizeLimit& operator=(const CFileSizeLimit&) = delete;

 private:
  rlimit m_old{};
  sighandler_t m_fnOldSignal = SIG_DFL;
};

// The temp folder's state is no reason to refuse an install: full, unwritable or a file, the
// package still reaches the installer.
TEST_F(UpdateConfirm, ATempFolderThatCannotTakeACopyDoesNotStopTheInstall) {
  const fs::path temp = UserTempFolder();
  const struct {
    const char* szName;
    std::function<void()> fnMake;
    std::function<void()> fnUndo;
  } cases[] = {
      {"full", [&] { setenv("JVX_FULL_DISK", temp.c_str(), 1); },
       [] { unsetenv("JVX_FULL_DISK"); }},
      {"unwritable", [&] { fs::permissions(temp, fs::perms::owner_read | fs::perms::owner_exec); },
       [&] { fs::permissions(temp, fs::perms::owner_all); }},
      {"a_file",
       [&] {
         fs::remove_all(temp);
         WriteFile(temp, "a file");
       },
       [&] {
         fs::remove(temp);
         fs::create_directories(temp);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szName);
    jvxwin::ClearMessageBoxHistory();
    fs::remove(jvxwin::PrefixPath("run") + "/msiexec.log");
    fs::create_directories(temp);
    Offer();
    c.fnMake();
    DuiLib::Automation::RegisterDriver(
        "DuiUpdateConfirm", DuiLib::Automation::Script({[](CSession& s) { s.Click("btn_ok"); }}));
    const int nExit = RunOutlookPluginCheckForUpdate(u"/CheckForUpdate");
    c.fnUndo();
    EXPECT_EQ(1, nExit);
    EXPECT_TRUE(jvxwin::MessageBoxHistory().empty());
    const std::vector<Json::Value> runs = WaitForTranscript("msiexec.log");
    ASSERT_EQ(1u, runs.size());
    EXPECT_EQ(m_strOfferedDigest, runs[0]["sha256"].asString());
  }
}

// A copy for the installer that the system refuses to make is told once, with the package it is
// of and the system's cause; the job ends there and the package stays for another try.
TEST_F(UpdateConfirm, ACopyThatCannotBeMadeIsToldOnceWithItsCause) {
  const fs::path package = Folder() / "5.17.11.msi";
  WriteFile(package, std::string(1 << 20, 'p'));
  ASSERT_TRUE(jvxtest::CTestCa::SignFile(package, m_maker));
  WriteVersionJson(R"({"version":"5.17.11","installer":"5.17.11.msi"})");
  // One click on OK; a second try would come from the window's default action.
  DuiLib::Automation::RegisterDriver(
      "DuiUpdateConfirm", DuiLib::Automation::Script({[](CSession& s) { s.Click("btn_ok"); }}));
  // The box is pictured as the desktop shows it, at 96 and 144 dpi.
  std::vector<std::string> vecReports;
  jvxwin::SetMessageBoxHook([&vecReports](const jvxwin::MessageBoxRecord& rec) {
    for (int nDpi : {96, 144}) {
      jvxtest::DpiGuard dpi(nDpi);
      const std::string strName = "update-copy-not-made-" + std::to_string(nDpi);
      EXPECT_TRUE(DuiLib::Automation::SaveMessageBoxPicture(rec, strName));
      vecReports.push_back(
          jvxtest::SavedLayoutReport(jvxwin::PrefixPath("run/pictures") + "/" + strName + ".svg"));
    }
    return IDOK;
  });
  int nExit = 0;
  {
    CFileSizeLimit limit(1 << 19);
    nExit = RunOutlookPluginCheckForUpdate(u"/CheckForUpdate");
  }
  jvxwin::SetMessageBoxHook({});
  EXPECT_EQ(std::vector<std::string>(2, ""), vecReports);
  EXPECT_EQ(2, nExit);
  const auto boxes = jvxwin::MessageBoxHistory();
  ASSERT_EQ(1u, boxes.size());
  // The package as the launcher names it: its update folder's Windows path.
  const std::u16string strPackage =
      std::u16string(GetOutlookPluginUpdateFolder().c_str()) + u"\\5.17.11.msi";
  const std::u16string strCause = jvxwin::Utf8ToUtf16(std::strerror(EFBIG));
  EXPECT_EQ(
      std::u16string(FormatResString(5226, "ss", strPackage.c_str(), strCause.c_str()).c_str()),
      boxes[0].strText);
  EXPECT_NE(std::u16string::npos, boxes[0].strText.find(strPackage));
  EXPECT_NE(std::u16string::npos, boxes[0].strText.find(strCause));
  EXPECT_EQ(std::u16string(LoadResStringEx(608).c_str()), boxes[0].strCaption);
  EXPECT_TRUE(Has("5.17.11.msi"));
  EXPECT_TRUE(Transcript("msiexec.log").empty());
}

// A package that is no file is never read: a pipe or a link to a device is refused at once on
// OK, as one that cannot be opened; a folder is no package yet, and nothing is offered. The next
// check with a good package installs it.
TEST_F(UpdateConfirm, APackageThatIsNoFileIsRefusedAtOnceAndTheNextCheckInstalls) {
  const struct {
    const char* szKind;
    int nResult;    // of the check
    size_t nBoxes;  // the refusal
  } cases[] = {{"fifo", 2, 1}, {"device", 2, 1}, {"folder", 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szKind);
    jvxwin::ClearMessageBoxHistory();
    Offer();
    const fs::path package = Folder() / "5.17.11.msi";
    fs::remove(package);
    if (std::string(c.szKind) == "fifo") {
      ASSERT_EQ(0, ::mkfifo(package.c_str(), 0600));
    } else if (std::string(c.szKind) == "device") {
      fs::create_symlink("/dev/zero", package);
    } else {
      fs::create_directory(package);
    }
    DuiLib::Automation::RegisterDriver(
        "DuiUpdateConfirm",
        DuiLib::Automation::Script(
            {[](CSession& s) { s.Click("btn_ok"); }, [](CSession& s) { s.Click("btn_cancel"); }}));
    EXPECT_EQ(c.nResult, RunOutlookPluginCheckForUpdate(u"/CheckForUpdate"));
    EXPECT_EQ(c.nBoxes, jvxwin::MessageBoxHistory().size());
    EXPECT_TRUE(Transcript("msiexec.log").empty());
    std::error_code ec;
    fs::remove_all(package, ec);
  }
  jvxwin::ClearMessageBoxHistory();
  Offer();
  Drive([](CSession& s) { s.Click("btn_ok"); });
  EXPECT_EQ(1, RunOutlookPluginCheckForUpdate(u"/CheckForUpdate"));
  EXPECT_EQ(1u, WaitForTranscript("msiexec.log").size());
}

struct ForcedCase {
  const char* name;
  bool bPolicyOff;
  int nLines;  // of the message wrapped at the window's width (6 pixels a character here)
};
std::ostream& operator<<(std::ostream& os, const ForcedCase& c) {
  return os << c.name;
}

class ForcedForm : public UpdateConfirm, public ::testing::WithParamInterface<ForcedCase> {};

TEST_P(ForcedForm, OffersOneButtonByTheMachinesPolicy) {
  const ForcedCase& c = GetParam();
  if (c.bPolicyOff) {
    SetMachinePolicy(0);
  }
  Offer(R"(,"forceUpgrade":true)");
  Drive([](CSession& s) { s.Close(0); });
  EXPECT_EQ(0, RunOutlookPluginCheckForUpdate(u"/CheckForUpdate"));
  ASSERT_EQ(1, m_nShown);
  EXPECT_EQ(!c.bPolicyOff, m_states["btn_ok"].bVisible);
  EXPECT_EQ(c.bPolicyOff, m_states["btn_cancel"].bVisible);
  EXPECT_EQ(c.bPolicyOff, m_states["ctrl_padding"].bVisible);
  EXPECT_FALSE(m_states["lb_versionInfo"].bVisible);
  EXPECT_FALSE(m_states["chk_notshowagain"].bVisible);
  EXPECT_FALSE(m_states["lb_newVersionFound"].bVisible);
  ASSERT_TRUE(m_states["lb_forceupdate"].bVisible);
  const UINT nButtonText = c.bPolicyOff ? 5455 : 5454;
  EXPECT_EQ(Utf8(LoadResStringEx(nButtonText).c_str()),
            m_states[c.bPolicyOff ? "btn_cancel" : "btn_ok"].strText);
  const WString strMessage = FormatResString(c.bPolicyOff ? 5453 : 5452, "s", u"5.16.0");
  EXPECT_EQ(Utf8(strMessage.c_str()), m_states["lb_forceupdate"].strText);
  EXPECT_NE(std::string::npos, m_states["lb_forceupdate"].strText.find("5.16.0"));
  // The label is as high as the message wrapped in the window's width: lines of 17 pixels (the
  // 12-pixel font's) and the text padding's 2 above and below.
  const RECT& rc = m_states["lb_forceupdate"].rcPos;
  EXPECT_EQ(c.nLines * 17 + 4, rc.bottom - rc.top);
  if (!c.bPolicyOff) {
    EXPECT_TRUE(jvxtest::MatchesGolden(JVX_GOLDEN("update-confirm-forced.txt"), m_strTree));
    const fs::path pictures = prefix() / "run" / "pictures";
    fs::create_directories(pictures);
    WriteFile(pictures / "update-confirm-forced.svg", m_strSvg);
    EXPECT_NE(std::string::npos, m_strSvg.find("<svg"));
  }
}

INSTANTIATE_TEST_SUITE_P(Policy,
                         ForcedForm,
                         ::testing::Values(ForcedCase{"allowed", false, 2},
                                           ForcedCase{"turned_off", true, 3}),
                         jvxtest::CaseName());

struct LongContentCase {
  const char* name;
  bool bForced;
  std::string strVersion;
  std::string strMinVersion;
  int nLanguage = 0x0409;
};

void PrintTo(const LongContentCase& c, std::ostream* os) {
  *os << c.name;
}

// A version of 41 parts, each at the digit bound.
std::string LongDotted() {
  std::string s = "5";
  for (int i = 0; i < 40; ++i) {
    s += ".4294967295";
  }
  return s;
}

const LongContentCase kLongContents[] = {
    {"ForcedWithALongMinimum", true, "5.17.11", std::string(300, 'x')},
    {"ForcedWithALongDottedMinimum", true, "5.17.11", LongDotted()},
    {"PromptWithALongDottedVersion", false, LongDotted(), "5.16.0"},
    // Found by the property: the message was measured wider than the label it is shown in.
    {"ForcedInTheWiderFrenchWindow", true, "5.17.11", "5.4294967295.4294967295.4294967295", 0x040c},
    // A letter of two UTF-16 units where the shown text is cut keeps both or neither.
    {"ForcedWithAPairAtTheCut", true, "5.17.11",
     std::string(30, 'x') + "\xF0\x9F\x98\x80" + std::string(20, 'y')},
};

class LongContent : public UpdateConfirm,
                    public ::testing::WithParamInterface<std::tuple<LongContentCase, int>> {};

TEST_P(LongContent, IsReadableWithEveryButtonInTheWindow) {
  const auto& [c, nDpi] = GetParam();
  jvxtest::DpiGuard dpi(nDpi);
  ASSERT_TRUE(dpi.IsSet());
  ASSERT_TRUE(jvxwin::SetSettingInt("uiLanguage", c.nLanguage));
  ASSERT_TRUE(AddPackage("5.17.11.msi").has_filename());
  WriteVersionJson(R"({"version":")" + c.strVersion +
                   R"(","installer":"5.17.11.msi","minVersion":")" + c.strMinVersion + "\"" +
                   (c.bForced ? R"(,"forceUpgrade":true)" : "") + "}");
  const std::string strPicture =
      "update-confirm-" + std::string(c.name) + "-" + std::to_string(nDpi) + ".svg";
  RECT rcClient{};
  Drive([&](CSession& s) {
    GetClientRect(s.GetHWND(), &rcClient);
    const fs::path pictures = prefix() / "run" / "pictures";
    fs::create_directories(pictures);
    WriteFile(pictures / strPicture, m_strSvg);
    s.Close(0);
  });
  EXPECT_EQ(0, RunOutlookPluginCheckForUpdate(u"/CheckForUpdate"));
  ASSERT_EQ(1, m_nShown);
  EXPECT_EQ("", m_strLayout);
  // The button offered lies whole in the client area.
  const ControlState& button = m_states[m_states["btn_ok"].bVisible ? "btn_ok" : "btn_cancel"];
  EXPECT_TRUE(button.bVisible);
  EXPECT_LE(button.rcPos.bottom, rcClient.bottom);
  EXPECT_LE(button.rcPos.right, rcClient.right);
  // What is shown starts as the description's text does.
  const std::string& strShown = m_states[c.bForced ? "lb_forceupdate" : "lb_versionInfo"].strText;
  const std::string& strValue = c.bForced ? c.strMinVersion : c.strVersion;
  EXPECT_NE(strShown.find(strValue.substr(0, 12)), std::string::npos) << strShown;
  EXPECT_EQ(std::string::npos, strShown.find("\xEF\xBF\xBD")) << strShown;
}

INSTANTIATE_TEST_SUITE_P(
    Shapes,
    LongContent,
    ::testing::Combine(::testing::ValuesIn(kLongContents), ::testing::Values(96, 120, 144)),
    [](const ::testing::TestParamInfo<std::tuple<LongContentCase, int>>& info) {
      return std::string(std::get<0>(info.param).name) + "_Dpi" +
             std::to_string(std::get<1>(info.param));
    });

// The forced message of a minimum version: shown once, its picture kept, with a clean layout.
class ForcedMessage : public UpdateConfirm {
 protected:
  void ShowForced(const std::string& strMinVersion,
                  const std::string& strPicture,
                  const std::function<void(CSession&)>& fnLook = nullptr) {
    ASSERT_TRUE(AddPackage("5.17.11.msi").has_filename());
    WriteVersionJson(R"({"version":"5.17.11","installer":"5.17.11.msi","minVersion":")" +
                     strMinVersion + R"(","forceUpgrade":true})");
    Drive([&](CSession& s) {
      if (fnLook) {
        fnLook(s);
      }
      const fs::path pictures = prefix() / "run" / "pictures";
      fs::create_directories(pictures);
      WriteFile(pictures / (strPicture + ".svg"), m_strSvg);
      s.Close(0);
    });
    EXPECT_EQ(0, RunOutlookPluginCheckForUpdate(u"/CheckForUpdate"));
    ASSERT_EQ(1, m_nShown);
    EXPECT_EQ("", m_strLayout);
  }
};

// A minimum version of many lines (as a description may hold, escaped in its JSON): the forced
// message keeps the window inside the work area at every dpi, "Install now" above the task bar,
// and shows the version on the message's line.
struct LineBreakCase {
  const char* name;
  const char* szPiece;  // after "5", 25 times, as the JSON string writes it
};
const LineBreakCase kLineBreakCases[] = {
    {"LineFeeds", "\\n6"}, {"CarriageReturnLineFeeds", "\\r\\n6"}, {"LineSeparators", "\\u20286"},
    {"Tabs", "\\t6"},      {"TwentyFiveBareLineFeeds", "\\n"},
};
void PrintTo(const LineBreakCase& c, std::ostream* pOut) {
  *pOut << c.name;
}

class ForcedLineBreaks
    : public ForcedMessage,
      public ::testing::WithParamInterface<std::tuple<LineBreakCase, int, bool>> {};

TEST_P(ForcedLineBreaks, KeepTheWindowInTheWorkAreaWithInstallNowShown) {
  const LineBreakCase& c = std::get<0>(GetParam());
  const int nDpi = std::get<1>(GetParam());
  jvxtest::DesktopMode mode;
  mode.nDpi = nDpi;
  mode.bHighContrast = std::get<2>(GetParam());
  jvxtest::DesktopModeGuard guard(mode);
  ASSERT_TRUE(guard.IsSet());
  std::string strMinVersion = "5";
  for (int i = 0; i < 25; ++i) {
    strMinVersion += c.szPiece;
  }
  RECT rcWindow{};
  RECT rcClient{};
  ShowForced(strMinVersion,
             "update-confirm-forced-" + std::string(c.name) + "-" + std::to_string(nDpi) +
                 (mode.bHighContrast ? "-high-contrast" : ""),
             [&](CSession& s) {
               GetWindowRect(s.GetHWND(), &rcWindow);
               GetClientRect(s.GetHWND(), &rcClient);
             });
  ASSERT_FALSE(HasFatalFailure());
  RECT rcWork{};
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &rcWork, 0));
  EXPECT_GE(rcWindow.top, rcWork.top);
  EXPECT_LE(rcWindow.bottom, rcWork.bottom);
  const ControlState& install = m_states["btn_ok"];
  EXPECT_TRUE(install.bVisible);
  EXPECT_EQ(install.strText, jvxwin::Utf16ToUtf8(LoadResStringEx(5454).c_str()));
  EXPECT_LE(install.rcPos.bottom, rcClient.bottom);
  const std::string& strShown = m_states["lb_forceupdate"].strText;
  EXPECT_EQ(strShown.find_first_of("\r\n\t"), std::string::npos) << strShown;
  EXPECT_EQ(strShown.find("\xE2\x80\xA8"), std::string::npos) << strShown;
  EXPECT_NE(strShown.find("5 "), std::string::npos) << strShown;
}

INSTANTIATE_TEST_SUITE_P(
    Shapes,
    ForcedLineBreaks,
    ::testing::Combine(::testing::ValuesIn(kLineBreakCases),
                       ::testing::Values(96, 144, 192),
                       ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<LineBreakCase, int, bool>>& info) {
      return std::string(std::get<0>(info.param).name) + "_Dpi" +
             std::to_string(std::get<1>(info.param)) +
             (std::get<2>(info.param) ? "_HighContrast" : "");
    });

// A minimum version with direction marks of its own, shown inside the forced message: its marks
// end with it, and the message's own words after it read as the sentence does.
struct DirectionCase {
  const char* name;
  std::string strMinVersion;  // UTF-8, as the description has it
};
const DirectionCase kDirectionCases[] = {
    {"UnclosedOverride", "5.16.0\xE2\x80\xAE"},
    {"StrayIsolationEndThenOverride", "5.16\xE2\x81\xA9\xE2\x80\xAE.0"},
    {"UnclosedEmbeddingAndIsolation",
     "\xE2\x80\xAB"
     "5.16\xE2\x81\xA7.0"},
    {"HebrewLetters", "5.16.0-\xD7\x90\xD7\x91"},
};
void PrintTo(const DirectionCase& c, std::ostream* pOut) {
  *pOut << c.name;
}

class ForcedMessageDirection
    : public ForcedMessage,
      public ::testing::WithParamInterface<std::tuple<DirectionCase, int>> {};

TEST_P(ForcedMessageDirection, EndsWithTheInsertedVersion) {
  const DirectionCase& c = std::get<0>(GetParam());
  const int nDpi = std::get<1>(GetParam());
  jvxtest::DpiGuard dpi(nDpi);
  ASSERT_TRUE(dpi.IsSet());
  ShowForced(c.strMinVersion,
             "update-confirm-direction-" + std::string(c.name) + "-" + std::to_string(nDpi));
  ASSERT_FALSE(HasFatalFailure());
  const std::u16string strShown = jvxwin::Utf8ToUtf16(m_states["lb_forceupdate"].strText);
  const std::u16string strFormat(LoadResStringEx(5452).c_str());
  const size_t nAt = strFormat.find(u"%s");
  ASSERT_NE(nAt, std::u16string::npos);
  const std::u16string strTail = strFormat.substr(nAt + 2);
  ASSERT_GE(strShown.size(), strTail.size());
  ASSERT_EQ(strShown.substr(strShown.size() - strTail.size()), strTail) << c.name;
  EXPECT_EQ(strShown.substr(0, nAt), strFormat.substr(0, nAt));
  // No mark of the version is still open where the message's own words go on.
  const std::vector<size_t> vecDepths = jvxtest::ExplicitDepths(strShown);
  for (size_t i = strShown.size() - strTail.size(); i < vecDepths.size(); ++i) {
    ASSERT_EQ(vecDepths[i], 0u) << c.name << " at " << i;
  }
  // The version's digits are all shown.
  EXPECT_NE(strShown.find(u"5.16"), std::u16string::npos);
}

INSTANTIATE_TEST_SUITE_P(Marks,
                         ForcedMessageDirection,
                         ::testing::Combine(::testing::ValuesIn(kDirectionCases),
                                            ::testing::Values(96, 120, 144)),
                         [](const ::testing::TestParamInfo<std::tuple<DirectionCase, int>>& info) {
                           return std::string(std::get<0>(info.param).name) + "_Dpi" +
                                  std::to_string(std::get<1>(info.param));
                         });

TEST_F(UpdateConfirm, FrenchSpanishAndRussianWidenTheWindow) {
  for (int nLang : {0x040c, 0x0c0a, 0x0419, 0x0409}) {
    jvxwin::SetSettingInt("uiLanguage", nLang);
    Offer();
    Drive([](CSession& s) { s.Close(0); });
    EXPECT_EQ(0, RunOutlookPluginCheckForUpdate(u"/CheckForUpdate"));
    EXPECT_EQ("", m_strLayout) << nLang;
    if (nLang == 0x0409) {
      EXPECT_EQ(460, m_nClientWidth);
    } else {
      EXPECT_EQ(550, m_nClientWidth) << nLang;
    }
  }
  jvxwin::SetSettingInt("uiLanguage", 0x0409);
}

TEST_F(UpdateConfirm, TheLyncCheckIsForAdministratorsAndNeverForced) {
  // The Lync plug-in's key with its installed module.
  const fs::path module = prefix() / "Lync" / "ToviLync.dll";
  WriteFile(module, "module");
  WriteFile(module.string() + ".version", "5.17.10.0\n");
  HKEY hKey = nullptr;
  const std::u16string strKey =
      std::u16string(u"SOFTWARE\\Microsoft\\Communicator\\SessionManager\\Apps\\{") +
      TOVI_LYNC_PLUGIN_APP_ID + u"}";
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, strKey.c_str(), 0, nullptr, 0,
                                           KEY_ALL_ACCESS, nullptr, &hKey, nullptr));
  const std::u16string strPath = jvxwin::Utf8ToUtf16(module.string());
  RegSetValueExW(hKey, u"ApplicationInstallPath", 0, REG_SZ,
                 reinterpret_cast<const BYTE*>(strPath.c_str()),
                 static_cast<DWORD>((strPath.size() + 1) * sizeof(char16_t)));
  RegCloseKey(hKey);
  const fs::path lyncFolder =
      jvxwin::NativePath(std::u16string_view(GetLyncPluginUpdateFolder().c_str()));
  WriteFile(lyncFolder / "5.17.11.msi", "lync package");
  WriteFile(lyncFolder / "version.json",
            R"({"version":"5.17.11","installer":"5.17.11.msi","forceUpgrade":true})");

  struct {
    const char* szName;
    bool bSystem;
    int nElevation;
    bool bAdmin;
    int nShown;
  } const cases[] = {
      {"standard_user", false, 1, false, 0},
      {"system", true, 1, true, 0},
      {"administrator", false, 3, true, 1},
      {"elevated", false, 2, true, 1},
  };
  for (const auto& c : cases) {
    jvxwin::SetSettingBool("isSystem", c.bSystem);
    jvxwin::SetSettingInt("elevationType", c.nElevation);
    jvxwin::SetSettingBool("isAdmin", c.bAdmin);
    ResetProcessIdentityCache();
    m_nShown = 0;
    Drive([](CSession& s) { s.Click("btn_cancel"); });
    const int nExit = RunLyncPluginCheckForUpdate();
    EXPECT_EQ(c.nShown, m_nShown) << c.szName;
    EXPECT_EQ(c.nShown ? 2 : 0, nExit) << c.szName;
    if (c.nShown) {
      EXPECT_EQ(Utf8(LoadResStringEx(5114).c_str()), Utf8(m_strTitle));
      EXPECT_EQ("5.17.11", m_states["lb_versionInfo"].strText);
      EXPECT_FALSE(m_states["lb_forceupdate"].bVisible);
      EXPECT_TRUE(m_states["btn_ok"].bVisible);
    }
  }
}

}  // namespace
}  // namespace launchertest
