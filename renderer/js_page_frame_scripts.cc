// Script execution in a frame's worlds: the frame object's runScript,
// runScriptInWorld, configureWorld and evalPermitted.
//
// Each run request owns one ScriptRunCompletion, bound into the engine's
// completion. The engine completes every request it was given (a request
// whose document went completes without a context); a completion the engine
// drops without calling it rejects its promise as it goes. Either way the
// record is freed with the completion.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/base/bind.h"
#include "engine/content/common/canonical_url.h"
#include "engine/content/renderer/renderer_frame.h"
#include "engine/content/renderer/script_execution.h"
#include "engine/content/renderer/web_local_frame.h"
#include "renderer/js_page_frame.h"
#include "renderer/script_text.h"

namespace vornelle {
namespace {

// The fixed texts of failed runs.
constexpr char kNoResultMessage[] = "The script produced no result.";
// Used when the first value is an empty handle, as opposed to no values at all (kNoResultMessage).
constexpr char kEmptyResultMessage[] = "The script's result is empty.";
constexpr char kCopyFailedMessage[] =
    "The script's result cannot be copied into the calling world.";
constexpr char kDiscardedMessage[] =
    "The script was discarded before it ran: its document went away.";
// A source without a string here fails through the callback and the promise; other bad arguments
// of runScriptInWorld throw a TypeError.
constexpr char kMissingSourceMessage[] =
    "Every source needs a scriptText string.";
constexpr char kPolicyNeedsOriginMessage[] =
    "A world's security policy needs its origin (worldOrigin).";
// The second asynchronous timing: the document's load event waits.
constexpr char kAsynchronousTiming[] = "asynchronous";
constexpr char kAsyncHoldingLoadTiming[] = "asyncHoldingLoad";

// Whether `world_id` names a world script may run in: the page's own (when
// `allow_main_world`) or an isolated world of the engine's range.
bool IsScriptWorldId(int32_t world_id, bool allow_main_world) {
  // World 0 is decided by the caller alone: runScriptInWorld lets it through, configureWorld turns
  // it away.
  if (world_id == 0)
    return allow_main_world;
  // Both ends count: 1 and kMaxIsolatedWorldId pass, while -1 and kMaxIsolatedWorldId + 1 fail.
  return world_id > 0 && world_id <= engine::kMaxIsolatedWorldId;
}

// Reads the optional arguments from `index` on: each is taken only when it
// has its kind, else left for the next.
class OptionalArguments {
 public:
  // Keeps a reference to the callback info, so it must not outlive the native call it was made in.
  OptionalArguments(const v8::FunctionCallbackInfo<v8::Value>& info, int index)
      : info_(info), index_(index) {}
  template <typename Predicate>
  v8::Local<v8::Value> Take(Predicate has_kind) {
    // The index moves only on a match. For runScript("x", fn), the boolean test fails at index 1
    // and leaves it there, and the function test then takes fn from the same place. The order of
    // Take calls therefore fixes the order script must pass the arguments in.
    if (index_ < info_.Length() && has_kind(info_[index_]))
      return info_[index_++];
    return v8::Local<v8::Value>();
  }

 private:
  const v8::FunctionCallbackInfo<v8::Value>& info_;
  int index_;
};

// Carries one run's outcome back to the caller: Complete sorts the engine's result into Fail or
// Succeed, and both tell the optional callback first and then settle the promise. The context
// given at construction is the one that asked for the run, and values and errors are delivered for
// that context.
class ScriptRunCompletion {
 public:
  ScriptRunCompletion(v8::Isolate* isolate,
                      v8::Local<v8::Context> context,
                      v8::Local<v8::Promise::Resolver> resolver,
                      v8::Local<v8::Value> callback)
      : isolate_(isolate),
        context_(isolate, context),
        resolver_(isolate, resolver) {
    // Without a function callback_ stays empty, and CallCallback then does nothing, so only the
    // promise reports. The IsEmpty test must come first because an absent optional argument
    // arrives as an empty handle.
    if (!callback.IsEmpty() && callback->IsFunction())
      callback_.Reset(isolate, callback.As<v8::Function>());
  }
  // One record stands for one promise; a copy would settle and reject it a second time from its
  // own destructor.
  ScriptRunCompletion(const ScriptRunCompletion&) = delete;
  ScriptRunCompletion& operator=(const ScriptRunCompletion&) = delete;
  // A completion dropped unrun rejects its promise (while its context can
  // still run script).
  ~ScriptRunCompletion() {
    // After Complete has run, settled_ is true and nothing is left to do. Otherwise V8 may be used
    // only if this thread has the record's isolate entered, which TryGetCurrent tells without
    // failing when there is none.
    if (settled_ || v8::Isolate::TryGetCurrent() != isolate_ ||
        context_.IsEmpty()) {
      return;
    }
    // The destructor's body runs before the members are destroyed, so Fail can still read the
    // context, resolver and callback. No handle scope can be taken for granted here, hence this
    // one.
    v8::HandleScope scope(isolate_);
    Fail(kDiscardedMessage);
  }

  // The tests run from the broadest failure to the narrowest, and each one guards the next: the
  // context, the error text, the presence of a value, then the value's handle. Every path ends in
  // exactly one Fail or Succeed.
  void Complete(const engine::ScriptExecutionResult& result) {
    v8::HandleScope scope(isolate_);
    if (result.context.IsEmpty()) {
      Fail(kDiscardedMessage);
      return;
    }
    if (!result.error.empty()) {
      Fail(result.error);
      return;
    }
    if (result.values.empty()) {
      Fail(kNoResultMessage);
      return;
    }
    // Only the first source's value is delivered; with three sources the second and third values
    // are ignored.
    v8::Local<v8::Value> value = result.values.front();
    // An empty handle must be caught before IsObject below, which would dereference it.
    if (value.IsEmpty()) {
      Fail(kEmptyResultMessage);
      return;
    }
    v8::Local<v8::Context> own = context_.Get(isolate_);
    // Primitives belong to no context, so a result such as 42 goes straight to Succeed. Objects,
    // functions and arrays among them, are tied to the context that made them and may need
    // carrying over.
    if (value->IsObject()) {
      v8::Local<v8::Context> source;
      const bool has_source =
          value.As<v8::Object>()->GetCreationContext().ToLocal(&source);
      // An object made in the caller's own context is passed on as it is, keeping its identity.
      // One from another context, or with no creation context to be found, must not reach the
      // caller directly.
      if (!has_source || source != own) {
        // The default text, kept when there is no source context, no carrier, or a carrier that
        // fails without a message.
        std::string failure = kCopyFailedMessage;
        CrossContextValueCarrier carrier = GetCrossContextValueCarrier();
        v8::Local<v8::Value> carried;
        // Both are needed for the call: the carrier is given the source context, and it is tested
        // because none may be set.
        if (has_source && carrier) {
          // Holds whatever the carrier throws, so that it ends as a rejection of this run and does
          // not stay pending in the engine's call.
          v8::TryCatch try_catch(isolate_);
          if (!carrier(source, own, value).ToLocal(&carried) ||
              try_catch.HasCaught()) {
            // A carrier may return a value and still leave an exception; clearing the handle makes
            // both cases fail in the one test below.
            carried.Clear();
            // Only the exception's text is used; Fail puts it in a new Error made in the caller's
            // context.
            if (!try_catch.Message().IsEmpty())
              failure = ToUtf8(isolate_, try_catch.Message()->Get());
          }
        }
        if (carried.IsEmpty()) {
          Fail(failure);
          return;
        }
        value = carried;
      }
    }
    Succeed(value);
  }

 private:
  // The callback gets (undefined, error), and the promise rejects with that same error object.
  void Fail(const std::string& message) {
    v8::Local<v8::Context> context = context_.Get(isolate_);
    // The engine's completion need not arrive with the caller's context entered, and
    // v8::Exception::Error builds its object in the current context.
    v8::Context::Scope context_scope(context);
    v8::Local<v8::Value> error =
        v8::Exception::Error(ScriptString(isolate_, message));
    CallCallback(v8::Undefined(isolate_), error);
    Settle(false, error);
  }

  // The mirror of Fail: the callback gets (value, undefined), then the promise is resolved.
  // `value` must already be a primitive or belong to the caller's context, which Complete sees to.
  void Succeed(v8::Local<v8::Value> value) {
    v8::Local<v8::Context> context = context_.Get(isolate_);
    v8::Context::Scope context_scope(context);
    CallCallback(value, v8::Undefined(isolate_));
    Settle(true, value);
  }

  void CallCallback(v8::Local<v8::Value> result, v8::Local<v8::Value> error) {
    if (callback_.IsEmpty())
      return;
    v8::Local<v8::Function> callback = callback_.Get(isolate_);
    // Emptied before the call, so the callback runs at most once even if its script leads back
    // here.
    callback_.Reset();
    v8::Local<v8::Context> context;
    // The callback runs in the context it was created in, which can differ from context_. If that
    // context is gone the call is skipped, and the promise is still settled by the caller.
    if (!callback->GetCreationContext().ToLocal(&context))
      return;
    v8::Context::Scope context_scope(context);
    // An exception from the callback stops here; Settle still runs after it and finds nothing
    // pending.
    v8::TryCatch try_catch(isolate_);
    v8::Local<v8::Value> argv[] = {result, error};
    std::ignore = callback->Call(context, callback, 2, argv);
  }

  // Settles the promise once; a later call returns at the flag.
  void Settle(bool fulfilled, v8::Local<v8::Value> value) {
    if (settled_)
      return;
    // Set before resolving, because resolving with an object reads its `then` property, which can
    // run script. The destructor reads the same flag to tell whether the promise was answered.
    settled_ = true;
    v8::Local<v8::Context> context = context_.Get(isolate_);
    v8::Local<v8::Promise::Resolver> resolver = resolver_.Get(isolate_);
    if (fulfilled)
      std::ignore = resolver->Resolve(context, value);
    else
      std::ignore = resolver->Reject(context, value);
    // Resolving only queues the promise's handlers as microtasks; the checkpoint lets them run
    // without waiting for some later script to finish.
    isolate_->PerformMicrotaskCheckpoint();
  }

  // Not owned; the isolate has to outlive the record.
  v8::Isolate* const isolate_;
  // Global handles, because the run outlasts the native call that started it and local handles end
  // with that call's scope.
  v8::Global<v8::Context> context_;
  v8::Global<v8::Promise::Resolver> resolver_;
  v8::Global<v8::Function> callback_;
  bool settled_ = false;
};

// Makes the member's promise; empty (with an exception pending) when none
// can be made.
v8::Local<v8::Promise::Resolver> NewResolver(v8::Isolate* isolate) {
  v8::Local<v8::Promise::Resolver> resolver;
  if (!v8::Promise::Resolver::New(isolate->GetCurrentContext())
           .ToLocal(&resolver)) {
    return v8::Local<v8::Promise::Resolver>();
  }
  return resolver;
}

// For failures known before a ScriptRunCompletion exists. It runs inside the caller's own native
// call, so the current context is the right one and no checkpoint is made.
void Reject(v8::Isolate* isolate,
            v8::Local<v8::Promise::Resolver> resolver,
            const std::string& message) {
  std::ignore =
      resolver->Reject(isolate->GetCurrentContext(),
                       v8::Exception::Error(ScriptString(isolate, message)));
}

// The common end of runScript and runScriptInWorld, which differ only in how they fill `params`.
// The fields set here hold for both and overwrite what the caller put there.
void RunRequest(v8::Isolate* isolate,
                engine::RendererFrame* frame,
                engine::ScriptExecutionParams params,
                v8::Local<v8::Promise::Resolver> resolver,
                v8::Local<v8::Value> callback) {
  params.want_result = true;
  // A script whose value is a promise is awaited, so the completion is meant to see the settled
  // outcome and not the promise itself.
  params.promise_handling = engine::ScriptPromiseHandling::kAwait;
  // The current context is that of the calling member function; Complete later compares the
  // result's creation context with it.
  auto completion = std::make_unique<ScriptRunCompletion>(
      isolate, isolate->GetCurrentContext(), resolver, callback);
  frame->GetWebFrame()->RequestExecuteScript(
      std::move(params), engine::BindOnce(
                             [](std::unique_ptr<ScriptRunCompletion> completion,
                                const engine::ScriptExecutionResult& result) {
                               completion->Complete(result);
                             },
                             std::move(completion)));
}

// runScript(source, [userGesture], [callback]) -> promise: `source` in the
// frame's main world.
void RunScript(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  JsPageFrame* self = JsPageFrame::FromReceiver(isolate, info.This());
  if (!self)
    return;
  // No conversion is made: a number or a String object as the source is a TypeError, not text to
  // run.
  if (info.Length() < 1 || !info[0]->IsString()) {
    ThrowTypeError(isolate, "runScript needs the source as a string.");
    return;
  }
  // Wrong arguments throw before this point. Once the promise exists, a missing frame is reported
  // by rejecting it, so the caller handles it together with failed runs.
  v8::Local<v8::Promise::Resolver> resolver = NewResolver(isolate);
  if (resolver.IsEmpty())
    return;
  info.GetReturnValue().Set(resolver->GetPromise());
  engine::RendererFrame* frame = self->frame();
  if (!frame) {
    Reject(isolate, resolver, JsPageFrame::FrameGoneMessage("runScript"));
    return;
  }
  engine::ScriptExecutionParams params;
  params.world_id = 0;
  // The source has no URL of its own here; runScriptInWorld can give one for each source.
  params.sources.push_back({ToUtf8(isolate, info[0]), std::string()});
  OptionalArguments optional(info, 1);
  v8::Local<v8::Value> gesture =
      optional.Take([](v8::Local<v8::Value> v) { return v->IsBoolean(); });
  v8::Local<v8::Value> callback =
      optional.Take([](v8::Local<v8::Value> v) { return v->IsFunction(); });
  // The gesture flag is set only by an explicit true; an absent argument and false both leave it
  // off.
  params.user_gesture = !gesture.IsEmpty() && gesture->IsTrue();
  RunRequest(isolate, frame, std::move(params), resolver, callback);
}

// runScriptInWorld(worldId, sources, [userGesture], [timing], [callback])
// -> promise of the first source's value.
void RunScriptInWorld(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  JsPageFrame* self = JsPageFrame::FromReceiver(isolate, info.This());
  if (!self)
    return;
  // IsInt32 accepts 5 and 5.0 but not 5.5 or "5", so the cast below loses nothing.
  if (info.Length() < 1 || !info[0]->IsInt32()) {
    ThrowTypeError(isolate, "runScriptInWorld needs a world id (an integer).");
    return;
  }
  const int32_t world_id = info[0].As<v8::Int32>()->Value();
  if (!IsScriptWorldId(world_id, /*allow_main_world=*/true)) {
    ThrowTypeError(isolate,
                   "The world id must be 0 or an isolated world's id (1 to " +
                       std::to_string(engine::kMaxIsolatedWorldId) + ").");
    return;
  }
  if (info.Length() < 2 || !info[1]->IsArray()) {
    ThrowTypeError(isolate, "runScriptInWorld needs an array of sources.");
    return;
  }
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Array> list = info[1].As<v8::Array>();
  // The elements are gathered and checked first, so an element of the wrong kind throws before a
  // promise is made. An empty array passes and leads to a request without sources.
  std::vector<v8::Local<v8::Object>> dictionaries;
  for (uint32_t i = 0; i < list->Length(); ++i) {
    v8::Local<v8::Value> item;
    // Reading an element can run a getter; if it throws, that exception is left for the caller.
    if (!list->Get(context, i).ToLocal(&item))
      return;
    if (!item->IsObject()) {
      ThrowTypeError(isolate, "Every source must be an object.");
      return;
    }
    dictionaries.push_back(item.As<v8::Object>());
  }
  v8::Local<v8::Promise::Resolver> resolver = NewResolver(isolate);
  if (resolver.IsEmpty())
    return;
  info.GetReturnValue().Set(resolver->GetPromise());
  engine::RendererFrame* frame = self->frame();
  if (!frame) {
    Reject(isolate, resolver,
           JsPageFrame::FrameGoneMessage("runScriptInWorld"));
    return;
  }
  // For (5, list, "asynchronous", fn) the boolean test leaves index 2 alone, the string is taken
  // from 2 and the function from 3.
  OptionalArguments optional(info, 2);
  v8::Local<v8::Value> gesture =
      optional.Take([](v8::Local<v8::Value> v) { return v->IsBoolean(); });
  v8::Local<v8::Value> timing =
      optional.Take([](v8::Local<v8::Value> v) { return v->IsString(); });
  v8::Local<v8::Value> callback =
      optional.Take([](v8::Local<v8::Value> v) { return v->IsFunction(); });

  engine::ScriptExecutionParams params;
  params.world_id = world_id;
  params.user_gesture = !gesture.IsEmpty() && gesture->IsTrue();
  // Text that matches neither known timing is not an error: params.timing keeps its default.
  const std::string timing_text =
      timing.IsEmpty() ? std::string() : ToUtf8(isolate, timing);
  if (timing_text == kAsynchronousTiming) {
    params.timing = engine::ScriptEvaluationTiming::kAsynchronous;
  } else if (timing_text == kAsyncHoldingLoadTiming) {
    // The same engine timing as above; only the load event flag sets the two apart.
    params.timing = engine::ScriptEvaluationTiming::kAsynchronous;
    params.blocks_load_event = true;
  }
  for (v8::Local<v8::Object> dictionary : dictionaries) {
    v8::Local<v8::Value> text;
    v8::Local<v8::Value> url;
    if (!dictionary->Get(context, ScriptString(isolate, "scriptText"))
             .ToLocal(&text) ||
        !dictionary->Get(context, ScriptString(isolate, "scriptUrl"))
             .ToLocal(&url)) {
      return;  // a getter threw: its exception is the caller's
    }
    if (!text->IsString()) {
      v8::Local<v8::Value> error =
          v8::Exception::Error(ScriptString(isolate, kMissingSourceMessage));
      if (!callback.IsEmpty()) {
        // Keeps an exception thrown by the callback from staying pending, so that the rejection
        // below goes ahead with the original error.
        v8::TryCatch try_catch(isolate);
        v8::Local<v8::Value> argv[] = {v8::Undefined(isolate), error};
        std::ignore =
            callback.As<v8::Function>()->Call(context, callback, 2, argv);
      }
      std::ignore = resolver->Reject(context, error);
      return;
    }
    std::string source_url;
    // The URL is optional: with a missing or non-string scriptUrl the source goes out with an
    // empty one.
    if (url->IsString()) {
      engine::CanonicalUrl canonical(ToUtf8(isolate, url));
      source_url = canonical.spec();
    }
    params.sources.push_back({ToUtf8(isolate, text), std::move(source_url)});
  }
  RunRequest(isolate, frame, std::move(params), resolver, callback);
}

// configureWorld(worldId, {worldOrigin, worldPolicy, name}).
void ConfigureWorld(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  JsPageFrame* self = JsPageFrame::FromReceiver(isolate, info.This());
  if (!self)
    return;
  if (info.Length() < 1 || !info[0]->IsInt32()) {
    ThrowTypeError(isolate, "configureWorld needs a world id (an integer).");
    return;
  }
  const int32_t world_id = info[0].As<v8::Int32>()->Value();
  // World 0 is refused because the page's own world takes its origin and policy from the page, not
  // from these settings.
  if (!IsScriptWorldId(world_id, /*allow_main_world=*/false)) {
    ThrowTypeError(isolate,
                   "The world id must be an isolated world's id (1 "
                   "to " +
                       std::to_string(engine::kMaxIsolatedWorldId) + ").");
    return;
  }
  if (info.Length() < 2 || !info[1]->IsObject()) {
    ThrowTypeError(isolate, "configureWorld needs the settings as an object.");
    return;
  }
  engine::RendererFrame* frame =
      self->RequireLiveFrame(isolate, "configureWorld");
  if (!frame)
    return;
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Object> settings = info[1].As<v8::Object>();
  // Returns false only when reading the property threw. A missing or non-string value counts as
  // success and leaves `*out` as it was, here an empty string.
  auto read = [&](std::string_view key, std::string* out) {
    v8::Local<v8::Value> value;
    if (!settings->Get(context, ScriptString(isolate, key)).ToLocal(&value))
      return false;
    if (value->IsString())
      *out = ToUtf8(isolate, value);
    return true;
  };
  engine::IsolatedWorldInfo world;
  // Read in this order and stopped at the first getter that throws, so the world is never set from
  // half-read settings.
  if (!read("worldOrigin", &world.security_origin) ||
      !read("worldPolicy", &world.content_security_policy) ||
      !read("name", &world.human_readable_name)) {
    return;
  }
  // {worldPolicy: "p"} alone fails here, while an origin without a policy, or an empty object,
  // passes.
  if (!world.content_security_policy.empty() && world.security_origin.empty()) {
    isolate->ThrowException(
        v8::Exception::Error(ScriptString(isolate, kPolicyNeedsOriginMessage)));
    return;
  }
  frame->GetWebFrame()->SetIsolatedWorldInfo(world_id, std::move(world));
}

// evalPermitted(): whether the page's main world may evaluate strings.
void EvalPermitted(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  JsPageFrame* self = JsPageFrame::FromReceiver(isolate, info.This());
  if (!self)
    return;
  engine::RendererFrame* frame =
      self->RequireLiveFrame(isolate, "evalPermitted");
  if (!frame)
    return;
  // Asks about world 0 whichever world the caller is in, so the answer can differ from what the
  // caller's own world allows.
  info.GetReturnValue().Set(
      frame->ScriptContextForWorld(0)->IsCodeGenerationFromStringsAllowed());
}

}  // namespace

// The functions sit on the prototype and carry no signature, so script can call them with any
// `this`; that is why each handler starts by resolving its receiver and stops on null.
void InstallPageFrameScriptMembers(v8::Isolate* isolate,
                                   v8::Local<v8::ObjectTemplate> prototype) {
  auto method = [&](std::string_view name, v8::FunctionCallback callback) {
    prototype->Set(ScriptString(isolate, name),
                   v8::FunctionTemplate::New(isolate, callback));
  };
  method("evalPermitted", &EvalPermitted);
  method("runScript", &RunScript);
  method("runScriptInWorld", &RunScriptInWorld);
  method("configureWorld", &ConfigureWorld);
}

}  // namespace vornelle
