// CaptionFrameView: the frame view of a frameless window whose title bar is
// hidden but which keeps an overlay of window controls. It hosts the
// runtime's own caption buttons (minimise, maximise or restore, close) at
// the top right, tells caption, caption buttons, resize border and client
// apart, and publishes the overlay rectangle to the window's observers.
#ifndef BROWSER_UI_CAPTION_FRAME_VIEW_H_
#define BROWSER_UI_CAPTION_FRAME_VIEW_H_

#include "browser/ui/frameless_frame_view.h"
#include "engine/views/button.h"

namespace vornelle {

class ShellWindowViews;

// One caption button. Owned by its container.
class CaptionButton : public engine::Button {
 public:
  enum class Kind : int {
    kMinimize = 1,
    kMaximize = 2,
    kRestore = 3,
    kClose = 4
  };

  CaptionButton(ShellWindowViews* window, Kind kind);
  ~CaptionButton() override;

  Kind kind() const { return kind_; }
  // A value of at least 1 replaces the width or height.
  void SetCaptionButtonSize(int width, int height);

  // engine::Button:
  const char* GetClassName() const override;

 protected:
  // One pixel wider on the left, except for the first button, whose left
  // column shows the container between the buttons.
  engine::Size CalculatePreferredSize() const override;

 private:
  Kind kind_;
  int width_ = 45;
  int height_ = 29;
};

// The four buttons in a row; their visibility and enabled state follow the
// window's style and state. Owned by the frame view's tree.
class CaptionButtonContainer : public engine::View {
 public:
  explicit CaptionButtonContainer(ShellWindowViews* window);
  ~CaptionButtonContainer() override;

  // HTMINBUTTON, HTMAXBUTTON (maximise and restore) or HTCLOSE for a visible
  // button under `point` (container coordinates), else HTCAPTION.
  int CaptionAreaHitTest(const engine::Point& point) const;
  void UpdateCaptionButtonStates();
  // Every button back to its normal state.
  void ResetCaptionButtons();
  void SetButtonHeights(int height);

  CaptionButton* minimize_button() const { return minimize_; }
  CaptionButton* maximize_button() const { return maximize_; }
  CaptionButton* restore_button() const { return restore_; }
  CaptionButton* close_button() const { return close_; }

  // engine::View:
  const char* GetClassName() const override;

 private:
  ShellWindowViews* const window_;
  CaptionButton* minimize_ = nullptr;
  CaptionButton* maximize_ = nullptr;
  CaptionButton* restore_ = nullptr;
  CaptionButton* close_ = nullptr;
};

// Owned by the widget's view tree; the window detaches it (Init with null)
// before it goes. UI thread.
class CaptionFrameView : public FramelessFrameView {
 public:
  CaptionFrameView();
  ~CaptionFrameView() override;

  // A null window detaches the view (and drops the caption buttons).
  void Init(ShellWindow* window, engine::Widget* frame) override;
  // In the overlay configuration (custom title bar with an overlay) makes
  // the caption buttons.
  void InitFrameView(ShellWindowViews* window, engine::Widget* frame);

  // The caption buttons' height for an overlay of `overlay_height` (0: the
  // desktop's caption height).
  int CaptionButtonHeight(int overlay_height) const;
  // 1 except for a maximised or full-screen window (0).
  int TopFrameInset() const;
  CaptionButtonContainer* caption_buttons() const { return caption_buttons_; }

  // engine::NonClientFrameView:
  const char* GetClassName() const override;
  int NonClientHitTest(const engine::Point& point) override;
  void Layout() override;

 private:
  bool IsOverlay() const;
  // The resize frame's thickness, DIPs; 0 when maximised or full screen.
  int FrameThickness() const;

  ShellWindowViews* caption_window_ = nullptr;
  CaptionButtonContainer* caption_buttons_ = nullptr;
};

}  // namespace vornelle

#endif  // BROWSER_UI_CAPTION_FRAME_VIEW_H_
