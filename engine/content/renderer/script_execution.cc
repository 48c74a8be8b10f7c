// Script run by the embedder: one request's sources, their values and
// awaited promises, and the frame's FrameControl.ExecuteScript.
#include "engine/content/renderer/script_execution.h"

#include <cstdlib>
#include <optional>
#include <utility>

#include "engine/base/bind.h"
#include "engine/content/renderer/renderer_frame.h"
#include "engine/content/renderer/web_local_frame.h"

namespace engine {
namespace {

// The envelope the main process's script reads a cloned value in.
constexpr uint8_t kCloneEnvelopeTag = 0xFF;
// Below 128, so its varint form is the byte itself; SerializeScriptResult relies on this when it
// pushes a single byte.
constexpr uint8_t kCloneEnvelopeVersion = 19;

v8::Local<v8::String> ToV8(v8::Isolate* isolate, std::string_view text) {
  // The length is passed along, so the text needs no terminator. If V8 cannot make the string, an
  // empty one stands in for it.
  return v8::String::NewFromUtf8(isolate, text.data(),
                                 v8::NewStringType::kNormal,
                                 static_cast<int>(text.size()))
      .FromMaybe(v8::String::Empty(isolate));
}

// A thrown or rejected value as a string ("Error: boom" for an error);
// never throws itself.
std::string ErrorText(v8::Isolate* isolate, v8::Local<v8::Value> value) {
  // Turning an object into text can call its own toString, which may throw; the exception is
  // caught here and the fixed text below is used.
  v8::TryCatch try_catch(isolate);
  v8::String::Utf8Value text(isolate, value);
  if (!*text)
    return "Error: an exception that cannot be shown";
  return std::string(*text, size_t(text.length()));
}

}  // namespace

ScriptExecution::ScriptExecution(LocalWebFrame* frame,
                                 ScriptExecutionParams params,
                                 ScriptExecutionCallback completion)
    : frame_(frame),
      id_(frame->NextExecutionId()),
      params_(std::move(params)),
      completion_(std::move(completion)) {
  // The token is taken at construction, so the load event is already held back before Run is
  // called. Complete gives it back.
  if (params_.blocks_load_event) {
    blocking_load_ = true;
    load_token_ = frame_->renderer_frame()->BlockLoadEvent();
  }
}

ScriptExecution::~ScriptExecution() = default;

// Runs the sources in order, keeps one value for each, and completes at once unless awaited
// promises are still pending. In that case the last OnPromiseSettled completes it. Early exits go
// through Abandon, so the completion still hears of them.
void ScriptExecution::Run() {
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  v8::HandleScope scope(isolate);
  if (params_.world_id < 0) {
    Abandon("there is no world " + std::to_string(params_.world_id));
    return;
  }
  if (params_.user_gesture)
    frame_->NotifyUserActivation();
  v8::Local<v8::Context> context =
      frame_->ScriptContextForWorld(params_.world_id);
  if (context.IsEmpty()) {
    Abandon("the world has no context");
    return;
  }
  context_.Reset(isolate, context);
  std::vector<v8::Local<v8::Value>> values;
  {
    v8::Context::Scope context_scope(context);
    for (const ScriptSource& source : params_.sources) {
      // Each source has its own catcher: one that fails to compile or throws leaves `undefined` as
      // its value, and the sources after it still run.
      v8::TryCatch try_catch(isolate);
      v8::ScriptOrigin origin(isolate, ToV8(isolate, source.url));
      v8::Local<v8::Script> script;
      v8::Local<v8::Value> value;
      if (!v8::Script::Compile(context, ToV8(isolate, source.code), &origin)
               .ToLocal(&script) ||
          !script->Run(context).ToLocal(&value)) {
        value = v8::Undefined(isolate);
        // The first failure is the one reported; later ones do not overwrite it.
        if (error_.empty()) {
          error_ = try_catch.HasCaught()
                       ? ErrorText(isolate, try_catch.Exception())
                       : "Error: the script was stopped";
        }
      }
      values.push_back(value);
    }
  }
  // Promise reactions run before any state is looked at, so a promise that needs only microtasks
  // to settle is taken directly below, without a callback.
  isolate->PerformMicrotaskCheckpoint();
  frame_->renderer_frame()->DidRunEmbedderScript();
  if (completed_)
    return;  // the script's document went while it ran
  // Local handles end with this scope, while promises may settle much later, so the values move to
  // global handles. This precedes the await loop because Settle writes into `values_` by index.
  for (v8::Local<v8::Value> value : values)
    values_.emplace_back(isolate, value);
  if (params_.promise_handling == ScriptPromiseHandling::kAwait) {
    v8::Context::Scope context_scope(context);
    for (size_t i = 0; i < values.size(); ++i) {
      if (!values[i]->IsPromise())
        continue;
      v8::Local<v8::Promise> promise = values[i].As<v8::Promise>();
      // Already settled, so its result replaces the promise now. For the values 5, a pending
      // promise and a fulfilled one, index 0 is skipped, index 2 is settled here and `unsettled_`
      // ends at 1.
      if (promise->State() != v8::Promise::kPending) {
        Settle(i, promise->State() == v8::Promise::kFulfilled,
               promise->Result());
        continue;
      }
      ++unsettled_;
      auto make = [&](bool fulfilled) {
        // The callback carries the execution's id, the value's index and the outcome, not a
        // pointer. One that fires after the execution has gone looks up the id and finds nothing.
        v8::Local<v8::Array> data = v8::Array::New(isolate, 3);
        data->Set(context, 0, v8::Number::New(isolate, double(id_))).Check();
        data->Set(context, 1, v8::Number::New(isolate, double(i))).Check();
        data->Set(context, 2, v8::Boolean::New(isolate, fulfilled)).Check();
        return v8::Function::New(context, &ScriptExecution::OnPromiseSettled,
                                 data)
            .ToLocalChecked();
      };
      // If the callbacks could not be attached, none would ever report back, so the count is
      // undone and the value is treated as rejected.
      if (promise->Then(context, make(true), make(false)).IsEmpty()) {
        --unsettled_;
        Settle(i, false, v8::Undefined(isolate));
      }
    }
  }
  if (unsettled_ == 0)
    Complete();
}

// static
void ScriptExecution::OnPromiseSettled(
    const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Array> data = info.Data().As<v8::Array>();
  auto number = [&](uint32_t index) {
    v8::Local<v8::Value> value;
    return data->Get(context, index).ToLocal(&value)
               ? value->NumberValue(context).FromMaybe(0)
               : 0;
  };
  // The function's context is the world's: its frame, while the document
  // lives, holds the execution until it completed.
  LocalWebFrame* frame = LocalWebFrame::FrameForContext(context);
  ScriptExecution* execution =
      frame ? frame->FindExecution(uint64_t(number(0))) : nullptr;
  v8::Local<v8::Value> fulfilled;
  if (!execution || !data->Get(context, 2).ToLocal(&fulfilled))
    return;
  // Nothing is being waited for, so the count must not drop below zero.
  if (execution->unsettled_ == 0)
    return;
  --execution->unsettled_;
  execution->Settle(size_t(number(1)), fulfilled->IsTrue(),
                    info.Length() > 0
                        ? info[0]
                        : v8::Local<v8::Value>(v8::Undefined(isolate)));
  // The last promise to settle completes the execution, whatever order they settled in.
  if (execution->unsettled_ == 0)
    execution->Complete();
}

// A fulfilled value takes the place of its promise; a rejected one becomes `undefined`, and its
// reason is kept only if no error came before it.
void ScriptExecution::Settle(size_t index,
                             bool fulfilled,
                             v8::Local<v8::Value> value) {
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  // Abandon empties `values_`, so an index can have lost its slot.
  if (index >= values_.size())
    return;
  if (fulfilled) {
    values_[index].Reset(isolate, value);
    return;
  }
  values_[index].Reset(isolate, v8::Undefined(isolate));
  if (error_.empty())
    error_ = ErrorText(isolate, value);
}

void ScriptExecution::Abandon(const std::string& error) {
  if (completed_)
    return;
  // The document is going: its load event no longer matters.
  blocking_load_ = false;
  error_ = error;
  // With values and context dropped, Complete passes on the error alone. Both are cleared before
  // the call because Complete reads them.
  values_.clear();
  context_.Reset();
  Complete();
}

void ScriptExecution::Complete() {
  if (completed_)
    return;
  // Set before the completion runs, so that a second Complete or an Abandon reached from inside it
  // returns at once.
  completed_ = true;
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  v8::HandleScope scope(isolate);
  ScriptExecutionResult result;
  result.error = error_;
  if (!context_.IsEmpty()) {
    result.context = context_.Get(isolate);
    if (params_.want_result) {
      for (v8::Global<v8::Value>& value : values_)
        result.values.push_back(value.Get(isolate));
    }
  }
  {
    // The completion runs inside the script's context, which SerializeScriptResult needs as the
    // current one. An abandoned execution has no context to enter.
    std::optional<v8::Context::Scope> context_scope;
    if (!result.context.IsEmpty())
      context_scope.emplace(result.context);
    if (completion_)
      std::move(completion_).Run(result);
  }
  // The load event is let go only after the completion has run.
  if (blocking_load_) {
    blocking_load_ = false;
    frame_->renderer_frame()->UnblockLoadEvent(load_token_);
  }
  // Comes last: the frame holds an execution only until it has completed, so no member is touched
  // after this.
  frame_->DidCompleteExecution(id_);
}

bool SerializeScriptResult(v8::Isolate* isolate,
                           v8::Local<v8::Value> value,
                           std::vector<uint8_t>* bytes,
                           std::string* error) {
  // The caller must have entered a context; Complete does so for completions.
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::TryCatch try_catch(isolate);
  v8::ValueSerializer serializer(isolate);
  serializer.WriteHeader();
  // A function, for example, cannot be cloned. On failure `*bytes` is left as it was.
  if (!serializer.WriteValue(context, value).FromMaybe(false)) {
    *error = try_catch.HasCaught() ? ErrorText(isolate, try_catch.Exception())
                                   : "Error: the value could not be cloned";
    return false;
  }
  std::pair<uint8_t*, size_t> buffer = serializer.Release();
  bytes->clear();
  // Two bytes for the envelope, followed by the serializer's output with its own header.
  bytes->reserve(buffer.second + 2);
  bytes->push_back(kCloneEnvelopeTag);
  bytes->push_back(kCloneEnvelopeVersion);  // a one-byte varint
  bytes->insert(bytes->end(), buffer.first, buffer.first + buffer.second);
  // Release hands over a buffer from the C allocator, which the caller has to free.
  std::free(buffer.first);
  return true;
}

void RendererFrame::OnExecuteScript(
    ExecuteScriptRecord record,
    ipc::ReplyCallback<ExecuteScriptReplyRecord> reply) {
  if (record.world_id < 0) {
    control_.ReportBadMessage("ExecuteScript in a negative world");
    return;
  }
  v8::HandleScope scope(isolate_);
  ScriptExecutionParams params;
  params.world_id = record.world_id;
  // A request holds a single source, so the last value read in the completion below is that
  // source's.
  params.sources.push_back(ScriptSource{std::move(record.source), ""});
  params.user_gesture = record.user_gesture;
  params.want_result = record.want_result;
  params.promise_handling = record.await_promise
                                ? ScriptPromiseHandling::kAwait
                                : ScriptPromiseHandling::kDontWait;
  web_frame_->RequestExecuteScript(
      std::move(params),
      BindOnce(
          [](v8::Isolate* isolate, bool want_result,
             ipc::ReplyCallback<ExecuteScriptReplyRecord> reply,
             const ScriptExecutionResult& result) {
            ExecuteScriptReplyRecord answer;
            answer.error = result.error;
            answer.succeeded = result.error.empty();
            // The value is cloned only when the script succeeded and a result was asked for. A
            // value that cannot be cloned turns the success into a failure with the serializer's
            // error.
            if (answer.succeeded && want_result && !result.values.empty() &&
                !SerializeScriptResult(isolate, result.values.back(),
                                       &answer.value, &answer.error)) {
              answer.succeeded = false;
              answer.value.clear();
            }
            std::move(reply).Run(std::move(answer));
          },
          isolate_, record.want_result, std::move(reply)));
}

}  // namespace engine
