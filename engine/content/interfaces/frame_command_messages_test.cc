#include "engine/content/interfaces/frame_command_messages.h"

#include "gtest/gtest.h"

namespace engine {
namespace {

// A frame's count is taken only for the search asked, within the bound and
// final.
TEST(FindInFrameReplyTest, TakesOnlyFinalCountsOfTheSearchAsked) {
  struct Case {
    FindInFrameReplyRecord reply;
    bool accepted;
  };
  const Case cases[] = {
      {{7, 0, true}, true},
      {{7, 3, true}, true},
      {{7, kMaxFindMatchesPerFrame, true}, true},
      {{7, kMaxFindMatchesPerFrame + 1, true}, false},
      {{7, -1, true}, false},
      {{8, 3, true}, false},
      {{0, 3, true}, false},
      {{7, 3, false}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "id=" << c.reply.request_id << " matches="
                 << c.reply.matches << " final=" << c.reply.final_update);
    EXPECT_EQ(FindInFrameReplyFault(7, c.reply) == nullptr, c.accepted);
  }
}

}  // namespace
}  // namespace engine
