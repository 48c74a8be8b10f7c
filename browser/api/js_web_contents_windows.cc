// Script web contents: windows its pages open and URLs they ask to open
// elsewhere, the keys before and after the page, the page's own window
// moves, its frames' creation and its background throttling; the test
// controls that drive keys and open requests.
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "browser/api/js_web_contents.h"
#include "browser/api/js_web_frame.h"
#include "browser/child_web_contents_record.h"
#include "browser/web_contents_preferences.h"
#include "common/api/module_function.h"
#include "common/converters/generic_value_converters.h"
#include "common/converters/geometry_converters.h"
#include "common/converters/input_event_converters.h"
#include "common/converters/referrer_converters.h"
#include "common/event_emission.h"
#include "common/preventable_event.h"
#include "common/record_converters/request_body_converters.h"
#include "common/script_arguments.h"
#include "engine/binding/binding_converter.h"
#include "engine/content/browser/frame_tree_node.h"
#include "engine/content/browser/navigation_load_params.h"
#include "engine/content/browser/render_frame_host_impl.h"
#include "engine/content/browser/render_widget_host.h"
#include "engine/content/browser/render_widget_host_view.h"
#include "engine/content/browser/web_contents.h"
#include "engine/content/common/input_event.h"
#include "engine/content/common/page_transition.h"

namespace vornelle {

namespace ev = web_contents_events;

namespace {

// The script names of the dispositions.
const char* DispositionName(engine::WindowOpenDisposition disposition) {
  switch (disposition) {
    case engine::WindowOpenDisposition::kCurrentPage:
      return "current-page";
    case engine::WindowOpenDisposition::kExistingPage:
      return "existing-page";
    case engine::WindowOpenDisposition::kNewForegroundPage:
      return "new-foreground-page";
    case engine::WindowOpenDisposition::kNewBackgroundPage:
      return "new-background-page";
    case engine::WindowOpenDisposition::kNewPopup:
      return "new-popup";
    case engine::WindowOpenDisposition::kNewWindow:
      return "new-window";
    case engine::WindowOpenDisposition::kSaveToDisk:
      return "save-to-disk";
    // Takes the remaining enumerators and also numbers that match none, which openUrlForTest()
    // below can produce by casting a script integer.
    default:
      return "other";
  }
}

// The lazily made frame member of frame-created, from the frame's ids (null
// when the frame is gone by the first read).
void GetCreatedFrame(v8::Local<v8::Name> name,
                     const v8::PropertyCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  // The array built in RenderFrameCreated(): process id at index 0, routing id at index 1. Ids are
  // carried instead of a frame pointer because script may read the member long after the event,
  // when a pointer could dangle. Both elements are plain integers, so the checked reads have a
  // value to return.
  v8::Local<v8::Array> ids = info.Data().As<v8::Array>();
  const int32_t process_id =
      ids->Get(context, 0).ToLocalChecked()->Int32Value(context).FromMaybe(-1);
  const int32_t routing_id =
      ids->Get(context, 1).ToLocalChecked()->Int32Value(context).FromMaybe(-1);
  v8::Local<v8::Object> wrapper;
  if (JsWebFrame::FromOrCreate(
          isolate, engine::FindFrameHostByRoutingId(process_id, routing_id))
          .ToLocal(&wrapper)) {
    info.GetReturnValue().Set(wrapper);
  } else {
    info.GetReturnValue().SetNull();
  }
}

}  // namespace

// Runs `emit(isolate, wrapper)` in the wrapper's creation context, with a
// handle scope; false without a wrapper.
template <typename EmitFunction>
static bool EmitInWrapperContext(v8::Isolate* isolate,
                                 v8::MaybeLocal<v8::Object> maybe_wrapper,
                                 EmitFunction emit) {
  // The handles made here live in the HandleScope that the callers in this file open first. False
  // has two meanings for them, that no listener prevented the event or that there was no wrapper
  // to emit on, and in both cases the default behaviour goes ahead.
  v8::Local<v8::Object> wrapper;
  v8::Local<v8::Context> context;
  if (!maybe_wrapper.ToLocal(&wrapper) ||
      !wrapper->GetCreationContext().ToLocal(&context)) {
    return false;
  }
  v8::Context::Scope context_scope(context);
  return emit(wrapper);
}

void JsWebContents::SetChildPageOptions(ScriptArguments* arguments) {
  v8::Isolate* isolate = arguments->isolate();
  engine::WeakPtr<JsWebContents> weak = GetWeakPtr();
  v8::Local<v8::Value> value = arguments->PeekNext();
  engine::GenericValue::Dict options;
  // Converting runs the options' getters, which may destroy this object.
  if (value.IsEmpty() || !value->IsObject() || value->IsArray() ||
      value->IsFunction() || !ScriptValueToDict(isolate, value, &options)) {
    // A getter may have thrown during the conversion; its exception is left to reach the caller
    // instead of being covered by a type error.
    if (!arguments->has_thrown())
      ThrowArgumentType(arguments, 0, "options", "an object");
    return;
  }
  // Kept until the next window is opened. A second call before then replaces the options set aside
  // by the first.
  if (weak)
    child_page_options_ = std::move(options);
}

void JsWebContents::SetBackgroundThrottling(bool allowed) {
  // Stored before looking for a view, so the choice is remembered even when there is no page or no
  // view to apply it to.
  background_throttling_ = allowed;
  engine::RenderWidgetHostView* view =
      web_contents_ ? web_contents_->GetRenderWidgetHostView() : nullptr;
  if (view)
    view->SetBackgroundThrottling(allowed);
}

// The first of three steps for a window opened by a page. The preferences made here are in scope
// while the engine builds the new contents, WebContentsCreated() ends that scope and attaches
// them, and AddNewContents() gives the finished page to script.
void JsWebContents::WillCreateNewContents(
    engine::WebContents* source,
    const engine::NewWindowRequest& request) {
  // The new page's options are the ones set aside for it, used once; none
  // set aside give the defaults.
  engine::GenericValue::Dict options;
  if (child_page_options_)
    options = std::move(*child_page_options_);
  // Moving out of an optional leaves it engaged, so this reset is what keeps the same options from
  // reaching a second window.
  child_page_options_.reset();
  child_preferences_ = std::make_unique<WebContentsPreferences>(options);
  child_preferences_scope_ =
      std::make_unique<ScopedNewContentsPreferences>(child_preferences_.get());
}

void JsWebContents::WebContentsCreated(
    engine::WebContents* source,
    engine::WebContents* new_contents,
    const engine::NewWindowRequest& request) {
  // The scope was given a bare pointer to the child preferences, so it must end before they are
  // moved or freed below.
  child_preferences_scope_.reset();
  if (!new_contents) {
    // The window was refused after all: its options are not kept.
    child_preferences_.reset();
    return;
  }
  // The new contents may have gained preferences while it was being built. Those are kept, and the
  // reset below frees the unused set.
  if (child_preferences_ &&
      !WebContentsPreferences::FromWebContents(new_contents)) {
    WebContentsPreferences::Attach(new_contents, std::move(child_preferences_));
  }
  child_preferences_.reset();
  // What the application is told of the window when it is handed over.
  ChildWebContentsRecord* record =
      ChildWebContentsRecord::CreateForWebContents(new_contents);
  record->url = request.target_url;
  record->frame_name = request.frame_name;
  record->features = request.raw_features;
  // A noopener (or noreferrer) window is opened without a referrer.
  auto* opener = static_cast<engine::RenderFrameHostImpl*>(request.opener);
  if (opener && !request.opener_suppressed) {
    record->referrer.url = ReferrerUrlOf(opener->GetLastCommittedUrl());
    record->referrer.policy = engine::ReferrerPolicy::kDefault;
  }
}

// Announces the new window in two events. The first only describes it, and its result is ignored.
// Then a script object takes ownership of the page, and the second event carries that object;
// preventing this one destroys the object again.
void JsWebContents::AddNewContents(
    engine::WebContents* source,
    std::unique_ptr<engine::WebContents> new_contents,
    const engine::NewWindowRequest& request) {
  v8::Isolate* isolate = isolate_;
  v8::HandleScope scope(isolate);
  engine::WeakPtr<JsWebContents> weak = GetWeakPtr();
  ChildWebContentsRecord* record =
      ChildWebContentsRecord::FromWebContents(new_contents.get());
  // Contents that arrive without a record get a fresh one, so the reads below need no null checks.
  if (!record)
    record = ChildWebContentsRecord::CreateForWebContents(new_contents.get());
  // These are copies because listeners run before their last use, and the record belongs to the
  // new contents, which a listener can bring to an end.
  const std::string url = record->url.spec();
  const std::string frame_name = record->frame_name;
  const std::string features = record->features;
  const engine::Referrer referrer = record->referrer;
  const engine::scoped_refptr<engine::UploadBody> body = record->body;
  const std::string disposition = DispositionName(request.disposition);

  EmitInWrapperContext(
      isolate, GetExistingWrapper(isolate), [&](v8::Local<v8::Object> wrapper) {
        return EmitPreventableEvent(isolate, wrapper, ev::kWindowOpenRequested,
                                    url, frame_name, features, disposition,
                                    ReferrerToScriptValue(isolate, referrer),
                                    RequestBodyToScriptValue(isolate, body));
      });
  // A listener that destroyed the opener ends the new page too.
  if (!weak || !web_contents_)
    return;

  // The new page's object: its window kind, owning the page.
  auto* object = new JsWebContents(isolate, Kind::kWindow);
  object->browser_context_ = browser_context_;
  engine::WeakPtr<JsWebContents> weak_object = object->GetWeakPtr();
  // Read before the call because the order in which arguments are evaluated is unspecified: get()
  // beside the move could find the pointer already emptied.
  engine::WebContents* raw = new_contents.get();
  object->InitWithEngineContents(raw, std::move(new_contents), nullptr);
  v8::Local<v8::Object> new_wrapper;
  // Making the wrapper can end the object, so the weak pointer is tested as well; without a live
  // wrapped object there is nothing to announce.
  if (!object->GetWrapper(isolate).ToLocal(&new_wrapper) || !weak_object)
    return;
  const engine::Rect& rect = request.initial_rect;
  // The event is emitted on the opener's wrapper, with the new page's wrapper as its first
  // argument after the name. If the opener has no wrapper the result is false, and the new page
  // stays.
  const bool prevented = EmitInWrapperContext(
      isolate, GetExistingWrapper(isolate), [&](v8::Local<v8::Object> wrapper) {
        return EmitPreventableEvent(
            isolate, wrapper, ev::kNewWindowRequested,
            v8::Local<v8::Value>(new_wrapper), disposition,
            request.user_gesture, rect.x(), rect.y(), rect.width(),
            rect.height(), url, frame_name,
            ReferrerToScriptValue(isolate, referrer), features,
            RequestBodyToScriptValue(isolate, body));
      });
  // The listener may have destroyed either object. Only the new one is used from here on, and only
  // through its weak pointer, so no member of the opener is touched after the event.
  if (prevented && weak_object)
    weak_object->Destroy();
}

// Returns the contents that loads the URL. Null means that this page does not load it, either
// because it has no web contents or because the request was only passed to the application.
engine::WebContents* JsWebContents::OpenUrlFromPage(
    engine::WebContents* source,
    const engine::OpenUrlParams& params) {
  engine::Referrer referrer;
  referrer.url = ReferrerUrlOf(params.referrer_url);
  referrer.policy = engine::ReferrerPolicy::kDefault;
  // Only kCurrentPage loads here. With kNewWindow, for example, the event below is emitted with
  // the disposition "new-window" and null is returned.
  if (params.disposition == engine::WindowOpenDisposition::kCurrentPage) {
    // In place: this page loads it as a link would.
    if (!web_contents_)
      return nullptr;
    engine::NavigationLoadParams load(params.url);
    load.referrer = referrer;
    load.transition = engine::kPageTransitionLink;
    web_contents_->LoadUrlWithParams(load);
    return web_contents_;
  }
  // Elsewhere: the application decides; the page's request carries no body.
  EmitOpenUrlRequested(params.url, std::string(), params.disposition,
                       std::string(), referrer, nullptr);
  return nullptr;
}

void JsWebContents::EmitOpenUrlRequested(
    const engine::CanonicalUrl& url,
    const std::string& frame_name,
    engine::WindowOpenDisposition disposition,
    const std::string& features,
    const engine::Referrer& referrer,
    const engine::scoped_refptr<engine::UploadBody>& post_body) {
  const std::string spec = url.spec();
  const std::string disposition_name = DispositionName(disposition);
  v8::Isolate* isolate = isolate_;
  v8::HandleScope scope(isolate);
  // The result is dropped: no default action follows in this method, so preventing the event
  // changes nothing here.
  EmitInWrapperContext(
      isolate, GetExistingWrapper(isolate), [&](v8::Local<v8::Object> wrapper) {
        return EmitPreventableEvent(
            isolate, wrapper, ev::kOpenUrlRequested, spec, frame_name,
            disposition_name, features,
            ReferrerToScriptValue(isolate, referrer),
            RequestBodyToScriptValue(isolate, post_body));
      });
}

// Returns true when a listener prevented the event. `reported_type` lets the caller show script
// another type than the engine's own.
bool JsWebContents::EmitKeyboardEvent(std::string_view name,
                                      const engine::NativeKeyboardEvent& event,
                                      int32_t reported_type) {
  v8::Isolate* isolate = isolate_;
  v8::HandleScope scope(isolate);
  return EmitInWrapperContext(
      isolate, GetExistingWrapper(isolate), [&](v8::Local<v8::Object> wrapper) {
        // Changed on a copy, because the engine's event is const and its type must stay as it was
        // for whoever handles the key next.
        engine::NativeKeyboardEvent reported = event;
        reported.type = reported_type;
        return EmitPreventableEvent(
            isolate, wrapper, name,
            NativeKeyboardEventToScriptValue(isolate, reported));
      });
}

bool JsWebContents::PreHandleKeyboardEvent(
    engine::WebContents* source,
    const engine::NativeKeyboardEvent& event) {
  // The runtime's own keys first: what it takes nobody else sees.
  if (keyboard_member_.PreHandleKeyboardEvent(event))
    return true;
  // Key presses and releases; a press is reported as keyDown, the type the
  // page's keydown stands for.
  if (event.type == engine::InputEvent::kRawKeyDown)
    return EmitKeyboardEvent(ev::kBeforeKeyboardEvent, event,
                             engine::InputEvent::kKeyDown);
  // A release is reported with its type unchanged, while a kRawKeyDown press was reported as
  // kKeyDown above. In both cases a listener that prevents the event makes this method return
  // true.
  if (event.type == engine::InputEvent::kKeyUp)
    return EmitKeyboardEvent(ev::kBeforeKeyboardEvent, event, event.type);
  // Keyboard events of other types raise no script event and are left to carry on.
  return false;
}

bool JsWebContents::HandleKeyboardEvent(
    engine::WebContents* source,
    const engine::NativeKeyboardEvent& event) {
  // The listener's answer is not used: the key counts as handled whether or not the event was
  // prevented, and even when there is no wrapper to emit on.
  EmitKeyboardEvent(ev::kUnhandledKeyboardEvent, event, event.type);
  return true;
}

void JsWebContents::SetContentsBounds(engine::WebContents* contents,
                                      const engine::Rect& bounds) {
  v8::Isolate* isolate = isolate_;
  v8::HandleScope scope(isolate);
  // Taken before the event because a listener may destroy this object, and observers_ would go
  // with it.
  engine::WeakPtr<JsWebContents> weak = GetWeakPtr();
  const bool prevented = EmitInWrapperContext(
      isolate, GetExistingWrapper(isolate), [&](v8::Local<v8::Object> wrapper) {
        return EmitPreventableEvent(isolate, wrapper, ev::kBoundsRequested,
                                    RectToScriptValue(isolate, bounds));
      });
  // Without a wrapper `prevented` is false, so the observers below still hear of the request. The
  // bounds are not applied here; that is left to the observers.
  if (prevented || !weak)
    return;
  for (JsWebContentsObserver& observer : observers_)
    observer.OnContentsBoundsRequested(bounds);
}

void JsWebContents::RenderFrameCreated(engine::RenderFrameHost* frame) {
  if (!frame)
    return;
  // Both ids are read now, while the frame is known to exist; the event's details carry nothing
  // else of it.
  const int32_t process_id = frame->GetProcessId();
  const int32_t routing_id = frame->GetRoutingId();
  v8::Isolate* isolate = isolate_;
  v8::HandleScope scope(isolate);
  EmitInWrapperContext(
      isolate, GetExistingWrapper(isolate), [&](v8::Local<v8::Object> wrapper) {
        v8::Local<v8::Context> context = isolate->GetCurrentContext();
        v8::Local<v8::Object> details = v8::Object::New(isolate);
        v8::Local<v8::Value> ids[] = {v8::Integer::New(isolate, process_id),
                                      v8::Integer::New(isolate, routing_id)};
        // V8 runs the getter on the first read and then keeps the result as an ordinary data
        // property. A listener that never reads `frame` therefore causes no frame wrapper to be
        // made.
        details
            ->SetLazyDataProperty(
                context, engine::InternalizedStringToScript(isolate, "frame"),
                &GetCreatedFrame, v8::Array::New(isolate, ids, 2))
            .Check();
        // The emission's result goes unused, so preventing this event does not stop the frame from
        // being created.
        return EmitPreventableEvent(isolate, wrapper, ev::kFrameCreated,
                                    v8::Local<v8::Value>(details));
      });
}

void AddWebContentsInputForTest(v8::Local<v8::Context> context,
                                v8::Local<v8::Object> exports) {
  SetModuleFunction(
      context, exports, "sendKeyForTest",
      [](v8::Isolate* isolate, ScriptArguments* arguments) {
        std::vector<v8::Local<v8::Value>> values = arguments->GetRemaining();
        JsWebContents* contents =
            values.size() == 2
                ? JsWebContents::FromScriptValue(isolate, values[0])
                : nullptr;
        engine::NativeKeyboardEvent event;
        // The order of the tests matters: `contents` is null unless exactly two values were
        // passed, so values[1] is read only when it exists. The last test turns away events that
        // convert but are not of a keyboard type.
        if (!contents ||
            !ScriptValueToNativeKeyboardEvent(isolate, values[1], &event) ||
            !engine::InputEvent::IsKeyboardType(event.type)) {
          arguments->ThrowTypeErrorWithMessage(
              "sendKeyForTest(contents, {type, keyCode, modifiers})");
          return false;
        }
        engine::WebContents* page = contents->web_contents();
        engine::RenderWidgetHost* widget =
            page ? page->GetRenderWidgetHost() : nullptr;
        // The key enters at the page's widget instead of calling the handlers above directly.
        // False also covers a contents with no page or no widget.
        return widget && widget->ForwardKeyboardEvent(event);
      });
  SetModuleFunction(
      context, exports, "openUrlForTest",
      [](v8::Isolate* isolate, ScriptArguments* arguments) {
        std::vector<v8::Local<v8::Value>> values = arguments->GetRemaining();
        JsWebContents* contents =
            values.size() == 3
                ? JsWebContents::FromScriptValue(isolate, values[0])
                : nullptr;
        // As above, a null `contents` also stands for a wrong number of arguments, so values[1]
        // and values[2] are not read unless three were passed.
        if (!contents || !values[1]->IsString() || !values[2]->IsInt32() ||
            !contents->web_contents()) {
          arguments->ThrowTypeErrorWithMessage(
              "openUrlForTest(contents, url, disposition)");
          return;
        }
        v8::String::Utf8Value url(isolate, values[1]);
        engine::OpenUrlParams params;
        // The request is filled in as if the page's main frame had made it, with the last
        // committed URL as the referrer.
        params.initiator = contents->web_contents()->GetPrimaryMainFrame();
        params.url = engine::CanonicalUrl(std::string(*url, url.length()));
        params.referrer_url = contents->web_contents()->GetLastCommittedUrl();
        params.disposition = static_cast<engine::WindowOpenDisposition>(
            values[2].As<v8::Int32>()->Value());
        // The returned contents is dropped, so script gets no result: kCurrentPage starts a load
        // in the page, and other dispositions show up as the open request event.
        contents->OpenUrlFromPage(contents->web_contents(), params);
      });
}

}  // namespace vornelle
