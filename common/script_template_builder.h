// Fills the prototype template of a constructible class.
#ifndef VORNELLE_COMMON_SCRIPT_TEMPLATE_BUILDER_H_
#define VORNELLE_COMMON_SCRIPT_TEMPLATE_BUILDER_H_

#include <string_view>
#include <utility>

#include "common/native_function_template.h"
#include "v8.h"

namespace vornelle {

// Calls chain; Build() hands the template out and empties the builder.
// Constructible classes fill their prototype template with it and then call
// MakeScriptObjectDestroyable(). Stack-only, on the isolate's thread.
class ScriptTemplateBuilder {
 public:
  ScriptTemplateBuilder(v8::Isolate* isolate,
                        v8::Local<v8::ObjectTemplate> object_template);

  // A named value (a function template, usually), no property attributes.
  ScriptTemplateBuilder& SetValue(std::string_view name,
                                  v8::Local<v8::Data> value);
  // A named accessor; `setter` may be empty (read-only).
  ScriptTemplateBuilder& SetAccessorProperty(
      std::string_view name,
      v8::Local<v8::FunctionTemplate> getter,
      v8::Local<v8::FunctionTemplate> setter = {});

  // A method whose receiver comes first, named after `type_name` in receiver
  // errors.
  template <typename F>
  ScriptTemplateBuilder& SetMethod(std::string_view name,
                                   F callback,
                                   const char* type_name = nullptr) {
    ScriptInvokerOptions options;
    options.holder_is_first = true;
    options.holder_type_name = type_name;
    return SetValue(name, CreateScriptFunctionTemplate(
                              isolate_, std::move(callback), options));
  }

  v8::Local<v8::ObjectTemplate> Build();

 private:
  v8::Isolate* isolate_;
  v8::Local<v8::ObjectTemplate> template_;
};

}  // namespace vornelle

#endif  // VORNELLE_COMMON_SCRIPT_TEMPLATE_BUILDER_H_
