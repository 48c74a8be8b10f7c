// Script values to structured-clone messages and back. A message is the
// envelope (the byte 0xFF and the version 19 as a varint) followed by the
// engine value serialiser's header and value; native images travel as host
// objects (native_image_clone_hooks.h), no other native object travels at all.
#ifndef COMMON_STRUCTURED_CLONE_H_
#define COMMON_STRUCTURED_CLONE_H_

#include <cstddef>
#include <cstdint>

#include <v8.h>

namespace engine {
struct StructuredCloneMessage;
}

namespace vornelle {

inline constexpr uint8_t kStructuredCloneEnvelopeTag = 0xFF;
inline constexpr uint32_t kStructuredCloneEnvelopeVersion = 19;
// Envelope versions from this one on carry a trailer locator after the version:
// the tag 0xFE and 12 bytes that are skipped.
inline constexpr uint32_t kFirstEnvelopeVersionWithTrailer = 21;
inline constexpr uint8_t kTrailerLocatorTag = 0xFE;
inline constexpr size_t kTrailerLocatorSize = 12;
// Host-object tag of a native image, the one host object that travels.
inline constexpr uint8_t kNativeImageHostObjectTag = 'i';
// The smallest encoding of one image representation: an 8-byte scale and a
// 1-byte length.
inline constexpr size_t kMinimumImageRepresentationSize = 9;
// The message of the Error thrown for a value that cannot be cloned.
inline constexpr char kCouldNotCloneMessage[] =
    "The value could not be cloned.";

// Writes |value| (in the isolate's current context) into |message|, which then
// owns the bytes. On failure throws an Error with kCouldNotCloneMessage into
// the isolate, leaves |message| untouched and returns false. Runs no
// microtasks.
bool SerializeScriptValue(v8::Isolate* isolate,
                          v8::Local<v8::Value> value,
                          engine::StructuredCloneMessage* message);

// Reads a value from |size| bytes at |data| (outside input: any bytes are safe)
// in the isolate's current context. The bytes first pass CheckCloneWire
// (clone_wire_check.h), which bounds what they can make the engine allocate.
// Empty when the bytes are not a valid message (a refused one is logged with
// the reason); nothing is left thrown in the isolate then.
v8::Local<v8::Value> DeserializeScriptValue(v8::Isolate* isolate,
                                            const uint8_t* data,
                                            size_t size);

}  // namespace vornelle

#endif  // COMMON_STRUCTURED_CLONE_H_
