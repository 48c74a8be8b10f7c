// A validating pass over structured-clone messages from outside the process,
// run before the engine's value deserialiser sees them: it bounds what the
// bytes can make the deserialiser allocate.
//
// A message is the envelope (structured_clone.h), the engine's header (format
// versions 13 to 15) and one value. The pass walks the value without building
// anything and checks every declared length, size, offset, count and
// back-reference against the bytes present, every declared array length
// against the message's element budget, and the nesting depth. Tags it does
// not know are refused: it fails closed.
#ifndef COMMON_CLONE_WIRE_CHECK_H_
#define COMMON_CLONE_WIRE_CHECK_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vornelle {

// The engine format versions a message may carry in its header.
inline constexpr uint32_t kOldestCloneWireVersion = 13;
inline constexpr uint32_t kNewestCloneWireVersion = 15;

// Deepest nesting of objects, arrays, maps, sets and errors a message may
// carry. The engine's serialiser runs out of script stack at about 4000
// levels, well before this.
inline constexpr size_t kMaxCloneNestingDepth = 10000;

// Declared array lengths (dense and sparse) of one message may add up to this
// allowance plus kCloneElementsPerMessageByte for each byte of the message. A
// sparse array's declared length alone can make the engine allocate a backing
// store of eight bytes per element, whatever the array holds.
inline constexpr uint64_t kCloneElementAllowance = uint64_t{1} << 20;
inline constexpr uint64_t kCloneElementsPerMessageByte = 8;

// The element budget of a message of |message_size| bytes.
inline constexpr uint64_t CloneElementBudget(size_t message_size) {
  return kCloneElementAllowance +
         kCloneElementsPerMessageByte * static_cast<uint64_t>(message_size);
}

enum class CloneWireVerdict {
  // The engine's deserialiser may be given the message.
  kAccepted,
  // Not a message the engine's serialiser writes, or one that claims more
  // than its bytes hold.
  kMalformed,
  // Well formed, but its declared array lengths pass the element budget. The
  // serialiser writes such messages for sparse arrays far longer than what
  // they hold (a[20000000] = 1), which the deserialiser would give a full
  // backing store.
  kOverElementBudget,
};

// Checks the |size| bytes at |data| (any bytes: they come from outside).
// Anything but kAccepted comes with |*reason| naming what was refused and at
// which byte. Bytes after the value are not looked at. Pure: needs no
// isolate, runs on any thread, and uses memory in proportion to the message at
// most.
CloneWireVerdict CheckCloneWire(const uint8_t* data,
                                size_t size,
                                std::string* reason);

// Where an array buffer's bytes lie in a message: the offset of its tag, the
// offset of its contents and their length. The buffer takes the bytes from
// |tag_offset| to |contents_offset| + |length|.
struct CloneWireArrayBuffer {
  size_t tag_offset = 0;
  size_t contents_offset = 0;
  size_t length = 0;
};

// As above; on kAccepted also appends to |large_buffers|, in message order,
// every array buffer of at least |large_buffer_length| bytes (left empty on
// refusal). Either form allocates nothing for a message that holds no array
// buffer and nests fewer than 32 levels deep.
CloneWireVerdict CheckCloneWire(
    const uint8_t* data,
    size_t size,
    std::string* reason,
    size_t large_buffer_length,
    std::vector<CloneWireArrayBuffer>* large_buffers);

}  // namespace vornelle

#endif  // COMMON_CLONE_WIRE_CHECK_H_
