// MessageBytes: the byte buffer of messages and frames. Growing it leaves the
// new bytes uninitialised: every byte is written (by a socket read, a copy or
// the record encoder, which zero-fills its blocks itself) before anything reads
// it, so clearing large buffers first would only cost time.
#ifndef ENGINE_IPC_MESSAGE_BYTES_H_
#define ENGINE_IPC_MESSAGE_BYTES_H_

#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace engine::ipc {

// An allocator whose argument-less construct default-initialises (for bytes:
// leaves them as they are) instead of value-initialising.
template <typename T>
class DefaultInitAllocator : public std::allocator<T> {
 public:
  template <typename U>
  struct rebind {
    using other = DefaultInitAllocator<U>;
  };
  using std::allocator<T>::allocator;

  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

using MessageBytes = std::vector<uint8_t, DefaultInitAllocator<uint8_t>>;

}  // namespace engine::ipc

#endif  // ENGINE_IPC_MESSAGE_BYTES_H_
