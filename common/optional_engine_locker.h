// The engine locker that only the main process takes around calls into script
// from native callbacks (other process kinds run their isolate on one thread
// without locking).
#ifndef COMMON_OPTIONAL_ENGINE_LOCKER_H_
#define COMMON_OPTIONAL_ENGINE_LOCKER_H_

#include <memory>

namespace v8 {
class Isolate;
class Locker;
}  // namespace v8

namespace vornelle {

// Stack-only, on the isolate's thread.
class OptionalEngineLocker {
 public:
  explicit OptionalEngineLocker(v8::Isolate* isolate);
  OptionalEngineLocker(const OptionalEngineLocker&) = delete;
  OptionalEngineLocker& operator=(const OptionalEngineLocker&) = delete;
  ~OptionalEngineLocker();

  bool is_locked() const { return locker_ != nullptr; }

 private:
  std::unique_ptr<v8::Locker> locker_;  // Null outside the main process.
};

}  // namespace vornelle

#endif  // COMMON_OPTIONAL_ENGINE_LOCKER_H_
