// Reference counting: the last reference deletes, on whichever thread drops it.
#include "engine/base/ref_counted.h"

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace engine {
namespace {

// Counts deletions in an atomic that lives outside the object, so a test can still read it once
// the object is gone. One case takes a single object through copy, move, self-assignment and
// reset; the other has four threads copy and drop references at once and expects the count back at
// one after the joins.
class Tracked : public RefCountedThreadSafe<Tracked> {
 public:
  explicit Tracked(std::atomic<int>* deletions) : deletions_(deletions) {}

 private:
  friend class RefCountedThreadSafe<Tracked>;
  ~Tracked() { deletions_->fetch_add(1); }
  std::atomic<int>* deletions_;
};

struct Base : RefCounted<Base> {
  // Virtual because Release() deletes through a const Base*, and the object made in the test is a
  // Derived.
  virtual ~Base() = default;
};
struct Derived : Base {};

TEST(RefCountedTest, LastReferenceDeletesOnce) {
  std::atomic<int> deletions{0};
  scoped_refptr<Tracked> a = MakeRefCounted<Tracked>(&deletions);
  EXPECT_TRUE(a->HasOneRef());
  scoped_refptr<Tracked> b = a;
  scoped_refptr<Tracked> c = std::move(b);
  // The moved-from state is what this case checks.
  // NOLINTNEXTLINE(bugprone-use-after-move)
  EXPECT_FALSE(b);
  EXPECT_FALSE(a->HasOneRef());
  a = nullptr;
  EXPECT_EQ(deletions.load(), 0);
  scoped_refptr<Tracked>& same = c;
  // The by-value parameter of operator= takes its own reference before the swap, so the count goes
  // 1, 2, 1 and never reaches zero.
  c = same;  // self-assignment keeps the object
  EXPECT_EQ(deletions.load(), 0);
  c.reset();
  EXPECT_EQ(deletions.load(), 1);

  scoped_refptr<Base> base = MakeRefCounted<Derived>();
  scoped_refptr<Base> other = base;
  EXPECT_TRUE(base == other);
}

TEST(RefCountedTest, CountIsAtomicAcrossThreads) {
  std::atomic<int> deletions{0};
  {
    scoped_refptr<Tracked> shared = MakeRefCounted<Tracked>(&deletions);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([shared] {
        for (int i = 0; i < 10000; ++i)
          scoped_refptr<Tracked> copy = shared;
      });
    }
    for (auto& thread : threads)
      thread.join();
    EXPECT_TRUE(shared->HasOneRef());
  }
  EXPECT_EQ(deletions.load(), 1);
}

}  // namespace
}  // namespace engine
