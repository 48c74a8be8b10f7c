// Widget: a window of the toolkit. Its geometry and state live in its OS
// window in the window table, the single source of truth: every call goes
// through the table (Maximize shows with the maximised command, SetBounds
// sets the position) and every answer is read back from it. The widget keeps
// only what the desktop lacks: fullscreen (flag, popup style, monitor
// rectangle, the bounds to restore), the aspect ratio, size constraints
// (answered through WM_GETMINMAXINFO), the shape and the frame type.
// Observers hear each change from the window's message that reports it.
//
// Coordinates are screen DIPs, converted by the scale of the window's
// display.
//
// Ownership: the client owns the widget; the widget owns its native widget
// (and so the OS window), its root view tree and its focus manager. Closing
// destroys the OS window and keeps the widget object (IsClosed). The
// delegate, parent and observers are not owned. UI thread.
#ifndef ENGINE_VIEWS_WIDGET_H_
#define ENGINE_VIEWS_WIDGET_H_

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/css_color_parser.h"
#include "engine/base/observer_list.h"
#include "engine/base/weak_ptr.h"
#include "engine/geometry/rect.h"
#include "engine/os/os_window_messages.h"
#include "engine/views/widget_delegate.h"
#include "engine/views/widget_observer.h"

namespace engine {

class DesktopWindowTreeHost;
class FocusManager;
class NativeWidget;
class NonClientView;
class OsWindowTable;
class RootView;
class View;

class Widget {
 public:
  // Fixed numbers.
  enum class Type : int {
    kWindow = 0,
    kControl = 1,
    kWindowFrameless = 2,
    kPopup = 3,
    kMenu = 4,
    kTooltip = 5,
  };

  // Above-normal levels keep the window on top of ordinary ones.
  enum class ZOrderLevel : int {
    kNormal = 0,
    kFloatingWindow = 1,
    kFloatingUiElement = 2,
    kSecuritySurface = 3,
  };

  enum class FrameType { kDefault, kForceCustom, kForceNative };

  enum class NativeWidgetKind {
    // A top-level window with a DesktopWindowTreeHost.
    kDesktop,
    // A child window inside the parent widget's window.
    kChild,
  };

  struct InitParams {
    InitParams();
    explicit InitParams(Type type);
    InitParams(InitParams&&);
    InitParams& operator=(InitParams&&);
    ~InitParams();

    Type type = Type::kWindow;
    // Screen DIPs (a child's: the parent's client DIPs).
    Rect bounds;
    WidgetDelegate* delegate = nullptr;
    // 0 to 1; NaN or an infinity counts as 1. Below 1 the window is layered.
    double opacity = 1.0;
    bool activatable = true;
    // No desktop frame: a popup-style window whose frame (if any) the
    // runtime draws.
    bool frameless = false;
    // The owner of a top-level widget, or the parent of a child widget.
    Widget* parent = nullptr;
    ZOrderLevel z_order = ZOrderLevel::kNormal;
    NativeWidgetKind native_widget = NativeWidgetKind::kDesktop;
    // The runtime's host; null makes a plain one.
    std::unique_ptr<DesktopWindowTreeHost> desktop_window_tree_host;
    bool skip_taskbar = false;
    std::string name;
  };

  Widget();
  Widget(const Widget&) = delete;
  Widget& operator=(const Widget&) = delete;
  // Closes the window now if it is still there.
  ~Widget();

  // Creates the OS window. False, with a logged reason, without a window
  // table, for a child widget without a parent, or when the table refuses
  // the window.
  bool Init(InitParams params);

  // The widget of an OS window made by a widget, or null.
  static Widget* GetWidgetForNativeWindow(OsWindowHandle window);

  OsWindowHandle GetNativeWindow() const;
  NativeWidget* native_widget() const { return native_widget_.get(); }
  // Null for a child widget.
  DesktopWindowTreeHost* desktop_window_tree_host() const;
  Type type() const { return type_; }
  Widget* parent() const { return parent_; }
  WidgetDelegate* widget_delegate() const { return delegate_; }
  const std::string& name() const { return name_; }

  // Views.
  RootView* GetRootView() const { return root_view_.get(); }
  FocusManager* GetFocusManager() const { return focus_manager_.get(); }
  // Null for widgets without a frame tree (popups, menus, tooltips).
  NonClientView* non_client_view() const { return non_client_view_; }
  // Replaces the contents (owned by the tree from now on).
  View* SetContentsView(std::unique_ptr<View> contents);
  View* GetContentsView() const;

  // Showing and closing.
  void Show();
  void ShowInactive();
  void Hide();
  bool IsVisible() const;
  // Asks to close: observers hear OnWidgetClosing now, the window goes on a
  // later task (ViewsTestApi flushes pending closes).
  void Close();
  void CloseWithReason(ClosedReason reason);
  // Destroys the window now.
  void CloseNow();
  bool IsClosed() const { return closed_; }
  ClosedReason closed_reason() const { return closed_reason_; }

  // Activation.
  void Activate();
  void Deactivate();
  bool IsActive() const;
  bool CanActivate() const;

  // Show state.
  void Maximize();
  void Minimize();
  void Restore();
  bool IsMaximized() const;
  bool IsMinimized() const;
  void SetFullscreen(bool fullscreen);
  bool IsFullscreen() const { return fullscreen_; }
  WidgetShowState GetShowState() const;
  void SetZOrderLevel(ZOrderLevel level);
  ZOrderLevel GetZOrderLevel() const { return z_order_; }
  bool IsAlwaysOnTop() const;

  // Geometry, screen DIPs.
  Rect GetWindowBoundsInScreen() const;
  Rect GetClientAreaBoundsInScreen() const;
  // The bounds the window goes back to from maximised, minimised or
  // fullscreen (its bounds otherwise).
  Rect GetRestoredBounds() const;
  void SetBounds(const Rect& bounds);
  void SetSize(const Size& size);
  // Centres a window of |size| on its parent, else on its display's work
  // area.
  void CenterWindow(const Size& size);
  // The window size limits in DIPs; an empty size is no limit. The desktop
  // asks for them through WM_GETMINMAXINFO.
  void SetSizeConstraints(const Size& minimum, const Size& maximum);
  const Size& minimum_size() const { return minimum_size_; }
  const Size& maximum_size() const { return maximum_size_; }
  // Width over height kept while the user resizes; nullopt (or a ratio that
  // is not positive and finite) for none. |excluded_margin| is left out of
  // the ratio (a frame).
  void SetAspectRatio(std::optional<double> ratio,
                      const Size& excluded_margin = Size());
  std::optional<double> aspect_ratio() const { return aspect_ratio_; }
  float GetScaleFactor() const;

  // Appearance.
  void SetOpacity(double opacity);
  double GetOpacity() const { return opacity_; }
  // The compositor's background (ARGB); alpha below 255 is translucent.
  void SetBackgroundColor(ArgbColor color);
  ArgbColor GetBackgroundColor() const { return background_color_; }
  bool IsTranslucent() const;
  // The window's shape in window DIPs; nullopt for the plain rectangle.
  void SetShape(std::optional<std::vector<Rect>> shape);
  const std::optional<std::vector<Rect>>& shape() const { return shape_; }
  void SetFrameType(FrameType frame_type);
  FrameType frame_type() const { return frame_type_; }
  bool ShouldUseNativeFrame() const;
  // Reads the title from the delegate into the window.
  void UpdateWindowTitle();
  std::u16string GetWindowTitle() const;

  // The property bag (kept on the OS window).
  void SetNativeWindowProperty(const std::string& name, void* value);
  void* GetNativeWindowProperty(const std::string& name) const;

  void AddObserver(WidgetObserver* observer);
  void RemoveObserver(WidgetObserver* observer);
  bool HasObserver(const WidgetObserver* observer) const;

  // From the native widget: the engine's handling of a window message.
  // True with |result| set when the widget answered it.
  bool HandleNativeMessage(uint32_t message,
                           OsWParam wparam,
                           OsLParam lparam,
                           OsLResult* result);
  // From the host after the frame was recalculated.
  void OnFrameChanged();

 private:
  OsWindowTable* table() const;
  uint32_t ComputeStyle() const;
  uint32_t ComputeExtendedStyle() const;
  void NotifyStateFromWindow();
  // A maximized custom-frame window keeps off the screen edges where the
  // views delegate reports an auto-hiding app bar.
  void LeaveAutohideEdgesUncovered(OsRect* rect);
  void OnAutohideEdgesChanged();
  void LayoutRootView();
  void OnActivate(bool active);
  void OnDestroying();
  void OnDestroyed();
  void ApplyMinMaxInfo(OsMinMaxInfo* info);
  void ApplyAspectRatio(int edge, OsRect* rect);
  int EventFlagsFromKeyState() const;
  bool HandleKey(uint32_t message, OsWParam wparam);
  bool HandleMouse(uint32_t message, OsWParam wparam, OsLParam lparam);
  void DisableOwnerForModal();
  void EnableOwnerAfterModal();
  void CloseFromTask();

  Type type_ = Type::kWindow;
  std::string name_;
  WidgetDelegate* delegate_ = nullptr;
  Widget* parent_ = nullptr;
  bool activatable_ = true;
  bool frameless_ = false;
  bool skip_taskbar_ = false;
  ZOrderLevel z_order_ = ZOrderLevel::kNormal;
  double opacity_ = 1.0;
  ArgbColor background_color_ = 0xFFFFFFFF;
  FrameType frame_type_ = FrameType::kDefault;
  std::optional<std::vector<Rect>> shape_;
  Size minimum_size_;
  Size maximum_size_;
  std::optional<double> aspect_ratio_;
  Size aspect_excluded_margin_;

  // Fullscreen: what the desktop does not keep.
  bool fullscreen_ = false;
  bool fullscreen_was_maximized_ = false;
  uint32_t fullscreen_saved_style_ = 0;
  uint32_t fullscreen_saved_ex_style_ = 0;
  // Pixels: the window rectangle to go back to, and the monitor's.
  Rect fullscreen_restore_bounds_;
  Rect fullscreen_monitor_bounds_;

  // What observers last heard, so each change is told once.
  bool notified_visible_ = false;
  bool notified_active_ = false;
  std::optional<Rect> notified_bounds_;
  WidgetShowState notified_show_state_ = WidgetShowState::kNormal;

  bool in_fullscreen_transition_ = false;
  bool initialized_ = false;
  bool closed_ = false;
  bool close_pending_ = false;
  bool owner_disabled_for_modal_ = false;
  ClosedReason closed_reason_ = ClosedReason::kUnspecified;

  std::unique_ptr<NativeWidget> native_widget_;
  std::unique_ptr<RootView> root_view_;
  std::unique_ptr<FocusManager> focus_manager_;
  NonClientView* non_client_view_ = nullptr;
  ObserverList<WidgetObserver> observers_;
  WeakPtrFactory<Widget> weak_factory_{this};
};

}  // namespace engine

#endif  // ENGINE_VIEWS_WIDGET_H_
