// LazyInstance<T>: a global object built on first use, thread-safely, and
// destroyed by the current AtExitManager when it goes away.
#ifndef ENGINE_BASE_LAZY_INSTANCE_H_
#define ENGINE_BASE_LAZY_INSTANCE_H_

#include <atomic>
#include <cstdint>
#include <new>
#include <thread>

#include "engine/base/at_exit.h"

namespace engine {

// Declare at namespace scope: `LazyInstance<Registry> g_registry;`
// (constant-initialised, so no static constructor runs and no destructor is
// registered with the C runtime). Get() from any thread builds the object once;
// concurrent first callers wait for it. When the AtExitManager current at
// creation runs its callbacks, the object is destroyed and the next Get()
// builds a fresh one (tests with a ShadowingAtExitManager rely on this).
// Without an AtExitManager the object lives until the process ends.
template <typename T>
class LazyInstance {
 public:
  constexpr LazyInstance() = default;
  LazyInstance(const LazyInstance&) = delete;
  LazyInstance& operator=(const LazyInstance&) = delete;

  T& Get() { return *Pointer(); }

  // The state word holds the instance's address once it exists; the two
  // smallest values mark empty and being created.
  // NOLINTBEGIN(performance-no-int-to-ptr)
  T* Pointer() {
    uintptr_t value = state_.load(std::memory_order_acquire);
    if (value > kCreating)
      return reinterpret_cast<T*>(value);
    for (;;) {
      uintptr_t expected = kEmpty;
      if (state_.compare_exchange_strong(expected, kCreating,
                                         std::memory_order_acquire)) {
        T* instance = new (storage_) T();
        state_.store(reinterpret_cast<uintptr_t>(instance),
                     std::memory_order_release);
        AtExitManager::RegisterCallback(&Destroy, this);
        return instance;
      }
      while ((value = state_.load(std::memory_order_acquire)) == kCreating)
        std::this_thread::yield();
      if (value > kCreating)
        return reinterpret_cast<T*>(value);
    }
  }

  // NOLINTEND(performance-no-int-to-ptr)
  bool IsCreated() const {
    return state_.load(std::memory_order_acquire) > kCreating;
  }

 private:
  static constexpr uintptr_t kEmpty = 0;
  static constexpr uintptr_t kCreating = 1;

  // NOLINTBEGIN(performance-no-int-to-ptr)
  static void Destroy(void* self) {
    auto* lazy = static_cast<LazyInstance*>(self);
    reinterpret_cast<T*>(lazy->state_.load(std::memory_order_acquire))->~T();
    lazy->state_.store(kEmpty, std::memory_order_release);
  }
  // NOLINTEND(performance-no-int-to-ptr)

  // kEmpty, kCreating, or the address of the object in |storage_|.
  std::atomic<uintptr_t> state_{kEmpty};
  alignas(T) unsigned char storage_[sizeof(T)] = {};
};

}  // namespace engine

#endif  // ENGINE_BASE_LAZY_INSTANCE_H_
