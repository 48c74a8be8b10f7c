// The page events' script function, kept per isolate.
#include "browser/api/page_event_emission.h"

#include <memory>

#include "engine/binding/binding_per_isolate_data.h"
#include "node.h"

namespace vornelle {

namespace {

// Run once per context; gives [emit, takePrevented]. emit is called with the
// wrapper as its receiver. The flag of the last event whose emission threw is
// kept for takePrevented(), which the native side calls only then.
constexpr char kPageEventSource[] = R"js(
(function () {
  'use strict';
  let lastPrevented = false;
  function preventDefault() {
    if ((typeof this === 'object' && this !== null) ||
        typeof this === 'function') {
      this.defaultPrevented = true;
    }
  }
  function emitPageEvent(name, ...args) {
    if (typeof this.emit !== 'function')
      return 0;
    const event = { defaultPrevented: false, preventDefault };
    try {
      this.emit(name, event, ...args);
    } finally {
      lastPrevented = event.defaultPrevented === true;
    }
    const prevented = lastPrevented;
    lastPrevented = false;
    return prevented ? 1 : 0;
  }
  function takePrevented() {
    const prevented = lastPrevented;
    lastPrevented = false;
    return prevented;
  }
  return [emitPageEvent, takePrevented];
})()
)js";

// The functions of one context (the main process has one main context; a
// call from another context makes them anew there).
class PageEventFunctions : public engine::BindingPerIsolateData::UserData {
 public:
  static PageEventFunctions* For(v8::Isolate* isolate,
                                 v8::Local<v8::Context> context) {
    if (t_current && t_current->isolate_ == isolate &&
        t_current->context_ == context) {
      return t_current;
    }
    engine::BindingPerIsolateData* data =
        engine::BindingPerIsolateData::From(isolate);
    if (!data)
      return nullptr;
    auto* functions =
        static_cast<PageEventFunctions*>(data->GetUserData(&kKey));
    if (!functions || functions->context_ != context) {
      auto made = std::make_unique<PageEventFunctions>(isolate);
      if (!made->Make(context))
        return nullptr;
      functions = made.get();
      data->SetUserData(&kKey, std::move(made));
    }
    t_current = functions;
    return functions;
  }

  explicit PageEventFunctions(v8::Isolate* isolate) : isolate_(isolate) {}
  ~PageEventFunctions() override {
    if (t_current == this)
      t_current = nullptr;
  }

  v8::Local<v8::Function> emit(v8::Isolate* isolate) const {
    return emit_.Get(isolate);
  }
  v8::Local<v8::Function> take_prevented(v8::Isolate* isolate) const {
    return take_prevented_.Get(isolate);
  }

 private:
  static constexpr char kKey = 0;

  bool Make(v8::Local<v8::Context> context) {
    v8::Isolate* isolate = isolate_;
    v8::HandleScope scope(isolate);
    v8::Context::Scope context_scope(context);
    v8::TryCatch try_catch(isolate);
    v8::Local<v8::Script> script;
    v8::Local<v8::Value> result;
    if (!v8::Script::Compile(context,
                             v8::String::NewFromUtf8Literal(isolate,
                                                            kPageEventSource))
             .ToLocal(&script) ||
        !script->Run(context).ToLocal(&result) || !result->IsArray()) {
      return false;
    }
    v8::Local<v8::Array> pair = result.As<v8::Array>();
    v8::Local<v8::Value> emit;
    v8::Local<v8::Value> take;
    if (!pair->Get(context, 0).ToLocal(&emit) || !emit->IsFunction() ||
        !pair->Get(context, 1).ToLocal(&take) || !take->IsFunction()) {
      return false;
    }
    context_.Reset(isolate, context);
    emit_.Reset(isolate, emit.As<v8::Function>());
    take_prevented_.Reset(isolate, take.As<v8::Function>());
    return true;
  }

  // The functions used last on this thread, found without a lookup of the
  // isolate's data; cleared when they go.
  static thread_local PageEventFunctions* t_current;

  v8::Isolate* const isolate_;
  v8::Global<v8::Context> context_;
  v8::Global<v8::Function> emit_;
  v8::Global<v8::Function> take_prevented_;
};

thread_local PageEventFunctions* PageEventFunctions::t_current = nullptr;

}  // namespace

bool EmitPageEventThroughScript(v8::Isolate* isolate,
                                v8::Local<v8::Context> context,
                                v8::Local<v8::Object> wrapper,
                                ScriptMethodArguments arguments) {
  if (!node::GetCurrentEnvironment(context))
    return false;
  PageEventFunctions* functions = PageEventFunctions::For(isolate, context);
  if (!functions)
    return false;
  v8::Local<v8::Value> result = CallScriptFunctionInContext(
      isolate, context, wrapper, functions->emit(isolate), arguments);
  if (result->IsInt32())
    return result.As<v8::Int32>()->Value() == 1;
  // A listener threw (the emission's result is then false): the flag is what
  // the listeners did before.
  v8::Local<v8::Value> prevented;
  return functions->take_prevented(isolate)
             ->Call(context, v8::Undefined(isolate), 0, nullptr)
             .ToLocal(&prevented) &&
         prevented->IsTrue();
}

}  // namespace vornelle
