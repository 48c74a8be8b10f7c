// Script promises settled from native code.
#include "common/script_promise_base.h"

#include <utility>

#include "common/process_kind.h"
#include "common/promise_settle_scope.h"
#include "engine/base/bind.h"
#include "engine/base/check.h"
#include "engine/base/location.h"
#include "engine/base/named_threads.h"
#include "engine/base/single_thread_task_runner.h"

namespace vornelle {

// Keeps a promise's resolver and creation context in persistent handles, so that native work can
// settle it after the creating call has returned. A null isolate_ marks a moved-from object: the
// getters then return empty handles and the settle methods Nothing. Otherwise each settle method
// opens a PromiseSettleScope and then uses the resolver. ResolveVoidPromise asks
// GetSettleTaskRunner whether to settle in place or to hand the promise to the UI thread.
// Construction needs a current context and is fatal without one.
ScriptPromiseBase::ScriptPromiseBase(v8::Isolate* isolate) : isolate_(isolate) {
  v8::HandleScope handle_scope(isolate);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  CHECK(!context.IsEmpty()) << "a promise needs a current context";
  v8::Local<v8::Promise::Resolver> resolver;
  CHECK(v8::Promise::Resolver::New(context).ToLocal(&resolver))
      << "cannot create a promise resolver";
  context_.Reset(isolate, context);
  resolver_.Reset(isolate, resolver);
}

// Clearing the source's isolate_ is what makes its later settle calls return Nothing instead of
// using an emptied resolver.
ScriptPromiseBase::ScriptPromiseBase(ScriptPromiseBase&& other) noexcept
    : isolate_(std::exchange(other.isolate_, nullptr)),
      context_(std::move(other.context_)),
      resolver_(std::move(other.resolver_)) {}

ScriptPromiseBase& ScriptPromiseBase::operator=(
    ScriptPromiseBase&& other) noexcept {
  if (this != &other) {
    // The resolver held here before is dropped without being settled, so this object can no longer
    // settle that promise.
    isolate_ = std::exchange(other.isolate_, nullptr);
    context_ = std::move(other.context_);
    resolver_ = std::move(other.resolver_);
  }
  return *this;
}

ScriptPromiseBase::~ScriptPromiseBase() {
  context_.Reset();
  resolver_.Reset();
  isolate_ = nullptr;
}

// static
engine::scoped_refptr<engine::SingleThreadTaskRunner>
ScriptPromiseBase::GetSettleTaskRunner() {
  // The thread matters only in the browser process; in other processes the result is null on
  // whichever thread the call is made.
  if (!IsBrowserProcess() || engine::CurrentlyOnRole(engine::ThreadRole::kUI)) {
    return nullptr;
  }
  engine::scoped_refptr<engine::SingleThreadTaskRunner> runner =
      engine::GetTaskRunnerForRole(engine::ThreadRole::kUI);
  // Settling here would touch the isolate from a thread that does not own it.
  CHECK(runner)
      << "a promise settled off the UI thread, and no UI thread is registered";
  return runner;
}

v8::Local<v8::Promise> ScriptPromiseBase::GetHandle() const {
  v8::Local<v8::Promise::Resolver> resolver = GetResolver();
  // Calling GetPromise() through an empty handle is invalid, so a moved-from object returns an
  // empty promise instead.
  return resolver.IsEmpty() ? v8::Local<v8::Promise>() : resolver->GetPromise();
}

v8::Local<v8::Context> ScriptPromiseBase::GetContext() const {
  // The local handle is created in the caller's handle scope, so one must be open.
  return isolate_ ? context_.Get(isolate_) : v8::Local<v8::Context>();
}

v8::Local<v8::Promise::Resolver> ScriptPromiseBase::GetResolver() const {
  return isolate_ ? resolver_.Get(isolate_)
                  : v8::Local<v8::Promise::Resolver>();
}

v8::Maybe<bool> ScriptPromiseBase::ResolveWithUndefined() {
  if (!isolate_) {
    return v8::Nothing<bool>();
  }
  // The tests show the timing of reactions: in a renderer they run when this scope closes, in the
  // main process at the next microtask checkpoint.
  PromiseSettleScope scope(*this);
  return GetResolver()->Resolve(scope.context(), v8::Undefined(isolate_));
}

v8::Maybe<bool> ScriptPromiseBase::RejectWithValue(v8::Local<v8::Value> value) {
  if (!isolate_) {
    return v8::Nothing<bool>();
  }
  PromiseSettleScope scope(*this);
  // The value is passed on as it is and need not be an Error.
  return GetResolver()->Reject(scope.context(), value);
}

v8::Maybe<bool> ScriptPromiseBase::RejectWithErrorMessage(
    std::string_view message) {
  if (!isolate_) {
    return v8::Nothing<bool>();
  }
  PromiseSettleScope scope(*this);
  v8::Local<v8::String> text;
  // The length check comes before the cast to int, which a larger size would not survive. If this
  // or the conversion fails, the promise is not rejected and stays pending.
  if (message.size() > static_cast<size_t>(v8::String::kMaxLength) ||
      !v8::String::NewFromUtf8(isolate_, message.data(),
                               v8::NewStringType::kNormal,
                               static_cast<int>(message.size()))
           .ToLocal(&text)) {
    return v8::Nothing<bool>();
  }
  return GetResolver()->Reject(scope.context(), v8::Exception::Error(text));
}

void ResolveVoidPromise(ScriptPromiseBase promise) {
  engine::scoped_refptr<engine::SingleThreadTaskRunner> runner =
      ScriptPromiseBase::GetSettleTaskRunner();
  if (runner) {
    // The task takes ownership by move, so the settlement and the release of the handles happen
    // where the task runs.
    runner->PostTask(FROM_HERE, engine::BindOnce(
                                    [](ScriptPromiseBase promise) {
                                      promise.ResolveWithUndefined();
                                    },
                                    std::move(promise)));
    // `promise` has been moved from by now and must not be settled here.
    return;
  }
  promise.ResolveWithUndefined();
}

// The native holder ends with this function; the escaped handle keeps the promise reachable for
// the caller, who needs an open handle scope.
v8::Local<v8::Promise> CreateResolvedPromise(v8::Isolate* isolate) {
  v8::EscapableHandleScope handle_scope(isolate);
  ScriptPromiseBase promise(isolate);
  promise.ResolveWithUndefined();
  return handle_scope.Escape(promise.GetHandle());
}

}  // namespace vornelle
