// Reads the members of an options object the way the dialog and launch
// settings converters do: a member counts only when the object has it (own or
// inherited), and a getter or trap that throws reads as absent.
#ifndef VORNELLE_COMMON_RECORD_CONVERTERS_SCRIPT_OBJECT_READER_H_
#define VORNELLE_COMMON_RECORD_CONVERTERS_SCRIPT_OBJECT_READER_H_

#include <string_view>

#include "engine/binding/binding_converter.h"
#include "v8.h"

namespace vornelle {

class ScriptObjectReader {
 public:
  ScriptObjectReader(v8::Isolate* isolate, v8::Local<v8::Object> object);

  // The value when the object has |key| and reading it does not throw.
  bool GetPresent(std::string_view key, v8::Local<v8::Value>* out) const;
  // The value of |key|, undefined when absent or when reading throws.
  v8::Local<v8::Value> GetOrUndefined(std::string_view key) const;

  // |out| unchanged unless the key is present and converts.
  template <typename T>
  bool Read(std::string_view key, T* out) const {
    // Converting an array reads its elements, which may throw too.
    v8::TryCatch try_catch(isolate_);
    v8::Local<v8::Value> value;
    return GetPresent(key, &value) &&
           engine::BindingConverter<T>::FromScript(isolate_, value, out);
  }
  // The truthiness of a present key; |out| unchanged when absent.
  bool ReadTruthiness(std::string_view key, bool* out) const;

  v8::Isolate* isolate() const { return isolate_; }

 private:
  v8::Isolate* isolate_;
  v8::Local<v8::Object> object_;
};

}  // namespace vornelle

#endif  // VORNELLE_COMMON_RECORD_CONVERTERS_SCRIPT_OBJECT_READER_H_
