// Runs an embedded script bundle (js2c/) as a function with named parameters,
// from its build-time code cache when V8 takes it.
#ifndef COMMON_BUILTIN_SCRIPT_H_
#define COMMON_BUILTIN_SCRIPT_H_

#include <string_view>
#include <vector>

#include "v8.h"

namespace vornelle {

// Compiles the bundle `bundle_id` as the body of a function with
// `parameter_names` and calls it with undefined as receiver and `arguments`.
// An unknown bundle, a compile error or an exception while it runs is logged
// (never rethrown) and gives an empty result. The context's thread only.
v8::MaybeLocal<v8::Value> CompileAndCallBuiltinScript(
    v8::Local<v8::Context> context,
    std::string_view bundle_id,
    const std::vector<v8::Local<v8::String>>& parameter_names,
    const std::vector<v8::Local<v8::Value>>& arguments);

}  // namespace vornelle

#endif  // COMMON_BUILTIN_SCRIPT_H_
