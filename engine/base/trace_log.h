// TraceLog: the process-wide, in-memory collector of trace events. Recording is
// off until StartTracing; while it is off, the trace macros cost one relaxed
// atomic load.
#ifndef ENGINE_BASE_TRACE_LOG_H_
#define ENGINE_BASE_TRACE_LOG_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace engine {

// The value of one event argument.
using TraceValue = std::variant<bool, int64_t, uint64_t, double, std::string>;

template <typename T>
TraceValue MakeTraceValue(const T& value) {
  if constexpr (std::is_same_v<T, bool>) {
    return value;
  } else if constexpr (std::is_enum_v<T> ||
                       (std::is_integral_v<T> && std::is_signed_v<T>)) {
    return static_cast<int64_t>(value);
  } else if constexpr (std::is_integral_v<T>) {
    return static_cast<uint64_t>(value);
  } else if constexpr (std::is_floating_point_v<T>) {
    return static_cast<double>(value);
  } else if constexpr (std::is_convertible_v<const T&, const char*>) {
    const char* text = value;
    return std::string(text ? text : "");
  } else {
    return std::string(std::string_view(value));
  }
}

struct TraceArg {
  std::string name;
  TraceValue value;
};

// One recorded event. Timestamps are microseconds of the monotonic clock.
struct TraceEvent {
  static constexpr char kPhaseBegin = 'B';
  static constexpr char kPhaseEnd = 'E';

  char phase = kPhaseBegin;
  std::string category;
  std::string name;
  int64_t timestamp_us = 0;
  int process_id = 0;
  int thread_id = 0;
  std::vector<TraceArg> args;
};

// A category the macros have used. Lives until the process ends, so the macros
// keep a pointer to it in a function-local static.
class TraceCategory {
 public:
  explicit TraceCategory(std::string name) : name_(std::move(name)) {}
  const std::string& name() const { return name_; }
  bool enabled() const { return enabled_.load(std::memory_order_relaxed); }

 private:
  friend class TraceLog;
  const std::string name_;
  std::atomic<bool> enabled_{false};
};

// Thread-safe. Events come from any thread; each is stored under one short
// lock.
class TraceLog {
 public:
  static constexpr size_t kDefaultBufferCapacity = 256 * 1024;

  struct BufferUsage {
    float fullness = 0;  // 0 to 1
    size_t event_count = 0;
  };

  static TraceLog* GetInstance();

  // The category's entry, registered on first use. For the macros: call once
  // per site.
  static const TraceCategory* GetCategory(std::string_view name);

  // Whether events of |category| are being recorded now. Does not register the
  // category.
  static bool IsCategoryEnabled(std::string_view category);

  // Starts recording into an empty buffer of |buffer_capacity| events. The
  // filter is a comma separated list of category patterns ('*' and '?'
  // wildcards); entries starting with '-' exclude. A category is recorded when
  // it matches no exclusion and matches an inclusion, or when there are no
  // inclusions ("" and "*" record everything, "-net" everything but net).
  // Returns false, changing nothing, when tracing is already on.
  bool StartTracing(std::string_view category_filter,
                    size_t buffer_capacity = kDefaultBufferCapacity);
  // Stops recording and hands over the events in the order they were recorded.
  // Empty when tracing was off.
  std::vector<TraceEvent> StopTracing();
  bool IsTracing() const;

  // A copy of what has been recorded so far in this session.
  std::vector<TraceEvent> GetEventsForTesting() const;
  // Names of every category the macros have used, sorted, without duplicates.
  std::vector<std::string> GetKnownCategories() const;
  BufferUsage GetBufferUsage() const;
  // Events not recorded in this session because the buffer was full.
  size_t dropped_event_count() const;

  // Records a begin event; returns the session it went into, or 0 when it was
  // not recorded (tracing off or buffer full).
  uint64_t AddBeginEvent(const TraceCategory* category,
                         std::string_view name,
                         std::vector<TraceArg> args = {});
  // Records the end of a scoped event begun in |session|; nothing when the
  // session is over. Always fits, so that every recorded begin of a scope has
  // its end.
  void AddScopedEndEvent(const TraceCategory* category,
                         std::string_view name,
                         uint64_t session);
  // Records an unpaired begin or end event (TRACE_EVENT_BEGIN0 / END0).
  void AddEvent(char phase,
                const TraceCategory* category,
                std::string_view name);

 private:
  TraceLog();
  ~TraceLog() = delete;

  bool MatchesFilterLocked(std::string_view category) const;
  static TraceEvent MakeEvent(char phase,
                              const TraceCategory* category,
                              std::string_view name);

  mutable std::mutex lock_;
  bool tracing_ = false;
  uint64_t session_ = 0;  // increases with every StartTracing
  std::vector<std::string> included_;
  std::vector<std::string> excluded_;
  size_t capacity_ = 0;
  size_t dropped_ = 0;
  std::vector<TraceEvent> events_;
};

}  // namespace engine

#endif  // ENGINE_BASE_TRACE_LOG_H_
