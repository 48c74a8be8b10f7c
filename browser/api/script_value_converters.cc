// The shared script value converters of the main process.
#include "browser/api/script_value_converters.h"

#include <algorithm>
#include <utility>

#include "common/converters/url_converter.h"
#include "engine/binding/binding_converter.h"

namespace vornelle {

namespace {

// The common road of the list converters: `out` is replaced only when every
// element converted.
template <typename T>
bool ScriptValueToList(v8::Isolate* isolate,
                       v8::Local<v8::Value> value,
                       std::vector<T>* out) {
  if (!value->IsArray())
    return false;
  v8::Local<v8::Array> array = value.As<v8::Array>();
  const uint32_t length = array->Length();
  // A sparse array may claim 2^32 - 1 elements; reading them all would
  // exhaust memory long before it ended.
  if (length > engine::kMaxConvertedArrayLength)
    return false;
  v8::TryCatch try_catch(isolate);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  std::vector<T> result;
  for (uint32_t i = 0; i < length; ++i) {
    v8::Local<v8::Value> element;
    if (!array->Get(context, i).ToLocal(&element))
      return false;
    T item;
    if (!element->IsString() ||
        !engine::ConvertFromScript(isolate, element, &item)) {
      return false;
    }
    if (result.size() == result.capacity())
      result.reserve(std::max<size_t>(2 * result.capacity(), i + 1));
    result.push_back(std::move(item));
  }
  out->swap(result);
  return true;
}

}  // namespace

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
  if (value->IsNull())
    return true;
  if (!value->IsString())
    return false;
  std::string text;
  if (!engine::ConvertFromScript(isolate, value, &text))
    return false;
  *out = engine::NativePath(text);
  return true;
}

bool ScriptValueToWideString(v8::Isolate* isolate,
                             v8::Local<v8::Value> value,
                             std::u16string* out) {
  if (!value->IsString())
    return false;
  std::u16string units;
  if (!engine::ConvertFromScript(isolate, value, &units))
    return false;
  *out = std::move(units);
  return true;
}

bool ScriptValueToUrl(v8::Isolate* isolate,
                      v8::Local<v8::Value> value,
                      engine::CanonicalUrl* out) {
  return engine::ConvertFromScript(isolate, value, out);
}

bool ScriptValueToStringList(v8::Isolate* isolate,
                             v8::Local<v8::Value> value,
                             std::vector<std::string>* out) {
  return ScriptValueToList(isolate, value, out);
}

bool ScriptValueToWideStringList(v8::Isolate* isolate,
                                 v8::Local<v8::Value> value,
                                 std::vector<std::u16string>* out) {
  return ScriptValueToList(isolate, value, out);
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
  v8::EscapableHandleScope scope(isolate);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Array> array =
      v8::Array::New(isolate, static_cast<int>(dictionaries.size()));
  for (size_t i = 0; i < dictionaries.size(); ++i) {
    v8::Local<v8::Object> object = dictionaries[i].object();
    if (object.IsEmpty() ||
        !array->CreateDataProperty(context, static_cast<uint32_t>(i), object)
             .FromMaybe(false)) {
      return {};
    }
  }
  return scope.Escape(array);
}

}  // namespace vornelle
