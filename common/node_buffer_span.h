// The bytes of Node buffers and other array buffer views, viewed without
// copying.
#ifndef COMMON_NODE_BUFFER_SPAN_H_
#define COMMON_NODE_BUFFER_SPAN_H_

#include <cstdint>
#include <span>

namespace v8 {
class ArrayBufferView;
class Value;
template <class T>
class Local;
}  // namespace v8

namespace vornelle {

// The data and length of |value| when it is a Node buffer (or any other array
// buffer view); an empty span otherwise. Valid while the buffer is alive and
// not detached.
std::span<const uint8_t> NodeBufferAsSpan(v8::Local<v8::Value> value);

// The bytes |view| covers: its buffer's data plus the view's offset, for the
// view's length. Empty for a detached buffer or an empty view.
std::span<const uint8_t> ArrayBufferViewToSpan(
    v8::Local<v8::ArrayBufferView> view);

}  // namespace vornelle

#endif  // COMMON_NODE_BUFFER_SPAN_H_
