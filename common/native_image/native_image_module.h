// The native image module: the functions that make native images from
// nothing, files, pixels, encoded bytes and data: URLs.
#ifndef COMMON_NATIVE_IMAGE_NATIVE_IMAGE_MODULE_H_
#define COMMON_NATIVE_IMAGE_NATIVE_IMAGE_MODULE_H_

#include "v8.h"

namespace vornelle {

inline constexpr char kNativeImageModuleName[] = "vornelle_native_image";

// Puts an object under "nativeImage" on |exports| holding the module's
// functions (docs/api/native-image.md), and installs the structured-clone
// hooks that let images travel in messages. The isolate's thread.
void NativeImageModuleInitialize(v8::Local<v8::Object> exports,
                                 v8::Local<v8::Value> module,
                                 v8::Local<v8::Context> context,
                                 void* priv);

}  // namespace vornelle

#endif  // COMMON_NATIVE_IMAGE_NATIVE_IMAGE_MODULE_H_
