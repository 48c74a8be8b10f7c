// File paths from script: the one reading of a script value as a path that
// the common modules share.
#ifndef COMMON_API_PATH_VALUE_H_
#define COMMON_API_PATH_VALUE_H_

#include "engine/base/native_path.h"
#include "engine/binding/binding_converter.h"
#include "v8.h"

namespace vornelle {

// A string is the path (UTF-8; a string holding a NUL byte fails, as no file
// has such a name); null and undefined give the empty path; anything else
// fails. |out| is changed only on success.
bool ScriptValueToNativePath(v8::Isolate* isolate,
                             v8::Local<v8::Value> value,
                             engine::NativePath* out);

// A path parameter of a module function: the dispatcher reads it with
// ScriptValueToNativePath and throws the argument TypeError when that fails.
struct PathArgument {
  engine::NativePath path;
};

}  // namespace vornelle

template <>
struct engine::BindingConverter<vornelle::PathArgument> {
  static bool FromScript(v8::Isolate* isolate,
                         v8::Local<v8::Value> value,
                         vornelle::PathArgument* out) {
    return vornelle::ScriptValueToNativePath(isolate, value, &out->path);
  }
};

#endif  // COMMON_API_PATH_VALUE_H_
