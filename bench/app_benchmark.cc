// Whole-process cost of an application: the vornelle executable running an
// app that quits once it has launched (the main road: script environment,
// main script, lifecycle, main loop, shutdown), against /usr/bin/node
// running `-e 0`, in the same run: wall time from spawn to exit (repetitions
// interleaved) and peak resident memory; and the same app as an ES module
// importing the runtime's module by name (which makes every export of it,
// the lazy ones included) against the CommonJS app. Prints
// "ratio app-start=", "ratio esm-app-start=" and "ratio app-rss=" last.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/support/process_runner.h"
#include "bench/support/ratio_reporter.h"

namespace {

// The application's folder and the configuration directory it writes its
// user data to.
std::string g_app_folder;
std::string g_esm_app_folder;
std::string g_config_home;

// The smallest peak resident size (KiB) each program reached in a run.
long g_vornelle_peak_kib = std::numeric_limits<long>::max();
long g_node_peak_kib = std::numeric_limits<long>::max();

// Node's variables that add start-up work would weigh on both programs
// alike and hide what the main road itself costs; the configuration
// directory is the benchmark's own.
const std::vector<std::string_view> kLeftOut = {
    "NODE_EXTRA_CA_CERTS=", "NODE_OPTIONS=", "XDG_CONFIG_HOME="};

// Runs `arguments` (the program first); false when it could not start or
// did not exit with 0. `peak_kib` keeps the smallest peak resident size.
bool RunOnce(std::vector<std::string> arguments, long* peak_kib) {
  return vornelle::bench::RunProcessOnce(std::move(arguments),
                                         {"XDG_CONFIG_HOME=" + g_config_home},
                                         kLeftOut, peak_kib);
}

void BM_AppRun(benchmark::State& state) {
  for (auto _ : state) {
    if (!RunOnce({VORNELLE_EXECUTABLE_PATH, g_app_folder},
                 &g_vornelle_peak_kib)) {
      state.SkipWithError("the app did not run and quit with 0");
      return;
    }
  }
}

void BM_EsmAppRun(benchmark::State& state) {
  long unused_peak_kib = std::numeric_limits<long>::max();
  for (auto _ : state) {
    if (!RunOnce({VORNELLE_EXECUTABLE_PATH, g_esm_app_folder},
                 &unused_peak_kib)) {
      state.SkipWithError("the ES module app did not run and quit with 0");
      return;
    }
  }
}

void BM_NodeRun(benchmark::State& state) {
  for (auto _ : state) {
    if (!RunOnce({"/usr/bin/node", "-e", "0"}, &g_node_peak_kib)) {
      state.SkipWithError("node did not run");
      return;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  char directory[] = "/tmp/vornelle-app-bench-XXXXXX";
  if (!mkdtemp(directory))
    return 1;
  g_app_folder = std::string(directory) + "/app";
  g_config_home = std::string(directory) + "/config";
  std::filesystem::create_directories(g_app_folder);
  std::ofstream(g_app_folder + "/package.json")
      << R"({"name": "bench-app", "version": "1.0.0", "main": "main.js"})";
  std::ofstream(g_app_folder + "/main.js")
      << "const { app } = require('vornelle');\n"
         "app.launchedPromise().then(() => app.requestQuit());\n";
  g_esm_app_folder = std::string(directory) + "/esm-app";
  std::filesystem::create_directories(g_esm_app_folder);
  std::ofstream(g_esm_app_folder + "/package.json")
      << R"({"name": "bench-esm-app", "version": "1.0.0", "main": "main.mjs"})";
  std::ofstream(g_esm_app_folder + "/main.mjs")
      << "import { app } from 'vornelle';\n"
         "app.launchedPromise().then(() => app.requestQuit());\n";

  benchmark::RegisterBenchmark("BM_AppRun", BM_AppRun)
      ->UseRealTime()
      ->Iterations(5)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_EsmAppRun", BM_EsmAppRun)
      ->UseRealTime()
      ->Iterations(5)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_NodeRun", BM_NodeRun)
      ->UseRealTime()
      ->Iterations(5)
      ->Unit(benchmark::kMillisecond);
  vornelle::bench::AddTimeRatio("app-start", "BM_AppRun/iterations:5/real_time",
                                "BM_NodeRun/iterations:5/real_time");
  vornelle::bench::AddTimeRatio("esm-app-start",
                                "BM_EsmAppRun/iterations:5/real_time",
                                "BM_AppRun/iterations:5/real_time");

  int result =
      vornelle::bench::RunInterleavedBenchmarksAndPrintRatios(argc, argv);
  if (g_vornelle_peak_kib != std::numeric_limits<long>::max() &&
      g_node_peak_kib != std::numeric_limits<long>::max() &&
      g_node_peak_kib > 0) {
    std::printf("ratio app-rss=%.3f\n",
                static_cast<double>(g_vornelle_peak_kib) /
                    static_cast<double>(g_node_peak_kib));
  }
  std::error_code ignored;
  std::filesystem::remove_all(directory, ignored);
  return result;
}
