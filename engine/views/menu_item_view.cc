// The menu item tree.
#include "engine/views/menu_item_view.h"

#include <utility>

#include "engine/views/menu_delegate.h"

namespace engine {

// Builds and searches a tree of menu items in which parents own their children and children point
// back up. Only the root is given a delegate, so an item's questions climb the parent links to
// reach it. A null parent is what marks the root.
MenuItemView::MenuItemView(MenuDelegate* delegate) : delegate_(delegate) {}

MenuItemView::MenuItemView(MenuItemView* parent,
                           int command_id,
                           std::u16string title,
                           MenuModel::ItemType type)
    : parent_(parent),
      command_id_(command_id),
      title_(std::move(title)),
      type_(type) {}

MenuItemView::~MenuItemView() = default;

MenuItemView* MenuItemView::AppendMenuItem(int command_id,
                                           std::u16string title,
                                           MenuModel::ItemType type) {
  // The child constructor is private, so make_unique could not call it.
  items_.push_back(std::unique_ptr<MenuItemView>(
      new MenuItemView(this, command_id, std::move(title), type)));
  return items_.back().get();
}

void MenuItemView::AppendSeparator() {
  AppendMenuItem(-1, std::u16string(), MenuModel::kSeparator);
}

MenuItemView* MenuItemView::GetRootMenuItem() {
  MenuItemView* item = this;
  while (item->parent_)
    item = item->parent_;
  return item;
}

MenuDelegate* MenuItemView::GetDelegate() {
  return GetRootMenuItem()->delegate_;
}

MenuItemView* MenuItemView::GetMenuItemByID(int command_id) {
  // The root is excluded because its id is the default 0, which would otherwise match a search for
  // command 0. Parents are tested before their children, depth first.
  if (parent_ && type_ != MenuModel::kSeparator && command_id_ == command_id)
    return this;
  for (const std::unique_ptr<MenuItemView>& item : items_) {
    if (MenuItemView* found = item->GetMenuItemByID(command_id))
      return found;
  }
  return nullptr;
}

bool MenuItemView::IsChoosable() {
  if (!parent_ || type_ == MenuModel::kSeparator || HasSubmenu())
    return false;
  MenuDelegate* delegate = GetDelegate();
  // Without a delegate, every item that passed the test above counts as choosable.
  return !delegate || (delegate->IsCommandEnabled(command_id_) &&
                       delegate->IsCommandVisible(command_id_));
}

}  // namespace engine
