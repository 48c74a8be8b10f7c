// BufferPool: a small process-wide cache of large byte buffers for message
// bytes. Large messages would otherwise get fresh memory from the allocator
// each time (page faults, and the heap handing pages back to the system when
// they are freed); the frame reader and the record encoder take their large
// buffers from here, and messages and the frame writer give them back.
//
// Threading: thread-safe.
#ifndef ENGINE_IPC_BUFFER_POOL_H_
#define ENGINE_IPC_BUFFER_POOL_H_

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>
#include "engine/ipc/message_bytes.h"

namespace engine::ipc {

class BufferPool {
 public:
  // Buffers below this capacity are not worth keeping.
  static constexpr size_t kMinPooledBytes = 128 * 1024;
  // Nor are buffers above this; the pool never holds more than
  // kMaxPooledBuffers of them.
  static constexpr size_t kMaxPooledBytes = 4 * 1024 * 1024;
  static constexpr size_t kMaxPooledBuffers = 4;

  // An empty buffer, with capacity for at least `bytes` when the pool had one
  // that large (the smallest such), else with no capacity.
  static MessageBytes Take(size_t bytes);
  // Takes `buffer`'s memory for a later Take when its capacity is in range;
  // any other buffer stays with its owner, to be freed with it. Inline: most
  // buffers are small, and they cost no call.
  static void Give(MessageBytes&& buffer) {
    const size_t capacity = buffer.capacity();
    if (capacity >= kMinPooledBytes && capacity <= kMaxPooledBytes)
      Keep(std::move(buffer));
  }

 private:
  static void Keep(MessageBytes buffer);
};

}  // namespace engine::ipc

#endif  // ENGINE_IPC_BUFFER_POOL_H_
