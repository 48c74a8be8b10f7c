// Whole-process start-up: the vornelle executable in run-as-Node mode running
// an empty script, against /usr/bin/node running the same script, in the same
// run (wall time from spawn to the child's exit, repetitions interleaved),
// both without the Node variables that add start-up work.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/support/ratio_reporter.h"

extern char** environ;

namespace {

std::string g_script;

// Variables that make Node do work at start-up beyond starting (extra CA
// certificates are parsed before the script runs, options add behaviour):
// the machine's values would weigh on both programs alike and hide what
// start-up itself costs.
bool IsLeftOut(std::string_view entry) {
  for (std::string_view name : {"NODE_EXTRA_CA_CERTS=", "NODE_OPTIONS="}) {
    if (entry.starts_with(name))
      return true;
  }
  return false;
}

// Runs `program script` with `extra_environment` added; false when it could
// not start or did not exit with 0.
bool RunOnce(const char* program, const std::vector<std::string>& extra) {
  std::vector<std::string> environment(extra);
  for (char** entry = environ; *entry; ++entry) {
    if (!IsLeftOut(*entry))
      environment.emplace_back(*entry);
  }
  std::vector<char*> envp;
  for (std::string& entry : environment)
    envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string program_text = program;
  char* argv[] = {program_text.data(), g_script.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, program, nullptr, nullptr, argv, envp.data()) != 0)
    return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid)
    return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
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

  // The repetitions of the two benchmarks run interleaved, so the fastest
  // repetition of each (the figure the ratio uses) comes from the same
  // stretch of machine load; on a busy machine the load moves more than the
  // difference being measured. The command line may override both.
  std::vector<char*> arguments(argv, argv + argc);
  std::string repetitions = "--benchmark_repetitions=6";
  std::string interleaving = "--benchmark_enable_random_interleaving=true";
  arguments.insert(arguments.begin() + 1,
                   {repetitions.data(), interleaving.data()});
  argc = static_cast<int>(arguments.size());
  arguments.push_back(nullptr);
  argv = arguments.data();
  int result = vornelle::bench::RunBenchmarksAndPrintRatios(argc, argv);
  unlink(g_script.c_str());
  rmdir(directory);
  return result;
}
