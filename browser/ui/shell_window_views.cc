// The views window: construction from options, the window operations on the
// widget and the window table, the widget's notifications, and the message
// hook.
#include "browser/ui/shell_window_views.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_set>

#include "browser/ui/caption_frame_view.h"
#include "browser/ui/frameless_frame_view.h"
#include "browser/ui/window_root_view.h"
#include "browser/win/dark_title_bar.h"
#include "common/api/color_string.h"
#include "engine/base/logging.h"
#include "engine/base/no_destructor.h"
#include "engine/base/utf_string_conversions.h"
#include "engine/os/os_dwm_attributes.h"
#include "engine/os/os_registry.h"
#include "engine/os/os_system_info.h"
#include "engine/os/os_user_actions.h"
#include "engine/os/os_window_table.h"
#include "engine/views/accessibility_state.h"
#include "engine/views/engine_screen.h"
#include "engine/views/non_client_view.h"
#include "engine/views/view.h"
#include "engine/views/widget.h"

namespace vornelle {

namespace {

namespace opts = window_options;

// The setting-change text that announces a new colour scheme.

// Registry access for reading a key (KEY_READ).
constexpr uint32_t kKeyRead = 0x20019;

// clang-format off
constexpr const char* kAppCommandNames[] = {
    "browser-backward", "browser-forward", "browser-refresh", "browser-stop",
    "browser-search", "browser-favorites", "browser-home", "volume-mute",
    "volume-down", "volume-up", "media-nexttrack", "media-previoustrack",
    "media-stop", "media-play-pause", "launch-mail", "launch-media-select",
    "launch-app1", "launch-app2", "bass-down", "bass-boost", "bass-up",
    "treble-down", "treble-up", "microphone-volume-mute",
    "microphone-volume-down", "microphone-volume-up", "help", "find", "new",
    "open", "close", "save", "print", "undo", "redo", "copy", "cut", "paste",
    "reply-to-mail", "forward-mail", "send-mail", "spell-check",
    "dictate-or-command-control-toggle", "mic-on-off-toggle",
    "correction-list", "media-play", "media-pause", "media-record",
    "media-fast-forward", "media-rewind", "media-channel-up",
    "media-channel-down", "delete",
};
// clang-format on
static_assert(std::size(kAppCommandNames) == 53);

// An inverted pair of edges gives a zero extent and not a negative one: left 10 with right 4 gives
// width 0, while left 10 with right 110 gives 100.
engine::Rect RectFromOsRect(const engine::OsRect& rect) {
  return engine::Rect(
      rect.left, rect.top,
      static_cast<int64_t>(rect.right) - rect.left > 0 ? rect.right - rect.left
                                                       : 0,
      static_cast<int64_t>(rect.bottom) - rect.top > 0 ? rect.bottom - rect.top
                                                       : 0);
}

// The system's rectangle holds edges, not an extent, so a rectangle at 10,20 that is 100 by 50
// becomes 10, 20, 110, 70.
engine::OsRect OsRectFromRect(const engine::Rect& rect) {
  return engine::OsRect{rect.x(), rect.y(), rect.right(), rect.bottom()};
}

}  // namespace

// The flags are separate bits, so several reasons can come back together: close-app and logoff
// both set give two entries in that order. Zero is the one value that means a plain shutdown. A
// non-zero value with none of the three known bits gives an empty list, so callers must not expect
// a first element.
std::vector<std::string> GetSessionEndReasons(engine::OsLParam flags) {
  if (flags == 0)
    return {"shutdown"};
  std::vector<std::string> reasons;
  if (flags & engine::ENDSESSION_CLOSEAPP)
    reasons.push_back("close-app");
  if (flags & engine::ENDSESSION_CRITICAL)
    reasons.push_back("critical");
  if (flags & engine::ENDSESSION_LOGOFF)
    reasons.push_back("logoff");
  return reasons;
}

// Command numbers start at 1 and the table at 0, hence the shift by one: 1 gives
// "browser-backward" and 53 gives "delete", while 0 and 54 give "unknown". The order of the table
// is therefore part of its meaning, and a new name may go in only at the position of its number.
std::string AppCommandName(int command) {
  if (command < 1 || command > static_cast<int>(std::size(kAppCommandNames)))
    return "unknown";
  return kAppCommandNames[command - 1];
}

// The bottom-right corner has no case of its own; it shares the default with codes that match
// nothing, so the function returns an edge for whatever number the message carries.
ResizeEdge ResizeEdgeFromSizingCode(engine::OsWParam code) {
  switch (code) {
    case engine::WMSZ_LEFT:
      return ResizeEdge::kLeft;
    case engine::WMSZ_RIGHT:
      return ResizeEdge::kRight;
    case engine::WMSZ_TOP:
      return ResizeEdge::kTop;
    case engine::WMSZ_TOPLEFT:
      return ResizeEdge::kTopLeft;
    case engine::WMSZ_TOPRIGHT:
      return ResizeEdge::kTopRight;
    case engine::WMSZ_BOTTOM:
      return ResizeEdge::kBottom;
    case engine::WMSZ_BOTTOMLEFT:
      return ResizeEdge::kBottomLeft;
    default:
      return ResizeEdge::kBottomRight;
  }
}

// The comparison is exact and case-sensitive, and a name that matches nothing is not an error: it
// becomes kAuto. SetSystemBackdrop hands the numeric value of the result to the desktop.
BackgroundMaterial ParseBackgroundMaterial(const std::string& name) {
  if (name == opts::kPlainMaterial)
    return BackgroundMaterial::kNone;
  if (name == "mica")
    return BackgroundMaterial::kMica;
  if (name == "acrylic")
    return BackgroundMaterial::kAcrylic;
  if (name == "tabbed")
    return BackgroundMaterial::kTabbed;
  return BackgroundMaterial::kAuto;
}

// The order matters. Options that shape the native window are read into fields first, because
// creating the widget asks this object for them as its delegate; styles, the window property and
// the final size come after Init because they need a handle. If Init fails, the constructor
// returns early with no root view, which is why other methods test root_view_ and the handle
// before they use them.
ShellWindowViews::ShellWindowViews(const engine::GenericValue::Dict& options,
                                   ShellWindow* parent,
                                   engine::OsRegistry* registry)
    : ShellWindow(options, parent), registry_(registry) {
  if (const std::string* title = options.FindString(opts::kTitle))
    title_ = *title;
  resizable_ = options.FindBool(opts::kResizable).value_or(true);
  minimizable_ = options.FindBool(kMinimizable).value_or(true);
  maximizable_ = options.FindBool(kMaximizable).value_or(true);
  thick_frame_ = options.FindBool(kThickFrame).value_or(true);
  // Transparency wins over the thick-frame option, so a transparent window is built without a
  // sizing border even when the options ask for one.
  if (transparent())
    thick_frame_ = false;
  // The same option takes two types. Text is parsed as a colour of the window's own, and a boolean
  // says whether the desktop's accent is used. UpdateAccentColor looks at the own colour first and
  // at the boolean second.
  if (const std::string* accent = options.FindString(kAccentColor)) {
    accent_color_ = ParseColorString(*accent);
  } else if (auto use_accent = options.FindBool(kAccentColor)) {
    use_desktop_accent_color_ = *use_accent;
  }
  // This has to precede the widget's creation: has_frame() decides params.frameless below, and
  // CreateNonClientFrameView reads it to choose the frame view.
  if (title_bar_style() == TitleBarStyle::kCustom)
    set_has_frame(false);
  focusable_ = options.FindBool(kFocusable).value_or(true);

  // A missing side falls back to 800 or 600 and a negative one becomes 0, so the size given to the
  // widget is never negative.
  const int width = std::max(0, options.FindInt(kWidth).value_or(800));
  const int height = std::max(0, options.FindInt(kHeight).value_or(600));
  engine::Size size(width, height);
  last_size_ = size;

  engine::OsWindowTable* os_table = engine::OsWindowTable::Get();
  // The number of this message is handed out at run time, so it cannot be a case label;
  // PreHandleMessage compares against the stored value ahead of its switch.
  if (os_table)
    taskbar_created_message_ =
        os_table->RegisterMessage(engine::kTaskbarCreatedMessageName);

  // The observer is in place before Init so that no notification raised while the window is being
  // created gets lost.
  widget()->AddObserver(this);
  engine::Widget::InitParams params(engine::Widget::Type::kWindow);
  params.bounds = engine::Rect(size);
  params.delegate = this;
  params.frameless = !has_frame();
  params.activatable = focusable_;
  if (parent)
    params.parent = parent->widget();
  // Ownership of the host moves into the params, and host_ stays behind as a plain pointer. It
  // must be cleared whenever the host may be gone, which the failure branch below and
  // OnWidgetDestroyed both do.
  auto host = std::make_unique<ShellDesktopWindowTreeHost>(this);
  host_ = host.get();
  params.desktop_window_tree_host = std::move(host);
  if (!widget()->Init(std::move(params))) {
    LOG(ERROR) << "the native window could not be created";
    host_ = nullptr;
    return;
  }
  root_view_ = static_cast<WindowRootView*>(
      widget()->SetContentsView(std::make_unique<WindowRootView>(this)));
  // Keys the window's views leave reach the menu bar's key handling.
  if (widget()->GetFocusManager())
    widget()->GetFocusManager()->set_unhandled_key_handler(root_view_);
  engine::OsWindowHandle handle = GetPlatformHandle();
  // The property ties the native window back to this object, and FromPlatformHandle reads it. The
  // destructor takes it off again before it closes a window that is still open.
  os_table->SetProperty(handle, kWindowProperty,
                        reinterpret_cast<uintptr_t>(this));

  // Without a system frame the style bits are worked out here from the options. The caption bit is
  // the starting point, and the sizing border and the two boxes are added where the options allow
  // them.
  if (!has_frame()) {
    uint32_t style = engine::WS_CAPTION;
    if (resizable_)
      style |= engine::WS_THICKFRAME;
    if (minimizable_)
      style |= engine::WS_MINIMIZEBOX;
    if (maximizable_)
      style |= engine::WS_MAXIMIZEBOX;
    bool rounded = false;
    if (!thick_frame_) {
      // The mask keeps the two boxes at most, so the caption and the sizing border both go. A
      // window that is resizable, minimizable and maximizable but has no thick frame ends up with
      // just the minimise and maximise boxes.
      style &= engine::WS_MINIMIZEBOX | engine::WS_MAXIMIZEBOX;
    } else {
      // The rounded-corner option counts for thick-framed windows alone; without a thick frame the
      // corners stay square whatever the option says.
      rounded = options.FindBool(kRoundedCorners).value_or(true);
    }
    // The four bits are cleared before the new ones go in, so that a bit the widget had set but
    // the options deny does not survive. Style bits outside these four are left as they were.
    os_table->SetStyle(handle,
                       (os_table->GetStyle(handle) &
                        ~(engine::WS_CAPTION | engine::WS_THICKFRAME |
                          engine::WS_MINIMIZEBOX | engine::WS_MAXIMIZEBOX)) |
                           style);
    SetRoundedCorners(rounded);
  }
  const std::string* type = options.FindString(kType);
  if (type && *type == "toolbar") {
    // A tool window gets no taskbar button. The bit is added to the extended style the widget
    // already chose instead of replacing it.
    os_table->SetExtendedStyle(
        handle, os_table->GetExtendedStyle(handle) | engine::WS_EX_TOOLWINDOW);
  }
  // A framed window that cannot be resized loses the maximise box as well as the sizing border,
  // the same pairing that SetResizable keeps later on.
  if (has_frame() && !resizable_)
    UpdateStyleBits(engine::WS_THICKFRAME | engine::WS_MAXIMIZEBOX, false);

  bool use_content_size =
      options.FindBool(opts::kUseContentSize).value_or(false);
  // A content width or height makes the size a content size; neither side
  // goes below 100.
  const int content_width = options.FindInt(kContentWidth).value_or(0);
  const int content_height = options.FindInt(kContentHeight).value_or(0);
  if (content_width != 0 || content_height != 0) {
    // One given side is enough to make both sides content measures. With a content width of 50 and
    // no other size option, the width is raised to 100, the height stays at 600, and the pair 100
    // by 600 is treated as the content size.
    use_content_size = true;
    if (content_width != 0)
      size.set_width(std::max(content_width, 100));
    if (content_height != 0)
      size.set_height(std::max(content_height, 100));
  }
  // The conversion measures the frame on the live window, so it cannot move above Init. A
  // frameless window has the same content and window size and skips it.
  if (has_frame() && use_content_size)
    size = ContentBoundsToWindowBounds(engine::Rect(size)).size();
  widget()->SetSize(size);
  // The size is read back from the widget, which may have adjusted the one asked for.
  // OnWidgetBoundsChanged compares against this value, and a stale one would raise a resize event
  // on the first plain move.
  last_size_ = GetBounds().size();
  if (options.FindBool(opts::kFullscreen).value_or(false))
    window_state_ = WindowState::kFullScreen;
  UpdateAccentColor();
}

// Everything that holds a plain pointer to this object is cut off before the widget is closed: the
// mouse hook's set first, then the host's message hook, the root view and the frame view. Once
// OnWidgetDestroyed has run, those pointers are already null and the matching steps fall away.
ShellWindowViews::~ShellWindowViews() {
  SetForwardMouseMessages(false);
  if (host_)
    host_->DetachHook();
  if (root_view_)
    root_view_->DetachWindow();
  if (frameless_frame_view_)
    frameless_frame_view_->Init(nullptr, nullptr);
  // The observer leaves before CloseNow below, so closing the widget does not call
  // OnWidgetDestroyed on an object that is partly torn down.
  widget()->RemoveObserver(this);
  if (widget()->native_widget() && !widget()->IsClosed()) {
    // The property has to go while the handle still answers, otherwise a lookup during the close
    // could return a pointer to this dying object.
    if (engine::OsWindowTable* os_table = table())
      os_table->RemoveProperty(GetPlatformHandle(), kWindowProperty);
    widget()->CloseNow();
  }
}

// static
ShellWindowViews* ShellWindowViews::FromPlatformHandle(
    engine::OsWindowHandle window) {
  engine::OsWindowTable* os_table = engine::OsWindowTable::Get();
  if (!os_table || !window)
    return nullptr;
  // The cast relies on the constructor's having stored exactly this pointer type under the
  // property name, so the name must not be shared with any other value.
  return reinterpret_cast<ShellWindowViews*>(
      os_table->GetProperty(window, kWindowProperty));
}

engine::OsWindowTable* ShellWindowViews::table() const {
  return engine::OsWindowTable::Get();
}

// The main view shows one content view at a time: the old children leave before the new one goes
// in at index 0, and a null view just empties it. Setting the view that is already there returns
// early, without a layout. The layout has to stay the last step, since script may run inside it
// and change the window.
void ShellWindowViews::SetContentView(engine::View* view) {
  if (!root_view_ || widget_destroyed_)
    return;
  engine::View* main_view = root_view_->main_view();
  if (view && main_view->GetIndexOf(view))
    return;
  main_view->RemoveAllChildViews();
  if (view)
    main_view->AddChildViewAt(view, 0);
  // Laying out may run script (the view's bounds event, a script layout).
  root_view_->Layout();
}

void ShellWindowViews::SetMenu(engine::MenuModel* model) {
  if (root_view_ && !widget_destroyed_)
    root_view_->SetMenu(model);
}

// The flag is kept in two places. The base class holds it for a window without a root view, and
// the root view holds the one that IsMenuBarAutoHidden prefers when there is one, so both must be
// written together.
void ShellWindowViews::SetMenuBarAutoHidden(bool auto_hide) {
  ShellWindow::SetMenuBarAutoHidden(auto_hide);
  if (root_view_)
    root_view_->SetAutoHideMenuBar(auto_hide);
}

bool ShellWindowViews::IsMenuBarAutoHidden() const {
  return root_view_ ? root_view_->IsMenuBarAutoHide()
                    : ShellWindow::IsMenuBarAutoHidden();
}

void ShellWindowViews::ShowMenuBar(bool visible) {
  if (root_view_ && !widget_destroyed_)
    root_view_->SetMenuBarVisibility(visible);
}

bool ShellWindowViews::IsMenuBarShown() const {
  return root_view_ && root_view_->IsMenuBarVisible();
}

void ShellWindowViews::Close() {
  // The program's close takes the user's road: WM_CLOSE, the delegate, then
  // the close protocol.
  if (engine::OsWindowTable* os_table = table()) {
    // With the widget closed the handle is 0 and the call does nothing, so closing twice is
    // harmless. The message is sent and not posted, which means its handling has finished by the
    // time this returns.
    if (GetPlatformHandle())
      os_table->Send(GetPlatformHandle(), engine::WM_CLOSE, 0, 0);
  }
}

void ShellWindowViews::CloseNow() {
  // The widget goes on a later task: this runs from inside the window's own
  // WM_CLOSE, where destroying the window would pull it from under the
  // message.
  if (!widget()->IsClosed())
    widget()->Close();
}

void ShellWindowViews::Focus(bool focus) {
  if (focus)
    widget()->Activate();
  else
    widget()->Deactivate();
}

bool ShellWindowViews::IsFocused() const {
  return widget()->IsActive();
}

// Visibility is not checked first, so a call on a window that is already visible goes through to
// the notification again. ShowInactive and Hide work the same way.
void ShellWindowViews::Show() {
  widget()->Show();
  NotifyWindowShow();
}

void ShellWindowViews::ShowInactive() {
  widget()->ShowInactive();
  NotifyWindowShow();
}

void ShellWindowViews::Hide() {
  widget()->Hide();
  NotifyWindowHide();
}

bool ShellWindowViews::IsVisible() const {
  return widget()->IsVisible();
}

bool ShellWindowViews::IsEnabled() const {
  engine::OsWindowTable* os_table = table();
  return os_table && os_table->IsEnabled(GetPlatformHandle());
}

void ShellWindowViews::SetEnabled(bool enabled) {
  if (engine::OsWindowTable* os_table = table())
    os_table->Enable(GetPlatformHandle(), enabled);
}

void ShellWindowViews::Maximize() {
  widget()->Maximize();
}

// Restore also brings back a minimised window, so the check keeps this call from raising a window
// that is not maximized.
void ShellWindowViews::Unmaximize() {
  if (IsMaximized())
    widget()->Restore();
}

bool ShellWindowViews::IsMaximized() const {
  return widget()->IsMaximized();
}

void ShellWindowViews::Minimize() {
  widget()->Minimize();
}

void ShellWindowViews::Restore() {
  widget()->Restore();
}

bool ShellWindowViews::IsMinimized() const {
  return widget()->IsMinimized();
}

// Asking for the state the window is already in returns without an event, and so does any request
// while full screen is disallowed. The widget changes first, then the recorded state and the menu
// bar, and the event goes last so that observers see the finished change.
void ShellWindowViews::SetFullScreen(bool fullscreen) {
  if (!fullscreen_allowed_ || fullscreen == IsFullScreen())
    return;
  widget()->SetFullscreen(fullscreen);
  window_state_ = fullscreen ? WindowState::kFullScreen : WindowState::kNormal;
  // A full-screen window shows no menu bar; leaving brings it back unless it
  // auto-hides.
  if (root_view_)
    root_view_->SetMenuBarVisibility(!fullscreen && !IsMenuBarAutoHidden());
  if (fullscreen)
    NotifyWindowEnterFullScreen();
  else
    NotifyWindowLeaveFullScreen();
}

bool ShellWindowViews::IsFullScreen() const {
  return widget()->IsFullscreen();
}

// Later requests overwrite earlier ones, so just the latest rectangle is kept for the end of the
// loop. A sizing or moving step that gets prevented discards it, and WM_EXITSIZEMOVE applies what
// is left.
void ShellWindowViews::SetBounds(const engine::Rect& bounds, bool animate) {
  // During a user move or resize the desktop would undo the change at the
  // end of the loop; it is applied again when the loop ends.
  if (is_moving_ || is_resizing_)
    pending_bounds_ = bounds;
  widget()->SetBounds(bounds);
}

engine::Rect ShellWindowViews::GetBounds() const {
  return widget()->GetWindowBoundsInScreen();
}

engine::Rect ShellWindowViews::GetRestoreBounds() const {
  return widget()->GetRestoredBounds();
}

// The base class stores the limits and ApplySizeConstraints passes them to the widget. The content
// variant below goes the same way, so the widget gets its limits from one place whichever kind was
// set.
void ShellWindowViews::SetSizeConstraints(const SizeConstraints& constraints) {
  ShellWindow::SetSizeConstraints(constraints);
  ApplySizeConstraints();
}

void ShellWindowViews::SetContentSizeConstraints(
    const SizeConstraints& constraints) {
  ShellWindow::SetContentSizeConstraints(constraints);
  ApplySizeConstraints();
}

void ShellWindowViews::ApplySizeConstraints() {
  // The widget takes an empty size as no limit. A maximum below the
  // minimum yields to the minimum, so the desktop is never handed an
  // inverted pair.
  const SizeConstraints constraints = GetSizeConstraints();
  const engine::Size minimum = constraints.GetMinimumSize();
  engine::Size maximum = constraints.GetMaximumSize();
  if (constraints.HasMaximumSize()) {
    auto bound = [](int max, int min) {
      // Zero means that side has no limit and must stay zero, since raising it to the minimum
      // would turn it into a limit. With a minimum of 300 by 200 and a maximum of 200 by 0, the
      // widget gets a maximum of 300 by 0.
      return max == 0 ? 0 : std::max(max, min);
    };
    maximum = engine::Size(bound(maximum.width(), minimum.width()),
                           bound(maximum.height(), minimum.height()));
  }
  widget()->SetSizeConstraints(minimum, maximum);
}

// The current style is read, changed in the given bits and written back, so unrelated bits
// survive. Without a handle nothing is written, though the setters that call this have already
// stored their own field.
void ShellWindowViews::UpdateStyleBits(uint32_t bits, bool set) {
  engine::OsWindowTable* os_table = table();
  engine::OsWindowHandle handle = GetPlatformHandle();
  if (!os_table || !handle)
    return;
  uint32_t style = os_table->GetStyle(handle);
  os_table->SetStyle(handle, set ? style | bits : style & ~bits);
}

void ShellWindowViews::SetResizable(bool resizable) {
  resizable_ = resizable;
  if (has_frame()) {
    UpdateStyleBits(engine::WS_THICKFRAME, resizable);
    // The maximise box needs both flags, so a window made unmaximizable earlier does not get its
    // box back when it becomes resizable again. Because SetMaximizable applies the same pair, the
    // two setters can come in either order on a framed window.
    UpdateStyleBits(engine::WS_MAXIMIZEBOX, resizable && maximizable_);
  } else if (thick_frame_) {
    UpdateStyleBits(engine::WS_THICKFRAME, resizable);
  }
}

void ShellWindowViews::SetMinimizable(bool minimizable) {
  minimizable_ = minimizable;
  UpdateStyleBits(engine::WS_MINIMIZEBOX, minimizable);
}

void ShellWindowViews::SetMaximizable(bool maximizable) {
  maximizable_ = maximizable;
  // The wish is stored even while the window cannot be resized; the box itself appears only with
  // both flags set.
  UpdateStyleBits(engine::WS_MAXIMIZEBOX, maximizable && resizable_);
}

// Greying the menu item is just the visible half. The stored flag is what OnCloseRequested
// consults, so a close that arrives by another road, such as Close(), is declined as well.
void ShellWindowViews::SetClosable(bool closable) {
  closable_ = closable;
  if (engine::OsWindowTable* os_table = table()) {
    os_table->EnableSystemMenuItem(
        GetPlatformHandle(), engine::SC_CLOSE,
        closable ? engine::MF_ENABLED
                 : engine::MF_GRAYED | engine::MF_DISABLED);
  }
}

void ShellWindowViews::SetAlwaysOnTop(bool on_top,
                                      const std::string& level,
                                      int relative_level) {
  const engine::Widget::ZOrderLevel before = widget()->GetZOrderLevel();
  engine::Widget::ZOrderLevel after = engine::Widget::ZOrderLevel::kNormal;
  if (on_top) {
    // One level name has a meaning of its own here; every other name, known or not, puts the
    // window on the ordinary floating level.
    after = level == "screen-saver"
                ? engine::Widget::ZOrderLevel::kSecuritySurface
                : engine::Widget::ZOrderLevel::kFloatingWindow;
  }
  widget()->SetZOrderLevel(after);
  // The levels are compared, not the on_top flag, so a change from floating to "screen-saver"
  // raises the event while a repeated call with the same level does not.
  if (before != after)
    NotifyWindowAlwaysOnTopChanged();
}

int ShellWindowViews::GetAlwaysOnTopLevel() const {
  return static_cast<int>(widget()->GetZOrderLevel());
}

void ShellWindowViews::Center() {
  // The restored size is used, so a maximized or minimised window is centred by the size it goes
  // back to and not by the one it has now.
  widget()->CenterWindow(GetRestoreBounds().size());
}

void ShellWindowViews::SetTitle(const std::string& title) {
  // The field is set before the widget is told, because the widget asks GetWindowTitle for the
  // text.
  title_ = title;
  widget()->UpdateWindowTitle();
}

// The two extended bits pull in opposite directions, one hiding the taskbar button and the other
// forcing it, so each call sets one and clears the other.
void ShellWindowViews::SetHiddenFromTaskbar(bool skip) {
  engine::OsWindowTable* os_table = table();
  engine::OsWindowHandle handle = GetPlatformHandle();
  if (!os_table || !handle)
    return;
  uint32_t ex_style = os_table->GetExtendedStyle(handle);
  ex_style =
      skip ? (ex_style | engine::WS_EX_TOOLWINDOW) & ~engine::WS_EX_APPWINDOW
           : (ex_style & ~engine::WS_EX_TOOLWINDOW) | engine::WS_EX_APPWINDOW;
  os_table->SetExtendedStyle(handle, ex_style);
  // A window that returns to the taskbar gets a new button, which comes without the thumbnail
  // toolbar, so the toolbar is added again.
  if (!skip)
    taskbar_.ReaddThumbnailToolbar(handle);
}

namespace {

// Only the z-order changes: a hidden window stays hidden (showing it here
// would bypass Show(), its event and a modal parent's disabling).
constexpr uint32_t kZOrderOnlyFlags =
    engine::SWP_NOSIZE | engine::SWP_NOMOVE | engine::SWP_NOACTIVATE;

// The window handle of a "window:<handle>:<number>" text, or 0.
engine::OsWindowHandle WindowOfMediaSourceId(const std::string& text) {
  // The text is taken apart strictly and any deviation gives 0, which MoveAbove treats as no
  // window. In "window:123:0" the prefix ends at index 7, the second colon is at 10, and the
  // digits between them give 123.
  constexpr std::string_view kPrefix = "window:";
  if (text.compare(0, kPrefix.size(), kPrefix) != 0)
    return 0;
  const size_t colon = text.find(':', kPrefix.size());
  // These tests turn away a missing second colon, an empty handle as in "window::0", and an empty
  // last part as in "window:12:". The last one also guarantees that text[i] below is a valid
  // index.
  if (colon == std::string::npos || colon == kPrefix.size() ||
      colon + 1 >= text.size()) {
    return 0;
  }
  uint64_t handle = 0;
  for (size_t i = kPrefix.size(); i < colon; ++i) {
    if (text[i] < '0' || text[i] > '9')
      return 0;
    handle = handle * 10 + static_cast<uint64_t>(text[i] - '0');
    // The limit is tested after each digit, so a number above the handle type's maximum gives 0
    // here and is not cut down to some other window's handle by the cast at the end.
    if (handle > std::numeric_limits<engine::OsWindowHandle>::max())
      return 0;
  }
  // The last number has to be well formed, but its value is not used: "window:12:-5" names window
  // 12, while "window:12:-" has no digits after the sign and is refused.
  size_t i = colon + 1;
  if (text[i] == '-')
    ++i;
  if (i >= text.size())
    return 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9')
      return 0;
  }
  return static_cast<engine::OsWindowHandle>(handle);
}

}  // namespace

void ShellWindowViews::MoveTop() {
  engine::OsWindowTable* os_table = table();
  const engine::OsWindowHandle handle = GetPlatformHandle();
  if (os_table && handle)
    os_table->SetPosition(handle, engine::HWND_TOP, {}, kZOrderOnlyFlags);
}

bool ShellWindowViews::MoveAbove(const std::string& source_id) {
  engine::OsWindowTable* os_table = table();
  const engine::OsWindowHandle handle = GetPlatformHandle();
  const engine::OsWindowHandle named = WindowOfMediaSourceId(source_id);
  if (!os_table || !handle || !named || !os_table->IsWindow(named))
    return false;
  // The id may name a child window. Only top-level windows take part in the order searched below,
  // so the root stands in for it; a child of this very window thus counts as already done.
  const engine::OsWindowHandle other = os_table->GetRoot(named);
  if (other == handle)
    return true;
  // In front of `other` is right behind the window in front of it.
  const std::vector<engine::OsWindowHandle> order = os_table->ZOrder();
  const auto at = std::find(order.begin(), order.end(), other);
  if (at == order.end())
    return false;
  // If this window is directly in front of the other one, the place to insert after would be this
  // window itself. Returning here avoids that and leaves the order alone.
  if (at != order.begin() && *(at - 1) == handle)
    return true;
  // The list runs from front to back. With the order A, B, this, a move above B inserts after A
  // and gives A, this, B. Nothing precedes the front window, so a move above it uses the top
  // position.
  const engine::OsWindowHandle insert_after =
      at == order.begin() ? engine::HWND_TOP : *(at - 1);
  return os_table->SetPosition(handle, insert_after, {}, kZOrderOnlyFlags);
}

// This produces the form that MoveAbove accepts, so one window's id can be passed to another.
// After the widget has closed the handle is 0, and the resulting id is one that MoveAbove refuses.
std::string ShellWindowViews::GetMediaSourceId() const {
  return "window:" + std::to_string(GetPlatformHandle()) + ":0";
}

bool ShellWindowViews::IsTabletMode() const {
  engine::OsWindowTable* os_table = table();
  return os_table && os_table->system_info().tablet_mode();
}

// Focus and the taskbar button go together: a window that cannot be activated also leaves the
// taskbar, and making it focusable puts it back, even if SetHiddenFromTaskbar(true) was called
// earlier.
void ShellWindowViews::SetFocusable(bool focusable) {
  focusable_ = focusable;
  engine::OsWindowTable* os_table = table();
  const engine::OsWindowHandle handle = GetPlatformHandle();
  if (os_table && handle) {
    uint32_t ex_style = os_table->GetExtendedStyle(handle);
    ex_style = focusable ? ex_style & ~engine::WS_EX_NOACTIVATE
                         : ex_style | engine::WS_EX_NOACTIVATE;
    os_table->SetExtendedStyle(handle, ex_style);
  }
  SetHiddenFromTaskbar(!focusable);
  // A visible window gives up activation whichever way the flag was set.
  if (IsVisible())
    Focus(false);
}

// Both the stored wish and the live style have to agree, so a no-activate bit set on the native
// window by other means makes this false too.
bool ShellWindowViews::IsFocusable() const {
  engine::OsWindowTable* os_table = table();
  const engine::OsWindowHandle handle = GetPlatformHandle();
  const bool no_activate =
      os_table && handle &&
      (os_table->GetExtendedStyle(handle) & engine::WS_EX_NOACTIVATE);
  return focusable_ && !no_activate;
}

void ShellWindowViews::SetBackgroundColor(uint32_t argb) {
  widget()->SetBackgroundColor(argb);
}

uint32_t ShellWindowViews::GetBackgroundColor() const {
  return widget()->GetBackgroundColor();
}

void ShellWindowViews::SetShadowEnabled(bool enabled) {
  shadow_ = enabled;
}

bool ShellWindowViews::IsShadowEnabled() const {
  return shadow_;
}

void ShellWindowViews::SetOpacity(double opacity) {
  // NaN and the infinities count as fully opaque; the rest is clamped.
  if (!std::isfinite(opacity))
    opacity = 1.0;
  widget()->SetOpacity(std::clamp(opacity, 0.0, 1.0));
}

double ShellWindowViews::GetOpacity() const {
  return widget()->GetOpacity();
}

void ShellWindowViews::SetIcon(const engine::Bitmap* small_icon,
                               const engine::Bitmap* large_icon) {
  engine::OsWindowTable* os_table = table();
  const engine::OsWindowHandle handle = GetPlatformHandle();
  if (!os_table || !handle)
    return;
  os_table->Send(handle, engine::WM_SETICON, engine::ICON_SMALL,
                 reinterpret_cast<engine::OsLParam>(small_icon));
  os_table->Send(handle, engine::WM_SETICON, engine::ICON_BIG,
                 reinterpret_cast<engine::OsLParam>(large_icon));
}

// Zero stands for "no native window" once the widget has closed. The operations on the window
// table lean on this and test the handle before they read or write styles.
engine::OsWindowHandle ShellWindowViews::GetPlatformHandle() const {
  return widget()->IsClosed() ? 0 : widget()->GetNativeWindow();
}

// The name is stored before the system version is looked at, so it is remembered even where the
// desktop cannot show a backdrop and the rest is skipped.
void ShellWindowViews::SetSystemBackdrop(const std::string& material) {
  StoreSystemBackdrop(material);
  engine::OsWindowTable* os_table = table();
  const engine::OsWindowHandle handle = GetPlatformHandle();
  if (!os_table || !handle ||
      os_table->system_info().version_level() <= engine::kOsVersion11) {
    return;
  }
  // The enum's own number goes straight to the desktop, so the enumerators of BackgroundMaterial
  // must keep the desktop's numbering. The caption choice below also depends on their order,
  // taking each value above kNone as a real material.
  const uint32_t value =
      static_cast<uint32_t>(ParseBackgroundMaterial(material));
  if (os_table->dwm().SetWindowAttribute(
          handle, engine::DWMWA_SYSTEMBACKDROP_TYPE, &value, sizeof(value)) !=
      engine::kOsResultOk) {
    LOG(WARNING) << "the system backdrop '" << material << "' was refused";
  }
  // A backdrop shows through a frameless window's caption only when the
  // caption has no colour of its own.
  const uint32_t caption =
      value > static_cast<uint32_t>(BackgroundMaterial::kNone) && !has_frame()
          ? engine::DWMWA_COLOR_NONE
          : engine::DWMWA_COLOR_DEFAULT;
  if (os_table->dwm().SetWindowAttribute(handle, engine::DWMWA_CAPTION_COLOR,
                                         &caption, sizeof(caption)) !=
      engine::kOsResultOk) {
    LOG(WARNING) << "the caption colour for the backdrop was refused";
  }
}

// A ratio of zero or less lifts the restriction: the widget then gets no ratio at all, not a ratio
// of 0.
void ShellWindowViews::SetAspectRatio(double ratio,
                                      const engine::Size& extra_size) {
  ShellWindow::SetAspectRatio(ratio, extra_size);
  widget()->SetAspectRatio(
      ratio > 0 ? std::optional<double>(ratio) : std::nullopt, extra_size);
}

engine::Rect ShellWindowViews::ContentBoundsToWindowBounds(
    const engine::Rect& bounds) const {
  if (!has_frame() || !GetPlatformHandle())
    return bounds;
  // The frame's extent is what the window has around its client area.
  const engine::Rect window = widget()->GetWindowBoundsInScreen();
  // Take a window at 100,100 of 816 by 639 whose client area is at 108,131 and 800 by 600. The
  // frame takes 8 on the left and 31 on top, and adds 16 and 39 in all. Content bounds of 0,0 and
  // 800 by 600 then become -8,-31 and 816 by 639.
  const engine::Rect client = widget()->GetClientAreaBoundsInScreen();
  const int64_t left = client.x() - window.x();
  const int64_t top = client.y() - window.y();
  const int64_t extra_width = window.width() - client.width();
  const int64_t extra_height = window.height() - client.height();
  // The frame is added in 64 bits and the result is clamped to int, so a content width already at
  // the largest int stays there and does not wrap to a negative width.
  auto fit = [](int64_t value) {
    return static_cast<int>(
        std::clamp<int64_t>(value, std::numeric_limits<int>::min(),
                            std::numeric_limits<int>::max()));
  };
  return engine::Rect(fit(bounds.x() - left), fit(bounds.y() - top),
                      fit(bounds.width() + extra_width),
                      fit(bounds.height() + extra_height));
}

engine::Rect ShellWindowViews::WindowBoundsToContentBounds(
    const engine::Rect& bounds) const {
  if (!has_frame() || !GetPlatformHandle())
    return bounds;
  const engine::Rect window = widget()->GetWindowBoundsInScreen();
  const engine::Rect client = widget()->GetClientAreaBoundsInScreen();
  engine::Rect content = bounds;
  // The insets run top, left, bottom, right and are measured on the live window, which makes this
  // the inverse of the method above. Its example has insets of 31, 8, 8 and 8, and they take
  // -8,-31 and 816 by 639 back to 0,0 and 800 by 600.
  content.Inset(engine::Insets(client.y() - window.y(), client.x() - window.x(),
                               window.bottom() - client.bottom(),
                               window.right() - client.right()));
  return content;
}

engine::Size ShellWindowViews::ScreenToDipSize(
    const engine::Size& pixels) const {
  const float scale = widget()->GetScaleFactor();
  return engine::Size(engine::dip::PixelsToDips(scale, pixels.width()),
                      engine::dip::PixelsToDips(scale, pixels.height()));
}

// With a system frame there is no frameless view to ask, and after the widget's end there is none
// left; "nowhere" then tells the caller that the point is on no resize border.
int ShellWindowViews::FramelessResizeBorderHitTest(const engine::Point& point) {
  if (!frameless_frame_view_ || widget_destroyed_)
    return engine::HTNOWHERE;
  return frameless_frame_view_->ResizingBorderHitTest(point);
}

// A framed window returns null and so supplies no frame of its own. Otherwise the caller takes
// ownership of the view and the fields keep plain pointers, which OnWidgetDestroyed clears. With
// the title-bar overlay both fields point at the same view; without it caption_frame_view_ is not
// set, and ResetCaptionButtons relies on that.
std::unique_ptr<engine::NonClientFrameView>
ShellWindowViews::CreateNonClientFrameView(engine::Widget* widget) {
  if (has_frame())
    return nullptr;
  if (title_bar_style() == TitleBarStyle::kCustom &&
      titlebar_overlay_enabled()) {
    auto frame_view = std::make_unique<CaptionFrameView>();
    frame_view->InitFrameView(this, widget);
    caption_frame_view_ = frame_view.get();
    frameless_frame_view_ = frame_view.get();
    return frame_view;
  }
  auto frame_view = std::make_unique<FramelessFrameView>();
  frame_view->Init(this, widget);
  frameless_frame_view_ = frame_view.get();
  return frame_view;
}

std::u16string ShellWindowViews::GetWindowTitle() const {
  return engine::UTF8ToUTF16(title_);
}

// A modal window without a parent has nothing to block, so it is reported as an ordinary one.
engine::ModalType ShellWindowViews::GetModalType() const {
  return is_modal() && parent() ? engine::ModalType::kWindow
                                : engine::ModalType::kNone;
}

bool ShellWindowViews::OnCloseRequested(engine::ClosedReason reason) {
  // The close protocol decides, and closes the widget itself when nobody
  // prevents it; the widget's own close is always declined.
  if (closable_)
    NotifyCloseButtonClicked();
  return false;
}

void ShellWindowViews::OnWidgetActivationChanged(engine::Widget* widget,
                                                 bool active) {
  if (widget != this->widget())
    return;
  // An auto-hidden menu bar goes when the window loses activation.
  if (!active && root_view_ && root_view_->IsMenuBarAutoHide() &&
      root_view_->IsMenuBarVisible()) {
    root_view_->SetMenuBarVisibility(false);
  }
  if (active)
    NotifyWindowFocus();
  else
    NotifyWindowBlur();
}

void ShellWindowViews::OnWidgetBoundsChanged(engine::Widget* widget,
                                             const engine::Rect& new_bounds) {
  if (widget != this->widget())
    return;
  const engine::Size size = GetBounds().size();
  // A user move jitters the size by a pixel; that is not a resize.
  if (is_moving_ && std::abs(size.width() - last_size_.width()) <= 1 &&
      std::abs(size.height() - last_size_.height()) <= 1) {
    // last_size_ is left alone here, so the jitter is measured from the size before it began and
    // cannot creep along unnoticed. From 800 by 600, a report of 801 by 600 during a move raises
    // just the move event, while 802 by 600 counts as a resize.
    NotifyWindowMove();
    return;
  }
  NotifyWindowMove();
  // Every change of bounds that gets here raises a move event, also one that altered the size
  // alone; the resize event follows only when the size differs from the last one seen.
  if (size != last_size_) {
    last_size_ = size;
    NotifyWindowResize();
  }
}

// Each pointer into the widget's views and host is dropped here, and the destructor and the other
// methods test for that later. The closed notification goes last, so its observers meet a window
// that is already cut off from its views.
void ShellWindowViews::OnWidgetDestroyed(engine::Widget* widget) {
  if (widget != this->widget())
    return;
  widget_destroyed_ = true;
  host_ = nullptr;
  // The view tree lives on with the widget object; it stops asking the
  // window.
  if (frameless_frame_view_)
    frameless_frame_view_->Init(nullptr, nullptr);
  frameless_frame_view_ = nullptr;
  caption_frame_view_ = nullptr;
  if (root_view_)
    root_view_->DetachWindow();
  root_view_ = nullptr;
  widget->RemoveObserver(this);
  NotifyWindowClosed();
}

// Native messages carry physical pixels, while the resize and move events speak in scaled units.
// The window's handle goes along with the rectangle for the conversion.
engine::Rect ShellWindowViews::PixelsToDips(const engine::OsRect& rect) const {
  return engine::dip::ScreenToDipRect(table(), GetPlatformHandle(),
                                      RectFromOsRect(rect));
}

void ShellWindowViews::WriteDipsToPixels(const engine::Rect& dips,
                                         engine::OsRect* rect) const {
  *rect = OsRectFromRect(
      engine::dip::DipToScreenRect(table(), GetPlatformHandle(), dips));
}

// Returning true means that *result is the answer and the usual handling is skipped; false lets
// the message go on, and many cases do so after just taking note of it. The notification comes
// before any of this, so observers see messages that are answered here too.
bool ShellWindowViews::PreHandleMessage(uint32_t message,
                                        engine::OsWParam wparam,
                                        engine::OsLParam lparam,
                                        engine::OsLResult* result) {
  NotifyWindowMessage(message, wparam, lparam);
  // The table and the handle are fetched after the notification, since an observer may have closed
  // the window in response.
  engine::OsWindowTable* os_table = table();
  const engine::OsWindowHandle handle = GetPlatformHandle();
  if (!os_table || !handle)
    return false;

  // The flag is set just for the duration of the SetPlacement call further down. Messages that
  // arrive inside that call go to the default procedure and so cannot start the placement work
  // again; the client-area calculation still takes its normal way.
  if (pass_through_) {
    if (message == engine::WM_NCCALCSIZE)
      return false;
    *result = os_table->DefaultProcedure(handle, message, wparam, lparam);
    return true;
  }

  // A registration that did not succeed would leave 0 in the field, and the first test keeps that
  // from matching message number 0.
  if (taskbar_created_message_ && message == taskbar_created_message_) {
    // The shell made the taskbar button anew, without its buttons.
    taskbar_.ReaddThumbnailToolbar(handle);
    *result = 0;
    return true;
  }

  switch (message) {
    case engine::WM_SIZE:
      HandleSizeEvent(wparam);
      return false;
    // An answer of 0 refuses the end of the session. It is given from here only when an observer
    // prevents it; otherwise the message goes on to the usual handling.
    case engine::WM_QUERYENDSESSION: {
      const bool prevented =
          NotifyWindowEndSessionQuery(GetSessionEndReasons(lparam));
      *result = prevented ? 0 : 1;
      return prevented;
    }
    case engine::WM_ENDSESSION:
      // A zero wparam says that the session is not ending after all, for instance because another
      // program refused, so no event is raised for it.
      if (wparam)
        NotifyWindowEndSession(GetSessionEndReasons(lparam));
      return false;
    case engine::WM_SETTINGCHANGE:
      if (IsImmersiveColorSetChange(lparam))
        UpdateAccentColor();
      return false;
    case engine::WM_GETMINMAXINFO: {
      // A placement restored while the window was hidden or minimised goes
      // back to the rectangle the window had before.
      if (restore_bounds_.width() == 0 || restore_bounds_.height() == 0 ||
          !(IsVisible() || IsMinimized())) {
        return false;
      }
      engine::OsWindowPlacement placement;
      if (os_table->GetPlacement(handle, &placement)) {
        placement.normal_position = OsRectFromRect(restore_bounds_);
        // Setting the placement sends further messages to this window before it returns, among
        // them possibly this same one. The flag keeps them out of the switch.
        pass_through_ = true;
        os_table->SetPlacement(handle, placement);
        pass_through_ = false;
        // Emptying the rectangle makes the correction happen once; HandleSizeEvent fills it again
        // at the next minimise or maximise.
        restore_bounds_ = engine::Rect();
      }
      return false;
    }
    case engine::WM_GETOBJECT:
      if (lparam == engine::OBJID_CLIENT && !accessibility_probed_)
        ProbeForScreenReader();
      return false;
    // This road serves framed windows. A frameless one reports its menu request through
    // HostWindowMenuRequested, and both end in the same notification.
    case engine::WM_CONTEXTMENU: {
      if (!has_frame())
        return false;
      const bool prevented = NotifySystemContextMenu(
          engine::XFromLParam(lparam), engine::YFromLParam(lparam));
      if (prevented)
        *result = 0;
      return prevented;
    }
    case engine::WM_COMMAND:
      // The high word tells a thumbnail button's click from other commands and the low word
      // carries the button's number. A number the taskbar host does not take is passed on as an
      // ordinary command.
      if (engine::HighWord(wparam) != engine::THBN_CLICKED ||
          !taskbar_.RunThumbnailButtonClick(engine::LowWord(wparam))) {
        return false;
      }
      *result = 0;
      return true;
    case engine::WM_SYSCOMMAND:
      // The system uses the low four bits of a command for itself, so they are masked off before
      // comparing. A double click on the caption arrives as 0xF032, for example, and counts as the
      // maximise command 0xF030.
      if (transparent() && (wparam & 0xFFF0) == engine::SC_MAXIMIZE) {
        *result = 0;
        return true;
      }
      return false;
    case engine::WM_INITMENU:
      // The two items are greyed each time the menu opens. This goes with the WM_SYSCOMMAND case
      // above, which swallows the maximise command itself for a transparent window.
      if (!transparent())
        return false;
      os_table->EnableSystemMenuItem(handle, engine::SC_MAXIMIZE,
                                     engine::MF_GRAYED | engine::MF_DISABLED);
      os_table->EnableSystemMenuItem(handle, engine::SC_RESTORE,
                                     engine::MF_GRAYED | engine::MF_DISABLED);
      *result = 0;
      return true;
    case engine::WM_RBUTTONUP:
      // The window menu a frameless window's observer prevented is over:
      // the page's draggable regions answer again.
      if (!has_frame())
        SetDraggableRegionSuspended(false);
      return false;
    case engine::WM_PARENTNOTIFY:
      // The first child created is taken for the page's window and later ones do not replace it.
      // Mouse forwarding depends on this handle.
      if (engine::LowWord(wparam) == engine::WM_CREATE && !page_child_window_)
        page_child_window_ = static_cast<engine::OsWindowHandle>(lparam);
      return false;
    case engine::WM_SIZING: {
      if (!lparam)
        return false;
      // The flag is set by the first sizing step and not when the loop is entered, so a click on
      // the border without a drag raises no resized event at the end.
      is_resizing_ = true;
      auto* rect = reinterpret_cast<engine::OsRect*>(lparam);
      if (!NotifyWindowWillResize(PixelsToDips(*rect),
                                  ResizeEdgeFromSizingCode(wparam))) {
        return false;
      }
      *rect = OsRectFromRect(os_table->GetWindowRect(handle));
      // The prevented step gets the window's present rectangle, which makes it have no effect. A
      // rectangle waiting from SetBounds is dropped as well, or it would change the window when
      // the loop ends.
      pending_bounds_.reset();
      *result = 1;
      return true;
    }
    case engine::WM_MOVING: {
      if (!lparam)
        return false;
      is_moving_ = true;
      auto* rect = reinterpret_cast<engine::OsRect*>(lparam);
      const bool prevented = NotifyWindowWillMove(PixelsToDips(*rect));
      // The event is raised before movable_ is looked at, so observers hear of the attempt on an
      // immovable window too. The move goes ahead only when the window is movable and nobody
      // prevented it.
      if (movable_ && !prevented)
        return false;
      *rect = OsRectFromRect(os_table->GetWindowRect(handle));
      pending_bounds_.reset();
      *result = 1;
      return true;
    }
    // Both flags are cleared before the waiting bounds are applied, because SetBounds would
    // otherwise take the loop to be still running and store the rectangle once more. The resized
    // and moved events thus come before that last change.
    case engine::WM_EXITSIZEMOVE:
      if (is_resizing_) {
        is_resizing_ = false;
        NotifyWindowResized();
      }
      if (is_moving_) {
        is_moving_ = false;
        NotifyWindowMoved();
      }
      if (pending_bounds_) {
        const engine::Rect bounds = *pending_bounds_;
        pending_bounds_.reset();
        SetBounds(bounds, false);
      }
      return false;
    case engine::WM_APPCOMMAND:
      // The high word holds the command together with bits naming the device it came from, and the
      // mask takes those off. A high word of 0x8001, a command from the mouse, leaves 1 and so
      // "browser-backward".
      NotifyAppCommand(
          AppCommandName(engine::HighWord(static_cast<uint64_t>(lparam)) &
                         ~engine::FAPPCOMMAND_MASK));
      return false;
    case engine::WM_DWMCOLORIZATIONCOLORCHANGED:
      UpdateAccentColor();
      return false;
    default:
      return false;
  }
}

// Two signs count as a running screen reader: a named mutex that somebody else already holds, or
// one of the listed modules loaded here. Once either is found the flag stops further probing and
// accessibility support is turned on; until then each request from a client looks again.
void ShellWindowViews::ProbeForScreenReader() {
  engine::OsWindowTable* os_table = table();
  if (!os_table)
    return;
  const engine::OsSystemInfo& info = os_table->system_info();
  // Creating the mutex doubles as the test, since "already exists" means another owner made it
  // first. The modules are searched only when that gives nothing.
  if (info.CreateAndCloseNamedMutex(kScreenReaderMutex) !=
      engine::kOsErrorAlreadyExists) {
    const bool loaded = std::any_of(
        std::begin(kScreenReaderModules), std::end(kScreenReaderModules),
        [&info](const char* module) { return info.IsModuleLoaded(module); });
    // Nothing yet: the next request looks again.
    if (!loaded)
      return;
  }
  accessibility_probed_ = true;
  engine::AccessibilityState::SetNativeApiSupport(true);
}

bool ShellWindowViews::HostWindowHasSystemFrame() const {
  return has_frame();
}

bool ShellWindowViews::HostWindowIsMaximized() const {
  return IsMaximized();
}

int ShellWindowViews::HostWindowTitleBarOverlayHeight() const {
  if (title_bar_style() != TitleBarStyle::kCustom ||
      !titlebar_overlay_enabled()) {
    return 0;
  }
  return titlebar_overlay_height();
}

double ShellWindowViews::HostWindowOpacity() const {
  return GetOpacity();
}

bool ShellWindowViews::HostWindowIsTranslucent() const {
  return IsTranslucent();
}

bool ShellWindowViews::HostWindowMenuRequested(int x, int y) {
  return NotifySystemContextMenu(x, y);
}

// Systems up to the version tested here do not get the corner preference at all, so the call does
// nothing there. A refusal by the desktop is logged and the window goes on with the corners it
// has.
void ShellWindowViews::SetRoundedCorners(bool rounded) {
  engine::OsWindowTable* os_table = table();
  if (!os_table ||
      os_table->system_info().version_level() <= engine::kOsVersion10_21H2) {
    return;
  }
  const uint32_t preference =
      rounded ? engine::DWMWCP_ROUND : engine::DWMWCP_DONOTROUND;
  if (os_table->dwm().SetWindowAttribute(
          GetPlatformHandle(), engine::DWMWA_WINDOW_CORNER_PREFERENCE,
          &preference, sizeof(preference)) != engine::kOsResultOk) {
    LOG(WARNING) << "the window's corner preference " << preference
                 << " was refused";
  }
}

namespace {

// The windows that forward mouse moves to their page, and the one hook that
// serves them all (UI thread).
std::unordered_set<ShellWindowViews*>& ForwardingWindows() {
  // The set is never destroyed, so a window that goes away late in the program's end can still
  // take itself out of it.
  static engine::NoDestructor<std::unordered_set<ShellWindowViews*>> windows;
  return *windows;
}
// Zero means that no hook is installed. SetForwardMouseMessages installs it for the first
// forwarding window and removes it after the last.
engine::OsHookHandle g_mouse_hook = 0;
constexpr uintptr_t kForwardingSubclassId = 1;

// While its window forwards, the page's child window never hears that the
// pointer left: the moves it gets come from the hook, not from the desktop.
engine::OsLResult ForwardingSubclassProcedure(engine::OsWindowHandle window,
                                              uint32_t message,
                                              engine::OsWParam wparam,
                                              engine::OsLParam lparam,
                                              uintptr_t subclass_id,
                                              uintptr_t reference_data) {
  engine::OsWindowTable* table = engine::OsWindowTable::Get();
  auto* owner = reinterpret_cast<ShellWindowViews*>(reference_data);
  // The owner travels as the subclass's reference data. Swallowing the leave message keeps the
  // page from dropping its hover state while the hook is still feeding it moves.
  if (message == engine::WM_MOUSELEAVE && owner &&
      owner->forwarding_mouse_messages()) {
    return 0;
  }
  return table->DefSubclassProcedure(window, message, wparam, lparam);
}

}  // namespace

// The system calls this for mouse input anywhere on the desktop, so it has to stay short. It adds
// copies of moves for the forwarding windows and passes the event itself on, so no other program
// loses input.
engine::OsLResult ShellWindowViews::ForwardMouseMove(int code,
                                                     engine::OsWParam wparam,
                                                     engine::OsLParam lparam) {
  engine::OsWindowTable* table = engine::OsWindowTable::Get();
  // A negative code must go to the next hook without being looked at; this is the rule for all
  // hooks of this kind.
  if (code < 0 || !table)
    return table ? table->CallNextHook(code, wparam, lparam) : 0;
  if (wparam == engine::WM_MOUSEMOVE && lparam) {
    const auto* data = reinterpret_cast<const engine::OsMouseHookData*>(lparam);
    for (ShellWindowViews* window : ForwardingWindows()) {
      const engine::OsWindowHandle child = window->page_child_window_;
      if (!table->IsWindow(child))
        continue;
      // The hook reports the pointer in screen coordinates, and each child needs its own
      // conversion before the point can be tested against its client area and packed into the
      // message.
      const engine::Point point = table->ScreenToClient(
          child, engine::Point(data->point.x, data->point.y));
      if (table->GetClientRect(child).Contains(point)) {
        // The move is posted and not sent, so a slow page cannot hold up the hook and with it the
        // pointer. The zero wparam reports no pressed buttons.
        table->Post(child, engine::WM_MOUSEMOVE, 0,
                    engine::MakeLParam(point.x(), point.y()));
      }
    }
  }
  return table->CallNextHook(code, wparam, lparam);
}

// A call that changes nothing returns at once, so the insertion, the subclass and the hook stay in
// step: each is done once when forwarding starts and undone once when it stops. The destructor
// calls this with false because the set holds plain pointers to windows.
void ShellWindowViews::SetForwardMouseMessages(bool forward) {
  engine::OsWindowTable* os_table = table();
  if (forward == forwarding_mouse_ || !os_table)
    return;
  forwarding_mouse_ = forward;
  std::unordered_set<ShellWindowViews*>& windows = ForwardingWindows();
  if (forward) {
    windows.insert(this);
    os_table->SetSubclass(page_child_window_, &ForwardingSubclassProcedure,
                          kForwardingSubclassId,
                          reinterpret_cast<uintptr_t>(this));
    if (!g_mouse_hook)
      g_mouse_hook = os_table->SetHook(engine::WH_MOUSE_LL, &ForwardMouseMove);
    return;
  }
  windows.erase(this);
  // Removal has to name the same procedure and number that were used to install the subclass, or
  // it would not find it.
  os_table->RemoveSubclass(page_child_window_, &ForwardingSubclassProcedure,
                           kForwardingSubclassId);
  // The hook is shared, so it stays for as long as at least one other window still forwards.
  if (windows.empty() && g_mouse_hook) {
    os_table->RemoveHook(g_mouse_hook);
    g_mouse_hook = 0;
  }
}

void ShellWindowViews::SetIgnoreMouseEvents(bool ignore, bool forward) {
  engine::OsWindowTable* os_table = table();
  const engine::OsWindowHandle handle = GetPlatformHandle();
  if (!os_table || !handle)
    return;
  uint32_t ex_style = os_table->GetExtendedStyle(handle);
  if (ignore) {
    // The transparent bit together with the layered one lets clicks fall through to whatever lies
    // beneath, also when that belongs to another program.
    ex_style |= engine::WS_EX_TRANSPARENT | engine::WS_EX_LAYERED;
  } else {
    ex_style &= ~engine::WS_EX_TRANSPARENT;
    // A window made see-through by its opacity stays layered.
    if (!os_table->GetLayeredAlpha(handle))
      ex_style &= ~engine::WS_EX_LAYERED;
  }
  os_table->SetExtendedStyle(handle, ex_style);
  // Forwarding makes sense only while the window ignores the mouse, so both flags are needed, and
  // a call with ignore off ends it whatever forward says.
  SetForwardMouseMessages(ignore && forward);
}

void ShellWindowViews::SetContentProtection(bool protect) {
  if (host_ && !widget_destroyed_)
    host_->SetAllowScreenCapture(!protect);
}

bool ShellWindowViews::IsContentProtected() const {
  return host_ && !host_->screen_capture_allowed();
}

// The system reports the kind of size, not what it was before, so window_state_ supplies the past
// and the pair decides the event. A window that is maximized, minimised and then maximized again
// raises maximize, minimize, restore and maximize, in that order.
void ShellWindowViews::HandleSizeEvent(engine::OsWParam kind) {
  engine::OsWindowTable* os_table = table();
  if (kind == engine::SIZE_MINIMIZED || kind == engine::SIZE_MAXIMIZED) {
    engine::OsWindowPlacement placement;
    // The normal rectangle is saved while the window is minimised or maximized, and the
    // WM_GETMINMAXINFO case hands it back later.
    if (os_table && os_table->GetPlacement(GetPlatformHandle(), &placement))
      restore_bounds_ = RectFromOsRect(placement.normal_position);
    if (kind == engine::SIZE_MAXIMIZED) {
      // The same kind can be reported again without a change of state; the early return keeps that
      // from raising a second event.
      if (window_state_ == WindowState::kMaximized)
        return;
      if (window_state_ == WindowState::kMinimized)
        NotifyWindowRestore();
      window_state_ = WindowState::kMaximized;
      NotifyWindowMaximize();
      ResetCaptionButtons();
    } else {
      if (window_state_ == WindowState::kMinimized)
        return;
      window_state_ = WindowState::kMinimized;
      NotifyWindowMinimize();
    }
    return;
  }
  // Other kinds, which tell of some other window's change, leave the state and the caption buttons
  // alone.
  if (kind != engine::SIZE_RESTORED)
    return;
  if (window_state_ == WindowState::kMinimized) {
    // A window minimised out of full screen comes back to full screen, and its observers hear that
    // it was entered again in place of a restore event.
    if (widget()->IsFullscreen()) {
      window_state_ = WindowState::kFullScreen;
      NotifyWindowEnterFullScreen();
    } else {
      window_state_ = WindowState::kNormal;
      NotifyWindowRestore();
    }
  } else if (window_state_ == WindowState::kMaximized) {
    window_state_ = WindowState::kNormal;
    NotifyWindowUnmaximize();
  }
  // This also runs for an ordinary resize in the normal state, where no event is raised, so the
  // overlay's buttons are laid out anew then too.
  ResetCaptionButtons();
}

void ShellWindowViews::ResetCaptionButtons() {
  if (caption_frame_view_ && caption_frame_view_->caption_buttons()) {
    caption_frame_view_->caption_buttons()->ResetCaptionButtons();
    caption_frame_view_->Layout();
  }
}

// It runs at construction and again when the colour scheme or the desktop's colours change,
// reading the registry afresh each time. A system too old for the attributes, a missing registry
// or a key that does not open leaves the title bar as it is.
void ShellWindowViews::UpdateAccentColor() {
  engine::OsWindowTable* os_table = table();
  const engine::OsWindowHandle handle = GetPlatformHandle();
  if (!os_table || !handle || !registry_ ||
      os_table->system_info().version_level() <= engine::kOsVersion10_21H2) {
    return;
  }
  engine::OsRegistryKey key = 0;
  if (registry_->OpenKey(engine::HKEY_CURRENT_USER, kDwmKey, kKeyRead, &key) !=
      engine::ERROR_SUCCESS) {
    return;
  }
  engine::OsRegistryValue prevalence;
  engine::OsRegistryValue accent;
  // A missing value counts the same as zero: the user has not asked for coloured title bars. That
  // setting also holds back a colour the window was given for itself.
  const bool shown =
      registry_->QueryValue(key, kColorPrevalenceValue, &prevalence) ==
          engine::ERROR_SUCCESS &&
      prevalence.number != 0;
  const bool have_accent =
      registry_->QueryValue(key, kAccentColorValue, &accent) ==
      engine::ERROR_SUCCESS;
  // Both values have been read by now, and closing the key here, ahead of the returns below, keeps
  // each of them from leaking it.
  registry_->CloseKey(key);
  if (!shown)
    return;

  uint32_t color = 0;
  if (accent_color_) {
    // ARGB to the desktop's layout: red and blue swapped, no alpha.
    const uint32_t argb = *accent_color_;
    // The colour 0xFF112233 becomes 0x00332211: 0x33 moves up to the third byte, 0x22 stays where
    // it is and 0x11 comes down to the lowest.
    color = ((argb & 0xFF) << 16) | (argb & 0xFF00) | ((argb >> 16) & 0xFF);
  } else if (!use_desktop_accent_color_) {
    return;
  } else if (have_accent) {
    // The stored accent is already in the desktop's order, so no swap is needed and the mask just
    // takes off the top byte: 0xFFD47800 gives 0x00D47800.
    color = static_cast<uint32_t>(accent.number) & 0xFFFFFF;
  } else {
    return;
  }
  // Caption and border get the same colour, each on its own, so a refusal of one is logged and
  // does not stop the other.
  for (uint32_t attribute :
       {engine::DWMWA_CAPTION_COLOR, engine::DWMWA_BORDER_COLOR}) {
    if (os_table->dwm().SetWindowAttribute(
            handle, attribute, &color, sizeof(color)) != engine::kOsResultOk) {
      LOG(WARNING) << "the title-bar colour attribute " << attribute
                   << " was refused";
    }
  }
  applied_accent_color_ = color;
}

}  // namespace vornelle
