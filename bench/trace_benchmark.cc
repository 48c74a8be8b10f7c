// What tracing and verbose logging cost while they are off: a traced (or
// VLOG'd) function against the same function without them, measured in the same
// run.
#include <benchmark/benchmark.h>

#include "bench/support/ratio_reporter.h"
#include "engine/base/logging.h"
#include "engine/base/trace_event.h"

namespace {

int g_counter = 0;

[[gnu::noinline]] void PlainWork() {
  benchmark::DoNotOptimize(++g_counter);
}

[[gnu::noinline]] void TracedWork() {
  TRACE_EVENT1("bench.trace", "TracedWork", "counter", g_counter);
  benchmark::DoNotOptimize(++g_counter);
}

[[gnu::noinline]] void VerboseLoggedWork() {
  VLOG(1) << "counter " << g_counter;
  benchmark::DoNotOptimize(++g_counter);
}

void BM_PlainWork(benchmark::State& state) {
  for (auto _ : state)
    PlainWork();
}
BENCHMARK(BM_PlainWork);

void BM_TraceEventOff(benchmark::State& state) {
  for (auto _ : state)
    TracedWork();
}
BENCHMARK(BM_TraceEventOff);

void BM_VlogOff(benchmark::State& state) {
  for (auto _ : state)
    VerboseLoggedWork();
}
BENCHMARK(BM_VlogOff);

// For scale: the same event while it is recorded.
void BM_TraceEventOn(benchmark::State& state) {
  constexpr size_t kCapacity = 1 << 16;
  engine::TraceLog* log = engine::TraceLog::GetInstance();
  log->StartTracing("bench.trace", kCapacity);
  size_t recorded = 0;
  for (auto _ : state) {
    TracedWork();
    // Two events per call; start a fresh buffer before this one fills.
    if ((recorded += 2) >= kCapacity) {
      state.PauseTiming();
      log->StopTracing();
      log->StartTracing("bench.trace", kCapacity);
      recorded = 0;
      state.ResumeTiming();
    }
  }
  log->StopTracing();
}
BENCHMARK(BM_TraceEventOn);

}  // namespace

int main(int argc, char** argv) {
  vornelle::bench::AddTimeRatio("trace-event-off", "BM_TraceEventOff",
                                "BM_PlainWork");
  vornelle::bench::AddTimeRatio("vlog-off", "BM_VlogOff", "BM_PlainWork");
  return vornelle::bench::RunBenchmarksAndPrintRatios(argc, argv);
}
