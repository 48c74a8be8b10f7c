// Trace event macros. With tracing off each costs one relaxed atomic load (the
// category's enabled flag, looked up once per call site); the name and
// arguments are not evaluated.
//
// clang-format off
//   TRACE_EVENT0("vornelle", "LoadApp");          // begin now, end at the end of the scope
//   TRACE_EVENT1("ipc", "Send", "channel", name);
//   TRACE_EVENT_BEGIN0("startup", "Phase"); ... TRACE_EVENT_END0("startup", "Phase");
//   if (TraceLog::IsCategoryEnabled("ipc")) { ...expensive diagnostics... }
// clang-format on
#ifndef ENGINE_BASE_TRACE_EVENT_H_
#define ENGINE_BASE_TRACE_EVENT_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/trace_log.h"

namespace engine {

// Records a begin event when constructed with tracing on, and the matching end
// when it goes out of scope (unless the tracing session ended in between).
class ScopedTraceEvent {
 public:
  explicit ScopedTraceEvent(const TraceCategory* category)
      : category_(category) {}
  ScopedTraceEvent(const ScopedTraceEvent&) = delete;
  ScopedTraceEvent& operator=(const ScopedTraceEvent&) = delete;
  ~ScopedTraceEvent() {
    if (session_)
      TraceLog::GetInstance()->AddScopedEndEvent(category_, name_, session_);
  }

  void Begin(std::string_view name, std::vector<TraceArg> args = {}) {
    session_ = TraceLog::GetInstance()->AddBeginEvent(category_, name,
                                                      std::move(args));
    if (session_)
      name_ = name;
  }

 private:
  const TraceCategory* const category_;
  std::string name_;  // copied: the name need not outlive the scope
  uint64_t session_ = 0;
};

}  // namespace engine

#define ENGINE_TRACE_CONCAT_INNER(a, b) a##b
#define ENGINE_TRACE_CONCAT(a, b) ENGINE_TRACE_CONCAT_INNER(a, b)
#define ENGINE_TRACE_UID(prefix) ENGINE_TRACE_CONCAT(prefix, __LINE__)

// The category's entry, registered the first time this line runs.
#define ENGINE_TRACE_CATEGORY(category)                         \
  static const ::engine::TraceCategory* const ENGINE_TRACE_UID( \
      engine_trace_category_) = ::engine::TraceLog::GetCategory(category)

#define ENGINE_TRACE_SCOPED(category, name, ...)                        \
  ENGINE_TRACE_CATEGORY(category);                                      \
  ::engine::ScopedTraceEvent ENGINE_TRACE_UID(engine_trace_scope_)(     \
      ENGINE_TRACE_UID(engine_trace_category_));                        \
  if (ENGINE_TRACE_UID(engine_trace_category_)->enabled()) [[unlikely]] \
  ENGINE_TRACE_UID(engine_trace_scope_)                                 \
      .Begin(name, std::vector<::engine::TraceArg>{__VA_ARGS__})

#define TRACE_EVENT0(category, name) ENGINE_TRACE_SCOPED(category, name)
#define TRACE_EVENT1(category, name, arg1_name, arg1_value) \
  ENGINE_TRACE_SCOPED(category, name,                       \
                      {arg1_name, ::engine::MakeTraceValue(arg1_value)})
#define TRACE_EVENT2(category, name, arg1_name, arg1_value, arg2_name,   \
                     arg2_value)                                         \
  ENGINE_TRACE_SCOPED(category, name,                                    \
                      {arg1_name, ::engine::MakeTraceValue(arg1_value)}, \
                      {arg2_name, ::engine::MakeTraceValue(arg2_value)})

#define ENGINE_TRACE_UNPAIRED(phase, category, name)                      \
  do {                                                                    \
    ENGINE_TRACE_CATEGORY(category);                                      \
    if (ENGINE_TRACE_UID(engine_trace_category_)->enabled()) [[unlikely]] \
      ::engine::TraceLog::GetInstance()->AddEvent(                        \
          phase, ENGINE_TRACE_UID(engine_trace_category_), name);         \
  } while (false)

#define TRACE_EVENT_BEGIN0(category, name) \
  ENGINE_TRACE_UNPAIRED(::engine::TraceEvent::kPhaseBegin, category, name)
#define TRACE_EVENT_END0(category, name) \
  ENGINE_TRACE_UNPAIRED(::engine::TraceEvent::kPhaseEnd, category, name)

#endif  // ENGINE_BASE_TRACE_EVENT_H_
