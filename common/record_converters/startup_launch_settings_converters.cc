// Start-up launch settings converters.
#include "common/record_converters/startup_launch_settings_converters.h"

#include <utility>

#include "common/record_converters/record_converter_keys.h"
#include "common/record_converters/script_object_reader.h"
#include "engine/base/check.h"
#include "engine/binding/binding_dictionary.h"

namespace vornelle {

namespace {

// Carries start-up launch settings between script values and the native structs. Reading walks one
// object key by key and passes its args to the list reader, which replaces the old list whole or
// not at all. Writing builds a new dictionary with one nested dictionary per launch item. The two
// shapes differ: path, args, name and enabled are read from the top level but written only inside
// launch items.
v8::Local<v8::Array> WideStringsToScriptArray(
    v8::Isolate* isolate,
    const std::vector<std::u16string>& strings) {
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Array> array =
      v8::Array::New(isolate, static_cast<int>(strings.size()));
  for (size_t i = 0; i < strings.size(); ++i) {
    v8::Local<v8::Value> text;
    CHECK(
        engine::BindingConverter<std::u16string>::ToScript(isolate, strings[i])
            .ToLocal(&text));
    // Set() gives a Maybe<bool>: FromJust() ends the process on an empty one, and the CHECK covers
    // a plain false.
    CHECK(array->Set(context, static_cast<uint32_t>(i), text).FromJust());
  }
  return array;
}

}  // namespace

bool ScriptValueToStartupLaunchSettings(v8::Isolate* isolate,
                                        v8::Local<v8::Value> value,
                                        StartupLaunchSettings* out) {
  // As() converts nothing, so primitives must be turned away before the cast; 'x' and null both
  // stop here with |out| untouched.
  if (!value->IsObject())
    return false;
  ScriptObjectReader reader(isolate, value.As<v8::Object>());
  // A present key counts by truthiness, so 1 and 'yes' give true while 0 and a present undefined
  // give false.
  reader.ReadTruthiness(keys::kOpenAtLogin, &out->open_at_login);
  reader.ReadTruthiness(keys::kOpenAsHidden, &out->open_as_hidden);
  reader.Read(keys::kPath, &out->path);
  v8::Local<v8::Value> args;
  // The result is dropped on purpose: a bad list such as ['s', 1] keeps the old args, and the keys
  // after it are still read.
  if (reader.GetPresent(keys::kArgs, &args))
    ScriptValueToWideStringList(isolate, args, &out->args);
  reader.Read(keys::kName, &out->name);
  reader.ReadTruthiness(keys::kEnabled, &out->enabled);
  return true;
}

v8::Local<v8::Value> StartupLaunchSettingsToScriptValue(
    v8::Isolate* isolate,
    const StartupLaunchSettings& settings) {
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  auto dictionary = engine::BindingDictionary::CreateEmpty(isolate);
  v8::Local<v8::Array> items =
      v8::Array::New(isolate, static_cast<int>(settings.launch_items.size()));
  for (size_t i = 0; i < settings.launch_items.size(); ++i) {
    CHECK(items
              ->Set(context, static_cast<uint32_t>(i),
                    StartupLaunchEntryToScriptValue(isolate,
                                                    settings.launch_items[i]))
              .FromJust());
  }
  // Script sees the keys in the order they are set, so moving these calls changes the
  // JSON.stringify text.
  dictionary.Set(keys::kLaunchItems, items);
  dictionary.Set(keys::kExecutableWillLaunchAtLogin,
                 settings.executable_will_launch_at_login);
  dictionary.Set(keys::kOpenAtLogin, settings.open_at_login);
  dictionary.Set(keys::kOpenAsHidden, settings.open_as_hidden);
  dictionary.Set(keys::kRestoreState, settings.restore_state);
  dictionary.Set(keys::kWasOpenedAtLogin, settings.was_opened_at_login);
  dictionary.Set(keys::kWasOpenedAsHidden, settings.was_opened_as_hidden);
  return dictionary.GetHandle();
}

v8::Local<v8::Value> StartupLaunchEntryToScriptValue(
    v8::Isolate* isolate,
    const StartupLaunchEntry& entry) {
  auto dictionary = engine::BindingDictionary::CreateEmpty(isolate);
  dictionary.Set(keys::kName, entry.name);
  dictionary.Set(keys::kPath, entry.path);
  dictionary.Set(keys::kArgs, WideStringsToScriptArray(isolate, entry.args));
  dictionary.Set(keys::kScope, entry.scope);
  dictionary.Set(keys::kEnabled, entry.enabled);
  return dictionary.GetHandle();
}

bool ScriptValueToWideStringList(v8::Isolate* isolate,
                                 v8::Local<v8::Value> value,
                                 std::vector<std::u16string>* out) {
  // v8 answers false here for a Proxy around an array, so its traps never run.
  if (!value->IsArray())
    return false;
  v8::Local<v8::Array> array = value.As<v8::Array>();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  // An element getter may throw; the exception is caught here and does not reach the calling
  // script.
  v8::TryCatch try_catch(isolate);
  // Collected aside so that a failure at a later element leaves |out| whole.
  std::vector<std::u16string> strings;
  // The length is read again on each pass because Get() can run script that resizes the array.
  for (uint32_t i = 0; i < array->Length(); ++i) {
    v8::Local<v8::Value> element;
    std::u16string text;
    if (!array->Get(context, i).ToLocal(&element) ||
        !engine::BindingConverter<std::u16string>::FromScript(isolate, element,
                                                              &text)) {
      return false;
    }
    strings.push_back(std::move(text));
  }
  *out = std::move(strings);
  return true;
}

}  // namespace vornelle
