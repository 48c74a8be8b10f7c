// The runtime's menu model: per-command texts, the accelerator questions and
// the show and close observers.
#include "browser/ui/shell_menu_model.h"

#include <algorithm>

namespace vornelle {

// Keeps texts per command id in sorted vectors, passes accelerator and flag questions on to a
// delegate, and tells observers when the menu shows and closes. Each question about an item first
// turns its index into a command id, so items with the same id share one answer. The delegate's
// base answers are all false, while a model without a delegate answers true to the register and
// flag questions.
bool ShellMenuModelDelegate::GetAcceleratorForCommand(
    int command_id,
    bool use_default_accelerator,
    engine::Accelerator* accelerator) const {
  return false;
}

bool ShellMenuModelDelegate::ShouldRegisterAccelerator(int command_id) const {
  return false;
}

bool ShellMenuModelDelegate::GetCommandFlag(int command_id) const {
  return false;
}

bool ShellMenuModelDelegate::GetAcceleratorForCommandId(
    int command_id,
    engine::Accelerator* accelerator) const {
  return GetAcceleratorForCommand(command_id, false, accelerator);
}

// The base takes the delegate for its own questions; the copy kept here has the runtime's type, so
// the accelerator and flag questions need no cast.
ShellMenuModel::ShellMenuModel(ShellMenuModelDelegate* delegate)
    : engine::ListMenuModel(delegate), delegate_(delegate) {}

// Observers that are still registered are dropped without a closing call.
ShellMenuModel::~ShellMenuModel() {
  weak_factory_.InvalidateWeakPtrs();
  observers_.Clear();
  delegate_ = nullptr;
}

// The binary search relies on the map being sorted by id. With entries for 2 and 5, setting id 3
// finds the place of 5 and inserts before it, while setting id 5 again replaces its text.
void ShellMenuModel::SetText(TextMap* map, size_t index, std::u16string text) {
  const int32_t command_id = GetCommandIdAt(index);
  auto it = std::lower_bound(
      map->begin(), map->end(), command_id,
      [](const auto& entry, int32_t id) { return entry.first < id; });
  // An insertion may move the vector's storage, so the iterator has to be taken from its result
  // before the text is stored through it.
  if (it == map->end() || it->first != command_id)
    it = map->insert(it, {command_id, std::u16string()});
  it->second = std::move(text);
}

// A command without an entry and one whose stored text is empty both read as empty, so a caller
// cannot tell them apart.
std::u16string ShellMenuModel::GetText(const TextMap& map, size_t index) const {
  const int32_t command_id = GetCommandIdAt(index);
  auto it = std::lower_bound(
      map.begin(), map.end(), command_id,
      [](const auto& entry, int32_t id) { return entry.first < id; });
  return it != map.end() && it->first == command_id ? it->second
                                                    : std::u16string();
}

void ShellMenuModel::SetFirstTextAt(size_t index, std::u16string text) {
  SetText(&first_texts_, index, std::move(text));
}

void ShellMenuModel::SetSecondTextAt(size_t index, std::u16string text) {
  SetText(&second_texts_, index, std::move(text));
}

void ShellMenuModel::SetThirdTextAt(size_t index, std::u16string text) {
  SetText(&third_texts_, index, std::move(text));
}

std::u16string ShellMenuModel::GetFirstTextAt(size_t index) const {
  return GetText(first_texts_, index);
}

std::u16string ShellMenuModel::GetThirdTextAt(size_t index) const {
  return GetText(third_texts_, index);
}

bool ShellMenuModel::GetAcceleratorAt(size_t index,
                                      bool use_default_accelerator,
                                      engine::Accelerator* accelerator) const {
  if (!delegate_)
    return false;
  return delegate_->GetAcceleratorForCommand(
      GetCommandIdAt(index), use_default_accelerator, accelerator);
}

bool ShellMenuModel::GetAcceleratorAt(size_t index,
                                      engine::Accelerator* accelerator) const {
  return GetAcceleratorAt(index, true, accelerator);
}

bool ShellMenuModel::ShouldRegisterAcceleratorAt(size_t index) const {
  if (!delegate_)
    return true;
  return delegate_->ShouldRegisterAccelerator(GetCommandIdAt(index));
}

bool ShellMenuModel::GetCommandFlagAt(size_t index) const {
  if (!delegate_)
    return true;
  return delegate_->GetCommandFlag(GetCommandIdAt(index));
}

void ShellMenuModel::AddObserver(ShellMenuModelObserver* observer) {
  observers_.AddObserver(observer);
}

void ShellMenuModel::RemoveObserver(ShellMenuModelObserver* observer) {
  observers_.RemoveObserver(observer);
}

void ShellMenuModel::MenuWillShow() {
  engine::ListMenuModel::MenuWillShow();
  for (ShellMenuModelObserver& observer : observers_)
    observer.OnMenuShowing();
}

void ShellMenuModel::MenuWillClose() {
  engine::ListMenuModel::MenuWillClose();
  for (ShellMenuModelObserver& observer : observers_)
    observer.OnMenuClosing();
}

}  // namespace vornelle
