/*
 * Exercises the registry with process and routing ids that belong to no frame. That makes the
 * first stream findable until a second registration sweeps it, so one test covers lookup, refusal
 * and cleanup.
 */
#include "engine/content/browser/capture_stream_registry.h"

#include <string>

#include "gtest/gtest.h"

namespace engine {
namespace {

// Frames that never lived: a stream of theirs is found until the next
// registration drops it.
TEST(CaptureStreamRegistryTest, OnlyTheRequesterFindsAStreamUntilItsFramesGo) {
  CaptureStreamRegistry registry;
  CaptureSourceRecord source;
  source.render_process_id = 7;
  source.render_frame_routing_id = 9;
  const std::string id =
      registry.RegisterStream(3, 4, "https://a.test", source, 1);
  // 16 random bytes at two hex digits each.
  EXPECT_EQ(id.size(), 32u);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
  std::optional<CaptureSourceRecord> found =
      registry.FindStream(id, 3, 4, "https://a.test");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->source_type, CaptureStreamRegistry::kWebContentsSource);
  EXPECT_EQ(found->render_process_id, 7);
  EXPECT_EQ(found->render_frame_routing_id, 9);
  // [process, routing id, origin, id] of the askers refused.
  struct Asker {
    int32_t process_id;
    int32_t routing_id;
    const char* origin;
    std::string id;
  };
  const Asker refused[] = {
      {3, 5, "https://a.test", id},
      {2, 4, "https://a.test", id},
      {3, 4, "https://b.test", id},
      {3, 4, "https://a.test", id + "0"},
      {3, 4, "https://a.test", ""},
  };
  for (const Asker& asker : refused) {
    EXPECT_FALSE(registry.FindStream(asker.id, asker.process_id,
                                     asker.routing_id, asker.origin))
        << asker.process_id << " " << asker.routing_id << " " << asker.origin;
  }
  const std::string second =
      registry.RegisterStream(3, 4, "https://a.test", source, 1);
  EXPECT_NE(second, id);
  EXPECT_FALSE(registry.FindStream(id, 3, 4, "https://a.test"));
  // One and not zero: the sweep removed the first stream before the second was stored.
  EXPECT_EQ(registry.size(), 1u);
}

}  // namespace
}  // namespace engine
