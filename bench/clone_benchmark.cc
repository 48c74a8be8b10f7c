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
#include "common/test/event_emission_test_binding.h"
#include "common/test/node_test_environment.h"
#include "engine/base/check.h"
#include "engine/content/common/structured_clone_message.h"

namespace {

// ourSerialize(value) -> Uint8Array over the message's own bytes (no copy).
void OurSerialize(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  auto message = std::make_unique<engine::StructuredCloneMessage>();
  // On failure the return value is left unset, so script sees undefined; ourDeserialize then gets
  // something that is not a view and gives undefined in turn.
  if (!vornelle::SerializeScriptValue(isolate, info[0], message.get())) {
    return;
  }
  const size_t size = message->size();
  // The backing store takes a mutable pointer, hence the cast. Pointer and size are both read
  // while the unique_ptr still owns the message, before release() below hands it over.
  void* data = const_cast<uint8_t*>(message->data());
  std::shared_ptr<v8::BackingStore> store = v8::ArrayBuffer::NewBackingStore(
      data, size,
      [](void*, size_t, void* owner) {
        // Runs once nothing refers to the backing store any more. The bytes belong to the message,
        // so the message is deleted and the data pointer is ignored.
        delete static_cast<engine::StructuredCloneMessage*>(owner);
      },
      message.release());
  info.GetReturnValue().Set(v8::Uint8Array::New(
      v8::ArrayBuffer::New(isolate, std::move(store)), 0, size));
}

// ourDeserialize(bytes) -> value, or null. As with v8.deserialize, large array
// buffers in the value may be views of |bytes|, which they keep alive.
void OurDeserialize(const v8::FunctionCallbackInfo<v8::Value>& info) {
  // An argument that is not a view gives undefined, whereas bytes that cannot be deserialised give
  // null.
  if (!info[0]->IsArrayBufferView()) {
    return;
  }
  v8::Local<v8::ArrayBufferView> view = info[0].As<v8::ArrayBufferView>();
  auto bytes = vornelle::ArrayBufferViewToSpan(view);
  // The backing store goes along with the raw pointer so that a value sharing these bytes can hold
  // on to them after the view itself is collected.
  v8::Local<v8::Value> value = vornelle::DeserializeScriptValueSharingBytes(
      info.GetIsolate(), const_cast<uint8_t*>(bytes.data()), bytes.size(),
      view->Buffer()->GetBackingStore());
  // A failed deserialisation comes back as an empty handle, which is turned into null before it
  // reaches the return value.
  info.GetReturnValue().Set(
      value.IsEmpty() ? v8::Local<v8::Value>(v8::Null(info.GetIsolate()))
                      : value);
}

// The spread in mediumValue is shallow: its 190 objects have their own ids, 0 to 189, but share
// one tags array and one nested object. Each large value is 1 << 20 = 1,048,576 characters or
// bytes, and "large" copies both in one call. A throw from the checks at the end stops the program
// in the constructor's CHECK, before anything is timed.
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

// Both emitters share one listener, so its work costs the same on either side. It adds the first
// argument after the event, which is 1: one emit from each side makes 2. An event missing from the
// front would shift the arguments and break that sum.
constexpr char kEmissionSetupScript[] = R"js(
  const EventEmitter = require('events');
  let received = 0;
  const listener = (event, first, second) => { received += first; };
  const target = createTestEventTarget();
  target.on('tick', listener);
  const plain = new EventEmitter();
  plain.on('tick', listener);
  globalThis.emitBench = {
    ours: () => target.emitFromNative('tick', 1, 'two'),
    node: () => plain.emit('tick', {}, 1, 'two'),
  };
  // Both roads reach the listener with the event first.
  emitBench.ours();
  emitBench.node();
  if (received !== 2) throw new Error('emission did not reach the listener');
)js";

// The test environment (one isolate with the binding kit's data and a Node
// environment, entered on the main thread for the whole run) with the
// benchmark's bindings.
class BenchEnvironment {
 public:
  BenchEnvironment() {
    vornelle::test::InitializeNodeForTesting();
    environment_ = std::make_unique<vornelle::test::NodeTestEnvironment>();
    // Needs the isolate of the environment created just above, and holds the handles made during
    // the rest of the set-up.
    v8::HandleScope scope(isolate());
    v8::Local<v8::Context> context = environment_->context();
    environment_->SetGlobal(
        "ourSerialize",
        v8::Function::New(context, OurSerialize).ToLocalChecked());
    environment_->SetGlobal(
        "ourDeserialize",
        v8::Function::New(context, OurDeserialize).ToLocalChecked());
    // Must come before the emission script, which calls createTestEventTarget as soon as it runs.
    vornelle::test::InstallEventEmissionTestBinding(*environment_);
    std::string exception;
    // A script that finishes without a value still yields a non-empty handle to undefined, so an
    // empty result means failure, and the exception text goes into the CHECK message.
    CHECK(!environment_->RunScript(kSetupScript, &exception).IsEmpty())
        << exception;
    CHECK(!environment_->RunScript(kEmissionSetupScript, &exception).IsEmpty())
        << exception;
  }

  ~BenchEnvironment() {
    // Reset by hand because members are destroyed after the destructor's body, which would be
    // after Node has been shut down.
    environment_.reset();
    vornelle::test::ShutdownNodeForTesting();
  }

  v8::Isolate* isolate() const { return environment_->isolate(); }
  v8::Local<v8::Context> context() const { return environment_->context(); }

  // The function a script expression evaluates to.
  v8::Local<v8::Function> Function(const std::string& expression) {
    v8::Local<v8::Value> value;
    // ToLocal is tested first, so IsFunction is never asked of an empty handle. The caller must
    // have a HandleScope open, since the returned handle lives in it.
    CHECK(environment_->RunScript(expression).ToLocal(&value) &&
          value->IsFunction())
        << expression;
    return value.As<v8::Function>();
  }

 private:
  std::unique_ptr<vornelle::test::NodeTestEnvironment> environment_;
};

// Set by main before the benchmarks run and deleted after them; a plain pointer, so nothing is
// torn down during static destruction.
BenchEnvironment* g_environment = nullptr;

// Calls the function |expression| evaluates to once per iteration.
void RunScriptFunction(benchmark::State& state, const std::string& expression) {
  v8::Isolate* isolate = g_environment->isolate();
  v8::HandleScope handle_scope(isolate);
  v8::Local<v8::Context> context = g_environment->context();
  // Looked up once, outside the loop, so that evaluating the expression is not part of the
  // measured time.
  v8::Local<v8::Function> function = g_environment->Function(expression);
  v8::Local<v8::Value> receiver = v8::Undefined(isolate);
  for (auto _ : state) {
    // Frees each call's result handle; without it they would pile up in the outer scope for the
    // whole run.
    v8::HandleScope iteration_scope(isolate);
    v8::Local<v8::Value> result;
    if (!function->Call(context, receiver, 0, nullptr).ToLocal(&result)) {
      state.SkipWithError("the script threw");
      break;
    }
    benchmark::DoNotOptimize(result);
  }
  state.SetItemsProcessed(state.iterations());
}

void RegisterBenchmarks() {
  // Emits per second of a two-argument event with one listener: ours from
  // native code through Node's callback machinery with a preventable event,
  // against EventEmitter.emit in script.
  for (const char* side : {"ours", "node"}) {
    benchmark::RegisterBenchmark((std::string("emit/") + side).c_str(),
                                 [side](benchmark::State& state) {
                                   // The captured pointer is to a string literal, so it stays
                                   // valid when the benchmark runs, long after this loop has
                                   // ended. "emit/ours" calls emitBench.ours.
                                   RunScriptFunction(
                                       state, std::string("emitBench.") + side);
                                 })
        ->Unit(benchmark::kMicrosecond);
  }
  vornelle::bench::AddTimeRatio("emit", "emit/ours", "emit/node");

  for (const char* name :
       {"small", "medium", "large_string", "large_bytes", "large"}) {
    // The names double as property names in the set-up script: "clone/ours/large_string" calls
    // cloneBench.ours.large_string. A name added here needs a function on both sides there.
    for (const char* side : {"ours", "node"}) {
      std::string benchmark_name = std::string("clone/") + side + "/" + name;
      benchmark::RegisterBenchmark(
          benchmark_name.c_str(),
          [side, name](benchmark::State& state) {
            RunScriptFunction(state,
                              std::string("cloneBench.") + side + "." + name);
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
  // The names given here must match the registered ones exactly, with our side first as the
  // numerator.
  vornelle::bench::AddTimeRatio("clone-small", "clone/ours/small",
                                "clone/node/small");
  vornelle::bench::AddTimeRatio("clone-large", "clone/ours/large",
                                "clone/node/large");
}

}  // namespace

int main(int argc, char** argv) {
  // Has to exist before any benchmark body runs, as each one reads it through the global.
  g_environment = new BenchEnvironment();
  RegisterBenchmarks();
  int result = vornelle::bench::RunBenchmarksAndPrintRatios(argc, argv);
  delete g_environment;
  return result;
}
