// 500 lookups and 50 stores on a cache of 500 directory addresses: the add-in's cache (read
// once, written back whole through a replacing write) against the form that reads and parses
// the file per lookup and rewrites it in place per store.
#include <benchmark/benchmark.h>
#include <win/utf.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "common/JsonText.h"
#include "common/PathApi.h"
#include "global/GlobalInfo.h"
#include "jvxkit/JvxStringConvert.h"
#include "jvxtest/TempDir.h"

using W = Jvx::CStringT<char16_t>;

namespace {

constexpr int kAddresses = 500;
constexpr int kLookups = 500;
constexpr int kStores = 50;

// The same i always gives the same key, which is how lookups hit the entries that Fill stored.
W Exchange(int i) {
  return W(Jvx::A2BT<65001, char, char16_t>(
      ("/o=ExchangeLabs/ou=Exchange Administrative Group/cn=Recipients/cn=user" + std::to_string(i))
          .c_str()));
}

std::vector<W> Smtp(int i) {
  return {
      W(Jvx::A2BT<65001, char, char16_t>(("user" + std::to_string(i) + "@example.com").c_str())),
      W(Jvx::A2BT<65001, char, char16_t>(("u" + std::to_string(i) + "@corp.example.com").c_str()))};
}

// The path in the form std::ofstream can open; ReadTextFileToString takes the unconverted one.
std::string CachePath() {
  char16_t szPath[MAX_PATH] = {};
  GetPluginAppDataPath(u"ex2smtp.json", szPath);
  return jvxwin::NativePath(szPath);
}

// Uses a cache object of its own that ends here, so the measured code starts from what was stored
// and not from this object's memory. The prefix must exist before the call.
void Fill() {
  calbridge::CGlobalInfo global;
  for (int i = 0; i < kAddresses; ++i) {
    global.StoreEx2Smtp(Exchange(i), Smtp(i));
  }
}

void BM_Ours(benchmark::State& state) {
  jvxtest::TempPrefix prefix;
  Fill();
  for (auto _ : state) {
    // A new object per iteration, so each one pays for the first read of the file again.
    calbridge::CGlobalInfo global;
    std::vector<W> vec;
    for (int i = 0; i < kLookups; ++i) {
      vec.clear();
      benchmark::DoNotOptimize(global.LookupEx2Smtp(Exchange(i % kAddresses), vec));
    }
    for (int i = 0; i < kStores; ++i) {
      // For i from 0 to 49 the index runs 0, 7, 14 up to 343: distinct keys that all exist
      // already. Stores therefore replace entries, and the cache stays at 500 addresses over all
      // iterations.
      global.StoreEx2Smtp(Exchange(i * 7 % kAddresses), Smtp(i));
    }
  }
}

// The literal form: the file read and parsed for each lookup, read, parsed and rewritten in
// place for each store.
void BM_Literal(benchmark::State& state) {
  jvxtest::TempPrefix prefix;
  Fill();
  const std::string strPath = CachePath();
  char16_t szPath[MAX_PATH] = {};
  GetPluginAppDataPath(u"ex2smtp.json", szPath);
  for (auto _ : state) {
    for (int i = 0; i < kLookups; ++i) {
      // Declared inside the loop so that nothing is kept between lookups: one iteration parses the
      // file 550 times, 500 for lookups and 50 for stores.
      Json::Value root;
      ParseJsonTextW(ReadTextFileToString(szPath), root);
      const std::string strKey(
          Jvx::A2BT<65001, char16_t, char>(Exchange(i % kAddresses).c_str()).c_str());
      std::vector<W> vec;
      // The object test comes first because indexing by key is only valid on an object or null
      // value. A missing key yields null, which fails the array test and leaves vec empty.
      if (root.isObject() && root[strKey].isArray()) {
        for (const Json::Value& v : root[strKey]) {
          vec.push_back(W(Jvx::A2BT<65001, char, char16_t>(v.asString().c_str())));
        }
      }
      benchmark::DoNotOptimize(vec);
    }
    for (int i = 0; i < kStores; ++i) {
      Json::Value root;
      ParseJsonTextW(ReadTextFileToString(szPath), root);
      Json::Value list(Json::arrayValue);
      for (const W& s : Smtp(i)) {
        list.append(std::string(Jvx::A2BT<65001, char16_t, char>(s.c_str()).c_str()));
      }
      root[std::string(
          Jvx::A2BT<65001, char16_t, char>(Exchange(i * 7 % kAddresses).c_str()).c_str())] = list;
      // The temporary stream is closed at the end of this statement, so the text is in the file
      // before the next store reads it. Truncating keeps no tail of a longer earlier text.
      std::ofstream(strPath, std::ios::binary | std::ios::trunc) << WriteCompactJson(root);
    }
  }
}

// The unit also sets what GetAdjustedRealTime returns, so the summary's figures are milliseconds
// only while both runs keep it.
BENCHMARK(BM_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Literal)->Unit(benchmark::kMillisecond);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      m_ms[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const double ours = m_ms["BM_Ours"];
    const double literal = m_ms["BM_Literal"];
    if (ours > 0 && literal > 0) {
      // The ratio is literal over ours, so above 1 means the cache is faster: 10 ms against 400 ms
      // prints 40.00.
      std::printf(
          "address cache, %d lookups and %d stores on %d addresses: ours %.2f ms, "
          "literal %.2f ms, ratio %.2f\n",
          kLookups, kStores, kAddresses, ours, literal, literal / ours);
    }
  }

 private:
  std::map<std::string, double> m_ms;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
