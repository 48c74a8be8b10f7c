// Console reporter that remembers each benchmark's time so ratios can be printed at the end.
#include "bench/support/ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string_view>
#include <vector>

namespace vornelle::bench {
namespace {

struct Ratio {
  std::string what;
  std::string ours;
  std::string reference;
};

std::vector<Ratio>& Ratios() {
  static std::vector<Ratio> ratios;
  return ratios;
}

// Never coloured, whatever the terminal says: scripts read this output, and
// escape codes around the figures break the lines they look for.
class RememberingReporter : public benchmark::ConsoleReporter {
 public:
  RememberingReporter() : ConsoleReporter(OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
      // With repetitions, the fastest repetition is the figure: it is the one least disturbed
      // by whatever else the machine was doing.
      double time = run.GetAdjustedRealTime();
      auto [it, inserted] = times_.emplace(run.benchmark_name(), time);
      if (!inserted && time < it->second) it->second = time;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  const std::map<std::string, double>& times() const { return times_; }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

void AddTimeRatio(std::string what, std::string ours, std::string reference) {
  Ratios().push_back({std::move(what), std::move(ours), std::move(reference)});
}

int RunBenchmarksAndPrintRatios(int argc, char** argv) {
  // Three repetitions unless the command line asks otherwise; ratios use the fastest of each.
  std::vector<char*> args(argv, argv + argc);
  bool has_repetitions = false;
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]).starts_with("--benchmark_repetitions")) has_repetitions = true;
  }
  static char kRepetitions[] = "--benchmark_repetitions=3";
  if (!has_repetitions) args.insert(args.begin() + 1, kRepetitions);
  args.push_back(nullptr);
  argc = static_cast<int>(args.size()) - 1;
  argv = args.data();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RememberingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  int status = 0;
  for (const Ratio& ratio : Ratios()) {
    auto ours = reporter.times().find(ratio.ours);
    auto reference = reporter.times().find(ratio.reference);
    if (ours == reporter.times().end() || reference == reporter.times().end() ||
        reference->second <= 0) {
      std::fprintf(stderr, "ratio %s: benchmark %s or %s did not run\n", ratio.what.c_str(),
                   ratio.ours.c_str(), ratio.reference.c_str());
      status = 1;
      continue;
    }
    std::printf("ratio %s=%.3f\n", ratio.what.c_str(), ours->second / reference->second);
  }
  std::fflush(stdout);
  return status;
}

}  // namespace vornelle::bench
