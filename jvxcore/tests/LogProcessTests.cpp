/*
 * Checks the parts of logging that reach beyond one process or depend on how it was started: two
 * helper processes appending to one file, a report program launched by a log statement, and the
 * choice of the log folder from the command line. Results are read back from files in a temporary
 * folder or from the returned folder name. The tests change the environment, the command line and
 * process-wide settings, so the fixtures and some tests restore these afterwards.
 */
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <win/utf.h>

#include "DefaultLogGuard.h"
#include "jvxkit/JvxCommandLine.h"
#include "jvxkit/JvxFileName.h"
#include "jvxkit/JvxLogging.h"
#include "jvxtest/Files.h"
#include "jvxtest/TempDir.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

// Starts the program named by its full path, without a PATH search, and does not wait for it. The
// argument array must end with a null pointer; it points into args, which outlives the call.
pid_t Spawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) {
    argv.push_back(const_cast<char*>(a.c_str()));
  }
  argv.push_back(nullptr);
  pid_t pid = 0;
  EXPECT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0) << args[0];
  return pid;
}

int WaitExit(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  // A child that was ended by a signal has no exit code, so it counts as -1 and cannot pass for
  // success.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class LogProcessTest : public jvxtest::PrefixTest {
 protected:
  jvxtest::TempDir m_dir{"logproc"};

  logtest::DefaultLogGuard m_defaultLog;
};

TEST_F(LogProcessTest, TwoProcessesAppendingOneFileInterleaveWholeLines) {
  const std::string helper = std::string(JVX_TEST_BINARY_DIR) + "/helpers/jvx_log_append_helper";
  const std::string file = m_dir.str() + "/shared.log";
  constexpr int kLines = 3000;
  const pid_t a = Spawn({helper, file, "alpha", std::to_string(kLines)});
  // Started before the first one is waited for, so that both write at the same time.
  const pid_t b = Spawn({helper, file, "beta", std::to_string(kLines)});
  ASSERT_EQ(WaitExit(a), 0);
  ASSERT_EQ(WaitExit(b), 0);

  std::istringstream in(jvxtest::ReadFileBytes(file));
  const std::regex kLine(
      R"(\[\d+:\d+:\d\d-\d\d/\d\d:\d\d:\d\d\.\d\d\d:INFO:LogAppendHelper\.cpp\(\d+\)\] (alpha|beta) (\d+) ([ab]{200}))");
  std::map<std::string, int> next;
  int firstLines = 0;
  std::string line;
  while (std::getline(in, line)) {
    // Each process puts this line into the file once, possibly between lines of the other, so it
    // is counted apart from the pattern.
    if (line == "CJvxLoggingThread first log line") {
      ++firstLines;
      continue;
    }
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, kLine)) << line;
    const std::string tag = m[1];
    // The 200 filler letters must all equal the tag's first letter; a mix of a and b would mean
    // that two lines had run into each other.
    ASSERT_EQ(m[3].str().find_first_not_of(tag[0]), std::string::npos) << line;
    // A missing map entry starts at 0, so each tag must count 0, 1, 2 and so on. A lost, doubled
    // or swapped line breaks the sequence, and the final count of 3000 shows that the end is there
    // too.
    EXPECT_EQ(std::stoi(m[2]), next[tag]) << line;  // each process's lines in order
    next[tag] = std::stoi(m[2]) + 1;
  }
  EXPECT_EQ(firstLines, 2);
  EXPECT_EQ(next["alpha"], kLines);
  EXPECT_EQ(next["beta"], kLines);
}

class LogReportTest : public jvxtest::PrefixTest {
 protected:
  void SetUp() override {
    // Set before any statement runs, because the report program learns from its environment where
    // to write.
    setenv("JVX_TEST_REPORT_OUT", m_out.c_str(), 1);
    unsetenv("JVX_TEST_REPORT_SLEEP_MS");
    logging::SetLogItems(false, false, false, false);
    logging::SetShowErrorDialogs(true);
  }
  void TearDown() override {
    logging::SetShowErrorDialogs(false);
    logging::SetLogItems(true, true, true, false);
    unsetenv("JVX_TEST_REPORT_OUT");
    unsetenv("JVX_TEST_REPORT_SLEEP_MS");
  }
  jvxtest::TempDir m_dir{"logreport"};
  // Built from m_dir, so it must stay declared after it.
  std::string m_out = m_dir.str() + "/report.txt";

  logtest::DefaultLogGuard m_defaultLog;
};

TEST_F(LogReportTest, ReportProgramGetsTheLineAsItsOneArgument) {
  logging::LogMessage("r.cc", 4, logging::LOG_ERROR_REPORT).stream()
      << "two words \"quoted\" & $(not a shell)";
  // The file is already there because the statement waits for the report program. The quotes,
  // ampersand and $( ) come back unchanged, so no shell has interpreted them.
  ASSERT_TRUE(fs::exists(m_out));
  EXPECT_EQ(jvxtest::ReadFileBytes(m_out),
            "2\n[ERROR_REPORT:r.cc(4)] two words \"quoted\" & $(not a shell)\n");
}

TEST_F(LogReportTest, NoProgramWithoutTheDialogFlagOrForOtherSeverities) {
  // Each of the two statements lacks one condition: this one has the flag but not the severity,
  // the next has the severity but not the flag.
  logging::LogMessage("r.cc", 5, logging::LOG_ERROR).stream() << "plain error";
  logging::SetShowErrorDialogs(false);
  logging::LogMessage("r.cc", 6, logging::LOG_ERROR_REPORT).stream() << "not shown";
  EXPECT_FALSE(fs::exists(m_out));
}

TEST_F(LogReportTest, AHangingReportProgramDoesNotHoldTheStatement) {
  // The program writes its file only long after the statement has stopped waiting for it.
  setenv("JVX_TEST_REPORT_SLEEP_MS", "5000", 1);
  // The wait ends after 100 ms while the program sleeps for 5000 ms, so the missing file proves
  // that the statement returned early.
  logging::SetReportProgramWaitLimit(100);
  logging::LogMessage("r.cc", 7, logging::LOG_ERROR_REPORT).stream() << "slow";
  logging::SetReportProgramWaitLimit(logging::kReportProgramWaitMs);
  EXPECT_FALSE(fs::exists(m_out));
}

}  // namespace

namespace {

class LogFolderTest : public jvxtest::PrefixTest {
 protected:
  void SetUp() override {
    m_saved = Jvx::GetFileLocationPolicy();
    Jvx::FileLocationPolicy policy = m_saved;
    policy.useLogDirSwitch = true;
    Jvx::SetFileLocationPolicy(policy);
    // With no command line the optional stays empty, which TearDown must be able to tell from an
    // empty string.
    if (const Jvx::CommandLine* pLine = Jvx::CommandLine::ForCurrentProcess()) {
      m_strLine = pLine->command_line_string();
    }
  }
  void TearDown() override {
    Jvx::SetFileLocationPolicy(m_saved);
    // The process's command line as it was: none, for the tests that look for none.
    if (m_strLine) {
      Jvx::CommandLine::Init(*m_strLine);
    } else {
      Jvx::CommandLine::Reset();
    }
  }
  // Replaces the command line of the whole process and asks for the folder again, so calls can
  // follow each other with different values.
  std::string FolderFor(const std::string& logdir) {
    Jvx::CommandLine::Init(jvxwin::Utf8ToUtf16("me.exe --logdir=" + logdir));
    const Jvx::CStringW folder = logging::GetLogFolder(false);
    return jvxwin::Utf16ToUtf8(std::u16string_view(folder.c_str(), folder.GetLength()));
  }
  Jvx::FileLocationPolicy m_saved;
  std::optional<std::u16string> m_strLine;
  jvxtest::TempDir m_dir{"logfolder"};

  logtest::DefaultLogGuard m_defaultLog;
};

TEST_F(LogFolderTest, LogdirSwitchCountsOnlyForAnOwnFolder) {
  const fs::path own = m_dir.path() / "own";
  fs::create_directory(own);
  // The link leads to a folder that is accepted under its own name, so refusing it shows that the
  // link itself is judged.
  fs::create_directory_symlink(own, m_dir.path() / "link");
  jvxtest::WriteFileBytes(m_dir.path() / "file", "x");
  EXPECT_EQ(FolderFor(own.string()), own.string());

  const std::string fallback = FolderFor((m_dir.path() / "missing").string());
  EXPECT_NE(fallback.find("logs"), std::string::npos) << fallback;
  // Searching backwards from position 0 tests only the start of the string: the fallback must not
  // lie in the test's folder.
  EXPECT_EQ(fallback.rfind(m_dir.str(), 0), std::string::npos) << fallback;
  EXPECT_EQ(FolderFor((m_dir.path() / "link").string()), fallback);
  EXPECT_EQ(FolderFor((m_dir.path() / "file").string()), fallback);
  // Giving a folder to another user takes root rights, so other accounts leave this case out.
  if (geteuid() == 0) {
    const fs::path other = m_dir.path() / "other";
    fs::create_directory(other);
    ASSERT_EQ(chown(other.c_str(), 65534, 65534), 0);
    EXPECT_EQ(FolderFor(other.string()), fallback);
  }
  EXPECT_FALSE(logging::IsOwnedLogFolder(nullptr));
  EXPECT_FALSE(logging::IsOwnedLogFolder(u""));
}

}  // namespace
