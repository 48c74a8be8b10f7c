// The renderer's web utilities module: pathForFile(file) gives the path on
// disk of a File the user chose in a page ("" for a File or Blob made by
// script, which has none); anything else is a TypeError.
#ifndef RENDERER_WEB_UTILITIES_MODULE_H_
#define RENDERER_WEB_UTILITIES_MODULE_H_

#include "v8.h"

namespace vornelle {

inline constexpr char kWebUtilitiesModuleName[] = "vornelle_web_utilities";
inline constexpr char kNotAFileError[] =
    "pathForFile: the argument is not a File or Blob";

void InitializeWebUtilitiesModule(v8::Local<v8::Object> exports,
                                  v8::Local<v8::Value> module,
                                  v8::Local<v8::Context> context,
                                  void* priv);

}  // namespace vornelle

#endif  // RENDERER_WEB_UTILITIES_MODULE_H_
