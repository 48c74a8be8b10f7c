// Layouts worked out by script functions: the call, the reading of the
// answer, and applying it to the host's children.
#include "browser/api/script_layout_manager.h"

#include <cmath>
#include <limits>
#include <utility>

#include "browser/api/js_view.h"
#include "common/converters/bounds_converters.h"
#include "common/converters/geometry_converters.h"
#include "common/process_aware_microtasks_scope.h"
#include "engine/binding/binding_converter.h"
#include "engine/views/view.h"
#include "engine/views/view_tracker.h"
#include "node.h"

namespace vornelle {

namespace keys = script_layout_keys;

namespace {

// Runs a script function to work out a layout and applies its answer to a host view's children.
// RunScriptLayout builds the bounds argument, calls the function inside Node's callback scopes,
// then reads the size and the child list through GetOwn and ReadChildLayout. ScriptLayoutManager
// reaches script only through its stored calculator, both to lay out the host and to answer its
// preferred size. Script can run during the call, while the answer is read and while children are
// moved, so the host, the manager and each child are looked up again after such points.
v8::Local<v8::Value> BoundToScript(v8::Isolate* isolate,
                                   const std::optional<int>& bound) {
  // An unbounded side becomes Infinity, so script can compare or take a minimum without a special
  // case: a width of 300 with no height bound reads as {width: 300, height: Infinity}.
  if (!bound)
    return v8::Number::New(isolate, std::numeric_limits<double>::infinity());
  return v8::Integer::New(isolate, *bound);
}

// The own property `key` of `object`, or empty when it has none (or reading
// it threw).
v8::Local<v8::Value> GetOwn(v8::Isolate* isolate,
                            v8::Local<v8::Object> object,
                            const char* key) {
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::String> name = engine::InternalizedStringToScript(isolate, key);
  v8::Local<v8::Value> value;
  // A failed own-property check counts as absent. Inherited properties are ignored, so a `size` on
  // the answer's prototype is not read.
  if (!object->HasOwnProperty(context, name).FromMaybe(false) ||
      !object->Get(context, name).ToLocal(&value)) {
    return v8::Local<v8::Value>();
  }
  return value;
}

// One entry of the child list. False when it cannot be read (which empties
// the whole list); `*keep` says whether it names a current child of `host`.
bool ReadChildLayout(v8::Isolate* isolate,
                     v8::Local<v8::Value> value,
                     const engine::View* host,
                     engine::ChildLayout* out,
                     bool* keep) {
  if (!value->IsObject())
    return false;
  v8::Local<v8::Object> entry = value.As<v8::Object>();
  v8::Local<v8::Value> view_value = GetOwn(isolate, entry, keys::kView);
  // A missing or foreign `view` is a malformed entry and fails the whole list, unlike a view that
  // is merely gone.
  if (view_value.IsEmpty() || !JsView::IsViewWrapper(view_value))
    return false;
  JsView* view = JsView::FromScriptValue(isolate, view_value);
  // A wrapper whose native object is gone gives null here. The entry still reads as valid, but
  // `*keep` ends up false and only this entry is dropped.
  out->child_view = view ? view->view() : nullptr;
  v8::Local<v8::Value> bounds = GetOwn(isolate, entry, keys::kBounds);
  // The conversion's result is not tested, so missing or unreadable bounds do not reject the
  // entry.
  if (!bounds.IsEmpty())
    ScriptValueToRect(isolate, bounds, &out->bounds);
  v8::Local<v8::Value> visible = GetOwn(isolate, entry, keys::kVisible);
  // Only an absent `visible` defaults to true. A present value goes by its truthiness, so
  // `visible: undefined` and `visible: 0` both hide the child.
  out->visible = visible.IsEmpty() || visible->BooleanValue(isolate);
  // Read after the getters above, which may have moved the view.
  *keep = out->child_view && host && out->child_view->parent() == host;
  return true;
}

}  // namespace

engine::ProposedLayout RunScriptLayout(v8::Isolate* isolate,
                                       const SharedScriptFunction& function,
                                       const engine::WeakPtr<JsView>& host,
                                       const engine::SizeBounds& bounds) {
  engine::ProposedLayout layout;
  v8::HandleScope handle_scope(isolate);
  // Every early return up to the size check hands back this untouched layout.
  if (!function.IsAlive() || !host)
    return layout;
  v8::Local<v8::Function> callee = function.NewHandle(isolate);
  v8::Local<v8::Context> context;
  // The function runs in the context it was created in, and node::MakeCallback needs that context
  // to belong to a Node environment.
  if (callee.IsEmpty() || !callee->GetCreationContext().ToLocal(&context) ||
      !node::GetCurrentEnvironment(context)) {
    return layout;
  }
  // The host's wrapper stays reachable while script runs.
  v8::Local<v8::Object> host_wrapper;
  if (!host->GetExistingWrapper(isolate).ToLocal(&host_wrapper))
    return layout;
  v8::Context::Scope context_scope(context);

  v8::Local<v8::Object> argument = v8::Object::New(isolate);
  // CreateDataProperty defines the property on the new object itself, so a setter that script put
  // on Object.prototype is not run.
  argument
      ->CreateDataProperty(
          context, engine::InternalizedStringToScript(isolate, keys::kWidth),
          BoundToScript(isolate, bounds.width()))
      .Check();
  argument
      ->CreateDataProperty(
          context, engine::InternalizedStringToScript(isolate, keys::kHeight),
          BoundToScript(isolate, bounds.height()))
      .Check();

  v8::Local<v8::Value> result;
  {
    // The scopes close before the answer is read. When this is the outermost callback, ticks and
    // microtasks queued by the function run at that point and can still change the object it
    // returned.
    node::CallbackScope callback_scope(isolate, v8::Object::New(isolate),
                                       {0, 0});
    ProcessAwareMicrotasksScope microtasks_scope(
        context, true, v8::MicrotasksScope::kRunMicrotasks);
    v8::Local<v8::Value> arguments[] = {argument};
    if (!node::MakeCallback(isolate, callee, callee, 1, arguments, {0, 0})
             .ToLocal(&result)) {
      return layout;
    }
  }
  if (!result->IsObject())
    return layout;
  v8::Local<v8::Object> answer = result.As<v8::Object>();
  v8::Local<v8::Value> size = GetOwn(isolate, answer, keys::kSize);
  engine::Size host_size;
  if (size.IsEmpty() || !ScriptValueToSize(isolate, size, &host_size))
    return layout;
  // From here on, an early return keeps this size and has no children, because the entries gather
  // in a local vector until the whole list has been read.
  layout.host_size = host_size;

  v8::Local<v8::Value> list = GetOwn(isolate, answer, keys::kChildLayouts);
  if (list.IsEmpty() || !list->IsArray())
    return layout;
  v8::Local<v8::Array> array = list.As<v8::Array>();
  std::vector<engine::ChildLayout> children;
  // The length is read again on each pass, since getters in the entries can grow or shrink the
  // array. A hole reads as undefined, which ReadChildLayout rejects.
  for (uint32_t i = 0; i < array->Length(); ++i) {
    v8::Local<v8::Value> element;
    if (!array->Get(context, i).ToLocal(&element))
      return layout;
    engine::ChildLayout child;
    bool keep = false;
    // The host is tested for each entry because an earlier getter may have destroyed it. With a
    // null host no entry is kept.
    if (!ReadChildLayout(isolate, element, host ? host->view() : nullptr,
                         &child, &keep)) {
      return layout;
    }
    if (keep)
      children.push_back(child);
  }
  layout.child_layouts = std::move(children);
  return layout;
}

ScriptLayoutManager::ScriptLayoutManager(Calculator calculator)
    : calculator_(std::move(calculator)) {}

ScriptLayoutManager::~ScriptLayoutManager() = default;

engine::ProposedLayout ScriptLayoutManager::CalculateProposedLayout(
    const engine::SizeBounds& bounds) const {
  // The function may replace this manager: it runs from a copy.
  Calculator calculator = calculator_;
  // A manager made with an empty calculator answers the default layout instead of calling it.
  return calculator ? calculator(bounds) : engine::ProposedLayout();
}

// Asks for a layout within the host's contents area, then applies the entries in the order script
// listed them.
void ScriptLayoutManager::Layout(engine::View* host) {
  engine::WeakPtr<ScriptLayoutManager> self = weak_factory_.GetWeakPtr();
  engine::ViewTracker tracked_host(host);
  const engine::Rect contents = host->GetContentsBounds();
  engine::ProposedLayout layout =
      CalculateProposedLayout(engine::SizeBounds(contents.size()));
  for (const engine::ChildLayout& child : layout.child_layouts) {
    // Script ran (the function, and the observers of each child moved):
    // stop when the host or this manager went, skip children that left.
    if (!self || !tracked_host.view())
      return;
    if (!host->GetIndexOf(child.child_view))
      continue;
    // Script answers relative to the contents area, while children are placed in the host's
    // coordinates. With contents at (10, 20), a child answered at (5, 5) lands at (15, 25).
    engine::Rect bounds = child.bounds;
    bounds.Offset(contents.x(), contents.y());
    child.child_view->SetVisible(child.visible);
    // Changing the visibility can notify observers that remove the child, so it is looked up again
    // before it gets its bounds.
    if (host->GetIndexOf(child.child_view))
      child.child_view->SetBoundsRect(bounds);
  }
}

// Runs the script function on each call, with default bounds rather than the host's current size,
// and uses only the size from the answer.
engine::Size ScriptLayoutManager::GetPreferredSize(
    const engine::View* host) const {
  return CalculateProposedLayout(engine::SizeBounds()).host_size;
}

}  // namespace vornelle
