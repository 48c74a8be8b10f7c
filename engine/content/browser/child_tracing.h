// Tracing in the main process's children: a tracing session of the main
// process reaches every child through ChildProcessControl. StartChildTracing
// starts it in the children running now and marks the session, so that a
// child that starts during it is told too (BrowserChildProcessHost asks
// ChildTracingFilter() at launch); CollectChildTraces ends it and gathers
// each child's events, read back as the main process's own.
//
// A child's answer is untrusted: events that do not have the shape the child
// sends are refused (the child's whole answer, with the reason logged), and
// every event carries the child's pid as the kernel knows it, whatever pid
// the child wrote.
//
// Threading: UI thread only; the callbacks run there.
#ifndef ENGINE_CONTENT_BROWSER_CHILD_TRACING_H_
#define ENGINE_CONTENT_BROWSER_CHILD_TRACING_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/callback.h"
#include "engine/base/time.h"
#include "engine/base/trace_log.h"

namespace engine {

// How long StartChildTracing and CollectChildTraces wait for the children's
// answers; a child that has not answered by then (one whose main thread is
// busy) is not waited for (its events are left out).
inline constexpr TimeDelta kChildTraceDeadline = TimeDelta::FromSeconds(5);

// Starts tracing with `category_filter` in every listed child; `done` runs
// once each has answered or ended, or at kChildTraceDeadline. A session already
// marked keeps its filter; `done` still runs.
void StartChildTracing(std::string category_filter, OnceClosure done);

// The running session's filter; nullopt when children are not being traced.
const std::optional<std::string>& ChildTracingFilter();

// Ends the session and hands over the events of every listed child that
// answered within kChildTraceDeadline (children not traced answer with
// none). Runs `done` with an empty list at once when no child is listed.
void CollectChildTraces(OnceCallback<void(std::vector<TraceEvent>)> done);

// Reads a child's answer (a JSON array of event objects with "ph", "cat",
// "name", "ts", "pid", "tid" and "args" of booleans, numbers and strings),
// giving every event `pid`. Nullopt with the reason in `error` when the
// answer has another shape.
std::optional<std::vector<TraceEvent>>
ParseChildTraceEvents(std::string_view json, int pid, std::string* error);

}  // namespace engine

#endif  // ENGINE_CONTENT_BROWSER_CHILD_TRACING_H_
