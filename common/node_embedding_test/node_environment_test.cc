// Tests of environment creation and loading: the process object the bundles
// leave, linked bindings, embedded bundles run as functions, the module hooks
// and a failed creation.
#include <optional>
#include <string>

#include "common/at_exit_cleanup_base.h"
#include "common/builtin_modules.h"
#include "common/builtin_script.h"
#include "common/isolate_callbacks.h"
#include "common/js_environment.h"
#include "common/node_embedding_test/node_embedding_fixture.h"
#include "common/node_environment.h"
#include "common/node_integration.h"
#include "engine/base/logging.h"
#include "engine/base/run_loop.h"
#include "engine/binding/microtask_runner_marks.h"
#include "engine/binding/page_module_callbacks.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "node.h"

namespace vornelle::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

using NodeEnvironmentTest = NodeEmbeddingTest;

// Checks loaded environments on the shared isolate, mostly by running script and comparing the
// strings it hands to done() or returns. Several tests set a Node context beside a bare V8
// context, because dynamic import, import.meta and WebAssembly compilation behave differently in
// the two. The log handler, the page callback table and the microtasks runner serve the whole
// process, so the tests that change them clear or recreate them before they end. Creation failure
// is tested in a child process, since it ends the process.
TEST_F(NodeEnvironmentTest, ProcessObjectOfTheMainProcess) {
  // The script assigns 'renderer' to process.type and then reads it back; the expected 'browser'
  // shows that the assignment has no effect. slice(2) drops the program and the script path, which
  // leaves the two extra arguments.
  std::string main = WriteScriptFile("main_process.js", R"js(
    process.on('loaded', () => done('loaded'));
    process.type = 'renderer';
    done(JSON.stringify({
      type: process.type,
      engine: process.versions.engine,
      helper: typeof process.helperExecPath,
      args: process.argv.slice(2),
      bundleIdHidden: !process.argv.some((a) => a.startsWith('vornelle/js2c')),
    }));
  )js");
  StartEnvironment(NodeProcessKind::kBrowser, {main, "--flag", "extra"});
  // No polling is needed, as both results arrive while the environment loads. Their order shows
  // that 'loaded' is emitted after the entry script has run.
  EXPECT_THAT(results(),
              ElementsAre(R"({"type":"browser","engine":"35.6.0",)"
                          R"("helper":"string","args":["--flag","extra"],)"
                          R"("bundleIdHidden":true})",
                          "loaded"));
}

// Called when script first asks for the binding by name; what it sets on exports is what
// process._linkedBinding returns.
void RegisterTestBinding(v8::Local<v8::Object> exports,
                         v8::Local<v8::Value> module,
                         v8::Local<v8::Context> context,
                         void* priv) {
  v8::Isolate* isolate = context->GetIsolate();
  exports
      ->Set(context, v8::String::NewFromUtf8Literal(isolate, "answer"),
            v8::Integer::New(isolate, 42))
      .Check();
}

TEST_F(NodeEnvironmentTest, BuiltinModulesAreLinkedBindings) {
  static const BuiltinModuleEntry kTestModules[] = {
      {"vornelle_test_binding", &RegisterTestBinding}};
  StartEnvironment(NodeProcessKind::kBrowser);
  AddBuiltinModules(environment()->env(), kTestModules);
  EXPECT_EQ(RunScriptNow("process._linkedBinding('vornelle_test_binding')."
                         "answer"),
            "42");
  // An unregistered name must throw and not give undefined. Only the start of the message is
  // compared.
  EXPECT_THAT(RunScriptNow("process._linkedBinding('vornelle_nosuch')"),
              HasSubstr("threw: Error: No such binding"));
}

// Collects error lines while it lives.
class ErrorLog {
 public:
  // The handler keeps a pointer to this object, so the destructor must remove it. One handler is
  // in place at a time, which is why the tests below open a separate block for each log.
  ErrorLog() {
    engine::SetLogMessageHandler([this](engine::LogSeverity severity,
                                        const char*, int,
                                        std::string_view message) {
      if (severity == engine::LOG_ERROR)
        lines.emplace_back(message);
      return severity == engine::LOG_ERROR;
    });
  }
  ~ErrorLog() { engine::SetLogMessageHandler({}); }
  std::vector<std::string> lines;
};

// Calls the bundle runner with three inputs that must fail: an unknown id, an id of Node's own and
// a real bundle that lacks its require. Each must return an empty handle and log one error naming
// the id, with no exception left for the caller.
TEST_F(NodeEnvironmentTest, BundleFailuresAreLoggedAndNotRethrown) {
  StartEnvironment(NodeProcessKind::kRenderer);
  v8::HandleScope scope(isolate());
  v8::Local<v8::Context> context = this->context();
  std::vector<v8::Local<v8::String>> parameters = {
      v8::String::NewFromUtf8Literal(isolate(), "process"),
      v8::String::NewFromUtf8Literal(isolate(), "require")};
  {
    ErrorLog log;
    EXPECT_TRUE(CompileAndCallBuiltinScript(context, "vornelle/js2c/nosuch",
                                            parameters, {})
                    .IsEmpty());
    // Node's own ids are not bundles.
    EXPECT_TRUE(
        CompileAndCallBuiltinScript(context, "fs", parameters, {}).IsEmpty());
    EXPECT_THAT(log.lines, ElementsAre(HasSubstr("vornelle/js2c/nosuch"),
                                       HasSubstr("fs")));
  }
  {
    // The renderer's bundle needs Node's require; without one it throws.
    ErrorLog log;
    v8::Local<v8::Value> process =
        context->Global()
            ->Get(context, v8::String::NewFromUtf8Literal(isolate(), "process"))
            .ToLocalChecked();
    // Arguments pair with the parameter names by position, so the bundle gets the real process
    // object and an undefined require.
    EXPECT_TRUE(CompileAndCallBuiltinScript(
                    context, "vornelle/js2c/renderer_init", parameters,
                    {process, v8::Undefined(isolate())})
                    .IsEmpty());
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_THAT(log.lines[0], HasSubstr("vornelle/js2c/renderer_init"));
    EXPECT_THAT(log.lines[0], HasSubstr("require is not a function"));
  }
  // Nothing is left pending: script goes on.
  EXPECT_EQ(RunScriptNow("1 + 1"), "2");
}

// Node's contexts load modules with Node's loader, import.meta included; a
// context no Node environment owns refuses import() and gets an empty
// import.meta.
TEST_F(NodeEnvironmentTest, DynamicImportOnlyInNodeContexts) {
  std::string module = WriteScriptFile("import_meta.mjs",
                                       "export const url = import.meta.url;\n");
  std::string main = WriteScriptFile("dynamic_import.js", R"js(
    Promise.all([
      import('fs').then((fs) => typeof fs.readFileSync),
      import('./import_meta.mjs').then((m) => m.url),
    ]).then((values) => done(values.join()),
            (error) => done(`${error.constructor.name}: ${error.message}`));
  )js");
  StartEnvironment(NodeProcessKind::kBrowser, {main});
  EXPECT_TRUE(HasNodeModuleCallbacks());
  // The imports settle asynchronously, so the loop has to be polled until the script calls done().
  StartPolling();
  RunUntilDone();
  // Promise.all keeps the order of its inputs and join() puts a comma between them: first the type
  // of readFileSync, then the module's URL.
  EXPECT_THAT(results(), ElementsAre("function,file://" + module));

  v8::HandleScope scope(isolate());
  v8::Local<v8::Context> foreign = v8::Context::New(isolate());
  v8::Context::Scope context_scope(foreign);
  // The script turns both outcomes into text, so the promise it returns is fulfilled even when the
  // import is refused, and its result can be compared directly.
  v8::Local<v8::Value> promise =
      v8::Script::Compile(foreign, v8::String::NewFromUtf8Literal(
                                       isolate(),
                                       "import('fs').then(() => 'loaded', (e) "
                                       "=> e.constructor.name + ': ' + "
                                       "e.message)"))
          .ToLocalChecked()
          ->Run(foreign)
          .ToLocalChecked();
  // This script runs outside any task, so the microtasks are run by hand; without this the promise
  // would still be pending and have no result to read.
  isolate()->PerformMicrotaskCheckpoint();
  ASSERT_TRUE(promise->IsPromise());
  EXPECT_EQ(std::string(*v8::String::Utf8Value(
                isolate(), promise.As<v8::Promise>()->Result())),
            std::string("TypeError: ") + kDynamicImportUnavailable);

  // The last argument marks the source as a module, which CompileModule requires and import.meta
  // needs.
  v8::ScriptOrigin origin(
      isolate(), v8::String::NewFromUtf8Literal(isolate(), "/x/foreign.mjs"), 0,
      0, false, -1, v8::Local<v8::Value>(), false, false, /*is_module=*/true);
  v8::ScriptCompiler::Source source(
      v8::String::NewFromUtf8Literal(
          isolate(), "globalThis.keys = Object.keys(import.meta).length;"),
      origin);
  v8::Local<v8::Module> foreign_module =
      v8::ScriptCompiler::CompileModule(isolate(), &source).ToLocalChecked();
  // The module imports nothing, so the resolver has nothing to answer. A failed instantiation
  // becomes false and fails the test.
  ASSERT_TRUE(foreign_module
                  ->InstantiateModule(
                      foreign,
                      [](v8::Local<v8::Context>, v8::Local<v8::String>,
                         v8::Local<v8::FixedArray>, v8::Local<v8::Module>) {
                        return v8::MaybeLocal<v8::Module>();
                      })
                  .FromMaybe(false));
  ASSERT_FALSE(foreign_module->Evaluate(foreign).IsEmpty());
  // The module stored the number of keys on the global: 0 means that nobody filled its
  // import.meta.
  EXPECT_EQ(std::string(*v8::String::Utf8Value(
                isolate(), foreign->Global()
                               ->Get(foreign, v8::String::NewFromUtf8Literal(
                                                  isolate(), "keys"))
                               .ToLocalChecked())),
            "0");
}

// The engine's page callbacks as a renderer would install them: they own
// one context, answer its import() and fill its modules' import.meta.
v8::Global<v8::Context>& PageContext() {
  // Outlives the test that fills it, so that test must reset it; the handle must not remain when
  // the isolate is destroyed.
  static v8::Global<v8::Context> context;
  return context;
}

// The check for an empty handle comes first, so while no page is set no context counts as one.
bool OwnsPageContext(v8::Local<v8::Context> context) {
  return !PageContext().IsEmpty() &&
         context == PageContext().Get(context->GetIsolate());
}

// Loads nothing and returns a promise that is already fulfilled: import('x') gives 'page x', a
// text that shows which callback answered.
v8::MaybeLocal<v8::Promise> ImportInPage(v8::Local<v8::Context> context,
                                         v8::Local<v8::Data>,
                                         v8::Local<v8::Value>,
                                         v8::Local<v8::String> specifier,
                                         v8::Local<v8::FixedArray>) {
  v8::Local<v8::Promise::Resolver> resolver =
      v8::Promise::Resolver::New(context).ToLocalChecked();
  v8::Isolate* isolate = context->GetIsolate();
  resolver
      ->Resolve(context,
                v8::String::Concat(
                    isolate, v8::String::NewFromUtf8Literal(isolate, "page "),
                    specifier))
      .Check();
  return resolver->GetPromise();
}

// For a context that is not the page, leaves the object untouched and returns false, which tells
// the caller that it was not filled here.
bool FillPageImportMeta(v8::Local<v8::Context> context,
                        v8::Local<v8::Module>,
                        v8::Local<v8::Object> meta) {
  if (!OwnsPageContext(context))
    return false;
  v8::Isolate* isolate = context->GetIsolate();
  meta->CreateDataProperty(
          context, v8::String::NewFromUtf8Literal(isolate, "url"),
          v8::String::NewFromUtf8Literal(isolate, "page-module"))
      .Check();
  return true;
}

// V8's import.meta callback returns nothing, so this adapter drops the answer of
// FillPageImportMeta.
void PageImportMeta(v8::Local<v8::Context> context,
                    v8::Local<v8::Module> module,
                    v8::Local<v8::Object> meta) {
  FillPageImportMeta(context, module, meta);
}

// A renderer's page callbacks, set on the isolate after Node's: pages import
// through them, Node's contexts still through Node, others refuse.
TEST_F(NodeEnvironmentTest, PageContextsImportThroughTheEnginesCallbacks) {
  // The timer holds the import back until polling starts, by which time the page callbacks are set
  // on the isolate. An import made during loading would not test that they leave Node's contexts
  // alone.
  std::string main = WriteScriptFile("later_import.js", R"js(
    setTimeout(() => import('fs').then((fs) => done(typeof fs.readFileSync),
                                       (e) => done('refused: ' + e.message)));
  )js");
  StartEnvironment(NodeProcessKind::kBrowser, {main});
  static const engine::PageModuleCallbacks kPageCallbacks{
      &OwnsPageContext, &ImportInPage, &FillPageImportMeta, &PageImportMeta};
  // Runs even when an ASSERT leaves the test early, so later tests find neither the callback table
  // nor the page context. Declared before the handle scope, it is destroyed after it.
  struct Cleanup {
    ~Cleanup() {
      engine::SetPageModuleCallbacks(nullptr);
      PageContext().Reset();
    }
  } cleanup;
  v8::HandleScope scope(isolate());
  v8::Local<v8::Context> page = v8::Context::New(isolate());
  PageContext().Reset(isolate(), page);
  engine::SetPageModuleCallbacks(&kPageCallbacks);
  isolate()->SetHostImportModuleDynamicallyCallback(&ImportInPage);
  isolate()->SetHostInitializeImportMetaObjectCallback(&PageImportMeta);
  // The two calls above went straight to the isolate, past Node's own set-up; Node's callbacks
  // must still count as present.
  EXPECT_TRUE(HasNodeModuleCallbacks());
  StartPolling();
  RunUntilDone();
  EXPECT_THAT(results(), ElementsAre("function")) << "Node's stay Node's";

  // Runs code in the given context and returns its value as text. The checkpoint settles a promise
  // whose work is only microtasks, and its result then takes the place of the promise; kImport
  // catches refusals, so it yields text either way.
  auto run = [&](v8::Local<v8::Context> context, const char* code) {
    v8::Context::Scope context_scope(context);
    v8::Local<v8::Value> value =
        v8::Script::Compile(
            context, v8::String::NewFromUtf8(isolate(), code).ToLocalChecked())
            .ToLocalChecked()
            ->Run(context)
            .ToLocalChecked();
    isolate()->PerformMicrotaskCheckpoint();
    if (value->IsPromise())
      value = value.As<v8::Promise>()->Result();
    return std::string(*v8::String::Utf8Value(isolate(), value));
  };
  const char* kImport =
      "import('x').then((v) => v, (e) => e.constructor.name + ': ' + "
      "e.message)";
  EXPECT_EQ(run(page, kImport), "page x");
  // A third context, neither the page nor Node's, must be refused even while both sets of
  // callbacks are in place.
  EXPECT_EQ(run(v8::Context::New(isolate()), kImport),
            std::string("TypeError: ") + kDynamicImportUnavailable);

  v8::Context::Scope context_scope(page);
  v8::ScriptOrigin origin(
      isolate(), v8::String::NewFromUtf8Literal(isolate(), "page.mjs"), 0, 0,
      false, -1, v8::Local<v8::Value>(), false, false, /*is_module=*/true);
  v8::ScriptCompiler::Source source(
      v8::String::NewFromUtf8Literal(isolate(),
                                     "globalThis.metaUrl = import.meta.url;"),
      origin);
  v8::Local<v8::Module> module =
      v8::ScriptCompiler::CompileModule(isolate(), &source).ToLocalChecked();
  ASSERT_TRUE(module
                  ->InstantiateModule(
                      page,
                      [](v8::Local<v8::Context>, v8::Local<v8::String>,
                         v8::Local<v8::FixedArray>, v8::Local<v8::Module>) {
                        return v8::MaybeLocal<v8::Module>();
                      })
                  .FromMaybe(false));
  // V8 asks for import.meta when the module first uses it, so the page's callback runs during this
  // evaluation and the url it sets lands in metaUrl.
  ASSERT_FALSE(module->Evaluate(page).IsEmpty());
  EXPECT_EQ(run(page, "metaUrl"), "page-module");
}

TEST_F(NodeEnvironmentTest, ProcessExitCodeIsReadWhenAnInteger) {
  StartEnvironment(NodeProcessKind::kBrowser);
  // Only a number that is an integer within int's range counts as a code. 2.5 has a fraction, '4'
  // is a string and 2 ** 40 is above 2147483647, so each reads as no code and is not rounded,
  // converted or cut. The throwing getter comes last because an accessor without a setter would
  // ignore a later plain assignment.
  const struct {
    const char* assignment;
    std::optional<int> code;
  } kCases[] = {
      {"delete process.exitCode", std::nullopt},
      {"process.exitCode = 3", 3},
      {"process.exitCode = 0", 0},
      {"process.exitCode = -2", -2},
      {"process.exitCode = 2.5", std::nullopt},
      {"process.exitCode = '4'", std::nullopt},
      {"process.exitCode = 2 ** 40", std::nullopt},
      {"Object.defineProperty(process, 'exitCode', {configurable: true, "
       "get() { throw new Error('no code'); }})",
       std::nullopt},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.assignment);
    RunScriptNow(c.assignment);
    // A getter that throws must also read as no code, with its exception swallowed.
    EXPECT_EQ(environment()->ReadProcessExitCode(), c.code);
  }
  // Nothing is left pending: script goes on.
  EXPECT_EQ(RunScriptNow("1 + 1"), "2");
}

TEST_F(NodeEnvironmentTest, MicrotasksRunAfterEachTask) {
  // No polling: only the microtasks runner can run the continuation.
  StartEnvironment(NodeProcessKind::kBrowser);
  // The tick is queued second but reported first, because Node empties its tick queue before it
  // runs promise continuations here.
  PostScript(
      "Promise.resolve().then(() => done('continued'));"
      "process.nextTick(() => done('ticked'));");
  RunUntilDone(2);
  EXPECT_THAT(results(), ElementsAre("ticked", "continued"));
  EXPECT_EQ(JsEnvironment::GetIsolate(), isolate());
}

TEST_F(NodeEnvironmentTest, WebAssemblyOnlyInNodeContexts) {
  StartEnvironment(NodeProcessKind::kBrowser);
  // The script's value is 'compiled' or the name of the error's class. The same bytes are used in
  // both contexts, so the CompileError in the bare one comes from the context and not from a bad
  // module.
  const char kCompile[] =
      "try { new WebAssembly.Module(new Uint8Array([0, 97, 115, 109, 1, 0, 0, "
      "0])); 'compiled' } catch (e) { e.constructor.name }";
  EXPECT_EQ(RunScriptNow(kCompile), "compiled");
  v8::HandleScope scope(isolate());
  v8::Local<v8::Context> foreign = v8::Context::New(isolate());
  v8::Context::Scope context_scope(foreign);
  v8::Local<v8::Value> result =
      v8::Script::Compile(foreign,
                          v8::String::NewFromUtf8Literal(isolate(), kCompile))
          .ToLocalChecked()
          ->Run(foreign)
          .ToLocalChecked();
  EXPECT_EQ(std::string(*v8::String::Utf8Value(isolate(), result)),
            "CompileError");
}

// Counts its deletion.
class TrackedObject : public AtExitCleanupBase {
 public:
  // The counter belongs to the test and must outlive the object, whose destructor writes through
  // the pointer.
  explicit TrackedObject(int* deleted) : deleted_(deleted) {}
  ~TrackedObject() override { ++*deleted_; }

 private:
  int* deleted_;
};

TEST_F(NodeEnvironmentTest, DestroyingTheMicrotasksRunner) {
  StartEnvironment(NodeProcessKind::kBrowser);
  JsEnvironment& js = EmbeddingProcess::js_environment();
  int deleted = 0;
  // Nothing here keeps or deletes these objects; destroying the runner deletes them, as the count
  // of 2 confirms.
  new TrackedObject(&deleted);
  new TrackedObject(&deleted);
  js.DestroyMicrotasksRunner();
  EXPECT_EQ(deleted, 2);
  EXPECT_TRUE(engine::IsScriptShutdownUnderway());
  // Tasks no longer make Node run microtasks.
  PostScript("Promise.resolve().then(() => done('continued'))");
  // The posted script does run and queues its continuation, but with no runner the continuation
  // stays on the isolate, so done() is not called.
  engine::RunLoop().RunUntilIdle();
  EXPECT_TRUE(results().empty());
  // A new runner picks the continuation up after the next task.
  engine::ResetMicrotaskRunnerMarksForTesting();
  // Also leaves a runner in place for later tests and for the process's teardown, which destroys
  // it again.
  js.CreateMicrotasksRunner();
  // The script itself does nothing; it only supplies a task, after which the new runner runs the
  // continuation left from before.
  PostScript("0");
  RunUntilDone();
  EXPECT_THAT(results(), ElementsAre("continued"));
}

using NodeEnvironmentDeathTest = NodeEmbeddingTest;

TEST_F(NodeEnvironmentDeathTest, FailedCreationEndsTheProcessWithAMessage) {
  // The block runs in a child process, so neither the frozen global nor the exit reaches the other
  // tests. Creation must end the process by itself: if CreateEnvironment returned, the check would
  // fail. Both the exit code and the message on standard error are compared.
  EXPECT_EXIT(
      {
        JsEnvironment& js = EmbeddingProcess::js_environment();
        v8::HandleScope scope(js.isolate());
        v8::Local<v8::Context> context = node::NewContext(js.isolate());
        v8::Context::Scope context_scope(context);
        // Node's bootstrap cannot define its globals on a frozen global.
        v8::Script::Compile(context,
                            v8::String::NewFromUtf8Literal(
                                js.isolate(), "Object.freeze(globalThis)"))
            .ToLocalChecked()
            ->Run(context)
            .ToLocalChecked();
        auto integration =
            NodeIntegration::CreateForPlatform(NodeProcessKind::kBrowser);
        integration->CreateEnvironment(context, js.platform(),
                                       js.max_young_generation_size());
      },
      ::testing::ExitedWithCode(
          NodeIntegration::kEnvironmentCreationFailedExitCode),
      "cannot start its script environment");
}

}  // namespace
}  // namespace vornelle::test
