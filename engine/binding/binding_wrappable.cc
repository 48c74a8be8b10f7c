// Wrapper creation, weak ownership and unwrapping of kit-wrapped objects.
#include "engine/binding/binding_wrappable.h"

#include <unordered_set>

#include "engine/base/check.h"
#include "engine/binding/binding_per_isolate_data.h"
#include "engine/binding/binding_template_builder.h"
#include "engine/binding/microtask_runner_marks.h"
#include "engine/binding/unwrap_binding_object.h"

namespace engine {

namespace {

// Objects whose wrapper went in a collection's first pass and whose deletion
// waits for the second. An object deleted in between (by its owner or the
// at-exit cleanup) leaves the set, so the second pass never deletes it twice.
// Per thread: an isolate's callbacks run on its thread.
std::unordered_set<const BindingWrappable*>& AwaitingSecondPass() {
  thread_local std::unordered_set<const BindingWrappable*> objects;
  return objects;
}

}  // namespace

BindingWrappable::BindingWrappable() = default;

BindingWrappable::~BindingWrappable() {
  AwaitingSecondPass().erase(this);
  if (wrapper_.IsEmpty())
    return;
  // Deleted while the wrapper lives on: the wrapper must no longer lead here.
  v8::HandleScope scope(isolate_);
  v8::Local<v8::Object> wrapper = wrapper_.Get(isolate_);
  wrapper->SetAlignedPointerInInternalField(kBindingNativeObjectField, nullptr);
  wrapper_.ClearWeak();
  wrapper_.Reset();
}

BindingTemplateBuilder BindingWrappable::GetObjectTemplateBuilder(
    v8::Isolate* isolate) {
  return BindingTemplateBuilder(isolate, GetTypeInfo()->type_name);
}

v8::MaybeLocal<v8::Object> BindingWrappable::GetExistingWrapper(
    v8::Isolate* isolate) const {
  if (wrapper_.IsEmpty())
    return v8::MaybeLocal<v8::Object>();
  return wrapper_.Get(isolate);
}

v8::MaybeLocal<v8::Object> BindingWrappable::GetWrapper(v8::Isolate* isolate) {
  if (!wrapper_.IsEmpty())
    return wrapper_.Get(isolate);

  const BindingTypeInfo* type_info = GetTypeInfo();
  BindingPerIsolateData* data = BindingPerIsolateData::From(isolate);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Object> wrapper;
  if (data && !context.IsEmpty()) {
    v8::Local<v8::ObjectTemplate> object_template =
        data->GetObjectTemplate(type_info);
    if (object_template.IsEmpty()) {
      object_template = GetObjectTemplateBuilder(isolate).Build();
      CHECK(!object_template.IsEmpty());
      data->SetObjectTemplate(type_info, object_template);
    }
    CHECK_EQ(object_template->InternalFieldCount(), kBindingInternalFieldCount)
        << type_info->type_name;
    if (!object_template->NewInstance(context).ToLocal(&wrapper))
      wrapper.Clear();
  }
  if (wrapper.IsEmpty()) {
    // Nothing would ever own the object; see the header.
    delete this;
    return v8::MaybeLocal<v8::Object>();
  }
  wrapper->SetAlignedPointerInInternalField(
      kBindingTypeInfoField, const_cast<BindingTypeInfo*>(type_info));
  wrapper->SetAlignedPointerInInternalField(kBindingNativeObjectField, this);
  isolate_ = isolate;
  wrapper_.Reset(isolate, wrapper);
  wrapper_.SetWeak(this, FirstWeakCallback, v8::WeakCallbackType::kParameter);
  return wrapper;
}

// static
void BindingWrappable::FirstWeakCallback(
    const v8::WeakCallbackInfo<BindingWrappable>& info) {
  BindingWrappable* self = info.GetParameter();
  self->wrapper_.Reset();
  AwaitingSecondPass().insert(self);
  info.SetSecondPassCallback(SecondWeakCallback);
}

// static
void BindingWrappable::SecondWeakCallback(
    const v8::WeakCallbackInfo<BindingWrappable>& info) {
  BindingWrappable* self = info.GetParameter();
  // Compared by address only: the object may be gone already.
  if (AwaitingSecondPass().erase(self) == 0)
    return;
  // During shutdown the at-exit cleanup deletes what is left.
  if (IsScriptShutdownUnderway())
    return;
  delete self;
}

bool IsBindingWrapperOfType(v8::Local<v8::Value> value,
                            const BindingTypeInfo* type_info) {
  if (!value->IsObject())
    return false;
  v8::Local<v8::Object> object = value.As<v8::Object>();
  return object->InternalFieldCount() == kBindingInternalFieldCount &&
         object->GetAlignedPointerFromInternalField(kBindingTypeInfoField) ==
             type_info;
}

BindingWrappable* UnwrapBindingObjectOfType(v8::Isolate* isolate,
                                            v8::Local<v8::Value> value,
                                            const BindingTypeInfo* type_info) {
  if (!IsBindingWrapperOfType(value, type_info))
    return nullptr;
  return static_cast<BindingWrappable*>(
      value.As<v8::Object>()->GetAlignedPointerFromInternalField(
          kBindingNativeObjectField));
}

}  // namespace engine
