// NoDestructor<T>: a value built on first use that is never destroyed, for
// function-local statics that must stay usable while other statics are torn
// down at exit.
#ifndef ENGINE_BASE_NO_DESTRUCTOR_H_
#define ENGINE_BASE_NO_DESTRUCTOR_H_

#include <new>
#include <utility>

namespace engine {

// Usage:
//   const std::string& Name() {
//     static const NoDestructor<std::string> name("engine");
//     return *name;
//   }
// The function-local static makes construction thread-safe; the wrapper keeps
// the value alive (and reachable, so leak checkers do not report it) until the
// process ends.
template <typename T>
class NoDestructor {
 public:
  template <typename... Args>
  explicit NoDestructor(Args&&... args) {
    new (storage_) T(std::forward<Args>(args)...);
  }
  explicit NoDestructor(const T& value) { new (storage_) T(value); }
  explicit NoDestructor(T&& value) { new (storage_) T(std::move(value)); }

  NoDestructor(const NoDestructor&) = delete;
  NoDestructor& operator=(const NoDestructor&) = delete;

  // Deliberately does not destroy the value.
  ~NoDestructor() = default;

  T& operator*() { return *get(); }
  const T& operator*() const { return *get(); }
  T* operator->() { return get(); }
  const T* operator->() const { return get(); }
  T* get() { return std::launder(reinterpret_cast<T*>(storage_)); }
  const T* get() const {
    return std::launder(reinterpret_cast<const T*>(storage_));
  }

 private:
  alignas(T) unsigned char storage_[sizeof(T)];
};

}  // namespace engine

#endif  // ENGINE_BASE_NO_DESTRUCTOR_H_
