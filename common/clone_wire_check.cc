// The validating pass over structured-clone messages (clone_wire_check.h). It
// walks the engine's format with an explicit stack, so that its own depth
// costs heap rather than thread stack.
#include "common/clone_wire_check.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>
#include <vector>

#include "common/structured_clone.h"

namespace vornelle {
namespace {

// The engine format's header tag, followed by the format version.
constexpr uint8_t kHeaderTag = 0xFF;
// Format versions from this one on write flags after each view.
constexpr uint32_t kFirstVersionWithViewFlags = 14;

// Tags of the engine's format that this pass reads; any other is refused.
// clang-format off
enum Tag : uint8_t {
  kPadding = 0x00,           // skipped before any tag
  kUndefined = '_',
  kNull = '0',
  kTrue = 'T',
  kFalse = 'F',
  kInt32 = 'I',              // zigzag varint
  kUint32 = 'U',             // varint
  kDouble = 'N',             // 8 bytes
  kBigInt = 'Z',             // varint bit field (sign, byte length), digits
  kUtf8String = 'S',         // varint byte length, bytes
  kOneByteString = '"',      // varint byte length, bytes
  kTwoByteString = 'c',      // varint byte length (even), bytes
  kObjectReference = '^',    // varint id
  kBeginObject = 'o',        // properties, kEndObject, varint count
  kEndObject = '{',
  kBeginSparseArray = 'a',   // varint length, properties, end, count, length
  kEndSparseArray = '@',
  kBeginDenseArray = 'A',    // varint length, elements, properties, end,
  kEndDenseArray = '$',      //   count, length
  kHole = '-',               // an absent element of a dense array
  kDate = 'D',               // 8 bytes
  kTrueObject = 'y',
  kFalseObject = 'x',
  kNumberObject = 'n',       // 8 bytes
  kBigIntObject = 'z',       // as kBigInt
  kStringObject = 's',       // a string
  kRegExp = 'R',             // a string, varint flags
  kBeginMap = ';',           // keys and values, kEndMap, varint count
  kEndMap = ':',
  kBeginSet = '\'',          // values, kEndSet, varint count
  kEndSet = ',',
  kArrayBuffer = 'B',        // varint byte length, bytes
  kArrayBufferView = 'V',    // after a buffer: type, varint offset, length
                             //   (and flags)
  kError = 'r',              // fields up to kErrorEnd
  kHostObject = '\\',        // written by the runtime's delegate
};
// clang-format on

// Fields of an error.
// clang-format off
enum ErrorField : uint8_t {
  kEvalErrorPrototype = 'E',
  kRangeErrorPrototype = 'R',
  kReferenceErrorPrototype = 'F',
  kSyntaxErrorPrototype = 'S',
  kTypeErrorPrototype = 'T',
  kUriErrorPrototype = 'U',
  kErrorMessage = 'm',       // a string
  kErrorCause = 'c',         // any value
  kErrorStack = 's',         // a string
  kErrorEnd = '.',
};
// clang-format on

// View flags the serialiser writes: length-tracking, backed by a resizable
// buffer.
constexpr uint32_t kKnownViewFlags = 0x3;

// Bytes per element of a view type; 0 for an unknown type.
size_t ViewElementSize(uint8_t type) {
  switch (type) {
    case 'b':  // Int8Array
    case 'B':  // Uint8Array
    case 'C':  // Uint8ClampedArray
    case '?':  // DataView
      return 1;
    case 'w':  // Int16Array
    case 'W':  // Uint16Array
      return 2;
    case 'd':  // Int32Array
    case 'D':  // Uint32Array
    case 'f':  // Float32Array
      return 4;
    case 'F':  // Float64Array
    case 'q':  // BigInt64Array
    case 'Q':  // BigUint64Array
      return 8;
    default:
      return 0;
  }
}

bool IsStringTag(uint8_t tag) {
  return tag == kUtf8String || tag == kOneByteString || tag == kTwoByteString;
}

// Property keys are strings or numbers; the engine refuses any other.
bool IsPropertyKeyTag(uint8_t tag) {
  return IsStringTag(tag) || tag == kInt32 || tag == kUint32 || tag == kDouble;
}

std::string DescribeByte(uint8_t byte) {
  char text[16];
  if (byte >= 0x20 && byte < 0x7F) {
    std::snprintf(text, sizeof(text), "0x%02X '%c'", byte, byte);
  } else {
    std::snprintf(text, sizeof(text), "0x%02X", byte);
  }
  return text;
}

// A container being read.
enum class FrameKind { kObject, kDenseArray, kSparseArray, kMap, kSet, kError };
// Trivial, so that the inline frames below cost nothing until used; Push sets
// every field.
struct Frame {
  FrameKind kind;
  uint32_t declared_length;  // arrays
  uint32_t elements_left;    // dense arrays: elements still to come
  uint32_t items;            // properties read, or map and set values
  bool value_due;            // a property key was read: its value next
};

// The containers open at the current byte, innermost last. The first levels
// live inside the checker, so that a message of ordinary depth is checked
// without touching the heap; deeper ones move to a vector.
class FrameStack {
 public:
  FrameStack() = default;
  FrameStack(const FrameStack&) = delete;
  FrameStack& operator=(const FrameStack&) = delete;

  bool empty() const { return size_ == 0; }
  size_t size() const { return size_; }
  Frame& back() { return frames_[size_ - 1]; }
  void pop_back() { --size_; }
  void push_back(const Frame& frame) {
    if (size_ == capacity_) {
      Grow();
    }
    frames_[size_++] = frame;
  }

 private:
  static constexpr size_t kInlineFrames = 32;

  void Grow() {
    const bool was_inline = frames_ == inline_frames_.data();
    spilled_frames_.resize(capacity_ * 2);
    if (was_inline) {
      std::copy(inline_frames_.begin(), inline_frames_.end(),
                spilled_frames_.begin());
    }
    frames_ = spilled_frames_.data();
    capacity_ = spilled_frames_.size();
  }

  // Left uninitialised: only frames below |size_| are read.
  std::array<Frame, kInlineFrames> inline_frames_;
  std::vector<Frame> spilled_frames_;
  // Points into |inline_frames_| until the first spill, then into
  // |spilled_frames_|.
  Frame* frames_ = inline_frames_.data();
  size_t capacity_ = kInlineFrames;
  size_t size_ = 0;
};

class WireChecker {
 public:
  WireChecker(const uint8_t* data,
              size_t size,
              size_t large_buffer_length,
              std::vector<CloneWireArrayBuffer>* large_buffers)
      : data_(data),
        size_(size),
        element_budget_(CloneElementBudget(size)),
        large_buffer_length_(large_buffer_length),
        large_buffers_(large_buffers) {}

  bool Check() {
    if (!CheckEnvelopeAndHeader() || !BeginValue(Expect::kAnyValue)) {
      return false;
    }
    while (!stack_.empty()) {
      if (!Step()) {
        return false;
      }
    }
    return true;
  }

  std::string TakeReason() { return std::move(reason_); }
  bool over_budget() const { return over_budget_; }

 private:
  enum class Expect { kAnyValue, kPropertyKey };

  // Failures are rare: their texts are built out of line, so that the reads
  // on the way of every accepted message stay small enough to inline.
  [[gnu::cold, gnu::noinline]] bool Fail(const std::string& what) {
    reason_ = what + " (read up to byte " + std::to_string(offset_) + ")";
    return false;
  }
  [[gnu::cold, gnu::noinline]] bool FailEndInside(const char* inside) {
    return Fail(std::string("the message ends inside ") + inside);
  }
  [[gnu::cold, gnu::noinline]] bool FailWideNumber(const char* inside) {
    return Fail(std::string("a number wider than 32 bits in ") + inside);
  }
  [[gnu::cold, gnu::noinline]] bool FailRunsPast(uint64_t length,
                                                 const char* what) {
    return Fail(std::string(what) + " of " + std::to_string(length) +
                " bytes runs past the end of the message");
  }

  [[gnu::cold, gnu::noinline]] bool FailText(const char* text) {
    return Fail(text);
  }
  [[gnu::cold, gnu::noinline]] bool FailNumber(const char* before,
                                               uint64_t number,
                                               const char* after) {
    return Fail(before + std::to_string(number) + after);
  }
  [[gnu::cold, gnu::noinline]] bool FailNumbers(const char* before,
                                                uint64_t first,
                                                const char* between,
                                                uint64_t second) {
    return Fail(before + std::to_string(first) + between +
                std::to_string(second));
  }
  [[gnu::cold, gnu::noinline]] bool FailTag(const char* before,
                                            uint8_t tag,
                                            const char* after) {
    return Fail(before + DescribeByte(tag) + after);
  }

  size_t remaining() const { return size_ - offset_; }

  bool ReadByte(uint8_t* byte, const char* inside) {
    if (offset_ >= size_) [[unlikely]] {
      return FailEndInside(inside);
    }
    *byte = data_[offset_++];
    return true;
  }

  // An unsigned 32-bit varint. Longer encodings, and bits past 32, are
  // refused: the serialiser never writes them.
  bool ReadVarint(uint32_t* value, const char* inside) {
    if (offset_ < size_ && data_[offset_] < 0x80) [[likely]] {
      *value = data_[offset_++];
      return true;
    }
    return ReadLongVarint(value, inside);
  }

  [[gnu::noinline]] bool ReadLongVarint(uint32_t* value, const char* inside) {
    uint32_t result = 0;
    for (int shift = 0;; shift += 7) {
      uint8_t byte = 0;
      if (!ReadByte(&byte, inside)) {
        return false;
      }
      if (shift == 28 && byte > 0x0F) {
        return FailWideNumber(inside);
      }
      result |= static_cast<uint32_t>(byte & 0x7F) << shift;
      if (!(byte & 0x80)) {
        break;
      }
    }
    *value = result;
    return true;
  }

  bool Skip(uint64_t length, const char* what) {
    if (length > remaining()) [[unlikely]] {
      return FailRunsPast(length, what);
    }
    offset_ += static_cast<size_t>(length);
    return true;
  }

  void SkipPadding() {
    while (offset_ < size_ && data_[offset_] == kPadding) {
      ++offset_;
    }
  }

  // The next tag after any padding, left unread; false at the end.
  bool PeekTag(uint8_t* tag) {
    SkipPadding();
    if (offset_ >= size_) {
      return false;
    }
    *tag = data_[offset_];
    return true;
  }

  [[gnu::cold, gnu::noinline]] bool FailNoValue() {
    return Fail("the message ends where a value is due");
  }

  bool ReadTag(uint8_t* tag) {
    SkipPadding();
    if (offset_ >= size_) [[unlikely]] {
      return FailNoValue();
    }
    *tag = data_[offset_++];
    return true;
  }

  // Every object the engine makes takes the next id; references name them.
  bool NewId() {
    if (next_id_ == UINT32_MAX) [[unlikely]] {
      return FailText("more objects than ids");
    }
    ++next_id_;
    return true;
  }

  bool SpendElements(uint32_t length, const char* what) {
    elements_ += length;
    if (elements_ > element_budget_) [[unlikely]] {
      return FailOverBudget(length, what);
    }
    return true;
  }

  [[gnu::cold, gnu::noinline]] bool FailOverBudget(uint32_t length,
                                                   const char* what) {
    over_budget_ = true;
    return Fail(std::string(what) + " declared with " + std::to_string(length) +
                " elements takes the message's array lengths past its "
                "budget of " +
                std::to_string(element_budget_));
  }

  bool Push(FrameKind kind, uint32_t length) {
    if (!NewId()) {
      return false;
    }
    if (stack_.size() >= kMaxCloneNestingDepth) [[unlikely]] {
      return FailNumber("values nested deeper than ", kMaxCloneNestingDepth,
                        " levels");
    }
    stack_.push_back(Frame{
        .kind = kind,
        .declared_length = length,
        .elements_left = kind == FrameKind::kDenseArray ? length : 0,
        .items = 0,
        .value_due = false,
    });
    return true;
  }

  bool CheckEnvelopeAndHeader() {
    uint8_t tag = 0;
    uint32_t envelope_version = 0;
    if (!ReadByte(&tag, "the envelope") || tag != kStructuredCloneEnvelopeTag) {
      return Fail("no envelope tag");
    }
    if (!ReadVarint(&envelope_version, "the envelope version")) {
      return false;
    }
    if (envelope_version >= kFirstEnvelopeVersionWithTrailer) {
      if (!ReadByte(&tag, "the envelope") || tag != kTrailerLocatorTag) {
        return Fail("no trailer locator after envelope version " +
                    std::to_string(envelope_version));
      }
      if (!Skip(kTrailerLocatorSize, "the trailer locator")) {
        return false;
      }
    }
    if (!ReadByte(&tag, "the engine header") || tag != kHeaderTag) {
      return Fail("no engine header");
    }
    if (!ReadVarint(&version_, "the engine header")) {
      return false;
    }
    if (version_ < kOldestCloneWireVersion ||
        version_ > kNewestCloneWireVersion) {
      return Fail("engine format version " + std::to_string(version_) +
                  " (versions " + std::to_string(kOldestCloneWireVersion) +
                  " to " + std::to_string(kNewestCloneWireVersion) +
                  " are read)");
    }
    return true;
  }

  bool ReadStringBody(uint8_t tag) {
    uint32_t length = 0;
    if (!ReadVarint(&length, "a string length")) {
      return false;
    }
    if (tag == kTwoByteString && length % 2 != 0) {
      return FailNumber("a two-byte string of ", length, " bytes");
    }
    return Skip(length, "a string");
  }

  // A place where the engine takes nothing but a string.
  bool ReadString(const char* of) {
    uint8_t tag = 0;
    if (!ReadTag(&tag)) {
      return false;
    }
    if (!IsStringTag(tag)) {
      return Fail(DescribeByte(tag) + " where the string of " +
                  std::string(of) + " is due");
    }
    return ReadStringBody(tag);
  }

  bool ReadBigIntBody() {
    uint32_t bit_field = 0;
    if (!ReadVarint(&bit_field, "a big integer")) {
      return false;
    }
    // Bit 0 is the sign, bits 1 to 30 the byte length of the digits.
    if (bit_field >> 31) {
      return Fail("a big integer with an unknown bit set");
    }
    return Skip(bit_field >> 1, "a big integer");
  }

  // A view may follow any value that is an array buffer, a reference to one
  // included.
  bool ReadViewIfAny(uint32_t buffer_length) {
    uint8_t tag = 0;
    if (!PeekTag(&tag) || tag != kArrayBufferView) {
      return true;
    }
    ++offset_;
    uint8_t type = 0;
    uint32_t byte_offset = 0;
    uint32_t byte_length = 0;
    uint32_t flags = 0;
    if (!NewId() || !ReadByte(&type, "a view")) {
      return false;
    }
    const size_t element_size = ViewElementSize(type);
    if (!element_size) {
      return Fail("unknown view type " + DescribeByte(type));
    }
    if (!ReadVarint(&byte_offset, "a view") ||
        !ReadVarint(&byte_length, "a view")) {
      return false;
    }
    if (version_ >= kFirstVersionWithViewFlags) {
      if (!ReadVarint(&flags, "a view")) {
        return false;
      }
      if (flags & ~kKnownViewFlags) {
        return Fail("unknown view flags " + std::to_string(flags));
      }
    }
    if (uint64_t{byte_offset} + byte_length > buffer_length) {
      return Fail("a view of " + std::to_string(byte_length) +
                  " bytes at offset " + std::to_string(byte_offset) +
                  " into a buffer of " + std::to_string(buffer_length) +
                  " bytes");
    }
    if (byte_offset % element_size != 0 || byte_length % element_size != 0) {
      return Fail("a view of " + std::to_string(byte_length) +
                  " bytes at offset " + std::to_string(byte_offset) +
                  " that is not a whole number of " +
                  std::to_string(element_size) + "-byte elements");
    }
    return true;
  }

  bool ReadReference() {
    uint32_t id = 0;
    if (!ReadVarint(&id, "a reference")) {
      return false;
    }
    if (id >= next_id_) {
      return Fail("a reference to object " + std::to_string(id) + " when " +
                  std::to_string(next_id_) + " were read");
    }
    auto buffer =
        std::lower_bound(buffers_.begin(), buffers_.end(), id,
                         [](const std::pair<uint32_t, uint32_t>& entry,
                            uint32_t wanted) { return entry.first < wanted; });
    if (buffer != buffers_.end() && buffer->first == id) {
      return ReadViewIfAny(buffer->second);
    }
    return true;
  }

  // Entered just after the tag.
  bool ReadArrayBuffer() {
    const size_t tag_offset = offset_ - 1;
    const uint32_t id = next_id_;
    uint32_t length = 0;
    if (!NewId() || !ReadVarint(&length, "an array buffer")) {
      return false;
    }
    const size_t contents_offset = offset_;
    if (!Skip(length, "an array buffer")) {
      return false;
    }
    if (large_buffers_ && length >= large_buffer_length_) {
      large_buffers_->push_back({tag_offset, contents_offset, length});
    }
    buffers_.emplace_back(id, length);
    return ReadViewIfAny(length);
  }

  // The runtime's host objects (the delegate in structured_clone.cc).
  bool ReadHostObject() {
    uint8_t tag = 0;
    if (!NewId() || !ReadByte(&tag, "a host object")) {
      return false;
    }
    if (tag == kMessagePortHostObjectTag) {
      // A transferred port's index; the reader checks it against the ports.
      uint32_t index = 0;
      return ReadVarint(&index, "a port");
    }
    if (tag != kNativeImageHostObjectTag) {
      return Fail("unknown host object " + DescribeByte(tag));
    }
    uint32_t count = 0;
    if (!ReadVarint(&count, "an image")) {
      return false;
    }
    if (count > remaining() / kMinimumImageRepresentationSize) {
      return Fail("an image of " + std::to_string(count) +
                  " representations runs past the end of the message");
    }
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t length = 0;
      if (!Skip(sizeof(double), "an image scale") ||
          !ReadVarint(&length, "an image") ||
          !Skip(length, "an image bitmap")) {
        return false;
      }
    }
    return true;
  }

  // Reads one value's tag and, for a leaf, all of it; a container is pushed
  // and read by Step.
  bool BeginValue(Expect expect) {
    uint8_t tag = 0;
    if (!ReadTag(&tag)) {
      return false;
    }
    if (expect == Expect::kPropertyKey && !IsPropertyKeyTag(tag)) {
      return FailTag("", tag,
                     " where a property key (a string or a number) is due");
    }
    uint32_t value = 0;
    switch (tag) {
      case kUndefined:
      case kNull:
      case kTrue:
      case kFalse:
        return true;
      case kInt32:
      case kUint32:
        return ReadVarint(&value, "a number");
      case kDouble:
        return Skip(sizeof(double), "a number");
      case kBigInt:
        return ReadBigIntBody();
      case kUtf8String:
      case kOneByteString:
      case kTwoByteString:
        return ReadStringBody(tag);
      case kObjectReference:
        return ReadReference();
      case kBeginObject:
        return Push(FrameKind::kObject, 0);
      case kBeginDenseArray:
        if (!ReadVarint(&value, "a dense array length")) {
          return false;
        }
        // Every element takes at least one byte.
        if (value > remaining()) {
          return FailNumber("a dense array of ", value,
                            " elements runs past the end of the message");
        }
        return SpendElements(value, "a dense array") &&
               Push(FrameKind::kDenseArray, value);
      case kBeginSparseArray:
        return ReadVarint(&value, "a sparse array length") &&
               SpendElements(value, "a sparse array") &&
               Push(FrameKind::kSparseArray, value);
      case kDate:
      case kNumberObject:
        return NewId() && Skip(sizeof(double), "a number");
      case kTrueObject:
      case kFalseObject:
        return NewId();
      case kBigIntObject:
        return NewId() && ReadBigIntBody();
      case kStringObject:
        return NewId() && ReadString("a string object");
      case kRegExp:
        return NewId() && ReadString("a regular expression") &&
               ReadVarint(&value, "a regular expression");
      case kBeginMap:
        return Push(FrameKind::kMap, 0);
      case kBeginSet:
        return Push(FrameKind::kSet, 0);
      case kArrayBuffer:
        return ReadArrayBuffer();
      case kError:
        return Push(FrameKind::kError, 0);
      case kHostObject:
        return ReadHostObject();
      default:
        return FailTag("unknown tag ", tag, "");
    }
  }

  // Reads the next part of the innermost container: an element, a property,
  // a map or set value, an error field, or its end (which pops it).
  bool Step() {
    Frame& frame = stack_.back();
    switch (frame.kind) {
      case FrameKind::kDenseArray:
        if (frame.elements_left > 0) {
          --frame.elements_left;
          uint8_t tag = 0;
          if (PeekTag(&tag) && tag == kHole) {
            ++offset_;
            return true;
          }
          return BeginValue(Expect::kAnyValue);
        }
        return StepProperties(kEndDenseArray);
      case FrameKind::kSparseArray:
        return StepProperties(kEndSparseArray);
      case FrameKind::kObject:
        return StepProperties(kEndObject);
      case FrameKind::kMap:
      case FrameKind::kSet:
        return StepCollection();
      case FrameKind::kError:
        return StepError();
    }
    return Fail("unreachable");
  }

  bool StepProperties(uint8_t end_tag) {
    Frame& frame = stack_.back();
    if (frame.value_due) {
      frame.value_due = false;
      return BeginValue(Expect::kAnyValue);
    }
    uint8_t tag = 0;
    if (!PeekTag(&tag) || tag != end_tag) {
      ++frame.items;
      frame.value_due = true;
      return BeginValue(Expect::kPropertyKey);
    }
    ++offset_;
    uint32_t properties = 0;
    if (!ReadVarint(&properties, "a property count")) {
      return false;
    }
    if (properties != frame.items) {
      return FailNumbers("an end that counts ", properties,
                         " properties after ", frame.items);
    }
    if (frame.kind != FrameKind::kObject) {
      uint32_t length = 0;
      if (!ReadVarint(&length, "an array length")) {
        return false;
      }
      if (length != frame.declared_length) {
        return FailNumbers("an array that ends with length ", length,
                           " after declaring ", frame.declared_length);
      }
    }
    stack_.pop_back();
    return true;
  }

  bool StepCollection() {
    Frame& frame = stack_.back();
    const bool is_map = frame.kind == FrameKind::kMap;
    // A map ends only between entries (a key and its value).
    const bool between_entries = !is_map || frame.items % 2 == 0;
    uint8_t tag = 0;
    if (!between_entries || !PeekTag(&tag) ||
        tag != (is_map ? kEndMap : kEndSet)) {
      ++frame.items;
      return BeginValue(Expect::kAnyValue);
    }
    ++offset_;
    uint32_t count = 0;
    if (!ReadVarint(&count, "a collection count")) {
      return false;
    }
    if (count != frame.items) {
      return Fail(std::string(is_map ? "a map" : "a set") +
                  " whose end counts " + std::to_string(count) +
                  " values after " + std::to_string(frame.items));
    }
    stack_.pop_back();
    return true;
  }

  bool StepError() {
    uint8_t field = 0;
    if (!ReadByte(&field, "an error")) {
      return false;
    }
    switch (field) {
      case kEvalErrorPrototype:
      case kRangeErrorPrototype:
      case kReferenceErrorPrototype:
      case kSyntaxErrorPrototype:
      case kTypeErrorPrototype:
      case kUriErrorPrototype:
        return true;
      case kErrorMessage:
        return ReadString("an error message");
      case kErrorStack:
        return ReadString("an error stack");
      case kErrorCause:
        return BeginValue(Expect::kAnyValue);
      case kErrorEnd:
        stack_.pop_back();
        return true;
      default:
        return Fail("unknown error field " + DescribeByte(field));
    }
  }

  const uint8_t* const data_;
  const size_t size_;
  const uint64_t element_budget_;
  const size_t large_buffer_length_;
  std::vector<CloneWireArrayBuffer>* const large_buffers_;
  size_t offset_ = 0;
  uint32_t version_ = 0;
  uint32_t next_id_ = 0;
  uint64_t elements_ = 0;
  FrameStack stack_;
  // (id, byte length) of every array buffer read, in id order.
  std::vector<std::pair<uint32_t, uint32_t>> buffers_;
  std::string reason_;
  bool over_budget_ = false;
};

}  // namespace

CloneWireVerdict CheckCloneWire(const uint8_t* data,
                                size_t size,
                                std::string* reason) {
  return CheckCloneWire(data, size, reason, /*large_buffer_length=*/0,
                        /*large_buffers=*/nullptr);
}

CloneWireVerdict CheckCloneWire(
    const uint8_t* data,
    size_t size,
    std::string* reason,
    size_t large_buffer_length,
    std::vector<CloneWireArrayBuffer>* large_buffers) {
  if (!data && size > 0) {
    *reason = "no bytes";
    return CloneWireVerdict::kMalformed;
  }
  WireChecker checker(data, size, large_buffer_length, large_buffers);
  if (checker.Check()) {
    return CloneWireVerdict::kAccepted;
  }
  if (large_buffers) {
    large_buffers->clear();
  }
  *reason = checker.TakeReason();
  return checker.over_budget() ? CloneWireVerdict::kOverElementBudget
                               : CloneWireVerdict::kMalformed;
}

}  // namespace vornelle
