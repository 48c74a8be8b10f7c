// Runs an embedded script bundle (js2c/) as a function with named parameters,
// from its build-time code cache when V8 takes it.
#ifndef COMMON_BUILTIN_SCRIPT_H_
#define COMMON_BUILTIN_SCRIPT_H_

#include <string_view>
#include <vector>

#include "v8.h"

namespace vornelle {

class ScriptArguments;

// Compiles the bundle `bundle_id` as the body of a function with
// `parameter_names` and calls it with undefined as receiver and `arguments`.
// An unknown bundle, a compile error or an exception while it runs is logged
// (never rethrown) and gives an empty result. The context's thread only.
v8::MaybeLocal<v8::Value> CompileAndCallBuiltinScript(
    v8::Local<v8::Context> context,
    std::string_view bundle_id,
    const std::vector<v8::Local<v8::String>>& parameter_names,
    const std::vector<v8::Local<v8::Value>>& arguments);

// For a native module function that hands its arguments to a script bundle:
// the result of the bundle `bundle_name` (a name of lib/, without the
// js2c prefix) run in the current context with `parameter_names` bound to
// `values`; when it fails, throws an Error with `failure_message` and gives
// undefined.
v8::Local<v8::Value> RunBundleForScript(
    ScriptArguments* arguments,
    std::string_view bundle_name,
    const std::vector<std::string_view>& parameter_names,
    const std::vector<v8::Local<v8::Value>>& values,
    std::string_view failure_message);

}  // namespace vornelle

#endif  // COMMON_BUILTIN_SCRIPT_H_
