// ShellWindowViews: the native window on the engine's views toolkit. It owns
// one top-level widget (and through it one OS window of the window table),
// turns the ShellWindow operations into widget and window-table calls, keeps
// the state the desktop does not keep (its show state, restore rectangle,
// user move and resize loops, pending bounds, the title) and turns what
// happens to the widget and the window's messages into observer
// notifications (the message hook, PreHandleMessage).
#ifndef BROWSER_UI_SHELL_WINDOW_VIEWS_H_
#define BROWSER_UI_SHELL_WINDOW_VIEWS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "browser/ui/shell_window.h"
#include "browser/win/shell_desktop_window_tree_host.h"
#include "browser/win/taskbar_controller.h"
#include "engine/views/menu_model.h"
#include "engine/views/widget_observer.h"

namespace engine {
class Bitmap;
class OsRegistry;
class OsWindowTable;
}  // namespace engine

namespace vornelle {

// The reasons a session ends, from the session-end messages' lParam:
// ["shutdown"] for 0, else "close-app", "critical", "logoff" for the bits
// set, in that order (possibly none).
std::vector<std::string> GetSessionEndReasons(engine::OsLParam flags);

// The name of an application command (1 to 53), "unknown" for any other.
std::string AppCommandName(int command);

// The edge of a user resize for the sizing message's edge code (1 to 8);
// any other code counts as the bottom-right corner.
ResizeEdge ResizeEdgeFromSizingCode(engine::OsWParam code);

// The window manager's system backdrops, by the values its attribute takes.
enum class BackgroundMaterial : uint32_t {
  kAuto = 0,
  kNone = 1,
  kMica = 2,
  kAcrylic = 3,
  kTabbed = 4,
};
// "none" (window_options::kPlainMaterial), "mica", "acrylic", "tabbed";
// any other text, or empty, is kAuto.
BackgroundMaterial ParseBackgroundMaterial(const std::string& name);

// Lives on the UI thread and needs the window table (the process's
// engine::OsWindowTable) while it has a window. Owned by its creator (the
// script window); it owns its widget, which it closes when destroyed. The
// registry, read for the accent colour, is not owned and may be null (then
// the title bar keeps the desktop's colours).
class CaptionFrameView;
class FramelessFrameView;
class WindowRootView;

class ShellWindowViews : public ShellWindow,
                         public engine::WidgetObserver,
                         public WindowMessageHook {
 public:
  // The engine's show states that the window tracks.
  enum class WindowState { kNormal, kMinimized, kMaximized, kFullScreen };

  // Option keys read here besides the base's.
  static constexpr char kWidth[] = "width";
  static constexpr char kHeight[] = "height";
  static constexpr char kMinimizable[] = "minimizable";
  static constexpr char kMaximizable[] = "maximizable";
  static constexpr char kThickFrame[] = "thickFrame";
  static constexpr char kFocusable[] = "focusable";
  static constexpr char kAccentColor[] = "accentColor";
  static constexpr char kRoundedCorners[] = "roundedCorners";
  static constexpr char kType[] = "type";
  static constexpr char kContentWidth[] = "contentWidth";
  static constexpr char kContentHeight[] = "contentHeight";
  // What tells that a screen reader runs: the mutex it holds, or one of the
  // modules it loads into the programs it reads.
  static constexpr char kScreenReaderMutex[] = "ScreenReaderRunning";
  static constexpr const char* kScreenReaderModules[] = {
      "screenreaderhook.dll", "readerbridge.dll", "speechaccess.dll",
      "brailleaccess.dll", "magnifierhook.dll"};
  // Where the window is kept on its OS window (a named property).
  static constexpr char kWindowProperty[] = "VornelleShellWindow";
  // The desktop window manager's per-user key and its two values.
  static constexpr char kDwmKey[] = "Software\\Microsoft\\Windows\\DWM";
  static constexpr char kColorPrevalenceValue[] = "ColorPrevalence";
  static constexpr char kAccentColorValue[] = "AccentColor";

  ShellWindowViews(const engine::GenericValue::Dict& options,
                   ShellWindow* parent,
                   engine::OsRegistry* registry = nullptr);
  ~ShellWindowViews() override;

  // The window a widget's OS window belongs to, or null.
  static ShellWindowViews* FromPlatformHandle(engine::OsWindowHandle window);

  WindowState window_state() const { return window_state_; }
  // The frame view of an overlay window (its caption buttons), or null.
  CaptionFrameView* caption_frame_view() const { return caption_frame_view_; }
  // The window's thumbnail toolbar, progress and overlay icon.
  TaskbarController& taskbar() { return taskbar_; }
  // The root of the client area (null when the widget could not be made).
  WindowRootView* root_view() const { return root_view_; }
  // Gives the OS window its small and large icons (WM_SETICON; null for
  // none). The pictures are not copied: whoever passes them keeps them
  // alive until it sets others or the window goes.
  void SetIcon(const engine::Bitmap* small_icon,
               const engine::Bitmap* large_icon);
  // The title-bar overlay's background and symbol colours (ARGB), once
  // script set them; the caption buttons draw with them.
  void set_overlay_color(uint32_t argb) { overlay_color_ = argb; }
  void set_overlay_symbol_color(uint32_t argb) { overlay_symbol_color_ = argb; }
  std::optional<uint32_t> overlay_color() const { return overlay_color_; }
  std::optional<uint32_t> overlay_symbol_color() const {
    return overlay_symbol_color_;
  }
  // ShellWindow (the menu):
  void SetMenu(engine::MenuModel* model) override;
  void SetMenuBarAutoHidden(bool auto_hide) override;
  bool IsMenuBarAutoHidden() const override;
  void ShowMenuBar(bool visible) override;
  bool IsMenuBarShown() const override;
  // Mouse events pass through the window to what is below it; with
  // `forward`, mouse moves still reach the page (its child window) so it can
  // tell where the pointer is.
  void SetIgnoreMouseEvents(bool ignore, bool forward);
  // Starts or stops giving the page's child window the mouse moves over it
  // (one low-level mouse hook for every forwarding window of the process).
  void SetForwardMouseMessages(bool forward);
  bool forwarding_mouse_messages() const { return forwarding_mouse_; }
  // The corner preference of the window frame (from the first release of
  // 11): rounded, or square.
  void SetRoundedCorners(bool rounded);

  // Whether the window can be activated (by the user or by Focus). A window
  // that cannot is also kept off the taskbar; either way it is deactivated.
  void SetFocusable(bool focusable);
  bool IsFocusable() const;

  // The z-order. MoveTop brings the window to the front of the windows of
  // its level without activating it (a hidden window stays hidden).
  // MoveAbove places it directly in front of the window that `source_id`
  // (a text of GetMediaSourceId) names, or rather of that window's root
  // owner; false, with nothing changed, for a text that names no window.
  void MoveTop();
  bool MoveAbove(const std::string& source_id);
  // The text by which screen capture names this window:
  // "window:<platform handle>:0".
  std::string GetMediaSourceId() const;
  // Whether the desktop the window is on is in tablet mode.
  bool IsTabletMode() const;

  // Whether screen capture leaves the window out. A hidden window is left
  // out from when it is shown.
  void SetContentProtection(bool protect);
  bool IsContentProtected() const;
  // The desktop host of the window (null when the widget could not be made).
  ShellDesktopWindowTreeHost* desktop_host() const { return host_; }
  // The colour the title bar and border were last given, if any.
  std::optional<uint32_t> applied_accent_color() const {
    return applied_accent_color_;
  }

  // ShellWindow:
  void SetContentView(engine::View* view) override;
  void Close() override;
  void CloseNow() override;
  void Focus(bool focus) override;
  bool IsFocused() const override;
  void Show() override;
  void ShowInactive() override;
  void Hide() override;
  bool IsVisible() const override;
  bool IsEnabled() const override;
  void SetEnabled(bool enabled) override;
  void Maximize() override;
  void Unmaximize() override;
  bool IsMaximized() const override;
  void Minimize() override;
  void Restore() override;
  bool IsMinimized() const override;
  void SetFullScreen(bool fullscreen) override;
  bool IsFullScreen() const override;
  void SetBounds(const engine::Rect& bounds, bool animate) override;
  engine::Rect GetBounds() const override;
  engine::Rect GetRestoreBounds() const override;
  void SetSizeConstraints(const SizeConstraints& constraints) override;
  void SetContentSizeConstraints(const SizeConstraints& constraints) override;
  void SetResizable(bool resizable) override;
  bool IsResizable() const override { return resizable_; }
  void SetMovable(bool movable) override { movable_ = movable; }
  bool IsMovable() const override { return movable_; }
  void SetMinimizable(bool minimizable) override;
  bool IsMinimizable() const override { return minimizable_; }
  void SetMaximizable(bool maximizable) override;
  bool IsMaximizable() const override { return maximizable_; }
  void SetFullScreenAllowed(bool allowed) override {
    fullscreen_allowed_ = allowed;
  }
  bool IsFullScreenAllowed() const override { return fullscreen_allowed_; }
  void SetClosable(bool closable) override;
  bool IsClosable() const override { return closable_; }
  void SetAlwaysOnTop(bool on_top,
                      const std::string& level,
                      int relative_level) override;
  int GetAlwaysOnTopLevel() const override;
  void Center() override;
  void SetTitle(const std::string& title) override;
  std::string GetTitle() const override { return title_; }
  void SetHiddenFromTaskbar(bool skip) override;
  void SetBackgroundColor(uint32_t argb) override;
  uint32_t GetBackgroundColor() const override;
  void SetShadowEnabled(bool enabled) override;
  bool IsShadowEnabled() const override;
  void SetOpacity(double opacity) override;
  double GetOpacity() const override;
  engine::OsWindowHandle GetPlatformHandle() const override;
  void SetSystemBackdrop(const std::string& material) override;
  void SetAspectRatio(double ratio, const engine::Size& extra_size) override;
  engine::Rect ContentBoundsToWindowBounds(
      const engine::Rect& bounds) const override;
  engine::Rect WindowBoundsToContentBounds(
      const engine::Rect& bounds) const override;
  engine::Size ScreenToDipSize(const engine::Size& pixels) const override;
  int FramelessResizeBorderHitTest(const engine::Point& point) override;

  // engine::WidgetDelegate:
  std::u16string GetWindowTitle() const override;
  bool CanResize() const override { return resizable_; }
  bool CanMinimize() const override { return minimizable_; }
  bool CanMaximize() const override { return resizable_ && maximizable_; }
  bool CanActivate() const override { return focusable_; }
  engine::ModalType GetModalType() const override;
  bool OnCloseRequested(engine::ClosedReason reason) override;
  // Frameless windows get a FramelessFrameView; framed ones the default.
  std::unique_ptr<engine::NonClientFrameView> CreateNonClientFrameView(
      engine::Widget* widget) override;

  // engine::WidgetObserver:
  void OnWidgetActivationChanged(engine::Widget* widget, bool active) override;
  void OnWidgetBoundsChanged(engine::Widget* widget,
                             const engine::Rect& new_bounds) override;
  void OnWidgetDestroyed(engine::Widget* widget) override;

  // WindowMessageHook: sees every message of the window first.
  bool PreHandleMessage(uint32_t message,
                        engine::OsWParam wparam,
                        engine::OsLParam lparam,
                        engine::OsLResult* result) override;
  bool HostWindowHasSystemFrame() const override;
  bool HostWindowIsMaximized() const override;
  int HostWindowTitleBarOverlayHeight() const override;
  double HostWindowOpacity() const override;
  bool HostWindowIsTranslucent() const override;
  bool HostWindowMenuRequested(int x, int y) override;

 private:
  engine::OsWindowTable* table() const;
  // The process's low-level mouse hook: mouse moves over a forwarding
  // window's page go to the page's child window.
  static engine::OsLResult ForwardMouseMove(int code,
                                            engine::OsWParam wparam,
                                            engine::OsLParam lparam);
  // The size message's kind (SIZE_RESTORED, SIZE_MINIMIZED, ...).
  void HandleSizeEvent(engine::OsWParam kind);
  // Overlay windows: the caption buttons back to normal, laid out anew.
  void ResetCaptionButtons();
  // An accessibility client asked for the window's object: when a screen
  // reader runs, the process serves it from now on.
  void ProbeForScreenReader();
  // Gives the title bar and border the accent colour, when the desktop
  // shows accent colours on title bars.
  void UpdateAccentColor();
  void ApplySizeConstraints();
  void UpdateStyleBits(uint32_t bits, bool set);
  engine::Rect PixelsToDips(const engine::OsRect& rect) const;
  void WriteDipsToPixels(const engine::Rect& dips, engine::OsRect* rect) const;

  engine::OsRegistry* const registry_;
  TaskbarController taskbar_;
  WindowState window_state_ = WindowState::kNormal;
  // The normal-position rectangle of the last placement, pixels.
  engine::Rect restore_bounds_;
  bool thick_frame_ = true;
  bool pass_through_ = false;
  bool is_resizing_ = false;
  bool is_moving_ = false;
  std::optional<engine::Rect> pending_bounds_;
  // The accent-colour option: a colour, or whether to use the desktop's.
  std::optional<uint32_t> accent_color_;
  bool use_desktop_accent_color_ = true;
  std::optional<uint32_t> applied_accent_color_;
  std::optional<uint32_t> overlay_color_;
  std::optional<uint32_t> overlay_symbol_color_;
  engine::OsWindowHandle page_child_window_ = 0;
  bool forwarding_mouse_ = false;
  bool accessibility_probed_ = false;
  uint32_t taskbar_created_message_ = 0;
  bool focusable_ = true;
  bool movable_ = true;
  bool resizable_ = true;
  bool maximizable_ = true;
  bool minimizable_ = true;
  bool fullscreen_allowed_ = true;
  bool closable_ = true;
  bool shadow_ = true;
  std::string title_;
  engine::Size last_size_;
  bool widget_destroyed_ = false;
  ShellDesktopWindowTreeHost* host_ = nullptr;          // owned by the widget
  FramelessFrameView* frameless_frame_view_ = nullptr;  // owned by the tree
  // The same view when it draws caption buttons (overlay windows).
  CaptionFrameView* caption_frame_view_ = nullptr;
  WindowRootView* root_view_ = nullptr;  // owned by the tree
};

}  // namespace vornelle

#endif  // BROWSER_UI_SHELL_WINDOW_VIEWS_H_
