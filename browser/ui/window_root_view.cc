// The window's root view and its menu accelerators.
#include "browser/ui/window_root_view.h"

#include <memory>
#include <tuple>

#include "browser/ui/shell_window.h"
#include "engine/views/fill_layout.h"
#include "engine/views/focus_manager.h"
#include "engine/views/widget.h"

namespace vornelle {

bool AcceleratorOrder::operator()(const engine::Accelerator& a,
                                  const engine::Accelerator& b) const {
  const int mask = engine::Accelerator::kModifierMask;
  return std::make_tuple(a.key_code(), a.key_state(), a.modifiers() & mask) <
         std::make_tuple(b.key_code(), b.key_state(), b.modifiers() & mask);
}

void BuildAcceleratorTable(AcceleratorTable* table, engine::MenuModel* model) {
  if (!model)
    return;
  for (size_t i = 0; i < model->GetItemCount(); ++i) {
    if (model->GetTypeAt(i) == engine::MenuModel::kSubmenu) {
      BuildAcceleratorTable(table, model->GetSubmenuModelAt(i));
      continue;
    }
    engine::Accelerator accelerator;
    if (model->GetAcceleratorAt(i, &accelerator))
      (*table)[accelerator] = MenuItemEntry{i, model};
  }
}

bool TriggerAcceleratorFromTable(const AcceleratorTable& table,
                                 const engine::Accelerator& accelerator) {
  auto it = table.find(accelerator);
  if (it == table.end())
    return false;
  const MenuItemEntry& entry = it->second;
  // The menu may have shrunk since the table was built.
  if (entry.index >= entry.model->GetItemCount() ||
      !entry.model->IsEnabledAt(entry.index)) {
    return false;
  }
  entry.model->ActivatedAt(entry.index, accelerator.modifiers() &
                                            engine::Accelerator::kModifierMask);
  return true;
}

WindowRootView::WindowRootView(ShellWindow* window) : window_(window) {
  SetLayoutManager(std::make_unique<engine::FillLayout>());
  main_view_ = AddChildView(std::make_unique<engine::View>());
  main_view_->SetLayoutManager(std::make_unique<engine::FillLayout>());
}

WindowRootView::~WindowRootView() {
  UnregisterAll();
}

const char* WindowRootView::GetClassName() const {
  return "WindowRootView";
}

void WindowRootView::DetachWindow() {
  UnregisterAll();
  window_ = nullptr;
}

void WindowRootView::UnregisterAll() {
  accelerator_table_.clear();
  engine::Widget* widget = window_ ? window_->widget() : nullptr;
  if (widget && widget->GetFocusManager())
    widget->GetFocusManager()->UnregisterAccelerators(this);
}

void WindowRootView::SetMenu(engine::MenuModel* model) {
  if (!model) {
    UnregisterAll();
    return;
  }
  RegisterAccelerators(model);
}

void WindowRootView::RegisterAccelerators(engine::MenuModel* model) {
  if (!model)
    return;
  UnregisterAll();
  BuildAcceleratorTable(&accelerator_table_, model);
  engine::Widget* widget = window_ ? window_->widget() : nullptr;
  if (!widget || !widget->GetFocusManager())
    return;
  for (const auto& [accelerator, entry] : accelerator_table_) {
    widget->GetFocusManager()->RegisterAccelerator(
        accelerator, engine::FocusManager::AcceleratorPriority::kNormal, this);
  }
}

engine::Size WindowRootView::GetMinimumSize() const {
  return window_ ? window_->GetMinimumSize() : engine::Size();
}

engine::Size WindowRootView::GetMaximumSize() const {
  return window_ ? window_->GetMaximumSize() : engine::Size();
}

bool WindowRootView::AcceleratorPressed(
    const engine::Accelerator& accelerator) {
  return TriggerAcceleratorFromTable(accelerator_table_, accelerator);
}

bool WindowRootView::CanHandleAccelerators() const {
  return window_ != nullptr;
}

}  // namespace vornelle
