// Tests of the child web contents record and the updater delegate slot.
#include "browser/child_web_contents_record.h"

#include <memory>

#include "browser/auto_updater.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

// Checks that a web contents has no record until one is created, that the lookup then returns that
// same object with its fields empty, and, in a second test, that the auto updater's delegate slot
// holds just the last pointer stored.
TEST(ChildWebContentsRecordTest, StartsEmptyAndLivesWithItsWebContents) {
  auto contents = std::make_unique<engine::WebContents>();
  EXPECT_EQ(ChildWebContentsRecord::FromWebContents(contents.get()), nullptr);
  ChildWebContentsRecord* record =
      ChildWebContentsRecord::CreateForWebContents(contents.get());
  EXPECT_EQ(ChildWebContentsRecord::FromWebContents(contents.get()), record);
  EXPECT_EQ(record->web_contents(), contents.get());
  EXPECT_TRUE(record->url.is_empty());
  EXPECT_TRUE(record->frame_name.empty());
  EXPECT_TRUE(record->referrer.url.is_empty());
  EXPECT_EQ(record->referrer.policy, engine::ReferrerPolicy::kDefault);
  // Pins the number behind kDefault as well, so renumbering the enum fails here.
  EXPECT_EQ(static_cast<int>(record->referrer.policy), 1);
  EXPECT_TRUE(record->features.empty());
  EXPECT_EQ(record->body, nullptr);
}

TEST(AutoUpdaterTest, StoringNullEmptiesTheSlotWhoeverIsRegistered) {
  struct Delegate : AutoUpdaterDelegate {
  } first, second;
  AutoUpdater::SetDelegate(&first);
  AutoUpdater::SetDelegate(&second);
  EXPECT_EQ(AutoUpdater::GetDelegate(), &second);
  // Null clears the slot outright: the first delegate does not come back when the second goes.
  AutoUpdater::SetDelegate(nullptr);
  EXPECT_EQ(AutoUpdater::GetDelegate(), nullptr);
}

}  // namespace
}  // namespace vornelle
