// The screen object: display queries, pixel and DIP conversions, and the
// display notifications as posted events.
#include "browser/api/js_screen.h"

#include <utility>

#include "browser/api/js_window.h"
#include "browser/api/member_function_template.h"
#include "browser/app_lifecycle.h"
#include "browser/ui/shell_window_views.h"
#include "common/api/module_function.h"
#include "common/converters/bounds_converters.h"
#include "common/converters/geometry_converters.h"
#include "common/event_emission.h"
#include "common/event_emitter.h"
#include "common/script_arguments.h"
#include "common/view_converters/display_converter.h"
#include "engine/base/bind.h"
#include "engine/base/location.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/binding/binding_converter.h"
#include "engine/binding/binding_per_isolate_data.h"
#include "engine/binding/unwrap_binding_object.h"

namespace vornelle {

namespace {

namespace ev = screen_events;

constexpr char kPointError[] =
    "The first argument (point) must be an object with numbers x and y";
// A fragment, not a whole message: ReadRect puts "The first argument (rect) " or "The second
// argument (rect) " in front of it.
constexpr char kRectError[] =
    "must be an object with numbers x, y, width and height";
constexpr char kWindowError[] =
    "The first argument (window) must be a live Window, null or undefined";

// Takes the next argument, or undefined when none is left, so the converters are handed a usable
// value either way. A missing argument is therefore handled exactly like an explicit undefined,
// and the read position does not move past the end.
v8::Local<v8::Value> NextArgument(ScriptArguments* arguments) {
  v8::Local<v8::Value> value = arguments->PeekNext();
  if (value.IsEmpty())
    return v8::Undefined(arguments->isolate());
  arguments->Skip();
  return value;
}

// Reads an integer point. A false return means a TypeError has already been thrown, so the caller
// must return at once and not use the point.
bool ReadPoint(ScriptArguments* arguments, engine::Point* out) {
  if (ScriptValueToPoint(arguments->isolate(), NextArgument(arguments), out))
    return true;
  arguments->ThrowTypeErrorWithMessage(kPointError);
  return false;
}

// The position is the ordinal word for the message: "second" yields "The second argument (rect)
// must be an object with numbers x, y, width and height". As with ReadPoint, false means the error
// is already thrown.
bool ReadRect(ScriptArguments* arguments,
              const char* position,
              engine::Rect* out) {
  if (ScriptValueToRect(arguments->isolate(), NextArgument(arguments), out))
    return true;
  arguments->ThrowTypeErrorWithMessage(std::string("The ") + position +
                                       " argument (rect) " + kRectError);
  return false;
}

// The platform handle of the window argument of the rectangle conversions:
// 0 for null and undefined; false (after throwing) for anything but a live
// Window.
bool ReadWindow(ScriptArguments* arguments, engine::OsWindowHandle* out) {
  // An omitted window arrives here as undefined and so also yields 0.
  v8::Local<v8::Value> value = NextArgument(arguments);
  *out = 0;
  if (value->IsNullOrUndefined())
    return true;
  JsWindow* window = nullptr;
  // The order matters. The type is checked before unwrapping, and the null check comes before
  // window->window(). The last test rejects a JsWindow that still exists as a script object but no
  // longer has a native window to take a handle from.
  if (!engine::IsBindingWrapperOfType(value, &JsWindow::kBindingTypeInfo) ||
      !engine::UnwrapBindingObject(arguments->isolate(), value, &window) ||
      !window || !window->window()) {
    arguments->ThrowTypeErrorWithMessage(kWindowError);
    return false;
  }
  *out = window->window()->GetPlatformHandle();
  return true;
}

// The conversions of methods that take a window and a rectangle. They read
// no receiver.
template <engine::Rect (engine::EngineScreen::*Convert)(engine::OsWindowHandle,
                                                        const engine::Rect&)
              const>
v8::Local<v8::Value> ConvertRect(ScriptArguments* arguments) {
  v8::Isolate* isolate = arguments->isolate();
  engine::OsWindowHandle window = 0;
  engine::Rect rect;
  // The arguments are read in call order, and the || stops at the first failure, so a bad window
  // throws its own error and the rectangle is not read.
  if (!ReadWindow(arguments, &window) || !ReadRect(arguments, "second", &rect))
    return v8::Undefined(isolate);
  // With no JsScreen to take screen_ from, the engine screen is looked up on each call and may be
  // missing.
  engine::EngineScreen* screen = engine::GetScreenInstance();
  if (!screen) {
    arguments->ThrowErrorWithMessage(kScreenUnavailableError);
    return v8::Undefined(isolate);
  }
  // Convert is a template parameter, so both conversions share the argument handling and differ
  // only in the engine method called here.
  return RectToScriptValue(isolate, (screen->*Convert)(window, rect));
}

}  // namespace

// Turns the engine's bit mask into the names given to script. The order is that of the table, not
// that of the bits: a mask with the rotation and bounds bits set gives "bounds", "rotation". Bits
// without a table entry are skipped, and a mask of 0 gives an empty list.
std::vector<std::string> ChangedMetricNames(uint32_t changed_metrics) {
  // clang-format off
  static constexpr std::pair<uint32_t, const char*> kNames[] = {
      {engine::kDisplayMetricBounds, "bounds"},
      {engine::kDisplayMetricWorkArea, "workArea"},
      {engine::kDisplayMetricDeviceScaleFactor, "scaleFactor"},
      {engine::kDisplayMetricRotation, "rotation"},
  };
  // clang-format on
  std::vector<std::string> names;
  for (const auto& [bit, name] : kNames) {
    if (changed_metrics & bit)
      names.push_back(name);
  }
  return names;
}

// static
v8::Local<v8::Value> JsScreen::Create(v8::Isolate* isolate,
                                      ScriptArguments* arguments) {
  // Script gets an exception, not a half-working object, if it asks for the screen before the
  // application is ready.
  AppLifecycle* lifecycle = AppLifecycle::Get();
  if (!lifecycle || !lifecycle->IsReady()) {
    arguments->ThrowErrorWithMessage(kScreenBeforeReadyError);
    return v8::Null(isolate);
  }
  engine::EngineScreen* screen = engine::GetScreenInstance();
  if (!screen) {
    arguments->ThrowErrorWithMessage(kScreenUnavailableError);
    return v8::Null(isolate);
  }
  // The wrapper is built from the per-isolate binding data and the event emitter prototype, so
  // both are checked before the object is constructed and registers itself as an observer.
  if (!engine::BindingPerIsolateData::From(isolate) ||
      GetEventEmitterPrototype(isolate).IsEmpty()) {
    arguments->ThrowErrorWithMessage(kScreenUnavailableError);
    return v8::Null(isolate);
  }
  // GetWrapper() deletes an object it cannot wrap.
  auto* object = new JsScreen(isolate, screen);
  v8::Local<v8::Object> wrapper;
  // After a failure the object is already gone, so this path must not touch it.
  if (!object->GetWrapper(isolate).ToLocal(&wrapper))
    return v8::Null(isolate);
  return wrapper;
}

// Needs a non-null screen, which Create() has checked. Registration happens here, so notifications
// can arrive before the wrapper exists; the Emit methods look the wrapper up for that reason.
JsScreen::JsScreen(v8::Isolate* isolate, engine::EngineScreen* screen)
    : isolate_(isolate), screen_(screen) {
  screen_->AddObserver(this);
}

// The stored pointer is only compared with the current instance, not dereferenced, until the two
// are known to match.
JsScreen::~JsScreen() {
  // The engine screen may have gone first at shutdown.
  if (screen_ && engine::GetScreenInstance() == screen_)
    screen_->RemoveObserver(this);
  screen_ = nullptr;
}

engine::BindingTemplateBuilder JsScreen::GetObjectTemplateBuilder(
    v8::Isolate* isolate) {
  const char* type_name = GetTypeName();
  // Wraps each callback as a function template carrying this type's name, so that all methods are
  // set up alike.
  auto member = [isolate, type_name](auto callback) {
    return CreateMemberFunctionTemplate(isolate, std::move(callback),
                                        type_name);
  };
  // Starting from the event emitter's builder gives the object the emitter's behaviour as well as
  // the methods added below.
  engine::BindingTemplateBuilder builder =
      CreateEventEmitterObjectTemplateBuilder(isolate, &kBindingTypeInfo);
  builder.SetValue("cursorPosition", member(&JsScreen::CursorPosition))
      .SetValue("primaryDisplay", member(&JsScreen::PrimaryDisplay))
      .SetValue("allDisplays", member(&JsScreen::AllDisplays))
      .SetValue("displayNearestPoint", member(&JsScreen::DisplayNearestPoint))
      .SetValue("pointScreenToDip", member(&JsScreen::PointScreenToDip))
      .SetValue("pointDipToScreen", member(&JsScreen::PointDipToScreen))
      .SetValue("rectScreenToDip",
                member(&ConvertRect<&engine::EngineScreen::ScreenToDipRect>))
      .SetValue("rectDipToScreen",
                member(&ConvertRect<&engine::EngineScreen::DipToScreenRect>))
      .SetValue("displayMatchingRect", member(&JsScreen::DisplayMatchingRect));
  return builder;
}

v8::Local<v8::Value> JsScreen::CursorPosition(ScriptArguments* arguments) {
  return PointToScriptValue(arguments->isolate(),
                            screen_->GetCursorScreenPoint());
}

v8::Local<v8::Value> JsScreen::PrimaryDisplay(ScriptArguments* arguments) {
  return DisplayToScriptValue(arguments->isolate(),
                              screen_->GetPrimaryDisplay());
}

v8::Local<v8::Value> JsScreen::AllDisplays(ScriptArguments* arguments) {
  v8::Isolate* isolate = arguments->isolate();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  // One query supplies both the array length and its elements, so the two cannot disagree.
  const std::vector<engine::DisplayInfo> displays = screen_->GetAllDisplays();
  v8::Local<v8::Array> array =
      v8::Array::New(isolate, static_cast<int>(displays.size()));
  for (size_t i = 0; i < displays.size(); ++i) {
    // CreateDataProperty defines the element directly, so setters that script may have put on the
    // prototype are not run. Nothing means the definition failed, and the partly filled array is
    // then dropped.
    if (array
            ->CreateDataProperty(context, static_cast<uint32_t>(i),
                                 DisplayToScriptValue(isolate, displays[i]))
            .IsNothing()) {
      return v8::Undefined(isolate);
    }
  }
  return array;
}

v8::Local<v8::Value> JsScreen::DisplayNearestPoint(ScriptArguments* arguments) {
  engine::Point point;
  if (!ReadPoint(arguments, &point))
    return v8::Undefined(arguments->isolate());
  return DisplayToScriptValue(arguments->isolate(),
                              screen_->GetDisplayNearestPoint(point));
}

v8::Local<v8::Value> JsScreen::PointScreenToDip(ScriptArguments* arguments) {
  // This direction takes fractional coordinates and returns them, so it cannot use ReadPoint,
  // which reads an integer point. PointDipToScreen works in integers both ways.
  engine::PointF point;
  if (!ScriptValueToPointF(arguments->isolate(), NextArgument(arguments),
                           &point)) {
    arguments->ThrowTypeErrorWithMessage(kPointError);
    return v8::Undefined(arguments->isolate());
  }
  return PointFToScriptValue(arguments->isolate(),
                             screen_->ScreenToDipPointF(point));
}

v8::Local<v8::Value> JsScreen::PointDipToScreen(ScriptArguments* arguments) {
  engine::Point point;
  if (!ReadPoint(arguments, &point))
    return v8::Undefined(arguments->isolate());
  return PointToScriptValue(arguments->isolate(),
                            screen_->DipToScreenPoint(point));
}

v8::Local<v8::Value> JsScreen::DisplayMatchingRect(ScriptArguments* arguments) {
  engine::Rect rect;
  if (!ReadRect(arguments, "first", &rect))
    return v8::Undefined(arguments->isolate());
  return DisplayToScriptValue(arguments->isolate(),
                              screen_->GetDisplayMatching(rect));
}

// ---------------------------------------------------------------------------
// Events.

void JsScreen::PostDisplayEvent(const char* name,
                                const engine::DisplayInfo& display) {
  // Without a task runner on the current thread there is nowhere to post, and the event is
  // dropped.
  auto runner = engine::SingleThreadTaskRunner::GetCurrentDefault();
  if (!runner)
    return;
  // Handlers run in a later task, not inside the engine's observer notification. The display is
  // copied into the task, but the name is bound as a bare pointer, so it must outlive the task;
  // callers pass constants from screen_events.
  runner->PostTask(
      FROM_HERE, engine::BindOnce(
                     [](const engine::WeakPtr<JsScreen>& screen,
                        const char* name, const engine::DisplayInfo& display) {
                       // The object may be destroyed between posting and running; the weak pointer
                       // is then null and nothing is emitted.
                       if (screen)
                         screen->EmitDisplayEvent(name, display);
                     },
                     weak_factory_.GetWeakPtr(), name, display));
}

void JsScreen::OnDisplayAdded(const engine::DisplayInfo& display) {
  PostDisplayEvent(ev::kDisplayAdded, display);
}

// The task holds its own copy of the display, so handlers can still read its details after the
// engine has let go of it.
void JsScreen::OnDisplayRemoved(const engine::DisplayInfo& display) {
  PostDisplayEvent(ev::kDisplayRemoved, display);
}

// Posts its own task because the event carries a second value, the metric names. They are worked
// out now and owned by the task. A change with no named metric is still posted, with an empty
// list.
void JsScreen::OnDisplayMetricsChanged(const engine::DisplayInfo& display,
                                       uint32_t changed_metrics) {
  auto runner = engine::SingleThreadTaskRunner::GetCurrentDefault();
  if (!runner)
    return;
  runner->PostTask(FROM_HERE, engine::BindOnce(
                                  [](const engine::WeakPtr<JsScreen>& screen,
                                     const engine::DisplayInfo& display,
                                     const std::vector<std::string>& names) {
                                    if (screen)
                                      screen->EmitMetricsEvent(display, names);
                                  },
                                  weak_factory_.GetWeakPtr(), display,
                                  ChangedMetricNames(changed_metrics)));
}

void JsScreen::EmitDisplayEvent(const char* name,
                                const engine::DisplayInfo& display) {
  // This runs from a posted task, with no script call around it to provide a handle scope.
  v8::HandleScope scope(isolate_);
  v8::Local<v8::Object> wrapper;
  v8::Local<v8::Context> context;
  // Only an existing wrapper is used, since without one there is no script object to emit on. The
  // event is dropped if the wrapper or its creation context is gone.
  if (!GetExistingWrapper(isolate_).ToLocal(&wrapper) ||
      !wrapper->GetCreationContext().ToLocal(&context)) {
    return;
  }
  // Entered before the display is converted, so that its script value is created, and the handlers
  // are called, in the wrapper's own context.
  v8::Context::Scope context_scope(context);
  EmitPreventableEvent(isolate_, wrapper, name,
                       DisplayToScriptValue(isolate_, display));
}

void JsScreen::EmitMetricsEvent(const engine::DisplayInfo& display,
                                const std::vector<std::string>& names) {
  v8::HandleScope scope(isolate_);
  v8::Local<v8::Object> wrapper;
  v8::Local<v8::Context> context;
  if (!GetExistingWrapper(isolate_).ToLocal(&wrapper) ||
      !wrapper->GetCreationContext().ToLocal(&context)) {
    return;
  }
  // The same steps as in EmitDisplayEvent; handlers receive the display first and the list of
  // names second.
  v8::Context::Scope context_scope(context);
  EmitPreventableEvent(isolate_, wrapper, ev::kDisplayMetricsChanged,
                       DisplayToScriptValue(isolate_, display), names);
}

void InitializeScreenModule(v8::Local<v8::Object> exports,
                            v8::Local<v8::Value> module,
                            v8::Local<v8::Context> context,
                            void* priv) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::HandleScope scope(isolate);
  v8::Context::Scope context_scope(context);
  // Loading the module only installs the function, so it can happen before the application is
  // ready; the checks in Create() run when script calls it. Each successful call makes a separate
  // JsScreen with its own observer registration.
  SetModuleFunction(context, exports, "createScreen",
                    [](v8::Isolate* isolate, ScriptArguments* arguments) {
                      return JsScreen::Create(isolate, arguments);
                    });
}

}  // namespace vornelle
