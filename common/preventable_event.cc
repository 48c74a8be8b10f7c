// The preventable event object.
#include "common/preventable_event.h"

namespace vornelle {

// Creates each event together with its script wrapper and describes the members script sees. A
// failed wrapping leaves no event to use or delete, so callers get two empty values.
PreventableEvent::PreventableEvent() = default;
PreventableEvent::~PreventableEvent() = default;

// static
std::pair<v8::Local<v8::Object>, PreventableEvent*> PreventableEvent::Create(
    v8::Isolate* isolate) {
  auto* event = new PreventableEvent();
  v8::Local<v8::Object> wrapper;
  if (!event->GetWrapper(isolate).ToLocal(&wrapper))
    return {v8::Local<v8::Object>(),
            nullptr};  // The kit has deleted the event.
  return {wrapper, event};
}

engine::BindingTemplateBuilder PreventableEvent::GetObjectTemplateBuilder(
    v8::Isolate* isolate) {
  engine::BindingTemplateBuilder builder(isolate, kBindingTypeInfo.type_name);
  // The property has a getter and no setter, so script can change the flag only through
  // preventDefault().
  builder.SetMethod("preventDefault", &PreventableEvent::PreventDefault)
      .SetProperty("defaultPrevented", &PreventableEvent::default_prevented);
  return builder;
}

}  // namespace vornelle
