// Conversions, no-case comparison and formatting of the string class beside the libraries a
// developer would otherwise pick (glibc iconv, ICU, snprintf), on the same inputs. After the
// usual table it prints the processor's model, each pair's throughput and the ratio
// ours/anchor. On a shared machine run it pinned with repetitions, e.g. taskset -c 3
// bench_strings --benchmark_repetitions=5, and the ratios are of the medians.
//
// Each case runs with its source at several alignments (a0: 64-byte aligned, a1 and a3/a5 one
// and more units off), so that a path that is fast only for some addresses shows in one run.
// The repetitions run in random order (--benchmark_enable_random_interleaving=false turns that
// off), so that a slow spell of a shared machine falls on ours and the anchors alike.

#include <benchmark/benchmark.h>
#include <iconv.h>
#include <unicode/uchar.h>
#include <unicode/ucol.h>
#include <unicode/uloc.h>
#include <unicode/ustring.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "jvxkit/JvxCPU.h"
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

// A text copied to a given number of units past a 64-byte boundary, NUL-terminated.
template <typename T>
class Placed {
 public:
  Placed(const std::basic_string<T>& text, size_t offset)
      : m_store((text.size() + 1) * sizeof(T) + offset * sizeof(T) + 64), m_size(text.size()) {
    const auto base = reinterpret_cast<uintptr_t>(m_store.data());
    m_text = reinterpret_cast<T*>((base + 63) / 64 * 64) + offset;
    std::memcpy(m_text, text.c_str(), (text.size() + 1) * sizeof(T));
  }
  T* data() const { return m_text; }
  size_t size() const { return m_size; }

 private:
  std::vector<unsigned char> m_store;
  size_t m_size;
  T* m_text = nullptr;
};

struct Case {
  const Input* in;
  size_t size;
  size_t offset;  // of the source (of the second text for a comparison), in units
};

// --- UTF-8 -> UTF-16 ---
void Utf8ToUtf16Ours(benchmark::State& state, Case c) {
  const Placed<char> text(Utf8Text(*c.in, c.size), c.offset);
  for (auto _ : state) {
    Jvx::A2BT<65001, char, char16_t> wide(text.data(), text.size());
    benchmark::DoNotOptimize(wide.c_str());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void Utf8ToUtf16Icu(benchmark::State& state, Case c) {
  const Placed<char> text(Utf8Text(*c.in, c.size), c.offset);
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

void Utf8ToUtf16Iconv(benchmark::State& state, Case c) {
  const Placed<char> text(Utf8Text(*c.in, c.size), c.offset);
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
void Utf16ToUtf8Ours(benchmark::State& state, Case c) {
  const Placed<char16_t> text(Utf16Text(*c.in, c.size), c.offset);
  for (auto _ : state) {
    Jvx::A2BT<65001, char16_t, char> utf8(text.data(), text.size());
    benchmark::DoNotOptimize(utf8.c_str());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size() * 2));
}

void Utf16ToUtf8Icu(benchmark::State& state, Case c) {
  const Placed<char16_t> text(Utf16Text(*c.in, c.size), c.offset);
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

void Utf16ToUtf8Iconv(benchmark::State& state, Case c) {
  const Placed<char16_t> text(Utf16Text(*c.in, c.size), c.offset);
  iconv_t cd = iconv_open("UTF-8", "UTF-16LE");
  for (auto _ : state) {
    std::string out(text.size() * 4 + 1, '\0');
    char* src = reinterpret_cast<char*>(text.data());  // iconv's source is not const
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
void CompareNoCaseOurs(benchmark::State& state, Case c) {
  const Jvx::CStringW a(Utf16Text(*c.in, c.size));
  Jvx::CStringW upper = a;
  upper.MakeUpperUnicode();
  const Placed<char16_t> b(upper.GetCData(), c.offset);
  for (auto _ : state) {
    benchmark::DoNotOptimize(a.CompareNoCase(b.data()));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(a.GetLength() * 4));
}

void CompareNoCaseIcu(benchmark::State& state, Case c) {
  const Jvx::CStringW a(Utf16Text(*c.in, c.size));
  Jvx::CStringW upper = a;
  upper.MakeUpperUnicode();
  const Placed<char16_t> b(upper.GetCData(), c.offset);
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
                     reinterpret_cast<const UChar*>(b.data()), int32_t(b.size())));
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
    const Jvx::CPU cpu;
    std::printf("\nprocessor: %s (%s, family %d, model %d, stepping %d)\n", cpu.cpu_name().c_str(),
                cpu.vendor_name().c_str(), cpu.family() + cpu.extended_family(),
                cpu.model() + (cpu.extended_model() << 4), cpu.stepping());
    // Each row ends with ours/icu and its goal: a row is judged at the median of its runs. Ours
    // is meant to be at least as fast as icu in every row; the goal stands a tenth below that,
    // the spread of one row's medians on a shared machine (0.92 to 1.55 for the 4-byte rows).
    std::printf(
        "the aim: ours at least as fast as icu in every row; each row's goal leaves a tenth for "
        "the spread of its medians on a shared machine\n");
    std::printf("%-36s %12s %12s %12s %10s %8s\n", "case", "ours MB/s", "icu MB/s", "iconv MB/s",
                "ours/iconv", "ours/icu");
    for (const auto& [name, rate] : m_rates) {
      const auto slash = name.find("/ours/");
      if (slash == std::string::npos) {
        continue;
      }
      const std::string head = name.substr(0, slash);
      const std::string tail = name.substr(slash + 6);
      const double icu = Rate(head + "/icu/" + tail);
      // Only the conversions have an iconv row: iconv compares nothing.
      const double iconv = Rate(head + "/iconv/" + tail);
      const auto column = [](double value, int width, int decimals) {
        char text[32] = "-";
        if (value > 0) {
          std::snprintf(text, sizeof text, "%.*f", decimals, value);
        }
        return std::string(static_cast<size_t>(std::max(0, width - int(std::strlen(text)))), ' ') +
               text;
      };
      std::printf("%-36s %12.1f %s %s %s %s (goal >= 0.90)\n", (head + "/" + tail).c_str(),
                  rate / 1e6, column(icu / 1e6, 12, 1).c_str(), column(iconv / 1e6, 12, 1).c_str(),
                  column(iconv > 0 ? rate / iconv : 0.0, 10, 2).c_str(),
                  column(icu > 0 ? rate / icu : 0.0, 8, 2).c_str());
    }
    const double ours = Rate("Format/ours");
    const double anchor = Rate("Format/snprintf+icu");
    std::printf("%-36s %12.1f %12.1f %12s %10s %8.2f\n", "Format log line (anchor snprintf+icu)",
                ours / 1e6, anchor / 1e6, "-", "-", anchor > 0 ? ours / anchor : 0.0);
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
  // Byte offsets of a UTF-8 source, unit offsets of a UTF-16 one.
  const size_t narrowOffsets[] = {0, 1, 5};
  const size_t wideOffsets[] = {0, 1, 3};
  const auto add = [](const std::string& name, auto fn, Case c) {
    benchmark::RegisterBenchmark(name.c_str(), fn, c);
  };
  for (const Input& in : kInputs) {
    for (const auto& [sizeName, size] : sizes) {
      const std::string tail = std::string(in.name) + "_" + sizeName + "_a";
      for (const size_t offset : narrowOffsets) {
        const std::string t = tail + std::to_string(offset);
        const Case c{&in, size, offset};
        add("Utf8ToUtf16/ours/" + t, Utf8ToUtf16Ours, c);
        add("Utf8ToUtf16/icu/" + t, Utf8ToUtf16Icu, c);
        add("Utf8ToUtf16/iconv/" + t, Utf8ToUtf16Iconv, c);
      }
      for (const size_t offset : wideOffsets) {
        const std::string t = tail + std::to_string(offset);
        const Case c{&in, size, offset};
        add("Utf16ToUtf8/ours/" + t, Utf16ToUtf8Ours, c);
        add("Utf16ToUtf8/icu/" + t, Utf16ToUtf8Icu, c);
        add("Utf16ToUtf8/iconv/" + t, Utf16ToUtf8Iconv, c);
        add("CompareNoCase/ours/" + t, CompareNoCaseOurs, c);
        add("CompareNoCase/icu/" + t, CompareNoCaseIcu, c);
      }
    }
  }
  benchmark::RegisterBenchmark("Format/ours", FormatOurs);
  benchmark::RegisterBenchmark("Format/snprintf+icu", FormatSnprintf);
}

}  // namespace

int main(int argc, char** argv) {
  RegisterAll();
  // The defaults come first, so that the same flags given on the command line win.
  std::vector<char*> args{argv[0]};
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.push_back(interleave);
  args.insert(args.end(), argv + 1, argv + argc);
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
