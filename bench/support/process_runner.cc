// Whole-process runs for benchmarks.
#include "bench/support/process_runner.h"

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>

#include "bench/support/ratio_reporter.h"

// Spawns a child with a filtered environment, blocks until it exits and reduces its status to a
// bool. A second entry point puts repetition and interleaving flags into the command line, then
// hands over to RunBenchmarksAndPrintRatios.
extern char** environ;

namespace vornelle::bench {

bool RunProcessOnce(std::vector<std::string> arguments,
                    const std::vector<std::string>& extra_environment,
                    const std::vector<std::string_view>& left_out_prefixes,
                    long* peak_kib) {
  // Extra entries skip the prefix filter, and an inherited entry of the same name stays as a
  // duplicate unless its prefix is left out.
  std::vector<std::string> environment(extra_environment);
  for (char** entry = environ; *entry; ++entry) {
    std::string_view text = *entry;
    if (std::none_of(left_out_prefixes.begin(), left_out_prefixes.end(),
                     [text](std::string_view prefix) {
                       return text.starts_with(prefix);
                     })) {
      environment.emplace_back(text);
    }
  }
  std::vector<char*> envp;
  // The pointers refer into the strings' own buffers, so `environment` must not change before the
  // spawn.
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
  // The caller must start this high: a starting 0 would stay 0.
  if (peak_kib)
    *peak_kib = std::min(*peak_kib, usage.ru_maxrss);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int RunInterleavedBenchmarksAndPrintRatios(int argc, char** argv) {
  std::vector<char*> arguments(argv, argv + argc);
  std::string repetitions = "--benchmark_repetitions=6";
  std::string interleaving = "--benchmark_enable_random_interleaving=true";
  // Placed before the caller's flags so that later ones win; the repetitions flag also stops the
  // default of three being added.
  arguments.insert(arguments.begin() + 1,
                   {repetitions.data(), interleaving.data()});
  int count = static_cast<int>(arguments.size());
  arguments.push_back(nullptr);
  return RunBenchmarksAndPrintRatios(count, arguments.data());
}

}  // namespace vornelle::bench
