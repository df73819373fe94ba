// The administrator route of the shell open helpers: an elevated host has the desktop shell open
// things, or starts them with the shell's token, and never opens anything with its own rights.
#include "common/ShellOpen.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include <windows.h>

#include "WideText.h"
#include "common/UnelevatedStart.h"
#include "jvxkit/JvxStringConvert.h"
#include "jvxtest/DesktopShell.h"
#include "jvxtest/Files.h"
#include "jvxtest/TempDir.h"

namespace fs = std::filesystem;

namespace {

using commontest::W;
using commontest::Wide;

// An elevated host ("host_admin") on a desktop whose shell program, when started, belongs to
// "alice".
class AdminShellOpen : public jvxtest::PrefixTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(jvxwin::SetSettingString("userName", "host_admin"));
    ASSERT_TRUE(jvxwin::SetSettingString("shellUserName", "alice"));
    ASSERT_TRUE(jvxwin::SetSettingInt("elevationType", 2));
    ASSERT_TRUE(IsAdministratorsMember());
    ASSERT_TRUE(m_shell.Install(prefix(), JVX_OUT_DIR "/desktop/explorer.exe"));
    fs::create_directories(m_dir.path() / "logs");
    jvxtest::WriteFileBytes(m_dir.path() / "report.pdf", "%PDF");
    jvxtest::WriteFileBytes(m_dir.path() / "notes.txt", "x");
  }
  void StartShell() { ASSERT_TRUE(m_shell.Start()); }

  // A program file that writes the identity it was started with beside itself.
  fs::path IdentityProgram(const std::string& name) const {
    const fs::path p = m_dir.path() / name;
    jvxtest::WriteFileBytes(
        p,
        "#!/bin/sh\nprintf '%s %s %s\\n' \"$JVX_USER\" \"$JVX_ELEVATION\" \"$JVX_ADMIN\" "
        "> \"$0.out\"\n");
    chmod(p.c_str(), 0700);
    return p;
  }
  static std::string AwaitLine(const fs::path& p) {
    std::string text;
    for (int i = 0; i < 1000; ++i) {
      text = fs::exists(p) ? jvxtest::ReadFileBytes(p) : std::string();
      if (!text.empty() && text.back() == '\n') {
        break;
      }
      Sleep(10);
    }
    return text;
  }

  std::string Path(const std::string& rel) const { return (m_dir.path() / rel).string(); }

  jvxtest::TempDir m_dir;
  jvxtest::CDesktopShell m_shell;
};

TEST_F(AdminShellOpen, TheDesktopShellOpensAsItsUser) {
  StartShell();
  const struct {
    int nKind;
    std::string strText;
    std::string strVerb;
    std::string strFile;
    std::string strDirectory;
  } kCases[] = {
      {kOpenWebUrl, "https://tovi.us/a", "open", "https://tovi.us/a", ""},
      {kOpenMailto, "mailto:a@tovi.us", "open", "mailto:a@tovi.us", ""},
      {kOpenFolder, Path("logs"), "explore", Path("logs"), ""},
      {kOpenFile, Path("report.pdf"), "open", Path("report.pdf"), ""},
      {kOpenFileSelected, Path("notes.txt"), "select", Path("notes.txt"), m_dir.str()},
  };
  size_t nRecords = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.strText);
    EXPECT_TRUE(OpenByType(c.nKind, Wide(c.strText)));
    const auto records = jvxwin::ShellLogRecords();
    ASSERT_EQ(records.size(), ++nRecords);
    const jvxwin::ShellLogRecord& r = records.back();
    EXPECT_EQ(r.strVerb, c.strVerb);
    EXPECT_EQ(r.strFile, c.strFile);
    EXPECT_EQ(r.strDirectory, c.strDirectory);
    EXPECT_EQ(r.dwPid, m_shell.Pid());
    EXPECT_EQ(r.strUser, "alice");
    EXPECT_FALSE(r.bElevated);
  }
  // The shell's own failure is the answer: no program is started in its place.
  EXPECT_FALSE(ShellOpenDocument(Wide(Path("missing.pdf"))));
  EXPECT_EQ(jvxwin::ShellLogRecords().size(), nRecords);
}

TEST_F(AdminShellOpen, WithoutTheShellsAutomationTheProgramStartsWithItsToken) {
  // The shell runs but shows no desktop view, so its automation object cannot be had.
  ASSERT_TRUE(jvxwin::SetSettingBool("shellDesktopView", false));
  StartShell();
  const fs::path program = IdentityProgram("whoami.exe");
  bool bUnavailable = false;
  EXPECT_FALSE(ShellExecuteWithDesktopShell(Wide(program.string()), &bUnavailable));
  EXPECT_TRUE(bUnavailable);
  ASSERT_TRUE(OpenByType(kOpenFile, Wide(program.string())));
  EXPECT_EQ(AwaitLine(program.string() + ".out"), "alice 3 0\n");
  EXPECT_TRUE(jvxwin::ShellLog().empty());
}

TEST_F(AdminShellOpen, AQuoteInTheTextIsRefusedAtTheFallback) {
  ASSERT_TRUE(jvxwin::SetSettingBool("shellDesktopView", false));
  StartShell();
  // Were the text quoted as it stands, its quote would end the program's name early and start
  // the program "a" with an argument.
  const fs::path early = IdentityProgram("a");
  const fs::path named = IdentityProgram("a\" b.exe");
  EXPECT_FALSE(OpenByType(kOpenFile, Wide(named.string())));
  EXPECT_FALSE(ShellRunFile(Wide(named.string())));
  Sleep(200);
  EXPECT_FALSE(fs::exists(early.string() + ".out"));
  EXPECT_FALSE(fs::exists(named.string() + ".out"));
}

TEST_F(AdminShellOpen, NoTaskbarNothingStarts) {
  const fs::path program = IdentityProgram("whoami.exe");
  EXPECT_FALSE(OpenByType(kOpenFile, Wide(program.string())));
  EXPECT_FALSE(OpenByType(kOpenWebUrl, u"https://tovi.us/a"));
  EXPECT_EQ(GetShellProcessToken(), nullptr);
  EXPECT_FALSE(RunUnelevated(Jvx::CUtf8ToWide("\"" + program.string() + "\"").c_str()));
  Sleep(200);
  EXPECT_FALSE(fs::exists(program.string() + ".out"));
  EXPECT_TRUE(jvxwin::ShellLog().empty());
}

TEST_F(AdminShellOpen, RunUnelevatedStartsWithTheShellsToken) {
  StartShell();
  const fs::path program = IdentityProgram("run.exe");
  const W cmd = Wide("\"" + program.string() + "\"");
  EXPECT_FALSE(CreateProcessWithShellToken(cmd.c_str(), nullptr));
  HANDLE hToken = GetShellProcessToken();
  ASSERT_NE(hToken, nullptr);
  EXPECT_FALSE(CreateProcessWithShellToken(nullptr, hToken));
  CloseHandle(hToken);
  EXPECT_TRUE(RunUnelevated(cmd.c_str()));
  EXPECT_EQ(AwaitLine(program.string() + ".out"), "alice 3 0\n");
}

}  // namespace
