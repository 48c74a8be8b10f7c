// Attachment, weak ownership, brand registry and destroy methods of runtime
// wrappers.
#include "common/script_wrappable_base.h"

#include <mutex>
#include <tuple>
#include <unordered_set>

#include "common/script_arguments.h"
#include "engine/base/check.h"
#include "engine/binding/binding_per_isolate_data.h"
#include "engine/binding/microtask_runner_marks.h"
#include "engine/binding/unwrap_binding_object.h"

namespace vornelle {

namespace {

constexpr int kNativeObjectField = 0;

// Every object attached to a wrapper and not yet deleted. Locked: isolates of
// several threads (workers) share it.
class WrapperRegistry {
 public:
  void Add(const ScriptWrappableBase* object) {
    std::lock_guard<std::mutex> guard(lock_);
    objects_.insert(object);
  }
  void Remove(const ScriptWrappableBase* object) {
    std::lock_guard<std::mutex> guard(lock_);
    objects_.erase(object);
  }
  bool Contains(const void* object) const {
    std::lock_guard<std::mutex> guard(lock_);
    return objects_.count(static_cast<const ScriptWrappableBase*>(object)) != 0;
  }

 private:
  mutable std::mutex lock_;
  std::unordered_set<const ScriptWrappableBase*> objects_;
};

WrapperRegistry& Registry() {
  static auto* registry = new WrapperRegistry();
  return *registry;
}

// Objects between the two passes of their wrapper's collection; see
// BindingWrappable for why.
std::unordered_set<const ScriptWrappableBase*>& AwaitingSecondPass() {
  thread_local std::unordered_set<const ScriptWrappableBase*> objects;
  return objects;
}

// Key of the shared is-destroyed template in the per-isolate data.
constexpr char kIsDestroyedTemplateKey = 0;

void DestroyCallback(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Local<v8::Value> receiver = info.This();
  if (receiver->IsObject() &&
      receiver.As<v8::Object>()->InternalFieldCount() == 1) {
    v8::Local<v8::Object> object = receiver.As<v8::Object>();
    if (!object->GetAlignedPointerFromInternalField(kNativeObjectField))
      return;  // Destroyed already.
    if (ScriptWrappableBase* native =
            ScriptWrappableBase::FromScriptObject(object)) {
      delete native;  // Clears field 0.
      object->SetAlignedPointerInInternalField(kNativeObjectField, nullptr);
      return;
    }
  }
  // Another kind of object: nothing of it may be taken for ours.
  ErrorThrower(info.GetIsolate()).ThrowTypeError(kIllegalReceiverError);
}

void IsDestroyedCallback(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Local<v8::Value> receiver = info.This();
  bool destroyed =
      !receiver->IsObject() || JsObjectIsDestroyed(receiver.As<v8::Object>());
  info.GetReturnValue().Set(destroyed);
}

v8::Local<v8::FunctionTemplate> SharedMethodTemplate(
    v8::Isolate* isolate,
    const void* key,
    v8::FunctionCallback callback) {
  engine::BindingPerIsolateData* data =
      engine::BindingPerIsolateData::From(isolate);
  CHECK(data) << "the isolate has no binding data";
  v8::Local<v8::FunctionTemplate> function_template =
      data->GetFunctionTemplate(key);
  if (function_template.IsEmpty()) {
    function_template = v8::FunctionTemplate::New(
        isolate, callback, v8::Local<v8::Value>(), v8::Local<v8::Signature>(),
        0, v8::ConstructorBehavior::kThrow);
    function_template->RemovePrototype();
    data->SetFunctionTemplate(key, function_template);
  }
  return function_template;
}

}  // namespace

ScriptWrappableBase::ScriptWrappableBase() = default;

ScriptWrappableBase::~ScriptWrappableBase() {
  Registry().Remove(this);
  AwaitingSecondPass().erase(this);
  if (!wrapper_.IsEmpty()) {
    v8::HandleScope scope(isolate_);
    wrapper_.Get(isolate_)->SetAlignedPointerInInternalField(kNativeObjectField,
                                                             nullptr);
    wrapper_.ClearWeak();
    wrapper_.Reset();
  }
  isolate_ = nullptr;
}

// static
ScriptWrappableBase* ScriptWrappableBase::FromScriptObject(
    v8::Local<v8::Value> value) {
  if (value.IsEmpty() || !value->IsObject())
    return nullptr;
  v8::Local<v8::Object> object = value.As<v8::Object>();
  if (object->InternalFieldCount() != 1)
    return nullptr;
  void* pointer =
      object->GetAlignedPointerFromInternalField(kNativeObjectField);
  // Compared by address before it is believed.
  if (!pointer || !Registry().Contains(pointer))
    return nullptr;
  return static_cast<ScriptWrappableBase*>(pointer);
}

void ScriptWrappableBase::InitWith(v8::Isolate* isolate,
                                   v8::Local<v8::Object> wrapper) {
  CHECK(wrapper_.IsEmpty()) << "a script object is attached twice";
  CHECK_EQ(wrapper->InternalFieldCount(), 1);
  isolate_ = isolate;
  wrapper->SetAlignedPointerInInternalField(kNativeObjectField, this);
  Registry().Add(this);
  wrapper_.Reset(isolate, wrapper);
  wrapper_.SetWeak(this, FirstWeakCallback,
                   v8::WeakCallbackType::kInternalFields);

  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::String> name =
      engine::InternalizedStringToScript(isolate, kPostConstructionHookName);
  v8::Local<v8::Value> hook;
  if (wrapper->Get(context, name).ToLocal(&hook) && hook->IsFunction())
    // Its result is ignored; a throw stays pending for the constructor's caller.
    std::ignore = hook.As<v8::Function>()->Call(context, wrapper, 0, nullptr);
}

bool ScriptWrappableBase::InitWithArgs(
    const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Local<v8::Object> receiver = info.This();
  // A fresh instance's field still holds undefined; an attached or destroyed
  // wrapper holds a pointer (or null), which reads as a small integer and is
  // never taken for undefined.
  if (!info.IsConstructCall() || receiver->InternalFieldCount() != 1 ||
      !receiver->GetInternalField(kNativeObjectField)->IsUndefined()) {
    ErrorThrower(info.GetIsolate()).ThrowTypeError(kIllegalConstructorError);
    delete this;
    return false;
  }
  InitWith(info.GetIsolate(), receiver);
  return true;
}

v8::Local<v8::Object> ScriptWrappableBase::GetWrapper() const {
  if (wrapper_.IsEmpty())
    return v8::Local<v8::Object>();
  return wrapper_.Get(isolate_);
}

// static
void ScriptWrappableBase::FirstWeakCallback(
    const v8::WeakCallbackInfo<ScriptWrappableBase>& info) {
  ScriptWrappableBase* self = info.GetParameter();
  // Still attached only when the wrapper's field still leads here.
  if (!self || info.GetInternalField(kNativeObjectField) != self)
    return;
  self->wrapper_.Reset();
  AwaitingSecondPass().insert(self);
  info.SetSecondPassCallback(SecondWeakCallback);
}

// static
void ScriptWrappableBase::SecondWeakCallback(
    const v8::WeakCallbackInfo<ScriptWrappableBase>& info) {
  ScriptWrappableBase* self = info.GetParameter();
  if (AwaitingSecondPass().erase(self) == 0)
    return;  // Deleted in between.
  if (engine::IsScriptShutdownUnderway())
    return;  // The at-exit cleanup owns what is left.
  delete self;
}

bool JsObjectIsDestroyed(v8::Local<v8::Object> object) {
  return object->InternalFieldCount() == 0 ||
         object->GetAlignedPointerFromInternalField(kNativeObjectField) ==
             nullptr;
}

bool IsWrapperOfType(v8::Local<v8::Value> value,
                     const engine::BindingTypeInfo* type_info) {
  return engine::IsBindingWrapperOfType(value, type_info);
}

void MakeScriptObjectDestroyable(
    v8::Isolate* isolate,
    v8::Local<v8::FunctionTemplate> function_template) {
  v8::Local<v8::ObjectTemplate> prototype =
      function_template->PrototypeTemplate();
  // The destroy method is the class's own: its signature makes the engine
  // refuse, with the 18-character TypeError, any receiver that is not an
  // instance of this class, before the callback runs. The callback still checks
  // the brand itself.
  v8::Local<v8::FunctionTemplate> destroy = v8::FunctionTemplate::New(
      isolate, DestroyCallback, v8::Local<v8::Value>(),
      v8::Signature::New(isolate, function_template), 0,
      v8::ConstructorBehavior::kThrow);
  destroy->RemovePrototype();
  prototype->Set(engine::InternalizedStringToScript(isolate, "destroy"),
                 destroy);
  prototype->Set(engine::InternalizedStringToScript(isolate, "isDestroyed"),
                 SharedMethodTemplate(isolate, &kIsDestroyedTemplateKey,
                                      IsDestroyedCallback));
}

}  // namespace vornelle
