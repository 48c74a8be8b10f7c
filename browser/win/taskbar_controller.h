// TaskbarController: the application-level taskbar object of the desktop
// integration (progress, overlay and jump-list state once that integration
// exists; it holds nothing yet).
#ifndef BROWSER_WIN_TASKBAR_CONTROLLER_H_
#define BROWSER_WIN_TASKBAR_CONTROLLER_H_

namespace vornelle {

// Owned by AppLifecycle; UI thread.
class TaskbarController {
 public:
  TaskbarController();
  TaskbarController(const TaskbarController&) = delete;
  TaskbarController& operator=(const TaskbarController&) = delete;
  ~TaskbarController();
};

}  // namespace vornelle

#endif  // BROWSER_WIN_TASKBAR_CONTROLLER_H_
