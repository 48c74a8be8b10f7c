// ShellWindow: the main process's platform-neutral top-level window. It owns
// the window's widget, keeps the state that creation options and script set
// (size constraints, frame and translucency, title-bar overlay, background
// material, parent, modality), keeps its observers and draggable-region
// providers, converts between window and content geometry, and declares what
// the views window (ShellWindowViews) implements.
#ifndef BROWSER_UI_SHELL_WINDOW_H_
#define BROWSER_UI_SHELL_WINDOW_H_

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser/ui/shell_window_observer.h"
#include "browser/ui/size_constraints.h"
#include "engine/base/observer_list.h"
#include "engine/base/supports_user_data.h"
#include "engine/base/values.h"
#include "engine/base/weak_ptr.h"
#include "engine/geometry/point.h"
#include "engine/geometry/rect.h"
#include "engine/geometry/size.h"
#include "engine/os/os_window_messages.h"
#include "engine/views/widget_delegate.h"

namespace engine {
class MenuModel;
class View;
class Widget;
}  // namespace engine

namespace vornelle {

enum class TitleBarStyle : int32_t {
  kDefault = 0,
  // The window draws its own title bar; the desktop frame goes.
  kCustom = 1,
};

// Answers a hit-test code for a point in window coordinates (0 for none);
// the page's draggable regions answer HTCAPTION. Not owned by the window.
class DraggableRegionProvider {
 public:
  virtual int NonClientHitTest(const engine::Point& point) = 0;

 protected:
  virtual ~DraggableRegionProvider() = default;
};

// The creation options' keys (lowerCamelCase, as script writes them). A key
// whose value has the wrong type counts as absent.
namespace window_options {
// clang-format off
inline constexpr char kTransparent[] = "transparent";
inline constexpr char kFrame[] = "frame";
inline constexpr char kTitleBarStyle[] = "titleBarStyle";
inline constexpr char kTitleBarOverlay[] = "titleBarOverlay";
inline constexpr char kOverlayHeight[] = "height";
inline constexpr char kBackgroundMaterial[] = "backgroundMaterial";
inline constexpr char kModal[] = "modal";
inline constexpr char kX[] = "x";
inline constexpr char kY[] = "y";
inline constexpr char kCenter[] = "center";
inline constexpr char kUseContentSize[] = "useContentSize";
inline constexpr char kMinWidth[] = "minWidth";
inline constexpr char kMinHeight[] = "minHeight";
inline constexpr char kMaxWidth[] = "maxWidth";
inline constexpr char kMaxHeight[] = "maxHeight";
inline constexpr char kClosable[] = "closable";
inline constexpr char kMovable[] = "movable";
inline constexpr char kHasShadow[] = "hasShadow";
inline constexpr char kOpacity[] = "opacity";
inline constexpr char kAlwaysOnTop[] = "alwaysOnTop";
inline constexpr char kFullscreen[] = "fullscreen";
inline constexpr char kFullscreenable[] = "fullscreenable";
inline constexpr char kResizable[] = "resizable";
inline constexpr char kSkipTaskbar[] = "skipTaskbar";
inline constexpr char kBackgroundColor[] = "backgroundColor";
inline constexpr char kTitle[] = "title";
inline constexpr char kShow[] = "show";
// clang-format on

// The title-bar style that hides the desktop's title bar.
inline constexpr char kCustomTitleBarStyle[] = "hidden";
// The background material that means no system backdrop.
inline constexpr char kPlainMaterial[] = "none";
}  // namespace window_options

// Lives on the UI thread. Construction lists the window in WindowList; the
// window leaves the list when it reports that it closed
// (NotifyWindowClosed()), at the latest when it is destroyed. Who owns a
// window is its kind's business (a script window owns its native window).
// The widget is owned; the parent, observers and providers are not.
class ShellWindow : public engine::SupportsUserData,
                    public engine::WidgetDelegate {
 public:
  // Reads the options the constructor needs (frame, transparency, title-bar
  // style and overlay, background material, and modal when `parent` is
  // given); InitFromOptions applies the rest.
  ShellWindow(const engine::GenericValue::Dict& options, ShellWindow* parent);
  ShellWindow(const ShellWindow&) = delete;
  ShellWindow& operator=(const ShellWindow&) = delete;
  ~ShellWindow() override;

  // Applies the remaining creation options through the operations below, in
  // a fixed order (position or centring, size constraints, the flags,
  // opacity, level, full screen, colour, title, and finally showing).
  void InitFromOptions(const engine::GenericValue::Dict& options);

  // The platform's part. Geometry is screen DIPs.
  // Shows `view` as the content (null shows none). The view stays its
  // maker's: it must be owned by its client, and the window lets it go when
  // replaced or closed.
  virtual void SetContentView(engine::View* view) = 0;
  // Asks to close (observers may prevent it); CloseNow does not ask.
  virtual void Close() = 0;
  virtual void CloseNow() = 0;
  virtual void Focus(bool focus) = 0;
  virtual bool IsFocused() const = 0;
  virtual void Show() = 0;
  virtual void ShowInactive() = 0;
  virtual void Hide() = 0;
  virtual bool IsVisible() const = 0;
  virtual bool IsEnabled() const = 0;
  virtual void SetEnabled(bool enabled) = 0;
  virtual void Maximize() = 0;
  virtual void Unmaximize() = 0;
  virtual bool IsMaximized() const = 0;
  virtual void Minimize() = 0;
  virtual void Restore() = 0;
  virtual bool IsMinimized() const = 0;
  // Does nothing while full screen is not allowed.
  virtual void SetFullScreen(bool fullscreen) = 0;
  virtual bool IsFullScreen() const = 0;
  virtual void SetBounds(const engine::Rect& bounds, bool animate) = 0;
  virtual engine::Rect GetBounds() const = 0;
  virtual engine::Size GetContentSize() const;
  virtual engine::Rect GetContentBounds() const;
  virtual engine::Rect GetRestoreBounds() const = 0;
  virtual void SetSizeConstraints(const SizeConstraints& constraints);
  virtual SizeConstraints GetSizeConstraints() const;
  virtual void SetContentSizeConstraints(const SizeConstraints& constraints);
  virtual SizeConstraints GetContentSizeConstraints() const;
  virtual void SetResizable(bool resizable) = 0;
  virtual bool IsResizable() const = 0;
  // A window that is not movable refuses user moves.
  virtual void SetMovable(bool movable) = 0;
  virtual bool IsMovable() const = 0;
  virtual void SetMinimizable(bool minimizable) = 0;
  virtual bool IsMinimizable() const = 0;
  virtual void SetMaximizable(bool maximizable) = 0;
  virtual bool IsMaximizable() const = 0;
  virtual void SetFullScreenAllowed(bool allowed) = 0;
  virtual bool IsFullScreenAllowed() const = 0;
  virtual void SetClosable(bool closable) = 0;
  virtual bool IsClosable() const = 0;
  virtual void SetAlwaysOnTop(bool on_top,
                              const std::string& level,
                              int relative_level) = 0;
  // 0 means not on top.
  virtual int GetAlwaysOnTopLevel() const = 0;
  // Centres the window on its screen with its current (restored) size.
  virtual void Center() = 0;
  virtual void SetTitle(const std::string& title) = 0;
  virtual std::string GetTitle() const = 0;
  virtual void SetHiddenFromTaskbar(bool skip) = 0;
  virtual void SetBackgroundColor(uint32_t argb) = 0;
  virtual uint32_t GetBackgroundColor() const = 0;
  virtual void SetShadowEnabled(bool enabled) = 0;
  virtual bool IsShadowEnabled() const = 0;
  // 0 to 1; NaN or an infinity counts as 1.
  virtual void SetOpacity(double opacity) = 0;
  virtual double GetOpacity() const = 0;
  // Base: stores the pointer.
  virtual void SetParentWindow(ShellWindow* parent);
  // The window's menu, shown in its menu bar and answering its accelerators;
  // null removes it. Not owned: it outlives the window's use of it or is
  // replaced first. Base: nothing.
  virtual void SetMenu(engine::MenuModel* model) {}
  // Whether the menu bar hides until Alt shows it. Base: stores the flag.
  virtual void SetMenuBarAutoHidden(bool auto_hide) {
    menu_bar_auto_hidden_ = auto_hide;
  }
  virtual bool IsMenuBarAutoHidden() const { return menu_bar_auto_hidden_; }
  // Shows or hides the menu bar (of a window that has one). Base: nothing.
  virtual void ShowMenuBar(bool visible) {}
  virtual bool IsMenuBarShown() const { return false; }
  virtual engine::OsWindowHandle GetPlatformHandle() const = 0;
  // Stores the name (StoreSystemBackdrop) and applies it.
  virtual void SetSystemBackdrop(const std::string& material) = 0;
  // Base: stores both.
  virtual void SetAspectRatio(double ratio, const engine::Size& extra_size);
  virtual engine::Rect ContentBoundsToWindowBounds(
      const engine::Rect& bounds) const = 0;
  virtual engine::Rect WindowBoundsToContentBounds(
      const engine::Rect& bounds) const = 0;
  // A size in physical pixels of the window's display, in DIPs.
  virtual engine::Size ScreenToDipSize(const engine::Size& pixels) const = 0;
  // The frameless frame view's resize-border code at `point` (window DIPs),
  // 0 when the point is on no border.
  virtual int FramelessResizeBorderHitTest(const engine::Point& point) = 0;

  // Geometry built on the operations above.
  engine::Size GetSize() const { return GetBounds().size(); }
  engine::Point GetPosition() const { return GetBounds().origin(); }
  bool IsNormal() const;
  void SetSize(const engine::Size& size, bool animate = false);
  void SetPosition(const engine::Point& position, bool animate = false);
  void SetContentSize(const engine::Size& size, bool animate = false);
  void SetContentBounds(const engine::Rect& bounds, bool animate = false);
  void SetMinimumSize(const engine::Size& size);
  engine::Size GetMinimumSize() const;
  void SetMaximumSize(const engine::Size& size);
  engine::Size GetMaximumSize() const;
  engine::Size GetContentMinimumSize() const;
  // The content maximum; a transparent window's is never below 64 x 64
  // display pixels.
  engine::Size GetContentMaximumSize() const;

  // State.
  int32_t id() const { return id_; }
  bool IsClosed() const { return is_closed_; }
  // Transparent, or given a system backdrop material.
  bool IsTranslucent() const;
  bool transparent() const { return transparent_; }
  bool has_frame() const { return has_frame_; }
  void set_has_frame(bool has_frame) { has_frame_ = has_frame; }
  bool is_modal() const { return is_modal_; }
  ShellWindow* parent() const { return parent_; }
  TitleBarStyle title_bar_style() const { return title_bar_style_; }
  bool titlebar_overlay_enabled() const { return titlebar_overlay_; }
  int titlebar_overlay_height() const { return titlebar_overlay_height_; }
  void set_titlebar_overlay_height(int height) {
    titlebar_overlay_height_ = height;
  }
  const std::string& background_material() const {
    return background_material_;
  }
  void StoreSystemBackdrop(const std::string& material) {
    background_material_ = material;
  }
  double aspect_ratio() const { return aspect_ratio_; }
  const engine::Size& aspect_ratio_extra_size() const {
    return aspect_ratio_extra_size_;
  }
  std::optional<engine::Rect> GetTitleBarOverlayRect() const {
    return titlebar_overlay_rect_;
  }
  void SetTitleBarOverlayRect(const engine::Rect& rect) {
    titlebar_overlay_rect_ = rect;
  }
  // When not empty, the window's accessible title.
  void SetAccessibleTitle(const std::u16string& title) {
    accessible_title_ = title;
  }
  void set_frameless_hit_test(bool frameless_hit_test) {
    frameless_hit_test_ = frameless_hit_test;
  }

  engine::Widget* widget() const { return widget_.get(); }

  // The accessible title when one was set, else the title.
  std::u16string GetAccessibleTitle() const;

  // Hit testing (window DIPs): a frameless (or frameless-hit-testing)
  // resizable window's resize borders first, nothing while full screen,
  // then the draggable-region providers in list order.
  int NonClientHitTest(const engine::Point& point);
  // Adding puts a provider first unless it is listed already; removing
  // erases it.
  void AddDraggableRegionProvider(DraggableRegionProvider* provider);
  void RemoveDraggableRegionProvider(DraggableRegionProvider* provider);

  // Observers.
  void AddObserver(ShellWindowObserver* observer);
  void RemoveObserver(ShellWindowObserver* observer);
  bool HasObserver(const ShellWindowObserver* observer) const;

  // Notifiers: each calls its observer operation on every observer in list
  // order; those with a prevent flag answer whether anybody prevented.
  // The close protocol: OnCloseButtonClicked, then (unless prevented)
  // OnWindowClose, then (unless prevented) CloseNow. A prevented close
  // tells the window list's observers.
  void NotifyCloseButtonClicked();
  // The window has closed: once, OnWindowClosed, then it leaves the window
  // list. Runs from the window's close path and from its destruction.
  void NotifyWindowClosed();
  // A request to close was refused; the window list's observers hear of it.
  void NotifyWindowCloseCancelled();
  bool NotifyWindowEndSessionQuery(const std::vector<std::string>& reasons);
  void NotifyWindowEndSession(const std::vector<std::string>& reasons);
  void NotifyWindowBlur();
  void NotifyWindowFocus();
  void NotifyWindowShow();
  void NotifyWindowHide();
  void NotifyWindowMaximize();
  void NotifyWindowUnmaximize();
  void NotifyWindowMinimize();
  void NotifyWindowRestore();
  bool NotifyWindowWillResize(const engine::Rect& new_bounds, ResizeEdge edge);
  // The overlay layout first, then OnWindowResize.
  void NotifyWindowResize();
  void NotifyWindowResized();
  bool NotifyWindowWillMove(const engine::Rect& new_bounds);
  void NotifyWindowMove();
  void NotifyWindowMoved();
  // The overlay layout first, then the full-screen operation.
  void NotifyWindowEnterFullScreen();
  void NotifyWindowLeaveFullScreen();
  void NotifyWindowEnterContentFullScreen();
  void NotifyWindowLeaveContentFullScreen();
  void NotifyWindowAlwaysOnTopChanged();
  bool NotifySystemContextMenu(int x, int y);
  void NotifyWindowMessage(uint32_t message, uint64_t wparam, int64_t lparam);
  void NotifyAppCommand(const std::string& command_name);
  void NotifyTitleBarOverlayLayout();

  engine::WeakPtr<ShellWindow> GetWeakPtr() const {
    return weak_factory_.GetWeakPtr();
  }

 private:
  bool titlebar_overlay_ = false;
  int titlebar_overlay_height_ = 0;
  TitleBarStyle title_bar_style_ = TitleBarStyle::kDefault;
  std::optional<SizeConstraints> size_constraints_;
  std::optional<SizeConstraints> content_size_constraints_;
  std::unique_ptr<engine::Widget> widget_;
  int32_t id_ = 0;
  bool transparent_ = false;
  bool has_frame_ = true;
  bool menu_bar_auto_hidden_ = false;
  bool frameless_hit_test_ = false;
  bool is_closed_ = false;
  double aspect_ratio_ = 0;
  engine::Size aspect_ratio_extra_size_;
  ShellWindow* parent_ = nullptr;
  bool is_modal_ = false;
  std::list<DraggableRegionProvider*> draggable_region_providers_;
  engine::ObserverList<ShellWindowObserver> observers_;
  std::u16string accessible_title_;
  std::string background_material_;
  engine::Rect titlebar_overlay_rect_;
  engine::WeakPtrFactory<ShellWindow> weak_factory_{this};
};

}  // namespace vornelle

#endif  // BROWSER_UI_SHELL_WINDOW_H_
