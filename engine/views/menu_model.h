// MenuModel: the content of one menu as menu code reads it, item by index.
// Implementations own their items; submenu models are not owned by the
// adapter or runner that shows them. UI thread.
#ifndef ENGINE_VIEWS_MENU_MODEL_H_
#define ENGINE_VIEWS_MENU_MODEL_H_

#include <cstddef>
#include <string>

namespace engine {

class Accelerator;
class EngineImage;

class MenuModel {
 public:
  // Item kinds. The numbers are fixed (the runtime compares against them).
  enum ItemType : int {
    kCommand = 0,
    kCheck = 1,
    kRadio = 2,
    kSeparator = 3,
    kButtonItem = 4,
    kSubmenu = 5,
  };

  virtual ~MenuModel() = default;

  virtual size_t GetItemCount() const = 0;
  virtual ItemType GetTypeAt(size_t index) const = 0;
  virtual int GetCommandIdAt(size_t index) const = 0;
  virtual std::u16string GetLabelAt(size_t index) const = 0;
  virtual bool IsItemCheckedAt(size_t index) const = 0;
  // The radio group, -1 for none.
  virtual int GetGroupIdAt(size_t index) const = 0;
  virtual const EngineImage* GetIconAt(size_t index) const = 0;
  virtual bool IsEnabledAt(size_t index) const = 0;
  virtual bool IsVisibleAt(size_t index) const = 0;
  // Null unless the item is a submenu.
  virtual MenuModel* GetSubmenuModelAt(size_t index) const = 0;
  // Whether the item has a shortcut; fills |accelerator| when it has.
  virtual bool GetAcceleratorAt(size_t index,
                                Accelerator* accelerator) const = 0;
  // Whether a window registers the item's shortcut with its focus manager (a
  // menu may show a shortcut that it does not register).
  virtual bool ShouldRegisterAcceleratorAt(size_t index) const { return true; }
  // The user chose the item; |event_flags| are the modifier and mouse button
  // flags of the choosing event.
  virtual void ActivatedAt(size_t index, int event_flags) = 0;
  virtual void MenuWillShow() {}
  virtual void MenuWillClose() {}

  // The index of the item with |command_id| in this model (not its
  // submenus), or false.
  bool GetIndexOfCommandId(int command_id, size_t* index) const;
};

}  // namespace engine

#endif  // ENGINE_VIEWS_MENU_MODEL_H_
