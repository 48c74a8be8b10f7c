// Tests of Node environments run by the Node integration inside the engine's
// run loop: what script can use, the wait for the application's code, and
// the polling thread's wake-ups.
#include "common/node_integration.h"

#include <dirent.h>
#include <sched.h>
#include <sys/syscall.h>

#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "common/app_lifecycle_probe.h"
#include "common/js_environment.h"
#include "common/microtasks_runner.h"
#include "common/node_embedding_test/node_embedding_fixture.h"
#include "common/node_environment.h"
#include "engine/base/bind.h"
#include "engine/base/current_thread.h"
#include "engine/base/environment.h"
#include "engine/base/run_loop.h"
#include "engine/base/task_observer.h"
#include "engine/base/test/run_loop_deadline.h"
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

// Counts the run-once steps the polling thread queues on the test's thread
// while it lives (the tasks it posts).
class RunOnceStepCounter : public engine::TaskObserver {
 public:
  RunOnceStepCounter() { engine::CurrentThread::AddTaskObserver(this); }
  ~RunOnceStepCounter() override {
    engine::CurrentThread::RemoveTaskObserver(this);
  }
  void WillProcessTask(const engine::PendingTask&) override {}
  void DidProcessTask(const engine::PendingTask& task) override {
    const char* function = task.posted_from.function_name();
    if (function && std::string(function) == "WakeupMainThread")
      ++count_;
  }
  int count() const { return count_; }

 private:
  int count_ = 0;
};

class NodeIntegrationTest : public NodeEmbeddingTest {
 protected:
  void ExpectWorkLeftByATaskRuns();
};

// The time-out, in milliseconds, of the epoll wait a thread of this process is
// blocked in on an epoll set that watches `loop`'s backend descriptor (the
// polling thread's set); none while no thread is blocked in such a wait.
// Read from /proc: each thread's current system call and its arguments, and
// each epoll descriptor's watched descriptors.
std::optional<int> BlockedPollTimeout(uv_loop_t* loop) {
  const std::string backend = std::to_string(uv_backend_fd(loop));
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks)
    return std::nullopt;
  std::optional<int> found;
  while (dirent* entry = readdir(tasks)) {
    if (entry->d_name[0] == '.')
      continue;
    std::ifstream fields(std::string("/proc/self/task/") + entry->d_name +
                         "/syscall");
    long number = -1;
    unsigned long long epoll_fd = 0, unused = 0, timeout = 0;
    fields >> number >> std::hex >> epoll_fd >> unused >> unused >> timeout;
    if (!fields || (number != SYS_epoll_wait && number != SYS_epoll_pwait))
      continue;
    std::ifstream lines("/proc/self/fdinfo/" + std::to_string(epoll_fd));
    for (std::string line; std::getline(lines, line);) {
      std::istringstream words(line);
      std::string key, fd;
      words >> key >> fd;
      if (key == "tfd:" && fd == backend)
        found = static_cast<int>(static_cast<uint32_t>(timeout));
    }
  }
  closedir(tasks);
  return found;
}

// Runs the owner's thread's ready tasks (the run-once step the polling
// thread waits for among them) until the polling thread is blocked in its
// wait with a time-out that `accept` takes, and returns that time-out; none
// when that has not happened by a generous deadline.
template <typename Accept>
std::optional<int> WaitUntilPollingThreadBlocks(uv_loop_t* loop,
                                                Accept accept) {
  const engine::TimeTicks give_up =
      engine::TimeTicks::Now() + engine::TimeDelta::FromSeconds(60);
  while (engine::TimeTicks::Now() < give_up) {
    engine::RunLoop().RunUntilIdle();
    std::optional<int> timeout = BlockedPollTimeout(loop);
    if (timeout && accept(*timeout))
      return timeout;
    // The state asked about is another thread's system call: nothing to
    // wait on but the scheduler.
    sched_yield();
  }
  return std::nullopt;
}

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

TEST_F(NodeIntegrationTest, TimerFiresNotEarly) {
  StartEnvironment(NodeProcessKind::kBrowser);
  StartPolling();
  // A second start does nothing: one poll stays outstanding.
  integration()->StartPolling();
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
}

TEST_F(NodeIntegrationTest, PollingThreadWaitsForTheTimerInsteadOfSpinning) {
  StartEnvironment(NodeProcessKind::kBrowser);
  StartPolling();
  // An hour-long timer: the polling thread blocks in its wait with a real
  // time-out (the timer's, or an earlier one of Node's own), and the owner's
  // thread has nothing to run meanwhile. A poll that spun (a wake-up never
  // consumed, a time-out of 0) would not be seen blocked like this.
  PostScript("globalThis.hour = setTimeout(() => {}, 3600e3)");
  engine::RunLoop().RunUntilIdle();
  EXPECT_TRUE(WaitUntilPollingThreadBlocks(
      integration()->uv_loop(), [](int timeout) { return timeout != 0; }));
  EXPECT_TRUE(engine::CurrentThread::IsIdleForTesting());
  RunScriptNow("clearTimeout(hour)");
}

TEST_F(NodeIntegrationTest, TaskThatSetsATimerWakesTheWaitingPoll) {
  // The polling thread has read the loop's time-out and waits with it: none,
  // or some seconds for a timer Node keeps. A task of the owner's thread that
  // is not a loop step then sets a 1 ms timer: the loop's time-out changed
  // under the wait, and only the wake-up after that task makes the polling
  // thread wait again with the new one. Without it the timer fires only when
  // the old time-out ends, after this test's deadline.
  StartEnvironment(NodeProcessKind::kBrowser);
  StartPolling();
  constexpr int kShortestUsefulTimeoutMs = 5000;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    engine::RunLoop().RunUntilIdle();
    std::optional<int> waiting =
        WaitUntilPollingThreadBlocks(integration()->uv_loop(), [](int timeout) {
          return timeout == -1 || timeout >= kShortestUsefulTimeoutMs;
        });
    ASSERT_TRUE(waiting);
    const int deadline_ms =
        *waiting == -1 ? kShortestUsefulTimeoutMs : *waiting - 2000;
    PostScript("setTimeout(() => done('fired'), 1)");
    RunUntilDone(round + 1, engine::TimeDelta::FromMilliseconds(deadline_ms));
    ASSERT_EQ(results().size(), static_cast<size_t>(round + 1));
  }
}

TEST_F(NodeIntegrationTest, TasksThatLeaveTheLoopAloneWakeNoThread) {
  // Script that gives the loop nothing new (as a message handler that only
  // answers), and engine tasks with no script at all: the polling thread
  // stays in its wait and queues no step. Waking it after each such task
  // would cost two thread switches per message: 20 or more steps here. The
  // loop may still take a step or two of its own, for work the script engine
  // posts to it (a collection on a loaded machine); those are allowed.
  StartEnvironment(NodeProcessKind::kBrowser);
  StartPolling();
  auto idle = [](int timeout) { return timeout == -1 || timeout >= 5000; };
  ASSERT_TRUE(WaitUntilPollingThreadBlocks(integration()->uv_loop(), idle));
  RunOnceStepCounter steps;
  for (int i = 0; i < 20; ++i) {
    PostScript("globalThis.count = (globalThis.count || 0) + 1");
    engine::SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
        FROM_HERE, engine::BindOnce([] {}));
    ASSERT_TRUE(WaitUntilPollingThreadBlocks(integration()->uv_loop(), idle));
  }
  EXPECT_LE(steps.count(), 2);
  EXPECT_EQ(RunScriptNow("String(globalThis.count)"), "20");
}

// Each task below leaves one piece of work and nothing else, while the poll
// waits without a time-out: ticks and microtasks are no loop events at all;
// an immediate and a due timer are loop work the waiting poll does not know
// of; a tick or a microtask that schedules loop work gives the loop that work
// only once it runs after the task. Each must run.
void NodeIntegrationTest::ExpectWorkLeftByATaskRuns() {
  const struct {
    const char* script;
    const char* result;
  } kCases[] = {
      {"process.nextTick(() => done('tick'))", "tick"},
      {"Promise.resolve().then(() => done('microtask'))", "microtask"},
      {"setImmediate(() => done('immediate'))", "immediate"},
      {"setTimeout(() => done('timer'), 0)", "timer"},
      {"process.nextTick(() => setImmediate(() => done('tick, immediate')))",
       "tick, immediate"},
      {"Promise.resolve().then(() => setTimeout(() => done('microtask, "
       "timer'), 1))",
       "microtask, timer"},
  };
  auto idle = [](int timeout) { return timeout == -1 || timeout >= 5000; };
  size_t ran = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.script);
    ASSERT_TRUE(WaitUntilPollingThreadBlocks(integration()->uv_loop(), idle));
    PostScript(c.script);
    RunUntilDone(++ran);
    ASSERT_EQ(results().size(), ran);
    EXPECT_EQ(results().back(), c.result);
  }
}

TEST_F(NodeIntegrationTest, WorkATaskLeavesQueuedRunsThoughThePollWaits) {
  StartEnvironment(NodeProcessKind::kBrowser);
  StartPolling();
  ExpectWorkLeftByATaskRuns();
}

// The same with the thread's microtasks runner observing the tasks first, as
// in the main and utility processes: the integration leaves the ticks to it
// and still sees the loop work they leave.
TEST_F(NodeIntegrationTest, WorkLeftByTicksTheMicrotasksRunnerRanWakesThePoll) {
  StartEnvironment(NodeProcessKind::kBrowser);
  MicrotasksRunner runner(isolate());
  engine::CurrentThread::AddTaskObserver(&runner);
  StartPolling();
  ExpectWorkLeftByATaskRuns();
  EXPECT_TRUE(MicrotasksRunner::RanAfterCurrentTask())
      << "the runner never ran, so nothing here was left to it";
  engine::CurrentThread::RemoveTaskObserver(&runner);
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
  // The first task the thread runs from here is that step: the integration
  // is destroyed just before it runs.
  struct DestroyBeforeNextTask : engine::TaskObserver {
    explicit DestroyBeforeNextTask(std::function<void()> destroy)
        : destroy(std::move(destroy)) {
      engine::CurrentThread::AddTaskObserver(this);
    }
    ~DestroyBeforeNextTask() override {
      engine::CurrentThread::RemoveTaskObserver(this);
    }
    void WillProcessTask(const engine::PendingTask&) override {
      if (!destroyed) {
        destroyed = true;
        destroy();
      }
    }
    void DidProcessTask(const engine::PendingTask&) override {
      if (destroyed && quit)
        quit.Run();
    }
    std::function<void()> destroy;
    bool destroyed = false;
    engine::RepeatingClosure quit;
  } observer([this] { DestroyIntegration(); });
  engine::RunLoop run_loop;
  observer.quit = run_loop.QuitClosure();
  EXPECT_TRUE(engine::test::RunLoopUntilQuitOrDeadline(
      run_loop, engine::TimeDelta::FromSeconds(60)))
      << "the polling thread queued no step";
  EXPECT_TRUE(observer.destroyed);
  EXPECT_FALSE(integration());
  engine::RunLoop().RunUntilIdle();
  EXPECT_EQ(RunScriptNow("String(globalThis.fired)"), "undefined");
}

}  // namespace
}  // namespace vornelle::test
