// Process-wide V8 set-up and the plain-isolate fixture of the binding kit's
// tests.
#include "engine/binding/test/binding_test_isolate.h"

#include <uv.h>

#include "engine/base/check.h"
#include "engine/binding/test/node_process_for_tests.h"

namespace engine::test {

namespace {

// Keeps one Node and V8 start-up for the whole process and builds a new isolate, context and event
// loop on it for each fixture. The start-up result sits in a function-local static that the set-up
// and shut-down functions fill and clear; the fixture takes its platform from there, so set-up
// must come before the first fixture and shut-down after the last. The script runners share one
// compile-and-run helper and differ in whether a throw is a test failure.
std::unique_ptr<node::InitializationResult>& Initialization() {
  static std::unique_ptr<node::InitializationResult> result;
  return result;
}

// *text is null when the conversion to a string fails, for example when a toString throws; the
// caller then gets an empty string.
std::string ToUtf8(v8::Isolate* isolate, v8::Local<v8::Value> value) {
  v8::String::Utf8Value text(isolate, value);
  return *text ? std::string(*text, text.length()) : std::string();
}

// Compiles and runs `source` in `context`; false when it throws.
bool CompileAndRun(v8::Local<v8::Context> context,
                   std::string_view source,
                   v8::Local<v8::Value>* result) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::Local<v8::String> code =
      v8::String::NewFromUtf8(isolate, source.data(),
                              v8::NewStringType::kNormal,
                              static_cast<int>(source.size()))
          .ToLocalChecked();
  v8::Local<v8::Script> script;
  // A syntax error leaves Compile's result empty, so && skips Run; callers see the same false as
  // for a throw at run time.
  return v8::Script::Compile(context, code).ToLocal(&script) &&
         script->Run(context).ToLocal(result);
}

}  // namespace

void InitializeV8ForBindingTests() {
  if (Initialization())
    return;
  Initialization() = InitializeNodeProcessForTests("engine_binding_tests");
}

void ShutdownV8ForBindingTests() {
  if (!Initialization())
    return;
  node::TearDownOncePerProcess();
  Initialization().reset();
}

BindingTest::BindingTest() : loop_(std::make_unique<uv_loop_t>()) {
  CHECK(Initialization()) << "InitializeV8ForBindingTests() has not run";
  CHECK_EQ(uv_loop_init(loop_.get()), 0);
  allocator_ = node::CreateArrayBufferAllocator();
  isolate_ =
      node::NewIsolate(allocator_, loop_.get(), Initialization()->platform());
  CHECK(isolate_);
  isolate_scope_.emplace(isolate_);
  // Context::New returns a local handle, so a handle scope must be open first; the destructor
  // leaves these scopes in reverse order.
  handle_scope_.emplace(isolate_);
  v8::Local<v8::Context> context = v8::Context::New(isolate_);
  context_.Reset(isolate_, context);
  context_scope_.emplace(context);
  per_isolate_data_ = BindingPerIsolateData::Create(isolate_);
}

BindingTest::~BindingTest() {
  // Once the context and the test's handles are gone, a collection deletes
  // every wrapped object the test left alive (disposing the isolate would not).
  context_scope_.reset();
  context_.Reset();
  handle_scope_.reset();
  CollectGarbage();
  per_isolate_data_.reset();
  isolate_scope_.reset();
  node::MultiIsolatePlatform* platform = Initialization()->platform();
  // Tasks are drained while the isolate is still registered and alive; its allocator is freed only
  // after disposal, which may still release buffers through it.
  platform->DrainTasks(isolate_);
  platform->UnregisterIsolate(isolate_);
  isolate_->Dispose();
  node::FreeArrayBufferAllocator(allocator_);
  // The platform closes its handle on the loop asynchronously.
  uv_run(loop_.get(), UV_RUN_DEFAULT);
  CHECK_EQ(uv_loop_close(loop_.get()), 0);
}

v8::Local<v8::Value> BindingTest::Run(std::string_view source) {
  v8::TryCatch try_catch(isolate_);
  v8::Local<v8::Value> result;
  if (!CompileAndRun(context(), source, &result)) {
    ADD_FAILURE() << "script threw " << ToUtf8(isolate_, try_catch.Exception())
                  << "\n  script: " << source;
    return v8::Undefined(isolate_);
  }
  // No inner handle scope is opened here, so the handle stays valid in the fixture's own scope
  // until the test ends.
  return result;
}

std::string BindingTest::RunToString(std::string_view source) {
  return ToUtf8(isolate_, Run(source));
}

std::string BindingTest::RunExpectingException(std::string_view source) {
  v8::TryCatch try_catch(isolate_);
  v8::Local<v8::Value> result;
  if (CompileAndRun(context(), source, &result)) {
    ADD_FAILURE() << "script did not throw: " << source;
    return std::string();
  }
  // An Error becomes text such as "TypeError: x", while a script that throws the string 'a' gives
  // just a.
  return ToUtf8(isolate_, try_catch.Exception());
}

void BindingTest::SetGlobal(std::string_view name, v8::Local<v8::Value> value) {
  v8::Local<v8::String> key =
      v8::String::NewFromUtf8(isolate_, name.data(), v8::NewStringType::kNormal,
                              static_cast<int>(name.size()))
          .ToLocalChecked();
  CHECK(context()->Global()->Set(context(), key, value).FromMaybe(false));
}

void BindingTest::CollectGarbage() {
  // Tasks run after the first collection can release further objects, which the second one can
  // then reclaim.
  for (int i = 0; i < 2; ++i) {
    isolate_->RequestGarbageCollectionForTesting(
        v8::Isolate::kFullGarbageCollection);
    Initialization()->platform()->DrainTasks(isolate_);
  }
}

}  // namespace engine::test
