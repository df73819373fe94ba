// The plain-text body's lookup of the add-in's invitation when the user pasted copies of it into
// the notes: 10, 100, 1,000 and 10,000 copies above the invitation, each of them a span the lookup
// finds and checks. The time grows with the body's length, that is with the copies (the fit of N
// printed last), not with the copies times the body: ten times the copies take at most 15 times
// as long.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "body/NativeEditor.h"

using W = Jvx::CStringT<char16_t>;

namespace {

constexpr const char16_t* kInvitation =
    u"alex.morgan@example.com is inviting you to a scheduled meeting.\r\n"
    u"Topic: Kickoff\r\nJoin: https://acme.tovi.example/j/8150000777\r\n"
    u"Meeting ID: 8150000777";

void PastedCopies(benchmark::State& state) {
  const auto nCopies = static_cast<size_t>(state.range(0));
  std::u16string body = u"For reference, the kickoff:\r\n";
  for (size_t i = 0; i < nCopies; ++i) {
    body += kInvitation;
    body +=
        u"\r\nMy notes: copy " + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)) + u"\r\n";
  }
  body += kInvitation;
  const W text(kInvitation), strBody(body);
  for (auto _ : state) {
    size_t nStart = 0, nEnd = 0;
    const bool bFound = calbridge::CNativeEditor::FindSegment(text, strBody, nStart, nEnd);
    if (!bFound || nEnd != body.size()) {
      state.SkipWithError("the invitation at the end was not found");
      return;
    }
    benchmark::DoNotOptimize(nStart);
  }
  state.counters["body_chars"] = static_cast<double>(body.size());
  state.SetComplexityN(static_cast<int64_t>(nCopies));
}
BENCHMARK(PastedCopies)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

constexpr double kGoalRatio = 15.0;

class GrowthReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) {
        m_bFailed = true;
      } else if (run.run_type == Run::RT_Iteration) {
        m_ms[run.benchmark_name()] = run.GetAdjustedRealTime();
      }
    }
  }
  bool Failed() const { return m_bFailed; }
  // The growth from 1,000 to 10,000 copies beside its goal, when both ran (a filter may leave
  // one out).
  void PrintGrowth() const {
    const auto itThousand = m_ms.find("PastedCopies/1000");
    const auto itTenThousand = m_ms.find("PastedCopies/10000");
    if (itThousand == m_ms.end() || itTenThousand == m_ms.end() || itThousand->second <= 0) {
      return;
    }
    std::printf(
        "plain lookup, 1,000 pasted copies: %.3f ms, 10,000 pasted copies: %.3f ms, ratio %.1f "
        "(goal <= %.0f)\n",
        itThousand->second, itTenThousand->second, itTenThousand->second / itThousand->second,
        kGoalRatio);
  }

 private:
  std::map<std::string, double> m_ms;
  bool m_bFailed = false;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  GrowthReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  reporter.PrintGrowth();
  return reporter.Failed() ? 1 : 0;
}
