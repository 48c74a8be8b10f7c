// The kit's object-template builder.
#include "engine/binding/binding_template_builder.h"

#include "engine/binding/unwrap_binding_object.h"

namespace engine {

// Collects members on a v8::ObjectTemplate held in a persistent handle, then hands that template
// out once. Both constructors end in the three-argument one, which sets the internal field count,
// and the public setters reach the template through SetData or SetAccessor. Build() empties the
// handle, so members must be added before it; a setter called later fails its CHECK.
BindingTemplateBuilder::BindingTemplateBuilder(v8::Isolate* isolate,
                                               const char* type_name)
    : BindingTemplateBuilder(isolate,
                             type_name,
                             v8::ObjectTemplate::New(isolate)) {}

// The type name is kept as a bare pointer, so the string must outlive the builder.
BindingTemplateBuilder::BindingTemplateBuilder(
    v8::Isolate* isolate,
    const char* type_name,
    v8::Local<v8::ObjectTemplate> object_template)
    : isolate_(isolate),
      type_name_(type_name),
      template_(isolate, object_template) {
  object_template->SetInternalFieldCount(kBindingInternalFieldCount);
}

BindingTemplateBuilder::BindingTemplateBuilder(
    BindingTemplateBuilder&&) noexcept = default;
BindingTemplateBuilder& BindingTemplateBuilder::operator=(
    BindingTemplateBuilder&&) noexcept = default;
BindingTemplateBuilder::~BindingTemplateBuilder() = default;

v8::Local<v8::ObjectTemplate> BindingTemplateBuilder::Build() {
  v8::Local<v8::ObjectTemplate> result = template_.Get(isolate_);
  // The local handle taken above keeps the template alive for the caller after this reset. A
  // second Build() finds the global empty and returns an empty handle.
  template_.Reset();
  return result;
}

BindingInvokerOptions BindingTemplateBuilder::ReceiverOptions(
    bool is_property_accessor) const {
  BindingInvokerOptions options;
  options.holder_is_first = true;
  options.holder_type_name = type_name_;
  options.is_property_accessor = is_property_accessor;
  return options;
}

BindingTemplateBuilder& BindingTemplateBuilder::SetData(
    std::string_view name,
    v8::Local<v8::Data> value) {
  CHECK(!template_.IsEmpty()) << "the builder has been built";
  template_.Get(isolate_)->Set(InternalizedStringToScript(isolate_, name),
                               value);
  return *this;
}

BindingTemplateBuilder& BindingTemplateBuilder::SetAccessor(
    std::string_view name,
    v8::Local<v8::FunctionTemplate> getter,
    v8::Local<v8::FunctionTemplate> setter) {
  CHECK(!template_.IsEmpty()) << "the builder has been built";
  template_.Get(isolate_)->SetAccessorProperty(
      InternalizedStringToScript(isolate_, name), getter, setter);
  return *this;
}

}  // namespace engine
