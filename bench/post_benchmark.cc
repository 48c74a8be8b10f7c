// Cross-thread post-to-run latency: thread A posts a task to thread B's runner,
// that task posts back to A, and A's loop wakes to run it; one round trip per
// iteration. The floor is the same round trip between two threads done with
// nothing but two eventfds and blocking reads, in the same run. Both are
// measured in wall time (the threads sleep while they wait).
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <thread>

#include <benchmark/benchmark.h>

#include "bench/support/ratio_reporter.h"
#include "engine/base/bind.h"
#include "engine/base/check.h"
#include "engine/base/location.h"
#include "engine/base/run_loop.h"
#include "engine/base/single_thread_task_executor.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/base/thread.h"

namespace {

void PostBack(engine::scoped_refptr<engine::SingleThreadTaskRunner> home,
              engine::RunLoop* run_loop) {
  home->PostTask(FROM_HERE, engine::BindOnce(&engine::RunLoop::Quit,
                                             engine::Unretained(run_loop)));
}

void BM_PostRoundTrip(benchmark::State& state) {
  engine::SingleThreadTaskExecutor
      executor;  // thread A: the benchmark's thread
  engine::Thread thread_b("B");
  CHECK(thread_b.Start());
  engine::scoped_refptr<engine::SingleThreadTaskRunner> a =
      executor.task_runner();
  engine::scoped_refptr<engine::SingleThreadTaskRunner> b =
      thread_b.task_runner();
  for (auto _ : state) {
    engine::RunLoop run_loop;
    b->PostTask(FROM_HERE,
                engine::BindOnce(&PostBack, a, engine::Unretained(&run_loop)));
    run_loop.Run();
  }
  thread_b.Stop();
}
BENCHMARK(BM_PostRoundTrip)->UseRealTime();

void WriteCount(int fd, uint64_t value) {
  while (write(fd, &value, sizeof(value)) != sizeof(value)) {
  }
}

uint64_t ReadCount(int fd) {
  uint64_t value = 0;
  while (read(fd, &value, sizeof(value)) != sizeof(value)) {
  }
  return value;
}

void BM_EventfdRoundTrip(benchmark::State& state) {
  constexpr uint64_t kStop = uint64_t{1} << 32;
  int ping = eventfd(0, EFD_CLOEXEC);
  int pong = eventfd(0, EFD_CLOEXEC);
  CHECK(ping >= 0 && pong >= 0);
  std::thread thread_b([ping, pong] {
    while (ReadCount(ping) < kStop)
      WriteCount(pong, 1);
  });
  for (auto _ : state) {
    WriteCount(ping, 1);
    ReadCount(pong);
  }
  WriteCount(ping, kStop);
  thread_b.join();
  close(ping);
  close(pong);
}
BENCHMARK(BM_EventfdRoundTrip)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  vornelle::bench::AddTimeRatio("post-latency", "BM_PostRoundTrip/real_time",
                                "BM_EventfdRoundTrip/real_time");
  return vornelle::bench::RunBenchmarksAndPrintRatios(argc, argv);
}
