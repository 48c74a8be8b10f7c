// The native handle on a script promise that an asynchronous native method
// returns and settles when its work completes.
#ifndef COMMON_SCRIPT_PROMISE_BASE_H_
#define COMMON_SCRIPT_PROMISE_BASE_H_

#include <string_view>

#include <v8.h>

#include "engine/base/ref_counted.h"

namespace engine {
class SingleThreadTaskRunner;
}

namespace vornelle {

// Made on the isolate's thread (in its current context, the creation context),
// usually moved into the completion callback of the native work and settled at
// most once there, on the isolate's thread; settling again has no effect on the
// script promise. Move-only: a moved-from promise holds nothing and its settle
// operations fail. A promise destroyed unsettled stays pending for ever.
// Completions that arrive on another thread of the main process post the
// settlement with GetSettleTaskRunner() or use ResolveVoidPromise().
class ScriptPromiseBase {
 public:
  // Creates the resolver in |isolate|'s current context; fatal if the engine
  // cannot.
  explicit ScriptPromiseBase(v8::Isolate* isolate);
  ScriptPromiseBase(ScriptPromiseBase&& other) noexcept;
  ScriptPromiseBase& operator=(ScriptPromiseBase&& other) noexcept;
  ScriptPromiseBase(const ScriptPromiseBase&) = delete;
  ScriptPromiseBase& operator=(const ScriptPromiseBase&) = delete;
  ~ScriptPromiseBase();

  // The main process's UI thread runner when called in the main process off the
  // UI thread; null otherwise (settle right where you are).
  static engine::scoped_refptr<engine::SingleThreadTaskRunner>
  GetSettleTaskRunner();

  v8::Isolate* isolate() const { return isolate_; }
  // The promise object that API methods return to script.
  v8::Local<v8::Promise> GetHandle() const;
  // Empty after a move.
  v8::Local<v8::Context> GetContext() const;
  v8::Local<v8::Promise::Resolver> GetResolver() const;

  // Settle operations, each inside a PromiseSettleScope. They return the
  // engine's result (Nothing for a moved-from promise or when the engine could
  // not settle).
  v8::Maybe<bool> ResolveWithUndefined();
  v8::Maybe<bool> RejectWithValue(v8::Local<v8::Value> value);
  // Rejects with an Error (not a TypeError) whose message is |message| (UTF-8).
  v8::Maybe<bool> RejectWithErrorMessage(std::string_view message);

 private:
  v8::Isolate* isolate_ = nullptr;
  v8::Global<v8::Context> context_;
  v8::Global<v8::Promise::Resolver> resolver_;
};

// Resolves |promise| with undefined: in the main process off the UI thread by a
// task posted to the UI thread (which then owns the promise), otherwise at
// once. Consumes |promise| either way.
void ResolveVoidPromise(ScriptPromiseBase promise);

// A promise of |isolate|'s current context, already resolved with undefined.
v8::Local<v8::Promise> CreateResolvedPromise(v8::Isolate* isolate);

}  // namespace vornelle

#endif  // COMMON_SCRIPT_PROMISE_BASE_H_
