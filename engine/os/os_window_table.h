// OsWindowTable: the desktop's window layer, modelled headlessly. It holds
// every window of the process (classes and atoms, top-level, child and
// message-only windows, styles, geometry, show state, owner, enabled state,
// z-order, activation and focus) and is the single source of truth for them.
// Every change, whether a program call or a user action, produces the
// message sequence the desktop produces, sent synchronously through the
// window's procedure chain: subclasses (last installed first), the window's
// procedure, and DefaultProcedure when the procedure passes a message on.
#ifndef ENGINE_OS_OS_WINDOW_TABLE_H_
#define ENGINE_OS_OS_WINDOW_TABLE_H_

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/time.h"
#include "engine/base/weak_ptr.h"
#include "engine/geometry/point.h"
#include "engine/geometry/rect.h"
#include "engine/geometry/size.h"
#include "engine/os/os_app_bars.h"
#include "engine/os/os_display_configuration.h"
#include "engine/os/os_dwm_attributes.h"
#include "engine/os/os_failure_injection.h"
#include "engine/os/os_system_info.h"
#include "engine/os/os_taskbar.h"
#include "engine/os/os_window_messages.h"

namespace engine {

// A window procedure. It answers a message, or passes it on by calling
// OsWindowTable::DefaultProcedure with the same arguments.
using OsWindowProcedure =
    std::function<OsLResult(OsWindowHandle, uint32_t, OsWParam, OsLParam)>;
// A subclass procedure; identified by (procedure, id). It passes a message
// on with OsWindowTable::DefSubclassProcedure.
using OsSubclassProcedure = OsLResult (*)(OsWindowHandle window,
                                          uint32_t message,
                                          OsWParam wparam,
                                          OsLParam lparam,
                                          uintptr_t subclass_id,
                                          uintptr_t reference_data);
// A low-level hook procedure (WH_MOUSE_LL, WH_KEYBOARD_LL): `code` is
// HC_ACTION, wParam the input message, lParam an OsMouseHookData* or
// OsKeyboardHookData*. Non-zero swallows the input; a hook that lets it pass
// returns OsWindowTable::CallNextHook(code, wparam, lparam).
using OsHookProcedure = std::function<OsLResult(int, OsWParam, OsLParam)>;
using OsHookHandle = uint32_t;

// clang-format off
// Display affinities: whether screen capture sees a window.
inline constexpr uint32_t WDA_NONE = 0x0;
inline constexpr uint32_t WDA_MONITOR = 0x1;
inline constexpr uint32_t WDA_EXCLUDEFROMCAPTURE = 0x11;
// clang-format on
using OsAtom = uint16_t;

struct OsWindowClass {
  std::string name;    // compared without case
  uint32_t style = 0;  // CS_*
  // Null: the window's messages go straight to DefaultProcedure.
  OsWindowProcedure procedure;
  int cursor = IDC_ARROW;
};

// CreateWindow's parameters.
struct OsCreateParams {
  std::string class_name;
  std::u16string title;
  uint32_t style = 0;     // WS_*
  uint32_t ex_style = 0;  // WS_EX_*
  // Screen pixels for top-level windows, the parent's client coordinates
  // for child windows.
  Rect bounds;
  // The parent of a WS_CHILD window; HWND_MESSAGE for a message-only window.
  OsWindowHandle parent = 0;
  // The owner of a top-level window (a child window given here means its
  // top-level ancestor).
  OsWindowHandle owner = 0;
  uintptr_t create_param = 0;
};

// What WM_NCCREATE and WM_CREATE point to.
struct OsCreateStruct {
  uintptr_t create_param = 0;
  OsWindowHandle parent = 0;
  OsWindowHandle owner = 0;
  uint32_t style = 0;
  uint32_t ex_style = 0;
  int32_t x = 0;
  int32_t y = 0;
  int32_t cx = 0;
  int32_t cy = 0;
  const char16_t* title = nullptr;
  const char* class_name = nullptr;
};

// A snapshot of one window, for readers that want it all at once.
struct OsWindowInfo {
  OsWindowHandle handle = 0;
  std::string class_name;
  std::u16string title;
  uint32_t style = 0;
  uint32_t ex_style = 0;
  Rect bounds;         // screen pixels
  Rect client_bounds;  // screen pixels
  Rect normal_bounds;  // restored bounds, screen pixels
  OsWindowHandle parent = 0;
  OsWindowHandle owner = 0;
  bool message_only = false;
  bool visible = false;
  bool minimized = false;
  bool maximized = false;
  bool enabled = true;
  // Front first among its siblings (top-level windows among top-level
  // windows); -1 for message-only windows.
  int z_order = -1;
  bool active = false;
  bool focused = false;
};

// One message as the log saw it; `depth` is how many sends were in progress
// when it was sent (0 for a message the program or a user action sent).
struct OsLoggedMessage {
  OsWindowHandle window = 0;
  uint32_t message = 0;
  OsWParam wparam = 0;
  OsLParam lparam = 0;
  int depth = 0;
  friend bool operator==(const OsLoggedMessage&,
                         const OsLoggedMessage&) = default;
};

// The pointer path of the next user move or size loop (set by OsUserActions
// before the mouse press that starts it): cursor positions in screen pixels,
// relative to where the press was.
struct OsSizeMovePath {
  OsWindowHandle window = 0;
  std::vector<Point> offsets;
};

// Process-wide, a registered instance (engine/base/process_wide.h); made by
// the main process's start-up (or a test) and used on the UI thread only.
// Windows left at destruction are dropped without messages.
class OsWindowTable : public OsDisplayConfiguration::Observer {
 public:
  // The live table, or null.
  static OsWindowTable* Get();

  OsWindowTable();
  OsWindowTable(const OsWindowTable&) = delete;
  OsWindowTable& operator=(const OsWindowTable&) = delete;
  ~OsWindowTable() override;

  OsDisplayConfiguration& displays() { return displays_; }
  const OsDisplayConfiguration& displays() const { return displays_; }
  OsFailureInjector& failures() const { return failures_; }
  OsDwmAttributes& dwm() { return dwm_; }
  const OsDwmAttributes& dwm() const { return dwm_; }
  OsTaskbar& taskbar() { return taskbar_; }
  const OsTaskbar& taskbar() const { return taskbar_; }
  OsAppBars& app_bars() { return app_bars_; }
  const OsAppBars& app_bars() const { return app_bars_; }
  OsSystemInfo& system_info() { return system_info_; }
  const OsSystemInfo& system_info() const { return system_info_; }

  // Classes and atoms. Class names and registered-message names share one
  // atom table numbered from 0xC000. RegisterClass answers 0 for an empty
  // or taken name; RegisterMessage gives the same number for the same name
  // (compared without case) and 0 for an empty one. UnregisterClass fails
  // while a window of the class exists.
  OsAtom RegisterClass(const OsWindowClass& window_class);
  bool UnregisterClass(std::string_view name);
  uint32_t RegisterMessage(std::string_view name);
  std::optional<std::string> GetAtomName(OsAtom atom) const;

  // Creates a window: WM_GETMINMAXINFO (top-level), WM_NCCREATE,
  // WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE, then WM_PARENTNOTIFY to the
  // parent of a child window (unless WS_EX_NOPARENTNOTIFY), then the show
  // sequence when WS_VISIBLE is set. 0 with a logged reason for an unknown
  // class, a parent or owner that does not exist, a child without parent,
  // or a procedure refusing WM_NCCREATE / WM_CREATE.
  OsWindowHandle Create(const OsCreateParams& params);
  // Destroys a window, its owned windows first and its children with it:
  // hides it, moves activation away, then WM_DESTROY (parent before
  // children) and WM_NCDESTROY (children before parent). False for no such
  // window.
  bool Destroy(OsWindowHandle window);
  bool IsWindow(OsWindowHandle window) const;

  // Reading a window; defaults (empty, 0, false) for no such window.
  std::string GetClassName(OsWindowHandle window) const;
  uint32_t WindowClassStyle(OsWindowHandle window) const;  // CS_*
  std::u16string GetTitle(OsWindowHandle window) const;
  uint32_t GetStyle(OsWindowHandle window) const;
  uint32_t GetExtendedStyle(OsWindowHandle window) const;
  Rect GetWindowRect(OsWindowHandle window) const;  // screen
  Rect GetClientRect(OsWindowHandle window) const;  // origin 0,0
  Rect GetClientRectInScreen(OsWindowHandle window) const;
  Rect GetNormalBounds(OsWindowHandle window) const;  // screen
  Point ClientToScreen(OsWindowHandle window, const Point& point) const;
  Point ScreenToClient(OsWindowHandle window, const Point& point) const;
  OsWindowHandle GetParent(OsWindowHandle window) const;
  OsWindowHandle GetOwner(OsWindowHandle window) const;
  // The top-level window a window belongs to (itself when top-level).
  OsWindowHandle GetRoot(OsWindowHandle window) const;
  std::vector<OsWindowHandle> GetChildren(OsWindowHandle window) const;
  std::vector<OsWindowHandle> GetOwnedWindows(OsWindowHandle window) const;
  bool IsVisible(OsWindowHandle window) const;  // and its ancestors
  bool IsMinimized(OsWindowHandle window) const;
  bool IsMaximized(OsWindowHandle window) const;
  bool IsEnabled(OsWindowHandle window) const;
  bool IsMessageOnly(OsWindowHandle window) const;
  std::optional<OsWindowInfo> GetInfo(OsWindowHandle window) const;
  // Every window: top-level ones in z-order, each followed by its children
  // in z-order, then the message-only windows.
  std::vector<OsWindowInfo> Snapshot() const;

  // WM_SETTEXT through the chain.
  bool SetTitle(OsWindowHandle window, std::u16string_view title);
  // Style changes: WM_STYLECHANGING, then WM_STYLECHANGED; WS_VISIBLE,
  // WS_CHILD, WS_MINIMIZE and WS_MAXIMIZE are the table's and kept. The
  // frame is recalculated only by SetPosition with SWP_FRAMECHANGED.
  // Return the previous value (0 for no such window).
  uint32_t SetStyle(OsWindowHandle window, uint32_t style);
  uint32_t SetExtendedStyle(OsWindowHandle window, uint32_t ex_style);

  // SetWindowPos. `bounds` in screen pixels (top-level) or the parent's
  // client coordinates (child); `insert_after` a window, HWND_TOP,
  // HWND_BOTTOM, HWND_TOPMOST or HWND_NOTOPMOST. Sends
  // WM_WINDOWPOSCHANGING (unless SWP_NOSENDCHANGING; the record as changed
  // by the procedures is what is applied), WM_NCCALCSIZE when the size
  // changes or SWP_FRAMECHANGED, the activation messages unless
  // SWP_NOACTIVATE, and WM_WINDOWPOSCHANGED (whose default sends WM_SIZE
  // and WM_MOVE). SWP_SHOWWINDOW and SWP_HIDEWINDOW show and hide. Bounds
  // are clamped to +-1,000,000 pixels.
  bool SetPosition(OsWindowHandle window,
                   OsWindowHandle insert_after,
                   const Rect& bounds,
                   uint32_t flags);
  // ShowWindow with the desktop's activation rules. Answers whether the
  // window was visible before.
  bool Show(OsWindowHandle window, int show_command);
  // The placement record; false for no such window or a record whose length
  // is not 44.
  bool GetPlacement(OsWindowHandle window, OsWindowPlacement* placement) const;
  bool SetPlacement(OsWindowHandle window, const OsWindowPlacement& placement);
  // The size limits DefaultProcedure answers WM_GETMINMAXINFO with (window
  // pixels; an empty optional keeps the system's limit).
  void SetSizeConstraints(OsWindowHandle window,
                          std::optional<Size> minimum,
                          std::optional<Size> maximum);
  // Layered windows (WS_EX_LAYERED): alpha 0-255. False for a window
  // without the style.
  bool SetLayeredAttributes(OsWindowHandle window, uint8_t alpha);
  // Alpha from an opacity: clamped to 0-1; NaN or an infinity counts as 1.
  bool SetLayeredOpacity(OsWindowHandle window, double opacity);
  std::optional<uint8_t> GetLayeredAlpha(OsWindowHandle window) const;
  // What screen capture shows of a top-level window: WDA_NONE (all),
  // WDA_MONITOR (black), WDA_EXCLUDEFROMCAPTURE (nothing; from
  // kOsVersion10_2004). False for no such window, a child window or a value
  // the version level does not have; the affinity then stays.
  bool SetDisplayAffinity(OsWindowHandle window, uint32_t affinity);
  // False for no such window.
  bool GetDisplayAffinity(OsWindowHandle window, uint32_t* affinity) const;

  // Owner (GWLP_HWNDPARENT of a top-level window). A window cannot own
  // itself or one of the windows that own it: false, nothing changes.
  bool SetOwner(OsWindowHandle window, OsWindowHandle owner);
  // EnableWindow: WM_ENABLE on a change; a disabled window loses focus.
  // Answers whether the window was disabled before.
  bool Enable(OsWindowHandle window, bool enable);
  uintptr_t GetUserData(OsWindowHandle window) const;
  uintptr_t SetUserData(OsWindowHandle window, uintptr_t data);
  bool SetProperty(OsWindowHandle window,
                   std::string_view name,
                   uintptr_t value);
  uintptr_t GetProperty(OsWindowHandle window, std::string_view name) const;
  uintptr_t RemoveProperty(OsWindowHandle window, std::string_view name);

  // Activation, focus, capture and z-order.
  OsWindowHandle GetActive() const { return active_; }
  OsWindowHandle GetFocus() const { return focus_; }
  // Activates a visible, enabled top-level window (WA_ACTIVE), bringing it
  // and its owned windows to the front. False otherwise.
  bool Activate(OsWindowHandle window);
  // Focuses a window (activating its top-level window first); 0 clears the
  // focus. False for a hidden or disabled window.
  bool SetFocus(OsWindowHandle window);
  // A mouse press on `window` (its hit-test code and mouse message):
  // WM_MOUSEACTIVATE and, unless the answer says no, activation of its
  // top-level window with WA_CLICKACTIVE. A press on a disabled window
  // brings its enabled owned window forward instead and is eaten. Answers
  // whether the press is eaten.
  bool ClickActivate(OsWindowHandle window,
                     int hit_code,
                     uint32_t mouse_message);
  // TrackMouseEvent with TME_LEAVE: `window` hears WM_MOUSELEAVE once when
  // the pointer next leaves it (the input simulator sends it); 0 cancels.
  void TrackMouseLeave(OsWindowHandle window) { mouse_leave_window_ = window; }
  OsWindowHandle mouse_leave_window() const { return mouse_leave_window_; }
  OsWindowHandle GetCapture() const { return capture_; }
  void SetCapture(OsWindowHandle window);
  void ReleaseCapture();
  // Top-level windows, front first (topmost ones before the others).
  std::vector<OsWindowHandle> ZOrder() const;
  // The deepest visible window at a screen point, by z-order; 0 for none.
  // Top-level windows both layered and transparent (WS_EX_LAYERED |
  // WS_EX_TRANSPARENT) let the pointer through.
  OsWindowHandle WindowFromPoint(const Point& point) const;

  // The procedure chain.
  OsWindowProcedure SetProcedure(OsWindowHandle window,
                                 OsWindowProcedure procedure);
  // Installs (or, for the same procedure and id, updates the reference data
  // of) a subclass.
  bool SetSubclass(OsWindowHandle window,
                   OsSubclassProcedure procedure,
                   uintptr_t subclass_id,
                   uintptr_t reference_data);
  bool RemoveSubclass(OsWindowHandle window,
                      OsSubclassProcedure procedure,
                      uintptr_t subclass_id);
  bool GetSubclassData(OsWindowHandle window,
                       OsSubclassProcedure procedure,
                       uintptr_t subclass_id,
                       uintptr_t* reference_data) const;
  // From a subclass procedure: the next subclass, else the window's
  // procedure.
  OsLResult DefSubclassProcedure(OsWindowHandle window,
                                 uint32_t message,
                                 OsWParam wparam,
                                 OsLParam lparam);
  // The desktop's default handling: system-menu commands and caption
  // buttons, WM_CLOSE destroys, WM_NCHITTEST from the frame, WM_NCCALCSIZE
  // from the style, WM_GETMINMAXINFO from the size constraints,
  // WM_WINDOWPOSCHANGING clamped to them, WM_WINDOWPOSCHANGED sends WM_SIZE
  // and WM_MOVE, WM_ACTIVATE focuses, WM_SETTEXT / WM_GETTEXT.
  OsLResult DefaultProcedure(OsWindowHandle window,
                             uint32_t message,
                             OsWParam wparam,
                             OsLParam lparam);

  // Messages. Send answers 0 for no such window; HWND_BROADCAST sends to
  // every top-level window. Post queues the message as a task on the
  // current thread's runner; it is dropped if the window is gone by then.
  OsLResult Send(OsWindowHandle window,
                 uint32_t message,
                 OsWParam wparam,
                 OsLParam lparam);
  bool Post(OsWindowHandle window,
            uint32_t message,
            OsWParam wparam,
            OsLParam lparam);
  void Broadcast(uint32_t message, OsWParam wparam, OsLParam lparam);

  // Low-level hooks; 0 for a kind other than WH_MOUSE_LL / WH_KEYBOARD_LL.
  OsHookHandle SetHook(int kind, OsHookProcedure procedure);
  bool RemoveHook(OsHookHandle hook);
  // From a hook procedure: the next hook of the same kind; 0 at the end.
  OsLResult CallNextHook(int code, OsWParam wparam, OsLParam lparam);
  // Runs the hooks of `kind`, last installed first; true when one swallowed
  // the input (used by the input simulator).
  bool RunHooks(int kind, OsWParam wparam, OsLParam lparam);
  bool HasHooks(int kind) const;

  // FindWindow: top-level windows in z-order (not message-only ones) whose
  // class (without case) and title match; an empty optional matches any.
  // With `parent` HWND_MESSAGE, message-only windows; with another parent,
  // its children. `after` continues after that window.
  OsWindowHandle FindWindow(std::optional<std::string_view> class_name,
                            std::optional<std::u16string_view> title) const;
  OsWindowHandle FindWindowEx(OsWindowHandle parent,
                              OsWindowHandle after,
                              std::optional<std::string_view> class_name,
                              std::optional<std::u16string_view> title) const;

  // System menu items (SC_* commands). EnableSystemMenuItem answers the
  // previous state, or -1 for an item the menu does not have.
  // ResetSystemMenu restores the states the window's style and state give
  // (done before each WM_INITMENU of the menu).
  int EnableSystemMenuItem(OsWindowHandle window,
                           uint32_t command,
                           uint32_t flags);
  std::optional<uint32_t> GetSystemMenuItemState(OsWindowHandle window,
                                                 uint32_t command) const;
  void ResetSystemMenu(OsWindowHandle window);

  // System metrics (SM_*, 0 for unknown ids), colours (COLOR_*, as
  // 0x00BBGGRR; 0 for unknown ids). Setting colours broadcasts
  // WM_SYSCOLORCHANGE.
  int GetSystemMetric(int index) const;
  void SetSystemMetric(int index, int value);
  uint32_t GetSystemColor(int index) const;
  bool SetSystemColors(const std::vector<std::pair<int, uint32_t>>& colors);

  // Cursor, pointer position and key state.
  int SetCursor(int cursor_id);  // the previous one
  int GetCursor() const { return cursor_; }
  Point GetCursorPosition() const { return cursor_position_; }
  void SetCursorPosition(const Point& point) { cursor_position_ = point; }
  // GetKeyState: bit 15 set while down, bit 0 toggled (lock keys).
  int16_t GetKeyState(int virtual_key) const;
  void SetKeyDown(int virtual_key, bool down);
  // Milliseconds of the tick clock at the last input, and the clock (a test
  // may replace it; the default counts from the table's creation).
  uint32_t GetLastInputTime() const { return last_input_time_; }
  void NoteInput();
  uint32_t TickCount() const;
  void SetTickClock(std::function<uint32_t()> clock);

  // The process's module (GetModuleHandle with no name) and the icons among
  // its resources, by resource number. LoadIcon answers none for another
  // module or a number without an icon; the start-up or a test gives the
  // executable its icons.
  static constexpr uintptr_t kProcessModule = 0x400000;
  uintptr_t GetModuleHandle() const { return kProcessModule; }
  std::optional<OsIcon> LoadIcon(uintptr_t module, int resource_id) const;
  void SetModuleIcon(int resource_id, OsIcon icon);

  // Monitor of a window (by its bounds, the normal bounds when minimised).
  OsMonitorHandle MonitorFromWindow(OsWindowHandle window,
                                    uint32_t flags) const;

  // The message log: off until enabled; TakeMessageLog empties it.
  void SetMessageLogEnabled(bool enabled);
  std::vector<OsLoggedMessage> TakeMessageLog();

  // The next user move or size loop follows this path (OsUserActions).
  void SetSizeMovePath(OsSizeMovePath path);
  // Whether a user move or size loop is running.
  bool in_size_move() const { return in_size_move_; }

  // OsDisplayConfiguration::Observer:
  void OnDisplaysChanged(const std::vector<OsMonitor>& removed) override;

 private:
  struct Window;
  struct ClassRecord;
  struct DispatchFrame;
  struct HookRecord;
  struct HookFrame;

  Window* Lookup(OsWindowHandle window);
  const Window* Lookup(OsWindowHandle window) const;
  ClassRecord* FindClass(std::string_view name);

  OsLResult Dispatch(OsWindowHandle window,
                     uint32_t message,
                     OsWParam wparam,
                     OsLParam lparam);
  OsLResult CallProcedure(OsWindowHandle window,
                          uint32_t message,
                          OsWParam wparam,
                          OsLParam lparam);

  // Geometry helpers.
  Rect FrameInsetsClient(const Window& window, const Rect& window_rect) const;
  int FrameThickness(const Window& window) const;
  Rect ToScreen(const Window& window, const Rect& bounds) const;
  Rect ToParentClient(const Window& window, const Rect& bounds) const;
  OsMinMaxInfo QueryMinMaxInfo(OsWindowHandle window);
  Rect MaximizedBounds(OsWindowHandle window);
  Rect MinimizedBounds() const;
  void MoveDescendants(Window& window, int dx, int dy);
  void ApplyZOrder(OsWindowHandle window, OsWindowHandle insert_after);
  void BringOwnedAbove(OsWindowHandle window);
  void RemoveFromZOrder(OsWindowHandle window);
  std::vector<OsWindowHandle>* SiblingList(const Window& window);
  int ZIndex(const Window& window) const;

  // The shared road of SetPosition and the show commands.
  bool SetPositionInternal(OsWindowHandle window,
                           OsWindowHandle insert_after,
                           const Rect& screen_bounds,
                           uint32_t flags,
                           bool state_changed);
  void SetShowState(Window& window, bool minimized, bool maximized);
  bool ShowOwnedWindows(OsWindowHandle owner, bool show);

  // Activation.
  void ActivateInternal(OsWindowHandle window, int how, bool bring_to_top);
  void ActivateNextAfter(OsWindowHandle leaving);
  void SetFocusInternal(OsWindowHandle window);
  bool IsOwnedBy(OsWindowHandle window, OsWindowHandle owner) const;

  void DestroyInternal(OsWindowHandle window);
  void SendDestroy(OsWindowHandle window);
  void SendNcDestroy(OsWindowHandle window);

  OsLResult HitTestFrame(OsWindowHandle window, const Point& point);
  OsLResult HandleSystemCommand(OsWindowHandle window,
                                OsWParam wparam,
                                OsLParam lparam);
  void RunSizeMoveLoop(OsWindowHandle window, int edge);
  Rect ButtonBounds(const Window& window, int hit_code) const;

  void DeliverPosted(OsWindowHandle window,
                     uint32_t message,
                     OsWParam wparam,
                     OsLParam lparam);
  void LogMessage(OsWindowHandle window,
                  uint32_t message,
                  OsWParam wparam,
                  OsLParam lparam);

  OsDisplayConfiguration displays_;
  // Mutable: readers that can fail (placement, attributes) count failures
  // down.
  mutable OsFailureInjector failures_;
  OsSystemInfo system_info_;
  OsDwmAttributes dwm_{this};
  OsTaskbar taskbar_{this};
  OsAppBars app_bars_{this};

  std::map<OsWindowHandle, std::unique_ptr<Window>> windows_;
  std::vector<std::unique_ptr<ClassRecord>> classes_;
  // Atom number - 0xC000 -> name (classes and registered messages).
  std::vector<std::string> atoms_;
  std::vector<OsWindowHandle> top_level_z_order_;  // front first
  std::vector<OsWindowHandle> message_only_;
  OsWindowHandle next_handle_ = 0x10000;
  OsWindowHandle active_ = 0;
  OsWindowHandle focus_ = 0;
  OsWindowHandle capture_ = 0;
  OsWindowHandle mouse_leave_window_ = 0;
  bool app_active_ = false;

  std::vector<DispatchFrame*> dispatch_stack_;
  std::vector<std::shared_ptr<HookRecord>> hooks_;
  std::vector<HookFrame*> hook_stack_;
  OsHookHandle next_hook_ = 1;

  std::map<int, int> metrics_;
  std::map<int, uint32_t> colors_;
  int cursor_ = IDC_ARROW;
  Point cursor_position_;
  std::map<int, int16_t> key_state_;
  uint32_t last_input_time_ = 0;
  std::function<uint32_t()> tick_clock_;
  TimeTicks created_;
  std::map<OsMonitorHandle, int> monitor_dpi_;
  std::map<int, OsIcon> module_icons_;

  bool log_enabled_ = false;
  std::vector<OsLoggedMessage> log_;
  int send_depth_ = 0;

  std::optional<OsSizeMovePath> size_move_path_;
  bool in_size_move_ = false;

  WeakPtrFactory<OsWindowTable> weak_factory_{this};
};

}  // namespace engine

#endif  // ENGINE_OS_OS_WINDOW_TABLE_H_
