/*
 * Converts text between UTF-8 and script strings and throws TypeErrors, whose messages pass
 * through ScriptString too.
 */
#include "renderer/script_text.h"

#include "engine/binding/binding_converter.h"

namespace vornelle {

v8::Local<v8::String> ScriptString(v8::Isolate* isolate,
                                   std::string_view text) {
  return engine::StringToScript(isolate, text)
      .FromMaybe(v8::String::Empty(isolate));
}

std::string ToUtf8(v8::Isolate* isolate, v8::Local<v8::Value> value) {
  v8::String::Utf8Value text(isolate, value);
  // The pointer is null when the conversion failed. Passing the length keeps text after an
  // embedded NUL.
  return *text ? std::string(*text, static_cast<size_t>(text.length()))
               : std::string();
}

void ThrowTypeError(v8::Isolate* isolate, std::string_view message) {
  isolate->ThrowException(
      v8::Exception::TypeError(ScriptString(isolate, message)));
}

}  // namespace vornelle
