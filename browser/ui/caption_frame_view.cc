// The runtime's caption buttons and the frame view of overlay windows.
#include "browser/ui/caption_frame_view.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "browser/ui/shell_window_views.h"
#include "engine/base/bind.h"
#include "engine/os/os_window_table.h"
#include "engine/views/box_layout.h"
#include "engine/views/engine_screen.h"
#include "engine/views/widget.h"

namespace vornelle {

namespace {

// Runs the caption buttons of overlay windows and answers hit tests around them. InitFrameView
// records the window and, in the overlay configuration, creates the button container, whose
// buttons call the window directly. Layout then sizes the buttons, refreshes their state from the
// window's style, places the row at the right edge and gives the window the rectangle beside it.
// Hit testing tries the buttons, then the top resize edge, then the base class. The view and its
// buttons hold raw window pointers, so a null Init or InitFrameView must come before the window is
// destroyed.
const char16_t* AccessibleName(CaptionButton::Kind kind) {
  switch (kind) {
    case CaptionButton::Kind::kMinimize:
      return u"Minimize";
    case CaptionButton::Kind::kMaximize:
      return u"Maximize";
    case CaptionButton::Kind::kRestore:
      return u"Restore";
    case CaptionButton::Kind::kClose:
      return u"Close";
  }
  return u"";
}

void RunCaptionCommand(ShellWindowViews* window,
                       CaptionButton::Kind kind,
                       const engine::UiEvent& event) {
  switch (kind) {
    case CaptionButton::Kind::kMinimize:
      window->Minimize();
      break;
    case CaptionButton::Kind::kMaximize:
      window->Maximize();
      break;
    case CaptionButton::Kind::kRestore:
      window->Restore();
      break;
    case CaptionButton::Kind::kClose:
      window->Close();
      break;
  }
}

}  // namespace

// The callback holds the window unretained, so the button must be removed before the window goes;
// detaching the frame view does that.
CaptionButton::CaptionButton(ShellWindowViews* window, Kind kind)
    : engine::Button(engine::BindRepeating(&RunCaptionCommand,
                                           engine::Unretained(window),
                                           kind)),
      kind_(kind) {
  SetTooltipText(AccessibleName(kind));
}

CaptionButton::~CaptionButton() = default;

const char* CaptionButton::GetClassName() const {
  return "CaptionButton";
}

void CaptionButton::SetCaptionButtonSize(int width, int height) {
  if (width >= 1)
    width_ = width;
  if (height >= 1)
    height_ = height;
  InvalidateLayout();
}

engine::Size CaptionButton::CalculatePreferredSize() const {
  // At the initial width of 45, minimise asks for 45 and each of the others for 46.
  const bool first = kind_ == Kind::kMinimize;
  return engine::Size(first ? width_ : width_ + 1, height_);
}

CaptionButtonContainer::CaptionButtonContainer(ShellWindowViews* window)
    : window_(window) {
  SetLayoutManager(std::make_unique<engine::BoxLayout>(
      engine::LayoutOrientation::kHorizontal));
  minimize_ = AddChildView(
      std::make_unique<CaptionButton>(window, CaptionButton::Kind::kMinimize));
  maximize_ = AddChildView(
      std::make_unique<CaptionButton>(window, CaptionButton::Kind::kMaximize));
  restore_ = AddChildView(
      std::make_unique<CaptionButton>(window, CaptionButton::Kind::kRestore));
  close_ = AddChildView(
      std::make_unique<CaptionButton>(window, CaptionButton::Kind::kClose));
}

CaptionButtonContainer::~CaptionButtonContainer() = default;

const char* CaptionButtonContainer::GetClassName() const {
  return "CaptionButtonContainer";
}

int CaptionButtonContainer::CaptionAreaHitTest(
    const engine::Point& point) const {
  // Maximise and restore can share a code because UpdateCaptionButtonStates shows at most one of
  // them. Hidden buttons are skipped, since their bounds may still cover the point.
  const std::pair<CaptionButton*, int> buttons[] = {
      {minimize_, engine::HTMINBUTTON},
      {maximize_, engine::HTMAXBUTTON},
      {restore_, engine::HTMAXBUTTON},
      {close_, engine::HTCLOSE},
  };
  for (const auto& [button, code] : buttons) {
    if (button->GetVisible() && button->bounds().Contains(point))
      return code;
  }
  return engine::HTCAPTION;
}

void CaptionButtonContainer::UpdateCaptionButtonStates() {
  engine::OsWindowTable* table = engine::OsWindowTable::Get();
  const engine::OsWindowHandle handle = window_->GetPlatformHandle();
  // Without a window table or a handle the style is 0, which hides minimise, maximise and restore;
  // close stays visible, as its visibility is not touched here.
  const uint32_t style = table && handle ? table->GetStyle(handle) : 0;
  const bool minimizable = style & engine::WS_MINIMIZEBOX;
  const bool maximizable = style & engine::WS_MAXIMIZEBOX;
  const bool maximized = window_->IsMaximized();
  minimize_->SetVisible(minimizable);
  minimize_->SetEnabled(minimizable);
  restore_->SetVisible(maximized && maximizable);
  maximize_->SetVisible(!maximized && maximizable);
  close_->SetEnabled(window_->IsClosable());
  Layout();
}

void CaptionButtonContainer::ResetCaptionButtons() {
  for (CaptionButton* button : {minimize_, maximize_, restore_, close_}) {
    // Setting the normal state on a disabled button would overwrite its disabled state.
    if (button->GetState() != engine::Button::State::kDisabled)
      button->SetState(engine::Button::State::kNormal);
  }
  Layout();
}

void CaptionButtonContainer::SetButtonHeights(int height) {
  // A width of 0 is below 1, so the button keeps its width. A height of 0 likewise keeps the
  // earlier height.
  for (CaptionButton* button : {minimize_, maximize_, restore_, close_})
    button->SetCaptionButtonSize(0, height);
}

CaptionFrameView::CaptionFrameView() = default;

CaptionFrameView::~CaptionFrameView() {
  caption_buttons_ = nullptr;
  caption_window_ = nullptr;
}

const char* CaptionFrameView::GetClassName() const {
  return "CaptionFrameView";
}

void CaptionFrameView::Init(ShellWindow* window, engine::Widget* frame) {
  FramelessFrameView::Init(window, frame);
  // Only detaching needs more work here. The buttons are made in InitFrameView, which has the
  // ShellWindowViews pointer they need.
  if (window)
    return;
  caption_window_ = nullptr;
  // The window is going: the buttons, which reach it, go first.
  if (caption_buttons_)
    RemoveChildViewT(caption_buttons_);
  caption_buttons_ = nullptr;
}

void CaptionFrameView::InitFrameView(ShellWindowViews* window,
                                     engine::Widget* frame) {
  FramelessFrameView::Init(window, frame);
  caption_window_ = window;
  if (!window) {
    // The window is going: the buttons stop reaching it.
    if (caption_buttons_)
      RemoveChildViewT(caption_buttons_);
    caption_buttons_ = nullptr;
    return;
  }
  // The title bar style and overlay setting must be in place before this call, because Layout
  // never creates the buttons. The null check keeps a repeated call from adding a second row.
  if (IsOverlay() && !caption_buttons_) {
    caption_buttons_ =
        AddChildView(std::make_unique<CaptionButtonContainer>(window));
    caption_buttons_->UpdateCaptionButtonStates();
  }
}

bool CaptionFrameView::IsOverlay() const {
  return caption_window_ &&
         caption_window_->title_bar_style() == TitleBarStyle::kCustom &&
         caption_window_->titlebar_overlay_enabled();
}

int CaptionFrameView::FrameThickness() const {
  if (!frame_ || frame_->IsMaximized() || frame_->IsFullscreen())
    return 0;
  engine::OsWindowTable* table = engine::OsWindowTable::Get();
  if (!table)
    return 0;
  // System metrics are in pixels and the result is in DIPs: 4 + 4 pixels at a scale of 1.25 give
  // 6.4, rounded to 6.
  const int pixels = table->GetSystemMetric(engine::SM_CXSIZEFRAME) +
                     table->GetSystemMetric(engine::SM_CXPADDEDBORDER);
  return static_cast<int>(std::lround(pixels / frame_->GetScaleFactor()));
}

int CaptionFrameView::TopFrameInset() const {
  if (!frame_)
    return 0;
  return frame_->IsMaximized() || frame_->IsFullscreen() ? 0 : 1;
}

int CaptionFrameView::CaptionButtonHeight(int overlay_height) const {
  // A window that is both full screen and maximised still gets a height; full screen alone gives
  // 0.
  if (!frame_ || (frame_->IsFullscreen() && !frame_->IsMaximized()))
    return 0;
  engine::OsWindowTable* table = engine::OsWindowTable::Get();
  const int caption = table ? static_cast<int>(std::lround(
                                  table->GetSystemMetric(engine::SM_CYCAPTION) /
                                  frame_->GetScaleFactor()))
                            : 0;
  // Take a restored window with a caption of 23 and a frame of 8. An overlay of 40 gives 40 - 1 =
  // 39; an overlay of 0, or any up to 23, gives 23 + 8 - 1 = 30.
  if (overlay_height > caption)
    return overlay_height - TopFrameInset();
  return caption + FrameThickness() - TopFrameInset();
}

void CaptionFrameView::Layout() {
  if (caption_buttons_) {
    if (!IsOverlay()) {
      // The overlay setting can change after the buttons were made, so they are hidden, not
      // removed, and a later pass can show them again.
      caption_buttons_->SetVisible(false);
    } else {
      caption_buttons_->SetVisible(true);
      const int height =
          CaptionButtonHeight(caption_window_->titlebar_overlay_height());
      // Heights and visibility are updated before the row is measured, so the preferred width
      // reflects the current buttons.
      caption_buttons_->SetButtonHeights(height);
      caption_buttons_->UpdateCaptionButtonStates();
      const int preferred = caption_buttons_->GetPreferredSize().width();
      const bool maximized = frame_ && frame_->IsMaximized();
      // In a restored view 800 wide with a preferred width of 137, the row starts at 663 and is
      // 136 wide, leaving the last column free. Maximised, it reaches the edge.
      caption_buttons_->SetBounds(width() - preferred, TopFrameInset(),
                                  maximized ? preferred : preferred - 1,
                                  height);
      caption_buttons_->Layout();
      int overlay_height = caption_window_->titlebar_overlay_height();
      // With no overlay height set, the rectangle covers the buttons plus the row above them: a
      // height of 30 gives 31, or 30 when maximised.
      if (overlay_height == 0)
        overlay_height = caption_buttons_->height() + (maximized ? 0 : 1);
      caption_window_->SetTitleBarOverlayRect(
          engine::Rect(0, 0, std::max(width() - caption_buttons_->width(), 0),
                       std::max(overlay_height, 0)));
      // Sent after the rectangle is set, so whoever reacts can read the new one.
      caption_window_->NotifyTitleBarOverlayLayout();
    }
  }
  FramelessFrameView::Layout();
}

int CaptionFrameView::NonClientHitTest(const engine::Point& point) {
  if (IsOverlay() && caption_buttons_ && frame_ && !frame_->IsFullscreen()) {
    const engine::Rect container = caption_buttons_->bounds();
    if (container.Contains(point)) {
      // The container expects its own coordinates: with its origin at (663, 1), the point (700,
      // 10) becomes (37, 9).
      const int code = caption_buttons_->CaptionAreaHitTest(
          engine::Point(point.x() - container.x(), point.y() - container.y()));
      if (code != engine::HTNOWHERE)
        return code;
    }
    // The top edge resizes the window.
    const int thickness = FrameThickness();
    if (thickness > 0 && point.y() < thickness && frame_->widget_delegate() &&
        frame_->widget_delegate()->CanResize()) {
      // Only the top inset is non-zero, so this covers just the top edge and its corners. A result
      // of 0 means no resize part was hit, and the base class decides.
      if (int code =
              GetHTComponentForFrame(point, engine::Insets(thickness, 0, 0, 0),
                                     kResizeCornerSize, true)) {
        return code;
      }
    }
  }
  return FramelessFrameView::NonClientHitTest(point);
}

}  // namespace vornelle
