// A menu bar's drop-down: running it, answering it from the model, sibling
// switches.
#include "browser/ui/menu_bar_menu_delegate.h"

#include <utility>

#include "browser/ui/menu_bar_button.h"
#include "browser/ui/window_menu_bar.h"
#include "engine/base/bind.h"
#include "engine/base/location.h"
#include "engine/base/sequenced_task_runner.h"
#include "engine/views/menu_item_view.h"
#include "engine/views/menu_model_adapter.h"
#include "engine/views/menu_runner.h"
#include "engine/views/widget.h"

namespace vornelle {

// Runs one drop-down menu for a menu bar: RunMenu builds a menu from a model and shows it, and the
// menu's questions and commands then come back here and go on to the adapter. A pointer over a
// sibling button records that button and posts a cancel; the close that follows reaches
// OnMenuClosed, which activates the recorded button and deletes this object. Detach cuts the bar
// loose and hands a running drop-down to a posted task that owns it. Weak pointers guard the steps
// that follow calls which may delete the delegate.
MenuBarMenuDelegate::MenuBarMenuDelegate(WindowMenuBar* menu_bar)
    : menu_bar_(menu_bar) {}

MenuBarMenuDelegate::~MenuBarMenuDelegate() {
  // Done first, so that a posted CancelForSwitch finds no delegate and an OnMenuClosed or
  // ExecuteCommand still on the stack sees that it is gone.
  weak_factory_.InvalidateWeakPtrs();
  // A running menu closes without calling back.
  runner_.reset();
}

void MenuBarMenuDelegate::Detach() {
  menu_bar_ = nullptr;
  detached_ = true;
  button_to_open_.SetView(nullptr);
  observers_.Clear();
  // Only a running menu needs the later close, and only a current task runner can carry it.
  // Otherwise the delegate is deleted here, and the caller must not use it again.
  if (!runner_ || !runner_->IsRunning() ||
      !engine::SequencedTaskRunner::HasCurrentDefault()) {
    delete this;
    return;
  }
  runner_->DetachButton();
  // The task owns the delegate through the bound unique_ptr, so OnMenuClosed must not delete it as
  // well; detached_ makes it return before that point.
  engine::SequencedTaskRunner::GetCurrentDefault()->PostTask(
      FROM_HERE, engine::BindOnce(&MenuBarMenuDelegate::CloseDetached,
                                  std::unique_ptr<MenuBarMenuDelegate>(this)));
}

// static
void MenuBarMenuDelegate::CloseDetached(
    std::unique_ptr<MenuBarMenuDelegate> menu) {
  if (menu->runner_)
    menu->runner_->Cancel();
}

void MenuBarMenuDelegate::AddObserver(MenuBarMenuDelegateObserver* observer) {
  if (!observers_.HasObserver(observer))
    observers_.AddObserver(observer);
}

void MenuBarMenuDelegate::RemoveObserver(
    MenuBarMenuDelegateObserver* observer) {
  observers_.RemoveObserver(observer);
}

// Needs a bar that is still attached, as the button's screen bounds are read through menu_bar_.
void MenuBarMenuDelegate::RunMenu(engine::MenuModel* model,
                                  MenuBarButton* button,
                                  engine::MenuSourceType source_type) {
  engine::Rect bounds = menu_bar_->GetScreenBoundsOf(button);
  // The anchor is one unit shorter than the button: a button 24 high at y 100 gives an anchor from
  // 100 to 123.
  engine::Rect anchor(bounds.x(), bounds.y(), button->width(),
                      button->height() - 1);
  if (source_type == engine::MenuSourceType::kKeyboard)
    hold_first_switch_ = true;
  // Set before the menu runs, because OnSiblingMenuQuery compares it with the button under the
  // pointer.
  button_id_ = button->GetID();

  adapter_ = std::make_unique<engine::MenuModelAdapter>(model);
  auto menu = std::make_unique<engine::MenuItemView>(this);
  adapter_->BuildMenu(menu.get());
  runner_ = std::make_unique<engine::MenuRunner>(
      std::move(menu),
      engine::MenuRunner::kHasMnemonics | engine::MenuRunner::kContextMenu);
  engine::Widget* widget = button->GetWidget();
  runner_->RunMenuAt(widget, button, anchor,
                     engine::MenuAnchorPosition::kTopRight, source_type);
}

void MenuBarMenuDelegate::ExecuteCommand(int command_id) {
  ExecuteCommand(command_id, 0);
}

void MenuBarMenuDelegate::ExecuteCommand(int command_id, int event_flags) {
  engine::WeakPtr<MenuBarMenuDelegate> alive = weak_factory_.GetWeakPtr();
  for (MenuBarMenuDelegateObserver& observer : observers_)
    observer.OnBeforeExecuteCommand();
  // The command may remove the window's menu, and this delegate with it; it
  // is the last thing done here.
  if (alive)
    adapter_->ExecuteCommand(command_id, event_flags);
}

bool MenuBarMenuDelegate::OnSiblingMenuQuery(
    engine::MenuItemView* menu,
    const engine::Point& screen_point) {
  // Swallows one query after a keyboard opening, wherever the pointer is; the next query is judged
  // by its point.
  if (hold_first_switch_) {
    hold_first_switch_ = false;
    return false;
  }
  if (!menu_bar_)
    return false;
  engine::MenuModel* model = nullptr;
  MenuBarButton* button = nullptr;
  if (!menu_bar_->FindSubmenuButtonAtScreenPoint(screen_point, &model,
                                                 &button) ||
      button->GetID() == button_id_) {
    return false;
  }
  // Moving on over further siblings just replaces the recorded button: going from the first menu
  // over a second button to a third posts one cancel, and the third one opens.
  const bool first_switch = button_to_open_.view() == nullptr;
  button_to_open_.SetView(button);
  // The cancel runs from a later task, bound to a weak reference: this
  // delegate may be gone by then (the menu closed another way, or the bar
  // went with the window's menu).
  if (first_switch && engine::SequencedTaskRunner::HasCurrentDefault()) {
    engine::SequencedTaskRunner::GetCurrentDefault()->PostTask(
        FROM_HERE, engine::BindOnce(&MenuBarMenuDelegate::CancelForSwitch,
                                    weak_factory_.GetWeakPtr()));
  }
  return false;
}

void MenuBarMenuDelegate::CancelForSwitch() {
  if (runner_)
    runner_->Cancel();
}

void MenuBarMenuDelegate::OnMenuClosed(engine::MenuItemView* menu) {
  engine::WeakPtr<MenuBarMenuDelegate> alive = weak_factory_.GetWeakPtr();
  // The model hears it first (its menu object's closing event).
  adapter_->OnMenuClosed(menu);
  // A detached drop-down belongs to the task that closes it.
  if (!alive || detached_)
    return;
  for (MenuBarMenuDelegateObserver& observer : observers_)
    observer.OnMenuClosed();
  if (!alive)
    return;
  // The tracker reads null if the sibling's view has gone in the meantime, and then no other menu
  // follows.
  if (auto* button = static_cast<MenuBarButton*>(button_to_open_.view())) {
    button_to_open_.SetView(nullptr);
    button->Activate(nullptr);
    if (!alive)
      return;
  }
  delete this;
}

// Until RunMenu has made the adapter, this and the questions below answer false.
bool MenuBarMenuDelegate::IsCommandEnabled(int command_id) const {
  return adapter_ && adapter_->IsCommandEnabled(command_id);
}

bool MenuBarMenuDelegate::IsItemChecked(int command_id) const {
  return adapter_ && adapter_->IsItemChecked(command_id);
}

bool MenuBarMenuDelegate::IsCommandVisible(int command_id) const {
  return adapter_ && adapter_->IsCommandVisible(command_id);
}

bool MenuBarMenuDelegate::GetAccelerator(
    int command_id,
    engine::Accelerator* accelerator) const {
  return adapter_ && adapter_->GetAccelerator(command_id, accelerator);
}

void MenuBarMenuDelegate::WillShowMenu(engine::MenuItemView* menu) {
  if (adapter_)
    adapter_->WillShowMenu(menu);
}

}  // namespace vornelle
