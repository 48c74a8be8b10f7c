// Data pipes: a byte stream with a fixed capacity between a producer and a
// consumer, in one process or across processes (either end travels in a record
// as a descriptor). Writes take what fits; reads take up to what is asked. When
// the pipe is full (or empty) the answer is kShouldWait, and a DataPipeWatcher
// says when to try again; once the other end is gone the answer is kPeerClosed
// (after the consumer has read everything written).
//
// Built on a kernel pipe whose buffer is the capacity (rounded up to whole
// pages). A consumer can instead hold a whole body in memory, written and
// closed before it was handed on (DataPipeConsumer::WithBytes): it reads the
// same and costs no pipe, and becomes a kernel pipe only when it is sent to
// another process. Threading: each end is used by one thread at a time.
#ifndef ENGINE_IPC_DATA_PIPE_H_
#define ENGINE_IPC_DATA_PIPE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "engine/ipc/record_codec.h"
#include "engine/process/scoped_fd.h"

namespace engine::ipc {

enum class DataPipeResult { kOk, kShouldWait, kPeerClosed };

const char* DataPipeResultName(DataPipeResult result);

class DataPipeProducer {
 public:
  DataPipeProducer() = default;
  explicit DataPipeProducer(ScopedFd fd) : fd_(std::move(fd)) {}
  DataPipeProducer(DataPipeProducer&&) noexcept = default;
  DataPipeProducer& operator=(DataPipeProducer&&) noexcept = default;

  bool is_valid() const { return fd_.is_valid(); }
  // Writes as much of `bytes` as fits (at least one byte on kOk); `written`
  // gets the count.
  DataPipeResult Write(std::span<const uint8_t> bytes, size_t* written);
  // The consumer sees kPeerClosed once it has read what was written.
  void Close() { fd_.reset(); }
  int fd() const { return fd_.get(); }
  ScopedFd& scoped_fd() { return fd_; }

 private:
  DataPipeResult WriteWithSigpipeBlocked(std::span<const uint8_t> bytes,
                                         size_t* written);

  ScopedFd fd_;
};

class DataPipeConsumer {
 public:
  DataPipeConsumer() = default;
  explicit DataPipeConsumer(ScopedFd fd) : fd_(std::move(fd)) {}
  DataPipeConsumer(DataPipeConsumer&&) noexcept = default;
  DataPipeConsumer& operator=(DataPipeConsumer&&) noexcept = default;

  // The end of a pipe whose producer wrote `bytes` and closed, held in
  // memory: Read() hands out the bytes, then kPeerClosed.
  static DataPipeConsumer WithBytes(std::vector<uint8_t> bytes);

  bool is_valid() const { return fd_.is_valid() || held_ != nullptr; }
  // Whether the rest of the body is held in memory (there is no descriptor:
  // fd() is -1, and the end is always ready to read).
  bool holds_bytes() const { return held_ != nullptr; }
  // Reads up to `buffer.size()` bytes (at least one on kOk); `read` gets the
  // count.
  DataPipeResult Read(std::span<uint8_t> buffer, size_t* read);
  // The unread rest of held bytes, taken whole (the end is closed after);
  // empty for a kernel pipe, which is left as it is.
  std::vector<uint8_t> TakeHeldBytes();
  // Moves held bytes into a new kernel pipe (closed behind them), so the end
  // has a descriptor; true for a kernel pipe already. False when the system
  // refuses a pipe: the end is then closed.
  bool MoveHeldBytesToPipe();
  // The producer sees kPeerClosed on its next write.
  void Close() {
    fd_.reset();
    held_.reset();
  }
  int fd() const { return fd_.get(); }
  ScopedFd& scoped_fd() { return fd_; }

 private:
  struct HeldBytes {
    std::vector<uint8_t> bytes;
    size_t offset = 0;  // the first unread byte
  };

  ScopedFd fd_;
  std::unique_ptr<HeldBytes> held_;
};

struct DataPipe {
  DataPipeProducer producer;
  DataPipeConsumer consumer;
  size_t capacity = 0;  // bytes the pipe holds before the producer must wait
};

// A new pipe holding at least `capacity` bytes; std::nullopt when the system
// refuses one.
std::optional<DataPipe> CreateDataPipe(size_t capacity);

template <>
struct FieldCodec<DataPipeProducer> {
  static constexpr uint32_t kSize = 4;
  static constexpr uint32_t kAlign = 4;
  static constexpr bool kIsBit = false;
  static void Encode(RecordEncoder& e, FieldSlot slot, DataPipeProducer& end) {
    FieldCodec<ScopedFd>::Encode(e, slot, end.scoped_fd());
  }
  static bool Decode(RecordDecoder& d, FieldSlot slot, DataPipeProducer* end) {
    return FieldCodec<ScopedFd>::Decode(d, slot, &end->scoped_fd());
  }
};

template <>
struct FieldCodec<DataPipeConsumer> {
  static constexpr uint32_t kSize = 4;
  static constexpr uint32_t kAlign = 4;
  static constexpr bool kIsBit = false;
  static void Encode(RecordEncoder& e, FieldSlot slot, DataPipeConsumer& end) {
    // Held bytes cross in a kernel pipe. Senders that can report a failure
    // move them first; here a refused pipe leaves the end closed.
    end.MoveHeldBytesToPipe();
    FieldCodec<ScopedFd>::Encode(e, slot, end.scoped_fd());
  }
  static bool Decode(RecordDecoder& d, FieldSlot slot, DataPipeConsumer* end) {
    return FieldCodec<ScopedFd>::Decode(d, slot, &end->scoped_fd());
  }
};

}  // namespace engine::ipc

#endif  // ENGINE_IPC_DATA_PIPE_H_
