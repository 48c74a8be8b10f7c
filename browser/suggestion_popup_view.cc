// The suggestion popup's contents: rows, selection, pointer and taps.
#include "browser/suggestion_popup_view.h"

#include <utility>

#include "browser/autofill_popup.h"
#include "engine/base/bind.h"
#include "engine/base/location.h"
#include "engine/base/sequenced_task_runner.h"
#include "engine/views/accessibility.h"
#include "engine/views/ui_event.h"

namespace vornelle {

// Turns pointer, gesture and row-stepping calls into a selected row and an accepted suggestion.
// The mouse and gesture handlers test the point against the view's bounds, map it to a row through
// the controller and end in SelectRow, ClearRowSelection or AcceptSelectedRow, which report to the
// controller. Detach nulls the controller; from then on the value count is 0 and selection calls
// change nothing. Accepting deletes the view, so no member may be touched afterwards.
SuggestionRowView::SuggestionRowView(std::u16string value)
    : value_(std::move(value)) {
  SetFocusBehavior(FocusBehavior::kAlways);
}

const char* SuggestionRowView::GetClassName() const {
  return "SuggestionRowView";
}

void SuggestionRowView::GetAccessibleNodeData(
    engine::AxNodeData* node_data) const {
  node_data->role = engine::AxRole::kMenuItem;
  node_data->name = value_;
}

SuggestionPopupView::SuggestionPopupView(AutofillPopup* controller)
    : controller_(controller) {
  SetFocusBehavior(FocusBehavior::kAlways);
  RebuildRows();
}

SuggestionPopupView::~SuggestionPopupView() = default;

void SuggestionPopupView::Detach() {
  if (controller_)
    NotifyAccessibilityEvent(engine::AxEvent::kMenuEnd);
  controller_ = nullptr;
  // Cancels a deselect that OnMouseExited posted and that has not run yet.
  weak_factory_.InvalidateWeakPtrs();
}

const char* SuggestionPopupView::GetClassName() const {
  return "SuggestionPopupView";
}

void SuggestionPopupView::GetAccessibleNodeData(
    engine::AxNodeData* node_data) const {
  node_data->role = engine::AxRole::kMenu;
  node_data->name = u"Autofill Menu";
}

int SuggestionPopupView::ValueCount() const {
  return controller_ ? static_cast<int>(controller_->values().size()) : 0;
}

void SuggestionPopupView::RebuildRows() {
  RemoveAllChildViews();
  if (!controller_)
    return;
  for (size_t i = 0; i < controller_->values().size(); ++i) {
    auto* row = AddChildView(
        std::make_unique<SuggestionRowView>(controller_->values()[i]));
    row->SetBoundsRect(controller_->GetRowRect(static_cast<int>(i)));
  }
}

void SuggestionPopupView::SelectRow(std::optional<int> row) {
  // Repeating the current row stops here, so mouse moves within one row do not notify the
  // controller again.
  if (!controller_ || row == selected_row_)
    return;
  if (row && *row >= ValueCount())
    return;
  selected_row_ = row;
  // The children can be fewer than the values if the list grew since RebuildRows; the row is then
  // selected without an accessibility event.
  if (row && *row >= 0 && static_cast<size_t>(*row) < children().size())
    children()[*row]->NotifyAccessibilityEvent(engine::AxEvent::kSelection);
  controller_->OnSelectedRowChanged();
}

void SuggestionPopupView::SelectNextRow() {
  // With three values, row 2 steps to 3 and wraps to 0. With no values, row 0 is requested and
  // SelectRow refuses it.
  int row = selected_row_ ? *selected_row_ + 1 : 0;
  if (row >= ValueCount())
    row = 0;
  SelectRow(row);
}

void SuggestionPopupView::SelectPreviousRow() {
  // No selection counts as row 0, so the first step back gives -1 and wraps to the last row, 2 of
  // three values.
  int row = selected_row_.value_or(0) - 1;
  if (row < 0)
    row = ValueCount() - 1;
  SelectRow(row);
}

void SuggestionPopupView::ClearRowSelection() {
  if (controller_ && selected_row_) {
    selected_row_.reset();
    controller_->OnSelectedRowChanged();
  }
}

bool SuggestionPopupView::AcceptSelectedRow() {
  // A stale index from an earlier, longer list is never accepted.
  if (!controller_ || !selected_row_ || *selected_row_ < 0 ||
      *selected_row_ >= ValueCount()) {
    return false;
  }
  // A local copy, so that the Hide call does not read a member that accepting may already have
  // cleared.
  AutofillPopup* controller = controller_;
  controller->AcceptSuggestion(*selected_row_);
  controller->Hide();  // detaches and deletes this view
  return true;
}

bool SuggestionPopupView::Inside(const engine::Point& point) const {
  return GetLocalBounds().Contains(point);
}

void SuggestionPopupView::SelectRowAtPoint(const engine::Point& point) {
  if (controller_)
    SelectRow(controller_->GetLineIndexAtY(point.y()));
}

void SuggestionPopupView::AcceptRowAtPoint(const engine::Point& point) {
  SelectRowAtPoint(point);
  AcceptSelectedRow();
}

void SuggestionPopupView::OnMouseMoved(const engine::Point& point,
                                       engine::TimeDelta since_show) {
  // A move at 49 ms is ignored and one at 50 ms counts. An ignored move also leaves an existing
  // selection alone, even when the point is outside.
  if (since_show <
      engine::TimeDelta::FromMilliseconds(kSuggestionMouseMoveGraceMs)) {
    return;
  }
  if (Inside(point))
    SelectRowAtPoint(point);
  else
    ClearRowSelection();
}

void SuggestionPopupView::OnMouseExited() {
  // The deselect runs as a later task, by which time the view may be detached or deleted; the weak
  // pointer then makes it do nothing.
  engine::SequencedTaskRunner::GetCurrentDefault()->PostTask(
      FROM_HERE, engine::BindOnce(
                     [](engine::WeakPtr<SuggestionPopupView> view) {
                       if (view)
                         view->ClearRowSelection();
                     },
                     weak_factory_.GetWeakPtr()));
}

void SuggestionPopupView::OnMouseCaptureLost() {
  ClearRowSelection();
}

bool SuggestionPopupView::OnMousePressed(const engine::UiMouseEvent& event) {
  // The second press of a double click has a count of 2 and returns false.
  return event.click_count() == 1;
}

void SuggestionPopupView::OnMouseReleased(const engine::UiMouseEvent& event) {
  // Held and changed buttons are combined, so left must be the sole button involved: releasing
  // left while right is still down accepts nothing.
  const int buttons = (event.button_flags() | event.changed_button_flags()) &
                      engine::kMouseButtonFlagsMask;
  if (buttons == engine::kEventFlagLeftMouseButton && Inside(event.location()))
    AcceptRowAtPoint(event.location());
}

void SuggestionPopupView::OnGestureEvent(engine::UiGestureEvent* event) {
  const engine::Point point = event->location();
  switch (event->type()) {
    // While the finger is down the selection follows it; acceptance waits for the scroll end or
    // the tap.
    case engine::UiEventType::kGestureScrollBegin:
    case engine::UiEventType::kGestureScrollUpdate:
    case engine::UiEventType::kGestureTapDown:
      if (Inside(point))
        SelectRowAtPoint(point);
      else
        ClearRowSelection();
      break;
    case engine::UiEventType::kGestureScrollEnd:
    case engine::UiEventType::kGestureTap:
      // Marked handled first: accepting deletes this view.
      event->SetHandled();
      if (Inside(point))
        AcceptRowAtPoint(point);
      else
        ClearRowSelection();
      return;
    case engine::UiEventType::kGestureTapCancel:
    case engine::UiEventType::kGestureLongPress:
      ClearRowSelection();
      break;
    default:
      return;
  }
  event->SetHandled();
}

}  // namespace vornelle
