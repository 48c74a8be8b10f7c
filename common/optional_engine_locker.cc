// The main-process-only engine locker.
#include "common/optional_engine_locker.h"

#include <v8.h>

#include "common/process_kind.h"

namespace vornelle {

// Creates the V8 locker only when IsBrowserProcess() holds; elsewhere the pointer stays null and
// destruction unlocks nothing.
OptionalEngineLocker::OptionalEngineLocker(v8::Isolate* isolate) {
  if (IsBrowserProcess()) {
    locker_ = std::make_unique<v8::Locker>(isolate);
  }
}

OptionalEngineLocker::~OptionalEngineLocker() = default;

}  // namespace vornelle
