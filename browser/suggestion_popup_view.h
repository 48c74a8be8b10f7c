// SuggestionPopupView: the contents of an AutofillPopup's widget. It keeps
// one SuggestionRowView child per suggestion (so that accessibility tools
// see one item per row), the selected row, and turns keys, mouse and taps
// into selection and acceptance through its controller.
//
// Ownership: owned by the popup's widget; the controller is not owned and
// is cleared (Detach) before the popup closes the widget, after which the
// view selects and accepts nothing. Threading: the UI thread.
#ifndef BROWSER_SUGGESTION_POPUP_VIEW_H_
#define BROWSER_SUGGESTION_POPUP_VIEW_H_

#include <optional>
#include <string>

#include "engine/base/time.h"
#include "engine/base/weak_ptr.h"
#include "engine/views/view.h"
#include "engine/views/widget_delegate.h"

namespace vornelle {

class AutofillPopup;

// Mouse moves this soon after the popup first showed select nothing (the
// pointer was likely resting where the popup opened).
inline constexpr int kSuggestionMouseMoveGraceMs = 50;

class SuggestionRowView : public engine::View {
 public:
  explicit SuggestionRowView(std::u16string value);
  const char* GetClassName() const override;
  void GetAccessibleNodeData(engine::AxNodeData* node_data) const override;
  const std::u16string& value() const { return value_; }

 private:
  const std::u16string value_;
};

class SuggestionPopupView : public engine::WidgetDelegateView {
 public:
  explicit SuggestionPopupView(AutofillPopup* controller);
  ~SuggestionPopupView() override;

  // The popup closes: nothing more reaches the controller.
  void Detach();
  // One row view per value of the controller.
  void RebuildRows();

  std::optional<int> selected_row() const { return selected_row_; }
  void SelectRow(std::optional<int> row);
  void SelectNextRow();
  void SelectPreviousRow();
  void ClearRowSelection();
  // Accepts the selected row when it is one of the values; true then (the
  // popup has hidden and this view is detached).
  bool AcceptSelectedRow();
  // Selects the row at `point` (this view's coordinates), then accepts it.
  void AcceptRowAtPoint(const engine::Point& point);
  void SelectRowAtPoint(const engine::Point& point);

  // The mouse moved to `point`, `since_show` after the popup first showed;
  // the pointer left the view; the view lost the mouse capture.
  void OnMouseMoved(const engine::Point& point, engine::TimeDelta since_show);
  void OnMouseExited();
  void OnMouseCaptureLost();

  // engine::View:
  const char* GetClassName() const override;
  void GetAccessibleNodeData(engine::AxNodeData* node_data) const override;
  bool OnMousePressed(const engine::UiMouseEvent& event) override;
  void OnMouseReleased(const engine::UiMouseEvent& event) override;
  void OnGestureEvent(engine::UiGestureEvent* event) override;
  // engine::WidgetDelegate:
  bool CanActivate() const override { return false; }
  bool CanResize() const override { return false; }

 private:
  bool Inside(const engine::Point& point) const;
  int ValueCount() const;

  AutofillPopup* controller_;
  std::optional<int> selected_row_;
  engine::WeakPtrFactory<SuggestionPopupView> weak_factory_{this};
};

}  // namespace vornelle

#endif  // BROWSER_SUGGESTION_POPUP_VIEW_H_
