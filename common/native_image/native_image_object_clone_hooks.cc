// The native image module's structured-clone hooks.
#include "common/native_image/native_image_object_clone_hooks.h"

#include <utility>

#include "common/native_image/native_image_object.h"
#include "engine/base/no_destructor.h"
#include "engine/image/bitmap_serialization.h"

namespace vornelle {

// Carries native images through structured clone by flattening them to pairs of scale and bitmap
// bytes and building a new object from such pairs. Reading refuses an object that is not a native
// image; rebuilding is all or nothing. InstallNativeImageCloneHooks() registers the instance that
// does both.
bool NativeImageObjectCloneHooks::GetImageRepresentations(
    v8::Isolate* isolate,
    v8::Local<v8::Object> object,
    std::vector<ClonedImageRepresentation>* representations) {
  NativeImageObject* image =
      NativeImageObject::FromScriptValue(isolate, object);
  if (!image) {
    return false;
  }
  // Cleared only once the object is recognised, so a false return leaves the caller's vector as it
  // was.
  representations->clear();
  for (const engine::ScaledImageRep& rep :
       image->image().image_set().representations()) {
    ClonedImageRepresentation cloned;
    cloned.scale = rep.scale();
    cloned.bitmap_bytes = engine::SerializeBitmap(rep.bitmap());
    representations->push_back(std::move(cloned));
  }
  return true;
}

v8::MaybeLocal<v8::Object> NativeImageObjectCloneHooks::CreateImage(
    v8::Isolate* isolate,
    std::vector<ClonedImageRepresentation> representations) {
  engine::ScaledImageSet image_set;
  for (const ClonedImageRepresentation& cloned : representations) {
    std::optional<engine::Bitmap> bitmap =
        engine::DeserializeBitmap(cloned.bitmap_bytes);
    // Zero is tested before narrowing: a tiny scale that becomes 0 as a float is refused below,
    // not taken for the base scale.
    const float scale = cloned.scale == 0 ? engine::kBaseImageScale
                                          : static_cast<float>(cloned.scale);
    if (!bitmap || !image_set.AddRepresentation(std::move(*bitmap), scale)) {
      return {};
    }
  }
  NativeImageObject::Handle handle =
      NativeImageObject::Create(isolate, engine::EngineImage(image_set));
  if (handle.IsEmpty()) {
    return {};
  }
  return handle.wrapper;
}

void InstallNativeImageCloneHooks() {
  // Built on the first call and never destroyed, so the registered pointer stays valid through
  // process exit.
  static engine::NoDestructor<NativeImageObjectCloneHooks> hooks;
  SetNativeImageCloneHooks(hooks.get());
}

}  // namespace vornelle
