// Fills the object template of a kit-wrapped class with methods, properties and
// values.
#ifndef ENGINE_BINDING_BINDING_TEMPLATE_BUILDER_H_
#define ENGINE_BINDING_BINDING_TEMPLATE_BUILDER_H_

#include <string_view>
#include <utility>

#include "engine/binding/binding_converter.h"
#include "engine/binding/binding_function_template.h"
#include "v8.h"

namespace engine {

// Methods and accessors take the receiver first: a member function of the
// class, or a callable whose first parameter is the class pointer (or
// v8::Local<v8::Object> for the raw holder). A call with a receiver that is not
// a live wrapper of the class throws the wrong-receiver TypeError and runs
// nothing. Calls chain; Build() hands the template out.
class BindingTemplateBuilder {
 public:
  // A fresh object template with the kit's two internal fields.
  BindingTemplateBuilder(v8::Isolate* isolate, const char* type_name);
  // Builds on `object_template` (for example a constructor's instance
  // template), giving it the kit's internal fields.
  BindingTemplateBuilder(v8::Isolate* isolate,
                         const char* type_name,
                         v8::Local<v8::ObjectTemplate> object_template);
  BindingTemplateBuilder(BindingTemplateBuilder&&) noexcept;
  BindingTemplateBuilder& operator=(BindingTemplateBuilder&&) noexcept;
  ~BindingTemplateBuilder();

  template <typename F>
  BindingTemplateBuilder& SetMethod(std::string_view name, F callback) {
    return SetValue(name,
                    CreateBindingFunctionTemplate(isolate_, std::move(callback),
                                                  ReceiverOptions(false)));
  }

  // A read-only accessor property.
  template <typename G>
  BindingTemplateBuilder& SetProperty(std::string_view name, G getter) {
    return SetAccessor(name,
                       CreateBindingFunctionTemplate(
                           isolate_, std::move(getter), ReceiverOptions(true)),
                       v8::Local<v8::FunctionTemplate>());
  }

  template <typename G, typename S>
  BindingTemplateBuilder& SetProperty(std::string_view name,
                                      G getter,
                                      S setter) {
    return SetAccessor(name,
                       CreateBindingFunctionTemplate(
                           isolate_, std::move(getter), ReceiverOptions(true)),
                       CreateBindingFunctionTemplate(
                           isolate_, std::move(setter), ReceiverOptions(true)));
  }

  template <typename T>
  BindingTemplateBuilder& SetValue(std::string_view name, const T& value) {
    v8::Local<v8::Value> script_value;
    CHECK(ConvertToScript(isolate_, value).ToLocal(&script_value));
    return SetData(name, script_value);
  }
  BindingTemplateBuilder& SetValue(
      std::string_view name,
      v8::Local<v8::FunctionTemplate> function_template) {
    return SetData(name, function_template);
  }

  v8::Isolate* isolate() const { return isolate_; }

  // Returns the template and empties the builder.
  v8::Local<v8::ObjectTemplate> Build();

 private:
  BindingInvokerOptions ReceiverOptions(bool is_property_accessor) const;
  BindingTemplateBuilder& SetData(std::string_view name,
                                  v8::Local<v8::Data> value);
  BindingTemplateBuilder& SetAccessor(std::string_view name,
                                      v8::Local<v8::FunctionTemplate> getter,
                                      v8::Local<v8::FunctionTemplate> setter);

  v8::Isolate* isolate_;
  const char* type_name_;
  // Persistent so that the builder may be returned from functions and kept
  // across scopes.
  v8::Global<v8::ObjectTemplate> template_;
};

}  // namespace engine

#endif  // ENGINE_BINDING_BINDING_TEMPLATE_BUILDER_H_
