// Node buffer bytes.
#include "common/node_buffer_span.h"

#include <node_buffer.h>
#include <v8.h>

namespace vornelle {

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

}  // namespace vornelle
