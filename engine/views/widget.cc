// Widgets over the window table: creation, program calls through the table,
// and the engine's handling of the window's messages.
#include "engine/views/widget.h"

#include <cmath>
#include <utility>

#include "engine/base/bind.h"
#include "engine/base/logging.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/content/common/event_flags.h"
#include "engine/os/os_window_table.h"
#include "engine/views/desktop_window_tree_host.h"
#include "engine/views/engine_screen.h"
#include "engine/views/fill_layout.h"
#include "engine/views/focus_manager.h"
#include "engine/views/native_widget.h"
#include "engine/views/non_client_view.h"
#include "engine/views/root_view.h"
#include "engine/views/toolkit_state.h"
#include "engine/views/ui_event.h"
#include "engine/views/views_delegate.h"

namespace engine {
namespace {

// Ties a tree of views to one window of the window table, in both directions. Init builds the root
// view, focus manager and native widget, then creates the window; after that, program calls such
// as Show or SetBounds only ask the table to change the window. The results come back as messages
// through HandleNativeMessage, which updates the notified_ fields, lays out the views and tells
// observers. Closing has two stages: Close marks the widget and posts a task, and CloseNow
// destroys the window, whose last messages run OnDestroying and OnDestroyed. Callers speak in
// DIPs, while the table works in pixels.
double SanitizeOpacity(double opacity) {
  // A NaN compares false with both limits, so clamping could not bring it into range. Infinities
  // count as opaque too, so minus infinity gives 1.0, not 0.0.
  if (!std::isfinite(opacity))
    return 1.0;
  return std::clamp(opacity, 0.0, 1.0);
}

// Scales position and size alike, with no screen origin involved, which suits child windows placed
// relative to their parent. At scale 1.5, 10,20 300x200 becomes 15,30 450x300.
Rect ScaleRect(const Rect& rect, float scale) {
  return Rect(dip::DipToPixels(scale, rect.x()),
              dip::DipToPixels(scale, rect.y()),
              dip::DipToPixels(scale, rect.width()),
              dip::DipToPixels(scale, rect.height()));
}

// The two Windows logo keys; EventFlagsFromKeyState reports either one as the command modifier.
constexpr int VK_LWIN = 0x5B;
constexpr int VK_RWIN = 0x5C;

}  // namespace

Widget::InitParams::InitParams() = default;
Widget::InitParams::InitParams(Type type) : type(type) {}
Widget::InitParams::InitParams(InitParams&&) = default;
Widget::InitParams& Widget::InitParams::operator=(InitParams&&) = default;
Widget::InitParams::~InitParams() = default;

Widget::Widget() = default;

Widget::~Widget() {
  // Closing comes first because the window's last messages still use the focus manager and the
  // observers, which must be alive until then.
  if (initialized_ && !closed_)
    CloseNow();
  if (ToolkitState* state = ToolkitState::Get()) {
    state->RemovePendingClose(this);
    state->RemoveWidget(this);
  }
  // The views go before the focus manager that points into them.
  non_client_view_ = nullptr;
  focus_manager_.reset();
  root_view_.reset();
}

OsWindowTable* Widget::table() const {
  return OsWindowTable::Get();
}

// Sets the widget up once; a second call after success is refused. The order matters: parameters
// are settled first, then the views, then the native widget, then the window, because each step
// reads what the earlier ones stored. On failure initialized_ stays false, so the close calls do
// nothing.
bool Widget::Init(InitParams params) {
  if (initialized_) {
    LOG(ERROR) << "a widget is initialised once";
    return false;
  }
  OsWindowTable* os_table = table();
  if (!os_table) {
    LOG(ERROR) << "no window table for widget \"" << params.name << "\"";
    return false;
  }
  // The hook runs before any parameter is stored, so its changes count in full.
  if (ViewsDelegate* views_delegate = ViewsDelegate::GetInstance())
    views_delegate->OnBeforeWidgetInit(&params);
  // Worked out after the hook, which may have changed the kind or the parent.
  const bool child = params.native_widget == NativeWidgetKind::kChild;
  if (child && (!params.parent || !params.parent->GetNativeWindow())) {
    LOG(ERROR) << "child widget \"" << params.name
               << "\" needs a parent widget with a window";
    return false;
  }
  type_ = params.type;
  name_ = params.name;
  delegate_ = params.delegate;
  parent_ = params.parent;
  // A tooltip cannot be activated, whatever the parameters ask for.
  activatable_ = params.activatable && type_ != Type::kTooltip;
  frameless_ = params.frameless || type_ == Type::kWindowFrameless;
  skip_taskbar_ = params.skip_taskbar;
  z_order_ = params.z_order;
  opacity_ = SanitizeOpacity(params.opacity);

  root_view_ = std::make_unique<RootView>();
  root_view_->set_widget(this);
  root_view_->SetLayoutManager(std::make_unique<FillLayout>());
  focus_manager_ = std::make_unique<FocusManager>(root_view_.get());
  // Only the two window types get a frame and client view. For the others non_client_view_ stays
  // null, and SetContentsView puts the contents straight under the root view.
  if (type_ == Type::kWindow || type_ == Type::kWindowFrameless) {
    non_client_view_ =
        root_view_->AddChildView(std::make_unique<NonClientView>());
    std::unique_ptr<NonClientFrameView> frame =
        delegate_ ? delegate_->CreateNonClientFrameView(this) : nullptr;
    if (!frame)
      frame = std::make_unique<NonClientFrameView>();
    frame->set_can_resize(!delegate_ || delegate_->CanResize());
    non_client_view_->SetFrameView(std::move(frame));
    non_client_view_->SetClientView(std::make_unique<ClientView>());
  }

  // The child kind wins over a supplied desktop host, which is then left unused in the parameters.
  if (child) {
    native_widget_ = std::make_unique<NativeWidget>();
  } else if (params.desktop_window_tree_host) {
    native_widget_ = std::move(params.desktop_window_tree_host);
  } else {
    native_widget_ = std::make_unique<DesktopWindowTreeHost>();
  }
  // The back pointer must be set before CreateWindow, since messages sent during creation already
  // look up the widget for its size limits and frame.
  native_widget_->set_widget(this);

  OsCreateParams create;
  create.title = delegate_ ? delegate_->GetWindowTitle() : std::u16string();
  // Both style functions ask native_widget_ whether it is a desktop window, so they cannot run
  // before it is chosen.
  create.style = ComputeStyle();
  create.ex_style = ComputeExtendedStyle();
  // A child window is placed relative to its parent and takes the parent's scale. A desktop window
  // is placed on the screen, and a parent widget becomes its owner instead.
  if (child) {
    OsWindowHandle parent_window = parent_->GetNativeWindow();
    create.parent = parent_window;
    create.bounds =
        ScaleRect(params.bounds, dip::ScaleForWindow(os_table, parent_window));
  } else {
    create.bounds = dip::DipToScreenRect(os_table, 0, params.bounds);
    if (parent_)
      create.owner = parent_->GetNativeWindow();
  }
  if (!native_widget_->CreateWindow(std::move(create))) {
    LOG(ERROR) << "the window table refused widget \"" << name_ << "\"";
    native_widget_.reset();
    return false;
  }
  initialized_ = true;
  if (opacity_ < 1.0)
    os_table->SetLayeredOpacity(GetNativeWindow(), opacity_);
  // The present state is recorded as already told, so observers hear only of later changes. For
  // the same reason the first layout is called directly: NotifyStateFromWindow lays out only when
  // the bounds differ from the recorded ones.
  notified_visible_ = IsVisible();
  notified_show_state_ = GetShowState();
  notified_bounds_ = GetWindowBoundsInScreen();
  LayoutRootView();
  if (ToolkitState* state = ToolkitState::Get())
    state->AddWidget(this);
  // Told last, when the window, the views and the toolkit's widget list are all in place.
  if (delegate_)
    delegate_->OnWidgetInitialized();
  return true;
}

// Builds the window style from the type, the frameless flag and what the delegate allows; without
// a delegate everything is allowed. A plain kWindow then gets a caption, system menu, sizing
// border and both boxes, while a menu gets only WS_POPUP over the two clip bits.
uint32_t Widget::ComputeStyle() const {
  uint32_t style = WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
  // Decided by the native widget, not by parent_ alone, because a desktop window may have a parent
  // widget as its owner.
  bool child = parent_ && native_widget_ && !native_widget_->IsDesktop();
  if (child)
    return style | WS_CHILD;
  const bool resize = !delegate_ || delegate_->CanResize();
  const bool minimize = !delegate_ || delegate_->CanMinimize();
  const bool maximize = !delegate_ || delegate_->CanMaximize();
  const bool window_like =
      type_ == Type::kWindow || type_ == Type::kWindowFrameless;
  if (window_like && !frameless_) {
    style |= WS_CAPTION | WS_SYSMENU;
  } else {
    style |= WS_POPUP;
    // A frameless window has no caption but keeps its system menu.
    if (window_like)
      style |= WS_SYSMENU;
  }
  if (window_like) {
    if (resize)
      style |= WS_THICKFRAME;
    if (minimize)
      style |= WS_MINIMIZEBOX;
    if (maximize)
      style |= WS_MAXIMIZEBOX;
  }
  return style;
}

// Extended bits for desktop windows; a child gets none. Tool windows stay off the taskbar, so
// menus and tooltips are marked that way even when skip_taskbar_ is false.
uint32_t Widget::ComputeExtendedStyle() const {
  uint32_t ex_style = 0;
  if (parent_ && native_widget_ && !native_widget_->IsDesktop())
    return ex_style;
  if (skip_taskbar_ || type_ == Type::kMenu || type_ == Type::kTooltip)
    ex_style |= WS_EX_TOOLWINDOW;
  if (opacity_ < 1.0)
    ex_style |= WS_EX_LAYERED;
  // Every level other than kNormal maps to the one topmost bit, as it does in SetZOrderLevel.
  if (z_order_ != ZOrderLevel::kNormal || type_ == Type::kMenu ||
      type_ == Type::kTooltip) {
    ex_style |= WS_EX_TOPMOST;
  }
  if (!activatable_)
    ex_style |= WS_EX_NOACTIVATE;
  return ex_style;
}

// static
Widget* Widget::GetWidgetForNativeWindow(OsWindowHandle window) {
  NativeWidget* native = NativeWidget::FromHandle(window);
  return native ? native->widget() : nullptr;
}

OsWindowHandle Widget::GetNativeWindow() const {
  return native_widget_ ? native_widget_->handle() : 0;
}

// The cast relies on IsDesktop being true only for a DesktopWindowTreeHost, so a native widget of
// another class must answer false.
DesktopWindowTreeHost* Widget::desktop_window_tree_host() const {
  if (!native_widget_ || !native_widget_->IsDesktop())
    return nullptr;
  return static_cast<DesktopWindowTreeHost*>(native_widget_.get());
}

// The view tree takes ownership and the returned pointer is only borrowed. Before Init there is no
// tree, so the contents are destroyed and null is returned. Without a client view, the root view's
// old children are removed first, and null contents leave it empty.
View* Widget::SetContentsView(std::unique_ptr<View> contents) {
  if (!root_view_)
    return nullptr;
  View* result = nullptr;
  if (non_client_view_) {
    result =
        non_client_view_->client_view()->SetContentsView(std::move(contents));
  } else {
    root_view_->RemoveAllChildViews();
    result = contents ? root_view_->AddChildView(std::move(contents)) : nullptr;
  }
  root_view_->Layout();
  return result;
}

View* Widget::GetContentsView() const {
  if (non_client_view_)
    return non_client_view_->client_view()->contents_view();
  if (root_view_ && !root_view_->children().empty())
    return root_view_->children().front();
  return nullptr;
}

// Shows the window and activates it if it may be active. A widget that cannot be activated is
// shown without taking activation from the current window, and a minimized one is restored, since
// SW_SHOW would leave it minimized.
void Widget::Show() {
  OsWindowHandle window = GetNativeWindow();
  if (!window)
    return;
  DisableOwnerForModal();
  if (!CanActivate()) {
    table()->Show(window, SW_SHOWNA);
    return;
  }
  table()->Show(window, IsMinimized() ? SW_RESTORE : SW_SHOW);
  if (!IsActive())
    table()->Activate(window);
}

void Widget::ShowInactive() {
  OsWindowHandle window = GetNativeWindow();
  if (!window)
    return;
  DisableOwnerForModal();
  table()->Show(window, SW_SHOWNA);
}

void Widget::Hide() {
  OsWindowHandle window = GetNativeWindow();
  if (!window)
    return;
  // The owner is enabled before the dialog disappears, so it can take activation when the dialog
  // gives it up.
  EnableOwnerAfterModal();
  table()->Show(window, SW_HIDE);
}

bool Widget::IsVisible() const {
  OsWindowHandle window = GetNativeWindow();
  return window && table()->IsVisible(window);
}

void Widget::Close() {
  CloseWithReason(ClosedReason::kUnspecified);
}

// Starts a close that finishes later, so the caller's stack can still use the widget. Repeated
// calls are ignored, and the first reason is the one kept. Observers hear of the closing here, and
// CloseNow does not tell them again.
void Widget::CloseWithReason(ClosedReason reason) {
  if (!initialized_ || closed_ || close_pending_)
    return;
  close_pending_ = true;
  closed_reason_ = reason;
  for (WidgetObserver& observer : observers_)
    observer.OnWidgetClosing(this);
  // The pending list lets tests run the close at once, and it is the only route left when the
  // thread has no task runner to post to.
  if (ToolkitState* state = ToolkitState::Get())
    state->AddPendingClose(this);
  if (SingleThreadTaskRunner::HasCurrentDefault()) {
    // The weak pointer turns the task into nothing if the widget is deleted before it runs.
    SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
        FROM_HERE,
        BindOnce(&Widget::CloseFromTask, weak_factory_.GetWeakPtr()));
  }
}

void Widget::CloseFromTask() {
  // A CloseNow or a destroyed window in the meantime clears the flag, and the late task then has
  // nothing to do.
  if (close_pending_)
    CloseNow();
}

// Destroys the window at once. It may be called directly or to finish a pending close; in the
// direct case observers still need their OnWidgetClosing, which is sent here.
void Widget::CloseNow() {
  if (!initialized_ || closed_)
    return;
  if (!close_pending_) {
    for (WidgetObserver& observer : observers_)
      observer.OnWidgetClosing(this);
  }
  close_pending_ = false;
  // Taking the widget off the list also lets the loop in FlushPendingCloses come to an end.
  if (ToolkitState* state = ToolkitState::Get())
    state->RemovePendingClose(this);
  // The owner comes back before the window goes, so activation can return
  // to it.
  EnableOwnerAfterModal();
  if (native_widget_)
    native_widget_->DestroyWindow();
  // OnDestroyed sets this too when WM_NCDESTROY arrives; setting it here covers a widget that got
  // no such message.
  closed_ = true;
}

void Widget::Activate() {
  OsWindowHandle window = GetNativeWindow();
  // A disabled window (the owner of a modal dialog) stays inactive.
  if (!window || !CanActivate() || !table()->IsEnabled(window))
    return;
  // The host has a say of its own, the same one WM_MOUSEACTIVATE asks for when the user clicks.
  DesktopWindowTreeHost* host = desktop_window_tree_host();
  if (host && !host->ShouldActivate())
    return;
  if (IsMinimized())
    table()->Show(window, SW_RESTORE);
  table()->Activate(window);
}

// Gives activation away by walking the table's z-order and activating the first other window that
// is visible, enabled and accepts it. If none does, this window stays active.
void Widget::Deactivate() {
  OsWindowHandle window = GetNativeWindow();
  if (!window || !IsActive())
    return;
  for (OsWindowHandle other : table()->ZOrder()) {
    if (other != window && table()->IsVisible(other) &&
        table()->IsEnabled(other) && table()->Activate(other)) {
      return;
    }
  }
}

bool Widget::IsActive() const {
  OsWindowHandle window = GetNativeWindow();
  // Compared with the root window, so a child widget counts as active while its top-level window
  // is.
  return window && table()->GetActive() == table()->GetRoot(window);
}

bool Widget::CanActivate() const {
  return activatable_ && (!delegate_ || delegate_->CanActivate());
}

void Widget::Maximize() {
  OsWindowHandle window = GetNativeWindow();
  if (!window)
    return;
  // In fullscreen the request is only noted; SetFullscreen(false) reads the flag and maximizes the
  // window then.
  if (fullscreen_) {
    fullscreen_was_maximized_ = true;
    return;
  }
  table()->Show(window, SW_MAXIMIZE);
}

void Widget::Minimize() {
  OsWindowHandle window = GetNativeWindow();
  if (window)
    table()->Show(window, SW_MINIMIZE);
}

void Widget::Restore() {
  OsWindowHandle window = GetNativeWindow();
  if (!window)
    return;
  // Restoring a fullscreen window means leaving fullscreen, which may end in the maximized state
  // if that was recorded.
  if (fullscreen_) {
    SetFullscreen(false);
    return;
  }
  table()->Show(window, SW_RESTORE);
}

bool Widget::IsMaximized() const {
  OsWindowHandle window = GetNativeWindow();
  return window && table()->IsMaximized(window);
}

bool Widget::IsMinimized() const {
  OsWindowHandle window = GetNativeWindow();
  return window && table()->IsMinimized(window);
}

// Fullscreen is checked first because it is the widget's own state, which the table does not know
// of. Minimized comes before maximized.
WidgetShowState Widget::GetShowState() const {
  if (fullscreen_)
    return WidgetShowState::kFullscreen;
  if (IsMinimized())
    return WidgetShowState::kMinimized;
  if (IsMaximized())
    return WidgetShowState::kMaximized;
  return WidgetShowState::kNormal;
}

// Enters or leaves fullscreen by swapping style and bounds. Each switch sends several window
// messages, so in_fullscreen_transition_ holds notifications back and one NotifyStateFromWindow at
// the end reports the outcome instead of the steps between.
void Widget::SetFullscreen(bool fullscreen) {
  OsWindowHandle window = GetNativeWindow();
  if (!window || fullscreen == fullscreen_)
    return;
  OsWindowTable* os_table = table();
  in_fullscreen_transition_ = true;
  if (fullscreen) {
    fullscreen_ = true;
    // Read before the restore below, which would lose the answer.
    fullscreen_was_maximized_ = IsMaximized();
    // The window is restored first so that the rectangle and styles saved next are not those of a
    // maximized or minimized window.
    if (fullscreen_was_maximized_ || IsMinimized())
      os_table->Show(window, SW_RESTORE);
    fullscreen_restore_bounds_ = os_table->GetWindowRect(window);
    fullscreen_saved_style_ = os_table->GetStyle(window);
    fullscreen_saved_ex_style_ = os_table->GetExtendedStyle(window);
    const OsMonitor* monitor = os_table->displays().Find(
        os_table->MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST));
    fullscreen_monitor_bounds_ = monitor->bounds;
    // Caption and sizing border go, and WS_POPUP comes in. A style with WS_CAPTION, WS_SYSMENU and
    // WS_THICKFRAME keeps WS_SYSMENU and gains WS_POPUP. SWP_FRAMECHANGED below makes the new
    // style take effect on the frame.
    os_table->SetStyle(
        window,
        (fullscreen_saved_style_ & ~(WS_CAPTION | WS_THICKFRAME)) | WS_POPUP);
    os_table->SetExtendedStyle(
        window,
        fullscreen_saved_ex_style_ & ~(WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE |
                                       WS_EX_CLIENTEDGE | WS_EX_STATICEDGE));
    os_table->SetPosition(window, 0, fullscreen_monitor_bounds_,
                          SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  } else {
    // Styles and normal bounds return before any maximizing, so a later Restore from the maximized
    // state finds the old rectangle.
    os_table->SetStyle(window, fullscreen_saved_style_);
    os_table->SetExtendedStyle(window, fullscreen_saved_ex_style_);
    os_table->SetPosition(window, 0, fullscreen_restore_bounds_,
                          SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    if (fullscreen_was_maximized_)
      os_table->Show(window, SW_MAXIMIZE);
    fullscreen_ = false;
    fullscreen_was_maximized_ = false;
  }
  in_fullscreen_transition_ = false;
  NotifyStateFromWindow();
}

// Without a window the level is only stored, and Init then overwrites it with the one in its
// parameters. The empty Rect is ignored because of SWP_NOMOVE and SWP_NOSIZE.
void Widget::SetZOrderLevel(ZOrderLevel level) {
  z_order_ = level;
  OsWindowHandle window = GetNativeWindow();
  if (!window)
    return;
  table()->SetPosition(
      window, level == ZOrderLevel::kNormal ? HWND_NOTOPMOST : HWND_TOPMOST,
      Rect(), SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

bool Widget::IsAlwaysOnTop() const {
  OsWindowHandle window = GetNativeWindow();
  // Reads the window's real style instead of z_order_, so a change made through the table is seen,
  // and so is the topmost bit that menus and tooltips get at kNormal.
  return window && (table()->GetExtendedStyle(window) & WS_EX_TOPMOST);
}

Rect Widget::GetWindowBoundsInScreen() const {
  OsWindowHandle window = GetNativeWindow();
  if (!window)
    return Rect();
  return dip::ScreenToDipRect(table(), window, table()->GetWindowRect(window));
}

Rect Widget::GetClientAreaBoundsInScreen() const {
  OsWindowHandle window = GetNativeWindow();
  if (!window)
    return Rect();
  return dip::ScreenToDipRect(table(), window,
                              table()->GetClientRectInScreen(window));
}

// The bounds the window has or would return to, in DIPs: the rectangle saved on entering
// fullscreen, the table's normal rectangle when maximized or minimized, and otherwise the current
// one.
Rect Widget::GetRestoredBounds() const {
  OsWindowHandle window = GetNativeWindow();
  if (!window)
    return Rect();
  if (fullscreen_)
    return dip::ScreenToDipRect(table(), window, fullscreen_restore_bounds_);
  if (IsMaximized() || IsMinimized())
    return dip::ScreenToDipRect(table(), window,
                                table()->GetNormalBounds(window));
  return GetWindowBoundsInScreen();
}

// Desktop bounds are screen DIPs and go through the screen conversion; child bounds are relative
// to the parent and are only scaled. The new bounds reach the views and observers later, through
// WM_WINDOWPOSCHANGED.
void Widget::SetBounds(const Rect& bounds) {
  OsWindowHandle window = GetNativeWindow();
  if (!window)
    return;
  Rect pixels;
  if (native_widget_->IsDesktop()) {
    pixels = dip::DipToScreenRect(table(), 0, bounds);
  } else {
    pixels = ScaleRect(bounds, GetScaleFactor());
  }
  table()->SetPosition(window, 0, pixels, SWP_NOZORDER | SWP_NOACTIVATE);
}

void Widget::SetSize(const Size& size) {
  Rect bounds = GetWindowBoundsInScreen();
  bounds.set_size(size);
  SetBounds(bounds);
}

// Centers over the parent when it has a window, otherwise in the work area of the monitor. In a
// work area of 0,0 1920x1040, a size of 400x300 lands at 760,370. A size larger than the area
// starts before its left or top edge.
void Widget::CenterWindow(const Size& size) {
  Rect area;
  if (parent_ && parent_->GetNativeWindow()) {
    area = parent_->GetWindowBoundsInScreen();
  } else if (OsWindowTable* os_table = table()) {
    const OsMonitor* monitor =
        os_table->displays().Find(os_table->MonitorFromWindow(
            GetNativeWindow(), MONITOR_DEFAULTTONEAREST));
    area = dip::DisplayFromMonitor(*monitor).work_area;
  }
  SetBounds(Rect(area.x() + (area.width() - size.width()) / 2,
                 area.y() + (area.height() - size.height()) / 2, size.width(),
                 size.height()));
}

void Widget::SetSizeConstraints(const Size& minimum, const Size& maximum) {
  minimum_size_ = minimum;
  maximum_size_ = maximum;
  OsWindowHandle window = GetNativeWindow();
  // In these states the size is not the normal one, so it is left alone; the stored limits are
  // used the next time WM_GETMINMAXINFO arrives.
  if (!window || IsMinimized() || IsMaximized() || fullscreen_)
    return;
  // Let the desktop clamp the current size to the new limits.
  table()->SetPosition(window, 0, table()->GetWindowRect(window),
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Widget::SetAspectRatio(std::optional<double> ratio,
                            const Size& excluded_margin) {
  // A ratio that is not finite and positive clears the setting, so ApplyAspectRatio can divide by
  // the stored value. The new ratio acts on the next sizing drag; the window is not resized here.
  if (ratio && (!std::isfinite(*ratio) || *ratio <= 0))
    ratio = std::nullopt;
  aspect_ratio_ = ratio;
  aspect_excluded_margin_ = excluded_margin;
}

float Widget::GetScaleFactor() const {
  return dip::ScaleForWindow(table(), GetNativeWindow());
}

void Widget::SetOpacity(double opacity) {
  opacity_ = SanitizeOpacity(opacity);
  OsWindowHandle window = GetNativeWindow();
  if (!window)
    return;
  uint32_t ex_style = table()->GetExtendedStyle(window);
  // The layered bit has to be on before the table is given an opacity. It is not taken off again
  // when the opacity returns to 1.0.
  if (opacity_ < 1.0 && !(ex_style & WS_EX_LAYERED))
    table()->SetExtendedStyle(window, ex_style | WS_EX_LAYERED);
  table()->SetLayeredOpacity(window, opacity_);
}

void Widget::SetBackgroundColor(ArgbColor color) {
  background_color_ = color;
}

bool Widget::IsTranslucent() const {
  // The top byte of the color is its alpha: 0x80FFFFFF gives 0x80, below 0xFF, so the widget is
  // translucent even at full opacity.
  return (background_color_ >> 24) < 0xFF || opacity_ < 1.0;
}

void Widget::SetShape(std::optional<std::vector<Rect>> shape) {
  shape_ = std::move(shape);
}

void Widget::SetFrameType(FrameType frame_type) {
  if (frame_type == frame_type_)
    return;
  frame_type_ = frame_type;
  if (DesktopWindowTreeHost* host = desktop_window_tree_host())
    host->FrameTypeChanged();
}

// Decides who draws the frame. Unless a type is forced, only a kWindow that is not frameless uses
// the system's. Layout, WM_NCCALCSIZE and WM_NCHITTEST all ask here, so they must agree on the
// answer.
bool Widget::ShouldUseNativeFrame() const {
  switch (frame_type_) {
    case FrameType::kForceNative:
      return true;
    case FrameType::kForceCustom:
      return false;
    case FrameType::kDefault:
      break;
  }
  return !frameless_ && type_ == Type::kWindow;
}

void Widget::OnFrameChanged() {
  if (non_client_view_ && non_client_view_->frame_view())
    non_client_view_->frame_view()->ResetWindowControls();
  // The frame type decides whether the root view covers the client area or the whole window, so a
  // change needs a new layout.
  LayoutRootView();
}

void Widget::UpdateWindowTitle() {
  OsWindowHandle window = GetNativeWindow();
  if (window && delegate_)
    table()->SetTitle(window, delegate_->GetWindowTitle());
}

std::u16string Widget::GetWindowTitle() const {
  OsWindowHandle window = GetNativeWindow();
  return window ? table()->GetTitle(window) : std::u16string();
}

void Widget::SetNativeWindowProperty(const std::string& name, void* value) {
  OsWindowHandle window = GetNativeWindow();
  if (!window)
    return;
  // A null value removes the property, so reading it back gives no stored pointer. The table holds
  // only the address; what it points to stays the caller's to keep alive.
  if (value)
    table()->SetProperty(window, name, reinterpret_cast<uintptr_t>(value));
  else
    table()->RemoveProperty(window, name);
}

void* Widget::GetNativeWindowProperty(const std::string& name) const {
  OsWindowHandle window = GetNativeWindow();
  if (!window)
    return nullptr;
  return reinterpret_cast<void*>(table()->GetProperty(window, name));
}

void Widget::AddObserver(WidgetObserver* observer) {
  observers_.AddObserver(observer);
}

void Widget::RemoveObserver(WidgetObserver* observer) {
  observers_.RemoveObserver(observer);
}

bool Widget::HasObserver(const WidgetObserver* observer) const {
  return observers_.HasObserver(observer);
}

// Blocks the owner while a window-modal dialog is shown. The flag is set only when this widget
// really disabled the owner, so repeated Show calls do nothing more and EnableOwnerAfterModal
// undoes only its own work.
void Widget::DisableOwnerForModal() {
  if (owner_disabled_for_modal_ || !delegate_ ||
      delegate_->GetModalType() != ModalType::kWindow || !parent_) {
    return;
  }
  OsWindowHandle owner = parent_->GetNativeWindow();
  if (!owner)
    return;
  table()->Enable(owner, false);
  owner_disabled_for_modal_ = true;
}

// Reached from Hide, CloseNow and OnDestroying, often more than once for one dialog; the flag
// makes the later calls do nothing.
void Widget::EnableOwnerAfterModal() {
  if (!owner_disabled_for_modal_)
    return;
  owner_disabled_for_modal_ = false;
  if (parent_ && parent_->GetNativeWindow())
    table()->Enable(parent_->GetNativeWindow(), true);
}

// Sizes the root view in DIPs. With a native frame the views fill the client area; with a custom
// frame they draw the frame themselves and get the whole window size. A 450x300 pixel window at
// scale 1.5 gives a root view of 300x200.
void Widget::LayoutRootView() {
  OsWindowHandle window = GetNativeWindow();
  if (!window || !root_view_)
    return;
  float scale = GetScaleFactor();
  Rect pixels = ShouldUseNativeFrame()
                    ? table()->GetClientRect(window)
                    : Rect(table()->GetWindowRect(window).size());
  root_view_->SetBoundsRect(Rect(dip::PixelsToDips(scale, pixels.width()),
                                 dip::PixelsToDips(scale, pixels.height())));
}

void Widget::LeaveAutohideEdgesUncovered(OsRect* rect) {
  ViewsDelegate* delegate = ViewsDelegate::GetInstance();
  OsWindowHandle window = GetNativeWindow();
  // Only a maximized window reaches the screen's edges this way. A fullscreen one is meant to
  // cover them, so the delegate is not asked.
  if (!delegate || !window || !IsMaximized() || IsFullscreen())
    return;
  // A pixel of the screen's edge stays outside the window where an
  // auto-hiding bar waits for the pointer; a later answer recomputes the
  // frame.
  const int edges = delegate->GetAppbarAutohideEdges(
      table()->MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST),
      BindOnce(&Widget::OnAutohideEdgesChanged, weak_factory_.GetWeakPtr()));
  // With a bar at the bottom, a rectangle of 0,0 to 1920,1080 ends at 1079 instead. Several bits
  // can be set together, each moving its own side.
  if (edges & kAutohideEdgeLeft)
    rect->left += 1;
  if (edges & kAutohideEdgeTop)
    rect->top += 1;
  if (edges & kAutohideEdgeRight)
    rect->right -= 1;
  if (edges & kAutohideEdgeBottom)
    rect->bottom -= 1;
}

void Widget::OnAutohideEdgesChanged() {
  // Relies on the host to have the frame calculated again, which brings WM_NCCALCSIZE back and
  // asks the delegate for the new edges.
  if (DesktopWindowTreeHost* host = desktop_window_tree_host())
    host->FrameTypeChanged();
}

// Compares the window with what observers were last told and reports only the differences:
// visibility, then show state, then bounds. Each notified_ value is stored before its observers
// run, so a nested call from one of them does not report the same change twice.
void Widget::NotifyStateFromWindow() {
  if (!initialized_ || in_fullscreen_transition_ || !GetNativeWindow())
    return;
  bool visible = IsVisible();
  if (visible != notified_visible_) {
    notified_visible_ = visible;
    if (DesktopWindowTreeHost* host = desktop_window_tree_host())
      host->HandleVisibilityChanged(visible);
    for (WidgetObserver& observer : observers_)
      observer.OnWidgetVisibilityChanged(this, visible);
  }
  WidgetShowState state = GetShowState();
  if (state != notified_show_state_) {
    notified_show_state_ = state;
    // The host may want the frame drawn into the client area differently
    // in the new state (a maximized frameless window: not at all).
    Insets frame_insets;
    if (DesktopWindowTreeHost* host = desktop_window_tree_host();
        host && host->GetDwmFrameInsetsInPixels(&frame_insets)) {
      table()->dwm().ExtendFrameIntoClientArea(
          GetNativeWindow(),
          OsMargins{frame_insets.left(), frame_insets.right(),
                    frame_insets.top(), frame_insets.bottom()});
    }
    for (WidgetObserver& observer : observers_)
      observer.OnWidgetShowStateChanged(this, state);
  }
  Rect bounds = GetWindowBoundsInScreen();
  if (!notified_bounds_ || *notified_bounds_ != bounds) {
    notified_bounds_ = bounds;
    // The views are laid out before observers are told, so they see the tree at its new size. The
    // bounds include the position, so a plain move comes through here too.
    LayoutRootView();
    for (WidgetObserver& observer : observers_)
      observer.OnWidgetBoundsChanged(this, bounds);
  }
}

// Repeated messages with the same state are dropped, so the focused view is stored once on the way
// out and restored once on the way in, before observers hear of the change.
void Widget::OnActivate(bool active) {
  if (active == notified_active_)
    return;
  notified_active_ = active;
  if (active)
    focus_manager_->RestoreFocusedView();
  else
    focus_manager_->StoreFocusedView();
  for (WidgetObserver& observer : observers_)
    observer.OnWidgetActivationChanged(this, active);
}

void Widget::OnDestroying() {
  EnableOwnerAfterModal();
  // An active widget is first reported as inactive, so observers see the deactivation before the
  // destruction.
  if (notified_active_)
    OnActivate(false);
  for (WidgetObserver& observer : observers_)
    observer.OnWidgetDestroying(this);
}

// Runs however the window came to be destroyed, not only through CloseNow. Clearing the pending
// state here makes a close task that is still queued do nothing. The delegate is told before the
// observers.
void Widget::OnDestroyed() {
  closed_ = true;
  close_pending_ = false;
  if (ToolkitState* state = ToolkitState::Get()) {
    state->RemovePendingClose(this);
    state->RemoveWidget(this);
  }
  if (delegate_)
    delegate_->WindowClosing();
  for (WidgetObserver& observer : observers_)
    observer.OnWidgetDestroyed(this);
}

// Writes the size limits in pixels. A width or height of 0 means no limit and leaves the value
// already in the record: a minimum of 200x0 at scale 1.5 sets x to 300 and does not touch y.
void Widget::ApplyMinMaxInfo(OsMinMaxInfo* info) {
  float scale = GetScaleFactor();
  if (minimum_size_.width() > 0)
    info->min_track_size.x = dip::DipToPixels(scale, minimum_size_.width());
  if (minimum_size_.height() > 0)
    info->min_track_size.y = dip::DipToPixels(scale, minimum_size_.height());
  if (maximum_size_.width() > 0)
    info->max_track_size.x = dip::DipToPixels(scale, maximum_size_.width());
  if (maximum_size_.height() > 0)
    info->max_track_size.y = dip::DipToPixels(scale, maximum_size_.height());
}

// Adjusts the rectangle of a sizing drag to the ratio of width to height, with the excluded margin
// taken out first and added back after. With ratio 2.0, a 0x40 margin and scale 1, dragging the
// right edge of 800x600 gives a height of 800 / 2 + 40 = 440; dragging the bottom edge gives a
// width of 560 * 2 = 1120.
void Widget::ApplyAspectRatio(int edge, OsRect* rect) {
  if (!aspect_ratio_)
    return;
  float scale = GetScaleFactor();
  int margin_width = dip::DipToPixels(scale, aspect_excluded_margin_.width());
  int margin_height = dip::DipToPixels(scale, aspect_excluded_margin_.height());
  int width = std::max(0, rect->right - rect->left - margin_width);
  int height = std::max(0, rect->bottom - rect->top - margin_height);
  if (edge == WMSZ_TOP || edge == WMSZ_BOTTOM) {
    // The limits keep the value within the range of int before the cast, whatever the ratio.
    int new_width = static_cast<int>(std::clamp(
        std::round(height * *aspect_ratio_) + margin_width, 0.0, 1.0e6));
    rect->right = rect->left + new_width;
    return;
  }
  int new_height = static_cast<int>(std::clamp(
      std::round(width / *aspect_ratio_) + margin_height, 0.0, 1.0e6));
  // When a top corner is dragged the bottom edge stays put and the top moves; in the remaining
  // cases the top stays and the bottom moves.
  if (edge == WMSZ_TOPLEFT || edge == WMSZ_TOPRIGHT)
    rect->top = rect->bottom - new_height;
  else
    rect->bottom = rect->top + new_height;
}

int Widget::EventFlagsFromKeyState() const {
  OsWindowTable* os_table = table();
  int flags = kEventFlagNone;
  auto down = [os_table](int key) {
    // The high bit of a key state says the key is down. The low bit, read below for Caps Lock and
    // Num Lock, says it is toggled on.
    return (os_table->GetKeyState(key) & 0x8000) != 0;
  };
  if (down(VK_SHIFT))
    flags |= kEventFlagShiftDown;
  if (down(VK_CONTROL))
    flags |= kEventFlagControlDown;
  if (down(VK_MENU))
    flags |= kEventFlagAltDown;
  if (down(VK_LWIN) || down(VK_RWIN))
    flags |= kEventFlagCommandDown;
  if (os_table->GetKeyState(VK_CAPITAL) & 1)
    flags |= kEventFlagCapsLockOn;
  if (os_table->GetKeyState(VK_NUMLOCK) & 1)
    flags |= kEventFlagNumLockOn;
  return flags;
}

bool Widget::HandleKey(uint32_t message, OsWParam wparam) {
  // The WM_SYS forms arrive for keys pressed with Alt held and are treated like the plain ones,
  // with Alt showing in the flags.
  bool pressed = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
  int key = static_cast<int>(wparam & 0xFF);
  UiKeyEvent event(
      pressed ? UiEventType::kKeyPressed : UiEventType::kKeyReleased,
      static_cast<KeyboardCode>(key), EventFlagsFromKeyState());
  return focus_manager_->DispatchKeyEvent(event);
}

// Turns button messages into view events. Any other message, pointer moves included, returns false
// before an event is built. The flags hold the buttons reported as down, while changed names the
// one this message is about.
bool Widget::HandleMouse(uint32_t message, OsWParam wparam, OsLParam lparam) {
  int changed = 0;
  UiEventType type = UiEventType::kUnknown;
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      changed = kEventFlagLeftMouseButton;
      type = UiEventType::kMousePressed;
      break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
      changed = kEventFlagRightMouseButton;
      type = UiEventType::kMousePressed;
      break;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
      changed = kEventFlagMiddleMouseButton;
      type = UiEventType::kMousePressed;
      break;
    case WM_LBUTTONUP:
      changed = kEventFlagLeftMouseButton;
      type = UiEventType::kMouseReleased;
      break;
    case WM_RBUTTONUP:
      changed = kEventFlagRightMouseButton;
      type = UiEventType::kMouseReleased;
      break;
    case WM_MBUTTONUP:
      changed = kEventFlagMiddleMouseButton;
      type = UiEventType::kMouseReleased;
      break;
    default:
      return false;
  }
  int flags = EventFlagsFromKeyState();
  if (wparam & MK_LBUTTON)
    flags |= kEventFlagLeftMouseButton;
  if (wparam & MK_RBUTTON)
    flags |= kEventFlagRightMouseButton;
  if (wparam & MK_MBUTTON)
    flags |= kEventFlagMiddleMouseButton;
  float scale = GetScaleFactor();
  // The position comes in client pixels and may be negative, so it is unpacked with the signed
  // helpers before being scaled to DIPs.
  Point location(dip::PixelsToDips(scale, XFromLParam(lparam)),
                 dip::PixelsToDips(scale, YFromLParam(lparam)));
  UiMouseEvent event(type, location, flags, changed);
  // A double click replaces the second press message, so it is sent on as a press with a click
  // count of 2.
  if (message == WM_LBUTTONDBLCLK || message == WM_RBUTTONDBLCLK ||
      message == WM_MBUTTONDBLCLK) {
    event.set_click_count(2);
  }
  return root_view_->DispatchMouseEvent(event);
}

// Entry point for the window's messages. True means the widget has answered and *result holds the
// reply; false leaves the message to further handling, so several cases act and still return
// false.
bool Widget::HandleNativeMessage(uint32_t message,
                                 OsWParam wparam,
                                 OsLParam lparam,
                                 OsLResult* result) {
  OsWindowTable* os_table = table();
  const OsWindowHandle window = GetNativeWindow();
  if (!os_table || !window)
    return false;
  // While the window is being made, only its size limits and frame are the
  // widget's to answer.
  if (!initialized_ && message != WM_GETMINMAXINFO && message != WM_NCCALCSIZE)
    return false;
  DesktopWindowTreeHost* host = desktop_window_tree_host();
  switch (message) {
    case WM_GETMINMAXINFO:
      if (!lparam)
        return false;
      *result = os_table->DefaultProcedure(window, message, wparam, lparam);
      // Applied after the default procedure, so the widget's limits replace whatever it wrote to
      // the record.
      ApplyMinMaxInfo(reinterpret_cast<OsMinMaxInfo*>(lparam));
      return true;
    case WM_SIZING:
      if (!lparam)
        return false;
      ApplyAspectRatio(static_cast<int>(wparam),
                       reinterpret_cast<OsRect*>(lparam));
      *result = 1;
      return true;
    case WM_NCCALCSIZE: {
      // A native frame, or a child without a desktop host, leaves the calculation to the default.
      if (!lparam || ShouldUseNativeFrame() || !host)
        return false;
      // A custom frame: the whole window is client, less the host's insets.
      // The rectangle is the first of the record's (wParam true) or the one
      // lParam points to.
      OsRect* rect =
          wparam ? &reinterpret_cast<OsNcCalcSizeParams*>(lparam)->rects[0]
                 : reinterpret_cast<OsRect*>(lparam);
      Insets insets;
      if (host->GetClientAreaInsets(
              &insets,
              os_table->MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST))) {
        rect->left += insets.left();
        rect->top += insets.top();
        rect->right -= insets.right();
        rect->bottom -= insets.bottom();
      }
      // Done after the host's insets, so the free pixel is taken from the final client rectangle.
      LeaveAutohideEdgesUncovered(rect);
      *result = 0;
      return true;
    }
    case WM_NCHITTEST: {
      if (ShouldUseNativeFrame() || !non_client_view_)
        return false;
      Rect window_rect = os_table->GetWindowRect(window);
      float scale = GetScaleFactor();
      // The message carries screen pixels, so the window's origin is subtracted before scaling.
      // With the window at 100,100 and scale 1.5, a pointer at 400,130 becomes 200,20.
      Point point(
          dip::PixelsToDips(scale, XFromLParam(lparam) - window_rect.x()),
          dip::PixelsToDips(scale, YFromLParam(lparam) - window_rect.y()));
      *result = non_client_view_->NonClientHitTest(point);
      return true;
    }
    case WM_NCACTIVATE:
      // The host paints its frame for the new state, and the message still goes on so that
      // activation is not held up.
      if (host)
        host->PaintFrame();
      return false;
    case WM_MOUSEACTIVATE:
      if (host && !host->ShouldActivate()) {
        *result = MA_NOACTIVATE;
        return true;
      }
      return false;
    case WM_NCRBUTTONUP:
      if (host &&
          host->HandleMouseEventForWindowMenu(
              message, Point(XFromLParam(lparam), YFromLParam(lparam)))) {
        *result = 0;
        return true;
      }
      return false;
    case WM_CAPTURECHANGED:
      if (host)
        host->HandleCaptureLost();
      return false;
    case WM_ACTIVATE:
      *result = os_table->DefaultProcedure(window, message, wparam, lparam);
      // The low word holds the activation state; the high word is about minimizing and must not be
      // compared.
      OnActivate(LowWord(wparam) != WA_INACTIVE);
      return true;
    case WM_WINDOWPOSCHANGED:
      *result = os_table->DefaultProcedure(window, message, wparam, lparam);
      // The default has run by now. Moves, size changes, showing and hiding all reach the
      // observers from this one place.
      NotifyStateFromWindow();
      return true;
    case WM_CLOSE: {
      // The user's close goes through the delegate and the client view,
      // then closes the widget on a later task; the window is not destroyed
      // here.
      bool may_close = (!delegate_ || delegate_->OnCloseRequested(
                                          ClosedReason::kUnspecified)) &&
                       (!non_client_view_ || !non_client_view_->client_view() ||
                        non_client_view_->client_view()->CanClose());
      // The message counts as handled even when the close is refused; passing it on would let the
      // default destroy the window.
      if (may_close)
        Close();
      *result = 0;
      return true;
    }
    case WM_DESTROY:
      OnDestroying();
      return false;
    case WM_NCDESTROY:
      OnDestroyed();
      return false;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
      // A key the views do not use is passed on, so system shortcuts such as Alt+F4 keep working.
      if (HandleKey(message, wparam)) {
        *result = 0;
        return true;
      }
      return false;
    default:
      if (HandleMouse(message, wparam, lparam)) {
        *result = 0;
        return true;
      }
      return false;
  }
}

}  // namespace engine
