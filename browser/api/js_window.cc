// Script windows: construction from options, the register of live windows,
// the members script calls, the events the native window reports, and the
// module that exports them.
#include "browser/api/js_window.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "browser/api/js_view.h"
#include "browser/api/js_web_contents.h"
#include "browser/api/js_web_contents_view.h"
#include "browser/api/js_menu.h"
#include "browser/api/member_function_template.h"
#include "browser/api/script_class_export.h"
#include "browser/app_lifecycle.h"
#include "browser/ui/caption_frame_view.h"
#include "browser/ui/shell_window_views.h"
#include "browser/win/taskbar_controller.h"
#include "common/api/color_string.h"
#include "common/api/module_function.h"
#include "common/call_script_method.h"
#include "common/converters/generic_value_converters.h"
#include "common/event_emission.h"
#include "common/event_emitter.h"
#include "common/native_image/image_converter.h"
#include "common/native_image/native_image_object.h"
#include "common/script_arguments.h"
#include "engine/base/bind.h"
#include "engine/base/css_color_parser.h"
#include "engine/base/location.h"
#include "engine/base/logging.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/binding/binding_converter.h"
#include "engine/binding/binding_per_isolate_data.h"
#include "engine/binding/unwrap_binding_object.h"
#include "engine/os/os_window_table.h"
#include "engine/views/engine_screen.h"
#include "engine/views/widget.h"
#include "node.h"
#include "node_buffer.h"

namespace vornelle {

namespace {

namespace ev = window_events;

// Gives script its windows: Create() turns an options object into a JsWindow that owns a native
// ShellWindowViews and registers it by id. A call from script finds its live window through
// Receiver(), reads its arguments and then drives the native window, whose reports come back
// through the observer methods and EmitEvent(). Argument getters and event listeners are script
// and may destroy the window while they run, so weak pointers are checked after such steps. Both
// Destroy() and OnWindowClosed() run TearDown() before they delete the object.
constexpr char kParentOption[] = "parent";
constexpr char kIconOption[] = "icon";
constexpr char kWindowParentOptionError[] =
    "The first argument (options): parent must be a live Window";

// The live windows by id. Entries are added when a window is wrapped and
// erased when it closes or is destroyed.
std::map<int32_t, JsWindow*>& Register() {
  // Allocated once and never deleted, so no destructor runs at process exit and a window torn down
  // late can still erase itself. The map holds plain pointers and owns nothing: TearDown() has to
  // take an entry out before its window is deleted.
  static auto* windows = new std::map<int32_t, JsWindow*>();
  return *windows;
}

// ---------------------------------------------------------------------------
// Argument reading. Each reader throws the TypeError that names the
// argument's position, its name and the type it needs.

// The script arguments of one call, read by position.
class Args {
 public:
  // `window` is the receiver: a reader that runs script (an object's
  // getters) fails when that script destroyed it.
  Args(ScriptArguments* arguments, engine::WeakPtr<JsWindow> window)
      : arguments_(arguments),
        isolate_(arguments->isolate()),
        values_(arguments->GetRemaining()),
        window_(std::move(window)) {}

  v8::Isolate* isolate() const { return isolate_; }
  // An explicit undefined counts as absent, but null does not: setBounds(b, undefined) leaves
  // animate at its default, while setBounds(b, null) reaches Bool() and throws.
  bool Has(size_t index) const {
    return index < values_.size() && !values_[index]->IsUndefined();
  }
  // Reading past the end gives undefined, so a missing required argument fails its type check like
  // a wrong one, and the readers need no length check of their own.
  v8::Local<v8::Value> At(size_t index) const {
    return index < values_.size() ? values_[index]
                                  : v8::Undefined(isolate_).As<v8::Value>();
  }

  bool Bool(size_t index, const char* name, bool* out) {
    // There is no truthiness conversion: 1 or "true" is refused. `out` is written only on success,
    // so a caller's default survives a failure.
    v8::Local<v8::Value> value = At(index);
    if (!value->IsBoolean())
      return Fail(index, name, "a boolean");
    *out = value.As<v8::Boolean>()->Value();
    return true;
  }
  // An optional boolean: absent (undefined) leaves `out` alone.
  bool OptionalBool(size_t index, const char* name, bool* out) {
    // An absent value is a success, but a present one still has to pass Bool(), so a wrong type is
    // not mistaken for a missing argument.
    return !Has(index) || Bool(index, name, out);
  }
  // A finite number, saturated to int32.
  bool Int(size_t index, const char* name, int* out) {
    v8::Local<v8::Value> value = At(index);
    // NaN and the infinities are numbers to V8, so they are turned away here, before a conversion
    // to int that has no meaning for NaN. The fraction is cut toward zero: 10.7 gives 10, -10.7
    // gives -10, and 1e12 saturates to 2147483647.
    if (!value->IsNumber() || !std::isfinite(value.As<v8::Number>()->Value()))
      return Fail(index, name, "a finite number");
    *out = Saturate(value.As<v8::Number>()->Value());
    return true;
  }
  bool Number(size_t index, const char* name, double* out) {
    // Unlike Int(), this lets NaN and the infinities through; a caller that needs a finite value
    // tests for it itself, as setAspectRatio does.
    v8::Local<v8::Value> value = At(index);
    if (!value->IsNumber())
      return Fail(index, name, "a number");
    *out = value.As<v8::Number>()->Value();
    return true;
  }
  bool String(size_t index, const char* name, std::string* out) {
    v8::Local<v8::Value> value = At(index);
    if (!value->IsString())
      return Fail(index, name, "a string");
    // The length is passed along with the pointer, so text with a NUL inside keeps its tail. A
    // failed conversion has a null pointer and becomes the empty string.
    v8::String::Utf8Value text(isolate_, value);
    out->assign(*text ? *text : "", text.length());
    return true;
  }
  // {x, y, width, height}, each a finite number.
  bool Rect(size_t index, const char* name, engine::Rect* out) {
    v8::Local<v8::Value> value = At(index);
    // ReadKeys() fills these in the order of its key list, so the order x, y, width, height must
    // stay in step with the indexes used below.
    int parts[4];
    if (!value->IsObject() || !ReadKeys(value.As<v8::Object>(),
                                        {"x", "y", "width", "height"}, parts)) {
      return Fail(index, name,
                  "an object with finite numbers x, y, width and height");
    }
    // The getters that ReadKeys() ran may have destroyed the window. Checking before `out` is
    // written means that a true result also tells the caller that the native window is still
    // there.
    if (!Alive())
      return false;
    *out = engine::Rect(parts[0], parts[1], std::max(0, parts[2]),
                        std::max(0, parts[3]));
    return true;
  }
  // False after throwing when script run by a reader destroyed the window.
  bool Alive() {
    // The weak pointer covers a JsWindow that was deleted, and window() covers one that still
    // exists but no longer holds its native window.
    if (window_ && window_->window())
      return true;
    if (!arguments_->has_thrown())
      arguments_->ThrowTypeErrorWithMessage(kObjectDestroyedError);
    return false;
  }

  // An array of rectangles (see Rect()).
  bool RectList(size_t index,
                const char* name,
                std::vector<engine::Rect>* out) {
    v8::Local<v8::Value> value = At(index);
    const char* kType =
        "an array of objects with finite numbers x, y, width and height";
    if (!value->IsArray())
      return Fail(index, name, kType);
    v8::Local<v8::Array> array = value.As<v8::Array>();
    v8::Local<v8::Context> context = isolate_->GetCurrentContext();
    out->clear();
    // The length is read again on each turn because an element's getter can shorten or lengthen
    // the array during the walk. The first bad element fails the whole argument, and `out` may
    // then hold the rectangles before it, so a caller must not use the list after a false result.
    for (uint32_t i = 0; i < array->Length(); ++i) {
      v8::Local<v8::Value> item;
      int parts[4];
      if (!array->Get(context, i).ToLocal(&item) || !item->IsObject() ||
          !ReadKeys(item.As<v8::Object>(), {"x", "y", "width", "height"},
                    parts)) {
        return Fail(index, name, kType);
      }
      out->emplace_back(parts[0], parts[1], std::max(0, parts[2]),
                        std::max(0, parts[3]));
    }
    // One check after the loop is enough, since the loop itself touches script values and `out`
    // but not the window.
    return Alive();
  }
  // The options object at `index`: absent (undefined) gives an empty
  // handle; anything but a plain object throws.
  bool Options(size_t index, const char* name, v8::Local<v8::Object>* out) {
    *out = v8::Local<v8::Object>();
    if (!Has(index))
      return true;
    v8::Local<v8::Value> value = At(index);
    // Arrays and functions are objects to V8 as well, so they have to be excluded one by one; null
    // is not an object to V8 and fails the first test.
    if (!value->IsObject() || value->IsArray() || value->IsFunction())
      return Fail(index, name, "an object");
    *out = value.As<v8::Object>();
    return true;
  }
  // The boolean under `key` of `options` (when it is one); getters may run.
  bool OptionBool(v8::Local<v8::Object> options, const char* key, bool* out) {
    // An empty handle is what Options() gives for an absent argument: the option keeps its default
    // and no script runs.
    if (options.IsEmpty())
      return true;
    v8::Local<v8::Value> value;
    // An empty result means that the read threw. The exception stays pending and false tells the
    // caller to stop, whereas a value of another type is no error and leaves `out` alone.
    if (!options
             ->Get(isolate_->GetCurrentContext(),
                   engine::InternalizedStringToScript(isolate_, key))
             .ToLocal(&value)) {
      return false;
    }
    if (value->IsBoolean())
      *out = value.As<v8::Boolean>()->Value();
    return Alive();
  }
  // {width, height} at `index`, each a finite number (negatives count as
  // 0); absent gives 0 x 0.
  bool OptionalSize(size_t index, const char* name, engine::Size* out) {
    // An absent argument leaves `out` as the caller made it and is a success.
    if (!Has(index))
      return true;
    v8::Local<v8::Value> value = At(index);
    int parts[2];
    if (!value->IsObject() ||
        !ReadKeys(value.As<v8::Object>(), {"width", "height"}, parts)) {
      return Fail(index, name,
                  "an object with finite numbers width and height");
    }
    *out = engine::Size(std::max(0, parts[0]), std::max(0, parts[1]));
    return Alive();
  }

  // Throws an Error with `message` (unless something was thrown already).
  void ThrowError(const std::string& message) {
    if (!arguments_->has_thrown())
      arguments_->ThrowErrorWithMessage(message);
  }
  // Throws a TypeError with `message` (unless one was thrown already).
  void ThrowTypeError(const char* message) {
    if (!arguments_->has_thrown())
      arguments_->ThrowTypeErrorWithMessage(message);
  }

 private:
  static int Saturate(double value) {
    // Clamping comes before the cast because converting a double outside int's range is undefined
    // behaviour in C++. Clamping does nothing for NaN, so both callers test isfinite() first.
    return static_cast<int>(
        std::clamp(value, double{std::numeric_limits<int>::min()},
                   double{std::numeric_limits<int>::max()}));
  }
  bool ReadKeys(v8::Local<v8::Object> object,
                std::initializer_list<const char*> keys,
                int* out) {
    // `out` needs room for as many ints as there are keys. Reading stops at the first key that
    // throws, is missing or is not a finite number: later getters do not run, but the slots before
    // it are already written.
    v8::Local<v8::Context> context = isolate_->GetCurrentContext();
    for (const char* key : keys) {
      v8::Local<v8::Value> value;
      if (!object
               ->Get(context, engine::InternalizedStringToScript(isolate_, key))
               .ToLocal(&value) ||
          !value->IsNumber() ||
          !std::isfinite(value.As<v8::Number>()->Value())) {
        return false;
      }
      *out++ = Saturate(value.As<v8::Number>()->Value());
    }
    return true;
  }
  bool Fail(size_t index, const char* name, const char* type) {
    // When something was thrown already, that exception stands and no second one is made. The
    // result is false in both cases, so a reader can end with `return Fail(...)`.
    if (!arguments_->has_thrown())
      ThrowArgumentType(arguments_, index, name, type);
    return false;
  }

  ScriptArguments* arguments_;
  v8::Isolate* isolate_;
  // These are local handles, so an Args has to stay on the stack of the call it was made for: kept
  // in a member or a posted task, they would dangle once the handle scope closes.
  std::vector<v8::Local<v8::Value>> values_;
  engine::WeakPtr<JsWindow> window_;
};

// ---------------------------------------------------------------------------
// Script values of results.

v8::Local<v8::Value> RectToScript(v8::Isolate* isolate,
                                  const engine::Rect& rect) {
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Object> object = v8::Object::New(isolate);
  const std::pair<const char*, int> parts[] = {{"x", rect.x()},
                                               {"y", rect.y()},
                                               {"width", rect.width()},
                                               {"height", rect.height()}};
  // CreateDataProperty() defines own properties directly, so a setter that script put on
  // Object.prototype is not run. Check() ends the process if the definition fails, which a fresh
  // object gives no cause for.
  for (const auto& [key, value] : parts) {
    object
        ->CreateDataProperty(context,
                             engine::InternalizedStringToScript(isolate, key),
                             v8::Integer::New(isolate, value))
        .Check();
  }
  return object;
}

// Script sees sizes and positions as two-element arrays: a window of 800 x 600 gives [800, 600].
v8::Local<v8::Value> PairToScript(v8::Isolate* isolate, int first, int second) {
  v8::Local<v8::Value> values[] = {v8::Integer::New(isolate, first),
                                   v8::Integer::New(isolate, second)};
  return v8::Array::New(isolate, values, 2);
}

const char* ResizeEdgeName(ResizeEdge edge) {
  switch (edge) {
    case ResizeEdge::kTopLeft:
      return "top-left";
    case ResizeEdge::kTop:
      return "top";
    case ResizeEdge::kTopRight:
      return "top-right";
    case ResizeEdge::kRight:
      return "right";
    case ResizeEdge::kBottomRight:
      return "bottom-right";
    case ResizeEdge::kBottom:
      return "bottom";
    case ResizeEdge::kBottomLeft:
      return "bottom-left";
    case ResizeEdge::kLeft:
      return "left";
  }
  // Reached only by a value outside the named edges; script still gets a name it knows, and the
  // function has a result on this path too.
  return "bottom-right";
}

// The live window of a member call's receiver, or null after throwing: the
// wrong-receiver TypeError for anything that is not a Window wrapper, the
// destroyed-object TypeError for a window that closed or was destroyed.
JsWindow* Receiver(ScriptArguments* arguments) {
  v8::Local<v8::Value> receiver = arguments->GetThis();
  // The type is tested before unwrapping, so that a failure further down can be reported as a
  // destroyed window and not as a foreign object.
  if (!engine::IsBindingWrapperOfType(receiver, &JsWindow::kBindingTypeInfo)) {
    arguments->ThrowTypeErrorWithMessage(std::string(kIllegalReceiverPrefix) +
                                         JsWindow::GetTypeName());
    return nullptr;
  }
  JsWindow* window = nullptr;
  // The window() test is for the time between TearDown() and deletion, when the object exists but
  // has given its native window away.
  if (!engine::UnwrapBindingObject(arguments->isolate(), receiver, &window) ||
      !window || !window->window()) {
    arguments->ThrowTypeErrorWithMessage(kObjectDestroyedError);
    return nullptr;
  }
  return window;
}

// A member's body: the live window, its native window and the arguments.
// Returns the result (undefined for none); may throw through `args`.
using MemberBody = v8::Local<v8::Value> (*)(JsWindow* self,
                                            ShellWindowViews* window,
                                            Args& args);

v8::Local<v8::Value> Undefined(Args& args) {
  return v8::Undefined(args.isolate());
}
v8::Local<v8::Value> Boolean(Args& args, bool value) {
  return v8::Boolean::New(args.isolate(), value);
}

// A setter of one boolean (of ShellWindow or ShellWindowViews).
template <auto Setter>
v8::Local<v8::Value> BoolSetter(JsWindow*,
                                ShellWindowViews* window,
                                Args& args) {
  // The native setter runs only for a real boolean. Otherwise a TypeError is pending, and script
  // sees that instead of the undefined returned here.
  bool value = false;
  if (args.Bool(0, "flag", &value))
    (window->*Setter)(value);
  return Undefined(args);
}

// A query without arguments.
template <auto Query>
v8::Local<v8::Value> BoolQuery(JsWindow*,
                               ShellWindowViews* window,
                               Args& args) {
  // Because the parameter is `auto`, methods of ShellWindow and of ShellWindowViews both fit, and
  // each one makes a plain function that can stand in the member table.
  return Boolean(args, (window->*Query)());
}

// An action without arguments.
template <auto Method>
v8::Local<v8::Value> Action(JsWindow*, ShellWindowViews* window, Args& args) {
  (window->*Method)();
  return Undefined(args);
}

// (width, height) setters; negative sides count as 0.
template <void (ShellWindow::*Setter)(const engine::Size&)>
v8::Local<v8::Value> SizeSetter(JsWindow*,
                                ShellWindowViews* window,
                                Args& args) {
  // Both numbers are read before the setter is called, so a bad height leaves the window
  // unchanged. A call with (-5, 300) sets 0 x 300.
  int width = 0, height = 0;
  if (args.Int(0, "width", &width) && args.Int(1, "height", &height))
    (window->*Setter)(engine::Size(std::max(0, width), std::max(0, height)));
  return Undefined(args);
}

// The getter's exact type is spelled out here, so a method that returns something other than a
// size does not compile in a row that uses this.
template <engine::Size (ShellWindow::*Getter)() const>
v8::Local<v8::Value> SizeGetter(JsWindow*,
                                ShellWindowViews* window,
                                Args& args) {
  engine::Size size = (window->*Getter)();
  return PairToScript(args.isolate(), size.width(), size.height());
}

// Gives an object with named parts instead of an array. It is the shape that Args::Rect() reads,
// so script can hand the result of getBounds() straight back to setBounds().
template <engine::Rect (ShellWindow::*Getter)() const>
v8::Local<v8::Value> RectGetter(JsWindow*,
                                ShellWindowViews* window,
                                Args& args) {
  return RectToScript(args.isolate(), (window->*Getter)());
}

// The members, in the order of the reference page.
struct Member {
  const char* name;
  // A bare function pointer: a row can use a template instance or a lambda without captures, but a
  // lambda that captures does not convert to it. State has to come in through the three
  // parameters.
  MemberBody body;
};

// clang-format off
const Member kMembers[] = {
    {"close", &Action<&ShellWindow::Close>},
    {"focus", [](JsWindow*, ShellWindowViews* w, Args& a) {
       // One native call serves both focus and blur; the flag tells them apart.
       w->Focus(true);
       return Undefined(a);
     }},
    {"blur", [](JsWindow*, ShellWindowViews* w, Args& a) {
       w->Focus(false);
       return Undefined(a);
     }},
    {"isFocused", &BoolQuery<&ShellWindow::IsFocused>},
    {"show", &Action<&ShellWindow::Show>},
    {"showInactive", [](JsWindow*, ShellWindowViews* w, Args& a) {
       // A modal window is shown with its owner's activation taken.
       if (!w->is_modal())
         w->ShowInactive();
       return Undefined(a);
     }},
    {"hide", &Action<&ShellWindow::Hide>},
    {"isVisible", &BoolQuery<&ShellWindow::IsVisible>},
    {"isEnabled", &BoolQuery<&ShellWindow::IsEnabled>},
    {"setEnabled", &BoolSetter<&ShellWindow::SetEnabled>},
    {"maximize", &Action<&ShellWindow::Maximize>},
    {"unmaximize", &Action<&ShellWindow::Unmaximize>},
    {"isMaximized", &BoolQuery<&ShellWindow::IsMaximized>},
    {"minimize", &Action<&ShellWindow::Minimize>},
    {"restore", &Action<&ShellWindow::Restore>},
    {"isMinimized", &BoolQuery<&ShellWindow::IsMinimized>},
    {"setFullScreen", &BoolSetter<&ShellWindow::SetFullScreen>},
    {"isFullScreen", &BoolQuery<&ShellWindow::IsFullScreen>},
    {"setBounds", [](JsWindow*, ShellWindowViews* w, Args& a) {
       engine::Rect bounds;
       bool animate = false;
       // The && chain stops at the first failure: when bounds is refused, animate is not read,
       // just one error is thrown and the window does not move.
       if (a.Rect(0, "bounds", &bounds) &&
           a.OptionalBool(1, "animate", &animate)) {
         w->SetBounds(bounds, animate);
       }
       return Undefined(a);
     }},
    {"getBounds", &RectGetter<&ShellWindow::GetBounds>},
    {"isNormal", [](JsWindow*, ShellWindowViews* w, Args& a) {
       return Boolean(a, w->IsNormal());
     }},
    {"getRestoreBounds", &RectGetter<&ShellWindow::GetRestoreBounds>},
    {"setSize", [](JsWindow*, ShellWindowViews* w, Args& a) {
       int width = 0, height = 0;
       bool animate = false;
       // The three readers run before the single native call, so a wrong animate argument also
       // keeps the size as it was. Negative sides become 0: (-10, 200) asks for 0 x 200.
       if (a.Int(0, "width", &width) && a.Int(1, "height", &height) &&
           a.OptionalBool(2, "animate", &animate)) {
         w->SetSize(engine::Size(std::max(0, width), std::max(0, height)),
                    animate);
       }
       return Undefined(a);
     }},
    {"getSize", [](JsWindow*, ShellWindowViews* w, Args& a) {
       engine::Size size = w->GetSize();
       return PairToScript(a.isolate(), size.width(), size.height());
     }},
    {"setContentBounds", [](JsWindow*, ShellWindowViews* w, Args& a) {
       engine::Rect bounds;
       bool animate = false;
       if (a.Rect(0, "bounds", &bounds) &&
           a.OptionalBool(1, "animate", &animate)) {
         w->SetContentBounds(bounds, animate);
       }
       return Undefined(a);
     }},
    {"getContentBounds", &RectGetter<&ShellWindow::GetContentBounds>},
    {"setContentSize", [](JsWindow*, ShellWindowViews* w, Args& a) {
       int width = 0, height = 0;
       bool animate = false;
       if (a.Int(0, "width", &width) && a.Int(1, "height", &height) &&
           a.OptionalBool(2, "animate", &animate)) {
         w->SetContentSize(
             engine::Size(std::max(0, width), std::max(0, height)), animate);
       }
       return Undefined(a);
     }},
    {"getContentSize", &SizeGetter<&ShellWindow::GetContentSize>},
    {"setMinimumSize", &SizeSetter<&ShellWindow::SetMinimumSize>},
    {"getMinimumSize", &SizeGetter<&ShellWindow::GetMinimumSize>},
    {"setMaximumSize", &SizeSetter<&ShellWindow::SetMaximumSize>},
    {"getMaximumSize", &SizeGetter<&ShellWindow::GetMaximumSize>},
    {"setResizable", &BoolSetter<&ShellWindow::SetResizable>},
    {"isResizable", &BoolQuery<&ShellWindow::IsResizable>},
    {"setMovable", &BoolSetter<&ShellWindow::SetMovable>},
    {"isMovable", &BoolQuery<&ShellWindow::IsMovable>},
    {"setMinimizable", &BoolSetter<&ShellWindow::SetMinimizable>},
    {"isMinimizable", &BoolQuery<&ShellWindow::IsMinimizable>},
    {"setMaximizable", &BoolSetter<&ShellWindow::SetMaximizable>},
    {"isMaximizable", &BoolQuery<&ShellWindow::IsMaximizable>},
    {"setFullScreenAllowed", &BoolSetter<&ShellWindow::SetFullScreenAllowed>},
    {"isFullScreenAllowed", &BoolQuery<&ShellWindow::IsFullScreenAllowed>},
    {"setClosable", &BoolSetter<&ShellWindow::SetClosable>},
    {"isClosable", &BoolQuery<&ShellWindow::IsClosable>},
    {"setAlwaysOnTop", [](JsWindow*, ShellWindowViews* w, Args& a) {
       bool on_top = false;
       std::string level = "floating";
       int relative_level = 0;
       // The two trailing arguments are optional independently: setAlwaysOnTop(true) passes
       // "floating" and 0, and setAlwaysOnTop(true, undefined, 2) keeps "floating" but passes 2.
       // Null is not absent, so a null level throws.
       if (a.Bool(0, "flag", &on_top) &&
           (!a.Has(1) || a.String(1, "level", &level)) &&
           (!a.Has(2) || a.Int(2, "relativeLevel", &relative_level))) {
         w->SetAlwaysOnTop(on_top, level, relative_level);
       }
       return Undefined(a);
     }},
    {"isAlwaysOnTop", [](JsWindow*, ShellWindowViews* w, Args& a) {
       // The native side keeps a numeric level in which zero stands for not on top, so a level of
       // either sign gives true.
       return Boolean(a, w->GetAlwaysOnTopLevel() != 0);
     }},
    {"center", &Action<&ShellWindow::Center>},
    {"setPosition", [](JsWindow*, ShellWindowViews* w, Args& a) {
       int x = 0, y = 0;
       bool animate = false;
       // Unlike a size, a position keeps its sign: on Windows, a monitor to the left of or above
       // the primary one has negative coordinates.
       if (a.Int(0, "x", &x) && a.Int(1, "y", &y) &&
           a.OptionalBool(2, "animate", &animate)) {
         w->SetPosition(engine::Point(x, y), animate);
       }
       return Undefined(a);
     }},
    {"getPosition", [](JsWindow*, ShellWindowViews* w, Args& a) {
       engine::Point position = w->GetPosition();
       return PairToScript(a.isolate(), position.x(), position.y());
     }},
    {"setTitle", [](JsWindow*, ShellWindowViews* w, Args& a) {
       std::string title;
       if (a.String(0, "title", &title))
         w->SetTitle(title);
       return Undefined(a);
     }},
    {"getTitle", [](JsWindow*, ShellWindowViews* w, Args& a) {
       return engine::StringToScript(a.isolate(), w->GetTitle())
           .ToLocalChecked().As<v8::Value>();
     }},
    {"setHiddenFromTaskbar", &BoolSetter<&ShellWindow::SetHiddenFromTaskbar>},
    {"setBackgroundColor", [](JsWindow*, ShellWindowViews* w, Args& a) {
       std::string color;
       if (a.String(0, "color", &color))
         w->SetBackgroundColor(ParseColorString(color));
       return Undefined(a);
     }},
    {"getBackgroundColor", [](JsWindow*, ShellWindowViews* w, Args& a) {
       return engine::StringToScript(
                  a.isolate(), ColorToRgbHexString(w->GetBackgroundColor()))
           .ToLocalChecked().As<v8::Value>();
     }},
    {"setShadowEnabled", &BoolSetter<&ShellWindow::SetShadowEnabled>},
    {"isShadowEnabled", &BoolQuery<&ShellWindow::IsShadowEnabled>},
    {"setOpacity", [](JsWindow*, ShellWindowViews* w, Args& a) {
       double opacity = 1;
       if (a.Number(0, "opacity", &opacity))
         w->SetOpacity(opacity);
       return Undefined(a);
     }},
    {"getOpacity", [](JsWindow*, ShellWindowViews* w, Args& a) {
       return v8::Number::New(a.isolate(), w->GetOpacity()).As<v8::Value>();
     }},
    {"isModal", [](JsWindow*, ShellWindowViews* w, Args& a) {
       return Boolean(a, w->is_modal());
     }},

    // --- The window's menu ------------------------------------------------
    {"setMenu", [](JsWindow* self, ShellWindowViews*, Args& a) {
       // A missing menu arrives as undefined, which is not null, so forgetting the argument is not
       // taken as a request to remove the menu.
       if (!self->SetMenu(a.isolate(), a.At(0)))
         a.ThrowTypeError(kWindowMenuTypeError);
       return Undefined(a);
     }},
    {"removeMenu", [](JsWindow* self, ShellWindowViews*, Args& a) {
       self->RemoveMenu();
       return Undefined(a);
     }},
    {"setMenuBarAutoHidden", &BoolSetter<&ShellWindow::SetMenuBarAutoHidden>},
    {"isMenuBarAutoHidden", &BoolQuery<&ShellWindow::IsMenuBarAutoHidden>},
    {"showMenuBar", &BoolSetter<&ShellWindow::ShowMenuBar>},
    {"isMenuBarShown", &BoolQuery<&ShellWindow::IsMenuBarShown>},
    // --- End of the window's menu -----------------------------------------

    // --- Stacking, input, activation, appearance and the native handle -----
    {"setIgnoreMouseEvents", [](JsWindow*, ShellWindowViews* w, Args& a) {
       bool ignore = false;
       bool forward = false;
       // Stays empty when the second argument is absent; OptionBool() accepts that and leaves
       // forward at false.
       v8::Local<v8::Object> options;
       if (a.Bool(0, "ignore", &ignore) && a.Options(1, "options", &options) &&
           a.OptionBool(options, "forward", &forward)) {
         w->SetIgnoreMouseEvents(ignore, forward);
       }
       return Undefined(a);
     }},
    {"moveTop", &Action<&ShellWindowViews::MoveTop>},
    {"moveAbove", [](JsWindow*, ShellWindowViews* w, Args& a) {
       std::string source_id;
       // A string that names no window gives an Error, not a TypeError, because the argument had
       // the right type. When String() itself failed, && skips both the move and this second
       // throw.
       if (a.String(0, "mediaSourceId", &source_id) &&
           !w->MoveAbove(source_id)) {
         a.ThrowError("No window to move above has the media source id \"" +
                      source_id + "\"");
       }
       return Undefined(a);
     }},
    {"isTabletMode", &BoolQuery<&ShellWindowViews::IsTabletMode>},
    {"getMediaSourceId", [](JsWindow*, ShellWindowViews* w, Args& a) {
       return engine::StringToScript(a.isolate(), w->GetMediaSourceId())
           .ToLocalChecked().As<v8::Value>();
     }},
    {"setFocusable", &BoolSetter<&ShellWindowViews::SetFocusable>},
    {"isFocusable", &BoolQuery<&ShellWindowViews::IsFocusable>},
    {"setContentProtection",
     &BoolSetter<&ShellWindowViews::SetContentProtection>},
    {"isContentProtected", &BoolQuery<&ShellWindowViews::IsContentProtected>},
    {"setBackgroundMaterial", [](JsWindow*, ShellWindowViews* w, Args& a) {
       std::string material;
       if (a.String(0, "material", &material))
         w->SetSystemBackdrop(material);
       return Undefined(a);
     }},
    {"setAspectRatio", [](JsWindow*, ShellWindowViews* w, Args& a) {
       double ratio = 0;
       engine::Size extra;
       // The extra size is read before the ratio is applied, so a bad extraSize leaves the old
       // ratio in force. A ratio of -1 or NaN reaches the native window as 0.
       if (a.Number(0, "ratio", &ratio) &&
           a.OptionalSize(1, "extraSize", &extra)) {
         // Anything but a positive finite ratio keeps no ratio.
         if (!std::isfinite(ratio) || ratio < 0)
           ratio = 0;
         w->SetAspectRatio(ratio, extra);
       }
       return Undefined(a);
     }},
    {"setShape", [](JsWindow*, ShellWindowViews* w, Args& a) {
       std::vector<engine::Rect> rects;
       // RectList() checks the window after its last getter, so widget() is not reached through a
       // window that those getters destroyed.
       if (a.RectList(0, "rects", &rects)) {
         // An empty list gives back the plain rectangle.
         w->widget()->SetShape(rects.empty()
                                   ? std::nullopt
                                   : std::make_optional(std::move(rects)));
       }
       return Undefined(a);
     }},
    {"getNativeWindowHandle", [](JsWindow*, ShellWindowViews* w, Args& a) {
       // The handle's bytes in memory order, zero-filled to 8.
       char bytes[8] = {};
       const engine::OsWindowHandle handle = w->GetPlatformHandle();
       // The result is 8 bytes long whatever the size of a handle, so script can read it in one
       // way: with 4-byte handles the last four bytes stay zero. A wider handle would stop the
       // build here, not overrun the array.
       static_assert(sizeof(handle) <= sizeof(bytes));
       std::memcpy(bytes, &handle, sizeof(handle));
       v8::Local<v8::Object> buffer;
       // Buffer::Copy() makes its own copy of the bytes, so the array on the stack may go when
       // this returns.
       if (!node::Buffer::Copy(a.isolate(), bytes, sizeof(bytes))
                .ToLocal(&buffer)) {
         return v8::Null(a.isolate()).As<v8::Value>();
       }
       return buffer.As<v8::Value>();
     }},
    // --- End of stacking, input, activation, appearance, native handle -----
};
// clang-format on

// The live window of a script value, or null.
JsWindow* WindowOfValue(v8::Isolate* isolate, v8::Local<v8::Value> value) {
  // Does not throw, unlike Receiver(): the callers choose their own error or, as isDestroyed does,
  // take null as the answer.
  JsWindow* window = nullptr;
  if (!engine::IsBindingWrapperOfType(value, &JsWindow::kBindingTypeInfo) ||
      !engine::UnwrapBindingObject(isolate, value, &window) || !window ||
      !window->window()) {
    return nullptr;
  }
  return window;
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction, the register and destruction.

// static
v8::Local<v8::Value> JsWindow::Create(v8::Isolate* isolate,
                                      ScriptArguments* arguments) {
  v8::Local<v8::Value> options_value = arguments->PeekNext();
  if (options_value.IsEmpty())
    options_value = v8::Undefined(isolate);
  AppLifecycle* lifecycle = AppLifecycle::Get();
  // Tested before the options are looked at, so none of their getters runs when no window can be
  // made yet.
  if (!lifecycle || !lifecycle->IsReady() || !engine::OsWindowTable::Get()) {
    arguments->ThrowErrorWithMessage(kWindowBeforeReadyError);
    return v8::Undefined(isolate);
  }
  engine::GenericValue::Dict options;
  JsWindow* parent = nullptr;
  v8::Local<v8::Value> icon_value;
  // Undefined options are the same as none: the window is then built from an empty dictionary,
  // with no parent and no icon.
  if (!options_value->IsUndefined()) {
    if (!options_value->IsObject() || options_value->IsArray() ||
        options_value->IsFunction()) {
      arguments->ThrowTypeErrorWithMessage(
          "The first argument (options) must be an object");
      return v8::Undefined(isolate);
    }
    // The parent is a window object, which the generic conversion does not
    // carry: it is read apart, from a copy of the options without it.
    v8::Local<v8::Context> context = isolate->GetCurrentContext();
    v8::Local<v8::Object> given = options_value.As<v8::Object>();
    v8::Local<v8::Value> parent_value;
    v8::Local<v8::String> parent_key =
        engine::InternalizedStringToScript(isolate, kParentOption);
    // An empty result means that the read threw. Returning with that exception pending passes it
    // on to the calling script.
    if (!given->Get(context, parent_key).ToLocal(&parent_value))
      return v8::Undefined(isolate);
    // So is the icon, which may be an image object.
    v8::Local<v8::String> icon_key =
        engine::InternalizedStringToScript(isolate, kIconOption);
    if (!given->Get(context, icon_key).ToLocal(&icon_value))
      return v8::Undefined(isolate);
    // Kept by id: the getters run below may destroy it.
    std::optional<int32_t> parent_id;
    // Null is accepted as no parent, so script can write the option out without choosing one.
    if (!parent_value->IsUndefined() && !parent_value->IsNull()) {
      JsWindow* given_parent = WindowOfValue(isolate, parent_value);
      if (!given_parent) {
        arguments->ThrowTypeErrorWithMessage(kWindowParentOptionError);
        return v8::Undefined(isolate);
      }
      parent_id = given_parent->id();
    }
    v8::Local<v8::Object> copy = v8::Object::New(isolate);
    v8::Local<v8::Array> names;
    if (!given->GetOwnPropertyNames(context).ToLocal(&names))
      return v8::Undefined(isolate);
    // The values are read through `given`, so its getters run in this loop. The copy receives the
    // results as ordinary properties, and converting it later does not run those getters again.
    for (uint32_t i = 0; i < names->Length(); ++i) {
      v8::Local<v8::Value> name;
      v8::Local<v8::Value> value;
      if (!names->Get(context, i).ToLocal(&name) ||
          !given->Get(context, name).ToLocal(&value)) {
        return v8::Undefined(isolate);
      }
      // Functions and Window objects have no plain form for the dictionary. They are left out
      // silently instead of failing the call: {width: 800, done() {}} ends up as a dictionary with
      // width alone.
      if (name->StrictEquals(parent_key) || name->StrictEquals(icon_key) ||
          value->IsFunction() ||
          (value->IsObject() && engine::IsBindingWrapperOfType(
                                    value, &JsWindow::kBindingTypeInfo))) {
        continue;
      }
      if (copy->Set(context, name, value).IsNothing())
        return v8::Undefined(isolate);
    }
    if (!ScriptValueToDict(isolate, copy, &options)) {
      arguments->ThrowTypeErrorWithMessage(
          "The first argument (options) must be an object of plain option "
          "values");
      return v8::Undefined(isolate);
    }
    if (parent_id) {
      // The id is turned back into a pointer only now, after the getters have run. If one of them
      // destroyed the parent, its id has left the register and the call throws instead of using a
      // dead pointer.
      parent = FromId(*parent_id);
      if (!parent || !parent->window()) {
        arguments->ThrowTypeErrorWithMessage(kWindowParentOptionError);
        return v8::Undefined(isolate);
      }
    }
  }
  // Tested before the object is built, so that no native window is opened only to be thrown away
  // because script cannot wrap it.
  if (!engine::BindingPerIsolateData::From(isolate) ||
      GetEventEmitterPrototype(isolate).IsEmpty()) {
    arguments->ThrowErrorWithMessage(kWindowNotCreatedError);
    return v8::Undefined(isolate);
  }
  auto object =
      std::unique_ptr<JsWindow>(new JsWindow(isolate, options, parent));
  // On this return the unique_ptr deletes the object, whose destructor runs TearDown(). That works
  // before registration too: erasing an id that is not in the register, and removing this window
  // from a parent's list that lacks it, change nothing.
  if (!object->window_->widget() || !object->window_->root_view()) {
    arguments->ThrowErrorWithMessage(kWindowNotCreatedError);
    return v8::Undefined(isolate);
  }
  // Made before ownership passes to the wrapper, because a plain pointer could not show whether
  // GetWrapper() deleted the object.
  engine::WeakPtr<JsWindow> weak = object->GetWeakPtr();
  v8::Local<v8::Object> wrapper;
  // GetWrapper() deletes an object it cannot wrap.
  if (!object.release()->GetWrapper(isolate).ToLocal(&wrapper) || !weak) {
    arguments->ThrowErrorWithMessage(kWindowNotCreatedError);
    return v8::Undefined(isolate);
  }
  JsWindow* created = weak.get();
  created->self_.Reset(isolate, wrapper);
  // The register and the parent's list learn of the window only after wrapping has succeeded, so a
  // failed creation leaves no pointer behind in either of them.
  Register()[created->id_] = created;
  if (parent)
    parent->children_.push_back(created);
  // The default content view: an empty view (nobody listens to it yet).
  v8::Local<v8::Object> content_view;
  // If no view can be made, the window is returned all the same, and GetContentView() gives null
  // for it.
  if (JsView::CreateWithWrapper(isolate, &content_view))
    created->ShowContentView(isolate, content_view);
  // An icon that gives no image is only a warning: the window keeps its
  // default icon.
  if (!icon_value.IsEmpty() && !icon_value->IsUndefined())
    created->SetIconFromScriptValue(isolate, icon_value, ImageErrorMode::kWarn);
  // What the options ask for last (showing included) runs on the wrapped
  // window; nobody listens yet.
  created->window_->InitFromOptions(options);
  return wrapper;
}

// The native window is made first because the id is taken from it. Observing starts last, so that
// what the native window reports while it is being built does not reach a half-made JsWindow. The
// parent is stored here, but its list of children is extended by Create().
JsWindow::JsWindow(v8::Isolate* isolate,
                   const engine::GenericValue::Dict& options,
                   JsWindow* parent)
    : isolate_(isolate), parent_(parent) {
  window_ = std::make_unique<ShellWindowViews>(
      options, parent ? parent->window_.get() : nullptr);
  id_ = window_->id();
  window_->AddObserver(this);
}

// After Destroy() or OnWindowClosed(), TearDown() has already moved window_ away, and just the
// handle to the wrapper is left to drop.
JsWindow::~JsWindow() {
  // Only the script environment's clean-up reaches here with the native
  // window still held: nothing is on its stack then.
  if (window_) {
    TearDown();
  }
  self_.Reset();
}

// static
JsWindow* JsWindow::FromId(int32_t id) {
  // Gives null for a window that has closed as well, since TearDown() takes the id out. That makes
  // an id the thing to keep across calls that may run script.
  auto it = Register().find(id);
  return it == Register().end() ? nullptr : it->second;
}

// static
std::vector<JsWindow*> JsWindow::GetAll() {
  // A snapshot in ascending id order, which is the map's order. Windows may leave the register
  // while a caller walks the list, but the pointers in it are not cleared, so a caller that runs
  // script in between has to look each window up again.
  std::vector<JsWindow*> windows;
  for (const auto& [id, window] : Register())
    windows.push_back(window);
  return windows;
}

bool JsWindow::SetParent(JsWindow* parent) {
  // Walks up from the proposed parent to keep the relation a tree. If A is the parent of B,
  // A.SetParent(B) visits B, then A, finds itself and refuses; a window as its own parent is
  // refused on the first step. A null parent skips the loop.
  for (JsWindow* ancestor = parent; ancestor; ancestor = ancestor->parent_) {
    if (ancestor == this)
      return false;
  }
  if (parent_) {
    // The old link is undone before the new one is made, so a window is in one list at most.
    // Setting the same parent again therefore moves it to the end of that parent's children.
    auto& siblings = parent_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this),
                   siblings.end());
  }
  parent_ = parent;
  if (parent_)
    parent_->children_.push_back(this);
  // The native relation follows the script one; null takes the native parent away.
  window_->SetParentWindow(parent_ ? parent_->window_.get() : nullptr);
  return true;
}

void JsWindow::TearDown() {
  // Set first, because the steps below may lead back into this object: EmitEvent(),
  // OnWindowClosed(), OnWindowMessage() and Destroy() return at once when they see the flag.
  tearing_down_ = true;
  // Has to run while window_ is still held, since it takes the icon and the click callbacks off
  // the native window.
  ReleaseDesktopFeatures();
  // From here on the guards of member calls still on the stack, and the posted focus and blur
  // events, read null and do not come back to this object.
  weak_factory_.InvalidateWeakPtrs();
  Register().erase(id_);
  // Children outlive the relation; the native windows' links go with it.
  for (JsWindow* child : children_) {
    // A child keeps a plain pointer to its parent, and it would point at a deleted object if it
    // were not cleared here.
    child->parent_ = nullptr;
    if (child->window_)
      child->window_->SetParentWindow(nullptr);
  }
  children_.clear();
  ReleaseContentView();
  if (parent_) {
    // The same holds upwards: GetChildWindows() on the parent walks plain pointers, so this window
    // must be off the list before it is deleted.
    auto& siblings = parent_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this),
                   siblings.end());
    parent_ = nullptr;
  }
  // The menu's model must not outlive its use by the native window, which
  // goes in a later task.
  RemoveMenu();
  if (!window_)
    return;
  // Observing ends before CloseNow(), so this closing is not reported back to the object being
  // torn down. A window destroyed by script therefore emits no "closed" event, while one that the
  // native side closes does so through OnWindowClosed().
  window_->RemoveObserver(this);
  if (!window_->IsClosed())
    window_->CloseNow();
  // The native window may be reporting to its observers right now (a
  // listener destroyed it): it goes in a later task.
  if (auto runner = engine::SingleThreadTaskRunner::GetCurrentDefault()) {
    // The callback's body is empty because the bound argument does the work: it owns the native
    // window, which is deleted when the task has run or is dropped unrun.
    runner->PostTask(
        FROM_HERE,
        engine::BindOnce([](std::unique_ptr<ShellWindowViews> window) {},
                         std::move(window_)));
  } else {
    // With no task runner there is no later task to leave the window to, so it goes at once.
    window_.reset();
  }
}

// ---------------------------------------------------------------------------
// The window's menu.

bool JsWindow::SetMenu(v8::Isolate* isolate, v8::Local<v8::Value> value) {
  if (value->IsNull()) {
    RemoveMenu();
    return true;
  }
  // Nothing changes until the value has proved to be a menu: a wrong one returns false with the
  // old menu still in place, and the script member then throws.
  JsMenu* menu = JsMenu::FromScriptValue(isolate, value);
  if (!menu)
    return false;
  // The model goes to the native window before the old menu's wrapper is
  // let go: the old model stays alive while the window still shows it.
  if (window_)
    window_->SetMenu(menu->model());
  // The handle keeps the menu's wrapper, and with it the model that the native window now shows,
  // from being collected.
  menu_.Reset(isolate, value.As<v8::Object>());
  return true;
}

void JsWindow::RemoveMenu() {
  // The order is the same as in SetMenu(): the native window drops the model before the handle
  // lets the menu go. Calling this without a menu is harmless, and TearDown() does so.
  if (window_)
    window_->SetMenu(nullptr);
  menu_.Reset();
}

// Ends the object's life. A caller may use nothing but its own locals afterwards, as
// OnWindowClosed() does.
void JsWindow::DeleteSelf() {
  delete this;
}

void JsWindow::Destroy() {
  // Script reached during the teardown could call destroy again; the flag prevents a second
  // TearDown() and a double delete.
  if (tearing_down_)
    return;
  TearDown();
  DeleteSelf();
}

// ---------------------------------------------------------------------------
// Relations.

v8::Local<v8::Value> JsWindow::GetParentWindow(v8::Isolate* isolate) {
  // parent_ is null for a window made without a parent and also for one whose parent was torn
  // down, since TearDown() clears it in the children.
  return WrapperOrNull(isolate, parent_);
}

void JsWindow::SetParentWindow(ScriptArguments* arguments) {
  v8::Isolate* isolate = arguments->isolate();
  v8::Local<v8::Value> value = arguments->PeekNext();
  JsWindow* parent = nullptr;
  // Null alone means no parent. A missing argument comes as an empty handle and is refused like a
  // value of the wrong type, so forgetting it does not detach the window.
  if (value.IsEmpty() || !value->IsNull()) {
    parent = value.IsEmpty() ? nullptr : WindowOfValue(isolate, value);
    if (!parent) {
      ThrowArgumentType(arguments, 0, "parent", "a live Window or null");
      return;
    }
  }
  // A cycle is an Error and not a TypeError: the argument was a live window, but the relation does
  // not allow it. SetParent() has changed nothing in that case.
  if (!SetParent(parent))
    arguments->ThrowErrorWithMessage(kWindowParentCycleError);
}

v8::Local<v8::Value> JsWindow::GetChildWindows(v8::Isolate* isolate) {
  // The children come in the order in which they were attached. The array is new for each call, so
  // changing it in script does not touch the relation.
  std::vector<v8::Local<v8::Value>> values;
  for (JsWindow* child : children_)
    values.push_back(WrapperOrNull(isolate, child));
  return v8::Array::New(isolate, values.data(), values.size());
}

// ---------------------------------------------------------------------------
// Content view.

bool JsWindow::ShowContentView(v8::Isolate* isolate,
                               v8::Local<v8::Value> view) {
  // Decided before anything is changed: a value that is not a view returns false and the present
  // view stays.
  JsView* content = JsView::FromScriptValue(isolate, view);
  if (!content)
    return false;
  // A page that held fullscreen in this window is no longer shown: its
  // fullscreen ends, and so does the window's fullscreen for it. Its events
  // may destroy this window.
  if (!content_view_.IsEmpty()) {
    // Null when the present view does not show a page; there is then no page fullscreen to end.
    JsWebContentsView* shown = JsWebContentsView::FromScriptValue(
        isolate, content_view_.Get(isolate));
    JsWebContents* page = shown ? shown->contents() : nullptr;
    // Fullscreen ends only when a different view takes over and the page holds it in this very
    // window. Setting the same view again, or replacing a view whose page now belongs to another
    // window, leaves it alone.
    if (shown && shown != content && page && page->IsPageFullscreen() &&
        window_ && page->owner_window() == window_.get()) {
      engine::WeakPtr<JsWindow> weak = GetWeakPtr();
      page->EndPageFullscreen();
      // True although nothing was shown: the argument was a valid view, so the caller must not
      // throw a type error, and this object no longer exists.
      if (!weak)
        return true;
    }
  }
  // Stored before the native call, so that a listener run by the layout already gets the new view
  // from GetContentView().
  content_view_.Reset(isolate, view.As<v8::Object>());
  // Last: laying the view out may run listeners that destroy this window.
  if (window_)
    window_->SetContentView(content->view());
  return true;
}

v8::Local<v8::Value> JsWindow::GetContentView(v8::Isolate* isolate) {
  if (content_view_.IsEmpty())
    return v8::Null(isolate);
  return content_view_.Get(isolate);
}

void JsWindow::SetContentView(ScriptArguments* arguments) {
  v8::Local<v8::Value> value = arguments->PeekNext();
  if (value.IsEmpty() || !ShowContentView(arguments->isolate(), value))
    ThrowArgumentType(arguments, 0, "view", "a View");
  // Nothing of this object is touched here: it may be gone.
}

void JsWindow::ReleaseContentView() {
  // The native window lets the engine view go when its widget goes; the
  // view may be shown elsewhere before that.
  content_view_.Reset();
}

// ---------------------------------------------------------------------------
// Events.

template <typename MakeValues>
bool JsWindow::EmitEvent(std::string_view name, MakeValues make) {
  // A window that is being torn down emits nothing, and the native side reads the false result as
  // not prevented.
  if (tearing_down_)
    return false;
  v8::Isolate* isolate = isolate_;
  v8::HandleScope scope(isolate);
  v8::Local<v8::Object> wrapper;
  v8::Local<v8::Context> context;
  // An existing wrapper is required and none is made for the sake of an event: without one, no
  // listener can have been attached.
  if (!GetExistingWrapper(isolate).ToLocal(&wrapper) ||
      !wrapper->GetCreationContext().ToLocal(&context)) {
    return false;
  }
  // A native report can arrive with no script on the stack, so the wrapper's own context is
  // entered for the objects that `make` builds and for the listeners.
  v8::Context::Scope context_scope(context);
  // Last on purpose: a listener may destroy the window and delete this object, so no member may be
  // read after it. True means that a listener prevented the event.
  return make(isolate, wrapper, name);
}

bool JsWindow::EmitEvent(std::string_view name) {
  return EmitEvent(name, [](v8::Isolate* isolate, v8::Local<v8::Object> wrapper,
                            std::string_view name) {
    return EmitPreventableEvent(isolate, wrapper, name);
  });
}

// Delivers the event in a later task, outside the native report, which is how focus and blur are
// sent. The weak pointer drops it if the window goes first. `name` travels as a bare pointer and
// has to outlive the task, so pass a constant and not a temporary string.
void JsWindow::PostEmit(const char* name) {
  auto runner = engine::SingleThreadTaskRunner::GetCurrentDefault();
  if (!runner)
    return;
  runner->PostTask(FROM_HERE,
                   engine::BindOnce(
                       [](engine::WeakPtr<JsWindow> window, const char* name) {
                         if (window)
                           window->EmitEvent(name);
                       },
                       GetWeakPtr(), name));
}

void JsWindow::OnWindowClose(bool* prevent) {
  // `prevent` is written only when a listener prevented the event, so a true that is already there
  // is not undone. It belongs to the caller and can still be written when the listener has
  // destroyed this object.
  if (EmitEvent(ev::kClose))
    *prevent = true;
}

void JsWindow::OnWindowClosed() {
  // TearDown() can itself be what closes the native window; the object is then already on its way
  // out.
  if (tearing_down_)
    return;
  // The window leaves the register and its wrapper is detached before
  // "closed" is emitted: listeners (and what they await) find it destroyed.
  v8::Isolate* isolate = isolate_;
  v8::HandleScope scope(isolate);
  v8::Local<v8::Object> wrapper;
  // The wrapper goes into a local handle now, because the event below needs it after this object
  // is deleted.
  const bool has_wrapper = GetExistingWrapper(isolate).ToLocal(&wrapper);
  TearDown();
  DeleteSelf();
  v8::Local<v8::Context> context;
  if (!has_wrapper || !wrapper->GetCreationContext().ToLocal(&context))
    return;
  v8::Context::Scope context_scope(context);
  // Emitted directly and not through EmitEvent(), which is a member of an object that no longer
  // exists and would refuse during a teardown anyway. The result is dropped, as a window that has
  // closed cannot be kept open.
  EmitPreventableEvent(isolate, wrapper, ev::kClosed);
}

void JsWindow::OnWindowEndSessionQuery(const std::vector<std::string>& reasons,
                                       bool* prevent) {
  // The lambda may capture `reasons` by reference because EmitEvent() calls it before returning;
  // with PostEmit()'s later delivery the reference would dangle.
  if (EmitEvent(ev::kQuerySessionEnd,
                [&reasons](v8::Isolate* isolate, v8::Local<v8::Object> wrapper,
                           std::string_view name) {
                  return EmitPreventableEvent(isolate, wrapper, name, reasons);
                })) {
    *prevent = true;
  }
}

void JsWindow::OnWindowEndSession(const std::vector<std::string>& reasons) {
  // The result is ignored: this report has no `prevent`, so preventing the event changes nothing.
  EmitEvent(ev::kSessionEnd,
            [&reasons](v8::Isolate* isolate, v8::Local<v8::Object> wrapper,
                       std::string_view name) {
              return EmitPreventableEvent(isolate, wrapper, name, reasons);
            });
}

void JsWindow::OnWindowBlur() {
  PostEmit(ev::kBlur);
}
void JsWindow::OnWindowFocus() {
  PostEmit(ev::kFocus);
}
void JsWindow::OnWindowShow() {
  EmitEvent(ev::kShow);
}
void JsWindow::OnWindowHide() {
  EmitEvent(ev::kHide);
}
void JsWindow::OnWindowMaximize() {
  EmitEvent(ev::kMaximize);
}
void JsWindow::OnWindowUnmaximize() {
  EmitEvent(ev::kUnmaximize);
}
void JsWindow::OnWindowMinimize() {
  EmitEvent(ev::kMinimize);
}
void JsWindow::OnWindowRestore() {
  EmitEvent(ev::kRestore);
}

void JsWindow::OnWindowWillResize(const engine::Rect& new_bounds,
                                  ResizeEdge edge,
                                  bool* prevent) {
  // Listeners get the proposed bounds and then an object such as {edge: "right"}. The resize has
  // not been applied by this method; it just reports through `prevent` whether script refused it.
  const std::string edge_name = ResizeEdgeName(edge);
  if (EmitEvent(ev::kWillResize, [&](v8::Isolate* isolate,
                                     v8::Local<v8::Object> wrapper,
                                     std::string_view name) {
        v8::Local<v8::Object> details = v8::Object::New(isolate);
        details
            ->CreateDataProperty(
                isolate->GetCurrentContext(),
                engine::InternalizedStringToScript(isolate, "edge"),
                engine::StringToScript(isolate, edge_name).ToLocalChecked())
            .Check();
        return EmitPreventableEvent(isolate, wrapper, name,
                                    RectToScript(isolate, new_bounds),
                                    details.As<v8::Value>());
      })) {
    *prevent = true;
  }
}

void JsWindow::OnWindowResize() {
  EmitEvent(ev::kResize);
}
void JsWindow::OnWindowResized() {
  EmitEvent(ev::kResized);
}

void JsWindow::OnWindowWillMove(const engine::Rect& new_bounds, bool* prevent) {
  // Listeners get the proposed bounds alone, since a move has no edge to name.
  if (EmitEvent(ev::kWillMove, [&](v8::Isolate* isolate,
                                   v8::Local<v8::Object> wrapper,
                                   std::string_view name) {
        return EmitPreventableEvent(isolate, wrapper, name,
                                    RectToScript(isolate, new_bounds));
      })) {
    *prevent = true;
  }
}

void JsWindow::OnWindowMove() {
  EmitEvent(ev::kMove);
}
void JsWindow::OnWindowMoved() {
  EmitEvent(ev::kMoved);
}
void JsWindow::OnWindowEnterFullScreen() {
  EmitEvent(ev::kEnterFullScreen);
}
void JsWindow::OnWindowLeaveFullScreen() {
  EmitEvent(ev::kLeaveFullScreen);
}
void JsWindow::OnWindowEnterContentFullScreen() {
  EmitEvent(ev::kEnterContentFullScreen);
}
void JsWindow::OnWindowLeaveContentFullScreen() {
  EmitEvent(ev::kLeaveContentFullScreen);
}

void JsWindow::OnWindowAlwaysOnTopChanged() {
  // Read before the emission and captured by value, so the lambda does not depend on window_.
  // Listeners get a boolean: going from one non-zero level to another is reported as true again.
  const bool on_top = window_ && window_->GetAlwaysOnTopLevel() != 0;
  EmitEvent(ev::kAlwaysOnTopChanged,
            [on_top](v8::Isolate* isolate, v8::Local<v8::Object> wrapper,
                     std::string_view name) {
              return EmitPreventableEvent(isolate, wrapper, name, on_top);
            });
}

void JsWindow::OnSystemContextMenu(int x, int y, bool* prevent) {
  if (EmitEvent(ev::kSystemContextMenu, [x, y](v8::Isolate* isolate,
                                               v8::Local<v8::Object> wrapper,
                                               std::string_view name) {
        v8::Local<v8::Context> context = isolate->GetCurrentContext();
        // The coordinates are passed on as they came from the native window; nothing is scaled or
        // shifted here.
        v8::Local<v8::Object> point = v8::Object::New(isolate);
        point
            ->CreateDataProperty(
                context, engine::InternalizedStringToScript(isolate, "x"),
                v8::Integer::New(isolate, x))
            .Check();
        point
            ->CreateDataProperty(
                context, engine::InternalizedStringToScript(isolate, "y"),
                v8::Integer::New(isolate, y))
            .Check();
        return EmitPreventableEvent(isolate, wrapper, name,
                                    point.As<v8::Value>());
      })) {
    *prevent = true;
  }
}

void JsWindow::OnExecuteAppCommand(const std::string& command_name) {
  EmitEvent(ev::kAppCommand,
            [&command_name](v8::Isolate* isolate, v8::Local<v8::Object> wrapper,
                            std::string_view name) {
              return EmitPreventableEvent(isolate, wrapper, name, command_name);
            });
}

// ---------------------------------------------------------------------------
// The desktop's window features: taskbar, title-bar overlay, icon and
// window-message hooks.

namespace {

constexpr char kMessageArgument[] =
    "The first argument (message) must be an integer from 0 to 4294967295";

// The first argument as a 32-bit message id; false after throwing.
bool ReadMessageId(ScriptArguments* arguments, uint32_t* out) {
  v8::Local<v8::Value> value = arguments->PeekNext();
  if (value.IsEmpty() || !value->IsNumber()) {
    arguments->ThrowTypeErrorWithMessage(kMessageArgument);
    return false;
  }
  const double number = value.As<v8::Number>()->Value();
  // The range test is negated so that NaN, for which both comparisons are false, is refused as
  // well, and floor() turns away fractions such as 15.5. After these tests the cast to 32 bits is
  // exact.
  if (!(number >= 0 && number <= 4294967295.0) ||
      number != std::floor(number)) {
    arguments->ThrowTypeErrorWithMessage(kMessageArgument);
    return false;
  }
  // The argument is skipped only once it has proved valid. AddMessageHook() relies on this to find
  // the callback with its own PeekNext().
  arguments->Skip();
  *out = static_cast<uint32_t>(number);
  return true;
}

v8::MaybeLocal<v8::Value> Property(v8::Isolate* isolate,
                                   v8::Local<v8::Object> object,
                                   const char* key) {
  return object->Get(isolate->GetCurrentContext(),
                     engine::InternalizedStringToScript(isolate, key));
}

// A string property; absent or of another type gives nullopt.
std::optional<std::string> StringProperty(v8::Isolate* isolate,
                                          v8::Local<v8::Object> object,
                                          const char* key) {
  v8::Local<v8::Value> value;
  // An empty string is still a string and is returned as such, so a caller can tell it from a
  // missing property; SetTaskbarIdentity() folds the two together with value_or("").
  if (!Property(isolate, object, key).ToLocal(&value) || !value->IsString())
    return std::nullopt;
  v8::String::Utf8Value text(isolate, value);
  return std::string(*text ? *text : "", text.length());
}

// Runs a script function with no arguments, the function itself as
// receiver, inside its own context (the click of a thumbnail button).
void RunScriptClosure(v8::Isolate* isolate,
                      const SharedScriptFunction& function) {
  // The click does not come from a script call, so there may be no handle scope around this one to
  // hold the function's handle.
  v8::HandleScope scope(isolate);
  CallScriptFunctionInItsContext(isolate, function.NewHandle(isolate),
                                 v8::Local<v8::Object>(), {});
}

// One thumbnail button from its dictionary; false when it is not an object
// or its icon does not convert (a missing icon included).
bool ReadThumbnailButton(v8::Isolate* isolate,
                         v8::Local<v8::Value> value,
                         ThumbnailToolbarButton* out) {
  if (!value->IsObject())
    return false;
  v8::Local<v8::Object> object = value.As<v8::Object>();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Value> click;
  if (Property(isolate, object, "click").ToLocal(&click) &&
      click->IsFunction()) {
    // The function goes into a shared holder because the click comes after this call has returned,
    // when a local handle is no longer valid. ReleaseDesktopFeatures() has these callbacks
    // forgotten before the window goes.
    out->click = engine::BindRepeating(
        &RunScriptClosure, isolate,
        SharedScriptFunction::Create(isolate, click.As<v8::Function>()));
  }
  if (std::optional<std::string> tooltip =
          StringProperty(isolate, object, "tooltip")) {
    out->tooltip = *tooltip;
  }
  v8::Local<v8::Value> flags;
  if (Property(isolate, object, "flags").ToLocal(&flags) && flags->IsArray()) {
    v8::Local<v8::Array> list = flags.As<v8::Array>();
    std::vector<std::string> words;
    // The flags count as a whole: ["disabled", 3] drops both entries, and the button keeps the
    // flags it was constructed with. A bad list does not fail the button.
    bool all_strings = true;
    for (uint32_t i = 0; i < list->Length() && all_strings; ++i) {
      v8::Local<v8::Value> word;
      if (!list->Get(context, i).ToLocal(&word) || !word->IsString()) {
        all_strings = false;
        break;
      }
      v8::String::Utf8Value text(isolate, word);
      words.emplace_back(*text ? *text : "", text.length());
    }
    if (all_strings)
      out->flags = std::move(words);
  }
  v8::Local<v8::Value> icon;
  // Read last, and it alone decides the result; on false the other fields may already be filled,
  // so the caller has to discard the button. Null is refused here because ScriptValueToImage()
  // also serves the overlay icon, where null is allowed.
  return Property(isolate, object, "icon").ToLocal(&icon) &&
         !icon->IsNullOrUndefined() &&
         ScriptValueToImage(isolate, icon, &out->icon);
}

TaskbarProgressMode ProgressModeFromText(const std::string& text) {
  if (text == "none")
    return TaskbarProgressMode::kNone;
  if (text == "error")
    return TaskbarProgressMode::kError;
  if (text == "paused")
    return TaskbarProgressMode::kPaused;
  if (text == "indeterminate")
    return TaskbarProgressMode::kIndeterminate;
  // Reached by "normal" and by unknown words alike, so a misspelt mode shows normal progress and
  // does not throw.
  return TaskbarProgressMode::kNormal;
}

// Calls `method` of the live window of the call's receiver.
template <typename Method>
v8::Local<v8::FunctionTemplate> DesktopMember(v8::Isolate* isolate,
                                              Method method) {
  // Unlike the bodies in kMembers, these methods read their own arguments, so `method` gets the
  // window and the unread ScriptArguments once the receiver has been checked.
  return CreateMemberFunctionTemplate(
      isolate,
      [method](ScriptArguments* arguments) -> v8::Local<v8::Value> {
        JsWindow* self = Receiver(arguments);
        if (!self)
          return v8::Undefined(arguments->isolate());
        // The choice is made at compile time: a void call cannot be returned as a handle, so such
        // a method is called for its effect and script gets undefined.
        if constexpr (std::is_void_v<decltype(method(self, arguments))>) {
          method(self, arguments);
          return v8::Undefined(arguments->isolate());
        } else {
          return method(self, arguments);
        }
      },
      JsWindow::GetTypeName());
}

}  // namespace

// static
void JsWindow::AddDesktopMembers(v8::Isolate* isolate,
                                 engine::BindingTemplateBuilder& builder) {
  // clang-format off
  builder
      .SetValue("setThumbnailToolbarButtons", DesktopMember(isolate,
          [](JsWindow* w, ScriptArguments* a) {
            return w->SetThumbnailToolbarButtons(a);
          }))
      .SetValue("setTaskbarProgress", DesktopMember(isolate,
          [](JsWindow* w, ScriptArguments* a) { w->SetTaskbarProgress(a); }))
      .SetValue("setTaskbarOverlayIcon", DesktopMember(isolate,
          [](JsWindow* w, ScriptArguments* a) {
            w->SetTaskbarOverlayIcon(a);
          }))
      .SetValue("setTaskbarThumbnailClip", DesktopMember(isolate,
          [](JsWindow* w, ScriptArguments* a) {
            return w->SetTaskbarThumbnailClip(a);
          }))
      .SetValue("setTaskbarThumbnailTooltip", DesktopMember(isolate,
          [](JsWindow* w, ScriptArguments* a) {
            return w->SetTaskbarThumbnailTooltip(a);
          }))
      .SetValue("setTaskbarIdentity", DesktopMember(isolate,
          [](JsWindow* w, ScriptArguments* a) { w->SetTaskbarIdentity(a); }))
      .SetValue("setTitleBarOverlay", DesktopMember(isolate,
          [](JsWindow* w, ScriptArguments* a) { w->SetTitleBarOverlay(a); }))
      .SetValue("setIcon", DesktopMember(isolate,
          [](JsWindow* w, ScriptArguments* a) { w->SetIcon(a); }))
      .SetValue("addMessageHook", DesktopMember(isolate,
          [](JsWindow* w, ScriptArguments* a) {
            return w->AddMessageHook(a);
          }))
      .SetValue("hasMessageHook", DesktopMember(isolate,
          [](JsWindow* w, ScriptArguments* a) {
            return w->HasMessageHook(a);
          }))
      .SetValue("removeMessageHook", DesktopMember(isolate,
          [](JsWindow* w, ScriptArguments* a) { w->RemoveMessageHook(a); }))
      .SetValue("clearMessageHooks", DesktopMember(isolate,
          [](JsWindow* w, ScriptArguments*) { w->ClearMessageHooks(); }));
  // clang-format on
}

v8::Local<v8::Value> JsWindow::SetThumbnailToolbarButtons(
    ScriptArguments* arguments) {
  v8::Isolate* isolate = arguments->isolate();
  v8::Local<v8::Value> value = arguments->PeekNext();
  std::vector<ThumbnailToolbarButton> buttons;
  // Reading the buttons runs script (getters), which may destroy the window
  // and this object with it.
  engine::WeakPtr<JsWindow> self = GetWeakPtr();
  // No argument and a value that is not an array fail in the same way. An empty array converts,
  // and an empty list of buttons is applied.
  bool converted = !value.IsEmpty() && value->IsArray();
  if (converted) {
    v8::Local<v8::Array> list = value.As<v8::Array>();
    v8::Local<v8::Context> context = isolate->GetCurrentContext();
    // The whole list is read before the taskbar is touched, so one bad button leaves the present
    // toolbar as it was. The button that failed is pushed too, but the list is then dropped.
    for (uint32_t i = 0; i < list->Length() && converted; ++i) {
      v8::Local<v8::Value> element;
      ThumbnailToolbarButton button;
      converted = list->Get(context, i).ToLocal(&element) &&
                  ReadThumbnailButton(isolate, element, &button);
      buttons.push_back(std::move(button));
    }
  }
  if (!converted) {
    ThrowArgumentType(arguments, 0, "buttons",
                      "an array of objects with an icon each");
    return v8::False(isolate);
  }
  // `self` has to be tested first: when it is null this object has been deleted, and even reading
  // window_ would be an access to freed memory.
  if (!self || !window_) {
    arguments->ThrowTypeErrorWithMessage(kObjectDestroyedError);
    return v8::False(isolate);
  }
  return v8::Boolean::New(isolate, window_->taskbar().ApplyThumbnailToolbar(
                                       window_->GetPlatformHandle(), buttons));
}

void JsWindow::SetTaskbarProgress(ScriptArguments* arguments) {
  v8::Isolate* isolate = arguments->isolate();
  std::vector<v8::Local<v8::Value>> values = arguments->GetRemaining();
  if (values.empty() || !values[0]->IsNumber()) {
    ThrowArgumentType(arguments, 0, "progress", "a number");
    return;
  }
  TaskbarProgressMode mode = TaskbarProgressMode::kNormal;
  // The mode's getter may destroy the window and this object.
  engine::WeakPtr<JsWindow> self = GetWeakPtr();
  // Script passing (0.5, {mode: "paused"}) gets half progress in the paused mode. A second
  // argument that is not an object, or a mode that is not a string, is ignored and leaves the mode
  // normal.
  if (values.size() > 1 && values[1]->IsObject()) {
    if (std::optional<std::string> text =
            StringProperty(isolate, values[1].As<v8::Object>(), "mode")) {
      mode = ProgressModeFromText(*text);
    }
  }
  // A window that the getter destroyed is passed over without an error. The number goes on as it
  // was given, with no clamping here.
  if (self && window_) {
    window_->taskbar().SetTaskbarProgress(window_->GetPlatformHandle(),
                                          values[0].As<v8::Number>()->Value(),
                                          mode);
  }
}

void JsWindow::SetTaskbarOverlayIcon(ScriptArguments* arguments) {
  v8::Isolate* isolate = arguments->isolate();
  std::vector<v8::Local<v8::Value>> values = arguments->GetRemaining();
  engine::EngineImage image;
  if (values.empty() || !ScriptValueToImage(isolate, values[0], &image)) {
    ThrowArgumentType(arguments, 0, "overlay",
                      "a NativeImage, a path to an image or null");
    return;
  }
  std::string description;
  // An absent or undefined description becomes the empty string. Null is neither, so it fails the
  // string test and throws.
  if (values.size() > 1 && !values[1]->IsUndefined()) {
    if (!values[1]->IsString()) {
      ThrowArgumentType(arguments, 1, "description", "a string");
      return;
    }
    v8::String::Utf8Value text(isolate, values[1]);
    description.assign(*text ? *text : "", text.length());
  }
  if (window_) {
    window_->taskbar().SetTaskbarOverlayIcon(window_->GetPlatformHandle(),
                                             image, description);
  }
}

v8::Local<v8::Value> JsWindow::SetTaskbarThumbnailClip(
    ScriptArguments* arguments) {
  Args args(arguments, GetWeakPtr());
  engine::Rect clip;
  // Rect() checks the window after its getters, so a true result means that window_ is still held
  // and needs no further test.
  if (!args.Rect(0, "region", &clip))
    return v8::Undefined(arguments->isolate());
  // The preview's clip is in the client area's pixels.
  const float scale = engine::dip::ScaleForWindow(engine::OsWindowTable::Get(),
                                                  window_->GetPlatformHandle());
  // The four values are scaled one by one: at a scale of 1.5, a region at x 10 with a width of 200
  // becomes x 15 and width 300.
  const engine::Rect pixels(engine::dip::DipToPixels(scale, clip.x()),
                            engine::dip::DipToPixels(scale, clip.y()),
                            engine::dip::DipToPixels(scale, clip.width()),
                            engine::dip::DipToPixels(scale, clip.height()));
  return v8::Boolean::New(arguments->isolate(),
                          window_->taskbar().SetThumbnailClip(
                              window_->GetPlatformHandle(), pixels));
}

v8::Local<v8::Value> JsWindow::SetTaskbarThumbnailTooltip(
    ScriptArguments* arguments) {
  Args args(arguments, GetWeakPtr());
  std::string tooltip;
  // Reading a string runs no script, so the window that Receiver() found is still there
  // afterwards.
  if (!args.String(0, "tooltip", &tooltip))
    return v8::Undefined(arguments->isolate());
  return v8::Boolean::New(arguments->isolate(),
                          window_->taskbar().SetThumbnailTooltip(
                              window_->GetPlatformHandle(), tooltip));
}

void JsWindow::SetTaskbarIdentity(ScriptArguments* arguments) {
  v8::Isolate* isolate = arguments->isolate();
  v8::Local<v8::Value> value = arguments->PeekNext();
  if (value.IsEmpty() || !value->IsObject() || value->IsArray() ||
      value->IsFunction()) {
    ThrowArgumentType(arguments, 0, "identity", "an object");
    return;
  }
  v8::Local<v8::Object> options = value.As<v8::Object>();
  // The getters may destroy the window and this object.
  engine::WeakPtr<JsWindow> self = GetWeakPtr();
  // Missing and non-string values become the empty string and are handed on like the rest: {appId:
  // "a"} also passes an empty icon path, index 0, an empty command and an empty name. Each call
  // gives the full set, not a change to the last one.
  const std::string app_id =
      StringProperty(isolate, options, "appId").value_or("");
  const std::string icon_path =
      StringProperty(isolate, options, "appIconPath").value_or("");
  int icon_index = 0;
  v8::Local<v8::Value> index;
  // Whole numbers in the int32 range are taken; 1.5 or "2" leaves the index at 0.
  if (Property(isolate, options, "appIconIndex").ToLocal(&index) &&
      index->IsInt32()) {
    icon_index = index.As<v8::Int32>()->Value();
  }
  const std::string command =
      StringProperty(isolate, options, "relaunchCommand").value_or("");
  const std::string display_name =
      StringProperty(isolate, options, "relaunchDisplayName").value_or("");
  // The five values are complete before the native call, so no script runs between the check and
  // its use. A window destroyed by a getter is passed over silently.
  if (self && window_) {
    window_->taskbar().SetAppDetails(window_->GetPlatformHandle(), app_id,
                                     icon_path, icon_index, command,
                                     display_name);
  }
}

void JsWindow::SetTitleBarOverlay(ScriptArguments* arguments) {
  v8::Isolate* isolate = arguments->isolate();
  // Tested before the arguments are read: without a custom title bar and its overlay these options
  // have nothing to act on, whatever they hold.
  if (window_->title_bar_style() != TitleBarStyle::kCustom ||
      !window_->titlebar_overlay_enabled()) {
    arguments->ThrowErrorWithMessage(kWindowTitleBarOverlayError);
    return;
  }
  v8::Local<v8::Value> value = arguments->PeekNext();
  if (value.IsEmpty() || !value->IsObject()) {
    ThrowArgumentType(arguments, 0, "options", "an object");
    return;
  }
  v8::Local<v8::Object> options = value.As<v8::Object>();
  // The getters may destroy the window and this object.
  engine::WeakPtr<JsWindow> self = GetWeakPtr();
  std::optional<std::string> color = StringProperty(isolate, options, "color");
  std::optional<std::string> symbol_color =
      StringProperty(isolate, options, "symbolColor");
  // Optional because 0 is a valid height and has to differ from an absent one. A height of -5
  // becomes 0, while 30.5 is not an int32 and is ignored.
  std::optional<int> height;
  v8::Local<v8::Value> height_value;
  if (Property(isolate, options, "height").ToLocal(&height_value) &&
      height_value->IsInt32()) {
    height = std::max(0, height_value.As<v8::Int32>()->Value());
  }
  // The last getter has run by now, so this one check holds for the setters below. Here a
  // destroyed window throws, unlike in SetTaskbarProgress().
  if (!self || !window_) {
    arguments->ThrowTypeErrorWithMessage(kObjectDestroyedError);
    return;
  }
  engine::ArgbColor argb = 0;
  if (color) {
    if (!engine::ParseCssColor(*color, &argb)) {
      arguments->ThrowErrorWithMessage(kWindowOverlayColorError);
      return;
    }
    window_->set_overlay_color(argb);
  }
  if (symbol_color) {
    if (!engine::ParseCssColor(*symbol_color, &argb)) {
      arguments->ThrowErrorWithMessage(kWindowOverlaySymbolColorError);
      return;
    }
    window_->set_overlay_symbol_color(argb);
  }
  if (height)
    window_->set_titlebar_overlay_height(*height);
  // Laid out again only when one of the three options was given, so an empty object changes
  // nothing. The caption view may be missing and is tested separately.
  if ((color || symbol_color || height) && window_->caption_frame_view())
    window_->caption_frame_view()->Layout();
}

void JsWindow::SetIcon(ScriptArguments* arguments) {
  v8::Local<v8::Value> value = arguments->PeekNext();
  // An absent icon is turned into undefined, so the shared code can query a real value and not an
  // empty handle.
  if (value.IsEmpty())
    value = v8::Undefined(arguments->isolate());
  SetIconFromScriptValue(arguments->isolate(), value, ImageErrorMode::kThrow);
}

// Shared by Create(), where a bad icon is logged and the window goes on without it, and by
// SetIcon(), where it throws. The window's icon is replaced only after an image has been found, so
// on false it keeps the one it had.
bool JsWindow::SetIconFromScriptValue(v8::Isolate* isolate,
                                      v8::Local<v8::Value> value,
                                      ImageErrorMode mode) {
  v8::Local<v8::Object> holder;
  NativeImageObject* image = nullptr;
  std::string failure;
  bool type_error = false;
  if (value->IsString()) {
    v8::String::Utf8Value text(isolate, value);
    const std::string path(*text ? *text : "", text.length());
    NativeImageObject::Handle handle =
        NativeImageObject::CreateFromPath(isolate, engine::NativePath(path));
    // An empty handle and an image object with an empty picture both count as a failed load.
    if (handle.IsEmpty() || handle.object->image().IsEmpty()) {
      failure = "Could not load an image from " + path;
    } else {
      holder = handle.wrapper;
      image = handle.object;
    }
  } else if ((image = NativeImageObject::FromScriptValue(isolate, value))) {
    holder = value.As<v8::Object>();
  } else {
    failure = mode == ImageErrorMode::kWarn
                  ? "The icon option must be a NativeImage or a path to an "
                    "image"
                  : "The first argument (icon) must be a NativeImage or a "
                    "path to an image";
    type_error = true;
  }
  if (!image) {
    if (mode == ImageErrorMode::kWarn) {
      LOG(WARNING) << failure;
    } else if (type_error) {
      // A value of the wrong kind is a TypeError; a path that gives no image is a plain Error,
      // because its type was right.
      isolate->ThrowException(v8::Exception::TypeError(
          engine::StringToScript(isolate, failure).ToLocalChecked()));
    } else {
      isolate->ThrowException(v8::Exception::Error(
          engine::StringToScript(isolate, failure).ToLocalChecked()));
    }
    return false;
  }
  engine::OsWindowTable* table = engine::OsWindowTable::Get();
  // The sizes come from the system's own metrics, so the pictures match what the desktop asks for;
  // 32 and 16 stand in when there is no window table.
  const int large_size = table ? table->GetSystemMetric(engine::SM_CXICON) : 32;
  const int small_size =
      table ? table->GetSystemMetric(engine::SM_CXSMICON) : 16;
  // The pictures belong to the image object: the window keeps it while it
  // shows them, and lets the previous one go only once they are replaced.
  window_->SetIcon(image->GetIconForSize(small_size),
                   image->GetIconForSize(large_size));
  // `holder` is the wrapper of the image used above, whether script passed it or it was made from
  // a path. In the second case this handle is what keeps the new image from being collected.
  icon_.Reset(isolate, holder);
  return true;
}

v8::Local<v8::Value> JsWindow::AddMessageHook(ScriptArguments* arguments) {
  v8::Isolate* isolate = arguments->isolate();
  uint32_t message = 0;
  if (!ReadMessageId(arguments, &message))
    return v8::Undefined(isolate);
  v8::Local<v8::Value> callback = arguments->PeekNext();
  if (callback.IsEmpty() || !callback->IsFunction()) {
    ThrowArgumentType(arguments, 1, "callback", "a function");
    return v8::Undefined(isolate);
  }
  // There is one hook per message: adding a second for the same id replaces the first. The
  // function is put into a shared holder because the local handle ends with this call.
  message_hooks_[message] =
      SharedScriptFunction::Create(isolate, callback.As<v8::Function>());
  return v8::True(isolate);
}

v8::Local<v8::Value> JsWindow::HasMessageHook(ScriptArguments* arguments) {
  uint32_t message = 0;
  if (!ReadMessageId(arguments, &message))
    return v8::Undefined(arguments->isolate());
  return v8::Boolean::New(arguments->isolate(),
                          message_hooks_.count(message) != 0);
}

void JsWindow::RemoveMessageHook(ScriptArguments* arguments) {
  uint32_t message = 0;
  // An id without a hook is no error; erasing it does nothing.
  if (ReadMessageId(arguments, &message))
    message_hooks_.erase(message);
}

void JsWindow::ClearMessageHooks() {
  // May be called from inside a running hook, since OnWindowMessage() calls its own copy of the
  // function and not the entry that is erased here.
  message_hooks_.clear();
}

void JsWindow::ReleaseDesktopFeatures() {
  // The script functions go first, so that neither a window message nor a toolbar button calls
  // into script for a window that is being torn down.
  message_hooks_.clear();
  if (window_)
    window_->taskbar().ForgetClickCallbacks();
  // The OS window goes with the native window; until then it must not point
  // at pictures that are gone.
  if (window_ && !icon_.IsEmpty())
    window_->SetIcon(nullptr, nullptr);
  icon_.Reset();
}

void JsWindow::OnWindowMessage(uint32_t message,
                               uint64_t wparam,
                               int64_t lparam) {
  if (tearing_down_)
    return;
  // Looked up before any V8 work, so a message without a hook costs no more than a search in the
  // map.
  auto it = message_hooks_.find(message);
  if (it == message_hooks_.end())
    return;
  // A copy: the hook may replace itself or destroy the window.
  const SharedScriptFunction hook = it->second.Copy();
  v8::Isolate* isolate = isolate_;
  v8::HandleScope scope(isolate);
  v8::Local<v8::Function> function = hook.NewHandle(isolate);
  v8::Local<v8::Context> context;
  // Node's calls need the environment of the function's context. When that has gone, or the
  // function has, the message is dropped.
  if (function.IsEmpty() || !function->GetCreationContext().ToLocal(&context) ||
      !node::GetCurrentEnvironment(context)) {
    return;
  }
  v8::Context::Scope context_scope(context);
  // Script gets each parameter as 8 bytes in memory order, because a JavaScript number cannot hold
  // every 64-bit value exactly. On a little-endian machine a wparam of 258 gives the bytes 02 01
  // 00 00 00 00 00 00.
  auto buffer = [isolate](const void* bytes) -> v8::Local<v8::Value> {
    v8::Local<v8::Object> made;
    if (!node::Buffer::Copy(isolate, static_cast<const char*>(bytes), 8)
             .ToLocal(&made)) {
      return v8::Null(isolate);
    }
    return made;
  };
  v8::Local<v8::Value> parameters[] = {buffer(&wparam), buffer(&lparam)};
  // The global object is the hook's receiver. The hook may destroy the window, so nothing of this
  // object is used after the call.
  CallScriptFunctionWithArgs(isolate, context->Global(), function,
                             {parameters, 2});
}
// ---------------------------------------------------------------------------

// ---------------------------------------------------------------------------
// The class and the module.

// static
v8::Local<v8::FunctionTemplate> JsWindow::GetClassTemplate(
    v8::Isolate* isolate) {
  return GetEventEmitterClassTemplate(isolate, &kBindingTypeInfo);
}

engine::BindingTemplateBuilder JsWindow::GetObjectTemplateBuilder(
    v8::Isolate* isolate) {
  return CreateObjectTemplateBuilder(isolate);
}

// static
engine::BindingTemplateBuilder JsWindow::CreateObjectTemplateBuilder(
    v8::Isolate* isolate) {
  const char* type_name = GetTypeName();
  // Binds the isolate and the type name once, so the members below differ in their callbacks
  // alone.
  auto function = [isolate, type_name](auto callback) {
    return CreateMemberFunctionTemplate(isolate, std::move(callback),
                                        type_name);
  };
  engine::BindingTemplateBuilder builder =
      CreateEventEmitterObjectTemplateBuilder(isolate, &kBindingTypeInfo);
  for (const Member& member : kMembers) {
    // The body is a function pointer, copied into the lambda by value, so the callback does not
    // refer to the loop's variable.
    MemberBody body = member.body;
    builder.SetValue(
        member.name,
        function([body](ScriptArguments* arguments) -> v8::Local<v8::Value> {
          JsWindow* self = Receiver(arguments);
          if (!self)
            return v8::Undefined(arguments->isolate());
          // The native window is fetched before the body's readers run script, so a body may use
          // that pointer only after those readers have succeeded.
          Args args(arguments, self->GetWeakPtr());
          return body(self, self->window(), args);
        }));
  }
  builder
      .SetValue("destroy", function([](ScriptArguments* arguments) {
                  // Destroying a destroyed window does nothing.
                  JsWindow* self = nullptr;
                  // Receiver() is not used first because it throws for a destroyed window, while
                  // destroying one twice has to be silent.
                  if (engine::IsBindingWrapperOfType(arguments->GetThis(),
                                                     &kBindingTypeInfo) &&
                      engine::UnwrapBindingObject(
                          arguments->isolate(), arguments->GetThis(), &self) &&
                      self) {
                    // The object is deleted by this call, hence the return right after it.
                    self->Destroy();
                    return;
                  }
                  if (!engine::IsBindingWrapperOfType(arguments->GetThis(),
                                                      &kBindingTypeInfo)) {
                    // Called for its throw alone: the receiver is not a Window, so this raises the
                    // wrong-receiver error.
                    Receiver(arguments);
                  }
                }))
      .SetValue(
          "isDestroyed", function([](ScriptArguments* arguments) {
            v8::Local<v8::Value> receiver = arguments->GetThis();
            if (!engine::IsBindingWrapperOfType(receiver, &kBindingTypeInfo)) {
              // Again only for the throw; the false after it does not reach script.
              Receiver(arguments);
              return false;
            }
            // The receiver is known to be a Window wrapper here, so null can only mean that its
            // window is gone.
            return WindowOfValue(arguments->isolate(), receiver) == nullptr;
          }))
      .SetValue(
          "getParentWindow",
          function([](ScriptArguments* arguments) -> v8::Local<v8::Value> {
            JsWindow* self = Receiver(arguments);
            if (!self)
              return v8::Undefined(arguments->isolate());
            return self->GetParentWindow(arguments->isolate());
          }))
      .SetValue("setParentWindow", function([](ScriptArguments* arguments) {
                  if (JsWindow* self = Receiver(arguments))
                    self->SetParentWindow(arguments);
                }))
      .SetValue(
          "getChildWindows",
          function([](ScriptArguments* arguments) -> v8::Local<v8::Value> {
            JsWindow* self = Receiver(arguments);
            if (!self)
              return v8::Undefined(arguments->isolate());
            return self->GetChildWindows(arguments->isolate());
          }))
      .SetProperty("id", &JsWindow::id);

  // --- Content view members ---------------------------------------------
  auto get_content_view =
      function([](ScriptArguments* arguments) -> v8::Local<v8::Value> {
        JsWindow* self = Receiver(arguments);
        if (!self)
          return v8::Undefined(arguments->isolate());
        return self->GetContentView(arguments->isolate());
      });
  auto set_content_view = function([](ScriptArguments* arguments) {
    if (JsWindow* self = Receiver(arguments))
      self->SetContentView(arguments);
  });
  builder.SetValue("getContentView", get_content_view)
      .SetValue("setContentView", set_content_view);
  // The property uses the same two functions as the methods, so assigning to `contentView` goes
  // through the same receiver and type checks as setContentView().
  GetClassTemplate(isolate)->InstanceTemplate()->SetAccessorProperty(
      engine::InternalizedStringToScript(isolate, "contentView"),
      get_content_view, set_content_view);
  // --- End of content view members --------------------------------------
  AddDesktopMembers(isolate, builder);
  return builder;
}

void InitializeWindowModule(v8::Local<v8::Object> exports,
                            v8::Local<v8::Value> module,
                            v8::Local<v8::Context> context,
                            void* priv) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::HandleScope scope(isolate);
  // The functions and the class are created inside the context that the exports object was given
  // for.
  v8::Context::Scope context_scope(context);
  // Windows are made through this function, which leads to Create() with its check that the
  // application is ready.
  SetModuleFunction(context, exports, "createWindow",
                    [](v8::Isolate* isolate, ScriptArguments* arguments) {
                      return JsWindow::Create(isolate, arguments);
                    });
  ExportIdLookups<JsWindow>(context, exports, "getAllWindows");
  ExportScriptClass<JsWindow>(isolate, context, exports, "Window");
}

}  // namespace vornelle
