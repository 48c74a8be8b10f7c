// The members of the native image class as script calls them: encodings,
// pixels, sizes, resizing, cropping and added representations.
#ifndef COMMON_NATIVE_IMAGE_NATIVE_IMAGE_MEMBERS_H_
#define COMMON_NATIVE_IMAGE_NATIVE_IMAGE_MEMBERS_H_

#include "engine/binding/binding_template_builder.h"
#include "v8.h"

namespace vornelle {

// Option keys every member and module function reads.
inline constexpr char kScaleFactorKey[] = "scaleFactor";
inline constexpr char kWidthKey[] = "width";
inline constexpr char kHeightKey[] = "height";
inline constexpr char kQualityKey[] = "quality";
inline constexpr char kBufferKey[] = "buffer";
inline constexpr char kDataUrlKey[] = "dataUrl";

// The class template's sixteen members, in order (docs/api/native-image.md).
engine::BindingTemplateBuilder BuildNativeImageTemplate(v8::Isolate* isolate,
                                                        const char* type_name);

// The options' scale factor: a number under kScaleFactorKey, else 1.0 (also
// for options that are not an object).
float ScaleFactorOption(v8::Isolate* isolate, v8::Local<v8::Value> options);

// A new Node buffer holding a copy of |size| bytes at |data|; empty (with
// Node's exception pending) when Node cannot make one.
v8::MaybeLocal<v8::Object> CopyToNodeBuffer(v8::Isolate* isolate,
                                            const void* data,
                                            size_t size);

}  // namespace vornelle

#endif  // COMMON_NATIVE_IMAGE_NATIVE_IMAGE_MEMBERS_H_
