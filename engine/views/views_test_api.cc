// Reading toolkit state and firing toolkit inputs for tests.
#include "engine/views/views_test_api.h"

#include <cstdio>

#include "engine/views/button.h"
#include "engine/views/focus_manager.h"
#include "engine/views/menu_runner.h"
#include "engine/views/toolkit_state.h"
#include "engine/views/ui_event.h"
#include "engine/views/view.h"
#include "engine/views/widget.h"

namespace engine {
namespace {

// Gives tests a text picture of the live toolkit and lets them fire inputs without a real pointer
// or keyboard. The describing calls walk a view tree, an accelerator list or the ToolkitState's
// widgets and turn each entry into a line whose optional words appear only when they apply. The
// menu calls go through GetActiveMenu, which takes the last entry of the running list, so they act
// on the innermost menu. Nothing is kept between calls, and without a ToolkitState they do nothing
// or return an empty, null, false or kDragNone answer.
void Describe(const View* view, int depth, std::string* out) {
  out->append(static_cast<size_t>(depth) * 2, ' ');
  out->append(view->GetClassName());
  // An id of 0 counts as unset and is left out of the line.
  if (view->GetID() != 0)
    out->append(" id=" + std::to_string(view->GetID()));
  out->append(" " + view->bounds().ToString());
  if (!view->GetVisible())
    out->append(" hidden");
  if (!view->GetEnabled())
    out->append(" disabled");
  // A view that can take focus and has it prints both words, "focusable focused".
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
std::vector<std::string> ViewsTestApi::DescribeWidgets() {
  std::vector<std::string> out;
  ToolkitState* state = ToolkitState::Get();
  if (!state)
    return out;
  for (const Widget* widget : state->widgets()) {
    // The prefix, at most eight hex digits and the terminator need 11 of these 16 bytes.
    char handle[16];
    std::snprintf(handle, sizeof(handle), "0x%X", widget->GetNativeWindow());
    std::string line = (widget->name().empty() ? "widget" : widget->name()) +
                       " " + handle + " " +
                       widget->GetWindowBoundsInScreen().ToString();
    if (widget->IsVisible())
      line += " visible";
    if (widget->IsActive())
      line += " active";
    // The normal state adds no word, so a line without one of these three describes a normal
    // window.
    switch (widget->GetShowState()) {
      case WidgetShowState::kMinimized:
        line += " minimized";
        break;
      case WidgetShowState::kMaximized:
        line += " maximized";
        break;
      case WidgetShowState::kFullscreen:
        line += " fullscreen";
        break;
      case WidgetShowState::kNormal:
        break;
    }
    out.push_back(line);
  }
  return out;
}

// static
void ViewsTestApi::FlushPendingCloses() {
  // The front entry is read afresh on each round, so entries that a close adds or removes on the
  // way are handled too.
  ToolkitState* state = ToolkitState::Get();
  if (!state)
    return;
  // CloseNow takes each widget off the list.
  while (!state->pending_closes().empty())
    state->pending_closes().front()->CloseNow();
}

// static
bool ViewsTestApi::PressButton(Button* button, int event_flags) {
  // Mouse button bits in the caller's flags are dropped and the left button is given as the
  // changed one, so Ctrl plus the middle button arrives as a left click with Ctrl.
  UiMouseEvent click(UiEventType::kMouseReleased, Point(),
                     event_flags & ~kMouseButtonFlagsMask,
                     kEventFlagLeftMouseButton);
  return button->Activate(&click);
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
bool ViewsTestApi::MovePointerOutsideActiveMenu(const Point& screen_point) {
  MenuRunner* runner = GetActiveMenu();
  return runner && runner->PointerMovedTo(screen_point);
}

// static
void ViewsTestApi::CancelAllMenus() {
  // Ends only because a cancelled runner leaves the running list; one that stayed on it would be
  // cancelled again without end.
  while (MenuRunner* runner = GetActiveMenu())
    runner->Cancel();
}

// static
void ViewsTestApi::SetDragOutcome(int operation) {
  // Without a ToolkitState the outcome is dropped, not kept for a later one.
  if (ToolkitState* state = ToolkitState::Get())
    state->drag_client().set_next_outcome(operation);
}

}  // namespace engine

namespace engine {

// static
int ViewsTestApi::RunDrag(const DragData& data,
                          Widget* source,
                          const Point& screen_location,
                          int allowed_operations) {
  ToolkitState* state = ToolkitState::Get();
  if (!state)
    return kDragNone;
  return state->drag_client().StartDragAndDrop(data, source, screen_location,
                                               allowed_operations);
}

}  // namespace engine
