// JsMenu: the native side of the script Menu class. It owns one
// ShellMenuModel and is that model's delegate and observer: every question
// about a command (checked, enabled, visible, its accelerator, whether to
// register it, its flag) and every command run goes to a method of the
// object's own script wrapper, which the script library defines; the
// showing and closing of a menu built from the model become events.
//
// Ownership: the object belongs to its wrapper (collecting the wrapper
// deletes it). It pins its wrapper while a menu built from its model is
// showing, while a popup's close callback is pending, and windows and trays
// that show its model hold the wrapper strongly. A submenu's object is kept
// alive by the script library, not by the parent's model. UI thread only.
#ifndef BROWSER_API_JS_MENU_H_
#define BROWSER_API_JS_MENU_H_

#include <cstdint>
#include <memory>
#include <string>

#include "browser/ui/shell_menu_model.h"
#include "engine/base/callback.h"
#include "engine/base/weak_ptr.h"
#include "engine/binding/binding_template_builder.h"
#include "engine/binding/binding_wrappable.h"
#include "engine/content/common/menu_source_type.h"
#include "v8.h"

namespace vornelle {

class JsWindow;
class ScriptArguments;

inline constexpr char kMenuModuleName[] = "vornelle_menu";

// Script-visible names the native side calls or emits.
namespace menu_script_names {
// clang-format off
inline constexpr char kShowingEvent[] = "menu-will-show";
inline constexpr char kClosingEvent[] = "menu-will-close";
// Methods of the wrapper, defined by the script library.
inline constexpr char kInit[] = "_init";
inline constexpr char kIsCommandChecked[] = "_isCommandChecked";
inline constexpr char kIsCommandEnabled[] = "_isCommandEnabled";
inline constexpr char kIsCommandVisible[] = "_isCommandVisible";
inline constexpr char kShouldRegisterAccelerator[] = "_shouldRegisterAccelerator";
inline constexpr char kWorksWhenHidden[] = "_worksWhenHidden";
inline constexpr char kGetAccelerator[] = "_getAcceleratorForCommand";
inline constexpr char kExecuteCommand[] = "_executeCommand";
inline constexpr char kMenuWillShow[] = "_menuWillShow";
// clang-format on
}  // namespace menu_script_names

class JsMenu : public engine::BindingWrappable,
               public ShellMenuModelDelegate,
               public ShellMenuModelObserver {
 public:
  static constexpr engine::BindingTypeInfo kBindingTypeInfo = {"Menu"};

  // The body of the native constructor: a new menu's wrapper, after its
  // init method ran; undefined when no wrapper could be made.
  static v8::Local<v8::Value> Create(v8::Isolate* isolate);
  // The menu of a script value, or null.
  static JsMenu* FromScriptValue(v8::Isolate* isolate,
                                 v8::Local<v8::Value> value);

  static v8::Local<v8::FunctionTemplate> GetClassTemplate(v8::Isolate* isolate);
  static engine::BindingTemplateBuilder CreateObjectTemplateBuilder(
      v8::Isolate* isolate);
  static const char* GetTypeName() { return kBindingTypeInfo.type_name; }

  JsMenu(const JsMenu&) = delete;
  JsMenu& operator=(const JsMenu&) = delete;
  ~JsMenu() override;

  ShellMenuModel* model() const { return model_.get(); }
  JsMenu* parent() const { return parent_; }
  bool is_pinned() const { return !pin_.IsEmpty(); }

  // Opens the menu in `window` at (x, y) of its content area (the pointer
  // when either is -1); `closed` runs when that popup ends, while this object
  // lives. Nothing, and `closed` never runs, when the window has no native
  // window any more.
  virtual void ShowPopup(JsWindow* window,
                         int32_t x,
                         int32_t y,
                         int32_t positioning_item,
                         engine::MenuSourceType source_type,
                         engine::OnceClosure closed) = 0;
  // Closes the popup in the window with `window_id`; -1 closes them all.
  virtual void ClosePopup(int32_t window_id) = 0;
  // The display text of the item's accelerator, empty for none.
  std::u16string GetAcceleratorTextAt(size_t index) const;

  // engine::BindingWrappable:
  const engine::BindingTypeInfo* GetTypeInfo() const override {
    return &kBindingTypeInfo;
  }

 protected:
  explicit JsMenu(v8::Isolate* isolate);

  v8::Isolate* isolate() const { return isolate_; }
  // A closure that runs `closed` and keeps the wrapper alive until it has
  // run or been dropped; without a wrapper one that does nothing.
  engine::OnceClosure KeepAliveUntilRun(engine::OnceClosure closed);

 private:
  // engine::BindingWrappable:
  engine::BindingTemplateBuilder GetObjectTemplateBuilder(
      v8::Isolate* isolate) override;

  // engine::ListMenuModel::Delegate:
  bool IsCommandIdChecked(int command_id) const override;
  bool IsCommandIdEnabled(int command_id) const override;
  bool IsCommandIdVisible(int command_id) const override;
  void ExecuteCommand(int command_id, int event_flags) override;
  void MenuWillShow(engine::ListMenuModel* source) override;
  // ShellMenuModelDelegate:
  bool GetAcceleratorForCommand(
      int command_id,
      bool use_default_accelerator,
      engine::Accelerator* accelerator) const override;
  bool ShouldRegisterAccelerator(int command_id) const override;
  bool GetCommandFlag(int command_id) const override;
  // ShellMenuModelObserver:
  void OnMenuShowing() override;
  void OnMenuClosing() override;

  // Calls the wrapper's method `name` with `command_id`; its truthiness,
  // false without a wrapper or when nothing could be called.
  bool AskScript(const char* name, int command_id) const;
  void EmitWithEvent(const char* name);

  // Script members (names in CreateObjectTemplateBuilder()).
  bool CheckIndex(ScriptArguments* arguments,
                  int32_t index,
                  bool for_insertion) const;
  void InsertItem(ScriptArguments* arguments,
                  int32_t index,
                  int32_t command_id,
                  std::u16string label);
  void InsertCheckItem(ScriptArguments* arguments,
                       int32_t index,
                       int32_t command_id,
                       std::u16string label);
  void InsertRadioItem(ScriptArguments* arguments,
                       int32_t index,
                       int32_t command_id,
                       std::u16string label,
                       int32_t group_id);
  void InsertSeparator(ScriptArguments* arguments, int32_t index);
  void InsertSubmenu(ScriptArguments* arguments,
                     int32_t index,
                     int32_t command_id,
                     std::u16string label,
                     v8::Local<v8::Value> submenu);
  void SetIcon(ScriptArguments* arguments,
               int32_t index,
               v8::Local<v8::Value> image);
  void SetText(ScriptArguments* arguments,
               int32_t index,
               std::u16string text,
               int which);
  v8::Local<v8::Value> ReadAt(ScriptArguments* arguments,
                              int32_t index,
                              int what);
  template <int What>
  v8::Local<v8::Value> Read(ScriptArguments* arguments, int32_t index) {
    return ReadAt(arguments, index, What);
  }
  template <int Which>
  void SetTextOf(ScriptArguments* arguments,
                 int32_t index,
                 std::u16string text) {
    SetText(arguments, index, std::move(text), Which);
  }
  void Clear();
  int32_t GetIndexOfCommandId(int32_t command_id) const;
  int32_t GetItemCount() const;
  void Popup(ScriptArguments* arguments);

  v8::Isolate* const isolate_;
  v8::Global<v8::Object> pin_;
  std::unique_ptr<ShellMenuModel> model_;
  JsMenu* parent_ = nullptr;
  engine::WeakPtrFactory<JsMenu> weak_factory_{this};
};

// Initialiser of the built-in module: createMenu() and the Menu class (whose
// prototype script's Menu class builds on).
void InitializeMenuModule(v8::Local<v8::Object> exports,
                          v8::Local<v8::Value> module,
                          v8::Local<v8::Context> context,
                          void* priv);

}  // namespace vornelle

#endif  // BROWSER_API_JS_MENU_H_
