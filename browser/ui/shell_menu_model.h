// ShellMenuModel: the runtime's menu model, the content of one menu as the
// engine's menu code shows it. It is the engine's list model with three more
// things: a delegate of the runtime's own that answers the accelerator
// questions per command, three texts kept per command id, and observers told
// when a menu built from the model opens and closes.
//
// Ownership: owned by its menu object (JsMenu), which is also its delegate and
// its observer. Neither the delegate nor the observers are owned. A submenu
// item refers to the submenu's model without owning it. The model checks no
// index: its callers keep indices below the item count (an insertion also
// takes the count itself). UI thread only.
#ifndef BROWSER_UI_SHELL_MENU_MODEL_H_
#define BROWSER_UI_SHELL_MENU_MODEL_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/observer_list.h"
#include "engine/base/weak_ptr.h"
#include "engine/views/accelerator.h"
#include "engine/views/list_menu_model.h"

namespace vornelle {

// Answers the engine list model's questions and the runtime's accelerator
// questions about one command.
class ShellMenuModelDelegate : public engine::ListMenuModel::Delegate {
 public:
  // Whether `command_id` has an accelerator; fills `accelerator` when it has.
  // `use_default_accelerator` is true for every runtime caller and false when
  // the engine asks through its own accelerator question.
  virtual bool GetAcceleratorForCommand(int command_id,
                                        bool use_default_accelerator,
                                        engine::Accelerator* accelerator) const;
  // Whether the window should register the command's accelerator.
  virtual bool ShouldRegisterAccelerator(int command_id) const;
  // A per-command flag that script decides (read back through the menu).
  virtual bool GetCommandFlag(int command_id) const;

  // engine::ListMenuModel::Delegate: forwards with the default flag false.
  bool GetAcceleratorForCommandId(
      int command_id,
      engine::Accelerator* accelerator) const override;

 protected:
  ~ShellMenuModelDelegate() override = default;
};

// Told when a menu built from the model is about to show and when it closes.
class ShellMenuModelObserver {
 public:
  virtual void OnMenuShowing() {}
  virtual void OnMenuClosing() {}

 protected:
  virtual ~ShellMenuModelObserver() = default;
};

class ShellMenuModel : public engine::ListMenuModel {
 public:
  explicit ShellMenuModel(ShellMenuModelDelegate* delegate);
  ShellMenuModel(const ShellMenuModel&) = delete;
  ShellMenuModel& operator=(const ShellMenuModel&) = delete;
  ~ShellMenuModel() override;

  ShellMenuModelDelegate* shell_delegate() const { return delegate_; }

  // The texts kept for the command id of the item at `index`. Items that
  // share a command id share them; clearing the items keeps them.
  void SetFirstTextAt(size_t index, std::u16string text);
  void SetSecondTextAt(size_t index, std::u16string text);
  void SetThirdTextAt(size_t index, std::u16string text);
  std::u16string GetFirstTextAt(size_t index) const;
  std::u16string GetThirdTextAt(size_t index) const;

  // The delegate's answers for the item's command id. Without a delegate:
  // no accelerator (left untouched), register true, flag true.
  bool GetAcceleratorAt(size_t index,
                        bool use_default_accelerator,
                        engine::Accelerator* accelerator) const;
  bool ShouldRegisterAcceleratorAt(size_t index) const override;
  bool GetCommandFlagAt(size_t index) const;

  void AddObserver(ShellMenuModelObserver* observer);
  void RemoveObserver(ShellMenuModelObserver* observer);

  // engine::MenuModel: the engine's own handling first, then the observers.
  void MenuWillShow() override;
  void MenuWillClose() override;
  // The engine's accelerator question on the model: the delegate's answer
  // with the default flag true, as every runtime caller asks it.
  bool GetAcceleratorAt(size_t index,
                        engine::Accelerator* accelerator) const override;

  engine::WeakPtr<ShellMenuModel> GetWeakPtr() {
    return weak_factory_.GetWeakPtr();
  }

  // The size of a text map, for tests of its one-entry-per-command rule.
  size_t text_entry_count_for_testing() const { return first_texts_.size(); }

 private:
  // Sorted by command id, one entry per command.
  using TextMap = std::vector<std::pair<int32_t, std::u16string>>;

  void SetText(TextMap* map, size_t index, std::u16string text);
  std::u16string GetText(const TextMap& map, size_t index) const;

  ShellMenuModelDelegate* delegate_;
  TextMap first_texts_;
  TextMap second_texts_;
  TextMap third_texts_;
  engine::ObserverList<ShellMenuModelObserver> observers_;
  engine::WeakPtrFactory<ShellMenuModel> weak_factory_{this};
};

}  // namespace vornelle

#endif  // BROWSER_UI_SHELL_MENU_MODEL_H_
