// Structured-clone serialisation over the engine's value serialiser.
#include "common/structured_clone.h"

#include <algorithm>
#include <cmath>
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
// never copied.
class ScriptSerializerDelegate : public v8::ValueSerializer::Delegate {
 public:
  explicit ScriptSerializerDelegate(v8::Isolate* isolate) : isolate_(isolate) {}

  void set_serializer(v8::ValueSerializer* serializer) {
    serializer_ = serializer;
  }

  // The finished bytes, trimmed to |size| (trimming never reallocates).
  std::vector<uint8_t> TakeBuffer(size_t size) {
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
    // Grows in place of realloc: the contents are kept, new bytes are zero, and
    // the capacity at least doubles so that a large value costs a logarithmic
    // number of copies.
    if (size > buffer_.size()) {
      buffer_.resize(std::max(size, buffer_.size() * 2));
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
  std::vector<uint8_t> buffer_;
};

class ScriptDeserializerDelegate : public v8::ValueDeserializer::Delegate {
 public:
  explicit ScriptDeserializerDelegate(size_t message_size)
      : message_size_(message_size) {}

  void set_deserializer(v8::ValueDeserializer* deserializer) {
    deserializer_ = deserializer;
  }

  // v8::ValueDeserializer::Delegate:
  v8::MaybeLocal<v8::Object> ReadHostObject(v8::Isolate* isolate) override {
    const void* tag = nullptr;
    if (!deserializer_->ReadRawBytes(1, &tag)) {
      return {};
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

}  // namespace

void SetNativeImageCloneHooks(NativeImageCloneHooks* hooks) {
  g_native_image_clone_hooks.Install(hooks);
}

NativeImageCloneHooks* GetNativeImageCloneHooks() {
  return g_native_image_clone_hooks.Get();
}

bool SerializeScriptValue(v8::Isolate* isolate,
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

v8::Local<v8::Value> DeserializeScriptValue(v8::Isolate* isolate,
                                            const uint8_t* data,
                                            size_t size) {
  v8::EscapableHandleScope handle_scope(isolate);
  if (!data && size > 0) {
    return {};
  }
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  CHECK(!context.IsEmpty()) << "deserialising needs a current context";
  // The engine trusts declared lengths for its allocations (a sparse array's
  // length alone can make it allocate a backing store that ends the process):
  // the bytes are checked before it sees them.
  std::string refusal;
  if (CheckCloneWire(data, size, &refusal) != CloneWireVerdict::kAccepted) {
    LOG(ERROR) << "Refused a structured-clone message of " << size
               << " bytes: " << refusal;
    return {};
  }
  // Bytes that do not read are an expected failure, reported by the empty
  // result alone: the engine's own exception is not left pending for whatever
  // native code received the message.
  v8::TryCatch try_catch(isolate);
  ScriptDeserializerDelegate delegate(size);
  v8::ValueDeserializer deserializer(isolate, data, size, &delegate);
  delegate.set_deserializer(&deserializer);
  bool header_read = false;
  v8::Local<v8::Value> value;
  if (!ReadEnvelope(&deserializer) ||
      !deserializer.ReadHeader(context).To(&header_read) || !header_read ||
      !deserializer.ReadValue(context).ToLocal(&value)) {
    return {};
  }
  return handle_scope.Escape(value);
}

}  // namespace vornelle
