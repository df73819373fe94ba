// The add-in's share of the mail client's start: the client engine started and stopped with the
// installed add-in (registered per user, LoadBehavior 3, beside the add-in tests' scripted
// scheduling server) and without add-ins. The difference is the connection, the first ribbon
// request with the add-in's initialisation, loading the scheduling server and reading the cached
// profile. Mail clients disable an add-in whose start takes over a second; the aim is under 50 ms.
#include <benchmark/benchmark.h>
#include <win/module.h>
#include <win/registry.h>
#include <win/utf.h>

#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "MailClient.h"
#include "jvxtest/TempDir.h"

namespace {

using InstallFn = HRESULT(WINAPI*)(BOOL, LPCWSTR);

std::unique_ptr<jvxtest::TempPrefix> g_pPrefix;
HMODULE g_hAddin = nullptr;

bool Install() {
  g_pPrefix = std::make_unique<jvxtest::TempPrefix>();
  g_hAddin = LoadLibraryW(jvxwin::Utf8ToUtf16(CALBRIDGE_BENCH_MODULE).c_str());
  if (!g_hAddin) {
    return false;
  }
  auto pfnInstall = JvxProcAddress<InstallFn>(g_hAddin, "DllInstall");
  if (!pfnInstall || pfnInstall(TRUE, u"user") != S_OK) {
    return false;
  }
  HKEY hKey = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER,
                      u"Software\\Microsoft\\Office\\Outlook\\Addins\\CalBridge.OutlookConnector",
                      0, nullptr, 0, KEY_WRITE, nullptr, &hKey, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  const DWORD dwLoad = 3;
  RegSetValueExW(hKey, u"LoadBehavior", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwLoad),
                 sizeof dwLoad);
  RegCloseKey(hKey);
  return true;
}

void StartAndStop(benchmark::State& state, bool bAddins) {
  for (auto _ : state) {
    std::ostringstream out;
    mailclient::CMailClient client(&out);
    std::string error;
    if (!client.Start(bAddins, &error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    if (bAddins && out.str().find("connected") == std::string::npos) {
      state.SkipWithError("the add-in was not connected");
      return;
    }
    client.Stop();
  }
}

void BM_WithAddin(benchmark::State& state) {
  StartAndStop(state, true);
}
void BM_NoAddins(benchmark::State& state) {
  StartAndStop(state, false);
}

BENCHMARK(BM_WithAddin)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NoAddins)->Unit(benchmark::kMillisecond);

class ShareReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      m_ms[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const double with = m_ms["BM_WithAddin"];
    const double without = m_ms["BM_NoAddins"];
    if (with > 0 && without > 0) {
      std::printf(
          "mail client start and stop: with the add-in %.2f ms, without %.2f ms, "
          "the add-in's share %.2f ms (aim: under 50 ms)\n",
          with, without, with - without);
    }
  }

 private:
  std::map<std::string, double> m_ms;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (!Install()) {
    std::fprintf(stderr, "the add-in could not be installed from %s\n", CALBRIDGE_BENCH_MODULE);
    return 1;
  }
  ShareReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
