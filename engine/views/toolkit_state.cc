// The toolkit state's registration and its list of running menus.
#include "engine/views/toolkit_state.h"

#include <algorithm>

#include "engine/base/process_wide.h"

namespace engine {
namespace {

RegisteredInstance<ToolkitState> g_toolkit_state;

}  // namespace

ToolkitState::ToolkitState() {
  g_toolkit_state.Register(this, "ToolkitState");
}

ToolkitState::~ToolkitState() {
  g_toolkit_state.Unregister(this);
}

// static
ToolkitState* ToolkitState::Get() {
  return g_toolkit_state.GetIfExists();
}

void ToolkitState::AddRunningMenu(MenuRunner* runner) {
  if (std::find(running_menus_.begin(), running_menus_.end(), runner) ==
      running_menus_.end()) {
    running_menus_.push_back(runner);
  }
}

void ToolkitState::RemoveRunningMenu(MenuRunner* runner) {
  running_menus_.erase(
      std::remove(running_menus_.begin(), running_menus_.end(), runner),
      running_menus_.end());
}

}  // namespace engine
