// Promise settle scopes.
#include "common/promise_settle_scope.h"

#include "common/script_promise_base.h"

namespace vornelle {

PromiseSettleScope::PromiseSettleScope(const ScriptPromiseBase& promise)
    : handle_scope_(promise.isolate()),
      context_(promise.GetContext()),
      microtasks_scope_(context_,
                        /*skip_main_process_checkpoint=*/false,
                        v8::MicrotasksScope::kRunMicrotasks),
      context_scope_(context_) {}

// Members are destroyed in reverse order: the context is exited first, then the
// microtasks scope and the handle scope close.
PromiseSettleScope::~PromiseSettleScope() = default;

}  // namespace vornelle
