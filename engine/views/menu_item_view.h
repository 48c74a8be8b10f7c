// MenuItemView: one item of a shown menu and, for a submenu or the root, the
// items under it. The root carries the menu's delegate. A headless menu keeps
// the items' state; it draws nothing.
//
// Ownership: an item owns its children; the root is owned by its runner.
// UI thread.
#ifndef ENGINE_VIEWS_MENU_ITEM_VIEW_H_
#define ENGINE_VIEWS_MENU_ITEM_VIEW_H_

#include <memory>
#include <string>
#include <vector>

#include "engine/views/menu_model.h"

namespace engine {

class MenuDelegate;

class MenuItemView {
 public:
  // A root menu item for |delegate| (not owned).
  explicit MenuItemView(MenuDelegate* delegate);
  MenuItemView(const MenuItemView&) = delete;
  MenuItemView& operator=(const MenuItemView&) = delete;
  ~MenuItemView();

  // Appends a child item and returns it.
  MenuItemView* AppendMenuItem(int command_id,
                               std::u16string title,
                               MenuModel::ItemType type = MenuModel::kCommand);
  void AppendSeparator();

  int GetCommand() const { return command_id_; }
  MenuModel::ItemType GetType() const { return type_; }
  const std::u16string& title() const { return title_; }
  bool HasSubmenu() const { return type_ == MenuModel::kSubmenu; }
  const std::vector<std::unique_ptr<MenuItemView>>& items() const {
    return items_;
  }
  MenuItemView* GetParentMenuItem() const { return parent_; }
  MenuItemView* GetRootMenuItem();
  // The root's delegate.
  MenuDelegate* GetDelegate();
  // The first item (this one included) with |command_id| that is not a
  // separator, or null.
  MenuItemView* GetMenuItemByID(int command_id);

  // Whether the item can be chosen now, as the delegate answers.
  bool IsChoosable();

 private:
  MenuItemView(MenuItemView* parent,
               int command_id,
               std::u16string title,
               MenuModel::ItemType type);

  MenuItemView* parent_ = nullptr;
  MenuDelegate* delegate_ = nullptr;
  int command_id_ = 0;
  std::u16string title_;
  MenuModel::ItemType type_ = MenuModel::kSubmenu;
  std::vector<std::unique_ptr<MenuItemView>> items_;
};

}  // namespace engine

#endif  // ENGINE_VIEWS_MENU_ITEM_VIEW_H_
