// Image converters over the native image object.
#include "common/native_image/image_converter.h"

#include <string>

#include "common/native_image/native_image_object.h"
#include "engine/base/native_path.h"
#include "engine/binding/binding_converter.h"

namespace vornelle {

// Turns script values into engine images and back, with NativeImageObject as the form script sees.
// ScriptValueToImage does the reading, ScriptValueToScaledImageSet builds on it, and
// ImageToScriptValue goes the other way by wrapping an image in a new object.
bool ScriptValueToImage(v8::Isolate* isolate,
                        v8::Local<v8::Value> value,
                        engine::EngineImage* out) {
  if (value->IsNullOrUndefined()) {
    return true;
  }
  if (value->IsString()) {
    std::string path;
    if (!engine::ConvertFromScript(isolate, value, &path)) {
      return false;
    }
    // The wrapper made for a path is temporary. This scope releases its handle on return, while
    // the image itself is handed out through |out|.
    v8::HandleScope handle_scope(isolate);
    NativeImageObject::Handle loaded =
        NativeImageObject::CreateFromPath(isolate, engine::NativePath(path));
    if (loaded.IsEmpty() || loaded.object->image().IsEmpty()) {
      return false;
    }
    *out = loaded.object->image();
    return true;
  }
  NativeImageObject* object =
      NativeImageObject::FromScriptValue(isolate, value);
  if (!object) {
    return false;
  }
  *out = object->image();
  return true;
}

bool ScriptValueToScaledImageSet(v8::Isolate* isolate,
                                 v8::Local<v8::Value> value,
                                 engine::ScaledImageSet* out) {
  // Reading into a local keeps |out| untouched on failure, and null or undefined leave it empty.
  engine::EngineImage image;
  if (!ScriptValueToImage(isolate, value, &image)) {
    return false;
  }
  *out = image.image_set();
  return true;
}

v8::MaybeLocal<v8::Value> ImageToScriptValue(v8::Isolate* isolate,
                                             const engine::EngineImage& image) {
  NativeImageObject::Handle handle = NativeImageObject::Create(isolate, image);
  if (handle.IsEmpty()) {
    return {};
  }
  return handle.wrapper;
}

}  // namespace vornelle
