// The bytes of a Node buffer value, viewed without copying.
#ifndef COMMON_NODE_BUFFER_SPAN_H_
#define COMMON_NODE_BUFFER_SPAN_H_

#include <cstdint>
#include <span>

namespace v8 {
class Value;
template <class T>
class Local;
}  // namespace v8

namespace vornelle {

// The data and length of |value| when it is a Node buffer (or any other array buffer view);
// an empty span otherwise. Valid while the buffer is alive and not detached.
std::span<const uint8_t> NodeBufferAsSpan(v8::Local<v8::Value> value);

}  // namespace vornelle

#endif  // COMMON_NODE_BUFFER_SPAN_H_
