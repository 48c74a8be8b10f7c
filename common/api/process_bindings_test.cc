// Tests of the process bindings and the process information members, from
// script on a real Node process object.
#include "common/api/process_bindings.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/utsname.h>

#include <memory>

#include <uv.h>
#include <string>

#include "common/api/app_lifecycle_hooks.h"
#include "common/api/heap_snapshot_writer.h"
#include "common/native_function.h"
#include "common/process_kind.h"
#include "common/script_arguments.h"
#include "common/test/node_test_environment.h"
#include "engine/base/file.h"
#include "engine/base/file_util.h"
#include "engine/base/json_reader.h"
#include "engine/base/process_metrics.h"
#include "engine/base/scoped_temp_dir.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

// Binds a ProcessBindings on the environment's loop to the real `process`.
class ProcessBindingsTest : public test::NodeTest {
 protected:
  // The base SetUp comes first because the isolate, the context and the loop used below belong to
  // its Node environment.
  void SetUp() override {
    test::NodeTest::SetUp();
    // The bindings get the same loop that the tests later run by hand, so a tick request made from
    // script is delivered by that loop.
    bindings_ = std::make_unique<ProcessBindings>(node_env().event_loop());
    bindings_->BindTo(isolate(), ProcessObject());
    ASSERT_TRUE(temp_dir_.CreateUniqueTempDir());
    // Scripts build their snapshot paths from this global, for example tempDir + '/heap.json'.
    node_env().SetGlobal("tempDir", Str(temp_dir_.GetPath().value()));
  }
  // The order mirrors SetUp: the bindings still hold a handle on the environment's loop, so they
  // have to go before the base class takes the environment down.
  void TearDown() override {
    // A test that has already destroyed the bindings can still reach this: resetting an empty
    // pointer does nothing, and the loop is merely run once more.
    DestroyBindings();
    test::NodeTest::TearDown();
  }

  v8::Local<v8::Object> ProcessObject() {
    return context()
        ->Global()
        ->Get(context(), Str("process"))
        .ToLocalChecked()
        .As<v8::Object>();
  }

  // The async handle closes on the loop: run it so that it is freed before
  // the environment checks that its loop is empty.
  void DestroyBindings() {
    bindings_.reset();
    node_env().SpinLoop();
  }

  // Null after DestroyBindings(), while the functions it installed on `process` stay callable from
  // script.
  std::unique_ptr<ProcessBindings> bindings_;
  engine::ScopedTempDir temp_dir_;
};

// Lifecycle hooks that report the application as ready, which is the condition
// getProcessMemoryInfo() checks before it reads any figures. A test installs it by pointer for a
// short span and takes it out again.
class ReadyLifecycle : public AppLifecycleHooks {
 public:
  std::string GetName() const override { return "Ready"; }
  std::string GetVersion() const override { return "1.0.0"; }
  bool IsReady() const override { return true; }
  std::string GetApplicationLocale() const override { return "en"; }
};

// Object.keys() gives string keys in the order they were added, so the joined list shows the
// binding order as well as the set of members.
TEST_F(ProcessBindingsTest, MembersInOrderAndPerProcessKind) {
  constexpr char kListMembers[] = R"js(
    Object.keys(target).filter(k => typeof target[k] === 'function').join()
  )js";
  constexpr char kCommon[] =
      "crash,hang,getCreationTime,getHeapStatistics,getCppgcHeapTotals,";
  constexpr char kRest[] = "getSystemMemoryInfo,getSystemVersion,getCPUUsage";
  // Binds onto a new object each time and puts it in the global `target`, so the second listing
  // cannot show members left from the first.
  auto bind_fresh_object = [this] {
    v8::Local<v8::Object> target = v8::Object::New(isolate());
    // A bare nullptr picks the pointer overload, since that conversion ranks above building a
    // std::function. The member then has a getter that returns null, not an empty function that
    // would fail when called.
    ProcessBindings::BindCommonMembers(isolate(), target, nullptr);
    node_env().SetGlobal("target", target);
  };
  bind_fresh_object();
  EXPECT_EQ(RunToString(kListMembers),
            std::string(kCommon) + "getProcessMemoryInfo," + kRest);
  {
    // The process kind is read while the members are being bound, not when they are called, so the
    // new object has to be bound inside this scope for getProcessMemoryInfo to be left out.
    ScopedProcessTypeForTesting renderer("renderer");
    bind_fresh_object();
    EXPECT_EQ(RunToString(kListMembers), std::string(kCommon) + kRest);
  }
  // No package identity on Linux: the flag does not exist. The process
  // object has the snapshot writer and the tick request after the common
  // members, as ordinary writable, enumerable data properties.
  EXPECT_EQ(RunToString(R"js(
    const keys = Object.keys(process);
    const d = Object.getOwnPropertyDescriptor(process, 'queueTickFlush');
    [Object.keys(process).includes('hasPackageId'),
     keys.indexOf('getCPUUsage') < keys.indexOf('takeHeapSnapshot'),
     keys.indexOf('takeHeapSnapshot') < keys.indexOf('queueTickFlush'),
     d.writable && d.enumerable && d.configurable].join()
  )js"),
            "false,true,true,true");
}

// The first eight keys are sizes in kilobytes and the ninth is a boolean, hence slice(0, 8). In
// the growth check the array hangs on globalThis so that it stays reachable. The 200000 objects
// must add more than 4096 KB, which is about 21 bytes each.
TEST_F(ProcessBindingsTest, HeapStatisticsRecord) {
  EXPECT_EQ(RunToString(R"js(
    const stats = process.getHeapStatistics();
    const keys = Object.keys(stats);
    const numbersAreWholeKilobytes = keys.slice(0, 8).every(
        k => Number.isInteger(stats[k]) && stats[k] >= 0);
    [keys.join(), numbersAreWholeKilobytes, typeof stats.doesZapGarbage,
     stats.usedHeapSize <= stats.totalHeapSize,
     stats.totalHeapSize <= stats.heapSizeLimit].join(' ')
  )js"),
            "totalHeapSize,totalHeapSizeExecutable,totalPhysicalSize,"
            "totalAvailableSize,usedHeapSize,heapSizeLimit,mallocedMemory,"
            "peakMallocedMemory,doesZapGarbage true boolean true true");
  // The used heap grows when script keeps what it allocates.
  EXPECT_EQ(RunToString(R"js(
    const before = process.getHeapStatistics().usedHeapSize;
    globalThis.kept = Array.from({ length: 200000 }, (_, i) => ({ i }));
    process.getHeapStatistics().usedHeapSize - before > 4096
  )js"),
            "true");
}

// The comparisons allow equality so that a machine without swap passes with 0 <= 0. Only the total
// memory has to be above zero.
TEST_F(ProcessBindingsTest, CppgcTotalsSystemMemoryAndVersion) {
  EXPECT_EQ(RunToString(R"js(
    const heap = process.getCppgcHeapTotals();
    const memory = process.getSystemMemoryInfo();
    [Object.keys(heap).join(),
     Object.values(heap).every(v => Number.isInteger(v) && v >= 0),
     Object.keys(memory).join(),
     Object.values(memory).every(v => Number.isInteger(v) && v >= 0),
     memory.total > 0, memory.free <= memory.total,
     memory.swapFree <= memory.swapTotal].join(' ')
  )js"),
            "allocated,total true total,free,swapTotal,swapFree true true "
            "true true");
  // The expected version is the kernel release string that uname() reports for the machine running
  // the test.
  struct utsname name;
  ASSERT_EQ(uname(&name), 0);
  EXPECT_EQ(RunToString("process.getSystemVersion()"), name.release);
}

// The age check also catches a missing start time: null would become new Date(null), which is the
// epoch and finite, so the first check would pass but the age would be decades and not under one
// day. Two seconds of negative age are tolerated.
TEST_F(ProcessBindingsTest, CreationTimeIsADateInThisProcessLifetime) {
  EXPECT_EQ(RunToString(R"js(
    const created = new Date(process.getCreationTime());
    const age = Date.now() - created.getTime();
    [Number.isFinite(created.getTime()),
     age >= -2000, age < 1000 * 60 * 60 * 24].join()
  )js"),
            "true,true,true");
}

// The percentage covers the time since the previous sample. The first call has none and must give
// exactly 0, so nothing may sample this fixture's bindings before it. The 100 ms busy loop then
// gives the second call CPU time to report. The figure is divided by the processor count, so one
// busy thread stays well under the limit on a larger machine.
TEST_F(ProcessBindingsTest, CpuUsageSinceThePreviousSample) {
  EXPECT_EQ(RunToString(R"js(
    const first = process.getCPUUsage();
    const end = Date.now() + 100;
    while (Date.now() < end) {}
    const second = process.getCPUUsage();
    [Object.keys(first).join(), first.percentCPUUsage,
     second.percentCPUUsage > 0,
     second.percentCPUUsage <= 100.5,
     second.cumulativeCPUUsage > first.cumulativeCPUUsage,
     second.idleWakeupsPerSecond].join(' ')
  )js"),
            "cumulativeCPUUsage,percentCPUUsage,idleWakeupsPerSecond 0 true "
            "true true 0");
  // Without a sampler there is no CPU time to report.
  v8::Local<v8::Object> target = v8::Object::New(isolate());
  // The cumulative key is left out altogether, not set to 0, so the JSON text below has two keys.
  ProcessBindings::BindCommonMembers(
      isolate(), target, static_cast<engine::ProcessMetrics*>(nullptr));
  node_env().SetGlobal("target", target);
  EXPECT_EQ(RunToString("JSON.stringify(target.getCPUUsage())"),
            "{\"percentCPUUsage\":0,\"idleWakeupsPerSecond\":0}");
}

// First the rejection without ready hooks, then two readings around a large allocation with them.
// The outcome is read by a separate script because promise callbacks run after the script that
// registered them has finished.
TEST_F(ProcessBindingsTest, ProcessMemoryInfoWaitsForTheApplication) {
  Run(R"js(
    globalThis.outcome = 'pending';
    process.getProcessMemoryInfo().then(
        () => { outcome = 'resolved'; },
        (error) => { outcome = error.constructor.name + ': ' + error.message; });
  )js");
  EXPECT_EQ(RunToString("outcome"),
            "Error: Memory info is not available before app ready");

  ReadyLifecycle lifecycle;
  // The hooks are installed by address and `lifecycle` is a local, so they must be taken out again
  // before this test returns. The checks in between are EXPECTs, which do not return early.
  SetAppLifecycleHooks(&lifecycle);
  // Memory grows when script allocates and touches it.
  EXPECT_EQ(RunToString(R"js(
    globalThis.figures = [];
    process.getProcessMemoryInfo().then((info) => {
      figures.push(info);
      globalThis.block = new Uint8Array(64 * 1024 * 1024).fill(7);
      return process.getProcessMemoryInfo();
    }).then((info) => { figures.push(info); });
    'started'
  )js"),
            "started");
  // The second memory request is made from a promise callback and needs the ready hooks as well,
  // so both requests must have run by now. Otherwise `figures` would hold fewer than two records.
  SetAppLifecycleHooks(nullptr);
  // The block is 64 MB and filled, so its pages are really in use. Half of it, 32 * 1024 KB, is
  // enough growth to pass, which leaves room for memory released meanwhile. The private figure may
  // exceed the resident set by up to 1 MB.
  EXPECT_EQ(RunToString(R"js(
    const [before, after] = figures;
    [Object.keys(before).join(), before.residentSet > 0,
     before.private > 0, before.private <= before.residentSet + 1024 * 1024,
     after.private - before.private > 32 * 1024,
     after.residentSet - before.residentSet > 32 * 1024].join(' ')
  )js"),
            "residentSet,private,shared true true true true true");
}

// Three snapshots go to the same path. Each must replace the file, since leftover or appended text
// would no longer parse as a single JSON value.
TEST_F(ProcessBindingsTest, HeapSnapshotIsOneJsonDocument) {
  const engine::NativePath path = temp_dir_.GetPath().Append("heap.json");
  // Something to replace: a second call must not append.
  ASSERT_TRUE(engine::WriteFile(path, "not json"));
  EXPECT_EQ(RunToString("process.takeHeapSnapshot(tempDir + '/heap.json')"),
            "true");
  // Each round checks the file left by the previous call and then writes it again. Round 0 reads
  // the snapshot that replaced "not json", round 1 reads the one written at the end of round 0.
  // The last snapshot is checked by its return value alone.
  for (int call = 0; call < 2; ++call) {
    std::string contents;
    ASSERT_TRUE(engine::ReadFileToString(path, &contents));
    std::optional<engine::GenericValue> snapshot =
        engine::JSONReader::Read(contents);
    ASSERT_TRUE(snapshot && snapshot->is_dict()) << "call " << call;
    EXPECT_TRUE(snapshot->GetDict().FindDict("snapshot"));
    EXPECT_TRUE(snapshot->GetDict().FindList("nodes"));
    EXPECT_EQ(RunToString("process.takeHeapSnapshot(tempDir + '/heap.json')"),
              "true");
  }
}

// Two kinds of failure are kept apart: a missing path or a file that cannot be written answers
// false, while an argument of the wrong type, or none at all, throws a TypeError.
TEST_F(ProcessBindingsTest, HeapSnapshotFailuresAnswerFalse) {
  struct Case {
    const char* script;
    const char* result;
  };
  // The last three paths fail at different stages. A missing parent directory and a directory
  // itself cannot be opened for writing, while /dev/full opens normally and then fails its writes
  // for lack of space.
  const Case kCases[] = {
      {"process.takeHeapSnapshot(undefined)", "false"},
      {"process.takeHeapSnapshot(null)", "false"},
      {"process.takeHeapSnapshot('')", "false"},
      {"process.takeHeapSnapshot(tempDir + '/missing/dir/heap.json')", "false"},
      {"process.takeHeapSnapshot(tempDir)", "false"},
      {"process.takeHeapSnapshot('/dev/full')", "false"},
  };
  for (const Case& test : kCases) {
    SCOPED_TRACE(test.script);
    EXPECT_EQ(RunToString(test.script), test.result);
  }
  for (const char* script :
       {"process.takeHeapSnapshot(5)", "process.takeHeapSnapshot({})",
        "process.takeHeapSnapshot()"}) {
    SCOPED_TRACE(script);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // and the rest of the message is left open.
    EXPECT_EQ(RunExpectingException(script).rfind("TypeError: ", 0), 0u);
  }
  // The error names the argument that failed.
  EXPECT_EQ(RunExpectingException("process.takeHeapSnapshot(5, 'x')"),
            "TypeError: Cannot convert the argument at index 0 (a number).");
  // Leaving the argument out is not the same as passing undefined, which answers false above.
  EXPECT_EQ(RunExpectingException("process.takeHeapSnapshot()"),
            "TypeError: Not enough arguments.");
  // This calls the writer directly with a file object that was never opened, a state that the
  // path-taking script member does not hand on in the cases above.
  engine::File invalid;
  EXPECT_FALSE(TakeHeapSnapshot(isolate(), &invalid));
}

TEST_F(ProcessBindingsTest, HeapSnapshotFailingPartWayAnswersFalse) {
  // The file may not grow past 100 KB: writes beyond fail (with the signal
  // ignored, as EFBIG) after the first chunks have gone through.
  constexpr rlim_t kLimit = 100 * 1024;
  struct rlimit previous;
  // The limit and the signal action belong to the whole process, so both are saved here and put
  // back below for the tests that follow.
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
  struct sigaction ignore = {}, previous_action;
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &previous_action), 0);
  struct rlimit limited = previous;
  // Only the soft limit is lowered. The hard limit keeps its value, which lets an unprivileged
  // process raise the soft one again afterwards.
  limited.rlim_cur = kLimit;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  // The answer is kept and checked after both settings are restored, so that a failed check cannot
  // leave the limit in place, nor a failure report be cut short by it.
  const std::string result =
      RunToString("process.takeHeapSnapshot(tempDir + '/partial.json')");
  setrlimit(RLIMIT_FSIZE, &previous);
  sigaction(SIGXFSZ, &previous_action, nullptr);
  EXPECT_EQ(result, "false");
  // What was written before the failure stays.
  int64_t size = 0;
  ASSERT_TRUE(
      engine::GetFileSize(temp_dir_.GetPath().Append("partial.json"), &size));
  // The size is exactly 102400 bytes: a write that crosses the limit is cut off there, and the
  // next one fails.
  EXPECT_EQ(size, static_cast<int64_t>(kLimit));
}

// Follows three requests, tagged a, b and c, through the pending list and the loop. Request a is
// served, b is withdrawn before its pass, and c is queued after that.
TEST_F(ProcessBindingsTest, TickRequestsAreCoalescedAndServedOnTheLoop) {
  Run(R"js(
    globalThis.ticks = [];
    globalThis.schedule = (tag) => {
      process.nextTick(() => {
        ticks.push(tag);
        // A request from inside tick processing for the same environment is
        // absorbed by the running pass.
        if (tag === 'a') { process.queueTickFlush(); }
      });
      process.queueTickFlush();
      process.queueTickFlush();
    };
  )js");
  // Called and read outside a Node callback scope, and the loop run by hand
  // (not SpinLoop(), whose platform tasks would process ticks too), so that
  // nothing but the pass processes the tick queue.
  auto call_schedule = [this](const char* tag) {
    // The assertion below returns from this lambda only, so a failed call would not stop the test
    // by itself.
    v8::Local<v8::Function> schedule = context()
                                           ->Global()
                                           ->Get(context(), Str("schedule"))
                                           .ToLocalChecked()
                                           .As<v8::Function>();
    v8::Local<v8::Value> argument = Str(tag);
    ASSERT_FALSE(
        schedule->Call(context(), v8::Undefined(isolate()), 1, &argument)
            .IsEmpty());
  };
  auto tick_count = [this] {
    return context()
        ->Global()
        ->Get(context(), Str("ticks"))
        .ToLocalChecked()
        .As<v8::Array>()
        ->Length();
  };
  uv_loop_t* loop = node_env().event_loop();
  // The environment may have live handles of its own, so the later check compares with this value
  // and does not assume an empty loop.
  const bool alive_before = uv_loop_alive(loop);

  call_schedule("a");
  // The script asked twice, yet one entry is waiting: repeated requests for an environment are
  // merged.
  EXPECT_EQ(bindings_->pending_count_for_testing(), 1u);
  EXPECT_EQ(tick_count(), 0u);
  EXPECT_TRUE(uv_loop_alive(loop)) << "a pending request keeps the loop alive";
  // One turn that does not block is enough, because the signal was sent before the loop started to
  // poll.
  uv_run(loop, UV_RUN_NOWAIT);
  EXPECT_EQ(tick_count(), 1u);
  // The callback for 'a' asked again during the pass, and that request must not survive as a new
  // entry.
  EXPECT_EQ(bindings_->pending_count_for_testing(), 0u);
  EXPECT_EQ(uv_loop_alive(loop), alive_before)
      << "an idle handle must not keep the loop alive";

  // A removed environment leaves the list at once; the signal already sent
  // finds nothing to do.
  call_schedule("b");
  EXPECT_EQ(bindings_->pending_count_for_testing(), 1u);
  // This withdraws the request, not the callback itself: 'b' stays in Node's own tick queue.
  bindings_->RemoveEnvironment(node_env().env());
  EXPECT_EQ(bindings_->pending_count_for_testing(), 0u);
  uv_run(loop, UV_RUN_NOWAIT);
  EXPECT_EQ(bindings_->pending_count_for_testing(), 0u);
  // Queued again: served by the next pass.
  call_schedule("c");
  EXPECT_EQ(bindings_->pending_count_for_testing(), 1u);
  uv_run(loop, UV_RUN_NOWAIT);
  EXPECT_EQ(bindings_->pending_count_for_testing(), 0u);
  // Three and not two, because the pass for 'c' drains the whole tick queue, including the
  // callback of 'b' that was left waiting when its request was withdrawn.
  EXPECT_EQ(tick_count(), 3u);
}

// Covers removal from inside the pass, where the list is still being walked and the entry being
// served is the one that goes away.
TEST_F(ProcessBindingsTest, EnvironmentRemovedDuringThePassIsNotTouchedAgain) {
  // Tick processing releases the environment (as a renderer context released
  // from script would), then asks again: the pass must neither use the
  // removed entry nor keep the new request past its end.
  node_env().SetGlobal(
      "releaseEnvironment",
      CreateFunctionFromNativeCallback(isolate(), [this](ScriptArguments*) {
        // Reached from the tick callback, so the pass is still working on this very entry when it
        // is removed.
        bindings_->RemoveEnvironment(node_env().env());
      }));
  Run(R"js(
    globalThis.ticks = 0;
    globalThis.schedule = () => {
      process.nextTick(() => {
        ++ticks;
        releaseEnvironment();
        process.queueTickFlush();
      });
      process.queueTickFlush();
    };
  )js");
  v8::Local<v8::Function> schedule = context()
                                         ->Global()
                                         ->Get(context(), Str("schedule"))
                                         .ToLocalChecked()
                                         .As<v8::Function>();
  // Called directly, outside a Node callback scope, so the tick callback waits for the loop to run
  // and the removal really happens during the pass.
  ASSERT_FALSE(schedule->Call(context(), v8::Undefined(isolate()), 0, nullptr)
                   .IsEmpty());
  EXPECT_EQ(bindings_->pending_count_for_testing(), 1u);
  uv_run(node_env().event_loop(), UV_RUN_NOWAIT);
  // Both the removed entry and the request made after the removal must be gone.
  EXPECT_EQ(bindings_->pending_count_for_testing(), 0u);
  // Confirms that the callback ran; without this, an empty list alone could also mean that the
  // pass did nothing.
  EXPECT_EQ(RunToString("ticks"), "1");
}

// The functions on `process` outlive the object that installed them, so script can still call
// them. A tick request is then ignored, and the CPU member answers without a sampler, with a
// percentage that is still a number.
TEST_F(ProcessBindingsTest, LateCallsAfterDestructionDoNothing) {
  DestroyBindings();
  EXPECT_EQ(RunToString("String(process.queueTickFlush())"), "undefined");
  EXPECT_EQ(RunToString("typeof process.getCPUUsage().percentCPUUsage"),
            "number");
  // Anything a late call had put on the loop would run here, inside the test, and not during
  // teardown.
  node_env().SpinLoop();
}

using ProcessBindingsDeathTest = ProcessBindingsTest;

TEST_F(ProcessBindingsDeathTest, CrashEndsTheProcessAbnormally) {
  // The child process starts the test binary afresh in this style. A plain fork would carry over
  // only the calling thread, without the worker threads that Node and V8 rely on.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The empty pattern accepts any error output, so the check is only that the process dies and
  // does not exit normally.
  EXPECT_DEATH(Run("process.crash()"), "");
}

}  // namespace
}  // namespace vornelle
