// Emission of events on script wrappers: the emission functions and the
// preventable-event road every event-emitting object takes.
#ifndef VORNELLE_COMMON_EVENT_EMISSION_H_
#define VORNELLE_COMMON_EVENT_EMISSION_H_

#include <string_view>

#include "common/call_script_method.h"
#include "common/event_emitter.h"
#include "common/preventable_event.h"
#include "engine/binding/binding_converter.h"
#include "v8.h"

namespace vornelle {

namespace internal {

template <typename T>
bool ConvertEventArgument(v8::Isolate* isolate,
                          const T& value,
                          v8::Local<v8::Value>* out) {
  return engine::ConvertToScript(isolate, value).ToLocal(out);
}

// A value already made in script passes as it is.
inline bool ConvertEventArgument(v8::Isolate*,
                                 v8::Local<v8::Value> value,
                                 v8::Local<v8::Value>* out) {
  *out = value;
  return true;
}

// wrapper.emit(name, [event,] ...args) with the arguments converted; `event`
// may be empty (no event object). `context` is the wrapper's creation context
// when the caller knows it, else empty (then it is looked up). False when a
// conversion fails (nothing is called then).
template <typename... Args>
v8::Local<v8::Value> CallEmit(v8::Isolate* isolate,
                              v8::Local<v8::Context> context,
                              v8::Local<v8::Object> wrapper,
                              std::string_view name,
                              v8::Local<v8::Object> event,
                              const Args&... args) {
  v8::EscapableHandleScope scope(isolate);
  v8::Local<v8::Value> values[2 + sizeof...(Args)];
  int32_t count = 0;
  v8::Local<v8::String> script_name;
  if (!EventNameToScript(isolate, name).ToLocal(&script_name))
    return scope.Escape(v8::False(isolate));
  values[count++] = script_name;
  if (!event.IsEmpty())
    values[count++] = event;
  if (!(ConvertEventArgument(isolate, args, &values[count++]) && ...))
    return scope.Escape(v8::False(isolate));
  return scope.Escape(
      context.IsEmpty()
          ? CallEmitMethodWithArgs(isolate, wrapper, {values, count})
          : CallEmitMethodInContext(isolate, context, wrapper,
                                    {values, count}));
}

}  // namespace internal

// Calls wrapper.emit(name, event, ...args), every argument converted with its
// converter. Returns what emit returned, or false when nothing could be called
// (see CallScriptMethodWithArgs()) or an argument could not be converted (then
// nothing is called).
template <typename... Args>
v8::Local<v8::Value> EmitScriptEvent(v8::Isolate* isolate,
                                     v8::Local<v8::Object> wrapper,
                                     std::string_view name,
                                     v8::Local<v8::Object> event,
                                     const Args&... args) {
  return internal::CallEmit(isolate, v8::Local<v8::Context>(), wrapper, name,
                            event, args...);
}

// EmitScriptEvent() for a caller that knows the wrapper's creation context
// (see CallScriptMethodInContext()): no lookup of it per event.
template <typename... Args>
v8::Local<v8::Value> EmitScriptEventInContext(v8::Isolate* isolate,
                                              v8::Local<v8::Context> context,
                                              v8::Local<v8::Object> wrapper,
                                              std::string_view name,
                                              v8::Local<v8::Object> event,
                                              const Args&... args) {
  return internal::CallEmit(isolate, context, wrapper, name, event, args...);
}

// The road of events without an event object: wrapper.emit(name, ...args) on
// the object's existing wrapper. The value false when the object has no
// wrapper or nothing could be called.
template <typename... Args>
v8::Local<v8::Value> EmitScriptEventWithoutEvent(
    v8::Isolate* isolate,
    v8::MaybeLocal<v8::Object> maybe_wrapper,
    std::string_view name,
    const Args&... args) {
  v8::Local<v8::Object> wrapper;
  if (!maybe_wrapper.ToLocal(&wrapper))
    return v8::False(isolate);
  return internal::CallEmit(isolate, v8::Local<v8::Context>(), wrapper, name,
                            v8::Local<v8::Object>(), args...);
}

// The preventable-event road: with the object's existing wrapper (empty when it
// never had one or it was collected: then nothing is emitted), emits `name`
// with a new PreventableEvent first and returns whether a listener prevented
// the default during the synchronous dispatch. False whenever nothing could be
// emitted.
template <typename... Args>
bool EmitPreventableEvent(v8::Isolate* isolate,
                          v8::MaybeLocal<v8::Object> maybe_wrapper,
                          std::string_view name,
                          const Args&... args) {
  v8::HandleScope scope(isolate);
  v8::Local<v8::Object> wrapper;
  if (!maybe_wrapper.ToLocal(&wrapper))
    return false;
  auto [event_wrapper, event] = PreventableEvent::Create(isolate);
  if (!event)
    return false;
  EmitScriptEvent(isolate, wrapper, name, event_wrapper, args...);
  return event->default_prevented();
}

}  // namespace vornelle

#endif  // VORNELLE_COMMON_EVENT_EMISSION_H_
