// The page events' script functions, kept per isolate for its last context.
#include "browser/api/page_event_emission.h"

#include <string>

#include "common/script_function_set.h"
#include "node.h"

namespace vornelle {

namespace {

// The source run once per context; gives the emitters (see
// FixedArityFunctions()) and then takePrevented. An emitter is called with
// the wrapper as its receiver. The flag of the last event whose emission
// threw is kept for takePrevented(), which the native side calls only then.
constexpr char kPageEventHead[] = R"js(
(function () {
  'use strict';
  let lastPrevented = false;
  function preventDefault() {
    if ((typeof this === 'object' && this !== null) ||
        typeof this === 'function') {
      this.defaultPrevented = true;
    }
  }
  function takePrevented() {
    const prevented = lastPrevented;
    lastPrevented = false;
    return prevented;
  }
  return [
)js";

constexpr char kPageEventEmitter[] = R"js(
    function emitPageEvent(name PARAMETERS) {
      if (typeof this.emit !== 'function')
        return 0;
      const event = { defaultPrevented: false, preventDefault };
      try {
        this.emit(name, event ARGUMENTS);
      } finally {
        lastPrevented = event.defaultPrevented === true;
      }
      const prevented = lastPrevented;
      lastPrevented = false;
      return prevented ? 1 : 0;
    })js";

constexpr char kPageEventTail[] = R"js(,
    takePrevented,
  ];
})()
)js";

// Events with up to this many arguments after the name take an emitter of
// their own arity; longer ones share the one with a rest parameter.
constexpr int32_t kFixedArities = 10;
constexpr size_t kTakePreventedIndex = kFixedArities + 2;

std::string PageEventSource() {
  return kPageEventHead + FixedArityFunctions(kPageEventEmitter, kFixedArities) +
         kPageEventTail;
}

ScriptFunctionSet*& LastPageEventFunctions() {
  thread_local ScriptFunctionSet* last = nullptr;
  return last;
}

constexpr char kPageEventFunctionsKey = 0;
constexpr ScriptFunctionSet::Kind kPageEventFunctions = {
    &kPageEventFunctionsKey, &PageEventSource, &LastPageEventFunctions};

}  // namespace

bool EmitPageEventThroughScript(v8::Isolate* isolate,
                                v8::Local<v8::Context> context,
                                v8::Local<v8::Object> wrapper,
                                ScriptMethodArguments arguments) {
  // The call checks the context's Node environment on every event; the
  // functions are made only where there is one.
  ScriptFunctionSet* functions =
      ScriptFunctionSet::For(isolate, context, kPageEventFunctions);
  if (!functions || functions->size() != kTakePreventedIndex + 1 ||
      arguments.count < 1) {
    return false;
  }
  v8::Local<v8::Value> result = CallScriptFunctionInContext(
      isolate, context, wrapper,
      functions->Get(FixedArityIndex(arguments.count - 1, kFixedArities)),
      arguments);
  if (result->IsInt32())
    return result.As<v8::Int32>()->Value() == 1;
  // A listener threw (the emission's result is then false): the flag is what
  // the listeners did before. Without an environment nothing was called.
  v8::Local<v8::Value> prevented;
  return node::GetCurrentEnvironment(context) &&
         functions->Get(kTakePreventedIndex)
             ->Call(context, v8::Undefined(isolate), 0, nullptr)
             .ToLocal(&prevented) &&
         prevented->IsTrue();
}

}  // namespace vornelle
