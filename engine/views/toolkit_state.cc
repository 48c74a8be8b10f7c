// The toolkit state's registration and its list of running menus.
#include "engine/views/toolkit_state.h"

#include <algorithm>

#include "engine/base/process_wide.h"

namespace engine {
namespace {

// Keeps the process-wide instance and its lists of raw pointers to widgets, pending closes and
// running menus. Construction registers the object for Get() and destruction unregisters it. Both
// kinds of list change go through the two helpers below, so repeated calls do no harm.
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

namespace {

// An item already listed keeps its place: adding A, B, A leaves A, B.
template <typename T>
void AddOnce(std::vector<T*>* list, T* item) {
  if (std::find(list->begin(), list->end(), item) == list->end())
    list->push_back(item);
}

// Does nothing when the item is absent.
template <typename T>
void RemoveAll(std::vector<T*>* list, T* item) {
  list->erase(std::remove(list->begin(), list->end(), item), list->end());
}

}  // namespace

void ToolkitState::AddWidget(Widget* widget) {
  AddOnce(&widgets_, widget);
}

void ToolkitState::RemoveWidget(Widget* widget) {
  RemoveAll(&widgets_, widget);
}

void ToolkitState::AddPendingClose(Widget* widget) {
  AddOnce(&pending_closes_, widget);
}

void ToolkitState::RemovePendingClose(Widget* widget) {
  RemoveAll(&pending_closes_, widget);
}

void ToolkitState::AddRunningMenu(MenuRunner* runner) {
  AddOnce(&running_menus_, runner);
}

void ToolkitState::RemoveRunningMenu(MenuRunner* runner) {
  RemoveAll(&running_menus_, runner);
}

}  // namespace engine
