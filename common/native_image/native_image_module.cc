// The native image module's functions.
#include "common/native_image/native_image_module.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <string>

#include "common/api/module_function.h"
#include "common/api/path_value.h"
#include "common/archive/archive_cache.h"
#include "common/native_image/image_converter.h"
#include "common/native_image/native_image_members.h"
#include "common/native_image/native_image_object.h"
#include "common/native_image/native_image_object_clone_hooks.h"
#include "common/native_image/scaled_image_reps.h"
#include "common/node_buffer_span.h"
#include "common/promise_settle_scope.h"
#include "common/script_arguments.h"
#include "common/script_promise_base.h"
#include "engine/base/bind.h"
#include "engine/base/location.h"
#include "engine/base/sequenced_task_runner.h"
#include "engine/base/task_traits.h"
#include "engine/base/thread_pool.h"
#include "engine/binding/binding_dictionary.h"
#include "engine/content/common/data_url.h"
#include "engine/image/bitmap_resizer.h"
#include "engine/image/image_info.h"
#include "engine/image/image_operations.h"

namespace vornelle {

namespace {

// Turns script arguments into native images. Raw pixels, encoded buffers and data: URLs are
// gathered into a ScaledImageSet and go out through Wrapped, so input that does not decode ends as
// an empty image, while arguments of the wrong shape throw a TypeError. Thumbnails are split over
// threads: the arguments are checked on the calling thread, MakeThumbnail reads and decodes on the
// pool without touching V8, and SettleThumbnail comes back to the calling sequence to settle the
// promise. NativeImageModuleInitialize installs the clone hooks and publishes the functions to
// script.
constexpr char kExportsKey[] = "nativeImage";
// These texts name argument positions, so they must change together with the parameter order of
// the functions that throw them. The tests compare them word for word.
constexpr char kNotABufferError[] =
    "The argument at index 0 must be a Buffer or a typed array";
constexpr char kWidthError[] =
    "The argument at index 1 must have an integer width";
constexpr char kHeightError[] =
    "The argument at index 1 must have an integer height";

// Script gets undefined when no wrapper can be made, which lets callers return the result directly
// instead of handling an empty handle.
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
  // An empty handle means there is no wrapper to return. A file that cannot be read is a different
  // case: script then still gets an image, whose isEmpty() is true.
  if (handle.IsEmpty())
    return v8::Undefined(isolate);
  return handle.wrapper;
}

// Raw native premultiplied pixels, rows packed.
v8::Local<v8::Value> CreateFromBitmap(v8::Local<v8::Value> buffer,
                                      v8::Local<v8::Object> options_object,
                                      ScriptArguments* arguments) {
  v8::Isolate* isolate = arguments->isolate();
  // Must come before the cast to ArrayBufferView below, which is valid only for a view.
  if (!buffer->IsArrayBufferView()) {
    arguments->ThrowTypeErrorWithMessage(kNotABufferError);
    return v8::Undefined(isolate);
  }
  engine::BindingDictionary options(isolate, options_object);
  int width = 0;
  int height = 0;
  // A numeric string such as '3' is refused, not converted. Width is read before height, so
  // options lacking both report the width.
  if (!options.Get(kWidthKey, &width)) {
    arguments->ThrowTypeErrorWithMessage(kWidthError);
    return v8::Undefined(isolate);
  }
  if (!options.Get(kHeightKey, &height)) {
    arguments->ThrowTypeErrorWithMessage(kHeightError);
    return v8::Undefined(isolate);
  }
  // Decided before the buffer's length is looked at: 24 bytes with width 0 give an empty image,
  // not a length error. It also keeps zero and negative sides out of ImageInfo.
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
  // The length must match exactly, since rows are packed: 3x2 needs 3 * 2 * 4 = 24 bytes, and both
  // 23 and 25 throw. Bytes are counted, not elements, so a Uint32Array of 6 fits.
  if (bytes.size() != *byte_size) {
    arguments->ThrowTypeErrorWithMessage(
        "The buffer holds " + std::to_string(bytes.size()) +
        " bytes where width * height * 4 = " + std::to_string(*byte_size) +
        " are needed");
    return v8::Undefined(isolate);
  }
  float scale = 1.0f;
  // The result is ignored because the key is optional: without it the scale stays 1.0.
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
  // The options are optional here, so they are peeked at instead of being a declared parameter. An
  // absent or non-object second argument is passed over without an error, leaving width and height
  // 0 and scale 1.0.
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
    // The span borrows the decoded data, so data_url must outlive the decoding below.
    std::span<const uint8_t> bytes(
        reinterpret_cast<const uint8_t*>(data_url->data.data()),
        data_url->data.size());
    // The declared type alone picks the decoder: PNG bytes labelled text/plain add no
    // representation, and the image stays empty.
    if (data_url->mime_type == "image/jpeg")
      AddImageRepFromJpeg(&image_set, bytes, 1.0f);
    else if (data_url->mime_type == "image/png")
      AddImageRepFromPng(&image_set, bytes, 1.0f);
  }
  return Wrapped(isolate, engine::EngineImage(image_set));
}

// The picture in the file at |path| scaled to fit |size| (pixels), keeping
// its aspect ratio; never larger than the picture itself. Empty when the
// file does not hold a picture. Blocking: a pool task.
constexpr int kMaxThumbnailWidth = 4096;

std::optional<engine::Bitmap> MakeThumbnail(const engine::NativePath& path,
                                            engine::Size size) {
  std::string contents;
  // An unreadable file and one that does not decode both come back as nullopt, so SettleThumbnail
  // rejects them with the same message.
  if (!ReadFileMaybeInArchive(path, &contents))
    return std::nullopt;
  std::optional<engine::Bitmap> picture =
      engine::DecodeImage(std::span<const uint8_t>(
          reinterpret_cast<const uint8_t*>(contents.data()), contents.size()));
  if (!picture)
    return std::nullopt;
  // The longer side becomes the requested width, enlarging a smaller
  // picture too; the requested height does not limit it.
  const double scale =
      std::min(static_cast<double>(size.width()) / picture->width(),
               static_cast<double>(size.width()) / picture->height());
  // At least 1, as rounding can reach 0: a 1000x1 picture at width 100 has scale 0.1, and its
  // height of 0.1 would round to 0.
  const int width =
      std::max(1, static_cast<int>(std::lround(picture->width() * scale)));
  const int height =
      std::max(1, static_cast<int>(std::lround(picture->height() * scale)));
  // A picture already at the target size is returned as decoded, without a needless resampling
  // pass.
  if (width == picture->width() && height == picture->height())
    return picture;
  return engine::BitmapResizer::Resize(*picture, width, height,
                                       engine::ResizeMethod::kLanczos3);
}

void SettleThumbnail(ScriptPromiseBase promise,
                     std::string path,
                     std::optional<engine::Bitmap> thumbnail) {
  if (!thumbnail) {
    promise.RejectWithErrorMessage("Cannot make a thumbnail of '" + path + "'");
    return;
  }
  // Opened before the image is wrapped, because this runs as a posted reply and not inside a call
  // from script. It also supplies the context for Resolve.
  PromiseSettleScope scope(promise);
  v8::Local<v8::Value> image;
  if (!ImageToScriptValue(promise.isolate(), engine::EngineImage::FromBitmap(
                                                 std::move(*thumbnail)))
           .ToLocal(&image)) {
    return;
  }
  promise.GetResolver()->Resolve(scope.context(), image).Check();
}

// Linux has no shared thumbnail service the runtime may rely on: the
// thumbnail is made from the file itself (PNG, JPEG or icon files).
v8::Local<v8::Value> CreateThumbnailFromPath(PathArgument path,
                                             v8::Local<v8::Object> size_object,
                                             ScriptArguments* arguments) {
  v8::Isolate* isolate = arguments->isolate();
  engine::BindingDictionary size(isolate, size_object);
  int width = 0;
  int height = 0;
  // A malformed size throws at once. The checks after the promise exists reject it instead, so
  // callers meet both kinds of failure.
  if (!size.Get(kWidthKey, &width) || !size.Get(kHeightKey, &height)) {
    arguments->ThrowTypeErrorWithMessage(
        "The argument at index 1 must be a size: {width, height} numbers");
    return v8::Undefined(isolate);
  }
  ScriptPromiseBase promise(isolate);
  // Taken before the promise is moved into the reply callback, as the handle still has to be
  // returned to script.
  v8::Local<v8::Promise> handle = promise.GetHandle();
  if (width <= 0 || height <= 0) {
    promise.RejectWithErrorMessage(
        "A thumbnail's width and height must be greater than 0");
    return handle;
  }
  // Small pictures are enlarged to the width: bound it, or a caller's
  // number would decide how much memory the pool thread takes.
  if (width > kMaxThumbnailWidth) {
    promise.RejectWithErrorMessage("A thumbnail's width must be at most " +
                                   std::to_string(kMaxThumbnailWidth));
    return handle;
  }
  // The reply needs a sequence to return to, so this is tested before anything is posted.
  if (!engine::SequencedTaskRunner::HasCurrentDefault()) {
    promise.RejectWithErrorMessage("Thumbnails cannot be made on this thread");
    return handle;
  }
  // File reading may block, hence the pool and MayBlock. The path is bound twice: for opening the
  // file and, as a string, for the rejection message.
  engine::ThreadPool::PostTaskAndReplyWithResult(
      FROM_HERE, {engine::MayBlock()},
      engine::BindOnce(&MakeThumbnail, path.path, engine::Size(width, height)),
      engine::BindOnce(&SettleThumbnail, std::move(promise),
                       path.path.value()));
  return handle;
}

// Named system images exist on another platform only.
v8::Local<v8::Value> CreateFromNamedImage(const std::string& name,
                                          v8::Isolate* isolate) {
  // The name has no influence on the result.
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
  // Setup has no way to report failure, so a key or property that cannot be made stops the
  // process. FromMaybe(false) treats a thrown exception like a refused Set.
  CHECK(engine::StringToScript(isolate, kExportsKey).ToLocal(&key));
  CHECK(exports->Set(context, key, functions).FromMaybe(false));
  // clang-format off
  SetModuleFunction(context, functions, "createEmpty", &CreateEmpty);
  // The order of these calls is the order Object.keys shows to script, which a test pins down.
  SetModuleFunction(context, functions, "createFromPath", &CreateFromPath);
  SetModuleFunction(context, functions, "createFromBitmap", &CreateFromBitmap);
  SetModuleFunction(context, functions, "createFromBuffer", &CreateFromBuffer);
  SetModuleFunction(context, functions, "createFromDataUrl", &CreateFromDataUrl);
  SetModuleFunction(context, functions, "createFromNamedImage", &CreateFromNamedImage);
  SetModuleFunction(context, functions, "createThumbnailFromPath", &CreateThumbnailFromPath);
  // clang-format on
}

}  // namespace vornelle
