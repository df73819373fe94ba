// Log lines into a ring of files: ours (statement, writer thread, ring of numbered files) against
// spdlog's asynchronous rotating file logger, 100-byte texts from 1 and from 4 threads, in one run;
// and the cost of a statement whose level is off; ours also with every hand-off under the
// log-file lock. Prints lines/s, bytes/s, peak memory and the ratios. $JVX_BENCH_LOG_LINES sets
// the line count (default 1000000).
#include <benchmark/benchmark.h>
#include <spdlog/async.h>
#include <spdlog/sinks/null_sink.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <win/debug.h>
#include <win/utf.h>

#include "jvxkit/JvxLogFile.h"
#include "jvxkit/JvxLogging.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFileSize = 16 << 20;
constexpr int kFileCount = 64;
const std::string kText(100, 'x');

int64_t Lines() {
  const char* env = std::getenv("JVX_BENCH_LOG_LINES");
  return env ? std::atoll(env) : 1000000;
}

fs::path FreshDir(const std::string& tag) {
  fs::path dir = fs::temp_directory_path() / ("jvx-logbench-" + tag);
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

uint64_t FolderBytes(const fs::path& dir) {
  uint64_t n = 0;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    if (e.path().extension() == ".log" || e.path().extension().string().find("txt") == 0) {
      n += e.file_size(ec);
    }
  }
  return n;
}

// Peak resident memory since the last reset, in KB.
void ResetPeak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}
long PeakKb() {
  std::ifstream in("/proc/self/status");
  std::string key;
  long value = 0;
  while (in >> key) {
    if (key == "VmHWM:") {
      in >> value;
      return value;
    }
    in.ignore(1 << 10, '\n');
  }
  return 0;
}

struct Result {
  double lines_per_s = 0;
  double bytes_per_s = 0;
  long peak_kb = 0;
};
std::map<std::string, Result> g_results;

void Produce(int threads, int64_t lines, const std::function<void(int64_t)>& emit) {
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      for (int64_t i = t; i < lines; i += threads) {
        emit(i);
      }
    });
  }
  for (auto& th : pool) {
    th.join();
  }
}

// The second argument 1 hands every line over under the log-file lock, as the statement would
// without its lock-free path for lines while no rotation is due: what that path saves.
void BM_Ours(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  const bool bLocked = state.range(1) != 0;
  const std::string strKey = (bLocked ? "ours-locked/" : "ours/") + std::to_string(threads);
  const int64_t lines = Lines();
  logging::LogInitConfig config;
  config.Enable(logging::LOG_CAP_TRACE);
  for (auto _ : state) {
    const fs::path dir = FreshDir("ours");
    const std::u16string wdir = jvxwin::Utf8ToUtf16(dir.string());
    logging::BaseInitLoggingImpl_built_with_NDEBUG(wdir.c_str(), u"bench", kFileCount, kFileSize,
                                                   logging::LOG_TO_FILE, logging::LOG_PLAIN_TEXT,
                                                   logging::LOG_SUFFIX_INDEX_ONLY,
                                                   logging::LOCK_LOG_FILE, 0, &config);
    logging::SetMinLogLevel(0);
    logging::RunLogThread([] {});
    ResetPeak();
    const auto start = std::chrono::steady_clock::now();
    Produce(threads, lines, [bLocked](int64_t i) {
      if (bLocked) {
        logging::LogFileLockGuard guard;
        JVX_LOG(logging::LOG_INFO) << i << ' ' << kText;
      } else {
        JVX_LOG(logging::LOG_INFO) << i << ' ' << kText;
      }
    });
    // Drained: a whole round trip of the writer thread without growth. A ring that waits for
    // its next file moves on with the next line.
    for (uint64_t last = ~0ULL;;) {
      logging::RunLogThread([] {});
      logging::RunLogThread([] {});
      const uint64_t now = FolderBytes(dir);
      if (now == last && !logging::DefaultLogProps().file_props.log_thread->IsNeedNewFile()) {
        break;
      }
      if (logging::DefaultLogProps().file_props.log_thread->IsNeedNewFile()) {
        JVX_LOG(logging::LOG_INFO) << "end";
      }
      last = now;
    }
    const double secs =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(secs);
    Result& r = g_results[strKey];
    r.lines_per_s = static_cast<double>(lines) / secs;
    r.bytes_per_s = static_cast<double>(FolderBytes(dir)) / secs;
    r.peak_kb = PeakKb();
    logging::CloseLogFile();
    logging::RunLogThread([] {});
    fs::remove_all(dir);
  }
  state.counters["lines/s"] = g_results[strKey].lines_per_s;
}

void BM_Spdlog(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  const int64_t lines = Lines();
  for (auto _ : state) {
    const fs::path dir = FreshDir("spdlog");
    spdlog::init_thread_pool(8192, 1);
    auto logger = spdlog::rotating_logger_mt<spdlog::async_factory>(
        "bench", (dir / "bench.log").string(), kFileSize, kFileCount);
    logger->set_pattern("[%P:%t:%m-%d/%H:%M:%S.%e:%l:%s(%#)] %v");
    ResetPeak();
    const auto start = std::chrono::steady_clock::now();
    Produce(threads, lines, [&](int64_t i) { SPDLOG_LOGGER_INFO(logger, "{} {}", i, kText); });
    logger.reset();
    spdlog::shutdown();  // drains the queue and closes the files
    const double secs =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(secs);
    Result& r = g_results["spdlog/" + std::to_string(threads)];
    r.lines_per_s = static_cast<double>(lines) / secs;
    r.bytes_per_s = static_cast<double>(FolderBytes(dir)) / secs;
    r.peak_kb = PeakKb();
    fs::remove_all(dir);
  }
  state.counters["lines/s"] = g_results["spdlog/" + std::to_string(threads)].lines_per_s;
}

double g_offOurs = 0;
double g_offSpdlog = 0;

void BM_LevelOffOurs(benchmark::State& state) {
  logging::LogInitConfig config;
  config.Enable(logging::LOG_CAP_TRACE);
  logging::SetLogConfig(&config);
  logging::SetMinLogLevel(logging::LOG_WARNING);
  for (auto _ : state) {
    JVX_LOG(logging::LOG_DEBUG) << "never " << kText;
  }
  logging::SetMinLogLevel(0);
}

void BM_LevelOffSpdlog(benchmark::State& state) {
  auto logger = spdlog::null_logger_mt("off");
  logger->set_level(spdlog::level::warn);
  for (auto _ : state) {
    logger->debug("never {}", kText);  // the run-time level test, as ours
  }
  spdlog::drop("off");
}

}  // namespace

BENCHMARK(BM_Ours)->Args({1, 0})->Args({4, 0})->Args({4, 1})->Iterations(1)->UseManualTime()->Unit(
    benchmark::kMillisecond);
BENCHMARK(BM_Spdlog)->Arg(1)->Arg(4)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LevelOffOurs);
BENCHMARK(BM_LevelOffSpdlog);

namespace {

// Keeps the per-call times of the level-off cases for the summary.
class Collect : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const std::string name = run.benchmark_name();
      if (name.find("LevelOffOurs") != std::string::npos) {
        g_offOurs = run.GetAdjustedRealTime();
      } else if (name.find("LevelOffSpdlog") != std::string::npos) {
        g_offSpdlog = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // A ring moving on deletes its next file first, which a run's fresh folder does not have yet:
  // the logger tells the debugger so, with the file's name after it. Counted and told once at
  // the end; any other debugger text goes to standard error as it comes.
  std::atomic<int> nNextFileAbsent{0};
  std::mutex debugLock;
  bool bNameFollows = false;
  jvxwin::SetDebugOutputSink([&](std::string_view text) {
    std::lock_guard<std::mutex> lk(debugLock);
    if (text == "DeleteFilePath failed for file:") {
      bNameFollows = true;
      return;
    }
    if (bNameFollows) {
      bNameFollows = false;
      if (!std::filesystem::exists(jvxwin::NativePath(jvxwin::Utf8ToUtf16(std::string(text))))) {
        ++nNextFileAbsent;
        return;
      }
      std::fprintf(stderr, "DeleteFilePath failed for an existing file: %.*s\n",
                   static_cast<int>(text.size()), text.data());
      return;
    }
    std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
  });
  Collect reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  jvxwin::SetDebugOutputSink({});
  std::printf(
      "the rings' next file was not there yet to delete %d times (\"DeleteFilePath failed\")\n",
      nNextFileAbsent.load());
  std::printf("\n%-11s %8s %14s %14s %10s\n", "logger", "threads", "lines/s", "MB/s", "peak MB");
  for (const char* who : {"ours", "ours-locked", "spdlog"}) {
    for (int t : {1, 4}) {
      const auto it = g_results.find(std::string(who) + "/" + std::to_string(t));
      if (it != g_results.end()) {
        std::printf("%-11s %8d %14.0f %14.1f %10.1f\n", who, t, it->second.lines_per_s,
                    it->second.bytes_per_s / 1e6, it->second.peak_kb / 1024.0);
      }
    }
  }
  for (int t : {1, 4}) {
    const auto a = g_results.find("ours/" + std::to_string(t));
    const auto b = g_results.find("spdlog/" + std::to_string(t));
    if (a != g_results.end() && b != g_results.end() && b->second.lines_per_s > 0) {
      std::printf("ours/spdlog lines/s, %d thread(s): %.2f\n", t,
                  a->second.lines_per_s / b->second.lines_per_s);
    }
  }
  const auto free4 = g_results.find("ours/4");
  const auto locked4 = g_results.find("ours-locked/4");
  if (free4 != g_results.end() && locked4 != g_results.end() && locked4->second.lines_per_s > 0) {
    std::printf("ours lines/s, 4 threads, lock-free hand-off/every hand-off locked: %.2f\n",
                free4->second.lines_per_s / locked4->second.lines_per_s);
  }
  if (g_offOurs > 0 && g_offSpdlog > 0) {
    std::printf("level off: ours %.2f ns, spdlog %.2f ns per statement, ours/spdlog %.2f\n",
                g_offOurs, g_offSpdlog, g_offOurs / g_offSpdlog);
  }
  benchmark::Shutdown();
  return 0;
}
