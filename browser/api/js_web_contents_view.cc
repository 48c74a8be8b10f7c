// Script web contents views: construction from options, the page's size and
// background, and the module that exports the class.
#include "browser/api/js_web_contents_view.h"

#include <memory>
#include <string>
#include <utility>

#include "browser/api/js_web_contents.h"
#include "browser/api/member_function_template.h"
#include "browser/api/script_class_export.h"
#include "browser/web_contents_preferences.h"
#include "common/api/module_function.h"
#include "common/converters/generic_value_converters.h"
#include "common/event_emitter.h"
#include "common/script_arguments.h"
#include "engine/binding/binding_converter.h"
#include "engine/binding/binding_per_isolate_data.h"
#include "engine/binding/unwrap_binding_object.h"
#include "engine/content/browser/render_widget_host_view.h"
#include "engine/content/browser/web_contents.h"
#include "engine/views/view.h"

namespace vornelle {

namespace {

// Builds script views around a web contents, either one given in the options or one made from page
// options. Create() checks the options, obtains the contents with its wrapper and passes both to
// the constructor, which hosts the page in an engine view and starts watching it. After that
// either side may end first: the page's end clears the view's pointer and wrapper handle, while
// the view's end unregisters it and then destroys the contents.
constexpr char kPageOption[] = "page";
constexpr char kContentsOption[] = "contents";

// The engine view that hosts a page: the page takes its size.
class PageHostView : public engine::View {
 public:
  // The pointer is weak because the page can end while this view lives on; a later bounds change
  // then finds null and does nothing for the page.
  explicit PageHostView(engine::WeakPtr<engine::WebContents> contents)
      : contents_(std::move(contents)) {}

  void OnBoundsChanged(const engine::Rect& previous_bounds) override {
    engine::View::OnBoundsChanged(previous_bounds);
    engine::WebContents* contents = contents_.get();
    engine::RenderWidgetHostView* view =
        contents ? contents->GetRenderWidgetHostView() : nullptr;
    // An empty size is not passed on, so collapsing the view to 0 by 0 leaves the page at the size
    // it had before.
    if (view && !size().IsEmpty())
      view->SetSize(size());
  }

 private:
  engine::WeakPtr<engine::WebContents> contents_;
};

// The own property `key` of `object`: absent gives an empty handle and true;
// a throwing getter gives false.
bool ReadOwn(v8::Isolate* isolate,
             v8::Local<v8::Object> object,
             const char* key,
             v8::Local<v8::Value>* out) {
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::String> name = engine::InternalizedStringToScript(isolate, key);
  // Asking for an own property first keeps inherited ones out: a `page` found only on the options'
  // prototype counts as absent.
  v8::Maybe<bool> has = object->HasOwnProperty(context, name);
  // Nothing means that the lookup itself threw, as a proxy's trap can, so the exception is already
  // pending.
  if (has.IsNothing())
    return false;
  if (!has.FromJust())
    return true;
  return object->Get(context, name).ToLocal(out);
}

}  // namespace

// `contents` must be non-null and still have its engine web contents, since both are dereferenced
// while the members are set up.
JsWebContentsView::JsWebContentsView(v8::Isolate* isolate,
                                     JsWebContents* contents,
                                     v8::Local<v8::Object> contents_wrapper)
    : JsView(std::make_unique<PageHostView>(
          contents->web_contents()->GetWeakPtr())),
      contents_(contents->GetWeakPtr()),
      web_contents_(contents->web_contents()),
      contents_wrapper_(isolate, contents_wrapper) {
  // The watch is what clears web_contents_ when the page ends first; without it the raw pointer
  // would dangle.
  web_contents_->AddWatcher(this);
}

JsWebContentsView::~JsWebContentsView() {
  if (ShellWindow* window = host_window_.get())
    window->RemoveDraggableRegionProvider(this);
  // Unwatching comes before Destroy() below, so that ending the page does not call back into a
  // view that is already being destroyed.
  if (web_contents_)
    web_contents_->RemoveWatcher(this);
  web_contents_ = nullptr;
  contents_wrapper_.Reset();
  // The view's end is its page's end.
  if (JsWebContents* contents = contents_.get())
    contents->Destroy();
}

// static
v8::Local<v8::Value> JsWebContentsView::Create(v8::Isolate* isolate,
                                               ScriptArguments* arguments) {
  v8::Local<v8::Value> options_value = arguments->PeekNext();
  engine::GenericValue::Dict page;
  v8::Local<v8::Value> given_contents;
  // Missing or undefined options act like an empty object. Null does not: it fails IsObject() and
  // throws.
  if (!options_value.IsEmpty() && !options_value->IsUndefined()) {
    if (!options_value->IsObject() || options_value->IsArray() ||
        options_value->IsFunction()) {
      arguments->ThrowTypeErrorWithMessage(kViewOptionsError);
      return v8::Undefined(isolate);
    }
    v8::Local<v8::Object> options = options_value.As<v8::Object>();
    v8::Local<v8::Value> page_value;
    // False means that reading a property has thrown, so the method returns without raising an
    // error of its own over the pending one.
    if (!ReadOwn(isolate, options, kPageOption, &page_value) ||
        !ReadOwn(isolate, options, kContentsOption, &given_contents)) {
      return v8::Undefined(isolate);
    }
    if (!page_value.IsEmpty() && !page_value->IsUndefined() &&
        (!page_value->IsObject() || page_value->IsArray() ||
         !ScriptValueToDict(isolate, page_value, &page))) {
      arguments->ThrowTypeErrorWithMessage(kViewPageOptionsError);
      return v8::Undefined(isolate);
    }
  }
  JsWebContents* contents = nullptr;
  v8::Local<v8::Object> contents_wrapper;
  if (!given_contents.IsEmpty() && !given_contents->IsUndefined()) {
    contents = JsWebContents::FromScriptValue(isolate, given_contents);
    // A script object may still be there after its engine page has ended, so the page is checked
    // as well as the object.
    if (!contents || !contents->web_contents()) {
      arguments->ThrowTypeErrorWithMessage(kViewContentsTypeError);
      return v8::Undefined(isolate);
    }
    // Only an owner window that is still open refuses the contents; one whose window has closed
    // may be shown again.
    if (contents->owner_window() && !contents->owner_window()->IsClosed()) {
      arguments->ThrowErrorWithMessage(kViewContentsInUseError);
      return v8::Undefined(isolate);
    }
    contents_wrapper = given_contents.As<v8::Object>();
    // A page shown again takes the new page options.
    if (WebContentsPreferences* preferences =
            WebContentsPreferences::FromWebContents(contents->web_contents())) {
      // With an absent or empty page option the contents keeps its present preferences and
      // background.
      if (!page.empty()) {
        preferences->Merge(page);
        contents->ApplyBackgroundColor(preferences->background_color());
      }
    }
  } else {
    // A page made for a view is hidden until it is shown, unless told.
    if (!page.FindBool(page_options::kVisible))
      page.Set(page_options::kVisible, false);
    contents = JsWebContents::CreateFromOptions(isolate, page, &contents_wrapper);
    if (!contents)
      return v8::Undefined(isolate);
  }
  auto* view = new JsWebContentsView(isolate, contents, contents_wrapper);
  v8::Local<v8::Object> wrapper;
  // GetWrapper() deletes an object it cannot wrap.
  if (!view->GetWrapper(isolate).ToLocal(&wrapper)) {
    // The view is already deleted here, so `view` must not be used on this branch.
    arguments->ThrowErrorWithMessage("The web contents view could not be created");
    return v8::Undefined(isolate);
  }
  return wrapper;
}

// static
JsWebContentsView* JsWebContentsView::FromScriptValue(
    v8::Isolate* isolate,
    v8::Local<v8::Value> value) {
  JsWebContentsView* view = nullptr;
  // The type is checked before unwrapping, so only this class's wrappers get that far. Unwrapping
  // can still fail, and the caller then gets null as well.
  if (value.IsEmpty() ||
      !engine::IsBindingWrapperOfType(value, &kBindingTypeInfo) ||
      !engine::UnwrapBindingObject(isolate, value, &view)) {
    return nullptr;
  }
  return view;
}

v8::Local<v8::Value> JsWebContentsView::GetContentsWrapper(
    v8::Isolate* isolate) const {
  // The wrapper handle is emptied by WebContentsDestroyed() and the weak pointer goes null with
  // the object it names; either one is enough for script to get null.
  if (!contents_ || contents_wrapper_.IsEmpty())
    return v8::Null(isolate);
  return contents_wrapper_.Get(isolate);
}

void JsWebContentsView::SetBackgroundColor(std::optional<uint32_t> color) {
  JsView::SetBackgroundColor(color);
  SetPageBackgroundColor(color);
}

void JsWebContentsView::SetPageBackgroundColor(std::optional<uint32_t> color) {
  JsWebContents* contents = contents_.get();
  if (!contents || !contents->web_contents())
    return;
  // Applying changes the page now. Storing the colour below lets Create() read it back from the
  // preferences after merging new page options.
  contents->ApplyBackgroundColor(color);
  if (WebContentsPreferences* preferences =
          WebContentsPreferences::FromWebContents(contents->web_contents())) {
    preferences->set_background_color(color);
  }
}

void JsWebContentsView::SetHostWindow(ShellWindow* window) {
  // The window already held is skipped too, which keeps this view from registering with it twice.
  if (!window || host_window_.get() == window)
    return;
  // The old window drops this provider before the new one gains it, so a move from one window to
  // another leaves a single registration.
  if (ShellWindow* old_window = host_window_.get())
    old_window->RemoveDraggableRegionProvider(this);
  host_window_ = window->GetWeakPtr();
  window->AddDraggableRegionProvider(this);
}

int JsWebContentsView::NonClientHitTest(const engine::Point& point) {
  return 0;
}

void JsWebContentsView::WebContentsDestroyed() {
  // Clearing the pointer here keeps the destructor from later unwatching a web contents that is
  // gone.
  if (web_contents_)
    web_contents_->RemoveWatcher(this);
  web_contents_ = nullptr;
  // Dropping the strong handle means this view no longer keeps the contents' wrapper from being
  // collected.
  contents_wrapper_.Reset();
}

// static
v8::Local<v8::FunctionTemplate> JsWebContentsView::GetClassTemplate(
    v8::Isolate* isolate) {
  return GetEventEmitterClassTemplate(isolate, &kBindingTypeInfo);
}

engine::BindingTemplateBuilder JsWebContentsView::GetObjectTemplateBuilder(
    v8::Isolate* isolate) {
  return CreateObjectTemplateBuilder(isolate);
}

// static
engine::BindingTemplateBuilder JsWebContentsView::CreateObjectTemplateBuilder(
    v8::Isolate* isolate) {
  const char* type_name = kBindingTypeInfo.type_name;
  v8::Local<v8::FunctionTemplate> constructor = GetClassTemplate(isolate);
  engine::BindingTemplateBuilder builder =
      CreateEventEmitterObjectTemplateBuilder(isolate, &kBindingTypeInfo);
  AddViewMembers(builder, constructor->InstanceTemplate(), type_name);
  // No setter is supplied, so script can read `contents` but cannot assign another one.
  constructor->InstanceTemplate()->SetAccessorProperty(
      engine::InternalizedStringToScript(isolate, "contents"),
      CreateMemberFunctionTemplate(
          isolate,
          [](ScriptArguments* arguments) -> v8::Local<v8::Value> {
            v8::Isolate* isolate = arguments->isolate();
            v8::Local<v8::Value> receiver = arguments->GetThis();
            // Two failures are told apart. Calling the getter on a plain object fails this type
            // test, while a wrapper of the right type with no live view behind it passes here and
            // fails the unwrapping below. FromScriptValue() alone would give null for both.
            if (!engine::IsBindingWrapperOfType(receiver, &kBindingTypeInfo)) {
              arguments->ThrowTypeErrorWithMessage(
                  std::string(kIllegalReceiverPrefix) +
                  kBindingTypeInfo.type_name);
              return v8::Undefined(isolate);
            }
            JsWebContentsView* self = FromScriptValue(isolate, receiver);
            if (!self) {
              arguments->ThrowTypeErrorWithMessage(kObjectDestroyedError);
              return v8::Undefined(isolate);
            }
            return self->GetContentsWrapper(isolate);
          },
          type_name));
  return builder;
}

void InitializeWebContentsViewModule(v8::Local<v8::Object> exports,
                                     v8::Local<v8::Value> module,
                                     v8::Local<v8::Context> context,
                                     void* priv) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::HandleScope scope(isolate);
  v8::Context::Scope context_scope(context);
  SetModuleFunction(context, exports, "createWebContentsView",
                    [](v8::Isolate* isolate, ScriptArguments* arguments) {
                      return JsWebContentsView::Create(isolate, arguments);
                    });
  ExportScriptClass<JsWebContentsView>(isolate, context, exports,
                                       "WebContentsView");
}

}  // namespace vornelle
