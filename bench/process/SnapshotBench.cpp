// A process snapshot (CreateToolhelp32Snapshot and a walk of its entries) against the bare
// listing of /proc's process folders, as the machine runs and with 200 and 1,000 extra sleeping
// processes that the benchmark starts before and ends after its runs. Prints the time of each
// and the ratio of the snapshot to the listing.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "win/process.h"

namespace {

// Only printed beside each measured ratio; the exit code does not depend on it.
constexpr double kGoalRatio = 5.0;

// Extra processes that sleep until they are ended.
class CSleepers {
 public:
  ~CSleepers() { EndAll(); }
  // Adds nCount processes to those already held, and 0 adds none and succeeds. When a spawn fails,
  // those started so far stay in m_pids, so the destructor still ends them.
  bool Start(int nCount) {
    char szProgram[] = "sleep";
    char szSeconds[] = "3600";
    char* argv[] = {szProgram, szSeconds, nullptr};
    for (int i = 0; i < nCount; ++i) {
      pid_t pid = 0;
      if (posix_spawnp(&pid, "sleep", nullptr, nullptr, argv, environ) != 0) {
        return false;
      }
      m_pids.push_back(pid);
    }
    return true;
  }
  void EndAll() {
    // Signals every process before waiting for the first, so that they end side by side.
    for (pid_t pid : m_pids) {
      kill(pid, SIGKILL);
    }
    // A killed child keeps its /proc folder until its parent has waited for it.
    for (pid_t pid : m_pids) {
      int status = 0;
      waitpid(pid, &status, 0);
    }
    // The destructor calls this again after main has; with the list empty, no signal goes to a pid
    // that the system may have reused.
    m_pids.clear();
  }

 private:
  std::vector<pid_t> m_pids;
};

int CountProcFolders() {
  DIR* dir = opendir("/proc");
  int n = 0;
  if (!dir) {
    return 0;
  }
  while (dirent* e = readdir(dir)) {
    char* end = nullptr;
    // The whole name must be a positive number: "123" counts, "self" yields 0, and "12ab" stops at
    // the a.
    if (std::strtol(e->d_name, &end, 10) > 0 && end && !*end) {
      ++n;
    }
  }
  closedir(dir);
  return n;
}

void BM_BareListing(benchmark::State& state) {
  int n = 0;
  for (auto _ : state) {
    n = CountProcFolders();
    benchmark::DoNotOptimize(n);
  }
  state.counters["processes"] = n;
}

void BM_Snapshot(benchmark::State& state) {
  int n = 0;
  for (auto _ : state) {
    // Taking the snapshot, walking it and closing it are all inside the timed loop.
    HANDLE hSnap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless dwSize holds the size of the structure.
    entry.dwSize = sizeof entry;
    // Starts again in each pass, so the counter shows one walk and not the sum of them.
    n = 0;
    for (BOOL b = Process32FirstW(hSnap, &entry); b; b = Process32NextW(hSnap, &entry)) {
      benchmark::DoNotOptimize(entry.szExeFile[0]);
      ++n;
    }
    CloseHandle(hSnap);
  }
  state.counters["processes"] = n;
}

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (!run.error_occurred && run.iterations > 0) {
        // The multipliers are units per second, so 2 ms becomes 2 * 1e6 / 1e3 = 2000 us.
        m_us[run.benchmark_name()] = run.GetAdjustedRealTime() *
                                     benchmark::GetTimeUnitMultiplier(benchmark::kMicrosecond) /
                                     benchmark::GetTimeUnitMultiplier(run.time_unit);
        // at() throws when the counter is missing, so a benchmark run through this reporter has to
        // set "processes".
        m_processes[run.benchmark_name()] = run.counters.at("processes").value;
      }
    }
  }
  void Print(int nExtra) {
    const std::string strSuffix = "/extra:" + std::to_string(nExtra);
    // A name that never ran reads as 0 here, and the line below is then left out.
    const double bare = m_us["BM_BareListing" + strSuffix];
    const double snap = m_us["BM_Snapshot" + strSuffix];
    if (bare > 0 && snap > 0) {
      std::printf(
          "snapshot, %4d extra processes (%4.0f in all): %9.1f us, bare /proc listing %7.1f us, "
          "ratio %.1f (goal <= %.1f)\n",
          nExtra, m_processes["BM_Snapshot" + strSuffix], snap, bare, snap / bare, kGoalRatio);
    }
  }

 private:
  std::map<std::string, double> m_us;
  std::map<std::string, double> m_processes;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  const int extras[] = {0, 200, 1000};
  int nStarted = 0;
  CSleepers sleepers;
  for (int nExtra : extras) {
    // Start adds to what is running, so it gets the difference: 0, 200, then 800 to reach 1,000.
    if (!sleepers.Start(nExtra - nStarted)) {
      std::fprintf(stderr, "could not start the sleeping processes\n");
      return 1;
    }
    nStarted = nExtra;
    const std::string strSuffix = "/extra:" + std::to_string(nExtra);
    // The suffix keeps the rounds apart in the reporter's maps and must match the one built in
    // Print.
    benchmark::RegisterBenchmark(("BM_BareListing" + strSuffix).c_str(), BM_BareListing)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("BM_Snapshot" + strSuffix).c_str(), BM_Snapshot)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Without this the next round would run the earlier names again, under more processes, and
    // overwrite their figures.
    benchmark::ClearRegisteredBenchmarks();
  }
  sleepers.EndAll();
  for (int nExtra : extras) {
    reporter.Print(nExtra);
  }
  benchmark::Shutdown();
  return 0;
}
