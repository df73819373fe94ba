// Reading, measuring and drawing text with the library's rich markup, as the text grows: a text of
// "[{" (every brace a possible tag with no "}" after it), of "{c" + blanks + "}" and of "{ab"
// beside plain letters of the same length. Each is fitted to a complexity; after the table the cost
// per character of each markup text (processor time) is printed beside the plain text's, at the
// smallest and the largest size: the ratio stays flat when the reading is linear.

#include <UIlib.h>
#include <benchmark/benchmark.h>
#include <win/gdi.h>

#include <cstdio>
#include <map>
#include <string>

using namespace DuiLib;

namespace {

std::u16string Repeated(const std::u16string& unit, size_t nChars) {
  std::u16string text;
  while (text.size() < nChars) {
    text += unit;
  }
  text.resize(nChars);
  return text;
}

std::u16string TextOf(int nKind, size_t nChars) {
  switch (nKind) {
    case 1:
      return Repeated(u"[{", nChars);
    case 2:
      return u"{c" + std::u16string(nChars, u' ') + u"}x";
    case 3:
      return Repeated(u"{ab", nChars);
    default:
      return std::u16string(nChars, u'a');
  }
}

const char* const kKindNames[] = {"plain", "brackets", "colour_blanks", "link_like"};

void BM_StripMarkup(benchmark::State& state) {
  const std::u16string text =
      TextOf(static_cast<int>(state.range(0)), static_cast<size_t>(state.range(1)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(CRenderEngine::StripMarkup(text.c_str()));
  }
  state.SetComplexityN(state.range(1));
  state.SetLabel(kKindNames[state.range(0)]);
}

void BM_DrawHtmlText(benchmark::State& state) {
  const std::u16string text =
      TextOf(static_cast<int>(state.range(0)), static_cast<size_t>(state.range(1)));
  CPaintManagerUI pm;
  HDC hdc = CreateCompatibleDC(nullptr);
  HBITMAP hBitmap = CreateCompatibleBitmap(hdc, 128, 64);
  HGDIOBJ hOld = SelectObject(hdc, hBitmap);
  for (auto _ : state) {
    RECT rc{0, 0, 120, 40};
    RECT rcLinks[3]{};
    CDuiString sLinks[3];
    int nLinks = 3;
    CRenderEngine::DrawHtmlText(hdc, &pm, rc, text.c_str(), 0xFF000000u, rcLinks, sLinks, nLinks,
                                DT_SINGLELINE | DT_VCENTER);
    benchmark::DoNotOptimize(nLinks);
  }
  SelectObject(hdc, hOld);
  DeleteObject(hBitmap);
  DeleteDC(hdc);
  state.SetComplexityN(state.range(1));
  state.SetLabel(kKindNames[state.range(0)]);
}

// Wrapped into a narrow rectangle: a text with no blank is one word broken at every edge.
void BM_WrappedSize(benchmark::State& state) {
  const std::u16string text =
      TextOf(static_cast<int>(state.range(0)), static_cast<size_t>(state.range(1)));
  CPaintManagerUI pm;
  const RECT rc{0, 0, 66, 40};
  for (auto _ : state) {
    benchmark::DoNotOptimize(CRenderEngine::NewGetTextSize(nullptr, &pm, rc, text.c_str(), -1,
                                                           DT_WORDBREAK | DT_CENTER));
  }
  state.SetComplexityN(state.range(1));
  state.SetLabel(kKindNames[state.range(0)]);
}

void Sizes(benchmark::internal::Benchmark* b, int nKind) {
  for (const int64_t n : {10000, 20000, 40000}) {
    b->Args({nKind, n});
  }
  b->Complexity(benchmark::oN);
}

#define JVX_RICH_BENCH(fn)                                                      \
  BENCHMARK(fn)->Apply([](benchmark::internal::Benchmark* b) { Sizes(b, 0); }); \
  BENCHMARK(fn)->Apply([](benchmark::internal::Benchmark* b) { Sizes(b, 1); }); \
  BENCHMARK(fn)->Apply([](benchmark::internal::Benchmark* b) { Sizes(b, 2); }); \
  BENCHMARK(fn)->Apply([](benchmark::internal::Benchmark* b) { Sizes(b, 3); })

JVX_RICH_BENCH(BM_StripMarkup);
JVX_RICH_BENCH(BM_DrawHtmlText);
JVX_RICH_BENCH(BM_WrappedSize);

// Keeps each run's time per character by benchmark, kind and size, for the ratios.
class CRatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && run.complexity_n > 0) {
        const std::string strName = run.benchmark_name();
        const std::string strFamily = strName.substr(0, strName.find('/'));
        m_perChar[strFamily][run.report_label][run.complexity_n] =
            run.GetAdjustedCPUTime() / static_cast<double>(run.complexity_n);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void PrintRatios() const {
    for (const auto& [strFamily, byKind] : m_perChar) {
      const auto plain = byKind.find("plain");
      if (plain == byKind.end() || plain->second.empty()) {
        continue;
      }
      for (const auto& [strKind, bySize] : byKind) {
        if (strKind == "plain" || bySize.empty()) {
          continue;
        }
        const auto small = bySize.begin();
        const auto large = bySize.rbegin();
        std::printf(
            "%s %s/plain per character: %.2f at %lld, %.2f at %lld characters\n", strFamily.c_str(),
            strKind.c_str(), small->second / plain->second.at(small->first),
            static_cast<long long>(small->first), large->second / plain->second.at(large->first),
            static_cast<long long>(large->first));
      }
    }
  }

 private:
  std::map<std::string, std::map<std::string, std::map<int64_t, double>>> m_perChar;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  CRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
