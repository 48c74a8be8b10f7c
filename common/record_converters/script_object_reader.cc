// Presence-tested reads of options objects.
#include "common/record_converters/script_object_reader.h"

namespace vornelle {

// Looks up members of an options object without letting script exceptions escape. GetPresent does
// the lookup, and GetOrUndefined and ReadTruthiness build on it, differing in what they do when it
// fails.
ScriptObjectReader::ScriptObjectReader(v8::Isolate* isolate,
                                       v8::Local<v8::Object> object)
    : isolate_(isolate), object_(object) {}

bool ScriptObjectReader::GetPresent(std::string_view key,
                                    v8::Local<v8::Value>* out) const {
  v8::Local<v8::Context> context = isolate_->GetCurrentContext();
  v8::TryCatch try_catch(isolate_);
  v8::Local<v8::String> name;
  // The size is passed explicitly because a string_view need not end in a zero.
  if (!v8::String::NewFromUtf8(isolate_, key.data(), v8::NewStringType::kNormal,
                               static_cast<int>(key.size()))
           .ToLocal(&name)) {
    return false;
  }
  // Asking Has first separates a missing member from one set to undefined: for the latter,
  // ReadTruthiness stores false and returns true. A throwing trap counts as absent.
  return object_->Has(context, name).FromMaybe(false) &&
         object_->Get(context, name).ToLocal(out);
}

v8::Local<v8::Value> ScriptObjectReader::GetOrUndefined(
    std::string_view key) const {
  v8::Local<v8::Value> value;
  if (!GetPresent(key, &value))
    return v8::Undefined(isolate_);
  return value;
}

bool ScriptObjectReader::ReadTruthiness(std::string_view key, bool* out) const {
  v8::Local<v8::Value> value;
  if (!GetPresent(key, &value))
    return false;
  *out = value->BooleanValue(isolate_);
  return true;
}

}  // namespace vornelle
