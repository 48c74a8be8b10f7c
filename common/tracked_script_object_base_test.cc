// Tests of tracked script objects: ids, at-exit deletion newest first and
// destroy closures.
#include "common/tracked_script_object_base.h"

#include <string>
#include <utility>
#include <vector>

#include "engine/base/supports_user_data.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

// Exercises ids, cleanup order and destroy closures on heap objects, which CleanupAll() and the
// closures delete themselves. Each Tracked object adds its id to a vector of the test as it dies,
// so the deletions and their order can be checked afterwards; the vector must outlive the objects.
class Tracked : public TrackedScriptObjectBase {
 public:
  explicit Tracked(std::vector<int32_t>* deleted) : deleted_(deleted) {}
  ~Tracked() override { deleted_->push_back(id()); }

 private:
  std::vector<int32_t>* deleted_;
};

// Records nothing when it dies; it is here to show that different classes draw on one counter.
class OtherTracked : public TrackedScriptObjectBase {};

TEST(TrackedScriptObjectBaseTest,
     IdsCountUpAcrossClassesAndCleanupGoesNewestFirst) {
  std::vector<int32_t> deleted;
  auto* a = new Tracked(&deleted);
  auto* b = new OtherTracked();
  auto* c = new Tracked(&deleted);
  // The other ids are compared with this one, because earlier tests in the process may have
  // advanced the counter.
  const int32_t first_id = a->id();
  EXPECT_GE(first_id, 1);
  EXPECT_EQ(b->id(), first_id + 1);
  EXPECT_EQ(c->id(), first_id + 2);
  delete b;
  AtExitCleanupBase::CleanupAll();
  // If a got 1, b got 2 and c got 3. Then b was deleted by hand without a record and cleanup took
  // c before a, which gives {3, 1}.
  EXPECT_EQ(deleted, (std::vector<int32_t>{first_id + 2, first_id}));
}

TEST(TrackedScriptObjectBaseTest, DestroyClosureDeletesOnlyAnObjectStillAlive) {
  std::vector<int32_t> deleted;
  auto* object = new Tracked(&deleted);
  engine::OnceClosure first = object->GetDestroyClosure();
  // Both closures refer weakly to the same object, so whichever runs first leaves the other
  // without a target.
  engine::OnceClosure second = object->GetDestroyClosure();
  std::move(first).Run();
  EXPECT_EQ(deleted.size(), 1u);
  std::move(second).Run();  // The object is gone: nothing happens.
  EXPECT_EQ(deleted.size(), 1u);
}

TEST(TrackedScriptObjectBaseTest, IdRecordsOnEngineObjects) {
  std::vector<int32_t> deleted;
  auto* a = new Tracked(&deleted);
  auto* b = new Tracked(&deleted);
  engine::SupportsUserData engine_object;
  EXPECT_EQ(TrackedScriptObjectBase::GetIdFromWrappedClass(nullptr), 0);
  EXPECT_EQ(TrackedScriptObjectBase::GetIdFromWrappedClass(&engine_object), 0);
  a->AttachAsUserData(&engine_object);
  EXPECT_EQ(TrackedScriptObjectBase::GetIdFromWrappedClass(&engine_object),
            a->id());
  b->AttachAsUserData(&engine_object);  // Replaces the first record.
  EXPECT_EQ(TrackedScriptObjectBase::GetIdFromWrappedClass(&engine_object),
            b->id());
  // Deleted by hand, or a later CleanupAll() would delete them and write to a vector that no
  // longer exists.
  delete a;
  delete b;
}

}  // namespace
}  // namespace vornelle
