// ListMenuModel: a menu model kept as a list of items, with a delegate that
// answers per command (checked, enabled, visible, shortcut) and runs the
// chosen command. The runtime's menu model derives from it.
//
// Ownership: the model owns its items; submenu models and the delegate are
// not owned and must outlive the model's use of them. UI thread.
#ifndef ENGINE_VIEWS_LIST_MENU_MODEL_H_
#define ENGINE_VIEWS_LIST_MENU_MODEL_H_

#include <optional>
#include <string>
#include <vector>

#include "engine/image/engine_image.h"
#include "engine/views/menu_model.h"

namespace engine {

class ListMenuModel : public MenuModel {
 public:
  class Delegate {
   public:
    virtual bool IsCommandIdChecked(int command_id) const { return false; }
    virtual bool IsCommandIdEnabled(int command_id) const { return true; }
    virtual bool IsCommandIdVisible(int command_id) const { return true; }
    virtual void ExecuteCommand(int command_id, int event_flags) = 0;
    virtual void MenuWillShow(ListMenuModel* source) {}
    virtual void MenuClosed(ListMenuModel* source) {}
    virtual bool GetAcceleratorForCommandId(int command_id,
                                            Accelerator* accelerator) const {
      return false;
    }

   protected:
    virtual ~Delegate() = default;
  };

  explicit ListMenuModel(Delegate* delegate);
  ListMenuModel(const ListMenuModel&) = delete;
  ListMenuModel& operator=(const ListMenuModel&) = delete;
  ~ListMenuModel() override;

  Delegate* delegate() const { return delegate_; }
  void set_delegate(Delegate* delegate) { delegate_ = delegate; }

  void AddItem(int command_id, std::u16string label);
  void AddCheckItem(int command_id, std::u16string label);
  void AddRadioItem(int command_id, std::u16string label, int group_id);
  void AddSeparator();
  void AddSubMenu(int command_id, std::u16string label, MenuModel* submenu);
  // Index past the end appends.
  void InsertItemAt(size_t index, int command_id, std::u16string label);
  void InsertCheckItemAt(size_t index, int command_id, std::u16string label);
  void InsertRadioItemAt(size_t index,
                         int command_id,
                         std::u16string label,
                         int group_id);
  void InsertSeparatorAt(size_t index);
  void InsertSubMenuAt(size_t index,
                       int command_id,
                       std::u16string label,
                       MenuModel* submenu);
  // Out-of-range indices do nothing and return false.
  bool RemoveItemAt(size_t index);
  void Clear();
  bool SetLabel(size_t index, std::u16string label);
  // An empty image removes the item's icon.
  bool SetIcon(size_t index, EngineImage icon);
  // The item's own flags; the delegate's answers count too.
  bool SetEnabledAt(size_t index, bool enabled);
  bool SetVisibleAt(size_t index, bool visible);

  // MenuModel. Out-of-range indices answer as an empty separator would.
  size_t GetItemCount() const override;
  ItemType GetTypeAt(size_t index) const override;
  int GetCommandIdAt(size_t index) const override;
  std::u16string GetLabelAt(size_t index) const override;
  bool IsItemCheckedAt(size_t index) const override;
  int GetGroupIdAt(size_t index) const override;
  const EngineImage* GetIconAt(size_t index) const override;
  bool IsEnabledAt(size_t index) const override;
  bool IsVisibleAt(size_t index) const override;
  MenuModel* GetSubmenuModelAt(size_t index) const override;
  bool GetAcceleratorAt(size_t index, Accelerator* accelerator) const override;
  void ActivatedAt(size_t index, int event_flags) override;
  void MenuWillShow() override;
  void MenuWillClose() override;

 private:
  struct Item {
    ItemType type = kCommand;
    int command_id = 0;
    std::u16string label;
    std::optional<EngineImage> icon;
    int group_id = -1;
    MenuModel* submenu = nullptr;
    bool enabled = true;
    bool visible = true;
  };

  void InsertItem(size_t index, Item item);
  const Item* ItemAt(size_t index) const;

  Delegate* delegate_;
  std::vector<Item> items_;
};

}  // namespace engine

#endif  // ENGINE_VIEWS_LIST_MENU_MODEL_H_
