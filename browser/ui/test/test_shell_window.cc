// The in-memory platform half of TestShellWindow.
#include "browser/ui/test/test_shell_window.h"

#include <cmath>
#include <string>

namespace vornelle {

namespace {

// Turns each platform request on the window into a line of text in the call log, then into a
// change of plain members that the header's getters read back. The log line is written first, so
// it records the argument as asked for even where the stored state ends up different. Showing,
// hiding and closing also call the inherited Notify methods, which is how the base hears of them
// without a real desktop window. The geometry methods at the end do not log; they compute from the
// fixed frame and the scale factor.
std::string OnOff(bool value) {
  return value ? "true" : "false";
}

}  // namespace

TestShellWindow::TestShellWindow()
    : TestShellWindow(engine::GenericValue::Dict()) {}

TestShellWindow::TestShellWindow(const engine::GenericValue::Dict& options,
                                 ShellWindow* parent)
    : ShellWindow(options, parent) {}

TestShellWindow::~TestShellWindow() = default;

// Only the call is recorded; the view is neither kept nor attached here.
void TestShellWindow::SetContentView(engine::View* view) {
  Log("SetContentView");
}

// Reports a click on the close button and leaves the decision to the base; unlike CloseNow(), this
// does not itself report the window as closed.
void TestShellWindow::Close() {
  Log("Close");
  NotifyCloseButtonClicked();
}

void TestShellWindow::CloseNow() {
  Log("CloseNow");
  NotifyWindowClosed();
}

void TestShellWindow::Focus(bool focus) {
  Log("Focus " + OnOff(focus));
  focused_ = focus;
}

void TestShellWindow::Show() {
  Log("Show");
  visible_ = true;
  focused_ = true;
  NotifyWindowShow();
}

// Leaves focused_ as it was, which is the one difference in state from Show().
void TestShellWindow::ShowInactive() {
  Log("ShowInactive");
  visible_ = true;
  NotifyWindowShow();
}

void TestShellWindow::Hide() {
  Log("Hide");
  visible_ = false;
  NotifyWindowHide();
}

void TestShellWindow::SetEnabled(bool enabled) {
  Log("SetEnabled " + OnOff(enabled));
  enabled_ = enabled;
}

void TestShellWindow::Maximize() {
  Log("Maximize");
  maximized_ = true;
}

void TestShellWindow::Unmaximize() {
  Log("Unmaximize");
  maximized_ = false;
}

void TestShellWindow::Minimize() {
  Log("Minimize");
  minimized_ = true;
}

// Clears only the minimized flag, so a window maximized before Minimize() still reports itself
// maximized afterwards.
void TestShellWindow::Restore() {
  Log("Restore");
  minimized_ = false;
}

void TestShellWindow::SetFullScreen(bool fullscreen) {
  Log("SetFullScreen " + OnOff(fullscreen));
  // While full screen is disallowed, requests in both directions are logged but leave fullscreen_
  // unchanged.
  if (fullscreen_allowed_)
    fullscreen_ = fullscreen;
}

// The bounds take effect at once whatever `animate` says, and the flag does not appear in the log.
void TestShellWindow::SetBounds(const engine::Rect& bounds, bool animate) {
  Log("SetBounds " + bounds.ToString());
  bounds_ = bounds;
}

void TestShellWindow::SetResizable(bool resizable) {
  Log("SetResizable " + OnOff(resizable));
  resizable_ = resizable;
}

void TestShellWindow::SetMovable(bool movable) {
  Log("SetMovable " + OnOff(movable));
  movable_ = movable;
}

void TestShellWindow::SetMinimizable(bool minimizable) {
  Log("SetMinimizable " + OnOff(minimizable));
  minimizable_ = minimizable;
}

void TestShellWindow::SetMaximizable(bool maximizable) {
  Log("SetMaximizable " + OnOff(maximizable));
  maximizable_ = maximizable;
}

void TestShellWindow::SetFullScreenAllowed(bool allowed) {
  Log("SetFullScreenAllowed " + OnOff(allowed));
  fullscreen_allowed_ = allowed;
}

void TestShellWindow::SetClosable(bool closable) {
  Log("SetClosable " + OnOff(closable));
  closable_ = closable;
}

void TestShellWindow::SetAlwaysOnTop(bool on_top,
                                     const std::string& level,
                                     int relative_level) {
  Log("SetAlwaysOnTop " + OnOff(on_top) + " " + level + " " +
      std::to_string(relative_level));
  // The stored level is just 1 or 0; `level` and `relative_level` can be checked only through the
  // log.
  always_on_top_level_ = on_top ? 1 : 0;
}

// Logged only: bounds_ does not move.
void TestShellWindow::Center() {
  Log("Center");
}

void TestShellWindow::SetTitle(const std::string& title) {
  Log("SetTitle " + title);
  title_ = title;
}

void TestShellWindow::SetHiddenFromTaskbar(bool skip) {
  Log("SetHiddenFromTaskbar " + OnOff(skip));
}

void TestShellWindow::SetBackgroundColor(uint32_t argb) {
  char text[16];
  // Eight hex digits and the terminator fit the buffer; 0xFF is logged as 000000FF.
  snprintf(text, sizeof(text), "%08X", argb);
  Log(std::string("SetBackgroundColor ") + text);
  background_color_ = argb;
}

void TestShellWindow::SetShadowEnabled(bool enabled) {
  Log("SetShadowEnabled " + OnOff(enabled));
  shadow_ = enabled;
}

void TestShellWindow::SetOpacity(double opacity) {
  Log("SetOpacity " + std::to_string(opacity));
  // NaN and infinities are stored as fully opaque, while finite values are kept unclamped. The log
  // has the raw argument with six decimals, so 0.5 reads 0.500000.
  opacity_ = std::isfinite(opacity) ? opacity : 1.0;
}

void TestShellWindow::SetSystemBackdrop(const std::string& material) {
  Log("SetSystemBackdrop " + material);
  StoreSystemBackdrop(material);
}

engine::Rect TestShellWindow::ContentBoundsToWindowBounds(
    const engine::Rect& bounds) const {
  engine::Rect window = bounds;
  // Negated insets grow the rectangle: content at 100,100 of 200x100 gives a window at 92,70 of
  // 216x138.
  window.Inset(engine::Insets(-kFrameInsets.top(), -kFrameInsets.left(),
                              -kFrameInsets.bottom(), -kFrameInsets.right()));
  return window;
}

engine::Rect TestShellWindow::WindowBoundsToContentBounds(
    const engine::Rect& bounds) const {
  engine::Rect content = bounds;
  // The reverse of the conversion above: the default 800x600 window at 0,0 has its content at
  // 8,30, sized 784x562.
  content.Inset(kFrameInsets);
  return content;
}

engine::Size TestShellWindow::ScreenToDipSize(
    const engine::Size& pixels) const {
  // Rounds up so that a partial DIP still counts: 101 pixels at a scale of 1.5 are 67.33 DIPs,
  // returned as 68.
  return engine::Size(
      static_cast<int>(std::ceil(pixels.width() / scale_factor_)),
      static_cast<int>(std::ceil(pixels.height() / scale_factor_)));
}

int TestShellWindow::FramelessResizeBorderHitTest(const engine::Point& point) {
  // A 4-DIP border on the left edge is enough for the base's hit test.
  return point.x() < 4 ? engine::HTLEFT : engine::HTNOWHERE;
}

}  // namespace vornelle
