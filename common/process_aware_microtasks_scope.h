// The one microtasks scope every native-to-script call of the binding layer
// opens. In the main process Node's callback machinery drains microtasks, so
// the scope at most runs a checkpoint when it opens; in renderer and utility
// processes it is an engine microtasks scope, whose outermost instance runs the
// microtasks when it closes (when its type says so).
#ifndef COMMON_PROCESS_AWARE_MICROTASKS_SCOPE_H_
#define COMMON_PROCESS_AWARE_MICROTASKS_SCOPE_H_

#include <optional>

#include <v8.h>

namespace vornelle {

// Stack-only, on the thread of the context's isolate.
class ProcessAwareMicrotasksScope {
 public:
  ProcessAwareMicrotasksScope(v8::Local<v8::Context> context,
                              bool skip_main_process_checkpoint,
                              v8::MicrotasksScope::Type type);
  ProcessAwareMicrotasksScope(const ProcessAwareMicrotasksScope&) = delete;
  ProcessAwareMicrotasksScope& operator=(const ProcessAwareMicrotasksScope&) =
      delete;
  ~ProcessAwareMicrotasksScope();

 private:
  std::optional<v8::MicrotasksScope> scope_;
};

}  // namespace vornelle

#endif  // COMMON_PROCESS_AWARE_MICROTASKS_SCOPE_H_
