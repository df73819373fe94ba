// The guard's loader notification in this process: a refused module's load fails and leaves a
// log line, an accepted one loads; and the start-up prompt's form.

#include <gtest/gtest.h>

#include <win/folders.h>
#include <win/window.h>
#include <windows.h>

#include "DllHackCheck.h"
#include "LauncherFixture.h"

#include <algorithm>
#include <string>
#include <vector>

namespace launchertest {
namespace {

// Loads real copies of a library into the test process while the guard watches, and checks the
// load's result, the log and the prompts. SetUp gives m_guard its folders and opens its log; a
// test then registers or arms it, loads modules, and unregisters it. The log is read after the
// guard has stopped. A message box hook answers in place of the user, and since hook, box history
// and loader watch act on the whole process, tests reset or remove them.
std::u16string GuardText(const fs::path& p) {
  return jvxwin::Utf8ToUtf16(p.string());
}

// The log's text, read as UTF-16LE.
std::u16string GuardLogText() {
  const std::string bytes =
      ReadFile(fs::path(jvxwin::NativePath(HackCheckLogFolder())) / "appsafecheck.txt");
  std::u16string text;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                  (static_cast<unsigned char>(bytes[i + 1]) << 8));
  }
  return text;
}

// dwCode picks the branch as well as the expected text: 0 means the load succeeds and leaves no
// line, another value is the number the log must show.
struct NotifiedLoad {
  const char* szName;
  const char* szFolder;  // "launcher", "data" or "temp"
  const char* szFile;
  bool bSigned;
  DWORD dwCode;  // 0: loads
};

std::ostream& operator<<(std::ostream& os, const NotifiedLoad& c) {
  return os << c.szName;
}

class GuardNotification : public LauncherPrefixTest {
 protected:
  void SetUp() override {
    LauncherPrefixTest::SetUp();
    m_launcher = prefix() / "Apps" / "Tovi";
    // The launcher's folder is not set separately, yet the rows for that folder depend on it: it
    // follows from the path given here. The data and system folders do have to be filled in.
    m_guard.SetLauncherPath(GuardText(m_launcher / "addin_Starter.exe"));
    m_guard.Guard().strDataFolder = GuardText(prefix() / "AppData" / "Tovi") + u"/";
    m_guard.Guard().vecSystemFolders = GuardSystemFolders();
    ASSERT_TRUE(m_guard.Log().Open(HackCheckLogFolder()));
    // The history is shared by the process, so boxes from an earlier test would spoil the check
    // that none was shown.
    jvxwin::ClearMessageBoxHistory();
  }
  fs::path Folder(const std::string& strKind) const {
    return strKind == "launcher" ? m_launcher
           : strKind == "data"   ? prefix() / "AppData" / "Tovi"
                                 : prefix() / "Temp";
  }
  fs::path m_launcher;
  CDllHackCheck m_guard;
};

TEST_F(GuardNotification, ARefusedModuleFailsToLoadAndIsLoggedWithoutAPrompt) {
  const NotifiedLoad cases[] = {
      {"launcher_unsigned", "launcher", "plugin.so", false, 0x800B0100u},
      {"launcher_signed", "launcher", "plugin2.so", true, 0},
      {"data_unsigned", "data", "cache.so", false, 0x800B0100u},
      {"temp_listed_signed", "temp", "SetupHooks.dll", true, kModuleOutOfPlace},
      {"temp_unlisted", "temp", "other.so", false, 0},
  };
  ASSERT_TRUE(m_guard.RegisterDllLoadNotification());
  // A second registration is turned down while the first one holds.
  EXPECT_FALSE(m_guard.RegisterDllLoadNotification());  // once
  std::u16string expected;
  const std::u16string pid = jvxwin::Utf8ToUtf16(std::to_string(GetCurrentProcessId()));
  for (const NotifiedLoad& c : cases) {
    const fs::path path = Folder(c.szFolder) / c.szFile;
    fs::create_directories(path.parent_path());
    // A genuine library is needed because the accepted rows really load it. It is copied before
    // signing, since the signature has to match the file at its final place.
    fs::copy_file(JVX_HOSTS_OUT_DIR "/setuphooks/SetupHooks.dll", path);
    if (c.bSigned) {
      ASSERT_TRUE(jvxtest::CTestCa::SignFile(path, m_maker));
    }
    SetLastError(0);
    HMODULE h = LoadLibraryW(GuardText(path).c_str());
    if (c.dwCode == 0) {
      EXPECT_NE(nullptr, h) << c << " " << GetLastError();
      FreeLibrary(h);
      continue;
    }
    EXPECT_EQ(nullptr, h) << c;
    // The loader reports a failed initialisation whatever the guard's reason was; the reason
    // itself appears in the log alone.
    EXPECT_EQ(static_cast<DWORD>(ERROR_DLL_INIT_FAILED), GetLastError()) << c;
    // Lines are gathered in load order and for refused rows alone, so the whole file can be
    // compared: three lines from five loads.
    expected += GuardText(path) + u" loaded by " + m_guard.LauncherPath() + u"(" + pid +
                u") didn't pass the verification, error code " +
                jvxwin::Utf8ToUtf16(std::to_string(c.dwCode)) + u"\n";
  }
  // The watch ends before the log does, so no load can be refused in between without leaving its
  // line.
  m_guard.UnregisterDllLoadNotification();
  m_guard.Stop();
  EXPECT_EQ(expected, GuardLogText());
  EXPECT_TRUE(jvxwin::MessageBoxHistory().empty());
  // Unwatched again: the unsigned one loads.
  HMODULE h = LoadLibraryW(GuardText(m_launcher / "plugin.so").c_str());
  EXPECT_NE(nullptr, h);
  FreeLibrary(h);
}

TEST_F(GuardNotification, TheStartUpPromptNamesBothFilesAndYesLetsTheModuleRun) {
  std::vector<jvxwin::MessageBoxRecord> boxes;
  // The hook holds a reference to boxes, so it has to be taken out again before that vector goes
  // out of scope.
  jvxwin::SetMessageBoxHook([&](const jvxwin::MessageBoxRecord& r) {
    boxes.push_back(r);
    return IDYES;
  });
  // With false as the third argument the user is asked, and Yes becomes true. With true, as in the
  // loader's callback, the module is refused without asking.
  EXPECT_TRUE(m_guard.PromptUnknownPublisher(GuardText(m_launcher / "plugin.so"), nullptr, false,
                                             0x800B0100u));
  jvxwin::SetMessageBoxHook({});
  ASSERT_EQ(1u, boxes.size());
  EXPECT_EQ(
      u"addin_Starter.exe is using plugin.so from an unknown publisher. Are you sure you "
      u"want to run this software?",
      boxes[0].strText);
  EXPECT_EQ(u"Tovi Meetings", boxes[0].strCaption);
  // MB_DEFBUTTON2 makes No the default, so a hasty Enter refuses the module.
  EXPECT_EQ(static_cast<UINT>(MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2), boxes[0].uType);
  EXPECT_EQ(nullptr, boxes[0].hOwner);
  m_guard.Stop();
  EXPECT_TRUE(GuardLogText().empty());  // asked, not logged
}

TEST_F(GuardNotification, ArmingChecksTheProcessOnceAndRecordsEveryPrompt) {
  // A listed name in a folder of its own, mapped before the guard is armed.
  const fs::path early = prefix() / "Temp" / "early" / "SetupHooks.dll";
  const fs::path late = prefix() / "Temp" / "late" / "SetupHooks.dll";
  for (const fs::path& path : {early, late}) {
    fs::create_directories(path.parent_path());
    fs::copy_file(JVX_HOSTS_OUT_DIR "/setuphooks/SetupHooks.dll", path);
  }
  // Loaded before arming, this module escapes the load notification, so the start-up check of
  // modules already in the process has to find it.
  HMODULE hEarly = LoadLibraryW(GuardText(early).c_str());
  ASSERT_NE(nullptr, hEarly);
  std::vector<std::u16string> prompts;
  jvxwin::SetMessageBoxHook([&](const jvxwin::MessageBoxRecord& r) {
    prompts.push_back(r.strText);
    return IDYES;
  });
  EXPECT_EQ(1, m_guard.Arm());
  // The number is remembered and not fixed, since the test process may have other modules that the
  // check asks about. For the same reason the prompt is searched for below and not taken by
  // position.
  const size_t nAsked = prompts.size();
  EXPECT_EQ(1, m_guard.Arm());
  EXPECT_EQ(1, m_guard.StartOnce());
  EXPECT_EQ(nAsked, prompts.size());  // the start-up check ran once
  EXPECT_NE(prompts.end(), std::find_if(prompts.begin(), prompts.end(), [](const auto& s) {
              return s.find(u" is using SetupHooks.dll ") != std::u16string::npos;
            }));
  // Armed: a later load of the name from elsewhere fails without a prompt, and is recorded too.
  SetLastError(0);
  EXPECT_EQ(nullptr, LoadLibraryW(GuardText(late).c_str()));
  EXPECT_EQ(static_cast<DWORD>(ERROR_DLL_INIT_FAILED), GetLastError());
  jvxwin::SetMessageBoxHook({});
  EXPECT_EQ(nAsked, prompts.size());
  const auto records = m_guard.Log().Prompts();
  // One record for each start-up question plus one for the refused load, which comes last. Records
  // hold the full path, so the two SetupHooks.dll files can be told apart although a prompt shows
  // just the name.
  ASSERT_EQ(nAsked + 1, records.size());
  EXPECT_EQ(GuardText(late), records.back().strModule);
  EXPECT_EQ(kModuleOutOfPlace, records.back().nCode);
  EXPECT_NE(records.end(), std::find_if(records.begin(), records.end(), [&](const auto& r) {
              return r.strModule == GuardText(early) && r.nCode == kModuleOutOfPlace;
            }));
  m_guard.UnregisterDllLoadNotification();
  FreeLibrary(hEarly);
}

// A refused value leaves the former name in place, which strExpected tracks: after "255_units" the
// 256-unit and null rows still expect the 255 x's. An empty name is taken. The last row sets "Tovi
// Guard" again because the log's path is checked under it.
TEST_F(GuardNotification, TheLogFolderNameTakesTextsShorterThan256) {
  const std::u16string str255(255, u'x');
  const std::u16string str256(256, u'y');
  const struct {
    const char* szName;
    const char16_t* szValue;
    bool bTaken;
  } cases[] = {
      {"other_name", u"Tovi Guard", true},
      {"255_units", str255.c_str(), true},
      {"256_units", str256.c_str(), false},
      {"null", nullptr, false},
      {"empty", u"", true},
      {"back", u"Tovi Guard", true},
  };
  // A fresh guard is used because m_guard's log is already open in the default folder from SetUp,
  // and the folder name has to be set before arming opens the log.
  CDllHackCheck guard;
  EXPECT_EQ(u"Tovi", guard.LogFolderName());
  std::u16string strExpected = u"Tovi";
  for (const auto& c : cases) {
    EXPECT_EQ(c.bTaken, guard.SetLogFolderName(c.szValue)) << c.szName;
    if (c.bTaken) {
      strExpected = c.szValue;
    }
    EXPECT_EQ(strExpected, guard.LogFolderName()) << c.szName;
  }
  // The log opened by arming lies in the folder of that name.
  jvxwin::SetMessageBoxHook([](const jvxwin::MessageBoxRecord&) { return IDYES; });
  EXPECT_EQ(1, guard.Arm());
  jvxwin::SetMessageBoxHook({});
  guard.UnregisterDllLoadNotification();
  guard.Stop();
  EXPECT_TRUE(fs::exists(fs::path(jvxwin::NativePath(HackCheckLogFolder(u"Tovi Guard"))) /
                         "appsafecheck.txt"));
}

TEST_F(GuardNotification, TheSharingServiceIsFoundOnlyAmongTheAncestors) {
  // The test program has no such ancestor.
  EXPECT_TRUE(FindSharingServiceAncestor().empty());
  EXPECT_FALSE(IsStartedBySharingService());
  EXPECT_TRUE(IsInteractiveWindowStation());
  ASSERT_TRUE(jvxwin::SetSettingBool("interactiveStation", false));
  // The answer changes within one process, so the setting is read again at each call and not
  // remembered from the first.
  EXPECT_FALSE(IsInteractiveWindowStation());
}

}  // namespace
}  // namespace launchertest
