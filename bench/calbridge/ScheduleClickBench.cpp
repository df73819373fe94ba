// From the click on the explorer's "Schedule Meeting" to the invitation in the appointment's body,
// on the mail client engine in this process with the installed add-in and scheduling server; the
// meeting client runs in its own process (started by the product) and the settings window is
// confirmed at once by the window driver. Beside the total stand its unavoidable parts: the
// meeting client's round trips (its transcript's times from each request read to its answer), the
// 10 ms pre-command timer and the request service's 10 ms send timer of each request. The desktop
// has its shell running, as every signed-in desktop has.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>
#include <win/prefix.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "CalbridgeInstall.h"
#include "MailClient.h"
#include "jvxtest/DesktopShell.h"
#include "jvxtest/TempDir.h"
#include "meetingclient/TestClient.h"

namespace {

constexpr double kPreCommandTimerMs = 10;
constexpr double kSendTimerMs = 10;
// The road's floor: 2.2 times its timers and round trips, measured in the release tree pinned
// to one processor (scripts/bench, medians of 5; 2.6 on a loaded machine). Below it stand the
// checks of the meeting client's capabilities that the add-in makes before each schedule,
// which a faster road may not skip; the goal keeps the road near that floor.
constexpr double kFloorRatio = 2.2;
constexpr double kGoalRatio = 3.0;

std::unique_ptr<jvxtest::TempPrefix> g_pPrefix;

bool RunLine(mailclient::CMailClient& client, const std::string& strLine) {
  std::vector<std::string> words;
  std::string strError;
  return mailclient::SplitCommandLine(strLine, &words, &strError) && client.Run(words);
}

// The meeting client's time from reading each request to answering it, over the transcript's
// lines from nFrom on; the number of requests in nRequests.
double ClientRoundTripsMs(size_t nFrom, int* pnRequests) {
  const std::vector<Json::Value> lines = toviclient::testing::ReadTranscript();
  std::map<uint32_t, int64_t> mapRead;
  double dMs = 0;
  *pnRequests = 0;
  for (size_t i = nFrom; i < lines.size(); ++i) {
    const Json::Value& line = lines[i];
    const uint32_t nAction = line["action"].asUInt();
    if (line["dir"].asString() == "in" && line["via"].asString() != "launch") {
      mapRead[nAction] = line["ms"].asInt64();
      ++*pnRequests;
    } else if (line["dir"].asString() == "out" && mapRead.count(nAction)) {
      dMs += static_cast<double>(line["ms"].asInt64() - mapRead[nAction]);
      mapRead.erase(nAction);
    }
  }
  return dMs;
}

void BM_ClickToInvitation(benchmark::State& state) {
  double dUnavoidable = 0;
  double dRoundTrips = 0;
  int nIterations = 0;
  // One engine for all clicks, as the add-in lives once per mail client process.
  std::ostringstream out;
  mailclient::CMailClient client(&out);
  std::string strError;
  if (!client.Start(true, &strError)) {
    state.SkipWithError(strError.c_str());
    return;
  }
  for (auto _ : state) {
    out.str("");
    if (!RunLine(client, "slot \"tomorrow 10:00\" \"tomorrow 11:00\"") ||
        !RunLine(client, "answer window DUIMainFrame click btn_continue")) {
      state.SkipWithError("the road could not be set up");
      return;
    }
    const size_t nFrom = toviclient::testing::ReadTranscript().size();
    const auto start = std::chrono::steady_clock::now();
    if (!RunLine(client, "click explorer tvExpCmdScheduleMeeting") ||
        !RunLine(client, "wait 60000 until has mapi_toviMeetingKey active")) {
      state.SkipWithError(("the meeting was not scheduled:\n" + out.str()).c_str());
      return;
    }
    const double dTotal =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(dTotal / 1000.0);
    int nRequests = 0;
    const double dTrips = ClientRoundTripsMs(nFrom, &nRequests);
    dRoundTrips += dTrips;
    dUnavoidable += dTrips + kPreCommandTimerMs + kSendTimerMs * nRequests;
    ++nIterations;
    RunLine(client, "close active discard");
  }
  client.Stop();
  if (nIterations > 0) {
    state.counters["unavoidable_ms"] = dUnavoidable / nIterations;
    state.counters["client_round_trips_ms"] = dRoundTrips / nIterations;
  }
}

BENCHMARK(BM_ClickToInvitation)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  explicit RatioReporter(FILE* pSummary) : m_pSummary(pSummary) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const auto it = run.counters.find("unavoidable_ms");
      if (run.error_occurred || it == run.counters.end()) {
        continue;
      }
      const double dTotal = run.GetAdjustedRealTime();
      const double dUnavoidable = it->second.value;
      std::fprintf(
          m_pSummary,
          "click to invitation: %.2f ms in all, %.2f ms in its timers and round trips (the "
          "client's round trips %.2f ms, the pre-command timer and the send timers); its floor "
          "%.1f x them, the capability checks the add-in makes before each schedule; ratio %.2f "
          "(goal <= %.1f)\n",
          dTotal, dUnavoidable, run.counters.at("client_round_trips_ms").value, kFloorRatio,
          dUnavoidable > 0 ? dTotal / dUnavoidable : 0.0, kGoalRatio);
      std::fflush(m_pSummary);
    }
  }

 private:
  FILE* m_pSummary;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // The meeting client the product starts shares this process's output and says "ready" on
  // it: the summary keeps the output to itself, everything else goes to the error output.
  std::fflush(stdout);
  const int nSummary = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  FILE* pSummary = nSummary >= 0 ? fdopen(nSummary, "w") : nullptr;
  if (!pSummary || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
    std::fprintf(stderr, "the output could not be set aside for the summary\n");
    return 1;
  }
  g_pPrefix = std::make_unique<jvxtest::TempPrefix>();
  jvxtest::CDesktopShell shell;
  if (!shell.Install(g_pPrefix->path(), JVXWIN_EXPLORER) || !shell.Start()) {
    std::fprintf(stderr, "the desktop shell could not be started\n");
    return 1;
  }
  e2etest::CCalbridgeInstallOptions options;
  options.strModules = JVX_OUT_X64_DIR;
  options.strScenario = CALBRIDGE_BENCH_SCENARIO;
  options.strRegistrar = CALBRIDGE_INSTALL_EXE;
  const e2etest::CCalbridgeInstallResult install = e2etest::InstallCalbridge(options);
  if (!install.bOk) {
    std::fprintf(stderr, "the add-in could not be installed: %s\n", install.strError.c_str());
    return 1;
  }
  RatioReporter reporter(pSummary);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  toviclient::testing::EndClientsStartedFrom(install.strClientProgram);
  shell.Stop();
  g_pPrefix.reset();
  std::fclose(pSummary);
  return 0;
}
