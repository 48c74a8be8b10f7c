// Tests of PersistentObjectHolder's copies.
#include "common/persistent_object_holder.h"

#include "common/test/node_test_environment.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

using PersistentObjectHolderTest = test::NodeTest;

// Watches an object through a weak handle to show that a copy alone keeps it alive once the
// original holder is gone, and that clearing the copy lets it be collected.
TEST_F(PersistentObjectHolderTest, CopiesHoldTheObjectIndependently) {
  struct Watch {
    v8::Global<v8::Object> handle;
    bool collected = false;
  } watch;
  PersistentObjectHolder copy;
  EXPECT_TRUE(copy.Get().IsEmpty());
  {
    // This scope ends the local handles, which would otherwise keep the object alive through the
    // later collections.
    v8::HandleScope scope(isolate());
    v8::Local<v8::Object> object = Run("({ tag: 'kept' })").As<v8::Object>();
    watch.handle.Reset(isolate(), object);
    watch.handle.SetWeak(
        &watch,
        [](const v8::WeakCallbackInfo<Watch>& info) {
          // V8 requires a weak callback to reset its handle before returning.
          info.GetParameter()->handle.Reset();
          info.GetParameter()->collected = true;
        },
        v8::WeakCallbackType::kParameter);
    PersistentObjectHolder original(isolate(), object);
    copy = original;
    PersistentObjectHolder& same = copy;
    copy = same;  // Self-assignment keeps the object.
    PersistentObjectHolder second(copy);
    EXPECT_TRUE(second.Get()->StrictEquals(object));
  }
  node_env().CollectGarbage();
  EXPECT_FALSE(watch.collected) << "the copy still holds it";
  {
    // Get() makes a new local handle; its own scope drops it before the last collection.
    v8::HandleScope scope(isolate());
    ASSERT_FALSE(copy.Get().IsEmpty());
  }
  copy = PersistentObjectHolder();
  node_env().CollectGarbage();
  EXPECT_TRUE(watch.collected);
}

}  // namespace
}  // namespace vornelle
