// Weak pointers: invalidation, conversion to a base, and the sequence they are
// bound to.
#include "engine/base/weak_ptr.h"

#include <memory>

#include <gtest/gtest.h>

#include "engine/base/bind.h"
#include "engine/base/thread.h"
#include "engine/base/waitable_event.h"

namespace engine {
namespace {

// Exercises a weak pointer factory held as a member of the object it points to. One test takes a
// single object through handing out, invalidation, handing out again and destruction; another
// sends a pointer through a worker thread and back. The last, present only when DCHECKs are on,
// expects the process to die when a pointer bound to one thread is read on another.
struct Base {
  virtual ~Base() = default;
  int value = 1;
};
struct Derived : Base {
  WeakPtrFactory<Derived> weak_factory{this};
};

TEST(WeakPtrTest, NullsWhenFactoryGoesOrInvalidates) {
  auto object = std::make_unique<Derived>();
  WeakPtr<Derived> weak = object->weak_factory.GetWeakPtr();
  WeakPtr<Base> as_base = weak;
  WeakPtr<Derived> copy = weak;
  EXPECT_EQ(weak.get(), object.get());
  EXPECT_EQ(as_base->value, 1);
  EXPECT_TRUE(object->weak_factory.HasWeakPtrs());

  // The object is still alive here, so the nulls below come from the invalidated flag, which the
  // base pointer shares with the one it was converted from.
  object->weak_factory.InvalidateWeakPtrs();
  EXPECT_FALSE(weak);
  EXPECT_FALSE(as_base);
  EXPECT_TRUE(copy.WasInvalidated());
  EXPECT_FALSE(object->weak_factory
                   .HasWeakPtrs());  // the old ones point at the old flag

  WeakPtr<Derived> fresh = object->weak_factory.GetWeakPtr();
  EXPECT_TRUE(fresh);  // handing out works again after invalidation
  object.reset();
  EXPECT_FALSE(fresh);
  EXPECT_FALSE(fresh.MaybeValid());

  WeakPtr<Derived> never;
  EXPECT_FALSE(never);
  EXPECT_FALSE(never.WasInvalidated());
}

TEST(WeakPtrTest, MayBeCopiedOnAnotherThreadAndUsedBack) {
  Derived object;
  WeakPtr<Derived> weak = object.weak_factory.GetWeakPtr();
  EXPECT_TRUE(weak);  // binds to this thread
  Thread thread("weak copy");
  ASSERT_TRUE(thread.Start());
  WeakPtr<Derived> copied;
  WaitableEvent done;
  thread.task_runner()->PostTask(
      FROM_HERE,
      BindOnce(
          [](WeakPtr<Derived>* in, WeakPtr<Derived>* out, WaitableEvent* done) {
            *out = *in;  // copying is fine anywhere
            // MaybeValid() stands in for get(), which checks the sequence and would fail on this
            // thread when DCHECKs are on.
            EXPECT_TRUE(out->MaybeValid());
            done->Signal();
          },
          &weak, &copied, &done));
  done.Wait();
  EXPECT_EQ(copied.get(), &object);
}

#if DCHECK_IS_ON()
TEST(WeakPtrDeathTest, DereferenceOnAnotherSequenceIsCaught) {
  // The threadsafe style re-runs the test in a fresh child process, which matters because the
  // statement starts a thread.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        Derived object;
        WeakPtr<Derived> weak = object.weak_factory.GetWeakPtr();
        EXPECT_TRUE(weak);  // bound to this thread
        Thread thread("wrong sequence");
        thread.Start();
        WaitableEvent done;
        thread.task_runner()->PostTask(
            FROM_HERE, BindOnce(
                           [](WeakPtr<Derived>* weak, WaitableEvent* done) {
                             (void)weak->get();
                             // Reached only when get() is not caught; it lets Wait() return, so
                             // the test then fails instead of hanging.
                             done->Signal();
                           },
                           &weak, &done));
        done.Wait();
      },
      "wrong sequence");
}
#endif

}  // namespace
}  // namespace engine
