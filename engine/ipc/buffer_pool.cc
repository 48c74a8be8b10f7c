// The locked list behind BufferPool.
#include "engine/ipc/buffer_pool.h"

#include <mutex>

namespace engine::ipc {

namespace {

// Recycles message buffers so that their allocated capacity serves later requests. Take removes
// the smallest buffer that is large enough and empties it, or answers a new one; Keep hands one
// back. Both work on one process-wide list under its lock.
struct Pool {
  std::mutex lock;
  std::vector<MessageBytes> buffers;
};

Pool& GetPool() {
  static Pool* pool = new Pool();  // never destroyed: used until exit
  return *pool;
}

}  // namespace

MessageBytes BufferPool::Take(size_t bytes) {
  Pool& pool = GetPool();
  MessageBytes taken;
  std::lock_guard<std::mutex> hold(pool.lock);
  size_t best = pool.buffers.size();
  for (size_t i = 0; i < pool.buffers.size(); ++i) {
    size_t capacity = pool.buffers[i].capacity();
    // The list's size stands for "none yet". With capacities 64, 256 and 128 and a request for
    // 100, |best| goes to 256, then 128.
    if (capacity >= bytes && (best == pool.buffers.size() ||
                              capacity < pool.buffers[best].capacity())) {
      best = i;
    }
  }
  if (best == pool.buffers.size())
    return taken;
  taken = std::move(pool.buffers[best]);
  // The list has no order to keep, so the last buffer fills the gap without shifting the others.
  pool.buffers[best] = std::move(pool.buffers.back());
  pool.buffers.pop_back();
  taken.clear();
  return taken;
}

void BufferPool::Keep(MessageBytes buffer) {
  const size_t capacity = buffer.capacity();
  Pool& pool = GetPool();
  // Declared before the guard, it is destroyed after the guard has unlocked.
  MessageBytes freed;  // freed outside the lock
  std::lock_guard<std::mutex> hold(pool.lock);
  if (pool.buffers.size() < kMaxPooledBuffers) {
    pool.buffers.push_back(std::move(buffer));
    return;
  }
  // Full: keep the larger buffers, they serve more requests.
  size_t smallest = 0;
  for (size_t i = 1; i < pool.buffers.size(); ++i) {
    if (pool.buffers[i].capacity() < pool.buffers[smallest].capacity())
      smallest = i;
  }
  if (pool.buffers[smallest].capacity() < capacity) {
    freed = std::move(pool.buffers[smallest]);
    pool.buffers[smallest] = std::move(buffer);
  }
}

}  // namespace engine::ipc
