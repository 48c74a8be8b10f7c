// Rows of the lifecycle interfaces: PageTransitionEvent, BeforeUnloadEvent.
#include "engine/content/renderer/dom_lifecycle_bindings.h"

#include <string>
#include <string_view>

#include "engine/binding/binding_argument_cursor.h"
#include "engine/binding/binding_template_builder.h"
#include "engine/content/renderer/dom_binding_helpers.h"
#include "engine/content/renderer/dom_event.h"
#include "engine/content/renderer/dom_script_context.h"
#include "engine/content/renderer/dom_wrapper_world.h"
#include "engine/content/renderer/renderer_frame.h"

namespace engine {
namespace {

using Args = BindingArgumentCursor;
using Holder = v8::Local<v8::Object>;

// Reads one member of an event's init argument as a flag. An init that is not an object, or a read
// that fails, gives false; otherwise JavaScript truthiness decides, so {persisted: 1} gives true
// and a missing member gives false.
bool InitFlag(v8::Local<v8::Context> context,
              v8::Local<v8::Value> init,
              const char* name) {
  v8::Local<v8::Value> value;
  return init->IsObject() &&
         init.As<v8::Object>()
             ->Get(context, ToV8(context->GetIsolate(), name))
             .ToLocal(&value) &&
         value->BooleanValue(context->GetIsolate());
}

// new PageTransitionEvent(type, {persisted, bubbles, cancelable}); never
// trusted.
void ConstructPageTransitionEvent(
    const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  DomScriptContext* script_context = nullptr;
  std::string type;
  v8::Local<v8::Value> init;
  // On false the outputs are not to be used: no event is made and the constructor returns at once.
  if (!ReadEventConstructorArguments(info, "PageTransitionEvent",
                                     &script_context, &type, &init)) {
    return;
  }
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  scoped_refptr<DomEvent> event = DomEvent::Create(
      std::move(type), DomEventInterface::kPageTransitionEvent,
      InitFlag(context, init, "bubbles"), InitFlag(context, init, "cancelable"),
      /*trusted=*/false);
  event->set_persisted(InitFlag(context, init, "persisted"));
  // Ties the event to the object `new` is already building, instead of a second wrapper, so the
  // object script receives is the one that holds the event.
  script_context->AdoptEventWrapper(event.get(), info.This());
}

// The callback of an interface that script may name, and test with instanceof, but not construct:
// calling it or using `new` throws a TypeError.
void IllegalConstructor(const v8::FunctionCallbackInfo<v8::Value>& info) {
  ThrowTypeError(info.GetIsolate(), "Illegal constructor");
}

// Shared base of both event templates. The caller adds the interface's own members to the
// prototype template afterwards, before any function is made from it.
v8::Local<v8::FunctionTemplate> MakeTemplate(
    v8::Isolate* isolate,
    v8::Local<v8::FunctionTemplate> parent,
    DomEventInterface kind,
    v8::FunctionCallback constructor) {
  v8::Local<v8::FunctionTemplate> made =
      v8::FunctionTemplate::New(isolate, constructor);
  made->SetClassName(ToV8(isolate, DomEventInterfaceName(kind)));
  // Instances need these internal fields to carry the binding's data; V8 gives an object none
  // unless its template asks for them.
  made->InstanceTemplate()->SetInternalFieldCount(kBindingInternalFieldCount);
  // Puts the parent's prototype on the chain, so instances also have the members of the general
  // event interface.
  made->Inherit(parent);
  return made;
}

}  // namespace

v8::Local<v8::FunctionTemplate> MakePageTransitionEventTemplate(
    v8::Isolate* isolate,
    v8::Local<v8::FunctionTemplate> event) {
  v8::Local<v8::FunctionTemplate> made =
      MakeTemplate(isolate, event, DomEventInterface::kPageTransitionEvent,
                   ConstructPageTransitionEvent);
  // `persisted` gets a getter and no setter: script chooses its value only through the
  // constructor's init argument.
  BindingTemplateBuilder(isolate, "PageTransitionEvent",
                         made->PrototypeTemplate())
      .SetProperty("persisted",
                   +[](Holder h, Args* a) {
                     if (DomEvent* e = EventOf(h, a))
                       a->Return(e->persisted());
                   })
      .Build();
  return made;
}

v8::Local<v8::FunctionTemplate> MakeBeforeUnloadEventTemplate(
    v8::Isolate* isolate,
    v8::Local<v8::FunctionTemplate> event) {
  // IllegalConstructor is what keeps script from making one of these; the template is otherwise
  // built like the one above.
  v8::Local<v8::FunctionTemplate> made =
      MakeTemplate(isolate, event, DomEventInterface::kBeforeUnloadEvent,
                   IllegalConstructor);
  BindingTemplateBuilder(isolate, "BeforeUnloadEvent",
                         made->PrototypeTemplate())
      .SetProperty(
          "returnValue",
          +[](Holder h, Args* a) {
            if (DomEvent* e = EventOf(h, a))
              a->Return(e->return_value_text());
          },
          +[](Holder h, Args* a) {
            // Storing the text is all this setter does; it does not call PreventDefault. So
            // assigning "" leaves an empty text that does not ask to stay, unlike a handler that
            // returns "".
            DomEvent* e = EventOf(h, a);
            v8::Local<v8::Value> value;
            if (!e || !a->GetNext(&value))
              return;
            std::string text;
            // Converts into a local first, so a value that fails to convert, such as an object
            // whose toString throws, leaves the earlier text in place.
            if (ConvertToUtf8(a->isolate()->GetCurrentContext(), value, &text))
              e->return_value_text() = std::move(text);
          })
      .Build();
  return made;
}

void TakeBeforeUnloadHandlerResult(v8::Local<v8::Context> context,
                                   DomEvent* event,
                                   v8::Local<v8::Value> result) {
  // The kind is checked as well as the result, so a handler called with some other event, say a
  // plain one script dispatched under the same name, changes nothing on it.
  if (result.IsEmpty() || result->IsNullOrUndefined() ||
      event->interface_kind() != DomEventInterface::kBeforeUnloadEvent) {
    return;
  }
  // The conversion comes before PreventDefault, so a failed one leaves the event untouched. A
  // handler returning false does ask to stay: false is neither undefined nor null and becomes the
  // text "false".
  std::string text;
  if (!ConvertToUtf8(context, result, &text))
    return;
  // An empty text still asks: the handler returned something.
  event->PreventDefault();
  event->return_value_text() = std::move(text);
}

void NoteWindowListener(v8::Local<v8::Context> context,
                        const std::string& type) {
  // The comparison is exact, as event types are case-sensitive: "BeforeUnload" is a different
  // event and is not noted.
  if (type != "beforeunload")
    return;
  DomScriptContext* script_context = DomScriptContext::From(context);
  if (!script_context)
    return;
  // A context without a script context, or one whose script context has no frame, has nobody to
  // tell, and the call does nothing.
  if (RendererFrame* frame = RendererFrame::FromScriptContext(script_context))
    frame->DidAddBeforeUnloadListener();
}

}  // namespace engine
