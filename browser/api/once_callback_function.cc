// One-shot callbacks behind script functions.
#include "browser/api/once_callback_function.h"

#include <atomic>
#include <memory>
#include <utility>

#include "common/native_function.h"
#include "common/script_wrappable_base.h"

namespace vornelle {

namespace {

// Shared by the copies of the function's native callback; lives as long as the
// script function. The flag is exchanged atomically so that the callback runs
// at most once even if the function were entered twice at the same time.
struct OnceCallbackState {
  std::atomic<bool> ran{false};
  ScriptArgumentsOnceCallback callback;
};

}  // namespace

v8::Local<v8::Function> OnceCallbackToScriptFunction(
    v8::Isolate* isolate,
    ScriptArgumentsOnceCallback callback) {
  auto state = std::make_shared<OnceCallbackState>();
  state->callback = std::move(callback);
  // Repeating on the binding side: a second call must be ignored, not refused
  // with the one-time function's TypeError.
  return CreateFunctionFromNativeCallback(
      isolate, [state](ScriptArguments* arguments) {
        if (!ExtractArgumentsObjectArgument(arguments, ScriptInvokerOptions()))
          return;
        if (state->ran.exchange(true))
          return;
        ScriptArgumentsOnceCallback callback = std::move(state->callback);
        if (callback)
          std::move(callback).Run(arguments);
      });
}

bool ExtractArgumentsObjectArgument(ScriptArguments* arguments,
                                    const ScriptInvokerOptions& options) {
  if (!options.holder_is_first)
    return true;
  v8::Local<v8::Value> receiver = arguments->GetThis();
  if (receiver->IsObject() && JsObjectIsDestroyed(receiver.As<v8::Object>())) {
    arguments->ThrowTypeErrorWithMessage(kObjectDestroyedError);
    return false;
  }
  return true;
}

}  // namespace vornelle
