// Pages in real renderer processes, measured in one run:
// - page-load: a 1 MiB HTML document with 20,000 elements loaded from a file
//   to its load event (the renderer already running), against gumbo parsing
//   the same bytes alone in C++;
// - first-page: a fresh engine (a BrowserTestEnvironment with no renderer)
//   loading a small page from LoadUrl to its load event, the renderer's
//   launch included, against the whole run of `node -e 0`.
// The renderer's resident memory after the small page and bare node's peak
// are counters of first-page and node-start (KiB). Prints "ratio page-load="
// and "ratio first-page=" last, as plain text.
#include <gumbo.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "bench/support/process_runner.h"
#include "bench/support/ratio_reporter.h"
#include "benchmark/benchmark.h"
#include "engine/content/browser/render_process_host.h"
#include "engine/content/browser/web_contents.h"
#include "engine/content/test/browser_test_environment.h"
#include "engine/content/test/content_test_child.h"

namespace {

std::string& BigPage() {
  static std::string page;
  return page;
}

std::string& Directory() {
  static std::string directory;
  return directory;
}

// 20,000 elements in about 1 MiB: rows of a table with text and links.
std::string MakeBigPage() {
  std::string page = "<!DOCTYPE html><html><head><title>Big</title></head>"
                     "<body><table>";
  for (int row = 0; page.size() < (1 << 20) - 64 && row < 5000; ++row) {
    std::string n = std::to_string(row);
    page += "<tr id=r" + n + "><td class=c>row " + n +
            " some text to make the row longer and longer, as pages have "
            "</td><td><a href='#" +
            n + "'>link " + n + " with more words in it</a></td></tr>\n";
  }
  page += "</table></body></html>";
  return page;
}

// The resident size of `pid` in KiB (0 when unknown).
long ResidentKib(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    long kib = 0;
    if (std::sscanf(line.c_str(), "VmRSS: %ld kB", &kib) == 1)
      return kib;
  }
  return 0;
}

void BM_PageLoad(benchmark::State& state) {
  engine::test::BrowserTestEnvironment environment;
  std::unique_ptr<engine::WebContents> contents =
      engine::WebContents::Create(engine::WebContents::CreateParams());
  engine::test::WebContentsRecorder recorder(contents.get());
  const engine::CanonicalUrl url("file://" + Directory() + "/big.html");
  for (auto _ : state) {
    recorder.Clear();
    if (!contents->LoadUrl(url) || !recorder.WaitForLoadStop() ||
        !recorder.Has("load ")) {
      state.SkipWithError("the page did not load");
      break;
    }
  }
}

void BM_GumboParse(benchmark::State& state) {
  const std::string& page = BigPage();
  for (auto _ : state) {
    GumboOutput* output =
        gumbo_parse_with_options(&kGumboDefaultOptions, page.data(), page.size());
    benchmark::DoNotOptimize(output);
    gumbo_destroy_output(&kGumboDefaultOptions, output);
  }
}

void BM_FirstPage(benchmark::State& state) {
  const engine::CanonicalUrl url("file://" + Directory() + "/small.html");
  long resident = 0;
  for (auto _ : state) {
    engine::test::BrowserTestEnvironment environment;
    std::unique_ptr<engine::WebContents> contents =
        engine::WebContents::Create(engine::WebContents::CreateParams());
    engine::test::WebContentsRecorder recorder(contents.get());
    if (!contents->LoadUrl(url) || !recorder.WaitForLoadStop() ||
        !recorder.Has("load ")) {
      state.SkipWithError("the page did not load");
      break;
    }
    state.PauseTiming();
    if (engine::RenderProcessHost* process = contents->GetRenderProcessHost())
      resident = ResidentKib(process->GetPid());
    contents.reset();
    state.ResumeTiming();
  }
  state.counters["renderer_rss_kib"] = double(resident);
}

void BM_NodeStart(benchmark::State& state) {
  long peak = std::numeric_limits<long>::max();
  for (auto _ : state) {
    if (!vornelle::bench::RunProcessOnce({"/usr/bin/node", "-e", "0"}, {},
                                         {"NODE_OPTIONS="}, &peak)) {
      state.SkipWithError("node did not run");
      break;
    }
  }
  if (peak != std::numeric_limits<long>::max())
    state.counters["node_peak_kib"] = double(peak);
}

BENCHMARK(BM_PageLoad)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GumboParse)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FirstPage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NodeStart)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // Re-executed as a renderer, the benchmark is that renderer.
  if (std::optional<int> code = engine::test::RunContentTestChild(argc, argv))
    return *code;
  char directory[] = "/tmp/vornelle-page-bench-XXXXXX";
  if (!mkdtemp(directory))
    return 1;
  Directory() = directory;
  BigPage() = MakeBigPage();
  std::ofstream(Directory() + "/big.html") << BigPage();
  std::ofstream(Directory() + "/small.html")
      << "<!DOCTYPE html><title>Small</title><p>Hello</p>"
         "<script>document.title = 'Small page';</script>";
  vornelle::bench::AddTimeRatio("page-load", "BM_PageLoad/real_time",
                                "BM_GumboParse/real_time");
  vornelle::bench::AddTimeRatio("first-page", "BM_FirstPage/real_time",
                                "BM_NodeStart/real_time");
  int code = vornelle::bench::RunBenchmarksAndPrintRatios(argc, argv);
  std::remove((Directory() + "/big.html").c_str());
  std::remove((Directory() + "/small.html").c_str());
  rmdir(directory);
  return code;
}
