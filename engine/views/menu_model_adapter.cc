// Building menu items from a model and answering the menu from it.
#include "engine/views/menu_model_adapter.h"

#include "engine/views/menu_item_view.h"
#include "engine/views/menu_model.h"

namespace engine {

// Copies a model's visible items into a menu tree and records, for each command id, which model
// and index it came from. Later questions and commands arrive by id and are sent through that map
// to the right model, submenus included. The map holds positions, so inserting or removing model
// items calls for another build.
MenuModelAdapter::MenuModelAdapter(MenuModel* model,
                                   RepeatingClosure on_menu_closed)
    : model_(model), on_menu_closed_(std::move(on_menu_closed)) {}

MenuModelAdapter::~MenuModelAdapter() = default;

void MenuModelAdapter::BuildMenu(MenuItemView* menu) {
  // Entries left from an earlier build would win, since emplace does not overwrite.
  commands_.clear();
  AppendItems(model_, menu);
}

std::unique_ptr<MenuItemView> MenuModelAdapter::CreateMenu() {
  auto menu = std::make_unique<MenuItemView>(this);
  BuildMenu(menu.get());
  return menu;
}

void MenuModelAdapter::AppendItems(MenuModel* model, MenuItemView* menu) {
  if (!model)
    return;
  for (size_t i = 0; i < model->GetItemCount(); ++i) {
    if (!model->IsVisibleAt(i))
      continue;
    MenuModel::ItemType type = model->GetTypeAt(i);
    if (type == MenuModel::kSeparator) {
      menu->AppendSeparator();
      continue;
    }
    int command_id = model->GetCommandIdAt(i);
    // The first item with an id keeps it: if two share id 5, questions about either go to the
    // earlier one. A submenu is recorded before its children.
    commands_.emplace(command_id, std::make_pair(model, i));
    MenuItemView* item =
        menu->AppendMenuItem(command_id, model->GetLabelAt(i), type);
    if (type == MenuModel::kSubmenu)
      AppendItems(model->GetSubmenuModelAt(i), item);
  }
}

bool MenuModelAdapter::Find(int command_id,
                            MenuModel** model,
                            size_t* index) const {
  auto it = commands_.find(command_id);
  if (it == commands_.end())
    return false;
  *model = it->second.first;
  *index = it->second.second;
  return true;
}

bool MenuModelAdapter::IsCommandEnabled(int command_id) const {
  MenuModel* model;
  size_t index;
  // Find must come first, as model and index are unset when it fails; an unknown id counts as
  // disabled.
  return Find(command_id, &model, &index) && model->IsEnabledAt(index);
}

bool MenuModelAdapter::IsItemChecked(int command_id) const {
  MenuModel* model;
  size_t index;
  return Find(command_id, &model, &index) && model->IsItemCheckedAt(index);
}

bool MenuModelAdapter::IsCommandVisible(int command_id) const {
  MenuModel* model;
  size_t index;
  return Find(command_id, &model, &index) && model->IsVisibleAt(index);
}

void MenuModelAdapter::ExecuteCommand(int command_id) {
  // The base class forwards from the flags form to this one, so without the override below the two
  // would call each other endlessly.
  ExecuteCommand(command_id, 0);
}

void MenuModelAdapter::ExecuteCommand(int command_id, int event_flags) {
  MenuModel* model;
  size_t index;
  if (Find(command_id, &model, &index))
    model->ActivatedAt(index, event_flags);
}

bool MenuModelAdapter::GetAccelerator(int command_id,
                                      Accelerator* accelerator) const {
  MenuModel* model;
  size_t index;
  return Find(command_id, &model, &index) &&
         model->GetAcceleratorAt(index, accelerator);
}

void MenuModelAdapter::WillShowMenu(MenuItemView* menu) {
  model_->MenuWillShow();
}

void MenuModelAdapter::OnMenuClosed(MenuItemView* menu) {
  model_->MenuWillClose();
  if (on_menu_closed_)
    on_menu_closed_.Run();
}

}  // namespace engine
