// The main thread profiler's session road.
#include "engine/content/app/main_thread_profiler.h"

#include "engine/base/platform_thread.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

TEST(MainThreadProfilerTest, OneSessionAtATimeOnTheThreadThatMadeIt) {
  MainThreadProfiler profiler;
  EXPECT_EQ(profiler.profiled_thread(), PlatformThread::CurrentId());
  EXPECT_FALSE(profiler.IsRunning());
  EXPECT_FALSE(profiler.Stop());
  EXPECT_TRUE(profiler.Start());
  EXPECT_FALSE(profiler.Start());
  EXPECT_TRUE(profiler.IsRunning());
  EXPECT_TRUE(profiler.Stop());
  EXPECT_FALSE(profiler.IsRunning());
  // A new session after the last one ended; destruction ends it.
  EXPECT_TRUE(profiler.Start());
}

}  // namespace
}  // namespace engine
