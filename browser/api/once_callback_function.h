// One-shot native callbacks as script functions, and the argument reader that
// hands a bound call its own argument cursor.
#ifndef BROWSER_API_ONCE_CALLBACK_FUNCTION_H_
#define BROWSER_API_ONCE_CALLBACK_FUNCTION_H_

#include "common/script_arguments.h"
#include "engine/base/callback.h"
#include "v8.h"

namespace vornelle {

using ScriptArgumentsOnceCallback =
    engine::OnceCallback<void(ScriptArguments*)>;

// A script function (in the isolate's current context) whose first call runs
// `callback` with that call's arguments; every later call returns undefined
// and does nothing, without an exception. The callback is destroyed after it
// ran, or with the function when it never runs. The isolate's thread.
v8::Local<v8::Function> OnceCallbackToScriptFunction(
    v8::Isolate* isolate,
    ScriptArgumentsOnceCallback callback);

// The destroyed-receiver check of a call that reads its own arguments: when
// `options` say argument 0 is the receiver and the receiver is an object whose
// native side is gone, throws the destroyed-object TypeError and returns
// false (the call must not go on). True otherwise.
bool ExtractArgumentsObjectArgument(ScriptArguments* arguments,
                                    const ScriptInvokerOptions& options);

}  // namespace vornelle

#endif  // BROWSER_API_ONCE_CALLBACK_FUNCTION_H_
