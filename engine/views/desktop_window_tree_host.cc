// The desktop host's default answers.
#include "engine/views/desktop_window_tree_host.h"

#include "engine/views/widget.h"

namespace engine {

// Supplies the base behaviour of a top-level window, which a subclass replaces hook by hook.
// Queries on activation, transparency and frame type ask the widget and have a fixed answer when
// there is none. The inset, menu and message hooks decline by returning false. Screen-capture and
// frame changes reach the OS through OsWindowTable and do nothing when Get returns null.
DesktopWindowTreeHost::DesktopWindowTreeHost() = default;
DesktopWindowTreeHost::~DesktopWindowTreeHost() = default;

bool DesktopWindowTreeHost::IsDesktop() const {
  return true;
}

bool DesktopWindowTreeHost::ShouldActivate() const {
  // Without a widget nothing forbids activation, so the answer is true, whereas
  // ShouldPaintAsActive answers false then.
  return !widget() || widget()->CanActivate();
}

bool DesktopWindowTreeHost::ShouldPaintAsActive() const {
  return widget() && widget()->IsActive();
}

void DesktopWindowTreeHost::PaintFrame() {
  ++frame_paint_count_;
  // Goes through the virtual query, so a subclass's answer is what gets recorded.
  frame_painted_active_ = ShouldPaintAsActive();
}

void DesktopWindowTreeHost::SetAllowScreenCapture(bool allowed) {
  if (OsWindowTable* table = OsWindowTable::Get())
    table->SetDisplayAffinity(handle(),
                              allowed ? WDA_NONE : WDA_EXCLUDEFROMCAPTURE);
}

bool DesktopWindowTreeHost::ShouldWindowBeTransparent() const {
  return widget() && widget()->IsTranslucent();
}

bool DesktopWindowTreeHost::GetClientAreaInsets(Insets* insets,
                                                OsMonitorHandle monitor) const {
  // |insets| is left untouched, so a caller must test the result before reading it.
  return false;
}

bool DesktopWindowTreeHost::GetDwmFrameInsetsInPixels(Insets* insets) const {
  return false;
}

int DesktopWindowTreeHost::GetTitlebarOverlayHeight() const {
  return 0;
}

bool DesktopWindowTreeHost::HandleMouseEventForWindowMenu(
    uint32_t message,
    const Point& screen_point) {
  return false;
}

bool DesktopWindowTreeHost::ShouldWindowContentsBeTransparent() const {
  return widget() && widget()->IsTranslucent();
}

bool DesktopWindowTreeHost::ShouldUseNativeFrame() const {
  return !widget() || widget()->ShouldUseNativeFrame();
}

void DesktopWindowTreeHost::FrameTypeChanged() {
  OsWindowTable* table = OsWindowTable::Get();
  if (!table || !handle())
    return;
  // The flags mask out move, size, z-order and activation, so the empty Rect is ignored and only
  // the frame is recomputed.
  table->SetPosition(handle(), 0, Rect(),
                     SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER |
                         SWP_NOACTIVATE);
  // The widget hears of the change after the OS call, and not at all when there was no window to
  // update.
  if (widget())
    widget()->OnFrameChanged();
}

bool DesktopWindowTreeHost::PreHandleMessage(uint32_t message,
                                             OsWParam wparam,
                                             OsLParam lparam,
                                             OsLResult* result) {
  return false;
}

}  // namespace engine
