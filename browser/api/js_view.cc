// Script views: construction, the child list kept beside the engine view's
// children, the members script calls, layouts, rounded corners and the
// bounds event, and the module that exports the class.
#include "browser/api/js_view.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <utility>

#include "browser/api/js_image_view.h"
#include "browser/api/js_web_contents_view.h"
#include "browser/api/member_function_template.h"
#include "browser/api/script_class_export.h"
#include "browser/api/script_layout_manager.h"
#include "common/api/color_string.h"
#include "common/api/module_function.h"
#include "common/converters/bounds_converters.h"
#include "common/converters/geometry_converters.h"
#include "common/event_emission.h"
#include "common/event_emitter.h"
#include "common/script_arguments.h"
#include "common/shared_script_function.h"
#include "engine/base/bind.h"
#include "engine/base/check.h"
#include "engine/base/location.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/binding/binding_converter.h"
#include "engine/binding/binding_per_isolate_data.h"
#include "engine/binding/unwrap_binding_object.h"
#include "engine/views/flex_layout.h"
#include "engine/views/view.h"

namespace vornelle {

namespace {

// Every class whose objects are views, the base first.
const engine::BindingTypeInfo* const kViewTypeInfos[] = {
    &JsView::kBindingTypeInfo,
    &JsImageView::kBindingTypeInfo,
    &JsWebContentsView::kBindingTypeInfo,
};

// Option keys of setLayout().
namespace layout_options {
// clang-format off
inline constexpr char kCalculateProposedLayout[] = "calculateProposedLayout";
inline constexpr char kOrientation[] = "orientation";
inline constexpr char kMainAxisAlignment[] = "mainAxisAlignment";
inline constexpr char kCrossAxisAlignment[] = "crossAxisAlignment";
inline constexpr char kInteriorMargin[] = "interiorMargin";
inline constexpr char kMinimumCrossAxisSize[] = "minimumCrossAxisSize";
inline constexpr char kCollapseMargins[] = "collapseMargins";
inline constexpr char kIncludeHostInsetsInLayout[] = "includeHostInsetsInLayout";
inline constexpr char kIgnoreDefaultMainAxisMargins[] = "ignoreDefaultMainAxisMargins";
inline constexpr char kFlexAllocationOrder[] = "flexAllocationOrder";
// clang-format on
}  // namespace layout_options

// One member call: its cursor and its arguments, taken once (the cursor
// hands them out only once). `->` reaches the cursor.
class Call {
 public:
  // Taking the values up front lets a member body read them by index, in any order, and count
  // them. A Call is good only while the script call runs: it borrows the cursor and holds local
  // handles.
  explicit Call(ScriptArguments* arguments)
      : arguments_(arguments), values_(arguments->GetRemaining()) {}

  ScriptArguments* operator->() const { return arguments_; }
  ScriptArguments* arguments() const { return arguments_; }
  size_t size() const { return values_.size(); }
  // The argument at `index`, or undefined.
  v8::Local<v8::Value> At(size_t index) const {
    // An index past the end reads as undefined, as a missing parameter does in script, so bodies
    // need no count check of their own. setVisible() asks size() because it has to tell a missing
    // argument from a false one.
    return index < values_.size()
               ? values_[index]
               : v8::Undefined(arguments_->isolate()).As<v8::Value>();
  }

 private:
  ScriptArguments* arguments_;
  std::vector<v8::Local<v8::Value>> values_;
};

// A finite number saturated to int32.
std::optional<int> ToInt(v8::Local<v8::Value> value) {
  // No coercion: the string "12" is not a number here and gives nullopt.
  if (!value->IsNumber())
    return std::nullopt;
  const double number = value.As<v8::Number>()->Value();
  if (!std::isfinite(number))
    return std::nullopt;
  // The clamp has to come before the cast, since casting a double outside int's range is undefined
  // behaviour. 12.9 gives 12, -3.7 gives -3 and 1e12 gives 2147483647.
  return static_cast<int>(std::clamp(std::trunc(number),
                                     double{std::numeric_limits<int>::min()},
                                     double{std::numeric_limits<int>::max()}));
}

// The live view of a member call's receiver, or null after throwing: the
// wrong-receiver TypeError (naming `type_name`) for anything that is not a
// view wrapper, the destroyed-object TypeError for a view whose object went.
JsView* ViewReceiver(ScriptArguments* arguments, const char* type_name) {
  v8::Local<v8::Value> receiver = arguments->GetThis();
  // The type is tested before unwrapping because FromScriptValue() returns null both for a foreign
  // object and for a view whose object is gone; this test is what keeps the two errors apart.
  if (!JsView::IsViewWrapper(receiver)) {
    arguments->ThrowTypeErrorWithMessage(std::string(kIllegalReceiverPrefix) +
                                         type_name);
    return nullptr;
  }
  JsView* view = JsView::FromScriptValue(arguments->isolate(), receiver);
  if (!view)
    arguments->ThrowTypeErrorWithMessage(kObjectDestroyedError);
  return view;
}

// The view argument at `index`, or null after throwing the TypeError.
JsView* ViewArgument(const Call& call, size_t index) {
  // Null covers two cases here, a value that is no view and a view wrapper whose object is gone;
  // both get the same TypeError, unlike a bad receiver.
  JsView* view = JsView::FromScriptValue(call->isolate(), call.At(index));
  if (!view)
    ThrowArgumentType(call.arguments(), index, "view", "a View");
  return view;
}

// An optional position: a number from 0 up, rounded down; anything else
// counts as absent.
std::optional<size_t> ToPosition(v8::Local<v8::Value> value) {
  if (!value->IsNumber())
    return std::nullopt;
  const double number = value.As<v8::Number>()->Value();
  // NaN needs its own test because it compares false with everything and would otherwise reach the
  // cast. -0.5 counts as absent, so the child is appended rather than put first.
  if (std::isnan(number) || number < 0)
    return std::nullopt;
  // Infinity and other huge values stop here, before a cast that could not represent them.
  // AddChildView() later cuts the position down to the child count, so the exact limit does not
  // show.
  if (number >= static_cast<double>(std::numeric_limits<uint32_t>::max()))
    return std::numeric_limits<uint32_t>::max();
  return static_cast<size_t>(number);
}

// Lower-cased text of a string value; nullopt for anything else.
std::optional<std::string> LowerText(v8::Isolate* isolate,
                                     v8::Local<v8::Value> value) {
  // Accepting an empty handle lets callers pass the result of ReadOption() straight in.
  if (value.IsEmpty() || !value->IsString())
    return std::nullopt;
  v8::String::Utf8Value text(isolate, value);
  // The length is passed explicitly so that text with an embedded NUL is kept whole and cannot
  // match an option name by its first part. A failed conversion gives a null pointer, replaced by
  // "".
  std::string lowered(*text ? *text : "", text.length());
  for (char& c : lowered) {
    // Only ASCII letters are folded, whatever the locale; that is enough for the option names
    // compared later, so "Vertical" matches "vertical".
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  return lowered;
}

// Expects text already lower-cased by LowerText(). Unknown text gives nullopt, which the caller
// takes as "keep the default".
std::optional<engine::FlexAlignment> ToAlignment(const std::string& text) {
  // clang-format off
  static constexpr std::pair<const char*, engine::FlexAlignment> kTexts[] = {
      {"start", engine::FlexAlignment::kStart},
      {"center", engine::FlexAlignment::kCenter},
      {"end", engine::FlexAlignment::kEnd},
      {"stretch", engine::FlexAlignment::kStretch},
      {"baseline", engine::FlexAlignment::kBaseline},
  };
  // clang-format on
  for (const auto& [name, alignment] : kTexts) {
    if (text == name)
      return alignment;
  }
  return std::nullopt;
}

// Reads `key` of `options` (empty when reading threw or it is undefined).
v8::Local<v8::Value> ReadOption(v8::Isolate* isolate,
                                v8::Local<v8::Object> options,
                                const char* key,
                                bool own_only) {
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::String> name = engine::InternalizedStringToScript(isolate, key);
  // With `own_only` a value inherited through the prototype chain is ignored, and so is a key
  // whose lookup failed.
  if (own_only && !options->HasOwnProperty(context, name).FromMaybe(false))
    return v8::Local<v8::Value>();
  v8::Local<v8::Value> value;
  // Get() may run a getter, so any state of the view has to be checked again after this call. Only
  // undefined counts as absent: null is returned as a value, so `collapseMargins: null` sets the
  // flag to false while `undefined` leaves the default.
  if (!options->Get(context, name).ToLocal(&value) || value->IsUndefined())
    return v8::Local<v8::Value>();
  return value;
}

// Configures a flex layout from the options' members, in a fixed order;
// a member that does not convert leaves the layout's default.
void ConfigureFlexLayout(v8::Isolate* isolate,
                         v8::Local<v8::Object> options,
                         engine::FlexLayout* layout) {
  namespace o = layout_options;
  // Script can observe the order of these reads through getters, so moving the blocks changes
  // visible behaviour. Unknown text, such as "diagonal", sets nothing.
  if (auto text = LowerText(
          isolate, ReadOption(isolate, options, o::kOrientation, false))) {
    if (*text == "horizontal")
      layout->SetOrientation(engine::LayoutOrientation::kHorizontal);
    else if (*text == "vertical")
      layout->SetOrientation(engine::LayoutOrientation::kVertical);
  }
  if (auto text = LowerText(
          isolate,
          ReadOption(isolate, options, o::kMainAxisAlignment, false))) {
    if (auto alignment = ToAlignment(*text))
      layout->SetMainAxisAlignment(*alignment);
  }
  if (auto text = LowerText(
          isolate,
          ReadOption(isolate, options, o::kCrossAxisAlignment, false))) {
    if (auto alignment = ToAlignment(*text))
      layout->SetCrossAxisAlignment(*alignment);
  }
  v8::Local<v8::Value> margin =
      ReadOption(isolate, options, o::kInteriorMargin, false);
  engine::Insets insets;
  // The empty test must come first, as there is no value to convert when the option is absent. A
  // margin that fails to convert is skipped without an error.
  if (!margin.IsEmpty() && ScriptValueToInsets(isolate, margin, &insets))
    layout->SetInteriorMargin(insets);
  v8::Local<v8::Value> minimum =
      ReadOption(isolate, options, o::kMinimumCrossAxisSize, false);
  // ToInt() dereferences its handle, so an absent option has to be filtered out before the call.
  if (!minimum.IsEmpty()) {
    if (std::optional<int> size = ToInt(minimum))
      layout->SetMinimumCrossAxisSize(*size);
  }
  // The three flags must be the options object's own properties, unlike the members read above.
  // They convert by script truthiness: 0, "" and null turn a flag off, but the string "false"
  // turns it on.
  v8::Local<v8::Value> flag =
      ReadOption(isolate, options, o::kCollapseMargins, true);
  if (!flag.IsEmpty())
    layout->SetCollapseMargins(flag->BooleanValue(isolate));
  flag = ReadOption(isolate, options, o::kIncludeHostInsetsInLayout, true);
  if (!flag.IsEmpty())
    layout->SetIncludeHostInsetsInLayout(flag->BooleanValue(isolate));
  flag = ReadOption(isolate, options, o::kIgnoreDefaultMainAxisMargins, true);
  if (!flag.IsEmpty())
    layout->SetIgnoreDefaultMainAxisMargins(flag->BooleanValue(isolate));
  if (auto text = LowerText(
          isolate,
          ReadOption(isolate, options, o::kFlexAllocationOrder, false))) {
    if (*text == "normal")
      layout->SetFlexAllocationOrder(engine::FlexAllocationOrder::kNormal);
    else if (*text == "reverse")
      layout->SetFlexAllocationOrder(engine::FlexAllocationOrder::kReverse);
  }
}

// A view member's body: the live receiver and the call's arguments; returns
// the result (undefined for none) and may throw through `arguments`.
using ViewMemberBody = v8::Local<v8::Value> (*)(JsView* self, const Call& call);

v8::Local<v8::Value> Undefined(const Call& call) {
  return v8::Undefined(call->isolate());
}

// The bodies are lambdas without captures, so they convert to plain function pointers and
// AddViewMembers() can copy them into the functions it makes.
struct ViewMember {
  const char* name;
  ViewMemberBody body;
};

// clang-format off
const ViewMember kViewMembers[] = {
    {"addChildView", [](JsView* self, const Call& a) {
       // The child is checked here and the tree rules in AddChildView(). An unusable position is
       // treated as absent, so the child goes to the end.
       if (JsView* child = ViewArgument(a, 0)) {
         self->AddChildView(a.arguments(), child, ToPosition(a.At(1)));
         self->ScheduleLayout();
       }
       return Undefined(a);
     }},
    {"removeChildView", [](JsView* self, const Call& a) {
       if (JsView* child = ViewArgument(a, 0)) {
         // Removing a view that is not a child of this one is no error: the list stays as it is
         // and a layout is still scheduled.
         self->RemoveChildView(child);
         self->ScheduleLayout();
       }
       return Undefined(a);
     }},
    {"setBounds", [](JsView* self, const Call& a) {
       engine::Rect bounds;
       if (!ScriptValueToRect(a->isolate(), a.At(0), &bounds)) {
         ThrowArgumentType(a.arguments(), 0, "bounds",
                           "an object with numbers x, y, width and height");
       } else if (self->view()) {
         self->view()->SetBoundsRect(bounds);
       }
       return Undefined(a);
     }},
    {"getBounds", [](JsView* self, const Call& a) {
       // Without an engine view script gets an empty rectangle instead of an exception.
       return RectToScriptValue(
           a->isolate(), self->view() ? self->view()->bounds() : engine::Rect());
     }},
    {"setBackgroundColor", [](JsView* self, const Call& a) {
       v8::Local<v8::Value> value = a.At(0);
       std::optional<uint32_t> color;
       // A value that is not a string leaves `color` empty, and the empty value is passed on
       // rather than rejected, so setBackgroundColor(null) is a valid call.
       if (value->IsString()) {
         v8::String::Utf8Value text(a->isolate(), value);
         color = ParseColorString(
             std::string_view(*text ? *text : "", text.length()));
       }
       self->SetBackgroundColor(color);
       return Undefined(a);
     }},
    {"setBorderRadius", [](JsView* self, const Call& a) {
       if (std::optional<int> radius = ToInt(a.At(0)))
         self->SetBorderRadius(*radius);
       else
         ThrowArgumentType(a.arguments(), 0, "radius", "a finite number");
       return Undefined(a);
     }},
    {"setLayout", [](JsView* self, const Call& a) {
       v8::Local<v8::Value> options = a.At(0);
       if (!options->IsObject())
         ThrowArgumentType(a.arguments(), 0, "options", "an object");
       else
         self->SetLayout(a->isolate(), options.As<v8::Object>());
       self->ScheduleLayout();
       return Undefined(a);
     }},
    {"setVisible", [](JsView* self, const Call& a) {
       // An explicit undefined counts as given and hides the view; only a call with no argument at
       // all throws.
       if (a.size() < 1) {
         a->ThrowTypeErrorWithMessage(
             "The first argument (visible) is required");
       } else if (self->view()) {
         self->view()->SetVisible(a.At(0)->BooleanValue(a->isolate()));
         self->ScheduleLayout();
       }
       return Undefined(a);
     }},
    {"getVisible", [](JsView* self, const Call& a) {
       return v8::Boolean::New(a->isolate(),
                               self->view() && self->view()->GetVisible())
           .As<v8::Value>();
     }},
};
// clang-format on

}  // namespace

// ---------------------------------------------------------------------------
// Construction and destruction.

JsView::JsView(std::unique_ptr<engine::View> view) : view_(view.release()) {
  CHECK(view_);
  // The raw pointer taken from the unique_ptr is owned by this object, which deletes it in its
  // destructor; the view is marked accordingly so that a parent engine view does not delete it as
  // well.
  view_->set_owned_by_client();
  view_->AddObserver(this);
}

JsView::~JsView() {
  // Done first, so that a layout task still queued or a layout callback holding a weak pointer
  // finds null rather than an object half destroyed.
  weak_factory_.InvalidateWeakPtrs();
  if (view_) {
    // The observer goes before the delete so that no report about the dying view comes back here.
    // Clearing view_ before the delete means code reached from the engine view's destructor sees
    // no view instead of a dying one.
    view_->RemoveObserver(this);
    engine::View* view = view_;
    view_ = nullptr;
    delete view;
  }
  // The child wrappers stay pinned until the engine view is gone. Each entry is emptied and popped
  // in turn, from the last to the first.
  while (!children_.empty()) {
    children_.back().wrapper.Reset();
    children_.pop_back();
  }
}

// static
JsView* JsView::CreateWithWrapper(v8::Isolate* isolate,
                                  v8::Local<v8::Object>* wrapper) {
  // Both preconditions are tested before anything is allocated, so this early return leaves
  // nothing to clean up.
  if (!engine::BindingPerIsolateData::From(isolate) ||
      GetEventEmitterPrototype(isolate).IsEmpty()) {
    return nullptr;
  }
  auto* object = new JsView(std::make_unique<engine::View>());
  // Has to be taken before GetWrapper(): afterwards `object` may dangle, and the weak pointer,
  // cleared by the destructor, is the way to find out.
  engine::WeakPtr<JsView> weak = object->GetWeakPtr();
  v8::Local<v8::Object> made;
  // GetWrapper() deletes an object it cannot wrap.
  if (!object->GetWrapper(isolate).ToLocal(&made) || !weak)
    return nullptr;
  *wrapper = made;
  return weak.get();
}

// static
v8::Local<v8::Value> JsView::Create(v8::Isolate* isolate,
                                    ScriptArguments* arguments) {
  v8::Local<v8::Object> wrapper;
  if (!CreateWithWrapper(isolate, &wrapper)) {
    arguments->ThrowErrorWithMessage("The view could not be created");
    return v8::Undefined(isolate);
  }
  return wrapper;
}

// static
bool JsView::IsViewWrapper(v8::Local<v8::Value> value) {
  if (value.IsEmpty() || !value->IsObject())
    return false;
  // Looks at the wrapper's type alone, so it is true even when the object behind it is gone;
  // ViewReceiver() relies on that.
  for (const engine::BindingTypeInfo* type_info : kViewTypeInfos) {
    if (engine::IsBindingWrapperOfType(value, type_info))
      return true;
  }
  return false;
}

// static
JsView* JsView::FromScriptValue(v8::Isolate* isolate,
                                v8::Local<v8::Value> value) {
  if (value.IsEmpty() || !value->IsObject())
    return nullptr;
  // A new view class has to be added to kViewTypeInfos, or its objects are refused here both as
  // receivers and as children.
  for (const engine::BindingTypeInfo* type_info : kViewTypeInfos) {
    if (!engine::IsBindingWrapperOfType(value, type_info))
      continue;
    engine::BindingWrappable* object =
        engine::UnwrapBindingObjectOfType(isolate, value, type_info);
    // The cast holds because each class listed in kViewTypeInfos is a JsView or derives from it;
    // an entry of another kind would make it invalid.
    return object ? static_cast<JsView*>(object) : nullptr;
  }
  return nullptr;
}

// The pointers are borrowed and in list order; do not keep them past a change to the children.
std::vector<engine::View*> JsView::GetChildViews() const {
  std::vector<engine::View*> views;
  for (const ChildEntry& entry : children_)
    views.push_back(entry.view);
  return views;
}

// ---------------------------------------------------------------------------
// Children.

void JsView::AddChildView(ScriptArguments* arguments,
                          JsView* child,
                          std::optional<size_t> requested_position) {
  engine::View* child_view = child->view();
  if (!child_view) {
    arguments->ThrowErrorWithMessage(kViewDestroyedChildError);
    return;
  }
  // When this object's own engine view is gone view_ is null and cannot equal the child's, which
  // was just found to be non-null; the call then ends quietly further down.
  if (child_view == view_) {
    arguments->ThrowErrorWithMessage(kViewOwnChildError);
    return;
  }
  // Adding an ancestor below its descendant would make a cycle.
  if (view_ && child_view->Contains(view_)) {
    arguments->ThrowErrorWithMessage(kViewDescendantChildError);
    return;
  }
  if (!view_)
    return;
  // The position is limited to the end of the list. With three children, 7 becomes 3 and an absent
  // position is 3 too, while 1 stays 1.
  const size_t position =
      std::min(requested_position.value_or(children_.size()), children_.size());

  v8::Isolate* isolate = arguments->isolate();
  v8::Local<v8::Object> child_wrapper;
  // The list pins the child through its wrapper, so a child without one cannot be added.
  if (!child->GetExistingWrapper(isolate).ToLocal(&child_wrapper))
    return;
  // A view that is already a child is moved, not inserted again, which keeps the list to one entry
  // per child.
  if (child_view->parent() == view_) {
    ReorderChildView(child_view, child_wrapper, position);
    return;
  }
  // The strong handle keeps the child's script object, and with it the child, alive while it is
  // listed, even if script drops it. The entry goes in before the engine call, so anything that
  // call triggers sees the list already updated.
  ChildEntry entry{child_view, v8::Global<v8::Object>(isolate, child_wrapper)};
  children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(position),
                   std::move(entry));
  // A view with another parent leaves it (that parent's object drops its
  // entry when told the child was removed).
  view_->AddChildViewAt(child_view, position);
}

void JsView::ReorderChildView(engine::View* child,
                              v8::Local<v8::Object> child_wrapper,
                              size_t position) {
  view_->ReorderChildView(child, position);
  // Searched after the engine call, so nothing that call sets off can invalidate the iterator.
  auto it = std::find_if(
      children_.begin(), children_.end(),
      [child](const ChildEntry& entry) { return entry.view == child; });
  ChildEntry entry;
  if (it != children_.end()) {
    entry = std::move(*it);
    children_.erase(it);
  } else {
    // A child the engine view got some other way joins the list now.
    entry = ChildEntry{child, v8::Global<v8::Object>(v8::Isolate::GetCurrent(),
                                                     child_wrapper)};
  }
  // Limited again because the erase shortened the list. Moving A to 3 in [A, B, C] leaves [B, C],
  // so 3 becomes 2 and the result is [B, C, A]; without this the insert would run past the end.
  position = std::min(position, children_.size());
  children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(position),
                   std::move(entry));
}

void JsView::RemoveChildView(JsView* child) {
  engine::View* child_view = child->view();
  auto it = std::find_if(children_.begin(), children_.end(),
                         [child_view](const ChildEntry& entry) {
                           return entry.view == child_view;
                         });
  if (it == children_.end())
    return;
  // The entry is erased before the engine view is told, so OnChildViewRemoved() finds nothing left
  // to erase when the removal is reported.
  children_.erase(it);
  if (view_ && child_view)
    view_->RemoveChildView(child_view);
}

// Builds a new array on each read, so script that changes the array does not change the children.
// The elements are the pinned wrappers themselves, so they compare equal to the objects script
// added.
v8::Local<v8::Value> JsView::GetChildren(v8::Isolate* isolate) const {
  std::vector<v8::Local<v8::Value>> values;
  for (const ChildEntry& entry : children_)
    values.push_back(entry.wrapper.Get(isolate));
  return v8::Array::New(isolate, values.data(), values.size());
}

// ---------------------------------------------------------------------------
// Background, corners and layout.

void JsView::SetBackgroundColor(std::optional<uint32_t> color) {
  if (view_)
    view_->SetBackgroundColor(color);
}

void JsView::SetBorderRadius(int radius) {
  // The requested radius is stored uncut, because the limit depends on the current size: a radius
  // cut down in a small view grows back when the view does.
  border_radius_ = radius;
  ApplyBorderRadius();
}

void JsView::ApplyBorderRadius() {
  // Until a radius has been set the clip path is left alone. A radius of 0 does get past this test
  // and clears the clip.
  if (!border_radius_ || !view_)
    return;
  const int width = view_->width();
  const int height = view_->height();
  // The smaller side decides: for a 200 by 100 view the limit is 100 times the fraction.
  const float limit =
      std::min(static_cast<float>(width) * kBorderRadiusSideFraction,
               static_cast<float>(height) * kBorderRadiusSideFraction);
  const float radius =
      std::max(0.0f, std::min(static_cast<float>(*border_radius_), limit));
  // The rounded value decides whether to clip at all: 0.4 rounds to 0 and removes the clip, and so
  // does a negative radius, raised to 0 just above.
  const int rounded = static_cast<int>(std::lround(radius));
  if (rounded > 0 && width >= kMinimumRoundedSide &&
      height >= kMinimumRoundedSide) {
    // The clip carries the view's size, so it goes stale on a resize; OnViewBoundsChanged() calls
    // this method again to rebuild it.
    view_->SetClipPath(
        engine::View::RoundedClip{engine::Size(width, height), rounded});
  } else {
    view_->SetClipPath(std::nullopt);
  }
}

void JsView::SetLayout(v8::Isolate* isolate, v8::Local<v8::Object> options) {
  if (!view_)
    return;
  v8::Local<v8::Value> function = ReadOption(
      isolate, options, layout_options::kCalculateProposedLayout, true);
  // Reading the options ran script, which may have let the engine view go.
  if (!view_)
    return;
  // A calculateProposedLayout that is not a function is ignored without an error, and the options
  // are then read as those of a flex layout.
  if (!function.IsEmpty() && function->IsFunction()) {
    SharedScriptFunction shared =
        SharedScriptFunction::Create(isolate, function.As<v8::Function>());
    // The engine view holds the layout manager and this object owns the engine view, so the
    // callback takes a weak pointer and does not depend on the object still being there.
    engine::WeakPtr<JsView> host = GetWeakPtr();
    view_->SetLayoutManager(std::make_unique<ScriptLayoutManager>(
        [isolate, shared, host](const engine::SizeBounds& bounds) {
          return RunScriptLayout(isolate, shared, host, bounds);
        }));
    return;
  }
  auto layout = std::make_unique<engine::FlexLayout>();
  ConfigureFlexLayout(isolate, options, layout.get());
  // ConfigureFlexLayout() may have run getters, so the engine view is tested once more. If it is
  // gone, the unique_ptr frees the unused layout.
  if (view_)
    view_->SetLayoutManager(std::move(layout));
}

void JsView::ScheduleLayout() {
  // Requests are merged: ten addChildView() calls in one task post one layout, which runs after
  // the script has made all its changes.
  if (layout_scheduled_ || !view_)
    return;
  auto runner = engine::SingleThreadTaskRunner::GetCurrentDefault();
  // Returning before the flag is set matters: with the flag set and no task posted, no later call
  // could schedule a layout.
  if (!runner)
    return;
  layout_scheduled_ = true;
  runner->PostTask(FROM_HERE, engine::BindOnce(
                                  [](engine::WeakPtr<JsView> self) {
                                    if (!self)
                                      return;
                                    // Cleared before the layout runs, so that a change made during
                                    // it, for instance by a script layout function, can schedule
                                    // another.
                                    self->layout_scheduled_ = false;
                                    if (!self->view_)
                                      return;
                                    // The layout starts at the root because an ancestor's layout
                                    // may place this view. When several views of one tree have
                                    // posted tasks, the first does the work and the others find
                                    // needs_layout() false unless something changed since.
                                    engine::View* root = self->view_->GetRoot();
                                    if (root->needs_layout())
                                      root->Layout();
                                  },
                                  GetWeakPtr()));
}

// ---------------------------------------------------------------------------
// What the engine view reports.

void JsView::OnViewBoundsChanged(engine::View* observed_view) {
  // The corners are updated before the event goes out, so listeners run with the clip already
  // matching the new size.
  ApplyBorderRadius();
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  if (!isolate)
    return;
  // The report can come from native code with no handle scope open and no context entered, so both
  // are set up here. A view without a wrapper has no listeners to reach, and the event is skipped.
  v8::HandleScope scope(isolate);
  v8::Local<v8::Object> wrapper;
  v8::Local<v8::Context> context;
  if (!GetExistingWrapper(isolate).ToLocal(&wrapper) ||
      !wrapper->GetCreationContext().ToLocal(&context)) {
    return;
  }
  v8::Context::Scope context_scope(context);
  // Listeners may do anything; nothing of this object is touched after.
  EmitPreventableEvent(isolate, wrapper, view_events::kBoundsChanged);
}

void JsView::OnViewIsDeleting(engine::View* observed_view) {
  if (observed_view != view_)
    return;
  // Something else is deleting the engine view. Forgetting the pointer keeps the destructor from
  // deleting it a second time and turns later member calls into no-ops.
  view_->RemoveObserver(this);
  view_ = nullptr;
}

void JsView::OnChildViewRemoved(engine::View* observed_view,
                                engine::View* child) {
  // Catches removals that did not start in RemoveChildView(), such as a child moving to another
  // parent. Erasing the entry also drops its pin on the child's wrapper.
  children_.erase(std::remove_if(children_.begin(), children_.end(),
                                 [child](const ChildEntry& entry) {
                                   return entry.view == child;
                                 }),
                  children_.end());
}

// ---------------------------------------------------------------------------
// The class and the module.

// static
v8::Local<v8::FunctionTemplate> JsView::GetClassTemplate(v8::Isolate* isolate) {
  return GetEventEmitterClassTemplate(isolate, &kBindingTypeInfo);
}

engine::BindingTemplateBuilder JsView::GetObjectTemplateBuilder(
    v8::Isolate* isolate) {
  return CreateObjectTemplateBuilder(isolate);
}

// static
void JsView::AddViewMembers(engine::BindingTemplateBuilder& builder,
                            v8::Local<v8::ObjectTemplate> object_template,
                            const char* type_name) {
  v8::Isolate* isolate = builder.isolate();
  for (const ViewMember& member : kViewMembers) {
    // The function made below outlives this loop, so it captures copies of two pointers.
    // `type_name` is not copied as text and must stay valid as long as the template, as the type
    // infos' static strings do.
    ViewMemberBody body = member.body;
    builder.SetValue(
        member.name,
        CreateMemberFunctionTemplate(
            isolate,
            [body,
             type_name](ScriptArguments* arguments) -> v8::Local<v8::Value> {
              // One receiver check serves all the members, so a body can count on a live `self`,
              // though not on self->view(). The arguments are taken from the cursor only once the
              // check has passed.
              JsView* self = ViewReceiver(arguments, type_name);
              if (!self)
                return v8::Undefined(arguments->isolate());
              return body(self, Call(arguments));
            },
            type_name));
  }
  // The child list, read-only.
  object_template->SetAccessorProperty(
      engine::InternalizedStringToScript(isolate, "children"),
      CreateMemberFunctionTemplate(
          isolate,
          [type_name](ScriptArguments* arguments) -> v8::Local<v8::Value> {
            // The getter makes the same receiver check as the methods, since script can take it
            // off the property and call it on any object.
            JsView* self = ViewReceiver(arguments, type_name);
            if (!self)
              return v8::Undefined(arguments->isolate());
            return self->GetChildren(arguments->isolate());
          },
          type_name));
}

// static
engine::BindingTemplateBuilder JsView::CreateObjectTemplateBuilder(
    v8::Isolate* isolate) {
  v8::Local<v8::FunctionTemplate> constructor = GetClassTemplate(isolate);
  engine::BindingTemplateBuilder builder =
      CreateEventEmitterObjectTemplateBuilder(isolate, &kBindingTypeInfo);
  // The builder takes the methods and the instance template takes the `children` accessor, so both
  // are handed over together.
  AddViewMembers(builder, constructor->InstanceTemplate(),
                 kBindingTypeInfo.type_name);
  return builder;
}

void InitializeViewModule(v8::Local<v8::Object> exports,
                          v8::Local<v8::Value> module,
                          v8::Local<v8::Context> context,
                          void* priv) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::HandleScope scope(isolate);
  v8::Context::Scope context_scope(context);
  // Script gets two ways to a view: this factory function, which makes a plain view, and the
  // exported class itself.
  SetModuleFunction(context, exports, "createView",
                    [](v8::Isolate* isolate, ScriptArguments* arguments) {
                      return JsView::Create(isolate, arguments);
                    });
  ExportScriptClass<JsView>(isolate, context, exports, "View");
}

}  // namespace vornelle
