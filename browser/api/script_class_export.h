// Exports a script class of the main process (Window, View, Menu, ...) from
// its native module: the object template of its instances is made once per
// isolate and the class's constructor becomes `name` on the exports.
#ifndef BROWSER_API_SCRIPT_CLASS_EXPORT_H_
#define BROWSER_API_SCRIPT_CLASS_EXPORT_H_

#include "common/event_emitter.h"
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

}  // namespace vornelle

#endif  // BROWSER_API_SCRIPT_CLASS_EXPORT_H_
