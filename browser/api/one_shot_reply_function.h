// A script function through which script answers one yes/no question of
// the engine once.
#ifndef BROWSER_API_ONE_SHOT_REPLY_FUNCTION_H_
#define BROWSER_API_ONE_SHOT_REPLY_FUNCTION_H_

#include "engine/base/callback.h"
#include "v8.h"

namespace vornelle {

// A script function (in the isolate's current context) whose first call
// with a boolean first argument runs `completion` with it; a call whose
// first argument is no boolean throws "The first argument (answer) must be
// a boolean" and answers nothing, and every call after the answer does
// nothing. When the function is collected (or the isolate goes) unanswered,
// `completion` runs with false from a posted task (at once when the thread
// has no task runner), so the question never stays open. The isolate's
// thread.
v8::Local<v8::Function> OneShotReplyFunction(
    v8::Isolate* isolate,
    engine::OnceCallback<void(bool)> completion);

}  // namespace vornelle

#endif  // BROWSER_API_ONE_SHOT_REPLY_FUNCTION_H_
