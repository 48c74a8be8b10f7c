// The preventable event: its flag from script, and its deletion by the
// at-exit cleanup when its wrapper outlives the script environment's life.
#include "common/preventable_event.h"

#include "common/at_exit_cleanup_base.h"
#include "common/test/node_test_environment.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

class PreventableEventTest : public test::NodeTest {};

TEST_F(PreventableEventTest, AnEventStillWrappedAtShutdownIsDeleted) {
  v8::HandleScope scope(isolate());
  auto [wrapper, event] = PreventableEvent::Create(isolate());
  ASSERT_TRUE(event);
  node_env().SetGlobal("event", wrapper);
  EXPECT_EQ(RunToString("event.defaultPrevented"), "false");
  Run("event.preventDefault()");
  EXPECT_TRUE(event->default_prevented());

  // Script still holds the wrapper, so no collection would free the event;
  // the cleanup deletes it and the wrapper reads as a stale object.
  AtExitCleanupBase::CleanupAll();
  EXPECT_EQ(
      RunExpectingException("event.preventDefault()").rfind("TypeError:", 0),
      0u);
}

}  // namespace
}  // namespace vornelle
