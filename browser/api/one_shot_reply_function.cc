// One answer from script to the engine, false when script drops the question.
#include "browser/api/one_shot_reply_function.h"

#include <memory>
#include <utility>

#include "common/native_function.h"
#include "common/script_arguments.h"
#include "engine/base/bind.h"
#include "engine/base/single_thread_task_runner.h"

namespace vornelle {

namespace {

// Shared by the copies of the function's native callback, so it lives as
// long as the script function. Destroyed unanswered, it answers false; not
// inside the destruction (which may run while the collector works), but
// from a task.
class ReplyState {
 public:
  explicit ReplyState(engine::OnceCallback<void(bool)> completion)
      : completion_(std::move(completion)) {}
  ReplyState(const ReplyState&) = delete;
  ReplyState& operator=(const ReplyState&) = delete;
  ~ReplyState() {
    if (!completion_)
      return;
    auto runner = engine::SingleThreadTaskRunner::GetCurrentDefault();
    if (!runner) {
      std::move(completion_).Run(false);
      return;
    }
    runner->PostTask(FROM_HERE, engine::BindOnce(
                                    [](engine::OnceCallback<void(bool)> done) {
                                      std::move(done).Run(false);
                                    },
                                    std::move(completion_)));
  }

  // The completion, once; null after.
  engine::OnceCallback<void(bool)> Take() { return std::move(completion_); }
  bool answered() const { return !completion_; }

 private:
  engine::OnceCallback<void(bool)> completion_;
};

}  // namespace

v8::Local<v8::Function> OneShotReplyFunction(
    v8::Isolate* isolate,
    engine::OnceCallback<void(bool)> completion) {
  auto state = std::make_shared<ReplyState>(std::move(completion));
  return CreateFunctionFromNativeCallback(
      isolate, [state](ScriptArguments* arguments) {
        if (state->answered())
          return;
        v8::Local<v8::Value> answer = arguments->PeekNext();
        if (answer.IsEmpty() || !answer->IsBoolean()) {
          ThrowArgumentType(arguments, 0, "answer", "a boolean");
          return;
        }
        std::move(state->Take()).Run(answer->IsTrue());
      });
}

}  // namespace vornelle
