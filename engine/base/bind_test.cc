// Callbacks and binding: argument passing, receivers held weakly, unretained or
// owned, partial application, DoNothing and SplitOnceCallback.
#include "engine/base/bind.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/base/callback.h"
#include "engine/base/callback_helpers.h"
#include "engine/base/ref_counted.h"
#include "engine/base/weak_ptr.h"

namespace engine {
namespace {

class Counter {
 public:
  void Add(int n) { total_ += n; }
  int AddAndGet(int n) {
    total_ += n;
    return total_;
  }
  int total() const { return total_; }
  WeakPtr<Counter> GetWeakPtr() { return weak_factory_.GetWeakPtr(); }

 private:
  int total_ = 0;
  WeakPtrFactory<Counter> weak_factory_{this};
};

// Sets a flag when destroyed, to see who owns what.
class DeleteFlag {
 public:
  explicit DeleteFlag(bool* deleted) : deleted_(deleted) {}
  ~DeleteFlag() { *deleted_ = true; }
  int Value() const { return 7; }

 private:
  bool* deleted_;
};

class Shared : public RefCounted<Shared> {
 public:
  explicit Shared(bool* deleted) : deleted_(deleted) {}
  int Value() const { return 11; }

 private:
  friend class RefCounted<Shared>;
  ~Shared() { *deleted_ = true; }
  bool* deleted_;
};

int Sum3(int a, int b, int c) {
  return a * 100 + b * 10 + c;
}

TEST(BindTest, BoundAndUnboundArgumentsArriveInOrder) {
  OnceCallback<int(int)> once = BindOnce(&Sum3, 1, 2);
  EXPECT_EQ(std::move(once).Run(3), 123);
  // The moved-from state is what this case checks.
  // NOLINTNEXTLINE(bugprone-use-after-move)
  EXPECT_TRUE(once.is_null());  // consumed

  RepeatingCallback<int(int, int)> repeating = BindRepeating(&Sum3, 4);
  EXPECT_EQ(repeating.Run(5, 6), 456);
  EXPECT_EQ(repeating.Run(7, 8), 478);

  // Partial application of a callback, and a repeating callback run through a
  // once callback.
  OnceCallback<int()> nested = BindOnce(repeating, 9, 1);
  EXPECT_EQ(std::move(nested).Run(), 491);
  OnceCallback<int(int, int)> as_once = repeating;
  EXPECT_EQ(std::move(as_once).Run(0, 0), 400);
  EXPECT_FALSE(
      repeating.is_null());  // copies share the state, the original still runs

  int captured = 5;
  auto lambda = BindRepeating([&captured](int n) { return captured + n; });
  EXPECT_EQ(lambda.Run(1), 6);
}

TEST(BindTest, OnceMovesMoveOnlyArgumentsRepeatingPassesLvalues) {
  auto take = BindOnce([](std::unique_ptr<int> p) { return *p; },
                       std::make_unique<int>(42));
  EXPECT_EQ(std::move(take).Run(), 42);

  auto by_ref =
      BindRepeating([](const std::string& s, std::string* out) { *out += s; },
                    std::string("ab"));
  std::string out;
  by_ref.Run(&out);
  by_ref.Run(&out);
  EXPECT_EQ(out,
            "abab");  // the bound string was not moved away by the first run

  // Unbound move-only arguments pass through.
  OnceCallback<int(std::unique_ptr<int>)> unbound =
      BindOnce([](std::unique_ptr<int> p) { return *p + 1; });
  EXPECT_EQ(std::move(unbound).Run(std::make_unique<int>(1)), 2);
}

TEST(BindTest, MethodReceivers) {
  Counter counter;
  BindRepeating(&Counter::Add, Unretained(&counter)).Run(3);
  EXPECT_EQ(BindOnce(&Counter::AddAndGet, Unretained(&counter), 4).Run(), 7);
  EXPECT_EQ(BindOnce(&Counter::total, Unretained(&counter)).Run(),
            7);  // const method

  bool owned_deleted = false;
  {
    auto owned = BindRepeating(&DeleteFlag::Value,
                               Owned(new DeleteFlag(&owned_deleted)));
    EXPECT_EQ(owned.Run(), 7);
    auto copy = owned;
    owned.Reset();
    EXPECT_FALSE(owned_deleted);  // the copy still shares the state
    EXPECT_EQ(copy.Run(), 7);
  }
  EXPECT_TRUE(owned_deleted);

  bool never_run_deleted = false;
  {
    OnceCallback<int()> unrun =
        BindOnce(&DeleteFlag::Value,
                 Owned(std::make_unique<DeleteFlag>(&never_run_deleted)));
  }
  EXPECT_TRUE(
      never_run_deleted);  // owned objects go with a callback that never ran

  bool shared_deleted = false;
  {
    scoped_refptr<Shared> shared = MakeRefCounted<Shared>(&shared_deleted);
    auto callback = BindOnce(&Shared::Value, shared);
    shared = nullptr;
    EXPECT_FALSE(shared_deleted);  // the callback holds a reference
    EXPECT_EQ(std::move(callback).Run(), 11);
    EXPECT_TRUE(shared_deleted);  // released with the consumed state
  }
}

TEST(BindTest, WeakReceiverGoneDropsTheCall) {
  auto counter = std::make_unique<Counter>();
  RepeatingCallback<void(int)> add =
      BindRepeating(&Counter::Add, counter->GetWeakPtr());
  add.Run(2);
  EXPECT_EQ(counter->total(), 2);
  EXPECT_FALSE(add.IsCancelled());

  counter.reset();
  EXPECT_TRUE(add.IsCancelled());
  add.Run(5);  // dropped, no crash

  // A null WeakPtr from the start is cancelled as well.
  auto never = BindOnce(&Counter::Add, WeakPtr<Counter>(), 1);
  EXPECT_TRUE(never.IsCancelled());
  std::move(never).Run();
}

TEST(CallbackHelpersTest, DoNothingFitsAnyVoidSignature) {
  OnceCallback<void(int, const std::string&)> once = DoNothing();
  std::move(once).Run(1, "x");
  RepeatingCallback<void(std::unique_ptr<int>)> repeating = DoNothing();
  repeating.Run(std::make_unique<int>(1));
  repeating.Run(nullptr);
  OnceClosure closure = DoNothing();
  EXPECT_FALSE(closure.is_null());
}

TEST(CallbackHelpersTest, SplitOnceCallbackRunsTheOriginalOnlyOnce) {
  int runs = 0;
  int last = 0;
  auto [first, second] = SplitOnceCallback(BindOnce(
      [](int* runs, int* last, int value) {
        ++*runs;
        *last = value;
      },
      &runs, &last));
  std::move(second).Run(2);
  std::move(first).Run(1);  // the original is spent: nothing happens
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(last, 2);

  auto [null_a, null_b] = SplitOnceCallback(OnceCallback<void()>());
  EXPECT_TRUE(null_a.is_null());
  EXPECT_TRUE(null_b.is_null());
}

TEST(CallbackTest, NullAndReset) {
  OnceClosure closure;
  EXPECT_TRUE(closure.is_null());
  EXPECT_TRUE(closure.IsCancelled());
  bool deleted = false;
  RepeatingCallback<int()> callback =
      BindRepeating(&DeleteFlag::Value, Owned(new DeleteFlag(&deleted)));
  EXPECT_TRUE(static_cast<bool>(callback));
  callback.Reset();
  EXPECT_TRUE(deleted);
  EXPECT_TRUE(callback.is_null());
}

TEST(CallbackDeathTest, RunningNullCallbackIsAProgrammingError) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(RepeatingClosure().Run(), "null RepeatingCallback");
  EXPECT_DEATH(OnceClosure().Run(), "null OnceCallback");
}

}  // namespace
}  // namespace engine
