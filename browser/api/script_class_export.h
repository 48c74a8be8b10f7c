// Exports a script class of the main process (Window, View, Menu, ...) from
// its native module: the object template of its instances is made once per
// isolate and the class's constructor becomes `name` on the exports.
#ifndef BROWSER_API_SCRIPT_CLASS_EXPORT_H_
#define BROWSER_API_SCRIPT_CLASS_EXPORT_H_

#include <vector>

#include "common/api/module_function.h"
#include "common/event_emitter.h"
#include "common/script_arguments.h"
#include "engine/base/check.h"
#include "engine/binding/binding_converter.h"
#include "engine/binding/binding_per_isolate_data.h"
#include "v8.h"

namespace vornelle {

// `Class` has kBindingTypeInfo, GetClassTemplate(isolate) and
// CreateObjectTemplateBuilder(isolate). Its instances are event emitters, so
// nothing is exported while the isolate has no event emitter prototype (a
// context without the runtime's bootstrap).
template <typename Class>
void ExportScriptClass(v8::Isolate* isolate,
                       v8::Local<v8::Context> context,
                       v8::Local<v8::Object> exports,
                       const char* name) {
  if (GetEventEmitterPrototype(isolate).IsEmpty())
    return;
  engine::BindingPerIsolateData* data =
      engine::BindingPerIsolateData::From(isolate);
  CHECK(data);
  if (data->GetObjectTemplate(&Class::kBindingTypeInfo).IsEmpty()) {
    data->SetObjectTemplate(&Class::kBindingTypeInfo,
                            Class::CreateObjectTemplateBuilder(isolate).Build());
  }
  v8::Local<v8::Function> constructor;
  CHECK(Class::GetClassTemplate(isolate)->GetFunction(context).ToLocal(
      &constructor));
  CHECK(exports
            ->CreateDataProperty(
                context, engine::InternalizedStringToScript(isolate, name),
                constructor)
            .FromMaybe(false));
}

// The wrapper of `object` as a script value; null when there is no object
// or it has no wrapper.
template <typename Class>
v8::Local<v8::Value> WrapperOrNull(v8::Isolate* isolate, Class* object) {
  v8::Local<v8::Object> wrapper;
  if (object && object->GetExistingWrapper(isolate).ToLocal(&wrapper))
    return wrapper;
  return v8::Null(isolate);
}

// The class's lookups on its module's exports: fromId(id), the live object of
// an id or null (a TypeError for an id that is no integer), and
// `all_name`(), the wrappers of every live object. `Class` has
// FromId(int32_t) and GetAll().
template <typename Class>
void ExportIdLookups(v8::Local<v8::Context> context,
                     v8::Local<v8::Object> exports,
                     const char* all_name) {
  SetModuleFunction(context, exports, "fromId",
                    [](v8::Isolate* isolate,
                       ScriptArguments* arguments) -> v8::Local<v8::Value> {
                      v8::Local<v8::Value> id = arguments->PeekNext();
                      if (id.IsEmpty() || !id->IsInt32()) {
                        ThrowArgumentType(arguments, 0, "id", "an integer");
                        return v8::Undefined(isolate);
                      }
                      return WrapperOrNull(
                          isolate, Class::FromId(id.As<v8::Int32>()->Value()));
                    });
  SetModuleFunction(
      context, exports, all_name,
      [](v8::Isolate* isolate, ScriptArguments*) -> v8::Local<v8::Value> {
        std::vector<v8::Local<v8::Value>> values;
        for (Class* object : Class::GetAll())
          values.push_back(WrapperOrNull(isolate, object));
        return v8::Array::New(isolate, values.data(), values.size());
      });
}

}  // namespace vornelle

#endif  // BROWSER_API_SCRIPT_CLASS_EXPORT_H_
