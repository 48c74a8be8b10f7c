// WindowRootView: the root of a views window's client area. It stacks the
// window's menu bar (when it has a menu and a frame) above the main view
// (where the window's content goes), decides when the bar shows (always, or
// after Alt when it auto-hides), turns Alt and Alt+letter keys into menu-bar
// actions, and makes the keyboard accelerators of the window's menu work: it
// collects them from the menu model into an AcceleratorTable, registers them
// with the window's focus manager and activates the matching item when one is
// pressed.
#ifndef BROWSER_UI_WINDOW_ROOT_VIEW_H_
#define BROWSER_UI_WINDOW_ROOT_VIEW_H_

#include <map>
#include <memory>

#include "engine/views/accelerator.h"
#include "engine/views/focus_manager.h"
#include "engine/views/menu_model.h"
#include "engine/views/view.h"
#include "engine/views/view_tracker.h"

namespace vornelle {

class ShellWindow;
class WindowMenuBar;

// A key event as the window's key handling reads it (a page's keyboard
// event, or a key nothing in the window's views took).
struct WindowKeyEvent {
  // The page's event types.
  static constexpr int kRawKeyDown = 7;
  static constexpr int kKeyUp = 9;
  // The page's modifier bits.
  static constexpr int kShift = 0x1;
  static constexpr int kControl = 0x2;
  static constexpr int kAlt = 0x4;
  static constexpr int kMeta = 0x8;
  static constexpr int kAltGr = 0x8000;
  static constexpr int kFunction = 0x10000;
  static constexpr int kSymbol = 0x20000;
  // The modifiers that count for menu keys.
  static constexpr int kCountedModifiers = 0x3800F;

  // A views key event: pressed as a raw key down, released as a key up, the
  // event flags as the page's modifier bits.
  static WindowKeyEvent FromUiKeyEvent(const engine::UiKeyEvent& event);

  int type = 0;
  // The Windows virtual-key code.
  int key_code = 0;
  int modifiers = 0;
};

// Orders accelerators by key code, then key state, then the modifier flags
// an accelerator keeps; accelerators equal in these three are one entry.
struct AcceleratorOrder {
  bool operator()(const engine::Accelerator& a,
                  const engine::Accelerator& b) const;
};

// Where an accelerator leads: an item of a (sub)menu model. The model is
// not owned; the window's menu outlives the table (SetMenu rebuilds it).
struct MenuItemEntry {
  size_t index = 0;
  engine::MenuModel* model = nullptr;
};

using AcceleratorTable =
    std::map<engine::Accelerator, MenuItemEntry, AcceleratorOrder>;

// Adds every item of `model` and its submenus that has an accelerator, in
// depth-first order; a later item with an equal accelerator replaces an
// earlier one. Submenu items themselves get no entry.
void BuildAcceleratorTable(AcceleratorTable* table, engine::MenuModel* model);

// Activates the item of `accelerator` when it is listed and enabled, with
// the accelerator's modifiers as event flags; answers whether it did.
bool TriggerAcceleratorFromTable(const AcceleratorTable& table,
                                 const engine::Accelerator& accelerator);

// Owned by its window's view tree (the widget's contents). The window
// detaches itself before it goes (the tree may outlive it by the widget's
// destruction). UI thread.
class WindowRootView : public engine::View, public engine::UnhandledKeyHandler {
 public:
  explicit WindowRootView(ShellWindow* window);
  ~WindowRootView() override;

  // The window is going: the view stops asking it anything.
  void DetachWindow();

  // The view the window's content goes into.
  engine::View* main_view() const { return main_view_; }

  // Registers the menu's accelerators (replacing those of the previous
  // menu) and, on a framed window, shows the model in the menu bar; null
  // removes both.
  void SetMenu(engine::MenuModel* model);
  void RegisterAccelerators(engine::MenuModel* model);

  // The menu bar: whether it exists, shows, auto-hides, and its height.
  void SetMenuBarVisibility(bool visible);
  bool HasMenu() const { return menu_bar_ != nullptr; }
  bool IsMenuBarVisible() const { return menu_bar_visible_; }
  int GetMenuBarHeight() const;
  void SetAutoHideMenuBar(bool auto_hide) { menu_bar_autohide_ = auto_hide; }
  bool IsMenuBarAutoHide() const { return menu_bar_autohide_; }
  WindowMenuBar* menu_bar() const { return menu_bar_; }

  // The window's keys (a page's, or those its views left): Alt shows the
  // menu bar's mnemonics, Alt+mnemonic opens that menu, a lone Alt press
  // and release focuses the bar (showing an auto-hidden one). Answers
  // whether the key did one of those.
  bool HandleKeyEvent(const WindowKeyEvent& event);
  // Gives focus back to the view that had it before the bar took it, and
  // hides an auto-hidden bar.
  void RestoreFocus();
  void ResetAltState() { menu_bar_alt_pressed_ = false; }

  // engine::UnhandledKeyHandler: keys nothing in the tree took go through
  // HandleKeyEvent.
  bool HandleUnhandledKey(const engine::UiKeyEvent& event) override;
  const AcceleratorTable& accelerator_table() const {
    return accelerator_table_;
  }

  // engine::View:
  const char* GetClassName() const override;
  engine::Size GetMinimumSize() const override;
  engine::Size GetMaximumSize() const override;

  // engine::View (its accelerator target):
  bool AcceleratorPressed(const engine::Accelerator& accelerator) override;
  bool CanHandleAccelerators() const override;

 private:
  void UnregisterAll();
  void DestroyMenuBar();

  ShellWindow* window_;
  // The bar; the tree owns it while it shows, `hidden_menu_bar_` otherwise.
  WindowMenuBar* menu_bar_ = nullptr;
  std::unique_ptr<WindowMenuBar> hidden_menu_bar_;
  bool menu_bar_autohide_ = false;
  bool menu_bar_visible_ = false;
  bool menu_bar_alt_pressed_ = false;
  // Set while the bar goes in or out of the tree: the focus changes that
  // causes must not move it again.
  bool moving_menu_bar_ = false;
  engine::View* main_view_ = nullptr;
  AcceleratorTable accelerator_table_;
  engine::ViewTracker last_focused_view_tracker_;
};

}  // namespace vornelle

#endif  // BROWSER_UI_WINDOW_ROOT_VIEW_H_
