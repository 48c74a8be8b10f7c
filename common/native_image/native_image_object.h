// The script object of one engine image: how native code hands images to
// script and recognises the images script hands back.
#ifndef COMMON_NATIVE_IMAGE_NATIVE_IMAGE_OBJECT_H_
#define COMMON_NATIVE_IMAGE_NATIVE_IMAGE_OBJECT_H_

#include <cstdint>
#include <map>
#include <optional>

#include "common/at_exit_cleanup_base.h"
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
// Deleted at the latest when the script environment shuts down (images a
// script still holds then are never collected).
class NativeImageObject : public engine::BindingWrappable,
                          public AtExitCleanupBase {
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
  // first. An icon file (".ico" in any letter case) gives its picture for
  // 256 pixels, and the object keeps the path to load other sizes from. A
  // path that gives nothing makes an object with an empty image. Blocks on
  // file work.
  static Handle CreateFromPath(v8::Isolate* isolate,
                               const engine::NativePath& path);

  // The object behind |value| when it is the wrapper of a live native image;
  // null for anything else.
  static NativeImageObject* FromScriptValue(v8::Isolate* isolate,
                                            v8::Local<v8::Value> value);

  const engine::EngineImage& image() const { return image_; }

  // The picture for icons of |size| pixels, owned by this object and valid
  // while it lives; null when there is none. An object made from an icon
  // file loads the file's picture nearest that size (blocking); any other
  // gives its image's bitmap. Each size is looked up once: the answer,
  // failures included, is kept (except that an empty image keeps nothing).
  const engine::Bitmap* GetIconForSize(int size);
  size_t icon_cache_size_for_testing() const { return icon_cache_.size(); }

  // engine::BindingWrappable:
  const engine::BindingTypeInfo* GetTypeInfo() const override;

 protected:
  // engine::BindingWrappable:
  engine::BindingTemplateBuilder GetObjectTemplateBuilder(
      v8::Isolate* isolate) override;

 private:
  NativeImageObject(v8::Isolate* isolate,
                    const engine::EngineImage& image,
                    engine::NativePath icon_path = engine::NativePath());
  ~NativeImageObject() override;

  static Handle Wrap(v8::Isolate* isolate, NativeImageObject* object);

  const engine::EngineImage image_;
  // The icon file the object was made from; empty for every other object.
  const engine::NativePath icon_path_;
  // By size; a map, so that the pictures handed out stay where they are.
  std::map<int, std::optional<engine::Bitmap>> icon_cache_;
  v8::Isolate* const isolate_;
  // What was reported to the isolate as external memory; given back when the
  // object goes.
  const int64_t reported_memory_;
};

}  // namespace vornelle

#endif  // COMMON_NATIVE_IMAGE_NATIVE_IMAGE_OBJECT_H_
