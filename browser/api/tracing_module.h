// The tracing module of the main process: lists the trace categories the
// process knows, records its trace events with a category filter, writes them
// to a file in the JSON trace format, and reports how full the buffer is.
#ifndef BROWSER_API_TRACING_MODULE_H_
#define BROWSER_API_TRACING_MODULE_H_

#include <optional>
#include <string>
#include <vector>

#include "engine/base/trace_log.h"
#include "engine/base/values.h"
#include "v8.h"

namespace vornelle {

inline constexpr char kTracingModuleName[] = "vornelle_tracing";

// Texts of the promise rejections.
inline constexpr char kTracingNotRunningError[] = "Tracing is not running";
inline constexpr char kTracingNoFileError[] =
    "No file could be made to write the trace to";
inline constexpr char kTracingWriteFailedPrefix[] =
    "The trace could not be written to ";

// What recording starts with.
struct TraceConfig {
  // TraceLog's filter: comma-separated patterns, "-" excluding.
  std::string category_filter;
  // Words of the options text ("record-until-full" and the like); recorded,
  // with no effect beyond the buffer TraceLog has.
  std::string trace_options;
};

// From the two strings of {categoryFilter, traceOptions} when both are
// there, otherwise from the dictionary form: "included_categories" and
// "excluded_categories" (lists of strings) and "record_mode" (a string).
// Nullopt for a dictionary whose lists hold anything but category names
// (no commas, no leading '-').
std::optional<TraceConfig> TraceConfigFromDict(
    const engine::GenericValue::Dict& dict);

// The events as a JSON trace: {"traceEvents": [...], "displayTimeUnit":
// "ms"}, each event with name, cat, ph, ts (microseconds), pid, tid and args.
std::string WriteTraceEventsJson(const std::vector<engine::TraceEvent>& events);

// Sets listCategories, beginRecording, endRecording and queryBufferUsage on
// |exports|. Main process, UI thread; every result settles there.
void InitializeTracingModule(v8::Local<v8::Object> exports,
                             v8::Local<v8::Value> module,
                             v8::Local<v8::Context> context,
                             void* priv);

}  // namespace vornelle

#endif  // BROWSER_API_TRACING_MODULE_H_
