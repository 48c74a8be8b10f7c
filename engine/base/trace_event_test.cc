// Tests of the trace macros and the in-memory collector: recording only while
// on, category filters, arguments, buffer limits and sessions.
#include "engine/base/trace_event.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

using ::testing::ElementsAre;
using ::testing::IsSupersetOf;

// "B:name" / "E:name" for each event, in order.
std::vector<std::string> Phases(const std::vector<TraceEvent>& events) {
  // A begin event named "outer" becomes "B:outer". Arguments, timestamps and threads are left out,
  // so tests that care about those look at the events themselves.
  std::vector<std::string> out;
  for (const TraceEvent& event : events)
    out.push_back(std::string(1, event.phase) + ":" + event.name);
  return out;
}

// The log is shared by the whole process, so a session left running by one test would make
// StartTracing fail in the next. TearDown also runs after a failed ASSERT, and stopping when
// tracing is already off does nothing.
class TraceEventTest : public ::testing::Test {
 protected:
  void TearDown() override { TraceLog::GetInstance()->StopTracing(); }
  TraceLog* log() { return TraceLog::GetInstance(); }
};

// The increment sits inside a macro argument, so the counter shows whether the argument was
// evaluated. The Inner pair lies within the scope of the first macro, whose end event therefore
// comes last.
void TracedWork(int* evaluations) {
  TRACE_EVENT1("test.work", "TracedWork", "count", ++*evaluations);
  TRACE_EVENT_BEGIN0("test.work", "Inner");
  TRACE_EVENT_END0("test.work", "Inner");
}

TEST_F(TraceEventTest, NothingIsRecordedOrEvaluatedWhileOff) {
  int evaluations = 0;
  TracedWork(&evaluations);
  EXPECT_EQ(evaluations, 0);
  EXPECT_FALSE(log()->IsTracing());
  EXPECT_FALSE(TraceLog::IsCategoryEnabled("test.work"));
  EXPECT_TRUE(log()->StopTracing().empty());

  ASSERT_TRUE(log()->StartTracing("*"));
  TracedWork(&evaluations);
  EXPECT_EQ(evaluations, 1);
  std::vector<TraceEvent> events = log()->StopTracing();
  EXPECT_THAT(Phases(events), ElementsAre("B:TracedWork", "B:Inner", "E:Inner",
                                          "E:TracedWork"));

  // The call sites now hold cached category pointers. StopTracing cleared the flag behind them, so
  // the argument is skipped and the count stays at 1.
  TracedWork(&evaluations);
  EXPECT_EQ(evaluations, 1);
  EXPECT_TRUE(log()->GetEventsForTesting().empty());
}

TEST_F(TraceEventTest, ScopedEventsCarryTheirPositionAndArguments) {
  enum class Kind { kZero, kOne, kTwo };
  const std::string owned = "owned text";
  ASSERT_TRUE(log()->StartTracing("test.args"));
  {
    // The five scopes share one block and are destroyed in reverse order, giving five begins and
    // then five ends. Each macro needs a source line of its own, because its variable names are
    // built from __LINE__.
    TRACE_EVENT0("test.args", "none");
    TRACE_EVENT1("test.args", "one", "flag", true);
    TRACE_EVENT2("test.args", "two", "signed", -5, "unsigned", 7u);
    TRACE_EVENT2("test.args", "more", "double", 2.5, "kind", Kind::kTwo);
    TRACE_EVENT2("test.args", "texts", "literal", "lit", "string", owned);
  }
  std::vector<TraceEvent> events = log()->StopTracing();
  ASSERT_EQ(events.size(), 10u);
  EXPECT_THAT(Phases(events),
              ElementsAre("B:none", "B:one", "B:two", "B:more", "B:texts",
                          "E:texts", "E:more", "E:two", "E:one", "E:none"));
  for (size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i].category, "test.args");
    EXPECT_EQ(events[i].thread_id, events[0].thread_id);
    if (i > 0) {
      // Equal timestamps are fine, as several events can be recorded within one microsecond.
      EXPECT_GE(events[i].timestamp_us, events[i - 1].timestamp_us);
    }
  }
  EXPECT_TRUE(events[0].args.empty());
  ASSERT_EQ(events[1].args.size(), 1u);
  EXPECT_EQ(events[1].args[0].name, "flag");
  EXPECT_EQ(events[1].args[0].value, TraceValue(true));
  ASSERT_EQ(events[2].args.size(), 2u);
  // Two variants are equal only if they hold the same alternative, so these checks cover the
  // stored type as well as the number: signed values and enums become int64_t, unsigned ones
  // uint64_t.
  EXPECT_EQ(events[2].args[0].value, TraceValue(int64_t{-5}));
  EXPECT_EQ(events[2].args[1].value, TraceValue(uint64_t{7}));
  ASSERT_EQ(events[3].args.size(), 2u);
  EXPECT_EQ(events[3].args[0].value, TraceValue(2.5));
  EXPECT_EQ(events[3].args[1].value, TraceValue(int64_t{2}));
  ASSERT_EQ(events[4].args.size(), 2u);
  EXPECT_EQ(events[4].args[0].value, TraceValue(std::string("lit")));
  EXPECT_EQ(events[4].args[1].name, "string");
  EXPECT_EQ(events[4].args[1].value, TraceValue(owned));
  EXPECT_TRUE(events[5].args.empty());  // ends carry no arguments
}

// Begins without ends are enough here, since the log does not pair up events recorded this way.
// The event names tell the filter test which categories got through.
void EmitInEveryCategory() {
  TRACE_EVENT_BEGIN0("filter.alpha", "alpha");
  TRACE_EVENT_BEGIN0("filter.beta", "beta");
  TRACE_EVENT_BEGIN0("net.io", "net.io");
  TRACE_EVENT_BEGIN0("net.dns", "net.dns");
}

TEST_F(TraceEventTest, CategoryFilterSelectsCategories) {
  struct Case {
    const char* filter;
    std::vector<std::string> recorded;
  } cases[] = {
      {"", {"alpha", "beta", "net.io", "net.dns"}},
      {"*", {"alpha", "beta", "net.io", "net.dns"}},
      {"filter.alpha", {"alpha"}},
      {" filter.alpha , ,filter.beta,", {"alpha", "beta"}},
      {",,", {"alpha", "beta", "net.io", "net.dns"}},
      {"net.*", {"net.io", "net.dns"}},
      {"net.??s", {"net.dns"}},
      {"-net.*", {"alpha", "beta"}},
      {"*,-filter.beta", {"alpha", "net.io", "net.dns"}},
      {"filter.alpha,-filter.alpha", {}},
      {"unknown", {}},
      {"-", {"alpha", "beta", "net.io", "net.dns"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    ASSERT_TRUE(log()->StartTracing(c.filter));
    EmitInEveryCategory();
    std::vector<std::string> recorded;
    // StopTracing both supplies the events and ends the session, without which the next row could
    // not start its own.
    for (const TraceEvent& event : log()->StopTracing())
      recorded.push_back(event.name);
    EXPECT_EQ(recorded, c.recorded);
  }
}

TEST_F(TraceEventTest, IsCategoryEnabledFollowsTheSession) {
  // The query tests the name against the filter directly, so it also answers for categories that
  // no macro has registered.
  EXPECT_FALSE(TraceLog::IsCategoryEnabled("enabled.query"));
  ASSERT_TRUE(log()->StartTracing("enabled.*,-enabled.hidden"));
  EXPECT_TRUE(TraceLog::IsCategoryEnabled("enabled.query"));
  EXPECT_FALSE(TraceLog::IsCategoryEnabled("enabled.hidden"));
  EXPECT_FALSE(TraceLog::IsCategoryEnabled("other"));
  // Starting again while on is refused and keeps the running filter.
  EXPECT_FALSE(log()->StartTracing("other"));
  EXPECT_FALSE(TraceLog::IsCategoryEnabled("other"));
  // A category first used while tracing is on records at once.
  TRACE_EVENT_BEGIN0("enabled.first-used-now", "late");
  // StartTracing could not set the flag of a category that did not exist yet; GetCategory did so
  // when the macro above first ran.
  EXPECT_THAT(Phases(log()->GetEventsForTesting()), ElementsAre("B:late"));
  log()->StopTracing();
  EXPECT_FALSE(TraceLog::IsCategoryEnabled("enabled.query"));
}

TEST_F(TraceEventTest, KnownCategoriesAreSortedAndUnique) {
  // Tracing is off, but a macro registers its category before it looks at the flag. The two
  // "known.zulu" sites share one entry, and zulu comes before alpha so that registration order
  // differs from sorted order.
  TRACE_EVENT_BEGIN0("known.zulu", "z");
  TRACE_EVENT_BEGIN0("known.alpha", "a");
  TRACE_EVENT_BEGIN0("known.zulu", "again");
  std::vector<std::string> categories = log()->GetKnownCategories();
  EXPECT_TRUE(std::is_sorted(categories.begin(), categories.end()));
  EXPECT_EQ(std::adjacent_find(categories.begin(), categories.end()),
            categories.end());
  // Only a superset can be expected, because the registry keeps the categories used by other tests
  // in the same process.
  EXPECT_THAT(categories, IsSupersetOf({"known.alpha", "known.zulu"}));
}

// A full buffer drops new events but still takes the end of every recorded
// scope, so the trace stays balanced.
TEST_F(TraceEventTest, FullBufferDropsNewEventsButClosesOpenScopes) {
  // With room for three, "outer" and two fillers fit. The other three fillers and the begin of
  // "dropped scope" make four drops; that scope got session 0 and so records no end.
  ASSERT_TRUE(log()->StartTracing("buffer", /*buffer_capacity=*/3));
  {
    TRACE_EVENT0("buffer", "outer");
    for (int i = 0; i < 5; ++i)
      TRACE_EVENT_BEGIN0("buffer", "filler");
    { TRACE_EVENT0("buffer", "dropped scope"); }
    TraceLog::BufferUsage usage = log()->GetBufferUsage();
    EXPECT_FLOAT_EQ(usage.fullness, 1.0f);
    EXPECT_EQ(usage.event_count, 3u);
    EXPECT_EQ(log()->dropped_event_count(), 4u);
  }
  // The end of "outer" is stored as a fourth event, past the capacity of three.
  EXPECT_THAT(Phases(log()->StopTracing()),
              ElementsAre("B:outer", "B:filler", "B:filler", "E:outer"));

  // A new session starts with an empty buffer and a drop count of zero; one event out of four
  // gives 0.25.
  ASSERT_TRUE(log()->StartTracing("buffer", 4));
  TRACE_EVENT_BEGIN0("buffer", "one");
  EXPECT_FLOAT_EQ(log()->GetBufferUsage().fullness, 0.25f);
  EXPECT_EQ(log()->dropped_event_count(), 0u);
}

// A scope begun in one session does not end inside the next one.
TEST_F(TraceEventTest, ScopeOutlivingItsSessionRecordsNoStrayEnd) {
  ASSERT_TRUE(log()->StartTracing("session"));
  std::vector<TraceEvent> first;
  {
    // The scope remembers the first session's number. By the time it is destroyed a second session
    // is running under another number, so its end is discarded.
    TRACE_EVENT0("session", "straddling");
    first = log()->StopTracing();
    ASSERT_TRUE(log()->StartTracing("session"));
  }
  EXPECT_THAT(Phases(first), ElementsAre("B:straddling"));
  EXPECT_TRUE(log()->StopTracing().empty());
}

TEST_F(TraceEventTest, EventsFromManyThreadsAreBalancedPerThread) {
  ASSERT_TRUE(log()->StartTracing("threads"));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < 100; ++i) {
        TRACE_EVENT1("threads", "work", "i", i);
      }
    });
  }
  // Joining before StopTracing lets each scope record its end while the session is still on.
  for (std::thread& thread : threads)
    thread.join();
  std::map<int, int> depth;
  std::map<int, int> begins;
  for (const TraceEvent& event : log()->StopTracing()) {
    // Events of different threads interleave in the buffer, but those of one thread keep their
    // order. A depth below zero would mean an end that came before its begin.
    int& d = depth[event.thread_id];
    if (event.phase == TraceEvent::kPhaseBegin) {
      ++d;
      ++begins[event.thread_id];
    } else {
      --d;
    }
    EXPECT_GE(d, 0);
  }
  EXPECT_EQ(begins.size(), 4u);
  // Four threads with 100 scopes each give 800 events, far below the default capacity, so none are
  // dropped.
  for (const auto& [thread, count] : begins)
    EXPECT_EQ(count, 100);
  for (const auto& [thread, d] : depth)
    EXPECT_EQ(d, 0);
}

}  // namespace
}  // namespace engine
