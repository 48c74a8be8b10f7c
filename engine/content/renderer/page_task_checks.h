// PageTaskChecks: what the renderer's main thread does after each task that
// ran page script, whatever the task was (a timer, a port or socket message,
// a network reply, an input event, a promise reaction): it runs the
// microtasks the task left, then lets every frame report what script may
// have changed that the main process shows (the title).
//
// Script running is noticed through the isolate's call-completed callback,
// so tasks that ran no script cost one flag test. Threading: the renderer
// main thread; made once the page isolate exists, gone before it.
#ifndef ENGINE_CONTENT_RENDERER_PAGE_TASK_CHECKS_H_
#define ENGINE_CONTENT_RENDERER_PAGE_TASK_CHECKS_H_

#include "engine/base/callback.h"
#include "engine/base/task_observer.h"

namespace v8 {
class Isolate;
}

namespace engine {

class PageTaskChecks : public TaskObserver {
 public:
  // `check_frames` runs after a task that ran script, outside any script.
  PageTaskChecks(v8::Isolate* isolate, RepeatingClosure check_frames);
  PageTaskChecks(const PageTaskChecks&) = delete;
  PageTaskChecks& operator=(const PageTaskChecks&) = delete;
  ~PageTaskChecks() override;

  // TaskObserver:
  void WillProcessTask(const PendingTask& pending_task) override {}
  void DidProcessTask(const PendingTask& pending_task) override;

 private:
  static void ScriptCallCompleted(v8::Isolate* isolate);

  v8::Isolate* const isolate_;
  RepeatingClosure check_frames_;
  bool observing_ = false;
  bool script_ran_ = false;
};

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_PAGE_TASK_CHECKS_H_
