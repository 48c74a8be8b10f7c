// AutofillPopup: the suggestion list of one page frame's text field, shown
// in a small popup widget over the page's window next to the field. The
// frame's AutofillDriver owns one for its whole life and calls ShowAtElement
// then SetSuggestions to show a list, and Hide. The user picks a row with
// the keys the page's widget receives (up, down, page up and down, return,
// tab; escape hides), or with the mouse or a tap on the popup; the chosen
// value goes back to the frame's SuggestionSink.
//
// Geometry: the element rectangle is in the anchor view's coordinates (the
// page's window content); the popup rectangle is in screen coordinates.
// Rows are kSuggestionRowHeight high inside a kSuggestionPopupBorder border;
// a row is as wide as its value (bold) and label (smaller) need, the popup
// as wide as its widest row and never narrower than the field. Text is
// measured by a fixed advance per UTF-16 unit (the toolkit draws no text).
//
// Ownership: the popup owns its widget, which owns the SuggestionPopupView;
// the frame, the anchor view and its widget are not owned: the popup stops
// using the anchor (hides) when the anchor view or its widget goes.
// Threading: the UI thread.
#ifndef BROWSER_AUTOFILL_POPUP_H_
#define BROWSER_AUTOFILL_POPUP_H_

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/callback.h"
#include "engine/base/weak_ptr.h"
#include "engine/geometry/rect.h"
#include "engine/geometry/rect_f.h"
#include "engine/ipc/remote.h"
#include "engine/views/view_observer.h"
#include "engine/views/widget_observer.h"

namespace engine {
class RenderFrameHost;
class RenderWidgetHost;
class View;
class Widget;
class NativeKeyboardEvent;
}  // namespace engine

namespace vornelle {

class SuggestionPopupView;
struct SuggestionSinkInterface;

inline constexpr int kSuggestionRowHeight = 24;
inline constexpr int kSuggestionPopupBorder = 1;
// Added to the texts' widths of every row, and further for a label.
inline constexpr int kSuggestionRowMargin = 10;
inline constexpr int kSuggestionLabelMargin = 23;
// Advance of one UTF-16 unit of a value (bold) and of a label (one size
// smaller).
inline constexpr int kSuggestionValueAdvance = 8;
inline constexpr int kSuggestionLabelAdvance = 6;

class AutofillPopup : public engine::ViewObserver,
                      public engine::WidgetObserver {
 public:
  AutofillPopup();
  AutofillPopup(const AutofillPopup&) = delete;
  AutofillPopup& operator=(const AutofillPopup&) = delete;
  ~AutofillPopup() override;

  // Closes any popup shown, then shows one for the field at
  // `element_bounds` (in `anchor`'s coordinates; NaN counts as 0, values
  // beyond the integer range saturate, negative sizes are 0) of `frame`
  // (null in tests: accepted values then go to the accept hook only).
  // Nothing is shown while `anchor` is not in a visible widget.
  void ShowAtElement(engine::RenderFrameHost* frame,
                     engine::View* anchor,
                     const engine::RectF& element_bounds);
  // Replaces the rows; missing labels are empty. An empty list hides.
  void SetSuggestions(std::vector<std::u16string> values,
                      std::vector<std::u16string> labels);
  // Safe when nothing is shown.
  void Hide();
  // Sends values[index] to the frame (nothing for an index out of range).
  void AcceptSuggestion(int index);
  // The view's selected row changed: the frame previews the row's value in
  // its field, or clears the preview when no row is selected.
  void OnSelectedRowChanged();

  bool IsShowing() const { return view_ != nullptr; }
  SuggestionPopupView* view() const { return view_; }
  engine::Widget* popup_widget() const { return popup_widget_.get(); }
  const std::vector<std::u16string>& values() const { return values_; }
  const std::vector<std::u16string>& labels() const { return labels_; }
  const engine::Rect& element_rect() const { return element_rect_; }
  // Screen coordinates.
  const engine::Rect& popup_rect() const { return popup_rect_; }

  // Geometry.
  void UpdatePlacement();
  int GetPreferredWidth() const;
  int GetPreferredHeight() const;
  engine::Rect GetRectInAnchorView() const;
  // In the popup's own coordinates.
  engine::Rect GetRowRect(int index) const;
  int GetLineIndexAtY(int y) const;
  // Right-to-left layout of the popup (tests; the toolkit is left to right).
  void set_right_to_left(bool rtl) { right_to_left_ = rtl; }

  // Keys the page's widget receives while the popup shows; true consumes.
  bool HandleKeyPress(int windows_key_code);

  // Tests: told after a popup was shown or filled, and after one hid (the
  // observer must outlive every popup).
  class TestObserver {
   public:
    virtual void OnSuggestionPopupChanged() = 0;

   protected:
    virtual ~TestObserver() = default;
  };
  static void SetTestObserver(TestObserver* observer);
  static void NotifyChangedForTesting();

  // Tests: what accepting sends, in place of (and before) the frame.
  using AcceptHook = void (*)(void* data, const std::u16string& value);
  void SetAcceptHookForTesting(AcceptHook hook, void* data) {
    accept_hook_ = hook;
    accept_hook_data_ = data;
  }
  // Tests: the previews sent, in place of the frame (null: cleared).
  using PreviewHook = void (*)(void* data, const std::u16string* value);
  void SetPreviewHookForTesting(PreviewHook hook, void* data) {
    preview_hook_ = hook;
    preview_hook_data_ = data;
  }

 private:
  engine::Point AnchorToScreen(const engine::Point& point) const;
  void ApplyBounds();
  void RegisterKeyCallback(bool add);
  // Sends the frame's SuggestionSink the preview of `value`, or (null) the
  // clearing of the preview.
  void SendPreview(const std::u16string* value);
  // Binds a fresh SuggestionSink of the frame; null for a frame that is
  // not live.
  bool BindSink(engine::ipc::Remote<SuggestionSinkInterface>* sink);
  bool OnPageKey(const engine::NativeKeyboardEvent& event);

  // engine::ViewObserver:
  void OnViewBoundsChanged(engine::View* observed_view) override;
  void OnViewIsDeleting(engine::View* observed_view) override;
  // engine::WidgetObserver (the anchor's widget):
  void OnWidgetBoundsChanged(engine::Widget* widget,
                             const engine::Rect& new_bounds) override;
  void OnWidgetVisibilityChanged(engine::Widget* widget, bool visible) override;
  void OnWidgetClosing(engine::Widget* widget) override;
  void OnWidgetDestroying(engine::Widget* widget) override;

  engine::Rect popup_rect_;
  engine::Rect element_rect_;
  std::vector<std::u16string> values_;
  std::vector<std::u16string> labels_;
  engine::RenderFrameHost* frame_ = nullptr;
  SuggestionPopupView* view_ = nullptr;
  engine::View* anchor_ = nullptr;
  engine::Widget* parent_widget_ = nullptr;
  std::unique_ptr<engine::Widget> popup_widget_;
  bool right_to_left_ = false;
  // The page's widget host the key callback is registered with.
  engine::WeakPtr<engine::RenderWidgetHost> key_host_;
  engine::RepeatingCallback<bool(const engine::NativeKeyboardEvent&)>
      key_callback_;
  // The frame's field shows the preview of a row.
  bool previewing_ = false;
  AcceptHook accept_hook_ = nullptr;
  void* accept_hook_data_ = nullptr;
  PreviewHook preview_hook_ = nullptr;
  void* preview_hook_data_ = nullptr;
};

// The element bounds a renderer gave, as the integer rectangle the popup
// uses: each number rounded, NaN 0, saturating; negative sizes 0.
engine::Rect ElementRectFromPage(const engine::RectF& bounds);

}  // namespace vornelle

#endif  // BROWSER_AUTOFILL_POPUP_H_
