// The trace collector: category registry, filter and the in-memory event
// buffer.
#include "engine/base/trace_log.h"

#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <deque>

#include "engine/base/check.h"
#include "engine/base/no_destructor.h"
#include "engine/base/pattern.h"
#include "engine/base/string_split.h"

namespace engine {
namespace {

// Every category the macros have used. A deque keeps the entries where they are
// as it grows; entries are never removed.
struct CategoryRegistry {
  // Guards the list of entries. Code that holds this lock together with TraceLog::lock_ takes this
  // one first; the opposite order could deadlock with StartTracing or StopTracing.
  std::mutex lock;
  std::deque<TraceCategory> categories;
};

// The registry is never destroyed, so the category pointers cached in the macros' statics stay
// valid while the process exits.
CategoryRegistry& Registry() {
  static NoDestructor<CategoryRegistry> registry;
  return *registry;
}

int64_t NowMicroseconds() {
  timespec now;
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  // Nanoseconds are truncated: 2 s and 1999 ns give 2000001.
  return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

int CurrentThreadId() {
  // The system call is made once per thread and its result reused for later events.
  thread_local int id = static_cast<int>(::syscall(SYS_gettid));
  return id;
}

}  // namespace

TraceLog::TraceLog() = default;

TraceLog* TraceLog::GetInstance() {
  static TraceLog* instance =
      new TraceLog();  // never destroyed: traced code runs at exit
  return instance;
}

const TraceCategory* TraceLog::GetCategory(std::string_view name) {
  CategoryRegistry& registry = Registry();
  TraceCategory* category = nullptr;
  {
    // Search and insertion share one hold of the lock, so two threads cannot both add the same
    // name. The lock is released before lock_ is taken; the pointer remains good because growing a
    // deque at its end does not move its elements.
    std::lock_guard<std::mutex> guard(registry.lock);
    for (TraceCategory& existing : registry.categories) {
      if (existing.name() == name)
        return &existing;
    }
    category = &registry.categories.emplace_back(std::string(name));
  }
  // A category first used while tracing runs starts recording at once.
  TraceLog* log = GetInstance();
  // Holding lock_ keeps this store from interleaving with StartTracing or StopTracing, which could
  // otherwise leave the flag out of step with the session.
  std::lock_guard<std::mutex> guard(log->lock_);
  category->enabled_.store(
      log->tracing_ && log->MatchesFilterLocked(category->name()),
      std::memory_order_relaxed);
  return category;
}

bool TraceLog::IsCategoryEnabled(std::string_view category) {
  TraceLog* log = GetInstance();
  std::lock_guard<std::mutex> guard(log->lock_);
  // Works from the filter and not from the cached flag, at the price of a lock and pattern
  // matching on each call.
  return log->tracing_ && log->MatchesFilterLocked(category);
}

// The caller holds lock_. Exclusions are checked first so that they win over any inclusion.
bool TraceLog::MatchesFilterLocked(std::string_view category) const {
  for (const std::string& pattern : excluded_) {
    if (MatchPattern(category, pattern))
      return false;
  }
  if (included_.empty())
    return true;
  for (const std::string& pattern : included_) {
    if (MatchPattern(category, pattern))
      return true;
  }
  return false;
}

bool TraceLog::StartTracing(std::string_view category_filter,
                            size_t buffer_capacity) {
  CHECK_GT(buffer_capacity, 0u);
  // The filter is parsed into locals, so a refused start leaves the running session's filter
  // untouched.
  std::vector<std::string> included;
  std::vector<std::string> excluded;
  for (std::string_view entry : SplitStringPiece(
           category_filter, ",", WhitespaceHandling::kTrimWhitespace,
           SplitResult::kSplitWantNonEmpty)) {
    // The split yields no empty entries, so front() is valid. "-net.*" is stored as the exclusion
    // "net.*".
    if (entry.front() == '-') {
      if (entry.size() > 1)
        excluded.emplace_back(entry.substr(1));
    } else {
      included.emplace_back(entry);
    }
  }

  CategoryRegistry& registry = Registry();
  std::lock_guard<std::mutex> registry_guard(registry.lock);
  std::lock_guard<std::mutex> guard(lock_);
  if (tracing_)
    return false;
  tracing_ = true;
  // The first session is number 1, which leaves 0 free to mean "not recorded". Moving on also
  // disowns scopes still open from an earlier session.
  ++session_;
  included_ = std::move(included);
  excluded_ = std::move(excluded);
  capacity_ = buffer_capacity;
  dropped_ = 0;
  events_.clear();
  // The new filter must be in place before this loop, because MatchesFilterLocked reads it.
  for (TraceCategory& category : registry.categories) {
    category.enabled_.store(MatchesFilterLocked(category.name()),
                            std::memory_order_relaxed);
  }
  return true;
}

std::vector<TraceEvent> TraceLog::StopTracing() {
  CategoryRegistry& registry = Registry();
  std::lock_guard<std::mutex> registry_guard(registry.lock);
  std::lock_guard<std::mutex> guard(lock_);
  if (!tracing_)
    return {};
  tracing_ = false;
  // With the flags cleared, call sites go back to skipping their arguments.
  for (TraceCategory& category : registry.categories) {
    category.enabled_.store(false, std::memory_order_relaxed);
  }
  std::vector<TraceEvent> events;
  // The swap empties the buffer without copying events. The drop count is left alone and can still
  // be read until the next start.
  events.swap(events_);
  return events;
}

bool TraceLog::IsTracing() const {
  std::lock_guard<std::mutex> guard(lock_);
  return tracing_;
}

std::vector<TraceEvent> TraceLog::GetEventsForTesting() const {
  std::lock_guard<std::mutex> guard(lock_);
  return events_;
}

std::vector<std::string> TraceLog::GetKnownCategories() const {
  CategoryRegistry& registry = Registry();
  std::vector<std::string> names;
  {
    std::lock_guard<std::mutex> guard(registry.lock);
    for (const TraceCategory& category : registry.categories) {
      names.push_back(category.name());
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

TraceLog::BufferUsage TraceLog::GetBufferUsage() const {
  std::lock_guard<std::mutex> guard(lock_);
  BufferUsage usage;
  usage.event_count = events_.size();
  // The capacity is zero until the first StartTracing.
  if (capacity_ > 0) {
    // Ends of scopes may push the buffer past its capacity, so the ratio is capped: 4 events in a
    // buffer of 3 would otherwise give 1.33.
    usage.fullness = std::min(1.0f, static_cast<float>(events_.size()) /
                                        static_cast<float>(capacity_));
  }
  return usage;
}

size_t TraceLog::dropped_event_count() const {
  std::lock_guard<std::mutex> guard(lock_);
  return dropped_;
}

// Callers run this before taking lock_, which keeps the string copies out of the critical section.
// Events from different threads can therefore be stored slightly out of timestamp order.
TraceEvent TraceLog::MakeEvent(char phase,
                               const TraceCategory* category,
                               std::string_view name) {
  TraceEvent event;
  event.phase = phase;
  event.category = category->name();
  event.name = std::string(name);
  event.timestamp_us = NowMicroseconds();
  // Read once: children are new executables, never forks that go on tracing.
  static const int process_id = static_cast<int>(::getpid());
  event.process_id = process_id;
  event.thread_id = CurrentThreadId();
  return event;
}

uint64_t TraceLog::AddBeginEvent(const TraceCategory* category,
                                 std::string_view name,
                                 std::vector<TraceArg> args) {
  TraceEvent event = MakeEvent(TraceEvent::kPhaseBegin, category, name);
  event.args = std::move(args);
  std::lock_guard<std::mutex> guard(lock_);
  // The flag was read without the lock: tracing may have stopped since.
  if (!tracing_ || !category->enabled())
    return 0;
  // The 0 returned for a dropped begin tells ScopedTraceEvent not to record an end, so no end
  // appears without its begin.
  if (events_.size() >= capacity_) {
    ++dropped_;
    return 0;
  }
  events_.push_back(std::move(event));
  return session_;
}

void TraceLog::AddScopedEndEvent(const TraceCategory* category,
                                 std::string_view name,
                                 uint64_t session) {
  TraceEvent event = MakeEvent(TraceEvent::kPhaseEnd, category, name);
  std::lock_guard<std::mutex> guard(lock_);
  // Checking tracing_ alone is not enough, since a later session may be running. Capacity is
  // deliberately not checked: the overshoot is limited to one end per recorded scope.
  if (!tracing_ || session != session_)
    return;
  events_.push_back(std::move(event));
}

void TraceLog::AddEvent(char phase,
                        const TraceCategory* category,
                        std::string_view name) {
  TraceEvent event = MakeEvent(phase, category, name);
  std::lock_guard<std::mutex> guard(lock_);
  if (!tracing_ || !category->enabled())
    return;
  // Unlike the end of a scope, an unpaired end is subject to the capacity and can be dropped even
  // though its begin was stored.
  if (events_.size() >= capacity_) {
    ++dropped_;
    return;
  }
  events_.push_back(std::move(event));
}

}  // namespace engine
