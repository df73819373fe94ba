// Conversions, no-case comparison and formatting of the string class beside the libraries a
// developer would otherwise pick (glibc iconv, ICU, snprintf), on the same inputs. After the
// usual table it prints each pair's throughput and the ratio ours/anchor. On a shared machine
// run it pinned with repetitions, e.g. taskset -c 3 bench_strings --benchmark_repetitions=5
// --benchmark_enable_random_interleaving=true, and the ratios are of the medians.

#include <benchmark/benchmark.h>
#include <iconv.h>
#include <unicode/uchar.h>
#include <unicode/ucol.h>
#include <unicode/uloc.h>
#include <unicode/ustring.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "jvxkit/JvxString.h"
#include "jvxkit/JvxStringConvert.h"

namespace {

struct Input {
  const char* name;
  const char* unit;  // one UTF-8 piece repeated to the size
};

const Input kInputs[] = {
    {"ascii", "The quick brown fox jumps over the lazy dog. "},
    {"latin1",
     "D\xC3\xA9j\xC3\xA0 vu: caf\xC3\xA9 cr\xC3\xA8me br\xC3\xBBl\xC3\xA9"
     "e, na\xC3\xAFve. "},
    {"cjk",
     "\xE4\xBC\x9A\xE8\xAE\xAE\xE5\xAE\xA4\xE9\xA2\x84\xE8\xAE\xA2\xE6\x88\x90\xE5\x8A\x9F\xE3\x80"
     "\x82"},
    {"emoji", "ok \xF0\x9F\x98\x80 \xF0\x9F\x8E\x89 done \xF0\x9F\x91\x8D "},
};

std::string Utf8Text(const Input& in, size_t size) {
  std::string s;
  while (s.size() < size) {
    s += in.unit;
  }
  return s;
}

std::u16string Utf16Text(const Input& in, size_t size) {
  return Jvx::A2BT<65001, char, char16_t>(Utf8Text(in, size)).GetCData();
}

// --- UTF-8 -> UTF-16 ---
void Utf8ToUtf16Ours(benchmark::State& state, const Input* in, size_t size) {
  const std::string text = Utf8Text(*in, size);
  for (auto _ : state) {
    Jvx::A2BT<65001, char, char16_t> wide(text);
    benchmark::DoNotOptimize(wide.c_str());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void Utf8ToUtf16Icu(benchmark::State& state, const Input* in, size_t size) {
  const std::string text = Utf8Text(*in, size);
  for (auto _ : state) {
    std::u16string out(text.size() + 1, u'\0');
    int32_t n = 0;
    UErrorCode err = U_ZERO_ERROR;
    u_strFromUTF8(reinterpret_cast<UChar*>(out.data()), int32_t(out.size()), &n, text.data(),
                  int32_t(text.size()), &err);
    out.resize(n);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void Utf8ToUtf16Iconv(benchmark::State& state, const Input* in, size_t size) {
  std::string text = Utf8Text(*in, size);
  iconv_t cd = iconv_open("UTF-16LE", "UTF-8");
  for (auto _ : state) {
    std::u16string out(text.size() + 1, u'\0');
    char* src = text.data();
    size_t srcLeft = text.size();
    char* dst = reinterpret_cast<char*>(out.data());
    size_t dstLeft = out.size() * 2;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    out.resize((out.size() * 2 - dstLeft) / 2);
    benchmark::DoNotOptimize(out.data());
  }
  iconv_close(cd);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

// --- UTF-16 -> UTF-8 ---
void Utf16ToUtf8Ours(benchmark::State& state, const Input* in, size_t size) {
  const std::u16string text = Utf16Text(*in, size);
  for (auto _ : state) {
    Jvx::A2BT<65001, char16_t, char> utf8(text);
    benchmark::DoNotOptimize(utf8.c_str());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size() * 2));
}

void Utf16ToUtf8Icu(benchmark::State& state, const Input* in, size_t size) {
  const std::u16string text = Utf16Text(*in, size);
  for (auto _ : state) {
    std::string out(text.size() * 4 + 1, '\0');
    int32_t n = 0;
    UErrorCode err = U_ZERO_ERROR;
    u_strToUTF8(out.data(), int32_t(out.size()), &n, reinterpret_cast<const UChar*>(text.data()),
                int32_t(text.size()), &err);
    out.resize(n);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size() * 2));
}

void Utf16ToUtf8Iconv(benchmark::State& state, const Input* in, size_t size) {
  std::u16string text = Utf16Text(*in, size);
  iconv_t cd = iconv_open("UTF-8", "UTF-16LE");
  for (auto _ : state) {
    std::string out(text.size() * 4 + 1, '\0');
    char* src = reinterpret_cast<char*>(text.data());
    size_t srcLeft = text.size() * 2;
    char* dst = out.data();
    size_t dstLeft = out.size();
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    out.resize(out.size() - dstLeft);
    benchmark::DoNotOptimize(out.data());
  }
  iconv_close(cd);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size() * 2));
}

// --- CompareNoCase beside ICU's collator of the same locale at the same strength (case
// ignored, accents not: the secondary strength); the texts differ only in case. ---
void CompareNoCaseOurs(benchmark::State& state, const Input* in, size_t size) {
  const Jvx::CStringW a(Utf16Text(*in, size));
  Jvx::CStringW b = a;
  b.MakeUpperUnicode();
  for (auto _ : state) {
    benchmark::DoNotOptimize(a.CompareNoCase(b));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(a.GetLength() * 4));
}

void CompareNoCaseIcu(benchmark::State& state, const Input* in, size_t size) {
  const Jvx::CStringW a(Utf16Text(*in, size));
  Jvx::CStringW b = a;
  b.MakeUpperUnicode();
  char locale[ULOC_FULLNAME_CAPACITY] = "";
  UErrorCode err = U_ZERO_ERROR;
  uloc_getLocaleForLCID(GetUserDefaultLCID(), locale, sizeof locale, &err);
  err = U_ZERO_ERROR;
  UCollator* coll = ucol_open(locale, &err);
  ucol_setStrength(coll, UCOL_SECONDARY);
  if (U_FAILURE(err)) {
    state.SkipWithError("no collator");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        ucol_strcoll(coll, reinterpret_cast<const UChar*>(a.c_str()), int32_t(a.GetLength()),
                     reinterpret_cast<const UChar*>(b.c_str()), int32_t(b.GetLength())));
  }
  ucol_close(coll);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(a.GetLength() * 4));
}

// --- Format of a typical log line into a wide string ---
constexpr const char16_t* kWideLine = u"[%s] meeting %I64d: %d invitees, room %s, took %.3f s";
constexpr const char* kNarrowLine = "[%s] meeting %lld: %d invitees, room %s, took %.3f s";

void FormatOurs(benchmark::State& state) {
  Jvx::CStringW s;
  int64_t bytes = 0;
  for (auto _ : state) {
    s.Format(kWideLine, u"info", int64_t(8123456789), 12, u"Board room 4", 0.25);
    bytes += int64_t(s.GetLength() * 2);
  }
  state.SetBytesProcessed(bytes);
}

void FormatSnprintf(benchmark::State& state) {
  int64_t bytes = 0;
  for (auto _ : state) {
    char buf[256];
    const int n =
        std::snprintf(buf, sizeof buf, kNarrowLine, "info", 8123456789LL, 12, "Board room 4", 0.25);
    std::u16string out(size_t(n) + 1, u'\0');
    int32_t len = 0;
    UErrorCode err = U_ZERO_ERROR;
    u_strFromUTF8(reinterpret_cast<UChar*>(out.data()), int32_t(out.size()), &len, buf, n, &err);
    out.resize(len);
    benchmark::DoNotOptimize(out.data());
    bytes += int64_t(len * 2);
  }
  state.SetBytesProcessed(bytes);
}

// Collects bytes per second per benchmark and prints the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // With --benchmark_repetitions the median of the repetitions is taken: on a shared
    // machine it is the steadier figure.
    for (const Run& r : runs) {
      const auto it = r.counters.find("bytes_per_second");
      if (it == r.counters.end()) {
        continue;
      }
      const std::string name = r.run_name.str();
      if (r.run_type == Run::RT_Iteration && !m_medians.count(name)) {
        m_rates[name] = it->second.value;
      } else if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
        m_rates[name] = it->second.value;
        m_medians.insert(name);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void PrintRatios() const {
    std::printf("\n%-36s %12s %12s %12s %8s %8s\n", "case", "ours MB/s", "icu MB/s", "iconv MB/s",
                "ours/icu", "ours/iconv");
    for (const auto& [name, rate] : m_rates) {
      const auto slash = name.find("/ours/");
      if (slash == std::string::npos) {
        continue;
      }
      const std::string head = name.substr(0, slash);
      const std::string tail = name.substr(slash + 6);
      const double icu = Rate(head + "/icu/" + tail);
      const double iconv = Rate(head + "/iconv/" + tail);
      std::printf("%-36s %12.1f %12.1f %12.1f %8.2f %8.2f\n", (head + "/" + tail).c_str(),
                  rate / 1e6, icu / 1e6, iconv / 1e6, icu > 0 ? rate / icu : 0.0,
                  iconv > 0 ? rate / iconv : 0.0);
    }
    const double ours = Rate("Format/ours");
    const double anchor = Rate("Format/snprintf+icu");
    std::printf("%-36s %12.1f %12.1f %12s %8.2f\n", "Format log line (anchor snprintf+icu)",
                ours / 1e6, anchor / 1e6, "-", anchor > 0 ? ours / anchor : 0.0);
    std::printf("goal: CompareNoCase ours/icu >= 1.00 at every size\n");
  }

 private:
  double Rate(const std::string& name) const {
    const auto it = m_rates.find(name);
    return it == m_rates.end() ? 0.0 : it->second;
  }
  std::map<std::string, double> m_rates;
  std::set<std::string> m_medians;
};

void RegisterAll() {
  const std::pair<const char*, size_t> sizes[] = {{"1K", 1024}, {"1M", 1024 * 1024}};
  for (const Input& in : kInputs) {
    for (const auto& [sizeName, size] : sizes) {
      const std::string tail = std::string(in.name) + "_" + sizeName;
      benchmark::RegisterBenchmark(("Utf8ToUtf16/ours/" + tail).c_str(), Utf8ToUtf16Ours, &in,
                                   size);
      benchmark::RegisterBenchmark(("Utf8ToUtf16/icu/" + tail).c_str(), Utf8ToUtf16Icu, &in, size);
      benchmark::RegisterBenchmark(("Utf8ToUtf16/iconv/" + tail).c_str(), Utf8ToUtf16Iconv, &in,
                                   size);
      benchmark::RegisterBenchmark(("Utf16ToUtf8/ours/" + tail).c_str(), Utf16ToUtf8Ours, &in,
                                   size);
      benchmark::RegisterBenchmark(("Utf16ToUtf8/icu/" + tail).c_str(), Utf16ToUtf8Icu, &in, size);
      benchmark::RegisterBenchmark(("Utf16ToUtf8/iconv/" + tail).c_str(), Utf16ToUtf8Iconv, &in,
                                   size);
      benchmark::RegisterBenchmark(("CompareNoCase/ours/" + tail).c_str(), CompareNoCaseOurs, &in,
                                   size);
      benchmark::RegisterBenchmark(("CompareNoCase/icu/" + tail).c_str(), CompareNoCaseIcu, &in,
                                   size);
    }
  }
  benchmark::RegisterBenchmark("Format/ours", FormatOurs);
  benchmark::RegisterBenchmark("Format/snprintf+icu", FormatSnprintf);
}

}  // namespace

int main(int argc, char** argv) {
  RegisterAll();
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
