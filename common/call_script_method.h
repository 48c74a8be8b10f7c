// Calls a named script method of an object from native code through Node's
// callback machinery.
#ifndef VORNELLE_COMMON_CALL_SCRIPT_METHOD_H_
#define VORNELLE_COMMON_CALL_SCRIPT_METHOD_H_

#include <cstdint>
#include <string_view>

#include "v8.h"

namespace vornelle {

// The arguments of a call: `count` values at `values`.
struct ScriptMethodArguments {
  v8::Local<v8::Value>* values = nullptr;
  int32_t count = 0;
};

// Calls `object[method_name](...arguments)` inside a Node callback scope (async
// context 0, 0) and a ProcessAwareMicrotasksScope on the object's creation
// context, so that Node's tick queue and the microtasks run when it returns.
// Returns the method's result, or the value false when nothing could be called:
// no Node environment in the isolate's current context or in the object's
// creation context (then nothing at all is called), or the method threw (the
// exception then goes to Node's uncaught-exception handling). A property that
// is not a function gives undefined. On the isolate's thread.
v8::Local<v8::Value> CallScriptMethodWithArgs(v8::Isolate* isolate,
                                              v8::Local<v8::Object> object,
                                              const char* method_name,
                                              ScriptMethodArguments arguments);

// The same with the receiver's creation context already known: `context`
// must be that context (the caller looked it up or made the receiver there);
// only its Node environment is checked. The handles made for the call stay in
// the caller's handle scope (an emission road opens one per event).
v8::Local<v8::Value> CallScriptMethodInContext(
    v8::Isolate* isolate,
    v8::Local<v8::Context> context,
    v8::Local<v8::Object> object,
    const char* method_name,
    ScriptMethodArguments arguments);

// CallScriptFunctionWithArgs() with the receiver's creation context already
// known, as CallScriptMethodInContext() has it.
v8::Local<v8::Value> CallScriptFunctionInContext(
    v8::Isolate* isolate,
    v8::Local<v8::Context> context,
    v8::Local<v8::Object> receiver,
    v8::Local<v8::Function> function,
    ScriptMethodArguments arguments);

// CallScriptMethodWithArgs() and CallScriptMethodInContext() for the emit
// method, with the same results; the first argument is the event's name. In
// the main process the method is looked up and called by a small script
// function of the receiver's context (one per argument count), which costs
// less on every event than a lookup through the engine's property interface.
// The lookup and the call are then both made by script (a getter of emit runs
// twice).
v8::Local<v8::Value> CallEmitMethodWithArgs(v8::Isolate* isolate,
                                            v8::Local<v8::Object> object,
                                            ScriptMethodArguments arguments);
v8::Local<v8::Value> CallEmitMethodInContext(v8::Isolate* isolate,
                                             v8::Local<v8::Context> context,
                                             v8::Local<v8::Object> object,
                                             ScriptMethodArguments arguments);

// An event name (or another fixed name of the code, such as a property key)
// as the internalized script string the isolate keeps for it (made once per
// name). Empty when it cannot be made.
v8::MaybeLocal<v8::String> EventNameToScript(v8::Isolate* isolate,
                                             std::string_view name);

// The same for a function already in hand: `function.call(receiver,
// ...arguments)`, with the receiver's creation context checked as above.
v8::Local<v8::Value> CallScriptFunctionWithArgs(
    v8::Isolate* isolate,
    v8::Local<v8::Object> receiver,
    v8::Local<v8::Function> function,
    ScriptMethodArguments arguments);

// For native code with no script running (a task, a desktop message): calls
// `function` with `receiver` (the function itself when empty) inside the
// function's creation context, as CallScriptFunctionWithArgs does. Nothing is
// called when the function is empty or its context has no Node environment.
void CallScriptFunctionInItsContext(v8::Isolate* isolate,
                                    v8::Local<v8::Function> function,
                                    v8::Local<v8::Object> receiver,
                                    ScriptMethodArguments arguments);

}  // namespace vornelle

#endif  // VORNELLE_COMMON_CALL_SCRIPT_METHOD_H_
