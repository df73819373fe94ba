#pragma once
// The meeting client for tests of the modules that talk to it: install it signed into the
// test's prefix, run it as a process of its own, give it a scenario and read its transcript.
// Errors fail the current test (ADD_FAILURE).

#include <json/json.h>
#include <sys/types.h>
#include <windows.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "meetingclient/ClientInstall.h"

namespace toviclient::testing {

// The company the test client is signed as, and the authority its signer certificate chains to.
inline constexpr const char* kTestSignerName = "Tovi Communications, Inc.";
inline constexpr const char* kTestRootName = "Jvx Test DigiCert Root CA";

// The built client program.
std::string BuiltClientProgram();

// Installs the client into the current prefix and signs "Tovi.exe" by strSigner, issued by a
// fresh CA named strRoot (trusted in the prefix unless bTrusted is false).
CInstallResult InstallSignedClient(CInstallOptions options = {},
                                   const std::string& strSigner = kTestSignerName,
                                   const std::string& strRoot = kTestRootName,
                                   bool bTrusted = true);

// What became of a started client: it came up as the client, or it ended (a start while another
// client runs hands its launch URL over and ends).
struct CClientOutcome {
  bool bReady = false;
  int nExitCode = -1;   // when it ended; -1 when it did not end in time or ended by a signal
  std::string strLine;  // the first line it printed
};

// A running client. Stop (or the destructor) ends it.
class CClientProcess {
 public:
  CClientProcess() = default;
  ~CClientProcess();
  CClientProcess(const CClientProcess&) = delete;
  CClientProcess& operator=(const CClientProcess&) = delete;

  // Starts strProgram with the arguments and waits (up to 20 s) until it is ready.
  bool Start(const std::string& strProgram, const std::vector<std::string>& vecArgs = {});
  // Starts strProgram without waiting; Await tells what became of it.
  bool Launch(const std::string& strProgram, const std::vector<std::string>& vecArgs = {});
  // Waits (up to 20 s) until the launched program is ready or has ended.
  CClientOutcome Await();
  void Stop();
  // Forgets the process without ending it (one the plug-in started itself, say).
  pid_t Pid() const { return m_pid; }
  HWND Window() const { return m_hWnd; }

 private:
  pid_t m_pid = -1;
  int m_nOutput = -1;  // read end of the program's standard output until Await
  HWND m_hWnd = nullptr;
};

// Writes the scenario the client reads before each request ($JVX_PREFIX/meetingclient/...).
void WriteScenario(const Json::Value& scenario);
// The transcript's lines so far.
std::vector<Json::Value> ReadTranscript();
// Lines of the transcript with the direction ("in", "out", "note").
std::vector<Json::Value> TranscriptLines(const char* szDirection);
// A request's text as the client read it: the percent-decoded "uname" of a schedule or profile
// command; any other text (a start command, a sender id and its request, a launch URL) as it is.
std::string RequestPayload(const std::string& strText);

// Polls fn (every 10 ms, running this thread's messages meanwhile) until it holds or the time
// is up; the last answer.
bool WaitUntil(const std::function<bool()>& fn,
               std::chrono::milliseconds timeout = std::chrono::seconds(20));

// Ends every process of the prefix whose program is a client (after a test started one through
// the product), and waits for them.
void EndClientsStartedFrom(const std::string& strProgram);

}  // namespace toviclient::testing
