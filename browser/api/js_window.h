// JsWindow: the script-facing top-level window of the main process (script
// class Window). It owns one native window (ShellWindowViews), observes it
// and turns what it reports into the window's events, keeps the process-wide
// register of live windows by id, and keeps the parent and child relations
// script sets.
//
// Ownership: the object belongs to its wrapper, which the object holds
// strongly from construction until the window closes or is destroyed, so an
// open window is never collected whatever script keeps. A closed or destroyed
// window's object deletes itself (its wrapper then reads as destroyed); the
// native window is deleted in a later task, since it may be reporting to its
// observers when that happens.
//
// Threading: UI thread only; posted tasks are bound to weak pointers.
#ifndef BROWSER_API_JS_WINDOW_H_
#define BROWSER_API_JS_WINDOW_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

#include "browser/ui/shell_window_observer.h"
#include "common/shared_script_function.h"
#include "engine/base/values.h"
#include "engine/base/weak_ptr.h"
#include "engine/binding/binding_template_builder.h"
#include "engine/binding/binding_wrappable.h"
#include "v8.h"

namespace vornelle {

class ScriptArguments;
class ShellWindow;
class ShellWindowViews;

inline constexpr char kWindowModuleName[] = "vornelle_window";

// Script-visible names of the window's events (the event object first,
// then the arguments listed).
namespace window_events {
// clang-format off
// Preventable: preventing keeps the window open.
inline constexpr char kClose[] = "close";
inline constexpr char kClosed[] = "closed";
inline constexpr char kBlur[] = "blur";
inline constexpr char kFocus[] = "focus";
inline constexpr char kShow[] = "show";
inline constexpr char kHide[] = "hide";
inline constexpr char kMaximize[] = "maximize";
inline constexpr char kUnmaximize[] = "unmaximize";
inline constexpr char kMinimize[] = "minimize";
inline constexpr char kRestore[] = "restore";
// The proposed bounds and {edge}; preventable (keeps the size).
inline constexpr char kWillResize[] = "will-resize";
inline constexpr char kResize[] = "resize";
inline constexpr char kResized[] = "resized";
// The proposed bounds; preventable (keeps the position).
inline constexpr char kWillMove[] = "will-move";
inline constexpr char kMove[] = "move";
inline constexpr char kMoved[] = "moved";
inline constexpr char kEnterFullScreen[] = "enter-full-screen";
inline constexpr char kLeaveFullScreen[] = "leave-full-screen";
inline constexpr char kEnterContentFullScreen[] = "enter-content-full-screen";
inline constexpr char kLeaveContentFullScreen[] = "leave-content-full-screen";
// Whether the window is now always on top.
inline constexpr char kAlwaysOnTopChanged[] = "always-on-top-changed";
// The command's name.
inline constexpr char kAppCommand[] = "app-command";
// The point {x, y} (screen pixels); preventable (keeps the menu closed).
inline constexpr char kSystemContextMenu[] = "system-context-menu";
// The reasons (strings); preventable (refuses the end of the session).
inline constexpr char kQuerySessionEnd[] = "query-session-end";
// The reasons.
inline constexpr char kSessionEnd[] = "session-end";
// clang-format on
}  // namespace window_events

// Error texts of the window's members.
inline constexpr char kWindowBeforeReadyError[] =
    "A Window can only be created after the application is ready";
inline constexpr char kWindowNotCreatedError[] =
    "The native window could not be created";
inline constexpr char kWindowParentCycleError[] =
    "A window cannot become its own parent or a child of its own descendant";
inline constexpr char kWindowTitleBarOverlayError[] =
    "The title bar overlay is not enabled";
inline constexpr char kWindowOverlayColorError[] =
    "The overlay color is not a valid color";
inline constexpr char kWindowOverlaySymbolColorError[] =
    "The overlay symbol color is not a valid color";
inline constexpr char kWindowMenuTypeError[] =
    "The first argument (menu) must be a Menu or null";

class JsWindow : public engine::BindingWrappable, public ShellWindowObserver {
 public:
  static constexpr engine::BindingTypeInfo kBindingTypeInfo = {"Window"};

  // The body of `new Window(options)`: the new window's wrapper, or undefined
  // after throwing (bad options, no application yet, no native window).
  static v8::Local<v8::Value> Create(v8::Isolate* isolate,
                                     ScriptArguments* arguments);

  // The live window with `id`, or null.
  static JsWindow* FromId(int32_t id);
  // Every live window, by increasing id.
  static std::vector<JsWindow*> GetAll();

  static v8::Local<v8::FunctionTemplate> GetClassTemplate(v8::Isolate* isolate);
  static engine::BindingTemplateBuilder CreateObjectTemplateBuilder(
      v8::Isolate* isolate);
  static const char* GetTypeName() { return kBindingTypeInfo.type_name; }

  JsWindow(const JsWindow&) = delete;
  JsWindow& operator=(const JsWindow&) = delete;
  ~JsWindow() override;

  // The native window; null once destruction has begun.
  ShellWindowViews* window() const { return window_.get(); }
  int32_t id() const { return id_; }
  JsWindow* parent() const { return parent_; }

  // Makes `parent` (null for none) this window's parent. False, with nothing
  // changed, when that would make a window its own ancestor.
  bool SetParent(JsWindow* parent);

  // engine::BindingWrappable:
  const engine::BindingTypeInfo* GetTypeInfo() const override {
    return &kBindingTypeInfo;
  }

  engine::WeakPtr<JsWindow> GetWeakPtr() { return weak_factory_.GetWeakPtr(); }

  // --- The window's menu ---------------------------------------------------
  // A Menu (its model goes to the native window, its wrapper is kept while
  // it is the window's menu) or null (none). False, with nothing changed,
  // for any other value.
  bool SetMenu(v8::Isolate* isolate, v8::Local<v8::Value> value);
  // Releases the menu and takes it off the native window.
  void RemoveMenu();
  // --- End of the window's menu --------------------------------------------

 private:
  JsWindow(v8::Isolate* isolate,
           const engine::GenericValue::Dict& options,
           JsWindow* parent);

  // engine::BindingWrappable:
  engine::BindingTemplateBuilder GetObjectTemplateBuilder(
      v8::Isolate* isolate) override;

  // ShellWindowObserver:
  void OnWindowClose(bool* prevent) override;
  void OnWindowClosed() override;
  void OnWindowEndSessionQuery(const std::vector<std::string>& reasons,
                               bool* prevent) override;
  void OnWindowEndSession(const std::vector<std::string>& reasons) override;
  void OnWindowBlur() override;
  void OnWindowFocus() override;
  void OnWindowShow() override;
  void OnWindowHide() override;
  void OnWindowMaximize() override;
  void OnWindowUnmaximize() override;
  void OnWindowMinimize() override;
  void OnWindowRestore() override;
  void OnWindowWillResize(const engine::Rect& new_bounds,
                          ResizeEdge edge,
                          bool* prevent) override;
  void OnWindowResize() override;
  void OnWindowResized() override;
  void OnWindowWillMove(const engine::Rect& new_bounds, bool* prevent) override;
  void OnWindowMove() override;
  void OnWindowMoved() override;
  void OnWindowEnterFullScreen() override;
  void OnWindowLeaveFullScreen() override;
  void OnWindowEnterContentFullScreen() override;
  void OnWindowLeaveContentFullScreen() override;
  void OnWindowAlwaysOnTopChanged() override;
  void OnSystemContextMenu(int x, int y, bool* prevent) override;
  void OnExecuteAppCommand(const std::string& command_name) override;

  // Emits `name` with a new preventable event and `values` (made by `make`
  // inside the wrapper's context); answers whether a listener prevented it.
  // A listener may destroy this object: callers touch nothing of it after
  // this returns unless a weak pointer says it still lives.
  template <typename MakeValues>
  bool EmitEvent(std::string_view name, MakeValues make);
  bool EmitEvent(std::string_view name);
  // Emits focus or blur from a posted task (nothing when the window went).
  void PostEmit(const char* name);

  // Stops observing, leaves the register and the relations, and hands the
  // native window to a later task. Emits nothing.
  void TearDown();
  // Deletes this object (and so detaches its wrapper).
  void DeleteSelf();

  // -------------------------------------------------------------------------
  // The desktop's window features: the taskbar (thumbnail toolbar, progress,
  // overlay icon, preview clip and tooltip, application identity), the
  // title-bar overlay, the icon and the window-message hooks.

  // Adds their members to the class's template.
  static void AddDesktopMembers(v8::Isolate* isolate,
                                engine::BindingTemplateBuilder& builder);

  // ShellWindowObserver: runs the hook of `message`, if any, with the two
  // parameters as 8-byte buffers (their bytes in memory order).
  void OnWindowMessage(uint32_t message,
                       uint64_t wparam,
                       int64_t lparam) override;

  v8::Local<v8::Value> SetThumbnailToolbarButtons(ScriptArguments* arguments);
  void SetTaskbarProgress(ScriptArguments* arguments);
  void SetTaskbarOverlayIcon(ScriptArguments* arguments);
  v8::Local<v8::Value> SetTaskbarThumbnailClip(ScriptArguments* arguments);
  v8::Local<v8::Value> SetTaskbarThumbnailTooltip(ScriptArguments* arguments);
  void SetTaskbarIdentity(ScriptArguments* arguments);
  void SetTitleBarOverlay(ScriptArguments* arguments);
  void SetIcon(ScriptArguments* arguments);
  // How an icon that gives no image is reported: thrown (the setter) or
  // logged as a warning (the constructor's option).
  enum class ImageErrorMode { kThrow, kWarn };
  bool SetIconFromScriptValue(v8::Isolate* isolate,
                              v8::Local<v8::Value> value,
                              ImageErrorMode mode);
  v8::Local<v8::Value> AddMessageHook(ScriptArguments* arguments);
  v8::Local<v8::Value> HasMessageHook(ScriptArguments* arguments);
  void RemoveMessageHook(ScriptArguments* arguments);
  void ClearMessageHooks();
  // Lets go of the hooks, the icon and the thumbnail clicks (destruction).
  void ReleaseDesktopFeatures();

  // At most one callback per message id.
  std::map<uint32_t, SharedScriptFunction> message_hooks_;
  // The native image whose pictures the OS window shows as its icons: kept
  // while they are shown, since the pictures belong to it.
  v8::Global<v8::Object> icon_;
  // -------------------------------------------------------------------------

  // Script members (see CreateObjectTemplateBuilder() for their names).
  void Destroy();
  v8::Local<v8::Value> GetParentWindow(v8::Isolate* isolate);
  void SetParentWindow(ScriptArguments* arguments);
  v8::Local<v8::Value> GetChildWindows(v8::Isolate* isolate);

  // --- Content view ------------------------------------------------------
  // The view object shown as the window's content (a plain View made at
  // construction until script sets another); the window holds its wrapper.
  // Shows the view of `view`; false, with nothing changed, when it is not a
  // live view object. May run script (the view's layout and events).
  bool ShowContentView(v8::Isolate* isolate, v8::Local<v8::Value> view);
  v8::Local<v8::Value> GetContentView(v8::Isolate* isolate);
  void SetContentView(ScriptArguments* arguments);
  // Lets the content view go (TearDown).
  void ReleaseContentView();
  // --- End of content view -----------------------------------------------

  v8::Isolate* const isolate_;
  std::unique_ptr<ShellWindowViews> window_;
  int32_t id_ = 0;
  // Set once destruction or closing has begun: nothing is emitted after.
  bool tearing_down_ = false;
  // Not owned: a parent that goes first clears its children's pointers.
  JsWindow* parent_ = nullptr;
  // The windows whose parent this is, in the order they were attached.
  std::vector<JsWindow*> children_;
  // Holds the wrapper (and so this object) while the window lives.
  v8::Global<v8::Object> self_;
  // The content view's wrapper (empty when none); see ShowContentView().
  v8::Global<v8::Object> content_view_;
  // The window's menu: the Menu's wrapper, empty when none.
  v8::Global<v8::Object> menu_;
  engine::WeakPtrFactory<JsWindow> weak_factory_{this};
};

// Initialiser of the built-in module: createWindow(options), fromId(id),
// getAllWindows() and the Window class (whose prototype script's Window
// constructor shares).
void InitializeWindowModule(v8::Local<v8::Object> exports,
                            v8::Local<v8::Value> module,
                            v8::Local<v8::Context> context,
                            void* priv);

}  // namespace vornelle

#endif  // BROWSER_API_JS_WINDOW_H_
