// Creating widgets' OS windows and routing their messages.
#include "engine/views/native_widget.h"

#include <optional>
#include <string>
#include <utility>

#include "engine/base/logging.h"
#include "engine/views/widget.h"

namespace engine {
namespace {

// The window property that leads from a window to its native widget.
constexpr char kNativeWidgetProperty[] = "VornelleNativeWidget";

}  // namespace

// Creates a widget's OS window and routes its messages from one shared class procedure to the
// right object. CreateWindow passes this object as the creation parameter; on WM_NCCREATE,
// ClassProcedure stores it as a window property, and FromHandle reads it back for the messages
// that follow. HandleMessage offers a message to the pre-handler, then to the widget, and leaves
// the rest to the table's default procedure.
NativeWidget::NativeWidget() = default;

NativeWidget::~NativeWidget() {
  // Cleared first, so messages sent while the window is destroyed skip the widget. A subclass's
  // PreHandleMessage is out of reach too, since its part of the object is already gone.
  widget_ = nullptr;
  DestroyWindow();
}

bool NativeWidget::IsDesktop() const {
  return false;
}

bool NativeWidget::CreateWindow(OsCreateParams params) {
  OsWindowTable* table = OsWindowTable::Get();
  if (!table) {
    LOG(ERROR) << "no window table to create a widget's window in";
    return false;
  }
  // The class is registered once per table. Its atom is remembered to skip
  // asking again; the table confirms the atom still names the class (a new
  // table has its own atoms), else the class is registered there.
  static OsAtom registered_atom = 0;
  std::optional<std::string> atom_name =
      registered_atom ? table->GetAtomName(registered_atom) : std::nullopt;
  if (!atom_name || *atom_name != kWindowClassName) {
    OsWindowClass window_class;
    window_class.name = kWindowClassName;
    window_class.style = CS_DBLCLKS;
    window_class.procedure = &NativeWidget::ClassProcedure;
    registered_atom = table->RegisterClass(window_class);
  }
  params.class_name = kWindowClassName;
  params.create_param = reinterpret_cast<uintptr_t>(this);
  OsWindowHandle handle = table->Create(params);
  // A zero handle is the table's refusal.
  if (!handle)
    return false;
  handle_ = handle;
  return true;
}

void NativeWidget::DestroyWindow() {
  OsWindowTable* table = OsWindowTable::Get();
  if (!handle_ || !table)
    return;
  // handle_ is reset only after this returns, because messages sent during the destruction still
  // go through HandleMessage, which reads it.
  table->Destroy(handle_);
  handle_ = 0;
}

// static
NativeWidget* NativeWidget::FromHandle(OsWindowHandle window) {
  OsWindowTable* table = OsWindowTable::Get();
  if (!table)
    return nullptr;
  return reinterpret_cast<NativeWidget*>(
      table->GetProperty(window, kNativeWidgetProperty));
}

bool NativeWidget::PreHandleMessage(uint32_t message,
                                    OsWParam wparam,
                                    OsLParam lparam,
                                    OsLResult* result) {
  return false;
}

OsLResult NativeWidget::HandleMessage(uint32_t message,
                                      OsWParam wparam,
                                      OsLParam lparam) {
  OsWindowTable* table = OsWindowTable::Get();
  // Copied before the handlers run, since one of them may destroy the window and zero handle_,
  // while the default procedure needs the window the message was for.
  const OsWindowHandle handle = handle_;
  OsLResult result = 0;
  if (PreHandleMessage(message, wparam, lparam, &result))
    return result;
  if (widget_ && widget_->HandleNativeMessage(message, wparam, lparam, &result))
    return result;
  result = table->DefaultProcedure(handle, message, wparam, lparam);
  return result;
}

// static
OsLResult NativeWidget::ClassProcedure(OsWindowHandle window,
                                       uint32_t message,
                                       OsWParam wparam,
                                       OsLParam lparam) {
  OsWindowTable* table = OsWindowTable::Get();
  // This arrives while the table's Create is still running, so handle_ is set here and handlers of
  // creation messages can use handle() before CreateWindow gets its result.
  if (message == WM_NCCREATE && lparam) {
    auto* create = reinterpret_cast<const OsCreateStruct*>(lparam);
    auto* native = reinterpret_cast<NativeWidget*>(create->create_param);
    if (native) {
      native->handle_ = window;
      table->SetProperty(window, kNativeWidgetProperty,
                         reinterpret_cast<uintptr_t>(native));
    }
  }
  // A message that comes before the property is set, or for a window created without a native
  // widget, finds none and gets the default handling.
  NativeWidget* native = FromHandle(window);
  if (!native)
    return table->DefaultProcedure(window, message, wparam, lparam);
  OsLResult result = native->HandleMessage(message, wparam, lparam);
  if (message == WM_NCDESTROY) {
    table->RemoveProperty(window, kNativeWidgetProperty);
    if (native->handle_ == window)
      native->handle_ = 0;
  }
  return result;
}

}  // namespace engine
