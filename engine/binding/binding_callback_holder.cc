// Lifetime of the holders behind native function templates.
#include "engine/binding/binding_callback_holder.h"

#include "engine/base/check.h"

namespace engine {

// Ties a native holder's life to the External that script functions carry. If the External is
// collected, two weak callbacks run: the first drops the handle and leaves the observer list, the
// second deletes the holder. If the isolate goes first, the dispose notices drop the handle and
// then delete. The holder must be created with new, since both paths end in deleting it.
BindingCallbackHolderBase::BindingCallbackHolderBase(v8::Isolate* isolate)
    : per_isolate_data_(BindingPerIsolateData::From(isolate)) {
  CHECK(per_isolate_data_) << "the isolate has no binding data";
  v8::HandleScope scope(isolate);
  handle_.Reset(isolate, v8::External::New(isolate, this));
  handle_.SetWeak(this, FirstWeakCallback, v8::WeakCallbackType::kParameter);
  per_isolate_data_->AddDisposeObserver(this);
}

BindingCallbackHolderBase::~BindingCallbackHolderBase() {
  per_isolate_data_->RemoveDisposeObserver(this);
  per_isolate_data_ = nullptr;
  if (!handle_.IsEmpty()) {
    handle_.ClearWeak();
    handle_.Reset();
  }
}

v8::Local<v8::External> BindingCallbackHolderBase::GetHandle(
    v8::Isolate* isolate) const {
  if (handle_.IsEmpty())
    return v8::Local<v8::External>();
  return handle_.Get(isolate);
}

// static
void BindingCallbackHolderBase::FirstWeakCallback(
    const v8::WeakCallbackInfo<BindingCallbackHolderBase>& info) {
  BindingCallbackHolderBase* self = info.GetParameter();
  // V8 requires the handle to be reset in the first pass; the deletion waits for the second.
  self->handle_.Reset();
  // From here the second pass owns the holder; the isolate's disposal must not
  // delete it too.
  self->per_isolate_data_->RemoveDisposeObserver(self);
  info.SetSecondPassCallback(SecondWeakCallback);
}

// static
void BindingCallbackHolderBase::SecondWeakCallback(
    const v8::WeakCallbackInfo<BindingCallbackHolderBase>& info) {
  delete info.GetParameter();
}

void BindingCallbackHolderBase::OnIsolateWillBeDisposed() {
  // The handle must go while the isolate still exists; the destructor then finds it empty.
  handle_.Reset();
}

void BindingCallbackHolderBase::OnIsolateDisposed() {
  delete this;
}

}  // namespace engine
