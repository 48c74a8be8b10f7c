// The MessageEvent interface and the trusted message events of windows,
// workers and message ports.
#include "engine/content/renderer/dom_message_event.h"

#include <iterator>
#include <string>

#include "engine/binding/binding_per_isolate_data.h"
#include "engine/binding/unwrap_binding_object.h"
#include "engine/content/renderer/dom_binding_helpers.h"
#include "engine/content/renderer/dom_bindings.h"
#include "engine/content/renderer/dom_event.h"
#include "engine/content/renderer/dom_script_context.h"

namespace engine {
namespace {

// Only its address matters: it is the key under which the isolate's data keeps the MessageEvent
// template.
const char kMessageEventTemplateKey = 0;

// MessageEvent's own fields live on its wrapper under these keys.
constexpr const char* kMessageFields[] = {"data", "origin", "lastEventId",
                                          "source", "ports"};

// ForApi returns the same private symbol for the same name throughout the isolate, so the key
// SetMessageFields writes with is the one MessageFieldGetter reads with. Private symbols do not
// show up when script lists an object's properties.
v8::Local<v8::Private> MessageFieldKey(v8::Isolate* isolate,
                                       const char* field) {
  return v8::Private::ForApi(
      isolate, ToV8(isolate, std::string("vornelle.message.") + field));
}

// Stores one value per entry of kMessageFields on the wrapper. Both the script constructor and
// NewMessageEventWrapper end here, so the getters need not know which of them made the event.
void SetMessageFields(v8::Local<v8::Context> context,
                      v8::Local<v8::Object> wrapper,
                      v8::Local<v8::Value> data,
                      v8::Local<v8::Value> origin,
                      v8::Local<v8::Value> last_event_id,
                      v8::Local<v8::Value> source,
                      v8::Local<v8::Array> ports) {
  v8::Isolate* isolate = context->GetIsolate();
  // An empty handle means no ports; script still gets an array, of length 0.
  if (ports.IsEmpty())
    ports = v8::Array::New(isolate);
  // The getter hands out this same array on each read, so it is frozen to keep script from
  // changing what later readers see.
  ports->SetIntegrityLevel(context, v8::IntegrityLevel::kFrozen)
      .FromMaybe(false);
  // Must stay in the order of kMessageFields, because the loop pairs the two by index: values[0]
  // goes under "data", values[3] under "source".
  const v8::Local<v8::Value> values[] = {data, origin, last_event_id, source,
                                         ports};
  for (size_t i = 0; i < std::size(kMessageFields); ++i) {
    wrapper->SetPrivate(context, MessageFieldKey(isolate, kMessageFields[i]),
                        values[i])
        .FromMaybe(false);
  }
}

// MessageEvent.prototype.<field>; the field's index is the function's data.
void MessageFieldGetter(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  // Checked before the private fields are read, since script can take the getter off the prototype
  // and call it on any value.
  if (!DomScriptContext::UnwrapEvent(info.This())) {
    isolate->ThrowException(v8::Exception::TypeError(ToV8(
        isolate, "Illegal invocation: the receiver is not a MessageEvent.")));
    return;
  }
  // The index MessageEventTemplate bound to this getter, from 0 for "data" to 4 for "ports".
  const int index = info.Data()->Int32Value(context).FromMaybe(0);
  v8::Local<v8::Value> value;
  // A field that was never stored reads as undefined, and so does one stored as undefined; the
  // return value is then left at its default, which is undefined too.
  if (info.This()
          ->GetPrivate(context, MessageFieldKey(isolate, kMessageFields[index]))
          .ToLocal(&value) &&
      !value->IsUndefined()) {
    info.GetReturnValue().Set(value);
  }
}

// isTrusted, an own property of every event as on the other interfaces.
void MessageEventIsTrusted(const v8::FunctionCallbackInfo<v8::Value>& info) {
  DomEvent* event = DomScriptContext::UnwrapEvent(info.This());
  if (!event) {
    info.GetIsolate()->ThrowException(v8::Exception::TypeError(ToV8(
        info.GetIsolate(), "Illegal invocation: the receiver is not an Event.")));
    return;
  }
  // The answer comes from the native event, not from a property script could write. Events made by
  // the constructor below were created with trusted false.
  info.GetReturnValue().Set(event->is_trusted());
}

// new MessageEvent(type, {data, origin, lastEventId, source, bubbles,
// cancelable}).
void MessageEventConstructor(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  DomScriptContext* script_context = DomScriptContext::From(context);
  // Called without 'new' there is no fresh instance to adopt, and without a script context there
  // is nothing to adopt it with.
  if (!info.IsConstructCall() || !script_context) {
    isolate->ThrowException(v8::Exception::TypeError(ToV8(
        isolate, "Failed to construct 'MessageEvent': use 'new'.")));
    return;
  }
  if (info.Length() < 1) {
    isolate->ThrowException(v8::Exception::TypeError(ToV8(
        isolate, "Failed to construct 'MessageEvent': 1 argument required.")));
    return;
  }
  std::string type;
  if (!ConvertToUtf8(context, info[0], &type))
    return;
  // V8 gives undefined for an argument that was not passed, so a missing init needs no case of its
  // own.
  v8::Local<v8::Value> init = info[1];
  // Reads one member of init. It gives undefined when init is not an object or lacks the member,
  // so the callers below apply their defaults to a single value.
  auto field = [&](const char* name) -> v8::Local<v8::Value> {
    v8::Local<v8::Value> value;
    if (!init->IsObject() ||
        !init.As<v8::Object>()->Get(context, ToV8(isolate, name)).ToLocal(&value))
      return v8::Undefined(isolate);
    return value;
  };
  // Only undefined becomes the empty string. Other values are converted as script does it: 5 gives
  // "5" and null gives "null".
  auto text_field = [&](const char* name) -> v8::Local<v8::Value> {
    v8::Local<v8::Value> value = field(name);
    v8::Local<v8::String> text;
    if (value->IsUndefined() || !value->ToString(context).ToLocal(&text))
      return v8::String::Empty(isolate);
    return text;
  };
  v8::Local<v8::Value> data = field("data");
  v8::Local<v8::Value> source = field("source");
  // Absent flags are undefined and so convert to false. The native event is a plain kEvent,
  // because what makes it a message lives on the wrapper alone.
  scoped_refptr<DomEvent> event = DomEvent::Create(
      type, DomEventInterface::kEvent, field("bubbles")->BooleanValue(isolate),
      field("cancelable")->BooleanValue(isolate), /*trusted=*/false);
  // Ties the native event to the object that 'new' made, which the getters need: they unwrap the
  // receiver before reading a field.
  script_context->AdoptEventWrapper(event.get(), info.This());
  // Undefined data or source is stored as null; any other value is stored as given.
  SetMessageFields(context, info.This(),
                   data->IsUndefined() ? v8::Local<v8::Value>(v8::Null(isolate))
                                       : data,
                   text_field("origin"), text_field("lastEventId"),
                   source->IsUndefined()
                       ? v8::Local<v8::Value>(v8::Null(isolate))
                       : source,
                   v8::Local<v8::Array>());
}

// MessageEvent, an Event with the message's fields; one per isolate.
v8::Local<v8::FunctionTemplate> MessageEventTemplate(
    DomScriptContext* script_context) {
  v8::Isolate* isolate = script_context->isolate();
  // Without per-isolate data the lookup and the store at the end are both skipped, and the
  // template is built anew on each call.
  BindingPerIsolateData* data = BindingPerIsolateData::From(isolate);
  v8::Local<v8::FunctionTemplate> message_event =
      data ? data->GetFunctionTemplate(&kMessageEventTemplateKey)
           : v8::Local<v8::FunctionTemplate>();
  if (!message_event.IsEmpty())
    return message_event;
  message_event = v8::FunctionTemplate::New(isolate, &MessageEventConstructor);
  message_event->SetClassName(ToV8(isolate, "MessageEvent"));
  // Needed on the instance because wrappers made from this template are bound to a native event
  // afterwards, by AdoptEventWrapper.
  message_event->InstanceTemplate()->SetInternalFieldCount(
      kBindingInternalFieldCount);
  // On the instance template, so each event has its own. There is no setter, and DontDelete makes
  // the property non-configurable, so script cannot define another in its place.
  message_event->InstanceTemplate()->SetAccessorProperty(
      ToV8(isolate, "isTrusted"),
      v8::FunctionTemplate::New(isolate, &MessageEventIsTrusted),
      v8::Local<v8::FunctionTemplate>(), v8::DontDelete);
  // Puts Event.prototype behind MessageEvent.prototype, which gives these objects Event's members
  // and makes `instanceof Event` hold. It has to come before the template is first instantiated,
  // as V8 does not allow a template to change after that.
  message_event->Inherit(
      script_context->bindings().Get(isolate, DomBindingTemplates::kEvent));
  // The fields are accessors on the prototype without setters; the loop index becomes the getter's
  // data and leads it back to the field's name.
  for (size_t i = 0; i < std::size(kMessageFields); ++i) {
    message_event->PrototypeTemplate()->SetAccessorProperty(
        ToV8(isolate, kMessageFields[i]),
        v8::FunctionTemplate::New(isolate, &MessageFieldGetter,
                                  v8::Integer::New(isolate, int(i))));
  }
  if (data)
    data->SetFunctionTemplate(&kMessageEventTemplateKey, message_event);
  return message_event;
}

}  // namespace

void InstallMessageEventInterface(v8::Local<v8::Context> context) {
  DomScriptContext* script_context = DomScriptContext::From(context);
  if (!script_context)
    return;
  v8::Isolate* isolate = context->GetIsolate();
  v8::HandleScope scope(isolate);
  v8::Local<v8::FunctionTemplate> message_event =
      MessageEventTemplate(script_context);
  // Event's object first, so its prototype is made ready in this context.
  script_context->InterfaceObject(DomBindingTemplates::kEvent);
  v8::Local<v8::Function> constructor;
  // The template is shared by the isolate, but each context gets a constructor function of its own
  // from it.
  if (message_event->GetFunction(context).ToLocal(&constructor)) {
    context->Global()
        ->DefineOwnProperty(context, ToV8(isolate, "MessageEvent"),
                            constructor, v8::DontEnum)
        .FromMaybe(false);
  }
}

v8::MaybeLocal<v8::Object> NewMessageEventWrapper(
    v8::Local<v8::Context> context,
    DomEvent* event,
    v8::Local<v8::Value> data,
    v8::Local<v8::Value> origin,
    v8::Local<v8::Value> source,
    v8::Local<v8::Array> ports) {
  DomScriptContext* script_context = DomScriptContext::From(context);
  if (!script_context)
    return {};
  v8::Isolate* isolate = context->GetIsolate();
  // Done here as well as at install, so that Event is ready in this context whichever of the two
  // runs first.
  script_context->InterfaceObject(DomBindingTemplates::kEvent);
  v8::Local<v8::Object> wrapper;
  // Instantiating the instance template does not run MessageEventConstructor, so the engine's
  // event needs no script arguments and keeps the trusted flag its caller gave it.
  if (!MessageEventTemplate(script_context)
           ->InstanceTemplate()
           ->NewInstance(context)
           .ToLocal(&wrapper)) {
    return {};
  }
  ClearBindingFields(wrapper);
  script_context->AdoptEventWrapper(event, wrapper);
  // These events have no last event id, so lastEventId is the empty string.
  SetMessageFields(context, wrapper, data, origin, v8::String::Empty(isolate),
                   source, ports);
  return wrapper;
}

}  // namespace engine
