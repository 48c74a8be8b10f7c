// The tracing module: the process's TraceLog behind four promise functions.
#include "browser/api/tracing_module.h"

#include <cmath>
#include <utility>

#include "browser/api/script_dictionary.h"
#include "browser/api/script_value_converters.h"
#include "common/api/module_function.h"
#include "common/converters/generic_value_converters.h"
#include "common/promise_settle_scope.h"
#include "common/script_arguments.h"
#include "common/script_promise_base.h"
#include "engine/base/bind.h"
#include "engine/base/file_util.h"
#include "engine/base/json_writer.h"
#include "engine/base/location.h"
#include "engine/base/thread_pool.h"
#include "engine/content/browser/child_tracing.h"

namespace vornelle {
namespace {

constexpr char kConfigError[] =
    "tracing.beginRecording(): argument 1 must be a trace configuration "
    "object";
constexpr char kCategoryFilterKey[] = "categoryFilter";
constexpr char kTraceOptionsKey[] = "traceOptions";
constexpr char kIncludedKey[] = "included_categories";
constexpr char kExcludedKey[] = "excluded_categories";
constexpr char kRecordModeKey[] = "record_mode";

bool IsPlainCategory(std::string_view name) {
  return !name.empty() && name[0] != '-' &&
         name.find(',') == std::string_view::npos;
}

// Appends the strings of |list| (under |key| of |dict|) to |filter|, each
// after |prefix|. False when the key holds anything but a list of category
// names.
bool AppendCategories(const engine::GenericValue::Dict& dict,
                      std::string_view key,
                      std::string_view prefix,
                      std::string* filter) {
  const engine::GenericValue* value = dict.Find(key);
  if (!value)
    return true;
  if (!value->is_list())
    return false;
  for (const engine::GenericValue& entry : value->GetList()) {
    if (!entry.is_string() || !IsPlainCategory(entry.GetString()))
      return false;
    if (!filter->empty())
      filter->push_back(',');
    filter->append(prefix);
    filter->append(entry.GetString());
  }
  return true;
}

engine::GenericValue TraceValueToGeneric(const engine::TraceValue& value) {
  return std::visit(
      [](const auto& v) -> engine::GenericValue {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, bool>)
          return engine::GenericValue(v);
        else if constexpr (std::is_same_v<T, std::string>)
          return engine::GenericValue(std::string_view(v));
        else if constexpr (std::is_same_v<T, double>)
          // JSON has no text for these.
          return std::isfinite(v) ? engine::GenericValue(v)
                                  : engine::GenericValue(std::to_string(v));
        else
          return engine::GenericValue(static_cast<double>(v));
      },
      value);
}

void ResolveWithValue(ScriptPromiseBase& promise, v8::Local<v8::Value> value) {
  std::ignore = promise.GetResolver()->Resolve(promise.GetContext(), value);
}

// A new empty file in the temporary directory; empty when none can be made.
// On a worker that may block.
engine::NativePath MakeTraceTempFile() {
  engine::NativePath path;
  if (!engine::CreateTemporaryFile(&path))
    return engine::NativePath();
  return path;
}

// Writes the trace; the error text, empty on success. On a worker.
std::string WriteTraceFile(const engine::NativePath& path,
                           const std::vector<engine::TraceEvent>& events) {
  if (!engine::WriteFile(path, WriteTraceEventsJson(events)))
    return kTracingWriteFailedPrefix + path.value();
  return std::string();
}

// On UI: settles |promise| with the written file's path or the error.
void SettleTraceFileResult(ScriptPromiseBase promise,
                           engine::NativePath path,
                           std::string error) {
  PromiseSettleScope scope(promise);
  if (!error.empty()) {
    std::ignore = promise.RejectWithErrorMessage(error);
    return;
  }
  v8::Local<v8::String> text;
  if (!engine::StringToScript(promise.isolate(), path.value()).ToLocal(&text)) {
    std::ignore = promise.RejectWithErrorMessage(kTracingNoFileError);
    return;
  }
  ResolveWithValue(promise, text);
}

// On UI, once the file to write is known (empty: none could be made).
void StopTracingToFile(ScriptPromiseBase promise, engine::NativePath path) {
  if (!engine::TraceLog::GetInstance()->IsTracing()) {
    SettleTraceFileResult(std::move(promise), path, kTracingNotRunningError);
    return;
  }
  if (path.empty()) {
    SettleTraceFileResult(std::move(promise), path, kTracingNoFileError);
    return;
  }
  std::vector<engine::TraceEvent> events =
      engine::TraceLog::GetInstance()->StopTracing();
  // The children's events follow the main process's, each keeping its
  // process's pid; the answers arrive on this (the UI) thread.
  engine::CollectChildTraces(engine::BindOnce(
      [](ScriptPromiseBase promise, engine::NativePath path,
         std::vector<engine::TraceEvent> events,
         std::vector<engine::TraceEvent> child_events) {
        for (engine::TraceEvent& event : child_events)
          events.push_back(std::move(event));
        // The file is written on a worker; the reply settles the promise
        // back on the UI thread.
        engine::ThreadPool::PostTaskAndReplyWithResult(
            FROM_HERE, {engine::MayBlock()},
            engine::BindOnce(&WriteTraceFile, path, std::move(events)),
            engine::BindOnce(&SettleTraceFileResult, std::move(promise), path));
      },
      std::move(promise), std::move(path), std::move(events)));
}

v8::Local<v8::Promise> ListCategories(v8::Isolate* isolate) {
  ScriptPromiseBase promise(isolate);
  v8::Local<v8::Promise> handle = promise.GetHandle();
  const std::vector<std::string> names =
      engine::TraceLog::GetInstance()->GetKnownCategories();
  PromiseSettleScope scope(promise);
  v8::Local<v8::Array> list =
      v8::Array::New(isolate, static_cast<int>(names.size()));
  for (uint32_t i = 0; i < names.size(); ++i) {
    v8::Local<v8::String> name;
    if (engine::StringToScript(isolate, names[i]).ToLocal(&name))
      std::ignore = list->Set(scope.context(), i, name);
  }
  ResolveWithValue(promise, list);
  return handle;
}

v8::Local<v8::Value> BeginRecording(v8::Isolate* isolate,
                                    ScriptArguments* arguments) {
  v8::Local<v8::Value> value;
  std::optional<TraceConfig> config;
  if (arguments->GetNext(&value) && value->IsObject()) {
    ScriptDictionary dictionary(isolate, value.As<v8::Object>());
    TraceConfig strings;
    if (ScriptDictionaryGetString(dictionary, kCategoryFilterKey,
                                  &strings.category_filter) &&
        ScriptDictionaryGetString(dictionary, kTraceOptionsKey,
                                  &strings.trace_options)) {
      config = std::move(strings);
    } else {
      engine::GenericValue::Dict dict;
      if (ScriptValueToDict(isolate, value, &dict))
        config = TraceConfigFromDict(dict);
    }
  }
  if (!config) {
    arguments->ThrowTypeErrorWithMessage(kConfigError);
    return v8::Undefined(isolate);
  }
  ScriptPromiseBase promise(isolate);
  v8::Local<v8::Promise> handle = promise.GetHandle();
  // A session already running refuses the new one: the promise is resolved
  // all the same and nothing new starts.
  if (!engine::TraceLog::GetInstance()->StartTracing(config->category_filter)) {
    PromiseSettleScope scope(promise);
    std::ignore = promise.ResolveWithUndefined();
    return handle;
  }
  // Resolved once every running child records too; children that start
  // later join the session at their launch.
  engine::StartChildTracing(config->category_filter,
                            engine::BindOnce(
                                [](ScriptPromiseBase promise) {
                                  PromiseSettleScope scope(promise);
                                  std::ignore = promise.ResolveWithUndefined();
                                },
                                std::move(promise)));
  return handle;
}

v8::Local<v8::Promise> EndRecording(v8::Isolate* isolate,
                                    ScriptArguments* arguments) {
  ScriptPromiseBase promise(isolate);
  v8::Local<v8::Promise> handle = promise.GetHandle();
  engine::NativePath path;
  v8::Local<v8::Value> value;
  if (arguments->GetNext(&value) && value->IsString())
    ScriptValueToFilePath(isolate, value, &path);
  if (!path.empty()) {
    StopTracingToFile(std::move(promise), std::move(path));
    return handle;
  }
  // No path (or an empty or non-string one): a new temporary file, made on a
  // worker, which stays even when tracing was not running.
  engine::ThreadPool::PostTaskAndReplyWithResult(
      FROM_HERE, {engine::MayBlock()}, engine::BindOnce(&MakeTraceTempFile),
      engine::BindOnce(&StopTracingToFile, std::move(promise)));
  return handle;
}

v8::Local<v8::Promise> QueryBufferUsage(v8::Isolate* isolate) {
  ScriptPromiseBase promise(isolate);
  v8::Local<v8::Promise> handle = promise.GetHandle();
  const engine::TraceLog::BufferUsage usage =
      engine::TraceLog::GetInstance()->GetBufferUsage();
  PromiseSettleScope scope(promise);
  v8::Local<v8::Object> result = v8::Object::New(isolate);
  std::ignore = result->Set(
      scope.context(), engine::InternalizedStringToScript(isolate, "fullness"),
      v8::Number::New(isolate, usage.fullness));
  std::ignore = result->Set(
      scope.context(),
      engine::InternalizedStringToScript(isolate, "eventCount"),
      v8::Number::New(isolate, static_cast<double>(usage.event_count)));
  ResolveWithValue(promise, result);
  return handle;
}

}  // namespace

std::optional<TraceConfig> TraceConfigFromDict(
    const engine::GenericValue::Dict& dict) {
  TraceConfig config;
  if (!AppendCategories(dict, kIncludedKey, "", &config.category_filter) ||
      !AppendCategories(dict, kExcludedKey, "-", &config.category_filter)) {
    return std::nullopt;
  }
  if (const engine::GenericValue* mode = dict.Find(kRecordModeKey)) {
    if (!mode->is_string())
      return std::nullopt;
    config.trace_options = mode->GetString();
  }
  return config;
}

std::string WriteTraceEventsJson(
    const std::vector<engine::TraceEvent>& events) {
  engine::GenericValue::List list;
  for (const engine::TraceEvent& event : events) {
    engine::GenericValue::Dict entry;
    entry.Set("name", event.name);
    entry.Set("cat", event.category);
    entry.Set("ph", std::string(1, event.phase));
    entry.Set("ts", static_cast<double>(event.timestamp_us));
    entry.Set("pid", event.process_id);
    entry.Set("tid", event.thread_id);
    engine::GenericValue::Dict args;
    for (const engine::TraceArg& arg : event.args)
      args.Set(arg.name, TraceValueToGeneric(arg.value));
    entry.Set("args", engine::GenericValue(std::move(args)));
    list.Append(engine::GenericValue(std::move(entry)));
  }
  engine::GenericValue::Dict trace;
  trace.Set("traceEvents", engine::GenericValue(std::move(list)));
  trace.Set("displayTimeUnit", "ms");
  std::string json;
  if (!engine::JSONWriter::Write(engine::GenericValue(std::move(trace)),
                                 &json)) {
    // Every value above is one the writer can express.
    return R"({"traceEvents":[],"displayTimeUnit":"ms"})";
  }
  return json;
}

void InitializeTracingModule(v8::Local<v8::Object> exports,
                             v8::Local<v8::Value> module,
                             v8::Local<v8::Context> context,
                             void* priv) {
  v8::HandleScope scope(context->GetIsolate());
  SetModuleFunction(context, exports, "listCategories", &ListCategories);
  SetModuleFunction(context, exports, "beginRecording", &BeginRecording);
  SetModuleFunction(context, exports, "endRecording", &EndRecording);
  SetModuleFunction(context, exports, "queryBufferUsage", &QueryBufferUsage);
}

}  // namespace vornelle
