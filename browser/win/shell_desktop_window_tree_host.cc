// The runtime's desktop window host.
#include "browser/win/shell_desktop_window_tree_host.h"

#include "browser/win/dark_title_bar.h"
#include "engine/os/os_window_table.h"
#include "engine/views/widget.h"

namespace vornelle {

namespace {

// One flag for the whole process, not one per window.
bool g_draggable_region_suspended = false;

engine::EngineNativeTheme* NativeTheme() {
  return engine::EngineNativeTheme::GetInstanceForNativeUi();
}

}  // namespace

void SetDraggableRegionSuspended(bool suspended) {
  g_draggable_region_suspended = suspended;
}

bool IsDraggableRegionSuspended() {
  return g_draggable_region_suspended;
}

ShellDesktopWindowTreeHost::ShellDesktopWindowTreeHost(WindowMessageHook* hook)
    : hook_(hook) {}

ShellDesktopWindowTreeHost::~ShellDesktopWindowTreeHost() {
  StopObservingTheme();
}

// observing_theme_ makes a second call do nothing, as when WM_DESTROY came before the destructor;
// without the removal the theme would keep a pointer to a dead host.
void ShellDesktopWindowTreeHost::StopObservingTheme() {
  if (observing_theme_) {
    NativeTheme()->RemoveObserver(this);
    observing_theme_ = false;
  }
}

bool ShellDesktopWindowTreeHost::PreHandleMessage(uint32_t message,
                                                  engine::OsWParam wparam,
                                                  engine::OsLParam lparam,
                                                  engine::OsLResult* result) {
  // Support is tested only at creation. From then on observing_theme_ stands for it, so
  // WM_SETTINGCHANGE is ignored on a desktop without the attribute, and also after WM_DESTROY.
  if (message == engine::WM_NCCREATE && SupportsDarkModeAttribute()) {
    ApplyDarkModeToWindowFrame(handle());
    if (!observing_theme_) {
      NativeTheme()->AddObserver(this);
      observing_theme_ = true;
    }
  } else if (message == engine::WM_DESTROY) {
    StopObservingTheme();
  } else if (message == engine::WM_SETTINGCHANGE && observing_theme_ &&
             IsImmersiveColorSetChange(lparam)) {
    // The desktop's colour scheme changed: the frame follows at once.
    ApplyDarkModeToWindowFrame(handle());
  }
  // The hook sees the message after the host's own work, and its answer is the result; without a
  // hook the answer is false.
  return hook_ && hook_->PreHandleMessage(message, wparam, lparam, result);
}

void ShellDesktopWindowTreeHost::HandleThemeUpdated(
    engine::EngineNativeTheme* theme) {
  engine::OsWindowTable* table = engine::OsWindowTable::Get();
  if (!table || !handle())
    return;
  ApplyDarkModeToWindowFrame(handle());
  if (table->system_info().version_level() > engine::kOsVersion10_21H2)
    return;
  // Older desktops repaint the frame only on an activation change: send
  // one, with the frame painted inactive meanwhile.
  forced_activation_value_ = false;
  forcing_activation_ = true;
  const bool active = table->GetActive() == table->GetRoot(handle());
  // The state sent is the opposite of the present one, 0 for an active window and 1 otherwise, so
  // it counts as a change. While forcing_activation_ is set, ShouldPaintAsActive answers the
  // forced false.
  table->Send(handle(), engine::WM_NCACTIVATE, active ? 0 : 1, 0);
  forcing_activation_ = false;
  // Comes after the forcing ends, so that ShouldPaintAsActive asks the base class again by now.
  FrameTypeChanged();
}

bool ShellDesktopWindowTreeHost::ShouldPaintAsActive() const {
  if (forcing_activation_)
    return forced_activation_value_;
  return DesktopWindowTreeHost::ShouldPaintAsActive();
}

bool ShellDesktopWindowTreeHost::GetDwmFrameInsetsInPixels(
    engine::Insets* insets) const {
  // Only a maximized window without the system frame gets an answer, and then zero insets;
  // otherwise insets is left untouched.
  if (!hook_ || !insets || hook_->HostWindowHasSystemFrame() ||
      !hook_->HostWindowIsMaximized()) {
    return false;
  }
  *insets = engine::Insets();
  return true;
}

// Applies to the same windows as GetDwmFrameInsetsInPixels, given a window table. The inset is the
// sizing frame plus the padded border: metrics of 4 and 4 give 8.
bool ShellDesktopWindowTreeHost::GetClientAreaInsets(
    engine::Insets* insets,
    engine::OsMonitorHandle monitor) const {
  const engine::OsWindowTable* table = engine::OsWindowTable::Get();
  if (!table || !hook_ || !insets || hook_->HostWindowHasSystemFrame() ||
      !hook_->HostWindowIsMaximized()) {
    return false;
  }
  // A maximized window hangs its frame over the screen's edges; without
  // these insets its client area would too.
  const int frame = table->GetSystemMetric(engine::SM_CXSIZEFRAME) +
                    table->GetSystemMetric(engine::SM_CXPADDEDBORDER);
  *insets = engine::Insets(frame);
  return true;
}

int ShellDesktopWindowTreeHost::GetTitlebarOverlayHeight() const {
  return hook_ ? hook_->HostWindowTitleBarOverlayHeight() : 0;
}

bool ShellDesktopWindowTreeHost::HandleMouseEventForWindowMenu(
    uint32_t message,
    const engine::Point& screen_point) {
  if (!hook_ || message != engine::WM_NCRBUTTONUP ||
      hook_->HostWindowHasSystemFrame()) {
    return DesktopWindowTreeHost::HandleMouseEventForWindowMenu(message,
                                                                screen_point);
  }
  if (!hook_->HostWindowMenuRequested(screen_point.x(), screen_point.y()))
    return false;
  // Set before the base class runs, so code it reaches already sees the region suspended; the
  // base's own answer is dropped.
  SetDraggableRegionSuspended(true);
  DesktopWindowTreeHost::HandleMouseEventForWindowMenu(message, screen_point);
  return true;
}

void ShellDesktopWindowTreeHost::HandleVisibilityChanged(bool visible) {
  DesktopWindowTreeHost::HandleVisibilityChanged(visible);
  if (visible)
    ReconcileScreenCapture();
}

void ShellDesktopWindowTreeHost::SetAllowScreenCapture(bool allowed) {
  if (allowed == screen_capture_allowed_)
    return;
  screen_capture_allowed_ = allowed;
  // While the window is hidden the wish is only stored; HandleVisibilityChanged applies it on the
  // next show.
  if (widget() && widget()->IsVisible())
    ReconcileScreenCapture();
}

void ShellDesktopWindowTreeHost::ReconcileScreenCapture() {
  engine::OsWindowTable* table = engine::OsWindowTable::Get();
  uint32_t affinity = engine::WDA_NONE;
  if (!table || !table->GetDisplayAffinity(handle(), &affinity))
    return;
  // Any affinity but WDA_NONE counts as disallowed. With capture allowed and
  // WDA_EXCLUDEFROMCAPTURE set, false differs from true and the affinity is written; when the two
  // agree, nothing is.
  if ((affinity == engine::WDA_NONE) == screen_capture_allowed_)
    return;
  table->SetDisplayAffinity(handle(), screen_capture_allowed_
                                          ? engine::WDA_NONE
                                          : engine::WDA_EXCLUDEFROMCAPTURE);
}

bool ShellDesktopWindowTreeHost::ShouldWindowContentsBeTransparent() const {
  return force_transparent_ || (hook_ && hook_->HostWindowIsTranslucent());
}

bool ShellDesktopWindowTreeHost::ShouldWindowBeTransparent() const {
  // An opacity below 1.0, say 0.5, counts here but not in ShouldWindowContentsBeTransparent, which
  // looks at translucency and force_transparent_.
  return hook_ &&
         (hook_->HostWindowOpacity() < 1.0 || hook_->HostWindowIsTranslucent());
}

}  // namespace vornelle
