// The mail client program driven by scripts, twice on one prefix: the calendar survives.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <jvxtest/Files.h>

#include "Fixture.h"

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

}  // namespace
}  // namespace mailclient::test
