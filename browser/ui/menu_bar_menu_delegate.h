// MenuBarMenuDelegate: one drop-down menu of a window's menu bar, from the
// press of its button until the menu closes. It builds the menu from the
// button's submenu model, answers the menu from that model, and switches to
// a sibling button's menu when the pointer moves onto it while the menu is
// open.
#ifndef BROWSER_UI_MENU_BAR_MENU_DELEGATE_H_
#define BROWSER_UI_MENU_BAR_MENU_DELEGATE_H_

#include <memory>

#include "engine/base/observer_list.h"
#include "engine/base/weak_ptr.h"
#include "engine/content/common/menu_source_type.h"
#include "engine/views/menu_delegate.h"
#include "engine/views/view_tracker.h"

namespace engine {
class MenuModel;
class MenuModelAdapter;
class MenuRunner;
}  // namespace engine

namespace vornelle {

class MenuBarButton;
class WindowMenuBar;

// Told about one running drop-down. Not owned.
class MenuBarMenuDelegateObserver {
 public:
  virtual void OnBeforeExecuteCommand() {}
  virtual void OnMenuClosed() {}

 protected:
  virtual ~MenuBarMenuDelegateObserver() = default;
};

// Deletes itself at the end of OnMenuClosed, after its menu closed. A menu
// bar that goes, or changes its menu, while the drop-down runs detaches it:
// the drop-down then forgets the bar and its button and closes from a later
// task, so that its menu still hears the close. The submenu model is not
// owned; it outlives the run, that posted close included (a script menu keeps
// itself alive while it shows). UI thread.
class MenuBarMenuDelegate : public engine::MenuDelegate {
 public:
  explicit MenuBarMenuDelegate(WindowMenuBar* menu_bar);
  MenuBarMenuDelegate(const MenuBarMenuDelegate&) = delete;
  MenuBarMenuDelegate& operator=(const MenuBarMenuDelegate&) = delete;
  ~MenuBarMenuDelegate() override;

  // Opens `model` as a drop-down under `button`. A keyboard source holds the
  // first sibling switch (the pointer still rests where it was).
  void RunMenu(engine::MenuModel* model,
               MenuBarButton* button,
               engine::MenuSourceType source_type);

  // Forgets the menu bar (which is going or changing its menu). A running
  // drop-down closes from a later task and is deleted after; any other is
  // deleted now.
  void Detach();

  void AddObserver(MenuBarMenuDelegateObserver* observer);
  void RemoveObserver(MenuBarMenuDelegateObserver* observer);

  int button_id() const { return button_id_; }
  engine::MenuRunner* runner() const { return runner_.get(); }
  engine::WeakPtr<MenuBarMenuDelegate> GetWeakPtr() {
    return weak_factory_.GetWeakPtr();
  }

  // engine::MenuDelegate:
  void ExecuteCommand(int command_id) override;
  void ExecuteCommand(int command_id, int event_flags) override;
  bool OnSiblingMenuQuery(engine::MenuItemView* menu,
                          const engine::Point& screen_point) override;
  void OnMenuClosed(engine::MenuItemView* menu) override;
  bool IsCommandEnabled(int command_id) const override;
  bool IsItemChecked(int command_id) const override;
  bool IsCommandVisible(int command_id) const override;
  bool GetAccelerator(int command_id,
                      engine::Accelerator* accelerator) const override;
  void WillShowMenu(engine::MenuItemView* menu) override;

 private:
  // The posted half of a sibling switch: closes the running menu, whose
  // close then opens the recorded button's.
  void CancelForSwitch();
  // The posted close of a detached drop-down, which the task owns.
  static void CloseDetached(std::unique_ptr<MenuBarMenuDelegate> menu);

  // Null once detached.
  WindowMenuBar* menu_bar_;
  bool detached_ = false;
  int button_id_ = -1;
  std::unique_ptr<engine::MenuModelAdapter> adapter_;
  std::unique_ptr<engine::MenuRunner> runner_;
  // The sibling to open once this menu has closed; cleared if it goes.
  engine::ViewTracker button_to_open_;
  bool hold_first_switch_ = false;
  engine::ObserverList<MenuBarMenuDelegateObserver> observers_;
  engine::WeakPtrFactory<MenuBarMenuDelegate> weak_factory_{this};
};

}  // namespace vornelle

#endif  // BROWSER_UI_MENU_BAR_MENU_DELEGATE_H_
