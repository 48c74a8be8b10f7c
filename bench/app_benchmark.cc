// Whole-process cost of an application: the vornelle executable running an
// app that quits once it has launched (the main road: script environment,
// main script, lifecycle, main loop, shutdown), against /usr/bin/node
// running `-e 0`, in the same run: wall time from spawn to exit (repetitions
// interleaved) and peak resident memory. Prints "ratio app-start=" and
// "ratio app-rss=" last.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/support/ratio_reporter.h"

extern char** environ;

namespace {

// The application's folder and the configuration directory it writes its
// user data to.
std::string g_app_folder;
std::string g_config_home;

// The smallest peak resident size (KiB) each program reached in a run.
long g_vornelle_peak_kib = std::numeric_limits<long>::max();
long g_node_peak_kib = std::numeric_limits<long>::max();

// Node's variables that add start-up work would weigh on both programs
// alike and hide what the main road itself costs; the configuration
// directory is the benchmark's own.
bool IsLeftOut(std::string_view entry) {
  for (std::string_view name :
       {"NODE_EXTRA_CA_CERTS=", "NODE_OPTIONS=", "XDG_CONFIG_HOME="}) {
    if (entry.starts_with(name))
      return true;
  }
  return false;
}

// Runs `arguments` (the program first); false when it could not start or
// did not exit with 0. `peak_kib` keeps the smallest peak resident size.
bool RunOnce(std::vector<std::string> arguments, long* peak_kib) {
  std::vector<std::string> environment = {"XDG_CONFIG_HOME=" + g_config_home};
  for (char** entry = environ; *entry; ++entry) {
    if (!IsLeftOut(*entry))
      environment.emplace_back(*entry);
  }
  std::vector<char*> envp;
  for (std::string& entry : environment)
    envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<char*> argv;
  for (std::string& argument : arguments)
    argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) !=
      0) {
    return false;
  }
  int status = 0;
  rusage usage = {};
  if (wait4(pid, &status, 0, &usage) != pid)
    return false;
  *peak_kib = std::min(*peak_kib, usage.ru_maxrss);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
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

  benchmark::RegisterBenchmark("BM_AppRun", BM_AppRun)
      ->UseRealTime()
      ->Iterations(5)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_NodeRun", BM_NodeRun)
      ->UseRealTime()
      ->Iterations(5)
      ->Unit(benchmark::kMillisecond);
  vornelle::bench::AddTimeRatio("app-start", "BM_AppRun/iterations:5/real_time",
                                "BM_NodeRun/iterations:5/real_time");

  // Interleaved repetitions: the fastest of each comes from the same stretch
  // of machine load. The command line may override both.
  std::vector<char*> arguments(argv, argv + argc);
  std::string repetitions = "--benchmark_repetitions=6";
  std::string interleaving = "--benchmark_enable_random_interleaving=true";
  arguments.insert(arguments.begin() + 1,
                   {repetitions.data(), interleaving.data()});
  argc = static_cast<int>(arguments.size());
  arguments.push_back(nullptr);
  argv = arguments.data();
  int result = vornelle::bench::RunBenchmarksAndPrintRatios(argc, argv);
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
