// The window's menu bar: its buttons, their drop-downs, keyboard focus and
// mnemonics.
#include "browser/ui/window_menu_bar.h"

#include <memory>

#include "browser/ui/menu_bar_button.h"
#include "browser/ui/shell_window.h"
#include "browser/ui/window_root_view.h"
#include "engine/base/bind.h"
#include "engine/content/common/event_flags.h"
#include "engine/os/os_window_table.h"
#include "engine/views/accessibility.h"
#include "engine/views/box_layout.h"
#include "engine/views/focus_manager.h"
#include "engine/views/menu_model.h"
#include "engine/views/ui_event.h"
#include "engine/views/widget.h"

namespace vornelle {

namespace {

// The desktop's colours are 0x00BBGGRR; views colours are ARGB.
uint32_t SystemColorToArgb(uint32_t color) {
  // Swaps the red and blue bytes, keeps green in place and forces full opacity: 0x00123456 becomes
  // 0xFF563412.
  return 0xFF000000u | ((color & 0xFF) << 16) | (color & 0xFF00) |
         ((color >> 16) & 0xFF);
}

}  // namespace

WindowMenuBar::WindowMenuBar(ShellWindow* window, WindowRootView* root_view)
    : window_(window), root_view_(root_view) {
  UpdateButtonColors();
  SetFocusBehavior(FocusBehavior::kAlways);
  SetLayoutManager(std::make_unique<engine::BoxLayout>(
      engine::LayoutOrientation::kHorizontal));
  window_->AddObserver(this);
}

// The window must still be alive here, since the bar unregisters from it. The drop-down is let go
// first, while the bar it was created with is still whole.
WindowMenuBar::~WindowMenuBar() {
  DiscardActiveMenu();
  window_->RemoveObserver(this);
}

const char* WindowMenuBar::GetClassName() const {
  return "WindowMenuBar";
}

void WindowMenuBar::GetAccessibleNodeData(engine::AxNodeData* node_data) const {
  engine::AccessiblePaneView::GetAccessibleNodeData(node_data);
  // Set after the base has filled in the node, so that this role is the one that stands.
  node_data->role = engine::AxRole::kMenuBar;
}

void WindowMenuBar::DiscardActiveMenu() {
  MenuBarMenuDelegate* menu = active_menu_.get();
  // Cleared before Detach(), so that anything running inside that call already sees no active
  // menu.
  active_menu_ = nullptr;
  if (menu)
    menu->Detach();
}

void WindowMenuBar::SetMenu(engine::MenuModel* model) {
  // An open drop-down shows the old model: it goes first.
  DiscardActiveMenu();
  model_ = model;
  // The old buttons go even when the new model is null, which leaves an empty bar. Buttons are
  // then added in model order, so a child's position, its ID and its model index are the same
  // number.
  RemoveAllChildViews();
  if (model_) {
    for (size_t i = 0; i < model_->GetItemCount(); ++i) {
      auto button = std::make_unique<MenuBarButton>(
          engine::BindRepeating(
              [](const engine::WeakPtr<WindowMenuBar>& bar, size_t index,
                 const engine::UiEvent& event) {
                // The callback holds the bar weakly, so a press delivered after the bar is gone
                // does nothing.
                if (bar)
                  bar->OnButtonPressed(index, event);
              },
              weak_factory_.GetWeakPtr(), i),
          model_->GetLabelAt(i), background_color_);
      button->SetID(static_cast<int>(i));
      button->SetFocusBehavior(FocusBehavior::kAlways);
      AddChildView(std::move(button));
    }
  }
  // Has to follow the loop, because it colours the buttons that are children at that moment.
  UpdateButtonColors();
  InvalidateLayout();
}

// The cast relies on SetMenu() adding nothing but MenuBarButtons as children; an index past the
// end gives null.
MenuBarButton* WindowMenuBar::GetButton(size_t index) const {
  return index < children().size()
             ? static_cast<MenuBarButton*>(children()[index])
             : nullptr;
}

// Falls back to opaque black when there is no system table. Running it again on window focus and
// blur picks up a system colour changed in the meantime.
void WindowMenuBar::UpdateButtonColors() {
  if (!model_)
    return;
  engine::OsWindowTable* table = engine::OsWindowTable::Get();
  const uint32_t color =
      table ? SystemColorToArgb(table->GetSystemColor(kMenuTextSystemColor))
            : 0xFF000000u;
  for (View* child : children())
    static_cast<MenuBarButton*>(child)->SetUnderlineColor(color);
}

void WindowMenuBar::SetMnemonicsVisible(bool visible) {
  for (View* child : children())
    static_cast<MenuBarButton*>(child)->SetMnemonicVisible(visible);
}

// Looks at pane focus alone, so it also ends a display of underlines switched on through
// SetMnemonicsVisible() while the bar has no pane focus.
void WindowMenuBar::RefreshMnemonics() {
  SetMnemonicsVisible(pane_has_focus());
}

bool WindowMenuBar::HasMnemonic(char16_t character) const {
  if (character == 0)
    return false;
  // The comparison is exact: no case folding happens here, so the caller must pass the character
  // in the form the buttons hold.
  for (View* child : children()) {
    if (static_cast<MenuBarButton*>(child)->mnemonic() == character)
      return true;
  }
  return false;
}

void WindowMenuBar::ActivateMnemonic(char16_t character) {
  if (character == 0)
    return;
  for (View* child : children()) {
    auto* button = static_cast<MenuBarButton*>(child);
    if (button->mnemonic() == character) {
      button->Activate(nullptr);
      // Leaves the loop at once: the press may rebuild or destroy the children being walked.
      return;
    }
  }
}

engine::Rect WindowMenuBar::GetScreenBoundsOf(const engine::View* view) const {
  engine::Widget* widget = GetWidget();
  const engine::View* top = widget ? widget->GetContentsView() : nullptr;
  int x = 0, y = 0;
  // Adds up offsets from the view to just below the contents view, then the client area's screen
  // origin is added. A button at x 40 in a bar at 0,0, with the client area at 100,130, lands at
  // 140,130. Without a widget the result stays relative to the root of the tree. `view` must not
  // be null.
  for (const engine::View* v = view; v && v != top; v = v->parent()) {
    x += v->x();
    y += v->y();
  }
  if (widget) {
    const engine::Point origin = widget->GetClientAreaBoundsInScreen().origin();
    x += origin.x();
    y += origin.y();
  }
  return engine::Rect(x, y, view->width(), view->height());
}

// The two outputs are written only when this returns true. Items without a submenu are passed
// over, so hovering one finds nothing.
bool WindowMenuBar::FindSubmenuButtonAtScreenPoint(
    const engine::Point& screen_point,
    engine::MenuModel** model,
    MenuBarButton** button) {
  if (!model_ || !GetScreenBoundsOf(this).Contains(screen_point))
    return false;
  for (size_t i = 0; i < children().size(); ++i) {
    View* child = children()[i];
    // The index is checked against the model because its item count may have changed since the
    // buttons were built.
    if (GetScreenBoundsOf(child).Contains(screen_point) &&
        i < model_->GetItemCount() &&
        model_->GetTypeAt(i) == engine::MenuModel::kSubmenu) {
      *model = model_->GetSubmenuModelAt(i);
      *button = static_cast<MenuBarButton*>(child);
      return true;
    }
  }
  return false;
}

void WindowMenuBar::OnButtonPressed(size_t index,
                                    const engine::UiEvent& event) {
  RefreshMnemonics();
  if (!model_ || index >= model_->GetItemCount())
    return;
  if (model_->GetTypeAt(index) != engine::MenuModel::kSubmenu) {
    // The item may remove the window's menu, and this bar with it.
    model_->ActivatedAt(index, 0);
    return;
  }
  MenuBarButton* button = GetButton(index);
  engine::MenuModel* submenu = model_->GetSubmenuModelAt(index);
  if (!button || !submenu)
    return;
  // Keeps at most one drop-down active. It comes after the checks above, so a press that cannot
  // open a submenu leaves the current one alone.
  DiscardActiveMenu();
  auto* menu = new MenuBarMenuDelegate(this);
  // Recorded before the menu runs, so that SetMenu() or the destructor, if reached meanwhile, can
  // find it and detach it. The bar keeps only this weak reference and does not delete the
  // delegate.
  active_menu_ = menu->GetWeakPtr();
  const bool from_keys = event.type() == engine::UiEventType::kKeyPressed ||
                         event.type() == engine::UiEventType::kKeyReleased;
  // Script runs while the menu shows (its showing event, and the microtasks
  // after it) and may remove the window's menu, this bar with it.
  engine::WeakPtr<WindowMenuBar> alive = weak_factory_.GetWeakPtr();
  menu->RunMenu(submenu, button,
                from_keys ? engine::MenuSourceType::kKeyboard
                          : engine::MenuSourceType::kMouse);
  // `alive` must be tested first, since active_menu_ is a member of the bar. The second test then
  // covers a delegate that was destroyed or replaced during the run, so `menu` is used only while
  // it is still the active one.
  if (alive && active_menu_.get() == menu)
    menu->AddObserver(this);
}

bool WindowMenuBar::TakePaneFocus() {
  if (!SetPaneFocusAndFocusDefault())
    return false;
  // The flag limits this to one registration however often the bar takes focus; with no focus
  // manager yet, a later call tries again.
  if (!alt_accelerator_registered_ && GetFocusManager()) {
    GetFocusManager()->RegisterAccelerator(
        engine::Accelerator(engine::KeyboardCode::kAlt,
                            engine::kEventFlagAltDown),
        engine::FocusManager::AcceleratorPriority::kNormal, this);
    alt_accelerator_registered_ = true;
  }
  return true;
}

engine::View* WindowMenuBar::GetDefaultFocusableChild() {
  return children().empty() ? nullptr : children().front();
}

void WindowMenuBar::OnFocus() {
  // Focus given to the bar itself goes on to its first button, as pane focus.
  TakePaneFocus();
}

bool WindowMenuBar::AcceleratorPressed(const engine::Accelerator& accelerator) {
  // Alt leaves the bar as Escape does.
  engine::Accelerator key = accelerator;
  if (accelerator.key_code() == engine::KeyboardCode::kAlt) {
    // Only the key code changes; modifiers and key state are carried over, so the base handles it
    // as Escape.
    key = engine::Accelerator(engine::KeyboardCode::kEscape,
                              accelerator.modifiers(), accelerator.key_state());
  }
  const bool handled = engine::AccessiblePaneView::AcceleratorPressed(key);
  // Focus goes back to the root view's earlier target only if the key really ended pane focus;
  // other handled keys leave it in the bar.
  if (handled && !pane_has_focus())
    root_view_->RestoreFocus();
  return handled;
}

void WindowMenuBar::OnDidChangeFocus(View* focused_before, View* focused_now) {
  // Sampled before the base call, which may drop pane focus. Comparing before and after restores
  // focus only on the change from held to lost, not on every focus move elsewhere in the window.
  const bool had_pane_focus = pane_has_focus();
  engine::AccessiblePaneView::OnDidChangeFocus(focused_before, focused_now);
  RefreshMnemonics();
  if (had_pane_focus && !pane_has_focus())
    root_view_->RestoreFocus();
}

// Gives up pane focus before the command runs, so the command finds focus restored rather than on
// a menu button.
void WindowMenuBar::OnBeforeExecuteCommand() {
  if (pane_has_focus()) {
    RemovePaneFocus();
    root_view_->RestoreFocus();
  }
}

// Closing a drop-down does not by itself end pane focus, so the underlines stay if the bar still
// holds it and go otherwise.
void WindowMenuBar::OnMenuClosed() {
  RefreshMnemonics();
}

void WindowMenuBar::OnWindowFocus() {
  UpdateButtonColors();
  RefreshMnemonics();
}

// Underlines shown for a held Alt disappear when the window loses activation, unless the bar has
// pane focus.
void WindowMenuBar::OnWindowBlur() {
  UpdateButtonColors();
  RefreshMnemonics();
}

}  // namespace vornelle
