// The two shapes of process-wide state.
#include "engine/base/process_wide.h"

#include "gtest/gtest.h"

namespace engine {
namespace {

struct Registered {
  int value = 0;
};

TEST(RegisteredInstanceTest, LivesFromRegisterToUnregister) {
  RegisteredInstance<Registered> slot;
  EXPECT_EQ(slot.GetIfExists(), nullptr);
  Registered first{1};
  slot.Register(&first, "Registered");
  EXPECT_EQ(&slot.Get(), &first);
  // Unregistering an object that is not the registered one changes nothing.
  Registered other{2};
  slot.Unregister(&other);
  EXPECT_EQ(slot.GetIfExists(), &first);
  slot.Unregister(&first);
  EXPECT_EQ(slot.GetIfExists(), nullptr);
  // A new instance may follow once the first is gone.
  slot.Register(&other, "Registered");
  EXPECT_EQ(slot.Get().value, 2);
  slot.Unregister(&other);
}

TEST(RegisteredInstanceDeathTest, SecondLiveInstanceAndMissingOneAreChecked) {
  RegisteredInstance<Registered> slot;
  EXPECT_DEATH(slot.Get(), "no instance is registered");
  Registered first;
  Registered second;
  slot.Register(&first, "Registered");
  EXPECT_DEATH(slot.Register(&second, "Registered"),
               "a second Registered while one is alive");
  slot.Unregister(&first);
}

TEST(HookSlotTest, InstallReplacesAndReturnsThePrevious) {
  HookSlot<const int> slot;
  const int a = 1;
  const int b = 2;
  EXPECT_EQ(slot.Get(), nullptr);
  EXPECT_EQ(slot.Install(&a), nullptr);
  EXPECT_FALSE(slot.InstallIfEmpty(&b));
  EXPECT_EQ(slot.Install(&b), &a);
  EXPECT_EQ(*slot.Get(), 2);
  EXPECT_EQ(slot.Install(nullptr), &b);
  EXPECT_TRUE(slot.InstallIfEmpty(&a));
  EXPECT_EQ(slot.Get(), &a);
}

}  // namespace
}  // namespace engine
