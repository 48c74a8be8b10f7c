// Structured-clone round trips (serialise then deserialise) of our messages
// against Node's own v8.serialize/v8.deserialize, both driven from script in
// one Node environment; ours is reached through a binding made for this
// benchmark. Ends with "ratio clone-small=" and "ratio clone-large=" (ours /
// Node's).
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <node.h>
#include <v8.h>

#include "bench/support/ratio_reporter.h"
#include "common/node_buffer_span.h"
#include "common/structured_clone.h"
#include "engine/base/check.h"
#include "engine/content/common/structured_clone_message.h"

namespace {

// ourSerialize(value) -> Uint8Array over the message's own bytes (no copy).
void OurSerialize(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  auto message = std::make_unique<engine::StructuredCloneMessage>();
  if (!vornelle::SerializeScriptValue(isolate, info[0], message.get())) {
    return;
  }
  const size_t size = message->size();
  void* data = const_cast<uint8_t*>(message->data());
  std::shared_ptr<v8::BackingStore> store = v8::ArrayBuffer::NewBackingStore(
      data, size,
      [](void*, size_t, void* owner) {
        delete static_cast<engine::StructuredCloneMessage*>(owner);
      },
      message.release());
  info.GetReturnValue().Set(v8::Uint8Array::New(
      v8::ArrayBuffer::New(isolate, std::move(store)), 0, size));
}

// ourDeserialize(bytes) -> value, or null.
void OurDeserialize(const v8::FunctionCallbackInfo<v8::Value>& info) {
  if (!info[0]->IsArrayBufferView()) {
    return;
  }
  auto bytes =
      vornelle::ArrayBufferViewToSpan(info[0].As<v8::ArrayBufferView>());
  v8::Local<v8::Value> value = vornelle::DeserializeScriptValue(
      info.GetIsolate(), bytes.data(), bytes.size());
  info.GetReturnValue().Set(
      value.IsEmpty() ? v8::Local<v8::Value>(v8::Null(info.GetIsolate()))
                      : value);
}

constexpr char kSetupScript[] = R"js(
  const v8 = require('v8');
  const smallValue = {id: 12345, name: 'a small message', tags: ['one', 'two', 'three'],
                      nested: {x: 1.5, y: true, z: null}};
  const mediumValue = Array.from({length: 190}, (_, i) => ({...smallValue, id: i}));
  const largeString = 'x'.repeat(1 << 20);
  const largeBytes = new Uint8Array(1 << 20).fill(7);
  const ours = (value) => ourDeserialize(ourSerialize(value));
  const node = (value) => v8.deserialize(v8.serialize(value));
  globalThis.cloneBench = {
    ours: {
      small: () => ours(smallValue),
      medium: () => ours(mediumValue),
      large_string: () => ours(largeString),
      large_bytes: () => ours(largeBytes),
      large: () => { ours(largeString); ours(largeBytes); },
    },
    node: {
      small: () => node(smallValue),
      medium: () => node(mediumValue),
      large_string: () => node(largeString),
      large_bytes: () => node(largeBytes),
      large: () => { node(largeString); node(largeBytes); },
    },
  };
  // The two sides must agree before they are timed.
  for (const [name, value] of [['small', smallValue], ['medium', mediumValue]]) {
    if (!require('util').isDeepStrictEqual(ours(value), node(value))) {
      throw new Error(name + ' copies differ');
    }
  }
  if (ours(largeString) !== largeString || ours(largeBytes).length !== largeBytes.length) {
    throw new Error('large copies differ');
  }
)js";

// One Node environment for the whole run, entered on the main thread.
class BenchEnvironment {
 public:
  BenchEnvironment() {
    initialization_ = node::InitializeOncePerProcess(
        {"clone_benchmark"},
        {node::ProcessInitializationFlags::kNoStdioInitialization,
         node::ProcessInitializationFlags::kNoDefaultSignalHandling,
         node::ProcessInitializationFlags::kDisableNodeOptionsEnv,
         node::ProcessInitializationFlags::kNoAdjustResourceLimits,
         node::ProcessInitializationFlags::kNoPrintHelpOrVersionOutput});
    CHECK(!initialization_->early_return());
    std::vector<std::string> errors;
    setup_ = node::CommonEnvironmentSetup::Create(
        initialization_->platform(), &errors,
        std::vector<std::string>{"clone_benchmark"}, std::vector<std::string>{},
        static_cast<node::EnvironmentFlags::Flags>(
            node::EnvironmentFlags::kOwnsProcessState |
            node::EnvironmentFlags::kNoCreateInspector));
    CHECK(setup_);
    isolate_ = setup_->isolate();
    locker_.emplace(isolate_);
    isolate_scope_.emplace(isolate_);
    handle_scope_.emplace(isolate_);
    context_scope_.emplace(setup_->context());
    v8::Local<v8::Context> context = setup_->context();
    v8::Local<v8::Object> global = context->Global();
    global
        ->Set(context, v8::String::NewFromUtf8Literal(isolate_, "ourSerialize"),
              v8::Function::New(context, OurSerialize).ToLocalChecked())
        .Check();
    global
        ->Set(context,
              v8::String::NewFromUtf8Literal(isolate_, "ourDeserialize"),
              v8::Function::New(context, OurDeserialize).ToLocalChecked())
        .Check();
    std::string setup =
        std::string(
            "globalThis.require = require('module').createRequire("
            "process.cwd() + '/');") +
        kSetupScript;
    CHECK(!node::LoadEnvironment(setup_->env(), setup.c_str()).IsEmpty());
  }

  ~BenchEnvironment() {
    node::Stop(setup_->env());
    context_scope_.reset();
    handle_scope_.reset();
    isolate_scope_.reset();
    locker_.reset();
    setup_.reset();
    node::TearDownOncePerProcess();
  }

  v8::Isolate* isolate() const { return isolate_; }
  v8::Local<v8::Context> context() const { return setup_->context(); }

  // cloneBench[side][name]
  v8::Local<v8::Function> Function(const char* side, const char* name) {
    v8::Local<v8::Context> context = setup_->context();
    v8::Local<v8::Value> bench =
        context->Global()->Get(context, Str("cloneBench")).ToLocalChecked();
    v8::Local<v8::Value> group =
        bench.As<v8::Object>()->Get(context, Str(side)).ToLocalChecked();
    return group.As<v8::Object>()
        ->Get(context, Str(name))
        .ToLocalChecked()
        .As<v8::Function>();
  }

 private:
  v8::Local<v8::String> Str(const char* text) {
    return v8::String::NewFromUtf8(isolate_, text).ToLocalChecked();
  }

  std::unique_ptr<node::InitializationResult> initialization_;
  std::unique_ptr<node::CommonEnvironmentSetup> setup_;
  v8::Isolate* isolate_ = nullptr;
  std::optional<v8::Locker> locker_;
  std::optional<v8::Isolate::Scope> isolate_scope_;
  std::optional<v8::HandleScope> handle_scope_;
  std::optional<v8::Context::Scope> context_scope_;
};

BenchEnvironment* g_environment = nullptr;

void RunScriptFunction(benchmark::State& state,
                       const char* side,
                       const char* name) {
  v8::Isolate* isolate = g_environment->isolate();
  v8::HandleScope handle_scope(isolate);
  v8::Local<v8::Context> context = g_environment->context();
  v8::Local<v8::Function> function = g_environment->Function(side, name);
  v8::Local<v8::Value> receiver = v8::Undefined(isolate);
  for (auto _ : state) {
    v8::HandleScope iteration_scope(isolate);
    v8::Local<v8::Value> result;
    if (!function->Call(context, receiver, 0, nullptr).ToLocal(&result)) {
      state.SkipWithError("the script threw");
      break;
    }
    benchmark::DoNotOptimize(result);
  }
}

void RegisterCloneBenchmarks() {
  for (const char* name :
       {"small", "medium", "large_string", "large_bytes", "large"}) {
    for (const char* side : {"ours", "node"}) {
      std::string benchmark_name = std::string("clone/") + side + "/" + name;
      benchmark::RegisterBenchmark(benchmark_name.c_str(),
                                   [side, name](benchmark::State& state) {
                                     RunScriptFunction(state, side, name);
                                   })
          ->Unit(benchmark::kMicrosecond);
    }
  }
  vornelle::bench::AddTimeRatio("clone-medium", "clone/ours/medium",
                                "clone/node/medium");
  vornelle::bench::AddTimeRatio("clone-large-string", "clone/ours/large_string",
                                "clone/node/large_string");
  vornelle::bench::AddTimeRatio("clone-large-bytes", "clone/ours/large_bytes",
                                "clone/node/large_bytes");
  vornelle::bench::AddTimeRatio("clone-small", "clone/ours/small",
                                "clone/node/small");
  vornelle::bench::AddTimeRatio("clone-large", "clone/ours/large",
                                "clone/node/large");
}

}  // namespace

int main(int argc, char** argv) {
  g_environment = new BenchEnvironment();
  RegisterCloneBenchmarks();
  int result = vornelle::bench::RunBenchmarksAndPrintRatios(argc, argv);
  delete g_environment;
  return result;
}
