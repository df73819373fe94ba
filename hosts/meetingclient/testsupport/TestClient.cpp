/*
 * Installs, starts, watches and ends the meeting client for tests, and exchanges files with it
 * under the prefix. A started client reports on its standard output, a pipe whose first line
 * either begins with "ready " and carries a window handle or tells why it did not come up. Launch
 * and Await are the two halves of Start and must run in that order, since Await consumes the pipe
 * that Launch leaves in m_nOutput. The scenario is written for the client as JSON, and its
 * transcript is read back as one JSON value per line. Failures are mostly recorded as GoogleTest
 * failures as well as returned.
 */
#include "meetingclient/TestClient.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <win/json.h>
#include <win/prefix.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "ClientText.h"
#include "jvxtest/TestCa.h"

extern char** environ;

namespace toviclient::testing {

namespace fs = std::filesystem;

std::string BuiltClientProgram() {
  return MEETINGCLIENT_PROGRAM;
}

// Creates a test CA under strRoot, issues a signer from it and lets the installer call back to
// sign each file it passes. With bTrusted false the CA comes from CreateUntrusted and the rest
// runs the same way. A failed install is recorded as a test failure and still returned, so a
// caller outside a test can act on bOk.
CInstallResult InstallSignedClient(CInstallOptions options,
                                   const std::string& strSigner,
                                   const std::string& strRoot,
                                   bool bTrusted) {
  if (options.strProgram.empty()) {
    options.strProgram = BuiltClientProgram();
  }
  const jvxtest::CTestCa ca =
      bTrusted ? jvxtest::CTestCa::Create(strRoot) : jvxtest::CTestCa::CreateUntrusted(strRoot);
  const jvxtest::CTestIdentity signer = ca.Issue(strSigner);
  CInstallResult result = InstallMeetingClient(options, [&](const std::string& strFile) {
    return jvxtest::CTestCa::SignFile(strFile, signer);
  });
  if (!result.bOk) {
    ADD_FAILURE() << "installing the meeting client: " << result.strError;
  }
  return result;
}

CClientProcess::~CClientProcess() {
  Stop();
}

// Launches and then waits for the ready line. A client that reports anything else, or nothing in
// time, is killed here, so false means that no process of this object is left running.
bool CClientProcess::Start(const std::string& strProgram, const std::vector<std::string>& vecArgs) {
  if (!Launch(strProgram, vecArgs)) {
    return false;
  }
  const CClientOutcome outcome = Await();
  if (!outcome.bReady) {
    ADD_FAILURE() << "the meeting client did not come up: " << outcome.strLine << " (exit code "
                  << outcome.nExitCode << ")";
    Stop();
    return false;
  }
  return true;
}

// Ends the previous client first, as the object holds one pid and one pipe. On success the caller
// owes an Await, which reads and closes the pipe, or a Stop.
bool CClientProcess::Launch(const std::string& strProgram,
                            const std::vector<std::string>& vecArgs) {
  Stop();
  int fds[2];
  // Close-on-exec keeps both pipe ends out of the new program. Only the copy that adddup2 makes as
  // its standard output survives, because a duplicated descriptor does not inherit the flag.
  if (pipe2(fds, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe";
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  std::vector<std::string> args = {strProgram};
  args.insert(args.end(), vecArgs.begin(), vecArgs.end());
  // These pointers lead into the strings of args, so args must not change or go away before
  // posix_spawn has returned.
  std::vector<char*> argv;
  for (auto& a : args) {
    argv.push_back(a.data());
  }
  argv.push_back(nullptr);
  const int rc = posix_spawn(&m_pid, strProgram.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent has to drop its write end: while it stayed open, the read in Await would never see
  // the end of the pipe when the client exits without a line.
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    // After a failed spawn the pid's content is unspecified, and Stop would kill whatever positive
    // number it held.
    m_pid = -1;
    ADD_FAILURE() << "cannot start " << strProgram;
    return false;
  }
  m_nOutput = fds[0];
  return true;
}

// Reads up to the first newline, the end of the pipe or the deadline, then closes the pipe, so a
// second call without a new Launch fails. The 20 seconds cover both the line and the wait for an
// exit.
CClientOutcome CClientProcess::Await() {
  CClientOutcome outcome;
  if (m_nOutput < 0) {
    ADD_FAILURE() << "no launched program to wait for";
    return outcome;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{m_nOutput, POLLIN, 0};
    // A timeout and an interrupted poll both land here. The short wait of 100 ms lets the loop
    // look at the deadline again.
    if (poll(&p, 1, 100) <= 0) {
      continue;
    }
    char c;
    if (read(m_nOutput, &c, 1) != 1 || c == '\n') {
      break;
    }
    outcome.strLine += c;
  }
  close(m_nOutput);
  m_nOutput = -1;
  // For "ready 4711" the handle is read from "4711", the text after the six characters of the
  // prefix.
  if (outcome.strLine.rfind("ready ", 0) == 0) {
    outcome.bReady = true;
    m_hWnd = jvxwin::HandleFromDecimal(outcome.strLine.substr(6));
    return outcome;
  }
  // Without a ready line the program is expected to exit, and its code tells why. One that is
  // still running at the deadline keeps its m_pid, so that Stop can kill it.
  while (m_pid > 0 && std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    const pid_t r = waitpid(m_pid, &status, WNOHANG);
    if (r == m_pid) {
      outcome.nExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      // The process is reaped and its pid may be given to another one, so Stop must no longer
      // signal it.
      m_pid = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return outcome;
}

// Can be called at any time and repeatedly, since it resets each field it acts on. The waitpid
// after the kill reaps the child, which would otherwise stay as a zombie.
void CClientProcess::Stop() {
  if (m_pid > 0) {
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
  }
  if (m_nOutput >= 0) {
    close(m_nOutput);
  }
  m_pid = -1;
  m_nOutput = -1;
  m_hWnd = nullptr;
}

void WriteScenario(const Json::Value& scenario) {
  Json::StreamWriterBuilder builder;
  const std::string strPath = jvxwin::PrefixPath("meetingclient", true) + "/scenario.json";
  if (!jvxwin::WriteFileAtomic(strPath, Json::writeString(builder, scenario), false)) {
    ADD_FAILURE() << "cannot write " << strPath;
  }
}

// Gives the lines in file order. A line that does not parse, such as one still being written, is
// left out, and a file that cannot be opened gives an empty list.
std::vector<Json::Value> ReadTranscript() {
  std::vector<Json::Value> lines;
  std::ifstream in(jvxwin::PrefixPath("meetingclient") + "/transcript.jsonl");
  std::string strLine;
  while (std::getline(in, strLine)) {
    Json::Value value;
    if (jvxwin::ParseJson(strLine, value)) {
      lines.push_back(value);
    }
  }
  return lines;
}

std::vector<Json::Value> TranscriptLines(const char* szDirection) {
  std::vector<Json::Value> out;
  for (const Json::Value& line : ReadTranscript()) {
    if (line["dir"].asString() == szDirection) {
      out.push_back(line);
    }
  }
  return out;
}

std::string RequestPayload(const std::string& strText) {
  if (strText.rfind("Tovi ", 0) != 0) {
    return strText;
  }
  const auto options = ParseCommandOptions(strText);
  const auto it = options.find("uname");
  // A start command's "uname" is empty: its options are what it says.
  if (it == options.end() || it->second.empty()) {
    return strText;
  }
  return PercentDecode(it->second);
}

// Polls fn about every 10 ms and dispatches this thread's window messages before each check, as a
// condition may depend on a message that only this loop delivers. fn runs at least once, even with
// a zero timeout, and fn must not rely on being called a fixed number of times.
bool WaitUntil(const std::function<bool()>& fn, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    if (fn()) {
      return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

namespace {

// The program path a process started from a sealed copy was given at its start, or empty.
std::string SealedImageOf(const fs::path& procFolder) {
  // The entries in this file end in a zero byte, not a newline, hence the delimiter below.
  std::ifstream in(procFolder / "environ", std::ios::binary);
  const std::string strVar = "JVX_SEALED_IMAGE=";
  for (std::string entry; std::getline(in, entry, '\0');) {
    if (entry.rfind(strVar, 0) == 0) {
      return entry.substr(strVar.size());
    }
  }
  return std::string();
}

}  // namespace

// Walks /proc and kills each process whose executable is the given program, including clients that
// this process did not start. The path is made canonical first because the "exe" links hold
// resolved paths.
void EndClientsStartedFrom(const std::string& strProgram) {
  std::error_code ec;
  const fs::path target = fs::weakly_canonical(strProgram, ec);
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string strName = entry.path().filename().string();
    // Only the folders named by digits alone are processes.
    if (strName.find_first_not_of("0123456789") != std::string::npos) {
      continue;
    }
    std::error_code ec2;
    // A client started from a sealed copy of its program shows the copy; its starter gave it the
    // program's path.
    const std::string strExe = fs::read_symlink(entry.path() / "exe", ec2).string();
    if (strExe == target.string() || (strExe.rfind("/memfd:SealedCopyOf.", 0) == 0 &&
                                      SealedImageOf(entry.path()) == target.string())) {
      const pid_t pid = std::stoi(strName);
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);  // ours when the product started it in this process
    }
  }
}

}  // namespace toviclient::testing
