// The menus' test controls, on the desktop's input simulator and the views
// toolkit's test interface.
#include "browser/api/menu_test_controls.h"

#include <string>

#include "browser/api/js_window.h"
#include "browser/ui/menu_bar_button.h"
#include "browser/ui/shell_window_views.h"
#include "browser/ui/window_menu_bar.h"
#include "browser/ui/window_root_view.h"
#include "common/api/module_function.h"
#include "common/converters/generic_value_converters.h"
#include "common/script_arguments.h"
#include "engine/base/utf_string_conversions.h"
#include "engine/content/child/engine_test_control_switch.h"
#include "engine/os/os_input_simulator.h"
#include "engine/os/os_window_table.h"
#include "engine/views/accelerator.h"
#include "engine/views/focus_manager.h"
#include "engine/views/menu_delegate.h"
#include "engine/views/menu_item_view.h"
#include "engine/views/menu_runner.h"
#include "engine/views/views_test_api.h"
#include "engine/views/widget.h"

namespace vornelle {

namespace {

// The integer arguments of a call, or false after throwing.
bool ReadInts(ScriptArguments* arguments, std::initializer_list<int*> outs) {
  // Arguments are matched to `outs` by position, and extra ones are ignored.
  std::vector<v8::Local<v8::Value>> values = arguments->GetRemaining();
  size_t index = 0;
  for (int* out : outs) {
    // A missing argument fails like one of the wrong type; 1.5 and "1" are both refused. Outputs
    // before the failing index are already written by then, so callers must not use them after
    // false.
    if (index >= values.size() || !values[index]->IsInt32()) {
      arguments->ThrowTypeErrorWithMessage("The argument at index " +
                                           std::to_string(index) +
                                           " must be an integer");
      return false;
    }
    *out = values[index++].As<v8::Int32>()->Value();
  }
  return true;
}

v8::Local<v8::Value> ToScript(v8::Isolate* isolate,
                              const engine::GenericValue& value) {
  // A failed conversion is reported as null, so script cannot tell it from "no menu" or "no menu
  // bar".
  v8::Local<v8::Value> result;
  if (!ValueViewToScriptValue(isolate, engine::ValueView(value))
           .ToLocal(&result)) {
    return v8::Null(isolate);
  }
  return result;
}

// The menu bar of the window with `id`, or null.
WindowMenuBar* MenuBarOf(int id) {
  JsWindow* window = JsWindow::FromId(id);
  // Covers an unknown id, a script window without its native window, and a native window without a
  // root view.
  if (!window || !window->window() || !window->window()->root_view())
    return nullptr;
  return window->window()->root_view()->menu_bar();
}

engine::GenericValue::List DescribeItems(engine::MenuItemView* menu) {
  // May be null. The entries then lack "enabled", "checked" and "accelerator", as separators do.
  engine::MenuDelegate* delegate = menu->GetDelegate();
  engine::GenericValue::List items;
  for (const auto& item : menu->items()) {
    engine::GenericValue::Dict entry;
    entry.Set("commandId", item->GetCommand());
    entry.Set("label", engine::UTF16ToUTF8(item->title()));
    entry.Set("type", static_cast<int>(item->GetType()));
    if (delegate && item->GetType() != engine::MenuModel::kSeparator) {
      entry.Set("enabled", delegate->IsCommandEnabled(item->GetCommand()));
      entry.Set("checked", delegate->IsItemChecked(item->GetCommand()));
      // Filled in by GetAccelerator() and read only when that returns true; otherwise the entry
      // holds an empty string.
      engine::Accelerator accelerator;
      entry.Set("accelerator",
                delegate->GetAccelerator(item->GetCommand(), &accelerator)
                    ? accelerator.GetShortcutText()
                    : std::string());
    }
    // Submenus are described by recursion, so "submenu" has the same shape as the top-level list
    // and is absent from items without one.
    if (item->HasSubmenu())
      entry.Set("submenu", DescribeItems(item.get()));
    items.Append(std::move(entry));
  }
  return items;
}

// The newest running menu: its items, how it was asked for.
v8::Local<v8::Value> ActiveMenu(v8::Isolate* isolate, ScriptArguments*) {
  engine::MenuRunner* runner = engine::ViewsTestApi::GetActiveMenu();
  if (!runner || !runner->menu())
    return v8::Null(isolate);
  // Describes how the menu was last run. A run that carries a button counts as opened from the
  // menu bar.
  const engine::MenuRunner::RunRecord& run = runner->last_run();
  engine::GenericValue::Dict result;
  result.Set("sourceType", static_cast<int>(run.source_type));
  result.Set("x", run.anchor.x());
  result.Set("y", run.anchor.y());
  result.Set("fromMenuBar", run.button != nullptr);
  result.Set("items", DescribeItems(runner->menu()));
  return ToScript(isolate, engine::GenericValue(std::move(result)));
}

// The menu bar of a window: null without one.
v8::Local<v8::Value> MenuBar(v8::Isolate* isolate, ScriptArguments* arguments) {
  int id = 0;
  // ReadInts() has already thrown, so the undefined returned here is not what script gets to see.
  if (!ReadInts(arguments, {&id}))
    return v8::Undefined(isolate);
  WindowMenuBar* bar = MenuBarOf(id);
  if (!bar)
    return v8::Null(isolate);
  // Not checked again: MenuBarOf() returned a bar, so the window, its native window and its root
  // view were all found.
  JsWindow* window = JsWindow::FromId(id);
  WindowRootView* root = window->window()->root_view();
  engine::FocusManager* focus = bar->GetFocusManager();
  engine::GenericValue::Dict result;
  result.Set("shown", root->IsMenuBarVisible());
  result.Set("height", root->GetMenuBarHeight());
  result.Set("paneFocus", bar->pane_has_focus());
  result.Set("menuOpen", bar->active_menu() != nullptr);
  engine::GenericValue::List buttons;
  // No count is asked for; the first index without a button ends the list.
  for (size_t i = 0;; ++i) {
    MenuBarButton* button = bar->GetButton(i);
    if (!button)
      break;
    engine::GenericValue::Dict entry;
    entry.Set("label", engine::UTF16ToUTF8(button->GetText()));
    // A mnemonic of 0 means none and becomes an empty string instead of a string holding a NUL
    // character.
    entry.Set("mnemonic",
              engine::UTF16ToUTF8(button->mnemonic()
                                      ? std::u16string(1, button->mnemonic())
                                      : std::u16string()));
    entry.Set("underlined", button->mnemonic_visible());
    // The focus manager may be null, in which case no button is reported as focused.
    entry.Set("focused", focus && focus->GetFocusedView() == button);
    entry.Set("pressed", button->IsMenuShowing());
    const engine::Rect bounds = bar->GetScreenBoundsOf(button);
    // x and y are the button's centre in screen coordinates, rounded down by integer division: a
    // left edge of 10 and a width of 25 give 10 + 12 = 22.
    entry.Set("x", bounds.x() + bounds.width() / 2);
    entry.Set("y", bounds.y() + bounds.height() / 2);
    buttons.Append(std::move(entry));
  }
  result.Set("buttons", std::move(buttons));
  return ToScript(isolate, engine::GenericValue(std::move(result)));
}

bool SendKey(ScriptArguments* arguments, bool up) {
  int key = 0;
  engine::OsWindowTable* table = engine::OsWindowTable::Get();
  // The argument is read first, so a bad key throws even without a window table. A missing table
  // just gives false.
  if (!ReadInts(arguments, {&key}) || !table)
    return false;
  engine::OsInputSimulator input(table);
  return up ? input.KeyUp(key) : input.KeyDown(key);
}

}  // namespace

void InitializeMenuTestControlsModule(v8::Local<v8::Object> exports,
                                      v8::Local<v8::Value> module,
                                      v8::Local<v8::Context> context,
                                      void* priv) {
  // The check comes before anything is set, so without permission `exports` gets none of these
  // functions.
  if (!engine::EngineTestControlAllowed())
    return;
  // keyDown(virtualKey), keyUp(virtualKey): to the focus window.
  SetModuleFunction(
      context, exports, "keyDown",
      [](ScriptArguments* arguments) { return SendKey(arguments, false); });
  SetModuleFunction(context, exports, "keyUp", [](ScriptArguments* arguments) {
    return SendKey(arguments, true);
  });
  // chooseMenuItem(commandId, eventFlags): in the newest running menu.
  SetModuleFunction(
      context, exports, "chooseMenuItem", [](ScriptArguments* arguments) {
        int command_id = 0, flags = 0;
        // The && keeps the menu untouched when an argument is bad: the zeros set above never reach
        // ChooseMenuItem() as a command.
        return ReadInts(arguments, {&command_id, &flags}) &&
               engine::ViewsTestApi::ChooseMenuItem(command_id, flags);
      });
  SetModuleFunction(context, exports, "cancelMenus", [](ScriptArguments*) {
    engine::ViewsTestApi::CancelAllMenus();
  });
  SetModuleFunction(context, exports, "activeMenu", &ActiveMenu);
  SetModuleFunction(context, exports, "menuBar", &MenuBar);
  // pressMenuBarButton(windowId, index, eventFlags): a click on it.
  SetModuleFunction(
      context, exports, "pressMenuBarButton", [](ScriptArguments* arguments) {
        int id = 0, index = 0, flags = 0;
        // Returns with the TypeError already thrown. The false results further down are plain
        // answers: no menu bar or no such button.
        if (!ReadInts(arguments, {&id, &index, &flags}))
          return false;
        WindowMenuBar* bar = MenuBarOf(id);
        // A negative index is turned away before GetButton() sees it, and one past the end gives
        // null there. Both make the function return false without a click.
        MenuBarButton* button =
            bar && index >= 0 ? bar->GetButton(index) : nullptr;
        return button && engine::ViewsTestApi::PressButton(button, flags);
      });
  // movePointerOutsideMenu(x, y): screen pixels, with a menu open.
  SetModuleFunction(context, exports, "movePointerOutsideMenu",
                    [](ScriptArguments* arguments) {
                      int x = 0, y = 0;
                      // The point is built only after both coordinates were read, so a call with
                      // one argument throws and moves nothing.
                      return ReadInts(arguments, {&x, &y}) &&
                             engine::ViewsTestApi::MovePointerOutsideActiveMenu(
                                 engine::Point(x, y));
                    });
}

}  // namespace vornelle
