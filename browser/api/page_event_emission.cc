// The page events' script functions, kept per isolate for its last context.
#include "browser/api/page_event_emission.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "engine/binding/binding_per_isolate_data.h"
#include "node.h"

namespace vornelle {

namespace {

// The source run once per context; gives [emitters, takePrevented], where
// emitters[n] takes the name and n arguments (a function of fixed arity: no
// rest array and no spread per event) and the last one takes any number. An
// emitter is called with the wrapper as its receiver. The flag of the last
// event whose emission threw is kept for takePrevented(), which the native
// side calls only then.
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
  const emitters = [
)js";

// One emitter; PARAMETERS and ARGUMENTS are replaced by the fixed lists.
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
    },
)js";

constexpr char kPageEventTail[] = R"js(
  ];
  return [emitters, takePrevented];
})()
)js";

// Events with up to this many arguments after the name take an emitter of
// their own arity; longer ones share the one with a rest parameter.
constexpr int32_t kFixedArities = 10;

std::string ReplaceMarker(std::string text,
                          std::string_view marker,
                          std::string_view replacement) {
  const size_t at = text.find(marker);
  if (at != std::string::npos)
    text.replace(at, marker.size(), replacement);
  return text;
}

std::string PageEventSource() {
  std::string source = kPageEventHead;
  std::string parameters;
  for (int32_t arity = 0; arity <= kFixedArities; ++arity) {
    source += ReplaceMarker(
        ReplaceMarker(kPageEventEmitter, "PARAMETERS", parameters),
        "ARGUMENTS", parameters);
    parameters += ", a" + std::to_string(arity);
  }
  source += ReplaceMarker(
      ReplaceMarker(kPageEventEmitter, "PARAMETERS", ", ...args"),
      "ARGUMENTS", ", ...args");
  source += kPageEventTail;
  return source;
}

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
      if (!node::GetCurrentEnvironment(context))
        return nullptr;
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

  // The emitter of events with `arity` arguments after the name.
  v8::Local<v8::Function> emitter(v8::Isolate* isolate, int32_t arity) const {
    return emitters_[std::clamp(arity, int32_t{0}, kFixedArities + 1)].Get(
        isolate);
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
    const std::string source = PageEventSource();
    v8::Local<v8::String> source_string;
    v8::Local<v8::Script> script;
    v8::Local<v8::Value> result;
    if (!v8::String::NewFromUtf8(isolate, source.data(),
                                 v8::NewStringType::kNormal,
                                 static_cast<int>(source.size()))
             .ToLocal(&source_string) ||
        !v8::Script::Compile(context, source_string).ToLocal(&script) ||
        !script->Run(context).ToLocal(&result) || !result->IsArray()) {
      return false;
    }
    v8::Local<v8::Array> pair = result.As<v8::Array>();
    v8::Local<v8::Value> emitters;
    v8::Local<v8::Value> take;
    if (!pair->Get(context, 0).ToLocal(&emitters) || !emitters->IsArray() ||
        emitters.As<v8::Array>()->Length() != emitters_.size() ||
        !pair->Get(context, 1).ToLocal(&take) || !take->IsFunction()) {
      return false;
    }
    for (uint32_t arity = 0; arity < emitters_.size(); ++arity) {
      v8::Local<v8::Value> emitter;
      if (!emitters.As<v8::Array>()->Get(context, arity).ToLocal(&emitter) ||
          !emitter->IsFunction()) {
        return false;
      }
      emitters_[arity].Reset(isolate, emitter.As<v8::Function>());
    }
    context_.Reset(isolate, context);
    take_prevented_.Reset(isolate, take.As<v8::Function>());
    return true;
  }

  // The functions used last on this thread, found without a lookup of the
  // isolate's data; cleared when they go.
  static thread_local PageEventFunctions* t_current;

  v8::Isolate* const isolate_;
  v8::Global<v8::Context> context_;
  // One per fixed arity, then the one that takes any number.
  std::array<v8::Global<v8::Function>, kFixedArities + 2> emitters_;
  v8::Global<v8::Function> take_prevented_;
};

thread_local PageEventFunctions* PageEventFunctions::t_current = nullptr;

}  // namespace

bool EmitPageEventThroughScript(v8::Isolate* isolate,
                                v8::Local<v8::Context> context,
                                v8::Local<v8::Object> wrapper,
                                ScriptMethodArguments arguments) {
  // The call checks the context's Node environment on every event; the
  // functions are made only where there is one.
  PageEventFunctions* functions = PageEventFunctions::For(isolate, context);
  if (!functions || arguments.count < 1)
    return false;
  v8::Local<v8::Value> result = CallScriptFunctionInContext(
      isolate, context, wrapper,
      functions->emitter(isolate, arguments.count - 1), arguments);
  if (result->IsInt32())
    return result.As<v8::Int32>()->Value() == 1;
  // A listener threw (the emission's result is then false): the flag is what
  // the listeners did before. Without an environment nothing was called.
  v8::Local<v8::Value> prevented;
  return node::GetCurrentEnvironment(context) &&
         functions->take_prevented(isolate)
             ->Call(context, v8::Undefined(isolate), 0, nullptr)
             .ToLocal(&prevented) &&
         prevented->IsTrue();
}

}  // namespace vornelle
