// Reading and writing dictionary objects.
#include "engine/binding/binding_dictionary.h"

namespace engine {

// Does the untyped half of dictionary access: the header's Get() and Set() templates convert
// values, while GetValue() and SetValue() turn the key into a script string and touch the object.
BindingDictionary::BindingDictionary(v8::Isolate* isolate,
                                     v8::Local<v8::Object> object)
    : isolate_(isolate), object_(object) {}

// static
BindingDictionary BindingDictionary::CreateEmpty(v8::Isolate* isolate) {
  return BindingDictionary(isolate, v8::Object::New(isolate));
}

bool BindingDictionary::GetValue(std::string_view key,
                                 v8::Local<v8::Value>* value) const {
  v8::Local<v8::String> name;
  if (!StringToScript(isolate_, key).ToLocal(&name))
    return false;
  v8::TryCatch try_catch(isolate_);
  v8::Local<v8::Context> context = isolate_->GetCurrentContext();
  v8::Local<v8::Value> result;
  // An empty result means the lookup threw; the local TryCatch drops that exception when it goes
  // out of scope.
  if (!object_->Get(context, name).ToLocal(&result) || result->IsUndefined())
    return false;
  *value = result;
  return true;
}

bool BindingDictionary::SetValue(std::string_view key,
                                 v8::Local<v8::Value> value) {
  v8::Local<v8::String> name;
  if (!StringToScript(isolate_, key).ToLocal(&name))
    return false;
  v8::TryCatch try_catch(isolate_);
  // Both a refused definition and a thrown exception end up as false.
  return object_->CreateDataProperty(isolate_->GetCurrentContext(), name, value)
      .FromMaybe(false);
}

}  // namespace engine
