// SealedMemory: large message bytes passed as a sealed memfd instead of through
// the socket. The sender copies the bytes into a memfd and seals it against
// writes, shrinking and growing; the receiver checks those seals and the size
// before it maps the memory read-only, so a peer can neither change the bytes
// after they were validated nor cut the mapping short under the reader.
//
// Threading: a mapping is immutable; use it from any thread.
#ifndef ENGINE_IPC_SEALED_MEMORY_H_
#define ENGINE_IPC_SEALED_MEMORY_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "engine/process/scoped_fd.h"

namespace engine::ipc {

class SealedMemory {
 public:
  // Messages of at least this many bytes go through sealed memory.
  static constexpr size_t kThresholdBytes = 4 << 20;

  // A sealed memfd holding `bytes`; invalid when the system refuses one (no
  // memfd, no seals, out of descriptors or memory): the caller then sends the
  // bytes inline.
  static ScopedFd Create(std::span<const uint8_t> bytes);

  // Maps `fd`, which a peer says holds `size` bytes, read-only. Null with the
  // reason in `error` when it is not a memfd sealed as Create seals it, or its
  // size differs.
  static std::unique_ptr<SealedMemory> Map(ScopedFd fd,
                                           size_t size,
                                           const char** error);

  SealedMemory(const SealedMemory&) = delete;
  SealedMemory& operator=(const SealedMemory&) = delete;
  ~SealedMemory();

  std::span<const uint8_t> bytes() const { return {data_, size_}; }

 private:
  SealedMemory(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  const uint8_t* const data_;
  const size_t size_;
};

}  // namespace engine::ipc

#endif  // ENGINE_IPC_SEALED_MEMORY_H_
