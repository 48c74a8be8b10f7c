// JsView: the script-facing view of the main process (script class View).
// It wraps one engine view, keeps the view objects script added as children
// (so that they live while they are children and read back in order), and
// reports the engine view's bounds changes as an event.
//
// Ownership: the object belongs to its wrapper (collected when script drops
// it). It owns its engine view, which is marked owned by its client so that
// no parent view ever deletes it; a parent object holds its children's
// wrappers strongly through its child list, a window holds its content
// view's wrapper. When the engine view goes first (a subclass whose view the
// engine owns), the object stays valid and its members do nothing.
//
// Threading: UI thread only.
#ifndef BROWSER_API_JS_VIEW_H_
#define BROWSER_API_JS_VIEW_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "common/at_exit_cleanup_base.h"
#include "engine/base/weak_ptr.h"
#include "engine/binding/binding_template_builder.h"
#include "engine/binding/binding_wrappable.h"
#include "engine/views/view_observer.h"
#include "v8.h"

namespace engine {
class View;
}  // namespace engine

namespace vornelle {

class ScriptArguments;

inline constexpr char kViewModuleName[] = "vornelle_view";

// Script-visible names of the view's events.
namespace view_events {
// No arguments after the event object; preventing it changes nothing.
inline constexpr char kBoundsChanged[] = "bounds-changed";
}  // namespace view_events

// Error texts of the view's members.
inline constexpr char kViewDestroyedChildError[] =
    "A view whose native view is gone cannot be added as a child";
inline constexpr char kViewOwnChildError[] =
    "A view cannot be added as a child of itself";
inline constexpr char kViewDescendantChildError[] =
    "A view cannot be added as a child of one of its own descendants";

// A corner radius never exceeds this fraction of the shorter side, and
// views smaller than kMinimumRoundedSide in either dimension are not rounded.
inline constexpr float kBorderRadiusSideFraction = 0.5f;
inline constexpr int kMinimumRoundedSide = 32;

// A view still alive when the script environment shuts down (its wrapper
// not yet collected) is deleted then, with its engine view.
class JsView : public engine::BindingWrappable,
               public AtExitCleanupBase,
               public engine::ViewObserver {
 public:
  static constexpr engine::BindingTypeInfo kBindingTypeInfo = {"View"};

  // The body of `new View()`: the new view's wrapper, or undefined after
  // throwing.
  static v8::Local<v8::Value> Create(v8::Isolate* isolate,
                                     ScriptArguments* arguments);
  // A new plain view and its wrapper, as script would make it (for the
  // window's default content view). Null, with `wrapper` untouched, when no
  // wrapper can be made.
  static JsView* CreateWithWrapper(v8::Isolate* isolate,
                                   v8::Local<v8::Object>* wrapper);

  // The live view object behind `value` (a View or any subclass), or null.
  static JsView* FromScriptValue(v8::Isolate* isolate,
                                 v8::Local<v8::Value> value);
  // Whether `value` is a wrapper of View or a subclass, live or not.
  static bool IsViewWrapper(v8::Local<v8::Value> value);

  static v8::Local<v8::FunctionTemplate> GetClassTemplate(v8::Isolate* isolate);
  static engine::BindingTemplateBuilder CreateObjectTemplateBuilder(
      v8::Isolate* isolate);
  // Adds the view members to `builder`, which fills `object_template`
  // (subclasses add their own after); `type_name` names the class in
  // wrong-receiver errors.
  static void AddViewMembers(engine::BindingTemplateBuilder& builder,
                             v8::Local<v8::ObjectTemplate> object_template,
                             const char* type_name);

  JsView(const JsView&) = delete;
  JsView& operator=(const JsView&) = delete;
  ~JsView() override;

  // The engine view; null once the engine deleted it.
  engine::View* view() const { return view_; }

  // engine::BindingWrappable:
  const engine::BindingTypeInfo* GetTypeInfo() const override {
    return &kBindingTypeInfo;
  }

  engine::WeakPtr<JsView> GetWeakPtr() { return weak_factory_.GetWeakPtr(); }

  // Script members (see AddViewMembers() for their names). Each may throw
  // through `arguments`.
  // `position` absent (or past the end) appends.
  void AddChildView(ScriptArguments* arguments,
                    JsView* child,
                    std::optional<size_t> position);
  void RemoveChildView(JsView* child);
  v8::Local<v8::Value> GetChildren(v8::Isolate* isolate) const;
  // A web contents view also gives its page the colour.
  virtual void SetBackgroundColor(std::optional<uint32_t> color);
  void SetBorderRadius(int radius);
  void SetLayout(v8::Isolate* isolate, v8::Local<v8::Object> options);

  // Lays the tree this view is in out again from its root in a later task
  // (once for any number of requests before it runs), as a windowing
  // toolkit does after its views changed: after children come or go, a
  // layout is set, a visibility changes, or an image view's picture does.
  void ScheduleLayout();

  const std::optional<int>& border_radius() const { return border_radius_; }
  // The children added through this object, in order.
  std::vector<engine::View*> GetChildViews() const;

 protected:
  // Takes `view` (marked owned by its client here) and observes it.
  explicit JsView(std::unique_ptr<engine::View> view);

  // engine::BindingWrappable:
  engine::BindingTemplateBuilder GetObjectTemplateBuilder(
      v8::Isolate* isolate) override;

 private:
  struct ChildEntry {
    engine::View* view;  // Not owned.
    v8::Global<v8::Object> wrapper;
  };

  // engine::ViewObserver:
  void OnViewBoundsChanged(engine::View* observed_view) override;
  void OnViewIsDeleting(engine::View* observed_view) override;
  void OnChildViewRemoved(engine::View* observed_view,
                          engine::View* child) override;

  void ReorderChildView(engine::View* child,
                        v8::Local<v8::Object> child_wrapper,
                        size_t position);
  // Clips the engine view to rounded corners from the stored radius.
  void ApplyBorderRadius();

  std::vector<ChildEntry> children_;
  std::optional<int> border_radius_;
  bool layout_scheduled_ = false;
  // Owned (deleted with this object) unless the engine deletes it first.
  engine::View* view_ = nullptr;
  engine::WeakPtrFactory<JsView> weak_factory_{this};
};

// Initialiser of the built-in module: createView() and the View class.
void InitializeViewModule(v8::Local<v8::Object> exports,
                          v8::Local<v8::Value> module,
                          v8::Local<v8::Context> context,
                          void* priv);

}  // namespace vornelle

#endif  // BROWSER_API_JS_VIEW_H_
