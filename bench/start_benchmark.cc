// Whole-process start-up: the vornelle executable in run-as-Node mode running
// an empty script, against /usr/bin/node running the same script, in the same
// run (wall time from spawn to the child's exit, repetitions interleaved),
// both without the Node variables that add start-up work.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/support/process_runner.h"
#include "bench/support/ratio_reporter.h"

namespace {

std::string g_script;

// Variables that make Node do work at start-up beyond starting (extra CA
// certificates are parsed before the script runs, options add behaviour):
// the machine's values would weigh on both programs alike and hide what
// start-up itself costs.
const std::vector<std::string_view> kLeftOut = {"NODE_EXTRA_CA_CERTS=",
                                                "NODE_OPTIONS="};

// Runs `program script` with `extra_environment` added; false when it could
// not start or did not exit with 0.
bool RunOnce(const char* program, const std::vector<std::string>& extra) {
  return vornelle::bench::RunProcessOnce({program, g_script}, extra, kLeftOut);
}

void BM_StartProcess(benchmark::State& state,
                     const char* program,
                     std::vector<std::string> extra) {
  for (auto _ : state) {
    if (!RunOnce(program, extra)) {
      state.SkipWithError("the process did not run the script");
      return;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  char directory[] = "/tmp/vornelle-start-XXXXXX";
  if (!mkdtemp(directory))
    return 1;
  g_script = std::string(directory) + "/empty.js";
  if (FILE* file = std::fopen(g_script.c_str(), "w"))
    std::fclose(file);

  benchmark::RegisterBenchmark(
      "BM_RunAsNodeStart", BM_StartProcess, VORNELLE_EXECUTABLE_PATH,
      std::vector<std::string>{"VORNELLE_RUN_AS_NODE=1"})
      ->UseRealTime()
      ->Iterations(5)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_NodeStart", BM_StartProcess, "/usr/bin/node",
                               std::vector<std::string>{})
      ->UseRealTime()
      ->Iterations(5)
      ->Unit(benchmark::kMillisecond);
  vornelle::bench::AddTimeRatio("run-as-node-start",
                                "BM_RunAsNodeStart/iterations:5/real_time",
                                "BM_NodeStart/iterations:5/real_time");

  int result =
      vornelle::bench::RunInterleavedBenchmarksAndPrintRatios(argc, argv);
  unlink(g_script.c_str());
  rmdir(directory);
  return result;
}
