// Script the embedder runs in a frame's document: what to run and how
// (ScriptExecutionParams), what comes back (ScriptExecutionResult), and the
// ScriptExecution that runs one request for LocalWebFrame::
// RequestExecuteScript.
//
// Threading: the renderer main thread, with the process's isolate.
#ifndef ENGINE_CONTENT_RENDERER_SCRIPT_EXECUTION_H_
#define ENGINE_CONTENT_RENDERER_SCRIPT_EXECUTION_H_

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/callback.h"
#include "v8.h"

namespace engine {

class LocalWebFrame;

// The ids isolated worlds may have: 1 to kMaxIsolatedWorldId (0 is the
// page's own world).
inline constexpr int kMaxIsolatedWorldId = (1 << 29) - 1;

struct ScriptSource {
  std::string code;
  // What stack traces and console messages name as the script ("" for none).
  std::string url;
};

enum class ScriptEvaluationTiming {
  // Within RequestExecuteScript.
  kSynchronous,
  // From a task of the frame's thread, if the document is still there.
  kAsynchronous,
};

enum class ScriptPromiseHandling {
  // A returned promise is the result as it is.
  kDontWait,
  // A returned promise is awaited: its value is the result, its rejection
  // the error.
  kAwait,
};

struct ScriptExecutionParams {
  // 0 is the page's own world; isolated worlds have ids above 0.
  int world_id = 0;
  // Run in order, each as a classic script of its own.
  std::vector<ScriptSource> sources;
  // The frame gets transient user activation before the sources run.
  bool user_gesture = false;
  ScriptEvaluationTiming timing = ScriptEvaluationTiming::kSynchronous;
  // The document's load event waits until the execution completed.
  bool blocks_load_event = false;
  // The completion gets the sources' values.
  bool want_result = false;
  ScriptPromiseHandling promise_handling = ScriptPromiseHandling::kDontWait;
};

struct ScriptExecutionResult {
  // The world's context; empty when the execution did not run (the
  // document went first, or the world id is invalid).
  v8::Local<v8::Context> context;
  // With `want_result`: one value per source, in order (undefined for a
  // source that threw).
  std::vector<v8::Local<v8::Value>> values;
  // "Name: message" (the thrown value as a string) of the first source that
  // threw or whose awaited promise rejected; why the execution did not run;
  // empty when all went well.
  std::string error;
};

// Runs within a handle scope, with `result.context` (when set) entered.
using ScriptExecutionCallback =
    OnceCallback<void(const ScriptExecutionResult& result)>;

// One RequestExecuteScript: owned by its frame's LocalWebFrame from the
// request until it completes (or the document goes, which completes it with
// an error).
class ScriptExecution {
 public:
  ScriptExecution(LocalWebFrame* frame,
                  ScriptExecutionParams params,
                  ScriptExecutionCallback completion);
  ScriptExecution(const ScriptExecution&) = delete;
  ScriptExecution& operator=(const ScriptExecution&) = delete;
  ~ScriptExecution();

  uint64_t id() const { return id_; }
  bool is_async() const {
    return params_.timing == ScriptEvaluationTiming::kAsynchronous;
  }
  // Runs the sources; completes now unless promises are awaited. The
  // frame deletes this once it completed.
  void Run();
  // Completes with `error` without (further) running.
  void Abandon(const std::string& error);
  bool completed() const { return completed_; }

 private:
  static void OnPromiseSettled(const v8::FunctionCallbackInfo<v8::Value>& info);
  void Settle(size_t index, bool fulfilled, v8::Local<v8::Value> value);
  void Complete();

  LocalWebFrame* const frame_;
  const uint64_t id_;
  ScriptExecutionParams params_;
  ScriptExecutionCallback completion_;
  v8::Global<v8::Context> context_;
  std::vector<v8::Global<v8::Value>> values_;
  std::string error_;
  size_t unsettled_ = 0;
  bool completed_ = false;
  bool blocking_load_ = false;
  uint64_t load_token_ = 0;
};

// `value` as a structured-clone message in the current context, as the main
// process hands it to its script (the envelope byte 0xFF and version 19,
// then the engine's value serialiser's bytes). False with "Name: message" in
// `error` for a value that cannot be cloned (a function, a node).
bool SerializeScriptResult(v8::Isolate* isolate,
                           v8::Local<v8::Value> value,
                           std::vector<uint8_t>* bytes,
                           std::string* error);

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_SCRIPT_EXECUTION_H_
