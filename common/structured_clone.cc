// Structured-clone serialisation over the engine's value serialiser.
#include "common/structured_clone.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/clone_wire_check.h"
#include "common/native_image_clone_hooks.h"
#include "common/process_aware_microtasks_scope.h"
#include "engine/base/check.h"
#include "engine/base/logging.h"
#include "engine/base/process_wide.h"
#include "engine/content/common/structured_clone_message.h"

namespace vornelle {
namespace {

engine::HookSlot<NativeImageCloneHooks> g_native_image_clone_hooks;

void ThrowError(v8::Isolate* isolate, v8::Local<v8::String> message) {
  if (!isolate->IsExecutionTerminating()) {
    isolate->ThrowException(v8::Exception::Error(message));
  }
}

// Writes into a vector that becomes the message's storage, so the bytes are
// never copied. The vector grows without zeroing: the engine fills every byte
// up to the size it reports, and the rest is trimmed off.
class ScriptSerializerDelegate : public v8::ValueSerializer::Delegate {
 public:
  // Enough for a small message in one allocation: the engine's own first
  // request is a few dozen bytes, and each growth copies what was written.
  static constexpr size_t kFirstBufferSize = 512;

  explicit ScriptSerializerDelegate(v8::Isolate* isolate) : isolate_(isolate) {}

  void set_serializer(v8::ValueSerializer* serializer) {
    serializer_ = serializer;
  }

  // The finished bytes, trimmed to |size| (trimming never reallocates).
  engine::EncodedMessageBytes TakeBuffer(size_t size) {
    buffer_.resize(size);
    return std::move(buffer_);
  }

  // v8::ValueSerializer::Delegate:
  void ThrowDataCloneError(v8::Local<v8::String> message) override {
    ThrowError(isolate_, message);
  }

  v8::Maybe<bool> WriteHostObject(v8::Isolate* isolate,
                                  v8::Local<v8::Object> object) override {
    std::vector<ClonedImageRepresentation> representations;
    NativeImageCloneHooks* hooks = g_native_image_clone_hooks.Get();
    if (!hooks ||
        !hooks->GetImageRepresentations(isolate, object, &representations) ||
        representations.size() > UINT32_MAX) {
      // Reports the engine's clone error for any other native object.
      return v8::ValueSerializer::Delegate::WriteHostObject(isolate, object);
    }
    serializer_->WriteRawBytes(&kNativeImageHostObjectTag, 1);
    serializer_->WriteUint32(static_cast<uint32_t>(representations.size()));
    for (const ClonedImageRepresentation& representation : representations) {
      if (representation.bitmap_bytes.size() > UINT32_MAX) {
        return v8::ValueSerializer::Delegate::WriteHostObject(isolate, object);
      }
      serializer_->WriteDouble(representation.scale);
      serializer_->WriteUint32(
          static_cast<uint32_t>(representation.bitmap_bytes.size()));
      serializer_->WriteRawBytes(representation.bitmap_bytes.data(),
                                 representation.bitmap_bytes.size());
    }
    return v8::Just(true);
  }

  void* ReallocateBufferMemory(void* old_buffer,
                               size_t size,
                               size_t* actual_size) override {
    // Grows in place of realloc: the contents are kept, new bytes are left
    // for the engine to write, and the capacity at least doubles so that a
    // large value costs a logarithmic number of copies.
    if (size > buffer_.size()) {
      buffer_.resize(std::max({size, buffer_.size() * 2, kFirstBufferSize}));
    }
    *actual_size = buffer_.size();
    return buffer_.data();
  }

  void FreeBufferMemory(void* buffer) override {
    // The vector owns the memory; it is freed with the delegate unless it was
    // taken.
  }

 private:
  v8::Isolate* const isolate_;
  v8::ValueSerializer* serializer_ = nullptr;
  engine::EncodedMessageBytes buffer_;
};

class ScriptDeserializerDelegate : public v8::ValueDeserializer::Delegate {
 public:
  ScriptDeserializerDelegate(size_t message_size,
                             const std::vector<v8::Local<v8::Object>>* ports)
      : message_size_(message_size), ports_(ports) {}

  void set_deserializer(v8::ValueDeserializer* deserializer) {
    deserializer_ = deserializer;
  }

  // v8::ValueDeserializer::Delegate:
  v8::MaybeLocal<v8::Object> ReadHostObject(v8::Isolate* isolate) override {
    const void* tag = nullptr;
    if (!deserializer_->ReadRawBytes(1, &tag)) {
      return {};
    }
    if (*static_cast<const uint8_t*>(tag) == kMessagePortHostObjectTag) {
      // A port the message transfers, by its index among them.
      uint32_t index = 0;
      if (!ports_ || !deserializer_->ReadUint32(&index) ||
          index >= ports_->size()) {
        return {};
      }
      return (*ports_)[index];
    }
    if (*static_cast<const uint8_t*>(tag) != kNativeImageHostObjectTag) {
      return v8::ValueDeserializer::Delegate::ReadHostObject(isolate);
    }
    NativeImageCloneHooks* hooks = g_native_image_clone_hooks.Get();
    if (!hooks) {
      return {};
    }
    // Every count and length below comes from outside: none is trusted for an
    // allocation before the bytes it describes are known to be in the message.
    uint32_t count = 0;
    if (!deserializer_->ReadUint32(&count) ||
        count > message_size_ / kMinimumImageRepresentationSize) {
      return {};
    }
    std::vector<ClonedImageRepresentation> representations;
    for (uint32_t i = 0; i < count; ++i) {
      ClonedImageRepresentation representation;
      uint32_t length = 0;
      const void* bytes = nullptr;
      if (!deserializer_->ReadDouble(&representation.scale) ||
          !std::isfinite(representation.scale) || representation.scale < 0 ||
          !deserializer_->ReadUint32(&length) || length > message_size_ ||
          !deserializer_->ReadRawBytes(length, &bytes)) {
        return {};
      }
      const uint8_t* begin = static_cast<const uint8_t*>(bytes);
      representation.bitmap_bytes.assign(begin, begin + length);
      representations.push_back(std::move(representation));
    }
    return hooks->CreateImage(isolate, std::move(representations));
  }

 private:
  const size_t message_size_;
  const std::vector<v8::Local<v8::Object>>* const ports_;
  v8::ValueDeserializer* deserializer_ = nullptr;
};

bool ReadEnvelope(v8::ValueDeserializer* deserializer) {
  const void* tag = nullptr;
  uint32_t version = 0;
  if (!deserializer->ReadRawBytes(1, &tag) ||
      *static_cast<const uint8_t*>(tag) != kStructuredCloneEnvelopeTag ||
      !deserializer->ReadUint32(&version)) {
    return false;
  }
  if (version >= kFirstEnvelopeVersionWithTrailer) {
    const void* trailer_tag = nullptr;
    const void* locator = nullptr;
    if (!deserializer->ReadRawBytes(1, &trailer_tag) ||
        *static_cast<const uint8_t*>(trailer_tag) != kTrailerLocatorTag ||
        !deserializer->ReadRawBytes(kTrailerLocatorSize, &locator)) {
      return false;
    }
  }
  return true;
}

void AppendVarint(uint32_t value, std::vector<uint8_t>* bytes) {
  while (value >= 0x80) {
    bytes->push_back(static_cast<uint8_t>(value | 0x80));
    value >>= 7;
  }
  bytes->push_back(static_cast<uint8_t>(value));
}

// The tag of an array buffer that the reader is handed beside the bytes,
// followed by the varint id it was handed under.
constexpr uint8_t kTransferredArrayBufferTag = 't';

// |data| with each of |buffers| (in message order) replaced by a transferred
// array buffer whose id is its index.
std::vector<uint8_t> ReplaceBuffersWithTransfers(
    const uint8_t* data,
    size_t size,
    const std::vector<CloneWireArrayBuffer>& buffers) {
  size_t kept = size;
  for (const CloneWireArrayBuffer& buffer : buffers) {
    kept -= buffer.contents_offset + buffer.length - buffer.tag_offset;
  }
  std::vector<uint8_t> bytes;
  // A tag and a varint of at most five bytes for each buffer.
  bytes.reserve(kept + buffers.size() * 6);
  size_t next = 0;
  for (size_t i = 0; i < buffers.size(); ++i) {
    bytes.insert(bytes.end(), data + next, data + buffers[i].tag_offset);
    bytes.push_back(kTransferredArrayBufferTag);
    AppendVarint(static_cast<uint32_t>(i), &bytes);
    next = buffers[i].contents_offset + buffers[i].length;
  }
  bytes.insert(bytes.end(), data + next, data + size);
  return bytes;
}

// An array buffer over |length| bytes at |contents| that keeps |owner| alive
// until the engine lets the buffer go.
v8::Local<v8::ArrayBuffer> NewSharingArrayBuffer(
    v8::Isolate* isolate,
    uint8_t* contents,
    size_t length,
    const std::shared_ptr<void>& owner) {
  auto* holder = new std::shared_ptr<void>(owner);
  std::shared_ptr<v8::BackingStore> store = v8::ArrayBuffer::NewBackingStore(
      contents, length,
      [](void*, size_t, void* holder) {
        delete static_cast<std::shared_ptr<void>*>(holder);
      },
      holder);
  return v8::ArrayBuffer::New(isolate, std::move(store));
}

// Gives the owner of a message's bytes, which keeps them alive and lets them be
// written; called only when a view of them is made.
using ShareBytes = std::function<std::shared_ptr<void>()>;

// Reads a message; with |share| large array buffers come back as views of the
// bytes.
bool DeserializeSimpleValue(v8::Isolate* isolate,
                            const uint8_t* data,
                            size_t size,
                            v8::Local<v8::Value>* out);

v8::Local<v8::Value> ReadMessage(
    v8::Isolate* isolate,
    const uint8_t* data,
    size_t size,
    const ShareBytes* share,
    const std::vector<v8::Local<v8::Object>>* ports = nullptr) {
  v8::EscapableHandleScope handle_scope(isolate);
  if (!data && size > 0) {
    return {};
  }
  v8::Local<v8::Value> simple;
  if (DeserializeSimpleValue(isolate, data, size, &simple))
    return handle_scope.Escape(simple);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  CHECK(!context.IsEmpty()) << "deserialising needs a current context";
  // The engine trusts declared lengths for its allocations (a sparse array's
  // length alone can make it allocate a backing store that ends the process):
  // the bytes are checked before it sees them.
  std::string refusal;
  std::vector<CloneWireArrayBuffer> viewed_buffers;
  if (CheckCloneWire(data, size, &refusal, kViewedArrayBufferLength,
                     share ? &viewed_buffers : nullptr) !=
      CloneWireVerdict::kAccepted) {
    LOG(ERROR) << "Refused a structured-clone message of " << size
               << " bytes: " << refusal;
    return {};
  }
  // A view's offset is checked against its element size relative to the
  // buffer: the buffer's contents must start where any element may.
  std::erase_if(viewed_buffers, [data](const CloneWireArrayBuffer& buffer) {
    return reinterpret_cast<uintptr_t>(data + buffer.contents_offset) %
               alignof(double) !=
           0;
  });
  // The engine reads a buffer's contents only by copying them; a buffer it is
  // handed beside the bytes it takes as it is.
  std::vector<uint8_t> rewritten;
  const uint8_t* read_data = data;
  size_t read_size = size;
  std::shared_ptr<void> owner;
  if (!viewed_buffers.empty()) {
    owner = (*share)();
    rewritten = ReplaceBuffersWithTransfers(data, size, viewed_buffers);
    read_data = rewritten.data();
    read_size = rewritten.size();
  }
  // Bytes that do not read are an expected failure, reported by the empty
  // result alone: the engine's own exception is not left pending for whatever
  // native code received the message.
  v8::TryCatch try_catch(isolate);
  ScriptDeserializerDelegate delegate(read_size, ports);
  v8::ValueDeserializer deserializer(isolate, read_data, read_size, &delegate);
  delegate.set_deserializer(&deserializer);
  for (size_t i = 0; i < viewed_buffers.size(); ++i) {
    // The bytes are the caller's to hand out for writing (see the header).
    uint8_t* contents =
        const_cast<uint8_t*>(data) + viewed_buffers[i].contents_offset;
    deserializer.TransferArrayBuffer(
        static_cast<uint32_t>(i),
        NewSharingArrayBuffer(isolate, contents, viewed_buffers[i].length,
                              owner));
  }
  bool header_read = false;
  v8::Local<v8::Value> value;
  if (!ReadEnvelope(&deserializer) ||
      !deserializer.ReadHeader(context).To(&header_read) || !header_read ||
      !deserializer.ReadValue(context).ToLocal(&value)) {
    return {};
  }
  return handle_scope.Escape(value);
}

}  // namespace

void SetNativeImageCloneHooks(NativeImageCloneHooks* hooks) {
  g_native_image_clone_hooks.Install(hooks);
}

NativeImageCloneHooks* GetNativeImageCloneHooks() {
  return g_native_image_clone_hooks.Get();
}

namespace {

// Small primitive values (the bulk of the messages applications exchange) are
// written and read here without the engine's serialiser, in the engine's own
// format: the tag bytes below are its, and everything before the value (the
// envelope and the engine's header) is learnt from the serialiser itself, so
// either side may read what the other wrote whichever road it took.
constexpr uint8_t kUndefinedTag = '_';
constexpr uint8_t kNullTag = '0';
constexpr uint8_t kTrueTag = 'T';
constexpr uint8_t kFalseTag = 'F';
constexpr uint8_t kInt32Tag = 'I';
constexpr uint8_t kDoubleTag = 'N';
constexpr uint8_t kOneByteStringTag = '"';
// Longer strings take the engine's road (the saving is per message, not per
// byte).
constexpr int kMaxSimpleStringLength = 256;

bool SerializeThroughEngine(v8::Isolate* isolate,
                            v8::Local<v8::Value> value,
                            engine::StructuredCloneMessage* message);

// The bytes every message starts with, as the serialiser writes them: those
// of `undefined` without its tag. Empty (no simple road) when that message
// does not end in the tag.
const std::vector<uint8_t>& MessagePrefix(v8::Isolate* isolate) {
  static const std::vector<uint8_t> prefix = [isolate] {
    v8::HandleScope scope(isolate);
    engine::StructuredCloneMessage message;
    if (!SerializeThroughEngine(isolate, v8::Undefined(isolate), &message) ||
        message.size() < 2 ||
        message.data()[message.size() - 1] != kUndefinedTag) {
      return std::vector<uint8_t>();
    }
    return std::vector<uint8_t>(message.data(),
                                message.data() + message.size() - 1);
  }();
  return prefix;
}

void AppendVarint(engine::EncodedMessageBytes& bytes, uint32_t value) {
  while (value >= 0x80) {
    bytes.push_back(static_cast<uint8_t>(value | 0x80));
    value >>= 7;
  }
  bytes.push_back(static_cast<uint8_t>(value));
}

// Reads a varint of at most 32 bits at `*at`, advancing it.
bool ReadVarint(const uint8_t* end, const uint8_t** at, uint32_t* value) {
  uint32_t result = 0;
  for (int shift = 0; shift < 35 && *at < end; shift += 7) {
    const uint8_t byte = *(*at)++;
    if (shift == 28 && (byte & 0x70) != 0)
      return false;  // more than 32 bits
    result |= static_cast<uint32_t>(byte & 0x7F) << shift;
    if (!(byte & 0x80)) {
      *value = result;
      return true;
    }
  }
  return false;
}

// Writes `value` when it is a small primitive; false (nothing written)
// otherwise.
bool SerializeSimpleValue(v8::Isolate* isolate,
                          v8::Local<v8::Value> value,
                          engine::StructuredCloneMessage* message) {
  uint8_t tag;
  if (value->IsUndefined()) {
    tag = kUndefinedTag;
  } else if (value->IsNull()) {
    tag = kNullTag;
  } else if (value->IsTrue()) {
    tag = kTrueTag;
  } else if (value->IsFalse()) {
    tag = kFalseTag;
  } else if (value->IsInt32()) {
    tag = kInt32Tag;
  } else if (value->IsNumber()) {
    tag = kDoubleTag;
  } else if (value->IsString() && value.As<v8::String>()->IsOneByte() &&
             value.As<v8::String>()->Length() <= kMaxSimpleStringLength) {
    tag = kOneByteStringTag;
  } else {
    return false;
  }
  const std::vector<uint8_t>& prefix = MessagePrefix(isolate);
  if (prefix.empty())
    return false;
  engine::EncodedMessageBytes bytes;
  bytes.reserve(prefix.size() + 1 + 5 + kMaxSimpleStringLength);
  bytes.insert(bytes.end(), prefix.begin(), prefix.end());
  bytes.push_back(tag);
  if (tag == kInt32Tag) {
    const int32_t number = value.As<v8::Int32>()->Value();
    // Zigzag, as the engine writes signed integers.
    AppendVarint(bytes, (static_cast<uint32_t>(number) << 1) ^
                            static_cast<uint32_t>(number >> 31));
  } else if (tag == kDoubleTag) {
    const double number = value.As<v8::Number>()->Value();
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(&number);
    bytes.insert(bytes.end(), raw, raw + sizeof(number));
  } else if (tag == kOneByteStringTag) {
    v8::Local<v8::String> text = value.As<v8::String>();
    const int length = text->Length();
    AppendVarint(bytes, static_cast<uint32_t>(length));
    const size_t start = bytes.size();
    bytes.resize(start + static_cast<size_t>(length));
    text->WriteOneByte(isolate, bytes.data() + start, 0, length,
                       v8::String::NO_NULL_TERMINATION);
  }
  message->TakeOwnedBytes(std::move(bytes));
  message->sender_id = engine::StructuredCloneMessage::EmbedderSenderId();
  return true;
}

// Reads a message that holds nothing but a small primitive written as above
// (by either road); false, leaving `*out` alone, for anything else, which
// then takes the full road with its checks.
bool DeserializeSimpleValue(v8::Isolate* isolate,
                            const uint8_t* data,
                            size_t size,
                            v8::Local<v8::Value>* out) {
  const std::vector<uint8_t>& prefix = MessagePrefix(isolate);
  if (prefix.empty() || !data || size <= prefix.size() ||
      !std::equal(prefix.begin(), prefix.end(), data)) {
    return false;
  }
  const uint8_t* end = data + size;
  const uint8_t* at = data + prefix.size();
  const uint8_t tag = *at++;
  v8::Local<v8::Value> value;
  switch (tag) {
    case kUndefinedTag:
      value = v8::Undefined(isolate);
      break;
    case kNullTag:
      value = v8::Null(isolate);
      break;
    case kTrueTag:
      value = v8::True(isolate);
      break;
    case kFalseTag:
      value = v8::False(isolate);
      break;
    case kInt32Tag: {
      uint32_t zigzag;
      if (!ReadVarint(end, &at, &zigzag))
        return false;
      value = v8::Integer::New(
          isolate, static_cast<int32_t>((zigzag >> 1) ^ (0u - (zigzag & 1))));
      break;
    }
    case kDoubleTag: {
      double number;
      if (end - at < static_cast<ptrdiff_t>(sizeof(number)))
        return false;
      std::memcpy(&number, at, sizeof(number));
      at += sizeof(number);
      value = v8::Number::New(isolate, number);
      break;
    }
    case kOneByteStringTag: {
      uint32_t length;
      if (!ReadVarint(end, &at, &length) || length > kMaxSimpleStringLength ||
          static_cast<size_t>(end - at) < length) {
        return false;
      }
      v8::Local<v8::String> text;
      if (!v8::String::NewFromOneByte(isolate, at, v8::NewStringType::kNormal,
                                      static_cast<int>(length))
               .ToLocal(&text)) {
        return false;
      }
      at += length;
      value = text;
      break;
    }
    default:
      return false;
  }
  // Anything after the value (a trailer, a second value) is the full road's
  // to judge.
  if (at != end)
    return false;
  *out = value;
  return true;
}

}  // namespace

bool SerializeScriptValue(v8::Isolate* isolate,
                          v8::Local<v8::Value> value,
                          engine::StructuredCloneMessage* message) {
  if (SerializeSimpleValue(isolate, value, message))
    return true;
  return SerializeThroughEngine(isolate, value, message);
}

namespace {

bool SerializeThroughEngine(v8::Isolate* isolate,
                            v8::Local<v8::Value> value,
                            engine::StructuredCloneMessage* message) {
  v8::HandleScope handle_scope(isolate);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  CHECK(!context.IsEmpty()) << "serialising needs a current context";
  ScriptSerializerDelegate delegate(isolate);
  v8::ValueSerializer serializer(isolate, &delegate);
  delegate.set_serializer(&serializer);
  // Nothing that serialisation triggers (getters, proxies) may run microtasks.
  ProcessAwareMicrotasksScope microtasks(
      context, /*skip_main_process_checkpoint=*/true,
      v8::MicrotasksScope::kDoNotRunMicrotasks);

  serializer.WriteRawBytes(&kStructuredCloneEnvelopeTag, 1);
  serializer.WriteUint32(kStructuredCloneEnvelopeVersion);
  serializer.WriteHeader();
  bool written = false;
  if (!serializer.WriteValue(context, value).To(&written) || !written) {
    ThrowError(isolate,
               v8::String::NewFromUtf8Literal(isolate, kCouldNotCloneMessage));
    return false;
  }
  std::pair<uint8_t*, size_t> bytes = serializer.Release();
  message->TakeOwnedBytes(delegate.TakeBuffer(bytes.second));
  message->sender_id = engine::StructuredCloneMessage::EmbedderSenderId();
  return true;
}

}  // namespace

v8::Local<v8::Value> DeserializeScriptValue(v8::Isolate* isolate,
                                            const uint8_t* data,
                                            size_t size) {
  return ReadMessage(isolate, data, size, /*share=*/nullptr);
}

v8::Local<v8::Value> DeserializeScriptValueWithPorts(
    v8::Isolate* isolate,
    const uint8_t* data,
    size_t size,
    const std::vector<v8::Local<v8::Object>>& ports) {
  return ReadMessage(isolate, data, size, /*share=*/nullptr, &ports);
}

v8::Local<v8::Value> DeserializeOwnedScriptValue(
    v8::Isolate* isolate,
    engine::StructuredCloneMessage message) {
  const uint8_t* data = message.data();
  const size_t size = message.size();
  if (message.owned_encoded_message.empty() ||
      data != message.owned_encoded_message.data() ||
      size != message.owned_encoded_message.size()) {
    return DeserializeScriptValue(isolate, data, size);
  }
  // The vector's buffer moves with the message, so |data| stays valid.
  const ShareBytes share = [&message]() -> std::shared_ptr<void> {
    return std::make_shared<engine::StructuredCloneMessage>(std::move(message));
  };
  return ReadMessage(isolate, data, size, &share);
}

v8::Local<v8::Value> DeserializeScriptValueSharingBytes(
    v8::Isolate* isolate,
    uint8_t* data,
    size_t size,
    std::shared_ptr<void> owner) {
  const ShareBytes share = [&owner] { return std::move(owner); };
  return ReadMessage(isolate, data, size, &share);
}

}  // namespace vornelle
