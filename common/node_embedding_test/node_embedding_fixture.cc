// The embedding tests' process-wide script environment and fixture.
#include "common/node_embedding_test/node_embedding_fixture.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

#include "common/js_environment.h"
#include "common/node_environment.h"
#include "engine/base/bind.h"
#include "engine/base/check.h"
#include "engine/base/run_loop.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/base/test/run_loop_deadline.h"
#include "engine/base/test/task_environment.h"
#include "engine/base/time.h"
#include "engine/binding/binding_function_template.h"
#include "node.h"

namespace vornelle::test {

namespace {

// Keeps one isolate, task environment and script directory for the whole test process and builds a
// new Node context and environment on them at each StartEnvironment. Script reports back through
// done(), whose strings collect in results_ and end a waiting RunUntilDone. Stopping goes in a
// fixed order: polling first, then the environment, then the integration, and last the context is
// exited.
struct ProcessState {
  std::unique_ptr<engine::test::TaskEnvironment> task_environment;
  std::unique_ptr<JsEnvironment> js_environment;
  std::string script_directory;
};

// Allocated once and not deleted, so no static destructor of this state runs at process exit;
// EmbeddingProcess::TearDown frees the parts in order instead.
ProcessState& State() {
  static ProcessState* state = new ProcessState();
  return *state;
}

v8::Local<v8::String> ToV8(v8::Isolate* isolate, const std::string& text) {
  return v8::String::NewFromUtf8(isolate, text.data(),
                                 v8::NewStringType::kNormal,
                                 static_cast<int>(text.size()))
      .ToLocalChecked();
}

// Converting to a string can throw, as for a symbol or an object whose toString throws; the UTF-8
// value is then null and the placeholder is returned.
std::string ToUtf8(v8::Isolate* isolate, v8::Local<v8::Value> value) {
  v8::String::Utf8Value text(isolate, value);
  return *text ? std::string(*text, text.length()) : std::string("(null)");
}

// Long enough for a loaded machine under sanitizers; only a hung test waits
// this long.
constexpr engine::TimeDelta kWatchdog = engine::TimeDelta::FromSeconds(60);

}  // namespace

void EmbeddingProcess::SetUp() {
  ProcessState& state = State();
  state.task_environment = std::make_unique<engine::test::TaskEnvironment>();
  state.js_environment =
      std::make_unique<JsEnvironment>(uv_default_loop(), false);
  {
    // Node's per-process initialisation belongs to the process's first
    // integration.
    std::unique_ptr<NodeIntegration> first =
        NodeIntegration::CreateForPlatform(NodeProcessKind::kBrowser);
    v8::HandleScope scope(state.js_environment->isolate());
    first->Initialize(state.js_environment->context());
  }
  state.js_environment->CreateMicrotasksRunner();
  // mkdtemp replaces the X characters in place, so this must be a writable array and not a pointer
  // to a literal.
  char directory[] = "/tmp/vornelle_embedding_XXXXXX";
  CHECK(mkdtemp(directory));
  state.script_directory = directory;
}

void EmbeddingProcess::TearDown() {
  ProcessState& state = State();
  state.js_environment->DestroyMicrotasksRunner();
  // The isolate has to go before Node's per-process teardown, which shuts down the V8 it runs on.
  state.js_environment.reset();
  node::TearDownOncePerProcess();
  state.task_environment.reset();
  std::error_code ignored;
  std::filesystem::remove_all(state.script_directory, ignored);
}

JsEnvironment& EmbeddingProcess::js_environment() {
  return *State().js_environment;
}

std::string WriteScriptFile(const std::string& name,
                            const std::string& source) {
  std::string path = State().script_directory + "/" + name;
  // A name used before is overwritten. The stream is closed on return, so the text is in the file
  // before the caller uses the path.
  std::ofstream out(path, std::ios::trunc);
  out << source;
  return path;
}

NodeEmbeddingTest::NodeEmbeddingTest() = default;

// StopEnvironment checks what is still there, so a test that has already stopped its environment
// can pass through it again.
NodeEmbeddingTest::~NodeEmbeddingTest() {
  StopEnvironment();
}

v8::Isolate* NodeEmbeddingTest::isolate() const {
  return EmbeddingProcess::js_environment().isolate();
}

v8::Local<v8::Context> NodeEmbeddingTest::context() const {
  return context_.Get(isolate());
}

void NodeEmbeddingTest::StartEnvironment(
    NodeProcessKind kind,
    std::vector<std::string> arguments,
    engine::RepeatingClosure on_app_code_loaded) {
  results_.clear();
  JsEnvironment& js = EmbeddingProcess::js_environment();
  v8::Isolate* isolate = js.isolate();
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = node::NewContext(isolate);
  ASSERT_FALSE(context.IsEmpty());
  context_.Reset(isolate, context);
  // Entered by hand because the context must stay current after this method returns; the flag
  // makes StopEnvironment exit it once.
  context->Enter();
  context_entered_ = true;

  v8::Local<v8::Function> done =
      engine::CreateBindingFunctionTemplate(
          isolate,
          std::function<void(v8::Isolate*, v8::Local<v8::Value>)>(
              [this](v8::Isolate* isolate, v8::Local<v8::Value> value) {
                results_.push_back(ToUtf8(isolate, value));
                // quit_ is set only while RunUntilDone waits. A call made at any other time is
                // just recorded, and the next RunUntilDone counts it.
                if (quit_ && results_.size() >= wanted_results_)
                  quit_();
              }))
          ->GetFunction(context)
          .ToLocalChecked();
  // Installed before the environment loads, because an entry script may call done() while it is
  // being loaded.
  ASSERT_TRUE(
      context->Global()->Set(context, ToV8(isolate, "done"), done).FromJust());

  integration_ = NodeIntegration::CreateForPlatform(kind);
  arguments.insert(arguments.begin(), "/usr/lib/vornelle/vornelle");
  environment_ = integration_->CreateEnvironmentWithArgs(
      context, js.platform(), js.max_young_generation_size(),
      std::move(arguments), {}, std::move(on_app_code_loaded));
  ASSERT_TRUE(environment_);
  integration_->LoadEnvironment(environment_.get());
  integration_->set_environment(environment_.get());
}

void NodeEmbeddingTest::StartPolling() {
  integration_->PrepareEmbedThread();
  integration_->StartPolling();
}

void NodeEmbeddingTest::RunUntilDone(size_t count) {
  RunUntilDone(count, kWatchdog);
}

// The count covers all results since StartEnvironment: with two recorded, a wait for 2 returns at
// once and a wait for 3 needs one more.
void NodeEmbeddingTest::RunUntilDone(size_t count, engine::TimeDelta deadline) {
  wanted_results_ = count;
  if (results_.size() >= count)
    return;
  engine::RunLoop run_loop;
  quit_ = [&run_loop] { run_loop.Quit(); };
  const bool quit_by_itself =
      engine::test::RunLoopUntilQuitOrDeadline(run_loop, deadline);
  // quit_ refers to the local run loop, so it must be cleared before this frame ends; a later
  // done() would otherwise call into a destroyed loop.
  quit_ = nullptr;
  EXPECT_TRUE(quit_by_itself) << "done() was called " << results_.size()
                              << " times, " << count << " expected";
}

void NodeEmbeddingTest::PostScript(const std::string& source) {
  // The task holds a plain pointer to the fixture and must run while the test is alive.
  engine::SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
      FROM_HERE, engine::BindOnce(
                     [](NodeEmbeddingTest* self, const std::string& source) {
                       std::string result = self->RunScriptNow(source);
                       // A search from position 0 matches only at the start, so a result that
                       // merely contains the word later on passes.
                       EXPECT_EQ(result.rfind("threw:", 0), std::string::npos)
                           << result;
                     },
                     engine::Unretained(this), source));
}

std::string NodeEmbeddingTest::RunScriptNow(const std::string& source) {
  v8::Isolate* isolate = this->isolate();
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = this->context();
  v8::Context::Scope context_scope(context);
  // Catches syntax errors as well as throws, so neither stays pending on the isolate that the
  // tests share.
  v8::TryCatch try_catch(isolate);
  v8::Local<v8::Script> script;
  v8::Local<v8::Value> result;
  if (!v8::Script::Compile(context, ToV8(isolate, source)).ToLocal(&script) ||
      !script->Run(context).ToLocal(&result)) {
    return "threw: " + (try_catch.HasCaught()
                            ? ToUtf8(isolate, try_catch.Exception())
                            : std::string("(nothing)"));
  }
  return ToUtf8(isolate, result);
}

// Ends the integration early. For kinds other than the worker the environment outlives it here and
// is freed by StopEnvironment.
void NodeEmbeddingTest::DestroyIntegration() {
  if (!integration_)
    return;
  integration_->StopEmbedThread();
  integration_->set_environment(nullptr);
  if (integration_->kind() == NodeProcessKind::kWorker && environment_) {
    // The environment lives on the worker's own loop: free it first.
    node::Stop(environment_->env(), node::StopFlags::kDoNotTerminateIsolate);
    environment_.reset();
  }
  integration_.reset();
}

void NodeEmbeddingTest::StopEnvironment() {
  // Worked out now because the integration is gone by the time the loop is run below.
  const bool shared_loop =
      integration_ && integration_->kind() != NodeProcessKind::kWorker;
  if (integration_) {
    integration_->StopEmbedThread();
    integration_->set_environment(nullptr);
  }
  if (environment_) {
    // The isolate is the process's: it must go on running scripts after this
    // environment.
    node::Stop(environment_->env(), node::StopFlags::kDoNotTerminateIsolate);
    environment_.reset();
  }
  integration_.reset();
  // Runs the close callback of the integration's wake-up handle.
  if (shared_loop)
    uv_run(uv_default_loop(), UV_RUN_NOWAIT);
  if (context_entered_) {
    v8::HandleScope scope(isolate());
    context()->Exit();
    context_entered_ = false;
  }
  context_.Reset();
}

}  // namespace vornelle::test
