// The document model against jsdom, one script text for both, each timed
// inside the script (performance.now around the work, nothing of start-up):
// - dom-build: 100,000 elements made by createElement, setAttribute (two
//   each), a text child and appendChild into the page's body, then
//   querySelectorAll over them and their innerHTML serialised;
// - dom-parse: a 1 MiB fragment (rows of elements with attributes, text and
//   links) set as innerHTML of an element of the page.
// Ours runs in a page of a real renderer and reports over its console;
// jsdom runs under /usr/bin/node from the benchmark-only modules folder that
// scripts/setup fills (build/bench-node-modules). Without it the benchmark
// prints a skip line and no ratios. Prints "ratio dom-build=" and
// "ratio dom-parse=" last (ours / jsdom), as plain text.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "bench/support/process_runner.h"
#include "bench/support/ratio_reporter.h"
#include "benchmark/benchmark.h"
#include "engine/content/browser/web_contents.h"
#include "engine/content/test/browser_test_environment.h"
#include "engine/content/test/content_test_child.h"

namespace {

// The work, as one function of a document and a clock; returns the two
// times in milliseconds. The markup to parse is made before the clock runs.
constexpr char kScript[] = R"js(
function runDomBenchmark(document, now) {
  let markup = '';
  for (let row = 0; markup.length < 1048576 - 160; row++) {
    markup += '<div class="row r' + (row % 7) + '" id="row' + row + '">' +
        '<span class="label">row ' + row + ' some words of text</span>' +
        '<a href="#item' + row + '" title="item ' + row + '">link ' + row +
        '</a></div>\n';
  }
  let start = now();
  const list = document.createElement('div');
  for (let i = 0; i < 100000; i++) {
    const item = document.createElement(i % 4 ? 'span' : 'div');
    item.setAttribute('class', 'item c' + (i % 10));
    item.setAttribute('data-index', String(i));
    item.appendChild(document.createTextNode('item number ' + i));
    list.appendChild(item);
  }
  document.body.appendChild(list);
  const found = document.querySelectorAll('.c3').length;
  const written = list.innerHTML.length;
  const build = now() - start;
  if (found !== 10000 || written < 100000 * 40) throw new Error('wrong build');
  start = now();
  const host = document.createElement('div');
  host.innerHTML = markup;
  document.body.appendChild(host);
  const parse = now() - start;
  if (host.childElementCount < 5000) throw new Error('wrong parse');
  return {build, parse};
}
)js";

std::string& Directory() {
  static std::string directory;
  return directory;
}

std::filesystem::path JsdomDirectory() {
  return std::filesystem::path(VORNELLE_BENCH_NODE_MODULES) / "jsdom";
}

// Milliseconds from a "dom-result BUILD PARSE" line.
bool ParseResult(const std::string& line, double* build, double* parse) {
  return std::sscanf(line.c_str(), "dom-result %lf %lf", build, parse) == 2;
}

// One page load: the times the page measured.
bool RunOurs(engine::WebContents* contents,
             engine::test::WebContentsRecorder* recorder,
             double* build,
             double* parse) {
  recorder->Clear();
  if (!contents->LoadUrl(
          engine::CanonicalUrl("file://" + Directory() + "/dom.html"))) {
    return false;
  }
  std::string result;
  bool done = recorder->WaitUntil([&] {
    for (const std::string& text : recorder->ConsoleTexts()) {
      if (text.rfind("dom-", 0) == 0) {
        result = text;
        return true;
      }
    }
    return false;
  });
  return done && ParseResult(result, build, parse);
}

// One run of node with jsdom: the times the script measured.
bool RunJsdom(double* build, double* parse) {
  std::string out = Directory() + "/jsdom-result.txt";
  std::remove(out.c_str());
  if (!vornelle::bench::RunProcessOnce(
          {"/usr/bin/node", Directory() + "/jsdom-runner.js", out}, {},
          {"NODE_OPTIONS="})) {
    return false;
  }
  std::ifstream in(out);
  std::string line;
  return std::getline(in, line) && ParseResult(line, build, parse);
}

void BM_OursDom(benchmark::State& state, bool parse_side) {
  engine::test::BrowserTestEnvironment environment;
  std::unique_ptr<engine::WebContents> contents =
      engine::WebContents::Create(engine::WebContents::CreateParams());
  engine::test::WebContentsRecorder recorder(contents.get());
  for (auto _ : state) {
    double build = 0, parse = 0;
    if (!RunOurs(contents.get(), &recorder, &build, &parse)) {
      state.SkipWithError("the page did not report its times");
      break;
    }
    state.SetIterationTime((parse_side ? parse : build) / 1000.0);
  }
}

void BM_JsdomDom(benchmark::State& state, bool parse_side) {
  for (auto _ : state) {
    double build = 0, parse = 0;
    if (!RunJsdom(&build, &parse)) {
      state.SkipWithError("node with jsdom did not report its times");
      break;
    }
    state.SetIterationTime((parse_side ? parse : build) / 1000.0);
  }
}

void WriteFiles() {
  std::ofstream(Directory() + "/dom.html")
      << "<!DOCTYPE html><html><head><title>dom</title></head><body><script>"
      << kScript
      << "try { const r = runDomBenchmark(document, () => performance.now());"
         " console.log('dom-result ' + r.build + ' ' + r.parse); }"
         " catch (e) { console.log('dom-error ' + e.message); }"
         "</script></body></html>";
  std::ofstream(Directory() + "/benchmark.js")
      << kScript << "\nmodule.exports = runDomBenchmark;\n";
  std::ofstream(Directory() + "/jsdom-runner.js")
      << "const {JSDOM} = require(" << JsdomDirectory() << ");\n"
      << "const run = require('./benchmark.js');\n"
         "const {performance} = require('perf_hooks');\n"
         "const dom = new JSDOM('<!DOCTYPE html><html><head><title>dom</title>"
         "</head><body></body></html>');\n"
         "const r = run(dom.window.document, () => performance.now());\n"
         "require('fs').writeFileSync(process.argv[2],"
         " 'dom-result ' + r.build + ' ' + r.parse + '\\n');\n";
}

}  // namespace

int main(int argc, char** argv) {
  // Re-executed as a renderer, the benchmark is that renderer.
  if (std::optional<int> code = engine::test::RunContentTestChild(argc, argv))
    return *code;
  if (!std::filesystem::exists(JsdomDirectory() / "package.json")) {
    std::printf(
        "skip dom: jsdom is not installed in %s (scripts/setup "
        "installs it)\n",
        VORNELLE_BENCH_NODE_MODULES);
    return 0;
  }
  char directory[] = "/tmp/vornelle-dom-bench-XXXXXX";
  if (!mkdtemp(directory))
    return 1;
  Directory() = directory;
  WriteFiles();
  for (bool parse_side : {false, true}) {
    const char* what = parse_side ? "Parse" : "Build";
    benchmark::RegisterBenchmark((std::string("BM_Ours") + what).c_str(),
                                 BM_OursDom, parse_side)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime();
    benchmark::RegisterBenchmark((std::string("BM_Jsdom") + what).c_str(),
                                 BM_JsdomDom, parse_side)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime();
  }
  vornelle::bench::AddTimeRatio("dom-build", "BM_OursBuild/manual_time",
                                "BM_JsdomBuild/manual_time");
  vornelle::bench::AddTimeRatio("dom-parse", "BM_OursParse/manual_time",
                                "BM_JsdomParse/manual_time");
  int code = vornelle::bench::RunBenchmarksAndPrintRatios(argc, argv);
  std::filesystem::remove_all(directory);
  return code;
}
