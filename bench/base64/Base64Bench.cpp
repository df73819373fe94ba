// Base64 encode and decode of 1 KB and 1 MB: ours against OpenSSL's block functions, same input,
// one run. Bytes per second are reported per case; the summary prints ours/OpenSSL.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "jvxkit/JvxEncoding.h"

namespace {

// The generator's seed is fixed, so for one n each caller gets the same bytes, and the encoders
// and decoders being compared work on equal data.
std::vector<unsigned char> Input(size_t n) {
  std::vector<unsigned char> v(n);
  std::mt19937 rng(42);
  for (auto& b : v) {
    b = static_cast<unsigned char>(rng());
  }
  return v;
}

void BM_EncodeOurs(benchmark::State& state) {
  const auto in = Input(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    // The returned text is built and destroyed inside the loop, so its memory handling is part of
    // the measured time.
    auto text = Jvx::base64EncodeA(in.data(), static_cast<uint32_t>(in.size()));
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

void BM_EncodeOpenSSL(benchmark::State& state) {
  const auto in = Input(static_cast<size_t>(state.range(0)));
  // Four characters per started group of three bytes, plus the terminating null that
  // EVP_EncodeBlock writes: 1024 bytes give 342 groups, 1368 characters and a buffer of 1369.
  std::vector<unsigned char> out(4 * ((in.size() + 2) / 3) + 1);
  for (auto _ : state) {
    benchmark::DoNotOptimize(EVP_EncodeBlock(out.data(), in.data(), static_cast<int>(in.size())));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

void BM_DecodeOurs(benchmark::State& state) {
  const auto in = Input(static_cast<size_t>(state.range(0)));
  const auto text = Jvx::base64EncodeA(in.data(), static_cast<uint32_t>(in.size()));
  for (auto _ : state) {
    uint32_t len = 0;
    unsigned char* p = Jvx::base64DecodeA(text, len);
    benchmark::DoNotOptimize(p);
    // Each decode hands out a buffer that has to be released before the next pass, so the release
    // is timed too.
    Jvx::base64FreeDecodeBuffer(p);
  }
  // Counts the decoded bytes, not the characters read, so decode rates use the same measure as
  // encode rates.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

void BM_DecodeOpenSSL(benchmark::State& state) {
  const auto in = Input(static_cast<size_t>(state.range(0)));
  const auto text = Jvx::base64EncodeA(in.data(), static_cast<uint32_t>(in.size()));
  // EVP_DecodeBlock writes three bytes for every four characters and does not drop those that
  // stand for padding: 1024 bytes come back as 1026, which the three spare bytes cover.
  std::vector<unsigned char> out(in.size() + 3);
  for (auto _ : state) {
    benchmark::DoNotOptimize(EVP_DecodeBlock(out.data(),
                                             reinterpret_cast<const unsigned char*>(text.c_str()),
                                             static_cast<int>(text.GetLength())));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

// The argument becomes part of the run's name, as in BM_EncodeOurs/1024; 1 << 20 appears as
// 1048576. Finalize looks the rates up by these exact names.
BENCHMARK(BM_EncodeOurs)->Arg(1024)->Arg(1 << 20);
BENCHMARK(BM_EncodeOpenSSL)->Arg(1024)->Arg(1 << 20);
BENCHMARK(BM_DecodeOurs)->Arg(1024)->Arg(1 << 20);
BENCHMARK(BM_DecodeOpenSSL)->Arg(1024)->Arg(1 << 20);

// Prints MB/s of each pair and the ratio ours/OpenSSL after the normal report.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const auto it = run.counters.find("bytes_per_second");
      if (it != run.counters.end()) {
        m_rates[run.benchmark_name()] = it->second.value;
      }
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const char* op : {"Encode", "Decode"}) {
      for (const char* size : {"1024", "1048576"}) {
        // A run left out by a filter has no entry; operator[] then yields 0 and the pair is
        // skipped below.
        const double ours = m_rates["BM_" + std::string(op) + "Ours/" + size];
        const double ossl = m_rates["BM_" + std::string(op) + "OpenSSL/" + size];
        if (ours > 0 && ossl > 0) {
          std::printf("%s %7s bytes: ours %8.1f MB/s, OpenSSL %8.1f MB/s, ratio %.2f\n", op, size,
                      ours / 1e6, ossl / 1e6, ours / ossl);
        }
      }
    }
  }

 private:
  std::map<std::string, double> m_rates;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
