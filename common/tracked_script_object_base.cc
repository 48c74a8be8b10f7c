// Ids, id records and destroy closures of tracked script objects.
#include "common/tracked_script_object_base.h"

#include <limits>
#include <memory>

#include "engine/base/bind.h"
#include "engine/base/check.h"

namespace vornelle {

namespace {

// Numbers tracked script objects, notes those numbers on engine objects and deletes tracked
// objects on request. The constructor takes the next id from this counter; AttachAsUserData()
// copies it into a record, so the id can still be read after the tracked object is gone. Counting
// starts by incrementing 0, so 0 is left free to mean "no id".
int32_t g_last_id = 0;

// The key of the id record on engine objects.
constexpr char kIdRecordKey = 0;

class IdRecord : public engine::SupportsUserData::Data {
 public:
  explicit IdRecord(int32_t id) : id(id) {}
  const int32_t id;
};

int32_t NextId() {
  // Tested before the increment, since overflowing a signed integer is undefined; 2147483647 is
  // the last id given out.
  CHECK_LT(g_last_id, std::numeric_limits<int32_t>::max())
      << "tracked object ids ran out";
  return ++g_last_id;
}

}  // namespace

TrackedScriptObjectBase::TrackedScriptObjectBase() : id_(NextId()) {}

TrackedScriptObjectBase::~TrackedScriptObjectBase() {
  // Done before members and base classes are destroyed, so a destroy closure run during that time
  // finds no object.
  weak_factory_.InvalidateWeakPtrs();
}

engine::OnceClosure TrackedScriptObjectBase::GetDestroyClosure() {
  return engine::BindOnce(&TrackedScriptObjectBase::DeleteSelf,
                          weak_factory_.GetWeakPtr());
}

void TrackedScriptObjectBase::DeleteSelf() {
  delete this;
}

void TrackedScriptObjectBase::AttachAsUserData(
    engine::SupportsUserData* object) {
  // The address of the key identifies the record, not its value. The record is handed over with
  // its ownership.
  object->SetUserData(&kIdRecordKey, std::make_unique<IdRecord>(id_));
}

// static
int32_t TrackedScriptObjectBase::GetIdFromWrappedClass(
    const engine::SupportsUserData* object) {
  if (!object)
    return 0;
  auto* record =
      static_cast<const IdRecord*>(object->GetUserData(&kIdRecordKey));
  return record ? record->id : 0;
}

}  // namespace vornelle
