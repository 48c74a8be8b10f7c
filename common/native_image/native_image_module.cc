// The native image module's functions.
#include "common/native_image/native_image_module.h"

#include <optional>
#include <string>

#include "common/api/module_function.h"
#include "common/api/path_value.h"
#include "common/native_image/image_converter.h"
#include "common/native_image/native_image_members.h"
#include "common/native_image/native_image_object.h"
#include "common/native_image/native_image_object_clone_hooks.h"
#include "common/native_image/scaled_image_reps.h"
#include "common/node_buffer_span.h"
#include "common/script_arguments.h"
#include "engine/binding/binding_dictionary.h"
#include "engine/content/common/data_url.h"
#include "engine/image/image_info.h"

namespace vornelle {

namespace {

constexpr char kExportsKey[] = "nativeImage";
constexpr char kNotABufferError[] =
    "The argument at index 0 must be a Buffer or a typed array";
constexpr char kWidthError[] =
    "The argument at index 1 must have an integer width";
constexpr char kHeightError[] =
    "The argument at index 1 must have an integer height";

v8::Local<v8::Value> Wrapped(v8::Isolate* isolate,
                             const engine::EngineImage& image) {
  v8::Local<v8::Value> result;
  if (!ImageToScriptValue(isolate, image).ToLocal(&result))
    return v8::Undefined(isolate);
  return result;
}

v8::Local<v8::Value> CreateEmpty(v8::Isolate* isolate) {
  return Wrapped(isolate, engine::EngineImage());
}

v8::Local<v8::Value> CreateFromPath(PathArgument path, v8::Isolate* isolate) {
  NativeImageObject::Handle handle =
      NativeImageObject::CreateFromPath(isolate, path.path);
  if (handle.IsEmpty())
    return v8::Undefined(isolate);
  return handle.wrapper;
}

// Raw native premultiplied pixels, rows packed.
v8::Local<v8::Value> CreateFromBitmap(v8::Local<v8::Value> buffer,
                                      v8::Local<v8::Object> options_object,
                                      ScriptArguments* arguments) {
  v8::Isolate* isolate = arguments->isolate();
  if (!buffer->IsArrayBufferView()) {
    arguments->ThrowTypeErrorWithMessage(kNotABufferError);
    return v8::Undefined(isolate);
  }
  engine::BindingDictionary options(isolate, options_object);
  int width = 0;
  int height = 0;
  if (!options.Get(kWidthKey, &width)) {
    arguments->ThrowTypeErrorWithMessage(kWidthError);
    return v8::Undefined(isolate);
  }
  if (!options.Get(kHeightKey, &height)) {
    arguments->ThrowTypeErrorWithMessage(kHeightError);
    return v8::Undefined(isolate);
  }
  if (width <= 0 || height <= 0)
    return Wrapped(isolate, engine::EngineImage());
  const engine::ImageInfo info(width, height, engine::kNativePixelFormat,
                               engine::AlphaType::kPremultiplied);
  // A size no bitmap may have can never be matched by a buffer: an empty
  // image, as for a zero size.
  std::optional<size_t> byte_size = info.ComputeAllocationSize();
  if (!byte_size)
    return Wrapped(isolate, engine::EngineImage());
  std::span<const uint8_t> bytes =
      ArrayBufferViewToSpan(buffer.As<v8::ArrayBufferView>());
  if (bytes.size() != *byte_size) {
    arguments->ThrowTypeErrorWithMessage(
        "The buffer holds " + std::to_string(bytes.size()) +
        " bytes where width * height * 4 = " + std::to_string(*byte_size) +
        " are needed");
    return v8::Undefined(isolate);
  }
  float scale = 1.0f;
  options.Get(kScaleFactorKey, &scale);
  engine::ScaledImageSet image_set;
  std::optional<engine::Bitmap> bitmap = engine::Bitmap::CopyFrom(info, bytes);
  if (bitmap)
    image_set.AddRepresentation(std::move(*bitmap), scale);
  return Wrapped(isolate, engine::EngineImage(image_set));
}

v8::Local<v8::Value> CreateFromBuffer(v8::Local<v8::Value> buffer,
                                      ScriptArguments* arguments) {
  v8::Isolate* isolate = arguments->isolate();
  if (!buffer->IsArrayBufferView()) {
    arguments->ThrowTypeErrorWithMessage(kNotABufferError);
    return v8::Undefined(isolate);
  }
  int width = 0;
  int height = 0;
  double scale = 1.0;
  v8::Local<v8::Value> next = arguments->PeekNext();
  if (arguments->next() < arguments->Length() && next->IsObject()) {
    engine::BindingDictionary options(isolate, next.As<v8::Object>());
    options.Get(kWidthKey, &width);
    options.Get(kHeightKey, &height);
    options.Get(kScaleFactorKey, &scale);
  }
  engine::ScaledImageSet image_set;
  AddImageRepFromBuffer(&image_set,
                        ArrayBufferViewToSpan(buffer.As<v8::ArrayBufferView>()),
                        width, height, static_cast<float>(scale));
  return Wrapped(isolate, engine::EngineImage(image_set));
}

v8::Local<v8::Value> CreateFromDataUrl(const std::string& url,
                                       v8::Isolate* isolate) {
  engine::ScaledImageSet image_set;
  std::optional<engine::DataUrl> data_url = engine::ParseDataUrl(url);
  if (data_url) {
    std::span<const uint8_t> bytes(
        reinterpret_cast<const uint8_t*>(data_url->data.data()),
        data_url->data.size());
    if (data_url->mime_type == "image/jpeg")
      AddImageRepFromJpeg(&image_set, bytes, 1.0f);
    else if (data_url->mime_type == "image/png")
      AddImageRepFromPng(&image_set, bytes, 1.0f);
  }
  return Wrapped(isolate, engine::EngineImage(image_set));
}

// Named system images exist on another platform only.
v8::Local<v8::Value> CreateFromNamedImage(const std::string& name,
                                          v8::Isolate* isolate) {
  return Wrapped(isolate, engine::EngineImage());
}

}  // namespace

void NativeImageModuleInitialize(v8::Local<v8::Object> exports,
                                 v8::Local<v8::Value> module,
                                 v8::Local<v8::Context> context,
                                 void* priv) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::HandleScope scope(isolate);
  InstallNativeImageCloneHooks();
  v8::Local<v8::Object> functions = v8::Object::New(isolate);
  v8::Local<v8::String> key;
  CHECK(engine::StringToScript(isolate, kExportsKey).ToLocal(&key));
  CHECK(exports->Set(context, key, functions).FromMaybe(false));
  // clang-format off
  SetModuleFunction(context, functions, "createEmpty", &CreateEmpty);
  SetModuleFunction(context, functions, "createFromPath", &CreateFromPath);
  SetModuleFunction(context, functions, "createFromBitmap", &CreateFromBitmap);
  SetModuleFunction(context, functions, "createFromBuffer", &CreateFromBuffer);
  SetModuleFunction(context, functions, "createFromDataUrl", &CreateFromDataUrl);
  SetModuleFunction(context, functions, "createFromNamedImage", &CreateFromNamedImage);
  // clang-format on
}

}  // namespace vornelle
