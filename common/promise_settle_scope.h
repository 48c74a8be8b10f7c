// The scopes under which a promise is settled: a handle scope, the
// process-aware microtasks scope and the promise's creation context, entered.
#ifndef COMMON_PROMISE_SETTLE_SCOPE_H_
#define COMMON_PROMISE_SETTLE_SCOPE_H_

#include <optional>

#include <v8.h>

#include "common/process_aware_microtasks_scope.h"

namespace vornelle {

class ScriptPromiseBase;

// In the main process opening the scope runs a microtask checkpoint before the
// promise is settled; elsewhere it opens an engine scope of the run-microtasks
// type, so the reactions of the settled promise run when it closes (when it is
// the outermost one). Callers that resolve with a converted native value open
// one, convert inside it and resolve through ScriptPromiseBase::GetResolver().
// Stack-only, on the promise's isolate thread; the promise must not be a
// moved-from one.
class PromiseSettleScope {
 public:
  explicit PromiseSettleScope(const ScriptPromiseBase& promise);
  PromiseSettleScope(const PromiseSettleScope&) = delete;
  PromiseSettleScope& operator=(const PromiseSettleScope&) = delete;
  // Exits the context, then closes the microtasks scope and the handle scope.
  ~PromiseSettleScope();

  v8::Local<v8::Context> context() const { return context_; }

 private:
  v8::HandleScope handle_scope_;
  v8::Local<v8::Context> context_;
  ProcessAwareMicrotasksScope microtasks_scope_;
  v8::Context::Scope context_scope_;
};

}  // namespace vornelle

#endif  // COMMON_PROMISE_SETTLE_SCOPE_H_
