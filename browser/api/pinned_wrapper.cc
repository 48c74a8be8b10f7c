// The wrapper of a process-wide native object, made once and held.
#include "browser/api/pinned_wrapper.h"

#include "common/event_emitter.h"
#include "engine/binding/binding_per_isolate_data.h"
#include "engine/binding/binding_wrappable.h"

namespace vornelle {

PinnedWrapper::PinnedWrapper() = default;

PinnedWrapper::~PinnedWrapper() {
  Reset();
}

v8::MaybeLocal<v8::Object> PinnedWrapper::GetOrCreate(
    engine::BindingWrappable* object,
    v8::Isolate* isolate) {
  v8::Local<v8::Object> wrapper;
  if (object->GetExistingWrapper(isolate).ToLocal(&wrapper))
    return wrapper;
  // GetWrapper() deletes an object it cannot wrap: refuse first every case it
  // would fail in.
  if (!engine::BindingPerIsolateData::From(isolate) ||
      isolate->GetCurrentContext().IsEmpty() ||
      GetEventEmitterPrototype(isolate).IsEmpty()) {
    return {};
  }
  if (!object->GetWrapper(isolate).ToLocal(&wrapper))
    return {};
  isolate_ = isolate;
  strong_wrapper_.Reset(isolate, wrapper);
  return wrapper;
}

v8::Isolate* PinnedWrapper::isolate() const {
  return isolate_ ? isolate_ : v8::Isolate::TryGetCurrent();
}

void PinnedWrapper::Reset() {
  strong_wrapper_.Reset();
}

}  // namespace vornelle
