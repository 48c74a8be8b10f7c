// MenuModelAdapter: shows a MenuModel through the menu code: builds the menu
// items from the model (submenus included, hidden items left out) and answers
// the menu's questions from it, running a chosen item with the model's
// ActivatedAt.
//
// Ownership: the model (and its submenu models) are not owned and outlive the
// adapter; the adapter outlives the menu it built. UI thread.
#ifndef ENGINE_VIEWS_MENU_MODEL_ADAPTER_H_
#define ENGINE_VIEWS_MENU_MODEL_ADAPTER_H_

#include <map>
#include <memory>
#include <utility>

#include "engine/base/callback.h"
#include "engine/views/menu_delegate.h"

namespace engine {

class MenuModel;

class MenuModelAdapter : public MenuDelegate {
 public:
  // |on_menu_closed| runs after the model heard that the menu closed.
  explicit MenuModelAdapter(MenuModel* model,
                            RepeatingClosure on_menu_closed = {});
  MenuModelAdapter(const MenuModelAdapter&) = delete;
  MenuModelAdapter& operator=(const MenuModelAdapter&) = delete;
  ~MenuModelAdapter() override;

  // Fills |menu| (a root item, empty) from the model.
  void BuildMenu(MenuItemView* menu);
  // A root item with this adapter as its delegate, filled from the model.
  std::unique_ptr<MenuItemView> CreateMenu();

  MenuModel* menu_model() const { return model_; }

  // MenuDelegate.
  bool IsCommandEnabled(int command_id) const override;
  bool IsItemChecked(int command_id) const override;
  bool IsCommandVisible(int command_id) const override;
  void ExecuteCommand(int command_id) override;
  void ExecuteCommand(int command_id, int event_flags) override;
  bool GetAccelerator(int command_id, Accelerator* accelerator) const override;
  void WillShowMenu(MenuItemView* menu) override;
  void OnMenuClosed(MenuItemView* menu) override;

 private:
  void AppendItems(MenuModel* model, MenuItemView* menu);
  // The model and index that hold |command_id|, or false.
  bool Find(int command_id, MenuModel** model, size_t* index) const;

  MenuModel* const model_;
  RepeatingClosure on_menu_closed_;
  std::map<int, std::pair<MenuModel*, size_t>> commands_;
};

}  // namespace engine

#endif  // ENGINE_VIEWS_MENU_MODEL_ADAPTER_H_
