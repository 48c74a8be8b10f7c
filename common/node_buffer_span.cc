// Node buffer bytes.
#include "common/node_buffer_span.h"

#include <node_buffer.h>
#include <v8.h>

namespace vornelle {

// Gives script buffers as read-only byte spans into their own memory; unusable or zero-length
// input gives a default span, so an empty result carries no pointer.
std::span<const uint8_t> NodeBufferAsSpan(v8::Local<v8::Value> value) {
  if (value.IsEmpty() || !node::Buffer::HasInstance(value)) {
    return {};
  }
  const char* data = node::Buffer::Data(value);
  const size_t length = node::Buffer::Length(value);
  if (!data || length == 0) {
    return {};
  }
  return {reinterpret_cast<const uint8_t*>(data), length};
}

std::span<const uint8_t> ArrayBufferViewToSpan(
    v8::Local<v8::ArrayBufferView> view) {
  if (view.IsEmpty()) {
    return {};
  }
  const size_t length = view->ByteLength();
  if (length == 0) {
    return {};
  }
  std::shared_ptr<v8::BackingStore> store = view->Buffer()->GetBackingStore();
  if (!store->Data()) {
    return {};
  }
  // A view may begin inside its buffer: 4 bytes at offset 8 give bytes 8 to 11.
  return {static_cast<const uint8_t*>(store->Data()) + view->ByteOffset(),
          length};
}

}  // namespace vornelle
