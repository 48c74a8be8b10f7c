// The window's root view and its menu accelerators.
#include "browser/ui/window_root_view.h"

#include <memory>
#include <tuple>

#include "browser/ui/menu_bar_button.h"
#include "browser/ui/shell_window.h"
#include "browser/ui/window_menu_bar.h"
#include "engine/content/common/event_flags.h"
#include "engine/views/box_layout.h"
#include "engine/views/fill_layout.h"
#include "engine/views/focus_manager.h"
#include "engine/views/ui_event.h"
#include "engine/views/widget.h"

namespace vornelle {

// Holds the window's main view with an optional menu bar above it, and turns keys into menu
// actions in two ways. SetMenu flattens the menu tree into a table and registers its accelerators
// with the focus manager; AcceleratorPressed later looks the key up there and activates the item.
// HandleKeyEvent deals with mnemonics and a lone Alt, and RestoreFocus undoes the focus change.
// The bar is owned by the view tree while visible and by hidden_menu_bar_ otherwise; menu_bar_
// points at it in both states, and menu_bar_visible_ tells which one holds.
bool AcceleratorOrder::operator()(const engine::Accelerator& a,
                                  const engine::Accelerator& b) const {
  // Modifier bits outside the mask are ignored, so accelerators that differ only there count as
  // the same key.
  const int mask = engine::Accelerator::kModifierMask;
  return std::make_tuple(a.key_code(), a.key_state(), a.modifiers() & mask) <
         std::make_tuple(b.key_code(), b.key_state(), b.modifiers() & mask);
}

// Walks submenus depth first into one flat table. Each entry keeps its own submenu's model,
// because the index counts within that submenu. When two items share an accelerator, the later one
// replaces the earlier.
void BuildAcceleratorTable(AcceleratorTable* table, engine::MenuModel* model) {
  if (!model)
    return;
  for (size_t i = 0; i < model->GetItemCount(); ++i) {
    if (model->GetTypeAt(i) == engine::MenuModel::kSubmenu) {
      BuildAcceleratorTable(table, model->GetSubmenuModelAt(i));
      continue;
    }
    engine::Accelerator accelerator;
    if (model->ShouldRegisterAcceleratorAt(i) &&
        model->GetAcceleratorAt(i, &accelerator))
      (*table)[accelerator] = MenuItemEntry{i, model};
  }
}

// The enabled state is asked on each press rather than stored, so an item disabled after the table
// was built does not run. False means that nothing was activated.
bool TriggerAcceleratorFromTable(const AcceleratorTable& table,
                                 const engine::Accelerator& accelerator) {
  auto it = table.find(accelerator);
  if (it == table.end())
    return false;
  const MenuItemEntry& entry = it->second;
  // The menu may have shrunk since the table was built.
  if (entry.index >= entry.model->GetItemCount() ||
      !entry.model->IsEnabledAt(entry.index)) {
    return false;
  }
  entry.model->ActivatedAt(entry.index, accelerator.modifiers() &
                                            engine::Accelerator::kModifierMask);
  return true;
}

// static
WindowKeyEvent WindowKeyEvent::FromUiKeyEvent(const engine::UiKeyEvent& event) {
  // clang-format off
  static constexpr std::pair<int, int> kModifiers[] = {
      {engine::kEventFlagShiftDown, kShift},
      {engine::kEventFlagControlDown, kControl},
      {engine::kEventFlagAltDown, kAlt},
      {engine::kEventFlagCommandDown, kMeta},
      {engine::kEventFlagAltGrDown, kAltGr},
      {engine::kEventFlagFunctionDown, kFunction},
  };
  // clang-format on
  WindowKeyEvent result;
  // Any type other than a key press counts as a release.
  result.type =
      event.type() == engine::UiEventType::kKeyPressed ? kRawKeyDown : kKeyUp;
  result.key_code = static_cast<int>(event.key_code());
  // Flags are translated one by one: Shift and Alt down together give kShift | kAlt, and flags
  // missing from the table are dropped.
  for (const auto& [flag, bit] : kModifiers) {
    if (event.flags() & flag)
      result.modifiers |= bit;
  }
  return result;
}

WindowRootView::WindowRootView(ShellWindow* window) : window_(window) {
  // The menu bar (when shown) above, the main view taking the rest.
  auto* layout = SetLayoutManager(std::make_unique<engine::BoxLayout>(
      engine::LayoutOrientation::kVertical));
  main_view_ = AddChildView(std::make_unique<engine::View>());
  main_view_->SetLayoutManager(std::make_unique<engine::FillLayout>());
  layout->SetFlexForView(main_view_, 1);
}

WindowRootView::~WindowRootView() {
  UnregisterAll();
  DestroyMenuBar();
}

// A visible bar is taken out of the view tree and dies with the local pointer, while a hidden one
// dies in the reset below. The moving flag makes SetMenuBarVisibility return early if the removal
// calls back into it.
void WindowRootView::DestroyMenuBar() {
  if (!menu_bar_)
    return;
  if (menu_bar_visible_) {
    moving_menu_bar_ = true;
    std::unique_ptr<engine::View> bar = RemoveChildViewT(menu_bar_);
    moving_menu_bar_ = false;
    menu_bar_visible_ = false;
  }
  hidden_menu_bar_.reset();
  menu_bar_ = nullptr;
}

const char* WindowRootView::GetClassName() const {
  return "WindowRootView";
}

// Unregistering and clearing the key handler both reach the focus manager through window_, so that
// pointer is cleared last. Later calls then find no window and skip those steps.
void WindowRootView::DetachWindow() {
  UnregisterAll();
  engine::Widget* widget = window_ ? window_->widget() : nullptr;
  if (widget && widget->GetFocusManager())
    widget->GetFocusManager()->set_unhandled_key_handler(nullptr);
  // The bar observes the window: it goes now.
  DestroyMenuBar();
  window_ = nullptr;
}

// The table is emptied even when there is no widget, so no entry keeps pointing into a menu that
// is being replaced.
void WindowRootView::UnregisterAll() {
  accelerator_table_.clear();
  engine::Widget* widget = window_ ? window_->widget() : nullptr;
  if (widget && widget->GetFocusManager())
    widget->GetFocusManager()->UnregisterAccelerators(this);
}

void WindowRootView::SetMenu(engine::MenuModel* model) {
  if (!model) {
    UnregisterAll();
    // Hiding first moves the bar into hidden_menu_bar_, from where DestroyMenuBar deletes it.
    SetMenuBarVisibility(false);
    DestroyMenuBar();
    Layout();
    return;
  }
  RegisterAccelerators(model);
  // Frameless windows answer their menu's accelerators but show no bar.
  if (!window_ || !window_->has_frame())
    return;
  // The bar is made once and starts hidden; a later menu only refills it. With auto-hide on, it
  // stays hidden until a key shows it.
  if (!menu_bar_) {
    hidden_menu_bar_ = std::make_unique<WindowMenuBar>(window_, this);
    menu_bar_ = hidden_menu_bar_.get();
    if (!menu_bar_autohide_)
      SetMenuBarVisibility(true);
  }
  menu_bar_->SetMenu(model);
  Layout();
}

// Moves ownership between hidden_menu_bar_ and the view tree. The flag blocks nested calls during
// the move, when menu_bar_visible_ does not yet match where the bar is.
void WindowRootView::SetMenuBarVisibility(bool visible) {
  if (!menu_bar_ || moving_menu_bar_ || menu_bar_visible_ == visible)
    return;
  moving_menu_bar_ = true;
  if (visible) {
    AddChildViewAt(std::move(hidden_menu_bar_), 0);
  } else {
    std::unique_ptr<engine::View> bar = RemoveChildViewT(menu_bar_);
    // The cast holds because menu_bar_ is only ever set to a WindowMenuBar, in SetMenu.
    hidden_menu_bar_.reset(static_cast<WindowMenuBar*>(bar.release()));
  }
  moving_menu_bar_ = false;
  menu_bar_visible_ = visible;
  Layout();
}

// The preferred height is given for a hidden bar too; it is 0 only when no bar exists or the bar
// itself asks for none.
int WindowRootView::GetMenuBarHeight() const {
  return menu_bar_ ? menu_bar_->GetPreferredSize().height() : 0;
}

bool WindowRootView::HandleKeyEvent(const WindowKeyEvent& event) {
  if (!menu_bar_)
    return false;
  const int kAltKey = static_cast<int>(engine::KeyboardCode::kAlt);
  const bool is_alt = event.key_code == kAltKey;
  // Underlines follow the Alt key, shown on press and hidden on release; a lone Alt shows them
  // again below once the bar has focus.
  if (is_alt && menu_bar_visible_)
    menu_bar_->SetMnemonicsVisible(event.type == WindowKeyEvent::kRawKeyDown);

  engine::FocusManager* focus_manager = GetFocusManager();
  // Alt+letter opens the menu whose mnemonic it is.
  if (event.type == WindowKeyEvent::kRawKeyDown && event.key_code >= 'A' &&
      event.key_code <= 'Z' &&
      (event.modifiers & WindowKeyEvent::kCountedModifiers) ==
          WindowKeyEvent::kAlt &&
      menu_bar_->HasMnemonic(static_cast<char16_t>(event.key_code))) {
    if (!menu_bar_visible_) {
      SetMenuBarVisibility(true);
      // Remembered before the bar takes focus; afterwards it would be one of the bar's own
      // buttons, and RestoreFocus could not go back to the content.
      last_focused_view_tracker_.SetView(
          focus_manager ? focus_manager->GetFocusedView() : nullptr);
      menu_bar_->TakePaneFocus();
    }
    menu_bar_->ActivateMnemonic(static_cast<char16_t>(event.key_code));
    return true;
  }
  if (event.type == WindowKeyEvent::kRawKeyDown && is_alt) {
    // The press only arms the toggle, which happens on release, when it is known whether another
    // key came between.
    menu_bar_alt_pressed_ = true;
    return false;
  }
  if (event.type == WindowKeyEvent::kKeyUp && is_alt && menu_bar_alt_pressed_) {
    menu_bar_alt_pressed_ = false;
    // With auto-hide, a lone Alt shows a hidden bar and hides a visible one; after hiding, the
    // focus step below is skipped.
    if (menu_bar_autohide_)
      SetMenuBarVisibility(!menu_bar_visible_);
    last_focused_view_tracker_.SetView(
        focus_manager ? focus_manager->GetFocusedView() : nullptr);
    if (menu_bar_visible_) {
      menu_bar_->TakePaneFocus();
      menu_bar_->SetMnemonicsVisible(true);
    }
    return true;
  }
  // Any other key reaching this point disarms the toggle, so Alt down, Q, Alt up leaves the bar
  // alone.
  menu_bar_alt_pressed_ = false;
  return false;
}

bool WindowRootView::HandleUnhandledKey(const engine::UiKeyEvent& event) {
  return HandleKeyEvent(WindowKeyEvent::FromUiKeyEvent(event));
}

void WindowRootView::RestoreFocus() {
  engine::View* last = last_focused_view_tracker_.view();
  engine::FocusManager* focus_manager = GetFocusManager();
  if (last && focus_manager) {
    focus_manager->SetFocusedViewWithReason(
        last, engine::FocusManager::FocusChangeReason::kFocusRestore);
  } else if (focus_manager && menu_bar_ &&
             menu_bar_->Contains(focus_manager->GetFocusedView())) {
    // Nothing had focus before the bar: nothing has it after.
    focus_manager->ClearFocus();
  }
  // Done after focus has moved, so the bar does not leave the view tree while one of its buttons
  // is still focused.
  if (menu_bar_autohide_)
    SetMenuBarVisibility(false);
}

void WindowRootView::RegisterAccelerators(engine::MenuModel* model) {
  if (!model)
    return;
  // Clears the previous menu's entries and registrations, which would otherwise stay active beside
  // the new ones.
  UnregisterAll();
  BuildAcceleratorTable(&accelerator_table_, model);
  engine::Widget* widget = window_ ? window_->widget() : nullptr;
  if (!widget || !widget->GetFocusManager())
    return;
  for (const auto& [accelerator, entry] : accelerator_table_) {
    widget->GetFocusManager()->RegisterAccelerator(
        accelerator, engine::FocusManager::AcceleratorPriority::kNormal, this);
  }
}

engine::Size WindowRootView::GetMinimumSize() const {
  return window_ ? window_->GetMinimumSize() : engine::Size();
}

engine::Size WindowRootView::GetMaximumSize() const {
  return window_ ? window_->GetMaximumSize() : engine::Size();
}

bool WindowRootView::AcceleratorPressed(
    const engine::Accelerator& accelerator) {
  return TriggerAcceleratorFromTable(accelerator_table_, accelerator);
}

// False once DetachWindow has run, while this view may still exist without its window.
bool WindowRootView::CanHandleAccelerators() const {
  return window_ != nullptr;
}

}  // namespace vornelle
