// The script object of one engine image: how native code hands images to
// script and recognises the images script hands back.
#ifndef COMMON_NATIVE_IMAGE_NATIVE_IMAGE_OBJECT_H_
#define COMMON_NATIVE_IMAGE_NATIVE_IMAGE_OBJECT_H_

#include <cstdint>

#include "engine/base/native_path.h"
#include "engine/binding/binding_type_info.h"
#include "engine/binding/binding_wrappable.h"
#include "engine/image/engine_image.h"
#include "v8.h"

namespace vornelle {

// A kit-wrapped object holding a copy of an engine image (the representations
// are shared with the image it was made from). Made only from native code:
// script has no constructor for it. Its pixel memory (the base-scale bitmap)
// is reported to the isolate as external memory while it lives.
//
// Ownership: the wrapper owns the object (see BindingWrappable). Threading:
// the isolate's thread.
class NativeImageObject : public engine::BindingWrappable {
 public:
  static constexpr engine::BindingTypeInfo kBindingTypeInfo = {"NativeImage"};

  // A new object and its wrapper; both empty when no wrapper can be made.
  struct Handle {
    v8::Local<v8::Object> wrapper;
    NativeImageObject* object = nullptr;

    bool IsEmpty() const { return object == nullptr; }
  };

  static Handle Create(v8::Isolate* isolate, const engine::EngineImage& image);
  static Handle CreateEmpty(v8::Isolate* isolate);
  // Loads the file and its scale-suffixed siblings (see
  // AddScaledImageRepsFromPath); a path with a ".." component is resolved
  // first. A path that gives nothing makes an object with an empty image.
  // Blocks on file work.
  static Handle CreateFromPath(v8::Isolate* isolate,
                               const engine::NativePath& path);

  // The object behind |value| when it is the wrapper of a live native image;
  // null for anything else.
  static NativeImageObject* FromScriptValue(v8::Isolate* isolate,
                                            v8::Local<v8::Value> value);

  const engine::EngineImage& image() const { return image_; }

  // engine::BindingWrappable:
  const engine::BindingTypeInfo* GetTypeInfo() const override;

 protected:
  // engine::BindingWrappable:
  engine::BindingTemplateBuilder GetObjectTemplateBuilder(
      v8::Isolate* isolate) override;

 private:
  NativeImageObject(v8::Isolate* isolate, const engine::EngineImage& image);
  ~NativeImageObject() override;

  static Handle Wrap(v8::Isolate* isolate, NativeImageObject* object);

  const engine::EngineImage image_;
  v8::Isolate* const isolate_;
  // What was reported to the isolate as external memory; given back when the
  // object goes.
  const int64_t reported_memory_;
};

}  // namespace vornelle

#endif  // COMMON_NATIVE_IMAGE_NATIVE_IMAGE_OBJECT_H_
