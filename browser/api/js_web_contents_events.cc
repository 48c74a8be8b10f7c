// Script web contents: what the engine reports of the page, as events on the
// wrapper, and the engine's window-level questions.
#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "browser/api/js_web_contents.h"
#include "browser/api/js_web_frame.h"
#include "browser/api/page_event_emission.h"
#include "browser/ui/shell_window.h"
#include "browser/web_contents_preferences.h"
#include "common/api/color_string.h"
#include "common/event_emission.h"
#include "common/preventable_event.h"
#include "common/process_warning.h"
#include "engine/binding/binding_converter.h"
#include "engine/content/browser/frame_tree_node.h"
#include "engine/content/browser/navigation_entry.h"
#include "engine/content/browser/navigation_handle.h"
#include "engine/content/browser/navigation_history_delegate.h"
#include "engine/content/browser/navigation_request.h"
#include "engine/content/browser/render_frame_host.h"
#include "engine/content/browser/render_frame_host_impl.h"
#include "engine/content/browser/web_contents.h"
#include "engine/net/net_errors.h"

namespace vornelle {

namespace ev = web_contents_events;

namespace {

// The ids of the frame a navigation runs in: its node's current frame host,
// else its speculative one; -1 and -1 without either.
void NavigationFrameIds(engine::NavigationHandle* navigation,
                        int32_t* process_id,
                        int32_t* routing_id) {
  *process_id = -1;
  *routing_id = -1;
  // The handle names its frame tree node by id, so the node is looked up at each call. Once it is
  // gone, the lookup gives null and both ids stay -1.
  engine::FrameTreeNode* node =
      engine::FrameTreeNode::FromId(navigation->GetFrameTreeNodeId());
  if (!node)
    return;
  engine::RenderFrameHost* frame = node->current_frame_host();
  // The speculative host is asked only when the node has no current one. While a navigation is
  // under way, the ids can therefore be those of the host it starts from; DidFinishNavigation
  // replaces them with the request's own host.
  if (!frame)
    frame = node->speculative_frame_host();
  if (!frame)
    return;
  *process_id = frame->GetProcessId();
  *routing_id = frame->GetRoutingId();
}

// A null frame gives false, since the cast keeps null. The cast itself is unchecked: it relies on
// the engine's hosts being RenderFrameHostImpl.
bool IsMainFrame(engine::RenderFrameHost* frame) {
  auto* impl = static_cast<engine::RenderFrameHostImpl*>(frame);
  return impl && !impl->GetParent();
}

void SetMember(v8::Isolate* isolate,
               v8::Local<v8::Object> object,
               const char* key,
               v8::Local<v8::Value> value) {
  // This defines an own data property directly, so no setter on a prototype can run or interfere.
  // Check() ends the process if the definition fails, so it is meant for objects just made here,
  // which are extensible.
  object
      ->CreateDataProperty(isolate->GetCurrentContext(),
                           engine::InternalizedStringToScript(isolate, key),
                           value)
      .Check();
}

// The level names script sees in a console message's details. The switch has no default, so the
// return after it covers a value outside the listed levels and reports it as "info".
const char* ConsoleLevelName(engine::ConsoleMessageLevel level) {
  switch (level) {
    case engine::ConsoleMessageLevel::kVerbose:
      return "debug";
    case engine::ConsoleMessageLevel::kInfo:
      return "info";
    case engine::ConsoleMessageLevel::kWarning:
      return "warning";
    case engine::ConsoleMessageLevel::kError:
      return "error";
  }
  return "info";
}

// The reason string for a page whose process went. Both kinds of kill give "killed", and a status
// not listed falls to "abnormal-exit", so script gets a string for whatever status comes in.
const char* TerminationReason(engine::TerminationStatus status) {
  switch (status) {
    case engine::TerminationStatus::kNormalExit:
      return "clean-exit";
    case engine::TerminationStatus::kAbnormalExit:
      return "abnormal-exit";
    case engine::TerminationStatus::kKilled:
    case engine::TerminationStatus::kKilledByHost:
      return "killed";
    case engine::TerminationStatus::kCrashed:
      return "crashed";
    case engine::TerminationStatus::kKilledForMemory:
      return "oom";
    default:
      return "abnormal-exit";
  }
}


// The event object of a page's events: a plain object from one cached
// template, with defaultPrevented (false) and preventDefault(), which sets
// it. It costs one allocation in the script heap and nothing native (no
// wrapped object, no weak handle): pages emit many events.
v8::Local<v8::Object> NewPageEvent(v8::Isolate* isolate,
                                   v8::Local<v8::Context> context) {
  // Both statics are shared by all pages and have no lock, so this function counts on being called
  // from one thread. The handle is held by pointer, so no destructor runs for it at process exit.
  static v8::Isolate* template_isolate = nullptr;
  static v8::Global<v8::ObjectTemplate>* cached = nullptr;
  // A template belongs to the isolate that made it. It is built on the first call and again if the
  // isolate differs from the one remembered; otherwise the cached one is used.
  if (!cached || template_isolate != isolate) {
    v8::Local<v8::ObjectTemplate> object_template =
        v8::ObjectTemplate::New(isolate);
    // A value set on the template becomes an own property of each instance, so preventing one
    // event leaves the flag of the others at false.
    object_template->Set(
        engine::InternalizedStringToScript(isolate, "defaultPrevented"),
        v8::False(isolate));
    // The function captures nothing and works on its receiver, which is how one function can serve
    // all the events. It must be called as a method of the event: detached from it, it would not
    // reach the event's flag.
    object_template->Set(
        engine::InternalizedStringToScript(isolate, "preventDefault"),
        v8::FunctionTemplate::New(
            isolate, [](const v8::FunctionCallbackInfo<v8::Value>& info) {
              v8::Isolate* isolate = info.GetIsolate();
              if (!info.This()->IsObject())
                return;
              info.This()
                  .As<v8::Object>()
                  ->Set(isolate->GetCurrentContext(),
                        engine::InternalizedStringToScript(isolate,
                                                           "defaultPrevented"),
                        v8::True(isolate))
                  .Check();
            }));
    if (cached)
      cached->Reset();
    else
      cached = new v8::Global<v8::ObjectTemplate>();
    cached->Reset(isolate, object_template);
    template_isolate = isolate;
  }
  return cached->Get(isolate)->NewInstance(context).ToLocalChecked();
}

// Only the boolean true counts, not a truthy value such as 1 or "yes". A read that throws gives an
// empty result, which is taken as not prevented.
bool WasPrevented(v8::Isolate* isolate, v8::Local<v8::Object> event) {
  v8::Local<v8::Value> flag;
  return event
             ->Get(isolate->GetCurrentContext(),
                   engine::InternalizedStringToScript(isolate,
                                                      "defaultPrevented"))
             .ToLocal(&flag) &&
         flag->IsTrue();
}

// Emits `name` with a new page event and `args`; whether a listener
// prevented it. Called inside Emit(), whose current context is the wrapper's
// own and whose handle scope (one per event) holds the handles made here.
template <typename... Args>
bool EmitPageEvent(v8::Isolate* isolate,
                   v8::Local<v8::Object> wrapper,
                   std::string_view name,
                   const Args&... args) {
  // Slot 0 holds the event's name and the arguments follow in order. For a text and a number the
  // array has three slots and count ends at 3; with no arguments it has one slot.
  v8::Local<v8::Value> values[1 + sizeof...(Args)];
  int32_t count = 0;
  v8::Local<v8::String> script_name;
  // False also means "not prevented", so a name or an argument that can't be converted drops the
  // event and callers go on as if no listener had objected.
  if (!EventNameToScript(isolate, name).ToLocal(&script_name))
    return false;
  values[count++] = script_name;
  // The fold runs from left to right and stops at the first failed conversion, so each argument
  // lands in the slot of its position. With no arguments it is true and the event is emitted with
  // its name alone.
  if (!(internal::ConvertEventArgument(isolate, args, &values[count++]) && ...))
    return false;
  // No event object is among the values, only the name and the arguments. EmitNavigationEvent,
  // which needs fields of its own on the event, builds one and takes another path.
  return EmitPageEventThroughScript(isolate, isolate->GetCurrentContext(),
                                    wrapper, {values, count});
}

}  // namespace

// The common way to script for the events here: it finds the wrapper, enters its context and runs
// `make` there at once. Because `make` runs before this returns, callers can capture their locals
// by reference. Handles made inside `make` end with the scope below, so it gives back a bool and
// not a handle.
template <typename MakeEvent>
bool JsWebContents::Emit(std::string_view name, MakeEvent make) {
  v8::Isolate* isolate = isolate_;
  v8::HandleScope scope(isolate);
  v8::Local<v8::Object> wrapper;
  // Only an existing wrapper is used and none is made for an event. Without one, `make` is not run
  // and the result is false, the same as an event nobody prevented.
  if (!GetExistingWrapper(isolate).ToLocal(&wrapper))
    return false;
  // The wrapper's context never changes: it is looked up once.
  if (wrapper_context_.IsEmpty()) {
    v8::Local<v8::Context> creation;
    if (!wrapper->GetCreationContext().ToLocal(&creation))
      return false;
    wrapper_context_.Reset(isolate, creation);
  }
  v8::Local<v8::Context> context = wrapper_context_.Get(isolate);
  // Entered unless it is already current (an emission while script runs).
  std::optional<v8::Context::Scope> context_scope;
  // The scope is optional so that it can outlive this `if` and still be in force when `make` runs;
  // a plain local in the branch would leave the context at once.
  if (isolate->GetCurrentContext() != context)
    context_scope.emplace(context);
  // This comes last and no member is read after it: a listener can destroy this object. Callers
  // that go on after an emission check a weak pointer for the same reason.
  return make(isolate, wrapper, name);
}

// For callers that know their arguments only at run time: `make` appends converted values to a
// vector, where EmitPageEvent takes them as typed parameters. An empty `make` is allowed and emits
// the name alone.
bool JsWebContents::EmitHookEvent(std::string_view name,
                                  const HookArgumentsMaker& make) {
  return Emit(name, [&make](v8::Isolate* isolate, v8::Local<v8::Object> wrapper,
                            std::string_view name) {
    std::vector<v8::Local<v8::Value>> values;
    v8::Local<v8::String> script_name;
    if (!EventNameToScript(isolate, name).ToLocal(&script_name))
      return false;
    // The name has to stay first, so the maker may only append after it.
    values.push_back(script_name);
    // A maker that returns false calls the event off; the result is then false, as for an event
    // that was not prevented.
    if (make && !make(isolate, &values))
      return false;
    return EmitPageEventThroughScript(
        isolate, isolate->GetCurrentContext(), wrapper,
        {values.data(), static_cast<int32_t>(values.size())});
  });
}

void JsWebContents::FindReply(engine::WebContents* contents,
                              int request_id,
                              int matches,
                              const engine::Rect& selection_rect,
                              int active_match_ordinal,
                              bool final_update) {
  // Only the final result of a search reaches script.
  if (!final_update)
    return;
  // The result goes to listeners as one object, with the rectangle of the active match nested in
  // it as selectionArea.
  Emit(ev::kFoundInPage, [&](v8::Isolate* isolate,
                             v8::Local<v8::Object> wrapper,
                             std::string_view name) {
    v8::Local<v8::Object> result = v8::Object::New(isolate);
    SetMember(isolate, result, "requestId",
              v8::Integer::New(isolate, request_id));
    SetMember(isolate, result, "matches", v8::Integer::New(isolate, matches));
    v8::Local<v8::Object> area = v8::Object::New(isolate);
    SetMember(isolate, area, "x",
              v8::Integer::New(isolate, selection_rect.x()));
    SetMember(isolate, area, "y",
              v8::Integer::New(isolate, selection_rect.y()));
    SetMember(isolate, area, "width",
              v8::Integer::New(isolate, selection_rect.width()));
    SetMember(isolate, area, "height",
              v8::Integer::New(isolate, selection_rect.height()));
    SetMember(isolate, result, "selectionArea", area);
    SetMember(isolate, result, "activeMatchOrdinal",
              v8::Integer::New(isolate, active_match_ordinal));
    // Constant, because updates that are not final returned above.
    SetMember(isolate, result, "finalUpdate", v8::Boolean::New(isolate, true));
    return EmitPageEvent(isolate, wrapper, name, result);
  });
}

// Emits an event without arguments and tells whether a listener prevented it.
// RunBeforeUnloadDialog acts on that answer; the other callers in this part of the class ignore
// it.
bool JsWebContents::EmitSimpleEvent(std::string_view name) {
  return Emit(name, [](v8::Isolate* isolate, v8::Local<v8::Object> wrapper,
                       std::string_view name) {
    return EmitPageEvent(isolate, wrapper, name);
  });
}

// Sends one string and one integer through the same argument conversion as the page's events.
bool JsWebContents::EmitTwoValueEventForTest(std::string_view name,
                                             const std::string& text,
                                             int32_t number) {
  return Emit(name, [&](v8::Isolate* isolate, v8::Local<v8::Object> wrapper,
                        std::string_view name) {
    return EmitPageEvent(isolate, wrapper, name, text, number);
  });
}

bool JsWebContents::EmitNavigationEvent(std::string_view name,
                                        engine::NavigationHandle* navigation) {
  // All that the event carries is read from the handle before Emit(), so nothing depends on the
  // navigation once listeners run.
  const std::string url = navigation->GetUrl().spec();
  const bool same_document = navigation->IsSameDocument();
  const bool main_frame = navigation->IsInMainFrame();
  int32_t process_id = -1;
  int32_t routing_id = -1;
  NavigationFrameIds(navigation, &process_id, &routing_id);
  return Emit(name, [&](v8::Isolate* isolate, v8::Local<v8::Object> wrapper,
                        std::string_view name) {
    // The event is built here rather than through EmitPageEvent because it carries the
    // navigation's values as fields. Listeners get the same five values twice: on the event, and
    // as arguments after it.
    v8::Local<v8::Object> event_wrapper =
        NewPageEvent(isolate, isolate->GetCurrentContext());
    SetMember(isolate, event_wrapper, "url",
              engine::StringToScript(isolate, url).ToLocalChecked());
    SetMember(isolate, event_wrapper, "isSameDocument",
              v8::Boolean::New(isolate, same_document));
    SetMember(isolate, event_wrapper, "isMainFrame",
              v8::Boolean::New(isolate, main_frame));
    SetMember(isolate, event_wrapper, "processId",
              v8::Integer::New(isolate, process_id));
    SetMember(isolate, event_wrapper, "routingId",
              v8::Integer::New(isolate, routing_id));
    EmitScriptEventInContext(isolate, isolate->GetCurrentContext(), wrapper,
                             name, event_wrapper, url, same_document,
                             main_frame, process_id, routing_id);
    // Read from the event after the listeners have run, since preventDefault() leaves its mark on
    // that object.
    return WasPrevented(isolate, event_wrapper);
  });
}

void JsWebContents::EmitLoadFailure(std::string_view name,
                                    int code,
                                    const std::string& url,
                                    bool main_frame,
                                    engine::RenderFrameHost* frame) {
  const std::string description = engine::NetErrorToString(code);
  Emit(name, [&](v8::Isolate* isolate, v8::Local<v8::Object> wrapper,
                 std::string_view name) {
    // Without a frame the two ids are left out, not sent as -1: listeners then get four arguments
    // after the event instead of six.
    if (!frame) {
      return EmitPageEvent(isolate, wrapper, name, code, description,
                                  url, main_frame);
    }
    return EmitPageEvent(isolate, wrapper, name, code, description, url,
                                main_frame, frame->GetProcessId(),
                                frame->GetRoutingId());
  });
}

// ---------------------------------------------------------------------------
// engine::WebContentsWatcher

void JsWebContents::DidStartNavigation(engine::NavigationHandle* navigation) {
  // The answer is dropped, so preventing this event does not stop the navigation. The same holds
  // for the redirect below.
  EmitNavigationEvent(ev::kDidStartNavigation, navigation);
}

void JsWebContents::DidRedirectNavigation(
    engine::NavigationHandle* navigation) {
  EmitNavigationEvent(ev::kDidRedirectNavigation, navigation);
}

// Sorts a committed navigation into one of three outcomes: a move within the document, an error
// page, or a new document. Each emits its own events and returns. Values are copied out of the
// navigation before the first emission, and the weak pointer is tested before a second one,
// because a listener may destroy this object.
void JsWebContents::DidFinishNavigation(engine::NavigationHandle* navigation) {
  // A navigation that ended without committing, and so left the page as it was, emits nothing from
  // here. Error pages do commit and pass this test.
  if (!navigation->HasCommitted())
    return;
  engine::WeakPtr<JsWebContents> weak = GetWeakPtr();
  const std::string url = navigation->GetUrl().spec();
  const bool main_frame = navigation->IsInMainFrame();
  int32_t process_id = -1;
  int32_t routing_id = -1;
  NavigationFrameIds(navigation, &process_id, &routing_id);
  // The document stayed, so there is no response or error to report: this one event is emitted,
  // for main frame and subframes alike, and the new-document events are skipped.
  if (navigation->IsSameDocument()) {
    Emit(ev::kDidNavigateInPage,
         [&](v8::Isolate* isolate, v8::Local<v8::Object> wrapper,
             std::string_view name) {
           return EmitPageEvent(isolate, wrapper, name, url, main_frame,
                                       process_id, routing_id);
         });
    return;
  }
  auto* request = static_cast<engine::NavigationRequest*>(navigation);
  // The host the request finished in is the exact answer, so its ids replace those found through
  // the frame tree node. If there is none, the earlier ids stand.
  if (engine::RenderFrameHost* frame = request->GetRenderFrameHost()) {
    process_id = frame->GetProcessId();
    routing_id = frame->GetRoutingId();
  }
  if (request->IsErrorPage()) {
    const int code = navigation->GetNetErrorCode();
    const std::string description = engine::NetErrorToString(code);
    // Both failure events carry the same arguments and differ only in name. The lambda uses this
    // object, so it may be called again only after the weak check below.
    auto emit_failure = [&](const char* event_name) {
      Emit(event_name, [&](v8::Isolate* isolate, v8::Local<v8::Object> wrapper,
                           std::string_view name) {
        return EmitPageEvent(isolate, wrapper, name, code, description,
                                    url, main_frame, process_id, routing_id);
      });
    };
    emit_failure(ev::kDidFailNavigation);
    // An aborted navigation is the user's or the application's doing, not a
    // failure worth a warning.
    if (!weak || code == engine::kNetErrorAborted)
      return;
    EmitProcessWarningInMainIsolate("Failed to load " + url + ": " + description, "Warning");
    emit_failure(ev::kDidFailLoad);
    return;
  }
  // No response (a file or data document): code -1 and no status text.
  const bool has_response = navigation->GetResponseHeaders() != nullptr;
  const int32_t response_code = has_response ? request->GetResponseCode() : -1;
  const std::string status_text =
      has_response ? request->GetResponseStatusText() : std::string();
  // Emitted for a new document in any frame; the kDidNavigate event below follows only for the
  // main frame, and without the frame's details. A main frame load thus gives both, in this order.
  Emit(ev::kDidFrameNavigate, [&](v8::Isolate* isolate,
                                  v8::Local<v8::Object> wrapper,
                                  std::string_view name) {
    return EmitPageEvent(isolate, wrapper, name, url, response_code,
                                status_text, main_frame, process_id,
                                routing_id);
  });
  if (!weak || !main_frame)
    return;
  Emit(ev::kDidNavigate, [&](v8::Isolate* isolate,
                             v8::Local<v8::Object> wrapper,
                             std::string_view name) {
    return EmitPageEvent(isolate, wrapper, name, url, response_code,
                                status_text);
  });
}

void JsWebContents::DidStartLoading() {
  EmitSimpleEvent(ev::kDidStartLoading);
}

void JsWebContents::DidStopLoading() {
  EmitSimpleEvent(ev::kDidStopLoading);
}

void JsWebContents::DOMContentLoaded(engine::RenderFrameHost* frame) {
  // The frame's own object hears it first, for any frame.
  engine::WeakPtr<JsWebContents> weak = GetWeakPtr();
  // A frame without a script object is passed over here; the page's own event below does not
  // depend on it.
  if (JsWebFrame* frame_object = JsWebFrame::FromFrameHost(frame))
    frame_object->EmitFrameEvent(ev::kDomReady);
  if (weak && IsMainFrame(frame))
    EmitSimpleEvent(ev::kDomReady);
}

void JsWebContents::DidFinishLoad(engine::RenderFrameHost* frame,
                                  const engine::CanonicalUrl& url) {
  engine::WeakPtr<JsWebContents> weak = GetWeakPtr();
  // The frame is asked for everything before the first emission, so the second step needs only the
  // saved flag and the weak pointer.
  const bool main_frame = IsMainFrame(frame);
  const int32_t process_id = frame->GetProcessId();
  const int32_t routing_id = frame->GetRoutingId();
  // Each frame that finishes loading gives this event; the main frame then gives kDidFinishLoad as
  // well, so listeners hear the frame's event first.
  Emit(ev::kDidFrameFinishLoad, [&](v8::Isolate* isolate,
                                    v8::Local<v8::Object> wrapper,
                                    std::string_view name) {
    return EmitPageEvent(isolate, wrapper, name, main_frame, process_id,
                                routing_id);
  });
  if (weak && main_frame)
    EmitSimpleEvent(ev::kDidFinishLoad);
}

void JsWebContents::DidFailLoad(engine::RenderFrameHost* frame,
                                const engine::CanonicalUrl& url,
                                int net_error) {
  // The committed error document was reported when its navigation
  // finished; this is its load. Only failures of a document that committed
  // as itself reach here without that report.
  if (IsMainFrame(frame))
    return;
  // A load that was aborted is not reported as a failure, in line with DidFinishNavigation, which
  // holds back kDidFailLoad for the same code.
  if (net_error == engine::kNetErrorAborted)
    return;
  // The main frame flag can be a plain false because main frames returned above.
  EmitLoadFailure(ev::kDidFailLoad, net_error, url.spec(), false, frame);
}

void JsWebContents::TitleWasSet(const std::string& title) {
  std::string shown = title;
  bool explicit_set = true;
  // With no web contents to ask, an empty title goes on as it is and still counts as explicitly
  // set.
  if (shown.empty() && web_contents_) {
    // A file document without a title is named after its file.
    const engine::CanonicalUrl& url = web_contents_->GetLastCommittedUrl();
    if (url.is_valid() && url.scheme() == "file") {
      std::string_view path = url.path();
      size_t slash = path.rfind('/');
      shown = std::string(slash == std::string_view::npos
                              ? path
                              : path.substr(slash + 1));
      // Tells observers and listeners that the title was derived from the URL and not given by the
      // page.
      explicit_set = false;
    }
  }
  UpdateTitle(shown, explicit_set);
}

void JsWebContents::UpdateTitle(const std::string& title, bool explicit_set) {
  engine::WeakPtr<JsWebContents> weak = GetWeakPtr();
  // Native observers hear of the title before script does. One of them may destroy this object,
  // hence the weak check before the event is emitted.
  for (JsWebContentsObserver& observer : observers_)
    observer.OnPageTitleUpdated(title, explicit_set);
  if (!weak)
    return;
  Emit(ev::kPageTitleUpdated, [&](v8::Isolate* isolate,
                                  v8::Local<v8::Object> wrapper,
                                  std::string_view name) {
    return EmitPageEvent(isolate, wrapper, name, title, explicit_set);
  });
}

void JsWebContents::OnConsoleMessage(engine::RenderFrameHost* frame,
                                     engine::ConsoleMessageLevel level,
                                     const std::string& text,
                                     int line,
                                     const std::string& source) {
  Emit(ev::kConsoleMessage, [&](v8::Isolate* isolate,
                                v8::Local<v8::Object> wrapper,
                                std::string_view name) {
    // Listeners get the message as one details object, not as separate arguments.
    v8::Local<v8::Object> details = v8::Object::New(isolate);
    SetMember(isolate, details, "level",
              engine::StringToScript(isolate, ConsoleLevelName(level))
                  .ToLocalChecked());
    SetMember(isolate, details, "message",
              engine::StringToScript(isolate, text).ToLocalChecked());
    SetMember(isolate, details, "lineNumber", v8::Integer::New(isolate, line));
    SetMember(isolate, details, "sourceId",
              engine::StringToScript(isolate, source).ToLocalChecked());
    return EmitPageEvent(isolate, wrapper, name, details);
  });
}

void JsWebContents::PrimaryMainFrameRenderProcessGone(
    engine::TerminationStatus status) {
  Emit(ev::kRenderProcessGone, [&](v8::Isolate* isolate,
                                   v8::Local<v8::Object> wrapper,
                                   std::string_view name) {
    // The reason travels as a field of a single details object, so listeners read it by name.
    v8::Local<v8::Object> details = v8::Object::New(isolate);
    SetMember(isolate, details, "reason",
              engine::StringToScript(isolate, TerminationReason(status))
                  .ToLocalChecked());
    SetMember(isolate, details, "exitCode",
              v8::Integer::New(isolate, static_cast<int>(status)));
    return EmitPageEvent(isolate, wrapper, name, details);
  });
}

// ---------------------------------------------------------------------------
// engine::WebContentsEmbedderHooks

engine::NewWindowDecision JsWebContents::DecideNewWindow(
    engine::WebContents* source,
    const engine::NewWindowRequest& request) {
  // The preferences are those of the contents that asked for the window. Contents without
  // preferences are not blocked here, and the decision passes to the base class.
  WebContentsPreferences* preferences =
      WebContentsPreferences::FromWebContents(source);
  if (preferences && preferences->block_new_windows())
    return engine::NewWindowDecision::kRefuse;
  return WebContentsEmbedderHooks::DecideNewWindow(source, request);
}

void JsWebContents::RunBeforeUnloadDialog(
    engine::WebContents* contents,
    engine::OnceCallback<void(bool proceed)> callback) {
  engine::WeakPtr<JsWebContents> weak = GetWeakPtr();
  // The page asks to stay. It stays unless a listener prevents the event
  // (the application lets it go anyway).
  const bool leave = EmitSimpleEvent(ev::kWillPreventUnload);
  // Observers are told only when the page stays, and only if this object outlived the listeners,
  // as the list is a member.
  if (!leave && weak) {
    for (JsWebContentsObserver& observer : observers_)
      observer.OnCloseCancelled();
  }
  // The answer is given in both cases, even if a listener destroyed this object: the callback is a
  // parameter, not a member. Leaving it out on some path would leave the engine without its
  // answer.
  std::move(callback).Run(leave);
}

void JsWebContents::CloseContents(engine::WebContents* source) {
  engine::WeakPtr<JsWebContents> weak = GetWeakPtr();
  // Emitted before Destroy(), while the contents can still be used by listeners. The result is
  // ignored, so preventing the event does not keep the page open; a listener that destroys this
  // object itself makes the call below unnecessary.
  EmitSimpleEvent(ev::kClose);
  if (weak)
    Destroy();
}

void JsWebContents::DidUpdateFaviconCandidates(
    const std::vector<engine::FaviconCandidate>& candidates) {
  // The page's icons proper (touch icons are not shown beside a page), each
  // URL once, in sorted order.
  std::vector<std::string> urls;
  for (const engine::FaviconCandidate& candidate : candidates) {
    if (candidate.icon_type == engine::FaviconIconType::kFavicon)
      urls.push_back(candidate.url);
  }
  // Sorting has to come first, since std::unique drops only equal neighbours: b, a, b becomes a,
  // b, b and then a, b.
  std::sort(urls.begin(), urls.end());
  urls.erase(std::unique(urls.begin(), urls.end()), urls.end());
  // Sent even when the list is empty, so listeners learn that a page has no such icons.
  Emit(ev::kPageFaviconUpdated,
       [&](v8::Isolate* isolate, v8::Local<v8::Object> wrapper,
           std::string_view name) {
         return EmitPageEvent(isolate, wrapper, name, urls);
       });
}

void JsWebContents::DidChangeThemeColor(std::optional<uint32_t> color) {
  Emit(ev::kDidChangeThemeColor,
       [&](v8::Isolate* isolate, v8::Local<v8::Object> wrapper,
           std::string_view name) {
         // This tests whether there is a colour, not its value: a colour of 0 still goes out as a
         // string, and only a missing one as null.
         if (!color) {
           return EmitPageEvent(isolate, wrapper, name,
                                v8::Local<v8::Value>(v8::Null(isolate)));
         }
         return EmitPageEvent(isolate, wrapper, name,
                              ColorToRgbHexString(*color));
       });
}

// ---------------------------------------------------------------------------
// engine::WebContentsWatcher: frames going and replaced, the history's
// commits, the first content.

void JsWebContents::RenderFrameDeleted(engine::RenderFrameHost* frame) {
  if (!frame)
    return;
  // Read ahead of the emission, so the lambda holds a number and not the frame that is going away.
  const int32_t process_id = frame->GetProcessId();
  Emit(ev::kFrameDeleted, [&](v8::Isolate* isolate,
                              v8::Local<v8::Object> wrapper,
                              std::string_view name) {
    return EmitPageEvent(isolate, wrapper, name, process_id);
  });
}

void JsWebContents::RenderFrameHostChanged(engine::RenderFrameHost* old_host,
                                           engine::RenderFrameHost* new_host) {
  // The widget goes with the old host: input comes through the new one's.
  if (new_host) {
    // Done before the early return below, so the first host is watched too, and before the event,
    // so input is already followed when listeners run.
    input_watcher_.Watch(
        static_cast<engine::RenderFrameHostImpl*>(new_host)
            ->GetRenderWidgetHost());
  }
  // The page's first main frame is no replacement.
  if (!old_host || !new_host)
    return;
  const int32_t process_id = new_host->GetProcessId();
  Emit(ev::kMainFrameReplaced, [&](v8::Isolate* isolate,
                                   v8::Local<v8::Object> wrapper,
                                   std::string_view name) {
    return EmitPageEvent(isolate, wrapper, name, process_id);
  });
}

void JsWebContents::NavigationEntryCommitted(
    const engine::EntryCommittedDetails& details) {
  if (!details.entry)
    return;
  // Copied first: the entry may go once script ran.
  const std::string url = details.entry->url().spec();
  const bool same_document = details.is_same_document;
  // True only when the commit replaced an entry; the other commit types all arrive as false.
  const bool replaced = details.type == engine::CommitType::kReplacedEntry;
  Emit(ev::kNavigationEntryCommitted,
       [&](v8::Isolate* isolate, v8::Local<v8::Object> wrapper,
           std::string_view name) {
         return EmitPageEvent(isolate, wrapper, name, url, same_document,
                              replaced);
       });
}

void JsWebContents::DidFirstVisuallyNonEmptyLayout() {
  EmitSimpleEvent(ev::kFirstVisibleContent);
}

}  // namespace vornelle
