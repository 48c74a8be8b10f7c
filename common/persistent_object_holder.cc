// Copy semantics of PersistentObjectHolder.
#include "common/persistent_object_holder.h"

namespace vornelle {

// Gives each holder its own v8::Global on the object, so one copy can be reset or destroyed
// without affecting another. Copy construction starts from the empty member defaults and runs
// through assignment.
PersistentObjectHolder::PersistentObjectHolder(v8::Isolate* isolate,
                                               v8::Local<v8::Object> object)
    : isolate_(isolate), object_(isolate, object) {}

PersistentObjectHolder::PersistentObjectHolder(
    const PersistentObjectHolder& other) {
  *this = other;
}

PersistentObjectHolder& PersistentObjectHolder::operator=(
    const PersistentObjectHolder& other) {
  // Without this return, the Reset() below would empty the source before it is read.
  if (this == &other)
    return *this;
  object_.Reset();
  isolate_ = other.isolate_;
  if (!other.object_.IsEmpty())
    object_.Reset(isolate_, other.object_);
  return *this;
}

PersistentObjectHolder::~PersistentObjectHolder() {
  object_.Reset();
  isolate_ = nullptr;
}

v8::Local<v8::Object> PersistentObjectHolder::Get() const {
  if (object_.IsEmpty())
    return v8::Local<v8::Object>();
  return object_.Get(isolate_);
}

}  // namespace vornelle
