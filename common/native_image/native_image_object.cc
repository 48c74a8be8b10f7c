// Creation, unwrapping and memory accounting of native image objects.
#include "common/native_image/native_image_object.h"

#include <span>
#include <string>

#include "common/archive/archive_cache.h"
#include "common/native_image/native_image_members.h"
#include "common/native_image/scaled_image_reps.h"
#include "common/native_image/startup_scale_factors.h"
#include "engine/base/file_util.h"
#include "engine/base/string_util.h"
#include "engine/base/thread_restrictions.h"
#include "engine/binding/unwrap_binding_object.h"
#include "engine/image/ico_codec.h"

namespace vornelle {
namespace {

// Turns engine images and image files into script objects, and answers requests for icons of a
// given size. Each way of creating an object ends in Wrap(), which either yields a wrapper
// together with the object or leaves both empty. CreateFromPath() splits on the extension: an icon
// file is decoded here and its answer seeds icon_cache_, while any other path is filled by
// AddScaledImageRepsFromPath(). GetIconForSize() later reads and extends that cache. The
// constructor and destructor keep the isolate's external memory count balanced through
// reported_memory_.
constexpr char kIconExtension[] = ".ico";
// The picture an object made from an icon file shows.
constexpr int kIconFileSize = 256;

// The picture of the icon file (which may lie inside an archive) nearest
// |size| pixels.
std::optional<engine::Bitmap> LoadIcon(const engine::NativePath& path,
                                       int size) {
  std::string contents;
  engine::ScopedAllowBlocking allow_blocking;
  if (!ReadFileMaybeInArchive(path, &contents))
    return std::nullopt;
  return engine::IcoCodec::DecodeForSize(
      std::span<const uint8_t>(
          reinterpret_cast<const uint8_t*>(contents.data()), contents.size()),
      size);
}

// Counts the base-scale bitmap alone, or 0 when the set gives none. A 10 by 10 bitmap of 4-byte
// pixels counts 400 bytes.
int64_t PixelMemoryOf(const engine::EngineImage& image) {
  const engine::ScaledImageRep* rep =
      image.image_set().GetRepresentation(engine::kBaseImageScale);
  return rep ? static_cast<int64_t>(rep->bitmap().byte_size()) : 0;
}

}  // namespace

NativeImageObject::NativeImageObject(v8::Isolate* isolate,
                                     const engine::EngineImage& image,
                                     engine::NativePath icon_path)
    : image_(image),
      icon_path_(std::move(icon_path)),
      isolate_(isolate),
      reported_memory_(PixelMemoryOf(image)) {
  EnsureStartupScaleFactors();
  if (reported_memory_ != 0) {
    isolate_->AdjustAmountOfExternalAllocatedMemory(reported_memory_);
  }
}

NativeImageObject::~NativeImageObject() {
  if (reported_memory_ != 0) {
    // Must be the very figure the constructor reported, so it is taken from the const member and
    // not computed again.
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
    // Set only on success: after a failure the raw pointer is dangling, and a null object is what
    // makes IsEmpty() true.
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
    // When the path cannot be made absolute, the path as given is kept, and loading it decides the
    // outcome.
    if (!absolute.empty()) {
      resolved = absolute;
    }
  }
  if (engine::EqualsCaseInsensitiveASCII(resolved.Extension(),
                                         kIconExtension)) {
    std::optional<engine::Bitmap> icon = LoadIcon(resolved, kIconFileSize);
    engine::EngineImage image =
        icon ? engine::EngineImage::FromBitmap(*icon) : engine::EngineImage();
    auto* object = new NativeImageObject(isolate, image, resolved);
    // Stores a failed decode too, so a later request for 256 does not read the file again. This
    // has to come after the image is made, because it moves the icon away, and before Wrap(),
    // which may delete the object.
    object->icon_cache_.emplace(kIconFileSize, std::move(icon));
    return Wrap(isolate, object);
  }
  engine::ScaledImageSet image_set;
  AddScaledImageRepsFromPath(&image_set, resolved);
  return Create(isolate, engine::EngineImage(image_set));
}

const engine::Bitmap* NativeImageObject::GetIconForSize(int size) {
  auto it = icon_cache_.find(size);
  // An entry without a bitmap is a remembered failure and gives null without another look at the
  // file.
  if (it != icon_cache_.end())
    return it->second ? &*it->second : nullptr;
  std::optional<engine::Bitmap> icon;
  // Tested before the image: an object from an undecodable icon file has an empty image but still
  // a path, so its failures are cached like any other answer.
  if (!icon_path_.empty()) {
    icon = LoadIcon(icon_path_, size);
  } else if (image_.IsEmpty()) {
    // Leaves before the emplace below, so asking an empty image for many sizes does not grow the
    // cache.
    return nullptr;
  } else {
    icon = image_.AsBitmap();
  }
  it = icon_cache_.emplace(size, std::move(icon)).first;
  return it->second ? &*it->second : nullptr;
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
