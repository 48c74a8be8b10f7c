// Process-wide Node initialisation for test binaries and the per-test Node
// environment.
#include "common/test/node_test_environment.h"

#include <uv.h>

#include <tuple>
#include <utility>

#include "engine/base/check.h"
#include "engine/binding/binding_per_isolate_data.h"
#include "engine/binding/test/node_process_for_tests.h"

namespace vornelle::test {

namespace {

// Lives from InitializeNodeForTesting() to ShutdownNodeForTesting().
std::unique_ptr<node::InitializationResult>& NodeInitialization() {
  // Built on first use. A null pointer means that Node is not initialised, and the three functions
  // below decide by that.
  static std::unique_ptr<node::InitializationResult> result;
  return result;
}

// Runs before any test script: exposes `require` and collects uncaught
// exceptions instead of letting Node end the process.
constexpr char kBootstrapScript[] = R"js(
  globalThis.require = require('module').createRequire(process.cwd() + '/');
  globalThis.uncaughtExceptions = [];
  process.on('uncaughtException', (error) => {
    globalThis.uncaughtExceptions.push(String(error));
  });
)js";

// Returns a function that deletes the global properties added after it was
// made.
constexpr char kGlobalsRemoverScript[] = R"js((() => {
  const initial = new Set(Reflect.ownKeys(globalThis));
  return () => {
    for (const key of Reflect.ownKeys(globalThis)) {
      if (!initial.has(key)) delete globalThis[key];
    }
  };
})())js";

std::string ToUtf8(v8::Isolate* isolate, v8::Local<v8::Value> value) {
  v8::String::Utf8Value text(isolate, value);
  // Utf8Value holds null when the value cannot be turned into a string, as with a symbol; that
  // gives an empty string. Passing the length keeps embedded NUL characters.
  return *text ? std::string(*text, text.length()) : std::string();
}

}  // namespace

void InitializeNodeForTesting() {
  auto& result = NodeInitialization();
  if (result)
    return;
  result = engine::test::InitializeNodeProcessForTests("vornelle_tests");
}

void ShutdownNodeForTesting() {
  auto& result = NodeInitialization();
  if (!result)
    return;
  node::TearDownOncePerProcess();
  // Clearing the pointer makes a second shutdown do nothing and makes GetNodeTestPlatform() fail
  // its CHECK instead of returning a platform that has been torn down.
  result.reset();
}

node::MultiIsolatePlatform* GetNodeTestPlatform() {
  CHECK(NodeInitialization()) << "InitializeNodeForTesting() has not run";
  return NodeInitialization()->platform();
}

NodeTestEnvironment::NodeTestEnvironment() {
  std::vector<std::string> errors;
  setup_ = node::CommonEnvironmentSetup::Create(
      GetNodeTestPlatform(), &errors,
      std::vector<std::string>{"vornelle_tests"}, std::vector<std::string>{},
      static_cast<node::EnvironmentFlags::Flags>(
          node::EnvironmentFlags::kOwnsProcessState |
          node::EnvironmentFlags::kNoGlobalSearchPaths |
          node::EnvironmentFlags::kNoCreateInspector));
  // Logged before the CHECK, so that the reasons for a failed creation are visible before the
  // process ends.
  for (const std::string& error : errors)
    LOG(ERROR) << "Node environment: " << error;
  CHECK(setup_) << "cannot create the Node environment";
  isolate_ = setup_->isolate();
  // The order matters: the lock must be held before the isolate is entered, and a handle scope
  // must be open before a Local of the context is made.
  locker_.emplace(isolate_);
  isolate_scope_.emplace(isolate_);
  handle_scope_.emplace(isolate_);
  context_scope_.emplace(setup_->context());
  // The `require` Node gives to a script loaded this way reaches only built-in modules, so the
  // script builds a full one with createRequire. The slash it adds to the working directory makes
  // lookups start inside that directory.
  CHECK(!node::LoadEnvironment(setup_->env(), kBootstrapScript).IsEmpty())
      << "the test bootstrap script failed";
  binding_data_ = engine::BindingPerIsolateData::Create(isolate_);
  v8::Local<v8::Value> remover;
  // Made after the bootstrap, so `require` and `uncaughtExceptions` count as initial properties
  // and stay; what a test adds later, such as `eventEmitterModule`, gets deleted.
  CHECK(RunScript(kGlobalsRemoverScript).ToLocal(&remover) &&
        remover->IsFunction());
  // Held as a Global because the destructor closes handle_scope_, which ends the Locals made here,
  // before it calls the function.
  remove_test_globals_.Reset(isolate_, remover.As<v8::Function>());
}

NodeTestEnvironment::~NodeTestEnvironment() {
  // Wrapped objects are deleted when their wrappers are collected, never when
  // the isolate is disposed: close the scope that kept the owner's handles,
  // drop what the test left on the global object and collect, so that nothing
  // the test made outlives it.
  context_scope_.reset();
  handle_scope_.reset();
  {
    // The long-lived scopes are closed by now, so this call needs its own. They end with the
    // block, so its handles do not keep anything alive during the collection below.
    v8::HandleScope scope(isolate_);
    v8::Context::Scope context_scope(context());
    v8::Local<v8::Function> remover = remove_test_globals_.Get(isolate_);
    // Must be reset by hand: the member's own destructor runs after setup_ has disposed the
    // isolate, too late to release a V8 handle.
    remove_test_globals_.Reset();
    v8::TryCatch try_catch(isolate_);
    // The result does not matter; a throw is dropped with the TryCatch.
    std::ignore = remover->Call(context(), v8::Undefined(isolate_), 0, nullptr);
  }
  // Destructors of wrapped objects run from here, while the environment, the binding data and the
  // isolate's lock still exist.
  CollectGarbage();
  node::Stop(setup_->env());
  // Released while the isolate is still locked and entered; the isolate is then left before its
  // lock is given up.
  binding_data_.reset();
  isolate_scope_.reset();
  locker_.reset();
  // Frees the environment and disposes the isolate (taking the isolate's lock
  // itself).
  setup_.reset();
}

v8::Local<v8::Context> NodeTestEnvironment::context() const {
  return setup_->context();
}

node::Environment* NodeTestEnvironment::env() const {
  return setup_->env();
}

uv_loop_s* NodeTestEnvironment::event_loop() const {
  return setup_->event_loop();
}

v8::MaybeLocal<v8::Value> NodeTestEnvironment::RunScript(
    std::string_view source,
    std::string* exception) {
  // Releases the handles made here on return, except the result. That is escaped only after the
  // inner block has closed, when the ticks and microtasks have run.
  v8::EscapableHandleScope scope(isolate_);
  v8::Local<v8::Context> context = this->context();
  v8::Local<v8::Value> result;
  {
    // The callback scope drains Node's ticks and the microtasks when it closes,
    // as after any call from native code into script.
    node::CallbackScope callback_scope(isolate_, v8::Object::New(isolate_),
                                       {0, 0});
    // Opened after the callback scope and so closed before it: an exception thrown while the ticks
    // drain is not caught here and does not reach `exception`.
    v8::TryCatch try_catch(isolate_);
    v8::Local<v8::String> code;
    v8::Local<v8::Script> script;
    // The chain stops at the first failure, so a source that does not parse and a script that
    // throws take the same path. The size is passed because a string_view need not end in NUL.
    if (!v8::String::NewFromUtf8(isolate_, source.data(),
                                 v8::NewStringType::kNormal,
                                 static_cast<int>(source.size()))
             .ToLocal(&code) ||
        !v8::Script::Compile(context, code).ToLocal(&script) ||
        !script->Run(context).ToLocal(&result)) {
      if (exception) {
        *exception = try_catch.HasCaught()
                         ? ToUtf8(isolate_, try_catch.Exception())
                         : std::string("(no exception)");
      }
      return {};
    }
  }
  return scope.Escape(result);
}

void NodeTestEnvironment::SpinLoop() {
  // Callbacks run by the loop must open a HandleScope of their own; without the seal, their
  // handles would pile up unnoticed in the scope that stays open for the environment's life.
  v8::SealHandleScope seal(isolate_);
  uv_loop_t* loop = event_loop();
  // Platform tasks can put new work on the loop and loop callbacks can post new tasks, so the two
  // alternate until a drain leaves the loop idle. A handle that stays active, such as a repeating
  // timer, keeps this from returning.
  do {
    uv_run(loop, UV_RUN_DEFAULT);
    GetNodeTestPlatform()->DrainTasks(isolate_);
  } while (uv_loop_alive(loop));
}

void NodeTestEnvironment::CollectGarbage() {
  for (int i = 0; i < 2; ++i) {
    // V8 accepts this request only when it runs with --expose-gc.
    isolate_->RequestGarbageCollectionForTesting(
        v8::Isolate::kFullGarbageCollection);
    // Drained inside the loop, so that what the first pass's tasks release is already garbage when
    // the second pass starts.
    GetNodeTestPlatform()->DrainTasks(isolate_);
  }
}

void NodeTestEnvironment::SetGlobal(std::string_view name,
                                    v8::Local<v8::Value> value) {
  v8::Local<v8::String> key =
      v8::String::NewFromUtf8(isolate_, name.data(),
                              v8::NewStringType::kInternalized,
                              static_cast<int>(name.size()))
          .ToLocalChecked();
  // Set() gives an empty Maybe when it throws; FromMaybe(false) makes that fail the CHECK just as
  // a plain false does.
  CHECK(context()->Global()->Set(context(), key, value).FromMaybe(false));
}

std::vector<std::string> NodeTestEnvironment::TakeUncaughtExceptions() {
  v8::HandleScope scope(isolate_);
  std::vector<std::string> texts;
  v8::Local<v8::Value> value;
  std::string exception;
  // splice(0) empties the array and returns its old elements in one step, so the next call does
  // not report them again. If a test has deleted the global, the script throws, and this records a
  // failure and returns an empty list.
  if (!RunScript("uncaughtExceptions.splice(0)", &exception).ToLocal(&value) ||
      !value->IsArray()) {
    ADD_FAILURE() << "cannot read uncaughtExceptions: " << exception;
    return texts;
  }
  v8::Local<v8::Array> array = value.As<v8::Array>();
  for (uint32_t i = 0; i < array->Length(); ++i) {
    v8::Local<v8::Value> item;
    // An element that cannot be read is skipped, so the list can be shorter than the array.
    if (array->Get(context(), i).ToLocal(&item))
      texts.push_back(ToUtf8(isolate_, item));
  }
  return texts;
}

void NodeTest::SetUp() {
  environment_ = std::make_unique<NodeTestEnvironment>();
}

void NodeTest::TearDown() {
  // Disposes the isolate, so a fixture that overrides TearDown() must release its own V8 handles
  // before calling this one.
  environment_.reset();
}

v8::Local<v8::Value> NodeTest::Run(std::string_view source) {
  std::string exception;
  v8::Local<v8::Value> result;
  if (!environment_->RunScript(source, &exception).ToLocal(&result)) {
    ADD_FAILURE() << "script threw " << exception << "\n  script: " << source;
    // ADD_FAILURE() does not stop the test, so the caller gets a usable handle rather than an
    // empty one. RunToString() then returns the text "undefined".
    return v8::Undefined(isolate());
  }
  return result;
}

std::string NodeTest::RunToString(std::string_view source) {
  return ToUtf8(isolate(), Run(source));
}

std::string NodeTest::RunExpectingException(std::string_view source) {
  std::string exception;
  v8::Local<v8::Value> result;
  if (environment_->RunScript(source, &exception).ToLocal(&result)) {
    ADD_FAILURE() << "script did not throw: " << source;
    return std::string();
  }
  // A syntax error counts as a throw too, because RunScript() reports compile and run failures
  // alike.
  return exception;
}

v8::Local<v8::String> NodeTest::Str(std::string_view text) const {
  return v8::String::NewFromUtf8(isolate(), text.data(),
                                 v8::NewStringType::kNormal,
                                 static_cast<int>(text.size()))
      .ToLocalChecked();
}

}  // namespace vornelle::test
