// The platform-neutral half of every native window: option tables, size
// constraints, hit testing and the observer notifications.
#include "browser/ui/shell_window.h"

#include <algorithm>
#include <limits>

#include "browser/ui/window_list.h"
#include "browser/win/shell_desktop_window_tree_host.h"
#include "common/api/app_lifecycle_hooks.h"
#include "common/api/color_string.h"
#include "engine/base/utf_string_conversions.h"
#include "engine/views/widget.h"

namespace vornelle {

namespace {

namespace opts = window_options;

// Holds the window state and rules that need no platform code: it reads the creation options,
// converts between window and content sizes, decides what a point on the frame hits and passes
// events to observers. The constructor stores the options that other code reads back and joins the
// window list; InitFromOptions later applies the rest through the window's setters and shows the
// window last. Size limits are kept in one of two forms, window or content, and the other is
// derived when asked for. Closing ends in NotifyWindowClosed, which takes effect once and leaves
// the list.
constexpr int kUnbounded = std::numeric_limits<int>::max();

// The first window gets id 1, so 0 is never the id of an early window.
int32_t NextWindowId() {
  static int32_t next_id = 0;
  return ++next_id;
}

}  // namespace

ShellWindow::ShellWindow(const engine::GenericValue::Dict& options,
                         ShellWindow* parent)
    : widget_(std::make_unique<engine::Widget>()),
      id_(NextWindowId()),
      parent_(parent) {
  // Here and in the next line an absent option keeps the member's default.
  transparent_ = options.FindBool(opts::kTransparent).value_or(transparent_);
  has_frame_ = options.FindBool(opts::kFrame).value_or(has_frame_);
  // A style other than the custom one, known or not, selects the default; without the option the
  // member stays as it is.
  if (const std::string* style = options.FindString(opts::kTitleBarStyle)) {
    title_bar_style_ = *style == opts::kCustomTitleBarStyle
                           ? TitleBarStyle::kCustom
                           : TitleBarStyle::kDefault;
  }
  if (const std::string* material =
          options.FindString(opts::kBackgroundMaterial)) {
    background_material_ = *material;
  }
  // The option is either a dictionary or a boolean. A dictionary turns the overlay on even when it
  // is empty, and a missing or negative height counts as 0; a boolean sets just the switch.
  if (const auto* overlay = options.FindDict(opts::kTitleBarOverlay)) {
    titlebar_overlay_ = true;
    titlebar_overlay_height_ =
        std::max(0, overlay->FindInt(opts::kOverlayHeight).value_or(0));
  } else if (auto overlay_enabled = options.FindBool(opts::kTitleBarOverlay)) {
    titlebar_overlay_ = *overlay_enabled;
  }
  // A window without a parent ignores the modal option.
  if (parent)
    is_modal_ = options.FindBool(opts::kModal).value_or(false);
  // Comes after the option fields are set; NotifyWindowClosed is the counterpart that takes the
  // window off the list.
  WindowList::AddWindow(this);
}

// The widget is closed while this object's members still exist. If that close has already led to
// NotifyWindowClosed, the call below does nothing; otherwise it tells the observers and leaves the
// list now.
ShellWindow::~ShellWindow() {
  if (widget_ && widget_->native_widget() && !widget_->IsClosed())
    widget_->CloseNow();
  NotifyWindowClosed();
  weak_factory_.InvalidateWeakPtrs();
}

void ShellWindow::InitFromOptions(const engine::GenericValue::Dict& options) {
  auto x = options.FindInt(opts::kX);
  auto y = options.FindInt(opts::kY);
  // A position needs both coordinates. With just one of them it is ignored, and the center option
  // decides instead.
  if (x && y) {
    // Twice: the first move may land the window on a display of another
    // scale, which changes its size in DIPs; the second places it again.
    SetPosition(engine::Point(*x, *y));
    SetPosition(engine::Point(*x, *y));
  } else if (options.FindBool(opts::kCenter).value_or(false)) {
    Center();
  }

  const bool use_content_size =
      options.FindBool(opts::kUseContentSize).value_or(false);
  // The limits are read and written back in the same form, so that options meant for the content
  // area are not taken as window sizes.
  SizeConstraints constraints =
      use_content_size ? GetContentSizeConstraints() : GetSizeConstraints();
  // Minimum: a value of 0 or less is no minimum.
  const engine::Size current_min = constraints.GetMinimumSize();
  // A missing side keeps the current minimum: with a current minimum of 200 by 100, a minimum
  // width option of 300 alone gives 300 by 100, and a width of -10 gives 0 by 100.
  const int min_width = std::max(
      0, options.FindInt(opts::kMinWidth).value_or(current_min.width()));
  const int min_height = std::max(
      0, options.FindInt(opts::kMinHeight).value_or(current_min.height()));
  constraints.set_minimum_size(engine::Size(min_width, min_height));
  // Maximum: a value of 0 or less is unbounded.
  auto unbounded_if_not_positive = [](int value) {
    return value <= 0 ? kUnbounded : value;
  };
  const engine::Size current_max = constraints.GetMaximumSize();
  auto max_width = options.FindInt(opts::kMaxWidth);
  auto max_height = options.FindInt(opts::kMaxHeight);
  // Giving one side is enough to set a maximum, and the other then falls back to its current
  // value. With a maximum width of 800 and a current maximum height of 0, the result is 800 by
  // unbounded. With neither option, an existing maximum is written back when both of its sides are
  // nonzero.
  if (max_width || max_height ||
      (current_max.width() != 0 && current_max.height() != 0)) {
    constraints.set_maximum_size(engine::Size(
        unbounded_if_not_positive(max_width.value_or(current_max.width())),
        unbounded_if_not_positive(max_height.value_or(current_max.height()))));
  }
  if (use_content_size)
    SetContentSizeConstraints(constraints);
  else
    SetSizeConstraints(constraints);

  // From here on, options read with a plain if call their setter only when present, so the
  // window's own default stands otherwise.
  if (auto closable = options.FindBool(opts::kClosable))
    SetClosable(*closable);
  if (auto movable = options.FindBool(opts::kMovable))
    SetMovable(*movable);
  if (auto shadow = options.FindBool(opts::kHasShadow))
    SetShadowEnabled(*shadow);
  if (auto opacity = options.FindDouble(opts::kOpacity))
    SetOpacity(*opacity);
  if (options.FindBool(opts::kAlwaysOnTop).value_or(false))
    SetAlwaysOnTop(true, "floating", 0);
  const bool fullscreen = options.FindBool(opts::kFullscreen).value_or(false);
  // Permission is settled before fullscreen is entered, so SetFullScreen runs with the final
  // setting in place.
  SetFullScreenAllowed(options.FindBool(opts::kFullscreenable).value_or(true));
  if (fullscreen)
    SetFullScreen(true);
  if (auto resizable = options.FindBool(opts::kResizable))
    SetResizable(*resizable);
  if (auto skip_taskbar = options.FindBool(opts::kSkipTaskbar))
    SetHiddenFromTaskbar(*skip_taskbar);
  if (const std::string* material =
          options.FindString(opts::kBackgroundMaterial)) {
    SetSystemBackdrop(*material);
  }
  if (const std::string* color = options.FindString(opts::kBackgroundColor))
    SetBackgroundColor(ParseColorString(*color));
  else
    SetBackgroundColor(IsTranslucent() ? 0x00000000 : 0xFFFFFFFF);
  if (const std::string* title = options.FindString(opts::kTitle))
    SetTitle(*title);
  else
    SetTitle(GetAppLifecycleHooks().GetName());
  // Showing is the last step, so the window appears with the settings above already applied.
  if (options.FindBool(opts::kShow).value_or(true))
    Show();
}

engine::Size ShellWindow::GetContentSize() const {
  return GetContentBounds().size();
}

engine::Rect ShellWindow::GetContentBounds() const {
  return WindowBoundsToContentBounds(GetBounds());
}

// At most one of the two constraint fields is set at a time. Dropping the content form here keeps
// an older limit from competing with the new one.
void ShellWindow::SetSizeConstraints(const SizeConstraints& constraints) {
  content_size_constraints_.reset();
  size_constraints_ = constraints;
}

// The stored window form wins; otherwise the content form is converted. If the frame adds 16 by
// 39, a content minimum of 300 by 200 comes back as a window minimum of 316 by 239.
SizeConstraints ShellWindow::GetSizeConstraints() const {
  if (size_constraints_)
    return *size_constraints_;
  if (!content_size_constraints_)
    return SizeConstraints();
  SizeConstraints constraints;
  // Each limit is converted only if it is set. Converting an absent one would turn the size of the
  // frame into a limit.
  if (content_size_constraints_->HasMaximumSize()) {
    constraints.set_maximum_size(
        ContentBoundsToWindowBounds(
            engine::Rect(content_size_constraints_->GetMaximumSize()))
            .size());
  }
  if (content_size_constraints_->HasMinimumSize()) {
    constraints.set_minimum_size(
        ContentBoundsToWindowBounds(
            engine::Rect(content_size_constraints_->GetMinimumSize()))
            .size());
  }
  return constraints;
}

// The mirror of SetSizeConstraints: the window form is dropped, and window limits are derived from
// the content form from now on.
void ShellWindow::SetContentSizeConstraints(
    const SizeConstraints& constraints) {
  size_constraints_.reset();
  content_size_constraints_ = constraints;
}

// Works as GetSizeConstraints does, in the other direction: with the same frame, a window minimum
// of 316 by 239 gives a content minimum of 300 by 200.
SizeConstraints ShellWindow::GetContentSizeConstraints() const {
  if (content_size_constraints_)
    return *content_size_constraints_;
  if (!size_constraints_)
    return SizeConstraints();
  SizeConstraints constraints;
  if (size_constraints_->HasMaximumSize()) {
    constraints.set_maximum_size(
        WindowBoundsToContentBounds(
            engine::Rect(size_constraints_->GetMaximumSize()))
            .size());
  }
  if (size_constraints_->HasMinimumSize()) {
    constraints.set_minimum_size(
        WindowBoundsToContentBounds(
            engine::Rect(size_constraints_->GetMinimumSize()))
            .size());
  }
  return constraints;
}

void ShellWindow::SetParentWindow(ShellWindow* parent) {
  parent_ = parent;
}

// Records the values; no resize happens here.
void ShellWindow::SetAspectRatio(double ratio, const engine::Size& extra_size) {
  aspect_ratio_ = ratio;
  aspect_ratio_extra_size_ = extra_size;
}

bool ShellWindow::IsNormal() const {
  if (IsMinimized())
    return false;
  if (IsMaximized())
    return false;
  return !IsFullScreen();
}

void ShellWindow::SetSize(const engine::Size& size, bool animate) {
  // engine::Rect saturates the far edge, so the bounds never wrap around.
  SetBounds(engine::Rect(GetPosition(), size), animate);
}

void ShellWindow::SetPosition(const engine::Point& position, bool animate) {
  SetBounds(engine::Rect(position, GetSize()), animate);
}

// The rectangle at the origin serves just to add the frame; its converted position is dropped and
// the window stays where it is.
void ShellWindow::SetContentSize(const engine::Size& size, bool animate) {
  SetSize(ContentBoundsToWindowBounds(engine::Rect(size)).size(), animate);
}

void ShellWindow::SetContentBounds(const engine::Rect& bounds, bool animate) {
  SetBounds(ContentBoundsToWindowBounds(bounds), animate);
}

// Reads the limits in window form, so the maximum is kept. If they were held in content form,
// writing them back switches the window to the window form.
void ShellWindow::SetMinimumSize(const engine::Size& size) {
  SizeConstraints constraints = GetSizeConstraints();
  constraints.set_minimum_size(size);
  SetSizeConstraints(constraints);
}

engine::Size ShellWindow::GetMinimumSize() const {
  return GetSizeConstraints().GetMinimumSize();
}

// Like SetMinimumSize, this keeps the other limit and leaves the constraints in window form.
void ShellWindow::SetMaximumSize(const engine::Size& size) {
  SizeConstraints constraints = GetSizeConstraints();
  constraints.set_maximum_size(size);
  SetSizeConstraints(constraints);
}

engine::Size ShellWindow::GetMaximumSize() const {
  return GetSizeConstraints().GetMaximumSize();
}

engine::Size ShellWindow::GetContentMinimumSize() const {
  return GetContentSizeConstraints().GetMinimumSize();
}

engine::Size ShellWindow::GetContentMaximumSize() const {
  const SizeConstraints constraints = GetContentSizeConstraints();
  engine::Size maximum = constraints.GetMaximumSize();
  // Applied only when a maximum exists, so that an unlimited window does not gain one. If 64
  // pixels come to 32 DIPs, a content maximum of 20 by 500 is reported as 32 by 500; the stored
  // constraints do not change.
  if (constraints.HasMaximumSize() && transparent_) {
    // A transparent window smaller than this cannot be drawn by the
    // compositor.
    const engine::Size floor = ScreenToDipSize(engine::Size(64, 64));
    maximum.SetSize(std::max(maximum.width(), floor.width()),
                    std::max(maximum.height(), floor.height()));
  }
  return maximum;
}

// The transparent option is enough by itself. Otherwise a material must be named, and it must not
// be the plain one.
bool ShellWindow::IsTranslucent() const {
  if (transparent_)
    return true;
  return !background_material_.empty() &&
         background_material_ != window_options::kPlainMaterial;
}

std::u16string ShellWindow::GetAccessibleTitle() const {
  // An empty accessible title means none was set, so the window's title is used.
  if (!accessible_title_.empty())
    return accessible_title_;
  return engine::UTF8ToUTF16(GetTitle());
}

// Order matters: the resize border is tried first, so a draggable region reaching to the edge does
// not take it over. A code of 0 means no hit and lets the search go on.
int ShellWindow::NonClientHitTest(const engine::Point& point) {
  if ((!has_frame_ || frameless_hit_test_) && IsResizable()) {
    if (int code = FramelessResizeBorderHitTest(point))
      return code;
  }
  // Checked ahead of the providers, so draggable regions do not move a fullscreen window.
  if (widget_->IsFullscreen())
    return engine::HTNOWHERE;
  // The first provider with a nonzero code wins. While the regions are suspended a caption answer
  // is skipped, but other codes from the same or a later provider still count.
  for (DraggableRegionProvider* provider : draggable_region_providers_) {
    const int code = provider->NonClientHitTest(point);
    // A prevented window menu suspends the draggable regions until the
    // right button is released.
    if (code == engine::HTCAPTION && IsDraggableRegionSuspended())
      continue;
    if (code)
      return code;
  }
  return engine::HTNOWHERE;
}

void ShellWindow::AddDraggableRegionProvider(
    DraggableRegionProvider* provider) {
  if (std::find(draggable_region_providers_.begin(),
                draggable_region_providers_.end(),
                provider) == draggable_region_providers_.end()) {
    // Added at the front, so the newest provider is asked first. One that is already listed keeps
    // its place.
    draggable_region_providers_.push_front(provider);
  }
}

void ShellWindow::RemoveDraggableRegionProvider(
    DraggableRegionProvider* provider) {
  draggable_region_providers_.remove(provider);
}

void ShellWindow::AddObserver(ShellWindowObserver* observer) {
  observers_.AddObserver(observer);
}

void ShellWindow::RemoveObserver(ShellWindowObserver* observer) {
  observers_.RemoveObserver(observer);
}

bool ShellWindow::HasObserver(const ShellWindowObserver* observer) const {
  return observers_.HasObserver(observer);
}

// Asks in two rounds. A veto in the first is reported to the window list as a cancelled close; a
// veto in the second just leaves the window open, with no such report. CloseNow runs only when
// neither round objected.
void ShellWindow::NotifyCloseButtonClicked() {
  bool prevent = false;
  for (ShellWindowObserver& observer : observers_)
    observer.OnCloseButtonClicked(&prevent);
  if (prevent) {
    NotifyWindowCloseCancelled();
    return;
  }
  for (ShellWindowObserver& observer : observers_)
    observer.OnWindowClose(&prevent);
  if (prevent)
    return;
  CloseNow();
}

void ShellWindow::NotifyWindowClosed() {
  if (is_closed_)
    return;
  // Set before the observers are told, so that a nested call from one of them returns at once and
  // nobody hears of the close twice.
  is_closed_ = true;
  for (ShellWindowObserver& observer : observers_)
    observer.OnWindowClosed();
  // Leaves the list after the observers have run, so the window is still listed while they handle
  // the close.
  WindowList::RemoveWindow(this);
}

void ShellWindow::NotifyWindowCloseCancelled() {
  WindowList::NotifyWindowCloseCancelled(this);
}

// All observers are asked, even after one has objected; true means the session end should be held
// back.
bool ShellWindow::NotifyWindowEndSessionQuery(
    const std::vector<std::string>& reasons) {
  bool prevent = false;
  for (ShellWindowObserver& observer : observers_)
    observer.OnWindowEndSessionQuery(reasons, &prevent);
  return prevent;
}

void ShellWindow::NotifyWindowEndSession(
    const std::vector<std::string>& reasons) {
  for (ShellWindowObserver& observer : observers_)
    observer.OnWindowEndSession(reasons);
}

// Expands to a loop without braces whose body is the call, with the semicolon supplied at the
// place of use. It serves the notifications without arguments and is undefined after them.
#define NOTIFY_ALL(operation)                       \
  for (ShellWindowObserver & observer : observers_) \
  observer.operation()

void ShellWindow::NotifyWindowBlur() {
  NOTIFY_ALL(OnWindowBlur);
}
void ShellWindow::NotifyWindowFocus() {
  NOTIFY_ALL(OnWindowFocus);
}
void ShellWindow::NotifyWindowShow() {
  NOTIFY_ALL(OnWindowShow);
}
void ShellWindow::NotifyWindowHide() {
  NOTIFY_ALL(OnWindowHide);
}
void ShellWindow::NotifyWindowMaximize() {
  NOTIFY_ALL(OnWindowMaximize);
}
void ShellWindow::NotifyWindowUnmaximize() {
  NOTIFY_ALL(OnWindowUnmaximize);
}
void ShellWindow::NotifyWindowMinimize() {
  NOTIFY_ALL(OnWindowMinimize);
}
void ShellWindow::NotifyWindowRestore() {
  NOTIFY_ALL(OnWindowRestore);
}
void ShellWindow::NotifyWindowResize() {
  // The overlay's rectangle goes out first, so observers that handle the resize have already heard
  // the overlay layout. The two fullscreen notifications below keep the same order.
  NotifyTitleBarOverlayLayout();
  NOTIFY_ALL(OnWindowResize);
}
void ShellWindow::NotifyWindowResized() {
  NOTIFY_ALL(OnWindowResized);
}
void ShellWindow::NotifyWindowMove() {
  NOTIFY_ALL(OnWindowMove);
}
void ShellWindow::NotifyWindowMoved() {
  NOTIFY_ALL(OnWindowMoved);
}
void ShellWindow::NotifyWindowEnterFullScreen() {
  NotifyTitleBarOverlayLayout();
  NOTIFY_ALL(OnWindowEnterFullScreen);
}
void ShellWindow::NotifyWindowLeaveFullScreen() {
  NotifyTitleBarOverlayLayout();
  NOTIFY_ALL(OnWindowLeaveFullScreen);
}
void ShellWindow::NotifyWindowEnterContentFullScreen() {
  NOTIFY_ALL(OnWindowEnterContentFullScreen);
}
void ShellWindow::NotifyWindowLeaveContentFullScreen() {
  NOTIFY_ALL(OnWindowLeaveContentFullScreen);
}
void ShellWindow::NotifyWindowAlwaysOnTopChanged() {
  NOTIFY_ALL(OnWindowAlwaysOnTopChanged);
}

#undef NOTIFY_ALL

// Returns true when an observer objected, and the caller is then expected to refuse the new
// bounds. Nothing is resized here.
bool ShellWindow::NotifyWindowWillResize(const engine::Rect& new_bounds,
                                         ResizeEdge edge) {
  bool prevent = false;
  for (ShellWindowObserver& observer : observers_)
    observer.OnWindowWillResize(new_bounds, edge, &prevent);
  return prevent;
}

bool ShellWindow::NotifyWindowWillMove(const engine::Rect& new_bounds) {
  bool prevent = false;
  for (ShellWindowObserver& observer : observers_)
    observer.OnWindowWillMove(new_bounds, &prevent);
  return prevent;
}

// As with the other questions, true means that an observer wants the default, here the system
// menu, held back.
bool ShellWindow::NotifySystemContextMenu(int x, int y) {
  bool prevent = false;
  for (ShellWindowObserver& observer : observers_)
    observer.OnSystemContextMenu(x, y, &prevent);
  return prevent;
}

void ShellWindow::NotifyWindowMessage(uint32_t message,
                                      uint64_t wparam,
                                      int64_t lparam) {
  for (ShellWindowObserver& observer : observers_)
    observer.OnWindowMessage(message, wparam, lparam);
}

void ShellWindow::NotifyAppCommand(const std::string& command_name) {
  for (ShellWindowObserver& observer : observers_)
    observer.OnExecuteAppCommand(command_name);
}

void ShellWindow::NotifyTitleBarOverlayLayout() {
  // Copied before the loop, so that all observers get the same rectangle even if one of them
  // causes the member to change.
  const engine::Rect overlay = titlebar_overlay_rect_;
  for (ShellWindowObserver& observer : observers_)
    observer.OnTitleBarOverlayLayout(overlay);
}

}  // namespace vornelle
