// The runtime's native functions: function templates whose calls read their
// receiver and arguments through ScriptArguments and run inside a process-aware
// microtasks scope.
#ifndef VORNELLE_COMMON_NATIVE_FUNCTION_TEMPLATE_H_
#define VORNELLE_COMMON_NATIVE_FUNCTION_TEMPLATE_H_

#include <optional>
#include <type_traits>
#include <utility>

#include "common/process_aware_microtasks_scope.h"
#include "common/script_arguments.h"
#include "common/script_wrappable_base.h"
#include "engine/binding/binding_function_template.h"
#include "v8.h"

namespace vornelle {

// Every callback holder of the runtime is the kit's (weak External,
// isolate-dispose observer).
using NativeCallbackHolderBase = engine::BindingCallbackHolderBase;

// How the runtime's dispatchers read a call (see
// engine::BindingKitDispatchPolicy).
// clang-format off
//  - The receiver of a holder-first callback: a receiver for which
//    JsObjectIsDestroyed() is true throws the destroyed-object TypeError;
//    otherwise it must be a live object of the callback's class: a runtime
//    wrapper (brand-checked, then dynamic_cast) or a kit wrapper of the class
//    (matched by type information). Anything else is the wrong receiver.
//  - The call runs inside a ProcessAwareMicrotasksScope on the receiver's
//    creation context (main-process checkpoint skipped; microtasks run when
//    the outermost scope closes).
// clang-format on
struct ScriptDispatchPolicy {
  using Cursor = ScriptArguments;

  template <typename T>
  static bool GetReceiver(Cursor& arguments,
                          const ScriptInvokerOptions& options,
                          T* out) {
    v8::Local<v8::Value> receiver = arguments.GetThis();
    if (receiver->IsObject() &&
        JsObjectIsDestroyed(receiver.As<v8::Object>())) {
      arguments.ThrowTypeErrorWithMessage(kObjectDestroyedError);
      return false;
    }
    if constexpr (std::is_same_v<T, v8::Local<v8::Object>>) {
      *out = arguments.GetHolder();
      return true;
    } else if constexpr (std::is_pointer_v<T> &&
                         std::is_base_of_v<ScriptWrappableBase,
                                           std::remove_pointer_t<T>>) {
      T object =
          ScriptWrappableBase::FromScriptObjectAs<std::remove_pointer_t<T>>(
              receiver);
      if (!object)
        return false;
      *out = object;
      return true;
    } else if constexpr (std::is_pointer_v<T> &&
                         std::is_base_of_v<engine::BindingWrappable,
                                           std::remove_pointer_t<T>>) {
      return engine::UnwrapBindingObject(arguments.isolate(), receiver, out);
    } else {
      return false;  // Not a receiver type: the callback is declared wrongly.
    }
  }

  static void ThrowConversionError(Cursor& arguments,
                                   const ScriptInvokerOptions& options,
                                   int index) {
    if (!arguments.has_thrown())
      ThrowArgumentConversionError(arguments, options, index);
  }

  class CallScope {
   public:
    explicit CallScope(Cursor& arguments);

   private:
    std::optional<ProcessAwareMicrotasksScope> scope_;
  };
};

// A function template for `callback` (a member function of a runtime or kit
// class, whose receiver then comes first, a function pointer or a lambda)
// dispatched by the runtime.
template <typename F>
v8::Local<v8::FunctionTemplate> CreateScriptFunctionTemplate(
    v8::Isolate* isolate,
    F callback,
    ScriptInvokerOptions options = {}) {
  if constexpr (std::is_member_function_pointer_v<F>)
    options.holder_is_first = true;
  return engine::CreateBindingFunctionTemplateWithPolicy<ScriptDispatchPolicy>(
      isolate, engine::internal::ToBindingFunction(std::move(callback)),
      options);
}

}  // namespace vornelle

#endif  // VORNELLE_COMMON_NATIVE_FUNCTION_TEMPLATE_H_
