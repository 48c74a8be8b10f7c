// WidgetDelegate: what a widget asks its owner (title, resizability, modality,
// the contents view, whether it may close) and tells it. WidgetDelegateView:
// a view that is its own widget's delegate and contents.
//
// A delegate is not owned by its widget and outlives it (a WidgetDelegateView
// is owned by the view tree it is the contents of). UI thread.
#ifndef ENGINE_VIEWS_WIDGET_DELEGATE_H_
#define ENGINE_VIEWS_WIDGET_DELEGATE_H_

#include <string>

#include "engine/views/view.h"

namespace engine {

class NonClientFrameView;
class Widget;

// Fixed numbers.
enum class ModalType : int {
  kNone = 0,
  // Disables the owner window while shown.
  kWindow = 1,
  kChild = 2,
};

// Why a widget closed. Fixed numbers.
enum class ClosedReason : int {
  kUnspecified = 0,
  kEscKeyPressed = 1,
  kCloseButtonClicked = 2,
  kLostFocus = 3,
  kCancelButtonClicked = 4,
  kAcceptButtonClicked = 5,
};

class WidgetDelegate {
 public:
  virtual std::u16string GetWindowTitle() const { return {}; }
  virtual bool CanResize() const { return true; }
  virtual bool CanMinimize() const { return true; }
  virtual bool CanMaximize() const { return true; }
  virtual bool CanActivate() const { return true; }
  virtual ModalType GetModalType() const { return ModalType::kNone; }
  // The view the widget shows as its contents; null for none. Not owned
  // unless the widget takes it through SetContentsView.
  virtual View* GetContentsView() { return nullptr; }
  // A frame view for a custom-frame window; null takes the default.
  virtual std::unique_ptr<NonClientFrameView> CreateNonClientFrameView(
      Widget* widget);
  // Whether the user's close (caption button, system menu, Alt+F4) may go
  // ahead.
  virtual bool OnCloseRequested(ClosedReason reason) { return true; }
  virtual void OnWidgetInitialized() {}
  // The widget is gone; the delegate may delete itself here.
  virtual void WindowClosing() {}
  virtual void DeleteDelegate() {}

 protected:
  virtual ~WidgetDelegate() = default;
};

class WidgetDelegateView : public View, public WidgetDelegate {
 public:
  WidgetDelegateView();
  ~WidgetDelegateView() override;

  const char* GetClassName() const override;
  View* GetContentsView() override;
};

}  // namespace engine

#endif  // ENGINE_VIEWS_WIDGET_DELEGATE_H_
