// Converters between script values and engine images: a native image object
// or a file path from script, a new native image object for script.
#ifndef COMMON_NATIVE_IMAGE_IMAGE_CONVERTER_H_
#define COMMON_NATIVE_IMAGE_IMAGE_CONVERTER_H_

#include "engine/image/engine_image.h"
#include "engine/image/scaled_image_set.h"
#include "v8.h"

namespace vornelle {

// Null and undefined succeed and leave |out| alone. A string is a path,
// loaded like NativeImageObject::CreateFromPath: success only when the image
// is not empty. A native image object gives its image (sharing storage).
// Anything else fails. |out| is changed only on success. Throws nothing.
bool ScriptValueToImage(v8::Isolate* isolate,
                        v8::Local<v8::Value> value,
                        engine::EngineImage* out);

// ScriptValueToImage into a fresh image, then its set of representations (an
// empty set for null and undefined).
bool ScriptValueToScaledImageSet(v8::Isolate* isolate,
                                 v8::Local<v8::Value> value,
                                 engine::ScaledImageSet* out);

// A new native image object for |image|; empty when no wrapper can be made.
v8::MaybeLocal<v8::Value> ImageToScriptValue(v8::Isolate* isolate,
                                             const engine::EngineImage& image);

}  // namespace vornelle

#endif  // COMMON_NATIVE_IMAGE_IMAGE_CONVERTER_H_
