// Reading toolkit state and firing toolkit inputs for tests.
#include "engine/views/views_test_api.h"

#include "engine/views/focus_manager.h"
#include "engine/views/menu_runner.h"
#include "engine/views/toolkit_state.h"
#include "engine/views/view.h"

namespace engine {
namespace {

void Describe(const View* view, int depth, std::string* out) {
  out->append(static_cast<size_t>(depth) * 2, ' ');
  out->append(view->GetClassName());
  if (view->GetID() != 0)
    out->append(" id=" + std::to_string(view->GetID()));
  out->append(" " + view->bounds().ToString());
  if (!view->GetVisible())
    out->append(" hidden");
  if (!view->GetEnabled())
    out->append(" disabled");
  if (view->GetFocusBehavior() == View::FocusBehavior::kAlways)
    out->append(" focusable");
  if (view->HasFocus())
    out->append(" focused");
  out->append("\n");
  for (const View* child : view->children())
    Describe(child, depth + 1, out);
}

}  // namespace

// static
std::string ViewsTestApi::DescribeViewTree(const View* root) {
  std::string out;
  Describe(root, 0, &out);
  return out;
}

// static
std::vector<std::string> ViewsTestApi::DescribeAccelerators(
    const FocusManager& focus_manager) {
  std::vector<std::string> out;
  for (const Accelerator& accelerator :
       focus_manager.GetRegisteredAccelerators()) {
    std::string text = accelerator.GetShortcutText();
    if (accelerator.key_state() == Accelerator::KeyState::kReleased)
      text += " (released)";
    out.push_back(text);
  }
  return out;
}

// static
MenuRunner* ViewsTestApi::GetActiveMenu() {
  ToolkitState* state = ToolkitState::Get();
  if (!state || state->running_menus().empty())
    return nullptr;
  return state->running_menus().back();
}

// static
bool ViewsTestApi::ChooseMenuItem(int command_id, int event_flags) {
  MenuRunner* runner = GetActiveMenu();
  return runner && runner->SelectItem(command_id, event_flags);
}

// static
void ViewsTestApi::CancelAllMenus() {
  while (MenuRunner* runner = GetActiveMenu())
    runner->Cancel();
}

// static
void ViewsTestApi::SetDragOutcome(int operation) {
  if (ToolkitState* state = ToolkitState::Get())
    state->drag_client().set_next_outcome(operation);
}

}  // namespace engine
