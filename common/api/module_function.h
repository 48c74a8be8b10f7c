// Setting the functions of a built-in module on its exports object.
#ifndef COMMON_API_MODULE_FUNCTION_H_
#define COMMON_API_MODULE_FUNCTION_H_

#include <string_view>
#include <utility>

#include "common/native_function_template.h"
#include "engine/base/check.h"
#include "engine/binding/binding_converter.h"
#include "v8.h"

namespace vornelle {

// Sets `callback` (a function pointer or lambda; its parameters are read from
// the call's arguments by the runtime's dispatcher, which throws the argument
// TypeError for the first that fails) as an ordinary data property `name` of
// `target`. The receiver of a call is ignored. Failing to make or set the
// function is fatal: a module without its members cannot work.
template <typename F>
void SetModuleFunction(v8::Local<v8::Context> context,
                       v8::Local<v8::Object> target,
                       std::string_view name,
                       F callback) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::Local<v8::Function> function;
  v8::Local<v8::String> key;
  CHECK(CreateScriptFunctionTemplate(isolate, std::move(callback))
            ->GetFunction(context)
            .ToLocal(&function));
  CHECK(engine::StringToScript(isolate, name).ToLocal(&key));
  function->SetName(key);
  CHECK(target->Set(context, key, function).FromMaybe(false))
      << "cannot set " << name;
}

}  // namespace vornelle

#endif  // COMMON_API_MODULE_FUNCTION_H_
