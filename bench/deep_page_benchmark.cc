// Whole-document parsing of a page nested 100,000 elements deep, against a
// page of the same 100,000 elements side by side, in the same run: the ratio
// is what the depth costs (about 1 when parsing is linear in the size).
#include <string>

#include <benchmark/benchmark.h>

#include "bench/support/ratio_reporter.h"
#include "engine/content/renderer/dom_document.h"
#include "engine/content/renderer/html_replay.h"

namespace {

constexpr int kElements = 100000;

std::string Page(bool nested) {
  std::string page = "<!doctype html><html><head><title>t</title></head><body>";
  if (nested) {
    for (int i = 0; i < kElements; ++i)
      page += "<div class=d>";
    page += "x";
    for (int i = 0; i < kElements; ++i)
      page += "</div>";
  } else {
    for (int i = 0; i < kElements; ++i)
      page += "<div class=d></div>";
    page += "x";
  }
  return page + "\n</body></html>";
}

void ParsePage(benchmark::State& state, bool nested) {
  const std::string page = Page(nested);
  for (auto _ : state) {
    engine::scoped_refptr<engine::DomDocument> document =
        engine::DomDocument::Create();
    engine::ParseHtmlDocument(document.get(), page);
    benchmark::DoNotOptimize(document->first_child());
  }
}

void BM_ParseDeepPage(benchmark::State& state) {
  ParsePage(state, /*nested=*/true);
}
BENCHMARK(BM_ParseDeepPage)->Unit(benchmark::kMillisecond);

void BM_ParseWidePage(benchmark::State& state) {
  ParsePage(state, /*nested=*/false);
}
BENCHMARK(BM_ParseWidePage)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  vornelle::bench::AddTimeRatio("deep-page-parse", "BM_ParseDeepPage",
                                "BM_ParseWidePage");
  return vornelle::bench::RunBenchmarksAndPrintRatios(argc, argv);
}
