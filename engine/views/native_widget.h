// NativeWidget: a widget's OS window. It creates the window in the window
// table (class "VornelleWindow"), receives its messages and hands them to the
// widget; what the widget leaves goes to the table's default procedure. A
// child widget's native widget owns a child window; a top-level widget's is a
// DesktopWindowTreeHost.
//
// Ownership: owned by its widget; it owns the OS window, which it destroys
// (with the desktop's messages) when the widget closes. UI thread.
#ifndef ENGINE_VIEWS_NATIVE_WIDGET_H_
#define ENGINE_VIEWS_NATIVE_WIDGET_H_

#include "engine/os/os_window_table.h"

namespace engine {

class Widget;

class NativeWidget {
 public:
  // The window class of widgets' windows.
  static constexpr char kWindowClassName[] = "VornelleWindow";

  NativeWidget();
  NativeWidget(const NativeWidget&) = delete;
  NativeWidget& operator=(const NativeWidget&) = delete;
  // Destroys a window still there.
  virtual ~NativeWidget();

  // The widget whose messages this native widget routes (set by
  // Widget::Init).
  void set_widget(Widget* widget) { widget_ = widget; }
  Widget* widget() const { return widget_; }

  // Creates the OS window; false (with the table's logged reason) when the
  // table refuses.
  bool CreateWindow(OsCreateParams params);
  // Destroys the OS window now (the widget's CloseNow).
  void DestroyWindow();
  OsWindowHandle handle() const { return handle_; }
  virtual bool IsDesktop() const;

  // The native widget of a window made by a widget, or null.
  static NativeWidget* FromHandle(OsWindowHandle window);

  // Every message of the window: the pre-handler, the widget, then the
  // default procedure.
  OsLResult HandleMessage(uint32_t message, OsWParam wparam, OsLParam lparam);

 protected:
  // The desktop host's pre-handler; none here.
  virtual bool PreHandleMessage(uint32_t message,
                                OsWParam wparam,
                                OsLParam lparam,
                                OsLResult* result);

 private:
  static OsLResult ClassProcedure(OsWindowHandle window,
                                  uint32_t message,
                                  OsWParam wparam,
                                  OsLParam lparam);

  Widget* widget_ = nullptr;
  OsWindowHandle handle_ = 0;
};

}  // namespace engine

#endif  // ENGINE_VIEWS_NATIVE_WIDGET_H_
