// Modules still loaded when a process ends normally get their detach, the one attached last
// first, with lpReserved set, before any static object ends; one freed before is not detached
// again.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace {

struct CExitRun {
  int nExitCode = -1;
  std::string strOutput;
};

CExitRun RunExitLoader(const std::vector<std::string>& vecSteps) {
  CExitRun run;
  int fds[2];
  if (pipe(fds) != 0) {
    return run;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::vector<std::string> vecArgs{JVXWIN_EXIT_LOADER};
  vecArgs.insert(vecArgs.end(), vecSteps.begin(), vecSteps.end());
  std::vector<char*> argv;
  for (std::string& a : vecArgs) {
    argv.push_back(a.data());
  }
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (rc == 0) {
    char buf[256];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) {
      run.strOutput.append(buf, static_cast<size_t>(n));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    run.nExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  close(fds[0]);
  return run;
}

std::string ExitModule(const char* szName) {
  return std::string(JVXWIN_EXIT_DIR) + "/exit" + szName + "64.dll";
}

struct CExitCase {
  const char* szName;
  std::vector<std::string> vecSteps;
  int nExitCode;
  const char* szOutput;
};
std::ostream& operator<<(std::ostream& os, const CExitCase& c) {
  return os << c.szName;
}

class ExitDetach : public ::testing::TestWithParam<CExitCase> {};

TEST_P(ExitDetach, StillLoadedModulesDetachInReverseOrderBeforeStaticsEnd) {
  const CExitCase& c = GetParam();
  const CExitRun run = RunExitLoader(c.vecSteps);
  EXPECT_EQ(c.nExitCode, run.nExitCode) << run.strOutput;
  EXPECT_EQ(c.szOutput, run.strOutput);
}

const std::string kExitFirst = ExitModule("first");
const std::string kExitSecond = ExitModule("second");

INSTANTIATE_TEST_SUITE_P(
    Loader,
    ExitDetach,
    ::testing::Values(
        CExitCase{"ReturnFromMain",
                  {"load:" + kExitFirst, "load:" + kExitSecond},
                  0,
                  "first attach\nsecond attach\n"
                  "second detach exit second\nfirst detach exit first\n"
                  "second statics end\nfirst statics end\n"},
        CExitCase{"ExitWithCode",
                  {"load:" + kExitSecond, "load:" + kExitFirst, "exit:7"},
                  7,
                  "second attach\nfirst attach\n"
                  "first detach exit first\nsecond detach exit second\n"
                  "first statics end\nsecond statics end\n"},
        // A freed module was detached by its last free and is gone: only the other at exit.
        CExitCase{"FreedBeforeExit",
                  {"load:" + kExitFirst, "load:" + kExitSecond, "free:" + kExitFirst},
                  0,
                  "first attach\nsecond attach\nfirst detach free first\nfirst statics end\n"
                  "second detach exit second\nsecond statics end\n"},
        // A second reference keeps it attached after one free; loaded again after its last
        // free, it is attached once more and detached once at exit.
        CExitCase{"LoadedAgain",
                  {"load:" + kExitFirst, "load:" + kExitFirst, "free:" + kExitFirst,
                   "free:" + kExitFirst, "load:" + kExitFirst},
                  0,
                  "first attach\nfirst detach free first\nfirst statics end\n"
                  "first attach\nfirst detach exit first\nfirst statics end\n"}),
    [](const ::testing::TestParamInfo<CExitCase>& info) { return std::string(info.param.szName); });

}  // namespace
