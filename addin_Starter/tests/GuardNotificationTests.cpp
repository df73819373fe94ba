// The guard's loader notification in this process: a refused module's load fails and leaves a
// log line, an accepted one loads; and the start-up prompt's form.

#include <gtest/gtest.h>

#include <win/folders.h>
#include <win/window.h>
#include <windows.h>

#include "DllHackCheck.h"
#include "LauncherFixture.h"

namespace launchertest {
namespace {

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
    m_guard.SetLauncherPath(GuardText(m_launcher / "addin_Starter.exe"));
    m_guard.Guard().strDataFolder = GuardText(prefix() / "AppData" / "Tovi") + u"/";
    m_guard.Guard().vecSystemFolders = GuardSystemFolders();
    ASSERT_TRUE(m_guard.Log().Open(HackCheckLogFolder()));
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
  EXPECT_FALSE(m_guard.RegisterDllLoadNotification());  // once
  std::u16string expected;
  const std::u16string pid = jvxwin::Utf8ToUtf16(std::to_string(GetCurrentProcessId()));
  for (const NotifiedLoad& c : cases) {
    const fs::path path = Folder(c.szFolder) / c.szFile;
    fs::create_directories(path.parent_path());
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
    EXPECT_EQ(static_cast<DWORD>(ERROR_DLL_INIT_FAILED), GetLastError()) << c;
    expected += GuardText(path) + u" loaded by " + m_guard.LauncherPath() + u"(" + pid +
                u") didn't pass the verification, error code " +
                jvxwin::Utf8ToUtf16(std::to_string(c.dwCode)) + u"\n";
  }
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
  jvxwin::SetMessageBoxHook([&](const jvxwin::MessageBoxRecord& r) {
    boxes.push_back(r);
    return IDYES;
  });
  EXPECT_TRUE(m_guard.PromptUnknownPublisher(GuardText(m_launcher / "plugin.so"), nullptr, false,
                                             0x800B0100u));
  jvxwin::SetMessageBoxHook({});
  ASSERT_EQ(1u, boxes.size());
  EXPECT_EQ(
      u"addin_Starter.exe is using plugin.so from an unknown publisher. Are you sure you "
      u"want to run this software?",
      boxes[0].strText);
  EXPECT_EQ(u"Tovi Meetings", boxes[0].strCaption);
  EXPECT_EQ(static_cast<UINT>(MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2), boxes[0].uType);
  EXPECT_EQ(nullptr, boxes[0].hOwner);
  m_guard.Stop();
  EXPECT_TRUE(GuardLogText().empty());  // asked, not logged
}

TEST_F(GuardNotification, TheSharingServiceIsFoundOnlyAmongTheAncestors) {
  // The test program has no such ancestor.
  EXPECT_TRUE(FindSharingServiceAncestor().empty());
  EXPECT_FALSE(IsStartedBySharingService());
  EXPECT_TRUE(IsInteractiveWindowStation());
  ASSERT_TRUE(jvxwin::SetSettingBool("interactiveStation", false));
  EXPECT_FALSE(IsInteractiveWindowStation());
}

}  // namespace
}  // namespace launchertest
