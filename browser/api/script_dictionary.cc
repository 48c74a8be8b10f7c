// Typed reads of one property of an options dictionary.
#include "browser/api/script_dictionary.h"

#include "browser/api/script_value_converters.h"
#include "engine/binding/binding_converter.h"

namespace vornelle {

namespace {

// The property's value when the object has the key; false when it has not,
// when the dictionary holds no object, or when the test or the read throws
// (the exception is dropped: getters never throw into script).
bool ReadProperty(const ScriptDictionary& dictionary,
                  std::string_view key,
                  v8::Local<v8::Value>* value) {
  v8::Isolate* isolate = dictionary.isolate();
  v8::Local<v8::Object> object = dictionary.object();
  // Must come before the calls below, as using an empty handle as an object would crash.
  if (object.IsEmpty())
    return false;
  // Has() and Get() can run script, through a getter or a proxy trap. The catcher has to be in
  // place before them; nothing rethrows, so an exception ends with this scope.
  v8::TryCatch try_catch(isolate);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  // A plain (not internalised) string per call: keys come from many callers
  // and most are read once.
  v8::Local<v8::String> name;
  // The length is passed explicitly because a string_view need not end in a null character.
  if (!v8::String::NewFromUtf8(isolate, key.data(), v8::NewStringType::kNormal,
                               static_cast<int>(key.size()))
           .ToLocal(&name)) {
    return false;
  }
  // Asking for the key first tells an absent key from one that holds undefined, which Get() alone
  // would report alike. A presence test that throws counts as absent.
  if (!object->Has(context, name).FromMaybe(false))
    return false;
  return object->Get(context, name).ToLocal(value);
}

// `convert` takes the isolate, the value and `out`, and its result becomes the getter's result. It
// runs only after a successful read, so it is not handed an empty handle.
template <typename T, typename Convert>
bool GetConverted(const ScriptDictionary& dictionary,
                  std::string_view key,
                  T* out,
                  Convert convert) {
  v8::Local<v8::Value> value;
  return ReadProperty(dictionary, key, &value) &&
         convert(dictionary.isolate(), value, out);
}

}  // namespace

bool ScriptDictionaryGetInt(const ScriptDictionary& dictionary,
                            std::string_view key,
                            int32_t* out) {
  return GetConverted(dictionary, key, out,
                      &engine::ConvertFromScript<int32_t>);
}

bool ScriptDictionaryGetBool(const ScriptDictionary& dictionary,
                             std::string_view key,
                             bool* out) {
  // Does not go through GetConverted(), because truthiness has no failing case: once the key is
  // present the getter succeeds. The number 0 reads as false, and the string "false" reads as true
  // because it is not empty.
  v8::Local<v8::Value> value;
  if (!ReadProperty(dictionary, key, &value))
    return false;
  *out = value->BooleanValue(dictionary.isolate());
  return true;
}

bool ScriptDictionaryGetString(const ScriptDictionary& dictionary,
                               std::string_view key,
                               std::string* out) {
  return GetConverted(dictionary, key, out,
                      &engine::ConvertFromScript<std::string>);
}

bool ScriptDictionaryGetWideString(const ScriptDictionary& dictionary,
                                   std::string_view key,
                                   std::u16string* out) {
  return GetConverted(dictionary, key, out, &ScriptValueToWideString);
}

bool ScriptDictionaryGetFilePath(const ScriptDictionary& dictionary,
                                 std::string_view key,
                                 engine::NativePath* out) {
  return GetConverted(dictionary, key, out, &ScriptValueToFilePath);
}

bool ScriptDictionaryGetUrl(const ScriptDictionary& dictionary,
                            std::string_view key,
                            engine::CanonicalUrl* out) {
  return GetConverted(dictionary, key, out, &ScriptValueToUrl);
}

bool ScriptDictionaryGetStringList(const ScriptDictionary& dictionary,
                                   std::string_view key,
                                   std::vector<std::string>* out) {
  return GetConverted(dictionary, key, out, &ScriptValueToStringList);
}

// On success `out` becomes a view on the nested object, not a copy of its properties, so later
// changes to that object show through it.
bool ScriptDictionaryGetDictionary(const ScriptDictionary& dictionary,
                                   std::string_view key,
                                   ScriptDictionary* out) {
  return GetConverted(dictionary, key, out, &ScriptValueToScriptDictionary);
}

// With no converter in between, any present value succeeds, undefined and null included. The
// handle belongs to the caller's handle scope, since no scope is opened on the way.
bool ScriptDictionaryGetValue(const ScriptDictionary& dictionary,
                              std::string_view key,
                              v8::Local<v8::Value>* out) {
  return ReadProperty(dictionary, key, out);
}

}  // namespace vornelle
