// PromiseRejectionEvent: what "unhandledrejection" and "rejectionhandled"
// carry (the promise and its reason), for pages' own events too.
#include <utility>

#include "engine/content/renderer/dom_binding_helpers.h"
#include "engine/content/renderer/dom_event.h"
#include "engine/content/renderer/dom_script_context.h"
#include "engine/content/renderer/dom_uncaught_errors.h"

namespace engine {
namespace {

// Carries a promise and its rejection reason through an event as a two-element array kept in the
// event's detail. Events built by script are filled by InitPromiseRejectionEventFields and native
// ones are made by MakePromiseRejectionEvent; both store the pair here, and one shared getter
// reads it back by index. The order promise, reason must therefore stay the same in this array and
// in the names AddPromiseRejectionEventMembers installs.
void KeepPromiseAndReason(DomScriptContext* context,
                          DomEvent* event,
                          v8::Local<v8::Value> promise,
                          v8::Local<v8::Value> reason) {
  v8::Isolate* isolate = context->isolate();
  v8::Local<v8::Value> pair[] = {promise, reason};
  event->SetDetail(context, isolate, v8::Array::New(isolate, pair, 2));
}

// Index 0 the promise, 1 the reason.
void PromiseRejectionEventMember(
    const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  DomEvent* event = DomScriptContext::UnwrapEvent(info.This());
  // Script can take the getter off the prototype and call it on some other object, so a receiver
  // that unwraps to null and an event of another kind are both refused before the detail is read.
  if (!event ||
      event->interface_kind() != DomEventInterface::kPromiseRejectionEvent) {
    isolate->ThrowException(v8::Exception::TypeError(
        v8::String::NewFromUtf8Literal(isolate, "Illegal invocation")));
    return;
  }
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  DomScriptContext* reader = DomScriptContext::From(context);
  v8::Local<v8::Value> detail = event->GetDetail(reader, isolate);
  v8::Local<v8::Value> value;
  // A detail that is not an array, or an element read that fails, gives undefined.
  if (!detail->IsArray() ||
      !detail.As<v8::Array>()
           ->Get(context, info.Data().As<v8::Int32>()->Value())
           .ToLocal(&value)) {
    info.GetReturnValue().SetUndefined();
    return;
  }
  info.GetReturnValue().Set(value);
}

}  // namespace

void AddPromiseRejectionEventMembers(v8::Isolate* isolate,
                                     v8::Local<v8::FunctionTemplate> type) {
  const char* const kNames[] = {"promise", "reason"};
  v8::Local<v8::ObjectTemplate> prototype = type->PrototypeTemplate();
  for (int i = 0; i < 2; ++i) {
    // The loop index becomes the getter's data, which picks the array element. With no setter
    // passed, both properties are read-only.
    prototype->SetAccessorProperty(
        v8::String::NewFromUtf8(isolate, kNames[i]).ToLocalChecked(),
        v8::FunctionTemplate::New(isolate, &PromiseRejectionEventMember,
                                  v8::Integer::New(isolate, i)));
  }
}

bool InitPromiseRejectionEventFields(DomScriptContext* context,
                                     DomEvent* event,
                                     v8::Local<v8::Value> init) {
  v8::Isolate* isolate = context->isolate();
  v8::Local<v8::Context> v8_context = isolate->GetCurrentContext();
  v8::Local<v8::Value> promise = v8::Undefined(isolate);
  v8::Local<v8::Value> reason = v8::Undefined(isolate);
  // An init that is no object, null included, leaves the promise undefined and so ends in the
  // TypeError below. A missing reason is allowed and stays undefined.
  if (init->IsObject()) {
    v8::Local<v8::Object> dictionary = init.As<v8::Object>();
    if (!dictionary->Get(v8_context, ToV8(isolate, "promise"))
             .ToLocal(&promise) ||
        !dictionary->Get(v8_context, ToV8(isolate, "reason"))
             .ToLocal(&reason)) {
      return false;  // a getter threw
    }
  }
  if (!promise->IsObject()) {
    isolate->ThrowException(v8::Exception::TypeError(ToV8(
        isolate,
        "Failed to construct 'PromiseRejectionEvent': The 'promise' member "
        "of the init dictionary must be an object.")));
    return false;
  }
  KeepPromiseAndReason(context, event, promise, reason);
  return true;
}

scoped_refptr<DomEvent> MakePromiseRejectionEvent(
    DomScriptContext* context,
    const char* type,
    v8::Local<v8::Promise> promise,
    v8::Local<v8::Value> reason) {
  // The string_view compares characters; == on two char pointers would compare addresses.
  // "unhandledrejection" can thus be cancelled with preventDefault, while "rejectionhandled"
  // cannot.
  scoped_refptr<DomEvent> event = DomEvent::Create(
      type, DomEventInterface::kPromiseRejectionEvent, /*bubbles=*/false,
      /*cancelable=*/std::string_view(type) == "unhandledrejection",
      /*trusted=*/true);
  KeepPromiseAndReason(context, event.get(), promise, reason);
  return event;
}

}  // namespace engine
