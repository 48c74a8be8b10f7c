// ToolkitState: the window toolkit's process-wide state: the menus running
// now and the drag client (widgets register here too once they exist).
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

  DragClient& drag_client() { return drag_client_; }

 private:
  std::vector<MenuRunner*> running_menus_;
  DragClient drag_client_;
};

}  // namespace engine

#endif  // ENGINE_VIEWS_TOOLKIT_STATE_H_
