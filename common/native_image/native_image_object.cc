// Creation, unwrapping and memory accounting of native image objects.
#include "common/native_image/native_image_object.h"

#include "common/native_image/native_image_members.h"
#include "common/native_image/scaled_image_reps.h"
#include "common/native_image/startup_scale_factors.h"
#include "engine/base/file_util.h"
#include "engine/base/thread_restrictions.h"
#include "engine/binding/unwrap_binding_object.h"

namespace vornelle {
namespace {

int64_t PixelMemoryOf(const engine::EngineImage& image) {
  const engine::ScaledImageRep* rep =
      image.image_set().GetRepresentation(engine::kBaseImageScale);
  return rep ? static_cast<int64_t>(rep->bitmap().byte_size()) : 0;
}

}  // namespace

NativeImageObject::NativeImageObject(v8::Isolate* isolate,
                                     const engine::EngineImage& image)
    : image_(image), isolate_(isolate), reported_memory_(PixelMemoryOf(image)) {
  EnsureStartupScaleFactors();
  if (reported_memory_ != 0) {
    isolate_->AdjustAmountOfExternalAllocatedMemory(reported_memory_);
  }
}

NativeImageObject::~NativeImageObject() {
  if (reported_memory_ != 0) {
    isolate_->AdjustAmountOfExternalAllocatedMemory(-reported_memory_);
  }
}

const engine::BindingTypeInfo* NativeImageObject::GetTypeInfo() const {
  return &kBindingTypeInfo;
}

engine::BindingTemplateBuilder NativeImageObject::GetObjectTemplateBuilder(
    v8::Isolate* isolate) {
  return BuildNativeImageTemplate(isolate, kBindingTypeInfo.type_name);
}

// static
NativeImageObject::Handle NativeImageObject::Wrap(v8::Isolate* isolate,
                                                  NativeImageObject* object) {
  Handle handle;
  // On failure GetWrapper() has deleted the object.
  if (object->GetWrapper(isolate).ToLocal(&handle.wrapper)) {
    handle.object = object;
  }
  return handle;
}

// static
NativeImageObject::Handle NativeImageObject::Create(
    v8::Isolate* isolate,
    const engine::EngineImage& image) {
  return Wrap(isolate, new NativeImageObject(isolate, image));
}

// static
NativeImageObject::Handle NativeImageObject::CreateEmpty(v8::Isolate* isolate) {
  return Create(isolate, engine::EngineImage());
}

// static
NativeImageObject::Handle NativeImageObject::CreateFromPath(
    v8::Isolate* isolate,
    const engine::NativePath& path) {
  engine::NativePath resolved = path;
  if (path.ReferencesParent()) {
    engine::ScopedAllowBlocking allow_blocking;
    engine::NativePath absolute = engine::MakeAbsolutePath(path);
    if (!absolute.empty()) {
      resolved = absolute;
    }
  }
  engine::ScaledImageSet image_set;
  AddScaledImageRepsFromPath(&image_set, resolved);
  return Create(isolate, engine::EngineImage(image_set));
}

// static
NativeImageObject* NativeImageObject::FromScriptValue(
    v8::Isolate* isolate,
    v8::Local<v8::Value> value) {
  NativeImageObject* object = nullptr;
  engine::UnwrapBindingObject(isolate, value, &object);
  return object;
}

}  // namespace vornelle
