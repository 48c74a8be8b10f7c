// Script web contents: guest pages. A guest (kind kGuest) is made on its
// own, in a renderer of its own; attachToEmbedder moves its page into a
// sub-frame of the embedder's page, whose contents owns it from then on.
// The guest then follows the embedder's zoom (GuestContentsDelegate), takes
// its window, enters fullscreen with it, and its host messages reach the
// embedder's object.
#include <memory>
#include <utility>

#include "browser/api/js_web_contents.h"
#include "browser/devtools_frontend_host.h"
#include "browser/guest_contents_delegate.h"
#include "browser/web_view_manager.h"
#include "common/api/module_function.h"
#include "common/event_emission.h"
#include "common/script_arguments.h"
#include "engine/content/browser/render_frame_host.h"
#include "engine/content/browser/render_widget_host_view.h"
#include "engine/content/browser/web_contents.h"

namespace vornelle {

namespace {

constexpr char kAttachToItselfError[] =
    "A page cannot be attached to itself or to a page shown inside it";
constexpr char kNoEmbedderFrameError[] =
    "The embedder has no sub-frame with that routing id";
constexpr char kEmbedderOption[] = "embedder";
constexpr char kEmbedderOptionError[] =
    "The embedder option must be a WebContents";

}  // namespace

// static
bool JsWebContents::TakeEmbedderOption(v8::Isolate* isolate,
                                       v8::Local<v8::Object> options,
                                       engine::WeakPtr<JsWebContents>* embedder,
                                       v8::Local<v8::Object>* rest) {
  // Splits the options in one pass: embedder goes to the weak pointer, each other own enumerable
  // property to a fresh object. For {embedder: page, zoom: 2} the copy holds only zoom. Each
  // getter runs once here, and readers of the copy get the values already fetched. On false an
  // exception is pending and the outputs are not to be used.
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Array> names;
  if (!options->GetOwnPropertyNames(context).ToLocal(&names))
    return false;
  *rest = v8::Object::New(isolate);
  *embedder = nullptr;
  // Later getters may destroy the page named: it is held weakly.
  v8::Local<v8::String> key =
      engine::InternalizedStringToScript(isolate, kEmbedderOption);
  for (uint32_t i = 0; i < names->Length(); ++i) {
    v8::Local<v8::Value> name;
    v8::Local<v8::Value> value;
    if (!names->Get(context, i).ToLocal(&name) ||
        !options->Get(context, name).ToLocal(&value)) {
      return false;
    }
    if (!name->StrictEquals(key)) {
      if (!(*rest)->Set(context, name, value).FromMaybe(false))
        return false;
      continue;
    }
    // A null or undefined embedder counts as left out: it neither sets the pointer nor lands in
    // the copy.
    if (value->IsUndefined() || value->IsNull())
      continue;
    // A script object can outlast its engine page, so a WebContents whose page is gone is refused
    // like a value of another type.
    JsWebContents* page = FromScriptValue(isolate, value);
    if (!page || !page->web_contents_) {
      isolate->ThrowException(v8::Exception::TypeError(
          engine::StringToScript(isolate, kEmbedderOptionError)
              .ToLocalChecked()));
      return false;
    }
    *embedder = page->GetWeakPtr();
  }
  // True with a null embedder means that none was named, or that a getter read later destroyed the
  // one named.
  return true;
}

// Arguments are checked while the page still has its old owner; only then is it taken out and
// handed over. A check placed after the detach would leave a refused guest outside its old
// embedder.
void JsWebContents::AttachToEmbedder(ScriptArguments* arguments) {
  v8::Isolate* isolate = arguments->isolate();
  std::vector<v8::Local<v8::Value>> values = arguments->GetRemaining();
  JsWebContents* embedder =
      values.size() > 0 ? FromScriptValue(isolate, values[0]) : nullptr;
  if (!embedder || !embedder->web_contents_) {
    ThrowArgumentType(arguments, 0, "embedder", "a WebContents");
    return;
  }
  // IsInt32 takes 7 but not 7.5 or "7", so the cast below needs no conversion.
  if (values.size() < 2 || !values[1]->IsInt32()) {
    ThrowArgumentType(arguments, 1, "frameRoutingId", "an integer");
    return;
  }
  const int32_t routing_id = values[1].As<v8::Int32>()->Value();
  // Asked of any kind; only a guest's page moves.
  keep_contents_on_destroy_ = true;
  if (!guest_delegate_ || !web_contents_)
    return;
  engine::WebContents* outer = embedder->web_contents_;
  // Walks outwards, starting with the embedder itself. If A holds B and A is asked to attach to B,
  // the walk visits B, then A, and throws; without it two pages could own each other.
  for (engine::WebContents* page = outer; page;
       page = page->GetOuterWebContents()) {
    if (page == web_contents_) {
      arguments->ThrowErrorWithMessage(kAttachToItselfError);
      return;
    }
  }
  // A routing id is unique only within one renderer process, so it is paired with the main frame's
  // process id. A sub-frame running in another process cannot be named this way.
  engine::RenderFrameHost* main_frame = outer->GetPrimaryMainFrame();
  engine::RenderFrameHost* frame =
      main_frame ? engine::FindFrameHostByRoutingId(main_frame->GetProcessId(),
                                                    routing_id)
                 : nullptr;
  // One process may host frames of several pages, hence the test of the owning contents.
  if (!frame || frame == main_frame || frame->GetWebContents() != outer) {
    arguments->ThrowErrorWithMessage(kNoEmbedderFrameError);
    return;
  }
  // The page is the developer-tools host's until its first attachment, the
  // old embedder's after it.
  std::unique_ptr<engine::WebContents> page =
      web_contents_->GetOuterWebContents()
          ? web_contents_->DetachFromOuterContents()
          : (devtools_host_ ? devtools_host_->ReleaseInspectedContents()
                            : nullptr);
  if (!page)
    return;
  if (!outer->AttachInnerWebContents(&page, frame)) {
    // Checked above; should it refuse anyway, the page stays this object's.
    devtools_host_ = std::make_unique<DevToolsFrontendHost>(std::move(page));
    return;
  }
  // The embedder is recorded before script hears of the attachment, so a listener already gets it
  // from GetHostWebContents. The event comes last since listeners may change or destroy this
  // object. A window the guest already has is kept.
  guest_delegate_->SetEmbedder(outer);
  embedder_ = embedder->GetWeakPtr();
  if (!owner_window_ && embedder->owner_window_)
    SetOwnerWindow(embedder->owner_window_.get());
  guest_delegate_->AttachToEmbedderZoom(outer);
  EmitSimpleEvent(web_contents_events::kDidAttach);
}

void JsWebContents::DeleteGuestWithPage() {
  v8::Isolate* const isolate = isolate_;
  v8::HandleScope scope(isolate);
  ResetEngineContents();
  // Leaving fullscreen can end with this object deleted. The weak pointer shows that; without the
  // check the delete below would be a second one.
  engine::WeakPtr<JsWebContents> weak = GetWeakPtr();
  LeavePageFullscreen();
  if (!weak)
    return;
  // The local handle keeps the wrapper alive past the delete, so the event can still be emitted on
  // it. The isolate was copied to a local for the same reason. A guest without a wrapper has no
  // listeners, and the event is skipped.
  v8::Local<v8::Object> wrapper;
  const bool had_wrapper = GetExistingWrapper(isolate).ToLocal(&wrapper);
  delete this;
  v8::Local<v8::Context> context;
  if (!had_wrapper || !wrapper->GetCreationContext().ToLocal(&context))
    return;
  v8::Context::Scope context_scope(context);
  EmitPreventableEvent(isolate, wrapper, web_contents_events::kDestroyed);
}

v8::Local<v8::Value> JsWebContents::GetHostWebContents(
    v8::Isolate* isolate) const {
  v8::Local<v8::Object> wrapper;
  // The weak pointer is null before the first attachment and after the embedder is destroyed. Both
  // give null, as does an embedder whose engine page is gone.
  if (JsWebContents* embedder = embedder_.get()) {
    if (embedder->web_contents_ &&
        embedder->GetWrapper(isolate).ToLocal(&wrapper)) {
      return wrapper;
    }
  }
  return v8::Null(isolate);
}

void JsWebContents::EndGuestsPageFullscreen() {
  WebViewManager* manager = GetGuestManagerOfContents(web_contents_);
  if (!manager)
    return;
  // Guests that have no script object are passed over.
  manager->ForEachGuest(web_contents_, [](engine::WebContents* guest) {
    if (JsWebContents* object = FromEngineContents(guest))
      object->EndPageFullscreen();
    return false;  // every guest leaves
  });
}

void AddGuestTestFunctions(v8::Local<v8::Context> context,
                           v8::Local<v8::Object> exports) {
  SetModuleFunction(
      context, exports, "keepsContentsOnDestroyForTest",
      [](v8::Isolate* isolate, ScriptArguments* arguments) {
        JsWebContents* contents =
            JsWebContents::FromScriptValue(isolate, arguments->PeekNext());
        if (!contents) {
          ThrowArgumentType(arguments, 0, "contents", "a WebContents");
          return false;
        }
        return contents->keep_contents_on_destroy();
      });
  // The page's view as the engine holds it: null without one, else
  // {shown, parent} (parent: the page whose view holds it, or null).
  SetModuleFunction(
      context, exports, "viewStateForTest",
      [](v8::Isolate* isolate,
         ScriptArguments* arguments) -> v8::Local<v8::Value> {
        JsWebContents* contents =
            JsWebContents::FromScriptValue(isolate, arguments->PeekNext());
        if (!contents) {
          ThrowArgumentType(arguments, 0, "contents", "a WebContents");
          return v8::Undefined(isolate);
        }
        engine::WebContents* page = contents->web_contents();
        engine::RenderWidgetHostView* view =
            page ? page->GetRenderWidgetHostView() : nullptr;
        if (!view)
          return v8::Null(isolate);
        engine::RenderWidgetHostView* parent_view = page->GetParentView();
        // The parent stays null in two cases: no view holds this one, or the page that holds it
        // has no script object.
        JsWebContents* parent = parent_view ? JsWebContents::FromEngineContents(
                                                  parent_view->GetWebContents())
                                            : nullptr;
        v8::Local<v8::Object> parent_wrapper;
        v8::Local<v8::Value> parent_value = v8::Null(isolate);
        if (parent && parent->GetWrapper(isolate).ToLocal(&parent_wrapper))
          parent_value = parent_wrapper;
        v8::Local<v8::Context> current = isolate->GetCurrentContext();
        v8::Local<v8::Object> state = v8::Object::New(isolate);
        state
            ->Set(current, engine::InternalizedStringToScript(isolate, "shown"),
                  v8::Boolean::New(isolate, view->IsShowing()))
            .Check();
        state
            ->Set(current,
                  engine::InternalizedStringToScript(isolate, "parent"),
                  parent_value)
            .Check();
        return state;
      });
}

}  // namespace vornelle
