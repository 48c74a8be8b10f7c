// WindowRootView: the root of a views window's client area. It holds the
// main view (where the window's content goes) and makes the keyboard
// accelerators of the window's menu work: it collects them from the menu
// model into an AcceleratorTable, registers them with the window's focus
// manager and activates the matching item when one is pressed.
#ifndef BROWSER_UI_WINDOW_ROOT_VIEW_H_
#define BROWSER_UI_WINDOW_ROOT_VIEW_H_

#include <map>

#include "engine/views/accelerator.h"
#include "engine/views/menu_model.h"
#include "engine/views/view.h"

namespace vornelle {

class ShellWindow;

// Orders accelerators by key code, then key state, then the modifier flags
// an accelerator keeps; accelerators equal in these three are one entry.
struct AcceleratorOrder {
  bool operator()(const engine::Accelerator& a,
                  const engine::Accelerator& b) const;
};

// Where an accelerator leads: an item of a (sub)menu model. The model is
// not owned; the window's menu outlives the table (SetMenu rebuilds it).
struct MenuItemEntry {
  size_t index = 0;
  engine::MenuModel* model = nullptr;
};

using AcceleratorTable =
    std::map<engine::Accelerator, MenuItemEntry, AcceleratorOrder>;

// Adds every item of `model` and its submenus that has an accelerator, in
// depth-first order; a later item with an equal accelerator replaces an
// earlier one. Submenu items themselves get no entry.
void BuildAcceleratorTable(AcceleratorTable* table, engine::MenuModel* model);

// Activates the item of `accelerator` when it is listed and enabled, with
// the accelerator's modifiers as event flags; answers whether it did.
bool TriggerAcceleratorFromTable(const AcceleratorTable& table,
                                 const engine::Accelerator& accelerator);

// Owned by its window's view tree (the widget's contents). The window
// detaches itself before it goes (the tree may outlive it by the widget's
// destruction). UI thread.
class WindowRootView : public engine::View {
 public:
  explicit WindowRootView(ShellWindow* window);
  ~WindowRootView() override;

  // The window is going: the view stops asking it anything.
  void DetachWindow();

  // The view the window's content goes into.
  engine::View* main_view() const { return main_view_; }

  // Registers the menu's accelerators (replacing those of the previous
  // menu); null removes them.
  void SetMenu(engine::MenuModel* model);
  void RegisterAccelerators(engine::MenuModel* model);
  const AcceleratorTable& accelerator_table() const {
    return accelerator_table_;
  }

  // engine::View:
  const char* GetClassName() const override;
  engine::Size GetMinimumSize() const override;
  engine::Size GetMaximumSize() const override;

  // engine::View (its accelerator target):
  bool AcceleratorPressed(const engine::Accelerator& accelerator) override;
  bool CanHandleAccelerators() const override;

 private:
  void UnregisterAll();

  ShellWindow* window_;
  engine::View* main_view_ = nullptr;
  AcceleratorTable accelerator_table_;
};

}  // namespace vornelle

#endif  // BROWSER_UI_WINDOW_ROOT_VIEW_H_
