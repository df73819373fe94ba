// CPU time of one tick of the request service (timer 100's pass) with one request waiting for
// its answer: the client present with its channel up, and the client absent; against a bare
// WM_TIMER dispatched to an empty handler. Prints microseconds per tick, the ratio to the bare
// message and the share of the 10 ms period.
#include <benchmark/benchmark.h>
#include <common/HostInfo.h>
#include <common/PluginImpHelper.h>
#include <common/WinMsgChannel.h>
#include <stdlib.h>
#include <win/prefix.h>
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "ToviService.h"
#include "jvxtest/TempDir.h"
#include "meetingclient/TestClient.h"

namespace {

namespace fs = std::filesystem;
using W = Jvx::CStringT<char16_t>;

class CNoFeedback : public IToviServiceCallback {
 public:
  void ToviFeedback(int, const char16_t*) override {}
};

LRESULT CALLBACK EmptyProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  return m == WM_TIMER ? 0 : DefWindowProcW(h, m, w, l);
}

void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    DispatchMessageW(&msg);
  }
}

// One request queued and sent, waiting for an answer the client withholds.
void QueueWaitingRequest(CNoFeedback* pFeedback) {
  g_pToviService->SendRequest(kToviRequestPac, W(u""), pFeedback);
  BOOL bHandled = TRUE;
  g_pToviService->OnTimer(WM_TIMER, CToviService::kTimerId, 0, bHandled);
}

void BM_BareTimerMessage(benchmark::State& state) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = EmptyProc;
  wc.lpszClassName = u"JvxBenchEmpty";
  RegisterClassExW(&wc);
  HWND h = CreateWindowExW(0, wc.lpszClassName, u"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                           nullptr, nullptr);
  const MSG msg{h, WM_TIMER, 100, 0, 0, {0, 0}};
  for (auto _ : state) {
    benchmark::DoNotOptimize(DispatchMessageW(&msg));
  }
  DestroyWindow(h);
}

// The request queued while the client was present keeps waiting through both cases.
void BM_Tick(benchmark::State& state) {
  BOOL bHandled = TRUE;
  for (auto _ : state) {
    g_pToviService->OnTimer(WM_TIMER, CToviService::kTimerId, 0, bHandled);
  }
  state.counters["waiting"] = static_cast<double>(g_pToviService->Requests().size());
}

class TickReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.iterations > 0) {
        m_us[run.benchmark_name()] = run.GetAdjustedCPUTime() *
                                     benchmark::GetTimeUnitMultiplier(benchmark::kMicrosecond) /
                                     benchmark::GetTimeUnitMultiplier(run.time_unit);
      }
    }
  }
  void Report(const char* szName) {
    const double bare = m_us["BM_BareTimerMessage"];
    const double tick = m_us[szName];
    if (bare > 0 && tick > 0) {
      std::printf(
          "%-22s %9.2f us/tick, %7.1f x a bare WM_TIMER (%.3f us), of a 10 ms tick %.4f %% "
          "(goal < 0.1 %%)\n",
          szName, tick, tick / bare, bare, tick / 10000.0 * 100.0);
    }
  }

 private:
  std::map<std::string, double> m_us;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // A desktop of its own: the prefix, a signed client that withholds its answers.
  // In the temporary folder (TMPDIR), removed with its desktop's memory at the end.
  const jvxtest::TempDir prefix("jvx-bench-service");
  setenv("JVX_PREFIX", prefix.str().c_str(), 1);
  SetPluginProductType(2);
  const toviclient::CInstallResult install = toviclient::testing::InstallSignedClient();
  if (!install.bOk) {
    std::fprintf(stderr, "client install failed: %s\n", install.strError.c_str());
    return 1;
  }
  Json::Value scenario(Json::objectValue);
  scenario["faults"]["*"]["neverAnswer"] = true;
  toviclient::testing::WriteScenario(scenario);

  TickReporter reporter;
  CNoFeedback feedback;
  benchmark::RegisterBenchmark("BM_BareTimerMessage", BM_BareTimerMessage);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::ClearRegisteredBenchmarks();
  {
    toviclient::testing::CClientProcess client;
    if (!client.Start(install.strProgram)) {
      return 1;
    }
    g_pToviService = new CToviService;
    toviclient::testing::WaitUntil([] { return GetWinMsgChannel()->GetChannelType() == 1; });
    QueueWaitingRequest(&feedback);
    Pump();
    benchmark::RegisterBenchmark("BM_TickClientPresent", BM_Tick);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::ClearRegisteredBenchmarks();
    client.Stop();
  }
  toviclient::testing::WaitUntil([] { return !IsToviClientWindowPresent(); });
  benchmark::RegisterBenchmark("BM_TickClientAbsent", BM_Tick);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  g_pToviService->RemoveRequest(&feedback);
  delete g_pToviService;
  g_pToviService = nullptr;
  reporter.Report("BM_TickClientPresent");
  reporter.Report("BM_TickClientAbsent");
  benchmark::Shutdown();
  return 0;
}
