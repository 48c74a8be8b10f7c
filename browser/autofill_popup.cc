// The suggestion popup of a page's text field: placement and its widget.
#include "browser/autofill_popup.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "browser/suggestion_popup_view.h"
#include "common/api/suggestion_popup_interface.h"
#include "engine/base/bind.h"
#include "engine/base/location.h"
#include "engine/base/process_wide.h"
#include "engine/base/sequenced_task_runner.h"
#include "engine/content/browser/render_frame_host_impl.h"
#include "engine/content/browser/render_widget_host.h"
#include "engine/content/common/keyboard_code.h"
#include "engine/geometry/saturated_int.h"
#include "engine/ipc/remote.h"
#include "engine/ipc/scoped_endpoint.h"
#include "engine/views/accessibility.h"
#include "engine/views/desktop_window_tree_host.h"
#include "engine/views/view.h"
#include "engine/views/widget.h"

namespace vornelle {
namespace {

using engine::SaturatedAdd;
using engine::SaturatedSubtract;

// Rounds half away from zero (2.5 gives 3, -2.5 gives -3) and saturates. The work is done in
// double because a float cannot hold the largest int exactly, so the limit checks compare exact
// values.
int PageNumberToInt(float value) {
  // NaN has to go first: it fails both range checks below and would reach the cast, which is
  // undefined for it.
  if (std::isnan(value))
    return 0;
  const double rounded = std::round(static_cast<double>(value));
  // The range checks also catch the infinities; casting a double outside the int range is
  // undefined.
  if (rounded >= std::numeric_limits<int>::max())
    return std::numeric_limits<int>::max();
  if (rounded <= std::numeric_limits<int>::min())
    return std::numeric_limits<int>::min();
  return static_cast<int>(rounded);
}

// Multiplies in double so that a huge text saturates instead of overflowing int. Six units at an
// advance of 8 give 48.
int TextWidth(const std::u16string& text, int advance) {
  const double width = static_cast<double>(text.size()) * advance;
  return width >= std::numeric_limits<int>::max()
             ? std::numeric_limits<int>::max()
             : static_cast<int>(width);
}

// Along one axis: the smaller size, moved inside [start, start + length).
void FitAxis(int* origin, int* size, int start, int length) {
  *size = std::min(*size, length);
  // The size is already cut to the length, so moving one end inside cannot push the other end out,
  // and one shift is enough. Origin 250 and size 98 in a range from 0 of length 250 end at 348, so
  // the origin becomes 250 - 98 = 152.
  if (*origin < start)
    *origin = start;
  else if (SaturatedAdd(*origin, *size) > SaturatedAdd(start, length))
    *origin = SaturatedSubtract(SaturatedAdd(start, length), *size);
}

// Fits each axis on its own: a rectangle too tall for the target loses height but keeps its width.
engine::Rect FitInto(const engine::Rect& rect, const engine::Rect& target) {
  int x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
  FitAxis(&x, &w, target.x(), target.width());
  FitAxis(&y, &h, target.y(), target.height());
  return engine::Rect(x, y, w, h);
}

// One slot serves all popups, which is why the notifying function is static.
engine::HookSlot<AutofillPopup::TestObserver> g_test_observer;

}  // namespace

// static
void AutofillPopup::SetTestObserver(TestObserver* observer) {
  g_test_observer.Install(observer);
}

// static
void AutofillPopup::NotifyChangedForTesting() {
  if (TestObserver* observer = g_test_observer.Get())
    observer->OnSuggestionPopupChanged();
}

// Only the sizes are raised to 0. A negative origin stays, since a field may be scrolled partly
// out of the view.
engine::Rect ElementRectFromPage(const engine::RectF& bounds) {
  return engine::Rect(PageNumberToInt(bounds.x()), PageNumberToInt(bounds.y()),
                      std::max(0, PageNumberToInt(bounds.width())),
                      std::max(0, PageNumberToInt(bounds.height())));
}

AutofillPopup::AutofillPopup() = default;

AutofillPopup::~AutofillPopup() {
  // The popup goes with its driver, when its frame or the whole page goes:
  // the frame is not told to clear a preview (it may be gone already).
  previewing_ = false;
  // Still needed here: it drops the observer registrations and the key callback, which holds a raw
  // pointer to this popup.
  Hide();
}

// Goes from the anchor to its root view, then adds the origin of the widget's client area. With a
// client area at (100, 100) and the anchor at the root's origin, (20, 40) becomes (120, 140).
// Without an anchor the point comes back unchanged, and without a widget it stays in root
// coordinates.
engine::Point AutofillPopup::AnchorToScreen(const engine::Point& point) const {
  if (!anchor_)
    return point;
  engine::Point root = anchor_->ConvertPointToRoot(point);
  engine::Widget* widget = anchor_->GetWidget();
  if (!widget)
    return root;
  const engine::Rect client = widget->GetClientAreaBoundsInScreen();
  return engine::Point(SaturatedAdd(root.x(), client.x()),
                       SaturatedAdd(root.y(), client.y()));
}

// Builds the widget and hooks up the observers and keys, but leaves values_ and labels_ as they
// were. The final size and place come only with the SetSuggestions call that must follow.
void AutofillPopup::ShowAtElement(engine::RenderFrameHost* frame,
                                  engine::View* anchor,
                                  const engine::RectF& element_bounds) {
  // Must run before frame_ changes, so that clearing a leftover preview goes to the frame that
  // shows it.
  Hide();
  frame_ = frame;
  element_rect_ = ElementRectFromPage(element_bounds);
  if (!anchor)
    return;
  engine::Widget* parent = anchor->GetWidget();
  // Leaving here keeps anchor_ and view_ null, so a following SetSuggestions only stores its
  // lists.
  if (!parent || parent->IsClosed() || !parent->IsVisible())
    return;  // a hidden or closing window shows no popup
  anchor_ = anchor;
  anchor_->AddObserver(this);
  parent_widget_ = parent;
  parent_widget_->AddObserver(this);
  // A provisional place, directly under the field and as large as it. A field at (10, 10) sized
  // 50x20 gives the anchor point (10, 30). UpdatePlacement replaces it once the rows are known.
  popup_rect_ = engine::Rect(
      AnchorToScreen(engine::Point(
          element_rect_.x(),
          SaturatedAdd(element_rect_.y(), element_rect_.height()))),
      element_rect_.size());

  // The widget needs the view as its delegate before it can take ownership, so the view is held
  // here until SetContentsView; view_ is a plain pointer throughout.
  auto owned_view = std::make_unique<SuggestionPopupView>(this);
  view_ = owned_view.get();
  engine::Widget::InitParams params(engine::Widget::Type::kPopup);
  params.delegate = view_;
  params.parent = parent_widget_;
  // The popup must not take activation: its keys arrive through the page's widget, which has to
  // keep the focus.
  params.activatable = false;
  params.frameless = true;
  params.skip_taskbar = true;
  params.z_order = engine::Widget::ZOrderLevel::kFloatingUiElement;
  params.bounds = popup_rect_;
  params.name = "SuggestionPopup";
  popup_widget_ = std::make_unique<engine::Widget>();
  if (!popup_widget_->Init(std::move(params))) {
    // The widget goes before owned_view does, since it was given the view as delegate. With both
    // members cleared, Hide only has the observers left to remove.
    popup_widget_.reset();
    view_ = nullptr;
    Hide();
    return;
  }
  popup_widget_->SetContentsView(std::move(owned_view));
  ApplyBounds();
  popup_widget_->ShowInactive();
  RegisterKeyCallback(true);
  view_->NotifyAccessibilityEvent(engine::AxEvent::kMenuStart);
}

void AutofillPopup::SetSuggestions(std::vector<std::u16string> values,
                                   std::vector<std::u16string> labels) {
  // A shorter label list gives the rows without one an empty label.
  labels.resize(values.size());
  // Both lists now have the same length, so one index serves a row's value and its label.
  values_ = std::move(values);
  labels_ = std::move(labels);
  if (!view_)
    return;
  // The order matters: placement reads the new values, and ApplyBounds lays out the child views,
  // so the rows must be rebuilt before it runs.
  UpdatePlacement();
  view_->RebuildRows();
  if (values_.empty()) {
    Hide();
    return;
  }
  ApplyBounds();
}

// Each step checks and then clears its own state, so a second call finds nothing to do. frame_ and
// the lists are kept; the preview is cleared first, through frame_.
void AutofillPopup::Hide() {
  // A row left previewed goes from the field with the list.
  if (previewing_)
    SendPreview(nullptr);
  RegisterKeyCallback(false);
  if (anchor_) {
    anchor_->RemoveObserver(this);
    anchor_ = nullptr;
  }
  if (parent_widget_) {
    parent_widget_->RemoveObserver(this);
    parent_widget_ = nullptr;
  }
  // The view lives on until the posted task closes its widget, so it is detached now. view_ is
  // null before the test observer is told, so IsShowing() is already false for it.
  if (view_) {
    view_->Detach();
    view_ = nullptr;
    NotifyChangedForTesting();
  }
  if (popup_widget_) {
    // Hide may run from the popup's own event handlers: the widget (and its
    // view) goes in a task of its own, out of sight from now on.
    popup_widget_->Hide();
    // Moving the widget out leaves popup_widget_ free for a new popup at once. The task owns the
    // widget and uses nothing of this object, so it may run after the popup is destroyed.
    std::unique_ptr<engine::Widget> widget = std::move(popup_widget_);
    auto runner = engine::SequencedTaskRunner::GetCurrentDefault();
    runner->PostTask(FROM_HERE, engine::BindOnce(
                                    [](std::unique_ptr<engine::Widget> widget) {
                                      widget->CloseNow();
                                    },
                                    std::move(widget)));
  }
}

// Sends the value but does not hide the popup; that is left to the caller.
void AutofillPopup::AcceptSuggestion(int index) {
  if (index < 0 || static_cast<size_t>(index) >= values_.size())
    return;
  // A reference into values_, so the list must not be replaced before the value is sent.
  const std::u16string& value = values_[index];
  // The accepted value replaces the preview.
  previewing_ = false;
  if (accept_hook_) {
    accept_hook_(accept_hook_data_, value);
    return;
  }
  // Each message gets its own short-lived connection, so none has to be tracked when the frame
  // goes away.
  engine::ipc::Remote<SuggestionSinkInterface> sink;
  if (BindSink(&sink))
    sink.Send<suggestion_popup::AcceptSuggestion>({value});
}

bool AutofillPopup::BindSink(
    engine::ipc::Remote<SuggestionSinkInterface>* sink) {
  // The cast gives null for a null frame_ too, so one check covers both cases.
  auto* frame = dynamic_cast<engine::RenderFrameHostImpl*>(frame_);
  if (!frame || !frame->IsRenderFrameLive())
    return false;
  // One end goes to the frame under the sink's interface name, the other is bound to the caller's
  // remote. The caller may send only after a true result.
  auto [ours, theirs] = engine::ipc::ScopedEndpoint::CreatePair();
  frame->GetRemoteAssociatedInterface(SuggestionSinkInterface::kName,
                                      std::move(theirs));
  sink->Bind(
      engine::ipc::PendingRemote<SuggestionSinkInterface>(std::move(ours)));
  return true;
}

void AutofillPopup::SendPreview(const std::u16string* value) {
  // Set before delivery and whether or not it succeeds: it records what was last asked for, and
  // Hide relies on it to decide whether a clear is due.
  previewing_ = value != nullptr;
  if (preview_hook_) {
    preview_hook_(preview_hook_data_, value);
    return;
  }
  engine::ipc::Remote<SuggestionSinkInterface> sink;
  if (!BindSink(&sink))
    return;
  if (value)
    sink.Send<suggestion_popup::PreviewSuggestion>({*value});
  else
    sink.Send<suggestion_popup::ClearPreviewedSuggestion>({});
}

// A clear is sent only when a preview is out, so going from no selection to no selection sends
// nothing. The row is checked against values_ because the list may have become shorter.
void AutofillPopup::OnSelectedRowChanged() {
  const std::optional<int> row = view_ ? view_->selected_row() : std::nullopt;
  if (row && *row >= 0 && static_cast<size_t>(*row) < values_.size())
    SendPreview(&values_[*row]);
  else if (previewing_)
    SendPreview(nullptr);
}

// Takes the widest row, starting from the field's width. Value "abcdef" with label "lbl" needs 6 *
// 8 + 3 * 6 + 10 + 23 = 99, which wins over a field 50 wide.
int AutofillPopup::GetPreferredWidth() const {
  int width = element_rect_.width();
  for (size_t i = 0; i < values_.size(); ++i) {
    // The conditional yields a temporary string, which the reference keeps alive for this pass of
    // the loop.
    const std::u16string& label = i < labels_.size() ? labels_[i] : u"";
    int row = SaturatedAdd(TextWidth(values_[i], kSuggestionValueAdvance),
                           TextWidth(label, kSuggestionLabelAdvance));
    row = SaturatedAdd(row, kSuggestionRowMargin);
    if (!label.empty())
      row = SaturatedAdd(row, kSuggestionLabelMargin);
    width = std::max(width, row);
  }
  return width;
}

// Three rows need 3 * 24 + 2 = 74. Computing in double lets a very long list saturate instead of
// overflowing.
int AutofillPopup::GetPreferredHeight() const {
  const double height = static_cast<double>(kSuggestionRowHeight) *
                            static_cast<double>(values_.size()) +
                        2 * kSuggestionPopupBorder;
  return static_cast<int>(
      std::min<double>(height, std::numeric_limits<int>::max()));
}

// Computes popup_rect_ in screen coordinates and touches no widget; ApplyBounds has to follow for
// the change to be seen.
void AutofillPopup::UpdatePlacement() {
  if (!anchor_)
    return;
  engine::Rect element(AnchorToScreen(element_rect_.origin()),
                       element_rect_.size());
  // The anchor view's own area is the limit for the popup, not the whole screen.
  const engine::Rect area(AnchorToScreen(engine::Point()), anchor_->size());
  const int preferred_width = std::max(0, GetPreferredWidth());
  const int preferred_height = GetPreferredHeight();

  // Horizontal: grow to the right from the field's left edge, or to the
  // left from its right edge, whichever has room.
  const int right_start = std::clamp(element.x(), area.x(), area.right());
  // Clamping both edges of the field to the area keeps the rooms below from being negative when
  // the field lies partly outside.
  const int left_end = std::clamp(element.right(), area.x(), area.right());
  const int room_right = area.right() - right_start;
  const int room_left = left_end - area.x();
  // Never wider than the larger of the two rooms. For a field from 300 to 360 in an area 400 wide,
  // the rooms are 100 right and 360 left, so a preferred 170 is kept.
  const int width =
      std::max(0, std::min(preferred_width, std::max(room_right, room_left)));
  // Left to right moves to the left only when the right is too narrow and the left is roomier;
  // right to left prefers the left if it fits or is no worse. In the example above 100 < 170 and
  // 100 < 360, so x becomes 360 - 170 = 190.
  const bool grow_left = right_to_left_
                             ? (room_left >= width || room_left >= room_right)
                             : (room_right < width && room_right < room_left);
  const int x = grow_left ? left_end - width : right_start;

  // Vertical: below the field when it fits there or there is no more room
  // above, else above it.
  const int top_end = std::clamp(element.y(), area.y(), area.bottom());
  const int bottom_start =
      std::clamp(element.bottom(), area.y(), area.bottom());
  const int room_above = top_end - area.y();
  const int room_below = area.bottom() - bottom_start;
  // Starts at the field's top; FitInto then pushes it down past the field or up above it. Ten rows
  // want 242: with 150 below and 130 above it goes below, cut to 150.
  const engine::Rect candidate(x, top_end, width, preferred_height);
  if (room_below >= preferred_height || room_below >= room_above)
    popup_rect_ = FitInto(candidate,
                          engine::Rect(x, element.bottom(), width, room_below));
  else
    popup_rect_ =
        FitInto(candidate, engine::Rect(x, area.y(), width, room_above));
}

// Undoes the offset AnchorToScreen adds. Without an anchor that offset is zero and the screen
// rectangle comes back as it is.
engine::Rect AutofillPopup::GetRectInAnchorView() const {
  const engine::Point origin = AnchorToScreen(engine::Point());
  return engine::Rect(SaturatedSubtract(popup_rect_.x(), origin.x()),
                      SaturatedSubtract(popup_rect_.y(), origin.y()),
                      popup_rect_.width(), popup_rect_.height());
}

// The product is taken in 64 bits and capped before it becomes an int. Row 1 of a popup 99 wide is
// at (1, 25), sized 97x24.
engine::Rect AutofillPopup::GetRowRect(int index) const {
  return engine::Rect(
      kSuggestionPopupBorder,
      SaturatedAdd(kSuggestionPopupBorder,
                   static_cast<int>(
                       std::min<int64_t>(int64_t{kSuggestionRowHeight} * index,
                                         std::numeric_limits<int>::max()))),
      std::max(0, popup_rect_.width() - 2 * kSuggestionPopupBorder),
      kSuggestionRowHeight);
}

// A y on the line between two rows counts for the upper one: 25 gives row 0 and 26 gives row 1.
// Anything above the rows gives the first, anything below them the last, and an empty list gives
// -1.
int AutofillPopup::GetLineIndexAtY(int y) const {
  const int count = static_cast<int>(values_.size());
  for (int i = 0; i < count; ++i) {
    if (int64_t{y} <= int64_t{kSuggestionPopupBorder} +
                          int64_t{kSuggestionRowHeight} * (i + 1))
      return i;
  }
  return count - 1;
}

void AutofillPopup::ApplyBounds() {
  if (!popup_widget_ || !view_)
    return;
  // Never empty: the 1x1 rectangle at its origin is added.
  popup_rect_.Union(engine::Rect(popup_rect_.origin(), engine::Size(1, 1)));
  // Only this copy is shifted for a popup inside its parent; popup_rect_ has to stay in screen
  // coordinates for the other geometry methods.
  engine::Rect bounds = popup_rect_;
  if (!popup_widget_->desktop_window_tree_host() && parent_widget_) {
    // A popup inside its parent's window is placed in its client area.
    const engine::Rect client = parent_widget_->GetClientAreaBoundsInScreen();
    // With the client area at (100, 100), the screen point (120, 160) becomes (20, 60).
    bounds.set_origin(engine::Point(SaturatedSubtract(bounds.x(), client.x()),
                                    SaturatedSubtract(bounds.y(), client.y())));
  }
  popup_widget_->SetBounds(bounds);
  view_->SetBoundsRect(engine::Rect(popup_rect_.size()));
  // Child i is taken as row i, so the view must keep its children in the order of values_.
  for (size_t i = 0; i < view_->children().size(); ++i)
    view_->children()[i]->SetBoundsRect(GetRowRect(static_cast<int>(i)));
}

// The result tells the page's widget whether the key is used up. Accepting or hiding may clear
// view_, so each case returns without using it again.
bool AutofillPopup::HandleKeyPress(int windows_key_code) {
  if (!view_)
    return false;
  const int count = static_cast<int>(values_.size());
  // Other keys, Home, End, Left and Right among them, go to the page.
  switch (static_cast<engine::KeyboardCode>(windows_key_code)) {
    case engine::KeyboardCode::kUp:
      view_->SelectPreviousRow();
      return true;
    case engine::KeyboardCode::kDown:
      view_->SelectNextRow();
      return true;
    case engine::KeyboardCode::kPageUp:
      if (count > 0)
        view_->SelectRow(0);
      return true;
    case engine::KeyboardCode::kPageDown:
      view_->SelectRow(count - 1);
      return true;
    case engine::KeyboardCode::kEscape:
      Hide();
      return true;
    case engine::KeyboardCode::kReturn:
      // Without a selected row nothing is accepted and the key goes on to the page.
      return view_->AcceptSelectedRow();
    case engine::KeyboardCode::kTab:
      // The key still moves the page's focus.
      view_->AcceptSelectedRow();
      return false;
    default:
      return false;
  }
}

bool AutofillPopup::OnPageKey(const engine::NativeKeyboardEvent& event) {
  // Only presses count; a release that got through would act on the same key a second time.
  if (event.type != engine::InputEvent::kRawKeyDown &&
      event.type != engine::InputEvent::kKeyDown) {
    return false;
  }
  return HandleKeyPress(event.windows_key_code);
}

// Adding relies on an earlier Hide having emptied key_host_, as ShowAtElement ensures: a different
// host still registered would be forgotten without being removed.
void AutofillPopup::RegisterKeyCallback(bool add) {
  if (!add) {
    // The widget host is held weakly: the page may have gone first.
    if (engine::RenderWidgetHost* host = key_host_.get())
      host->RemoveKeyPressEventCallback(key_callback_);
    key_host_ = nullptr;
    return;
  }
  auto* frame = dynamic_cast<engine::RenderFrameHostImpl*>(frame_);
  engine::RenderWidgetHost* host =
      frame ? frame->GetRenderWidgetHost() : nullptr;
  // Registering twice with the same host would handle each key twice.
  if (!host || key_host_.get() == host)
    return;
  // Built once and kept, because removal passes the same callback object that was added.
  if (!key_callback_) {
    key_callback_ = engine::BindRepeating(
        [](AutofillPopup* popup, const engine::NativeKeyboardEvent& event) {
          return popup->OnPageKey(event);
        },
        engine::Unretained(this));
  }
  host->AddKeyPressEventCallback(key_callback_);
  key_host_ = host->GetWeakPtr();
}

// The field's rectangle is relative to the anchor, so a moved or resized anchor only needs the
// placement worked out again.
void AutofillPopup::OnViewBoundsChanged(engine::View* observed_view) {
  if (observed_view != anchor_ || !view_)
    return;
  UpdatePlacement();
  ApplyBounds();
}

// Hide drops the anchor while it can still be used to remove the observer.
void AutofillPopup::OnViewIsDeleting(engine::View* observed_view) {
  if (observed_view == anchor_)
    Hide();
}

void AutofillPopup::OnWidgetBoundsChanged(engine::Widget* widget,
                                          const engine::Rect&) {
  // Moving or resizing the page's window closes the popup.
  if (widget == parent_widget_)
    Hide();
}

void AutofillPopup::OnWidgetVisibilityChanged(engine::Widget* widget,
                                              bool visible) {
  // Only disappearing matters: a window shown again does not bring its popup back.
  if (widget == parent_widget_ && !visible)
    Hide();
}

void AutofillPopup::OnWidgetClosing(engine::Widget* widget) {
  if (widget == parent_widget_)
    Hide();
}

// Covers a widget destroyed without a closing notice; after OnWidgetClosing the popup no longer
// observes it.
void AutofillPopup::OnWidgetDestroying(engine::Widget* widget) {
  if (widget == parent_widget_)
    Hide();
}

}  // namespace vornelle
