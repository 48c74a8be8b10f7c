// Script values to structured-clone messages and back. A message is the
// envelope (the byte 0xFF and the version 19 as a varint) followed by the
// engine value serialiser's header and value; native images travel as host
// objects (native_image_clone_hooks.h), and so do the ports a port message
// transfers; no other native object travels at all.
#ifndef COMMON_STRUCTURED_CLONE_H_
#define COMMON_STRUCTURED_CLONE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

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
// Host-object tag of a native image.
inline constexpr uint8_t kNativeImageHostObjectTag = 'i';
// Host-object tag of a message port that a port message transfers, followed
// by its index among the message's ports (a varint); read only where the
// message's ports are given (DeserializeScriptValueWithPorts).
inline constexpr uint8_t kMessagePortHostObjectTag = 'p';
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

// As DeserializeScriptValue, for the value of a port message: the ports it
// names stand for `ports`, the message's transferred ports in order (an index
// past them makes the bytes invalid).
v8::Local<v8::Value> DeserializeScriptValueWithPorts(
    v8::Isolate* isolate,
    const uint8_t* data,
    size_t size,
    const std::vector<v8::Local<v8::Object>>& ports);

// Array buffers of at least this many bytes are read as views of a message's
// bytes by the two functions below; smaller ones are copied.
inline constexpr size_t kViewedArrayBufferLength = 64 * 1024;

// As DeserializeScriptValue, for a message handed over with its bytes: an
// array buffer of at least kViewedArrayBufferLength bytes (whose contents are
// aligned for every element type) comes back as a view of the message's bytes
// instead of a copy, and the message lives until the last such view is gone
// (possibly on another thread). A message that does not own its bytes is read
// as DeserializeScriptValue reads it.
v8::Local<v8::Value> DeserializeOwnedScriptValue(
    v8::Isolate* isolate,
    engine::StructuredCloneMessage message);

// The same for |size| bytes at |data| that |owner| keeps alive: the views share
// |owner|, and writes to them reach the bytes, so the caller reads the bytes as
// a message no more and lets nothing else write them.
v8::Local<v8::Value> DeserializeScriptValueSharingBytes(
    v8::Isolate* isolate,
    uint8_t* data,
    size_t size,
    std::shared_ptr<void> owner);

}  // namespace vornelle

#endif  // COMMON_STRUCTURED_CLONE_H_
