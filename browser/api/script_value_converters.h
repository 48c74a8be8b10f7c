// Conversions between script values and the native values that the main
// process's script-facing objects share: dictionaries, file paths, wide
// strings and string lists, and native paths and lists back to script.
#ifndef BROWSER_API_SCRIPT_VALUE_CONVERTERS_H_
#define BROWSER_API_SCRIPT_VALUE_CONVERTERS_H_

#include <string>
#include <vector>

#include "browser/api/script_dictionary.h"
#include "engine/base/native_path.h"
#include "engine/binding/binding_converter.h"
#include "engine/content/common/canonical_url.h"
#include "v8.h"

namespace vornelle {

// Script to native: each returns whether the value converted and leaves `out`
// as it was when it did not. None throws into script; the caller decides
// whether a failure is an argument error or an ignored option.

// Objects only (arrays and functions are objects).
bool ScriptValueToScriptDictionary(v8::Isolate* isolate,
                                   v8::Local<v8::Value> value,
                                   ScriptDictionary* out);

// null succeeds and leaves `out` as it was (a path set before is kept); the
// empty string gives the empty path; any other string gives a path of exactly
// its text (UTF-8 bytes on Linux; separators and letter case unchanged).
// Everything else, undefined included, fails.
bool ScriptValueToFilePath(v8::Isolate* isolate,
                           v8::Local<v8::Value> value,
                           engine::NativePath* out);

// Strings only (no coercion of numbers or objects); `out` gets the string's
// UTF-16 units.
bool ScriptValueToWideString(v8::Isolate* isolate,
                             v8::Local<v8::Value> value,
                             std::u16string* out);

// Strings only; the text is parsed and replaces `out` even when it is no
// valid URL (the URL's validity flag says so).
bool ScriptValueToUrl(v8::Isolate* isolate,
                      v8::Local<v8::Value> value,
                      engine::CanonicalUrl* out);

// Arrays whose every element is a string; the array's length is read once. An
// element getter that throws fails the conversion (its exception is dropped).
// An empty array gives an empty list.
bool ScriptValueToStringList(v8::Isolate* isolate,
                             v8::Local<v8::Value> value,
                             std::vector<std::string>* out);
bool ScriptValueToWideStringList(v8::Isolate* isolate,
                                 v8::Local<v8::Value> value,
                                 std::vector<std::u16string>* out);

// Native to script: each returns an empty handle when the value cannot be
// made; a bound member then returns undefined.

v8::MaybeLocal<v8::Value> FilePathToScriptValue(v8::Isolate* isolate,
                                                const engine::NativePath& path);
// An array of strings, in order.
v8::MaybeLocal<v8::Value> ListOfFilePathsToScriptArray(
    v8::Isolate* isolate,
    const std::vector<engine::NativePath>& paths);
// An array of the dictionaries' objects, in order; empty when any dictionary
// holds no object.
v8::MaybeLocal<v8::Value> ScriptDictionaryListToScriptArray(
    v8::Isolate* isolate,
    const std::vector<ScriptDictionary>& dictionaries);

}  // namespace vornelle

namespace engine {

// Paths and dictionaries as parameters and results of bound members, with the
// converters above.
template <>
struct BindingConverter<NativePath> {
  static bool FromScript(v8::Isolate* isolate,
                         v8::Local<v8::Value> value,
                         NativePath* out) {
    return vornelle::ScriptValueToFilePath(isolate, value, out);
  }
  static v8::MaybeLocal<v8::Value> ToScript(v8::Isolate* isolate,
                                            const NativePath& value) {
    return vornelle::FilePathToScriptValue(isolate, value);
  }
};

template <>
struct BindingConverter<vornelle::ScriptDictionary> {
  static bool FromScript(v8::Isolate* isolate,
                         v8::Local<v8::Value> value,
                         vornelle::ScriptDictionary* out) {
    return vornelle::ScriptValueToScriptDictionary(isolate, value, out);
  }
  static v8::MaybeLocal<v8::Value> ToScript(
      v8::Isolate* isolate,
      const vornelle::ScriptDictionary& value) {
    if (value.object().IsEmpty())
      return {};
    return value.object();
  }
};

}  // namespace engine

#endif  // BROWSER_API_SCRIPT_VALUE_CONVERTERS_H_
