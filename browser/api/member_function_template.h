// Function templates for the members of the main process's script-facing
// objects: a member function of the class (the call's receiver, unwrapped,
// comes first) or a callable that does not look at the receiver (members bound
// to a process-wide service, free functions).
#ifndef BROWSER_API_MEMBER_FUNCTION_TEMPLATE_H_
#define BROWSER_API_MEMBER_FUNCTION_TEMPLATE_H_

#include <type_traits>
#include <utility>

#include "common/native_function_template.h"
#include "engine/binding/unwrap_binding_object.h"
#include "v8.h"

namespace vornelle {

// The runtime's dispatch (argument errors, the call scope) with the
// receiver rule of kit-wrapped classes: a wrapper of the class whose object
// was deleted throws the destroyed-object TypeError; any other receiver that
// is not a live object of the class, plain objects included, throws the
// wrong-receiver TypeError naming the class.
struct MemberDispatchPolicy : ScriptDispatchPolicy {
  template <typename T>
  static bool GetReceiver(Cursor& arguments,
                          const ScriptInvokerOptions& options,
                          T* out) {
    if constexpr (std::is_pointer_v<T> &&
                  std::is_base_of_v<engine::BindingWrappable,
                                    std::remove_pointer_t<T>>) {
      using Class = std::remove_pointer_t<T>;
      v8::Local<v8::Value> receiver = arguments.GetThis();
      if (!engine::IsBindingWrapperOfType(receiver, &Class::kBindingTypeInfo))
        return false;
      if (engine::UnwrapBindingObject(arguments.isolate(), receiver, out))
        return true;
      arguments.ThrowTypeErrorWithMessage(kObjectDestroyedError);
      return false;
    } else {
      return ScriptDispatchPolicy::GetReceiver(arguments, options, out);
    }
  }
};

// Arguments are read left to right, one per parameter (the receiver, a
// ScriptArguments* or a v8::Isolate* parameter takes none); extra script
// arguments are ignored. A missing or unconvertible argument throws the
// binding's TypeError for its index and the member does not run. A
// std::optional parameter never fails: missing or unconvertible reads as
// absent. `type_name` names the class in wrong-receiver errors.
template <typename F>
v8::Local<v8::FunctionTemplate> CreateMemberFunctionTemplate(
    v8::Isolate* isolate,
    F callback,
    const char* type_name) {
  ScriptInvokerOptions options;
  options.holder_is_first = std::is_member_function_pointer_v<F>;
  options.holder_type_name = type_name;
  return engine::CreateBindingFunctionTemplateWithPolicy<MemberDispatchPolicy>(
      isolate, engine::internal::ToBindingFunction(std::move(callback)),
      options);
}

}  // namespace vornelle

#endif  // BROWSER_API_MEMBER_FUNCTION_TEMPLATE_H_
