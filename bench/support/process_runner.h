// Running whole processes from a benchmark: a child with a filtered
// environment, waited for, with its peak resident size; and the command line
// that interleaves the repetitions of the benchmarks being compared.
#ifndef BENCH_SUPPORT_PROCESS_RUNNER_H_
#define BENCH_SUPPORT_PROCESS_RUNNER_H_

#include <string>
#include <string_view>
#include <vector>

namespace vornelle::bench {

// Runs `arguments` (the program's path first) with this process's
// environment minus the entries starting with one of `left_out_prefixes`
// ("NAME=") plus `extra_environment`; true when it started and exited with 0.
// When `peak_kib` is given it keeps the smallest peak resident size (KiB)
// seen across calls.
bool RunProcessOnce(std::vector<std::string> arguments,
                    const std::vector<std::string>& extra_environment,
                    const std::vector<std::string_view>& left_out_prefixes,
                    long* peak_kib = nullptr);

// Runs the registered benchmarks as RunBenchmarksAndPrintRatios does, with
// six repetitions whose order is interleaved, so that the fastest repetition
// of each (the figure a ratio uses) comes from the same stretch of machine
// load. The command line may override both.
int RunInterleavedBenchmarksAndPrintRatios(int argc, char** argv);

}  // namespace vornelle::bench

#endif  // BENCH_SUPPORT_PROCESS_RUNNER_H_
