// One script object read as an options dictionary, and the typed getters that
// read one property of it.
#ifndef BROWSER_API_SCRIPT_DICTIONARY_H_
#define BROWSER_API_SCRIPT_DICTIONARY_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/native_path.h"
#include "engine/content/common/canonical_url.h"
#include "v8.h"

namespace vornelle {

// A view on a script object: copies share the object, which stays reachable
// only through the caller's handle scope. A dictionary made from an isolate
// alone holds no object, and every getter on it fails. The isolate's thread.
class ScriptDictionary {
 public:
  explicit ScriptDictionary(v8::Isolate* isolate) : isolate_(isolate) {}
  ScriptDictionary(v8::Isolate* isolate, v8::Local<v8::Object> object)
      : isolate_(isolate), object_(object) {}

  v8::Isolate* isolate() const { return isolate_; }
  v8::Local<v8::Object> object() const { return object_; }

 private:
  v8::Isolate* isolate_;
  v8::Local<v8::Object> object_;
};

// Each getter reads `key` of the dictionary's object into `out` with the
// converter of its type and returns whether that worked. A key counts as
// present when the object has it, own or inherited ("in"); an absent key, a
// presence test or a read that throws, or a value that does not convert fails
// and leaves `out` untouched. None of them throws into script.
//
// So a key holding undefined fails for every type whose converter refuses
// undefined, the boolean getter reads it as false (truthiness), the raw getter
// yields it, and a path key holding null succeeds with `out` unchanged.
bool ScriptDictionaryGetInt(const ScriptDictionary& dictionary,
                            std::string_view key,
                            int32_t* out);
bool ScriptDictionaryGetBool(const ScriptDictionary& dictionary,
                             std::string_view key,
                             bool* out);
bool ScriptDictionaryGetString(const ScriptDictionary& dictionary,
                               std::string_view key,
                               std::string* out);
bool ScriptDictionaryGetWideString(const ScriptDictionary& dictionary,
                                   std::string_view key,
                                   std::u16string* out);
bool ScriptDictionaryGetFilePath(const ScriptDictionary& dictionary,
                                 std::string_view key,
                                 engine::NativePath* out);
bool ScriptDictionaryGetUrl(const ScriptDictionary& dictionary,
                            std::string_view key,
                            engine::CanonicalUrl* out);
bool ScriptDictionaryGetStringList(const ScriptDictionary& dictionary,
                                   std::string_view key,
                                   std::vector<std::string>* out);
bool ScriptDictionaryGetDictionary(const ScriptDictionary& dictionary,
                                   std::string_view key,
                                   ScriptDictionary* out);
bool ScriptDictionaryGetValue(const ScriptDictionary& dictionary,
                              std::string_view key,
                              v8::Local<v8::Value>* out);

}  // namespace vornelle

#endif  // BROWSER_API_SCRIPT_DICTIONARY_H_
