// Tracing in children for real (the content test main plays the children):
// a session reaches the children running at its start and those that start
// during it, and their events come back with their pids; what a child
// answers is read as untrusted.
#include "engine/content/browser/child_tracing.h"

#include <set>
#include <string>
#include <vector>

#include "engine/base/bind.h"
#include "engine/base/run_loop.h"
#include "engine/content/browser/browser_child_process_host.h"
#include "engine/content/browser/child_process_launcher.h"
#include "engine/content/browser/child_process_observer.h"
#include "engine/content/test/child_process_test_environment.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

using test::WaitFor;

// The two events claim pids 999 and 1; both must come back with the 4321 passed in. The raw
// strings join into one JSON array.
TEST(ChildTraceEventsTest, ReadsWellFormedEventsWithTheKernelsPid) {
  std::string error;
  std::optional<std::vector<TraceEvent>> events = ParseChildTraceEvents(
      R"([{"ph":"B","cat":"engine","name":"Work","ts":1500,"pid":999,)"
      R"("tid":7,"args":{"n":3,"f":0.5,"b":true,"s":"text"}},)"
      R"({"ph":"E","cat":"engine","name":"Work","ts":1600,"pid":1,"tid":7,)"
      R"("args":{}}])",
      /*pid=*/4321, &error);
  ASSERT_TRUE(events) << error;
  ASSERT_EQ(events->size(), 2u);
  const TraceEvent& begin = (*events)[0];
  EXPECT_EQ(begin.phase, 'B');
  EXPECT_EQ(begin.category, "engine");
  EXPECT_EQ(begin.name, "Work");
  EXPECT_EQ(begin.timestamp_us, 1500);
  EXPECT_EQ(begin.thread_id, 7);
  ASSERT_EQ(begin.args.size(), 4u);
  for (const TraceEvent& event : *events)
    EXPECT_EQ(event.process_id, 4321) << "the child's own word is not taken";
  // A sorted set, so the check does not depend on the order in which the arguments were read. With
  // the size check above it also rules out a repeated name.
  std::set<std::string> names;
  for (const TraceArg& arg : begin.args)
    names.insert(arg.name);
  EXPECT_THAT(names, ::testing::ElementsAre("b", "f", "n", "s"));

  ASSERT_TRUE(ParseChildTraceEvents("[]", 1, &error));
  EXPECT_TRUE(ParseChildTraceEvents("[]", 1, &error)->empty());
}

// Each case breaks one rule and keeps the rest valid, so the refusal can be put down to that rule.
// Most rows leave out "pid" and "args", which the parser does not require.
TEST(ChildTraceEventsTest, RefusesAnswersOfAnotherShape) {
  const struct {
    const char* name;
    const char* json;
  } kCases[] = {
      {"not JSON", "[{"},
      {"not an array", R"({"ph":"B"})"},
      {"an event that is not an object", "[1]"},
      {"a phase of two characters",
       R"([{"ph":"BE","cat":"c","name":"n","ts":1,"tid":1}])"},
      {"no category", R"([{"ph":"B","name":"n","ts":1,"tid":1}])"},
      {"a name that is a number",
       R"([{"ph":"B","cat":"c","name":5,"ts":1,"tid":1}])"},
      {"a timestamp that is a string",
       R"([{"ph":"B","cat":"c","name":"n","ts":"1","tid":1}])"},
      {"a timestamp beyond the clock's range",
       R"([{"ph":"B","cat":"c","name":"n","ts":1e300,"tid":1}])"},
      {"no thread", R"([{"ph":"B","cat":"c","name":"n","ts":1}])"},
      {"an argument that is an object",
       R"([{"ph":"B","cat":"c","name":"n","ts":1,"tid":1,"args":{"a":{}}}])"},
      {"an argument that is null",
       R"([{"ph":"B","cat":"c","name":"n","ts":1,"tid":1,"args":{"a":null}}])"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_FALSE(ParseChildTraceEvents(c.json, 1, &error));
    // A refusal has to carry a reason, since CollectChildTraces puts it in its log line.
    EXPECT_FALSE(error.empty());
  }
}

// Tells when a listed child has connected.
class ConnectWaiter : public ChildProcessObserver {
 public:
  // Observes for its whole life, so a child that connects before WaitFor() is called is already in
  // the set.
  ConnectWaiter() { BrowserChildProcessHost::AddObserver(this); }
  ~ConnectWaiter() override { BrowserChildProcessHost::RemoveObserver(this); }
  bool WaitFor(int id) {
    // Checks the set again after each wake-up, because the connection of another child also quits
    // the loop.
    while (!connected_.count(id)) {
      RunLoop loop;
      quit_ = loop.QuitClosure();
      if (!test::WaitFor(loop))
        return false;
    }
    return true;
  }

 private:
  void OnChildProcessLaunchedAndConnected(
      const ChildProcessData& data) override {
    // Recorded before the loop is told to quit, so that WaitFor() finds the id when it checks
    // again.
    connected_.insert(data.id);
    if (quit_)
      quit_.Run();
  }
  std::set<int> connected_;
  RepeatingClosure quit_;
};

class ChildTracingTest : public ::testing::Test {
 protected:
  // Returns after the child has connected, so the tests can call its control interface at once.
  // The result is null when the launch failed; a failed wait is reported but still returns the
  // host.
  BrowserChildProcessHost* Launch() {
    BrowserChildProcessHost::LaunchParams params;
    params.process_type = "utility";
    params.name = "traced utility";
    params.options.stdin_mode = StdioMode::kNull;
    std::string error;
    BrowserChildProcessHost* host = BrowserChildProcessHost::Launch(
        std::move(params), ChildProcessLauncher::AllocateChildProcessId(),
        &error);
    EXPECT_TRUE(host) << error;
    if (host) {
      EXPECT_TRUE(waiter_.WaitFor(host->data().id));
    }
    return host;
  }

  // A memory dump is a traced event in the child.
  static bool DumpMemory(BrowserChildProcessHost* host) {
    // Stays false if the call fails, so a loop that quit on an error is not mistaken for a
    // completed dump.
    bool answered = false;
    RunLoop loop;
    host->control().Call<child_process_control::DumpMemory>(
        {}, BindOnce(
                [](bool* answered, RepeatingClosure quit,
                   ipc::CallResult<ProcessMemoryRecord> result) {
                  *answered = result.ok();
                  quit.Run();
                },
                Unretained(&answered), loop.QuitClosure()));
    return WaitFor(loop) && answered;
  }

  // Turns the asynchronous collection into a blocking one. Nullopt means that the wait failed,
  // which keeps it apart from a collection that brought no events.
  static std::optional<std::vector<TraceEvent>> Collect() {
    std::optional<std::vector<TraceEvent>> events;
    RunLoop loop;
    CollectChildTraces(BindOnce(
        [](std::optional<std::vector<TraceEvent>>* out, RepeatingClosure quit,
           std::vector<TraceEvent> events) {
          *out = std::move(events);
          quit.Run();
        },
        Unretained(&events), loop.QuitClosure()));
    if (!WaitFor(loop))
      return std::nullopt;
    return events;
  }

  // Counts begin events, since the matching end event would count a dump twice. A multiset keeps
  // repeats: two recorded dumps of one child show its pid twice.
  static std::multiset<int> PidsOfDumps(const std::vector<TraceEvent>& events) {
    std::multiset<int> pids;
    for (const TraceEvent& event : events) {
      if (event.name == "ChildProcessMain::DumpMemory" &&
          event.phase == TraceEvent::kPhaseBegin) {
        pids.insert(event.process_id);
      }
    }
    return pids;
  }

  // Declared before the waiter and so destroyed after it: the waiter's destructor still removes
  // its observer while the environment exists.
  test::ChildProcessTestEnvironment environment_;
  ConnectWaiter waiter_;
};

// Follows one child that runs before the session and one launched during it, through dumps made
// before, during and after the session.
TEST_F(ChildTracingTest, SessionReachesRunningAndLaterChildren) {
  BrowserChildProcessHost* early = Launch();
  ASSERT_TRUE(early);
  // If this dump were recorded, the early pid would appear twice in the comparison below.
  ASSERT_TRUE(DumpMemory(early)) << "before the session: not recorded";

  RunLoop started;
  StartChildTracing("engine", started.QuitClosure());
  ASSERT_TRUE(WaitFor(started));
  ASSERT_TRUE(ChildTracingFilter());
  EXPECT_EQ(*ChildTracingFilter(), "engine");

  // Launched after StartChildTracing sent its calls, so it can learn of the session only through
  // the filter read at launch.
  BrowserChildProcessHost* late = Launch();
  ASSERT_TRUE(late);
  ASSERT_TRUE(DumpMemory(early));
  ASSERT_TRUE(DumpMemory(late));
  const int early_pid = early->data().pid;
  const int late_pid = late->data().pid;

  std::optional<std::vector<TraceEvent>> events = Collect();
  ASSERT_TRUE(events);
  EXPECT_FALSE(ChildTracingFilter()) << "the session is over";
  // One dump from each child: the early child's first dump is absent and the late child's is
  // present.
  EXPECT_EQ(PidsOfDumps(*events), (std::multiset<int>{early_pid, late_pid}));

  // After the session the children record nothing more.
  ASSERT_TRUE(DumpMemory(early));
  // Collecting without a session still gets answers. The empty list also shows that the first
  // collection left no events behind in the children.
  events = Collect();
  ASSERT_TRUE(events);
  EXPECT_TRUE(events->empty());
}

// No run loop is used: both completions must have run by the time the calls return, as the
// request's own count is the last one.
TEST_F(ChildTracingTest, WithoutChildrenBothEndsAnswerAtOnce) {
  bool started = false;
  StartChildTracing(
      "*", BindOnce([](bool* out) { *out = true; }, Unretained(&started)));
  EXPECT_TRUE(started);
  std::optional<std::vector<TraceEvent>> events;
  // Also clears the process-wide filter that the start above set, so that the session does not
  // carry over into another test.
  CollectChildTraces(
      BindOnce([](std::optional<std::vector<TraceEvent>>* out,
                  std::vector<TraceEvent> events) { *out = std::move(events); },
               Unretained(&events)));
  ASSERT_TRUE(events);
  EXPECT_TRUE(events->empty());
}

}  // namespace
}  // namespace engine
