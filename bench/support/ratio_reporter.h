// Runs the registered Google Benchmarks and then prints "ratio WHAT=VALUE" lines that compare
// two benchmarks measured in the same run (ours against a floor or a peer). The output is plain
// text, never coloured, whatever the terminal.
#ifndef BENCH_SUPPORT_RATIO_REPORTER_H_
#define BENCH_SUPPORT_RATIO_REPORTER_H_

#include <string>

namespace vornelle::bench {

// After the run, prints "ratio <what>=<ours / reference>", where each side is the real time per
// iteration of the benchmark with that exact name (as Google Benchmark prints it), the fastest
// of its repetitions.
void AddTimeRatio(std::string what, std::string ours, std::string reference);

// Initialises Google Benchmark from the command line (three repetitions unless it says
// otherwise), runs every benchmark and prints the ratios last. Returns the process exit code.
int RunBenchmarksAndPrintRatios(int argc, char** argv);

}  // namespace vornelle::bench

#endif  // BENCH_SUPPORT_RATIO_REPORTER_H_
