// The shared script value converters of the main process.
#include "browser/api/script_value_converters.h"

#include "common/converters/url_converter.h"
#include "engine/binding/binding_converter.h"

namespace vornelle {

// Converts values between script and native types for the main process. Most functions hand over
// to the engine's binding converters, which pick the conversion from the output's type. The
// dictionary and path functions add their own rules for objects and null. Going back to script,
// paths travel as their text and dictionaries as the objects they hold.
bool ScriptValueToScriptDictionary(v8::Isolate* isolate,
                                   v8::Local<v8::Value> value,
                                   ScriptDictionary* out) {
  if (!value->IsObject())
    return false;
  *out = ScriptDictionary(isolate, value.As<v8::Object>());
  return true;
}

bool ScriptValueToFilePath(v8::Isolate* isolate,
                           v8::Local<v8::Value> value,
                           engine::NativePath* out) {
  // null counts as "no path given", so the call succeeds without writing `out`.
  if (value->IsNull())
    return true;
  // The text goes to a local first, so a failed conversion cannot touch `out`.
  std::string text;
  if (!engine::ConvertFromScript(isolate, value, &text))
    return false;
  *out = engine::NativePath(text);
  return true;
}

bool ScriptValueToWideString(v8::Isolate* isolate,
                             v8::Local<v8::Value> value,
                             std::u16string* out) {
  return engine::ConvertFromScript(isolate, value, out);
}

bool ScriptValueToUrl(v8::Isolate* isolate,
                      v8::Local<v8::Value> value,
                      engine::CanonicalUrl* out) {
  return engine::ConvertFromScript(isolate, value, out);
}

bool ScriptValueToStringList(v8::Isolate* isolate,
                             v8::Local<v8::Value> value,
                             std::vector<std::string>* out) {
  return engine::ConvertFromScript(isolate, value, out);
}

bool ScriptValueToWideStringList(v8::Isolate* isolate,
                                 v8::Local<v8::Value> value,
                                 std::vector<std::u16string>* out) {
  return engine::ConvertFromScript(isolate, value, out);
}

v8::MaybeLocal<v8::Value> FilePathToScriptValue(
    v8::Isolate* isolate,
    const engine::NativePath& path) {
  return engine::ConvertToScript(isolate, path.value());
}

v8::MaybeLocal<v8::Value> ListOfFilePathsToScriptArray(
    v8::Isolate* isolate,
    const std::vector<engine::NativePath>& paths) {
  std::vector<std::string> texts;
  texts.reserve(paths.size());
  for (const engine::NativePath& path : paths)
    texts.push_back(path.value());
  return engine::ConvertToScript(isolate, texts);
}

v8::MaybeLocal<v8::Value> ScriptDictionaryListToScriptArray(
    v8::Isolate* isolate,
    const std::vector<ScriptDictionary>& dictionaries) {
  // Frees the handles made per element on return; only the escaped array outlives the call.
  v8::EscapableHandleScope scope(isolate);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Array> array =
      v8::Array::New(isolate, static_cast<int>(dictionaries.size()));
  for (size_t i = 0; i < dictionaries.size(); ++i) {
    v8::Local<v8::Object> object = dictionaries[i].object();
    // Gives up at the first dictionary without an object or element that cannot be stored, so the
    // caller gets no partly filled array.
    if (object.IsEmpty() ||
        !array->CreateDataProperty(context, static_cast<uint32_t>(i), object)
             .FromMaybe(false)) {
      return {};
    }
  }
  return scope.Escape(array);
}

}  // namespace vornelle
