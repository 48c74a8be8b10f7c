// Storage of the event-emitter prototype and the templates that inherit from
// it.
#include "common/event_emitter.h"

#include <memory>

#include "common/native_function.h"
#include "common/script_arguments.h"
#include "engine/base/check.h"
#include "engine/binding/binding_converter.h"
#include "engine/binding/binding_per_isolate_data.h"

namespace vornelle {

namespace {

// Keys in the per-isolate data.
constexpr char kPrototypeKey = 0;
// Only the addresses of the two keys matter, not their equal values: separate objects have
// separate addresses, so the entries cannot collide.
constexpr char kEmitterTemplateKey = 0;

// A Global keeps the prototype alive after the handle scope of the storing call has closed.
class StoredPrototype : public engine::BindingPerIsolateData::UserData {
 public:
  v8::Global<v8::Object> prototype;
};

engine::BindingPerIsolateData* PerIsolateData(v8::Isolate* isolate) {
  engine::BindingPerIsolateData* data =
      engine::BindingPerIsolateData::From(isolate);
  CHECK(data) << "the isolate has no binding data";
  return data;
}

void StorePrototypeFromScript(ScriptArguments* arguments) {
  v8::Local<v8::Object> prototype;
  // A missing or unsuitable argument throws to script and leaves an earlier stored prototype as it
  // was.
  if (!arguments->GetNext(&prototype)) {
    ThrowArgumentConversionError(*arguments, ScriptInvokerOptions(), 1);
    return;
  }
  SetEventEmitterPrototype(arguments->isolate(), prototype);
}

}  // namespace

v8::Local<v8::Object> GetEventEmitterPrototype(v8::Isolate* isolate) {
  auto* stored = static_cast<StoredPrototype*>(
      PerIsolateData(isolate)->GetUserData(&kPrototypeKey));
  // Two states count as not stored: no record yet, and a record with an empty handle. Both give an
  // empty result, which GetEventEmitterFunctionTemplate turns into a fatal check.
  if (!stored || stored->prototype.IsEmpty())
    return v8::Local<v8::Object>();
  return stored->prototype.Get(isolate);
}

void SetEventEmitterPrototype(v8::Isolate* isolate,
                              v8::Local<v8::Object> prototype) {
  engine::BindingPerIsolateData* data = PerIsolateData(isolate);
  auto* stored =
      static_cast<StoredPrototype*>(data->GetUserData(&kPrototypeKey));
  if (!stored) {
    auto created = std::make_unique<StoredPrototype>();
    // The raw pointer is taken before the move, since `created` is null afterwards and the handle
    // is still to be set through it.
    stored = created.get();
    data->SetUserData(&kPrototypeKey, std::move(created));
  }
  stored->prototype.Reset();
  stored->prototype.Reset(isolate, prototype);
}

v8::Local<v8::FunctionTemplate> GetEventEmitterFunctionTemplate(
    v8::Isolate* isolate) {
  engine::BindingPerIsolateData* data = PerIsolateData(isolate);
  v8::Local<v8::FunctionTemplate> emitter =
      data->GetFunctionTemplate(&kEmitterTemplateKey);
  // A cached template keeps the prototype it was first linked to; storing another one later does
  // not relink it.
  if (!emitter.IsEmpty())
    return emitter;
  v8::Local<v8::Object> stored = GetEventEmitterPrototype(isolate);
  CHECK(!stored.IsEmpty())
      << "the event-emitter prototype has not been stored yet";
  emitter = v8::FunctionTemplate::New(isolate);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Function> function;
  // The prototype link can only be set on a real object, so the function is instantiated here. V8
  // keeps one function per template and context, so classes instantiated later in this context
  // inherit from the very object changed below.
  CHECK(emitter->GetFunction(context).ToLocal(&function));
  v8::Local<v8::Value> prototype;
  CHECK(function
            ->Get(context,
                  engine::InternalizedStringToScript(isolate, "prototype"))
            .ToLocal(&prototype) &&
        prototype->IsObject());
  CHECK(prototype.As<v8::Object>()
            ->SetPrototype(context, stored)
            .FromMaybe(false));
  data->SetFunctionTemplate(&kEmitterTemplateKey, emitter);
  return emitter;
}

v8::Local<v8::FunctionTemplate> GetEventEmitterClassTemplate(
    v8::Isolate* isolate,
    const engine::BindingTypeInfo* type_info) {
  engine::BindingPerIsolateData* data = PerIsolateData(isolate);
  v8::Local<v8::FunctionTemplate> constructor =
      data->GetFunctionTemplate(type_info);
  if (constructor.IsEmpty()) {
    constructor = v8::FunctionTemplate::New(isolate);
    constructor->SetClassName(
        engine::InternalizedStringToScript(isolate, type_info->type_name));
    // Must come before the constructor is first instantiated, because V8 does not allow a template
    // to change after that. A property lookup on an instance then goes from the class's prototype
    // to the emitter's and on to the stored one.
    constructor->Inherit(GetEventEmitterFunctionTemplate(isolate));
    data->SetFunctionTemplate(type_info, constructor);
  }
  return constructor;
}

engine::BindingTemplateBuilder CreateEventEmitterObjectTemplateBuilder(
    v8::Isolate* isolate,
    const engine::BindingTypeInfo* type_info) {
  // Members added to an instance template become own properties of each object, so they are found
  // ahead of inherited ones of the same name.
  return engine::BindingTemplateBuilder(
      isolate, type_info->type_name,
      GetEventEmitterClassTemplate(isolate, type_info)->InstanceTemplate());
}

void InitializeEventEmitterModule(v8::Local<v8::Object> exports,
                                  v8::Local<v8::Value> module,
                                  v8::Local<v8::Context> context,
                                  void* priv) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::HandleScope scope(isolate);
  // The function maker below receives only the isolate, so the context is entered first to be the
  // current one.
  v8::Context::Scope context_scope(context);
  v8::Local<v8::Function> function = CreateFunctionFromNativeCallback(
      isolate, &StorePrototypeFromScript, /*one_time=*/true);
  CHECK(exports
            ->Set(context,
                  engine::InternalizedStringToScript(
                      isolate, kSetEventEmitterPrototypeName),
                  function)
            .FromMaybe(false));
}

}  // namespace vornelle
