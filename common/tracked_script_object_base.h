// At-exit-cleaned objects with a process-unique id and a deferred
// self-destruction closure.
#ifndef VORNELLE_COMMON_TRACKED_SCRIPT_OBJECT_BASE_H_
#define VORNELLE_COMMON_TRACKED_SCRIPT_OBJECT_BASE_H_

#include <cstdint>
#include <functional>
#include <memory>

#include "common/at_exit_cleanup_base.h"

namespace vornelle {

// Ids come from a process-wide counter: the first tracked object of the process
// gets 1, the next 2, whatever their classes. The counter is not synchronised:
// tracked objects are made on the UI thread only.
class TrackedScriptObjectBase : public AtExitCleanupBase {
 public:
  ~TrackedScriptObjectBase() override;

  int32_t id() const { return id_; }

  // A closure that deletes the object if it is still alive when run, and does
  // nothing otherwise. Callers post it to defer their own destruction.
  std::function<void()> GetDestroyClosure();

 protected:
  TrackedScriptObjectBase();

 private:
  const int32_t id_;
  // The weak reference the destroy closures hold; reset first thing in the
  // destructor.
  std::shared_ptr<TrackedScriptObjectBase*> self_reference_;
};

}  // namespace vornelle

#endif  // VORNELLE_COMMON_TRACKED_SCRIPT_OBJECT_BASE_H_
