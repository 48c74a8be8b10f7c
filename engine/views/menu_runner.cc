// Recording menu runs and ending them by choice or cancel.
#include "engine/views/menu_runner.h"

#include <utility>

#include "engine/views/menu_button.h"
#include "engine/views/menu_delegate.h"
#include "engine/views/menu_item_view.h"
#include "engine/views/menu_model_adapter.h"
#include "engine/views/toolkit_state.h"

namespace engine {

// Takes a menu through repeated runs, with running_ deciding which calls take effect. RunMenuAt
// records the request, locks the button, lists the runner in the ToolkitState and then tells the
// delegate. SelectItem and Cancel both end the run through Close, which undoes the lock and the
// listing before it calls the delegate. The destructor does the same release but leaves the
// delegate out.
MenuRunner::MenuRunner(std::unique_ptr<MenuItemView> menu, int run_flags)
    : menu_(std::move(menu)), run_flags_(run_flags) {}

MenuRunner::MenuRunner(MenuModel* model,
                       int run_flags,
                       RepeatingClosure on_menu_closed)
    : adapter_(
          std::make_unique<MenuModelAdapter>(model, std::move(on_menu_closed))),
      run_flags_(run_flags) {
  // adapter_ is declared before menu_, so the menu built here is destroyed before the adapter that
  // made it.
  menu_ = adapter_->CreateMenu();
}

MenuRunner::~MenuRunner() {
  if (!running_)
    return;
  running_ = false;
  if (last_run_.button)
    last_run_.button->ReleaseLock();
  if (ToolkitState* state = ToolkitState::Get())
    state->RemoveRunningMenu(this);
}

bool MenuRunner::RunMenuAt(Widget* parent,
                           MenuButton* button,
                           const Rect& anchor,
                           MenuAnchorPosition position,
                           MenuSourceType source_type) {
  // Checked before anything is written, so a refused call leaves the current run's record and
  // run_count_ as they were.
  if (running_ || !menu_)
    return false;
  running_ = true;
  ++run_count_;
  last_run_ = {parent, button, anchor, position, source_type, run_flags_};
  last_close_reason_ = CloseReason::kNone;
  if (button)
    button->TakeLock();
  if (ToolkitState* state = ToolkitState::Get())
    state->AddRunningMenu(this);
  if (MenuDelegate* delegate = menu_->GetDelegate())
    delegate->WillShowMenu(menu_.get());
  return true;
}

void MenuRunner::Cancel() {
  if (running_)
    Close(CloseReason::kCancelled, 0, 0);
}

void MenuRunner::DetachButton() {
  // last_run_ keeps the button after a run ends, but Close has already released the lock by then,
  // so only a running menu releases it here.
  if (last_run_.button && running_)
    last_run_.button->ReleaseLock();
  last_run_.button = nullptr;
}

bool MenuRunner::PointerMovedTo(const Point& screen_point) {
  if (!running_)
    return false;
  if (MenuDelegate* delegate = menu_->GetDelegate())
    delegate->OnSiblingMenuQuery(menu_.get(), screen_point);
  return true;
}

bool MenuRunner::SelectItem(int command_id, int event_flags) {
  if (!running_)
    return false;
  MenuItemView* item = menu_->GetMenuItemByID(command_id);
  if (!item || !item->IsChoosable())
    return false;
  Close(CloseReason::kItemChosen, command_id, event_flags);
  return true;
}

void MenuRunner::Close(CloseReason reason, int command_id, int event_flags) {
  // Cleared before the delegate is called, so a Cancel or SelectItem from inside its callbacks
  // finds no run and cannot close the menu twice.
  running_ = false;
  last_close_reason_ = reason;
  if (last_run_.button)
    last_run_.button->ReleaseLock();
  if (ToolkitState* state = ToolkitState::Get())
    state->RemoveRunningMenu(this);
  MenuDelegate* delegate = menu_->GetDelegate();
  if (!delegate)
    return;
  WeakPtr<MenuRunner> alive = weak_factory_.GetWeakPtr();
  MenuItemView* menu = menu_.get();
  if (reason == CloseReason::kItemChosen) {
    delegate->ExecuteCommand(command_id, event_flags);
    // The command may have destroyed the runner, and the menu with it.
    if (!alive)
      return;
  }
  delegate->OnMenuClosed(menu);
}

}  // namespace engine
