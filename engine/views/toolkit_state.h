// ToolkitState: the window toolkit's process-wide state: the widget registry
// (every initialised widget whose window is alive, and the closes waiting for
// their task), the menus running now and the drag client.
//
// A registered instance (process_wide.h), owned by the embedder's browser
// main parts from toolkit initialisation on (tests make their own). UI
// thread.
#ifndef ENGINE_VIEWS_TOOLKIT_STATE_H_
#define ENGINE_VIEWS_TOOLKIT_STATE_H_

#include <vector>

#include "engine/views/drag_client.h"

namespace engine {

class MenuRunner;
class Widget;

class ToolkitState {
 public:
  ToolkitState();
  ToolkitState(const ToolkitState&) = delete;
  ToolkitState& operator=(const ToolkitState&) = delete;
  ~ToolkitState();

  // The live instance, or null.
  static ToolkitState* Get();

  // Running menus, oldest first; runners add and remove themselves.
  void AddRunningMenu(MenuRunner* runner);
  void RemoveRunningMenu(MenuRunner* runner);
  const std::vector<MenuRunner*>& running_menus() const {
    return running_menus_;
  }

  // Widgets, in the order they were initialised; they add and remove
  // themselves.
  void AddWidget(Widget* widget);
  void RemoveWidget(Widget* widget);
  const std::vector<Widget*>& widgets() const { return widgets_; }
  // Widgets whose Close() waits for its task.
  void AddPendingClose(Widget* widget);
  void RemovePendingClose(Widget* widget);
  const std::vector<Widget*>& pending_closes() const { return pending_closes_; }

  DragClient& drag_client() { return drag_client_; }

 private:
  std::vector<Widget*> widgets_;
  std::vector<Widget*> pending_closes_;
  std::vector<MenuRunner*> running_menus_;
  DragClient drag_client_;
};

}  // namespace engine

#endif  // ENGINE_VIEWS_TOOLKIT_STATE_H_
