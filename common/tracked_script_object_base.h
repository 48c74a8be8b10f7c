// At-exit-cleaned objects with a process-unique id and a deferred
// self-destruction closure.
#ifndef VORNELLE_COMMON_TRACKED_SCRIPT_OBJECT_BASE_H_
#define VORNELLE_COMMON_TRACKED_SCRIPT_OBJECT_BASE_H_

#include <cstdint>

#include "common/at_exit_cleanup_base.h"
#include "engine/base/callback.h"
#include "engine/base/supports_user_data.h"
#include "engine/base/weak_ptr.h"

namespace vornelle {

// Ids come from a process-wide counter: the first tracked object of the process
// gets 1, the next 2, whatever their classes. The counter is not synchronised:
// tracked objects are made on the UI thread only.
class TrackedScriptObjectBase : public AtExitCleanupBase {
 public:
  ~TrackedScriptObjectBase() override;

  int32_t id() const { return id_; }

  // A closure bound to a weak reference: it deletes the object if the object is
  // still alive when it runs, and does nothing otherwise. Callers post it to
  // defer their own destruction.
  engine::OnceClosure GetDestroyClosure();

  // Records this object's id on `object`, replacing an id recorded there before
  // (an engine object carries at most one).
  void AttachAsUserData(engine::SupportsUserData* object);

  // The id recorded on `object`; 0 for a null object or one that never had an
  // id attached.
  static int32_t GetIdFromWrappedClass(const engine::SupportsUserData* object);

 protected:
  TrackedScriptObjectBase();

 private:
  void DeleteSelf();

  const int32_t id_;
  engine::WeakPtrFactory<TrackedScriptObjectBase> weak_factory_{this};
};

}  // namespace vornelle

#endif  // VORNELLE_COMMON_TRACKED_SCRIPT_OBJECT_BASE_H_
