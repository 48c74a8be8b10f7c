// Free-standing script functions backed by a native callback, one-shot or
// repeating.
#ifndef VORNELLE_COMMON_NATIVE_FUNCTION_H_
#define VORNELLE_COMMON_NATIVE_FUNCTION_H_

#include <functional>

#include "common/script_arguments.h"
#include "v8.h"

namespace vornelle {

// Called with a cursor over the script arguments of the call.
using NativeFunctionCallback = std::function<void(ScriptArguments* arguments)>;

// Name of the options property that marks a one-shot function, and the text of
// the TypeError a second call throws.
inline constexpr char kOneTimeOptionName[] = "oneTime";
inline constexpr char kOneTimeCalledTwiceError[] =
    "One-time callback was called more than once";

// A script function that runs `callback` with the arguments of each call,
// inside the dispatchers' microtasks scope. The callback lives until the
// function is collected (or the isolate is disposed); a one-shot function's
// callback is destroyed right after its first call, and a later call throws a
// TypeError and runs nothing. Made in the isolate's current context.
v8::Local<v8::Function> CreateFunctionFromNativeCallback(
    v8::Isolate* isolate,
    NativeFunctionCallback callback,
    bool one_time = false);

}  // namespace vornelle

#endif  // VORNELLE_COMMON_NATIVE_FUNCTION_H_
