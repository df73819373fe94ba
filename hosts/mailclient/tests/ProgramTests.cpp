// The mail client program driven by scripts, twice on one prefix: the calendar survives.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <jvxtest/Files.h>
#include <jvxtest/Wait.h>

#include <filesystem>
#include <fstream>

#include "Fixture.h"
#include "Store.h"

extern char** environ;

namespace mailclient::test {
namespace {

// Runs the program with a script on standard input; its exit code and output.
int RunProgram(const std::vector<std::string>& args, const std::string& script, std::string* pOut) {
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) {
    return -1;
  }
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in[0], 0);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_adddup2(&fa, out[1], 2);
  posix_spawn_file_actions_addclose(&fa, in[1]);
  posix_spawn_file_actions_addclose(&fa, out[0]);
  std::vector<char*> argv;
  std::string exe = MAILCLIENT_EXE;
  argv.push_back(exe.data());
  std::vector<std::string> copy = args;
  for (auto& a : copy) {
    argv.push_back(a.data());
  }
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  close(in[0]);
  close(out[1]);
  if (rc != 0) {
    close(in[1]);
    close(out[0]);
    return -1;
  }
  if (write(in[1], script.data(), script.size()) != static_cast<ssize_t>(script.size())) {
    ADD_FAILURE() << "cannot write the script";
  }
  close(in[1]);
  pOut->clear();
  char buf[4096];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) {
    pOut->append(buf, static_cast<size_t>(n));
  }
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

using Program = MailClientTest;

TEST_F(Program, ScriptsDriveTheClientAndTheCalendarSurvives) {
  std::string out;
  ASSERT_EQ(RunProgram({"--script", "-"},
                       "new meeting \"Quarterly review\"   # makes item 1\n"
                       "set 1 start \"2026-12-21 14:00\"\n"
                       "set 1 duration 45\n"
                       "set 1 location \"Room 7\"\n"
                       "userprop 1 kSrc client\n"
                       "open 1\n"
                       "ribbon inspector 1\n"
                       "save 1\n",
                       &out),
            0)
      << out;
  EXPECT_NE(out.find("add-in TestAddin.Connector: connected"), std::string::npos) << out;
  EXPECT_NE(out.find("TestBtn_Add visible image"), std::string::npos) << out;
  EXPECT_NE(out.find("event Write"), std::string::npos) << out;

  ASSERT_EQ(RunProgram({"--no-addins", "list"}, "", &out), 0) << out;
  EXPECT_NE(out.find("1  2026-12-21 14:00 - 2026-12-21 14:45  Quarterly review  @ Room 7"),
            std::string::npos)
      << out;
  ASSERT_EQ(RunProgram({"--no-addins", "show", "1"}, "", &out), 0) << out;
  EXPECT_NE(out.find("user property: kSrc = client"), std::string::npos) << out;
}

TEST_F(Program, AFailingLineStopsTheScriptWithItsNumber) {
  std::string out;
  EXPECT_EQ(RunProgram({"--no-addins", "--script", "-"}, "echo one\nfrobnicate\necho two\n", &out),
            1);
  EXPECT_NE(out.find("error: unknown command frobnicate"), std::string::npos) << out;
  EXPECT_NE(out.find("line 2 failed"), std::string::npos) << out;
  EXPECT_EQ(out.find("two"), std::string::npos) << out;
  EXPECT_EQ(RunProgram({"--no-addins", "--script", "-"}, "echo \"unterminated\n", &out), 1);
  EXPECT_NE(out.find("a quote is not closed"), std::string::npos) << out;
}

// A second mail client on the desktop of a running one refuses to start with a line saying so
// and writes nothing: the running one's appointment is the only one saved, under the first id.
TEST_F(Program, ASecondClientOnTheDesktopRefusesAndLosesNothing) {
  int in[2];
  ASSERT_EQ(0, pipe(in));
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in[0], 0);
  posix_spawn_file_actions_addclose(&fa, in[1]);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  std::string exe = MAILCLIENT_EXE;
  std::string strNoAddins = "--no-addins";
  std::string strScript = "--script";
  std::string strStdin = "-";
  char* argv[] = {exe.data(), strNoAddins.data(), strScript.data(), strStdin.data(), nullptr};
  pid_t pidFirst = 0;
  ASSERT_EQ(0, posix_spawn(&pidFirst, exe.c_str(), &fa, nullptr, argv, environ));
  posix_spawn_file_actions_destroy(&fa);
  close(in[0]);
  // The first client holds the desktop once its process id is in the lock file.
  const std::string strLock = CDesktopInstance::DefaultPath();
  ASSERT_TRUE(jvxtest::WaitUntil([&] {
    std::ifstream lock(strLock);
    std::string strPid;
    return lock >> strPid && strPid == std::to_string(pidFirst);
  }));

  std::string out;
  EXPECT_EQ(
      3, RunProgram({"--no-addins", "--script", "-"}, "new appointment \"Lunch\"\nsave 1\n", &out));
  EXPECT_NE(out.find("mailclient: another mail client runs on this desktop (process " +
                     std::to_string(pidFirst) + ")"),
            std::string::npos)
      << out;
  EXPECT_FALSE(std::filesystem::exists(CStore::DefaultPath()));

  const std::string strFirst = "new appointment \"Dentist\"\nsave 1\n";
  ASSERT_EQ(static_cast<ssize_t>(strFirst.size()), write(in[1], strFirst.data(), strFirst.size()));
  close(in[1]);
  int status = 0;
  ASSERT_EQ(pidFirst, waitpid(pidFirst, &status, 0));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status));
  CStore store;
  ASSERT_TRUE(store.Load(nullptr));
  ASSERT_EQ(1u, store.Data().vecItems.size());
  EXPECT_EQ(u"Dentist", store.Data().vecItems[0].strSubject);
  EXPECT_EQ(1, store.Data().vecItems[0].nId);

  // The desktop is free again: the next client starts and finds the appointment.
  EXPECT_EQ(0, RunProgram({"--no-addins", "show", "1"}, "", &out)) << out;
  EXPECT_NE(out.find("Dentist"), std::string::npos) << out;
}

// The desktop's lock file is written (the holder's process id): a link in its place is told as
// what it is, not as another running mail client, and the file it names is left as it was.
TEST_F(Program, ALinkInPlaceOfTheLockFileIsToldAsALink) {
  const std::string strLock = CDesktopInstance::DefaultPath();
  const std::filesystem::path other = std::filesystem::path(strLock).parent_path() / "other.txt";
  struct Case {
    bool bSymbolic;
    const char* szSaid;
  };
  for (const Case& c :
       {Case{true, "is a symbolic link"}, Case{false, "is not a file of its own"}}) {
    std::filesystem::remove(strLock);
    jvxtest::WriteFileBytes(other, "the user's text");
    if (c.bSymbolic) {
      std::filesystem::create_symlink(other, strLock);
    } else {
      std::filesystem::create_hard_link(other, strLock);
    }
    std::string out;
    EXPECT_EQ(3, RunProgram({"--no-addins", "--script", "-"}, "echo one\n", &out)) << c.szSaid;
    EXPECT_NE(out.find(c.szSaid), std::string::npos) << out;
    EXPECT_EQ(out.find("another mail client runs"), std::string::npos) << out;
    EXPECT_EQ("the user's text", jvxtest::ReadFileBytes(other.string())) << c.szSaid;
  }
  std::filesystem::remove(strLock);
}

}  // namespace
}  // namespace mailclient::test
