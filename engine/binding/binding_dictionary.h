// A script object read and written as a dictionary of converted values.
#ifndef ENGINE_BINDING_BINDING_DICTIONARY_H_
#define ENGINE_BINDING_BINDING_DICTIONARY_H_

#include <string_view>

#include "engine/binding/binding_converter.h"
#include "v8.h"

namespace engine {

// A thin view: copies share the object. Used on the isolate's thread inside a
// handle scope. Reading never throws into script: a key whose getter throws
// reads as absent.
class BindingDictionary {
 public:
  BindingDictionary(v8::Isolate* isolate, v8::Local<v8::Object> object);
  // A new plain object in the isolate's current context.
  static BindingDictionary CreateEmpty(v8::Isolate* isolate);

  // False when the key is absent (or undefined), its getter throws, or the
  // value does not convert; `out` is then unchanged.
  template <typename T>
  bool Get(std::string_view key, T* out) const {
    v8::Local<v8::Value> value;
    return GetValue(key, &value) &&
           BindingConverter<T>::FromScript(isolate_, value, out);
  }

  // Defines an own data property (no setter of the prototype chain runs). False
  // when the value cannot be made or defined.
  template <typename T>
  bool Set(std::string_view key, const T& value) {
    v8::Local<v8::Value> script_value;
    return BindingConverter<T>::ToScript(isolate_, value)
               .ToLocal(&script_value) &&
           SetValue(key, script_value);
  }

  v8::Local<v8::Object> GetHandle() const { return object_; }
  v8::Isolate* isolate() const { return isolate_; }

 private:
  bool GetValue(std::string_view key, v8::Local<v8::Value>* value) const;
  bool SetValue(std::string_view key, v8::Local<v8::Value> value);

  v8::Isolate* isolate_;
  v8::Local<v8::Object> object_;
};

template <>
struct BindingConverter<BindingDictionary> {
  static bool FromScript(v8::Isolate* isolate,
                         v8::Local<v8::Value> value,
                         BindingDictionary* out) {
    if (!value->IsObject())
      return false;
    *out = BindingDictionary(isolate, value.As<v8::Object>());
    return true;
  }
  static v8::MaybeLocal<v8::Value> ToScript(v8::Isolate* isolate,
                                            const BindingDictionary& value) {
    return value.GetHandle();
  }
};

}  // namespace engine

#endif  // ENGINE_BINDING_BINDING_DICTIONARY_H_
