// The runtime's prototype-template builder.
#include "common/script_template_builder.h"

#include "engine/base/check.h"
#include "engine/binding/binding_converter.h"

namespace vornelle {

// Each chained setter interns its name and writes straight into the V8 template the caller
// supplied, so an entry takes effect there before Build() is reached. Build() returns that same
// template and ends the chain.
ScriptTemplateBuilder::ScriptTemplateBuilder(
    v8::Isolate* isolate,
    v8::Local<v8::ObjectTemplate> object_template)
    : isolate_(isolate), template_(object_template) {}

ScriptTemplateBuilder& ScriptTemplateBuilder::SetValue(
    std::string_view name,
    v8::Local<v8::Data> value) {
  CHECK(!template_.IsEmpty()) << "the builder has been built";
  template_->Set(engine::InternalizedStringToScript(isolate_, name), value);
  return *this;
}

ScriptTemplateBuilder& ScriptTemplateBuilder::SetAccessorProperty(
    std::string_view name,
    v8::Local<v8::FunctionTemplate> getter,
    v8::Local<v8::FunctionTemplate> setter) {
  CHECK(!template_.IsEmpty()) << "the builder has been built";
  template_->SetAccessorProperty(
      engine::InternalizedStringToScript(isolate_, name), getter, setter);
  return *this;
}

v8::Local<v8::ObjectTemplate> ScriptTemplateBuilder::Build() {
  v8::Local<v8::ObjectTemplate> result = template_;
  // With the handle empty, a later setter call stops at its CHECK instead of changing a template
  // already handed out.
  template_.Clear();
  return result;
}

}  // namespace vornelle
