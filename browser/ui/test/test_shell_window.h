// TestShellWindow: a ShellWindow whose platform half keeps its state in
// memory and logs every platform call, for tests of what the base and the
// runtime ask of a window.
#ifndef BROWSER_UI_TEST_TEST_SHELL_WINDOW_H_
#define BROWSER_UI_TEST_TEST_SHELL_WINDOW_H_

#include <string>
#include <vector>

#include "browser/ui/shell_window.h"
#include "engine/geometry/insets.h"

namespace vornelle {

// The content area is the window inset by a fixed frame (kFrameInsets);
// pixels convert to DIPs by `scale_factor`. Close() runs the close protocol;
// CloseNow() reports the window closed at once. UI thread.
class TestShellWindow : public ShellWindow {
 public:
  // top, left, bottom, right: a 30-DIP title bar and 8-DIP borders.
  static constexpr engine::Insets kFrameInsets{30, 8, 8, 8};

  TestShellWindow();
  explicit TestShellWindow(const engine::GenericValue::Dict& options,
                           ShellWindow* parent = nullptr);
  ~TestShellWindow() override;

  // The platform calls in order, e.g. "SetBounds 10,20 100x50",
  // "SetTitle app", "Show".
  const std::vector<std::string>& calls() const { return calls_; }
  void ClearCalls() { calls_.clear(); }
  void set_scale_factor(float scale) { scale_factor_ = scale; }

  // ShellWindow:
  void SetContentView(engine::View* view) override;
  void Close() override;
  void CloseNow() override;
  void Focus(bool focus) override;
  bool IsFocused() const override { return focused_; }
  void Show() override;
  void ShowInactive() override;
  void Hide() override;
  bool IsVisible() const override { return visible_; }
  bool IsEnabled() const override { return enabled_; }
  void SetEnabled(bool enabled) override;
  void Maximize() override;
  void Unmaximize() override;
  bool IsMaximized() const override { return maximized_; }
  void Minimize() override;
  void Restore() override;
  bool IsMinimized() const override { return minimized_; }
  void SetFullScreen(bool fullscreen) override;
  bool IsFullScreen() const override { return fullscreen_; }
  void SetBounds(const engine::Rect& bounds, bool animate) override;
  engine::Rect GetBounds() const override { return bounds_; }
  engine::Rect GetRestoreBounds() const override { return bounds_; }
  void SetResizable(bool resizable) override;
  bool IsResizable() const override { return resizable_; }
  void SetMovable(bool movable) override;
  bool IsMovable() const override { return movable_; }
  void SetMinimizable(bool minimizable) override;
  bool IsMinimizable() const override { return minimizable_; }
  void SetMaximizable(bool maximizable) override;
  bool IsMaximizable() const override { return maximizable_; }
  void SetFullScreenAllowed(bool allowed) override;
  bool IsFullScreenAllowed() const override { return fullscreen_allowed_; }
  void SetClosable(bool closable) override;
  bool IsClosable() const override { return closable_; }
  void SetAlwaysOnTop(bool on_top,
                      const std::string& level,
                      int relative_level) override;
  int GetAlwaysOnTopLevel() const override { return always_on_top_level_; }
  void Center() override;
  void SetTitle(const std::string& title) override;
  std::string GetTitle() const override { return title_; }
  void SetHiddenFromTaskbar(bool skip) override;
  void SetBackgroundColor(uint32_t argb) override;
  uint32_t GetBackgroundColor() const override { return background_color_; }
  void SetShadowEnabled(bool enabled) override;
  bool IsShadowEnabled() const override { return shadow_; }
  void SetOpacity(double opacity) override;
  double GetOpacity() const override { return opacity_; }
  engine::OsWindowHandle GetPlatformHandle() const override { return 0; }
  void SetSystemBackdrop(const std::string& material) override;
  engine::Rect ContentBoundsToWindowBounds(
      const engine::Rect& bounds) const override;
  engine::Rect WindowBoundsToContentBounds(
      const engine::Rect& bounds) const override;
  engine::Size ScreenToDipSize(const engine::Size& pixels) const override;
  int FramelessResizeBorderHitTest(const engine::Point& point) override;

 private:
  void Log(std::string call) { calls_.push_back(std::move(call)); }

  std::vector<std::string> calls_;
  float scale_factor_ = 1.0f;
  bool focused_ = false;
  bool visible_ = false;
  bool enabled_ = true;
  bool maximized_ = false;
  bool minimized_ = false;
  bool fullscreen_ = false;
  bool resizable_ = true;
  bool movable_ = true;
  bool minimizable_ = true;
  bool maximizable_ = true;
  bool fullscreen_allowed_ = true;
  bool closable_ = true;
  bool shadow_ = true;
  int always_on_top_level_ = 0;
  engine::Rect bounds_{0, 0, 800, 600};
  std::string title_;
  uint32_t background_color_ = 0xFFFFFFFF;
  double opacity_ = 1.0;
};

}  // namespace vornelle

#endif  // BROWSER_UI_TEST_TEST_SHELL_WINDOW_H_
