// The list menu model's items and its delegate's answers.
#include "engine/views/list_menu_model.h"

#include <utility>

#include "engine/views/accelerator.h"

namespace engine {

// Keeps menu items in a vector and answers queries by index, combining the stored fields with a
// delegate's per-command answers. The add calls go through the insert calls, which build an item
// and hand it to InsertItem; the getters look items up through ItemAt and give a neutral answer
// when it returns null. Checked state is not stored: the delegate is asked each time. A chosen
// item goes back to the delegate by command id. The base class lookup here skips separators,
// reports the first match, and leaves the output index untouched when there is none.
bool MenuModel::GetIndexOfCommandId(int command_id, size_t* index) const {
  for (size_t i = 0; i < GetItemCount(); ++i) {
    if (GetTypeAt(i) != kSeparator && GetCommandIdAt(i) == command_id) {
      *index = i;
      return true;
    }
  }
  return false;
}

ListMenuModel::ListMenuModel(Delegate* delegate) : delegate_(delegate) {}

ListMenuModel::~ListMenuModel() = default;

void ListMenuModel::InsertItem(size_t index, Item item) {
  // With 3 items, index 7 becomes 3 and the item goes last; without the clamp the iterator would
  // lie beyond the vector's end.
  if (index > items_.size())
    index = items_.size();
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(index),
                std::move(item));
}

const ListMenuModel::Item* ListMenuModel::ItemAt(size_t index) const {
  // The pointer refers to the vector's own storage, so it must not be kept across an insert, a
  // removal or a clear.
  return index < items_.size() ? &items_[index] : nullptr;
}

void ListMenuModel::AddItem(int command_id, std::u16string label) {
  // The current size as the index makes the insert an append.
  InsertItemAt(items_.size(), command_id, std::move(label));
}

void ListMenuModel::AddCheckItem(int command_id, std::u16string label) {
  InsertCheckItemAt(items_.size(), command_id, std::move(label));
}

void ListMenuModel::AddRadioItem(int command_id,
                                 std::u16string label,
                                 int group_id) {
  InsertRadioItemAt(items_.size(), command_id, std::move(label), group_id);
}

void ListMenuModel::AddSeparator() {
  InsertSeparatorAt(items_.size());
}

void ListMenuModel::InsertCheckItemAt(size_t index,
                                      int command_id,
                                      std::u16string label) {
  Item item;
  item.type = kCheck;
  item.command_id = command_id;
  item.label = std::move(label);
  InsertItem(index, std::move(item));
}

void ListMenuModel::InsertRadioItemAt(size_t index,
                                      int command_id,
                                      std::u16string label,
                                      int group_id) {
  Item item;
  item.type = kRadio;
  item.command_id = command_id;
  item.label = std::move(label);
  item.group_id = group_id;
  InsertItem(index, std::move(item));
}

void ListMenuModel::InsertSeparatorAt(size_t index) {
  Item item;
  item.type = kSeparator;
  // Lookups by id test the type first, so a search for -1 does not land on a separator.
  item.command_id = -1;
  InsertItem(index, std::move(item));
}

void ListMenuModel::AddSubMenu(int command_id,
                               std::u16string label,
                               MenuModel* submenu) {
  InsertSubMenuAt(items_.size(), command_id, std::move(label), submenu);
}

void ListMenuModel::InsertItemAt(size_t index,
                                 int command_id,
                                 std::u16string label) {
  // The type stays at the Item default, kCommand.
  Item item;
  item.command_id = command_id;
  item.label = std::move(label);
  InsertItem(index, std::move(item));
}

void ListMenuModel::InsertSubMenuAt(size_t index,
                                    int command_id,
                                    std::u16string label,
                                    MenuModel* submenu) {
  Item item;
  item.type = kSubmenu;
  item.command_id = command_id;
  item.label = std::move(label);
  item.submenu = submenu;
  InsertItem(index, std::move(item));
}

bool ListMenuModel::RemoveItemAt(size_t index) {
  if (index >= items_.size())
    return false;
  // Later items move down by one: after index 1 of 4 is removed, the old index 2 answers at 1.
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
  return true;
}

void ListMenuModel::Clear() {
  items_.clear();
}

bool ListMenuModel::SetLabel(size_t index, std::u16string label) {
  if (index >= items_.size())
    return false;
  items_[index].label = std::move(label);
  return true;
}

bool ListMenuModel::SetIcon(size_t index, EngineImage icon) {
  if (index >= items_.size())
    return false;
  // An empty image leaves the item without one.
  if (icon.IsEmpty())
    items_[index].icon.reset();
  else
    items_[index].icon = std::move(icon);
  return true;
}

bool ListMenuModel::SetEnabledAt(size_t index, bool enabled) {
  if (index >= items_.size())
    return false;
  // True cannot override the delegate: IsEnabledAt still asks it once this flag allows the item.
  items_[index].enabled = enabled;
  return true;
}

bool ListMenuModel::SetVisibleAt(size_t index, bool visible) {
  if (index >= items_.size())
    return false;
  items_[index].visible = visible;
  return true;
}

size_t ListMenuModel::GetItemCount() const {
  return items_.size();
}

MenuModel::ItemType ListMenuModel::GetTypeAt(size_t index) const {
  const Item* item = ItemAt(index);
  // Answering kSeparator for a missing item makes callers that skip separators pass over it too.
  return item ? item->type : kSeparator;
}

int ListMenuModel::GetCommandIdAt(size_t index) const {
  const Item* item = ItemAt(index);
  return item ? item->command_id : -1;
}

std::u16string ListMenuModel::GetLabelAt(size_t index) const {
  const Item* item = ItemAt(index);
  return item ? item->label : std::u16string();
}

bool ListMenuModel::IsItemCheckedAt(size_t index) const {
  const Item* item = ItemAt(index);
  // Other kinds are never checked, whatever the delegate would say about their command.
  if (!item || (item->type != kCheck && item->type != kRadio))
    return false;
  return delegate_ && delegate_->IsCommandIdChecked(item->command_id);
}

int ListMenuModel::GetGroupIdAt(size_t index) const {
  const Item* item = ItemAt(index);
  return item ? item->group_id : -1;
}

const EngineImage* ListMenuModel::GetIconAt(size_t index) const {
  const Item* item = ItemAt(index);
  // The result points into the stored item, so changing the list or this item's icon can
  // invalidate it.
  return item && item->icon ? &*item->icon : nullptr;
}

bool ListMenuModel::IsEnabledAt(size_t index) const {
  const Item* item = ItemAt(index);
  if (!item || item->type == kSeparator || !item->enabled)
    return false;
  // With no delegate the item's own flag decides, whereas IsItemCheckedAt answers false in that
  // case.
  return !delegate_ || delegate_->IsCommandIdEnabled(item->command_id);
}

bool ListMenuModel::IsVisibleAt(size_t index) const {
  const Item* item = ItemAt(index);
  if (!item || !item->visible)
    return false;
  // A separator has no command to ask about, so its own flag is enough.
  if (item->type == kSeparator)
    return true;
  return !delegate_ || delegate_->IsCommandIdVisible(item->command_id);
}

MenuModel* ListMenuModel::GetSubmenuModelAt(size_t index) const {
  const Item* item = ItemAt(index);
  return item ? item->submenu : nullptr;
}

bool ListMenuModel::GetAcceleratorAt(size_t index,
                                     Accelerator* accelerator) const {
  const Item* item = ItemAt(index);
  // On this path the accelerator is left unwritten, so callers must test the result before reading
  // it.
  if (!item || item->type == kSeparator || !delegate_)
    return false;
  return delegate_->GetAcceleratorForCommandId(item->command_id, accelerator);
}

void ListMenuModel::ActivatedAt(size_t index, int event_flags) {
  const Item* item = ItemAt(index);
  if (!item || !delegate_ || item->type == kSeparator)
    return;
  // The item pointer is not used after this call, so a delegate that changes the list while
  // running the command leaves nothing dangling here.
  delegate_->ExecuteCommand(item->command_id, event_flags);
}

void ListMenuModel::MenuWillShow() {
  if (delegate_)
    delegate_->MenuWillShow(this);
}

void ListMenuModel::MenuWillClose() {
  if (delegate_)
    delegate_->MenuClosed(this);
}

}  // namespace engine
