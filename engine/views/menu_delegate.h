// MenuDelegate: what a shown menu asks and tells its owner. Not owned by the
// menu; it may delete itself (and the runner holding the menu) in
// OnMenuClosed, the last call a run makes. UI thread.
#ifndef ENGINE_VIEWS_MENU_DELEGATE_H_
#define ENGINE_VIEWS_MENU_DELEGATE_H_

namespace engine {

class Accelerator;
class MenuButton;
class MenuItemView;
class Point;

class MenuDelegate {
 public:
  virtual bool IsCommandEnabled(int command_id) const { return true; }
  virtual bool IsItemChecked(int command_id) const { return false; }
  virtual bool IsCommandVisible(int command_id) const { return true; }
  virtual void ExecuteCommand(int command_id) {}
  // The user chose the item with |event_flags| (modifiers and mouse
  // buttons); by default the plain form runs.
  virtual void ExecuteCommand(int command_id, int event_flags) {
    ExecuteCommand(command_id);
  }
  virtual bool GetAccelerator(int command_id, Accelerator* accelerator) const {
    return false;
  }
  virtual void WillShowMenu(MenuItemView* menu) {}
  // The pointer moved to |screen_point| outside the open menu (over a menu
  // bar, say). A delegate may close this menu to open a sibling's; the answer
  // is whether the runner should show a sibling menu itself, which this
  // toolkit never does.
  virtual bool OnSiblingMenuQuery(MenuItemView* menu,
                                  const Point& screen_point) {
    return false;
  }
  // The run ended, with or without a command.
  virtual void OnMenuClosed(MenuItemView* menu) {}

 protected:
  virtual ~MenuDelegate() = default;
};

}  // namespace engine

#endif  // ENGINE_VIEWS_MENU_DELEGATE_H_
