// The module-load guard's decision over fixture paths and signed or unsigned files.

#include <dlfcn.h>
#include <fcntl.h>
#include <gnu/libc-version.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <win/folders.h>
#include <windows.h>

#include "DllHackCheck.h"
#include "LauncherFixture.h"
#include "common/RegSettings.h"

#include <map>
#include <thread>

namespace launchertest {
namespace {

// Lays out library files under the fixture's prefix, signs some of them, and compares
// DecideModule's verdict and code with expected values. GuardDecision keeps one CGuardState that
// its tests change between calls, so a flag set for one table row stays set until the next row
// writes it again. The log tests then feed CHackCheckLog, directly or through CDllHackCheck, from
// one thread or two, stop it, and read the file back from disk. The last group puts a link, a
// pipe, a folder or a full disk in the log's way before Open.
std::u16string U(const fs::path& p) {
  return jvxwin::Utf8ToUtf16(p.string());
}

class GuardDecision : public LauncherPrefixTest {
 protected:
  // The base set-up has to run first, since prefix() and m_ca are used below. The launcher's
  // folder lies under Apps and not under Program Files, because there an unsigned library would be
  // accepted and most refusals in these tests would vanish.
  void SetUp() override {
    LauncherPrefixTest::SetUp();
    char16_t szWindows[MAX_PATH] = {};
    ASSERT_GT(GetWindowsDirectoryW(szWindows, MAX_PATH), 0u);
    m_windows = jvxwin::NativePath(szWindows);
    m_launcher = prefix() / "Apps" / "Tovi Meetings";
    m_data = prefix() / "AppData" / "Tovi";
    // The closing slash keeps a plain prefix comparison from taking a sibling such as "Tovi
    // Meetings2" for the launcher's folder. A test that replaces the folder has to add it again.
    m_state.strLauncherFolder = U(m_launcher) + u"/";
    m_state.strDataFolder = U(m_data) + u"/";
    m_state.vecSystemFolders = GuardSystemFolders();
    // The stranger's certificate comes from the same test authority as the maker's, so a file it
    // signs passes the trust check and differs just in who signed it.
    m_stranger.emplace(m_ca->Issue("Someone Else Ltd"));
  }
  // A library file at the path, signed by the maker, by a stranger, or not at all.
  fs::path Library(const fs::path& path, int nSigner) {
    // The path is part of the contents, so files at different paths differ in their bytes. This is
    // plain text and not a loadable library: the decision is made without loading anything.
    WriteFile(path, "library " + path.string());
    if (nSigner == 1) {
      // EXPECT and not ASSERT, because an ASSERT macro returns without a value and won't compile
      // in a function that returns a path.
      EXPECT_TRUE(jvxtest::CTestCa::SignFile(path, m_maker));
    } else if (nSigner == 2) {
      EXPECT_TRUE(jvxtest::CTestCa::SignFile(path, *m_stranger));
    }
    return path;
  }
  // Takes m_state as it stands at the call. The UTF-16 copy is a named local because DecideModule
  // gets a bare pointer and a length in UTF-16 units.
  CModuleDecision Decide(const fs::path& path) const {
    const std::u16string s = U(path);
    return DecideModule(m_state, s.c_str(), s.size());
  }

  fs::path m_windows;
  fs::path m_launcher;
  fs::path m_data;
  CGuardState m_state;
  std::optional<jvxtest::CTestIdentity> m_stranger;
};

// In the launcher's and data folders an unlisted file needs the maker's signature. Elsewhere a
// listed name is refused even when the maker signed it, while an unlisted one passes unless the
// sharing service started the launcher elevated; then a stranger's valid signature is enough, but
// none is not.
TEST_F(GuardDecision, ByFolderListAndSignature) {
  struct {
    const char* szName;
    fs::path path;
    int nSigner;  // 0 none, 1 the maker, 2 a stranger
    bool bElevatedBySharingService;
    bool bAccepted;
    bool bOutOfPlace;  // refused with 3131965166 rather than a trust result
  } const cases[] = {
      {"launcher_unsigned", m_launcher / "plugin.so", 0, false, false, false},
      {"launcher_maker", m_launcher / "plugin2.so", 1, false, true, false},
      {"launcher_stranger", m_launcher / "plugin3.so", 2, false, false, false},
      {"data_unsigned", m_data / "cache.so", 0, false, false, false},
      {"data_maker", m_data / "cache2.so", 1, false, true, false},
      {"listed_verify_unsigned", m_launcher / "SetupHooks.dll", 0, false, false, false},
      {"listed_without_verify", m_launcher / "libjsoncpp.so.25", 0, false, true, false},
      {"listed_other_case", m_launcher / "SETUPHOOKS.DLL", 0, false, false, false},
      {"elsewhere_listed", prefix() / "Temp" / "SetupHooks.dll", 1, false, false, true},
      {"elsewhere_unlisted", prefix() / "Temp" / "other.so", 0, false, true, false},
      {"system32_listed", m_windows / "System32" / "SetupHooks.dll", 0, false, true, false},
      {"winsxs_unsigned", m_windows / "WinSxS" / "x.so", 0, true, true, false},
      {"windows_temp_listed", m_windows / "Temp" / "SetupHooks.dll", 0, false, false, true},
      {"windows_temp_sharing", m_windows / "Temp" / "x.so", 0, true, false, false},
      {"sharing_unsigned", prefix() / "Temp" / "y.so", 0, true, false, false},
      {"sharing_stranger", prefix() / "Temp" / "z.so", 2, true, true, false},
  };
  for (const auto& c : cases) {
    Library(c.path, c.nSigner);
    // Both flags follow the one column, so a row means either an ordinary start or an elevated one
    // by the service. Elevation without the service is not covered here.
    m_state.bElevated = c.bElevatedBySharingService;
    m_state.bStartedBySharingService = c.bElevatedBySharingService;
    const CModuleDecision d = Decide(c.path);
    EXPECT_EQ(c.bAccepted, d.bAccepted) << c.szName;
    // The code is compared for refusals alone; what it holds for an accepted module is left open.
    if (!c.bAccepted) {
      EXPECT_EQ(c.bOutOfPlace, d.nCode == kModuleOutOfPlace) << c.szName;
      // The trust result: a failure for an unsigned file, success for a stranger's signature.
      EXPECT_EQ(c.nSigner == 2, d.nCode == ERROR_SUCCESS) << c.szName;
    }
  }
}

// A comparison of the raw text would see "<Windows>/System32/" at the start of the first path and
// accept it. Resolved, System32/../Temp/SetupHooks.dll is Temp/SetupHooks.dll, a listed name out
// of place, so the answer must be kModuleOutOfPlace.
TEST_F(GuardDecision, DotsInAPathCountWhereTheFileLies) {
  // The files stand where the dotted paths end up, so a trust failure comes from a real unsigned
  // file. Nothing is written into System32: the last row is accepted by its folder alone.
  Library(m_windows / "Temp" / "SetupHooks.dll", 0);
  Library(m_windows / "Temp" / "x.so", 0);
  Library(m_launcher / "plugin.so", 0);
  Library(prefix() / "Temp" / "other.so", 0);
  const std::u16string strWindows = U(m_windows);
  const std::u16string strLauncher = U(m_launcher);
  struct {
    std::u16string strPath;
    bool bElevatedBySharingService;
    bool bAccepted;
    uint32_t nCode;  // of a refusal: 0 a trust result, else this code
  } const cases[] = {
      {strWindows + u"/System32/../Temp/SetupHooks.dll", false, false, kModuleOutOfPlace},
      {strWindows + u"\\System32\\..\\Temp\\SetupHooks.dll", false, false, kModuleOutOfPlace},
      {strWindows + u"/System32/./../Temp/x.so", true, false, 0},
      {strWindows + u"/System32/../../Temp/other.so", true, false, 0},
      {strLauncher + u"/../../Temp/../Apps/Tovi Meetings/./plugin.so", false, false, 0},
      // A folder above the root is the root, as the loader takes it.
      {u"/../../" + strWindows.substr(1) + u"/Temp/../System32/SetupHooks.dll", true, true, 0},
  };
  for (const auto& c : cases) {
    m_state.bElevated = c.bElevatedBySharingService;
    m_state.bStartedBySharingService = c.bElevatedBySharingService;
    const CModuleDecision d = DecideModule(m_state, c.strPath.c_str(), c.strPath.size());
    const std::string strName = jvxwin::Utf16ToUtf8(c.strPath);
    EXPECT_EQ(c.bAccepted, d.bAccepted) << strName;
    // A row with a code wants exactly that code. A row with 0 accepts whichever failure the
    // signature check gives, as long as it is neither success nor the out-of-place code.
    if (!c.bAccepted && c.nCode) {
      EXPECT_EQ(c.nCode, d.nCode) << strName;
    } else if (!c.bAccepted) {
      EXPECT_NE(ERROR_SUCCESS, d.nCode) << strName;  // unsigned: the check's failure
      EXPECT_NE(kModuleOutOfPlace, d.nCode) << strName;
    }
  }
}

TEST_F(GuardDecision, UnderProgramFilesTheLaunchersFolderIsTrusted) {
  char16_t szFolder[MAX_PATH] = {};
  ASSERT_TRUE(SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILESX86, nullptr, 0, szFolder)));
  // The member and the state's string have to change together: Library writes below m_launcher,
  // while DecideModule compares with strLauncherFolder.
  m_launcher = fs::path(jvxwin::NativePath(szFolder)) / "Tovi Meetings";
  m_state.strLauncherFolder = U(m_launcher) + u"/";
  EXPECT_TRUE(Decide(Library(m_launcher / "plugin.so", 0)).bAccepted);
  // The same unsigned SetupHooks.dll is refused in the launcher's folder under Apps, so here it is
  // the Program Files location that makes the difference.
  EXPECT_TRUE(Decide(Library(m_launcher / "SetupHooks.dll", 0)).bAccepted);
}

TEST_F(GuardDecision, BackslashesAndSlashesAreOneSeparator) {
  const fs::path lib = Library(m_launcher / "plugin.so", 0);
  std::u16string strPath = U(lib);
  for (char16_t& c : strPath) {
    if (c == u'/') {
      c = u'\\';
    }
  }
  // The refusal shows that the folder was recognised. Had the backslashes hidden it, plugin.so
  // would count as an unlisted file elsewhere and be accepted.
  EXPECT_FALSE(DecideModule(m_state, strPath.c_str(), strPath.size()).bAccepted);
  EXPECT_TRUE(DecideModule(m_state, nullptr, 0).bAccepted);  // the loader never gives none
  EXPECT_TRUE(DecideModule(m_state, u"", 0).bAccepted);
}

TEST_F(GuardDecision, TheSystemsLibraryFoldersNeedNoSignature) {
  // The strictest case: elevated by the sharing service, where an unsigned file elsewhere fails.
  m_state.bElevated = m_state.bStartedBySharingService = true;
  Dl_info info{};
  // dladdr names the library file that holds an address, which finds the C library's folder
  // without assuming a distribution's layout. The folder is copied into a path at once because the
  // next call overwrites info.
  ASSERT_TRUE(dladdr(reinterpret_cast<const void*>(&gnu_get_libc_version), &info));
  const fs::path libc = fs::path(info.dli_fname).parent_path();
  ASSERT_TRUE(dladdr(reinterpret_cast<const void*>(&GetWindowsDirectoryW), &info));
  const fs::path standIn = fs::path(info.dli_fname).parent_path();
  const std::string strLibc = libc.string();
  // Where /lib is a link into /usr/lib, one folder has two names and the loader may report either.
  // The twin is the other spelling: "/usr/lib/x" loses its first four characters and becomes
  // "/lib/x", and "/lib/x" becomes "/usr/lib/x".
  const fs::path twin =
      strLibc.rfind("/usr/", 0) == 0 ? fs::path(strLibc.substr(4)) : fs::path("/usr" + strLibc);
  for (const fs::path& folder : {libc, twin, standIn}) {
    // No such file exists, so acceptance can come from the folder alone. The same name under Temp
    // is refused below.
    EXPECT_TRUE(Decide(folder / "libnone-here.so").bAccepted) << folder;
  }
  EXPECT_FALSE(Decide(prefix() / "Temp" / "libnone-here.so").bAccepted);
}

TEST_F(GuardDecision, ThePolicySwitchTurnsTheSharingServiceCheckOff) {
  const fs::path lib = Library(prefix() / "Temp" / "y.so", 0);
  m_state.bElevated = m_state.bStartedBySharingService = true;
  const char16_t* szKey = u"SOFTWARE\\Policies\\Tovi\\Tovi Meetings\\General";
  struct {
    int nValue;  // -1 absent, -2 a string
    bool bEnabled;
  } const cases[] = {{-1, true}, {0, true}, {1, false}, {7, false}, {-2, true}};
  for (const auto& c : cases) {
    // Removing the value first gives each row a clean start; otherwise the -1 row could find a
    // value left behind, and a string row would follow a number of another type.
    RegRemoveValue(HKEY_LOCAL_MACHINE, szKey, u"Disable3rdModuleVerify");
    if (c.nValue >= 0) {
      ASSERT_TRUE(RegWriteDWORD(HKEY_LOCAL_MACHINE, szKey, u"Disable3rdModuleVerify",
                                static_cast<DWORD>(c.nValue)));
    } else if (c.nValue == -2) {
      ASSERT_TRUE(RegWriteString(HKEY_LOCAL_MACHINE, szKey, u"Disable3rdModuleVerify", u"1"));
    }
    // A number other than 0 turns the check off, so 7 works like 1. A string "1" has the wrong
    // type and leaves it on, as a missing value does.
    EXPECT_EQ(c.bEnabled, IsThirdModuleVerifyEnabled()) << c.nValue;
    // The state holds its own copy of the switch, so it is filled again after each registry
    // change. y.so is unsigned and outside the known folders, so it is accepted exactly when the
    // check is off.
    m_state.bThirdModuleVerify = IsThirdModuleVerifyEnabled();
    EXPECT_EQ(!c.bEnabled, Decide(lib).bAccepted) << c.nValue;
  }
}

// The name is what follows the last separator, of either kind, and it must match as a whole:
// "SetupHooks.dll.bak" is not listed, and a path ending in a separator has an empty name. A null
// path of length 0 must give null too.
TEST(AllowList, MatchesTheFileNamePartWithoutRegardToCase) {
  const struct {
    const char16_t* szPath;
    bool bListed;
  } cases[] = {
      {u"C:\\Program Files\\Tovi\\addin_starter.EXE", true},
      {u"/opt/tovi/KOPRC.dll", true},
      {u"SetupHooks.dll", true},
      {u"C:\\x\\SetupHooks.dll.bak", false},
      {u"C:\\x\\", false},
      {u"", false},
  };
  for (const auto& c : cases) {
    const size_t n = std::char_traits<char16_t>::length(c.szPath);
    EXPECT_EQ(c.bListed, FindAllowListEntry(c.szPath, n) != nullptr) << Narrow(WString(c.szPath));
  }
  EXPECT_EQ(nullptr, FindAllowListEntry(nullptr, 0));
}

}  // namespace
}  // namespace launchertest

namespace launchertest {
namespace {

class HackCheckLog : public LauncherPrefixTest {
 protected:
  // The file's text, checked to be UTF-16LE without a byte-order mark.
  std::u16string Text() const {
    const std::string bytes = ReadFile(m_file);
    EXPECT_EQ(0u, bytes.size() % 2);
    std::u16string text;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
      // The low byte comes first. Without the unsigned casts, a byte of 0x80 or more would be
      // sign-extended where char is signed and would fill the upper bits: 0x42 0xE9 has to give
      // 0xE942.
      text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                    (static_cast<unsigned char>(bytes[i + 1]) << 8));
    }
    EXPECT_TRUE(text.empty() || text[0] != u'\xFEFF');
    return text;
  }
  std::u16string Folder() const { return HackCheckLogFolder(); }
  void SetUp() override {
    LauncherPrefixTest::SetUp();
    // Tests write to m_file directly, so the set-up stops here if there is no folder to build its
    // path from.
    ASSERT_FALSE(Folder().empty());
    m_file = fs::path(jvxwin::NativePath(Folder())) / "appsafecheck.txt";
  }
  fs::path m_file;
};

TEST_F(HackCheckLog, IsEmptiedAtEveryStartAndHoldsThePartsText) {
  WriteFile(m_file, "old lines");
  {
    CHackCheckLog log;
    ASSERT_TRUE(log.Open(Folder()));
    EXPECT_TRUE(log.Open(Folder()));  // once only
    log.LogRefusedModule(u"C:\\Apps\\Tovi\\plugin.dll", u"C:\\Apps\\Tovi\\addin_Starter.exe",
                         0x800B0100);
    log.LogRefusedModule(u"C:\\Temp\\SetupHooks.dll", u"C:\\Apps\\Tovi\\addin_Starter.exe",
                         kModuleOutOfPlace);
    // Stop comes before the file is read, and it ends logging for good in this object: the line
    // sent after it must not show up in the text below.
    log.Stop();
    EXPECT_FALSE(log.IsEnabled());
    log.LogRefusedModule(u"late.dll", u"x", 1);  // after the stop: nothing
  }
  const std::u16string pid = jvxwin::Utf8ToUtf16(std::to_string(GetCurrentProcessId()));
  // Codes are printed as unsigned decimals: 0x800B0100 gives 2148204800, where a signed conversion
  // would give -2146762496. Lines end in a bare line feed.
  EXPECT_EQ(u"C:\\Apps\\Tovi\\plugin.dll loaded by C:\\Apps\\Tovi\\addin_Starter.exe(" + pid +
                u") didn't pass the verification, error code 2148204800\n"
                u"C:\\Temp\\SetupHooks.dll loaded by C:\\Apps\\Tovi\\addin_Starter.exe(" +
                pid + u") didn't pass the verification, error code 3131965166\n",
            Text());
  CHackCheckLog again;
  ASSERT_TRUE(again.Open(Folder()));
  again.Stop();
  EXPECT_TRUE(Text().empty());
}

TEST_F(HackCheckLog, LinesFromTwoLoadingThreadsComeOutWhole) {
  CHackCheckLog log;
  ASSERT_TRUE(log.Open(Folder()));
  constexpr int kLines = 200;
  auto load = [&](const char16_t* szName) {
    for (int i = 0; i < kLines; ++i) {
      // The loop counter serves as the error code, so each thread's lines carry 0 to 199 in order
      // and a lost, doubled or swapped line can be told when reading.
      log.LogRefusedModule(szName, u"/opt/tovi/addin_Starter.exe", static_cast<uint32_t>(i));
    }
  };
  std::thread a(load, u"/tmp/a/first-thread-module.so");
  std::thread b(load, u"/tmp/b/second-thread-module.so");
  a.join();
  b.join();
  log.Stop();
  const std::u16string text = Text();
  std::map<std::u16string, int> next;  // per module, the next code expected
  size_t nLines = 0;
  for (size_t at = 0; at < text.size();) {
    const size_t nl = text.find(u'\n', at);
    ASSERT_NE(std::u16string::npos, nl);
    const std::u16string line = text.substr(at, nl - at);
    const size_t loaded = line.find(u" loaded by /opt/tovi/addin_Starter.exe(");
    ASSERT_NE(std::u16string::npos, loaded) << Narrow(WString(line.c_str()));
    const size_t code = line.rfind(u"error code ");
    ASSERT_NE(std::u16string::npos, code);
    const std::u16string module = line.substr(0, loaded);
    // "error code " is 11 units long, so the number starts at code + 11. The map starts a new
    // module at 0. Order is checked within a module alone, as the two threads may interleave
    // freely.
    EXPECT_EQ(jvxwin::Utf8ToUtf16(std::to_string(next[module]++)), line.substr(code + 11));
    ++nLines;
    at = nl + 1;
  }
  EXPECT_EQ(2u * kLines, nLines);
  EXPECT_EQ(2u, next.size());
}

TEST_F(HackCheckLog, PromptsFromTwoLoadingThreadsAreEachRecordedOnce) {
  CDllHackCheck guard;
  guard.SetLauncherPath(u"/opt/tovi/addin_Starter.exe");
  // The log is opened directly and the guard is not armed, so no start-up check adds records of
  // its own to the count.
  ASSERT_TRUE(guard.Log().Open(Folder()));
  constexpr uint32_t kPrompts = 100;
  auto load = [&](const char16_t* szModule) {
    for (uint32_t i = 0; i < kPrompts; ++i) {
      // As the notification raises it: logged and refused, no one asked.
      EXPECT_FALSE(guard.PromptUnknownPublisher(szModule, nullptr, true, i));
    }
  };
  std::thread a(load, u"/tmp/a/first.so");
  std::thread b(load, u"/tmp/b/second.so");
  a.join();
  b.join();
  guard.Stop();
  std::map<std::u16string, uint32_t> next;  // per module, the next code expected
  // The records are still there after Stop. They are kept apart from the file, which is why the
  // lines are counted separately below.
  const auto records = guard.Log().Prompts();
  for (const auto& r : records) {
    EXPECT_EQ(next[r.strModule]++, r.nCode) << Narrow(WString(r.strModule.c_str()));
  }
  EXPECT_EQ(2u * kPrompts, records.size());
  EXPECT_EQ(2u, next.size());
  size_t nLines = 0;
  for (char16_t c : Text()) {
    nLines += c == u'\n' ? 1 : 0;
  }
  EXPECT_EQ(2u * kPrompts, nLines);  // each logged as well
}

TEST_F(HackCheckLog, WithoutAFolderLoggingStaysOff) {
  CHackCheckLog log;
  EXPECT_FALSE(log.Open(u""));
  EXPECT_FALSE(log.IsEnabled());
  // Callers needn't check whether the log opened: logging and stopping must both be harmless when
  // it did not.
  log.LogRefusedModule(u"x.so", u"y", 1);
  log.Stop();
}

// What may stand at the log's path: the log is a regular file of the launcher's own, or there is
// none, and what stood there loses nothing.
struct LogInTheWay {
  const char* szName;
  int nShape;     // 0 a link to another file, 1 a second name of it, 2 a pipe, 3 a folder,
                  // 4 a full disk
  bool bLogging;  // the launcher logs into a file of its own
};
// GoogleTest prints a parameter through this operator; without it a failure would show the
// struct's raw bytes.
std::ostream& operator<<(std::ostream& os, const LogInTheWay& r) {
  return os << r.szName;
}

class HackCheckLogInTheWay : public HackCheckLog,
                             public ::testing::WithParamInterface<LogInTheWay> {
 protected:
  // The variable belongs to the process, so it would reach later tests. Clearing it here also
  // covers a test that an ASSERT ended early.
  void TearDown() override {
    unsetenv("JVX_FULL_DISK");
    HackCheckLog::TearDown();
  }
};

TEST_P(HackCheckLogInTheWay, TheLauncherLogsIntoAFileOfItsOwnOrNone) {
  const LogInTheWay& r = GetParam();
  const fs::path victim = prefix() / "victim.txt";
  WriteFile(victim, "the user's own text");
  fs::create_directories(m_file.parent_path());
  int nReader = -1;
  switch (r.nShape) {
    case 0:
      fs::create_symlink(victim, m_file);
      break;
    case 1:
      // Both names now lead to one file, so emptying or writing m_file in place would change the
      // victim. The log has to put a new file at that path instead.
      fs::create_hard_link(victim, m_file);
      break;
    case 2:
      ASSERT_EQ(0, mkfifo(m_file.c_str(), 0600));
      // A reader that never waits: a write into the pipe would land here.
      nReader = open(m_file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      ASSERT_GE(nReader, 0);
      break;
    case 3:
      // With something inside, the folder can't be removed by a plain rmdir, so the log can't
      // simply take its place.
      fs::create_directories(m_file / "inside");
      break;
    default:
      setenv("JVX_FULL_DISK", m_file.parent_path().c_str(), 1);
      break;
  }
  CHackCheckLog log;
  EXPECT_EQ(r.bLogging, log.Open(Folder()));
  log.LogRefusedModule(u"/tmp/hook.so", u"/opt/tovi/addin_Starter.exe", 5);
  log.Stop();
  EXPECT_EQ("the user's own text", ReadFile(victim));
  if (nReader >= 0) {
    char buf[64];
    // With no writer left, read returns 0; with one still open but no data, it returns -1 at once
    // because of O_NONBLOCK. Both mean that nothing arrived.
    EXPECT_LE(read(nReader, buf, sizeof buf), 0);  // nothing was written into the pipe
    close(nReader);
  }
  if (r.bLogging) {
    struct stat st {};
    // lstat looks at the path itself. stat would follow a link left in place and report the victim
    // as a regular file.
    ASSERT_EQ(0, lstat(m_file.c_str(), &st));
    ASSERT_TRUE(S_ISREG(st.st_mode));  // read below without waiting for a writer
    // A log still sharing the victim's file would count 2 names here.
    EXPECT_EQ(1u, st.st_nlink);
    EXPECT_NE(std::u16string::npos, Text().find(u"/tmp/hook.so loaded by"));
  } else if (r.nShape == 3) {
    EXPECT_TRUE(fs::is_directory(m_file / "inside"));
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes,
                         HackCheckLogInTheWay,
                         ::testing::Values(LogInTheWay{"linkToAnotherFile", 0, true},
                                           LogInTheWay{"secondNameOfAnotherFile", 1, true},
                                           LogInTheWay{"pipe", 2, true},
                                           LogInTheWay{"folder", 3, false},
                                           LogInTheWay{"fullDisk", 4, false}),
                         [](const auto& info) { return std::string(info.param.szName); });

}  // namespace
}  // namespace launchertest
