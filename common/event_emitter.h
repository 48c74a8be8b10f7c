// The script library's event-emitter prototype on the native side: the module
// function that hands it over, and the function template every event-emitting
// class inherits from.
#ifndef VORNELLE_COMMON_EVENT_EMITTER_H_
#define VORNELLE_COMMON_EVENT_EMITTER_H_

#include "engine/binding/binding_template_builder.h"
#include "engine/binding/binding_type_info.h"
#include "v8.h"

namespace vornelle {

// The built-in module that hands the prototype over (main and utility
// processes).
inline constexpr char kEventEmitterModuleName[] = "vornelle_event_emitter";

// The name of the emit method that every emission calls on a wrapper, and of
// the module function that stores the prototype.
inline constexpr char kEmitMethodName[] = "emit";
inline constexpr char kSetEventEmitterPrototypeName[] =
    "setEventEmitterPrototype";

// The stored prototype, per isolate (a script handle must not cross isolates);
// empty until the module function has been called. Setting replaces it.
v8::Local<v8::Object> GetEventEmitterPrototype(v8::Isolate* isolate);
void SetEventEmitterPrototype(v8::Isolate* isolate,
                              v8::Local<v8::Object> prototype);

// An empty function template whose function's prototype inherits from the
// stored prototype, made once per isolate in the current context. The prototype
// must have been stored: asking earlier is a programming error of the start-up
// order and fatal.
v8::Local<v8::FunctionTemplate> GetEventEmitterFunctionTemplate(
    v8::Isolate* isolate);

// The constructor template of the event-emitting kit class `type_info` (class
// name from it), inheriting from the emitter template; made once per isolate
// and cached under the class's type information.
v8::Local<v8::FunctionTemplate> GetEventEmitterClassTemplate(
    v8::Isolate* isolate,
    const engine::BindingTypeInfo* type_info);

// A kit template builder on the instance template of that constructor, for the
// class's GetObjectTemplateBuilder().
engine::BindingTemplateBuilder CreateEventEmitterObjectTemplateBuilder(
    v8::Isolate* isolate,
    const engine::BindingTypeInfo* type_info);

// Initialiser of the built-in module: sets the one-shot
// "setEventEmitterPrototype" function on `exports`. Its first argument must be
// an object; a second call throws and changes nothing.
void InitializeEventEmitterModule(v8::Local<v8::Object> exports,
                                  v8::Local<v8::Value> module,
                                  v8::Local<v8::Context> context,
                                  void* priv);

}  // namespace vornelle

#endif  // VORNELLE_COMMON_EVENT_EMITTER_H_
