// What each member of the native image class does with the object's image.
// Every member leaves the receiver's image alone except addRepresentation;
// the ones that make pictures return new objects.
#include "common/native_image/native_image_members.h"

#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "common/native_image/image_converter.h"
#include "common/native_image/native_image_object.h"
#include "common/native_image/scaled_image_reps.h"
#include "common/node_buffer_span.h"
#include "common/script_arguments.h"
#include "engine/binding/binding_argument_cursor.h"
#include "engine/binding/binding_dictionary.h"
#include "engine/content/common/data_url.h"
#include "engine/image/image_operations.h"
#include "engine/image/jpeg_codec.h"
#include "engine/image/png_codec.h"
#include "node_buffer.h"

namespace vornelle {

namespace {

// Implements the script methods of a native image as free functions that take the receiver first;
// BuildNativeImageTemplate binds them to their names. Functions that read one representation pick
// it with BitmapFor or SizeFor, at a scale that comes from an options object through
// ScaleFactorOption or straight from a number. Picture bytes leave as copies in Node buffers or as
// a data URL. Resize and Crop compute new image sets and wrap them with NewImage, while
// AddRepresentation writes into the storage of the receiver's own image.
constexpr char kNoNativeHandleError[] =
    "Native image handles do not exist on this platform";
constexpr char kXKey[] = "x";
constexpr char kYKey[] = "y";

using Cursor = engine::BindingArgumentCursor;

// Gives undefined when no buffer can be made. ToLocalChecked would end the process in that case.
v8::Local<v8::Value> BufferOrUndefined(v8::Isolate* isolate,
                                       const void* data,
                                       size_t size) {
  v8::Local<v8::Object> buffer;
  if (!CopyToNodeBuffer(isolate, data, size).ToLocal(&buffer))
    return v8::Undefined(isolate);
  return buffer;
}

// The answer for an empty image or a failed encoding, so that script gets a buffer of length 0 and
// can use it like any other.
v8::Local<v8::Value> EmptyBuffer(v8::Isolate* isolate) {
  return BufferOrUndefined(isolate, nullptr, 0);
}

// The bitmap of the representation that serves |scale|; null for an empty
// image.
engine::Bitmap BitmapFor(const NativeImageObject* image, float scale) {
  const engine::ScaledImageRep* rep =
      image->image().image_set().GetRepresentation(scale);
  return rep ? rep->bitmap() : engine::Bitmap();
}

// The representation's size in density-independent pixels.
engine::Size SizeFor(const NativeImageObject* image, float scale) {
  const engine::ScaledImageRep* rep =
      image->image().image_set().GetRepresentation(scale);
  if (!rep)
    return engine::Size();
  // A scale of 0 stands for the base scale; dividing by it would not give a usable size.
  const float rep_scale = rep->scale() == 0 ? 1.0f : rep->scale();
  // The casts drop the fraction: a bitmap 5 pixels wide at scale 2 is 2 wide here.
  return engine::Size(static_cast<int>(rep->bitmap().width() / rep_scale),
                      static_cast<int>(rep->bitmap().height() / rep_scale));
}

// A missing scale means 1, the same default as in ScaleFactorOption.
float OptionalScale(const std::optional<double>& scale) {
  return scale ? static_cast<float>(*scale) : 1.0f;
}

v8::Local<v8::Value> NewImage(v8::Isolate* isolate,
                              const engine::EngineImage& image) {
  v8::Local<v8::Value> result;
  if (!ImageToScriptValue(isolate, image).ToLocal(&result))
    return v8::Undefined(isolate);
  return result;
}

v8::Local<v8::Value> ToPng(NativeImageObject* image,
                           v8::Isolate* isolate,
                           std::optional<v8::Local<v8::Value>> options) {
  // When script passes no options, value_or supplies an empty handle, which ScaleFactorOption
  // accepts and answers with 1.
  engine::Bitmap bitmap = BitmapFor(
      image,
      ScaleFactorOption(isolate, options.value_or(v8::Local<v8::Value>())));
  // A null bitmap is kept away from the encoder. Both a null bitmap and a failed encoding end as
  // nullopt, so one check below covers the two.
  std::optional<std::vector<uint8_t>> png =
      bitmap.IsNull() ? std::nullopt : engine::PngCodec::Encode(bitmap);
  if (!png)
    return EmptyBuffer(isolate);
  return BufferOrUndefined(isolate, png->data(), png->size());
}

v8::Local<v8::Value> ToJpeg(NativeImageObject* image,
                            v8::Isolate* isolate,
                            int quality) {
  // There is no scale option here: the picture is the image's own AsBitmap, not a representation
  // chosen by BitmapFor.
  engine::Bitmap bitmap = image->image().AsBitmap();
  std::optional<std::vector<uint8_t>> jpeg =
      bitmap.IsNull() ? std::nullopt
                      : engine::JpegCodec::Encode(bitmap, quality);
  if (!jpeg)
    return EmptyBuffer(isolate);
  return BufferOrUndefined(isolate, jpeg->data(), jpeg->size());
}

v8::Local<v8::Value> ToBitmap(NativeImageObject* image,
                              v8::Isolate* isolate,
                              std::optional<v8::Local<v8::Value>> options) {
  engine::Bitmap bitmap = BitmapFor(
      image,
      ScaleFactorOption(isolate, options.value_or(v8::Local<v8::Value>())));
  if (bitmap.IsNull())
    return EmptyBuffer(isolate);
  // Script gets one fixed layout, native pixel format with premultiplied alpha, whatever the
  // representation stores. GetBitmap skips this step, so its bytes can differ from these.
  engine::Bitmap native = bitmap.ConvertTo(engine::kNativePixelFormat,
                                           engine::AlphaType::kPremultiplied);
  v8::Local<v8::Object> buffer;
  // Sized from the converted bitmap, not the stored one, because the copy below takes its length
  // from there too.
  if (!node::Buffer::New(isolate, native.byte_size()).ToLocal(&buffer))
    return v8::Undefined(isolate);
  std::memcpy(node::Buffer::Data(buffer), native.pixels().data(),
              native.byte_size());
  return buffer;
}

// The stored bytes as they are. A bitmap owns exactly its own pixels (a crop
// is a copy), so the bytes start at the picture's own first pixel.
v8::Local<v8::Value> GetBitmap(NativeImageObject* image,
                               v8::Isolate* isolate,
                               std::optional<v8::Local<v8::Value>> options) {
  engine::Bitmap bitmap = BitmapFor(
      image,
      ScaleFactorOption(isolate, options.value_or(v8::Local<v8::Value>())));
  if (bitmap.IsNull())
    return EmptyBuffer(isolate);
  // The buffer gets a copy, so script that writes to it does not change the image.
  return BufferOrUndefined(isolate, bitmap.pixels().data(), bitmap.byte_size());
}

std::vector<double> GetScaleFactors(NativeImageObject* image) {
  std::vector<double> scales;
  // Reports the base scale 0 as 1, in line with SizeFor. Floats are widened to double, so a scale
  // with no exact float form, such as 1.1, reaches script as about 1.10000002.
  for (float scale : image->image().image_set().GetScales())
    scales.push_back(scale == 0 ? 1.0 : scale);
  return scales;
}

void GetNativeHandle(NativeImageObject* image, v8::Isolate* isolate) {
  ErrorThrower(isolate).ThrowError(kNoNativeHandleError);
}

std::string ToDataUrl(NativeImageObject* image,
                      v8::Isolate* isolate,
                      std::optional<v8::Local<v8::Value>> options) {
  return engine::BitmapToDataUrl(BitmapFor(
      image,
      ScaleFactorOption(isolate, options.value_or(v8::Local<v8::Value>()))));
}

bool IsEmpty(NativeImageObject* image) {
  return image->image().IsEmpty();
}

v8::Local<v8::Value> GetSize(NativeImageObject* image,
                             v8::Isolate* isolate,
                             std::optional<double> scale) {
  engine::Size size = SizeFor(image, OptionalScale(scale));
  auto result = engine::BindingDictionary::CreateEmpty(isolate);
  result.Set(kWidthKey, size.width());
  result.Set(kHeightKey, size.height());
  return result.GetHandle();
}

float GetAspectRatio(NativeImageObject* image, std::optional<double> scale) {
  engine::Size size = SizeFor(image, OptionalScale(scale));
  // Also keeps a zero height out of the division; an empty image counts as square. The ratio uses
  // the whole numbers from SizeFor: a 5x3 bitmap at scale 2 counts as 2x1 and gives 2.
  if (size.width() > 0 && size.height() > 0)
    return static_cast<float>(size.width()) / static_cast<float>(size.height());
  return 1.0f;
}

// The template flag exists on other platforms only: it is accepted and
// reads as false.
void SetTemplateImage(NativeImageObject* image, v8::Local<v8::Value> value) {}
bool IsTemplateImage(NativeImageObject* image) {
  return false;
}
bool GetTemplateProperty(NativeImageObject* image) {
  return false;
}
void SetTemplateProperty(NativeImageObject* image, v8::Local<v8::Value> value) {
}

engine::ResizeMethod ResizeMethodFor(const engine::BindingDictionary& options) {
  std::string quality;
  // A missing quality and any text other than the two below end at Lanczos3, the default.
  if (options.Get(kQualityKey, &quality)) {
    if (quality == "good")
      return engine::ResizeMethod::kBox;
    if (quality == "better")
      return engine::ResizeMethod::kBilinear;
  }
  return engine::ResizeMethod::kLanczos3;
}

int RoundedToInt(double value) {
  // Written as a negation so that NaN, for which every comparison is false, gives 0 together with
  // zero and negative values.
  if (!(value > 0))
    return 0;
  // Clamps before converting, since a double beyond the range of int has no defined conversion.
  // std::lround rounds halves away from zero, so 2.5 becomes 3.
  return value >= INT_MAX ? INT_MAX : static_cast<int>(std::lround(value));
}

v8::Local<v8::Value> Resize(NativeImageObject* image,
                            v8::Isolate* isolate,
                            v8::Local<v8::Object> options_object,
                            std::optional<v8::Local<v8::Value>> second) {
  engine::BindingDictionary options(isolate, options_object);
  // The scale comes from the second argument, not from the size options. It only decides which
  // representation supplies the original size; the resize below is given the whole image set.
  const float scale =
      ScaleFactorOption(isolate, second.value_or(v8::Local<v8::Value>()));
  const engine::Size original = SizeFor(image, scale);
  // Preset to the original size, so a side that script leaves out has a value until it is derived
  // below, and with both left out the size stays as it is.
  int width = original.width();
  int height = original.height();
  const bool has_width = options.Get(kWidthKey, &width);
  const bool has_height = options.Get(kHeightKey, &height);
  width = std::max(width, 0);
  height = std::max(height, 0);
  // Catches only the case where neither side is positive. On a 100x50 image a lone width of 0
  // passes, because the height is still 50, and then becomes 0x0 in the aspect step.
  if (width <= 0 && height <= 0)
    return NewImage(isolate, engine::EngineImage());
  // The fallback of 1 keeps the division below away from zero when the original has no area.
  const float aspect = original.width() > 0 && original.height() > 0
                           ? static_cast<float>(original.width()) /
                                 static_cast<float>(original.height())
                           : 1.0f;
  // With one side given, the other follows the original shape: for 300x200 the aspect is 1.5, so a
  // width of 150 gives a height of 100. With both given, they are used as they are, even if that
  // stretches the picture.
  if (has_width && !has_height)
    height = RoundedToInt(width / static_cast<double>(aspect));
  else if (has_height && !has_width)
    width = RoundedToInt(height * static_cast<double>(aspect));
  // Sizes no bitmap may have (from script: any int) give an empty image.
  return NewImage(isolate,
                  engine::EngineImage(engine::ResizeImage(
                      image->image().image_set(), ResizeMethodFor(options),
                      engine::Size(width, height))));
}

// A rectangle from script: x, y, width and height, all numbers (saturated to
// ints); negative sizes count as 0.
bool ReadRect(v8::Isolate* isolate,
              v8::Local<v8::Object> object,
              engine::Rect* out) {
  engine::BindingDictionary rect(isolate, object);
  int x, y, width, height;
  // All four must be read before |out| is written, so a rectangle with a missing or unsuitable
  // member leaves it untouched. Negative x and y are passed on; only the sizes are raised to 0.
  if (!rect.Get(kXKey, &x) || !rect.Get(kYKey, &y) ||
      !rect.Get(kWidthKey, &width) || !rect.Get(kHeightKey, &height)) {
    return false;
  }
  *out = engine::Rect(x, y, std::max(width, 0), std::max(height, 0));
  return true;
}

v8::Local<v8::Value> Crop(NativeImageObject* image,
                          Cursor* arguments,
                          v8::Local<v8::Object> rect_object) {
  v8::Isolate* isolate = arguments->isolate();
  engine::Rect rect;
  // A bad rectangle is an error for script, unlike a size that Resize cannot use, which gives an
  // empty image.
  if (!ReadRect(isolate, rect_object, &rect)) {
    ErrorThrower(isolate).ThrowTypeError(
        "The argument at index 0 must be a rectangle: {x, y, width, height} "
        "numbers");
    return v8::Undefined(isolate);
  }
  return NewImage(isolate, engine::EngineImage(engine::CropImage(
                               image->image().image_set(), rect)));
}

// Own properties only, as a plain options object has them.
template <typename T>
bool GetOwn(v8::Isolate* isolate,
            v8::Local<v8::Object> object,
            const char* key,
            T* out) {
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::String> name;
  v8::Local<v8::Value> value;
  // The order matters: the name must exist before the lookup, and the value is fetched only for an
  // own property. A lookup that throws counts as not found through FromMaybe.
  if (!engine::StringToScript(isolate, key).ToLocal(&name) ||
      !object->HasOwnProperty(context, name).FromMaybe(false) ||
      !object->Get(context, name).ToLocal(&value)) {
    return false;
  }
  return engine::ConvertFromScript(isolate, value, out);
}

void AddRepresentation(NativeImageObject* image,
                       v8::Isolate* isolate,
                       v8::Local<v8::Object> options_object) {
  // These values stand when the options have no own width or height, which is why the results of
  // GetOwn are not checked.
  int width = 0;
  int height = 0;
  float scale = 1.0f;
  GetOwn(isolate, options_object, kWidthKey, &width);
  GetOwn(isolate, options_object, kHeightKey, &height);
  engine::BindingDictionary options(isolate, options_object);
  options.Get(kScaleFactorKey, &scale);
  // Shares the image's storage: what is added here is the image's.
  engine::ScaledImageSet image_set = image->image().image_set();
  v8::Local<v8::Value> buffer;
  // A buffer wins over a data URL: once a view is found the function returns, whether or not a
  // representation could be added from it.
  if (options.Get(kBufferKey, &buffer) && buffer->IsArrayBufferView()) {
    AddImageRepFromBuffer(
        &image_set, ArrayBufferViewToSpan(buffer.As<v8::ArrayBufferView>()),
        width, height, scale);
    return;
  }
  std::string url;
  if (!options.Get(kDataUrlKey, &url))
    return;
  // A URL that does not parse adds nothing and raises no error here; the same goes for a media
  // type other than the two below.
  std::optional<engine::DataUrl> data_url = engine::ParseDataUrl(url);
  if (!data_url)
    return;
  // Only a view of the decoded data, so `data_url` must stay alive until the bytes have been used.
  std::span<const uint8_t> bytes(
      reinterpret_cast<const uint8_t*>(data_url->data.data()),
      data_url->data.size());
  // Compared exactly, so "image/jpg" matches neither branch. The width and height options play no
  // part here; only the scale is passed along.
  if (data_url->mime_type == "image/jpeg")
    AddImageRepFromJpeg(&image_set, bytes, scale);
  else if (data_url->mime_type == "image/png")
    AddImageRepFromPng(&image_set, bytes, scale);
}

}  // namespace

float ScaleFactorOption(v8::Isolate* isolate, v8::Local<v8::Value> options) {
  float scale = 1.0f;
  // The empty check has to come first, because calling IsObject through an empty handle is not
  // allowed. Anything that is not an object, such as a number, gives the default scale.
  if (options.IsEmpty() || !options->IsObject())
    return scale;
  engine::BindingDictionary(isolate, options.As<v8::Object>())
      .Get(kScaleFactorKey, &scale);
  return scale;
}

v8::MaybeLocal<v8::Object> CopyToNodeBuffer(v8::Isolate* isolate,
                                            const void* data,
                                            size_t size) {
  // Node copies the bytes, so the caller may release |data| as soon as this returns.
  return node::Buffer::Copy(isolate, static_cast<const char*>(data), size);
}

engine::BindingTemplateBuilder BuildNativeImageTemplate(v8::Isolate* isolate,
                                                        const char* type_name) {
  engine::BindingTemplateBuilder builder(isolate, type_name);
  // The strings are the names script calls, so changing one breaks scripts that use it. The bound
  // functions take the receiver first, then the isolate or cursor where they need one, then the
  // script arguments.
  builder.SetMethod("toPng", &ToPng)
      .SetMethod("toJpeg", &ToJpeg)
      .SetMethod("toBitmap", &ToBitmap)
      .SetMethod("getBitmap", &GetBitmap)
      .SetMethod("getScaleFactors", &GetScaleFactors)
      .SetMethod("getNativeHandle", &GetNativeHandle)
      .SetMethod("toDataUrl", &ToDataUrl)
      .SetMethod("isEmpty", &IsEmpty)
      .SetMethod("getSize", &GetSize)
      .SetMethod("setTemplateImage", &SetTemplateImage)
      .SetMethod("isTemplateImage", &IsTemplateImage)
      .SetProperty("templateImage", &GetTemplateProperty, &SetTemplateProperty)
      .SetMethod("resize", &Resize)
      .SetMethod("crop", &Crop)
      .SetMethod("getAspectRatio", &GetAspectRatio)
      .SetMethod("addRepresentation", &AddRepresentation);
  return builder;
}

}  // namespace vornelle
