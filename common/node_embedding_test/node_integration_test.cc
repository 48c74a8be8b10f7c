// Tests of Node environments run by the Node integration inside the engine's
// run loop: what script can use, the wait for the application's code, and
// the polling thread's wake-ups.
#include "common/node_integration.h"

#include <thread>

#include "common/app_lifecycle_probe.h"
#include "common/js_environment.h"
#include "common/node_embedding_test/node_embedding_fixture.h"
#include "common/node_environment.h"
#include "engine/base/bind.h"
#include "engine/base/current_thread.h"
#include "engine/base/environment.h"
#include "engine/base/run_loop.h"
#include "engine/base/task_observer.h"
#include "engine/base/time.h"
#include "engine/base/trace_log.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "node.h"

namespace vornelle::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Counts the tasks the test's thread runs while it lives.
class TaskCounter : public engine::TaskObserver {
 public:
  TaskCounter() { engine::CurrentThread::AddTaskObserver(this); }
  ~TaskCounter() override { engine::CurrentThread::RemoveTaskObserver(this); }
  void WillProcessTask(const engine::PendingTask&) override {}
  void DidProcessTask(const engine::PendingTask&) override { ++count_; }
  int count() const { return count_; }

 private:
  int count_ = 0;
};

using NodeIntegrationTest = NodeEmbeddingTest;

TEST_F(NodeIntegrationTest, MainProcessScriptUsesTimersPromisesTicksFsAndNet) {
  std::string main = WriteScriptFile("main_all.js", R"js(
    const fs = require('fs');
    const net = require('net');
    const order = [];
    process.nextTick(() => order.push('tick'));
    Promise.resolve().then(() => order.push('promise'));
    setTimeout(() => order.push('timer'), 5);
    setImmediate(() => order.push('immediate'));
    const facts = {
      type: process.type,
      isMain: require.main === module,
      argv1: process.argv[1] === __filename,
      version: process.versions.vornelle,
      resources: process.resourcesPath.endsWith('/resources'),
    };
    fs.readFile(__filename, 'utf8', (error, text) => {
      facts.readOwnSource = !error && text.includes('readOwnSource');
      const server = net.createServer((socket) => socket.pipe(socket));
      server.listen(0, '127.0.0.1', () => {
        const client = net.connect(server.address().port, '127.0.0.1');
        client.end('echo');
        let echoed = '';
        client.on('data', (data) => echoed += data);
        client.on('close', () => {
          server.close();
          facts.echoed = echoed;
          facts.order = order.sort().join(',');
          done(JSON.stringify(facts));
        });
      });
    });
  )js");
  StartEnvironment(NodeProcessKind::kBrowser, {main});
  integration()->WaitForAppCode();
  EXPECT_TRUE(integration()->app_code_loaded());
  StartPolling();
  RunUntilDone();
  ASSERT_EQ(results().size(), 1u);
  EXPECT_EQ(
      results()[0],
      R"({"type":"browser","isMain":true,"argv1":true,"version":"35.6.0",)"
      R"("resources":true,"readOwnSource":true,"echoed":"echo",)"
      R"("order":"immediate,promise,tick,timer"})");
}

TEST_F(NodeIntegrationTest, NodeOptionsReachNodeRewritten) {
  // Set by the test main before Node's initialisation; this binary's name
  // makes it a packaged application, so one allowed key is left.
  EXPECT_EQ(engine::ProcessEnvironment::Get("NODE_OPTIONS"),
            "--max-http-header-size=16000 ");
  std::string main = WriteScriptFile(
      "main_options.js", "done(String(require('http').maxHeaderSize));");
  StartEnvironment(NodeProcessKind::kBrowser, {main});
  EXPECT_THAT(results(), ElementsAre("16000"));
}

TEST_F(NodeIntegrationTest, MainProcessHiddenSearchList) {
  StartEnvironment(NodeProcessKind::kBrowser);
  v8::HandleScope scope(isolate());
  v8::Local<v8::Context> context = this->context();
  auto read_private = [&](const char* name) {
    v8::Local<v8::Private> key = v8::Private::ForApi(
        isolate(), v8::String::NewFromUtf8(isolate(), name).ToLocalChecked());
    v8::Local<v8::Value> value =
        context->Global()->GetPrivate(context, key).ToLocalChecked();
    v8::String::Utf8Value text(
        isolate(), v8::JSON::Stringify(context, value).ToLocalChecked());
    return std::string(*text, text.length());
  };
  // Fuse 5 is off in this build: the whole list.
  EXPECT_EQ(std::string(read_private("appSearchPaths")),
            R"(["app.vpak","app","default_app.vpak"])");
  EXPECT_EQ(std::string(read_private("appSearchPathsOnlyLoadVpak")), "false");
  // Hidden: script sees neither.
  EXPECT_EQ(RunScriptNow("Object.getOwnPropertyNames(globalThis).filter("
                         "(n) => n.startsWith('appSearch')).length"),
            "0");
}

TEST_F(NodeIntegrationTest, EachKindStartsItsOwnEnvironment) {
  const struct {
    NodeProcessKind kind;
    const char* facts;
  } kCases[] = {
      {NodeProcessKind::kRenderer,
       R"({"type":"renderer","appCodeLoaded":"function","require":"function",)"
       R"("setTimeout":"undefined","searchList":false})"},
      {NodeProcessKind::kUtility,
       R"({"type":"utility","appCodeLoaded":"undefined","require":"undefined",)"
       R"("setTimeout":"function","searchList":false})"},
      {NodeProcessKind::kWorker,
       R"({"type":"worker","appCodeLoaded":"undefined","require":"function",)"
       R"("setTimeout":"undefined","searchList":false})"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(NodeProcessKindName(c.kind));
    StartEnvironment(c.kind);
    v8::HandleScope scope(isolate());
    v8::Local<v8::Private> key = v8::Private::ForApi(
        isolate(), v8::String::NewFromUtf8Literal(isolate(), "appSearchPaths"));
    bool has_list =
        context()->Global()->HasPrivate(context(), key).FromMaybe(true);
    EXPECT_EQ(RunScriptNow(
                  "JSON.stringify({type: process.type, appCodeLoaded: typeof "
                  "process.appCodeLoaded, require: typeof globalThis.require, "
                  "setTimeout: typeof globalThis.setTimeout, searchList: " +
                  std::string(has_list ? "true" : "false") + "})"),
              c.facts);
    StopEnvironment();
  }
}

TEST_F(NodeIntegrationTest, WaitForAppCodeEndsOnLoadedShutdownOrNoWork) {
  // Loaded: returns at once although an hour-long timer keeps the loop busy.
  {
    std::string main = WriteScriptFile(
        "main_loaded.js", "globalThis.keep = setTimeout(() => {}, 3600e3);");
    StartEnvironment(NodeProcessKind::kBrowser, {main});
    integration()->WaitForAppCode();
    EXPECT_TRUE(integration()->app_code_loaded());
    RunScriptNow("clearTimeout(keep)");
    StopEnvironment();
  }
  // Shutting down: the application never reports it has loaded (the method
  // is replaced by one that does nothing); the wait ends when the lifecycle
  // starts shutting down, here from a timer of the application's.
  {
    // Shuts down once the application has called done().
    struct Probe : AppLifecycleProbe {
      bool IsShuttingDown() const override { return !results->empty(); }
      const std::vector<std::string>* results = nullptr;
    } probe;
    SetAppLifecycleProbe(&probe);
    std::string main = WriteScriptFile("main_shutdown.js", R"js(
      let ticks = 0;
      globalThis.ticker = setInterval(() => { if (++ticks === 3) done(''); }, 1);
    )js");
    StartEnvironment(NodeProcessKind::kBrowser, {main},
                     engine::BindRepeating([] {}));
    probe.results = &results();
    integration()->WaitForAppCode();
    EXPECT_FALSE(integration()->app_code_loaded());
    EXPECT_THAT(results(), ElementsAre(""));
    RunScriptNow("clearInterval(ticker)");
    SetAppLifecycleProbe(nullptr);
    StopEnvironment();
  }
  // No work left: the application's last timer fires and nothing is left.
  {
    std::string main = WriteScriptFile("main_nowork.js",
                                       "setTimeout(() => done('fired'), 20);");
    StartEnvironment(NodeProcessKind::kBrowser, {main},
                     engine::BindRepeating([] {}));
    integration()->WaitForAppCode();
    EXPECT_FALSE(integration()->app_code_loaded());
    EXPECT_THAT(results(), ElementsAre("fired"));
  }
}

TEST_F(NodeIntegrationTest, TimerFiresNotEarlyWithoutBusyPolling) {
  StartEnvironment(NodeProcessKind::kBrowser);
  StartPolling();
  // A second start does nothing: one poll stays outstanding.
  integration()->StartPolling();
  TaskCounter counter;
  engine::TimeTicks start = engine::TimeTicks::Now();
  PostScript(R"js(
    const started = process.hrtime.bigint();
    setTimeout(() => done(Number(process.hrtime.bigint() - started) / 1e6),
               100);
  )js");
  RunUntilDone();
  engine::TimeDelta elapsed = engine::TimeTicks::Now() - start;
  ASSERT_EQ(results().size(), 1u);
  EXPECT_GE(std::stod(results()[0]), 99.0);
  EXPECT_GE(elapsed.InMilliseconds(), 99);
  // The posted script, a wake-up after it, the step that runs the timer and
  // a few incidental ones; a busy poll would run thousands in 100 ms.
  EXPECT_LT(counter.count(), 12) << counter.count() << " tasks ran";
}

TEST_F(NodeIntegrationTest, OnlyStepsOutsideTheMainProcessAreTraced) {
  const struct {
    NodeProcessKind kind;
    bool traced;
  } kCases[] = {{NodeProcessKind::kBrowser, false},
                {NodeProcessKind::kRenderer, true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(NodeProcessKindName(c.kind));
    StartEnvironment(c.kind);
    StartPolling();
    ASSERT_TRUE(engine::TraceLog::GetInstance()->StartTracing("vornelle"));
    // Renderers have no timer globals; their require reaches them.
    PostScript(
        "(globalThis.setTimeout || require('timers').setTimeout)(() => "
        "done('fired'), 1)");
    RunUntilDone();
    std::vector<engine::TraceEvent> events =
        engine::TraceLog::GetInstance()->StopTracing();
    size_t steps = 0;
    for (const engine::TraceEvent& event : events) {
      if (event.name == "NodeIntegration::UvRunOnce" &&
          event.phase == engine::TraceEvent::kPhaseBegin) {
        ++steps;
      }
    }
    EXPECT_EQ(steps > 0, c.traced) << steps;
    StopEnvironment();
  }
}

TEST_F(NodeIntegrationTest, SocketOpenedInsideARunOnceStepIsServiced) {
  // Everything after loading happens in loop callbacks (run-once steps), and
  // no timer is pending that could end the polling thread's wait by chance:
  // each new socket must be seen by the very next wait.
  std::string main = WriteScriptFile("main_socket.js", R"js(
    const net = require('net');
    setImmediate(() => {
      const server = net.createServer((socket) => {
        socket.end('hello');
        server.close();
      });
      server.listen(0, '127.0.0.1', () => {
        const client = net.connect(server.address().port, '127.0.0.1');
        let text = '';
        client.on('data', (data) => text += data);
        client.on('end', () => done(text));
      });
    });
  )js");
  StartEnvironment(NodeProcessKind::kBrowser, {main});
  StartPolling();
  RunUntilDone();
  EXPECT_THAT(results(), ElementsAre("hello"));
}

TEST_F(NodeIntegrationTest, DestroyedWhilePollingEndsThreadAndDropsLateSteps) {
  StartEnvironment(NodeProcessKind::kBrowser);
  StartPolling();
  // Nothing scheduled: the polling thread waits without a time-out.
  engine::RunLoop().RunUntilIdle();
  // Script run outside any task sets a timer that is due at once; a wake-up
  // as after any task of the thread makes the polling thread queue a
  // run-once step. The integration goes before that step runs.
  RunScriptNow("setTimeout(() => { globalThis.fired = true; }, 0)");
  engine::PendingTask task;
  integration()->WillProcessTask(task);
  integration()->DidProcessTask(task);
  for (int i = 0; i < 60000 && engine::CurrentThread::IsIdleForTesting(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_FALSE(engine::CurrentThread::IsIdleForTesting());
  DestroyIntegration();
  engine::RunLoop().RunUntilIdle();
  EXPECT_EQ(RunScriptNow("String(globalThis.fired)"), "undefined");
}

}  // namespace
}  // namespace vornelle::test
