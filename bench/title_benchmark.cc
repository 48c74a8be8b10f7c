// The title read after each script task, on a page of 100,000 elements
// without a <title> against a page of ten, in the same run: each iteration
// changes the body (a paragraph in and out) and reads the title. The ratio
// is what the page's size costs the read (about 1 when the document keeps
// its title element instead of looking for it again).
#include <string>

#include <benchmark/benchmark.h>

#include "bench/support/ratio_reporter.h"
#include "engine/content/renderer/dom_document.h"
#include "engine/content/renderer/html_replay.h"

namespace {

engine::scoped_refptr<engine::DomDocument> UntitledPage(int elements) {
  std::string page = "<!doctype html><html><head></head><body>";
  for (int i = 0; i < elements; ++i)
    page += "<div class=d><span>x</span></div>";
  page += "</body></html>";
  engine::scoped_refptr<engine::DomDocument> document =
      engine::DomDocument::Create();
  engine::ParseHtmlDocument(document.get(), page);
  return document;
}

void ReadTitle(benchmark::State& state, int elements) {
  engine::scoped_refptr<engine::DomDocument> document = UntitledPage(elements);
  engine::scoped_refptr<engine::DomElement> paragraph =
      document->CreateElement("p");
  benchmark::DoNotOptimize(document->Title());
  for (auto _ : state) {
    document->body()->AppendChild(paragraph.get());
    benchmark::DoNotOptimize(document->Title());
    paragraph->Remove();
  }
}

void BM_TitleOfLargePage(benchmark::State& state) {
  ReadTitle(state, 100000);
}
BENCHMARK(BM_TitleOfLargePage);

void BM_TitleOfSmallPage(benchmark::State& state) {
  ReadTitle(state, 10);
}
BENCHMARK(BM_TitleOfSmallPage);

}  // namespace

int main(int argc, char** argv) {
  vornelle::bench::AddTimeRatio("title-read", "BM_TitleOfLargePage",
                                "BM_TitleOfSmallPage");
  return vornelle::bench::RunBenchmarksAndPrintRatios(argc, argv);
}
