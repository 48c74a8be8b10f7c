// testAutofillField(element) for tests.
#include "engine/content/renderer/autofill_field_test_binding.h"

#include <string>
#include <tuple>

#include "engine/base/utf_string_conversions.h"
#include "engine/content/renderer/dom_node.h"
#include "engine/content/renderer/dom_script_context.h"
#include "engine/content/renderer/dom_text_field.h"

namespace engine {
namespace {

// Gives script a global function, testAutofillField, that reports a text field's autofill data.
// InstallAutofillFieldTestBinding puts FieldState on a context's global object; a call from script
// then unwraps the argument to a DomNode, finds its DomTextField and copies two values into a new
// plain object. A missing or non-element argument throws a TypeError, and an element that is no
// text field gives null.
v8::Local<v8::String> Text(v8::Isolate* isolate, const std::string& text) {
  return v8::String::NewFromUtf8(isolate, text.data(),
                                 v8::NewStringType::kNormal,
                                 static_cast<int>(text.size()))
      .ToLocalChecked();
}

void FieldState(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  DomNode* node =
      info.Length() > 0 ? DomScriptContext::Unwrap(info[0]) : nullptr;
  if (!node || !node->IsElement()) {
    isolate->ThrowException(v8::Exception::TypeError(
        Text(isolate, "testAutofillField needs an element.")));
    return;
  }
  DomTextField* field = DomTextField::From(node->AsElement());
  if (!field) {
    info.GetReturnValue().SetNull();
    return;
  }
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Object> result = v8::Object::New(isolate);
  // Nothing from Set means that a V8 exception is pending, so the callback returns without a
  // result and lets it reach the script.
  if (result
          ->Set(context, Text(isolate, "suggestedValue"),
                Text(isolate, UTF16ToUTF8(field->suggested_value())))
          .IsNothing() ||
      result
          ->Set(context, Text(isolate, "autofillState"),
                v8::Integer::New(isolate,
                                 static_cast<int>(field->autofill_state())))
          .IsNothing()) {
    return;
  }
  info.GetReturnValue().Set(result);
}

}  // namespace

void InstallAutofillFieldTestBinding(v8::Local<v8::Context> context) {
  v8::Isolate* isolate = context->GetIsolate();
  // Frees the local handles made below on return; the global object keeps the function alive.
  v8::HandleScope scope(isolate);
  v8::Local<v8::Function> function;
  if (!v8::Function::New(context, &FieldState).ToLocal(&function))
    return;
  std::ignore = context->Global()->Set(
      context, Text(isolate, "testAutofillField"), function);
}

}  // namespace engine
