// WindowMenuBar: the menu bar at the top of a framed window's client area,
// one MenuBarButton per top-level item of the window's menu. Pressing a
// button opens that item's submenu as a drop-down under it (an item without
// a submenu runs at once); the bar is an accessible pane that keyboard focus
// can enter, where Alt, like Escape, leaves it. Mnemonic underlines show
// while the bar holds pane focus and while Alt is held over a visible bar.
#ifndef BROWSER_UI_WINDOW_MENU_BAR_H_
#define BROWSER_UI_WINDOW_MENU_BAR_H_

#include <cstdint>

#include "browser/ui/menu_bar_menu_delegate.h"
#include "browser/ui/shell_window_observer.h"
#include "engine/base/weak_ptr.h"
#include "engine/views/accessible_pane_view.h"

namespace engine {
class MenuModel;
class UiEvent;
}  // namespace engine

namespace vornelle {

class MenuBarButton;
class ShellWindow;
class WindowRootView;

// Owned by the window's root view (held outside the view tree while it is
// hidden). Neither the window nor the root view is owned; the bar observes
// the window while it lives. The menu model is not owned: SetMenu replaces it
// before it goes. UI thread.
class WindowMenuBar : public engine::AccessiblePaneView,
                      public MenuBarMenuDelegateObserver,
                      public ShellWindowObserver {
 public:
  // The engine's menu-bar colour, which the buttons start from.
  static constexpr uint32_t kDefaultBackgroundColor = 0xFFE9E9E9;
  // The desktop's system colour of menu text (its index).
  static constexpr int kMenuTextSystemColor = 7;

  WindowMenuBar(ShellWindow* window, WindowRootView* root_view);
  ~WindowMenuBar() override;

  // Rebuilds the buttons for `model` (null: none). A drop-down still open
  // is let go first and closes from a later task.
  void SetMenu(engine::MenuModel* model);
  engine::MenuModel* model() const { return model_; }

  void SetMnemonicsVisible(bool visible);
  // Whether a button's mnemonic is `character` (never for 0).
  bool HasMnemonic(char16_t character) const;
  // Presses the first button whose mnemonic is `character`.
  void ActivateMnemonic(char16_t character);

  // The submenu button under `screen_point`, with its submenu model.
  bool FindSubmenuButtonAtScreenPoint(const engine::Point& screen_point,
                                      engine::MenuModel** model,
                                      MenuBarButton** button);
  // The press of button `index`.
  void OnButtonPressed(size_t index, const engine::UiEvent& event);

  // Takes pane focus with the first button focused.
  bool TakePaneFocus();

  MenuBarButton* GetButton(size_t index) const;
  // The drop-down that is open, or null.
  MenuBarMenuDelegate* active_menu() const { return active_menu_.get(); }
  uint32_t background_color() const { return background_color_; }
  bool alt_accelerator_registered() const {
    return alt_accelerator_registered_;
  }

  // The screen bounds of a view of this window's tree.
  engine::Rect GetScreenBoundsOf(const engine::View* view) const;

  // engine::View:
  const char* GetClassName() const override;
  void GetAccessibleNodeData(engine::AxNodeData* node_data) const override;
  void OnFocus() override;
  View* GetDefaultFocusableChild() override;
  // engine::AccessiblePaneView:
  bool AcceleratorPressed(const engine::Accelerator& accelerator) override;
  void OnDidChangeFocus(View* focused_before, View* focused_now) override;
  // MenuBarMenuDelegateObserver:
  void OnBeforeExecuteCommand() override;
  void OnMenuClosed() override;
  // ShellWindowObserver:
  void OnWindowFocus() override;
  void OnWindowBlur() override;

 private:
  void UpdateButtonColors();
  void RefreshMnemonics();
  // Lets go of the drop-down still open (it closes from a later task).
  void DiscardActiveMenu();

  uint32_t background_color_ = kDefaultBackgroundColor;
  ShellWindow* window_;
  WindowRootView* root_view_;
  engine::MenuModel* model_ = nullptr;
  bool alt_accelerator_registered_ = false;
  engine::WeakPtr<MenuBarMenuDelegate> active_menu_;
  engine::WeakPtrFactory<WindowMenuBar> weak_factory_{this};
};

}  // namespace vornelle

#endif  // BROWSER_UI_WINDOW_MENU_BAR_H_
