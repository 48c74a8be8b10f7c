// Ids and destroy closures of tracked script objects.
#include "common/tracked_script_object_base.h"

#include <limits>

#include "engine/base/check.h"

namespace vornelle {

namespace {

int32_t g_last_id = 0;

int32_t NextId() {
  CHECK_LT(g_last_id, std::numeric_limits<int32_t>::max())
      << "tracked object ids ran out";
  return ++g_last_id;
}

}  // namespace

TrackedScriptObjectBase::TrackedScriptObjectBase()
    : id_(NextId()),
      self_reference_(std::make_shared<TrackedScriptObjectBase*>(this)) {}

TrackedScriptObjectBase::~TrackedScriptObjectBase() {
  self_reference_.reset();
}

std::function<void()> TrackedScriptObjectBase::GetDestroyClosure() {
  std::weak_ptr<TrackedScriptObjectBase*> weak = self_reference_;
  return [weak]() {
    if (std::shared_ptr<TrackedScriptObjectBase*> self = weak.lock())
      delete *self;
  };
}

}  // namespace vornelle
